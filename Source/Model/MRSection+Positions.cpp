// Positions along a section's course, read from its track.

#include "MRSection.h"

GeoPoint MRSection::geoPointAtDistance(double distance) const
{
    return _track ? _track->geoPointAtDistance(distance) : GeoPoint{};
}

GeoPoint MRSection::geoPointAtDistancePercent(double percent) const
{
    return _track ? _track->geoPointAtDistancePercent(percent) : GeoPoint{};
}
