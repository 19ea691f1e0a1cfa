#include "OSMModelDataSource.h"
#include "OSMModelGeoSource.h"

#include "GeoSource/GeoServiceTestSupport.h"
#include "GeoTiles/TileBoundsFromProj.h"
#include "GeoTileURLBuilder.h"
#include "OutputCapture.h"

#include "Platform/Foundation/ClassRegistration.h"
#include "Platform/Foundation/ClassRegistry.h"
#include "Platform/Net/URLSession.h"
#include "Platform/Net/URLSessionTask.h"

#include <QRegularExpression>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <atomic>

namespace OSMModelGeoSourceTestsSupport {

// A model source as the road-network framework installs one.
class RoadsModelSource : public OSMModelGeoSource
{
public:
    QString identifier() const override { return QStringLiteral("test.model.roads"); }
};

// A second one, installed after the first instance exists.
class OtherModelSource : public OSMModelGeoSource
{
};

const auto roadsRegistration
    = platform::ClassRegistration<RoadsModelSource, OSMModelGeoSource>(QStringLiteral("OSMModelTestRoadsSource"));
const auto otherRegistration
    = platform::ClassRegistration<OtherModelSource, OSMModelGeoSource>(QStringLiteral("OSMModelTestOtherSource"));

GeoTreeReference key(std::int64_t x, std::int64_t y, std::uint64_t z)
{
    return GeoTreeReferenceMake({x, y, z}, 0, OSMModelDataSource::sharedGeoSource());
}

// The query of the source's address as the server reads it (decoded), and its four numbers.
struct Query
{
    QString text;
    double west = 0, south = 0, east = 0, north = 0;
};

Query queryOf(const QUrl &url)
{
    Query query;
    query.text = url.query(QUrl::FullyDecoded);
    static const QRegularExpression pattern(QStringLiteral(
        R"(^way\[highway=\*\]\[bbox=(-?\d+\.\d{6}),(-?\d+\.\d{6}),(-?\d+\.\d{6}),(-?\d+\.\d{6})\]$)"));
    const auto match = pattern.match(query.text);
    EXPECT_TRUE(match.hasMatch()) << query.text.toStdString();
    if (match.hasMatch()) {
        query.west = match.captured(1).toDouble();
        query.south = match.captured(2).toDouble();
        query.east = match.captured(3).toDouble();
        query.north = match.captured(4).toDouble();
    }
    return query;
}

} // namespace OSMModelGeoSourceTestsSupport

using namespace OSMModelGeoSourceTestsSupport;

// The installed source is process-wide and made once, so one test walks its whole life.
TEST(OSMModelGeoSource, SharedSourceIsNoneUntilAClassIsInstalledThenOneInstanceForever)
{
    if (!OSMModelGeoSource::instanceClass()) {
        EXPECT_EQ(OSMModelGeoSource::sharedGeoSource(), nullptr);
        EXPECT_EQ(OSMModelGeoSource::sharedGeoSource(), nullptr);

        // A class that makes no model source installs nothing.
        OSMModelGeoSource::setInstanceClass(platform::ClassRegistry::classNamed(QStringLiteral("OSMModelDataSource")));
        OutputCapture capture;
        EXPECT_EQ(OSMModelGeoSource::sharedGeoSource(), nullptr);
        EXPECT_TRUE(capture.standardError().contains("OSMModelDataSource is not of class OSMModelGeoSource"));

        const platform::ClassInfo *roads = platform::ClassRegistry::classNamed(QStringLiteral("OSMModelTestRoadsSource"));
        ASSERT_NE(roads, nullptr);
        OSMModelGeoSource::setInstanceClass(roads);
        EXPECT_EQ(OSMModelGeoSource::instanceClass(), roads);
    }
    OSMModelGeoSource *source = OSMModelGeoSource::sharedGeoSource();
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(OSMModelGeoSource::sharedGeoSource(), source);
    EXPECT_EQ(source->copy(), source);

    const platform::ClassInfo *installed = OSMModelGeoSource::instanceClass();
    OSMModelGeoSource::setInstanceClass(platform::ClassRegistry::classNamed(QStringLiteral("OSMModelTestOtherSource")));
    EXPECT_EQ(OSMModelGeoSource::sharedGeoSource(), source);
    EXPECT_EQ(dynamic_cast<OtherModelSource *>(OSMModelGeoSource::sharedGeoSource()), nullptr);
    OSMModelGeoSource::setInstanceClass(installed);
}

TEST(OSMModelGeoSource, BaseLoadNeverAnswers)
{
    OSMModelGeoSource base;
    std::atomic<int> calls = 0;
    auto request = GeoSourceRequest::requestWithReference(GeoTreeReferenceMake({1, 2, 3}, 0, &base));
    base.loadRequest(request, [&](const QByteArray &, const platform::Error &, std::uint64_t) { ++calls; });
    moraveltest::runMainLoopFor(50);
    EXPECT_EQ(calls.load(), 0);
}

TEST(OSMModelDataSource, Constants)
{
    OSMModelDataSource *source = OSMModelDataSource::sharedGeoSource();
    EXPECT_EQ(source, OSMModelDataSource::sharedGeoSource());
    EXPECT_EQ(source->identifier(), QStringLiteral("geosource.openstreetmap.api"));
    EXPECT_EQ(source->contentType(), GeoSourceContentTypeModel);
    EXPECT_EQ(source->contentFileExtension(), QStringLiteral("xml"));
    EXPECT_EQ(source->requestTimout(), 180.0);
    EXPECT_EQ(source->zoomLevel(), 13u);
    EXPECT_EQ(source->initialisationState(), GeoSourceStateInitialized);
}

