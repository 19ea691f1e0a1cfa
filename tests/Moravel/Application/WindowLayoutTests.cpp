// Where the program's windows open and how they close, as a user meets them: every window opens
// wholly on the screen, panels close with Escape and the close key and the graph pane below
// the map only takes room when it has a course to show.

#include "WindowSuite.h"

#include "Diary/DiaryWindowController.h"
#include "Diary/MRTrainingPlanController.h"
#include "Document/MyDocumentWindow.h"
#include "Document/PreferenceController.h"
#include "GeoViewPackage/MapView.h"
#include "ShotSupport.h"
#include "SidePanels/AboutController.h"
#include "Diary/DocumentSourceController.h"
#include "SidePanels/MRVSplitView.h"
#include "SidePanels/ModelInspectorController.h"
#include "SidePanels/TrackEditorController.h"

#include "Platform/AppKit/WindowFrame.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QApplication>
#include <QScreen>
#include <QTest>

#include <functional>

namespace WindowLayoutTestsFile {

using namespace windowsuite;

const QString DocumentFrameKey = platform::WindowFrame::defaultsKey(MyDocument::WindowFrameAutosaveName);
const QString PreferencesOriginKey = platform::WindowFrame::defaultsKey(QStringLiteral("MRPreferencesPanel"));
const QString GraphSplitKey = QStringLiteral("MRWorkingAreaSplitView");

class WindowLayoutTest : public WindowSuiteTest
{
protected:
    void SetUp() override
    {
        WindowSuiteTest::SetUp();
        // Each test meets the windows as a new user: nothing remembered of their places.
        auto &defaults = platform::UserDefaults::standard();
        defaults.removeObjectForKey(DocumentFrameKey);
        defaults.removeObjectForKey(GraphSplitKey);
    }
    void TearDown() override
    {
        auto &defaults = platform::UserDefaults::standard();
        if (TrackEditorController *editor = running().controller->trackEditorController())
            editor->QWidget::close();
        WindowSuiteTest::TearDown();
        defaults.removeObjectForKey(DocumentFrameKey);
        defaults.removeObjectForKey(GraphSplitKey);
    }

    static QRect screenArea()
    {
        QScreen *screen = QGuiApplication::primaryScreen();
        return screen ? screen->availableGeometry() : QRect();
    }

    // Whether all of the window's frame, title bar included, lies on the screen.
    static ::testing::AssertionResult liesOnScreen(QWidget *window)
    {
        const QRect frame = window->frameGeometry();
        if (screenArea().contains(frame))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << window->objectName().toStdString() << " frame " << frame.x() << "," << frame.y() << " " << frame.width()
               << "x" << frame.height() << " off the screen " << screenArea().width() << "x" << screenArea().height();
    }
};

} // namespace WindowLayoutTestsFile

using namespace WindowLayoutTestsFile;

// New windows, one after another as File ▸ New makes them, each step down and right of the last
// and all of them wholly on the screen, however many there are.
TEST_F(WindowLayoutTest, NewDocumentWindowsCascadeWithinTheScreen)
{
    QList<QPoint> corners;
    // Where a window stands is decided when it is first shown; its map need not settle.
    for (int count = 0; count < 12; ++count) {
        SCOPED_TRACE(count);
        const auto document = newDocumentWindow();
        ASSERT_NE(document, nullptr);
        QWidget *window = document->documentWindow();
        EXPECT_TRUE(liesOnScreen(window));
        // Never exactly over the window it was made in front of.
        if (!corners.isEmpty()) {
            EXPECT_NE(window->frameGeometry().topLeft(), corners.last());
        }
        corners << window->frameGeometry().topLeft();
    }
    saveSettledShot(frontDocument()->documentWindow(), QStringLiteral("window-layout-cascade"));
}

