/*
 * Drives one popover at a time through showing, closing and being dropped. A showing first cancels
 * any pending one and takes the close block; it then reuses a closed popover directly or waits on
 * a timer before making a new one. Closing arrives either from the popover, through
 * popoverDidClose(), or from the owner, through dismissWithCompletionHandler(); both drop the
 * popover first and run the close block after. Blocks are moved out of their members before they
 * run, which is what keeps each to a single run.
 */
#include "HVPopoverController.h"

#include "HVDebug.h"
#include "HVDispatchTimer.h"
#include "Popover+HVKitAdditions.h"
#include "View+HVKitAdditions.h"

#include "Platform/AppKit/ViewController.h"

#include <QWidget>

HVPopoverController::HVPopoverController(platform::ViewController *contentViewController)
    : _contentViewController(contentViewController)
{
}

// The delegate is cleared before the delete, so the popover cannot call back into a controller
// that is being destroyed. No block runs here; dispose() is the way to close with the close block
// run.
HVPopoverController::~HVPopoverController()
{
    if (_delayedPresentPopoverTimer)
        _delayedPresentPopoverTimer->dispose();
    if (_popover) {
        _popover->setDelegate(nullptr);
        delete _popover.data();
    }
}

platform::ViewController *HVPopoverController::contentViewController() const
{
    return _contentViewController.data();
}

QWidget *HVPopoverController::contentView() const
{
    return _contentViewController ? _contentViewController->view() : nullptr;
}

void HVPopoverController::showRelativeToView(QWidget *view, platform::Popover::Edge preferredEdge,
                                             Block completionHandler)
{
    if (isDisposed())
        hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for !(_disposed)");
    resetDelayedPresentPopoverTimer();
    // Taken at the call, so a handler set later applies from the next showing on. A call made
    // while the popover is already shown still replaces the pending block.
    _pendingCloseCallback = _didCloseHandler;
    if (_popover) {
        if (!_popover->isShown())
            _showRelativeToView(view, preferredEdge, std::move(completionHandler));
        return;
    }
    // If no shared pointer holds the controller, this stays empty and the delayed block does
    // nothing.
    std::weak_ptr<HVPopoverController> weakSelf =
        std::static_pointer_cast<HVPopoverController>(weak_from_this().lock());
    QPointer<QWidget> weakView(view);
    // A timer without delay hands its block to the main queue at once, and disposing it then no
    // longer holds the block back; the request number tells a cancelled request.
    const quint64 request = ++_presentationRequest;
    _delayedPresentPopoverTimer = HVDispatchTimer::scheduleWithDelay(
        _presentationDelay,
        [weakSelf, weakView, preferredEdge, request, completionHandler = std::move(completionHandler)] {
            auto self = weakSelf.lock();
            // Two calls in a row count like this: the first raises the number to 1 on reset and
            // takes 2, the second raises it to 3 and takes 4. The first block still carries 2,
            // finds 4 and returns.
            if (!self || self->_presentationRequest != request || !self->_delayedPresentPopoverTimer)
                return;
            self->_delayedPresentPopoverTimer.reset();
            self->_showRelativeToView(weakView.data(), preferredEdge, completionHandler);
        });
}

// Returns without making a popover when the view is gone or not on screen; the completion block is
// then dropped without running.
void HVPopoverController::_showRelativeToView(QWidget *view, platform::Popover::Edge preferredEdge,
                                              Block completionHandler)
{
    // A view outside a shown window has nowhere to point the popover at.
    if (!view || !platform::ViewController::viewHasWindow(view) || !view->window()->isVisible())
        return;
    if (!_popover) {
        _popover = new platform::Popover;
        if (_contentViewController)
            _contentViewController->view(); // built before it is measured
        _popover->setContentView(_contentViewController.data());
        _popover->setDelegate(this);
    }
    // The cast to the delegate base is needed because that base may lie at another address inside
    // the object than this.
    hvdebug::compareObjects(static_cast<const void *>(_popover->delegate()),
                            static_cast<const void *>(static_cast<platform::PopoverDelegate *>(this)),
                            "_popover.delegate", "self", HV_CHECK_SITE(false));
    _popover->setBehavior(_behavior);
    // Stored before the popover is shown, since the popover may report its appearance during that
    // call.
    _pendingDidShowBlock = std::move(completionHandler);
    const QRectF rect = CGRectIsVoid(_viewRect)
                            ? QRectF(view->rect())
                            : QRectF(_viewRect.origin.x, _viewRect.origin.y, _viewRect.size.width,
                                     _viewRect.size.height);
    _popover->showRelativeToRect(rect, view, preferredEdge);
    _popoverWindow = HVKitAdditions::hv_popoverWindow(_popover);
}

