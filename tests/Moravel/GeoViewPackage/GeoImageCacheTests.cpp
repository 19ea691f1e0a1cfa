#include "AbstractMapServer.h"
#include "GeoGrid.h"
#include "GeoImageCache.h"
#include "GeoImageCacheType.h"
#include "ManualClockScope.h"

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

#include <cmath>

namespace GeoImageCacheTests {

// A small PNG with noise in it, so that it is longer than the 100 bytes a tile needs and decodes
// to little memory: clean-up tests store a thousand of them.
QByteArray smallPNG(int size = 16)
{
    QImage image(size, size, QImage::Format_RGB32);
    quint32 seed = 12345;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            seed = seed * 1103515245u + 12345u;
            image.setPixel(x, y, 0xff000000u | (seed >> 8));
        }
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return data;
}

GeoImagePtr makeImage(const GeoRect &bounds, long level, const QString &server, int size = 16)
{
    static const QByteArray small = smallPNG();
    const GeoImagePtr image =
        GeoImage::geoImageWithData(size == 16 ? small : smallPNG(size), GeoImage::FileTypePNG, bounds);
    image->setZoomLevel((unsigned long)level);
    image->setServiceIdentifier(server);
    return image;
}

GeoPoint point(double lon, double lat)
{
    return HVMakeGeoPoint(0, 0, lon, lat);
}

// The tile the pipeline asks for at a place: Mercator tiles below level 12, linear cells above.
GeoRect tileAt(double lon, double lat, long level)
{
    return AbstractMapServer::integralGeoRectForGeoPoint(point(lon, lat), level);
}

// The nth of a row of Mercator tiles of tile zoom 10, a thousand to a row (rows from the south).
GeoRect mercatorTile(int n)
{
    return GeoGrid::geoRectForTileCoordinate(CGPoint{double(n % 1000), double(400 + n / 1000)}, 10);
}

QString reasonOf(const std::function<void()> &block)
{
    try {
        block();
    } catch (const platform::InternalInconsistencyException &exception) {
        return exception.reason();
    }
    return {};
}

TEST(GeoImageCache, imagesOfOneServerAndTileShareAKeyAndTheSecondReplacesTheFirst)
{
    GeoImageCache cache;
    // Two rects of level 5 whose centres lie in one Mercator tile.
    const GeoRect tile = tileAt(11.5, 47.3, 5);
    GeoRect inner = tile;
    inner.topRight.lon -= 0.001;
    const GeoImagePtr first = makeImage(tile, 5, QStringLiteral("tiles.osm"));
    const GeoImagePtr second = makeImage(inner, 5, QStringLiteral("tiles.osm"));
    cache.storeGeoImage(first);
    cache.storeGeoImage(second);

    EXPECT_EQ(cache.count(), 1u);
    EXPECT_EQ(cache.geoImageForGeoRect(tile, 5, QStringLiteral("tiles.osm")), second);
    EXPECT_EQ(cache.referenceForGeoImage(first), cache.referenceForGeoImage(second));
    EXPECT_EQ(cache.referenceForGeoImage(first).layer, GeoImageCache::MercatorTileLayer);
}

TEST(GeoImageCache, theSameTileOfTwoServersGivesTwoEntries)
{
    GeoImageCache cache;
    const GeoRect tile = tileAt(11.5, 47.3, 5);
    const GeoImagePtr osm = makeImage(tile, 5, QStringLiteral("tiles.osm"));
    const GeoImagePtr contours = makeImage(tile, 5, QStringLiteral("overlay.contours"));
    cache.storeGeoImage(osm);
    cache.storeGeoImage(contours);

    EXPECT_EQ(cache.count(), 2u);
    EXPECT_EQ(cache.geoImageForGeoRect(tile, 5, QStringLiteral("tiles.osm")), osm);
    EXPECT_EQ(cache.geoImageForGeoRect(tile, 5, QStringLiteral("overlay.contours")), contours);
    EXPECT_FALSE(cache.hasGeoImageForGeoRect(tile, 5, QStringLiteral("noImage")));
    EXPECT_FALSE(cache.hasGeoImageForGeoRect(tile, 6, QStringLiteral("tiles.osm")));
}

