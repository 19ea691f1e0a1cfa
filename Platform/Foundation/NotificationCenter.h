#pragma once

#include <QString>
#include <QVariantMap>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace platform {

// One posted notification: plain data, copied to every observer.
struct Notification
{
    QString name;
    // The poster's identity; observers filter on it. Null for a notification without sender.
    const void *object = nullptr;
    // Keeps the poster alive while the notification is being delivered (also onto queues),
    // when the poster is shared; otherwise null.
    std::shared_ptr<void> objectRef;
    QVariantMap userInfo;
};

using NotificationBlock = std::function<void(const Notification &)>;

// Runs a block somewhere else; the notification centre hands asynchronous deliveries to it.
using NotificationExecutor = std::function<void(std::function<void()>)>;

// A notification centre: observers register for a name and/or a sender (either may be "any":
// an empty name, a null object) and receive every matching notification.
//
// Delivery is synchronous on the posting thread, or asynchronous through an executor (for
// instance a dispatch queue). Posting, adding and removing may happen on any thread: a post
// copies the matching registrations under the lock and calls them outside it, so an observer
// may post, add or remove from inside its block. A registration removed before its turn in a
// delivery (on the same thread, or before a queued delivery runs) is not called any more.
class NotificationCenter
{
public:
    // Identifies one registration; 0 is never handed out.
    using Token = std::uint64_t;

    NotificationCenter();
    ~NotificationCenter();
    NotificationCenter(const NotificationCenter &) = delete;
    NotificationCenter &operator=(const NotificationCenter &) = delete;

    // The process-wide centre; it lives until the process ends.
    static NotificationCenter &defaultCenter();

    // Registers a block called on the posting thread, before post() returns. `observer` is
    // the owner's identity for removeObserver(observer...); it may be null.
    Token addObserver(const void *observer, const QString &name, const void *object, NotificationBlock block);
    Token addObserver(const QString &name, const void *object, NotificationBlock block)
    {
        return addObserver(nullptr, name, object, std::move(block));
    }

    // Registers a block that the executor runs later (each delivery is one executor call).
    Token addObserver(const void *observer, const QString &name, const void *object,
                      NotificationExecutor executor, NotificationBlock block);

    // Registers a block delivered asynchronously onto the queue (with queue->async). A template
    // over the queue's type, deduced from the argument, so that this header names nothing of
    // the dispatch library, which stands above Foundation: include
    // "Platform/Dispatch/DispatchQueue.h" where you call it.
    template<typename Queue>
    Token addObserver(const void *observer, const QString &name, const void *object,
                      const std::shared_ptr<Queue> &queue, NotificationBlock block)
    {
        if (!queue)
            return addObserver(observer, name, object, std::move(block));
        return addObserver(observer, name, object,
                           NotificationExecutor([queue](std::function<void()> delivery) {
                               queue->async(std::move(delivery));
                           }),
                           std::move(block));
    }

    // Removes one registration; an unknown or already removed token is ignored.
    void removeObserver(Token token);
    // Removes every registration of the observer.
    void removeObserver(const void *observer);
    // Removes the observer's registrations for that name and sender; an empty name matches
    // every name and a null object every sender.
    void removeObserver(const void *observer, const QString &name, const void *object);

    void post(const Notification &notification);
    void post(const QString &name, const void *object = nullptr, const QVariantMap &userInfo = {});
    // Posts with a shared sender, which stays alive until every delivery has run.
    void post(const QString &name, std::shared_ptr<void> object, const QVariantMap &userInfo = {});

    // The number of live registrations (for diagnostics and tests).
    int observerCount() const;

private:
    struct Registration;
    using RegistrationPtr = std::shared_ptr<Registration>;

    Token add(RegistrationPtr registration);
    template<typename Predicate>
    void removeIf(Predicate &&predicate);

    mutable std::mutex _mutex;
    std::vector<RegistrationPtr> _registrations; // in order of registration
    Token _nextToken = 1;
};

} // namespace platform
