/*
 * Exercises an array that stores QVariants at widely spaced indexes, and a second container that
 * keeps a set of strings at each index, built on the same rules. Tests fill the containers, read
 * them back in index order, and wrap doubtful calls in reportsOf so that the text of a report, or
 * its absence, can be checked beside the resulting contents. The containers are tied either to a
 * dispatch queue, on which changes have to happen, or to a once context, in which the thread does
 * not matter. Ordered walks depend on an index list that goes stale after a change and is rebuilt
 * on demand, and several tests turn on when that rebuild takes place.
 */
#include "HVCollectionSparse.h"
#include "HVSparseArray.h"
#include "TBSerialDispatchQueue.h"

#include "OutputCapture.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <thread>
#include <vector>

namespace {

using Array = HVSparseArray<QVariant>;

// What the assertion hook wrote while the action ran.
using outputcapture::reportsOf;

// "index=object" per stored index, in enumeration order.
QString contentsOf(const Array &array)
{
    // The index is substituted before the object, so an object text that itself contains a place
    // marker is not expanded again. An invalid object prints as empty text, which gives "3="
    // rather than dropping the entry.
    QStringList entries;
    array.enumerateObjectsUsingBlock([&](const QVariant &object, std::size_t index, bool *) {
        entries << QStringLiteral("%1=%2").arg(index).arg(object.toString());
    });
    return entries.join(u' ');
}

// An array on the main queue, which is the tests' own.
std::shared_ptr<Array> makeArray(const QList<std::pair<std::size_t, const char *>> &entries)
{
    // Entries are stored in the order given, so a test can pass them unsorted to show that
    // ordering comes from the array.
    auto array = Array::initOnDispatchQueue(TBDispatchQueue::mainQueue());
    for (const auto &[index, name] : entries)
        array->setObject(QString::fromLatin1(name), index);
    return array;
}

TEST(HVSparseArray, WalksIndexesInAscendingOrder)
{
    auto array = makeArray({{7, "g"}, {0, "a"}, {3, "d"}});
    EXPECT_EQ(array->count(), 3u);
    EXPECT_EQ(contentsOf(*array), QStringLiteral("0=a 3=d 7=g"));
    EXPECT_EQ(array->allValues(), (QVariantList{"a", "d", "g"}));
    // The range starts at 0 and not at the lowest stored index by chance: index 0 is filled. Its
    // length is the highest index plus one, 7 + 1 = 8.
    EXPECT_EQ(array->indexRange(), NSMakeRange(0, 8));
    EXPECT_EQ(array->objectAtIndex(0), QVariant("a"));
    EXPECT_EQ(array->objectAtIndexedSubscript(7), QVariant("g"));
    // An index without an object answers with an invalid QVariant, not with an error.
    EXPECT_FALSE(array->objectAtIndex(4).isValid());

    // Large and far-apart indexes keep their order too.
    array->setObject(QStringLiteral("far"), std::size_t(1) << 40);
    array->setObjectAtIndexedSubscript(QStringLiteral("mid"), 1000);
    EXPECT_EQ(contentsOf(*array), QStringLiteral("0=a 3=d 7=g 1000=mid 1099511627776=far"));
    // The shift is done on a std::size_t because an int cannot be shifted by 40. The range has to
    // cover index 1099511627776 itself, hence the extra one.
    EXPECT_EQ(array->indexRange(), NSMakeRange(0, (std::size_t(1) << 40) + 1));

    QStringList seen;
    // The flag is written on each visit: false after "a", true after "b" would be due, which here
    // is "d" at index 3. The walk ends there and "g" is not visited.
    array->enumerateObjectsUsingBlock([&](const QVariant &object, std::size_t, bool *stop) {
        seen << object.toString();
        *stop = seen.size() == 2;
    });
    EXPECT_EQ(seen, (QStringList{"a", "d"})) << "the stop flag ends the walk";
}

TEST(HVSparseArray, StoringReplacingAndRemoving)
{
    auto empty = makeArray({});
    EXPECT_EQ(empty->count(), 0u);
    EXPECT_TRUE(empty->allValues().isEmpty());
    // With nothing stored there is no highest index to count from, so the range is HVZeroRange.
    // The same value comes back after removeAllObjects below.
    EXPECT_EQ(empty->indexRange(), HVZeroRange);

    auto array = makeArray({{0, "zero"}, {5, "five"}});
    array->setObject(QStringLiteral("FIVE"), 5);
    EXPECT_EQ(array->count(), 2u) << "a replaced object keeps the count";
    EXPECT_EQ(array->objectAtIndex(5), QVariant("FIVE"));

    // NSNotFound is the "no index" marker, so it cannot serve as a place to store. The call leaves
    // the two stored objects alone.
    QByteArray reports = reportsOf([&] { array->setObject(QStringLiteral("lost"), NSNotFound); });
    EXPECT_EQ(array->count(), 2u) << "NSNotFound stores nothing";
    EXPECT_FALSE(array->objectAtIndex(NSNotFound).isValid());
    EXPECT_TRUE(reports.isEmpty()) << "reported only while debugging: " << reports.constData();

    array->setObject(QStringLiteral("nine"), 9);
    array->setObject(QStringLiteral("twelve"), 12);
    array->removeObjectAtIndex(5);
    array->removeObjectAtIndex(6); // empty: nothing happens
    EXPECT_EQ(contentsOf(*array), QStringLiteral("0=zero 9=nine 12=twelve"));
    // Index 40 holds nothing and is passed over, while 0 and 12 in the same set are still removed.
    array->removeObjectsAtIndexes({0, 12, 40});
    EXPECT_EQ(contentsOf(*array), QStringLiteral("9=nine"));
    array->removeAllObjects();
    EXPECT_EQ(array->count(), 0u);
    EXPECT_EQ(array->indexRange(), HVZeroRange);

    // A plain array has no store: nothing is kept, and storing says so.
    Array plain;
    reports = reportsOf([&] { plain.setObject(QStringLiteral("x"), 1); });
    EXPECT_EQ(plain.count(), 0u);
    EXPECT_TRUE(reports.contains("#ensure failed for insertedobject == object")) << reports.constData();
}

// A change from inside the ordered walk is reported and carried out; the walk goes on over
// the indexes it started with.
TEST(HVSparseArray, ChangesDuringAWalkAreReportedAndTheWalkKeepsItsIndexes)
{
    auto array = makeArray({{0, "a"}, {3, "d"}, {7, "g"}});
    QStringList seen;
    const QByteArray reports = reportsOf([&] {
        array->enumerateObjectsUsingBlock([&](const QVariant &object, std::size_t index, bool *) {
            seen << QStringLiteral("%1=%2").arg(index).arg(object.toString());
            // Both changes happen on the first visit only, which makes the expected number of
            // reports exactly two.
            if (index == 0) {
                array->removeObjectAtIndex(3);
                array->setObject(QStringLiteral("b"), 1);
            }
        });
    });
    // The walk keeps the indexes 0, 3 and 7 but looks up each object when it gets there. Index 3
    // was emptied meanwhile and yields an invalid object, shown as "3=", and the new index 1 is
    // not visited.
    EXPECT_EQ(seen, (QStringList{"0=a", "3=", "7=g"}));
    // The 1 in the text is the lock count inside a single walk. Each of the two changes writes one
    // report.
    EXPECT_EQ(reports.count("_enumerationMutationLockStack == 0 (1 == 0)"), 2) << reports.constData();
    EXPECT_EQ(contentsOf(*array), QStringLiteral("0=a 1=b 7=g"));

    // The unordered walk is guarded the same way and sees every object once.
    QStringList all;
    // The block runs for "a", "b" and "g" and tries to remove index 7 each time. That gives three
    // reports, although only one removal finds an object: the check does not depend on whether
    // anything is stored there.
    const QByteArray unorderedReports = reportsOf([&] {
        array->enumerateAllObjectsUsingBlock([&](const QVariant &object) {
            all << object.toString();
            array->removeObjectAtIndex(7);
        });
    });
    // This walk promises no order, so the list is sorted before it is compared.
    all.sort();
    EXPECT_EQ(all, (QStringList{"a", "b", "g"}));
    EXPECT_EQ(unorderedReports.count("_enumerationMutationLockStack == 0 (1 == 0)"), 3);
    EXPECT_EQ(array->count(), 2u);

    // After the walks changes are quiet again.
    EXPECT_TRUE(reportsOf([&] { array->setObject(QStringLiteral("h"), 8); }).isEmpty());
}

TEST(HVSparseArray, ChangesOffTheQueueAreReportedAndCarriedOut)
{
    auto queue = TBDispatchQueue::serialDispatchQueueWithLabel(QStringLiteral("HVSparseArrayTests"));
    auto array = Array::initOnDispatchQueue(queue);

    QByteArray reports = reportsOf([&] {
        // The dispatch is synchronous, so the block has finished before reportsOf returns and the
        // captured locals remain valid. The allValues call belongs inside too, because it rebuilds
        // the index list and that is checked against the queue.
        queue->synchronouslyDispatchBlock([&] {
            array->setObject(QStringLiteral("a"), 1);
            array->setObject(QStringLiteral("b"), 2);
            array->removeObjectAtIndex(2);
            EXPECT_EQ(array->allValues(), (QVariantList{"a"}));
        });
    });
    EXPECT_TRUE(reports.isEmpty()) << reports.constData();

    const char *offQueue = "#ensure failed for _dispatchQueue.isCurrentDispatchQueue";
    reports = reportsOf([&] { array->setObject(QStringLiteral("c"), 3); });
    EXPECT_TRUE(reports.contains(offQueue)) << reports.constData();
    EXPECT_EQ(array->objectAtIndex(3), QVariant("c")) << "the change is carried out";
    // Reads do not check; rebuilding the index list does.
    EXPECT_TRUE(reportsOf([&] { array->objectAtIndex(1); }).isEmpty());
    // Storing "c" made the index list stale, so allValues has to rebuild it here, off the queue. A
    // plain lookup by index does not need the list, which is why the call above stays quiet.
    reports = reportsOf([&] { array->allValues(); });
    EXPECT_TRUE(reports.contains(offQueue)) << reports.constData();

    // Without a queue, only an array made in a once context may change.
    auto unbound = Array::initInOnceContext(0);
    reports = reportsOf([&] { unbound->setObject(QStringLiteral("x"), 0); });
    EXPECT_TRUE(reports.contains("#ensure failed for _onceToken != 0")) << reports.constData();
}

// A static table: filled in a once block from any thread, made immutable, then read from many
// threads at once.
TEST(HVSparseArray, OnceContextTablesAreFilledAnywhereAndReadEverywhere)
{
    std::shared_ptr<Array> table;
    QByteArray reports = reportsOf([&] {
        std::thread filler([&] {
            table = Array::initInOnceContext(1);
            // Objects go to indexes 0, 3, 6 up to 2997, each holding the square of its position:
            // index 6 holds 2 * 2 = 4. Readers can therefore work out the expected object from the
            // index alone.
            for (std::size_t i = 0; i < 1000; ++i)
                table->setObject(QVariant::fromValue(qulonglong(i * i)), i * 3);
            table->setImmutable(true);
        });
        // Joining makes the filled table visible to this thread before it is read, and keeps the
        // whole filling within the span that reportsOf observes.
        filler.join();
    });
    EXPECT_TRUE(reports.isEmpty()) << reports.constData();
    ASSERT_TRUE(table->isImmutable());

    std::vector<std::thread> readers;
    // Each reader writes only its own element. The vector has its full size before the threads
    // start, so no element moves while they run.
    std::vector<int> inOrder(4, 0);
    reports = reportsOf([&] {
        for (int r = 0; r < 4; ++r) {
            // The reader number is captured by value because the loop changes it while earlier
            // threads are still running.
            readers.emplace_back([&, r] {
                std::size_t previous = 0;
                bool ordered = true;
                int visited = 0;
                table->enumerateObjectsUsingBlock([&](const QVariant &object, std::size_t index, bool *) {
                    // The first visit is exempt from the ordering check, since index 0 is not
                    // greater than the initial previous value of 0. The second part recomputes the
                    // object: index 6 gives (6 / 3) squared, 4.
                    ordered = ordered && (visited == 0 || index > previous) && object.toULongLong() == (index / 3) * (index / 3);
                    previous = index;
                    ++visited;
                });
                // A wrong order or object gives -1, which cannot be mistaken for a walk that
                // merely ended early.
                inOrder[r] = ordered ? visited : -1;
            });
        }
        // The threads are joined inside the observed action, so reports from their whole run are
        // caught. A std::thread still joinable at destruction would also end the program.
        for (std::thread &reader : readers)
            reader.join();
    });
    EXPECT_TRUE(reports.isEmpty()) << "walking an immutable table needs no rebuild: " << reports.constData();
    EXPECT_EQ(inOrder, (std::vector<int>{1000, 1000, 1000, 1000}));

    // Changing an immutable table is reported and carried out; the flag can be lifted again.
    reports = reportsOf([&] { table->setObject(QStringLiteral("late"), 1); });
    EXPECT_TRUE(reports.contains("#ensure failed for !(self.isImmutable)")) << reports.constData();
    // Index 1 was free, since the table uses multiples of 3, so the late object adds to the 1000
    // instead of replacing one.
    EXPECT_EQ(table->count(), 1001u);
    table->setImmutable(false);
    EXPECT_TRUE(reportsOf([&] { table->removeObjectAtIndex(1); }).isEmpty());
}

TEST(HVSparseArray, DescriptionListsIndexesAndObjects)
{
    auto array = makeArray({{7, "g"}, {3, "d"}, {4, "e"}, {5, "f"}});
    // The description prints the index list as it stands and does not rebuild it, so the list is
    // brought up to date first.
    array->updateIndexes();
    const QString text = array->description();
    // Addresses differ from run to run and are matched as hexadecimal digits. Neighbouring indexes
    // are joined into a run, so 3, 4, 5 and 7 print as "3-5 7".
    const QRegularExpression expected(QStringLiteral(
        "^<HVSparseArray 0x[0-9a-f]+> count: 4 \\n\\(3-5 7\\)\\n3: <QString 0x[0-9a-f]+>\\n4: <QString 0x[0-9a-f]+>\\n"
        "5: <QString 0x[0-9a-f]+>\\n7: <QString 0x[0-9a-f]+>\\n$"));
    EXPECT_TRUE(expected.match(text).hasMatch()) << text.toStdString();

    // Storing at 8 makes the list stale, and the description then shows "(null)" in its place.
    array->setObject(QStringLiteral("h"), 8);
    EXPECT_TRUE(array->description().contains(QStringLiteral("\n(null)\n"))) << "the stale index list";

    // After dispose the array can still be asked for its count and description. It reports no
    // objects, and its text shrinks to the address and the word "disposed".
    array->dispose();
    EXPECT_TRUE(array->isDisposed());
    EXPECT_EQ(array->count(), 0u);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^<HVSparseArray 0x[0-9a-f]+> disposed \\n$"))
                    .match(array->description())
                    .hasMatch())
        << array->description().toStdString();
}