TEST(GeoImageCache, belowLevel12KeysAreTheMercatorTileOfTheCentreWithRowsFromTheNorth)
{
    for (const long level : {0L, 5L, 11L}) {
        const GeoRect tile = tileAt(-73.98, 40.75, level);
        const GeoPoint center = HVGeoRectGetCenter(tile);
        const CGPoint flipped =
            GeoGrid::tileCoordinateForLocation(center, (unsigned long)GeoGrid::inverseZoomLevel(level), true);
        const GeoTreeReference reference = GeoImageCache::referenceForGeoRect(tile, level, QStringLiteral("tiles.osm"));
        EXPECT_EQ(reference.indexCoordinate.x, std::int64_t(flipped.x)) << level;
        EXPECT_EQ(reference.indexCoordinate.y, std::int64_t(flipped.y)) << level;
        EXPECT_EQ(reference.indexCoordinate.z, std::uint64_t(18 - level)) << level;
        EXPECT_EQ(reference.layer, GeoImageCache::MercatorTileLayer) << level;
        EXPECT_EQ(reference.type_uu, GeoImageCacheType::typeForIdentifier(QStringLiteral("tiles.osm")));
    }
}

TEST(GeoImageCache, fromLevel12KeysAreTheLinearCells)
{
    struct Case
    {
        double lon, lat;
        long level;
        std::int64_t column, row;
    };
    // Cells of w by h degrees, w = 360 / 2^z and h = 170.10225 / 2^z at tile zoom z = 18 − level.
    const Case cases[] = {
        {0.0001, 0.0001, 16, 0, 0},  {-90, -45, 17, -1, -1},      {10, 10, 17, 0, 0},
        {11.57, 48.14, 12, 2, 18},   {-73.98, 40.75, 13, -7, 7},  {151.2, -33.87, 14, 6, -4},
        {179.9, 85, 15, 3, 3},       {-179.9, -85, 15, -4, -4},   {10, 10, 18, 0, 0},
        {-10, -10, 18, -1, -1},
    };
    for (const Case &c : cases) {
        const GeoRect cell = tileAt(c.lon, c.lat, c.level);
        const GeoTreeReference reference = GeoImageCache::referenceForGeoRect(cell, c.level, QStringLiteral("wms"));
        const GeoLocationIndexCoordinate expected{c.column, c.row, std::uint64_t(18 - c.level)};
        EXPECT_EQ(reference.indexCoordinate, expected) << c.lon << "," << c.lat << " level " << c.level;
        EXPECT_EQ(reference.layer, GeoImageCache::LinearGridLayer);
    }
    // Level 11 is still a Mercator tile, level 12 a cell.
    EXPECT_EQ(GeoImageCache::referenceForGeoRect(tileAt(11.57, 48.14, 11), 11, QStringLiteral("wms")).layer,
              GeoImageCache::MercatorTileLayer);
}

TEST(GeoImageCache, linearCellsOnOneMercatorTileKeepTheirOwnImages)
{
    // At level 16 the cells centred at 21.26°N and 63.79°N lie in the same Mercator row of tile
    // zoom 2; keyed by that tile, one would replace the other and never show.
    GeoImageCache cache;
    const GeoRect south = tileAt(45, 21.26, 16);
    const GeoRect north = tileAt(45, 63.79, 16);
    ASSERT_NEAR(HVGeoRectGetCenter(south).lat, 21.26, 0.01);
    ASSERT_NEAR(HVGeoRectGetCenter(north).lat, 63.79, 0.01);
    const CGPoint southMercator = GeoGrid::tileCoordinateForLocation(HVGeoRectGetCenter(south), 2, true);
    const CGPoint northMercator = GeoGrid::tileCoordinateForLocation(HVGeoRectGetCenter(north), 2, true);
    ASSERT_EQ(southMercator.y, northMercator.y);

    const GeoImagePtr southImage = makeImage(south, 16, QStringLiteral("tiles.osm"));
    const GeoImagePtr northImage = makeImage(north, 16, QStringLiteral("tiles.osm"));
    cache.storeGeoImage(southImage);
    cache.storeGeoImage(northImage);
    EXPECT_EQ(cache.count(), 2u);
    EXPECT_EQ(cache.geoImageForGeoRect(south, 16, QStringLiteral("tiles.osm")), southImage);
    EXPECT_EQ(cache.geoImageForGeoRect(north, 16, QStringLiteral("tiles.osm")), northImage);

    // The four cells of the top level, one per quarter of the world, are four keys too.
    for (const GeoPoint &corner : {point(-90, -40), point(90, -40), point(-90, 40), point(90, 40)})
        cache.storeGeoImage(makeImage(AbstractMapServer::integralGeoRectForGeoPoint(corner, 18), 18,
                                      QStringLiteral("tiles.osm")));
    EXPECT_EQ(cache.count(), 6u);
}

