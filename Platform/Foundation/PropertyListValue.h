#pragma once

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/PropertyList.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <utility>

namespace platform {

// What the property-list readers and writers share: the kind of a QVariant as a property-list
// value, its parts in the order writers put them out, and the errors they report.
class PropertyListValue
{
public:
    enum class Kind { Invalid, String, Integer, Real, Boolean, Date, Data, Array, Dictionary, Uid };

    static Kind kind(const QVariant &value);
    // Whether the value is a number as the platform's number objects hold them: a boolean, an
    // integer or a real of any width.
    static bool isNumber(const QVariant &value);

    // An integer value: negative values as signed, the rest as unsigned magnitude.
    struct Integer
    {
        bool negative = false;
        qint64 signedValue = 0;    // when negative
        quint64 unsignedValue = 0; // when not negative
    };
    static Integer integer(const QVariant &value);
    // A read integer as the QVariant readers answer: qint64, or quint64 above its range.
    static QVariant integerVariant(quint64 magnitude, bool negative);

    // Seconds since 2001-01-01 UTC of a date value (platform::Date or QDateTime).
    static double dateSeconds(const QVariant &value);

    static QVariantList arrayItems(const QVariant &value);
    // Entries in writing order: an ordered dictionary's own order, sorted keys otherwise.
    static QList<std::pair<QString, QVariant>> dictionaryEntries(const QVariant &value);

    // The reader's error: ReadCorruptError with the message as the description.
    static Error readError(const QString &message);
    static Error writeError(const QString &message);

    // A description of a value's type for error messages.
    static QString typeName(const QVariant &value);
};

} // namespace platform