// The windows that the menus open, each on the screen as a whole; opened for the first time,
// Preferences sits in the middle, with its title bar on the screen.
TEST_F(WindowLayoutTest, WindowsTheMenusOpenLieOnTheScreen)
{
    const auto document = newDocument();
    ASSERT_NE(document, nullptr);
    const struct
    {
        const char *command;
        std::function<QWidget *()> window;
    } windows[] = {
        {"showDiaryWindow:", [] { return static_cast<QWidget *>(DiaryWindowController::sharedInstance().get()); }},
        {"showTrainingPlan:", [] { return MRTrainingPlanController::sharedInstance()->panel(); }},
        {"showAboutWindow:", [] { return static_cast<QWidget *>(AboutController::sharedInstance().get()); }},
        {"showTrackEditorPanel:", [] { return static_cast<QWidget *>(running().controller->trackEditorController()); }},
        {"showPreferencePanel:", [] { return static_cast<QWidget *>(PreferenceController::sharedInstance().get()); }},
    };
    for (const auto &entry : windows) {
        SCOPED_TRACE(entry.command);
        activate(document);
        QAction *item = controllerItem(QString::fromLatin1(entry.command));
        ASSERT_NE(item, nullptr);
        ASSERT_TRUE(choose(item));
        QWidget *window = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            window = entry.window();
            return window && window->isVisible();
        }));
        ASSERT_TRUE(drainMainQueues());
        EXPECT_TRUE(liesOnScreen(window));
        saveSettledShot(window, QStringLiteral("window-layout-") + QString::fromLatin1(entry.command).chopped(1));
        window->close();
    }

    // Preferences without a remembered place, as the first time: in the middle across the
    // screen, its frame's top on it.
    const auto preferences = PreferenceController::sharedInstance();
    ASSERT_TRUE(waitUntil([&] { return !preferences->QWidget::isVisible(); }));
    platform::UserDefaults::standard().removeObjectForKey(PreferencesOriginKey);
    activate(document);
    ASSERT_TRUE(choose(controllerItem(QStringLiteral("showPreferencePanel:"))));
    ASSERT_TRUE(waitUntil([&] { return preferences->QWidget::isVisible(); }));
    const QRect frame = preferences->frameGeometry();
    EXPECT_TRUE(liesOnScreen(preferences.get()));
    EXPECT_NEAR(frame.center().x(), screenArea().center().x(), 4);
    EXPECT_GT(frame.top(), screenArea().top());
    preferences->close();
}

// The training plan's window says what it is before a week is chosen.
TEST_F(WindowLayoutTest, TheTrainingPlanWindowIsTitledByItsName)
{
    ASSERT_TRUE(choose(controllerItem(QStringLiteral("showTrainingPlan:"))));
    MRTrainingPlanController *plan = MRTrainingPlanController::sharedInstance();
    ASSERT_TRUE(waitUntil([&] { return plan->panel()->isVisible(); }));
    ASSERT_TRUE(drainMainQueues());
    const QString title = plan->panel()->windowTitle();
    EXPECT_TRUE(title.startsWith(platform::Bundle::main().stringsTable(QStringLiteral("TrainingPlan")).value(QStringLiteral("panelTitle"))))
        << title.toStdString();
    EXPECT_TRUE(title.startsWith(QStringLiteral("Training Plan"))) << title.toStdString();
    plan->panel()->close();
}

// About, the inspector and the track editor have no menu bar of their own: Escape closes each,
// and so does the close key (Ctrl+W), as File ▸ Close closes a document window.
TEST_F(WindowLayoutTest, PanelsCloseWithEscapeAndTheCloseKey)
{
    const auto document = newDocument();
    ASSERT_NE(document, nullptr);
    const struct
    {
        const char *command;
        std::function<QWidget *()> window;
    } panels[] = {
        {"showAboutWindow:", [] { return static_cast<QWidget *>(AboutController::sharedInstance().get()); }},
        {"showInfoPane:", [] { return static_cast<QWidget *>(ModelInspectorController::sharedController().get()); }},
        {"showTrackEditorPanel:", [] { return static_cast<QWidget *>(running().controller->trackEditorController()); }},
    };
    const struct
    {
        const char *name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } keys[] = {{"Escape", Qt::Key_Escape, Qt::NoModifier}, {"Ctrl+W", Qt::Key_W, Qt::ControlModifier}};
    for (const auto &panel : panels) {
        for (const auto &key : keys) {
            SCOPED_TRACE(std::string(panel.command) + " " + key.name);
            activate(document);
            QAction *item = controllerItem(QString::fromLatin1(panel.command));
            if (!item)
                item = menuItem(QString::fromLatin1(panel.command));
            ASSERT_NE(item, nullptr);
            ASSERT_TRUE(choose(item));
            QWidget *window = nullptr;
            ASSERT_TRUE(waitUntil([&] {
                window = panel.window();
                return window && window->isVisible() && window->isActiveWindow();
            }));
            QWidget *target = window->focusWidget() ? window->focusWidget() : window;
            QTest::keyClick(target, key.key, key.modifiers);
            EXPECT_TRUE(waitUntil([&] {
                QWidget *now = panel.window();
                return !now || !now->isVisible();
            }));
        }
    }
}

