#pragma once

#include "Platform/Dispatch/DispatchSource.h"
#include "Platform/Foundation/Error.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class TBDispatchQueue;

// A job counter of the main thread: push() before each piece of asynchronous work, pop() when
// it ends; commitWithTimeout() asks for one call of a block on the completion queue once the
// count is back at zero or the time-out has passed. It can also be waited for synchronously,
// with the main run loop turning.
class HVStackSemaphore : public std::enable_shared_from_this<HVStackSemaphore>
{
public:
    using CompletionBlock = std::function<void(bool timedOut)>;

    static std::shared_ptr<HVStackSemaphore> semaphore();
    // Completes on the main queue.
    HVStackSemaphore();
    explicit HVStackSemaphore(std::shared_ptr<TBDispatchQueue> queue);

    void push();
    void pop();
    void commitWithTimeout(double seconds, CompletionBlock block);
    void commit();
    void invalidate();
    void invalidateTimer();

    // True when the completion, normal or by time-out, came within the wait.
    bool waitWithTimeoutBlock(double seconds, CompletionBlock block);
    // A time-out that completed within the wait sets the URL domain's timed-out error (-1001).
    bool waitWithTimeoutError(double seconds, platform::Error *error);
    bool waitWithTimeout(double seconds);
    // As waitWithTimeoutError(), but the nested loop that keeps the main thread turning leaves
    // the user's input queued: a wait inside a command cannot start another command. Always
    // waits until the completion came (the time-out bounds it); true when it was not the
    // time-out.
    bool waitExcludingUserInputWithTimeoutError(double seconds, platform::Error *error);

    QString description() const;

    QString identifier() const { return _identifier; }
    void setIdentifier(const QString &identifier) { _identifier = identifier; }
    std::uint64_t stack() const { return _stack; }
    bool isInvalidated() const { return _isInvalidated; }
    bool isTimedout() const { return _isTimedout; }

private:
    std::uint64_t _stack = 0;
    bool _isInvalidated = false;
    bool _isWaiting = false;
    bool _isTimedout = false;
    platform::DispatchSourcePtr _timer;
    CompletionBlock _completionBlock;
    std::shared_ptr<TBDispatchQueue> _completionQueue;
    QString _identifier;
};
