/*
 * Checks map tiles and the cache that holds them. The tile tests put flat or partly transparent
 * PNGs into numbered slots and read single pixels of the composed image, so a wrong order, scale
 * or leftover composition shows as a wrong colour. The cache tests store tiles under column, row
 * and zoom level, then compare counts, identity and disposal. Tests that depend on time use a
 * manual clock, and each cache is disposed at the end of its test.
 */
#include "HVMapKit/MapKitTestSupport.h"

#include "MVTile.h"
#include "MVTileCache.h"
#include "MVTileLayer.h"

#include "ManualClockScope.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace mapkittest;

namespace {

// 256 pixels a side match the 256-point tiles used below, so at content scale 1 a pixel of the PNG
// corresponds to a pixel of the composition.
QByteArray png(const QColor &colour)
{
    return moraveltest::flatPNG(colour, 256);
}

// The stub sources live as long as the process, so a tile may hold the plain pointer. The slot has
// to be 0 to 10, because the array is indexed unchecked.
AbstractGeoSource *source(int slot = 0)
{
    return stubSources()[std::size_t(slot)];
}

// The fourth member, the content scale factor, is fixed at 1; a test that needs another one writes
// out the path itself.
platform::TileOverlayPath pathAt(std::int64_t x, std::int64_t y, std::int64_t z)
{
    return {x, y, z, 1};
}

} // namespace

TEST(MVTileTests, AppendingReplacesOrKeepsLayersAndComposition)
{
    MVTile tile(QSizeF(256, 256), 1);
    EXPECT_FALSE(tile.mayRenderCompositionImage());
    tile.appendData(png(Qt::red), {}, 0, source());
    ASSERT_TRUE(tile.mayRenderCompositionImage());
    EXPECT_EQ(tile.renderCompositionImageAllowCaching(true).pixelColor(10, 10), QColor(Qt::red));
    ASSERT_TRUE(tile.hasRenderedCompositionImage());

    // Empty data changes nothing, the composition included.
    tile.appendData(QByteArray(), {}, 0, source());
    EXPECT_TRUE(tile.hasRenderedCompositionImage());
    // A filled slot is replaced and the composition dropped.
    tile.appendData(png(Qt::blue), {}, 0, source());
    EXPECT_FALSE(tile.hasRenderedCompositionImage());
    // Passing false still renders the image but does not keep it, which is why the next check
    // finds no stored composition.
    EXPECT_EQ(tile.renderCompositionImageAllowCaching(false).pixelColor(10, 10), QColor(Qt::blue));
    EXPECT_FALSE(tile.hasRenderedCompositionImage());
}

TEST(MVTileTests, WantedLayersEmptyUnwantedSlots)
{
    MVTile tile(QSizeF(256, 256), 1);
    tile.appendData(png(Qt::red), {}, 0, source());
    tile.appendData(png(Qt::green), {}, 3, source(3));
    // The call both answers and changes the tile. With slots 0 and 3 filled and 0 and 6 wanted, it
    // returns 6 as missing, keeps 0 and empties 3.
    EXPECT_EQ(tile.layersNeedingLoadingForRequestesLayers({0, 6}), QSet<std::uint64_t>({6}));
    EXPECT_EQ(tile.layerAtIndex(3), nullptr);
    EXPECT_NE(tile.layerAtIndex(0), nullptr);
}

TEST(MVTileTests, ComposesInSlotOrderAtTheContentScale)
{
    MVTile tile(QSizeF(256, 256), 2);
    // Slot 6 arrives before slot 0 on purpose: if layers were drawn in order of arrival, the
    // opaque yellow base would hide the black square.
    tile.appendData(overlayPNG(Qt::black), {}, 6, source(6));
    tile.appendData(png(Qt::yellow), {}, 0, source());
    const QImage composition = tile.renderCompositionImageAllowCaching(true);
    EXPECT_EQ(composition.size(), QSize(512, 512));
    // Slot 0 at the bottom, slot 6's square over it.
    EXPECT_EQ(composition.pixelColor(20, 20), QColor(Qt::black));
    // The square fills 64 of 256 pixels, so at 512 it covers 0 to 127. The point (20, 20) lies
    // inside it and (400, 400) lies in the transparent part, where the base shows.
    EXPECT_EQ(composition.pixelColor(400, 400), QColor(Qt::yellow));
}

