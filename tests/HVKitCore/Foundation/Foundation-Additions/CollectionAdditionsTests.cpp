/*
 * Exercises small template helpers for lists, sets, ordered sets, dictionaries, weak pointer
 * arrays and map tables. Most cases are literal inputs chosen for their edges: duplicates, empty
 * collections, an index at the end, and null results from a mapping block. Some helpers return a
 * new collection and others edit their argument in place, so the in-place tests run as a sequence
 * in which each line depends on the ones before. Missing results come back as an empty optional,
 * which is why values are read with a leading *.
 */
#include "Array+TBEnumerable.h"
#include "Array+TBExtensions.h"
#include "Dictionary+HVKitAdditions.h"
#include "MutableArray+HVKitAdditions.h"
#include "MutableSet+HVKitAdditions.h"
#include "OrderedSet+Additions.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(ArrayTBExtensions, MapWithoutNullAndSlices)
{
    using namespace TBExtensions;
    auto a = std::make_shared<int>(1), b = std::make_shared<int>(2), c = std::make_shared<int>(3);
    auto d = std::make_shared<int>(4), e = std::make_shared<int>(5);
    const QList<std::shared_ptr<int>> list{a, b, c, d, e};
    // The block returns each pointer unchanged, so the result must hold the very same objects in
    // the same order.
    EXPECT_TRUE(isContentIdenticalToContentOfArray(mapWithoutNull<std::shared_ptr<int>>(list, [](const auto &x) { return x; }), list));
    // A null result drops the element rather than leaving a gap, so five entries become four.
    const auto withoutThird = mapWithoutNull<std::shared_ptr<int>>(list, [&](const auto &x) { return x == c ? nullptr : x; });
    EXPECT_EQ(withoutThird, (QList<std::shared_ptr<int>>{a, b, d, e}));
    // An equal but different object counts as a different result.
    auto otherOne = std::make_shared<int>(1);
    // otherOne also holds 1 but lives at another address; content is compared by identity, not by
    // value.
    EXPECT_FALSE(isContentIdenticalToContentOfArray(
        mapWithoutNull<std::shared_ptr<int>>(list, [&](const auto &x) { return x == a ? otherOne : x; }), list));

    // Removes each equal element, not just the first: "x", "y", "x" leaves "y".
    EXPECT_EQ(TBExtensions::arrayByRemovingObject<QString>({"x", "y", "x"}, "x"), QList<QString>{"y"});
    // The 0 stays, so a zero number is not mistaken for a missing object.
    EXPECT_EQ(TBExtensions::arrayByRemovingObject<int>({1, 0, 1, 3}, 1), (QList<int>{0, 3}));
    EXPECT_EQ(subarrayFromIndex<int>({1, 2, 3}, 1), (QList<int>{2, 3}));
    // An index equal to the size is valid and gives an empty list.
    EXPECT_TRUE(subarrayFromIndex<int>({1, 2, 3}, 3).isEmpty());
    // The end index is exclusive: 2 takes the elements at 0 and 1.
    EXPECT_EQ(subarrayToIndex<int>({1, 2, 3}, 2), (QList<int>{1, 2}));
    EXPECT_EQ(componentsJoined({"ab", "c", "d"}), QStringLiteral("abcd"));
    EXPECT_EQ(componentsJoined({"ab"}), QStringLiteral("ab"));
    EXPECT_EQ(componentsJoined({}), QString());

    int calls = 0;
    QList<int> added, removed;
    // The first list is the old state, the second the new one. 3 is added twice and is listed
    // twice, 1 is removed, and 2 appears in neither list although its count falls from two to one.
    TBExtensions::splitWithChangeArray<int>({1, 2, 2}, {2, 3, 3}, [&](QList<int> &ad, QList<int> &re) {
        ++calls;
        added = ad;
        removed = re;
    });
    EXPECT_EQ(added, (QList<int>{3, 3}));
    EXPECT_EQ(removed, QList<int>{1});
    // The same elements in another order are no change, so the block is not called and calls stays
    // at 1.
    TBExtensions::splitWithChangeArray<int>({1, 2}, {2, 1}, [&](QList<int> &, QList<int> &) { ++calls; });
    EXPECT_EQ(calls, 1);
}

