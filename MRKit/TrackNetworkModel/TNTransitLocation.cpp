/*
 * Implements the via point of a route and the joining of via points into chains. A via point
 * announces changes of its coordinate and freehand flag to observers, and is archived with its
 * type as a name, translated by TNValueTypesDisplay. The chain functions all end in
 * TNTransitLocationsAppend, which drops a duplicate point at the seam;
 * TNTransitLocationsConcatenate first picks the orientation with the smallest gap. Resulting lists
 * are new, but they share the via point objects with their sources, so a later change to a point
 * shows in each chain holding it.
 */
#include "TNTransitLocation.h"

#include "HVDebug.h"
#include "TNValueTypesDisplay.h"

#include "Platform/Foundation/ClassRegistration.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"

#include <cmath>

namespace TNTransitLocationFile {

// These strings are both the observed property names and the archive keys, so changing one makes
// existing archives lose that value on reading. They stand before the registration because objects
// of one source file are initialised in the order of their definition, and the registration reads
// them.
const QString ViaCoordinateKey = QStringLiteral("coordinate");
const QString ViaTypeKey = QStringLiteral("type");
const QString ViaFreehandKey = QStringLiteral("freehand");
const QString ViaTitleKey = QStringLiteral("title");

// Observers of "freehand" hear changes of "type" too.
const auto registration =
    platform::ClassRegistration<TNTransitLocation, platform::Object>(QStringLiteral("TNTransitLocation"))
        .property(ViaCoordinateKey, &TNTransitLocation::coordinate, &TNTransitLocation::setCoordinate)
        .property(ViaTypeKey, &TNTransitLocation::type, &TNTransitLocation::setType)
        .property(ViaFreehandKey, &TNTransitLocation::isFreehand, &TNTransitLocation::setFreehand)
        .property(ViaTitleKey, &TNTransitLocation::title, &TNTransitLocation::setTitle)
        .manualNotification({ViaCoordinateKey, ViaFreehandKey})
        .dependentKeys(ViaFreehandKey, {ViaTypeKey});

// Changes below 1e-5 degrees on both axes (as a sum of squares) are noise of the map's hit-testing.
constexpr double SquaredTolerance = 1.0000000000000002e-10;
// Two chain ends closer than this are one point.
constexpr double JoinDistance = 3.0;

// The first point is dereferenced and must exist; a missing second one is reported by distanceTo.
double distanceBetween(const std::shared_ptr<TNTransitLocation> &a, const std::shared_ptr<TNTransitLocation> &b)
{
    return a->distanceTo(b.get());
}

// Reverses the order only; the elements are the same via point objects, not clones.
TNTransitLocationList reversed(const TNTransitLocationList &list)
{
    return TNTransitLocationList(list.crbegin(), list.crend());
}

} // namespace TNTransitLocationFile

using namespace TNTransitLocationFile;

TNTransitLocation::~TNTransitLocation()
{
    dispose();
}

// The fields are set directly, not through the setters: setCoordinate would drop a coordinate
// within the tolerance of the default (0, 0), and nobody can be observing the new object yet.
std::shared_ptr<TNTransitLocation> TNTransitLocation::transitLocationWithCoordinate(CLLocationCoordinate2D coordinate,
                                                                                   quint64 networkType)
{
    auto made = std::make_shared<TNTransitLocation>();
    made->_coordinate = coordinate;
    made->_type = networkType;
    return made;
}

std::shared_ptr<TNTransitLocation> TNTransitLocation::transitLocationWithCoordinateOffRoad(CLLocationCoordinate2D coordinate,
                                                                                        bool offRoad)
{
    // An invalid coordinate is reported here, yet the via point is still made with it.
    HVEnsure(GeoLocationCoordinate2DIsValid(coordinate));
    return transitLocationWithCoordinate(coordinate, offRoad ? NetworkTypeFreehand : NetworkTypeOSM);
}

TNTransitLocationList TNTransitLocation::transitLocationsWithLocations(const QList<CLLocationCoordinate2D> &coordinates,
                                                                       quint64 networkType)
{
    TNTransitLocationList list;
    list.reserve(coordinates.size());
    for (const CLLocationCoordinate2D &coordinate : coordinates)
        list << transitLocationWithCoordinate(coordinate, networkType);
    return list;
}

