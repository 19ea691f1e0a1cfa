/*
 * Splits stored paths in two, finds the paths that lead from one location to another, and lays new
 * paths along a route's track between the landmarks near its via points. The route update builds
 * on the two look-ups: landmarks along the via points give the pairs, and the paths between each
 * pair tell what is stored already. Stored paths are replaced in a fixed order, first the new path
 * and its properties, then the removal of the old one, so a step that fails midway does not cost
 * the network a connection.
 */
#include "TrackNetworkModelManager.h"

#include "GeoLocationTrack.h"
#include "HVDebug.h"
#include "HVRange.h"
#include "TNActivityType.h"
#include "TNLandmark.h"
#include "TNLocation.h"
#include "TNPath.h"
#include "TNRegion.h"
#include "TNRoute.h"
#include "TNTransitLocation.h"

#include "Platform/Foundation/Exception.h"

namespace TrackNetworkModelManagerPathNetworkFile {

const QString PathsKey = QStringLiteral("paths");
const QString LocationsKey = QStringLiteral("locations");
// Way points stand on landmarks within this many metres of the route's via points, and the
// route's track has to pass them as near.
constexpr double WaypointAccuracy = 100;
// A stored path from the right way point to the left one that follows the new segment backwards
// this closely already serves the pair.
constexpr double ReversedSegmentAccuracy = 10;
// Track comparison: start matched with start and end with end.
constexpr std::int32_t GeoLocationTrackComparisonOptionDirected = 0;
// Every activity bit.
constexpr quint64 AnyActivityMask = ~quint64(0);

// "{location, length}", the way ranges are written in identifiers of split paths.
QString rangeText(NSRange range)
{
    return QStringLiteral("{%1, %2}").arg(range.location).arg(range.length);
}

// The identifier joined with the component as a path component.
QString appendingPathComponent(const QString &identifier, const QString &component)
{
    // Without an identifier there is no leading slash. Otherwise exactly one slash is put between:
    // "a" and "a/" both give "a/{0, 3}" for the component "{0, 3}".
    if (identifier.isEmpty())
        return component;
    return identifier.endsWith(QLatin1Char('/')) ? identifier + component : identifier + QLatin1Char('/') + component;
}

// Reports a failed check of two integers with their values: "index > 0 (0 > 0)".
bool reportFailedComparison(const QString &format, long long a, long long b)
{
    // The first arg call fills %1 and the second %2, so the values must come in the order of the
    // text. The answer is false in every case, which lets a caller use the report as the failing
    // side of a check.
    HVDebugBreak(format.arg(a).arg(b));
    return false;
}

} // namespace TrackNetworkModelManagerPathNetworkFile

namespace pathNetwork = TrackNetworkModelManagerPathNetworkFile;

