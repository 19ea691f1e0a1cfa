#pragma once

#include "Object+MRKitLegacy.h"

#include <QString>
#include <QVariant>

#include <cstddef>

namespace platform {
class Object;
}

// Key-value coding helpers over collections of model objects: presence tests and counts, sums,
// one aggregate that skips missing (and optionally zero) measurements, and a change announced
// after the fact with an explicit old value. Receivers are values (lists, dictionaries, or
// objects with an "objectEnumerator" operation); elements are read through key-value coding.
namespace MRVAdditions {

// The presence tests are MRKit's; both names reach the same definitions.
using MRKitLegacy::countValuesForKey;
using MRKitLegacy::hasDoubleValuesForKeyPath;
using MRKitLegacy::hasValueForKey;

// The missing-measurement mark that the aggregate skips, and the tolerance of its comparisons.
inline constexpr double MRVMissingValue = -9999999.999999;
inline constexpr double MRVValueTolerance = 1e-5;

// The sum of the values for the key of the elements that have one (a date counts as its seconds
// since the reference date); 0 for an empty receiver. A receiver that cannot enumerate its
// objects raises "invalid receiver for countValuesForKey".
double sumDoubleValuesForKey(const QVariant &receiver, const QString &key);

// "@sum", "@avg", "@min" or "@max" of the values at the key path after the operator
// ("@avg.duration"), skipping missing values and, with filterZero, values within 1e-5 of 0.
// No elements taken, or another operator: 0. An element whose value cannot be read counts as 0
// and is traced. A receiver without a count, or a key path without an operator, raises.
double aggregateValueForkeyPath(const QVariant &receiver, const QString &keyPath, bool filterZero);

// Main thread only (raises otherwise): tells the observers of the key about a setting change
// that carries the given old value; a nil old value leaves the change with its kind alone.
void triggerChangeValueForKey(platform::Object *receiver, const QString &key, const QVariant &oldValue);

} // namespace MRVAdditions
