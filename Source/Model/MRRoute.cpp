/*
 * Keeps a route as a chain of sections with a start and an end way point, and keeps its cached
 * tracks, lists and observers in step with every change to that chain. Changes are announced by
 * key: willChangeValueForKey and didChangeValueForKey add flushing, nesting counts, consistency
 * checks and follow-up keys for the keys that shape the route. performChangeCourse brackets an
 * exchange of sections, start and end, which may disagree only inside its block. Changes in the
 * workout's bounds, the sections' ratings and the check points' altitudes come back through
 * observers and pass through the same two methods.
 */
#include "MRRoute.h"

#include "MRModelShared.h"

#include "HVKeyValueCollectionObserver.h"
#include "HVKeyValueObserver.h"
#include "HVNotificationObserver.h"
#include "MRModelControlling.h"
#include "MRRouteCheckPoint.h"
#include "MRRoutePoint.h"
#include "MRWorkout.h"
#include "Object+MRKitLegacy.h"

#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/ClassRegistration.h"
#include "Platform/Foundation/Exception.h"

#include <QSet>

#include <cmath>

namespace {

// The overrides of willChangeValueForKey and didChangeValueForKey compare against these strings,
// so a key spelled differently gets the base class's handling only.
const QString RouteCourseKey = QStringLiteral("course");
const QString SectionsKey = QStringLiteral("sections");
using MRModelShared::RouteSectionsPathKey;
const QString TrackKey = QStringLiteral("track");
const QString RouteGeoBoundsKey = QStringLiteral("geoBounds");
using MRModelShared::DistanceKey;
const QString ArrangedRoutePointsKey = QStringLiteral("arrangedRoutePoints");
using MRModelShared::AltitudeKey;
const QString RouteAscentKey = QStringLiteral("ascent");
const QString RouteRatingKey = QStringLiteral("rating");

// Speeds and distances closer than this count as equal.
using MRModelShared::Tolerance;

// Registers the class during static initialisation. It uses key strings defined above, which must
// stay above it, because objects in one source file are initialised from top to bottom. The
// const_casts are there because the getters behind them are not const: they may fill a cache or
// store a value on demand.
const auto mrRouteRegistration =
    platform::ClassRegistration<MRRoute, MRMapModelObject>(QStringLiteral("MRRoute"))
        .version(MRRoute::ClassVersion)
        .property(
            "date", [](const MRRoute &route) { return const_cast<MRRoute &>(route).date(); },
            [](MRRoute &route, const platform::Date &date) { route.setDate(date); })
        .property("lastModifiedDate", &MRRoute::lastModifiedDate)
        .property("name", &MRRoute::name, &MRRoute::setName)
        .property("identifier", &MRRoute::identifier, &MRRoute::setIdentifier)
        .property("startWayPoint", &MRRoute::startWayPoint, &MRRoute::setStartWayPoint)
        .property("endWayPoint", &MRRoute::endWayPoint, &MRRoute::setEndWayPoint)
        .property("speed", &MRRoute::speed, &MRRoute::setSpeed)
        .property("isMutatingCourse", &MRRoute::isMutatingCourse)
        .property("activityIdentifier", &MRRoute::activityIdentifier, &MRRoute::setActivityIdentifier)
        .property("runs", &MRRoute::runs, &MRRoute::setRuns)
        .property("workout", &MRRoute::workout, &MRRoute::setWorkout)
        .property("sections", &MRRoute::sections, &MRRoute::setSections)
        .property("routeSectionsPath", &MRRoute::routeSectionsPath)
        .property(
            "routePointProxiesTrack",
            [](const MRRoute &route) { return const_cast<MRRoute &>(route).routePointProxiesTrack(); },
            &MRRoute::setRoutePointProxiesTrack)
        .property("track", [](const MRRoute &route) { return const_cast<MRRoute &>(route).track(); })
        // Read by those who follow the route's shape; announced through its dependent keys.
        .property("geoBounds", [](const MRRoute &route) { return const_cast<MRRoute &>(route).geoBounds(); })
        // Observed by the route document, which shows a route's new points as they change.
        .property(ArrangedRoutePointsKey,
                  [](const MRRoute &route) { return const_cast<MRRoute &>(route).arrangedRoutePoints(); })
        .property("rating", [](const MRRoute &route) { return const_cast<MRRoute &>(route).rating(); })
        .property("distance", [](const MRRoute &route) { return const_cast<MRRoute &>(route).distance(); })
        .property("ascent", [](const MRRoute &route) { return const_cast<MRRoute &>(route).ascent(); })
        .property("descent", [](const MRRoute &route) { return const_cast<MRRoute &>(route).descent(); })
        .property("duration", [](const MRRoute &route) { return const_cast<MRRoute &>(route).duration(); })
        .property("arrival", [](const MRRoute &route) { return const_cast<MRRoute &>(route).arrival(); })
        .property("searchableString",
                  [](const MRRoute &route) { return const_cast<MRRoute &>(route).searchableString(); })
        .manualNotification({QStringLiteral("lastModifiedDate")})
        .dependentKeys(DistanceKey, MRRoute::keyPathsForValuesAffectingDistance())
        .dependentKeys(RouteGeoBoundsKey, MRRoute::keyPathsForValuesAffectingGeoBounds())
        .dependentKeys(QStringLiteral("arrival"), MRRoute::keyPathsForValuesAffectingArrival())
        .dependentKeys(QStringLiteral("duration"), MRRoute::keyPathsForValuesAffectingDuration());

} // namespace

