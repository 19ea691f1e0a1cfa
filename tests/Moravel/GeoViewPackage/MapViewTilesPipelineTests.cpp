// The program's tile pipeline against a local tile server: the walk over a view, nearest-first
// passes through the download manager, failure counts and placeholders, cancel and reload,
// withdrawing downloads the view left, and the linear cells of the detailed levels.

#include "AbstractMapServer.h"
#include "GeoImageCache.h"
#include "GeoTileURLBuilder.h"
#include "HVCache.h"
#include "HVDownloadManager3.h"
#include "HVInternetUtilities.h"
#include "HVTaskQueue.h"
#include "HVUserDefaults.h"
#include "LocalHttpServer.h"
#include "Bundle+MRKitAdditions.h"
#include "MapTileRequestContext.h"
#include "MapViewTilesPipeline.h"
#include "MapViewTilesServerNotificationObserver.h"
#include "OpenStreetMapServer.h"
#include "TestSupport.h"
#include "WMSService.h"
#include "WorldMapServicesServer.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Net/NetworkReachability.h"

#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <future>
#include <thread>

namespace MapViewTilesPipelineTestsFile {

using moraveltest::runMainLoopFor;
using moraveltest::runMainLoopUntil;

GeoPoint at(double lon, double lat)
{
    return HVMakeGeoPoint(0, 0, lon, lat);
}

// The server's name of the tile holding the point: "z/x/y", rows from the north.
QString tileName(const GeoPoint &point, long level)
{
    const CGPoint tile = AbstractMapServer::tileCoordinateForGeoPoint(point, level);
    return QStringLiteral("%1/%2/%3").arg(18 - level).arg(qint64(tile.x)).arg(qint64(tile.y));
}

// The rect reaching `radius` whole tiles around the tile of the point (a (2r+1)² square), and the
// centre of that tile.
GeoRect squareAround(const GeoPoint &point, long level, int radius, GeoPoint *center = nullptr)
{
    const GeoRect tile = AbstractMapServer::integralGeoRectForGeoPoint(point, level);
    const double w = std::fabs(tile.topRight.lon - tile.botLeft.lon);
    const double h = std::fabs(tile.topRight.lat - tile.botLeft.lat);
    const GeoPoint c = HVGeoRectGetCenter(tile);
    if (center)
        *center = at(c.lon, c.lat);
    // Rows grow taller northwards: a little less than whole rows keeps the corners inside the
    // outer rows.
    GeoRect rect = HVZeroGeoRect;
    rect.botLeft = at(c.lon - radius * w, c.lat - radius * h * 0.95);
    rect.topRight = at(c.lon + radius * w, c.lat + radius * h * 0.95);
    return rect;
}

CGRect screen()
{
    CGRect rect;
    rect.size.width = 1600;
    rect.size.height = 1000;
    return rect;
}

struct Notifications : MapViewTilesServerNotificationObserver
{
    int after = 0;
    int whileWaiting = 0;
    int serviceReady = 0;
    void updateAfterWaitingForImages(const platform::Notification &) override { ++after; }
    void updateWhileWaitingForImages(const platform::Notification &) override { ++whileWaiting; }
    void updateAfterServiceBecameReady(const platform::Notification &) override { ++serviceReady; }
};

// Refuses the images of the tiles the test names, as a server whose tiles fail their check.
class RefusingServer : public OpenStreetMapServer
{
public:
    bool validateGeoImage(const GeoImagePtr &image, const std::shared_ptr<WMSService> &service) override
    {
        if (image && (image->serviceIdentifier() == MapViewTilesServer::NoImagePlaceholder
                      || image->serviceIdentifier() == MapViewTilesServer::NoInternetPlaceholder))
            return true;
        if (image && refused.contains(tileName(HVGeoRectGetCenter(image->geoBounds()), level)))
            return false;
        return OpenStreetMapServer::validateGeoImage(image, service);
    }
    QStringList refused;
    long level = 0;
};

// The pipeline installed over a fresh OpenStreetMap server that asks the local server, the tile
// cache in the test's own folders, the task queue on a manual clock.
class TilesPipeline : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // What earlier tests left on the shared queue, timed on the system clock, runs first.
        HVTaskQueue::defaultMainQueue()->waitAllTasksDone();
        platform::Clock::install(clock);
        MRKitAdditions::detail::resetBundleFoldersForTesting();
        MRKitAdditions::setApplicationName(platform::Bundle::main(), QStringLiteral("TilesPipelineTestApp"));
        AbstractMapServerTesting::resetPathToRootCacheDirectory();
        cacheFolder = QDir(MRKitAdditions::applicationCacheFolder(platform::Bundle::main())).filePath("MapViewTiles");
        QDir(cacheFolder).removeRecursively();
        HVDownloadManager3::mainManager()->drain();
        // The tiles come over the network, whatever an earlier test left the monitor saying. The
        // download queue hears it before the requests below, through the main loop turned next.
        platform::NetworkReachability::simulate(platform::kSCNetworkReachabilityFlagsReachable);

