#pragma once

#include "UXGraphicsContext.h"

#include <QIcon>
#include <QRectF>
#include <QSizeF>

#include <functional>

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

} // namespace UXKit
