#pragma once

#include "Platform/Foundation/Error.h"

#include <QByteArray>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QSizeF>
#include <QString>
#include <QUrl>

#include <functional>

// Images made from data, names, bitmaps and blocks, their bitmaps and files. Images are QIcons
// (see Image+UXKit.h); a bitmap image holds one raster, one pixel a point. Every operation
// answers a new image and leaves its argument alone, except addBitmapRepresentation.
namespace MRKitAdditions {

// The bitmap file types an image is written as, numbered as the platform numbers them.
enum class BitmapImageFileType {
    TIFF = 0,
    BMP = 1,
    GIF = 2,
    JPEG = 3,
    PNG = 4,
    JPEG2000 = 5,
};

// Draws into the destination rectangle of the current graphics context; answers whether it drew.
using ImageDrawingHandler = std::function<bool(const QRectF &dstRect)>;

// The image decoded from the data (any format Qt reads), or a null image.
QIcon imageWithData(const QByteArray &data);
// A bitmap image of the raster at its own pixel size; a null image for a null raster.
QIcon imageWithCGImage(const QImage &cgImage);
// A bitmap image of the raster shown at the size in points.
QIcon imageWithBitmap(const QImage &bitmap, const QSizeF &size);
// The named image fitted into the canvas, less the inset, and centred on it; a null image when
// there is no such image.
QIcon imageWithName(const QString &name, const QSizeF &canvasSize, const QSizeF &insetSize);

// Whether this platform draws images on demand (asked once per process); it does.
bool platformDrawsImagesOnDemand();
// An image of the size drawn by the handler: on demand where the platform offers it (the
// handler's answer is then ignored), else drawn at once (a null image when the handler answers
// false).
QIcon be_imageWithSize(const QSizeF &size, ImageDrawingHandler drawingHandler);
// The drawn-at-once form: the handler is called once, with the rectangle at 0,0 of the size.
QIcon imageDrawnAtOnceWithSize(const QSizeF &size, const ImageDrawingHandler &drawingHandler);

// Whether the image's best representation is a bitmap.
bool hasBitmapRepresentation(const QIcon &image);
// Gives the image a bitmap of itself at its size, unless it has one.
void addBitmapRepresentation(QIcon &image);

// The image fitted into the size with its aspect ratio kept; a null image when either side of
// the size is zero.
QIcon resizedImageTo(const QIcon &image, const QSizeF &size);

// Writes the image's bitmap as a file of the type to the file URL, atomically: the file holds
// the old content or the whole new one. Answers whether it wrote; a failure (no file URL, an
// empty image, a type this platform cannot encode, a file that cannot be written) is described
// by the error.
bool writeToURL(const QIcon &image, const QUrl &url, BitmapImageFileType type, platform::Error *error = nullptr);
// The encoded file data of the image's bitmap in the type; empty when it cannot be encoded.
QByteArray representationUsingType(const QIcon &image, BitmapImageFileType type);

// The image's bitmap, for filters. A null raster for a null image.
QImage CIImage(const QIcon &image);
// The raster of the image's bitmap at its pixel size; a null raster for a null or empty image.
QImage CGImage(const QIcon &image);

// The image with the overlay drawn over it with the overlay blend mode, both at the fraction.
QIcon imageWithOverlayImage(const QIcon &image, const QIcon &overlayImage, double fraction);

// The desktop's icon of the name: "delete" gives the trash icon; every other name none.
QIcon imageWithWorkspaceName(const QString &name);

} // namespace MRKitAdditions
