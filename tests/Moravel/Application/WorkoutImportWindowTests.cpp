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
#include "Workouts/MRImportItem.h"
#include "Workouts/WorkoutCourseImportController.h"


#include <QApplication>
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

} // namespace WorkoutImportWindowTests
