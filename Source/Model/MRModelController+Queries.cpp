#include "MRModelController.h"

#include "HVDebug.h"
#include "MRRoute.h"
#include "MRSection.h"
#include "MRSequence.h"
#include "MRTrack.h"
#include "MRTrackPoint.h"
#include "MRWayPoint.h"
#include "MutableArray+HVKitAdditions.h"

#include <cmath>

// The read-only lookups of the model: bounds, way points and sections at or near a place,
// matching elements and lookups by value. Each is one pass over the model's arrays in their
// order, with the cheap box tests before the distance computations.

namespace {

// The answer of every query that finds nothing to measure from.
constexpr double kNotFoundDistance = 9999999.999999;
constexpr double kWayPointAccuracy = MRModelController::WayPointAccuracy;
// Sections and routes match within this distance.
constexpr double kMatchAccuracy = 50.0;
// The farthest a way point may be to count as the nearest one.
constexpr double kNearestWayPointRange = 1000.0;
// How far a section's bounds are widened before a location or another section is tested
// against them: in degrees for geographic bounds, in projected units otherwise.
constexpr double kBoundsMarginDegrees = 0.0001;
constexpr double kBoundsMarginProjected = 10.0;
// The tolerance of the overlap test of two sections' bounds: ten metres of longitude, taken on
// both axes.
constexpr double kOverlapToleranceDegrees = 10 * HVGeoLongitudeDegreesPerMeter;
constexpr double kOverlapToleranceProjected = 10.0;

// Reports the failed check with its text and raises; the model stays as it is.
#define MRQueryAssert(cond, text) \
    (static_cast<bool>(cond) || hvdebug::fail(HV_CHECK_SITE(true), "#ensure failed for " text))

// A box of radius metres around the location; its longitude span follows the location's
// latitude, so that it reaches the radius east and west up north as well. Its projected corners
// stay at (0, 0), so when the location has no valid coordinates only a point projected at (0, 0)
// can fall inside it.
GeoRect searchBoxAround(const GeoPoint &location, double radius)
{
    GeoRect box = HVZeroGeoRect;
    const double lonSpan = radius * HVGeoLongitudeDegreesPerMeterAtLatitude(location.lat);
    const double latSpan = radius * HVGeoLatitudeDegreesPerMeter;
    box.botLeft.lon = location.lon - lonSpan;
    box.botLeft.lat = location.lat - latSpan;
    box.topRight.lon = location.lon + lonSpan;
    box.topRight.lat = location.lat + latSpan;
    return box;
}

bool hasValidCorners(const GeoRect &rect)
{
    return HVIsValidWGSGeoPoint(rect.botLeft) && HVIsValidWGSGeoPoint(rect.topRight);
}

// A section's bounds widened a little on every side, so that a location just off a straight
// section (whose bounds have no width) still counts as around it.
GeoRect widenedSectionBounds(GeoRect bounds)
{
    if (hasValidCorners(bounds)) {
        bounds.botLeft.lon -= kBoundsMarginDegrees;
        bounds.botLeft.lat -= kBoundsMarginDegrees;
        bounds.topRight.lon += kBoundsMarginDegrees;
        bounds.topRight.lat += kBoundsMarginDegrees;
        bounds = HVCappedGeoRect(bounds);
    }
    if (bounds.topRight.x != 0 && bounds.topRight.y != 0) {
        bounds.botLeft.x -= kBoundsMarginProjected;
        bounds.botLeft.y -= kBoundsMarginProjected;
        bounds.topRight.x += kBoundsMarginProjected;
        bounds.topRight.y += kBoundsMarginProjected;
    }
    return bounds;
}

// Whether two bounds overlap within the tolerance: geographically when all four corners have
// valid coordinates, else on projected x and y.
bool boundsOverlap(const GeoRect &a, const GeoRect &b)
{
    if (hasValidCorners(a) && hasValidCorners(b)) {
        return !(a.botLeft.lon > b.topRight.lon + kOverlapToleranceDegrees
                 || a.botLeft.lat > b.topRight.lat + kOverlapToleranceDegrees
                 || b.botLeft.lon - kOverlapToleranceDegrees > a.topRight.lon
                 || b.botLeft.lat - kOverlapToleranceDegrees > a.topRight.lat);
    }
    return !(a.botLeft.x > b.topRight.x + kOverlapToleranceProjected
             || a.botLeft.y > b.topRight.y + kOverlapToleranceProjected
             || b.botLeft.x - kOverlapToleranceProjected > a.topRight.x
             || b.botLeft.y - kOverlapToleranceProjected > a.topRight.y);
}

template<typename List>
GeoRect unionOfBounds(const List &elements)
{
    GeoRect bounds = HVZeroGeoRect;
    for (const auto &element : elements) {
        if (element)
            bounds = HVUnionGeoRect(bounds, element->geoBounds());
    }
    return bounds;
}

} // namespace

