/*
 * Drives run entries that live in a store opened on a test folder, mostly through key-value
 * access, and compares what they derive, decode and write back. The fixture opens the store and
 * its context before each test, and the entries are inserted there with a fixed date. Workouts are
 * attached as rows of their own and older tracks as an archived attribute. From there the tests
 * follow the data from archive to workout to route, and the other way when a route is replaced.
 */
#include "RunLogTestSupport.h"

#include "GeoUtils.h"
#include "MRRoute.h"
#include "MRTrackPoint.h"
#include "SportActivityTools.h"

#include "Platform/Foundation/Exception.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

using namespace runlogtest;

namespace {

class MRRunTest : public ::testing::Test
{
protected:
    // A failed assertion here keeps the test body from running, so newRun() can rely on a context.
    void SetUp() override
    {
        store = std::make_shared<MRRunLogDataStore>(folder.url());
        context = store->managedObjectContext();
        ASSERT_TRUE(context);
    }

    // The cast gives null if the entity's objects are not MRRun, and the next line would then
    // crash. The date T0 matters later: the route and replacement tests compare against it.
    std::shared_ptr<MRRun> newRun()
    {
        auto run = std::dynamic_pointer_cast<MRRun>(context->insertNewObjectForEntityForName(QStringLiteral("Run")));
        run->setValueForKey(QVariant::fromValue(platform::Date(workouttest::T0)), QStringLiteral("date"));
        return run;
    }

