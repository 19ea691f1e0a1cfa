// The figures of imported workouts as the user reads them: File ▸ Import of a device's file, the
// import list, then the diary's row, its statistics and its Workout view. Every pane shows the
// figures the file states (its laps' totals, the means of what its sensors sent), one distance for
// one workout, and never the marks the program keeps for a value that is not there.

#include "WindowSuite.h"

#include "ASActivity.h"
#include "ActivityStoreController.h"
#include "Converter/MRGPXExchange.h"
#include "Diary/DiaryWindowController.h"
#include "Diary/MRWorkoutGraphViewController.h"
#include "FITSDKOracle.h"
#include "HVGraph2RowsView.h"
#include "HVGraph2SelectionLabelView.h"
#include "HVGraph2View.h"
#include "HVLabelGridView.h"
#include "HVLabelGridViewItem.h"
#include "ImportExport/RouteCourseImportListModel.h"
#include "ImportExport/WorkoutCourseImportController.h"
#include "LocalizedDistanceFormatter.h"
#include "MRTrackController.h"
#include "MRWorkout.h"
#include "ShotSupport.h"
#include "Workouts/FITActivityFixture.h"
#include "Workouts/MRImportItem.h"

#include "Platform/AppKit/ArrayControllerTableModel.h"
#include "Platform/AppKit/TableColumnCell.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QDialog>
#include <QFile>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <algorithm>
#include <cmath>

using namespace windowsuite;

namespace ImportedFiguresWindowTests {

// The marks of a value that is not there, as a pane would print them.
const QStringList NoValueMarks = {QStringLiteral("-10000000"), QStringLiteral("9999999"), QStringLiteral("-9999999"),
                                  QStringLiteral("10000000"), QStringLiteral("-1e+07"), QStringLiteral("1e+07")};

// The text a table draws in the cell: the model's value through the column's delegate.
QString drawnText(const QAbstractItemView *table, const QModelIndex &index)
{
    const auto *delegate = qobject_cast<const QStyledItemDelegate *>(table->itemDelegateForIndex(index));
    const QVariant value = index.data(Qt::DisplayRole);
    return delegate ? delegate->displayText(value, table->locale()) : value.toString();
}

// The texts of the window's labels and of every cell its tables show.
QStringList shownTexts(QWidget *window)
{
    QStringList texts;
    for (const QLabel *label : window->findChildren<QLabel *>())
        if (label->isVisible())
            texts.append(label->text());
    for (const QTableView *table : window->findChildren<QTableView *>()) {
        const QAbstractItemModel *model = table->model();
        if (!model || !table->isVisible())
            continue;
        for (int row = 0; row < model->rowCount(); ++row)
            for (int column = 0; column < model->columnCount(); ++column)
                if (!table->isColumnHidden(column))
                    texts.append(drawnText(table, model->index(row, column)));
    }
    return texts;
}

void expectNoValueMarks(const QStringList &texts, const char *pane)
{
    for (const QString &text : texts)
        for (const QString &mark : NoValueMarks)
            EXPECT_FALSE(text.contains(mark)) << pane << " shows \"" << text.toStdString() << "\"";
}

// A watch's run of two laps of 20 minutes, the second nine hours after the first (the watch was
// stopped and started again), a track point every 10 s heading north at 2.8 and 3.2 m/s by turns.
// The watch measured 30.4 m for every 30 m its positions cover, and states each lap's 3648 m as
// the lap's total; a
// cadence sensor sent three values at the lap's 10th, 20th and 30th second and nothing more.
struct TwoLapRun
{
    static constexpr double LapSeconds = 1200;
    static constexpr double Pause = 9 * 3600;
    static constexpr double LapMetres = 3648;
    static constexpr int Cadences[] = {86, 88, 90};

