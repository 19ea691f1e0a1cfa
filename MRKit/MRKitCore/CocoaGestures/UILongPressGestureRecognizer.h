#pragma once

#include "UIGestureRecognizer.h"

// The button held down for at least the minimum press duration.
//
// Both initialisers give the kind's defaults (one tap, one touch, the double-click interval plus
// 0.1 s), so a recognizer made from a callback block works without further setting.
class UILongPressGestureRecognizer : public UIGestureRecognizer
{
public:
    UILongPressGestureRecognizer();
    explicit UILongPressGestureRecognizer(CallbackBlock block);

    static std::shared_ptr<UILongPressGestureRecognizer> gestureRecognizerWithCallbackBlock(CallbackBlock block);

    // Kept for shared code, not used in matching.
    std::uint64_t numberOfTapsRequired() const { return _numberOfTapsRequired; }
    void setNumberOfTapsRequired(std::uint64_t taps) { _numberOfTapsRequired = taps; }
    std::uint64_t numberOfTouchesRequired() const { return _numberOfTouchesRequired; }
    void setNumberOfTouchesRequired(std::uint64_t touches) { _numberOfTouchesRequired = touches; }
    // Seconds; 0 or less never matches.
    double minimumPressDuration() const { return _minimumPressDuration; }
    void setMinimumPressDuration(double duration) { _minimumPressDuration = duration; }

    bool be_matchesNow() const override;
    bool be_mayMatchInFuture() const override;

protected:
    QString className() const override { return QStringLiteral("UILongPressGestureRecognizer"); }

private:
    void applyDefaults();

    std::uint64_t _numberOfTapsRequired = 0;
    std::uint64_t _numberOfTouchesRequired = 0;
    double _minimumPressDuration = 0;
};
