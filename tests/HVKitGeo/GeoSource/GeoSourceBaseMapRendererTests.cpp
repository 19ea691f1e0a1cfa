#include "GeoSourceBaseMapRenderer.h"

#include "AbstractGeoSource.h"
#include "GeoSource/GeoServiceTestSupport.h"
#include "GeoSourceRequestCache.h"
#include "GeoTileURLBuilder.h"
#include "LocalHttpServer.h"
#include "MVMapSnapshotter.h"
#include "MapBoxSatGeoSource.h"
#include "OSMRoadsGeoSource.h"
#include "OpenStreetMapGeoSource.h"
#include "TestSupport.h"

#include "Platform/MapKit/MapSnapshotter.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <tuple>
#include <vector>

namespace GeoSourceBaseMapRendererTests {

using platform::BaseMapRenderRequest;
using platform::MapType;
using Tile = std::tuple<std::uint64_t, std::int64_t, std::int64_t>; // zoom, column, row

constexpr double World = platform::MapWorldWidth;

// Each tile one flat colour, told apart by zoom, column and row (columns and rows below 36).
QColor colorOf(std::uint64_t z, std::int64_t x, std::int64_t y)
{
    return QColor(int(x * 7 % 256), int(y * 7 % 256), int(z * 9 % 256));
}

QByteArray pngOf(const QColor &color, int size = 256)
{
    return moraveltest::flatPNG(color, size);
}

// Serves tiles coloured by (z, x, y) through the completion queue, as the source manager does,
// and notes every tile asked for; chosen tiles fail, answer twice or answer garbage.
class FakeTileLoader
{
public:
    struct Answer
    {
        QByteArray data;
        QUrl fileURL;
        platform::Error error;
    };

    GeoSourceBaseMapRenderer::TileLoader loader()
    {
        return [this](const GeoTreeReference &reference, const TBDispatchQueuePtr &queue,
                      GeoSourceBaseMapRenderer::TileCompletionHandler handler) {
            const auto &index = reference.indexCoordinate;
            Answer answer;
            {
                std::lock_guard lock(_mutex);
                _asked.push_back(reference);
                const auto special = answers.find({index.z, index.x, index.y});
                const auto sourceColor = sourceColors.find(reference.type_uu);
                if (special != answers.end())
                    answer = special->second;
                else if (sourceColor != sourceColors.end())
                    answer = {pngOf(sourceColor->second, tileSize), {}, {}};
                else
                    answer = {pngOf(colorOf(index.z, index.x, index.y), tileSize), {}, {}};
            }
            const int times = twice ? 2 : 1;
            for (int i = 0; i < times; ++i) {
                if (synchronous)
                    handler(answer.data, answer.fileURL, answer.error, 3);
                else
                    queue->asynchronouslyDispatchBlock(
                        [handler, answer] { handler(answer.data, answer.fileURL, answer.error, 3); });
            }
        };
    }

    std::vector<GeoTreeReference> asked()
    {
        std::lock_guard lock(_mutex);
        return _asked;
    }
    std::set<Tile> askedTiles(const AbstractGeoSource *source)
    {
        std::set<Tile> tiles;
        for (const GeoTreeReference &reference : asked())
            if (reference.type_uu == source)
                tiles.insert({reference.indexCoordinate.z, reference.indexCoordinate.x, reference.indexCoordinate.y});
        return tiles;
    }

    std::map<Tile, Answer> answers;
    // Sources whose every tile is one colour.
    std::map<const GeoTreeReferenceSource *, QColor> sourceColors;
    bool synchronous = false;
    bool twice = false;
    int tileSize = 256;

private:
    std::mutex _mutex;
    std::vector<GeoTreeReference> _asked;
};

// Every answer of one render, waited for off the main thread's loop.
struct Outcome
{
    std::mutex mutex;
    std::condition_variable changed;
    int count = 0;
    QImage image;
    platform::Error error;

