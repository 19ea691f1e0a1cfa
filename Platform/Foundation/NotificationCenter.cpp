/*
 * Delivers notifications to registered blocks, either directly on the posting thread or through an
 * executor given at registration. The registrations sit in one list guarded by the mutex; post()
 * copies the matching ones under the lock and calls them after letting it go, so a block may
 * itself post, add or remove. Removal takes a registration out of the list and also sets its flag,
 * which is what reaches the copies that a running post or a queued delivery still holds.
 */
#include "Platform/Foundation/NotificationCenter.h"

#include <algorithm>
#include <atomic>

namespace platform {

struct NotificationCenter::Registration
{
    // Zero until add() numbers the registration; removeObserver(Token) ignores zero.
    Token token = 0;
    // Compared by address only, never dereferenced here.
    const void *observer = nullptr;
    QString name;
    const void *object = nullptr;
    NotificationExecutor executor; // empty: synchronous
    NotificationBlock block;
    // Set under the centre's lock at removal; read before each call, so that a registration
    // removed while a post is under way (or a queued delivery is waiting) is not called again.
    std::atomic<bool> removed{false};

    bool matches(const Notification &notification) const
    {
        // An empty name or a null object matches everything: a registration for "A" with a null
        // object hears "A" from any sender, but not "B".
        return (name.isEmpty() || name == notification.name)
            && (!object || object == notification.object);
    }
};

NotificationCenter::NotificationCenter() = default;

NotificationCenter::~NotificationCenter()
{
    // Deliveries still queued in an executor share these registrations; the flag makes them skip
    // their block.
    std::lock_guard lock(_mutex);
    for (const auto &registration : _registrations)
        registration->removed = true;
}

NotificationCenter &NotificationCenter::defaultCenter()
{
    // Never destroyed: observers and posters may outlive static destruction order.
    static NotificationCenter *center = new NotificationCenter;
    return *center;
}

NotificationCenter::Token NotificationCenter::addObserver(const void *observer, const QString &name,
                                                          const void *object, NotificationBlock block)
{
    // The empty executor selects the direct call in post().
    return addObserver(observer, name, object, NotificationExecutor(), std::move(block));
}

NotificationCenter::Token NotificationCenter::addObserver(const void *observer, const QString &name,
                                                          const void *object, NotificationExecutor executor,
                                                          NotificationBlock block)
{
    auto registration = std::make_shared<Registration>();
    registration->observer = observer;
    registration->name = name;
    registration->object = object;
    registration->executor = std::move(executor);
    registration->block = std::move(block);
    return add(std::move(registration));
}

NotificationCenter::Token NotificationCenter::add(RegistrationPtr registration)
{
    std::lock_guard lock(_mutex);
    registration->token = _nextToken++;
    _registrations.push_back(registration);
    return registration->token;
}

template<typename Predicate>
void NotificationCenter::removeIf(Predicate &&predicate)
{
    // The removed registrations are released outside the lock: their blocks may own objects
    // whose destructors use the centre.
    std::vector<RegistrationPtr> removed;
    {
        std::lock_guard lock(_mutex);
        // Every object asks on its way out, mostly with nothing registered: a first scan spares
        // those the partition and its buffer.
        const auto first = std::find_if(_registrations.begin(), _registrations.end(),
                                        [&](const RegistrationPtr &r) { return predicate(*r); });
        if (first == _registrations.end())
            return;
        // Stable, because post() calls in list order, which is the order of registration. With B
        // and D to go from A B C D, the scan stops at B and the partition leaves A C, then B D
        // from `keep` on.
        auto keep = std::stable_partition(first, _registrations.end(),
                                          [&](const RegistrationPtr &r) { return !predicate(*r); });
        for (auto it = keep; it != _registrations.end(); ++it) {
            (*it)->removed = true;
            // Moved only after the flag is set, as the move empties the list's pointer.
            removed.push_back(std::move(*it));
        }
        _registrations.erase(keep, _registrations.end());
    }
}

void NotificationCenter::removeObserver(Token token)
{
    if (token == 0)
        return;
    removeIf([token](const Registration &r) { return r.token == token; });
}

void NotificationCenter::removeObserver(const void *observer)
{
    // Registrations made with a null observer can be removed by token only.
    if (!observer)
        return;
    removeIf([observer](const Registration &r) { return r.observer == observer; });
}

void NotificationCenter::removeObserver(const void *observer, const QString &name, const void *object)
{
    if (!observer)
        return;
    removeIf([&](const Registration &r) {
        // Compares with the filters as registered: naming "A" does not remove a registration made
        // for every name.
        return r.observer == observer && (name.isEmpty() || r.name == name) && (!object || r.object == object);
    });
}

void NotificationCenter::post(const Notification &notification)
{
    // A registration added by one of the blocks called below does not receive this notification.
    std::vector<RegistrationPtr> matching;
    {
        std::lock_guard lock(_mutex);
        for (const auto &registration : _registrations)
            if (registration->matches(notification))
                matching.push_back(registration);
    }
    for (const auto &registration : matching) {
        if (registration->removed)
            continue;
        if (!registration->executor) {
            registration->block(notification);
            continue;
        }
        // Captured by value, since the executor may run this after post() has returned.
        registration->executor([registration, notification] {
            if (!registration->removed)
                registration->block(notification);
        });
    }
}

void NotificationCenter::post(const QString &name, const void *object, const QVariantMap &userInfo)
{
    post(Notification{name, object, nullptr, userInfo});
}

void NotificationCenter::post(const QString &name, std::shared_ptr<void> object, const QVariantMap &userInfo)
{
    // Read before the move below, which leaves `object` null.
    const void *identity = object.get();
    post(Notification{name, identity, std::move(object), userInfo});
}

int NotificationCenter::observerCount() const
{
    std::lock_guard lock(_mutex);
    // Counts registrations, so one observer registered for two names counts twice.
    return int(_registrations.size());
}

} // namespace platform
