/*
 * Checks how a document prints its map: the level, area and tiles the print view gets, how long a
 * run waits for tiles, and how it ends. Three fixtures share one shape: a document with a route of
 * six points, a screen map view from mainMapViewOf, and a tile source installed for the whole
 * process. The first records requests on colour tiles, the second holds back local tiles under a
 * manual clock, and the third runs the program's pipeline against a local HTTP server. A run's
 * view is kept until documentDidPrint and deleted later by Qt, so the tests deliver deferred
 * deletions before they check that it has gone.
 */
#include "Document/MRDocumentPrinter.h"
#include "Document/MyDocument.h"
#include "Document/MRDocumentMap.h"

#include "SidePanelDoubles.h"

#include "AbstractMapServer.h"
#include "Bundle+MRKitAdditions.h"
#include "GeoTileURLBuilder.h"
#include "GeoViewPackage/ColourTilesServer.h"
#include "HVDownloadManager3.h"
#include "HVTaskQueue.h"
#include "HVUserDefaults.h"
#include "LocalHttpServer.h"
#include "MapViewTilesPipeline.h"
#include "OpenStreetMapServer.h"
#include "HVUsageStatistic.h"
#include "LocalTilesServer.h"
#include "ManualClockScope.h"
#include "Document/MRPrintMapWait.h"
#include "MapView.h"
#include "ModelTestSupport.h"
#include "MRModelController.h"
#include "MRRoute.h"
#include "TestSupport.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Clock.h"
#include "Platform/Net/NetworkReachability.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace MyDocumentPrintingTestsFile {

using namespace sidepaneldoubles;
using moraveltest::runMainLoopUntil;

// Collects errors instead of showing them, so that a test can assert that a run reported none and
// no dialog blocks it.
class PrintDocument : public MyDocument
{
public:
    static std::shared_ptr<PrintDocument> make()
    {
        // init runs on the finished object, so virtual calls made from it reach the overrides of
        // this class. Called from a base constructor they would not.
        auto document = std::make_shared<PrintDocument>();
        document->init();
        return document;
    }

    bool presentError(const platform::Error &error) override
    {
        errors << error;
        return false;
    }

    QList<platform::Error> errors;
};

// The colour tiles, remembering how many map views were alive at each request.
class WatchingTilesServer : public ColourTilesServer
{
public:
    std::optional<GeoImageSet> geoImagesForGeoRect(const GeoRect &geoRect, const GeoPoint &referencePoint,
                                                   long zoomLevel, long source, bool withPlaceholders) override
    {
        // The count is taken before the call is passed on, so it tells which views existed when
        // the request arrived, whatever the base class does with it afterwards.
        viewsAtRequest.append(mapViewCount());
        return ColourTilesServer::geoImagesForGeoRect(geoRect, referencePoint, zoomLevel, source, withPlaceholders);
    }
    std::optional<GeoImageSet> geoImagesFromSynchronousCacheForGeoRect(const GeoRect &geoRect, long zoomLevel,
                                                                       long source) override
    {
        // Kept apart from the other list because the print first looks in the cache and then asks
        // in earnest, and the tests check the first entry of both.
        viewsAtCacheRequest.append(mapViewCount());
        return ColourTilesServer::geoImagesFromSynchronousCacheForGeoRect(geoRect, zoomLevel, source);
    }

    static int mapViewCount()
    {
        int count = 0;
        // Goes over all widgets of the application, hidden ones and those still waiting for their
        // deferred deletion included. The absolute number therefore depends on what is alive, and
        // tests compare it with a count taken beforehand. The comparison adds 1 for a MapView or a
        // subclass and 0 for anything else.
        for (QWidget *widget : QApplication::allWidgets())
            count += qobject_cast<MapView *>(widget) != nullptr;
        return count;
    }

    QList<int> viewsAtRequest;
    QList<int> viewsAtCacheRequest;
};

MRTrack::TrackPoints pointsNorth(int count)
{
    // Both coordinates grow, so the bounds have a width and a height. Six points run from 8.500,
    // 47.300 to 8.510, 47.315, which puts the middle of the bounds at 8.505, 47.3075.
    MRTrack::TrackPoints points;
    for (int i = 0; i < count; ++i)
        points.append(MRTrackPoint::trackPointWithGeoPosition(modeltest::geoPoint(8.5 + 0.002 * i, 47.30 + 0.003 * i, 400)));
    return points;
}

