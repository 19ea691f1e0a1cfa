/*
 * Orders and compares variant values, with order() as the centre. It sorts a pair into numbers,
 * texts or points in time, in that sequence, and gives nothing when the two are not of one kind.
 * equal() settles nil first, takes order()'s answer when there is one, then compares lists element
 * by element, and leaves the remaining kinds to isEqual(). Nothing here keeps state, so calls do
 * not depend on each other.
 */
#include "Platform/Store/ValueComparison.h"

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Null.h"
#include "Platform/Foundation/Object.h"
#include "Platform/Foundation/PropertyListValue.h"

#include <QDateTime>

#include <cmath>

namespace platform {

namespace {

bool isUnsignedInteger(int type)
{
    return type == QMetaType::UInt || type == QMetaType::ULongLong || type == QMetaType::ULong
        || type == QMetaType::UShort || type == QMetaType::UChar;
}

bool isFloatingPoint(int type)
{
    return type == QMetaType::Double || type == QMetaType::Float;
}

// Integers are compared as 128-bit numbers so that every 64-bit value, signed or not, keeps
// its identity; stored hashes use the whole range.
__int128 wideInteger(const QVariant &value)
{
    // The unsigned path matters above the signed 64-bit range: 18446744073709551615 stays that
    // number here, while a signed read would turn it into -1 and make it equal to a real -1.
    if (isUnsignedInteger(value.metaType().id()))
        return __int128(value.toULongLong());
    return __int128(value.toLongLong());
}

std::optional<int> compareNumbers(const QVariant &a, const QVariant &b)
{
    const bool aReal = isFloatingPoint(a.metaType().id());
    const bool bReal = isFloatingPoint(b.metaType().id());
    if (!aReal && !bReal) {
        const __int128 x = wideInteger(a);
        const __int128 y = wideInteger(b);
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    // One floating-point side moves both into double, so integers beyond 2^53 are rounded:
    // 9007199254740993 against 9007199254740992.0 gives 0. NaN has no order, even with itself.
    const double x = a.toDouble();
    const double y = b.toDouble();
    if (std::isnan(x) || std::isnan(y))
        return std::nullopt;
    return x < y ? -1 : (x > y ? 1 : 0);
}

} // namespace

bool ValueComparison::isNumber(const QVariant &value)
{
    return PropertyListValue::isNumber(value);
}

bool ValueComparison::isString(const QVariant &value)
{
    return value.metaType() == QMetaType::fromType<QString>();
}

std::optional<double> ValueComparison::dateSeconds(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<Date>())
        return value.value<Date>().timeIntervalSinceReferenceDate();
    if (value.metaType() == QMetaType::fromType<QDateTime>()) {
        const QDateTime dateTime = value.toDateTime();
        if (dateTime.isValid())
            return Date::fromDateTime(dateTime).timeIntervalSinceReferenceDate();
    }
    return std::nullopt;
}

// Decomposition splits "é" into "e" and a combining accent, and the loop drops the accent. The
// result stays decomposed, so both sides of a comparison must be folded with the same options.
QString ValueComparison::fold(const QString &text, unsigned options)
{
    QString result = text;
    if (options & DiacriticInsensitive) {
        const QString decomposed = result.normalized(QString::NormalizationForm_D);
        result.clear();
        result.reserve(decomposed.size());
        for (const QChar c : decomposed)
            if (c.category() != QChar::Mark_NonSpacing && c.category() != QChar::Mark_Enclosing
                && c.category() != QChar::Mark_SpacingCombining)
                result.append(c);
    }
    if (options & CaseInsensitive)
        result = result.toCaseFolded();
    return result;
}

std::optional<int> ValueComparison::order(const QVariant &a, const QVariant &b, unsigned options)
{
    if (isNilOrNull(a) || isNilOrNull(b))
        return std::nullopt;
    if (isNumber(a) && isNumber(b))
        return compareNumbers(a, b);
    if (isString(a) && isString(b)) {
        // Without options the raw UTF-16 units decide, so "Z" comes before "a"; with
        // CaseInsensitive "a" comes before "Z".
        const int result = options ? fold(a.toString(), options).compare(fold(b.toString(), options))
                                   : a.toString().compare(b.toString());
        return result < 0 ? -1 : (result > 0 ? 1 : 0);
    }
    const std::optional<double> x = dateSeconds(a);
    const std::optional<double> y = dateSeconds(b);
    if (x && y)
        return *x < *y ? -1 : (*x > *y ? 1 : 0);
    return std::nullopt;
}

bool ValueComparison::equal(const QVariant &a, const QVariant &b, unsigned options)
{
    if (isNilOrNull(a) || isNilOrNull(b))
        return isNilOrNull(a) && isNilOrNull(b);
    // The condition tests whether an order exists, not its value, so a result of 0 still enters
    // the branch. NaN has no order and falls through to the kind check below, which makes it
    // unequal to itself.
    if (const std::optional<int> result = order(a, b, options))
        return *result == 0;
    // The options travel down into nested lists, so texts inside them are folded too.
    if (isList(a) && isList(b)) {
        const QVariantList left = listElements(a);
        const QVariantList right = listElements(b);
        if (left.size() != right.size())
            return false;
        for (qsizetype i = 0; i < left.size(); ++i)
            if (!equal(left.at(i), right.at(i), options))
                return false;
        return true;
    }
    // Numbers, texts and dates do not equal values of another kind.
    if (isNumber(a) || isNumber(b) || isString(a) || isString(b) || dateSeconds(a) || dateSeconds(b))
        return false;
    return isEqual(a, b);
}

} // namespace platform
