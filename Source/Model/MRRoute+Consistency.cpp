/*
 * Checks that a route's chain of sections fits its start and end way points, and builds routes
 * from tracks, workouts, way point sequences, other routes and stretches of a route. The factories
 * mostly narrow down to one path: points become a track, the track yields a single section, and
 * that section's start way point starts the new route. A workout whose points are still values
 * takes a separate path that reads coordinates without making point objects. The checks build on
 * each other, the basic one running before the two that walk the sections. Validation is not
 * read-only, since it can replace a stale end way point and recolour section labels.
 */
#include "MRRoute.h"

#include "HVTraceLog.h"
#include "MRModelControlling.h"
#include "MRRoutePoint.h"
#include "MRWorkout.h"
#include "MRWorkoutLap.h"
#include "MRWorkoutSamples.h"

#include "Platform/Foundation/Exception.h"

#include <algorithm>
#include <functional>
#include <vector>

namespace {

QString pointerText(const void *pointer)
{
    return QString::asprintf("%p", pointer);
}

QString describe(const platform::Object *object)
{
    // A null object gives a fixed text, so the log lines below can pass the raw pointer of an
    // empty shared pointer.
    return object ? object->description() : QStringLiteral("(null)");
}

QString yesNo(bool value)
{
    return value ? QStringLiteral("YES") : QStringLiteral("NO");
}

// "%s %p %@": a name, the object's address and its description.
QString namedObjectLine(const char *name, const platform::Object *object)
{
    // All three texts go into one arg() call, which substitutes them in a single pass. With
    // chained calls, a description that itself contains something like "%3" would be taken for a
    // placeholder.
    return QStringLiteral("%1 %2 %3").arg(QString::fromUtf8(name), pointerText(object), describe(object));
}

// The route of one section made of copies of the track's points, named after the track.
MRRoutePtr routeOfTrackCopies(const MRTrack &track)
{
    // Returns nullptr when the track's points give no section, so callers must test the result
    // before using the route.
    const auto section = MRSection::sectionWithTrackPoints(track.trackPoints());
    if (!section)
        return nullptr;
    auto result = MRRoute::routeWithSection(section);
    if (result)
        result->setName(track.name());
    return result;
}

// The laps of the workout, or the workout itself when it has none: the holders of its points.
QList<std::shared_ptr<MRWorkout>> partsOfWorkout(const std::shared_ptr<MRWorkout> &workout)
{
    QList<std::shared_ptr<MRWorkout>> parts;
    for (const auto &lap : workout->laps())
        parts.append(lap);
    // With no laps the workout is its own single part, so loops over the parts need no special
    // case, and the list is never empty.
    if (parts.isEmpty())
        parts.append(workout);
    return parts;
}

// Whether every point of the workout is a value still (MRWorkout::setWorkoutSamples).
bool holdsValuesOnly(const MRWorkout &workout)
{
    if (!workout.hasLaps())
        return workout.hasDeferredTrackPoints();
    const auto &laps = workout.laps();
    // One lap whose points have already been made is enough to give false, and routeWithWorkout()
    // then takes the path through point objects for the whole workout.
    return std::all_of(laps.cbegin(), laps.cend(), [](const auto &lap) { return lap->hasDeferredTrackPoints(); });
}

// routeWithWorkout() of a workout whose points are values still, reading their positions only:
// the section takes the positioned samples' coordinates, and the track standing for the route
// points holds the workout's own points, made when someone first reads them.
// A workout's route: the workout's speed and name (its identifier when the workout has none),
// the workout linked, and its track standing for the route points. Setting the speed and the
// workout drops (disposes) whatever proxies track the route has by then, so the track comes last.
MRRoutePtr takeWorkout(const MRRoutePtr &route, const std::shared_ptr<MRWorkout> &workout,
                       const std::shared_ptr<MRTrack> &track)
{
    route->setSpeed(workout->speed());
    const QString workoutName = workout->name();
    route->setName(workoutName.isEmpty() ? route->identifier() : workoutName);
    route->setWorkout(workout);
    route->setRoutePointProxiesTrack(track);
    return route;
}

// The coordinates of every sample of the parts as one array sharing their columns: when each
// part holds its samples as values and the parts are runs of one recording in order (a
// workout's laps cut from it). nullptr otherwise.
std::shared_ptr<MRTrack::CoordinateArray> sharedCoordinatesOfParts(const QList<std::shared_ptr<MRWorkout>> &parts,
                                                                  std::size_t count)
{
    // Holds the samples alive while the vectors below keep raw pointers into their columns.
    // Reading the columns from temporaries instead could leave those pointers dangling before the
    // join.
    std::vector<std::shared_ptr<MRWorkoutSamples>> runs;
    for (const auto &part : parts) {
        auto samples = part->workoutSamples();
        // Sharing is all or nothing: a single part without value samples sends the caller back to
        // copying coordinates one by one.
        if (!samples)
            return nullptr;
        runs.push_back(std::move(samples));
    }
    std::vector<std::pair<const MRTrack::CoordinateArray::Degrees *, qsizetype>> longitudes, latitudes;
    std::vector<std::pair<const MRTrack::CoordinateArray::Altitudes *, qsizetype>> altitudes;
    for (const auto &samples : runs) {
        longitudes.emplace_back(&samples->longitudes(), samples->count());
        latitudes.emplace_back(&samples->latitudes(), samples->count());
        altitudes.emplace_back(&samples->altitudes(), samples->count());
    }
    auto lon = MRTrack::CoordinateArray::Degrees::joined(longitudes);
    auto lat = MRTrack::CoordinateArray::Degrees::joined(latitudes);
    auto alt = MRTrack::CoordinateArray::Altitudes::joined(altitudes);
    // The three columns are joined independently, so all of them must succeed before they can
    // serve as one array with matching indexes.
    if (!lon || !lat || !alt)
        return nullptr;
    return MRTrack::CoordinateArray::ofColumns(std::move(*lon), std::move(*lat), std::move(*alt), count);
}

// Works in two steps: a counting pass decides what can be shared, then a section and a deferred
// track are built from the outcome. The two may differ in size. With 100 samples, of which 98 are
// positioned and 95 also pass HVIsValidGeoPoint(), the section gets 95 coordinates and the track
// 98 points.
MRRoutePtr routeOfWorkoutValues(const std::shared_ptr<MRWorkout> &workout)
{
    if (workout->isEmpty() || !workout->hasCoordinates())
        return nullptr;
    // A coordinate of exactly 0 on either axis counts as no position, so a sample at longitude 0
    // and latitude 52.5 is dropped although it lies within range.
    const auto positioned = [](const GeoPoint &p) { return HVIsValidWGSGeoPoint(p) && p.lon != 0 && p.lat != 0; };
    const QList<std::shared_ptr<MRWorkout>> parts = partsOfWorkout(workout);
    // One pass over the samples' coordinates finds the positioned ones (the track's points)
    // and, of those, the valid ones the section takes.
    const auto coordinateAt = [](const MRWorkout &part, const MRWorkoutSamples *samples, std::size_t i) {
        // Reads the sample columns directly where the part has them, and asks the part itself
        // otherwise. The index is local to the part, not to the whole workout.
        return samples ? samples->coordinateAt(qsizetype(i)) : part.geoPositionAtIndex(i);
    };
    // The copying loop further down uses this same test as the counting pass, which keeps the
    // number of copied coordinates equal to placed.
    const auto takenBySection = [&positioned](const GeoPoint &p) { return positioned(p) && HVIsValidGeoPoint(p); };
    struct Index
    {
        qsizetype part = -1;
        std::size_t index = 0;
    };
    // A part of -1 means that no valid sample has been found. The first pair is set once, while
    // the last one moves along with each valid sample, so with exactly one valid sample both are
    // equal.
    Index firstPlaced, lastPlaced;
    std::size_t count = 0;
    std::size_t placed = 0;
    bool hasOwner = false;
    for (qsizetype k = 0; k < parts.size(); ++k) {
        const MRWorkout &part = *parts[k];
        const auto samples = part.workoutSamples();
        std::size_t kept = 0;
        for (std::size_t i = 0; i < part.count(); ++i) {
            const GeoPoint p = coordinateAt(part, samples.get(), i);
            if (!positioned(p))
                continue;
            ++kept;
            if (!HVIsValidGeoPoint(p))
                continue;
            if (firstPlaced.part < 0)
                firstPlaced = {k, i};
            lastPlaced = {k, i};
            ++placed;
        }
        // Only parts that contribute at least one positioned sample are asked for an owner, so a
        // lap without positions has no influence on it.
        if (kept > 0)
            hasOwner = hasOwner || part.trackPointsOwner() != nullptr;
        count += kept;
    }
    if (count == 0)
        return nullptr;
    // The section shares the samples' columns when it takes every sample; it copies the
    // coordinates it takes otherwise.
    std::shared_ptr<MRTrack::CoordinateArray> coordinates;
    // Every sample must have been taken, because shared columns cannot leave one out. If 99 of 100
    // samples are valid, the 99 are copied instead.
    if (placed == workout->count())
        coordinates = sharedCoordinatesOfParts(parts, placed);
    if (!coordinates) {
        coordinates = std::make_shared<MRTrack::CoordinateArray>();
        coordinates->reserve(placed);
        for (const auto &part : parts) {
            const auto samples = part->workoutSamples();
            for (std::size_t i = 0; i < part->count(); ++i)
                if (const GeoPoint p = coordinateAt(*part, samples.get(), i); takenBySection(p))
                    coordinates->append(p);
        }
    }
    // MRTrack::trackWithTrackPoints() of the workout's points.
    std::function<GeoPoint(std::size_t)> positionAt;
    // This compares the positioned samples, not the valid ones. The track can therefore read
    // straight from the parts even when the section had to copy its coordinates.
    if (count == workout->count()) {
        // Every sample is positioned: the track reads the workout's own, lap after lap.
        std::vector<std::size_t> ends;
        // Running totals of the part sizes: laps of 3 and 4 samples give 3 and 7.
        for (const auto &part : parts)
            ends.push_back((ends.empty() ? 0 : ends.back()) + part->count());
        positionAt = [parts, ends](std::size_t i) {
            // Finds the first part whose running total is greater than i. With totals 3 and 7,
            // index 2 stays in part 0, while index 3 falls in part 1 at local index 0. An empty
            // lap repeats the total before it, as in 3, 3, 7, and is stepped over.
            const auto part = std::size_t(std::upper_bound(ends.cbegin(), ends.cend(), i) - ends.cbegin());
            return parts[qsizetype(part)]->geoPositionAtIndex(i - (part == 0 ? 0 : ends[part - 1]));
        };
    } else {
        // Some samples are left out, so an index into the track no longer matches one into the
        // workout. The kept positions are listed once and shared by copies of the function.
        auto positions = std::make_shared<std::vector<GeoPoint>>();
        positions->reserve(count);
        for (const auto &part : parts)
            for (std::size_t i = 0; i < part->count(); ++i)
                if (const GeoPoint p = part->geoPositionAtIndex(i); positioned(p))
                    positions->push_back(p);
        positionAt = [positions](std::size_t i) { return (*positions)[i]; };
    }
    auto track = std::make_shared<MRTrack>();
    MRTrack::DeferredValues values;
    values.positionAt = positionAt;
    // The count, the position function and the point-making function must describe the same points
    // in the same order. A change to what counts as positioned has to reach all three, or
    // positions read early would not match the points made later.
    track->setDeferredTrackPoints(
        count,
        [workout] {
            MRTrack::TrackPoints kept;
            for (const auto &point : workout->workoutPoints())
                if (point && point->hasCoordinates())
                    kept.append(point);
            return kept;
        },
        std::move(values));
    // The track sets up an owner of its own only when none of the contributing parts already names
    // one for its points.
    if (!hasOwner)
        track->updateOwner();
    // Two valid coordinates are the least a section is built from here. The test must also stay
    // ahead of the next statement: with no valid sample, firstPlaced.part is still -1 and would
    // index outside the parts.
    if (coordinates->size() < 2)
        return nullptr;
    const auto section = MRSection::sectionWithCoordinates(
        std::move(coordinates), parts[firstPlaced.part]->geoPositionAtIndex(firstPlaced.index),
        parts[lastPlaced.part]->geoPositionAtIndex(lastPlaced.index));
    if (!section)
        return nullptr;
    auto result = MRRoute::routeWithSection(section);
    if (!result)
        return nullptr;
    result->setName(track->name());
    return takeWorkout(result, workout, track);
}

} // namespace