TEST(GeoImageCache, badArgumentsRaiseTheirAssertions)
{
    GeoImageCache cache;
    EXPECT_TRUE(reasonOf([] { GeoImageCache::indexCoordinateForGeoRect(HVZeroGeoRect, 5); })
                    .contains(QLatin1String("HVIsValidGeoPoint(centerGeoPoint)")));
    EXPECT_TRUE(reasonOf([&] { cache.storeGeoImage(nullptr); })
                    .contains(QLatin1String("#ensure failed for geoImage != nil")));
    const GeoImagePtr anonymous = makeImage(tileAt(11.5, 47.3, 5), 5, QString());
    EXPECT_TRUE(reasonOf([&] { cache.storeGeoImage(anonymous); })
                    .contains(QLatin1String("#ensure failed for geoImage.serviceIdentifier != nil")));
    EXPECT_TRUE(reasonOf([&] { cache.removeGeoImage(anonymous); })
                    .contains(QLatin1String("geoImage.serviceIdentifier")));

    // A bottom-left corner at longitude 200 with a valid top-right corner.
    GeoRect outside = tileAt(11.5, 47.3, 5);
    outside.botLeft.lon = 200;
    const GeoImagePtr misplaced = makeImage(tileAt(11.5, 47.3, 5), 5, QStringLiteral("tiles.osm"));
    misplaced->setGeoBounds(outside);
    EXPECT_TRUE(reasonOf([&] { cache.removeGeoImage(misplaced); })
                    .contains(QLatin1String("HVIsValidGeoRect(geoImage.geoBounds)")));
    EXPECT_EQ(cache.count(), 0u);
}

TEST(GeoImageCache, removalsMatchingAndTheWalkFindWhatWasStored)
{
    GeoImageCache cache;
    QList<GeoImagePtr> images;
    for (int column = 0; column < 6; ++column) {
        images.append(makeImage(mercatorTile(column), 8, QStringLiteral("tiles.osm")));
        cache.storeGeoImage(images.last());
    }
    EXPECT_EQ(cache.allGeoImages().size(), 6);

    const GeoImagePtr third = cache.geoImageMatching(
        [&](const GeoImagePtr &image, const GeoTreeReference &, bool *match) { *match = image == images[3]; });
    EXPECT_EQ(third, images[3]);
    // The walk goes west to east; stopping at the third image keeps what was marked up to there.
    int visited = 0;
    const QList<GeoImagePtr> firstTwo =
        cache.geoImagesMatching([&](const GeoImagePtr &, const GeoTreeReference &, bool *match, bool *stop) {
            ++visited;
            *match = visited <= 2;
            *stop = visited == 3;
        });
    EXPECT_EQ(firstTwo, (QList<GeoImagePtr>{images[0], images[1]}));

    cache.removeMatchingGeoImages([&](const GeoImagePtr &image, const GeoTreeReference &, bool *remove, bool *) {
        *remove = image == images[1] || image == images[4];
    });
    cache.removeGeoImage(images[0]);
    cache.removeGeoImages({images[5]});
    EXPECT_EQ(cache.allGeoImages(), (QList<GeoImagePtr>{images[2], images[3]}));
    EXPECT_EQ(cache.byteCount(), 2 * GeoImageCache::byteCostOfGeoImage(*images[2]));
}

TEST(GeoImageCache, theCleanUpStartsAt1024ImagesAndDropsIdleOnesUpToTheExcess)
{
    ManualClockScope clock;
    GeoImageCache cache;
    const double start = platform::Date::now().timeIntervalSinceReferenceDate();
    for (int column = 0; column < 1023; ++column) {
        const GeoImagePtr image = makeImage(mercatorTile(column), 8, QStringLiteral("tiles.osm"));
        image->setLastAccess(start - 700);
        cache.storeGeoImage(image);
    }
    // 1023 images: no clean-up has run.
    EXPECT_EQ(cache.count(), 1023u);
    EXPECT_EQ(cache.nextvalidCleanupTime(), 0);

    const GeoImagePtr fresh = makeImage(mercatorTile(1023), 8, QStringLiteral("tiles.osm"));
    cache.storeGeoImage(fresh);
    // The 1024th ran it: count − 1024 = 0, so the walk stopped at the first idle image.
    EXPECT_EQ(cache.count(), 1023u);
    EXPECT_DOUBLE_EQ(cache.nextvalidCleanupTime(), start + 600);

    // Within the pause nothing is dropped, however many idle images arrive.
    for (int column = 1024; column < 1031; ++column) {
        const GeoImagePtr image = makeImage(mercatorTile(column), 8, QStringLiteral("tiles.osm"));
        image->setLastAccess(start - 700);
        cache.storeGeoImage(image);
    }
    EXPECT_EQ(cache.count(), 1030u);

    // After it: 1030 images give a limit of 6; the walk stops when 7 are chosen.
    clock.advanceSeconds(601);
    fresh->setLastAccess(platform::Date::now().timeIntervalSinceReferenceDate());
    cache.scheduleCleanup();
    EXPECT_EQ(cache.count(), 1023u);
    EXPECT_DOUBLE_EQ(cache.nextvalidCleanupTime(), start + 601 + 600);
    EXPECT_TRUE(cache.geoImageForGeoRect(fresh->geoBounds(), 8, QStringLiteral("tiles.osm")));
}

