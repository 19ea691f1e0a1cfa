#pragma once

#include "HVFloatRange.h"

// A float range that changes freely.
class HVMutableFloatRange : public HVFloatRange
{
public:
    HVMutableFloatRange() = default;
    HVMutableFloatRange(double location, double length)
        : HVFloatRange(location, length)
    {
    }

    // Mutable copies of the shared instances, and new mutable ranges.
    static std::shared_ptr<HVMutableFloatRange> floatRangeEmpty();
    static std::shared_ptr<HVMutableFloatRange> floatRangeAll();
    static std::shared_ptr<HVMutableFloatRange> floatRangeWithLocation(double location, double length = 0);

    bool isMutable() const override { return true; }

    // Empty again.
    void reset();
    // Grows the range to hold the value; a missing value changes nothing, an empty range
    // becomes the zero-length range at the value.
    void unionValue(double value);

    std::shared_ptr<HVFloatRange> copy() const override;
};
