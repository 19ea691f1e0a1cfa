// Recorded workouts reaching the diary as a user brings them in: File ▸ Import of a GPX file
// with a timed track, answered "Activity", lists the workout in the workout import window; Import
// enters it into the activity store and closes the window. FIT files come in the same way from
// File ▸ Open and File ▸ Import, and a device's folder through Import with Device Sync; PWX,
// FitLog and exercise-export files through File ▸ Import.
// The details beside the list edit, join and split the workouts before they reach the diary.
// The Suunto programs' log folders come in through File ▸ Devices once the preferences name the
// program.

#include "WindowSuite.h"

#include "ASActivity.h"
#include "Bundle+MRKitAdditions.h"
#include "ActivityStoreController.h"
#include "Diary/DiaryWindowController.h"
#include "Document/AppController.h"
#include "ImportExport/MRHelperApplicationsManager.h"
#include "Document/MyDocument.h"
#include "Document/PreferenceController.h"
#include "HVActionToolbar.h"
#include "HVActionToolbarItem.h"
#include "HVLabelGridView.h"
#include "HVLabelGridViewItem.h"
#include "HVUndoManager.h"
#include "MRRoute.h"
#include "MRTrackController.h"
#include "MRWorkout.h"
#include "FITSDKOracle.h"
#include "ShotSupport.h"
#include "SidePanels/TrackEditorController.h"
#include "ImportExport/RouteCourseImportListModel.h"
#include "UserDefaultScope.h"
#include "Workouts/FITActivityFixture.h"
#include "Workouts/MRImportItem.h"
#include "Model/MRWorkoutLap.h"
#include "Converter/SuuntoMoves2Importer.h"
#include "Converter/SuuntoMovesImporter.h"
#include "ImportExport/WorkoutCourseImportController.h"
#include "ImportExport/WorkoutImportController.h"

#include "Platform/Foundation/Bundle.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSplitter>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>

using namespace windowsuite;

namespace WorkoutImportWindowTests {

// Two runs of a watch in one file, a track each: the first at the start, the second an hour
// later, each of the minutes given.
QByteArray twoRunsGPX(const platform::Date &start, int minutes)
{
    QByteArray gpx = R"(<?xml version="1.0" encoding="UTF-8"?>
<gpx version="1.1" creator="a running watch" xmlns="http://www.topografix.com/GPX/1/1">
)";
    for (int run = 0; run < 2; ++run) {
        gpx += QStringLiteral("  <trk><name>Run %1</name><trkseg>\n").arg(run + 1).toUtf8();
        for (int minute = 0; minute <= minutes; ++minute) {
            const platform::Date time(start.timeIntervalSinceReferenceDate() + run * 3600.0 + minute * 60.0);
            gpx += QStringLiteral("    <trkpt lat=\"%1\" lon=\"%2\"><ele>410</ele><time>%3</time></trkpt>\n")
                       .arg(47.3700 + minute * 0.0015, 0, 'f', 4)
                       .arg(8.5400 + run * 0.01, 0, 'f', 4)
                       .arg(time.toDateTime().toString(Qt::ISODate))
                       .toUtf8();
        }
        gpx += "  </trkseg></trk>\n";
    }
    gpx += "</gpx>\n";
    return gpx;
}


// A ride of ten minutes, one sample a minute along a street, as a PWX file.
QByteArray ridePWX(const platform::Date &start)
{
    QString pwx = QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8"?>
<pwx xmlns="http://www.peaksware.com/PWX/1/0" version="1.0" creator="a bike computer">
 <workout><athlete><name>Ann</name></athlete><sportType>Bike</sportType><cmt>Easy spin</cmt><time>%1</time>
  <summarydata><beginning>0</beginning><duration>600</duration><dist>3300</dist></summarydata>
  <segment><name>Lap 1</name><summarydata><beginning>0</beginning><duration>600</duration></summarydata></segment>
)").arg(start.toDateTime().toUTC().toString(Qt::ISODate));
    for (int minute = 0; minute <= 10; ++minute)
        pwx += QStringLiteral("  <sample><timeoffset>%1</timeoffset><hr>130</hr><lat>%2</lat><lon>8.5400</lon><alt>410</alt></sample>\n")
                   .arg(minute * 60)
                   .arg(47.3700 + minute * 0.0030, 0, 'f', 4);
    return (pwx + QStringLiteral(" </workout>\n</pwx>\n")).toUtf8();
}

// The same ride as an activity of a FitLog training log, with its log details.
QByteArray rideFitLog(const platform::Date &start)
{
    QString log = QStringLiteral(R"(<?xml version="1.0" encoding="utf-8"?>
<FitnessWorkbook xmlns="http://www.zonefivesoftware.com/xmlschemas/FitnessLogbook/v3"><AthleteLog>
 <Activity StartTime="%1"><Name>Commute</Name><Category Name="Commuting"/><Notes>Headwind</Notes>
  <Duration TotalSeconds="600"/><Distance TotalMeters="3300"/><Weather Conditions="Clear" Temp="14"/>
  <EquipmentUsed><EquipmentItem Name="City bike"/></EquipmentUsed>
  <Laps><Lap StartTime="%1" DurationSeconds="600"/></Laps><Track StartTime="%1">
)").arg(start.toDateTime().toUTC().toString(Qt::ISODate));
    for (int minute = 0; minute <= 10; ++minute)
        log += QStringLiteral("  <pt tm=\"%1\" lat=\"%2\" lon=\"8.5400\" ele=\"410\" hr=\"128\"/>\n")
                   .arg(minute * 60)
                   .arg(47.3700 + minute * 0.0030, 0, 'f', 4);
    return (log + QStringLiteral(" </Track></Activity>\n</AthleteLog></FitnessWorkbook>\n")).toUtf8();
}


// A FIT run of ten minutes at the start, in two laps of five, a record every 10 s.
QByteArray runFIT(const platform::Date &start)
{
    using namespace fitactivityfixture;
    return activity(start.toDateTime(), {{0, 600, 1}}, {{0, 300, 900}, {300, 300, 900}}, records(0, 61));
}

class WorkoutImportWindowTest : public WindowSuiteTest
{
protected:
    void TearDown() override
    {
        const auto diary = DiaryWindowController::sharedInstance();
        for (const auto &entry : diary->diaryEntries())
            diary->removeEntry(entry);
        if (const auto store = ActivityStoreController::sharedStoreController())
            store->save();
        WindowSuiteTest::TearDown();
    }

