// The quadkey tile servers: quadkeys of points and rects of quadkeys, the address template of a
// service and the request context of a tile.

#include "HVCache.h"
#include "MapTileRequestContext.h"
#include "MicrosoftMapServer.h"
#include "MicrosoftOrthoServer.h"
#include "WMSService.h"

#include "Platform/Foundation/Exception.h"

#include <QSet>
#include <QUrl>

#include <gtest/gtest.h>

#include <cmath>

namespace MicrosoftVirtualEarthServerTestsFile {

GeoPoint quadkeyPoint(double lon, double lat)
{
    return HVMakeGeoPoint(0, 0, lon, lat);
}

// The road server with services of the test's own instead of the service list's.
class RoadServer : public MicrosoftMapServer
{
public:
    QList<std::shared_ptr<WMSService>> services() override { return _services; }
    void addService(const QString &identifier, const QString &addressTemplate, const QString &zoomLevelRange)
    {
        auto service = WMSService::serviceWithDictionary({{WMSService::IdentifierKey, identifier},
                                                          {WMSService::RequestKey, WMSService::VirtualEarthRequest},
                                                          {WMSService::QualityLayerKey, 1},
                                                          {WMSService::URLKey, addressTemplate},
                                                          {WMSService::ZoomLevelRangeKey, zoomLevelRange}},
                                                         WMSService::VirtualEarthRequest);
        service->setMapServer(sharedSelf());
        _services.append(service);
    }
    QList<std::shared_ptr<WMSService>> _services;
};

// The quadkey of the Web-Mercator tile as the tile services define it: one digit per zoom
// step, column bit + 2 × row bit, rows from the north.
QString quadkeyOfTile(CGPoint tile, long zoomLevel)
{
    QString quadkey;
    const long tileZoom = 18 - zoomLevel;
    for (long bit = tileZoom - 1; bit >= 0; --bit)
        quadkey.append(QChar(u'0' + int((qint64(tile.x) >> bit) & 1) + 2 * int((qint64(tile.y) >> bit) & 1)));
    return quadkey;
}

} // namespace MicrosoftVirtualEarthServerTestsFile

using MicrosoftVirtualEarthServerTestsFile::quadkeyPoint;

TEST(MicrosoftVirtualEarthServer, QuadkeysOfPointsAreThoseOfTheirMercatorTiles)
{
    EXPECT_EQ(MicrosoftVirtualEarthServer::quadkeyForGeoPoint(quadkeyPoint(13.4, 52.5), 8), QStringLiteral("1202102332"));
    EXPECT_EQ(MicrosoftVirtualEarthServer::quadkeyForGeoPoint(quadkeyPoint(-74.0, 40.7), 10), QStringLiteral("03201011"));
    EXPECT_TRUE(MicrosoftVirtualEarthServer::quadkeyForGeoPoint(quadkeyPoint(-74.0, 40.7), 18).isEmpty());

    struct Case
    {
        double lon, lat;
        long level;
    };
    const Case cases[] = {{8.5417, 47.3769, 5},  {-122.42, 37.77, 2},  {151.21, -33.87, 7}, {-58.38, -34.6, 11},
                          {179.9, 84.9, 0},      {-179.9, -84.9, 0},   {0.01, 0.01, 1},     {139.69, 35.69, 16},
                          {-0.1246, 51.5007, 12}, {18.07, 59.33, 17}};
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1, %2 at %3").arg(c.lon).arg(c.lat).arg(c.level).toStdString());
        const CGPoint tile = AbstractMapServer::tileCoordinateForGeoPoint(quadkeyPoint(c.lon, c.lat), c.level);
        const QString quadkey = MicrosoftVirtualEarthServer::quadkeyForGeoPoint(quadkeyPoint(c.lon, c.lat), c.level);
        EXPECT_EQ(quadkey, MicrosoftVirtualEarthServerTestsFile::quadkeyOfTile(tile, c.level));
        // The tile of the quadkey holds the point.
        const GeoRect rect = MicrosoftVirtualEarthServer::geoRectForImageReferenceString(quadkey.isEmpty() ? QStringLiteral("0") : quadkey);
        if (!quadkey.isEmpty()) {
            EXPECT_LE(rect.botLeft.lon, c.lon);
            EXPECT_GE(rect.topRight.lon, c.lon);
            EXPECT_LE(rect.botLeft.lat, c.lat);
            EXPECT_GE(rect.topRight.lat, c.lat);
        }
    }
}

