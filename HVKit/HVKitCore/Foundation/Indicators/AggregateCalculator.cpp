#include "AggregateCalculator.h"

#include "HVDebug.h"
#include "IndicatorValues.h"

#include "Platform/Foundation/ClassRegistration.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

const auto aggregateCalculatorRegistration =
    platform::ClassRegistration<AggregateCalculator, platform::Object>(QStringLiteral("AggregateCalculator"));

using IndicatorValues::NoValue;

} // namespace

AggregateCalculator::AggregateCalculator(unsigned type, DataBlock dataBlock)
    : _type(type)
    , _dataBlock(std::move(dataBlock))
{
}

void AggregateCalculator::forEachValue(NSRange range, const std::function<void(double)> &block) const
{
    if (!_dataBlock)
        return;
    for (std::size_t index = range.location; index < NSMaxRange(range); ++index) {
        bool noValue = false;
        const double value = _dataBlock(index, &noValue);
        if (!noValue)
            block(value);
    }
}

double AggregateCalculator::calculateForRange(NSRange range)
{
    switch (_type) {
    case 4:
        return var_calculateForRange(range);
    case 3:
        return med_calculateForRange(range, 0.5);
    default:
        return std_calculateForRange(range);
    }
}

double AggregateCalculator::medValueForRange(NSRange range, double percentitle)
{
    return med_calculateForRange(range, percentitle);
}

double AggregateCalculator::varianceForRange(NSRange range, DataBlock data)
{
    AggregateCalculator calculator(4, std::move(data));
    return calculator.calculateForRange(range);
}

double AggregateCalculator::std_calculateForRange(NSRange range) const
{
    HVEnsureGreater(range.length, 0);
    if (!_dataBlock)
        hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for self.dataBlock");
    double sum = 0;
    double minimum = std::numeric_limits<double>::max();
    double maximum = -std::numeric_limits<double>::max();
    std::size_t count = 0;
    forEachValue(range, [&](double value) {
        sum += value;
        minimum = std::min(minimum, value);
        maximum = std::max(maximum, value);
        ++count;
    });
    if (count == 0 || range.length == 0)
        return NoValue;
    switch (_type) {
    case 0:
        return minimum;
    case 1:
        return maximum;
    case 2:
        return sum / double(count);
    default:
        hvdebug::fail(HV_CHECK_SITE(false), QStringLiteral("#ensure failed for switch(self.type):%1").arg(_type));
        return NoValue;
    }
}

double AggregateCalculator::med_calculateForRange(NSRange range, double percentitle)
{
    if (range != _sortedDataArrayRange) {
        std::vector<double> values;
        values.reserve(range.length);
        forEachValue(range, [&](double value) { values.push_back(value); });
        std::sort(values.begin(), values.end());
        _sortedDataArray = std::move(values);
        _sortedDataArrayRange = range;
    }
    return sortedValueAtPercentile(percentitle);
}

double AggregateCalculator::sortedValueAtPercentile(double percentile) const
{
    const std::size_t count = _sortedDataArray.size();
    if (count == 0)
        return NoValue;
    // A percentile outside 0 … 1 (or NaN) is held at the nearest end of the values.
    const double position = std::floor(double(count) * percentile);
    const std::size_t i = position > 0 ? std::min(std::size_t(std::min(position, double(count))), count - 1) : 0;
    if (count % 2 == 1)
        return _sortedDataArray[i];
    return (_sortedDataArray[i > 0 ? i - 1 : 0] + _sortedDataArray[i]) / 2.0;
}

double AggregateCalculator::var_calculateForRange(NSRange range) const
{
    if (range.length == 0)
        return 0;
    std::vector<double> values;
    forEachValue(range, [&](double value) { values.push_back(value); });
    if (values.size() < 2)
        return 0;
    double sum = 0;
    for (const double value : values)
        sum += value;
    const double mean = sum / double(values.size());
    double squares = 0;
    for (const double value : values)
        squares += (value - mean) * (value - mean);
    return std::sqrt(squares / double(values.size()));
}
