#include "HVKeyHashing.h"

#include "Platform/Foundation/PropertyListValue.h"

size_t HVVariantHash(const QVariant &value)
{
    if (!value.isValid())
        return 0;
    if (platform::isObject(value)) {
        const platform::ObjectPtr object = platform::objectFromVariant(value);
        return object ? object->hash() : 0;
    }
    if (platform::isList(value)) {
        size_t seed = 0;
        for (const QVariant &element : platform::listElements(value))
            seed = seed * 31 + HVVariantHash(element);
        return seed;
    }
    if (platform::PropertyListValue::isNumber(value)) {
        // Numbers compare by value across types (1 == 1.0), so they hash by value.
        const double number = value.toDouble();
        return number == 0.0 ? 0 : qHash(number, size_t(0));
    }
    switch (value.typeId()) {
    case QMetaType::QString:
        return qHash(value.toString(), size_t(0));
    case QMetaType::QByteArray:
        return qHash(value.toByteArray(), size_t(0));
    default:
        // Values of other types fall into one bucket per type; equality still decides.
        return qHash(value.typeId(), size_t(0));
    }
}