TEST(ArrayTBExtensions, AsynchronousWalk)
{
    using namespace TBExtensions;
    int completions = 0;
    // With nothing to walk, the completion still runs exactly once, finished and without an error.
    asynchronouslyEnumerateObjectsUsingBlock<int>({}, [](const int &, const auto &) { FAIL(); },
                                                  [&](bool finished, const platform::Error &error) {
                                                      ++completions;
                                                      EXPECT_TRUE(finished);
                                                      EXPECT_TRUE(error.isNull());
                                                  });
    EXPECT_EQ(completions, 1);

    const platform::Error failure(QStringLiteral("Test"), 3);
    QList<int> seen;
    asynchronouslyEnumerateObjectsUsingBlock<int>(
        {10, 20, 30},
        [&](const int &value, const auto &next) {
            seen.append(value);
            // Only the first element reports an error. The walk continues past it, and the later
            // null errors must not overwrite it: the completion still sees code 3.
            next(false, value == 10 ? failure : platform::Error());
        },
        [&](bool finished, const platform::Error &error) {
            ++completions;
            EXPECT_TRUE(finished);
            EXPECT_EQ(error.code(), 3);
        });
    // Checked right after the call, which works because the block calls next before it returns, so
    // the walk is over by now.
    EXPECT_EQ(seen, (QList<int>{10, 20, 30}));
    EXPECT_EQ(completions, 2);
}

TEST(MutableCollections, PopsAndEdits)
{
    using namespace HVKitAdditions;
    QList<int> list{1, 2, 3};
    // The pops shorten the list from {1, 2, 3} to {2, 3}, {2} and then nothing, which sets up the
    // empty-list checks that follow.
    EXPECT_EQ(*popFirstObject(list), 1);
    EXPECT_EQ(*popLastObject(list), 3);
    EXPECT_EQ(*popObjectAtIndex(list, 0), 2);
    EXPECT_FALSE(popFirstObject(list).has_value());
    EXPECT_FALSE(popLastObject(list).has_value());
    // An index outside the list gives no value instead of failing.
    EXPECT_FALSE(popObjectAtIndex(list, 4).has_value());

    QList<int> duplicates{3, 1, 3, 1, 2};
    // The first occurrence of each value stays in its place: {3, 1, 3, 1, 2} becomes {3, 1, 2}.
    removeDuplicates(duplicates);
    EXPECT_EQ(duplicates, (QList<int>{3, 1, 2}));
    replaceObject(duplicates, 1, 1); // a replacement equal to the object ends
    replaceObject(duplicates, 3, 9);
    EXPECT_EQ(duplicates, (QList<int>{9, 1, 2}));
    reverse(duplicates);
    EXPECT_EQ(duplicates, (QList<int>{2, 1, 9}));

    HVSet<int> two{1, 2};
    // Gives the other element only if exactly one is left after the removal. Three elements leave
    // two and a single one leaves none, so both give no value.
    EXPECT_EQ(*minusObjectRemaining(two, 1), 2);
    HVSet<int> three{1, 2, 3};
    EXPECT_FALSE(minusObjectRemaining(three, 1).has_value());
    // The unsuccessful attempt must not have taken 1 out of the set, as the replacement below
    // builds on all three.
    EXPECT_EQ(three.size(), 3u);
    HVSet<int> one{5};
    EXPECT_FALSE(minusObjectRemaining(one, 5).has_value());
    replaceObject(three, 2, 7);
    EXPECT_EQ(three, (HVSet<int>{1, 3, 7}));
}