// ---- Consistency checks ----

bool MRRoute::selfCheckBasic()
{
    // A route without sections, or with neither end set, has nothing to contradict and passes.
    if (_sections.isEmpty() || (!_startWayPoint && !_endWayPoint))
        return true;
    if (!lastWayPoint()) {
        HVTrace(QStringLiteral("lastWayPoint is NULL"));
        return false;
    }
    const auto first = firstSection();
    if (sectionContainsWayPoint(*first, _startWayPoint.get()))
        return true;

    // Compares locations only, and just for the log. A match here while the check fails shows that
    // the section has an end at nearly the same place as the start way point, yet does not contain
    // that way point.
    const auto matches = [this](const std::shared_ptr<MRWayPoint> &end) {
        return end && _startWayPoint && end->isUnsharpEqualLocationToGeoPoint(_startWayPoint->geoPosition());
    };
    platform::systemLog(QStringLiteral("# firstSection: %1").arg(describe(first.get())));
    platform::systemLog(QStringLiteral("# route startWayPoint: %1").arg(describe(_startWayPoint.get())));
    platform::systemLog(QStringLiteral("# startWayPoint section start match: %1 == %2")
                            .arg(pointerText(_startWayPoint.get()), yesNo(matches(first->startWayPoint()))));
    platform::systemLog(QStringLiteral("# startWayPoint section end match: %1 == %2")
                            .arg(pointerText(_startWayPoint.get()), yesNo(matches(first->endWayPoint()))));
    const QString text = QStringLiteral("# first section does not contain Start WayPoint");
    HVTrace(text);
    // The trace above is written in any case, while the debug failure is raised only with
    // debugging enabled. Callers still get false either way.
    if (platform::debugEnabled()) {
        hvdebug::fail(HV_CHECK_SITE(true), QStringLiteral("#ensure failed for '%1' in %2 at %3:%4")
                                               .arg(text, QString::fromUtf8(Q_FUNC_INFO), QString::fromUtf8(__FILE__))
                                               .arg(long(__LINE__)));
    }
    return false;
}