        server.serveZXYTiles(QStringLiteral("/osm"));
        useTileAddress(server.address(QStringLiteral("/osm")));
        defaults()->removeObjectForKey(OpenStreetMapServer::TileSourceDefaultsKey);
        defaults()->setInteger(MRMapOpenStreetMapQuality, MapViewTilesPipeline::DownloadQualityDefaultsKey);
        osm = std::make_shared<RefusingServer>();
        OpenStreetMapServer::install(osm);

        pipeline = std::make_shared<MapViewTilesPipeline>();
        MapViewTilesServer::install(pipeline);
        // The setting's observer flushes the caches once at start.
        runMainLoopFor(5);
        MapViewTilesServer::addObserver(&notifications);
    }
    void TearDown() override
    {
        MapViewTilesServer::removeObserver(&notifications);
        MapViewTilesServer::install(nullptr);
        server.setDefaultTileBehaviour({});
        server.releaseStalledTiles();
        HVDownloadManager3::mainManager()->cancel();
        runMainLoopUntil([] { return HVDownloadManager3::mainManager()->count() == 0; });
        HVDownloadManager3::mainManager()->drain();
        OpenStreetMapServer::install(nullptr);
        defaults()->removeObjectForKey(GeoTileURLBuilder::OpenStreetMapBaseAddressKey);
        defaults()->removeObjectForKey(MapViewTilesPipeline::DownloadQualityDefaultsKey);
        platform::Clock::install(nullptr);
        platform::NetworkReachability::endSimulation();
        QDir(cacheFolder).removeRecursively();
        AbstractMapServerTesting::resetPathToRootCacheDirectory();
        MRKitAdditions::detail::resetBundleFoldersForTesting();
    }

    static const std::shared_ptr<HVUserDefaults> &defaults() { return HVUserDefaults::standardUserDefaults(); }
    static void useTileAddress(const QString &address)
    {
        defaults()->setString(address, GeoTileURLBuilder::OpenStreetMapBaseAddressKey);
    }

    // Moves the manual clock in steps of the task queue's tick, turning the main loop after each.
    void advance(double seconds)
    {
        for (double passed = 0; passed < seconds - 1e-9; passed += 0.05) {
            clock->advance(0.05);
            runMainLoopFor(1);
        }
    }

    // A view at the point: the calibration, then the walk of the base layer.
    std::optional<GeoImageSet> look(const GeoRect &rect, const GeoPoint &center, long level, bool placeholders = false)
    {
        pipeline->calibrationGeoRectForScreenRect(screen(), center, level);
        return pipeline->geoImagesForGeoRect(rect, center, level, MRMapOpenStreetMapQuality, placeholders);
    }

    // Serves every tile at once from now on and lets the held ones go.
    void releaseTiles()
    {
        server.setDefaultTileBehaviour({});
        server.releaseStalledTiles();
    }

    // Lets the clock, passes and downloads run until the condition holds.
    bool advanceUntil(const std::function<bool()> &condition)
    {
        for (int turn = 0; turn < 400; ++turn) {
            if (condition())
                return true;
            advance(0.05);
            runMainLoopFor(5);
        }
        return condition();
    }

    // Lets passes and downloads run until nothing waits or loads any more.
    bool loadEverything()
    {
        const auto done = [&] { return pipeline->countOfImagesLoading() == 0 && !pipeline->waitingForImages(); };
        // Downloads take real time, of which a slow run (a sanitizer build on a busy machine) needs
        // more: while tiles are in flight the clock is held until one of them lands.
        QElapsedTimer patience;
        patience.start();
        for (int turn = 0; turn < 400; ++turn) {
            if (done())
                return true;
            const int loading = pipeline->countOfImagesLoading();
            if (loading > 0 && patience.elapsed() < 60000)
                runMainLoopUntil([&] { return pipeline->countOfImagesLoading() != loading; }, 2000);
            advance(0.05);
            runMainLoopFor(5);
        }
        return done();
    }

    static QStringList tilesOf(const QList<std::shared_ptr<HVCache>> &contexts, long level)
    {
        QStringList names;
        for (const auto &context : contexts)
            names.append(tileName(HVGeoRectGetCenter(MapTileRequestContext::geoBounds(*context)), level));
        names.sort();
        return names;
    }

    QString keyOf(const GeoPoint &point, long level)
    {
        const GeoRect cell = AbstractMapServer::integralGeoRectForGeoPoint(point, level);
        return pipeline->keyForGeoImageCacheWithGeoBounds(cell, level, std::shared_ptr<AbstractMapServer>(osm));
    }

    std::shared_ptr<platform::ManualClock> clock = std::make_shared<platform::ManualClock>();
    LocalHttpServer server;
    QString cacheFolder;
    std::shared_ptr<RefusingServer> osm;
    std::shared_ptr<MapViewTilesPipeline> pipeline;
    Notifications notifications;
};

} // namespace MapViewTilesPipelineTestsFile

