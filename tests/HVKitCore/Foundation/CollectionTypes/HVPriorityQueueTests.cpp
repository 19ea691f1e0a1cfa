/*
 * Checks a priority queue that hands out the object with the smallest value first and allows the
 * value of a queued object to change. Small queues with known values are emptied by popAll and the
 * order of the names is compared; a long random run is checked against a plain map. Failed checks
 * are written out while the call returns, so those tests search the captured text and then make
 * sure the queue is unchanged.
 */
#include "HVPriorityQueue.h"

#include "OutputCapture.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <QRegularExpression>

#include <map>

namespace {

using VariantQueue = HVPriorityQueue<QVariant, QVariant>;

using outputcapture::reportsOf;

// Empties the queue, which lets a test fill the same one again afterwards.
QStringList popAll(VariantQueue &queue)
{
    QStringList popped;
    while (queue.count() > 0)
        popped << queue.popMinimum().toString();
    return popped;
}

TEST(HVPriorityQueue, EmptyQueue)
{
    VariantQueue queue;
    const QByteArray reports = reportsOf([&] {
        EXPECT_EQ(queue.count(), 0u);
        EXPECT_FALSE(queue.minimumObject().isValid());
        // The smallest value is optional, so an empty queue gives no value at all, and popping
        // gives an invalid object. Neither counts as an error: nothing is reported.
        EXPECT_FALSE(queue.minimumValue());
        EXPECT_FALSE(queue.popMinimum().isValid());
    });
    EXPECT_TRUE(reports.isEmpty()) << reports.constData();
    EXPECT_EQ(queue.count(), 0u);
}

TEST(HVPriorityQueue, PopsSmallestValueFirst)
{
    VariantQueue queue;
    queue.addObject(QStringLiteral("three"), 3);
    queue.addObject(QStringLiteral("one"), 1);
    // Whole and fractional numbers are mixed to show that they are compared by amount: 2.0 falls
    // between 1 and 3.
    queue.addObject(QStringLiteral("two"), 2.0);
    EXPECT_EQ(queue.count(), 3u);
    EXPECT_EQ(queue.minimumObject(), QVariant("one"));
    EXPECT_EQ(queue.minimumValue().value_or(QVariant()), QVariant(1));
    EXPECT_TRUE(queue.containsObject(QStringLiteral("two")));
    EXPECT_EQ(queue.valueForObject(QStringLiteral("three")).value_or(QVariant()), QVariant(3));
    QVariantList values = queue.allValues();
    // The test relies on no particular order of the values, so it sorts them itself.
    std::sort(values.begin(), values.end(), [](const QVariant &a, const QVariant &b) { return a.toDouble() < b.toDouble(); });
    EXPECT_EQ(values, (QVariantList{1, 2.0, 3}));

    EXPECT_EQ(queue.popMinimum(), QVariant("one"));
    EXPECT_FALSE(queue.containsObject(QStringLiteral("one")));
    EXPECT_FALSE(queue.valueForObject(QStringLiteral("one")));
    EXPECT_EQ(popAll(queue), (QStringList{"two", "three"}));

    // Equal values both come out, in either order.
    queue.addObject(QStringLiteral("a"), 5);
    queue.addObject(QStringLiteral("b"), 5);
    QStringList equal = popAll(queue);
    // Which of two equal values comes out first is left open, so the names are sorted before
    // comparing.
    equal.sort();
    EXPECT_EQ(equal, (QStringList{"a", "b"}));

    // Texts and dates order as the platform compares them.
    queue.addObject(QStringLiteral("late"), QStringLiteral("m"));
    queue.addObject(QStringLiteral("early"), QStringLiteral("b"));
    EXPECT_EQ(popAll(queue), (QStringList{"early", "late"}));
}

// A changed value takes effect at once, whether it rises or falls.
TEST(HVPriorityQueue, UpdatedValuesTakeEffectAtOnce)
{
    VariantQueue raised;
    raised.addObject(QStringLiteral("first"), 1);
    raised.addObject(QStringLiteral("second"), 2);
    raised.addObject(QStringLiteral("third"), 3);
    // Raising 1 to 10 must move the object from the top to behind 2 and 3.
    raised.updateObject(QStringLiteral("first"), 10);
    EXPECT_TRUE(raised.containsObject(QStringLiteral("first")));
    EXPECT_EQ(raised.minimumValue().value_or(QVariant()), QVariant(2));
    EXPECT_EQ(popAll(raised), (QStringList{"second", "third", "first"}));

    // A lowered value deep in the heap comes out before every larger one.
    VariantQueue lowered;
    for (int i = 1; i <= 7; ++i)
        lowered.addObject(QStringLiteral("o%1").arg(i), i);
    // Raises two late entries to the front part: o7 drops from 7 to 0 and comes first, o6 drops
    // from 6 to 2.5 and lands between o2 and o3. Lowering has to move an entry up, the opposite
    // way from the raise above.
    lowered.updateObject(QStringLiteral("o7"), 0);
    lowered.updateObject(QStringLiteral("o6"), 2.5);
    EXPECT_EQ(lowered.minimumObject(), QVariant("o7"));
    EXPECT_EQ(popAll(lowered), (QStringList{"o7", "o1", "o2", "o6", "o3", "o4", "o5"}));

    // Adding an object again gives it the new value; it stays queued once.
    VariantQueue again;
    again.addObject(QStringLiteral("x"), 4);
    again.addObject(QStringLiteral("y"), 5);
    // The value of x goes from 4 to 6, past the 5 of y, so the order turns round while the count
    // stays 2.
    again.addObject(QStringLiteral("x"), 6);
    EXPECT_EQ(again.count(), 2u);
    EXPECT_EQ(popAll(again), (QStringList{"y", "x"}));
}

// Random adds, updates and pops against an ordered reference: every pop answers an object of
// the smallest queued value.
TEST(HVPriorityQueue, AgreesWithAnOrderedReferenceUnderRandomUpdates)
{
    HVPriorityQueue<quint64, double> queue;
    std::map<quint64, double> reference;
    // A fixed seed repeats the same sequence, so a failing step can be reproduced.
    QRandomGenerator random(20261213);
    quint64 next = 1;
    for (int step = 0; step < 20000; ++step) {
        // Of ten equally likely numbers, 0 to 3 add, 4 to 6 update and 7 to 9 pop. An empty
        // reference forces an add, so the other two branches have at least one entry to work on.
        const int action = random.bounded(10);
        if (action < 4 || reference.empty()) {
            // Values are whole numbers from 0 to 999, so ties do occur and comparing doubles for
            // equality is exact.
            const double value = random.bounded(1000);
            queue.addObject(next, value);
            reference[next++] = value;
        } else if (action < 7) {
            auto it = reference.begin();
            std::advance(it, random.bounded(int(reference.size())));
            it->second = random.bounded(1000);
            queue.updateObject(it->first, it->second);
        } else {
            double smallest = reference.begin()->second;
            for (const auto &entry : reference)
                smallest = std::min(smallest, entry.second);
            // The fallback -1 lies outside the range of values, so a queue that gives no minimum
            // fails here.
            ASSERT_EQ(queue.minimumValue().value_or(-1), smallest) << "step " << step;
            const quint64 popped = queue.popMinimum();
            ASSERT_TRUE(reference.count(popped)) << "step " << step;
            // With ties the queue may pick a different object than the map would, so the value of
            // the popped object is compared, not its identity.
            ASSERT_EQ(reference[popped], smallest) << "step " << step;
            reference.erase(popped);
        }
        ASSERT_EQ(queue.count(), reference.size());
    }
}

TEST(HVPriorityQueue, FailedChecksAreReported)
{
    // One queue serves the whole table, so an entry wrongly stored by one case would show in the
    // count of the next. Updating an absent object must not add it.
    VariantQueue queue;
    struct Case
    {
        const char *name;
        std::function<void()> action;
        const char *message;
    };
    const Case cases[] = {
        {"nil object", [&] { queue.addObject(QVariant(), 1); }, "#ensure failed for object != nil"},
        {"nil value", [&] { queue.addObject(QStringLiteral("a"), QVariant()); }, "#ensure failed for value != nil"},
        {"value without order", [&] { queue.addObject(QStringLiteral("a"), QVariantList{1}); },
         "#ensure failed for [value respondsToSelector:@selector(compare:)]"},
        {"update of an absent object", [&] { queue.updateObject(QStringLiteral("b"), 1); },
         "#ensure failed for [self containsObject:object]"},
    };
    for (const Case &c : cases) {
        const QByteArray reports = reportsOf(c.action);
        EXPECT_TRUE(reports.contains(c.message)) << c.name << ": " << reports.constData();
        EXPECT_EQ(queue.count(), 0u) << c.name << ": nothing is queued";
    }

    queue.addObject(QStringLiteral("kept"), 1);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^<HVPriorityQueue: 0x[0-9a-f]+>\nminimumObject: kept\nminimumValue: 1\n"
                                                  "binaryHeap: \\{count = 1, items = \\(kept = 1\\)\\}$"))
                    .match(queue.description())
                    .hasMatch())
        << queue.description().toStdString();

    queue.dispose();
    // Starts at 1, so the 0 can only come from the disposed queue, which reports the call and
    // still answers.
    std::size_t count = 1;
    const QByteArray reports = reportsOf([&] { count = queue.count(); });
    EXPECT_EQ(count, 0u);
    EXPECT_TRUE(reports.contains("#ensure failed for !(_disposed)")) << reports.constData();
}

TEST(HVPriorityQueue, ValidationComparesTheTopWithTheSmallestValue)
{
    VariantQueue queue;
    for (int value : {4, 8, 1, 9})
        queue.addObject(QStringLiteral("v%1").arg(value), value);
    OutputCapture capture;
    queue.dbg_validate();
    const QByteArray output = capture.standardError();
    EXPECT_TRUE(output.contains("--")) << output.constData();
    EXPECT_TRUE(output.contains("minimumObject: v1")) << output.constData();
    // The values 4, 8, 1, 9 put v1 on top, which is also the smallest, so the line naming the
    // sorted first object must not appear.
    EXPECT_FALSE(output.contains("sorted.firstObject")) << output.constData();
}

} // namespace
