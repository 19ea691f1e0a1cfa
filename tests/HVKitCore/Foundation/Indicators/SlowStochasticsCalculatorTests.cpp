/*
 * Checks the fast %K line, the slow %D line and the signal given where they cross, over series of
 * closes with matching highs and lows. Fast %K places the close within the range of the last K
 * entries, slow %K averages D of those, and slow %D averages D of the slow %K values. Each stage
 * needs a filled window, so the lines start one after another. A calculator can be enumerated
 * again after its sources are replaced.
 */
#include "SlowStochasticsCalculator.h"

#include "IndicatorSeries.h"
#include "OutputCapture.h"

#include <gtest/gtest.h>

namespace {

// Parallel lists with one entry per callback. Slow %K is not passed to the callback and is read
// through its accessor instead.
struct StochasticsResults
{
    std::vector<std::size_t> indexes;
    std::vector<int> crossingSignals;
    std::vector<double> fastK;
    std::vector<double> slowD;
};

StochasticsResults enumerate(SlowStochasticsCalculator &calculator)
{
    StochasticsResults result;
    calculator.enumerateResults([&](std::size_t index, int signal, double fastK, double slowD) {
        result.indexes.push_back(index);
        result.crossingSignals.push_back(signal);
        result.fastK.push_back(fastK);
        result.slowD.push_back(slowD);
    });
    return result;
}

// Closes with highs one above and lows one below.
void setSeries(SlowStochasticsCalculator &calculator, const std::vector<double> &close)
{
    // The margin keeps high and low apart even when the closes stand still, so fast %K has a value
    // in each full window.
    std::vector<double> high = close;
    std::vector<double> low = close;
    for (double &value : high)
        value += 1;
    for (double &value : low)
        value -= 1;
    calculator.setDataBlock(seriesOf(close));
    calculator.setDataBlockHigh(seriesOf(high));
    calculator.setDataBlockLow(seriesOf(low));
}

TEST(SlowStochasticsCalculator, LinesStartAfterTheirWindows)
{
    SlowStochasticsCalculator calculator;
    calculator.setIntervalK(3);
    calculator.setIntervalD(2);
    // Rising by one: the close sits at 3/4 of the window's range.
    setSeries(calculator, {0, 1, 2, 3, 4, 5, 6});
    calculator.setIndexRange(NSMakeRange(0, 7));
    const StochasticsResults result = enumerate(calculator);
    EXPECT_EQ(result.indexes, (std::vector<std::size_t>{0, 1, 2, 3, 4, 5, 6}));
    // The first window has closes 0, 1, 2, so low is -1 and high is 3, and the close sits at (2 +
    // 1) / 4 = 75 percent. With K 3 and D 2, fast %K starts at index 2, slow %K at 3 and slow %D
    // at 4.
    EXPECT_TRUE(sameSeries(result.fastK, {NaN, NaN, 75, 75, 75, 75, 75})) << qPrintable(seriesText(result.fastK));
    EXPECT_TRUE(sameSeries(result.slowD, {NaN, NaN, NaN, NaN, 75, 75, 75})) << qPrintable(seriesText(result.slowD));
    // The accessors count from the first value of their own line. Slow %K has four values, so 3 is
    // its last; slow %D has three, so 3 is past its end.
    EXPECT_DOUBLE_EQ(calculator.fastKAtIndex(0), 75);
    EXPECT_DOUBLE_EQ(calculator.slowKAtIndex(3), 75);
    EXPECT_TRUE(std::isnan(calculator.slowDAtIndex(3)));

    // A flat window (high equals low) has no fast %K, and its smoothed values have none either.
    SlowStochasticsCalculator flat;
    flat.setIntervalK(3);
    flat.setIntervalD(2);
    flat.setDataBlock(seriesOf({1, 1, 1, 1, 2}));
    flat.setDataBlockHigh(seriesOf({1, 1, 1, 1, 2}));
    flat.setDataBlockLow(seriesOf({1, 1, 1, 1, 2}));
    flat.setIndexRange(NSMakeRange(0, 5));
    const StochasticsResults flatResult = enumerate(flat);
    // At indexes 2 and 3 the window spans nothing and there is no range to divide by. At index 4
    // it spans 1 to 2 with the close at the top, hence 100.
    EXPECT_TRUE(sameSeries(flatResult.fastK, {NaN, NaN, NaN, NaN, 100})) << qPrintable(seriesText(flatResult.fastK));
    EXPECT_TRUE(std::isnan(flat.slowKAtIndex(1)));

    // Enumerating again over another series starts its series afresh.
    setSeries(calculator, {6, 5, 4, 3, 2, 1, 0});
    const StochasticsResults falling = enumerate(calculator);
    // Each full window now has its close one above the low in a range of 4, hence 25. Leftovers
    // from the rising run would pull the first values up.
    EXPECT_TRUE(sameSeries(falling.slowD, {NaN, NaN, NaN, NaN, 25, 25, 25})) << qPrintable(seriesText(falling.slowD));
}

TEST(SlowStochasticsCalculator, SignalWhenFastKCrossesSlowD)
{
    // A rise that levels off and falls: fast %K drops below slow %D at 7.
    SlowStochasticsCalculator calculator;
    calculator.setIntervalK(3);
    calculator.setIntervalD(2);
    const std::vector<double> close{0, 0, 0, 1, 3, 6, 10, 11, 11.5, 11, 10, 8, 5};
    setSeries(calculator, close);
    calculator.setIndexRange(NSMakeRange(0, close.size()));
    const StochasticsResults result = enumerate(calculator);
    std::vector<int> expected(close.size(), 0);
    // At index 6 fast %K is 88.89 against a slow %D of 85.08; at 7 it is 85.71 against 87.30.
    // After that it stays below, so no further signal follows.
    expected[7] = 2;
    EXPECT_EQ(result.crossingSignals, expected);
    EXPECT_NEAR(result.fastK[3], 66.667, 1e-3);
    // Fast %K runs 50, 66.667, 80, so slow %K is 58.333 and then 73.333, and their mean is 65.833.
    EXPECT_NEAR(result.slowD[4], 65.833, 1e-3);
    EXPECT_NEAR(result.slowD[12], 20.714, 1e-3);
}

TEST(SlowStochasticsCalculator, Reports)
{
    OutputCapture capture;
    SlowStochasticsCalculator calculator;
    calculator.setIntervalK(2);
    // Equal intervals are already refused, as K must be strictly greater than D.
    calculator.setIntervalD(2);
    calculator.setIndexRange(NSMakeRange(0, 4));
    const StochasticsResults result = enumerate(calculator);
    // Without any source the enumeration still calls back for all four indexes, with no values in
    // them.
    EXPECT_TRUE(sameSeries(result.fastK, {NaN, NaN, NaN, NaN}));
    const QByteArray reports = capture.standardError();
    EXPECT_TRUE(reports.contains("self.intervalK > self.intervalD (2 > 2)")) << reports.constData();
    EXPECT_TRUE(reports.contains("#ensure failed for self.dataBlockHigh != nil")) << reports.constData();
    EXPECT_TRUE(reports.contains("#ensure failed for self.dataBlockLow != nil")) << reports.constData();
}

} // namespace
