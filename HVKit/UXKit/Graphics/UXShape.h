#pragma once

#include "HVGeometry.h"

#include <QColor>
#include <QPainterPath>
#include <QRectF>

#include <functional>

class QPainter;
class QWidget;

// Small shapes drawn into a painter passed explicitly: lines (solid or dashed), rectangles,
// rounded rectangles, circles, arrow heads and shadows. An invalid colour is "none". Angles are
// in radians; lengths in user-space points.

// A dash pattern: the painted length first, then the gap; a painted length of 0 or less means a
// solid line.
struct UXShapeDash
{
    double painted = 0;
    double gap = 0;
};

// Path drawing modes as the platform numbers them.
enum UXPathDrawingMode : int { UXPathFill = 0, UXPathEOFill = 1, UXPathStroke = 2, UXPathFillStroke = 3 };

// The thread's current painter (platform::GraphicsContext); null outside a drawing.
QPainter *UXShapeGetCurrentContext();

void UXShapeLineStroke(QPainter *ctx, const QColor &color, double lineWidth, const CGPointLine &line);
// Round caps, miter joins; the dash starts painted at the line's start.
void UXShapeLineDashedStroke(QPainter *ctx, UXShapeDash dash, const QColor &color, double lineWidth,
                             const CGPointLine &line);
// The rect inset by the full line width: filled with the fill colour, stroked with the stroke
// colour.
void UXShapeRectDraw(QPainter *ctx, const QColor &fillColor, const QColor &strokeColor, double lineWidth,
                     const QRectF &rect);
// The rounded rectangle on the rect itself, filled and/or stroked (round caps and joins).
void UXShapeRoundedRectDraw(QPainter *ctx, const QColor &fillColor, const QColor &strokeColor, double radius,
                            double lineWidth, const QRectF &rect);
// The rounded rectangle filled with the colour when both are the same, otherwise with a vertical
// gradient from the first colour (at the larger y) to the second; the gradient stays inside the
// rectangle for any radius.
void UXShapeRoundedRectFill(QPainter *ctx, const QColor &firstColor, const QColor &secondColor, double radius,
                            const QRectF &rect);
// Exactly HVCGContextDrawEllipseInRect.
void UXShapeCircleDraw(QPainter *ctx, const QColor &fillColor, const QColor &strokeColor, double lineWidth,
                       const QRectF &rect);

// Arrow heads pointing along the angle from the tip: barbs at (−length, ±half width) and a notch
// at (−0.8 × length, 0) in the head's own axes. UXArrowHeadDraw draws with the painter's pen and
// brush; Fill and Stroke set the brush, or the pen's colour and width, on the painter and leave
// them set.
void UXArrowHeadDraw(QPainter *ctx, const QColor &color, UXPathDrawingMode mode, double x, double y, double angle,
                     double length, double halfWidth);
void UXArrowHeadFill(QPainter *ctx, const QColor &color, double x, double y, double angle, double length,
                     double halfWidth);
// The outline with length − line width and half width − line width.
void UXArrowHeadStroke(QPainter *ctx, const QColor &color, double x, double y, double angle, double length,
                       double halfWidth, double lineWidth);
// The filled head at the line's end, pointing from its start to its end.
void UXArrowHeadFillLineEnd(QPainter *ctx, const QColor &color, double length, double halfWidth,
                            const CGPointLine &line);

// The block's drawing (into the painter it is handed, an offscreen layer) under a shadow of the
// colour at the offset (dx, dy), y growing upwards as on the platform, blurred by
// 2 × max(|dx|, |dy|) device pixels.
void UXShapeShadowDraw(QPainter *ctx, const QColor &color, const std::function<void(QPainter *ctx)> &block,
                       double dx, double dy);

// A short fading cloud over the point of the view, in a frameless window of its own: the
// desktop's sign that something was removed.
void UXShapePoofAnimation(QWidget *view, const QPointF &point);
// The point in the view's own space (y-up unless the view's "flipped" property is true; a plain
// widget is y-down) in global screen coordinates, through the view's window.
QPointF convertPointToScreen(const QWidget *view, const QPointF &point);

// The rounded rectangle through tangent arcs, starting and closing at the middle of the edge at
// maxX.
QPainterPath CGPathCreateRounded(const QRectF &rect, double radius);
// Runs the block with drawing clipped to the rounded rectangle; for radii below 0.1 the block
// runs at once, unclipped.
void CGContextClipRoundedRect(QPainter *ctx, const std::function<void()> &drawingBlock, double radius,
                              const QRectF &rect);

// Colours of four components from 0 to 1, or red, green and blue from 0 to 255.
QColor HVCGColorCreateGenericRGB(double red, double green, double blue, double alpha);
QColor HVCGColorCreateGenericRGBBase256(double red, double green, double blue, double alpha);
