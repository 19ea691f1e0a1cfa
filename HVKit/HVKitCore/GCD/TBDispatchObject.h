#pragma once

#include "Platform/Dispatch/DispatchGroup.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Dispatch/DispatchSource.h"

#include <atomic>
#include <functional>
#include <memory>
#include <variant>

class TBDispatchQueue;

// Owner of one platform dispatch object: a queue, a group or a source. Adds a disabled flag
// whose changes suspend or resume the object at most once, however often they are repeated.
class TBDispatchObject : public std::enable_shared_from_this<TBDispatchObject>
{
public:
    using UnderlyingObject = std::variant<std::monostate, platform::DispatchQueuePtr,
                                          platform::DispatchGroupPtr, platform::DispatchSourcePtr>;

    explicit TBDispatchObject(UnderlyingObject object);
    virtual ~TBDispatchObject();
    TBDispatchObject(const TBDispatchObject &) = delete;
    TBDispatchObject &operator=(const TBDispatchObject &) = delete;

    // Run with the context pointer when a wrapped queue goes away.
    void setFinalizerFunction(std::function<void(void *)> finalizer);
    // Keeps the wrapper and runs the wrapped queue's blocks inside the wrapper's queue.
    void setTargetQueue(const std::shared_ptr<TBDispatchQueue> &queue);
    std::shared_ptr<TBDispatchQueue> targetQueue() const;

    // Counted, as the platform's.
    virtual void suspend();
    virtual void resume();
    // Suspends only when not yet disabled; enable() resumes only when disabled.
    void disable();
    void enable();
    bool isDisabled() const;

    void *context() const;
    void setContext(void *context);

    const UnderlyingObject &underlyingObject() const { return impl_; }

protected:
    // Sources start disabled: their platform object starts suspended.
    void markDisabled() { isDisabled_.store(1); }
    void setUnderlyingObject(UnderlyingObject object) { impl_ = std::move(object); }

private:
    UnderlyingObject impl_;
    std::atomic<int> isDisabled_{0};
    std::shared_ptr<TBDispatchQueue> targetQueue_;
    void *context_ = nullptr; // for objects whose platform form keeps no context
};
