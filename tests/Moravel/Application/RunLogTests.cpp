/*
 * Drives the application's own diary command and quit path, then counts what reached the run log
 * on disk with the xmllint tool, so the checks rest on the saved file and not on the store in
 * memory. The fixture drops the shared store and deletes the file, and the store is made again on
 * first use, by the diary command or by the quit itself. The last test makes no save fail: it
 * builds the question directly and looks at its texts and buttons.
 */
#include "WindowSuite.h"

#include "Bundle+MRKitAdditions.h"
#include "MenuItemElement.h"
#include "Diary/DiaryWindowController.h"
#include "Workouts/MRRunLogDataStore.h"

#include "ShotSupport.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Store/ManagedObjectContext.h"
#include "Platform/Store/XMLStore.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QDir>
#include <QFile>
#include <QProcess>

using namespace windowsuite;

namespace {

QString runLogPath()
{
    return QDir(MRKitAdditions::applicationSupportFolder(platform::Bundle::main())).filePath(QStringLiteral("RunLog.xml"));
}

// Gives -1 when xmllint does not start, takes over ten seconds or reports an error, so a failed
// read cannot pass for a count of 0.
int sportActivitiesInFile(const QString &path)
{
    QProcess xmllint;
    xmllint.start(QStringLiteral("xmllint"),
                  {QStringLiteral("--xpath"), QStringLiteral("count(//object[@entity='SportActivity'])"), path});
    if (!xmllint.waitForFinished(10000) || xmllint.exitCode() != 0)
        return -1;
    return xmllint.readAllStandardOutput().trimmed().toInt();
}

class RunLogTest : public WindowSuiteTest
{
protected:
    void SetUp() override
    {
        WindowSuiteTest::SetUp();
        // The store of the running application, made afresh on first use.
        MRRunLogDataStore::setSharedInstance(nullptr);
        // Activities left in an old file would add to the counts: the quit test ends with 2, where
        // the diary test expects 1.
        QFile::remove(runLogPath());
    }
    void TearDown() override
    {
        MRRunLogDataStore::setSharedInstance(nullptr);
        WindowSuiteTest::TearDown();
    }
};

TEST_F(RunLogTest, TheDiaryCommandOpensTheRunLogInTheSupportFolder)
{
    QAction *item = controllerItem(QStringLiteral("showDiaryWindow:"));
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(choose(item));
    ASSERT_TRUE(waitUntil([] { return QFile::exists(runLogPath()); }));
    // The test inserts nothing, so a new store must bring one sport activity of its own.
    EXPECT_EQ(sportActivitiesInFile(runLogPath()), 1);
    EXPECT_EQ(platform::XMLStore::metadataForFile(runLogPath(), nullptr).value(QStringLiteral("ModelVersion")).toString(),
              QStringLiteral("3"));
    EXPECT_TRUE(MRRunLogDataStore::sharedInstance()->managedObjectContext());

    // The diary window opens over it.
    const auto diary = DiaryWindowController::sharedInstance();
    EXPECT_TRUE(waitUntil([&] { return diary->isVisible(); }));
    diary->performClose(nullptr);
}

TEST_F(RunLogTest, QuittingSavesTheRunLogAndCreatesItWhenMissing)
{
    // Asking the controller directly yields only its reply and leaves the process running, so the
    // quit can be asked for again below.
    EXPECT_EQ(running().controller->applicationShouldTerminate(), AppController::TerminateReply::TerminateNow);
    EXPECT_TRUE(QFile::exists(runLogPath()));
    EXPECT_EQ(sportActivitiesInFile(runLogPath()), 1);

    // A second sport activity made meanwhile reaches the file with the quit.
    const auto context = MRRunLogDataStore::sharedInstance()->managedObjectContext();
    ASSERT_TRUE(context);
    // Nothing here saves the context; the quit must do it, taking the count from 1 to 2.
    context->insertNewObjectForEntityForName(QStringLiteral("SportActivity"))
        ->setValueForKey(QStringLiteral("Cycling"), QStringLiteral("name"));
    EXPECT_EQ(running().controller->applicationShouldTerminate(), AppController::TerminateReply::TerminateNow);
    EXPECT_EQ(sportActivitiesInFile(runLogPath()), 2);
}

TEST_F(RunLogTest, TheQuestionAfterAFailedSaveOffersQuittingAnyway)
{
    const std::unique_ptr<QMessageBox> alert = MRRunLogDataStore::makeQuitAnywayAlert();
    // Shown without exec(), which would block the test until someone answered.
    alert->show();
    ASSERT_TRUE(waitUntil([&] { return alert->isVisible(); }));
    EXPECT_EQ(alert->text(), platform::Bundle::main().localizedStringForKey(QStringLiteral("exceptionRaised")));
    EXPECT_FALSE(alert->informativeText().isEmpty());
    EXPECT_NE(alert->informativeText(), QStringLiteral("couldNotSaveChangesWhileQuiting")) << "localised";
    const QList<QAbstractButton *> buttons = alert->buttons();
    ASSERT_EQ(buttons.size(), 2);
    auto *quit = qobject_cast<QPushButton *>(alert->defaultButton());
    ASSERT_NE(quit, nullptr);
    EXPECT_EQ(quit->text(), platform::Bundle::main().localizedStringForKey(QStringLiteral("quitAnyway")));
    EXPECT_EQ(alert->buttonRole(quit), QMessageBox::AcceptRole);
    moraveltest::saveShot(alert.get(), QStringLiteral("runlog-quit-anyway"));
    alert->close();
}

} // namespace
