/*
 * Answers questions about a route: membership, positions, lengths, rating, bounds and texts. Many
 * answers come from a walk that begins at the start way point and steps over section after
 * section, so the direction of travel follows from the walk and not from the sections. Distance
 * and climb come from a track built on first use, duration first from a second track of route
 * point proxies. Both tracks, the rating and the bounds are kept between calls, so a change of the
 * chain has to flush them before the next question.
 */
#include "MRRoute.h"

#include "MRModelShared.h"

#include "Array+HVKitAdditions.h"
#include "HVNotificationObserver.h"
#include "HVTraceLog.h"
#include "MRRoutePoint.h"
#include "MRWorkout.h"
#include "TBDispatchQueue.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/InvalidArgumentException.h"

#include <QHash>
#include <QSet>

#include <cmath>

namespace {

using MRModelShared::Tolerance;
// Minutes of slack that the planned arrival adds to the travel time.
constexpr double ArrivalSlack = 900;
// Each way point that joins more than two distinct sections lowers the rating by this much per
// extra section.
constexpr double JunctionPenalty = -0.25;

} // namespace

// ---- Shape and membership ----

bool MRRoute::isEmpty() const
{
    // One missing part is enough: a route with a start but no sections counts as empty, and so
    // does one with sections but no end.
    return !_startWayPoint || !_endWayPoint || _sections.isEmpty();
}

// A section may occur twice, as on a walk out and back; the third use ends the count with false.
// An empty path passes.
bool MRRoute::validSectionPath(const Sections &path) const
{
    QHash<const MRSection *, int> uses;
    for (const auto &section : path)
        if (++uses[section.get()] > 2)
            return false;
    return true;
}

bool MRRoute::validRoute(bool checkSectionPath)
{
    if (isEmpty())
        return false;
    // Counting the uses is optional, but an empty route fails whatever the flag says.
    if (checkSectionPath && !validSectionPath(_sections))
        return false;
    return validateForConsistency();
}

bool MRRoute::isClosedRoundTrip() const
{
    // Sections are required because a chain emptied by removeLastSection also has its start as its
    // end, without being a round trip.
    return _startWayPoint && _startWayPoint == _endWayPoint && !_sections.isEmpty();
}

bool MRRoute::edgesOnSection(const MRSection *section) const
{
    if (!section)
        return false;
    // A known end decides alone, since the route can only go on from there. With sections but no
    // end the direction is still open, and either end of the first section will do. A bare start
    // is the last resort.
    if (_endWayPoint)
        return sectionContainsWayPoint(*section, _endWayPoint.get());
    if (!_sections.isEmpty()) {
        const auto &first = _sections.first();
        return sectionContainsWayPoint(*section, first->startWayPoint().get())
               || sectionContainsWayPoint(*section, first->endWayPoint().get());
    }
    return sectionContainsWayPoint(*section, _startWayPoint.get());
}

bool MRRoute::isTurnPoint(const MRWayPoint *wayPoint)
{
    const WayPoints sequence = arrangedWayPoints();
    const qsizetype last = sequence.size() - 1;
    // A turn point has the same way point before and after it, as B in A-B-A. The first and last
    // entries lack a neighbour and are skipped; the signed bound also keeps an empty list out of
    // the loop.
    for (qsizetype i = 1; i < last; ++i) {
        if (sequence.at(i).get() == wayPoint && sequence.at(i - 1) == sequence.at(i + 1))
            return true;
    }
    return false;
}

bool MRRoute::containsSection(const MRSection *section) const
{
    return countUsesOfSection(section) > 0;
}

bool MRRoute::containsSequence(const MRSequence *sequence)
{
    const auto own = asSequence();
    return own && own->indexRangeForSubSequence(sequence).length > 0;
}

bool MRRoute::containsRoute(const MRRoute *route)
{
    if (!route || !route->startWayPoint())
        return false;
    // The other route becomes a sequence, so the order of its sections counts and not just their
    // presence. A route without a start is never contained.
    const auto sequence = MRSequence::sequenceWithStart(route->startWayPoint(), route->sections());
    return containsSequence(sequence.get());
}