    // File ▸ Import of a workout file the window reads without asking what it is: the window
    // lists its one workout, checked; Import makes it a diary entry. Answers the listed item.
    std::shared_ptr<MRImportItem> importWorkoutFile(const std::shared_ptr<MyDocument> &document, const QString &path,
                                                    const QString &shot, bool asksWhatTheFileHolds = false)
    {
        const auto window = listWorkoutsForImport(document, path, 1, asksWhatTheFileHolds);
        if (!window)
            return nullptr;
        const auto item = window->routeItems().first();
        EXPECT_TRUE(item->checked());
        // The row is told by its date (and the workout's name when it has one), never by the
        // identifier of the route made from it.
        const QString row = window->ibTableView->model()
                                ->index(0, RouteCourseImportListModel::TitleColumn)
                                .data(Qt::DisplayRole)
                                .toString();
        EXPECT_FALSE(row.isEmpty());
        // Every workout here has a distance, with or without positions to measure.
        EXPECT_FALSE(window->ibTableView->model()
                         ->index(0, RouteCourseImportListModel::DistanceColumn)
                         .data(Qt::DisplayRole)
                         .toString()
                         .isEmpty());
        if (item->route()) {
            EXPECT_FALSE(row.contains(item->route()->identifier())) << row.toStdString();
        }
        moraveltest::saveShot(window->ibTableView->window(), shot);
        auto *import = window->ibImportPane->findChild<QPushButton *>(QStringLiteral("importButton"));
        if (!import)
            return nullptr;
        import->click();
        // The entry goes into the sport diary the item names, which need not be the one shown.
        EXPECT_TRUE(waitUntil([&] { return !item->workout()->activityIdentifier().isEmpty(); }));
        EXPECT_TRUE(waitUntil([&] { return window->isClosed(); }));
        return item;
    }


    QTemporaryDir folder;
};

TEST_F(WorkoutImportWindowTest, AGPXRunImportedAsActivityBecomesADiaryEntry)
{
    const auto document = newDocument();
    ASSERT_NE(document, nullptr);
    const auto diary = DiaryWindowController::sharedInstance();
    const qsizetype before = diary->diaryEntries().size();
    // Whole minutes, a day ago: recent enough to start checked.
    const double now = platform::Date::now().timeIntervalSinceReferenceDate();
    const platform::Date start(std::floor(now / 60.0) * 60.0 - 86400);
    const QString path = folder.filePath(QStringLiteral("Morning run.gpx"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(runGPX(start, QStringLiteral("Morning run")));
    }

    // The file has a track: the user says it is an activity.
    const auto window = listWorkoutsForImport(document, path, 1, true);
    ASSERT_NE(window, nullptr);
    const QPointer<QTableView> table = window->ibTableView;
    const auto item = window->routeItems().first();
    EXPECT_TRUE(item->checked());
    EXPECT_EQ(item->workout()->date(), start);
    EXPECT_EQ(item->workout()->workoutPointsWithCoordinates().size(), 11);
    // The details count the run's laps: a track without laps is one lap.
    HVLabelGridView *form = window->ibSelectionInfoGridView;
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(waitUntil([&] {
        const auto row = form->rowWithIdentifier(QStringLiteral("laps"));
        return row && row->contentView() && !row->contentView()->property("text").toString().isEmpty();
    }));
    const QString laps = form->rowWithIdentifier(QStringLiteral("laps"))->contentView()->property("text").toString();
    EXPECT_EQ(laps, QStringLiteral("1"));
    moraveltest::saveShot(table->window(), QStringLiteral("workout-import-window"));

    auto *import = window->ibImportPane->findChild<QPushButton *>(QStringLiteral("importButton"));
    ASSERT_NE(import, nullptr);
    ASSERT_TRUE(import->isVisible());
    import->click();
    ASSERT_TRUE(waitUntil([&] { return diary->diaryEntries().size() == before + 1; }));
    const auto entry = diary->entryForDate(std::optional<platform::Date>(start));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(item->workout()->activityIdentifier(), entry->identifier());
    // The entry stores the count the details showed, and keeps the workout as it was listed.
    EXPECT_EQ(entry->valueForKey(QStringLiteral("numLaps")).toString(), laps);
    ASSERT_NE(entry->workout(), nullptr);
    EXPECT_EQ(entry->workout()->laps().size(), item->workout()->laps().size());
    EXPECT_TRUE(waitUntil([&] { return !document->panelHost().workoutCourseImportController() || window->isClosed(); }));
    EXPECT_TRUE(window->isClosed());
}

// A walk logged once a second at 0.8 m/s northwards, each sample less than a metre (and less
// than 1e-5 degrees) from the one before: File ▸ Import as an activity stores the 960 m it
// walked in its 20 minutes, not a workout of no length.
TEST_F(WorkoutImportWindowTest, ASlowWalkLoggedOnceASecondKeepsItsWholeLength)
{
    const auto document = newDocument();
    ASSERT_NE(document, nullptr);
    const double now = platform::Date::now().timeIntervalSinceReferenceDate();
    const platform::Date start(std::floor(now / 60.0) * 60.0 - 3 * 86400);
    constexpr int Seconds = 1200;
    constexpr double Speed = 0.8;
    constexpr double MetresPerDegree = 6378137 * 3.14159265358979323846 / 180;
    QByteArray gpx = R"(<?xml version="1.0" encoding="UTF-8"?>
<gpx version="1.1" creator="a phone app" xmlns="http://www.topografix.com/GPX/1/1"><trk><name>Evening walk</name><trkseg>
)";
    for (int i = 0; i <= Seconds; ++i)
        gpx += QStringLiteral("<trkpt lat=\"%1\" lon=\"8.5412345\"><ele>412.0</ele><time>%2</time></trkpt>\n")
                   .arg(47.3712345 + i * Speed / MetresPerDegree, 0, 'f', 7)
                   .arg(platform::Date(start.timeIntervalSinceReferenceDate() + i).toDateTime().toUTC().toString(Qt::ISODate))
                   .toUtf8();
    gpx += "</trkseg></trk></gpx>\n";
    const QString path = folder.filePath(QStringLiteral("Evening walk.gpx"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(gpx);
    }

    const auto item = importWorkoutFile(document, path, QStringLiteral("workout-import-slow-walk"), true);
    ASSERT_NE(item, nullptr);
    const auto entry = ActivityStoreController::sharedStoreController()->activityWithIdentifier(
        item->workout()->activityIdentifier());
    ASSERT_NE(entry, nullptr);
    EXPECT_NEAR(entry->distance().toDouble(), Speed * Seconds, 10);
    EXPECT_NEAR(entry->valueForKey(QStringLiteral("duration")).toDouble(), Seconds, 1);
    EXPECT_EQ(entry->date(), start);
}

// File ▸ Open and File ▸ Import of a FIT file both list its session, with its laps and its
// track, in the workout import window; Import enters it into the activity store.
TEST_F(WorkoutImportWindowTest, AFITRunFromTheFileMenuBecomesADiaryEntryWithItsTrack)
{
    const struct
    {
        const char *command;
        const char *panel;
        const char *shot;
    } ways[] = {{"openDocument:", "openPanel", "workout-import-fit-opened"},
                {"importFromFile:", "importOpenPanel", "workout-import-fit-imported"}};
    const auto document = newDocument();
    ASSERT_NE(document, nullptr);
    const auto diary = DiaryWindowController::sharedInstance();
    const double now = platform::Date::now().timeIntervalSinceReferenceDate();
    int day = 0;
    std::shared_ptr<WorkoutCourseImportController> previous;
    for (const auto &way : ways) {
        SCOPED_TRACE(way.command);
        const qsizetype before = diary->diaryEntries().size();
        const platform::Date start(std::floor(now / 60.0) * 60.0 - 86400 * ++day);
        const QString path = folder.filePath(QStringLiteral("Run %1.fit").arg(day));
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(runFIT(start));
        }
        // The second file comes at once after the first import: the diary's activities, shown
        // a moment after an import, leave the new window in place.
        ASSERT_TRUE(choose(QString::fromLatin1(way.command)));
        ASSERT_TRUE(answerFileDialog(QString::fromLatin1(way.panel), path));

        std::shared_ptr<WorkoutCourseImportController> window;
        QPointer<QTableView> table;
        ASSERT_TRUE(waitUntil([&] {
            window = document->panelHost().workoutCourseImportController();
            table = window && window != previous && window->ibImportPane ? window->ibTableView : nullptr;
            return table && table->isVisible() && !window->importScheduled() && table->model()
                   && table->model()->rowCount() == 1 && window->routeItems().first()->workout();
        }, 15000));
        const auto item = window->routeItems().first();
        const auto workout = item->workout();
        EXPECT_TRUE(item->checked());
        EXPECT_EQ(workout->date(), start);
        EXPECT_EQ(workout->sportActivity(), 3u);
        EXPECT_FALSE(workout->name().isEmpty());
        ASSERT_EQ(workout->laps().size(), 2);
        EXPECT_EQ(workout->laps().at(1)->round(), 2u);
        // Its track reaches the document's map as the workout's route.
        EXPECT_GE(workout->workoutPointsWithCoordinates().size(), 61);
        EXPECT_FALSE(window->routes().isEmpty());
        EXPECT_TRUE(waitForWindowToSettle(document));
        moraveltest::saveShot(table->window(), QString::fromLatin1(way.shot));

        window->ibImportPane->findChild<QPushButton *>(QStringLiteral("importButton"))->click();
        ASSERT_TRUE(waitUntil([&] { return diary->diaryEntries().size() == before + 1; }));
        const auto entry = diary->entryForDate(std::optional<platform::Date>(start));
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(workout->activityIdentifier(), entry->identifier());
        EXPECT_TRUE(waitUntil([&] { return window->isClosed(); }));
        previous = window;
    }
}

