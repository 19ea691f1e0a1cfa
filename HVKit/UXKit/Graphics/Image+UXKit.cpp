/*
 * Represents images as icons that redraw on demand, and derives new images by wrapping a source
 * icon in a drawing handler. When such an icon is painted, its engine makes a transparent layer
 * the current graphics context and runs the handler, which usually draws the source with
 * drawInRect; that function finds its painter through the current context, so one must be set.
 * Sizes are in points and come from imageSize, while rasters are made at the pixel size of the
 * target. Derived images take over the template flag of their source, because the tint functions
 * choose their colour by it.
 */
#include "Image+UXKit.h"

#include "Color+UXLabelColor.h"
#include "HVDebug.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Graphics/GraphicsContext.h"
#include "Platform/Graphics/LuminosityBlend.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFileInfo>
#include <QIconEngine>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>

#include <cmath>

#include <dlfcn.h>

namespace {

// Keeps no rendered result: each paint runs the handler again. The handler therefore has to own
// what it draws, and the handlers below capture their icons by value.
class DrawingHandlerIconEngine : public QIconEngine
{
public:
    DrawingHandlerIconEngine(const QSizeF &size, UXKit::ImageDrawingHandler handler)
        : _size(size)
        , _handler(std::move(handler))
    {
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode, QIcon::State) override
    {
        // An empty size must stop here, since the scale below divides by its width and height.
        if (!painter || !_handler || _size.isEmpty() || rect.isEmpty())
            return;
        // The handler draws into a layer of the image's own, as an image renders into its own
        // bitmap: its copy and tint operations then act on the image alone, never on what lies
        // beneath it, and the layer is laid over the target at the resolution shown.
        const QRectF device = painter->deviceTransform().mapRect(QRectF(rect));
        // Sizes are rounded up so that no partial pixel is cut off. The small tolerance keeps
        // 32.0000001 at 32 instead of 33, and the minimum of 1 avoids a null image, which cannot
        // be painted on.
        const QSize pixels(std::max(1, int(std::ceil(device.width() - 1e-6))),
                           std::max(1, int(std::ceil(device.height() - 1e-6))));
        QImage layer(pixels, QImage::Format_ARGB32_Premultiplied);
        layer.fill(Qt::transparent);
        {
            QPainter layerPainter(&layer);
            layerPainter.setRenderHints(painter->renderHints());
            // The handler draws into the image's own rectangle, y upwards.
            layerPainter.translate(0, pixels.height());
            // For a 20 by 10 image on a 40 by 20 layer the scale is 2 and -2, so the point (0, 0)
            // lands at the bottom left and (0, 10) at pixel row 0.
            layerPainter.scale(pixels.width() / _size.width(), -pixels.height() / _size.height());
            // Holds for this block, so that drawInRect, called by a handler, reaches the layer and
            // not the target. Whether the drawing goes to a screen is asked of the target's
            // painter, because the layer is just an image.
            const platform::GraphicsContext::Scope current(
                {&layerPainter, false, platform::GraphicsContext::isDrawingToScreen(painter)});
            const auto context = UXGraphicsContext::graphicsContextWithCurrentGraphicPort();
            _handler(*context, QRectF(QPointF(0, 0), _size));
        }
        // The layer's painter has ended with the block above, so its drawing is complete before
        // the layer is used.
        painter->save();
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        painter->drawImage(QRectF(rect), layer);
        painter->restore();
    }

    // The base engine paints into a pixmap it never clears, which shows as black wherever the
    // image is transparent (tool buttons and other styled controls ask for pixmaps).
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        // A pixmap without any area would be null and could not be painted on. For an empty size
        // paint returns at once, and the result is one transparent pixel.
        QPixmap pixmap(size.expandedTo(QSize(1, 1)));
        pixmap.fill(Qt::transparent);
        {
            QPainter painter(&pixmap);
            paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        }
        return pixmap;
    }

    // A 200 by 100 image asked for 64 by 64 answers 64 by 32.
    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override
    {
        // Drawn afresh at any size: the largest size of the image's shape that fits.
        return QSizeF(_size).scaled(QSizeF(size), Qt::KeepAspectRatio).toSize();
    }

