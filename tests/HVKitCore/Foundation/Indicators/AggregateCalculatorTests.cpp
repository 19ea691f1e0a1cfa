/*
 * Runs the calculator's aggregate types 0 to 4 over small lists, with ranges given as location and
 * length. Entries without a value are left out of the count as well as the sum. The percentile
 * tests follow the sorted copy the calculator keeps for its latest range, and the last test
 * collects the reports for bad setups.
 */
#include "AggregateCalculator.h"

#include "IndicatorSeries.h"
#include "OutputCapture.h"

#include <gtest/gtest.h>

namespace {

// Each call builds a new calculator, so no sorted values carry over from one case to the next.
double aggregate(unsigned type, std::vector<double> values, NSRange range)
{
    AggregateCalculator calculator(type, seriesOf(std::move(values)));
    return calculator.calculateForRange(range);
}

TEST(AggregateCalculator, AggregatesSkipIndexesWithoutValue)
{
    // Four values count: least 1, greatest 7, mean 14 / 4 = 3.5, and median (2 + 4) / 2 = 3.
    const std::vector<double> values{4, NaN, 1, 7, 2};
    const NSRange all = NSMakeRange(0, 5);
    EXPECT_DOUBLE_EQ(aggregate(0, values, all), 1);
    EXPECT_DOUBLE_EQ(aggregate(1, values, all), 7);
    EXPECT_DOUBLE_EQ(aggregate(2, values, all), 3.5);
    EXPECT_DOUBLE_EQ(aggregate(3, values, all), 3);
    // Location 2 and length 2 cover 1 and 7, whose mean is 4.
    EXPECT_DOUBLE_EQ(aggregate(2, values, NSMakeRange(2, 2)), 4);

    // Nothing to compute from.
    const std::vector<double> missing{NaN, NaN};
    for (const unsigned type : {0u, 1u, 2u, 3u})
        EXPECT_TRUE(std::isnan(aggregate(type, missing, NSMakeRange(0, 2)))) << type;
    EXPECT_EQ(aggregate(4, missing, NSMakeRange(0, 2)), 0);
    EXPECT_EQ(aggregate(4, {5}, NSMakeRange(0, 1)), 0);
    EXPECT_EQ(aggregate(4, {1, 3}, NSMakeRange(0, 0)), 0);
    // The squares are divided by the count, not by one less: (1 + 1) / 2 = 1.
    EXPECT_DOUBLE_EQ(aggregate(4, {1, 3}, NSMakeRange(0, 2)), 1);
    // Returns the root despite its name: the squares sum to 8, and 8 / 4 = 2.
    EXPECT_DOUBLE_EQ(AggregateCalculator::varianceForRange(NSMakeRange(0, 4), seriesOf({2, 4, 4, 6})), std::sqrt(2.0));
}

TEST(AggregateCalculator, MedianAndPercentiles)
{
    EXPECT_DOUBLE_EQ(aggregate(3, {1, 2, 3, 4}, NSMakeRange(0, 4)), 2.5);
    EXPECT_DOUBLE_EQ(aggregate(3, {5, 1, 3}, NSMakeRange(0, 3)), 3);

    std::vector<double> values{5, 1, 3};
    // The source reads the list by reference, so the test can change the series behind the
    // calculator's back.
    AggregateCalculator calculator(3, [&](std::size_t index, bool *noValue) {
        if (index >= values.size()) {
            *noValue = true;
            return 0.0;
        }
        return values[index];
    });
    EXPECT_DOUBLE_EQ(calculator.medValueForRange(NSMakeRange(0, 3), 0.5), 3);
    EXPECT_EQ(calculator.sortedDataArray(), (std::vector<double>{1, 3, 5}));
    EXPECT_EQ(calculator.sortedDataArrayRange(), NSMakeRange(0, 3));
    // The same range answers from the kept values even after the series changed.
    values = {100, 200, 300};
    EXPECT_DOUBLE_EQ(calculator.calculateForRange(NSMakeRange(0, 3)), 3);
    EXPECT_DOUBLE_EQ(calculator.sortedValueAtPercentile(0), 1);
    EXPECT_DOUBLE_EQ(calculator.sortedValueAtPercentile(1), 5);
    // Percentiles are fractions from 0 to 1, and lower arguments are held at the smallest value.
    EXPECT_DOUBLE_EQ(calculator.sortedValueAtPercentile(-3), 1);
    // Another range sorts again.
    EXPECT_DOUBLE_EQ(calculator.medValueForRange(NSMakeRange(1, 2), 0.5), 250);
    // The range in between replaced the kept values, so this sorts 100, 200, 300 anew.
    EXPECT_DOUBLE_EQ(calculator.medValueForRange(NSMakeRange(0, 3), 0.9), 300);
}

TEST(AggregateCalculator, Reports)
{
    OutputCapture capture;
    AggregateCalculator noSource(2);
    EXPECT_TRUE(std::isnan(noSource.calculateForRange(NSMakeRange(0, 0))));
    AggregateCalculator unknown(7, seriesOf({1}));
    EXPECT_TRUE(std::isnan(unknown.calculateForRange(NSMakeRange(0, 1))));
    const QByteArray reports = capture.standardError();
    EXPECT_TRUE(reports.contains("range.length > 0 (0 > 0)")) << reports.constData();
    EXPECT_TRUE(reports.contains("#ensure failed for self.dataBlock")) << reports.constData();
    EXPECT_TRUE(reports.contains("#ensure failed for switch(self.type):7")) << reports.constData();
}

} // namespace
