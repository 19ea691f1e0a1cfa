// Which way points and sections of the network are visible, and the paint: the layers in a
// fixed order over the background the base classes draw, each painted by the view's painter
// (MapViewPainter), the markers and the route slider's marker between them.
//
// Sketches (MapViewSketches) are recorded once and replayed: a scroll moves them by its offset,
// only a new grid or zoom level rebuilds them. The visible sets, and with them the sections'
// interaction states, are computed by updateVisibleElements(); a drawing pass only reads them.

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

namespace MapViewDrawing {

bool rectsIntersect(const CGRect &a, const CGRect &b)
{
    return CGRectGetMinX(a) < CGRectGetMaxX(b) && CGRectGetMinX(b) < CGRectGetMaxX(a) && CGRectGetMinY(a) < CGRectGetMaxY(b)
           && CGRectGetMinY(b) < CGRectGetMaxY(a);
}

bool pointInRect(CGPoint point, const CGRect &rect)
{
    return point.x >= CGRectGetMinX(rect) && point.x < CGRectGetMaxX(rect) && point.y >= CGRectGetMinY(rect)
           && point.y < CGRectGetMaxY(rect);
}

// The member test of the non-overlapping set: a rect without extent counts by its origin.
bool overlaps(const CGRect &member, const CGRect &rect)
{
    if (member.size.width == 0 || member.size.height == 0)
        return pointInRect(member.origin, rect);
    return rectsIntersect(member, rect);
}

// The drawing rects of a non-overlapping set in buckets of a grid, so that offering thousands
// of way points tests each against its neighbours only, not against the whole set.
class OverlapGrid
{
public:
    static constexpr double CellSize = 64.0;

    bool hits(const CGRect &rect) const
    {
        bool hit = false;
        forCells(rect, [&](qint64 key) {
            if (hit)
                return;
            const auto found = _cells.constFind(key);
            if (found == _cells.constEnd())
                return;
            for (const CGRect &member : *found)
                if (overlaps(member, rect)) {
                    hit = true;
                    return;
                }
        });
        return hit;
    }
    void insert(const CGRect &rect)
    {
        const CGRect cellRect = rect.size.width == 0 || rect.size.height == 0 ? CGRect{rect.origin, {0, 0}} : rect;
        forCells(cellRect, [&](qint64 key) { _cells[key].append(rect); });
    }

private:
    template <typename F>
    static void forCells(const CGRect &rect, F &&f)
    {
        const auto cell = [](double v) { return qint64(std::floor(v / CellSize)); };
        const qint64 x0 = cell(CGRectGetMinX(rect)), x1 = cell(CGRectGetMaxX(rect));
        const qint64 y0 = cell(CGRectGetMinY(rect)), y1 = cell(CGRectGetMaxY(rect));
        // A rect larger than the view (a bogus position) is put in one cell rather than millions.
        if (x1 - x0 > 64 || y1 - y0 > 64) {
            f((x0 << 32) ^ (y0 & 0xffffffff));
            return;
        }
        for (qint64 x = x0; x <= x1; ++x)
            for (qint64 y = y0; y <= y1; ++y)
                f((x << 32) ^ (y & 0xffffffff));
    }
    QHash<qint64, QList<CGRect>> _cells;
};

} // namespace MapViewDrawing

using namespace MapViewDrawing;

// ---- Scale ----

double MapView::valueForScaleWithValue(double value, bool withZoom) const
{
    if (_scale == 1.0)
        return value;
    return withZoom ? value * std::sqrt(_scale) : value * _scale;
}

// ---- Visible elements ----

double MapView::drawingSizeForWayPoint(const MRWayPoint *wayPoint, bool hilite, bool active) const
{
    double size = valueForScaleWithValue(13, true);
    if (hilite)
        size *= 1.25;
    if (!active && wayPoint && wayPoint->isUnnamed())
        size /= 2;
    return size;
}

CGRect MapView::drawingRectForWayPoint(const std::shared_ptr<MRWayPoint> &wayPoint) const
{
    if (!wayPoint)
        return CGRectZero;
    if (const auto sketch = _sketches.sketchForWayPoint(wayPoint.get()))
        return CGRect::fromQRectF(sketch->bounds());
    const double size = drawingSizeForWayPoint(wayPoint.get(), true, true);
    const CGPoint p = screenPointForGeoPoint(wayPoint->geoPosition());
    return CGRectMake(p.x - size / 2, p.y - size / 2, size, size);
}

