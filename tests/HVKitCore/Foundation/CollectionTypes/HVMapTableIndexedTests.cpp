/*
 * Tests a table keyed by index, a table keyed by pairs, and helper functions on index sets. The
 * indexed table works directly when it has no dispatch queue; with one, writes are handed to that
 * queue and reads see the writes made before them. The pair table either mirrors its entries, so
 * that both key orders find the same object, or keeps the two orders apart. Failed checks are
 * captured as text, and the state afterwards shows whether the call was still carried out.
 */
#include "HVMapTable2D.h"
#include "HVMapTableIndexed.h"
#include "IndexSet+HVExtendedIndexSet.h"
#include "TBSerialDispatchQueue.h"

#include "OutputCapture.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using outputcapture::reportsOf;

// "index=object" for every entry, sorted by index.
template<typename Table>
QStringList entriesOf(const Table &table)
{
    // Sorting the texts makes the result independent of the order in which the table is walked.
    QStringList entries;
    table.enumerateWithBlock([&](std::size_t index, const QVariant &object, bool *) {
        entries << QStringLiteral("%1=%2").arg(index).arg(object.toString());
    });
    entries.sort();
    return entries;
}

TEST(HVMapTableIndexed, WithoutAQueueEverythingRunsAtOnce)
{
    auto table = HVMapTableIndexed<QVariant>::mapTable();
    table->setObjectAtIndexedSubscript(QStringLiteral("zero"), 0);
    table->setObjectAtIndexedSubscript(QStringLiteral("one"), 1);
    table->setObjectAtIndexedSubscript(QStringLiteral("hundred"), 100);
    EXPECT_EQ(table->objectAtIndexedSubscript(0), QVariant("zero"));
    EXPECT_FALSE(table->objectAtIndexedSubscript(2).isValid());
    // The text order puts 100 before 1 because the character 0 sorts before the equals sign.
    EXPECT_EQ(entriesOf(*table), (QStringList{"0=zero", "100=hundred", "1=one"})); // sorted as text
    EXPECT_EQ(table->allObjects().size(), 3);

    // The walk goes over a copy of the indexes and reads each object live.
    QStringList seen;
    // The block changes the table on its first call, after the first object has been read.
    // Whichever index comes first therefore shows its old object, and the later ones show the new
    // state: ONE for 1 and an empty text for 100. All three indexes are still visited.
    table->enumerateWithBlock([&](std::size_t index, const QVariant &object, bool *) {
        seen << QStringLiteral("%1=%2").arg(index).arg(object.toString());
        table->removeObjectAtIndex(100);
        table->setObjectAtIndexedSubscript(QStringLiteral("ONE"), 1);
    });
    EXPECT_EQ(seen.size(), 3);
    EXPECT_TRUE(seen.contains("1=ONE") || seen.first() == "1=one") << seen.join(' ').toStdString();
    EXPECT_TRUE(seen.contains("100=") || seen.first() == "100=hundred") << seen.join(' ').toStdString();

    // Two entries are left at this point, so a single call proves that the stop flag ends the
    // walk.
    int calls = 0;
    table->enumerateWithBlock([&](std::size_t, const QVariant &, bool *stop) {
        ++calls;
        *stop = true;
    });
    EXPECT_EQ(calls, 1);

    table->removeAllObjects();
    EXPECT_TRUE(table->allObjects().isEmpty());

    table->setObjectAtIndexedSubscript(QStringLiteral("kept"), 4);
    table->dispose();
    EXPECT_FALSE(table->objectAtIndexedSubscript(4).isValid());
    // Disposal both clears the table and closes it: the earlier entry is gone and a new one is not
    // taken.
    table->setObjectAtIndexedSubscript(QStringLiteral("after"), 5);
    EXPECT_FALSE(table->objectAtIndexedSubscript(5).isValid()) << "a disposed table stores nothing";
}

TEST(HVMapTableIndexed, OnAQueueWritesAreQueuedAndReadsWaitForThem)
{
    auto queue = TBDispatchQueue::serialDispatchQueueWithLabel(QStringLiteral("HVMapTableIndexedTests"));
    auto table = HVMapTableIndexed<QVariant>::mapTable();
    table->setDispatchQueue(queue);

    // Writers on other threads; each read after the writes sees all of them.
    std::vector<std::thread> writers;
    for (int w = 0; w < 4; ++w)
        writers.emplace_back([&, w] {
            // Each writer has its own block of 250 indexes, from 0, 1000, 2000 and 3000, so no
            // write replaces another and the total must be 1000. The highest index is 3249.
            for (int i = 0; i < 250; ++i)
                table->setObjectAtIndexedSubscript(w * 1000 + i, std::size_t(w * 1000 + i));
        });
    // Joining first guarantees that all the writes have been issued before the read below. Without
    // it the read could run ahead of a writer.
    for (std::thread &writer : writers)
        writer.join();
    EXPECT_EQ(table->objectAtIndexedSubscript(3249), QVariant(3249));
    int count = 0;
    // Listing all objects is a walk, which belongs on the table's own queue, so it is sent there
    // and waited for. The later call makes the same walk from outside to draw the report.
    queue->synchronouslyDispatchBlock([&] { count = int(table->allObjects().size()); });
    EXPECT_EQ(count, 1000);

    // Walking off the queue is reported and done all the same.
    QList<QVariant> objects;
    const QByteArray reports = reportsOf([&] { objects = table->allObjects(); });
    EXPECT_TRUE(reports.contains(
        "#ensure failed for self.dispatchQueue == ((void *)0) || [self.dispatchQueue isCurrentQueue]"))
        << reports.constData();
    EXPECT_EQ(objects.size(), 1000);

    table->dispose();
    // The table lets go of its queue when disposed.
    EXPECT_FALSE(table->dispatchQueue());
    EXPECT_FALSE(table->objectAtIndexedSubscript(3249).isValid());
}

