/*
 * Runs deferred blocks by signature from a repeating timer. The appending methods put a task into
 * the inherited list and the signature index, then have the completion queue arm the timer. Each
 * firing enters updateFromTimer(), which takes due tasks through popNext(), runs or dispatches
 * them and disposes them afterwards. Cancelling disposes a task at once but can leave its entry in
 * the list, where popNext() passes over it until consolidateQueue() removes it. So the list may
 * hold disposed entries that the index no longer has.
 */
#include "HVTaskQueue.h"

#include "HVDebug.h"
#include "HVDispatchSemaphore.h"
#include "HVDisposing.h"
#include "HVTraceLog.h"

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/RunLoop.h"

#include <algorithm>
#include <atomic>

namespace {

// Together with the queue's address this names the timer request in the run loop; arming and
// cancelling must use the same pair.
const QString timerSelector = QStringLiteral("updateFromTimer:");
// In seconds. One value serves as timer period, time budget of a tick, default delay, least delay
// of prepared coalescing tasks and throttle of processWhileTracking(), so changing it moves all of
// these.
constexpr double tickInterval = 0.1;

// The last processWhileTracking of any task queue of the process.
std::atomic<double> lastTrackingRun{0.0};

} // namespace

HVTaskQueue::HVTaskQueue(TBDispatchQueuePtr completionQueue)
    : _completionQueue(std::move(completionQueue))
{
    // popNext() searches from the front, so list order decides which of several due tasks runs
    // first.
    setOrder(HVQueueOrderFIFO);
}

HVTaskQueue::~HVTaskQueue()
{
    // The run loop knows the timer request by this object's address, so the request must not
    // outlive the object.
    invalidateUpdateTimer();
}

std::shared_ptr<HVTaskQueue> HVTaskQueue::create(TBDispatchQueuePtr completionQueue)
{
    return std::make_shared<HVTaskQueue>(std::move(completionQueue));
}

const std::shared_ptr<HVTaskQueue> &HVTaskQueue::defaultMainQueue()
{
    // Built once on first use; the static pointer then holds a reference until the process ends.
    static const std::shared_ptr<HVTaskQueue> shared = [] {
        auto queue = create(TBDispatchQueue::mainQueue());
        queue->setIdentifier(QStringLiteral("HVTaskQueue.defaultMainQueue"));
        return queue;
    }();
    return shared;
}

std::shared_ptr<HVTaskQueue> HVTaskQueue::selfTaskQueue()
{
    return std::static_pointer_cast<HVTaskQueue>(selfPointer());
}

double HVTaskQueue::now()
{
    return platform::Date::now().timeIntervalSinceReferenceDate();
}

void HVTaskQueue::dispose()
{
    invalidateUpdateTimer();
    HVQueue::dispose();
}

bool HVTaskQueue::validateTarget(const platform::Object *target)
{
    // A task without a target has nothing that could go away, so it counts as valid.
    if (!target)
        return true;
    if (auto *disposing = dynamic_cast<const HVDisposing *>(target))
        return !disposing->isDisposed();
    if (auto *kitObject = dynamic_cast<const HVObject *>(target))
        return !kitObject->isDisposed();
    if (auto *item = dynamic_cast<const HVObjectDisposing *>(target))
        return !item->isDisposed();
    // Asked only of objects that have none of the three disposed states above; an object without
    // this operation either is taken as valid.
    if (target->respondsToOperation(QStringLiteral("isClosed")))
        return !const_cast<platform::Object *>(target)->performOperation(QStringLiteral("isClosed")).toBool();
    return true;
}

void HVTaskQueue::runOnCompletionQueue(const std::function<void()> &block)
{
    // Without a completion queue the block does not run at all, so callers keep their initial
    // result: popNext() answers null and makeTaskDueForTesting() false.
    if (!HVEnsureNotNil(_completionQueue))
        return;
    // The call returns after the block has run, which is why callers may capture their locals by
    // reference.
    _completionQueue->synchronouslyDispatchBlock(block);
}

void HVTaskQueue::indexAdd(const HVTaskQueueItem *task)
{
    // The signature is the key for the later removal too, so it must not change while the task is
    // indexed.
    _signatureToTasksCollection.addObject(task, task->signature());
}

