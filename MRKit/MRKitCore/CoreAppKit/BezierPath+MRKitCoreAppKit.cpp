/*
 * Builds and closes painter paths and fills them with a two-colour gradient. The fill packs both
 * colours and their differences into one array, samples the evaluator over it into gradient stops,
 * and paints through the current graphics context. The linear fill is the same route with
 * linearShadedColor as evaluator, which that route recognises by its address.
 */
#include "BezierPath+MRKitCoreAppKit.h"

#include "BezierPath+HVKitAdditions.h"

#include "Platform/Graphics/GraphicsContext.h"
#include "Platform/Graphics/PathDrawing.h"

#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace MRKitCoreAppKit {

void linearShadedColor(const double *data, const double *in, double *out)
{
    const double t = in[0];
    // A first red of 0.2 and a second of 0.8 store a difference of 0.6, so t = 0.5 gives 0.5.
    for (int i = 0; i < 4; ++i)
        out[i] = t * data[8 + i] + data[i];
}

QPainterPath bezierPathWithRoundedRect(const QRectF &rect, double cornerRadius)
{
    // The smallest integral rectangle containing the rect.
    const double left = std::floor(rect.left()), top = std::floor(rect.top());
    // A rect from x 10.3 to 20.6 gives left 10 and width 11, hence minX 10, midX 16 and maxX 21.
    const double width = std::ceil(rect.right()) - left, height = std::ceil(rect.bottom()) - top;
    const double x0 = left + 0.5, y0 = top + 0.5;
    const double minX = std::trunc(x0), midX = std::trunc(x0 + width / 2), maxX = std::trunc(x0 + width);
    const double minY = std::trunc(y0), midY = std::trunc(y0 + height / 2), maxY = std::trunc(y0 + height);
    QPainterPath path;
    // Each arc call takes a corner and then the middle of the next side, so the four must stay in
    // this order around the rectangle.
    path.moveTo(midX, minY);
    platform::addArcToPoint(path, QPointF(maxX, minY), QPointF(maxX, midY), cornerRadius);
    platform::addArcToPoint(path, QPointF(maxX, maxY), QPointF(midX, maxY), cornerRadius);
    platform::addArcToPoint(path, QPointF(minX, maxY), QPointF(minX, midY), cornerRadius);
    platform::addArcToPoint(path, QPointF(minX, minY), QPointF(midX, minY), cornerRadius);
    path.closeSubpath();
    return path;
}

QPainterPath bezierPathWithPoints(const QVariantList &points)
{
    return HVKitAdditions::bezierPathWithPoints(points);
}

void closePathBottomForRect(QPainterPath &path, const QRectF &rect)
{
    HVKitAdditions::closePathBottomForRect(path, rect);
}

void closePathTopForRect(QPainterPath &path, const QRectF &rect)
{
    // The first line leaves from the path's current point, so a curve should end at the rect's
    // max-x side for the outline not to cross itself.
    path.lineTo(rect.right(), rect.bottom());
    path.lineTo(rect.left(), rect.bottom());
    path.closeSubpath();
}

void fillRectUsingLinearGradientWithStartColor(const QPainterPath &path, const QColor &startColor,
                                               const QColor &endColor)
{
    customHorizontalFillWithCallbacks(path, HVShadingCallbacks{0, linearShadedColor, nullptr}, startColor, endColor);
}

void customHorizontalFillWithCallbacks(const QPainterPath &path, const HVShadingCallbacks &callbacks,
                                       const QColor &firstColor, const QColor &secondColor)
{
    QPainter *context = platform::GraphicsContext::current().painter;
    // These early returns also skip releaseInfo, which runs only after a fill.
    if (!context || !callbacks.evaluate || path.isEmpty())
        return;
    // An invalid colour counts as fully transparent black.
    const QColor first = firstColor.isValid() ? firstColor.toRgb() : QColor(0, 0, 0, 0);
    const QColor second = secondColor.isValid() ? secondColor.toRgb() : QColor(0, 0, 0, 0);
    HVShadingData data = {first.redF(),  first.greenF(),  first.blueF(),  first.alphaF(),
                          second.redF(), second.greenF(), second.blueF(), second.alphaF()};
    // The initialiser sets the first eight entries; the evaluator needs the last four as well.
    for (int i = 0; i < 4; ++i)
        data[8 + i] = data[4 + i] - data[i];
    const QRectF box = path.boundingRect();
    QLinearGradient gradient(0, box.top(), 0, box.bottom());
    // Not extended: outside the axis nothing of the path lies anyway, as it runs over the
    // path's bounds.
    gradient.setSpread(QGradient::PadSpread);
    // A linear evaluator needs its two ends only; others are followed in steps.
    const int steps = callbacks.evaluate == linearShadedColor ? 1 : 64;
    // 64 steps make 65 stops, with t exactly 0 at the first and 1 at the last.
    for (int step = 0; step <= steps; ++step) {
        const double t = double(step) / steps;
        double out[4] = {0, 0, 0, 0};
        callbacks.evaluate(data, &t, out);
        // An evaluator may overshoot the range of a colour component.
        auto component = [&](int i) { return float(std::clamp(out[i], 0.0, 1.0)); };
        gradient.setColorAt(t, QColor::fromRgbF(component(0), component(1), component(2), component(3)));
    }
    context->save();
    // Intersecting keeps the caller's own clip in force, and the restore below removes the path's
    // clip again.
    context->setClipPath(path, Qt::IntersectClip);
    context->fillPath(path, gradient);
    context->restore();
    // The data lives on this function's stack, so the callback must neither free it nor keep the
    // pointer.
    if (callbacks.releaseInfo)
        callbacks.releaseInfo(data);
}

} // namespace MRKitCoreAppKit
