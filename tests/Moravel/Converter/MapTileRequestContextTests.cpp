// The tile request context: the text forms of its rect and origin, the keys every server writes
// and the typed reads the pipeline and the tile loader use.

#include "AbstractMapServer.h"
#include "HVCache.h"
#include "MapTileRequestContext.h"

#include "Platform/Foundation/Exception.h"

#include <QImage>
#include <QBuffer>

#include <gtest/gtest.h>

namespace MapTileRequestContextTestsFile {

// The smallest server that can be created. The tests use it only as an object whose identity can
// be stored and compared.
class ContextServer : public AbstractMapServer
{
public:
    QString serverIdentifier() const override { return QStringLiteral("tiles.context"); }
};

// Takes the corners in the order given and does not sort them, so tests can pass a rect whose
// first corner is not the bottom-left one. Map coordinates x and y are 0.
GeoRect contextRect(double lon1, double lat1, double lon2, double lat2)
{
    return {HVMakeGeoPoint(0, 0, lon1, lat1), HVMakeGeoPoint(0, 0, lon2, lat2)};
}

} // namespace MapTileRequestContextTestsFile

using MapTileRequestContextTestsFile::contextRect;

TEST(MapTileRequestContext, BoundsTextOrdersTheCornersWhicheverComesFirst)
{
    // Each number has six decimals, in the order west, south, east, north: 47.0401 becomes
    // "47.040100".
    const QString expected = QStringLiteral("10.000000,47.040100,11.250000,47.989900");
    EXPECT_EQ(MapTileRequestContext::geoBoundsString(contextRect(10, 47.0401, 11.25, 47.9899)), expected);
    EXPECT_EQ(MapTileRequestContext::geoBoundsString(contextRect(11.25, 47.9899, 10, 47.0401)), expected);
    // Here only the latitudes are swapped, so longitude and latitude must be ordered separately;
    // exchanging whole corners would not be enough.
    EXPECT_EQ(MapTileRequestContext::geoBoundsString(contextRect(10, 47.9899, 11.25, 47.0401)), expected);

    const GeoRect read = MapTileRequestContext::geoRectFromBoundsString(expected);
    EXPECT_EQ(read.botLeft.lon, 10);
    EXPECT_EQ(read.botLeft.lat, 47.0401);
    EXPECT_EQ(read.topRight.lon, 11.25);
    EXPECT_EQ(read.topRight.lat, 47.9899);
    // Fields that the text does not carry keep the values of the zero rect.
    EXPECT_EQ(read.botLeft.x, HVZeroGeoRect.botLeft.x);
    EXPECT_EQ(read.topRight.weightCount, HVZeroGeoRect.topRight.weightCount);
    // Too few parts, too many parts or one part that is no number discard the whole text; no
    // half-filled rect is returned.
    for (const char *bad : {"", "1,2,3", "1,2,3,4,5", "1,2,x,4"})
        EXPECT_EQ(MapTileRequestContext::geoRectFromBoundsString(QString::fromLatin1(bad)), HVZeroGeoRect) << bad;
}

TEST(MapTileRequestContext, OriginTextHasAnOptionalAltitude)
{
    GeoPoint point = HVMakeGeoPoint(3, 4, 8.123456, 47.5);
    point.alt = 412.25;
    // Longitude and latitude have five decimals and the altitude three, so 8.123456 is rounded to
    // 8.12346 and reads back as that. The point's x and y are not written, which is why x reads 0
    // below and not 3.
    EXPECT_EQ(MapTileRequestContext::rotationOriginString(point), "8.12346,47.50000,412.250");
    const GeoPoint read = MapTileRequestContext::originFromString(QStringLiteral("8.12346,47.50000,412.250"));
    EXPECT_EQ(read.lon, 8.12346);
    EXPECT_EQ(read.lat, 47.5);
    EXPECT_EQ(read.alt, 412.25);
    EXPECT_EQ(read.x, 0);
    EXPECT_EQ(read.distance, HVZeroGeoPoint.distance);
    // Two parts: the altitude reads 0.
    EXPECT_EQ(MapTileRequestContext::originFromString(QStringLiteral("8.5,47.5")).alt, 0);
    // A longitude alone is no origin: the whole point stays zero and the 8.5 is dropped.
    EXPECT_EQ(MapTileRequestContext::originFromString(QStringLiteral("8.5")), HVZeroGeoPoint);
}

