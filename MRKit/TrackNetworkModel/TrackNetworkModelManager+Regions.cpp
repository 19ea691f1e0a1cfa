/*
 * Finds, creates and links the map tiles that index a track network, and keeps the loaded ones in
 * one matrix addressed by tile x and y. The matrix is filled on first use, and its existence is
 * the sign that loading has been done. Lookups that may come first go through the loading step,
 * while the raw lookup reads only what is already there. New tiles enter the store and the matrix
 * together, and deleted ones are dropped from the matrix when a lookup next meets them. Area
 * queries and location updates both turn a coordinate region into inclusive tile bounds and walk
 * those.
 */
#include "TrackNetworkModelManager.h"

#include "HVDebug.h"
#include "HVMatrix.h"
#include "HVTraceLog.h"
#include "TNLocation.h"
#include "TNRegion.h"

#include "Platform/Store/FetchRequest.h"

#include <QSet>

#include <cmath>

// The region index: every location (and path and route) is linked to the zoom-13 tiles it
// touches, so spatial queries look at a few tiles instead of every location. Regions are kept
// in a matrix by tile once loaded with one fetch.

namespace TrackNetworkModelManagerRegionsFile {

// The matrix holds shared pointers, so a region outlives its deletion there; lookups use this test
// to avoid handing such an object out.
bool isGone(const platform::ManagedObjectPtr &object)
{
    return !object || object->isDeleted() || !object->managedObjectContext();
}

} // namespace TrackNetworkModelManagerRegionsFile

using namespace TrackNetworkModelManagerRegionsFile;

// Grows the region by the given metres and converts its edges to the integer units in which
// coordinates are stored. The box may be too large but should not be too small, since callers use
// it to rule objects out. No value means that no box can be given, not that nothing matches.
std::optional<TrackNetworkModelManager::IndexBox> TrackNetworkModelManager::indexBoxAroundRegion(const GeoLocationRegion &region,
                                                                                                  double metres)
{
    // A metre is at most this many degrees of latitude (it is 1/110574 at the equator).
    constexpr double latitudeDegreesPerMetre = 1.0 / 110000;
    const double halfLat = region.span.latitudeDelta / 2 + std::max(metres, 0.0) * latitudeDegreesPerMetre;
    const double lowLat = region.center.latitude - halfLat;
    const double highLat = region.center.latitude + halfLat;
    // Written as a negated range so that NaN bounds are rejected too. Staying below 89 degrees
    // also keeps the cosine used as a divisor below from nearing zero.
    if (!(lowLat > -89 && highLat < 89))
        return std::nullopt;
    // A metre spans the most degrees of longitude at the edge farthest from the equator, so that
    // edge sets the margin. With an edge at latitude 60 the cosine is 0.5, and 1100 metres become
    // 0.01 degrees of latitude but 0.02 of longitude.
    const double widestCosine = std::cos(std::max(std::abs(lowLat), std::abs(highLat)) * M_PI / 180);
    const double halfLon = region.span.longitudeDelta / 2 + std::max(metres, 0.0) * latitudeDegreesPerMetre / widestCosine;
    const double lowLon = region.center.longitude - halfLon;
    const double highLon = region.center.longitude + halfLon;
    if (!(lowLon > -180 && highLon < 180))
        return std::nullopt;
    // One unit outwards on each side, so that rounding in the conversion cannot cut off a point
    // lying on the edge.
    return IndexBox{TNLocation::tranformLocationDegreesToLocationIndex(lowLat) - 1,
                    TNLocation::tranformLocationDegreesToLocationIndex(lowLon) - 1,
                    TNLocation::tranformLocationDegreesToLocationIndex(highLat) + 1,
                    TNLocation::tranformLocationDegreesToLocationIndex(highLon) + 1};
}

