// Which way points and sections the map shows. The way points are offered in order of
// importance and each is taken only when its drawing rect overlaps none taken before, so that
// a dense network stays legible; the sections are those whose bounds meet the view.

#include "MapViewVisibleElements.h"

#include "HVBezierPathSketch.h"
#include "HVTaskQueue.h"
#include "MRModelController.h"
#include "MRRoute.h"
#include "MRSection.h"
#include "MRWayPoint.h"
#include "MapView.h"

#include <QHash>
#include <QPointer>
#include <QScopeGuard>

#include <cmath>

namespace MapViewVisibleElementsFile {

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

} // namespace MapViewVisibleElementsFile

using namespace MapViewVisibleElementsFile;

MapViewVisibleElements::MapViewVisibleElements(MapView &view)
    : _view(view)
{
    _visibleWayPoints.reserve(100);
    _visibleSections.reserve(100);
}

// ---- Visible elements ----

double MapViewVisibleElements::drawingSizeForWayPoint(const MRWayPoint *wayPoint, bool hilite, bool active) const
{
    double size = _view.settings().valueForScaleWithValue(13, true);
    if (hilite)
        size *= 1.25;
    if (!active && wayPoint && wayPoint->isUnnamed())
        size /= 2;
    return size;
}

CGRect MapViewVisibleElements::drawingRectForWayPoint(const std::shared_ptr<MRWayPoint> &wayPoint) const
{
    if (!wayPoint)
        return CGRectZero;
    if (const auto sketch = _view.sketches().sketchForWayPoint(wayPoint.get()))
        return CGRect::fromQRectF(sketch->bounds());
    const double size = drawingSizeForWayPoint(wayPoint.get(), true, true);
    const CGPoint p = _view.screenPointForGeoPoint(wayPoint->geoPosition());
    return CGRectMake(p.x - size / 2, p.y - size / 2, size, size);
}

std::optional<MapViewVisibleElements::WayPointSet>
MapViewVisibleElements::wayPointsIntersectingScreenRect(const CGRect &rect, const WayPointSet &set) const
{
    WayPointSet hits;
    for (const auto &wayPoint : set)
        if (overlaps(drawingRectForWayPoint(wayPoint), rect))
            hits.insert(wayPoint);
    if (hits.isEmpty())
        return std::nullopt;
    return hits;
}

void MapViewVisibleElements::addWayPointToNonOverlappingSet(const std::shared_ptr<MRWayPoint> &wayPoint, WayPointSet &set) const
{
    if (!wayPoint || set.contains(wayPoint))
        return;
    if (!wayPointsIntersectingScreenRect(drawingRectForWayPoint(wayPoint), set))
        set.insert(wayPoint);
}

void MapViewVisibleElements::addWayPointsToNonOverlappingSet(const QList<std::shared_ptr<MRWayPoint>> &wayPoints,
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

void MapViewVisibleElements::updateVisibleElements()
{
    const auto wayPointsBefore = _visibleWayPoints;
    const auto sectionsBefore = _visibleSections;
    const auto noteChange = qScopeGuard([&] {
        // The network layer draws again only where elements came or went.
        if (_visibleWayPoints != wayPointsBefore || _visibleSections != sectionsBefore)
            _view.painter().visibleSetChanged();
    });
    _visibleWayPoints.clear();
    const auto &modelController = _view.modelController();
    if (!modelController) {
        _visibleSections.clear();
        return;
    }
    const GeoRect bounds = _view.boundsGeoRect();
    const auto inRect = modelController->wayPointsInGeoRect(bounds);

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

    if (const auto &hilite = _view.elementSelection().hiliteWayPoint(); hilite && !_view.elementSelection().isSelectedWayPoint(hilite.get()))
        offer(hilite);
    for (const auto &wayPoint : modelController->selectedWayPoints())
        offer(wayPoint);
    const auto route = _view.preview().previewRoute();
    if (route) {
        offer(route->startWayPoint());
        offer(route->lastWayPoint());
        offerAll(route->arrangedWayPoints());
    }
    offerAll(inRect);

    _visibleSections.clear();
    const auto sections = modelController->sectionsWithGeoBoundsIntersectingGeoRect(bounds);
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
        modelController->setSectionsToState(MRModelController::Sections(_visibleSections.cbegin(), _visibleSections.cend()), 1);
}

void MapViewVisibleElements::scheduleDeferredUpdateVisibleElements()
{
    QPointer<MapView> weakView(&_view);
    HVTaskQueue::defaultMainQueue()->dispatchTaskMain(
        _view.taskKey(QStringLiteral("scheduleDeferredUpdateVisibleElements")), _view.face(), 0.1, [weakView] {
            if (weakView && !weakView->isDisposed())
                weakView->visibleElements().deferredUpdateVisibleElements();
        });
}

void MapViewVisibleElements::deferredUpdateVisibleElements()
{
    _view.updateVisibleElements();
    _view.setNeedsDisplay();
}

void MapViewVisibleElements::clear()
{
    _visibleWayPoints.clear();
    _visibleSections.clear();
}

// ---- Sets seen by the painter and the hit testing ----

std::optional<MapViewVisibleElements::WayPointSet> MapViewVisibleElements::visibleWayPoints() const
{
    if (_view.settings().isTrackNetworkVisible())
        return _visibleWayPoints;
    if (const auto route = _view.preview().previewRoute(); route && !route->isEmpty()) {
        const auto wayPoints = route->arrangedWayPoints();
        return WayPointSet(wayPoints.cbegin(), wayPoints.cend());
    }
    return std::nullopt;
}

std::optional<MapViewVisibleElements::SectionSet> MapViewVisibleElements::visibleSections() const
{
    if (_view.settings().isTrackNetworkVisible())
        return _visibleSections;
    if (const auto route = _view.preview().previewRoute(); route && !route->isEmpty()) {
        const auto &sections = route->sections();
        return SectionSet(sections.cbegin(), sections.cend());
    }
    return std::nullopt;
}
