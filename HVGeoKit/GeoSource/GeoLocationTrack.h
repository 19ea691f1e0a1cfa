#pragma once

#include "GeoLocationCoordinate2D.h"
#include "GeoLocationRegion.h"
#include "GeoLocationTrackPoint.h"
#include "HVCollectionValues.h"
#include "HVRange.h"

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Object.h"
#include "Platform/Location/Location.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

class HVCGPointPath;
class HVFloatRange;
class GeoLocationTrack;
using GeoLocationTrackPtr = std::shared_ptr<GeoLocationTrack>;

// The geo kit's track: an ordered, non-empty list of locations with a title and free
// properties (the colour among them). The locations never change after creation; everything
// else is derived from them on first use and kept: the track points with their course distance,
// time since the first location and speed, the locations rebuilt from those points, the totals
// and the enclosing region. Distances are metres, times seconds since the reference date
// (a location without time counts as 0), speeds metres per second.
//
// One track is used from one thread at a time: it takes no locks and fills its caches on first
// use. Failed expectations are reported and the operation goes on with what it has; a track
// left without locations (created so, or disposed) answers empty results instead of reading
// past its ends.
class GeoLocationTrack : public platform::Object
{
public:
    // No locations, no title, empty properties and caches.
    GeoLocationTrack();
    // Keeps copies of the locations and the title; reports a missing list.
    GeoLocationTrack(const QList<platform::Location> &locations, const QString &title);
    ~GeoLocationTrack() override;

    static GeoLocationTrackPtr trackWithLocations(const QList<platform::Location> &locations,
                                                  const QString &title = QString());

    // A new track of the same locations and title with a copy of the properties.
    GeoLocationTrackPtr clone() const;
    GeoLocationTrackPtr copy() const { return clone(); }
    // Forgets the distance, duration, region and rebuilt locations; the points stay.
    void flush();
    // Disposes and drops the points, drops locations and title, empties the properties.
    void dispose();

    // ---- Identity and properties ----
    const QList<platform::Location> &locations() const { return _locations; }
    const QString &title() const { return _title; }
    // The dictionary itself: callers may change it.
    QVariantMap &properties() { return _properties; }
    const QVariantMap &properties() const { return _properties; }
    // Its values win.
    void addPropertiesFromDictionary(const QVariantMap &dictionary);
    // An invalid value removes the key.
    void setProperty(const QVariant &value, const QString &key);
    QVariant propertyForKey(const QString &key) const;
    // The property "color"; an invalid colour when none is set.
    QColor color() const;
    void setColor(const QColor &color);
    // The first location's time; none without locations or when that time is the reference date.
    std::optional<platform::Date> date() const;
    std::size_t count() const { return std::size_t(_locations.size()); }
    bool isEmpty() const { return _locations.isEmpty(); }
    QString description() const override;
    // A picture of the track's shape (GeoLocationTrackRenderer); a null image when it has none.
    QImage debugQuickLookObject() const;

    // ---- Derived data ----
    // One point per location, built on first use.
    const QList<GeoLocationTrackPointPtr> &trackPoints() const;
    // One location per point (coordinate, the point's altitude, first time + the point's
    // duration), built on first use and again after flush or a timing rewrite.
    const QList<platform::Location> &trackPointLocations() const;
    // Null (after a report) for an index past the end.
    GeoLocationTrackPointPtr trackPointAtIndex(std::size_t index) const;
    double distanceAtTrackpointIndex(std::size_t index) const;
    double distance() const;
    double duration() const;
    GeoLocationRegion region() const;
    // Whether distance / duration lies between 0.1 and 1000 m/s (0/0 counts as timed).
    bool hasTiming() const;
    // Whether the speeds of up to 33 points spread over the track vary.
    bool hasHistogramForSpeed() const;

    // ---- Lookups along the course ----
    // The last point whose course distance does not exceed the distance (by bisection).
    std::size_t indexBeforeCourseDistance(double courseDistance) const;
    std::size_t indexBeforeCourseDuration(double courseDuration) const;
    // A point of the track when the distance falls on one, else a new interpolated point that
    // belongs to no track; null for a track without points.
    GeoLocationTrackPointPtr trackPointAtDistance(double courseDistance) const;
    // Gives the point the altitude interpolated between the nearest points with altitude around
    // the index (the first point never serves as the lower one).
    void interpolateAltitudeForTrackPoint(GeoLocationTrackPoint &trackPoint, long index) const;
    CLLocationCoordinate2D coordinateAtCourseDistance(double courseDistance) const;
    CLLocationCoordinate2D coordinateAtCourseFraction(double fraction) const;
    // GeoLocationCoordinate2DZero, after a report, when no point lies beyond the time.
    CLLocationCoordinate2D coordinateAtCourseDuration(double courseDuration) const;
    platform::Location locationBeforeCourseDuration(double courseDuration) const;
    // The locations from the point at or before one end to the point at or before the other,
    // both included; none when that is empty.
    std::optional<QList<platform::Location>> locationsBetweenCourseDistance(double start, double end) const;
    std::optional<QList<platform::Location>> locationsBetweenCourseDuration(double start, double end) const;

