#pragma once

#include "HVCollectionValues.h"

#include "HVDebug.h"

#include <cstddef>
#include <functional>
#include <type_traits>

// Index sets made by intersecting two sets and by mapping objects to indexes.
namespace HVExtendedIndexSet {

// The indexes of the receiver that the other set holds, walked from the first index upwards;
// empty when either set is empty.
HVIndexSet intersectionWithIndexSet(const HVIndexSet &receiver, const HVIndexSet &indexSet);

// The index the block answers for each object, in the collection's order. The block answers
// indexes below NSNotFound; a missing block is reported and gives an empty set.
template<typename Collection>
HVIndexSet indexSetWithObjects(
    const Collection &objects,
    const std::type_identity_t<std::function<std::size_t(const typename Collection::value_type &)>> &block)
{
    HVIndexSet indexes;
    if (!hvdebug::checkNil(block, false, "block", "", HV_CHECK_SITE(false)))
        return indexes;
    for (const auto &object : objects)
        indexes.insert(static_cast<std::size_t>(block(object)));
    return indexes;
}

} // namespace HVExtendedIndexSet