TEST(MapTileRequestContext, ServerValuesAreTheKeysEveryServerWrites)
{
    const auto server = std::make_shared<MapTileRequestContextTestsFile::ContextServer>();
    const auto context = MapTileRequestContext::create();
    // The corners are reversed on purpose. The bounds text sorts them while the origin does not,
    // so the two give different corners.
    GeoRect tile = contextRect(11.25, 47.9899, 10, 47.0401);
    tile.botLeft.alt = 7;
    MapTileRequestContext::setServerValues(*context, QUrl(QStringLiteral("http://127.0.0.1:8080/5/17/11.png")), "tiles.osm", tile, 13,
                             server);
    // The seven entries are the address, service identifier, bounds, origin, rotation, zoom level
    // and server.
    EXPECT_EQ(context->count(), 7u);
    EXPECT_EQ(MapTileRequestContext::requestURL(*context), QUrl(QStringLiteral("http://127.0.0.1:8080/5/17/11.png")));
    // The address is stored as a URL and not as text, so a reader needs no parsing.
    EXPECT_EQ(context->valueForKey("WMSRequestURL").typeId(), QMetaType::QUrl);
    EXPECT_EQ(MapTileRequestContext::serviceIdentifier(*context), "tiles.osm");
    EXPECT_EQ(context->valueForKey("WMSGeoBounds").toString(), "10.000000,47.040100,11.250000,47.989900");
    // The origin is the corner the server passes as bottom-left.
    EXPECT_EQ(context->valueForKey("WMSRotationOrigin").toString(), "11.25000,47.98990,7.000");
    EXPECT_EQ(MapTileRequestContext::rotation(*context), 0);
    EXPECT_EQ(MapTileRequestContext::zoomLevel(*context), 13);
    // Compares pointers: the context must hand back the very same server object.
    EXPECT_EQ(MapTileRequestContext::downloadCacheServer(*context), server);
    EXPECT_EQ(MapTileRequestContext::geoBounds(*context).topRight.lat, 47.9899);

    // An invalid address stays absent, as with a template that yields none.
    const auto noAddress = MapTileRequestContext::create();
    MapTileRequestContext::setServerValues(*noAddress, QUrl(), "quadkey.roads", tile, 3, server);
    EXPECT_FALSE(noAddress->valueForKey("WMSRequestURL").isValid());
    // One entry less than above: the address key is left out, not stored with an invalid value.
    EXPECT_EQ(noAddress->count(), 6u);
}

// The typed reads must cope with a context that nobody has filled, and give zero, false or null
// without raising.
TEST(MapTileRequestContext, AbsentKeysReadAsNothing)
{
    const auto context = MapTileRequestContext::create();
    EXPECT_EQ(MapTileRequestContext::zoomLevel(*context), 0);
    EXPECT_EQ(MapTileRequestContext::geoBounds(*context), HVZeroGeoRect);
    EXPECT_EQ(MapTileRequestContext::downloadCacheServer(*context), nullptr);
    EXPECT_FALSE(MapTileRequestContext::isDownloadQueued(*context));
    EXPECT_FALSE(MapTileRequestContext::isDownloadCanceled(*context));
    EXPECT_EQ(MapTileRequestContext::loadedImage(*context), nullptr);
    // A service without a time-out leaves the key absent; the download keeps its default.
    MapTileRequestContext::setRequestTimeout(*context, 0);
    EXPECT_FALSE(context->valueForKey("WMSRequestTimeout").isValid());
    MapTileRequestContext::setRequestTimeout(*context, 45);
    EXPECT_EQ(MapTileRequestContext::requestTimeout(*context), 45);
    // A time-out of 0 also removes one set before, so the 45 does not stay behind.
    MapTileRequestContext::setRequestTimeout(*context, 0);
    EXPECT_FALSE(context->valueForKey("WMSRequestTimeout").isValid());
    // A value of another kind is no server.
    context->setValueForKey(QStringLiteral("tiles.osm"), MapTileRequestContext::DownloadCacheServerKey);
    EXPECT_EQ(MapTileRequestContext::downloadCacheServer(*context), nullptr);
}

