#pragma once

#include "GeoLocationCoordinate2D.h"
#include "GeoLocationIndexCoordinate.h"
#include "GeoLocationRegion.h"
#include "HVAbstractManagedObject.h"

#include "Platform/Store/Predicate.h"

// A tile of the region index: the Web-Mercator tile at zoom 13 (8192 × 8192 tiles, rows counted
// from the north) with the locations, paths and routes that touch it. The zoom is not stored.
class TNRegion : public HVAbstractManagedObject
{
public:
    static QString entityName() { return QStringLiteral("TNRegion"); }
    static constexpr std::uint64_t ZoomLevel = 13;
    static constexpr std::int64_t TilesPerSide = std::int64_t(1) << ZoomLevel;

    // The tile holding the coordinate, z = 13. Longitude +180 lies on the east edge of the last
    // column: it belongs to that column, not to one past the map.
    static GeoLocationIndexCoordinate indexCoordinateForCoordinate(CLLocationCoordinate2D coordinate);
    // The smallest and the largest column and row the region touches, edges clamped to the map
    // first; both out-parameters are required (a missing one is reported and not written).
    static bool getIndexCoordinateBoundsForRegion(const GeoLocationRegion &region, GeoLocationIndexCoordinate *lowerIndexCoordinateRef,
                                                  GeoLocationIndexCoordinate *upperIndexCoordinateRef);
    // The region widened on every side by at least `metres`: a metre is never more than 1/110000°
    // of latitude, nor more than that over the cosine in longitude; near the poles every longitude.
    // A look-up of what lies within some metres of a region reads the tiles of this one.
    static GeoLocationRegion regionWidenedByAtLeastMetres(const GeoLocationRegion &region, double metres);
    static platform::PredicatePtr predicateForIndexCoordinate(GeoLocationIndexCoordinate index);
    static platform::PredicatePtr predicateForBetweenIndexCoordinate(GeoLocationIndexCoordinate lower,
                                                                     GeoLocationIndexCoordinate upper);
    // The regions that are empty (see isEmpty), answered by the store from its counts, without
    // loading any member.
    static platform::PredicatePtr predicateForEmptyRegions();

    GeoLocationIndexCoordinate indexCoordinate() const;
    void setIndexCoordinate(GeoLocationIndexCoordinate index);
    // The area the tile covers.
    GeoLocationRegion region() const;
    // No locations, paths or routes.
    bool isEmpty() const;
};