std::optional<MapView::WayPointSet> MapView::wayPointsIntersectingScreenRect(const CGRect &rect,
                                                                             const WayPointSet &set) const
{
    WayPointSet hits;
    for (const auto &wayPoint : set)
        if (overlaps(drawingRectForWayPoint(wayPoint), rect))
            hits.insert(wayPoint);
    if (hits.isEmpty())
        return std::nullopt;
    return hits;
}

void MapView::addWayPointToNonOverlappingSet(const std::shared_ptr<MRWayPoint> &wayPoint, WayPointSet &set) const
{
    if (!wayPoint || set.contains(wayPoint))
        return;
    if (!wayPointsIntersectingScreenRect(drawingRectForWayPoint(wayPoint), set))
        set.insert(wayPoint);
}

void MapView::addWayPointsToNonOverlappingSet(const QList<std::shared_ptr<MRWayPoint>> &wayPoints,
                                              WayPointSet &set) const
{
    // Named way points win against the unnamed ones of the same batch.
    for (const auto &wayPoint : wayPoints)
        if (wayPoint && !wayPoint->isUnnamed())
            addWayPointToNonOverlappingSet(wayPoint, set);
    for (const auto &wayPoint : wayPoints)
        if (wayPoint && wayPoint->isUnnamed())
            addWayPointToNonOverlappingSet(wayPoint, set);
}

void MapView::updateVisibleElements()
{
    GeoView::updateVisibleElements();
    const auto wayPointsBefore = _visibleWayPoints;
    const auto sectionsBefore = _visibleSections;
    const auto noteChange = qScopeGuard([&] {
        // The network layer draws again only where elements came or went.
        if (_visibleWayPoints != wayPointsBefore || _visibleSections != sectionsBefore)
            _painter.visibleSetChanged();
    });
    _visibleWayPoints.clear();
    if (!_modelController) {
        _visibleSections.clear();
        return;
    }
    const GeoRect bounds = boundsGeoRect();
    const auto inRect = _modelController->wayPointsInGeoRect(bounds);

    // The same offers as addWayPointToNonOverlappingSet, through a grid of the rects taken.
    OverlapGrid grid;
    const auto offer = [&](const std::shared_ptr<MRWayPoint> &wayPoint) {
        if (!wayPoint || _visibleWayPoints.contains(wayPoint))
            return;
        const CGRect rect = drawingRectForWayPoint(wayPoint);
        if (grid.hits(rect))
            return;
        _visibleWayPoints.insert(wayPoint);
        grid.insert(rect);
    };
    const auto offerAll = [&](const QList<std::shared_ptr<MRWayPoint>> &wayPoints) {
        for (const auto &wayPoint : wayPoints)
            if (wayPoint && !wayPoint->isUnnamed())
                offer(wayPoint);
        for (const auto &wayPoint : wayPoints)
            if (wayPoint && wayPoint->isUnnamed())
                offer(wayPoint);
    };

    if (const auto &hilite = _elementSelection.hiliteWayPoint();
        hilite && !_elementSelection.isSelectedWayPoint(hilite.get()))
        offer(hilite);
    for (const auto &wayPoint : _modelController->selectedWayPoints())
        offer(wayPoint);
    const auto route = previewRoute();
    if (route) {
        offer(route->startWayPoint());
        offer(route->lastWayPoint());
        offerAll(route->arrangedWayPoints());
    }
    offerAll(inRect);

    _visibleSections.clear();
    const auto sections = _modelController->sectionsWithGeoBoundsIntersectingGeoRect(bounds);
    for (const auto &section : sections)
        _visibleSections.insert(section);
    if (route)
        for (const auto &section : route->sections())
            if (section)
                _visibleSections.insert(section);
    // The visible sections take interaction state 1 here, once per new visible set, not in
    // every drawing pass: the state change re-sorts the model's sections, which a paint must
    // not do.
    if (!_visibleSections.isEmpty())
        _modelController->setSectionsToState(MRModelController::Sections(_visibleSections.cbegin(), _visibleSections.cend()), 1);
}

void MapView::scheduleDeferredUpdateVisibleElements()
{
    QPointer<MapView> weakSelf(this);
    HVTaskQueue::defaultMainQueue()->dispatchTaskMain(taskKey(QStringLiteral("scheduleDeferredUpdateVisibleElements")),
                                                      face(), 0.1, [weakSelf] {
                                                          if (weakSelf && !weakSelf->isDisposed())
                                                              weakSelf->deferredUpdateVisibleElements();
                                                      });
}

void MapView::deferredUpdateVisibleElements()
{
    updateVisibleElements();
    setNeedsDisplay();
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
        const double width = valueForScaleWithValue(3, false);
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

