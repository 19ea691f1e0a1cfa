// The WMS map server: the choice of a service, the GetMap request (parameters, pixel size,
// boxes in degrees and on the National Grid), reference strings, tile checks, capabilities and
// the country tables. GetMap requests are also put to MapServer's own mapserv where it is
// installed.

#include "WorldMapServicesServer.h"

#include "GoogleKeyhole2Server.h"
#include "GoogleStreetsServer.h"
#include "GoogleTerrainServer.h"
#include "GoogleTileGeoSource.h"
#include "HVCache.h"
#include "LocalHttpServer.h"
#include "MapTileRequestContext.h"
#include "MicrosoftMapServer.h"
#include "MicrosoftOrthoServer.h"
#include "OutputCapture.h"
#include "TestSupport.h"
#include "UserDefaultScope.h"
#include "WMSService.h"

#include "Platform/Foundation/Exception.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <future>

namespace WorldMapServicesServerTestsFile {

// The choice of a service and the reference strings work from degrees, so the projected x and y
// can stay 0.
GeoPoint wmsPoint(double lon, double lat)
{
    return HVMakeGeoPoint(0, 0, lon, lat);
}

// A tile rect: its corners' longitude and latitude and its projected size in pixels.
GeoRect wmsTileRect(double lon0, double lat0, double lon1, double lat1, double width = 256, double height = 256)
{
    // The bottom-left corner sits at pixel 0,0 and the top-right one carries the size, so the
    // difference between the corners is the size in pixels.
    return {HVMakeGeoPoint(0, 0, lon0, lat0), HVMakeGeoPoint(width, height, lon1, lat1)};
}

// Completes a dictionary so that a test states just the values it is about. The dictionary is
// taken by value, so the caller's own map is not changed.
std::shared_ptr<WMSService> wmsService(QVariantMap dictionary)
{
    // The request kind is overwritten whatever the caller passed, unlike quality and address,
    // which are filled in when absent.
    dictionary.insert(WMSService::RequestKey, WMSService::GetMapRequest);
    if (!dictionary.contains(WMSService::QualityLayerKey))
        dictionary.insert(WMSService::QualityLayerKey, 1);
    // The test is for the key and not for a useful value: a caller that passes an empty address
    // keeps it, which the check for a missing address relies on.
    if (!dictionary.contains(WMSService::URLKey))
        dictionary.insert(WMSService::URLKey, QStringLiteral("http://127.0.0.1:8090/wms"));
    return WMSService::serviceWithDictionary(dictionary);
}

// The server with services of the test's own instead of the service list's.
class Server : public WorldMapServicesServer
{
public:
    // The search for the best service runs over this list. Its order is the order of adding, and
    // that decides between services of equal quality.
    QList<std::shared_ptr<WMSService>> services() override { return _services; }
    void add(const std::shared_ptr<WMSService> &service)
    {
        // The service gets a shared pointer to this server, so the server should itself be held by
        // one. The tests that add services create it with make_shared; the one on the stack adds
        // none.
        service->setMapServer(sharedSelf());
        _services.append(service);
    }
    QList<std::shared_ptr<WMSService>> _services;
};

// A tile of one colour, decoded from PNG bytes as a download is.
GeoImagePtr wmsTile(Qt::GlobalColor colour)
{
    // RGB32 has no transparency, so each pixel of the tile is exactly the given colour.
    QImage image(256, 256, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray data;
    QBuffer buffer(&data);
    // The buffer writes into data and must be open before QImage can save to it.
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    // The file type is left undetermined, so the image is given nothing but the bytes to tell it
    // that they are PNG.
    return GeoImage::geoImageWithData(data, GeoImage::FileTypeUndetermined, HVWorldGeoRect);
}

} // namespace WorldMapServicesServerTestsFile

using WorldMapServicesServerTestsFile::wmsPoint;
using WorldMapServicesServerTestsFile::wmsService;
using WorldMapServicesServerTestsFile::wmsTileRect;

TEST(WorldMapServicesServer, GetMapParametersComeInTheirOrderAndOptionalOnesOnlyWhenSet)
{
    auto server = std::make_shared<WorldMapServicesServer>();
    EXPECT_EQ(server->serverIdentifier(), QStringLiteral("wms"));
    EXPECT_EQ(server->serviceType(), QStringLiteral("GetMap"));

    const auto full = wmsService({{WMSService::URLKey, QStringLiteral("http://127.0.0.1:8090/wms")},
                               {WMSService::VersionKey, QStringLiteral("1.1.1")},
                               {WMSService::ExceptionsKey, QStringLiteral("application/vnd.ogc.se_inimage")},
                               {WMSService::ExtensionsKey, QStringLiteral("transparent=true")},
                               {WMSService::LayersKey, QStringLiteral("roads,rivers")},
                               {WMSService::FormatKey, QStringLiteral("image/png")}});
    // The extensions text is inserted as it stands, since it already is a name=value pair. The
    // styles parameter closes the template although its value is empty.
    EXPECT_EQ(server->requestURLStringTemplateForWMSService(full),
              QStringLiteral("http://127.0.0.1:8090/wms?request=GetMap&version=1.1.1&exceptions=application/"
                             "vnd.ogc.se_inimage&transparent=true&layers=roads,rivers&format=image/png&styles="));
    // The finished address is the template plus size, reference system and box. Without an SRS in
    // the dictionary it is EPSG:4326, and the box runs west, south, east, north with six decimals.
    EXPECT_EQ(server->requestURLForWMSService(full, wmsTileRect(8, 47, 9, 48)).toString(),
              QStringLiteral("http://127.0.0.1:8090/wms?request=GetMap&version=1.1.1&exceptions=application/"
                             "vnd.ogc.se_inimage&transparent=true&layers=roads,rivers&format=image/png&styles=&width=256&"
                             "height=256&SRS=EPSG:4326&BBOX=8.000000,47.000000,9.000000,48.000000"));

    // An address with a query already goes on with "&"; empty values leave their parameters out.
    const auto bare = wmsService({{WMSService::URLKey, QStringLiteral("http://127.0.0.1:8090/cgi?map=a.map")},
                               {WMSService::VersionKey, QString()}});
    // The empty version and the absent exceptions and extensions disappear, while layers, format
    // and styles stay in the address even without a value.
    EXPECT_EQ(server->requestURLStringTemplateForWMSService(bare),
              QStringLiteral("http://127.0.0.1:8090/cgi?map=a.map&request=GetMap&layers=&format=&styles="));
    // The capabilities address is built from the service's base address, not from the GetMap
    // template, so layers and format do not appear. The version is again added just when it is
    // set.
    EXPECT_EQ(server->capabilitiesURLForWMSService(full).toString(),
              QStringLiteral("http://127.0.0.1:8090/wms?request=GetCapabilities&service=WMS&version=1.1.1"));
    EXPECT_EQ(server->capabilitiesURLForWMSService(bare).toString(),
              QStringLiteral("http://127.0.0.1:8090/cgi?map=a.map&request=GetCapabilities&service=WMS"));

    // An empty address and a null service raise the assertion and do not lead to a null or partial
    // result.
    EXPECT_THROW(server->baseRequestURLTemplateForWMSService(wmsService({{WMSService::URLKey, QString()}})),
                 platform::InternalInconsistencyException);
    EXPECT_THROW(server->capabilitiesURLForWMSService(nullptr), platform::InternalInconsistencyException);
    EXPECT_THROW(server->requestContextForWMSService(nullptr, wmsTileRect(8, 47, 9, 48), false),
                 platform::InternalInconsistencyException);
}

TEST(WorldMapServicesServer, EscapesAreMadeOnceNotTwice)
{
    auto server = std::make_shared<WorldMapServicesServer>();
    const auto spaced = wmsService({{WMSService::LayersKey, QStringLiteral("land use")},
                                 {WMSService::ExtensionsKey, QStringLiteral("time=2020-01-01T00%3A00")}});
    // The encoded form shows the bytes as they are sent; the readable form of a QUrl may show an
    // escaped space as a plain one. The space must become %20, while the %3A already present must
    // not turn into %253A.
    const QByteArray encoded = server->requestURLForWMSService(spaced, wmsTileRect(8, 47, 9, 48)).toEncoded();
    EXPECT_TRUE(encoded.contains("layers=land%20use")) << encoded.constData();
    EXPECT_TRUE(encoded.contains("time=2020-01-01T00%3A00")) << encoded.constData();
}

// The size starts from the projected rect, or from 2000 × 2000 for the square tile in high
// resolution. It is multiplied by the overlap and then reduced in proportion until the longer side
// fits the extent. With "1,1.5" and 300, 256 × 256 becomes 256 × 384, and the factor 300 / 384
// makes it 200 × 300. Fractions are cut off, not rounded: 255.9 gives 255.
TEST(WorldMapServicesServer, PixelSizesFollowTheTileTheOverlapAndTheExtent)
{
    auto server = std::make_shared<WorldMapServicesServer>();
    struct Case
    {
        const char *overlap;
        double extent; // 0: not set
        bool hiRes;
        double width, height; // projected size of the rect
        int askedWidth, askedHeight;
    };
    const Case cases[] = {
        {nullptr, 0, false, 256, 256, 256, 256},
        {"1,1.5", 0, false, 256, 256, 256, 384},
        {"1,1.5", 300, false, 256, 256, 200, 300},
        {nullptr, 0, true, 256, 256, 2000, 2000},
        {nullptr, 300, true, 256, 256, 300, 300},
        {nullptr, 1000, false, 3000, 1500, 1000, 500},
        {nullptr, 0, false, 300.7, 255.9, 300, 255},
    };
    for (const Case &c : cases) {
        QVariantMap dictionary;
        // A null overlap or a zero extent leaves the key out altogether, so these cases test an
        // absent value and not an empty one.
        if (c.overlap)
            dictionary.insert(WMSService::OverlapFactorKey, QString::fromLatin1(c.overlap));
        if (c.extent > 0)
            dictionary.insert(WMSService::PixelExtendKey, c.extent);
        const std::shared_ptr<HVCache> context
            = server->requestContextForWMSService(wmsService(dictionary), wmsTileRect(8, 47, 9, 48, c.width, c.height), c.hiRes);
        // The context is dereferenced on the next line, so a null one has to end the test here.
        ASSERT_TRUE(context);
        // Values are looked up by name, which keeps these checks independent of the order of the
        // parameters.
        const QUrlQuery query(MapTileRequestContext::requestURL(*context));
        SCOPED_TRACE(query.toString().toStdString());
        EXPECT_EQ(query.queryItemValue(QStringLiteral("width")).toInt(), c.askedWidth);
        EXPECT_EQ(query.queryItemValue(QStringLiteral("height")).toInt(), c.askedHeight);
    }
    // A rect without projected size asks for no image.
    EXPECT_THROW(server->requestContextForWMSService(wmsService({}), wmsTileRect(8, 47, 9, 48, 0, 0), false),
                 platform::InternalInconsistencyException);
}

TEST(WorldMapServicesServer, BoxesInDegreesAreStretchedThoseOnTheNationalGridAreNot)
{
    auto server = std::make_shared<WorldMapServicesServer>();
    // These four values are exact in binary, so the six-decimal texts expected below involve no
    // rounding.
    const GeoRect rect = wmsTileRect(-1.5, 51.25, -1.25, 51.5);

    const auto stretched = wmsService({{WMSService::StretchFactorKey, QStringLiteral("2,1")},
                                    {WMSService::RequestTimeoutKey, 45}});
    const std::shared_ptr<HVCache> degrees = server->requestContextForWMSService(stretched, rect, false);
    ASSERT_TRUE(degrees);
    // The factor "2,1" doubles the width from the west edge: −1.5 + 2 × 0.25 = −1.0. The latitude
    // factor is 1, so the north edge stays at 51.5. The context stores the same stretched box that
    // the address asks for.
    EXPECT_EQ(degrees->valueForKey(MapTileRequestContext::GeoBoundsKey).toString(),
              QStringLiteral("-1.500000,51.250000,-1.000000,51.500000"));
    const QUrlQuery degreesQuery(MapTileRequestContext::requestURL(*degrees));
    EXPECT_EQ(degreesQuery.queryItemValue(QStringLiteral("SRS")), QStringLiteral("EPSG:4326"));
    EXPECT_EQ(degreesQuery.queryItemValue(QStringLiteral("BBOX")), QStringLiteral("-1.500000,51.250000,-1.000000,51.500000"));
    // The rotation origin is the bottom-left corner, which stretching leaves in place.
    EXPECT_EQ(degrees->valueForKey(MapTileRequestContext::RotationOriginKey).toString(),
              QStringLiteral("-1.50000,51.25000,0.000"));
    EXPECT_EQ(MapTileRequestContext::rotation(*degrees), 0);
    // The timeout passes from the service into the request context. The National Grid service
    // below sets none, and its context then has no such value.
    EXPECT_EQ(MapTileRequestContext::requestTimeout(*degrees), 45);
    EXPECT_EQ(MapTileRequestContext::serviceIdentifier(*degrees), stretched->identifier());

    // The stretch factor is the same as above, so the difference in the resulting box comes from
    // the reference system alone.
    const auto grid = wmsService({{WMSService::StretchFactorKey, QStringLiteral("2,1")},
                               {WMSService::SRSKey, QStringLiteral("EPSG:27700")}});
    OutputCapture capture;
    const std::shared_ptr<HVCache> metres = server->requestContextForWMSService(grid, rect, false);
    ASSERT_TRUE(metres);
    // The stored bounds remain the tile's own degrees, although the address carries metres.
    EXPECT_EQ(metres->valueForKey(MapTileRequestContext::GeoBoundsKey).toString(),
              QStringLiteral("-1.500000,51.250000,-1.250000,51.500000"));
    EXPECT_FALSE(metres->valueForKey(MapTileRequestContext::RequestTimeoutKey).isValid());
    const QUrl gridURL = MapTileRequestContext::requestURL(*metres);
    const QUrlQuery gridQuery(gridURL);
    EXPECT_EQ(gridQuery.queryItemValue(QStringLiteral("SRS")), QStringLiteral("EPSG:27700"));
    // The expected box is computed with the server's own conversion, so this checks how the box is
    // put together and written in whole metres, not the accuracy of the conversion.
    const GeoPoint botLeft = WorldMapServicesServer::transformGeoPointToOSGB(rect.botLeft);
    const GeoPoint topRight = WorldMapServicesServer::transformGeoPointToOSGB(rect.topRight);
    EXPECT_EQ(gridQuery.queryItemValue(QStringLiteral("BBOX")),
              QString::asprintf("%.0f,%.0f,%.0f,%.0f", botLeft.x, botLeft.y, topRight.x, topRight.y));
    EXPECT_TRUE(capture.standardError().contains(gridURL.toEncoded()));

    // A point the grid cannot place (a zero easting) gives the box of zeros; the request is made.
    const std::shared_ptr<HVCache> zero = server->requestContextForWMSService(grid, wmsTileRect(-366, -188, -1.25, 51.5), false);
    ASSERT_TRUE(zero);
    // One corner without a place on the grid turns the whole box to zeros, even though the other
    // corner, used in the request before, could be converted.
    EXPECT_EQ(QUrlQuery(MapTileRequestContext::requestURL(*zero)).queryItemValue(QStringLiteral("BBOX")),
              QStringLiteral("0,0,0,0"));

    OutputCapture unsupported;
    // A reference system the server cannot build a box for gives a null context and a log line,
    // where a null service or an empty size throws. Callers have to expect both outcomes.
    EXPECT_FALSE(server->requestContextForWMSService(wmsService({{WMSService::SRSKey, QStringLiteral("EPSG:3857")}}),
                                                     rect, false));
    EXPECT_TRUE(unsupported.standardError().contains("attempt to load SRS not yet implemented: EPSG:3857"));
}

TEST(WorldMapServicesServer, TheBestServiceIsTheHighestQualityThatCoversThePlaceAndLevel)
{
    // Builds a service whose name equals its identifier. A null coverage leaves the key out, which
    // makes the service incomplete on purpose.
    const auto make = [](const char *identifier, int quality, const char *coverage, const char *levels) {
        QVariantMap dictionary{{WMSService::IdentifierKey, QString::fromLatin1(identifier)},
                               {WMSService::NameKey, QString::fromLatin1(identifier)},
                               {WMSService::QualityLayerKey, quality},
                               {WMSService::ZoomLevelRangeKey, QString::fromLatin1(levels)}};
        if (coverage)
            dictionary.insert(WMSService::GeoCoverageKey, QString::fromLatin1(coverage));
        return wmsService(dictionary);
    };
    const GeoPoint zurich = wmsPoint(8.5, 47.4);
    {
        // With an empty list the search answers null. Nothing is added here, so this server can
        // live on the stack.
        WorldMapServicesServerTestsFile::Server server;
        EXPECT_FALSE(server.bestServiceForLocation(zurich, 5));
    }
    auto server = std::make_shared<WorldMapServicesServerTestsFile::Server>();
    server->add(make("three", 3, "5.9,45.8,10.5,47.8", "0,10"));
    server->add(make("two", 2, "5.9,45.8,10.5,47.8", "0,10"));
    server->add(make("world", 1, "-180,-85,180,85", "0,15"));
    // All three services cover this point at level 5, and quality 3 wins.
    EXPECT_EQ(server->bestServiceForLocation(zurich, 5)->identifier(), QStringLiteral("three"));
    // Longitude 11.0 lies east of the 10.5 where the two regional services end, so the lower
    // quality of the world service is enough.
    EXPECT_EQ(server->bestServiceForLocation(wmsPoint(11.0, 47.4), 5)->identifier(), QStringLiteral("world"));
    // Level 12 is past the regional range of 0 to 10 but within the world service's 0 to 15.
    EXPECT_EQ(server->bestServiceForLocation(zurich, 12)->identifier(), QStringLiteral("world"));
    // Of equal qualities the later one wins; a service without coverage is passed over.
    server->add(make("three again", 3, "5.9,45.8,10.5,47.8", "0,10"));
    {
        // The incomplete service is reported on standard error during the search, so the capture
        // has to begin before the search runs.
        OutputCapture capture;
        server->add(make("nowhere", 4, nullptr, "0,10"));
        // With quality 4 the service without coverage would win if it counted. Its assertion must
        // not end the search, which goes on to find the later of the two services of quality 3.
        EXPECT_EQ(server->bestServiceForLocation(zurich, 5)->identifier(), QStringLiteral("three again"));
        EXPECT_TRUE(capture.standardError().contains("incomplete GeoCoverage for service nowhere"));
    }
    // A test service answers every level up to the start of its range, ahead of all others.
    server->add(make("TEST", 1, "0,0,1,1", "7,9"));
    // The TEST coverage of 0 to 1 degrees contains neither of the two points and its quality is 1,
    // so both coverage and quality are disregarded for it. Its range starts at 7, hence it answers
    // levels 7 and 2. Level 8 falls back to the normal choice, although 8 lies within "7,9".
    EXPECT_EQ(server->bestServiceForLocation(zurich, 7)->identifier(), QStringLiteral("TEST"));
    EXPECT_EQ(server->bestServiceForLocation(wmsPoint(-100, 40), 2)->identifier(), QStringLiteral("TEST"));
    EXPECT_NE(server->bestServiceForLocation(zurich, 8)->identifier(), QStringLiteral("TEST"));

    // The tile context carries the level and the server; without a service there is none.
    const std::shared_ptr<HVCache> context = server->requestContextForGeoRect(wmsTileRect(8, 47, 9, 48), 8);
    ASSERT_TRUE(context);
    EXPECT_EQ(MapTileRequestContext::zoomLevel(*context), 8);
    // The context leads back to the server that made it, and this is compared as the same object.
    EXPECT_EQ(MapTileRequestContext::downloadCacheServer(*context), server);
    EXPECT_EQ(MapTileRequestContext::serviceIdentifier(*context), QStringLiteral("three again"));
    // Level 17 is beyond the highest level in the list, the world service's 15, so there is no
    // service and therefore no context.
    EXPECT_FALSE(server->requestContextForGeoRect(wmsTileRect(8, 47, 9, 48), 17));
}

TEST(WorldMapServicesServer, ReferenceStringsAreMercatorTilesThenLinearQuadtreeStrings)
{
    auto server = std::make_shared<WorldMapServicesServer>();
    const GeoPoint zurich = wmsPoint(8.5417, 47.3769);
    // Levels count down in detail: level 18 is one cell and each lower level doubles the cells per
    // side, so level 5 has 2^13 = 8192. The column is (8.5417 + 180) / 360 × 8192 ≈ 4290.4, cut to
    // 4290. The row comes from the Mercator latitude, counted from the north.
    EXPECT_EQ(server->imageReferenceStringForGeoPoint(zurich, 5), QStringLiteral("4290,2868"));
    // At coarser levels the string is a quadtree path with one digit for each halving: 18 − 12 = 6
    // digits at level 12 and 18 − 17 = 1 at level 17.
    EXPECT_EQ(server->imageReferenceStringForGeoPoint(zurich, 12), server->linearImageReferenceStringForGeoPoint(zurich, 12));
    EXPECT_EQ(server->imageReferenceStringForGeoPoint(zurich, 12).size(), 6);
    EXPECT_EQ(server->imageReferenceStringForGeoPoint(zurich, 17).size(), 1);
    // Level 18 has one cell and no quadtree digit: it is named by its cell.
    EXPECT_FALSE(server->imageReferenceStringForGeoPoint(zurich, 18).isEmpty());
    // A zero point is an ordinary input with a null string as its answer, whereas a level outside
    // 0 to 18 raises the assertion.
    EXPECT_TRUE(server->imageReferenceStringForGeoPoint(HVZeroGeoPoint, 5).isNull());
    EXPECT_THROW(server->imageReferenceStringForGeoPoint(zurich, 19), platform::InternalInconsistencyException);
    EXPECT_THROW(server->imageReferenceStringForGeoPoint(zurich, -1), platform::InternalInconsistencyException);
}

TEST(WorldMapServicesServer, NearlyWhiteOrBlackTilesAreRefusedUnlessValidationIsOff)
{
    auto server = std::make_shared<WorldMapServicesServer>();
    using WorldMapServicesServerTestsFile::wmsTile;
    const auto checked = wmsService({});
    // The switch belongs to the service's dictionary, so validation can be off for one service and
    // on for another of the same server.
    const auto unchecked = wmsService({{WMSService::DisableValidationKey, true}});
    EXPECT_FALSE(server->validateGeoImage(wmsTile(Qt::white), checked));
    EXPECT_FALSE(server->validateGeoImage(wmsTile(Qt::black), checked));
    EXPECT_TRUE(server->validateGeoImage(wmsTile(Qt::darkGreen), checked));
    // The same white tile that was refused above is accepted here, so the outcome depends on the
    // service and not on the image alone.
    EXPECT_TRUE(server->validateGeoImage(wmsTile(Qt::white), unchecked));
}

TEST(WorldMapServicesServer, CapabilitiesFieldsAreReadFromTheServicesDocument)
{
    const QByteArray document = R"(<?xml version="1.0"?>
<WMT_MS_Capabilities version="1.1.1">
  <Service>
    <Title>Swiss topography</Title>
    <Abstract>Maps of the Confederation</Abstract>
    <ContactInformation>
      <ContactPersonPrimary><ContactOrganization>Office of Topography</ContactOrganization></ContactPersonPrimary>
    </ContactInformation>
  </Service>
  <Capability><Layer><Title>Topographic maps</Title><SRS>EPSG:21781</SRS></Layer></Capability>
</WMT_MS_Capabilities>
)";
    EXPECT_EQ(WorldMapServicesServer::copyrightFromCapabilities(document), QStringLiteral("Office of Topography"));
    // This document has no AccessConstraints element, so the abstract is answered in its place.
    EXPECT_EQ(WorldMapServicesServer::accessConstraintsFromCapabilities(document), QStringLiteral("Maps of the Confederation"));
    // The two titles must not be mixed up: the service's own becomes the title line, and the
    // layer's becomes the comment line.
    EXPECT_EQ(WorldMapServicesServer::testLinesForCapabilities(document),
              (QStringList{QStringLiteral("title = \"Swiss topography\""), QStringLiteral("comment = \"Topographic maps\""),
                           QStringLiteral("SRS = \"EPSG:21781\"")}));
    // The change is made on a copy, because the unchanged document is served and compared further
    // down.
    QByteArray constrained = document;
    constrained.replace("<Title>Swiss", "<AccessConstraints>none</AccessConstraints><Title>Swiss");
    // The value "none" means that there are no constraints and gives a null text. The abstract is
    // still in the document but is not used, since the element itself is present.
    EXPECT_TRUE(WorldMapServicesServer::accessConstraintsFromCapabilities(constrained).isNull());
    // An answer that is not a capabilities document, such as an error page, gives a null text.
    EXPECT_TRUE(WorldMapServicesServer::copyrightFromCapabilities("<html>not found</html>").isNull());

