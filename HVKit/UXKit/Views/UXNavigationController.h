#pragma once

#include "UXNavigationControllerDelegate.h"
#include "UXViewController.h"
#include "UXViewTransition.h"

#include <QHash>
#include <QList>
#include <QPointer>

class QAbstractAnimation;

// Keeps a stack of view controllers and shows the top one, sliding the new view in from the
// right on a push and from the left on a pop, and tells its delegate before and after each
// change. Nothing is shown before the controller first appears; from then on every push and pop
// swaps the shown view.
//
// The controllers it shows hear of their appearance from it alone, not from their widgets' show
// and hide events. The navigation controller owns the controllers on its stack and deletes those it still holds
// when it goes; a popped controller belongs to the caller again.
class UXNavigationController : public UXViewController
{
    Q_OBJECT

public:
    // The codes of a view swap.
    enum Operation { OperationPush = 1, OperationPop = 2 };

    // Pushes the root without animation.
    explicit UXNavigationController(UXViewController *rootViewController, QWidget *parent = nullptr);
    ~UXNavigationController() override;

    // Bottom first; the last is the top.
    QList<UXViewController *> viewControllers() const;
    // Replaces the stack; later pushes and pops change the new one. Swaps no view. Controllers
    // left out belong to the caller again.
    void setViewControllers(const QList<UXViewController *> &viewControllers);
    // nullptr when the stack is empty.
    UXViewController *topViewController() const;
    UXViewController *visibleViewController() const { return topViewController(); }

    // Not owned; whoever sets it clears it before it goes away.
    UXNavigationControllerDelegate *delegate() const { return _delegate; }
    void setDelegate(UXNavigationControllerDelegate *delegate) { _delegate = delegate; }

    // A controller already on the stack is not pushed again.
    void pushViewController(UXViewController *viewController, bool animated);
    // Answers the popped controller, not disposed; nullptr from an empty stack.
    UXViewController *popViewControllerAnimated(bool animated);

    // Shows the new controller's view in place of the old one's; either may be nullptr.
    void replaceViewController(UXViewController *oldViewController, UXViewController *newViewController,
        Operation operation, bool animated);

    // The slides of a push and of a pop; subclasses may change them.
    virtual UXViewTransition createPushAnimationTransition() const;
    virtual UXViewTransition createPopAnimationTransition() const;
    // The content view's animations, under the key "subviews".
    QHash<QString, UXViewTransition> pushAnimation() const;
    QHash<QString, UXViewTransition> popAnimation() const;

    // The view inside which the top controller's view is shown; nullptr before the view loads.
    QWidget *contentView() const { return _contentView; }
    // The animated swap under way, nullptr when none; lets its owner follow or finish it.
    QAbstractAnimation *runningTransition() const;

    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    // Disposes every controller still on the stack, bottom first, and empties the stack.
    void dispose() override;

protected:
    void UXNavigationController_setup();
    // A frame view holding a clip view holding the content view, each filling the one around it.
    void loadView() override;

private:
    void finishRunningTransition();
    void removeShownView(UXViewController *viewController, QWidget *view);

    QList<QPointer<UXViewController>> _viewControllers;
    // Controllers this controller deletes when it goes: those on the stack, and those the
    // stack held when it was disposed.
    QList<QPointer<UXViewController>> _ownedViewControllers;
    QPointer<QWidget> _contentView;
    // Made on first use, so that a subclass's slides count.
    mutable QHash<QString, UXViewTransition> _pushAnimation;
    mutable QHash<QString, UXViewTransition> _popAnimation;
    bool _appeared = false;
    UXNavigationControllerDelegate *_delegate = nullptr;
    QPointer<QAbstractAnimation> _runningTransition;
};
