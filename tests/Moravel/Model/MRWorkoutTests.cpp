/*
 * Covers the values a workout derives from its points and laps: averages, maxima, durations, time
 * in zones, names, copies and identifiers. A value set on the workout takes precedence over the
 * computed one, and once laps exist the figures come from them. Averages weigh each reading by the
 * time since the previous reading, or since the start for the first, and a reading of 0 means that
 * the sensor sent nothing. The last test builds and splits a workout on a second thread while the
 * main loop keeps running.
 */
#include "MRWorkout.h"
#include "MRWorkoutLap.h"
#include "WorkoutTestSupport.h"

#include "Platform/Foundation/Exception.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace MRWorkoutTestsFile {

using namespace workouttest;

// Hands the points to a fresh workout, which becomes their owner. Summary values are left unset,
// so what a test reads afterwards is computed from the points.
std::shared_ptr<MRWorkout> workoutOf(const TrackPoints &points)
{
    auto workout = MRWorkout::workout();
    workout->setWorkoutPoints(points);
    return workout;
}

TEST(MRWorkout, FreshWorkoutHasNoValuesAndAGeneratedIdentifier)
{
    auto workout = MRWorkout::workout();
    EXPECT_TRUE(workout->identifier().startsWith(QStringLiteral("MRWorkout_")));
    // The prefix "MRWorkout_" takes 10 characters; the generated part adds 22.
    EXPECT_EQ(workout->identifier().size(), 10 + 22);
    EXPECT_NE(workout->identifier(), MRWorkout::workout()->identifier());
    EXPECT_EQ(workout->distance(), 0);
    EXPECT_EQ(workout->duration(), 0);
    EXPECT_EQ(workout->avgSpeed(), 0);
    EXPECT_EQ(workout->maxSpeed(), 0);
    EXPECT_EQ(workout->avgHeartRate(), 0);
    EXPECT_EQ(workout->calories(), 0);
    EXPECT_EQ(workout->weigth(), 0);
    EXPECT_EQ(workout->avgTemperature(), 0);
    // A fresh workout claims to have a time even though its start is 0, so hasTime() does not
    // prove that anything was recorded.
    EXPECT_TRUE(workout->hasTime());
    EXPECT_EQ(workout->startTime(), 0);
    EXPECT_EQ(workout->numLaps(), 1u);
    EXPECT_FALSE(workout->hasLaps());
    // The neutral start of the minimum search is no measured oscillation.
    EXPECT_EQ(workout->minVerticalOscillation(), 0);
    EXPECT_FALSE(workout->hasVerticalOscillation());
    EXPECT_FALSE(workout->hasHeartRate());
    EXPECT_FALSE(workout->hasSpeed());
    EXPECT_FALSE(workout->hasTemperature());
}

TEST(MRWorkout, LapIdentifiersNameTheLapClass)
{
    EXPECT_TRUE(std::make_shared<MRWorkoutLap>()->identifier().startsWith(QStringLiteral("MRWorkoutLap_")));
}

// Zero is the mark for "not set": storing it leaves hasCalories() false, while any of the other
// values stored here is returned as given.
TEST(MRWorkout, StoresWinAndZeroStoresNothing)
{
    auto workout = workoutOf(samples(120));
    workout->setCalories(0);
    EXPECT_EQ(workout->calories(), 0);
    EXPECT_FALSE(workout->hasCalories());
    workout->setCalories(432);
    EXPECT_EQ(workout->calories(), 432);
    EXPECT_TRUE(workout->hasCalories());

    workout->setMaxHeartRate(180);
    EXPECT_EQ(workout->maxHeartRate(), 180);
    EXPECT_TRUE(workout->hasHeartRate());

    // Equal stored speeds are no speed profile.
    workout->setAvgSpeed(3.2);
    workout->setMaxSpeed(3.2);
    // hasSpeed() asks whether the speed varies, which it judges by average against maximum: 3.2
    // against 3.2 does not, 3.2 against 4 does.
    EXPECT_FALSE(workout->hasSpeed());
    workout->setMaxSpeed(4);
    EXPECT_TRUE(workout->hasSpeed());
}

