/*
 * Checks simple and exponential averages, both enumerated over a range and advanced index by
 * index, and the signals for a series crossing its average. The helper average() sets up a
 * calculator, and enumerate() runs it and gathers the callbacks into lists. Both kinds of average
 * have no value until the interval is filled. The last test provokes the reports for wrong
 * settings.
 */
#include "MovingAverageCalculator.h"

#include "IndicatorSeries.h"
#include "OutputCapture.h"

#include <gtest/gtest.h>

namespace {

// Parallel lists with one entry per callback, in the order the calculator made the calls.
struct AverageResults
{
    std::vector<std::size_t> indexes;
    std::vector<int> crossingSignals;
    std::vector<double> averages;
};

AverageResults enumerate(MovingAverageCalculator &calculator)
{
    AverageResults result;
    calculator.enumerateResults([&](std::size_t index, int signal, double average) {
        result.indexes.push_back(index);
        result.crossingSignals.push_back(signal);
        result.averages.push_back(average);
    });
    return result;
}

// The caller owns the calculator and keeps it after enumerating, because the accessors are checked
// against the state that run left behind.
std::unique_ptr<MovingAverageCalculator> average(unsigned type, std::size_t interval, std::vector<double> values,
                                                 NSRange range)
{
    auto calculator = std::make_unique<MovingAverageCalculator>();
    calculator->setType(type);
    calculator->setInterval(interval);
    calculator->setDataBlock(seriesOf(std::move(values)));
    calculator->setIndexRange(range);
    return calculator;
}

TEST(MovingAverageCalculator, SimpleAndExponentialAverages)
{
    struct Case
    {
        unsigned type;
        std::size_t interval;
        std::vector<double> values;
        NSRange range;
        std::vector<double> expected;
    };
    // On a straight line both types agree, so the closing 9 is what tells them apart: the simple
    // average is (3 + 4 + 9) / 3, while the exponential one starts at the mean 2, moves halfway to
    // 4 giving 3, and halfway to 9 giving 6. With range {2, 2} only 5 and 7 take part, so index 3
    // is the first with an average.
    const Case cases[] = {
        {MovingAverageTypeSimple, 3, {1, 2, 3, 4}, {0, 4}, {NaN, NaN, 2, 3}},
        {MovingAverageTypeExponential, 3, {1, 2, 3, 4}, {0, 4}, {NaN, NaN, 2, 3}},
        {MovingAverageTypeSimple, 3, {1, 2, 3, 4, 9}, {0, 5}, {NaN, NaN, 2, 3, 16.0 / 3}},
        {MovingAverageTypeExponential, 3, {1, 2, 3, 4, 9}, {0, 5}, {NaN, NaN, 2, 3, 6}},
        {MovingAverageTypeSimple, 1, {5, 6, 7}, {0, 3}, {5, 6, 7}},
        {MovingAverageTypeExponential, 1, {5, 6, 7}, {0, 3}, {5, 6, 7}},
        // Reported from index 0 even when the range starts later.
        {MovingAverageTypeSimple, 2, {1, 3, 5, 7}, {2, 2}, {NaN, NaN, NaN, 6}},
        // A missing value leaves its window's mean to the others.
        {MovingAverageTypeSimple, 2, {1, NaN, 5}, {0, 3}, {NaN, 1, 5}},
    };
    for (const Case &c : cases) {
        auto calculator = average(c.type, c.interval, c.values, c.range);
        const AverageResults result = enumerate(*calculator);
        EXPECT_TRUE(sameSeries(result.averages, c.expected)) << qPrintable(seriesText(result.averages));
        for (std::size_t i = 0; i < result.indexes.size(); ++i) {
            EXPECT_EQ(result.indexes[i], i);
            // The accessor takes the same index the callback reported, including those still
            // without an average.
            EXPECT_TRUE(sameSeries({calculator->maAtIndex(i)}, {c.expected[i]}));
        }
    }
    // The multiplier is 2 / (3 + 1) and needs neither data nor a range.
    EXPECT_DOUBLE_EQ(average(MovingAverageTypeExponential, 3, {}, {0, 0})->emaMultiplier(), 0.5);
}

TEST(MovingAverageCalculator, StepwiseExponentialMatchesEnumeration)
{
    // The range starts empty, and each calculateForIndex call extends it by one, up to {0, 5}. The
    // indexes go up in order because each exponential average builds on the one before.
    auto calculator = average(MovingAverageTypeExponential, 3, {1, 2, 3, 4, 9}, {0, 0});
    std::vector<double> stepwise;
    for (std::size_t i = 0; i < 5; ++i)
        stepwise.push_back(calculator->calculateForIndex(i));
    EXPECT_TRUE(sameSeries(stepwise, {NaN, NaN, 2, 3, 6})) << qPrintable(seriesText(stepwise));
    EXPECT_EQ(calculator->indexRange(), NSMakeRange(0, 5));
    // The source has no value past its end, which reads as NaN and not as 0.
    EXPECT_TRUE(std::isnan(calculator->valueAtIndex(7)));
    EXPECT_DOUBLE_EQ(calculator->valueAtIndex(4), 9);
}

TEST(MovingAverageCalculator, CrossingSignals)
{
    // A value line 3, 1, 3 against a reference that stays at 2.
    int last = 0;
    // The arguments are reference and value at the earlier step, then reference and value at the
    // later one. Going from 3 to 1 across 2 falls below and gives 2; going back up gives 1.
    EXPECT_EQ(MovingAverageCrossingSignal(2, 3, 2, 1, &last), 2);
    EXPECT_EQ(MovingAverageCrossingSignal(2, 1, 2, 3, &last), 1);
    // The same crossing twice in a row reports once; touching is no crossing.
    EXPECT_EQ(MovingAverageCrossingSignal(2, 1, 2, 3, &last), 0);
    EXPECT_EQ(last, 1);
    // The value starts on the reference and then leaves it, which is no crossing. This also clears
    // the remembered signal, whereas a suppressed repeat keeps it.
    EXPECT_EQ(MovingAverageCrossingSignal(2, 2, 2, 3, &last), 0);
    EXPECT_EQ(last, 0);

    // The series against its own average: 3 1 3 1 with N = 2 crosses at every step after the
    // first, and the signal keeps its last value where nothing crosses.
    auto calculator = average(MovingAverageTypeSimple, 2, {3, 1, 3, 1, 1, 1}, {0, 6});
    const AverageResults result = enumerate(*calculator);
    // The averages are none, 2, 2, 2, 1, 1. Index 1 has no earlier average to compare with, index
    // 2 rises above, index 3 falls below, and at 4 and 5 the value equals the average.
    EXPECT_EQ(result.crossingSignals, (std::vector<int>{0, 0, 1, 2, 0, 0}));
}

TEST(MovingAverageCalculator, Reports)
{
    OutputCapture capture;
    auto calculator = average(MovingAverageTypeSimple, 0, {1, 2}, {0, 2});
    const AverageResults result = enumerate(*calculator);
    // With an interval of 0 the enumeration still calls back for each index, just without
    // averages.
    EXPECT_TRUE(sameSeries(result.averages, {NaN, NaN}));
    calculator->setDataBlock({});
    // A valid interval from here on leaves the missing source and the missing block as the things
    // to report.
    calculator->setInterval(1);
    calculator->enumerateResults({});
    EXPECT_TRUE(std::isnan(calculator->maAtIndex(0)));
    // Stepping by index is meant for the exponential type, and this calculator is a simple one, so
    // the call leaves a report.
    calculator->calculateForIndex(0);
    const QByteArray reports = capture.standardError();
    EXPECT_TRUE(reports.contains("self.interval > 0 (0 > 0)")) << reports.constData();
    EXPECT_TRUE(reports.contains("#ensure failed for block")) << reports.constData();
    EXPECT_TRUE(reports.contains("#ensure failed for self.dataBlock != nil")) << reports.constData();
    EXPECT_TRUE(reports.contains("#ensure failed for self.type == MovingAverageTypeExponential")) << reports.constData();
}

} // namespace
