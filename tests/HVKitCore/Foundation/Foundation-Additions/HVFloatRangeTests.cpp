/*
 * Ranges of doubles, held as a location and a length, are tested here in their immutable and
 * mutable forms. The tests move ends, join values, wrap and clamp, walk a range by halves, search
 * by bisection, and copy ranges or reach them by key. A location at the missing value marks a
 * range as empty, which many setters treat as a fresh start. Immutable ranges and invalid numbers
 * produce reports on standard error, so those tests capture it before making the calls.
 */
#include "HVCollectionValues.h"
#include "HVFloatRange.h"
#include "HVMutableFloatRange.h"

#include "OutputCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace {

using Range = std::pair<double, double>;

// Attributes and the value range are left out, so comparisons through this helper cover the two
// numbers alone.
Range itemsOf(const HVFloatRange &range)
{
    return {range.location(), range.length()};
}

TEST(HVFloatRange, EmptyAndSharedRanges)
{
    // Emptiness depends on the location, not on a zero length: the range at 3 with length 0
    // further down is a real one. The marker is matched with a tolerance, so 0.000004 away is
    // still empty and 0.0001 is not.
    EXPECT_TRUE(HVFloatRange().isEmpty());
    EXPECT_EQ(HVFloatRange().location(), HVMissingValue);
    EXPECT_TRUE(HVFloatRange(HVMissingValue + 0.000004, 0).isEmpty());
    EXPECT_FALSE(HVFloatRange(HVMissingValue + 0.0001, 0).isEmpty());

    // These are pointers, so equality means that both calls answer the same object.
    EXPECT_EQ(HVFloatRange::floatRangeEmpty(), HVFloatRange::floatRangeEmpty());
    EXPECT_FALSE(HVFloatRange::floatRangeEmpty()->isMutable());
    EXPECT_EQ(itemsOf(*HVFloatRange::floatRangeAll()), Range(0, 1.0));
    // Sent to the mutable class: a mutable copy each time.
    auto all = HVMutableFloatRange::floatRangeAll();
    EXPECT_TRUE(all->isMutable());
    EXPECT_NE(all, HVMutableFloatRange::floatRangeAll());
    // Changing the mutable copy must not reach the shared range, which would otherwise alter it
    // for all its users.
    all->setLength(5);
    EXPECT_EQ(HVFloatRange::floatRangeAll()->length(), 1.0);
    EXPECT_TRUE(HVMutableFloatRange::floatRangeEmpty()->isEmpty());
    EXPECT_EQ(itemsOf(*HVFloatRange::floatRangeWithLocation(3)), Range(3, 0));
    EXPECT_TRUE(HVMutableFloatRange::floatRangeWithLocation(3, 2)->isMutable());
}

TEST(HVFloatRange, MinAndMaxSetters)
{
    struct Case
    {
        const char *name;
        bool setMin;
        double value;
        Range expected;
    };
    // Moving one end leaves the other in place where it can: a minimum of 5 in 0 … 10 gives
    // location 5, length 5. An end pushed past the other takes it along, so a minimum of 12 gives
    // 12 with length 0.
    const Case cases[] = {
        {"min inside", true, 5, {5, 5}},
        {"min above the max", true, 12, {12, 0}},
        {"min below", true, -3, {-3, 13}},
        {"max below the min", false, -2, {-2, 0}},
        {"max above", false, 15, {0, 15}},
        {"max inside", false, 4, {0, 4}},
    };
    for (const Case &c : cases) {
        HVMutableFloatRange range(0, 10);
        if (c.setMin)
            range.setMinValue(c.value);
        else
            range.setMaxValue(c.value);
        EXPECT_EQ(itemsOf(range), c.expected) << c.name;
    }
    // On an empty range either setter makes a range of length 0 at the value. The reset matters:
    // from (7, 0) a minimum of 3 would keep the maximum of 7 and give a length of 4.
    HVMutableFloatRange empty;
    empty.setMaxValue(7);
    EXPECT_EQ(itemsOf(empty), Range(7, 0));
    empty.reset();
    empty.setMinValue(3);
    EXPECT_EQ(itemsOf(empty), Range(3, 0));
    empty.setValue(9);
    EXPECT_EQ(itemsOf(empty), Range(9, 0));
    EXPECT_EQ(HVFloatRange(2, 4).midValue(), 4);
}

TEST(HVFloatRange, UnionGrowsTheRange)
{
    HVMutableFloatRange range;
    // Joining the missing value changes nothing, so unset readings do not stretch a range.
    range.unionValue(HVMissingValue);
    EXPECT_TRUE(range.isEmpty());
    range.unionValue(5);
    EXPECT_EQ(itemsOf(range), Range(5, 0));
    // The maximum of 5 stays while the minimum drops to 2, hence the length of 3.
    range.unionValue(2);
    EXPECT_EQ(itemsOf(range), Range(2, 3));
    // A value above the maximum moves the maximum.
    range.unionValue(9);
    EXPECT_EQ(itemsOf(range), Range(2, 7));
    range.unionValue(4);
    EXPECT_EQ(itemsOf(range), Range(2, 7));
    range.reset();
    EXPECT_TRUE(range.isEmpty());
}

