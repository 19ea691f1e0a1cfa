/*
 * Writes routes to two stored forms and reads them back: the keyed archive and the dictionary of a
 * property list. It also makes new routes from a way point or another route, and takes a route
 * apart at disposal. The archive holds sections and way points as objects, whereas the dictionary
 * holds only their ids, so those elements must be in the mapping before a route is read. Both
 * readers fetch and check their input first, then fill the fields, and last let repairChain() make
 * start, sections and end agree. A repaired chain is logged and still counts as a successful
 * reading.
 */
#include "MRRoute.h"

#include "MRModelShared.h"

#include "HVNotificationObserver.h"
#include "HVTraceLog.h"
#include "MRWorkout.h"

#include "Platform/Foundation/ClassRegistry.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"
#include "Platform/Foundation/NotificationCenter.h"

#include <QStringList>

#include <cmath>

namespace {

const QString RouteVersionKey = QStringLiteral("MRRoute_version");
using MRModelShared::RouteSectionsPathKey;
const QString StartWayPointKey = QStringLiteral("startWayPoint");
const QString EndWayPointKey = QStringLiteral("endWayPoint");
using MRModelShared::NameKey;
const QString RunsKey = QStringLiteral("runs");
const QString RouteSpeedKey = QStringLiteral("speed");
using MRModelShared::DateKey;
const QString LastModifiedDateKey = QStringLiteral("lastModifiedDate");
using MRModelShared::IdentifierKey;
const QString ActivityIdentifierKey = QStringLiteral("activityIdentifier");

// The stored version from which archives hold the identifier.
constexpr qint64 FirstVersionWithIdentifier = 6;

using MRModelShared::SerializedIDKey;
const QString RouteSerializedStartKey = QStringLiteral("start");
const QString SerializedSectionsKey = QStringLiteral("sections");
using MRModelShared::SerializedNameKey;

const QStringList &stringClasses()
{
    static const QStringList classes{QStringLiteral("NSString")};
    return classes;
}

const QStringList &dateClasses()
{
    static const QStringList classes{QStringLiteral("NSDate")};
    return classes;
}

// An unset date becomes an invalid variant, the same form in which encodeWithCoder() passes a
// missing name or identifier.
QVariant optionalDate(const std::optional<platform::Date> &date)
{
    return date ? QVariant::fromValue(*date) : QVariant();
}

// A missing entry and one that is no date both give nullopt, so the caller picks the fallback.
std::optional<platform::Date> dateFromVariant(const QVariant &value)
{
    if (!value.isValid() || !value.canConvert<platform::Date>())
        return std::nullopt;
    return value.value<platform::Date>();
}

platform::Error damagedRouteError(const QString &description)
{
    return platform::Error(platform::Error::CocoaDomain, platform::KeyedUnarchiver::ReadCorruptError,
                           {{platform::Error::LocalizedDescriptionKey, description}});
}

} // namespace

// ---- Initialisers ----

void MRRoute::initValues()
{
    _date = platform::Date::now();
    updateLastModifiedDate();
    flushCaches();
}

MRRoutePtr MRRoute::initWithStartWayPoint(const std::shared_ptr<MRWayPoint> &wayPoint)
{
    // A start time of 0 counts as no time, and the route then keeps the date it was created with.
    auto route = std::make_shared<MRRoute>();
    route->setStartWayPoint(wayPoint);
    // Only a real time dates the route: a NaN would make a date that no comparison orders.
    if (wayPoint && wayPoint->time() != 0 && std::isfinite(wayPoint->time()))
        route->setDate(platform::Date(wayPoint->time()));
    return route;
}

// Answers null for a null route and for one without a start way point, before any copy is made.
MRRoutePtr MRRoute::initWithRoute(const MRRoutePtr &route)
{
    if (!MRRouteExpectNotNil(route, "route") || !MRRouteExpectNotNil(route->startWayPoint(), "[route startWayPoint]"))
        return nullptr;
    auto copy = std::make_shared<MRRoute>();
    copy->setRoute(route);
    return copy;
}

// ---- Keyed archive ----

