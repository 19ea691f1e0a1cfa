#pragma once

#include "HVEnumValueType.h"

// Star ratings from 0 to 5, shown as that many black stars.
class HVRatingValueType : public HVEnumValueType
{
public:
    static std::shared_ptr<HVRatingValueType> valueType() { return sharedInstance<HVRatingValueType>(); }

    unsigned valueAttributeType() const override;
    QVariantList typicalValues() const override;
    QList<unsigned> predicateOperatorTypes() const override;
    // The first n characters of "★★★★★".
    QString stringForValue(const QVariant &value) const override;
    // The length of the text.
    QVariant valueForString(const QString &string) const override;
    // 1 to 5, never 0.
    void enumerateValues(const std::function<void(const QVariant &value)> &block) const override;
    QString localizedStringForValue(const QVariant &value) const override;
};
