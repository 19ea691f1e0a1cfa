#pragma once

#include "Platform/Foundation/ValueTransformer.h"

// Body weights kept in kilograms, shown in kilograms (metric) or pounds (imperial). A value that
// is neither a number nor a text raises an internal-inconsistency exception.
class LocalizedWeightTransformer : public platform::ValueTransformer
{
public:
    static constexpr double PoundsPerKilogram = 2.204622622;
    static constexpr double KilogramsPerPound = 0.45359237;

    bool allowsReverseTransformation() const override { return true; }
    // Kilograms to the display unit: the value itself when metric.
    QVariant transformedValue(const QVariant &value) const override;
    // The display unit to kilograms.
    QVariant reverseTransformedValue(const QVariant &value) const override;
    // Pounds to kilograms, whatever the unit system.
    QVariant convertUSPoundsToKilogram(const QVariant &value) const;
};
