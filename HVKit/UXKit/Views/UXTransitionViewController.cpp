#include "UXTransitionViewController.h"

#include "View+LayoutConstraints.h"

#include "Platform/AppKit/ConstraintLayout.h"

namespace UXTransitionViewControllerDetail {

// Takes the child's view out of the container with the constraints that placed it there.
void removeFromContainer(QWidget *container, UXViewController *child, QWidget *childView)
{
    if (auto *layout = qobject_cast<platform::ConstraintLayout *>(container->layout())) {
        platform::LayoutConstraintList tied;
        for (const auto &constraint : layout->constraints()) {
            if (constraint->firstItem() == childView || constraint->secondItem() == childView)
                tied.push_back(constraint);
        }
        platform::LayoutConstraint::deactivateConstraints(tied);
    }
    if (childView->parentWidget() != container)
        return;
    // A view of its own goes back into its controller, so that it goes with the controller.
    if (childView != child)
        child->setView(childView);
    else
        childView->setParent(nullptr);
}

} // namespace UXTransitionViewControllerDetail

UXTransitionViewController::UXTransitionViewController(QWidget *parent)
    : UXViewController(parent)
{
}

UXTransitionViewController::~UXTransitionViewController()
{
    // The child shown is ours; its view may be a widget of its own outside our view.
    if (UXViewController *visible = _visibleViewController) {
        _visibleViewController = nullptr;
        if (visible->parentWidget() == nullptr || !isAncestorOf(visible))
            delete visible;
    }
}

void UXTransitionViewController::loadView()
{
    setView(new QWidget);
    _isViewLoaded = true;
}

void UXTransitionViewController::willRemoveViewController(UXViewController *viewController)
{
    if (_delegate)
        _delegate->transitionViewWillRemoveViewController(this, viewController);
}

void UXTransitionViewController::willDisplayViewController(UXViewController *viewController)
{
    if (_delegate)
        _delegate->transitionViewWillDisplayViewController(this, viewController);
}

void UXTransitionViewController::didDisplayViewController(UXViewController *viewController)
{
    if (_delegate)
        _delegate->transitionViewDidDisplayViewController(this, viewController);
}

void UXTransitionViewController::displayViewController(UXViewController *viewController, bool animated,
    const std::function<void()> &completion)
{
    Q_UNUSED(animated);
    if (viewController == _visibleViewController)
        return;

    UXViewController *oldViewController = _visibleViewController;
    if (oldViewController) {
        willRemoveViewController(oldViewController);
        oldViewController->willMoveToParentViewController(nullptr);
    }
    if (viewController) {
        QWidget *newView = viewController->view();
        addChildViewController(viewController);
        willDisplayViewController(viewController);
        LayoutConstraints::addSubviewAutoConstraintsWithInset(view(), newView, 0);
    }
    _visibleViewController = viewController;

    if (oldViewController) {
        if (QWidget *oldView = oldViewController->view())
            UXTransitionViewControllerDetail::removeFromContainer(view(), oldViewController, oldView);
        oldViewController->removeFromParentViewController();
    }
    if (viewController) {
        viewController->didMoveToParentViewController(this);
        didDisplayViewController(viewController);
    }
    if (completion)
        completion();
}
