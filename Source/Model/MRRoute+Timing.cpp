// The route in travel order: its way points, track points, timed route points, turn-by-turn
// check points and distance markers, the timing of the route points from a recorded workout, and
// the queries that read the arranged track.

#include "MRRoute.h"

#include "MRModelShared.h"
#include "MRRouteCheckPoint.h"
#include "MRRoutePoint.h"
#include "MRSection.h"
#include "MRSequence.h"
#include "MRTrack.h"
#include "MRWayPoint.h"
#include "MRWorkout.h"

#include "Error+HVKitAdditions.h"
#include "HVDebug.h"
#include "HVTraceLog.h"
#include "HVUserDefaults.h"

#include "Platform/Foundation/Exception.h"

#include <QDebug>

#include <cmath>
#include <exception>
#include <functional>

namespace {

// Lap markers stand every kilometre in metric units and every mile otherwise (the mile as the
// single-precision value the markers have always used).
constexpr double MetricLapMarkerSpacing = 1000.0;
constexpr double ImperialLapMarkerSpacing = 1609.343994;

// The error code of a workout that cannot time the route.
constexpr qint64 InvalidWorkoutErrorCode = 1000;

using MRModelShared::Tolerance;

// The turn from one section to the next by the angle between them (degrees, 0 … 360), and the
// state it gives the way point at the turn: right turns below 150°, straight on up to 210°, left
// turns above.
struct Turn
{
    QString sign;
    std::int32_t state; // MRWayPointStateNone leaves the way point's state as it is
    bool compact;       // kept in compact lists
};

// The limits are tested in rising order and each upper limit is exclusive, so an angle on a limit
// belongs to the next range: 150 gives straight on and 210 gives a slight left. An angle of 95
// fails the test for 60, passes the one for 120 and becomes a plain right turn that compact lists
// keep.
Turn turnForAngle(double angle)
{
    if (angle < 60)
        return {MRRouteCheckPoint::SharpRightSign, MRWayPoint::MRWayPointStateTurnRight, false};
    if (angle < 120)
        return {MRRouteCheckPoint::RightSign, MRWayPoint::MRWayPointStateTurnRight, true};
    if (angle < 150)
        return {MRRouteCheckPoint::SlightRightSign, MRWayPoint::MRWayPointStateTurnRight, true};
    if (angle < 210)
        return {MRRouteCheckPoint::StraightSign, MRWayPoint::MRWayPointStateNone, false};
    if (angle < 240)
        return {MRRouteCheckPoint::SlightLeftSign, MRWayPoint::MRWayPointStateTurnLeft, true};
    if (angle < 300)
        return {MRRouteCheckPoint::LeftSign, MRWayPoint::MRWayPointStateTurnLeft, true};
    // Takes what no test above accepted: angles from 300 up, and also NaN, for which every
    // comparison is false.
    return {MRRouteCheckPoint::SharpLeftSign, MRWayPoint::MRWayPointStateTurnLeft, false};
}

// An object's address as the trace lines show it ("%p").
QString addressText(const void *object)
{
    // Lower-case hexadecimal without padding; a null pointer reads as 0x0.
    return QStringLiteral("0x%1").arg(quintptr(object), 0, 16);
}

} // namespace

// ---- Arranged lists ----

MRRoute::WayPoints MRRoute::arrangedWayPoints()
{
    if (_cachedArrangedWayPoints)
        return *_cachedArrangedWayPoints;
    // Empty only when there is neither a start nor a section. A start alone gives a list of one,
    // and sections without a start give a list whose first entry is null, so callers have to test
    // the entries.
    if (!_startWayPoint && _sections.isEmpty())
        return {};
    WayPoints wayPoints{_startWayPoint};
    // Walks the chain by asking each section for the end opposite to where the walk stands, so the
    // direction a section is stored in does not matter. Sections A-B, C-B and C-D from A give A,
    // B, C, D: one entry more than there are sections.
    std::shared_ptr<MRWayPoint> at = _startWayPoint;
    for (const MRSectionPtr &section : _sections) {
        at = section->opositeWayPoint(at);
        wayPoints.append(at);
    }
    // Stays valid until flushCaches drops it, which the setters of the start and end way points
    // do.
    _cachedArrangedWayPoints = wayPoints;
    return wayPoints;
}