void HVTaskQueue::indexRemove(const HVTaskQueueItem *task)
{
    _signatureToTasksCollection.removeObject(task, task->signature());
}

bool HVTaskQueue::containsTaskWithSignature(const QString &signature) const
{
    // Covers waiting tasks only: popNext() takes a task out of the index before its action runs,
    // so an action asking for its own signature does not find itself.
    return _signatureToTasksCollection.containsKey(signature);
}

bool HVTaskQueue::makeTaskDueForTesting(const QString &signature)
{
    bool found = false;
    runOnCompletionQueue([&] {
        synchronized([&] {
            for (const HVQueueItemPtr &item : _items) {
                auto *task = dynamic_cast<HVTaskQueueItem *>(item.get());
                if (task && !task->isDisposed() && task->signature() == signature) {
                    // Taking the smaller time matters when the clock was set back and the schedule
                    // time lies ahead. A task scheduled at 50.0 with delay 2, made due at 50.3,
                    // becomes due at 50.0 instead of 52.0.
                    task->setScheduleTime(std::min(task->scheduleTime(), now()));
                    task->setFireDelay(0);
                    found = true;
                }
            }
        });
    });
    // The task still runs from a tick and not from this call; this makes sure that a timer is
    // armed for it.
    if (found && _completionQueue) {
        std::weak_ptr<HVTaskQueue> weakSelf = selfTaskQueue();
        _completionQueue->asynchronouslyDispatchBlock([weakSelf] {
            if (auto self = weakSelf.lock())
                self->scheduleUpdateTimer();
        });
    }
    return found;
}

HVTaskQueue::Backlog HVTaskQueue::backlogForTesting(double within) const
{
    return Backlog{_appendSequence, now() + within};
}

bool HVTaskQueue::isPendingForTesting(const Backlog &backlog) const
{
    // Running asynchronous tasks have already left the list, so they are counted here, whatever
    // the backlog's limits are.
    bool pending = !_runningAsyncTasks.isEmpty();
    synchronized([&] {
        for (const HVQueueItemPtr &item : _items) {
            const auto *task = dynamic_cast<const HVTaskQueueItem *>(item.get());
            // With four appends so far, a backlog taken at 20.0 for 0.5 seconds ignores a fifth
            // task, and also a third one scheduled at 19.9 with delay 1, since that is due at 20.9
            // and the limit is 20.5.
            if (task && !task->isDisposed() && task->queueSequence() <= backlog.queuedUpTo
                && task->scheduleTime() + task->fireDelay() <= backlog.dueBy)
                pending = true;
        }
    });
    return pending;
}

// ---- Queuing ----

void HVTaskQueue::performSelector(const QString &selector, const std::shared_ptr<platform::Object> &target)
{
    performSelector(selector, target, QVariant(), tickInterval);
}

void HVTaskQueue::performSelector(const QString &selector, const std::shared_ptr<platform::Object> &target,
                                  const QVariant &argument)
{
    performSelector(selector, target, argument, tickInterval);
}

void HVTaskQueue::performSelectorAfterDelay(const QString &selector, const std::shared_ptr<platform::Object> &target,
                                            double delay)
{
    performSelector(selector, target, QVariant(), delay);
}

void HVTaskQueue::performSelector(const QString &aSelector, const std::shared_ptr<platform::Object> &aTarget,
                                  const QVariant &argument, double delay)
{
    if (!HVEnsureNotNil(aSelector) || !HVEnsureNotNil(aTarget))
        return;
    if (platform::debugEnabled())
        HVEnsure(validateTarget(aTarget.get()));
    // A disposed or closed target drops the request quietly, before a pending request of the same
    // signature is touched.
    if (!validateTarget(aTarget.get()))
        return;
    HVEnsure(aTarget->respondsToOperation(aSelector));
    const QString signature = QString::asprintf("%p", static_cast<const void *>(aTarget.get()))
                              + QLatin1Char('_') + aSelector;
    // The block holds the target weakly: the task itself keeps it alive until it is invalidated.
    std::weak_ptr<platform::Object> weakTarget = aTarget;
    auto task = appendTask(signature, delay, [weakTarget, aSelector, argument] {
        const std::shared_ptr<platform::Object> target = weakTarget.lock();
        // Checked again because the target may have been disposed or closed during the delay.
        if (!target || !validateTarget(target.get()))
            return;
        if (aSelector.endsWith(QLatin1Char(':')))
            target->performOperation(aSelector, {argument});
        else
            target->performOperation(aSelector);
    });
    // The target on the task lets cancelPerformSelectorsWithTarget() find it, and keeps the object
    // alive until dispose() releases it.
    if (task)
        task->setTarget(aTarget);
}

