#pragma once

#include "Platform/MapKit/Overlay.h"

#include <QPointF>
#include <QRectF>

#include <functional>
#include <memory>
#include <mutex>

class QPainter;

namespace platform {

// Draws one overlay of a map view, tile by tile. The view calls canDrawMapRect and drawMapRect
// on its worker threads, several tiles at once; subclasses keep whatever state they share
// behind their own queues or locks.
//
// Drawing happens in the renderer's coordinates: map points relative to the overlay's bounding
// rectangle's origin (rectForMapRect). The painter handed to drawMapRect is scaled so that one
// map point is zoomScale view points (and contentScaleFactor pixels per view point).
class OverlayRenderer : public std::enable_shared_from_this<OverlayRenderer>
{
public:
    // What the view gives a renderer so that it can ask for redraws from any thread: the map
    // rectangle and the zoom scale (0 for every scale) to draw again.
    using NeedsDisplayHandler = std::function<void(const MapRect &mapRect, double zoomScale)>;

    explicit OverlayRenderer(OverlayPtr overlay);
    virtual ~OverlayRenderer();
    OverlayRenderer(const OverlayRenderer &) = delete;
    OverlayRenderer &operator=(const OverlayRenderer &) = delete;

    const OverlayPtr &overlay() const { return _overlay; }

    // Whether the tile of the map rectangle can be drawn now; a renderer that answers no asks
    // for the redraw itself (setNeedsDisplayInMapRect) once it can. Yes here.
    virtual bool canDrawMapRect(const MapRect &mapRect, double zoomScale);
    virtual void drawMapRect(const MapRect &mapRect, double zoomScale, QPainter &context) = 0;

    // Drops what the view has drawn of the overlay (within the rectangle, at the scale) and has
    // it drawn again. Any thread.
    void setNeedsDisplay();
    void setNeedsDisplayInMapRect(const MapRect &mapRect);
    void setNeedsDisplayInMapRect(const MapRect &mapRect, double zoomScale);

    // The renderer's coordinates of a map point and a map rectangle.
    QPointF pointForMapPoint(MapPoint mapPoint) const;
    QRectF rectForMapRect(const MapRect &mapRect) const;
    MapPoint mapPointForPoint(QPointF point) const;
    MapRect mapRectForRect(const QRectF &rect) const;

    // Pixels per view point of the screen the view shows on: 1, or 2 on double-density screens.
    double contentScaleFactor() const;
    void setContentScaleFactor(double contentScaleFactor);
    // The opacity the view draws the overlay's tiles with.
    double alpha() const;
    void setAlpha(double alpha);

    // Set by the view that shows the renderer, cleared when it lets it go.
    void setNeedsDisplayHandler(NeedsDisplayHandler handler);

private:
    OverlayPtr _overlay;
    MapPoint _origin;
    mutable std::mutex _mutex;
    NeedsDisplayHandler _needsDisplayHandler;
    double _contentScaleFactor = 1;
    double _alpha = 1;
};

using OverlayRendererPtr = std::shared_ptr<OverlayRenderer>;

} // namespace platform
