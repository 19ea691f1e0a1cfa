// The grid tile servers: the OpenStreetMap family with its services built from tile sources,
// the overlays and their tile checks, and the Google-family servers over the service list.

#include "ContourOverlayGridMapServer.h"
#include "GeoTileURLBuilder.h"
#include "GoogleKeyhole2Server.h"
#include "GoogleStreetsServer.h"
#include "GoogleTerrainServer.h"
#include "GoogleTileGeoSource.h"
#include "HVCache.h"
#include "HVUserDefaults.h"
#include "HillshadingOverlayGridMapServer.h"
#include "MapBoxTopoGeoSource.h"
#include "MapTileRequestContext.h"
#include "OpenCycleMapGeoSource.h"
#include "OpenStreetMapServer.h"
#include "UserDefaultScope.h"
#include "WMSService.h"

#include "Platform/Foundation/Exception.h"

#include <QBuffer>
#include <QImage>
#include <QUrl>

#include <gtest/gtest.h>

namespace GridTileMapServerTestsFile {

// Longitude comes before latitude: gridPoint(8.5, 47.4) lies 8.5° east and 47.4° north.
GeoPoint gridPoint(double lon, double lat)
{
    return HVMakeGeoPoint(0, 0, lon, lat);
}

// Points the OpenStreetMap source at a local address and forgets the user's map choice.
class GridServerTest : public ::testing::Test
{
protected:
    // The standard defaults are one store shared by the tests, so each test starts by writing the
    // address and dropping any stored choice. Host and port come back in the request URLs checked
    // below.
    void SetUp() override
    {
        defaults()->setString(QStringLiteral("http://127.0.0.1:8089"), GeoTileURLBuilder::OpenStreetMapBaseAddressKey);
        defaults()->removeObjectForKey(OpenStreetMapServer::TileSourceDefaultsKey);
    }
    void TearDown() override
    {
        // gtest runs this after a failed ASSERT too, so neither the local address nor a choice
        // stored by one test reaches the next.
        defaults()->removeObjectForKey(GeoTileURLBuilder::OpenStreetMapBaseAddressKey);
        defaults()->removeObjectForKey(OpenStreetMapServer::TileSourceDefaultsKey);
    }
    static const std::shared_ptr<HVUserDefaults> &defaults() { return HVUserDefaults::standardUserDefaults(); }
};

// A PNG tile padded after its end to exactly the length: image readers stop at the end chunk,
// the overlay's check counts every byte.
GeoImagePtr tileOfLength(qsizetype length, const QByteArray &tail = {})
{
    // One flat colour compresses to a small PNG, which leaves room to pad up to lengths as short
    // as 1248 bytes.
    QImage image(256, 256, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    data.append(tail);
    // A picture already longer than the length can't be padded down: the difference would be
    // negative and QByteArray would add nothing. This expectation then fails the test. It can't be
    // an ASSERT, since gtest's fatal checks need a function that returns void.
    EXPECT_LE(data.size(), length);
    data.append(QByteArray(length - data.size(), '\0'));
    GeoImagePtr tile = GeoImage::geoImageWithData(data, GeoImage::FileTypeUndetermined, HVWorldGeoRect);
    EXPECT_TRUE(tile);
    // The tile is handed the padded bytes as its cached data, so that data has the length asked
    // for, whatever the decoder did with the bytes past the picture's end.
    if (tile)
        tile->setCachedData(data);
    return tile;
}

// The terrain server with a list entry of the test's own.
class TerrainServer : public GoogleTerrainServer
{
public:
    // The entry is made on the first call, not in a constructor, because it needs a shared pointer
    // to this server, and no shared_ptr owns the object while it is being constructed. The test
    // therefore creates the server with make_shared. Later calls return the same entry.
    QList<std::shared_ptr<WMSService>> services() override
    {
        if (_services.isEmpty()) {
            // The range "3,10" includes both ends: the Google test finds this entry at levels 3
            // and 10, and nothing at 2 or 11.
            auto service = WMSService::serviceWithDictionary({{WMSService::IdentifierKey, serverIdentifier()},
                                                              {WMSService::RequestKey, WMSService::GoogleStreetRequest},
                                                              {WMSService::QualityLayerKey, 2},
                                                              {WMSService::ZoomLevelRangeKey, QStringLiteral("3,10")}},
                                                             WMSService::GoogleStreetRequest);
            service->setMapServer(sharedSelf());
            _services.append(service);
        }
        return _services;
    }
    // As if its key were set: the levels are what is tested here.
    bool hasTileAddressForService(const std::shared_ptr<WMSService> &service) override { return bool(service); }
    QList<std::shared_ptr<WMSService>> _services;
};

} // namespace GridTileMapServerTestsFile

using GridTileMapServerTestsFile::GridServerTest;
using GridTileMapServerTestsFile::gridPoint;

TEST_F(GridServerTest, OpenStreetMapServicesAreBuiltFromTheFamilysSources)
{
    auto server = std::make_shared<OpenStreetMapServer>();
    EXPECT_EQ(server->serverIdentifier(), QStringLiteral("tiles.osm"));
    EXPECT_EQ(server->serviceType(), QStringLiteral("om"));
    const QList<std::shared_ptr<WMSService>> services = server->services();
    // Fatal, because the loop and the first() and [0] calls below need the entries to exist.
    ASSERT_EQ(services.size(), 5);
    const QList<AbstractGeoSource *> sources = server->geoSources();
    for (qsizetype i = 0; i < services.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(services[i]->identifier(), sources[i]->identifier());
        EXPECT_EQ(services[i]->name(), sources[i]->title());
        EXPECT_EQ(services[i]->copyright(), sources[i]->copyright());
        EXPECT_EQ(services[i]->quality(), 1);
        EXPECT_EQ(services[i]->termsAndConditionsURL(), OpenStreetMapServer::TermsURL);
        // Compares pointers: the service holds the very source object the server lists, not an
        // equal one.
        EXPECT_EQ(services[i]->geoSource().get(), sources[i]);
        EXPECT_EQ(services[i]->mapServer(), server);
    }
    // Built once and kept.
    EXPECT_EQ(server->services().first(), services.first());
    EXPECT_EQ(services[0]->identifier(), QStringLiteral("geosource.openstreetmap.mapnik"));
}

// Walks down the order of choice: the user's stored source, then the standard map, then the first
// service with an address, then none. The steps share one server and one store, so each depends on
// what the step before left stored; keep their order.
TEST_F(GridServerTest, TheUsersChoiceNamesTheServiceElseTheDefaultWhateverThePlaceAndLevel)
{
    auto server = std::make_shared<OpenStreetMapServer>();
    const QString standard = QStringLiteral("geosource.openstreetmap.mapnik");
    EXPECT_EQ(server->bestServiceForLocation(gridPoint(8.5, 47.4), 3)->identifier(), standard);
    EXPECT_EQ(server->bestServiceForLocation(HVZeroGeoPoint, 18)->identifier(), standard);
    // An identifier that matches no source counts as no choice, not as an error.
    defaults()->setString(QStringLiteral("no.such.source"), OpenStreetMapServer::TileSourceDefaultsKey);
    EXPECT_EQ(server->bestServiceForLocation(gridPoint(8.5, 47.4), 3)->identifier(), standard);
    const QString cycle = OpenCycleMapGeoSource::sharedGeoSource()->identifier();
    defaults()->setString(cycle, OpenStreetMapServer::TileSourceDefaultsKey);
    EXPECT_EQ(server->bestServiceForLocation(gridPoint(8.5, 47.4), 3)->identifier(), cycle);
    // The stored choice moves bestServiceForLocation only; defaultService still gives the standard
    // map.
    EXPECT_EQ(server->defaultService()->identifier(), standard);

    // A choice whose style ships empty shows the default map; the choice itself stays stored.
    const QString topo = MapBoxTopoGeoSource::sharedGeoSource()->identifier();
    defaults()->setString(topo, OpenStreetMapServer::TileSourceDefaultsKey);
    EXPECT_EQ(server->bestServiceForLocation(gridPoint(8.5, 47.4), 3)->identifier(), standard);
    EXPECT_EQ(defaults()->stringForKey(OpenStreetMapServer::TileSourceDefaultsKey), topo);
    // Without the standard map's address, the first service that has one.
    {
        // The topo choice is still stored and has no address, and now the standard map has none
        // either, so the search goes on to the cycle map. The inner block ends this object's life
        // before the next case makes its own.
        UserDefaultScope noAddress(GeoTileURLBuilder::OpenStreetMapBaseAddressKey, QString());
        EXPECT_EQ(server->bestServiceForLocation(gridPoint(8.5, 47.4), 3)->identifier(), cycle);
    }
    // Without any address, none.
    UserDefaultScope noAddress(GeoTileURLBuilder::OpenStreetMapBaseAddressKey, QString());
    // The cycle map was still the answer with only the first key blanked, so this key has to be
    // blanked as well. Both scope objects must live until the last expectation.
    UserDefaultScope noThunderforest(GeoTileURLBuilder::ThunderforestBaseAddressKey, QString());
    EXPECT_FALSE(server->bestServiceForLocation(gridPoint(8.5, 47.4), 3));
    EXPECT_FALSE(server->hasTileAddress());
}

// Builds the cell around a point, asks for its request context and checks that the URL and the
// stored values describe that same cell. The zoom in the path is 18 minus the level: level 5 gives
// 13, level 12 gives 6 and level 18 gives 0.
TEST_F(GridServerTest, ContextsNameTheCentresTileAndTheWholeTilesBounds)
{
    auto server = std::make_shared<OpenStreetMapServer>();
    struct Case
    {
        double lon, lat;
        long level;
        const char *path; // "/z/x/y.png" of the centre's tile
    };
    // In the first row the column is (8.5417 + 180) / 360 * 8192 = 4290.4, so 4290, with 8192
    // columns at zoom 13. At zoom 6 the same fraction times 64 is 33.5, so 33. Rows count from the
    // north.
    const Case cases[] = {
        {8.5417, 47.3769, 5, "/13/4290/2868.png"},
        // Tile zoom 0: every point below 180° and 85.051125° lies in tile 0/0/0.
        {-120.5, -60.25, 18, "/0/0/0.png"},
        {170.5, 80.25, 18, "/0/0/0.png"},
        // From level 12 the whole tile is a linear cell, asked for by its centre's tile.
        {8.5417, 47.3769, 12, "/6/33/22.png"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        const GeoRect whole = AbstractMapServer::integralGeoRectForGeoPoint(gridPoint(c.lon, c.lat), c.level);
        const std::shared_ptr<HVCache> context = server->requestContextForGeoRect(whole, c.level);
        // Fatal, because the context is dereferenced from here on.
        ASSERT_TRUE(context);
        const QUrl url = MapTileRequestContext::requestURL(*context);
        EXPECT_EQ(url.host(), QStringLiteral("127.0.0.1"));
        EXPECT_EQ(url.port(), 8089);
        EXPECT_EQ(url.path(), QString::fromLatin1(c.path));
        EXPECT_EQ(MapTileRequestContext::serviceIdentifier(*context), QStringLiteral("geosource.openstreetmap.mapnik"));
        EXPECT_EQ(context->valueForKey(MapTileRequestContext::GeoBoundsKey).toString(),
                  MapTileRequestContext::geoBoundsString(whole));
        // The rotation origin is the cell's bottom left corner, and it is stored even though the
        // rotation is 0.
        EXPECT_EQ(context->valueForKey(MapTileRequestContext::RotationOriginKey).toString(),
                  MapTileRequestContext::rotationOriginString(whole.botLeft));
        EXPECT_EQ(MapTileRequestContext::rotation(*context), 0);
        // The context keeps the map's own level, not the zoom in the URL: 5 in the first row,
        // where the path says 13.
        EXPECT_EQ(MapTileRequestContext::zoomLevel(*context), c.level);
        EXPECT_EQ(MapTileRequestContext::downloadCacheServer(*context), server);
    }
    // The zero rect lies in no tile.
    EXPECT_FALSE(server->requestContextForGeoRect(HVZeroGeoRect, 5));
}

TEST_F(GridServerTest, AForeignServiceIsRefusedByTheAddressBuilder)
{
    // Both servers build their lists from the same sources, so the two first services agree in
    // their identifier and differ in the server they belong to. A matching identifier is not
    // enough for the address builder.
    auto server = std::make_shared<OpenStreetMapServer>();
    auto other = std::make_shared<OpenStreetMapServer>();
    EXPECT_THROW(server->requestURLStringForGridTile({1, 1}, 17, other->services().first()),
                 platform::InternalInconsistencyException);
    // Level 17 is tile zoom 1, whose columns and rows are 0 and 1, so {1, 1} is a real tile and
    // gives no reason of its own to refuse.
    EXPECT_FALSE(server->requestURLStringForGridTile({1, 1}, 17, server->services().first()).isEmpty());
}

TEST_F(GridServerTest, ContourTilesOfTheSourcesBlankSizesOrWithAWarningAreRefused)
{
    auto contours = std::make_shared<ContourOverlayGridMapServer>();
    EXPECT_EQ(contours->serverIdentifier(), QStringLiteral("overlay.contours"));
    EXPECT_EQ(contours->serviceType(), QStringLiteral("ovl"));
    ASSERT_EQ(contours->services().size(), 1);
    const auto service = contours->services().first();
    // Whatever the user chose for the base map, the overlay keeps its own service.
    defaults()->setString(OpenCycleMapGeoSource::sharedGeoSource()->identifier(), OpenStreetMapServer::TileSourceDefaultsKey);
    EXPECT_EQ(contours->bestServiceForLocation(gridPoint(8.5, 47.4), 5), service);
    EXPECT_EQ(contours->defaultService(), service);

    using GridTileMapServerTestsFile::tileOfLength;
    // The check compares exact lengths, not a range: 1315 is refused while 1316 passes, and 1538
    // is refused while 1537 passes. The picture is the same each time, so the length alone
    // decides.
    EXPECT_FALSE(contours->validateGeoImage(tileOfLength(1315), service));
    EXPECT_TRUE(contours->validateGeoImage(tileOfLength(1316), service));
    EXPECT_FALSE(contours->validateGeoImage(tileOfLength(1248), service));
    EXPECT_FALSE(contours->validateGeoImage(tileOfLength(1538), service));
    EXPECT_TRUE(contours->validateGeoImage(tileOfLength(1537), service));

    // The refused lengths belong to the contour overlay alone: the hillshading overlay accepts
    // 1315 and 1538.
    auto hillshading = std::make_shared<HillshadingOverlayGridMapServer>();
    EXPECT_EQ(hillshading->serverIdentifier(), QStringLiteral("overlay.hillshading"));
    ASSERT_EQ(hillshading->services().size(), 1);
    EXPECT_TRUE(hillshading->validateGeoImage(tileOfLength(1315), hillshading->services().first()));
    EXPECT_TRUE(hillshading->validateGeoImage(tileOfLength(1538), hillshading->services().first()));
}

TEST_F(GridServerTest, GoogleServersAreNamedByTheirSourcesAndServeOnlyTheirEntrysLevels)
{
    EXPECT_EQ(GoogleTerrainServer::sharedServer()->serverIdentifier(), QStringLiteral("geosource.google.terrain"));
    EXPECT_EQ(GoogleTerrainServer::sharedServer()->serviceType(), QStringLiteral("vt"));
    EXPECT_EQ(GoogleStreetsServer::sharedServer()->serverIdentifier(),
              GoogleStreetsServer::sharedServer()->tileGeoSource()->identifier());
    EXPECT_EQ(GoogleStreetsServer::sharedServer()->serviceType(), QStringLiteral("vt"));
    EXPECT_EQ(GoogleKeyhole2Server::sharedServer()->serverIdentifier(), QStringLiteral("geosource.google.keyhole"));
    EXPECT_EQ(GoogleKeyhole2Server::sharedServer()->serviceType(), QStringLiteral("kh"));
    // Each server has a source of its own, not the source's shared instance.
    EXPECT_NE(GoogleKeyhole2Server::sharedServer()->tileGeoSource(),
              AbstractGeoSource::registeredGeoSourceForIdentifier(GoogleKeyholeGeoSourceIdentifier));

    // This server reports an address for any service that isn't null, so the level range decides
    // the next results.
    auto terrain = std::make_shared<GridTileMapServerTestsFile::TerrainServer>();
    EXPECT_TRUE(terrain->bestServiceForLocation(gridPoint(8.5, 47.4), 3));
    EXPECT_TRUE(terrain->bestServiceForLocation(gridPoint(8.5, 47.4), 10));
    EXPECT_FALSE(terrain->bestServiceForLocation(gridPoint(8.5, 47.4), 2));
    EXPECT_FALSE(terrain->bestServiceForLocation(gridPoint(8.5, 47.4), 11));
    // A level without a service must also end in a null context, so no request is set up for it.
    EXPECT_FALSE(terrain->requestContextForGeoRect(AbstractMapServer::integralGeoRectForGeoPoint(gridPoint(8.5, 47.4), 11), 11));
    // A negative level is answered with a null string, whereas the OpenStreetMap server throws
    // when the service is foreign.
    EXPECT_TRUE(terrain->requestURLStringForGridTile({1, 1}, -1, terrain->services().first()).isNull());
    // The real server, whose key ships empty, offers nothing.
    EXPECT_FALSE(std::make_shared<GoogleTerrainServer>()->bestServiceForLocation(gridPoint(8.5, 47.4), 3));

    // The base class can be created but has no source of its own: asking for it throws, so a
    // usable server has to supply one.
    GoogleGridTileServer abstractServer;
    EXPECT_THROW(abstractServer.tileGeoSource(), platform::InternalInconsistencyException);
}
