/*
 * Implements a path of the network: its start and end node, its course in either direction,
 * comparison with other courses, activity profiles and region queries. The stored course runs from
 * the start node, so direction is settled through startNode; start and end node are cached until
 * the nodes change. The ends of the course are also kept as four integers on the path, written by
 * courseLocationsDidChange and used by isEqualCourseToPath to reject a pair before reading either
 * course. Deletion, disposal and copying extend the base class's own steps.
 */
#include "TNPath.h"

#include "GeoLocationTrack.h"
#include "HVDebug.h"
#include "HVSystemInfo.h"
#include "HVTraceLog.h"
#include "TNLocation.h"
#include "TNModelDescription.h"

#include <array>

#include "Platform/Foundation/ClassRegistration.h"
#include "Platform/Store/ManagedObjectContext.h"

namespace TNPathFile {

const QString NodesKey = QStringLiteral("nodes");
const QString ProfilesKey = QStringLiteral("profiles");
const QString StartLocationIdentifierKey = QStringLiteral("startLocationIdentifier");

// "feature" is a stored attribute and its accessors read and write it by key: registered as a
// key of the class as well, the key would answer through the accessors, which ask the key again.
const auto registration = platform::ClassRegistration<TNPath, TNAbstractPath>(QStringLiteral("TNPath"));

} // namespace TNPathFile

using namespace TNPathFile;

// The argument is ignored here and in the next two methods, since a path has a single course
// relation. The three names must match the TNPathCourse entity and its two relationships in the
// model description.
QString TNPath::entityNameForRelation(const QString &) const
{
    return QStringLiteral("TNPathCourse");
}

QString TNPath::propertyNameForRelation(const QString &) const
{
    return QStringLiteral("course");
}

QString TNPath::propertyNameForInverseRelation(const QString &) const
{
    return QStringLiteral("belongsToPath");
}

QString TNPath::feature() const
{
    return valueForKey(QStringLiteral("feature")).toString();
}

void TNPath::setFeature(const QString &feature)
{
    // A null string is stored as no value at all, while an empty but non-null string is stored as
    // it is.
    setValueForKey(feature.isNull() ? QVariant() : QVariant(feature), QStringLiteral("feature"));
}

// Passed as a variant so that a path without a perimeter can be told from one whose perimeter is
// 0; the model gives this attribute no default.
QVariant TNPath::perimeter() const
{
    return valueForKey(QStringLiteral("perimeter"));
}

void TNPath::setPerimeter(const QVariant &perimeter)
{
    setValueForKey(perimeter, QStringLiteral("perimeter"));
}

QString TNPath::startLocationIdentifier() const
{
    return valueForKey(StartLocationIdentifierKey).toString();
}

// Changes the stored identifier and leaves a cached start node in place. Use setStartNode to
// change both together.
void TNPath::setStartLocationIdentifier(const QString &identifier)
{
    setValueForKey(identifier.isNull() ? QVariant() : QVariant(identifier), StartLocationIdentifierKey);
}

// Builds a new list on each call, leaving out objects that are not TNLocation. Callers may change
// the list, as nodesMinusNode does, without touching the relationship.
QList<std::shared_ptr<TNLocation>> TNPath::nodes() const
{
    QList<std::shared_ptr<TNLocation>> result;
    for (const auto &object : objectsForKey(NodesKey))
        if (auto location = std::dynamic_pointer_cast<TNLocation>(object))
            result.append(location);
    return result;
}

platform::ManagedObjectList TNPath::profiles() const
{
    return objectsForKey(ProfilesKey);
}

// ---- Nodes ----

std::shared_ptr<TNLocation> TNPath::startNode()
{
    if (_cachedStartNode)
        return _cachedStartNode;
    const QString identifier = startLocationIdentifier();
    // An identifier of at most one character counts as not set. The first node then serves as the
    // start, and is cached without its identifier being stored.
    if (identifier.size() > 1) {
        // The identifiers already agree here, so setStartNode just fills the cache and writes
        // nothing. If no node matches, there is no fallback to the first node: the miss is
        // reported and null is returned.
        for (const auto &node : nodes())
            if (node->identifier() == identifier)
                setStartNode(node);
    } else {
        const auto all = nodes();
        if (!all.isEmpty())
            _cachedStartNode = all.first();
    }
    if (!_cachedStartNode)
        HVDebugBreak(QStringLiteral("#ensure failed for %1 != nil").arg(QStringLiteral("_cachedStartNode")));
    return _cachedStartNode;
}

