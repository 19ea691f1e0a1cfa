/*
 * Answers questions about sport kinds from a parameter file and does the arithmetic built on it.
 * The first question that needs the file parses it under a lock into one catalogue, which is
 * published through an atomic pointer and not changed again, so later questions read it without
 * locking. Zone questions go from the kind to a table name, from the name to the parsed table, and
 * then walk its entries from the first one on. Static methods that need parameters ask the shared
 * instance, while the member look-ups use their own object's file. Kind 0 borrows the parameters
 * of biking throughout.
 */
#include "SportActivityTools.h"

#include "HVDebug.h"
#include "HVMapping.h"
#include "HVStringLocalizer.h"
#include "HVTraceLog.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Null.h"
#include "Platform/Foundation/PropertyList.h"

#include <QFile>
#include <QStringList>

#include <array>
#include <cmath>

// A check whose report names the condition as written at the call, so that logs and tests
// recognise the failure by that text rather than by the compiled expression.
#ifndef HVEnsureText
#define HVEnsureText(cond, text) (static_cast<bool>(cond) || hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for " text))
#endif

namespace {

// This key and the power one below are used at two levels: at the top of the resource they hold
// all zone tables by table name, and inside a kind's parameters they hold the name of the table
// that kind uses.
const QString speedZonesKey = QStringLiteral("SpeedZones");
const QString powerZonesKey = QStringLiteral("PowerZones");
const QString averageFitnessKey = QStringLiteral("AverageFitness");
const QString baseSpeedKey = QStringLiteral("BaseSpeed");
const QString speedUnitKey = QStringLiteral("SpeedUnit");
const QString caloriesKey = QStringLiteral("CaloriesPerSpeedFactor");
const QString maxSpeedZone = QStringLiteral("maxSpeed");

// The position in this array is the kind number, so the order must agree with the SportKind
// constants: index 3 is running, 4 biking and 12 hiking. Inserting a name in the middle would
// renumber the kinds after it.
const std::array<const char *, 15> kindNames = {
    "other",    "walking", "nordicWalking", "running",    "biking", "bikingRace",   "bikingMTB",  "skating",
    "swimming", "skiing",  "skiTouring",    "driving",    "hiking", "snowboarding", "motorbiking",
};

// Kind numbers and names in both directions; a nil number answers "other", a nil name 0.
const HVMapping &kindMap()
{
    // Built once on first use and then made immutable, so that threads can share it. Numbers go in
    // as qulonglong, and the look-ups below wrap theirs in the same type.
    static const std::shared_ptr<HVMapping> mapping = [] {
        auto made = HVMapping::mapping();
        for (std::size_t kind = 0; kind < kindNames.size(); ++kind)
            made->insertLeftValue(QVariant::fromValue<qulonglong>(kind), QString::fromLatin1(kindNames[kind]));
        made->setLeftNilKeyReturnsRightKey(QStringLiteral("other"));
        made->setRightNilKeyReturnsLeftKey(QVariant::fromValue<qulonglong>(0));
        made->setImmutable(true);
        return made;
    }();
    return *mapping;
}

// Zone entries "name,limit" in ascending order of their limits.
QList<SportZone> parseZones(const QVariantList &entries)
{
    QList<SportZone> zones;
    zones.reserve(entries.size());
    for (const QVariant &entry : entries) {
        const QStringList entryComponents = entry.toString().split(QLatin1Char(','));
        HVEnsureText(entryComponents.size() == 2, "entryComponents && [entryComponents count] == 2");
        // An entry without a comma yields an empty second component here, which converts to the
        // limit 0. Only the limit is trimmed; spaces around the name stay part of it and count
        // when zones are compared by name.
        zones.append({entryComponents.value(0), entryComponents.value(1).trimmed().toDouble()});
    }
    return zones;
}

// Turns the map of table name to entry list into parsed zones under the same names. A missing or
// wrongly typed value gives an empty hash.
QHash<QString, QList<SportZone>> parseZoneTables(const QVariant &tables)
{
    QHash<QString, QList<SportZone>> parsed;
    const QVariantMap map = tables.toMap();
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        parsed.insert(it.key(), parseZones(it.value().toList()));
    return parsed;
}

} // namespace

SportActivityTools &SportActivityTools::sharedInstance()
{
    static SportActivityTools instance(
        HVStringLocalizer::frameworkBundle().pathForResource(QStringLiteral("SportActivities"), QStringLiteral("plist")));
    return instance;
}

SportActivityTools::SportActivityTools(QString resourcePath)
    : _resourcePath(std::move(resourcePath))
{
}

