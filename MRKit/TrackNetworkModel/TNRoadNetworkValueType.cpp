/*
 * Translates activity type values to the names of road network kinds, to their localized titles
 * and to icon names, and names back to values. The methods read one shared set of tables, built on
 * first use, and keep no state of their own. Titles go through the name: the value gives the
 * string, which then serves as the localization key.
 */
#include "TNRoadNetworkValueType.h"

#include "MRKitLocalizer.h"
#include "TNActivityType.h"

#include "HVDebug.h"
#include "HVMapping.h"

#include "Platform/Foundation/Null.h"

#include <QHash>

namespace {

// The value list and the icon table leave out the undefined type, while the name mapping includes
// it.
struct RoadNetworkTables
{
    QList<unsigned> enumValues;
    std::shared_ptr<HVMapping> stringToEnumValue;
    QHash<unsigned, QString> enumValueToIconName;
};

void ensureRoadNetworkTableCount(long long count, long long expected, const char *countText, const char *expectedText)
{
    // Passes the source text of both sides along with the numbers, so a mismatch can be reported
    // in terms of the table concerned.
    hvdebug::compareIntegers(count, expected, std::equal_to<long long>(), countText, "==", expectedText,
                             HV_CHECK_SITE(false));
}

// Built once, at the first use of the class from any thread, and only read afterwards.
const RoadNetworkTables &roadNetworkTables()
{
    static const RoadNetworkTables *const built = [] {
        // Never deleted, so the tables stay valid for callers that run during static destruction.
        auto *t = new RoadNetworkTables;
        t->enumValues = {TNActivityTypeWalking,    TNActivityTypeHiking,     TNActivityTypeBiking,
                         TNActivityTypeBikingMTB,  TNActivityTypeBikingRace, TNActivityTypeMotorbike,
                         TNActivityTypeDriving};
        // A new activity type has to be added to all three tables; these count checks notice one
        // that was left out.
        ensureRoadNetworkTableCount(t->enumValues.size(), TNActivityTypeCount, "__enumValues.count", "TNActivityTypeCount");

        const std::pair<unsigned, const char *> names[] = {
            {TNActivityTypeUndefined, "undefined"},   {TNActivityTypeWalking, "footpaths"},
            {TNActivityTypeHiking, "hikingTrails"},   {TNActivityTypeBiking, "cycleLanes"},
            {TNActivityTypeBikingMTB, "mtbTrails"},   {TNActivityTypeBikingRace, "roadsRaceBike"},
            {TNActivityTypeMotorbike, "roadsMotorbike"}, {TNActivityTypeDriving, "roads"},
        };
        t->stringToEnumValue = HVMapping::mapping();
        // Values are inserted as qulonglong, the same type enumerateValues hands to its block.
        for (const auto &[value, name] : names)
            t->stringToEnumValue->insertLeftValue(qulonglong(value), QString::fromLatin1(name));
        // Nil keys resolve to the undefined entry in both directions: a nil value gives
        // "undefined", and a nil string gives TNActivityTypeUndefined.
        t->stringToEnumValue->setLeftNilKeyReturnsRightKey(QStringLiteral("undefined"));
        t->stringToEnumValue->setRightNilKeyReturnsLeftKey(qulonglong(TNActivityTypeUndefined));
        t->stringToEnumValue->setSynchonizedAccess(true);
        // Comes after the inserts and the nil defaults, since the mapping is to be fixed from here
        // on.
        t->stringToEnumValue->setImmutable(true);
        // One more than the activity count, for the undefined entry.
        ensureRoadNetworkTableCount(t->stringToEnumValue->count(), TNActivityTypeCount + 1, "__stringToEnumValueMapping.count",
                    "TNActivityTypeCount+1");

        t->enumValueToIconName = {
            {TNActivityTypeWalking, QStringLiteral("walking")},
            {TNActivityTypeHiking, QStringLiteral("hiking")},
            {TNActivityTypeBiking, QStringLiteral("biking")},
            {TNActivityTypeBikingMTB, QStringLiteral("bikingMTB")},
            {TNActivityTypeBikingRace, QStringLiteral("bikingRace")},
            {TNActivityTypeMotorbike, QStringLiteral("motorbiking")},
            {TNActivityTypeDriving, QStringLiteral("016-car-front-black")},
        };
        ensureRoadNetworkTableCount(t->enumValueToIconName.size(), TNActivityTypeCount, "__enumValueToIconName.count",
                    "TNActivityTypeCount");
        return t;
    }();
    return *built;
}

} // namespace

void TNRoadNetworkValueType::enumerateValues(const std::function<void(const QVariant &)> &block) const
{
    // Values come in the order of the list, walking first and driving last; undefined is not
    // passed.
    for (const unsigned value : roadNetworkTables().enumValues)
        block(qulonglong(value));
}

QString TNRoadNetworkValueType::stringForValue(const QVariant &value) const
{
    const QString string = roadNetworkTables().stringToEnumValue->valueForLeftKey(value).toString();
    HVEnsureNotNil(string);
    return string;
}

QVariant TNRoadNetworkValueType::valueForString(const QString &string) const
{
    // A null QString becomes an invalid QVariant, so that the mapping's nil default applies
    // instead of a search for a string.
    return roadNetworkTables().stringToEnumValue->valueForRightKey(string.isNull() ? QVariant() : QVariant(string));
}

QString TNRoadNetworkValueType::localizedStringForValue(const QVariant &value) const
{
    const QString name = stringForValue(value);
    // A nil value still gets a title, the one for the key "undefined"; a null name skips the
    // localizer.
    return name.isNull() ? QString() : MRKitLocalizer::localizedStringForKey(name);
}

QString TNRoadNetworkValueType::imageNameForValue(const QVariant &value) const
{
    QString imageName;
    bool isNumber = false;
    // isNumber stays false for nil and for values that do not convert, so 0 is not mistaken for a
    // real key. Those cases, and numbers without an icon such as the undefined type, end with a
    // null name that the check below reports before it is returned.
    const unsigned number = platform::isNilOrNull(value) ? 0 : value.toUInt(&isNumber);
    if (isNumber)
        imageName = roadNetworkTables().enumValueToIconName.value(number);
    HVEnsureNotNil(imageName);
    return imageName;
}
