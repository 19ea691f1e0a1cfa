#include "TrackNetworkModelManager.h"

#include "HVDebug.h"
#include "TNLocation.h"
#include "TNRegion.h"

#include "Platform/Store/EntityDescription.h"
#include "Platform/Store/FetchRequest.h"
#include "Platform/Store/ManagedObjectContext.h"
#include "Platform/Store/ManagedObjectModel.h"
#include "Platform/Store/PersistentStoreCoordinator.h"

#include <QSet>

#include <algorithm>
#include <functional>
#include <cmath>
#include <utility>
#include <vector>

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
// the unread ones: a query over the tiles' box would read the rows of every location there again),
// and only of those whose stored coordinate may lie in `box`: the tiles list about four times the
// locations a view shows. Answers whether a location may be asked its coordinate: one left a
// fault lies outside the box and would only be read to be left out.
std::function<bool(const TNLocation &)> readFaultedLocations(const platform::ManagedObjectContextPtr &context,
                                                            const QList<std::shared_ptr<TNLocation>> &members,
                                                            const std::optional<TrackNetworkModelManager::IndexBox> &box)
{
    if (!context || std::none_of(members.cbegin(), members.cend(), [](const auto &location) { return location->isFault(); }))
        return [](const TNLocation &) { return true; };
    if (!box) {
        context->prefetchFaults(platform::ManagedObjectList(members.cbegin(), members.cend()));
        return [](const TNLocation &) { return true; };
    }
    context->prefetchFaults(platform::ManagedObjectList(members.cbegin(), members.cend()),
                            platform::Predicate::withFormat(QStringLiteral("latitude_i >= %ld AND latitude_i <= %ld AND "
                                                                           "longitude_i >= %ld AND longitude_i <= %ld"),
                                                            {box->minLatitude, box->maxLatitude, box->minLongitude, box->maxLongitude}));
    return [](const TNLocation &location) { return !location.isFault() || location.hasRowRead(); };
}

bool tileRangesOverlap(const GeoLocationIndexCoordinate &lower, const GeoLocationIndexCoordinate &upper,
                       const GeoLocationIndexCoordinate &otherLower, const GeoLocationIndexCoordinate &otherUpper)
{
    return lower.x <= otherUpper.x && otherLower.x <= upper.x && lower.y <= otherUpper.y && otherLower.y <= upper.y;
}

// Oldest first, a location without a date as of the reference date; equal dates keep their
// order. Each date is read once: a map view sorts hundreds of locations.
void sortLocationsByCreationDate(QList<std::shared_ptr<TNLocation>> &locations)
{
    std::vector<std::pair<double, std::shared_ptr<TNLocation>>> keyed;
    keyed.reserve(std::size_t(locations.size()));
    for (auto &location : locations)
        keyed.emplace_back(location->creationDate().value_or(platform::Date(0)).timeIntervalSinceReferenceDate(), std::move(location));
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    for (qsizetype i = 0; i < locations.size(); ++i)
        locations[i] = std::move(keyed[std::size_t(i)].second);
}

bool isUnsaved(const TNLocation &location)
{
    return location.isInserted() || location.isUpdated();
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
    // The geo kit takes coordinates within about a metre as equal: the box leaves room for that.
    const auto mayLieNear = readFaultedLocations(managedObjectContext(), members, indexBoxAroundRegion(region, a + 5));
    for (const auto &location : std::as_const(members))
        if (mayLieNear(*location) && GeoLocationCoordinate2DDistanceToRegion(location->coordinate(), region) <= a)
            selected << location;
    sortLocationsByCreationDate(selected);
    return selected;
}

QList<std::shared_ptr<TNLocation>> TrackNetworkModelManager::locationsAtCoordinate(CLLocationCoordinate2D coordinate,
                                                                                  double accuracy)
{
    const double a = readAccuracy(accuracy);
    return locationsWithinGeoLocationRegion(GeoLocationRegionMakeWithPerimeter(coordinate, std::max(200.0, a)), accuracy);
}

void TrackNetworkModelManager::notePlacedLocationInTile(const std::shared_ptr<TNLocation> &location, GeoLocationIndexCoordinate tile)
{
    auto &placed = _placedLocationsByTile[{tile.x, tile.y}];
    for (const auto &entry : std::as_const(placed))
        if (entry.lock() == location)
            return;
    placed << location;
}