void MRRoute::encodeWithCoder(platform::KeyedArchiver &coder) const
{
    // Subclasses record the version of the route's own part under the route's key.
    static const int version = platform::ClassRegistry::classForType(typeid(MRRoute))->version();
    coder.encodeIntegerForKey(version, RouteVersionKey);
    coder.encodeObjectForKey(_sections.isEmpty() ? QVariant() : platform::toVariant(_sections), RouteSectionsPathKey);
    coder.encodeObjectForKey(platform::toVariant(_startWayPoint), StartWayPointKey);
    coder.encodeObjectForKey(platform::toVariant(_endWayPoint), EndWayPointKey);
    coder.encodeObjectForKey(_name.isNull() ? QVariant() : QVariant(_name), NameKey);
    coder.encodeIntegerForKey(qint64(_runs), RunsKey);
    // Written through the getter, although the reader puts the value straight into the field.
    coder.encodeDoubleForKey(speed(), RouteSpeedKey);
    coder.encodeObjectForKey(optionalDate(_date), DateKey);
    coder.encodeObjectForKey(optionalDate(_lastModifiedDate), LastModifiedDateKey);
    coder.encodeObjectForKey(_identifier.isNull() ? QVariant() : QVariant(_identifier), IdentifierKey);
    // Unlike the other entries, this key is left out altogether when there is no value.
    if (!_activityIdentifier.isNull())
        coder.encodeObjectForKey(_activityIdentifier, ActivityIdentifierKey);
}

bool MRRoute::initWithCoder(platform::KeyedUnarchiver &coder)
{
    // The instance comes from the class factory with the date and modification date of now.
    const qint64 version = coder.containsValueForKey(RouteVersionKey) ? coder.decodeInt64ForKey(RouteVersionKey) : 0;

    // Everything is read before anything is set, so that a value of the wrong kind leaves no
    // half-read route behind (the unarchiver discards the object and reports the error).
    const Sections sections = coder.decodeArrayOfObjectsOfClass<MRSection>(RouteSectionsPathKey);
    const auto start = coder.decodeObjectOfClass<MRWayPoint>(StartWayPointKey);
    const auto end = coder.decodeObjectOfClass<MRWayPoint>(EndWayPointKey);
    const QVariant name = coder.decodeObjectForKey(NameKey, stringClasses());
    // Stays invalid for archives below version 6, a missing version counting as 0; the identifier
    // is then not set further down.
    QVariant identifier;
    if (version >= FirstVersionWithIdentifier)
        identifier = coder.decodeObjectForKey(IdentifierKey, stringClasses());
    const qint64 runs = coder.decodeInt64ForKey(RunsKey);
    bool speedReadable = true;
    double speed = coder.decodeDoubleForKey(RouteSpeedKey, &speedReadable);
    if (!speedReadable)
        speed = 0;
    const auto date = dateFromVariant(coder.decodeObjectForKey(DateKey, dateClasses()));
    const QVariant lastModified = coder.decodeObjectForKey(LastModifiedDateKey, dateClasses());
    const QVariant activityIdentifier = coder.decodeObjectForKey(ActivityIdentifierKey, stringClasses());
    // One check covers all the reads above, and it has to come before the first field is set.
    if (coder.hasFailed())
        return false;
    // Must be refused before the cast to unsigned below, where -1 would become
    // 18446744073709551615 runs.
    if (runs < 0) {
        coder.failWithError(damagedRouteError(QStringLiteral("The route's run count is negative.")));
        return false;
    }
    // A stored speed the setter would refuse is left unset, so that it reads as the default.
    if (!std::isfinite(speed))
        speed = 0;

    // From here on nothing fails. Sections, way points, runs and speed bypass the public setters,
    // hence the flushCaches() after the last of them.
    setPrimitiveSections(sections);
    _startWayPoint = start;
    _endWayPoint = end;
    setName(name.toString());
    if (identifier.isValid())
        setIdentifier(identifier.toString());
    _runs = std::uint64_t(runs);
    _speed = speed;
    setDate(date);
    if (activityIdentifier.isValid())
        setActivityIdentifier(activityIdentifier.toString());
    // Stored last: the setters above stamp the modification date with now.
    const auto storedLastModified = dateFromVariant(lastModified);
    // Without a stored modification date the route's own date stands in, not the time of reading.
    // The "this->" is needed because the local variable hides the method.
    _lastModifiedDate = storedLastModified ? *storedLastModified : this->date();
    flushCaches();

    const QStringList repairs = repairChain();
    if (!repairs.isEmpty())
        platform::systemLog(QStringLiteral("# repaired route read from archive: %1 (%2)")
                                .arg(_name, repairs.join(QStringLiteral("; "))));
    return true;
}

