#pragma once

class UXNavigationController;
class UXViewController;

// Told before and after the navigation controller shows another controller. Both calls are
// optional: the defaults do nothing.
class UXNavigationControllerDelegate
{
public:
    virtual ~UXNavigationControllerDelegate() = default;

    virtual void navigationControllerWillShowViewController(UXNavigationController *navigationController,
        UXViewController *viewController, bool animated)
    {
        (void)navigationController;
        (void)viewController;
        (void)animated;
    }
    // Arrives as soon as the swap has started, before an animated slide ends.
    virtual void navigationControllerDidShowViewController(UXNavigationController *navigationController,
        UXViewController *viewController, bool animated)
    {
        (void)navigationController;
        (void)viewController;
        (void)animated;
    }
};
