#include "TrackNetworkModelManager.h"

#include "GeoLocationTrack.h"
#include "HVDebug.h"
#include "HVTraceLog.h"
#include "TNLocation.h"
#include "TNPath.h"
#include "TNPathProfile.h"
#include "TNRegion.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Store/FetchRequest.h"
#include "Platform/Store/ManagedObjectContext.h"

#include <QSet>

#include <algorithm>
#include <vector>

namespace TrackNetworkModelManagerPathsFile {

const QString PathsKey = QStringLiteral("paths");
const QString RoutesKey = QStringLiteral("routes");
const QString RegionsKey = QStringLiteral("regions");
const QString PathsNodesKey = QStringLiteral("nodes");
constexpr double CourseDuplicatesTimeLimit = 5.0;

// A course needs a start and an end: fewer locations are reported under the caller's name for
// their count, and nothing is made of them.
bool checkCourseHasTwoLocations(const QList<platform::Location> &locations, const QString &countName)
{
    if (locations.size() >= 2)
        return true;
    HVDebugBreak(QStringLiteral("%1 >= %2 (%3 >= %4)").arg(countName, QStringLiteral("2")).arg(locations.size()).arg(2));
    return false;
}

// Whether every point of the course is storable; reports the first that is not.
bool checkCourseIsStorable(const QList<platform::Location> &locations)
{
    for (qsizetype index = 0; index < locations.size(); ++index) {
        const CLLocationCoordinate2D coordinate = locations[index].coordinate();
        if (!TrackNetworkModelManager::isStorableCoordinate(coordinate)) {
            HVDebugBreak(QStringLiteral("#ensure failed for %1 (point %2 of %3 at %4, %5)")
                             .arg(QStringLiteral("isStorableCoordinate(location.coordinate)"))
                             .arg(index)
                             .arg(locations.size())
                             .arg(coordinate.latitude)
                             .arg(coordinate.longitude));
            return false;
        }
    }
    return true;
}

template<typename T>
QList<std::shared_ptr<T>> castAll(const platform::ManagedObjectList &objects)
{
    QList<std::shared_ptr<T>> result;
    for (const auto &object : objects)
        if (auto typed = std::dynamic_pointer_cast<T>(object))
            result << typed;
    return result;
}

// Oldest first; objects without a creation date come first, in their given order. Each date is
// read once: reading it goes through the object's stored values, and a map view sorts hundreds.
template<typename T>
void sortByCreationDate(QList<std::shared_ptr<T>> &objects)
{
    struct Keyed
    {
        bool dated;
        double seconds;
        std::shared_ptr<T> object;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(std::size_t(objects.size()));
    for (auto &object : objects) {
        const auto date = object->creationDate();
        keyed.push_back({date.has_value(), date ? date->timeIntervalSinceReferenceDate() : 0.0, std::move(object)});
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed &a, const Keyed &b) {
        if (!a.dated || !b.dated)
            return !a.dated && b.dated;
        return a.seconds < b.seconds;
    });
    for (qsizetype i = 0; i < objects.size(); ++i)
        objects[i] = std::move(keyed[std::size_t(i)].object);
}

bool isEmptyPathRegion(const GeoLocationRegion &region)
{
    const auto &zero = GeoLocationRegionZero;
    const double dLat = region.center.latitude - zero.center.latitude;
    const double dLon = region.center.longitude - zero.center.longitude;
    const double sLat = region.span.latitudeDelta - zero.span.latitudeDelta;
    const double sLon = region.span.longitudeDelta - zero.span.longitudeDelta;
    return dLat * dLat + dLon * dLon < 1e-10 && sLat * sLat + sLon * sLon < 1e-10;
}

template<typename T>
platform::ManagedObjectList objectList(const QList<std::shared_ptr<T>> &objects)
{
    return platform::ManagedObjectList(objects.cbegin(), objects.cend());
}

// A path that a tile lists but that was never read is a fault, whose box reads as the empty region:
// a network just opened would show no paths at all. A map view panned to a new area meets a few
// hundred of them; their rows are read in batches by primary key, not one query each, and only of
// those whose stored box may meet the view (`mayShow`): the tiles list about four times the paths a
// view shows, and the others stay faults, which the view leaves out as it should. Beyond a couple
// of thousand (a view over many tiles) the paths of the tiles' box are read with one query instead,
// which has to look at the boxes of all paths since a path's box can be of any size.
void readFaultedPaths(const platform::ManagedObjectContextPtr &context, const QList<std::shared_ptr<TNRegion>> &tiles,
                      const QList<std::shared_ptr<TNPath>> &members, const platform::PredicatePtr &mayShow)
{
    constexpr qsizetype someFaults = 2048;
    const auto faults = std::count_if(members.cbegin(), members.cend(), [](const auto &path) { return path->isFault(); });
    if (!context || faults == 0)
        return;
    if (faults > someFaults) {
        GeoLocationRegion area = GeoLocationRegionZero;
        for (const auto &tile : tiles)
            area = GeoLocationRegionMakeUnion(area, tile->region());
        platform::FetchRequest request(TNPath::entityName());
        request.predicate = TNPath::predicateForIntersectingGeoLocationRegion(area);
        context->fetchObjects(request);
    }
    context->prefetchFaults(objectList(members), mayShow);
    for (const auto &path : members)
        if (path->hasRowRead() || (path->isFault() && !mayShow))
            path->primitiveValueForKey(QStringLiteral("regionMinLatitude_i"));
}

// Paths whose stored box may meet the box: a superset of those whose box meets it (either order
// of a stored pair of bounds counts), for the store to leave out the others; nil where the box
// cannot be said in stored units.
platform::PredicatePtr predicateForPathsThatMayMeet(const std::optional<TrackNetworkModelManager::IndexBox> &box)
{
    if (!box)
        return nullptr;
    auto meets = [](const QString &low, const QString &high, qint64 from, qint64 to) {
        return QStringLiteral("(%1 <= %4 OR %2 <= %4) AND (%1 >= %3 OR %2 >= %3)").arg(low, high).arg(from).arg(to);
    };
    return platform::Predicate::withFormat(
        meets(QStringLiteral("regionMinLatitude_i"), QStringLiteral("regionMaxLatitude_i"), box->minLatitude, box->maxLatitude)
            + QStringLiteral(" AND ")
            + meets(QStringLiteral("regionMinLongitude_i"), QStringLiteral("regionMaxLongitude_i"), box->minLongitude, box->maxLongitude),
        {});
}

// The duplicate check compares each path with the other paths of its start node, by the stored
// ends of their courses first: it reads the paths' nodes (which tell the start node), the start
// nodes' paths and those paths' rows. For the paths of a map view these are read in batches, each
// relationship of all paths at once.
void readWhatDuplicateChecksNeed(const platform::ManagedObjectContextPtr &context, const QList<std::shared_ptr<TNPath>> &paths)
{
    if (!context || paths.isEmpty())
        return;
    QList<std::shared_ptr<TNPath>> checked;
    for (const auto &path : paths)
        if (path && !path->isDisposed())
            checked << path;
    context->prefetchFaults(context->prefetchToMany(objectList(checked), PathsNodesKey));
    platform::ManagedObjectList starts;
    for (const auto &path : checked)
        if (auto start = path->startNode())
            starts << start;
    context->prefetchFaults(context->prefetchToMany(starts, PathsKey));
}

} // namespace TrackNetworkModelManagerPathsFile