// Follows the chain by location instead of by object: each step finds the section's way point near
// the pivot, then crosses to its opposite end.
bool MRRoute::selfCheckUnsharp()
{
    if (!selfCheckBasic())
        return false;
    const auto first = firstSection();
    if (!first)
        return true;
    std::shared_ptr<MRWayPoint> pivot =
        _startWayPoint ? first->wayPointNearGeoPoint(_startWayPoint->geoPosition()) : nullptr;
    if (!pivot)
        hvdebug::fail(HV_CHECK_SITE(true), "MRRoute selfCheckUnsharp failed");
    bool enteredAtPivot = true;
    for (const auto &section : _sections) {
        const auto pivotPoint = section->wayPointNearGeoPoint(pivot->geoPosition());
        if (!MRRouteExpectNotNil(pivotPoint, "pivotPoint"))
            return false;
        // Neighbouring sections should share the way point object itself. If one ends at B and the
        // next starts at a separate way point near B, the walk goes on but the final result is
        // false.
        if (pivotPoint != pivot)
            enteredAtPivot = false;
        pivot = section->opositeWayPoint(pivotPoint);
        if (!pivot)
            hvdebug::fail(HV_CHECK_SITE(true), "MRRoute selfCheckUnsharp failed");
    }
    return enteredAtPivot;
}

