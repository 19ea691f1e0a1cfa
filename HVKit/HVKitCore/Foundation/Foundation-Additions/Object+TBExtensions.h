#pragma once

#include "Array+TBEnumerable.h"

#include <memory>

// Any single object as a collection of exactly one element, itself (the collection forms and
// elementCount, asSet and asArray of a single value are in Array+TBEnumerable.h).
namespace TBEnumerable {

// Whether the object is the receiver itself (identity, not equality).
template<typename T, typename U>
bool containsEnumerableObject(const std::shared_ptr<T> &receiver, const std::shared_ptr<U> &object)
{
    return receiver && receiver.get() == object.get();
}
template<typename T, typename U>
bool containsEnumerableObject(const T *receiver, const U *object)
{
    return receiver && static_cast<const void *>(receiver) == static_cast<const void *>(object);
}

} // namespace TBEnumerable
