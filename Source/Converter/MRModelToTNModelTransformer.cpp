#include "MRModelToTNModelTransformer.h"

#include "GeoLocationTrack.h"
#include "MRTrack.h"
#include "MRTrackPoint.h"

#include "Platform/Foundation/Date.h"
#include "Platform/Location/Location.h"

std::shared_ptr<MRModelToTNModelTransformer> MRModelToTNModelTransformer::sharedInstance()
{
    static const auto shared = std::make_shared<MRModelToTNModelTransformer>();
    return shared;
}

std::shared_ptr<GeoLocationTrack> MRModelToTNModelTransformer::geoLocationTrackFromMRTrack(
    const std::shared_ptr<MRTrack> &track) const
{
    QList<platform::Location> locations;
    if (track) {
        const auto points = track->trackPoints();
        locations.reserve(points.size());
        for (const auto &point : points) {
            if (!point)
                continue;
            // A time of 0 is a point without time, not the reference date.
            const double time = point->time();
            locations.append(platform::Location(platform::LocationCoordinate2D{point->latitude(), point->longitude()},
                                                point->altitude(), 0, -1,
                                                time > 0 ? std::optional<platform::Date>(platform::Date(time)) : std::nullopt));
        }
    }
    // The geo kit's tracks are not made of no locations; an empty one stands for none.
    if (locations.isEmpty())
        return std::make_shared<GeoLocationTrack>();
    return GeoLocationTrack::trackWithLocations(locations, track->name());
}
