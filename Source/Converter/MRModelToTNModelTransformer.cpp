/*
 * Copies route network data into the location types of the geo kit and the track network. The
 * conversion of points to locations sits in locationsFromMRTrack(), which both the exported track
 * and the inserted route's course go through. Inserting a route also needs a document set
 * beforehand, while the conversions need no state.
 */
#include "MRModelToTNModelTransformer.h"

#include "GeoLocationTrack.h"
#include "HVDebug.h"
#include "MRRoute.h"
#include "MRTrack.h"
#include "MRTrackPoint.h"
#include "TNDocument.h"
#include "TNRoute.h"
#include "TrackNetworkModelManager.h"

#include "Platform/Foundation/Date.h"

#include <optional>

std::shared_ptr<MRModelToTNModelTransformer> MRModelToTNModelTransformer::sharedInstance()
{
    // A local static is initialised once even when threads race for the first call.
    static const auto shared = std::make_shared<MRModelToTNModelTransformer>();
    return shared;
}

platform::LocationCoordinate2D MRModelToTNModelTransformer::coordinateFromTrackPoint(const MRTrackPoint &trackPoint)
{
    return platform::LocationCoordinate2D{trackPoint.latitude(), trackPoint.longitude()};
}

QList<platform::Location> MRModelToTNModelTransformer::locationsFromMRTrack(const std::shared_ptr<MRTrack> &track)
{
    QList<platform::Location> locations;
    if (!track)
        return locations;
    const auto points = track->trackPoints();
    locations.reserve(points.size());
    for (const auto &point : points) {
        // Null points are left out, so the result can be shorter than the track and its indexes
        // need not match.
        if (!point)
            continue;
        // A time of 0 is a point without time, not the reference date.
        const double time = point->time();
        locations.append(platform::Location(coordinateFromTrackPoint(*point), point->altitude(), 0, -1,
                                            time > 0 ? std::optional<platform::Date>(platform::Date(time)) : std::nullopt));
    }
    return locations;
}

std::shared_ptr<GeoLocationTrack> MRModelToTNModelTransformer::geoLocationTrackFromMRTrack(
    const std::shared_ptr<MRTrack> &track) const
{
    const QList<platform::Location> locations = locationsFromMRTrack(track);
    // The geo kit's tracks are not made of no locations; an empty one stands for none.
    if (locations.isEmpty())
        return std::make_shared<GeoLocationTrack>();
    return GeoLocationTrack::trackWithLocations(locations, track->name());
}

void MRModelToTNModelTransformer::awake()
{
    hvdebug::checkNil(_docmentTN, false, "self.docmentTN", "", HV_CHECK_SITE(true));
    HVDisposableObject::awake();
}

std::shared_ptr<TNRoute> MRModelToTNModelTransformer::insertRouteWithMRRoute(const std::shared_ptr<MRRoute> &route)
{
    if (!hvdebug::checkNil(_docmentTN, false, "self.docmentTN", "", HV_CHECK_SITE(true)) || !route)
        return nullptr;
    const std::shared_ptr<TrackNetworkModelManager> manager = _docmentTN->modelManager();
    if (!HVAssertNotNil(manager))
        return nullptr;
    // The checks on document, manager and route come before this, so a failed one leaves the
    // network without a half-filled route.
    std::shared_ptr<TNRoute> added = manager->addRoute();
    if (!HVAssertNotNil(added))
        return nullptr;
    added->setCourseLocations(locationsFromMRTrack(route->track()));
    added->setTitle(route->name());
    added->setCreationDate(route->date());
    added->setIdentifier(route->identifier());
    // The track network knows no rating of 0: an unrated route is one without.
    const double rating = route->rating();
    // An invalid QVariant stands for "unrated": a rating of 3 is stored as 3.0, while 0 or a
    // negative one is stored as no value.
    added->setRating(rating > 0 ? QVariant(rating) : QVariant());
    return added;
}
