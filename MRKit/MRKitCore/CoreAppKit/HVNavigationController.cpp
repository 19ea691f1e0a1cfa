/*
 * Keeps a stack of view controllers and shows the top one's view in a container. Push and pop
 * change the stack first, then tell the delegate, and leave the exchange of views to
 * replaceViewController(), which does nothing until the navigation controller has first appeared.
 * An exchange is either immediate or a sliding transition, and both end with the old view parked
 * under this widget and the new one filling the container. The stack holds guarded pointers, so
 * controllers deleted elsewhere simply drop out of it. Appearance calls are forwarded to the
 * visible controller.
 */
#include "HVNavigationController.h"

#include "HVDebug.h"
#include "HVNavigationControllerDelegate.h"
#include "View+LayoutConstraints.h"

#include "Platform/Dispatch/DispatchQueue.h"

#include <QParallelAnimationGroup>
#include <QPropertyAnimation>

#include <atomic>

namespace HVNavigationControllerTransitions {

const QString SubviewsKey = QStringLiteral("subviews");
const QString TypeKey = QStringLiteral("type");
const QString SubtypeKey = QStringLiteral("subtype");
const QString DurationKey = QStringLiteral("duration");
const QString PushType = QStringLiteral("push");
const QString FromRight = QStringLiteral("fromRight");
const QString FromLeft = QStringLiteral("fromLeft");

// One setting for the whole process. The function-local static is created on first use, so it does
// not depend on the initialisation order of other files.
std::atomic<int> &transitionsSetting()
{
    // -1: not set, decided by whether tests run.
    static std::atomic<int> setting{-1};
    return setting;
}

QVariantMap transition(const QString &subtype)
{
    // The duration is in seconds; runTransition() multiplies it by 1000, so 0.25 becomes 250 ms.
    return {{TypeKey, PushType}, {SubtypeKey, subtype}, {DurationKey, 0.25}};
}

} // namespace HVNavigationControllerTransitions

using namespace HVNavigationControllerTransitions;

HVNavigationController::HVNavigationController(HVViewController *rootViewController, QWidget *parent)
    : HVViewController(parent)
{
    HVEnsureNotNil(rootViewController);
    // Nested under the same key that runTransition() looks up; an entry stored elsewhere in the
    // map would be ignored and the defaults used.
    _pushAnimations = {{SubviewsKey, pushAnimation()}};
    _popAnimations = {{SubviewsKey, popAnimation()}};
    _modalTransitionStyle = 0;
    // Only records the root: nothing has appeared yet, so no view is asked for until the first
    // viewWillAppear().
    if (rootViewController)
        pushViewController(rootViewController, false);
}

HVNavigationController::~HVNavigationController()
{
    // Stopping an animation before its end does not emit finished, so the completion is not run on
    // a controller that is being destroyed.
    if (_transition)
        _transition->stop();
    // The base's destructor disposes; the stack goes first, as in dispose().
    _viewControllers.clear();
    _topViewController = nullptr;
}

bool HVNavigationController::transitionsEnabled()
{
    const int setting = transitionsSetting().load();
    // An explicit choice wins, in tests too; without one, transitions run except under tests.
    if (setting < 0)
        return !HVIsRunningTests();
    return setting != 0;
}

void HVNavigationController::setTransitionsEnabled(bool enabled)
{
    transitionsSetting().store(enabled ? 1 : 0);
}

QVariantMap HVNavigationController::pushAnimation()
{
    return transition(FromRight);
}

QVariantMap HVNavigationController::popAnimation()
{
    return transition(FromLeft);
}

QList<HVViewController *> HVNavigationController::viewControllers() const
{
    QList<HVViewController *> controllers;
    for (const QPointer<HVViewController> &controller : _viewControllers) {
        // A guarded pointer turns null when its controller is deleted; such entries are skipped,
        // so counts and the last element refer to living controllers.
        if (controller)
            controllers.append(controller);
    }
    return controllers;
}

void HVNavigationController::setViewControllers(const QList<HVViewController *> &viewControllers)
{
    // Replaces the list only. The top controller and the view on screen stay as they are until a
    // later step changes them.
    _viewControllers.clear();
    for (HVViewController *controller : viewControllers) {
        if (controller)
            _viewControllers.append(controller);
    }
}

bool HVNavigationController::canPopViewController() const
{
    // The root cannot be popped: a stack of one answers false, a stack of two true.
    return viewControllers().count() > 1;
}

