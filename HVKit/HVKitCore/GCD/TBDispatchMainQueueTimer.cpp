/*
 * Creates a timer source on the main queue's separate timer queue and turns its firings into
 * blocks posted to the main queue.
 */
#include "TBDispatchMainQueueTimer.h"

#include "TBDispatchQueue.h"

namespace {

platform::DispatchSourcePtr timerOnTimerQueue(const TBDispatchQueueingPtr &queue)
{
    const auto native = queue ? queue->dispatchQueueForNativeAPIs() : nullptr;
    const auto main = std::dynamic_pointer_cast<TBDispatchMainQueue>(native);
    // A queue that does not resolve to the main-queue wrapper gives no source, and setEventBlock()
    // then does nothing.
    if (!main)
        return nullptr;
    return platform::DispatchSource::createTimer(main->timerQueue()->underlyingQueue());
}

} // namespace

TBDispatchMainQueueTimer::TBDispatchMainQueueTimer(const TBDispatchQueueingPtr &mainQueue)
    : TBDispatchTimer(timerOnTimerQueue(mainQueue), mainQueue)
{
}

void TBDispatchMainQueueTimer::setEventBlock(TBDispatchBlock block)
{
    if (!source_)
        return;
    if (!block) {
        source_->setEventHandler(nullptr);
        return;
    }
    // The handler holds the wrapper strongly, so it can still post for as long as the source keeps
    // the handler.
    auto main = std::dynamic_pointer_cast<TBDispatchMainQueue>(_queue->dispatchQueueForNativeAPIs());
    // Runs on "MainQueueTimer": each firing is posted to the main thread through the run loop.
    source_->setEventHandler([main, block = std::move(block)] { main->asynchronouslyDispatchBlock(block); });
}
