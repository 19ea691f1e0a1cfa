#pragma once

#include "HVNilValue.h"

#include "HVDebug.h"

#include <QList>
#include <QVariantMap>

#include <functional>

// Merging dictionaries and building one from a list through a key block.
namespace HVKitAdditions {

// The receiver with the other's entries added (the other wins for an equal key); the receiver
// itself when the other is empty.
inline QVariantMap dictionaryByAddingEntriesFromDictionary(const QVariantMap &dictionary, const QVariantMap &other)
{
    if (other.isEmpty())
        return dictionary;
    QVariantMap result = dictionary;
    result.insert(other);
    return result;
}

// Each non-nil key maps to its object; a later object wins for an equal key.
template<typename T>
QMap<QString, T> dictionaryWithObjects(const QList<T> &objects, const std::function<QString(const T &)> &mapping)
{
    QMap<QString, T> result;
    if (!mapping) {
        HVDebugBreak(QStringLiteral("#ensure failed for %1").arg(QStringLiteral("block")));
        return result;
    }
    for (const T &object : objects) {
        const QString key = mapping(object);
        if (!key.isNull())
            result.insert(key, object);
    }
    return result;
}

} // namespace HVKitAdditions
