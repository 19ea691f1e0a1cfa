#pragma once

#include "HVCollectionValues.h"
#include "HVKeyHashing.h"

#include "HVDebug.h"

#include <QList>

#include <functional>
#include <optional>

// Operations on ordered sets, held as lists of distinct elements in order.
namespace Additions {

template<typename T>
QList<T> orderedSetByAddingObject(const QList<T> &orderedSet, const T &object)
{
    QList<T> result = orderedSet;
    if (!result.contains(object))
        result.append(object);
    return result;
}

template<typename T>
QList<T> orderedSetByAddingObjectsFromArray(const QList<T> &orderedSet, const QList<T> &array)
{
    QList<T> result = orderedSet;
    HVSet<T> members(orderedSet.begin(), orderedSet.end());
    for (const T &element : array)
        if (members.insert(element).second)
            result.append(element);
    return result;
}

template<typename T>
QList<T> orderedSetWithMinusOrderedSet(const QList<T> &orderedSet, const QList<T> &other)
{
    const HVSet<T> removed(other.begin(), other.end());
    QList<T> result;
    for (const T &element : orderedSet)
        if (!removed.count(element))
            result.append(element);
    return result;
}

// Calls the block with (added, removed) unless both are empty.
template<typename T>
void splitWithChangeArray(const QList<T> &orderedSet, const QList<T> &changeArray,
                          const std::function<void(const QList<T> &added, const QList<T> &removed)> &block)
{
    if (!block) {
        HVDebugBreak(QStringLiteral("#ensure failed for parameter %1 != nil").arg(QStringLiteral("block")));
        return;
    }
    const QList<T> added = orderedSetWithMinusOrderedSet(orderedSetByAddingObjectsFromArray(QList<T>(), changeArray), orderedSet);
    const QList<T> removed = orderedSetWithMinusOrderedSet(orderedSet, changeArray);
    if (!added.isEmpty() || !removed.isEmpty())
        block(added, removed);
}

// Same count and the same members in any order.
template<typename T>
bool containsIdenticalObjects(const QList<T> &orderedSet, const QList<T> &other)
{
    if (orderedSet.size() != other.size())
        return false;
    bool differs = false;
    splitWithChangeArray<T>(orderedSet, other, [&](const QList<T> &, const QList<T> &) { differs = true; });
    return !differs;
}

template<typename T>
QList<T> select(const QList<T> &orderedSet, const std::function<bool(const T &)> &block)
{
    QList<T> result;
    for (const T &element : orderedSet)
        if (block(element))
            result.append(element);
    return result;
}

// The non-nil results in order, equal results collapsed; nothing when there is none.
template<typename T, typename Mapping>
auto map(const QList<T> &orderedSet, Mapping &&block)
{
    using R = HVUnwrappedT<std::invoke_result_t<Mapping, const T &, std::size_t, bool *>>;
    QList<R> result;
    HVSet<R> seen;
    for (qsizetype i = 0; i < orderedSet.size(); ++i) {
        bool stop = false;
        auto value = block(orderedSet.at(i), std::size_t(i), &stop);
        if (!HVIsNilValue(value)) {
            R unwrapped = HVUnwrapValue(std::move(value));
            if (seen.insert(unwrapped).second)
                result.append(std::move(unwrapped));
        }
        if (stop)
            break;
    }
    return result.isEmpty() ? std::optional<QList<R>>() : std::optional<QList<R>>(std::move(result));
}

template<typename T>
bool any(const QList<T> &orderedSet, const std::function<bool(const T &)> &block)
{
    return std::any_of(orderedSet.begin(), orderedSet.end(), block);
}

template<typename T>
bool all(const QList<T> &orderedSet, const std::function<bool(const T &)> &block)
{
    return std::all_of(orderedSet.begin(), orderedSet.end(), block);
}

template<typename Collection, typename T = typename Collection::value_type>
QList<T> orderedSetWithSet(const Collection &objects, const std::function<bool(const T &)> &block)
{
    if (!block) {
        HVDebugBreak(QStringLiteral("#ensure failed for parameter %1 != nil").arg(QStringLiteral("block")));
        return {};
    }
    QList<T> result;
    HVSet<T> seen;
    for (const T &element : objects)
        if (block(element) && seen.insert(element).second)
            result.append(element);
    return result;
}

} // namespace Additions