using namespace MapViewTilesPipelineTestsFile;

TEST_F(TilesPipeline, TwentyNearestStartFirstThenTheRestAndEachTileIsAskedForOnce)
{
    LocalHttpServer::TileBehaviour held;
    held.stall = true;
    server.setDefaultTileBehaviour(held);
    const long level = 5;
    GeoPoint center;
    const GeoRect rect = squareAround(at(8.55, 47.37), level, 2, &center);

    const auto first = look(rect, center, level);
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isEmpty());
    EXPECT_EQ(pipeline->countOfImagesWaiting(), 25);
    ASSERT_EQ(pipeline->countOfImagesLoading(), 20);

    // The four corners lie furthest from the centre: they wait for the next pass.
    const QList<std::shared_ptr<HVCache>> firstBatch = pipeline->loadingContexts();
    QStringList corners;
    for (int dx : {-2, 2})
        for (int dy : {-2, 2}) {
            const GeoRect tile = AbstractMapServer::integralGeoRectForGeoPoint(center, level);
            const double w = tile.topRight.lon - tile.botLeft.lon;
            const double h = tile.topRight.lat - tile.botLeft.lat;
            corners.append(tileName(at(center.lon + dx * w, center.lat + dy * h), level));
        }
    const QStringList started = tilesOf(firstBatch, level);
    for (const QString &corner : corners)
        EXPECT_FALSE(started.contains(corner)) << corner.toStdString();
    double furthestStarted = 0;
    for (const auto &context : firstBatch)
        furthestStarted = std::max(furthestStarted, GeoUtils::arithmeticDistanceBetweenGeoPoint(
                                                        HVGeoRectGetCenter(MapTileRequestContext::geoBounds(*context)), center));

    // Walks while they load ask for nothing more.
    look(rect, center, level);
    look(rect, center, level);
    EXPECT_EQ(pipeline->countOfImagesLoading(), 20);

    advance(0.2);
    EXPECT_EQ(pipeline->countOfImagesLoading(), 20) << "passes are 0.25 s apart";
    ASSERT_TRUE(advanceUntil([&] { return pipeline->countOfImagesLoading() == 25; }));
    for (const auto &context : pipeline->loadingContexts()) {
        if (firstBatch.contains(context))
            continue;
        EXPECT_GE(GeoUtils::arithmeticDistanceBetweenGeoPoint(
                      HVGeoRectGetCenter(MapTileRequestContext::geoBounds(*context)), center),
                  furthestStarted);
    }

    releaseTiles();
    ASSERT_TRUE(loadEverything());
    advance(0.6);
    EXPECT_EQ(notifications.whileWaiting, 25);
    EXPECT_EQ(notifications.after, 1);

    const auto loaded = look(rect, center, level);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->size(), 25);
    look(rect, center, level);
    advance(0.6);
    EXPECT_EQ(server.tileRequests().size(), 25);
    for (const QString &tile : server.requestedTiles())
        EXPECT_EQ(server.tileRequestCount(tile), 1) << tile.toStdString();
    // Each image lies where its tile is and shows the tile's own picture.
    for (const GeoImagePtr &image : *loaded) {
        const QString tile = tileName(HVGeoRectGetCenter(image->geoBounds()), level);
        EXPECT_EQ(image->serviceIdentifier(), osm->serverIdentifier());
        EXPECT_EQ(image->cachedData(), LocalHttpServer::tilePNG(tile)) << tile.toStdString();
        EXPECT_EQ(long(image->zoomLevel()), level);
    }
}

