/*
 * Holds one place on a track with its course distance, altitude, duration and speed, and measures
 * distances between such points. The altitude is kept apart from the location, and the location is
 * rebuilt on reading once the two differ. An altitude change is relayed to the owning track as
 * well as to the point's own observers. The free function at the end turns an index record of a
 * nearest-distance search over two point lists into a distance on the ground.
 */
#include "GeoLocationTrackPoint.h"

#include "CLLocation+CLLocationAdditions.h"
#include "GeoLocationTrack.h"
#include "HVDebug.h"

#include "Platform/Foundation/ClassRegistration.h"

#include <cmath>

namespace {

const auto trackPointRegistration =
    platform::ClassRegistration<GeoLocationTrackPoint>(QStringLiteral("GeoLocationTrackPoint"))
        .property(QStringLiteral("location"), &GeoLocationTrackPoint::location, &GeoLocationTrackPoint::setLocation)
        .property(QStringLiteral("distance"), &GeoLocationTrackPoint::distance, &GeoLocationTrackPoint::setDistance)
        .property(QStringLiteral("altitude"), &GeoLocationTrackPoint::altitude, &GeoLocationTrackPoint::setAltitude)
        .property(QStringLiteral("duration"), &GeoLocationTrackPoint::duration, &GeoLocationTrackPoint::setDuration)
        .property(QStringLiteral("speed"), &GeoLocationTrackPoint::speed, &GeoLocationTrackPoint::setSpeed)
        // The setters announce their own changes.
        .manualNotification({QStringLiteral("location"), QStringLiteral("distance"), QStringLiteral("altitude"),
                             QStringLiteral("duration"), QStringLiteral("speed")});

QString trackPointPointerText(const void *pointer)
{
    return QStringLiteral("0x%1").arg(reinterpret_cast<quintptr>(pointer), 0, 16);
}

} // namespace

GeoLocationTrackPoint::GeoLocationTrackPoint() = default;

// An altitude of practically 0 is taken as missing: 0.0 becomes the undefined value, while -3.5 is
// kept. The track is held without ownership, so a point must be disposed before its track goes
// away, or setAltitude would call into a dead object.
GeoLocationTrackPoint::GeoLocationTrackPoint(GeoLocationTrack *track, const platform::Location &location,
                                             double distance)
    : _track(track)
    , _location(location)
    , _distance(distance)
    , _altitude(std::fabs(location.altitude()) < kInfinitesimalDouble ? GeoLocationUndefinedValue
                                                                            : location.altitude())
{
}

GeoLocationTrackPoint::~GeoLocationTrackPoint() = default;

GeoLocationTrackPointPtr GeoLocationTrackPoint::trackPointWithTrack(GeoLocationTrack *track,
                                                                    const platform::Location &location,
                                                                    double distance)
{
    return std::make_shared<GeoLocationTrackPoint>(track, location, distance);
}

// Without a track, altitude changes reach only the point's own observers.
GeoLocationTrackPointPtr GeoLocationTrackPoint::trackPointWithLocation(const platform::Location &location,
                                                                       double distance)
{
    return std::make_shared<GeoLocationTrackPoint>(nullptr, location, distance);
}

// Reading may replace the stored location: after setAltitude(125) on a location at 120 m, the next
// call builds one at 125 m from coordinate, altitude and time alone. The reference points into
// this object, so a caller that needs the old state must copy it before changing the altitude.
const platform::Location &GeoLocationTrackPoint::location() const
{
    // One shared default location answers for points without one, as after dispose, so the
    // returned reference stays valid.
    static const platform::Location noLocation;
    if (!_location)
        return noLocation;
    if (!GeoLocationTrackValuesEqual(_location->altitude(), _altitude)) {
        // A location without a time gets the reference date, so after a rebuild it does carry a
        // timestamp.
        const platform::Date time = _location->timestamp().value_or(platform::Date(0));
        _location = CLLocationAdditions::locationWithCoordinate2D(_location->coordinate(), _altitude, time);
    }
    return *_location;
}

void GeoLocationTrackPoint::setLocation(const platform::Location &location)
{
    changeValueForKey("location", _location, location);
}

void GeoLocationTrackPoint::setDistance(double distance)
{
    changeValueForKey("distance", _distance, distance);
}

// The announcements are nested: the track is told first, then the observers, and after the store
// they are completed in reverse order. An equal altitude causes none of them.
void GeoLocationTrackPoint::setAltitude(double altitude)
{
    if (altitude == _altitude)
        return;
    // The track may be told to drop this point while it hears of the change.
    GeoLocationTrack *const track = _track;
    if (track)
        track->willChangeValueForTrackPoint(this, QStringLiteral("altitude"));
    if (isObserved()) {
        willChangeValueForKey(QStringLiteral("altitude"));
        _altitude = altitude;
        didChangeValueForKey(QStringLiteral("altitude"));
    } else {
        _altitude = altitude;
    }
    if (track)
        track->didChangeValueForTrackPoint(this, QStringLiteral("altitude"));
}

