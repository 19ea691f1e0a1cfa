#pragma once

#include "Platform/Foundation/NumberFormatter.h"

#include <memory>

class LocalizedWeightTransformer;

// Body weights kept in kilograms, shown in "kg" or "pd" by the user's unit system, read back
// from texts such as "70", "70 kg", "154 pd" or "154 lb".
//
// A formatter changes its own state while it works, so one formatter serves one thread at a time.
class LocalizedWeightFormatter : public platform::NumberFormatter
{
public:
    LocalizedWeightFormatter();
    ~LocalizedWeightFormatter() override;

    // A new formatter with the format "0.##;0;-#" and the locale's separators.
    static std::shared_ptr<LocalizedWeightFormatter> localizedWeightFormatter();
    // One formatter for the process, made on first use; one thread at a time.
    static LocalizedWeightFormatter &sharedFormatter();
    // A blank and the unit: " kg" or " pd".
    static QString localizedValueUnit();

    // Makes the transformer and turns on the unit.
    void initValues();

    const std::shared_ptr<LocalizedWeightTransformer> &transformer() const { return _transformer; }
    bool withLiteral() const { return _withLiteral; }
    void setWithLiteral(bool withLiteral) { _withLiteral = withLiteral; }
    // "kg" in the metric system, "pd" in the imperial one.
    QString valueUnit() const;
    QString stringForValueUnit() const;

    // Kilograms as text in the display unit; empty for anything but a number and for 0.
    QString stringForObjectValue(const QVariant &value) override;
    QString stringWithoutUnitForObjectValue(const QVariant &value);
    // The number in "kg", in pounds ("pd", "lb", "lbs") or, without a unit, in the display unit.
    // A text without a number, and 0, give the integer 0. Another unit word is refused (false)
    // rather than answered as no value, which would blank the field bound to the formatter.
    // A null text is reported and answers false.
    bool getObjectValue(QVariant *value, const QString &string, QString *errorDescription) override;

private:
    std::shared_ptr<LocalizedWeightTransformer> _transformer;
    bool _withLiteral = true;
};