TEST_F(TilesPipeline, CellsOfTheDetailedLevelsOnOneMercatorTileShareOneDownloadAndBothShow)
{
    // Level 12: vertically adjacent cells near the equator; level 16: the cells centred at
    // 21.26°N and 63.79°N, both on Mercator row 1 of tile zoom 2.
    const struct
    {
        long level;
        double lon, southLat, northLat;
        const char *tile;
    } cases[] = {{12, 8.0, 1.33, 3.99, "6/33/31"}, {16, 10.0, 21.26, 63.79, "2/2/1"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.level);
        GeoRect rect = HVZeroGeoRect;
        rect.botLeft = at(c.lon, c.southLat);
        rect.topRight = at(c.lon + 0.01, c.northLat);
        const GeoPoint center = at(c.lon, (c.southLat + c.northLat) / 2);
        EXPECT_NE(keyOf(at(c.lon, c.southLat), c.level), keyOf(at(c.lon, c.northLat), c.level));

        look(rect, center, c.level);
        EXPECT_EQ(pipeline->countOfImagesWaiting(), 2);
        ASSERT_TRUE(loadEverything());
        const auto images = look(rect, center, c.level);
        ASSERT_TRUE(images);
        ASSERT_EQ(images->size(), 2);
        QSet<double> southEdges;
        for (const GeoImagePtr &image : *images)
            southEdges.insert(std::round(image->geoBounds().botLeft.lat * 1000));
        EXPECT_EQ(southEdges.size(), 2) << "one image per cell";
        EXPECT_EQ(server.tileRequestCount(QString::fromLatin1(c.tile)), 1);
    }
    EXPECT_EQ(server.tileRequests().size(), 2);
}

TEST_F(TilesPipeline, FailureCountsDecideBetweenNothingAPlaceholderAndAskingAgain)
{
    const long level = 5;
    GeoPoint center;
    squareAround(at(8.55, 47.37), level, 1, &center);
    const GeoRect tile = AbstractMapServer::integralGeoRectForGeoPoint(center, level);
    const double w = tile.topRight.lon - tile.botLeft.lon;
    const GeoPoint failing = at(center.lon - w, center.lat);
    const GeoPoint refused = center;
    const GeoPoint held = at(center.lon + w, center.lat);
    GeoRect row = HVZeroGeoRect;
    row.botLeft = at(failing.lon, center.lat);
    row.topRight = at(held.lon, center.lat + 0.001);

    LocalHttpServer::TileBehaviour unavailable;
    unavailable.status = 503;
    server.setTileBehaviour(tileName(failing, level), unavailable);
    LocalHttpServer::TileBehaviour stalled;
    stalled.stall = true;
    server.setTileBehaviour(tileName(held, level), stalled);
    osm->refused = {tileName(refused, level)};
    osm->level = level;

    // The failing and the refused tile first: the downloads may pipeline requests on one
    // connection, and one queued behind the held tile would wait as long as it does.
    GeoRect firstTwo = row;
    firstTwo.topRight = at(center.lon, center.lat + 0.001);
    look(firstTwo, center, level);
    ASSERT_TRUE(advanceUntil([&] { return pipeline->countOfImagesLoading() == 0; }));
    advance(0.6);
    const int afterBefore = notifications.after;
    look(row, center, level);
    ASSERT_TRUE(advanceUntil([&] { return pipeline->countOfImagesLoading() == 1; }));
    EXPECT_EQ(pipeline->failedGeoImageCountForKey(keyOf(failing, level)), 1);
    EXPECT_EQ(pipeline->failedGeoImageCountForKey(keyOf(refused, level)), MapViewTilesPipeline::FinalFailureCount);

    // With loading cancelled the held tile counts 11; its late answer only notifies.
    const int whileBefore = notifications.whileWaiting;
    pipeline->cancelLoading(true);
    EXPECT_EQ(notifications.after, afterBefore + 1);
    EXPECT_EQ(pipeline->failedGeoImageCountForKey(keyOf(held, level)), MapViewTilesPipeline::CancelledFailureCount);
    EXPECT_EQ(pipeline->countOfImagesLoading(), 0);
    ASSERT_TRUE(advanceUntil([&] { return notifications.whileWaiting == whileBefore + 1; }));
    ASSERT_TRUE(advanceUntil([&] { return server.tileRequests().size() >= 3 && server.stalledTileCount() == 0; }));

    // Count 1: nothing and no new request; 99 and 11: the failure placeholder.
    const auto shown = look(row, center, level, true);
    ASSERT_TRUE(shown);
    QStringList placeholders;
    for (const GeoImagePtr &image : *shown) {
        EXPECT_EQ(image->serviceIdentifier(), MapViewTilesServer::NoImagePlaceholder);
        placeholders.append(tileName(HVGeoRectGetCenter(image->geoBounds()), level));
    }
    placeholders.sort();
    QStringList expected{tileName(refused, level), tileName(held, level)};
    expected.sort();
    EXPECT_EQ(placeholders, expected);
    EXPECT_FALSE(pipeline->waitingForImages());
    const auto withoutPlaceholders = look(row, center, level, false);
    ASSERT_TRUE(withoutPlaceholders);
    EXPECT_TRUE(withoutPlaceholders->isEmpty());

    // Reloading forgets the failures (an idle pipeline posts nothing) and the tiles are asked
    // for again.
    pipeline->reloadData();
    EXPECT_EQ(notifications.after, afterBefore + 1);
    EXPECT_EQ(pipeline->failedGeoImageCountForKey(keyOf(refused, level)), 0);
    look(row, center, level);
    EXPECT_EQ(pipeline->countOfImagesWaiting(), 3);
}