// ---- Bounds ----

GeoRect MRModelController::geoBoundsForTrackPoints(const QList<std::shared_ptr<MRTrackPoint>> &trackPoints) const
{
    return unionOfBounds(trackPoints);
}

GeoRect MRModelController::geoBoundsForSections(const Sections &list) const
{
    return unionOfBounds(list);
}

GeoRect MRModelController::geoBoundsForRoutes(const Routes &list) const
{
    return unionOfBounds(list);
}

GeoRect MRModelController::geoBounds()
{
    return hasCoordinates() ? geoBoundsForSections(sections()) : HVZeroGeoRect;
}

// ---- Way points ----

std::shared_ptr<MRWayPoint> MRModelController::nearestWayPointToLocation(const GeoPoint &location, bool named) const
{
    double bestDistance = kNotFoundDistance;
    std::shared_ptr<MRWayPoint> result;
    for (const auto &wayPoint : wayPoints()) {
        const double distance = wayPoint->distanceToGeoPoint(location);
        if (!(distance < bestDistance) || distance > kNearestWayPointRange)
            continue;
        if (named && wayPoint->isUnnamed())
            continue;
        bestDistance = distance;
        result = wayPoint;
    }
    return result;
}

std::shared_ptr<MRWayPoint> MRModelController::matchingWayPointWithLongitude(double longitude, double latitude) const
{
    const GeoPoint position = HVMakeGeoPoint(0, 0, longitude, latitude);
    for (const auto &wayPoint : wayPoints()) {
        if (wayPoint->matchesGeoPoint(position))
            return wayPoint;
    }
    return nullptr;
}

std::shared_ptr<MRWayPoint> MRModelController::matchingWayPoint(const std::shared_ptr<MRWayPoint> &wayPoint) const
{
    if (!HVAssertNotNil(wayPoint))
        return nullptr;
    const GeoRect box = searchBoxAround(wayPoint->geoPosition(), kWayPointAccuracy);
    for (const auto &candidate : wayPoints()) {
        if (candidate == wayPoint)
            return candidate;
        const GeoPoint position = candidate->geoPosition();
        if (HVIsZeroGeoPoint(position) || !HVIsGeoPointContainedInGeoRect(position, box))
            continue;
        if (candidate->matchesWayPoint(wayPoint.get()))
            return candidate;
    }
    return nullptr;
}

std::shared_ptr<MRWayPoint> MRModelController::wayPointNearGeoPoint(const GeoPoint &location, double accuracy) const
{
    if (!MRQueryAssert(HVIsValidGeoPoint(location), "HVIsValidGeoPoint(location)"))
        return nullptr;
    const GeoRect box = searchBoxAround(location, accuracy);
    for (const auto &iteratorWayPoint : wayPoints()) {
        if (!MRQueryAssert(iteratorWayPoint->validateForConsistency(), "[iteratorWayPoint validateForConsistency]"))
            return nullptr;
        const GeoPoint position = iteratorWayPoint->geoPosition();
        if (HVIsZeroGeoPoint(position) || !HVIsGeoPointContainedInGeoRect(position, box))
            continue;
        // The first in array order wins, not the nearest: callers look for the way point a
        // click or a new point lands on, and the array order is the order the user made them.
        if (iteratorWayPoint->distanceToGeoPoint(location) < accuracy)
            return iteratorWayPoint;
    }
    return nullptr;
}

std::shared_ptr<MRWayPoint> MRModelController::wayPointAtGeoPoint(const GeoPoint &location) const
{
    if (!HVIsValidGeoPoint(location))
        return nullptr;
    return wayPointNearGeoPoint(location, kWayPointAccuracy);
}

std::shared_ptr<MRWayPoint> MRModelController::wayPointWithNameBeginningWith(const QString &prefix) const
{
    // An empty prefix begins no name.
    if (prefix.isEmpty())
        return nullptr;
    const QString lowerPrefix = prefix.toLower();
    for (const auto &wayPoint : wayPoints()) {
        if (!wayPoint->name().isNull() && wayPoint->name().toLower().startsWith(lowerPrefix))
            return wayPoint;
    }
    return nullptr;
}

std::shared_ptr<MRWayPoint> MRModelController::wayPointWithName(const QString &name) const
{
    if (name.isNull())
        return nullptr;
    for (const auto &wayPoint : wayPoints()) {
        if (!wayPoint->name().isNull() && wayPoint->name() == name)
            return wayPoint;
    }
    return nullptr;
}

