#pragma once

#include "HVGeometry.h"
#include "UXGesture.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QWidget;
class UIGestureRecognizer;

// The states of a recognizer. 1 and 2 are never set here; like 0 they count as active.
enum UIGestureRecognizerState : int {
    UIGestureRecognizerStateWaiting = 0,
    UIGestureRecognizerStateRecognized = 3,
    UIGestureRecognizerStateCancelled = 4,
    UIGestureRecognizerStateFailed = 5,
};

// One callback of a recognizer.
struct UIGestureRecognizerTarget
{
    std::function<void(UIGestureRecognizer *)> callbackBlock;
};

// The base of the desktop gesture recognizers that carry the handheld platform's names, so that
// shared view code attaches gestures the same way on both. A recognizer takes the mouse events of
// its host view (NSViewUIKit) and the time, and answers whether it matches now and whether it may
// still match later; the host decides which one is recognized, and then the callbacks run once.
//
// Events are the UI layer's gesture records (down, drag, up) with their click counts; the record's
// event pointer is never kept. Times are absolute: seconds since 2001-01-01 on the platform clock.
// Main thread only.
class UIGestureRecognizer
{
public:
    using CallbackBlock = std::function<void(UIGestureRecognizer *)>;

    UIGestureRecognizer() = default;
    // initWithBlock: one target holding the block.
    explicit UIGestureRecognizer(CallbackBlock block);
    // Destruction disposes.
    virtual ~UIGestureRecognizer();
    UIGestureRecognizer(const UIGestureRecognizer &) = delete;
    UIGestureRecognizer &operator=(const UIGestureRecognizer &) = delete;

    static std::shared_ptr<UIGestureRecognizer> gestureRecognizerWithCallbackBlock(CallbackBlock block);

    int state() const { return _state; }
    const std::vector<UIGestureRecognizerTarget> &targets() const { return _targets; }

    // Keeps the event as the update event; while waiting also as the initial event, with the
    // current time as the initial time; then takes the current time.
    virtual void be_takeEvent(const UXGesture *event);
    void be_takeTime(double aTime);
    virtual bool be_matchesNow() const { return false; }
    virtual bool be_mayMatchInFuture() const { return false; }

    // The update event's window location in the given view's coordinates (y-up unless the view
    // is flipped); CGPointVoid without an event or a view.
    CGPoint locationInView(const QWidget *view) const;

    void start() { reset(); }
    // Waiting again, both events dropped.
    virtual void reset();
    virtual void cancel();
    bool isActive() const;

    // Recognizes: state 3, then the callbacks with the update event.
    virtual void _delayedUpdateGesture();
    void _updateGestureWithEvent(const std::optional<UXGesture> &event);

    // reset, then every target removed.
    virtual void dispose();
    virtual QString description() const;

    // The click count of the update event; 0 without one.
    std::uint64_t updateClickCount() const { return _updateEvent ? _updateEvent->clickCount : 0; }
    const std::optional<UXGesture> &initialEvent() const { return _initialEvent; }
    const std::optional<UXGesture> &updateEvent() const { return _updateEvent; }
    double initialTime() const { return _initialTime; }
    double updateTime() const { return _updateTime; }

    // The current absolute time of the platform clock.
    static double currentAbsoluteTime();
    // The desktop's double-click interval in seconds.
    static double doubleClickInterval();

protected:
    void setState(int state) { _state = state; }
    virtual QString className() const { return QStringLiteral("UIGestureRecognizer"); }

private:
    std::vector<UIGestureRecognizerTarget> _targets;
    int _state = UIGestureRecognizerStateWaiting;
    std::optional<UXGesture> _initialEvent;
    double _initialTime = 0;
    std::optional<UXGesture> _updateEvent;
    double _updateTime = 0;
};

using UIGestureRecognizerPtr = std::shared_ptr<UIGestureRecognizer>;
