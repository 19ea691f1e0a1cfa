// The newest windows as a user with a German desktop meets them: a workout brought in through
// the workout import window, then the training diary with its details, workout and weeks views,
// and the activities panel with its filter. Each window shows the German texts, and none of the
// English ones (nor a bare key) of its table. The suite is started again for this with German as
// its language, since the windows take their texts when they are built, once per process.

#include "WindowSuite.h"

#include "ActivityStoreController.h"
#include "Diary/DiaryBrowserController.h"
#include "Diary/DiaryBrowserFilter.h"
#include "Diary/DiaryWindowController.h"
#include "Diary/MRWorkoutGraphViewController.h"
#include "HVGraph2LegendView.h"
#include "HVGraph2View.h"
#include "HVLabelGridView.h"
#include "ShotSupport.h"
#include "Diary/DocumentSourceController.h"
#include "SidePanels/DocumentStackedPaneController.h"
#include "TestSupport.h"
#include "Workouts/MRImportItem.h"
#include "ImportExport/WorkoutCourseImportController.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/StringsTable.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSet>
#include <QTabBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <functional>

using namespace windowsuite;

namespace GermanWindowTests {

// Goes through the model depth first and appends two entries for each cell, its display text and
// its tool tip, so a flat list of 2 rows and 3 columns gives 12. Cells without a text add empty
// strings, which visibleTexts takes out at its end.
void addItemTexts(const QAbstractItemModel *model, const QModelIndex &parent, QStringList &texts)
{
    for (int row = 0; row < model->rowCount(parent); ++row) {
        for (int column = 0; column < model->columnCount(parent); ++column) {
            const QModelIndex index = model->index(row, column, parent);
            texts.append(index.data(Qt::DisplayRole).toString());
            texts.append(index.data(Qt::ToolTipRole).toString());
            // Qt's models hang children below column 0 by convention. A model that ignores the
            // parent's column would otherwise give the same subtree once per column.
            if (column == 0 && model->hasChildren(index))
                addItemTexts(model, index, texts);
        }
    }
}

// Every text the window shows of its widgets: titles, labels, buttons, tool tips, placeholders,
// the items and the column headers of its lists.
QStringList visibleTexts(QWidget *root)
{
    // The title is that of the window around root, so a mere pane passed as root brings its
    // window's title along.
    QStringList texts{root->window()->windowTitle()};
    QList<QWidget *> widgets = root->findChildren<QWidget *>();
    widgets.prepend(root);
    for (QWidget *widget : widgets) {
        // A child widget also counts as invisible when an ancestor is hidden, so the texts of
        // closed panes and of tab pages in the back stay out.
        if (!widget->isVisible())
            continue;
        texts.append(widget->toolTip());
        // These classes do not derive from one another, so the order of the branches does not
        // matter. Of a line edit the placeholder is taken and not the content, which is data
        // rather than a text of the program.
        if (auto *label = qobject_cast<QLabel *>(widget))
            texts.append(label->text());
        else if (auto *button = qobject_cast<QAbstractButton *>(widget))
            texts.append(button->text());
        else if (auto *field = qobject_cast<QLineEdit *>(widget))
            texts.append(field->placeholderText());
        else if (auto *group = qobject_cast<QGroupBox *>(widget))
            texts.append(group->title());
        else if (auto *popUp = qobject_cast<QComboBox *>(widget)) {
            for (int item = 0; item < popUp->count(); ++item)
                texts.append(popUp->itemText(item));
        } else if (auto *tabs = qobject_cast<QTabBar *>(widget)) {
            for (int tab = 0; tab < tabs->count(); ++tab)
                texts.append(tabs->tabText(tab));
        }
        // The texts come from the model and not from the screen, so rows scrolled out of sight and
        // hidden columns count as well.
        if (auto *view = qobject_cast<QAbstractItemView *>(widget); view && view->model()) {
            const QAbstractItemModel *model = view->model();
            for (int column = 0; column < model->columnCount(); ++column)
                texts.append(model->headerData(column, Qt::Horizontal).toString());
            addItemTexts(model, view->rootIndex(), texts);
        }
    }
    texts.removeAll(QString());
    return texts;
}

// The texts once every expected one shows (forms and legends fill in as their rows are laid
// out), or as they are when the wait ends.
QStringList textsOnceShown(const std::function<QStringList()> &texts, std::initializer_list<const char *> expected)
{
    // Declared outside the condition so that the last reading survives a wait that runs out. The
    // outcome of the wait is not checked here: the callers test each expected text and name the
    // one that is absent.
    QStringList shown;
    waitUntil([&] {
        shown = texts();
        // This compares whole texts: "Ø Puls:" does not satisfy an expected "Puls:".
        return std::all_of(expected.begin(), expected.end(),
                           [&](const char *text) { return shown.contains(QString::fromUtf8(text)); });
    });
    return shown;
}

// The texts of the window that come from the English table, or are a key of it, where the
// German table has another text. A legend adds the colon to its table's text ("Puls:" for
// "heartRate"), so a text is also looked up without it.
QStringList englishOf(const QString &table, const QStringList &texts)
{
    const platform::Bundle &bundle = platform::Bundle::main();
    const QHash<QString, QString> english =
        platform::StringsTable::parseFile(bundle.pathForResource(table, QStringLiteral("strings"), {}, QStringLiteral("en")));
    const QString germanPath = bundle.pathForResource(table, QStringLiteral("strings"), {}, QStringLiteral("de"));
    // The message takes the place of a found text. An empty list means success to the callers, so
    // a table that cannot be read would otherwise go unnoticed.
    if (english.isEmpty() || germanPath.isEmpty())
        return {QStringLiteral("the program has no German table %1").arg(table)};
    const QList<QString> germanValues = platform::StringsTable::parseFile(germanPath).values();
    // Collected without regard to the keys: an English value that is also the German value of some
    // key is not held against the window. If both tables have "Details", for instance, that word
    // does not enter untranslated.
    const QSet<QString> german(germanValues.cbegin(), germanValues.cend());
    QSet<QString> untranslated;
    for (auto it = english.cbegin(); it != english.cend(); ++it) {
        if (!german.contains(it.value()))
            untranslated.insert(it.value());
        if (!german.contains(it.key()))
            untranslated.insert(it.key());
    }
    QStringList found;
    for (const QString &text : texts) {
        // Trimming comes first so that the colon is the last character: "Heart rate: " becomes
        // "Heart rate:" and then "Heart rate".
        QString bare = text.trimmed();
        if (bare.endsWith(QLatin1Char(':')))
            bare.chop(1);
        // The text is also looked up as it stands, since a table's value may itself end in a colon
        // or a space.
        if (untranslated.contains(text) || untranslated.contains(bare))
            found.append(text);
    }
    found.removeDuplicates();
    return found;
}

// Carries both halves of the test: the one that starts the program again and the one that runs in
// it. What they leave in the diary and the user defaults is cleared in TearDown, which GoogleTest
// also calls after a failed assertion.
class GermanWindowTest : public WindowSuiteTest
{
protected:
    void TearDown() override
    {
        // Asked first, so that a run that did not open the diary, such as the starting half, does
        // not reach for the shared controller.
        if (DiaryWindowController::isLoaded()) {
            const auto diary = DiaryWindowController::sharedInstance();
            for (const auto &entry : diary->diaryEntries())
                diary->removeEntry(entry);
            diary->performClose(nullptr);
        }
        if (const auto store = ActivityStoreController::sharedStoreController())
            store->save();
        // The test switches the diary's views, opens the activities panel and applies a filter.
        // Settings kept under these keys could otherwise decide how a later test's windows start.
        platform::UserDefaults::standard().removeObjectForKey(DiaryWindowController::DataViewSwitcherKey);
        platform::UserDefaults::standard().removeObjectForKey(DocumentSourceController::IndexOfDefaultViewKey);
        platform::UserDefaults::standard().removeObjectForKey(DiaryBrowserController::FilterPredicateDefaultsKey);
        WindowSuiteTest::TearDown();
    }

