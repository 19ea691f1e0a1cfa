// The FIT history importer over files written by the FIT test writer: one item per session, the
// laps and records a session's workout takes by time, the 60-second floor, positions folded
// back onto the world, and damaged files.

#include "FITActivityFixture.h"
#include "FITHistoryImporter.h"
#include "MRImportItem.h"
#include "MRWorkout.h"
#include "MRWorkoutLap.h"
#include "MRWorkoutPoint.h"
#include "MRRoute.h"
#include "MRSection.h"
#include "WorkoutCourseImportController.h"

#include "OutputCapture.h"
#include "TestSupport.h"

#include "Platform/Dispatch/DispatchQueue.h"

#include "Platform/Foundation/Date.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace FITHistoryImporterTests {

using namespace fitactivityfixture;

const QDateTime Start(QDate(2024, 5, 18), QTime(6, 0), QTimeZone::utc());
const double StartSeconds = platform::Date::fromDateTime(Start).timeIntervalSinceReferenceDate();

class FITHistoryImporterTest : public ::testing::Test
{
protected:
    QString write(const QByteArray &bytes, const QString &name = QStringLiteral("activity.fit"))
    {
        const QString path = folder.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    // The importer after its list pass (no window: nothing is reported).
    std::shared_ptr<FITHistoryImporter> listed(const QString &path)
    {
        OutputCapture quiet;
        auto importer = std::make_shared<FITHistoryImporter>(nullptr, path);
        importer->loadList();
        return importer;
    }

    // The workout of each listed session, none where a session decodes to nothing.
    static QList<std::shared_ptr<MRWorkout>> workouts(FITHistoryImporter &importer)
    {
        QList<std::shared_ptr<MRWorkout>> out;
        for (const auto &item : importer.scheduledItems()) {
            const auto result = importer.loadContentItem(item);
            out.append(result && !result->workouts.isEmpty() ? result->workouts.first() : nullptr);
        }
        return out;
    }

    QTemporaryDir folder;
};

TEST_F(FITHistoryImporterTest, ASessionTakesTheLapsThatStartWithinItsSpanEachWithItsRecords)
{
    // A session of 30 minutes with three laps of 10 minutes, a lap of another day and a lap
    // without a start time; records every 10 s.
    const auto importer = listed(write(activity(Start, {{0, 1800, 1}},
                                                {{0, 600, 1800}, {600, 600, 1800}, {1200, 600, 1800},
                                                 {86400, 600, 1800}, {300, 600, 1800, false}},
                                                records(0, 181))));
    ASSERT_EQ(importer->scheduledItems().size(), 1);
    const auto item = importer->scheduledItems().first();
    EXPECT_EQ(item->date(), std::optional<platform::Date>(platform::Date(StartSeconds)));
    EXPECT_TRUE(item->dataType().isEmpty());
    EXPECT_TRUE(item->identifier().isEmpty());

    const auto result = importer->loadContentItem(item);
    ASSERT_TRUE(result);
    ASSERT_EQ(result->workouts.size(), 1);
    const auto workout = result->workouts.first();
    EXPECT_DOUBLE_EQ(workout->startTime(), StartSeconds);
    EXPECT_DOUBLE_EQ(workout->duration(), 1800);
    EXPECT_EQ(workout->sportActivity(), 3u);
    EXPECT_DOUBLE_EQ(workout->ascent(), 42);
    EXPECT_NEAR(workout->trainingEffect(), 3.1, 1e-6);
    ASSERT_EQ(workout->laps().size(), 3);
    for (qsizetype i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const auto lap = workout->laps().at(i);
        EXPECT_EQ(lap->round(), std::uint64_t(i + 1));
        EXPECT_DOUBLE_EQ(lap->startTime(), StartSeconds + 600.0 * double(i));
        const auto points = lap->workoutPoints();
        ASSERT_FALSE(points.isEmpty());
        EXPECT_GE(points.first()->time(), lap->startTime());
        EXPECT_LE(points.last()->time(), lap->startTime() + 600);
    }
    EXPECT_EQ(result->routes.size(), 1);
    EXPECT_EQ(result->lappoints.size(), 3);
}

TEST_F(FITHistoryImporterTest, WithoutLapsTheOneSessionGetsEveryRecordOfTheFile)
{
    QList<Record> recorded = records(0, 10, 10);
    // One record without a position: it keeps the missing-position marker and its values.
    recorded.insert(5, Record{45, NAN, NAN, 135, 155});
    const auto importer = listed(write(activity(Start, {{0, 100, 2}}, {}, recorded)));
    const auto found = workouts(*importer);
    ASSERT_EQ(found.size(), 1);
    ASSERT_NE(found.first(), nullptr);
    EXPECT_EQ(found.first()->sportActivity(), 4u);
    EXPECT_FALSE(found.first()->hasLaps());
    const auto points = found.first()->workoutPoints();
    ASSERT_EQ(points.size(), 11);
    const auto unplaced = std::static_pointer_cast<MRWorkoutPoint>(points.at(5));
    EXPECT_DOUBLE_EQ(unplaced->longitude(), -366);
    EXPECT_DOUBLE_EQ(unplaced->latitude(), -188);
    EXPECT_DOUBLE_EQ(unplaced->time(), StartSeconds + 45);
    EXPECT_EQ(unplaced->heartRate(), 155u);
    EXPECT_EQ(unplaced->power(), 210u);
    EXPECT_DOUBLE_EQ(unplaced->temperature(), 18);
    const auto placed = std::static_pointer_cast<MRWorkoutPoint>(points.first());
    EXPECT_NEAR(placed->latitude(), 47.37, 1e-6);
    EXPECT_NEAR(placed->longitude(), 8.54, 1e-6);
    EXPECT_NEAR(placed->altitude(), 410, 1e-6);
}

// A watch that records a warm-up and a run as two sessions and writes no laps: each session's
// workout takes the records of its own span (its start to its start plus its elapsed time, with
// the laps' 10 s of slack), measured from its own first record; its heart rate is the average
// of its own samples, and samples in the slack before its start weigh nothing.
TEST_F(FITHistoryImporterTest, WithoutLapsEachSessionTakesTheRecordsOfItsOwnSpan)
{
    QList<Record> recorded;
    // The warm-up: 10 minutes at heart rate 100, 3 m a second from the file's start.
    for (Record r : records(0, 61)) {
        r.heartRate = 100;
        recorded.append(r);
    }
    // Two samples standing at the start of the run, within the slack before it.
    const Record atStart = records(3600, 1).first();
    recorded.append(Record{3592, atStart.latitude, atStart.longitude, atStart.distance, 90});
    recorded.append(Record{3596, atStart.latitude, atStart.longitude, atStart.distance, 90});
    // The run: 5 minutes at heart rate 160, and a record an hour later that belongs to neither.
    for (Record r : records(3600, 31) + records(7200, 1)) {
        r.heartRate = 160;
        recorded.append(r);
    }
    const auto importer = listed(write(activity(Start, {{0, 600, 1}, {3600, 300, 1}}, {}, recorded)));
    const auto found = workouts(*importer);
    ASSERT_EQ(found.size(), 2);
    ASSERT_NE(found.at(0), nullptr);
    ASSERT_NE(found.at(1), nullptr);

    const auto warmUp = found.at(0);
    EXPECT_EQ(warmUp->workoutPoints().size(), 61);
    EXPECT_DOUBLE_EQ(warmUp->workoutPoints().last()->time(), StartSeconds + 600);
    EXPECT_NEAR(warmUp->distance(), 1800, 1e-3);
    EXPECT_NEAR(warmUp->avgHeartRate(), 100, 1e-9);

    const auto run = found.at(1);
    EXPECT_EQ(run->workoutPoints().size(), 33);
    EXPECT_DOUBLE_EQ(run->workoutPoints().first()->time(), StartSeconds + 3592);
    EXPECT_DOUBLE_EQ(run->workoutPoints().last()->time(), StartSeconds + 3900);
    EXPECT_DOUBLE_EQ(run->duration(), 300);
    EXPECT_NEAR(run->distance(), 900, 1e-3);
    EXPECT_NEAR(run->avgSpeed(), 3, 1e-3);
    EXPECT_NEAR(run->avgHeartRate(), 160, 1e-9);
    EXPECT_DOUBLE_EQ(run->maxHeartRate(), 160);
}

TEST_F(FITHistoryImporterTest, SessionsOfOneFileShareItsLapsByTimeAndShortOnesGiveNoWorkout)
{
    // Two sessions an hour apart with a lap each, then sessions of 59 and 60 seconds.
    QList<Record> recorded = records(0, 61, 10) + records(3600, 61, 10) + records(7200, 13, 5) + records(9000, 13, 5);
    const auto importer = listed(write(activity(Start, {{0, 600, 1}, {3600, 600, 13}, {7200, 59, 1}, {9000, 60, 1}},
                                                {{0, 600, 1800}, {3600, 600, 1800}}, recorded)));
    ASSERT_EQ(importer->scheduledItems().size(), 4);
    const auto found = workouts(*importer);
    ASSERT_EQ(found.size(), 4);
    ASSERT_NE(found.at(0), nullptr);
    ASSERT_NE(found.at(1), nullptr);
    EXPECT_EQ(found.at(0)->laps().size(), 1);
    EXPECT_EQ(found.at(1)->laps().size(), 1);
    EXPECT_DOUBLE_EQ(found.at(1)->laps().first()->startTime(), StartSeconds + 3600);
    EXPECT_EQ(found.at(1)->sportActivity(), 9u);
    EXPECT_EQ(found.at(2), nullptr) << "59 s";
    EXPECT_NE(found.at(3), nullptr) << "60 s";
}

// A multisport recording whose sessions do not name their laps: each leg begins where the one
// before ended, so the next leg's first lap starts at this one's end and is not this one's, and
// the record at that moment is this leg's last.
TEST_F(FITHistoryImporterTest, LegsThatFollowEachOtherKeepTheirOwnLapsAndRecords)
{
    const auto importer = listed(write(activity(Start, {{0, 600, 1}, {600, 300, 2}}, {{0, 600, 1800}, {600, 300, 900}},
                                                records(0, 91, 10))));
    const auto found = workouts(*importer);
    ASSERT_EQ(found.size(), 2);
    ASSERT_NE(found.at(0), nullptr);
    ASSERT_NE(found.at(1), nullptr);
    ASSERT_EQ(found.at(0)->laps().size(), 1);
    EXPECT_DOUBLE_EQ(found.at(0)->distance(), 1800);
    EXPECT_EQ(found.at(0)->workoutPoints().size(), 61);
    ASSERT_EQ(found.at(1)->laps().size(), 1);
    EXPECT_DOUBLE_EQ(found.at(1)->laps().first()->startTime(), StartSeconds + 600);
    EXPECT_DOUBLE_EQ(found.at(1)->distance(), 900);
    EXPECT_EQ(found.at(1)->workoutPoints().size(), 30);
    EXPECT_DOUBLE_EQ(found.at(1)->workoutPoints().first()->time(), StartSeconds + 610);
}

TEST(FITHistoryImporterValues, SportsMapToSportKinds)
{
    const struct
    {
        QVariant sport;
        std::uint64_t kind;
    } cases[] = {{1, 3}, {2, 4}, {5, 8}, {12, 10}, {13, 9}, {14, 9}, {11, 0}, {QVariant(), 0}};
    for (const auto &c : cases) {
        QVariantMap session{{QStringLiteral("totalElapsedTime"), 600.0}};
        if (c.sport.isValid())
            session.insert(QStringLiteral("sport"), c.sport);
        EXPECT_EQ(FITHistoryImporter::unarchiveWorkoutFromSessionNode(session)->sportActivity(), c.kind)
            << c.sport.toString().toStdString();
    }
}

TEST(FITHistoryImporterValues, PositionsOffTheWorldAreFoldedBackOrDropped)
{
    const struct
    {
        QVariant latitude, longitude;
        double expectedLatitude, expectedLongitude;
    } cases[] = {
        {10.0, 190.0, 10, -170},
        {47.5, 8.25, 47.5, 8.25},
        {100.0, 8.0, 100 - 170.10225, 8},
        // Nothing folds these back: they are no position rather than a wrong one.
        {-100.0, 8.0, -188, -366},
        {std::nan(""), 8.0, -188, -366},
        {47.0, QVariant(), -188, -366},
        {QVariant(), QVariant(), -188, -366},
    };
    for (const auto &c : cases) {
        QVariantMap record{{QStringLiteral("time"), QVariant::fromValue(platform::Date(1000))},
                           {QStringLiteral("distance"), 12.5}};
        if (c.latitude.isValid())
            record.insert(QStringLiteral("latitude"), c.latitude);
        if (c.longitude.isValid())
            record.insert(QStringLiteral("longitude"), c.longitude);
        const GeoPoint point = FITHistoryImporter::unarchiveGeoPointFromNode(record);
        SCOPED_TRACE(c.latitude.toString().toStdString() + " " + c.longitude.toString().toStdString());
        EXPECT_NEAR(point.lat, c.expectedLatitude, 1e-9);
        EXPECT_NEAR(point.lon, c.expectedLongitude, 1e-9);
        EXPECT_DOUBLE_EQ(point.time, 1000);
        EXPECT_DOUBLE_EQ(point.distance, 12.5);
        EXPECT_DOUBLE_EQ(point.course, -1);
    }
}

TEST(FITHistoryImporterValues, LapsWithoutAStartAreNumberedAmongTheOthers)
{
    const QVariantList laps{
        QVariantMap{{QStringLiteral("startTime"), QVariant::fromValue(platform::Date(100))}},
        QVariantMap{{QStringLiteral("startTime"), QVariant::fromValue(platform::Date(-9999999.999999))}},
        QVariantMap{{QStringLiteral("totalElapsedTime"), 60.0}},
        QVariantMap{{QStringLiteral("startTime"), QVariant::fromValue(platform::Date(300))}},
    };
    const auto read = FITHistoryImporter::unarchiveLapsFromArray(laps);
    ASSERT_TRUE(read);
    ASSERT_EQ(read->size(), 3);
    EXPECT_EQ(read->at(0)->round(), 1u);
    EXPECT_EQ(read->at(2)->round(), 3u);
    EXPECT_DOUBLE_EQ(read->at(2)->startTime(), 300);
    EXPECT_FALSE(FITHistoryImporter::unarchiveLapsFromArray({}));
    EXPECT_FALSE(FITHistoryImporter::unarchiveWorkoutPointsFromArray({}));
}

TEST_F(FITHistoryImporterTest, DamagedFilesListNothingAndTheWrongExtensionIsRefused)
{
    const QByteArray good = activity(Start, {{0, 600, 1}}, {{0, 600, 1800}}, records(0, 61));
    FITTestEncoder huge;
    // A definition claiming 255 fields of 255 bytes each, then data that ends early.
    huge.define(0, 20, QList<FITTestEncoder::Field>(255, FITTestEncoder::Field{253, FITTestEncoder::Byte, 255}));
    huge.appendRaw(QByteArray(100, '\x00'));
    FITTestEncoder::FileOptions wrongCRC;
    wrongCRC.wrongCRC = true;
    FITTestEncoder::FileOptions oversized;
    oversized.dataSize = 0x7FFFFFFF;
    FITTestEncoder sessionsOnly;
    sessionsOnly.define(0, 18, {{2, FITTestEncoder::UInt32}});
    const struct
    {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"truncated", good.left(good.size() / 2)},
        {"header only", good.left(14)},
        {"empty", QByteArray()},
        {"text", QByteArray("<gpx></gpx>")},
        {"huge definition", huge.file()},
        {"data size past the end", FITTestEncoder().file(oversized)},
        {"definition without data", sessionsOnly.file()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto importer = listed(write(c.bytes, QStringLiteral("damaged.fit")));
        EXPECT_TRUE(importer->scheduledItems().isEmpty());
        EXPECT_TRUE(importer->decodeDictionary().has_value());
    }
    // A file whose check sum is wrong is refused whole, though the same messages list a
    // session under the right one.
    FITTestEncoder session;
    session.define(0, 18, {{2, FITTestEncoder::UInt32}, {7, FITTestEncoder::UInt32}});
    session.write(0, {double(FITTestEncoder::fitTime(Start)), 600000});
    EXPECT_TRUE(listed(write(session.file(wrongCRC), QStringLiteral("crc.fit")))->scheduledItems().isEmpty());
    EXPECT_EQ(listed(write(session.file(), QStringLiteral("sound.fit")))->scheduledItems().size(), 1);

    EXPECT_THROW(FITHistoryImporter(nullptr, QStringLiteral("/tmp/run.tcx")), std::exception);
    // Upper-case extensions are FIT files as well.
    EXPECT_NO_THROW(FITHistoryImporter(nullptr, QStringLiteral("/tmp/RUN.FIT")));
}

// The import window's side of a run: on the main thread it reads what the importer made on
// its own thread, the workout, its laps and the route of its course, as the list does.
class ReadingWindow : public WorkoutCourseImportController
{
public:
    void addRouteItems(const RouteItemList &) override {}
    void updateRouteItem(const RouteItemPtr &item) override { read(item->workout()); }
    void updateRouteItemWithImportWorkouts(const RouteItemPtr &item) override
    {
        for (const auto &workout : item->importWorkouts())
            read(workout);
    }
    void read(const std::shared_ptr<MRWorkout> &workout)
    {
        onMain = onMain && platform::DispatchQueue::isMainThread();
        if (!workout)
            return;
        ++workouts;
        laps = workout->laps().size();
        samples = workout->workoutPoints().size();
        if (const auto made = std::dynamic_pointer_cast<MRRoute>(workout->route())) {
            for (const auto &section : made->sections())
                for (const auto &point : section->trackPoints())
                    routePositions.append(point->geoPosition());
            routeDistance = made->distance();
        }
        // And a route of its own from the same samples, as the list makes for its row.
        if (const auto own = MRRoute::routeWithWorkout(workout))
            ownRouteDistance = own->distance();
    }
    void finalizeUpdateDataSources(const std::shared_ptr<AbstractHistoryImporter> &) override { ended = true; }