bool MRRoute::containsWayPoint(const MRWayPoint *wayPoint)
{
    // A null argument has to leave here, as it would otherwise match a missing start in the
    // comparison below.
    if (!wayPoint)
        return false;
    // The two ends are compared first, which spares arranging the way points and also finds the
    // start of a route without sections.
    if (wayPoint == _startWayPoint.get() || wayPoint == lastWayPoint().get())
        return true;
    const WayPoints sequence = arrangedWayPoints();
    return std::any_of(sequence.begin(), sequence.end(),
                       [wayPoint](const std::shared_ptr<MRWayPoint> &entry) { return entry.get() == wayPoint; });
}

std::size_t MRRoute::countUsesOfSection(const MRSection *section) const
{
    return countUsesOfSection(section, _sections);
}

std::size_t MRRoute::countUsesOfSection(const MRSection *section, const Sections &path)
{
    // Compares addresses, so another section along the same course does not count as a use.
    return std::size_t(std::count_if(path.begin(), path.end(),
                                     [section](const std::shared_ptr<MRSection> &entry) { return entry.get() == section; }));
}

std::size_t MRRoute::countUsesOfWayPoint(const MRWayPoint *wayPoint) const
{
    if (_sections.isEmpty())
        return 0;
    // The start is counted apart because the loop looks only at the way point after each section.
    // On A-B-A the answer for A is 2, one for the start and one for the return.
    std::size_t uses = wayPoint == _startWayPoint.get() ? 1 : 0;
    std::shared_ptr<MRWayPoint> current = _startWayPoint;
    for (const auto &section : _sections) {
        // A step that fails leaves current null for the rest of the walk, so nothing behind a
        // break in the chain is counted.
        current = current ? MRSequence::stepOver(*section, current) : nullptr;
        if (current && current.get() == wayPoint)
            ++uses;
    }
    return uses;
}

HVIndexSet MRRoute::indexesForWayPoint(const std::shared_ptr<MRWayPoint> &wayPoint)
{
    return HVKitAdditions::indexSetForObject(arrangedWayPoints(), wayPoint);
}

// ---- Aggregates ----

double MRRoute::distance()
{
    // May build the whole track on the first call. Here, as in ascent and descent, a route without
    // a track answers 0.
    const auto routeTrack = track();
    return routeTrack ? routeTrack->distance() : 0;
}

double MRRoute::ascent()
{
    const auto routeTrack = track();
    return routeTrack ? routeTrack->ascent() : 0;
}

double MRRoute::descent()
{
    const auto routeTrack = track();
    return routeTrack ? routeTrack->descent() : 0;
}

double MRRoute::duration()
{
    // Times held by the proxies track come first. Without them the duration is distance over
    // speed, for example 9000 m at 2.5 m/s giving 3600 s; a speed close to zero gives 0 instead of
    // a division.
    if (const auto proxiesTrack = routePointProxiesTrack()) {
        const double timed = proxiesTrack->duration();
        if (timed > 0)
            return timed;
    }
    const double metresPerSecond = speed();
    if (std::fabs(metresPerSecond) < Tolerance)
        return 0;
    return distance() / metresPerSecond;
}

platform::Date MRRoute::arrival()
{
    // Counted in seconds from the moment of the call, so the answer moves on with the clock: a
    // duration of 3600 puts the arrival 4500 seconds from now.
    return platform::Date::now().addingTimeInterval(duration() + ArrivalSlack);
}

double MRRoute::rating()
{
    if (_cachedRating != RatingNotComputed && _cachedRating >= -100)
        return _cachedRating;
    double weighted = 0;
    double total = 0;
    for (const auto &section : _sections) {
        // Sections without a positive rating stay out of both sums and so do not pull the mean
        // down. A rating of 4 over 3000 m and one of 2 over 1000 m give 14000 / 4000 = 3.5.
        if (section->rating() > 0) {
            const double length = section->distance();
            weighted += double(section->rating()) * length;
            total += length;
        }
    }
    double result = 0;
    // Without any rated length the result stays 0, and no junction is charged either.
    if (std::fabs(total) >= Tolerance) {
        result = weighted / total;
        const WayPoints sequence = arrangedWayPoints();
        for (const auto &wayPoint : sequence) {
            if (wayPoint == _startWayPoint || wayPoint == _endWayPoint)
                continue;
            // Counts distinct sections, so going out and back over one adds nothing. A way point
            // joining four costs 2 * -0.25 = -0.5 for each time it appears among the arranged way
            // points; the route's start and end are exempt.
            const std::size_t joined = std::size_t(sectionsContainingWayPoint(wayPoint.get()).size());
            if (joined >= 3)
                result += double(joined - 2) * JunctionPenalty;
        }
    }
    _cachedRating = result;
    return result;
}

