/*
 * Feeds short series to the calculator and collects, per index, the MACD, its signal line and the
 * crossing signal. The short and long averages use the K and D intervals, and the signal line
 * averages S values of MACD. A line has no value until its window is full, so each starts later
 * than the one it is built on.
 */
#include "MACDCalculator.h"

#include "IndicatorSeries.h"
#include "OutputCapture.h"

#include <gtest/gtest.h>

namespace {

// Parallel lists: entry i of each belongs to the i-th callback. The index is recorded separately
// because it follows the range's location and need not equal i.
struct Result
{
    std::vector<std::size_t> indexes;
    std::vector<int> crossingSignals;
    std::vector<double> macd;
    std::vector<double> signalLine;
};

Result enumerate(MACDCalculator &calculator)
{
    Result result;
    calculator.enumerateResults([&](std::size_t index, int signal, double macd, double signalLine) {
        result.indexes.push_back(index);
        result.crossingSignals.push_back(signal);
        result.macd.push_back(macd);
        result.signalLine.push_back(signalLine);
    });
    return result;
}

// A straight line makes the expected lag of an average easy to work out: an average over N values
// trails by (N - 1) / 2 steps.
std::vector<double> ramp(std::size_t count, double step = 1)
{
    std::vector<double> values(count);
    for (std::size_t i = 0; i < count; ++i)
        values[i] = double(i) * step;
    return values;
}

TEST(MACDCalculator, LinesStartAfterTheirWindows)
{
    MACDCalculator calculator;
    calculator.setIntervalK(3);
    calculator.setIntervalD(5);
    calculator.setIntervalS(2);
    calculator.setDataBlock(seriesOf(ramp(10)));
    calculator.setIndexRange(NSMakeRange(0, 10));
    const Result result = enumerate(calculator);
    ASSERT_EQ(result.indexes.size(), 10u);
    // On a straight line the short average lags by 1, the long one by 2: MACD is 1 throughout.
    EXPECT_TRUE(sameSeries(result.macd, {NaN, NaN, NaN, NaN, 1, 1, 1, 1, 1, 1})) << qPrintable(seriesText(result.macd));
    // MACD first exists at index 4, when five values are in, and the signal line needs two of
    // those, so it starts at 5.
    EXPECT_TRUE(sameSeries(result.signalLine, {NaN, NaN, NaN, NaN, NaN, 1, 1, 1, 1, 1}))
        << qPrintable(seriesText(result.signalLine));
    EXPECT_EQ(result.crossingSignals, std::vector<int>(10, 0));
    // This accessor counts from the first MACD value and not from the start of the series. Indexes
    // 4 to 9 give six values, numbered 0 to 5, so 6 is past the end.
    EXPECT_DOUBLE_EQ(calculator.macdAtIndex(0), 1);
    EXPECT_TRUE(std::isnan(calculator.macdAtIndex(6)));

    // A second enumeration over another series starts from fresh averages.
    calculator.setDataBlock(seriesOf(ramp(10, 2)));
    const Result doubled = enumerate(calculator);
    EXPECT_TRUE(sameSeries(doubled.macd, {NaN, NaN, NaN, NaN, 2, 2, 2, 2, 2, 2})) << qPrintable(seriesText(doubled.macd));

    // A range starting later reports from its own location.
    calculator.setIndexRange(NSMakeRange(3, 4));
    const Result later = enumerate(calculator);
    EXPECT_EQ(later.indexes, (std::vector<std::size_t>{3, 4, 5, 6}));
    // The range holds four values and the long window needs five. Values before the range are not
    // borrowed to fill it.
    EXPECT_TRUE(sameSeries(later.macd, {NaN, NaN, NaN, NaN}));
}

TEST(MACDCalculator, SignalWhenMACDCrossesItsSignalLine)
{
    // A rise that levels off and falls: MACD falls below its signal line at 8 and rises above
    // it again at 15.
    const std::vector<double> values{0, 0, 0, 1, 3, 6, 10, 11, 11.5, 11, 10, 8, 5, 1, 0, 0};
    MACDCalculator calculator;
    calculator.setIntervalK(2);
    calculator.setIntervalD(4);
    calculator.setIntervalS(3);
    calculator.setDataBlock(seriesOf(values));
    calculator.setIndexRange(NSMakeRange(0, values.size()));
    const Result result = enumerate(calculator);
    // A signal appears only at the step where the lines cross, 2 for falling below and 1 for
    // rising above.
    std::vector<int> expected(values.size(), 0);
    expected[8] = 2;
    expected[15] = 1;
    EXPECT_EQ(result.crossingSignals, expected);
    // The short average is 0 + (1 - 0) * 2 / 3 = 0.6667 and the long one starts as the mean 0.25,
    // which leaves 0.4167. The signal line likewise starts as a mean, of 0.4167, 0.8722 and
    // 1.5307.
    EXPECT_NEAR(result.macd[3], 0.4167, 1e-4);
    EXPECT_NEAR(result.signalLine[5], 0.94, 1e-2);
    EXPECT_NEAR(result.macd[15], -1.464, 1e-3);
}

TEST(MACDCalculator, Reports)
{
    OutputCapture capture;
    MACDCalculator calculator;
    calculator.setIntervalK(4);
    calculator.setIntervalD(3);
    calculator.setIntervalS(5);
    calculator.setIndexRange(NSMakeRange(0, 3));
    // Every setting is wrong at once and each must leave its own report, so one failed check may
    // not hide the others.
    calculator.enumerateResults({});
    const QByteArray reports = capture.standardError();
    EXPECT_TRUE(reports.contains("#ensure failed for block")) << reports.constData();
    EXPECT_TRUE(reports.contains("self.intervalD > self.intervalK (3 > 4)")) << reports.constData();
    EXPECT_TRUE(reports.contains("self.intervalS < MAX(self.intervalD, self.intervalK) (5 < 4)")) << reports.constData();
    EXPECT_TRUE(reports.contains("#ensure failed for self.dataBlock != nil")) << reports.constData();
}

} // namespace
