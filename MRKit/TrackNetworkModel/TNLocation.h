#pragma once

#include "GeoLocationCoordinate2D.h"
#include "GeoLocationIndexCoordinate.h"
#include "GeoLocationRegion.h"
#include "HVAbstractManagedObject.h"

#include "Platform/Store/Predicate.h"

#include <QtGlobal>

// A location of the track network: a point kept as two signed 32-bit integers in index units
// of 45 / 2^29 degrees (2^31 units make 180 degrees), with a perimeter (its size in metres), an
// optional altitude, accuracies, a flag and a colour; the paths it ends and the region tiles it
// lies in. Landmarks are locations too.
//
// The converted coordinate and the index coordinate are cached per object and recomputed after
// a change. Used on its context's queue only.
class TNLocation : public HVAbstractManagedObject
{
public:
    static QString entityName() { return QStringLiteral("TNLocation"); }
    // Degrees per index unit: 45 / 2^29.
    static constexpr double LocationIndexUnit = 45.0 / 536870912.0;
    // The altitude that means "none".
    static constexpr double NoAltitude = -9999999.999999;

    // Degrees to index units, halves rounded away from zero. Angles beyond the 32-bit range are
    // clamped into it: +180 degrees would be 2^31, which a stored integer reads back as -180,
    // moving a point on the date line to the other side of the world.
    static qint64 tranformLocationDegreesToLocationIndex(double degrees);
    static double tranformLocationIndexToLocationDegrees(qint64 index);
    // {x = longitude index, y = latitude index, z = 0}.
    static GeoLocationIndexCoordinate indexCoordinateForCoordinate(CLLocationCoordinate2D coordinate);
    // The box of the accuracy (3 m for the best-accuracy constant -1) around the coordinate, as
    // integer comparisons of the stored attributes.
    static platform::PredicatePtr predicateForCoordinate(CLLocationCoordinate2D coordinate, double accuracy);

    CLLocationCoordinate2D coordinate() const;
    // Nothing when the pair differs from the current one by less than 1e-10 squared degrees.
    void setCoordinate(CLLocationCoordinate2D coordinate);
    double latitude() const { return coordinate().latitude; }
    double longitude() const { return coordinate().longitude; }
    void setLatitude(double degrees);
    void setLongitude(double degrees);
    // Whether both stored indexes equal those of the pair.
    bool isEqualToCoordinate(CLLocationCoordinate2D coordinate) const;
    GeoLocationIndexCoordinate indexCoordinate() const;
    GeoLocationRegion coordinateRegion() const;

    // The coordinate with the altitude (-1 when none is stored) as a platform location.
    platform::Location location() const;
    // Moves to the location's coordinate (an invalid or (0, 0) one is reported and taken all
    // the same); nothing when the indexes stay equal. The altitude is not taken over.
    void setLocation(const platform::Location &location);
    // Whether one of the location's paths is that path (same stored object).
    bool isLinkedToPath(const platform::ManagedObjectPtr &path) const;

    // Debug texts: per path its identifier and those of its other nodes; per region tile its
    // identifier and the other locations within 100 m with their distance.
    QString dbg_connectedNetworkItems() const;
    QString dbg_nearLocations() const;

    double perimeter() const;
    void setPerimeter(double perimeter);
    bool hasAltitude() const;
    bool isFlagged() const;

    // Great-circle distance less both perimeters, never below 0.
    double distanceToLocation(const TNLocation &location) const;
    // Great-circle distance less the own perimeter, never below 0.
    double distanceToCoordinate(CLLocationCoordinate2D coordinate) const;

    void awakeFromInsert() override;
    void awakeFromFetch() override;
    // Leaves every region tile before it goes.
    void updateBeforeDelete() override;
    // Drops the cached coordinate whenever a stored index changes: observers of the coordinate
    // read it before the change (caching the old value) and while only one index has changed.
    void didChangeValueForKey(const QString &key) override;

private:
    void resetCaches();

    mutable CLLocationCoordinate2D _cachedCoordinate = GeoLocationCoordinate2DZero;
    mutable GeoLocationIndexCoordinate _cachedIndexCoordinate = GeoLocationIndexCoordinateZero;
};