    // The folder is declared before the store and so outlives it on destruction.
    RunLogFolder folder;
    std::shared_ptr<MRRunLogDataStore> store;
    std::shared_ptr<platform::ManagedObjectContext> context;
};

TEST_F(MRRunTest, derivedValuesFollowTheStoredOnes)
{
    struct Case
    {
        QVariant speed, distance, duration, pulse;
        double avgSpeed;
    };
    // A speed of 0 counts as missing, just like an empty value, and distance over duration steps
    // in: 10000 / 3600 is about 2.78. A zero duration gives 0 instead of a division by zero, and a
    // stored 4.2 wins over the 2.78 that the other two values would give.
    const QList<Case> cases{
        {0.0, 10000.0, 3600.0, 150.0, 10000.0 / 3600},
        {QVariant(), 10000.0, 3600.0, QVariant(), 10000.0 / 3600},
        {0.0, 10000.0, 0.0, 150.0, 0},
        {4.2, 10000.0, 3600.0, 150.0, 4.2},
        {QVariant(), QVariant(), QVariant(), QVariant(), 0},
    };
    const SportActivityTools &tools = SportActivityTools::sharedInstance();
    for (const Case &c : cases) {
        auto run = newRun();
        run->setValueForKey(c.speed, QStringLiteral("speed"));
        run->setValueForKey(c.distance, QStringLiteral("distance"));
        run->setValueForKey(c.duration, QStringLiteral("durationSeconds"));
        run->setValueForKey(c.pulse, QStringLiteral("avgPulse"));
        EXPECT_NEAR(run->valueForKey(QStringLiteral("avgSpeed")).toDouble(), c.avgSpeed, 1e-12) << c.speed.toDouble();
        // An empty pulse converts to 0, so the expected fitness is that of a zero heart rate.
        EXPECT_DOUBLE_EQ(run->fitness(), tools.fitnessWithSpeed(c.avgSpeed, c.pulse.toDouble()));
        // Without a workout there is nothing to measure.
        EXPECT_FALSE(run->valueForKey(QStringLiteral("hardness")).isValid());
        EXPECT_EQ(run->movingDuration(), 0);
        EXPECT_EQ(run->numLaps(), 0u);
    }
    // Distance over duration is 3.33 here, so the zero fitness comes from the heart rate and not
    // from a missing speed.
    auto run = newRun();
    run->setAvgHeartRate(0);
    run->setDistance(5000);
    run->setDuration(1500);
    EXPECT_EQ(run->fitness(), 0) << "no heart rate, no fitness";
}

TEST_F(MRRunTest, accessorsNameTheStoredAttributes)
{
    auto run = newRun();
    EXPECT_EQ(run->calories(), 0u) << "nothing stored";
    // Two names lead to one value. Under the stored name it is a floating point number, under the
    // other it reads as a whole number: 312.9 becomes 312, not 313.
    run->setValueForKey(312.9, QStringLiteral("kCalories"));
    EXPECT_EQ(run->valueForKey(QStringLiteral("calories")).toUInt(), 312u) << "the fraction is cut off";
    run->setValueForKey(QVariant(), QStringLiteral("calories"));
    EXPECT_EQ(run->valueForKey(QStringLiteral("kCalories")).toDouble(), 0.0);
    EXPECT_TRUE(run->valueForKey(QStringLiteral("kCalories")).isValid()) << "nil is stored as 0";
    run->setValueForKey(QVariant(), QStringLiteral("avgHeartRate"));
    EXPECT_TRUE(run->valueForKey(QStringLiteral("avgPulse")).isValid());

    // Each value is written under one name and read under the other, so a setter that missed the
    // stored attribute would show.
    run->setValueForKey(3725.0, QStringLiteral("duration"));
    run->setValueForKey(true, QStringLiteral("flagged"));
    run->setValueForKey(171.0, QStringLiteral("maxHeartRate"));
    EXPECT_EQ(run->valueForKey(QStringLiteral("durationSeconds")).toDouble(), 3725.0);
    EXPECT_EQ(run->valueForKey(QStringLiteral("mark")).toBool(), true);
    EXPECT_EQ(run->valueForKey(QStringLiteral("hrMax")).toDouble(), 171.0);

    run->setValueForKey(QStringLiteral("Lakeside"), QStringLiteral("routeName"));
    run->setValueForKey(QStringLiteral("easy"), QStringLiteral("comment"));
    run->setValueForKey(2, QStringLiteral("workoutType"));
    // Types and equipment are added as x- words after the free text, and missing equipment still
    // leaves its word, with (null) as the value.
    EXPECT_EQ(run->searchable(), QStringLiteral("Lakeside easy x-workoutType:2 x-equipment:(null)"));
    EXPECT_TRUE(run->identifier().startsWith(QStringLiteral("x-coredata://"))) << run->identifier().toStdString();

    EXPECT_EQ(MRRun::keyPathsForValuesAffectByDeferredUpdateValueForKeyPath(QStringLiteral("workout")),
              (QSet<QString>{"route", "movingDuration", "ascent", "numLaps"}));
    EXPECT_TRUE(MRRun::keyPathsForValuesAffectByDeferredUpdateValueForKeyPath(QStringLiteral("route")).isEmpty());
}

TEST_F(MRRunTest, theWorkoutComesFromItsRowAndGivesTheRoute)
{
    auto run = newRun();
    EXPECT_EQ(run->workout(), nullptr) << "no row";
    run->setValueForKey(QStringLiteral("Along the river"), QStringLiteral("routeName"));
    run->setValueForKey(3.0, QStringLiteral("speed"));
    // The run was already asked for its workout and answered null. That answer must not stick, or
    // the row stored now would never be seen.
    storeWorkout(run, northboundWorkout(11));
    ASSERT_TRUE(context->save());

    const auto workout = run->workout();
    ASSERT_TRUE(workout);
    // Compares pointers: a second decoding would give an equal workout but another object.
    EXPECT_EQ(run->workout(), workout) << "decoded once";
    // An argument of 11 gives about 1000 and one of 41 about 4000 further down, which fits 100 for
    // each gap between neighbouring points.
    EXPECT_NEAR(workout->distance(), 1000, 2);
    EXPECT_EQ(run->numLaps(), workout->numLaps());

    const auto route = run->route();
    ASSERT_TRUE(route);
    EXPECT_EQ(route->name(), QStringLiteral("Along the river"));
    EXPECT_EQ(route->date(), platform::Date(workouttest::T0));
    EXPECT_EQ(route->workout(), workout);
    EXPECT_NEAR(run->hardness().toDouble(), SportActivityTools::sharedInstance().hardnessForDistance(route->distance(), 3.0),
                1e-12);

    // A damaged archive gives no workout and so no route.
    auto damaged = newRun();
    auto row = context->insertNewObjectForEntityForName(QStringLiteral("WorkoutStore"));
    // The row is built by hand because its bytes must not decode. It is linked from its own side
    // through belongsToRun, and the run finds it from there.
    row->setValueForKey(QByteArray("not an archive"), QStringLiteral("workoutData"));
    row->setValueForKey(platform::toVariant(damaged), QStringLiteral("belongsToRun"));
    EXPECT_EQ(damaged->workout(), nullptr);
    EXPECT_EQ(damaged->route(), nullptr);
    EXPECT_EQ(damaged->ascent(), 0);
}

TEST_F(MRRunTest, replacingTheRouteWithNoneStretchesTheWorkoutToTheEntry)
{
    auto run = newRun();
    run->setDistance(5000);
    run->setDuration(1800);
    const auto oldRow = storeWorkout(run, northboundWorkout(41));
    ASSERT_TRUE(context->save());
    // Taken before the replacement, since the stretched workout would report another distance and
    // the expected factor could no longer be worked out.
    const double recorded = run->workout()->distance();
    ASSERT_NEAR(recorded, 4000, 5);

    // Without a new route the entry's own figures win: 5000 entered over about 4000 recorded gives
    // a scale near 1.25. Date, duration and distance stay, while the route name is emptied.
    run->replaceRoute(nullptr);
    EXPECT_NEAR(run->workout()->scale(), 5000 / recorded, 1e-12);
    EXPECT_EQ(run->date(), platform::Date(workouttest::T0));
    EXPECT_EQ(run->duration(), 1800);
    EXPECT_EQ(run->distance(), 5000);
    EXPECT_TRUE(run->routeName().isEmpty());

    // The workout moved into a new row; the old row is let go of, not deleted.
    const auto newRow = platform::objectFromVariant<platform::ManagedObject>(run->valueForKey(QStringLiteral("storedWorkout")));
    ASSERT_TRUE(newRow);
    EXPECT_NE(newRow, oldRow);
    EXPECT_FALSE(oldRow->isDeleted());
    EXPECT_FALSE(oldRow->valueForKey(QStringLiteral("belongsToRun")).isValid());
    EXPECT_EQ(platform::objectFromVariant<platform::ManagedObject>(newRow->valueForKey(QStringLiteral("belongsToRun"))), run);
    ASSERT_TRUE(context->save());
    // Decodes the row's bytes directly, because run->workout() could answer with the object it
    // already holds.
    const auto reread = MRWorkout::decode(newRow->valueForKey(QStringLiteral("workoutData")).toByteArray());
    ASSERT_TRUE(reread);
    EXPECT_NEAR(reread->scale(), 5000 / recorded, 1e-12) << "stored stretched";
}

TEST_F(MRRunTest, anEntryWithoutWorkoutTakesTheRoutesWorkout)
{
    auto run = newRun();
    // Only the duration is set. It has to survive, while the distance, left open, is taken from
    // the route.
    run->setDuration(600);
    const auto route = MRRoute::routeWithWorkout(northboundWorkout(21));
    ASSERT_TRUE(route);
    route->setName(QStringLiteral("Hill"));

    run->replaceRoute(route);
    ASSERT_TRUE(run->workout());
    EXPECT_TRUE(run->valueForKey(QStringLiteral("storedWorkout")).isValid()) << "the workout is stored";
    EXPECT_EQ(run->routeName(), QStringLiteral("Hill"));
    EXPECT_NEAR(run->distance(), route->distance(), 1e-9);
    EXPECT_EQ(run->valueForKey(QStringLiteral("routeCUID")).toString(), route->identifier());
    EXPECT_EQ(run->duration(), 600);
}

TEST_F(MRRunTest, settingTheWorkoutIsRetiredAndChangesBelongToTheMainThread)
{
    auto run = newRun();
    EXPECT_THROW(run->setWorkout(northboundWorkout(3)), platform::InternalInconsistencyException);

    // The change is made, then the assertion fails.
    bool raised = false;
    std::thread worker([&] {
        // The exception has to be caught inside the thread, as one that leaves a thread function
        // ends the process. The flag is read only after join(), so it needs no lock.
        try {
            run->setDistance(4200);
        } catch (const platform::InternalInconsistencyException &) {
            raised = true;
        }
    });
    worker.join();
    EXPECT_TRUE(raised);
    EXPECT_EQ(run->distance(), 4200);
}

TEST_F(MRRunTest, picturesAreKeptWithin500Points)
{
    struct Case
    {
        int width, height;
        QSize stored;
    };
    // The longer side decides and the other follows in proportion: 300 x 1000 is halved to 150 x
    // 500. A longer side of exactly 500 is still left alone.
    const QList<Case> cases{
        {1000, 800, {500, 400}},
        {1000, 400, {500, 200}},
        {300, 1000, {150, 500}}, // tall pictures shrink as well, never grow
        {400, 300, {400, 300}},
        {500, 500, {500, 500}},
    };
    for (const Case &c : cases) {
        auto run = newRun();
        const QByteArray data = png(c.width, c.height);
        run->setImage(data);
        EXPECT_EQ(run->imageFromData().size(), c.stored) << c.width << "x" << c.height;
        // Bytes are compared only where the size stays, since a shrunken picture has to be encoded
        // anew.
        if (c.stored == QSize(c.width, c.height)) {
            EXPECT_EQ(run->valueForKey(QStringLiteral("image")).toByteArray(), data) << "kept as given";
        }
    }
    auto run = newRun();
    // Bytes that are no picture are stored unchanged and only fail on decoding, whereas empty data
    // clears the attribute.
    run->setImage(QByteArray("no picture"));
    EXPECT_EQ(run->valueForKey(QStringLiteral("image")).toByteArray(), QByteArray("no picture"));
    EXPECT_TRUE(run->imageFromData().isNull());
    run->setImage({});
    EXPECT_FALSE(run->valueForKey(QStringLiteral("image")).isValid());
}

TEST_F(MRRunTest, theOlderRouteFormIsReadFromTheArchivedPoints)
{
    auto run = newRun();
    EXPECT_EQ(run->route_v2(), nullptr) << "no track";

    run->setValueForKey(trackArchive({}), QStringLiteral("track"));
    EXPECT_EQ(run->route_v2(), nullptr) << "an empty array";

    MRTrack::TrackPoints broken = northbound(3);
    // One point without a position rejects the whole track; it is not dropped to leave the three
    // good ones.
    broken.append(MRTrackPoint::trackPointWithGeoPosition<MRTrackPoint>(HVZeroGeoPoint));
    run->setValueForKey(trackArchive(broken), QStringLiteral("track"));
    EXPECT_EQ(run->route_v2(), nullptr) << "the last point has no position";

    // The same run gave null three times before this, so a failed reading must not be remembered
    // once the track changes.
    run->setValueForKey(trackArchive(northbound(6)), QStringLiteral("track"));
    const auto route = run->route_v2();
    ASSERT_TRUE(route);
    EXPECT_EQ(route->arrangedTrackPoints().size(), 6);
    // No workout row exists here, so route() can only answer with what the older form has already
    // built.
    EXPECT_EQ(run->route(), route) << "one cache for both forms";
}

} // namespace