GeoRect MRRoute::geoBounds()
{
    if (isEmpty())
        return HVZeroGeoRect;
    // The zero rectangle doubles as the mark for not yet computed: one corner other than zero is
    // enough to take the kept bounds.
    if (!HVIsZeroGeoPoint(_cachedGeoBounds.botLeft) || !HVIsZeroGeoPoint(_cachedGeoBounds.topRight))
        return _cachedGeoBounds;
    GeoRect bounds = HVUnionGeoRect(HVZeroGeoRect, _startWayPoint->geoBounds());
    for (const auto &section : _sections)
        bounds = HVUnionGeoRect(bounds, section->geoBounds());
    _cachedGeoBounds = bounds;
    return bounds;
}

// ---- Sections ----

std::size_t MRRoute::lastSectionIndex() const
{
    // The empty chain is answered apart because 0 - 1 would wrap round to a huge unsigned index.
    return _sections.isEmpty() ? NSNotFound : sectionsCount() - 1;
}

// An empty route gives null for any index. Otherwise an index past the end throws: with three
// sections, index 3 is refused and the message names the range 0 to 2.
std::shared_ptr<MRSection> MRRoute::sectionAtIndex(std::size_t index) const
{
    if (_sections.isEmpty())
        return nullptr;
    // Comes before the range check, since this value is a marker for the last section and not a
    // position.
    if (index == LastSectionIndex)
        return _sections.last();
    if (index >= sectionsCount())
        throw platform::Exception(QStringLiteral("NSRangeException"),
                                  QStringLiteral("index %1 beyond bounds [0 .. %2]").arg(index).arg(sectionsCount() - 1));
    return _sections.at(qsizetype(index));
}

std::shared_ptr<MRSection> MRRoute::sectionAtDistance(double distance) const
{
    double sum = 0;
    for (const auto &section : _sections) {
        sum += section->distance();
        // The far end of a section still belongs to it. With lengths of 100 and 50, a distance of
        // 100 gives the first section, 120 the second and 151 null; 0 or less gives the first.
        if (sum >= distance)
            return section;
    }
    return nullptr;
}

std::shared_ptr<MRSection> MRRoute::sectionAtTrackPointIndex(std::size_t index) const
{
    std::size_t count = 0;
    for (const auto &section : _sections) {
        count += section->trackPointCount();
        if (count >= index)
            return section;
    }
    return nullptr;
}

std::shared_ptr<MRSection> MRRoute::sectionContainingWayPoint(const MRWayPoint *wayPoint) const
{
    // The first hit in chain order wins, although a way point between two sections belongs to
    // both.
    for (const auto &section : _sections)
        if (sectionContainsWayPoint(*section, wayPoint))
            return section;
    return nullptr;
}

MRRoute::Sections MRRoute::sectionsContainingWayPoint(const MRWayPoint *wayPoint) const
{
    Sections found;
    // Lists a section once even if the route uses it twice, in the order of first use. The
    // junction penalty in rating depends on this.
    QSet<const MRSection *> seen;
    for (const auto &section : _sections) {
        if (!seen.contains(section.get()) && sectionContainsWayPoint(*section, wayPoint)) {
            seen.insert(section.get());
            found.append(section);
        }
    }
    return found;
}

std::shared_ptr<MRSection> MRRoute::sectionParallelToSection(const MRSection *section) const
{
    for (const auto &candidate : _sections)
        if (candidate->isParallelWith(section))
            return candidate;
    return nullptr;
}

// The occurrence counts from 0. On A-B-C-B-D, occurrence 0 of B gives the section to C and
// occurrence 1 the section to D. A higher number falls back to the last one found. A way point met
// only at the end of the route has no section after it and gives null.
std::shared_ptr<MRSection> MRRoute::sectionFollowingWayPoint(const MRWayPoint *wayPoint, std::size_t occurrence) const
{
    std::shared_ptr<MRSection> following;
    std::size_t seen = 0;
    std::shared_ptr<MRWayPoint> current = _startWayPoint;
    for (const auto &section : _sections) {
        if (!current)
            break;
        if (current.get() == wayPoint) {
            following = section;
            if (seen++ == occurrence)
                return section;
        }
        current = MRSequence::stepOver(*section, current);
    }
    return following;
}