TEST(OrderedSetAdditions, DifferencesAndQueries)
{
    using namespace Additions;
    const QList<QString> set{"a", "b", "c"};
    EXPECT_EQ(orderedSetByAddingObject(set, QStringLiteral("a")), set);
    // "a" is already present and keeps its position; "d" comes twice but is appended once, where
    // it first occurs.
    EXPECT_EQ(orderedSetByAddingObjectsFromArray(set, {"d", "a", "e", "d"}), (QList<QString>{"a", "b", "c", "d", "e"}));
    EXPECT_EQ(orderedSetWithMinusOrderedSet(set, {"b"}), (QList<QString>{"a", "c"}));
    // Order does not matter here, only that the same objects are contained.
    EXPECT_TRUE(Additions::containsIdenticalObjects(set, {"c", "b", "a"}));
    EXPECT_FALSE(Additions::containsIdenticalObjects(set, {"c", "b", "x"}));
    // Mapping an empty set gives no value rather than an empty set, so callers must test the
    // optional before reading it.
    EXPECT_FALSE(Additions::map(QList<QString>{}, [](const QString &s, std::size_t, bool *) { return s; }).has_value());
    // The results are "x", null and "x": the null is skipped and the repeated "x" merges, leaving
    // one element.
    const auto mapped = Additions::map(set, [](const QString &, std::size_t i, bool *) { return i == 1 ? QString() : QStringLiteral("x"); });
    EXPECT_EQ(*mapped, QList<QString>{"x"});
    EXPECT_EQ(Additions::select<QString>(set, [](const QString &s) { return s != "b"; }), (QList<QString>{"a", "c"}));
}

TEST(TBEnumerable, CollectionsAndSingleValues)
{
    using namespace TBEnumerable;
    const QList<int> list{1, 2, 2};
    // Counting a list includes duplicates, so {1, 2, 2} has 3 elements but only 2 as a set.
    EXPECT_EQ(elementCount(list), 3u);
    EXPECT_EQ(TBEnumerable::asSet(list).size(), 2u);
    // A QString is treated as one value and wraps into a list of one.
    EXPECT_EQ(elementCount(QString("x")), 1u);
    EXPECT_EQ(arrayWithEnumerable(QString("x")), QList<QString>{"x"});
    EXPECT_EQ(arrayWithEnumerable(list), list);
    EXPECT_TRUE(containsEnumerableObject(TBEnumerable::asSet(list), 2));
}

TEST(DictionaryHVKitAdditions, MergeAndBuild)
{
    using namespace HVKitAdditions;
    const QVariantMap base{{"a", 1}, {"b", 2}};
    EXPECT_EQ(dictionaryByAddingEntriesFromDictionary(base, {}), base);
    // On a shared key the added entry wins, so "b" goes from 2 to 3.
    EXPECT_EQ(dictionaryByAddingEntriesFromDictionary(base, {{"b", 3}}).value("b").toInt(), 3);
    // The block supplies the key. 2 gets a null key and is left out; 1 and 11 both get "1", and
    // the later one replaces the earlier.
    const auto byName = dictionaryWithObjects<int>({1, 2, 11}, [](const int &v) { return v == 2 ? QString() : QString::number(v % 10); });
    EXPECT_EQ(byName.size(), 1);
    EXPECT_EQ(byName.value("1"), 11);
}

} // namespace

#include "PointerArray+TBExtensions.h"

namespace {

TEST(PointerArrayTBExtensions, WeakEntriesDoNotKeepObjects)
{
    auto a = std::make_shared<int>(1);
    auto b = std::make_shared<int>(2);
    // The temporary list of a and b is gone after this statement, so the variables a and b are
    // then the sole owners.
    const auto pointers = TBExtensions::weakObjectsPointerArrayWithArray<int>({a, b});
    EXPECT_EQ(TBExtensions::tb_indexOfPointer(pointers, b.get()), 1u);
    // Kept just for comparing addresses; it must not be dereferenced after the reset below.
    const int *gone = a.get();
    a.reset();
    // The dead entry is skipped, and looking up its old address gives NSNotFound.
    EXPECT_EQ(TBExtensions::asArray(pointers), QList<std::shared_ptr<int>>{b});
    EXPECT_EQ(TBExtensions::tb_indexOfPointer(pointers, gone), NSNotFound);
}

} // namespace

#include "MapTable+HVKitCoreAdditions.h"

namespace {

TEST(MapTableHVKitCoreAdditions, WalkStops)
{
    // Two entries are needed to show that stop works. Which of them comes first is not assumed;
    // only the number of visits is checked.
    auto table = HVKitCoreAdditions::env_strongToStrongObjectsMapTable<QString, int>();
    table.insert({"a", 1});
    table.insert({"b", 2});
    int visits = 0;
    HVKitCoreAdditions::enumerateKeysAndObjectsUsingBlock<QString, int>(table, [&](const QString &, const int &, bool *stop) {
        ++visits;
        *stop = true;
    });
    EXPECT_EQ(visits, 1);
}

} // namespace
