#pragma once

#include <QString>
#include <QVariant>

#include <optional>

namespace platform {

// How predicates and sort descriptors compare the values they read: numbers of any numeric
// type (booleans as 0 and 1) by value, 64-bit integers exactly; texts by UTF-16 units, or
// folded first; points in time (platform::Date and QDateTime) by time; objects and lists by
// platform::isEqual. Nil and the null object stand for "no value".
class ValueComparison
{
public:
    enum Option : unsigned {
        CaseInsensitive = 1,
        DiacriticInsensitive = 2,
    };

    static bool isNumber(const QVariant &value);
    static bool isString(const QVariant &value);
    // A platform::Date or a valid QDateTime, as seconds since 2001.
    static std::optional<double> dateSeconds(const QVariant &value);

    // The text with the options applied: case folded, combining marks dropped.
    static QString fold(const QString &text, unsigned options);

    // The order of two values of the same kind (numbers, texts, dates): negative, 0 or
    // positive; nothing for values that have no order between them (nil included).
    static std::optional<int> order(const QVariant &a, const QVariant &b, unsigned options = 0);
    // Equality: as order() for numbers, texts and dates, platform::isEqual otherwise; nil
    // equals the null object.
    static bool equal(const QVariant &a, const QVariant &b, unsigned options = 0);
};

} // namespace platform
