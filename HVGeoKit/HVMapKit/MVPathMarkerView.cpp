/*
 * Draws a distance marker's balloon and label, in two cached stages. Setters mark the icon stale;
 * the next request for the intrinsic size rebuilds it from the colour, display style and text, and
 * painting turns it into a pixel image that is reused until the icon, size or screen ratio
 * changes. Both layout and painting go through intrinsicContentSize, which is what triggers the
 * rebuild.
 */
#include "MVPathMarkerView.h"

#include "Color+UXLabelColor.h"
#include "Color+UXSystemColors.h"
#include "Font+UXFont.h"
#include "HVDebug.h"
#include "HVGeometry.h"
#include "Image+UXKit.h"
#include "UXGraphicsContext.h"
#include "UXTextFrame.h"

#include "Platform/MapKit/MapView.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <mutex>

namespace {

const QColor OrangeBalloonColor(255, 207, 0);
const QColor GrayBalloonColor(230, 230, 230);
const QColor GrayBalloonLabelColor(30, 30, 30);

// The balloon's outline in the image's own coordinates (y up): a box with rounded corners from
// x 0.5 to 27.5 and y 9.22 to 21.5, and a pointer below it whose tip (14, 4.5) marks the place.
QPainterPath balloonOutline()
{
    QPainterPath path;
    // The outline runs from the right edge down, along the bottom to the pointer, up the left edge
    // and back along the top. It is symmetric about x = 14, half of ImageWidth, so the tip sits in
    // the middle.
    path.moveTo(27.5, 19.61);
    path.lineTo(27.5, 11.11);
    path.cubicTo(27.5, 10.07, 26.64, 9.22, 25.57, 9.22);
    path.lineTo(17.32, 9.22);
    path.cubicTo(16.4, 7.92, 14, 4.5, 14, 4.5);
    path.cubicTo(14, 4.5, 11.6, 7.92, 10.68, 9.22);
    path.lineTo(2.43, 9.22);
    path.cubicTo(1.36, 9.22, 0.5, 10.07, 0.5, 11.11);
    path.lineTo(0.5, 19.61);
    path.cubicTo(0.5, 19.67, 0.5, 19.73, 0.51, 19.79);
    path.cubicTo(0.6, 20.75, 1.43, 21.5, 2.43, 21.5);
    path.lineTo(25.57, 21.5);
    path.cubicTo(26.64, 21.5, 27.5, 20.65, 27.5, 19.61);
    path.closeSubpath();
    return path;
}

} // namespace

MVPathMarkerView::MVPathMarkerView(platform::AnnotationPtr annotation, QString reuseIdentifier, QWidget *parent)
    : MVAnnotationView(std::move(annotation), std::move(reuseIdentifier), parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    // The view sits in the flipped annotation container: the pointer's tip lies below the centre.
    setCenterOffset(QPointF(0, isFlipped() ? -5 : 5));
    sizeToIntrinsicContent();
}

MVPathMarkerView::~MVPathMarkerView() = default;

void MVPathMarkerView::setText(const QString &text)
{
    // Qt treats a null string and an empty one as equal, so the second test is needed to notice a
    // change between the two.
    if (text == _text && text.isNull() == _text.isNull())
        return;
    _text = text;
    invalidateImage();
}

void MVPathMarkerView::setMarkerColor(std::uint64_t markerColor)
{
    // Before the first build the image is null, so even an unchanged value passes and requests a
    // build. Afterwards an equal value costs nothing.
    if (!_markerImage.isNull() && markerColor == _markerColor)
        return;
    _markerColor = markerColor;
    invalidateImage();
}

void MVPathMarkerView::setColor(const QColor &color)
{
    if (!_markerImage.isNull() && color == _color)
        return;
    _color = color;
    invalidateImage();
}

void MVPathMarkerView::setVisible(bool visible)
{
    // setHidden comes here too.
    if (visible != isHidden())
        return;
    MVAnnotationView::setVisible(visible);
    invalidateImage();
}

void MVPathMarkerView::setFrame(const QRect &frame)
{
    if (frame != geometry())
        setGeometry(frame);
}