    static QByteArray tcx(const platform::Date &start)
    {
        const auto time = [&](double offset) {
            return platform::Date(start.timeIntervalSinceReferenceDate() + offset).toDateTime().toUTC().toString(Qt::ISODate).toUtf8();
        };
        QByteArray xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<TrainingCenterDatabase xmlns="http://www.garmin.com/xmlschemas/TrainingCenterDatabase/v2">
 <Activities><Activity Sport="Running"><Id>)" + time(0) + "</Id>\n";
        for (int lap = 0; lap < 2; ++lap) {
            const double lapStart = lap * (LapSeconds + Pause);
            xml += "  <Lap StartTime=\"" + time(lapStart) + "\"><TotalTimeSeconds>1200.0</TotalTimeSeconds>"
                   "<DistanceMeters>3648.0</DistanceMeters><Calories>260</Calories>"
                   "<AverageHeartRateBpm><Value>144</Value></AverageHeartRateBpm>"
                   "<MaximumHeartRateBpm><Value>149</Value></MaximumHeartRateBpm>"
                   "<Intensity>Active</Intensity><TriggerMethod>Manual</TriggerMethod><Track>\n";
            for (int k = 0; k <= 120; ++k) {
                // 2.8 and 3.2 m/s by turns; the watch's own distance runs 1.3 % longer.
                const double metres = lap * 3600.0 + k * 30.0 + (k % 2) * -2.0;
                const double measured = lap * LapMetres + k * 30.4 + (k % 2) * -2.0;
                xml += "   <Trackpoint><Time>" + time(lapStart + k * 10) + "</Time><Position><LatitudeDegrees>"
                       + QByteArray::number(47.37 + metres / 111195.0, 'f', 7) + "</LatitudeDegrees><LongitudeDegrees>"
                       + "8.5400000</LongitudeDegrees></Position><AltitudeMeters>410.0</AltitudeMeters><DistanceMeters>"
                       + QByteArray::number(measured, 'f', 1) + "</DistanceMeters><HeartRateBpm><Value>"
                       + QByteArray::number(140 + k % 10) + "</Value></HeartRateBpm>";
                if (lap == 0 && k >= 1 && k <= 3)
                    xml += "<Cadence>" + QByteArray::number(Cadences[k - 1]) + "</Cadence>";
                xml += "</Trackpoint>\n";
            }
            xml += "  </Track></Lap>\n";
        }
        return xml + " </Activity></Activities>\n</TrainingCenterDatabase>\n";
    }
};

class ImportedFiguresWindowTest : public WindowSuiteTest
{
protected:
    // The diary holds only what the test imports: its figures are those of the test's files.
    static void clearDiary()
    {
        const auto diary = DiaryWindowController::sharedInstance();
        for (const auto &entry : diary->diaryEntries())
            diary->removeEntry(entry);
        if (const auto store = ActivityStoreController::sharedStoreController())
            store->save();
    }

    void SetUp() override
    {
        WindowSuiteTest::SetUp();
        clearDiary();
    }

    void TearDown() override
    {
        clearDiary();
        const auto diary = DiaryWindowController::sharedInstance();
        diary->performClose(nullptr);
        platform::UserDefaults::standard().removeObjectForKey(DiaryWindowController::DataViewSwitcherKey);
        WindowSuiteTest::TearDown();
    }

    QString write(const QString &name, const QByteArray &content)
    {
        const QString path = folder.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return path;
    }

    // The text of the list's distance column for its only row.
    static QString listedDistance(const std::shared_ptr<WorkoutCourseImportController> &window)
    {
        return window->ibTableView->model()
            ->index(0, RouteCourseImportListModel::DistanceColumn)
            .data(Qt::DisplayRole)
            .toString();
    }

    // Import of the listed workout; the entry it made, once the window closed.
    static std::shared_ptr<ASActivity> importListed(const std::shared_ptr<WorkoutCourseImportController> &window)
    {
        const auto item = window->routeItems().first();
        window->ibImportPane->findChild<QPushButton *>(QStringLiteral("importButton"))->click();
        if (!waitUntil([&] { return !item->workout()->activityIdentifier().isEmpty() && window->isClosed(); }))
            return nullptr;
        return ActivityStoreController::sharedStoreController()->activityWithIdentifier(item->workout()->activityIdentifier());
    }

