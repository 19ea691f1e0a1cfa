#pragma once

#include <atomic>
#include <memory>

namespace platform {

// One piece of work that an operation queue runs once, on one of its workers. Subclasses put
// the work in main(). Cancelling only sets a flag: an operation that has not started yet is
// never run (it still leaves its queue), and one that runs looks at isCancelled() itself where
// stopping early is safe.
class Operation : public std::enable_shared_from_this<Operation>
{
public:
    Operation() = default;
    virtual ~Operation() = default;

    Operation(const Operation &) = delete;
    Operation &operator=(const Operation &) = delete;

    // The work; nothing in the base.
    virtual void main() {}

    // May be called from any thread, also while main() runs, and more than once.
    virtual void cancel() { _cancelled.store(true, std::memory_order_release); }
    bool isCancelled() const { return _cancelled.load(std::memory_order_acquire); }

private:
    std::atomic<bool> _cancelled{false};
};

using OperationPtr = std::shared_ptr<Operation>;

} // namespace platform
