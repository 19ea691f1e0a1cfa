#pragma once

#include "HVCollectionValues.h"
#include "HVKeyHashing.h"

#include <QList>

#include <algorithm>
#include <optional>

// Pops, replacements, identity counts, duplicate removal and reversal in place.
namespace HVKitAdditions {

template<typename T>
std::optional<T> popLastObject(QList<T> &array)
{
    if (array.isEmpty())
        return std::nullopt;
    return array.takeLast();
}

template<typename T>
std::optional<T> popFirstObject(QList<T> &array)
{
    if (array.isEmpty())
        return std::nullopt;
    return array.takeFirst();
}

// Nothing for an index beyond the list.
template<typename T>
std::optional<T> popObjectAtIndex(QList<T> &array, std::size_t index)
{
    if (index >= std::size_t(array.size()))
        return std::nullopt;
    return array.takeAt(qsizetype(index));
}

// Replaces every element equal to the first object by the second (one pass, so a replacement
// equal to the object replaced cannot loop).
template<typename T>
void replaceObject(QList<T> &array, const T &object, const T &replacement)
{
    const HVKeyEqual<T> equal;
    for (T &element : array)
        if (equal(element, object))
            element = replacement;
}

// The number of elements that are the very object.
template<typename T>
std::size_t countOfObject(const QList<T> &array, const T &object)
{
    return std::size_t(std::count_if(array.begin(), array.end(), [&](const T &e) { return HVIsIdentical(e, object); }));
}

// Keeps the first of every group of equal elements, in order.
template<typename T>
void removeDuplicates(QList<T> &array)
{
    if (array.size() < 2)
        return;
    HVSet<T> seen;
    array.removeIf([&](const T &element) { return !seen.insert(element).second; });
}

template<typename T>
void reverse(QList<T> &array)
{
    std::reverse(array.begin(), array.end());
}

} // namespace HVKitAdditions
