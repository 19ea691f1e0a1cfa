/*
 * Adjusts number formatting at two points, the missing-value marker and an omitted percent sign,
 * and leaves the rest to the base class.
 */
#include "HVNumberFormatter.h"

#include "HVCollectionValues.h"

QString HVNumberFormatter::stringForObjectValue(const QVariant &value)
{
    if (isNumber(value) && HVIsMissingValue(value.toDouble()))
        return QStringLiteral("-");
    return NumberFormatter::stringForObjectValue(value);
}

bool HVNumberFormatter::getObjectValue(QVariant *value, const QString &string, QString *errorDescription)
{
    // In percent style "25" is parsed as "25%".
    if (numberStyle() == Style::Percent && !string.isEmpty() && !string.contains(QLatin1Char('%')))
        return NumberFormatter::getObjectValue(value, string + QLatin1Char('%'), errorDescription);
    return NumberFormatter::getObjectValue(value, string, errorDescription);
}
