/*
 * Draws a cluster badge from cached pieces, each made on first use. A setter stores its value,
 * drops just the piece that depends on it and asks for a repaint; paintEvent then sets up the
 * painter, and the drawRect methods draw badge, icon or count, and label, in that order. The
 * cached label image reads the colour and the highlight state as it is drawn, so changes of these
 * two needn't drop it.
 */
#include "MVClusterAnnotationView.h"

#include "MVBadgeDrawing.h"
#include "MVClusterAnnotation.h"

#include "HVCGGeometry.h"
#include "UXTextFrame.h"

#include "Platform/Graphics/GraphicsContext.h"

#include <QPainter>

MVClusterAnnotationView::MVClusterAnnotationView(platform::AnnotationPtr annotation, QString reuseIdentifier,
                                                 QWidget *parent)
    : platform::AnnotationView(std::move(annotation), std::move(reuseIdentifier), parent)
{
    // The badge and label cover just part of the widget; the map has to show through the rest.
    setAttribute(Qt::WA_TranslucentBackground);
    // The badge is drawn at the view's centre, so with no offset it sits right on the coordinate.
    setCenterOffset(QPointF(0, 0));
}

std::shared_ptr<MVClusterAnnotation> MVClusterAnnotationView::clusterAnnotation() const
{
    return std::dynamic_pointer_cast<MVClusterAnnotation>(annotation());
}

QSizeF MVClusterAnnotationView::intrinsicContentSize() const
{
    return MVBadgeDrawing::ViewSize;
}

void MVClusterAnnotationView::sizeToFit()
{
    resize(intrinsicContentSize().toSize());
}

void MVClusterAnnotationView::setImage(const QIcon &image)
{
    // Compares identity, not pixels: a copy of the same icon is ignored, while an equal picture
    // loaded separately counts as new.
    if (_image.cacheKey() == image.cacheKey())
        return;
    _image = image;
    _styledImage.reset();
    update();
}

void MVClusterAnnotationView::setColor(const QColor &color)
{
    if (_color == color)
        return;
    _color = color;
    // The label shows the colour too, but asks for it when drawn, so its image can stay.
    _fillGradient.reset();
    update();
}

void MVClusterAnnotationView::setText(const QString &text)
{
    if (_text == text)
        return;
    _text = text;
    // The old image draws from the same text frame as the next one, so it must not outlive the
    // text it was made for.
    _imageForTextLabel.reset();
    update();
}

void MVClusterAnnotationView::setCountValue(const QVariant &countValue)
{
    if (_countValue == countValue)
        return;
    _countValue = countValue;
    _imageForCountLabel.reset();
    update();
}

void MVClusterAnnotationView::setHighlighted(bool highlighted)
{
    if (highlighted == isHighlighted())
        return;
    platform::AnnotationView::setHighlighted(highlighted);
    update();
}

void MVClusterAnnotationView::setNeedsUpdate()
{
    _styledImage.reset();
    _imageForTextLabel.reset();
    update();
}

void MVClusterAnnotationView::prepareForReuse()
{
    setNeedsUpdate();
    platform::AnnotationView::prepareForReuse();
}

bool MVClusterAnnotationView::hitTest(QPointF point) const
{
    return QRectF(rect()).contains(point);
}

// A null icon gives a null result that is cached as well. The reference is good until the next
// setImage or setNeedsUpdate, which drop the piece.
const QIcon &MVClusterAnnotationView::styledImage()
{
    if (!_styledImage)
        _styledImage = MVBadgeDrawing::styledImage(_image);
    return *_styledImage;
}

const QIcon &MVClusterAnnotationView::imageForCountLabel()
{
    if (!_imageForCountLabel) {
        ensureCountTextFrame();
        _imageForCountLabel = MVBadgeDrawing::countImage(_countTextFrame, _countValue.toDouble());
    }
    return *_imageForCountLabel;
}

