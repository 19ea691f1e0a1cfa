/*
 * Runs a tile overlay and its renderer against stub sources whose tiles come from a local HTTP
 * server. A load asks for the layers that the sources' features call for, and each arriving layer
 * goes into a tile held in the overlay's cache. The renderer turns a map rectangle and zoom scale
 * into a tile path, says whether that tile can be drawn, and paints it. Much of this happens on
 * queues and the main loop, so the tests run the loop until a result shows, or for a short while
 * to show that nothing happens. Purging depends on time, which a manual clock supplies.
 */
#include "HVMapKit/MapKitTestSupport.h"

#include "GeoSourceRequestCache.h"
#include "HVUserDefaults.h"
#include "MVTileCache.h"

#include "GeoSource/GeoServiceTestSupport.h"
#include "ManualClockScope.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace mapkittest;

namespace {

// Gives each test an empty cache, a fresh manager and overlay, and stub sources set back to plain
// imagery.
class MVTileOverlayTests : public ::testing::Test
{
protected:
    void SetUp() override
    {
        geoservicetest::simulateReachableNetwork();
        // Done before the manager and overlay exist, so that no tile stored by an earlier test can
        // stand in for a request.
        QDir(GeoSourceRequestCache::applicationCachesDirectory()).removeRecursively();
        // Tests change these flags and do not put them back, so each one is set again here.
        for (StubGeoSource *source : stubSources()) {
            source->base = server.address(QStringLiteral("/tiles"));
            source->features = GeoSourceFeatureImagery;
            source->systemMapType = false;
            source->hidpi = false;
            source->setInitialisationState(GeoSourceStateInitialized);
        }
        manager = GeoSourceManager::create();
        overlay = StubTileOverlay::create(nullptr, manager);
    }
    void TearDown() override
    {
        // The overlay goes first, then the loads. The main loop runs once more while the manager
        // is still there, so that work already queued can finish before it is disposed too.
        overlay->dispose();
        manager->cancelLoading();
        moraveltest::runMainLoopFor(30);
        manager->dispose();
    }

    QSet<std::uint64_t> wanted(const platform::TileOverlayPath &path = {10, 10, 5, 1})
    {
        // The layers are worked out on the overlay's own queue, where the call waits for the
        // result.
        return overlay->dispatchQueue()->synchronouslyRead([&] { return overlay->p_wantedLayersForPath(path); });
    }

    void serve(std::uint64_t layer, std::int64_t x, std::int64_t y, std::int64_t z, const QByteArray &body)
    {
        // The address has the zoom before x and y, unlike the arguments: serve(0, 3, 4, 5, body)
        // answers /tiles/0/5/3/4.png.
        LocalHttpServer::Route route;
        route.body = body;
        route.headers = {{"Content-Type", "image/png"}};
        server.setRoute(QStringLiteral("/tiles/%1/%2/%3/%4.png").arg(layer).arg(z).arg(x).arg(y), route);
    }

    // Declared first and so destroyed last: the server outlives the manager and overlay that send
    // requests to it.
    LocalHttpServer server;
    std::shared_ptr<GeoSourceManager> manager;
    std::shared_ptr<StubTileOverlay> overlay;
};

// A tile whose quarters differ: red, green above; blue, yellow below.
QByteArray quartersPNG()
{
    QImage image(256, 256, QImage::Format_ARGB32);
    QPainter painter(&image);
    painter.fillRect(0, 0, 128, 128, Qt::red);
    painter.fillRect(128, 0, 128, 128, Qt::green);
    painter.fillRect(0, 128, 128, 128, Qt::blue);
    painter.fillRect(128, 128, 128, 128, Qt::yellow);
    painter.end();
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    // PNG is lossless, so tests can compare pixels with the exact colours.
    image.save(&buffer, "PNG");
    return data;
}

// What the map view does for one tile: an image of the tile at the scale, drawn by the renderer.
QImage drawTile(platform::OverlayRenderer &renderer, const platform::MapRect &mapRect, double zoomScale)
{
    // At content scale 2 this gives 512 pixels for a tile 256 points wide.
    const int pixels = qRound(256 * renderer.contentScaleFactor());
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter context(&image);
    context.scale(zoomScale * renderer.contentScaleFactor(), zoomScale * renderer.contentScaleFactor());
    // Applied to coordinates before the scaling above, so the offset is in the renderer's units
    // and the rectangle's corner lands on pixel (0, 0).
    context.translate(-renderer.rectForMapRect(mapRect).topLeft());
    renderer.drawMapRect(mapRect, zoomScale, context);
    context.end();
    return image;
}

} // namespace