MRTrack::TrackPoints MRRoute::arrangedTrackPoints()
{
    // While sections are being exchanged, between the will and did notifications, start and chain
    // may not fit together yet. Readers get an empty list then, and nothing is cached.
    if (_sections.isEmpty() || _sequenceMutationStack > 0)
        return {};
    if (_cachedArrangedTrackPoints) {
        if (_cachedArrangedTrackPoints->isEmpty())
            hvdebug::compareIntegers(sectionsCount(), 0, std::equal_to<long long>(), "[self sectionsCount]", "==", "0",
                                     HV_CHECK_SITE(true));
        return *_cachedArrangedTrackPoints;
    }
    MRTrack::TrackPoints points{_startWayPoint};
    std::shared_ptr<MRWayPoint> at = _startWayPoint;
    for (const MRSectionPtr &section : _sections) {
        const MRTrack::TrackPoints sectionPoints = section->trackPointsFromEdge(at);
        // A section with fewer than two points has no ends to cut off below. The whole result is
        // given up rather than returned with a gap, and since it is not cached the next call tries
        // again.
        if (sectionPoints.size() < 2)
            return {};
        // The section's own first and last points are left out because the way points take their
        // places, which puts each joint into the list once. Sections of 4 and 3 points give 1 + (2
        // + 1) + (1 + 1) = 6 entries.
        points.append(sectionPoints.mid(1, sectionPoints.size() - 2));
        at = section->opositeWayPoint(at);
        points.append(at);
    }
    _cachedArrangedTrackPoints = points;
    return points;
}

MRTrack::TrackPoints MRRoute::arrangedRoutePointProxies()
{
    if (_sections.isEmpty())
        return {};
    // The last section's scale is applied to the proxies of the whole route.
    const double scale = _sections.last()->scale();
    const double travelSpeed = speed();

    // Every section of the walk in travel direction: those walked from their end way point as
    // reversed copies.
    const MRSequencePtr sequence = MRSequence::sequenceWithStart(_startWayPoint);
    if (!sequence)
        return {};
    std::shared_ptr<MRWayPoint> at = _startWayPoint;
    for (const MRSectionPtr &section : _sections) {
        // The copy keeps the route's own section as it is, while the loop over the sequence below
        // can read every section from its first point to its last.
        const bool forward = section->isWayPointAtOrigin(at.get());
        sequence->appendSection(forward ? section : MRSection::sectionWithReversedSection(*section));
        at = section->opositeWayPoint(at);
    }

    MRTrack::TrackPoints proxies;
    std::shared_ptr<MRRoutePoint> previous;
    // Proxies have to be appended in travel order, since each one is linked to the proxy made just
    // before it. The first has no predecessor and gets null.
    const auto append = [&](const std::shared_ptr<MRTrackPoint> &original) {
        auto proxy = MRRoutePoint::createAsProxy(original);
        proxy->appendTo(previous.get(), travelSpeed, scale);
        proxies.append(proxy);
        previous = std::move(proxy);
    };
    for (const MRSectionPtr &section : sequence->path()) {
        append(section->startWayPoint());
        // The last point of a section is skipped because the next section begins with the same way
        // point; only the end of the whole sequence is added after the loop. Sections of 4 and 3
        // points give 3 + 2 + 1 = 6 proxies.
        const std::size_t last = section->indexOfLastTrackPoint();
        for (std::size_t index = 1; index < last; ++index)
            append(section->trackPointAtIndex(index));
    }
    append(sequence->end());
    return proxies;
}

