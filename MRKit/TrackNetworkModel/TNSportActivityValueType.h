#pragma once

#include "HVEnumValueType.h"

// The number of sport activity types of the sport-activity catalogue.
inline constexpr int SportActivityTypeCount = 15;

// The sport activity of a route (its activityType): the catalogue's sport numbers, listed from
// hiking to other, each named by the catalogue's key ("hiking", "bikingMTB", ...).
class TNSportActivityValueType : public HVEnumValueType
{
public:
    static std::shared_ptr<TNSportActivityValueType> valueType() { return sharedInstance<TNSportActivityValueType>(); }

    // The 15 values in the listed order: 12 (hiking) first, 0 (other) last.
    void enumerateValues(const std::function<void(const QVariant &value)> &block) const override;
    // nil is "other"; a value that is not in the table is nil (reported).
    QString stringForValue(const QVariant &value) const override;
    // nil is 0; an unknown name is nil.
    QVariant valueForString(const QString &string) const override;
    // The framework's text keyed by the name.
    QString localizedStringForValue(const QVariant &value) const override;
    // The name itself.
    QString imageNameForValue(const QVariant &value) const override;
};
