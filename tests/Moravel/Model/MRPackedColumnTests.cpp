// A packed column gives back every value bit for bit: narrow while the codec keeps the value,
// wide from the first value it would not keep. Columns cut from one another share values until
// one changes, and a change never shows through another column.

#include "MRPackedColumn.h"
#include "MRWorkoutSamples.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>
#include <vector>

namespace MRPackedColumnTests {

std::uint64_t bits(double value)
{
    return std::bit_cast<std::uint64_t>(value);
}

using Real = MRPackedColumn<double, MRPackedColumnCodec::AsFloat>;
using Degrees = MRPackedColumn<double, MRPackedColumnCodec::AsSemicircles>;
using Seconds = MRPackedColumn<double, MRPackedColumnCodec::AsWholeSeconds>;

// Appends in index order, giving each call the index the value is to take and the final number of
// values.
template<typename Column>
Column columnOf(const std::vector<double> &values)
{
    Column column;
    for (std::size_t i = 0; i < values.size(); ++i)
        column.append(values[i], qsizetype(i), qsizetype(values.size()));
    return column;
}

// Checks only the first values.size() entries, so a column that ran on past them would still pass,
// and an empty list checks nothing.
template<typename Column>
void expectSameValues(const Column &column, const std::vector<double> &values)
{
    for (std::size_t i = 0; i < values.size(); ++i)
        EXPECT_EQ(bits(column.at(qsizetype(i))), bits(values[i])) << "value " << i;
}

constexpr double Inf = std::numeric_limits<double>::infinity();
const double NaN = std::numeric_limits<double>::quiet_NaN();
// A FIT latitude: a whole number of semicircles.
const double Semicircles = 572123456 * MRPackedColumnCodec::AsSemicircles::DegreesPerSemicircle;

// staysNarrow is the width expected of the whole column. It has no effect when the values are all
// the same, because such a column is expected to take no bytes.
struct Case
{
    const char *what;
    std::vector<double> values;
    bool staysNarrow;
};

TEST(MRPackedColumn, AFloatColumnKeepsEveryValueAndWidensOnlyForOneAFloatWouldChange)
{
    // double(413.1f) is rounded to a float first, so the trip back to a float loses nothing; a
    // plain 413.1 would widen the column. 1e39 is past the largest float, about 3.4e38. Infinity
    // and NaN are expected wide although a float has both. In the last case 1.1f is already stored
    // when 1.1 forces the widening, and must come through it unchanged.
    const std::vector<Case> cases = {
        {"altitudes a device wrote as floats", {412.5, 412.75, double(413.1f), -12.25}, true},
        {"one value throughout", {7, 7, 7, 7}, true},
        {"minus zero after zero", {0, -0.0, 1}, true},
        {"a double no float holds", {1, 2, 0.1}, false},
        {"beyond a float's range", {1, 1e39}, false},
        {"infinity", {1, Inf}, false},
        {"NaN", {1, NaN, 2}, false},
        {"a float before a wide value and after", {double(1.1f), 1.1, double(2.2f)}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Real column = columnOf<Real>(c.values);
        expectSameValues(column, c.values);
        const bool allSame =
            std::all_of(c.values.cbegin(), c.values.cend(), [&](double v) { return bits(v) == bits(c.values[0]); });
        // One value the codec cannot keep widens all of them: {1, 2, 0.1} takes 3 * 8 = 24 bytes,
        // while the four altitudes take 4 * 4 = 16.
        if (allSame)
            EXPECT_EQ(column.byteSize(), 0u);
        else
            EXPECT_EQ(column.byteSize(), c.values.size() * (c.staysNarrow ? sizeof(float) : sizeof(double)));
    }
}

TEST(MRPackedColumn, DegreesAndSecondsStayNarrowOnlyForWhatTheFileForm)
{
    struct DegreesCase
    {
        const char *what;
        std::vector<double> values;
        bool staysNarrow;
    };
    // 180 degrees is 2^31 semicircles, and a 32-bit integer ends at 2^31 - 1. An integer has no
    // minus zero, so -0.0 would come back as 0 with other bits. Each list holds at least two
    // different values, so the zero-byte case of a common value does not arise here.
    const std::vector<DegreesCase> degrees = {
        {"semicircles of a FIT file", {Semicircles, -Semicircles, 0}, true},
        {"degrees of a GPX file", {Semicircles, 48.1234567}, false},
        {"the antimeridian, one past the largest semicircle", {Semicircles, 180}, false},
        {"minus zero", {Semicircles, -0.0}, false},
        {"NaN", {Semicircles, NaN}, false},
    };
    for (const DegreesCase &c : degrees) {
        SCOPED_TRACE(c.what);
        const Degrees column = columnOf<Degrees>(c.values);
        expectSameValues(column, c.values);
        EXPECT_EQ(column.byteSize(), c.values.size() * (c.staysNarrow ? sizeof(std::int32_t) : sizeof(double)));
    }
    // 4'000'000'000 is a whole number but lies above 2'147'483'647, the largest signed 32-bit
    // value.
    const std::vector<DegreesCase> seconds = {
        {"whole seconds of a 1 Hz recording", {1'000'000'000, 1'000'000'001, 1'000'000'003}, true},
        {"a fraction of a second", {1'000'000'000, 1'000'000'000.5}, false},
        {"beyond 32 bits", {1, 4'000'000'000.0}, false},
        {"minus zero", {1, -0.0}, false},
    };
    for (const DegreesCase &c : seconds) {
        SCOPED_TRACE(c.what);
        const Seconds column = columnOf<Seconds>(c.values);
        expectSameValues(column, c.values);
        EXPECT_EQ(column.byteSize(), c.values.size() * (c.staysNarrow ? sizeof(std::int32_t) : sizeof(double)));
    }
}

TEST(MRPackedColumn, AChangeInASliceOrItsParentLeavesTheOtherAsItWas)
{
    const std::vector<double> values = {10, 11, 12, 13, 14, 15};
    Real parent = columnOf<Real>(values);
    Real lap = parent.slice(2);
    // The two slices overlap: index 4 of the parent is lap.at(2) and also otherLap.at(0).
    const Real otherLap = parent.slice(4);

    // Index 1 of the lap is index 3 of the parent. A float keeps 99.5, so this change needs no
    // widening, and the parent must still read 13 there.
    lap.set(1, 99.5, 3);
    EXPECT_EQ(lap.at(0), 12);
    EXPECT_EQ(lap.at(1), 99.5);
    EXPECT_EQ(lap.at(2), 14);
    expectSameValues(parent, values);
    EXPECT_EQ(otherLap.at(0), 14);

    // A value no float keeps, set in the parent: the parent widens, the slices keep theirs.
    parent.set(4, 0.1, 6);
    // The append follows the widening, so the parent has to grow in its wide form while the slices
    // still read the earlier values.
    parent.append(16, 6, 7);
    EXPECT_EQ(parent.at(4), 0.1);
    EXPECT_EQ(parent.at(6), 16);
    EXPECT_EQ(otherLap.at(0), 14);
    EXPECT_EQ(otherLap.at(1), 15);
    EXPECT_EQ(lap.at(2), 14);
}

TEST(MRPackedColumn, ATransformOfASliceChangesItsValuesOnlyAndWidensWhereItMust)
{
    const std::vector<double> values = {1, 2, 3, 4, 5};
    const Real parent = columnOf<Real>(values);
    // A bytesPerValue of 0 means that the lap still shares the parent's values, not that it takes
    // no space.
    struct TransformCase
    {
        const char *what;
        double offset;
        std::vector<double> expected;
        std::size_t bytesPerValue;
    };
    // The sums are written out as 2 + 0.1 so that they round exactly as the lambda's addition
    // does, since the comparison is by bits.
    const std::vector<TransformCase> cases = {
        {"no change shares the values still", 0, {2, 3, 4}, 0},
        {"a shift a float keeps", 0.5, {2.5, 3.5, 4.5}, sizeof(float)},
        {"a shift no float keeps", 0.1, {2 + 0.1, 3 + 0.1, 4 + 0.1}, sizeof(double)},
    };
    for (const TransformCase &c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh slice for each case keeps one shift from adding to the last. It begins at index
        // 1, and the transform covers three values, so the parent's 1 and 5 lie outside it.
        Real lap = parent.slice(1);
        lap.transform(3, [&](double v) { return v + c.offset; });
        expectSameValues(lap, c.expected);
        expectSameValues(parent, values);
        if (c.bytesPerValue == 0) {
            // Compares which storage the two columns point to, not the numbers in it.
            EXPECT_EQ(lap.values, parent.values);
        } else {
            EXPECT_NE(lap.values, parent.values);
            EXPECT_EQ(lap.values->isWide, c.bytesPerValue == sizeof(double));
        }
    }
    // Widened at the second value: the first keeps its change.
    Real column = columnOf<Real>({1, 2, 3});
    // A float keeps 1.5 but not 2 + 0.1, so the widening comes after the first value has changed.
    // Starting again from the changed values would turn 1.5 into 1.6, and starting from the old
    // ones without transforming the first again would leave 1.
    column.transform(3, [](double v) { return v == 1 ? 1.5 : v + 0.1; });
    expectSameValues(column, {1.5, 2 + 0.1, 3 + 0.1});
    Real common = columnOf<Real>({7, 7, 7});
    common.transform(3, [](double v) { return v + 1; });
    expectSameValues(common, {8, 8, 8});
}

TEST(MRPackedColumn, ColumnsJoinOnlyWhenTheyAreRunsOfOneColumnInOrder)
{
    const Real recording = columnOf<Real>({1, 2, 3, 4, 5, 6});
    const Real first = recording.slice(0), second = recording.slice(2), third = recording.slice(4);
    // Each pair gives a column and the length of its run, and a run must end where the next
    // begins: 0 + 2 = 2, then 2 + 2 = 4.
    const auto joined = Real::joined({{&first, 2}, {&second, 2}, {&third, 2}});
    ASSERT_TRUE(joined.has_value());
    expectSameValues(*joined, {1, 2, 3, 4, 5, 6});
    // The joined run need not begin at the start of the recording.
    const auto fromTheSecond = Real::joined({{&second, 2}, {&third, 2}});
    ASSERT_TRUE(fromTheSecond.has_value());
    expectSameValues(*fromTheSecond, {3, 4, 5, 6});

    EXPECT_FALSE(Real::joined({{&first, 2}, {&third, 2}}).has_value()) << "a gap";
    EXPECT_FALSE(Real::joined({{&second, 2}, {&first, 2}}).has_value()) << "out of order";
    // Taken as one value, the first run ends at index 1, but the second begins at 2.
    EXPECT_FALSE(Real::joined({{&first, 1}, {&second, 2}}).has_value()) << "a run shorter than its place";
    // Holds the very numbers that would follow the first run, yet is refused: equal values do not
    // make it part of the same column.
    const Real other = columnOf<Real>({3, 4});
    EXPECT_FALSE(Real::joined({{&first, 2}, {&other, 2}}).has_value()) << "another recording";

    // Columns of one common value are the exception. They join across separate columns when that
    // value is the same, giving 2 + 3 = 5 sevens, but not with a different value or with a column
    // of differing values.
    const Real sevens = columnOf<Real>({7, 7}), moreSevens = columnOf<Real>({7, 7, 7}), eights = columnOf<Real>({8});
    const auto commons = Real::joined({{&sevens, 2}, {&moreSevens, 3}});
    ASSERT_TRUE(commons.has_value());
    expectSameValues(*commons, {7, 7, 7, 7, 7});
    EXPECT_FALSE(Real::joined({{&sevens, 2}, {&eights, 1}}).has_value());
    EXPECT_FALSE(Real::joined({{&sevens, 2}, {&first, 2}}).has_value());
}

TEST(MRPackedColumn, ACommonValueSpreadsWhenASampleDiffers)
{
    Real column;
    column.append(5, 0, 4);
    column.append(5, 1, 4);
    column.append(5, 2, 4);
    EXPECT_EQ(column.byteSize(), 0u);
    column.set(1, 5, 3);
    EXPECT_EQ(column.byteSize(), 0u) << "setting the same value changes nothing";
    // The three fives took no bytes until now, so each must be written out before the 6 is stored.
    column.append(6, 3, 4);
    expectSameValues(column, {5, 5, 5, 6});
    Real spread;
    for (int i = 0; i < 3; ++i)
        spread.append(-0.0, i, 3);
    // 0 == -0.0 is true, so a check for the same value made with == would drop this change and the
    // last value would read -0.0.
    spread.set(2, 0, 3);
    expectSameValues(spread, {-0.0, -0.0, 0});
}

// A lap's samples cut from its workout's recording read the same values, and an edit of the
// lap's (a distance worked out again) does not reach the workout's.
TEST(MRWorkoutSamples, ALapsRunOfSamplesSharesTheRecordingUntilOneChanges)
{
    MRWorkoutSamples samples;
    samples.reserve(5);
    for (int i = 0; i < 5; ++i) {
        MRWorkoutSamples::Sample sample;
        sample.position.lon = Semicircles + i * MRPackedColumnCodec::AsSemicircles::DegreesPerSemicircle;
        sample.position.lat = Semicircles;
        sample.position.alt = 100 + i * 0.25;
        sample.position.time = 1'000'000'000 + i;
        sample.position.distance = i * 2.5;
        sample.heartRate = std::uint64_t(120 + i);
        samples.append(sample);
    }
    const auto lap = samples.samplesAtIndexes({1, 2, 3});
    // The indexes are neither adjacent nor ascending, and the result keeps the order asked for:
    // sample 4 with heart rate 124, then sample 0 with 120.
    const auto scattered = samples.samplesAtIndexes({4, 0});
    ASSERT_EQ(lap->count(), 3);
    for (qsizetype i = 0; i < 3; ++i) {
        EXPECT_EQ(bits(lap->positionAt(i).lon), bits(samples.positionAt(i + 1).lon));
        EXPECT_EQ(bits(lap->positionAt(i).alt), bits(samples.positionAt(i + 1).alt));
        EXPECT_EQ(lap->timeAt(i), samples.timeAt(i + 1));
        EXPECT_EQ(lap->heartRateAt(i), samples.heartRateAt(i + 1));
    }
    EXPECT_EQ(scattered->heartRateAt(0), 124u);
    EXPECT_EQ(scattered->heartRateAt(1), 120u);

    lap->setDistanceAt(0, 0.1);
    // Index 2 of the lap is sample 3 of the recording, which must keep 1'000'000'003, and the
    // lap's own neighbour at index 1 must keep its time too.
    lap->setTimeAt(2, 7);
    EXPECT_EQ(lap->distanceAt(0), 0.1);
    EXPECT_EQ(samples.distanceAt(1), 2.5);
    EXPECT_EQ(samples.timeAt(3), 1'000'000'003);
    EXPECT_EQ(lap->timeAt(1), 1'000'000'002);
}

} // namespace MRPackedColumnTests
