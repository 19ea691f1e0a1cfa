/*
 * Checks the operations that cut, trim, join, split and re-route a workout, with GoogleTest. A
 * test builds a workout from generated samples, runs one operation and compares the outcome as
 * plain lists of times, distances, lap sizes and round numbers. The expected figures rest on
 * samples one second and 3 m apart, so second 100 lies at 300 m. TestRoute supplies the course for
 * the replacing and merging tests, and its cut pieces carry on the same straight line. The undo
 * tests close their undo group before calling undo, and take the distances to compare with before
 * the edit.
 */
#include "MRWorkout.h"
#include "MRWorkoutLap.h"
#include "ModelTestSupport.h"
#include "WorkoutTestSupport.h"

#include "GeoUtils.h"
#include "HVDebug.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/UndoManager.h"

#include <gtest/gtest.h>

#include <cmath>

namespace MRWorkoutEditingTestsFile {

using namespace workouttest;

// A planned route due north along the meridian 11° E from 48° N, with a point every 100 m:
// distances along it are exact multiples of the metres per degree of latitude.
class TestRoute : public MRWorkoutRoute, public std::enable_shared_from_this<TestRoute>
{
public:
    // geoPoint takes longitude first, then latitude. The length of a degree is measured with
    // GeoUtils itself, so latitudes built from it agree with the distances GeoUtils returns.
    static double metresPerDegree()
    {
        return GeoUtils::distanceBetweenGeoPoint(modeltest::geoPoint(11, 48), modeltest::geoPoint(11, 49));
    }

    // Length and start latitude must be set before the loop, because routePointAtDistance reads
    // both to place and limit the points.
    static std::shared_ptr<TestRoute> straight(double length, double startLatitude = 48)
    {
        auto route = std::make_shared<TestRoute>();
        route->length = length;
        route->startLatitude = startLatitude;
        MRTrack::TrackPoints points;
        for (double d = 0;; d += 100) {
            // Clamping puts the last point exactly at the end: a length of 250 gives points at 0,
            // 100, 200 and 250, and a length of 1000 gives eleven points with no repeated end.
            points.append(route->routePointAtDistance(std::min(d, length)));
            if (d >= length)
                break;
        }
        route->routeTrack = std::make_shared<MRTrack>();
        route->routeTrack->setTrackPoints(points);
        route->routeTrack->updateOwner();
        return route;
    }

    QString identifier() const override { return QStringLiteral("MRRoute_test"); }
    QString name() const override { return QStringLiteral("Planned"); }
    double distance() override { return length; }
    std::shared_ptr<MRTrack> track() override { return routeTrack; }
    MRTrack::TrackPoints arrangedRoutePoints() override { return routeTrack->trackPoints(); }
    // The piece is a new route that counts its distances from 0 again and starts further north.
    // Cutting 300 to 600 gives a 300 m route whose first point lies at the latitude the whole
    // route has at 300 m.
    std::shared_ptr<MRWorkoutRoute> makeRouteFromDistance(double start, double end) override
    {
        // Start and end must differ as well as be in order. A lap of standing still would ask for
        // an empty piece and fail here, which is what the tests with such laps rely on.
        if (!(start < end))
            hvdebug::fail(HV_CHECK_SITE(true), "#ensure failed for start < end");
        return straight(end - start, startLatitude + start / metresPerDegree());
    }
    std::shared_ptr<MRRoutePoint> routePointAtDistance(double d) override
    {
        // The small tolerance accepts distances that rounding has pushed just past either end;
        // anything further out gets null instead of a point.
        if (d < -1e-6 || d > length + 1e-6)
            return nullptr;
        auto point = MRRoutePoint::routePointWithGeoPoint(modeltest::geoPoint(11, startLatitude + d / metresPerDegree()));
        point->setDistance(d);
        return point;
    }
    // Needs a workout that is not null and a route already owned by a shared_ptr, as straight()
    // makes it, since shared_from_this throws otherwise.
    void setWorkout(const std::shared_ptr<MRWorkout> &newWorkout) override
    {
        workout = newWorkout;
        workout->setRoute(shared_from_this());
    }

