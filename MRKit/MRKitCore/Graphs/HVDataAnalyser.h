#pragma once

#include "HVDataInterval.h"
#include "HVDisposableObject.h"

#include "Platform/Foundation/DoubleColumn.h"
#include "Platform/Foundation/Object.h"

#include <QString>
#include <QVariant>

#include <functional>
#include <mutex>
#include <vector>

// Statistics over data objects (the points of a graph row, the workout points of a selected
// range). Each object is read through two key paths: the sort key path orders the points and
// cuts them into intervals of a fixed width along the horizontal axis (distance, time); the
// value key path gives the numbers analysed (altitude, speed, heart rate). For every interval
// the analyser finds the objects that hold the minimum, the maximum, the median and two soft
// extremes inside a quantile band (the soft border); from the intervals it derives the overall
// minimum and maximum (the soft extremes), the absolute minimum and maximum, the median (the
// mean of the interval medians) and a relative deviation. Values equal to the void value, and
// the undefined value, take no part.
//
// Values are read through typed columns (platform::doubleColumnForKeyPath): a nil or missing
// value, and NaN or an infinity, reads as 0, as the model reads a nil number; a nil object
// reads as the undefined value. The columns are read again at every recalculation, so values
// that changed count once the owner has called flushCaches().
//
// An analyser is used from one thread at a time, except that updateAggregates() and
// filteredSortedDataPoints() run under the analyser's own lock and may be called from any
// thread; both compute on the calling thread.
class HVDataAnalyser : public HVDisposableObject
{
public:
    // A double equal to this means undefined (a missing aggregate, an unset upper bound).
    static constexpr double UndefinedValue = -9999999.999999;
    // The unset lower bound.
    static constexpr double UnsetLowerBound = 9999999.999999;
    // Doubles closer than this count as equal.
    static constexpr double Epsilon = 1e-5;

    // Reports bad arguments through the kit's checks and goes on with what it was given: the
    // data points must not be empty, the sort key path neither nil nor empty, and some sort
    // value should be a positive number.
    HVDataAnalyser(const platform::ObjectList &dataPoints, const QString &sortKeyPath, const QString &valueKeyPath);
    ~HVDataAnalyser() override;

    // ---- Settings (take effect at the next recalculation; call flushCaches to have one) ----
    double interval() const { return _interval; }
    // The width of one interval in units of the sort key; 0 puts all points into one interval.
    void setInterval(double interval) { _interval = interval; }
    // Both bounds are stored as given; an upper bound not above the lower one is reported.
    void setAbsoluteValueRangeFrom(double lower, double upper);
    // Whether an upper bound is set (the lower bound plays no part in the test).
    bool hasAbsoluteValueRange() const;
    double valuesLowerBounds() const { return _valuesLowerBounds; }
    double valuesUpperBounds() const { return _valuesUpperBounds; }
    double softBorder() const { return _softBorder; }
    // The quantile of the soft extremes, meant to lie in 0..1 (1 gives the true extremes); a
    // value outside is reported and stored all the same.
    void setSoftBorder(double softBorder);
    double voidValue() const { return _voidValue; }
    // The value that marks a missing measurement.
    void setVoidValue(double voidValue) { _voidValue = voidValue; }

    // ---- Data ----
    const platform::ObjectList &dataPoints() const { return _dataPoints; }
    const platform::ObjectList &sortedDataPoints() const { return _sortedDataPoints; }
    const QString &sortKeyPath() const { return _sortKeyPath; }
    const QString &valueKeyPath() const { return _valueKeyPath; }
    // The intervals of the last recalculation that kept a valid value, in ascending order.
    const std::vector<HVDataInterval> &dataIntervals() const { return _dataIntervals; }
    bool requiresRecalculate() const { return _requiresRecalculate; }

    // ---- Reading values ----
    // 0 for nil or a value that is no number; a date as its seconds since 2001-01-01 UTC.
    double doubleForValueObject(const QVariant &value) const;
    // The undefined value for a nil object; otherwise the value at the key path (0 when missing).
    double doubleForObject(const platform::ObjectPtr &object, const QString &keyPath) const;
    double doubleForValueOfObject(const platform::ObjectPtr &object) const;

    // ---- Computation ----
    // Rebuilds the intervals along the sort key.
    void recalculate();
    // recalculate(), updateAggregates(), then the block, all on the calling thread.
    void recalculateWithDidEndBlock(const std::function<void()> &didEnd);
    // Computes the interval's objects; false when no valid value is left in it.
    bool updateAggregatesForInterval(HVDataInterval &interval);
    // Appends the interval when it keeps a valid value.
    void addInterval(HVDataInterval interval);
    // The five cached aggregates, from the intervals (recalculating first when required).
    void updateAggregates();
    // Forgets everything computed; the next read recomputes.
    void flushCaches();
    void dispose() override;

    // ---- Aggregates (the undefined value when nothing could be computed) ----
    double minimum();
    double maximum();
    double absoluteMinimum();
    double absoluteMaximum();
    // The mean of the interval medians; with one interval, the midpoint of its extremes.
    double median();
    // Computed afresh on every call: the mean over all intervals of how far the median sits
    // from the edges of its soft band, relative to the band (0.5 in the middle, 1 on an edge).
    double deviation();

    // ---- Points of the intervals, in interval order; empty when no interval holds one ----
    platform::ObjectList minDataPoints();
    platform::ObjectList maxDataPoints();
    platform::ObjectList minSoftDataPoints();
    platform::ObjectList maxSoftDataPoints();
    // All sorted data points when the interval width is 0.
    platform::ObjectList medianDataPoints();

    // The data points whose value is not the void value, sorted by the sort key; computed on
    // the calling thread at the first call and kept until flushCaches().
    platform::ObjectList filteredSortedDataPoints();
    bool duringCalculateFilteredSortedDataPoints() const { return _duringCalculateFilteredSortedDataPoints; }

private:
    static bool equals(double a, double b);
    // Reads the sort and value columns of the sorted data points.
    void readColumns();
    platform::ObjectList collectPoints(platform::ObjectPtr HVDataInterval::*object);

    platform::ObjectList _dataPoints;
    platform::ObjectList _sortedDataPoints;
    platform::ObjectList _filteredSortedDataPoints;
    bool _hasFilteredSortedDataPoints = false;
    bool _duringCalculateFilteredSortedDataPoints = false;
    std::vector<HVDataInterval> _dataIntervals;
    unsigned char _requiresRecalculate = 1;
    QString _sortKeyPath;
    QString _valueKeyPath;
    double _valuesLowerBounds = UnsetLowerBound;
    double _valuesUpperBounds = UndefinedValue;
    double _interval = 1.0;
    double _softBorder = 1.0;
    double _voidValue = UndefinedValue;
    double _cachedAbsoluteMinimum = UndefinedValue;
    double _cachedAbsoluteMaximum = UndefinedValue;
    double _cachedMinimum = UndefinedValue;
    double _cachedMaximum = UndefinedValue;
    double _cachedMedian = UndefinedValue;

    // The sort and value of each sorted data point, as read by the last recalculation; empty
    // until then.
    std::vector<double> _sortValues;
    std::vector<double> _values;
    bool _hasColumns = false;
    // Scratch of the per-interval sort, kept to spare an allocation per interval.
    std::vector<std::size_t> _scratch;

    mutable std::recursive_mutex _lock;
};
