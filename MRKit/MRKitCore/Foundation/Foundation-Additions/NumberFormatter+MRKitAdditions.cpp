/*
 * Creates number formatters and writes doubles as whole numbers, with a text of the caller's
 * choice in place of zero.
 */
#include "NumberFormatter+MRKitAdditions.h"

namespace MRKitAdditions {

std::shared_ptr<platform::NumberFormatter> formatterWithFormat(const QString &format)
{
    auto formatter = std::make_shared<platform::NumberFormatter>();
    formatter->setFormat(format);
    formatter->setLocalizesFormat(true);
    return formatter;
}

QString stringFromDouble(const platform::NumberFormatter &formatter, double value)
{
    return formatter.stringFromNumber(value);
}

QString integerStringFromDouble(double value, const QString &zero)
{
    // A value that is not a number is not 0 and is written as such.
    if (value == 0)
        return zero;
    return QString::asprintf("%.0f", value);
}

QString compoundIntegerStringFromDouble(double value, double value2, const QString &compoundString, const QString &zero)
{
    // Each half is tested for zero separately: 0.4 and 0 with "/" and "-" give "0/-".
    return integerStringFromDouble(value, zero) + compoundString + integerStringFromDouble(value2, zero);
}

} // namespace MRKitAdditions