HVViewController *HVNavigationController::visibleViewController() const
{
    // A modal controller takes precedence over the top of the stack and so receives the forwarded
    // appearance calls.
    return _modalViewController ? _modalViewController.data() : _topViewController.data();
}

void HVNavigationController::setLastViewControllerAsTop()
{
    const QList<HVViewController *> controllers = viewControllers();
    // With an empty stack the previous top is left unchanged.
    if (!controllers.isEmpty())
        _topViewController = controllers.last();
}

HVViewController *HVNavigationController::unsetLastViewControllerAsTop()
{
    // Controllers deleted by their owners leave no gap.
    setViewControllers(viewControllers());
    if (_viewControllers.isEmpty())
        return nullptr;
    HVViewController *removed = _viewControllers.takeLast();
    // The top stays null until setLastViewControllerAsTop() picks the new last one, so the two
    // calls belong together.
    _topViewController = nullptr;
    return removed;
}

void HVNavigationController::pushViewController(HVViewController *aViewController, bool animated)
{
    if (!HVEnsureNotNil(aViewController))
        return;
    // A controller can be on the stack only once; pushing it again changes nothing, and the
    // delegate is not told.
    if (viewControllers().contains(aViewController))
        return;

    // Linked before any view work, so the controller can already reach its navigation controller
    // when its view is loaded or told to appear.
    aViewController->setNavigationController(this);
    addBackBarButtonItemTo(aViewController);
    _viewControllers.append(aViewController);

    // Read before the next line replaces it; this is the controller whose view has to leave.
    HVViewController *old = _topViewController;
    setLastViewControllerAsTop();
    HVViewController *top = _topViewController;

    // The delegate stays for the whole change even when a call drops it.
    const std::shared_ptr<HVNavigationControllerDelegate> delegate = _delegate;
    if (delegate)
        delegate->navigationControllerWillShowViewController(this, top, animated);
    replaceViewController(old, top, true, animated);
    // For an animated change this comes once the transition has started, not when it has ended;
    // the controllers' own viewDidAppear() marks the end.
    if (delegate)
        delegate->navigationControllerDidShowViewController(this, top, animated);
}

HVViewController *HVNavigationController::popViewControllerAnimated(bool animated)
{
    const qsizetype count = viewControllers().count();
    // An empty stack is reported, whereas a lone root is refused quietly by the next check.
    if (count < 1)
        hvdebug::fail(HV_CHECK_SITE(false),
                      hvdebug::comparisonText("[self.viewControllers count]", ">=", "1", count, 1));
    if (!canPopViewController())
        return nullptr;

    // With A, B, C on the stack, C is taken off and B becomes the top. The pointer is guarded
    // because the delegate or an appearance call may delete C, and the method then answers null.
    QPointer<HVViewController> old = unsetLastViewControllerAsTop();
    setLastViewControllerAsTop();
    HVViewController *top = _topViewController;

    const std::shared_ptr<HVNavigationControllerDelegate> delegate = _delegate;
    if (delegate)
        delegate->navigationControllerWillShowViewController(this, top, animated);
    replaceViewController(old, top, false, animated);
    if (delegate)
        delegate->navigationControllerDidShowViewController(this, top, animated);
    return old;
}

void HVNavigationController::pushViewControllerWithName(const QString &aName, bool animated,
                                                        const std::function<void(HVViewController *)> &setupBlock)
{
    const std::shared_ptr<HVNavigationControllerDelegate> delegate = _delegate;
    if (!delegate)
        hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for self.delegate != nil");
    // Evaluated before the return so that a missing delegate and a missing name are both reported
    // in one call.
    const bool haveName = HVEnsureNotNil(aName);
    if (!delegate || !haveName)
        return;
    HVViewController *viewController = delegate->navigationControllerViewControllerForName(this, aName);
    if (!HVEnsureNotNil(viewController))
        return;
    // Runs before the push, so the controller is configured by the time its view is requested.
    if (setupBlock)
        setupBlock(viewController);
    pushViewController(viewController, animated);
}

HVViewController *HVNavigationController::pushViewControllerWithName(const QString &aName, bool animated)
{
    HVViewController *pushed = nullptr;
    // The block runs before the push, so the controller is returned even if it was on the stack
    // already and the push did nothing.
    pushViewControllerWithName(aName, animated, [&pushed](HVViewController *viewController) { pushed = viewController; });
    return pushed;
}