    // The diary window in front with the entry selected, in the view of that number (Ctrl+1 the
    // entry's details, Ctrl+2 the Workout view, Ctrl+3 the weeks' figures).
    static bool showEntry(const std::shared_ptr<ASActivity> &entry, Qt::Key view)
    {
        const auto diary = DiaryWindowController::sharedInstance();
        if (!choose(controllerItem(QStringLiteral("showDiaryWindow:"))) || !waitUntil([&] { return diary->isVisible(); }))
            return false;
        diary->setSelectedActivity(entry);
        if (!waitUntil([&] { return diary->selectedActivity() == entry; }))
            return false;
        QTest::keyClick(diary.get(), view, Qt::ControlModifier);
        return drainMainQueues();
    }

    // The text of the entry's row in the diary's column of that identifier.
    static QString rowText(const std::shared_ptr<ASActivity> &entry, const QString &column)
    {
        const auto diary = DiaryWindowController::sharedInstance();
        auto *table = diary->runLogTableView();
        auto *model = qobject_cast<platform::ArrayControllerTableModel *>(table->model());
        const int index = platform::tableColumnWithIdentifier(table, column);
        if (!model || index < 0)
            return QStringLiteral("<no column %1>").arg(column);
        for (int row = 0; row < model->rowCount(); ++row)
            if (model->objectAtRow(row) == entry)
                return drawnText(table, model->index(row, index));
        return QStringLiteral("<no row>");
    }

    QTemporaryDir folder;
};

// The two-lap run: the import list, the diary's row and its statistics give the distance of the
// laps' totals; the row's cadence is the mean of the three values sent; the Workout view's zones
// count the 40 minutes run, not the nine hours between the laps, and no zone passes 100 %.
TEST_F(ImportedFiguresWindowTest, ATwoLapRunWithAPauseReadsItsOwnTotalsInEveryPane)
{
    const auto document = newDocument();
    ASSERT_NE(document, nullptr);
    const double now = platform::Date::now().timeIntervalSinceReferenceDate();
    const platform::Date start(std::floor(now / 60.0) * 60.0 - 2 * 86400);
    const QString path = write(QStringLiteral("Two laps.tcx"), TwoLapRun::tcx(start));
    const QString distance =
        LocalizedDistanceFormatter::localizedDistanceFormatter()->stringForObjectValue(2 * TwoLapRun::LapMetres);

    const auto window = listWorkoutsForImport(document, path, 1);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(listedDistance(window), distance);
    // The pane's graph and the status line of the workout's route on the map say the same.
    ASSERT_TRUE(waitForWindowToSettle(document));
    const QStringList texts = shownTexts(window->ibTableView->window());
    const qsizetype legend = texts.indexOf(QStringLiteral("Distance:"));
    ASSERT_GE(legend, 0) << texts.join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(texts.value(legend + 1), distance);
    const QString status = QStringLiteral(": %1, 40 min").arg(distance);
    EXPECT_TRUE(std::any_of(texts.cbegin(), texts.cend(), [&](const QString &text) {
        return text.startsWith(QStringLiteral("Route ")) && text.endsWith(status);
    })) << texts.join(QStringLiteral(" | ")).toStdString();
    expectNoValueMarks(texts, "the import pane");
    moraveltest::saveShot(window->ibTableView->window(), QStringLiteral("imported-figures-two-laps-list"));
    const auto entry = importListed(window);
    ASSERT_NE(entry, nullptr);
    EXPECT_NEAR(entry->distance().toDouble(), 2 * TwoLapRun::LapMetres, 0.5);

    // The row: the laps' distance, the three cadences' mean.
    ASSERT_TRUE(showEntry(entry, Qt::Key_1));
    const auto diary = DiaryWindowController::sharedInstance();
    EXPECT_EQ(rowText(entry, QStringLiteral("MRRunLogDistanceColumn")), distance);
    EXPECT_EQ(rowText(entry, QStringLiteral("MRRunLogCadenceColumn")), QStringLiteral("88"));
    // The selection's figures: its distance is the row's.
    EXPECT_TRUE(waitUntil([&] { return diary->selectionStatusField()->text().contains(distance); }))
        << diary->selectionStatusField()->text().toStdString();
    expectNoValueMarks(shownTexts(diary.get()), "the diary's details");

    // The weeks' figures count the same distance.
    QTest::keyClick(diary.get(), Qt::Key_3, Qt::ControlModifier);
    HVLabelGridView *weeks = diary->statisticsGridView();
    const auto weeksText = [weeks](const QString &identifier) {
        const auto row = weeks->rowWithIdentifier(identifier);
        const auto *label = row ? qobject_cast<QLabel *>(row->contentView()) : nullptr;
        return label ? label->text() : QString();
    };
    EXPECT_TRUE(waitUntil([&] { return weeksText(QStringLiteral("activities_4.distance")) == distance; }))
        << weeksText(QStringLiteral("activities_4.distance")).toStdString();
    expectNoValueMarks(shownTexts(diary.get()), "the diary's weeks");

    // The Workout view: the zones' shares of the moving time.
    QTest::keyClick(diary.get(), Qt::Key_2, Qt::ControlModifier);
    HVLabelGridView *grid = diary->statisticsGridView();
    ASSERT_TRUE(waitUntil([&] {
        return grid->rowWithIdentifier(QStringLiteral("speedZones")) && grid->rowWithIdentifier(QStringLiteral("heartRateZones"));
    }));
    ASSERT_TRUE(drainMainQueues());
    const QRegularExpression zone(QStringLiteral("^(\\d+):(\\d\\d):(\\d\\d) \\((\\d+) ?%\\)$"));
    for (const QString &kind : {QStringLiteral("speedZone."), QStringLiteral("heartRateRangeForZone.")}) {
        SCOPED_TRACE(kind.toStdString());
        double seconds = 0;
        int zones = 0;
        for (const auto &row : grid->content()) {
            if (!row->identifier().startsWith(kind))
                continue;
            const QString text = qobject_cast<QLabel *>(row->contentView())->text();
            const auto match = zone.match(text);
            if (!match.hasMatch()) {
                EXPECT_EQ(text, QStringLiteral("-")) << row->identifier().toStdString();
                continue;
            }
            ++zones;
            EXPECT_LE(match.captured(4).toInt(), 100) << text.toStdString();
            seconds += match.captured(1).toDouble() * 3600 + match.captured(2).toDouble() * 60 + match.captured(3).toDouble();
        }
        EXPECT_GE(zones, 1);
        EXPECT_LE(seconds, 2 * TwoLapRun::LapSeconds);
        EXPECT_GE(seconds, 2 * TwoLapRun::LapSeconds - 60);
    }
    saveSettledShot(diary.get(), QStringLiteral("imported-figures-two-laps-workout"));
    expectNoValueMarks(shownTexts(diary.get()), "the diary's Workout view");
}