// Answers the left and the right half, in that order, or an empty list when the split is refused
// or fails. On success the given path has been deleted, so callers must go on with the halves.
QList<std::shared_ptr<TNPath>> TrackNetworkModelManager::splitPath(const std::shared_ptr<TNPath> &path, qsizetype index)
{
    checkQueue();
    if (!checkWritable() || !HVEnsureNotNil(path))
        return {};
    const QList<platform::Location> locations = path->courseLocations();
    const qsizetype count = locations.size();
    // An index at either end would leave a half of one location: the path stays as it is.
    bool valid = index > 0 || pathNetwork::reportFailedComparison(QStringLiteral("index > 0 (%1 > %2)"), index, 0);
    // The checks do not stop at the first failure: each one reports its own values, and valid can
    // only turn false. With three locations only index 1 passes, as 1 > 0 and 1 < 2. The count is
    // signed, so an empty course compares with -1 and does not wrap round.
    if (!(index < count - 1))
        valid = pathNetwork::reportFailedComparison(
            QStringLiteral("index < path.courseLocations.count-1 (%1 < %2)"), index, count - 1);
    if (path->isDisposed())
        valid = pathNetwork::reportFailedComparison(QStringLiteral("[path isDisposed] == 0 (%1 == %2)"), 1, 0);
    if (count == 0) {
        HVDebugBreak(QStringLiteral("#ensure failed for %1").arg(QStringLiteral("path.courseLocations")));
        valid = false;
    }
    if (!valid)
        return {};

    // The location at the index belongs to both halves.
    const NSRange leftRange = NSMakeRange(0, std::size_t(index) + 1);
    // With five locations and index 2 the ranges are {0, 3} and {2, 3}. Their lengths add up to
    // count + 1 because of the shared location.
    const NSRange rightRange = NSMakeRange(std::size_t(index), std::size_t(count - index));
    const QList<platform::Location> leftLocations = locations.mid(qsizetype(leftRange.location), qsizetype(leftRange.length));
    const QList<platform::Location> rightLocations = locations.mid(qsizetype(rightRange.location), qsizetype(rightRange.length));
    // The index checks already lead to this: the left half has index + 1 locations and the right
    // one count - index, both at least 2.
    if (!HVEnsureGreaterOrEqual(leftLocations.size(), 2) || !HVEnsureGreaterOrEqual(rightLocations.size(), 2))
        return {};

    // Both questions must be put before the halves are added, since afterwards each course would
    // be found in any case.
    const bool leftExisted = hasPathWithCourseLocations(leftLocations);
    const bool rightExisted = hasPathWithCourseLocations(rightLocations);
    auto leftPath = addPathWithCourseLocations(leftLocations);
    auto rightPath = addPathWithCourseLocations(rightLocations);
    if (!HVEnsureNotNil(leftPath) || !HVEnsureNotNil(rightPath)) {
        // Half a split would leave the network with a stray piece beside the whole path.
        if (leftPath)
            deletePath(leftPath);
        if (rightPath)
            deletePath(rightPath);
        return {};
    }

    // A half that repeats a stored course is a plain new path: it must not take the identifier
    // and properties of the path it came from, which a stored twin may hold already.
    auto inherit = [&](const std::shared_ptr<TNPath> &half, NSRange range) {
        half->copyAdditionalProperties(*path);
        // Set after the properties are copied, so the half's own identifier stands whatever the
        // copy brought. The range keeps the halves apart, and a second split nests: "a/{0, 5}"
        // gives "a/{0, 5}/{0, 3}".
        half->setIdentifier(pathNetwork::appendingPathComponent(path->identifier(), pathNetwork::rangeText(range)));
        copyPathProfilesFrom(path, half);
    };
    if (!leftExisted)
        inherit(leftPath, leftRange);
    if (!rightExisted)
        inherit(rightPath, rightRange);

    const QList<std::shared_ptr<TNPath>> halves{leftPath, rightPath};
    // The old path goes last: the properties and profiles are copied from it, and
    // updateForExchangePath is handed it together with the finished halves.
    updateForExchangePath(path, halves);
    deletePath(path);
    return halves;
}

// Does nothing here. splitPath calls it once the halves are complete and before the old path is
// deleted.
void TrackNetworkModelManager::updateForExchangePath(const std::shared_ptr<TNPath> &, const QList<std::shared_ptr<TNPath>> &)
{
}

// The direction counts: only paths that start at the first location and end at the second are
// answered. The list is never empty, as having no match gives nullopt, just like a missing
// location.
std::optional<QList<std::shared_ptr<TNPath>>>
TrackNetworkModelManager::pathsBetweenLocation(const std::shared_ptr<TNLocation> &firstLocation,
                                                const std::shared_ptr<TNLocation> &secondLocation, quint64 activityTypeMask)
{
    checkQueue();
    // Both are checked before leaving, so that two missing locations are both reported.
    const bool hasFirst = HVEnsureNotNil(firstLocation);
    const bool hasSecond = HVEnsureNotNil(secondLocation);
    if (!hasFirst || !hasSecond)
        return std::nullopt;
    const platform::ManagedObjectList secondPaths = secondLocation->objectsForKey(pathNetwork::PathsKey);
    QList<std::shared_ptr<TNPath>> candidates;
    for (const auto &object : firstLocation->objectsForKey(pathNetwork::PathsKey)) {
        auto path = std::dynamic_pointer_cast<TNPath>(object);
        // A path has to be listed by both locations. The node check below then drops those that
        // only touch them or run the other way.
        if (!path || path->isDisposed() || !secondPaths.contains(object))
            continue;
        if (path->startNode() == firstLocation && path->endNode() == secondLocation)
            candidates << path;
    }
    QList<std::shared_ptr<TNPath>> result;
    for (const auto &path : std::as_const(candidates))
        if (path->hasPathProfileForActivityTypeMask(activityTypeMask))
            result << path;
    if (result.isEmpty())
        return std::nullopt;
    return result;
}