// The main map view of a print document, over its model, showing the place at the level.
std::unique_ptr<MapView> mainMapViewOf(MyDocument &document, const QRectF &frame, const GeoPoint &centre, long zoomLevel)
{
    auto view = std::make_unique<MapView>();
    // The identifier marks the view as the document's main one. The caller owns the view and must
    // detach it from the document before destroying it, since setMapView is given a raw pointer.
    view->setIdentifier(MyDocument::MainDocumentMapViewIdentifier);
    view->setModelController(document.modelController());
    view->setFrame(frame);
    view->setCenterGeoPoint(centre);
    view->setZoomLevel(zoomLevel);
    return view;
}

// A document whose map shows a network of one route over colour tiles.
class MyDocumentPrintingTest : public ::testing::Test
{
public:
    void SetUp() override
    {
        previousMainBundle = platform::Bundle::main().name();
        platform::Bundle::setMainBundleName(QStringLiteral("Moravel"));
        // Installed before the view exists, so that its first requests already go to the recording
        // server. The fixture keeps its own pointer to read the lists.
        MapViewTilesServer::install(tiles);
        document = PrintDocument::make();
        model = document->modelController();
        route = MRRoute::routeWithTrackPoints(pointsNorth(6));
        route->setName(QStringLiteral("North"));
        model->addRoute(route);
        // Level 5 on the screen means level 4 in print. The centre's latitude, 47.307, is slightly
        // off the middle of the route, 47.3075, so a print centred on the screen can be told from
        // one centred on the route.
        view = mainMapViewOf(*document, QRectF(0, 0, 800, 600), modeltest::geoPoint(8.505, 47.307), 5);
        view->updateDisplayGeoRect();
        document->setMapView(view.get());
        document->panelHost().setPaneController(std::make_shared<PaneStackDouble>());
    }

    void TearDown() override
    {
        // Ends a run that a test left open, as those do that call printView without endRun. It
        // comes before the document and the screen view go.
        document->printer().documentDidPrint(false);
        document->map().setPreviewRoute(nullptr);
        // The document holds the address of a view that the fixture owns, so it has to let go of
        // it before view.reset() destroys the view.
        document->setMapView(nullptr);
        document->dispose();
        view->dispose();
        view.reset();
        // Views dropped above are deleted here, while the tile server is still installed, and do
        // not linger into the count of the next test.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        MapViewTilesServer::install(nullptr);
        platform::Bundle::setMainBundleName(previousMainBundle);
    }

    // The run ends; the dropped view goes with the next turn of the loop.
    void endRun()
    {
        document->printer().documentDidPrint(true);
        // Qt carries out deleteLater when control returns to an event loop, and a test body has
        // none to return to. Delivering the deferred deletions by hand makes the view go now.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    QString previousMainBundle;
    std::shared_ptr<WatchingTilesServer> tiles = std::make_shared<WatchingTilesServer>();
    std::shared_ptr<PrintDocument> document;
    std::shared_ptr<MRModelController> model;
    std::shared_ptr<MRRoute> route;
    std::unique_ptr<MapView> view;
};

TEST_F(MyDocumentPrintingTest, ThePrintShowsOneLevelMoreDetailDownToLevelThree)
{
    // The expected level is the screen's minus one, but never under 3: 9 gives 8, 5 gives 4, 4
    // gives 3, and 0 and 2 are raised to 3. Level 3 stays as it is because 2 would be under the
    // limit.
    const struct
    {
        long screen;
        long printed;
    } cases[] = {{0, 3}, {2, 3}, {3, 3}, {4, 3}, {5, 4}, {9, 8}, {11, 10}};
    for (const auto &c : cases) {
        view->setZoomLevel(c.screen);
        // Makes sure the view took the level unchanged. If it had limited the value, the row would
        // test another case than it names.
        ASSERT_EQ(view->zoomLevel(), c.screen);
        MapView *printed = document->printer().printView();
        ASSERT_NE(printed, nullptr);
        EXPECT_EQ(printed->zoomLevel(), c.printed) << c.screen;
        // Without the end of the run the next printView would hand back the same view, still at
        // the level of the previous row.
        endRun();
    }
}

TEST_F(MyDocumentPrintingTest, ARunKeepsItsViewAndTheNextRunBuildsANewOne)
{
    // The QPointer turns null when the view is destroyed, which lets the test see the deletion
    // without touching freed memory.
    QPointer<MapView> first = document->printer().printView();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(document->printer().printView(), first.data());
    EXPECT_EQ(document->printer().printView(), first.data());
    endRun();
    EXPECT_TRUE(first.isNull());

    // The new screen level tells the second view from the first: 8 instead of 4. Comparing
    // addresses would not do, as a new object may land where the deleted one was.
    view->setZoomLevel(9);
    MapView *second = document->printer().printView();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->zoomLevel(), 8);
}

