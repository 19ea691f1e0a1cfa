#pragma once

class SportActivityController;

// Told by the sport-activity controller to show its figures afresh.
class SportActivityControllerDelegate
{
public:
    virtual ~SportActivityControllerDelegate() = default;
    virtual void reloadController(SportActivityController *controller) = 0;
};