// Once there are laps these figures are derived from them, so a value stored on the workout itself
// is refused. It has to be set on a lap, or before the laps are added.
TEST(MRWorkout, SettingAStoreOnAWorkoutWithLapsRaises)
{
    auto workout = workoutWithLaps({3, 3});
    EXPECT_THROW(workout->setCalories(5), platform::InternalInconsistencyException);
    EXPECT_THROW(workout->setAvgSpeed(5), platform::InternalInconsistencyException);
}

// Five points over 40 s are too short to summarise, whereas five points over 60 s are valid in the
// next test. Every sample carries a heart rate of 120, yet the average stays 0. The moving time
// falls back to the full duration.
TEST(MRWorkout, ShortWorkoutIsInvalidAndComputesNothing)
{
    TrackPoints points;
    for (int t = 0; t <= 40; t += 10)
        points.append(sample(t, -1, 120));
    auto workout = workoutOf(points);
    EXPECT_FALSE(workout->isValid());
    EXPECT_EQ(workout->avgHeartRate(), 0);
    EXPECT_EQ(workout->duration(), 40);
    EXPECT_EQ(workout->movingDuration(), workout->duration());
}

TEST(MRWorkout, SparseHeartRateIsTimeWeightedAndSkipsTheFirstSample)
{
    // The 90 at the start has no time before it and weighs nothing. 100 stands for the 10 s up to
    // it; 120 stands for 20 s, because the 0 between them is no reading. That makes (1000 + 2400)
    // / 30 = 113.3.
    auto workout = workoutOf({sample(0, -1, 90), sample(10, -1, 100), sample(20, -1, 0), sample(30, -1, 120),
                              sample(60, -1, 0)});
    ASSERT_TRUE(workout->isValid());
    // The samples cover the first 30 s: the last 30 s recorded no heart rate, not one of 0.
    EXPECT_NEAR(workout->avgHeartRate(), (100.0 * 10 + 120.0 * 20) / 30, 1e-9);
    EXPECT_EQ(workout->maxHeartRate(), 120);
    // No cadence was sampled: no average.
    EXPECT_EQ(workout->avgCadence(), 0);
    EXPECT_FALSE(workout->hasCadence());
}

// A sensor that sent a few values in a long workout: its mean is the mean of what it sent,
// weighed by the time each value stands for, never a fraction of it.
TEST(MRWorkout, SparseMeansStayWithinTheValuesSent)
{
    enum class Channel { Cadence, Power, HeartRate };
    struct Case
    {
        const char *name;
        Channel channel;
        QList<std::pair<double, std::uint64_t>> sent; // seconds after the start, value
        double mean;
        double maximum;
    };
    // The three cadences each stand for 10 s, so (86 + 88 + 90) / 3 = 88; the three power values
    // each stand for 600 s and average 220. A single reading is its own mean. Spreading any of
    // them over the full 2400 s would pull the mean far below the values sent.
    const Case cases[] = {
        {"three cadences at the start of 40 minutes", Channel::Cadence, {{10, 86}, {20, 88}, {30, 90}}, 88, 90},
        {"power of the first half hour of an hour", Channel::Power, {{600, 200}, {1200, 220}, {1800, 240}}, 220, 240},
        {"a heart rate once, in the middle", Channel::HeartRate, {{1200, 150}}, 150, 150},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TrackPoints points;
        // A point every 10 s up to 2400 s, at a steady 3 m/s. The times in a case must be
        // multiples of 10, or no point receives the value.
        for (int t = 0; t <= 2400; t += 10) {
            auto point = sample(t, 3.0 * t);
            for (const auto &[at, value] : c.sent) {
                if (at != t)
                    continue;
                if (c.channel == Channel::Cadence)
                    point->setCadence(value);
                else if (c.channel == Channel::Power)
                    point->setPower(value);
                else
                    point->setHeartRate(value);
            }
            points.append(point);
        }
        auto workout = workoutOf(points);
        const double mean = c.channel == Channel::Cadence ? workout->avgCadence()
                            : c.channel == Channel::Power ? workout->avgPower()
                                                          : workout->avgHeartRate();
        const double maximum = c.channel == Channel::Cadence ? workout->maxCadence()
                               : c.channel == Channel::Power ? workout->maxPower()
                                                             : workout->maxHeartRate();
        EXPECT_NEAR(mean, c.mean, 1e-9);
        EXPECT_EQ(maximum, c.maximum);
    }
}

