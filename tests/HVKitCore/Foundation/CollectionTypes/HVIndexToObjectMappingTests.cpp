/*
 * Checks three keyed containers: a mapping that can be asked by index or by object, a table built
 * from keys or from objects, and a table of sets. The main concern is what remains after removal,
 * during a walk that changes the table, and after disposal.
 */
#include "HVIndexToObjectMapping.h"
#include "HVMapTable.h"
#include "HVMappedSets.h"

#include <gtest/gtest.h>

namespace {

TEST(HVIndexToObjectMapping, IndexesBothWays)
{
    HVIndexToObjectMapping<QString> mapping;
    mapping.setObjectAtIndexedSubscript("zero", 0);
    EXPECT_EQ(mapping.objectAtIndexedSubscript(0), QStringLiteral("zero"));
    mapping.setObjectAtIndexedSubscript("o", 3);
    mapping.setObjectAtIndexedSubscript("o", 5);
    // One object may sit at several indexes, so the reverse side has to count them: 3 and 5 make
    // two.
    EXPECT_EQ(mapping.countOfIndexesForObject("o"), 2u);
    std::vector<std::size_t> seen;
    mapping.enumerateUsingBlock([&](std::size_t index, const QString &) { seen.push_back(index); });
    EXPECT_EQ(seen, (std::vector<std::size_t>{0, 3, 5}));

    // Removing by object clears both of its indexes and leaves index 0 alone.
    mapping.removeObject("o");
    EXPECT_TRUE(mapping.objectAtIndexedSubscript(3).isNull());
    EXPECT_TRUE(mapping.objectAtIndexedSubscript(5).isNull());
    EXPECT_EQ(mapping.countOfIndexesForObject("o"), 0u);
    EXPECT_EQ(mapping.objectAtIndexedSubscript(0), QStringLiteral("zero"));
}

TEST(HVMapTable, TableAndDispose)
{
    auto table = HVMapTable<QString, int>::mapTableWithKeys({"a", "bb"}, [](const QString &key) { return int(key.size()); });
    EXPECT_EQ(table->objectForKeyedSubscript("bb"), 2);
    EXPECT_EQ(table->count(), 2u);

    // The block supplies the key here. It returns none for 2, so that object is left out and only
    // keys 10 and 30 exist.
    auto byObject = HVMapTable<QVariant, QVariant>::mapTableWithObjects(
        {1, 2, 3}, [](const QVariant &v) { return v.toInt() == 2 ? QVariant() : QVariant(v.toInt() * 10); });
    EXPECT_EQ(byObject->count(), 2u);
    EXPECT_FALSE(byObject->objectForKeyedSubscript(20).isValid());

    // Changing the table inside its own enumeration is reported and does not disturb the walk.
    int visits = 0;
    byObject->enumerateWithBlock([&](const QVariant &key, const QVariant &) {
        ++visits;
        byObject->removeObjectForKey(key);
    });
    EXPECT_EQ(visits, 2);
    EXPECT_EQ(byObject->count(), 0u);

    table->dispose();
    EXPECT_EQ(table->count(), 0u);
    table->setObjectForKeyedSubscript(1, "a");
    // The write after disposal is dropped, and a missing int reads as 0.
    EXPECT_EQ(table->objectForKeyedSubscript("a"), 0);

    HVMappedSets<QString, int> sets;
    sets.addObject(1, "k");
    sets.unionObjects({2, 3}, "k");
    EXPECT_EQ(sets.objectForKeyedSubscript("k").size(), 3u);
}

} // namespace
