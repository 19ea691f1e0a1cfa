#pragma once

#include "UXTransitionViewControllerDelegate.h"
#include "UXViewController.h"

#include <QPointer>

#include <functional>

// Shows one child controller at a time and swaps it for another on request, following the
// containment order (will-move, add, did-move) and telling its delegate at each stage.
//
// It owns the child it shows while it shows it; a child swapped out belongs to the caller again.
class UXTransitionViewController : public UXViewController
{
    Q_OBJECT

public:
    explicit UXTransitionViewController(QWidget *parent = nullptr);
    ~UXTransitionViewController() override;

    UXViewController *visibleViewController() const { return _visibleViewController; }
    // Not owned; whoever sets it clears it before it goes away.
    UXTransitionViewControllerDelegate *delegate() const { return _delegate; }
    void setDelegate(UXTransitionViewControllerDelegate *delegate) { _delegate = delegate; }

    bool isViewLoaded() const { return _isViewLoaded; }

    // Shows the controller (nullptr shows none) in place of the visible one, at once whatever
    // the animated flag, then calls the completion. Showing the visible controller again does
    // nothing and calls nothing.
    void displayViewController(UXViewController *viewController, bool animated,
        const std::function<void()> &completion = {});

    // Tell the delegate, when there is one, about a stage of the swap.
    void willRemoveViewController(UXViewController *viewController);
    void willDisplayViewController(UXViewController *viewController);
    void didDisplayViewController(UXViewController *viewController);

protected:
    // A plain view.
    void loadView() override;

private:
    QPointer<UXViewController> _visibleViewController;
    bool _isViewLoaded = false;
    UXTransitionViewControllerDelegate *_delegate = nullptr;
};