MRModelController::WayPoints MRModelController::wayPointsMatchingWayPoint(const std::shared_ptr<MRWayPoint> &wayPoint,
                                                                          double accuracy) const
{
    WayPoints result;
    if (!wayPoint)
        return result;
    // The model holds every way point once, so the result has no duplicates either.
    visitContent<MRWayPoint>(_wayPointsController, [&](const platform::ObjectPtr &object, MRWayPoint *other) {
        if (other != wayPoint.get() && other->matchesWayPoint(wayPoint.get(), accuracy))
            result.append(std::shared_ptr<MRWayPoint>(object, other));
        return true;
    });
    return result;
}

MRModelController::WayPoints MRModelController::wayPointsMatchingWayPoint(const std::shared_ptr<MRWayPoint> &wayPoint) const
{
    return wayPointsMatchingWayPoint(wayPoint, kWayPointAccuracy);
}

std::shared_ptr<MRWayPoint> MRModelController::makeWayPointWithTrackPoint(const std::shared_ptr<MRTrackPoint> &trackPoint) const
{
    // A missing track point has the all-zero position, which is no valid location.
    const GeoPoint position = trackPoint ? trackPoint->geoPosition() : GeoPoint{};
    if (auto wayPoint = wayPointAtGeoPoint(position))
        return wayPoint;
    return MRWayPoint::wayPointWithTrackPoint(trackPoint.get());
}

MRModelController::WayPoints MRModelController::wayPointsInGeoRect(const GeoRect &geoRect) const
{
    WayPoints result;
    for (const auto &wayPoint : wayPoints()) {
        if (HVIsGeoPointContainedInGeoRect(wayPoint->geoPosition(), geoRect))
            result.append(wayPoint);
    }
    return result;
}

// ---- Sections ----

MRModelController::Sections MRModelController::sectionsWithGeoBoundsIntersectingGeoRect(const GeoRect &geoRect) const
{
    Sections result;
    for (const auto &section : sections()) {
        if (GeoUtils::intersectsGeoRect(section->geoBounds(), geoRect))
            result.append(section);
    }
    return result;
}

MRModelController::Sections MRModelController::sectionsIntersectingGeoRect(const GeoRect &geoRect) const
{
    Sections result;
    for (const auto &section : sectionsWithGeoBoundsIntersectingGeoRect(geoRect)) {
        if (section->track() && section->track()->intersectsWithGeoRect(geoRect))
            result.append(section);
    }
    return result;
}

std::shared_ptr<MRSection> MRModelController::sectionNearestToGeoPoint(const GeoPoint &location, const Sections &array) const
{
    if (array.isEmpty() || HVIsZeroGeoPoint(location))
        return nullptr;
    double bestDistance = kNotFoundDistance;
    std::shared_ptr<MRSection> result;
    for (const auto &section : array) {
        if (!section || !HVIsGeoPointContainedInGeoRect(location, widenedSectionBounds(section->geoBounds())))
            continue;
        const double distance = section->distanceToGeoPoint(location);
        if (distance < bestDistance) {
            bestDistance = distance;
            result = section;
        }
    }
    return result;
}

MRModelController::Sections MRModelController::sectionsNearGeoPointFromArray(const GeoPoint &location,
                                                                            const Sections &array,
                                                                            double accuracy) const
{
    Sections result;
    if (!HVIsValidGeoPoint(location) || !HVIsValidWGSGeoPoint(location))
        return result;
    // A test on the bounding rectangle only: a section whose rectangle is near counts, even when
    // its track passes farther away.
    for (const auto &section : array) {
        if (section && GeoUtils::distanceFromGeoPoint(location, section->geoBounds()) <= accuracy)
            result.append(section);
    }
    HVKitAdditions::removeDuplicates(result);
    return result;
}

MRModelController::Sections MRModelController::sectionsNearGeoPointFromSet(const GeoPoint &location,
                                                                          const Sections &set, double accuracy) const
{
    return sectionsNearGeoPointFromArray(location, set, accuracy);
}

MRModelController::Sections MRModelController::sectionsNearGeoPoint(const GeoPoint &location, double accuracy) const
{
    return sectionsNearGeoPointFromArray(location, sections(), accuracy);
}

MRModelController::Sections MRModelController::sectionsNearGeoPoint(const GeoPoint &location) const
{
    return sectionsNearGeoPoint(location, kWayPointAccuracy);
}

MRModelController::Sections MRModelController::sectionsTouchedByWayPoint(const std::shared_ptr<MRWayPoint> &wayPoint) const
{
    if (!wayPoint)
        return {};
    return sectionsNearGeoPoint(wayPoint->geoPosition(), wayPoint->perimeter());
}