TEST(MRWorkout, VerticalOscillationAverageAndMinimum)
{
    TrackPoints points;
    // The 0 at the start is a missing reading: it must neither become the minimum nor lower the
    // average, which is 380 * 30 / 120 = 95.
    const double values[] = {0, 80, 90, 100, 110};
    for (int i = 0; i < 5; ++i) {
        auto point = sample(30 * i);
        point->setVerticalOscillation(values[i]);
        points.append(point);
    }
    auto workout = workoutOf(points);
    EXPECT_NEAR(workout->avgVerticalOscillation(), (80 + 90 + 100 + 110) * 30.0 / 120, 1e-9);
    EXPECT_EQ(workout->minVerticalOscillation(), 80);
    EXPECT_TRUE(workout->hasVerticalOscillation());
    EXPECT_EQ(workout->avgPower(), 0);

    // Four points without any oscillation must answer 0 for the minimum, not the value the search
    // starts from.
    auto plain = workoutOf({sample(0), sample(30), sample(60), sample(90)});
    EXPECT_EQ(plain->avgVerticalOscillation(), 0);
    EXPECT_EQ(plain->minVerticalOscillation(), 0);
    EXPECT_FALSE(plain->hasVerticalOscillation());
}

// The reading of 20 covers the 30 s before it. The reading of 10 covers 60 s, back to the last
// reading, since the point at 60 s has none: (600 + 600) / 90 = 13.3.
TEST(MRWorkout, TemperatureAverageCountsOnlySetSamples)
{
    TrackPoints points = {sample(0), sample(30), sample(60), sample(90)};
    static_cast<MRWorkoutPoint *>(points[1].get())->setTemperature(20);
    static_cast<MRWorkoutPoint *>(points[3].get())->setTemperature(10);
    auto workout = workoutOf(points);
    // The store is unset: the temperature counts as present only once a store is set.
    EXPECT_NEAR(workout->avgTemperature(), 20.0 * 30 / 90 + 10.0 * 60 / 90, 1e-9);
    EXPECT_FALSE(workout->hasTemperature());
}

TEST(MRWorkout, MaximumSpeedIsTheFastestMovingSegment)
{
    // The three segments of 20 s cover 40, 100 and 4 m, which is 2, 5 and 0.2 m/s. The average
    // speed takes the whole 60 s, standing included, while the moving time leaves out the last 20
    // s.
    auto workout = workoutOf({sample(0, 0), sample(20, 40), sample(40, 140), sample(60, 144)});
    EXPECT_DOUBLE_EQ(workout->maxSpeed(), 5);
    EXPECT_DOUBLE_EQ(workout->avgSpeed(), 144.0 / 60);
    // The last segment (0.2 m/s) is standing.
    EXPECT_DOUBLE_EQ(workout->movingDuration(), 40);
    EXPECT_TRUE(workout->hasSpeed());
}

TEST(MRWorkout, LapWeightedAverageSpeedAndSummedCalories)
{
    auto workout = MRWorkout::workout();
    // Stored while the workout has no laps; afterwards the setter would raise.
    workout->setCalories(999);
    MRWorkout::Laps laps;
    const double speeds[] = {3.0, 4.0};
    double start = 0;
    double distance = 0;
    for (double speed : speeds) {
        auto lap = MRWorkoutLap::workoutLapWithOwner(workout);
        // Time and distance run on from lap to lap, so the second lap begins at 600 s and 1800 m,
        // exactly where the first one ends.
        TrackPoints points;
        for (int t = 0; t <= 600; t += 10)
            points.append(sample(start + t, distance + speed * t));
        lap->setPrimitiveWorkoutPoints(points);
        // Each lap stores a maximum above its steady speed, 5 and 6, so the result of 6 shows that
        // the workout takes the highest stored value of its laps and not the speed between points.
        lap->setMaxSpeed(speed + 2);
        lap->setCalories(speed * 100);
        laps.append(lap);
        start += 600;
        distance += speed * 600;
    }
    workout->setLaps(laps);
    EXPECT_DOUBLE_EQ(workout->duration(), 1200);
    EXPECT_DOUBLE_EQ(workout->distance(), 4200);
    // 1800 m + 2400 m over 1200 s gives 3.5 m/s.
    EXPECT_DOUBLE_EQ(workout->avgSpeed(), 3.5);
    EXPECT_DOUBLE_EQ(workout->maxSpeed(), 6);
    // The lap pass replaced the calories stored before the laps.
    EXPECT_DOUBLE_EQ(workout->calories(), 700);
    EXPECT_DOUBLE_EQ(workout->startTime(), T0);
}

