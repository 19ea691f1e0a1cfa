/*
 * Converts between stored Celsius and the display unit, asking the user defaults at each
 * conversion instead of remembering the unit, so a changed setting needs no update call.
 */
#include "LocalizedTemperatureTransformer.h"

#include "LocalizedLengthTransformer.h"

#include "Platform/Foundation/Null.h"
#include "Platform/Foundation/UserDefaults.h"

double LocalizedTemperatureTransformer::transformFahrenheitToDegree(double fahrenheit)
{
    return (fahrenheit - 32.0) / 1.8;
}

bool LocalizedTemperatureTransformer::metricOutputUnit() const
{
    // Any other text, and a setting that was never made, means Fahrenheit.
    return platform::UserDefaults::standard().stringForKey(QStringLiteral("MRMeasurementUnits"))
           == QLatin1String("Centimeters");
}

QVariant LocalizedTemperatureTransformer::fahrenheitToDegree(const QVariant &fahrenheit) const
{
    return transformFahrenheitToDegree(HVTransformerDoubleValue(fahrenheit));
}

QVariant LocalizedTemperatureTransformer::transformedValue(const QVariant &value) const
{
    if (platform::isNil(value))
        return {};
    const double celsius = HVTransformerDoubleValue(value);
    return metricOutputUnit() ? celsius : celsius * 1.8 + 32.0;
}

QVariant LocalizedTemperatureTransformer::reverseTransformedValue(const QVariant &value) const
{
    if (platform::isNil(value))
        return {};
    // Read before the unit is known, so a value without a number raises in both units. In Celsius
    // the original value is returned, and a text stays a text.
    const double number = HVTransformerDoubleValue(value);
    return metricOutputUnit() ? value : fahrenheitToDegree(number);
}
