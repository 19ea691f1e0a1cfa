/*
 * Paints a landmark from three pieces that are built when first needed: fill gradient, styled icon
 * and label image. A setter drops the piece made from its value and asks for a repaint, which
 * builds it again. A paint event passes through the two drawRect overloads to badge, icon and
 * label, placed from the centre of the widget. Hit testing and alignment share the same insets.
 */
#include "MVLandmarkAnnotationView.h"

#include "MVBadgeDrawing.h"
#include "MVLandmarkAnnotation.h"

#include "HVCGGeometry.h"
#include "HVGeometry.h"
#include "UXTextFrame.h"

#include "Platform/Graphics/GraphicsContext.h"

#include <QPainter>

MVLandmarkAnnotationView::MVLandmarkAnnotationView(platform::AnnotationPtr annotation, QString reuseIdentifier,
                                                   QWidget *parent)
    : platform::AnnotationView(std::move(annotation), std::move(reuseIdentifier), parent)
{
    // Leaves the unpainted parts of the widget transparent, so the map shows around badge and
    // label.
    setAttribute(Qt::WA_TranslucentBackground);
    setCenterOffset(QPointF(0, 0));
}

std::shared_ptr<MVLandmarkAnnotation> MVLandmarkAnnotationView::landmarkAnnotation() const
{
    return std::dynamic_pointer_cast<MVLandmarkAnnotation>(annotation());
}

QSizeF MVLandmarkAnnotationView::intrinsicContentSize() const
{
    return MVBadgeDrawing::ViewSize;
}

void MVLandmarkAnnotationView::sizeToFit()
{
    resize(intrinsicContentSize().toSize());
}

void MVLandmarkAnnotationView::setImage(const QIcon &image)
{
    if (_image.cacheKey() == image.cacheKey())
        return;
    _image = image;
    _styledImage.reset();
    update();
}

void MVLandmarkAnnotationView::setColor(const QColor &color)
{
    if (_color == color)
        return;
    _color = color;
    // The label image is kept although it depends on the colour, because it reads the current
    // _color through a callback.
    _fillGradient.reset();
    update();
}

void MVLandmarkAnnotationView::setText(const QString &text)
{
    if (_text == text)
        return;
    _text = text;
    _imageForTextLabel.reset();
    update();
}

void MVLandmarkAnnotationView::setFlipped(bool flipped)
{
    // Stores a value only if it differs from the present answer: on a fresh view setFlipped(true)
    // leaves _flippedVal empty, while setFlipped(false) stores false.
    if (flipped != isFlipped())
        _flippedVal = flipped;
}

CGRect MVLandmarkAnnotationView::alignmentRect() const
{
    // With a frame 74 high the insets leave 74 − 25 − 10 = 39; left and right are 0, so the width
    // stays.
    return CGRectGetInsetRect(isFlipped(), AlignmentRectInsets.left(), AlignmentRectInsets.right(),
                              AlignmentRectInsets.top(), AlignmentRectInsets.bottom(), CGRect::fromQRectF(QRectF(geometry())));
}

CGRect MVLandmarkAnnotationView::alignmentBounds() const
{
    return CGRectGetInsetRect(isFlipped(), AlignmentRectInsets.left(), AlignmentRectInsets.right(),
                              AlignmentRectInsets.top(), AlignmentRectInsets.bottom(), CGRect::fromQRectF(QRectF(rect())));
}

void MVLandmarkAnnotationView::setHighlighted(bool highlighted)
{
    if (highlighted == isHighlighted())
        return;
    // No cached piece is dropped: the state is passed along when drawing, and the label image asks
    // for it through its callback.
    platform::AnnotationView::setHighlighted(highlighted);
    update();
}

void MVLandmarkAnnotationView::setNeedsUpdate()
{
    // The fill gradient stays, since it depends on _color alone and setColor drops it.
    _styledImage.reset();
    _imageForTextLabel.reset();
    update();
}

