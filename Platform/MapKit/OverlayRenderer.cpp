/*
 * Converts between map points and the renderer's own coordinates, which differ by a fixed offset,
 * and keeps the settings and the redraw handler shared between threads. One mutex guards the scale
 * factor, the opacity and the handler; the overlay and the offset are set in the constructor and
 * read without it. The redraw requests funnel into the overload that takes a zoom scale, which
 * does nothing while no handler is set.
 */
#include "Platform/MapKit/OverlayRenderer.h"

#include <algorithm>
#include <cmath>

namespace platform {

OverlayRenderer::OverlayRenderer(OverlayPtr overlay)
    : _overlay(std::move(overlay))
{
    if (_overlay) {
        const MapRect bounds = _overlay->boundingMapRect();
        // A null or infinite rectangle, such as that of a polyline without points, has no usable
        // corner, so the origin keeps its default.
        if (!mapRectIsNull(bounds) && std::isfinite(bounds.origin.x) && std::isfinite(bounds.origin.y))
            _origin = bounds.origin;
    }
}

OverlayRenderer::~OverlayRenderer() = default;

bool OverlayRenderer::canDrawMapRect(const MapRect &, double)
{
    return true;
}

void OverlayRenderer::setNeedsDisplay()
{
    setNeedsDisplayInMapRect(MapRectWorld, 0);
}

void OverlayRenderer::setNeedsDisplayInMapRect(const MapRect &mapRect)
{
    setNeedsDisplayInMapRect(mapRect, 0);
}

void OverlayRenderer::setNeedsDisplayInMapRect(const MapRect &mapRect, double zoomScale)
{
    // Copied under the lock but called after its release: the mutex is not recursive, so a handler
    // that read alpha() would otherwise deadlock.
    NeedsDisplayHandler handler;
    {
        std::lock_guard lock(_mutex);
        handler = _needsDisplayHandler;
    }
    if (handler)
        handler(mapRect, zoomScale);
}

QPointF OverlayRenderer::pointForMapPoint(MapPoint mapPoint) const
{
    return {mapPoint.x - _origin.x, mapPoint.y - _origin.y};
}

QRectF OverlayRenderer::rectForMapRect(const MapRect &mapRect) const
{
    // With the origin at (100, 50), a rectangle at (130, 70) lands at (30, 20). The size stays as
    // it is, because scaling is the painter's part.
    return {mapRect.origin.x - _origin.x, mapRect.origin.y - _origin.y, mapRect.size.width, mapRect.size.height};
}

MapPoint OverlayRenderer::mapPointForPoint(QPointF point) const
{
    return {point.x() + _origin.x, point.y() + _origin.y};
}

MapRect OverlayRenderer::mapRectForRect(const QRectF &rect) const
{
    return {{rect.x() + _origin.x, rect.y() + _origin.y}, {rect.width(), rect.height()}};
}

double OverlayRenderer::contentScaleFactor() const
{
    std::lock_guard lock(_mutex);
    return _contentScaleFactor;
}

void OverlayRenderer::setContentScaleFactor(double contentScaleFactor)
{
    std::lock_guard lock(_mutex);
    // Zero, negative and NaN values all fail the comparison and become 1.
    _contentScaleFactor = contentScaleFactor > 0 ? contentScaleFactor : 1;
}

double OverlayRenderer::alpha() const
{
    std::lock_guard lock(_mutex);
    return _alpha;
}

void OverlayRenderer::setAlpha(double alpha)
{
    std::lock_guard lock(_mutex);
    _alpha = std::clamp(alpha, 0.0, 1.0);
}

void OverlayRenderer::setNeedsDisplayHandler(NeedsDisplayHandler handler)
{
    std::lock_guard lock(_mutex);
    _needsDisplayHandler = std::move(handler);
}

} // namespace platform