// ---- Sparse set array ----

using Sets = HVCollectionSparse<QString>;

// The iteration order of a set is not fixed, so tests compare a sorted list of its members.
QStringList sorted(const HVSet<QString> &set)
{
    QStringList list(set.begin(), set.end());
    list.sort();
    return list;
}

TEST(HVCollectionSparse, SetsPerIndex)
{
    auto sets = Sets::initOnDispatchQueue(TBDispatchQueue::mainQueue());
    sets->addObject("A", 5);
    sets->addObject("B", 5);
    sets->addObject("A", 9);
    sets->addObject("A", 5); // already there
    // The lookup result is empty for an index without a set, so it is asserted before it is
    // dereferenced.
    ASSERT_TRUE(sets->objectsAtIndex(5));
    EXPECT_EQ(sorted(*sets->objectsAtIndex(5)), (QStringList{"A", "B"}));
    EXPECT_EQ(sets->indexesForObject("A"), (HVIndexSet{5, 9}));
    EXPECT_FALSE(sets->objectsAtIndex(7));
    EXPECT_EQ(sets->count(), 2u);
    // The range runs from the lowest index with a set to the highest, 5 to 9 inclusive, which
    // makes a length of 5.
    EXPECT_EQ(sets->indexRange(), NSMakeRange(5, 5));

    // The handed-out set is a copy: later changes do not reach it.
    const auto copy = sets->objectsAtIndex(9);
    sets->addObject("C", 9);
    EXPECT_EQ(sorted(*copy), (QStringList{"A"}));

    // Removal by object reaches every index that holds it: "A" leaves both 5 and 9, and the other
    // members stay.
    sets->removeObject("A");
    EXPECT_EQ(sorted(*sets->objectsAtIndex(5)), (QStringList{"B"}));
    EXPECT_EQ(sorted(*sets->objectsAtIndex(9)), (QStringList{"C"}));
    EXPECT_TRUE(sets->indexesForObject("A").empty());
    sets->removeObject("C");
    EXPECT_FALSE(sets->objectsAtIndex(9)) << "an index whose set runs empty is removed";
    EXPECT_EQ(sets->count(), 1u);

    // A null QString counts as no object. It is reported and dropped, and no empty set is left
    // behind at index 3.
    QByteArray reports = reportsOf([&] { sets->addObject(QString(), 3); });
    EXPECT_TRUE(reports.contains("#ensure failed for object != nil")) << reports.constData();
    EXPECT_EQ(sets->count(), 1u);
}