// A watch's file with its file_id and 600 records of a run (position, time, heart rate,
// distance), but no session or lap: the watch never closed the activity. File ▸ Import lists
// one workout of the records, and Import stores it with the records' time, distance and heart
// rate, as the format owner's SDK reads them.
TEST_F(ImportedFiguresWindowTest, AFITRecordingWithoutSessionOrLapIsOneWorkoutOfItsRecords)
{
    if (const QString reason = moraveltest::FITSDKOracle::unavailable(); !reason.isEmpty())
        GTEST_SKIP() << reason.toStdString();
    using namespace fitactivityfixture;
    const double now = platform::Date::now().timeIntervalSinceReferenceDate();
    const platform::Date start(std::floor(now / 60.0) * 60.0 - 3 * 86400);
    const QString path = write(QStringLiteral("Unclosed run.fit"), activity(start.toDateTime(), {}, {}, records(0, 600, 1)));

    QString problem;
    const QJsonObject messages = moraveltest::FITSDKOracle::decode(path, &problem);
    ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();
    ASSERT_TRUE(messages.value(QLatin1String("sessionMesgs")).toArray().isEmpty());
    ASSERT_TRUE(messages.value(QLatin1String("lapMesgs")).toArray().isEmpty());
    const QJsonArray records = messages.value(QLatin1String("recordMesgs")).toArray();
    ASSERT_EQ(records.size(), 600);
    const double first = records.first().toObject().value(QLatin1String("timestamp")).toDouble();
    const double last = records.last().toObject().value(QLatin1String("timestamp")).toDouble();
    const double metres = records.last().toObject().value(QLatin1String("distance")).toDouble();
    double heartRates = 0;
    for (const QJsonValue &record : records)
        heartRates += record.toObject().value(QLatin1String("heartRate")).toDouble();

    const auto document = newDocument();
    ASSERT_NE(document, nullptr);
    const auto window = listWorkoutsForImport(document, path, 1);
    ASSERT_NE(window, nullptr);
    const auto workout = window->routeItems().first()->workout();
    EXPECT_NEAR(workout->date().timeIntervalSinceReferenceDate(), first - moraveltest::FITSDKOracle::FITEpochToReferenceDate, 1);
    EXPECT_EQ(workout->workoutPointsWithCoordinates().size(), 600);
    EXPECT_EQ(listedDistance(window), LocalizedDistanceFormatter::localizedDistanceFormatter()->stringForObjectValue(metres));
    moraveltest::saveShot(window->ibTableView->window(), QStringLiteral("imported-figures-fit-without-session"));

    const auto entry = importListed(window);
    ASSERT_NE(entry, nullptr);
    EXPECT_NEAR(entry->distance().toDouble(), metres, 1);
    EXPECT_NEAR(entry->valueForKey(QStringLiteral("duration")).toDouble(), last - first, 1);
    EXPECT_NEAR(entry->valueForKey(QStringLiteral("avgHeartRate")).toDouble(), heartRates / 600, 1);
}