void HVNavigationController::addFillingSubview(QWidget *view)
{
    if (!_containerView || !view)
        return;
    const auto found = _fillConstraints.find(view);
    // Constraints from an earlier fill are dropped first; otherwise a second call for the same
    // view would leave two active sets and lose track of the first.
    if (found != _fillConstraints.end()) {
        platform::LayoutConstraint::deactivateConstraints(found.value());
        _fillConstraints.erase(found);
    }
    if (view->parentWidget() != _containerView)
        view->setParent(_containerView);
    // Gives the view its final size at once, without waiting for the constraints to be resolved.
    // They refer to the superview, so the parent has to be set before they are created.
    view->setGeometry(_containerView->rect());
    platform::setTranslatesAutoresizingMaskIntoConstraints(view, false);
    const platform::LayoutConstraintList constraints = LayoutConstraints::createConstraintsToFillSuperview(view);
    platform::LayoutConstraint::activateConstraints(constraints);
    _fillConstraints.insert(view, constraints);
    // Needed because setParent() hides a widget, and a parked view was hidden explicitly.
    view->show();
}

void HVNavigationController::parkView(QWidget *view)
{
    if (!view)
        return;
    const auto found = _fillConstraints.find(view);
    if (found != _fillConstraints.end()) {
        // The constraints tie the view to the container, so they must go before the view is moved
        // out of it.
        platform::LayoutConstraint::deactivateConstraints(found.value());
        _fillConstraints.erase(found);
    }
    view->hide();
    // The view stays a child of this widget and so lives on for a later return. The first test
    // keeps the controller from becoming its own parent.
    if (view != this && view->parentWidget() != this)
        view->setParent(this);
}

void HVNavigationController::runTransition(QWidget *oldView, QWidget *newView, const QVariantMap &animations,
                                           const std::function<void()> &completion)
{
    // Reaching the end emits finished, so the earlier completion runs here, synchronously, before
    // the new views are moved.
    if (_transition) {
        // A transition still running ends at once: its views go where it was taking them.
        _transition->setCurrentTime(_transition->totalDuration());
        _transition->stop();
    }

    const QVariantMap subviews = animations.value(SubviewsKey).toMap();
    const double duration = subviews.value(DurationKey, 0.25).toDouble();
    // Any subtype other than fromLeft, a missing one included, slides in from the right.
    const bool fromLeft = subviews.value(SubtypeKey).toString() == FromLeft;
    const QRect bounds = _containerView->rect();
    // With a width of 320, a push starts the new view at x = 320 and sends the old one to -320; a
    // pop starts it at -320 and sends the old one to 320.
    const int shift = fromLeft ? -bounds.width() : bounds.width();

    // The new view slides in from one side while the old one leaves on the other.
    newView->setParent(_containerView);
    newView->setGeometry(bounds.translated(shift, 0));
    newView->show();
    newView->raise();

    auto *group = new QParallelAnimationGroup(this);
    auto *entering = new QPropertyAnimation(newView, "pos", group);
    entering->setDuration(int(duration * 1000));
    entering->setStartValue(bounds.topLeft() + QPoint(shift, 0));
    entering->setEndValue(bounds.topLeft());
    entering->setEasingCurve(QEasingCurve::InOutQuad);
    if (oldView) {
        auto *leaving = new QPropertyAnimation(oldView, "pos", group);
        leaving->setDuration(int(duration * 1000));
        // Starts from where the old view is now, so it does not jump if it is not at the origin.
        leaving->setStartValue(oldView->pos());
        leaving->setEndValue(bounds.topLeft() - QPoint(shift, 0));
        leaving->setEasingCurve(QEasingCurve::InOutQuad);
    }
    connect(group, &QAbstractAnimation::finished, this, [completion] { completion(); });
    _transition = group;
    // The group deletes itself and its two child animations after stopping.
    group->start(QAbstractAnimation::DeleteWhenStopped);
}