TEST(MapTileRequestContext, PipelineAndLoaderValues)
{
    const auto context = MapTileRequestContext::create();
    context->setValueForKey(QStringLiteral("tiles.osm#05#1234,5678"), MapTileRequestContext::TileCacheKey);
    context->setValueForKey(QStringLiteral("/cache/MapViewTiles/tiles.osm/05/1234,5678"), MapTileRequestContext::DownloadCachePathKey);
    // This key holds a number and not a flag. With 1000.5 the download counts as queued, while an
    // absent key reads as not queued.
    context->setValueForKey(1000.5, MapTileRequestContext::DownloadQueuedKey);
    // A stored false must read as false; the presence of the key alone does not mean canceled.
    context->setValueForKey(false, MapTileRequestContext::DownloadCanceledStateKey);
    EXPECT_EQ(MapTileRequestContext::tileCacheKey(*context), "tiles.osm#05#1234,5678");
    EXPECT_EQ(MapTileRequestContext::downloadCachePath(*context), "/cache/MapViewTiles/tiles.osm/05/1234,5678");
    EXPECT_TRUE(MapTileRequestContext::isDownloadQueued(*context));
    EXPECT_FALSE(MapTileRequestContext::isDownloadCanceled(*context));
    context->setValueForKey(true, MapTileRequestContext::DownloadCanceledStateKey);
    EXPECT_TRUE(MapTileRequestContext::isDownloadCanceled(*context));

    QImage pixels(4, 4, QImage::Format_ARGB32);
    pixels.fill(Qt::green);
    const GeoImagePtr image = GeoImage::geoImageWithImage(pixels);
    // A null image would make the next check pass for the wrong reason, since an absent image also
    // reads as null.
    ASSERT_NE(image, nullptr);
    MapTileRequestContext::setLoadedImage(*context, image);
    EXPECT_EQ(MapTileRequestContext::loadedImage(*context), image);
    // Setting null removes the entry, so the key can be used to tell whether an image is loaded.
    MapTileRequestContext::setLoadedImage(*context, nullptr);
    EXPECT_FALSE(context->valueForKey(MapTileRequestContext::DownloadLoadedImageKey).isValid());
}

// The guard works in two steps: a writer stores the checksum after its changes, and a later
// validation computes it again and compares. Both steps matter only while debugging is on.
TEST(MapTileRequestContext, ChecksumGuardCatchesChangesBehindTheWritersBack)
{
    const auto server = std::make_shared<MapTileRequestContextTestsFile::ContextServer>();
    const auto context = MapTileRequestContext::create();
    MapTileRequestContext::setServerValues(*context, QUrl(QStringLiteral("http://127.0.0.1/1/2/3.png")), "tiles.osm",
                                           contextRect(10, 47, 11, 48), 5, server);
    // Text lengths, the URL's length, the numbers and the server's identity add up.
    const quint64 plain = MapTileRequestContext::checksumForContext(*context);
    context->setValueForKey(QStringLiteral("abcd"), MapTileRequestContext::DownloadCachePathKey);
    // The path adds its length, 4 for "abcd"; its letters play no part in the sum.
    EXPECT_EQ(MapTileRequestContext::checksumForContext(*context), plain + 4);
    context->setValueForKey(QByteArray(7, 'x'), QStringLiteral("data"));
    context->setValueForKey(true, MapTileRequestContext::DownloadCanceledStateKey);
    // The bytes add 7 and the true flag adds 1, so the sum is now 12 above the plain one.
    EXPECT_EQ(MapTileRequestContext::checksumForContext(*context), plain + 4 + 7 + 1);

    // Not debugging, the guard does nothing.
    platform::setDebugEnabled(false);
    MapTileRequestContext::updateChecksumForContext(*context);
    EXPECT_FALSE(context->valueForKey(MapTileRequestContext::ChecksumKey).isValid());

    platform::setDebugEnabled(true);
    // A context without a stored checksum is valid, so validating before the first update does not
    // raise.
    EXPECT_TRUE(MapTileRequestContext::validateChecksumForContext(*context)); // nothing stored yet
    MapTileRequestContext::updateChecksumForContext(*context);
    const quint64 stored = context->valueForKey(MapTileRequestContext::ChecksumKey).toULongLong();
    // The sum computed after storing equals the stored one, so the checksum's own entry is not
    // counted.
    EXPECT_EQ(stored, MapTileRequestContext::checksumForContext(*context));
    EXPECT_TRUE(MapTileRequestContext::validateChecksumForContext(*context));
    // A change without the writer's update is caught.
    context->setValueForKey(QStringLiteral("/other/path"), MapTileRequestContext::DownloadCachePathKey);
    // The new path has 11 characters where "abcd" had 4, so the sum grows by 7 and no longer
    // matches. A mismatch raises and does not return false.
    EXPECT_THROW(MapTileRequestContext::validateChecksumForContext(*context), platform::InternalInconsistencyException);
    // Once the writer updates the checksum, the changed content is the accepted state again.
    MapTileRequestContext::updateChecksumForContext(*context);
    EXPECT_TRUE(MapTileRequestContext::validateChecksumForContext(*context));
}
