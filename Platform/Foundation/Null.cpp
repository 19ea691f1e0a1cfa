/*
 * Keeps one shared null object value and recognises it by its exact meta type.
 */
#include "Platform/Foundation/Null.h"

namespace platform {

QVariant null()
{
    static const QVariant value = QVariant::fromValue(Null{});
    return value;
}

bool isNull(const QVariant &value)
{
    return value.metaType() == QMetaType::fromType<Null>();
}

} // namespace platform