TEST_F(MVTileOverlayTests, WantedLayersFollowTheSourcesFeatures)
{
    // More slots are served than are ever wanted here, so the sets below come from the features
    // and not from what is on offer.
    overlay->servedSlots = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    StubGeoSource *base = stubSources()[0];
    StubGeoSource *roads = stubSources()[6];
    base->features = GeoSourceFeatureRoads | GeoSourceFeatureTrails;
    // The base brings roads and trails itself, so slots 6 and 7 are not asked for; 3 and 4 are
    // left to fill what it lacks.
    EXPECT_EQ(wanted(), QSet<std::uint64_t>({0, 3, 4}));

    base->systemMapType = true;
    base->features = GeoSourceFeatureImagery;
    roads->features = 0;
    // A system map needs no base tile, so slot 0 drops out. With only imagery in the base, 6 and 7
    // are now wanted as well.
    EXPECT_EQ(wanted(), QSet<std::uint64_t>({3, 4, 6, 7}));
    roads->features = GeoSourceFeatureHillShading | GeoSourceFeatureContours;
    // The source in slot 6 now brings hill shading and contours, which makes 3 and 4 unnecessary:
    // features of a wanted overlay count as well as those of the base.
    EXPECT_EQ(wanted(), QSet<std::uint64_t>({6, 7}));
}

TEST_F(MVTileOverlayTests, LoadsMissingLayersAndReportsEachArrival)
{
    overlay->servedSlots = {0, 6};
    // Roads are left out on purpose, as that is what makes slot 6 wanted beside the base.
    stubSources()[0]->features = GeoSourceFeatureImagery | GeoSourceFeatureTrails;
    serve(0, 3, 4, 5, moraveltest::flatPNG(Qt::red));
    serve(6, 3, 4, 5, overlayPNG(Qt::black));
    struct Update
    {
        bool tile;
        bool error;
    };
    // Shared with the callback, which may run on another thread or after this test has returned.
    auto updates = std::make_shared<QList<Update>>();
    auto mutex = std::make_shared<std::mutex>();
    overlay->loadTileAtPath({3, 4, 5, 1}, [updates, mutex](const MVTilePtr &tile, const platform::Error &error) {
        std::lock_guard lock(*mutex);
        updates->append({tile != nullptr, bool(error)});
    });
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] {
        std::lock_guard lock(*mutex);
        return updates->size() == 2;
    }));
    for (const Update &update : *updates)
        EXPECT_TRUE(update.tile && !update.error);
    // With false the lookup only finds a tile and never makes one, so a result here proves that
    // the load created it.
    const MVTilePtr tile = overlay->tileForPath({3, 4, 5, 1}, false);
    ASSERT_NE(tile, nullptr);
    EXPECT_NE(tile->layerAtIndex(0), nullptr);
    EXPECT_NE(tile->layerAtIndex(6), nullptr);
    EXPECT_EQ(overlay->lastTilePath(), platform::TileOverlayPath({3, 4, 5, 1}));
}

TEST_F(MVTileOverlayTests, FailedLoadReportsErrorAndMakesNoTile)
{
    LocalHttpServer::Route missing;
    missing.status = 404;
    server.setRoute(QStringLiteral("/tiles/0/5/7/7.png"), missing);
    auto done = std::make_shared<std::atomic<int>>(0);
    auto sawTile = std::make_shared<std::atomic<bool>>(false);
    overlay->loadTileAtPath({7, 7, 5, 1}, [done, sawTile](const MVTilePtr &tile, const platform::Error &error) {
        // Stored before the counter goes up, so once the wait below sees 1, this value belongs to
        // the failed load.
        sawTile->store(tile != nullptr);
        if (error)
            done->fetch_add(1);
    });
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return done->load() == 1; }));
    EXPECT_FALSE(sawTile->load());
    EXPECT_EQ(overlay->tileForPath({7, 7, 5, 1}, false), nullptr);

    bool called = false;
    // The overload that hands out raw bytes is expected to stay silent here: its handler is not
    // called even for a path that has just failed.
    overlay->loadTileAtPath(platform::TileOverlayPath{7, 7, 5, 1}, [&](const QByteArray &, const platform::Error &) { called = true; });
    moraveltest::runMainLoopFor(20);
    EXPECT_FALSE(called);
}