MRRoute::CheckPoints MRRoute::arrangedRouteCheckPointsWithCompact(bool compact)
{
    // An empty cached list does not count as an answer and is built again, as is one made with the
    // other compact flag.
    if (_cachedCheckPoints && !_cachedCheckPoints->isEmpty() && _cachedCheckPointsCompactState == compact)
        return *_cachedCheckPoints;
    if (isEmpty())
        return {};
    const std::shared_ptr<MRTrack> proxiesTrack = routePointProxiesTrack();
    if (!proxiesTrack)
        return {};
    // A list built with the other flag is no longer watched.
    if (_cachedCheckPoints) {
        // Has to come before the reset, because it finds the observed check points through the
        // cached list.
        unobserveAllCheckPoints();
        _cachedCheckPoints.reset();
    }

    CheckPoints checkPoints;
    // An exception ends the walk but not the call: the check points appended so far are still
    // cached and returned.
    try {
        const MRRoutePtr route = self();
        // Times on the track are absolute; subtracting this one makes each check point's time
        // count from the start of the route.
        const double t0 = proxiesTrack->geoPointAtDistance(0).time;
        auto previous = MRRouteCheckPoint::checkPointWithWayPoint(_startWayPoint, route);
        // The start stands where the timed track begins: time 0 from the route's start.
        previous->setTime(proxiesTrack->geoPointAtDistance(0).time - t0);
        previous->setDirectionSign(MRRouteCheckPoint::StraightSign);
        checkPoints.append(previous);
        observeCheckPoint(previous);

        double distanceSoFar = 0;
        for (qsizetype index = 0; index < _sections.size(); ++index) {
            const MRSectionPtr &section = _sections.at(index);
            if (section->track())
                section->track()->updateTrackPointCourse();
            auto checkPoint =
                MRRouteCheckPoint::checkPointWithWayPoint(section->opositeWayPoint(previous->wayPoint()), route);
            // Adds up section lengths, so the time is looked up at the distance from the start.
            // Sections of 300 and 500 metres put their check points at 300 and 800.
            distanceSoFar += section->distance();
            checkPoint->setDistance(distanceSoFar);
            checkPoint->setTime(proxiesTrack->geoPointAtDistance(distanceSoFar).time - t0);
            previous->setFollowingSection(section);
            previous->setFollowingCheckPoint(checkPoint);
            checkPoint->setPreviousSection(section);
            checkPoint->setPreviousCheckPoint(previous);
            previous = checkPoint;

            // Only a joint between two sections has a turn. The final check point gets no sign
            // here and skips the compact filter, so the finish is in every list built without an
            // exception.
            if (index + 1 < _sections.size()) {
                const Turn turn = turnForAngle(section->arcToSection(_sections.at(index + 1).get()));
                checkPoint->setDirectionSign(turn.sign);
                if (turn.state != MRWayPoint::MRWayPointStateNone)
                    checkPoint->wayPoint()->setState(turn.state);
                // Straight on and sharp turns are left out of compact lists, but stay linked.
                if (compact && !turn.compact)
                    continue;
            }
            checkPoints.append(checkPoint);
            observeCheckPoint(checkPoint);
        }
    } catch (const std::exception &exception) {
        qWarning().noquote() << QStringLiteral("# %1 (%2) %3 catched exception %4")
                                    .arg(className(), name(), QStringLiteral("arrangedRouteCheckPointsWithCompact:"),
                                         QString::fromUtf8(exception.what()));
    }
    // Must hold exactly the check points observed above, since flushCaches uses this list to stop
    // observing them.
    _cachedCheckPoints = checkPoints;
    _cachedCheckPointsCompactState = compact;
    return checkPoints;
}

MRTrack::TrackPoints MRRoute::arrangedRoutePoints()
{
    // Without a proxies track the answer is an empty list, not a failure.
    const std::shared_ptr<MRTrack> proxiesTrack = routePointProxiesTrack();
    return proxiesTrack ? proxiesTrack->trackPoints() : MRTrack::TrackPoints{};
}

MRRoute::RoutePoints MRRoute::arrangedLapMarkers()
{
    if (_cachedArrangedLapMarkers && !_cachedArrangedLapMarkers->isEmpty())
        return *_cachedArrangedLapMarkers;
    // The markers count in the units every distance on screen is shown in.
    const double spacing = HVUserDefaultsIsMetric() ? MetricLapMarkerSpacing : ImperialLapMarkerSpacing;
    const double routeDistance = distance();
    // Written as a negation so that a NaN distance also ends here. A route exactly one spacing
    // long gets no marker.
    if (!(routeDistance > spacing))
        return {};
    const std::shared_ptr<MRTrack> routeTrack = track();
    RoutePoints markers;
    // The end is exclusive, so no marker falls on the finish: with a spacing of 1000, a route of
    // 2500 metres gets markers at 1000 and 2000, one of 2000 metres only at 1000.
    for (double at = spacing; at < routeDistance; at += spacing) {
        // Without a track the markers keep this default position but still carry their distance.
        GeoPoint position{};
        if (routeTrack)
            position = routeTrack->geoPointAtDistance(at);
        auto marker = MRRoutePoint::routePointWithGeoPoint(position);
        marker->setDistance(at);
        markers.append(marker);
    }
    if (!markers.isEmpty())
        _cachedArrangedLapMarkers = markers;
    return markers;
}

// ---- Timing from a workout ----