void MVPathMarkerView::invalidateImage()
{
    // Only the flag is set here. Several setters in a row thus lead to a single rebuild, when the
    // size is next asked for.
    _needsUpdateImage = true;
    updateGeometry();
    update();
}

void MVPathMarkerView::updateImageIfNeeded()
{
    if (!_needsUpdateImage)
        return;
    // Cleared before the build, so an attempt that ends with no image is not repeated until the
    // next invalidation. The second flag tells paintEvent that its pixel image is out of date too.
    _needsUpdateImage = false;
    _needsPaintedImage = true;
    QColor labelColor = strokeColor();
    QIcon background;
    // An explicit colour wins over the marker colour. It is not used as given but mapped to the
    // nearest label colour, whose highlight shade fills the balloon, with a text colour chosen to
    // contrast with it.
    if (_color.isValid()) {
        unsigned index = UXLabelColor::approximateLabelColorIndexForColor(_color);
        // No matching label colour falls back to index 0, so the lookup below gets a usable index.
        if (index == UXLabelColorNone)
            index = 0;
        const QColor balloonColor = UXLabelColor::labelColorHiliteWithIndex(index);
        labelColor = UXSystemColors::readableContrastingColor(balloonColor);
        background = imageForPathMarkerWithColor(balloonColor);
    } else if (_markerColor == MarkerColorOrange) {
        background = imageForPathMarkerColorOrange();
    } else if (_markerColor == MarkerColorGray) {
        background = imageForPathMarkerColorGray();
        labelColor = GrayBalloonLabelColor;
    }
    const QSizeF size = background.isNull() ? QSizeF(0, 0) : UXKit::imageSize(background);
    if (size.isEmpty()) {
        _markerImage = QIcon();
        return;
    }
    // The label is drawn into the background's own rectangle: a long text is clipped to the box,
    // never widening the balloon.
    _markerImage = UXKit::imageWithSize(size, [this, background, labelColor](UXGraphicsContext &context, const QRectF &rect) {
        UXKit::drawInRect(background, rect, 0, 1.0);
        drawTextInRect(rect, labelColor, context);
    });
}

QSizeF MVPathMarkerView::intrinsicContentSize() const
{
    // The lazy build changes members although this method is const, hence the cast. Without this
    // call a stale icon would be measured and then painted.
    const_cast<MVPathMarkerView *>(this)->updateImageIfNeeded();
    return _markerImage.isNull() ? QSizeF(0, 0) : UXKit::imageSize(_markerImage);
}

void MVPathMarkerView::sizeToFit()
{
    const QRect frame(geometry().topLeft(), intrinsicContentSize().toSize());
    if (frame == geometry())
        return;
    setGeometry(frame);
    // The map view places a mark by its centre: a new size needs a new place.
    if (platform::MapView *map = mapView())
        map->layoutAnnotationView(this);
}

QColor MVPathMarkerView::strokeColor() const
{
    switch (_displayStyle) {
    case 0:
        return QColor(71, 71, 71);
    case 1:
        return QColor(155, 155, 155);
    default:
        // Other styles give an invalid colour, which the balloon drawing turns into a transparent
        // outline.
        return QColor();
    }
}

QIcon MVPathMarkerView::imageForPathMarkerWithColor(const QColor &color) const
{
    if (!color.isValid())
        HVDebugBreak(QStringLiteral("#ensure failed for %1 != nil").arg(QStringLiteral("color")));
    const QColor outline = strokeColor();
    return UXKit::imageWithSize(QSizeF(ImageWidth, ImageHeight), [color, outline](UXGraphicsContext &context, const QRectF &) {
        QPainter *painter = context.ctx();
        if (!painter)
            return;
        const QPainterPath outlinePath = balloonOutline();
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // The clip belongs to the fill only. It is undone by restore before the outline is
        // stroked, since a 1 point pen is centred on the path and clipping would cut away its
        // outer half.
        painter->setClipPath(outlinePath);
        QLinearGradient gradient(14, 4.5, 14, 21.5);
        // Both stops have the same colour, so the gradient gives a flat fill.
        gradient.setColorAt(0, color);
        gradient.setColorAt(1, color);
        painter->fillPath(outlinePath, gradient);
        painter->restore();
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        QPen pen(outline.isValid() ? outline : QColor(Qt::transparent), 1.0);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        painter->strokePath(outlinePath, pen);
        painter->restore();
    });
}

