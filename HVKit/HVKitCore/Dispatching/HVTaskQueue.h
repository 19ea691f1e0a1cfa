#pragma once

#include "HVQueue.h"
#include "HVCollectionDictionary.h"
#include "HVTaskQueueItem.h"

#include "Platform/Dispatch/DispatchQueue.h"

#include <QSet>
#include <QVariant>

#include <memory>
#include <mutex>

namespace platform {
class RunLoop;
}

// Defers work onto the main thread and folds repeated requests for the same work into one.
// Every task has a signature; a new request with the signature of a pending task takes its
// place: the waiting time starts again and the newest block is the one that runs. A repeating
// 0.1-second timer on the run loop of the thread that queued runs the due tasks in queue order,
// spending at most about 0.1 seconds per tick.
//
// Queuing and the tick belong to the main thread. Cancelling may come from any thread: the
// bookkeeping runs synchronously on the completion queue (the main queue for the shared
// instance). Times are measured on the current platform clock, so tests drive the queue with a
// ManualClock.
class HVTaskQueue : public HVQueue
{
public:
    using Block = HVTaskQueueItem::Block;

    explicit HVTaskQueue(TBDispatchQueuePtr completionQueue);
    ~HVTaskQueue() override;

    // The shared queue "HVTaskQueue.defaultMainQueue" with the main queue as completion queue.
    static const std::shared_ptr<HVTaskQueue> &defaultMainQueue();
    static std::shared_ptr<HVTaskQueue> create(TBDispatchQueuePtr completionQueue);

    void dispose() override;
    // Whether calls for the object should still run: not when it says it is disposed, or, when
    // it has no disposed state, when it says it is closed.
    static bool validateTarget(const platform::Object *target);

    // A call of the target's named operation 0.1 seconds (or the delay) after the last request;
    // all requests of one operation on one target share the signature "<address>_<name>", so the
    // argument of the last request wins. An operation whose name ends with ":" gets the argument.
    void performSelector(const QString &selector, const std::shared_ptr<platform::Object> &target);
    void performSelector(const QString &selector, const std::shared_ptr<platform::Object> &target,
                         const QVariant &argument);
    void performSelectorAfterDelay(const QString &selector, const std::shared_ptr<platform::Object> &target,
                                   double delay);
    void performSelector(const QString &selector, const std::shared_ptr<platform::Object> &target,
                         const QVariant &argument, double delay);

    // Queues the block under the signature, replacing a pending task of that signature (which
    // moves to the end and waits the full new delay). Answers the task.
    std::shared_ptr<HVTaskQueueItem> appendTask(const QString &signature, double delay, Block block);
    std::shared_ptr<HVTaskQueueItem> dispatchTaskMain(const QString &signature,
                                                      const std::shared_ptr<platform::Object> &target,
                                                      double delay, Block block);
    std::shared_ptr<HVTaskQueueItem> dispatchTaskMain(const QString &signature, double delay, Block block);
    // Prepared tasks.
    void dispatchTaskMain(const std::shared_ptr<HVTaskQueueItem> &task);
    void dispatchTaskAsync(const std::shared_ptr<HVTaskQueueItem> &task);
    void appendTask(const std::shared_ptr<HVTaskQueueItem> &task);
    bool containsTaskWithSignature(const QString &signature) const;
    // Makes the pending tasks of the signature due at once, as though their delay had passed: a
    // test that waits for the outcome of a deferred task need not sit out a delay meant for a
    // user's eyes. Answers whether one was pending.
    bool makeTaskDueForTesting(const QString &signature);
    // What a test waits for when it lets the queue finish the work asked of it so far: the tasks
    // queued up to now that fall due within the given seconds, which run before a task queued now
    // with that delay would. Pending as long as one of them has not run.
    struct Backlog
    {
        std::uint64_t queuedUpTo = 0;
        double dueBy = 0;
    };
    Backlog backlogForTesting(double within) const;
    bool isPendingForTesting(const Backlog &backlog) const;

    // Drops every pending task of the target (identity) or of the signature.
    void cancelPerformSelectorsWithTarget(const void *target);
    void removeTarget(const void *target) { cancelPerformSelectorsWithTarget(target); }
    void cancelPerformSelectorsWithSignature(const QString &signature);

    // The tick.
    void updateFromTimer();
    // A tick by hand for callers that keep the run loop busy, then a short turn of the loop.
    void processWhileTracking();
    // Waits (keeping the main run loop turning) until the list is empty, at most 10 seconds.
    void waitAllTasksDone();

    const TBDispatchQueuePtr &completionQueue() const { return _completionQueue; }
    bool hasTimer() const { return _timerLoop != nullptr; }

protected:
    HVQueueItemPtr popNext() override;

private:
    std::shared_ptr<HVTaskQueue> selfTaskQueue();
    void invalidateTaskItem(const std::shared_ptr<HVTaskQueueItem> &queueItem);
    std::shared_ptr<HVTaskQueueItem> dequeueTaskItemMatchingSignature(const QString &signature);
    void consolidateQueue();
    void scheduleUpdateTimer();
    void invalidateUpdateTimer();
    void armTimer();
    void finishTick();
    void runOnCompletionQueue(const std::function<void()> &block);
    static double now();

    // The index of pending tasks per signature (a unique task may sit beside another of its
    // signature). Each task removes only its own entry when it is invalidated, so a task that
    // its own action re-queued under the same signature stays indexed.
    void indexAdd(const HVTaskQueueItem *task);
    void indexRemove(const HVTaskQueueItem *task);
    HVCollectionDictionary<QString, const HVTaskQueueItem *> _signatureToTasksCollection;
    TBDispatchQueuePtr _completionQueue;
    double _processBatchStartTime = 0;
    // Appends so far, and the count when the current tick began.
    std::uint64_t _appendSequence = 0;
    std::uint64_t _processBatchStartSequence = 0;
    // The repeating timer: the run loop it runs on and the time of its next firing.
    platform::RunLoop *_timerLoop = nullptr;
    double _timerNextFire = 0;
    // Asynchronous tasks that the current tick started and that have not finished.
    QSet<HVTaskQueueItem *> _runningAsyncTasks;
};
