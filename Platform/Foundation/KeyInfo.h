#pragma once

#include <QString>
#include <QVariant>
#include <QVariantList>

#include <functional>

namespace platform {

class Object;

// What a key holds.
enum class KeyKind {
    Attribute,        // a plain value (number, text, date, ...)
    ToOne,            // one related object
    OrderedToMany,    // a list of related objects
    UnorderedToMany,  // a set of related objects (held as a list in no fixed order)
};

// One key of a registered class: how to read and write it through QVariant.
struct KeyInfo
{
    QString name;
    KeyKind kind = KeyKind::Attribute;
    // Reads the value; never empty.
    std::function<QVariant(const Object &)> getter;
    // Reads the value as a double without boxing it in a QVariant, for code that reads one key
    // of many objects (graph rows, statistics). Set for keys whose getter answers a number, a
    // boolean, an enumeration or a date (as seconds since the reference date, 2001-01-01 UTC);
    // empty otherwise. Answers NaN for a value that holds no number (an invalid QDateTime).
    std::function<double(const Object &)> doubleGetter;
    // Writes the value; empty for a read-only key. Called with nil only for non-scalar keys:
    // nil for a scalar key goes to setNilValueForKey instead.
    std::function<void(Object &, const QVariant &)> setter;
    // A number, boolean or enumeration: nil cannot be stored in it.
    bool scalar = false;
};

// A named operation of a class: called by name where the code names a method at run time
// (a task keyed by target and selector name, menu actions, test cases found by name).
using ClassOperation = std::function<QVariant(Object &, const QVariantList &)>;

} // namespace platform