// Both dates are taken from a single reading of the clock, so a new route counts as unmodified
// since its creation.
MRRoute::MRRoute()
{
    _date = platform::Date::now();
    _lastModifiedDate = _date;
}

MRRoute::~MRRoute()
{
    dispose();
}

// Works only while a shared pointer owns the route, so it cannot be used in the constructor. The
// downcast is not checked at run time.
MRRoutePtr MRRoute::self() const
{
    return std::static_pointer_cast<MRRoute>(std::const_pointer_cast<platform::Object>(shared_from_this()));
}

// ---- Identity, names and dates ----

QString MRRoute::identifier() const
{
    // Generated on first reading and then kept, without a change notification. The test is for
    // null, so an identifier that is empty but not null is left alone.
    if (_identifier.isNull())
        const_cast<MRRoute *>(this)->setDefaultIdentifier();
    return _identifier;
}

void MRRoute::setIdentifier(const QString &identifier)
{
    changeValueForKey("identifier", _identifier, identifier);
}

void MRRoute::setDefaultIdentifier()
{
    _identifier = generatedIdentifierForObject(this);
}

QString MRRoute::name() const
{
    // The suffix is added to the returned text only, and a name that already contains a bar gets
    // none. With debugging enabled, "Lake" with a workout that has heart rate data reads "Lake|H".
    if (platform::debugEnabled() && _workout && !_name.contains(QLatin1Char('|')))
        return _name + (_workout->hasHeartRate() ? QStringLiteral("|H") : QStringLiteral("|W"));
    return _name;
}

void MRRoute::setName(const QString &name)
{
    changeValueForKey("name", _name, name);
}

void MRRoute::setDefaultNameWithPrefix(const QString &prefix)
{
    // A null prefix becomes empty text. The number is a tenth of the distance rounded to a whole:
    // 12344 gives "1234".
    const QString head = prefix.isNull() ? QString(QLatin1String("")) : prefix;
    setName(head + QString::asprintf("%.f", distance() / 10.0));
}