// A watch's FIT run whose temperature sensor stopped halfway and which had no power meter: the
// import list, the diary's row, its Workout view and the graph's line for a point without a
// temperature show no mark of a missing value.
TEST_F(ImportedFiguresWindowTest, NoPaneShowsTheMarkOfAMissingValue)
{
    using namespace fitactivityfixture;
    const double now = platform::Date::now().timeIntervalSinceReferenceDate();
    const platform::Date start(std::floor(now / 60.0) * 60.0 - 4 * 86400);
    QList<Record> recorded = records(0, 181);
    for (qsizetype i = 0; i < recorded.size(); ++i) {
        recorded[i].power = NAN;
        if (i > 90)
            recorded[i].temperature = NAN;
    }
    const QString path = write(QStringLiteral("Run without sensors.fit"),
                               activity(start.toDateTime(), {{0, 1800, 1}}, {{0, 900, 2700}, {900, 900, 2700}}, recorded));

    const auto document = newDocument();
    ASSERT_NE(document, nullptr);
    const auto window = listWorkoutsForImport(document, path, 1);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(waitForWindowToSettle(document));
    expectNoValueMarks(shownTexts(window->ibImportPane->window()), "the import pane");
    const auto entry = importListed(window);
    ASSERT_NE(entry, nullptr);

    ASSERT_TRUE(showEntry(entry, Qt::Key_2));
    const auto diary = DiaryWindowController::sharedInstance();
    MRWorkoutGraphViewController *pane = diary->workoutGraphViewController();
    ASSERT_NE(pane, nullptr);
    HVGraph2View *graph = pane->graphView();
    ASSERT_NE(graph, nullptr);
    ASSERT_TRUE(waitUntil([&] { return graph->rowWithIdentifier(QStringLiteral("temperature")) != nullptr; }, 8000));
    expectNoValueMarks(shownTexts(diary.get()), "the diary's Workout view");
    for (const Qt::Key view : {Qt::Key_1, Qt::Key_3}) {
        QTest::keyClick(diary.get(), view, Qt::ControlModifier);
        ASSERT_TRUE(drainMainQueues());
        expectNoValueMarks(shownTexts(diary.get()), view == Qt::Key_1 ? "the diary's details" : "the diary's weeks");
    }
    QTest::keyClick(diary.get(), Qt::Key_2, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return graph->rowWithIdentifier(QStringLiteral("temperature")) != nullptr; }, 8000));
    ASSERT_TRUE(drainMainQueues());

    // A point of the second half, which has no temperature, and then a stretch over both halves.
    const auto select = [&](const platform::IndexList &indexes) {
        pane->trackController()->setSelectionIndexes(indexes);
        EXPECT_TRUE(drainMainQueues());
        return graph->selectionLabelView()->selectionTextField()->text();
    };
    const QString single = select({150});
    EXPECT_FALSE(single.isEmpty());
    expectNoValueMarks({single}, "the graph's line for a point");
    platform::IndexList stretch;
    for (qsizetype i = 60; i <= 170; ++i)
        stretch.append(i);
    expectNoValueMarks({select(stretch)}, "the graph's line for a stretch");
    saveSettledShot(diary.get(), QStringLiteral("imported-figures-missing-values"));
}