TEST_F(TilesPipeline, PanningAwayWithdrawsTheLeftTilesAndComingBackLoadsThem)
{
    LocalHttpServer::TileBehaviour held;
    held.stall = true;
    server.setDefaultTileBehaviour(held);
    const long level = 5;
    GeoPoint here;
    const GeoRect hereRect = squareAround(at(8.55, 47.37), level, 1, &here);
    GeoPoint there;
    const GeoRect thereRect = squareAround(at(70.0, 47.37), level, 1, &there);

    look(hereRect, here, level);
    ASSERT_EQ(pipeline->countOfImagesLoading(), 9);
    const QStringList hereTiles = tilesOf(pipeline->loadingContexts(), level);
    ASSERT_TRUE(advanceUntil([&] { return server.stalledTileCount() > 0; }));
    const int reached = server.stalledTileCount();

    look(thereRect, there, level);
    // The next pass from the queue withdraws the left tiles and starts the new ones.
    ASSERT_TRUE(advanceUntil([&] {
        const QStringList loading = tilesOf(pipeline->loadingContexts(), level);
        return loading.size() == 9 && !loading.contains(hereTiles.first());
    }));
    const QStringList thereTiles = tilesOf(pipeline->loadingContexts(), level);
    EXPECT_EQ(thereTiles.size(), 9) << thereTiles.join(' ').toStdString() << " | " << hereTiles.join(' ').toStdString();
    for (const QString &tile : hereTiles)
        EXPECT_FALSE(thereTiles.contains(tile));
    // Held connections of the left tiles are dropped by the client.
    const auto abandonedHere = [&] {
        int abandoned = 0;
        int asked = 0;
        for (const auto &request : server.tileRequests()) {
            if (!hereTiles.contains(request.tile))
                continue;
            ++asked;
            abandoned += request.abandonedAt >= 0 ? 1 : 0;
        }
        return std::make_pair(asked, abandoned);
    };
    const bool allAbandoned = advanceUntil([&] { return abandonedHere().first == abandonedHere().second; });
    EXPECT_TRUE(allAbandoned) << abandonedHere().first << " asked, " << abandonedHere().second << " abandoned, "
                              << reached << " reached";
    // Withdrawn, not failed: nothing keeps them from being asked for again.
    EXPECT_EQ(pipeline->failedGeoImageCountForKey(keyOf(here, level)), 0);

    releaseTiles();
    ASSERT_TRUE(loadEverything());
    const auto back = look(hereRect, here, level);
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->isEmpty()) << "the left tiles never arrived";
    ASSERT_TRUE(loadEverything());
    const auto shown = look(hereRect, here, level);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->size(), 9);
    for (const QString &tile : hereTiles)
        EXPECT_GE(server.tileRequestCount(tile), 1) << tile.toStdString();
}

