#pragma once

#include <memory>

class GeoLocationTrack;
class MRTrack;

// Turns the route network's tracks into the geo kit's location tracks, for the exporters that
// work on those.
class MRModelToTNModelTransformer
{
public:
    static std::shared_ptr<MRModelToTNModelTransformer> sharedInstance();

    // One location per track point (coordinate, altitude, the point's time when it has one),
    // titled with the track's name; an empty track for none.
    std::shared_ptr<GeoLocationTrack> geoLocationTrackFromMRTrack(const std::shared_ptr<MRTrack> &track) const;
};
