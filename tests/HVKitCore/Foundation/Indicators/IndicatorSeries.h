#pragma once

#include "AggregateCalculator.h"

#include <QList>

#include <cmath>
#include <memory>
#include <vector>

// A value source over a list; NaN entries and indexes past the end have no value.
inline AggregateCalculator::DataBlock seriesOf(std::vector<double> values)
{
    auto shared = std::make_shared<std::vector<double>>(std::move(values));
    return [shared](std::size_t index, bool *noValue) {
        if (index >= shared->size() || std::isnan((*shared)[index])) {
            *noValue = true;
            return 0.0;
        }
        return (*shared)[index];
    };
}

inline constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Element-wise equality where NaN equals NaN.
inline bool sameSeries(const std::vector<double> &a, const std::vector<double> &b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!(std::isnan(a[i]) && std::isnan(b[i])) && std::abs(a[i] - b[i]) > 1e-9)
            return false;
    return true;
}

inline QString seriesText(const std::vector<double> &values)
{
    QStringList parts;
    for (const double value : values)
        parts << QString::number(value);
    return parts.join(QLatin1Char(' '));
}