// ---- Checking a chain that was read ----

QStringList MRRoute::repairChain()
{
    // Makes the chain walkable from start to end and returns a description of each change, so an
    // empty list means the route was consistent. Sections are only ever cut from the tail, never
    // reordered or replaced. A route that comes without sections is left as it is, its end way
    // point included.
    QStringList repairs;
    if (_sections.isEmpty())
        return repairs;

    // A section without way points or track cannot be crossed; the chain ends before it.
    qsizetype usable = 0;
    // With five sections of which the third is not valid, usable becomes 2. With 0 the start is
    // kept and the walk below cuts the whole chain.
    while (usable < _sections.size() && _sections.at(usable) && _sections.at(usable)->valid())
        ++usable;

    if (usable > 0) {
        const auto &first = _sections.first();
        // A second section fixes the direction in which the first is crossed. For sections A-B and
        // B-C the start must be A: B also lies on the first section, but it is the way point
        // shared with the next, so it is replaced. A loop or a single section gives no such
        // direction, and any way point of the section will do.
        const bool fixedDirection = usable >= 2 && canCalulateWayPointSequence() && !first->buildsLoop();
        const bool startFits =
            _startWayPoint && first->containsWayPoint(_startWayPoint.get()) &&
            (!fixedDirection || _startWayPoint != first->wayPointOnEdgeToSection(_sections.at(1).get()));
        if (!startFits) {
            std::shared_ptr<MRWayPoint> start;
            if (fixedDirection)
                start = first->wayPointNotOnEdgeToSection(_sections.at(1).get());
            // Also reached when the look-up above finds no way point, so the first section's own
            // ends are the last resort.
            if (!start)
                start = first->startWayPoint() ? first->startWayPoint() : first->endWayPoint();
            repairs.append(QStringLiteral("start way point replaced by the first section's end"));
            _startWayPoint = start;
        }
    }

    // Walk the chain; it ends before the first section that does not hold the way point
    // where the walk stands.
    std::shared_ptr<MRWayPoint> pivot = _startWayPoint;
    // Counts the sections crossed, while pivot is the way point reached. For A-B, B-C, D-E from A
    // the pivot moves to B, then C; D-E cannot be entered there, so crossed stays 2, the chain is
    // cut to two sections and the end becomes C.
    qsizetype crossed = 0;
    for (; crossed < usable && pivot; ++crossed) {
        const auto next = MRSequence::stepOver(*_sections.at(crossed), pivot);
        if (!next)
            break;
        pivot = next;
    }
    if (crossed < _sections.size()) {
        // The message is built before the cut, while size() still gives the old length.
        repairs.append(QStringLiteral("chain cut after %1 of %2 sections").arg(crossed).arg(_sections.size()));
        setPrimitiveSections(_sections.mid(0, crossed));
    }
    // True here only if the cut removed everything; the start way point stays.
    if (_sections.isEmpty()) {
        if (_endWayPoint) {
            repairs.append(QStringLiteral("end way point dropped"));
            _endWayPoint.reset();
        }
    } else if (_endWayPoint != pivot) {
        // Compared by identity, so a missing end is filled in here as well.
        repairs.append(QStringLiteral("end way point replaced by the walked end"));
        _endWayPoint = pivot;
    }
    if (!repairs.isEmpty())
        flushCaches();
    return repairs;
}

// ---- Dictionary form ----

QString MRRoute::serializedObjectID() const
{
    // Sections and way points are referred to by the same kind of id, so what is written here must
    // match what other forms use for this route.
    const QString ownIdentifier = identifier();
    return ownIdentifier.isEmpty() ? generatedSerializedObjectID(this) : ownIdentifier;
}

