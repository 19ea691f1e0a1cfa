#pragma once

#include "Platform/Foundation/Object.h"

#include <QString>
#include <QVariant>
#include <QVariantList>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// Typed reads of key-value coding: a value at a key path read as a double, for code that reads
// one key of many objects (graph rows, sorting and statistics over 10^5 track points) and must
// not pay for a QVariant per value.
//
// What reads as a number: numbers and booleans by their value, enumerations by their number,
// dates (platform::Date, QDateTime) as seconds since the reference date 2001-01-01 00:00 UTC,
// and text that reads whole as a number in the C locale. Everything else is missing: nil, the
// null object, an invalid date, other text, objects and lists, an unknown key, and NaN and
// the infinities (a sort or a drawing that met one would go wrong).
namespace platform {

// The value as a double; nullopt when it is missing.
std::optional<double> doubleFromValue(const QVariant &value);

// The value at the key path of the object as a double; nullopt when it is missing. A key the
// object's class registered with a number or date getter is read through that getter (keys the
// class answers otherwise, through its own valueForKey, go through their QVariant).
std::optional<double> doubleForKeyPath(const Object &object, const QString &keyPath);
// The same for any value key-value coding reads (an object, a dictionary); nil is missing.
std::optional<double> doubleForKeyPath(const QVariant &target, const QString &keyPath);

// The values of one key path over a list, one per element, in the list's order. A missing value
// stands as 0 in `values` (as the model reads a nil number) and is marked in `missing`, so a
// caller that must tell 0 from no value can.
struct DoubleColumn
{
    std::vector<double> values;
    // Empty while no value is missing; otherwise one flag per element, 1 where it is missing.
    std::vector<std::uint8_t> missing;
    std::size_t missingCount = 0;

    std::size_t size() const { return values.size(); }
    bool isMissing(std::size_t index) const { return !missing.empty() && missing[index] != 0; }
};

// One pass over the objects; a nil element is missing. Elements of one C++ class share one
// look-up of the key, so a list of model objects costs one typed call per element.
DoubleColumn doubleColumnForKeyPath(const ObjectList &objects, const QString &keyPath);
// The same over values: objects, dictionaries, nil.
DoubleColumn doubleColumnForKeyPath(const QVariantList &objects, const QString &keyPath);

} // namespace platform
