#pragma once

#include "Platform/Foundation/NumberFormatter.h"

// A number formatter that shows the missing-value marker as "-" and, in percent style, reads a
// number typed without the percent sign as a percentage.
class HVNumberFormatter : public platform::NumberFormatter
{
public:
    QString stringForObjectValue(const QVariant &value) override;
    bool getObjectValue(QVariant *value, const QString &string, QString *errorDescription) override;
};