void MRRoute::copyPropertiesFromRoute(const MRRoute &route)
{
    setIdentifier(route.identifier());
    // Reads the stored name directly, since name() may add the debug suffix, which would then
    // become part of this route's name.
    setName(route._name);
    // Date and runs are written straight to the fields, so their change is not announced.
    _date = route._date;
    _runs = route._runs;
    flushCaches();
    // Taken over as it is: the notifications above stamped a new one.
    _lastModifiedDate = route._lastModifiedDate;
}

// Takes the stored date, then the time of the first track point, then the present. A date at or
// before the start of 1970 counts as unset. The result is stored, so later calls give the same
// date.
platform::Date MRRoute::date()
{
    if (!_date)
        updateDateFromTrack();
    if (!_date || _date->timeIntervalSince1970() <= 0)
        _date = platform::Date::now();
    return *_date;
}

// Passing no value clears the date, and the next call of date() derives it again.
void MRRoute::setDate(const std::optional<platform::Date> &date)
{
    willChangeValueForKey(QStringLiteral("date"));
    _date = date;
    didChangeValueForKey(QStringLiteral("date"));
}

// Leaves the date untouched when there is no section, no track point or only a zero time; date()
// then falls back to the present.
void MRRoute::updateDateFromTrack()
{
    const auto section = firstSection();
    if (!section || section->trackPointCount() == 0)
        return;
    const auto point = section->trackPointAtIndex(0);
    if (point && point->time() != 0)
        _date = platform::Date(point->time());
}

void MRRoute::updateLastModifiedDate()
{
    _lastModifiedDate = platform::Date::now();
}

// The later of the workout's start and the route's own date; without a workout the route's date
// alone.
platform::Date MRRoute::lastWorkoutDate()
{
    const platform::Date routeDate = date();
    if (!_workout)
        return routeDate;
    return std::max(_workout->startTimeDate(), routeDate);
}

void MRRoute::setRuns(std::uint64_t runs)
{
    changeValueForKey("runs", _runs, runs);
}

// A stored speed within the tolerance of zero reads as the default, so callers can divide by the
// result.
double MRRoute::speed() const
{
    return std::fabs(_speed) < Tolerance ? DefaultSpeed : _speed;
}

void MRRoute::setSpeed(double speed)
{
    // A change below the tolerance returns before anything is flushed or announced. NaN fails this
    // comparison and is caught by the next test.
    if (std::fabs(_speed - speed) < Tolerance)
        return;
    // Negative, infinite, NaN and near-zero speeds are logged and replaced by the default; the
    // change then goes on as usual.
    if (speed < 0 || !std::isfinite(speed) || std::fabs(speed) < Tolerance) {
        platform::systemLog(QStringLiteral("# attempt to store invalid value for speed: %1").arg(name()));
        speed = DefaultSpeed;
    }
    // For this key willChangeValueForKey flushes the caches, so what was built with the old speed
    // is gone before the new one is stored.
    willChangeValueForKey(TrackKey);
    _speed = speed;
    flushCaches();
    // The track is dropped now. A plain route's timing waits until the track is built again:
    // the start time is taken now, as the track would have been timed now. A route timed by
    // its workout, or a timing that would fail and say so, is built and timed at once.
    const bool deferred = !_routePointProxiesTrack && _startWayPoint && !_sections.isEmpty()
                          && !(_workout && _workout->duration() > 0);
    if (deferred) {
        const double startTime = date().timeIntervalSinceReferenceDate();
        // Both sides count from the reference date, which is why the start of 1970 is converted
        // before the comparison.
        if (startTime > platform::Date::fromTimeIntervalSince1970(0).timeIntervalSinceReferenceDate() && speed > .0)
            _pendingSpeedTiming = SpeedTiming{startTime, speed};
        else if (const auto proxiesTrack = routePointProxiesTrack())
            proxiesTrack->updateTrackPointTimingWithStartTime(startTime, speed);
    } else if (const auto proxiesTrack = routePointProxiesTrack()) {
        proxiesTrack->updateTrackPointTimingWithStartTime(date().timeIntervalSinceReferenceDate(), speed);
    }
    didChangeValueForKey(TrackKey);
}

