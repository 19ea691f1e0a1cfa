/*
 * Exercises the relation between a workout and its laps: which of them holds the track points, who
 * owns each point, and which values a lap takes from its owner. The tests build small workouts
 * from fabricated samples, change them through the model's own calls, then compare lap sizes,
 * times, distances or owners. Samples made in bulk lie one second and 3 m apart, so a point's
 * index gives both its time after T0 and its distance. Points change hands by one rule throughout:
 * a point without an owner is adopted, while one that belongs to another workout is cloned.
 */
#include "MRWorkout.h"
#include "MRWorkoutLap.h"
#include "ModelTestSupport.h"
#include "WorkoutTestSupport.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/KeyValueObserver.h"
#include "Platform/Foundation/ObservationToken.h"

#include <gtest/gtest.h>

namespace MRWorkoutLapTestsFile {

using namespace workouttest;

// A lap holding one point hands it to the next lap that has points, and empty laps disappear. If
// such a change leaves fewer than two laps, the laps dissolve and the workout holds the points
// itself.
TEST(MRWorkoutLap, NormalizeLapsMovesSinglePointsAndDropsEmptyLaps)
{
    struct Case
    {
        QList<int> before;
        QList<int> after; // empty: the workout ends without laps
        int ownPoints;
        bool changed;
    };
    // In {1, 5, 1, 3} each single point joins the lap after it, giving 1 + 5 = 6 and 1 + 3 = 4. In
    // {2, 1, 0, 2} the single point passes over the empty lap: 1 + 2 = 3. {5, 1} would leave one
    // lap, so all 6 points go to the workout, yet a lone lap of 3 needs no change and stays.
    const Case cases[] = {
        {{1, 5, 1, 3}, {6, 4}, 0, true}, {{5, 1}, {}, 6, true}, {{0, 4}, {}, 4, true},
        {{3, 3}, {3, 3}, 0, false},      {{3}, {3}, 0, false},   {{1}, {}, 1, true},
        {{0, 0}, {}, 0, true},           {{2, 1, 0, 2}, {2, 3}, 0, true},
    };
    for (const Case &c : cases) {
        auto workout = workoutWithLaps(c.before);
        // Read before the call, since normalizeLaps changes the workout in place.
        const QList<double> before = times(workout->workoutPoints());
        EXPECT_EQ(workout->normalizeLaps(), c.changed) << c.before.size();
        EXPECT_EQ(lapSizes(*workout), c.after);
        EXPECT_EQ(int(workout->primitiveTrackPoints().size()), c.ownPoints);
        // No point is lost or reordered, and the workout owns all of them.
        EXPECT_EQ(times(workout->workoutPoints()), before);
        for (const auto &point : workout->workoutPoints())
            EXPECT_EQ(point->owner(), workout);
    }
}

TEST(MRWorkoutLap, LapCountsAndInvariants)
{
    auto plain = MRWorkout::workout();
    // A workout without laps still counts as one, so numLaps cannot tell whether laps exist;
    // hasLaps can.
    EXPECT_EQ(plain->numLaps(), 1u);
    plain->setLaps({});
    EXPECT_FALSE(plain->hasLaps());

    auto workout = workoutWithLaps({10, 20, 5});
    EXPECT_EQ(workout->numLaps(), 3u);
    // With laps present the points live in them alone, and workoutPoints() joins the laps in
    // order: 10 + 20 + 5 = 35.
    EXPECT_TRUE(workout->primitiveTrackPoints().isEmpty());
    EXPECT_EQ(workout->workoutPoints().size(), 35);
    for (const auto &lap : workout->laps()) {
        EXPECT_EQ(lap->owner(), workout);
        // The points inside a lap name the workout as their owner, not the lap.
        for (const auto &point : lap->workoutPoints())
            EXPECT_EQ(point->owner(), workout);
    }
    // Own points beside laps would give the workout two competing lists, so the setter raises.
    EXPECT_THROW(workout->setPrimitiveWorkoutPoints(samples(3)), platform::InternalInconsistencyException);
    // Laps answer the workout's scale and sport kind.
    workout->setSportActivity(4);
    workout->setScale(2);
    EXPECT_EQ(workout->laps().first()->sportActivity(), 4u);
    EXPECT_EQ(workout->laps().first()->scale(), 2);
    // Index 10 is the first point of the second lap, recorded at 10 * 3 = 30 m; the scale of 2
    // makes it answer 60.
    EXPECT_DOUBLE_EQ(workout->workoutPoints().at(10)->distance(), 2 * 30);
    // The lap has no scale of its own: setting it there changes the workout's. A lap without an
    // owner has nobody to ask and answers 0 for the sport.
    workout->laps().first()->setScale(1);
    EXPECT_EQ(workout->scale(), 1);
    EXPECT_EQ(MRWorkoutLap().sportActivity(), 0u);
}

TEST(MRWorkoutLap, SetWorkoutPointsSortsByTime)
{
    auto workout = MRWorkout::workout();
    workout->setWorkoutPoints({sample(30), sample(10), sample(20)});
    EXPECT_EQ(times(workout->workoutPoints()), (QList<double>{10, 20, 30}));
    EXPECT_EQ(workout->workoutPoints().first()->owner(), workout);
}

// Two workouts must not share point objects, because a point has one owner. The comparisons here
// are between pointers, so they tell a clone from the original even though both carry the same
// values.
TEST(MRWorkoutLap, TakingOverAnotherWorkoutsPointsClonesThem)
{
    auto source = MRWorkout::workout();
    source->setWorkoutPoints(samples(10));
    const TrackPoints original = source->workoutPoints();

    auto taker = MRWorkout::workout();
    taker->setWorkoutPoints(original);
    EXPECT_NE(taker->workoutPoints().first(), original.first());
    EXPECT_EQ(taker->workoutPoints().first()->owner(), taker);
    EXPECT_EQ(source->workoutPoints(), original);
    for (const auto &point : original)
        EXPECT_EQ(point->owner(), source);
}

TEST(MRWorkoutLap, PointsWithCoordinatesGetDistancesFromTheStartDistance)
{
    // These points have coordinates but no distances, so the workout has to sum the legs itself,
    // beginning at its start distance.
    TrackPoints points;
    for (int i = 0; i < 3; ++i) {
        auto point = MRWorkoutPoint::workoutPointWithGeoPoint(modeltest::geoPoint(10, 50 + 0.001 * i));
        point->setTime(T0 + i);
        points.append(point);
    }
    // Measured independently of the workout, to give the expected legs.
    const double d1 = points[1]->distanceTo(points[0].get());
    const double d2 = points[2]->distanceTo(points[1].get());
    auto workout = MRWorkout::workout();
    workout->setStartDistance(500);
    workout->setWorkoutPoints(points);
    const QList<double> d = distances(workout->workoutPoints());
    ASSERT_EQ(d.size(), 3);
    EXPECT_DOUBLE_EQ(d[0], 500);
    EXPECT_NEAR(d[1], 500 + d1, 1e-6);
    EXPECT_NEAR(d[2], 500 + d1 + d2, 1e-6);

    // A list whose last point has a distance keeps its distances.
    auto kept = MRWorkout::workout();
    kept->setStartDistance(500);
    // The last sample already stands at 12 m, so the list counts as measured and the start
    // distance of 500 is not added.
    kept->setWorkoutPoints(samples(5));
    EXPECT_EQ(distances(kept->workoutPoints()), (QList<double>{0, 3, 6, 9, 12}));
}

// The stored distances win over the ones the coordinates would give. Points that are workout
// points already come back as the same objects, so converting twice does no harm.
TEST(MRWorkoutLap, ConvertedTrackPointsKeepRouteDistances)
{
    TrackPoints points;
    for (int i = 0; i < 3; ++i) {
        auto point = MRRoutePoint::routePointWithGeoPoint(modeltest::geoPoint(10, 50 + 0.001 * i));
        point->setDistance(1000 + 100 * i);
        points.append(point);
    }
    const TrackPoints converted = MRWorkout::convertTrackPointsToWorkoutPoints(points);
    ASSERT_EQ(converted.size(), 3);
    EXPECT_TRUE(dynamic_cast<MRWorkoutPoint *>(converted[0].get()));
    EXPECT_EQ(distances(converted), (QList<double>{1000, 1100, 1200}));
    EXPECT_EQ(MRWorkout::convertTrackPointsToWorkoutPoints(converted), converted);
}

TEST(MRWorkoutLap, LapTrackPointsAreNumberedFirstPoints)
{
    auto workout = workoutWithLaps({4, 5, 6});
    const TrackPoints firsts = workout->lapTrackPoints();
    ASSERT_EQ(firsts.size(), 3);
    // Each lap starts where the points before it end: 0, then 4, then 4 + 5 = 9. Lap numbers count
    // from 1, not from 0.
    EXPECT_EQ(times(firsts), (QList<double>{0, 4, 9}));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(static_cast<MRRoutePoint *>(firsts[i].get())->lap(), std::uint64_t(i + 1));
    EXPECT_TRUE(MRWorkout::workout()->lapTrackPoints().isEmpty());
}

TEST(MRWorkoutLap, IndexOfTrackPointBeforeTimeBisects)
{
    auto workout = MRWorkout::workout();
    workout->setWorkoutPoints({sample(0), sample(10), sample(20), sample(30), sample(40)});
    struct Case
    {
        double seconds;
        std::size_t expected;
    };
    // A time met exactly gives the point before it, wherever the search probes first.
    const Case cases[] = {{0, 0},  {40, 3},  {15, 1},   {25, 2},          {20, 1},
                          {10, 0}, {30, 2},  {35.7, 3}, {41, NSNotFound}, {-1, NSNotFound}};
    for (const Case &c : cases)
        EXPECT_EQ(workout->indexOfTrackPointBeforeTime(T0 + c.seconds), c.expected) << c.seconds;

    // On a long recording the answers rise with the time.
    auto recording = MRWorkout::workout();
    recording->setWorkoutPoints(samples(600));
    for (int t = 1; t < 599; ++t)
        ASSERT_EQ(recording->indexOfTrackPointBeforeTime(T0 + t), std::size_t(t - 1)) << t;

    auto single = MRWorkout::workout();
    single->setWorkoutPoints({sample(0)});
    // One point spans no interval to search, so even its exact time is not found.
    EXPECT_EQ(single->indexOfTrackPointBeforeTime(T0), NSNotFound);
}

TEST(MRWorkoutLap, AbsoluteEndsOfALap)
{
    auto workout = MRWorkout::workout();
    workout->setStartTime(T0);
    auto lap = MRWorkoutLap::workoutLapWithOwner(workout);
    lap->setStartTime(T0 + 600);
    lap->setDuration(300);
    lap->setStartDistance(1000);
    lap->setDistance(800);
    // "Absolute" counts from the start of the workout, not from the clock's zero: 600 + 300 = 900
    // s, and 1000 + 800 = 1800 m.
    EXPECT_DOUBLE_EQ(lap->absoluteEndTime(), 900);
    EXPECT_DOUBLE_EQ(lap->absoluteEndDistance(), 1800);
}

TEST(MRWorkoutLap, RestingLapDoesNotMove)
{
    auto workout = workoutWithLaps({100, 100});
    workout->laps().at(1)->setIntensity(MRWorkoutLap::IntensityResting);
    EXPECT_EQ(workout->laps().at(1)->movingDuration(), 0);
    // The workout adds up the moving time of its laps, so the resting lap contributes nothing.
    EXPECT_DOUBLE_EQ(workout->movingDuration(), workout->laps().at(0)->movingDuration());
}

TEST(MRWorkoutLap, CopyKeepsRoundAndOwnerButNotIntensity)
{
    auto workout = workoutWithLaps({5, 5});
    const auto lap = workout->laps().at(1);
    lap->setIntensity(MRWorkoutLap::IntensityResting);
    // copy() returns a base type, hence the cast. The copy falls back to the active intensity
    // although its source is resting.
    auto copy = std::dynamic_pointer_cast<MRWorkoutLap>(lap->copy());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->round(), 2u);
    EXPECT_EQ(copy->owner(), workout);
    EXPECT_EQ(copy->intensity(), MRWorkoutLap::IntensityActive);
    EXPECT_EQ(times(copy->workoutPoints()), times(lap->workoutPoints()));

