/*
 * Drives the launch path controller with real files in temporary folders, following a move from
 * its detection to the alert and from the alert's button to a request to quit. Detection and the
 * answer to the button arrive through the event loop, so the tests wait on conditions with a
 * running main loop instead of checking at once. Requests to quit end in a recorder that counts
 * and refuses them. The last test leaves the controller aside and checks how terminating the
 * application treats windows that refuse to close.
 */
#include "HVApplicationLaunchPathController.h"

#include "TestSupport.h"

#include "Platform/AppKit/Application.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>

using moraveltest::runMainLoopFor;
using moraveltest::runMainLoopUntil;

namespace {

// The application's say on quitting is recorded and refused, so the test process keeps running.
struct QuitRecorder
{
    // The handler captures this object, so the recorder must stay in place while it is installed.
    // Returning false refuses the quit after counting it.
    QuitRecorder()
    {
        platform::Application::setShouldTerminateHandler([this] {
            ++asked;
            return false;
        });
    }
    // Without this reset the application would keep a handler that points to a destroyed recorder.
    ~QuitRecorder() { platform::Application::setShouldTerminateHandler(nullptr); }
    int asked = 0;
};

// The file is closed by the destructor of the local QFile on return, so the caller gets the path
// of a finished file.
QString makeFile(const QTemporaryDir &dir, const QString &name)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write("#!/bin/true\n");
    return path;
}

TEST(HVApplicationLaunchPathController, LoadsItsTextsFromTheKitsMainMenuTable)
{
    QTemporaryDir dir;
    const auto controller = HVApplicationLaunchPathController::initWithApplicationPath(makeFile(dir, "Moravel"));
    EXPECT_EQ(controller->quitString(), "Quit");
    EXPECT_TRUE(controller->movedWhileAppIsRunningMessageString().endsWith("was moved while it is running"));
    EXPECT_FALSE(controller->movedWhileAppIsRunningMessageString().contains("##"));
    EXPECT_FALSE(controller->movedWhileAppIsRunningInfoString().isEmpty());
}

TEST(HVApplicationLaunchPathController, ARenameShowsTheAlertOnceAndItsButtonAsksForANormalQuit)
{
    QTemporaryDir dir;
    const QString path = makeFile(dir, "Moravel");
    const auto controller = HVApplicationLaunchPathController::initWithApplicationPath(path);
    controller->start();
    QuitRecorder quit;

    const QString renamed = dir.filePath("Moravel-old");
    ASSERT_TRUE(QFile::rename(path, renamed));
    // The alert comes from the event loop some time after the rename, hence the wait for it to
    // exist and to be visible.
    ASSERT_TRUE(runMainLoopUntil([&] { return controller->alert() && controller->alert()->isVisible(); }));
    QMessageBox *alert = controller->alert();
    EXPECT_EQ(alert->text(), controller->movedWhileAppIsRunningMessageString());
    EXPECT_EQ(alert->informativeText(), controller->movedWhileAppIsRunningInfoString());
    EXPECT_EQ(alert->windowModality(), Qt::ApplicationModal);
    ASSERT_EQ(alert->buttons().size(), 1);
    EXPECT_EQ(alert->buttons().first()->text(), "Quit");
    // The reference follows the file to its new name.
    EXPECT_EQ(QFileInfo(controller->applicationPath()).fileName(), "Moravel-old");

    // A second move while the alert is open shows no second alert.
    controller->performAfterMoveDetection();
    // Comparing the pointer proves that the open alert was kept and not replaced by another one.
    EXPECT_EQ(controller->alert(), alert);
    EXPECT_EQ(quit.asked, 0); // nothing quits before the user answers

    // The click only sets things going: the request to quit and the release of the alert are both
    // awaited. As the recorder refuses, the controller lives on and its alert goes back to null.
    alert->buttons().first()->click();
    ASSERT_TRUE(runMainLoopUntil([&] { return quit.asked == 1; }));
    EXPECT_TRUE(runMainLoopUntil([&] { return controller->alert() == nullptr; }));
}

TEST(HVApplicationLaunchPathController, MovingToAnotherFolderRaisesTheSameAlertAndAStartAgainWatchesTheNewPlace)
{
    QTemporaryDir dir;
    const QString path = makeFile(dir, "Moravel");
    ASSERT_TRUE(QDir(dir.path()).mkdir("moved"));
    const auto controller = HVApplicationLaunchPathController::initWithApplicationPath(path);
    controller->start();
    controller->start(); // replaces its observer: still one alert
    QuitRecorder quit;

    ASSERT_TRUE(QFile::rename(path, dir.filePath("moved/Moravel")));
    ASSERT_TRUE(runMainLoopUntil([&] { return controller->alert() != nullptr; }));
    controller->alert()->buttons().first()->click();
    // Both conditions must hold before going on, since the next wait for a non-null alert would
    // otherwise be met by the old one.
    ASSERT_TRUE(runMainLoopUntil([&] { return quit.asked == 1 && controller->alert() == nullptr; }));

    // Watching again from the new place reports the next move.
    EXPECT_EQ(controller->applicationPath(), QFileInfo(dir.filePath("moved/Moravel")).absoluteFilePath());
    // The controller already holds the new path here, so starting again needs no path from the
    // caller.
    controller->start();
    ASSERT_TRUE(QFile::rename(dir.filePath("moved/Moravel"), dir.filePath("Moravel2")));
    ASSERT_TRUE(runMainLoopUntil([&] { return controller->alert() != nullptr; }));
    controller->alert()->buttons().first()->click();
    EXPECT_TRUE(runMainLoopUntil([&] { return quit.asked == 2; }));
}

TEST(HVApplicationLaunchPathController, AFileThatCannotBeOpenedIsNeverReported)
{
    QTemporaryDir dir;
    const auto controller = HVApplicationLaunchPathController::initWithApplicationPath(dir.filePath("missing"));
    controller->start();
    // A path that cannot be opened leaves no reference, so the controller reports an empty path
    // and not the one it was given.
    EXPECT_TRUE(controller->applicationPath().isEmpty());
    EXPECT_EQ(controller->alert(), nullptr);
}

// A window whose document the user keeps open refuses to close, and the quit stops there.
class KeepsOpenWindow : public QWidget
{
protected:
    void closeEvent(QCloseEvent *event) override { event->ignore(); }
};

TEST(ApplicationTerminate, AWindowThatRefusesToCloseKeepsTheProgramRunning)
{
    QuitRecorder quit;
    // Kept to check below that a stopped termination leaves this global setting as it was.
    const bool quitOnLastWindowClosed = QGuiApplication::quitOnLastWindowClosed();
    KeepsOpenWindow keeper;
    keeper.show();
    EXPECT_FALSE(platform::Application::terminate());
    EXPECT_TRUE(keeper.isVisible());
    // The refusing window ends the attempt before the handler is consulted, so the count stays at
    // 0.
    EXPECT_EQ(quit.asked, 0);
    EXPECT_EQ(QGuiApplication::quitOnLastWindowClosed(), quitOnLastWindowClosed);

    QWidget closable;
    closable.show();
    // Hidden, the keeper no longer blocks the quit. The other window closes, the handler is asked
    // for the first time, and its refusal is what makes the second call return false.
    keeper.hide();
    EXPECT_FALSE(platform::Application::terminate()); // the windows close; the recorder refuses
    EXPECT_FALSE(closable.isVisible());
    EXPECT_EQ(quit.asked, 1);
}

} // namespace
