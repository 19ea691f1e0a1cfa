/*
 * Exercises a priority queue that maps indexes to comparable values and hands out the index with
 * the smallest value first. Small fixed cases show the order of pops, the effect of changed values
 * and the answers of an empty queue. Two longer runs use seeded random operations: one compares
 * the queue with a plain map, the other compares its dense form with its sparse form. A raised
 * value is moved lazily, so the order in which a test asks for the minimum index and the minimum
 * value matters.
 */
#include "HVIndexPriorityQueue.h"
#include "TBSerialDispatchQueue.h"

#include "OutputCapture.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

#include <map>
#include <vector>

namespace {

using Queue = HVIndexPriorityQueue<QVariant>;

using outputcapture::reportsOf;

// A queue on the main queue, which is the tests' own.
std::shared_ptr<Queue> makeQueue(const QList<std::pair<std::size_t, double>> &entries = {})
{
    // Work on a queue bound elsewhere is reported, so binding to the main queue keeps failed-check
    // messages out of the tests that run here.
    auto queue = Queue::initOnDispatchQueue(TBDispatchQueue::mainQueue());
    for (const auto &[index, value] : entries)
        queue->addIndex(index, value);
    return queue;
}

// Empties the queue it is given. The loop ends only because each pop lowers the count by one, so
// an entry left behind or popped twice shows up in the returned list.
std::vector<std::size_t> popAll(Queue &queue)
{
    std::vector<std::size_t> popped;
    while (queue.count() > 0)
        popped.push_back(queue.popMinimum());
    return popped;
}

TEST(HVIndexPriorityQueue, PopsIndexesBySmallestValue)
{
    auto queue = makeQueue({{7, 5}, {3, 2}, {9, 8}});
    EXPECT_EQ(queue->count(), 3u);
    EXPECT_EQ(queue->minimumIndex(), 3u);
    EXPECT_EQ(queue->minimumValue(), QVariant(2.0));
    EXPECT_TRUE(queue->containsIndex(9));
    EXPECT_FALSE(queue->containsIndex(4));
    EXPECT_EQ(queue->valueForIndex(7), QVariant(5.0));
    EXPECT_EQ((*queue).objectAtIndexedSubscript(9), QVariant(8.0));
    // By index, not by priority.
    EXPECT_EQ(queue->allValues(), (QVariantList{2.0, 5.0, 8.0}));

    EXPECT_EQ(queue->popMinimum(), 3u);
    EXPECT_FALSE(queue->containsIndex(3));
    EXPECT_EQ(popAll(*queue), (std::vector<std::size_t>{7, 9}));

    // Empty: the not-found marker and nil, and nothing changes.
    EXPECT_EQ(queue->popMinimum(), NSNotFound);
    EXPECT_EQ(queue->minimumIndex(), NSNotFound);
    EXPECT_FALSE(queue->minimumValue().isValid());
    EXPECT_EQ(queue->count(), 0u);

    // Indexes anywhere in the 64-bit range, and texts as values.
    queue->addIndex(std::size_t(1) << 62, QStringLiteral("b"));
    queue->addIndex(0, QStringLiteral("c"));
    queue->addIndex(12, QStringLiteral("a"));
    // Texts order as a, b, c, so the indexes come out as 12, 2^62 and 0, unrelated to their size.
    EXPECT_EQ(popAll(*queue), (std::vector<std::size_t>{12, std::size_t(1) << 62, 0}));
}

TEST(HVIndexPriorityQueue, RaisedValueIsPlacedAgainWhenItReachesTheTop)
{
    auto queue = makeQueue({{7, 5}, {3, 2}, {9, 8}});
    // Index 3 rises from 2 to 6, past the 5 of index 7, but it stays at the top of the heap for
    // now.
    queue->updateIndex(3, 6.0);
    EXPECT_EQ(queue->count(), 3u);
    EXPECT_EQ(queue->valueForIndex(3), QVariant(6.0));
    // The stale entry is still at the top until someone asks for the minimum.
    EXPECT_EQ(queue->minimumIndex(), 3u);
    // Asking for the value repairs the top, while asking for the index before it did not. Swapping
    // these two lines would change what minimumIndex returns.
    EXPECT_EQ(queue->minimumValue(), QVariant(5.0));
    EXPECT_EQ(queue->minimumIndex(), 7u);
    EXPECT_EQ(queue->count(), 3u);
    EXPECT_EQ(popAll(*queue), (std::vector<std::size_t>{7, 3, 9}));

    // popMinimum repairs as well.
    queue = makeQueue({{1, 1}, {2, 2}, {3, 3}});
    // No minimum is read between the update and the pop, so the pop itself must notice that index
    // 1 now holds 10 and return index 2.
    queue->updateIndex(1, 10.0);
    EXPECT_EQ(queue->popMinimum(), 2u);
    EXPECT_EQ(queue->valueForIndex(1), QVariant(10.0));
    EXPECT_EQ(popAll(*queue), (std::vector<std::size_t>{3, 1}));
}

TEST(HVIndexPriorityQueue, LoweredValueComesOutBeforeLargerOnes)
{
    // An index buried deep in the heap whose value drops below everything else.
    auto queue = makeQueue();
    // 31 entries fill five levels of a binary heap exactly, and adding them in rising order leaves
    // index 31 in the last leaf. Its new value 0.5 then has to climb past each level to reach the
    // top. Unlike a raised value, a lowered one cannot wait there, because nothing would look at
    // it before larger values were popped.
    for (std::size_t i = 1; i <= 31; ++i)
        queue->addIndex(i, double(i));
    queue->updateIndex(31, 0.5);
    EXPECT_EQ(queue->minimumIndex(), 31u);
    EXPECT_EQ(queue->popMinimum(), 31u);

    // Merging keeps the smaller value.
    queue->mergeIndex(30, 0.25);
    queue->mergeIndex(2, 100.0);
    queue->mergeIndex(40, 0.75);
    EXPECT_EQ(queue->valueForIndex(2), QVariant(2.0));
    EXPECT_EQ(queue->count(), 31u);
    EXPECT_EQ(queue->popMinimum(), 30u);
    EXPECT_EQ(queue->popMinimum(), 40u);
    EXPECT_EQ(queue->popMinimum(), 1u);
    EXPECT_EQ(queue->popMinimum(), 2u);
}

TEST(HVIndexPriorityQueue, SubscriptAddsOrUpdates)
{
    auto queue = makeQueue({{4, 4}});
    // The value comes first and the index second, the reverse of addIndex.
    queue->setObjectAtIndexedSubscript(1.0, 5);
    EXPECT_EQ(queue->count(), 2u);
    queue->setObjectAtIndexedSubscript(9.0, 5);
    EXPECT_EQ(queue->count(), 2u);
    EXPECT_EQ(queue->valueForIndex(5), QVariant(9.0));
    // Adding an index that is in the heap moves it rather than entering it twice.
    queue->addIndex(4, 20.0);
    EXPECT_EQ(queue->count(), 2u);
    // Index 4 now holds 20 and index 5 holds 9, so 5 leads. A second entry for 4 would have made
    // this list longer.
    EXPECT_EQ(popAll(*queue), (std::vector<std::size_t>{5, 4}));
}

TEST(HVIndexPriorityQueue, CompareIndex)
{
    auto queue = makeQueue({{1, 1}, {2, 2}, {3, 2}});
    EXPECT_EQ(queue->compareIndex(1, 2), -1);
    EXPECT_EQ(queue->compareIndex(2, 1), 1);
    EXPECT_EQ(queue->compareIndex(2, 3), 0);
    // An index that is not in the queue compares as equal, so 0 does not prove that both indexes
    // are present.
    EXPECT_EQ(queue->compareIndex(1, 99), 0);
}

TEST(HVIndexPriorityQueue, AgreesWithASortedModelUnderRandomChanges)
{
    auto queue = makeQueue();
    std::map<std::size_t, double> model;
    // The fixed seed makes a failure repeatable at the step it names. With 400 indexes and 5000
    // steps, indexes recur often, so merges and updates meet existing entries as well as new ones.
    QRandomGenerator random(42);
    for (int step = 0; step < 5000; ++step) {
        const std::size_t index = random.bounded(400);
        const double value = random.bounded(1000.0);
        const int action = random.bounded(4);
        // With an empty model, action 0 falls through to the last branch and stores a value
        // instead, so the queue refills.
        if (action == 0 && !model.empty()) {
            const std::size_t popped = queue->popMinimum();
            ASSERT_TRUE(model.count(popped));
            // The popped index need only hold a value no larger than the others. Its exact
            // identity is not compared, because the map does not say which of two equal values
            // should come first.
            for (const auto &[other, otherValue] : model)
                ASSERT_LE(model[popped], otherValue) << "step " << step;
            model.erase(popped);
        } else if (action == 1) {
            queue->mergeIndex(index, value);
            // The right side of an assignment is evaluated first since C++17, so count sees the
            // map before model[index] on the left inserts an entry.
            model[index] = model.count(index) ? std::min(model[index], value) : value;
        } else {
            queue->setObjectAtIndexedSubscript(value, index);
            model[index] = value;
        }
        ASSERT_EQ(queue->count(), model.size());
    }
}

// The dense form must answer exactly as the sparse one, ties included: a search that switches
// form must expand the same places in the same order.
TEST(HVIndexPriorityQueue, DenseFormPopsInTheSparseFormsOrder)
{
    auto sparse = makeQueue();
    auto dense = Queue::initWithDenseIndexesOnDispatchQueue(TBDispatchQueue::mainQueue());
    EXPECT_TRUE(dense->hasDenseIndexes());
    EXPECT_FALSE(sparse->hasDenseIndexes());
    QRandomGenerator random(7);
    for (int step = 0; step < 20000; ++step) {
        // Few distinct values, so that ties are common.
        const std::size_t index = random.bounded(300);
        const double value = random.bounded(25);
        switch (random.bounded(5)) {
        case 0:
            // Both forms may be empty here; they then agree by returning the same not-found
            // marker.
            ASSERT_EQ(dense->popMinimum(), sparse->popMinimum()) << "step " << step;
            break;
        case 1:
            dense->mergeIndex(index, value);
            sparse->mergeIndex(index, value);
            break;
        case 2:
            // Only an index that is present is updated. The random numbers are drawn before this
            // test, so skipping the update does not shift the sequence.
            if (sparse->containsIndex(index)) {
                dense->updateIndex(index, value);
                sparse->updateIndex(index, value);
            }
            break;
        default:
            dense->setObjectAtIndexedSubscript(value, index);
            sparse->setObjectAtIndexedSubscript(value, index);
        }
        ASSERT_EQ(dense->count(), sparse->count()) << "step " << step;
        // Reading the minimum value also repairs a stale top, so both queues are repaired at the
        // same points in the run.
        ASSERT_EQ(dense->minimumValue(), sparse->minimumValue()) << "step " << step;
        ASSERT_EQ(dense->containsIndex(index), sparse->containsIndex(index)) << "step " << step;
    }
    EXPECT_EQ(dense->allValues(), sparse->allValues());
    EXPECT_EQ(popAll(*dense), popAll(*sparse));

    // Emptied, the dense queue answers as an empty one and takes indexes again.
    EXPECT_EQ(dense->popMinimum(), NSNotFound);
    EXPECT_FALSE(dense->minimumValue().isValid());
    dense->addIndex(5, 1.0);
    dense->addIndex(0, 2.0);
    dense->removeAllObjects();
    EXPECT_EQ(dense->count(), 0u);
    EXPECT_FALSE(dense->containsIndex(5));
    // Index 1000 lies far beyond the indexes below 300 used so far, so the dense form has to make
    // room for it after being emptied.
    dense->addIndex(1000, 3.0);
    EXPECT_EQ(dense->valueForIndex(1000), QVariant(3.0));
    EXPECT_EQ(dense->popMinimum(), 1000u);
}

TEST(HVIndexPriorityQueue, Reports)
{
    auto queue = makeQueue({{1, 1}});
    // A missing value and a value without an order, such as a size, are both refused before they
    // enter the heap, so the count stays at 1.
    EXPECT_TRUE(reportsOf([&] { queue->addIndex(2, QVariant()); }).contains("#ensure failed for value != nil"));
    EXPECT_EQ(queue->count(), 1u);
    const QByteArray unordered = reportsOf([&] { queue->addIndex(3, QVariant::fromValue(QSize(1, 1))); });
    EXPECT_TRUE(unordered.contains("#ensure failed for [value respondsToSelector:@selector(compare:)]"));
    EXPECT_EQ(queue->count(), 1u);

    // Off the bound queue the store reports and still changes.
    const QByteArray offQueue = reportsOf([&] {
        // The calls run on the test's own thread while the queue is bound to a serial queue, which
        // is what sets off the report.
        auto serial = TBDispatchQueue::serialDispatchQueueWithLabel(QStringLiteral("other"));
        auto bound = Queue::initOnDispatchQueue(serial);
        bound->addIndex(1, 1.0);
        EXPECT_EQ(bound->count(), 1u);
    });
    EXPECT_TRUE(offQueue.contains("#ensure failed for _dispatchQueue.isCurrentDispatchQueue"));

    queue->dispose();
    EXPECT_TRUE(queue->isDisposed());
    EXPECT_EQ(queue->count(), 0u);
    EXPECT_TRUE(reportsOf([&] { queue->popMinimum(); }).contains("#ensure failed for !(_disposed)"));

    // A queue without storage holds nothing and does not crash.
    Queue empty;
    empty.addIndex(1, 1.0);
    EXPECT_EQ(empty.count(), 0u);
    EXPECT_EQ(empty.popMinimum(), NSNotFound);
}

TEST(HVIndexPriorityQueue, DescriptionAndValidation)
{
    auto queue = makeQueue({{7, 5}, {3, 2}});
    const QString text = queue->description();
    EXPECT_TRUE(text.contains(QStringLiteral("\nminimumObject: 3\n"))) << qPrintable(text);
    EXPECT_TRUE(text.contains(QStringLiteral("\nminimumValue: 2"))) << qPrintable(text);
    EXPECT_TRUE(text.contains(QStringLiteral("\nbinaryHeap: {count = 2"))) << qPrintable(text);
    const QByteArray reports = reportsOf([&] { queue->dbg_validate(); });
    // Only this one message must be absent: the smallest of the sorted values has to equal the
    // reported minimum. Another report would not fail the test.
    EXPECT_FALSE(reports.contains("sorted.firstObject == self.minimumValue")) << reports.constData();
}

} // namespace