// Returns false for a failed basic check, an end way point that cannot be repaired, or a walk that
// leaves the chain. The MRRouteExpect() conditions do not change the return value, as their
// results are not used here.
bool MRRoute::validateForConsistency()
{
    if (!selfCheckBasic()) {
        HVTrace(QStringLiteral("selfCheckBasic failed"));
        return false;
    }
    if (_sections.isEmpty())
        return true;

    // A stale end way point is repaired from the chain where the chain tells it.
    auto last = lastSection();
    if (!sectionContainsWayPoint(*last, lastWayPoint().get())) {
        // Where the sequence can be calculated, its last way point becomes the end. A single
        // section needs only the start: for a section from A to B with start A, a stale end is
        // replaced by B. The test is then repeated, since neither branch may apply.
        if (canCalulateWayPointSequence())
            setEndWayPoint(calculateLastWayPoint());
        else if (_sections.size() == 1 && sectionContainsWayPoint(*last, _startWayPoint.get()))
            setEndWayPoint(last->opositeWayPoint(_startWayPoint));
        if (!sectionContainsWayPoint(*last, lastWayPoint().get())) {
            const auto end = lastWayPoint();
            const auto distanceTo = [&end](const std::shared_ptr<MRWayPoint> &other) {
                // A missing way point is reported as 0.000, so a zero distance in the trace does
                // not prove that the points coincide. The object lines above it tell which case it
                // is.
                return end && other ? end->distanceTo(other.get()) : 0.0;
            };
            QStringList lines{QString(), QString(), QStringLiteral("=====")};
            lines << QStringLiteral("%1 %2 %3").arg(QStringLiteral("self"), pointerText(this), shortDescription())
                  << namedObjectLine("lastSection", last.get())
                  << namedObjectLine("lastSection.startWayPoint", last->startWayPoint().get())
                  << namedObjectLine("lastSection.endWayPoint", last->endWayPoint().get())
                  << namedObjectLine("self.lastWayPoint", end.get())
                  << QString::asprintf("%s: %.3f", "[self.lastWayPoint distanceTo:lastSection.startWayPoint]",
                                       distanceTo(last->startWayPoint()))
                  << QString::asprintf("%s: %.3f", "[self.lastWayPoint distanceTo:lastSection.endWayPoint]",
                                       distanceTo(last->endWayPoint()))
                  << QStringLiteral("# last section does not contain End WayPoint") << QStringLiteral("=====")
                  << QString() << QString();
            HVTrace(lines.join(QLatin1Char('\n')));
            return false;
        }
    }

    if (_sections.size() >= 2) {
        // These local names hide the member functions firstSection() and lastSection() within this
        // block.
        const auto &firstSection = _sections.at(0);
        const auto &secondSection = _sections.at(1);
        if (!firstSection->buildsCircleWithSection(secondSection.get()) && !firstSection->buildsLoop())
            MRRouteExpect(_startWayPoint != firstSection->wayPointOnEdgeToSection(secondSection.get()),
                          "[self startWayPoint] != [firstSection wayPointOnEdgeToSection:secondSection]");
        const auto &lastSection = _sections.at(_sections.size() - 1);
        const auto &prelastSection = _sections.at(_sections.size() - 2);
        if (!lastSection->buildsCircleWithSection(prelastSection.get()) && !lastSection->buildsLoop())
            MRRouteExpect(_endWayPoint != lastSection->wayPointOnEdgeToSection(prelastSection.get()),
                          "_endWayPoint != [lastSection wayPointOnEdgeToSection:prelastSection]");
    }

    MRRouteExpect(!lockedWayPoint || containsWayPoint(lockedWayPoint.get()),
                  "lockedWayPoint == ((void*)0) || [self containsWayPoint:lockedWayPoint]");

    // Walks the chain from the start way point, crossing one section per step. For sections A to B
    // and B to C with start A, current goes from A to B to C and must finish on the end way point.
    std::shared_ptr<MRWayPoint> current = _startWayPoint;
    std::shared_ptr<MRSection> previous;
    for (const auto &iteratorSection : _sections) {
        MRRouteExpect(iteratorSection->valid(), "[iteratorSection valid]");
        if (previous && !previous->buildsCircleWithSection(iteratorSection.get())
            && !(previous->isClosed() && iteratorSection->isClosed()
                 && previous->wayPointOnEdgeToSection(iteratorSection.get()))) {
            const auto nearTo = [&iteratorSection](const std::shared_ptr<MRWayPoint> &wayPoint) {
                return wayPoint ? iteratorSection->wayPointNearGeoPoint(wayPoint->geoPosition()) : nullptr;
            };
            platform::systemLog(QStringLiteral("# disconnected sections path for <MRRoute %1> name: %2")
                                    .arg(pointerText(this), name()));
            platform::systemLog(QStringLiteral("# prevIteratorSection: %1 : %2 -> %3")
                                    .arg(pointerText(previous.get()), pointerText(previous->startWayPoint().get()),
                                         pointerText(previous->endWayPoint().get())));
            platform::systemLog(QStringLiteral("# iteratorSection: %1 : %2 -> %3")
                                    .arg(pointerText(iteratorSection.get()),
                                         pointerText(iteratorSection->startWayPoint().get()),
                                         pointerText(iteratorSection->endWayPoint().get())));
            platform::systemLog(QStringLiteral("# prevIteratorSection start match: %1 == %2")
                                    .arg(pointerText(previous->startWayPoint().get()),
                                         pointerText(nearTo(previous->startWayPoint()).get())));
            platform::systemLog(QStringLiteral("# prevIteratorSection end match: %1 == %2")
                                    .arg(pointerText(previous->endWayPoint().get()),
                                         pointerText(nearTo(previous->endWayPoint()).get())));
            previous->setLabelColor(MRSection::InvalidLabelColor);
            iteratorSection->setLabelColor(MRSection::InvalidLabelColor);
            MRRouteExpect(false, "validSectionsPath");
        }
        // Skipped for the first section, which has no predecessor. From the second on, the way
        // point reached so far must belong to the section about to be crossed, or stepping over it
        // would make no sense.
        if (previous && !sectionContainsWayPoint(*iteratorSection, current.get())) {
            if (const auto &controller = modelController())
                controller->handleModelChangeException(nullptr);
            HVTrace(QStringLiteral("# %1 current section not in sync with waypoint <MRRoute %2>, %3")
                        .arg(QStringLiteral("validateForConsistency"), pointerText(this), describe(current.get())));
            return false;
        }
        // Once current is null it stays null, so a lost position cannot recover further down the
        // chain.
        current = current ? MRSequence::stepOver(*iteratorSection, current) : nullptr;
        previous = iteratorSection;
    }
    // Compares the objects, not their locations, so a different way point at the same place fails.
    // Without a stored end way point this comparison is skipped.
    if (_endWayPoint && current != _endWayPoint) {
        if (const auto &controller = modelController())
            controller->handleModelChangeException(nullptr);
        HVTrace(QStringLiteral("# %1 last section not in sync with last waypoint %2, %3")
                    .arg(QStringLiteral("validateForConsistency"), pointerText(this), describe(current.get())));
        return false;
    }
    return true;
}

