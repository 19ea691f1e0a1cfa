/*
 * Runs track-log sessions against a store on disk, first by filling a session directly and later
 * through a simulated recording. The fixture deletes the store file and builds a recorder, and the
 * tests reach sessions through the model manager that the recorder hands out. Recorder and manager
 * go together: a test that reopens the store disposes the old recorder, creates a new one and
 * fetches its manager again. Fixes carry times relative to one fixed base, so durations and
 * reloaded timestamps can be compared exactly.
 */
#include "HVCourseRecordingManager.h"
#include "HVTrackLogModelManager.h"
#include "HVTrackLogSession.h"

#include "GeoLocationTrack.h"

#include "TestSupport.h"

#include "Platform/Store/ManagedObjectContext.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

// Named after the file: unity builds put several test files into one translation unit.
namespace HVTrackLogSessionTests {

using moraveltest::runMainLoopUntil;

// The accuracy argument comes back as horizontalAccuracy(). Times count in seconds from the base,
// so 10 gives platform::Date(800000010), the value the reopening test expects after loading.
platform::Location fixAt(double latitude, double longitude, double secondsFromStart, double accuracy = 5)
{
    return platform::Location({latitude, longitude}, 400, accuracy, 3, platform::Date(800000000 + secondsFromStart));
}

// An entry without an event reads as an empty string, which is how the tests recognise an ordinary
// point between two marked ones.
QString eventOf(const platform::ManagedObjectPtr &entry)
{
    return entry->valueForKey(QStringLiteral("event")).toString();
}

class HVTrackLogSessionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The file has to go before the recorder is made, or sessions saved by an earlier test
        // would still be in the store and upset the counts.
        QFile::remove(HVCourseRecordingManager::trackLogStorePath());
        recorder = std::make_shared<HVCourseRecordingManager>();
        manager = recorder->modelManager();
        ASSERT_TRUE(manager);
    }
    // Acts on whichever recorder the member holds by then, so a test that swaps in a new one needs
    // no clean-up of its own.
    void TearDown() override { recorder->dispose(); }

    std::shared_ptr<HVCourseRecordingManager> recorder;
    HVTrackLogModelManagerPtr manager;
};

TEST_F(HVTrackLogSessionTest, NewSessionStartsAtLapOneEmptyAndOpen)
{
    const auto session = manager->addTrackSession();
    ASSERT_TRUE(session);
    EXPECT_EQ(session->currentLap(), 1u);
    EXPECT_TRUE(session->source().startsWith(QStringLiteral("HVTrackLogSession/")));
    EXPECT_GT(session->source().size(), QStringLiteral("HVTrackLogSession/").size());
    EXPECT_EQ(session->count(), 0u);
    EXPECT_FALSE(session->isClosed());
    EXPECT_FALSE(session->track());
    EXPECT_EQ(session->duration(), 0);
    EXPECT_EQ(session->distance(), 0);
    // Without any point to take a time from, the session's date is its creation date.
    EXPECT_EQ(session->date(), session->creationDate());
    EXPECT_FALSE(session->firstLocation());
    EXPECT_FALSE(session->lastLocation());
    EXPECT_FALSE(session->locations());
    session->close();
    // Closing has no effect while the session is empty; with points, as in the next test, the same
    // call does close it.
    EXPECT_FALSE(session->isClosed());
}

TEST_F(HVTrackLogSessionTest, EventsMarkStartSignalLossAndEnd)
{
    const auto session = manager->addTrackSession();
    session->appendLocations({fixAt(47.0, 8.0, 0), fixAt(47.001, 8.0, 10), fixAt(47.002, 8.0, 20)});
    // The list holds pointers to the entries, so the checks on points[2] below see later changes
    // without fetching the points again.
    auto points = session->trackPoints();
    ASSERT_EQ(points.size(), 3);
    EXPECT_EQ(eventOf(points[0]), QStringLiteral("startSession"));
    EXPECT_EQ(eventOf(points[1]), QString());
    EXPECT_EQ(points[2]->valueForKey(QStringLiteral("lap")).toLongLong(), 1);

    session->pauseContinuousSignalSequence();
    EXPECT_EQ(eventOf(points[2]), QStringLiteral("endSignal"));
    session->startLap();
    session->pauseContinuousSignalSequence();
    // Starting a lap replaced the "endSignal" set just before on the same last point. The second
    // pause then left "startLap" alone, so the two calls do not have equal rank.
    EXPECT_EQ(eventOf(points[2]), QStringLiteral("startLap")) << "an existing event is never overwritten by a signal loss";

    EXPECT_FALSE(session->isClosed());
    session->close();
    EXPECT_TRUE(session->isClosed());
    // 0.002 degrees of latitude at about 111.2 km per degree make roughly 222.4 m; the tolerance
    // of 1 m leaves room for the earth model used.
    EXPECT_NEAR(session->distance(), 222.4, 1.0);
    EXPECT_EQ(session->duration(), 20);
    ASSERT_TRUE(session->firstLocation());
    EXPECT_EQ(session->firstLocation()->coordinate().latitude, 47.0);
    EXPECT_EQ(session->lastLocation()->coordinate().latitude, 47.002);

    platform::Error error;
    ASSERT_TRUE(manager->save(&error)) << error.localizedDescription().toStdString();
}