// A watch that writes a warm-up and a run as two sessions of one FIT file, without laps: File ▸
// Import lists both, and Import stores each with the distance and heart rate of its own records,
// not the second with every record of the file.
TEST_F(WorkoutImportWindowTest, TheTwoSessionsOfAFITFileWithoutLapsBecomeEntriesOfTheirOwnRecords)
{
    using namespace fitactivityfixture;
    const auto document = newDocument();
    ASSERT_NE(document, nullptr);
    const auto diary = DiaryWindowController::sharedInstance();
    const qsizetype before = diary->diaryEntries().size();
    const double now = platform::Date::now().timeIntervalSinceReferenceDate();
    const platform::Date start(std::floor(now / 60.0) * 60.0 - 2 * 86400);
    // The warm-up: 10 minutes at heart rate 100; the run an hour later: 5 minutes at 160, each
    // 3 m a second.
    QList<Record> recorded;
    for (Record r : records(0, 61)) {
        r.heartRate = 100;
        recorded.append(r);
    }
    for (Record r : records(3600, 31)) {
        r.heartRate = 160;
        recorded.append(r);
    }
    const QString path = folder.filePath(QStringLiteral("Warm-up and run.fit"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(activity(start.toDateTime(), {{0, 600, 1}, {3600, 300, 1}}, {}, recorded));
    }
    const auto window = listWorkoutsForImport(document, path, 2);
    ASSERT_NE(window, nullptr);
    for (const auto &item : window->routeItems())
        EXPECT_TRUE(item->checked());

    window->ibImportPane->findChild<QPushButton *>(QStringLiteral("importButton"))->click();
    ASSERT_TRUE(waitUntil([&] { return diary->diaryEntries().size() == before + 2; }));
    const struct
    {
        double offset;
        double distance;
        double heartRate;
    } expected[] = {{0, 1800, 100}, {3600, 900, 160}};
    for (const auto &e : expected) {
        SCOPED_TRACE(e.offset);
        const auto entry = diary->entryForDate(std::optional<platform::Date>(
            platform::Date(start.timeIntervalSinceReferenceDate() + e.offset)));
        ASSERT_NE(entry, nullptr);
        EXPECT_NEAR(entry->distance().toDouble(), e.distance, 0.01);
        EXPECT_NEAR(entry->valueForKey(QStringLiteral("avgHeartRate")).toDouble(), e.heartRate, 1e-6);
        EXPECT_NEAR(entry->valueForKey(QStringLiteral("duration")).toDouble(), e.offset ? 300 : 600, 1e-6);
    }
    EXPECT_TRUE(waitUntil([&] { return window->isClosed(); }));
}

// A watch's triathlon of five legs (swim, two transitions, bike, run) in one FIT file: File ▸
// Import lists the five sessions, and Import stores each leg with the time, distance and heart
// rate its own session message states, as the format owner's SDK reads them; a transition is no
// longer given the next leg's laps.
TEST_F(WorkoutImportWindowTest, ATriathlonsLegsBecomeEntriesWithTheTotalsTheWatchStated)
{
    if (const QString reason = moraveltest::FITSDKOracle::unavailable(); !reason.isEmpty())
        GTEST_SKIP() << reason.toStdString();
    const QString path = moraveltest::sourcePath(QStringLiteral("tests/Moravel/Converter/Data/triathlon-multisport.fit"));
    QString problem;
    const QJsonArray sessions =
        moraveltest::FITSDKOracle::decode(path, &problem).value(QLatin1String("sessionMesgs")).toArray();
    ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();
    ASSERT_EQ(sessions.size(), 5);

    const auto document = newDocument();
    ASSERT_NE(document, nullptr);
    const auto window = listWorkoutsForImport(document, path, 5);
    ASSERT_NE(window, nullptr);
    const auto items = window->routeItems();
    // Sessions of long ago are listed unchecked; the user checks all five.
    auto *model = window->ibTableView->model();
    for (int row = 0; row < model->rowCount(); ++row)
        model->setData(model->index(row, RouteCourseImportListModel::CheckedColumn), Qt::Checked, Qt::CheckStateRole);
    for (const auto &item : items)
        EXPECT_TRUE(item->checked());
    moraveltest::saveShot(window->ibTableView->window(), QStringLiteral("workout-import-fit-triathlon"));
    window->ibImportPane->findChild<QPushButton *>(QStringLiteral("importButton"))->click();
    ASSERT_TRUE(waitUntil([&] {
        return std::all_of(items.cbegin(), items.cend(),
                           [](const auto &item) { return !item->workout()->activityIdentifier().isEmpty(); });
    }));
    EXPECT_TRUE(waitUntil([&] { return window->isClosed(); }));

    // The legs go to the diaries of their sports; each is looked up where it was stored.
    const auto store = ActivityStoreController::sharedStoreController();
    ASSERT_NE(store, nullptr);
    QList<std::shared_ptr<ASActivity>> stored;
    for (qsizetype i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(QStringLiteral("leg %1").arg(i + 1).toStdString());
        const QJsonObject session = sessions[i].toObject();
        const auto entry = store->activityWithIdentifier(items[i]->workout()->activityIdentifier());
        ASSERT_NE(entry, nullptr);
        stored.append(entry);
        const double metres = session.value(QLatin1String("totalDistance")).toDouble();
        EXPECT_NEAR(entry->distance().toDouble(), metres, std::max(10.0, 0.01 * metres));
        EXPECT_NEAR(entry->valueForKey(QStringLiteral("duration")).toDouble(),
                    session.value(QLatin1String("totalElapsedTime")).toDouble(), 1);
        EXPECT_NEAR(entry->valueForKey(QStringLiteral("movingDuration")).toDouble(),
                    session.value(QLatin1String("totalTimerTime")).toDouble(), 1);
        EXPECT_NEAR(entry->valueForKey(QStringLiteral("avgHeartRate")).toDouble(),
                    session.value(QLatin1String("avgHeartRate")).toDouble(), 1);
        const double start = session.value(QLatin1String("startTime")).toDouble()
                             - moraveltest::FITSDKOracle::FITEpochToReferenceDate;
        EXPECT_NEAR(entry->date().timeIntervalSinceReferenceDate(), start, 1);
    }
    store->deleteActivities(stored);
    store->save();
}

// A damaged FIT file lists nothing: the user is told there is nothing to import, and the diary
// gains no entry.
TEST_F(WorkoutImportWindowTest, ADamagedFITFileTellsTheUserThereIsNothingToImport)
{
    const auto document = newDocument();
    ASSERT_NE(document, nullptr);
    const auto diary = DiaryWindowController::sharedInstance();
    const qsizetype before = diary->diaryEntries().size();
    const QByteArray whole = runFIT(platform::Date(std::floor(platform::Date::now().timeIntervalSinceReferenceDate()) - 86400));
    const QString path = folder.filePath(QStringLiteral("Cut off.fit"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(whole.left(whole.size() * 2 / 3));
    }
    ASSERT_TRUE(choose(QStringLiteral("importFromFile:")));
    ASSERT_TRUE(answerFileDialog(QStringLiteral("importOpenPanel"), path));
    QDialog *alert = waitForAlertWithButton(QStringLiteral("defaultButton"));
    ASSERT_NE(alert, nullptr);
    moraveltest::saveShot(alert, QStringLiteral("workout-import-fit-damaged"));
    alert->findChild<QPushButton *>(QStringLiteral("defaultButton"))->click();
    const auto window = document->panelHost().workoutCourseImportController();
    EXPECT_TRUE(!window || window->isClosed() || window->routeItems().isEmpty());
    EXPECT_EQ(diary->diaryEntries().size(), before);
}

// A FIT file that lists nothing says why: one with nothing but its file_id holds no workout,
// which the alert says with the file's name; a run the diary has already is "nothing new", as
// before.
TEST_F(WorkoutImportWindowTest, AnEmptyListingSaysWhetherTheFileHeldNoWorkoutOrOnlyKnownOnes)
{
    using namespace fitactivityfixture;
    const auto document = newDocument();
    ASSERT_NE(document, nullptr);
    const auto diary = DiaryWindowController::sharedInstance();
    const platform::Date start(std::floor(platform::Date::now().timeIntervalSinceReferenceDate() / 60.0) * 60.0 - 3 * 86400);
    const auto alertTexts = [](QDialog *alert) {
        QStringList texts;
        for (const char *name : {"messageText", "informativeText"})
            if (auto *label = alert->findChild<QLabel *>(QString::fromLatin1(name)))
                texts.append(label->text());
        return texts;
    };
    const auto importFile = [&](const QString &name, const QByteArray &content) {
        const QString path = folder.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        EXPECT_TRUE(choose(QStringLiteral("importFromFile:")));
        EXPECT_TRUE(answerFileDialog(QStringLiteral("importOpenPanel"), path));
    };

    // No session and no record: nothing of it can be in the diary.
    importFile(QStringLiteral("No session.fit"), activity(start.toDateTime(), {}, {}, {}));
    QDialog *alert = waitForAlertWithButton(QStringLiteral("defaultButton"));
    ASSERT_NE(alert, nullptr);
    QStringList texts = alertTexts(alert);
    ASSERT_EQ(texts.size(), 2);
    EXPECT_EQ(texts.at(0), QStringLiteral("No workouts to import"));
    EXPECT_TRUE(texts.at(1).contains(QStringLiteral("\u201cNo session.fit\u201d"))) << texts.at(1).toStdString();
    EXPECT_FALSE(texts.at(1).contains(QStringLiteral("already in the diary"))) << texts.at(1).toStdString();
    moraveltest::saveShot(alert, QStringLiteral("workout-import-fit-no-session"));
    alert->findChild<QPushButton *>(QStringLiteral("defaultButton"))->click();
    ASSERT_TRUE(waitUntil([&] { return !alert->isVisible(); }));
    if (const auto window = document->panelHost().workoutCourseImportController(); window && !window->isClosed())
        window->close();

    // The same run twice: the second listing leaves out what the first entered.
    const qsizetype before = diary->diaryEntries().size();
    importFile(QStringLiteral("Known run.fit"), runFIT(start));
    std::shared_ptr<WorkoutCourseImportController> window;
    ASSERT_TRUE(waitUntil([&] {
        window = document->panelHost().workoutCourseImportController();
        return window && window->ibImportPane && !window->importScheduled() && window->routeItems().size() == 1
               && window->routeItems().first()->workout();
    }, 15000));
    window->ibImportPane->findChild<QPushButton *>(QStringLiteral("importButton"))->click();
    ASSERT_TRUE(waitUntil([&] { return diary->diaryEntries().size() == before + 1; }));
    ASSERT_TRUE(waitUntil([&] { return window->isClosed(); }));
    importFile(QStringLiteral("Known run.fit"), runFIT(start));
    alert = waitForAlertWithButton(QStringLiteral("defaultButton"));
    ASSERT_NE(alert, nullptr);
    texts = alertTexts(alert);
    ASSERT_EQ(texts.size(), 2);
    EXPECT_EQ(texts.at(0), QStringLiteral("No workouts to import"));
    EXPECT_TRUE(texts.at(1).contains(QStringLiteral("already in the diary"))) << texts.at(1).toStdString();
    alert->findChild<QPushButton *>(QStringLiteral("defaultButton"))->click();
    EXPECT_EQ(diary->diaryEntries().size(), before + 1);
}

// Window ▸ Import with Device Sync for the wireless device agent: the launch pane starts the
// agent; Continue reads the agent's device folder, whose FIT files give way to their sessions;
// Import enters the checked workouts.
TEST_F(WorkoutImportWindowTest, TheDeviceAgentsDeviceFolderIsReadAfterTheLaunchPane)
{
    const auto document = newDocument();
    ASSERT_NE(document, nullptr);
    const auto diary = DiaryWindowController::sharedInstance();
    const qsizetype before = diary->diaryEntries().size();
    // The agent: a program of the helper list's name in a folder the setting names.
    QDir(folder.path()).mkpath(QStringLiteral("bin"));
    const QString agent = folder.filePath(QStringLiteral("bin/Garmin ANT Agent"));
    {
        QFile file(agent);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\nexit 0\n");
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    const UserDefaultScope searchPaths(MRHelperApplicationsManager::HelperSearchPathsDefaultsKey,
                                       QStringList{folder.filePath(QStringLiteral("bin"))});
    const UserDefaultScope helper(QStringLiteral("MRSelectedHelperApplicationForlaunch"),
                                  WorkoutCourseImportController::GarminANTAgentIdentifier);
    // The agent's device folder on the desktop: a watch that records positions, two runs.
    const QString desktop = QDir::homePath() + QStringLiteral("/Desktop");
    const QString watch = desktop + QStringLiteral("/Devices/Forerunner");
    ASSERT_TRUE(QDir().mkpath(watch + QStringLiteral("/Activities")));
    {
        QFile description(watch + QStringLiteral("/GarminDevice.xml"));
        ASSERT_TRUE(description.open(QIODevice::WriteOnly));
        description.write("<Device><MassStorageMode><DataType><Name>GPSData</Name></DataType></MassStorageMode></Device>");
    }
    const double now = platform::Date::now().timeIntervalSinceReferenceDate();
    for (int day = 1; day <= 2; ++day) {
        QFile file(watch + QStringLiteral("/Activities/run%1.fit").arg(day));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(runFIT(platform::Date(std::floor(now / 60.0) * 60.0 - day * 86400)));
    }
    const auto removeDesktop = qScopeGuard([desktop] { QDir(desktop).removeRecursively(); });
    EXPECT_TRUE(WorkoutCourseImportController::hasDataSourceGPSData());

    ASSERT_TRUE(choose(QStringLiteral("importWorkoutsWithDeviceSync:")));
    std::shared_ptr<WorkoutCourseImportController> window;
    ASSERT_TRUE(waitUntil([&] {
        window = document->panelHost().workoutCourseImportController();
        return window && window->ibLaunchPane && window->ibLaunchPane->isVisible();
    }));
    auto *description = window->ibLaunchPane->findChild<QLabel *>(QStringLiteral("launchDescription"));
    ASSERT_NE(description, nullptr);
    EXPECT_TRUE(description->text().contains(QStringLiteral("Garmin ANT Agent"))) << description->text().toStdString();
    EXPECT_EQ(window->ibLaunchActionButton->text(), QStringLiteral("Open Garmin ANT Agent"));
    moraveltest::saveShot(window->ibLaunchPane->window(), QStringLiteral("workout-import-launch-pane"));

    auto *continueButton = window->ibLaunchPane->findChild<QPushButton *>(QStringLiteral("continueButton"));
    ASSERT_NE(continueButton, nullptr);
    continueButton->click();
    // Each file's item leaves the list once its session is listed in its place.
    ASSERT_TRUE(waitUntil([&] {
        if (!window->ibTableView || !window->ibTableView->isVisible() || window->importScheduled())
            return false;
        const auto items = window->routeItems();
        return items.size() == 2
               && std::all_of(items.begin(), items.end(), [](const auto &item) { return item->workout() != nullptr; });
    }, 15000));
    EXPECT_EQ(window->checkedRouteItems().size(), 2);
    for (const auto &item : window->routeItems())
        EXPECT_EQ(item->workout()->laps().size(), 2);
    // The pane slides in over the launch pane.
    EXPECT_TRUE(waitForWindowToSettle(document));
    moraveltest::saveShot(window->ibImportPane->window(), QStringLiteral("workout-import-device-list"));
    window->ibImportPane->findChild<QPushButton *>(QStringLiteral("importButton"))->click();
    ASSERT_TRUE(waitUntil([&] { return diary->diaryEntries().size() == before + 2; }));
    EXPECT_TRUE(window->isClosed());
}

TEST_F(WorkoutImportWindowTest, TheDetailsEditJoinAndSplitTheWorkoutsBeforeTheyReachTheDiary)
{
    const auto document = newDocument();
    ASSERT_NE(document, nullptr);
    const auto diary = DiaryWindowController::sharedInstance();
    const qsizetype before = diary->diaryEntries().size();
    const double now = platform::Date::now().timeIntervalSinceReferenceDate();
    const platform::Date start(std::floor(now / 60.0) * 60.0 - 2 * 86400);
    const QString path = folder.filePath(QStringLiteral("Two runs.gpx"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(twoRunsGPX(start, 10));
    }
    const auto window = listWorkoutsForImport(document, path, 2, true);
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(window->checkedRouteItems().size(), 2);

    // The form of the selected run: no route row, as the run has positions of its own.
    HVLabelGridView *form = window->ibSelectionInfoGridView;
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(waitUntil([&] { return form->isVisible() && form->rowWithIdentifier(QStringLiteral("mood")); }));
    EXPECT_EQ(form->rowWithIdentifier(QStringLiteral("route")), nullptr);
    EXPECT_NE(form->rowWithIdentifier(QStringLiteral("date")), nullptr);
    auto *mood = qobject_cast<QComboBox *>(form->rowWithIdentifier(QStringLiteral("mood"))->contentView());
    ASSERT_NE(mood, nullptr);
    const int happy = mood->findData(QStringLiteral("happy"));
    ASSERT_GE(happy, 0);
    mood->setCurrentIndex(happy);
    mood->activated(happy);
    EXPECT_TRUE(waitForWindowToSettle(document));
    moraveltest::saveShot(document->documentWindow(), QStringLiteral("workout-import-details"));

    // Join from the map's toolbar: one workout of two laps in place of the two.
    HVActionToolbarItem *join = toolbarItem(window->toolbarView(), QStringLiteral("appendEntries"));
    ASSERT_NE(join, nullptr);
    ASSERT_TRUE(waitUntil([&] { return join->isEnabled(); }));
    QTest::mouseClick(join, Qt::LeftButton, {}, join->rect().center());
    ASSERT_TRUE(waitUntil([&] { return window->routeItems().size() == 1; }));
    const auto joined = window->routeItems().first();
    ASSERT_EQ(joined->workout()->laps().size(), 2);
    // The laps of the joined workout, with the laps button.
    window->setSelectedRouteItem(joined);
    QTest::mouseClick(window->ibLapsSelectButton, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return window->installedDetailView() == window->ibWorkoutLapsView
                                       && window->ibWorkoutLapsTableView->model()->rowCount() == 2; }));
    EXPECT_TRUE(waitForWindowToSettle(document));
    moraveltest::saveShot(document->documentWindow(), QStringLiteral("workout-import-laps"));

    // Undo brings both runs back; the user joins them again later.
    document->hvUndoManager()->undo();
    ASSERT_TRUE(waitUntil([&] { return window->routeItems().size() == 2; }));

    // The track inspector from the toolbar splits the selected run at a point of its own.
    QTest::mouseClick(window->ibInfoSelectButton, Qt::LeftButton);
    const auto split = window->routeItems().first();
    window->setSelectedRouteItem(split);
    HVActionToolbarItem *inspector = toolbarItem(window->toolbarView(), QStringLiteral("trackInspector"));
    ASSERT_NE(inspector, nullptr);
    ASSERT_TRUE(waitUntil([&] { return inspector->isEnabled(); }));
    QTest::mouseClick(inspector, Qt::LeftButton, {}, inspector->rect().center());
    TrackEditorController *editor = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        editor = running().controller->trackEditorController();
        return editor && editor->QWidget::isVisible() && editor->tableView()->model()
               && editor->tableView()->model()->rowCount() == 11;
    })) << (editor && editor->tableView()->model() ? editor->tableView()->model()->rowCount() : -1);
    const QRect cell = editor->tableView()->visualRect(editor->tableView()->model()->index(5, 0));
    QTest::mouseClick(editor->tableView()->viewport(), Qt::LeftButton, {}, cell.center());
    ASSERT_TRUE(waitUntil([&] { return editor->splitButton()->isEnabled(); }));
    editor->splitButton()->click();
    ASSERT_TRUE(waitUntil([&] { return window->routeItems().size() == 3; }));
    EXPECT_FALSE(window->routeItems().contains(split));
    QList<qsizetype> sizes;
    for (const auto &item : window->routeItems())
        sizes.append(item->workout()->workoutPoints().size());
    std::sort(sizes.begin(), sizes.end());
    EXPECT_EQ(sizes, (QList<qsizetype>{5, 5, 11}));
    editor->QWidget::close();

    // Only the untouched run goes in, with a comment.
    QList<std::shared_ptr<MRImportItem>> keep;
    for (const auto &item : window->routeItems()) {
        item->setChecked(item->workout()->workoutPoints().size() == 11);
        if (item->checked())
            keep.append(item);
    }
    ASSERT_EQ(keep.size(), 1);
    window->setSelectedRouteItem(keep.first());
    ASSERT_TRUE(waitUntil([&] { return form->rowWithIdentifier(QStringLiteral("comment")) != nullptr
                                       && form->rowWithIdentifier(QStringLiteral("mood")) != nullptr; }));
    auto *moodAgain = qobject_cast<QComboBox *>(form->rowWithIdentifier(QStringLiteral("mood"))->contentView());
    moodAgain->setCurrentIndex(moodAgain->findData(QStringLiteral("relaxed")));
    moodAgain->activated(moodAgain->currentIndex());
    auto *comment = qobject_cast<QLineEdit *>(form->rowWithIdentifier(QStringLiteral("comment"))->contentView());
    ASSERT_NE(comment, nullptr);
    comment->setFocus();
    QTest::keyClicks(comment, QStringLiteral("easy pace"));
    window->ibImportPane->findChild<QPushButton *>(QStringLiteral("importButton"))->click();
    ASSERT_TRUE(waitUntil([&] { return diary->diaryEntries().size() == before + 1; }));
    const auto entry = diary->entryForDate(std::optional<platform::Date>(keep.first()->workout()->date()));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->mood(), QStringLiteral("relaxed"));
    EXPECT_EQ(entry->comment(), QStringLiteral("easy pace"));
}

