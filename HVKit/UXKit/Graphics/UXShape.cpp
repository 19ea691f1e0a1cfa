/*
 * Draws lines, rectangles, arrow heads and shadows with a painter the caller owns, and shows a
 * short cloud animation in a window of its own. A colour that is not valid stands for a missing
 * one, and each function decides what that means. Painter state is saved and restored around the
 * drawing, except that UXArrowHeadFill and UXArrowHeadStroke leave their brush or pen set. A null
 * painter makes the line, rectangle, arrow and shadow functions return, some after a report, while
 * CGContextClipRoundedRect still runs its block.
 */
#include "UXShape.h"

#include "HVDebug.h"
#include "UXGraphicsContext+Drawing.h"
#include "Platform/Graphics/GraphicsContext.h"
#include "Platform/Graphics/PathDrawing.h"
#include "Platform/Graphics/ShadowLayer.h"

#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>
#include <QScreen>
#include <QVariantAnimation>
#include <QWidget>

#include <cmath>

namespace UXShapeImpl {

void reportNilContext()
{
    HVDebugBreak(QStringLiteral("#ensure failed for %1 != nil").arg(QStringLiteral("ctx")));
}

// A point is void by its x alone; y only has to be finite.
bool pointIsValid(const CGPoint &point)
{
    return std::isfinite(point.x) && std::isfinite(point.y) && point.x != CGPointVoid.x;
}

// The tip is at the origin and points along positive x, so that a caller can move to the tip and
// rotate about it. The back is notched at 0.8 of the length: length 10 and half width 4 give
// corners at (-10, 4) and (-10, -4) and the notch at (-8, 0).
QPainterPath arrowHeadPath(double length, double halfWidth)
{
    QPainterPath path;
    path.moveTo(-length, halfWidth);
    path.lineTo(0, 0);
    path.lineTo(-length, -halfWidth);
    path.lineTo(-0.8 * length, 0);
    path.closeSubpath();
    return path;
}

// The cloud: soft grey puffs that grow and fade out.
class PoofWidget : public QWidget
{
public:
    // The centre is in screen coordinates, because the widget has no parent and is a window
    // itself. Create it with new: it is deleted when it closes.
    explicit PoofWidget(const QPoint &centre)
        : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus)
    {
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_DeleteOnClose);
        resize(Size, Size);
        move(centre - QPoint(Size / 2, Size / 2));
        // A child of the widget, so both go together when the finished signal closes the window.
        auto *animation = new QVariantAnimation(this);
        animation->setStartValue(0.0);
        animation->setEndValue(1.0);
        animation->setDuration(DurationMs);
        connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
            _progress = value.toDouble();
            update();
        });
        connect(animation, &QVariantAnimation::finished, this, &QWidget::close);
        animation->start();
    }

    static constexpr int Size = 64;
    static constexpr int DurationMs = 350;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(1.0 - _progress);
        // The ring widens from 8 to 24 and the puffs grow from 10 to 18. At progress 0.5 they sit
        // 16 from the centre with radius 14, at half opacity.
        const double spread = 8 + 16 * _progress;
        const double puff = 10 + 8 * _progress;
        const QPointF centre(Size / 2.0, Size / 2.0);
        for (int i = 0; i < 6; ++i) {
            const double angle = i * M_PI / 3;
            const QPointF at = centre + QPointF(std::cos(angle), std::sin(angle)) * spread;
            QRadialGradient gradient(at, puff);
            gradient.setColorAt(0, QColor(235, 235, 235, 230));
            gradient.setColorAt(1, QColor(200, 200, 200, 0));
            painter.setPen(Qt::NoPen);
            painter.setBrush(gradient);
            painter.drawEllipse(at, puff, puff);
        }
    }

private:
    double _progress = 0;
};

} // namespace UXShapeImpl

using namespace UXShapeImpl;

QPainter *UXShapeGetCurrentContext()
{
    return platform::GraphicsContext::current().painter;
}

void UXShapeLineStroke(QPainter *ctx, const QColor &color, double lineWidth, const CGPointLine &line)
{
    // A painted length of zero selects a solid line.
    UXShapeLineDashedStroke(ctx, {0, 0}, color, lineWidth, line);
}