std::shared_ptr<HVTaskQueueItem> HVTaskQueue::appendTask(const QString &signature, double delay, Block block)
{
    HVEnsure(platform::DispatchQueue::isMainThread());
    if (!HVEnsureNotNil(signature) || !HVEnsureNotNil(block))
        return nullptr;
    std::shared_ptr<HVTaskQueueItem> task;
    // The index answers without walking the list, so the common case of a new signature stays
    // cheap with many pending tasks.
    if (containsTaskWithSignature(signature))
        task = dequeueTaskItemMatchingSignature(signature);
    // The replaced task object is used again: a caller still holding the result of the earlier
    // request holds the new request too.
    if (task)
        task->reset();
    else
        task = HVTaskQueueItem::taskQueueItem();
    task->setSignature(signature);
    task->setState(HVQueueItemStateWaiting);
    task->setPolicy(HVQueueItemPolicyCoalescing);
    task->setActionBlock(std::move(block));
    // The delay counts from the latest request. Asked at 10.0 and again at 10.2 with delay 0.3,
    // the task is due at 10.5 and not at 10.3.
    task->setScheduleTime(now());
    task->setFireDelay(delay);
    // A reused task has been through dispose(), which drops its completion queue.
    if (!task->completionQueue())
        task->setCompletionQueue(TBDispatchQueue::mainQueue());
    appendTask(task);
    return task;
}

std::shared_ptr<HVTaskQueueItem> HVTaskQueue::dispatchTaskMain(const QString &signature,
                                                               const std::shared_ptr<platform::Object> &target,
                                                               double delay, Block block)
{
    auto task = appendTask(signature, delay, std::move(block));
    if (task)
        task->setTarget(target);
    return task;
}

std::shared_ptr<HVTaskQueueItem> HVTaskQueue::dispatchTaskMain(const QString &signature, double delay, Block block)
{
    return dispatchTaskMain(signature, nullptr, delay, std::move(block));
}

void HVTaskQueue::dispatchTaskMain(const std::shared_ptr<HVTaskQueueItem> &task)
{
    HVEnsure(platform::DispatchQueue::isMainThread());
    if (!HVEnsureNotNil(task) || !HVEnsureNotNil(task->signature()) || !HVEnsureNotNil(task->actionBlock()))
        return;
    task->setScheduleTime(now());
    task->setState(HVQueueItemStateWaiting);
    // A coalescing task waits at least one interval, so a delay of 0 becomes 0.1 and one of 0.5
    // stays; a unique task keeps its own delay.
    if (task->policy() == HVQueueItemPolicyCoalescing)
        task->setFireDelay(std::max(task->fireDelay(), tickInterval));
    appendTask(task);
}

void HVTaskQueue::dispatchTaskAsync(const std::shared_ptr<HVTaskQueueItem> &task)
{
    if (!HVEnsureNotNil(task) || !HVEnsureNotNil(task->signature()) || !HVEnsureNotNil(task->actionBlock()))
        return;
    HVEnsureNotNil(task->target());
    // Makes the tick hand the block to the task's queue instead of running it inline. The schedule
    // time is not renewed here, so the delay counts from the item's construction unless the caller
    // has set another time.
    task->setIsAsynchronous(true);
    task->setCompletionQueue(TBDispatchQueue::mainQueue());
    if (containsTaskWithSignature(task->signature())) {
        if (task->policy() == HVQueueItemPolicyCoalescing) {
            // The older task is disposed and its result ignored; the given task takes over the
            // signature.
            dequeueTaskItemMatchingSignature(task->signature());
        } else if (task->policy() == HVQueueItemPolicyUnique) {
            HVTrace(QStringLiteral("queue already contains a task with signature %1").arg(task->signature()));
            HVDebugBreak(QStringLiteral("failed on signature"));
        } else {
            HVTrace(QStringLiteral("invalid task policy %1").arg(task->policy()));
            HVDebugBreak(QStringLiteral("invalid task policy"));
        }
    }
    appendTask(task);
}

