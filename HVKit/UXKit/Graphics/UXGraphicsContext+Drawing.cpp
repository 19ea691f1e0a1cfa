/*
 * Paints shapes, gradients, lines, text and shadows through a QPainter. Plain-coloured ellipses
 * and rounded rectangles go through drawShapePath, and gradient ones through drawGradientShape,
 * which ends in HVCGContextFillPathWithGradient. The functions in UXGraphicsContextDrawing take
 * the painter out of a UXGraphicsContext, then call these or run a caller's block between save and
 * restore. The direction in which y grows matters to the text, strokeRect and the shadow, and each
 * of them works it out for itself.
 */
#include "UXGraphicsContext+Drawing.h"

#include "HVDebug.h"
#include "Platform/Graphics/GraphicsContext.h"
#include "Platform/Graphics/PathDrawing.h"
#include "Platform/Graphics/ShadowLayer.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>

#include <cmath>

namespace UXGraphicsContextDrawingImpl {

void reportNilContext(const char *name)
{
    HVDebugBreak(QStringLiteral("#ensure failed for %1 != nil").arg(QLatin1StringView(name)));
}

// Takes the inset off all four sides: 10 x 10 at the origin with inset 2 becomes 6 x 6 at (2, 2).
// An inset above half a side gives a negative size, which is not caught here.
QRectF insetRect(const QRectF &rect, double inset)
{
    return rect.adjusted(inset, inset, -inset, -inset);
}

QRectF centredSize(double width, double height, const QRectF &rect)
{
    return QRectF(rect.center().x() - width / 2, rect.center().y() - height / 2, width, height);
}

// Fills and/or strokes the path as the filled-and-stroked shapes do.
void drawShapePath(QPainter *ctx, const QPainterPath &path, const QColor &fillColor, const QColor &strokeColor,
                   double strokeWidth)
{
    // Only a call with a fill colour reports the missing painter; a stroke-only call or one
    // without colours returns silently.
    if (fillColor.isValid() && !ctx)
        reportNilContext("ctx");
    if (!ctx)
        return;
    ctx->save();
    // A stroke colour alone means no fill. With neither colour the shape is still filled, using
    // the brush the painter already has, or black when it has none.
    const bool fill = fillColor.isValid() || !strokeColor.isValid();
    QBrush brush = ctx->brush();
    if (fillColor.isValid())
        brush = QBrush(fillColor);
    else if (brush.style() == Qt::NoBrush)
        brush = QBrush(Qt::black); // the platform's initial fill colour
    ctx->setBrush(fill ? brush : QBrush(Qt::NoBrush));
    // The pen is centred on the path, so half its width falls outside it. A width of 0 with a
    // valid colour is Qt's cosmetic pen, one device pixel wide at any scale.
    if (strokeColor.isValid())
        ctx->setPen(QPen(strokeColor, strokeWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    else
        ctx->setPen(Qt::NoPen);
    ctx->drawPath(path);
    ctx->restore();
}

enum class GradientShape { Ellipse, Rect, RoundedRect };

QPainterPath gradientShapePath(GradientShape shape, const QRectF &rect, double radius)
{
    QPainterPath path;
    switch (shape) {
    case GradientShape::Ellipse:
        path.addEllipse(rect);
        break;
    case GradientShape::Rect:
        path.addRect(rect);
        break;
    case GradientShape::RoundedRect:
        path = HVRoundedRectPath(rect, radius);
        break;
    }
    return path;
}

// The border is not stroked: the whole shape is filled with the stroke gradient and a smaller copy
// is painted over its middle. The order matters, and a translucent fill gradient lets the stroke
// gradient show through.
void drawGradientShape(QPainter *ctx, GradientShape shape, double factor, const UXGradient &fillGradient,
                       const UXGradient &strokeGradient, double radius, double strokeWidth, const QRectF &rect)
{
    if (!ctx)
        return;
    ctx->save();
    const QPainterPath path = gradientShapePath(shape, rect, radius);
    if (strokeWidth > 0 && !strokeGradient.isEmpty())
        HVCGContextFillPathWithGradient(ctx, path, strokeGradient);
    if (!fillGradient.isEmpty() && strokeWidth > 0) {
        // For an ellipse of 100 x 50 with factor 3 and stroke width 1, k is 3 and s is 1 -
        // min(0.03, 0.06) = 0.97. The inner shape is 97 x 48.5, leaving 1.5 at the left and right
        // but 0.75 at the top and bottom.
        const double k = factor * strokeWidth;
        const double s = 1 - std::min(k / rect.width(), k / rect.height());
        const QRectF inner = centredSize(rect.width() * s, rect.height() * s, rect);
        // Stroke width 0 and no stroke gradient send the nested call straight to the plain fill
        // below, so the recursion is one level deep. The radius shrinks by the same factor to keep
        // the corners in proportion.
        drawGradientShape(ctx, shape, factor, fillGradient, {}, s * radius, 0, inner);
    } else if (!fillGradient.isEmpty()) {
        HVCGContextFillPathWithGradient(ctx, path, fillGradient);
    }
    ctx->restore();
}

// Changes the font, the pen and possibly the transform without restoring them, so the caller must
// save and restore around it, as HVCGContextDrawString does. The painter must not be null.
void drawTextUpright(QPainter *ctx, const QPointF &point, const QString &string, const QFont &font,
                     const QColor &color)
{
    const QFontMetricsF metrics(font, ctx->device());
    const double height = metrics.height();
    ctx->setFont(font);
    ctx->setPen(color);
    // With y growing upwards the point is the text's lower left corner; with y growing
    // downwards, its upper left corner.
    if (ctx->deviceTransform().m22() < 0) {
        // After the move and the mirroring, local y grows downwards again and the text box spans
        // -height to 0. With height 20 and ascent 15 the baseline lands at -5, which is 5 above
        // the point in the caller's coordinates.
        ctx->translate(point);
        ctx->scale(1, -1);
        ctx->drawText(QPointF(0, -height + metrics.ascent()), string);
    } else {
        // drawText positions the baseline, so the ascent is added to turn the upper corner into a
        // baseline.
        ctx->drawText(QPointF(point.x(), point.y() + metrics.ascent()), string);
    }
}

} // namespace UXGraphicsContextDrawingImpl

using namespace UXGraphicsContextDrawingImpl;

// The rounding applies to the absolute coordinate, not to the width: sides at 1 and 6 meet at 3
// instead of 3.5, and sides at -3 and 2 meet at -1 instead of -0.5.
QPainterPath HVRoundedRectPath(const QRectF &rect, double radius)
{
    // The middle rounded down, so that the sides meet on whole points.
    const QPointF mid(std::floor(rect.left() + rect.width() * 0.5), std::floor(rect.top() + rect.height() * 0.5));
    return platform::roundedRectPath(rect, mid, radius);
}

void HVCGContextDrawEllipseInRect(QPainter *ctx, const QColor &fillColor, const QColor &strokeColor,
                                  double strokeWidth, const QRectF &rect)
{
    QPainterPath path;
    // The inset is the full stroke width although only half the stroke lies outside the path: with
    // width 2 the stroke covers 1 to 3 from the rect's edge, so a margin of 1 stays free.
    path.addEllipse(insetRect(rect, strokeWidth));
    drawShapePath(ctx, path, fillColor, strokeColor, strokeWidth);
}

void HVCGContextDrawRoundedRect(QPainter *ctx, const QColor &fillColor, const QColor &strokeColor, double radius,
                                double strokeWidth, const QRectF &rect)
{
    drawShapePath(ctx, HVRoundedRectPath(insetRect(rect, strokeWidth), radius), fillColor, strokeColor, strokeWidth);
}

void HVCGContextDrawEllipseGradientInRect(QPainter *ctx, const UXGradient &fillGradient,
                                          const UXGradient &strokeGradient, double strokeWidth, const QRectF &rect)
{
    drawGradientShape(ctx, GradientShape::Ellipse, 3, fillGradient, strokeGradient, 0, strokeWidth, rect);
}

void HVCGContextDrawGradientRect(QPainter *ctx, const UXGradient &fillGradient, const UXGradient &strokeGradient,
                                 double strokeWidth, const QRectF &rect)
{
    drawGradientShape(ctx, GradientShape::Rect, 2, fillGradient, strokeGradient, 0, strokeWidth, rect);
}

void HVCGContextDrawRoundedGradientRect(QPainter *ctx, const UXGradient &fillGradient,
                                        const UXGradient &strokeGradient, double radius, double strokeWidth,
                                        const QRectF &rect)
{
    drawGradientShape(ctx, GradientShape::RoundedRect, 2, fillGradient, strokeGradient, radius, strokeWidth, rect);
}

QColor interpolatedColorAtLocation(const UXGradient &gradient, double location)
{
    if (gradient.isEmpty())
        return {};
    // Stops are kept sorted by location; before the first and after the last the end colours
    // hold, between two stops each RGBA component runs linearly.
    const QGradientStop &first = gradient.first();
    const QGradientStop &last = gradient.last();
    // A gradient with a single stop always ends in one of these two tests, so the loop below has
    // at least two stops to work with.
    if (location <= first.first)
        return first.second.toRgb();
    if (location >= last.first)
        return last.second.toRgb();
    for (qsizetype i = 1; i < gradient.size(); ++i) {
        // Stops at the first one at or beyond the location. Where two stops share 0.5 as a hard
        // edge, location 0.5 gives the colour of the earlier one and 0.6 starts from the later
        // one.
        if (gradient[i].first < location)
            continue;
        const QGradientStop &a = gradient[i - 1];
        const QGradientStop &b = gradient[i];
        if (b.first <= a.first)
            return b.second.toRgb();
        // With stops at 0.2 and 0.6, location 0.3 gives t = 0.25, a quarter of the way from ca to
        // cb.
        const double t = (location - a.first) / (b.first - a.first);
        const QColor ca = a.second.toRgb(), cb = b.second.toRgb();
        return QColor::fromRgbF(float(ca.redF() + (cb.redF() - ca.redF()) * t),
                                float(ca.greenF() + (cb.greenF() - ca.greenF()) * t),
                                float(ca.blueF() + (cb.blueF() - ca.blueF()) * t),
                                float(ca.alphaF() + (cb.alphaF() - ca.alphaF()) * t));
    }
    return last.second.toRgb();
}

QSizeF sizeWithAttributes(const QString &string, const std::optional<QFont> &font, const QPaintDevice *device)
{
    const QFont used = font ? *font : QFont();
    // Metrics depend on the device's resolution, so text to be aligned must be measured for the
    // device it is drawn on.
    const QFontMetricsF metrics = device ? QFontMetricsF(used, device) : QFontMetricsF(used);
    return QSizeF(metrics.horizontalAdvance(string), metrics.height());
}

void HVCGContextFillPathWithGradient(QPainter *ctx, const QPainterPath &path, const UXGradient &gradient)
{
    if (!ctx || gradient.isEmpty())
        return;
    ctx->save();
    const QRectF box = path.boundingRect();
    // QRectF's bottom is the larger y whichever way the painter runs, so location 0 appears at the
    // top of the screen when y grows upwards and at the bottom when it grows downwards.
    QLinearGradient linear(box.center().x(), box.bottom(), box.center().x(), box.top());
    // Inner stops are dropped: red at 0, white at 0.5 and blue at 1 run straight from red to blue.
    linear.setColorAt(0, interpolatedColorAtLocation(gradient, 0).toRgb());
    linear.setColorAt(1, interpolatedColorAtLocation(gradient, 1).toRgb());
    // Intersecting keeps the caller's own clip in force; QPainter's default operation would
    // replace it.
    ctx->setClipPath(path, Qt::IntersectClip);
    ctx->fillPath(path, linear);
    ctx->restore();
}

void HVCGContextStrokeRect(QPainter *ctx, const QColor &color, double lineWidth, const QRectF &rect)
{
    if (!ctx)
        return;
    ctx->save();
    ctx->setBrush(Qt::NoBrush);
    ctx->setPen(QPen(color.isValid() ? color : QColor(Qt::black), lineWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    ctx->drawRect(rect);
    ctx->restore();
}

void HVCGContextStrokeLine(QPainter *ctx, const QColor &color, double lineWidth, const CGPointLine &line)
{
    if (!ctx)
        return;
    ctx->save();
    ctx->setPen(QPen(color.isValid() ? color : QColor(Qt::black), lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    ctx->drawLine(QPointF(line.start.x, line.start.y), QPointF(line.end.x, line.end.y));
    ctx->restore();
}

void HVCGContextFillRect(QPainter *ctx, const QColor &color, const QRectF &rect)
{
    // An invalid colour draws nothing here, whereas the stroking functions fall back to black. No
    // save is needed below, since this fillRect overload leaves the painter's pen and brush alone.
    if (!ctx || !color.isValid())
        return;
    ctx->fillRect(rect, color);
}

void HVCGContextStrokePath(QPainter *ctx, const QPainterPath &path, const QColor &color, double lineWidth)
{
    if (!ctx)
        return;
    ctx->save();
    // Starts from a copy of the painter's pen to keep its caps and joins. The style is set too,
    // because the current pen may be dashed or NoPen, which would draw nothing.
    QPen pen = ctx->pen();
    pen.setStyle(Qt::SolidLine);
    pen.setColor(color.isValid() ? color : QColor(Qt::black));
    pen.setWidthF(lineWidth);
    ctx->setPen(pen);
    ctx->setBrush(Qt::NoBrush);
    ctx->drawPath(path);
    ctx->restore();
}

void HVCGContextDrawString(QPainter *ctx, const QString &string, unsigned alignment,
                           const std::optional<QFont> &font, const QColor &color, const QRectF &rect)
{
    if (!ctx)
        return;
    // The font counts only together with a valid colour; without one the default font is used even
    // if a font was passed.
    const QFont usedFont = color.isValid() && font ? *font : QFont();
    const QColor usedColor = color.isValid() ? color : QColor(Qt::black);
    const double textWidth = sizeWithAttributes(string, usedFont, ctx->device()).width();
    QPointF point = rect.topLeft();
    // With the rect at x 10 and width 100, a text 40 wide starts at 70 for right and at 40 for
    // centre; other values keep the left edge. Nothing is clipped, so a centred text 120 wide
    // starts at 0, left of the rect.
    if (alignment == UXTextAlignmentRight)
        point.setX(rect.x() + rect.width() - textWidth);
    else if (alignment == UXTextAlignmentCenter)
        point.setX(rect.x() + 0.5 * rect.width() - 0.5 * textWidth);
    ctx->save();
    drawTextUpright(ctx, point, string, usedFont, usedColor);
    ctx->restore();
}

namespace UXGraphicsContextDrawing {

void drawInView(QWidget *view, QPainter *painter, const std::function<void(UXGraphicsContext &)> &block)
{
    // The block runs even without a painter, so it has to cope with a context whose ctx() is null.
    UXGraphicsContext context(painter, view, platform::GraphicsContext::isDrawingToScreen(painter));
    if (painter)
        painter->save();
    if (block)
        block(context);
    if (painter)
        painter->restore();
}

void drawInView(QWidget *view, const std::function<void(UXGraphicsContext &)> &block)
{
    const auto context = UXGraphicsContext::graphicsContextInView(view);
    QPainter *painter = context->ctx();
    if (painter)
        painter->save();
    if (block)
        block(*context);
    if (painter)
        painter->restore();
}

void drawInCGContext(QPainter *painter, const Block &block)
{
    // The scope must stay a named local: a temporary would end with this statement, before the
    // block runs.
    const platform::GraphicsContext::Scope scope(
        platform::GraphicsContext::graphicsContextWithCGContext(painter, true));
    if (block)
        block();
}

void drawInRect(UXGraphicsContext &context, const QRectF &rect, bool flipBounds, const Block &block)
{
    QPainter *ctx = context.ctx();
    if (ctx) {
        ctx->save();
        // The mirroring is combined with the current transform rather than replacing it. With
        // height 100, y 10 maps to 90 and y 0 to 100; only the rect's height enters, not its
        // origin.
        if (flipBounds)
            ctx->setTransform(QTransform(1, 0, 0, -1, 0, rect.height()), true);
    }
    if (block)
        block();
    if (ctx)
        ctx->restore();
}

void applyShadowWithColor(UXGraphicsContext &context, const QColor &color, const PainterBlock &block)
{
    applyShadowWithSize(context, 0.5, color, block);
}

void applyShadowWithSize(UXGraphicsContext &context, double size, const QColor &color, const PainterBlock &block)
{
    QPainter *ctx = context.ctx();
    // Unlike in drawInRect, the block does not run at all without a painter.
    if (!ctx) {
        reportNilContext("_ctx");
        return;
    }
    ctx->save();
    QColor shadowColor = color;
    // The fixed 0.5 replaces the colour's own alpha instead of multiplying it, so an opaque colour
    // and one at 0.2 cast equally strong shadows.
    if (shadowColor.isValid())
        shadowColor.setAlphaF(0.5f);
    const QTransform t = ctx->deviceTransform();
    // In an upright transform the second term of each sum is 0 for x and the first is 0 for y;
    // after a quarter turn it is the other way round. A flipped context at scale 2 has m22 = -2
    // and gives 2 for both, so size 0.5 becomes 1 device pixel.
    const double sx = std::fabs(t.m11() + t.m21());
    const double sy = std::fabs(t.m12() + t.m22());
    // Downwards on the screen: device pixels grow downwards here.
    platform::drawWithShadow(ctx, {QPointF(0, size * sy), size * sx, shadowColor}, block);
    ctx->restore();
}

void drawCircleMaskInRect(UXGraphicsContext &context, const QRectF &rect)
{
    // Stroke width 0 also means no inset, so the mask reaches the rect's edges.
    HVCGContextDrawEllipseInRect(context.ctx(), QColor(Qt::black), QColor(), 0, rect);
}

void drawRoundedMaskInRect(UXGraphicsContext &context, const QRectF &rect, double radius)
{
    HVCGContextDrawRoundedRect(context.ctx(), QColor(Qt::black), QColor(), radius, 0, rect);
}

void drawCircleInRect(UXGraphicsContext &context, const QRectF &rect, const QColor &fillColor, double strokeWidth,
                      const QColor &strokeColor)
{
    HVCGContextDrawEllipseInRect(context.ctx(), fillColor, strokeColor, strokeWidth, rect);
}

void drawCircleInRect(UXGraphicsContext &context, const QRectF &rect, const UXGradient &fillGradient,
                      double strokeWidth, const UXGradient &strokeGradient)
{
    HVCGContextDrawEllipseGradientInRect(context.ctx(), fillGradient, strokeGradient, strokeWidth, rect);
}

// The radius and the stroke width are both doubles and stand in different places in the function
// called here, so swapping them would compile without complaint.
void drawRoundedRect(UXGraphicsContext &context, const QRectF &rect, double radius, const QColor &fillColor,
                     double strokeWidth, const QColor &strokeColor)
{
    HVCGContextDrawRoundedRect(context.ctx(), fillColor, strokeColor, radius, strokeWidth, rect);
}

void strokeRect(UXGraphicsContext &context, const QRectF &rect, unsigned edges, double strokeWidth,
                const QColor &strokeColor)
{
    QPainter *ctx = context.ctx();
    if (!ctx)
        return;
    // The full set is drawn as a closed rectangle, which gives all four corners a mitre join; an
    // open path would end in flat caps where it starts.
    if ((edges & UXRectEdgeAll) == UXRectEdgeAll) {
        HVCGContextStrokeRect(ctx, strokeColor, strokeWidth, rect);
        return;
    }
    // "Top" is the smaller y when y grows downwards.
    const bool flipped = context.isFlipped();
    // For a rect from y 0 to 10, the top edge lies at 0 in a flipped context and at 10 otherwise.
    const double topY = flipped ? rect.top() : rect.bottom();
    const double bottomY = flipped ? rect.bottom() : rect.top();
    const QPointF corners[4] = {{rect.left(), topY}, {rect.right(), topY}, {rect.right(), bottomY}, {rect.left(), bottomY}};
    // In the order top, right, bottom, left, each from corner i to corner i + 1.
    const unsigned order[4] = {UXRectEdgeTop, UXRectEdgeRight, UXRectEdgeBottom, UXRectEdgeLeft};
    QPainterPath path;
    bool previousPresent = false;
    for (int i = 0; i < 4; ++i) {
        const bool present = (edges & order[i]) != 0;
        if (present) {
            // A new subpath starts only after an absent edge. Top and right give one line through
            // corners 0, 1 and 2, joined at corner 1; top and bottom give two separate lines.
            if (!previousPresent)
                path.moveTo(corners[i]);
            // The modulo brings the left edge, i = 3, back to corner 0.
            path.lineTo(corners[(i + 1) % 4]);
        }
        previousPresent = present;
    }
    ctx->save();
    ctx->setBrush(Qt::NoBrush);
    ctx->setPen(QPen(strokeColor.isValid() ? strokeColor : QColor(Qt::black), strokeWidth, Qt::SolidLine,
                     Qt::FlatCap, Qt::MiterJoin));
    ctx->drawPath(path);
    ctx->restore();
}

void fillPathRef(UXGraphicsContext &context, const QPainterPath &path, const UXGradient &gradient)
{
    HVCGContextFillPathWithGradient(context.ctx(), path, gradient);
}

} // namespace UXGraphicsContextDrawing