// Keeps the order of the via points and any repeats: a round trip past A and B gives A, B, A. A
// via point without a matching landmark is left out, which makes its neighbours adjacent: A, none,
// C gives A, C.
std::optional<QList<std::shared_ptr<TNLandmark>>>
TrackNetworkModelManager::landmarksAlongTransitLocationsOfRoute(const std::shared_ptr<TNRoute> &route, double accuracy)
{
    checkQueue();
    if (!HVEnsureNotNil(route))
        return std::nullopt;
    const auto activityType = unsigned(route->qualifiedForActivities().toLongLong());
    QList<std::shared_ptr<TNLandmark>> landmarks;
    for (const auto &transit : route->transitLocationsIncludingRoundTrip()) {
        if (!transit)
            continue;
        auto landmark = landmarkAtCoordinate(transit->coordinate(), accuracy);
        if (landmark && landmark->matchesActivityType(activityType))
            landmarks << landmark;
    }
    if (landmarks.isEmpty())
        return std::nullopt;
    return landmarks;
}

std::optional<QList<std::shared_ptr<TNLandmark>>>
TrackNetworkModelManager::waypointsAlongTransitLocationsOfRoute(const std::shared_ptr<TNRoute> &route)
{
    const auto landmarks = landmarksAlongTransitLocationsOfRoute(route, pathNetwork::WaypointAccuracy);
    if (!landmarks)
        return std::nullopt;
    // The first occurrence keeps its place, so A, B, A becomes A, B. The path update below works
    // on the list with repeats instead, because the closing pair B to A needs its path too.
    QList<std::shared_ptr<TNLandmark>> distinct;
    for (const auto &landmark : *landmarks)
        if (!distinct.contains(landmark))
            distinct << landmark;
    return distinct;
}

