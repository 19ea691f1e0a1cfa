/*
 * Copies single entries between plain dictionaries and gives a locked dictionary its operations.
 * Each t_ function holds the receiver's own lock for its whole body, so one call is atomic. A read
 * followed by a write is two steps, unless the caller holds the recursive lock around both.
 */
#include "Dictionary+MRKitAdditions.h"

namespace MRKitAdditions {

void addObjectForKey(QVariantMap &receiver, const QString &key, const QVariantMap &dictionary)
{
    // An empty but non-null key is looked up like any other.
    if (key.isNull() || dictionary.isEmpty())
        return;
    const auto found = dictionary.constFind(key);
    if (found != dictionary.cend())
        receiver.insert(key, found.value());
}

QVariant t_objectForKey(const HVLockedDictionary &receiver, const QString &key)
{
    std::lock_guard guard(receiver.lock);
    return receiver.entries.value(key);
}

void t_setObject(HVLockedDictionary &receiver, const QVariant &object, const QString &key)
{
    std::lock_guard guard(receiver.lock);
    if (object.isValid())
        receiver.entries.insert(key, object);
    else
        receiver.entries.remove(key);
}

void t_addEntriesFromDictionary(HVLockedDictionary &receiver, const QVariantMap &dictionary)
{
    std::lock_guard guard(receiver.lock);
    // Keys present in both take the incoming value; the receiver's other entries stay.
    receiver.entries.insert(dictionary);
}

void t_removeObjectForKey(HVLockedDictionary &receiver, const QString &key)
{
    std::lock_guard guard(receiver.lock);
    receiver.entries.remove(key);
}

void t_removeAllObjects(HVLockedDictionary &receiver)
{
    std::lock_guard guard(receiver.lock);
    receiver.entries.clear();
}

QVariantList t_allValues(const HVLockedDictionary &receiver)
{
    std::lock_guard guard(receiver.lock);
    // A copy in ascending key order, so it lines up with t_allKeys while nothing changes in
    // between.
    return receiver.entries.values();
}

QStringList t_allKeys(const HVLockedDictionary &receiver)
{
    std::lock_guard guard(receiver.lock);
    return receiver.entries.keys();
}

qsizetype t_count(const HVLockedDictionary &receiver)
{
    std::lock_guard guard(receiver.lock);
    return receiver.entries.size();
}

} // namespace MRKitAdditions
