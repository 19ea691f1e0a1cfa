#include "UXNavigationController.h"

#include "HVDebug.h"
#include "UXFrameView.h"
#include "View+LayoutConstraints.h"

#include "Platform/AppKit/ConstraintLayout.h"

#include <QParallelAnimationGroup>
#include <QPauseAnimation>
#include <QPropertyAnimation>

namespace UXNavigationControllerDetail {

const QString kSubviewsKey = QStringLiteral("subviews");
// Marks the controllers whose appearance calls come from the navigation controller alone.
constexpr char kAppearanceManagedProperty[] = "appearanceManagedByContainer";
// The slide runs inside an animation group of this length; the swap completes when it ends.
constexpr int kAnimationGroupMilliseconds = 500;

void reportIfDisposed(const UXViewController *controller)
{
    if (controller->isDisposed())
        HVDebugBreak(QStringLiteral("#ensure failed for %1").arg(QStringLiteral("!(self.isDisposed)")));
}

} // namespace UXNavigationControllerDetail

using namespace UXNavigationControllerDetail;

UXNavigationController::UXNavigationController(UXViewController *rootViewController, QWidget *parent)
    : UXViewController(parent)
{
    UXNavigationController_setup();
    pushViewController(rootViewController, false);
}

UXNavigationController::~UXNavigationController()
{
    if (_runningTransition)
        _runningTransition->stop();
    const QList<QPointer<UXViewController>> owned = _ownedViewControllers;
    _ownedViewControllers.clear();
    _viewControllers.clear();
    for (const QPointer<UXViewController> &controller : owned)
        delete controller.data();
}

void UXNavigationController::UXNavigationController_setup()
{
    _viewControllers.clear();
    _pushAnimation.clear();
    _popAnimation.clear();
}

UXViewTransition UXNavigationController::createPushAnimationTransition() const
{
    UXViewTransition transition;
    transition.subtype = UXViewTransition::FromRight;
    transition.duration = 0.25;
    return transition;
}

UXViewTransition UXNavigationController::createPopAnimationTransition() const
{
    UXViewTransition transition;
    transition.subtype = UXViewTransition::FromLeft;
    transition.duration = 0.25;
    return transition;
}

QHash<QString, UXViewTransition> UXNavigationController::pushAnimation() const
{
    if (_pushAnimation.isEmpty())
        _pushAnimation.insert(kSubviewsKey, createPushAnimationTransition());
    return _pushAnimation;
}

QHash<QString, UXViewTransition> UXNavigationController::popAnimation() const
{
    if (_popAnimation.isEmpty())
        _popAnimation.insert(kSubviewsKey, createPopAnimationTransition());
    return _popAnimation;
}

QList<UXViewController *> UXNavigationController::viewControllers() const
{
    QList<UXViewController *> controllers;
    for (const QPointer<UXViewController> &controller : _viewControllers) {
        if (controller)
            controllers.append(controller);
    }
    return controllers;
}

void UXNavigationController::setViewControllers(const QList<UXViewController *> &viewControllers)
{
    // Controllers the new stack leaves out belong to the caller again.
    for (const QPointer<UXViewController> &controller : _viewControllers) {
        if (controller && !viewControllers.contains(controller.data()))
            _ownedViewControllers.removeAll(controller);
    }
    _viewControllers.clear();
    for (UXViewController *controller : viewControllers) {
        if (!controller)
            continue;
        _viewControllers.append(controller);
        if (!_ownedViewControllers.contains(controller))
            _ownedViewControllers.append(controller);
    }
}

UXViewController *UXNavigationController::topViewController() const
{
    for (qsizetype i = _viewControllers.size() - 1; i >= 0; --i) {
        if (_viewControllers.at(i))
            return _viewControllers.at(i);
    }
    return nullptr;
}

QAbstractAnimation *UXNavigationController::runningTransition() const
{
    return _runningTransition;
}

