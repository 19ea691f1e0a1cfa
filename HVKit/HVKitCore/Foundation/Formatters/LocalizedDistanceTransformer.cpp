/*
 * Nil is answered with an invalid QVariant here, so the shared distance formatter is asked only
 * about values that exist.
 */
#include "LocalizedDistanceTransformer.h"

#include "LocalizedDistanceFormatter.h"

#include "Platform/Foundation/Null.h"

QVariant LocalizedDistanceTransformer::transformedValue(const QVariant &value) const
{
    if (platform::isNil(value))
        return {};
    return LocalizedDistanceFormatter::sharedStringForObjectValue(value);
}
