#pragma once

#include <QColor>
#include <QPointF>

#include <functional>

class QPainter;

// A shadow under what a drawing paints: the drawing goes to an offscreen layer; the layer's
// coverage, blurred and tinted with the shadow colour, is painted at the offset, then the layer
// itself on top. Offset and blur are in device pixels, as the shadow does not follow the
// painter's transform.
namespace platform {

struct ShadowState
{
    QPointF offset;  // device pixels, y growing downwards
    double blur = 0; // device pixels
    QColor color;    // invalid or fully transparent: no shadow
};

// Runs the drawing with the painter given to it (the layer's, set up with the target painter's
// transform, pen, brush and font) and composes the result with its shadow into the target
// painter, where the target's clip and opacity apply. Without a visible shadow colour the
// drawing goes straight to the target.
void drawWithShadow(QPainter *painter, const ShadowState &shadow, const std::function<void(QPainter *)> &drawing);

} // namespace platform
