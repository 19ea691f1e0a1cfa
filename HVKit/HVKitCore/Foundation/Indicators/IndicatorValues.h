#pragma once

#include <cmath>
#include <limits>

// What the indicator calculators share about their values.
namespace IndicatorValues {

// The value at a sample where an indicator has none yet (too few samples for its period).
inline constexpr double NoValue = std::numeric_limits<double>::quiet_NaN();

inline bool isNumber(double value)
{
    return !std::isnan(value);
}

} // namespace IndicatorValues
