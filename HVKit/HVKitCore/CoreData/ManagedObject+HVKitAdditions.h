#pragma once

#include "Platform/Store/ManagedObject.h"

#include <QString>
#include <QVariantList>

#include <optional>

// Questions about a stored object's entity and its to-many relationships.
namespace HVKitAdditions {

// Whether the object's entity has an attribute of exactly that name (relationships do not count).
bool hasPropertyWithName(const platform::ManagedObject &object, const QString &name);

// The members reached by the key path (a to-many relationship), sorted by the value at the sort
// key path in the given direction; nothing when the relationship is empty or absent.
std::optional<QVariantList> valuesForKeyPath(const platform::ManagedObject &object, const QString &keyPath,
                                             const QString &sortByKeyPath, bool ascending);

} // namespace HVKitAdditions
