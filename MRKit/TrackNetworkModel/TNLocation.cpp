/*
 * Keeps a position as two stored integers, latitude_i and longitude_i, and converts them to and
 * from degrees, regions and location objects. Reads fill two caches, one in degrees and one in
 * index units; whatever changes the integers must clear both through resetCaches. Setters round
 * degrees to index units, so a position read back can differ slightly from the one given.
 * Distances are measured between the edges of the perimeters, not between the centres.
 */
#include "TNLocation.h"

#include "CLLocation+CLLocationAdditions.h"
#include "HVDebug.h"

#include "Platform/Foundation/ClassRegistration.h"

#include <cmath>
#include <limits>

namespace TNLocationFile {

// The four views of the position depend on each other and on the stored integers: observers
// of any hear a move.
const auto registration =
    platform::ClassRegistration<TNLocation, HVAbstractManagedObject>(QStringLiteral("TNLocation"))
        .property(QStringLiteral("latitude"), &TNLocation::latitude, &TNLocation::setLatitude)
        .property(QStringLiteral("longitude"), &TNLocation::longitude, &TNLocation::setLongitude)
        .property(QStringLiteral("coordinate"), &TNLocation::coordinate, &TNLocation::setCoordinate)
        .property(QStringLiteral("location"), &TNLocation::location, &TNLocation::setLocation)
        .dependentKeys(QStringLiteral("latitude"), {QStringLiteral("longitude"), QStringLiteral("location"), QStringLiteral("coordinate"), QStringLiteral("latitude_i"), QStringLiteral("longitude_i")})
        .dependentKeys(QStringLiteral("longitude"), {QStringLiteral("latitude"), QStringLiteral("location"), QStringLiteral("coordinate"), QStringLiteral("latitude_i"), QStringLiteral("longitude_i")})
        .dependentKeys(QStringLiteral("location"), {QStringLiteral("latitude"), QStringLiteral("longitude"), QStringLiteral("coordinate"), QStringLiteral("latitude_i"), QStringLiteral("longitude_i")})
        .dependentKeys(QStringLiteral("coordinate"), {QStringLiteral("latitude"), QStringLiteral("longitude"), QStringLiteral("location"), QStringLiteral("latitude_i"), QStringLiteral("longitude_i")});

// Compares the squared distance in degrees, so the limit is 1e-5 degrees, about 1.1 m of latitude.
// Coordinates with a NaN are never the same.
bool sameCoordinate(CLLocationCoordinate2D a, CLLocationCoordinate2D b)
{
    const double dLat = a.latitude - b.latitude;
    const double dLon = a.longitude - b.longitude;
    return dLat * dLat + dLon * dLon < 1e-10;
}

} // namespace TNLocationFile

using namespace TNLocationFile;

qint64 TNLocation::tranformLocationDegreesToLocationIndex(double degrees)
{
    // NaN has to be caught here because clamping would let it through, and converting it to an
    // integer is undefined.
    if (std::isnan(degrees))
        return 0;
    const double units = std::round(degrees / LocationIndexUnit); // halves away from zero
    constexpr double lowest = std::numeric_limits<qint32>::min();
    constexpr double highest = std::numeric_limits<qint32>::max();
    // Clamping comes before the conversion, so huge or infinite degrees end at the 32-bit limits
    // and the setters' cast to int loses nothing.
    return qint64(std::clamp(units, lowest, highest));
}

double TNLocation::tranformLocationIndexToLocationDegrees(qint64 index)
{
    return double(index) * LocationIndexUnit;
}

GeoLocationIndexCoordinate TNLocation::indexCoordinateForCoordinate(CLLocationCoordinate2D coordinate)
{
    // Longitude comes first here, the reverse of CLLocationCoordinate2D.
    return {tranformLocationDegreesToLocationIndex(coordinate.longitude),
            tranformLocationDegreesToLocationIndex(coordinate.latitude), 0};
}

platform::PredicatePtr TNLocation::predicateForCoordinate(CLLocationCoordinate2D coordinate, double accuracy)
{
    // An accuracy of -1 stands for the default of 3.0.
    const double a = accuracy == -1 ? 3.0 : accuracy;
    const GeoLocationRegion box = GeoLocationRegionMakeWithPerimeter(coordinate, a);
    const double halfLat = box.span.latitudeDelta / 2;
    const double halfLon = box.span.longitudeDelta / 2;
    // The edges are held within valid degrees before they become index units. The predicate
    // compares the stored integers, with both ends included, so a location exactly on an edge
    // matches.
    auto latitude = [](double value) {
        return tranformLocationDegreesToLocationIndex(std::clamp(value, -GeoLocationLatitudeLimit, GeoLocationLatitudeLimit));
    };
    auto longitude = [](double value) { return tranformLocationDegreesToLocationIndex(std::clamp(value, -180.0, 180.0)); };
    return platform::Predicate::withFormat(
        QStringLiteral("latitude_i >= %ld AND longitude_i >= %ld AND latitude_i <= %ld AND longitude_i <= %ld"),
        {latitude(coordinate.latitude - halfLat), longitude(coordinate.longitude - halfLon),
         latitude(coordinate.latitude + halfLat), longitude(coordinate.longitude + halfLon)});
}

