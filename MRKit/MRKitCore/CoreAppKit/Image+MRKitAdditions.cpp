/*
 * Makes, resizes, overlays, encodes and saves images that are held as QIcons. Decoded data and
 * ready rasters end up in an icon engine that scales a single QImage, while resizing and
 * overlaying build images from drawing closures. CGImage is the way back: it paints an icon into a
 * raster, and encoding and adding a bitmap both start from it. Empty input gives a null image or
 * empty data, which the next step passes on until writeToURL turns it into an error. Drawing at
 * once is the path that checks for the main thread and needs a current graphics context.
 */
#include "Image+MRKitAdditions.h"

#include "HVDebug.h"
#include "Image+UXKit.h"

#include "Platform/Graphics/BitmapFileEncoding.h"
#include "Platform/Graphics/GraphicsContext.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDataStream>
#include <QFileInfo>
#include <QIconEngine>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QSaveFile>
#include <QThread>

#include <cmath>

namespace ImageMRKitAdditions {

// Written by key() and compared in hasBitmapRepresentation, so it has to differ from the key of
// every other engine in use.
const QString BitmapEngineKey = QStringLiteral("MRBitmapImage");

// An image of one raster. Unlike a pixmap, a raster may be made and drawn on any thread, so
// images decoded or drawn off the main thread stay usable.
class BitmapIconEngine : public QIconEngine
{
public:
    BitmapIconEngine(QImage bitmap, const QSizeF &size)
        : _bitmap(std::move(bitmap))
        , _size(size)
    {
    }

    // Stretches the whole raster over the rect without keeping its aspect ratio; actualSize has
    // done that fitting by the time QIcon paints. Mode and state are ignored, so a disabled or
    // selected icon looks like a normal one.
    void paint(QPainter *painter, const QRect &rect, QIcon::Mode, QIcon::State) override
    {
        if (!painter || rect.isEmpty() || _bitmap.isNull())
            return;
        // Saved and restored so that the smoothing hint does not leak into the caller's later
        // drawing.
        painter->save();
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        painter->drawImage(QRectF(rect), _bitmap);
        painter->restore();
    }

    // QIcon asks for this before painting, to place the image inside the requested rect. The
    // answer may exceed the image's own size: a 32 × 16 image asked for 64 × 64 gives 64 × 32.
    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override
    {
        return _size.scaled(QSizeF(size), Qt::KeepAspectRatio).toSize();
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        // The small tolerance absorbs rounding noise before rounding up: 16.0000001 stays 16,
        // while 16.5 becomes 17.
        return {QSize(int(std::ceil(_size.width() - 1e-6)), int(std::ceil(_size.height() - 1e-6)))};
    }

    // QIcon clones its engine when a shared icon is changed, for example by setIsMask. The copy is
    // cheap, as QImage shares its pixels until one side writes.
    QIconEngine *clone() const override { return new BitmapIconEngine(_bitmap, _size); }
    QString key() const override { return BitmapEngineKey; }

private:
    QImage _bitmap;
    QSizeF _size;
};

// Rounds up so that no part of a fractional size is cut off, and gives at least one pixel a side:
// 0.3 × 20.5 becomes 1 × 21. A raster with a zero side would be null.
QSize pixelSizeOf(const QSizeF &size)
{
    return QSize(std::max(1, int(std::ceil(size.width() - 1e-6))), std::max(1, int(std::ceil(size.height() - 1e-6))));
}

// The kind of engine behind an image: the key an image writes first when streamed.
QString engineKeyOf(const QIcon &image)
{
    if (image.isNull())
        return {};
    // QIcon has no public accessor for its engine's key, so the icon is streamed into memory and
    // the first string read back. The whole icon is written for this, which costs time for icons
    // holding large pixmaps.
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out << image;
    }
    QDataStream in(bytes);
    QString key;
    in >> key;
    return key;
}

// Drawing at once locks an image's focus, which only the main thread may do.
void ensureMainThread()
{
    // Without an application object there is no main thread to compare with, so the check passes.
    const QCoreApplication *application = QCoreApplication::instance();
    if (application && QThread::currentThread() != application->thread())
        hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for [[NSThread currentThread] isMainThread]");
}

