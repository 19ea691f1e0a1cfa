#pragma once

#include "Platform/Dispatch/DispatchSource.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class TBDispatchQueue;
class TBSerialDispatchQueue;

// A job counter usable from any thread: push() before each piece of asynchronous work, pop()
// when it ends, and one commit asks for a single call of the completion handler once the count
// is back at zero or the time-out has passed. Its state lives on a private serial queue.
class HVDispatchStackSemaphore : public std::enable_shared_from_this<HVDispatchStackSemaphore>
{
public:
    using CompletionHandler = std::function<void(bool timedOut)>;

    static std::shared_ptr<HVDispatchStackSemaphore> semaphoreWithLabel(const QString &label);
    explicit HVDispatchStackSemaphore(const QString &label);

    void push();
    void pop();
    // A null queue means the main queue; the handler is required.
    void commitWithTimeout(double seconds, const std::shared_ptr<TBDispatchQueue> &completionQueue,
                           CompletionHandler completionHandler);

    QString label() const { return _label; }

private:
    // On the private queue.
    bool tryToComplete();
    void deliver(bool timedOut);
    void cancelTimer();

    std::int64_t _stack = 0;
    bool _invalidated = false;
    bool _waiting = false;
    platform::DispatchSourcePtr _timer;
    std::shared_ptr<TBSerialDispatchQueue> _privateQueue;
    CompletionHandler _completionHandler;
    std::shared_ptr<TBDispatchQueue> _completionQueue;
    const QString _label;
};
