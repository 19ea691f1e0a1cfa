#pragma once

#include "UIGestureRecognizer.h"

// One or more clicks in place, each within the double-click interval of the one before: matches
// at the mouse-down whose click count is the required number of taps.
class UITapGestureRecognizer : public UIGestureRecognizer
{
public:
    UITapGestureRecognizer() = default;
    explicit UITapGestureRecognizer(CallbackBlock block) : UIGestureRecognizer(std::move(block)) {}

    static std::shared_ptr<UITapGestureRecognizer> gestureRecognizerWithCallbackBlock(CallbackBlock block);

    std::uint64_t numberOfTapsRequired() const { return _numberOfTapsRequired; }
    void setNumberOfTapsRequired(std::uint64_t taps) { _numberOfTapsRequired = taps; }
    // Kept for shared code; clicks have one touch.
    std::uint64_t numberOfTouchesRequired() const { return _numberOfTouchesRequired; }
    void setNumberOfTouchesRequired(std::uint64_t touches) { _numberOfTouchesRequired = touches; }

    bool be_matchesNow() const override;
    bool be_mayMatchInFuture() const override;
    QString description() const override;

protected:
    QString className() const override { return QStringLiteral("UITapGestureRecognizer"); }

private:
    std::uint64_t _numberOfTapsRequired = 0;
    std::uint64_t _numberOfTouchesRequired = 0;
};