// ---- Sub-routes ----

std::shared_ptr<MRWorkoutRoute> MRRoute::makeRouteFromDistance(double startDistance, double endDistance)
{
    MRRouteExpect(startDistance < endDistance, "startDistance < endDistance");
    const auto routeTrack = track();
    if (!routeTrack)
        return nullptr;
    // The cut is a track of its own, so the result is built like a route from any other track, and
    // no cut means no route.
    const auto cut = routeTrack->subTrackFromDistance(startDistance, endDistance);
    return cut ? routeWithTrack(cut) : nullptr;
}

MRRoutePtr MRRoute::makeRouteFromWayPointAt(std::size_t startIndex, std::size_t endIndex)
{
    // Equal indexes are refused too, because a route between them would have no section.
    if (startIndex >= endIndex) {
        HVTrace(QString::asprintf("*** failed: startIndex(%d) < endIndex(%d)", int(startIndex), int(endIndex)));
        return nullptr;
    }
    const std::size_t lastIndex = indexOfLastWayPoint();
    // An empty chain has no last index at all: nothing lies between two of its way points.
    if (lastIndex == NSNotFound || endIndex > lastIndex) {
        HVTrace(QString::asprintf("*** failed endIndex(%d) <= indexOfLastWayPoint(%d)", int(endIndex),
                                  int(lastIndex == NSNotFound ? -1 : qint64(lastIndex))));
        return nullptr;
    }
    auto result = route();
    // Section i joins way points i and i + 1, so way points 2 to 5 need sections 2, 3 and 4, which
    // is mid(2, 3). The new route holds the same section objects as this one, not copies.
    result->setSections(_sections.mid(qsizetype(startIndex), qsizetype(endIndex - startIndex)));
    if (!result->startWayPoint())
        result->setStartWayPoint(wayPointAtIndex(startIndex));
    return result;
}

