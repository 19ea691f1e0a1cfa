#pragma once

// How the import items keep their optional values: an absent value is an invalid variant or the
// archive's null, colours and texts are absent rather than invalid or null, numbers compare by value.

#include "Color+SDKAvailability.h"

#include "Platform/Foundation/Null.h"

#include <QColor>
#include <QString>
#include <QVariant>

namespace TNImportValues {

inline bool isAbsent(const QVariant &value)
{
    return !value.isValid() || platform::isNilOrNull(value);
}

inline QVariant colorVariant(const QColor &color)
{
    return color.isValid() ? QVariant(color) : QVariant();
}

inline QColor colorOf(const QVariant &value)
{
    return value.metaType().id() == QMetaType::QColor ? value.value<QColor>() : QColor();
}

inline QVariant textVariant(const QString &text)
{
    return text.isNull() ? QVariant() : QVariant(text);
}

inline QString textOf(const QVariant &value)
{
    return isAbsent(value) ? QString() : value.toString();
}

// Numbers compare by value (1, 1.0 and YES alike); two absent values are equal.
inline bool sameNumber(const QVariant &a, const QVariant &b)
{
    if (isAbsent(a) || isAbsent(b))
        return isAbsent(a) == isAbsent(b);
    return a.toDouble() == b.toDouble();
}

// Two colours match when both are absent or both are present and close, as a stored colour that
// went through the store's encoding may differ in its last digits.
inline bool sameColor(const QColor &a, const QColor &b)
{
    return (!a.isValid() && !b.isValid())
           || (a.isValid() && b.isValid() && SDKAvailability::isEqualToColor(a, b, 0.1));
}

} // namespace TNImportValues