MRModelController::Sections MRModelController::sectionsNearSection(const std::shared_ptr<MRSection> &section) const
{
    if (!section)
        return {};
    // Route finding asks this for the same sections again and again while it builds a tree.
    if (hasCachedObjectForKey(section.get(), _cachedSectionsNearSection.get()))
        return cachedObjectsForKey(section.get(), _cachedSectionsNearSection.get());
    const GeoRect bounds = widenedSectionBounds(section->geoBounds());
    Sections result;
    // The model holds every section once, so the result has no duplicates either.
    for (const auto &other : sections()) {
        if (other != section && boundsOverlap(bounds, other->geoBounds()))
            result.append(other);
    }
    setCachedObject(result, section.get(), _cachedSectionsNearSection.get());
    return result;
}

MRModelController::Sections MRModelController::sectionsNearSequence(const std::shared_ptr<MRSequence> &sequence) const
{
    if (!sequence)
        return {};
    return sectionsWithGeoBoundsIntersectingGeoRect(sequence->geoBounds());
}

MRModelController::Sections MRModelController::sectionsMatchingSection(const std::shared_ptr<MRSection> &section,
                                                                      const Sections &inSections,
                                                                      double /*accuracy*/) const
{
    // Sections always match within 50 m; every caller passes 50, and the argument does not
    // change the test.
    Sections result;
    if (!section)
        return result;
    for (const auto &candidate : inSections) {
        if (!candidate || candidate == section || candidate->shouldCollapse())
            continue;
        if (candidate->matchesSection(section.get()))
            result.append(candidate);
    }
    return result;
}

MRModelController::Sections MRModelController::sectionsMatchingSection(const std::shared_ptr<MRSection> &section) const
{
    return sectionsMatchingSection(section, sections(), kMatchAccuracy);
}

std::shared_ptr<MRSection> MRModelController::sectionMatchingSection(const std::shared_ptr<MRSection> &section,
                                                                     const Sections &inSections,
                                                                     double /*accuracy*/) const
{
    if (!section)
        return nullptr;
    for (const auto &candidate : inSections) {
        if (!candidate || candidate == section || candidate->shouldCollapse())
            continue;
        if (candidate->matchesSection(section.get()))
            return candidate;
    }
    return nullptr;
}

std::shared_ptr<MRSection> MRModelController::sectionMatchingSection(const std::shared_ptr<MRSection> &section) const
{
    return sectionMatchingSection(section, sections(), kMatchAccuracy);
}

std::shared_ptr<MRSection> MRModelController::sectionWithComment(const QString &comment) const
{
    if (comment.isNull())
        return nullptr;
    for (const auto &section : sections()) {
        if (!section->comment().isNull() && section->comment() == comment)
            return section;
    }
    return nullptr;
}

std::shared_ptr<MRSection> MRModelController::sectionWithSignature(const QString &signature) const
{
    for (const auto &iteratorSection : sections()) {
        if (!MRQueryAssert(validModelSection(iteratorSection), "[self validModelSection:iteratorSection]"))
            return nullptr;
        if (!signature.isNull() && iteratorSection->signature() == signature)
            return iteratorSection;
    }
    return nullptr;
}

std::shared_ptr<MRSection> MRModelController::sectionWithIdentifier(const QString &identifier) const
{
    if (identifier.isNull())
        return nullptr;
    for (const auto &section : sections()) {
        if (section->identifier() == identifier)
            return section;
    }
    return nullptr;
}

MRModelController::Sections MRModelController::sectionsModifiedAfter(const std::optional<platform::Date> &date) const
{
    Sections result;
    if (!date)
        return result;
    const double seconds = date->timeIntervalSinceReferenceDate();
    for (const auto &section : sections()) {
        if (section->modificationDate() > seconds)
            result.append(section);
    }
    return result;
}

// ---- Routes ----

std::shared_ptr<MRRoute> MRModelController::routeWithName(const QString &name) const
{
    if (name.isNull())
        return nullptr;
    for (const auto &route : routes()) {
        const QString routeName = route->name();
        if (!routeName.isNull() && routeName == name)
            return route;
    }
    return nullptr;
}

std::shared_ptr<MRRoute> MRModelController::routeMatchingRoute(const std::shared_ptr<MRRoute> &route) const
{
    if (!route)
        return nullptr;
    for (const auto &other : routes()) {
        if (other != route && other->matchesRoute(route.get(), kMatchAccuracy))
            return other;
    }
    return nullptr;
}

// ---- Whether way points may be added ----

bool MRModelController::canAddWayPointAtGeoPoint(const GeoPoint &geoPoint) const
{
    return HVIsValidGeoPoint(geoPoint) && !wayPointAtGeoPoint(geoPoint);
}

bool MRModelController::canAddWayPoint(const std::shared_ptr<MRWayPoint> &wayPoint) const
{
    return wayPoint && wayPoint->hasCoordinates() && !containsWayPoint(wayPoint.get())
           && wayPointsMatchingWayPoint(wayPoint).isEmpty();
}
