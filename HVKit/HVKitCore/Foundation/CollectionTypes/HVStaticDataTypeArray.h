#pragma once

#include "HVObject.h"

#include <cstddef>
#include <optional>

// Base of the kit's arrays of plain values (doubles, integer points, ...): keeps the number of
// elements in use and the size of the store; each subclass owns its store and implements
// creating, resizing and releasing it. Checks report through HVDebugBreak and go on.
class HVStaticDataTypeArray : public HVObject
{
public:
    HVStaticDataTypeArray() = default;

    // The number of elements in use; a disposed array is reported and answers all the same.
    std::size_t count() const;
    // Drops cached values derived from the elements; nothing here.
    virtual void flush() {}

    // Makes a store for the given number of elements (count 0).
    virtual void initStoreToCapacity(std::size_t capacity) = 0;
    // Grows the store when needed and sets the count.
    virtual void resizeStoreToCount(std::size_t newCount) = 0;
    // Frees the store; count and capacity 0.
    virtual void releaseStore() = 0;

    std::size_t capacity() const { return _capacity; }

protected:
    // Checks a new element count (below NSNotFound, above the current count) and answers the
    // capacity the store needs for it: the current one when it suffices, else 1.5 times it or
    // the count, whichever is larger. Nothing for a count of NSNotFound or more.
    std::optional<std::size_t> capacityForCount(std::size_t newCount) const;
    // Reports a count beyond the capacity and a disposed array; changes nothing.
    void validateStore() const;
    // Answers the index unchanged, after reporting one that is not below the count and
    // validating the store.
    std::size_t validateIndex(std::size_t index) const;

    std::size_t _count = 0;
    std::size_t _capacity = 0;
};