// ---- Workout link ----

void MRRoute::primitiveSetWorkout(const std::shared_ptr<MRWorkout> &workout)
{
    // The workout takes part in timing the route, so everything cached under the old link is
    // dropped first. The old observer is disposed of before the new workout is stored, or the
    // former workout would go on updating this route.
    flushCaches();
    if (_workoutObserver) {
        _workoutObserver->dispose();
        _workoutObserver.reset();
    }
    _workout = workout;
    if (!workout)
        return;
    _workoutObserver = HVKeyValueObserver::observerOnObject(workout);
    // The callback holds the route weakly: it does not keep the route alive, and it does nothing
    // once the route is gone.
    const std::weak_ptr<platform::Object> weakRoute = weak_from_this();
    _workoutObserver->observeKeyPath(RouteGeoBoundsKey, HVKeyValueObserverTriggerChange,
                                     [weakRoute](const platform::ObjectPtr &, const QString &, const QVariant &,
                                                 const QVariant &) {
                                         if (const auto route = std::static_pointer_cast<MRRoute>(weakRoute.lock()))
                                             route->updateForGeoBoundsChange();
                                     });
}

void MRRoute::setWorkout(const std::shared_ptr<MRWorkout> &workout)
{
    // Tells the workout about this route before the route's own side is set. Passing null only
    // clears the route's side.
    if (workout)
        workout->setRoute(self());
    primitiveSetWorkout(workout);
}

void MRRoute::setActivityIdentifier(const QString &identifier)
{
    changeValueForKey("activityIdentifier", _activityIdentifier, identifier);
}

// ---- Setting the chain ----

void MRRoute::setPrimitiveSections(const Sections &sections)
{
    // Leaves flushing to the callers: setSections flushes before the call, performChangeCourse
    // after its block.
    _sections = sections;
    updateSectionsKeyValueObservation();
}

void MRRoute::setPrimitiveStartWayPoint(const std::shared_ptr<MRWayPoint> &wayPoint)
{
    _startWayPoint = wayPoint;
    flushCaches();
}

void MRRoute::setPrimitiveEndWayPoint(const std::shared_ptr<MRWayPoint> &wayPoint)
{
    _endWayPoint = wayPoint;
    flushCaches();
}

void MRRoute::setStartWayPoint(const std::shared_ptr<MRWayPoint> &wayPoint)
{
    MRRouteExpectNotNil(wayPoint, "wayPoint");
    setPrimitiveStartWayPoint(wayPoint);
    // With one section the end follows from the start, so it is replaced even if one was set. In a
    // longer chain the end is worked out only when it is missing.
    if (_sections.size() == 1)
        setEndWayPoint(_sections.first()->opositeWayPoint(wayPoint));
    if (!_endWayPoint && _sections.size() >= 2)
        setEndWayPoint(calculateLastWayPoint());
    if (_sections.size() >= 2)
        MRRouteExpect(validateForConsistency(), "[self validateForConsistency]");
}

void MRRoute::setEndWayPoint(const std::shared_ptr<MRWayPoint> &wayPoint)
{
    setPrimitiveEndWayPoint(wayPoint);
}

// A route without sections ends where it starts, whatever end way point is stored.
std::shared_ptr<MRWayPoint> MRRoute::lastWayPoint() const
{
    return _sections.isEmpty() ? _startWayPoint : _endWayPoint;
}

// The direction of travel can be read from the first two sections only if they are different and
// do not form a circle. With A-B followed by B-A both way points are shared, and either could be
// the start.
bool MRRoute::canCalulateWayPointSequence() const
{
    if (_sections.size() < 2)
        return false;
    const auto &first = _sections.at(0);
    const auto &second = _sections.at(1);
    return first != second && !first->buildsCircleWithSection(second.get());
}

