#pragma once

#include "HVValueType.h"

// Booleans, stored as the text "true" for YES and nothing for NO.
class HVBoolValueType : public HVValueType
{
public:
    static std::shared_ptr<HVBoolValueType> valueType() { return sharedInstance<HVBoolValueType>(); }

    unsigned valueAttributeType() const override;
    int editorControlType() const override;
    QList<unsigned> predicateOperatorTypes() const override;
    QVariant storedValueForTypeValue(const QVariant &value) const override;
    QVariant typeValueForStoredValue(const QVariant &storedValue) const override;

    // "true" for YES, nil for NO.
    QVariant storedValueForBoolValue(bool value) const;
    // YES exactly for the text "true".
    bool boolValueForStoredValue(const QVariant &storedValue) const;
};
