#pragma once

#include <QString>
#include <QVariant>

#include <memory>

class HVMapping;

// The class operations of TrackNetworkModelManager over the activity types (TNActivityType): their
// names and the road-network kinds they use. TrackNetworkModelManager derives from this class, so
// they read TrackNetworkModelManager::stringForActivityTypes(...) and so on.
class TrackNetworkModelManagerActivityTypes
{
public:
    // The name of an activity type ("walking", "bikingMTB", ...); nil is "undefined"; a value
    // that is not one type (a combination of bits such as 9) is nil.
    static QString stringForActivityTypes(const QVariant &activityTypes);
    // The activity type of a name; a nil name is 0, an unknown name nil.
    static QVariant activityTypesForString(const QString &string);
    // The road-network name of an activity type ("footpaths", "roads", ...), as
    // TNRoadNetworkValueType names it.
    static QString roadNetworkTypeForActivityType(const QVariant &activityType);
    // The activity type of a road-network name, as TNRoadNetworkValueType reads it.
    static QVariant activityTypeForRoadNetworkType(const QString &roadNetworkType);
    // Activity type (left) to road-network name (right), for every enumerated value of
    // TNRoadNetworkValueType; a nil value maps to the name of 0, a nil name to 0. Built once.
    static std::shared_ptr<HVMapping> activityTypeToRoadNetworkTypeMapping();

protected:
    TrackNetworkModelManagerActivityTypes() = default;
    ~TrackNetworkModelManagerActivityTypes() = default;
};