    // The document comes from the service's capabilities address; the fetch blocks its caller,
    // so it runs beside the main loop that serves it.
    LocalHttpServer http;
    // The route has to be in place before the fetch starts.
    LocalHttpServer::Route route;
    route.headers = {{"Content-Type", "application/vnd.ogc.wms_xml"}};
    route.body = document;
    http.setRoute(QStringLiteral("/wms"), route);
    auto server = std::make_shared<WorldMapServicesServer>();
    const auto wms = wmsService({{WMSService::URLKey, http.address(QStringLiteral("/wms"))}});
    const QUrl url = server->capabilitiesURLForWMSService(wms);
    // The async policy forces a thread of its own. A deferred call would run inside get() on this
    // thread and hold up the main loop that has to answer it. The address is captured by value, so
    // the thread shares no variable with the test.
    auto fetched = std::async(std::launch::async, [url] { return WorldMapServicesServer::capabilitiesDocumentAtURL(url); });
    // Waiting for zero seconds asks for the state without blocking, so the main loop keeps turning
    // between the questions. The assertion ensures that get() below finds a finished result.
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return fetched.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 20000));
    EXPECT_EQ(fetched.get(), document);
    // One call must make one request. The address had no query of its own, so the parameters start
    // with "?".
    ASSERT_EQ(http.requests().size(), 1);
    EXPECT_EQ(http.requests().first(), QStringLiteral("/wms?request=GetCapabilities&service=WMS"));
}