    const MRWorkout::Laps clones = workout->lapsAsClone();
    ASSERT_EQ(clones.size(), 2);
    EXPECT_NE(clones.first(), workout->laps().first());
    // Without laps there is nothing to clone, and the call raises instead of returning an empty
    // list.
    EXPECT_THROW(MRWorkout::workout()->lapsAsClone(), platform::InternalInconsistencyException);
}

TEST(MRWorkoutLap, PointLookupsAndFilters)
{
    auto workout = workoutWithLaps({3, 3});
    // The index runs across laps: 4 is the second point of the second lap.
    EXPECT_EQ(workout->workoutPointAtIndex(4)->time(), T0 + 4);
    EXPECT_EQ(workout->workoutPointAtIndex(NSNotFound), nullptr);
    EXPECT_TRUE(workout->workoutPointsWithCoordinates().isEmpty());
    static_cast<MRWorkoutPoint *>(workout->workoutPoints().at(2).get())->setDataType(MRWorkoutPointDataTypeMerged);
    EXPECT_EQ(workout->workoutPointsWithType(MRWorkoutPointDataTypeMerged).size(), 1);
    workout->dbg_setAllWorkoutPointsDataTypeGenuine();
    EXPECT_TRUE(workout->workoutPointsWithType(MRWorkoutPointDataTypeMerged).isEmpty());

    auto track = std::make_shared<MRTrack>();
    track->setTrackPoints({MRTrackPoint::trackPointWithGeoPosition(modeltest::geoPoint(10, 50))});
    auto mixed = MRWorkout::workoutWithTrack(track.get());
    // The track held a plain track point; building the workout converted it.
    EXPECT_TRUE(dynamic_cast<MRWorkoutPoint *>(mixed->workoutPoints().first().get()));
    EXPECT_THROW(MRWorkout::workoutWithTrack(nullptr), platform::InternalInconsistencyException);
}

