/*
 * Takes the training plan window from its menu command to the file it saves: a plan of two rows is
 * typed in, started, paged on to a third week and saved. The result is checked on disk, by running
 * the xmllint program over RunLog.xml in the application support folder, and not only in the
 * controllers. Each step needs the one before it, since the saved counts are the weeks times the
 * plan's rows.
 */
#include "WindowSuite.h"

#include "Bundle+MRKitAdditions.h"
#include "Diary/MRTrainingPlanController.h"
#include "Workouts/MRRunLogDataStore.h"

#include "ShotSupport.h"

#include "Platform/Foundation/Bundle.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>

using namespace windowsuite;

namespace TrainingPlanWindowTests {

QString runLogPath()
{
    return QDir(MRKitAdditions::applicationSupportFolder(platform::Bundle::main())).filePath(QStringLiteral("RunLog.xml"));
}

// Wraps the path in count(), so xmllint prints a single number. A tool that cannot start, runs
// past ten seconds or exits with an error gives -1, which no count can equal, so a failure never
// passes for "none found".
int countInFile(const QString &path, const QString &xpath)
{
    QProcess xmllint;
    xmllint.start(QStringLiteral("xmllint"), {QStringLiteral("--xpath"), QStringLiteral("count(%1)").arg(xpath), path});
    if (!xmllint.waitForFinished(10000) || xmllint.exitCode() != 0)
        return -1;
    return xmllint.readAllStandardOutput().trimmed().toInt();
}

using TrainingPlanWindowTest = WindowSuiteTest;

TEST_F(TrainingPlanWindowTest, TheWindowMenuOpensThePlanAndItsWeeksAreSaved)
{
    QAction *item = controllerItem(QStringLiteral("showTrainingPlan:"));
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(choose(item));
    MRTrainingPlanController *plan = MRTrainingPlanController::sharedInstance();
    ASSERT_TRUE(waitUntil([&] { return plan->panel()->isVisible(); }));
    // Without weeks the window opens on the plan.
    ASSERT_TRUE(waitUntil([&] { return plan->tabView()->currentIndex() == MRTrainingPlanController::PlanPage; }));

    // A plan of two workouts, typed into the plan's table.
    for (int unit = 0; unit < 2; ++unit)
        plan->buttonNamed(QStringLiteral("addWorkoutPlanUnit"))->click();
    QAbstractItemModel *units = plan->planTableView()->model();
    ASSERT_EQ(units->rowCount(), 2);
    const int title = 1, distance = 2, speed = 3;
    EXPECT_TRUE(units->setData(units->index(0, title), QStringLiteral("Long run")));
    EXPECT_TRUE(units->setData(units->index(0, distance), QStringLiteral("12 km")));
    EXPECT_TRUE(units->setData(units->index(0, speed), QStringLiteral("12 km/h")));
    EXPECT_TRUE(units->setData(units->index(1, title), QStringLiteral("Intervals")));
    EXPECT_TRUE(units->setData(units->index(1, distance), QStringLiteral("8 km")));
    // Column 0 was not typed into: the model numbers the rows itself, from 1.
    EXPECT_EQ(units->data(units->index(0, 0)).toInt(), 1);
    EXPECT_EQ(units->data(units->index(1, 0)).toInt(), 2);
    moraveltest::saveShot(plan->panel(), QStringLiteral("training-plan-plan"));

    plan->buttonNamed(QStringLiteral("start"))->click();
    EXPECT_EQ(plan->tabView()->currentIndex(), MRTrainingPlanController::WeeksPage);
    // Two steps on from the first week make three weeks, hence "3 of 3" in the title.
    plan->nextWeekButton()->click();
    plan->nextWeekButton()->click();
    EXPECT_EQ(plan->weeksController()->arrangedObjects().size(), 3);
    EXPECT_TRUE(plan->panel()->windowTitle().contains(QStringLiteral("3 of 3")));
    EXPECT_TRUE(plan->panel()->windowTitle().contains(QStringLiteral("80 %")));
    EXPECT_EQ(plan->weekTableView()->model()->rowCount(), 2);
    plan->buttonNamed(QStringLiteral("addEvent"))->click();
    moraveltest::saveShot(plan->panel(), QStringLiteral("training-plan-weeks"));

    plan->buttonNamed(QStringLiteral("save"))->click();
    // Read right after the click with no wait, so the save must have written the file by then.
    // Three weeks of two units give 3 x 2 = 6. The counts cover the whole file, so weeks left in
    // it by anything earlier would break them.
    EXPECT_EQ(countInFile(runLogPath(), QStringLiteral("//object[@entity='Week']")), 3);
    EXPECT_EQ(countInFile(runLogPath(), QStringLiteral("//object[@entity='WeekUnit']")), 6);
    plan->panel()->close();
}

} // namespace TrainingPlanWindowTests
