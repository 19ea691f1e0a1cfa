#pragma once

#include "UXGraphicsContext.h"

#include <QByteArray>
#include <QColor>
#include <QIcon>
#include <QPainter>
#include <QRectF>
#include <QSizeF>

#include <functional>
#include <typeinfo>

namespace platform {
class Bundle;
}

namespace UXKit {

// Draws the image's contents into the context, within the rectangle (0, 0, width, height) of
// the image's own size, with y growing upwards.
using ImageDrawingHandler = std::function<void(UXGraphicsContext &context, const QRectF &dstRect)>;

// An image whose drawing is deferred: each time it draws (QIcon::paint, or a pixmap of any size
// and scale that Qt asks of it), the handler draws it afresh into the painter at hand, which is
// the current graphics context while the handler runs. Drawn into a larger or smaller rectangle,
// the handler's drawing is scaled to fit; the image's nominal size (QIcon::availableSizes) is
// the given size.
QIcon imageWithSize(const QSizeF &size, ImageDrawingHandler drawingHandler);

// Images are QIcons: drawn on demand at any size and scale, with a template flag (isMask) for
// images that only give a shape, which views colour themselves. An image's size, in points, is
// its smallest available size; a null image has the zero size.
QSizeF imageSize(const QIcon &image);

// ---- Named images ----

// The bundle's image resource of the name (PNG, JPEG or SVG; "name@2x.png" serves screens of
// scale 2), else the application's image of the name; a null image when neither exists. A name
// ending in "Template" gives a template image.
QIcon imageNamed(const QString &name, const platform::Bundle *bundle);
// The same lookup in the bundle of the library that holds the class (the application's own
// for a class of the program). A class outside any bundle is reported, and the lookup falls
// back to the application's image.
QIcon imageNamedInBundleWithClass(const QString &name, const std::type_info &cls);
template<typename T>
QIcon imageNamedInBundleWithClass(const QString &name)
{
    return imageNamedInBundleWithClass(name, typeid(T));
}
// The named image scaled to fit the size (never enlarged), centred on a canvas of the fitted
// size; the zero size gives the scaled image. A missing image: null for the zero size, an empty
// image of zero size otherwise.
QIcon imageNamed(const QString &name, const platform::Bundle *bundle, const QSizeF &size);
// The bundle of the library that holds the class, or null.
const platform::Bundle *bundleForClass(const std::type_info &cls);

// The path of a vector resource of the bundle (the main bundle when null): the resource of
// that name, else the name with the extension "pdf" or, this platform's vector format, "svg";
// only a path ending in ".pdf" or ".svg" is answered, otherwise an empty string.
QString pathForPDFResourceNamed(const QString &name, const platform::Bundle *bundle);

// ---- Copies ----

// The image scaled to fit the size (an image smaller in both dimensions is not enlarged; the
// zero size is the image's own), drawn at the alpha and, with a valid colour, tinted: the colour
// replaces the image's colours where it has pixels and keeps its transparency.
QIcon imageWithSize(const QIcon &image, const QSizeF &size, const QColor &tintColor, double alpha);
QIcon imageScaledToFitSize(const QIcon &image, const QSizeF &size);
QIcon imageWithSize(const QIcon &image, const QSizeF &size, const QColor &tintColor);
// The image itself for alpha 1.0.
QIcon imageWithAlpha(const QIcon &image, double alpha);
// A grey copy: the image's luminosity over white at the desaturation (0 to 1), cut to its shape.
QIcon imageWithGrayscaleTint(const QIcon &image, double desaturation);
QIcon imageWithSelectedTint(const QIcon &image);
QIcon imageWithDisabledTint(const QIcon &image);
// 0 (automatic) and 2 (template) make a template image, 1 (the image's own colours) not;
// other modes an unchanged copy.
QIcon imageWithRenderingMode(const QIcon &image, long mode);
// The image fitted into the canvas less the inset (taken once, not on both sides), centred on
// the canvas; it may be enlarged.
QIcon imageWithCanvasSize(const QIcon &image, const QSizeF &canvasSize, const QSizeF &insetSize);
// The image fitted into the whole canvas and centred, over a nearly invisible fill.
QIcon imageWithCanvasSize(const QIcon &image, const QSizeF &canvasSize);
// The image itself when it fits the size, else a reduced copy.
QIcon imageWithMaxSize(const QIcon &image, const QSizeF &size);

// The size an image of the given size is fitted to for imageWithSize (the fit rules above).
QSizeF sizeFittingImageOfSize(const QSizeF &imageSize, const QSizeF &size);
// The rectangle an image of the given size fills on a canvas less an inset, centred.
QRectF rectFittingImageOfSizeOnCanvas(const QSizeF &imageSize, const QSizeF &canvasSize, const QSizeF &insetSize);
// The size imageWithMaxSize reduces an image of the given size to.
QSizeF sizeLimitingImageOfSize(const QSizeF &imageSize, const QSizeF &maxSize);

// ---- Data ----

// PNG data of the image at its own size (one pixel a point; the resolution says so). Empty for
// a null image.
QByteArray dataWithPNGRepresentation(const QIcon &image);
// JPEG data with the compression factor (0 smallest to 1 best) as its quality; JPEG keeps no
// transparency, so transparent parts come out white.
QByteArray dataWithJPEGRepresentationAndCompression(const QIcon &image, double compressionFactor);

// ---- Drawing into the current graphics context ----

// Unscaled, at the image's own size, centred on the rectangle's centre or on the point.
void drawCenteredInRect(const QIcon &image, const QRectF &rect);
void drawCenteredAtPoint(const QIcon &image, const QPointF &point);
// The whole image into the rectangle, stretched to fill it (a bitmap smaller than the rectangle
// is enlarged, one of another shape distorted), with the blend mode's compositing and the
// alpha, upright whether the context is flipped or not.
void drawInRect(const QIcon &image, const QRectF &rect, int blendMode, double alpha);
// The compositing of a blend mode: 0, 3 and 5 draw over; 1, 2, 4 and every other value copy.
QPainter::CompositionMode blendModeToCompositingOperation(int blendMode);

} // namespace UXKit
