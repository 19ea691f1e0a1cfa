// Recorded workouts reaching the diary as a user brings them in: File ▸ Import of a GPX file
// with a timed track, answered "Activity", lists the workout in the workout import window; Import
// enters it into the activity store and closes the window.

#include "WindowSuite.h"

#include "ASActivity.h"
#include "ActivityStoreController.h"
#include "Diary/DiaryWindowController.h"
#include "Document/MyDocument.h"
#include "MRWorkout.h"
#include "ShotSupport.h"
#include "Document/MRHelperApplicationsManager.h"
#include "UserDefaultScope.h"
#include "Converter/RouteCourseImportListModel.h"
#include "Workouts/GPXHistoryImporter.h"
#include "Workouts/MRImportItem.h"
#include "Workouts/WorkoutCourseImportController.h"


#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QDialog>
#include <QFile>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>

#include <cmath>

using namespace windowsuite;

namespace WorkoutImportWindowTests {

// A run of ten minutes yesterday, one point a minute along a street.
QByteArray runGPX(const platform::Date &start)
{
    QByteArray gpx = R"(<?xml version="1.0" encoding="UTF-8"?>
<gpx version="1.1" creator="a running watch" xmlns="http://www.topografix.com/GPX/1/1">
  <trk><name>Morning run</name><trkseg>
)";
    for (int minute = 0; minute <= 10; ++minute) {
        const platform::Date time(start.timeIntervalSinceReferenceDate() + minute * 60.0);
        gpx += QStringLiteral("    <trkpt lat=\"%1\" lon=\"8.5400\"><ele>410</ele><time>%2</time></trkpt>\n")
                   .arg(47.3700 + minute * 0.0015, 0, 'f', 4)
                   .arg(time.toDateTime().toString(Qt::ISODate))
                   .toUtf8();
    }
    gpx += "  </trkseg></trk>\n</gpx>\n";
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

// A device's history folder: one item per GPX file, each decoded by the GPX importer.
class HistoryFolderImporter : public AbstractHistoryImporter
{
public:
    HistoryFolderImporter(const ControllerPtr &controller, const QString &folder)
        : AbstractHistoryImporter(controller, folder)
    {
    }

    void loadList() override
    {
        ItemList items;
        const QDir folder(context().toString());
        for (const QString &name : folder.entryList({QStringLiteral("*.gpx")}, QDir::Files, QDir::Name)) {
            auto file = std::make_shared<GPXHistoryImporter>(nullptr, folder.filePath(name));
            file->loadList();
            for (const auto &item : file->scheduledItems()) {
                item->setDecodeData(folder.filePath(name));
                items.append(item);
            }
        }
        setScheduledItems(items);
        addRouteItems(items);
    }

