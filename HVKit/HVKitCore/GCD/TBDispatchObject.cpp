/*
 * Wraps one platform object held in a variant and forwards each operation to the kinds that
 * support it. disable() and enable() sit on top of the virtual suspend() and resume(), so a
 * subclass's overrides are used.
 */
#include "TBDispatchObject.h"

#include "TBDispatchQueue.h"

namespace {

// Merges several lambdas into one visitor for std::visit.
template<typename... Handlers>
struct Overloaded : Handlers...
{
    using Handlers::operator()...;
};
template<typename... Handlers>
Overloaded(Handlers...) -> Overloaded<Handlers...>;

} // namespace

TBDispatchObject::TBDispatchObject(UnderlyingObject object)
    : impl_(std::move(object))
{
}

TBDispatchObject::~TBDispatchObject() = default;

void TBDispatchObject::setFinalizerFunction(std::function<void(void *)> finalizer)
{
    // For groups, sources and an empty object the finalizer is dropped.
    if (auto *queue = std::get_if<platform::DispatchQueuePtr>(&impl_); queue && *queue)
        (*queue)->setFinalizer(std::move(finalizer));
}

void TBDispatchObject::setTargetQueue(const std::shared_ptr<TBDispatchQueue> &queue)
{
    // The target is held strongly and recorded for any kind of object, but only a queue passes it
    // to the platform; null clears it.
    targetQueue_ = queue;
    if (auto *own = std::get_if<platform::DispatchQueuePtr>(&impl_); own && *own)
        (*own)->setTargetQueue(queue ? queue->underlyingQueue() : nullptr);
}

std::shared_ptr<TBDispatchQueue> TBDispatchObject::targetQueue() const
{
    return targetQueue_;
}

void TBDispatchObject::suspend()
{
    std::visit(Overloaded{
                   [](const platform::DispatchQueuePtr &queue) { if (queue) queue->suspend(); },
                   [](const platform::DispatchSourcePtr &source) { if (source) source->suspend(); },
                   [](const auto &) {},
               },
               impl_);
}

void TBDispatchObject::resume()
{
    std::visit(Overloaded{
                   [](const platform::DispatchQueuePtr &queue) { if (queue) queue->resume(); },
                   [](const platform::DispatchSourcePtr &source) { if (source) source->resume(); },
                   [](const auto &) {},
               },
               impl_);
}

void TBDispatchObject::disable()
{
    // The atomic exchange lets one caller see the change from 0 to 1. After two disable() calls
    // the object is suspended once, and a single enable() resumes it.
    if (isDisabled_.exchange(1) == 0)
        suspend();
}

void TBDispatchObject::enable()
{
    if (isDisabled_.exchange(0) == 1)
        resume();
}

bool TBDispatchObject::isDisabled() const
{
    return isDisabled_.load() != 0;
}

void *TBDispatchObject::context() const
{
    // A queue keeps its context in the platform object; setContext() makes the same choice, so
    // both use the same place.
    if (auto *queue = std::get_if<platform::DispatchQueuePtr>(&impl_); queue && *queue)
        return (*queue)->context();
    return context_;
}

void TBDispatchObject::setContext(void *context)
{
    if (auto *queue = std::get_if<platform::DispatchQueuePtr>(&impl_); queue && *queue)
        (*queue)->setContext(context);
    else
        context_ = context;
}
