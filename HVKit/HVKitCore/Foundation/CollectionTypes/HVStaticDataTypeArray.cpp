/*
 * Checks the array's count, capacity and index bounds through debug breaks, and works out the
 * capacity a new count needs without allocating anything itself.
 */
#include "HVStaticDataTypeArray.h"

#include "HVDebug.h"
#include "HVRange.h"

#include <algorithm>

std::size_t HVStaticDataTypeArray::count() const
{
    if (isDisposed())
        HVDebugBreak(QStringLiteral("#ensure failed for !([self isDisposed])"));
    return _count;
}

void HVStaticDataTypeArray::validateStore() const
{
    if (_count > _capacity)
        HVDebugBreak(QStringLiteral("_count <= _capacity (%1 <= %2)").arg(_count).arg(_capacity));
    if (isDisposed())
        HVDebugBreak(QStringLiteral("#ensure failed for !([self isDisposed])"));
}

std::size_t HVStaticDataTypeArray::validateIndex(std::size_t index) const
{
    if (!(index < _count))
        HVDebugBreak(QStringLiteral("#ensure failed for index < _count"));
    validateStore();
    return index;
}

// No value means the count was refused; the current capacity coming back means no growth is
// needed.
std::optional<std::size_t> HVStaticDataTypeArray::capacityForCount(std::size_t newCount) const
{
    if (!HVEnsureLess(newCount, NSNotFound))
        return std::nullopt;
    hvdebug::compareIntegers(newCount, _count, std::greater<long long>(), "newCount", ">", "self.count",
                             HV_CHECK_SITE(false));
    if (newCount <= _capacity)
        return _capacity;
    // Growth by half spares a resize on each small increase, and a larger request wins: from
    // capacity 100, 101 gives 150 and 400 gives 400. From 1, the product truncates to 1, so
    // newCount decides.
    return std::max(newCount, static_cast<std::size_t>(static_cast<double>(_capacity) * 1.5));
}