    QTemporaryDir folder;
};

} // namespace GermanWindowTests

using namespace GermanWindowTests;

// Starts this same executable with the language variable set and judges it by its exit and its
// output. The variable tells the halves apart: where it is empty this one works and InGerman
// skips, where it is set it is the other way round.
TEST_F(GermanWindowTest, TheDiaryImportAndActivitiesWindowsSpeakGerman)
{
    if (!qEnvironmentVariableIsEmpty(LanguageVariable))
        GTEST_SKIP() << "the started program runs the other half";
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(LanguageVariable), QStringLiteral("de"));
    // The child runs its one test whole, whatever shard or filter this process runs under.
    for (const char *name : {"GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX", "GTEST_SHARD_STATUS_FILE", "GTEST_FILTER"})
        environment.remove(QString::fromLatin1(name));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=GermanWindowTest.InGerman")});
    ASSERT_TRUE(child.waitForStarted(30000));
    // Three minutes, stretched by the suite's scale: a factor of 2 gives 360000 ms. A run that
    // takes longer is noted and not asserted at once, so that its output still gets into the
    // report.
    const bool finished = child.waitForFinished(int(180000 * moraveltest::waitScale()));
    if (!finished) {
        // After the kill the end is waited for, so that the output read next is complete and the
        // QProcess is not destroyed with its program still running.
        child.kill();
        child.waitForFinished();
    }
    const QByteArray output = child.readAll();
    // The program's trace is long: its failed assertions, each with the lines that explain it.
    QByteArrayList failures;
    const QByteArrayList lines = output.split('\n');
    // Takes up to eight lines from each line with "Failure", cut to 2000 bytes. Near the end mid
    // gives what is left: of 10 lines with a match at index 7, the three from 7 to 9.
    for (qsizetype line = 0; line < lines.size(); ++line) {
        if (lines.at(line).contains("Failure"))
            failures.append(lines.mid(line, 8).join('\n').left(2000));
    }
    const std::string report = (failures.join("\n") + "\n" + output.right(2000)).toStdString();
    ASSERT_TRUE(finished) << "the program did not end\n" << report;
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << report;
    EXPECT_EQ(child.exitCode(), 0) << report;
    // An exit code of 0 does not prove that the test ran, since GoogleTest can also return it when
    // the test was skipped or the filter matched none. This line needs one test that passed.
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test.")) << report;
}

