/*
 * Keeps the target, blocks, completion queue and schedule time of one task, starting as a
 * coalescing task for the main queue.
 */
#include "HVTaskQueueItem.h"

#include "Platform/Foundation/Date.h"

HVTaskQueueItem::HVTaskQueueItem()
    : HVTaskQueueItem(TBDispatchQueue::mainQueue())
{
}

HVTaskQueueItem::HVTaskQueueItem(TBDispatchQueuePtr completionQueue)
    : _completionQueue(std::move(completionQueue))
    , _scheduleTime(platform::Date::now().timeIntervalSinceReferenceDate())
{
    setState(HVQueueItemStateInitialized);
    setPolicy(HVQueueItemPolicyCoalescing);
}

std::shared_ptr<HVTaskQueueItem> HVTaskQueueItem::taskQueueItem()
{
    return std::make_shared<HVTaskQueueItem>();
}

void HVTaskQueueItem::dispose()
{
    // Releasing the target and blocks here frees what they hold even while a caller keeps the
    // task; appendTask() relies on refilling it afterwards.
    _target.reset();
    _actionBlock = nullptr;
    _completionBlock = nullptr;
    _completionQueue.reset();
    HVQueueItem::dispose();
}

QString HVTaskQueueItem::description() const
{
    return HVQueueItem::description() + QStringLiteral(" signature:%1 ").arg(signature())
           + QStringLiteral(" disposed:%1 ").arg(isDisposed() ? 1 : 0);
}
