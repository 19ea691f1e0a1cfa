#pragma once

#include "MapViewMode.h"

#include <cstdint>
#include <functional>
#include <memory>

class MRLayoutElementController;

// What the section and route layout modes share: a layout element controller, made when the
// mode starts and dropped when it ends, that takes the presses, the moves during a trace and
// Delete's and Escape's steps.
class MapViewLayoutMode : public MapViewMode
{
public:
    using MapViewMode::MapViewMode;

    // While the mode lasts (a space-bar scroll keeps it); nothing otherwise.
    const std::shared_ptr<MRLayoutElementController> &layoutElementController() const
    {
        return _layoutElementController;
    }
    // Runs an operation of the controller, if there is one; what it raises is shown to the user
    // and ends that operation only.
    void performLayoutOperation(const std::function<void(MRLayoutElementController &)> &operation);

    void mouseMoved(QMouseEvent *event, CGPoint point) override;
    void close() override;
    void dispose() override;
    bool canDeleteOwnStep() const override;
    bool isLayoutElementMode() const override { return true; }
    // The way points and sections a layout runs through.
    bool hilitesObjectClass(const QString &className) const override;

protected:
    // Makes the controller for the mode's kind of layout (MRLayoutElementController's modes).
    void startLayout(std::int32_t controllerMode);
    // Hands the press to the controller and tells a panel driving the map.
    void layoutMouseDown(QMouseEvent *event);

private:
    std::shared_ptr<MRLayoutElementController> _layoutElementController;
};
