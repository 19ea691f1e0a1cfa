#pragma once

#include "CGGeometry.h"
#include "CLLocationCoordinate2D.h"
#include "GeoUtils.h"
#include "HVObservableObject.h"
#include "MRPositionable.h"
#include "MRSerializable.h"

#include "Platform/Foundation/Coding.h"

#include <QList>
#include <QString>

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>

class MRTrackPointOwner;

// One point of a track: a GeoPoint (place, altitude, time, distance along the track, course and
// speed) with an identifier and a few flags. Way points, route points and workout points derive
// from it.
//
// The point names the track that holds it (`owner`). The track holds its points strongly; the
// point holds its owner weakly, so a track and its points never keep each other alive and a track
// of many points needs no bookkeeping per point beyond one weak reference. A point whose owner is
// gone has no owner.
//
// A point costs no observation records while nobody observes it; the single-field accessors
// read and write the field in place and send no change notifications of their own. Key-value
// coding of "latitude", "longitude", "altitude" and "geoPosition" notifies, and "geoBounds"
// depends on them.
class MRTrackPoint : public HVObservableObject, public MRPositionable, public platform::Coding, public MRSerializable
{
public:
    // The stored distance of a point that has none.
    static constexpr double NoDistance = HVCGPointUndefinedMarker;
    static constexpr double PresenceTolerance = 0.00001;
    // Half the side of the degree box that stands for a point in spatial queries (geoBounds).
    static constexpr double BoundsDegreeMargin = 0.0001;

    MRTrackPoint();
    ~MRTrackPoint() override;

    // ---- Construction and copying ----

    // A new instance of T (MRWayPoint and the other subclasses get instances of their own class)
    // holding the position.
    template<typename T = MRTrackPoint>
    static std::shared_ptr<T> trackPointWithGeoPosition(const GeoPoint &geoPosition)
    {
        auto point = std::make_shared<T>();
        point->MRTrackPoint::setGeoPosition(geoPosition);
        return point;
    }
    // A new instance of T at HVZeroGeoPoint with longitude, latitude and altitude of the given
    // point (all 0 for nullptr).
    template<typename T = MRTrackPoint>
    static std::shared_ptr<T> trackPointWithCoordinateFromTrackPoint(const MRTrackPoint *trackPoint)
    {
        return trackPointWithGeoPosition<T>(coordinateOnlyGeoPoint(trackPoint));
    }

    // HVZeroGeoPoint with the longitude, latitude and altitude of the point (all 0 for nullptr):
    // the position of a coordinate-only copy.
    static GeoPoint coordinateOnlyGeoPoint(const MRTrackPoint *trackPoint);
    // A new point of the same class at the same position, with a new identifier, no owner, not
    // immutable and with a fixed WGS 84 position.
    virtual std::shared_ptr<MRTrackPoint> copy() const;
    // A new MRTrackPoint at the weight-averaged position of this point and the other.
    std::shared_ptr<MRTrackPoint> intermediateTrackPointWith(const MRTrackPoint *other) const;
    // The averaged position of the points; HVZeroGeoPoint for none.
    static GeoPoint intermediateGeoPointForTrackPoints(const QList<std::shared_ptr<MRTrackPoint>> &trackPoints);

    // ---- Position and values ----

    GeoPoint geoPosition() const override;
    void setGeoPosition(const GeoPoint &geoPosition) override;
    GeoRect geoBounds() const override;
    // Accepted and ignored: the bounds follow from the position.
    void setGeoBounds(const GeoRect &) {}

    double latitude() const { return _geoPosition.lat; }
    double longitude() const { return _geoPosition.lon; }
    virtual void setLatitude(double latitude);
    virtual void setLongitude(double longitude);
    double altitude() const { return _geoPosition.alt; }
    // Also asks the owner to refresh its aggregate values.
    virtual void setAltitude(double altitude);

    // (longitude, latitude).
    CGPoint wgs84Position() const { return CGPoint{_geoPosition.lon, _geoPosition.lat}; }
    // Sets longitude and latitude and resets the altitude to 0.
    virtual void setWgs84Position(CGPoint wgs84Position);
    CLLocationCoordinate2D coordinate2D() const { return CLLocationCoordinate2D{_geoPosition.lat, _geoPosition.lon}; }

    double time() const { return _geoPosition.time; }
    double course() const { return _geoPosition.course; }
    double speed() const { return _geoPosition.speed; }
    // The stored distance when the point has one, else 0.
    virtual double distance() const;
    // The stored distance, the no-value mark included.
    double storedDistance() const { return _geoPosition.distance; }
    // Refused (failed assertion) while the point is immutable; a NaN distance is refused too.
    void setTime(double time);
    void setSpeed(double speed);
    void setDistance(double distance);
    void setCourse(double course) { _geoPosition.course = course; }

    bool hasTime() const;
    bool hasDistance() const { return isStoredDistance(_geoPosition.distance); }
    // Whether a point holding this distance has one (hasDistance()), not the no-value mark.
    static bool isStoredDistance(double distance) { return std::fabs(distance - NoDistance) >= PresenceTolerance; }
    bool hasCourse() const { return _geoPosition.course >= 0; }
    bool hasSpeed() const { return _geoPosition.speed >= 0; }
    // Longitude within −180…180, latitude within −90…90, neither NaN nor exactly 0.
    bool hasCoordinates() const;