TEST_F(WorkoutImportWindowTest, APWXRideImportedThroughTheWindowBecomesADiaryEntry)
{
    const auto document = newDocument();
    ASSERT_NE(document, nullptr);
    const double now = platform::Date::now().timeIntervalSinceReferenceDate();
    const platform::Date start(std::floor(now / 60.0) * 60.0 - 86400);
    const QString path = folder.filePath(QStringLiteral("Ride.pwx"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(ridePWX(start));
    }
    const auto item = importWorkoutFile(document, path, QStringLiteral("workout-import-pwx"));
    ASSERT_NE(item, nullptr);
    const auto workout = item->workout();
    EXPECT_EQ(workout->date(), start);
    EXPECT_EQ(workout->sportActivity(), 4u);
    EXPECT_EQ(workout->workoutPointsWithCoordinates().size(), 11);
    EXPECT_EQ(item->comment(), QStringLiteral("Easy spin"));
    const auto entry = DiaryWindowController::sharedInstance()->entryForWorkout(workout);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(workout->activityIdentifier(), entry->identifier());
    EXPECT_EQ(entry->comment(), QStringLiteral("Easy spin"));
    DiaryWindowController::sharedInstance()->removeEntry(entry);
}

TEST_F(WorkoutImportWindowTest, AFitLogActivityImportedThroughTheWindowKeepsItsLogDetails)
{
    const auto document = newDocument();
    ASSERT_NE(document, nullptr);
    const double now = platform::Date::now().timeIntervalSinceReferenceDate();
    const platform::Date start(std::floor(now / 60.0) * 60.0 - 2 * 86400);
    const QString path = folder.filePath(QStringLiteral("Training.fitlog"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(rideFitLog(start));
    }
    const auto item = importWorkoutFile(document, path, QStringLiteral("workout-import-fitlog"));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->workout()->date(), start);
    EXPECT_EQ(item->workout()->name(), QStringLiteral("Commute"));
    EXPECT_EQ(item->workout()->workoutPointsWithCoordinates().size(), 11);
    EXPECT_EQ(item->comment(), QStringLiteral("Headwind"));
    EXPECT_EQ(item->workoutType(), QStringLiteral("Commuting"));
    EXPECT_EQ(item->weather(), QStringLiteral("clear"));
    const auto entry = DiaryWindowController::sharedInstance()->entryForWorkout(item->workout());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->comment(), QStringLiteral("Headwind"));
    EXPECT_EQ(entry->equipmentTitle(), QStringLiteral("City bike"));
    DiaryWindowController::sharedInstance()->removeEntry(entry);
}

