#pragma once

#include "HVNumberValueType.h"

// Durations in seconds, shown as hours, minutes and seconds.
class HVDurationValueType : public HVNumberValueType
{
public:
    static std::shared_ptr<HVDurationValueType> valueType() { return sharedInstance<HVDurationValueType>(); }

    QVariantList typicalValues() const override;
    std::shared_ptr<platform::Formatter> formatterWithOptions(const QVariant &options) const override;
};
