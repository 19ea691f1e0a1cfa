#pragma once

#include "Platform/Foundation/Object.h"

#include <QHashFunctions>
#include <QVariant>

#include <cmath>
#include <functional>
#include <memory>
#include <unordered_set>

// Hash and equality of keys and elements of the kit's collections, so that one container
// template serves plain values (strings, numbers), shared objects (by identity) and QVariant
// values (by the platform's equality: objects by isEqual(), numbers by value).
size_t HVVariantHash(const QVariant &value);

template<typename T>
struct HVKeyHash
{
    size_t operator()(const T &value) const
    {
        if constexpr (requires { qHash(value, size_t(0)); })
            return qHash(value, size_t(0));
        else
            return std::hash<T>()(value);
    }
};

template<>
struct HVKeyHash<QVariant>
{
    size_t operator()(const QVariant &value) const { return HVVariantHash(value); }
};

template<typename T>
struct HVKeyEqual
{
    bool operator()(const T &a, const T &b) const { return a == b; }
};

template<>
struct HVKeyEqual<QVariant>
{
    bool operator()(const QVariant &a, const QVariant &b) const { return platform::isEqual(a, b); }
};

// The kit's set of values: equality and hash as above, enumeration in the table's own order.
template<typename T>
using HVSet = std::unordered_set<T, HVKeyHash<T>, HVKeyEqual<T>>;
