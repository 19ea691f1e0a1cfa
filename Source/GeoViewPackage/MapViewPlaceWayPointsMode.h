#pragma once

#include "MapViewMode.h"

#include "CGGeometry.h"

#include <memory>

class MRWayPoint;

// Placing way points: a click adds a way point where no other stands and selects it; on a
// section only a click with Command places one, by splitting the section there.
class MapViewPlaceWayPointsMode : public MapViewMode
{
public:
    using MapViewMode::MapViewMode;

    unsigned long identifier() const override;
    void didEnter() override;
    bool mouseUp(QMouseEvent *event) override;
    void updateCursor(const QInputEvent *event) override;
    bool joinsSectionsOnDelete() const override { return true; }
    // Sections only: a click on one places a way point on it, a way point is never taken.
    bool hilitesObjectClass(const QString &className) const override;

    // The way point the click at the view point placed (splitting a section with Command), or
    // nothing with the user warned why.
    std::shared_ptr<MRWayPoint> performInteractionForPlaceWayPoint(const QInputEvent *event, CGPoint point);
    // A new way point at the view point, with the default perimeter, added with undo and
    // selected; nothing, with a warning, where none may stand.
    std::shared_ptr<MRWayPoint> performPlaceWayPointOperation(CGPoint point);
};
