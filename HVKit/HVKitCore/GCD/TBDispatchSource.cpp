/*
 * Ties a platform dispatch source to the queue its handlers belong to. The source is created on
 * the queue's native platform queue, and each handler is wrapped so that it runs as a block of the
 * given queue. Creation leaves the source disabled, so handlers are set first and enable()
 * follows. An object without a platform source ignores the setters and cancel().
 */
#include "TBDispatchSource.h"

#include "TBDispatchQueue.h"

platform::DispatchQueuePtr TBDispatchSource::nativeQueueOf(const TBDispatchQueueingPtr &queue)
{
    if (!queue)
        return nullptr;
    const auto native = queue->dispatchQueueForNativeAPIs();
    return native ? native->underlyingQueue() : nullptr;
}

std::shared_ptr<TBDispatchSource> TBDispatchSource::initWithType(platform::DispatchSource::Type type,
                                                                 std::uintptr_t handle, unsigned long mask,
                                                                 const TBDispatchQueueingPtr &queue)
{
    const auto native = nativeQueueOf(queue);
    if (!native)
        return nullptr;
    platform::DispatchSourcePtr source;
    // A timer uses neither handle nor mask; any other type is created as a file-system source.
    if (type == platform::DispatchSource::Type::Timer)
        source = platform::DispatchSource::createTimer(native);
    else
        source = platform::DispatchSource::createFileSystem(int(handle), mask, native);
    if (!source)
        return nullptr;
    return std::make_shared<TBDispatchSource>(std::move(source), queue);
}

TBDispatchSource::TBDispatchSource(platform::DispatchSourcePtr source, TBDispatchQueueingPtr queue)
    : TBDispatchObject(source)
    , source_(std::move(source))
    , _queue(std::move(queue))
{
    // Keeps the base's state in step with the new source, which does not deliver until enable().
    markDisabled();
}

TBDispatchSource::TBDispatchSource(TBDispatchQueueingPtr queue)
    : TBDispatchObject(std::monostate())
    , _queue(std::move(queue))
{
    markDisabled();
}

TBDispatchSource::~TBDispatchSource()
{
    if (source_) {
        // A suspended source would never run its cancel handler.
        enable();
        source_->cancel();
    }
}

void TBDispatchSource::setEventBlock(TBDispatchBlock block)
{
    if (!source_)
        return;
    // Null is passed on unwrapped, since a wrapped null block would install a handler that does
    // nothing instead of removing it.
    source_->setEventHandler(block ? TBDispatchCreateNativeAPIWrapperBlock(_queue, std::move(block)) : nullptr);
}

void TBDispatchSource::setCancelBlock(TBDispatchBlock block)
{
    if (!source_)
        return;
    source_->setCancelHandler(block ? TBDispatchCreateNativeAPIWrapperBlock(_queue, std::move(block)) : nullptr);
}

void TBDispatchSource::cancel()
{
    if (source_)
        source_->cancel();
}

bool TBDispatchSource::isCancelled() const
{
    return source_ && source_->isCancelled();
}

platform::DispatchSourcePtr TBDispatchSource::underlyingSource() const
{
    return source_;
}

unsigned long TBDispatchSource::data() const
{
    return source_ ? source_->data() : 0;
}
