/*
 * Turns metres into labelled text and text back into metres. Before a number is converted in
 * either direction, updateFromLocale derives the unit label, the fraction digits and the
 * transformer's output unit from the distance style and the user's metric setting. The transformer
 * then scales the number, and the base class writes or reads the digits. These settings are member
 * state that changes during a call, which is why one formatter cannot serve two threads at once.
 */
#include "LocalizedLengthFormatter.h"

#include "HVCollectionValues.h"
#include "HVUserDefaults.h"
#include "LocalizedLengthTransformer.h"

#include "Platform/Foundation/Null.h"

LocalizedLengthFormatter::LocalizedLengthFormatter()
{
    // The base's constructor ran its own initValues; this class's defaults come on top.
    initValues();
}

LocalizedLengthFormatter::~LocalizedLengthFormatter() = default;

std::shared_ptr<LocalizedLengthFormatter> LocalizedLengthFormatter::localizedLengthFormatter()
{
    return std::make_shared<LocalizedLengthFormatter>();
}

const std::shared_ptr<LocalizedLengthFormatter> &LocalizedLengthFormatter::sharedFormatter()
{
    // The pointer is never deleted, so the formatter can still be used while other static objects
    // are being destroyed at exit.
    static const auto *const shared = new std::shared_ptr<LocalizedLengthFormatter>(localizedLengthFormatter());
    return *shared;
}

QString LocalizedLengthFormatter::stringForDouble(double metres)
{
    // The marker is itself a double, so it has to be caught before it is scaled and printed like a
    // length.
    if (HVIsMissingValue(metres))
        return QStringLiteral("-");
    return sharedFormatter()->stringFromFloat(metres);
}

void LocalizedLengthFormatter::initValues()
{
    // The inherited defaults set the locale, which already calls this class's updateFromLocale. On
    // the first run there is no transformer yet, and that method returns early.
    LocalizedNumberFormatter::initValues();
    _transformer = std::make_shared<LocalizedLengthTransformer>();
    // Needs the transformer made above: without one the style would be stored, but no label or
    // output unit derived from it.
    setDistanceStyle(1);
    setTinyNumberFormat(false);
    setFormatsZero(false);
    updateFromLocale();
}

void LocalizedLengthFormatter::updateFromLocale()
{
    LocalizedNumberFormatter::updateFromLocale();
    if (!_transformer)
        return;
    const bool metric = HVUserDefaultsIsMetric();
    // The same split at 2 that the transformer makes, so label and multiplier agree. A style above
    // 3 also counts as long and gets two fraction digits.
    const bool longUnit = _distanceStyle >= 2;
    if (longUnit)
        _distanceUnit = metric ? LongDistanceMetricUnit : LongDistanceUSUnit;
    else
        _distanceUnit = metric ? ShortDistanceMetricUnit : ShortDistanceUSUnit;
    // Small lengths (a body height) keep their centimetres whatever the style says.
    setMaximumFractionDigits(_tinyNumberFormat || !(_distanceStyle == 1 || _distanceStyle == 3) ? 2 : 0);
    // This changes the transformer itself, so one handed in through setTransformer and shared with
    // other code takes on this formatter's unit.
    _transformer->setOutputUnit(_distanceStyle);
}

void LocalizedLengthFormatter::setDistanceStyle(unsigned style)
{
    _distanceStyle = style;
    updateFromLocale();
}

void LocalizedLengthFormatter::setTinyNumberFormat(bool tiny)
{
    _tinyNumberFormat = tiny;
    setNumberStyle(Style::Decimal);
    // With NO this digit count lasts until the next updateFromLocale, which goes by the distance
    // style again: style 0 returns to 2 digits.
    setMaximumFractionDigits(tiny ? 2 : 0);
}

void LocalizedLengthFormatter::setTransformer(std::shared_ptr<LocalizedLengthTransformer> transformer)
{
    // The new transformer gets its output unit at the next updateFromLocale. With a null one,
    // formatting gives the empty string and parsing leaves a number without a unit label unscaled.
    _transformer = std::move(transformer);
}

