#pragma once

#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"

#include <QString>
#include <QStringList>
#include <QVariant>

// Subscript-style access to keyed archives.
namespace HVKitAdditions {

// The object stored under the key, or nil. Any class is accepted unless the caller names the
// allowed ones.
inline QVariant objectForKeyedSubscript(platform::KeyedUnarchiver &coder, const QString &key,
                                        const QStringList &allowedClasses = {QStringLiteral("NSObject")})
{
    return coder.decodeObjectForKey(key, allowedClasses);
}

// Stores the object under the key; nil writes nothing.
inline void setObjectForKeyedSubscript(platform::KeyedArchiver &coder, const QVariant &object, const QString &key)
{
    if (object.isValid())
        coder.encodeObjectForKey(object, key);
}

} // namespace HVKitAdditions
