#pragma once

#include "UXBaseView.h"
#include "UXGesture.h"

#include <cstdint>
#include <memory>

class UXGestureRecognizerHandler;

// A view of the kit (UXBaseView: background colour, flip flag, view delegate) that owns a gesture
// recogniser handler while it is in a window and forwards its mouse and key events to it.
// Subclasses answer interactionWithGesture().
//
// The accepted-gestures mask lives in the handler: a view that leaves its window loses its
// handler, and the new one made when it comes back starts with the mask 0.
class UXGestureView : public UXBaseView, public UXGestureRecognizerView
{
    Q_OBJECT

public:
    explicit UXGestureView(QWidget *parent = nullptr);
    ~UXGestureView() override;

    // 0 without a handler.
    std::uint64_t acceptedGestures() const;
    // Makes the handler when needed.
    void setAcceptedGestures(std::uint64_t acceptedGestures);
    void ensureGestureHandler();
    void disposeGestureHandler();
    UXGestureRecognizerHandler *gestureHandler() const { return _gestureHandler.get(); }

    // Answers false; subclasses override it.
    bool interactionWithGesture(UXGesture gesture) override;
    // True when the Escape gesture is accepted, so that the view can take the keyboard focus.
    virtual bool acceptsFirstResponder() const;
    // True when the handler handled the key; otherwise descendant gesture views, depth first,
    // until one does.
    virtual bool performKeyEquivalent(QKeyEvent *event);
    void dispose() override;

protected:
    bool event(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void viewDidMoveToWindow();
    void updateFocusPolicy();

    std::shared_ptr<UXGestureRecognizerHandler> _gestureHandler;
    // Whether the focus policy is this class's doing (the Escape gesture) rather than the
    // widget's own.
    bool _focusPolicyForEscape = false;
};