TEST(WorldMapServicesServer, CountriesAndStatesByCodeAndPosition)
{
    auto server = std::make_shared<WorldMapServicesServer>();
    // The log is checked at the end of the test, so the capture has to begin before the first
    // lookup.
    OutputCapture capture;
    // An unknown code gives a null text, and so does an unknown state code below.
    EXPECT_TRUE(server->countryForISOCode(QStringLiteral("ZZ")).isNull());
    EXPECT_EQ(server->countryForISOCode(QStringLiteral("CH")), QStringLiteral("Switzerland"));
    // A state's text includes its country in brackets, which is also the form countryForLocation
    // returns for a point in the United States.
    EXPECT_EQ(server->stateForISOCode(QStringLiteral("US-CA")), QStringLiteral("California (United States)"));
    EXPECT_TRUE(server->stateForISOCode(QStringLiteral("XX-1")).isNull());
    EXPECT_EQ(server->countryForLocation(wmsPoint(8.3, 47.05)), QStringLiteral("Switzerland"));
    EXPECT_EQ(server->countryForLocation(wmsPoint(2.35, 48.86)), QStringLiteral("France"));
    // In the United States the state answers for the country.
    EXPECT_EQ(server->countryForLocation(wmsPoint(-73.8, 42.6)), QStringLiteral("New York (United States)"));
    EXPECT_EQ(server->stateForLocation(wmsPoint(-97.7, 30.3)), QStringLiteral("Texas (United States)"));
    const QByteArray log = capture.standardError();
    // The log shows the steps behind the answers: the name found for a code, then the country and
    // state codes chosen for a position. US-TX belongs to the Texas lookup just before.
    EXPECT_TRUE(log.contains("countryForISOCode: Switzerland"));
    EXPECT_TRUE(log.contains("bestFitCountry: US"));
    EXPECT_TRUE(log.contains("bestFitState: US-TX"));
}