void TNPath::setStartNode(const std::shared_ptr<TNLocation> &location)
{
    // Null is reported, but still clears both the cache and the stored identifier, so the two stay
    // in step.
    if (!location) {
        HVDebugBreak(QStringLiteral("#ensure failed for %1 != nil").arg(QStringLiteral("aLocation")));
        _cachedStartNode.reset();
        setStartLocationIdentifier(QString());
        return;
    }
    _cachedStartNode = location;
    // Written only when different, because startNode also comes through here while merely reading,
    // and a lookup should not count as a change to the path.
    if (startLocationIdentifier() != location->identifier())
        setStartLocationIdentifier(location->identifier());
}

std::shared_ptr<TNLocation> TNPath::endNode()
{
    if (_cachedEndNode)
        return _cachedEndNode;
    const auto all = nodes();
    // A path returning to its start has one node: it is start and end alike.
    if (all.size() == 1)
        return all.first();
    // With nodes A and B and start A, this leaves B. The end thus follows from the start and has
    // no stored identifier of its own.
    _cachedEndNode = nodesMinusNode(startNode());
    return _cachedEndNode;
}

// Expects two nodes, one of them the given one. Other counts are reported, after which the first
// remaining node is returned, or null when none is left. Nodes are compared as objects, not by
// their coordinates.
std::shared_ptr<TNLocation> TNPath::nodesMinusNode(const std::shared_ptr<TNLocation> &node)
{
    auto remaining = nodes();
    if (remaining.size() < 2)
        HVDebugBreak(QStringLiteral("%1 >= %2 (%3 >= %4)")
                         .arg(QStringLiteral("[self.nodes count]"), QStringLiteral("2"))
                         .arg(remaining.size())
                         .arg(2));
    remaining.removeAll(node);
    if (remaining.size() != 1)
        HVDebugBreak(QStringLiteral("%1 == %2 (%3 == %4)")
                         .arg(QStringLiteral("[resultNodes count]"), QStringLiteral("1"))
                         .arg(remaining.size())
                         .arg(1));
    return remaining.isEmpty() ? nullptr : remaining.first();
}

bool TNPath::isStartNode(const std::shared_ptr<TNLocation> &location)
{
    if (!location)
        HVDebugBreak(QStringLiteral("#ensure failed for %1 != nil").arg(QStringLiteral("location")));
    return location == startNode();
}

bool TNPath::isEndNode(const std::shared_ptr<TNLocation> &location)
{
    if (!location)
        HVDebugBreak(QStringLiteral("#ensure failed for %1 != nil").arg(QStringLiteral("location")));
    return location == endNode();
}

// On a one-node path that node is also the end node, so the answer is the start node, which is the
// same node again.
std::shared_ptr<TNLocation> TNPath::opositeNode(const std::shared_ptr<TNLocation> &node)
{
    return isEndNode(node) ? startNode() : endNode();
}

// Adds just what is missing: with A already linked, the list A, B, B, null adds B once. When
// nothing is left to add, the relationship is not written at all.
void TNPath::addPathNodes(const QList<std::shared_ptr<TNLocation>> &newNodes)
{
    const auto current = nodes();
    platform::ManagedObjectList added;
    for (const auto &node : newNodes)
        if (node && !current.contains(node) && !added.contains(node))
            added.append(node);
    if (!added.isEmpty())
        addObjects(added, NodesKey);
}

// ---- Course ----

std::shared_ptr<GeoLocationTrack> TNPath::track()
{
    // Passing the start node selects the stored order, so this is the course as kept.
    return trackBeginningAtNode(startNode());
}

std::shared_ptr<GeoLocationTrack> TNPath::trackBeginningAtNode(const std::shared_ptr<TNLocation> &node)
{
    // For a one-node path the start test matches first, so the course keeps its direction.
    if (node == startNode())
        return TNAbstractPath::track();
    // From the end node the same course is delivered reversed. A path without a track gives null
    // here too, and a node that is neither end is reported below.
    if (node == endNode()) {
        const auto track = TNAbstractPath::track();
        return track ? track->trackByReversing() : nullptr;
    }
    const QString message = QStringLiteral("invalid node location %1").arg(node ? node->description() : QStringLiteral("(null)"));
    HVTrace(message);
    HVDebugBreak(message);
    return nullptr;
}

