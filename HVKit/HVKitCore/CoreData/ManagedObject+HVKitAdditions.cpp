/*
 * Answers questions about a stored object from its entity description and its key paths.
 */
#include "ManagedObject+HVKitAdditions.h"

#include "Platform/Store/EntityDescription.h"
#include "Platform/Store/SortDescriptor.h"

namespace HVKitAdditions {

bool hasPropertyWithName(const platform::ManagedObject &object, const QString &name)
{
    return object.entity() && object.entity()->attributeNamed(name) != nullptr;
}

std::optional<QVariantList> valuesForKeyPath(const platform::ManagedObject &object, const QString &keyPath,
                                             const QString &sortByKeyPath, bool ascending)
{
    // The members are collected into a list first, so the sort leaves the relationship's own order
    // alone, and an empty list becomes nullopt: a returned list has at least one member.
    QVariantList members = platform::listElements(object.valueForKeyPath(keyPath));
    if (members.isEmpty())
        return std::nullopt;
    platform::SortDescriptor::sort(members, {platform::SortDescriptor(sortByKeyPath, ascending)});
    return members;
}

} // namespace HVKitAdditions
