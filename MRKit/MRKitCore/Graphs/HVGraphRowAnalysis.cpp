/*
 * Thin forwarding layer over HVDataAnalyser: makeAnalyser configures an analyser and runs its
 * calculation, and the other functions pass a single request on to it. No state is kept here
 * between calls, so an answer depends only on the analyser handed in.
 */
#include "HVGraphRowAnalysis.h"

#include "HVDataAnalyser.h"

namespace HVGraphRowAnalysis {

std::shared_ptr<HVDataAnalyser> makeAnalyser(const platform::ObjectList &sortedDataPoints, const QString &sortKeyPath,
                                             const QString &valueKeyPath, double interval, double softBorder,
                                             double voidValue, bool hasValueRange, double lowerBound,
                                             double upperBound)
{
    auto analyser = std::make_shared<HVDataAnalyser>(sortedDataPoints, sortKeyPath, valueKeyPath);
    analyser->setInterval(interval);
    analyser->setSoftBorder(softBorder);
    analyser->setVoidValue(voidValue);
    // Without a value range both bounds are ignored and the analyser's own range setting is left
    // alone.
    if (hasValueRange)
        analyser->setAbsoluteValueRangeFrom(lowerBound, upperBound);
    // Comes after the setters so that this calculation sees the interval, border, void value and
    // range together.
    analyser->recalculate();
    return analyser;
}

double minimum(HVDataAnalyser &analyser)
{
    return analyser.minimum();
}

double maximum(HVDataAnalyser &analyser)
{
    return analyser.maximum();
}

double median(HVDataAnalyser &analyser)
{
    return analyser.median();
}

void flushCaches(HVDataAnalyser &analyser)
{
    analyser.flushCaches();
}

platform::ObjectList dataPointsForRule(HVDataAnalyser &analyser, int rule)
{
    // An unknown rule, such as 0 or 3, is no error.
    switch (rule) {
    case 2:
        return analyser.maxDataPoints();
    case 1:
        return analyser.minDataPoints();
    default:
        return analyser.medianDataPoints();
    }
}

platform::ObjectList minSoftDataPoints(HVDataAnalyser &analyser)
{
    return analyser.minSoftDataPoints();
}

platform::ObjectList maxSoftDataPoints(HVDataAnalyser &analyser)
{
    return analyser.maxSoftDataPoints();
}

} // namespace HVGraphRowAnalysis