TEST_F(MyDocumentPrintingTest, ADisposedDocumentTakesAnUnfinishedRunsViewAlong)
{
    QPointer<MapView> printed = document->printer().printView();
    ASSERT_NE(printed, nullptr);
    // Nobody has called documentDidPrint here, so dispose alone has to drop the view. TearDown
    // later ends the run and disposes again, so both calls must also work on a disposed document.
    document->dispose();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(printed.isNull());
}

TEST_F(MyDocumentPrintingTest, TheActiveRouteIsPrintedOverWholeTilesAskedForFirst)
{
    document->map().setPreviewRoute(route);
    ASSERT_EQ(document->map().activeRouteFromTrackContainer(), route);
    // Setting up the screen view and the preview may have asked for tiles already. The lists start
    // empty here so that their first entries belong to the print.
    tiles->requests.clear();
    tiles->viewsAtRequest.clear();
    tiles->viewsAtCacheRequest.clear();
    const int viewsBefore = WatchingTilesServer::mapViewCount();

    MapView *printed = document->printer().printView();
    ASSERT_NE(printed, nullptr);
    EXPECT_EQ(printed->identifier(), QStringLiteral("DocumentPrintMapView"));
    EXPECT_EQ(printed->preview().previewRoute(), route);
    EXPECT_EQ(printed->zoomLevel(), 4);

    // The tiles of the print level were asked for, from the cache and then without placeholders,
    // while the print view did not exist yet.
    ASSERT_FALSE(tiles->viewsAtCacheRequest.isEmpty());
    // The count equals the one taken before printView, so the print view was not there yet. Just
    // the first entry is compared, because later requests may come from the print view itself.
    EXPECT_EQ(tiles->viewsAtCacheRequest.first(), viewsBefore);
    ASSERT_FALSE(tiles->requests.isEmpty());
    EXPECT_EQ(tiles->requests.first().zoomLevel, 4);
    EXPECT_FALSE(tiles->requests.first().withPlaceholders);
    EXPECT_EQ(tiles->viewsAtRequest.first(), viewsBefore);

    // The frame covers whole tiles of that level around the route's bounds, its centre is theirs.
    EXPECT_GT(printed->width(), 0);
    // Zero is a multiple of 256 too, which is why the width is first checked to be above zero.
    EXPECT_EQ(printed->width() % 256, 0);
    EXPECT_EQ(printed->height() % 256, 0);
    const GeoRect bounds = route->geoBounds();
    // The centre is worked out from the route's own bounds, not from the screen's centre, so a
    // print that merely copied the screen would fail on the latitude.
    EXPECT_NEAR(printed->centerGeoPoint().lon, (bounds.botLeft.lon + bounds.topRight.lon) / 2, 1e-9);
    EXPECT_NEAR(printed->centerGeoPoint().lat, (bounds.botLeft.lat + bounds.topRight.lat) / 2, 1e-9);
}