// Steps over the sections one after another from the start: A-B and B-C from A give C. A step that
// finds no way point ends the walk with null, and an empty chain gives the start itself.
std::shared_ptr<MRWayPoint> MRRoute::calculateLastWayPoint() const
{
    std::shared_ptr<MRWayPoint> current = _startWayPoint;
    for (const auto &section : _sections) {
        if (!current)
            break;
        current = MRSequence::stepOver(*section, current);
    }
    return current;
}

void MRRoute::setSections(const Sections &sections)
{
    flushCaches();
    setPrimitiveSections(sections);
    // A single section that still contains both stored way points keeps them, and with them the
    // direction of travel.
    if (_sections.size() == 1 && validRoute(true) && sectionContainsWayPoint(*_sections.first(), _startWayPoint.get())
        && sectionContainsWayPoint(*_sections.first(), _endWayPoint.get()))
        return;
    if (_sections.isEmpty()) {
        _startWayPoint.reset();
        _endWayPoint.reset();
        return;
    }
    // An old start survives only if the new first section contains it. The end is always cleared,
    // because it depends on the whole chain.
    if (!sectionContainsWayPoint(*_sections.first(), _startWayPoint.get()))
        _startWayPoint.reset();
    setEndWayPoint(nullptr);
    // One section alone does not tell which way it is travelled, so its end stays null until
    // setStartWayPoint is called.
    if (_sections.size() < 2)
        return;
    const bool derivable = canCalulateWayPointSequence();
    // The start is the way point of the first section that the second one does not touch: B-A
    // followed by B-C starts at A. A first section that is a loop has only one way point to begin
    // at.
    if (derivable)
        setPrimitiveStartWayPoint(_sections.at(0)->wayPointNotOnEdgeToSection(_sections.at(1).get()));
    else if (_sections.first()->buildsLoop())
        setPrimitiveStartWayPoint(_sections.first()->startWayPoint());
    // Two sections forming a circle are not derivable, but a start kept from before is enough to
    // find the end. With neither, the end stays null until a start is set.
    if (_startWayPoint || derivable)
        setEndWayPoint(calculateLastWayPoint());
    if (const auto &controller = modelController())
        controller->appendChangeNotificationForKeyPath(RouteSectionsPathKey, this);
}

void MRRoute::setSequence(const std::shared_ptr<MRSequence> &sequence)
{
    MRRouteExpectNotNil(sequence, "sequence");
    // Sections, start and end change inside one course change, so the consistency checks see the
    // chain before and after but not half exchanged. The inner key announces track, bounds and
    // distance when it closes.
    performChangeCourse([&] {
        willChangeValueForKey(RouteSectionsPathKey);
        setPrimitiveSections(sequence->path());
        setPrimitiveStartWayPoint(sequence->start());
        setPrimitiveEndWayPoint(sequence->end());
        didChangeValueForKey(RouteSectionsPathKey);
    });
}

// Does nothing if the other route or its start is missing. The workout is linked through
// primitiveSetWorkout, so the workout's own reference to its route is not changed here.
void MRRoute::setRoute(const MRRoutePtr &other)
{
    if (!MRRouteExpectNotNil(other, "other") || !MRRouteExpectNotNil(other->startWayPoint(), "[other startWayPoint]"))
        return;
    setSequence(other->asSequence());
    copyPropertiesFromRoute(*other);
    setSpeed(other->speed());
    primitiveSetWorkout(other->workout());
}

