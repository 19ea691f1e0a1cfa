#pragma once

#include "HVValueType.h"

#include <QIcon>

// The base of enumerated value types: they list their values and give each a string name, a
// title, an image name and a colour. The base itself has no values.
class HVEnumValueType : public HVValueType
{
public:
    static std::shared_ptr<HVEnumValueType> valueType() { return sharedInstance<HVEnumValueType>(); }

    unsigned valueAttributeType() const override;
    int editorControlType() const override;
    QList<unsigned> predicateOperatorTypes() const override;

    virtual bool isVoidValue(const QVariant &value) const;
    // Calls the block once with each value, in order.
    virtual void enumerateValues(const std::function<void(const QVariant &value)> &block) const;
    virtual QString localizedStringForValue(const QVariant &value) const;
    virtual QString imageNameForValue(const QVariant &value) const;
    // The image of imageNameForValue; a null icon for nil or without a name.
    QIcon iconForValue(const QVariant &value) const;
    virtual QVariant colorForValue(const QVariant &value) const;
};
