/*
 * Fits, recolours and places an image on a transparent canvas, then draws that canvas through a
 * rounded clip. drawInRect asks canvasImage for the bitmap, which calls image for the scaled and
 * tinted copy, and hands it to the painter overload of drawImage, where alpha and orientation are
 * applied. The bitmap is kept between draws with the scale and canvas it was made for. Setters
 * that affect its pixels drop it; alpha, radius and margin are read at draw time and need no drop.
 */
#include "UXImageFrame.h"

#include "HVDebug.h"
#include "Image+UXKit.h"
#include "UXGraphicsContext.h"
#include "UXShape.h"

#include <algorithm>
#include <cmath>

UXImageFrame::UXImageFrame() = default;

void UXImageFrame::setImage(const QImage &image)
{
    // Copies of a QImage share a cache key until one is modified, so setting the same image again
    // keeps the bitmap. Equal pixels under another key still drop it.
    if (image.cacheKey() == _image.cacheKey() && image.isNull() == _image.isNull())
        return;
    _image = image;
    dropCache();
}

void UXImageFrame::setTintColor(const QColor &color)
{
    if (color == _tintColor)
        return;
    _tintColor = color;
    dropCache();
}

// The cached bitmap shows the style and the normal colour: a change must rebuild it.
void UXImageFrame::setNormalColor(const QColor &color)
{
    if (color == _normalColor)
        return;
    _normalColor = color;
    dropCache();
}

void UXImageFrame::setStyle(unsigned style)
{
    if (style == _style)
        return;
    _style = style;
    dropCache();
}

void UXImageFrame::setCanvasSize(const QSizeF &size)
{
    if (size == _canvasSize)
        return;
    _canvasSize = size;
    dropCache();
}

QSizeF UXImageFrame::fitSize(const QSizeF &imageSize, const QSizeF &target)
{
    // The image kit's fit on a canvas without inset: aspect kept, touching the target on one
    // axis, enlarged or reduced.
    return UXKit::rectFittingImageOfSizeOnCanvas(imageSize, target, QSizeF(0, 0)).size();
}

QSizeF UXImageFrame::resolvedCanvasSize() const
{
    if (_image.isNull()) {
        HVDebugBreak(QStringLiteral("#ensure failed for %1").arg(QStringLiteral("self.image")));
        return {0, 0};
    }
    // The limits are taken per axis and can mix both sizes: 50 by 20 and 30 by 40 allow 50 by 40.
    // With both sizes zero the result is 0 by 0.
    const double mw = std::max(_canvasSize.width(), _preferredCanvasSize.width());
    const double mh = std::max(_canvasSize.height(), _preferredCanvasSize.height());
    QSizeF size = _image.deviceIndependentSize();
    if (size.width() > mw)
        size = QSizeF(mw, size.height() * mw / size.width());
    // Tests the height left by the width step, so both limits hold and the aspect is kept: 100 by
    // 400 within 50 by 40 becomes 50 by 200, then 10 by 40.
    if (size.height() > mh)
        size = QSizeF(size.width() * mh / size.height(), mh);
    return size;
}

QSizeF UXImageFrame::canvasSizeWithDefaultSize(const QSizeF &size) const
{
    // isNull holds only when both sides are zero; a canvas of 0 by 10 counts as set.
    return _canvasSize.isNull() ? size : _canvasSize;
}

QImage UXImageFrame::image(const QImage &image, const QSizeF &size, unsigned style, double scale) const
{
    if (image.isNull()) {
        HVDebugBreak(QStringLiteral("#ensure failed for %1 != nil").arg(QStringLiteral("image")));
        return {};
    }
    if (style > UXImageFrameStyleOriginal)
        return {};
    const QSizeF fitted = fitSize(image.deviceIndependentSize(), size);
    // Whole device pixels, at least one per side: 10.4 points at scale 2 give 20.8, rounded to 21.
    // A very thin image could otherwise round to zero and be lost.
    const QSize pixels(std::max(1, int(std::lround(fitted.width() * scale))),
                       std::max(1, int(std::lround(fitted.height() * scale))));
    // Premultiplied pixels keep the colour of transparent areas from bleeding into the smoothed
    // edges. The pixel size already carries the aspect, so it is filled exactly.
    QImage result = image.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                        .scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    result.setDevicePixelRatio(scale);
    // Stays invalid for the original style, and for the normal or tinted style without a valid
    // colour; the image then keeps its own colours.
    QColor tint;
    if (style == UXImageFrameStyleNormal)
        tint = _normalColor;
    else if (style == UXImageFrameStyleWhite)
        tint = Qt::white;
    else if (style == UXImageFrameStyleTinted)
        tint = _tintColor;
    if (tint.isValid()) {
        // The image's coverage in the tint colour at alpha 1, as the image kit tints a copy.
        tint.setAlphaF(1.0f);
        QPainter painter(&result);
        painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
        painter.fillRect(QRectF(QPointF(0, 0), fitted), tint);
    }
    return result;
}

QImage UXImageFrame::styledImageWithImage(const QImage &image, const QSizeF &size, double scale) const
{
    return this->image(image, size, _style, scale);
}

// The styled image centred on a transparent canvas.
QImage UXImageFrame::canvasImage(const QImage &image, const QSizeF &canvas, unsigned style, double scale) const
{
    const QImage styled = this->image(image, canvas, style, scale);
    if (styled.isNull())
        return {};
    // Rounded up so that a fractional canvas is not cut: 10.3 points at scale 2 need 21 pixels.
    QImage result(std::max(1, int(std::ceil(canvas.width() * scale))), std::max(1, int(std::ceil(canvas.height() * scale))),
                  QImage::Format_ARGB32_Premultiplied);
    result.setDevicePixelRatio(scale);
    result.fill(Qt::transparent);
    QPainter painter(&result);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(UXKit::rectFittingImageOfSizeOnCanvas(styled.deviceIndependentSize(), canvas, QSizeF(0, 0)), styled);
    return result;
}