TEST(MVTileTests, LayerFromCacheFileComposesAgainAfterPurge)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("tile.png"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(png(Qt::magenta));
    // Closing writes out buffered bytes; the tile reads this file again after the purge and needs
    // it complete.
    file.close();

    MVTile tile(QSizeF(256, 256), 1);
    // The data as it arrived, the file kept for later.
    tile.appendData(png(Qt::magenta), QUrl::fromLocalFile(path), 0, source());
    EXPECT_EQ(tile.renderCompositionImageAllowCaching(true).pixelColor(5, 5), QColor(Qt::magenta));
    tile.purge();
    EXPECT_FALSE(tile.hasRenderedCompositionImage());
    EXPECT_TRUE(tile.mayRenderCompositionImage());
    EXPECT_EQ(tile.renderCompositionImageAllowCaching(true).pixelColor(5, 5), QColor(Qt::magenta));

    // A layer of data alone has nothing left after a purge.
    MVTile dataOnly(QSizeF(256, 256), 1);
    dataOnly.appendData(png(Qt::cyan), {}, 0, source());
    dataOnly.purge();
    EXPECT_FALSE(dataOnly.mayRenderCompositionImage());
}

TEST(MVTileTests, UndecodableDataGivesNoImageAndIsDropped)
{
    auto layer = std::make_shared<MVTileLayer>(MVTile::tilesDispatchQueue(), source(), QByteArray("not an image"), QUrl());
    // Decoding waits until the image is asked for, so undecodable bytes still count as data here.
    // The call to image() below fails to decode them and drops them, so the order of these three
    // checks matters.
    EXPECT_TRUE(layer->hasImageData());
    EXPECT_TRUE(layer->image().isNull());
    EXPECT_FALSE(layer->hasImageData());
}

TEST(MVTileTests, SourceAdjustsDecodedImage)
{
    QImage image(4, 4, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(200, 40, 40));
    // Luminosity 1, no tint, alpha 1: untouched.
    EXPECT_EQ(MVTileLayer::adjustedImage(image, 1, QColor(), 1), image);
    // Luminosity 0.4: a grey tint of 0.6 over white, no longer red.
    const QColor grey = MVTileLayer::adjustedImage(image, 0.4, QColor(), 1).pixelColor(1, 1);
    // The input's red and green are 160 apart (200 and 40). A gap below 100 together with a green
    // above 40 shows the colour has moved toward grey without fixing exact values.
    EXPECT_LT(std::abs(grey.red() - grey.green()), 100);
    EXPECT_GT(grey.green(), 40);
    // A tint colour replaces the colours; the alpha fades.
    EXPECT_EQ(MVTileLayer::adjustedImage(image, 1, QColor(0, 0, 255), 1).pixelColor(1, 1), QColor(0, 0, 255));
    // Half of 255 is 127.5, which eight bits cannot hold; 127 or 128 gives 0.498 or 0.502, hence
    // the tolerance.
    EXPECT_NEAR(MVTileLayer::adjustedImage(image, 1, QColor(), 0.5).pixelColor(1, 1).alphaF(), 0.5, 0.01);
}

TEST(MVTileTests, LastAccessOutdatesAfterTwentySeconds)
{
    ManualClockScope clock;
    MVTile tile(QSizeF(256, 256), 1);
    clock.advanceSeconds(5);
    tile.touch();
    clock.advanceSeconds(20);
    // The touch was at second 5 and the clock now stands at 25. An age of exactly 20 seconds is
    // still current; one more millisecond outdates the tile.
    EXPECT_FALSE(tile.lastAccesIsOutdated());
    clock.advanceSeconds(0.001);
    EXPECT_TRUE(tile.lastAccesIsOutdated());
}

TEST(MVTileTests, DisposedTileComposesNothing)
{
    MVTile tile(QSizeF(256, 256), 1);
    tile.appendData(png(Qt::red), {}, 0, source());
    tile.dispose();
    EXPECT_TRUE(tile.isDisposed());
    EXPECT_TRUE(tile.renderCompositionImageAllowCaching(true).isNull());
    EXPECT_EQ(tile.layerAtIndex(0), nullptr);
}

// ---- The tile cache ----

TEST(MVTileCacheTests, ValidZoomLevels)
{
    struct Case
    {
        std::int64_t z;
        bool valid;
    };
    // Both ends of the range are tried from inside and outside: 0 and 21 are the last valid
    // levels, -1 and 22 the first invalid ones.
    for (const Case &c : {Case{0, true}, Case{21, true}, Case{22, false}, Case{-1, false}})
        EXPECT_EQ(MVTileCache::isValidTilePath(pathAt(0, 0, c.z)), c.valid) << c.z;
}

