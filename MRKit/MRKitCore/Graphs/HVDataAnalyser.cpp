/*
 * Divides points, sorted by one key, into intervals of a fixed width and finds the extremes, soft
 * extremes and median of another key in them. The constructor sorts the points; the first query
 * runs recalculate(), which reads both keys into columns, walks them once and keeps the intervals
 * with usable values. updateAggregates() combines these into cached figures, where UndefinedValue
 * means not known yet. flushCaches() drops intervals, columns and figures and marks them for
 * recalculation. Ranges and indexes of the intervals are positions in _sortedDataPoints, as are
 * those of the columns, so the three have to stay in step.
 */
#include "HVDataAnalyser.h"

#include "HVDebug.h"
#include "HVTraceLog.h"
#include "Object+MRKitLegacy.h"

#include "Platform/Foundation/ClassRegistration.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace HVDataAnalyserRegistration {
// The class is registered under this name when this object is constructed during static
// initialisation.
const auto registration =
    platform::ClassRegistration<HVDataAnalyser, platform::Object>(QStringLiteral("HVDataAnalyser"));
} // namespace HVDataAnalyserRegistration

// ---- HVDataInterval ----

HVDataInterval::HVDataInterval(const QVariant &)
{
}

QString HVDataInterval::description() const
{
    // The second number is one past the last point: location 3 and length 4 print "3-7", while the
    // last point is at 6.
    return QStringLiteral("range: %1-%2\n").arg(range.location).arg(range.location + range.length);
}

// ---- HVDataAnalyser ----

HVDataAnalyser::HVDataAnalyser(const platform::ObjectList &dataPoints, const QString &sortKeyPath,
                               const QString &valueKeyPath)
    : _dataPoints(dataPoints)
    , _sortKeyPath(sortKeyPath)
    , _valueKeyPath(valueKeyPath)
{
    HVEnsure(!dataPoints.isEmpty());
    HVEnsure(!sortKeyPath.isEmpty());

    // One read of the sort key serves both the check and the sort. The check asks whether some
    // point has a positive sort value; the typed column answers that for all registered keys,
    // and only a list without one is asked again the slower general way.
    platform::DoubleColumn sortColumn = platform::doubleColumnForKeyPath(dataPoints, sortKeyPath);
    bool hasDoubleSortValues = std::any_of(sortColumn.values.begin(), sortColumn.values.end(),
                                           [](double value) { return value > 0; });
    if (!hasDoubleSortValues && !sortKeyPath.isEmpty())
        hasDoubleSortValues = MRKitLegacy::hasDoubleValuesForKeyPath(platform::toVariant(dataPoints), sortKeyPath);
    if (!hasDoubleSortValues) {
        HVTrace(QStringLiteral("missing hasDoubleValuesForKey:%1").arg(sortKeyPath));
        HVEnsure(hasDoubleSortValues);
    }

    // Ascending by the sort key; points of equal sort value keep their given order.
    for (qsizetype i = 0; i < dataPoints.size(); ++i)
        if (!dataPoints[i])
            sortColumn.values[std::size_t(i)] = UndefinedValue;
    // Positions are sorted instead of the points, so that comparing reads plain numbers from the
    // column and no key path is evaluated during the sort.
    std::vector<std::size_t> order(std::size_t(dataPoints.size()));
    std::iota(order.begin(), order.end(), std::size_t(0));
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return sortColumn.values[a] < sortColumn.values[b]; });
    _sortedDataPoints.reserve(dataPoints.size());
    for (std::size_t index : order)
        _sortedDataPoints.append(dataPoints[qsizetype(index)]);

    // Sets the cached figures to UndefinedValue and requests a calculation, so that the first
    // query does the work and not the constructor.
    flushCaches();
}

HVDataAnalyser::~HVDataAnalyser()
{
    // Inside a destructor the call reaches this class's dispose(), even when the object was of a
    // subclass.
    dispose();
}

bool HVDataAnalyser::equals(double a, double b)
{
    const double d = a - b;
    // Both limits are exclusive, so a difference of exactly Epsilon is not equal. A NaN on either
    // side fails both comparisons and equals nothing, not even another NaN.
    return d < Epsilon && d > -Epsilon;
}

// ---- Settings ----

