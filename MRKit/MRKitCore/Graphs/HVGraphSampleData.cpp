/*
 * Makes sample points for charts, registers the keys by which their values are read, and lets a
 * chart owner's answers be swapped through function fields. The wave is a series with a built-in
 * formula, so both builders give points in index order with evenly spaced x.
 */
#include "HVGraphSampleData.h"

#include "Platform/Foundation/ClassRegistration.h"

#include <cmath>

namespace HVGraphSampleDataRegistration {

// Registration happens as this constant is initialised, so no set-up call is needed.
const auto samplePointClass =
    platform::ClassRegistration<HVGraphSamplePoint>(QStringLiteral("HVGraphSamplePoint"))
        .property(QStringLiteral("x"), [](const HVGraphSamplePoint &p) { return p.x; })
        .property(QStringLiteral("y"), [](const HVGraphSamplePoint &p) { return p.y; })
        .property(QStringLiteral("baseObject"), [](const HVGraphSamplePoint &p) { return p.baseObject; });

} // namespace HVGraphSampleDataRegistration

platform::ObjectList HVGraphSampleSeries(std::size_t count, const std::function<double(std::size_t index)> &value,
                                         double xStep)
{
    platform::ObjectList points;
    points.reserve(qsizetype(count));
    // Multiplying the index, rather than adding up steps, keeps rounding errors from growing along
    // the series.
    for (std::size_t i = 0; i < count; ++i)
        points.append(std::make_shared<HVGraphSamplePoint>(double(i) * xStep, value(i)));
    return points;
}

platform::ObjectList HVGraphSampleWave(std::size_t count, double xStep)
{
    return HVGraphSampleSeries(
        count,
        [count](std::size_t i) {
            // t stays below 1, so the slow sine makes three turns whatever the count, while the
            // ripple follows the index and repeats about every 17 points. Values stay between 55
            // and 145.
            const double t = double(i) / double(count ? count : 1);
            return 100 + 40 * std::sin(t * 6.283185307179586 * 3) + 5 * std::sin(double(i) * 0.37);
        },
        xStep);
}

std::optional<QString> HVGraphSampleOwner::graphRowStringForDouble(const HVGraphRow &row, double value)
{
    // Calling an empty std::function throws, so an unset field has to be caught here.
    if (stringForDouble)
        return stringForDouble(row, value);
    return std::nullopt;
}

platform::ObjectList HVGraphSampleOwner::graphRowDisplayDataPoints(const HVGraphRow &row,
                                                                   const platform::ObjectList &objects,
                                                                   const QString &keyPath)
{
    if (displayDataPoints)
        return displayDataPoints(row, objects, keyPath);
    return {};
}