// ---- Factories ----

MRRoutePtr MRRoute::route()
{
    return std::make_shared<MRRoute>();
}

MRRoutePtr MRRoute::routeFromWayPoint(const std::shared_ptr<MRWayPoint> &wayPoint)
{
    if (!wayPoint)
        return nullptr;
    return initWithStartWayPoint(wayPoint);
}

MRRoutePtr MRRoute::routeWithSection(const std::shared_ptr<MRSection> &section)
{
    MRRouteExpectNotNil(section, "section");
    // The route must have its start way point before the section is appended. A section without
    // one gives nullptr.
    auto result = routeFromWayPoint(section->startWayPoint());
    if (result)
        result->appendSection(section);
    return result;
}

MRRoutePtr MRRoute::routeWithTrack(const std::shared_ptr<MRTrack> &track)
{
    if (!track || track->isEmpty())
        return nullptr;
    auto result = routeOfTrackCopies(*track);
    if (!result)
        return nullptr;
    const auto last = track->trackPoints().last();
    // The track stands for the route points only if its last point is an MRRoutePoint with a time
    // above zero. Otherwise the route keeps just the section copied from it.
    if (last->time() > 0 && std::dynamic_pointer_cast<MRRoutePoint>(last))
        result->setRoutePointProxiesTrack(track);
    return result;
}

