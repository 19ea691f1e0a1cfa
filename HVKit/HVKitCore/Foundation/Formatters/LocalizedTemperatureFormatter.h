#pragma once

#include "Platform/Foundation/NumberFormatter.h"

#include <memory>

class LocalizedTemperatureTransformer;

// Temperatures kept in degrees Celsius, shown in the display unit of the measurement units with
// the degree sign and unit letter ("21° C"). Celsius or Fahrenheit is decided anew at every
// call. The missing-value marker shows as the empty string.
class LocalizedTemperatureFormatter : public platform::NumberFormatter
{
public:
    LocalizedTemperatureFormatter();
    ~LocalizedTemperatureFormatter() override;

    // A new formatter with the format "#;0;-#": whole degrees.
    static std::shared_ptr<LocalizedTemperatureFormatter> localizedTemperatureFormatter();
    // The unit label of the current display unit.
    static QString localizedValueUnit();

    virtual void initValues();

    // The degree sign, a blank and "C" or "F".
    QString stringForValueUnit() const;
    QString stringForObjectValue(const QVariant &value) override;
    // Always succeeds: a number followed by "C" is Celsius, by "F" Fahrenheit, by no letters
    // the display unit; any other word gives nil; the empty text the missing-value marker.
    bool getObjectValue(QVariant *value, const QString &string, QString *errorDescription) override;

    bool withLiteral() const { return _withLiteral; }
    void setWithLiteral(bool withLiteral) { _withLiteral = withLiteral; }

private:
    std::shared_ptr<LocalizedTemperatureTransformer> _transformer;
    bool _withLiteral = true;
};