bool MRRoute::updateTimingWithWorkout(const std::shared_ptr<MRWorkout> &workout, platform::Error *error)
{
    // True here means there was nothing to do, not that times were written. The same holds for a
    // missing or empty proxies track and for a workout of zero duration.
    if (!workout)
        return true;
    const std::shared_ptr<MRTrack> proxiesTrack = routePointProxiesTrack();
    if (!proxiesTrack || proxiesTrack->isEmpty() || workout->duration() == 0)
        return true;
    const double routeDistance = proxiesTrack->distance();
    // A route without length is passed over quietly in normal use. With debugging enabled it goes
    // on, so that the traces and the failure below report it.
    if (!platform::debugEnabled() && routeDistance <= 0)
        return true;
    // Only traces; a length above zero but below the tolerance is still timed.
    if (routeDistance < Tolerance) {
        HVTrace(QStringLiteral("%1 %2 %3")
                    .arg(QStringLiteral("self.routePointProxiesTrack"), addressText(proxiesTrack.get()),
                         proxiesTrack->description()));
        HVTrace(QStringLiteral("%1 %2 %3")
                    .arg(QStringLiteral("self.routePointProxiesTrack.trackPoints"),
                         addressText(proxiesTrack.get()), QString::number(proxiesTrack->count())));
    }
    // Guards the division below, and the negation catches a NaN length as well.
    if (!(routeDistance > 0)) {
        hvdebug::fail(HV_CHECK_SITE(true), hvdebug::comparisonText("self.routePointProxiesTrack.distance", ">", ".0",
                                                                   static_cast<long long>(routeDistance), 0));
        return false;
    }

    const double workoutDistance = workout->distance();
    // The one failure that fills the caller's error; the other returns of false leave it
    // untouched.
    if (std::isinf(workoutDistance)) {
        if (error)
            *error = HVKitAdditions::errorForApplicationDomainWithCode(
                InvalidWorkoutErrorCode, QStringLiteral("invalid workout"), QStringLiteral("invalid distance"));
        return false;
    }
    // A NaN distance would make the factor NaN and with it every position looked up in the
    // workout.
    if (!MRRouteExpect(!std::isnan(workoutDistance), "!isnan([self.workout distance])"))
        return false;

    // Route and recording seldom have the same length, so positions are stretched in proportion.
    // With a workout of 10500 metres on a route of 10000 the factor is 1.05, and the point at 2000
    // takes its time from the workout at 2100.
    const double factor = workoutDistance / routeDistance;
    for (const std::shared_ptr<MRTrackPoint> &point : proxiesTrack->trackPoints()) {
        // The cast gives null for a point of another type, which fails the expectation. A return
        // from inside this loop leaves the points before it with their new times.
        const auto routePoint = std::dynamic_pointer_cast<MRRoutePoint>(point);
        if (!MRRouteExpect(routePoint && point->isMemberOfClass(QStringLiteral("MRRoutePoint")),
                           "[routePoint isMemberOfClass:[MRRoutePoint class]]"))
            return false;
        const double workoutPointDistance = routePoint->distance() * factor;
        const GeoPoint location = workout->geoPointAtDistance(workoutPointDistance);
        // A time this close to zero is taken as no recorded time and ends the timing.
        if (std::fabs(location.time) < Tolerance) {
            HVTrace(QStringLiteral("%1 %2 %3")
                        .arg(QStringLiteral("workout"), addressText(workout.get()), workout->description()));
            HVTrace(QStringLiteral("%1: %2")
                        .arg(QStringLiteral("workoutPointDistance"))
                        .arg(workoutPointDistance, 0, 'f', 3));
            HVTrace(QStringLiteral("%1 %2 %3")
                        .arg(QStringLiteral("HVStringFromGeoPoint(location)"), QString(),
                             HVStringFromGeoPoint(location)));
            hvdebug::fail(HV_CHECK_SITE(true),
                          QStringLiteral("#ensure failed for '%1' in %2 at %3:%4")
                              .arg(QStringLiteral("invalid zero time value for workout geoPointAtDistance"),
                                   QStringLiteral("updateTimingWithWorkout:error:"), QStringLiteral(__FILE__))
                              .arg(__LINE__));
            return false;
        }
        // The workout's time is stored as it is, with no start time taken off.
        routePoint->setTime(location.time);
    }
    // Runs once, after every point has its new time.
    proxiesTrack->updateTrackPointCourse();
    return true;
}

// ---- Queries ----

bool MRRoute::hasCoordinates()
{
    const MRTrack::TrackPoints points = arrangedTrackPoints();
    if (points.isEmpty())
        return false;
    // Takes the middle point as a sample for the whole route: index 2 of 5 points, index 0 of a
    // single one.
    return points.at(points.size() / 2)->hasCoordinates();
}

bool MRRoute::matchesRoute(MRRoute *route, double accuracy)
{
    if (!route)
        return false;
    const std::shared_ptr<MRTrack> own = track();
    const std::shared_ptr<MRTrack> other = route->track();
    if (!own || !other)
        return false;
    // Both tracks are thinned with half the accuracy before they are compared, so an accuracy of
    // 20 compresses each with 10.
    const std::shared_ptr<MRTrack> ownCompressed = own->compressedTrackWithAccuracy(accuracy * 0.5);
    const std::shared_ptr<MRTrack> otherCompressed = other->compressedTrackWithAccuracy(accuracy * 0.5);
    if (!ownCompressed || !otherCompressed)
        return false;
    // This limit is fixed; the caller's accuracy acts only through the compression above.
    return ownCompressed->isEqualToTrack(otherCompressed.get(), 50.0);
}
