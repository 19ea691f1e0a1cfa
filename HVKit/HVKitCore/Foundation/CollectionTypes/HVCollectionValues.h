#pragma once

#include "HVNilValue.h"

#include "Platform/Foundation/Object.h"
#include "Platform/Foundation/PropertyListValue.h"

#include <QList>
#include <QVariant>

#include <cmath>
#include <memory>
#include <optional>
#include <set>
#include <type_traits>

// Helpers shared by the collection additions: what a block's "object or nil" answer holds,
// identity of elements, numbers held by elements, and the index set type.

// An index set: sorted distinct indexes.
using HVIndexSet = std::set<std::size_t>;

// The missing-value marker and the tolerance within which a value counts as missing.
inline constexpr double HVMissingValue = -9999999.999999;
inline constexpr double HVMissingValueTolerance = 0.00001;

template<typename R>
struct HVUnwrapped
{
    using type = R;
};
template<typename U>
struct HVUnwrapped<std::optional<U>>
{
    using type = U;
};
template<typename R>
using HVUnwrappedT = typename HVUnwrapped<std::decay_t<R>>::type;

// The value inside a block answer (the answer itself unless it is an optional).
template<typename R>
HVUnwrappedT<R> HVUnwrapValue(R &&result)
{
    if constexpr (requires { result.has_value(); *result; } && !std::is_same_v<std::decay_t<R>, QVariant>)
        return *std::forward<R>(result);
    else
        return std::forward<R>(result);
}

// The non-nil answers of the mapping for every element of the collection, gathered into a new
// container of the given kind (a list keeps the collection's order, a set drops repeats).
template<template<typename> class Result, typename Collection, typename Mapping>
auto HVMapNonNil(const Collection &collection, Mapping &&mapping)
{
    using T = typename Collection::value_type;
    using R = HVUnwrappedT<std::invoke_result_t<Mapping, const T &>>;
    Result<R> result;
    for (const T &element : collection) {
        auto value = mapping(element);
        if (HVIsNilValue(value))
            continue;
        if constexpr (requires { result.append(HVUnwrapValue(std::move(value))); })
            result.append(HVUnwrapValue(std::move(value)));
        else
            result.insert(HVUnwrapValue(std::move(value)));
    }
    return result;
}

// Whether two elements are the very same object: pointers and shared pointers by address,
// QVariant objects by the object's address, other values by equality.
template<typename T>
bool HVIsIdentical(const T &a, const T &b)
{
    if constexpr (requires { a.get(); })
        return a.get() == b.get();
    else if constexpr (std::is_same_v<T, QVariant>) {
        if (platform::isObject(a) || platform::isObject(b))
            return platform::objectFromVariant(a).get() == platform::objectFromVariant(b).get();
        return a == b;
    } else
        return a == b;
}

// Whether the element holds a number, and its value as a double.
template<typename T>
bool HVIsNumber(const T &value)
{
    if constexpr (std::is_arithmetic_v<T>)
        return true;
    else if constexpr (std::is_same_v<T, QVariant>)
        return platform::PropertyListValue::isNumber(value);
    else
        return false;
}

template<typename T>
double HVDoubleValue(const T &value)
{
    if constexpr (std::is_arithmetic_v<T>)
        return static_cast<double>(value);
    else if constexpr (std::is_same_v<T, QVariant>)
        return value.toDouble();
    else if constexpr (requires { value->doubleValue(); })
        return value->doubleValue();
    else
        return 0.0;
}

// Whether a double stands for the missing value (NaN counts as present).
inline bool HVIsMissingValue(double value)
{
    return std::fabs(value - HVMissingValue) < HVMissingValueTolerance;
}

// The object an element holds, for key paths and class tests.
template<typename T>
platform::ObjectPtr HVObjectOfElement(const T &value)
{
    if constexpr (std::is_same_v<T, QVariant>)
        return platform::objectFromVariant(value);
    else if constexpr (std::is_convertible_v<T, platform::ObjectPtr>)
        return value;
    else
        return nullptr;
}

// An index path: a list of indexes (rows and columns of nested collections).
using HVIndexPath = QList<std::size_t>;
