/*
 * Converts between a workout and its encoded bytes, stopping with an invalid QVariant where there
 * is no workout or no bytes.
 */
#include "WorkoutToDataTransformer.h"

#include "MRWorkout.h"

#include "Platform/Foundation/Object.h"

QVariant WorkoutToDataTransformer::transformedValue(const QVariant &value) const
{
    const auto workout = platform::objectFromVariant<MRWorkout>(value);
    if (!workout)
        return {};
    const QByteArray data = workout->encode();
    return data.isEmpty() ? QVariant() : QVariant(data);
}

QVariant WorkoutToDataTransformer::reverseTransformedValue(const QVariant &value) const
{
    const QByteArray data = value.toByteArray();
    // This covers an invalid variant too, for which toByteArray() gives an empty array.
    if (data.isEmpty())
        return {};
    return platform::toVariant(MRWorkout::decode(data));
}
