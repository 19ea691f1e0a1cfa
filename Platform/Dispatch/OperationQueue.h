#pragma once

#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Dispatch/Operation.h"

#include <QList>
#include <QString>

#include <deque>
#include <memory>
#include <mutex>

namespace platform {

// A named queue that runs its blocks and operations on the global queue, at most a given number
// at once, in the order they were added; in the role of the platform's operation queue.
// An operation stays in the queue's list from its adding until it has run, or until a worker
// reached it after it was cancelled (it is then dropped without running).
class OperationQueue : public std::enable_shared_from_this<OperationQueue>
{
public:
    static std::shared_ptr<OperationQueue> create(const QString &name, int maxConcurrentOperationCount);

    const QString &name() const { return _name; }
    int maxConcurrentOperationCount() const { return _maxConcurrentOperationCount; }

    void addOperation(DispatchBlock block);
    // A null operation, or one the queue lists already, raises InvalidArgumentException.
    void addOperation(const OperationPtr &operation);
    // The operations added and not yet done with, in the order they were added (blocks added
    // as blocks are not listed).
    QList<OperationPtr> operations() const;
    qsizetype operationCount() const;
    // Cancels every listed operation; running ones finish as their work decides.
    void cancelAllOperations();
    // Whether the calling thread is running an operation of this queue.
    bool isCurrent() const;

private:
    OperationQueue(const QString &name, int maxConcurrentOperationCount);
    void runNext();
    void enqueue(DispatchBlock block);

    const QString _name;
    const int _maxConcurrentOperationCount;
    mutable std::mutex _mutex;
    std::deque<DispatchBlock> _pending;
    QList<OperationPtr> _operations;
    int _running = 0;
};

} // namespace platform
