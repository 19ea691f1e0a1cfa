/*
 * Converts body weights between kilograms and the display unit, reading the unit system anew at
 * each call. Nil passes through as nil, and in the metric system the checked value goes back
 * unchanged, so a text stays a text.
 */
#include "LocalizedWeightTransformer.h"

#include "HVUserDefaults.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/NumberFormatter.h"
#include "Platform/Foundation/Null.h"

namespace {

// Numbers and texts have a double value; anything else is a caller's mistake.
double doubleValue(const QVariant &value)
{
    if (!platform::NumberFormatter::isNumber(value) && value.metaType() != QMetaType::fromType<QString>())
        throw platform::InternalInconsistencyException(
            QStringLiteral("Value does not respond to -doubleValue.  No idea what to do. (Value is an instance of %1).")
                .arg(QString::fromUtf8(value.typeName())));
    // A text that is no number gives 0 here instead of raising.
    return value.toDouble();
}

} // namespace

QVariant LocalizedWeightTransformer::transformedValue(const QVariant &value) const
{
    if (platform::isNil(value))
        return QVariant();
    const double kilograms = doubleValue(value);
    if (HVUserDefaultsIsMetric())
        return value;
    // 70 kg becomes about 154.32.
    return kilograms * PoundsPerKilogram;
}

QVariant LocalizedWeightTransformer::reverseTransformedValue(const QVariant &value) const
{
    if (platform::isNil(value))
        return QVariant();
    // Called only for its type check, so a wrong type raises in the metric system too.
    doubleValue(value);
    if (HVUserDefaultsIsMetric())
        return value;
    return convertUSPoundsToKilogram(value);
}

QVariant LocalizedWeightTransformer::convertUSPoundsToKilogram(const QVariant &value) const
{
    if (platform::isNil(value))
        return QVariant();
    return doubleValue(value) * KilogramsPerPound;
}