TEST(MRWorkout, HistogramNeedsSixPointsAndVariation)
{
    struct Case
    {
        int points;
        bool varying;
        bool expected;
    };
    // Varying heart rates run from 100 to 106 by i % 7; the others stay at 130. Twenty equal
    // readings give no histogram, and neither do five varying ones. Power is never sampled, so its
    // histogram is absent in each case.
    const Case cases[] = {{5, true, false}, {20, false, false}, {20, true, true}, {500, true, true}};
    for (const Case &c : cases) {
        TrackPoints points;
        for (int i = 0; i < c.points; ++i)
            points.append(sample(10 * i, -1, c.varying ? 100 + i % 7 : 130));
        auto workout = workoutOf(points);
        EXPECT_EQ(workout->hasHeartRateHistogram(), c.expected) << c.points << " " << c.varying;
        EXPECT_FALSE(workout->hasPowerHistogram());
    }
}

TEST(MRWorkout, DurationInHeartRateRanges)
{
    auto workout = workoutOf({sample(0, -1, 100), sample(20, -1, 120), sample(40, -1, 140), sample(60, -1, 160)});
    struct Case
    {
        NSRange range;
        double expected;
    };
    // A range includes its start and excludes its end, and a reading claims the 20 s before it.
    // [120, 140) holds only the reading of 120, so 20 s. [140, 161) holds 140 and 160, so 40 s;
    // the length of 21 is what lets 160 in. The 100 at the start has no time before it and adds
    // nothing to [100, 200).
    const Case cases[] = {{NSMakeRange(120, 20), 20}, {NSMakeRange(100, 100), 60}, {NSMakeRange(0, 100), 0},
                          {NSMakeRange(140, 21), 40}};
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(workout->durationInHeartrateRange(c.range), c.expected) << c.range.location;
    EXPECT_DOUBLE_EQ(workout->durationWithHeartrate(), 60);
}

