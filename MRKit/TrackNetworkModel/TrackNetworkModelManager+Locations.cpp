#include "TrackNetworkModelManager.h"

#include "HVDebug.h"
#include "TNLocation.h"
#include "TNRegion.h"

#include "Platform/Store/FetchRequest.h"
#include "Platform/Store/ManagedObjectContext.h"

#include <QSet>

#include <algorithm>
#include <cmath>

namespace TrackNetworkModelManagerLocationsFile {

double readAccuracy(double accuracy)
{
    return accuracy == -1 ? 3.0 : accuracy;
}

double squaredDegrees(CLLocationCoordinate2D a, CLLocationCoordinate2D b)
{
    const double dLat = a.latitude - b.latitude;
    const double dLon = a.longitude - b.longitude;
    return dLat * dLat + dLon * dLon;
}

bool isZeroRegion(const GeoLocationRegion &region)
{
    return squaredDegrees(region.center, GeoLocationRegionZero.center) < 1e-10
           && std::pow(region.span.latitudeDelta - GeoLocationRegionZero.span.latitudeDelta, 2)
                      + std::pow(region.span.longitudeDelta - GeoLocationRegionZero.span.longitudeDelta, 2)
                  < 1e-10;
}

// Locations that a tile lists but that were never read are faults, and each would be read from
// the store on its own when its coordinate is asked: a map view panned to a new area would wait
// for hundreds of single-row reads. Their rows are read in batches by primary key instead (only
// the unread ones: a query over the tiles' box would read the rows of every location there again).
void readFaultedLocations(const platform::ManagedObjectContextPtr &context, const QList<std::shared_ptr<TNLocation>> &members)
{
    if (!context || std::none_of(members.cbegin(), members.cend(), [](const auto &location) { return location->isFault(); }))
        return;
    context->prefetchFaults(platform::ManagedObjectList(members.cbegin(), members.cend()));
}

} // namespace TrackNetworkModelManagerLocationsFile

using namespace TrackNetworkModelManagerLocationsFile;

QList<std::shared_ptr<TNLocation>> TrackNetworkModelManager::allLocations()
{
    QList<std::shared_ptr<TNLocation>> locations;
    if (!managedObjectContext())
        return locations;
    managedObjectContext()->performBlockAndWait([&] {
        for (const auto &object : allObjectsForEntity(TNLocation::entityName()))
            if (auto location = std::dynamic_pointer_cast<TNLocation>(object))
                locations << location;
    });
    return locations;
}

std::shared_ptr<TNLocation> TrackNetworkModelManager::locationWithIdentifier(const QString &identifier)
{
    return std::dynamic_pointer_cast<TNLocation>(objectWithIdentifier(identifier, TNLocation::entityName()));
}

bool TrackNetworkModelManager::hasLocationWithIdentifier(const QString &identifier) const
{
    return hasObjectWithIdentifier(identifier, TNLocation::entityName());
}

QList<std::shared_ptr<TNLocation>> TrackNetworkModelManager::locationsWithinGeoLocationRegion(const GeoLocationRegion &region,
                                                                                             double accuracy)
{
    QList<std::shared_ptr<TNLocation>> selected;
    if (isZeroRegion(region))
        return selected;
    const double a = readAccuracy(accuracy);
    QSet<TNLocation *> seen;
    QList<std::shared_ptr<TNLocation>> members;
    const QList<std::shared_ptr<TNRegion>> tiles = regionsForCoordinateRegion(region);
    for (const auto &tile : tiles)
        for (const auto &object : tile->objectsForKey(QStringLiteral("locations"))) {
            auto location = std::dynamic_pointer_cast<TNLocation>(object);
            if (!location || location->isDeleted() || seen.contains(location.get()))
                continue;
            seen.insert(location.get());
            members << location;
        }
    readFaultedLocations(managedObjectContext(), members);
    for (const auto &location : std::as_const(members))
        if (GeoLocationCoordinate2DDistanceToRegion(location->coordinate(), region) <= a)
            selected << location;
    std::stable_sort(selected.begin(), selected.end(), [](const auto &l, const auto &r) {
        return l->creationDate().value_or(platform::Date(0)).timeIntervalSinceReferenceDate()
               < r->creationDate().value_or(platform::Date(0)).timeIntervalSinceReferenceDate();
    });
    return selected;
}