using namespace TrackNetworkModelManagerPathsFile;

// ---- Region tiles of paths and routes ----

void TrackNetworkModelManager::updateRegionsForPathObject(const std::shared_ptr<TNAbstractPath> &object)
{
    if (!HVEnsureNotNil(object) || object->isDisposed())
        return;
    const QString key = dynamic_cast<TNPath *>(object.get()) ? PathsKey : RoutesKey;
    for (const auto &region : object->objectsForKey(RegionsKey)) {
        auto tile = std::dynamic_pointer_cast<TNRegion>(region);
        if (tile && !tile->isDisposed())
            tile->removeObject(object, key);
    }
    if (isEmptyPathRegion(object->coordinateRegion()))
        return;
    // Each tile once: consecutive course points mostly share a tile, and linking a path to a tile
    // looks through the tile's list of paths, which is long where the network is dense.
    QList<GeoLocationIndexCoordinate> tiles;
    for (const auto &location : object->courseLocations()) {
        const GeoLocationIndexCoordinate tile = TNRegion::indexCoordinateForCoordinate(location.coordinate());
        if (!tiles.contains(tile))
            tiles << tile;
    }
    for (const GeoLocationIndexCoordinate &tile : std::as_const(tiles)) {
        auto region = regionForIndexCoordinate(tile);
        if (!region)
            region = addRegionForIndexCoordinate(tile);
        if (!region || region->isDisposed())
            continue;
        region->addObject(object, key);
    }
}

