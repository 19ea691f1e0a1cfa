/*
 * Writes weights kept in kilograms with the unit the user's metric setting asks for, and reads
 * them back to kilograms. Writing passes the value through the transformer, formats the number
 * with the base class and adds the unit. Reading splits the text into number and unit and converts
 * by the unit typed, or through the transformer when there is none.
 */
#include "LocalizedWeightFormatter.h"

#include "HVDebug.h"
#include "HVUserDefaults.h"
#include "LocalizedWeightTransformer.h"

#include "Platform/Foundation/CharacterSet.h"
#include "Platform/Foundation/Null.h"
#include "Platform/Foundation/Scanner.h"

namespace {

const QString Kilograms = QStringLiteral("kg");
// Also compared when reading, so a change here alters both the text written and the unit accepted.
const QString Pounds = QStringLiteral("pd");

} // namespace

LocalizedWeightFormatter::LocalizedWeightFormatter()
{
    // A call from a constructor runs this class's initValues(), never a subclass's.
    initValues();
}

LocalizedWeightFormatter::~LocalizedWeightFormatter() = default;

std::shared_ptr<LocalizedWeightFormatter> LocalizedWeightFormatter::localizedWeightFormatter()
{
    // The constructor itself sets only the transformer and the literal flag; the number format and
    // its localizing are added here.
    auto formatter = std::make_shared<LocalizedWeightFormatter>();
    formatter->setFormat(QStringLiteral("0.##;0;-#"));
    formatter->setLocalizesFormat(true);
    return formatter;
}

LocalizedWeightFormatter &LocalizedWeightFormatter::sharedFormatter()
{
    static const std::shared_ptr<LocalizedWeightFormatter> shared = localizedWeightFormatter();
    return *shared;
}

QString LocalizedWeightFormatter::localizedValueUnit()
{
    return QLatin1Char(' ') + (HVUserDefaultsIsMetric() ? Kilograms : Pounds);
}

void LocalizedWeightFormatter::initValues()
{
    _transformer = std::make_shared<LocalizedWeightTransformer>();
    _withLiteral = true;
}

QString LocalizedWeightFormatter::valueUnit() const
{
    return HVUserDefaultsIsMetric() ? Kilograms : Pounds;
}

QString LocalizedWeightFormatter::stringForValueUnit() const
{
    return QLatin1Char(' ') + valueUnit();
}

QString LocalizedWeightFormatter::stringForObjectValue(const QVariant &value)
{
    if (!isNumber(value))
        return QString();
    // Shown weights follow the user's locale as it is now.
    if (localizesFormat() && locale() != QLocale())
        setLocale(QLocale());
    const QVariant transformed = _transformer->transformedValue(value);
    if (platform::isNil(transformed) || transformed.toDouble() == 0)
        return QString();
    const QString number = NumberFormatter::stringForObjectValue(transformed.toDouble());
    // The unit brings its own leading blank, so the pattern has none: "72.5" and " kg" give "72.5
    // kg".
    return _withLiteral ? QStringLiteral("%1%2").arg(number, stringForValueUnit()) : number;
}

QString LocalizedWeightFormatter::stringWithoutUnitForObjectValue(const QVariant &value)
{
    // The old flag is put back rather than set to true, so a formatter with the literal off stays
    // that way.
    const bool withLiteral = _withLiteral;
    _withLiteral = false;
    const QString text = stringForObjectValue(value);
    _withLiteral = withLiteral;
    return text;
}

bool LocalizedWeightFormatter::getObjectValue(QVariant *value, const QString &string, QString *errorDescription)
{
    if (!HVEnsureNotNil(string))
        return false;
    if (localizesFormat() && locale() != QLocale())
        setLocale(QLocale());
    const auto answer = [&](const QVariant &result) {
        if (value)
            *value = result;
        return true;
    };

    platform::Scanner scanner(string);
    const platform::CharacterSet numberCharacters =
        platform::CharacterSet::decimalDigitCharacterSet().unionWithSet(
            platform::CharacterSet::characterSetWithCharactersInString(decimalSeparator()));
    QString numberText;
    // Digits and decimal separators are taken from the front: "150lbs" gives "150" and leaves
    // "lbs" for the unit. Text that starts otherwise, with a minus sign for instance, goes to the
    // base class whole.
    if (!scanner.scanCharactersFromSet(numberCharacters, &numberText))
        numberText = string;
    QVariant number;
    // An unreadable number and 0 both answer 0 with success before the unit is looked at, so "0
    // xyz" is no error.
    if (!NumberFormatter::getObjectValue(&number, numberText, nullptr) || platform::isNil(number)
        || number.toDouble() == 0)
        return answer(0);

    QString unit;
    // A bare number is taken as stringForObjectValue() would show it, so the transformer's step is
    // reversed.
    if (!scanner.scanCharactersFromSet(platform::CharacterSet::letterCharacterSet(), &unit))
        return answer(_transformer->reverseTransformedValue(number));
    // A typed unit wins over the user's setting. The comparison is exact, so "KG" ends in the
    // error below.
    if (unit == Kilograms)
        return answer(number);
    if (unit == Pounds || unit == QLatin1String("lb") || unit == QLatin1String("lbs"))
        return answer(_transformer->convertUSPoundsToKilogram(number));
    if (errorDescription)
        *errorDescription = QStringLiteral("Unknown weight unit \"%1\"").arg(unit);
    return false;
}
