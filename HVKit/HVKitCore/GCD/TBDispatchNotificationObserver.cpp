/*
 * Receives notifications on the posting thread and passes them to a block through the target
 * queue. The block sits behind the internal queue, where delivery fetches it and dispose() takes
 * it away.
 */
#include "TBDispatchNotificationObserver.h"

#include "TBDispatchQueue.h"

TBDispatchNotificationObserver::TBDispatchNotificationObserver(const TBDispatchQueueingPtr &dispatchQueue,
                                                               ObserverBlock observerBlock,
                                                               TBDispatchKind dispatchKind,
                                                               platform::NotificationCenter *notificationCenter)
    : TBDispatchObserver(dispatchQueue, dispatchKind)
    , _observerBlock(std::move(observerBlock))
    , _notificationCenter(notificationCenter)
{
}

TBDispatchNotificationObserver::~TBDispatchNotificationObserver()
{
    TBDispatchNotificationObserver::dispose();
}

void TBDispatchNotificationObserver::registerForName(const QString &name, const void *object)
{
    if (!_notificationCenter)
        return;
    // The centre's callback holds a weak pointer, so registration does not keep the observer
    // alive. The observer must be owned by a shared_ptr before this call, or the lock fails and
    // nothing is delivered.
    std::weak_ptr<TBDispatchObserver> weakSelf = weak_from_this();
    _notificationCenter->addObserver(this, name, object, [weakSelf](const platform::Notification &note) {
        if (auto self = std::static_pointer_cast<TBDispatchNotificationObserver>(weakSelf.lock()))
            self->forwardNotification(note);
    });
}

void TBDispatchNotificationObserver::forwardNotification(const platform::Notification &note)
{
    if (isDisabled())
        return;
    TBDispatchQueueingPtr queue = dispatchQueue();
    // The queue is null once dispose() has dropped it.
    if (!queue)
        return;
    auto self = std::static_pointer_cast<TBDispatchNotificationObserver>(shared_from_this());
    queue->withDispatchKind(dispatchKind(), [self, note] {
        // Fetched at delivery, not when posted, so a notification still queued when dispose() runs
        // finds no block and is dropped.
        ObserverBlock block = self->observerBlock();
        if (block)
            block(note);
    });
}

void TBDispatchNotificationObserver::dispose()
{
    ObserverBlock block;
    // Swapping the block out lets just one dispose() call see it, so a later one, such as the
    // destructor's, does not unregister again.
    internalQueue()->synchronouslyDispatchBlock([&] { std::swap(block, _observerBlock); });
    if (block && _notificationCenter)
        _notificationCenter->removeObserver(this);
    TBDispatchObserver::dispose();
    _disposed = true;
}

TBDispatchNotificationObserver::ObserverBlock TBDispatchNotificationObserver::observerBlock() const
{
    ObserverBlock block;
    internalQueue()->synchronouslyDispatchBlock([&] { block = _observerBlock; });
    return block;
}