void HVDataAnalyser::setAbsoluteValueRangeFrom(double lower, double upper)
{
    const bool upperAboveLower = upper > lower;
    HVEnsure(upperAboveLower);
    _valuesLowerBounds = lower;
    _valuesUpperBounds = upper;
}

bool HVDataAnalyser::hasAbsoluteValueRange() const
{
    // The upper bound doubles as the flag: as long as it holds UndefinedValue,
    // updateAggregatesForInterval() does no trimming by value.
    return !equals(_valuesUpperBounds, UndefinedValue);
}

void HVDataAnalyser::setSoftBorder(double softBorder)
{
    const bool softBorderInZeroToOne = softBorder >= 0.0 && softBorder <= 1.0;
    HVEnsure(softBorderInZeroToOne);
    _softBorder = softBorder;
}

// ---- Reading values ----

double HVDataAnalyser::doubleForValueObject(const QVariant &value) const
{
    // A value that cannot be read as a number becomes 0, an ordinary value for the statistics.
    return platform::doubleFromValue(value).value_or(0.0);
}

double HVDataAnalyser::doubleForObject(const platform::ObjectPtr &object, const QString &keyPath) const
{
    // A nil object reads as UndefinedValue, which the intervals leave out, whereas an object
    // without a value for the key reads as 0 and is counted.
    if (!object)
        return UndefinedValue;
    return platform::doubleForKeyPath(*object, keyPath).value_or(0.0);
}

double HVDataAnalyser::doubleForValueOfObject(const platform::ObjectPtr &object) const
{
    return doubleForObject(object, _valueKeyPath);
}

void HVDataAnalyser::readColumns()
{
    // Both columns come from the sorted list, so the same index means the same point in each of
    // them.
    platform::DoubleColumn sortColumn = platform::doubleColumnForKeyPath(_sortedDataPoints, _sortKeyPath);
    platform::DoubleColumn valueColumn = platform::doubleColumnForKeyPath(_sortedDataPoints, _valueKeyPath);
    // A nil object reads as undefined (a missing value of an object as 0, which the column gives).
    if (sortColumn.missingCount > 0 || valueColumn.missingCount > 0) {
        for (qsizetype i = 0; i < _sortedDataPoints.size(); ++i) {
            if (!_sortedDataPoints[i]) {
                sortColumn.values[std::size_t(i)] = UndefinedValue;
                valueColumn.values[std::size_t(i)] = UndefinedValue;
            }
        }
    }
    _sortValues = std::move(sortColumn.values);
    _values = std::move(valueColumn.values);
    _hasColumns = true;
}

// ---- Computation ----

void HVDataAnalyser::recalculate()
{
    _dataIntervals.clear();
    // Cleared before the early return below, so an empty list counts as calculated too.
    _requiresRecalculate = 0;
    // Has to come before the first addInterval(), which works from _values.
    readColumns();
    const std::size_t count = _sortValues.size();
    if (count == 0)
        return;

    const double width = _interval;
    // A width of zero puts all points into one interval.
    const bool oneInterval = std::fabs(width) < Epsilon;
    HVDataInterval current;
    current.range = NSMakeRange(0, 1);
    const double first = _sortValues[0];
    double border = first + width;
    for (std::size_t i = 1; i < count; ++i) {
        const double value = _sortValues[i];
        // The border itself belongs to the next interval. With width 10 and sort values 3, 12, 13
        // and 37 the first border is 13: 12 joins 3, and 13 opens an interval with border 23. Then
        // 37 gives floor(34 / 10) * 10 + 3 + 10 = 43, and the cell from 23 to 33 yields nothing.
        if (border > value || oneInterval) {
            ++current.range.length;
            continue;
        }
        addInterval(current);
        current = HVDataInterval();
        current.range = NSMakeRange(i, 1);
        // Cells lie on multiples of the width counted from the first value; empty cells in
        // between give no interval.
        border = std::floor((value - first) / width) * width + first + width;
    }
    // No later value closes the last interval, so it is added after the loop; for a single point
    // it is the only one.
    addInterval(current);
}

