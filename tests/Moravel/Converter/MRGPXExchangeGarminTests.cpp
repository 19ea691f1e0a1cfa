#include "ReaderTestSupport.h"

#include "MRGPXExchange.h"
#include "MRRoute.h"
#include "MRWorkout.h"
#include "MRWorkoutCollection.h"
#include "MRWorkoutLap.h"
#include "MRWorkoutPoint.h"

#include "TestSupport.h"
#include "VisibleDialog.h"

#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Store/ManagedObjectContext.h"
#include "Platform/Store/ManagedObjectModel.h"
#include "Platform/Store/PersistentStoreCoordinator.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

// A namespace of its own: the test sources are compiled in batches.
namespace garminreadingtests {

using platform::AttributeType;
using platform::ManagedObjectPtr;
using readertestsupport::LogCollector;

MRGPXExchange &exchange()
{
    return MRGPXExchange::sharedInstance();
}

// ---- Garmin 301 text ----

const double Epoch = 1716015600; // 2024-05-18 07:00 UTC, seconds since 1970

QByteArray garmin301(const QList<double> &offsets, const QByteArray &header = "Timestamp,Latitude,Longitude,Altitude (ft),heart rate (bpm)")
{
    QByteArray text = "Garmin 301 data\n" + header + "\n";
    for (qsizetype i = 0; i < offsets.size(); ++i)
        text += QByteArray::number(Epoch + offsets.at(i), 'f', 1) + "," + QByteArray::number(47.0 + 0.001 * double(i), 'f', 6)
                + ",8.5,328.084," + QByteArray::number(120 + i) + "\n";
    return text;
}

TEST(Garmin301ReadingTests, SamplesTwelveHoursApartMakeTwoWorkouts)
{
    struct Case
    {
        double gap;
        qsizetype workouts;
    };
    for (const Case &c : {Case{43200, 2}, Case{43199, 1}}) {
        const auto result = exchange().unarchiveElementsFromGarmin301WithData(
            garmin301({0, 10, 20, 30, c.gap + 30, c.gap + 40, c.gap + 50, c.gap + 60}));
        ASSERT_TRUE(result) << c.gap;
        EXPECT_EQ(result->workouts.size(), c.workouts) << c.gap;
        EXPECT_EQ(result->routes.size(), c.workouts) << c.gap;
    }
}

TEST(Garmin301ReadingTests, ColumnsGiveTimePositionAltitudeAndHeartRate)
{
    const auto result = exchange().unarchiveElementsFromGarmin301WithData(garmin301({0, 10, 20, 30}));
    ASSERT_TRUE(result);
    const auto workout = result->workouts.first();
    ASSERT_EQ(workout->count(), 4u);
    const auto first = std::static_pointer_cast<MRWorkoutPoint>(workout->workoutPoints().first());
    EXPECT_DOUBLE_EQ(first->time(), Epoch - 978307200.0);
    EXPECT_DOUBLE_EQ(first->latitude(), 47.0);
    EXPECT_DOUBLE_EQ(first->longitude(), 8.5);
    EXPECT_NEAR(first->altitude(), 100, 1e-4);
    EXPECT_EQ(first->heartRate(), 120u);
    EXPECT_NEAR(workout->distance(), 333.6, 1.0);
}

TEST(Garmin301ReadingTests, HeadersDecideWhatIsRead)
{
    // Without a latitude column the samples have no position, so no distance: no workout.
    EXPECT_FALSE(exchange().unarchiveElementsFromGarmin301WithData(garmin301({0, 10, 20}, "Timestamp,Speed,Cadence,x,heart rate")));
    // A short header: positions, but no heart rate.
    const auto result = exchange().unarchiveElementsFromGarmin301WithData(garmin301({0, 10, 20, 30}, "Timestamp,Latitude,Longitude"));
    ASSERT_TRUE(result);
    EXPECT_EQ(std::static_pointer_cast<MRWorkoutPoint>(result->workouts.first()->workoutPoints().first())->heartRate(), 0u);
    // Other texts.
    EXPECT_FALSE(exchange().unarchiveElementsFromGarmin301WithData("Garmin 301 data\nTime,Latitude\n1,2,3\n"));
    EXPECT_FALSE(exchange().unarchiveElementsFromGarmin301WithData("Garmin 300 data\nTimestamp,Latitude\n1,2,3\n"));
    EXPECT_FALSE(exchange().unarchiveElementsFromGarmin301WithData(QByteArray()));
    // Line ends of another system read the same.
    QByteArray crlf = garmin301({0, 10, 20, 30});
    crlf.replace("\n", "\r\n");
    EXPECT_TRUE(exchange().unarchiveElementsFromGarmin301WithData(crlf));
}

TEST(Garmin301ReadingTests, HostileInputGivesNothingOrASoundWorkout)
{
    QList<QByteArray> variants = readertestsupport::hostileVariants(garmin301({0, 10, 20, 30, 43300, 43310}));
    variants << "Garmin 301 data\nTimestamp,Latitude,Longitude,Altitude,heart rate\n1\n2,3\n4,5,6\n,,,,\n"
             << "Garmin 301 data\nTimestamp,Latitude,Longitude,Altitude,heart rate\nnan,nan,nan,nan,nan\n1e308,1e308,1e308,1e308,1e308\n";
    for (const QByteArray &variant : variants) {
        const auto result = exchange().unarchiveElementsFromGarmin301WithData(variant);
        if (!result)
            continue;
        for (const auto &workout : result->workouts) {
            EXPECT_TRUE(std::isfinite(workout->distance()));
            for (const auto &p : workout->workoutPoints())
                EXPECT_TRUE(std::isfinite(p->distance()) && std::isfinite(p->time()));
        }
    }
}

// ---- The Training Center store ----

const double Day = 737712000; // 2024-05-18 08:00 UTC, seconds since the reference date
const double SemicirclesPerDegree = std::pow(2.0, 30) / 90.0;

// The vendor's entities and keys, as the readers know them.
platform::ManagedObjectModelPtr trainingCenterModel(bool withPower = true)
{
    auto model = std::make_shared<platform::ManagedObjectModel>();
    auto &run = model->addEntity(QStringLiteral("CDRun"));
    run.addAttribute(QStringLiteral("startTime"), AttributeType::Date);
    run.addToOne(QStringLiteral("track"), QStringLiteral("CDTrack"), QStringLiteral("belongsToItem"));
    run.addToOne(QStringLiteral("activity"), QStringLiteral("CDActivity"), QStringLiteral("runs"));
    run.addToMany(QStringLiteral("laps"), QStringLiteral("CDLap"), QStringLiteral("run"));
    auto &activity = model->addEntity(QStringLiteral("CDActivity"));
    activity.addAttribute(QStringLiteral("activityType"), AttributeType::Integer32);
    activity.addToMany(QStringLiteral("runs"), QStringLiteral("CDRun"), QStringLiteral("activity"));
    auto &lap = model->addEntity(QStringLiteral("CDLap"));
    lap.addAttribute(QStringLiteral("startTime"), AttributeType::Date);
    for (const char *key : {"duration", "distance", "maxSpeed", "caloriesBurned", "averageHeartRate", "maxHeartRate",
                            "displayedAvgSpeed", "averageCadence", "displayedAscent", "displayedDescent"})
        lap.addAttribute(QString::fromLatin1(key), AttributeType::Double);
    if (withPower) {
        lap.addAttribute(QStringLiteral("averagePower"), AttributeType::Double);
        lap.addAttribute(QStringLiteral("maxPower"), AttributeType::Double);
    }
    lap.addAttribute(QStringLiteral("isResting"), AttributeType::Boolean);
    lap.addToOne(QStringLiteral("run"), QStringLiteral("CDRun"), QStringLiteral("laps"));
    auto &track = model->addEntity(QStringLiteral("CDTrack"));
    track.addToOne(QStringLiteral("belongsToItem"), QStringLiteral("CDRun"), QStringLiteral("track"));
    track.addToMany(QStringLiteral("trackSegment"), QStringLiteral("CDTrackSegment"), QStringLiteral("track"), true);
    auto &segment = model->addEntity(QStringLiteral("CDTrackSegment"));
    segment.addToOne(QStringLiteral("track"), QStringLiteral("CDTrack"), QStringLiteral("trackSegment"));
    segment.addToMany(QStringLiteral("trackPoint"), QStringLiteral("CDTrackPoint"), QStringLiteral("segment"), true);
    auto &point = model->addEntity(QStringLiteral("CDTrackPoint"));
    point.addAttribute(QStringLiteral("time"), AttributeType::Date);
    point.addAttribute(QStringLiteral("cumulativeDistance"), AttributeType::Double);
    point.addAttribute(QStringLiteral("latitude"), AttributeType::Integer32);
    point.addAttribute(QStringLiteral("longitude"), AttributeType::Integer32);
    point.addAttribute(QStringLiteral("altitude"), AttributeType::Float);
    point.addAttribute(QStringLiteral("heartRate"), AttributeType::Integer16);
    point.addAttribute(QStringLiteral("cadence"), AttributeType::Integer16);
    if (withPower)
        point.addAttribute(QStringLiteral("power"), AttributeType::Integer16);
    point.addToOne(QStringLiteral("segment"), QStringLiteral("CDTrackSegment"), QStringLiteral("trackPoint"));
    return model;
}

struct StorePoint
{
    double time; // seconds after Day; NaN for none
    double distance;
    bool positioned = true;
};

struct StoreLap
{
    double start; // seconds after Day
    double duration;
    double distance;
};

struct StoreRun
{
    double start;
    QList<StorePoint> points;
    QList<StoreLap> laps;
    int activityType = -1; // none
};

class TrainingCenterStoreTests : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(_folder.isValid()); }

    // The runs are saved into an SQLite file and read back through a context of their own.
    std::shared_ptr<platform::ManagedObjectContext> storeWith(const QList<StoreRun> &runs)
    {
        // A new file each time: a store keeps what earlier saves wrote.
        const QUrl url = QUrl::fromLocalFile(_folder.filePath(QStringLiteral("Training Center %1.gtc").arg(++_stores)));
        {
            auto coordinator = platform::PersistentStoreCoordinator::create(trainingCenterModel());
            platform::Error error;
            EXPECT_TRUE(coordinator->addPersistentStoreWithType(platform::PersistentStore::SQLiteStoreType, QString(), url, {}, &error))
                << error.description().toStdString();
            auto context = platform::ManagedObjectContext::create(platform::ManagedObjectContext::ConcurrencyType::Confinement);
            context->setPersistentStoreCoordinator(coordinator);
            for (const StoreRun &storeRun : runs)
                insertRun(*context, storeRun);
            EXPECT_TRUE(context->save(&error)) << error.description().toStdString();
        }
        auto coordinator = platform::PersistentStoreCoordinator::create(trainingCenterModel());
        platform::Error error;
        EXPECT_TRUE(coordinator->addPersistentStoreWithType(platform::PersistentStore::SQLiteStoreType, QString(), url, {}, &error));
        auto context = platform::ManagedObjectContext::create(platform::ManagedObjectContext::ConcurrencyType::Confinement);
        context->setPersistentStoreCoordinator(coordinator);
        return context;
    }

    static QVariant date(double offset) { return QVariant::fromValue(platform::Date(Day + offset)); }

    static void insertRun(platform::ManagedObjectContext &context, const StoreRun &storeRun)
    {
        auto run = context.insertNewObjectForEntityForName(QStringLiteral("CDRun"));
        run->setValueForKey(date(storeRun.start), QStringLiteral("startTime"));
        if (storeRun.activityType >= 0) {
            auto activity = context.insertNewObjectForEntityForName(QStringLiteral("CDActivity"));
            activity->setValueForKey(storeRun.activityType, QStringLiteral("activityType"));
            run->setValueForKey(platform::toVariant(activity), QStringLiteral("activity"));
        }
        if (!storeRun.points.isEmpty()) {
            auto track = context.insertNewObjectForEntityForName(QStringLiteral("CDTrack"));
            auto segment = context.insertNewObjectForEntityForName(QStringLiteral("CDTrackSegment"));
            track->addObject(segment, QStringLiteral("trackSegment"));
            run->setValueForKey(platform::toVariant(track), QStringLiteral("track"));
            for (qsizetype i = 0; i < storeRun.points.size(); ++i) {
                const StorePoint &p = storeRun.points.at(i);
                auto point = context.insertNewObjectForEntityForName(QStringLiteral("CDTrackPoint"));
                if (!std::isnan(p.time))
                    point->setValueForKey(date(p.time), QStringLiteral("time"));
                point->setValueForKey(p.distance, QStringLiteral("cumulativeDistance"));
                if (p.positioned) {
                    point->setValueForKey(qint32((47.0 + p.distance / 111000.0) * SemicirclesPerDegree), QStringLiteral("latitude"));
                    point->setValueForKey(qint32(8.5 * SemicirclesPerDegree), QStringLiteral("longitude"));
                    point->setValueForKey(412.5, QStringLiteral("altitude"));
                }
                point->setValueForKey(130, QStringLiteral("heartRate"));
                point->setValueForKey(80, QStringLiteral("cadence"));
                point->setValueForKey(210, QStringLiteral("power"));
                segment->addObject(point, QStringLiteral("trackPoint"));
            }
        }
        for (const StoreLap &l : storeRun.laps) {
            auto lap = context.insertNewObjectForEntityForName(QStringLiteral("CDLap"));
            lap->setValueForKey(date(l.start), QStringLiteral("startTime"));
            lap->setValueForKey(l.duration, QStringLiteral("duration"));
            lap->setValueForKey(l.distance, QStringLiteral("distance"));
            lap->setValueForKey(155.0, QStringLiteral("averageHeartRate"));
            lap->setValueForKey(250.0, QStringLiteral("averagePower"));
            run->addObject(lap, QStringLiteral("laps"));
        }
    }

    // Points every 10 s and 30 m from the start offset.
    static QList<StorePoint> points(double start, int count, double startDistance = 0)
    {
        QList<StorePoint> list;
        for (int i = 0; i < count; ++i)
            list.append({start + 10.0 * i, startDistance + 30.0 * i});
        return list;
    }

    QTemporaryDir _folder;
    int _stores = 0;
};

