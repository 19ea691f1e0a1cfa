#include "Platform/Foundation/RunLoop.h"

#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/Exception.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QObject>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <deque>
#include <unordered_map>
#include <vector>

namespace platform {

namespace {

struct Request
{
    std::uint64_t sequence = 0;
    const void *target = nullptr;
    QString selector;
    std::int64_t due = 0; // monotonic nanoseconds; delayed calls only
    int order = 0;        // calls at the next pass only
    unsigned modes = RunLoop::CommonModes;
    RunLoop::Block block;
};

std::int64_t nowNanoseconds()
{
    return Clock::current().monotonicNanoseconds();
}

std::int64_t secondsToNanoseconds(double seconds)
{
    if (!(seconds > 0)) // also NaN
        return 0;
    if (seconds >= 9.2e9)
        return std::numeric_limits<std::int64_t>::max() / 2;
    return std::int64_t(seconds * 1e9);
}

// Milliseconds for a real timer, rounded up so that it never fires before the deadline.
int timerMilliseconds(std::int64_t nanoseconds)
{
    const std::int64_t ms = (std::max<std::int64_t>(0, nanoseconds) + 999'999) / 1'000'000;
    return int(std::min<std::int64_t>(ms, std::numeric_limits<int>::max()));
}

#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_ignore_thread_begin();
extern "C" void __tsan_ignore_thread_end();
std::mutex postFence;
#endif

// Hands a call to the thread of the object. Qt orders a posted call after the post with its own
// locks and atomics, which ThreadSanitizer cannot see (Qt is not instrumented); in such a build a
// mutex held around the post and taken at the start of the call shows it the same order.
template<typename Call>
void postCall(QObject *object, Call call)
{
#if defined(__SANITIZE_THREAD__)
    std::lock_guard lock(postFence);
    // The receiving thread changes the same list of Qt's posted events when it posts to itself
    // (a zero timer, a queued call), under Qt's lock the sanitizer does not see: what the post
    // writes there is Qt's and is not recorded. Our call is handed over through the fence.
    __tsan_ignore_thread_begin();
    QMetaObject::invokeMethod(
        object,
        [call = std::move(call)]() mutable {
            { std::lock_guard fence(postFence); }
            call();
        },
        Qt::QueuedConnection);
    __tsan_ignore_thread_end();
#else
    QMetaObject::invokeMethod(object, std::move(call), Qt::QueuedConnection);
#endif
}

} // namespace

class RunLoop::Impl
{
public:
    explicit Impl(QThread *thread);
    ~Impl();

    void addDelayed(Request request);
    void addAtNextPass(Request request);
    // Cancels the target's requests that match.
    template<typename Predicate>
    void cancelIf(const void *target, Predicate &&predicate);
    // Under the lock: requests entering and leaving the lists, by target.
    void countIn(const void *target) { ++pendingByTarget[target]; }
    void countOut(const void *target)
    {
        const auto entry = pendingByTarget.find(target);
        if (entry != pendingByTarget.end() && --entry->second <= 0)
            pendingByTarget.erase(entry);
    }

    // On the loop's thread.
    void rearmTimer();
    void fireDueCalls();
    void runPass();
    // From any thread.
    void scheduleRearm();
    void clockChanged();
    // On the loop's thread: runFor() entering and leaving a mode.
    void enterMode(RunLoop::Mode mode);
    void leaveMode();
    void modeChanged();
    RunLoop::Mode modeLocked() const { return modes.empty() ? RunLoop::DefaultMode : modes.back(); }

    QThread *const thread;
    QObject *const object; // lives in the loop's thread; receives the posted calls
    QTimer *const timer;   // child of object: the next delayed call on a real clock

