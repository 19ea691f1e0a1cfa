#include "WindowSuite.h"

#include "Document/MRDocumentMap.h"
#include "ClosedPort.h"
#include "HVNetworkMonitor.h"
#include "ShotSupport.h"

#include "Converter/AbstractMapServer.h"
#include "Converter/OpenStreetMapServer.h"
#include "Document/MRDocumentPrinter.h"
#include "Document/MRPrintMapWait.h"
#include "GeoViewPackage/MapView.h"
#include "GeoViewPackage/MapViewTilesPipeline.h"
#include "SidePanels/DocumentStackedPaneController.h"
#include "SidePanels/MapSettingsPanelController.h"

#include "GeoTileURLBuilder.h"
#include "HVDownloadManager3.h"
#include "LocalHttpServer.h"
#include "OpenStreetMapGeoSource.h"
#include "UserDefaultScope.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Net/NetworkReachability.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHostAddress>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QScreen>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <memory>

namespace TileServerWindowTestsFile {

using namespace windowsuite;

// A tile of a map view: its name on the tile server ("z/x/y") and the y-up view point of
// the middle of its part in the view.
struct ViewTile
{
    QString name;
    CGPoint middle;
};

QList<ViewTile> tilesOfView(MapView *view)
{
    QList<ViewTile> tiles;
    QSet<QString> seen;
    const CGRect bounds = CGRectMake(0, 0, view->width(), view->height());
    const long level = view->zoomLevel();
    for (double x = 1; x < view->width(); x += 64) {
        for (double y = 1; y < view->height(); y += 64) {
            const GeoPoint place = view->geoPointForScreenPoint(CGPoint{x, y});
            const GeoRect tile = AbstractMapServer::integralGeoRectForGeoPoint(place, level);
            const CGPoint grid = AbstractMapServer::tileCoordinateForGeoPoint(HVGeoRectGetCenter(tile), level);
            const QString name = QStringLiteral("%1/%2/%3").arg(18 - level).arg(qint64(grid.x)).arg(qint64(grid.y));
            if (seen.contains(name))
                continue;
            seen.insert(name);
            const CGRect shown = CGRectIntersection(CGRectStandardize(view->screenRectForGeoRect(tile)), bounds);
            // Tiles the frame cuts to a sliver, and the strip of the legend along the bottom, are
            // left out.
            if (CGRectGetWidth(shown) >= 24 && CGRectGetHeight(shown) >= 24 && CGRectGetMidY(shown) > 30)
                tiles.append({name, CGPoint{CGRectGetMidX(shown), CGRectGetMidY(shown)}});
        }
    }
    return tiles;
}

// A user's map with the program's own tile pipeline, its OpenStreetMap tiles from a tile server
// on 127.0.0.1 that the test makes answer, answer slowly, fail or not be there at all. No
// contour overlays; the hill shading asked of the same server, which has none (nothing leaves
// the machine, and the tiles show their own colours).
class TileServerWindowTest : public WindowSuiteTest
{
protected:
    void SetUp() override
    {
        WindowSuiteTest::SetUp();
        server.serveZXYTiles(QStringLiteral("/osm"));
        QDir(AbstractMapServer::pathToRootCacheDirectory()).removeRecursively();
        HVDownloadManager3::mainManager()->drain();
        platform::NetworkReachability::simulate(platform::kSCNetworkReachabilityFlagsReachable);
        ASSERT_TRUE(waitUntil(
            [] { return HVNetworkMonitor::sharedMonitor()->state() == HVNetworkMonitorStateReachable; }));
        MapViewTilesServer::install(pipeline);
        // The suite's tile server forgets what the maps of the launch and of earlier tests still
        // wait for. Each tile it loads would make every map walk this test's pipeline, and each
        // walk puts the pipeline's next pass off: its tiles would be asked for only once the other
        // server's queue has run dry.
        running().tiles->cancelLoading(true);
    }

