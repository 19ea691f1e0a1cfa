#pragma once

#include "UIGestureRecognizer.h"

// A press, a drag and a release: matches at the release of a press that was dragged, provided the
// drag began within the begin timeout of the press.
class UIDragGestureRecognizer : public UIGestureRecognizer
{
public:
    UIDragGestureRecognizer() = default;
    explicit UIDragGestureRecognizer(CallbackBlock block) : UIGestureRecognizer(std::move(block)) {}

    static std::shared_ptr<UIDragGestureRecognizer> gestureRecognizerWithCallbackBlock(CallbackBlock block);

    // The base's, then: a mouse-down makes a match possible, a mouse-up while dragging makes it
    // one, and any other event cancels.
    void be_takeEvent(const UXGesture *event) override;
    bool be_matchesNow() const override { return _matchesNow; }
    bool be_mayMatchInFuture() const override;
    void reset() override;

    bool isDragging() const { return _isDragging; }
    void setIsDragging(bool dragging) { _isDragging = dragging; }
    // How long after the press a drag may still begin, in seconds.
    double beginDragTimeout() const { return _beginDragTimeout; }
    void setBeginDragTimeout(double timeout) { _beginDragTimeout = timeout; }

protected:
    QString className() const override { return QStringLiteral("UIDragGestureRecognizer"); }

private:
    bool _matchesNow = false;
    bool _mayMatchInFuture = false;
    bool _isDragging = false;
    double _beginDragTimeout = 3600.0;
};
