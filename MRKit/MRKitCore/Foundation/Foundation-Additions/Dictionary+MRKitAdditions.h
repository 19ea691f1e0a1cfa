#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <mutex>

// A dictionary that carries its own lock, for the locked twins below: every twin holds the lock
// of the dictionary it works on, so they may be called from several threads at once. Plain
// access to `entries` takes no lock.
struct HVLockedDictionary
{
    QVariantMap entries;
    mutable std::recursive_mutex lock;
};

namespace MRKitAdditions {

// Copies the dictionary's value for the key into the receiver; nothing for a null key, an empty
// dictionary or a key the dictionary does not hold.
void addObjectForKey(QVariantMap &receiver, const QString &key, const QVariantMap &dictionary);

QVariant t_objectForKey(const HVLockedDictionary &receiver, const QString &key);
// A nil value removes the key.
void t_setObject(HVLockedDictionary &receiver, const QVariant &object, const QString &key);
void t_addEntriesFromDictionary(HVLockedDictionary &receiver, const QVariantMap &dictionary);
void t_removeObjectForKey(HVLockedDictionary &receiver, const QString &key);
void t_removeAllObjects(HVLockedDictionary &receiver);
QVariantList t_allValues(const HVLockedDictionary &receiver);
QStringList t_allKeys(const HVLockedDictionary &receiver);
qsizetype t_count(const HVLockedDictionary &receiver);

} // namespace MRKitAdditions