void HVDataAnalyser::recalculateWithDidEndBlock(const std::function<void()> &didEnd)
{
    // Calculates even when nothing was marked as changed. updateAggregates() then finds the mark
    // cleared and only combines the intervals; the block runs on the calling thread before this
    // method returns.
    recalculate();
    updateAggregates();
    if (didEnd)
        didEnd();
}

// Fills in the points and values for the interval's range. False means that the range does not fit
// the points or that no usable value is left; the interval's fields are then untouched.
bool HVDataAnalyser::updateAggregatesForInterval(HVDataInterval &interval)
{
    if (!_hasColumns)
        readColumns();
    const std::size_t count = _values.size();
    const std::size_t begin = std::min(interval.range.location, count);
    const std::size_t end = std::min(NSMaxRange(interval.range), count);
    // The limits were cut to the number of points above, so any difference from the original range
    // means that it reaches past the end.
    if (!HVEnsure(begin == interval.range.location && end == NSMaxRange(interval.range)))
        return false;

    // The interval's points ordered by value.
    std::vector<std::size_t> &slice = _scratch;
    // The buffer is a member so that its memory is reused from one interval to the next; calls on
    // the same object must therefore not overlap.
    slice.resize(end - begin);
    std::iota(slice.begin(), slice.end(), begin);
    // Points of equal value stay in sort-key order, so the minimum is the earliest of equal points
    // and the maximum the latest.
    std::stable_sort(slice.begin(), slice.end(), [this](std::size_t a, std::size_t b) { return _values[a] < _values[b]; });

    auto first = slice.begin();
    auto last = slice.end();
    // In value order the points outside the range can only lie at the two ends, so trimming stops
    // at the first one inside. Values equal to a bound are kept.
    if (hasAbsoluteValueRange()) {
        while (first != last && _values[*first] < _valuesLowerBounds)
            ++first;
        while (first != last && _values[*(last - 1)] > _valuesUpperBounds)
            --last;
    }
    // Void values may lie anywhere in the order, so trimming the ends would not catch them.
    // remove_if keeps the remaining indexes in order, which the positions below depend on.
    last = std::remove_if(first, last, [this](std::size_t index) {
        const double value = _values[index];
        return equals(value, _voidValue) || equals(value, UndefinedValue);
    });
    const std::size_t kept = std::size_t(last - first);
    if (kept == 0)
        return false;

    const std::size_t n = kept - 1;
    // These are positions in value order. With one or two points the soft extremes are the outer
    // ones, and the median is the larger point.
    std::size_t minSoft = 0;
    std::size_t maxSoft = n;
    std::size_t med = n;
    if (kept > 2) {
        // A soft border outside 0..1 is reported when set; here it must not reach past the
        // interval's points.
        const double low = std::floor((1.0 - _softBorder) * double(n));
        // The soft limits are rounded outwards. With 11 points, n is 10 and a soft border of 0.75
        // gives floor(2.5) = 2 and ceil(7.5) = 8, with the median at 11 / 2 = 5. A soft border of
        // 1 gives 0 and n, the outer points.
        const double high = std::ceil(double(n) * _softBorder);
        minSoft = std::size_t(std::clamp(low, 0.0, double(n)));
        maxSoft = std::size_t(std::clamp(high, 0.0, double(n)));
        // For an even number this is the upper of the two middle points, not their mean, so the
        // median belongs to an actual point: 4 points give position 2.
        med = kept / 2;
    }

    auto take = [&](std::size_t position, platform::ObjectPtr &object, std::size_t &index, double &value) {
        // Turns a position in value order back into the point's index in the sorted list.
        index = first[std::ptrdiff_t(position)];
        object = _sortedDataPoints[qsizetype(index)];
        value = _values[index];
    };
    take(0, interval.minObject, interval.minIndex, interval.minValue);
    take(n, interval.maxObject, interval.maxIndex, interval.maxValue);
    take(minSoft, interval.minSoftObject, interval.minSoftIndex, interval.minSoftValue);
    take(maxSoft, interval.maxSoftObject, interval.maxSoftIndex, interval.maxSoftValue);
    take(med, interval.medObject, interval.medIndex, interval.medValue);
    return true;
}

void HVDataAnalyser::addInterval(HVDataInterval interval)
{
    // Intervals without a usable value are dropped here, so they count neither in the figures nor
    // in the divisor of deviation().
    if (updateAggregatesForInterval(interval))
        _dataIntervals.push_back(std::move(interval));
}