TEST_F(MVTileOverlayTests, CompleteTileIsPurgedAtTheNextCheck)
{
    // In place before the tile is made, because the tile's purge check is timed from its creation.
    ManualClockScope clock;
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("tile.png"));
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(moraveltest::flatPNG(Qt::red));
    // Closing writes out what is buffered; the tile reads this file again after the purge.
    out.close();
    // The tile as a load makes it: created (with its purge check) when its only layer arrives.
    const MVTilePtr tile = overlay->tileForPath({1, 1, 4, 1}, true);
    tile->appendData(moraveltest::flatPNG(Qt::red), QUrl::fromLocalFile(file), 0, stubSources()[0]);
    ASSERT_FALSE(tile->renderCompositionImageAllowCaching(true).isNull());
    clock.advanceSeconds(19);
    // Gives a check that is due too early the chance to run, without which the next line would
    // prove nothing.
    moraveltest::runMainLoopFor(10);
    EXPECT_TRUE(tile->hasRenderedCompositionImage());
    // 19 + 1.5 = 20.5 seconds, just past the 20 after which the check is due.
    clock.advanceSeconds(1.5);
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return !tile->hasRenderedCompositionImage(); }));
    // Drawn again from its cache file.
    EXPECT_TRUE(tile->mayRenderCompositionImage());
    EXPECT_EQ(tile->renderCompositionImageAllowCaching(true).pixelColor(3, 3), QColor(Qt::red));
}

TEST_F(MVTileOverlayTests, IncompleteTileStaysWhileLookedAt)
{
    ManualClockScope clock;
    overlay->servedSlots = {0, 6};
    const MVTilePtr tile = overlay->tileForPath({1, 2, 4, 1}, true);
    // Only slot 0 arrives, and with an empty URL, so this tile has no cache file from which to
    // draw itself again.
    tile->appendData(moraveltest::flatPNG(Qt::red), {}, 0, stubSources()[0]);
    ASSERT_FALSE(tile->renderCompositionImageAllowCaching(true).isNull());
    // Slot 6 is still missing: each check finds the tile touched and looks again later.
    for (int i = 0; i < 3; ++i) {
        clock.advanceSeconds(15);
        // The lookup itself is the touch, so its result is dropped. It comes before the loop runs,
        // so a check due at 15, 30 or 45 seconds finds a fresh one.
        overlay->tileForPath({1, 2, 4, 1}, false);
        moraveltest::runMainLoopFor(10);
    }
    EXPECT_TRUE(tile->hasRenderedCompositionImage());
    // Untouched for more than 20 seconds, it is purged at the next check.
    clock.advanceSeconds(45);
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return !tile->hasRenderedCompositionImage(); }));
}

TEST_F(MVTileOverlayTests, ReplacesMapContentFromTheDefaultSourceBeforeAnyTile)
{
    // The catalogue's default, OpenStreetMap, is imagery of its own.
    EXPECT_TRUE(overlay->canReplaceMapContent());
    // TearDown disposes the overlay again, so a second call has to be harmless.
    overlay->dispose();
    EXPECT_FALSE(overlay->canReplaceMapContent());
}

// ---- The renderer ----

TEST_F(MVTileOverlayTests, RendererTilePathOfAMapRect)
{
    MVTileOverlayRenderer renderer(overlay);
    // At scale 2^-8 a tile of 256 points covers 65536 map points, which is zoom 12. The origin
    // gives x = 1048576 / 65536 = 16 and y = 32. The rectangle is 16 tiles wide, so the path names
    // the tile at its origin.
    const auto path = renderer.pathForMapRect({{1048576, 2097152}, {1048576, 1048576}}, std::exp2(-8));
    EXPECT_EQ(path, platform::TileOverlayPath({16, 32, 12, 1}));
    // At content scale 1 the drawing path is the path, whatever the source allows.
    stubSources()[0]->hidpi = true;
    EXPECT_EQ(renderer.drawingPathForPath(path), path);
}

