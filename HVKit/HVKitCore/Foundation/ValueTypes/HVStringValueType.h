/*
 * Declares the text type, which overrides the value kind, storage, editing, samples and filtering.
 * The formatter stays the base's null one, so samples are measured as their plain text.
 */
#pragma once

#include "HVValueType.h"

// Texts: filtered by equality, prefix, suffix and containment.
class HVStringValueType : public HVValueType
{
public:
    static std::shared_ptr<HVStringValueType> valueType() { return sharedInstance<HVStringValueType>(); }

    QMetaType valueClass() const override;
    unsigned valueAttributeType() const override;
    int editorControlType() const override;
    QVariantList typicalValues() const override;
    QList<unsigned> predicateOperatorTypes() const override;
};