void HVTaskQueue::appendTask(const std::shared_ptr<HVTaskQueueItem> &task)
{
    if (!HVEnsureNotNil(task) || !HVEnsureNotNil(task->signature()))
        return;
    HVEnsure(!(task->isDisposed()));
    HVEnsure(task->policy() == HVQueueItemPolicyCoalescing || task->policy() == HVQueueItemPolicyUnique);
    if (task->policy() == HVQueueItemPolicyUnique)
        HVEnsure(!(containsTaskWithSignature(task->signature())));
    // Numbered before it enters the list, because popNext() compares the number with the count at
    // the start of the tick.
    task->setQueueSequence(++_appendSequence);
    addItem(task);
    indexAdd(task.get());
    if (!HVEnsureNotNil(_completionQueue))
        return;
    // Arming happens later on the completion queue, so the queue is held weakly: if it is gone by
    // then, there is nothing left to arm.
    std::weak_ptr<HVTaskQueue> weakSelf = selfTaskQueue();
    _completionQueue->asynchronouslyDispatchBlock([weakSelf] {
        if (auto self = weakSelf.lock())
            self->scheduleUpdateTimer();
    });
}

// ---- Cancelling ----

void HVTaskQueue::invalidateTaskItem(const std::shared_ptr<HVTaskQueueItem> &queueItem)
{
    if (!HVEnsureNotNil(queueItem))
        return;
    if (platform::debugEnabled())
        HVEnsure(!(queueItem->isDisposed()));
    // Only this task's entry goes. When called after a run, popNext() has already removed it, and
    // a successor under the same signature keeps its own.
    indexRemove(queueItem.get());
    queueItem->dispose();
}

std::shared_ptr<HVTaskQueueItem> HVTaskQueue::dequeueTaskItemMatchingSignature(const QString &signature)
{
    // A copy of the list, so removing an item below does not disturb the walk.
    const QList<HVQueueItemPtr> items = allItems();
    for (qsizetype i = 0; i < items.size(); ++i) {
        auto task = std::dynamic_pointer_cast<HVTaskQueueItem>(items.at(i));
        if (!task || task->isDisposed() || task->signature() != signature)
            continue;
        runOnCompletionQueue([&] {
            invalidateTaskItem(task);
            // The list may have changed meanwhile on another thread's behalf: remove the task
            // where it is now.
            const qsizetype at = _items.indexOf(task);
            if (at >= 0)
                removeItemAtIndex(std::size_t(at));
        });
        // The task comes back disposed and out of both list and index; it has to be reset before
        // it can be queued again, as appendTask() does.
        return task;
    }
    return nullptr;
}

void HVTaskQueue::cancelPerformSelectorsWithTarget(const void *aTarget)
{
    if (!HVEnsureNotNil(aTarget) || !HVEnsureNotNil(_completionQueue))
        return;
    runOnCompletionQueue([&] {
        for (const HVQueueItemPtr &item : allItems()) {
            auto task = std::dynamic_pointer_cast<HVTaskQueueItem>(item);
            // Disposed tasks have released their target and could not match. Matches are only
            // disposed here; their list entries wait for consolidateQueue().
            if (task && !task->isDisposed() && static_cast<const void *>(task->target().get()) == aTarget)
                invalidateTaskItem(task);
        }
    });
}

void HVTaskQueue::cancelPerformSelectorsWithSignature(const QString &aSignature)
{
    if (!HVEnsureNotNil(aSignature) || !HVEnsureNotNil(_completionQueue))
        return;
    runOnCompletionQueue([&] {
        const QList<HVQueueItemPtr> items = allItems();
        if (items.size() > 10)
            HVTrace(QStringLiteral("%1: %2").arg(QStringLiteral("self.allItems.count")).arg(items.size()));
        for (const HVQueueItemPtr &item : items) {
            auto task = std::dynamic_pointer_cast<HVTaskQueueItem>(item);
            if (task && !task->isDisposed() && task->signature() == aSignature)
                invalidateTaskItem(task);
        }
    });
}

