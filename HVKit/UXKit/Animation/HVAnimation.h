#pragma once

#include "HVObject.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

class TBDispatchMainQueue;

// The timing curves of an animation; any other value is linear.
enum HVAnimationCurve : std::uint64_t {
    HVAnimationCurveEaseInOut = 0,
    HVAnimationCurveEaseIn = 1,
    HVAnimationCurveEaseOut = 2,
    HVAnimationCurveLinear = 3,
};

// The debug switch "Slow Animations": every animation of at most 3 s lasts 3 s.
extern std::atomic<bool> dbgAnimationSlow;

// Drives a value from 0 to 1 over a fixed duration: started, it calls its update block at 120
// ticks a second with the elapsed fraction of the duration, and its completion block once when
// the duration has passed; then it disposes itself. It draws nothing; callers move views with
// it and read the fraction shaped by the curve from currentValue().
//
// Time comes from the platform clock, so a test moves a manual clock instead of waiting. The
// first tick runs inside the start, the later ones on the main queue; main thread only.
class HVAnimation : public HVObject
{
public:
    using UpdateBlock = std::function<void(double progress, bool *stop)>;
    using CompletionBlock = std::function<void()>;

    // A duration not greater than 0 is reported and kept.
    HVAnimation(double duration, std::uint64_t animationCurve);
    static std::shared_ptr<HVAnimation> initWithDuration(double duration, std::uint64_t animationCurve);

    void startWithUpdateBlock(UpdateBlock block);
    virtual void startAnimation();
    void stopAnimation();
    bool isAnimating() const { return _animating; }

    // The time since the start over the duration, within 0 and 1.
    double currentProgress() const;
    double currentValue() const { return valueOnAnimationCurve(); }
    double valueOnAnimationCurve() const;

    // What a tick and the completion do; subclasses override them.
    virtual void updateForProgressChange();
    virtual void updateForCompletion();
    void q_updateForProgressChange();
    void q_updateForCompletion();
    void reset();
    void dispose() override;

    const UpdateBlock &updateBlock() const { return _updateBlock; }
    void setUpdateBlock(UpdateBlock block) { _updateBlock = std::move(block); }
    const CompletionBlock &completionBlock() const { return _completionBlock; }
    void setCompletionBlock(CompletionBlock block) { _completionBlock = std::move(block); }
    double duration() const { return _duration; }
    double frameRate() const { return _frameRate; }
    std::uint64_t animationCurve() const { return _animationCurve; }

    // The curve's value at a progress between 0 and 1.
    static double valueOnAnimationCurve(std::uint64_t curve, double progress);

private:
    void tick(std::uint64_t run);
    static double now();

    double _startTime = 0;
    bool _animating = false;
    bool _stopped = false;
    // Counts the starts: a tick scheduled by an earlier run ends that run's chain instead of
    // driving the new one, which schedules its own ticks.
    std::uint64_t _run = 0;
    std::shared_ptr<TBDispatchMainQueue> _animationQueue;
    UpdateBlock _updateBlock;
    CompletionBlock _completionBlock;
    double _duration = 0;
    double _frameRate = 120.0;
    std::uint64_t _animationCurve = HVAnimationCurveEaseInOut;
};