const SportActivityTools::Catalogue *SportActivityTools::catalogue() const
{
    // The acquire load pairs with the release store at the end of this method: a thread that sees
    // the pointer also sees the completely filled tables behind it.
    if (const Catalogue *loaded = _catalogue.load(std::memory_order_acquire))
        return loaded;
    std::lock_guard lock(_loadLock);
    // Another thread may have finished loading while this one waited for the lock, so the pointer
    // is checked again before the file is read.
    if (const Catalogue *loaded = _catalogue.load(std::memory_order_acquire))
        return loaded;
    QFile file(_resourcePath);
    // The failure exits leave the pointer unset, so the next question opens the file again.
    if (_resourcePath.isEmpty() || !file.open(QIODevice::ReadOnly))
        return nullptr;
    const QVariant resource = platform::PropertyList::read(file.readAll());
    if (resource.typeId() != QMetaType::QVariantMap)
        return nullptr;
    auto made = std::make_unique<Catalogue>();
    made->resource = resource.toMap();
    made->speedZones = parseZoneTables(made->resource.value(speedZonesKey));
    made->powerZones = parseZoneTables(made->resource.value(powerZonesKey));
    // One table name is stored per kind number, even when it is empty, so that the kind can serve
    // as the list index in zoneTableName. Index 0 gets the names of biking.
    for (std::size_t kind = 0; kind < kindNames.size(); ++kind) {
        const QString name = QString::fromLatin1(kindNames[kind == SportKindOther ? SportKindBiking : kind]);
        const QVariantMap parameters = made->resource.value(name).toMap();
        made->speedZoneNames.append(parameters.value(speedZonesKey).toString());
        made->powerZoneNames.append(parameters.value(powerZonesKey).toString());
    }
    // Ownership is settled before the pointer is published. The catalogue is not replaced
    // afterwards, so pointers into it stay valid as long as this object lives.
    _ownedCatalogue = std::move(made);
    _catalogue.store(_ownedCatalogue.get(), std::memory_order_release);
    return _ownedCatalogue.get();
}

// ---- Kinds ----

QString SportActivityTools::nameForSportKind(unsigned kind)
{
    return kindMap().valueForLeftKey(QVariant::fromValue<qulonglong>(kind)).toString();
}

unsigned SportActivityTools::sportTypeForName(const QVariant &name)
{
    if (name.isNull() || platform::isNull(name) || name.toString().isEmpty())
        return 0;
    return kindMap().valueForRightKey(name.toString()).toUInt();
}

QString SportActivityTools::localizedNameForSportKind(unsigned kind)
{
    return HVStringLocalizer::localize(nameForSportKind(kind), QStringLiteral("SportActivities"),
                                       &HVStringLocalizer::frameworkBundle());
}

QList<unsigned> SportActivityTools::allSportKinds()
{
    QList<unsigned> kinds;
    for (const QVariant &kind : kindMap().allLeftKeys())
        kinds.append(kind.toUInt());
    return kinds;
}

// Turns 100 into 12 and leaves other numbers alone. parameterDictionaryForActivity does not do
// this itself, so a caller that may hold the older number has to map it first.
unsigned SportActivityTools::mappedActivityTypeForActivityType(unsigned activityType)
{
    return activityType == ActivityTypeHikingAlias ? SportKindHiking : activityType;
}

// Reads the shared catalogue even when it is called from an object made over another parameter
// file.
double SportActivityTools::baseSpeedForSportKind(unsigned kind)
{
    const unsigned mapped = mappedActivityTypeForActivityType(kind);
    const auto parameters = sharedInstance().parameterDictionaryForActivity(mapped);
    if (!parameters) {
        const QString message = QStringLiteral("parameters != nil, activity = %1").arg(mapped);
        HVDebugBreak(message);
        TBLog(message);
        return 0.0;
    }
    return parameters->value(baseSpeedKey).toDouble();
}

QVariant SportActivityTools::speedUnitForSportKind(unsigned kind)
{
    const auto parameters = sharedInstance().parameterDictionaryForActivity(mappedActivityTypeForActivityType(kind));
    if (!parameters)
        return {};
    const QVariant result = parameters->value(speedUnitKey);
    // A kind with parameters but no unit is reported, and the nil is still returned.
    HVEnsureNotNil(result);
    return result;
}