TEST(MRWorkoutLap, WorkoutWithWorkoutPointsMakesTheReceivingClass)
{
    auto source = MRWorkout::workout();
    source->setWorkoutPoints(samples(4));
    auto lap = MRWorkoutLap::workoutWithWorkoutPoints(source->workoutPoints());
    EXPECT_EQ(lap->workoutPoints().size(), 4);
    // The source still owns its points, so the new lap holds clones.
    EXPECT_NE(lap->workoutPoints().first(), source->workoutPoints().first());
    auto workout = MRWorkout::workoutWithWorkoutPoints(samples(4));
    EXPECT_EQ(workout->workoutPoints().size(), 4);
}

TEST(MRWorkoutLap, SettingLapsAnnouncesLapsAndTheirNumber)
{
    auto workout = workoutWithLaps({3, 3});
    QStringList changes;
    auto laps = workout->observe(QStringLiteral("laps"), 0,
                                 [&](platform::Object *, const platform::KeyValueChange &) { changes << "laps"; });
    // The observer reads the number back through the key, which shows that the new laps are
    // already in place when the change is announced.
    auto numLaps = workout->observe(QStringLiteral("numLaps"), 0, [&](platform::Object *, const platform::KeyValueChange &) {
        changes << QString::number(workout->valueForKey(QStringLiteral("numLaps")).toULongLong());
    });
    // Two clones of a two-lap list make 4 laps. Clones are used so that no lap object appears
    // twice.
    workout->setLaps(workout->lapsAsClone() + workout->lapsAsClone());
    EXPECT_EQ(changes, (QStringList{"laps", "4"}));
    EXPECT_EQ(workout->valueForKey(QStringLiteral("hasLaps")).toBool(), true);
    // Three samples span 2 s, and the duration adds up the laps: 4 * 2 = 8.
    EXPECT_DOUBLE_EQ(workout->valueForKey(QStringLiteral("duration")).toDouble(), 8);
}

} // namespace MRWorkoutLapTestsFile
