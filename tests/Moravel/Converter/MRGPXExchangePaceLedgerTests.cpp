/*
 * Checks the two ways MRGPXExchange reads PaceLedger data: a session text of comma-separated keys,
 * and a managed object store with RunSession and Lap entities. The text tests build their input
 * with sessionText() and write it to a file for the reader. The store tests save a store with
 * paceLedgerModel() and storeWith(), then have the reader open it from its URL. In both, laps hold
 * their own time and distance, and the points expected from them hold running sums. The last store
 * test also answers the alerts its failures raise.
 */
#include "ReaderTestSupport.h"

#include "MRGPXExchange.h"
#include "MRWorkout.h"
#include "MRWorkoutPoint.h"

#include "Scanner+MRKitAdditions.h"
#include "TestSupport.h"
#include "VisibleDialog.h"

#include "Platform/Foundation/Scanner.h"
#include "Platform/Store/ManagedObjectContext.h"
#include "Platform/Store/ManagedObjectModel.h"
#include "Platform/Store/PersistentStoreCoordinator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

// A namespace of its own: the test sources are compiled in batches.
namespace paceledgerreadingtests {

using platform::AttributeType;
using readertestsupport::LocalTimeReaderTest;
using readertestsupport::LogCollector;

MRGPXExchange &exchange()
{
    return MRGPXExchange::sharedInstance();
}

// The order of the lines matters, because the reader looks for the keys from front to back and
// does not return to earlier ones. The default distance holds a comma, the character that also
// separates key and value, so the value must be taken up to the end of the line.
QByteArray sessionText(const QByteArray &laps, const QByteArray &lapKeys, const QByteArray &distance = "12,5")
{
    return "Session Name,Evening loop\n"
           "Session Training Date,05/18/2024 19:30:00\n"
           "Session Average HR,141\n"
           "Session Maximum HR,171\n"
           "Session Calories,640\n"
           "Session Total Time,1:02:03\n"
           "Session Total Distance,"
           + distance + "\nSession Laps," + laps + "\nUser Weight,72\n" + lapKeys;
}

// Both decimal marks occur on purpose: lap 1 has a comma in its time and its distance, lap 2 a
// point in its distance. The values belong to the single lap: 1.2 km and then 1.3 km put the last
// point at 2500 m.
const QByteArray TwoLaps = "Lap 1 Time in Lap,0:05:23,4\nLap 1 Average HR,150\nLap 1 Distance,1,2\n"
                           "Lap 2 Time in Lap,0:06:00\nLap 2 Average HR,155\nLap 2 Distance,1.3\n";

class PaceLedgerTextTests : public LocalTimeReaderTest
{
protected:
    std::shared_ptr<MRWorkout> read(const QByteArray &text)
    {
        return exchange().unarchivePaceLedgerWorkoutFromURL(writeFile(QStringLiteral("session.csv"), text));
    }
    static std::shared_ptr<MRWorkoutPoint> point(const std::shared_ptr<MRWorkout> &workout, qsizetype index)
    {
        return std::static_pointer_cast<MRWorkoutPoint>(workout->workoutPoints().at(index));
    }
    // The date in the text has no time zone; 19:30 is expected to be read as local time in Berlin.
    double start() const { return berlinSeconds(QDate(2024, 5, 18), QTime(19, 30)); }
};

TEST_F(PaceLedgerTextTests, SessionKeysAndLapsMakeTheWorkout)
{
    const auto workout = read(sessionText("2", TwoLaps));
    ASSERT_TRUE(workout);
    EXPECT_EQ(workout->name(), QStringLiteral("Evening loop"));
    EXPECT_DOUBLE_EQ(workout->startTime(), start());
    // 1:02:03 is 3600 + 120 + 3 = 3723 s.
    EXPECT_DOUBLE_EQ(workout->duration(), 3723);
    EXPECT_DOUBLE_EQ(workout->calories(), 640);
    EXPECT_DOUBLE_EQ(workout->weigth(), 72);
    EXPECT_DOUBLE_EQ(workout->maxHeartRate(), 171);
    // One point for the start and one for the end of each lap. The start has no heart rate; a
    // lap's average goes to the point that ends it.
    ASSERT_EQ(workout->count(), 3u);
    // "0:05:23,4" is 323.4 s; "1,2" km is 1200 m.
    EXPECT_NEAR(point(workout, 1)->time(), start() + 323.4, 1e-3);
    EXPECT_DOUBLE_EQ(point(workout, 1)->distance(), 1200);
    EXPECT_EQ(point(workout, 1)->heartRate(), 150u);
    EXPECT_EQ(point(workout, 1)->lap(), 1u);
    // The times add up: 323.4 s for lap 1 and 360 s for lap 2 make 683.4 s.
    EXPECT_NEAR(point(workout, 2)->time(), start() + 683.4, 1e-3);
    EXPECT_DOUBLE_EQ(point(workout, 2)->distance(), 2500);
    EXPECT_EQ(point(workout, 0)->heartRate(), 0u);
}

TEST_F(PaceLedgerTextTests, TotalDistanceTakesACommaAsDecimalMark)
{
    struct Case
    {
        QByteArray distance;
        double metres;
        bool hasDistance;
    };
    for (const Case &c : {Case{"12,5", 12500, true}, Case{"12.5", 12500, true}, Case{"0", 0, false}}) {
        // One lap is announced but no lap keys follow, so the distance of the last point can come
        // only from the session total.
        const auto workout = read(sessionText("1", QByteArray(), c.distance));
        ASSERT_TRUE(workout) << c.distance.toStdString();
        EXPECT_EQ(workout->hasDistance(), c.hasDistance) << c.distance.toStdString();
        if (c.hasDistance)
            EXPECT_DOUBLE_EQ(workout->workoutPoints().last()->distance(), c.metres) << c.distance.toStdString();
        else
            EXPECT_EQ(workout->count(), 0u);
    }
}

TEST_F(PaceLedgerTextTests, OneLapGivesTwoPointsWithTheSessionValues)
{
    const auto workout = read(sessionText("1", "Lap 1 Time in Lap,0:10:00\nLap 1 Average HR,150\nLap 1 Distance,2\n"));
    ASSERT_TRUE(workout);
    ASSERT_EQ(workout->count(), 2u);
    // With a single lap the session's values win over the lap's: heart rate 141 instead of 150,
    // and 12500 m instead of 2000 m.
    EXPECT_EQ(point(workout, 0)->heartRate(), 141u);
    EXPECT_EQ(point(workout, 1)->heartRate(), 141u);
    EXPECT_EQ(point(workout, 1)->calories(), 640u);
    EXPECT_DOUBLE_EQ(point(workout, 1)->distance(), 12500);
    EXPECT_DOUBLE_EQ(point(workout, 1)->time(), start() + 600 + 3723);
}

TEST_F(PaceLedgerTextTests, KeysOutOfOrderReadAsAbsent)
{
    // "Session Calories" before "Session Maximum HR": the maximum is found after the calories,
    // whose search then runs to the end: calories and every later key are absent.
    QByteArray text = sessionText("2", TwoLaps);
    // QByteArray::replace changes nothing when the text is not found, so these two lines must
    // match those of sessionText() exactly.
    text.replace("Session Maximum HR,171\nSession Calories,640\n", "Session Calories,640\nSession Maximum HR,171\n");
    const auto workout = read(text);
    ASSERT_TRUE(workout);
    EXPECT_DOUBLE_EQ(workout->maxHeartRate(), 171);
    EXPECT_FALSE(workout->hasCalories());
    // The total time also stands after the calories and is lost with them; a missing time reads as
    // a duration of 0.
    EXPECT_DOUBLE_EQ(workout->duration(), 0);
    EXPECT_FALSE(workout->hasDistance());
}

TEST_F(PaceLedgerTextTests, OtherTextsAndNegativeLapsGiveNothing)
{
    LogCollector log;
    EXPECT_FALSE(read("Name,Evening\n"));
    EXPECT_TRUE(log.contains(QStringLiteral("# No Session prefix")));
    EXPECT_FALSE(exchange().canUnarchivePaceLedgerWorkoutFromURL(writeFile(QStringLiteral("other.csv"), "Name,x")));
    EXPECT_TRUE(exchange().canUnarchivePaceLedgerWorkoutFromURL(writeFile(QStringLiteral("s.csv"), sessionText("1", {}))));
    EXPECT_FALSE(read(sessionText("-1", TwoLaps)));
    // The bytes 0xFF and 0xFE occur in no valid UTF-8 text, so the right prefix alone is not
    // enough.
    EXPECT_FALSE(read("Session \xff\xfe"));
}

TEST_F(PaceLedgerTextTests, SeparatorsOfOtherReadersStayEquals)
{
    // While session texts are read on one thread, a key file read on another still splits at "=".
    std::atomic<bool> done = false;
    // The other thread only counts its mismatches; they are judged after join(), when the count
    // can no longer change.
    std::atomic<int> wrong = 0;
    std::thread other([&] {
        while (!done) {
            // The second line has a comma on purpose: a scanner that took the comma as separator
            // would not find 106 as the value of Version.
            platform::Scanner scanner(QStringLiteral("Version=106\nSMode,111\n"));
            if (MRKitAdditions::scanValueForKey(scanner, QStringLiteral("Version")) != u"106")
                ++wrong;
        }
    });
    // The lap count of -1 makes each read return null. The check must not be an ASSERT: that would
    // leave the test while the thread is still joinable, and destroying a joinable std::thread
    // ends the program.
    for (int i = 0; i < 20; ++i)
        EXPECT_FALSE(read(sessionText("-1", TwoLaps)));
    // The other thread leaves its loop only when this is set, so it has to come before join(),
    // which would otherwise wait forever.
    done = true;
    other.join();
    EXPECT_EQ(wrong, 0);
    // The same check once more on the thread that read the session texts: the comma must not
    // remain as separator there either.
    platform::Scanner scanner(QStringLiteral("Version=106\n"));
    EXPECT_EQ(MRKitAdditions::scanValueForKey(scanner, QStringLiteral("Version")), QStringLiteral("106"));
}

TEST_F(PaceLedgerTextTests, HostileInputGivesNothingOrASoundWorkout)
{
    QList<QByteArray> variants = readertestsupport::hostileVariants(sessionText("2", TwoLaps));
    // 9223372036854775807 is the largest signed 64-bit number, so counting one point more than
    // laps would overflow. A distance of 1e308 km is finite as read but becomes infinite when
    // multiplied by 1000 to get metres. The last variant announces three laps and has keys for
    // two.
    variants << sessionText("9223372036854775807", TwoLaps) << sessionText("2", "Lap 1 Time in Lap,nan\nLap 1 Distance,1e308\n")
             << sessionText("3", TwoLaps, "1e308");
    for (const QByteArray &variant : variants) {
        const auto workout = read(variant);
        if (!workout)
            continue;
        for (const auto &p : workout->workoutPoints())
            EXPECT_TRUE(std::isfinite(p->distance()) && std::isfinite(p->time())) << variant.left(80).toStdString();
    }
}

// ---- The store ----

platform::ManagedObjectModelPtr paceLedgerModel()
{
    auto model = std::make_shared<platform::ManagedObjectModel>();
    auto &session = model->addEntity(QStringLiteral("RunSession"));
    session.addAttribute(QStringLiteral("sessionName"), AttributeType::String);
    session.addAttribute(QStringLiteral("sessionDate"), AttributeType::Date);
    for (const char *key : {"sessionTotalTime", "sessionTotalDistance", "sessionAverageHR", "sessionMaxHR", "sessionCalories",
                            "sessionMaxCadence", "sessionAverageCadence", "userWeight"})
        session.addAttribute(QString::fromLatin1(key), AttributeType::Double);
    // The two relationships name each other as inverse, "lap" on the session and "session" on the
    // lap, so both names have to be changed together.
    session.addToMany(QStringLiteral("lap"), QStringLiteral("Lap"), QStringLiteral("session"));
    auto &lap = model->addEntity(QStringLiteral("Lap"));
    for (const char *key : {"lapNumber", "timeInLap", "averageHR", "cadenceAverage"})
        lap.addAttribute(QString::fromLatin1(key), AttributeType::Integer32);
    lap.addAttribute(QStringLiteral("distance"), AttributeType::Double);
    lap.addToOne(QStringLiteral("session"), QStringLiteral("RunSession"), QStringLiteral("lap"));
    return model;
}

// One lap as the store keeps it: the time in tenths of a second, the distance in metres and for
// this lap alone. 6000 tenths are 600 s.
struct StoreLap
{
    int number;
    int tenths;
    double distance;
};

class PaceLedgerStoreTests : public LocalTimeReaderTest
{
protected:
    // Saves one RunSession for each inner list and returns the URL of the file. The sessions share
    // name, date, total time and total distance and differ only in their laps. The total distance
    // is independent of the laps, so a test can set it to 0 while the laps have lengths.
    QUrl storeWith(const QList<QList<StoreLap>> &sessions, double distance = 5000)
    {
        const QUrl url = QUrl::fromLocalFile(_folder.filePath(QStringLiteral("PaceLedger.xml")));
        auto coordinator = platform::PersistentStoreCoordinator::create(paceLedgerModel());
        platform::Error error;
        EXPECT_TRUE(coordinator->addPersistentStoreWithType(platform::PersistentStore::XMLStoreType, QString(), url, {}, &error));
        auto context = platform::ManagedObjectContext::create(platform::ManagedObjectContext::ConcurrencyType::Confinement);
        context->setPersistentStoreCoordinator(coordinator);
        for (const auto &laps : sessions) {
            auto session = context->insertNewObjectForEntityForName(QStringLiteral("RunSession"));
            session->setValueForKey(QStringLiteral("Lunch run"), QStringLiteral("sessionName"));
            session->setValueForKey(QVariant::fromValue(platform::Date(737712000)), QStringLiteral("sessionDate"));
            // Tenths of a second like the lap times: 18000 is read back as 1800 s.
            session->setValueForKey(18000.0, QStringLiteral("sessionTotalTime"));
            session->setValueForKey(distance, QStringLiteral("sessionTotalDistance"));
            // Expected back as 72, which makes the stored number 22.05 times the weight of the
            // workout.
            session->setValueForKey(1587.6, QStringLiteral("userWeight"));
            session->setValueForKey(600.0, QStringLiteral("sessionCalories"));
            for (const StoreLap &l : laps) {
                auto lap = context->insertNewObjectForEntityForName(QStringLiteral("Lap"));
                lap->setValueForKey(l.number, QStringLiteral("lapNumber"));
                lap->setValueForKey(l.tenths, QStringLiteral("timeInLap"));
                lap->setValueForKey(l.distance, QStringLiteral("distance"));
                lap->setValueForKey(150 + l.number, QStringLiteral("averageHR"));
                session->addObject(lap, QStringLiteral("lap"));
            }
        }
        // An EXPECT, because the fatal ASSERT macros of GoogleTest can be used only in functions
        // that return void.
        EXPECT_TRUE(context->save(&error)) << error.description().toStdString();
        return url;
    }
};

TEST_F(PaceLedgerStoreTests, SessionsWithTwoLapsGetPointsAndOneLapNone)
{
    // Lap 2 is added before lap 1, so that points in the order of insertion would fail the test.
    const QUrl url = storeWith({{{2, 3000, 2000}, {1, 6000, 3000}}, {{1, 18000, 5000}}});
    const auto workouts = exchange().unarchiveWorkoutsFromPaceLedgerStore(url, paceLedgerModel());
    ASSERT_EQ(workouts.size(), 2);
    // The order in which the sessions come back is not relied on. Their names are equal, so they
    // are told apart by which one has points.
    const auto withPoints = workouts.at(0)->count() > 0 ? workouts.at(0) : workouts.at(1);
    const auto withoutPoints = workouts.at(0)->count() > 0 ? workouts.at(1) : workouts.at(0);
    EXPECT_EQ(withoutPoints->count(), 0u);
    ASSERT_EQ(withPoints->count(), 3u);
    const auto points = withPoints->workoutPoints();
    // Sorted by lap number: lap 1 (600 s, 3000 m), then lap 2 (300 s, 2000 m).
    EXPECT_DOUBLE_EQ(points.at(1)->time(), 737712000 + 600);
    EXPECT_DOUBLE_EQ(points.at(1)->distance(), 3000);
    EXPECT_DOUBLE_EQ(points.at(2)->time(), 737712000 + 900);
    EXPECT_DOUBLE_EQ(points.at(2)->distance(), 5000);
    EXPECT_EQ(std::static_pointer_cast<MRWorkoutPoint>(points.at(2))->heartRate(), 152u);
    EXPECT_EQ(withPoints->name(), QStringLiteral("Lunch run"));
    EXPECT_DOUBLE_EQ(withPoints->weigth(), 72);
    EXPECT_DOUBLE_EQ(withPoints->duration(), 1800);
}

TEST_F(PaceLedgerStoreTests, TotalDistanceZeroGetsNoPoints)
{
    // The laps add up to 5000 m, yet the total of 0 decides: the workout has neither a distance
    // nor points.
    const QUrl url = storeWith({{{1, 3000, 2000}, {2, 6000, 3000}}}, 0);
    const auto workouts = exchange().unarchiveWorkoutsFromPaceLedgerStore(url, paceLedgerModel());
    ASSERT_EQ(workouts.size(), 1);
    EXPECT_FALSE(workouts.first()->hasDistance());
    EXPECT_EQ(workouts.first()->count(), 0u);
}

TEST_F(PaceLedgerStoreTests, AStoreThatCannotBeOpenedGivesNothing)
{
    const QUrl url = writeFile(QStringLiteral("broken.xml"), "<not a store");
    EXPECT_TRUE(exchange().unarchiveWorkoutsFromPaceLedgerStore(url, paceLedgerModel()).isEmpty());
    // Here the store can be opened, but there is no model file at the given path.
    EXPECT_TRUE(exchange()
                    .unarchiveWorkoutsFromPaceLedgerStore(storeWith({{}}), QUrl::fromLocalFile(QStringLiteral("/none.mom")))
                    .isEmpty());
    EXPECT_FALSE(exchange().unarchiveWorkoutFromPaceLedgerRunSession(nullptr));
    // Without a lap the result is a starting point, at the given time of 100 and at distance 0.
    const auto start = exchange().unarchiveWorkoutPointFromPaceLedgerLap(nullptr, 100, 50);
    EXPECT_DOUBLE_EQ(start->time(), 100);
    EXPECT_DOUBLE_EQ(start->distance(), 0);

    // Each failure is told in an alert; both are answered here, so that they do not stand over
    // the tests that follow.
    for (const QString &told : {QStringLiteral("broken.xml"), QStringLiteral("/none.mom")}) {
        QDialog *shown = nullptr;
        // The main loop has to run for the alerts to come up. The ASSERT also guards the pointer:
        // shown stays null until a dialog with this text is found, and reject() is called on it
        // next.
        ASSERT_TRUE(moraveltest::runMainLoopUntil(
            [&] { return (shown = moraveltest::visibleDialogShowing(told)) != nullptr; }))
            << told.toStdString();
        shown->reject();
        // Waits until the dialog is really gone, so that neither the next search nor a later test
        // meets it.
        EXPECT_TRUE(moraveltest::runMainLoopUntil([&] { return moraveltest::visibleDialogShowing(told) == nullptr; }));
    }
}

} // namespace paceledgerreadingtests
