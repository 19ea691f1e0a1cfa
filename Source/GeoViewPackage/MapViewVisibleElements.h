#pragma once

#include "CGGeometry.h"

#include <QList>
#include <QSet>

#include <memory>
#include <optional>

class MapView;
class MRSection;
class MRWayPoint;

// Which way points and sections of the network the map shows: the way points that do not
// overlap one another on screen, the highlighted and selected first, named before unnamed, and
// the sections whose bounds meet the view, each with the preview route's. The sets are taken
// anew when the view moves or the network changes, never during a paint; the painter and the
// hit testing only read them. The view owns this object.
class MapViewVisibleElements
{
public:
    using WayPointSet = QSet<std::shared_ptr<MRWayPoint>>;
    using SectionSet = QSet<std::shared_ptr<MRSection>>;

    explicit MapViewVisibleElements(MapView &view);
    MapViewVisibleElements(const MapViewVisibleElements &) = delete;
    MapViewVisibleElements &operator=(const MapViewVisibleElements &) = delete;

    // The sets the last update took, whether or not the track network is shown.
    const WayPointSet &wayPoints() const { return _visibleWayPoints; }
    const SectionSet &sections() const { return _visibleSections; }
    // With the track network shown the visible sets; else the preview route's; else nothing.
    std::optional<WayPointSet> visibleWayPoints() const;
    std::optional<SectionSet> visibleSections() const;

    // The view's updateVisibleElements after the base's: takes both sets anew and gives the
    // visible sections interaction state 1.
    void updateVisibleElements();
    void scheduleDeferredUpdateVisibleElements();
    void deferredUpdateVisibleElements();
    // The view's teardown lets go of the elements.
    void clear();

    double drawingSizeForWayPoint(const MRWayPoint *wayPoint, bool hilite, bool active) const;
    CGRect drawingRectForWayPoint(const std::shared_ptr<MRWayPoint> &wayPoint) const;
    std::optional<WayPointSet> wayPointsIntersectingScreenRect(const CGRect &rect, const WayPointSet &set) const;
    void addWayPointToNonOverlappingSet(const std::shared_ptr<MRWayPoint> &wayPoint, WayPointSet &set) const;
    void addWayPointsToNonOverlappingSet(const QList<std::shared_ptr<MRWayPoint>> &wayPoints, WayPointSet &set) const;

private:
    MapView &_view;
    WayPointSet _visibleWayPoints;
    SectionSet _visibleSections;
};
