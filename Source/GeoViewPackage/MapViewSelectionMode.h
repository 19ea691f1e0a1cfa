#pragma once

#include "MapViewMode.h"

#include <memory>

class MRWayPoint;

// Selecting and dragging: a press selects the way point or section under it (Shift extends the
// way points, Command reaches an unselected section's track points) and a drag moves the
// selected way point or track point; a drag elsewhere is the base view's selection rectangle.
// A release on the pressed way point selects it, on another way point hands the two to the user
// delegate, and a double click announces the element.
class MapViewSelectionMode : public MapViewMode
{
public:
    using MapViewMode::MapViewMode;

    unsigned long identifier() const override;
    void didEnter() override;
    bool mouseDown(QMouseEvent *event) override;
    void mouseDragged(QMouseEvent *event, CGPoint dragPoint) override;
    bool mouseUp(QMouseEvent *event) override;
    bool deleteOwnStep() override;
    bool joinsSectionsOnDelete() const override { return true; }
    // Every class: a selection can take anything under the pointer.
    bool hilitesObjectClass(const QString &) const override { return true; }
    void forgetNetworkElements() override { _downWayPoint.reset(); }

    // Command held now, with or without an event at hand.
    static bool canMoveWayPoint();
    // Option held: the click turns the section labels to their next style.
    static bool inRotateSectionLabelMode(const QInputEvent *event);

private:
    // The selected way point the press was on, until the network changes.
    std::shared_ptr<MRWayPoint> _downWayPoint;
};