void UXImageFrame::drawImage(const QImage &image, const QRectF &rect, QPainter *ctx,
                             QPainter::CompositionMode operation) const
{
    if (!ctx || image.isNull())
        return;
    ctx->save();
    ctx->setCompositionMode(operation);
    ctx->setOpacity(ctx->opacity() * _alpha);
    // Images stay upright when the painter's y grows upwards.
    if (ctx->deviceTransform().m22() < 0) {
        // Mirrors about the middle of the rectangle, which so keeps its place: with edges at 10
        // and 30, y becomes 40 - y.
        ctx->translate(0, rect.top() + rect.bottom());
        ctx->scale(1, -1);
    }
    ctx->drawImage(rect, image);
    ctx->restore();
}

namespace UXImageFrameImpl {

QRectF centred(const QSizeF &size, const QRectF &rect)
{
    return QRectF(rect.center().x() - size.width() / 2, rect.center().y() - size.height() / 2, size.width(), size.height());
}

// Radii beyond half the shorter side are no rounded rectangle: clamp them.
double clampedRadius(double radius, const QRectF &rect)
{
    // A radius of 30 on 40 by 20 becomes 10. std::clamp needs an upper bound not below the lower
    // one, so no side may be negative.
    return std::clamp(radius, 0.0, std::min(rect.width(), rect.height()) / 2);
}

} // namespace UXImageFrameImpl

void UXImageFrame::drawInRect(const QRectF &rect, UXGraphicsContext &context)
{
    QPainter *ctx = context.ctx();
    if (_image.isNull() || !ctx)
        return;
    // The top margin is at the smaller y only when y grows downwards.
    const bool flipped = context.isFlipped();
    const double top = flipped ? _margin.top() : _margin.bottom();
    const double bottom = flipped ? _margin.bottom() : _margin.top();
    const QRectF inner = rect.adjusted(_margin.left(), top, -_margin.right(), -bottom);
    if (inner.width() <= 0 || inner.height() <= 0)
        return;
    const QSizeF canvas = canvasSizeWithDefaultSize(inner.size());
    const QRectF target = UXImageFrameImpl::centred(canvas, inner);

    const QTransform t = ctx->deviceTransform();
    // The length of the painter's x unit in device pixels, which rotation does not change: at
    // scale 2 turned by 90 degrees, m11 is 0 and m12 is 2.
    const double scale = std::hypot(t.m11(), t.m12());
    // With omitCacheUpdate set, a new scale is neither recorded nor a reason to rebuild: the old
    // bitmap is stretched, and a rebuild for another reason uses the recorded scale, 1 at first.
    if (scale != _cachedScale && !_omitCacheUpdate) {
        dropCache();
        _cachedScale = scale;
    }
    // A canvas taken from the rectangle changes with it.
    if (canvas != _cachedCanvas)
        dropCache();
    if (_cachedBitmap.isNull()) {
        _cachedBitmap = canvasImage(_image, canvas, _style, _cachedScale);
        _cachedCanvas = canvas;
    }
    if (_cachedBitmap.isNull())
        return;
    CGContextClipRoundedRect(ctx, [&] { drawImage(_cachedBitmap, target, ctx); },
                             UXImageFrameImpl::clampedRadius(_radius, target), target);
}

void UXImageFrame::drawImage(const QImage &image, const QRectF &rect, UXGraphicsContext &context) const
{
    QPainter *ctx = context.ctx();
    if (image.isNull() || !ctx)
        return;
    // The canvas is placed in the whole rectangle; the margin is not taken off here.
    const QSizeF canvas = canvasSizeWithDefaultSize(rect.size());
    const QRectF target = UXImageFrameImpl::centred(canvas, rect);
    const QTransform t = ctx->deviceTransform();
    const double scale = std::hypot(t.m11(), t.m12());
    const QImage placed = canvasImage(image, canvas, context.isDrawingToScreen() ? _style : UXImageFrameStyleOriginal, scale);
    CGContextClipRoundedRect(ctx, [&] { drawImage(placed, target, ctx); },
                             UXImageFrameImpl::clampedRadius(_radius, target), target);
}

// The copy starts without a bitmap and with omitCacheUpdate off, so its first draw builds a bitmap
// of its own.
std::shared_ptr<UXImageFrame> UXImageFrame::copy() const
{
    auto frame = std::make_shared<UXImageFrame>();
    frame->setImage(_image);
    frame->setAlpha(_alpha);
    frame->setStyle(_style);
    frame->setTintColor(_tintColor);
    frame->setNormalColor(_normalColor);
    frame->setCanvasSize(_canvasSize);
    frame->setPreferredCanvasSize(_preferredCanvasSize);
    frame->setRadius(_radius);
    frame->setMargin(_margin);
    return frame;
}

bool UXImageFrame::isEqual(const UXImageFrame &other) const
{
    // Equal keys settle the image without comparing pixels. The bitmap, its scale and
    // omitCacheUpdate do not count.
    return (_image.cacheKey() == other._image.cacheKey() || _image == other._image) && _alpha == other._alpha
        && _style == other._style && _tintColor == other._tintColor && _normalColor == other._normalColor
        && _canvasSize == other._canvasSize && _preferredCanvasSize == other._preferredCanvasSize
        && _radius == other._radius && _margin == other._margin;
}

void UXImageFrame::dispose()
{
    HVObject::dispose();
    dropCache();
}