void UXShapeLineDashedStroke(QPainter *ctx, UXShapeDash dash, const QColor &color, double lineWidth,
                             const CGPointLine &line)
{
    if (!pointIsValid(line.start))
        HVDebugBreak(QStringLiteral("CGPointIsValid(%1)").arg(QStringLiteral("line.p1")));
    if (!pointIsValid(line.end))
        HVDebugBreak(QStringLiteral("CGPointIsValid(%1)").arg(QStringLiteral("line.p2")));
    if (!ctx)
        return;
    ctx->save();
    QPen pen(color.isValid() ? color : QColor(Qt::black), lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
    if (dash.painted > 0)
        platform::setDashLengths(pen, dash.painted, dash.gap);
    ctx->setPen(pen);
    QPainterPath path;
    path.moveTo(line.start.x, line.start.y);
    path.lineTo(line.end.x, line.end.y);
    ctx->setBrush(Qt::NoBrush);
    ctx->drawPath(path);
    ctx->restore();
}

void UXShapeRectDraw(QPainter *ctx, const QColor &fillColor, const QColor &strokeColor, double lineWidth,
                     const QRectF &rect)
{
    if (fillColor.isValid() && !ctx)
        reportNilContext();
    if (!ctx)
        return;
    // Inset by the full line width, even when nothing is stroked. The pen is centred on the inset
    // edge, so with width 2 a side from 0 to 100 is filled from 2 to 98 and the border reaches out
    // to 1 and 99.
    const QRectF inset = rect.adjusted(lineWidth, lineWidth, -lineWidth, -lineWidth);
    ctx->save();
    if (fillColor.isValid())
        ctx->fillRect(inset, fillColor);
    if (strokeColor.isValid()) {
        ctx->setBrush(Qt::NoBrush);
        ctx->setPen(QPen(strokeColor, lineWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
        ctx->drawRect(inset);
    }
    ctx->restore();
}

void UXShapeRoundedRectDraw(QPainter *ctx, const QColor &fillColor, const QColor &strokeColor, double radius,
                            double lineWidth, const QRectF &rect)
{
    if (fillColor.isValid() && !ctx)
        reportNilContext();
    if (!ctx)
        return;
    ctx->save();
    // With neither colour given, the shape is still filled, with the painter's own brush or, if it
    // has none, in black. A stroke colour alone draws just the outline.
    const bool fill = fillColor.isValid() || !strokeColor.isValid();
    if (fillColor.isValid())
        ctx->setBrush(fillColor);
    else if (!fill)
        ctx->setBrush(Qt::NoBrush);
    else if (ctx->brush().style() == Qt::NoBrush)
        ctx->setBrush(QColor(Qt::black));
    if (strokeColor.isValid())
        ctx->setPen(QPen(strokeColor, lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    else
        ctx->setPen(Qt::NoPen);
    // The rectangle is not inset here, so half the stroke lies outside it: 2 for a line width of
    // 4.
    ctx->drawPath(CGPathCreateRounded(rect, radius));
    ctx->restore();
}

void UXShapeRoundedRectFill(QPainter *ctx, const QColor &firstColor, const QColor &secondColor, double radius,
                            const QRectF &rect)
{
    if (!ctx) {
        reportNilContext();
        return;
    }
    ctx->save();
    const QPainterPath path = CGPathCreateRounded(rect, radius);
    // Two invalid colours compare equal and give black, while a single invalid one becomes the
    // transparent end of the gradient.
    if (firstColor == secondColor) {
        ctx->fillPath(path, firstColor.isValid() ? firstColor : QColor(Qt::black));
    } else {
        // Small radii do not clip in CGContextClipRoundedRect; the gradient, which extends beyond
        // its end, must still stay inside the rectangle.
        ctx->setClipRect(rect, Qt::IntersectClip);
        CGContextClipRoundedRect(ctx, [&] {
            // The first colour sits at the larger y: for a rectangle from y 10 to 30 it is at 30
            // and the second colour at 10.
            QLinearGradient gradient(rect.center().x(), rect.bottom(), rect.center().x(), rect.top());
            gradient.setColorAt(0, firstColor.isValid() ? firstColor : QColor(Qt::transparent));
            gradient.setColorAt(1, secondColor.isValid() ? secondColor : QColor(Qt::transparent));
            gradient.setSpread(QGradient::PadSpread);
            ctx->fillRect(ctx->clipBoundingRect().united(rect), gradient);
        }, radius, rect);
    }
    ctx->restore();
}

void UXShapeCircleDraw(QPainter *ctx, const QColor &fillColor, const QColor &strokeColor, double lineWidth,
                       const QRectF &rect)
{
    HVCGContextDrawEllipseInRect(ctx, fillColor, strokeColor, lineWidth, rect);
}

// The colour argument is not read. The painter's brush and pen decide, so callers set them first.
void UXArrowHeadDraw(QPainter *ctx, const QColor &, UXPathDrawingMode mode, double x, double y, double angle,
                     double length, double halfWidth)
{
    if (!ctx)
        return;
    ctx->save();
    // Moving before rotating makes the head turn about its tip at (x, y). The angle is in radians
    // while QPainter takes degrees: pi / 2 becomes 90.
    ctx->translate(x, y);
    ctx->rotate(angle * 180 / M_PI);
    QPainterPath path = arrowHeadPath(length, halfWidth);
    switch (mode) {
    case UXPathFill:
    case UXPathEOFill:
        path.setFillRule(mode == UXPathEOFill ? Qt::OddEvenFill : Qt::WindingFill);
        ctx->fillPath(path, ctx->brush());
        break;
    case UXPathStroke:
        ctx->strokePath(path, ctx->pen());
        break;
    default:
        ctx->drawPath(path);
        break;
    }
    ctx->restore();
}

void UXArrowHeadFill(QPainter *ctx, const QColor &color, double x, double y, double angle, double length,
                     double halfWidth)
{
    if (!ctx) {
        reportNilContext();
        return;
    }
    ctx->setBrush(color);
    UXArrowHeadDraw(ctx, color, UXPathFill, x, y, angle, length, halfWidth);
}

void UXArrowHeadStroke(QPainter *ctx, const QColor &color, double x, double y, double angle, double length,
                       double halfWidth, double lineWidth)
{
    if (!ctx)
        return;
    QPen pen = ctx->pen();
    pen.setStyle(Qt::SolidLine);
    pen.setColor(color);
    pen.setWidthF(lineWidth);
    ctx->setPen(pen);
    // The outline shrinks by the line width while its tip stays at (x, y): length 10 and half
    // width 4 with width 1 become 9 and 3. The line width must be smaller than both, as negative
    // sizes mirror the head.
    UXArrowHeadDraw(ctx, color, UXPathStroke, x, y, angle, length - lineWidth, halfWidth - lineWidth);
}

void UXArrowHeadFillLineEnd(QPainter *ctx, const QColor &color, double length, double halfWidth,
                            const CGPointLine &line)
{
    UXArrowHeadFill(ctx, color, line.end.x, line.end.y, CGPointLineGetAngleRadians(line), length, halfWidth);
}

// The value passed after the offset is twice the larger distance: dx 1 and dy -3 give the offset
// (1, 3) and the value 6.
void UXShapeShadowDraw(QPainter *ctx, const QColor &color, const std::function<void(QPainter *ctx)> &block,
                       double dx, double dy)
{
    if (!ctx)
        return;
    ctx->save();
    // The platform's offset has y growing upwards; device pixels here grow downwards.
    platform::drawWithShadow(ctx, {QPointF(dx, -dy), 2 * std::max(std::fabs(dx), std::fabs(dy)), color}, block);
    ctx->restore();
}

void UXShapePoofAnimation(QWidget *view, const QPointF &point)
{
    if (!view)
        return;
    // No pointer is kept, because the widget deletes itself when its animation ends.
    auto *poof = new PoofWidget(convertPointToScreen(view, point).toPoint());
    poof->show();
}

QPointF convertPointToScreen(const QWidget *view, const QPointF &point)
{
    if (!view)
        return point;
    const QVariant flipped = view->property("flipped");
    // Without a "flipped" property y counts downwards, as Qt has it. In a view 100 high whose
    // property is false, y 30 becomes 70.
    const bool yDown = flipped.isValid() ? flipped.toBool() : true;
    const QPointF local = yDown ? point : QPointF(point.x(), view->height() - point.y());
    QWidget *window = view->window();
    const QPointF inWindow = view->mapTo(window, local);
    return window->mapToGlobal(inWindow);
}

QPainterPath CGPathCreateRounded(const QRectF &rect, double radius)
{
    return platform::roundedRectPath(rect, rect.center(), radius);
}

// Below a radius of 0.1 the block runs without a clip, not even held to the rectangle, and its
// changes to the painter remain. From 0.1 on, the painter's state is restored afterwards.
void CGContextClipRoundedRect(QPainter *ctx, const std::function<void()> &drawingBlock, double radius,
                              const QRectF &rect)
{
    // A null painter is reported, yet the block still runs, so the block must cope with it.
    if (!ctx)
        HVDebugBreak(QStringLiteral("#ensure failed for %1").arg(QStringLiteral("ctx")));
    if (!drawingBlock) {
        HVDebugBreak(QStringLiteral("#ensure failed for %1").arg(QStringLiteral("drawingBlock")));
        return;
    }
    if (radius < 0.1 || !ctx) {
        drawingBlock();
        return;
    }
    ctx->save();
    // Intersecting keeps a clip the caller has already set; replacing it would let the block draw
    // outside that.
    ctx->setClipPath(CGPathCreateRounded(rect, radius), Qt::IntersectClip);
    drawingBlock();
    ctx->restore();
}

// Alpha must lie between 0 and 1: QColor returns an invalid colour otherwise, which the functions
// above treat as missing.
QColor HVCGColorCreateGenericRGB(double red, double green, double blue, double alpha)
{
    return QColor::fromRgbF(float(red), float(green), float(blue), float(alpha));
}

// Alpha is not divided, as it already runs from 0 to 1: 255, 51, 0 and 0.5 become 1, 0.2, 0 and
// 0.5.
QColor HVCGColorCreateGenericRGBBase256(double red, double green, double blue, double alpha)
{
    return HVCGColorCreateGenericRGB(red / 255.0, green / 255.0, blue / 255.0, alpha);
}