    mutable std::mutex mutex;
    // Deques: calls are taken from the front, one at a time, while thousands may wait behind.
    std::deque<Request> delayed;    // by (due, sequence)
    std::deque<Request> atNextPass; // by (order, sequence)
    // How many requests of each target wait in either list. Every object asks for its requests to
    // be cancelled on its way out, mostly with nothing pending: those are answered without a look
    // at the lists, which grow long while many objects wait for their delayed updates.
    std::unordered_map<const void *, int> pendingByTarget;
    std::uint64_t nextSequence = 1;
    bool passPosted = false;
    int activeRuns = 0; // runFor() calls waiting on this loop, which a clock change must wake
    std::vector<RunLoop::Mode> modes; // the modes of the running runFor() calls, innermost last
};

namespace {

// Every live run loop, so that a change of the clock can wake them all. Never destroyed: a worker
// thread's run loop may end after the process's static objects are gone.
std::mutex &registryMutex()
{
    static auto *mutex = new std::mutex;
    return *mutex;
}

std::vector<RunLoop::Impl *> &registry()
{
    static auto *loops = new std::vector<RunLoop::Impl *>;
    return *loops;
}

void registerLoop(RunLoop::Impl *impl)
{
    static std::once_flag listenerInstalled;
    std::call_once(listenerInstalled, [] {
        Clock::addChangeListener([] {
            std::lock_guard lock(registryMutex());
            for (auto *loop : registry())
                loop->clockChanged();
        });
    });
    std::lock_guard lock(registryMutex());
    registry().push_back(impl);
}

void unregisterLoop(RunLoop::Impl *impl)
{
    std::lock_guard lock(registryMutex());
    std::vector<RunLoop::Impl *> &loops = registry();
    loops.erase(std::remove(loops.begin(), loops.end(), impl), loops.end());
}

} // namespace

RunLoop::Impl::Impl(QThread *loopThread)
    : thread(loopThread)
    , object(new QObject)
    , timer(new QTimer(object))
{
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer, &QTimer::timeout, object, [this] { fireDueCalls(); });
    if (object->thread() != thread) {
        object->moveToThread(thread);
    } else {
        // Made on its own thread: give the thread its event dispatcher now (a QEventLoop makes
        // one), so that calls posted from other threads from here on wake it.
        QEventLoop makesDispatcher;
    }
    registerLoop(this);
}

RunLoop::Impl::~Impl()
{
    unregisterLoop(this);
    // Deleting the object drops the calls posted to it.
    delete object;
}

void RunLoop::Impl::addDelayed(Request request)
{
    {
        std::lock_guard lock(mutex);
        request.sequence = nextSequence++;
        countIn(request.target);
        const auto position = std::upper_bound(delayed.begin(), delayed.end(), request,
                                               [](const Request &a, const Request &b) {
                                                   return a.due < b.due
                                                       || (a.due == b.due && a.sequence < b.sequence);
                                               });
        delayed.insert(position, std::move(request));
    }
    scheduleRearm();
}

void RunLoop::Impl::addAtNextPass(Request request)
{
    bool post = false;
    {
        std::lock_guard lock(mutex);
        request.sequence = nextSequence++;
        countIn(request.target);
        const auto position = std::upper_bound(atNextPass.begin(), atNextPass.end(), request,
                                               [](const Request &a, const Request &b) {
                                                   return a.order < b.order
                                                       || (a.order == b.order && a.sequence < b.sequence);
                                               });
        atNextPass.insert(position, std::move(request));
        post = !passPosted;
        passPosted = true;
    }
    if (post)
        postCall(object, [this] { runPass(); });
}

template<typename Predicate>
void RunLoop::Impl::cancelIf(const void *target, Predicate &&predicate)
{
    // The blocks are destroyed outside the lock: what they own may use the run loop.
    std::vector<Request> cancelled;
    {
        std::lock_guard lock(mutex);
        const auto pending = pendingByTarget.find(target);
        if (pending == pendingByTarget.end())
            return;
        // An object mostly cancels what it asked for lately, which lies near the end of the lists
        // (delayed calls by due time): the lists are searched from the end and no further than the
        // target's last request, so that a long batch of objects rescheduling their updates does
        // not walk every waiting call each time.
        int unseen = pending->second;
        for (auto *list : {&delayed, &atNextPass}) {
            std::vector<std::size_t> matches; // descending
            for (std::size_t index = list->size(); index > 0 && unseen > 0; --index) {
                const Request &request = (*list)[index - 1];
                if (request.target != target)
                    continue;
                --unseen;
                if (predicate(request))
                    matches.push_back(index - 1);
            }
            // From the last match to the first, so that the indexes still to come stay valid; the
            // requests kept close up in order.
            for (const std::size_t index : matches) {
                countOut(target);
                cancelled.push_back(std::move((*list)[index]));
                list->erase(list->begin() + std::ptrdiff_t(index));
            }
        }
    }
}

void RunLoop::Impl::scheduleRearm()
{
    if (QThread::currentThread() == thread)
        rearmTimer();
    else
        postCall(object, [this] { rearmTimer(); });
}

void RunLoop::Impl::rearmTimer()
{
    std::int64_t due;
    {
        std::lock_guard lock(mutex);
        const RunLoop::Mode mode = modeLocked();
        const auto next = std::find_if(delayed.begin(), delayed.end(),
                                       [mode](const Request &r) { return (r.modes & mode) != 0; });
        if (next == delayed.end()) {
            timer->stop();
            return;
        }
        due = next->due;
    }
    const std::int64_t remaining = due - nowNanoseconds();
    if (remaining > 0 && Clock::current().isManual()) {
        // Real time does not move a manual clock; its advance() wakes the loop instead.
        timer->stop();
        return;
    }
    timer->start(timerMilliseconds(remaining));
}

void RunLoop::Impl::fireDueCalls()
{
    const std::int64_t now = nowNanoseconds();
    std::uint64_t limit;
    {
        std::lock_guard lock(mutex);
        limit = nextSequence;
    }
    for (;;) {
        Request request;
        {
            std::lock_guard lock(mutex);
            // Calls requested while these run wait for a later pass, also with a delay of 0;
            // calls for other modes wait for one of theirs.
            const RunLoop::Mode mode = modeLocked();
            const auto next = std::find_if(delayed.begin(), delayed.end(), [&](const Request &r) {
                return r.due > now || (r.sequence < limit && (r.modes & mode) != 0);
            });
            if (next == delayed.end() || next->due > now)
                break;
            request = std::move(*next);
            delayed.erase(next);
            countOut(request.target);
        }
        runGuarded(request.block);
    }
    rearmTimer();
}

void RunLoop::Impl::runPass()
{
    std::uint64_t limit;
    {
        std::lock_guard lock(mutex);
        passPosted = false;
        limit = nextSequence;
    }
    for (;;) {
        Request request;
        {
            std::lock_guard lock(mutex);
            const RunLoop::Mode mode = modeLocked();
            const auto next = std::find_if(atNextPass.begin(), atNextPass.end(), [&](const Request &r) {
                return r.sequence < limit && (r.modes & mode) != 0;
            });
            if (next == atNextPass.end())
                break;
            request = std::move(*next);
            atNextPass.erase(next);
            countOut(request.target);
        }
        runGuarded(request.block);
    }
}

void RunLoop::Impl::clockChanged()
{
    {
        std::lock_guard lock(mutex);
        if (delayed.empty() && activeRuns == 0)
            return;
    }
    postCall(object, [this] { fireDueCalls(); });
}

void RunLoop::Impl::enterMode(RunLoop::Mode mode)
{
    {
        std::lock_guard lock(mutex);
        modes.push_back(mode);
    }
    modeChanged();
}

void RunLoop::Impl::leaveMode()
{
    {
        std::lock_guard lock(mutex);
        modes.pop_back();
    }
    modeChanged();
}

// Calls held back by the previous mode may run in the new one: the timer is aimed at the next
// call of the new mode, and a pass is posted when a call at the next pass may run now.
void RunLoop::Impl::modeChanged()
{
    rearmTimer();
    bool post = false;
    {
        std::lock_guard lock(mutex);
        const RunLoop::Mode mode = modeLocked();
        const bool runnable = std::any_of(atNextPass.begin(), atNextPass.end(),
                                          [mode](const Request &r) { return (r.modes & mode) != 0; });
        post = runnable && !passPosted;
        passPosted = passPosted || post;
    }
    if (post)
        postCall(object, [this] { runPass(); });
}

RunLoop::RunLoop(QThread *thread)
    : _impl(std::make_unique<Impl>(thread))
{
}

RunLoop::~RunLoop() = default;

RunLoop &RunLoop::main()
{
    // Never destroyed: the main thread's loop is used until the process ends.
    static RunLoop *loop = [] {
        auto *app = QCoreApplication::instance();
        return new RunLoop(app ? app->thread() : QThread::currentThread());
    }();
    return *loop;
}

namespace {
// Plain values, so that they stay readable while the thread's other objects are destroyed.
thread_local RunLoop *currentLoop = nullptr;
thread_local bool ownedLoopEnded = false;

// A thread's own loop ends with the thread's other objects. An object destroyed after it (or,
// without an application object, at exit) that cancels its performs finds the main loop instead
// of the destroyed one; nothing of this thread is queued there, so cancelling changes nothing.
struct OwnedRunLoop
{
    std::unique_ptr<RunLoop> loop;
    ~OwnedRunLoop()
    {
        currentLoop = nullptr;
        ownedLoopEnded = true;
    }
};
} // namespace

RunLoop &RunLoop::current()
{
    thread_local OwnedRunLoop owned;
    if (!currentLoop) {
        if (ownedLoopEnded)
            return main();
        auto *app = QCoreApplication::instance();
        QThread *thread = QThread::currentThread();
        if (app && thread == app->thread()) {
            currentLoop = &main();
        } else {
            owned.loop.reset(new RunLoop(thread));
            currentLoop = owned.loop.get();
        }
    }
    return *currentLoop;
}

QThread *RunLoop::thread() const
{
    return _impl->thread;
}

RunLoop::Mode RunLoop::currentMode() const
{
    std::lock_guard lock(_impl->mutex);
    return _impl->modeLocked();
}

RunLoop::RunResult RunLoop::runFor(double seconds, bool returnAfterSourceHandled, Mode mode)
{
    if (QThread::currentThread() != _impl->thread) {
        qWarning("platform::RunLoop::runFor called on a thread that is not the loop's own");
        return RunResult::TimedOut;
    }
    QEventLoop events; // makes sure the thread has an event dispatcher
    _impl->enterMode(mode);
    struct LeaveMode
    {
        Impl &impl;
        ~LeaveMode() { impl.leaveMode(); }
    } leaveMode{*_impl};
    if (!(seconds > 0)) {
        const bool handled = events.processEvents(QEventLoop::AllEvents);
        return handled && returnAfterSourceHandled ? RunResult::HandledSource : RunResult::TimedOut;
    }

    const std::int64_t deadline = nowNanoseconds() + secondsToNanoseconds(seconds);
    {
        std::lock_guard lock(_impl->mutex);
        ++_impl->activeRuns;
    }
    // The wake-up timer bounds the wait on a real clock; a manual clock wakes the loop through
    // its change listener (clockChanged) instead.
    bool wokenByTimer = false;
    QTimer wake;
    wake.setSingleShot(true);
    wake.setTimerType(Qt::PreciseTimer);
    QObject::connect(&wake, &QTimer::timeout, [&wokenByTimer] { wokenByTimer = true; });

    RunResult result = RunResult::TimedOut;
    for (;;) {
        const std::int64_t remaining = deadline - nowNanoseconds();
        if (remaining <= 0)
            break;
        if (Clock::current().isManual())
            wake.stop();
        else
            wake.start(timerMilliseconds(remaining));
        wokenByTimer = false;
        const bool handled = events.processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        if (returnAfterSourceHandled && handled && !wokenByTimer) {
            result = RunResult::HandledSource;
            break;
        }
    }
    {
        std::lock_guard lock(_impl->mutex);
        --_impl->activeRuns;
    }
    return result;
}

void RunLoop::performAfterDelay(const void *target, const QString &selector, double delay, Block block,
                                unsigned modes)
{
    if (!block)
        return;
    Request request;
    request.target = target;
    request.selector = selector;
    request.modes = modes;
    request.due = nowNanoseconds() + secondsToNanoseconds(delay);
    request.block = std::move(block);
    _impl->addDelayed(std::move(request));
}

void RunLoop::performAtNextPass(const void *target, const QString &selector, int order, Block block,
                                unsigned modes)
{
    if (!block)
        return;
    Request request;
    request.target = target;
    request.selector = selector;
    request.modes = modes;
    request.order = order;
    request.block = std::move(block);
    _impl->addAtNextPass(std::move(request));
}

void RunLoop::cancelPerformRequests(const void *target)
{
    _impl->cancelIf(target, [](const Request &) { return true; });
}

void RunLoop::cancelPerformRequests(const void *target, const QString &selector)
{
    _impl->cancelIf(target, [&](const Request &r) { return r.selector == selector; });
}

int RunLoop::pendingCount() const
{
    std::lock_guard lock(_impl->mutex);
    return int(_impl->delayed.size() + _impl->atNextPass.size());
}

} // namespace platform