MRRoutePtr MRRoute::routeWithTrackPoints(const MRTrack::TrackPoints &trackPoints)
{
    if (trackPoints.isEmpty())
        return nullptr;
    // Filtering works on a copy of the list, leaving the caller's points as they were.
    MRTrack::TrackPoints points = trackPoints;
    // Zero points are filtered only when one sits at either end, where it would become an end of
    // the section. The filter then removes every zero point, including those in the middle.
    if (HVIsZeroGeoPoint(points.first()->geoPosition()) || HVIsZeroGeoPoint(points.last()->geoPosition())) {
        points.removeIf([](const std::shared_ptr<MRTrackPoint> &point) { return HVIsZeroGeoPoint(point->geoPosition()); });
    }
    return routeWithTrack(MRTrack::trackWithTrackPoints(points));
}

MRRoutePtr MRRoute::routeWithWorkout(const std::shared_ptr<MRWorkout> &workout)
{
    if (!workout)
        return nullptr;
    // This test comes first because workoutPoints() below asks for the point objects that the
    // value path avoids making.
    if (holdsValuesOnly(*workout))
        return routeOfWorkoutValues(workout);
    const MRTrack::TrackPoints points = workout->workoutPoints();
    if (points.isEmpty() || !workout->hasCoordinates())
        return nullptr;
    // One track of the positioned samples gives the section its copies and then stands for the
    // route points. It becomes the proxies track only once the workout is linked: setting the
    // speed and the workout drops (disposes) whatever proxies track the route has by then.
    const auto track = MRTrack::trackWithTrackPoints(points);
    auto result = track ? routeOfTrackCopies(*track) : nullptr;
    if (!result)
        return nullptr;
    return takeWorkout(result, workout, track);
}

