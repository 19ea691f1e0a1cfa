#include "WindowSuite.h"

#include "Document/MRDocumentMap.h"
#include "Document/MRDocumentMessages.h"
#include "Document/PreferenceController.h"
#include "GeoViewPackage/MapView.h"
#include "HVActionToolbar.h"
#include "HVActionToolbarItem.h"
#include "HVDownloadManager3.h"
#include "HVTaskQueue.h"
#include "LocalHttpServer.h"
#include "MRModelController.h"
#include "MRWayPoint.h"
#include "SidePanels/LoadProgressViewController.h"
#include "SidePanels/LocationsBrowserController.h"
#include "SidePanels/ModelInspectorController.h"

#include "Platform/AppKit/Application.h"

#include <QAction>
#include <QDir>
#include <QImage>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

namespace ScreenshotTestsFile {

using namespace windowsuite;

// Pictures of the document window with its menu bar and an open menu, for a person to look at:
// written into the folder MORAVEL_SHOT_DIR names, skipped without it.
class ScreenshotTest : public WindowSuiteTest
{
protected:
    void SetUp() override
    {
        WindowSuiteTest::SetUp();
        folder = qEnvironmentVariable("MORAVEL_SHOT_DIR");
        if (folder.isEmpty())
            GTEST_SKIP() << "MORAVEL_SHOT_DIR not set";
        ASSERT_TRUE(QDir().mkpath(folder));
    }