TEST_F(TrainingCenterStoreTests, RunsAreReadNewestFirstWithLapsPointsRoutesAndLapPoints)
{
    StoreRun older{0, points(0, 21), {{0, 100, 300}, {100, 100, 300}}, 1};
    StoreRun newer{86400, points(86400, 11), {{86400, 100, 300}}, 0};
    auto context = storeWith({older, newer});
    const auto runs = exchange().sortedGarminTrainingCenterStoreRuns(context);
    ASSERT_EQ(runs.size(), 2);
    const auto result = exchange().unarchiveElementsFromGTCWithStore(context);
    ASSERT_TRUE(result);
    ASSERT_EQ(result->workouts.size(), 2);
    const auto first = result->workouts.at(0);
    EXPECT_EQ(first->sportActivity(), 3u);
    EXPECT_EQ(result->workouts.at(1)->sportActivity(), 4u);
    const auto biking = result->workouts.at(1);
    ASSERT_EQ(biking->laps().size(), 2);
    const auto lap = biking->laps().at(1);
    EXPECT_EQ(lap->round(), 2u);
    EXPECT_DOUBLE_EQ(lap->startDistance(), 300);
    EXPECT_DOUBLE_EQ(lap->startTime(), Day + 100);
    EXPECT_DOUBLE_EQ(lap->avgSpeed(), 3);
    EXPECT_DOUBLE_EQ(lap->avgPower(), 250);
    EXPECT_DOUBLE_EQ(lap->avgHeartRate(), 155);
    const auto point = std::static_pointer_cast<MRWorkoutPoint>(biking->workoutPoints().first());
    EXPECT_NEAR(point->latitude(), 47.0, 1e-6);
    EXPECT_NEAR(point->longitude(), 8.5, 1e-6);
    EXPECT_DOUBLE_EQ(point->altitude(), 412.5);
    EXPECT_EQ(point->heartRate(), 130u);
    EXPECT_EQ(point->power(), 210u);
    EXPECT_FALSE(result->routes.isEmpty());
    EXPECT_EQ(result->lappoints.size(), 3);

    const auto one = exchange().unarchiveElementsFromGTCWithRunID(runs.at(1)->objectID(), context);
    ASSERT_TRUE(one);
    EXPECT_EQ(one->workouts.size(), 1);
    EXPECT_EQ(one->workouts.first()->sportActivity(), 4u);
}

