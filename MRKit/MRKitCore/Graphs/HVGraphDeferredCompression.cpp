/*
 * Runs a path computation and its completion either at once or as one task of the main queue. This
 * object holds only a weak reference to the task, so it does not keep it alive. cancel() and
 * isPending() work from that reference and the signature stored with it.
 */
#include "HVGraphDeferredCompression.h"

#include "HVCGPointPath.h"
#include "HVTaskQueue.h"

QString HVGraphDeferredCompression::signatureFor(const void *target, const QString &operation)
{
    return QStringLiteral("%1_%2").arg(QString::asprintf("%p", target), operation);
}

void HVGraphDeferredCompression::runNow(const PathBlock &pathBlock, const CompletionBlock &completion)
{
    std::shared_ptr<HVCGPointPath> path = pathBlock ? pathBlock() : nullptr;
    if (completion)
        completion(path);
}

void HVGraphDeferredCompression::schedule(const std::shared_ptr<platform::Object> &target, const QString &signature,
                                          PathBlock pathBlock, CompletionBlock completion)
{
    auto task = HVTaskQueueItem::taskQueueItem();
    task->setSignature(signature);
    task->setPolicy(HVQueueItemPolicyCoalescing);
    task->setTarget(target);
    // The action computes, the completion stores: both on the main thread, one after the other.
    auto result = std::make_shared<std::shared_ptr<HVCGPointPath>>();
    // Without a path block the shared result stays null, and the completion still receives it.
    task->setActionBlock([result, pathBlock = std::move(pathBlock)] {
        if (pathBlock)
            *result = pathBlock();
    });
    task->setCompletionBlock([result, completion = std::move(completion)] {
        if (completion)
            completion(*result);
    });
    // Only the latest task and signature are remembered, so cancel() does not reach a task
    // scheduled earlier under another signature.
    _task = task;
    _signature = signature;
    HVTaskQueue::defaultMainQueue()->dispatchTaskAsync(task);
}

void HVGraphDeferredCompression::cancel()
{
    if (!_signature.isEmpty() && isPending())
        HVTaskQueue::defaultMainQueue()->cancelPerformSelectorsWithSignature(_signature);
    _task.reset();
}

bool HVGraphDeferredCompression::isPending() const
{
    // Locked first, so the task cannot vanish between the test and the call.
    const auto task = _task.lock();
    return task && !task->isDisposed();
}
