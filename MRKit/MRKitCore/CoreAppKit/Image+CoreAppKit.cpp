/*
 * Makes new icons out of existing ones or out of drawing blocks. The operations check their input
 * first and answer a null QIcon when there is nothing to draw; then they pass a block to a helper
 * that sets up the canvas. The blocks capture images and rectangles by value, so they do not
 * depend on the caller's variables still existing when they run. Fitting and canvas widening
 * redraw the image and then restore its template flag through withTemplateFlagOf().
 */
#include "Image+CoreAppKit.h"

#include "HVDebug.h"
#include "HVGeometry.h"
#include "Image+MRKitAdditions.h"
#include "Image+UXKit.h"

#include "Platform/Graphics/GraphicsContext.h"

#include <QLinearGradient>
#include <QPainter>

#include <cmath>

namespace ImageCoreAppKit {

// A freshly drawn icon knows nothing of the source's mask flag, so it is carried over here;
// without it a template image would come out as an ordinary picture.
QIcon withTemplateFlagOf(QIcon copy, const QIcon &source)
{
    copy.setIsMask(source.isMask());
    return copy;
}

} // namespace ImageCoreAppKit

namespace CoreAppKit {

using namespace ImageCoreAppKit;

QIcon imageWithInvertedTint(const QIcon &image)
{
    QImage bitmap = MRKitAdditions::CIImage(image);
    if (bitmap.isNull())
        return {};
    // What the platform's "CIColorInvert" filter does: every colour component c becomes 1 − c.
    // Colours are inverted on unpremultiplied pixels, so a half-transparent pixel keeps its alpha
    // and gets the inverse of its own colour.
    bitmap = bitmap.convertToFormat(QImage::Format_ARGB32);
    // InvertRgb turns a component of 200 into 255 − 200 = 55 and leaves the alpha byte alone;
    // InvertRgba would flip the alpha too.
    bitmap.invertPixels(QImage::InvertRgb);
    return MRKitAdditions::imageWithBitmap(bitmap, UXKit::imageSize(image));
}

QIcon imageWithDrawInRect(const QIcon &image, const QRectF &drawRect, const QRectF &canvasRect, double scale,
                          double alpha)
{
    Q_UNUSED(scale);
    if (image.isNull())
        return {};
    // Only the size of canvasRect counts: a draw rectangle at 10,10 lands at 10,10 of the new
    // image even if canvasRect itself starts at 5,5.
    return MRKitAdditions::imageDrawnAtOnceWithSize(canvasRect.size(), [image, drawRect, alpha](const QRectF &) {
        UXKit::drawInRect(image, drawRect, 0, alpha);
        return true;
    });
}

QIcon imageWithSize(const QIcon &image, const QSizeF &size)
{
    const QSizeF own = UXKit::imageSize(image);
    // Also guards the divisions below against an image without width or height.
    if (image.isNull() || own.isEmpty())
        return {};
    // An image of 200×100 asked to fit 100×80 has the ratios 0.5 and 0.8; the smaller one wins and
    // gives 100×50. A factor above 1 enlarges the image.
    const double f = std::min(size.width() / own.width(), size.height() / own.height());
    const QSizeF scaled = own * f;
    // Written as !(f > 0) so that a NaN factor is turned away along with zero and negative ones; f
    // <= 0 would let NaN through.
    if (!(f > 0) || scaled.isEmpty())
        return {};
    return withTemplateFlagOf(UXKit::imageWithSize(scaled, [image](UXGraphicsContext &, const QRectF &rect) {
                                  UXKit::drawInRect(image, rect, 0, 1.0);
                              }),
                              image);
}

QIcon imageForCanvasWidth(const QIcon &image, double width)
{
    const QSizeF own = UXKit::imageSize(image);
    if (image.isNull() || own.isEmpty())
        return {};
    if (own.width() > width)
        return image;
    // An image 20 wide on a canvas of 50 starts at (50 − 20) × 0.5 = 15, with 15 left free on both
    // sides. At equal widths the offset is 0 and the image is still redrawn.
    const QRectF drawn(QPointF((width - own.width()) * 0.5, 0), own);
    return withTemplateFlagOf(UXKit::imageWithSize(QSizeF(width, own.height()),
                                                   [image, drawn](UXGraphicsContext &, const QRectF &) {
                                                       UXKit::drawInRect(image, drawn, 0, 1.0);
                                                   }),
                              image);
}

QIcon imageWithName(const QString &name, double width)
{
    return imageForCanvasWidth(UXKit::imageNamed(name, nullptr), width);
}

QIcon imageWithSize(const QSizeF &size, ImageDrawingBlock drawingBlock)
{
    // Calling an empty std::function throws, so it is refused here and not at drawing time.
    if (!drawingBlock)
        return {};
    return MRKitAdditions::be_imageWithSize(size, [drawingBlock = std::move(drawingBlock)](const QRectF &rect) {
        // The painter is looked up when the block runs, not when the image is made, so a block
        // must use the one it is given and not keep it.
        return drawingBlock(platform::GraphicsContext::current().painter, rect);
    });
}

QList<QIcon> imagesFromImageNamed(const QString &name, double frameHeight)
{
    if (name.isEmpty()) {
        hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for name != nil");
        return {};
    }
    const QIcon containerImage = UXKit::imageNamed(name, nullptr);
    if (containerImage.isNull()) {
        hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for containerImage != nil");
        return {};
    }
    const QImage strip = MRKitAdditions::CGImage(containerImage);
    // The count stays a fraction on purpose: a strip 100 pixels high with frames of 30 gives 3.33,
    // so the loop runs four times and the last frame is cut to 10 rows. A frame height of zero or
    // less gives no frames.
    const double count = frameHeight > 0 ? strip.height() / frameHeight : 0.0;
    hvdebug::compareIntegers(count, 1, std::greater_equal<long long>(), "count", ">=", "1.0", HV_CHECK_SITE(false));
    QList<QIcon> frames;
    for (long i = 0; i < count; ++i) {
        // Each top is worked out from the index, so rounding errors do not add up: a height of
        // 10.5 gives tops at 0, 11, 21 and 32.
        const int top = int(std::lround(double(i) * frameHeight));
        const QRect frame = QRect(0, top, strip.width(), int(std::lround(frameHeight))).intersected(strip.rect());
        // Rounding can push the last top past the end: a strip of 32 rows at 10.5 has a fourth top
        // of 32, which leaves nothing to cut.
        if (frame.isEmpty())
            break;
        frames.append(MRKitAdditions::imageWithCGImage(strip.copy(frame)));
    }
    return frames;
}

QIcon colorizedImageFromTemplateImage(const QIcon &templateImage, const QGradientStops &gradient,
                                                  const QSizeF &size)
{
    if (templateImage.isNull()) {
        hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for templateImage != nil");
        return {};
    }
    const QSizeF own = UXKit::imageSize(templateImage);
    double width = own.width();
    double height = own.height();
    if (width <= 0 || height <= 0 || size.isEmpty())
        return {};
    if (width > size.width()) {
        // The height must be worked out before the width is overwritten. A template of 100×50 for
        // a size of 40×10 becomes 40×20 here, and the height limit below then makes it 20×10. That
        // second step can only narrow the width, so the first limit still holds.
        height = height / width * size.width();
        width = size.width();
    }
    if (height > size.height()) {
        width = own.width() / own.height() * size.height();
        height = size.height();
    }
    const QRectF target = CGRectByCenteringSizeInRect(CGSize{width, height}, CGRect{{0, 0}, {size.width(), size.height()}})
                              .toQRectF();
    return UXKit::imageWithSize(size, [templateImage, gradient, target](UXGraphicsContext &context, const QRectF &) {
        QPainter *painter = context.ctx();
        if (!painter)
            return;
        // The template has to be drawn first, because its alpha is the mask that the source-in
        // fill below works against.
        UXKit::drawInRect(templateImage, target, 1, 1.0);
        // The gradient at −90 degrees runs from the top of the target down to its bottom; source-in
        // keeps it only where the template is opaque.
        QLinearGradient shading(QPointF(target.center().x(), target.bottom()), QPointF(target.center().x(), target.top()));
        // With y growing upwards, QRectF's bottom(), which is y + height, is the upper edge, so
        // the first stop lies at the top of the target.
        shading.setStops(gradient);
        // Saving and restoring keeps the source-in mode from affecting whatever is drawn next with
        // this painter.
        painter->save();
        painter->setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter->fillRect(target, shading);
        painter->restore();
    });
}

} // namespace CoreAppKit