TEST(WorldMapServicesServer, MapServerAnswersOurGetMapRequestsAtTheAskedSize)
{
    const QString mapserv = QStandardPaths::findExecutable(QStringLiteral("mapserv"));
    // MapServer is an optional tool, so its absence skips the test and does not fail it.
    if (mapserv.isEmpty())
        GTEST_SKIP() << "mapserv (cgi-mapserver) is not installed";
    // The map and its configuration live in a temporary folder that is removed when the test ends.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString mapPath = folder.filePath(QStringLiteral("test.map"));
    const QString configPath = folder.filePath(QStringLiteral("mapserver.conf"));
    QFile map(mapPath);
    ASSERT_TRUE(map.open(QIODevice::WriteOnly));
    // The map offers both reference systems used below. Its single layer is a dark green polygon
    // from longitude −10 to 5 and latitude 45 to 60, so it surrounds the requested tile, and any
    // white there would be background.
    map.write(R"(MAP
  NAME "moravel"
  EXTENT -180 -90 180 90
  SIZE 256 256
  IMAGECOLOR 255 255 255
  PROJECTION "init=epsg:4326" END
  WEB METADATA "wms_title" "test" "wms_srs" "EPSG:4326 EPSG:27700" "wms_enable_request" "*" END END
  OUTPUTFORMAT NAME "png" DRIVER AGG/PNG MIMETYPE "image/png" IMAGEMODE RGB EXTENSION "png" END
  LAYER
    NAME "land" TYPE POLYGON STATUS ON
    PROJECTION "init=epsg:4326" END
    METADATA "wms_title" "land" END
    FEATURE POINTS -10 45 5 45 5 60 -10 60 -10 45 END END
    CLASS STYLE COLOR 0 128 0 END END
  END
END
)");
    // Closing flushes the text to disk, which must happen before the separate mapserv process
    // reads it.
    map.close();
    QFile config(configPath);
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    // MapServer accepts a map path from the query if it matches this pattern. The temporary path
    // is different in each run, so the pattern matches any path.
    config.write("CONFIG\n  ENV\n    MS_MAP_PATTERN \".\"\n  END\nEND\n");
    config.close();

    auto server = std::make_shared<WorldMapServicesServer>();
    // The map parameter makes this an address that already has a query, so the GetMap parameters
    // follow with "&". The host is never contacted, as just the query part is handed to the
    // program.
    const QString base = QStringLiteral("http://127.0.0.1/cgi-bin/mapserv?map=") + mapPath;
    struct Case
    {
        const char *srs;
        const char *overlap;
        int width, height;
    };
    // An overlap of 1.5 in height asks for 256 × 1.5 = 384 rows. It is tried in degrees and in
    // metres, because the two boxes are built differently.
    const Case cases[] = {{"EPSG:4326", "1,1.5", 256, 384}, {"EPSG:27700", "1,1", 256, 256}, {"EPSG:27700", "1,1.5", 256, 384}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.srs);
        // In WMS 1.1.1 the reference system is named SRS and an EPSG:4326 box lists longitude
        // first, which is how the server writes its box.
        const auto wms = wmsService({{WMSService::URLKey, base},
                                  {WMSService::VersionKey, QStringLiteral("1.1.1")},
                                  {WMSService::LayersKey, QStringLiteral("land")},
                                  {WMSService::FormatKey, QStringLiteral("image/png")},
                                  {WMSService::SRSKey, QString::fromLatin1(c.srs)},
                                  {WMSService::OverlapFactorKey, QString::fromLatin1(c.overlap)}});
        // Requests on the National Grid are logged with their address; the capture keeps that out
        // of the test's output.
        OutputCapture quiet;
        const QUrl url = server->requestURLForWMSService(wms, wmsTileRect(-2.0, 52.0, -1.0, 53.0));
        ASSERT_TRUE(url.isValid());
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // mapserv is a CGI program: it takes the request from its environment and writes the
        // response to standard output, so no web server is needed. The query is passed fully
        // encoded, as it would arrive over HTTP.
        environment.insert(QStringLiteral("REQUEST_METHOD"), QStringLiteral("GET"));
        environment.insert(QStringLiteral("QUERY_STRING"), url.query(QUrl::FullyEncoded));
        environment.insert(QStringLiteral("MAPSERVER_CONFIG_FILE"), configPath);
        process.setProcessEnvironment(environment);
        process.start(mapserv, {});
        // waitForFinished also answers false when the program could not be started, so this one
        // check covers both failures.
        ASSERT_TRUE(process.waitForFinished(60000));
        const QByteArray output = process.readAllStandardOutput();
        // A blank line separates the CGI headers from the image, with either CRLF or bare LF line
        // ends, so 4 or 2 bytes are skipped. If neither is found, −1 + 2 leaves a head of one byte
        // and the content type check fails.
        const qsizetype bodyStart = output.indexOf("\r\n\r\n") >= 0 ? output.indexOf("\r\n\r\n") + 4 : output.indexOf("\n\n") + 2;
        const QByteArray head = output.left(bodyStart);
        // MapServer reports errors as a document of another type, so the start of the output is
        // printed to show its message.
        ASSERT_TRUE(head.contains("image/png")) << output.left(2000).constData();
        const QImage image = QImage::fromData(output.mid(bodyStart), "PNG");
        // The image has to have the size that was asked for, overlap included.
        EXPECT_EQ(image.width(), c.width);
        EXPECT_EQ(image.height(), c.height);
        // The land lies over the whole tile: MapServer drew it, so it understood the box.
        EXPECT_EQ(image.pixelColor(image.width() / 2, image.height() / 2), QColor(0, 128, 0));
    }
}