// ---- Running ----

HVQueueItemPtr HVTaskQueue::popNext()
{
    // Walks the list in place (no snapshot): with thousands of pending tasks a tick pops many
    // of them, and copying the list for each pop would make the tick quadratic.
    std::shared_ptr<HVTaskQueueItem> found;
    const double current = now();
    runOnCompletionQueue([&] {
        synchronized([&] {
            for (qsizetype i = 0; i < _items.size(); ++i) {
                auto *task = dynamic_cast<HVTaskQueueItem *>(_items.at(i).get());
                if (!task || task->isDisposed())
                    continue;
                // Keeps work queued during a tick for a later one, so an action that queues itself
                // again with delay 0 cannot hold the loop. The time alone is not enough: with a
                // clock that stands still, a new task has the same time as the batch, and only its
                // higher sequence number tells it apart.
                if (task->scheduleTime() > _processBatchStartTime || task->queueSequence() > _processBatchStartSequence)
                    continue;
                // A task that is not due is passed over without blocking those behind it: with
                // delays of 1 and 0.1 queued in that order, the second runs first.
                if (current < task->scheduleTime() + task->fireDelay())
                    continue;
                // Ownership is taken before the removal, since the list may hold the last
                // reference to the task.
                found = std::static_pointer_cast<HVTaskQueueItem>(_items.at(i));
                removeItemAtIndex(std::size_t(i));
                indexRemove(found.get());
                return;
            }
        });
    });
    return found;
}

void HVTaskQueue::updateFromTimer()
{
    if (isEmpty())
        return;
    // Keep the queue alive while its tasks run: a task may drop the last other reference.
    const std::shared_ptr<HVTaskQueue> keep = selfTaskQueue();
    _processBatchStartTime = now();
    _processBatchStartSequence = _appendSequence;
    bool startedAsync = false;
    // The budget is checked between tasks, so a single long action can overrun it. What is left
    // stays queued for the next tick.
    while (now() - _processBatchStartTime < tickInterval) {
        auto queueItem = std::static_pointer_cast<HVTaskQueueItem>(popNext());
        if (!queueItem)
            break;
        HVEnsure(!(queueItem->isDisposed()));
        queueItem->setState(HVQueueItemStateProcessing);
        if (!queueItem->isAsynchronous()) {
            if (!platform::DispatchQueue::isMainThread())
                continue;
            const std::shared_ptr<platform::Object> target = queueItem->target();
            // For a target that was disposed or closed meanwhile only the action is skipped; the
            // task is still invalidated below.
            if (!(target && !validateTarget(target.get()))) {
                // A copy, because dispose() clears the task's block and an action may dispose its
                // own task while it runs.
                const Block action = queueItem->actionBlock();
                if (HVEnsureNotNil(action))
                    platform::runGuarded(action);
            }
            runOnCompletionQueue([&] { invalidateTaskItem(queueItem); });
            continue;
        }
        HVEnsureNotNil(queueItem->actionBlock());
        startedAsync = true;
        // The set holds a plain pointer; the block dispatched below owns the task until it has
        // taken it out again.
        _runningAsyncTasks.insert(queueItem.get());
        TBDispatchQueuePtr taskQueue = queueItem->completionQueue();
        if (!HVEnsureNotNil(taskQueue))
            taskQueue = TBDispatchQueue::mainQueue();
        std::weak_ptr<HVTaskQueue> weakSelf = keep;
        taskQueue->asynchronouslyDispatchBlock([weakSelf, queueItem] {
            if (!queueItem->isDisposed() && queueItem->actionBlock())
                platform::runGuarded(queueItem->actionBlock());
            // Asked again, since the action may have disposed the task. The completion block
            // follows the action on the same queue, even when the task queue itself no longer
            // exists.
            if (!queueItem->isDisposed() && queueItem->completionBlock())
                platform::runGuarded(queueItem->completionBlock());
            auto self = weakSelf.lock();
            if (!self)
                return;
            // The set and the index are changed on the completion queue, and the last asynchronous
            // task to end finishes the tick.
            self->runOnCompletionQueue([&] {
                self->_runningAsyncTasks.remove(queueItem.get());
                if (!queueItem->isDisposed())
                    self->invalidateTaskItem(queueItem);
                if (self->_runningAsyncTasks.isEmpty())
                    self->finishTick();
            });
        });
    }
    // While tasks started by this tick are still running, the last of them calls finishTick()
    // instead.
    if (!startedAsync || _runningAsyncTasks.isEmpty())
        finishTick();
}