TEST_F(TrainingCenterStoreTests, TrackPointsAreCleanedByTimeDistanceAndPositions)
{
    struct Case
    {
        const char *name;
        QList<StorePoint> points;
        QList<double> distances; // kept, in order
        bool positioned;
    };
    const double nan = std::nan("");
    const QList<Case> cases = {
        // Sorted by time first; of equal times the first stored stays.
        {"repeated times keep the first of each", {{0, 0}, {10, 30}, {10, 40}, {20, 60}}, {0, 30, 60}, true},
        {"points in any order are sorted", {{20, 60}, {0, 0}, {10, 30}}, {0, 30, 60}, true},
        {"distance not growing is dropped", {{0, 0}, {10, 30}, {20, 30}, {30, 20}, {40, 90}}, {0, 30, 90}, true},
        {"after a zero distance anything goes", {{0, 0}, {10, 0}, {20, 10}}, {0, 0, 10}, true},
        {"points without time are skipped", {{0, 0}, {nan, 15}, {10, 30}}, {0, 30}, true},
        {"under half positioned: no positions and no trailing zeros",
         {{0, 0, false}, {10, 30, false}, {20, 60, true}, {30, 0, false}, {40, 0, false}},
         {0, 30, 60},
         false},
    };
    for (const Case &c : cases) {
        auto context = storeWith({StoreRun{0, c.points, {{0, 100, 300}}}});
        const auto run = exchange().sortedGarminTrainingCenterStoreRuns(context).first();
        MRWorkoutCollection collection;
        collection.previousLapDate = platform::Date(Day);
        const auto track = std::dynamic_pointer_cast<platform::ManagedObject>(
            platform::objectFromVariant(run->valueForKey(QStringLiteral("track"))));
        const MRTrack::TrackPoints read = exchange().unarchiveWorkoutPointsFromGTCWithCDTrack(track, collection);
        QList<double> distances;
        for (const auto &p : read) {
            distances.append(p->distance());
            EXPECT_EQ(p->hasCoordinates(), c.positioned) << c.name;
            EXPECT_EQ(std::static_pointer_cast<MRWorkoutPoint>(p)->lap(), 0u) << c.name;
        }
        EXPECT_EQ(distances, c.distances) << c.name;
    }
}

