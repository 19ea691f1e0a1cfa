/*
 * Keeps integer points in one C heap block, tracked by the count and capacity. Appending goes
 * through resizeStoreToCount(), which enlarges the block only when the capacity is exceeded.
 * Removing just lowers the count, so the block keeps its size until releaseStore() or another
 * initStoreToCapacity().
 */
#include "HVIntegerPoint2DArray.h"

#include "HVDebug.h"
#include "HVRange.h"

#include "Platform/Foundation/ClassRegistration.h"

#include <algorithm>
#include <cstdlib>
#include <new>

namespace {
const auto hvIntegerPoint2DArrayRegistration =
    platform::ClassRegistration<HVIntegerPoint2DArray>(QStringLiteral("HVIntegerPoint2DArray"));
}

HVIntegerPoint2DArray::~HVIntegerPoint2DArray()
{
    std::free(_elements);
}

void HVIntegerPoint2DArray::initStoreToCapacity(std::size_t num)
{
    if (!HVEnsureLess(num, NSNotFound))
        return;
    if (_elements) {
        hvdebug::fail(HV_CHECK_SITE(false), "_elements == nil");
        // The earlier store is replaced; freeing it keeps it from leaking.
        releaseStore();
    }
    if (num > 0) {
        _elements = static_cast<HVIntegerPoint2D *>(std::calloc(num, sizeof(HVIntegerPoint2D)));
        if (!_elements)
            throw std::bad_alloc();
    }
    _count = 0;
    _capacity = num;
}

void HVIntegerPoint2DArray::resizeStoreToCount(std::size_t newCount)
{
    // No value means the count is refused: store and count stay as they were.
    const std::optional<std::size_t> capacity = capacityForCount(newCount);
    if (!capacity)
        return;
    if (*capacity > _capacity) {
        // The result goes to a local first, because a failed realloc leaves the old block valid
        // and _elements must go on owning it. With a null _elements, realloc allocates afresh, so
        // a store of capacity 0 can grow too.
        auto *elements = static_cast<HVIntegerPoint2D *>(std::realloc(_elements, *capacity * sizeof(HVIntegerPoint2D)));
        if (!elements)
            throw std::bad_alloc();
        _elements = elements;
        _capacity = *capacity;
    }
    _count = newCount;
}

void HVIntegerPoint2DArray::releaseStore()
{
    std::free(_elements);
    _elements = nullptr;
    _count = 0;
    _capacity = 0;
}

void HVIntegerPoint2DArray::setElement(const HVIntegerPoint2D &element, std::size_t index)
{
    const std::size_t checked = validateIndex(index);
    if (checked < _count)
        _elements[checked] = element;
}

void HVIntegerPoint2DArray::appendElement(const HVIntegerPoint2D &element)
{
    validateStore();
    resizeStoreToCount(_count + 1);
    _elements[validateIndex(_count - 1)] = element;
}

void HVIntegerPoint2DArray::removeLastElement()
{
    if (isDisposed())
        hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for !([self isDisposed])");
    if (!hvdebug::compareIntegers(count(), 0, std::greater<long long>(), "self.count", ">", "0", HV_CHECK_SITE(false)))
        return;
    // With three points, slot 2 receives the invalid marker and the count becomes 2; the capacity
    // is unchanged.
    _elements[_count - 1] = HVIntegerPoint2DInvalid;
    --_count;
}

HVIntegerPoint2D HVIntegerPoint2DArray::pop()
{
    if (_count == 0)
        return HVIntegerPoint2DInvalid;
    // Copied before the removal, because removeLastElement() overwrites the slot.
    const HVIntegerPoint2D element = lastElement();
    removeLastElement();
    return element;
}
