#pragma once

#include "HVStaticDataTypeArray.h"

#include <QtGlobal>

#include <cstddef>

// Two signed integers, x then y.
struct HVIntegerPoint2D
{
    qint64 x = 0;
    qint64 y = 0;

    friend constexpr bool operator==(const HVIntegerPoint2D &, const HVIntegerPoint2D &) = default;
};

// "No point": both fields −(2^31 − 1).
inline constexpr HVIntegerPoint2D HVIntegerPoint2DInvalid{-2147483647, -2147483647};

// A growable array of integer points, used as a stack (push with appendElement(), take with
// pop()). The store grows by half its size at a time, so appending n points costs amortised
// constant time each.
//
// Reads with elementAtIndex() and lastElement() are not checked: callers read only below the
// count, and pop() is the safe way to take the last point.
class HVIntegerPoint2DArray : public HVStaticDataTypeArray
{
public:
    HVIntegerPoint2DArray() = default;
    ~HVIntegerPoint2DArray() override;
    HVIntegerPoint2DArray(const HVIntegerPoint2DArray &) = delete;
    HVIntegerPoint2DArray &operator=(const HVIntegerPoint2DArray &) = delete;

    // Makes a zeroed store of num elements; the count becomes 0.
    void initStoreToCapacity(std::size_t num) override;
    // Grows the count to newCount, enlarging the store when it is too small.
    void resizeStoreToCount(std::size_t newCount) override;
    // Frees the store; count and capacity become 0.
    void releaseStore() override;

    HVIntegerPoint2D elementAtIndex(std::size_t index) const { return _elements[index]; }
    // Writes the element at an index below the count (others are reported and written nowhere).
    void setElement(const HVIntegerPoint2D &element, std::size_t index);
    HVIntegerPoint2D lastElement() const { return elementAtIndex(_count - 1); }

    void appendElement(const HVIntegerPoint2D &element);
    // Drops the last element (an empty array is reported and left alone).
    void removeLastElement();
    // The last element, taken off the array; HVIntegerPoint2DInvalid when empty.
    HVIntegerPoint2D pop();

private:
    HVIntegerPoint2D *_elements = nullptr;
};