void TrackNetworkModelManager::updateRegionsForPath(const std::shared_ptr<TNPath> &path)
{
    updateRegionsForPathObject(path);
}

void TrackNetworkModelManager::updateRegionsForRoute(const std::shared_ptr<TNAbstractPath> &route)
{
    updateRegionsForPathObject(route);
}

// ---- Paths ----

QList<std::shared_ptr<TNPath>> TrackNetworkModelManager::allPaths()
{
    checkQueue();
    if (!managedObjectContext())
        return {};
    return castAll<TNPath>(managedObjectContext()->fetchObjects(platform::FetchRequest(TNPath::entityName())));
}

std::shared_ptr<TNPath> TrackNetworkModelManager::pathWithIdentifier(const QString &identifier)
{
    return std::dynamic_pointer_cast<TNPath>(objectWithIdentifier(identifier, TNPath::entityName()));
}

bool TrackNetworkModelManager::hasPathWithIdentifier(const QString &identifier) const
{
    return hasObjectWithIdentifier(identifier, TNPath::entityName());
}

QList<std::shared_ptr<TNPath>> TrackNetworkModelManager::pathsWithIdentifierPrefix(const QString &prefix) const
{
    return castAll<TNPath>(objectsWithIdentifierPrefix(prefix, TNPath::entityName()));
}

QList<std::shared_ptr<TNPath>> TrackNetworkModelManager::deleteCourseDuplicates(const QList<std::shared_ptr<TNPath>> &paths)
{
    if (!isReadOnly())
        readWhatDuplicateChecksNeed(managedObjectContext(), paths);
    const double start = platform::Date::now().timeIntervalSinceReferenceDate();
    qint64 deleted = 0;
    QList<std::shared_ptr<TNPath>> kept;
    for (const auto &path : paths) {
        if (!path || path->isDisposed())
            continue;
        // The clean-up gives up after a while; the paths it did not get to are still answered,
        // unexamined, so that a query never loses paths to the time limit.
        if (platform::Date::now().timeIntervalSinceReferenceDate() - start <= CourseDuplicatesTimeLimit && !isReadOnly()) {
            while (auto duplicate = pathWithCourseLikePath(path, 0)) {
                deletePath(duplicate);
                if (!duplicate->isDisposed())
                    break; // refused: asking again would find it again
                ++deleted;
            }
        }
        kept << path;
    }
    if (deleted > 0) {
        // Deleted in the context only: a query never saves, so it never writes someone's
        // unrelated edits; the next save of the owner writes the clean-up too.
        HVTrace(QStringLiteral("deleted: %1").arg(deleted));
        flush();
    }
    return kept;
}

QList<std::shared_ptr<TNPath>> TrackNetworkModelManager::pathsIntersectingRegion(const GeoLocationRegion &region)
{
    checkQueue();
    const auto tiles = regionsForCoordinateRegion(region);
    QList<std::shared_ptr<TNPath>> members;
    QSet<const TNPath *> seen;
    for (const auto &tile : tiles)
        for (const auto &object : tile->objectsForKey(PathsKey)) {
            auto path = std::dynamic_pointer_cast<TNPath>(object);
            if (path && !seen.contains(path.get())) {
                seen.insert(path.get());
                members << path;
            }
        }
    readFaultedPaths(managedObjectContext(), tiles, members, predicateForPathsThatMayMeet(indexBoxAroundRegion(region, 0)));
    platform::ManagedObjectList found;
    for (const auto &path : std::as_const(members))
        if (GeoLocationRegionIntersects(path->coordinateRegion(), region))
            found << path;
    if (found.isEmpty())
        return {};
    auto paths = deleteCourseDuplicates(castAll<TNPath>(deleteModelItemsWithDuplicateIdentifiers(found)));
    sortByCreationDate(paths);
    return paths;
}