TEST(MVTileCacheTests, StoresReplacesCountsAndDropsLevels)
{
    auto cache = std::make_shared<MVTileCache>(TBDispatchQueue::serialDispatchQueueWithLabel(QStringLiteral("test.cache")));
    for (int i = 0; i < 3; ++i)
        cache->setTile(std::make_shared<MVTile>(QSizeF(256, 256), 1), pathAt(i, 5, 12));
    // Columns 0 and 1 of row 5 repeat those of level 12. The count of 5 holds only if the zoom
    // level is part of the key.
    for (int i = 0; i < 2; ++i)
        cache->setTile(std::make_shared<MVTile>(QSizeF(256, 256), 1), pathAt(i, 5, 13));
    EXPECT_EQ(cache->count(), 5u);
    auto replacement = std::make_shared<MVTile>(QSizeF(256, 256), 1);
    cache->setTile(replacement, pathAt(0, 5, 12));
    EXPECT_EQ(cache->count(), 5u);
    // The content scale factor is not part of the key.
    EXPECT_EQ(cache->tileForPath({0, 5, 12, 2}), replacement);

    // These are the only two tiles of level 13, so the level becomes empty while the three of
    // level 12 have to stay.
    cache->removeTileAtPath(pathAt(0, 5, 13));
    cache->removeTileAtPath(pathAt(1, 5, 13));
    EXPECT_EQ(cache->count(), 3u);
    for (const MVTilePtr &tile : cache->allTiles())
        EXPECT_NE(tile, nullptr);
    EXPECT_EQ(cache->allTiles().size(), 3);
    // Beyond the table: reported, nothing touched.
    EXPECT_EQ(cache->tileForPath(pathAt(0, 0, 22)), nullptr);
    cache->dispose();
}

TEST(MVTileCacheTests, SweepPurgesAllUsedTilesPastFiveHundred)
{
    auto cache = std::make_shared<MVTileCache>(TBDispatchQueue::serialDispatchQueueWithLabel(QStringLiteral("test.cache")));
    QList<MVTilePtr> tiles;
    for (int i = 0; i < 501; ++i) {
        auto tile = std::make_shared<MVTile>(QSizeF(256, 256), 1);
        tile->appendData(png(Qt::red), {}, 0, source());
        // Each tile gets a stored composition before it enters the cache; without one, the checks
        // after the sweep would pass even if nothing had been purged.
        tile->renderCompositionImageAllowCaching(true);
        tiles.append(tile);
    }
    for (int i = 0; i < 500; ++i)
        cache->setTile(tiles[i], pathAt(i, 0, 14));
    // The same tile a thousand times is one use.
    for (int i = 0; i < 1000; ++i)
        cache->tileForPath(pathAt(0, 0, 14));
    EXPECT_EQ(cache->recentTileCount(), 500);
    EXPECT_TRUE(tiles[0]->hasRenderedCompositionImage());
    // The 501st distinct tile crosses the limit. The sweep purges the newcomer too and restarts
    // the count of recent tiles at 0, yet all 501 tiles remain in the cache.
    cache->setTile(tiles[500], pathAt(500, 0, 14));
    EXPECT_EQ(cache->recentTileCount(), 0);
    for (const MVTilePtr &tile : std::as_const(tiles))
        EXPECT_FALSE(tile->hasRenderedCompositionImage());
    EXPECT_EQ(cache->count(), 501u);
    cache->dispose();
}

TEST(MVTileCacheTests, RemoveAllKeepsTilesUsableRemoveAndDisposeDoesNot)
{
    auto cache = std::make_shared<MVTileCache>(TBDispatchQueue::serialDispatchQueueWithLabel(QStringLiteral("test.cache")));
    auto kept = std::make_shared<MVTile>(QSizeF(256, 256), 1);
    kept->appendData(png(Qt::red), {}, 0, source());
    cache->setTile(kept, pathAt(1, 1, 3));
    cache->removeAllTiles();
    EXPECT_EQ(cache->count(), 0u);
    // The test's own reference keeps the tile alive, so its state can still be checked after the
    // cache has let go of it.
    EXPECT_FALSE(kept->isDisposed());
    EXPECT_FALSE(kept->renderCompositionImageAllowCaching(false).isNull());

    // The tile has to be stored again, as the removal above emptied the cache and disposing
    // reaches only tiles it holds.
    cache->setTile(kept, pathAt(1, 1, 3));
    cache->removeAndDisposeAllTiles();
    EXPECT_TRUE(kept->isDisposed());
    EXPECT_TRUE(cache->allTiles().isEmpty());
    cache->dispose();
}
