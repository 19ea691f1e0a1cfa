#pragma once

#include "HVEnumValueType.h"

// How a route came about: 0 "planned" (drawn or found on the map) or 1 "recording" (recorded
// on the way).
class TNRouteCreationValueType : public HVEnumValueType
{
public:
    enum : int { Planned = 0, Recording = 1 };

    static std::shared_ptr<TNRouteCreationValueType> valueType() { return sharedInstance<TNRouteCreationValueType>(); }

    // 0, then 1.
    void enumerateValues(const std::function<void(const QVariant &value)> &block) const override;
    // nil is "planned"; a value that is not in the table is nil (reported).
    QString stringForValue(const QVariant &value) const override;
    // nil is 0; an unknown name is nil.
    QVariant valueForString(const QString &string) const override;
    // The framework's text keyed "creationType.<name>".
    QString localizedStringForValue(const QVariant &value) const override;
};