// ---- Two-key table ----

TEST(HVMapTable2D, MirroredEntries)
{
    auto table = HVMapTable2D<QString, QString, QVariant>::mapTable2D();
    EXPECT_TRUE(table->mirrorsEntries());
    table->setObject(QStringLiteral("o"), "a", "b");
    table->setObject(QStringLiteral("p"), "a", "c");
    table->setObject(QStringLiteral("q"), "c", "d");
    EXPECT_EQ(table->objectForKey("a", "b"), QVariant("o"));
    // Nothing was stored under (b, a); the mirrored entry answers.
    EXPECT_EQ(table->objectForKey("b", "a"), QVariant("o"));
    EXPECT_FALSE(table->objectForKey("a", "d").isValid());

    table->removeObjectForKey("a", "b");
    EXPECT_FALSE(table->objectForKey("a", "b").isValid());
    EXPECT_FALSE(table->objectForKey("b", "a").isValid());

    // Stored with the keys swapped this time, so the removal for a has to find a pair in which a
    // was given second.
    table->setObject(QStringLiteral("o"), "b", "a");
    table->removeObjectsForKey("a");
    EXPECT_FALSE(table->objectForKey("a", "b").isValid());
    EXPECT_FALSE(table->objectForKey("b", "a").isValid());
    EXPECT_FALSE(table->objectForKey("c", "a").isValid()) << "pairs with the key on either side go";
    // The pair of c and d has no a in it and survives, although c was also paired with a.
    EXPECT_EQ(table->objectForKey("d", "c"), QVariant("q"));

    table->removeObject(QStringLiteral("q")); // changes nothing
    EXPECT_EQ(table->objectForKey("c", "d"), QVariant("q"));
    table->removeAllObjects();
    EXPECT_FALSE(table->objectForKey("c", "d").isValid());
}

TEST(HVMapTable2D, PlainEntries)
{
    auto table = HVMapTable2D<QString, QString, QVariant>::mapTable2DWithMirrorsKeys(false);
    table->setObject(QStringLiteral("o"), "a", "b");
    table->setObject(QStringLiteral("p"), "a", "b"); // replaces
    EXPECT_EQ(table->objectForKey("a", "b"), QVariant("p"));
    // Without mirroring, the swapped keys are a different and still empty place.
    EXPECT_FALSE(table->objectForKey("b", "a").isValid());

    table->setObject(QStringLiteral("r"), "b", "a");
    // Removal by one key expects a mirrored table. Here it is reported, yet entries whose first
    // key is a are still removed, while the one with a as its second key stays.
    const QByteArray reports = reportsOf([&] { table->removeObjectsForKey("a"); });
    EXPECT_TRUE(reports.contains("#ensure failed for _mirrorsEntries")) << reports.constData();
    EXPECT_FALSE(table->objectForKey("a", "b").isValid());
    EXPECT_EQ(table->objectForKey("b", "a"), QVariant("r"));

    // Keys of two kinds, as the key-path index of collection observers uses them.
    HVMapTable2D<int, QString, QVariant> mixed;
    // A table made directly does not mirror, whereas the factory without arguments does. Mirroring
    // would also make no sense here, since an int and a text cannot trade places.
    EXPECT_FALSE(mixed.mirrorsEntries());
    mixed.setObject(QStringLiteral("x"), 1, "name");
    EXPECT_EQ(mixed.objectForKey(1, "name"), QVariant("x"));
    mixed.dispose();
    EXPECT_FALSE(mixed.objectForKey(1, "name").isValid());

    auto withOptions = HVMapTable2D<QVariant>::mapTable2DWithKeyOptions(1282);
    // The options are only read back here; mirroring stays on whatever they are.
    EXPECT_EQ(withOptions->keyOptions(), 1282u);
    EXPECT_EQ(withOptions->valueOptions(), 0u);
    EXPECT_TRUE(withOptions->mirrorsEntries());
}

// ---- Index sets ----

TEST(HVExtendedIndexSet, IntersectionAndMapping)
{
    struct Case
    {
        HVIndexSet a;
        HVIndexSet b;
        HVIndexSet expected;
    };
    // The cases cover a partial overlap, an empty set on either side, interleaved sets with
    // nothing in common, and widely spaced indexes listed in another order.
    const Case cases[] = {
        {{1, 2, 5}, {2, 5, 9}, {2, 5}},
        {{1, 2, 5}, {}, {}},
        {{}, {1}, {}},
        {{0, 7}, {3, 4}, {}},
        {{0, 1000000}, {1000000, 0}, {0, 1000000}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(HVExtendedIndexSet::intersectionWithIndexSet(c.a, c.b), c.expected);

    const QStringList words{"a", "ccc", "bb", "ddd"};
    // The lengths are 1, 3, 2 and 3; the repeated 3 collapses into one index.
    EXPECT_EQ(HVExtendedIndexSet::indexSetWithObjects(words, [](const QString &w) { return std::size_t(w.size()); }),
              (HVIndexSet{1, 2, 3}));
    // An empty std::function throws when called, so the check has to come before the first word is
    // mapped. The result is then an empty set.
    std::function<std::size_t(const QString &)> missing;
    HVIndexSet none;
    const QByteArray reports = reportsOf([&] { none = HVExtendedIndexSet::indexSetWithObjects(words, missing); });
    EXPECT_TRUE(reports.contains("#ensure failed for block != nil")) << reports.constData();
    EXPECT_TRUE(none.empty());
}

} // namespace