void HVTaskQueue::finishTick()
{
    // Clearing out disposed entries uses only time left in the budget: for a tick begun at 30.00
    // it happens at 30.04, but at 30.12 it is left to a later tick.
    if (now() - _processBatchStartTime < tickInterval)
        consolidateQueue();
    if (isEmpty())
        invalidateUpdateTimer();
}

void HVTaskQueue::consolidateQueue()
{
    if (!platform::DispatchQueue::isMainThread() || isEmpty())
        return;
    synchronized([&] {
        // From the back, so that a removal does not shift the entries still to be looked at.
        for (qsizetype i = _items.size() - 1; i >= 0; --i)
            if (_items.at(i)->isDisposed())
                removeItemAtIndex(std::size_t(i));
    });
}

void HVTaskQueue::scheduleUpdateTimer()
{
    // A tick that should have fired already, or that lies further ahead than one interval (the
    // clock was set back), is armed afresh: otherwise the queue would wait for a time that
    // comes late or never.
    if (_timerLoop && (_timerNextFire < now() || _timerNextFire > now() + tickInterval))
        invalidateUpdateTimer();
    // One timer serves the whole list; further appends rely on the one already armed.
    if (_timerLoop || isEmpty())
        return;
    // The loop of the thread on which the completion queue runs this block, which is the main
    // thread for the main queue. It is remembered so that cancelling reaches the same loop from
    // elsewhere.
    _timerLoop = &platform::RunLoop::current();
    armTimer();
}

void HVTaskQueue::armTimer()
{
    // Kept for the check in scheduleUpdateTimer(): armed at 40.0 the next firing is 40.1, so an
    // append at 40.25 that still finds 40.1 here arms the timer afresh.
    _timerNextFire = now() + tickInterval;
    std::weak_ptr<HVTaskQueue> weakSelf = selfTaskQueue();
    // In the default mode only: while the loop tracks events the tick waits for
    // processWhileTracking() or the loop's return to the default mode.
    _timerLoop->performAfterDelay(this, timerSelector, tickInterval, [weakSelf] {
        auto self = weakSelf.lock();
        // A null loop means that the timer was invalidated after this request was made; re-arming
        // would bring it back.
        if (!self || !self->_timerLoop)
            return;
        // Re-arm first: the timer repeats until it is invalidated, also from inside the tick.
        self->armTimer();
        self->updateFromTimer();
    }, platform::RunLoop::DefaultMode);
}

void HVTaskQueue::invalidateUpdateTimer()
{
    if (!_timerLoop)
        return;
    _timerLoop->cancelPerformRequests(this, timerSelector);
    // The null pointer is the state without a timer, which hasTimer() and scheduleUpdateTimer()
    // read.
    _timerLoop = nullptr;
}

void HVTaskQueue::processWhileTracking()
{
    const double current = now();
    // The time is shared by the task queues of the process, so a call on one queue also holds back
    // the others. After a run that ended at 12.00, a call at 12.08 does nothing and one at 12.15
    // goes ahead.
    if (current - lastTrackingRun.load() <= tickInterval)
        return;
    updateFromTimer();
    platform::RunLoop::current().runFor(0.15, true);
    // Stored after the loop's turn, so the pause counts from the end of the run.
    lastTrackingRun.store(now());
}

void HVTaskQueue::waitAllTasksDone()
{
    // Looks at the list alone: an asynchronous task leaves it when popped and may still be running
    // when this returns.
    HVDispatchSemaphore::waitWithTimeoutStopBlock(10.0, [this] { return allItems().isEmpty(); });
}