void TrackNetworkModelManager::ensureCachedRegions()
{
    checkQueue();
    if (_cachedRegionsMatrix)
        return;
    // Must be set before the loop below: cacheRegion calls back into this method, which then
    // returns at once instead of loading again.
    _cachedRegionsMatrix = HVMatrix<platform::ManagedObjectPtr>::initOnDispatchQueue(_dispatchQueue);
    if (!HVEnsureNotNil(managedObjectContext()))
        return;
    const platform::ManagedObjectList fetched = managedObjectContext()->fetchObjects(platform::FetchRequest(TNRegion::entityName()));
    // A tile that lost everything goes at the next load; a read-only network keeps it. The store
    // counts the members: asking each region would load every location, path and route.
    QSet<const platform::ManagedObject *> empty;
    if (!isReadOnly()) {
        platform::FetchRequest emptyRegions(TNRegion::entityName());
        emptyRegions.predicate = TNRegion::predicateForEmptyRegions();
        for (const auto &region : managedObjectContext()->fetchObjects(emptyRegions))
            empty.insert(region.get());
    }
    for (const auto &object : fetched) {
        auto region = std::dynamic_pointer_cast<TNRegion>(object);
        if (!region)
            continue;
        // Matched by pointer, which relies on both fetches returning the same object for the same
        // row.
        if (empty.contains(region.get()))
            managedObjectContext()->deleteObject(region);
        else
            cacheRegion(region);
    }
    // The counts also differ when empty tiles were deleted above or a tile has a negative index,
    // so this is traced, not reported as an error.
    if (qsizetype(_cachedRegionsMatrix->count()) != fetched.size()) {
        HVTrace(QStringLiteral("%1: %2").arg(QStringLiteral("allRegions.count")).arg(fetched.size()));
        HVTrace(QStringLiteral("%1: %2").arg(QStringLiteral("_cachedRegionsMatrix.count")).arg(_cachedRegionsMatrix->count()));
    }
}

QList<std::shared_ptr<TNRegion>> TrackNetworkModelManager::allRegions()
{
    ensureCachedRegions();
    QList<std::shared_ptr<TNRegion>> regions;
    _cachedRegionsMatrix->enumerateObjectsUsingBlock([&](const platform::ManagedObjectPtr &object, std::size_t, std::size_t, bool *) {
        if (auto region = std::dynamic_pointer_cast<TNRegion>(object); region && !isGone(region))
            regions << region;
    });
    return regions;
}

std::shared_ptr<TNRegion> TrackNetworkModelManager::cachedRegionAtIndexCoordinate(GeoLocationIndexCoordinate index)
{
    // A negative index would become a huge row or column once cast to an unsigned type.
    if (!_cachedRegionsMatrix || index.x < 0 || index.y < 0)
        return nullptr;
    const platform::ManagedObjectPtr object = _cachedRegionsMatrix->objectAtRow(std::size_t(index.x), std::size_t(index.y));
    if (!object)
        return nullptr;
    if (isGone(object)) {
        // Clearing the slot makes the tile count as absent, so addRegionForIndexCoordinate can
        // create it anew.
        _cachedRegionsMatrix->removeObjectAtRow(std::size_t(index.x), std::size_t(index.y));
        return nullptr;
    }
    return std::dynamic_pointer_cast<TNRegion>(object);
}

void TrackNetworkModelManager::cacheRegion(const std::shared_ptr<TNRegion> &region)
{
    ensureCachedRegions();
    if (!HVEnsureNotNil(region))
        return;
    const GeoLocationIndexCoordinate index = region->indexCoordinate();
    if (index.x < 0 || index.y < 0)
        return;
    if (_cachedRegionsMatrix->objectAtRow(std::size_t(index.x), std::size_t(index.y)) == region)
        return;
    _cachedRegionsMatrix->setObject(region, std::size_t(index.x), std::size_t(index.y));
    HVEnsureNotNil(cachedRegionAtIndexCoordinate(index));
}

std::size_t TrackNetworkModelManager::cachedRegionsCount() const
{
    // Does not trigger loading, and may still count deleted regions that no lookup has met yet.
    return _cachedRegionsMatrix ? _cachedRegionsMatrix->count() : 0;
}