CLLocationCoordinate2D TNLocation::coordinate() const
{
    // A cached zero means "not read yet". A location within 1e-5 degrees of 0/0 is therefore read
    // from the integers on each call, which costs time but gives the same answer.
    if (sameCoordinate(_cachedCoordinate, GeoLocationCoordinate2DZero)) {
        const qint64 lat = valueForKey(QStringLiteral("latitude_i")).toLongLong();
        const qint64 lon = valueForKey(QStringLiteral("longitude_i")).toLongLong();
        _cachedCoordinate = {tranformLocationIndexToLocationDegrees(lat), tranformLocationIndexToLocationDegrees(lon)};
    }
    return _cachedCoordinate;
}

void TNLocation::setCoordinate(CLLocationCoordinate2D coordinate)
{
    // Moves of less than 1e-5 degrees are ignored here. setLatitude and setLongitude have no such
    // threshold.
    if (sameCoordinate(coordinate, this->coordinate()))
        return;
    setLatitude(coordinate.latitude);
    setLongitude(coordinate.longitude);
}

void TNLocation::setLatitude(double degrees)
{
    // If something reads coordinate() between this reset and the write, the old position is cached
    // again; didChangeValueForKey clears it once more when the change of the key is reported.
    resetCaches();
    setValueForKey(int(tranformLocationDegreesToLocationIndex(degrees)), QStringLiteral("latitude_i"));
}

void TNLocation::setLongitude(double degrees)
{
    resetCaches();
    setValueForKey(int(tranformLocationDegreesToLocationIndex(degrees)), QStringLiteral("longitude_i"));
}

bool TNLocation::isEqualToCoordinate(CLLocationCoordinate2D coordinate) const
{
    // Compares in index units, so two coordinates that round to the same integers are equal,
    // however their degrees differ.
    return valueForKey(QStringLiteral("latitude_i")).toLongLong() == tranformLocationDegreesToLocationIndex(coordinate.latitude)
           && valueForKey(QStringLiteral("longitude_i")).toLongLong()
                  == tranformLocationDegreesToLocationIndex(coordinate.longitude);
}

GeoLocationIndexCoordinate TNLocation::indexCoordinate() const
{
    // Zero marks an empty cache here too, so an index of 0/0 is simply read again.
    if (_cachedIndexCoordinate == GeoLocationIndexCoordinateZero)
        _cachedIndexCoordinate = {valueForKey(QStringLiteral("longitude_i")).toLongLong(),
                                  valueForKey(QStringLiteral("latitude_i")).toLongLong(), 0};
    return _cachedIndexCoordinate;
}

GeoLocationRegion TNLocation::coordinateRegion() const
{
    return GeoLocationRegionMakeWithPerimeter(coordinate(), perimeter());
}

platform::Location TNLocation::location() const
{
    // A missing altitude is passed on as -1.0; hasAltitude() is the way to ask whether there is
    // one.
    const QVariant altitude = valueForKey(QStringLiteral("altitude"));
    return CLLocationAdditions::locationWithCoordinate2D(coordinate(),
                                                         altitude.isValid() && !altitude.isNull() ? altitude.toDouble() : -1.0);
}

void TNLocation::setLocation(const platform::Location &location)
{
    const CLLocationCoordinate2D coordinate = location.coordinate();
    // The coordinate must be valid, free of NaN and at least 1e-5 degrees away from 0/0, the same
    // bound that sameCoordinate uses.
    HVEnsure(GeoLocationCoordinate2DIsValid(coordinate) && !std::isnan(coordinate.latitude) && !std::isnan(coordinate.longitude)
             && coordinate.latitude * coordinate.latitude + coordinate.longitude * coordinate.longitude >= 1e-10);
    if (isEqualToCoordinate(coordinate))
        return;
    // The two notices enclose both writes and close in reverse order. An observer told by one of
    // the closing calls finds latitude and longitude both moved.
    willChangeValueForKey(QStringLiteral("coordinate"));
    willChangeValueForKey(QStringLiteral("location"));
    setLatitude(coordinate.latitude);
    setLongitude(coordinate.longitude);
    didChangeValueForKey(QStringLiteral("location"));
    didChangeValueForKey(QStringLiteral("coordinate"));
}

bool TNLocation::isLinkedToPath(const platform::ManagedObjectPtr &path) const
{
    if (!path)
        return false;
    // The same path can be present as two objects, for example from two contexts, so equal object
    // IDs count as well as equal pointers. A path without an ID matches by pointer only.
    for (const auto &candidate : objectsForKey(QStringLiteral("paths")))
        if (candidate == path || (candidate->objectID() && path->objectID() && *candidate->objectID() == *path->objectID()))
            return true;
    return false;
}

