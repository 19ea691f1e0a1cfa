#pragma once

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/PropertyList.h"

#include <QHashFunctions>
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

    // Where a non-empty list's or dictionary's contents are stored; null for other values.
    // Copies of a container share their storage until one of them changes, so while a copy
    // is kept, two values with the same storage hold the same contents. Writers write such a
    // shared container once: a reader gives one container for an object a file refers to from
    // many places, and a few hundred bytes that refer ten times to the level below, thirty
    // levels deep, must not unfold into 10^30 values.
    struct ContainerStorage
    {
        const void *first = nullptr;
        const void *second = nullptr;

        explicit operator bool() const { return first != nullptr; }
        friend bool operator==(const ContainerStorage &, const ContainerStorage &) = default;
        friend size_t qHash(const ContainerStorage &storage, size_t seed = 0)
        {
            return qHashMulti(seed, storage.first, storage.second);
        }
    };
    static ContainerStorage containerStorage(const QVariant &value);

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
