#pragma once

#include "TBDispatchObserver.h"

#include "Platform/Foundation/NotificationCenter.h"

#include <functional>

// A notification observer of any notification centre that delivers onto a queue with a dispatch
// kind. The caller keeps it and sends dispose() to stop; after dispose() has returned no block
// is called any more, except a delivery that had already fetched the block.
class TBDispatchNotificationObserver : public TBDispatchObserver
{
public:
    using ObserverBlock = std::function<void(const platform::Notification &note)>;

    TBDispatchNotificationObserver(const TBDispatchQueueingPtr &dispatchQueue, ObserverBlock observerBlock,
                                   TBDispatchKind dispatchKind, platform::NotificationCenter *notificationCenter);
    ~TBDispatchNotificationObserver() override;

    // Registers with the centre for the name and sender (either may be "any").
    void registerForName(const QString &name, const void *object);
    // The delivery, on the posting thread.
    void forwardNotification(const platform::Notification &note);
    void dispose() override;

    ObserverBlock observerBlock() const;
    platform::NotificationCenter *notificationCenter() const { return _notificationCenter; }

private:
    ObserverBlock _observerBlock; // confined to the internal queue
    platform::NotificationCenter *_notificationCenter;
    bool _disposed = false;
};