TEST(GeoImageCache, imagesDrawnWithinTenMinutesSurviveTheCleanUp)
{
    ManualClockScope clock;
    GeoImageCache cache;
    const double start = platform::Date::now().timeIntervalSinceReferenceDate();
    QList<GeoImagePtr> images;
    for (int n = 0; n < 1100; ++n) {
        images.append(makeImage(mercatorTile(n), 8, QStringLiteral("tiles.osm")));
        cache.storeGeoImage(images.last());
    }
    // The store of the 1024th ran a clean-up that found nothing idle and still paused.
    EXPECT_EQ(cache.count(), 1100u);
    EXPECT_DOUBLE_EQ(cache.nextvalidCleanupTime(), start + 600);

    // Ten minutes on, every image was drawn within the last 599 seconds.
    clock.advanceSeconds(700);
    const double now = platform::Date::now().timeIntervalSinceReferenceDate();
    for (const GeoImagePtr &image : images)
        image->setLastAccess(now - 599);
    cache.scheduleCleanup();
    EXPECT_EQ(cache.count(), 1100u);
    EXPECT_DOUBLE_EQ(cache.nextvalidCleanupTime(), now + 600);
}

TEST(GeoImageCache, theByteLimitDropsTheLeastRecentlyUsedImagesFirst)
{
    GeoImageCache cache;
    QList<GeoImagePtr> images;
    for (int column = 0; column < 5; ++column)
        images.append(makeImage(mercatorTile(column), 8, QStringLiteral("tiles.osm"), 64));
    const qint64 cost = GeoImageCache::byteCostOfGeoImage(*images[0]);
    ASSERT_GE(cost, 64 * 64 * 4);
    cache.setMemoryCacheLimit(3 * cost);

    cache.storeGeoImage(images[0]);
    cache.storeGeoImage(images[1]);
    cache.storeGeoImage(images[2]);
    // A lookup is a use: image 0 is now more recent than image 1.
    EXPECT_EQ(cache.geoImageForGeoRect(images[0]->geoBounds(), 8, QStringLiteral("tiles.osm")), images[0]);
    cache.storeGeoImage(images[3]);
    EXPECT_EQ(cache.allGeoImages(), (QList<GeoImagePtr>{images[0], images[2], images[3]}));
    EXPECT_EQ(cache.byteCount(), 3 * cost);

    cache.storeGeoImage(images[4]);
    EXPECT_EQ(cache.allGeoImages(), (QList<GeoImagePtr>{images[0], images[3], images[4]}));

    // A lower limit takes effect at once, oldest first.
    cache.setMemoryCacheLimit(cost);
    EXPECT_EQ(cache.allGeoImages(), (QList<GeoImagePtr>{images[4]}));
    EXPECT_LE(cache.byteCount(), cache.memoryCacheLimit());

    // Replacing an image under its key counts only the new one.
    const GeoImagePtr replacement = makeImage(images[4]->geoBounds(), 8, QStringLiteral("tiles.osm"), 64);
    cache.storeGeoImage(replacement);
    EXPECT_EQ(cache.allGeoImages(), (QList<GeoImagePtr>{replacement}));
    EXPECT_EQ(cache.byteCount(), cost);
}

TEST(GeoImageCache, theLimitComesFromTheUserDefaultAndAnEmptiedCacheCountsNoBytes)
{
    EXPECT_EQ(GeoImageCache().memoryCacheLimit(), 256LL * 1024 * 1024);
    platform::UserDefaults::standard().setInteger(4 * 1024 * 1024, GeoImageCache::MemoryCacheLimitDefaultsKey);
    GeoImageCache cache;
    platform::UserDefaults::standard().removeObjectForKey(GeoImageCache::MemoryCacheLimitDefaultsKey);
    EXPECT_EQ(cache.memoryCacheLimit(), 4LL * 1024 * 1024);

    for (int column = 0; column < 3; ++column)
        cache.storeGeoImage(makeImage(mercatorTile(column), 8, QStringLiteral("tiles.osm")));
    EXPECT_GT(cache.byteCount(), 0);
    // A memory warning empties the geo kit's cache behind the byte count's back.
    cache.GeoTreeCache<GeoImagePtr>::purge();
    EXPECT_EQ(cache.byteCount(), 0);
    cache.storeGeoImage(makeImage(mercatorTile(7), 8, QStringLiteral("tiles.osm")));
    EXPECT_EQ(cache.allGeoImages().size(), 1);
    cache.removeAllObjects();
    EXPECT_EQ(cache.count(), 0u);
    EXPECT_EQ(cache.byteCount(), 0);
}

} // namespace GeoImageCacheTests