std::optional<HVIndexSet> TNPath::courseLocationIndexesAtCoordinate(CLLocationCoordinate2D coordinate, double accuracy) const
{
    const auto locations = courseLocations();
    if (locations.isEmpty())
        return std::nullopt;
    // The track is made from the stored points for this one call, so the indexes count in stored
    // order, whichever node a caller starts from.
    return GeoLocationTrack::trackWithLocations(locations)->indexesAtCoordinate(coordinate, accuracy);
}

bool TNPath::isIndexForNode(std::size_t index) const
{
    const auto count = std::size_t(courseLocations().size());
    // The count is unsigned, so count - 1 on an empty course would wrap to a huge number and let
    // every index pass; the zero test has to come first. With five points, 0 and 4 are node
    // indexes, 2 is not, and 5 is reported.
    if (count == 0 || index > count - 1) {
        HVDebugBreak(QStringLiteral("%1 <= %2 (%3 <= %4)")
                         .arg(QStringLiteral("index"), QStringLiteral("[[self courseLocations] count]-1"))
                         .arg(index)
                         .arg(qint64(count) - 1));
        return false;
    }
    return index == 0 || index == count - 1;
}

bool TNPath::isEqualCourseToPath(const std::shared_ptr<TNPath> &other, double accuracy)
{
    if (!other) {
        HVDebugBreak(QStringLiteral("#ensure failed for %1").arg(QStringLiteral("other")));
        return false;
    }
    if (other.get() == this)
        return true;
    // Compares the stored ends first, which needs no course. The full comparison, which needs the
    // tracks of both paths, runs only for pairs that this test cannot rule out.
    if (!canHaveEqualCourse(*other, accuracy))
        return false;
    return isEqualCourseToTrack(other->track(), accuracy);
}

// False means the courses cannot match; true means no more than that they might. If either path
// lacks its stored ends the answer is true, so that the full comparison decides.
bool TNPath::canHaveEqualCourse(TNPath &other, double accuracy)
{
    const auto ends = storedCourseEnds();
    const auto otherEnds = other.storedCourseEnds();
    if (!ends || !otherEnds)
        return true;
    // A negative accuracy counts as 0. The stored ends are rounded to index units of about 8.4e-8
    // degrees, so the slack keeps that rounding from excluding courses that are just within reach.
    const double reach = std::max(accuracy, 0.0) + StoredEndSlack;
    auto near = [reach](CLLocationCoordinate2D a, CLLocationCoordinate2D b) {
        return platform::Location(a.latitude, a.longitude).distanceFromLocation(platform::Location(b.latitude, b.longitude)) <= reach;
    };
    // The second line covers a course recorded the other way round: A to B against B to A fails
    // start to start, but passes start to end. Both ends must fit within the same pairing.
    return (near(ends->first, otherEnds->first) && near(ends->second, otherEnds->second))
           || (near(ends->first, otherEnds->second) && near(ends->second, otherEnds->first));
}

std::optional<std::pair<CLLocationCoordinate2D, CLLocationCoordinate2D>> TNPath::storedCourseEnds() const
{
    std::array<double, 4> degrees{};
    const QStringList keys = TNModelDescription::courseEndKeys();
    for (int i = 0; i < 4; ++i) {
        // All four values are needed; one missing value makes the ends unknown. A stored 0 is not
        // missing: it is the equator or the prime meridian.
        const QVariant value = primitiveValueForKey(keys[i]);
        if (value.isNull() || !value.isValid())
            return std::nullopt;
        degrees[std::size_t(i)] = TNLocation::tranformLocationIndexToLocationDegrees(value.toLongLong());
    }
    return std::pair{CLLocationCoordinate2D{degrees[0], degrees[1]}, CLLocationCoordinate2D{degrees[2], degrees[3]}};
}

// Keeps the four stored ends in step with the course, using the same key order and conversion as
// the migration in the model description. An empty course clears them, so that old ends cannot
// rule out a comparison later.
void TNPath::courseLocationsDidChange(const QList<platform::Location> &locations)
{
    const QStringList keys = TNModelDescription::courseEndKeys();
    if (locations.isEmpty()) {
        for (const QString &key : keys)
            setPrimitiveValueForKey(QVariant(), key);
        return;
    }
    const auto first = locations.first().coordinate();
    const auto last = locations.last().coordinate();
    const std::array<double, 4> degrees{first.latitude, first.longitude, last.latitude, last.longitude};
    for (int i = 0; i < 4; ++i)
        setPrimitiveValueForKey(int(TNLocation::tranformLocationDegreesToLocationIndex(degrees[std::size_t(i)])), keys[i]);
}

