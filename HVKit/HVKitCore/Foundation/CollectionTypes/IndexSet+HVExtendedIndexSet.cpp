/*
 * Intersects two index sets by walking the receiver upwards and adding each shared index at the
 * end of the result.
 */
#include "IndexSet+HVExtendedIndexSet.h"

namespace HVExtendedIndexSet {

HVIndexSet intersectionWithIndexSet(const HVIndexSet &receiver, const HVIndexSet &indexSet)
{
    HVIndexSet result;
    if (receiver.empty() || indexSet.empty())
        return result;
    for (const std::size_t index : receiver)
        if (indexSet.count(index))
            result.insert(result.end(), index);
    return result;
}

} // namespace HVExtendedIndexSet