// Time in a zone is moving time inside laps: the hours between two laps, a resting lap and a
// stretch spent standing are in no zone, so the zones never hold more than the moving time.
TEST(MRWorkout, TimeInZonesIsMovingTimeInsideLaps)
{
    struct LapShape
    {
        double start;      // seconds after T0
        double metresPerS; // 0: standing
        bool resting;
    };
    struct Case
    {
        const char *name;
        QList<LapShape> laps;
        double moving; // seconds in any zone
    };
    // Each lap lasts 600 s. In the first case the second lap starts at 600 + 32400 = 33000 s, and
    // only the 2 * 600 s inside laps count. In the other two the second lap adds nothing, because
    // it rests or stands still.
    const Case cases[] = {
        {"two laps nine hours apart", {{0, 3, false}, {600 + 9 * 3600, 3, false}}, 1200},
        {"a lap and a resting lap", {{0, 3, false}, {600, 3, true}}, 600},
        {"a lap and a lap standing at a crossing", {{0, 3, false}, {600, 0, false}}, 600},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto workout = MRWorkout::workout();
        MRWorkout::Laps laps;
        // Carried over from lap to lap, so that distances never fall; a standing lap repeats the
        // last one.
        double distance = 0;
        for (const LapShape &shape : c.laps) {
            auto lap = MRWorkoutLap::workoutLapWithOwner(workout);
            TrackPoints points;
            for (int t = 0; t <= 600; t += 10) {
                // 2.8 and 3.2 m/s by turns: a run has a speed profile.
                if (t > 0)
                    distance += shape.metresPerS * ((t / 10) % 2 ? 28 : 32) / 3;
                auto point = sample(shape.start + t, distance, 140);
                point->setPower(200);
                points.append(point);
            }
            lap->setPrimitiveWorkoutPoints(points);
            lap->setRound(std::uint64_t(laps.size() + 1));
            lap->setIntensity(shape.resting ? MRWorkoutLap::IntensityResting : MRWorkoutLap::IntensityActive);
            laps.append(lap);
        }
        workout->setLaps(laps);
        ASSERT_TRUE(workout->hasHeartRate());
        // The bounds are wide enough for every reading, so a wrong total can only come from time
        // that should not count, not from the zone's limits.
        EXPECT_DOUBLE_EQ(workout->durationInHeartrateRange(NSMakeRange(0, 500)), c.moving);
        EXPECT_DOUBLE_EQ(workout->durationInSpeedBetween(0, 1000), c.moving);
        EXPECT_DOUBLE_EQ(workout->durationInPowerBetween(0, 1000), c.moving);
        // The zone the run's pace lies in holds all of it.
        EXPECT_DOUBLE_EQ(workout->durationInSpeedBetween(2.5, 3.5), c.moving);
    }
}

TEST(MRWorkout, DefaultNamesCountOnAcrossWorkouts)
{
    // The counter is shared by all workouts, so it is reset first; otherwise the names would
    // depend on which tests ran before.
    MRWorkout::setDefaultNameIndexStart(1);
    auto first = MRWorkout::workout();
    auto second = MRWorkout::workout();
    auto third = MRWorkout::workout();
    first->setDefaultNameWithPrefix(QStringLiteral("Run"));
    second->setDefaultNameWithPrefix(QStringLiteral("Run"));
    // The number runs on whatever the prefix is, and is padded to three digits.
    third->setDefaultNameWithPrefix(QString());
    EXPECT_EQ(first->name(), QStringLiteral("Run001"));
    EXPECT_EQ(second->name(), QStringLiteral("Run002"));
    EXPECT_EQ(third->name(), QStringLiteral("003"));
}

TEST(MRWorkout, StartTimeFromStoreLapsOrFirstPoint)
{
    auto negative = MRWorkout::workout();
    auto point = MRWorkoutPoint::workoutPoint();
    point->setTime(-5);
    negative->setWorkoutPoints({point});
    // A time before zero is not accepted as a start.
    EXPECT_EQ(negative->startTime(), 0);

    auto workout = workoutOf(samples(100, 50));
    EXPECT_EQ(workout->startTime(), T0 + 50);
    // The samples run from T0 + 50 to T0 + 149, which is 99 s. Moving the start back to T0
    // stretches the duration to 149 s, as it is still measured to the last point.
    EXPECT_DOUBLE_EQ(workout->duration(), 99);
    workout->setStartTime(T0);
    EXPECT_DOUBLE_EQ(workout->duration(), 149);
    // This stores the duration. From here on it no longer follows the start: computed afresh from
    // T0 + 10 it would be 139.
    workout->updateDuration();
    workout->setStartTime(T0 + 10);
    EXPECT_DOUBLE_EQ(workout->duration(), 149);
}

TEST(MRWorkout, PropertiesAndCopiedIdentity)
{
    auto workout = workoutOf(samples(100));
    workout->setProperty(QStringLiteral("GPX"), QStringLiteral("source"));
    EXPECT_EQ(workout->propertyForKey(QStringLiteral("source")).toString(), QStringLiteral("GPX"));
    // An invalid QVariant removes the entry.
    workout->setProperty(QVariant(), QStringLiteral("source"));
    EXPECT_FALSE(workout->propertyForKey(QStringLiteral("source")).isValid());

    workout->setName(QStringLiteral("Morning"));
    workout->setSportActivity(4);
    workout->setActivityIdentifier(QStringLiteral("ASActivity_1"));
    auto other = MRWorkout::workout();
    // Unlike copy(), this takes over the activity identifier as well.
    other->copyPropertiesFromObject(workout.get());
    EXPECT_EQ(other->name(), QStringLiteral("Morning"));
    EXPECT_EQ(other->sportActivity(), 4u);
    EXPECT_EQ(other->activityIdentifier(), QStringLiteral("ASActivity_1"));
    EXPECT_THROW(other->copyPropertiesFromObject(nullptr), platform::InternalInconsistencyException);
}