    std::optional<MRImportResult> loadContentItem(const ItemPtr &item) override
    {
        auto file = std::make_shared<GPXHistoryImporter>(nullptr, item->decodeData().toString());
        file->loadList();
        const auto items = file->scheduledItems();
        return items.isEmpty() ? std::nullopt : file->loadContentItem(items.first());
    }
};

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
                                                    const QString &shot)
    {
        if (!choose(QStringLiteral("importFromFile:")) || !answerFileDialog(QStringLiteral("importOpenPanel"), path))
            return nullptr;
        std::shared_ptr<WorkoutCourseImportController> window;
        const bool listed = waitUntil([&] {
            window = document->workoutCourseImportController();
            return window && window->ibImportPane && window->ibTableView && window->ibTableView->isVisible()
                   && !window->importScheduled() && window->routeItems().size() == 1 && window->routeItems().first()->workout();
        }, 15000);
        EXPECT_TRUE(listed);
        if (!listed)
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
        if (item->route())
            EXPECT_FALSE(row.contains(item->route()->identifier())) << row.toStdString();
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
        file.write(runGPX(start));
    }

    ASSERT_TRUE(choose(QStringLiteral("importFromFile:")));
    ASSERT_TRUE(answerFileDialog(QStringLiteral("importOpenPanel"), path));
    // The file has a track: the user says it is an activity.
    QDialog *question = waitForAlertWithButton(QStringLiteral("defaultButton"));
    ASSERT_NE(question, nullptr);
    question->findChild<QPushButton *>(QStringLiteral("defaultButton"))->click();

    std::shared_ptr<WorkoutCourseImportController> window;
    QPointer<QTableView> table;
    ASSERT_TRUE(waitUntil([&] {
        window = document->workoutCourseImportController();
        table = window && window->ibImportPane ? window->ibTableView : nullptr;
        return table && table->isVisible() && !window->importScheduled() && table->model()
               && table->model()->rowCount() == 1;
    }, 15000));
    const auto item = window->routeItems().first();
    ASSERT_NE(item->workout(), nullptr);
    EXPECT_TRUE(item->checked());
    EXPECT_EQ(item->workout()->date(), start);
    EXPECT_EQ(item->workout()->workoutPointsWithCoordinates().size(), 11);
    moraveltest::saveShot(table->window(), QStringLiteral("workout-import-window"));

    auto *import = window->ibImportPane->findChild<QPushButton *>(QStringLiteral("importButton"));
    ASSERT_NE(import, nullptr);
    ASSERT_TRUE(import->isVisible());
    import->click();
    ASSERT_TRUE(waitUntil([&] { return diary->diaryEntries().size() == before + 1; }));
    const auto entry = diary->entryForDate(std::optional<platform::Date>(start));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(item->workout()->activityIdentifier(), entry->identifier());
    EXPECT_TRUE(waitUntil([&] { return !document->workoutCourseImportController() || window->isClosed(); }));
    EXPECT_TRUE(window->isClosed());
}

// Window ▸ Import with Device Sync for the wireless device agent: the launch pane starts the
// agent; Continue reads the device's history folder; Import enters the checked workouts.
TEST_F(WorkoutImportWindowTest, TheDeviceAgentsHistoryFolderIsReadAfterTheLaunchPane)
{
    const auto document = newDocument();
    ASSERT_NE(document, nullptr);
    const auto diary = DiaryWindowController::sharedInstance();
    const qsizetype before = diary->diaryEntries().size();
    // The agent: a program of the helper list's name in a folder the setting names.
    QDir(folder.path()).mkpath(QStringLiteral("bin"));
    QDir(folder.path()).mkpath(QStringLiteral("History"));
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
    const QString history = folder.filePath(QStringLiteral("History"));
    WorkoutCourseImportController::registerHelperImporter(
        WorkoutCourseImportController::GarminANTAgentIdentifier, QStringLiteral("WA"),
        [history](const std::shared_ptr<WorkoutCourseImportController> &controller, const QString &) {
            return std::make_shared<HistoryFolderImporter>(controller, history);
        });
    const double now = platform::Date::now().timeIntervalSinceReferenceDate();
    for (int day = 1; day <= 2; ++day) {
        QFile file(QDir(history).filePath(QStringLiteral("run%1.gpx").arg(day)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(runGPX(platform::Date(std::floor(now / 60.0) * 60.0 - day * 86400)));
    }

    ASSERT_TRUE(choose(QStringLiteral("importWorkoutsWithDeviceSync:")));
    std::shared_ptr<WorkoutCourseImportController> window;
    ASSERT_TRUE(waitUntil([&] {
        window = document->workoutCourseImportController();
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
    ASSERT_TRUE(waitUntil([&] {
        return window->ibTableView && window->ibTableView->isVisible() && !window->importScheduled()
               && window->routeItems().size() == 2;
    }, 15000));
    EXPECT_EQ(window->checkedRouteItems().size(), 2);
    // The pane slides in over the launch pane.
    waitUntil([] { return false; }, 500);
    moraveltest::saveShot(window->ibImportPane->window(), QStringLiteral("workout-import-device-list"));
    window->ibImportPane->findChild<QPushButton *>(QStringLiteral("importButton"))->click();
    ASSERT_TRUE(waitUntil([&] { return diary->diaryEntries().size() == before + 2; }));
    EXPECT_TRUE(window->isClosed());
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