TEST_F(MyDocumentPrintingTest, WithoutARouteTheVisibleMapIsPrinted)
{
    // Nothing in SetUp makes the route active: it is in the model, but it is neither the preview
    // route nor selected in a browser. This condition is what sends the printer to the visible
    // area.
    ASSERT_EQ(document->map().activeRouteFromTrackContainer(), nullptr);
    const GeoRect visible = view->visibleGeoRect();
    MapView *printed = document->printer().printView();
    ASSERT_NE(printed, nullptr);
    EXPECT_EQ(printed->preview().previewRoute(), nullptr);
    EXPECT_NEAR(printed->centerGeoPoint().lon, (visible.botLeft.lon + visible.topRight.lon) / 2, 1e-9);
    EXPECT_NEAR(printed->centerGeoPoint().lat, (visible.botLeft.lat + visible.topRight.lat) / 2, 1e-9);
}

TEST_F(MyDocumentPrintingTest, APrintedPDFHasOnePageOfTheDocumentsPaper)
{
    document->map().setPreviewRoute(route);
    QTemporaryDir folder;
    const QString pdf = folder.filePath(QStringLiteral("route.pdf"));
    bool finished = false;
    bool printed = false;
    // The URL in the settings sends the output to a file and false leaves out the panel. The
    // answer comes through the completion, so the test keeps the main loop running until finished
    // is set, and printed then holds the result.
    document->printDocumentWithSettings({{QStringLiteral("NSJobSavingURL"), QUrl::fromLocalFile(pdf)}}, false,
                                        [&](bool success) {
                                            finished = true;
                                            printed = success;
                                        });
    ASSERT_TRUE(runMainLoopUntil([&] { return finished; }));
    ASSERT_TRUE(printed);
    EXPECT_TRUE(document->errors.isEmpty());

    QProcess info;
    // Needs the pdfinfo program on the search path. If it cannot be started, waitForFinished
    // returns false and the test stops here.
    info.start(QStringLiteral("pdfinfo"), {pdf});
    ASSERT_TRUE(info.waitForFinished(20000));
    ASSERT_EQ(info.exitCode(), 0) << info.readAllStandardError().toStdString();
    const QString text = QString::fromUtf8(info.readAllStandardOutput());
    // The line break after the 1 belongs to the pattern: without it 10 or 12 pages would match as
    // well.
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n")))) << text.toStdString();
    // A4 portrait, the default paper of the document's print info.
    const QRegularExpressionMatch size =
        QRegularExpression(QStringLiteral("Page size:\\s+([0-9.]+) x ([0-9.]+) pts")).match(text);
    ASSERT_TRUE(size.hasMatch()) << text.toStdString();
    // A4 is 210 by 297 mm, which is 595.3 by 841.9 points at 72 points to the inch. One point of
    // tolerance leaves room for rounding, yet swapped sides would fail.
    EXPECT_NEAR(size.captured(1).toDouble(), 595.3, 1.0);
    EXPECT_NEAR(size.captured(2).toDouble(), 841.9, 1.0);
}

TEST_F(MyDocumentPrintingTest, ThePrintPanelReachesThePageSetupAndEndsTheRun)
{
    const auto statistic = HVUsageStatistic::sharedInstance();
    // The statistic is one object for the whole process, so its switch is remembered and put back.
    // It has to be on before the panel is made, or the count checked below would not grow.
    const bool wasEnabled = statistic->isEnabled();
    statistic->setEnabled(true);
    platform::Error error;
    QPointer<QPrintDialog> panel = document->printer().printOperationWithSettings({}, &error);
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->testOption(QAbstractPrintDialog::PrintShowPageSize));
    EXPECT_EQ(statistic->countForCategory(QStringLiteral("OP")), 1u);
    statistic->setEnabled(wasEnabled);
    // Taken while the panel is open, so this is the view of the current run. The pointer shows
    // below whether cancelling lets it go.
    QPointer<MapView> printed = document->printer().printView();
    ASSERT_NE(printed, nullptr);

    EXPECT_EQ(panel->printer()->pageLayout().pageSize().id(), document->printInfo().pageLayout.pageSize().id());

    // Cancelling the panel ends the run as printing does.
    panel->open();
    ASSERT_TRUE(runMainLoopUntil([&] { return panel->isVisible(); }));
    panel->reject();
    EXPECT_TRUE(runMainLoopUntil([&] { return panel.isNull(); }));
    // The view may be dropped some turns after the panel has gone, so the deferred deletions are
    // delivered in every turn of the wait and not just once.
    EXPECT_TRUE(runMainLoopUntil([&] {
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return printed.isNull();
    }));
    EXPECT_TRUE(document->errors.isEmpty());
}

