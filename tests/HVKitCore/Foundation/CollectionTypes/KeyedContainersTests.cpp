/*
 * Checks three keyed containers: a dictionary that remembers insertion order, a map addressed by
 * pairs of keys that can also be searched by object, and a cache that can list its keys. Each test
 * runs one container through storing, replacing, removing and walking, with an eye to what happens
 * to keys whose object is gone.
 */
#include "HVMapTable2DMapping.h"
#include "NSCacheEnumerable.h"
#include "TBMutableOrderedDictionary.h"

#include <gtest/gtest.h>

namespace {

TEST(TBMutableOrderedDictionary, KeysKeepTheOrderTheyWereLastSet)
{
    TBMutableOrderedDictionary<QString, int> dictionary;
    dictionary.setObject(1, "a");
    dictionary.setObject(2, "b");
    dictionary.setObject(3, "c");
    // Setting "a" again moves it behind "c" with its new value 4; it does not keep its first
    // place.
    dictionary.setObject(4, "a");
    EXPECT_EQ(dictionary.allKeys(), (QList<QString>{"b", "c", "a"}));
    QList<QString> walked;
    for (const QString &key : dictionary)
        walked.append(key);
    EXPECT_EQ(walked, dictionary.keyEnumerator());
    EXPECT_EQ(dictionary.allValues(), (QList<int>{2, 3, 4}));
    dictionary.removeObjectForKey("b");
    // Removing an unknown key changes nothing.
    dictionary.removeObjectForKey("missing");
    EXPECT_EQ(dictionary.allKeys(), (QList<QString>{"c", "a"}));
    EXPECT_EQ(*dictionary.firstObject(), 3);
    EXPECT_EQ(*dictionary.lastKey(), QStringLiteral("a"));
    // Storing no value removes the key, which leaves only "a".
    dictionary.setValue(std::nullopt, "c");
    EXPECT_EQ(dictionary.count(), 1u);

    QList<QString> visited;
    dictionary.setObject(5, "d");
    dictionary.enumerateKeysAndObjectsUsingBlock([&](const QString &key, const int &, bool *stop) {
        visited.append(key);
        *stop = true;
    });
    EXPECT_EQ(visited, QList<QString>{"a"});
    const TBMutableOrderedDictionary<QString, int> empty;
    EXPECT_FALSE(empty.firstKey().has_value());
}

TEST(HVMapTable2DMapping, PairsAndObjects)
{
    HVMapTable2DMapping<QString, QString, QString> mapping;
    mapping.setObject("o", "k1", "p1");
    mapping.setObject("o", "k2", "p2");
    mapping.setObject("other", "k3", "p3");
    EXPECT_EQ(mapping.objectForKey("k1", "p1"), QStringLiteral("o"));
    // Both keys must belong to the same stored pair. "k1" and "p2" are each in use, but not
    // together.
    EXPECT_TRUE(mapping.objectForKey("k1", "p2").isNull());
    EXPECT_EQ(mapping.countOfIndexesForObject("o"), 2u);
    // Both pairs that lead to "o" go in one call, while the pair for "other" is kept.
    mapping.removeObject("o");
    EXPECT_TRUE(mapping.objectForKey("k1", "p1").isNull());
    EXPECT_TRUE(mapping.objectForKey("k2", "p2").isNull());
    EXPECT_EQ(mapping.countOfIndexesForObject("o"), 0u);
    EXPECT_EQ(mapping.objectForKey("k3", "p3"), QStringLiteral("other"));
    mapping.removeObject("never stored");
}

TEST(NSCacheEnumerable, EvictedKeysAreForgotten)
{
    NSCacheEnumerable<QString, int> cache;
    cache.setTotalCostLimit(10);
    cache.setObject(1, "a", 6);
    // The costs add up to 12, beyond the limit of 10, so the older object is dropped. Its key
    // stays in the count, still 2, until a walk finds the object missing.
    cache.setObject(2, "b", 6); // evicts "a"
    EXPECT_EQ(cache.count(), 2u);
    QList<QString> keys;
    // The walk visits only keys that still have an object and forgets the others, so the count
    // afterwards is 1.
    cache.enumerateKeysAndObjectsUsingBlock([&](const QString &key, const int &, bool *) { keys.append(key); });
    EXPECT_EQ(keys, QList<QString>{"b"});
    EXPECT_EQ(cache.count(), 1u);

    cache.setObject(std::nullopt, "b", 0);
    EXPECT_EQ(cache.count(), 0u);
    cache.setObjectForKeyedSubscript(3, "c");
    EXPECT_EQ(cache.objectForKeyedSubscript("c"), 3);
    EXPECT_FALSE(cache.objectForKey("zzz").has_value());
    cache.removeAllObjects();
    EXPECT_EQ(cache.count(), 0u);
}

} // namespace