MRRoutePtr MRRoute::routeWithWorkoutPoints(const MRTrack::TrackPoints &workoutPoints, const QString &identifier)
{
    const auto workout = MRWorkout::workoutWithWorkoutPoints(workoutPoints);
    auto result = routeWithWorkout(workout);
    if (!result)
        return nullptr;
    result->setWorkout(workout);
    // Only a null identifier is ignored; an empty but non-null string is still set.
    if (!identifier.isNull())
        result->setIdentifier(identifier);
    return result;
}

MRRoutePtr MRRoute::routeWithSequence(const std::shared_ptr<MRSequence> &sequence)
{
    auto result = initWithStartWayPoint(sequence->start());
    // Sections and end way point are replaced inside one course change, through the primitive
    // setters. The lambda captures by reference, so it relies on being run before this function
    // returns.
    result->performChangeCourse([&] {
        result->setPrimitiveSections(sequence->path());
        result->setPrimitiveEndWayPoint(sequence->end());
    });
    return result;
}

MRRoutePtr MRRoute::routeWithRoute(const MRRoutePtr &other)
{
    if (!MRRouteExpectNotNil(other, "other") || !MRRouteExpectNotNil(other->startWayPoint(), "[other startWayPoint]"))
        return nullptr;
    return initWithRoute(other);
}

MRRoutePtr MRRoute::workingCopyOfRoute(const MRRoutePtr &route)
{
    if (!MRRouteExpectNotNil(route, "other") || !MRRouteExpectNotNil(route->startWayPoint(), "[other startWayPoint]"))
        return nullptr;
    auto copy = std::make_shared<MRRoute>();
    // Must be cleared before setRoute() fills the copy, so that the flag is already off when the
    // sections arrive.
    copy->_observesSectionRatings = false;
    copy->setRoute(route);
    return copy;
}

MRRoutePtr MRRoute::routeWithRoute(const MRRoutePtr &route, const HVIndexSet &indexes)
{
    if (!route || indexes.empty())
        return nullptr;
    Sections run;
    for (const std::size_t index : indexes)
        run.append(route->sections().at(qsizetype(index)));
    const WayPoints arranged = route->arrangedWayPoints();
    const std::size_t first = *indexes.begin();
    // The way point after the last chosen section closes the run. Indexes 2 and 3 give start way
    // point 2 and end way point 4, so the arranged list needs at least five entries.
    const std::size_t afterLast = *indexes.rbegin() + 1;
    if (std::size_t(arranged.size()) <= afterLast)
        return nullptr;
    const auto start = arranged.at(qsizetype(first));
    const auto end = arranged.at(qsizetype(afterLast));
    if (!start || !end)
        return nullptr;
    auto result = routeFromWayPoint(start);
    // The end is set after the sections are in place, and the finished chain is validated last,
    // which may itself adjust the end way point. The route is returned whatever that validation
    // reports.
    result->appendSections(run);
    result->setEndWayPoint(end);
    MRRouteExpect(result->validateForConsistency(), "[result validateForConsistency]");
    return result;
}