TEST(OSMModelDataSource, QueryURLOfATileIsItsBoundingBoxWestSouthEastNorth)
{
    const QUrl url = OSMModelDataSource::sharedGeoSource()->httpURLForGeoTreeReference(key(4350, 2836, 13));
    EXPECT_EQ(url.scheme(), QStringLiteral("http"));
    EXPECT_EQ(url.host(), QStringLiteral("www.overpass-api.de"));
    EXPECT_EQ(url.path(), QStringLiteral("/api/xapi"));
    // The brackets, '*' and '=' travel encoded, as data of the one query text.
    const QByteArray encoded = url.toEncoded();
    EXPECT_FALSE(encoded.contains('[')) << encoded.constData();
    EXPECT_FALSE(encoded.contains("highway=")) << encoded.constData();

    const Query query = queryOf(url);
    EXPECT_LT(query.west, query.east);
    EXPECT_LT(query.south, query.north);
    // A tile of zoom 13 spans 360 / 8192 degrees of longitude.
    EXPECT_NEAR(query.east - query.west, 360.0 / 8192, 2e-6);
}

TEST(OSMModelDataSource, BoxesAgreeWithProjAndTheNorthernRowStopsAtTheWorldsEdge)
{
    struct Case
    {
        std::int64_t x, y;
        std::uint64_t z;
    };
    const std::vector<Case> cases = {{4350, 2836, 13}, {0, 0, 13}, {8191, 8191, 13}, {1, 0, 1}, {34567, 22890, 16}};
    std::vector<Query> queries;
    for (const Case &c : cases)
        queries.push_back(queryOf(OSMModelDataSource::sharedGeoSource()->httpURLForGeoTreeReference(key(c.x, c.y, c.z))));

    // The northernmost row reaches the edge of the world exactly; the southernmost likewise.
    EXPECT_EQ(queries[1].text.section(QLatin1Char(','), 3), QStringLiteral("85.051125]"));
    EXPECT_EQ(queries[1].west, -180.0);
    EXPECT_EQ(queries[2].south, -85.051125);
    EXPECT_EQ(queries[2].east, 180.0);

    if (!tileboundsfromproj::available())
        GTEST_SKIP() << "python3 with pyproj is not installed (scripts/setup installs python3-pyproj)";
    std::vector<tileboundsfromproj::Block> blocks;
    for (const Case &c : cases)
        blocks.push_back({c.z, c.x, c.y, 1, 1});
    QString problem;
    const auto expected = tileboundsfromproj::edges(blocks, &problem);
    ASSERT_EQ(expected.size(), cases.size()) << problem.toStdString();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(testing::Message() << cases[i].z << "/" << cases[i].x << "/" << cases[i].y);
        // Six decimals; PROJ's edge of the world lies at 85.0511287…, the kit's at 85.051125.
        EXPECT_NEAR(queries[i].west, expected[i].west, 1e-6);
        EXPECT_NEAR(queries[i].east, expected[i].east, 1e-6);
        EXPECT_NEAR(queries[i].south, std::max(expected[i].south, -85.051125), 1e-6);
        EXPECT_NEAR(queries[i].north, std::min(expected[i].north, 85.051125), 1e-6);
    }
}

TEST(OSMModelDataSource, ServerReceivesTheQueryText)
{
    LocalHttpServer server;
    server.setPage(QStringLiteral("/api/xapi"), QByteArrayLiteral("<osm/>"));
    geoservicetest::SettingsScope settings;
    settings.set(GeoTileURLBuilder::OSMXAPIBaseAddressKey, server.address(QString()));

    const QUrl url = OSMModelDataSource::sharedGeoSource()->httpURLForGeoTreeReference(key(4350, 2836, 13));
    ASSERT_FALSE(url.isEmpty());
    static const auto session = platform::URLSession::create(platform::URLSessionConfiguration());
    auto done = std::make_shared<std::atomic<bool>>(false);
    session->dataTask(platform::URLRequest(url), [done](const QByteArray &, const auto &, const platform::Error &) {
        done->store(true);
    })->resume();
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return done->load(); }));
    ASSERT_EQ(server.requests().size(), 1);
    const QString target = server.requests().first();
    ASSERT_TRUE(target.startsWith(QStringLiteral("/api/xapi?")));
    const QString received = QUrl::fromPercentEncoding(target.mid(10).toLatin1());
    EXPECT_EQ(received, queryOf(url).text);
    EXPECT_TRUE(received.startsWith(QStringLiteral("way[highway=*][bbox="))) << received.toStdString();
}

TEST(OSMModelDataSource, RefusedOrEmptyBaseAddressGivesNoURL)
{
    geoservicetest::SettingsScope settings;
    for (const QString &base : {QString(), QStringLiteral("ftp://overpass.example"),
                                QStringLiteral("http://user:secret@overpass.example"),
                                QStringLiteral("http://overpass.example/?data=x"), QStringLiteral("http://{s}.example")}) {
        settings.set(GeoTileURLBuilder::OSMXAPIBaseAddressKey, base);
        EXPECT_TRUE(OSMModelDataSource::sharedGeoSource()->httpURLForGeoTreeReference(key(4350, 2836, 13)).isEmpty())
            << base.toStdString();
    }
}

TEST(OSMModelDataSource, ReportsWhenNotReadyAndBuildsTheURLAllTheSame)
{
    OSMModelDataSource *source = OSMModelDataSource::sharedGeoSource();
    source->setInitialisationState(GeoSourceStateFailed);
    OutputCapture capture;
    const QUrl url = source->httpURLForGeoTreeReference(key(4350, 2836, 13));
    const QByteArray log = capture.standardError();
    source->reset();
    EXPECT_TRUE(log.contains("self.initialisationState == GeoSourceStateInitialized (3 == 2)")) << log.constData();
    EXPECT_FALSE(url.isEmpty());
}
