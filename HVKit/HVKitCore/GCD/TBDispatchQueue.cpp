/*
 * Wraps platform dispatch queues in shared objects and builds the free dispatch helpers on top of
 * them. The asynchronous methods here drop a null block, pass the rest through the virtual
 * makeAsyncBlock and hand the result to the platform queue or group, so a subclass such as
 * TBSerialDispatchQueue can mark itself as running around the block. Synchronous and dynamic
 * dispatch depend on isCurrentDispatchQueue, which the subclass also answers. The main and global
 * wrappers live in one process-wide set, and the helpers at the end post to the main wrapper or to
 * one shared background queue.
 */
#include "TBDispatchQueue.h"

#include "HVDebug.h"

#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/RunLoop.h"

#include <cmath>

namespace {

struct SharedQueues
{
    std::shared_ptr<TBDispatchMainQueue> main;
    TBDispatchQueuePtr low;
    TBDispatchQueuePtr standard;
    TBDispatchQueuePtr high;
};

// Made once, on first use, and never destroyed: threads of their own (downloads, timers) may
// still reach them while the process exits and its statics go.
const SharedQueues &sharedQueues()
{
    // Initialising a function-local static is thread-safe: threads that arrive together wait here
    // until one of them has filled the whole set.
    static const SharedQueues *const queues = [] {
        auto *made = new SharedQueues;
        made->main = std::make_shared<TBDispatchMainQueue>(platform::DispatchQueue::main());
        // Set before the pointer is published, so no caller can see the main queue without the
        // mapping.
        made->main->setMapToFoundation(true);
        made->low = std::make_shared<TBDispatchQueue>(platform::DispatchQueue::global(platform::DispatchPriority::Low));
        made->standard = std::make_shared<TBDispatchQueue>(platform::DispatchQueue::global(platform::DispatchPriority::Default));
        made->high = std::make_shared<TBDispatchQueue>(platform::DispatchQueue::global(platform::DispatchPriority::High));
        return made;
    }();
    return *queues;
}

// Hands the failure to the assertion handler, which raises.
void failCreation(const char *method, const char *description)
{
    platform::AssertionHandler::current().handleFailure(QString::fromLatin1(method), QString(),
                                                        QStringLiteral("HVKit/HVKitCore/GCD/TBDispatchQueue"),
                                                        __LINE__, QString::fromLatin1(description));
}

// Monotonic, so changing the system clock neither stretches nor cuts short the time-outs and
// elapsed times computed below.
double monotonicSeconds()
{
    return double(platform::Clock::current().monotonicNanoseconds()) / 1e9;
}

} // namespace

// The base is initialised first and takes a copy of the pointer; the move into queue_ has to come
// after it, or the base would receive null.
TBDispatchQueue::TBDispatchQueue(platform::DispatchQueuePtr queue)
    : TBDispatchObject(queue)
    , queue_(std::move(queue))
{
}

std::shared_ptr<TBSerialDispatchQueue> TBDispatchQueue::serialDispatchQueueWithLabel(const QString &label)
{
    auto queue = platform::DispatchQueue::createSerial(label);
    if (!queue) {
        failCreation("+[TBDispatchQueue serialDispatchQueueWithLabel:]", "could not create a serial dispatch queue");
        return nullptr;
    }
    return std::make_shared<TBSerialDispatchQueue>(std::move(queue));
}

std::shared_ptr<TBConcurrentDispatchQueue> TBDispatchQueue::concurrentDispatchQueueWithLabel(const QString &label)
{
    auto queue = platform::DispatchQueue::createConcurrent(label);
    if (!queue) {
        failCreation("+[TBDispatchQueue concurrentDispatchQueueWithLabel:]",
                     "could not create a concurrent dispatch queue");
        return nullptr;
    }
    return std::make_shared<TBConcurrentDispatchQueue>(std::move(queue));
}

std::shared_ptr<TBSerialDispatchQueue> TBDispatchQueue::queueWithLabel(const QString &label)
{
    return serialDispatchQueueWithLabel(label);
}

std::shared_ptr<TBDispatchMainQueue> TBDispatchQueue::mainQueue()
{
    return sharedQueues().main;
}