// ---- Way points ----

std::shared_ptr<MRWayPoint> MRRoute::wayPointAtIndex(std::size_t index) const
{
    if (_sections.isEmpty())
        return nullptr;
    if (index == 0)
        return _startWayPoint;
    // A chain of n sections has n + 1 way points, so index n is still valid. Beyond it the answer
    // is null, where sectionAtIndex would throw.
    if (index > sectionsCount())
        return nullptr;
    std::shared_ptr<MRWayPoint> current = _startWayPoint;
    for (std::size_t i = 0; i < index && current; ++i)
        current = MRSequence::stepOver(*_sections.at(qsizetype(i)), current);
    return current;
}

std::size_t MRRoute::firstIndexOfWayPoint(const MRWayPoint *wayPoint) const
{
    if (_sections.isEmpty())
        return NSNotFound;
    if (wayPoint == _startWayPoint.get())
        return 0;
    std::shared_ptr<MRWayPoint> current = _startWayPoint;
    for (qsizetype i = 0; i < _sections.size() && current; ++i) {
        current = MRSequence::stepOver(*_sections.at(i), current);
        // Stepping over section i arrives at way point i + 1, hence the added one. A break in the
        // chain ends the search with NSNotFound.
        if (current && current.get() == wayPoint)
            return std::size_t(i) + 1;
    }
    return NSNotFound;
}

std::size_t MRRoute::indexOfLastWayPoint() const
{
    // One more than lastSectionIndex, as the last way point lies behind the last section.
    return _sections.isEmpty() ? NSNotFound : sectionsCount();
}

std::size_t MRRoute::indexOfWayPoint(const MRWayPoint *wayPoint, int direction) const
{
    if (direction == NSPositionBeginning) {
        // Finds the start even when the route has no sections, a case in which
        // firstIndexOfWayPoint answers NSNotFound.
        if (wayPoint && wayPoint == _startWayPoint.get())
            return 0;
        return firstIndexOfWayPoint(wayPoint);
    }
    if (direction == NSPositionEnd) {
        if (wayPoint && wayPoint == _endWayPoint.get())
            return sectionsCount();
        // Walks backwards from the end. Stepping back over section i arrives at way point i, so
        // nothing is added to the index here. On A-B-C-B the search for B gives 3 from the end and
        // 1 from the beginning.
        std::shared_ptr<MRWayPoint> current = _endWayPoint;
        for (qsizetype i = _sections.size() - 1; i >= 0 && current; --i) {
            current = MRSequence::stepOver(*_sections.at(i), current);
            if (current && current.get() == wayPoint)
                return std::size_t(i);
        }
        return NSNotFound;
    }
    // Any other direction is a caller's error and throws, so it cannot be mistaken for a way point
    // that was not found.
    throw platform::InvalidArgumentException(
        QStringLiteral("direction must be of value NSPositionBeginning or NSPositionEnd"));
}

bool MRRoute::wayPoint(const MRWayPoint *a, const MRWayPoint *b)
{
    if (!_startWayPoint)
        hvdebug::fail(HV_CHECK_SITE(true), "operation on invalid route");
    // True when the walk comes to a at some distance after b. If a is not reached, the distance is
    // -1 and the answer false.
    return distanceFromWayPoint(b, a) > 0;
}

// Measures from the first visit to a up to the next visit to b, in walking direction only. With
// A-B of 100 and B-C of 50, A to C gives 150 and C to A gives -1, the answer for not reached.
double MRRoute::distanceFromWayPoint(const MRWayPoint *a, const MRWayPoint *b)
{
    MRRouteExpect(validateForConsistency(), "[self validateForConsistency]");
    if (_sections.isEmpty())
        return b == _startWayPoint.get() ? 0 : -1;
    double sum = 0;
    bool counting = false;
    std::shared_ptr<MRWayPoint> current = _startWayPoint;
    for (const auto &section : _sections) {
        if (!current)
            break;
        if (current.get() == a)
            counting = true;
        // The step comes before the test for b, so equal arguments give the length of the loop
        // back to that way point and not 0.
        current = MRSequence::stepOver(*section, current);
        if (counting) {
            sum += section->distance();
            if (current && current.get() == b)
                return sum;
        }
    }
    // Gets here without having reached b from a. If the route ends at b, a was not met before it
    // and the sum is still 0, so the last way point is at distance 0 from itself.
    return current && current.get() == b ? sum : -1;
}