QList<std::shared_ptr<TNLocation>> TrackNetworkModelManager::locationsAtCoordinate(CLLocationCoordinate2D coordinate,
                                                                                  double accuracy)
{
    const double a = readAccuracy(accuracy);
    return locationsWithinGeoLocationRegion(GeoLocationRegionMakeWithPerimeter(coordinate, std::max(200.0, a)), accuracy);
}

std::shared_ptr<TNLocation> TrackNetworkModelManager::locationAtCoordinate(CLLocationCoordinate2D coordinate, double accuracy)
{
    if (auto cached = cachedLocationAtCoordinate(coordinate))
        return cached;
    const auto candidates = locationsAtCoordinate(coordinate, readAccuracy(accuracy));
    std::shared_ptr<TNLocation> pick;
    double best = 0;
    for (const auto &candidate : candidates) {
        const double distance = squaredDegrees(candidate->coordinate(), coordinate);
        // Strictly nearer only: of equally near candidates the older stays.
        if (!pick || distance < best) {
            pick = candidate;
            best = distance;
        }
    }
    if (pick && !cachedLocationAtCoordinate(pick->coordinate()))
        cacheLocation(pick);
    return pick;
}

bool TrackNetworkModelManager::canAddLocationAtCoordinate(CLLocationCoordinate2D coordinate)
{
    return !locationAtCoordinate(coordinate, 3);
}

std::shared_ptr<TNLocation> TrackNetworkModelManager::addLocationAtCoordinate(CLLocationCoordinate2D coordinate)
{
    return addLocationTypeAtCoordinate(coordinate, TNLocation::entityName());
}

std::shared_ptr<TNLocation> TrackNetworkModelManager::addLocationTypeAtCoordinate(CLLocationCoordinate2D coordinate,
                                                                                  const QString &entityName)
{
    checkQueue();
    // A read-only network gets no new locations.
    if (!checkWritable() || !HVEnsureNotNil(entityName) || !managedObjectContext())
        return nullptr;
    HVEnsure(!locationAtCoordinate(coordinate, 3));
    auto location = std::dynamic_pointer_cast<TNLocation>(managedObjectContext()->insertNewObjectForEntityForName(entityName));
    if (!HVEnsureNotNil(location))
        return nullptr;
    location->setLongitude(coordinate.longitude);
    location->setLatitude(coordinate.latitude);
    location->updateAfterInsert();
    updateRegionsForLocation(location);
    cacheLocation(location);
    return location;
}

std::shared_ptr<TNLocation> TrackNetworkModelManager::addLocation()
{
    checkQueue();
    if (!checkWritable() || !managedObjectContext())
        return nullptr;
    std::shared_ptr<TNLocation> location;
    managedObjectContext()->performBlockAndWait([&] {
        location = std::dynamic_pointer_cast<TNLocation>(
            managedObjectContext()->insertNewObjectForEntityForName(TNLocation::entityName()));
        if (location)
            location->updateAfterInsert();
    });
    return location;
}

bool TrackNetworkModelManager::canDeleteLocation(const std::shared_ptr<TNLocation> &location) const
{
    return !isReadOnly() && location && location->objectsForKey(QStringLiteral("paths")).isEmpty();
}

void TrackNetworkModelManager::deleteLocation(const std::shared_ptr<TNLocation> &location)
{
    checkQueue();
    // Refused, not just reported: a read-only network, or a location that still ends paths.
    if (!HVEnsureNotNil(location) || !HVEnsureNotNil(location->managedObjectContext()) || !HVEnsure(canDeleteLocation(location)))
        return;
    location->updateBeforeDelete();
    uncacheLocation(location);
    managedObjectContext()->deleteObject(location);
}
