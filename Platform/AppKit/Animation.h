#pragma once

#include <QList>

#include <cstdint>
#include <memory>

namespace platform {

class Animation;

// What an animation tells its delegate. Every call arrives on the main thread, from the main run
// loop; the delegate may stop, restart or reconfigure the animation inside any of them, and may
// even destroy it there.
class AnimationDelegate
{
public:
    virtual ~AnimationDelegate() = default;

    // Each progress mark, in ascending order, once per run.
    virtual void animationDidReachProgressMark(Animation &animation, float progress) = 0;
    // The run passed its last frame (after the marks of that frame).
    virtual void animationDidEnd(Animation &) {}
    // The run was stopped before its end (stopAnimation, or a restart while it ran).
    virtual void animationDidStop(Animation &) {}
};

// A timed animation in the role of the platform's animation object: it lasts a duration, shapes
// its progress by a curve, advances at a frame rate and reports its progress marks to its
// delegate. It draws nothing; the delegate moves whatever the marks stand for.
//
// It never blocks: startAnimation() returns at once and the frames arrive as delayed performs of
// the main run loop, between events. Time is measured on Clock::current(), so under a
// ManualClock a frame becomes due when the clock is advanced and runs the next time the loop
// processes events.
//
// A mark counts as reached when the curve's value reaches it, so with the ease-in-out curve
// marks spaced evenly come close together in the middle of the run and far apart at its ends:
// a delegate that moves linearly with the mark values moves with eased speed. Marks are reported
// in ascending order, none twice in one run, and the last frame reports every mark not reached
// yet, so a run whose marks end at 1.0 always reports 1.0, exactly, as its last mark.
//
// Main thread only.
class Animation
{
public:
    enum Curve : std::uint64_t {
        EaseInOut = 0,
        EaseIn = 1,
        EaseOut = 2,
        Linear = 3,
    };

    // A duration of 0 or less makes a run of a single frame.
    Animation(double duration, Curve curve);
    ~Animation();
    Animation(const Animation &) = delete;
    Animation &operator=(const Animation &) = delete;

    double duration() const { return _duration; }
    void setDuration(double seconds) { _duration = seconds; }
    Curve animationCurve() const { return _curve; }
    void setAnimationCurve(Curve curve) { _curve = curve; }
    // Frames per second; 0 or less means the default of 60.
    float frameRate() const { return _frameRate; }
    void setFrameRate(float framesPerSecond) { _frameRate = framesPerSecond; }

    // Not owned; whoever sets it clears it before it goes away.
    AnimationDelegate *delegate() const { return _delegate; }
    void setDelegate(AnimationDelegate *delegate) { _delegate = delegate; }

    // Kept sorted ascending; values outside 0…1 are clamped into it.
    QList<float> progressMarks() const { return _marks; }
    void setProgressMarks(const QList<float> &marks);
    void addProgressMark(float mark);
    void removeProgressMark(float mark);
    // `count` marks spaced evenly from 0 to 1 (i / (count − 1)), the last exactly 1.0; a count
    // of 1 is the single mark 1.0 and a count of 0 or less none.
    static QList<float> evenlySpacedProgressMarks(int count);

    // Starts a run from progress 0. A running animation is restarted: its delegate hears
    // animationDidStop for the old run, then the new run reports every mark again.
    void startAnimation();
    // Ends a running animation where it is; its delegate hears animationDidStop. Nothing when it
    // does not run.
    void stopAnimation();
    bool isAnimating() const { return _animating; }

    // Elapsed time over duration, within 0 and 1; after a run it stays where the run ended or
    // was stopped; 0 before any.
    float currentProgress() const;
    // The curve's value at the current progress.
    float currentValue() const { return float(valueOnCurve(_curve, currentProgress())); }

    static double valueOnCurve(Curve curve, double progress);

private:
    void frame(std::uint64_t run);
    void scheduleFrame(std::uint64_t run, double delay);
    double elapsedSeconds() const;

    double _duration;
    Curve _curve;
    float _frameRate = 60.0f;
    AnimationDelegate *_delegate = nullptr;
    QList<float> _marks;

    bool _animating = false;
    std::int64_t _startNanoseconds = 0;
    float _progressAfterRun = 0.0f;
    // The highest mark this run has reported (below 0 before the first).
    float _lastReportedMark = -1.0f;
    // Counts the runs: a frame scheduled for an earlier run does nothing.
    std::uint64_t _run = 0;
    // Expires when the animation is destroyed, so a frame that called the delegate can tell
    // whether the delegate destroyed the animation.
    std::shared_ptr<int> _life = std::make_shared<int>(0);
};

} // namespace platform
