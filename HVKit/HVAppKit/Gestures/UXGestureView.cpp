/*
 * Adapts Qt's widget events to a gesture handler that exists while the view is in a window or once
 * gestures have been set. Parent changes, showing and hiding create or dispose the handler; mouse
 * events go straight to it, and key events go to it first and then to descendant gesture views.
 * The accepted mask lives in the handler, so focus policy and responder answers follow the
 * handler's lifetime.
 */
#include "UXGestureView.h"

#include "UXGestureRecognizerHandler.h"

#include <QKeyEvent>
#include <QMouseEvent>

UXGestureView::UXGestureView(QWidget *parent)
    : UXBaseView(parent)
{
    // Mouse presses are always taken, so that the moves and the release of a press reach the view.
    setAttribute(Qt::WA_NoMousePropagation);
    // With a parent the handler is created right away; a parentless view is not visible yet and
    // gets one when shown.
    viewDidMoveToWindow();
}

UXGestureView::~UXGestureView()
{
    disposeGestureHandler();
}

std::uint64_t UXGestureView::acceptedGestures() const
{
    return _gestureHandler ? _gestureHandler->acceptedGestures() : 0;
}

void UXGestureView::setAcceptedGestures(std::uint64_t acceptedGestures)
{
    // Creates the handler even outside a window, because the mask has nowhere else to be stored.
    ensureGestureHandler();
    _gestureHandler->setAcceptedGestures(acceptedGestures);
    updateFocusPolicy();
}

void UXGestureView::ensureGestureHandler()
{
    if (!_gestureHandler)
        _gestureHandler = UXGestureRecognizerHandler::handlerWithView(this);
}

void UXGestureView::disposeGestureHandler()
{
    if (_gestureHandler) {
        _gestureHandler->dispose();
        // Must precede updateFocusPolicy(): without a handler the mask reads 0, which lets that
        // call take back a focus policy set for Escape.
        _gestureHandler.reset();
        updateFocusPolicy();
    }
}

void UXGestureView::dispose()
{
    disposeGestureHandler();
}

bool UXGestureView::interactionWithGesture(UXGesture)
{
    return false;
}

bool UXGestureView::acceptsFirstResponder() const
{
    return (acceptedGestures() & UXGestureTypeCancel) || focusPolicy() != Qt::NoFocus;
}

void UXGestureView::updateFocusPolicy()
{
    // Escape reaches the view only with keyboard focus. The flag records that the policy was set
    // here, so one chosen by the caller is neither replaced nor removed.
    const bool wantsFocus = acceptedGestures() & UXGestureTypeCancel;
    if (wantsFocus && focusPolicy() == Qt::NoFocus) {
        setFocusPolicy(Qt::StrongFocus);
        _focusPolicyForEscape = true;
    } else if (!wantsFocus && _focusPolicyForEscape) {
        setFocusPolicy(Qt::NoFocus);
        _focusPolicyForEscape = false;
    }
}

void UXGestureView::viewDidMoveToWindow()
{
    // Hiding a child view keeps its handler, as it still has a window; hiding a top-level view
    // disposes it.
    if (UXGestureRecognizerHandler::windowOfView(this))
        ensureGestureHandler();
    else
        disposeGestureHandler();
}

bool UXGestureView::event(QEvent *event)
{
    const bool answer = UXBaseView::event(event);
    switch (event->type()) {
    case QEvent::ParentChange:
    case QEvent::Show:
    case QEvent::Hide:
        viewDidMoveToWindow();
        break;
    default:
        break;
    }
    return answer;
}

void UXGestureView::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    if (!_gestureHandler)
        return;
    if (event->button() == Qt::LeftButton)
        _gestureHandler->mouseDown(event);
    else if (event->button() == Qt::RightButton)
        _gestureHandler->rightMouseDown(event);
}

void UXGestureView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Qt sends this in place of the second press; the handler counts clicks itself.
    mousePressEvent(event);
}

void UXGestureView::mouseMoveEvent(QMouseEvent *event)
{
    // Accepted even without a handler. Moves are sorted by the buttons held: left, alone or with
    // others, is a drag, none is a hover, and right alone is neither.
    event->accept();
    if (!_gestureHandler)
        return;
    if (event->buttons() & Qt::LeftButton)
        _gestureHandler->mouseDragged(event);
    else if (event->buttons() == Qt::NoButton)
        _gestureHandler->mouseMoved(event);
}

void UXGestureView::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    // A right release needs no forwarding, since the context menu gesture is complete at the
    // press.
    if (_gestureHandler && event->button() == Qt::LeftButton)
        _gestureHandler->mouseUp(event);
}

namespace UXGestureViewFile {

// Asks the descendants of a widget in pre-order; a gesture view asks its own descendants itself.
// Answers the answer of the last view asked.
bool descendantsPerformKeyEquivalent(QWidget *widget, QKeyEvent *event, bool &asked)
{
    bool answer = false;
    for (QObject *child : widget->children()) {
        auto *view = qobject_cast<QWidget *>(child);
        if (!view)
            continue;
        // A gesture view is not descended into here, because its own performKeyEquivalent covers
        // its subtree; doing both would ask those views twice.
        if (auto *gestureView = dynamic_cast<UXGestureView *>(view)) {
            asked = true;
            answer = gestureView->performKeyEquivalent(event);
        } else {
            answer = descendantsPerformKeyEquivalent(view, event, asked);
        }
        // The first view that takes the key ends the search, so one key press makes at most one
        // gesture.
        if (answer)
            return true;
    }
    return answer;
}

} // namespace UXGestureViewFile

bool UXGestureView::performKeyEquivalent(QKeyEvent *event)
{
    // The handler refuses unless this view has the focus, so an unfocused container passes the key
    // down to its descendants.
    if (_gestureHandler && _gestureHandler->performKeyEquivalent(event))
        return true;
    bool asked = false;
    return UXGestureViewFile::descendantsPerformKeyEquivalent(this, event, asked);
}

void UXGestureView::keyPressEvent(QKeyEvent *event)
{
    // A key that no view took goes to the base class for its ordinary handling.
    if (performKeyEquivalent(event))
        event->accept();
    else
        UXBaseView::keyPressEvent(event);
}
