#pragma once

#include "UXGraphicsContext+Drawing.h"

#include <QColor>
#include <QFont>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QString>

class QPainter;
class QWidget;

// The view kit's drawing functions: lines, rectangles, circles, rounded rectangles, gradients,
// shadows and one-line strings drawn into a given painter (the "context") or into the current
// graphics context. Coordinates are the painter's user space; the kit's views draw y-up.
//
// An invalid colour or an empty gradient leaves out that part of a shape (fill or stroke). A
// null painter draws nothing.

// The painter of the calling thread's current graphics context; null outside a drawing.
QPainter *HVCGContextGetCurrent();

// The scale of the screen the view's window shows on (device pixels a point); 0 for a view that
// is not in a window. A missing view is reported and answers 0.
double HVCGContextGetUIScale(const QWidget *view);

// A line from (x1, y1) to (x2, y2) with both y moved to the middle of their pixel row
// (floor(y) + 0.5), so that a horizontal hairline covers exactly one row; butt caps, mitre
// joins. An invalid point (NaN, or the void point) is reported and the line drawn anyway.
void HVCGContextLineStroke(QPainter *context, const QColor &color, double x1, double y1, double x2, double y2,
                           double width);
// The same line in the current graphics context.
void HVCGLineStroke(const QColor &color, double x1, double y1, double x2, double y2, double width);

// The rectangle's outline, centred on its edges, with the width.
void HVCGRectStroke(const QColor &color, QPainter *context, double width, const QRectF &rect);
void HVCGRectFill(const QColor &color, QPainter *context, const QRectF &rect);
// The ellipse of the rect inset by the line width, filled and/or stroked.
void HVCGRectCircleDraw(const QColor &fillColor, const QColor &strokeColor, QPainter *context, double lineWidth,
                        const QRectF &rect);
void HVCGRectCircleDrawGradient(const UXGradient &fillGradient, const UXGradient &strokeGradient, QPainter *context,
                                double strokeWidth, const QRectF &rect);
// The rounded rectangle of the rect inset by the line width, filled and/or stroked.
void HVCGRectRoundedDraw(const QColor &fillColor, const QColor &strokeColor, QPainter *context, double cornerRadius,
                         double lineWidth, const QRectF &rect);
void HVCGRectRoundedDrawGradient(const UXGradient &fillGradient, const UXGradient &strokeGradient, QPainter *context,
                                 double cornerRadius, double strokeWidth, const QRectF &rect);
void HVCGPathFillWithGradient(const QPainterPath &path, const UXGradient &gradient, QPainter *context);

// A context's shadow as the kit describes it: the offset in a y-up sense (negative y falls
// below the drawing) and the blur, both in device pixels, and the colour (RGB).
struct HVCGShadow
{
    QPointF offset;
    double blur = 0;
    QColor color;
};

// Sets the context's shadow so that it falls `size` points below the drawing and is blurred by
// `size` points whatever the scale of the context: offset (0, −size × sy) and blur size × sx in
// device pixels, sx and sy from the context's transformation. Qt's painter has no shadow of
// its own: the shadow is kept for the painter until HVCGShadowClear, and drawing made through
// HVGraphicsContext::applyShadowWithSize casts it.
void HVCGShadowSetSized(const QColor &color, QPainter *context, double size);
// HVCGShadowSetSized with size 0.5.
void HVCGShadowSet(const QColor &color, QPainter *context);
// The shadow set for the context; no shadow (zero offset, blur and an invalid colour) if none.
HVCGShadow HVCGContextGetShadow(const QPainter *context);
void HVCGShadowClear(const QPainter *context);

// The rectangle at (0, 0) of the size the string takes in the font.
QRectF HVCGStringGetBounds(const QString &string, const QFont &font);
// Draws the string on one line in the current graphics context, from the rect's origin moved
// for the alignment: 1 centred in the rect's width, 2 right-aligned to it, any other value
// left. The string is not clipped to the rect and y is not adjusted: in a y-up context the
// origin is the text's lower left corner, in a flipped one its upper left.
void HVCGStringDraw(const QString &string, unsigned alignment, const QFont &font, const QColor &color,
                    const QRectF &rect);
// The x at which HVCGStringDraw starts a string of the width.
double HVCGStringDrawOriginX(unsigned alignment, double stringWidth, const QRectF &rect);
