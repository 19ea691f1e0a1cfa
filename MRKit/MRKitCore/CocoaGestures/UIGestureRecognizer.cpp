#include "UIGestureRecognizer.h"

#include "HVDebug.h"
#include "UXGestureRecognizerHandler.h"

#include "Platform/Foundation/Date.h"

#include <QWidget>

UIGestureRecognizer::UIGestureRecognizer(CallbackBlock block)
{
    _targets.push_back(UIGestureRecognizerTarget{std::move(block)});
}

UIGestureRecognizer::~UIGestureRecognizer()
{
    // Not virtual here: a subclass's part is gone already, and the base's dispose is all there is.
    UIGestureRecognizer::dispose();
}

std::shared_ptr<UIGestureRecognizer> UIGestureRecognizer::gestureRecognizerWithCallbackBlock(CallbackBlock block)
{
    return std::make_shared<UIGestureRecognizer>(std::move(block));
}

double UIGestureRecognizer::currentAbsoluteTime()
{
    return platform::Date::now().timeIntervalSinceReferenceDate();
}

double UIGestureRecognizer::doubleClickInterval()
{
    return UXGestureRecognizerHandler::doubleClickInterval();
}

void UIGestureRecognizer::be_takeEvent(const UXGesture *event)
{
    if (!HVEnsureParameterNotNil(event))
        return;
    UXGesture kept = *event;
    // The record's event is valid only while it is being delivered.
    kept.event = nullptr;
    _updateEvent = kept;
    const double now = currentAbsoluteTime();
    if (_state == UIGestureRecognizerStateWaiting) {
        _initialEvent = kept;
        _initialTime = now;
    }
    be_takeTime(now);
}

void UIGestureRecognizer::be_takeTime(double aTime)
{
    // A time this small is no absolute time: a caller passed an interval. Kept all the same.
    HVEnsureGreater(aTime, 1000);
    _updateTime = aTime;
}

CGPoint UIGestureRecognizer::locationInView(const QWidget *view) const
{
    if (!_updateEvent || !view)
        return CGPointVoid;
    QWidget *window = UXGestureRecognizerHandler::windowOfView(view);
    if (!window)
        return CGPointVoid;
    const CGPoint inWindow = _updateEvent->locationInWindow;
    const QPointF windowPoint(inWindow.x, window->height() - inWindow.y);
    const QPointF local = view->mapFrom(window, windowPoint);
    if (view->property("flipped").toBool())
        return {local.x(), local.y()};
    return {local.x(), view->height() - local.y()};
}

void UIGestureRecognizer::reset()
{
    _state = UIGestureRecognizerStateWaiting;
    _initialEvent.reset();
    _updateEvent.reset();
    // Recognizers schedule no delayed work of their own, so there is nothing else to cancel.
}

void UIGestureRecognizer::cancel()
{
    reset();
    _state = UIGestureRecognizerStateCancelled;
}

bool UIGestureRecognizer::isActive() const
{
    return _state != UIGestureRecognizerStateRecognized && _state != UIGestureRecognizerStateCancelled
           && _state != UIGestureRecognizerStateFailed;
}

namespace UIGestureRecognizerFile {

const char *stateName(int state)
{
    switch (state) {
    case UIGestureRecognizerStateRecognized:
        return "UIGestureRecognizerStateRecognized";
    case UIGestureRecognizerStateCancelled:
        return "UIGestureRecognizerStateCancelled";
    case UIGestureRecognizerStateFailed:
        return "UIGestureRecognizerStateFailed";
    default:
        return "UIGestureRecognizerStateWaiting";
    }
}

} // namespace UIGestureRecognizerFile

void UIGestureRecognizer::_delayedUpdateGesture()
{
    if (!isActive()) {
        // Reported, and recognized again all the same.
        hvdebug::fail(HV_CHECK_SITE(false), QStringLiteral("%1 != %2 (%3 != %4)")
                                                .arg("_state", UIGestureRecognizerFile::stateName(_state))
                                                .arg(_state)
                                                .arg(_state));
    }
    _state = UIGestureRecognizerStateRecognized;
    _updateGestureWithEvent(_updateEvent);
}

void UIGestureRecognizer::_updateGestureWithEvent(const std::optional<UXGesture> &)
{
    // A callback may dispose of the recognizer: run a copy.
    const std::vector<UIGestureRecognizerTarget> targets = _targets;
    for (const UIGestureRecognizerTarget &target : targets) {
        if (target.callbackBlock)
            target.callbackBlock(this);
    }
}

void UIGestureRecognizer::dispose()
{
    UIGestureRecognizer::reset();
    _targets.clear();
}

QString UIGestureRecognizer::description() const
{
    return QStringLiteral("<%1: 0x%2> active: %3 matchesNow: %4 be_mayMatchInFuture: %5")
        .arg(className())
        .arg(quintptr(this), 0, 16)
        .arg(int(isActive()))
        .arg(int(be_matchesNow()))
        .arg(int(be_mayMatchInFuture()));
}
