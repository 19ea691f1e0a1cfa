/*
 * Drives HVCourseRecordingManager with scripted fixes or a simulated track and checks which of
 * them become part of the course, how the session's entries are marked and what remains after
 * stopping or disposing. The fixture removes the stored track log, installs a scripted location
 * source and only then creates the recorder. Fixes enter through didUpdateLocations and are taken
 * up by a recording thread, so the tests run the main loop until a result shows instead of reading
 * it at once. The shared user location and the standard defaults are global, which is why old
 * values have to be cleared.
 */
#include "HVCourseRecordingManager.h"
#include "HVTrackLogSession.h"
#include "HVUserLocation.h"

#include "GeoLocationTrack.h"
#include "HVUserDefaults.h"

#include "TestSupport.h"

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/RunLoop.h"
#include "ScriptedLocationSource.h"

#include <QFile>

#include <gtest/gtest.h>

// Named after the file: unity builds put several test files into one translation unit.
namespace HVCourseRecordingManagerTests {

using moraveltest::runMainLoopUntil;

// Has to match the key the recorder stores under, or SetUp would leave the location of an earlier
// run in place.
const QString LastKnownLocationKey = QStringLiteral("HVCourseRecordingManager lastKnownLocation");

// Fixes differ only in latitude and accuracy; the longitude stays at 8 and the time is the moment
// of the call.
platform::Location deviceFix(double latitude, double accuracy)
{
    return platform::Location({latitude, 8.0}, 400, accuracy, 3, platform::Date::now());
}

class HVCourseRecordingManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The recorder works on this store, so an old file has to go before one is created;
        // otherwise a session of an earlier test could show up as unfinished or as the latest
        // recording.
        QFile::remove(HVCourseRecordingManager::trackLogStorePath());
        HVUserDefaults::standardUserDefaults()->removeObjectForKey(LastKnownLocationKey);
        source = std::make_shared<platform::ScriptedLocationSource>();
        platform::LocationManager::setSource(source);
        recorder = std::make_shared<HVCourseRecordingManager>();
    }
    // Also runs after the test that disposes the recorder itself, so a second dispose has to be
    // harmless.
    void TearDown() override { recorder->dispose(); }

    // Hands the fix to the recorder as its location manager does, and waits until a pass of the
    // recording thread has taken it (each pass hands what it took to the shared user location).
    void deliver(const platform::Location &fix)
    {
        recorder->didUpdateLocations(nullptr, {fix});
        // Without clearing, the location of the fix before could end the wait too early: the first
        // test delivers 47.0003 twice in a row.
        HVUserLocation::sharedUserLocation()->setLocation(std::nullopt);
        ASSERT_TRUE(runMainLoopUntil([&] {
            const auto seen = HVUserLocation::sharedUserLocation()->location();
            return seen && seen->coordinate() == fix.coordinate();
        }));
    }

    std::shared_ptr<platform::ScriptedLocationSource> source;
    std::shared_ptr<HVCourseRecordingManager> recorder;
};

TEST_F(HVCourseRecordingManagerTest, DeviceFixesAreKeptUpToSeventyMetresAndWorseOnesEndTheSignalRun)
{
    recorder->startRecordingWithContext({});
    EXPECT_TRUE(runMainLoopUntil([&] { return source->isUpdating(); })) << "the device is asked for fixes once access is granted";
    deliver(deviceFix(47.0, 5));
    deliver(deviceFix(47.0001, 10));
    // The limit of 70 m is inclusive: 70.5 is dropped and the 70 after it is kept.
    deliver(deviceFix(47.0002, 70.5));
    deliver(deviceFix(47.0003, 70));
    deliver(deviceFix(47.0003, 3));
    ASSERT_EQ(recorder->recordingCourse().size(), 3) << "the fix at 70.5 m and the one at the same place are left out";
    // The course runs from 47.0 to 47.0003, and 0.0003 degrees of latitude at about 111.2 km each
    // make 33.4 m.
    EXPECT_NEAR(recorder->recordingDistance(), 33.4, 0.5);
    EXPECT_EQ(recorder->location()->coordinate().latitude, 47.0003);
    recorder->stopRecording();
    EXPECT_FALSE(source->isUpdating());

    const auto entries = recorder->recordingSession()->trackPoints();
    ASSERT_EQ(entries.size(), 3);
    QStringList events;
    for (const auto &entry : entries)
        events.append(entry->valueForKey(QStringLiteral("event")).toString());
    // The kept points are 47.0, 47.0001 and 47.0003. The fix at 70.5 m came after the second, so
    // that one carries the end of the signal.
    EXPECT_EQ(events, QStringList({QStringLiteral("startSession"), QStringLiteral("endSignal"), QStringLiteral("endSession")}));
}

TEST_F(HVCourseRecordingManagerTest, LostSignalNeverOverwritesTheStartMark)
{
    recorder->startRecordingWithContext({});
    deliver(deviceFix(47.0, 5));
    // The bad fix follows directly on the first point, which already carries the start mark. An
    // entry has one event, so marking the lost signal here would erase the start of the session.
    deliver(deviceFix(47.0001, 200));
    deliver(deviceFix(47.0002, 5));
    recorder->stopRecording();
    const auto entries = recorder->recordingSession()->trackPoints();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries.first()->valueForKey(QStringLiteral("event")).toString(), QStringLiteral("startSession"));
}