    bool onMain = true;
    bool ended = false;
    int workouts = 0;
    qsizetype laps = 0;
    qsizetype samples = 0;
    QList<GeoPoint> routePositions;
    double routeDistance = 0;
    double ownRouteDistance = 0;
};

TEST_F(FITHistoryImporterTest, AnImportOnItsOwnThreadHandsItsWorkoutAndRouteToTheMainThread)
{
    const QList<Record> recorded = records(0, 181);
    const QString path = write(activity(Start, {{0, 1800, 1}}, {{0, 600, 1800}, {600, 600, 1800}, {1200, 600, 1800}},
                                        recorded));
    const auto window = std::make_shared<ReadingWindow>();
    const auto importer = std::make_shared<FITHistoryImporter>(window, path);
    std::atomic<bool> done{false};
    std::thread worker([importer, &done] {
        OutputCapture quiet;
        importer->main();
        done = true;
    });
    EXPECT_TRUE(moraveltest::runMainLoopUntil([&] { return done.load(); }));
    worker.join();
    EXPECT_TRUE(moraveltest::runMainLoopUntil([&] { return window->ended; }));
    window->dispose();

    EXPECT_TRUE(window->onMain);
    EXPECT_EQ(window->workouts, 1);
    EXPECT_EQ(window->laps, 3);
    EXPECT_GT(window->samples, 170);
    // The route runs along the records, northwards over 1,800 seconds at 3 m a second.
    ASSERT_GE(window->routePositions.size(), 2);
    EXPECT_NEAR(window->routePositions.first().lat, recorded.first().latitude, 1e-6);
    EXPECT_NEAR(window->routePositions.last().lat, recorded.last().latitude, 1e-6);
    EXPECT_NEAR(window->routeDistance, 1800 * 3, 30);
    EXPECT_DOUBLE_EQ(window->ownRouteDistance, window->routeDistance);
}

TEST_F(FITHistoryImporterTest, DisposeDropsTheDecodedFile)
{
    const auto importer = listed(write(activity(Start, {{0, 600, 1}}, {}, records(0, 61))));
    ASSERT_TRUE(importer->decodeDictionary());
    importer->dispose();
    EXPECT_FALSE(importer->decodeDictionary());
}

} // namespace FITHistoryImporterTests
