/*
 * Compares one setting of the standard user defaults with its entry in an earlier snapshot.
 */
#include "UserDefaults+HVKitAdditions.h"

#include "Platform/Foundation/Object.h"
#include "Platform/Foundation/UserDefaults.h"

namespace HVKitAdditions {

bool hasChangesToDefaults(const std::optional<QVariantMap> &snapshot, const QString &key)
{
    if (!snapshot)
        return true;
    if (key.isNull())
        return false;
    const QVariant current = platform::UserDefaults::standard().objectForKey(key);
    // Tested before the comparison, so two absent values are not taken as equal.
    if (!current.isValid())
        return true;
    return !platform::isEqual(current, snapshot->value(key));
}

} // namespace HVKitAdditions