void TNTransitLocation::setCoordinate(CLLocationCoordinate2D coordinate)
{
    const double dLat = coordinate.latitude - _coordinate.latitude;
    const double dLon = coordinate.longitude - _coordinate.longitude;
    // A move of 0.000006 degrees on both axes gives 7.2e-11 and is ignored; 0.000008 on both gives
    // 1.28e-10 and is stored. The comparison is with the stored coordinate, so small steps that
    // are ignored do not add up unnoticed: once their sum is large enough, the next call stores
    // it. A NaN makes the comparison false and is stored.
    if (dLat * dLat + dLon * dLon < SquaredTolerance)
        return;
    willChangeValueForKey(ViaCoordinateKey);
    _coordinate = coordinate;
    didChangeValueForKey(ViaCoordinateKey);
}

void TNTransitLocation::setType(quint64 type)
{
    _type = type;
}

void TNTransitLocation::setFreehand(bool freehand)
{
    if (freehand == isFreehand())
        return;
    // "freehand" is registered for manual notification, so the change has to be bracketed here.
    // The type is set by its key instead of by writing _type, so the change goes through the
    // registered "type" property.
    willChangeValueForKey(ViaFreehandKey);
    setValueForKey(QVariant(freehand ? quint64(NetworkTypeFreehand) : quint64(NetworkTypeOSM)), ViaTypeKey);
    didChangeValueForKey(ViaFreehandKey);
}

double TNTransitLocation::distanceTo(const TNTransitLocation *other) const
{
    if (!HVEnsureNotNil(other))
        return distanceToCoordinate({0, 0});
    return distanceToCoordinate(other->_coordinate);
}

double TNTransitLocation::distanceToCoordinate(CLLocationCoordinate2D coordinate) const
{
    return GeoLocationCoordinate2DDistance(_coordinate, coordinate);
}

std::shared_ptr<TNTransitLocation> TNTransitLocation::clone() const
{
    // The copy starts without observers and shares nothing mutable with the source; changing one
    // leaves the other as it is.
    auto copy = transitLocationWithCoordinate(_coordinate, _type);
    copy->_title = _title;
    return copy;
}

QString TNTransitLocation::description() const
{
    // Type 2 at 47.1, 11.2 adds ", type: 2, [47.100000, 11.200000]" to the base text. The title is
    // appended last, after the placeholders are filled, so a "%1" inside a title is left alone.
    QString text = platform::Object::description() + QStringLiteral(", type: %1").arg(_type)
                   + QStringLiteral(", [%1]").arg(QString::asprintf("%f, %f", _coordinate.latitude, _coordinate.longitude));
    if (!_title.isNull())
        text += QStringLiteral(" %1").arg(_title);
    return text;
}

void TNTransitLocation::dispose()
{
    _type = NetworkTypeDisposed;
    _coordinate = GeoLocationCoordinate2DZero;
}

void TNTransitLocation::encodeWithCoder(platform::KeyedArchiver &coder) const
{
    if (!_title.isNull())
        coder.encodeObjectForKey(_title, ViaTitleKey);
    // The point's x holds the latitude and y the longitude; initWithCoder reads them in the same
    // order, so the two methods must change together.
    coder.encodeObjectForKey(QPointF(_coordinate.latitude, _coordinate.longitude), ViaCoordinateKey);
    coder.encodeObjectForKey(QVariant(isFreehand()), ViaFreehandKey);
    // Type 2 is written as "freehand". A type without a name, such as 4, is reported by the lookup
    // and its key is left out.
    const QString name = TNValueTypesDisplay::sharedInstance()->mappedStringForNetworkType(_type);
    if (!name.isNull())
        coder.encodeObjectForKey(name, ViaTypeKey);
}

bool TNTransitLocation::initWithCoder(platform::KeyedUnarchiver &coder)
{
    if (coder.containsValueForKey(ViaTitleKey))
        _title = coder.decodeStringForKey(ViaTitleKey);
    if (coder.containsValueForKey(ViaCoordinateKey)) {
        const QPointF point = coder.decodePointForKey(ViaCoordinateKey);
        // Assigned directly, since setCoordinate would ignore an archived point that lies within
        // the tolerance of the current coordinate.
        _coordinate = {point.x(), point.y()};
    }
    setFreehand(coder.decodeBoolForKey(ViaFreehandKey));
    // The type is read last: where archived flag and type disagree, the type decides.
    _type = TNValueTypesDisplay::sharedInstance()->mappedNetworkTypeForString(
        coder.containsValueForKey(ViaTypeKey) ? coder.decodeStringForKey(ViaTypeKey) : QString());
    return true;
}

