#pragma once

#include "HVCollectionValues.h"
#include "HVKeyHashing.h"

#include "HVDebug.h"

#include <QList>

#include <algorithm>
#include <functional>
#include <optional>

// Set algebra that answers new sets, change splitting and block-driven queries on the kit's sets.
namespace HVKitAdditions {

template<typename T>
QList<T> allObjectsSortedWithComparator(const HVSet<T> &set, const std::function<bool(const T &, const T &)> &lessThan)
{
    QList<T> result(set.begin(), set.end());
    std::stable_sort(result.begin(), result.end(), lessThan);
    return result;
}

template<typename T>
QList<T> allObjectsSortedByKeyPath(const HVSet<T> &set, const QString &keyPath, bool ascending)
{
    QList<std::pair<QVariant, T>> keyed;
    for (const T &element : set) {
        const platform::ObjectPtr object = HVObjectOfElement(element);
        keyed.append({object ? object->valueForKeyPath(keyPath) : QVariant(), element});
    }
    std::stable_sort(keyed.begin(), keyed.end(), [ascending](const auto &a, const auto &b) {
        const auto order = QVariant::compare(a.first, b.first);
        return ascending ? order == QPartialOrdering::Less : order == QPartialOrdering::Greater;
    });
    QList<T> result;
    for (auto &entry : keyed)
        result.append(std::move(entry.second));
    return result;
}

template<typename T>
HVSet<T> setByRemovingObject(const HVSet<T> &set, const T &object)
{
    HVSet<T> result = set;
    result.erase(object);
    return result;
}

template<typename T>
HVSet<T> setByRemovingObjectsFromArray(const HVSet<T> &set, const QList<T> &array)
{
    HVSet<T> result = set;
    for (const T &element : array)
        result.erase(element);
    return result;
}

template<typename T>
HVSet<T> setByIntersectionWithSet(const HVSet<T> &set, const HVSet<T> &other)
{
    HVSet<T> result;
    for (const T &element : set)
        if (other.count(element))
            result.insert(element);
    return result;
}

template<typename T>
HVSet<T> setByMinusSet(const HVSet<T> &set, const HVSet<T> &other)
{
    HVSet<T> result;
    for (const T &element : set)
        if (!other.count(element))
            result.insert(element);
    return result;
}

// The set itself when it shares nothing with the other; otherwise the set without the shared
// elements.
template<typename T>
HVSet<T> setWithRemainderOfMinusSet(const HVSet<T> &set, const HVSet<T> &other)
{
    const bool shares = std::any_of(set.begin(), set.end(), [&](const T &e) { return other.count(e) != 0; });
    return shares ? setByMinusSet(set, other) : set;
}

// Calls the block with (added, removed) unless both are empty.
template<typename T>
void splitWithChangeSet(const HVSet<T> &set, const HVSet<T> &changeSet,
                        const std::function<void(const HVSet<T> &added, const HVSet<T> &removed)> &block)
{
    const HVSet<T> added = setWithRemainderOfMinusSet(changeSet, set);
    const HVSet<T> removed = setWithRemainderOfMinusSet(set, changeSet);
    if ((!added.empty() || !removed.empty()) && block)
        block(added, removed);
}

template<typename T, typename Test>
bool all(const HVSet<T> &set, Test &&test)
{
    return std::all_of(set.begin(), set.end(), std::forward<Test>(test));
}

template<typename T, typename Test>
bool any(const HVSet<T> &set, Test &&test)
{
    return std::any_of(set.begin(), set.end(), std::forward<Test>(test));
}

template<typename T, typename Test>
HVSet<T> select(const HVSet<T> &set, Test &&test)
{
    HVSet<T> result;
    for (const T &element : set)
        if (test(element))
            result.insert(element);
    return result;
}

template<typename T, typename Mapping>
auto map(const HVSet<T> &set, Mapping &&mapping)
{
    return HVMapNonNil<HVSet>(set, std::forward<Mapping>(mapping));
}

// The non-nil results as a list; nothing (not an empty list) when there is none.
template<typename T, typename Mapping>
auto mapAsArray(const HVSet<T> &set, Mapping &&mapping)
{
    auto result = HVMapNonNil<QList>(set, std::forward<Mapping>(mapping));
    return result.isEmpty() ? std::nullopt : std::optional(std::move(result));
}

} // namespace HVKitAdditions
