/*
 * Turns doubles into localized text and typed text back into doubles. Formatting rounds the
 * magnitude, lets QLocale write it, trims optional zeros and then adds the sign and the percent
 * sign; parsing strips these again until plain ASCII digits with a point remain. Both directions
 * read the same settings, so a setting changed in between also changes which texts are accepted. A
 * style and a format each overwrite the fraction digits and the grouping, so the one set last
 * wins, and single limits have to be set after it.
 */
#include "Platform/Foundation/NumberFormatter.h"

#include "Platform/Foundation/PropertyListValue.h"

#include <QRegularExpression>

#include <cmath>

namespace platform {

bool NumberFormatter::isNumber(const QVariant &value)
{
    return PropertyListValue::isNumber(value);
}

namespace {

// Rounds half to even at the given number of fraction digits, as the platform's formatters do
// by default (2.5 gives 2, 3.5 gives 4).
double roundHalfEven(double value, int digits)
{
    // At 2 digits, 0.125 scales to 12.5 and the tie stays on the even 12, giving 0.12; 0.375
    // scales to 37.5 and the tie moves up from the odd 37, giving 0.38.
    const double scale = std::pow(10.0, digits);
    const double scaled = value * scale;
    // Infinity, or a value so large that scaling overflows, comes back unrounded.
    if (!std::isfinite(scaled))
        return value;
    double whole = std::floor(scaled);
    const double rest = scaled - whole;
    if (rest > 0.5 || (rest == 0.5 && std::fmod(whole, 2.0) != 0.0))
        whole += 1.0;
    return whole / scale;
}

} // namespace

NumberFormatter::NumberFormatter() = default;

void NumberFormatter::setLocale(const QLocale &locale)
{
    _locale = locale;
}

// Overwrites digits and grouping set earlier, but leaves the minimum integer digits, the zero text
// and the negative prefix of a format in place.
void NumberFormatter::setNumberStyle(Style style)
{
    _style = style;
    switch (style) {
    case Style::Decimal:
        _minimumFractionDigits = 0;
        _maximumFractionDigits = 3;
        _usesGroupingSeparator = true;
        break;
    case Style::Percent:
        _minimumFractionDigits = 0;
        _maximumFractionDigits = 0;
        _usesGroupingSeparator = true;
        break;
    case Style::None:
        _minimumFractionDigits = 0;
        _maximumFractionDigits = 0;
        _usesGroupingSeparator = false;
        break;
    }
}

void NumberFormatter::setMinimumFractionDigits(int digits)
{
    _minimumFractionDigits = std::max(0, digits);
    // The maximum gives way here: a minimum of 4 over a maximum of 3 makes both 4.
    _maximumFractionDigits = std::max(_maximumFractionDigits, _minimumFractionDigits);
}

void NumberFormatter::setMaximumFractionDigits(int digits)
{
    _maximumFractionDigits = std::max(0, digits);
    // The minimum gives way here: a maximum of 1 under a minimum of 2 makes both 1.
    _minimumFractionDigits = std::min(_minimumFractionDigits, _maximumFractionDigits);
}

QString NumberFormatter::decimalSeparator() const
{
    // An explicitly set separator wins whether or not the format is localized.
    if (!_decimalSeparator.isNull())
        return _decimalSeparator;
    return _localizesFormat ? _locale.decimalPoint() : QStringLiteral(".");
}

QString NumberFormatter::groupingSeparator() const
{
    return _localizesFormat ? _locale.groupSeparator() : QStringLiteral(",");
}

void NumberFormatter::setFormat(const QString &format)
{
    _format = format;
    // For "#,##0.0#;0;-#" the positive part gives one integer digit, 1 to 2 fraction digits and
    // grouping, the zero text is "0" and the negative prefix "-". Splitting yields at least one
    // part, so an empty format is fine and sets all the digit counts to 0.
    const QStringList parts = format.split(QLatin1Char(';'));
    const QString &positive = parts.first();
    const qsizetype point = positive.indexOf(QLatin1Char('.'));
    const QString integer = point < 0 ? positive : positive.left(point);
    const QString fraction = point < 0 ? QString() : positive.mid(point + 1);
    _minimumIntegerDigits = int(integer.count(QLatin1Char('0')));
    _minimumFractionDigits = int(fraction.count(QLatin1Char('0')));
    _maximumFractionDigits = _minimumFractionDigits + int(fraction.count(QLatin1Char('#')));
    _usesGroupingSeparator = integer.contains(QLatin1Char(','));

    static const QRegularExpression digitRun(QStringLiteral("[#0][#0,.]*"));
    // Each run of digit marks shrinks to a single 0, so a zero part "$0.00" becomes "$0".
    _zeroText = parts.size() >= 3 ? QString(parts[1]).replace(digitRun, QStringLiteral("0")) : QString();
    if (parts.size() >= 2) {
        const QString &negative = parts.last();
        const qsizetype firstDigit = negative.indexOf(QRegularExpression(QStringLiteral("[#0]")));
        _negativePrefix = firstDigit < 0 ? negative : negative.left(firstDigit);
    } else {
        // Drops the prefix of an earlier format, so that the locale's minus sign applies again.
        _negativePrefix = QString();
    }
}

QString NumberFormatter::formatAbsolute(double absolute) const
{
    QLocale locale = _locale;
    locale.setNumberOptions(_usesGroupingSeparator ? QLocale::DefaultNumberOptions : QLocale::OmitGroupSeparator);
    // The text is padded to the maximum: 1.5 with a maximum of 3 arrives as 1.500, and the loop
    // below trims it to 1.5 when the minimum is 0 or 1.
    const QString text = locale.toString(absolute, 'f', _maximumFractionDigits);
    const QString localePoint = locale.decimalPoint();
    const qsizetype point = _maximumFractionDigits > 0 ? text.lastIndexOf(localePoint) : -1;
    QString integer = point < 0 ? text : text.left(point);
    QString fraction = point < 0 ? QString() : text.mid(point + localePoint.size());
    if (_usesGroupingSeparator && !_localizesFormat)
        integer.replace(locale.groupSeparator(), groupingSeparator());
    const QString zero = locale.zeroDigit();
    while (fraction.size() > _minimumFractionDigits && fraction.endsWith(zero))
        fraction.chop(zero.size());
    // The fraction must be non-empty, or zero itself would turn into an empty text.
    if (_minimumIntegerDigits == 0 && integer == zero && !fraction.isEmpty())
        integer.clear();
    if (fraction.isEmpty() && !_alwaysShowsDecimalSeparator)
        return integer;
    return integer + decimalSeparator() + fraction;
}

QString NumberFormatter::stringFromNumber(double number) const
{
    if (std::isnan(number))
        return QStringLiteral("NaN");
    if (_style == Style::Percent)
        number *= 100.0;
    // Rounding comes first so that the zero text and the sign are chosen by what will be shown:
    // -0.4 without fraction digits becomes 0, with no minus sign.
    const double rounded = roundHalfEven(std::fabs(number), _maximumFractionDigits);
    QString text;
    if (rounded == 0.0 && !_zeroText.isNull())
        text = _zeroText;
    else if (std::isinf(rounded))
        text = QStringLiteral("∞");
    else
        text = formatAbsolute(rounded);
    if (number < 0 && rounded != 0.0)
        text.prepend(_negativePrefix.isNull() ? _locale.negativeSign() : _negativePrefix);
    if (_style == Style::Percent)
        text.append(_locale.percent());
    return text;
}

QString NumberFormatter::stringForObjectValue(const QVariant &value)
{
    if (!isNumber(value))
        return QString();
    return stringFromNumber(value.toDouble());
}

bool NumberFormatter::getObjectValue(QVariant *value, const QString &string, QString *errorDescription)
{
    // A failure leaves the caller's value untouched.
    const auto fail = [&] {
        if (errorDescription)
            *errorDescription = QStringLiteral("Invalid number");
        return false;
    };
    QString text = string.trimmed();
    // Blank text counts as success and yields nil, not 0.
    if (text.isEmpty()) {
        if (value)
            *value = QVariant();
        return true;
    }
    if (_style == Style::Percent) {
        if (text.endsWith(_locale.percent()))
            text.chop(_locale.percent().size());
        else if (text.endsWith(QLatin1Char('%')))
            text.chop(1);
        else
            return fail();
        text = text.trimmed();
    }
    // Compared before any sign is stripped, because the zero text may itself begin with one.
    if (!_zeroText.isNull() && text == _zeroText) {
        if (value)
            *value = 0.0;
        return true;
    }
    bool negative = false;
    // The format's prefix is tried first, since it may begin with a minus sign: for "-$" the
    // shorter sign would leave the "$" behind. Only one sign is taken off.
    for (const QString &sign : {_negativePrefix, _locale.negativeSign(), QStringLiteral("-")}) {
        if (!sign.isEmpty() && text.startsWith(sign)) {
            negative = true;
            text = text.mid(sign.size()).trimmed();
            break;
        }
    }
    if (!negative && text.startsWith(_locale.positiveSign()))
        text = text.mid(_locale.positiveSign().size());

    // Grouping has to go before the decimal separator becomes a point. German "1.234,5" turns into
    // "1234,5" and then "1234.5"; in the opposite order both points would be removed, leaving
    // 12345.
    const QString separator = decimalSeparator();
    const QString group = groupingSeparator();
    if (!group.isEmpty() && group != separator) {
        text.remove(group);
        // Locales that group with a space write a no-break space; people type a plain one.
        if (group.trimmed().isEmpty())
            text.remove(QLatin1Char(' '));
    }
    if (!separator.isEmpty() && separator != QLatin1String("."))
        text.replace(separator, QStringLiteral("."));
    // The locale's digits become ASCII ones.
    const QChar zero = _locale.zeroDigit().at(0);
    if (zero != QLatin1Char('0')) {
        for (QChar &c : text)
            if (c.unicode() >= zero.unicode() && c.unicode() <= zero.unicode() + 9)
                c = QChar(u'0' + (c.unicode() - zero.unicode()));
    }
    static const QRegularExpression plainNumber(QStringLiteral("^(?:[0-9]+(?:\\.[0-9]*)?|\\.[0-9]+)$"));
    if (!plainNumber.match(text).hasMatch())
        return fail();
    double number = text.toDouble();
    if (negative)
        number = -number;
    // Undoes the scaling of stringFromNumber, so "26%" becomes 0.26.
    if (_style == Style::Percent)
        number /= 100.0;
    if (value)
        *value = number;
    return true;
}

} // namespace platform
