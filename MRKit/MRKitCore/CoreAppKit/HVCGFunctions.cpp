/*
 * Draws simple shapes and single-line text through QPainter and remembers a shadow for a painter.
 * The rectangle, ellipse, rounded-rectangle and gradient functions are thin: they reorder the
 * arguments for the HVCGContext functions, some of them after turning away requests with nothing
 * to draw. Lines and strings are drawn here between save and restore, so the caller's pen, brush,
 * font and transformation survive. Shadows are kept in one static table that the set, get and
 * clear functions share.
 */
#include "HVCGFunctions.h"

#include "HVDebug.h"
#include "HVGeometry.h"

#include "Platform/AppKit/ViewController.h"
#include "Platform/Graphics/GraphicsContext.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QPen>
#include <QWidget>

#include <cmath>

namespace HVCGFunctions {

// Shadows set per painter. Main thread only, as all drawing of the kit.
QHash<const QPainter *, HVCGShadow> &shadows()
{
    // Keyed by the painter's address and not tied to its lifetime. An entry has to be removed with
    // HVCGShadowClear() before the painter goes, or another painter at the same address would find
    // the old shadow.
    static QHash<const QPainter *, HVCGShadow> table;
    return table;
}

void reportInvalidPoint(const char *name)
{
    HVDebugBreak(QStringLiteral("CGPointIsValid(%1)").arg(QLatin1StringView(name)));
}

} // namespace HVCGFunctions

QPainter *HVCGContextGetCurrent()
{
    return platform::GraphicsContext::current().painter;
}

double HVCGContextGetUIScale(const QWidget *view)
{
    if (!HVEnsureNotNil(view))
        return 0;
    // A widget without a parent is its own window() in Qt and would still answer a ratio; this
    // test gives 0 for it instead.
    if (!platform::ViewController::viewHasWindow(view))
        return 0;
    return view->window()->devicePixelRatioF();
}