TEST_F(HVCourseRecordingManagerTest, NothingToResumeOrStopChangesNothing)
{
    // Without a session both calls have to return without creating one, or the expectations below
    // would find an unfinished recording.
    recorder->stopRecording();
    recorder->resumeRecording();
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_FALSE(recorder->hasUnfinishedRecording());
    EXPECT_FALSE(recorder->lastRecordedCourseLocation());
}

TEST_F(HVCourseRecordingManagerTest, LastKnownLocationIsStoredAsTwoNumbers)
{
    EXPECT_FALSE(recorder->lastKnownLocation());
    // Asking for the location must not store anything by itself.
    EXPECT_FALSE(HVUserDefaults::standardUserDefaults()->objectForKey(LastKnownLocationKey).isValid());
    recorder->setLastKnownLocation(deviceFix(47.25, 5));
    // Latitude and longitude are written with six decimals and a comma between them. 47.25 is
    // exact in binary, so it survives the trip through text and can be compared with EXPECT_EQ
    // below.
    EXPECT_EQ(HVUserDefaults::standardUserDefaults()->stringForKey(LastKnownLocationKey), QStringLiteral("47.250000,8.000000"));
    const auto known = recorder->lastKnownLocation();
    ASSERT_TRUE(known);
    EXPECT_EQ(known->coordinate().latitude, 47.25);
}

TEST_F(HVCourseRecordingManagerTest, WaitingWithoutTimeAnswersNilAtOnce)
{
    int updates = 0;
    // With a waiting time of 0 the call returns without a location, and the callback never runs.
    EXPECT_FALSE(recorder->waitLocationWithAccuracy(50, 0, [&](const auto &) { ++updates; }));
    EXPECT_EQ(updates, 0);
}

// Disposing while recording ends the recording as a stop does (the session closed and saved),
// lets go of everything the recorder held, and nothing aimed at it arrives afterwards.
TEST_F(HVCourseRecordingManagerTest, DisposeEndsTheRecordingAndNothingReachesTheRecorderAfterwards)
{
    // 121 fixes a second apart, each about 1.1 m north of the one before, far more than the test
    // uses before it disposes the recorder.
    QList<platform::Location> locations;
    for (int second = 0; second <= 120; ++second)
        locations.append(platform::Location({47.0 + second * 0.00001, 8.0}, 400, 5, 3, platform::Date(800000000 + second)));
    // The delegate lives on this test's stack while the recorder belongs to the fixture and
    // outlives it, so dispose has to let go of the pointer.
    HVCourseRecordingManagerDelegate keeper;
    recorder->setDelegate(&keeper);
    recorder->setSimulationTrack(GeoLocationTrack::trackWithLocations(locations, QStringLiteral("Simulation")));
    int heard = 0;
    int performed = 0;
    // The observer is registered under the recorder's address, and so is the delayed perform
    // below; that is how dispose can find and cancel both.
    platform::NotificationCenter::defaultCenter().addObserver(recorder.get(), QStringLiteral("HVCourseRecordingManagerTests"),
                                                              nullptr, [&](const platform::Notification &) { ++heard; });
    recorder->startRecordingWithContext({});
    // Two points make sure there is a real session to close and save.
    ASSERT_TRUE(runMainLoopUntil([&] { return recorder->recordingCourse().size() >= 2; }));

    // Aimed at the recorder just before it goes, however long the recording took to start.
    platform::RunLoop::current().performAfterDelay(recorder.get(), QStringLiteral("later"), 0.2, [&] { ++performed; });
    recorder->dispose();
    EXPECT_TRUE(recorder->isDisposed());
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_EQ(recorder->delegate(), nullptr);
    EXPECT_EQ(recorder->recordingSession(), nullptr);
    EXPECT_EQ(recorder->simulationTrack(), nullptr);
    EXPECT_TRUE(recorder->recordingCourse().isEmpty());
    EXPECT_EQ(recorder->recordingDistance(), 0);
    platform::NotificationCenter::defaultCenter().post(QStringLiteral("HVCourseRecordingManagerTests"));
    // A perform due after the recorder's has run once the recorder's would have.
    bool later = false;
    // Due 0.3 s from now, later than the recorder's 0.2 s, which began earlier. Once it has run, a
    // count of 0 shows that the other was cancelled and not merely still waiting.
    platform::RunLoop::current().performAfterDelay(&later, QStringLiteral("after"), 0.3, [&] { later = true; });
    ASSERT_TRUE(runMainLoopUntil([&] { return later; }));
    EXPECT_EQ(heard, 0);
    EXPECT_EQ(performed, 0);

    // A second recorder reads the same store from disk, which shows that the session was saved and
    // not just closed in memory.
    const auto next = std::make_shared<HVCourseRecordingManager>();
    EXPECT_FALSE(next->hasUnfinishedRecording()) << "the disposed recorder closed its session";
    const auto session = next->latestRecording();
    ASSERT_TRUE(session);
    // The simulation may have added points between the wait and the dispose, so the count is only
    // a lower bound.
    EXPECT_GE(session->count(), 2u);
    next->dispose();
}

} // namespace HVCourseRecordingManagerTests