void HVDataAnalyser::updateAggregates()
{
    const std::lock_guard lock(_lock);
    if (_requiresRecalculate)
        recalculate();
    // The cached figures then stay at UndefinedValue, which is what the queries answer.
    if (_dataIntervals.empty())
        return;

    double absoluteMaximum = UndefinedValue;
    double absoluteMinimum = UnsetLowerBound;
    double maximum = UndefinedValue;
    double minimum = UnsetLowerBound;
    double medianSum = 0;
    std::size_t medianCount = 0;
    for (const HVDataInterval &interval : _dataIntervals) {
        // The absolute figures come from the outermost points of the intervals, the plain maximum
        // and minimum from the soft ones.
        absoluteMaximum = std::max(interval.maxValue, absoluteMaximum);
        absoluteMinimum = std::min(absoluteMinimum, interval.minValue);
        maximum = std::max(interval.maxSoftValue, maximum);
        minimum = std::min(minimum, interval.minSoftValue);
        const double median = interval.medValue;
        if (equals(median, UndefinedValue) || equals(median, _voidValue))
            continue;
        medianSum += median;
        ++medianCount;
    }
    _cachedAbsoluteMaximum = absoluteMaximum;
    _cachedAbsoluteMinimum = absoluteMinimum;
    _cachedMaximum = maximum;
    _cachedMinimum = minimum;
    // Several intervals give the mean of their medians: 4 and 8 give 6. A single interval gives
    // the middle between its extremes instead, so the values 2, 3 and 10 answer 6 and not 3.
    if (medianCount >= 2)
        _cachedMedian = medianSum / double(medianCount);
    else if (medianCount == 1)
        _cachedMedian = (absoluteMaximum - absoluteMinimum) * 0.5 + absoluteMinimum;
}

void HVDataAnalyser::flushCaches()
{
    _cachedAbsoluteMinimum = UndefinedValue;
    _cachedAbsoluteMaximum = UndefinedValue;
    _cachedMinimum = UndefinedValue;
    _cachedMaximum = UndefinedValue;
    _cachedMedian = UndefinedValue;
    _dataIntervals.clear();
    {
        // filteredSortedDataPoints() builds its list under this lock, so the clearing waits for a
        // build on another thread to finish.
        const std::lock_guard lock(_lock);
        _filteredSortedDataPoints.clear();
        _hasFilteredSortedDataPoints = false;
    }
    // Makes updateAggregatesForInterval() read the columns again should it run before the next
    // recalculate().
    _hasColumns = false;
    _sortValues.clear();
    _values.clear();
    _requiresRecalculate = 1;
}

void HVDataAnalyser::dispose()
{
    flushCaches();
    _dataPoints.clear();
    _sortKeyPath.clear();
    _valueKeyPath.clear();
    HVDisposableObject::dispose();
}

// ---- Aggregates ----

double HVDataAnalyser::minimum()
{
    // The exact comparison is enough here, because flushCaches() assigns this very constant.
    if (_cachedMinimum == UndefinedValue)
        updateAggregates();
    return _cachedMinimum;
}

double HVDataAnalyser::maximum()
{
    if (_cachedMaximum == UndefinedValue)
        updateAggregates();
    return _cachedMaximum;
}

double HVDataAnalyser::absoluteMinimum()
{
    if (_cachedAbsoluteMinimum == UndefinedValue)
        updateAggregates();
    return _cachedAbsoluteMinimum;
}

double HVDataAnalyser::absoluteMaximum()
{
    if (_cachedAbsoluteMaximum == UndefinedValue)
        updateAggregates();
    return _cachedAbsoluteMaximum;
}

double HVDataAnalyser::median()
{
    if (_cachedMedian == UndefinedValue)
        updateAggregates();
    return _cachedMedian;
}