void MVLandmarkAnnotationView::prepareForReuse()
{
    setNeedsUpdate();
    platform::AnnotationView::prepareForReuse();
}

bool MVLandmarkAnnotationView::hitTest(QPointF point) const
{
    // The point must be in this view's own coordinates, because alignmentBounds starts from rect()
    // and not from the frame.
    return alignmentBounds().toQRectF().contains(point);
}

const QIcon &MVLandmarkAnnotationView::styledImage()
{
    if (!_styledImage)
        _styledImage = MVBadgeDrawing::styledImage(_image);
    return *_styledImage;
}

const QIcon &MVLandmarkAnnotationView::imageForTextLabel()
{
    if (!_imageForTextLabel) {
        ensureTextFrame();
        // The label image may be copied and outlive the view, so its callbacks hold a QPointer,
        // which becomes null when the widget is destroyed. They then answer "not highlighted" and
        // an invalid colour.
        QPointer<MVLandmarkAnnotationView> weakSelf(this);
        _imageForTextLabel = MVBadgeDrawing::labelImage(
            _textFrame, _text, [weakSelf] { return weakSelf && weakSelf->isHighlighted(); },
            [weakSelf] { return weakSelf ? weakSelf->_color : QColor(); });
    }
    return *_imageForTextLabel;
}

const UXGradient &MVLandmarkAnnotationView::fillGradient()
{
    if (!_fillGradient)
        _fillGradient = MVBadgeDrawing::fillGradientForColor(_color);
    return *_fillGradient;
}

const UXGradient &MVLandmarkAnnotationView::borderGradient() const
{
    return iconGradient();
}

const UXGradient &MVLandmarkAnnotationView::iconGradient()
{
    return MVBadgeDrawing::iconGradient();
}

void MVLandmarkAnnotationView::ensureTextFrame()
{
    if (!_textFrame)
        _textFrame = MVBadgeDrawing::makeTextFrame(false);
}

void MVLandmarkAnnotationView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const platform::GraphicsContext::Scope scope({&painter, true, platform::GraphicsContext::isDrawingToScreen(&painter)});
    drawRect(QRectF(rect()));
}

void MVLandmarkAnnotationView::drawRect(const QRectF &rect)
{
    // The centre comes from the whole widget and not from the rectangle passed in, so a smaller
    // rectangle would not shift the badge.
    const QPointF center = QRectF(this->rect()).center();
    UXGraphicsContextDrawing::drawInView(this, [&](UXGraphicsContext &context) { drawRect(rect, center, context); });
}

void MVLandmarkAnnotationView::drawRect(const QRectF &, QPointF center, UXGraphicsContext &context)
{
    // The order matters: the icon lies on the badge and would be covered if it were drawn first.
    drawBadgeAtPoint(center, context);
    drawIconAtPoint(center, context);
    drawLabelAtPoint(center, context);
}

void MVLandmarkAnnotationView::drawBadgeAtPoint(QPointF point, UXGraphicsContext &context)
{
    // Unlike a cluster, a landmark without a colour keeps none: its creator always gives one.
    MVBadgeDrawing::drawBadge(context, point, _color, fillGradient(), isHighlighted());
}

void MVLandmarkAnnotationView::drawIconAtPoint(QPointF point, UXGraphicsContext &)
{
    MVBadgeDrawing::drawImageCenteredAt(styledImage(), point, isHighlighted());
}

void MVLandmarkAnnotationView::drawLabelAtPoint(QPointF point, UXGraphicsContext &)
{
    if (_text.isEmpty())
        return;
    // The offset is written for y growing upwards, hence the minus; isFlipped() is passed along so
    // that the label ends up below the badge in a widget as well.
    const CGPoint center = HVCGPointOffset(CGPoint::fromQPointF(point), {0, -MVBadgeDrawing::LabelOffset}, isFlipped());
    MVBadgeDrawing::drawImageCenteredAt(imageForTextLabel(), center.toQPointF(), isHighlighted());
}
