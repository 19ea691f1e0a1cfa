#include "HVStaticDataTypeArray.h"

#include "HVDebug.h"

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