    // ---- Lookups by coordinate (on the raw locations) ----
    std::optional<HVIndexSet> indexesAtCoordinate(CLLocationCoordinate2D coordinate, double accuracy) const;
    // The nearest location of the first pass within the accuracy at or after the start index,
    // or NSNotFound.
    std::size_t indexNearCoordinate(CLLocationCoordinate2D coordinate, std::size_t fromIndex, double accuracy) const;
    bool getDistanceAtCoordinate(CLLocationCoordinate2D coordinate, double accuracy, double *resultDistance,
                                 NSRange *resultRange) const;
    // The far value for fewer than two locations.
    double distanceToCoordinate(CLLocationCoordinate2D coordinate) const;

    // ---- Altitude and timing ----
    // The rises of at least the threshold in the direction from start to end (the descent when
    // start lies after end); the undefined value when no altitude was compared.
    double ascentFromDistance(double startDistance, double endDistance, double threshold) const;
    double altitudeFromDistance(double startDistance, double endDistance) const;
    // Rewrites the times and speeds of the points over the stretch for the constant speed.
    void updateDurationFromDistance(double startDistance, double endDistance, double speed);

    // ---- Change relay from the points ----
    // Announce and complete the replacement of the point in "trackPoints"; the completion also
    // posts the notification "trackPoints" with {"indexes": [index]}. A point of another track
    // causes nothing.
    void willChangeValueForTrackPoint(const GeoLocationTrackPoint *trackPoint, const QString &key);
    void didChangeValueForTrackPoint(const GeoLocationTrackPoint *trackPoint, const QString &key);

    // ---- Derived tracks (GeoLocationTrack+Derived.cpp) ----
    // The rebuilt locations of the index range (clipped to the track), titled with the empty text.
    GeoLocationTrackPtr trackWithLocationsFromRange(NSRange range) const;
    // The stretch between two fractions of the distance, with title and properties.
    GeoLocationTrackPtr trackByTrimmingToRange(const HVFloatRange &range) const;
    // Two tracks that share the split location; at 0 or 1 one of them is the receiver itself.
    QList<GeoLocationTrackPtr> tracksBySplittingAtFraction(double fraction);
    // Reverse order, title + " reversed", only the colour taken over.
    GeoLocationTrackPtr trackByReversing() const;
    // Coordinates and altitudes of both, without times; the receiver's last location is left
    // out when the other starts less than 3 m from it.
    GeoLocationTrackPtr trackByAppendingTrack(const GeoLocationTrack *other) const;
    // The join at the two nearest ends.
    GeoLocationTrackPtr trackByConcatenatingTrack(const GeoLocationTrack *other) const;

    // ---- Comparison ----
    // The plane path of (latitude, longitude) of the points, consecutive repeats once.
    std::shared_ptr<HVCGPointPath> asPointPath() const;
    // Where the other track lies along this one, {0, 0} when nowhere; a negative accuracy means 3 m.
    NSRange indexed_rangeOfPath(const GeoLocationTrack &other, double accuracy) const;
    // Identity, as for every object; the comparison below takes an accuracy.
    using platform::Object::isEqual;
    // Options 0: same direction; 1: either direction.
    bool isEqual(const GeoLocationTrack *other, double accuracy, std::int32_t options) const;
    double distanceToTrack(const GeoLocationTrack &other) const;

private:
    // The point path of asPointPath with the track points its elements came from, so that the
    // indexes of a nearest-distance search over the path name the right points.
    struct PointPathWithPoints
    {
        std::shared_ptr<HVCGPointPath> path;
        QList<GeoLocationTrackPointPtr> points;
    };
    PointPathWithPoints pointPathWithPoints() const;

    static double timeOfLocation(const platform::Location &location);
    void buildTrackPoints() const;
    // The index of the point in this track, or NSNotFound.
    std::size_t indexOfTrackPoint(const GeoLocationTrackPoint *trackPoint) const;
    // The bisection of indexBeforeCourseDistance/Duration over the value of each point.
    template<typename Value>
    std::size_t indexBefore(double target, double total, Value value) const;
    // The start and end checks of the ascent and altitude difference.
    void checkStretch(double startDistance, double endDistance) const;
    std::optional<QList<platform::Location>> locationsBetweenIndexes(std::size_t a, std::size_t b) const;
    // A new track of the locations rebuilt with only coordinate and altitude.
    static QList<platform::Location> locationsWithoutTimes(const QList<platform::Location> &locations);

    mutable double _cachedDistance = 0;
    mutable double _cachedDuration = 0;
    mutable GeoLocationRegion _cachedRegion = GeoLocationRegionZero;
    mutable std::optional<QList<platform::Location>> _cachedTrackPointLocations;
    QList<platform::Location> _locations;
    mutable std::optional<QList<GeoLocationTrackPointPtr>> _trackPoints;
    QString _title;
    QVariantMap _properties;
};
