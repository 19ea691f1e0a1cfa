#pragma once

#include "HVQueueItem.h"

#include "TBDispatchQueue.h"

#include <functional>
#include <memory>

// A deferred call of the main task queue. The task holds its target and its blocks (and what
// they capture) until it is invalidated, so a pending task keeps its target alive.
class HVTaskQueueItem : public HVQueueItem
{
public:
    using Block = std::function<void()>;

    // Completion on the main queue.
    HVTaskQueueItem();
    explicit HVTaskQueueItem(TBDispatchQueuePtr completionQueue);
    static std::shared_ptr<HVTaskQueueItem> taskQueueItem();

    bool isAsynchronous() const { return _isAsynchronous; }
    void setIsAsynchronous(bool asynchronous) { _isAsynchronous = asynchronous; }
    const std::shared_ptr<platform::Object> &target() const { return _target; }
    void setTarget(const std::shared_ptr<platform::Object> &target) { _target = target; }
    const Block &actionBlock() const { return _actionBlock; }
    void setActionBlock(Block block) { _actionBlock = std::move(block); }
    const Block &completionBlock() const { return _completionBlock; }
    void setCompletionBlock(Block block) { _completionBlock = std::move(block); }
    const TBDispatchQueuePtr &completionQueue() const { return _completionQueue; }
    void setCompletionQueue(TBDispatchQueuePtr queue) { _completionQueue = std::move(queue); }
    double fireDelay() const { return _fireDelay; }
    void setFireDelay(double seconds) { _fireDelay = seconds; }
    // Seconds since the reference date, on the current clock.
    double scheduleTime() const { return _scheduleTime; }
    void setScheduleTime(double time) { _scheduleTime = time; }

    // Which append of its queue last queued the task; a tick runs only tasks queued before it
    // began, also when the clock did not move in between.
    std::uint64_t queueSequence() const { return _queueSequence; }
    void setQueueSequence(std::uint64_t sequence) { _queueSequence = sequence; }

    // Releases target, blocks and completion queue, then marks the task disposed.
    void dispose() override;
    QString description() const override;

private:
    bool _isAsynchronous = false;
    std::shared_ptr<platform::Object> _target;
    Block _actionBlock;
    Block _completionBlock;
    TBDispatchQueuePtr _completionQueue;
    double _fireDelay = 0.1;
    double _scheduleTime = 0;
    std::uint64_t _queueSequence = 0;
};