bool MRRoute::segmentIsLockedFromWayPoint(const MRWayPoint *a, const MRWayPoint *b) const
{
    if (!lockedWayPoint)
        return false;
    bool inside = false;
    std::shared_ptr<MRWayPoint> current = _startWayPoint;
    for (const auto &section : _sections) {
        if (!current)
            break;
        if (current.get() == a)
            inside = true;
        // Tested before the step, so a locked a counts, while a locked b does not, because the
        // walk returns on arriving there. On A-B-C from A to C, a lock on A or B holds the segment
        // and one on C does not.
        if (inside && current == lockedWayPoint)
            return true;
        current = MRSequence::stepOver(*section, current);
        if (inside && current && current.get() == b)
            return false;
    }
    return false;
}

// ---- Derived tracks ----

std::shared_ptr<MRTrack> MRRoute::track()
{
    // Only a finished track is kept; a call that ends in null tries again next time.
    if (_cachedTrack)
        return _cachedTrack;
    if (isEmpty())
        return nullptr;
    // A recording's route of a hundred thousand points is measured for the import list long
    // before anything reads its points.
    if (auto routeTrack = trackSharingSectionCoordinates()) {
        routeTrack->setScale(firstSection()->scale());
        _cachedTrack = routeTrack;
        return routeTrack;
    }
    const MRTrack::TrackPoints points = arrangedTrackPoints();
    if (points.isEmpty())
        return nullptr;
    auto routeTrack = MRTrack::trackWithCopiedTrackPoints(points);
    // The points are copies, so dropping their ordered aggregates leaves the sections' own track
    // points as they were.
    routeTrack->removeTrackPointsOrderedAggregates();
    routeTrack->setScale(firstSection()->scale());
    _cachedTrack = routeTrack;
    return routeTrack;
}

// Null means only that the coordinates cannot be shared, and track then copies the points one by
// one.
std::shared_ptr<MRTrack> MRRoute::trackSharingSectionCoordinates()
{
    // One section alone can lend its block unchanged; several would have to be joined. While a
    // sequence mutation is open, nothing is shared.
    if (_sections.size() != 1 || _sequenceMutationStack > 0 || !_startWayPoint)
        return nullptr;
    const MRSectionPtr &section = _sections.first();
    const std::shared_ptr<MRTrack> &sectionTrack = section->track();
    // The walk must run the way the block is stored. A section entered from its other end would
    // need its points in reverse order.
    if (!sectionTrack || !sectionTrack->hasSharedCoordinates() || !section->isWayPointAtOrigin(_startWayPoint.get()))
        return nullptr;
    const MRTrack::CoordinateBlock block = sectionTrack->coordinateBlock();
    const std::size_t count = block.size();
    if (count < 2)
        return nullptr;
    // The arranged points begin and end with the route's way points, and a copy of a point
    // without coordinates is left out: only where neither changes anything are the copies the
    // block's.
    const auto end = section->opositeWayPoint(_startWayPoint);
    if (!end || MRTrackPoint::coordinateOnlyGeoPoint(_startWayPoint.get()) != block.at(0)
        || MRTrackPoint::coordinateOnlyGeoPoint(end.get()) != block.at(count - 1))
        return nullptr;
    // A single point that is invalid or has a zero longitude or latitude rules out sharing for the
    // whole block.
    for (std::size_t i = 0; i < count; ++i) {
        const GeoPoint p = block.at(i);
        if (!(HVIsValidWGSGeoPoint(p) && p.lon != 0 && p.lat != 0))
            return nullptr;
    }
    // Copies without time or distance: what removing a copy's ordered aggregates leaves.
    auto routeTrack = std::make_shared<MRTrack>();
    routeTrack->setCoordinateCopies(std::nullopt, block, NSMakeRange(0, count));
    routeTrack->updateOwner();
    return routeTrack;
}

