/*
 * Turns metres per second into speed or pace texts and reads such texts back. Both directions
 * first refresh the locale, then work in kilometres and bring in the miles factor only for the
 * imperial system. The display type comes from the stored type or, when that is FollowSetting,
 * from the user's setting; it steers the output, while parsing goes by a colon in the text. The
 * static helpers all work through one shared formatter, whose fields they may change for the
 * length of a call.
 */
#include "SpeedFormatter.h"

#include "HVDebug.h"
#include "HVUserDefaults.h"

#include "Platform/Foundation/Null.h"
#include "Platform/Foundation/Scanner.h"

#include <cmath>

namespace {

constexpr double MetresPerKilometre = 1000;
constexpr double SecondsPerHour = 3600;
constexpr double SecondsPerMinute = 60;
constexpr double MilesPerKilometre = 0.621371;
// Given for a display type that cannot be converted and for a pace of 0 or less. It is an ordinary
// double, so a nil check does not catch it.
constexpr double NoValue = -9999999.999999;

// The unit texts serve both display and parsing: changing one changes which typed units are
// recognised.
const QString KilometresPerHour = QStringLiteral("km/h");
const QString MilesPerHour = QStringLiteral("mph");
const QString MinutesPerKilometre = QStringLiteral("min/km");
const QString MinutesPerMile = QStringLiteral("min/mi");

} // namespace

SpeedFormatter::SpeedFormatter()
{
    // A virtual call inside a constructor runs this class's version, even while a subclass is
    // being built.
    initValues();
}

std::shared_ptr<SpeedFormatter> SpeedFormatter::speedFormatter()
{
    return std::make_shared<SpeedFormatter>();
}

SpeedFormatter &SpeedFormatter::sharedFormatter()
{
    // Never deleted, so the reference stays valid until the process ends.
    static SpeedFormatter *const shared = new SpeedFormatter;
    return *shared;
}

QString SpeedFormatter::sharedStringForObjectValue(const QVariant &value)
{
    return sharedFormatter().stringForObjectValue(value);
}

QString SpeedFormatter::stringForDouble(double metresPerSecond)
{
    return sharedFormatter().stringForDoubleValue(metresPerSecond);
}

QString SpeedFormatter::stringForDouble(double metresPerSecond, unsigned type)
{
    SpeedFormatter &shared = sharedFormatter();
    // The raw field is saved, not baseType(): a stored FollowSetting must come back as
    // FollowSetting and not as the type it stood for at that moment.
    const unsigned stored = shared._baseType;
    shared._baseType = type;
    const QString text = shared.stringForDoubleValue(metresPerSecond);
    shared._baseType = stored;
    return text;
}

double SpeedFormatter::doubleForString(const QString &string)
{
    QVariant value;
    // A refused text and a nil result both end as 0, so a caller cannot tell them from a real
    // speed of 0.
    if (!sharedFormatter().getObjectValue(&value, string, nullptr) || platform::isNil(value))
        return 0;
    return value.toDouble();
}

void SpeedFormatter::initValues()
{
    LocalizedNumberFormatter::initValues();
    _baseType = FollowSetting;
}

void SpeedFormatter::updateFromLocale()
{
    // The locale has to be in place before the inherited update runs. The qualified call goes
    // straight to the platform class and passes by any override of setLocale.
    if (_localized && locale() != QLocale())
        platform::NumberFormatter::setLocale(QLocale());
    LocalizedNumberFormatter::updateFromLocale();
}

unsigned SpeedFormatter::baseType() const
{
    if (_baseType != FollowSetting)
        return _baseType;
    // Setting 1 means pace; any other setting falls back to speed per hour.
    return HVUserDefaultsSpeedUnitType() == 1 ? Pace : DistancePerHour;
}

QString SpeedFormatter::valueUnit() const
{
    const bool metric = HVUserDefaultsIsMetric();
    switch (baseType()) {
    case DistancePerHour:
        return metric ? KilometresPerHour : MilesPerHour;
    case Pace:
        return metric ? MinutesPerKilometre : MinutesPerMile;
    default:
        return QString();
    }
}

// Numbers only: a text or nil gives an empty string. Negative speeds and 0 are answered before any
// unit is added, so "-" and "0" stand alone even with the literal on. That early return also keeps
// 0 away from the division in the pace branch.
QString SpeedFormatter::stringForObjectValue(const QVariant &value)
{
    if (!platform::NumberFormatter::isNumber(value))
        return QString();
    const double speed = value.toDouble();
    if (speed < 0)
        return QStringLiteral("-");
    if (speed == 0)
        return _formatsZero ? QStringLiteral("0") : QStringLiteral("-");
    updateFromLocale();

    const unsigned type = baseType();
    const bool metric = HVUserDefaultsIsMetric();
    QString text;
    if (type == DistancePerHour) {
        // 3 m/s gives 10.8 km/h, or about 6.71 mph after the miles factor.
        double perHour = speed / MetresPerKilometre * SecondsPerHour;
        if (!metric)
            perHour *= MilesPerKilometre;
        // Style and digit limit are formatter state and remain set after the call.
        setNumberStyle(Style::Decimal);
        setMaximumFractionDigits(2);
        text = stringFromNumber(perHour);
    } else if (type == Pace) {
        // Minutes per kilometre as a decimal: 3 m/s gives 5.56, shown as "5:33". A mile is longer
        // than a kilometre, so the imperial pace is divided by the factor: 8.94, shown as "8:56".
        double pace = 1 / speed * MetresPerKilometre / SecondsPerMinute;
        if (!metric)
            pace /= MilesPerKilometre;
        double minutes = std::floor(pace);
        double seconds = (pace - minutes) * SecondsPerMinute;
        // 4:59.6 would print as "4:60".
        if (std::fabs(seconds - 60) < 0.5) {
            minutes += 1;
            seconds = 0;
        }
        text = QString::asprintf("%.0f:%02.0f", minutes, seconds);
    } else {
        // Leaves before the unit is added, since valueUnit() has none for such a type.
        return QString::number(speed, 'g', QLocale::FloatingPointShortest);
    }
    if (_withLiteral)
        text += QLatin1Char(' ') + valueUnit();
    return text;
}

