#pragma once

#include "HVNumberValueType.h"

// Lengths in metres, shown by a length formatter.
class HVLengthValueType : public HVNumberValueType
{
public:
    static std::shared_ptr<HVLengthValueType> valueType() { return sharedInstance<HVLengthValueType>(); }

    QVariantList typicalValues() const override;
    std::shared_ptr<platform::Formatter> formatterWithOptions(const QVariant &options) const override;
};