// Treats each pair of neighbouring landmarks on its own. A pair that cannot be served is skipped
// and the following ones are still tried.
void TrackNetworkModelManager::updatePathNetworkAlongWaypointsOfRoute(const std::shared_ptr<TNRoute> &route)
{
    checkQueue();
    if (!HVEnsureNotNil(route))
        return;
    if (route->isDisposed()) {
        HVDebugBreak(QStringLiteral("#ensure failed for %1").arg(QStringLiteral("!(route.isDisposed)")));
        return;
    }
    const quint64 activityType = quint64(route->qualifiedForActivities().toLongLong());
    // An undefined activity is only reported, and only in debug mode; the update goes on with it.
    if (platform::debugEnabled() && activityType == TNActivityTypeUndefined)
        pathNetwork::reportFailedComparison(
            QStringLiteral("route.qualifiedForActivities.integerValue != TNActivityTypeUndefined (%1 != %2)"),
            qint64(activityType), TNActivityTypeUndefined);

    const auto track = route->track();
    const auto landmarks = landmarksAlongTransitLocationsOfRoute(route, pathNetwork::WaypointAccuracy);
    if (!landmarks || landmarks->size() < 2)
        return;

    // Starts at 1 because each step looks back at its left neighbour: landmarks A, B, C give the
    // pairs A to B and B to C.
    for (qsizetype pair = 1; pair < landmarks->size(); ++pair) {
        const auto &leftLandmark = landmarks->at(pair - 1);
        const auto &rightLandmark = landmarks->at(pair);
        const bool hasLeft = HVEnsureNotNil(leftLandmark);
        const bool hasRight = HVEnsureNotNil(rightLandmark);
        if (!hasLeft || !hasRight || !HVEnsureNotNil(track))
            continue;
        // The direct paths stay until the pair is served otherwise: a pair the track does not
        // pass, or whose new path cannot be made, keeps the way the network had.
        const QList<std::shared_ptr<TNPath>> formerPaths =
            pathsBetweenLocation(leftLandmark, rightLandmark, pathNetwork::AnyActivityMask).value_or(QList<std::shared_ptr<TNPath>>{});
        // To be called only once the pair is served. The list was taken before any path is added,
        // so a path first made below is not in it. Paths that could not be deleted stay, and are
        // reported in debug mode.
        auto retireFormerPaths = [&] {
            if (formerPaths.isEmpty())
                return;
            attemptToDeletePaths(formerPaths, [](const QList<std::shared_ptr<TNPath>> &remainingPaths) {
                if (platform::debugEnabled() && !remainingPaths.isEmpty())
                    HVDebugBreak(QStringLiteral("#ensure failed for %1")
                                     .arg(QStringLiteral("(remainingPaths == ((void*)0) || [remainingPaths count] == 0)")));
            });
        };

        // Each pair looks for its left way point from the start of the track: the first passage.
        const std::size_t i = track->indexNearCoordinate(leftLandmark->coordinate(), 0, pathNetwork::WaypointAccuracy);
        if (i == NSNotFound)
            continue;
        // The search begins at the left way point, so the segment follows the direction of travel.
        // If the track passes B at 5, A at 20 and B again at 40, the pair A to B takes 20 and 40.
        const std::size_t j = track->indexNearCoordinate(rightLandmark->coordinate(), i, pathNetwork::WaypointAccuracy);
        // When both landmarks are met at the same track point, i equals j and there is no segment
        // to cut.
        if (j == NSNotFound || !(i < j))
            continue;

        // Both ends belong to the segment, hence the + 1: from 20 to 40 it takes 21 points.
        const auto updateTrack = track->trackWithLocationsFromRange(NSMakeRange(i, j - i + 1));
        if (!HVEnsureNotNil(updateTrack))
            continue;
        if (updateTrack->count() < 2) {
            pathNetwork::reportFailedComparison(QStringLiteral("updateTrack.count >= 2 (%1 >= %2)"),
                                               qint64(updateTrack->count()), 2);
            continue;
        }

        bool servedBackwards = false;
        // The comparison is directed, start with start. A stored path from right to left can
        // therefore only match the segment once that is turned round.
        const auto reversed = updateTrack->trackByReversing();
        const QList<std::shared_ptr<TNPath>> backPaths =
            pathsBetweenLocation(rightLandmark, leftLandmark, pathNetwork::AnyActivityMask).value_or(QList<std::shared_ptr<TNPath>>{});
        for (const auto &backPath : backPaths) {
            const auto pathTrack = backPath->track();
            if (!pathTrack)
                continue;
            constexpr auto directed = pathNetwork::GeoLocationTrackComparisonOptionDirected;
            // A check for debug mode: a path stored from right to left is not expected to follow
            // the segment in its left-to-right direction.
            if (platform::debugEnabled() && pathTrack->isEqual(updateTrack.get(), pathNetwork::ReversedSegmentAccuracy, directed))
                HVDebugBreak(QStringLiteral("#ensure failed for %1")
                                 .arg(QStringLiteral(
                                     "!([pathTrack isEqual:updateTrack accuracy:10 options:GeoLocationTrackComparisonOptionDirected])")));
            if (pathTrack->isEqual(reversed.get(), pathNetwork::ReversedSegmentAccuracy, directed)) {
                servedBackwards = true;
                break;
            }
        }
        // No path is added here. The stored one running back stands for both directions, so the
        // direct ones can go.
        if (servedBackwards) {
            retireFormerPaths();
            continue;
        }

        // The landmarks are handed over along with the course; the debug checks below expect both
        // to be linked to the new path.
        auto newPath = addPathWithCourseLocations(updateTrack->trackPointLocations(), {leftLandmark, rightLandmark});
        if (!newPath)
            continue;
        // The path gets the route's activity before the former ones are retired.
        newPath->appendPathProfileForActivityType(activityType);
        retireFormerPaths();

        if (platform::debugEnabled()) {
            if (!newPath->hasPathProfileForActivityTypeMask(activityType))
                HVDebugBreak(QStringLiteral("#ensure failed for %1")
                                 .arg(QStringLiteral("[newPath hasPathProfileForActivityTypeMask:activityType]")));
            HVEnsure(leftLandmark->isLinkedToPath(newPath) && rightLandmark->isLinkedToPath(newPath));
            for (const auto &landmark : {leftLandmark, rightLandmark}) {
                // The tile around each landmark has to list both the landmark and the new path.
                // Look-ups such as locationsWithinGeoLocationRegion go through these lists and
                // would miss a location that its tiles do not hold.
                const auto region = regionForCoordinate(landmark->coordinate());
                HVEnsure(region && region->objectsForKey(pathNetwork::LocationsKey).contains(landmark)
                         && region->objectsForKey(pathNetwork::PathsKey).contains(newPath));
            }
        }
    }
}