// A Polar HRM file that holds nothing to import (a recording without speed) and one whose
// workout the diary has already: File ▸ Import tells the user which of the two it is.
TEST_F(ImportedFiguresWindowTest, APolarFileThatGivesNothingSaysWhy)
{
    const auto hrm = [](bool speed) {
        QByteArray text = "[Params]\nVersion=106\nMonitor=12\nSMode=" + QByteArray(speed ? "111000000" : "000000000")
                          + "\nDate=20240518\nStartTime=07:00:00.0\nLength=00:10:00.0\nInterval=5\nWeight=72\n\n"
                            "[Note]\nmorning run\n\n[IntTimes]\n00:10:00.0\t140\t120\t150\t170\n0\t0\t0\t0\t80\t250\n"
                            "0\t0\t0\t0\t0\n0\t1600\t0\t0\t0\t0\n0\t0\t0\t0\t0\t0\n\n[IntNotes]\n\n[HRData]\n";
        for (int i = 0; i <= 120; ++i)
            text += speed ? QByteArray::number(130 + i % 20) + "\t96\t82\t250\n" : QByteArray::number(130 + i % 20) + "\n";
        return text;
    };
    const auto alertTexts = [](const QString &shot) {
        QDialog *alert = waitForAlertWithButton(QStringLiteral("defaultButton"));
        QStringList texts;
        if (!alert)
            return texts;
        for (const char *name : {"messageText", "informativeText"})
            if (auto *label = alert->findChild<QLabel *>(QString::fromLatin1(name)))
                texts.append(label->text());
        moraveltest::saveShot(alert, shot);
        alert->findChild<QPushButton *>(QStringLiteral("defaultButton"))->click();
        return texts;
    };
    const auto document = newDocument();
    ASSERT_NE(document, nullptr);

    const QString withoutSpeed = write(QStringLiteral("Indoor.hrm"), hrm(false));
    ASSERT_TRUE(choose(QStringLiteral("importFromFile:")));
    ASSERT_TRUE(answerFileDialog(QStringLiteral("importOpenPanel"), withoutSpeed));
    QStringList texts = alertTexts(QStringLiteral("imported-figures-hrm-unreadable"));
    ASSERT_EQ(texts.size(), 2);
    EXPECT_EQ(texts.at(0), QStringLiteral("Nothing to import"));
    EXPECT_EQ(texts.at(1), QStringLiteral("The file holds no workout that can be imported here: Moravel reads HRM files of "
                                          "version 106 or later that record speed, from which it reckons the distance."));

    // The same run with speed, once the diary holds it.
    const QString known = write(QStringLiteral("Run.hrm"), hrm(true));
    const auto workout = MRGPXExchange::sharedInstance().unarchivePolarWorkoutFromURL(QUrl::fromLocalFile(known));
    ASSERT_NE(workout, nullptr);
    const auto diary = DiaryWindowController::sharedInstance();
    platform::Error error;
    ASSERT_NE(diary->addEntryForWorkout(workout, diary->selectedDiary(), &error), nullptr)
        << error.localizedDescription().toStdString();
    ASSERT_TRUE(choose(QStringLiteral("importFromFile:")));
    ASSERT_TRUE(answerFileDialog(QStringLiteral("importOpenPanel"), known));
    texts = alertTexts(QStringLiteral("imported-figures-hrm-known"));
    ASSERT_EQ(texts.size(), 2);
    EXPECT_EQ(texts.at(0), QStringLiteral("Nothing new to import"));
    EXPECT_EQ(texts.at(1), QStringLiteral("The workout of this file is already in the diary."));
}

} // namespace ImportedFiguresWindowTests