QList<std::shared_ptr<TNLocation>> TrackNetworkModelManager::locationsWithCoordinateInBox(const GeoLocationRegion &box,
                                                                                         const QString &entityName)
{
    QList<std::shared_ptr<TNLocation>> found;
    const auto context = managedObjectContext();
    if (isZeroRegion(box) || !context)
        return found;
    const auto *entity = context->persistentStoreCoordinator()
                             ? context->persistentStoreCoordinator()->managedObjectModel()->entityNamed(entityName)
                             : nullptr;
    if (!entity)
        return found;
    QSet<const TNLocation *> seen;
    auto add = [&](const std::shared_ptr<TNLocation> &location) {
        if (location && !location->isDeleted() && location->managedObjectContext() && !seen.contains(location.get())) {
            seen.insert(location.get());
            found << location;
        }
    };
    auto index = [](double degrees) { return qint64(TNLocation::tranformLocationDegreesToLocationIndex(degrees)); };
    platform::FetchRequest request(entityName);
    request.predicate = platform::Predicate::withFormat(
        QStringLiteral("latitude_i >= %ld AND latitude_i <= %ld AND longitude_i >= %ld AND longitude_i <= %ld"),
        {index(std::max(-90.0, box.center.latitude - box.span.latitudeDelta / 2)),
         index(std::min(90.0, box.center.latitude + box.span.latitudeDelta / 2)),
         index(std::max(-180.0, box.center.longitude - box.span.longitudeDelta / 2)),
         index(std::min(180.0, box.center.longitude + box.span.longitudeDelta / 2))});
    // Unsaved changes are looked at below, by what this manager placed: asking the context to
    // match them would test every unsaved object of an import at every look-up.
    request.includesPendingChanges = false;
    for (const auto &object : context->fetchObjects(request))
        add(std::dynamic_pointer_cast<TNLocation>(object));
    GeoLocationIndexCoordinate lower, upper;
    TNRegion::getIndexCoordinateBoundsForRegion(box, &lower, &upper);
    for (std::int64_t x = std::max<std::int64_t>(lower.x, 0); x <= upper.x; ++x)
        for (std::int64_t y = std::max<std::int64_t>(lower.y, 0); y <= upper.y; ++y) {
            const auto placed = _placedLocationsByTile.find({x, y});
            if (placed == _placedLocationsByTile.end())
                continue;
            // Saved ones the store finds from now on, at their saved coordinate.
            placed->removeIf([&](const std::weak_ptr<TNLocation> &entry) {
                const auto location = entry.lock();
                if (!location || location->isDeleted() || !location->managedObjectContext() || !isUnsaved(*location))
                    return true;
                if (location->entity() && location->entity()->isKindOfEntity(entity))
                    add(location);
                return false;
            });
            if (placed->isEmpty())
                _placedLocationsByTile.erase(placed);
        }
    return found;
}

QList<std::shared_ptr<TNLocation>> TrackNetworkModelManager::locationsNearRegionThroughStoreIndex(const GeoLocationRegion &region,
                                                                                                 double accuracy)
{
    QList<std::shared_ptr<TNLocation>> selected;
    if (isZeroRegion(region))
        return selected;
    GeoLocationIndexCoordinate lower, upper;
    TNRegion::getIndexCoordinateBoundsForRegion(region, &lower, &upper);
    // A location counts when its tiles (those of its box) meet the region's tiles and its
    // coordinate lies within the accuracy of the region: the coordinate is in the widened box.
    const GeoLocationRegion box = TNRegion::regionWidenedByAtLeastMetres(region, std::max(accuracy, 0.0));
    for (const auto &location : locationsWithCoordinateInBox(box, TNLocation::entityName())) {
        GeoLocationIndexCoordinate ownLower, ownUpper;
        TNRegion::getIndexCoordinateBoundsForRegion(location->coordinateRegion(), &ownLower, &ownUpper);
        if (tileRangesOverlap(lower, upper, ownLower, ownUpper)
            && GeoLocationCoordinate2DDistanceToRegion(location->coordinate(), region) <= accuracy)
            selected << location;
    }
    sortLocationsByCreationDate(selected);
    return selected;
}

std::shared_ptr<TNLocation> TrackNetworkModelManager::locationAtCoordinate(CLLocationCoordinate2D coordinate, double accuracy)
{
    if (auto cached = cachedLocationAtCoordinate(coordinate))
        return cached;
    // The candidates of locationsAtCoordinate, without reading every location of the tiles
    // around: a new location looks for an existing one first, and an import adds thousands.
    const double a = readAccuracy(accuracy);
    const auto candidates = locationsNearRegionThroughStoreIndex(GeoLocationRegionMakeWithPerimeter(coordinate, std::max(200.0, a)), a);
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

bool TrackNetworkModelManager::isStorableCoordinate(CLLocationCoordinate2D coordinate)
{
    return std::isfinite(coordinate.latitude) && std::isfinite(coordinate.longitude);
}

std::shared_ptr<TNLocation> TrackNetworkModelManager::addLocationAtCoordinate(CLLocationCoordinate2D coordinate)
{
    return addLocationTypeAtCoordinate(coordinate, TNLocation::entityName());
}

std::shared_ptr<TNLocation> TrackNetworkModelManager::addLocationTypeAtCoordinate(CLLocationCoordinate2D coordinate,
                                                                                  const QString &entityName)
{
    // Only where the location would be made: the rest is reported by the making.
    if (!isReadOnly() && !entityName.isEmpty() && managedObjectContext() && isStorableCoordinate(coordinate))
        HVEnsure(!locationAtCoordinate(coordinate, 3));
    return addLocationTypeAtFreeCoordinate(coordinate, entityName);
}

std::shared_ptr<TNLocation> TrackNetworkModelManager::addLocationTypeAtFreeCoordinate(CLLocationCoordinate2D coordinate,
                                                                                      const QString &entityName)
{
    checkQueue();
    // A read-only network gets no new locations.
    if (!checkWritable() || !HVEnsureNotNil(entityName) || !managedObjectContext())
        return nullptr;
    // A coordinate that is no number would be stored as some other place (its whole-number
    // form is undefined) and linked to the tiles there.
    if (!isStorableCoordinate(coordinate)) {
        HVDebugBreak(QStringLiteral("#ensure failed for %1 (%2 at %3, %4)")
                         .arg(QStringLiteral("isStorableCoordinate(coordinate)"), entityName)
                         .arg(coordinate.latitude)
                         .arg(coordinate.longitude));
        return nullptr;
    }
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
