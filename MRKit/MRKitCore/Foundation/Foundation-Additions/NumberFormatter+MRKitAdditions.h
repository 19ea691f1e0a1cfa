#pragma once

#include "Platform/Foundation/NumberFormatter.h"

#include <QString>

#include <memory>

// Numbers written as rounded integers with a text for zero, for paired values such as the
// average and maximum heart rate of a workout ("142/-").
namespace MRKitAdditions {

// A new formatter with the format and the locale's separators.
std::shared_ptr<platform::NumberFormatter> formatterWithFormat(const QString &format);
// The formatter's text of the number.
QString stringFromDouble(const platform::NumberFormatter &formatter, double value);
// The value rounded to an integer ("%.0f"), or the zero text for exactly 0.
QString integerStringFromDouble(double value, const QString &zero);
// The integer texts of both values joined by the compound text.
QString compoundIntegerStringFromDouble(double value, double value2, const QString &compoundString,
                                        const QString &zero);

} // namespace MRKitAdditions
