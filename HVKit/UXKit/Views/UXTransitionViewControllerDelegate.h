#pragma once

class UXTransitionViewController;
class UXViewController;

// Told at each stage of a swap of the transition controller's child; all three are required.
class UXTransitionViewControllerDelegate
{
public:
    virtual ~UXTransitionViewControllerDelegate() = default;

    virtual void transitionViewWillRemoveViewController(UXTransitionViewController *transitionView,
        UXViewController *viewController) = 0;
    virtual void transitionViewWillDisplayViewController(UXTransitionViewController *transitionView,
        UXViewController *viewController) = 0;
    virtual void transitionViewDidDisplayViewController(UXTransitionViewController *transitionView,
        UXViewController *viewController) = 0;
};
