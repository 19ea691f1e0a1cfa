#pragma once

#include "Platform/Foundation/Object.h"

#include <QString>

#include <memory>

class HVDataAnalyser;

// How a graph row uses its data analyser: made once from the sorted data points with the row's
// interval, soft border, void value and value range, then asked for the vertical extent and for
// the objects that stand for each interval.
namespace HVGraphRowAnalysis {

std::shared_ptr<HVDataAnalyser> makeAnalyser(const platform::ObjectList &sortedDataPoints, const QString &sortKeyPath,
                                             const QString &valueKeyPath, double interval, double softBorder,
                                             double voidValue, bool hasValueRange, double lowerBound,
                                             double upperBound);
double minimum(HVDataAnalyser &analyser);
double maximum(HVDataAnalyser &analyser);
double median(HVDataAnalyser &analyser);
void flushCaches(HVDataAnalyser &analyser);
// Compression rule 1 the interval minima, 2 the maxima, any other the medians.
platform::ObjectList dataPointsForRule(HVDataAnalyser &analyser, int rule);
platform::ObjectList minSoftDataPoints(HVDataAnalyser &analyser);
platform::ObjectList maxSoftDataPoints(HVDataAnalyser &analyser);

} // namespace HVGraphRowAnalysis
