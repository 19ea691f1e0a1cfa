/*
 * Runs blocks and operations on the global queue while keeping the number running at once within a
 * fixed limit. An operation is wrapped in a block, so both kinds wait in one pending line and are
 * started in the order they entered it. A count of running slots decides whether an added block
 * starts a worker or waits for a busy one to reach it. The pending line, the operation list and
 * the slot count share one mutex, which is released before any work runs.
 */
#include "Platform/Dispatch/OperationQueue.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/InvalidArgumentException.h"

#include <algorithm>

namespace platform {

namespace {
thread_local const OperationQueue *currentOperationQueue = nullptr;
}

std::shared_ptr<OperationQueue> OperationQueue::create(const QString &name, int maxConcurrentOperationCount)
{
    // The constructor is private, so make_shared cannot reach it. The object must be owned by a
    // shared_ptr, because runNext() calls shared_from_this().
    return std::shared_ptr<OperationQueue>(new OperationQueue(name, maxConcurrentOperationCount));
}

// A limit of zero or less becomes 1; with 0, enqueue() would find every slot taken and start
// nothing.
OperationQueue::OperationQueue(const QString &name, int maxConcurrentOperationCount)
    : _name(name)
    , _maxConcurrentOperationCount(std::max(1, maxConcurrentOperationCount))
{
}

void OperationQueue::addOperation(DispatchBlock block)
{
    enqueue(std::move(block));
}

void OperationQueue::addOperation(const OperationPtr &operation)
{
    if (!operation)
        throw InvalidArgumentException(QStringLiteral("-[OperationQueue addOperation:]: operation is nil"));
    {
        std::lock_guard lock(_mutex);
        if (_operations.contains(operation))
            throw InvalidArgumentException(
                QStringLiteral("-[OperationQueue addOperation:]: operation is already enqueued on a queue"));
        // Listed before the block is enqueued, so the removal at the block's end cannot come
        // before the append.
        _operations.append(operation);
    }
    // The block holds the queue weakly: a queue that went away meanwhile lists nothing more.
    enqueue([weakQueue = weak_from_this(), operation] {
        // The operation leaves the list also when its work raised.
        struct Leave
        {
            const std::weak_ptr<OperationQueue> &weakQueue;
            const OperationPtr &operation;
            ~Leave()
            {
                if (const auto queue = weakQueue.lock()) {
                    std::lock_guard lock(queue->_mutex);
                    queue->_operations.removeOne(operation);
                }
            }
        } leave{weakQueue, operation};
        if (!operation->isCancelled())
            operation->main();
    });
}

QList<OperationPtr> OperationQueue::operations() const
{
    std::lock_guard lock(_mutex);
    return _operations;
}

qsizetype OperationQueue::operationCount() const
{
    std::lock_guard lock(_mutex);
    return _operations.size();
}

// Works on the copy that operations() returns, so an operation added after that copy was taken is
// not cancelled.
void OperationQueue::cancelAllOperations()
{
    // Cancelled outside the lock: an operation's cancel may ask the queue again.
    for (const OperationPtr &operation : operations())
        operation->cancel();
}

void OperationQueue::enqueue(DispatchBlock block)
{
    {
        std::lock_guard lock(_mutex);
        _pending.push_back(std::move(block));
        // With a limit of 2 and two workers running, a third block only waits here; a worker takes
        // it when it comes round its loop.
        if (_running >= _maxConcurrentOperationCount)
            return;
        ++_running;
    }
    runNext();
}

bool OperationQueue::isCurrent() const
{
    return currentOperationQueue == this;
}

// Called with one running slot taken: runs pending blocks in that slot until none is left.
void OperationQueue::runNext()
{
    DispatchQueue::global()->async([self = shared_from_this()] {
        for (;;) {
            DispatchBlock block;
            {
                std::lock_guard lock(self->_mutex);
                // The empty check and the return of the slot happen under one lock. A block added
                // just before is therefore seen here, and one added just after finds the slot free
                // and starts a worker.
                if (self->_pending.empty()) {
                    --self->_running;
                    return;
                }
                block = std::move(self->_pending.front());
                self->_pending.pop_front();
            }
            // The earlier value is put back after the block, so isCurrent() stays right for an
            // outer queue when blocks nest on one thread.
            const OperationQueue *outer = currentOperationQueue;
            currentOperationQueue = self.get();
            runGuarded(block);
            currentOperationQueue = outer;
        }
    });
}

} // namespace platform