TEST_F(TrainingCenterStoreTests, LapsMoreThanTwelveHoursApartMakeTwoWorkouts)
{
    for (const auto &[gap, count] : {std::pair{43201.0, qsizetype(2)}, {43200.0, qsizetype(1)}}) {
        QList<StorePoint> track = points(0, 11);
        track.append(points(gap, 11, 330));
        auto context = storeWith({StoreRun{0, track, {{0, 100, 300}, {gap, 100, 330}}}});
        const auto result = exchange().unarchiveElementsFromGTCWithStore(context);
        ASSERT_TRUE(result) << gap;
        EXPECT_EQ(result->workouts.size(), count) << gap;
    }
}

TEST_F(TrainingCenterStoreTests, LapWithoutPointsInItsWindowIsDroppedAndTheNextStartsAtTheSum)
{
    // The middle lap's window (300–310 m) holds no point.
    QList<StorePoint> track = points(0, 11);
    track.append(points(300, 11, 320));
    auto context = storeWith({StoreRun{0, track, {{0, 100, 300}, {100, 10, 10}, {300, 100, 320}}}});
    const auto result = exchange().unarchiveElementsFromGTCWithStore(context);
    ASSERT_TRUE(result);
    ASSERT_EQ(result->workouts.size(), 1);
    const auto &laps = result->workouts.first()->laps();
    ASSERT_EQ(laps.size(), 2);
    EXPECT_DOUBLE_EQ(laps.at(1)->startDistance(), 310);
    EXPECT_EQ(laps.at(1)->round(), 2u);
}

