#pragma once

#include "HVValueType.h"

// Dates with a time of day, shown in the short date and time styles.
class HVDateTimeValueType : public HVValueType
{
public:
    static std::shared_ptr<HVDateTimeValueType> valueType() { return sharedInstance<HVDateTimeValueType>(); }

    QMetaType valueClass() const override;
    unsigned valueAttributeType() const override;
    int editorControlType() const override;
    QVariantList typicalValues() const override;
    QList<unsigned> predicateOperatorTypes() const override;
    std::shared_ptr<platform::Formatter> formatterWithOptions(const QVariant &options) const override;
};
