/*
 * Pins down the list and set helpers of HVKitAdditions with small literal inputs and exact
 * results. Enumerations are checked by recording what their blocks receive, including the effect
 * of setting the stop flag, while the derived lists, searches and statistics are compared
 * directly. Edge cases such as empty lists, ties, duplicates and missing values sit next to the
 * ordinary ones, because they fix the contract callers depend on. The last test covers the set
 * counterparts of the list functions.
 */
#include "Array+HVKitAdditions.h"
#include "Set+HVKitAdditions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>
#include <vector>

using namespace HVKitAdditions;

namespace {

// Each element equals its own index, and n = 0 gives an empty list.
QList<int> iota(int n)
{
    QList<int> list;
    for (int i = 0; i < n; ++i)
        list.append(i);
    return list;
}

// Records the indexes in the order the enumeration visits them, never asking it to stop.
std::vector<std::size_t> binaryOrder(int n)
{
    std::vector<std::size_t> order;
    enumerateObjectsInBinaryOrderUsingBlock<int>(iota(n), [&](const int &, std::size_t index, bool *) { order.push_back(index); });
    return order;
}

TEST(ArrayHVKitAdditions, BinaryOrder)
{
    // The order is part of the contract: index 0 comes first, then the last index, then the ones
    // between.
    const struct
    {
        int n;
        std::vector<std::size_t> order;
    } cases[] = {
        {0, {}},
        {1, {0}},
        {2, {0, 1}},
        {5, {0, 4, 3, 2, 1}},
        {7, {0, 6, 4, 2, 1, 3, 5}},
        {10, {0, 9, 6, 3, 8, 1, 4, 7, 2, 5}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(binaryOrder(c.n), c.order) << c.n;

    // Every element once for many sizes.
    for (int n = 0; n < 70; ++n) {
        std::vector<std::size_t> order = binaryOrder(n);
        // Sorting removes the visiting order, so a skipped or repeated index shows up as a
        // difference from 0 to n - 1.
        std::sort(order.begin(), order.end());
        std::vector<std::size_t> everyIndex(static_cast<std::size_t>(n));
        std::iota(everyIndex.begin(), everyIndex.end(), 0u);
        EXPECT_EQ(order, everyIndex) << n;
    }

    std::vector<std::size_t> visited;
    enumerateObjectsInBinaryOrderUsingBlock<int>(iota(5), [&](const int &, std::size_t index, bool *stop) {
        visited.push_back(index);
        *stop = true;
    });
    // Stop is set during the first call, so index 0 is the only one visited.
    EXPECT_EQ(visited, std::vector<std::size_t>{0});
}

TEST(ArrayHVKitAdditions, PairEnumerations)
{
    const QList<QString> list{"a", "b", "a", "c"};
    QList<QPair<QString, QString>> pairs;
    enumerateCombinationPairsUsingBlock<QString>(list, [&](const QString &a, const QString &b, bool *) { pairs.append({a, b}); });
    // Four elements have six index pairs. The pair of the two equal "a" is left out, (b, a) counts
    // as a repeat of (a, b), and the second (a, c) is dropped, which leaves three.
    EXPECT_EQ(pairs, (QList<QPair<QString, QString>>{{"a", "b"}, {"a", "c"}, {"b", "c"}}));

    pairs.clear();
    enumerateCombinationPairsUsingBlock<QString>({"x", "x"}, [&](const QString &a, const QString &b, bool *) { pairs.append({a, b}); });
    EXPECT_TRUE(pairs.isEmpty());

    int calls = 0;
    enumerateObjectPairsUsingBlock<int>({1}, [&](const int &, const int &, bool *) { ++calls; });
    EXPECT_EQ(calls, 0);
    enumerateObjectPairsUsingBlock<int>({1, 2, 3}, [&](const int &, const int &, bool *) { ++calls; });
    // Three elements give two calls, one fewer than the list has elements; all combinations would
    // have given three.
    EXPECT_EQ(calls, 2);

    std::vector<std::pair<std::size_t, std::size_t>> indexPairs;
    enumerateCombinationPairIndexesUsingBlock<int>({1, 2, 3}, [&](std::size_t i, std::size_t j, bool *stop) {
        indexPairs.push_back({i, j});
        *stop = indexPairs.size() == 2;
    });
    // Stop is set on the second pair, so (1, 2) is never reported.
    EXPECT_EQ(indexPairs, (std::vector<std::pair<std::size_t, std::size_t>>{{0, 1}, {0, 2}}));
}

TEST(ArrayHVKitAdditions, MinimumAndNearestPair)
{
    const auto identity = [](const double &v) { return v; };
    // Of two equal minima the first index wins.
    EXPECT_EQ(indexOfMinimumUsingMapping<double>({3, 1, 1}, identity), 1u);
    EXPECT_EQ(indexOfMinimumUsingMapping<double>({}, identity), NSNotFound);
    const double inf = std::numeric_limits<double>::infinity();
    // Infinity never counts as a minimum, so a list of nothing else answers as an empty one does.
    EXPECT_EQ(indexOfMinimumUsingMapping<double>({inf, inf}, identity), NSNotFound);
    // A NaN is passed over even in first place, where a plain comparison against it would block
    // every later value.
    EXPECT_EQ(indexOfMinimumUsingMapping<double>({std::nan(""), 2}, identity), 1u);
    EXPECT_FALSE(minimumUsingMapping<double>({}, identity).has_value());

    const auto distance = [](const double &a, const double &b) { return std::fabs(a - b); };
    // 10 and 11 are 1 apart, closer than any other pair, and the answer holds their positions
    // rather than their values.
    EXPECT_EQ(indexSetForNearestTupleInCombinationPairsUsingComparator<double>({0, 10, 4, 11}, distance), (HVIndexSet{1, 3}));
    EXPECT_TRUE(indexSetForNearestTupleInCombinationPairsUsingComparator<double>({0}, distance).empty());
}

TEST(ArrayHVKitAdditions, Statistics)
{
    // EXPECT_DOUBLE_EQ never holds for NaN, so these expectations need the missing value to be an
    // ordinary number.
    const double missing = HVMissingValue;
    const struct
    {
        QList<QVariant> values;
        double average;
        double median;
    } cases[] = {
        {{1, missing, 3}, 2, 2},
        {{}, missing, missing},
        {{missing}, missing, missing},
        {{5, 1, 3}, 3, 3},
        {{4, 1, 3, 2}, 2.5, 2},
        {{2, 8}, 5, 5},
        {{7}, 7, 7},
    };
    for (const auto &c : cases) {
        // Missing values are left out of both sum and count: {1, missing, 3} averages (1 + 3) / 2
        // = 2. When nothing is left, the result is itself the missing value.
        EXPECT_DOUBLE_EQ(avgDoubleValue(c.values), c.average);
        EXPECT_DOUBLE_EQ(medianDoubleValue(c.values), c.median);
    }
    EXPECT_DOUBLE_EQ(medianDoubleValueAtRange(QList<QVariant>{2, 8}, 0.9), 9);
}

TEST(ArrayHVKitAdditions, DerivedListsAndSplits)
{
    const QList<QString> ab{"a", "b"};
    QList<QString> added, removed;
    int calls = 0;
    const auto record = [&](const QList<QString> &a, const QList<QString> &r) {
        ++calls;
        added = a;
        removed = r;
    };
    // The second list is the new state: "c" is only there and counts as added, "a" is only in the
    // old one and counts as removed.
    splitWithChangeArray<QString>(ab, {"b", "c"}, record);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(added, QList<QString>{"c"});
    EXPECT_EQ(removed, QList<QString>{"a"});
    splitWithChangeArray<QString>(ab, {"b", "a"}, record);
    // A mere change of order is no change, so the block is not called and the count stays at 1.
    EXPECT_EQ(calls, 1);

    // Length and the distinct elements have to agree, but not how often each occurs: both lists
    // have three elements drawn from a and b.
    EXPECT_TRUE(containsIdenticalObjects<QString>({"a", "a", "b"}, {"a", "b", "b"}));
    EXPECT_FALSE(containsIdenticalObjects<QString>({"a", "b"}, {"a", "b", "b"}));

    // The first occurrence of each value stays, in its original place.
    EXPECT_EQ(arrayByRemovingDuplicates<int>({3, 1, 3, 2, 1}), (QList<int>{3, 1, 2}));
    EXPECT_EQ(arrayByRemovingObject<int>({1, 2, 1, 3}, 1), (QList<int>{2, 3}));
    EXPECT_EQ(arrayByRemovingObjectsFromArray<int>({1, 2, 3, 2}, {2}), (QList<int>{1, 3}));
    EXPECT_EQ(arrayByPrependingObject<int>({2, 3}, 1), (QList<int>{1, 2, 3}));
    EXPECT_EQ(arrayByRemovingFirstObject<int>({1, 2, 3}), (QList<int>{2, 3}));
    EXPECT_EQ(arrayByRemovingLastObject<int>({1, 2, 3}), (QList<int>{1, 2}));
    EXPECT_EQ(reversedArray<int>({1, 2, 3}), (QList<int>{3, 2, 1}));
    EXPECT_EQ(*secondObject<int>({1, 2}), 2);
    EXPECT_FALSE(secondObject<int>({1}).has_value());
    // A null pointer gives an empty list, not a list holding null.
    EXPECT_TRUE(arrayWithObjectOrNil(std::shared_ptr<int>()).isEmpty());
    EXPECT_EQ(indexSetForAllObjects<int>({5, 6, 7}), (HVIndexSet{0, 1, 2}));
    // The value passes through single precision, so 0.1 comes back as the float nearest to it,
    // widened to double.
    EXPECT_DOUBLE_EQ(floatAtIndex<double>({0.1}, 0), double(0.1f));
}

TEST(ArrayHVKitAdditions, IndexSetForObjectUsesIdentity)
{
    auto a = std::make_shared<QString>("x");
    // Equal text in a separate object; it sits at index 1 and must be missing from the result.
    auto equalCopy = std::make_shared<QString>("x");
    const QList<std::shared_ptr<QString>> list{a, equalCopy, a};
    EXPECT_EQ(indexSetForObject(list, a), (HVIndexSet{0, 2}));
}

TEST(ArrayHVKitAdditions, BlockFamily)
{
    const QList<int> list{1, 2, 3, 4};
    EXPECT_TRUE(all(list, [](int v) { return v > 0; }));
    // On an empty list all holds and any does not, whatever the block would answer.
    EXPECT_TRUE(all(QList<int>{}, [](int) { return false; }));
    EXPECT_FALSE(any(QList<int>{}, [](int) { return true; }));
    EXPECT_EQ(*match(list, [](int v) { return v > 2; }), 3);
    EXPECT_EQ(select(list, [](int v) { return v % 2 == 0; }), (QList<int>{2, 4}));
    QList<int> hits, misses;
    partitionIntoMatches(list, &hits, &misses, [](int v) { return v < 3; });
    EXPECT_EQ(hits, (QList<int>{1, 2}));
    EXPECT_EQ(misses, (QList<int>{3, 4}));
    // Both result pointers may be null.
    partitionIntoMatches(list, nullptr, nullptr, [](int v) { return v < 3; });

    // An empty optional drops the element, so 2 leaves no gap in the result.
    const QList<QString> mapped = map(list, [](int v) { return v == 2 ? std::optional<QString>() : QString::number(v); });
    EXPECT_EQ(mapped, (QList<QString>{"1", "3", "4"}));
    EXPECT_EQ(mapToSet(list, [](int v) { return std::optional<int>(v % 2); }).size(), 2u);
    // The returned lists are joined into one flat list, and an empty one adds nothing.
    EXPECT_EQ(collect(list, [](int v) { return v % 2 ? QList<int>{v, v} : QList<int>{}; }), (QList<int>{1, 1, 3, 3}));
}

TEST(ArrayHVKitAdditions, ExchangeReportsSortTheList)
{
    const QList<QList<int>> inputs{{3, 1, 2}, {5, 4, 3, 2, 1}, {1, 2, 3}, {2, 2, 1, 1}, {9}};
    // The sort reports its exchanges as index pairs; replaying them in order on a separate copy
    // must leave that copy sorted. Reversed input, repeated values and a single element are
    // covered.
    for (const QList<int> &input : inputs) {
        QList<int> copy = input;
        sortArrayWithComparatorIndexExchanges<int>(input, std::less<int>(), [&](std::size_t i, std::size_t j) {
            copy.swapItemsAt(qsizetype(i), qsizetype(j));
        });
        EXPECT_TRUE(std::is_sorted(copy.begin(), copy.end())) << copy.size();
    }
    QList<QPair<int, int>> objectPairs;
    sortArrayWithComparatorObjectExchanges<int>({3, 1, 2}, std::less<int>(), [&](const int &a, const int &b) { objectPairs.append({a, b}); });
    ASSERT_FALSE(objectPairs.isEmpty());
    EXPECT_EQ(objectPairs.first(), (QPair<int, int>{2, 3})); // the 3 moves to the last place first
}

TEST(ArrayHVKitAdditions, BisectionDriver)
{
    // Drive to the right end of ten elements.
    std::vector<std::size_t> middles;
    enumerateObjectsBinaryUsingBlock<int>(iota(10), [&](NSRange, std::size_t middle, NSRange right, NSRange *next, bool *) {
        middles.push_back(middle);
        // The walk goes on only while next is written. Halving the ranges that start at 0, 6 and 9
        // with 10, 4 and 1 elements gives the middles 5, 8 and 9.
        if (right.length > 1)
            *next = HVMakeRangeWithShift(right, 1);
    });
    EXPECT_EQ(middles, (std::vector<std::size_t>{5, 8, 9}));
}

TEST(SetHVKitAdditions, AlgebraAndQueries)
{
    const HVSet<int> s{1, 2, 3};
    EXPECT_EQ(setWithRemainderOfMinusSet(s, HVSet<int>{7}), s);
    EXPECT_EQ(setWithRemainderOfMinusSet(s, HVSet<int>{2}), (HVSet<int>{1, 3}));
    EXPECT_EQ(setByIntersectionWithSet(s, HVSet<int>{2, 9}), (HVSet<int>{2}));
    EXPECT_EQ(setByRemovingObjectsFromArray(s, QList<int>{1, 3}), (HVSet<int>{2}));

    // When the block yields nothing, mapAsArray answers no list at all, while map answers an empty
    // set.
    EXPECT_FALSE(mapAsArray(s, [](int) { return std::optional<int>(); }).has_value());
    EXPECT_TRUE(map(s, [](int) { return std::optional<int>(); }).empty());

    HVSet<int> added, removed;
    int calls = 0;
    // As with the lists, the argument set is the new state, so 4 is added and 1 removed.
    splitWithChangeSet<int>(s, HVSet<int>{2, 3, 4}, [&](const HVSet<int> &a, const HVSet<int> &r) {
        ++calls;
        added = a;
        removed = r;
    });
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(added, HVSet<int>{4});
    EXPECT_EQ(removed, HVSet<int>{1});
    EXPECT_EQ(allObjectsSortedWithComparator<int>(s, std::greater<int>()), (QList<int>{3, 2, 1}));
}

} // namespace