TEST(WorldMapServicesServer, TheShippedServiceListServesEveryServerKind)
{
    // Addresses are only built here; nothing is loaded from them.
    OutputCapture quiet;
    const GeoPoint london = wmsPoint(-0.1246, 51.5007);

    auto wms = std::make_shared<WorldMapServicesServer>();
    // The test reads the real service list, so it requires a minimum number of entries and not an
    // exact one.
    ASSERT_GE(wms->services().size(), 2);
    for (const auto &service : wms->services())
        EXPECT_TRUE(service->valueForKey(WMSService::GeoCoverageKey).isValid()) << service->identifier().toStdString();
    // London at level 8: the geology layer on the National Grid covers it.
    const GeoRect tile = AbstractMapServer::integralGeoRectForGeoPoint(london, 8);
    // The tile's degrees are kept but its projected corners are replaced by 0 and 256, because the
    // WMS request takes its pixel size from them.
    const GeoRect projected{HVMakeGeoPoint(0, 0, tile.botLeft.lon, tile.botLeft.lat),
                            HVMakeGeoPoint(256, 256, tile.topRight.lon, tile.topRight.lat)};
    const std::shared_ptr<HVCache> context = wms->requestContextForGeoRect(projected, 8);
    ASSERT_TRUE(context);
    const QUrlQuery query(MapTileRequestContext::requestURL(*context));
    // The box is checked for presence and not for value, so the test does not depend on which
    // service in the list is chosen.
    EXPECT_FALSE(query.queryItemValue(QStringLiteral("BBOX")).isEmpty());
    EXPECT_EQ(query.queryItemValue(QStringLiteral("width")), QStringLiteral("256"));
    EXPECT_EQ(MapTileRequestContext::downloadCacheServer(*context), wms);

    // Both servers are cast to their common base so that the list has a single element type and
    // one loop body serves them.
    for (const std::shared_ptr<MicrosoftVirtualEarthServer> &quadkeys :
         {std::static_pointer_cast<MicrosoftVirtualEarthServer>(std::make_shared<MicrosoftMapServer>()),
          std::static_pointer_cast<MicrosoftVirtualEarthServer>(std::make_shared<MicrosoftOrthoServer>())}) {
        SCOPED_TRACE(quadkeys->serverIdentifier().toStdString());
        ASSERT_FALSE(quadkeys->services().isEmpty());
        // These servers receive the tile rect as it came, without the pixel corners that the WMS
        // request needed.
        const std::shared_ptr<HVCache> tileContext = quadkeys->requestContextForGeoRect(tile, 8);
        ASSERT_TRUE(tileContext);
        const QUrl url = MapTileRequestContext::requestURL(*tileContext);
        EXPECT_TRUE(url.isValid());
        // The tile was derived from the same point and level, so the quadtree string of the point
        // must appear in the path of the tile's address.
        EXPECT_TRUE(url.path().contains(quadkeys->imageReferenceStringForGeoPoint(london, 8)));
    }

    // Google's key ships empty: its servers offer nothing until one is set, and the terrain
    // layer's address names no tile even then.
    struct Google
    {
        // The shared base type lets one loop handle all three servers; the flag states what to
        // expect once a key is set.
        std::shared_ptr<GoogleGridTileServer> server;
        bool servesWithKey;
    };
    const Google googles[] = {{std::make_shared<GoogleTerrainServer>(), false},
                              {std::make_shared<GoogleStreetsServer>(), true},
                              {std::make_shared<GoogleKeyhole2Server>(), true}};
    for (const Google &google : googles) {
        SCOPED_TRACE(google.server->serverIdentifier().toStdString());
        ASSERT_FALSE(google.server->services().isEmpty());
        // This has to run before the key is set. The service list is not empty, so the null answer
        // comes from the missing key and not from a lack of entries.
        EXPECT_FALSE(google.server->bestServiceForLocation(london, 8));
        // The key is set for the rest of this pass of the loop. The next server again begins with
        // the check that nothing is offered without one.
        UserDefaultScope key(GoogleTileGeoSource::APIKeyKey, QStringLiteral("k"));
        // The pointer is converted to bool so that one comparison covers both outcomes: null for
        // the terrain server and a service for the other two.
        EXPECT_EQ(bool(google.server->bestServiceForLocation(london, 8)), google.servesWithKey);
    }
}
