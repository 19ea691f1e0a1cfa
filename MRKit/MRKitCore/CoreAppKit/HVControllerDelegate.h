#pragma once

class HVController;

// Told by a controller that its content should be loaded again.
class HVControllerDelegate
{
public:
    virtual ~HVControllerDelegate() = default;
    virtual void reloadController(HVController *controller) = 0;
};