    void TearDown() override
    {
        WindowSuiteTest::TearDown();
        MapViewTilesServer::install(running().tiles);
        server.setDefaultTileBehaviour({});
        server.releaseStalledTiles();
        HVDownloadManager3::mainManager()->cancel();
        waitUntil([] { return HVDownloadManager3::mainManager()->count() == 0; });
        HVDownloadManager3::mainManager()->drain();
        platform::NetworkReachability::endSimulation();
        QDir(AbstractMapServer::pathToRootCacheDirectory()).removeRecursively();
    }

    // The tiles' address ("http://host:port/osm"), as the settings file gives it.
    void setTileAddress(const QString &address)
    {
        osmAddress.reset();
        osmAddress = std::make_unique<UserDefaultScope>(GeoTileURLBuilder::OpenStreetMapBaseAddressKey, address);
    }

    // Whether the map shows tiles of its own level that came from the server.
    static bool showsOwnTiles(MapView *map)
    {
        const auto &images = map->backgroundImages();
        const auto server = MapViewTilesServer::sharedServer();
        return images && std::any_of(images->begin(), images->end(), [&](const GeoImagePtr &image) {
                   return image && !server->isPlaceholderGeoImage(image) && long(image->zoomLevel()) == map->zoomLevel();
               });
    }

    // Whether the map shows a tile of its level from the server for every tile of its view, and
    // no placeholder of a failed one: what a user sees as a map drawn whole. Names what it lacks.
    static bool showsEveryTileFrom(MapView *map, const LocalHttpServer &tileServer, QStringList *lacking = nullptr)
    {
        const QStringList asked = tileServer.requestedTiles();
        QStringList missing;
        for (const ViewTile &tile : tilesOfView(map))
            if (!asked.contains(tile.name))
                missing.append(tile.name);
        const auto &images = map->backgroundImages();
        const auto server = MapViewTilesServer::sharedServer();
        if (images)
            for (const GeoImagePtr &image : *images)
                if (image && server->isPlaceholderGeoImage(image) && long(image->zoomLevel()) == map->zoomLevel())
                    missing.append(QStringLiteral("a placeholder"));
        if (lacking)
            *lacking = missing;
        return missing.isEmpty() && showsOwnTiles(map);
    }

    static QString mapText(const QString &key)
    {
        return platform::Bundle::main().localizedStringForKey(key, QString(), QStringLiteral("GeoView"));
    }