    double length = 0;
    double startLatitude = 48;
    std::shared_ptr<MRTrack> routeTrack;
    // A strong reference: once the workout also refers to this route, the two can keep each other
    // alive until this pointer is reset.
    std::shared_ptr<MRWorkout> workout;
};

// A workout without laps of n samples from T0 + start.
std::shared_ptr<MRWorkout> plainWorkout(int n, double start = 0)
{
    auto workout = MRWorkout::workout();
    workout->setWorkoutPoints(samples(n, start));
    return workout;
}

// Laps of the given sizes whose samples start at T0 + start, numbered 1, 2, …
std::shared_ptr<MRWorkout> lappedWorkout(const QList<int> &counts, double start)
{
    auto workout = MRWorkout::workout();
    MRWorkout::Laps laps;
    // Rounds count from 1, since the increment comes before the use. Start moves on by the lap's
    // size, so the laps follow one another without a gap: sizes 20 and 20 from 1000 cover seconds
    // 1000 to 1019 and 1020 to 1039.
    std::uint64_t round = 0;
    for (int n : counts) {
        auto lap = MRWorkoutLap::workoutLapWithOwner(workout);
        lap->setPrimitiveWorkoutPoints(samples(n, start));
        lap->setRound(++round);
        laps.append(lap);
        start += n;
    }
    workout->setLaps(laps);
    return workout;
}

// Lists the round numbers in lap order. The tests below expect 0 for a lap that was cut or made
// from a workout without laps.
QList<std::uint64_t> rounds(const MRWorkout &workout)
{
    QList<std::uint64_t> result;
    for (const auto &lap : workout.laps())
        result.append(lap->round());
    return result;
}

TEST(MRWorkoutEditing, SubWorkoutWithRangeCutsLaps)
{
    auto workout = workoutWithLaps({100, 100});
    const TrackPoints points = workout->workoutPoints();

    auto head = workout->subWorkoutWithRange(NSMakeRange(0, 150));
    // Points 0 to 149 take in the whole first lap and half of the second. The whole lap keeps its
    // round 1, while the shortened one loses its number.
    EXPECT_EQ(lapSizes(*head), (QList<int>{100, 50}));
    EXPECT_EQ(rounds(*head), (QList<std::uint64_t>{1, 0}));
    EXPECT_EQ(distances(head->workoutPoints()), distances(points.mid(0, 150)));

    auto tail = workout->subWorkoutWithRange(NSMakeRange(150, 50));
    EXPECT_EQ(lapSizes(*tail), (QList<int>{50}));
    // With laps, a part that begins inside a lap counts its distance from 0 again, so the last
    // point is left with the difference between points 199 and 150.
    EXPECT_DOUBLE_EQ(tail->workoutPoints().first()->distance(), 0);
    EXPECT_DOUBLE_EQ(tail->workoutPoints().last()->distance(), points.at(199)->distance() - points.at(150)->distance());

    // A range beginning at a lap's last point leaves that point out.
    auto fromLast = workout->subWorkoutWithRange(NSMakeRange(99, 101));
    EXPECT_EQ(lapSizes(*fromLast), (QList<int>{100}));
    EXPECT_EQ(times(fromLast->workoutPoints()).first(), 100);

    // The receiver is unchanged.
    EXPECT_EQ(workout->workoutPoints(), points);
    EXPECT_THROW(workout->subWorkoutWithRange(NSMakeRange(10, 10)), platform::InternalInconsistencyException);
}

// Without laps the cut behaves differently from the one above: distances stay as recorded, and
// only the start time moves, here by 30 s. The points are copies, so changing the part leaves the
// source alone.
TEST(MRWorkoutEditing, SubWorkoutWithoutLapsKeepsDistancesAndStartsAtItsFirstPoint)
{
    auto workout = plainWorkout(100);
    workout->setName(QStringLiteral("Evening"));
    workout->setSportActivity(3);
    auto part = workout->subWorkoutWithRange(NSMakeRange(30, 70));
    EXPECT_EQ(part->startTime(), T0 + 30);
    EXPECT_EQ(distances(part->workoutPoints()), distances(workout->workoutPoints().mid(30)));
    EXPECT_NE(part->workoutPoints().first(), workout->workoutPoints().at(30));
    EXPECT_EQ(part->name(), QStringLiteral("Evening"));
    EXPECT_EQ(part->sportActivity(), 3u);

    auto fromStart = workout->subWorkoutWithRange(NSMakeRange(0, 10));
    EXPECT_EQ(fromStart->startTime(), workout->startTime());
}

// The second argument picks the side: 0 keeps what follows the index, 1 what precedes it. The
// point at the index belongs to neither, so index 10 of 100 points leaves 89 or 10.
TEST(MRWorkoutEditing, TrimmedWorkoutKeepsOneSideOfTheIndex)
{
    auto workout = plainWorkout(100);
    EXPECT_EQ(times(workout->trimmedWorkoutAtIndex(10, 0)->workoutPoints()).first(), 11);
    EXPECT_EQ(workout->trimmedWorkoutAtIndex(10, 0)->workoutPoints().size(), 89);
    EXPECT_EQ(times(workout->trimmedWorkoutAtIndex(10, 1)->workoutPoints()).last(), 9);
    EXPECT_EQ(workout->trimmedWorkoutAtIndex(10, 1)->workoutPoints().size(), 10);
    // Nothing lies after the last point or before the first.
    EXPECT_EQ(workout->trimmedWorkoutAtIndex(99, 0), nullptr);
    EXPECT_EQ(workout->trimmedWorkoutAtIndex(0, 1), nullptr);
    EXPECT_THROW(workout->trimmedWorkoutAtIndex(100, 0), platform::InternalInconsistencyException);
}

TEST(MRWorkoutEditing, SubWorkoutFromDistance)
{
    auto workout = workoutWithLaps({50, 50});
    auto part = workout->subWorkoutFromDistance(30, 180);
    ASSERT_TRUE(part);
    EXPECT_FALSE(part->hasLaps());
    // Both limits are included: the samples at exactly 30 m and 180 m remain, with their recorded
    // distances. The range crosses from the first lap into the second at 150 m, yet the result has
    // no laps.
    EXPECT_EQ(distances(part->workoutPoints()).first(), 30);
    EXPECT_EQ(distances(part->workoutPoints()).last(), 180);
    EXPECT_EQ(workout->subWorkoutFromDistance(1000, 2000), nullptr);
    EXPECT_THROW(workout->subWorkoutFromDistance(10, 5), platform::InternalInconsistencyException);
}

TEST(MRWorkoutEditing, RemovingPointsDropsAndNormalizesLaps)
{
    struct Case
    {
        int first;
        int last;
        QList<int> after;
        double duration;
    };
    // Removing 10 to 19 empties the middle lap, which disappears. Removing 10 to 17 leaves it two
    // points, enough for a lap. Removing 10 to 18 leaves a single point, which joins the next lap
    // and makes it eleven. Removing 25 only shortens the last lap.
    const Case cases[] = {
        {10, 19, {10, 10}, 18}, {10, 17, {10, 2, 10}, 19}, {10, 18, {10, 11}, 19}, {25, 25, {10, 10, 9}, 27}};
    for (const Case &c : cases) {
        auto workout = workoutWithLaps({10, 10, 10});
        // Each lap of ten samples spans 9 s, and the second between two laps is not counted, hence
        // 27. Reading the duration here also makes sure a value exists before the points go.
        ASSERT_DOUBLE_EQ(workout->duration(), 27);
        HVIndexSet indexes;
        for (int i = c.first; i <= c.last; ++i)
            indexes.insert(std::size_t(i));
        EXPECT_TRUE(workout->removeWorkoutPointsAtIndexes(indexes));
        EXPECT_EQ(lapSizes(*workout), c.after) << c.first << "-" << c.last;
        EXPECT_EQ(workout->workoutPoints().size(), 30 - (c.last - c.first + 1));
        // The duration cached before follows the laps.
        EXPECT_DOUBLE_EQ(workout->duration(), c.duration);
    }

    auto plain = plainWorkout(100);
    EXPECT_TRUE(plain->removeWorkoutPointsAtIndexes({0, 5}));
    EXPECT_EQ(plain->workoutPoints().size(), 98);
    EXPECT_EQ(times(plain->workoutPoints()).first(), 1);
    // Taking away the first point must leave the new first one still owned by the workout.
    EXPECT_EQ(plain->workoutPoints().first()->owner(), plain);
}

TEST(MRWorkoutEditing, UpdateDistanceWithOffsetMovesFromTheStartDistance)
{
    auto workout = plainWorkout(5);
    workout->setStartDistance(200);
    workout->updateDistanceWithOffset(1000);
    // Points move by the offset less the old start distance, 1000 - 200 = 800, so 0 becomes 800
    // and 12 becomes 812. Setting the start distance alone had not moved them.
    EXPECT_EQ(distances(workout->workoutPoints()), (QList<double>{800, 803, 806, 809, 812}));
    EXPECT_EQ(workout->startDistance(), 1000);
    EXPECT_THROW(MRWorkout::workout()->updateDistanceWithOffset(5), platform::InternalInconsistencyException);
}

// The order comes from the workouts' times and not from which one is the receiver. Laps of the
// later workout are renumbered to follow on, so its 1 and 2 become 4 and 5.
TEST(MRWorkoutEditing, AppendingRenumbersLapsAndMovesDistances)
{
    auto earlier = lappedWorkout({10, 10, 10}, 0);
    auto later = lappedWorkout({20, 20}, 1000);
    const double lastDistance = earlier->workoutPoints().last()->distance();
    const double laterFirst = later->workoutPoints().first()->distance();
    // Either way round, the earlier workout comes first.
    for (const auto &joined : {earlier->workoutByAppendingWorkout(later), later->workoutByAppendingWorkout(earlier)}) {
        ASSERT_TRUE(joined);
        EXPECT_EQ(lapSizes(*joined), (QList<int>{10, 10, 10, 20, 20}));
        EXPECT_EQ(rounds(*joined), (QList<std::uint64_t>{1, 2, 3, 4, 5}));
        EXPECT_EQ(joined->laps().at(3)->startDistance(), lastDistance);
        // The later laps keep their own distances and gain the earlier workout's last one: 3000 +
        // 87 = 3087.
        EXPECT_DOUBLE_EQ(joined->laps().at(3)->workoutPoints().first()->distance(), laterFirst + lastDistance);
        // The time between the two recordings counts here: from second 0 to second 1039.
        EXPECT_DOUBLE_EQ(joined->duration(), 1039);
        for (const auto &point : joined->workoutPoints())
            EXPECT_EQ(point->owner(), joined);
    }
    // The sources are unchanged.
    EXPECT_DOUBLE_EQ(later->workoutPoints().first()->distance(), laterFirst);
    EXPECT_EQ(lapSizes(*earlier), (QList<int>{10, 10, 10}));
}

TEST(MRWorkoutEditing, AppendingWorkoutsWithoutLapsMakesTwoLaps)
{
    auto earlier = plainWorkout(10);
    auto later = plainWorkout(10, 100);
    auto joined = earlier->workoutByAppendingWorkout(later);
    EXPECT_EQ(lapSizes(*joined), (QList<int>{10, 10}));
    // Each source becomes one lap, but with no round numbers to continue from, both stay at 0.
    EXPECT_EQ(rounds(*joined), (QList<std::uint64_t>{0, 0}));
    EXPECT_DOUBLE_EQ(joined->laps().at(1)->workoutPoints().first()->distance(), 300 + 27);
    EXPECT_THROW(earlier->workoutByAppendingWorkout(MRWorkout::workout()), platform::InternalInconsistencyException);
}

TEST(MRWorkoutEditing, SplittingByLapTimes)
{
    auto workout = plainWorkout(300);
    // These laps have no owner and no points; only their start time and duration say where to
    // split.
    const auto lapAt = [](double start, double duration) {
        auto lap = std::make_shared<MRWorkoutLap>();
        lap->setStartTime(T0 + start);
        lap->setDuration(duration);
        return lap;
    };
    // The laps are given out of order and come back sorted by time, numbered from 1. The one
    // starting at -20 adds nothing, although it reaches 30 s into the recording. Samples after the
    // last lap are left out, so 250 of the 300 remain.
    auto split = workout->workoutSplittedForLaps({lapAt(100, 150), lapAt(-20, 50), lapAt(0, 99)});
    ASSERT_TRUE(split);
    EXPECT_EQ(lapSizes(*split), (QList<int>{99, 151}));
    EXPECT_EQ(rounds(*split), (QList<std::uint64_t>{1, 2}));
    EXPECT_DOUBLE_EQ(split->laps().at(1)->startDistance(), 3 * 99);
    // The laps work on clones of the workout's points.
    EXPECT_NE(split->workoutPoints().first(), workout->workoutPoints().first());
    EXPECT_EQ(split->workoutPoints().first()->owner(), split);

    // One lap runs to second 400, past the last sample at 299, and the other ends before the first
    // sample. With no usable lap the result is null.
    EXPECT_EQ(workout->workoutSplittedForLaps({lapAt(200, 200)}), nullptr);
    EXPECT_EQ(workout->workoutSplittedForLaps({lapAt(-50, 20)}), nullptr);
}

TEST(MRWorkoutEditing, ReplacingTheCourseDropsRepeatedDistances)
{
    // 1000 m in 10 s steps, standing still twice.
    TrackPoints points;
    const double steps[] = {0, 100, 100, 200, 300, 300, 400, 500, 600, 700, 800, 900, 1000};
    for (int i = 0; i < 13; ++i)
        points.append(sample(10 * i, steps[i], 100 + std::uint64_t(i)));
    auto workout = MRWorkout::workout();
    workout->setWorkoutPoints(points);
    auto route = TestRoute::straight(2000);
    workout->replaceCourseWithRoute(route);

    const TrackPoints replaced = workout->workoutPoints();
    ASSERT_EQ(replaced.size(), 11);
    // The second sample at 100 m (20 s) and at 300 m (50 s) are gone, leaving 11 of 13. The others
    // keep their times, and their distances are stretched to the route's 2000 m.
    EXPECT_EQ(times(replaced), (QList<double>{0, 10, 30, 40, 60, 70, 80, 90, 100, 110, 120}));
    EXPECT_DOUBLE_EQ(replaced.last()->distance(), 2000);
    EXPECT_TRUE(workout->hasCoordinates());
    // Third point left is the original fourth, so a heart rate of 103 shows that the sensor data
    // stayed with its own sample.
    EXPECT_EQ(static_cast<MRWorkoutPoint *>(replaced.at(2).get())->heartRate(), 103u);
    // Replacing takes over the course only; the route is not attached to the workout.
    EXPECT_EQ(workout->route(), nullptr);
    EXPECT_THROW(workout->replaceCourseWithRoute(nullptr), platform::InternalInconsistencyException);
}

TEST(MRWorkoutEditing, UndoingACourseReplacementRestoresThePoints)
{
    auto workout = plainWorkout(200);
    const QList<double> before = distances(workout->workoutPoints());
    platform::UndoManager undo;
    undo.beginUndoGrouping();
    workout->undoableReplaceCourseWithRoute(TestRoute::straight(1000), &undo);
    undo.endUndoGrouping();
    ASSERT_TRUE(workout->hasCoordinates());
    undo.undo();
    EXPECT_FALSE(workout->hasCoordinates());
    EXPECT_EQ(distances(workout->workoutPoints()), before);
    EXPECT_EQ(workout->workoutPoints().first()->owner(), workout);
    // Redo replaces again.
    undo.redo();
    EXPECT_TRUE(workout->hasCoordinates());
}

TEST(MRWorkoutEditing, UndoingACourseReplacementOfAWorkoutWithLapsRestoresTheLaps)
{
    auto workout = workoutWithLaps({100, 100});
    // Saved as plain numbers, so the edit cannot change the values to compare with.
    const QList<double> before = distances(workout->workoutPoints());
    platform::UndoManager undo;
    undo.beginUndoGrouping();
    // Two laps of 297 m make 594 m, the same as the route; the 3 m step between the laps belongs
    // to neither.
    workout->undoableReplaceCourseWithRoute(TestRoute::straight(594), &undo);
    undo.endUndoGrouping();
    EXPECT_NEAR(workout->distance(), 594, 0.1);
    EXPECT_TRUE(workout->laps().first()->hasCoordinates());
    undo.undo();
    EXPECT_EQ(lapSizes(*workout), (QList<int>{100, 100}));
    EXPECT_EQ(rounds(*workout), (QList<std::uint64_t>{1, 2}));
    EXPECT_EQ(distances(workout->workoutPoints()), before);
    EXPECT_FALSE(workout->laps().first()->hasCoordinates());
    for (const auto &point : workout->workoutPoints())
        EXPECT_EQ(point->owner(), workout);
}

TEST(MRWorkoutEditing, LapsWithoutLengthAreSkippedWhenReplacingTheCourse)
{
    auto workout = MRWorkout::workout();
    MRWorkout::Laps laps;
    auto moving = MRWorkoutLap::workoutLapWithOwner(workout);
    moving->setPrimitiveWorkoutPoints(samples(100));
    auto standing = MRWorkoutLap::workoutLapWithOwner(workout);
    standing->setPrimitiveWorkoutPoints({sample(100, 297), sample(110, 297), sample(120, 297)});
    workout->setLaps({moving, standing});
    // Makes sure the lap really has no length, so that it is the case to be skipped.
    ASSERT_EQ(standing->distance(), 0);
    EXPECT_NO_THROW(workout->replaceCourseWithRoute(TestRoute::straight(594)));
    EXPECT_TRUE(moving->hasCoordinates());
    EXPECT_FALSE(standing->hasCoordinates());
    // The moving lap alone takes the whole route and grows from 297 m to 594 m.
    EXPECT_NEAR(workout->distance(), 594, 0.1);
}

TEST(MRWorkoutEditing, MergingOntoALongerRouteAndBack)
{
    // 5000 m without positions, 50 m every 20 s.
    TrackPoints points;
    for (int i = 0; i <= 100; ++i)
        points.append(sample(20 * i, 50 * i));
    auto workout = MRWorkout::workout();
    workout->setWorkoutPoints(points);
    const QList<double> recorded = distances(workout->workoutPoints());
    ASSERT_DOUBLE_EQ(workout->distance(), 5000);
    ASSERT_FALSE(workout->hasCoordinates());

    auto route = TestRoute::straight(5100);
    workout->mergeWithRoute(route);
    EXPECT_EQ(workout->route(), route);
    EXPECT_EQ(workout->routeIdentifier(), QStringLiteral("MRRoute_test"));
    // Merging stores the stretched distances in the points as merged data, so the scale stays at
    // 1.
    EXPECT_EQ(workout->scale(), 1.0);
    EXPECT_TRUE(workout->hasCoordinates());
    EXPECT_EQ(workout->workoutPointsWithType(MRWorkoutPointDataTypeMerged).size(), 101);
    const auto last = workout->workoutPoints().last();
    EXPECT_NEAR(last->distance(), 5100, 1e-6);
    EXPECT_NEAR(last->latitude(), 48 + 5100 / TestRoute::metresPerDegree(), 1e-7);
    // All distances grow by 5100 / 5000 = 1.02, so the middle point goes from 2500 m to 2550 m.
    EXPECT_NEAR(workout->workoutPoints().at(50)->distance(), 2550, 1e-6);

    // Merging with null detaches the route and drops the merged data, which brings the recorded
    // distances back.
    workout->mergeWithRoute(nullptr);
    EXPECT_EQ(workout->route(), nullptr);
    EXPECT_EQ(workout->scale(), 1.0);
    EXPECT_FALSE(workout->hasCoordinates());
    EXPECT_TRUE(workout->workoutPointsWithType(MRWorkoutPointDataTypeMerged).isEmpty());
    EXPECT_EQ(distances(workout->workoutPoints()), recorded);
}

// Attaching a route without merging works through the scale instead: 600 / 300 = 2, and the points
// report doubled distances. Detaching sets it back to 1.
TEST(MRWorkoutEditing, AttachingARouteStretchesARecordingWithoutPositions)
{
    auto workout = plainWorkout(101);
    ASSERT_DOUBLE_EQ(workout->distance(), 300);
    workout->setRoute(TestRoute::straight(600));
    EXPECT_DOUBLE_EQ(workout->scale(), 2);
    EXPECT_DOUBLE_EQ(workout->workoutPoints().last()->distance(), 600);
    workout->setRoute(nullptr);
    EXPECT_DOUBLE_EQ(workout->scale(), 1);
    EXPECT_TRUE(workout->routeIdentifier().isNull());
}

TEST(MRWorkoutEditing, UndoingAMergeOfAWorkoutWithLapsRestoresTheLaps)
{
    // Two laps as the importers make them (each starting at the distance where it begins) and a
    // lap of standing still, which has no part of the route.
    auto workout = MRWorkout::workout();
    auto first = MRWorkoutLap::workoutLapWithOwner(workout);
    first->setPrimitiveWorkoutPoints(samples(100));
    auto second = MRWorkoutLap::workoutLapWithOwner(workout);
    second->setPrimitiveWorkoutPoints(samples(100, 100));
    second->setStartDistance(300);
    auto standing = MRWorkoutLap::workoutLapWithOwner(workout);
    standing->setPrimitiveWorkoutPoints({sample(200, 597), sample(210, 597), sample(220, 597)});
    workout->setLaps({first, second, standing});
    const QList<double> before = distances(workout->workoutPoints());
    ASSERT_DOUBLE_EQ(workout->distance(), 594);

    platform::UndoManager undo;
    undo.beginUndoGrouping();
    EXPECT_NO_THROW(workout->undoableMergeWithRoute(TestRoute::straight(600), &undo));
    undo.endUndoGrouping();
    EXPECT_TRUE(first->hasCoordinates());
    EXPECT_TRUE(second->hasCoordinates());
    EXPECT_FALSE(standing->hasCoordinates());
    EXPECT_NEAR(workout->distance(), 600, 1e-6);
    // The route is shared out by lap length. Both moving laps measure 297 m, so each gets 300 m of
    // the 600, and the second begins at the route's 300 m mark.
    EXPECT_NEAR(second->workoutPoints().first()->latitude(), 48 + 300 / TestRoute::metresPerDegree(), 1e-7);

    undo.undo();
    EXPECT_EQ(lapSizes(*workout), (QList<int>{100, 100, 3}));
    EXPECT_EQ(distances(workout->workoutPoints()), before);
    EXPECT_TRUE(workout->workoutPointsWithCoordinates().isEmpty());
    EXPECT_TRUE(workout->workoutPointsWithType(MRWorkoutPointDataTypeMerged).isEmpty());
    // Asked of the workout again rather than of the earlier variable, so the check holds even if
    // undo puts other lap objects in place.
    EXPECT_DOUBLE_EQ(workout->laps().at(1)->startDistance(), 300);

    undo.redo();
    EXPECT_TRUE(workout->laps().first()->hasCoordinates());
}

TEST(MRWorkoutEditing, UndoingAMergeRestoresThePoints)
{
    auto workout = plainWorkout(200);
    const QList<double> before = distances(workout->workoutPoints());
    platform::UndoManager undo;
    undo.beginUndoGrouping();
    workout->undoableMergeWithRoute(TestRoute::straight(600), &undo);
    undo.endUndoGrouping();
    ASSERT_TRUE(workout->hasCoordinates());
    undo.undo();
    EXPECT_FALSE(workout->hasCoordinates());
    EXPECT_EQ(distances(workout->workoutPoints()), before);
}

TEST(MRWorkoutEditing, WorkoutPointAtDistance)
{
    auto workout = workoutWithLaps({10, 10});
    // Returns a recorded sample and does not interpolate: 31 m lies between the samples at 30 m
    // and 33 m, and the one at 30 m is expected.
    EXPECT_DOUBLE_EQ(workout->workoutPointAtDistance(31)->distance(), 30);
    EXPECT_DOUBLE_EQ(workout->workoutPointAtDistance(0)->distance(), 0);
}

TEST(MRWorkoutEditing, AWorkoutMadeFromARouteTakesItsPointsNameAndLength)
{
    auto route = TestRoute::straight(1000);
    auto workout = MRWorkout::workoutWithRoute(route);
    // Making the workout also registers it with the route, so each can be reached from the other.
    EXPECT_EQ(route->workout, workout);
    EXPECT_EQ(workout->route(), route);
    EXPECT_EQ(workout->name(), QStringLiteral("Planned"));
    EXPECT_EQ(workout->workoutPoints().size(), 11);
    EXPECT_DOUBLE_EQ(workout->distance(), 1000);
    // The route's points must arrive as workout points, not as plain track points, since other
    // code casts them to that type.
    EXPECT_TRUE(dynamic_cast<MRWorkoutPoint *>(workout->workoutPoints().first().get()));
    // Drops the route's strong reference, so that no cycle of shared pointers keeps the pair alive
    // after the test.
    route->workout.reset();
}

} // namespace MRWorkoutEditingTestsFile
