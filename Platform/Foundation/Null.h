#pragma once

#include <QMetaType>
#include <QVariant>

namespace platform {

// The null object: a value that stands for "nothing" where a collection or a change record
// cannot hold nil. It is kept apart from nil, which is an invalid QVariant.
struct Null
{
    friend constexpr bool operator==(Null, Null) { return true; }
    friend constexpr bool operator!=(Null, Null) { return false; }
};

// The null object as a value.
QVariant null();

// Whether the value is the null object (not nil).
bool isNull(const QVariant &value);

// Whether the value is nil: an invalid QVariant.
inline bool isNil(const QVariant &value)
{
    return !value.isValid();
}

// Nil or the null object: what callers usually mean by "no value".
inline bool isNilOrNull(const QVariant &value)
{
    return isNil(value) || isNull(value);
}

} // namespace platform

Q_DECLARE_METATYPE(platform::Null)