TBDispatchQueuePtr TBDispatchQueue::globalLowPriorityQueue()
{
    return sharedQueues().low;
}

TBDispatchQueuePtr TBDispatchQueue::globalDefaultPriorityQueue()
{
    return sharedQueues().standard;
}

TBDispatchQueuePtr TBDispatchQueue::globalHighPriorityQueue()
{
    return sharedQueues().high;
}

// Changes the one shared main wrapper, so the setting holds for the whole process and not just for
// the caller.
void TBDispatchQueue::setMapsMainQueueToFoundation(bool maps)
{
    mainQueue()->setMapToFoundation(maps);
}

bool TBDispatchQueue::mapsMainQueueToFoundation()
{
    return mainQueue()->mapToFoundation();
}

// TBSerialDispatchQueue replaces this to record the running thread around the block. sharedQueue()
// rests on shared_from_this, so a queue must already be owned by a shared_ptr when something is
// dispatched onto it.
platform::DispatchBlock TBDispatchQueue::makeAsyncBlock(TBDispatchBlock block)
{
    return [self = sharedQueue(), block = std::move(block)] {
        (void)self; // keeps the wrapper until its block has run
        block();
    };
}

void TBDispatchQueue::asynchronouslyDispatchBlock(TBDispatchBlock block)
{
    // Checked here because calling an empty std::function throws, and that would happen later on
    // the queue's thread, far from the caller.
    if (!block)
        return;
    queue_->async(makeAsyncBlock(std::move(block)));
}

void TBDispatchQueue::asynchronouslyDispatchBlock(TBDispatchBlock block, const std::shared_ptr<TBDispatchGroup> &group)
{
    if (!block)
        return;
    if (!group) {
        asynchronouslyDispatchBlock(std::move(block));
        return;
    }
    // The group gets the platform queue directly, but the block still goes through makeAsyncBlock,
    // so queue membership is recorded as in a plain dispatch.
    group->underlyingGroup()->async(queue_, makeAsyncBlock(std::move(block)));
}

void TBDispatchQueue::asynchronouslyDispatchAfterDelay(double seconds, bool useWallTime, TBDispatchBlock block)
{
    if (!block)
        return;
    // Only an exact zero takes the short path; a delay of 0.001 still goes through the platform
    // timer.
    if (seconds == 0) {
        // No timer: the same path as a plain dispatch (the run loop on the main queue).
        asynchronouslyDispatchBlock(std::move(block));
        return;
    }
    queue_->after(platform::DispatchTime::afterSeconds(seconds, useWallTime), makeAsyncBlock(std::move(block)));
}

void TBDispatchQueue::asynchronouslyDispatchAfterDelay(double seconds, TBDispatchBlock block)
{
    asynchronouslyDispatchAfterDelay(seconds, true, std::move(block));
}

void TBDispatchQueue::asynchronouslyDispatchAfterDate(platform::Date date, TBDispatchBlock block)
{
    if (!block)
        return;
    queue_->after(TBDispatchTimeFromDate(date), makeAsyncBlock(std::move(block)));
}

void TBDispatchQueue::synchronouslyDispatchBlock(const TBDispatchBlock &block)
{
    // Global and concurrent queues: the platform runs the block on the calling thread.
    if (block)
        queue_->sync(block);
}

void TBDispatchQueue::synchronouslyDispatchBlock(const std::function<void(std::size_t)> &block, std::size_t times)
{
    if (block)
        queue_->apply(times, block);
}

// When the block runs in place it overtakes blocks already waiting on the queue, and the caller
// resumes after it has finished; otherwise the caller goes on at once. Callers must cope with both
// orders.
void TBDispatchQueue::dynamicallyDispatchBlock(TBDispatchBlock block)
{
    if (!block)
        return;
    if (isCurrentDispatchQueue())
        block();
    else
        asynchronouslyDispatchBlock(std::move(block));
}

void TBDispatchQueue::performDispatchBlock(TBDispatchBlock block)
{
    dynamicallyDispatchBlock(std::move(block));
}