    LocalHttpServer server;
    std::shared_ptr<MapViewTilesPipeline> pipeline = std::make_shared<MapViewTilesPipeline>();
    UserDefaultScope quality{MapViewTilesPipeline::DownloadQualityDefaultsKey, qlonglong(MRMapOpenStreetMapQuality)};
    UserDefaultScope tileSource{OpenStreetMapServer::TileSourceDefaultsKey, QVariant()};
    UserDefaultScope contours{MyDocument::MapShowContourQualityDefault, false};
    UserDefaultScope hillshading{GeoTileURLBuilder::HikeBikeMapBaseAddressKey, server.address(QStringLiteral("/none"))};
    std::unique_ptr<UserDefaultScope> osmAddress =
        std::make_unique<UserDefaultScope>(GeoTileURLBuilder::OpenStreetMapBaseAddressKey, server.address(QStringLiteral("/osm")));
};

// ---- A tile server that cannot be reached ----

// A new map whose tile server refuses every connection, or whose host name does not resolve,
// says so within a few seconds, in the program's words and naming the host; once the server
// answers, the map draws its tiles by itself and the message goes. The user moves the map on as
// soon as the server is back: the tiles coming into view arrive at once, and the map is drawn
// whole, with the tiles that had failed before too.
TEST_F(TileServerWindowTest, AMapWhoseTileServerCannotBeReachedSaysSoAndDrawsOnceItAnswers)
{
    struct Case
    {
        const char *name;
        bool resolves;
    };
    for (const Case &c : {Case{"refused", true}, Case{"unknown host", false}}) {
        SCOPED_TRACE(c.name);
        // Nothing of the earlier case's tiles in memory or on disk.
        pipeline->flushCaches();
        QDir(AbstractMapServer::pathToRootCacheDirectory()).removeRecursively();
        HVDownloadManager3::mainManager()->drain();
        ClosedPort port;
        const QString host = c.resolves ? QStringLiteral("127.0.0.1") : QStringLiteral("tiles.moravel.invalid");
        setTileAddress(QStringLiteral("http://%1:%2/osm").arg(host).arg(port.port()));

        const auto document = newDocument();
        ASSERT_NE(document, nullptr);
        MapView *map = document->mapView();
        ASSERT_NE(map, nullptr);
        const QString expected = mapText(QStringLiteral("mapTilesUnreachable")).arg(host);
        ASSERT_TRUE(expected.contains(host));
        // A few seconds: one failed attempt and one more, not the minute of a time-out.
        EXPECT_TRUE(waitUntil([&] { return map->tilesMessage() == expected; }, 8000)) << map->tilesMessage().toStdString();
        ASSERT_NE(map->tilesMessageField(), nullptr);
        EXPECT_TRUE(map->tilesMessageField()->isVisible());
        EXPECT_FALSE(showsOwnTiles(map));
        // Every tile of the view has failed: none is asked any more.
        ASSERT_TRUE(waitUntil([&] { return !pipeline->isLoadingImages(); }))
            << pipeline->countOfImagesWaiting() << " waiting, " << pipeline->countOfImagesLoading() << " loading";
        saveSettledShot(document->documentWindow(), QStringLiteral("map-tiles-unreachable-%1").arg(c.resolves ? 1 : 2));

        // The server comes: on the port that refused, or (for the name that never resolves) the
        // settings file's address put right.
        const auto returned = c.resolves ? std::make_unique<LocalHttpServer>(LocalHttpServer::Security::Plain, port)
                                         : std::make_unique<LocalHttpServer>();
        returned->serveZXYTiles(QStringLiteral("/osm"));
        if (!c.resolves)
            setTileAddress(returned->address(QStringLiteral("/osm")));
        // A click into the map and →: the map moves half its width.
        const GeoPoint middle = placeAtMapPoint(map, QPoint(map->width() / 2, map->height() / 2));
        clickMap(document, QPoint(map->width() / 2, map->height() / 2));
        QTest::keyClick(map, Qt::Key_Right);
        ASSERT_TRUE(waitUntil([&] {
            const auto *animation = map->scrollAndScaleAnimation();
            return mapPointForPlace(map, middle).x() < map->width() / 4 && !(animation && animation->isAnimating());
        })) << mapPointForPlace(map, middle).x();
        QStringList lacking;
        EXPECT_TRUE(waitUntil([&] {
            return showsEveryTileFrom(map, *returned, &lacking) && map->tilesMessage().isEmpty();
        })) << map->tilesMessage().toStdString() << " lacking " << lacking.join(QLatin1Char(' ')).toStdString();
        EXPECT_FALSE(map->tilesMessageField()->isVisible());
        saveSettledShot(document->documentWindow(), QStringLiteral("map-tiles-back-%1").arg(c.resolves ? 1 : 2));
        document->close();
        ASSERT_TRUE(drainMainQueues());
    }
}

// A map whose tiles are slow to come says they are loading, and no more once they are in.
TEST_F(TileServerWindowTest, AMapWaitingForSlowTilesSaysTheyAreLoading)
{
    LocalHttpServer::TileBehaviour stalled;
    stalled.stall = true;
    server.setDefaultTileBehaviour(stalled);
    const auto document = newDocument();
    ASSERT_NE(document, nullptr);
    MapView *map = document->mapView();
    ASSERT_TRUE(waitUntil([&] { return map->tilesMessage() == mapText(QStringLiteral("mapTilesLoading")); }))
        << map->tilesMessage().toStdString();
    saveSettledShot(document->documentWindow(), QStringLiteral("map-tiles-loading"));
    server.setDefaultTileBehaviour({});
    server.releaseStalledTiles();
    EXPECT_TRUE(waitUntil([&] { return showsOwnTiles(map) && map->tilesMessage().isEmpty(); }))
        << map->tilesMessage().toStdString();
}

// ---- Printing from a slow tile server ----

// The first page of the PDF at 72 dots per inch: one pixel for each point of the page.
QImage rasterise(const QString &pdf, const QString &folder)
{
    const QString stem = QDir(folder).filePath(QStringLiteral("page"));
    QProcess process;
    process.start(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("72"),
                                               QStringLiteral("-singlefile"), pdf, stem});
    if (!process.waitForFinished(60000) || process.exitCode() != 0) {
        ADD_FAILURE() << "pdftoppm failed: " << process.readAllStandardError().toStdString();
        return {};
    }
    return QImage(stem + QStringLiteral(".png"));
}

