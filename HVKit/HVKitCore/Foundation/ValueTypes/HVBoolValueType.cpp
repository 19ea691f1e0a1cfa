/*
 * Converts between bool and its stored form; the QVariant overrides delegate to the bool-typed
 * pair, so the format is decided there alone.
 */
#include "HVBoolValueType.h"

unsigned HVBoolValueType::valueAttributeType() const
{
    return BooleanAttributeType;
}

int HVBoolValueType::editorControlType() const
{
    return 2;
}

QList<unsigned> HVBoolValueType::predicateOperatorTypes() const
{
    return {EqualTo, NotEqualTo};
}

QVariant HVBoolValueType::storedValueForTypeValue(const QVariant &value) const
{
    return storedValueForBoolValue(value.toBool());
}

QVariant HVBoolValueType::typeValueForStoredValue(const QVariant &storedValue) const
{
    return boolValueForStoredValue(storedValue);
}

QVariant HVBoolValueType::storedValueForBoolValue(bool value) const
{
    return value ? QVariant(QStringLiteral("true")) : QVariant();
}

bool HVBoolValueType::boolValueForStoredValue(const QVariant &storedValue) const
{
    // The type is tested first because a QVariant holding the boolean true also converts to the
    // text "true"; such a value reads as NO here.
    return storedValue.metaType() == QMetaType::fromType<QString>() && storedValue.toString() == QLatin1String("true");
}