    QString folder;
};

TEST_F(ScreenshotTest, TheDocumentWindowWithItsMenuBarAndAnOpenMenu)
{
    const auto document = newDocument();
    ASSERT_NE(document, nullptr);
    auto *window = qobject_cast<QMainWindow *>(document->documentWindow());
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(waitForWindowToSettle(document));
    const QPixmap windowPicture = window->grab();
    EXPECT_TRUE(windowPicture.save(QDir(folder).filePath(QStringLiteral("document-window.png"))));

    // Each top-level menu open under its title, drawn onto the window's picture.
    QMenuBar *bar = window->menuBar();
    ASSERT_NE(bar, nullptr);
    for (QAction *top : bar->actions()) {
        QMenu *menu = top->menu();
        if (!menu)
            continue;
        const QRect title = bar->actionGeometry(top);
        menu->popup(bar->mapTo(window, title.bottomLeft()));
        EXPECT_TRUE(waitUntil([menu] { return menu->isVisible(); }, 1000));
        EXPECT_TRUE(drainMainQueues(1));
        QImage picture = windowPicture.toImage();
        QPainter painter(&picture);
        painter.drawPixmap(bar->mapTo(window, title.bottomLeft()), menu->grab());
        painter.end();
        const QString name = QStringLiteral("menu-%1.png").arg(menu->title().toLower().remove(QLatin1Char(' ')));
        EXPECT_TRUE(picture.save(QDir(folder).filePath(name)));
        menu->hide();
    }

    // The preferences, as the Edit menu opens them.
    QAction *preferencesItem = controllerItem(QStringLiteral("showPreferencePanel:"));
    ASSERT_TRUE(choose(preferencesItem));
    QWidget *preferences = PreferenceController::sharedInstance().get();
    ASSERT_TRUE(waitUntil([&] { return preferences->isVisible(); }));
    EXPECT_TRUE(drainMainQueues());
    EXPECT_TRUE(preferences->grab().save(QDir(folder).filePath(QStringLiteral("preferences.png"))));
    preferences->close();
}

// The document window with its map at three zoom levels, each once its tiles have arrived.
TEST_F(ScreenshotTest, TheMapAtThreeZoomLevels)
{
    const auto document = newDocument();
    ASSERT_NE(document, nullptr);
    QWidget *window = document->documentWindow();
    MapView *map = document->mapView();
    ASSERT_NE(map, nullptr);
    // Fixed levels inside the map's range (0 to 11): a new document starts at the level a window
    // of an earlier test left ("lastZoomLevel"), from where a step up could leave the range.
    for (const long level : {3L, 6L, 9L}) {
        document->map().setSliderZoomLevel(MRDocumentMap::SliderZoomBase - double(level));
        ASSERT_TRUE(waitUntil([&] { return map->zoomLevel() == level; }));
        // The map reloads its tiles a moment after the last zoom; the picture waits for the base
        // layer to hold the level's tiles and for the queue to empty.
        EXPECT_TRUE(waitUntil(
            [&] {
                const auto &images = map->backgroundImages();
                return images && !images->isEmpty() && long((*images->begin())->zoomLevel()) == level
                       && !running().tiles->waitingForImages();
            },
            20000));
        // The repaint the last tile asked for is a posted event.
        EXPECT_TRUE(drainMainQueues());
        // What the window system was given to show, as the user sees it.
        const QPixmap shown = window->screen()->grabWindow(window->winId());
        EXPECT_TRUE(shown.save(QDir(folder).filePath(QStringLiteral("map-level-%1.png").arg(level))));
    }
}

// The way-point browser beside the map with two way points, one of them selected, and the
// inspector describing it.
TEST_F(ScreenshotTest, TheWayPointBrowserAndTheInspector)
{
    const auto document = newDocument();
    ASSERT_NE(document, nullptr);
    ASSERT_TRUE(choose(QStringLiteral("showLocationsBrowser:")));
    const auto browser = document->panelHost().locationsBrowser();
    ASSERT_NE(browser, nullptr);
    HVActionToolbarItem *add = nullptr;
    for (auto *item : browser->toolbarView()->items())
        if (item->identifier() == QLatin1String("addWayPoint"))
            add = item;
    ASSERT_NE(add, nullptr);
    for (const QPoint point : {QPoint(260, 220), QPoint(420, 320)}) {
        clickMap(document, point);
        browser->wayPointsTableView()->clearSelection();
        QTest::mouseClick(add, Qt::LeftButton, {}, add->rect().center());
    }
    ASSERT_EQ(wayPointCount(document), 2);
    document->modelController()->wayPoints().constLast()->setValueForKey(QStringLiteral("Old Mill"),
                                                                         QStringLiteral("name"));
    const auto inspector = ModelInspectorController::sharedController();
    ASSERT_NE(inspector, nullptr);
    // The inspector follows the selection a moment after it changes, through the shared task
    // queue under a signature of its own.
    const QString inspectorUpdate =
        QString::asprintf("%p_updatePanels", static_cast<const void *>(inspector.get()));
    const auto inspectorUpdated = [&] {
        return !HVTaskQueue::defaultMainQueue()->containsTaskWithSignature(inspectorUpdate);
    };
    EXPECT_TRUE(drainMainQueues(1));
    EXPECT_TRUE(waitUntil(inspectorUpdated));
    EXPECT_TRUE(waitForWindowToSettle(document));
    QWidget *window = document->documentWindow();
    EXPECT_TRUE(window->grab().save(QDir(folder).filePath(QStringLiteral("waypoint-browser.png"))));
    EXPECT_TRUE(inspector->grab().save(QDir(folder).filePath(QStringLiteral("inspector-waypoint.png"))));

    // The empty inspector.
    document->modelController()->setSelectionToNone();
    EXPECT_TRUE(drainMainQueues(1));
    EXPECT_TRUE(waitUntil(inspectorUpdated));
    EXPECT_TRUE(drainMainQueues());
    EXPECT_TRUE(inspector->grab().save(QDir(folder).filePath(QStringLiteral("inspector-empty.png"))));
    inspector->hideWindow(nullptr);
}

// The download overlay of the document window while a batch of downloads is loading.
TEST_F(ScreenshotTest, TheDownloadOverlayDuringABatch)
{
    const auto document = newDocument();
    ASSERT_NE(document, nullptr);
    auto *overlay = dynamic_cast<LoadProgressViewController *>(document->messages().loadProgressViewController().get());
    ASSERT_NE(overlay, nullptr);
    LocalHttpServer server;
    QTemporaryDir files;
    int finished = 0;
    for (int index = 0; index < 5; ++index) {
        const QString path = QStringLiteral("/shot%1").arg(index);
        LocalHttpServer::Route route;
        route.body = QByteArray(16, 'x');
        route.delayMs = index < 2 ? 3000 : 7000;
        server.setRoute(path, route);
        HVDownloadManager3::mainManager()->downloadURL(QUrl(server.address(path)),
                                                       files.filePath(QStringLiteral("shot%1").arg(index)), 0,
                                                       [&finished](const auto &...) { ++finished; });
    }
    ASSERT_TRUE(waitUntil([&] { return !overlay->progressBar()->isHidden(); }, 12000));
    QWidget *window = document->documentWindow();
    EXPECT_TRUE(window->grab().save(QDir(folder).filePath(QStringLiteral("download-overlay.png"))));
    waitUntil([&] { return finished == 5; }, 15000);
}

} // namespace ScreenshotTestsFile