void MRRoute::replaceSectionsPathWith(const Sections &newSections, const std::shared_ptr<MRWayPoint> &start,
                                      const std::shared_ptr<MRWayPoint> &end)
{
    MRRouteExpect(!newSections.isEmpty(), "(newSections == ((void*)0) || [newSections count] == 0) == 0");
    // With both way points given nothing has to be derived. Otherwise the sections are set by key,
    // which leads to setSections and its search for start and end.
    if (start && end) {
        performChangeCourse([&] {
            setPrimitiveSections(newSections);
            setPrimitiveStartWayPoint(start);
            setPrimitiveEndWayPoint(end);
        });
    } else {
        // Remembered because setSections may clear the start. It is put back only if none was
        // found, and by key, so that setStartWayPoint also works out the end.
        const std::shared_ptr<MRWayPoint> previousStart = _startWayPoint;
        setValueForKey(platform::toVariant(newSections), SectionsKey);
        if (!_startWayPoint)
            setValueForKey(platform::toVariant(previousStart), QStringLiteral("startWayPoint"));
    }
    if (const auto &controller = modelController())
        controller->appendChangeNotificationForKeyPath(RouteSectionsPathKey, this);
}

// ---- Change propagation ----

void MRRoute::performChangeCourse(const std::function<void()> &block)
{
    // On a disposed route the block is not run at all.
    if (isDisposed())
        return;
    MRRouteExpect(validateForConsistency(), "[self validateForConsistency]");
    willChangeValueForKey(RouteCourseKey);
    block();
    // Flushed before the change is announced, so that observers reading the route at that moment
    // rebuild from the new chain instead of getting old lists.
    flushCaches();
    didChangeValueForKey(RouteCourseKey);
    MRRouteExpect(validateForConsistency(), "[self validateForConsistency]");
}

// Each call needs its matching didChangeValueForKey. The sections keys raise a count, and as long
// as it is above zero arrangedTrackPoints returns an empty list.
void MRRoute::willChangeValueForKey(const QString &key)
{
    MRRouteExpect(!key.isNull(), "key != nil");
    if (key == RouteCourseKey) {
        ++_duringCourseUpdateStack;
    } else if (key == SectionsKey) {
        // Within a course change the sections and way points may not fit together yet, so the
        // check waits for the one at the end of performChangeCourse.
        if (!isMutatingCourse())
            MRRouteExpect(validateForConsistency(), "[self validateForConsistency]");
        flushCaches();
        ++_sequenceMutationStack;
    } else if (key == RouteSectionsPathKey) {
        if (platform::debugEnabled())
            MRRouteExpect(validateForConsistency(), "[self validateForConsistency]");
        flushCaches();
        ++_sequenceMutationStack;
    } else if (key == TrackKey) {
        flushCaches();
    } else if (key == RouteGeoBoundsKey) {
        // Only a cached track has aggregates to drop; building a missing one here would only
        // throw its work away.
        if (_routePointProxiesTrack)
            _routePointProxiesTrack->flush();
        if (_cachedTrack)
            _cachedTrack->flush();
    } else {
        MRMapModelObject::willChangeValueForKey(key);
    }
}

void MRRoute::didChangeValueForKey(const QString &key)
{
    // Off the main thread a change is accepted only if nobody observes the route; checked with
    // debugging enabled.
    if (platform::debugEnabled() && !platform::DispatchQueue::isMainThread())
        MRRouteExpect(observerInfo().isEmpty(),
                      "[NSThread isMainThread] || ([self observerInfo] == ((void*)0) || [[self observerInfo] count] == 0)");
    MRRouteExpect(!key.isNull(), "key != nil");
    MRMapModelObject::didChangeValueForKey(key);
    if (key == RouteCourseKey) {
        HVAssertGreater(_duringCourseUpdateStack, 0);
        if (_duringCourseUpdateStack > 0)
            --_duringCourseUpdateStack;
    } else if (key == SectionsKey) {
        // The count goes down before the track key is triggered, so those who read the points in
        // answer to it get the new ones and not an empty list.
        if (_sequenceMutationStack > 0)
            --_sequenceMutationStack;
        selfCheckUnsharp();
        MRKitLegacy::triggerChangeValueForKey(this, TrackKey);
        MRRouteExpect(validateForConsistency(), "[self validateForConsistency]");
    } else if (key == RouteSectionsPathKey) {
        if (_sequenceMutationStack > 0)
            --_sequenceMutationStack;
        // A new path moves the track, the bounds and the length, so each is announced after the
        // count is back down.
        MRKitLegacy::triggerChangeValueForKey(this, TrackKey);
        MRKitLegacy::triggerChangeValueForKey(this, RouteGeoBoundsKey);
        MRKitLegacy::triggerChangeValueForKey(this, DistanceKey);
    } else if (key == ArrangedRoutePointsKey) {
        flushCaches();
        MRKitLegacy::triggerChangeValueForKey(this, TrackKey);
        MRKitLegacy::triggerChangeValueForKey(this, RouteGeoBoundsKey);
        MRKitLegacy::triggerChangeValueForKey(this, DistanceKey);
    }
    // Runs for every key, so any announced change stamps the route as modified, including the
    // follow-up keys triggered above.
    updateLastModifiedDate();
}