TEST_F(TilesPipeline, TheWalkTakesEveryRealRowUpNorth)
{
    // At level 10 near 58°N nine rows differ enough in height that stepping by the bottom row's
    // height loses one.
    const long level = 10;
    const CGPoint middle = AbstractMapServer::tileCoordinateForGeoPoint(at(10.0, 58.0), level);
    const double n = std::pow(2.0, 18 - level);
    auto latitudeOfRow = [&](double y) { return std::atan(std::sinh(M_PI * (1 - 2 * y / n))) * 180 / M_PI; };
    GeoRect rect = HVZeroGeoRect;
    rect.botLeft = at(10.0, latitudeOfRow(middle.y + 4.5));
    rect.topRight = at(10.0, latitudeOfRow(middle.y - 3.5));
    pipeline->setDbg_suspendLoading(true);
    pipeline->geoImagesForGeoRect(rect, at(10.0, 58.0), level, MRMapOpenStreetMapQuality, false);
    EXPECT_EQ(pipeline->countOfImagesWaiting(), 9);
    for (int dy = -4; dy <= 4; ++dy) {
        const QString key = QStringLiteral("%1#%2#%3,%4")
                                .arg(osm->serverIdentifier())
                                .arg(level)
                                .arg(qint64(middle.x))
                                .arg(qint64(middle.y) + dy);
        EXPECT_FALSE(pipeline->shouldPushRequestContextWithKey(key)) << key.toStdString() << " is waiting";
    }
    EXPECT_EQ(server.tileRequests().size(), 0);
}

TEST_F(TilesPipeline, LimitsOfTheWalkAndOfTheLevels)
{
    pipeline->setDbg_suspendLoading(true);
    const GeoPoint point = at(8.55, 47.37);
    const GeoRect tile = AbstractMapServer::integralGeoRectForGeoPoint(point, 3);
    EXPECT_FALSE(pipeline->geoImageForGeoBounds(tile, 19, pipeline->mapServiceForGeoPoint(point, 3, 5)));
    EXPECT_EQ(pipeline->calibrationGeoRectForScreenRect(screen(), point, 19), HVZeroGeoRect);
    EXPECT_NE(pipeline->calibrationGeoRectForScreenRect(screen(), point, 18), HVZeroGeoRect);
    EXPECT_FALSE(pipeline->geoImagesForGeoRect(tile, point, 3, MRMapStreetOverlayQuality, true));
    EXPECT_FALSE(pipeline->geoImagesForGeoRect(tile, point, 3, MRMapNoQuality, true));
    EXPECT_EQ(pipeline->mapServiceForGeoPoint(point, 3, MRMapBestAvailableQuality)->mapServer(),
              std::shared_ptr<AbstractMapServer>(osm));
    EXPECT_FALSE(pipeline->usesFallbackService());

    // 101 × 101 tiles at tile zoom 15: only 10000 are visited, and more than 300 waiting start over.
    GeoRect wide = HVZeroGeoRect;
    wide.botLeft = at(0.5, 30.0);
    const double w = 360.0 / std::pow(2.0, 15);
    wide.topRight = at(0.5 + 100.5 * w, 30.0 + 100.5 * w * 0.85);
    pipeline->geoImagesForGeoRect(wide, wide.botLeft, 3, MRMapOpenStreetMapQuality, false);
    EXPECT_LE(pipeline->countOfImagesWaiting(), MapViewTilesPipeline::MaximumWaitingContexts + 1);
    EXPECT_GT(pipeline->countOfImagesWaiting(), 0);
}

TEST_F(TilesPipeline, ALookedAtTileOutlivesTheOthersWhenTheMemoryLimitShrinks)
{
    const long level = 5;
    GeoPoint center;
    const GeoRect rect = squareAround(at(8.55, 47.37), level, 1, &center);
    look(rect, center, level);
    ASSERT_TRUE(loadEverything());
    const auto all = look(rect, center, level);
    ASSERT_TRUE(all);
    ASSERT_EQ(all->size(), 9);
    const GeoRect centreTile = AbstractMapServer::integralGeoRectForGeoPoint(center, level);
    const auto service = pipeline->mapServiceForGeoPoint(center, level, MRMapOpenStreetMapQuality);
    const GeoImagePtr looked = pipeline->cachedGeoImageForGeoRect(centreTile, level, service);
    ASSERT_TRUE(looked);
    pipeline->tilesCache().setMemoryCacheLimit(GeoImageCache::byteCostOfGeoImage(*looked) + 1);
    const auto left = pipeline->cachedGeoImagesForGeoRect(rect, center, level, MRMapOpenStreetMapQuality, false);
    ASSERT_TRUE(left);
    ASSERT_EQ(left->size(), 1);
    EXPECT_EQ(*left->begin(), looked);
}

