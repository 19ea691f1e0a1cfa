#pragma once

#include "HVDisposableObject.h"

#include "Platform/Location/Location.h"

#include <QList>

#include <memory>

class GeoLocationTrack;
class MRRoute;
class MRTrack;
class MRTrackPoint;
class TNDocument;
class TNRoute;

// Turns the route network's tracks into the geo kit's location tracks, for the exporters that
// work on those, and whole routes into routes of the track network.
class MRModelToTNModelTransformer : public HVDisposableObject
{
public:
    // One instance for the process, made by the first call.
    static std::shared_ptr<MRModelToTNModelTransformer> sharedInstance();

    static platform::LocationCoordinate2D coordinateFromTrackPoint(const MRTrackPoint &trackPoint);
    // One location per track point, in the track's order: coordinate, altitude and the point's
    // time when it has one; empty for no track.
    static QList<platform::Location> locationsFromMRTrack(const std::shared_ptr<MRTrack> &track);
    // The track's locations titled with the track's name; an empty track for none.
    std::shared_ptr<GeoLocationTrack> geoLocationTrackFromMRTrack(const std::shared_ptr<MRTrack> &track) const;

    // The track network that routes are inserted into; none in the shared instance.
    const std::shared_ptr<TNDocument> &docmentTN() const { return _docmentTN; }
    void setDocmentTN(const std::shared_ptr<TNDocument> &document) { _docmentTN = document; }

    // A new route of the track network with the route's course, name, date and identifier, and
    // its rating when it has one (above 0). Needs the track network; without it the failed
    // check raises. Runs on the main queue.
    std::shared_ptr<TNRoute> insertRouteWithMRRoute(const std::shared_ptr<MRRoute> &route);

    // Needs the track network, like every insertion.
    void awake() override;

private:
    std::shared_ptr<TNDocument> _docmentTN;
};