QString LocalizedLengthFormatter::stringForObjectValue(const QVariant &value)
{
    // Nil passes this test and ends as the empty string further down, once the transformer has
    // answered nil for it.
    if (!platform::isNil(value) && !platform::NumberFormatter::isNumber(value))
        return QString();
    updateFromLocale();
    const QVariant transformed = _transformer ? _transformer->transformedValue(value) : QVariant();
    if (platform::isNil(transformed))
        return QString();
    // Tests the exact value before rounding: 0.3 m in style 1 is not zero here and goes on to be
    // written with no fraction digits.
    if (transformed.toDouble() == 0.0 && !_formatsZero)
        return QString();
    const QString number = LocalizedNumberFormatter::stringForObjectValue(transformed);
    return _withLiteral ? QStringLiteral("%1 %2").arg(number, _distanceUnit) : number;
}

bool LocalizedLengthFormatter::getObjectValue(QVariant *value, const QString &string, QString *errorDescription)
{
    // The lambda runs after parseLength has called updateFromLocale, so it divides by the
    // multiplier of the current unit. In style 1 with feet, "10" becomes 10 / 3.280839895, about
    // 3.048 metres.
    return parseLength(value, string, errorDescription, [this](double number) {
        return _transformer ? _transformer->reverseTransformedFloat(number) : number;
    });
}

bool LocalizedLengthFormatter::parseLength(QVariant *value, const QString &string, QString *errorDescription,
                                           const std::function<double(double)> &withoutUnitLabel)
{
    // A null value pointer is allowed; the call then only tells whether the text parses.
    const auto answer = [&](double metres) {
        if (value)
            *value = metres;
        return true;
    };
    if (string.isEmpty())
        return answer(0);
    updateFromLocale();

    // The number is what comes before the first letter.
    const QString text = string.trimmed();
    // For "12.5 km" the scan stops at the k, leaving "12.5 " as the number and the end of the text
    // to name the unit.
    qsizetype firstLetter = 0;
    while (firstLetter < text.size() && !text.at(firstLetter).isLetter())
        ++firstLetter;
    const QString numberPart = text.left(firstLetter);
    if (numberPart.trimmed().isEmpty())
        return answer(0);

    QVariant parsed;
    // On failure the caller's value stays untouched, and the error text is left to the inherited
    // parse.
    if (!LocalizedNumberFormatter::getObjectValue(&parsed, numberPart, errorDescription))
        return false;
    const double number = parsed.toDouble();
    // The labels are compared with their exact case, and none of the three ends with another, so
    // the order of the tests does not matter. "3 mi" gives 3 / 0.000621371, about 4828 metres,
    // whatever the distance style is.
    if (text.endsWith(ShortDistanceUSUnit))
        return answer(LocalizedLengthTransformer::transformFeetToMeter(number));
    if (text.endsWith(LongDistanceUSUnit))
        return answer(LocalizedLengthTransformer::mileToMeter(number));
    if (text.endsWith(LongDistanceMetricUnit))
        return answer(LocalizedLengthTransformer::kilometerToMeter(number));
    return answer(withoutUnitLabel(number));
}

QString LocalizedLengthFormatter::stringFromFloat(double metres)
{
    return stringForObjectValue(metres);
}

QString LocalizedLengthFormatter::stringWithoutUnitForObjectValue(const QVariant &value)
{
    // The label switch is member state that stringForObjectValue reads, so the caller's setting is
    // put back after the call.
    const bool withLiteral = _withLiteral;
    _withLiteral = false;
    const QString text = stringForObjectValue(value);
    _withLiteral = withLiteral;
    return text;
}

double LocalizedLengthFormatter::doubleFromString(const QString &string)
{
    QVariant value;
    // A result of 0 can mean a real zero, an empty text or a failed parse; call getObjectValue
    // where the difference matters.
    if (!getObjectValue(&value, string, nullptr))
        return 0;
    return value.toDouble();
}