    // Seconds since the first point of the owner track; the own time without owner.
    double durationTime() const;

    // ---- Owner, identity and flags ----

    std::shared_ptr<platform::Object> owner() const { return _owner.lock(); }
    // A workout lap is never an owner (failed assertion).
    void setOwner(const std::shared_ptr<platform::Object> &owner);
    // The owner as a track, or nullptr.
    MRTrackPointOwner *ownerTrack() const;
    // Whether both points have the same owner (two points without owner have).
    bool hasSameOwnerAs(const MRTrackPoint &other) const;

    QString identifier() const;
    void setIdentifier(const QString &identifier);
    // Whether the identifier was made (on first use) or set already.
    bool hasIdentifier() const;
    bool isImmutable() const { return _immutable; }
    void setImmutable(bool immutable) { _immutable = immutable; }
    bool fixedWGS84Position() const { return _fixedWGS84Position; }
    void setFixedWGS84Position(bool fixed) { _fixedWGS84Position = fixed; }

    // Called by the model controller when it takes the element in; subclasses may drop caches.
    virtual void flushCaches() {}

    QString description() const override;

    // ---- Comparisons and measures ----

    // Same object, or latitudes and longitudes within 0.00001 degrees; NO for nullptr.
    bool isEqualToTrackPoint(const MRTrackPoint *other) const;
    bool isUnsharpEqualToTrackPoint(const MRTrackPoint *other) const;
    // Within 10 metres, or both without position.
    bool isUnsharpEqualLocationToGeoPoint(const GeoPoint &geoPoint) const;
    // Metres: the difference of stored distances for points of one owner, else great circle;
    // the no-value mark when neither can be measured.
    double distanceTo(const MRTrackPoint *other) const;
    // distanceTo() for a step along a track, which every sum of lengths adds up: positions are
    // measured however close they are, where distanceTo() takes those within 0.00001 degrees
    // for the same place (up to 1.1 m, more than a walk logged once a second moves per sample).
    double stepDistanceTo(const MRTrackPoint *other) const;
    // Great-circle metres to the point; both positions must be valid.
    double distanceToGeoPoint(const GeoPoint &geoPoint) const;
    double distanceForWGS84To(const MRTrackPoint *other) const;
    // The squared planar difference in square degrees, for ordering by nearness only.
    double sketchyDistanceTo(const MRTrackPoint *other) const;
    // The other's time minus the own time, seconds.
    double durationTo(const MRTrackPoint *other) const;
    // Metres per second; 0 for a duration below 0.00001 s.
    double speedTo(const MRTrackPoint *other) const;
    CGPoint screenPositionWithCalibration(const GeoRect &calibration) const;
    double distanceToScreenPoint(CGPoint screenPoint, const GeoRect &calibration) const;

    // ---- Dispose ----

    void dispose() override;

    // ---- Archive ----

    void encodeWithCoder(platform::KeyedArchiver &coder) const override;
    bool initWithCoder(platform::KeyedUnarchiver &coder) override;

    // ---- Dictionary form ----

    // The identifier, or a generated id when it is empty.
    QString serializedObjectID() const override;
    // "id", "latitude", "longitude", "altitude", "time" and "distance" (the stored value, the
    // no-value mark included).
    QVariantMap serialize() const override;
    // Missing numbers read as those of HVZeroGeoPoint; course and speed become −1. A form with
    // a value of the wrong kind or a distance that is not finite is refused (reported) and
    // changes nothing. The point is entered in the mapping under its identifier.
    bool initWithDictionary(const QVariantMap &dictionary, MRSerializationMapping &mapping) override;

protected:
    // Gives the point the other's position (the copy's share of its state).
    void copyStateFrom(const MRTrackPoint &other);
    // Fields written in place, for subclasses that change several of them as one step.
    GeoPoint &mutableGeoPosition() { return _geoPosition; }

    // The "MRTrackPoint_version" read by initWithCoder.
    static int archivedVersion(platform::KeyedUnarchiver &coder, const QString &key);

    // Runs the call under the point's lock, for the few fields that are read and written whole
    // from any thread (the position, the identifier and the atomic fields of subclasses). The
    // lock is held for a few field copies and is almost never contended: a waiter yields its
    // time slice instead of sleeping, so that a release, which happens on every read of a
    // position, needs no wake-up call.
    template<typename F>
    decltype(auto) synchronized(F &&call) const
    {
        while (_lock.test_and_set(std::memory_order_acquire))
            std::this_thread::yield();
        struct Unlock
        {
            std::atomic_flag &flag;
            ~Unlock() { flag.clear(std::memory_order_release); }
        } unlock{_lock};
        return call();
    }

private:
    // Either measure, with the rules distanceTo() states.
    double measuredDistanceTo(const MRTrackPoint *other, bool wholeStep) const;

    std::weak_ptr<platform::Object> _owner;
    // Made on first use (nullptr until then), and held apart: points of long tracks whose
    // identifiers nobody reads carry a pointer instead of a string.
    mutable std::unique_ptr<QString> _identifier;
    GeoPoint _geoPosition = HVZeroGeoPoint;
    // Guards the whole-value reads and writes of the position and the identifier.
    mutable std::atomic_flag _lock = ATOMIC_FLAG_INIT;
    bool _immutable = false;
    bool _fixedWGS84Position = true;
};
