/*
 * Wraps a target, selector and key path in an operation, lets the calling thread's run loop wait a
 * moment, then hands the operation to one shared serial queue that runs it unless it was
 * cancelled.
 */
#include "Object+DeferredValue.h"

#include "HVDeferredUpdateOperation.h"

#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/RunLoop.h"

namespace HVDeferredValueAdditions {

namespace {

// One operation at a time, on threads of the lowest priority.
const platform::DispatchQueuePtr &deferredUpdateQueue()
{
    static const platform::DispatchQueuePtr queue = [] {
        auto made = platform::DispatchQueue::createSerial(QStringLiteral("HVDeferredUpdateOperation"));
        made->setTargetQueue(platform::DispatchQueue::global(platform::DispatchPriority::Background));
        return made;
    }();
    return queue;
}

} // namespace

void deferredUpdateValueForKeyPath(const platform::ObjectPtr &target, const QString &keyPath, const QString &selector)
{
    auto operation = std::make_shared<HVDeferredUpdateOperation>(target, selector, keyPath);
    const platform::DispatchQueuePtr &queue = deferredUpdateQueue();
    // Both closures hold the operation by shared pointer, so it outlives this call. The cancel
    // test runs on the queue just before main(), so a cancel during the delay still counts.
    platform::RunLoop::current().performAfterDelay(queue.get(), QStringLiteral("addOperation:"), 0.1, [queue, operation] {
        queue->async([operation] {
            if (!operation->isCancelled())
                operation->main();
        });
    });
}

} // namespace HVDeferredValueAdditions