QString typeName(MRKitAdditions::BitmapImageFileType type)
{
    switch (type) {
    case MRKitAdditions::BitmapImageFileType::TIFF:
        return QStringLiteral("TIFF");
    case MRKitAdditions::BitmapImageFileType::BMP:
        return QStringLiteral("BMP");
    case MRKitAdditions::BitmapImageFileType::GIF:
        return QStringLiteral("GIF");
    case MRKitAdditions::BitmapImageFileType::JPEG:
        return QStringLiteral("JPEG");
    case MRKitAdditions::BitmapImageFileType::PNG:
        return QStringLiteral("PNG");
    case MRKitAdditions::BitmapImageFileType::JPEG2000:
        return QStringLiteral("JPEG 2000");
    }
    // Reached for a number cast to the enum that has no case above, so that the error text still
    // names the type.
    return QStringLiteral("type %1").arg(int(type));
}

// Takes the raster by value, so setting the resolution leaves the caller's image as it was. 72 /
// 0.0254 is 2834.6, rounded to 2835 dots a metre. A failed write gives empty data, even if some
// bytes had been produced, because callers read emptiness as failure.
QByteArray encodeWithQt(QImage raster, const char *format)
{
    // One pixel a point: 72 dots an inch.
    raster.setDotsPerMeterX(int(std::lround(72.0 / 0.0254)));
    raster.setDotsPerMeterY(int(std::lround(72.0 / 0.0254)));
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    return writer.write(raster) ? data : QByteArray();
}

// The platform's codes of failed file writes.
constexpr qint64 FileWriteUnknownError = 512;
constexpr qint64 FileWriteNoPermissionError = 513;
constexpr qint64 FileWriteUnsupportedSchemeError = 518;
constexpr qint64 FileWriteOutOfSpaceError = 640;

platform::Error writeError(qint64 code, const QUrl &url, const QString &reason)
{
    // The message shows the bare file name for a local file and the whole URL for anything else.
    const QString name = url.isLocalFile() ? QFileInfo(url.toLocalFile()).fileName() : url.toString();
    platform::Error error = platform::Error::withDescription(
        platform::Error::CocoaDomain, code, QStringLiteral("The image “%1” could not be saved.").arg(name), reason);
    // The error is rebuilt with the same domain and code, as the URL, and for local files the
    // path, have to join the description already in its user info.
    QVariantMap userInfo = error.userInfo();
    userInfo.insert(platform::Error::UrlKey, url);
    if (url.isLocalFile())
        userInfo.insert(platform::Error::FilePathKey, url.toLocalFile());
    return platform::Error(error.domain(), error.code(), userInfo);
}

qint64 codeOfFileError(QFileDevice::FileError error)
{
    switch (error) {
    case QFileDevice::PermissionsError:
        return FileWriteNoPermissionError;
    case QFileDevice::ResourceError:
        return FileWriteOutOfSpaceError;
    default:
        return FileWriteUnknownError;
    }
}

} // namespace ImageMRKitAdditions