// ---- Waiting for the print's tiles ----

// The document of the fixture above over local tiles that the test holds back, and a task queue
// on a manual clock, so that the wait's limit passes only when the test says so.
class MyDocumentPrintWaitTest : public ::testing::Test
{
public:
    void SetUp() override
    {
        // What earlier tests left runs on the real clock, before this test's clock stands still.
        HVTaskQueue::defaultMainQueue()->waitAllTasksDone();
        // The clock is an optional so that it can start here, after the queue has been emptied. A
        // plain member would already stand still while the old tasks wait for their time.
        clock.emplace();
        previousMainBundle = platform::Bundle::main().name();
        platform::Bundle::setMainBundleName(QStringLiteral("Moravel"));
        tiles = LocalTilesServer::installNew();
        document = PrintDocument::make();
        route = MRRoute::routeWithTrackPoints(pointsNorth(6));
        document->modelController()->addRoute(route);
        // Screen level 6 makes the print use level 5, the level that the test holds back below.
        // Changing one of the two means changing the other.
        view = mainMapViewOf(*document, QRectF(0, 0, 800, 600), modeltest::geoPoint(8.505, 47.307), 6);
        view->updateDisplayGeoRect();
        document->setMapView(view.get());
        document->panelHost().setPaneController(std::make_shared<PaneStackDouble>());
        document->map().setPreviewRoute(route);
        // The coarser tiles a map shows under missing ones are at hand; the print's are not.
        tiles->preloadGeoRect(HVMakeGeoRectWithGeoPoints(modeltest::geoPoint(6.5, 45.3), modeltest::geoPoint(10.5, 49.3)), 8);
        // The hold must be in place before a test prints. Tiles of other levels pass, so the
        // screen's own level 6 is not stopped.
        tiles->holdTiles([](const LocalTilesServer::Tile &tile) { return tile.level == 5; });
    }

    void TearDown() override
    {
        // Lets the held tiles through first, so that no load is still stuck when the view and the
        // server are taken down.
        tiles->holdTiles(nullptr);
        document->printer().documentDidPrint(false);
        document->map().setPreviewRoute(nullptr);
        document->setMapView(nullptr);
        document->dispose();
        view->dispose();
        view.reset();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        MapViewTilesServer::install(nullptr);
        platform::Bundle::setMainBundleName(previousMainBundle);
        // The manual clock goes last: whatever the steps above still trigger runs on it and not on
        // real time.
        clock.reset();
    }

    // Prints into a PDF without the panel, as a script does; the completion's answer lands in
    // printed.
    void print()
    {
        document->printDocumentWithSettings({{QStringLiteral("NSJobSavingURL"), QUrl::fromLocalFile(pdf)}}, false,
                                            [this](bool success) { printed = success; });
    }
    void advance(double seconds)
    {
        // Moving the clock does not by itself make the queue look for due work, so the queue is
        // updated right after.
        clock->advanceSeconds(seconds);
        HVTaskQueue::defaultMainQueue()->updateFromTimer();
    }
    // Runs what the main loop has queued: the tiles that are not held load one per turn.
    static void settle() { moraveltest::runMainLoopUntil([] { return false; }, 50); }

    std::optional<ManualClockScope> clock;
    QString previousMainBundle;
    QTemporaryDir folder;
    // Built from folder, which therefore has to be declared before it: members are initialised in
    // the order of their declaration.
    QString pdf = folder.filePath(QStringLiteral("route.pdf"));
    // Empty as long as the completion has not been called, then its answer. The tests can thus
    // tell a print that is still waiting from one that was given up.
    std::optional<bool> printed;
    std::shared_ptr<LocalTilesServer> tiles;
    std::shared_ptr<PrintDocument> document;
    std::shared_ptr<MRRoute> route;
    std::unique_ptr<MapView> view;
};

