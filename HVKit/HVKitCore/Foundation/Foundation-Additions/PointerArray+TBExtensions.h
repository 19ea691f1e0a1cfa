#pragma once

#include "HVRange.h"

#include <QList>

#include <memory>

// Weak pointer arrays: entries that do not keep their objects alive, and their conversion back.
namespace TBExtensions {

template<typename T>
using HVWeakPointerArray = QList<std::weak_ptr<T>>;

template<typename T>
HVWeakPointerArray<T> weakObjectsPointerArrayWithArray(const QList<std::shared_ptr<T>> &array)
{
    return HVWeakPointerArray<T>(array.begin(), array.end());
}

// The entries whose objects still live, in order.
template<typename T>
QList<std::shared_ptr<T>> asArray(const HVWeakPointerArray<T> &pointers)
{
    QList<std::shared_ptr<T>> result;
    for (const auto &weak : pointers)
        if (auto object = weak.lock())
            result.append(std::move(object));
    return result;
}

// The first index whose entry is the very pointer, or NSNotFound.
template<typename T>
std::size_t tb_indexOfPointer(const HVWeakPointerArray<T> &pointers, const T *pointer)
{
    for (qsizetype i = 0; i < pointers.size(); ++i)
        if (pointers.at(i).lock().get() == pointer)
            return std::size_t(i);
    return NSNotFound;
}

} // namespace TBExtensions
