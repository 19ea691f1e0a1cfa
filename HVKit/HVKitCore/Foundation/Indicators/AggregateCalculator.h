#pragma once

#include "HVRange.h"

#include "Platform/Foundation/Object.h"

#include <cstddef>
#include <functional>
#include <vector>

// Minimum, maximum, mean, median or percentile and standard deviation of a series over an
// index range. The series is not stored: it is read through a value source that answers the
// value at an index, or sets its flag when the index has no value; such indexes are skipped.
// Results are NaN where there is nothing to compute from.
class AggregateCalculator : public platform::Object
{
public:
    // The value at the index; sets *noValue when the index has none.
    using DataBlock = std::function<double(std::size_t index, bool *noValue)>;

    // 0 minimum, 1 maximum, 2 mean, 3 median, 4 standard deviation.
    AggregateCalculator() = default;
    explicit AggregateCalculator(unsigned type, DataBlock dataBlock = {});

    unsigned type() const { return _type; }
    void setType(unsigned type) { _type = type; }
    const DataBlock &dataBlock() const { return _dataBlock; }
    void setDataBlock(DataBlock dataBlock) { _dataBlock = std::move(dataBlock); }

    // The aggregate of the calculator's type over the range.
    double calculateForRange(NSRange range);
    // The value at the percentile (0 to 1) of the range's values; the median at 0.5. The sorted
    // values are kept for the next call over the same range.
    double medValueForRange(NSRange range, double percentitle);
    // The population standard deviation of the source over the range.
    static double varianceForRange(NSRange range, DataBlock data);
    // The percentile of the values kept by the last median or percentile.
    double sortedValueAtPercentile(double percentile) const;

    // Minimum, maximum or mean, by type.
    double std_calculateForRange(NSRange range) const;
    double med_calculateForRange(NSRange range, double percentitle);
    double var_calculateForRange(NSRange range) const;

    const std::vector<double> &sortedDataArray() const { return _sortedDataArray; }
    NSRange sortedDataArrayRange() const { return _sortedDataArrayRange; }

private:
    // Calls the block with every value of the range in index order, skipping missing ones.
    void forEachValue(NSRange range, const std::function<void(double)> &block) const;

    unsigned _type = 0;
    DataBlock _dataBlock;
    std::vector<double> _sortedDataArray;
    NSRange _sortedDataArrayRange{0, 0};
};
