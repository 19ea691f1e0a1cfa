/*
 * Creates notification observers that run their block through a dispatch queue, building and
 * registering them in one call. The form with a Boolean only maps its flag to a dispatch kind and
 * hands everything else to the general form.
 */
#include "NotificationCenter+TBDispatchExtensions.h"

#include "TBDispatchQueue.h"

namespace TBDispatchExtensions {

std::shared_ptr<TBDispatchNotificationObserver> addObserverForName(platform::NotificationCenter &center,
                                                                   const QString &name, const void *object,
                                                                   const TBDispatchQueueingPtr &dispatchQueue,
                                                                   TBDispatchKind dispatchKind,
                                                                   TBDispatchNotificationObserver::ObserverBlock block)
{
    TBDispatchQueueingPtr queue = dispatchQueue;
    if (!queue)
        queue = TBDispatchQueue::mainQueue();
    // The center is passed by address and not shared, so it must stay alive for as long as the
    // observer uses it.
    auto observer = std::make_shared<TBDispatchNotificationObserver>(queue, std::move(block), dispatchKind, &center);
    // Registers only after make_shared has finished, so a shared pointer already owns the observer
    // when the first notification can arrive.
    observer->registerForName(name, object);
    return observer;
}

std::shared_ptr<TBDispatchNotificationObserver>
addObserverForNameSynchronously(platform::NotificationCenter &center, const QString &name, const void *object,
                                const TBDispatchQueueingPtr &dispatchQueue, bool synchronously,
                                TBDispatchNotificationObserver::ObserverBlock block)
{
    // A null queue is passed on as it is, because addObserverForName replaces it with the main
    // queue.
    return addObserverForName(center, name, object, dispatchQueue,
                              synchronously ? TBDispatchKindSynchronous : TBDispatchKindAsynchronous,
                              std::move(block));
}

} // namespace TBDispatchExtensions