void HVNavigationController::replaceViewController(HVViewController *oldvc, HVViewController *newvc, bool isPush,
                                                   bool animated)
{
    if (!HVEnsureNotNil(newvc))
        return;
    // Until the first appearance only the stack changes; viewWillAppear() then shows whichever
    // controller is on top.
    if (!_hasAppeared)
        return;
    if (!_containerView) {
        hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for self.containerView != nil");
        return;
    }

    QWidget *newView = newvc->view();
    if (!newView)
        return;
    // Sized before viewWillAppear(), so the controller sees the container's dimensions there.
    newView->setGeometry(_containerView->rect());

    if (oldvc)
        oldvc->viewWillDisappear(animated);
    newvc->viewWillAppear(animated);

    // Asking for view() could load it, so an old controller whose view was never loaded is left
    // without one.
    QWidget *oldView = oldvc && oldvc->UXViewController::isViewLoaded() ? oldvc->view() : nullptr;
    // With nothing to replace there is no transition, even for an animated call.
    if (!oldvc) {
        addFillingSubview(newView);
        newvc->viewDidAppear(animated);
        return;
    }

    // Guarded copies, because the completion may run much later, when any of these may have been
    // deleted. If both controllers share one view, the leaving view is null, so the shown view is
    // not parked.
    QPointer<HVViewController> oldController = oldvc;
    QPointer<HVViewController> newController = newvc;
    QPointer<QWidget> leavingView = oldView != newView ? oldView : nullptr;
    QPointer<QWidget> enteringView = newView;

    if (animated) {
        auto complete = [this, oldController, newController, leavingView, enteringView] {
            parkView(leavingView);
            addFillingSubview(enteringView);
            if (oldController)
                oldController->viewDidDisappear(true);
            if (newController)
                newController->viewDidAppear(true);
        };
        const QVariantMap &animations = isPush ? _pushAnimations : _popAnimations;
        if (transitionsEnabled()) {
            runTransition(leavingView, enteringView, animations, complete);
        } else {
            // The exchange happens at once; the completion keeps its place after the caller's
            // own steps, as it has after a real transition.
            parkView(leavingView);
            addFillingSubview(enteringView);
            // The completion captures this unguarded, so the queued block must first check that
            // the controller still exists.
            QPointer<HVNavigationController> self = this;
            platform::DispatchQueue::main()->async([self, complete] {
                if (self)
                    complete();
            });
        }
        return;
    }

    // The views are exchanged before the two calls below, so both controllers find the final
    // arrangement.
    parkView(leavingView);
    addFillingSubview(newView);
    oldvc->viewDidDisappear(false);
    newvc->viewDidAppear(false);
}

void HVNavigationController::viewWillAppear(bool animated)
{
    HVViewController::viewWillAppear(animated);
    if (!_hasAppeared) {
        // Set before the call below, which would otherwise return at once. That call sends
        // viewWillAppear() to the top itself, hence the early return.
        _hasAppeared = true;
        if (HVViewController *top = _topViewController)
            replaceViewController(nullptr, top, true, false);
        return;
    }
    if (HVViewController *visible = visibleViewController())
        visible->viewWillAppear(animated);
}

void HVNavigationController::viewDidAppear(bool animated)
{
    HVViewController::viewDidAppear(animated);
    if (HVViewController *visible = visibleViewController())
        visible->viewDidAppear(animated);
}

void HVNavigationController::viewWillDisappear(bool animated)
{
    HVViewController::viewWillDisappear(animated);
    if (HVViewController *visible = visibleViewController())
        visible->viewWillDisappear(animated);
}

void HVNavigationController::viewDidDisappear(bool animated)
{
    HVViewController::viewDidDisappear(animated);
    if (HVViewController *visible = visibleViewController())
        visible->viewDidDisappear(animated);
}

void HVNavigationController::dispose()
{
    // Only the references are dropped; the controllers on the stack are not disposed or deleted
    // here.
    _viewControllers.clear();
    _topViewController = nullptr;
    HVViewController::dispose();
}

void HVNavigationController::presentModalViewController(HVViewController *, bool)
{
}

void HVNavigationController::dismissModalViewControllerAnimated(bool)
{
}

void HVNavigationController::addBackBarButtonItemTo(HVViewController *)
{
}

// Tells whether a controller that has left the stack is still a child widget here and would be
// deleted along with its parent. One that is still on the stack, or null, answers false.
bool HVNavigationController::ownsPoppedViewController(const HVViewController *viewController) const
{
    if (!viewController)
        return false;
    for (const QPointer<HVViewController> &controller : _viewControllers) {
        if (controller == viewController)
            return false;
    }
    QWidget *parent = viewController->parentWidget();
    // The test for a parent matters while there is no container: two null pointers would compare
    // equal, and a parentless controller would count as owned.
    return parent == this || (parent && parent == _containerView);
}
