#pragma once

#include <QString>

class HVNavigationController;
class HVViewController;

// Told before and after a navigation controller shows a new top view controller, and asked for
// the view controllers of named pushes.
class HVNavigationControllerDelegate
{
public:
    virtual ~HVNavigationControllerDelegate() = default;
    virtual void navigationControllerWillShowViewController(HVNavigationController *, HVViewController *, bool) {}
    virtual void navigationControllerDidShowViewController(HVNavigationController *, HVViewController *, bool) {}
    // A new view controller for the name; nullptr when the delegate knows no such name.
    virtual HVViewController *navigationControllerViewControllerForName(HVNavigationController *, const QString &)
    {
        return nullptr;
    }
};
