/*
 * Interpolates one item's geometry and opacity linearly between its start and end values. The
 * easing is already contained in the progress that currentProgress() fetches from the animation,
 * so callers pass that value on to the other methods and must not shape it again.
 */
#include "HVDisplayAnimationProxy.h"

#include "HVDebug.h"
#include "HVDisplayAnimation.h"

#include <cmath>

namespace {

// A progress outside 0…1 is reported; the value is computed all the same.
void expectDisplayProgressInRange(double progress, const hvdebug::CheckSite &site)
{
    // NaN fails both comparisons and is reported twice.
    if (!(progress >= 0))
        hvdebug::fail(site, hvdebug::comparisonText("progress", ">=", "0", hvdebug::asInteger(progress), 0));
    if (!(progress <= 1.0))
        hvdebug::fail(site, hvdebug::comparisonText("progress", "<=", "1.0", hvdebug::asInteger(progress), 1));
}

} // namespace

double HVDisplayAnimationProxy::currentProgress() const
{
    const std::shared_ptr<HVDisplayAnimation> animation = _animation.lock();
    // Without its animation the proxy answers 0, which stands for the start values.
    if (!animation) {
        hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for self.animation");
        return 0;
    }
    return animation->currentValue();
}

double HVDisplayAnimationProxy::alphaForAnimationProgress(double progress) const
{
    expectDisplayProgressInRange(progress, HV_CHECK_SITE(false));
    return _startAlpha + (_endAlpha - _startAlpha) * progress;
}

QPointF HVDisplayAnimationProxy::originForAnimationProgress(double progress) const
{
    expectDisplayProgressInRange(progress, HV_CHECK_SITE(false));
    // From x 10 to 50, a progress of 0.25 gives 20. Nothing is clamped: 1.1 gives 54, beyond the
    // end.
    return {_startOrigin.x() + progress * (_endOrigin.x() - _startOrigin.x()),
            _startOrigin.y() + progress * (_endOrigin.y() - _startOrigin.y())};
}

QSizeF HVDisplayAnimationProxy::sizeForAnimationProgress(double progress) const
{
    expectDisplayProgressInRange(progress, HV_CHECK_SITE(false));
    return {_startSize.width() + progress * (_endSize.width() - _startSize.width()),
            _startSize.height() + progress * (_endSize.height() - _startSize.height())};
}

QRectF HVDisplayAnimationProxy::frameForAnimationProgress(double progress) const
{
    return {originForAnimationProgress(progress), sizeForAnimationProgress(progress)};
}

bool HVDisplayAnimationProxy::hasChanges() const
{
    if (_startOrigin.x() != _endOrigin.x() || _startOrigin.y() != _endOrigin.y())
        return true;
    if (_startSize.width() != _endSize.width() || _startSize.height() != _endSize.height())
        return true;
    // Geometry is compared exactly, opacity with a tolerance: 1.0 to 0.995 counts as unchanged,
    // 0.5 to 0.6 as a change. An item judged unchanged is dropped by filterProxies() and never
    // reaches the item block, so its small opacity step isn't applied there.
    return std::fabs(_startAlpha - _endAlpha) > 0.01;
}

void HVDisplayAnimationProxy::dispose()
{
    HVObject::dispose();
    // The start and end values stay, so a proxy still held by a running loop can go on
    // interpolating, but its target is null.
    _target = nullptr;
}