void UXNavigationController::pushViewController(UXViewController *viewController, bool animated)
{
    reportIfDisposed(this);
    if (!viewController || _viewControllers.contains(viewController))
        return;
    UXViewController *oldTop = topViewController();
    _viewControllers.append(viewController);
    if (!_ownedViewControllers.contains(viewController))
        _ownedViewControllers.append(viewController);
    UXViewController *newTop = topViewController();
    if (_delegate)
        _delegate->navigationControllerWillShowViewController(this, newTop, animated);
    replaceViewController(oldTop, newTop, OperationPush, animated);
    if (_delegate)
        _delegate->navigationControllerDidShowViewController(this, newTop, animated);
}

UXViewController *UXNavigationController::popViewControllerAnimated(bool animated)
{
    const QList<UXViewController *> stack = viewControllers();
    if (stack.size() < 1)
        HVDebugBreak(QStringLiteral("%1 >= %2 (%3 >= %4)")
                         .arg(QStringLiteral("self.viewControllers.count"), QStringLiteral("1"))
                         .arg(stack.size())
                         .arg(1));
    reportIfDisposed(this);
    UXViewController *popped = stack.isEmpty() ? nullptr : stack.last();
    if (popped) {
        _viewControllers.removeAll(QPointer<UXViewController>(popped));
        _ownedViewControllers.removeAll(QPointer<UXViewController>(popped));
    }
    UXViewController *newTop = topViewController();
    if (_delegate)
        _delegate->navigationControllerWillShowViewController(this, newTop, animated);
    replaceViewController(popped, newTop, OperationPop, animated);
    if (_delegate)
        _delegate->navigationControllerDidShowViewController(this, newTop, animated);
    return popped;
}

void UXNavigationController::finishRunningTransition()
{
    // A swap that starts while a slide runs ends that slide first, so that its controllers hear
    // their did-appear and did-disappear before the next swap's will-calls.
    if (_runningTransition && _runningTransition->state() == QAbstractAnimation::Running)
        _runningTransition->setCurrentTime(_runningTransition->totalDuration());
}

void UXNavigationController::removeShownView(UXViewController *viewController, QWidget *view)
{
    if (!view)
        return;
    if (_contentView) {
        if (auto *layout = qobject_cast<platform::ConstraintLayout *>(_contentView->layout())) {
            platform::LayoutConstraintList tied;
            for (const auto &constraint : layout->constraints()) {
                if (constraint->firstItem() == view || constraint->secondItem() == view)
                    tied.push_back(constraint);
            }
            platform::LayoutConstraint::deactivateConstraints(tied);
        }
    }
    if (view->parentWidget() == _contentView) {
        // A view of its own goes back into its controller, so that it goes with the controller.
        if (viewController && view != viewController)
            viewController->setView(view);
        else
            view->setParent(nullptr);
    }
    // Off the stack, the controller hears of its appearance from its widget again; only now,
    // so that leaving the content view does not tell it a second time.
    if (viewController && !_viewControllers.contains(viewController))
        viewController->setProperty(kAppearanceManagedProperty, QVariant());
}