std::shared_ptr<MRTrack> MRRoute::routePointProxiesTrack()
{
    if (!_startWayPoint || _sections.isEmpty())
        return nullptr;
    if (_routePointProxiesTrack)
        return _routePointProxiesTrack;
    const MRTrack::TrackPoints proxies = arrangedRoutePointProxies();
    if (proxies.isEmpty())
        return nullptr;
    // The member is set before the timing is worked out, so a call that comes back into this
    // method meanwhile gets this track and does not build a second one.
    _routePointProxiesTrack = MRTrack::trackWithTrackPoints(proxies);
    _routePointProxiesTrack->updateTrackPointCourse();
    if (_workout && _workout->duration() > 0) {
        platform::Error updateError;
        // A failed timing does not cost the route its track: the error is traced, debug mode stops
        // on it, and the track is returned all the same.
        if (!updateTimingWithWorkout(_workout, &updateError)) {
            HVTrace(QStringLiteral("%1 %2 %3")
                        .arg(QStringLiteral("updateError"),
                             QString::asprintf("%p", static_cast<const void *>(&updateError)), updateError.description()));
            HVTrace(QStringLiteral("%1 %2 %3")
                        .arg(QStringLiteral("self.workout"),
                             QString::asprintf("%p", static_cast<const void *>(_workout.get())), _workout->description()));
            if (platform::debugEnabled() && !updateError.isNull())
                hvdebug::fail(HV_CHECK_SITE(true), "#ensure failed for updateError == nil");
        }
    }
    // Observation starts after the course and the workout's timing are in place, so changes they
    // make to the track's values are not passed on by the route.
    updateRoutePointProxiesTrackObservation();
    // The exchange empties the member, so a waiting timing is applied once. It comes after the
    // workout's timing and therefore has the last word.
    if (const auto timing = std::exchange(_pendingSpeedTiming, std::nullopt))
        _routePointProxiesTrack->updateTrackPointTimingWithStartTime(timing->startTime, timing->speed);
    return _routePointProxiesTrack;
}

void MRRoute::flushRoutePointProxiesTrack()
{
    // A waiting timing goes too, even if no track was built yet; otherwise it would be applied to
    // the next one.
    _pendingSpeedTiming.reset();
    if (_routePointProxiesTrack) {
        _routePointProxiesTrack->dispose();
        _routePointProxiesTrack.reset();
    }
    // With the track gone, this call only takes down the observer that was bound to it.
    updateRoutePointProxiesTrackObservation();
}

void MRRoute::updateRoutePointProxiesTrackObservation()
{
    // The old observer goes first, so a route has at most one and none stays tied to a replaced
    // track.
    if (_routePointProxyTrackObserver) {
        _routePointProxyTrackObserver->dispose();
        _routePointProxyTrackObserver.reset();
    }
    if (!_routePointProxiesTrack)
        return;
    // A track built on another queue is left unobserved.
    if (!TBDispatchQueue::mainQueue()->isCurrentDispatchQueue())
        return;
    _routePointProxyTrackObserver = HVNotificationObserver::observerWithObject(_routePointProxiesTrack);
    // The route owns the observer, so a strong pointer in its block would keep the route alive
    // through its own member.
    const std::weak_ptr<platform::Object> weakRoute = weak_from_this();
    _routePointProxyTrackObserver->observeName(MRTrack::AggregateValuesChangedNotification,
                                               [weakRoute](const platform::Notification &notification) {
                                                   if (const auto route = std::static_pointer_cast<MRRoute>(weakRoute.lock()))
                                                       route->routePointProxiesTrackChangedNotifiation(notification);
                                               });
}

void MRRoute::routePointProxiesTrackChangedNotifiation(const platform::Notification &)
{
    // The pair encloses no change made here; it just tells those who watch the bounds to read them
    // again.
    willChangeValueForKey(QStringLiteral("geoBounds"));
    didChangeValueForKey(QStringLiteral("geoBounds"));
}