const QIcon &MVClusterAnnotationView::imageForTextLabel()
{
    if (!_imageForTextLabel) {
        ensureLabelTextFrame();
        // The icon can be copied and outlive this view. The weak pointer then turns null, and the
        // closures answer "not highlighted" and an invalid colour instead of reading a destroyed
        // view.
        QPointer<MVClusterAnnotationView> weakSelf(this);
        _imageForTextLabel = MVBadgeDrawing::labelImage(
            _labelTextFrame, _text, [weakSelf] { return weakSelf && weakSelf->isHighlighted(); },
            [weakSelf] { return weakSelf ? weakSelf->_color : QColor(); });
    }
    return *_imageForTextLabel;
}

const UXGradient &MVClusterAnnotationView::fillGradient()
{
    if (!_fillGradient)
        _fillGradient = MVBadgeDrawing::fillGradientForColor(_color);
    return *_fillGradient;
}

const UXGradient &MVClusterAnnotationView::borderGradient() const
{
    return iconGradient();
}

const UXGradient &MVClusterAnnotationView::iconGradient()
{
    return MVBadgeDrawing::iconGradient();
}

void MVClusterAnnotationView::ensureCountTextFrame()
{
    if (!_countTextFrame)
        _countTextFrame = MVBadgeDrawing::makeTextFrame(true);
}

void MVClusterAnnotationView::ensureLabelTextFrame()
{
    if (!_labelTextFrame)
        _labelTextFrame = MVBadgeDrawing::makeTextFrame(false);
}

void MVClusterAnnotationView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Declared after the painter, so it is destroyed first and never refers to a painter that is
    // gone.
    const platform::GraphicsContext::Scope scope({&painter, true, platform::GraphicsContext::isDrawingToScreen(&painter)});
    drawRect(QRectF(rect()));
}

void MVClusterAnnotationView::drawRect(const QRectF &rect)
{
    // No alignment insets: the centre of the alignment bounds is the centre of the bounds.
    const QPointF center = QRectF(this->rect()).center();
    UXGraphicsContextDrawing::drawInView(this, [&](UXGraphicsContext &context) { drawRect(rect, center, context); });
}

void MVClusterAnnotationView::drawRect(const QRectF &, QPointF center, UXGraphicsContext &context)
{
    drawBadgeAtPoint(center, context);
    // An icon takes the place of the count; the two are never drawn together.
    if (!_image.isNull())
        drawIconAtPoint(center, context);
    else
        drawCountAtPoint(center, context);
    drawLabelAtPoint(center, context);
}

void MVClusterAnnotationView::drawBadgeAtPoint(QPointF point, UXGraphicsContext &context)
{
    // A badge nobody coloured is drawn red, and keeps red.
    if (!isHighlighted() && !_color.isValid())
        setColor(Qt::red);
    MVBadgeDrawing::drawBadge(context, point, _color, fillGradient(), isHighlighted());
}

void MVClusterAnnotationView::drawIconAtPoint(QPointF point, UXGraphicsContext &)
{
    MVBadgeDrawing::drawImageCenteredAt(styledImage(), point, isHighlighted());
}

void MVClusterAnnotationView::drawCountAtPoint(QPointF point, UXGraphicsContext &context)
{
    // The offset is given with up as positive, and isFlipped tells the helper which way the
    // context's y axis runs.
    const CGPoint center = HVCGPointOffset(CGPoint::fromQPointF(point), {0, MVBadgeDrawing::CountOffset}, context.isFlipped());
    MVBadgeDrawing::drawImageCenteredAt(imageForCountLabel(), center.toQPointF(), isHighlighted());
}

void MVClusterAnnotationView::drawLabelAtPoint(QPointF point, UXGraphicsContext &context)
{
    if (_text.isEmpty())
        return;
    // Negative, so below the badge. In the 66 × 74 view the centre is at 37 from the top, so the
    // label's is at 56 and its 18-point image spans 47 to 65, starting where the badge ends.
    const CGPoint center = HVCGPointOffset(CGPoint::fromQPointF(point), {0, -MVBadgeDrawing::LabelOffset}, context.isFlipped());
    MVBadgeDrawing::drawImageCenteredAt(imageForTextLabel(), center.toQPointF(), isHighlighted());
}