bool GeoLocationTrackPoint::hasAltitude() const
{
    return !GeoLocationTrackValuesEqual(_altitude, GeoLocationUndefinedValue);
}

// Unlike the altitude, a new duration is not relayed to the track. An infinite one is reported but
// still stored.
void GeoLocationTrackPoint::setDuration(double duration)
{
    if (duration == _duration)
        return;
    HVEnsure(!std::isinf(duration));
    if (isObserved()) {
        willChangeValueForKey(QStringLiteral("duration"));
        _duration = duration;
        didChangeValueForKey(QStringLiteral("duration"));
    } else {
        _duration = duration;
    }
}

void GeoLocationTrackPoint::setSpeed(double speed)
{
    changeValueForKey("speed", _speed, speed);
}

// Both sides go through location(), so pending altitude changes are applied before measuring. A
// missing point is reported and answers the far value, which keeps it from looking near.
double GeoLocationTrackPoint::distanceTo(const GeoLocationTrackPoint *other) const
{
    if (!HVEnsureNotNil(other))
        return GeoLocationFarValue;
    return location().distanceFromLocation(other->location());
}

QString GeoLocationTrackPoint::description() const
{
    // Read first because it may rebuild the location; the address and the coordinate below then
    // describe the same state. Without a location the address prints as 0x0 and the coordinate
    // comes from the shared default.
    const platform::Location &stored = location();
    QString text = platform::Object::description();
    text += QStringLiteral("track: <%1> ").arg(trackPointPointerText(_track));
    text += QStringLiteral("location: <%1> ").arg(trackPointPointerText(_location ? &*_location : nullptr));
    text += QString::asprintf("coord: %.4f/%.4f/", stored.coordinate().latitude, stored.coordinate().longitude);
    text += hasAltitude() ? QString::asprintf("%.2f", _altitude) : QStringLiteral("-");
    text += QLatin1Char(' ');
    text += QString::asprintf("distance: %.3f ", _distance);
    text += QString::asprintf("duration: %.3f ", _duration);
    text += QString::asprintf("speed: %.3f ", _speed);
    return text;
}

void GeoLocationTrackPoint::dispose()
{
    // Cleared before the altitude is reset, so the track is not called while its point is being
    // taken apart; observers of the point still hear of the altitude change.
    _track = nullptr;
    _location.reset();
    _indexInTrack = NSNotFound;
    setAltitude(GeoLocationUndefinedValue);
}

// Lengths tell what was nearest in each list: 2 is a line between neighbouring points, 1 a single
// point. With {4, 2} in the first list and {7, 1} in the second, the result is the distance of the
// second list's point 7 to the line given by points 4 and 5 of the first.
double HVCGPointPathGeoDistance(const QList<GeoLocationTrackPointPtr> &first,
                                const QList<GeoLocationTrackPointPtr> &second,
                                const HVCGPointPathDistanceRange &range)
{
    const std::size_t i = range.firstRange.location;
    const std::size_t n = range.firstRange.length;
    const std::size_t j = range.secondRange.location;
    const std::size_t m = range.secondRange.length;
    const auto coordinateAt = [](const QList<GeoLocationTrackPointPtr> &points, std::size_t index) {
        return points.at(qsizetype(index))->location().coordinate();
    };
    // A record made for other lists would read past their ends.
    const auto inside = [](const QList<GeoLocationTrackPointPtr> &points, std::size_t index, std::size_t length) {
        // The index is tested first so that the unsigned subtraction cannot wrap, and no sum is
        // formed that could overflow. For 10 points, index 9 with length 2 fails because only 1 is
        // left.
        return index < std::size_t(points.size()) && length <= std::size_t(points.size()) - index;
    };
    if ((n == 2 && m == 1) || (n == 1 && m == 2) || (n == 1 && m == 1)) {
        if (!HVEnsure(inside(first, i, n) && inside(second, j, m)))
            return GeoLocationFarValue;
    }
    if (n == 2 && m == 1)
        return GeoLocationCoordinate2DDistanceToLine(coordinateAt(second, j), coordinateAt(first, i),
                                                     coordinateAt(first, i + 1));
    if (n == 1 && m == 2)
        return GeoLocationCoordinate2DDistanceToLine(coordinateAt(first, i), coordinateAt(second, j),
                                                     coordinateAt(second, j + 1));
    if (n == 1 && m == 1)
        return GeoLocationCoordinate2DDistance(coordinateAt(first, i), coordinateAt(second, j));
    // Other length pairs, such as 2 and 2, end here without a point having been read, which is why
    // the bounds check above leaves them out.
    HVDebugBreak(QStringLiteral("unexpected range-range result"));
    return GeoLocationFarValue;
}