QList<std::shared_ptr<TNPath>> TrackNetworkModelManager::pathsAtCoordinate(CLLocationCoordinate2D coordinate, double accuracy)
{
    checkQueue();
    if (!HVEnsureNotNil(managedObjectContext()))
        return {};
    const auto nodes = locationsAtCoordinate(coordinate, 200);
    if (nodes.isEmpty())
        return {};
    QList<std::shared_ptr<TNPath>> candidates;
    for (const auto &node : nodes)
        for (const auto &path : castAll<TNPath>(node->objectsForKey(PathsKey)))
            if (!candidates.contains(path))
                candidates << path;
    sortByCreationDate(candidates);
    QList<std::shared_ptr<TNPath>> kept;
    for (const auto &path : candidates) {
        const GeoLocationRegion region = path->coordinateRegion();
        if (!isEmptyPathRegion(region) && GeoLocationCoordinate2DDistanceToRegion(coordinate, region) <= accuracy)
            kept << path;
    }
    return kept;
}

bool TrackNetworkModelManager::hasPathWithCourseLocations(const QList<platform::Location> &locations)
{
    if (!checkCourseHasTwoLocations(locations, QStringLiteral("[locationCoordinates count]")))
        return false;
    const auto start = locationAtCoordinate(locations.first().coordinate(), -1);
    if (!start)
        return false;
    const auto track = GeoLocationTrack::trackWithLocations(locations);
    for (const auto &path : castAll<TNPath>(start->objectsForKey(PathsKey)))
        if (path->isEqualCourseToTrack(track, 0))
            return true;
    return false;
}

std::shared_ptr<TNPath> TrackNetworkModelManager::pathWithCourseLikePath(const std::shared_ptr<TNPath> &path, double accuracy)
{
    if (!HVEnsureNotNil(path) || !HVEnsureNotNil(path->managedObjectContext()))
        return nullptr;
    const auto start = path->startNode();
    if (!start)
        return nullptr;
    for (const auto &other : castAll<TNPath>(start->objectsForKey(PathsKey)))
        if (other != path && other->isEqualCourseToPath(path, accuracy))
            return other;
    return nullptr;
}

std::shared_ptr<TNPath> TrackNetworkModelManager::addPath()
{
    checkQueue();
    auto context = managedObjectContext();
    if (!checkWritable() || !HVEnsureNotNil(context))
        return nullptr;
    std::shared_ptr<TNPath> path;
    context->performBlockAndWait(
        [&] { path = std::dynamic_pointer_cast<TNPath>(context->insertNewObjectForEntityForName(TNPath::entityName())); });
    if (path)
        path->updateAfterInsert();
    return path;
}

std::shared_ptr<TNPath> TrackNetworkModelManager::addPathWithCourseLocations(const QList<platform::Location> &locations)
{
    if (!checkCourseHasTwoLocations(locations, QStringLiteral("locations.count")))
        return nullptr;
    if (!checkWritable())
        return nullptr;
    // Checked before the end nodes are placed: a course that is refused leaves no node behind.
    if (!checkCourseIsStorable(locations))
        return nullptr;
    auto resolve = [this](const platform::Location &location) {
        auto node = locationAtCoordinate(location.coordinate(), -1);
        return node ? node : addLocationAtCoordinate(location.coordinate());
    };
    const auto start = resolve(locations.first());
    const auto end = resolve(locations.last());
    return addPathWithCourseLocations(locations, {start, end});
}