// The program that TheDiaryImportAndActivitiesWindowsSpeakGerman starts, with German as the
// user's language.
TEST_F(GermanWindowTest, InGerman)
{
    if (qEnvironmentVariableIsEmpty(LanguageVariable))
        GTEST_SKIP() << "runs only in the program that TheDiaryImportAndActivitiesWindowsSpeakGerman starts";
    const auto document = newDocument();
    ASSERT_NE(document, nullptr);

    // File ▸ Import of a watch's run, answered "Activity": the workout import window lists it.
    const double now = platform::Date::now().timeIntervalSinceReferenceDate();
    // A whole minute, one day back: with now at 1000030.5 the floor gives 16667 minutes or 1000020
    // s, and the start is 913620. It goes into the file as text and later serves to look up the
    // diary entry, so it carries no fraction of a second that could get lost on the way.
    const platform::Date start(std::floor(now / 60.0) * 60.0 - 86400);
    const QString path = folder.filePath(QStringLiteral("Morgenlauf.gpx"));
    {
        // The block closes the file, and so flushes it, before the import reads it.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(runGPX(start, QStringLiteral("Morgenlauf")));
    }
    const auto importWindow = listWorkoutsForImport(document, path, 1, true);
    ASSERT_NE(importWindow, nullptr);
    const auto item = importWindow->routeItems().first();
    // The wait is for a figure in the form and not just for the row. A content view without a text
    // property reads as empty here and keeps the wait going.
    ASSERT_TRUE(waitUntil([&] {
        const auto laps = importWindow->ibSelectionInfoGridView->rowWithIdentifier(QStringLiteral("laps"));
        return laps && laps->contentView() && !laps->contentView()->property("text").toString().isEmpty();
    }));
    // No label of the form is cut, German ones being longer.
    EXPECT_EQ(cutGridTexts(importWindow->ibSelectionInfoGridView), QStringList());
    QWidget *importShown = importWindow->ibTableView->window();
    const auto importGerman = {"Importieren", "Abbrechen", "Training", "Distanz", "Runden:", "Ø Puls:", "Material:",
                               "Stimmung:", "Ausblenden", "Verbinden", "Abspielen"};
    const QStringList importTexts = textsOnceShown([&] { return visibleTexts(importShown); }, importGerman);
    moraveltest::saveShot(importShown, QStringLiteral("german-workout-import"));
    for (const char *german : importGerman)
        EXPECT_TRUE(importTexts.contains(QString::fromUtf8(german))) << german << " in " << importTexts.join(" | ").toStdString();
    // The document window around it has texts of its own ("Import" in its toolbar is German too).
    const QStringList paneTexts = visibleTexts(importWindow->ibImportPane) + visibleTexts(importWindow->ibDetailContentView);
    EXPECT_EQ(englishOf(QStringLiteral("WorkoutCourseImport"), paneTexts), QStringList());
    auto *import = importWindow->ibImportPane->findChild<QPushButton *>(QStringLiteral("importButton"));
    ASSERT_NE(import, nullptr);
    import->click();
    // The identifier on the workout is the sign that the import has made its activity, which the
    // look-up by date below depends on.
    ASSERT_TRUE(waitUntil([&] { return !item->workout()->activityIdentifier().isEmpty(); }));

    // Window ▸ Training Diary: the diary in German, its entries, details and weeks.
    const auto diary = DiaryWindowController::sharedInstance();
    ASSERT_TRUE(choose(controllerItem(QStringLiteral("showDiaryWindow:"))));
    ASSERT_TRUE(waitUntil([&] { return diary->isVisible(); }));
    const auto entry = diary->entryForDate(std::optional<platform::Date>(start));
    ASSERT_NE(entry, nullptr);
    diary->setSelectedActivity(entry);
    ASSERT_TRUE(waitUntil([&] { return diary->selectedActivity() == entry; }));
    EXPECT_EQ(diary->window()->windowTitle(), QStringLiteral("Trainingstagebuch"));
    HVLabelGridView *grid = diary->statisticsGridView();
    // One row for each view: the digit pressed with Ctrl, the name of the picture, the grid row
    // that shows the view is ready, and texts it must contain. A null row marks the workout view,
    // which is recognised by its graph instead.
    const struct
    {
        Qt::Key key;
        const char *shot;
        const char *row;
        std::initializer_list<const char *> german;
    } views[] = {
        {Qt::Key_1, "german-diary-details", "targetDiary",
         {"Alle Einträge", "Letzte 10 Wochen", "Letzte 12 Monate", "Datum", "Distanz", "Details", "Training", "Wochen",
          "Tagebuch:", "Bewegungszeit:", "Tempobereich:", "Locker"}},
        {Qt::Key_2, "german-diary-workout", nullptr, {"Alle Einträge", "Puls:", "Herzfrequenzzonen", "Erholung:"}},
        {Qt::Key_3, "german-diary-weeks", "activities_4", {"Alle Einträge", "Einträge:", "Gesamt", "Meine Leistung", "Letzte 4 Wochen"}},
    };
    for (const auto &view : views) {
        QTest::keyClick(diary.get(), view.key, Qt::ControlModifier);
        if (view.row) {
            // The same grid is read for all views, so the wait is for a row that belongs to the
            // new one; reading at once could still meet the rows of the view before.
            ASSERT_TRUE(waitUntil([&] { return grid->rowWithIdentifier(QString::fromLatin1(view.row)) != nullptr; })) << view.shot;
        } else {
            MRWorkoutGraphViewController *pane = diary->workoutGraphViewController();
            ASSERT_NE(pane, nullptr);
            // A visible pane is not enough: it must also hold the workout of this entry and have
            // rows in its graph, or the legend's texts would be read too early.
            ASSERT_TRUE(waitUntil([&] {
                return pane->isVisible() && pane->contentTrackAsWorkout() == entry->workout()
                       && !pane->graphView()->rows().isEmpty();
            }));
        }
        const QStringList texts = textsOnceShown([&] { return visibleTexts(diary.get()); }, view.german);
        saveSettledShot(diary.get(), QString::fromLatin1(view.shot));
        // Every figure's label shows whole, and the table every value of the entry.
        EXPECT_EQ(cutGridTexts(grid), QStringList()) << view.shot;
        EXPECT_EQ(narrowTableColumns(diary->runLogTableView()), QStringList()) << view.shot;
        if (!view.row) {
            HVGraph2View *graph = diary->workoutGraphViewController()->graphView();
            EXPECT_TRUE(waitUntil([&] { return legendShowsWhole(graph); })) << view.shot;
            EXPECT_EQ(cutGridTexts(graph->rowsLegendView()->gridView()), QStringList()) << view.shot;
        }
        for (const char *german : view.german)
            EXPECT_TRUE(texts.contains(QString::fromUtf8(german))) << view.shot << ": " << german << " in "
                                                                    << texts.join(" | ").toStdString();
        // Both tables are checked in each view, since the graph pane is part of the diary window.
        EXPECT_EQ(englishOf(QStringLiteral("DiaryWindow"), texts), QStringList()) << view.shot;
        EXPECT_EQ(englishOf(QStringLiteral("WorkoutGraphView"), texts), QStringList()) << view.shot;
    }
    diary->performClose(nullptr);

    // The activities panel of the document window lists the run; its filter offers the periods.
    activate(document);
    const auto sources = document->panelHost().sourceController();
    ASSERT_NE(sources, nullptr);
    QTest::mouseClick(sources->activitiesButton(), Qt::LeftButton);
    DiaryBrowserController *browser = nullptr;
    // The browser is fetched anew in each round, as it may be null until the panel has been built.
    // The selection that follows needs at least one row.
    ASSERT_TRUE(waitUntil([&] {
        browser = sources->diaryBrowser();
        return browser && browser->tableView() && browser->tableView()->isVisible()
               && browser->tableView()->model()->rowCount() > 0;
    }));
    browser->tableView()->selectRow(0);
    ASSERT_TRUE(waitUntil([&] { return browser->selectedActivity() != nullptr; }));
    const auto panelGerman = {"Datum", "Distanz", "Zeit", "Filter…", "Tagebuch:", "Ø Puls:", "Ausrüstung:", "Route anlegen"};
    const QStringList panelTexts = textsOnceShown(
        [&] { return visibleTexts(browser->contentView()) + visibleTexts(browser->toolbarView()); }, panelGerman);
    moraveltest::saveShot(document->documentWindow(), QStringLiteral("german-activities"));
    for (const char *german : panelGerman)
        EXPECT_TRUE(panelTexts.contains(QString::fromUtf8(german))) << german << " in " << panelTexts.join(" | ").toStdString();
    EXPECT_EQ(englishOf(QStringLiteral("DiaryBrowser"), panelTexts), QStringList());

    auto *filterButton = browser->contentView()->findChild<QPushButton *>(QStringLiteral("filterButton"));
    ASSERT_NE(filterButton, nullptr);
    QTest::mouseClick(filterButton, Qt::LeftButton);
    // The click must have created the pane by the time it returns; its appearance is waited for
    // below, until the animation has ended, so that the picture and the next click meet a pane at
    // rest.
    DiaryBrowserFilter *editor = browser->filterPredicatePane();
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(waitUntil([&] {
        return editor->isVisible() && editor->applyButton()->isVisible() && !document->panelHost().paneController()->isAnimating();
    }));
    const auto filterGerman = {"Zeitraum", "Alle Aktivitäten", "Letzte 12 Monate", "Auf der Karte", "Anwenden", "Abbrechen"};
    const QStringList filterTexts = textsOnceShown([&] { return visibleTexts(editor); }, filterGerman);
    moraveltest::saveShot(document->documentWindow(), QStringLiteral("german-activities-filter"));
    for (const char *german : filterGerman)
        EXPECT_TRUE(filterTexts.contains(QString::fromUtf8(german))) << german << " in " << filterTexts.join(" | ").toStdString();
    EXPECT_EQ(englishOf(QStringLiteral("DiaryBrowserFilter"), filterTexts), QStringList());
    QTest::mouseClick(editor->applyButton(), Qt::LeftButton);
    // There is no wait here: the pane has to be given up within the click on the apply button.
    EXPECT_EQ(browser->filterPredicatePane(), nullptr);
}