TEST_F(TilesPipeline, APythonFileServerOfTilesFillsAView)
{
    const long level = 5;
    GeoPoint center;
    const GeoRect rect = squareAround(at(8.55, 47.37), level, 1, &center);
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QStringList names;
    const GeoRect tile = AbstractMapServer::integralGeoRectForGeoPoint(center, level);
    const double w = tile.topRight.lon - tile.botLeft.lon;
    const double h = tile.topRight.lat - tile.botLeft.lat;
    for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy) {
            const QString name = tileName(at(center.lon + dx * w, center.lat + dy * h), level);
            names.append(name);
            QImage image(256, 256, QImage::Format_RGB32);
            image.fill(QColor::fromHsv((dx + 1) * 90 + (dy + 1) * 30, 200, 200));
            QDir().mkpath(folder.filePath(name.section('/', 0, 1)));
            ASSERT_TRUE(image.save(folder.filePath(name + ".png"), "PNG"));
        }

    QProcess python;
    python.setProgram(QStringLiteral("python3"));
    python.setArguments({"-u", "-m", "http.server", "0", "--bind", "127.0.0.1", "--directory", folder.path()});
    python.start();
    ASSERT_TRUE(python.waitForStarted());
    QString port;
    ASSERT_TRUE(runMainLoopUntil([&] {
        python.waitForReadyRead(10);
        const QRegularExpressionMatch match =
            QRegularExpression(QStringLiteral("port (\\d+)")).match(QString::fromUtf8(python.peek(4096)));
        port = match.captured(1);
        return !port.isEmpty();
    }, 30000)) << "python's server announced no port; a loaded machine starts it slowly";
    useTileAddress(QStringLiteral("http://127.0.0.1:%1").arg(port));

    look(rect, center, level);
    ASSERT_TRUE(loadEverything());
    const auto images = look(rect, center, level);
    python.kill();
    python.waitForFinished();
    ASSERT_TRUE(images);
    ASSERT_EQ(images->size(), 9);
    for (const GeoImagePtr &image : *images) {
        const QString name = tileName(HVGeoRectGetCenter(image->geoBounds()), level);
        QFile file(folder.filePath(name + ".png"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(image->cachedData(), file.readAll()) << name.toStdString();
    }
}

// The user's choice of background map decides which server is asked: for the terrain maps,
// whose key ships empty, the default map's OpenStreetMap tiles; for the map service, the map
// server of the shipped service list (its map-service entries pointed at the local server through
// the user's own list).
TEST_F(TilesPipeline, TheChosenMapKindDecidesWhichServerIsAsked)
{
    server.serveGetMap(QStringLiteral("/wms"));
    const QString bundled = AbstractMapServer::serviceListCandidatePaths().last();
    QVariantList entries;
    for (QVariantMap entry : AbstractMapServer::serviceDictionariesAtPath(bundled)) {
        if (entry.value(WMSService::RequestKey) == WMSService::GetMapRequest)
            entry.insert(WMSService::URLKey, server.address(QStringLiteral("/wms")));
        entries.append(entry);
    }
    const QString userList =
        QDir(MRKitAdditions::applicationSupportFolder(platform::Bundle::main())).filePath(AbstractMapServer::ServiceListFileName);
    const auto cleanUp = qScopeGuard([&] {
        WorldMapServicesServer::install(nullptr);
        QFile::remove(userList);
    });
    QFile file(userList);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(platform::PropertyList::write(QVariantMap{{AbstractMapServer::ServiceListKey, entries}},
                                             platform::PropertyList::Format::Xml));
    file.close();
    WorldMapServicesServer::install(std::make_shared<WorldMapServicesServer>());

    struct Case
    {
        long kind;
        LocalHttpServer::TileKind asked;
        const char *path;
    };
    // Each case asks for tiles no earlier case loaded (the download manager keeps what it
    // fetched).
    const Case cases[] = {
        {MRMapTerrainQuality, LocalHttpServer::TileKind::ZXY, "/osm/"},
        {MRMapWMSQuality, LocalHttpServer::TileKind::GetMap, "/wms?"},
    };
    const long level = 5;
    GeoPoint center;
    const GeoRect rect = squareAround(at(8.6821, 50.1109), level, 1, &center);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind);
        defaults()->setInteger(c.kind, MapViewTilesPipeline::DownloadQualityDefaultsKey);
        // The setting's observer flushes the caches.
        runMainLoopFor(5);
        const qsizetype before = server.tileRequests().size();
        pipeline->calibrationGeoRectForScreenRect(screen(), center, level);
        pipeline->geoImagesForGeoRect(rect, center, level, MRMapBestAvailableQuality, false);
        ASSERT_TRUE(advanceUntil([&] { return server.tileRequests().size() > before; }));
        const LocalHttpServer::TileRequest request = server.tileRequests().at(before);
        EXPECT_EQ(request.kind, c.asked);
        EXPECT_TRUE(request.target.startsWith(QLatin1String(c.path))) << request.target.toStdString();
        if (c.asked == LocalHttpServer::TileKind::GetMap) {
            const QUrlQuery query(QUrl(request.target).query());
            EXPECT_EQ(query.queryItemValue(QStringLiteral("request")), QStringLiteral("GetMap"));
            EXPECT_EQ(query.queryItemValue(QStringLiteral("layers")), QStringLiteral("OSM-WMS"));
        }
        ASSERT_TRUE(loadEverything());
    }
}