bool TNPath::isEqualCourseToTrack(const std::shared_ptr<GeoLocationTrack> &otherTrack, double accuracy)
{
    if (!otherTrack) {
        HVDebugBreak(QStringLiteral("#ensure failed for %1").arg(QStringLiteral("otherTrack")));
        return false;
    }
    // A path without a track of its own is equal to nothing, so the result is false and not an
    // error.
    const auto own = track();
    return own && own->isEqual(otherTrack.get(), accuracy, 1);
}

bool TNPath::isContainingCourseOfTrack(const std::shared_ptr<GeoLocationTrack> &otherTrack, double accuracy)
{
    if (!otherTrack) {
        HVDebugBreak(QStringLiteral("#ensure failed for %1").arg(QStringLiteral("otherTrack")));
        return false;
    }
    const auto own = track();
    // One matching stretch of non-zero length is enough; where it lies along the own course does
    // not matter.
    return own && own->indexed_rangeOfPath(*otherTrack, accuracy).length > 0;
}

// ---- Profiles ----

platform::ManagedObjectPtr TNPath::pathProfileForActivityTypeMask(quint64 mask) const
{
    // One shared bit is enough, and the first such profile wins: a profile holding 6 (binary 110)
    // answers to mask 2 as well as to 4. The cast to unsigned lets the test use all 64 bits of the
    // signed stored value.
    for (const auto &profile : profiles())
        if (quint64(profile->valueForKey(QStringLiteral("qualifiedForActivities")).toLongLong()) & mask)
            return profile;
    return nullptr;
}

void TNPath::appendPathProfileForActivityType(quint64 activityType)
{
    if (hasPathProfileForActivityTypeMask(activityType))
        return;
    // Without a context no profile can be created, and the call ends with nothing added.
    if (auto profile = addPathProfileToModel())
        profile->setValueForKey(qint64(activityType), QStringLiteral("qualifiedForActivities"));
}

// The new profile is linked to the path before its own insert step runs, so that step can already
// find the path. Returns null if the path has no context.
platform::ManagedObjectPtr TNPath::addPathProfileToModel()
{
    if (isDisposed())
        HVDebugBreak(QStringLiteral("#ensure failed for %1").arg(QStringLiteral("!(self.isDisposed)")));
    auto *context = managedObjectContext();
    if (!context)
        return nullptr;
    auto result = context->insertNewObjectForEntityForName(QStringLiteral("TNPathProfile"));
    addObject(result, ProfilesKey);
    // Adding to "profiles" is expected to set the inverse "path" as well; this checks that it did.
    if (platform::objectFromVariant<platform::ManagedObject>(result->valueForKey(QStringLiteral("path"))).get() != this)
        HVDebugBreak(QStringLiteral("#ensure failed for %1").arg(QStringLiteral("result.path == self")));
    if (auto managed = std::dynamic_pointer_cast<HVAbstractManagedObject>(result))
        managed->updateAfterInsert();
    // Set after updateAfterInsert, so this value stands whatever that step may have written. A
    // path "p1" gives "p1/profile:" followed by a new GUID.
    result->setValueForKey(QStringLiteral("%1/profile:%2").arg(identifier(), HVSystemInfoGetRandomGUID()),
                           QStringLiteral("identifier"));
    return result;
}

void TNPath::removePathProfile(const platform::ManagedObjectPtr &profile)
{
    // A profile of another path is left alone, so this cannot delete something the path does not
    // own.
    if (!profile || !profiles().contains(profile))
        return;
    removeObject(profile, ProfilesKey);
    // Unlinking comes first, so the path no longer lists the profile when it is deleted. With no
    // context the profile is unlinked only.
    if (auto *context = managedObjectContext())
        context->deleteObject(profile);
}

void TNPath::removeAllPathProfiles()
{
    // profiles() returns a list of its own, so removing entries from the relationship does not
    // disturb this loop.
    for (const auto &profile : profiles())
        removePathProfile(profile);
}