void UXNavigationController::replaceViewController(UXViewController *oldViewController,
    UXViewController *newViewController, Operation operation, bool animated)
{
    if (isDisposed() || !_appeared)
        return;
    if (!_contentView) {
        HVDebugBreak(QStringLiteral("#ensure failed for %1 != nil").arg(QStringLiteral("_contentView")));
        return;
    }
    finishRunningTransition();

    QWidget *oldView = oldViewController ? oldViewController->view() : nullptr;
    QWidget *newView = newViewController ? newViewController->view() : nullptr;
    if (newViewController)
        newViewController->setProperty(kAppearanceManagedProperty, true);
    if (newView)
        newView->setGeometry(_contentView->rect());
    if (oldViewController)
        oldViewController->viewWillDisappear(animated);
    if (newViewController)
        newViewController->viewWillAppear(animated);

    if (!oldView) {
        if (newView)
            LayoutConstraints::addSubviewAutoConstraintsWithInset(_contentView, newView, 0);
        if (newViewController)
            newViewController->viewDidAppear(animated);
        return;
    }

    if (!animated) {
        removeShownView(oldViewController, oldView);
        if (newView)
            LayoutConstraints::addSubviewAutoConstraintsWithInset(_contentView, newView, 0);
        oldViewController->viewDidDisappear(false);
        if (newViewController)
            newViewController->viewDidAppear(false);
        return;
    }

    const UXViewTransition transition =
        (operation == OperationPush ? pushAnimation() : popAnimation()).value(kSubviewsKey);
    if (newView)
        LayoutConstraints::addSubviewAutoConstraintsWithInset(_contentView, newView, 0);
    const int width = _contentView->width();
    const int towards = transition.subtype == UXViewTransition::FromRight ? 1 : -1;
    const int slideMilliseconds = int(transition.duration * 1000.0);

    auto *group = new QParallelAnimationGroup(this);
    if (newView) {
        auto *slideIn = new QPropertyAnimation(newView, "pos", group);
        slideIn->setDuration(slideMilliseconds);
        slideIn->setStartValue(QPoint(towards * width, 0));
        slideIn->setEndValue(QPoint(0, 0));
        newView->move(towards * width, 0);
    }
    auto *slideOut = new QPropertyAnimation(oldView, "pos", group);
    slideOut->setDuration(slideMilliseconds);
    slideOut->setStartValue(QPoint(0, 0));
    slideOut->setEndValue(QPoint(-towards * width, 0));
    group->addAnimation(new QPauseAnimation(kAnimationGroupMilliseconds, group));

    QPointer<UXViewController> oldController = oldViewController;
    QPointer<UXViewController> newController = newViewController;
    QPointer<QWidget> oldViewKept = oldView;
    connect(group, &QAbstractAnimation::finished, this, [this, oldController, newController, oldViewKept, animated]() {
        _runningTransition = nullptr;
        removeShownView(oldController, oldViewKept);
        if (oldController)
            oldController->viewDidDisappear(animated);
        if (newController)
            newController->viewDidAppear(animated);
    });
    _runningTransition = group;
    group->start(QAbstractAnimation::DeleteWhenStopped);
}

void UXNavigationController::viewWillAppear(bool animated)
{
    UXViewController::viewWillAppear(animated);
    if (!_appeared) {
        _appeared = true;
        // A controller shown as a widget appears before anyone asked for its view.
        view();
        replaceViewController(nullptr, topViewController(), OperationPush, false);
        return;
    }
    if (UXViewController *visible = visibleViewController())
        visible->viewWillAppear(animated);
}

void UXNavigationController::viewDidAppear(bool animated)
{
    UXViewController::viewDidAppear(animated);
    if (UXViewController *visible = visibleViewController())
        visible->viewDidAppear(animated);
}

void UXNavigationController::viewWillDisappear(bool animated)
{
    UXViewController::viewWillDisappear(animated);
    if (UXViewController *visible = visibleViewController())
        visible->viewWillDisappear(animated);
}

void UXNavigationController::viewDidDisappear(bool animated)
{
    UXViewController::viewDidDisappear(animated);
    if (UXViewController *visible = visibleViewController())
        visible->viewDidDisappear(animated);
}

void UXNavigationController::dispose()
{
    if (_runningTransition)
        _runningTransition->stop();
    for (const QPointer<UXViewController> &controller : _viewControllers) {
        if (controller)
            controller->dispose();
    }
    _viewControllers.clear();
    UXViewController::dispose();
}

void UXNavigationController::loadView()
{
    auto *root = new UXFrameView(QRectF());
    setView(root);
    auto *clipView = new QWidget;
    LayoutConstraints::addSubviewAutoConstraintsWithInset(root, clipView, 0);
    auto *content = new QWidget;
    LayoutConstraints::addSubviewAutoConstraintsWithInset(clipView, content, 0);
    _contentView = content;
}
