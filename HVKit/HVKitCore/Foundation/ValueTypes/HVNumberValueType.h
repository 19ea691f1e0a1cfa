/*
 * Declares the numeric base that the distance, length and duration types extend; they replace the
 * samples and the formatter and inherit storage, editing and filtering.
 */
#pragma once

#include "HVValueType.h"

// Numbers: filtered by equality and order.
class HVNumberValueType : public HVValueType
{
public:
    static std::shared_ptr<HVNumberValueType> valueType() { return sharedInstance<HVNumberValueType>(); }

    QMetaType valueClass() const override;
    unsigned valueAttributeType() const override;
    int editorControlType() const override;
    QVariantList typicalValues() const override;
    QList<unsigned> predicateOperatorTypes() const override;
};
