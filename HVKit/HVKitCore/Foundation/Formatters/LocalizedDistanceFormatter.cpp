/*
 * Shows distances in metres by choosing a style from each value's size before the inherited length
 * formatter makes the text, and parses text back into metres. The unit system is read from the
 * user defaults when it is needed. Formatting leaves its style set, and the static text helpers
 * share one instance, so one call changes state that later calls start from.
 */
#include "LocalizedDistanceFormatter.h"

#include "HVUserDefaults.h"
#include "LocalizedLengthTransformer.h"

#include "Platform/Foundation/Null.h"

LocalizedDistanceFormatter::LocalizedDistanceFormatter()
{
    // During construction this runs this class's version, even when a further subclass overrides
    // it.
    initValues();
}

std::shared_ptr<LocalizedDistanceFormatter> LocalizedDistanceFormatter::localizedDistanceFormatter()
{
    return std::make_shared<LocalizedDistanceFormatter>();
}

const std::shared_ptr<LocalizedDistanceFormatter> &LocalizedDistanceFormatter::sharedFormatter()
{
    static const auto *const shared = new std::shared_ptr<LocalizedDistanceFormatter>(localizedDistanceFormatter());
    return *shared;
}

QString LocalizedDistanceFormatter::sharedStringForObjectValue(const QVariant &value)
{
    return sharedFormatter()->stringForObjectValue(value);
}

QString LocalizedDistanceFormatter::stringForDouble(double metres)
{
    return sharedFormatter()->stringFromFloat(metres);
}

QString LocalizedDistanceFormatter::stringForDouble(double metres, bool appendUnit)
{
    LocalizedDistanceFormatter &formatter = *sharedFormatter();
    // The flag is saved and put back because other callers use the same shared formatter.
    const bool withLiteral = formatter.withLiteral();
    formatter.setWithLiteral(appendUnit);
    const QString text = formatter.stringFromFloat(metres);
    formatter.setWithLiteral(withLiteral);
    return text;
}

void LocalizedDistanceFormatter::initValues()
{
    _shortDistance = false;
    // The inherited setup runs first so that the output unit and zero setting below have the last
    // word.
    LocalizedLengthFormatter::initValues();
    _transformer->setOutputUnit(2);
    setFormatsZero(true);
}

void LocalizedDistanceFormatter::updateFromLocale()
{
    LocalizedLengthFormatter::updateFromLocale();
    const bool metric = HVUserDefaultsIsMetric();
    const QString &shortUnit = metric ? ShortDistanceMetricUnit : ShortDistanceUSUnit;
    // The short label stands for the unit system: when it differs, both labels are replaced
    // together, so they stay a matching pair.
    if (_shortDistanceUnit != shortUnit) {
        _shortDistanceUnit = shortUnit;
        _longDistanceUnit = metric ? LongDistanceMetricUnit : LongDistanceUSUnit;
    }
}

void LocalizedDistanceFormatter::updateOutputUnitForValue(double metres)
{
    // The upper limit is in metres in both unit systems: exactly 100000 already takes style 3,
    // which is about 62 miles.
    if (!LocalizedLengthTransformer::shortValueReachesLongUnitScale(metres))
        setDistanceStyle(1);
    else if (metres < 100'000.0)
        setDistanceStyle(2);
    else
        setDistanceStyle(3);
}

QString LocalizedDistanceFormatter::stringForObjectValue(const QVariant &value)
{
    // Tested before the conversion, since a null value would turn into 0 and show as a real
    // distance.
    if (platform::isNilOrNull(value))
        return QString();
    updateOutputUnitForValue(value.toDouble());
    return LocalizedLengthFormatter::stringForObjectValue(value);
}

bool LocalizedDistanceFormatter::getObjectValue(QVariant *value, const QString &string, QString *errorDescription)
{
    if (string.isEmpty()) {
        if (value)
            *value = QVariant();
        return true;
    }
    // Refreshes the labels before the text is compared with them.
    updateFromLocale();
    const QString text = string.trimmed();
    // The long label is tested too because a short label can be its ending, as "m" is of "km".
    _shortDistance = text.endsWith(_shortDistanceUnit) && !text.endsWith(_longDistanceUnit);
    const bool metric = HVUserDefaultsIsMetric();
    // The callback converts a number whose unit the length parse did not recognise. A plain "2"
    // counts as the long unit, giving 2000 metres in the metric system.
    return parseLength(value, string, errorDescription, [this, metric](double number) {
        if (_shortDistance)
            return metric ? number : LocalizedLengthTransformer::transformFeetToMeter(number);
        return metric ? LocalizedLengthTransformer::kilometerToMeter(number) : LocalizedLengthTransformer::mileToMeter(number);
    });
}

double HVDistanceMeterToLocale(double metres)
{
    return HVUserDefaultsIsMetric() ? metres : metres * LocalizedLengthTransformer::MilesPerMetre;
}

double HVDistanceLargeUnitSplit()
{
    return HVUserDefaultsIsMetric() ? 1000.0 : 1609.3444978925634;
}