    // This is what imageSize reads back as the size in points. It is in whole numbers, so a width
    // of 10.5 is reported as 11.
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        return {QSize(int(std::ceil(_size.width())), int(std::ceil(_size.height())))};
    }

    // QIcon clones the engine when a shared icon is modified, for example by setting its template
    // flag; the copy needs just the size and the handler.
    QIconEngine *clone() const override { return new DrawingHandlerIconEngine(_size, _handler); }
    QString key() const override { return QStringLiteral("UXDrawingHandlerImage"); }

private:
    QSizeF _size;
    UXKit::ImageDrawingHandler _handler;
};

} // namespace

namespace UXKit {

// The icon takes ownership of the engine.
QIcon imageWithSize(const QSizeF &size, ImageDrawingHandler drawingHandler)
{
    return QIcon(new DrawingHandlerIconEngine(size, std::move(drawingHandler)));
}

} // namespace UXKit

namespace ImageUXKit {

// Draws with the painter's y axis pointing downwards inside the rectangle, so that a raster
// comes out upright in a context whose y grows upwards.
template<typename Draw>
void drawUpright(QPainter *painter, bool flipped, const QRectF &rect, Draw draw)
{
    // The saved state also undoes the composition mode, opacity and hints that the draw callback
    // sets; drawInRect relies on this.
    painter->save();
    if (!flipped) {
        // Mirrors the rectangle onto itself: with edges at 10 and 30, y becomes 40 - y, so 10 and
        // 30 change places and the drawing stays where it was.
        painter->translate(0, rect.top() + rect.bottom());
        painter->scale(1, -1);
    }
    draw();
    painter->restore();
}

// The whole image painted into a transparent raster of the pixel size, upright, stretched to
// fill it. An icon paints itself keeping its aspect ratio and never enlarges a bitmap, so one
// that would not fill the raster is painted at the size it offers and then stretched.
QImage rasterize(const QIcon &image, const QSize &pixelSize)
{
    QImage raster(pixelSize.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    raster.fill(Qt::transparent);
    // A null image or an empty size gives a transparent raster, not a null one, so callers can
    // draw the result unchecked.
    if (image.isNull() || pixelSize.isEmpty())
        return raster;
    QPainter painter(&raster);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QSize actual = image.actualSize(pixelSize);
    if (actual == pixelSize) {
        image.paint(&painter, raster.rect());
    } else if (!actual.isEmpty()) {
        // A 16 by 16 bitmap asked for 32 by 32 offers 16 by 16: it is painted here at that size,
        // then stretched over the full raster.
        QImage own(actual, QImage::Format_ARGB32_Premultiplied);
        own.fill(Qt::transparent);
        {
            QPainter ownPainter(&own);
            image.paint(&ownPainter, own.rect());
        }
        painter.drawImage(QRectF(raster.rect()), own);
    }
    return raster;
}

// The pixel size at which the painter shows a rectangle of its user space.
QSize deviceSizeOf(const QPainter *painter, const QRectF &rect)
{
    // The transform includes every scale in effect: a 16 by 16 rectangle under a scale of 2 gives
    // 32 by 32 pixels. Under a rotation it is the size of the bounding box.
    const QRectF device = painter->deviceTransform().mapRect(rect);
    return QSize(std::max(1, int(std::ceil(device.width() - 1e-6))), std::max(1, int(std::ceil(device.height() - 1e-6))));
}

QSize pointSizeRaster(const QSizeF &size)
{
    // One pixel for each point, rounded up with the same tolerance as above; the PNG and JPEG
    // exports use it, so their size does not depend on a screen.
    return QSize(std::max(1, int(std::ceil(size.width() - 1e-6))), std::max(1, int(std::ceil(size.height() - 1e-6))));
}

// The icon is taken by value, so setting the flag leaves other holders of it alone.
QIcon withTemplateFlagOf(QIcon copy, const QIcon &source)
{
    copy.setIsMask(source.isMask());
    return copy;
}

QIcon imageAtPath(const QString &path, const QString &name)
{
    QIcon image;
    if (path.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive)) {
        // Vector images draw afresh at each size; their size is the one the file declares.
        const QIcon svg(path);
        // Reads the declared size without rendering. When no size can be had, there is nothing to
        // scale by, and the result is a null icon.
        const QSize declared = QImageReader(path).size();
        if (svg.isNull() || declared.isEmpty())
            return {};
        image = UXKit::imageWithSize(QSizeF(declared), [svg](UXGraphicsContext &context, const QRectF &rect) {
            if (QPainter *painter = context.ctx())
                drawUpright(painter, context.isFlipped(), rect, [&] { svg.paint(painter, rect.toAlignedRect()); });
        });
    } else {
        image = QIcon(path);
    }
    // The suffix of the requested name, not of the path, marks a template, as in "arrowTemplate".
    if (name.endsWith(QLatin1String("Template")))
        image.setIsMask(true);
    return image;
}

QString imagePathInBundle(const QString &name, const platform::Bundle &bundle)
{
    // A dot in the name need not start a file type. "icon.png" is tried as it stands, and a name
    // such as "arrow.left" that is not found this way goes on to the types below.
    if (!QFileInfo(name).suffix().isEmpty()) {
        const QString path = bundle.pathForResource(name, QString());
        if (!path.isEmpty())
            return path;
    }
    // The order is a preference: when a PNG and an SVG share a name, the PNG is taken.
    for (const char *type : {"png", "jpg", "jpeg", "svg"}) {
        const QString path = bundle.pathForResource(name, QString::fromLatin1(type));
        if (!path.isEmpty())
            return path;
    }
    return {};
}

} // namespace ImageUXKit

