#pragma once

#include "HVCollectionValues.h"
#include "HVKeyHashing.h"

#include <QList>
#include <QString>

#include <optional>

// Class filters, identity membership, replacement and the "what remains" query on sets.
namespace HVKitAdditions {

// The members whose class is exactly the class (not a subclass); nothing when there is none.
template<typename T>
std::optional<HVSet<T>> setWithSet(const HVSet<T> &set, const QString &className)
{
    HVSet<T> result;
    for (const T &element : set) {
        const platform::ObjectPtr object = HVObjectOfElement(element);
        if (object && object->isMemberOfClass(className))
            result.insert(element);
    }
    return result.empty() ? std::nullopt : std::optional<HVSet<T>>(std::move(result));
}

// Whether the very object is a member.
template<typename T>
bool containsCFObject(const HVSet<T> &set, const T &object)
{
    for (const T &element : set)
        if (HVIsIdentical(element, object))
            return true;
    return false;
}

// When the object is a member: removes it and adds the replacement (unless nil).
template<typename T>
void replaceObject(HVSet<T> &set, const T &object, const T &replacement)
{
    if (!set.erase(object))
        return;
    if (!HVIsNilValue(replacement))
        set.insert(replacement);
}

template<typename T>
QList<T> allObjectsAsMutable(const HVSet<T> &set)
{
    return QList<T>(set.begin(), set.end());
}

// With fewer than three members: removes the object and answers a remaining member (nothing
// when none remains); with three or more: changes nothing and answers nothing.
template<typename T>
std::optional<T> minusObjectRemaining(HVSet<T> &set, const T &object)
{
    if (set.size() >= 3)
        return std::nullopt;
    set.erase(object);
    if (set.empty())
        return std::nullopt;
    return *set.begin();
}

} // namespace HVKitAdditions