    platform::BaseMapRenderer::Completion completion()
    {
        return [this](const QImage &answeredImage, const platform::Error &answeredError) {
            std::lock_guard lock(mutex);
            ++count;
            image = answeredImage;
            error = answeredError;
            changed.notify_all();
        };
    }
    // Waits for the first answer, then a little longer for any (wrong) second one.
    bool wait()
    {
        std::unique_lock lock(mutex);
        const bool answered = changed.wait_for(lock, std::chrono::seconds(10), [&] { return count > 0; });
        lock.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return answered;
    }
};

// A rectangle of whole tiles at the zoom, and an image that shows them at 256 pixels each.
BaseMapRenderRequest tilesRequest(int zoom, double column, double row, double columns, double rows,
                                  MapType mapType = MapType::Standard)
{
    const double tile = World / double(1 << zoom);
    BaseMapRenderRequest request;
    request.mapRect = {{column * tile, row * tile}, {columns * tile, rows * tile}};
    request.pixelSize = QSize(int(columns * 256), int(rows * 256));
    request.mapType = mapType;
    return request;
}

std::shared_ptr<Outcome> render(FakeTileLoader &loader, const BaseMapRenderRequest &request)
{
    GeoSourceBaseMapRenderer renderer(loader.loader());
    auto outcome = std::make_shared<Outcome>();
    renderer.renderMapRect(request, outcome->completion());
    EXPECT_TRUE(outcome->wait());
    return outcome;
}

TEST(GeoSourceBaseMapRenderer, MapTypesDrawTheirSourcesBottomLayerFirst)
{
    AbstractGeoSource *osm = OpenStreetMapGeoSource::sharedGeoSource();
    AbstractGeoSource *satellite = MapBoxSatGeoSource::sharedGeoSource();
    AbstractGeoSource *roads = OSMRoadsGeoSource::sharedGeoSource();
    const std::vector<std::pair<MapType, QList<AbstractGeoSource *>>> cases{
        {MapType::Standard, {osm}},
        {MapType::MutedStandard, {osm}},
        {MapType::Satellite, {satellite}},
        {MapType::SatelliteFlyover, {satellite}},
        {MapType::Hybrid, {satellite, roads}},
        {MapType::HybridFlyover, {satellite, roads}},
        {MapType(77), {osm}},
    };
    for (const auto &[mapType, sources] : cases)
        EXPECT_EQ(GeoSourceBaseMapRenderer::geoSourcesForMapType(mapType), sources) << unsigned(mapType);
}

TEST(GeoSourceBaseMapRenderer, ZoomLevelMatchesThePixelScaleWithinTheSourceRange)
{
    struct Case
    {
        int zoom;
        double pixelsPerTile;
        AbstractGeoSource *source;
        std::uint64_t expected;
    };
    AbstractGeoSource *osm = OpenStreetMapGeoSource::sharedGeoSource();
    AbstractGeoSource *roads = OSMRoadsGeoSource::sharedGeoSource();
    const std::vector<Case> cases{
        {14, 256, osm, 14},
        {14, 512, osm, 15},
        {14, 300, osm, 14}, // 1.17 times its size: nearer zoom 14
        {14, 400, osm, 15}, // 1.56 times: nearer zoom 15
        {14, 182, osm, 14}, // just above 256 / sqrt(2)
        {14, 181, osm, 13}, // just below
        {0, 256, osm, 0},
        {0, 64, osm, 0},   // below the lowest zoom
        {20, 256, osm, 18}, // beyond OpenStreetMap's range
        {20, 256, roads, 20},
        {26, 1024, roads, 26},
    };
    for (const Case &c : cases) {
        BaseMapRenderRequest request = tilesRequest(c.zoom, 0, 0, 1, 1);
        request.pixelSize = QSize(int(c.pixelsPerTile), int(c.pixelsPerTile));
        EXPECT_EQ(GeoSourceBaseMapRenderer::zoomLevelForRequest(request, c.source), c.expected)
            << c.zoom << " " << c.pixelsPerTile;
    }
    // A wide image of a square rectangle: the finer of the two scales counts.
    BaseMapRenderRequest wide = tilesRequest(10, 0, 0, 1, 1);
    wide.pixelSize = QSize(512, 256);
    EXPECT_EQ(GeoSourceBaseMapRenderer::zoomLevelForRequest(wide, osm), 11u);
}

TEST(GeoSourceBaseMapRenderer, TilesOfTheRectLandInTheirPlaces)
{
    FakeTileLoader loader;
    // Columns 4 to 7, rows 12 and 13 of zoom 5, 256 pixels a tile.
    auto outcome = render(loader, tilesRequest(5, 4, 12, 4, 2));
    ASSERT_FALSE(outcome->error) << qPrintable(outcome->error.description());
    ASSERT_EQ(outcome->count, 1);
    ASSERT_EQ(outcome->image.size(), QSize(1024, 512));

    std::set<Tile> expected;
    for (int column = 4; column <= 7; ++column)
        for (int row = 12; row <= 13; ++row)
            expected.insert({5, column, row});
    EXPECT_EQ(loader.askedTiles(OpenStreetMapGeoSource::sharedGeoSource()), expected);
    EXPECT_EQ(loader.asked().size(), expected.size());
    for (const GeoTreeReference &reference : loader.asked())
        EXPECT_EQ(reference.layer, GeoTreeReferenceNoLayer);

    for (int column = 4; column <= 7; ++column)
        for (int row = 12; row <= 13; ++row)
            for (const QPoint corner :
                 {QPoint(0, 0), QPoint(255, 0), QPoint(0, 255), QPoint(255, 255), QPoint(128, 128)})
                EXPECT_EQ(outcome->image.pixelColor(QPoint((column - 4) * 256, (row - 12) * 256) + corner),
                          colorOf(5, column, row))
                    << column << "," << row << " at " << corner.x() << "," << corner.y();
}

TEST(GeoSourceBaseMapRenderer, TilesCutByTheRectAreScaledAndShifted)
{
    FakeTileLoader loader;
    loader.synchronous = true;
    // Half a tile in from column 4 and row 12, 3 x 2 tiles wide: four columns and three rows
    // of tiles are cut by the edges.
    BaseMapRenderRequest request = tilesRequest(5, 4.5, 12.5, 3, 2);
    auto outcome = render(loader, request);
    ASSERT_FALSE(outcome->error);
    EXPECT_EQ(loader.askedTiles(OpenStreetMapGeoSource::sharedGeoSource()),
              (std::set<Tile>{{5, 4, 12}, {5, 5, 12}, {5, 6, 12}, {5, 7, 12},
                              {5, 4, 13}, {5, 5, 13}, {5, 6, 13}, {5, 7, 13},
                              {5, 4, 14}, {5, 5, 14}, {5, 6, 14}, {5, 7, 14}}));
    // Tile (4, 12) shows its south-east quarter in the image's first 128 x 128 pixels.
    EXPECT_EQ(outcome->image.pixelColor(0, 0), colorOf(5, 4, 12));
    EXPECT_EQ(outcome->image.pixelColor(127, 127), colorOf(5, 4, 12));
    EXPECT_EQ(outcome->image.pixelColor(128, 127), colorOf(5, 5, 12));
    EXPECT_EQ(outcome->image.pixelColor(128, 128), colorOf(5, 5, 13));
    EXPECT_EQ(outcome->image.pixelColor(767, 511), colorOf(5, 7, 14));

    // Half the pixels: zoom 4 tiles, each covering 2 x 2 of the zoom-5 tiles above; the first
    // begins 64 pixels before the image.
    FakeTileLoader coarse;
    request.pixelSize = QSize(384, 256);
    auto halved = render(coarse, request);
    ASSERT_FALSE(halved->error);
    EXPECT_EQ(coarse.askedTiles(OpenStreetMapGeoSource::sharedGeoSource()),
              (std::set<Tile>{{4, 2, 6}, {4, 3, 6}, {4, 2, 7}, {4, 3, 7}}));
    EXPECT_EQ(halved->image.pixelColor(0, 0), colorOf(4, 2, 6));
    EXPECT_EQ(halved->image.pixelColor(191, 191), colorOf(4, 2, 6));
    EXPECT_EQ(halved->image.pixelColor(192, 192), colorOf(4, 3, 7));
}

TEST(GeoSourceBaseMapRenderer, LargerTileImagesAreDrawnIntoTheirPlace)
{
    FakeTileLoader loader;
    loader.tileSize = 512; // the @2x tiles of some servers
    auto outcome = render(loader, tilesRequest(3, 2, 2, 2, 1));
    ASSERT_FALSE(outcome->error);
    EXPECT_EQ(outcome->image.pixelColor(255, 255), colorOf(3, 2, 2));
    EXPECT_EQ(outcome->image.pixelColor(256, 0), colorOf(3, 3, 2));
}

TEST(GeoSourceBaseMapRenderer, ColumnsWrapAcrossTheAntimeridian)
{
    FakeTileLoader loader;
    // Zoom 2 has columns 0 to 3; the rectangle starts 1.5 tiles west of the world's edge.
    auto outcome = render(loader, tilesRequest(2, -1.5, 1, 3, 1));
    ASSERT_FALSE(outcome->error);
    EXPECT_EQ(loader.askedTiles(OpenStreetMapGeoSource::sharedGeoSource()),
              (std::set<Tile>{{2, 2, 1}, {2, 3, 1}, {2, 0, 1}, {2, 1, 1}}));
    EXPECT_EQ(outcome->image.pixelColor(0, 100), colorOf(2, 2, 1));
    EXPECT_EQ(outcome->image.pixelColor(200, 100), colorOf(2, 3, 1));
    EXPECT_EQ(outcome->image.pixelColor(400, 100), colorOf(2, 0, 1));
    EXPECT_EQ(outcome->image.pixelColor(767, 100), colorOf(2, 1, 1));

    // Wider than the world: the one tile of zoom 0 is asked once and drawn three times.
    FakeTileLoader wide;
    auto thrice = render(wide, tilesRequest(0, -1, 0, 3, 1));
    ASSERT_FALSE(thrice->error);
    EXPECT_EQ(wide.asked().size(), 1u);
    for (int x : {0, 300, 767})
        EXPECT_EQ(thrice->image.pixelColor(x, 128), colorOf(0, 0, 0)) << x;
}

TEST(GeoSourceBaseMapRenderer, RowsStopAtTheWorldsEdgesWhereTheImageStaysClear)
{
    FakeTileLoader loader;
    // One row beyond the north edge, rows 0 and 1, one row beyond the south edge of zoom 1.
    auto outcome = render(loader, tilesRequest(1, 0, -1, 2, 4));
    ASSERT_FALSE(outcome->error);
    EXPECT_EQ(loader.askedTiles(OpenStreetMapGeoSource::sharedGeoSource()),
              (std::set<Tile>{{1, 0, 0}, {1, 1, 0}, {1, 0, 1}, {1, 1, 1}}));
    EXPECT_EQ(outcome->image.pixelColor(10, 10).alpha(), 0);
    EXPECT_EQ(outcome->image.pixelColor(10, 300), colorOf(1, 0, 0));
    EXPECT_EQ(outcome->image.pixelColor(300, 767), colorOf(1, 1, 1));
    EXPECT_EQ(outcome->image.pixelColor(300, 800).alpha(), 0);

    // Wholly north of the world: nothing to load, a clear image.
    FakeTileLoader none;
    auto empty = render(none, tilesRequest(3, 0, -3, 2, 2));
    ASSERT_FALSE(empty->error);
    EXPECT_TRUE(none.asked().empty());
    EXPECT_EQ(empty->image.size(), QSize(512, 512));
    EXPECT_EQ(empty->image.pixelColor(256, 256).alpha(), 0);
}

TEST(GeoSourceBaseMapRenderer, HybridDrawsTheRoadsOverTheImageryAtTheirAlpha)
{
    FakeTileLoader loader;
    loader.sourceColors[OSMRoadsGeoSource::sharedGeoSource()] = Qt::white;
    auto outcome = render(loader, tilesRequest(6, 10, 20, 2, 1, MapType::Hybrid));
    ASSERT_FALSE(outcome->error);
    const std::set<Tile> tiles{{6, 10, 20}, {6, 11, 20}};
    EXPECT_EQ(loader.askedTiles(MapBoxSatGeoSource::sharedGeoSource()), tiles);
    EXPECT_EQ(loader.askedTiles(OSMRoadsGeoSource::sharedGeoSource()), tiles);
    EXPECT_EQ(loader.asked().size(), 4u);

    const double alpha = OSMRoadsGeoSource::sharedGeoSource()->alpha();
    ASSERT_LT(alpha, 1.0);
    for (const int column : {10, 11}) {
        const QColor imagery = colorOf(6, column, 20);
        const QColor drawn = outcome->image.pixelColor((column - 10) * 256 + 128, 128);
        EXPECT_NEAR(drawn.red(), alpha * 255 + (1 - alpha) * imagery.red(), 1.5) << column;
        EXPECT_NEAR(drawn.green(), alpha * 255 + (1 - alpha) * imagery.green(), 1.5) << column;
        EXPECT_NEAR(drawn.blue(), alpha * 255 + (1 - alpha) * imagery.blue(), 1.5) << column;
        EXPECT_EQ(drawn.alpha(), 255);
    }
}

TEST(GeoSourceBaseMapRenderer, FailedTileFailsTheRenderOnceNamingTheTile)
{
    for (const bool synchronous : {false, true}) {
        FakeTileLoader loader;
        loader.synchronous = synchronous;
        loader.twice = true;
        const platform::Error tileFailure
            = platform::Error::withDescription(platform::Error::UrlDomain, -1008,
                                               QStringLiteral("validateData failed"));
        loader.answers[{5, 6, 12}] = {{}, {}, tileFailure};
        loader.answers[{5, 7, 13}] = {{}, {}, tileFailure};
        auto outcome = render(loader, tilesRequest(5, 4, 12, 4, 2));
        EXPECT_EQ(outcome->count, 1) << synchronous;
        EXPECT_TRUE(outcome->image.isNull());
        EXPECT_EQ(outcome->error.domain(), platform::MapSnapshotter::ErrorDomain);
        EXPECT_EQ(outcome->error.code(), platform::MapSnapshotter::ErrorServerFailure);
        const QString description = outcome->error.localizedDescription();
        EXPECT_TRUE(description.contains(QStringLiteral("5/6/12")) || description.contains(QStringLiteral("5/7/13")))
            << qPrintable(description);
        EXPECT_TRUE(description.contains(QStringLiteral("geosource.openstreetmap.mapnik"))) << qPrintable(description);
        EXPECT_EQ(outcome->error.underlyingError(), tileFailure);
        // Answered at the first failure: a synchronous loader is asked for no tile after it.
        if (synchronous) {
            EXPECT_EQ(description,
                      QStringLiteral("The map tile 5/6/12 of geosource.openstreetmap.mapnik could not be loaded."));
            EXPECT_EQ(outcome->error.userInfo().value(QStringLiteral("geoTreeReference")).toString(),
                      QStringLiteral("5/6/12"));
            EXPECT_EQ(loader.asked().size(), 3u); // row 12 first, columns 4 to 6
        }
    }
}

TEST(GeoSourceBaseMapRenderer, TileWithoutDataOrWithGarbageFailsTheRender)
{
    FakeTileLoader empty;
    empty.answers[{4, 1, 1}] = {{}, {}, {}};
    auto nothing = render(empty, tilesRequest(4, 0, 0, 2, 2));
    EXPECT_EQ(nothing->count, 1);
    EXPECT_TRUE(nothing->image.isNull());
    EXPECT_EQ(nothing->error.localizedDescription(),
              QStringLiteral("The map tile 4/1/1 of geosource.openstreetmap.mapnik could not be loaded."));

    FakeTileLoader garbage;
    garbage.answers[{4, 0, 1}] = {QByteArray("<html>not a tile</html>"), {}, {}};
    auto undecodable = render(garbage, tilesRequest(4, 0, 0, 2, 2));
    EXPECT_EQ(undecodable->count, 1);
    EXPECT_TRUE(undecodable->image.isNull());
    EXPECT_EQ(undecodable->error.localizedDescription(),
              QStringLiteral("The map tile 4/0/1 of geosource.openstreetmap.mapnik could not be decoded."));
}

TEST(GeoSourceBaseMapRenderer, TileWithOnlyItsDiskFileIsReadFromThere)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("tile.png"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(pngOf(Qt::magenta));
    file.close();

    FakeTileLoader loader;
    loader.answers[{2, 1, 1}] = {{}, QUrl::fromLocalFile(path), {}};
    auto outcome = render(loader, tilesRequest(2, 1, 1, 2, 1));
    ASSERT_FALSE(outcome->error);
    EXPECT_EQ(outcome->image.pixelColor(100, 100), QColor(Qt::magenta));
    EXPECT_EQ(outcome->image.pixelColor(300, 100), colorOf(2, 2, 1));
}

TEST(GeoSourceBaseMapRenderer, RequestsWithoutAMapAreaFailAtOnce)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<BaseMapRenderRequest> requests;
    for (const platform::MapRect rect : {platform::MapRect{{0, 0}, {0, 100}}, platform::MapRect{{0, 0}, {100, -1}},
                                         platform::MapRect{{nan, 0}, {100, 100}}, platform::MapRect{{0, 0}, {inf, 100}},
                                         platform::MapRect{{1e300, 0}, {100, 100}}, platform::MapRectNull}) {
        BaseMapRenderRequest request;
        request.mapRect = rect;
        request.pixelSize = QSize(256, 256);
        requests.push_back(request);
    }
    BaseMapRenderRequest noPixels = tilesRequest(3, 0, 0, 1, 1);
    noPixels.pixelSize = QSize(0, 256);
    requests.push_back(noPixels);

