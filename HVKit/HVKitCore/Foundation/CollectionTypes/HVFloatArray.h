#pragma once

#include "HVRange.h"
#include "HVStaticDataTypeArray.h"

#include <QString>

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

// A growable array of doubles with a cached sum (altitude series and the like). The store grows
// by half its size when full; every change drops the cached sum.
class HVFloatArray : public HVStaticDataTypeArray
{
public:
    HVFloatArray() = default;

    // An array of count elements, all 0.0.
    static std::shared_ptr<HVFloatArray> initWithZeroValues(std::size_t count);
    // An array of count elements, all the value.
    static std::shared_ptr<HVFloatArray> initWithDefaultValues(double value, std::size_t count);

    // A zero-filled store of the capacity; count 0. Reports a capacity of NSNotFound or more
    // (and makes no store then) and an existing store (which is replaced).
    void initStoreToCapacity(std::size_t capacity) override;
    // Sets the count, growing the store to the larger of newCount and 1.5 × the capacity when
    // it is too small. Reports a count that does not grow (and resizes all the same) and one of
    // NSNotFound or more (and changes nothing then).
    void resizeStoreToCount(std::size_t newCount) override;
    void releaseStore() override;
    // Drops the cached sum.
    void flush() override;

    // An index at or beyond the count is reported; one beyond the store reads as the
    // missing-value marker and is not written.
    double elementAtIndex(std::size_t index) const;
    void setElement(double value, std::size_t index);
    double lastElement() const;
    void appendElement(double value);
    // Puts the missing-value marker into the vacated slot. An empty array is reported and left
    // as it is.
    void removeLastElement();

    // The sum of all elements, computed once until the next change.
    double sum() const;
    // The plain sum over the range (missing-value markers included); 0 for an empty range.
    double sumInRange(NSRange range) const;

    std::shared_ptr<HVFloatArray> copy() const;
    // Same count and equal elements (NaN never equals).
    bool isEqual(const platform::Object *other) const override;
    // The inherited description, then one line per element; after index 101 a line with the
    // count ends the text.
    QString description() const override;

private:
    std::vector<double> _elements; // the store: _capacity doubles
    mutable std::optional<double> _cachedSum;
};