std::shared_ptr<MRRoutePoint> MRRoute::routePointAtDistance(double distance)
{
    const auto proxiesTrack = routePointProxiesTrack();
    if (!proxiesTrack)
        return nullptr;
    const std::size_t index = proxiesTrack->indexOfTrackPointAtDistance(distance);
    if (index == NSNotFound)
        return nullptr;
    const auto routePoint = std::dynamic_pointer_cast<MRRoutePoint>(proxiesTrack->trackPointAtIndex(index));
    if (!routePoint) {
        hvdebug::fail(HV_CHECK_SITE(true), "MRRoute:routePointAtDistance is not of class MRRoutePoint");
        return nullptr;
    }
    // A route point lying at the asked distance is returned itself, so the caller shares it with
    // the track. Anywhere else a new point is made from the track's position there; it carries the
    // asked distance and does not belong to the track.
    if (std::fabs(routePoint->distance() - distance) < Tolerance)
        return routePoint;
    auto point = MRRoutePoint::routePointWithGeoPoint(proxiesTrack->geoPointAtDistance(distance));
    point->setDistance(distance);
    return point;
}

// ---- Texts ----

QString MRRoute::searchableString()
{
    // Gives for example "rte:Loop, wp:Hut, wp:Lake". Way points without a name add nothing, and
    // one that is arranged twice appears twice.
    QString text = QStringLiteral("rte:") + _name;
    for (const auto &wayPoint : arrangedWayPoints())
        if (wayPoint && !wayPoint->name().isEmpty())
            text += QStringLiteral(", wp:") + wayPoint->name();
    return text;
}

QString MRRoute::shortDescription() const
{
    // All values go into a single arg call, which fills the places in one pass, so a percent sign
    // and digit inside the name are not taken for a place.
    QString text = QStringLiteral("<%1 %2> name:%3 \nstart: %4\n")
                       .arg(className(), QString::asprintf("%p", static_cast<const void *>(this)), _name,
                            QString::asprintf("%p", static_cast<const void *>(_startWayPoint.get())));
    for (const auto &section : _sections)
        text += QStringLiteral(" %1\n").arg(section->shortDescription());
    text += QString::asprintf("last: %p", static_cast<const void *>(_endWayPoint.get()));
    return text;
}

QString MRRoute::longDescription() const
{
    QString lines;
    std::shared_ptr<MRWayPoint> current = _startWayPoint;
    // Once a section does not touch the way point reached so far, the walk stops there. That line
    // and all later ones carry the error mark and repeat the last way point that was still
    // reached.
    bool broken = false;
    for (qsizetype i = 0; i < _sections.size(); ++i) {
        const auto &section = _sections.at(i);
        if (!broken && !sectionContainsWayPoint(*section, current.get()))
            broken = true;
        if (!broken)
            current = MRSequence::stepOver(*section, current);
        lines += QStringLiteral("%1: %2 >> %3%4\n")
                     .arg(i)
                     .arg(section->shortDescription(), QString::asprintf("%p", static_cast<const void *>(current.get())),
                          broken ? QStringLiteral("#ERROR") : QString());
    }
    return QStringLiteral("\n# <MRRoute: %1> start: %2 end: %3\n%4")
        .arg(QString::asprintf("%p", static_cast<const void *>(this)),
             QString::asprintf("%p", static_cast<const void *>(_startWayPoint.get())),
             QString::asprintf("%p", static_cast<const void *>(_endWayPoint.get())), lines);
}

QString MRRoute::description() const
{
    // The const is cast away because the derived tracks are built on demand, so describing a route
    // can build and keep them.
    auto *route = const_cast<MRRoute *>(this);
    const auto proxiesTrack = route->routePointProxiesTrack();
    const qsizetype arranged = route->arrangedTrackPoints().size();
    return QStringLiteral("# <MRRoute: %1>").arg(QString::asprintf("%p", static_cast<const void *>(this)))
           + QStringLiteral("\n identifier:%1").arg(identifier()) + QStringLiteral("\n name:%1").arg(name())
           + QString::asprintf("\n distance: %.2f start: %p", route->distance(),
                               static_cast<const void *>(_startWayPoint.get()))
           + QStringLiteral("\n sections:%1").arg(_sections.size())
           + QStringLiteral("\n arrangedTrackPoints:%1").arg(arranged)
           + QStringLiteral("\n track:%1").arg(proxiesTrack ? qsizetype(proxiesTrack->count()) : 0) + QStringLiteral("\n")
           + longDescription();
}
