#pragma once

#include "GeoLocationCoordinate2D.h"
#include "HVCGPointPath.h"
#include "HVRange.h"

#include "Platform/Foundation/Object.h"
#include "Platform/Location/Location.h"

#include <QList>
#include <QString>

#include <cmath>
#include <cstddef>
#include <memory>
#include <optional>

class GeoLocationTrack;
class GeoLocationTrackPoint;
using GeoLocationTrackPointPtr = std::shared_ptr<GeoLocationTrackPoint>;

// The speed of a point whose time step is unknown.
inline constexpr double GeoLocationTrackPointSpeedUnknown = -1;

// Two values of a track (distances, altitudes, times, markers) are the same when they lie
// closer than the kit's tolerance.
inline bool GeoLocationTrackValuesEqual(double a, double b)
{
    return std::fabs(a - b) < kInfinitesimalDouble;
}

// One location of a location track with what the track works out for it: the course distance
// from the track's first location, the altitude (with an explicit undefined state), the time
// since the first location and the speed on the segment that ends here. The track makes one
// point per location and owns them; interpolation makes free points that belong to no track.
//
// The back reference to the track does not own it: the track clears it when it is disposed or
// destroyed, so a point that outlives its track answers no track. A point pays for observation
// only while somebody observes it (platform::Object keeps one null pointer until then).
class GeoLocationTrackPoint : public platform::Object
{
public:
    // Without track and location, course distance 0, altitude undefined, duration 0, speed -1.
    GeoLocationTrackPoint();
    // An altitude below 1e-5 m in magnitude counts as none: a location at exactly 0 m has no
    // altitude.
    GeoLocationTrackPoint(GeoLocationTrack *track, const platform::Location &location, double distance);
    ~GeoLocationTrackPoint() override;

    static GeoLocationTrackPointPtr trackPointWithTrack(GeoLocationTrack *track, const platform::Location &location,
                                                        double distance);
    static GeoLocationTrackPointPtr trackPointWithLocation(const platform::Location &location, double distance);

    GeoLocationTrack *track() const { return _track; }
    void setTrack(GeoLocationTrack *track) { _track = track; }

    // The location, carrying the point's altitude: when the two differ, the stored location is
    // replaced first by one at the same coordinate and time (a missing time counts as the
    // reference date) with the point's altitude and accuracies 70 and 12. A point without a
    // location (after dispose) answers the default location.
    const platform::Location &location() const;
    void setLocation(const platform::Location &location);
    bool hasLocation() const { return _location.has_value(); }

    double distance() const { return _distance; }
    void setDistance(double distance);
    double altitude() const { return _altitude; }
    // Tells the track (which relays it as a change of its "trackPoints") and the observers of
    // "altitude"; nothing when the value does not change.
    void setAltitude(double altitude);
    bool hasAltitude() const;
    double duration() const { return _duration; }
    // An infinite duration is reported and stored all the same.
    void setDuration(double duration);
    double speed() const { return _speed; }
    void setSpeed(double speed);

    // Metres between the two points' locations (the geodesic of the platform); the far value,
    // after a report, without another point.
    double distanceTo(const GeoLocationTrackPoint *other) const;

    QString description() const override;
    // Drops the track and the location, then makes the altitude undefined.
    void dispose();

private:
    friend class GeoLocationTrack;

    GeoLocationTrack *_track = nullptr;
    mutable std::optional<platform::Location> _location;
    double _distance = 0;
    double _altitude = GeoLocationUndefinedValue;
    double _duration = 0;
    double _speed = GeoLocationTrackPointSpeedUnknown;
    // Where the track keeps this point, so that relaying a change does not search 100k points.
    std::size_t _indexInTrack = NSNotFound;
};

// Metres between two sequences of track points at the place a nearest-distance search between
// their point paths found: a point of one against a segment of the other, or two points. The
// ranges of the record index the first and the second list. Any other shape, or a range
// outside its list, is reported and answers the far value.
double HVCGPointPathGeoDistance(const QList<GeoLocationTrackPointPtr> &first,
                                const QList<GeoLocationTrackPointPtr> &second,
                                const HVCGPointPathDistanceRange &range);
