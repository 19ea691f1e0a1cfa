/*
 * Checks free functions that round a range to a grid, compute an arc cosine and an angle in
 * degrees, and work out compound growth. HVMissingValue is the result wherever the arguments allow
 * no answer. Two tests also read the captured standard error, where failed argument checks are
 * reported.
 */
#include "HVCollectionValues.h"
#include "HVNumericFunctions.h"

#include "OutputCapture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(HVNumericFunctions, GridRoundingPicksTheFirstStepThatCoversTheRange)
{
    struct Case
    {
        double min, max;
        int splits;
        std::initializer_list<double> steps;
        double step, roundedMin, roundedMax;
    };
    // A step fits when the minimum, rounded down to a multiple of it, plus splits times the step
    // reaches the maximum. For 3 to 47 in 5 splits, step 5 covers 0 to 25 and step 10 covers 0 to
    // 50, so 10 is chosen. The rounded maximum uses all the splits: -10 plus 4 times 10 gives 30,
    // although 20 would cover 12.
    const Case cases[] = {
        {3, 47, 5, {1, 2, 5, 10, 20, HVMissingValue}, 10, 0, 50},
        {3, 47, 5, {1, 2, 5, 10, 20}, 10, 0, 50},
        {-7, 12, 4, {1, 5, 10}, 10, -10, 30}, // 5 reaches only to 10
        {3, 470, 5, {1, 2, 5, 10, 20}, HVMissingValue, HVMissingValue, HVMissingValue},
        // The marker ends the list early.
        {3, 47, 5, {1, HVMissingValue, 10}, HVMissingValue, HVMissingValue, HVMissingValue},
    };
    for (const Case &c : cases) {
        // Copies, because the function writes the rounded ends back through its pointers; when no
        // step fits, both become HVMissingValue.
        double min = c.min;
        double max = c.max;
        EXPECT_EQ(HVRoundDoubleRangeWithGridSplits(&min, &max, c.splits, c.steps), c.step) << c.min << " " << c.max;
        EXPECT_EQ(min, c.roundedMin);
        EXPECT_EQ(max, c.roundedMax);
    }
}

TEST(HVNumericFunctions, GridRoundingReportsBadArguments)
{
    OutputCapture capture;
    double max = 1;
    // A null pointer and a split count of 0 in the same call are both reported, and the call still
    // returns.
    EXPECT_EQ(HVRoundDoubleRangeWithGridSplits(nullptr, &max, 0, {1}), HVMissingValue);
    double min = 5;
    HVRoundDoubleRangeWithGridSplits(&min, &max, 2, {1});
    const QByteArray log = capture.standardError();
    EXPECT_TRUE(log.contains("#ensure failed for min != ((void *)0)")) << log.constData();
    EXPECT_TRUE(log.contains("#ensure failed for num > 0")) << log.constData();
    EXPECT_TRUE(log.contains("#ensure failed for !(*min > *max)")) << log.constData();
}

TEST(HVNumericFunctions, AcosIsExactNearItsSpecialValues)
{
    // Inputs very close to -1, 0 and 1 give the exact result, hence EXPECT_EQ. The plain arc
    // cosine of 1 - 1e-10 would be about 1.4e-5, not 0.
    EXPECT_EQ(l_acos(-1 + 1e-10), M_PI);
    EXPECT_EQ(l_acos(5e-10), M_PI / 2);
    EXPECT_EQ(l_acos(1 - 1e-10), 0);
    EXPECT_DOUBLE_EQ(l_acos(0.5), std::acos(0.5));
}

TEST(HVNumericFunctions, AngleBetweenVectors)
{
    // Common point at the origin.
    EXPECT_NEAR(HVAngleBetweenVectors(0, 0, 1, 0, 1, 0), 0, 1e-9);
    EXPECT_NEAR(HVAngleBetweenVectors(0, 0, 1, 0, 0, 1), 90, 1e-9);
    EXPECT_NEAR(HVAngleBetweenVectors(0, 0, 1, 0, -1, 0), 180, 1e-9);
    // The first point is the common one, so the vectors here are (1, 0) and (1, 1).
    EXPECT_NEAR(HVAngleBetweenVectors(5, 5, 6, 5, 6, 6), 45, 1e-9);
    // A negative cross-term sum puts the angle on the far side of the circle.
    EXPECT_NEAR(HVAngleBetweenVectors(0, 0, 1, 0, 1, -1), 359.9 - 45, 1e-9);
    // The cross terms are added, 1 * 0 + 1 * 1 = 1, so the result stays at 45 although the second
    // vector lies clockwise from the first.
    EXPECT_NEAR(HVAngleBetweenVectors(0, 0, 1, 1, 1, 0), 45, 1e-9);
    // A zero vector has no angle.
    EXPECT_NEAR(HVAngleBetweenVectors(0, 0, 0, 0, 1, 0), 90, 1e-9);
}

TEST(HVNumericFunctions, CompoundGrowth)
{
    // 100 grows to 121 in two cycles at 0.1, since 100 * 1.1 * 1.1 = 121.
    EXPECT_NEAR(HVGrowthRate(100, 121, 2), 0.1, 1e-12);
    EXPECT_EQ(HVGrowthRate(0, 121, 2), HVMissingValue);
    EXPECT_EQ(HVGrowthRate(100, HVMissingValue, 2), HVMissingValue);
    // Opposite signs are shifted: from -10 to 10 reads as from 1 to 21.
    EXPECT_NEAR(HVGrowthRate(-10, 10, 1), 20, 1e-12);
    // The same shift the other way round reads as from 21 to 1.
    EXPECT_NEAR(HVGrowthRate(10, -10, 1), 1.0 / 21 - 1, 1e-12);
    EXPECT_EQ(HVGrowthRate(100, 121, 0), HVMissingValue);

    // Growth inside a cycle is linear: 110 after one cycle, then 5.5 of the next 11 gives 1.5. A
    // logarithm would give about 1.512.
    EXPECT_NEAR(HVCyclesToGrow(100, 0.1, 115.5), 1.5, 1e-12);
    // The start is already above the target, so no cycle is needed.
    EXPECT_EQ(HVCyclesToGrow(200, 0.1, 115.5), 0);
    EXPECT_EQ(HVCyclesToGrow(100, -0.1, 115.5), HVMissingValue);
    EXPECT_EQ(HVCyclesToGrow(0, 0.1, 115.5), HVMissingValue);
    EXPECT_EQ(HVCyclesToGrow(100, 0, 115.5), HVMissingValue);

    EXPECT_NEAR(HVFutureValueForGrowthRate(2, 100, 0.1), 121, 1e-9);
    EXPECT_NEAR(HVPresentValueForGrowthRate(2, 121, 0.1), 100, 1e-9);
    EXPECT_EQ(HVFutureValueForGrowthRate(0, 100, 0.1), 100);
}

TEST(HVNumericFunctions, ReachingTheFutureValueExactlyIsReported)
{
    OutputCapture capture;
    // Doubling 100 lands exactly on 200 after one cycle. The result is 1, but the check asks for a
    // value above the target and 200 > 200 is false, so a report is written as well.
    EXPECT_EQ(HVCyclesToGrow(100, 1, 200), 1);
    EXPECT_TRUE(capture.standardError().contains("#ensure failed for currentValue > futureValue"));
}

} // namespace