TEST_F(MyDocumentPrintWaitTest, APrintWaitsForItsLevelsTilesAndPrintsWhenTheyHaveArrived)
{
    print();
    settle();
    EXPECT_FALSE(printed.has_value());
    EXPECT_FALSE(QFileInfo::exists(pdf));
    // The run is still open, so this returns the view that is waiting and does not start a second
    // print. With level 5 held, none of its tiles is done, while the total above zero shows that
    // it does need some.
    MapView *printView = document->printer().printView();
    ASSERT_NE(printView, nullptr);
    EXPECT_EQ(MRPrintMapWait::tilesOfView(printView).done, 0);
    EXPECT_GT(MRPrintMapWait::tilesOfView(printView).all, 0);
    // The print never asks for the coarser level, and has none of it to draw.
    for (const LocalTilesServer::Tile &tile : tiles->queuedTiles())
        EXPECT_EQ(tile.level, 5);
    EXPECT_FALSE(printView->lowresImages().has_value());

    // The clock is not moved in this test, so it is the arrival of the tiles that ends the wait,
    // not the limit.
    tiles->holdTiles(nullptr);
    ASSERT_TRUE(runMainLoopUntil([&] { return printed.has_value(); }));
    EXPECT_TRUE(*printed);
    EXPECT_GT(QFileInfo(pdf).size(), 0);
    EXPECT_TRUE(document->errors.isEmpty());
}

TEST_F(MyDocumentPrintWaitTest, APrintWhoseTilesDoNotComePrintsOnceItsLimitHasPassed)
{
    print();
    settle();
    // Stops one second short of the limit, where nothing may be printed yet. The 1.5 seconds added
    // below go half a second past it.
    advance(MRPrintMapWait::WaitLimit - 1);
    settle();
    EXPECT_FALSE(printed.has_value());
    advance(1.5);
    ASSERT_TRUE(runMainLoopUntil([&] { return printed.has_value(); }));
    // Running out of time still counts as a success: the PDF is written with the tiles that are
    // there.
    EXPECT_TRUE(*printed);
    EXPECT_GT(QFileInfo(pdf).size(), 0);
}