// A log of the first Suunto program: one move of ten minutes at the start, a sample every
// 10 s with heart rate and the distance run since the last sample, and a mark for each of its two
// laps of five minutes.
QByteArray moveslinkLog(const platform::Date &start)
{
    const QDateTime utc = start.toDateTime().toUTC();
    QStringList heartRates, distances;
    for (int i = 0; i <= 60; ++i) {
        heartRates << QString::number(120 + i % 20);
        distances << QString::number(i == 0 ? 0 : 22 + i % 7);
    }
    return QStringLiteral(R"(<?xml version="1.0" encoding="utf-8"?><MovesCount TimeZone="+00:00"><Moves><Move>)"
                          "<Header><Time>%1</Time><SampleRate>10</SampleRate><Duration>00:10:00</Duration>"
                          "<Distance>1500</Distance></Header><Samples><HR>%2</HR><Distance>%3</Distance></Samples>"
                          "<Mark><Time>00:05:00</Time><Distance>745</Distance><HRAvg>128</HRAvg></Mark>"
                          "<Mark><Time>00:05:00</Time><Distance>760</Distance><HRAvg>131</HRAvg></Mark>"
                          "</Move></Moves></MovesCount>")
        .arg(utc.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")), heartRates.join(QLatin1Char(' ')),
             distances.join(QLatin1Char(' ')))
        .toUtf8();
}

