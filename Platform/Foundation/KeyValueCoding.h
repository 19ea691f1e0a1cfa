#pragma once

#include <QString>
#include <QVariant>

// Key-value coding on any value: objects answer through their registered keys, lists map a key
// over their elements (nil elements' values become the null object) and take the collection
// operators, dictionaries (QVariantMap) answer their entries. Nil answers nil for every key.
//
// Collection operators on a list, as the first component of a key path ("@sum.distance") or
// after a key that answers a list ("sections.@count"):
//   @count                   the number of elements
//   @sum, @avg               sum and mean (as double) of the numbers at the rest of the path;
//                            nil and the null object are skipped; 0 for no numbers
//   @min, @max               the smallest and largest value; nil when there is none
//   @unionOfObjects          the values, without nil and the null object
//   @distinctUnionOfObjects  the same without repeats (by platform::isEqual), in first-seen order
// Without a rest of the path the operators take the elements themselves.
namespace platform {

QVariant valueForKey(const QVariant &target, const QString &key);
QVariant valueForKeyPath(const QVariant &target, const QString &keyPath);

// Sets the key on an object, or on every element of a list; nothing for nil.
void setValueForKey(const QVariant &target, const QVariant &value, const QString &key);
void setValueForKeyPath(const QVariant &target, const QVariant &value, const QString &keyPath);

// Applies a collection operator ("@sum") to a list, with the key path after it (may be empty).
QVariant applyCollectionOperator(const QVariant &list, const QString &op, const QString &keyPath);

} // namespace platform