// A new document whose left column opens on the tracks panel: nothing is shown as a course, so
// the graph pane below the map stays closed, and choosing the section tool does not move what
// the map shows under the pointer.
TEST_F(WindowLayoutTest, TheGraphPaneStaysClosedUnderTheTracksPanel)
{
    platform::UserDefaults::standard().setInteger(qint64(DocumentSourceController::TracksPanelIndex),
                                                  DocumentSourceController::IndexOfDefaultViewKey);
    const auto document = newDocument();
    ASSERT_NE(document, nullptr);
    auto *window = qobject_cast<MyDocumentWindow *>(document->documentWindow());
    ASSERT_NE(window, nullptr);
    MapView *map = document->mapView();
    ASSERT_TRUE(waitForWindowToSettle(document));
    EXPECT_TRUE(window->isWorkoutGraphCollapsed());
    EXPECT_FALSE(window->workoutGraphPane()->isVisible());
    saveSettledShot(window, QStringLiteral("window-layout-tracks-panel"));

    const QPoint aim(map->width() / 2, map->height() * 3 / 4);
    const GeoPoint before = placeAtMapPoint(map, aim);
    const int heightBefore = map->height();
    ASSERT_TRUE(choose(QStringLiteral("takeSelectedToolFrom:"), 4));
    ASSERT_EQ(map->interactionMode(), MapView::MVLayoutSectionMode);
    ASSERT_TRUE(drainMainQueues());
    clickMap(document, aim);
    ASSERT_TRUE(drainMainQueues());
    const GeoPoint after = placeAtMapPoint(map, aim);
    EXPECT_EQ(map->height(), heightBefore);
    EXPECT_NEAR(after.lat, before.lat, 1e-9);
    EXPECT_NEAR(after.lon, before.lon, 1e-9);
    EXPECT_TRUE(window->isWorkoutGraphCollapsed());
}

// A route shown in a new document opens the graph pane at its own height below the map: the map
// keeps most of the room, and the route's ends stay above the map's bottom bar.
TEST_F(WindowLayoutTest, TheGraphPaneOfANewRouteLeavesTheMapMostOfTheRoom)
{
    const auto document = newDocument();
    ASSERT_NE(document, nullptr);
    auto *window = qobject_cast<MyDocumentWindow *>(document->documentWindow());
    ASSERT_NE(window, nullptr);
    const auto route = addSelectedRoute(document, QStringLiteral("Ridge"));
    ASSERT_NE(route, nullptr);
    ASSERT_TRUE(waitUntil([&] { return !window->isWorkoutGraphCollapsed(); }));
    ASSERT_TRUE(waitForWindowToSettle(document));
    const QList<int> sizes = window->workingAreaSplitView()->sizes();
    ASSERT_EQ(sizes.size(), 2);
    EXPECT_GT(sizes[1], 0);
    // The graph's own height, not a share of the window.
    EXPECT_LE(sizes[1], 200) << sizes[0] << " / " << sizes[1];
    EXPECT_GT(sizes[0], 2 * sizes[1]) << sizes[0] << " / " << sizes[1];
    saveSettledShot(window, QStringLiteral("window-layout-route-graph"));
}
