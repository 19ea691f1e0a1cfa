/*
 * Rounds value ranges to a grid, measures the angle between two vectors and computes compound
 * growth, all as free functions without shared state. The missing-value marker runs through them
 * as both input and result: isMissing() recognises it, and functions without an answer return it.
 * Callers therefore test the result for the marker before calculating with it.
 */
#include "HVNumericFunctions.h"

#include "HVCollectionValues.h"
#include "HVDebug.h"

#include <cmath>

namespace {

// The comparison has a tolerance, so a real value that close to the marker counts as missing too.
bool isMissing(double value)
{
    return std::fabs(value - HVMissingValue) < HVMissingValueTolerance;
}

constexpr double kPi = 3.14159265358979323846;

} // namespace

double HVRoundDoubleRangeWithGridSplits(double *min, double *max, int num, std::initializer_list<double> steps)
{
    const bool haveMin = HVEnsure(min != ((void *)0));
    const bool haveMax = HVEnsure(max != ((void *)0));
    HVEnsure(num > 0);
    // With a null pointer nothing is written back. A minimum above the maximum is only reported,
    // and the search goes on.
    if (!haveMin || !haveMax)
        return HVMissingValue;
    HVEnsure(!(*min > *max));

    double chosenMin = HVMissingValue;
    double chosenMax = HVMissingValue;
    double chosenStep = HVMissingValue;
    for (const double step : steps) {
        if (isMissing(step))
            break;
        // With min 3, max 47, num 5 and steps 5, 10, 20: step 5 spans 0 to 25 and is too short,
        // step 10 spans 0 to 50 and is taken. The range becomes 0 to 50 and the result is 10. The
        // first fit wins, so the order of the steps decides how tight the grid is.
        const double lo = isMissing(*min) ? *min : std::floor(*min / step) * step;
        const double hi = lo + step * num;
        if (*max > hi)
            continue;
        const double q = (hi - lo) / num;
        if (step > q)
            break;
        chosenMin = lo;
        chosenMax = hi;
        chosenStep = step;
        if (std::fabs(step - q) < HVMissingValueTolerance)
            break;
    }
    *min = chosenMin;
    *max = chosenMax;
    return chosenStep;
}

// Rounding can push a cosine just past 1, where std::acos answers NaN; 1.0000000001 gives 0 here
// instead. Values further outside -1 to 1 still give NaN.
double l_acos(double x)
{
    if (x < 0 && std::fabs(1 + x) < 1e-9)
        return kPi;
    if (std::fabs(x) < 1e-9)
        return kPi / 2;
    if (std::fabs(x - 1) < 1e-9)
        return 0;
    return std::acos(x);
}

double HVAngleBetweenVectors(double commonX, double commonY, double firstX, double firstY, double secondX,
                             double secondY)
{
    const double d1x = firstX - commonX;
    const double d1y = firstY - commonY;
    const double d2x = secondX - commonX;
    const double d2y = secondY - commonY;
    const double l = std::sqrt(d1x * d1x + d1y * d1y) * std::sqrt(d2x * d2x + d2y * d2y);

    const auto quotient = [l](double numerator) {
        // A vector of almost no length has no direction. Its quotient is 0 rather than a division
        // by zero, and the angle then comes out as 90.
        if (std::fabs(l) < 0.00001 || isMissing(numerator) || isMissing(l))
            return 0.0;
        return numerator / l;
    };
    const auto degrees = [](double radians) { return isMissing(radians) ? 0.0 : radians / (kPi / 2) * 90; };

    const double cosine = quotient(d1x * d2x + d1y * d2y);
    const double angle = degrees(l_acos(cosine));
    // Not the sine: the sum of the cross terms, which tells the two half-turns apart for the
    // callers' vectors.
    const double sine = quotient(d1x * d2y + d1y * d2x);
    // With the common point at the origin and the first point at (1, 0), a second point at (0, 1)
    // gives a sum of 1, whose arc is 0, so the angle stays 90. A second point at (0, -1) gives -1,
    // an arc of 180, and the result is 359.9 - 90 = 269.9.
    const double resultVectorsArc = degrees(l_acos(sine)) > 90 ? 359.9 - angle : angle;
    if (std::isnan(resultVectorsArc))
        HVDebugBreak(QStringLiteral(
            "#ensure failed for ( sizeof(resultVectorsArc) == sizeof(float) ? __inline_isnanf((float)(resultVectorsArc)) "
            ": sizeof(resultVectorsArc) == sizeof(double) ? __inline_isnand((double)(resultVectorsArc)) : "
            "__inline_isnanl((long double)(resultVectorsArc))) == __objc_no"));
    return resultVectorsArc;
}

double HVGrowthRate(double startValue, double endValue, double periods)
{
    double a = startValue;
    double b = endValue;
    if (std::fabs(a) < 0.00001 || isMissing(a) || isMissing(b))
        return HVMissingValue;
    // The shift keeps the difference and puts the smaller value at 1, since a negative ratio has
    // no real root in general. From -5 to 10 becomes 1 to 16; over 2 periods the growth factor is
    // 4 and the rate 3.
    if (a < 0 && 0 < b) {
        b = b - a + 1;
        a = 1;
    } else if (b < 0 && 0 < a) {
        a = a - b + 1;
        b = 1;
    }
    const double growth = std::pow(b / a, 1 / periods);
    if (std::isnan(growth) || std::isinf(growth))
        return HVMissingValue;
    return growth - 1;
}

double HVCyclesToGrow(double currentValue, double rate, double futureValue)
{
    // Tested before the arguments are checked, so a target already reached gives 0 even with a
    // rate that would otherwise yield the marker.
    if (currentValue >= futureValue)
        return 0;
    // These limits also make the loop below end: a value or rate of zero would never reach the
    // target.
    if (currentValue < 0 || std::fabs(currentValue) < 0.00001 || rate < 0 || std::fabs(rate) < 0.00001)
        return HVMissingValue;
    double previous = currentValue;
    double value = currentValue;
    double cycles = 0;
    while (value < futureValue) {
        previous = value;
        value *= 1 + rate;
        ++cycles;
    }
    if (value == futureValue)
        HVDebugBreak(QStringLiteral("#ensure failed for currentValue > futureValue"));
    // The last period counts in proportion to the part of it needed. From 100 to 115.5 at 0.1 the
    // values are 110 and 121, so the result is 1 + 5.5 / 11 = 1.5. An exact hit makes the fraction
    // 1 and the result the whole count.
    return (cycles - 1) + (futureValue - previous) / (value - previous);
}

// 100 at 0.1 over 2 periods gives 121, up to rounding; zero periods return the value unchanged.
double HVFutureValueForGrowthRate(std::size_t periods, double value, double rate)
{
    for (std::size_t period = 0; period < periods; ++period)
        value *= 1 + rate;
    return value;
}

// The inverse of HVFutureValueForGrowthRate(): 121 at 0.1 over 2 periods leads back to 100, up to
// rounding.
double HVPresentValueForGrowthRate(std::size_t periods, double value, double rate)
{
    for (std::size_t period = 0; period < periods; ++period)
        value /= 1 + rate;
    return value;
}