TEST(HVFloatRange, ImmutableRangesReportChangesAndKeepTheirValues)
{
    OutputCapture capture;
    auto shared = HVFloatRange::floatRangeEmpty();
    shared->setValue(3);
    shared->setLocation(1);
    shared->setLength(2);
    EXPECT_TRUE(shared->isEmpty());
    EXPECT_EQ(shared->length(), 0);
    const QByteArray log = capture.standardError();
    // Three calls must give exactly three reports, so setValue reports once and not again for
    // location and length.
    EXPECT_EQ(log.count("#ensure failed for self.isMutable"), 3) << log.constData();
}

TEST(HVFloatRange, InvalidValuesAreReported)
{
    OutputCapture capture;
    HVMutableFloatRange range(0, 1);
    range.setLocation(std::numeric_limits<double>::infinity());
    range.setLength(std::numeric_limits<double>::quiet_NaN());
    range.setValue(HVMissingValue);
    HVFloatRange negative(0, -1);
    const QByteArray log = capture.standardError();
    // The logged text is the checked condition after macro expansion, platform names included, so
    // rewording a condition in the range code changes what must be expected here. The double minus
    // below is a subtraction followed by the negative missing value.
    EXPECT_TRUE(log.contains("#ensure failed for !(( sizeof(location) == sizeof(float) ? "
                             "__inline_isinff((float)(location)) : sizeof(location) == sizeof(double) ? "
                             "__inline_isinfd((double)(location)) : __inline_isinfl((long double)(location))))"))
        << log.constData();
    EXPECT_TRUE(log.contains("__inline_isnanf((float)(length))")) << log.constData();
    EXPECT_TRUE(log.contains("#ensure failed for !((fabs(value--9999999.999999) < 0.00001))")) << log.constData();
    EXPECT_TRUE(log.contains("#ensure failed for !(aLength < 0)")) << log.constData();
}

TEST(HVFloatRange, WrappingAndClamping)
{
    const HVFloatRange circle(0, 360);
    // Wrapping adds or removes whole lengths: -30 + 360 = 330, and 725 - 2 × 360 = 5. Trimming
    // instead stops at the nearer end.
    EXPECT_EQ(circle.canonicalValue(370), 10);
    EXPECT_EQ(circle.canonicalValue(-30), 330);
    EXPECT_EQ(circle.canonicalValue(725), 5);
    EXPECT_EQ(circle.trimmedValue(400), 360);
    EXPECT_EQ(circle.trimmedValue(-4), 0);
    EXPECT_EQ(circle.trimmedValue(12), 12);

    // The range runs from 350 to 370, past the end of its value range. That is why 5 is inside
    // although it is below the location: 5 + 360 = 365. In the same way 30 stands for 390 and is
    // outside.
    HVMutableFloatRange crossing(350, 20);
    crossing.setValueRange(std::make_shared<HVFloatRange>(0, 360));
    EXPECT_TRUE(crossing.containsValue(5));
    EXPECT_TRUE(crossing.containsValue(355));
    // Beyond the value range a value is wrapped first: 370 reads as 10.
    EXPECT_FALSE(crossing.containsValue(370));
    EXPECT_FALSE(crossing.containsValue(30));
    EXPECT_FALSE(crossing.containsValue(340));
    // The upper end belongs to the range, 2 + 3 = 5, and a value 0.001 above it does not.
    EXPECT_TRUE(HVFloatRange(2, 3).containsValue(5));
    EXPECT_FALSE(HVFloatRange(2, 3).containsValue(5.001));

    // A range without length cannot wrap: the value comes back instead of a hang.
    EXPECT_EQ(HVFloatRange(4, 0).canonicalValue(9), 9);
}

TEST(HVFloatRange, ValueWalkVisitsEndsThenMidpointsLevelByLevel)
{
    // Both ends come first with the full length as step. Each further level halves the step and
    // visits the new midpoints from left to right. Exactly nine visits show that the walk ends as
    // soon as the block sets stop.
    const HVFloatRange range(0, 8);
    std::vector<std::pair<double, double>> visits;
    range.enumerateValuesBinaryUsingBlock([&](double value, double step, bool *stop) {
        visits.emplace_back(value, step);
        *stop = visits.size() == 9;
    });
    const std::vector<std::pair<double, double>> expected{
        {0, 8}, {8, 8}, {4, 4}, {2, 2}, {6, 2}, {1, 1}, {3, 1}, {5, 1}, {7, 1},
    };
    EXPECT_EQ(visits, expected);

    // Deep levels repeat positions through the float rounding; each is visited once.
    std::vector<double> values;
    HVFloatRange(0, 1).enumerateValuesBinaryUsingBlock([&](double value, double, bool *stop) {
        values.push_back(value);
        *stop = values.size() == 5000;
    });
    // Sorting brings equal values together, so one look at neighbours finds any repeated visit.
    std::sort(values.begin(), values.end());
    EXPECT_EQ(std::adjacent_find(values.begin(), values.end()), values.end());
}

