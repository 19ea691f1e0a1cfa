/*
 * Computes the oscillator's three series over indexRange and hands each index to a block with its
 * crossing signal. enumerateResults drives it: the price sources feed the maximum and minimum
 * aggregators, their results fill _fastK, and two rounds of averaging fill _slowK and then _slowD.
 * The averaging aggregators read those member vectors through pointers, so each series must be
 * complete before the next is derived from it.
 */
#include "SlowStochasticsCalculator.h"

#include "MovingAverageCalculator.h"

#include "HVDebug.h"
#include "IndicatorValues.h"

#include "Platform/Foundation/ClassRegistration.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

const auto slowStochasticsCalculatorRegistration = platform::ClassRegistration<SlowStochasticsCalculator, platform::Object>(
    QStringLiteral("SlowStochasticsCalculator"));

using IndicatorValues::NoValue;
using IndicatorValues::isNumber;

double at(const std::vector<double> &series, std::size_t position)
{
    return position < series.size() ? series[position] : NoValue;
}

// A source that answers one of the calculator's current sources, or no value without one.
AggregateCalculator::DataBlock forwarding(const AggregateCalculator::DataBlock *source)
{
    // Captures the address of the source member, not a copy, so a source set after the aggregators
    // were made is still the one that gets called.
    return [source](std::size_t index, bool *noValue) {
        if (!*source) {
            *noValue = true;
            return NoValue;
        }
        return (*source)(index, noValue);
    };
}

// A source over a stored series. Null entries answer NaN as values, so that a window holding
// one averages to NaN.
AggregateCalculator::DataBlock seriesSource(const std::vector<double> *series)
{
    return [series](std::size_t position, bool *noValue) {
        if (position >= series->size())
            *noValue = true;
        return at(*series, position);
    };
}

} // namespace

void SlowStochasticsCalculator::ensureAggregators()
{
    // The four are made together, so testing the first is enough. They keep addresses of this
    // object's members, which stay valid because the class can be neither copied nor moved.
    if (_highMaxAggregator)
        return;
    _highMaxAggregator = std::make_unique<AggregateCalculator>(1, forwarding(&_dataBlockHigh));
    _lowMinAggregator = std::make_unique<AggregateCalculator>(0, forwarding(&_dataBlockLow));
    _fastKAggregator = std::make_unique<AggregateCalculator>(2, seriesSource(&_fastK));
    _slowKAggregator = std::make_unique<AggregateCalculator>(2, seriesSource(&_slowK));
}

// Position 0 is the first index with a full window. With location 10, K 5 and D 3 it means index
// 14 here, 16 for slow %K and 18 for slow %D.
double SlowStochasticsCalculator::fastKAtIndex(std::size_t position) const
{
    return at(_fastK, position);
}

double SlowStochasticsCalculator::slowKAtIndex(std::size_t position) const
{
    return at(_slowK, position);
}

double SlowStochasticsCalculator::slowDAtIndex(std::size_t position) const
{
    return at(_slowD, position);
}

void SlowStochasticsCalculator::enumerateResults(const ResultBlock &block)
{
    const auto site = HV_CHECK_SITE(false);
    if (!block)
        hvdebug::fail(site, "#ensure failed for block");
    hvdebug::compareIntegers(_intervalK, 1, std::greater<long long>(), "self.intervalK", ">", "1", site);
    hvdebug::compareIntegers(_intervalD, 1, std::greater<long long>(), "self.intervalD", ">", "1", site);
    hvdebug::compareIntegers(_intervalK, _intervalD, std::greater<long long>(), "self.intervalK", ">",
                             "self.intervalD", site);
    if (!_dataBlock)
        hvdebug::fail(site, "#ensure failed for self.dataBlock != nil");
    if (!_dataBlockHigh)
        hvdebug::fail(site, "#ensure failed for self.dataBlockHigh != nil");
    if (!_dataBlockLow)
        hvdebug::fail(site, "#ensure failed for self.dataBlockLow != nil");
    const std::size_t n = _indexRange.length;
    if (n == 0)
        return;
    ensureAggregators();
    _fastK.clear();
    _slowK.clear();
    _slowD.clear();

    // Windows of no length have no values; they count as one index long.
    const std::size_t k = std::max<std::size_t>(_intervalK, 1);
    const std::size_t d = std::max<std::size_t>(_intervalD, 1);
    const std::size_t location = _indexRange.location;

    // Fast %K from the first index with a full window.
    for (std::size_t r = k - 1; r < n; ++r) {
        const std::size_t i = location + r;
        // Since r starts at k - 1, the window never reaches before the range: with location 10 and
        // k 5 the first covers 10 to 14.
        const NSRange window = NSMakeRange(i + 1 - k, k);
        const double high = _highMaxAggregator->calculateForRange(window);
        const double low = _lowMinAggregator->calculateForRange(window);
        bool noClose = !_dataBlock;
        const double close = _dataBlock ? _dataBlock(i, &noClose) : NoValue;
        // A flat window would divide by zero. An entry is pushed even without a value, because
        // lookups derive the position from the index and a skipped entry would shift the rest.
        if (!isNumber(high) || !isNumber(low) || noClose || high - low == 0)
            _fastK.push_back(NoValue);
        else
            _fastK.push_back((close - low) / (high - low) * 100.0);
    }
    // Slow %K and slow %D: means over d consecutive entries.
    const auto smooth = [d](AggregateCalculator &mean, const std::vector<double> &from, std::vector<double> &into) {
        if (from.size() < d)
            return;
        // Yields size - d + 1 means. With d 3, one missing fast value blanks up to three slow %K
        // and five slow %D entries.
        for (std::size_t j = 0; j + d <= from.size(); ++j)
            into.push_back(mean.calculateForRange(NSMakeRange(j, d)));
    };
    smooth(*_fastKAggregator, _fastK, _slowK);
    smooth(*_slowKAggregator, _slowK, _slowD);

    // The fast window delays the start by k - 1 and each smoothing by d - 1. For k 5 and d 3 this
    // is 8, so ten indexes give 6 fast, 4 slow %K and 2 slow %D entries.
    const std::size_t slowDStart = k + 2 * d - 3;
    double previousFast = NoValue;
    double previousSlow = NoValue;
    int signal = 0;
    int lastCrossing = 0;
    for (std::size_t r = 0; r < n; ++r) {
        const double fast = r + 1 >= k ? fastKAtIndex(r + 1 - k) : NoValue;
        const double slow = r >= slowDStart ? slowDAtIndex(r - slowDStart) : NoValue;
        // A crossing needs both lines at two neighbouring indexes, so the first signal can come
        // one index after slowDStart. Across gaps the previous signal is reported again.
        if (r >= slowDStart && isNumber(fast) && isNumber(slow) && isNumber(previousFast) && isNumber(previousSlow))
            signal = MovingAverageCrossingSignal(previousSlow, previousFast, slow, fast, &lastCrossing);
        if (block)
            block(location + r, signal, fast, slow);
        previousFast = fast;
        previousSlow = slow;
    }
}