// ---- Chains ----

TNTransitLocationList TNTransitLocationsAppend(const TNTransitLocationList &transits, const TNTransitLocationList &other)
{
    // Copies the list, so removing the last point below leaves the caller's chain untouched.
    TNTransitLocationList result = transits;
    if (transits.isEmpty() || other.isEmpty()) {
        result += other;
        return result;
    }
    if (platform::debugEnabled() && other.size() >= 2) {
        // The caller is expected to hand the second chain in its own direction: its first via
        // point lies nearer than its last.
        const double d1 = distanceBetween(transits.last(), other.first());
        const double d2 = distanceBetween(transits.last(), other.last());
        // Only a seam with one distance below 100 m is judged: 80 m to the first and 20 m to the
        // last point is reported, 500 m and 300 m is not. The chains are joined as given in either
        // case.
        if (d2 <= d1 && (d1 < 100 || d2 < 100))
            HVDebugBreak(QStringLiteral("%1 < %2 (%3 < %4)")
                             .arg(QStringLiteral("d1"), QStringLiteral("d2"))
                             .arg(qint64(d1))
                             .arg(qint64(d2)));
    }
    // With gaps of 2 m a chain A, B and a chain C, D become A, C, D. A gap of exactly 3 m keeps
    // both points. If `transits` has a single point and it is dropped, the result equals `other`.
    if (distanceBetween(transits.last(), other.first()) < JoinDistance)
        result.removeLast(); // the same point: the one of `other` stays
    result += other;
    return result;
}

TNTransitLocationList TNTransitLocationsConcatenate(const TNTransitLocationList &transits, const TNTransitLocationList &other)
{
    // Lists of shared pointers are equal when they hold the same objects in the same order; a
    // chain of clones is not reported.
    if (!transits.isEmpty() && transits == other)
        HVDebugBreak(QStringLiteral("#ensure failed for %1").arg(QStringLiteral("transits != other")));
    // Empty chains have no ends to join: the other chain stands alone.
    if (transits.isEmpty())
        return other;
    if (other.isEmpty())
        return transits;

    // Both chains keep their direction in the first and third case. The second turns `other`
    // round, and only the fourth turns `transits` round.
    enum class Orientation { AppendOther, AppendOtherReversed, PrependTransits, AppendToTransitsReversed };
    const struct
    {
        double gap;
        Orientation orientation;
    } candidates[] = {
        {distanceBetween(transits.last(), other.first()), Orientation::AppendOther},
        {distanceBetween(transits.last(), other.last()), Orientation::AppendOtherReversed},
        {distanceBetween(transits.first(), other.last()), Orientation::PrependTransits},
        {distanceBetween(transits.first(), other.first()), Orientation::AppendToTransitsReversed},
    };
    // Of equal gaps the first in this order is taken.
    const auto *best = &candidates[0];
    // If the last points lie 10 m apart and the other three gaps are 500 m, the second candidate
    // wins and `other` is appended reversed.
    for (const auto &candidate : candidates)
        if (candidate.gap < best->gap)
            best = &candidate;

    switch (best->orientation) {
    case Orientation::AppendOther:
        return TNTransitLocationsAppend(transits, other);
    case Orientation::AppendOtherReversed:
        return TNTransitLocationsAppend(transits, reversed(other));
    case Orientation::PrependTransits:
        return TNTransitLocationsAppend(other, transits);
    case Orientation::AppendToTransitsReversed:
        return TNTransitLocationsAppend(reversed(transits), other);
    }
    return {};
}

TNTransitLocationList TNTransitLocationsPrependLocation(const TNTransitLocationList &transits,
                                                        const std::shared_ptr<TNTransitLocation> &location)
{
    if (transits.isEmpty())
        return {location};
    // The location is the leading chain here, so it is the point that gives way: placed 2 m before
    // the chain's first point, it is dropped and the chain keeps its own start.
    return TNTransitLocationsAppend({location}, transits);
}

TNTransitLocationList TNTransitLocationsAppendLocation(const TNTransitLocationList &transits,
                                                       const std::shared_ptr<TNTransitLocation> &location)
{
    if (transits.isEmpty())
        return {location};
    // The other way round than when prepending: within 3 m the chain's last point is dropped and
    // the new location takes its place.
    return TNTransitLocationsAppend(transits, {location});
}