void TBDispatchQueue::withDispatchKind(TBDispatchKind kind, TBDispatchBlock block)
{
    switch (kind) {
    case TBDispatchKindSynchronous:
        synchronouslyDispatchBlock(block);
        break;
    case TBDispatchKindAsynchronous:
        asynchronouslyDispatchBlock(std::move(block));
        break;
    case TBDispatchKindDynamic:
        dynamicallyDispatchBlock(std::move(block));
        break;
    default:
        break;
    }
}

// A plain queue keeps no record of its running thread, so there is nothing to mark here; the
// serial queue's override sets its record around the call.
void TBDispatchQueue::asCurrentQueuePerformBlock(const TBDispatchBlock &block)
{
    if (block)
        block();
}

bool TBDispatchQueue::isCurrentDispatchQueue() const
{
    // Global queues run blocks side by side on many threads: never "current", so dynamic
    // dispatch onto them is always asynchronous.
    return false;
}

bool TBDispatchQueue::isCurrentQueue() const
{
    const auto current = platform::DispatchQueue::current();
    const QString currentLabel = current && !current->label().isEmpty() ? current->label() : QString();
    const QString thisLabel = label();
    // The results of both checks are discarded: the labels have no part in the value returned
    // below.
    HVEnsureNotNil(currentLabel);
    HVEnsureNotNil(thisLabel);
    return isCurrentDispatchQueue();
}

bool TBDispatchQueue::synchronouslyReadBoolean(const std::function<bool()> &reader)
{
    // Stays false when the reader is null. Capturing the local by reference works because the
    // synchronous dispatch returns after the block has run.
    bool result = false;
    if (reader)
        synchronouslyDispatchBlock([&] { result = reader(); });
    return result;
}

void TBDispatchQueue::asynchronouslyDispatchBlock(TBDispatchBlock taskBlock, const TBDispatchQueuePtr &completionQueue,
                                                  TBDispatchBlock completionBlock)
{
    if (!HVEnsureNotNil(taskBlock))
        return;
    // The completion is posted from inside the task's block, after the task has returned, so it
    // cannot start before the task ends; if the task throws, it is not posted. The capture keeps
    // the completion queue alive until then.
    asynchronouslyDispatchBlock([taskBlock = std::move(taskBlock), completionQueue,
                                 completionBlock = std::move(completionBlock)] {
        taskBlock();
        if (completionQueue && completionBlock)
            completionQueue->asynchronouslyDispatchBlock(completionBlock);
    });
}

QString TBDispatchQueue::label() const
{
    const QString text = queue_->label();
    // An empty label becomes a null string, so callers can test for a missing label with isNull().
    return text.isEmpty() ? QString() : text;
}

TBDispatchQueuePtr TBDispatchQueue::dispatchQueueForNativeAPIs()
{
    // Answering with itself makes TBDispatchCallBlockFromNativeAPI run blocks in place instead of
    // dispatching them again.
    return sharedQueue();
}

// -- Plain functions ----------------------------------------------------------------------------

platform::DispatchTime TBDispatchTimeFromDate(platform::Date date)
{
    // Whole seconds and fraction are converted apart, so the large part is multiplied as an
    // integer and not rounded again as a double. For 1.25 s, whole is 1 and fraction 0.25, giving
    // 1,000,000,000 + 250,000,000 = 1,250,000,000 ns. Before 1970 both parts are negative and
    // still add up.
    double whole = 0;
    const double fraction = std::modf(date.timeIntervalSince1970(), &whole);
    const auto nanoseconds = std::int64_t(whole) * 1'000'000'000LL + std::int64_t(fraction * 1e9);
    return platform::DispatchTime::fromNanoseconds(nanoseconds, true);
}

bool TBDispatchDidEnterMainThreadSynchronouslyFromThread(std::thread::id thread)
{
    // A default id stands for no thread. It is turned away so that it cannot match a main-queue
    // record that holds no thread either.
    return platform::DispatchQueue::isMainThread() && thread != std::thread::id()
        && thread == TBDispatchQueue::mainQueue()->synchronouslyEnteredFromThread();
}