namespace MRKitAdditions {

using namespace ImageMRKitAdditions;

// The icon takes ownership of the engine. The size may differ from the raster's: a 64 × 64 raster
// with the size 32 × 32 is a 32-point image with two pixels a point.
QIcon imageWithBitmap(const QImage &bitmap, const QSizeF &size)
{
    if (bitmap.isNull() || size.isEmpty())
        return {};
    return QIcon(new BitmapIconEngine(bitmap, size));
}

QIcon imageWithCGImage(const QImage &cgImage)
{
    return imageWithBitmap(cgImage, QSizeF(cgImage.size()));
}

QIcon imageWithData(const QByteArray &data)
{
    if (data.isEmpty())
        return {};
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Applies the orientation stored in the data, so a photo saved sideways comes out upright and
    // its width and height are swapped accordingly. Data that cannot be decoded reads as a null
    // QImage and so gives a null icon.
    reader.setAutoTransform(true);
    return imageWithCGImage(reader.read());
}

QIcon imageWithName(const QString &name, const QSizeF &canvasSize, const QSizeF &insetSize)
{
    hvdebug::compareIntegers(canvasSize.width(), 0, std::greater<long long>(), "canvasSize.width", ">", "0",
                             HV_CHECK_SITE(false));
    hvdebug::compareIntegers(canvasSize.height(), 0, std::greater<long long>(), "canvasSize.height", ">", "0",
                             HV_CHECK_SITE(false));
    const QIcon image = UXKit::imageNamed(name, nullptr);
    if (image.isNull())
        return {};
    const QSizeF imageSize = UXKit::imageSize(image);
    const bool wide = hvdebug::compareIntegers(imageSize.width(), 0, std::greater<long long>(), "imageSize.width", ">",
                                               "0", HV_CHECK_SITE(false));
    const bool high = hvdebug::compareIntegers(imageSize.height(), 0, std::greater<long long>(), "imageSize.height",
                                               ">", "0", HV_CHECK_SITE(false));
    // The canvas checks above report but do not stop the call; this test does, and it also keeps
    // the divisions below away from zero.
    if (!wide || !high || canvasSize.isEmpty())
        return {};
    // The smaller ratio makes the whole image fit. A 200 × 200 image in a 100 × 50 canvas has the
    // ratios 0.5 and 0.25, so it scales to 50 × 50; an inset of 10 × 10 then leaves 40 × 40. An
    // inset as large as the scaled image makes resizedImageTo answer a null image.
    const double f = std::min(canvasSize.width() / imageSize.width(), canvasSize.height() / imageSize.height());
    const QIcon resized = resizedImageTo(image, QSizeF(imageSize.width() * f - insetSize.width(),
                                                       imageSize.height() * f - insetSize.height()));
    return UXKit::imageWithCanvasSize(resized, canvasSize);
}

bool platformDrawsImagesOnDemand()
{
    // Images here are icons whose engines draw afresh at every size they are shown at.
    static const bool onDemand = true;
    return onDemand;
}

QIcon be_imageWithSize(const QSizeF &size, ImageDrawingHandler drawingHandler)
{
    if (!drawingHandler || size.isEmpty())
        return {};
    if (!platformDrawsImagesOnDemand())
        return imageDrawnAtOnceWithSize(size, drawingHandler);
    // The handler is moved into the closure and may run long after this call returns, and more
    // than once. Whatever it captures has to live as long as the image, so capture by value.
    return UXKit::imageWithSize(size, [drawingHandler = std::move(drawingHandler)](UXGraphicsContext &, const QRectF &rect) {
        drawingHandler(rect);
    });
}

QIcon imageDrawnAtOnceWithSize(const QSizeF &size, const ImageDrawingHandler &drawingHandler)
{
    ensureMainThread();
    if (!drawingHandler || size.isEmpty())
        return {};
    // A size of 10.5 × 20 gets 11 × 20 pixels; the scale below stretches the drawing by 11 / 10.5
    // so that it fills the last column too.
    const QSize pixels = pixelSizeOf(size);
    QImage raster(pixels, QImage::Format_ARGB32_Premultiplied);
    raster.fill(Qt::transparent);
    bool drawn = false;
    {
        // The inner block ends the painter before the raster is handed on. The context scope is
        // declared after the painter, so it is gone before the painter it points to.
        QPainter painter(&raster);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // The image's own coordinates: y grows upwards.
        painter.translate(0, pixels.height());
        // With the translation, the handler's y = 0 lands on the bottom pixel edge and y = height
        // on the top one.
        painter.scale(pixels.width() / size.width(), -pixels.height() / size.height());
        const platform::GraphicsContext::Scope current({&painter, false, false});
        drawn = drawingHandler(QRectF(QPointF(0, 0), size));
    }
    return drawn ? imageWithBitmap(raster, size) : QIcon();
}

bool hasBitmapRepresentation(const QIcon &image)
{
    const QString key = engineKeyOf(image);
    // Besides the engine above, Qt's own pixmap engine counts as a bitmap. A null image has an
    // empty key and matches neither.
    return key == BitmapEngineKey || key == QLatin1String("QPixmapIconEngine");
}

void addBitmapRepresentation(QIcon &image)
{
    if (image.isNull() || hasBitmapRepresentation(image))
        return;
    const QImage bitmap = CGImage(image);
    if (bitmap.isNull())
        return;
    // Read before the image is replaced, because the new icon starts without the template flag.
    const bool isTemplate = image.isMask();
    image = imageWithBitmap(bitmap, UXKit::imageSize(image));
    image.setIsMask(isTemplate);
}

QIcon resizedImageTo(const QIcon &image, const QSizeF &size)
{
    const double W = size.width();
    const double H = size.height();
    if (W == 0 || H == 0)
        return {};
    const QSizeF own = UXKit::imageSize(image);
    if (image.isNull() || own.isEmpty() || W < 0 || H < 0)
        return {};
    const double width = own.width();
    const double height = own.height();
    // The side with the smaller ratio limits the size. A 200 × 100 image fitted into 50 × 50 has
    // the ratios 0.25 across and 0.5 down, so the width decides and the result is 50 × 25.
    const QSizeF fitted = H / height <= W / width ? QSizeF(width / height * H, H) : QSizeF(W, height / width * W);
    // The image is captured by value, which keeps its engine alive for as long as the resized
    // image may draw it.
    return be_imageWithSize(fitted, [image](const QRectF &rect) {
        UXKit::drawInRect(image, rect, 1, 1.0);
        return true;
    });
}

QByteArray representationUsingType(const QIcon &image, BitmapImageFileType type)
{
    const QImage raster = CGImage(image);
    if (raster.isNull())
        return {};
    switch (type) {
    case BitmapImageFileType::TIFF:
        return platform::BitmapFileEncoding::tiffData(raster);
    case BitmapImageFileType::BMP:
        // The raster is premultiplied; this conversion divides the alpha back out, so the encoder
        // gets straight colour values.
        return encodeWithQt(raster.convertToFormat(QImage::Format_ARGB32), "bmp");
    case BitmapImageFileType::GIF:
        return platform::BitmapFileEncoding::gifData(raster);
    case BitmapImageFileType::JPEG: {
        // JPEG keeps no transparency: transparent parts come out white.
        QImage opaque(raster.size(), QImage::Format_RGB32);
        opaque.fill(Qt::white);
        {
            QPainter painter(&opaque);
            // Blends by alpha over the white fill, so half-transparent black becomes mid grey. The
            // block ends the painter before the result is encoded.
            painter.drawImage(QPoint(0, 0), raster);
        }
        return encodeWithQt(opaque, "jpeg");
    }
    case BitmapImageFileType::PNG:
        return encodeWithQt(raster.convertToFormat(QImage::Format_ARGB32), "png");
    case BitmapImageFileType::JPEG2000:
        // No JPEG 2000 encoder on this platform.
        return {};
    }
    return {};
}

bool writeToURL(const QIcon &image, const QUrl &url, BitmapImageFileType type, platform::Error *error)
{
    if (!url.isLocalFile() || url.toLocalFile().isEmpty())
        return platform::setError(error, writeError(FileWriteUnsupportedSchemeError, url,
                                                    QStringLiteral("Images can only be saved to files.")));
    // Encoding comes before the file is opened, so an image that cannot be encoded leaves the
    // destination untouched.
    const QByteArray data = representationUsingType(image, type);
    if (data.isEmpty())
        return platform::setError(error, writeError(FileWriteUnknownError, url,
                                                    image.isNull() || UXKit::imageSize(image).isEmpty()
                                                        ? QStringLiteral("The image is empty.")
                                                        : QStringLiteral("The image could not be encoded as %1.")
                                                              .arg(typeName(type))));
    // Written to a temporary file that replaces the old one only once complete.
    QSaveFile file(url.toLocalFile());
    if (!file.open(QIODevice::WriteOnly))
        return platform::setError(error, writeError(codeOfFileError(file.error()), url, file.errorString()));
    if (file.write(data) != data.size()) {
        // The error is taken before cancelling, as cancelWriting replaces the file's error with
        // one of its own and the real reason would be lost.
        const platform::Error failure = writeError(codeOfFileError(file.error()), url, file.errorString());
        file.cancelWriting();
        return platform::setError(error, failure);
    }
    // The rename onto the destination happens here, and a write error still held in the buffer can
    // surface here as well. On the returns before this point the temporary file is discarded.
    if (!file.commit())
        return platform::setError(error, writeError(codeOfFileError(file.error()), url, file.errorString()));
    return true;
}

QImage CGImage(const QIcon &image)
{
    const QSizeF size = UXKit::imageSize(image);
    if (image.isNull() || size.isEmpty())
        return {};
    // The image painted at its own size, one pixel a point; a bitmap image paints its raster
    // unchanged at that size.
    QImage raster(pixelSizeOf(size), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, and the icon may leave parts of the rect unpainted.
    raster.fill(Qt::transparent);
    {
        QPainter painter(&raster);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        image.paint(&painter, QRect(QPoint(0, 0), raster.size()));
    }
    return raster;
}

QImage CIImage(const QIcon &image)
{
    return CGImage(image);
}

QIcon imageWithOverlayImage(const QIcon &image, const QIcon &overlayImage, double fraction)
{
    const QSizeF size = UXKit::imageSize(image);
    if (image.isNull() || size.isEmpty())
        return {};
    // The base has to be drawn first, as the overlay blends with what is already there. It alone
    // sets the size; the overlay goes into the same rect whatever its own size.
    return UXKit::imageWithSize(size, [image, overlayImage, fraction](UXGraphicsContext &, const QRectF &rect) {
        UXKit::drawInRect(image, rect, 0, fraction);
        UXKit::drawInRect(overlayImage, rect, 3, fraction);
    });
}

QIcon imageWithWorkspaceName(const QString &name)
{
    // The trash icon (the file type "tdel" of the platform it came from) is the desktop theme's.
    if (name == QLatin1String("delete"))
        return QIcon::fromTheme(QStringLiteral("user-trash"));
    return {};
}

} // namespace MRKitAdditions
