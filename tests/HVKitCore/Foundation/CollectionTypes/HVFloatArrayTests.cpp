/*
 * Pins down how a growable array of doubles stores, sums, copies, compares and describes its
 * values. The tests drive one array through appends, overwrites and removals and read the count,
 * the capacity and the sum between steps, because a change must show in the next sum. Misuse is
 * checked through captured standard error: a failed check writes its condition there and the call
 * still returns, so the tests carry on and look at the state left behind.
 */
#include "HVCollectionValues.h"
#include "HVFloatArray.h"

#include "OutputCapture.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace {

// A full store grows to its capacity plus half of it, rounded down, but by at least one slot: 1
// gives 2, 3 gives 3 + 1 = 4, 4 gives 6 and 6 gives 9. The repeated 6 is the append that still
// found room.
TEST(HVFloatArray, StoreGrowsByHalfItsSize)
{
    HVFloatArray array;
    std::vector<std::size_t> capacities;
    for (int i = 0; i < 7; ++i) {
        array.appendElement(i);
        capacities.push_back(array.capacity());
    }
    EXPECT_EQ(capacities, (std::vector<std::size_t>{1, 2, 3, 4, 6, 6, 9}));
    EXPECT_EQ(array.count(), 7u);
    for (std::size_t i = 0; i < 7; ++i)
        EXPECT_EQ(array.elementAtIndex(i), static_cast<double>(i));
    EXPECT_EQ(array.lastElement(), 6);
}

TEST(HVFloatArray, SumIsCachedUntilTheNextChange)
{
    HVFloatArray array;
    for (const double value : {1.5, 2.5, 3.0})
        array.appendElement(value);
    // Each sum is read before the next change on purpose: a total kept from the earlier read would
    // give 7 again after the removal instead of 4.
    EXPECT_EQ(array.sum(), 7);
    array.removeLastElement();
    EXPECT_EQ(array.sum(), 4);
    EXPECT_EQ(array.count(), 2u);
    // The vacated slot holds the missing-value marker (the store keeps its size).
    array.resizeStoreToCount(3);
    EXPECT_EQ(array.elementAtIndex(2), HVMissingValue);
    // Writing 10 over the marker before the next sum makes the total 1.5 + 2.5 + 10 = 14.
    array.setElement(10, 2);
    EXPECT_EQ(array.sum(), 14);
    array.appendElement(1);
    EXPECT_EQ(array.sum(), 15);
    // The range is a start and a length, so (1, 2) covers 2.5 and 10. A length of 0 sums to 0.
    EXPECT_EQ(array.sumInRange(NSMakeRange(1, 2)), 12.5);
    EXPECT_EQ(array.sumInRange(NSMakeRange(1, 0)), 0);
}

TEST(HVFloatArray, MadeWithValues)
{
    auto zeros = HVFloatArray::initWithZeroValues(4);
    EXPECT_EQ(zeros->count(), 4u);
    EXPECT_EQ(zeros->sum(), 0);
    auto twos = HVFloatArray::initWithDefaultValues(2, 5);
    EXPECT_EQ(twos->count(), 5u);
    EXPECT_EQ(twos->sum(), 10);

    HVFloatArray stored;
    stored.initStoreToCapacity(8);
    EXPECT_EQ(stored.capacity(), 8u);
    EXPECT_EQ(stored.count(), 0u);
    stored.appendElement(3);
    EXPECT_EQ(stored.capacity(), 8u);
    stored.releaseStore();
    EXPECT_EQ(stored.count(), 0u);
    EXPECT_EQ(stored.capacity(), 0u);
}

TEST(HVFloatArray, CopyAndEquality)
{
    auto array = HVFloatArray::initWithDefaultValues(1.25, 3);
    auto copy = array->copy();
    EXPECT_TRUE(array->isEqual(copy.get()));
    copy->setElement(2, 1);
    EXPECT_FALSE(array->isEqual(copy.get()));
    EXPECT_EQ(array->elementAtIndex(1), 1.25);
    copy->removeLastElement();
    EXPECT_FALSE(array->isEqual(copy.get()));

    auto nan = HVFloatArray::initWithDefaultValues(std::numeric_limits<double>::quiet_NaN(), 1);
    // NaN differs from itself, so even an exact copy compares unequal: elements are compared as
    // numbers, not as bytes.
    EXPECT_FALSE(nan->isEqual(nan->copy().get()));
    EXPECT_FALSE(array->isEqual(nullptr));
}

TEST(HVFloatArray, DescriptionListsTheFirstElementsThenTheCount)
{
    auto array = HVFloatArray::initWithZeroValues(200);
    array->setElement(1.5, 1);
    const QString text = array->description();
    EXPECT_TRUE(text.startsWith(QStringLiteral("<HVFloatArray: "))) << qPrintable(text);
    EXPECT_TRUE(text.contains(QStringLiteral("\n 0: 0.000000\n 1: 1.500000\n"))) << qPrintable(text);
    // Indexes 0 to 101 are printed, 102 lines in all, before the remainder is cut off. Indexes are
    // padded to two places, which is why 0 has a leading space and 101 has none.
    EXPECT_TRUE(text.endsWith(QStringLiteral("\n101: 0.000000\n  \u2026more (count 200)"))) << qPrintable(text);
    EXPECT_FALSE(text.contains(QStringLiteral("\n102:")));

    HVFloatArray small;
    small.appendElement(2);
    EXPECT_TRUE(small.description().endsWith(QStringLiteral("\n 0: 2.000000")));
}

TEST(HVFloatArray, MisuseIsReportedAndStaysInsideTheStore)
{
    // The capture has to exist before the first misuse, and the log is read once at the end, so
    // the checks below cover all the calls together.
    OutputCapture capture;
    HVFloatArray array;
    array.appendElement(1);
    EXPECT_EQ(array.elementAtIndex(5), HVMissingValue); // beyond the store
    array.setElement(3, 7); // beyond the store: not written
    array.resizeStoreToCount(1); // does not grow
    array.initStoreToCapacity(4); // a store exists already
    array.removeLastElement();
    array.removeLastElement(); // empty: left as it is
    EXPECT_EQ(array.count(), 0u);
    array.dispose();
    array.count();
    const QByteArray log = capture.standardError();
    EXPECT_TRUE(log.contains("index < self.count (5 < 1)")) << log.constData();
    EXPECT_TRUE(log.contains("#ensure failed for index < _count")) << log.constData();
    EXPECT_TRUE(log.contains("newCount > self.count (1 > 1)")) << log.constData();
    EXPECT_TRUE(log.contains("_elements == nil")) << log.constData();
    EXPECT_TRUE(log.contains("self.count > 0 (0 > 0)")) << log.constData();
    EXPECT_TRUE(log.contains("#ensure failed for !([self isDisposed])")) << log.constData();
}

TEST(HVFloatArray, ZeroCountIsReportedOnceAndStillMakesAnArray)
{
    OutputCapture capture;
    auto array = HVFloatArray::initWithZeroValues(0);
    EXPECT_EQ(array->count(), 0u);
    EXPECT_EQ(array->sum(), 0);
    const QByteArray log = capture.standardError();
    // Counting the message, rather than looking for it, catches a second report from the same
    // call.
    EXPECT_EQ(log.count("newCount > self.count (0 > 0)"), 1) << log.constData();
}

} // namespace