TEST_F(TrainingCenterStoreTests, RunsWithoutTrackOrLapsAreLeftOut)
{
    auto context = storeWith({StoreRun{0, {}, {{0, 100, 300}}}, StoreRun{1000, points(1000, 11), {}}});
    LogCollector log;
    EXPECT_FALSE(exchange().unarchiveElementsFromGTCWithStore(context));
    EXPECT_TRUE(log.contains(QStringLiteral("#run without laps skipped")));
    EXPECT_TRUE(exchange().sortedGarminTrainingCenterStoreRuns(nullptr).isEmpty());
}

TEST_F(TrainingCenterStoreTests, OpeningTheStoreTellsWhatIsMissing)
{
    platform::UserDefaults &defaults = platform::UserDefaults::standard();
    const QString key = MRGPXExchange::GarminTrainingCenterApplicationPathKey;
    const QString store = _folder.filePath(QStringLiteral("Training Center 1.gtc"));
    platform::Error error;

    EXPECT_FALSE(exchange().managedObjectContextForGTCWithFile(_folder.filePath(QStringLiteral("none.gtc")), &error));
    EXPECT_EQ(error.code(), -1100);
    EXPECT_EQ(error.localizedDescription(), QStringLiteral("storeNotFound"));
    EXPECT_EQ(error.localizedFailureReason(), QDir::cleanPath(_folder.filePath(QStringLiteral("none.gtc"))));
    const auto viaFile = exchange().unarchiveElementsFromGTCWithFile(_folder.filePath(QStringLiteral("none.gtc")), &error);
    EXPECT_FALSE(viaFile);
    EXPECT_EQ(error.localizedDescription(), QStringLiteral("storeNotFound"));

    storeWith({});
    defaults.setObject(QVariant(), key);
    error = {};
    EXPECT_FALSE(exchange().managedObjectContextForGTCWithFile(store, &error));
    EXPECT_EQ(error.localizedDescription(), QStringLiteral("appNotFound"));

    const QString application = _folder.filePath(QStringLiteral("Garmin Training Center.app"));
    QDir().mkpath(application + QStringLiteral("/Contents/Resources"));
    defaults.setString(application, key);
    error = {};
    EXPECT_FALSE(exchange().managedObjectContextForGTCWithFile(store, &error));
    EXPECT_EQ(error.localizedDescription(), QStringLiteral("bundleNotFound"));

    QFile info(application + QStringLiteral("/Contents/Info.plist"));
    ASSERT_TRUE(info.open(QIODevice::WriteOnly));
    info.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict><key>CFBundleName</key>"
               "<string>Garmin Training Center.app</string><key>CFBundleVersion</key><string>3.6.5</string></dict></plist>");
    info.close();
    error = {};
    EXPECT_FALSE(exchange().managedObjectContextForGTCWithFile(store, &error));
    EXPECT_EQ(error.localizedDescription(), QStringLiteral("modelNotFound"));
    EXPECT_EQ(exchange().modelVersionForGTCWithFile(store), qint64(NSNotFound));

    QFile model(application + QStringLiteral("/Contents/Resources/TrainingCenter.mom"));
    ASSERT_TRUE(model.open(QIODevice::WriteOnly));
    model.write("compiled");
    model.close();
    EXPECT_EQ(exchange().modelVersionForGTCWithFile(store), 2);
    error = {};
    EXPECT_FALSE(exchange().managedObjectContextForGTCWithFile(store, &error));
    EXPECT_FALSE(error.isNull());
    EXPECT_NE(error.code(), -1100);
    defaults.setObject(QVariant(), key);

    // The user is told in an alert; it is answered here, so that it does not stand over the
    // tests that follow.
    QDialog *shown = nullptr;
    ASSERT_TRUE(moraveltest::runMainLoopUntil(
        [&] { return (shown = moraveltest::visibleDialogShowing(store)) != nullptr; }));
    EXPECT_TRUE(moraveltest::visibleDialogShowing(QStringLiteral("cannot be read here")));
    shown->reject();
    EXPECT_TRUE(moraveltest::runMainLoopUntil([&] { return moraveltest::visibleDialogShowing(store) == nullptr; }));
}

TEST_F(TrainingCenterStoreTests, TrackBasedReadingNumbersPointsByLap)
{
    auto context = storeWith({StoreRun{0, points(0, 21), {{0, 100, 300}, {100, 100, 300}}}});
    const auto tracks = exchange().sortedGarminTrainingCenterStoreRunTracks(context);
    ASSERT_EQ(tracks.size(), 1);
    const auto workouts = exchange().unarchiveWorkoutsFromGTCWithTrack(tracks.first());
    ASSERT_EQ(workouts.size(), 1);
    const auto points = workouts.first()->workoutPoints();
    EXPECT_EQ(std::static_pointer_cast<MRWorkoutPoint>(points.first())->lap(), 1u);
    EXPECT_EQ(std::static_pointer_cast<MRWorkoutPoint>(points.last())->lap(), 2u);
}

} // namespace garminreadingtests