std::shared_ptr<TNRegion> TrackNetworkModelManager::regionForIndexCoordinate(GeoLocationIndexCoordinate index)
{
    ensureCachedRegions();
    return cachedRegionAtIndexCoordinate(index);
}

std::shared_ptr<TNRegion> TrackNetworkModelManager::regionForCoordinate(CLLocationCoordinate2D coordinate)
{
    return regionForIndexCoordinate(TNRegion::indexCoordinateForCoordinate(coordinate));
}

std::shared_ptr<TNRegion> TrackNetworkModelManager::addRegionForIndexCoordinate(GeoLocationIndexCoordinate index)
{
    checkQueue();
    if (!checkWritable() || !managedObjectContext())
        return nullptr;
    HVEnsure(!(index == GeoLocationIndexCoordinateZero));
    // An existing tile gives null rather than the tile itself, so callers look it up first and add
    // only when that fails.
    if (regionForIndexCoordinate(index))
        return nullptr;
    auto region = std::dynamic_pointer_cast<TNRegion>(managedObjectContext()->insertNewObjectForEntityForName(TNRegion::entityName()));
    if (!HVEnsureNotNil(region))
        return nullptr;
    // The index has to be set before cacheRegion, which reads it to choose the slot.
    region->setIndexCoordinate(index);
    region->updateAfterInsert();
    cacheRegion(region);
    return region;
}

void TrackNetworkModelManager::updateRegionsForLocation(const std::shared_ptr<TNLocation> &location)
{
    if (!HVEnsureNotNil(location) || !checkWritable())
        return;
    // Old links go first, so a location that has moved does not stay listed in tiles it no longer
    // touches.
    for (const auto &region : location->objectsForKey(QStringLiteral("regions")))
        region->removeObject(location, QStringLiteral("locations"));
    GeoLocationIndexCoordinate lower, upper;
    TNRegion::getIndexCoordinateBoundsForRegion(location->coordinateRegion(), &lower, &upper);
    for (std::int64_t x = lower.x; x <= upper.x; ++x)
        for (std::int64_t y = lower.y; y <= upper.y; ++y) {
            const GeoLocationIndexCoordinate tile{x, y, 0};
            std::shared_ptr<TNRegion> region = regionForIndexCoordinate(tile);
            if (!region)
                region = addRegionForIndexCoordinate(tile);
            if (region) {
                region->addObjects({location}, QStringLiteral("locations"));
                notePlacedLocationInTile(location, tile);
            }
        }
}

QList<std::shared_ptr<TNRegion>> TrackNetworkModelManager::regionsForCoordinateRegion(const GeoLocationRegion &area)
{
    GeoLocationIndexCoordinate lower, upper;
    TNRegion::getIndexCoordinateBoundsForRegion(area, &lower, &upper);
    QList<std::shared_ptr<TNRegion>> regions;
    // Both bounds are inclusive: x from 10 to 12 and y from 5 to 6 make 3 * 2 = 6 tiles. An area
    // of 30 by 40 tiles makes 1200 and takes the scan below, whose cost depends on the regions
    // loaded, not on the size of the area.
    const std::int64_t tiles = (upper.x - lower.x + 1) * (upper.y - lower.y + 1);
    if (tiles < 1000) {
        // Starts at zero because negative tiles are never cached. Tiles without a region are
        // skipped, not created, so a query adds nothing to the store.
        for (std::int64_t x = std::max<std::int64_t>(lower.x, 0); x <= upper.x; ++x)
            for (std::int64_t y = std::max<std::int64_t>(lower.y, 0); y <= upper.y; ++y)
                if (auto region = regionForIndexCoordinate({x, y, 0}))
                    regions << region;
        return regions;
    }
    for (const auto &region : allRegions()) {
        const GeoLocationIndexCoordinate index = region->indexCoordinate();
        if (index.x >= lower.x && index.x <= upper.x && index.y >= lower.y && index.y <= upper.y) {
            cacheRegion(region);
            regions << region;
        }
    }
    return regions;
}
