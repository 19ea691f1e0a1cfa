#pragma once

#include "HVNumberValueType.h"

// Distances in metres, shown by a distance formatter.
class HVDistanceValueType : public HVNumberValueType
{
public:
    static std::shared_ptr<HVDistanceValueType> valueType() { return sharedInstance<HVDistanceValueType>(); }

    QVariantList typicalValues() const override;
    std::shared_ptr<platform::Formatter> formatterWithOptions(const QVariant &options) const override;
};