TEST_F(HVTrackLogSessionTest, AppendKeepsCachedDurationButDropsDistance)
{
    const auto session = manager->addTrackSession();
    session->appendLocations({fixAt(47.0, 8.0, 0), fixAt(47.001, 8.0, 10)});
    // This first read is what fills the cache. Without it the later check would have no old value
    // of 10 to find.
    EXPECT_EQ(session->duration(), 10);
    const double before = session->distance();
    session->appendLocation(fixAt(47.002, 8.0, 30));
    // The new fix lies 30 s after the first, yet the duration stays at the 10 s read before, while
    // the distance is worked out again with the added leg.
    EXPECT_EQ(session->duration(), 10);
    EXPECT_GT(session->distance(), before);
    // An absent location is ignored and adds no entry: two points and then one make three, and the
    // count stays there.
    session->appendLocation(std::nullopt);
    EXPECT_EQ(session->count(), 3u);
}

TEST_F(HVTrackLogSessionTest, EntriesSurviveSavingAndReopening)
{
    auto session = manager->addTrackSession();
    session->appendLocations({fixAt(47.0, 8.0, 0), fixAt(47.001, 8.001, 10)});
    session->tagLastLocation(QStringLiteral("summit"));
    platform::Error error;
    ASSERT_TRUE(manager->save(&error));
    // The first recorder lets go of the store before a second one opens the same file, so what
    // follows is read from disk and not from objects still in memory.
    recorder->dispose();
    recorder = std::make_shared<HVCourseRecordingManager>();
    manager = recorder->modelManager();
    const auto sessions = manager->allTrackSessions();
    ASSERT_TRUE(sessions);
    ASSERT_EQ(sessions->size(), 1);
    session = sessions->first();
    EXPECT_EQ(session->count(), 2u);
    EXPECT_EQ(session->currentLap(), 1u);
    const auto last = session->lastLocation();
    ASSERT_TRUE(last);
    EXPECT_EQ(last->coordinate().longitude, 8.001);
    EXPECT_EQ(last->horizontalAccuracy(), 5);
    EXPECT_EQ(last->timestamp(), platform::Date(800000010));
    EXPECT_EQ(session->trackPoints().last()->valueForKey(QStringLiteral("tag")).toString(), QStringLiteral("summit"));
}

TEST_F(HVTrackLogSessionTest, LatestSessionSkipsAndRemovesEmptyNewerOnes)
{
    EXPECT_FALSE(manager->allTrackSessions()) << "an empty store has no list, not an empty one";
    EXPECT_FALSE(manager->latestTrackSession());
    const auto withEntries = manager->addTrackSession();
    // Explicit dates fix the order of the three sessions, which are created too close together to
    // rely on the clock.
    withEntries->setCreationDate(platform::Date(1000));
    withEntries->appendLocation(fixAt(47.0, 8.0, 0));
    const auto emptyOne = manager->addTrackSession();
    emptyOne->setCreationDate(platform::Date(2000));
    const auto emptyTwo = manager->addTrackSession();
    emptyTwo->setCreationDate(platform::Date(3000));
    platform::Error error;
    ASSERT_TRUE(manager->save(&error));
    EXPECT_EQ(manager->countOfTrackSessions(), 3u);
    // Asking for the latest session also changes the store: the empty ones dated 3000 and 2000 are
    // passed over and removed, which takes the count from 3 to 1.
    EXPECT_EQ(manager->latestTrackSession(), withEntries);
    EXPECT_EQ(manager->countOfTrackSessions(), 1u);

    manager->deleteTrackSession(withEntries);
    EXPECT_FALSE(manager->latestTrackSession());
}

