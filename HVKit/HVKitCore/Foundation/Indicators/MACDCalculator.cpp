#include "MACDCalculator.h"

#include "HVDebug.h"
#include "IndicatorValues.h"

#include "Platform/Foundation/ClassRegistration.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

const auto macdCalculatorRegistration =
    platform::ClassRegistration<MACDCalculator, platform::Object>(QStringLiteral("MACDCalculator"));

using IndicatorValues::NoValue;
using IndicatorValues::isNumber;

} // namespace

void MACDCalculator::ensureAggregators()
{
    if (_smaKAggregator)
        return;
    // The two averages of the series read the source the calculator holds at the time.
    const auto series = [this](std::size_t index, bool *noValue) {
        if (!_dataBlock) {
            *noValue = true;
            return NoValue;
        }
        return _dataBlock(index, noValue);
    };
    _smaKAggregator = std::make_unique<MovingAverageCalculator>();
    _smaKAggregator->setType(MovingAverageTypeExponential);
    _smaKAggregator->setDataBlock(series);
    _smaDAggregator = std::make_unique<MovingAverageCalculator>();
    _smaDAggregator->setType(MovingAverageTypeExponential);
    _smaDAggregator->setDataBlock(series);
    // The signal line averages the MACD values by position.
    _smaSAggregator = std::make_unique<MovingAverageCalculator>();
    _smaSAggregator->setType(MovingAverageTypeExponential);
    _smaSAggregator->setDataBlock([this](std::size_t position, bool *noValue) {
        const double value = macdAtIndex(position);
        if (std::isnan(value))
            *noValue = true;
        return value;
    });
}

double MACDCalculator::macdAtIndex(std::size_t position) const
{
    return position < _macd.size() ? _macd[position] : NoValue;
}

void MACDCalculator::enumerateResults(const ResultBlock &block)
{
    const auto site = HV_CHECK_SITE(false);
    if (!block)
        hvdebug::fail(site, "#ensure failed for block");
    hvdebug::compareIntegers(_intervalD, 1, std::greater<long long>(), "self.intervalD", ">", "1", site);
    hvdebug::compareIntegers(_intervalK, 1, std::greater<long long>(), "self.intervalK", ">", "1", site);
    hvdebug::compareIntegers(_intervalD, _intervalK, std::greater<long long>(), "self.intervalD", ">",
                             "self.intervalK", site);
    hvdebug::compareIntegers(_intervalS, 1, std::greater<long long>(), "self.intervalS", ">", "1", site);
    hvdebug::compareIntegers(_intervalS, std::max(_intervalD, _intervalK), std::less<long long>(), "self.intervalS",
                             "<", "MAX(self.intervalD, self.intervalK)", site);
    if (!_dataBlock)
        hvdebug::fail(site, "#ensure failed for self.dataBlock != nil");
    if (_indexRange.length == 0)
        return;
    ensureAggregators();
    const auto report = [&](std::size_t index, int signal, double macd, double signalLine) {
        if (block)
            block(index, signal, macd, signalLine);
    };

    // Averages kept from an earlier enumeration may belong to another series.
    _smaKAggregator->removeAllAverages();
    _smaDAggregator->removeAllAverages();
    _smaSAggregator->removeAllAverages();
    _macd.clear();
    _smaKAggregator->setInterval(_intervalK);
    _smaDAggregator->setInterval(_intervalD);
    _smaSAggregator->setInterval(_intervalS);

    const std::size_t location = _indexRange.location;
    const std::size_t end = NSMaxRange(_indexRange);
    const std::size_t longest = std::max<std::size_t>(std::max(_intervalD, _intervalK), 1);
    const std::size_t first = std::min(location + longest - 1, end);
    for (std::size_t i = location; i < first; ++i)
        report(i, 0, NoValue, NoValue);

    const std::size_t signalStart = first + std::max<std::size_t>(_intervalS, 1) - 1;
    double previousSignalLine = NoValue;
    double previousMacd = NoValue;
    int lastCrossing = 0;
    for (std::size_t v = first; v < end; ++v) {
        const std::size_t position = v - first;
        const double macd = _smaKAggregator->calculateForIndex(v) - _smaDAggregator->calculateForIndex(v);
        if (position >= _macd.size())
            _macd.resize(position + 1, NoValue);
        _macd[position] = macd;
        double signalLine = NoValue;
        int signal = 0;
        if (v >= signalStart) {
            signalLine = _smaSAggregator->calculateForIndex(position);
            if (isNumber(previousSignalLine) && isNumber(previousMacd) && isNumber(macd) && isNumber(signalLine))
                signal = MovingAverageCrossingSignal(previousSignalLine, previousMacd, signalLine, macd, &lastCrossing);
        }
        report(v, signal, macd, signalLine);
        previousSignalLine = signalLine;
        previousMacd = macd;
    }
}