    for (const BaseMapRenderRequest &request : requests) {
        FakeTileLoader loader;
        auto outcome = render(loader, request);
        EXPECT_EQ(outcome->count, 1);
        EXPECT_TRUE(outcome->image.isNull());
        EXPECT_EQ(outcome->error.code(), platform::MapSnapshotter::ErrorUnknown);
        EXPECT_TRUE(loader.asked().empty());
    }
}

TEST(GeoSourceBaseMapRenderer, TooManyTilesAreRefusedBeforeAnyIsAsked)
{
    // The whole world at zoom 10: a million tiles, as a source whose lowest zoom is 10 would ask.
    std::vector<GeoSourceBaseMapRenderer::TilePlacement> placements;
    platform::Error error;
    BaseMapRenderRequest request = tilesRequest(0, 0, 0, 1, 1);
    EXPECT_FALSE(GeoSourceBaseMapRenderer::tilePlacementsForRequest(request, OpenStreetMapGeoSource::sharedGeoSource(),
                                                                   10, placements, &error));
    EXPECT_EQ(error.code(), platform::MapSnapshotter::ErrorUnknown);
    EXPECT_TRUE(placements.empty());
    // Zoom 7 (16384 tiles) is the most allowed.
    EXPECT_TRUE(GeoSourceBaseMapRenderer::tilePlacementsForRequest(request, OpenStreetMapGeoSource::sharedGeoSource(),
                                                                  7, placements, &error));
    EXPECT_EQ(placements.size(), GeoSourceBaseMapRenderer::MaximumTileCount);
}

