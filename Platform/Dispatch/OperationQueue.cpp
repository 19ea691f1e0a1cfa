#include "Platform/Dispatch/OperationQueue.h"

#include "Platform/Foundation/Exception.h"

#include <algorithm>

namespace platform {

namespace {
thread_local const OperationQueue *currentOperationQueue = nullptr;
}

std::shared_ptr<OperationQueue> OperationQueue::create(const QString &name, int maxConcurrentOperationCount)
{
    return std::shared_ptr<OperationQueue>(new OperationQueue(name, maxConcurrentOperationCount));
}

OperationQueue::OperationQueue(const QString &name, int maxConcurrentOperationCount)
    : _name(name)
    , _maxConcurrentOperationCount(std::max(1, maxConcurrentOperationCount))
{
}

void OperationQueue::addOperation(DispatchBlock block)
{
    {
        std::lock_guard lock(_mutex);
        _pending.push_back(std::move(block));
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
                if (self->_pending.empty()) {
                    --self->_running;
                    return;
                }
                block = std::move(self->_pending.front());
                self->_pending.pop_front();
            }
            const OperationQueue *outer = currentOperationQueue;
            currentOperationQueue = self.get();
            runGuarded(block);
            currentOperationQueue = outer;
        }
    });
}

} // namespace platform
