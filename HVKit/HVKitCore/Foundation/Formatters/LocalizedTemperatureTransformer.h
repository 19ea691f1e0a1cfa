#pragma once

#include "Platform/Foundation/ValueTransformer.h"

#include <QMetaType>

// Temperatures kept in degrees Celsius, shown in Celsius when the measurement units are metric
// ("MRMeasurementUnits" is "Centimeters") and in Fahrenheit otherwise.
class LocalizedTemperatureTransformer : public platform::ValueTransformer
{
public:
    static QMetaType transformedValueClass() { return QMetaType::fromType<double>(); }
    static double transformFahrenheitToDegree(double fahrenheit);

    // Whether the display unit is Celsius; asked anew at every call.
    bool metricOutputUnit() const;
    // Fahrenheit to Celsius of a number.
    QVariant fahrenheitToDegree(const QVariant &fahrenheit) const;

    // Celsius to the display unit; nil stays nil; a value without a numeric value raises
    // InternalInconsistencyException.
    QVariant transformedValue(const QVariant &value) const override;
    bool allowsReverseTransformation() const override { return true; }
    QVariant reverseTransformedValue(const QVariant &value) const override;
};