TEST(GeoSourceBaseMapRenderer, WithoutLoaderTheRenderFails)
{
    GeoSourceBaseMapRenderer renderer(GeoSourceBaseMapRenderer::TileLoader{});
    Outcome outcome;
    renderer.renderMapRect(tilesRequest(3, 0, 0, 1, 1), outcome.completion());
    ASSERT_TRUE(outcome.wait());
    EXPECT_EQ(outcome.count, 1);
    EXPECT_TRUE(outcome.image.isNull());
    EXPECT_EQ(outcome.error.code(), platform::MapSnapshotter::ErrorServerFailure);
}

// The whole road: a snapshot through the installed renderer, whose tiles the shared source
// manager downloads from the configured OpenStreetMap address.
TEST(GeoSourceBaseMapRenderer, SnapshotsAreDrawnFromDownloadedTiles)
{
    geoservicetest::simulateReachableNetwork();
    LocalHttpServer server;
    geoservicetest::SettingsScope settings;
    settings.set(GeoTileURLBuilder::OpenStreetMapBaseAddressKey, server.address(QStringLiteral("/osm")));
    const auto serve = [&](int z, int x, int y) {
        LocalHttpServer::Route route;
        route.body = pngOf(colorOf(z, x, y));
        route.headers = {{"Content-Type", "image/png"}};
        server.setRoute(QStringLiteral("/osm/%1/%2/%3.png").arg(z).arg(x).arg(y), route);
    };
    for (int column = 4; column <= 7; ++column)
        for (int row = 12; row <= 13; ++row)
            serve(5, column, row);
    serve(5, 8, 12); // (5, 9, 12) is not served

    // Tiles and snapshots of an earlier run of this test would answer without the server.
    QDir(GeoSourceRequestCache::applicationCachesDirectory() + QLatin1Char('/')
         + OpenStreetMapGeoSource::sharedGeoSource()->identifier())
        .removeRecursively();
    geoservicetest::removeCachedSnapshots();

    // Installed as the geo kit installs it, and taken out again however the test ends.
    struct Installed
    {
        Installed() { platform::MapSnapshotter::setBaseMapRenderer(std::make_shared<GeoSourceBaseMapRenderer>()); }
        ~Installed() { platform::MapSnapshotter::setBaseMapRenderer(nullptr); }
    } installed;
    struct Answer
    {
        std::atomic<int> count{0};
        QImage image;
        platform::Error error;
    };
    const auto snapshot = [](const BaseMapRenderRequest &tiles) {
        platform::MapSnapshotOptions options;
        options.setMapRect(tiles.mapRect);
        options.setSize(QSizeF(tiles.pixelSize));
        auto answer = std::make_shared<Answer>();
        MVMapSnapshotter::create(options)->startWithDispatchQueue(
            TBDispatchQueue::mainQueue(), [answer](const QImage &image, const platform::Error &error) {
                answer->image = image;
                answer->error = error;
                ++answer->count;
            });
        EXPECT_TRUE(moraveltest::runMainLoopUntil([&] { return answer->count.load() > 0; }, 10000));
        return answer;
    };

    const auto drawn = snapshot(tilesRequest(5, 4, 12, 4, 2));
    ASSERT_FALSE(drawn->error) << qPrintable(drawn->error.description());
    ASSERT_EQ(drawn->image.size(), QSize(1024, 512));
    for (int column = 4; column <= 7; ++column)
        for (int row = 12; row <= 13; ++row) {
            const QString path = QStringLiteral("/osm/5/%1/%2.png").arg(column).arg(row);
            EXPECT_EQ(server.requests().count(path), 1) << qPrintable(path);
            EXPECT_EQ(drawn->image.pixelColor((column - 4) * 256 + 128, (row - 12) * 256 + 128),
                      colorOf(5, column, row))
                << column << "," << row;
        }
    EXPECT_EQ(server.requests().size(), 8);

    const auto failed = snapshot(tilesRequest(5, 8, 12, 2, 1));
    EXPECT_TRUE(failed->image.isNull());
    EXPECT_EQ(failed->error.domain(), platform::MapSnapshotter::ErrorDomain);
    EXPECT_EQ(failed->error.code(), platform::MapSnapshotter::ErrorServerFailure);
    EXPECT_EQ(failed->error.localizedDescription(),
              QStringLiteral("The map tile 5/9/12 of geosource.openstreetmap.mapnik could not be loaded."));
    EXPECT_TRUE(failed->error.underlyingError()) << qPrintable(failed->error.description());
    moraveltest::runMainLoopFor(100);
    EXPECT_EQ(failed->count.load(), 1);
}

} // namespace GeoSourceBaseMapRendererTests
