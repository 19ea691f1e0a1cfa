#pragma once

#include <QGradient>
#include <QIcon>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <functional>

class QPainter;

// The kit's image operations for icons, swatches and pictures: tints, fitting, canvases,
// images drawn by blocks, frame strips and colourised templates. Images are QIcons (see
// Image+UXKit.h); rectangles are in the image's own coordinates, y growing upwards. Every
// operation answers a new image (or the image itself where said) and leaves its argument alone.
namespace CoreAppKit {

// Draws into the destination rectangle with the painter of the current graphics context;
// answers whether it drew.
using ImageDrawingBlock = std::function<bool(QPainter *context, const QRectF &dstRect)>;

// A bitmap of the image with its colours inverted and its transparency kept.
QIcon imageWithInvertedTint(const QIcon &image);
// Draws at once: an image of the canvas rectangle's size (its origin unused) with the whole image
// drawn over it into the draw rectangle at the alpha. The scale is not used.
QIcon imageWithDrawInRect(const QIcon &image, const QRectF &drawRect, const QRectF &canvasRect, double scale,
                          double alpha);
// The image scaled by the smaller of the two ratios of the size to the image's size: it fits
// the size and may be smaller than it in one direction, never padded.
QIcon imageWithSize(const QIcon &image, const QSizeF &size);
// The image itself when wider than the width, else the image unscaled and centred horizontally
// on a canvas of the width and the image's height.
QIcon imageForCanvasWidth(const QIcon &image, double width);
// The named image (the application's) on a canvas of the width, as imageForCanvasWidth.
QIcon imageWithName(const QString &name, double width);
// An image of the size drawn on demand by the block (see be_imageWithSize).
QIcon imageWithSize(const QSizeF &size, ImageDrawingBlock drawingBlock);
// The frames of a vertical strip, cut from the top of the named image, each frameHeight high;
// a height that is not a multiple gives a shorter last frame. A missing name or image gives
// no frames.
QList<QIcon> imagesFromImageNamed(const QString &name, double frameHeight);
// The template image fitted into the size and centred, painted with the gradient from top to
// bottom where the template is opaque. The gradient's stops run from its start (top) to its end.
QIcon colorizedImageFromTemplateImage(const QIcon &templateImage, const QGradientStops &gradient,
                                                  const QSizeF &size);

} // namespace CoreAppKit
