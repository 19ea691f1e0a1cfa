/*
 * Covers a growable array of integer points that is also used as a stack. Appends and pops show
 * how the store grows and that it is kept when emptied, and a table of misuse cases runs against
 * one shared array, so each case starts from the state the previous one left.
 */
#include "HVIntegerPoint2DArray.h"
#include "HVRange.h"

#include "OutputCapture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using outputcapture::reportsOf;

TEST(HVIntegerPoint2DArray, GrowsByHalfAndPopsInReverse)
{
    HVIntegerPoint2DArray array;
    EXPECT_EQ(array.count(), 0u);
    EXPECT_EQ(array.capacity(), 0u);
    // The capacity after each append, from count 1 to 10.
    const std::vector<std::size_t> capacities{1, 2, 3, 4, 6, 6, 9, 9, 9, 13};
    for (std::size_t i = 0; i < capacities.size(); ++i) {
        // The second coordinate runs in steps of a million million, beyond 32 bits, so a narrowed
        // coordinate would fail the comparisons below.
        array.appendElement({qint64(i), -qint64(i) * 1000000000000});
        EXPECT_EQ(array.count(), i + 1);
        EXPECT_EQ(array.capacity(), capacities[i]) << "at count " << i + 1;
    }
    EXPECT_EQ(array.elementAtIndex(3), (HVIntegerPoint2D{3, -3000000000000}));
    EXPECT_EQ(array.lastElement(), (HVIntegerPoint2D{9, -9000000000000}));
    array.setElement({42, 43}, 0);
    EXPECT_EQ(array.elementAtIndex(0), (HVIntegerPoint2D{42, 43}));

    for (qint64 i = 9; i >= 1; --i)
        EXPECT_EQ(array.pop(), (HVIntegerPoint2D{i, -i * 1000000000000}));
    EXPECT_EQ(array.pop(), (HVIntegerPoint2D{42, 43}));
    // An empty array answers with the invalid point, which is an ordinary value: a stored point
    // with the same coordinates could not be told from it.
    EXPECT_EQ(array.pop(), HVIntegerPoint2DInvalid);
    EXPECT_EQ(array.count(), 0u);
    EXPECT_EQ(array.capacity(), 13u) << "popping keeps the store";
    EXPECT_EQ(HVIntegerPoint2DInvalid, (HVIntegerPoint2D{-2147483647, -2147483647}));
}

TEST(HVIntegerPoint2DArray, StoreAndFailedChecks)
{
    HVIntegerPoint2DArray array;
    array.initStoreToCapacity(4);
    EXPECT_EQ(array.capacity(), 4u);
    EXPECT_EQ(array.count(), 0u);
    array.appendElement({1, 2});
    EXPECT_EQ(array.capacity(), 4u) << "room enough: no growth";

    struct Case
    {
        const char *name;
        std::function<void()> action;
        const char *message;
    };
    // The order matters. The first case is reported but still replaces the store, leaving 0
    // elements and room for 8, which is why the resize and removal messages read 0 > 0.
    const Case cases[] = {
        {"second store", [&] { array.initStoreToCapacity(8); }, "_elements == nil"},
        {"write beyond the count", [&] { array.setElement({7, 7}, 5); }, "#ensure failed for index < _count"},
        {"shrinking resize", [&] { array.resizeStoreToCount(0); }, "newCount > self.count (0 > 0)"},
        {"remove from an empty array", [&] { array.removeLastElement(); }, "self.count > 0 (0 > 0)"},
        {"huge store", [&] { array.initStoreToCapacity(NSNotFound); }, "num < NSNotFound"},
    };
    for (const Case &c : cases) {
        const QByteArray reports = reportsOf(c.action);
        EXPECT_TRUE(reports.contains(c.message)) << c.name << ": " << reports.constData();
    }
    EXPECT_EQ(array.count(), 0u);
    // The last case asked for a huge store and was refused, so the 8 slots from the first case
    // remain.
    EXPECT_EQ(array.capacity(), 8u);

    array.appendElement({5, 6});
    array.releaseStore();
    EXPECT_EQ(array.count(), 0u);
    EXPECT_EQ(array.capacity(), 0u);
    EXPECT_EQ(array.pop(), HVIntegerPoint2DInvalid);

    array.dispose();
    const QByteArray reports = reportsOf([&] { array.count(); });
    EXPECT_TRUE(reports.contains("#ensure failed for !([self isDisposed])")) << reports.constData();
}

} // namespace
