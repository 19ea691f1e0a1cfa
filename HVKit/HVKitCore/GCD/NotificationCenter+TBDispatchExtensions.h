#pragma once

#include "TBDispatchNotificationObserver.h"

#include <memory>

// Notification observers that deliver onto a queue wrapper.
namespace TBDispatchExtensions {

// A registered observer for the name and sender (empty name, null sender: any) delivering onto
// the queue (the main-queue wrapper when null) with the dispatch kind. The caller keeps it and
// sends it dispose() to stop.
std::shared_ptr<TBDispatchNotificationObserver> addObserverForName(platform::NotificationCenter &center,
                                                                   const QString &name, const void *object,
                                                                   const TBDispatchQueueingPtr &dispatchQueue,
                                                                   TBDispatchKind dispatchKind,
                                                                   TBDispatchNotificationObserver::ObserverBlock block);
// Synchronous delivery for true, asynchronous for false.
std::shared_ptr<TBDispatchNotificationObserver>
addObserverForNameSynchronously(platform::NotificationCenter &center, const QString &name, const void *object,
                                const TBDispatchQueueingPtr &dispatchQueue, bool synchronously,
                                TBDispatchNotificationObserver::ObserverBlock block);

} // namespace TBDispatchExtensions