TEST_F(HVTrackLogSessionTest, UnreadableStoreIsMovedAsideNotDeleted)
{
    recorder->dispose();
    const QString path = HVCourseRecordingManager::trackLogStorePath();
    // The length of 50 covers the 49 characters and the closing zero byte, so the file written
    // below is 5000 bytes long.
    const QByteArray garbage("this is no database, but it is the user's courses", 50);
    {
        // The inner block closes the file, and so flushes it, before the new recorder tries to
        // open the same path.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(garbage.repeated(100));
    }
    recorder = std::make_shared<HVCourseRecordingManager>();
    manager = recorder->modelManager();
    ASSERT_TRUE(manager);
    const QString aside = recorder->movedAsideStorePath();
    ASSERT_FALSE(aside.isEmpty());
    EXPECT_TRUE(QFileInfo(aside).fileName().startsWith(QStringLiteral("TrackLogStore-")));
    EXPECT_TRUE(aside.endsWith(QStringLiteral(".sqlite")));
    QFile moved(aside);
    ASSERT_TRUE(moved.open(QIODevice::ReadOnly));
    // Comparing the whole content shows that the file was moved as it was, with nothing rewritten
    // or cut off.
    EXPECT_EQ(moved.readAll(), garbage.repeated(100));

    const auto session = manager->addTrackSession();
    session->appendLocation(fixAt(47.0, 8.0, 0));
    platform::Error error;
    EXPECT_TRUE(manager->save(&error)) << "the new store takes recordings";
}

// A straight course north at 1 m/s over 60 s.
std::shared_ptr<GeoLocationTrack> simulationCourse()
{
    QList<platform::Location> locations;
    // A step of 0.000009 degrees of latitude is about 1 m. The 61 fixes run from 47.0 to 47.00054,
    // and since the latitude rises with each one, the recording test can check for strict growth.
    for (int second = 0; second <= 60; ++second)
        locations.append(fixAt(47.0 + second * 0.000009, 8.0, second));
    return GeoLocationTrack::trackWithLocations(locations, QStringLiteral("Simulation"));
}

TEST_F(HVTrackLogSessionTest, SimulatedRecordingSavesFixesAndStopClosesTheSession)
{
    // The track is set before the start so that the recording draws its fixes from it.
    recorder->setSimulationTrack(simulationCourse());
    recorder->startRecordingWithContext({{QStringLiteral("activity"), QStringLiteral("run")}});
    ASSERT_TRUE(recorder->isRecording());
    // More than three fixes may have arrived when the wait ends, so the checks below compare with
    // the size of the course and not with 3.
    ASSERT_TRUE(runMainLoopUntil([&] { return recorder->recordingCourse().size() >= 3; }));
    EXPECT_TRUE(recorder->hasUnfinishedRecording());
    recorder->stopRecording();
    EXPECT_FALSE(recorder->isRecording());
    // A second stop must do no harm: the session checked below still ends in "endSession" and has
    // as many points as the course.
    recorder->stopRecording();

    const auto session = recorder->recordingSession();
    ASSERT_TRUE(session);
    const auto course = recorder->recordingCourse();
    EXPECT_EQ(session->count(), quint64(course.size()));
    EXPECT_EQ(eventOf(session->trackPoints().first()), QStringLiteral("startSession"));
    EXPECT_EQ(eventOf(session->trackPoints().last()), QStringLiteral("endSession"));
    EXPECT_EQ(session->additionalPropertyForKey(QStringLiteral("activity")).toString(), QStringLiteral("run"));
    EXPECT_FALSE(recorder->hasUnfinishedRecording());
    for (const auto &fix : course) {
        // The course was built with an accuracy of 5, so the 70 seen here is put in by the
        // simulation and not carried over from the track.
        EXPECT_EQ(fix.horizontalAccuracy(), 70) << "the simulated fixes are the worst that still count";
        EXPECT_EQ(fix.coordinate().longitude, 8.0);
    }
    for (qsizetype i = 1; i < course.size(); ++i)
        EXPECT_GT(course[i].coordinate().latitude, course[i - 1].coordinate().latitude) << "the same coordinate is never kept twice";

    recorder->resumeRecording();
    EXPECT_FALSE(recorder->isRecording()) << "a closed recording is not resumed";
}

} // namespace HVTrackLogSessionTests
