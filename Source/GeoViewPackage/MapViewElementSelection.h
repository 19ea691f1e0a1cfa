#pragma once

#include "GeoUtils.h"
#include "HVShape.h"

#include <QList>

#include <memory>

class MapView;
class MRSection;
class MRWayPoint;
class QInputEvent;
class QString;

// The way point and section the user has selected on the map, which the model controller keeps,
// and the one under the pointer, highlighted while the mode lets the pointer highlight. The view
// owns this object; finding what lies under a point and redrawing it stay with the view.
class MapViewElementSelection
{
public:
    explicit MapViewElementSelection(MapView &view)
        : _view(view)
    {
    }
    MapViewElementSelection(const MapViewElementSelection &) = delete;
    MapViewElementSelection &operator=(const MapViewElementSelection &) = delete;

    // ---- Highlight ----

    bool canHiliteObjectClass(const QString &className) const;
    void hiliteForMouse(CGPoint point, const QInputEvent *event);
    // The painter reads these for every element it draws.
    const std::shared_ptr<MRWayPoint> &hiliteWayPoint() const { return _hiliteWayPoint; }
    const std::shared_ptr<MRSection> &hiliteSection() const { return _hiliteSection; }
    CGPoint hiliteScreenPoint() const { return _hiliteScreenPoint; }
    // A drag in the route layout highlights the way point under the pointer; a changed network,
    // a new preview route and hiding the track network drop the highlight.
    void setHiliteWayPoint(const std::shared_ptr<MRWayPoint> &wayPoint) { _hiliteWayPoint = wayPoint; }
    void setHiliteSection(const std::shared_ptr<MRSection> &section) { _hiliteSection = section; }

    // ---- Selection ----

    std::shared_ptr<MRWayPoint> anySelectedWayPoint() const;
    void setSelectedWayPoint(const std::shared_ptr<MRWayPoint> &wayPoint);
    bool isSelectedWayPoint(const MRWayPoint *wayPoint) const;
    std::shared_ptr<MRSection> selectedSection() const;
    void setSelectedSection(const std::shared_ptr<MRSection> &section);
    bool isSelectedsection(const std::shared_ptr<MRSection> &section) const;
    bool performSelectWayPoint(const std::shared_ptr<MRWayPoint> &wayPoint);
    bool performSelectSection(const std::shared_ptr<MRSection> &section);
    QList<std::shared_ptr<MRSection>> sectionsContainingWayPoints(const QList<std::shared_ptr<MRWayPoint>> &wayPoints) const;

private:
    MapView &_view;
    std::shared_ptr<MRSection> _hiliteSection;
    std::shared_ptr<MRWayPoint> _hiliteWayPoint;
    CGPoint _hiliteScreenPoint = HVNotFoundPoint;
};
