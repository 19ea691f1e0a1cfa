#include "Platform/Dispatch/DispatchGroup.h"

#include "Platform/Dispatch/DispatchClockWait.h"
#include "Platform/Foundation/Exception.h"

namespace platform {

DispatchGroupPtr DispatchGroup::create()
{
    return DispatchGroupPtr(new DispatchGroup);
}

void DispatchGroup::enter()
{
    std::lock_guard lock(_mutex);
    ++_count;
}

void DispatchGroup::leave()
{
    std::vector<std::pair<DispatchQueuePtr, DispatchBlock>> notifications;
    {
        std::lock_guard lock(_mutex);
        if (_count == 0) {
            systemLog(QStringLiteral("*** DispatchGroup::leave() without a matching enter(); ignored"));
            return;
        }
        if (--_count > 0)
            return;
        notifications.swap(_notifications);
        // Under the lock: a woken waiter may let the group go as soon as it returns.
        _emptied.notify_all();
    }
    for (auto &[queue, block] : notifications)
        queue->async(std::move(block));
}

bool DispatchGroup::wait(DispatchTime deadline)
{
    DispatchClockWait waiting(_mutex, _emptied, deadline);
    std::unique_lock lock(_mutex);
    return waiting.wait(lock, [this] { return _count == 0; });
}

void DispatchGroup::notify(const DispatchQueuePtr &queue, DispatchBlock block)
{
    {
        std::lock_guard lock(_mutex);
        if (_count > 0) {
            _notifications.emplace_back(queue, std::move(block));
            return;
        }
    }
    queue->async(std::move(block));
}

void DispatchGroup::async(const DispatchQueuePtr &queue, DispatchBlock block)
{
    enter();
    queue->async([group = shared_from_this(), block = std::move(block)] {
        runGuarded(block);
        group->leave();
    });
}

long DispatchGroup::count() const
{
    std::lock_guard lock(_mutex);
    return _count;
}

} // namespace platform