TEST(MicrosoftVirtualEarthServer, RectsOfQuadkeys)
{
    const GeoRect northWest = MicrosoftVirtualEarthServer::geoRectForImageReferenceString(QStringLiteral("0"));
    EXPECT_DOUBLE_EQ(northWest.botLeft.lon, -180);
    EXPECT_DOUBLE_EQ(northWest.topRight.lon, 0);
    EXPECT_NEAR(northWest.botLeft.lat, 0, 1e-12);
    EXPECT_NEAR(northWest.topRight.lat, 85.0511, 1e-4);
    EXPECT_EQ(northWest.topRight.x, 0);

    // "3" of "1": the south-east quarter of the north-east quarter.
    const GeoRect rect = MicrosoftVirtualEarthServer::geoRectForImageReferenceString(QStringLiteral("13"));
    EXPECT_DOUBLE_EQ(rect.botLeft.lon, 90);
    EXPECT_DOUBLE_EQ(rect.topRight.lon, 180);
    EXPECT_NEAR(rect.botLeft.lat, 0, 1e-12);
    EXPECT_NEAR(rect.topRight.lat, 66.5133, 1e-4);

    EXPECT_THROW(MicrosoftVirtualEarthServer::geoRectForImageReferenceString(QString()),
                 platform::InternalInconsistencyException);
    EXPECT_THROW(MicrosoftVirtualEarthServer::geoRectForImageReferenceString(QStringLiteral("0142")),
                 platform::InternalInconsistencyException);
}

TEST(MicrosoftVirtualEarthServer, TemplatesNeedExactlyTheFourPlaceholders)
{
    struct Case
    {
        const char *addressTemplate;
        const char *address; // nullptr: no address
    };
    const Case cases[] = {
        {"http://127.0.0.1/%@%d/tiles/%@%@.jpeg?g=1", "http://127.0.0.1/r2/tiles/r0321.jpeg?g=1"},
        // The server number may be written as text; "%%" is a percent sign.
        {"http://127.0.0.1/%@/%@/%@/%@?p=5%%", "http://127.0.0.1/r/2/r/0321?p=5%"},
        {"http://127.0.0.1/%@%d/%@", nullptr},              // three
        {"http://127.0.0.1/%@%d/%@/%@/%@", nullptr},        // five
        {"http://127.0.0.1/%d%@/%@/%@", nullptr},           // the subtype is no number
        {"http://127.0.0.1/%@%d/%@/%d", nullptr},           // nor is the quadkey
        {"http://127.0.0.1/%@%d/%@/%s", nullptr},           // a kind this server does not fill
        {"http://127.0.0.1/%@%d/%@/%1$@", nullptr},         // positions
        {"http://127.0.0.1/%@%5d/%@/%@", nullptr},          // widths
        {"http://127.0.0.1/%@%d/%@/%@%", nullptr},          // a lone percent sign at the end
        {"", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.addressTemplate);
        const QString address = MicrosoftVirtualEarthServer::addressFromTemplate(
            QString::fromLatin1(c.addressTemplate), QStringLiteral("r"), 2, QStringLiteral("0321"));
        if (c.address)
            EXPECT_EQ(address, QString::fromLatin1(c.address));
        else
            EXPECT_TRUE(address.isNull()) << address.toStdString();
    }
}

