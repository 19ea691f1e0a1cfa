/*
 * Describes text values: QString in memory, the string attribute in storage, and prefix, suffix
 * and containment operators in place of order. The single sample sets the width when text is
 * measured.
 */
#include "HVStringValueType.h"

QMetaType HVStringValueType::valueClass() const
{
    return QMetaType::fromType<QString>();
}

unsigned HVStringValueType::valueAttributeType() const
{
    return StringAttributeType;
}

int HVStringValueType::editorControlType() const
{
    return 1;
}

QVariantList HVStringValueType::typicalValues() const
{
    return {QStringLiteral("Apple Computer")};
}

QList<unsigned> HVStringValueType::predicateOperatorTypes() const
{
    return {EqualTo, NotEqualTo, BeginsWith, Contains, EndsWith};
}