QString SpeedFormatter::stringWithoutUnitForObjectValue(const QVariant &value)
{
    // stringForObjectValue() reads the literal flag from the field, so it is switched off for the
    // call and then restored.
    const bool withLiteral = _withLiteral;
    _withLiteral = false;
    const QString text = stringForObjectValue(value);
    _withLiteral = withLiteral;
    return text;
}

QString SpeedFormatter::stringForDoubleValue(double metresPerSecond)
{
    return stringForObjectValue(metresPerSecond);
}

bool SpeedFormatter::getObjectValue(QVariant *value, const QString &string, QString *)
{
    if (!HVEnsureNotNil(string))
        return false;
    updateFromLocale();
    platform::Scanner scanner(string);
    // The scanner has to know the locale's separator before the first number is read, or "12,5"
    // would stop at the comma.
    if (_localized && !decimalSeparator().isEmpty())
        scanner.setDecimalSeparator(decimalSeparator().at(0));
    const bool metric = HVUserDefaultsIsMetric();

    // The colon alone decides between pace and speed; the formatter's own display type plays no
    // part.
    if (string.contains(QLatin1Char(':'))) {
        qint64 minutes = 0;
        qint64 seconds = 0;
        scanner.scanInteger(&minutes);
        scanner.scanString(QStringLiteral(":"));
        scanner.scanInteger(&seconds);
        const double totalSeconds = double(minutes) * SecondsPerMinute + double(seconds);
        // "0:00" is no pace at all; dividing by it would store an infinite speed.
        double speed = totalSeconds > 0 ? MetresPerKilometre / totalSeconds : 0;
        // In the imperial system the number counts as min/mi unless "min/km" follows: "8:00" is
        // 480 seconds, 2.083 m/s per kilometre, and 3.353 m/s after the division. The scan must
        // come after the seconds, where the unit stands.
        if (!scanner.scanString(MinutesPerKilometre) && !metric)
            speed /= MilesPerKilometre;
        if (value)
            *value = speed;
        return true;
    }

    float number = 0;
    scanner.scanFloat(&number);
    double perHour = number;
    // Imperial "10" or "10 mph" becomes 16.09 km/h and is stored as 4.47 m/s; "10 km/h" skips the
    // division.
    if (!scanner.scanString(KilometresPerHour) && !metric)
        perHour /= MilesPerKilometre;
    // Stored as a float, while the pace branch stores a double.
    if (value)
        *value = float(perHour * MetresPerKilometre / SecondsPerHour);
    return true;
}

// Uses the type passed in, not the stored one. A pace comes out as decimal minutes, 5.56 and not
// "5:33".
QVariant SpeedFormatter::transformedValue(const QVariant &value, unsigned type) const
{
    if (platform::isNil(value))
        return QVariant();
    const double x = value.toDouble();
    const bool metric = HVUserDefaultsIsMetric();
    switch (type) {
    case DistancePerHour:
        return x / MetresPerKilometre * SecondsPerHour * (metric ? 1 : MilesPerKilometre);
    case Pace:
        return 1 / x * MetresPerKilometre / SecondsPerMinute / (metric ? 1 : MilesPerKilometre);
    default:
        hvdebug::fail(HV_CHECK_SITE(false), QStringLiteral("#ensure failed for switch(baseType):%1").arg(type));
        return NoValue;
    }
}

QVariant SpeedFormatter::reverseTransformedValue(const QVariant &value, unsigned type) const
{
    if (platform::isNil(value))
        return QVariant();
    const double x = value.toDouble();
    const bool metric = HVUserDefaultsIsMetric();
    switch (type) {
    case DistancePerHour:
        return x / SecondsPerHour * MetresPerKilometre / (metric ? 1 : MilesPerKilometre);
    case Pace:
        // A pace of 0 or less has no speed; the marker is given without a report, unlike for an
        // unknown type.
        if (x <= 0)
            return NoValue;
        // 5.5 min/km is 0.33 seconds per metre, so about 3.03 m/s.
        return 1 / (x * SecondsPerMinute / MetresPerKilometre) / (metric ? 1 : MilesPerKilometre);
    default:
        hvdebug::fail(HV_CHECK_SITE(false), QStringLiteral("#ensure failed for switch(baseType):%1").arg(type));
        return NoValue;
    }
}
