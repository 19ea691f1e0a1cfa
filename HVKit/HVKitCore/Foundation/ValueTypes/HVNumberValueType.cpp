/*
 * Describes numbers as doubles both in memory and in storage, and offers the equality and order
 * operators but none of the text ones. The sample 1024 sets the measured width unless a subclass
 * has samples of its own.
 */
#include "HVNumberValueType.h"

QMetaType HVNumberValueType::valueClass() const
{
    return QMetaType::fromType<double>();
}

unsigned HVNumberValueType::valueAttributeType() const
{
    return DoubleAttributeType;
}

int HVNumberValueType::editorControlType() const
{
    return 1;
}

QVariantList HVNumberValueType::typicalValues() const
{
    return {1024};
}

QList<unsigned> HVNumberValueType::predicateOperatorTypes() const
{
    return {EqualTo, NotEqualTo, LessThan, LessThanOrEqualTo, GreaterThan, GreaterThanOrEqualTo};
}
