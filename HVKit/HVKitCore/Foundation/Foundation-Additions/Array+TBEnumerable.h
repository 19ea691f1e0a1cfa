#pragma once

#include "HVKeyHashing.h"

#include <QList>

// Lists and sets treated alike as collections of elements, and any single value as a
// collection of one element, itself.
namespace TBEnumerable {

template<typename T>
std::size_t elementCount(const QList<T> &array) { return std::size_t(array.size()); }
template<typename T>
std::size_t elementCount(const HVSet<T> &set) { return set.size(); }
template<typename T>
std::size_t elementCount(const T &) { return 1; }

template<typename T>
HVSet<T> asSet(const QList<T> &array) { return HVSet<T>(array.begin(), array.end()); }
template<typename T>
const HVSet<T> &asSet(const HVSet<T> &set) { return set; }
template<typename T>
HVSet<T> asSet(const T &object) { return HVSet<T>{object}; }

template<typename T>
const QList<T> &asArray(const QList<T> &array) { return array; }
template<typename T>
QList<T> asArray(const HVSet<T> &set) { return QList<T>(set.begin(), set.end()); }
template<typename T>
QList<T> asArray(const T &object) { return QList<T>{object}; }

template<typename T>
bool containsEnumerableObject(const QList<T> &array, const T &object) { return array.contains(object); }
template<typename T>
bool containsEnumerableObject(const HVSet<T> &set, const T &object) { return set.count(object) != 0; }

// A list of the enumerable's elements in enumeration order (a single value gives one element).
template<typename E>
auto arrayWithEnumerable(const E &enumerable)
{
    return QList(asArray(enumerable));
}

} // namespace TBEnumerable
