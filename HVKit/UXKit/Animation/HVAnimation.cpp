/*
 * Runs a timed progress from 0 to 1 as a chain of ticks. startAnimation() notes the clock and
 * makes the first tick itself; a tick runs the update step, goes on to the completion step once
 * the progress reaches 1, and otherwise queues its successor. Progress is derived from the clock
 * rather than counted in ticks, so a late tick skips ahead instead of stretching the animation.
 * The run number, the stopped flag and disposal decide whether a chain goes on.
 */
#include "HVAnimation.h"

#include "HVDebug.h"
#include "TBDebugSwitchOption.h"
#include "TBDispatchMainQueue.h"
#include "TBFoundationDebugGroup.h"

#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Dispatch/DispatchTime.h"
#include "Platform/Foundation/Clock.h"

std::atomic<bool> dbgAnimationSlow{false};

namespace HVAnimationDebugOption {

// The switch joins the foundation group of the debug menu when the group gathers its options.
const bool createOptiondbgAnimationSlow = (TBFoundationDebugGroup::classRegistration().operation(
                                               QStringLiteral("createOptiondbgAnimationSlow"),
                                               [](TBFoundationDebugGroup &group) {
                                                   group.addOption(std::make_shared<TBDebugSwitchOption>(
                                                       QStringLiteral("Slow Animations"), QString(),
                                                       &dbgAnimationSlow, false,
                                                       QStringLiteral("dbgAnimationSlow")));
                                               }),
                                           true);

} // namespace HVAnimationDebugOption

HVAnimation::HVAnimation(double duration, std::uint64_t animationCurve)
    : _animationCurve(animationCurve)
{
    // The negated comparison also catches NaN, which "duration <= 0" would let through.
    if (!(duration > 0))
        hvdebug::fail(HV_CHECK_SITE(false), hvdebug::comparisonText("duration", ">", "0",
                                                                    hvdebug::asInteger(duration), 0));
    // The switch is read once, here, so flipping it leaves existing animations alone. With it on,
    // 0.25 becomes 3.0 while 5.0 stays 5.0.
    _duration = (dbgAnimationSlow.load() && duration <= 3.0) ? 3.0 : duration;
    _frameRate = 120.0;
}

std::shared_ptr<HVAnimation> HVAnimation::initWithDuration(double duration, std::uint64_t animationCurve)
{
    return std::make_shared<HVAnimation>(duration, animationCurve);
}

double HVAnimation::now()
{
    // Monotonic: a change of the system time must not jump an animation to its end.
    return double(platform::Clock::current().monotonicNanoseconds()) / 1e9;
}

// The block is replaced even during a run: startAnimation() then returns early, and the run goes
// on with the new block and its old start time.
void HVAnimation::startWithUpdateBlock(UpdateBlock block)
{
    _updateBlock = std::move(block);
    startAnimation();
}

void HVAnimation::startAnimation()
{
    HVEnsure(!(this->isDisposed()));
    if (_animating)
        return;
    if (!(_frameRate > 0))
        hvdebug::fail(HV_CHECK_SITE(false), hvdebug::comparisonText("_frameRate", ">", "0",
                                                                    hvdebug::asInteger(_frameRate), 0));
    reset();
    _startTime = now();
    _animating = true;
    // The start time must be set before this call, which already reads the progress. After a stop
    // and a new start the number goes from 1 to 2, so a queued tick(1) finds a mismatch and ends.
    tick(++_run);
}

void HVAnimation::tick(std::uint64_t run)
{
    // A tick of an earlier run (restarted since) or of a disposed animation ends its chain:
    // neither may go on ticking for good nor drive the run that replaced it.
    if (run != _run || isDisposed())
        return;
    q_updateForProgressChange();
    if (_stopped || isDisposed() || !(_frameRate > 0) || !_animationQueue)
        return;
    // The queued closure owns the animation, which therefore survives until its next tick even if
    // the caller lets go. The object must be held by a shared pointer, as initWithDuration() makes
    // it.
    auto self = std::static_pointer_cast<HVAnimation>(shared_from_this());
    _animationQueue->underlyingQueue()->after(platform::DispatchTime::afterSeconds(1.0 / _frameRate),
                                              [self, run] { self->tick(run); });
}

void HVAnimation::stopAnimation()
{
    _stopped = true;
    _animating = false;
}

double HVAnimation::currentProgress() const
{
    if (!(_duration > 0))
        return 1.0;
    // Started at 10.0 with a duration of 0.5, a clock at 10.2 gives 0.4. A clock behind the start
    // counts as 0.
    const double elapsed = std::max(0.0, now() - _startTime);
    return std::min(1.0, elapsed / _duration);
}

double HVAnimation::valueOnAnimationCurve(std::uint64_t curve, double p)
{
    switch (curve) {
    case HVAnimationCurveEaseInOut:
        // Two parabolas that meet at 0.5: 0.25 gives 0.125 and 0.75 gives 0.875.
        return p <= 0.5 ? 2 * p * p : 1 - 2 * (p - 1) * (p - 1);
    case HVAnimationCurveEaseIn:
        return p * p;
    case HVAnimationCurveEaseOut:
        return 1 - (p - 1) * (p - 1);
    default:
        return p;
    }
}

double HVAnimation::valueOnAnimationCurve() const
{
    const double progress = currentProgress();
    if (!(progress >= 0))
        hvdebug::fail(HV_CHECK_SITE(false),
                      hvdebug::comparisonText("progress", ">=", "0", hvdebug::asInteger(progress), 0));
    if (!(progress <= 1.0))
        hvdebug::fail(HV_CHECK_SITE(false),
                      hvdebug::comparisonText("progress", "<=", "1.0", hvdebug::asInteger(progress), 1));
    return valueOnAnimationCurve(_animationCurve, progress);
}

void HVAnimation::updateForProgressChange()
{
    if (!_updateBlock)
        return;
    bool stop = false;
    // A copy: the block may replace or drop itself.
    const UpdateBlock block = _updateBlock;
    block(currentProgress(), &stop);
    if (stop)
        stopAnimation();
}

void HVAnimation::updateForCompletion()
{
    if (_completionBlock) {
        // A copy, since the block may dispose the animation, which clears the member while the
        // block is still running.
        const CompletionBlock block = _completionBlock;
        block();
    }
}

void HVAnimation::q_updateForProgressChange()
{
    if (isDisposed())
        return;
    updateForProgressChange();
    // The clock is read again here, so the last update may have received slightly less than 1.
    if (currentProgress() >= 1.0)
        q_updateForCompletion();
}

void HVAnimation::q_updateForCompletion()
{
    if (isDisposed())
        return;
    // The completion block has to run before dispose(), which drops it.
    updateForCompletion();
    _stopped = true;
    dispose();
}

void HVAnimation::reset()
{
    _stopped = false;
    _animating = false;
    if (!_animationQueue)
        _animationQueue = TBDispatchQueue::mainQueue();
}

void HVAnimation::dispose()
{
    HVObject::dispose();
    _updateBlock = nullptr;
    _completionBlock = nullptr;
}
