#pragma once

#include "HVDateTimeValueType.h"

// Calendar days, shown in the short date style.
class HVDateValueType : public HVDateTimeValueType
{
public:
    static std::shared_ptr<HVDateValueType> valueType() { return sharedInstance<HVDateValueType>(); }

    std::shared_ptr<platform::Formatter> formatterWithOptions(const QVariant &options) const override;
};