TEST(HVFloatRange, SubRangeWalkHalvesTheRange)
{
    std::vector<Range> calls;
    HVFloatRange(0, 1).enumerateSubRangesBinaryUsingBlock(
        [&](const std::shared_ptr<HVMutableFloatRange> &subRange, bool *stop) {
            calls.push_back(itemsOf(*subRange));
            *stop = calls.size() == 7;
        });
    // One whole, two halves and four quarters make up the seven calls, each level from left to
    // right.
    const std::vector<Range> expected{{0, 1}, {0, 0.5}, {0.5, 0.5}, {0, 0.25}, {0.25, 0.25}, {0.5, 0.25}, {0.75, 0.25}};
    EXPECT_EQ(calls, expected);

    // Without a stop the walk ends once the parts are shorter than the tolerance.
    int count = 0;
    // The length 2^-13 is about 0.000122. After three halvings it is about 0.000015, and a fourth
    // would give 0.0000076, below the tolerance of 0.00001, so four levels are visited.
    HVFloatRange(0, std::ldexp(1.0, -13)).enumerateSubRangesBinaryUsingBlock([&](auto &, bool *) { ++count; });
    EXPECT_EQ(count, 1 + 2 + 4 + 8);
}

TEST(HVFloatRange, BisectionFindsAValue)
{
    // Search the largest x in 0 … 100 with x * x <= 2000.
    const HVFloatRange range(0, 100);
    // A direction of -1 says that the probe is too low and sends the search upward, 1 sends it
    // down: 50 squared is 2500, so that probe answers 1. Some 20 halvings bring 100 below 0.0001,
    // which leaves room under the limit of 40 steps.
    int steps = 0;
    const double found = range.findValueBinaryUsingBlock(
        [&](const std::shared_ptr<HVMutableFloatRange> &probe, bool *, long *direction) {
            ++steps;
            *direction = probe->location() * probe->location() <= 2000 ? -1 : 1;
        });
    EXPECT_NEAR(found, std::sqrt(2000.0), 0.0001);
    EXPECT_LT(steps, 40);

    // Stopping at the first probe answers its location, the middle of the range, without a
    // direction having been set.
    const double first = range.findValueBinaryUsingBlock(
        [](const std::shared_ptr<HVMutableFloatRange> &, bool *stop, long *) { *stop = true; });
    EXPECT_EQ(first, 50);
}

TEST(HVFloatRange, CopiesEqualityAndDescription)
{
    auto immutable = HVFloatRange::floatRangeWithLocation(1, 2);
    // Copying an immutable range may answer the same object, since its values cannot change.
    EXPECT_EQ(immutable->copy(), immutable);

    auto mutableRange = HVMutableFloatRange::floatRangeWithLocation(1, 2);
    auto attributes = std::make_shared<QVariantMap>(QVariantMap{{QStringLiteral("key"), 1}});
    mutableRange->setAttributes(attributes);
    mutableRange->setValueRange(HVFloatRange::floatRangeAll());
    // A mutable range gets a new object with its own attribute map, while the value range is
    // shared with the original. Equality ignores both extras: the copy equals a plain range with
    // the same location and length.
    auto copy = mutableRange->copy();
    EXPECT_NE(copy, std::static_pointer_cast<HVFloatRange>(mutableRange));
    EXPECT_TRUE(copy->isMutable());
    EXPECT_NE(copy->attributes(), attributes);
    EXPECT_EQ(*copy->attributes(), *attributes);
    EXPECT_EQ(copy->valueRange(), HVFloatRange::floatRangeAll());
    EXPECT_TRUE(copy->isEqual(immutable.get()));
    // Without attributes the copy still holds an empty map, not a null pointer.
    EXPECT_TRUE(HVMutableFloatRange().copy()->attributes()->isEmpty());

    auto mutableCopy = immutable->mutableCopy();
    EXPECT_TRUE(mutableCopy->isMutable());
    EXPECT_TRUE(mutableCopy->isEqual(immutable.get()));
    mutableCopy->setLength(3);
    EXPECT_FALSE(mutableCopy->isEqual(immutable.get()));
    EXPECT_FALSE(immutable->isEqual(nullptr));

    // Numbers are rounded to three decimals, 1.23456 to 1.235. The comparison covers the end of
    // the text and leaves its beginning open.
    EXPECT_TRUE(HVFloatRange(1.23456, 2).description().endsWith(QStringLiteral("loc: 1.235 length: 2.000")));
}

TEST(HVFloatRange, PropertiesAreKeyValues)
{
    // Keys also reach derived values: maxValue is 2 + 3 = 5. Writing minValue by key acts like the
    // setter and keeps that maximum, so the length grows to 4.
    auto range = HVMutableFloatRange::floatRangeWithLocation(2, 3);
    EXPECT_EQ(range->valueForKey(QStringLiteral("maxValue")).toDouble(), 5);
    EXPECT_EQ(range->valueForKey(QStringLiteral("isEmpty")).toBool(), false);
    range->setValueForKey(1.0, QStringLiteral("minValue"));
    EXPECT_EQ(itemsOf(*range), Range(1, 4));
    EXPECT_EQ(range->className(), QStringLiteral("HVMutableFloatRange"));
}

} // namespace
