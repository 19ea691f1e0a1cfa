/*
 * Turns a polyline into a painter path in the renderer's coordinates, then fills and strokes it.
 * The path is built on first use and kept until it is invalidated or replaced; each drawing works
 * on its own copy and passes the whole line to the painter, whatever the tile. One recursive mutex
 * guards the path and the stroke properties. The setters request no redraw, so tiles already drawn
 * change after a call to setNeedsDisplay.
 */
#include "Platform/MapKit/PolylineRenderer.h"

#include <QPainter>

namespace platform {

// The base is initialised first and gets a copy of the pointer; moving it there would leave the
// member below null.
PolylineRenderer::PolylineRenderer(std::shared_ptr<PolylineOverlay> polyline)
    : OverlayRenderer(polyline)
    , _polylineOverlay(std::move(polyline))
{
}

const Polyline &PolylineRenderer::polyline() const
{
    // A reference is returned, so a missing overlay needs an empty line that outlives the call;
    // its path comes out empty.
    static const Polyline none;
    return _polylineOverlay ? _polylineOverlay->polyline() : none;
}

QColor PolylineRenderer::strokeColor() const
{
    std::lock_guard lock(_pathMutex);
    return _strokeColor;
}

void PolylineRenderer::setStrokeColor(const QColor &color)
{
    std::lock_guard lock(_pathMutex);
    _strokeColor = color;
}

QColor PolylineRenderer::fillColor() const
{
    std::lock_guard lock(_pathMutex);
    return _fillColor;
}

void PolylineRenderer::setFillColor(const QColor &color)
{
    std::lock_guard lock(_pathMutex);
    _fillColor = color;
}

double PolylineRenderer::lineWidth() const
{
    std::lock_guard lock(_pathMutex);
    return _lineWidth;
}

void PolylineRenderer::setLineWidth(double lineWidth)
{
    std::lock_guard lock(_pathMutex);
    _lineWidth = lineWidth;
}

Qt::PenCapStyle PolylineRenderer::lineCap() const
{
    std::lock_guard lock(_pathMutex);
    return _lineCap;
}

void PolylineRenderer::setLineCap(Qt::PenCapStyle cap)
{
    std::lock_guard lock(_pathMutex);
    _lineCap = cap;
}

Qt::PenJoinStyle PolylineRenderer::lineJoin() const
{
    std::lock_guard lock(_pathMutex);
    return _lineJoin;
}

void PolylineRenderer::setLineJoin(Qt::PenJoinStyle join)
{
    std::lock_guard lock(_pathMutex);
    _lineJoin = join;
}

QPainterPath PolylineRenderer::path()
{
    std::lock_guard lock(_pathMutex);
    // The lock is held throughout, so tiles drawn at once build the path a single time. createPath
    // locks again through setPath, hence the recursive mutex. An override has to end in setPath
    // too, or the path is never marked as made.
    if (!_hasPath)
        createPath();
    return _path;
}

void PolylineRenderer::createPath()
{
    QPainterPath path;
    const auto &points = polyline().points();
    for (std::size_t i = 0; i < points.size(); ++i) {
        const QPointF point = pointForMapPoint(points[i]);
        if (i == 0)
            path.moveTo(point);
        else
            path.lineTo(point);
    }
    setPath(path);
}

void PolylineRenderer::invalidatePath()
{
    std::lock_guard lock(_pathMutex);
    _path = {};
    _hasPath = false;
}

void PolylineRenderer::setPath(const QPainterPath &path)
{
    std::lock_guard lock(_pathMutex);
    _path = path;
    // A flag of its own lets an empty path count as made, so a line without points is not rebuilt
    // for each tile.
    _hasPath = true;
}

void PolylineRenderer::applyStrokePropertiesToContext(QPainter &context, double zoomScale) const
{
    // A width of 4 at zoom scale 0.5 makes a pen of 8 map points, which the scaled painter shows
    // as 4 view points. A width of 0, the default, is Qt's cosmetic pen, one pixel wide at any
    // scale.
    std::lock_guard lock(_pathMutex);
    // The width is in view points; the context draws in map points.
    QPen pen(_strokeColor, zoomScale > 0 ? _lineWidth / zoomScale : _lineWidth);
    pen.setCapStyle(_lineCap);
    pen.setJoinStyle(_lineJoin);
    context.setPen(pen);
    context.setBrush(Qt::NoBrush);
}

void PolylineRenderer::strokePath(const QPainterPath &path, QPainter &context) const
{
    // Uses the pen already on the context, so applyStrokePropertiesToContext must run before this.
    context.strokePath(path, context.pen());
}

void PolylineRenderer::fillPath(const QPainterPath &path, QPainter &context) const
{
    const QColor color = fillColor();
    // The fill colour starts out invalid, which means no fill until one is set.
    if (color.isValid())
        context.fillPath(path, color);
}

void PolylineRenderer::drawMapRect(const MapRect &, double zoomScale, QPainter &context)
{
    const QPainterPath stroke = path();
    // Also true for a path of one point, which holds a lone move.
    if (stroke.isEmpty())
        return;
    context.save();
    context.setRenderHint(QPainter::Antialiasing);
    // Filled first, so that the stroke lies on top of the fill's edge.
    fillPath(stroke, context);
    applyStrokePropertiesToContext(context, zoomScale);
    strokePath(stroke, context);
    context.restore();
}

} // namespace platform