// A log of the newer Suunto program: ten minutes at the start, a positioned sample a minute.
QByteArray moveslink2Log(const platform::Date &start)
{
    QString samples;
    for (int minute = 0; minute <= 10; ++minute) {
        const platform::Date time(start.timeIntervalSinceReferenceDate() + minute * 60.0);
        // The program writes positions in radians and heart rates in beats a second.
        samples += QStringLiteral("<Sample><UTC>%1</UTC><Latitude>%2</Latitude><Longitude>%3</Longitude><HR>%4</HR></Sample>")
                       .arg(time.toDateTime().toUTC().toString(Qt::ISODate))
                       .arg((47.3700 + minute * 0.0015 + (minute % 3) * 0.0002) * M_PI / 180.0, 0, 'f', 9)
                       .arg(8.5400 * M_PI / 180.0, 0, 'f', 9)
                       .arg(2.0 + (minute % 4) * 0.1, 0, 'f', 1);
    }
    return QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8"?>)"
                          "\n<header><DateTime>%1</DateTime><Duration>600</Duration><Distance>1650</Distance></header>\n"
                          "<Samples>%2</Samples>")
        .arg(start.toDateTime().toUTC().toString(Qt::ISODate), samples)
        .toUtf8();
}

TEST_F(WorkoutImportWindowTest, TheSuuntoProgramsLogsAreReadFromTheDevicesMenu)
{
    struct Case
    {
        const char *menuAction;
        QString helper;
        QString program;                                   // as the launch pane names it
        QString folder;                                    // beside the application's support folder
        QByteArray (*log)(const platform::Date &start);
        bool positions;
        int laps;
    };
    const Case cases[] = {
        {"importWorkoutsFromSuuntoDevice:", SuuntoMovesImporter::MoveslinkIdentifier, QStringLiteral("Moveslink"),
         QStringLiteral("Suunto/Moveslink"), &moveslinkLog, false, 2},
        {"importWorkoutsFromSuunto2Device:", SuuntoMoves2Importer::Moveslink2Identifier, QStringLiteral("Moveslink2"),
         QStringLiteral("Suunto/Moveslink2"), &moveslink2Log, true, 0},
    };
    const auto document = newDocument();
    ASSERT_NE(document, nullptr);
    const auto diary = DiaryWindowController::sharedInstance();
    const QString selectedKey = QStringLiteral("MRSelectedHelperApplicationForlaunch");
    const UserDefaultScope keepSelection(selectedKey, platform::UserDefaults::standard().objectForKey(selectedKey));
    const QString support = MRKitAdditions::standardApplicationSupportFolder(platform::Bundle::main());
    const double now = platform::Date::now().timeIntervalSinceReferenceDate();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.menuAction);
        const QString logs = QDir::cleanPath(support + QStringLiteral("/../") + c.folder);
        ASSERT_TRUE(QDir().mkpath(logs));
        const auto removeLogs = qScopeGuard([logs] { QDir(logs).removeRecursively(); });
        // A day of its own: a workout whose start the diary holds already is not listed.
        const platform::Date start(std::floor(now / 60.0) * 60.0 - (2 + (&c - cases)) * 86400);
        {
            QFile file(QDir(logs).filePath(QStringLiteral("log-1.xml")));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.log(start));
        }
        const QString settings = QDir(logs).filePath(QStringLiteral("Settings.xml"));
        {
            QFile file(settings);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(R"(<Settings><Upload removeLogs="1" removeTemporaryFiles="1"/></Settings>)");
        }

        // The preferences name the program the Devices menu reads.
        const auto preferences = PreferenceController::sharedInstance();
        QWidget *preferencesWindow = preferences.get();
        ASSERT_TRUE(choose(controllerItem(QStringLiteral("showPreferencePanel:"))));
        ASSERT_TRUE(waitUntil([&] { return preferencesWindow->isVisible(); }));
        preferences->setPreferencePane(MRPreferencesSyncIdentifier);
        QComboBox *helpers = preferences->helperApplicationsMenu();
        ASSERT_NE(helpers, nullptr);
        ASSERT_TRUE(waitUntil([&] { return helpers->isVisible(); }));
        helpers->setFocus();
        QTest::keyClick(helpers, Qt::Key_Home);
        for (int step = 0; step < helpers->count() && helpers->currentData().toString() != c.helper; ++step)
            QTest::keyClick(helpers, Qt::Key_Down);
        ASSERT_EQ(helpers->currentData().toString(), c.helper);
        EXPECT_EQ(platform::UserDefaults::standard().stringForKey(selectedKey), c.helper);
        preferencesWindow->close();
        ASSERT_TRUE(waitUntil([&] { return !preferencesWindow->isVisible(); }));
        document->documentWindow()->activateWindow();
        ASSERT_TRUE(waitUntil([&] { return document->documentWindow()->isActiveWindow(); }));

        const qsizetype before = diary->diaryEntries().size();
        ASSERT_TRUE(choose(QString::fromLatin1(c.menuAction)));
        std::shared_ptr<WorkoutCourseImportController> window;
        ASSERT_TRUE(waitUntil([&] {
            window = document->panelHost().workoutImportController();
            return window && window->ibLaunchPane && window->ibLaunchPane->isVisible();
        }));
        EXPECT_TRUE(window->ibLaunchActionButton->text().endsWith(c.program + QStringLiteral("…")))
            << window->ibLaunchActionButton->text().toStdString();
        moraveltest::saveShot(window->ibLaunchPane->window(), QStringLiteral("workout-import-%1-launch").arg(c.program.toLower()));
        window->ibLaunchPane->findChild<QPushButton *>(QStringLiteral("continueButton"))->click();
        ASSERT_TRUE(waitUntil([&] {
            if (!window->ibTableView || !window->ibTableView->isVisible() || window->importScheduled())
                return false;
            const auto items = window->routeItems();
            return items.size() == 1 && items.first()->workout();
        }, 15000));
        const auto item = window->routeItems().first();
        EXPECT_EQ(item->workout()->date(), start);
        EXPECT_TRUE(item->checked());
        EXPECT_EQ(item->route() != nullptr, c.positions);
        EXPECT_EQ(item->workout()->laps().size(), c.laps);
        // The pane slides in over the launch pane.
        EXPECT_TRUE(waitForWindowToSettle(document));
        moraveltest::saveShot(window->ibImportPane->window(), QStringLiteral("workout-import-%1-list").arg(c.program.toLower()));
        window->ibImportPane->findChild<QPushButton *>(QStringLiteral("importButton"))->click();
        ASSERT_TRUE(waitUntil([&] { return diary->diaryEntries().size() == before + 1; }));
        EXPECT_TRUE(waitUntil([&] { return window->isClosed(); }));

        // The first program is told to keep its logs before they are read; the newer one keeps them.
        QFile file(settings);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll().contains(R"(removeLogs="0")"), c.helper == SuuntoMovesImporter::MoveslinkIdentifier);
    }
}

