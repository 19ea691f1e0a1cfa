#pragma once

#include "Platform/Dispatch/DispatchQueue.h"

#include <QString>

#include <deque>
#include <memory>
#include <mutex>

namespace platform {

// A named queue that runs its blocks on the global queue, at most a given number at once, in
// the order they were added; in the role of the platform's operation queue.
class OperationQueue : public std::enable_shared_from_this<OperationQueue>
{
public:
    static std::shared_ptr<OperationQueue> create(const QString &name, int maxConcurrentOperationCount);

    const QString &name() const { return _name; }
    int maxConcurrentOperationCount() const { return _maxConcurrentOperationCount; }

    void addOperation(DispatchBlock block);
    // Whether the calling thread is running an operation of this queue.
    bool isCurrent() const;

private:
    OperationQueue(const QString &name, int maxConcurrentOperationCount);
    void runNext();

    const QString _name;
    const int _maxConcurrentOperationCount;
    std::mutex _mutex;
    std::deque<DispatchBlock> _pending;
    int _running = 0;
};

} // namespace platform
