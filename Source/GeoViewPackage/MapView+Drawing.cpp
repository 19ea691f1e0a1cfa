// The paint: the layers in a fixed order over the background the base classes draw, each
// painted by the view's painter (MapViewPainter), the markers and the route slider's marker
// between them.
//
// Sketches (MapViewSketches) are recorded once and replayed: a scroll moves them by its offset,
// only a new grid or zoom level rebuilds them. The visible sets, and with them the sections'
// interaction states, are taken by MapViewVisibleElements when the view updates its visible
// elements; a drawing pass only reads them.

#include "MapView.h"

#include "HUDSlider.h"

#include "Color+HVLabelColor.h"
#include "GeoUtils.h"
#include "HVBezierPathSketch.h"
#include "HVDebug.h"
#include "HVExtendedArrayController.h"
#include "HVImageBlitBatch.h"
#include "HVTaskQueue.h"
#include "HVUserDefaults.h"
#include "LocalizedDistanceFormatter.h"
#include "LocalizedLengthFormatter.h"
#include "MRModelController.h"
#include "MRRoute.h"
#include "MRSection.h"
#include "MRTrack.h"
#include "MRTrackPoint.h"
#include "MRWayPoint.h"
#include "MapMarker.h"
#include "UXGraphicsContext+Drawing.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Graphics/Color.h"
#include "Platform/Graphics/GraphicsContext.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QPaintEngine>
#include <QPainterPath>
#include <QRegion>
#include <QScopeGuard>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_set>

// ---- Visible elements ----

void MapView::updateVisibleElements()
{
    GeoView::updateVisibleElements();
    _visibleElements.updateVisibleElements();
}

// ---- Caches ----

void MapView::flushDisplayCaches()
{
    _sketches.forgetAll();
    _painter.flushNetworkLayer();
}

void MapView::updateScreenCoordinates()
{
    GeoView::updateScreenCoordinates();
    flushDisplayCaches();
}

void MapView::updateScreenCoordinatesWithOffset(CGPoint offset)
{
    GeoView::updateScreenCoordinatesWithOffset(offset);
    if (!HVIsZeroGeoPoint(_lastGeoPoint)) {
        _lastGeoPoint.x += offset.x;
        _lastGeoPoint.y += offset.y;
    }
    _currentPoint.x += offset.x;
    _currentPoint.y += offset.y;
    // The sketches follow the pan, and the network layer shifts its picture by it at the next
    // paint.
    const QPointF delta = offset.toQPointF();
    _sketches.updateCachedPathsWithOffset(delta);
    _painter.networkLayerMoved(delta);
}

void MapView::setZoomLevel(long zoomLevel)
{
    if (zoomLevel == _zoomLevel)
        return;
    flushDisplayCaches();
    GeoView::setZoomLevel(zoomLevel);
}

// ---- Drawing ----

void MapView::drawRect(const QRectF &dirtyRect)
{
    GeoView::drawRect(dirtyRect);
    const CGRect dirty = CGRect::fromQRectF(dirtyRect);
    QPainter *painter = platform::GraphicsContext::current().painter;
    if (painter)
        painter->setRenderHint(QPainter::Antialiasing);
    _markers.drawMapMarkers(dirty, MapMarker::BelowNetworkLayer);
    _painter.drawGuidesForMovedBitmap();
    _painter.drawHiliteTrackInRect(dirty);
    const bool layered = _painter.drawNetworkThroughLayer();
    if (!layered)
        _painter.drawSections(dirty);
    _painter.drawPreviewRouteInRect(dirty);
    if (!layered || !_painter.networkLayerHoldsWayPoints())
        _painter.drawWayPointsInRect(dirty);
    _markers.drawMapMarkers(dirty, MapMarker::AboveWayPointsLayer);
    drawRouteLapPoints();
    _trackAnimations.drawAnimationTrackCurrentProgress();
    _routeSlider.drawRouteSliderCurrentProgress();
    _markers.drawMapMarkers(dirty, MapMarker::TopLayer);
    if (_highlighted && painter) {
        const double width = _settings.valueForScaleWithValue(3, false);
        const CGRect r = CGRectInset(activeVisibleRect(), width / 2, width / 2);
        painter->save();
        painter->setPen(QPen(platform::alternateSelectedControlColor(), width));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(r.toQRectF());
        painter->restore();
    }
    drawOverlaysRect(dirty);
    _emptyMessage.drawEmptyMessageView(dirty);
}

