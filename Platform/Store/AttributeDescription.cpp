#include "Platform/Store/AttributeDescription.h"

#include "Platform/Foundation/Date.h"
#include "Platform/Store/ValueComparison.h"

#include <QDateTime>

namespace platform {

QVariant AttributeDescription::coerce(const QVariant &value, bool *ok) const
{
    if (ok)
        *ok = true;
    // A null QString or QByteArray is a value (an empty text); other null variants are nil.
    if (!value.isValid()
        || (value.isNull() && value.metaType().id() != QMetaType::QString && value.metaType().id() != QMetaType::QByteArray))
        return {};
    auto failed = [&] {
        if (ok)
            *ok = false;
        return QVariant();
    };
    switch (type) {
    case AttributeType::Integer16:
    case AttributeType::Integer32:
        if (!ValueComparison::isNumber(value))
            return failed();
        return QVariant(int(value.toLongLong()));
    case AttributeType::Integer64:
        if (!ValueComparison::isNumber(value))
            return failed();
        return QVariant(qint64(value.toLongLong()));
    case AttributeType::Double:
        if (!ValueComparison::isNumber(value))
            return failed();
        return QVariant(value.toDouble());
    case AttributeType::Float:
        if (!ValueComparison::isNumber(value))
            return failed();
        return QVariant(float(value.toDouble()));
    case AttributeType::Boolean:
        if (!ValueComparison::isNumber(value))
            return failed();
        return QVariant(value.toDouble() != 0);
    case AttributeType::String:
        if (value.metaType().id() != QMetaType::QString)
            return failed();
        return value;
    case AttributeType::Date:
        if (value.metaType() == QMetaType::fromType<Date>())
            return value;
        if (value.metaType().id() == QMetaType::QDateTime)
            return QVariant::fromValue(Date::fromDateTime(value.toDateTime()));
        if (ValueComparison::isNumber(value))
            return QVariant::fromValue(Date(value.toDouble()));
        return failed();
    case AttributeType::Binary:
        if (value.metaType().id() != QMetaType::QByteArray)
            return failed();
        return value;
    case AttributeType::Transformable:
        return value;
    }
    return failed();
}

QString AttributeDescription::typeName(AttributeType type)
{
    switch (type) {
    case AttributeType::Integer16: return QStringLiteral("integer 16");
    case AttributeType::Integer32: return QStringLiteral("integer 32");
    case AttributeType::Integer64: return QStringLiteral("integer 64");
    case AttributeType::Double: return QStringLiteral("double");
    case AttributeType::Float: return QStringLiteral("float");
    case AttributeType::Boolean: return QStringLiteral("boolean");
    case AttributeType::String: return QStringLiteral("string");
    case AttributeType::Date: return QStringLiteral("date");
    case AttributeType::Binary: return QStringLiteral("binary");
    case AttributeType::Transformable: return QStringLiteral("transformable");
    }
    return {};
}

} // namespace platform