void TBDispatchCallBlockFromNativeAPI(const TBDispatchQueueingPtr &queue, const TBDispatchBlock &block)
{
    if (!queue || !block)
        return;
    const auto native = queue->dispatchQueueForNativeAPIs();
    // When the queue is its own native queue, the callback is already running on it, and a
    // synchronous dispatch could wait for itself; the block is run in place and marked as current.
    // A queue that names another one for native calls is entered synchronously, so the callback
    // waits for the block.
    if (native && static_cast<TBDispatchQueueing *>(native.get()) == queue.get())
        queue->asCurrentQueuePerformBlock(block);
    else
        queue->synchronouslyDispatchBlock(block);
}

TBDispatchBlock TBDispatchCreateNativeAPIWrapperBlock(const TBDispatchQueueingPtr &queue, TBDispatchBlock block)
{
    // The result is non-null even when the block is null, so code that uses a null handler to mean
    // "none" must test the block before wrapping it. The capture keeps the queue alive as long as
    // the wrapper.
    return [queue, block = std::move(block)] { TBDispatchCallBlockFromNativeAPI(queue, block); };
}

void HVPerformOnMain(TBDispatchBlock block)
{
    TBDispatchQueue::mainQueue()->performDispatchBlock(std::move(block));
}

void HVDispatchMain(TBDispatchBlock block)
{
    TBDispatchQueue::mainQueue()->asynchronouslyDispatchBlock(std::move(block));
}

std::shared_ptr<TBSerialDispatchQueue> HVDispatchBackgroundQueue()
{
    // One serial queue serves HVDispatchAsync and HVDispatchInBackground, so a long block delays
    // those queued after it by either function.
    static const auto queue = TBDispatchQueue::serialDispatchQueueWithLabel(QStringLiteral("HVDispatchInBackground.private"));
    return queue;
}

void HVDispatchAsync(TBDispatchBlock block)
{
    HVDispatchBackgroundQueue()->asynchronouslyDispatchBlock(std::move(block));
}

void HVDispatchInBackground(TBDispatchBlock block, TBDispatchBlock completion)
{
    // With a null block the completion does not run either, because the call returns before
    // anything is queued.
    HVDispatchBackgroundQueue()->asynchronouslyDispatchBlock(std::move(block), TBDispatchQueue::mainQueue(),
                                                             std::move(completion));
}

void HVDispatchWaitWithTimeoutAndBlock(const std::function<bool()> &block, double timeout)
{
    const double start = monotonicSeconds();
    // Written as a negation so that a NaN time-out returns as well. With zero or a negative
    // time-out the block is not called even once.
    if (!block || !(timeout > monotonicSeconds() - start))
        return;
    for (;;) {
        if (block())
            return;
        platform::RunLoop::current().runFor(0.1, true);
        // The deadline is checked after a turn of the run loop, so the wait can overrun. With a
        // time-out of 0.25 and turns of the full 0.1 s, the block is called at 0, 0.1 and 0.2, and
        // the function returns at about 0.3 without asking again. Nothing tells the caller which
        // way it ended.
        if (monotonicSeconds() - start >= timeout)
            return;
    }
}

namespace {

// Owns itself through its pending tick: the block queued for the next tick holds the shared
// reference, so the ticker goes once the block asks to stop and the last reference is dropped.
struct Ticker : std::enable_shared_from_this<Ticker>
{
    std::function<void(double, bool *)> block;
    double interval = 0;
    double start = 0;

    void tick()
    {
        bool stop = false;
        block(monotonicSeconds() - start, &stop);
        if (stop)
            return;
        // Booked after the block has returned, so the interval runs from the end of one call to
        // the next and calls do not overlap. With an interval of 1 s and a block taking 0.2 s,
        // calls start at about 0, 1.2 and 2.4 s.
        TBDispatchQueue::mainQueue()->asynchronouslyDispatchAfterDelay(interval, [self = shared_from_this()] {
            self->tick();
        });
    }
};

} // namespace

void HVDispatchTimer_(std::function<void(double elapsed, bool *stop)> block, double interval)
{
    if (!block)
        return;
    auto ticker = std::make_shared<Ticker>();
    ticker->block = std::move(block);
    ticker->interval = interval;
    ticker->start = monotonicSeconds();
    // The first call happens on the caller's thread before this function returns; later ones come
    // on the main queue.
    ticker->tick();
}