std::shared_ptr<TNPath> TrackNetworkModelManager::addPathWithCourseLocations(const QList<platform::Location> &locations,
                                                                             const QList<std::shared_ptr<TNLocation>> &nodes)
{
    if (!checkWritable())
        return nullptr;
    // A path is a course between two end nodes: anything less would store a broken edge.
    if (!checkCourseHasTwoLocations(locations, QStringLiteral("locations.count")))
        return nullptr;
    if (!checkCourseIsStorable(locations))
        return nullptr;
    if (nodes.size() != 2) {
        HVDebugBreak(QStringLiteral("%1 == %2 (%3 == %4)").arg(QStringLiteral("nodes.count"), QStringLiteral("2")).arg(nodes.size()).arg(2));
        return nullptr;
    }
    checkQueue();
    const auto &start = nodes[0];
    const auto &end = nodes[1];
    if (!HVEnsureNotNil(start) || !HVEnsureNotNil(end) || !HVEnsure(!start->identifier().isEmpty())
        || !HVEnsure(!end->identifier().isEmpty()) || !HVEnsureNotNil(managedObjectContext()))
        return nullptr;
    if (platform::debugEnabled()) {
        for (const auto &node : nodes) {
            HVEnsure(locationAtCoordinate(node->coordinate(), -1) == node);
            const auto region = regionForCoordinate(node->coordinate());
            HVEnsure(region && region->objectsForKey(QStringLiteral("locations")).contains(node));
        }
    }

    auto path = std::dynamic_pointer_cast<TNPath>(managedObjectContext()->insertNewObjectForEntityForName(TNPath::entityName()));
    if (!HVEnsureNotNil(path))
        return nullptr;
    path->addPathNodes({start, end});
    HVEnsure(start->isLinkedToPath(path) && end->isLinkedToPath(path));
    path->setCourseLocations(locations);
    HVEnsure(TNAbstractPath::isEqualCourseLocations(path->courseLocations(), locations));
    path->setStartNode(start);
    HVEnsure(path->startNode() == start);
    path->updateAfterInsert();
    updateRegionsForPath(path);
    return path;
}

bool TrackNetworkModelManager::canDeletePath(const std::shared_ptr<TNPath> &path) const
{
    if (isReadOnly() || !path)
        return false;
    for (const auto &profile : castAll<TNPathProfile>(path->profiles()))
        if (!canDeletePathProfile(profile))
            return false;
    return true;
}

void TrackNetworkModelManager::attemptToDeletePaths(const QList<std::shared_ptr<TNPath>> &paths,
                                                    const std::function<void(const QList<std::shared_ptr<TNPath>> &)> &resultBlock)
{
    if (!HVEnsureNotNil(resultBlock))
        return;
    QList<std::shared_ptr<TNPath>> remaining;
    for (const auto &path : paths) {
        if (canDeletePath(path))
            deletePath(path);
        else
            remaining << path;
    }
    resultBlock(remaining);
}

void TrackNetworkModelManager::deletePath(const std::shared_ptr<TNPath> &path)
{
    checkQueue();
    // Refused, not just reported: a read-only network keeps its paths.
    if (!checkWritable() || !HVEnsureNotNil(path) || !HVEnsureNotNil(path->managedObjectContext()))
        return;
    HVEnsure(canDeletePath(path));
    for (const auto &profile : castAll<TNPathProfile>(path->profiles()))
        deletePathProfile(profile);
    path->willBeDeleted();
    path->updateBeforeDelete();
    path->dispose();
    platform::Error error;
    path->validateForDelete(&error);
    managedObjectContext()->deleteObject(path);
}

// ---- Path profiles ----

QList<std::shared_ptr<TNPathProfile>> TrackNetworkModelManager::pathProfilesAtCoordinate(CLLocationCoordinate2D coordinate,
                                                                                         double accuracy)
{
    QList<std::shared_ptr<TNPathProfile>> profiles;
    for (const auto &path : pathsAtCoordinate(coordinate, accuracy))
        for (const auto &profile : castAll<TNPathProfile>(path->profiles()))
            if (!profiles.contains(profile))
                profiles << profile;
    sortByCreationDate(profiles);
    return profiles;
}