// Whether the colour is the tile's: its own, its checker's lighter one, or (where the page's
// scale blends the checker) one between them.
bool isTileColour(const QColor &shown, const QColor &tile)
{
    const QColor light = tile.lighter(125);
    const auto between = [](int value, int a, int b) {
        return value >= std::min(a, b) - 5 && value <= std::max(a, b) + 5;
    };
    return between(shown.red(), tile.red(), light.red()) && between(shown.green(), tile.green(), light.green())
           && between(shown.blue(), tile.blue(), light.blue());
}

// Zoomed out to levels whose tiles are not loaded yet, over a slow tile server on which some
// tiles fail, Ctrl+P and Print: the print waits with its progress until every tile has arrived
// or failed, the page shows each tile that arrived, and a message then says which failed.
TEST_F(TileServerWindowTest, PrintWaitsForItsTilesFromASlowServerAndSaysWhichFailed)
{
    const auto document = newDocument();
    ASSERT_NE(document, nullptr);
    MapView *map = document->mapView();
    QWidget *window = document->documentWindow();
    // A place no other test's map goes to: none of its tiles can be left over from one.
    map->setCenterCoordinate({61.5, 23.8}, false);
    document->map().setSliderZoomLevel(MRDocumentMap::SliderZoomBase - 6.0);
    ASSERT_EQ(map->zoomLevel(), 6);
    ASSERT_TRUE(waitUntil([&] { return showsOwnTiles(map) && !pipeline->isLoadingImages(); }));

    // Slow from now on, and every third tile of the print's level missing on the server.
    LocalHttpServer::TileBehaviour slow;
    slow.delayMs = 1000;
    server.setDefaultTileBehaviour(slow);
    const long printLevel = 7;
    const auto fails = [](qint64 x, qint64 y) { return (x + y) % 3 == 0; };
    {
        // Set before the zoom: the screen passes through the print's level on its way out. The
        // print will show four times what the screen shows now: a wide ring of tiles.
        GeoRect around = map->visibleGeoRect();
        const CGPoint a = AbstractMapServer::tileCoordinateForGeoPoint(around.botLeft, printLevel);
        const CGPoint b = AbstractMapServer::tileCoordinateForGeoPoint(around.topRight, printLevel);
        LocalHttpServer::TileBehaviour missing;
        missing.status = 404;
        missing.delayMs = 300;
        for (qint64 x = qint64(std::min(a.x, b.x)) - 8; x <= qint64(std::max(a.x, b.x)) + 8; ++x)
            for (qint64 y = qint64(std::min(a.y, b.y)) - 8; y <= qint64(std::max(a.y, b.y)) + 8; ++y)
                if (fails(x, y))
                    server.setTileBehaviour(QStringLiteral("%1/%2/%3").arg(18 - printLevel).arg(x).arg(y), missing);
    }

    // Ctrl+− twice, to levels not loaded yet (the print's is one finer than the screen's), then
    // at once Ctrl+P.
    QTest::keyClick(window, Qt::Key_Minus, Qt::ControlModifier);
    QTest::keyClick(window, Qt::Key_Minus, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return map->zoomLevel() == printLevel + 1; })) << map->zoomLevel();
    QTest::keyClick(window, Qt::Key_P, Qt::ControlModifier);
    auto *panel = qobject_cast<QPrintDialog *>(waitForDialog(QStringLiteral("printPanel")));
    ASSERT_NE(panel, nullptr);
    QTemporaryDir folder;
    const QString pdf = folder.filePath(QStringLiteral("Map.pdf"));
    panel->printer()->setOutputFormat(QPrinter::PdfFormat);
    panel->printer()->setOutputFileName(pdf);
    const QRectF paper = panel->printer()->pageLayout().paintRect(QPageLayout::Point);
    MapView *view = document->printer().printView();
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->zoomLevel(), printLevel);
    const QList<ViewTile> printed = tilesOfView(view);
    ASSERT_GE(printed.size(), 4);
    const int viewWidth = view->width();
    const int viewHeight = view->height();
    panel->done(QDialog::Accepted);

    auto *progress = qobject_cast<QProgressDialog *>(waitForDialog(MRPrintMapWait::PanelName));
    ASSERT_NE(progress, nullptr);
    EXPECT_TRUE(progress->isVisible());
    EXPECT_FALSE(QFileInfo::exists(pdf));
    if (const QString shots = qEnvironmentVariable("MORAVEL_SHOT_DIR"); !shots.isEmpty()) {
        // The panel as the user sees it: painted, over its window.
        drainMainQueues();
        QDir().mkpath(shots);
        if (QScreen *screen = QGuiApplication::primaryScreen())
            screen->grabWindow(0).save(QDir(shots).filePath(QStringLiteral("print-waits-for-slow-tiles.png")));
    }

    ASSERT_TRUE(waitUntil([&] { return QFileInfo(pdf).size() > 0; }, 90000));
    EXPECT_TRUE(waitUntil([&] { return !progress || !progress->isVisible(); }));
    const QImage page = rasterise(pdf, folder.path());
    ASSERT_FALSE(page.isNull());
    if (const QString shots = qEnvironmentVariable("MORAVEL_SHOT_DIR"); !shots.isEmpty())
        page.save(QDir(shots).filePath(QStringLiteral("printed-map-slow-tiles.png")));
    const double scale = std::min(paper.width() / viewWidth, paper.height() / viewHeight);
    int failed = 0;
    for (const ViewTile &tile : printed) {
        const QStringList parts = tile.name.split(QLatin1Char('/'));
        const bool fails_ = fails(parts.at(1).toLongLong(), parts.at(2).toLongLong());
        failed += fails_ ? 1 : 0;
        const QPoint at(int(std::lround(paper.left() + tile.middle.x * scale)),
                        int(std::lround(paper.top() + (viewHeight - tile.middle.y) * scale)));
        const QColor shown = page.pixelColor(at);
        const QColor colour = LocalHttpServer::tileColor(tile.name);
        if (fails_)
            EXPECT_FALSE(isTileColour(shown, colour)) << tile.name.toStdString();
        else
            EXPECT_TRUE(isTileColour(shown, colour))
                << tile.name.toStdString() << ": " << shown.name().toStdString() << " instead of "
                << colour.name().toStdString();
    }
    ASSERT_GT(failed, 0);

    // The message names the missing tiles by their place on the page, a line a row: the row's
    // number, then the numbers of its missing columns, as many in all as the message counts.
    QDialog *alert = waitForAlertWithButton(QStringLiteral("defaultButton"));
    ASSERT_NE(alert, nullptr);
    QString text;
    for (const QLabel *label : alert->findChildren<QLabel *>())
        text += label->text() + QLatin1Char('\n');
    const auto documentText = [](const QString &key) {
        return platform::Bundle::main().localizedStringForKey(key, QString(), QStringLiteral("MyDocument"));
    };
    EXPECT_TRUE(text.contains(documentText(QStringLiteral("printMissingTiles")))) << text.toStdString();
    const QString rowWord = documentText(QStringLiteral("printMissingTilesRow")).section(QStringLiteral("%1"), 0, 0);
    const QString countLine = documentText(QStringLiteral("printMissingTilesDetail"))
                                  .section(QStringLiteral("%2"), 1)
                                  .section(QLatin1Char('\n'), 0, 0);
    ASSERT_FALSE(rowWord.isEmpty());
    ASSERT_FALSE(countLine.isEmpty());
    const QRegularExpression number(QStringLiteral("\\d+"));
    const auto numbersOf = [&](const QString &line) {
        QList<int> numbers;
        for (const QRegularExpressionMatch &match : number.globalMatch(line))
            numbers.append(match.captured().toInt());
        return numbers;
    };
    int stated = -1;
    int listed = 0;
    int lastRow = 0;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        if (line.contains(countLine) && !numbersOf(line).isEmpty())
            stated = numbersOf(line).first();
        if (!line.startsWith(rowWord))
            continue;
        const QList<int> numbers = numbersOf(line);
        ASSERT_GE(numbers.size(), 2) << line.toStdString();
        EXPECT_GT(numbers.first(), lastRow) << text.toStdString();
        lastRow = numbers.first();
        listed += int(numbers.size()) - 1;
    }
    EXPECT_GE(stated, failed) << text.toStdString();
    EXPECT_EQ(listed, stated) << text.toStdString();
    moraveltest::saveShot(alert, QStringLiteral("print-missing-tiles"));
    QTest::mouseClick(alert->findChild<QPushButton *>(QStringLiteral("defaultButton")), Qt::LeftButton);
}

