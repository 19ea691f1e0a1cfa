/*
 * Turns a track into its encoded bytes and back, with an invalid QVariant for a missing track or
 * empty data.
 */
#include "TrackToDataTransformer.h"

#include "MRTrack.h"

#include "Platform/Foundation/Object.h"

QVariant TrackToDataTransformer::transformedValue(const QVariant &value) const
{
    const auto track = platform::objectFromVariant<MRTrack>(value);
    if (!track)
        return {};
    const QByteArray data = track->encode();
    return data.isEmpty() ? QVariant() : QVariant(data);
}

QVariant TrackToDataTransformer::reverseTransformedValue(const QVariant &value) const
{
    // A value that cannot convert to bytes becomes an empty array here.
    const QByteArray data = value.toByteArray();
    if (data.isEmpty())
        return {};
    return platform::toVariant(MRTrack::decode(data));
}