void HVCGContextLineStroke(QPainter *context, const QColor &color, double x1, double y1, double x2, double y2,
                           double width)
{
    // Both points are checked before the early return, so a bad coordinate is reported even when
    // there is no painter or no valid colour.
    if (!CGPointIsValid(CGPoint{x1, y1}))
        HVCGFunctions::reportInvalidPoint("point1");
    if (!CGPointIsValid(CGPoint{x2, y2}))
        HVCGFunctions::reportInvalidPoint("point2");
    if (!context || !color.isValid())
        return;
    context->save();
    QPainterPath path;
    // floor() rather than a cast keeps negative values in their own row: 3.2 becomes 3.5 and -0.2
    // becomes -0.5. x is used as given, so the caller has to align a vertical line itself.
    path.moveTo(x1, std::floor(y1) + 0.5);
    path.lineTo(x2, std::floor(y2) + 0.5);
    context->setBrush(Qt::NoBrush);
    context->setPen(QPen(color, width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    context->drawPath(path);
    context->restore();
}

void HVCGLineStroke(const QColor &color, double x1, double y1, double x2, double y2, double width)
{
    HVCGContextLineStroke(HVCGContextGetCurrent(), color, x1, y1, x2, y2, width);
}

void HVCGRectStroke(const QColor &color, QPainter *context, double width, const QRectF &rect)
{
    if (!context || !color.isValid())
        return;
    HVCGContextStrokeRect(context, color, width, rect);
}

void HVCGRectFill(const QColor &color, QPainter *context, const QRectF &rect)
{
    HVCGContextFillRect(context, color, rect);
}

void HVCGRectCircleDraw(const QColor &fillColor, const QColor &strokeColor, QPainter *context, double lineWidth,
                        const QRectF &rect)
{
    // One valid colour is enough to go on; the invalid one is passed along and its part left out.
    if (!fillColor.isValid() && !strokeColor.isValid())
        return;
    HVCGContextDrawEllipseInRect(context, fillColor, strokeColor, lineWidth, rect);
}

void HVCGRectCircleDrawGradient(const UXGradient &fillGradient, const UXGradient &strokeGradient, QPainter *context,
                                double strokeWidth, const QRectF &rect)
{
    HVCGContextDrawEllipseGradientInRect(context, fillGradient, strokeGradient, strokeWidth, rect);
}

void HVCGRectRoundedDraw(const QColor &fillColor, const QColor &strokeColor, QPainter *context, double cornerRadius,
                         double lineWidth, const QRectF &rect)
{
    if (!fillColor.isValid() && !strokeColor.isValid())
        return;
    HVCGContextDrawRoundedRect(context, fillColor, strokeColor, cornerRadius, lineWidth, rect);
}

void HVCGRectRoundedDrawGradient(const UXGradient &fillGradient, const UXGradient &strokeGradient, QPainter *context,
                                 double cornerRadius, double strokeWidth, const QRectF &rect)
{
    HVCGContextDrawRoundedGradientRect(context, fillGradient, strokeGradient, cornerRadius, strokeWidth, rect);
}

void HVCGPathFillWithGradient(const QPainterPath &path, const UXGradient &gradient, QPainter *context)
{
    HVCGContextFillPathWithGradient(context, path, gradient);
}

void HVCGShadowSetSized(const QColor &color, QPainter *context, double size)
{
    if (!context)
        return;
    // The scale of the context's user space in each direction, so that the shadow falls the same
    // number of points below the drawing at any scale.
    const QTransform t = context->deviceTransform();
    // In an upright context m11 and m22 carry the scale, after a quarter turn m21 and m12 do, and
    // the sums cover both. fabs() drops the sign of a flipped axis. At scale 2 a size of 0.5 gives
    // the offset (0, -1) and a blur of 1.
    const double sx = std::fabs(t.m11() + t.m21());
    const double sy = std::fabs(t.m12() + t.m22());
    HVCGShadow shadow;
    shadow.offset = QPointF(0, -size * sy);
    shadow.blur = size * sx;
    shadow.color = color.isValid() ? color.toRgb() : QColor();
    HVCGFunctions::shadows().insert(context, shadow);
}

void HVCGShadowSet(const QColor &color, QPainter *context)
{
    HVCGShadowSetSized(color, context, 0.5);
}

HVCGShadow HVCGContextGetShadow(const QPainter *context)
{
    // For an unknown painter value() answers a default-built shadow and adds no entry to the
    // table.
    return HVCGFunctions::shadows().value(context);
}

void HVCGShadowClear(const QPainter *context)
{
    HVCGFunctions::shadows().remove(context);
}

QRectF HVCGStringGetBounds(const QString &string, const QFont &font)
{
    return QRectF(QPointF(0, 0), sizeWithAttributes(string, font));
}

double HVCGStringDrawOriginX(unsigned alignment, double stringWidth, const QRectF &rect)
{
    switch (alignment) {
    // With a rect at x 10, 100 wide, and a string 40 wide, centring starts at 40 and right
    // alignment at 70. A string wider than the rect starts left of it in both cases.
    case 1:
        return rect.x() + 0.5 * rect.width() - 0.5 * stringWidth;
    case 2:
        return rect.x() + rect.width() - stringWidth;
    default:
        return rect.x();
    }
}

void HVCGStringDraw(const QString &string, unsigned alignment, const QFont &font, const QColor &color,
                    const QRectF &rect)
{
    QPainter *context = HVCGContextGetCurrent();
    if (!context || string.isEmpty())
        return;
    // Measured for the painter's device, so that the width and ascent fit the resolution at which
    // the text is drawn.
    const QFontMetricsF metrics(font, context->device());
    const QPointF point(HVCGStringDrawOriginX(alignment, metrics.horizontalAdvance(string), rect), rect.y());
    context->save();
    context->setFont(font);
    // Unlike a shape, a string with an invalid colour is still drawn, in black.
    context->setPen(color.isValid() ? color : QColor(Qt::black));
    // Text stays upright: with y growing upwards the point is the text's lower left corner,
    // with y growing downwards its upper left corner.
    if (context->deviceTransform().m22() < 0) {
        context->translate(point);
        context->scale(1, -1);
        // After the mirroring, y grows downwards from the point and drawText() wants the baseline.
        // With ascent 12 and height 16 the baseline is at -4, which leaves the 4 units of descent
        // between it and the point.
        context->drawText(QPointF(0, -metrics.height() + metrics.ascent()), string);
    } else {
        context->drawText(QPointF(point.x(), point.y() + metrics.ascent()), string);
    }
    context->restore();
}
