/*
 * Weighs the click count and the times kept by the base against the required number of taps.
 */
#include "UITapGestureRecognizer.h"

std::shared_ptr<UITapGestureRecognizer> UITapGestureRecognizer::gestureRecognizerWithCallbackBlock(CallbackBlock block)
{
    return std::make_shared<UITapGestureRecognizer>(std::move(block));
}

bool UITapGestureRecognizer::be_matchesNow() const
{
    const std::uint64_t taps = _numberOfTapsRequired;
    const double elapsed = updateTime() - initialTime();
    // Three taps at an interval of 0.5 s get (3 - 1) × 0.5 = 1 s; testing taps < 2 first keeps 0 -
    // 1 from wrapping around.
    return updateClickCount() == taps && (taps < 2 || elapsed <= double(taps - 1) * doubleClickInterval());
}

bool UITapGestureRecognizer::be_mayMatchInFuture() const
{
    const std::uint64_t taps = _numberOfTapsRequired;
    // A single tap leaves no interval to wait out.
    if (updateClickCount() > taps || taps < 2)
        return false;
    return double(taps - 1) * doubleClickInterval() > updateTime() - initialTime();
}

QString UITapGestureRecognizer::description() const
{
    return UIGestureRecognizer::description() + QStringLiteral(" numberOfTapsRequired: %1").arg(_numberOfTapsRequired);
}
