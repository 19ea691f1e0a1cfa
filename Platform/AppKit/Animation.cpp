#include "Platform/AppKit/Animation.h"

#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/RunLoop.h"

#include <QString>

#include <algorithm>

namespace platform {

namespace AnimationDetail {

const QString &frameSelector()
{
    static const QString selector = QStringLiteral("animationFrame");
    return selector;
}

float clampedMark(float mark)
{
    return std::clamp(mark, 0.0f, 1.0f);
}

} // namespace AnimationDetail

Animation::Animation(double duration, Curve curve)
    : _duration(duration)
    , _curve(curve)
{
}

Animation::~Animation()
{
    // A frame already requested must not reach a destroyed animation.
    RunLoop::main().cancelPerformRequests(this);
}

void Animation::setProgressMarks(const QList<float> &marks)
{
    _marks.clear();
    for (float mark : marks)
        _marks.append(AnimationDetail::clampedMark(mark));
    std::sort(_marks.begin(), _marks.end());
    _marks.erase(std::unique(_marks.begin(), _marks.end()), _marks.end());
}

void Animation::addProgressMark(float mark)
{
    QList<float> marks = _marks;
    marks.append(mark);
    setProgressMarks(marks);
}

void Animation::removeProgressMark(float mark)
{
    _marks.removeAll(AnimationDetail::clampedMark(mark));
}

QList<float> Animation::evenlySpacedProgressMarks(int count)
{
    QList<float> marks;
    if (count <= 0)
        return marks;
    if (count == 1)
        return {1.0f};
    for (int i = 0; i < count; ++i)
        marks.append(float(double(i) / double(count - 1)));
    // i / (count − 1) rounds to 1.0 for the last mark anyway; said here so no rounding can
    // leave a run without its final mark.
    marks.last() = 1.0f;
    return marks;
}

double Animation::valueOnCurve(Curve curve, double p)
{
    p = std::clamp(p, 0.0, 1.0);
    switch (curve) {
    case EaseInOut:
        return p <= 0.5 ? 2 * p * p : 1 - 2 * (p - 1) * (p - 1);
    case EaseIn:
        return p * p;
    case EaseOut:
        return 1 - (p - 1) * (p - 1);
    default:
        return p;
    }
}

double Animation::elapsedSeconds() const
{
    return double(Clock::current().monotonicNanoseconds() - _startNanoseconds) / 1e9;
}

float Animation::currentProgress() const
{
    if (!_animating)
        return _progressAfterRun;
    if (!(_duration > 0))
        return 0.0f;
    return float(std::clamp(elapsedSeconds() / _duration, 0.0, 1.0));
}

void Animation::startAnimation()
{
    if (_animating)
        stopAnimation();
    // The delegate may have started a run of its own while it heard of the stop.
    if (_animating)
        return;
    ++_run;
    _animating = true;
    _lastReportedMark = -1.0f;
    _progressAfterRun = 0.0f;
    _startNanoseconds = Clock::current().monotonicNanoseconds();
    // The first frame (which reports a mark at 0) comes from the run loop as well: the caller
    // finishes what it is doing before the delegate hears anything.
    scheduleFrame(_run, 0.0);
}

void Animation::stopAnimation()
{
    if (!_animating)
        return;
    _progressAfterRun = currentProgress();
    _animating = false;
    ++_run;
    RunLoop::main().cancelPerformRequests(this, AnimationDetail::frameSelector());
    if (_delegate)
        _delegate->animationDidStop(*this);
}

void Animation::scheduleFrame(std::uint64_t run, double delay)
{
    RunLoop::main().performAfterDelay(this, AnimationDetail::frameSelector(), delay,
                                      [this, run] { frame(run); });
}

void Animation::frame(std::uint64_t run)
{
    if (run != _run || !_animating)
        return;
    const std::weak_ptr<int> alive = _life;
    const double elapsed = elapsedSeconds();
    const bool last = !(_duration > 0) || elapsed >= _duration;
    const double value = last ? 1.0 : valueOnCurve(_curve, elapsed / _duration);

    // Reported one by one from a fresh look at the list, since the delegate may change the marks
    // (or the run) from inside the call.
    for (;;) {
        const auto next = std::upper_bound(_marks.cbegin(), _marks.cend(), _lastReportedMark);
        if (next == _marks.cend() || !(last || double(*next) <= value))
            break;
        const float mark = *next;
        _lastReportedMark = mark;
        if (_delegate)
            _delegate->animationDidReachProgressMark(*this, mark);
        if (alive.expired() || run != _run || !_animating)
            return;
    }

    if (last) {
        _animating = false;
        _progressAfterRun = 1.0f;
        ++_run;
        if (_delegate)
            _delegate->animationDidEnd(*this);
        return;
    }
    const float rate = _frameRate > 0 ? _frameRate : 60.0f;
    scheduleFrame(run, 1.0 / double(rate));
}

} // namespace platform
