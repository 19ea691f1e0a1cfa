#include "UXViewController.h"

#include "HVDebug.h"
#include "UXBaseView.h"

UXViewController::UXViewController(QWidget *parent)
    : platform::ViewController(parent)
{
}

UXViewController::UXViewController(const QString &nibName, platform::Bundle *nibBundle, QWidget *parent)
    : platform::ViewController(nibName, nibBundle, parent)
{
}

UXViewController::~UXViewController() = default;

void UXViewController::setView(QWidget *view)
{
    platform::ViewController::setView(view);
    if (!_didLoad)
        viewDidLoad();
}

void UXViewController::awakeFromNib()
{
    // A view built on demand (loadView) loads the controller as a view set from outside does.
    if (!_didLoad)
        viewDidLoad();
}

void UXViewController::viewDidLoad()
{
    _didLoad = true;
    if (auto *baseView = qobject_cast<UXBaseView *>(view()))
        baseView->setViewDelegate(this);
}

void UXViewController::dispose()
{
    _disposed = true;
}

void UXViewController::viewWillAppear(bool animated)
{
    if (_once_willInitiallyAppear)
        return;
    viewWillInitiallyAppear(animated);
    _once_willInitiallyAppear = true;
}

void UXViewController::viewWillInitiallyAppear(bool)
{
}

void UXViewController::viewDidAppear(bool)
{
}

void UXViewController::viewWillDisappear(bool)
{
}

void UXViewController::viewDidDisappear(bool)
{
}

void UXViewController::willMoveToParentViewController(platform::ViewController *)
{
}

void UXViewController::didMoveToParentViewController(platform::ViewController *)
{
}

void UXViewController::addChildViewController(platform::ViewController *child)
{
    if (!child) {
        HVDebugBreak(QStringLiteral("#ensure failed for parameter %1 != nil").arg(QStringLiteral("childController")));
        // Nothing to add: the platform's own step would only be handed nil.
        return;
    }
    auto *uxChild = qobject_cast<UXViewController *>(child);
    if (uxChild)
        uxChild->_willMoveToParentViewController(this);
    if (child->parentViewController())
        child->removeFromParentViewController();
    platform::ViewController::addChildViewController(child);
    if (child->parentViewController() != this)
        HVDebugBreak(QStringLiteral("%1 == %2 (%3 == %4)")
                         .arg(QStringLiteral("childController.parentViewController"), QStringLiteral("self"))
                         .arg(quintptr(child->parentViewController()))
                         .arg(quintptr(this)));
    if (uxChild)
        uxChild->_didMoveToParentViewController(this);
}

void UXViewController::removeFromParentViewController()
{
    _willMoveToParentViewController(nullptr);
    platform::ViewController::removeFromParentViewController();
    _didMoveToParentViewController(nullptr);
}

void UXViewController::_willMoveToParentViewController(platform::ViewController *parent)
{
    const qint64 before = _moveToParentViewControllerStack++;
    if (before == 0)
        willMoveToParentViewController(parent);
}

void UXViewController::_didMoveToParentViewController(platform::ViewController *parent)
{
    if (_moveToParentViewControllerStack <= 0) {
        HVDebugBreak(QStringLiteral("%1 > %2 (%3 > %4)")
                         .arg(QStringLiteral("_moveToParentViewControllerStack"), QStringLiteral("0"))
                         .arg(_moveToParentViewControllerStack)
                         .arg(0));
        // An unmatched "did" must not leave the gate below zero, where it would swallow the
        // announcements of every later move.
        return;
    }
    if (--_moveToParentViewControllerStack == 0)
        didMoveToParentViewController(parent);
}
