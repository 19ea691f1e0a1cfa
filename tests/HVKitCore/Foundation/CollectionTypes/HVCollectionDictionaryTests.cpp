/*
 * A dictionary that maps each key to a set of objects is checked for its one main rule: a key
 * exists only while its set holds something. Strings and numbers are told apart by value, shared
 * pointers by address. Further cases change the dictionary from inside an enumeration and from
 * several threads at once.
 */
#include "HVCollectionDictionary.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

namespace {

TEST(HVCollectionDictionary, KeysHoldNonEmptySets)
{
    HVCollectionDictionary<QString, QString> dictionary;
    dictionary.addObject("x", "k");
    dictionary.addObject("x", "k");
    dictionary.addObject("y", "other");
    EXPECT_EQ(dictionary.objectsForKey("k").size(), 1u);
    EXPECT_EQ(dictionary.count(), 2u);

    // "x" was added twice but is held once, so a single removal empties the set and the key goes
    // with it. count() counts keys, not objects.
    dictionary.removeObject("x", "k");
    EXPECT_FALSE(dictionary.containsKey("k"));
    EXPECT_EQ(dictionary.count(), 1u);
    EXPECT_TRUE(dictionary.objectsForKey("k").empty());

    // Adding no objects must not create the key, or it would hold an empty set.
    dictionary.addObjects(QList<QString>{}, "empty");
    EXPECT_FALSE(dictionary.containsKey("empty"));

    dictionary.addObjects(QList<QString>{"a", "b", "c"}, "k");
    // Assigning by subscript replaces the whole set: a, b and c are gone and only z remains.
    dictionary.setObjectForKeyedSubscript("z", "k");
    EXPECT_EQ(dictionary.objectsForKey("k"), (HVCollectionDictionary<QString, QString>::Set{"z"}));

    dictionary.addObjects(QList<QString>{"a", "b"}, "m");
    dictionary.removeObjects(QList<QString>{"a", "b"}, "m");
    EXPECT_FALSE(dictionary.containsKey("m"));

    dictionary.dispose();
    EXPECT_EQ(dictionary.count(), 0u);
}

TEST(HVCollectionDictionary, SharedObjectsByIdentityAndEnumerationMayChangeIt)
{
    HVCollectionDictionary<QString, std::shared_ptr<int>> dictionary;
    // Both pointers hold the value 1, but they are different objects, so the set for "k" keeps
    // two.
    auto one = std::make_shared<int>(1);
    auto otherOne = std::make_shared<int>(1);
    dictionary.addObject(one, "k");
    dictionary.addObject(otherOne, "k");
    dictionary.addObject(one, "j");
    EXPECT_EQ(dictionary.objectsForKey("k").size(), 2u);

    // A nil object is refused.
    dictionary.addObject(nullptr, "k");
    EXPECT_EQ(dictionary.objectsForKey("k").size(), 2u);

    int visits = 0;
    dictionary.enumerateObjectsAndItems([&](const QString &key, const auto &, bool *stop) {
        ++visits;
        dictionary.removeAllObjectsForKey(key); // the block runs without the lock
        *stop = true;
    });
    EXPECT_EQ(visits, 1);
    // Whichever of the two keys comes first is removed and the walk stops there, so one key
    // remains.
    EXPECT_EQ(dictionary.count(), 1u);
}

TEST(HVCollectionDictionary, ConcurrentAddsAndRemovesKeepEveryObject)
{
    HVCollectionDictionary<int, int> dictionary;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&dictionary, t] {
            for (int i = 0; i < 2000; ++i) {
                // The numbers of the threads never collide, since i stays below the step of 10000,
                // but all threads share the same seven keys and so the same sets. Each adds 2000
                // numbers and removes the odd ones again, which leaves 1000 per thread.
                dictionary.addObject(t * 10000 + i, i % 7);
                if (i % 2)
                    dictionary.removeObject(t * 10000 + i, i % 7);
            }
        });
    }
    for (auto &thread : threads)
        thread.join();
    std::size_t total = 0;
    for (const auto &set : dictionary.allObjects())
        total += set.size();
    EXPECT_EQ(total, 4u * 1000u);
}

} // namespace