QString TNLocation::dbg_connectedNetworkItems() const
{
    QString text;
    for (const auto &path : objectsForKey(QStringLiteral("paths"))) {
        text += QStringLiteral("%1\n").arg(path->valueForKey(QStringLiteral("identifier")).toString());
        // Lists the path's other nodes below its identifier, leaving out this location.
        for (const auto &node : path->objectsForKey(QStringLiteral("nodes")))
            if (node.get() != this)
                text += QStringLiteral("\u2014%1\n").arg(node->valueForKey(QStringLiteral("identifier")).toString());
    }
    return text;
}

QString TNLocation::dbg_nearLocations() const
{
    QString text;
    for (const auto &region : objectsForKey(QStringLiteral("regions"))) {
        text += QStringLiteral("%1\n").arg(region->valueForKey(QStringLiteral("identifier")).toString());
        for (const auto &object : region->objectsForKey(QStringLiteral("locations"))) {
            auto other = std::dynamic_pointer_cast<TNLocation>(object);
            // The limit of 100 m applies to the gap between the perimeters, while "d:" prints the
            // distance of the centres. Two landmarks with 100 m perimeters and centres 250 m apart
            // have a gap of 50 m and are listed with d:250.000. A neighbour sharing two regions
            // with this location appears under both.
            if (!other || other.get() == this || distanceToLocation(*other) > 100)
                continue;
            text += QStringLiteral("\u2014%1\n\u2014\u2014d:%2\n")
                        .arg(other->identifier(),
                             QString::number(GeoLocationCoordinate2DDistance(coordinate(), other->coordinate()), 'f', 3));
        }
    }
    return text;
}

double TNLocation::perimeter() const
{
    return valueForKey(QStringLiteral("perimeter")).toDouble();
}

void TNLocation::setPerimeter(double perimeter)
{
    setValueForKey(perimeter, QStringLiteral("perimeter"));
}

bool TNLocation::hasAltitude() const
{
    const QVariant altitude = valueForKey(QStringLiteral("altitude"));
    // No altitude is either a missing value or a number within 1e-5 of NoAltitude; the tolerance
    // absorbs floating-point error.
    return altitude.isValid() && !altitude.isNull() && std::abs(altitude.toDouble() - NoAltitude) >= 1e-5;
}

bool TNLocation::isFlagged() const
{
    return valueForKey(QStringLiteral("flagged")).toBool();
}

double TNLocation::distanceToLocation(const TNLocation &location) const
{
    const double selfPerimeter = perimeter();
    const double otherPerimeter = location.perimeter();
    HVEnsure(selfPerimeter >= 0);
    HVEnsure(otherPerimeter >= 0);
    // With perimeters of 100 m and 3 m and centres 250 m apart the result is 147 m. At 90 m the
    // perimeters overlap and the result is 0, never negative.
    return std::max(0.0, GeoLocationCoordinate2DDistance(coordinate(), location.coordinate()) - selfPerimeter - otherPerimeter);
}

double TNLocation::distanceToCoordinate(CLLocationCoordinate2D coordinate) const
{
    const double perimeter = this->perimeter();
    HVEnsure(perimeter >= 0);
    // A bare coordinate has no perimeter, so only this location's own is subtracted.
    return std::max(0.0, GeoLocationCoordinate2DDistance(this->coordinate(), coordinate) - perimeter);
}

void TNLocation::awakeFromInsert()
{
    resetCaches();
    HVAbstractManagedObject::awakeFromInsert();
    // This is the starting value for a new location. A subclass that wants another one must set it
    // after calling this method, as TNLandmark does.
    setPrimitiveValueForKey(3.0, QStringLiteral("perimeter"));
}

void TNLocation::awakeFromFetch()
{
    // A fetch can bring new integers into an object that was read before, so positions cached
    // earlier must go.
    resetCaches();
    HVAbstractManagedObject::awakeFromFetch();
}

void TNLocation::updateBeforeDelete()
{
    HVAbstractManagedObject::updateBeforeDelete();
    // Empties the regions after the base class has done its part, so the location is linked to no
    // region when it is deleted. The paths are not touched here.
    setValueForKey(platform::toVariant(platform::ManagedObjectList{}), QStringLiteral("regions"));
}

void TNLocation::didChangeValueForKey(const QString &key)
{
    // Also covers writes that go straight to the integer keys. The caches must be cleared before
    // the base class is called, or observers it notifies could read the old position.
    if (key == QLatin1String("latitude_i") || key == QLatin1String("longitude_i"))
        resetCaches();
    HVAbstractManagedObject::didChangeValueForKey(key);
}

void TNLocation::resetCaches()
{
    // Clear both together: each is filled on its own from the same integers, and a stale one would
    // contradict the other.
    _cachedCoordinate = GeoLocationCoordinate2DZero;
    _cachedIndexCoordinate = GeoLocationIndexCoordinateZero;
}
