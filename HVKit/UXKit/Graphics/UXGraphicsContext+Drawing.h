#pragma once

#include "HVGeometry.h"
#include "UXGraphicsContext.h"
#include "UXRectEdge.h"

#include <QColor>
#include <QFont>
#include <QGradient>
#include <QPainterPath>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <functional>
#include <optional>

class QPaintDevice;

// The shapes the user interface draws again and again, into the painter of a drawing pass.
//
// Every function takes the painter explicitly and leaves it as it found it. An invalid colour
// and an empty gradient are "none": they leave out the fill or the border. Rectangles are in the
// painter's user space; "top" is the edge at the larger y unless a function takes the flip
// state of a UXGraphicsContext.

// Gradients are their colour stops; only the colours at locations 0 and 1 are used.
using UXGradient = QGradientStops;

// The gradient's colour at the location (0 to 1): the end colours before the first and after the
// last stop, linear in red, green, blue and alpha between two stops. Invalid for no stops.
QColor interpolatedColorAtLocation(const UXGradient &gradient, double location);

// The size the string takes when drawn with the font (the default font without one): its
// advance width and the font's line height, measured for the paint device when one is given.
QSizeF sizeWithAttributes(const QString &string, const std::optional<QFont> &font,
                          const QPaintDevice *device = nullptr);

// Text alignments as the platform numbers them.
enum : unsigned { UXTextAlignmentLeft = 0, UXTextAlignmentRight = 1, UXTextAlignmentCenter = 2 };

// Ellipse in the rect inset by the full stroke width on every side. With both colours it is
// filled and stroked (round caps and joins), with only a stroke colour stroked, otherwise filled
// (with neither colour, with the painter's current brush).
void HVCGContextDrawEllipseInRect(QPainter *ctx, const QColor &fillColor, const QColor &strokeColor,
                                  double strokeWidth, const QRectF &rect);
// The same for a rounded rectangle of the corner radius.
void HVCGContextDrawRoundedRect(QPainter *ctx, const QColor &fillColor, const QColor &strokeColor, double radius,
                                double strokeWidth, const QRectF &rect);
// Shapes filled with the fill gradient inside a border of the stroke gradient; the border is the
// ring left around the shape scaled down uniformly by factor × stroke width (3 for the ellipse,
// 2 for the rectangles), so it is thinner along the shorter side.
void HVCGContextDrawEllipseGradientInRect(QPainter *ctx, const UXGradient &fillGradient,
                                          const UXGradient &strokeGradient, double strokeWidth, const QRectF &rect);
void HVCGContextDrawGradientRect(QPainter *ctx, const UXGradient &fillGradient, const UXGradient &strokeGradient,
                                 double strokeWidth, const QRectF &rect);
void HVCGContextDrawRoundedGradientRect(QPainter *ctx, const UXGradient &fillGradient,
                                        const UXGradient &strokeGradient, double radius, double strokeWidth,
                                        const QRectF &rect);
// Fills the path with a vertical gradient from the gradient's colour at 0 (at the path's larger
// y) to its colour at 1 (at the smaller y).
void HVCGContextFillPathWithGradient(QPainter *ctx, const QPainterPath &path, const UXGradient &gradient);
// Strokes the rectangle centred on its edges (butt caps, miter joins).
void HVCGContextStrokeRect(QPainter *ctx, const QColor &color, double lineWidth, const QRectF &rect);
// A straight line from start to end with round caps and joins.
void HVCGContextStrokeLine(QPainter *ctx, const QColor &color, double lineWidth, const CGPointLine &line);
void HVCGContextFillRect(QPainter *ctx, const QColor &color, const QRectF &rect);
// Strokes the path with the colour and width, caps and joins as the painter's pen has them.
void HVCGContextStrokePath(QPainter *ctx, const QPainterPath &path, const QColor &color, double lineWidth);
// Draws the string from the rect's origin, moved left by the text width for alignment 1 (right)
// and by half of it, from the rect's middle, for alignment 2 (centre); the rect's height is not
// used. Without a colour the text has no attributes at all (the default font, black); without a
// font, only the colour. Text is drawn upright whichever way the painter's y grows.
void HVCGContextDrawString(QPainter *ctx, const QString &string, unsigned alignment,
                           const std::optional<QFont> &font, const QColor &color, const QRectF &rect);

// The rounded rectangle of the corner radius through tangent arcs at the corners, starting and
// closing at the middle of the edge at maxX; the midpoints are rounded down to whole numbers.
QPainterPath HVRoundedRectPath(const QRectF &rect, double radius);

// What a drawing pass's context draws.
namespace UXGraphicsContextDrawing {

using Block = std::function<void()>;
// Blocks that draw under a shadow draw into the painter they are handed (an offscreen layer).
using PainterBlock = std::function<void(QPainter *ctx)>;

// Wraps the painter of the widget's paint event, saves its state around the block.
void drawInView(QWidget *view, QPainter *painter, const std::function<void(UXGraphicsContext &)> &block);
// The same with the painter the view is drawing with (UXGraphicsContext::graphicsContextInView):
// call it inside the view's drawing.
void drawInView(QWidget *view, const std::function<void(UXGraphicsContext &)> &block);
// Makes the painter the thread's current graphics context for the block, flipped as a plain
// painter is (y growing downwards); the state of the painter itself is not saved. The previous
// context is current again afterwards, even when there was none: the painter must not stay
// current beyond the block that lent it.
void drawInCGContext(QPainter *painter, const Block &block);

// Saves the state; with the flag, maps y to rect height − y for the block.
void drawInRect(UXGraphicsContext &context, const QRectF &rect, bool flipBounds, const Block &block);
// The block's drawing under a shadow of the colour at alpha 0.5, offset downwards by the size
// and blurred by the size, both scaled to device pixels.
void applyShadowWithColor(UXGraphicsContext &context, const QColor &color, const PainterBlock &block);
void applyShadowWithSize(UXGraphicsContext &context, double size, const QColor &color, const PainterBlock &block);
void drawCircleMaskInRect(UXGraphicsContext &context, const QRectF &rect);
void drawRoundedMaskInRect(UXGraphicsContext &context, const QRectF &rect, double radius);
void drawCircleInRect(UXGraphicsContext &context, const QRectF &rect, const QColor &fillColor, double strokeWidth,
                      const QColor &strokeColor);
void drawCircleInRect(UXGraphicsContext &context, const QRectF &rect, const UXGradient &fillGradient,
                      double strokeWidth, const UXGradient &strokeGradient);
void drawRoundedRect(UXGraphicsContext &context, const QRectF &rect, double radius, const QColor &fillColor,
                     double strokeWidth, const QColor &strokeColor);
// Strokes the edges of the mask (UXRectEdge; the top is the smaller y in a flipped context),
// centred on them; touching edges join into one line.
void strokeRect(UXGraphicsContext &context, const QRectF &rect, unsigned edges, double strokeWidth,
                const QColor &strokeColor);
void fillPathRef(UXGraphicsContext &context, const QPainterPath &path, const UXGradient &gradient);

} // namespace UXGraphicsContextDrawing