QList<std::shared_ptr<TNPathProfile>> TrackNetworkModelManager::pathProfilesForLocation(const std::shared_ptr<TNLocation> &location)
{
    checkQueue();
    if (!HVEnsureNotNil(location) || !HVEnsureNotNil(location->managedObjectContext()))
        return {};
    if (location->managedObjectContext() != managedObjectContext().get())
        HVDebugBreak(QStringLiteral("%1 == %2").arg(QStringLiteral("[location managedObjectContext]"),
                                                     QStringLiteral("self.managedObjectContext")));
    auto paths = castAll<TNPath>(deleteModelItemsWithDuplicateIdentifiers(location->objectsForKey(PathsKey)));
    sortByCreationDate(paths);
    QList<std::shared_ptr<TNPathProfile>> result;
    for (const auto &path : paths) {
        auto profiles = castAll<TNPathProfile>(path->profiles());
        sortByCreationDate(profiles);
        for (const auto &profile : profiles)
            if (profile->canVisitFromNode(location))
                result << profile;
    }
    return result;
}

std::shared_ptr<TNPathProfile> TrackNetworkModelManager::addPathProfileForPath(const std::shared_ptr<TNPath> &path)
{
    checkQueue();
    if (!checkWritable() || !HVEnsureNotNil(path) || !HVEnsureNotNil(path->managedObjectContext()))
        return nullptr;
    auto profile = std::dynamic_pointer_cast<TNPathProfile>(
        path->managedObjectContext()->insertNewObjectForEntityForName(TNPathProfile::entityName()));
    if (!HVEnsureNotNil(profile))
        return nullptr;
    path->addObject(profile, QStringLiteral("profiles"));
    if (profile->path() != path)
        HVDebugBreak(QStringLiteral("#ensure failed for %1").arg(QStringLiteral("result.path == path")));
    profile->updateAfterInsert();
    profile->setIdentifier(QStringLiteral("%1/profile:%2").arg(path->identifier()).arg(path->profiles().size()));
    return profile;
}

QList<std::shared_ptr<TNPathProfile>> TrackNetworkModelManager::addProfilesForPath(const std::shared_ptr<TNPath> &path,
                                                                                   qint64 accessibility)
{
    if (!checkWritable() || !HVEnsureNotNil(path) || !HVEnsureNotNil(path->managedObjectContext()))
        return {};
    if (accessibility != 1 && accessibility != 2 && accessibility != -1) {
        HVDebugBreak(QStringLiteral("(result == ((void*)0) || [result count] == 0) == 0"));
        return {};
    }
    auto profile = addPathProfileForPath(path);
    if (!profile)
        return {};
    profile->setAccessibility(accessibility);
    return {profile};
}

bool TrackNetworkModelManager::canDeletePathProfile(const std::shared_ptr<TNPathProfile> &) const
{
    return !isReadOnly();
}

void TrackNetworkModelManager::deletePathProfile(const std::shared_ptr<TNPathProfile> &profile)
{
    checkQueue();
    if (!checkWritable() || !HVEnsureNotNil(profile) || !HVEnsureNotNil(profile->managedObjectContext()))
        return;
    HVEnsure(canDeletePathProfile(profile));
    profile->dispose();
    managedObjectContext()->deleteObject(profile);
    platform::Error error;
    HVEnsure(profile->validateForDelete(&error));
}

void TrackNetworkModelManager::copyPathProfilesFrom(const std::shared_ptr<TNPath> &oldPath, const std::shared_ptr<TNPath> &newPath)
{
    if (!checkWritable() || !HVEnsureNotNil(oldPath) || !HVEnsureNotNil(newPath)
        || !HVEnsureNotNil(oldPath->managedObjectContext()) || !HVEnsureNotNil(newPath->managedObjectContext()))
        return;
    for (const auto &profile : castAll<TNPathProfile>(newPath->profiles()))
        deletePathProfile(profile);
    for (const auto &profile : castAll<TNPathProfile>(oldPath->profiles()))
        if (auto copy = addPathProfileForPath(newPath))
            copy->copyAdditionalProperties(*profile);
}