QString TNPath::predicateFormatForIntersectingGeoLocationRegion(const GeoLocationRegion &region)
{
    // Brings an edge of the region into the valid range before conversion: a longitude of 181
    // becomes 180, which the conversion in turn limits to 2147483647, so the cast to 32 bits loses
    // nothing.
    auto latitude = [](double degrees) {
        return qint32(TNLocation::tranformLocationDegreesToLocationIndex(
            std::clamp(degrees, -GeoLocationLatitudeLimit, GeoLocationLatitudeLimit)));
    };
    auto longitude = [](double degrees) {
        return qint32(TNLocation::tranformLocationDegreesToLocationIndex(std::clamp(degrees, -180.0, 180.0)));
    };
    const double lat = region.center.latitude;
    const double lon = region.center.longitude;
    const double halfLat = region.span.latitudeDelta / 2;
    const double halfLon = region.span.longitudeDelta / 2;
    const qint32 qMinLat = latitude(lat - halfLat);
    const qint32 qMaxLat = latitude(lat + halfLat);
    const qint32 qMinLon = longitude(lon - halfLon);
    const qint32 qMaxLon = longitude(lon + halfLon);
    auto contains = [](const QString &minKey, const QString &maxKey, qint32 value) {
        return QStringLiteral("%1 <= %2 AND %3 >= %4").arg(minKey).arg(value).arg(maxKey).arg(value);
    };
    auto inside = [](const QString &minKey, const QString &maxKey, qint32 low, qint32 high) {
        return QStringLiteral("%1 >= %2 AND %3 <= %4").arg(minKey).arg(low).arg(maxKey).arg(high);
    };
    const QString minLatKey = QStringLiteral("regionMinLatitude_i");
    const QString maxLatKey = QStringLiteral("regionMaxLatitude_i");
    const QString minLonKey = QStringLiteral("regionMinLongitude_i");
    const QString maxLonKey = QStringLiteral("regionMaxLongitude_i");
    // Two ranges overlap if the stored one holds the lower or upper query edge, or lies wholly
    // within the query. Stored 10 to 20 meets query 15 to 30 by its lower edge, and query 5 to 30
    // by the third test; 21 to 30 fails all three. Latitude and longitude must both overlap. The
    // brackets are needed because AND binds tighter than OR.
    return QStringLiteral("(") + contains(minLatKey, maxLatKey, qMinLat) + QStringLiteral(" OR ")
           + contains(minLatKey, maxLatKey, qMaxLat) + QStringLiteral(" OR ") + inside(minLatKey, maxLatKey, qMinLat, qMaxLat)
           + QStringLiteral(") AND (") + contains(minLonKey, maxLonKey, qMinLon) + QStringLiteral(" OR ")
           + contains(minLonKey, maxLonKey, qMaxLon) + QStringLiteral(" OR ") + inside(minLonKey, maxLonKey, qMinLon, qMaxLon)
           + QStringLiteral(")");
}

platform::PredicatePtr TNPath::predicateForIntersectingGeoLocationRegion(const GeoLocationRegion &region)
{
    return platform::Predicate::withFormat(predicateFormatForIntersectingGeoLocationRegion(region), {});
}

// ---- Lifecycle ----

void TNPath::updateBeforeDelete()
{
    TNAbstractPath::updateBeforeDelete();
    // Writing an empty list cuts the links to all nodes at once; the locations themselves are not
    // deleted. The profiles follow while the path can still reach its context, which
    // removePathProfile needs to delete them.
    setValueForKey(platform::toVariant(platform::ManagedObjectList{}), NodesKey);
    removeAllPathProfiles();
}

void TNPath::dispose()
{
    // The stored links stay: disposing lets go of this object only, and a save after it must
    // not find the path cut from its nodes. A deleted path has left them in updateBeforeDelete.
    _cachedStartNode.reset();
    // The cached nodes are shared pointers, and keeping them would hold the locations in memory
    // after the path is disposed.
    _cachedEndNode.reset();
    TNAbstractPath::dispose();
}

void TNPath::copyAdditionalProperties(const HVAbstractManagedObject &object)
{
    TNAbstractPath::copyAdditionalProperties(object);
    // An object of another kind gets the base class's copy and nothing more. This level adds the
    // feature and the perimeter, including their absence.
    if (const auto *other = dynamic_cast<const TNPath *>(&object)) {
        setFeature(other->feature());
        setPerimeter(other->perimeter());
    }
}

void TNPath::didChangeValueForKey(const QString &key)
{
    TNAbstractPath::didChangeValueForKey(key);
    // Start node, end node and region may all depend on the nodes, so a change of that
    // relationship drops the three together; the nodes are worked out again at the next request.
    if (key == NodesKey) {
        _cachedStartNode.reset();
        _cachedEndNode.reset();
        resetCachedCoordinateRegion();
    }
}
