/*
 * Runs a view controller's life from closed to open and back to closed and disposed. open() or
 * viewDidAppear() opens it; close() pops it if it is on top of its navigation controller, tells
 * the context, tears the bindings down and disposes it. Bindings are set up in awake() or in
 * awakeFromNib(), depending on usesControllerContext(), so that answer must not change during the
 * controller's life. An opened controller has to be closed before it is disposed or destroyed,
 * since both check _isClosed.
 */
#include "HVViewController.h"

#include "HVDebug.h"
#include "HVNavigationController.h"
#include "HVStringLocalizer.h"
#include "HVViewControllerContext.h"
#include "HVViewControllerContextCoordinator.h"

#include <QShowEvent>
#include <QThread>

HVViewController::HVViewController(QWidget *parent)
    : UXViewController(parent)
{
    setup();
}

HVViewController::HVViewController(const QString &nibName, platform::Bundle *nibBundle, QWidget *parent)
    : UXViewController(nibName, nibBundle, parent)
{
    setup();
}

HVViewController::~HVViewController()
{
    // Virtual calls made here reach this class's versions, not a subclass's. A subclass whose
    // teardownBindings() matters must have been closed or disposed before its destruction gets
    // this far.
    dispose();
    HVEnsure(_isClosed);
}

void HVViewController::setup()
{
    _isClosed = true;
    _disposingState = HVDisposingStateInitialized;
    _disposingAllocationThread = QThread::currentThread();
    flush();
}

void HVViewController::awake()
{
    HVDisposing::awake();
    if (usesControllerContext())
        setupBindings();
}

void HVViewController::configureForAwake(const std::function<void()> &block)
{
    // The view comes first so that the block can work on it. Without a context, loading the view
    // has already set up the bindings when the block runs; with one, they follow in awake(), after
    // the block.
    view();
    HVDisposing::configureForAwake(block);
}

void HVViewController::dispose()
{
    HVEnsure(_isClosed);
    // close() disposes and the destructor disposes again; this makes the second call stop after
    // the closed check.
    if (HVDisposing::isDisposed())
        return;
    _viewDidAppearBlock = nullptr;
    // Runs before the state turns to disposed, so an override still works on a live controller. On
    // the way through close() this is the second teardown, so overrides must bear being called
    // twice.
    teardownBindings();
    _disposingState = HVDisposingStateDisposed;
    flush();
    _HVDisposingDisposeControllerHandler(this);
    UXViewController::dispose();
}

void HVViewController::open(QObject *)
{
    _isClosed = false;
    _isCancelled = false;
}

bool HVViewController::canClose() const
{
    if (_navigationController)
        return _navigationController->canPopViewController();
    return true;
}

void HVViewController::close(QObject *)
{
    if (!canClose())
        return;

    // Kept across the pop: the controller's link to the navigation controller stays set.
    QPointer<HVNavigationController> navigationController = _navigationController;
    // Read before the pop, which changes the top. With A below B and B closing, B is the top here;
    // after the pop A is the top and hears willCloseViewController(), then
    // didCloseViewController() once B is torn down.
    const bool wasTop = navigationController && navigationController->topViewController() == this;
    if (wasTop) {
        navigationController->popViewControllerAnimated(true);
        if (HVViewController *top = navigationController->topViewController())
            top->willCloseViewController(this);
    }

    if (usesControllerContext() && _controllerContext)
        _controllerContext->willCloseViewController(this);

    // Focus inside the closing view would keep keys going to a view that is gone.
    if (UXViewController::isViewLoaded()) {
        QWidget *ownView = view();
        QWidget *focus = ownView ? ownView->window()->focusWidget() : nullptr;
        if (ownView && focus && (focus == ownView || ownView->isAncestorOf(focus)))
            focus->clearFocus();
    }

    teardownBindings();
    // Must precede dispose(), which expects a closed controller.
    _isClosed = true;
    _isVisible = false;

    if (wasTop && navigationController) {
        // The top is looked up again, because the hooks and the teardown in between may have
        // changed the stack.
        if (HVViewController *top = navigationController->topViewController())
            top->didCloseViewController(this);
    }

    // Comes after the last hook, so the controllers told above still see an undisposed one.
    // Deletion below is only queued, as this method and its callers are still running on the
    // object.
    dispose();

    // A popped controller that the navigation controller kept is not kept by anyone any more.
    if (wasTop && navigationController && navigationController->ownsPoppedViewController(this))
        deleteLater();
}

void HVViewController::cancel(QObject *sender)
{
    // Set before closing so that the hooks called by close() can read it. It stays set when
    // canClose() refuses; open() clears it.
    _isCancelled = true;
    close(sender);
}

void HVViewController::closeView(QObject *sender)
{
    close(sender);
}

bool HVViewController::isVisibleView(const QWidget *view) const
{
    return platform::ViewController::viewHasWindow(view);
}

void HVViewController::willCloseViewController(HVViewController *)
{
}

void HVViewController::didCloseViewController(HVViewController *)
{
}

void HVViewController::viewWillAppear(bool animated)
{
    UXViewController::viewWillAppear(animated);
}

void HVViewController::viewDidAppear(bool animated)
{
    UXViewController::viewDidAppear(animated);
    // Both flags are set before the block, so it finds the controller visible and open. The block
    // is kept and runs again at the next appearance.
    _isVisible = true;
    _isClosed = false;
    if (_viewDidAppearBlock) {
        // A copy: the block may replace itself.
        const std::function<void()> block = _viewDidAppearBlock;
        block();
    }
}

void HVViewController::viewWillDisappear(bool animated)
{
    UXViewController::viewWillDisappear(animated);
    _isVisible = false;
}

void HVViewController::viewDidDisappear(bool animated)
{
    UXViewController::viewDidDisappear(animated);
}

std::shared_ptr<HVViewControllerContextCoordinator> HVViewController::contextCoordinator() const
{
    if (!_controllerContext) {
        hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for self.controllerContext != nil");
        return nullptr;
    }
    return _controllerContext->contextCoordinator();
}

void HVViewController::didReceiveMemoryWarning()
{
    if (usesControllerContext() && _controllerContext)
        _controllerContext->didReceiveMemoryWarning();
}

QString HVViewController::localizedStringForKey(const QString &key)
{
    return HVStringLocalizer::localize(key, QStringLiteral("Localizable"), &HVStringLocalizer::frameworkBundle());
}

void HVViewController::setControllerContext(const std::shared_ptr<HVViewControllerContext> &context)
{
    _controllerContext = context;
}

HVNavigationController *HVViewController::navigationController() const
{
    return _navigationController;
}

void HVViewController::setNavigationController(HVNavigationController *navigationController)
{
    _navigationController = navigationController;
}

void HVViewController::viewDidLoad()
{
    if (HVDisposing::isDisposed())
        hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for !(self.isDisposed)");
    UXViewController::viewDidLoad();
    if (QWidget *ownView = view())
        HVStringLocalizer::localizeView(ownView, this);
}

void HVViewController::awakeFromNib()
{
    UXViewController::awakeFromNib();
    if (!usesControllerContext())
        setupBindings();
}

void HVViewController::showEvent(QShowEvent *event)
{
    if (_navigationController) {
        // Calling QWidget directly skips the UI layer's handling, so one showing is not announced
        // twice to a controller on a stack.
        QWidget::showEvent(event);
        return;
    }
    UXViewController::showEvent(event);
}

void HVViewController::hideEvent(QHideEvent *event)
{
    if (_navigationController) {
        QWidget::hideEvent(event);
        return;
    }
    UXViewController::hideEvent(event);
}