TEST_F(MyDocumentPrintWaitTest, CancellingTheWaitOrClosingTheDocumentPrintsNothing)
{
    // Cancelling has to come first, because the second round disposes the document and nothing
    // could be printed with it afterwards.
    for (const bool close : {false, true}) {
        // Clears the answer of the previous round, which would otherwise look like the answer of
        // this one.
        printed.reset();
        print();
        settle();
        ASSERT_FALSE(printed.has_value());
        if (close) {
            document->dispose();
        } else {
            QProgressDialog *panel = nullptr;
            // The panel may take some turns of the loop to appear. It is looked up by its object
            // name among the top-level windows, and a hidden one does not count.
            ASSERT_TRUE(runMainLoopUntil([&] {
                for (QWidget *widget : QApplication::topLevelWidgets())
                    if (widget->objectName() == MRPrintMapWait::PanelName && widget->isVisible())
                        panel = qobject_cast<QProgressDialog *>(widget);
                return panel != nullptr;
            }));
            // The panel's Cancel button, as the user presses it.
            auto *button = panel->findChild<QPushButton *>();
            ASSERT_NE(button, nullptr);
            button->click();
        }
        // The completion must be called even though nothing is printed, with false as its answer
        // and without an error: giving up is not a failure.
        ASSERT_TRUE(runMainLoopUntil([&] { return printed.has_value(); })) << close;
        EXPECT_FALSE(*printed) << close;
        EXPECT_FALSE(QFileInfo::exists(pdf)) << close;
        EXPECT_TRUE(document->errors.isEmpty()) << close;
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// ---- Tiles from a tile server on 127.0.0.1 ----

// The program's tile pipeline, remembering how many map views were alive at each request.
class WatchingPipeline : public MapViewTilesPipeline
{
public:
    std::optional<GeoImageSet> geoImagesForGeoRect(const GeoRect &geoRect, const GeoPoint &referencePoint,
                                                   long zoomLevel, long source, bool withPlaceholders) override
    {
        // Level and view count are stored as a pair before the request goes on, so one comparison
        // shows that the print level was asked for while no print view existed.
        asked.append({zoomLevel, WatchingTilesServer::mapViewCount()});
        return MapViewTilesPipeline::geoImagesForGeoRect(geoRect, referencePoint, zoomLevel, source, withPlaceholders);
    }
    QList<QPair<long, int>> asked;
};

// The print asks the program's pipeline, which loads OpenStreetMap tiles from the local server;
// the tile cache lives in the test's own folders, the task queue runs on a manual clock.
class MyDocumentPrintTilesTest : public ::testing::Test
{
public:
    void SetUp() override
    {
        // Work left by earlier tests has to finish on the real clock. Once the manual clock is
        // installed, time moves only when a test moves it.
        HVTaskQueue::defaultMainQueue()->waitAllTasksDone();
        platform::Clock::install(clock);
        previousMainBundle = platform::Bundle::main().name();
        platform::Bundle::setMainBundleName(QStringLiteral("Moravel"));
        // The folders are forgotten before the application name changes, so that the paths asked
        // for below are worked out for this test's own name.
        MRKitAdditions::detail::resetBundleFoldersForTesting();
        MRKitAdditions::setApplicationName(platform::Bundle::main(), QStringLiteral("PrintTilesTestApp"));
        AbstractMapServerTesting::resetPathToRootCacheDirectory();
        cacheFolder = QDir(MRKitAdditions::applicationCacheFolder(platform::Bundle::main())).filePath("MapViewTiles");
        // Tiles left by an earlier run would be found on disk, and the server would then never see
        // the requests the test waits for.
        QDir(cacheFolder).removeRecursively();
        HVDownloadManager3::mainManager()->drain();
        // Makes the result independent of whether the machine has a network; the servers are local
        // anyway.
        platform::NetworkReachability::simulate(platform::kSCNetworkReachabilityFlagsReachable);
        server.serveZXYTiles(QStringLiteral("/osm"));
        defaults()->setString(server.address(QStringLiteral("/osm")), GeoTileURLBuilder::OpenStreetMapBaseAddressKey);
        defaults()->removeObjectForKey(OpenStreetMapServer::TileSourceDefaultsKey);
        defaults()->setInteger(MRMapOpenStreetMapQuality, MapViewTilesPipeline::DownloadQualityDefaultsKey);
        // No contour overlays, and hill shading from a second local server: their tiles would
        // otherwise be asked of outside hosts.
        defaults()->setBool(false, MyDocument::MapShowContourQualityDefault);
        hillshadingServer.serveZXYTiles(QStringLiteral("/hillshading"));
        defaults()->setString(hillshadingServer.address(QString()), GeoTileURLBuilder::HikeBikeMapBaseAddressKey);
        // Created after the addresses have been written to the defaults, so that it starts out
        // with the local server.
        OpenStreetMapServer::install(std::make_shared<OpenStreetMapServer>());
        MapViewTilesServer::install(pipeline);
        moraveltest::runMainLoopFor(5);

        document = PrintDocument::make();
        route = MRRoute::routeWithTrackPoints(pointsNorth(6));
        document->modelController()->addRoute(route);
        // The screen shows another place, so that the route's tiles come only from the print.
        view = mainMapViewOf(*document, QRectF(0, 0, 400, 300), modeltest::geoPoint(2.35, 48.85), 5);
        document->setMapView(view.get());
        document->map().setPreviewRoute(route);
    }

    void TearDown() override
    {
        document->printer().documentDidPrint(false);
        document->map().setPreviewRoute(nullptr);
        document->setMapView(nullptr);
        document->dispose();
        view->dispose();
        view.reset();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        MapViewTilesServer::install(nullptr);
        // Stalled answers are released before the downloads are cancelled, so that the count
        // awaited below can reach zero.
        server.setDefaultTileBehaviour({});
        server.releaseStalledTiles();
        HVDownloadManager3::mainManager()->cancel();
        runMainLoopUntil([] { return HVDownloadManager3::mainManager()->count() == 0; });
        HVDownloadManager3::mainManager()->drain();
        OpenStreetMapServer::install(nullptr);
        // The local addresses are removed only now that the downloads have ended. Removed earlier,
        // a late request could go to the regular address.
        defaults()->removeObjectForKey(GeoTileURLBuilder::OpenStreetMapBaseAddressKey);
        defaults()->removeObjectForKey(MapViewTilesPipeline::DownloadQualityDefaultsKey);
        defaults()->removeObjectForKey(MyDocument::MapShowContourQualityDefault);
        defaults()->removeObjectForKey(GeoTileURLBuilder::HikeBikeMapBaseAddressKey);
        platform::NetworkReachability::endSimulation();
        QDir(cacheFolder).removeRecursively();
        AbstractMapServerTesting::resetPathToRootCacheDirectory();
        MRKitAdditions::detail::resetBundleFoldersForTesting();
        platform::Bundle::setMainBundleName(previousMainBundle);
        // The real clock returns last, after the steps that may still queue or cancel work.
        platform::Clock::install(nullptr);
    }

    static const std::shared_ptr<HVUserDefaults> &defaults() { return HVUserDefaults::standardUserDefaults(); }

    std::shared_ptr<platform::ManualClock> clock = std::make_shared<platform::ManualClock>();
    QString previousMainBundle;
    QString cacheFolder;
    LocalHttpServer server;
    LocalHttpServer hillshadingServer;
    std::shared_ptr<WatchingPipeline> pipeline = std::make_shared<WatchingPipeline>();
    std::shared_ptr<PrintDocument> document;
    std::shared_ptr<MRRoute> route;
    std::unique_ptr<MapView> view;
};

TEST_F(MyDocumentPrintTilesTest, ThePrintLevelsTilesAreLoadedFromTheTileServerBeforeTheViewExists)
{
    // Building the document and the screen view may already have asked the pipeline, so the list
    // starts afresh for the print.
    pipeline->asked.clear();
    const int viewsBefore = WatchingTilesServer::mapViewCount();
    ASSERT_NE(document->printer().printView(), nullptr);
    ASSERT_FALSE(pipeline->asked.isEmpty());
    // The screen is at level 5, so the print's first request is for level 4, made with no more
    // views alive than before.
    EXPECT_EQ(pipeline->asked.first(), (QPair<long, int>{4, viewsBefore}));

    // Tiles of the printed area come from the server (at the print level, or a coarser one that
    // the pipeline cuts up; the server counts its levels from 18 down): the route's tiles and the
    // margin's ring around them. The pipeline asks for a few tiles at a time, so under load the
    // first ones asked may be any of these.
    const GeoRect bounds = route->geoBounds();
    const auto ofPrintedArea = [&](const QString &tile) {
        const QStringList parts = tile.split(QLatin1Char('/'));
        if (parts.size() != 3)
            return false;
        // A tile is named level/column/row in the server's own count. A request that begins with
        // 14 is for level 18 - 14 = 4, the print level, and 13 is the coarser level 5.
        const long level = 18 - parts.at(0).toLong();
        const CGPoint first = AbstractMapServer::tileCoordinateForGeoPoint(bounds.botLeft, level);
        const CGPoint last = AbstractMapServer::tileCoordinateForGeoPoint(bounds.topRight, level);
        const qint64 x = parts.at(1).toLongLong();
        const qint64 y = parts.at(2).toLongLong();
        // Minimum and maximum make the test independent of the direction in which the rows are
        // counted. The one tile added on each side is the margin's ring: columns 10 to 11 accept 9
        // to 12.
        return x >= qint64(std::min(first.x, last.x)) - 1 && x <= qint64(std::max(first.x, last.x)) + 1
               && y >= qint64(std::min(first.y, last.y)) - 1 && y <= qint64(std::max(first.y, last.y)) + 1;
    };
    // The clock follows real time: a clock that ran ahead of the threads would time out the
    // downloads before a busy machine got to send them.
    QElapsedTimer elapsed;
    elapsed.start();
    const bool loaded = runMainLoopUntil([&] {
        // With 120 ms of real time gone and the manual clock at 100 ms, it moves on by 20 ms. A
        // negative difference is ignored, so the clock is never turned back.
        const std::int64_t behind = elapsed.nsecsElapsed() - clock->monotonicNanoseconds();
        if (behind > 0)
            clock->advanceNanoseconds(behind);
        for (const QString &tile : server.requestedTiles())
            if (ofPrintedArea(tile))
                return true;
        return false;
    }, 20000);
    EXPECT_TRUE(loaded) << server.requestedTiles().join(QLatin1Char(' ')).toStdString();
}

} // namespace MyDocumentPrintingTestsFile
