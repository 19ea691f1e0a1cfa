#pragma once

#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Dispatch/DispatchTime.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace platform {

class DispatchGroup;
using DispatchGroupPtr = std::shared_ptr<DispatchGroup>;

// Counts outstanding work: enter() before each piece, leave() when it ends. Waiters and
// notification blocks learn when the count is back at zero.
class DispatchGroup : public std::enable_shared_from_this<DispatchGroup>
{
public:
    static DispatchGroupPtr create();

    void enter();
    // A leave() without a matching enter() is a caller error; it is logged and ignored.
    void leave();

    // Waits until the group is empty or the deadline has passed (measured on the current
    // Clock); answers whether it emptied.
    bool wait(DispatchTime deadline = DispatchTime::forever());

    // Runs the block on the queue once the group is empty: at once (asynchronously) when it is
    // empty now, else when the count next reaches zero.
    void notify(const DispatchQueuePtr &queue, DispatchBlock block);

    // Runs the block asynchronously on the queue, counted in the group until it has run.
    void async(const DispatchQueuePtr &queue, DispatchBlock block);

    long count() const;

private:
    DispatchGroup() = default;

    mutable std::mutex _mutex;
    std::condition_variable _emptied;
    long _count = 0;
    std::vector<std::pair<DispatchQueuePtr, DispatchBlock>> _notifications;
};

} // namespace platform
