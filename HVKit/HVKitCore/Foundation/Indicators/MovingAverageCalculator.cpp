#include "MovingAverageCalculator.h"

#include "HVDebug.h"
#include "IndicatorValues.h"

#include "Platform/Foundation/ClassRegistration.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

const auto movingAverageCalculatorRegistration =
    platform::ClassRegistration<MovingAverageCalculator, platform::Object>(QStringLiteral("MovingAverageCalculator"));

using IndicatorValues::NoValue;

} // namespace

int MovingAverageCrossingSignal(double previousReference, double previousValue, double reference, double value,
                                int *lastCrossing)
{
    const double before = previousReference - previousValue;
    const double now = reference - value;
    int crossing = 0;
    if (before > 0 && now < 0)
        crossing = 1;
    else if (before < 0 && now > 0)
        crossing = 2;
    if (crossing == *lastCrossing)
        return 0;
    *lastCrossing = crossing;
    return crossing;
}

void MovingAverageCalculator::ensureAggregators()
{
    if (_avgAggregator)
        return;
    // The window mean reads whatever source the calculator holds at the time.
    _avgAggregator = std::make_unique<AggregateCalculator>(2, [this](std::size_t index, bool *noValue) {
        if (!_dataBlock) {
            *noValue = true;
            return NoValue;
        }
        return _dataBlock(index, noValue);
    });
}

double MovingAverageCalculator::emaMultiplier() const
{
    return 2.0 / (double(_interval) + 1.0);
}

double MovingAverageCalculator::valueAtIndex(std::size_t index) const
{
    if (!_dataBlock)
        return NoValue;
    bool noValue = false;
    const double value = _dataBlock(index, &noValue);
    return noValue ? NoValue : value;
}

double MovingAverageCalculator::maAtIndex(std::size_t index) const
{
    return index < _ma.size() ? _ma[index] : NoValue;
}

void MovingAverageCalculator::storeAverage(std::size_t index, double average)
{
    if (index >= _ma.size())
        _ma.resize(index + 1, NoValue);
    _ma[index] = average;
}

void MovingAverageCalculator::enumerateResults(const ResultBlock &block)
{
    if (!block)
        hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for block");
    const bool hasInterval = hvdebug::compareIntegers(_interval, 0, std::greater<long long>(), "self.interval", ">",
                                                      "0", HV_CHECK_SITE(false));
    if (!_dataBlock)
        hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for self.dataBlock != nil");
    if (_indexRange.length == 0)
        return;
    ensureAggregators();
    const auto report = [&](std::size_t index, int signal, double average) {
        if (block)
            block(index, signal, average);
    };

    const std::size_t n = _interval;
    const std::size_t end = NSMaxRange(_indexRange);
    // Without a window no index ever has a full one.
    const std::size_t first = hasInterval ? _indexRange.location + n - 1 : end;
    for (std::size_t i = 0; i < std::min(first, end); ++i) {
        storeAverage(i, NoValue);
        report(i, 0, NoValue);
    }
    if (first >= end)
        return;

    const double k = emaMultiplier();
    double previousAverage = NoValue;
    double previousValue = NoValue;
    int signal = 0;
    int lastCrossing = 0;
    for (std::size_t i = first; i < end; ++i) {
        const double x = valueAtIndex(i);
        double average;
        if (_type == MovingAverageTypeExponential && i > first && !std::isnan(previousAverage))
            average = (x - previousAverage) * k + previousAverage;
        else
            average = _avgAggregator->calculateForRange(NSMakeRange(i + 1 - n, n));
        storeAverage(i, average);
        if (!std::isnan(previousAverage) && !std::isnan(previousValue) && !std::isnan(x) && !std::isnan(average))
            signal = MovingAverageCrossingSignal(previousAverage, previousValue, average, x, &lastCrossing);
        report(i, signal, average);
        previousAverage = average;
        previousValue = x;
    }
}

double MovingAverageCalculator::calculateForIndex(std::size_t index)
{
    if (_type != MovingAverageTypeExponential)
        hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for self.type == MovingAverageTypeExponential");
    _indexRange = NSMakeRange(0, index + 1);
    if (index > 0 && !std::isnan(maAtIndex(index - 1))) {
        const double previous = maAtIndex(index - 1);
        const double average = (valueAtIndex(index) - previous) * emaMultiplier() + previous;
        storeAverage(index, average);
        return average;
    }
    double answer = NoValue;
    enumerateResults([&](std::size_t i, int, double average) {
        if (i == index)
            answer = average;
    });
    return answer;
}