TEST(HVCollectionSparse, WalksTheStoredSetsInIndexOrder)
{
    auto sets = Sets::initOnDispatchQueue(TBDispatchQueue::mainQueue());
    sets->addObject("late", 9);
    sets->addObject("early", 5);
    sets->addObject("earlier", 5);
    QList<QStringList> seen;
    sets->enumerateUsingBlock([&](HVSet<QString> &objects, bool *) { seen << sorted(objects); });
    EXPECT_EQ(seen, (QList<QStringList>{{"earlier", "early"}, {"late"}}));

    seen.clear();
    // The flag is set during the first visit, so only the set at index 5 is seen.
    sets->enumerateUsingBlock([&](HVSet<QString> &objects, bool *stop) {
        seen << sorted(objects);
        *stop = true;
    });
    EXPECT_EQ(seen.size(), 1);

    // The base's rules hold: off its queue, changes are reported.
    auto queue = TBDispatchQueue::serialDispatchQueueWithLabel(QStringLiteral("HVCollectionSparseTests"));
    auto bound = Sets::initOnDispatchQueue(queue);
    const QByteArray reports = reportsOf([&] { bound->addObject("x", 1); });
    EXPECT_TRUE(reports.contains("#ensure failed for _dispatchQueue.isCurrentDispatchQueue")) << reports.constData();
}

} // namespace