void MRRoute::updateForGeoBoundsChange()
{
    // Stops recursion: if announcing the bounds leads back here, the inner call returns at once.
    if (_suspendUpdateForGeoBoundsChangeStack > 0)
        return;
    ++_suspendUpdateForGeoBoundsChangeStack;
    willChangeValueForKey(RouteGeoBoundsKey);
    didChangeValueForKey(RouteGeoBoundsKey);
    --_suspendUpdateForGeoBoundsChangeStack;
}

void MRRoute::updateSectionsKeyValueObservation()
{
    if (!_observesSectionRatings)
        return;
    // A route may pass the same section more than once but observes it once: a, b, a gives a, b.
    platform::ObjectList distinct;
    QSet<const MRSection *> seen;
    seen.reserve(_sections.size());
    for (const auto &section : std::as_const(_sections)) {
        if (!seen.contains(section.get())) {
            seen.insert(section.get());
            distinct.append(section);
        }
    }
    // With nothing left to observe, the observer and the list of observed sections go together, so
    // the next sections start with a new observer.
    if (distinct.isEmpty()) {
        if (_sectionsObserver) {
            _sectionsObserver->dispose();
            _sectionsObserver.reset();
        }
        _observedSections.clear();
        return;
    }
    const std::weak_ptr<platform::Object> weakRoute = weak_from_this();
    const auto ratingChanged = [weakRoute](const platform::ObjectPtr &, const QString &keyPath, const QVariant &,
                                           const QVariant &) {
        const auto route = std::static_pointer_cast<MRRoute>(weakRoute.lock());
        if (!route)
            return;
        // The rating key gets no flush in willChangeValueForKey, so the caches are dropped here,
        // between the two notifications, before anyone reads the new rating.
        route->willChangeValueForKey(keyPath);
        route->flushCaches();
        route->didChangeValueForKey(keyPath);
    };
    // The initial trigger runs the callback as soon as a section is observed, so adding sections
    // also flushes the caches.
    constexpr quint64 trigger = HVKeyValueObserverTriggerInitial | HVKeyValueObserverTriggerChange;
    if (!_sectionsObserver) {
        _sectionsObserver = HVKeyValueCollectionObserver::observerOnObjects(distinct, RouteRatingKey, trigger, ratingChanged);
        _sectionsObserver->setTarget(weakRoute);
        // The address serves as the key and the stored pointer keeps the section alive, so an
        // address cannot pass to another section while it is listed.
        for (const auto &section : std::as_const(distinct))
            _observedSections.insert(static_cast<const MRSection *>(section.get()), section);
        return;
    }
    // A route's sections change a few at a time (a merge rewrites long routes thousands of
    // times): only the sections that left are let go and only the new ones observed. The new
    // ones announce their rating at once; when none came, the route still announces that its
    // sections changed, as a new observation of all of them did.
    platform::ObjectList gone;
    for (auto it = _observedSections.begin(); it != _observedSections.end();) {
        // Erasing already yields the next entry, so the iterator is advanced by hand only for
        // sections that stay.
        if (seen.contains(it.key())) {
            ++it;
            continue;
        }
        gone.append(it.value());
        it = _observedSections.erase(it);
    }
    _sectionsObserver->removeObjects(gone);
    bool added = false;
    for (const auto &section : std::as_const(distinct)) {
        const auto *key = static_cast<const MRSection *>(section.get());
        if (!_observedSections.contains(key)) {
            _sectionsObserver->observeObject(section, RouteRatingKey, trigger, ratingChanged);
            _observedSections.insert(key, section);
            added = true;
        }
    }
    if (!added)
        ratingChanged(distinct.first(), RouteRatingKey, QVariant(), QVariant());
}