TEST_F(MVTileOverlayTests, RendererRefusesLevelsBeyondTheCacheWithoutLoading)
{
    auto renderer = std::make_shared<MVTileOverlayRenderer>(overlay);
    const platform::MapRect rect = mapRectOfTiles(5, 5, 22);
    // Scale 2^2 means zoom 20 + 2 = 22.
    EXPECT_FALSE(renderer->canDrawMapRect(rect, std::exp2(2)));
    // Time for a request to reach the server, had one been sent.
    moraveltest::runMainLoopFor(20);
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(MVTileOverlayTests, DoubleDensityDrawsTheQuarterOfTheLowerTile)
{
    stubSources()[0]->hidpi = true;
    serve(0, 2, 3, 11, quartersPNG());
    auto renderer = std::make_shared<MVTileOverlayRenderer>(overlay);
    renderer->setContentScaleFactor(2);
    // Tile (5, 6) at zoom 12 lies in tile (5 / 2, 6 / 2) = (2, 3) at zoom 11, the one served
    // above.
    const platform::MapRect rect = mapRectOfTiles(5, 6, 12);
    const double scale = std::exp2(-8);
    EXPECT_EQ(renderer->drawingPathForPath(renderer->pathForMapRect(rect, scale)), platform::TileOverlayPath({2, 3, 11, 2}));
    // The refusal also starts the load that the wait below depends on.
    EXPECT_FALSE(renderer->canDrawMapRect(rect, scale));
    // The map view asks again when the renderer says the tile has come.
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return overlay->tileForPath({2, 3, 11, 2}, false) != nullptr; }));
    EXPECT_TRUE(renderer->canDrawMapRect(rect, scale));
    // Asking again once the tile is there must not fetch it a second time.
    EXPECT_EQ(server.requests().count(QStringLiteral("/tiles/0/11/2/3.png")), 1);
    // x odd: the right half; y even: the upper half.
    const QImage image = drawTile(*renderer, rect, scale);
    // Points near opposite corners of the 512-pixel image: both are green only if that one quarter
    // is stretched over all of it.
    EXPECT_EQ(image.pixelColor(20, 20), QColor(Qt::green));
    EXPECT_EQ(image.pixelColor(490, 490), QColor(Qt::green));
}

TEST_F(MVTileOverlayTests, RendererTileWithoutImageDrawableOnlyOverSystemMaps)
{
    auto renderer = std::make_shared<MVTileOverlayRenderer>(overlay);
    const platform::MapRect rect = mapRectOfTiles(9, 9, 6);
    // Makes a tile without layers, so there is nothing to draw. That is acceptable only when a
    // system map shows underneath.
    overlay->tileForPath({9, 9, 6, 1}, true);
    EXPECT_FALSE(renderer->canDrawMapRect(rect, std::exp2(6 - 20)));
    stubSources()[0]->systemMapType = true;
    EXPECT_TRUE(renderer->canDrawMapRect(rect, std::exp2(6 - 20)));
}

TEST_F(MVTileOverlayTests, SourceChangesDiscardEveryTile)
{
    // Holding both tiles keeps them alive after the cache lets go, so that their disposal can be
    // checked at the end.
    const MVTilePtr first = overlay->tileForPath({1, 1, 4, 1}, true);
    const MVTilePtr second = overlay->tileForPath({2, 1, 4, 1}, true);
    // Each round puts a tile back first, because the one before emptied the cache and the wait
    // would otherwise pass at once.
    for (const QString &notify : {GeoSourceDidChangeNotification, GeoSourceDidChangeOverlaysDisplayNotification}) {
        overlay->tileForPath({1, 1, 4, 1}, true);
        ASSERT_GT(overlay->tileCache()->count(), 0u);
        if (notify == GeoSourceDidChangeNotification)
            manager->notifyGeoSourceDidChangeNotification();
        else
            manager->notifyGeoSourceDidChangeOverlaysDisplayNotification();
        ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return overlay->tileCache()->count() == 0; })) << notify.toStdString();
    }
    EXPECT_TRUE(first->isDisposed());
    EXPECT_TRUE(second->isDisposed());
    // A disposed overlay no longer listens.
    overlay->tileForPath({1, 1, 4, 1}, true);
    overlay->dispose();
    // Sent after the disposal: the notification must neither fail nor bring the cache back into
    // use.
    manager->notifyGeoSourceDidChangeNotification();
    moraveltest::runMainLoopFor(20);
    EXPECT_TRUE(overlay->tileCache()->isDisposed());
}
