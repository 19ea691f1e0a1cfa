#include "LocalizedTemperatureFormatter.h"

#include "HVCollectionValues.h"
#include "LocalizedLengthTransformer.h"
#include "LocalizedTemperatureTransformer.h"

#include <QRegularExpression>

namespace {

// The degree sign, made from its single Latin-1 byte.
const QString &degreeSign()
{
    static const QString sign = QString::fromLatin1("\xB0", 1);
    return sign;
}

} // namespace

LocalizedTemperatureFormatter::LocalizedTemperatureFormatter()
{
    initValues();
}

LocalizedTemperatureFormatter::~LocalizedTemperatureFormatter() = default;

std::shared_ptr<LocalizedTemperatureFormatter> LocalizedTemperatureFormatter::localizedTemperatureFormatter()
{
    auto formatter = std::make_shared<LocalizedTemperatureFormatter>();
    // A formatter made directly with the constructor does not get this format, since initValues
    // sets none.
    formatter->setFormat(QStringLiteral("#;0;-#"));
    formatter->setLocalizesFormat(true);
    return formatter;
}

QString LocalizedTemperatureFormatter::localizedValueUnit()
{
    return localizedTemperatureFormatter()->stringForValueUnit();
}

void LocalizedTemperatureFormatter::initValues()
{
    _transformer = std::make_shared<LocalizedTemperatureTransformer>();
    _withLiteral = true;
}

QString LocalizedTemperatureFormatter::stringForValueUnit() const
{
    return QStringLiteral("%1 %2").arg(degreeSign(),
                                       _transformer->metricOutputUnit() ? QStringLiteral("C") : QStringLiteral("F"));
}

QString LocalizedTemperatureFormatter::stringForObjectValue(const QVariant &value)
{
    // Nil is not a number and ends here too. The marker is looked for before the conversion and
    // again after it, so neither a missing input nor a result that equals the marker is printed.
    if (!isNumber(value) || HVIsMissingValue(value.toDouble()))
        return QString();
    const QVariant transformed = _transformer->transformedValue(value);
    if (!transformed.isValid() || HVIsMissingValue(transformed.toDouble()))
        return QString();
    // The label follows the digits without a blank; its own blank stands between degree sign and
    // letter. 20 becomes 68 in Fahrenheit and reads "68° F".
    return NumberFormatter::stringForObjectValue(transformed) + (_withLiteral ? stringForValueUnit() : QString());
}

bool LocalizedTemperatureFormatter::getObjectValue(QVariant *value, const QString &string, QString *)
{
    const auto answer = [&](const QVariant &result) {
        if (value)
            *value = result;
        return true;
    };
    // An empty field means no value, not zero degrees, and so reads back as what
    // stringForObjectValue writes empty.
    if (string.isEmpty())
        return answer(HVMissingValue);

    // The decimal mark is a point whatever the locale is. An exponent counts only when digits
    // follow its e.
    static const QRegularExpression leadingNumber(
        QStringLiteral("^\\s*[+-]?(?:[0-9]+(?:\\.[0-9]*)?|\\.[0-9]+)(?:[eE][+-]?[0-9]+)?"));
    const QRegularExpressionMatch match = leadingNumber.match(string);
    // Without a leading number the value is 0, so a lone "F" gives (0 - 32) / 1.8, about -17.8
    // degrees Celsius.
    const double number = match.hasMatch() ? match.captured().trimmed().toDouble() : 0.0;

    // The search for the unit starts behind the number, so the e of an exponent is not taken for a
    // unit: "1e1 C" is 10 degrees. In "21° C" it steps over the degree sign and the blank.
    qsizetype letters = match.hasMatch() ? match.capturedEnd() : 0;
    while (letters < string.size() && !string.at(letters).isLetter())
        ++letters;
    // The whole run of letters is taken, so "21 Celsius" does not pass as "C".
    qsizetype end = letters;
    while (end < string.size() && string.at(end).isLetter())
        ++end;
    const QString word = string.mid(letters, end - letters);

    if (word.isEmpty())
        return answer(_transformer->reverseTransformedValue(number));
    if (word == QLatin1String("C"))
        return answer(number);
    if (word == QLatin1String("F"))
        return answer(LocalizedTemperatureTransformer::transformFahrenheitToDegree(number));
    // The answer is nil but the call still returns true, so a caller has to look at the value to
    // notice an unknown unit.
    return answer(QVariant());
}
