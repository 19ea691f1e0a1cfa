#pragma once

#include "HVCollectionValues.h"
#include "HVKeyHashing.h"
#include "HVRange.h"

#include "HVDebug.h"

#include <QList>
#include <QString>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <type_traits>
#include <unordered_map>

// Operations the kit adds to lists: nil-safe construction, derived lists, searches by key path,
// block-driven queries and transforms, pair, combination and bisection-order enumerations,
// sorting that reports its exchanges, and simple statistics. None changes the list it is given.
namespace HVKitAdditions {

// ---- Construction, conversion and access ----

template<typename T>
QList<T> arrayWithObjectOrNil(const T &object)
{
    return HVIsNilValue(object) ? QList<T>() : QList<T>{object};
}

template<typename T>
HVSet<T> asSet(const QList<T> &array)
{
    return HVSet<T>(array.begin(), array.end());
}

template<typename T>
HVSet<T> distinctObjects(const QList<T> &array)
{
    return asSet(array);
}

template<typename T>
HVSet<T> distinctObjectsByRemovingObjectsFromSet(const QList<T> &array, const HVSet<T> &set)
{
    HVSet<T> result;
    for (const T &element : array)
        if (!set.count(element))
            result.insert(element);
    return result;
}

template<typename T>
HVIndexSet indexSetForAllObjects(const QList<T> &array)
{
    HVIndexSet indexes;
    for (qsizetype i = 0; i < array.size(); ++i)
        indexes.insert(indexes.end(), std::size_t(i));
    return indexes;
}

template<typename T>
QList<T> reversedArray(const QList<T> &array)
{
    return QList<T>(array.rbegin(), array.rend());
}

template<typename T>
std::optional<T> firstObject(const QList<T> &array)
{
    return array.isEmpty() ? std::nullopt : std::optional<T>(array.first());
}

template<typename T>
std::optional<T> secondObject(const QList<T> &array)
{
    return array.size() < 2 ? std::nullopt : std::optional<T>(array.at(1));
}

template<typename T>
qint64 intAtIndex(const QList<T> &array, qsizetype index)
{
    return static_cast<qint64>(HVDoubleValue(array.at(index)));
}

// Single precision widened, as the element's float value is.
template<typename T>
double floatAtIndex(const QList<T> &array, qsizetype index)
{
    return static_cast<double>(static_cast<float>(HVDoubleValue(array.at(index))));
}

// Whether the first element is an object of the class (or a subclass); false when empty.
template<typename T>
bool isAnyObjectKindOfClass(const QList<T> &array, const QString &className)
{
    if (array.isEmpty())
        return false;
    const platform::ObjectPtr object = HVObjectOfElement(array.first());
    return object && object->isKindOfClass(className);
}

template<typename T>
bool containsOnlyKindOfClass(const QList<T> &array, const QString &className)
{
    return std::all_of(array.begin(), array.end(), [&](const T &element) {
        const platform::ObjectPtr object = HVObjectOfElement(element);
        return object && object->isKindOfClass(className);
    });
}

// Every index whose element is the very object (identity, not equality).
template<typename T>
HVIndexSet indexSetForObject(const QList<T> &array, const T &object)
{
    HVIndexSet indexes;
    for (qsizetype i = 0; i < array.size(); ++i)
        if (HVIsIdentical(array.at(i), object))
            indexes.insert(std::size_t(i));
    return indexes;
}

// ---- The block family ----

template<typename T, typename Test>
bool all(const QList<T> &array, Test &&test)
{
    for (const T &element : array)
        if (!test(element))
            return false;
    return true;
}

template<typename T, typename Test>
bool any(const QList<T> &array, Test &&test)
{
    for (const T &element : array)
        if (test(element))
            return true;
    return false;
}

template<typename T, typename Test>
std::optional<T> match(const QList<T> &array, Test &&test)
{
    for (const T &element : array)
        if (test(element))
            return element;
    return std::nullopt;
}

template<typename T, typename Test>
QList<T> select(const QList<T> &array, Test &&test)
{
    QList<T> result;
    for (const T &element : array) {
        if (test(element)) {
            if (result.isEmpty())
                result.reserve(array.size());
            result.append(element);
        }
    }
    return result;
}

template<typename T, typename Test>
QList<T> filteredArrayWithObjectsPassingTest(const QList<T> &array, Test &&test)
{
    return select(array, std::forward<Test>(test));
}

template<typename T, typename Test>
void partitionIntoMatches(const QList<T> &array, std::type_identity_t<QList<T>> *matches,
                          std::type_identity_t<QList<T>> *misses, Test &&test)
{
    QList<T> hits, rest;
    for (const T &element : array)
        (test(element) ? hits : rest).append(element);
    if (matches)
        *matches = std::move(hits);
    if (misses)
        *misses = std::move(rest);
}

// The non-nil results of the mapping, in order.
template<typename T, typename Mapping>
auto map(const QList<T> &array, Mapping &&mapping)
{
    return HVMapNonNil<QList>(array, std::forward<Mapping>(mapping));
}

template<typename T, typename Mapping>
auto mapToSet(const QList<T> &array, Mapping &&mapping)
{
    return HVMapNonNil<HVSet>(array, std::forward<Mapping>(mapping));
}

// The elements of every result list, in order.
template<typename T, typename Collecting>
auto collect(const QList<T> &array, Collecting &&collecting)
{
    using L = std::decay_t<std::invoke_result_t<Collecting, const T &>>;
    L result;
    for (const T &element : array) {
        const L part = collecting(element);
        if (part.isEmpty())
            continue;
        if (result.isEmpty())
            result.reserve(part.size());
        result.append(part);
    }
    return result;
}

// The index of the smallest measure; only measures below the largest finite double count, and
// the first of equal minima wins. NSNotFound when none counts.
template<typename T>
std::size_t indexOfMinimumUsingMapping(const QList<T> &array, const std::function<double(const T &)> &mapping)
{
    if (!mapping) {
        HVDebugBreak(QStringLiteral("#ensure failed for %1 != nil").arg(QStringLiteral("mapping")));
        return NSNotFound;
    }
    double best = std::numeric_limits<double>::max();
    std::size_t bestIndex = NSNotFound;
    for (qsizetype i = 0; i < array.size(); ++i) {
        const double measure = mapping(array.at(i));
        if (measure < best) {
            best = measure;
            bestIndex = std::size_t(i);
        }
    }
    return bestIndex;
}

// The element with the smallest measure; nothing when no measure counts.
template<typename T>
std::optional<T> minimumUsingMapping(const QList<T> &array, const std::function<double(const T &)> &mapping)
{
    const std::size_t index = indexOfMinimumUsingMapping(array, mapping);
    if (index == NSNotFound)
        return std::nullopt;
    return array.at(qsizetype(index));
}

// ---- Derived lists and comparisons ----

template<typename T>
QList<T> arrayByPrependingObject(const QList<T> &array, const T &object)
{
    QList<T> result;
    result.reserve(array.size() + 1);
    result.append(object);
    result.append(array);
    return result;
}

template<typename T>
QList<T> arrayByRemovingFirstObject(const QList<T> &array)
{
    return array.isEmpty() ? array : array.mid(1);
}

template<typename T>
QList<T> arrayByRemovingLastObject(const QList<T> &array)
{
    return array.isEmpty() ? array : array.first(array.size() - 1);
}

template<typename T>
QList<T> arrayByRemovingObject(const QList<T> &array, const T &object)
{
    const HVKeyEqual<T> equal;
    return select(array, [&](const T &element) { return !equal(element, object); });
}

template<typename T>
QList<T> arrayByRemovingObjectsFromArray(const QList<T> &array, const QList<T> &other)
{
    const HVSet<T> removed = distinctObjects(other);
    if (removed.empty())
        return array;
    return select(array, [&](const T &element) { return removed.count(element) == 0; });
}

template<typename T>
QList<T> arrayByRemovingDuplicates(const QList<T> &array)
{
    HVSet<T> seen;
    QList<T> result;
    result.reserve(array.size());
    for (const T &element : array)
        if (seen.insert(element).second)
            result.append(element);
    return result;
}

// Calls the block with (added, removed) unless both are empty.
template<typename T>
void splitWithChangeArray(const QList<T> &array, const QList<T> &changeArray,
                          const std::function<void(const QList<T> &added, const QList<T> &removed)> &block)
{
    if (!block) {
        HVDebugBreak(QStringLiteral("#ensure failed for parameter %1 != nil").arg(QStringLiteral("block")));
        return;
    }
    const QList<T> added = arrayByRemovingObjectsFromArray(changeArray, array);
    const QList<T> removed = arrayByRemovingObjectsFromArray(array, changeArray);
    if (!added.isEmpty() || !removed.isEmpty())
        block(added, removed);
}

// Same count and the same distinct elements (repetitions are not counted).
template<typename T>
bool containsIdenticalObjects(const QList<T> &array, const QList<T> &other)
{
    if (array.size() != other.size())
        return false;
    bool differs = false;
    splitWithChangeArray<T>(array, other, [&](const QList<T> &, const QList<T> &) { differs = true; });
    return !differs;
}

// The elements whose value at the key path equals the value; a nil value never matches.
template<typename T>
QList<T> filteredArrayWithObjectKeyPath(const QList<T> &array, const QString &keyPath, const QVariant &value)
{
    QList<T> result;
    result.reserve(array.size());
    for (const T &element : array) {
        const platform::ObjectPtr object = HVObjectOfElement(element);
        if (!object)
            continue;
        const QVariant elementValue = object->valueForKeyPath(keyPath);
        if (elementValue.isValid() && platform::isEqual(elementValue, value))
            result.append(element);
    }
    return result;
}

template<typename T>
std::optional<T> objectWithKeyPath(const QList<T> &array, const QString &keyPath, const QVariant &value)
{
    for (const T &element : array) {
        const platform::ObjectPtr object = HVObjectOfElement(element);
        if (!object)
            continue;
        const QVariant elementValue = object->valueForKeyPath(keyPath);
        if (elementValue.isValid() && platform::isEqual(elementValue, value))
            return element;
    }
    return std::nullopt;
}

// Sorted by the values at the key path (stable; nil sorts first).
template<typename T>
QList<T> arraySortedByKeyPath(const QList<T> &array, const QString &keyPath, bool ascending)
{
    QList<std::pair<QVariant, T>> keyed;
    keyed.reserve(array.size());
    for (const T &element : array) {
        const platform::ObjectPtr object = HVObjectOfElement(element);
        keyed.append({object ? object->valueForKeyPath(keyPath) : QVariant(), element});
    }
    std::stable_sort(keyed.begin(), keyed.end(), [ascending](const auto &a, const auto &b) {
        const auto order = QVariant::compare(a.first, b.first);
        return ascending ? order == QPartialOrdering::Less : order == QPartialOrdering::Greater;
    });
    QList<T> result;
    result.reserve(array.size());
    for (auto &entry : keyed)
        result.append(std::move(entry.second));
    return result;
}

// ---- Enumerations ----

// (0,1), (1,2), … ; nothing for fewer than two elements.
template<typename T>
void enumerateObjectPairsUsingBlock(const QList<T> &array, const std::function<void(const T &, const T &, bool *)> &block)
{
    for (qsizetype i = 1; i < array.size(); ++i) {
        bool stop = false;
        block(array.at(i - 1), array.at(i), &stop);
        if (stop)
            return;
    }
}

// Every index pair i < j, i ascending, then j ascending.
template<typename T>
void enumerateCombinationPairIndexesUsingBlock(const QList<T> &array,
                                               const std::function<void(std::size_t, std::size_t, bool *)> &block)
{
    const std::size_t count = std::size_t(array.size());
    for (std::size_t i = 0; i < count; ++i) {
        for (std::size_t j = i + 1; j < count; ++j) {
            bool stop = false;
            block(i, j, &stop);
            if (stop)
                return;
        }
    }
}

// Every unordered pair of unequal elements once, at the first index pair where it occurs.
template<typename T>
void enumerateCombinationPairsUsingBlock(const QList<T> &array, const std::function<void(const T &, const T &, bool *)> &block)
{
    const HVKeyEqual<T> equal;
    std::unordered_map<T, HVSet<T>, HVKeyHash<T>, HVKeyEqual<T>> partners;
    for (qsizetype i = 0; i < array.size(); ++i) {
        for (qsizetype j = i + 1; j < array.size(); ++j) {
            const T &a = array.at(i);
            const T &b = array.at(j);
            if (equal(a, b))
                continue;
            const auto pa = partners.find(a);
            if (pa != partners.end() && pa->second.count(b))
                continue;
            const auto pb = partners.find(b);
            if (pb != partners.end() && pb->second.count(a))
                continue;
            partners[a].insert(b);
            partners[b].insert(a);
            bool stop = false;
            block(a, b, &stop);
            if (stop)
                return;
        }
    }
}

// Visits every element once: the two ends first, then ever finer midpoints, then the rest.
template<typename T>
void enumerateObjectsInBinaryOrderUsingBlock(const QList<T> &array,
                                             const std::function<void(const T &, std::size_t, bool *)> &block)
{
    const std::size_t n = std::size_t(array.size());
    std::vector<bool> visited(n, false);
    std::size_t unvisited = n;
    bool stop = false;
    const auto visit = [&](std::size_t index) {
        visited[index] = true;
        --unvisited;
        block(array.at(qsizetype(index)), index, &stop);
    };
    if (unvisited >= 2) {
        visit(0);
        if (stop)
            return;
        visit(n - 1);
        if (stop)
            return;
    }
    if (n > 2 && unvisited > 1) {
        for (double d = 2; d < double(n) && unvisited > 1; d *= 2) {
            const double step = double(n + 1) / d;
            if (step >= double(n))
                continue;
            for (double p = step; p < double(n); p += step) {
                const double rounded = std::round(static_cast<float>(p));
                const std::size_t index = std::size_t(rounded);
                if (index >= n || visited[index])
                    continue;
                visit(index);
                if (stop)
                    return;
            }
        }
    }
    for (std::size_t i = 0; i < n; ++i) {
        if (!visited[i]) {
            visit(i);
            if (stop)
                return;
        }
    }
}

// Drives a bisection over the index range of the list; the block decides where it goes on by
// setting the next range (left empty: finished).
template<typename T>
void enumerateObjectsBinaryUsingBlock(
    const QList<T> &array,
    const std::function<void(NSRange left, std::size_t middle, NSRange right, NSRange *next, bool *stop)> &block)
{
    if (array.isEmpty())
        return;
    NSRange range = HVMakeRangeWithAbsolute(0, std::size_t(array.size()) - 1);
    bool stop = false;
    for (;;) {
        const std::size_t middle = HVMidIndexForRange(range);
        const NSRange left = HVLeftRangeFromIndex(range, middle);
        const NSRange right = HVRightRangeIncludingIndex(range, middle);
        NSRange next = HVZeroRange;
        block(left, middle, right, &next, &stop);
        if (stop || next.length == 0)
            return;
        range = next;
    }
}

// Reports the exchanges (i, j) that sort the list with the comparator (a "less than" test);
// the list itself is not changed.
template<typename T>
void sortArrayWithComparatorIndexExchanges(const QList<T> &array, const std::function<bool(const T &, const T &)> &lessThan,
                                           const std::function<void(std::size_t, std::size_t)> &block)
{
    if (array.size() < 2)
        return;
    QList<T> sorted = array;
    std::stable_sort(sorted.begin(), sorted.end(), lessThan);
    QList<T> working = array;
    const HVKeyEqual<T> equal;
    for (qsizetype i = working.size() - 1; i >= 0; --i) {
        qsizetype j = 0;
        while (j < working.size() && !equal(working.at(j), sorted.at(i)))
            ++j;
        if (j != i && j < working.size()) {
            working.swapItemsAt(i, j);
            block(std::size_t(i), std::size_t(j));
        }
    }
}

template<typename T>
void sortArrayWithComparatorObjectExchanges(const QList<T> &array, const std::function<bool(const T &, const T &)> &lessThan,
                                            const std::function<void(const T &, const T &)> &block)
{
    QList<T> copy = array;
    sortArrayWithComparatorIndexExchanges<T>(array, lessThan, [&](std::size_t i, std::size_t j) {
        const T first = copy.at(qsizetype(i));
        const T second = copy.at(qsizetype(j));
        copy.swapItemsAt(qsizetype(i), qsizetype(j));
        block(first, second);
    });
}

// The two indexes of the pair with the smallest measure (the first pair wins a tie); empty for
// fewer than two elements or when no pair measures below the largest finite double.
template<typename T>
HVIndexSet indexSetForNearestTupleInCombinationPairsUsingComparator(
    const QList<T> &array, const std::function<double(const T &, const T &)> &comparator)
{
    if (!comparator) {
        HVDebugBreak(QStringLiteral("#ensure failed for %1 != nil").arg(QStringLiteral("comparator")));
        return {};
    }
    if (array.size() < 2)
        return {};
    double best = std::numeric_limits<double>::max();
    std::size_t bestI = NSNotFound, bestJ = NSNotFound;
    enumerateCombinationPairIndexesUsingBlock<T>(array, [&](std::size_t i, std::size_t j, bool *) {
        const double measure = comparator(array.at(qsizetype(i)), array.at(qsizetype(j)));
        if (measure < best) {
            best = measure;
            bestI = i;
            bestJ = j;
        }
    });
    if (bestI == NSNotFound)
        return {};
    return {bestI, bestJ};
}

// ---- Statistics over numbers; the missing value is left out ----

template<typename T>
QList<double> HVPresentValues(const QList<T> &array)
{
    QList<double> values;
    values.reserve(array.size());
    for (const T &element : array) {
        const double value = HVDoubleValue(element);
        if (!HVIsMissingValue(value))
            values.append(value);
    }
    return values;
}

template<typename T>
bool HVContainsOnlyNumbers(const QList<T> &array)
{
    return std::all_of(array.begin(), array.end(), [](const T &element) { return HVIsNumber(element); });
}

template<typename T>
double avgDoubleValue(const QList<T> &array)
{
    const QList<double> values = HVPresentValues(array);
    if (values.isEmpty())
        return HVMissingValue;
    if (!HVContainsOnlyNumbers(array))
        HVDebugBreak(QStringLiteral("#ensure failed for %1").arg(QStringLiteral("[self containsOnlyKindOfClass:[NSNumber class]]")));
    double sum = 0;
    for (double value : values)
        sum += value;
    return sum / double(values.size());
}

// The value at the fraction of the sorted present values (0.5: the median, the lower middle
// one for an even count).
template<typename T>
double medianDoubleValueAtRange(const QList<T> &array, double fraction)
{
    QList<double> values = HVPresentValues(array);
    if (values.isEmpty())
        return HVMissingValue;
    if (!HVContainsOnlyNumbers(array))
        HVDebugBreak(QStringLiteral("#ensure failed for %1").arg(QStringLiteral("[self containsOnlyKindOfClass:[NSNumber class]]")));
    if (array.size() == 1)
        return HVDoubleValue(array.first());
    if (values.size() == 2)
        return (values.at(0) + values.at(1)) * fraction;
    std::sort(values.begin(), values.end());
    const qsizetype index = qsizetype(std::round(double(values.size()) * fraction)) - 1;
    // Callers keep the index inside; a fraction outside is clamped rather than read past the end.
    return values.at(std::clamp<qsizetype>(index, 0, values.size() - 1));
}

template<typename T>
double medianDoubleValue(const QList<T> &array)
{
    return medianDoubleValueAtRange(array, 0.5);
}

} // namespace HVKitAdditions

namespace HVKitAdditions {

// The elements as an ordered set: each once, in the order of first occurrence.
template<typename T>
QList<T> asOrderedSet(const QList<T> &array)
{
    return arrayByRemovingDuplicates(array);
}

} // namespace HVKitAdditions
