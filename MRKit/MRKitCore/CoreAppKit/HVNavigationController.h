#pragma once

#include "HVViewController.h"

#include "Platform/AppKit/LayoutConstraint.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QVariantMap>

#include <functional>
#include <memory>

class HVNavigationControllerDelegate;
class QAbstractAnimation;

// A stack of view controllers whose top one's view fills a container view, with a sliding
// transition between them: push, pop, a delegate told before and after each change, a root that
// cannot be popped, and named pushes whose controllers the delegate makes. A controller on the
// stack closes itself with close(), which pops it.
//
// Until the navigation controller first appears, pushes and pops change only the stack. From
// then on each exchanges the views in the container.
//
// The stack does not own its controllers' widgets: a view that leaves the container is kept,
// hidden, as a child of the navigation controller, so the controllers it showed live as long as
// it does; a controller that closes itself off the top is deleted once it is popped and disposed.
// Main thread only.
class HVNavigationController : public HVViewController
{
    Q_OBJECT

public:
    explicit HVNavigationController(HVViewController *rootViewController, QWidget *parent = nullptr);
    ~HVNavigationController() override;

    // Whether the transitions of animated pushes and pops run. Off while tests run: the views
    // are exchanged at once and the transition's completion comes from the main queue.
    static bool transitionsEnabled();
    static void setTransitionsEnabled(bool enabled);

    void pushViewController(HVViewController *aViewController, bool animated);
    // The popped controller (its navigation controller stays set), or nullptr for the root alone
    // or an empty stack.
    HVViewController *popViewControllerAnimated(bool animated);
    // The modal view controller when there is one, else the top view controller.
    HVViewController *visibleViewController() const;

    bool canPopViewController() const;
    void pushViewControllerWithName(const QString &aName, bool animated,
                                    const std::function<void(HVViewController *)> &setupBlock);
    HVViewController *pushViewControllerWithName(const QString &aName, bool animated);

    // The first time: marks the controller appeared and shows the top view controller; later,
    // passed to the visible view controller, as are the other three.
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    // Empties the stack; the controllers are not disposed by it.
    void dispose() override;

    // Modal presentation is not offered: these do nothing.
    void presentModalViewController(HVViewController *viewController, bool animated);
    void dismissModalViewControllerAnimated(bool animated);
    void addBackBarButtonItemTo(HVViewController *viewController);

    // The transitions: a push from the right (push) and from the left (pop), 0.25 s.
    static QVariantMap pushAnimation();
    static QVariantMap popAnimation();
    void setLastViewControllerAsTop();
    HVViewController *unsetLastViewControllerAsTop();
    // Exchanges the old controller's view (or nothing) for the new one's in the container.
    void replaceViewController(HVViewController *oldvc, HVViewController *newvc, bool isPush, bool animated);

    QWidget *containerView() const { return _containerView; }
    void setContainerView(QWidget *containerView) { _containerView = containerView; }
    const std::shared_ptr<HVNavigationControllerDelegate> &delegate() const { return _delegate; }
    void setDelegate(const std::shared_ptr<HVNavigationControllerDelegate> &delegate) { _delegate = delegate; }
    QList<HVViewController *> viewControllers() const;
    void setViewControllers(const QList<HVViewController *> &viewControllers);
    HVViewController *topViewController() const { return _topViewController; }
    HVViewController *modalViewController() const { return _modalViewController; }
    int modalTransitionStyle() const { return _modalTransitionStyle; }
    void setModalTransitionStyle(int style) { _modalTransitionStyle = style; }
    // {"subviews": transition}
    const QVariantMap &pushAnimations() const { return _pushAnimations; }
    void setPushAnimations(const QVariantMap &animations) { _pushAnimations = animations; }
    const QVariantMap &popAnimations() const { return _popAnimations; }
    void setPopAnimations(const QVariantMap &animations) { _popAnimations = animations; }

    bool hasAppeared() const { return _hasAppeared; }
    // Whether a transition is running.
    bool isTransitioning() const { return !_transition.isNull(); }
    // Whether the controller, off the stack, is kept by this navigation controller alone.
    bool ownsPoppedViewController(const HVViewController *viewController) const;

private:
    // Puts the view into the container, filling it.
    void addFillingSubview(QWidget *view);
    // Takes the view out of the container and keeps it hidden.
    void parkView(QWidget *view);
    void runTransition(QWidget *oldView, QWidget *newView, const QVariantMap &animations,
                       const std::function<void()> &completion);

    std::shared_ptr<HVNavigationControllerDelegate> _delegate;
    QPointer<QWidget> _containerView;
    bool _hasAppeared = false;
    QList<QPointer<HVViewController>> _viewControllers;
    QPointer<HVViewController> _topViewController;
    QPointer<HVViewController> _modalViewController;
    int _modalTransitionStyle = 0;
    QVariantMap _pushAnimations;
    QVariantMap _popAnimations;
    QHash<QWidget *, platform::LayoutConstraintList> _fillConstraints;
    QPointer<QAbstractAnimation> _transition;
};
