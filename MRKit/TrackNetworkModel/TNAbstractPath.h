#pragma once

#include "GeoLocationCoordinate2D.h"
#include "GeoLocationRegion.h"
#include "HVAbstractManagedObject.h"

#include "Platform/Location/Location.h"

#include <QList>

#include <array>
#include <memory>

class GeoLocationTrack;
class HVKeyValueObserver;
class MKMapRegionPath;

// What paths and routes share: a course (locations kept in a separate course object that exists
// only for two or more locations), its bounding box as four integers in location-index units and
// as the "region" text, and the values derived from the course: distance, ascent and descent,
// the track built on demand and convex outlines per map zoom level.
//
// Derived values are computed off the change path: a course change marks them, the update runs
// about a second later (or at once when "distance" is read), and the ascent task coalesces per
// object on the main task queue. They are written without undo registration so that they never
// enter the undo history. Used on the model queue (the main queue) only.
class TNAbstractPath : public HVAbstractManagedObject
{
public:
    static QString entityName() { return QStringLiteral("TNAbstractPath"); }
    // Map zoom levels 0 ... 21 have an outline slot.
    static constexpr std::size_t kZoomLevelCount = 22;
    // User default (metres): the altitude change below which a climb is not counted.
    static QString ascentThresholdDefaultsKey() { return QStringLiteral("GeoLocationTrackDefaultAscentThreshold"); }

    TNAbstractPath();
    ~TNAbstractPath() override;

    // ---- Relationship naming, answered by each concrete entity ----
    virtual QString entityNameForRelation(const QString &relation) const;
    virtual QString propertyNameForRelation(const QString &relation) const;
    virtual QString propertyNameForInverseRelation(const QString &relation) const;

    // ---- Course ----
    // Empty when there is no course object (or it is deleted).
    QList<platform::Location> courseLocations() const;
    // Fewer than two locations count as none (the course object goes); equal locations change
    // nothing and announce nothing.
    void setCourseLocations(const QList<platform::Location> &locations);
    // Creates, refills in place or deletes the course object of the relationship.
    void setLocations(const QList<platform::Location> &locations, const QString &relation);
    // Equal counts, and per index: squared coordinate difference below 1e-10 degrees², altitude
    // within 1 m, time within 1 s.
    static bool isEqualCourseLocations(const QList<platform::Location> &locations,
                                       const QList<platform::Location> &other);
    quint64 courseChangeCount() const { return _courseChangeCount; }
    void resetCachesAfterCourseDidChange();

    // ---- Bounding box ----
    GeoLocationRegion coordinateRegion() const;
    // Stores the box clamped to ±85.051125° latitude and ±180° longitude; caches it unclamped.
    void setCoordinateRegion(const GeoLocationRegion &region);
    static GeoLocationRegion exit_coordinateRegion_1() { return GeoLocationRegionZero; }
    static GeoLocationRegion exit_coordinateRegion_2() { return GeoLocationRegionZero; }
    // "minLat,maxLat,minLon,maxLon" in location-index units.
    QString region() const;
    void setRegion(const QString &region);
    double distanceToCoordinate(CLLocationCoordinate2D coordinate) const;
    // The convex outline at the zoom level of the scale (level = round(log2(scale)) + 20).
    // Levels of 22 and more have no slot: they are reported and answered nil.
    std::shared_ptr<MKMapRegionPath> convexRegionPathForZoomScale(double zoomScale);
    void resetConvexRegionPathCache();

    // ---- Track ----
    // The cached course track; subclasses may orient it.
    virtual std::shared_ptr<GeoLocationTrack> track();
    void setTrack(const std::shared_ptr<GeoLocationTrack> &track);
    bool hasCachedTrack() const { return _cachedTrack != nullptr; }
    void updateForChangedTrackPoints();

    // ---- Derived values ----
    // Absent values read as nothing.
    std::optional<double> distance() const;
    std::optional<double> ascent() const;
    std::optional<double> descent() const;
    void setupDependencies() override;
    void updateDistance();
    void updateAscent();
    void updateTrackDependencies();
    void setRequiresUpdateForAscent();
    void willAccessValueForKey(const QString &key) const override;

    // ---- Other fields ----
    bool isFlagged() const;
    // Stores only when the boolean value changes; an invalid value clears the flag.
    void setFlagged(const QVariant &flagged);
    bool isSingleDirection() const;
    void setSingleDirection(bool singleDirection);

    static QVariant flaggedValueType();
    static QVariant colorValueType();
    static QVariant distanceValueType();
    static QVariant ascentValueType();
    static QVariant descentValueType();

    // ---- Lifecycle ----
    void updateAfterAwake() override;
    void updateBeforeDelete() override;
    void copyAdditionalProperties(const HVAbstractManagedObject &object) override;
    void dispose() override;

protected:
    // Called when the course was set, after the box; paths keep the course's ends.
    virtual void courseLocationsDidChange(const QList<platform::Location> &) {}
    // Drops the cached region so that it is read back from the stored integers.
    void resetCachedCoordinateRegion() { _cachedCoordinateRegion = GeoLocationRegionZero; }

private:
    std::optional<double> optionalDouble(const QString &key) const;
    void setOptionalDouble(std::optional<double> value, const QString &key);

    GeoLocationRegion _cachedCoordinateRegion = GeoLocationRegionZero;
    std::shared_ptr<HVKeyValueObserver> _cachedTrackObserver;
    std::shared_ptr<GeoLocationTrack> _cachedTrack;
    quint64 _courseChangeCount = 0;
    bool _pathDisposed = false;
    // Listed with the paths that hear a change of the ascent threshold.
    bool _hearsAscentThreshold = false;
    std::array<std::shared_ptr<MKMapRegionPath>, kZoomLevelCount> _convexRegionPaths;
};
