#pragma once

#include "HVEnumValueType.h"

// The activity types of routes and landmarks named by the kind of road network each activity
// uses ("footpaths", "cycleLanes", ...): the value type of their qualifiedForActivities and of
// the activity menus. Values are the activity bits of TNActivityType, as unsigned numbers.
class TNRoadNetworkValueType : public HVEnumValueType
{
public:
    static std::shared_ptr<TNRoadNetworkValueType> valueType() { return sharedInstance<TNRoadNetworkValueType>(); }

    // 1, 8, 16, 32, 64, 256, 128: the motorbike before the car.
    void enumerateValues(const std::function<void(const QVariant &value)> &block) const override;
    // nil is "undefined"; a value without a name is nil (reported).
    QString stringForValue(const QVariant &value) const override;
    // nil is 0; an unknown name is nil.
    QVariant valueForString(const QString &string) const override;
    QString localizedStringForValue(const QVariant &value) const override;
    // The icon of the activity; a value without one (0 among them) is nil (reported).
    QString imageNameForValue(const QVariant &value) const override;
};