QVariantMap MRRoute::serialize() const
{
    // The values in their order; the form ends before the first one that is missing.
    QVariantMap form{{SerializedIDKey, serializedObjectID()}};
    // A route without a start yields its id alone, and one without sections its id and start.
    // initWithDictionary() refuses both short forms. The end way point is never written, because
    // the reader works it out from the chain.
    if (!_startWayPoint)
        return form;
    form.insert(RouteSerializedStartKey, _startWayPoint->serializedObjectID());
    if (_sections.isEmpty())
        return form;
    QVariantList sectionIDs;
    sectionIDs.reserve(_sections.size());
    for (const auto &section : _sections)
        sectionIDs.append(section->serializedObjectID());
    form.insert(SerializedSectionsKey, sectionIDs);
    // The stored name: the debugging marks of name() stay out of written forms.
    form.insert(SerializedNameKey, _name.isNull() ? QStringLiteral("") : _name);
    return form;
}

bool MRRoute::initWithDictionary(const QVariantMap &dictionary, MRSerializationMapping &mapping)
{
    // The mapping keeps a shared pointer to the route, so the object must already be owned by one.
    const auto self = sharedElement(this);
    if (!self)
        return false;
    const auto id = stringForKey(dictionary, SerializedIDKey);
    const auto startID = stringForKey(dictionary, RouteSerializedStartKey);
    const auto name = stringForKey(dictionary, SerializedNameKey);
    const auto sectionIDs = dictionary.constFind(SerializedSectionsKey);
    const bool hasSections = sectionIDs != dictionary.constEnd();
    // An empty optional refuses the form, while a null string passes here and is dealt with value
    // by value below.
    if (!HVEnsure(id && startID && name && (!hasSections || sectionIDs->typeId() == QMetaType::QVariantList)))
        return false;

    // An id that belongs to another kind of element fails the cast and counts as not found.
    const auto startWayPoint =
        startID->isNull() ? nullptr : std::dynamic_pointer_cast<MRWayPoint>(mapping.value(*startID));
    if (!MRRouteExpectNotNil(startWayPoint, "startWayPoint"))
        return false;
    Sections newSectionsPath;
    if (hasSections) {
        // Entries that are no strings or resolve to no section are skipped. If that leaves a gap
        // the walk cannot cross, repairChain() cuts the chain there. An id listed twice is kept
        // twice, as a route may cross a section again.
        for (const QVariant &sectionID : sectionIDs->toList()) {
            if (sectionID.typeId() != QMetaType::QString)
                continue;
            if (auto section = std::dynamic_pointer_cast<MRSection>(mapping.value(sectionID.toString())))
                newSectionsPath.append(std::move(section));
        }
    }
    if (!MRRouteExpect(!newSectionsPath.isEmpty(),
                       "!((newSectionsPath == ((void*)0) || [newSectionsPath count] == 0))"))
        return false;

    setPrimitiveStartWayPoint(startWayPoint);
    if (!name->isNull())
        setName(*name);
    if (!id->isEmpty())
        setIdentifier(*id);
    setPrimitiveSections(newSectionsPath);
    // Needs the start way point and the sections set above, from which the end is calculated.
    setEndWayPoint(calculateLastWayPoint());
    const QStringList repairs = repairChain();
    if (!repairs.isEmpty())
        platform::systemLog(QStringLiteral("# repaired route read from dictionary: %1 (%2)")
                                .arg(_name, repairs.join(QStringLiteral("; "))));
    // Registered last, so that a refused route never enters the mapping, and under the identifier
    // set above.
    mapping.insert(identifier(), self);
    return true;
}

// ---- Disposal ----

void MRRoute::dispose()
{
    // Makes a second call harmless.
    if (isDisposed())
        return;
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    flushCaches();
    setPrimitiveSections({});
    setPrimitiveStartWayPoint(nullptr);
    _endWayPoint.reset();
    _name = QString();
    _identifier = QString();
    _date.reset();
    _lastModifiedDate.reset();
    _cachedCheckPoints.reset();
    // The observer is disposed of before the track is released below.
    if (_routePointProxyTrackObserver) {
        _routePointProxyTrackObserver->dispose();
        _routePointProxyTrackObserver.reset();
    }
    _routePointProxiesTrack.reset();
    _pendingSpeedTiming.reset();
    setModelController(nullptr);
    primitiveSetWorkout(nullptr);
    _activityIdentifier = QString();
    MRMapModelObject::dispose();
}