void HVPopoverController::popoverDidShow(platform::Popover *popover)
{
    Q_UNUSED(popover);
    // Emptied before the call, so a block that shows the popover again can leave a new pending
    // block that is not wiped afterwards.
    Block block = std::move(_pendingDidShowBlock);
    _pendingDidShowBlock = nullptr;
    if (block)
        block();
}

void HVPopoverController::resetDelayedPresentPopoverTimer()
{
    ++_presentationRequest;
    if (_delayedPresentPopoverTimer)
        _delayedPresentPopoverTimer->dispose();
    _delayedPresentPopoverTimer.reset();
}

// Clears the focus while _popover is still set, because isAnySubViewInFirstResponder() answers
// false without it. The member and the delegate are then cleared before close(), so closing does
// not come back through popoverDidClose() and run the close block a second time.
void HVPopoverController::_resetPopover()
{
    resetDelayedPresentPopoverTimer();
    if (!_popover)
        return;
    if (isAnySubViewInFirstResponder())
        makeFirstResponder(nullptr);
    platform::Popover *popover = _popover;
    _popover = nullptr;
    popover->setDelegate(nullptr);
    popover->close();
    // The popover may be telling of its closing right now, from inside its window's events.
    popover->deleteLater();
}

void HVPopoverController::callbackDidClose()
{
    Block callback = std::move(_pendingCloseCallback);
    _pendingCloseCallback = nullptr;
    if (callback)
        callback();
}

void HVPopoverController::popoverDidClose(platform::Popover *popover)
{
    Q_UNUSED(popover);
    // The close block may let the controller's owner go.
    auto self = weak_from_this().lock();
    _resetPopover();
    callbackDidClose();
}

void HVPopoverController::dismissWithCompletionHandler(Block completionHandler)
{
    // Keeps the controller alive to the end of the call, as either block may release its last
    // owner.
    auto self = weak_from_this().lock();
    _resetPopover();
    callbackDidClose();
    if (completionHandler)
        completionHandler();
}

bool HVPopoverController::isShown() const
{
    return _popover && _popover->isShown();
}

bool HVPopoverController::isAnySubViewInFirstResponder() const
{
    if (!_popover)
        return false;
    QWidget *content = contentView();
    if (!content)
        return false;
    const QWidget *firstResponder = content->window()->focusWidget();
    return firstResponder && HVKitViewAdditions::isSubviewOfView(firstResponder, content);
}

// A responder is refused when it is in another window than the content or takes no focus. Clearing
// answers true even if nothing had the focus.
bool HVPopoverController::makeFirstResponder(QWidget *responder)
{
    QWidget *content = contentView();
    if (!content)
        return false;
    QWidget *window = content->window();
    if (!responder) {
        if (QWidget *focus = window->focusWidget())
            focus->clearFocus();
        return true;
    }
    if (responder->window() != window || responder->focusPolicy() == Qt::NoFocus)
        return false;
    responder->setFocus(Qt::OtherFocusReason);
    return true;
}

// Dismisses first, while the content is still there for the focus check and the pending close
// block can still run; only then are the content and blocks dropped.
void HVPopoverController::dispose()
{
    auto self = weak_from_this().lock();
    dismissWithCompletionHandler(nullptr);
    _contentViewController = nullptr;
    _pendingDidShowBlock = nullptr;
    _didCloseHandler = nullptr;
    _pendingCloseCallback = nullptr;
    HVObject::dispose();
}