TEST_F(WorkoutImportWindowTest, AnExerciseExportImportedThroughTheWindowBecomesADiaryEntry)
{
    const auto document = newDocument();
    ASSERT_NE(document, nullptr);
    const double now = platform::Date::now().timeIntervalSinceReferenceDate();
    const platform::Date start(std::floor(now / 60.0) * 60.0 - 3 * 86400);
    const QString path = folder.filePath(QStringLiteral("exercises.xml"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8"?>
<polar-exercise-data xmlns="http://www.polarpersonaltrainer.com/schemas/ped/1.0" version="1.0"><calendar-items count="1">
 <exercise><time>%1</time><note>Track session</note><result><duration>00:10:00</duration><distance>2500</distance>
  <speed><type>RUNNING</type></speed><samples><sample><type>HEARTRATE</type><values>120,130,140,150,155</values></sample>
  <sample><type>DISTANCE</type><values>0,600,1200,1850,2500</values></sample></samples></result></exercise>
</calendar-items></polar-exercise-data>
)").arg(start.toDateTime().toUTC().toString(Qt::ISODate)).toUtf8());
    }
    const auto item = importWorkoutFile(document, path, QStringLiteral("workout-import-exercise-xml"));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->workout()->date(), start);
    EXPECT_EQ(item->workout()->workoutPoints().size(), 5);
    EXPECT_EQ(item->comment(), QStringLiteral("Track session"));
    EXPECT_EQ(item->route(), nullptr);
    const auto entry = DiaryWindowController::sharedInstance()->entryForWorkout(item->workout());
    ASSERT_NE(entry, nullptr);
    DiaryWindowController::sharedInstance()->removeEntry(entry);
}
} // namespace WorkoutImportWindowTests
