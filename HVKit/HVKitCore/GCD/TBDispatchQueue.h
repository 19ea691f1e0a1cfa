#pragma once

#include "TBDispatchObject.h"
#include "TBDispatchQueueing.h"

#include "Platform/Dispatch/DispatchTime.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <thread>

class TBDispatchGroup;
class TBDispatchMainQueue;
class TBSerialDispatchQueue;
class TBConcurrentDispatchQueue;

using TBDispatchQueuePtr = std::shared_ptr<TBDispatchQueue>;

// Which timer a queue's timers are made of.
enum class TBDispatchTimerClass {
    TBDispatchTimer,
    // Fires on the main-queue wrapper's "MainQueueTimer" queue and posts each firing to the
    // main thread through the run loop.
    TBDispatchMainQueueTimer,
};

// Wrapper of a platform dispatch queue. Plain instances wrap the global queues; labelled queues
// are serial (TBSerialDispatchQueue) or concurrent (TBConcurrentDispatchQueue); the main queue
// has its own wrapper (TBDispatchMainQueue).
class TBDispatchQueue : public TBDispatchObject, public TBDispatchQueueing
{
public:
    explicit TBDispatchQueue(platform::DispatchQueuePtr queue);

    static std::shared_ptr<TBSerialDispatchQueue> serialDispatchQueueWithLabel(const QString &label);
    static std::shared_ptr<TBConcurrentDispatchQueue> concurrentDispatchQueueWithLabel(const QString &label);
    static std::shared_ptr<TBSerialDispatchQueue> queueWithLabel(const QString &label);

    static std::shared_ptr<TBDispatchMainQueue> mainQueue();
    static TBDispatchQueuePtr globalLowPriorityQueue();
    static TBDispatchQueuePtr globalDefaultPriorityQueue();
    static TBDispatchQueuePtr globalHighPriorityQueue();
    static void setMapsMainQueueToFoundation(bool maps);
    static bool mapsMainQueueToFoundation();

    void asynchronouslyDispatchBlock(TBDispatchBlock block) override;
    void asynchronouslyDispatchBlock(TBDispatchBlock block, const std::shared_ptr<TBDispatchGroup> &group);
    void asynchronouslyDispatchAfterDelay(double seconds, bool useWallTime, TBDispatchBlock block) override;
    // Measured on the wall clock.
    void asynchronouslyDispatchAfterDelay(double seconds, TBDispatchBlock block);
    void asynchronouslyDispatchAfterDate(platform::Date date, TBDispatchBlock block) override;
    void synchronouslyDispatchBlock(const TBDispatchBlock &block) override;
    // Runs the block count times with indexes 0..count-1 and returns when all have run.
    void synchronouslyDispatchBlock(const std::function<void(std::size_t)> &block, std::size_t times);
    void dynamicallyDispatchBlock(TBDispatchBlock block) override;
    void performDispatchBlock(TBDispatchBlock block);
    void withDispatchKind(TBDispatchKind kind, TBDispatchBlock block) override;
    void asCurrentQueuePerformBlock(const TBDispatchBlock &block) override;
    bool isCurrentDispatchQueue() const override;
    // isCurrentDispatchQueue, after checking that both the current queue and this one have a label.
    bool isCurrentQueue() const;

    template<typename Reader>
    auto synchronouslyRead(Reader &&reader) -> decltype(reader())
    {
        decltype(reader()) result{};
        synchronouslyDispatchBlock([&] { result = reader(); });
        return result;
    }
    bool synchronouslyReadBoolean(const std::function<bool()> &reader);

    // Runs the task on this queue; then, when both are given, the completion block
    // asynchronously on the completion queue.
    void asynchronouslyDispatchBlock(TBDispatchBlock taskBlock, const TBDispatchQueuePtr &completionQueue,
                                     TBDispatchBlock completionBlock);

    QString label() const;
    QString dispatchQueueLabel() const override { return label(); }
    const platform::DispatchQueuePtr &underlyingQueue() const { return queue_; }
    TBDispatchQueuePtr dispatchQueueForNativeAPIs() override;
    virtual TBDispatchTimerClass dispatchTimerClass() const { return TBDispatchTimerClass::TBDispatchTimer; }

protected:
    // The platform block that runs a dispatched block on this queue. Keeps the wrapper alive
    // until the block has run.
    virtual platform::DispatchBlock makeAsyncBlock(TBDispatchBlock block);
    TBDispatchQueuePtr sharedQueue() { return std::static_pointer_cast<TBDispatchQueue>(shared_from_this()); }

private:
    platform::DispatchQueuePtr queue_;
};

// Helpers of the queue wrappers.
platform::DispatchTime TBDispatchTimeFromDate(platform::Date date);
// Whether the caller is on the main thread running the block that `thread` is waiting for in a
// synchronous dispatch onto the main queue.
bool TBDispatchDidEnterMainThreadSynchronouslyFromThread(std::thread::id thread);
// A block for a platform interface that calls back on the queue's native queue; inside it the
// queue counts as current.
TBDispatchBlock TBDispatchCreateNativeAPIWrapperBlock(const TBDispatchQueueingPtr &queue, TBDispatchBlock block);
void TBDispatchCallBlockFromNativeAPI(const TBDispatchQueueingPtr &queue, const TBDispatchBlock &block);

// At once on the main thread, else asynchronously on the main queue.
void HVPerformOnMain(TBDispatchBlock block);
// Always asynchronously on the main queue, also from the main thread.
void HVDispatchMain(TBDispatchBlock block);
// The shared serial queue "HVDispatchInBackground.private".
std::shared_ptr<TBSerialDispatchQueue> HVDispatchBackgroundQueue();
void HVDispatchAsync(TBDispatchBlock block);
// The block on the background queue, then the completion asynchronously on the main queue.
void HVDispatchInBackground(TBDispatchBlock block, TBDispatchBlock completion);
// Calls the block on the calling thread, turning its run loop between calls, until it answers
// true or the time-out has passed.
void HVDispatchWaitWithTimeoutAndBlock(const std::function<bool()> &block, double timeout);
// Calls the block at once and then every interval seconds on the main thread until it sets the
// stop flag.
void HVDispatchTimer_(std::function<void(double elapsed, bool *stop)> block, double interval);

#include "TBConcurrentDispatchQueue.h"
#include "TBDispatchGroup.h"
#include "TBDispatchMainQueue.h"
#include "TBSerialDispatchQueue.h"