void MRRoute::observeCheckPoint(const std::shared_ptr<MRRouteCheckPoint> &checkPoint)
{
    // Registers the route itself, not a weak reference, so each call has to be matched by
    // unobserveCheckPoint before the check point is let go.
    if (checkPoint)
        checkPoint->addObserver(this, AltitudeKey);
}

void MRRoute::unobserveCheckPoint(const std::shared_ptr<MRRouteCheckPoint> &checkPoint)
{
    if (checkPoint)
        checkPoint->removeObserver(this, AltitudeKey);
}

void MRRoute::unobserveAllCheckPoints()
{
    // Works from the cached list, so it has to run while that list still exists.
    if (!_cachedCheckPoints)
        return;
    for (const auto &checkPoint : *_cachedCheckPoints)
        unobserveCheckPoint(checkPoint);
}

void MRRoute::observeValueForKeyPath(const QString &keyPath, platform::Object *, const platform::KeyValueChange &change,
                                     void *)
{
    MRRouteExpect(!keyPath.isNull(), "keyPath != nil");
    if (keyPath != AltitudeKey)
        return;
    // Announcing the bounds first flushes the aggregates of the cached tracks, so observers of the
    // ascent read a fresh value. The check points stay, unlike with flushCaches.
    willChangeValueForKey(RouteGeoBoundsKey);
    notifyObserversForKeyPath(RouteAscentKey, change);
    didChangeValueForKey(RouteGeoBoundsKey);
}

// Drops everything derived from the chain and announces nothing; callers wrap it in the
// notifications they need. The check points are unobserved before their list goes. Rating and
// bounds are put back to fixed starting values, the others are emptied.
void MRRoute::flushCaches()
{
    if (_cachedCheckPoints) {
        unobserveAllCheckPoints();
        _cachedCheckPoints.reset();
    }
    flushRoutePointProxiesTrack();
    _cachedArrangedWayPoints.reset();
    _cachedArrangedTrackPoints.reset();
    _cachedArrangedLapMarkers.reset();
    _cachedRating = RatingNotComputed;
    _cachedGeoBounds = HVZeroGeoRect;
    _cachedTrack.reset();
}

// Names only the bounds, whose own list covers the way points, the sections and the track.
QStringList MRRoute::keyPathsForValuesAffectingDistance()
{
    return {RouteGeoBoundsKey};
}

QStringList MRRoute::keyPathsForValuesAffectingGeoBounds()
{
    // Start, end and sections shape the bounds directly; the track key also brings in changes
    // announced for the track alone, such as a new speed.
    return {QStringLiteral("startWayPoint"), QStringLiteral("endWayPoint"), QStringLiteral("name"),
            QStringLiteral("speed"), SectionsKey, TrackKey};
}

QStringList MRRoute::keyPathsForValuesAffectingArrival()
{
    // Speed is listed beside distance because it moves the arrival without changing the length.
    return {DistanceKey, QStringLiteral("speed"), SectionsKey};
}

QStringList MRRoute::keyPathsForValuesAffectingDuration()
{
    return {DistanceKey, QStringLiteral("speed"), SectionsKey};
}