TEST_F(TilesPipeline, ReachabilityTheSettingAndCancellingOnAnIdlePipelineReactAsTheyShould)
{
    const QString key = QStringLiteral("tiles.osm#05#1,1");
    pipeline->setFailedGeoImageCount(3, key);
    pipeline->cancelLoading(false);
    pipeline->cancelLoading(true);
    EXPECT_EQ(notifications.after, 0) << "nothing waited";

    // Up or down, a change of reachability forgets the failures and tells the views.
    platform::NotificationCenter::defaultCenter().post(HVInternetUtilities::StatusChangedNotification,
                                                       HVInternetUtilities::sharedInstance().get());
    EXPECT_EQ(notifications.serviceReady, 1);
    EXPECT_EQ(pipeline->failedGeoImageCountForKey(key), 0);

    // A new choice of background map flushes everything.
    pipeline->setFailedGeoImageCount(3, key);
    defaults()->setInteger(MRMapRoadsQuality, MapViewTilesPipeline::DownloadQualityDefaultsKey);
    EXPECT_TRUE(runMainLoopUntil([&] { return pipeline->failedGeoImageCountForKey(key) == 0; }));
}

TEST(MapViewTilesPipelinePriority, BaseMapsComeBeforeOverlays)
{
    const struct
    {
        const char *identifier;
        std::int64_t priority;
    } cases[] = {{"tiles.standard", 4}, {"quadkey.roads", 4}, {"topo.us-main", 4}, {"quadkey.aerial", 0},
                 {"overlay.hybrid", 0}, {"overlay.contours", -4}, {"overlay.hillshading", -4}, {"no.such", 0}};
    for (const auto &c : cases)
        EXPECT_EQ(MapViewTilesPipeline::queuePriorityForForMapServer(nullptr, QString::fromLatin1(c.identifier)),
                  c.priority)
            << c.identifier;
    EXPECT_EQ(MapViewTilesPipeline::queuePriorityForForMapServer(OpenStreetMapServer::sharedServer(),
                                                                 QStringLiteral("no.such")),
              4)
        << "the OpenStreetMap server's tiles";
}

// A finished download's handler may hold the last reference to a pipeline, and the download
// manager lets go of its handlers on its own thread, while the main thread may be waiting for
// that thread. The pipeline then goes without waiting for the main queue.
TEST(TilesPipelineRelease, LastReferenceLetGoOffTheMainThreadDoesNotWaitForTheMainQueue)
{
    auto pipeline = std::make_shared<MapViewTilesPipeline>();
    auto released = std::make_shared<std::promise<void>>();
    std::future<void> done = released->get_future();
    std::thread worker([pipeline = std::move(pipeline), released]() mutable {
        pipeline.reset();
        released->set_value();
    });
    // The main thread blocks here as it does in a synchronous call to the download thread.
    const bool finished = done.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    if (finished)
        worker.join();
    else
        worker.detach(); // stuck on the main queue; the assertion below reports it
    EXPECT_TRUE(finished);
}
