#pragma once

#include "HVRange.h"

#include "Platform/Foundation/Object.h"

#include <QString>
#include <QVariant>

#include <cstddef>

// One interval of a data analyser: a run of its sorted data points, and the data objects that
// hold the interval's minimum, maximum, median, soft minimum and soft maximum value. A plain
// record: the analyser reads and writes its fields directly.
//
// Next to each object the analyser keeps where it stands in the analyser's sorted data points
// and the value it read from it, so that the aggregates over many intervals need not read the
// objects' values again.
struct HVDataInterval
{
    // A new interval with range {0, 0} and no objects.
    static HVDataInterval dataInterval() { return HVDataInterval(); }
    HVDataInterval() = default;
    // The argument plays no part: the interval is the empty one.
    explicit HVDataInterval(const QVariant &data);

    // "range: <location>-<location + length>\n".
    QString description() const;

    NSRange range = HVZeroRange;
    // nil until the interval's aggregates have been computed.
    platform::ObjectPtr minObject;
    platform::ObjectPtr maxObject;
    platform::ObjectPtr medObject;
    platform::ObjectPtr minSoftObject;
    platform::ObjectPtr maxSoftObject;

    // Indexes into the analyser's sorted data points (NSNotFound while unset) and the values of
    // the five objects.
    std::size_t minIndex = NSNotFound;
    std::size_t maxIndex = NSNotFound;
    std::size_t medIndex = NSNotFound;
    std::size_t minSoftIndex = NSNotFound;
    std::size_t maxSoftIndex = NSNotFound;
    double minValue = 0;
    double maxValue = 0;
    double medValue = 0;
    double minSoftValue = 0;
    double maxSoftValue = 0;
};
