#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class QThread;

namespace platform {

// The event loop of one thread, in the role of the platform's run loop: it runs the thread's
// events for a while, and it performs calls later, either after a delay or at its next pass.
//
// Every thread has one, made on first use. The main thread's run loop is Qt's main event loop:
// its performs run whenever Qt processes the main thread's events (QApplication::exec, a modal
// dialog, processEvents). Another thread's performs run while that thread runs its loop
// (runFor(), or QThread::exec()).
//
// Modes: a loop runs in one mode at a time, the default mode unless a runFor() names another
// (the innermost runFor() of the thread counts). A perform is requested for a set of modes, the
// common modes unless the caller names fewer, and runs only while the loop runs in one of them;
// until then it waits, due or not. So a caller that holds the loop in the event-tracking mode
// holds back the performs requested for the default mode only. Qt's own events (posted calls,
// timers and input) do not know modes and are handled in every mode.
//
// Delays are measured on Clock::current(): with a ManualClock installed, a delayed call becomes
// due when the clock is advanced past its time, and runs the next time the loop processes events.
class RunLoop
{
public:
    using Block = std::function<void()>;

    // The modes, as bits of a set of modes.
    enum Mode : unsigned {
        DefaultMode = 1u << 0,
        EventTrackingMode = 1u << 1,
        ModalPanelMode = 1u << 2,
        CommonModes = DefaultMode | EventTrackingMode | ModalPanelMode,
    };

    enum class RunResult {
        HandledSource, // something was handled and the caller asked to return after one source
        TimedOut,      // the time passed
    };

    // The calling thread's run loop; on the main thread the main run loop.
    static RunLoop &current();
    // The main thread's run loop (may be asked for from any thread).
    static RunLoop &main();

    ~RunLoop();
    RunLoop(const RunLoop &) = delete;
    RunLoop &operator=(const RunLoop &) = delete;

    // The thread whose loop this is.
    QThread *thread() const;

    // Runs the loop on the calling thread (which must be the loop's thread) for at most the
    // given seconds on the current clock. With returnAfterSourceHandled it returns as soon as
    // one pass has handled something; otherwise it runs until the time has passed. A time of 0
    // or less makes one pass without waiting. The loop runs in the given mode meanwhile.
    RunResult runFor(double seconds, bool returnAfterSourceHandled = true, Mode mode = DefaultMode);

    // The mode the loop runs in now (on the loop's thread).
    Mode currentMode() const;

    // Performs the block once the delay (seconds on the current clock) has passed, while the
    // loop runs. Calls that are due together run in order of due time, then of request.
    // `target` and `selector` identify the request for cancelling; both may be left empty.
    // `modes` is the set of modes in which the call may run.
    void performAfterDelay(const void *target, const QString &selector, double delay, Block block,
                           unsigned modes = CommonModes);

    // Performs the block at the loop's next pass, before the events posted after it. Within a
    // pass lower orders run first, equal orders in the order of request. A request made while a
    // pass is running waits for the following pass.
    // A call held back by the mode runs at the first pass in one of its modes.
    void performAtNextPass(const void *target, const QString &selector, int order, Block block,
                           unsigned modes = CommonModes);

    // Cancels every pending call (delayed or at the next pass) of the target.
    void cancelPerformRequests(const void *target);
    // Cancels the pending calls of the target with that selector.
    void cancelPerformRequests(const void *target, const QString &selector);

    // The number of calls waiting (for diagnostics and tests).
    int pendingCount() const;

    class Impl;

private:
    explicit RunLoop(QThread *thread);

    std::unique_ptr<Impl> _impl;
};

} // namespace platform
