#pragma once

class HVWindowController;

// Told before a window controller closes and after it has been disposed. Both are optional.
class HVWindowControllerDelegate
{
public:
    virtual ~HVWindowControllerDelegate() = default;
    virtual void windowControllerWillClose(HVWindowController *controller);
    virtual void windowControllerDidClose(HVWindowController *controller);
};