TEST(MicrosoftVirtualEarthServer, ContextsOfATileShareTheirPathWhateverServerNumberTheyDraw)
{
    auto server = std::make_shared<MicrosoftVirtualEarthServerTestsFile::RoadServer>();
    server->addService(QStringLiteral("quadkey.roads"), QStringLiteral("http://127.0.0.1:8087/%@%d/tiles/%@%@.png?g=1"),
                       QStringLiteral("0,10"));
    EXPECT_EQ(server->serverIdentifier(), QStringLiteral("quadkey.roadtiles"));
    EXPECT_EQ(server->serviceType(), QStringLiteral("ve"));
    EXPECT_EQ(server->serviceSubType(), QStringLiteral("r"));
    EXPECT_EQ(MicrosoftOrthoServer::sharedServer()->serverIdentifier(), QStringLiteral("quadkey.aerialtiles"));
    EXPECT_EQ(MicrosoftOrthoServer::sharedServer()->serviceSubType(), QStringLiteral("a"));

    // Berlin at level 8: the tile 1202102332.
    const GeoRect tile = AbstractMapServer::integralGeoRectForGeoPoint(quadkeyPoint(13.4, 52.5), 8);
    QSet<QString> addresses;
    for (int i = 0; i < 40; ++i) {
        const std::shared_ptr<HVCache> context = server->requestContextForGeoRect(tile, 8);
        ASSERT_TRUE(context);
        const QUrl url = MapTileRequestContext::requestURL(*context);
        ASSERT_TRUE(url.isValid());
        EXPECT_EQ(url.host(), QStringLiteral("127.0.0.1"));
        EXPECT_TRUE(url.path().endsWith(QLatin1String("/tiles/r1202102332.png"))) << url.toString().toStdString();
        addresses.insert(url.toString());
        EXPECT_EQ(MapTileRequestContext::serviceIdentifier(*context), QStringLiteral("quadkey.roads"));
        EXPECT_NEAR(MapTileRequestContext::geoBounds(*context).botLeft.lon, tile.botLeft.lon, 1e-6);
        EXPECT_NEAR(MapTileRequestContext::geoBounds(*context).topRight.lon, tile.topRight.lon, 1e-6);
        EXPECT_NEAR(MapTileRequestContext::geoBounds(*context).topRight.lat, tile.topRight.lat, 1e-6);
        EXPECT_NEAR(MapTileRequestContext::rotationOrigin(*context).lat, tile.botLeft.lat, 1e-5);
        EXPECT_EQ(MapTileRequestContext::rotation(*context), 0);
        EXPECT_EQ(MapTileRequestContext::zoomLevel(*context), 8);
        EXPECT_EQ(MapTileRequestContext::downloadCacheServer(*context), server);
    }
    // Four hosts, chosen anew for every tile; the tile's path names the quadkey only.
    EXPECT_GT(addresses.size(), 1);
    EXPECT_LE(addresses.size(), 4);
    EXPECT_TRUE(server->pathToCachedImageForGeoRect(tile, 8).endsWith(QLatin1String("/quadkey.roadtiles/08/1202102332")));
    EXPECT_EQ(server->imageReferenceStringForGeoPoint(quadkeyPoint(13.4, 52.5), 8), QStringLiteral("1202102332"));
    EXPECT_TRUE(server->imageReferenceStringForGeoPoint(HVZeroGeoPoint, 8).isNull());

    // Outside the service's levels there is no context; a service whose template fills into no
    // address is never chosen, so its server has no context either and offers no tiles.
    EXPECT_FALSE(server->requestContextForGeoRect(AbstractMapServer::integralGeoRectForGeoPoint(quadkeyPoint(13.4, 52.5), 11), 11));
    EXPECT_TRUE(server->hasTileAddress());
    auto broken = std::make_shared<MicrosoftVirtualEarthServerTestsFile::RoadServer>();
    broken->addService(QStringLiteral("quadkey.roads"), QStringLiteral("http://127.0.0.1/%s%d/%@/%@"), QStringLiteral("0,10"));
    EXPECT_FALSE(broken->requestContextForGeoRect(tile, 8));
    EXPECT_FALSE(broken->hasTileAddress());
}