double HVDataAnalyser::deviation()
{
    if (_requiresRecalculate)
        recalculate();
    // Also keeps the division at the end from dividing by zero.
    if (_dataIntervals.empty())
        return 0;
    double sum = 0;
    for (const HVDataInterval &interval : _dataIntervals) {
        const double median = interval.medValue;
        if (equals(median, UndefinedValue))
            continue;
        const double low = interval.minSoftValue;
        const double high = interval.maxSoftValue;
        const double band = high - low;
        // Takes the median's larger distance from a soft limit, relative to the band between them.
        // Limits 2 and 10 with median 4 give max(2, 6) / 8 = 0.75; a median in the middle gives
        // 0.5 and one on a limit gives 1. A band of no width would divide by zero and adds
        // nothing.
        if (std::fabs(band) >= Epsilon)
            sum += std::max(std::fabs(median - low), std::fabs(median - high)) / band;
    }
    // Intervals without a valid median count in the denominator as well.
    return sum / double(_dataIntervals.size());
}

// ---- Points of the intervals ----

platform::ObjectList HVDataAnalyser::collectPoints(platform::ObjectPtr HVDataInterval::*object)
{
    if (_requiresRecalculate)
        recalculate();
    platform::ObjectList points;
    points.reserve(qsizetype(_dataIntervals.size()));
    for (const HVDataInterval &interval : _dataIntervals)
        if (const platform::ObjectPtr &point = interval.*object)
            points.append(point);
    return points;
}

platform::ObjectList HVDataAnalyser::minDataPoints()
{
    return collectPoints(&HVDataInterval::minObject);
}

platform::ObjectList HVDataAnalyser::maxDataPoints()
{
    return collectPoints(&HVDataInterval::maxObject);
}

platform::ObjectList HVDataAnalyser::minSoftDataPoints()
{
    return collectPoints(&HVDataInterval::minSoftObject);
}

platform::ObjectList HVDataAnalyser::maxSoftDataPoints()
{
    return collectPoints(&HVDataInterval::maxSoftObject);
}

platform::ObjectList HVDataAnalyser::medianDataPoints()
{
    if (_requiresRecalculate)
        recalculate();
    // With a single interval, the answer is the whole sorted list and not just the one median
    // point.
    if (std::fabs(_interval) < Epsilon)
        return _sortedDataPoints;
    return collectPoints(&HVDataInterval::medObject);
}

// ---- Filtered points ----

platform::ObjectList HVDataAnalyser::filteredSortedDataPoints()
{
    // Built on the calling thread, whichever it is: a caller off the main thread gets the
    // finished list like any other, and the lock keeps a second caller waiting for it instead
    // of building it again.
    const std::lock_guard lock(_lock);
    if (_hasFilteredSortedDataPoints)
        return _filteredSortedDataPoints;
    // A call that comes back here while the list is being built gets an empty list instead of
    // starting a second build.
    if (_duringCalculateFilteredSortedDataPoints)
        return {};
    _duringCalculateFilteredSortedDataPoints = true;

    const platform::ObjectList points = _dataPoints;
    const platform::DoubleColumn values = platform::doubleColumnForKeyPath(points, _valueKeyPath);
    platform::ObjectList kept;
    kept.reserve(points.size());
    for (qsizetype i = 0; i < points.size(); ++i) {
        const double value = points[i] ? values.values[std::size_t(i)] : UndefinedValue;
        // Only void values are dropped. A nil object reads as UndefinedValue and stays unless that
        // equals the void value, whereas the intervals leave out both.
        if (!equals(value, _voidValue))
            kept.append(points[i]);
    }
    // Read anew for the kept points, because filtering has shifted their positions.
    platform::DoubleColumn sortValues = platform::doubleColumnForKeyPath(kept, _sortKeyPath);
    for (qsizetype i = 0; i < kept.size(); ++i)
        if (!kept[i])
            sortValues.values[std::size_t(i)] = UndefinedValue;
    std::vector<std::size_t> order(std::size_t(kept.size()));
    std::iota(order.begin(), order.end(), std::size_t(0));
    // The kept points are still in the order given to the constructor, and the stable sort
    // preserves it among equal sort values.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return sortValues.values[a] < sortValues.values[b]; });
    platform::ObjectList sorted;
    sorted.reserve(kept.size());
    for (std::size_t index : order)
        sorted.append(kept[qsizetype(index)]);

    _filteredSortedDataPoints = sorted;
    // From here on the stored list is answered until flushCaches() clears it.
    _hasFilteredSortedDataPoints = true;
    _duringCalculateFilteredSortedDataPoints = false;
    return sorted;
}
