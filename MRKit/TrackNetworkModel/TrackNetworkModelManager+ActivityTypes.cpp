/*
 * Translates activity types into names and road-network names, and back. The plain names come from
 * a table in this code; the road-network names come from TNRoadNetworkValueType, asked directly
 * for a single value or copied once into a mapping. Both mappings are static locals that are
 * filled, given their answers for nil and then made immutable, so every caller shares one finished
 * object.
 */
#include "TrackNetworkModelManager+ActivityTypes.h"

#include "TNActivityType.h"
#include "TNRoadNetworkValueType.h"

#include "HVMapping.h"

namespace {

// The activity types and their names, built once, at the first use from any thread.
const std::shared_ptr<HVMapping> &activityTypeMapping()
{
    static const std::shared_ptr<HVMapping> mapping = [] {
        const std::pair<unsigned, const char *> names[] = {
            {TNActivityTypeUndefined, "undefined"}, {TNActivityTypeWalking, "walking"},
            {TNActivityTypeHiking, "hiking"},       {TNActivityTypeBiking, "biking"},
            {TNActivityTypeBikingMTB, "bikingMTB"}, {TNActivityTypeBikingRace, "bikingRace"},
            {TNActivityTypeDriving, "driving"},     {TNActivityTypeMotorbike, "motorbike"},
        };
        auto built = HVMapping::mapping();
        // Keys go in as qulonglong, the same type as the answer for a nil name below.
        for (const auto &[value, name] : names)
            built->insertLeftValue(qulonglong(value), QString::fromLatin1(name));
        built->setLeftNilKeyReturnsRightKey(QStringLiteral("undefined"));
        built->setRightNilKeyReturnsLeftKey(qulonglong(TNActivityTypeUndefined));
        built->setSynchonizedAccess(true);
        built->setImmutable(true);
        return built;
    }();
    return mapping;
}

} // namespace

QString TrackNetworkModelManagerActivityTypes::stringForActivityTypes(const QVariant &activityTypes)
{
    // A combination such as 9 has no entry in the table; the invalid variant then reads as a null
    // QString.
    return activityTypeMapping()->valueForLeftKey(activityTypes).toString();
}

QVariant TrackNetworkModelManagerActivityTypes::activityTypesForString(const QString &string)
{
    // QVariant(QString()) would still be a valid variant, so a null string becomes an invalid one
    // to reach the answer for nil, 0. An empty string that is not null is looked up like a name.
    return activityTypeMapping()->valueForRightKey(string.isNull() ? QVariant() : QVariant(string));
}

QString TrackNetworkModelManagerActivityTypes::roadNetworkTypeForActivityType(const QVariant &activityType)
{
    return TNRoadNetworkValueType::valueType()->stringForValue(activityType);
}

QVariant TrackNetworkModelManagerActivityTypes::activityTypeForRoadNetworkType(const QString &roadNetworkType)
{
    return TNRoadNetworkValueType::valueType()->valueForString(roadNetworkType);
}

std::shared_ptr<HVMapping> TrackNetworkModelManagerActivityTypes::activityTypeToRoadNetworkTypeMapping()
{
    static const std::shared_ptr<HVMapping> mapping = [] {
        const auto valueType = TNRoadNetworkValueType::valueType();
        auto built = HVMapping::mapping();
        valueType->enumerateValues(
            [&](const QVariant &value) { built->insertLeftValue(value, valueType->stringForValue(value)); });
        built->setLeftNilKeyReturnsRightKey(valueType->stringForValue(qulonglong(TNActivityTypeUndefined)));
        built->setRightNilKeyReturnsLeftKey(qulonglong(TNActivityTypeUndefined));
        built->setSynchonizedAccess(true);
        built->setImmutable(true);
        return built;
    }();
    return mapping;
}