QIcon MVPathMarkerView::imageForPathMarkerColorOrange() const
{
    // Shared by every view of the process: the first view to ask decides its outline.
    static std::once_flag once;
    static QIcon image;
    std::call_once(once, [this] { image = imageForPathMarkerWithColor(OrangeBalloonColor); });
    return image;
}

QIcon MVPathMarkerView::imageForPathMarkerColorGray() const
{
    static std::once_flag once;
    static QIcon image;
    // Runs once per process, with a flag and icon separate from the orange ones; later calls
    // return the same picture.
    std::call_once(once, [this] { image = imageForPathMarkerWithColor(GrayBalloonColor); });
    return image;
}

void MVPathMarkerView::drawTextInRect(const QRectF &rect, const QColor &textColor, UXGraphicsContext &context)
{
    // The box above the pointer, less a point of air on three sides.
    QRectF labelRect(rect.x() + 1, rect.y() + 10, rect.width() - 2, rect.height() - 11);
    // A rectangle smaller than the margins would come out negative, so it is replaced by the void
    // rectangle.
    if (labelRect.width() < 0 || labelRect.height() < 0)
        labelRect = CGRectVoid.toQRectF();
    ensureTextFrame();
    // Colour and text are set on each drawing because the frame object is kept between images and
    // would otherwise show the previous ones.
    _textFrame->setTextColor(textColor);
    _textFrame->setText(_text);
    _textFrame->drawInRect(labelRect, context);
}

void MVPathMarkerView::ensureTextFrame()
{
    // The frame is made on first use; font, alignment and the one line setting do not change
    // afterwards.
    if (_textFrame)
        return;
    _textFrame = std::make_shared<UXTextFrame>();
    QFont font = UXFont::labelFontOfSize(10);
    font.setWeight(QFont::DemiBold);
    _textFrame->setFont(font);
    _textFrame->setTextColor(strokeColor());
    _textFrame->setTextAlignment(UXTextFrame::AlignmentCenter);
    _textFrame->setTextVerticalAlignment(UXTextFrame::VerticalAlignmentCenter);
    _textFrame->setIsOneLine(true);
}

void MVPathMarkerView::paintEvent(QPaintEvent *)
{
    // Must come first: it may rebuild the icon and set _needsPaintedImage, which is tested below.
    const QSizeF size = intrinsicContentSize();
    if (size.isEmpty())
        return;
    const QRectF bounds(rect());
    const QRect target = QRectF(bounds.center().x() - size.width() / 2, bounds.center().y() - size.height() / 2,
                                size.width(), size.height())
                             .toAlignedRect();
    const qreal ratio = devicePixelRatioF();
    // The size is compared in device independent units and the ratio on its own, so moving to a
    // screen with another ratio repaints the image even when the view's size stays the same.
    if (_needsPaintedImage || _paintedImage.deviceIndependentSize().toSize() != target.size()
        || _paintedImage.devicePixelRatio() != ratio) {
        _needsPaintedImage = false;
        // The buffer is allocated in device pixels: a 28 by 22 target at ratio 2 takes 56 by 44.
        // Setting the ratio on it lets the painter below go on working in points.
        _paintedImage = QImage((QSizeF(target.size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
        _paintedImage.setDevicePixelRatio(ratio);
        // A new QImage holds undefined pixels, so it has to be cleared before the balloon is
        // painted over it.
        _paintedImage.fill(Qt::transparent);
        QPainter imagePainter(&_paintedImage);
        imagePainter.setRenderHint(QPainter::Antialiasing);
        _markerImage.paint(&imagePainter, QRect(QPoint(0, 0), target.size()));
    }
    QPainter painter(this);
    painter.drawImage(target.topLeft(), _paintedImage);
}
