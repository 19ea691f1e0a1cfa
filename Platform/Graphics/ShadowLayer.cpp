#include "Platform/Graphics/ShadowLayer.h"

#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QPicture>

#include <cmath>
#include <vector>

namespace platform {

namespace ShadowLayer {

// One pass of a box blur of the width along rows (horizontal) or columns of an alpha plane.
void boxBlurPass(std::vector<float> &plane, int width, int height, int box, bool horizontal)
{
    const int lines = horizontal ? height : width;
    const int length = horizontal ? width : height;
    const int stride = horizontal ? 1 : width;
    const int lineStride = horizontal ? width : 1;
    const int left = box / 2;
    const int right = box - left - 1;
    std::vector<float> line(static_cast<size_t>(length));
    for (int l = 0; l < lines; ++l) {
        float *base = plane.data() + static_cast<ptrdiff_t>(l) * lineStride;
        for (int i = 0; i < length; ++i)
            line[static_cast<size_t>(i)] = base[static_cast<ptrdiff_t>(i) * stride];
        // A running sum over the window [i - left, i + right], zero outside the plane.
        const float scale = 1.0f / float(box);
        float sum = 0;
        for (int i = 0; i <= right && i < length; ++i)
            sum += line[static_cast<size_t>(i)];
        for (int i = 0; i < length; ++i) {
            base[static_cast<ptrdiff_t>(i) * stride] = sum * scale;
            const int add = i + right + 1;
            const int remove = i - left;
            if (add < length)
                sum += line[static_cast<size_t>(add)];
            if (remove >= 0)
                sum -= line[static_cast<size_t>(remove)];
        }
    }
}

// The layer's coverage blurred (three box passes each way approach a Gaussian whose standard
// deviation is half the blur) and tinted with the colour.
QImage shadowImage(const QImage &layer, double blur, const QColor &color)
{
    const int width = layer.width();
    const int height = layer.height();
    std::vector<float> alpha(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) {
        const QRgb *row = reinterpret_cast<const QRgb *>(layer.constScanLine(y));
        for (int x = 0; x < width; ++x)
            alpha[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] = qAlpha(row[x]) / 255.0f;
    }
    const double sigma = blur / 2;
    const int box = static_cast<int>(std::lround(std::sqrt(4 * sigma * sigma + 1)));
    if (box > 1) {
        for (int pass = 0; pass < 3; ++pass) {
            boxBlurPass(alpha, width, height, box, true);
            boxBlurPass(alpha, width, height, box, false);
        }
    }
    QImage shadow(width, height, QImage::Format_ARGB32_Premultiplied);
    const float r = color.redF() * 255, g = color.greenF() * 255, b = color.blueF() * 255, a = color.alphaF();
    for (int y = 0; y < height; ++y) {
        QRgb *row = reinterpret_cast<QRgb *>(shadow.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const float coverage = a * alpha[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
            row[x] = qRgba(int(r * coverage + 0.5f), int(g * coverage + 0.5f), int(b * coverage + 0.5f),
                           int(coverage * 255 + 0.5f));
        }
    }
    return shadow;
}

} // namespace ShadowLayer

void drawWithShadow(QPainter *painter, const ShadowState &shadow, const std::function<void(QPainter *)> &drawing)
{
    if (!painter || !drawing)
        return;
    if (!shadow.color.isValid() || shadow.color.alpha() == 0 || !painter->device()) {
        drawing(painter);
        return;
    }
    // Recording first tells how far the drawing reaches, so that the layer covers only that
    // and not the whole device.
    QPicture picture;
    {
        QPainter recorder(&picture);
        recorder.setTransform(painter->deviceTransform());
        recorder.setPen(painter->pen());
        recorder.setBrush(painter->brush());
        recorder.setFont(painter->font());
        recorder.setRenderHints(painter->renderHints());
        drawing(&recorder);
    }
    const QRect drawn = picture.boundingRect();
    if (drawn.isEmpty())
        return;
    const int margin = static_cast<int>(std::ceil(shadow.blur * 1.5)) + 2;
    const QRect area = drawn.adjusted(-margin, -margin, margin, margin);

    QImage layer(area.size(), QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    {
        QPainter layerPainter(&layer);
        layerPainter.setRenderHints(painter->renderHints());
        layerPainter.translate(-area.topLeft());
        layerPainter.drawPicture(0, 0, picture);
    }
    const QImage shadowImage = ShadowLayer::shadowImage(layer, shadow.blur, shadow.color);

    // Composed in device pixels: the world transform undoes the device's pixel ratio.
    const double ratio = painter->device()->devicePixelRatioF();
    painter->save();
    painter->setWorldTransform(QTransform::fromScale(1 / ratio, 1 / ratio));
    painter->drawImage(QPointF(area.topLeft()) + shadow.offset, shadowImage);
    painter->drawImage(area.topLeft(), layer);
    painter->restore();
}

} // namespace platform
