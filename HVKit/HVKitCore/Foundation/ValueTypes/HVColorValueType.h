#pragma once

#include "HVEnumValueType.h"

#include <QColor>

class HVMapping;

// Label colours: the twelve colours a user marks items with (indexes 2 to 13 of the label
// colours, in menu order), each with a name ("red"...) and a localized title. Any colour is
// snapped to the label colour within 0.1 per component; stored as the text
// "red,green,blue,alpha" on the 0-255 scale.
class HVColorValueType : public HVEnumValueType
{
public:
    static std::shared_ptr<HVColorValueType> valueType() { return sharedInstance<HVColorValueType>(); }

    QMetaType valueClass() const override;
    unsigned valueAttributeType() const override;
    int editorControlType() const override;
    QVariantList typicalValues() const override;

    // The name of the matching label colour; null when none matches.
    QString stringForValue(const QVariant &value) const override;
    QVariant storedValueForTypeValue(const QVariant &value) const override;
    QVariant typeValueForStoredValue(const QVariant &storedValue) const override;
    // Only nil is no colour.
    bool isVoidValue(const QVariant &value) const override;
    // The twelve normal label colours, red first and graphite last.
    void enumerateValues(const std::function<void(const QVariant &value)> &block) const override;
    QString localizedStringForValue(const QVariant &value) const override;
    QVariant colorForValue(const QVariant &value) const override;

    // "r,g,b,a" on the 0-255 scale, rounded; nil for an invalid colour.
    QVariant storedValueForColor(const QColor &color) const;
    // Fewer than four fields give an invalid colour; fields that are no numbers read as 0.
    QColor colorForStoredValue(const QVariant &storedValue) const;
    // The label colour index of a colour, 999 (none) when no label colour is near it.
    unsigned labelColorForColor(const QColor &color) const;
    // The normal colour of a label colour index; invalid for 999.
    QColor colorForLabelColor(unsigned labelColor) const;
    // The label colour nearest to the colour, invalid when none is near.
    QColor mappedLabelColorForColor(const QColor &color) const;

    // The tables, built once for the process.
    static const QList<unsigned> &enumValues();
    static HVMapping &enumValueToStringMapping();
    static HVMapping &enumValueToColorMapping();
};
