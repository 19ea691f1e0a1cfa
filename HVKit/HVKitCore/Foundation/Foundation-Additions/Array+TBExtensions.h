#pragma once

#include "HVCollectionValues.h"
#include "HVKeyHashing.h"

#include "Platform/Foundation/Error.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// Mapping without nil, change splitting, slices, identity comparison and an asynchronous walk
// over lists.
namespace TBExtensions {

// The non-nil results in element order. While every result is the very element it came from
// nothing is built; the answer is then a copy of the list.
template<typename T>
QList<T> mapWithoutNull(const QList<T> &array, const std::function<T(const T &)> &block)
{
    QList<T> result;
    bool differs = false;
    for (qsizetype i = 0; i < array.size(); ++i) {
        const T &element = array.at(i);
        T mapped = block(element);
        if (!differs) {
            if (!HVIsNilValue(mapped) && HVIsIdentical(mapped, element))
                continue;
            differs = true;
            result.reserve(array.size());
            result.append(array.mid(0, i));
        }
        if (!HVIsNilValue(mapped))
            result.append(std::move(mapped));
    }
    return differs ? result : array;
}

// The list without every element equal to the object.
template<typename T>
QList<T> arrayByRemovingObject(const QList<T> &array, const T &object)
{
    // Filtered directly: plain values (numbers) have no nil that a mapping could answer.
    const HVKeyEqual<T> equal;
    QList<T> result;
    result.reserve(array.size());
    for (const T &element : array)
        if (!equal(element, object))
            result.append(element);
    return result;
}

// added: the new list without the receiver's elements; removed: the receiver without the new
// list's elements; both in their own order with duplicates kept. The block runs only when at
// least one is not empty.
template<typename T>
void splitWithChangeArray(const QList<T> &array, const QList<T> &changeArray,
                          const std::function<void(QList<T> &added, QList<T> &removed)> &block)
{
    const HVSet<T> old(array.begin(), array.end());
    const HVSet<T> now(changeArray.begin(), changeArray.end());
    QList<T> added, removed;
    for (const T &element : changeArray)
        if (!old.count(element))
            added.append(element);
    for (const T &element : array)
        if (!now.count(element))
            removed.append(element);
    if ((!added.isEmpty() || !removed.isEmpty()) && block)
        block(added, removed);
}

// The elements from the index to the end (an index at or past the count gives an empty list).
template<typename T>
QList<T> subarrayFromIndex(const QList<T> &array, std::size_t index)
{
    return index >= std::size_t(array.size()) ? QList<T>() : array.mid(qsizetype(index));
}

// The first index elements (all of them for an index past the count).
template<typename T>
QList<T> subarrayToIndex(const QList<T> &array, std::size_t index)
{
    return array.mid(0, qsizetype(std::min<std::size_t>(index, std::size_t(array.size()))));
}

// Same count and the very same object at every index.
template<typename T>
bool isContentIdenticalToContentOfArray(const QList<T> &array, const QList<T> &other)
{
    if (array.size() != other.size())
        return false;
    for (qsizetype i = 0; i < array.size(); ++i)
        if (!HVIsIdentical(array.at(i), other.at(i)))
            return false;
    return true;
}

template<typename T>
using TBVisitBlock = std::function<void(const T &object, const std::function<void(bool stop, const platform::Error &error)> &next)>;
using TBWalkCompletion = std::function<void(bool finished, const platform::Error &error)>;

// One step of the walk: visits the element at the index; the visitor's continuation goes on
// with the next index or stops. The completion gets (true, last error) after the last element
// or (false, the stopping step's error).
template<typename T>
void asynchronouslyVisitObjectAtIndex(const QList<T> &array, std::size_t index, const platform::Error &lastError,
                                      const TBVisitBlock<T> &block, const TBWalkCompletion &completion)
{
    if (index >= std::size_t(array.size())) {
        if (completion)
            completion(true, lastError);
        return;
    }
    if (!block)
        return;
    block(array.at(qsizetype(index)), [array, index, lastError, block, completion](bool stop, const platform::Error &error) {
        if (stop) {
            if (completion)
                completion(false, error);
            return;
        }
        asynchronouslyVisitObjectAtIndex(array, index + 1, error ? error : lastError, block, completion);
    });
}

template<typename T>
void asynchronouslyEnumerateObjectsUsingBlock(const QList<T> &array, const TBVisitBlock<T> &block,
                                              const TBWalkCompletion &completion)
{
    asynchronouslyVisitObjectAtIndex(array, 0, platform::Error(), block, completion);
}

// The strings joined without separator.
inline QString componentsJoined(const QStringList &strings)
{
    return strings.join(QString());
}

} // namespace TBExtensions