// The copy gets laps and points of its own, each owned by the copy. Lap sizes, rounds and times
// carry over; the activity identifier and the resting intensity do not.
TEST(MRWorkout, CopyIsIndependentWithANewIdentifier)
{
    auto workout = workoutWithLaps({10, 20});
    workout->laps().first()->setIntensity(MRWorkoutLap::IntensityResting);
    workout->setActivityIdentifier(QStringLiteral("ASActivity_1"));
    auto copy = std::dynamic_pointer_cast<MRWorkout>(workout->copy());
    ASSERT_TRUE(copy);
    EXPECT_NE(copy->identifier(), workout->identifier());
    EXPECT_TRUE(copy->activityIdentifier().isNull());
    ASSERT_EQ(lapSizes(*copy), (QList<int>{10, 20}));
    EXPECT_EQ(copy->laps().at(1)->round(), 2u);
    EXPECT_EQ(copy->laps().first()->intensity(), MRWorkoutLap::IntensityActive);
    EXPECT_EQ(copy->laps().first()->owner(), copy);
    EXPECT_NE(copy->workoutPoints().first(), workout->workoutPoints().first());
    EXPECT_EQ(copy->workoutPoints().first()->owner(), copy);
    EXPECT_EQ(times(copy->workoutPoints()), times(workout->workoutPoints()));
}

TEST(MRWorkout, ImportersBuildWorkoutsOffTheMainThread)
{
    // As an importer does on its background queue: build, split into laps and summarise, while
    // the main thread goes on running its event loop; the main thread then takes the finished
    // workout over. (Disposing model objects cancels their calls on the main task queue, which
    // waits for the main thread: the loop must run meanwhile.)
    std::shared_ptr<MRWorkout> built;
    // Set on the importer thread and polled by the main thread, hence atomic. The main thread
    // reads the finished workout only after join().
    std::atomic<bool> done = false;
    std::thread importer([&built, &done] {
        {
            // The inner block ends before the flag is set, so the recording and both lap templates
            // are destroyed on this thread while the main loop still runs.
            auto recording = MRWorkout::workout();
            recording->setWorkoutPoints(samples(600));
            auto first = std::make_shared<MRWorkoutLap>();
            first->setStartTime(T0);
            first->setDuration(299);
            auto second = std::make_shared<MRWorkoutLap>();
            second->setStartTime(T0 + 300);
            second->setDuration(299);
            // The result has to stand on its own, since the recording it was split from is gone by
            // the time it is examined.
            built = recording->workoutSplittedForLaps({first, second});
            built->updateAggregateValues();
        }
        // After the recording went away with its points.
        done = true;
    });
    const bool finished = moraveltest::runMainLoopUntil([&done] { return done.load(); }, 30000);
    // Joined before the first assertion: a failing ASSERT returns from the test, and destroying a
    // thread that is still joinable terminates the program. Joining before the loop instead would
    // block the main thread that the importer's disposals wait for.
    importer.join();
    ASSERT_TRUE(finished);
    ASSERT_TRUE(built);
    // The second lap ends with the recording and keeps its last sample.
    EXPECT_EQ(lapSizes(*built), (QList<int>{299, 301}));
    // The first lap holds samples 0 to 298 and the second 299 to 599, so they cover 894 m and 900
    // m. The 3 m between samples 298 and 299 belong to neither lap.
    EXPECT_DOUBLE_EQ(built->distance(), 3 * 298 + 3 * 300);
    EXPECT_DOUBLE_EQ(built->maxSpeed(), 3);
    EXPECT_EQ(built->laps().first()->owner(), built);
}

} // namespace MRWorkoutTestsFile
