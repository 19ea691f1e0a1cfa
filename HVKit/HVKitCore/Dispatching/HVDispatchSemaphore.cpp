/*
 * Waits for signals in two ways, chosen by the queue the waiter runs on. Off the main queue a wait
 * goes to the platform semaphore, which blocks the thread. On the main queue it sets or raises
 * _stack, the number of signals still expected, then turns the run loop in slices until signals
 * have brought it down to 0 or the time is up. signal() lowers _stack in either case, from any
 * thread.
 */
#include "HVDispatchSemaphore.h"

#include "HVDebug.h"
#include "TBDispatchQueue.h"

#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/RunLoop.h"

namespace {

double nowSeconds()
{
    return double(platform::Clock::current().monotonicNanoseconds()) / 1e9;
}

// The length of one slice of a polling wait: the main thread never blocks longer than this.
constexpr double slice = 0.1;

} // namespace

std::shared_ptr<HVDispatchSemaphore> HVDispatchSemaphore::semaphore()
{
    return std::make_shared<HVDispatchSemaphore>(0);
}

HVDispatchSemaphore::HVDispatchSemaphore()
    : HVDispatchSemaphore(0)
{
}

// _onMainThread records where the semaphore was made, not where it is used; signal() goes by it to
// leave the platform semaphore alone.
HVDispatchSemaphore::HVDispatchSemaphore(long initialValue)
    : semaphore_(platform::DispatchSemaphore::create(initialValue))
    , _onMainThread(TBDispatchQueue::mainQueue()->isCurrentDispatchQueue())
    , _stack(initialValue)
{
}

bool HVDispatchSemaphore::waitWithTimeout(double seconds, bool useWallTime)
{
    if (!TBDispatchQueue::mainQueue()->isCurrentDispatchQueue()) {
        if (!semaphore_)
            return false;
        return semaphore_->wait(platform::DispatchTime::afterSeconds(seconds, useWallTime));
    }
    HVEnsure(_onMainThread);
    if (_waitCount.load() < 1) {
        ++_stack;
    } else {
        // The announced waits set the expected count: signals that came before are not counted.
        _stack.store(_waitCount.exchange(0));
    }
    return waitOnMainThread(seconds);
}

bool HVDispatchSemaphore::waitOnMainThread(double seconds)
{
    // A surplus of signals (the count below 0) satisfies the wait as well.
    return waitWithTimeoutStopBlock(seconds, [this] { return _stack.load() <= 0; });
}

bool HVDispatchSemaphore::waitCount(std::int64_t count, double seconds, bool useWallTime)
{
    if (!HVEnsureGreater(count, 0))
        return false;
    if (TBDispatchQueue::mainQueue()->isCurrentDispatchQueue()) {
        // Early signals count here, unlike after pushWait(): one of them leaves _stack at -1, and
        // a wait for 3 then raises it to 2.
        _stack += count;
        return waitOnMainThread(seconds);
    }
    // Off the main thread the time-out is shared out evenly; one signalled wait is enough.
    const double share = seconds / double(count);
    bool signalled = false;
    // The wait stands first in the ||, so a success does not skip the rest: 3 waits in 6 seconds
    // get 2 seconds each, and all are made.
    for (std::int64_t i = 0; i < count; ++i)
        signalled = waitWithTimeout(share, useWallTime) || signalled;
    return signalled;
}

bool HVDispatchSemaphore::signal()
{
    --_stack;
    if (_onMainThread)
        return true;
    return semaphore_ && semaphore_->signal();
}

void HVDispatchSemaphore::pushWait()
{
    if (!HVEnsure(TBDispatchQueue::mainQueue()->isCurrentDispatchQueue()))
        return;
    ++_waitCount;
}

bool HVDispatchSemaphore::waitWithTimeoutBlock(double seconds, const std::function<void(bool *stop)> &block)
{
    if (!block)
        return false;
    const double start = nowSeconds();
    bool stop = false;
    if (platform::DispatchQueue::isMainThread()) {
        HVEnsure(TBDispatchQueue::mainQueue()->isCurrentDispatchQueue());
        // Called once before the time is looked at, so a time-out of 0 still tests the condition.
        block(&stop);
        while (nowSeconds() - start < seconds && !stop) {
            if (nowSeconds() - start > slice)
                block(&stop);
            platform::RunLoop::main().runFor(slice, true);
        }
        return stop;
    }
    block(&stop);
    // Made with a count of 1: the first pause ends at once and the block is tried again right
    // away, while later pauses last a full slice.
    auto pause = platform::DispatchSemaphore::create(1);
    while (nowSeconds() - start < seconds && !stop) {
        pause->wait(platform::DispatchTime::afterSeconds(slice));
        block(&stop);
    }
    pause->signal();
    return stop;
}

bool HVDispatchSemaphore::waitWithTimeoutStopBlock(double seconds, const std::function<bool()> &stopBlock)
{
    if (!stopBlock)
        return false;
    return waitWithTimeoutBlock(seconds, [&stopBlock](bool *stop) { *stop = stopBlock(); });
}
