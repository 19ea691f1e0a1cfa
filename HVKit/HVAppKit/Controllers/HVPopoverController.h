#pragma once

#include "HVObject.h"

#include "HVGeometry.h"

#include "Platform/AppKit/Popover.h"

#include <QPointer>

#include <functional>
#include <memory>

class HVDispatchTimer;
class QWidget;

namespace platform {
class ViewController;
}

// Shows a view controller in a popover, with what the bare popover lacks: a delay before a
// showing that has to make a new popover, a rectangle of the view to point at, and two blocks
// that run once each: one when the popover has appeared, one when it has closed, however it
// closed (a click outside, the owner, disposal). The popover is made when it is first shown and
// dropped when it closes, so a controller can be shown again and again.
//
// Main thread only. Keep the controller in a shared pointer: a pending showing holds it weakly.
class HVPopoverController : public HVObject, public platform::PopoverDelegate
{
public:
    using Block = std::function<void()>;

    // Delay 0, behaviour 0 (application defined) and the void rectangle (the whole view).
    explicit HVPopoverController(platform::ViewController *contentViewController);
    ~HVPopoverController() override;

    // Takes the close block for this showing, then shows the popover: at once when a popover
    // exists and is closed, after the presentation delay when none exists yet (never within the
    // call), not at all when it is shown already (the completion block then never runs). The
    // completion block runs once the popover has appeared.
    void showRelativeToView(QWidget *view, platform::Popover::Edge preferredEdge, Block completionHandler);
    // Closes the popover, runs the pending close block, then the given block.
    void dismissWithCompletionHandler(Block completionHandler);
    bool isShown() const;
    // Whether focus lies in the content view or below it.
    bool isAnySubViewInFirstResponder() const;
    // Asks the content's window to focus the responder (nullptr clears the focus); answers
    // whether it did.
    bool makeFirstResponder(QWidget *responder);
    // Closes (running the pending close block) and drops the content and every block.
    void dispose() override;

    double presentationDelay() const { return _presentationDelay; }
    void setPresentationDelay(double delay) { _presentationDelay = delay; }
    qint64 behavior() const { return _behavior; }
    void setBehavior(qint64 behavior) { _behavior = behavior; }
    // In the view's own coordinates (y down); CGRectVoid points at the view's bounds.
    CGRect viewRect() const { return _viewRect; }
    void setViewRect(const CGRect &rect) { _viewRect = rect; }
    const Block &didCloseHandler() const { return _didCloseHandler; }
    void setDidCloseHandler(Block block) { _didCloseHandler = std::move(block); }

    platform::ViewController *contentViewController() const;
    // The popover while it is shown; null while closed.
    platform::Popover *popover() const { return _popover.data(); }
    // The window of the last shown popover.
    QWidget *popoverWindow() const { return _popoverWindow.data(); }
    bool hasPendingPresentation() const { return _delayedPresentPopoverTimer != nullptr; }

    void popoverDidShow(platform::Popover *popover) override;
    void popoverDidClose(platform::Popover *popover) override;

    void _showRelativeToView(QWidget *view, platform::Popover::Edge preferredEdge, Block completionHandler);
    void _resetPopover();
    void resetDelayedPresentPopoverTimer();
    void callbackDidClose();

private:
    QWidget *contentView() const;

    QPointer<platform::ViewController> _contentViewController;
    QPointer<platform::Popover> _popover;
    QPointer<QWidget> _popoverWindow;
    double _presentationDelay = 0;
    qint64 _behavior = platform::Popover::ApplicationDefined;
    CGRect _viewRect = CGRectVoid;
    Block _didCloseHandler;
    Block _pendingCloseCallback;
    Block _pendingDidShowBlock;
    std::shared_ptr<HVDispatchTimer> _delayedPresentPopoverTimer;
    quint64 _presentationRequest = 0;
};