namespace UXKit {

using namespace ImageUXKit;

QSizeF imageSize(const QIcon &image)
{
    if (image.isNull())
        return {0, 0};
    const QList<QSize> sizes = image.availableSizes();
    if (sizes.isEmpty())
        return {0, 0};
    // An icon may hold the same picture at several resolutions, and the one with the smallest area
    // counts as its size in points: 16 by 16 and 32 by 32 give 16 by 16.
    QSize smallest = sizes.first();
    for (const QSize &size : sizes) {
        if (size.width() * size.height() < smallest.width() * smallest.height())
            smallest = size;
    }
    return QSizeF(smallest);
}

const platform::Bundle *bundleForClass(const std::type_info &cls)
{
    // The class's type information lies in the library that defines it; a library's bundle
    // carries the library's name ("libHVKitCore.so" holds the bundle "HVKitCore").
    Dl_info info{};
    if (!dladdr(static_cast<const void *>(&cls), &info) || !info.dli_fname)
        return nullptr;
    const QFileInfo library(QString::fromLocal8Bit(info.dli_fname));
    // Canonical paths are compared so that a symbolic link to the executable still matches. A
    // class linked into the executable belongs to the main bundle.
    if (library.canonicalFilePath() == QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath())
        return &platform::Bundle::main();
    QString name = library.fileName();
    if (!name.startsWith(QLatin1String("lib")))
        return nullptr;
    // Drops "lib" and everything from the first dot on, so "libHVKitCore.so.1" also gives
    // "HVKitCore".
    name = name.mid(3).section(QLatin1Char('.'), 0, 0);
    const platform::Bundle &bundle = platform::Bundle::named(name);
    return bundle.exists() ? &bundle : nullptr;
}

QIcon imageNamed(const QString &name, const platform::Bundle *bundle)
{
    if (name.isEmpty())
        return {};
    // The given bundle has priority, and the main bundle is the fallback both for a null bundle
    // and for a name the bundle does not hold.
    if (bundle) {
        const QString path = imagePathInBundle(name, *bundle);
        if (!path.isEmpty())
            return imageAtPath(path, name);
    }
    const QString path = imagePathInBundle(name, platform::Bundle::main());
    return path.isEmpty() ? QIcon() : imageAtPath(path, name);
}

QIcon imageNamedInBundleWithClass(const QString &name, const std::type_info &cls)
{
    const platform::Bundle *bundle = bundleForClass(cls);
    // The check notes a class without a bundle, but the lookup goes on and then searches the main
    // bundle.
    HVEnsureNotNil(bundle);
    return imageNamed(name, bundle);
}

QIcon imageNamed(const QString &name, const platform::Bundle *bundle, const QSizeF &size)
{
    const QIcon found = imageNamed(name, bundle);
    // With a size given, a missing image yields an icon that is not null but has no area and draws
    // nothing; without one it yields a null icon.
    if (found.isNull())
        return size.width() == 0 && size.height() == 0 ? QIcon() : imageWithSize(QSizeF(0, 0), ImageDrawingHandler());
    const QIcon scaled = imageScaledToFitSize(found, size);
    if (size.width() == 0 && size.height() == 0)
        return scaled;
    const QSizeF scaledSize = imageSize(scaled);
    // The reported size is in whole points and can exceed the request. Fitting 20 by 20 into 10.5
    // by 10.5 reports 11 by 11, so the canvas is held at 10.5 and the image is centred at an
    // offset of -0.25.
    const QSizeF canvas(std::min(size.width(), scaledSize.width()), std::min(size.height(), scaledSize.height()));
    const QRectF drawn(QPointF((canvas.width() - scaledSize.width()) * 0.5, (canvas.height() - scaledSize.height()) * 0.5),
                       scaledSize);
    return withTemplateFlagOf(imageWithSize(canvas, [scaled, drawn](UXGraphicsContext &, const QRectF &) {
                                  drawInRect(scaled, drawn, 0, 1.0);
                              }),
                              found);
}

QString pathForPDFResourceNamed(const QString &name, const platform::Bundle *bundle)
{
    const platform::Bundle &source = bundle ? *bundle : platform::Bundle::main();
    QString path = source.pathForResource(name, QString());
    if (path.isEmpty()) {
        // Looks for the files directly in the resource folder, with PDF preferred to SVG.
        for (const char *type : {"pdf", "svg"}) {
            const QString candidate = source.resourcePath() + QLatin1Char('/') + name + QLatin1Char('.')
                                      + QLatin1String(type);
            if (QFileInfo::exists(candidate)) {
                path = candidate;
                break;
            }
        }
    }
    if (path.isEmpty())
        return {};
    // The first lookup takes the name as it is and may find another kind of file; unless the path
    // or the name says PDF or SVG, the result is empty.
    const QString extension = QFileInfo(path).suffix().toLower();
    const QString lowerName = name.toLower();
    if (extension == QLatin1String("pdf") || extension == QLatin1String("svg") || lowerName.endsWith(QLatin1String(".pdf"))
        || lowerName.endsWith(QLatin1String(".svg")))
        return path;
    return {};
}

QSizeF sizeFittingImageOfSize(const QSizeF &imageSize, const QSizeF &size)
{
    const double w = imageSize.width();
    const double h = imageSize.height();
    double W = size.width();
    double H = size.height();
    // A size of zero by zero stands for the image's own size; imageWithAlpha and the tint
    // functions rely on this.
    if (W == 0 && H == 0) {
        W = w;
        H = h;
    }
    if (w < W && h < H)
        return {w, h};
    double width = w;
    double height = h;
    // Shrinks but never enlarges. For 100 by 200 in 50 by 50, the width step gives 50 by 100,
    // which is still too high, so the height step gives 25 by 50. Both steps use the original
    // proportions.
    if (w > W) {
        width = W;
        height = h / w * W;
    }
    if (height > H) {
        width = w / h * H;
        height = H;
    }
    return {width, height};
}

QIcon imageWithSize(const QIcon &image, const QSizeF &size, const QColor &tintColor, double alpha)
{
    if (image.isNull())
        return {};
    const QSizeF fitted = sizeFittingImageOfSize(imageSize(image), size);
    return withTemplateFlagOf(
        imageWithSize(fitted, [image, tintColor, alpha](UXGraphicsContext &context, const QRectF &rect) {
            QPainter *painter = context.ctx();
            if (!HVEnsureNotNil(painter))
                return;
            painter->save();
            // Mode 1 replaces the pixels instead of blending them. This touches just the image's
            // own layer, which is still transparent when the handler starts.
            drawInRect(image, rect, 1, alpha);
            painter->restore();
            if (tintColor.isValid()) {
                painter->save();
                // Source-atop keeps the alpha already in the layer, so the tint colours the shape
                // of the image and not the space around it. An opaque tint at full alpha replaces
                // the colours completely; a translucent one mixes with them.
                painter->setCompositionMode(QPainter::CompositionMode_SourceAtop);
                painter->setOpacity(alpha);
                painter->fillRect(rect, tintColor);
                painter->restore();
            }
        }),
        image);
}

QIcon imageScaledToFitSize(const QIcon &image, const QSizeF &size)
{
    return imageWithSize(image, size, QColor(), 1.0);
}

QIcon imageWithSize(const QIcon &image, const QSizeF &size, const QColor &tintColor)
{
    return imageWithSize(image, size, tintColor, 1.0);
}

QIcon imageWithAlpha(const QIcon &image, double alpha)
{
    // Full opacity needs no wrapper, so the same icon is returned.
    if (alpha == 1.0)
        return image;
    return imageWithSize(image, QSizeF(0, 0), QColor(), alpha);
}

QIcon imageWithGrayscaleTint(const QIcon &image, double desaturation)
{
    if (desaturation < 0.0)
        hvdebug::fail(HV_CHECK_SITE(false), hvdebug::comparisonText("desaturation", ">=", ".0", hvdebug::asInteger(desaturation), 0));
    if (desaturation > 1.0)
        hvdebug::fail(HV_CHECK_SITE(false), hvdebug::comparisonText("desaturation", "<=", "1.0", hvdebug::asInteger(desaturation), 1));
    if (image.isNull())
        return {};
    return withTemplateFlagOf(
        imageWithSize(imageSize(image), [image, desaturation](UXGraphicsContext &context, const QRectF &rect) {
            QPainter *painter = context.ctx();
            if (!painter)
                return;
            // White, then the image's luminosity over it at the desaturation, cut to the image's
            // shape: over white the luminosity blend gives the grey of the source's luminance.
            // It is computed at the resolution the painter shows.
            QImage raster = rasterize(image, deviceSizeOf(painter, rect)).convertToFormat(QImage::Format_ARGB32);
            QImage grey(raster.size(), QImage::Format_ARGB32);
            grey.fill(Qt::white);
            platform::LuminosityBlend::drawImage(grey, raster, std::clamp(desaturation, 0.0, 1.0));
            // The blended picture is opaque because it began as white, so the shape comes back by
            // joining its colours with the alpha of the original. This works channel by channel
            // because the format is not premultiplied.
            for (int y = 0; y < raster.height(); ++y) {
                auto *line = reinterpret_cast<QRgb *>(raster.scanLine(y));
                const auto *blended = reinterpret_cast<const QRgb *>(grey.constScanLine(y));
                for (int x = 0; x < raster.width(); ++x)
                    line[x] = qRgba(qRed(blended[x]), qGreen(blended[x]), qBlue(blended[x]), qAlpha(line[x]));
            }
            drawUpright(painter, context.isFlipped(), rect, [&] { painter->drawImage(rect, raster); });
        }),
        image);
}

QIcon imageWithSelectedTint(const QIcon &image)
{
    // A template takes the label colour as its whole colour. Other images are covered with black
    // at half alpha, which darkens them and keeps them recognisable: a channel value of 200
    // becomes about 100.
    QColor colour = image.isMask() ? UXLabelColor::labelColorNormalWithIndex(1) : QColor(0, 0, 0);
    if (!image.isMask())
        colour.setAlphaF(0.5f);
    return imageWithSize(image, QSizeF(0, 0), colour);
}

QIcon imageWithDisabledTint(const QIcon &image)
{
    // For images that are not templates the half alpha lets the original colours show through the
    // label colour.
    QColor colour = UXLabelColor::labelColorNormalWithIndex(0);
    if (!image.isMask())
        colour.setAlphaF(0.5f);
    return imageWithSize(image, QSizeF(0, 0), colour);
}

QIcon imageWithRenderingMode(const QIcon &image, long mode)
{
    // Changes a copy, so the caller's icon keeps its flag. Modes other than 0, 1 and 2 leave the
    // flag as it was.
    QIcon copy = image;
    if (mode == 0 || mode == 2)
        copy.setIsMask(true);
    else if (mode == 1)
        copy.setIsMask(false);
    return copy;
}

QRectF rectFittingImageOfSizeOnCanvas(const QSizeF &imageSize, const QSizeF &canvasSize, const QSizeF &insetSize)
{
    const double w = imageSize.width();
    const double h = imageSize.height();
    // The inset is the total for two opposite sides. A 10 by 20 image on a 100 by 100 canvas with
    // an inset of 20 by 20 has 80 by 80 available; it is enlarged to 40 by 80 and placed at (30,
    // 10).
    const double availableWidth = canvasSize.width() - insetSize.width();
    const double availableHeight = canvasSize.height() - insetSize.height();
    QSizeF drawn;
    // An image without area would cause a division by zero; the empty rectangle given instead
    // makes drawInRect draw nothing.
    if (w <= 0 || h <= 0)
        drawn = QSizeF(0, 0);
    else if (availableHeight / h > availableWidth / w)
        drawn = QSizeF(availableWidth, h / w * availableWidth);
    else
        drawn = QSizeF(w / h * availableHeight, availableHeight);
    return QRectF(QPointF((canvasSize.width() - drawn.width()) * 0.5, (canvasSize.height() - drawn.height()) * 0.5), drawn);
}

QIcon imageWithCanvasSize(const QIcon &image, const QSizeF &canvasSize, const QSizeF &insetSize)
{
    if (!(canvasSize.width() > 0))
        hvdebug::fail(HV_CHECK_SITE(false),
                      hvdebug::comparisonText("canvasSize.width", ">", "0", hvdebug::asInteger(canvasSize.width()), 0));
    if (!(canvasSize.height() > 0))
        hvdebug::fail(HV_CHECK_SITE(false),
                      hvdebug::comparisonText("canvasSize.height", ">", "0", hvdebug::asInteger(canvasSize.height()), 0));
    if (image.isNull())
        return {};
    const QRectF drawn = rectFittingImageOfSizeOnCanvas(imageSize(image), canvasSize, insetSize);
    return withTemplateFlagOf(imageWithSize(canvasSize, [image, drawn](UXGraphicsContext &, const QRectF &) {
                                  drawInRect(image, drawn, 0, 1.0);
                              }),
                              image);
}

QIcon imageWithCanvasSize(const QIcon &image, const QSizeF &canvasSize)
{
    if (image.isNull())
        return {};
    // Without an inset the image grows or shrinks until it touches two opposite edges of the
    // canvas.
    const QRectF drawn = rectFittingImageOfSizeOnCanvas(imageSize(image), canvasSize, QSizeF(0, 0));
    return withTemplateFlagOf(
        imageWithSize(canvasSize, [image, drawn](UXGraphicsContext &context, const QRectF &rect) {
            if (QPainter *painter = context.ctx()) {
                // A nearly invisible fill, so the whole canvas counts as the image's area.
                painter->save();
                painter->setCompositionMode(QPainter::CompositionMode_SourceAtop);
                painter->setOpacity(0.001);
                painter->fillRect(rect, Qt::white);
                painter->restore();
            }
            drawInRect(image, drawn, 0, 1.0);
        }),
        image);
}

QSizeF sizeLimitingImageOfSize(const QSizeF &imageSize, const QSizeF &maxSize)
{
    const double w = imageSize.width();
    const double h = imageSize.height();
    QSizeF size(w, h);
    // For 300 by 200 limited to 100 by 50, the width step gives 100 by 66.7 and the height step
    // then 75 by 50. Unlike in sizeFittingImageOfSize, a zero limit has no special meaning and
    // gives a zero size.
    if (w > maxSize.width())
        size = QSizeF(maxSize.width(), h / w * maxSize.width());
    if (size.height() > maxSize.height())
        size = QSizeF(w / h * maxSize.height(), maxSize.height());
    return size;
}

QIcon imageWithMaxSize(const QIcon &image, const QSizeF &size)
{
    const QSizeF own = imageSize(image);
    // An image within the limit is returned as it is, without a handler around it.
    const QSizeF limited = sizeLimitingImageOfSize(own, size);
    if (image.isNull() || limited == own)
        return image;
    return withTemplateFlagOf(imageWithSize(limited, [image](UXGraphicsContext &, const QRectF &rect) {
                                  drawInRect(image, rect, 3, 1.0);
                              }),
                              image);
}

QByteArray dataWithPNGRepresentation(const QIcon &image)
{
    const QSizeF size = imageSize(image);
    if (image.isNull() || size.isEmpty())
        return {};
    QImage raster = rasterize(image, pointSizeRaster(size)).convertToFormat(QImage::Format_ARGB32);
    // One pixel a point: 72 dots an inch.
    raster.setDotsPerMeterX(int(std::lround(72.0 / 0.0254)));
    raster.setDotsPerMeterY(int(std::lround(72.0 / 0.0254)));
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    // A failed write gives an empty array, never a partly written picture.
    return writer.write(raster) ? data : QByteArray();
}

QByteArray dataWithJPEGRepresentationAndCompression(const QIcon &image, double compressionFactor)
{
    const QSizeF size = imageSize(image);
    if (image.isNull() || size.isEmpty())
        return {};
    const QSize pixels = pointSizeRaster(size);
    // JPEG has no alpha channel, so transparent parts are laid over white; otherwise they would
    // have no defined look.
    QImage raster(pixels, QImage::Format_RGB32);
    raster.fill(Qt::white);
    {
        QPainter painter(&raster);
        painter.drawImage(QPoint(0, 0), rasterize(image, pixels));
    }
    // The unit is dots per metre: 72 / 0.0254 is 2834.6, rounded to 2835.
    raster.setDotsPerMeterX(int(std::lround(72.0 / 0.0254)));
    raster.setDotsPerMeterY(int(std::lround(72.0 / 0.0254)));
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    // Maps 0.0 to 1.0 onto the writer's scale of 0 to 100, so 0.85 becomes 85; values outside are
    // clamped first.
    writer.setQuality(int(std::lround(std::clamp(compressionFactor, 0.0, 1.0) * 100.0)));
    return writer.write(raster) ? data : QByteArray();
}

void drawCenteredInRect(const QIcon &image, const QRectF &rect)
{
    drawCenteredAtPoint(image, rect.center());
}

void drawCenteredAtPoint(const QIcon &image, const QPointF &point)
{
    const QSizeF size = imageSize(image);
    // Drawn at its own size: a 16 by 16 image centred on (50, 50) has its rectangle origin at (42,
    // 42).
    drawInRect(image, QRectF(QPointF(point.x() - size.width() * 0.5, point.y() - size.height() * 0.5), size), 0, 1.0);
}

void drawInRect(const QIcon &image, const QRectF &rect, int blendMode, double alpha)
{
    const platform::GraphicsPort port = platform::GraphicsContext::current();
    QPainter *painter = port.painter;
    // Without a current context the call does nothing and reports nothing.
    if (!painter || image.isNull() || rect.isEmpty())
        return;
    drawUpright(painter, port.flipped, rect, [&] {
        painter->setCompositionMode(blendModeToCompositingOperation(blendMode));
        // Multiplied and not replaced, so nested fades add up: 0.5 inside 0.5 gives 0.25.
        painter->setOpacity(painter->opacity() * alpha);
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        // A raster at the resolution the painter shows, so that fractional rectangles and
        // scaled painters stay sharp; drawn images draw afresh at that size.
        painter->drawImage(rect, rasterize(image, deviceSizeOf(painter, rect)));
    });
}

QPainter::CompositionMode blendModeToCompositingOperation(int blendMode)
{
    // Source-over blends with what is already there. Source, used for the other modes, overwrites
    // it, transparent pixels included, and so suits a layer of its own.
    switch (blendMode) {
    case 0:
    case 3:
    case 5:
        return QPainter::CompositionMode_SourceOver;
    default:
        return QPainter::CompositionMode_Source;
    }
}

} // namespace UXKit