// The weight is in kilograms and is converted to pounds for the formula. A man of 40 years and 80
// kg gets 210 - 20 - 17.64 + 4 = 176.36. Without a weight or gender only the age counts, 217 - 34
// = 183 for the same age, and without an age the result is 0.
double SportActivityTools::maxHeartRateWithWeight(double weight, quint64 gender, double age)
{
    double result = 0.0;
    if (weight > 0 && gender != GenderUnknown && age > 0)
        result = 210.0 - 0.5 * age - 0.1 * (weight * 2.204622622) + (gender == GenderMale ? 4.0 : 0.0);
    else if (age > 0)
        result = 217.0 - 0.85 * age;
    _TraceLog(QStringLiteral("SportActivityTools"), QStringLiteral("maxHeartRateWithWeight:gender:age:"), __FILE__,
              __LINE__, QStringLiteral("calculateMaxHeartRate: %1").arg(result, 0, 'f', 6));
    return result;
}

// ---- Arithmetic ----

std::optional<QVariantMap> SportActivityTools::parameterDictionaryForActivity(unsigned kind) const
{
    const Catalogue *loaded = catalogue();
    if (!loaded)
        return std::nullopt;
    // Matches the substitution made for the zone names in catalogue(); the two must stay alike, or
    // "other" would take its speeds and its zones from different kinds.
    if (kind == SportKindOther)
        kind = SportKindBiking;
    const QVariant parameters = loaded->resource.value(nameForSportKind(kind));
    if (parameters.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return parameters.toMap();
}

void SportActivityTools::getHeartRatePercentForZone(unsigned zone, double *lowerPercent, double *upperPercent) const
{
    static constexpr double lowers[] = {0.0, 0.7, 0.8, 0.9};
    static constexpr double uppers[] = {0.7, 0.8, 0.9, 1.0};
    // Zone numbers above 3 are treated as zone 3. Each zone's upper share is the lower share of
    // the next one, so the zones join without gaps.
    const unsigned row = std::min(zone, 3u);
    if (HVEnsureNotNil(lowerPercent))
        *lowerPercent = lowers[row];
    if (HVEnsureNotNil(upperPercent))
        *upperPercent = uppers[row];
}

NSRange SportActivityTools::heartRateRangeForZone(unsigned zone, double maxHeartRate, double restingHeartRate) const
{
    double lower = 0.0;
    double upper = 0.0;
    getHeartRatePercentForZone(zone, &lower, &upper);
    // Without a maximum heart rate there is nothing to take a share of, so the range is empty.
    if (std::fabs(maxHeartRate) < 1e-5)
        return HVZeroRange;
    double low = 0.0;
    double high = 0.0;
    // Without a resting rate the shares apply to the maximum itself: zone 1 at a maximum of 190
    // runs from 133 to 152. With a resting rate of 50 they apply to the reserve of 140 above it,
    // so the same zone runs from 148 to 162 and is returned as location 148, length 14.
    if (std::fabs(restingHeartRate) < 1e-5) {
        low = std::round(lower * maxHeartRate);
        high = std::round(upper * maxHeartRate);
    } else {
        const double reserve = maxHeartRate - restingHeartRate;
        low = std::round(lower * reserve + restingHeartRate);
        high = std::round(upper * reserve + restingHeartRate);
    }
    return NSMakeRange(std::size_t(low), std::size_t(high - low));
}

double SportActivityTools::caloriesForSportActivity(unsigned kind, double duration, double distance, double weight) const
{
    const auto parameters = parameterDictionaryForActivity(kind);
    if (!parameters)
        return 0.0;
    double a = 0.0;
    double b = 0.0;
    double c = 0.0;
    // The text holds the coefficients of a quadratic in the speed, highest power first. A missing
    // or unreadable coefficient counts as 0.
    if (parameters->contains(caloriesKey)) {
        const QStringList coefficients = parameters->value(caloriesKey).toString().split(QLatin1Char(','));
        a = coefficients.value(0).trimmed().toDouble();
        b = coefficients.value(1).trimmed().toDouble();
        c = coefficients.value(2).trimmed().toDouble();
    }
    const double speed = std::fabs(duration) < 1e-5 ? 0.0 : distance / duration;
    // The kind's base speed is the lower bound, so a slow activity is rated as if done at base
    // speed. It also covers a duration near 0, where no speed can be computed.
    const double v = std::max(parameters->value(baseSpeedKey).toDouble(), speed);
    // The clamp keeps the factor in range whatever the coefficients give. With none at all it is
    // 0.17, so an hour at 80 kg yields 0.17 * 3600 * 80 / 900 = 54.4. The maximum with 0 below
    // catches a negative duration.
    const double factor = std::clamp(a * v * v + b * v + c, 0.17, 3.67);
    return std::max(0.0, factor * duration * weight / 900.0);
}

// Walking, Nordic walking and hiking share one fixed value, and skiing, ski touring and
// snowboarding another. In metres per second these are 300 and 400 metres of climb an hour. Other
// kinds scale 1/9 by their base speed relative to hiking, so the catalogue needs a hiking base
// speed above 0.
double SportActivityTools::ascentSpeedForActivityType(unsigned kind) const
{
    switch (kind) {
    case 1: case 2: case 12:
        return 1.0 / 12.0;
    case 9: case 10: case 13:
        return 1.0 / 9.0;
    default:
        return baseSpeedForSportKind(kind) * (1.0 / 9.0) / baseSpeedForSportKind(SportKindHiking);
    }
}

// Same grouping as for the ascent, with 500 metres an hour on foot and 1200 on snow. The remaining
// kinds scale 2/9, twice their ascent value.
double SportActivityTools::descendSpeedForActivityType(unsigned kind) const
{
    switch (kind) {
    case 1: case 2: case 12:
        return 5.0 / 36.0;
    case 9: case 10: case 13:
        return 1.0 / 3.0;
    default:
        return baseSpeedForSportKind(kind) * (2.0 / 9.0) / baseSpeedForSportKind(SportKindHiking);
    }
}

double SportActivityTools::hardnessForDistance(double distance, double speed) const
{
    // The factor is 1 at 10/3 metres per second, which is 12 km/h, and falls as the speed rises:
    // at 5 it is 2/3. A speed of 0 means no speed is given and leaves the distance term unscaled.
    const double s = speed == 0.0 ? 1.0 : 10.0 / (3.0 * speed);
    return (std::pow(distance, 1.06982392834271) * 5.24663912873428e-5 + 0.0019) * s;
}

NSRange SportActivityTools::averageUserFitnessForGender(quint64 gender, unsigned age) const
{
    const Catalogue *loaded = catalogue();
    if (!loaded)
        return HVZeroRange;
    const QVariantMap fitness = loaded->resource.value(averageFitnessKey).toMap();
    if (fitness.isEmpty())
        return HVZeroRange;
    // Any gender other than male, the unknown one included, reads the female rows.
    const QVariantList rows = fitness.value(gender == GenderMale ? QStringLiteral("male") : QStringLiteral("female")).toList();
    for (const QVariant &row : rows) {
        const QStringList components = row.toString().split(QLatin1Char(';'));
        // The second field is the highest age a row covers, and the first row that reaches the
        // asked age wins, so rows must be sorted by age. With rows ending at 29 and 39, age 30
        // takes the second. An age beyond the last row gives the empty range.
        if (components.value(1).trimmed().toLongLong() >= qint64(age))
            return HVMakeRangeWithAbsolute(std::size_t(components.value(2).trimmed().toULongLong()),
                                           std::size_t(components.value(3).trimmed().toULongLong()));
    }
    return HVZeroRange;
}

double SportActivityTools::fitnessWithSpeed(double speed, double heartRate) const
{
    if (std::fabs(speed) < 1e-5 || std::fabs(heartRate) < 1e-5)
        return 0.0;
    // The speed is converted to km/h first. At 3 metres per second and a heart rate of 150 the sum
    // is 33.75 + 17.5 + 46.67 = 97.92, and the score is half of that, 48.96. A higher heart rate
    // at the same speed lowers it.
    return std::max(0.0, 0.5 * ((speed / 1000.0 * 3600.0) * 3.125 + 17.5 + (96.66666666666666 - heartRate / 3.0)));
}

// ---- Zones ----

QString SportActivityTools::zoneTableName(unsigned kind, ZoneKind zoneKind) const
{
    // The index is in range because catalogue() appends one name for every kind. Larger numbers
    // fall through to the parameter look-up.
    if (const Catalogue *loaded = catalogue(); loaded && kind < kindNames.size())
        return (zoneKind == ZoneKind::Speed ? loaded->speedZoneNames : loaded->powerZoneNames).at(qsizetype(kind));
    const auto parameters = parameterDictionaryForActivity(kind);
    return parameters ? parameters->value(zoneKind == ZoneKind::Speed ? speedZonesKey : powerZonesKey).toString()
                      : QString();
}

const QList<SportZone> *SportActivityTools::zoneTable(unsigned kind, ZoneKind zoneKind, bool reportMissing) const
{
    const Catalogue *loaded = catalogue();
    if (!loaded)
        return nullptr;
    const QString name = zoneTableName(kind, zoneKind);
    const auto &tables = zoneKind == ZoneKind::Speed ? loaded->speedZones : loaded->powerZones;
    const auto found = tables.constFind(name);
    // An empty table is treated like a missing one, so callers that get a pointer have at least
    // one zone.
    const QList<SportZone> *table = found == tables.cend() || found->isEmpty() ? nullptr : &found.value();
    // Speed tables are expected for every kind, so their absence is reported whatever
    // reportMissing says; the flag matters for power tables alone. A missing table name is
    // reported without a second report for the table.
    if (zoneKind == ZoneKind::Speed) {
        const bool speedZoneTableSelector = !name.isEmpty();
        if (HVEnsure(speedZoneTableSelector)) {
            const bool speedZonesTable = table != nullptr;
            HVEnsure(speedZonesTable);
        }
    } else if (reportMissing) {
        const bool powerZonesTable = table != nullptr;
        HVEnsure(powerZonesTable);
    }
    return table;
}

QVariant SportActivityTools::speedZonesTableForActivityType(unsigned kind) const
{
    if (!zoneTable(kind, ZoneKind::Speed, true))
        return {};
    // The zone table was found just above, so the catalogue is loaded and the pointer is not null
    // here. The answer is the unparsed entry list.
    return catalogue()->resource.value(speedZonesKey).toMap().value(zoneTableName(kind, ZoneKind::Speed));
}

QVariant SportActivityTools::powerZonesTableForActivityType(unsigned kind) const
{
    if (!zoneTable(kind, ZoneKind::Power, false))
        return {};
    return catalogue()->resource.value(powerZonesKey).toMap().value(zoneTableName(kind, ZoneKind::Power));
}

// A check whose report names the condition as written at the call, so that logs and tests
// recognise the failure by that text rather than by the compiled expression.
#ifndef HVEnsureText
#define HVEnsureText(cond, text) (static_cast<bool>(cond) || hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for " text))
#endif

namespace {
QStringList zoneNames(const QList<SportZone> *table)
{
    QStringList names;
    if (table) {
        for (const SportZone &zone : *table)
            names.append(zone.name);
    }
    return names;
}
} // namespace

QStringList SportActivityTools::allSpeedZonesForActivityType(unsigned kind) const
{
    return zoneNames(zoneTable(kind, ZoneKind::Speed, true));
}

// Having no power zones is an ordinary answer here and is not reported, unlike in
// getLimitsForPowerZone.
QStringList SportActivityTools::allPowerZonesForActivityType(unsigned kind) const
{
    return zoneNames(zoneTable(kind, ZoneKind::Power, false));
}

// With the zones "a,2" and "b,4", zone "a" gives 0 and 2, and "b" gives 2 and 4. An unknown zone
// or a null table leaves both out-values untouched, so callers should set them beforehand.
void SportActivityTools::getLimitsForZone(const QString &zone, const QList<SportZone> *table, double *lowerLimit,
                                          double *upperLimit) const
{
    if (!table)
        return;
    double previous = 0.0;
    for (const SportZone &entry : *table) {
        if (entry.name == zone) {
            // A missing out-location is skipped after its report.
            if (HVEnsureNotNil(lowerLimit))
                *lowerLimit = previous;
            if (HVEnsureNotNil(upperLimit))
                *upperLimit = entry.limit;
            return;
        }
        previous = entry.limit;
    }
}

void SportActivityTools::getLimitsForSpeedZone(const QString &zone, unsigned kind, double *lowerLimit,
                                               double *upperLimit) const
{
    getLimitsForZone(zone, zoneTable(kind, ZoneKind::Speed, true), lowerLimit, upperLimit);
}

void SportActivityTools::getLimitsForPowerZone(const QString &zone, unsigned kind, double *lowerLimit,
                                               double *upperLimit) const
{
    getLimitsForZone(zone, zoneTable(kind, ZoneKind::Power, true), lowerLimit, upperLimit);
}

// A limit belongs to the zone above it: with "a,2" and "b,4", speed 2 is in "b" and speed 4 is
// already "maxSpeed". A kind without a table also answers "maxSpeed". That name has limits in
// getLimitsForSpeedZone only if the table itself lists it.
QString SportActivityTools::speedZoneForSpeed(double speed, unsigned kind) const
{
    if (const QList<SportZone> *table = zoneTable(kind, ZoneKind::Speed, true)) {
        for (const SportZone &zone : *table) {
            if (zone.limit > speed)
                return zone.name;
        }
    }
    return maxSpeedZone;
}