// ---- The tile address in the map settings ----

// The map settings pane shows where the chosen service's tiles come from; the user types another
// address and Return, and the map loads its tiles from there. An address that is none is
// refused, said so, and changes nothing.
TEST_F(TileServerWindowTest, TheMapSettingsPaneChangesTheTileAddress)
{
    UserDefaultScope chosen(OpenStreetMapServer::TileSourceDefaultsKey, OpenStreetMapGeoSource::sharedGeoSource()->identifier());
    const auto document = newDocument();
    ASSERT_NE(document, nullptr);
    MapView *map = document->mapView();
    ASSERT_TRUE(waitUntil([&] { return showsOwnTiles(map) && !pipeline->isLoadingImages(); }));
    ASSERT_TRUE(choose(QStringLiteral("showDocumentSettings:")));
    const auto settings = std::dynamic_pointer_cast<MapSettingsPanelController>(document->panelHost().preferencesEditorPanelController());
    ASSERT_NE(settings, nullptr);
    DocumentStackedPaneController *panes = document->panelHost().paneController();
    ASSERT_TRUE(waitUntil([&] { return panes->activePane() == settings->contentView() && !panes->isAnimating(); }));
    QLineEdit *field = settings->tileAddressField();
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(field->isVisible());
    EXPECT_TRUE(field->isEnabled());
    const QString first = server.address(QStringLiteral("/osm"));
    EXPECT_EQ(field->text(), first);

    LocalHttpServer other;
    other.serveZXYTiles(QStringLiteral("/tiles"));
    const QString second = other.address(QStringLiteral("/tiles"));
    const auto typeAddress = [&](const QString &text) {
        QTest::mouseClick(field, Qt::LeftButton);
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
    };
    platform::UserDefaults &defaults = platform::UserDefaults::standard();
    typeAddress(second);
    EXPECT_EQ(defaults.stringForKey(GeoTileURLBuilder::OpenStreetMapBaseAddressKey), second);
    EXPECT_TRUE(waitUntil([&] { return !other.requestedTiles().isEmpty() && showsOwnTiles(map); }));
    EXPECT_FALSE(settings->tileAddressProblemText()->isVisible());
    saveSettledShot(document->documentWindow(), QStringLiteral("map-settings-tile-address"));

    typeAddress(QStringLiteral("ftp://tiles.example.org"));
    EXPECT_TRUE(settings->tileAddressProblemText()->isVisible());
    EXPECT_FALSE(settings->tileAddressProblemText()->text().isEmpty());
    EXPECT_EQ(defaults.stringForKey(GeoTileURLBuilder::OpenStreetMapBaseAddressKey), second);
    saveSettledShot(document->documentWindow(), QStringLiteral("map-settings-tile-address-refused"));
}

} // namespace TileServerWindowTestsFile
