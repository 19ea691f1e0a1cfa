/*
 * Checks the sources that cut map tiles out of snapshots, using a renderer that paints each tile
 * in a colour computed from its zoom, column and row, so that a wrong cut shows as a wrong colour.
 * A request looks in the source's cache, then in the file at its disk path, and otherwise waits
 * for a snapshot of the whole block of 4 by 4 tiles around it; the answer says which of the three
 * it came from. Answers arrive on the main queue, so tests run the main loop until they are there.
 * The renderer is set for the whole process, so the fixture installs its own and later restores
 * the earlier one.
 */
#include "MKGeoSource.h"

#include "GeoSource/GeoServiceTestSupport.h"
#include "MKSatelliteGeoSource.h"
#include "MKVectorGeoSource.h"

#include "GeoTiles/TileBoundsFromProj.h"
#include "GoogleKeyholeGeoSource.h"
#include "GoogleStreetsGeoSource.h"
#include "HVMemoryWarningObserver.h"
#include "MVMapSnapshotter.h"
#include "OutputCapture.h"
#include "TestSupport.h"

#include "Platform/MapKit/MapSnapshotter.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

namespace MKGeoSourceTestsSupport {

using moraveltest::runMainLoopFor;
using moraveltest::runMainLoopUntil;

// The colour a tile (z, x, y) is painted in: neighbours differ in every channel they change.
QColor tileColor(std::uint64_t z, std::int64_t x, std::int64_t y)
{
    // Each channel wraps at 256: tile (12, 5, 6) gives (192, 200, 240), and column 7 gives 280 -
    // 256 = 24. Columns and rows repeat their value after 32 steps, so the 16 tiles of a block
    // differ from one another.
    return QColor(int((z * 16) & 255), int((x * 40) & 255), int((y * 40) & 255));
}

// Paints every tile of the asked map rectangle in its own colour, as a tile map would show it,
// and notes each request; can hold its answers back (a snapshot under way) or fail.
class TileColorRenderer : public platform::BaseMapRenderer
{
public:
    void renderMapRect(const platform::BaseMapRenderRequest &request, Completion completion) override
    {
        std::unique_lock lock(_mutex);
        // Noted before the outcome is decided, so failed and held renders count in renderCount()
        // too.
        _requests.push_back(request);
        if (fails) {
            // Released before the completion runs: a completion that leads to another render would
            // otherwise block on this mutex, which is not recursive.
            lock.unlock();
            completion(QImage(), platform::Error::withDescription(QStringLiteral("test.render"), 7,
                                                                  QStringLiteral("no tiles")));
            return;
        }
        const QImage image = paint(request);
        // The image is painted already and just its delivery is put off, which leaves the source
        // with a snapshot under way until releaseAll().
        if (holds) {
            _held.push_back([completion, image] { completion(image, platform::Error()); });
            return;
        }
        lock.unlock();
        completion(image, platform::Error());
    }

    static QImage paint(const platform::BaseMapRenderRequest &request)
    {
        QImage image(request.pixelSize, QImage::Format_RGB32);
        const double perPixelX = request.mapRect.size.width / request.pixelSize.width();
        const double perPixelY = request.mapRect.size.height / request.pixelSize.height();
        // The zoom is worked out from the scale, assuming tiles of 256 pixels. Four tiles of zoom
        // 12 on 1024 pixels make the world 4096 tiles wide, and log2 of that is 12. Rounding
        // absorbs small errors in the rectangle.
        const int zoom = int(std::lround(std::log2(platform::MapWorldWidth / (256 * perPixelX))));
        const double tileWidth = platform::MapWorldWidth / std::ldexp(1.0, zoom);
        for (int py = 0; py < image.height(); ++py) {
            // Sampling at the pixel's centre keeps rounding from moving an edge pixel into the
            // neighbour. In a block starting at row 4, pixel 255 lies at 4 + 255.5 / 256, still
            // row 4, and pixel 256 falls in row 5.
            const auto row = std::int64_t(std::floor((request.mapRect.origin.y + (py + 0.5) * perPixelY) / tileWidth));
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(py));
            for (int px = 0; px < image.width(); ++px) {
                const auto column
                    = std::int64_t(std::floor((request.mapRect.origin.x + (px + 0.5) * perPixelX) / tileWidth));
                line[px] = tileColor(std::uint64_t(zoom), column, row).rgb();
            }
        }
        return image;
    }

    void releaseAll()
    {
        // The held answers are taken out under the lock but called after it is released, as an
        // answer may start the next render. Clearing the flag in the same step lets that render
        // through at once.
        std::deque<std::function<void()>> held;
        {
            std::lock_guard lock(_mutex);
            held.swap(_held);
            holds = false;
        }
        for (auto &answer : held)
            answer();
    }
    std::size_t heldCount()
    {
        std::lock_guard lock(_mutex);
        return _held.size();
    }
    std::vector<platform::BaseMapRenderRequest> requests()
    {
        std::lock_guard lock(_mutex);
        return _requests;
    }
    std::size_t renderCount() { return requests().size(); }

    std::atomic<bool> fails = false;
    // Not atomic, so the tests set it before their first load; afterwards releaseAll() clears it
    // under the mutex.
    bool holds = false;

private:
    std::mutex _mutex;
    std::vector<platform::BaseMapRenderRequest> _requests;
    std::deque<std::function<void()>> _held;
};

struct Answer
{
    QByteArray data;
    platform::Error error;
    // Tells whether the cache, the file or a snapshot answered. A failed snapshot is marked as a
    // snapshot too.
    std::uint64_t origin = 0;
};

// The answers of one request, on the main queue.
struct Answers
{
    // Needs no lock, because answers are appended on the main queue and the tests read them while
    // they run that queue.
    std::vector<Answer> list;
    std::size_t count() const { return list.size(); }
    // The list must not be empty; the tests wait for the count before they call this.
    const Answer &last() const { return list.back(); }
};

// A standard-map source of its own extension, so that each test starts with an empty cache.
class ExtensionSource : public MKVectorGeoSource
{
public:
    explicit ExtensionSource(QString extension) : _extension(std::move(extension)) {}
    QString contentFileExtension() const override { return _extension; }

private:
    QString _extension;
};

QColor pixel(const QByteArray &data, int x, int y)
{
    const QImage image = QImage::fromData(data);
    // Data that cannot be decoded gives an invalid colour, which equals no tile colour, so the
    // comparison fails instead of passing by chance.
    return image.isNull() ? QColor() : image.pixelColor(x, y);
}

// A program's exit code and output, or -1 when it did not run.
int run(const QString &program, const QStringList &arguments, QByteArray *output = nullptr)
{
    QProcess process;
    // Error messages go into the same output, so a failing check can print the program's
    // complaint.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // A program that cannot be started, crashes or runs longer than a minute gives -1, and the
    // output is left untouched. Callers can thus tell a missing tool from one that reports a
    // problem.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return -1;
    if (output)
        *output = process.readAll();
    return process.exitCode();
}

class MKGeoSourceTests : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Remembered before the fixture's renderer takes its place, so that TearDown can put it
        // back.
        previousRenderer = platform::MapSnapshotter::baseMapRenderer();
        platform::MapSnapshotter::setBaseMapRenderer(renderer);
        // The snapshotter keeps what it rendered on disk: each test renders afresh.
        geoservicetest::removeCachedSnapshots();
    }
    void TearDown() override
    {
        // Held answers are let go first, so that no snapshot stays under way; the main loop then
        // has time to deliver them while the fixture's renderer is still installed.
        renderer->releaseAll();
        // Let the snapshotter write its files and schedule before the next test clears them.
        runMainLoopFor(50);
        platform::MapSnapshotter::setBaseMapRenderer(previousRenderer);
    }

    // Asks the source for the tile; the answer lands in the list on the main queue.
    std::shared_ptr<Answers> load(MKGeoSource *source, GeoLocationIndexCoordinate index, const QString &diskPath = {})
    {
        // The callback shares ownership of the list, so an answer that arrives after the test has
        // let go of it still has a place to land.
        auto answers = std::make_shared<Answers>();
        auto request = GeoSourceRequest::requestWithReference(GeoTreeReferenceMake(index, 0, source));
        request->setDiskPath(diskPath);
        source->loadRequest(request, TBDispatchQueue::mainQueue(),
                            [answers](const QByteArray &data, const platform::Error &error, std::uint64_t origin) {
                                answers->list.push_back({data, error, origin});
                            });
        return answers;
    }

    QString tilePath(GeoLocationIndexCoordinate index, const QString &extension = QStringLiteral("png")) const
    {
        // Tile (5, 6) at zoom 12 becomes 12/5,6.png. This only forms the path; the folder for the
        // zoom need not exist yet.
        return folder.filePath(QStringLiteral("%1/%2,%3.%4").arg(index.z).arg(index.x).arg(index.y).arg(extension));
    }

    std::shared_ptr<TileColorRenderer> renderer = std::make_shared<TileColorRenderer>();
    std::shared_ptr<platform::BaseMapRenderer> previousRenderer;
    // A fresh folder for each test, so that no file of an earlier one can answer a request.
    QTemporaryDir folder;
};


TEST(MKGeoSourceConstants, VectorAndSatelliteSources)
{
    struct Expected
    {
        MKGeoSource *source;
        const char *identifier, *title, *extension;
        std::uint64_t mapType;
        AbstractGeoSource *substitute;
    };
    const Expected table[] = {
        {MKVectorGeoSource::sharedGeoSource(), "geosource.mapkit.vector", "Apple Vector Map", "png", 0,
         GoogleStreetsGeoSource::sharedGeoSource()},
        {MKSatelliteGeoSource::sharedGeoSource(), "geosource.mapkit.satellite", "Apple Satellite", "jpeg", 2,
         GoogleKeyholeGeoSource::sharedGeoSource()},
    };
    for (const Expected &e : table) {
        SCOPED_TRACE(e.identifier);
        EXPECT_EQ(e.source->identifier(), QString::fromLatin1(e.identifier));
        EXPECT_EQ(e.source->title(), QString::fromLatin1(e.title));
        EXPECT_EQ(e.source->copyright(), QStringLiteral("Copyright Apple and its contributors."));
        EXPECT_FALSE(e.source->isCopyrighted());
        EXPECT_TRUE(e.source->isATSCompliant());
        EXPECT_EQ(e.source->contentFileExtension(), QString::fromLatin1(e.extension));
        EXPECT_EQ(e.source->minZoomLevel(), 0u);
        EXPECT_EQ(e.source->maxZoomLevel(), 20u);
        EXPECT_EQ(e.source->mapType(), e.mapType);
        EXPECT_EQ(e.source->featureSet(), GeoSourceFeatureImagery);
        EXPECT_TRUE(e.source->isSystemMapType());
        EXPECT_TRUE(e.source->isInitialized());
        EXPECT_EQ(e.source->copy(), e.source);
        // Beyond the zoom range the manager asks for the substitute; it is the same everywhere.
        EXPECT_FALSE(e.source->canProvideDataForGeoTreeReference(GeoTreeReferenceMake({1, 1, 21}, 0, e.source)));
        // Zoom 21 is one past the maximum, yet zoom 3 on the next line gives the same substitute:
        // neither place nor zoom influences it.
        EXPECT_EQ(e.source->surrogateGeoSourceForCoordinate({47.5, 8.5}, 21), e.substitute);
        EXPECT_EQ(e.source->surrogateGeoSourceForCoordinate({-33.9, 151.2}, 3), e.substitute);
    }
    EXPECT_EQ(MKGeoSource::privateQueue()->label(), QStringLiteral("MKGeoSource.private"));
}

TEST(MKGeoSourceRegions, BlocksHoldTheTileAndAgreeWithProj)
{
    auto source = std::make_shared<MKVectorGeoSource>();
    const MKGeoSourceRegion block = source->regionForTileCoordinate({5, 6, 12}, 2);
    // The second argument is an exponent: 2 gives 2^2 = 4 tiles a side and 0 a single tile. The
    // index region is expected with the asked tile (5, 6) as its origin, while the geographic
    // region checked further down begins at the aligned corner (4, 4).
    EXPECT_EQ(block.indexRegion, (GeoLocationIndexRegion{{5, 6, 12}, 4, 4}));
    // Four tiles of 256 points each make a side of 1024.
    EXPECT_EQ(block.pointSize.width, 1024);
    EXPECT_EQ(block.pointSize.height, 1024);
    const MKGeoSourceRegion single = source->regionForTileCoordinate({5, 6, 12}, 0);
    EXPECT_EQ(single.indexRegion, (GeoLocationIndexRegion{{5, 6, 12}, 1, 1}));
    EXPECT_EQ(single.pointSize.width, 256);

    struct Case
    {
        GeoLocationIndexCoordinate tile;
        unsigned dimension;
        tileboundsfromproj::Block block;
    };
    // A block starts at the asked tile rounded down to a multiple of its side: with side 4, (8803,
    // 5370) begins at (8800, 5368), and with side 2, column 123 begins at 122. At zoom 2 a block
    // of side 4 is the whole world, which tests the outermost edges.
    const std::vector<Case> cases = {
        {{5, 6, 12}, 2, {12, 4, 4, 4, 4}},          {{5, 6, 12}, 0, {12, 5, 6, 1, 1}},
        {{8803, 5370, 14}, 2, {14, 8800, 5368, 4, 4}}, {{8803, 5370, 14}, 0, {14, 8803, 5370, 1, 1}},
        {{3, 2, 2}, 2, {2, 0, 0, 4, 4}},            {{70000, 40000, 17}, 2, {17, 70000, 40000, 4, 4}},
        {{123, 456, 10}, 1, {10, 122, 456, 2, 2}},
    };
    // The index and size checks above need no Python, so they have run even where this comparison
    // is skipped.
    if (!tileboundsfromproj::available())
        GTEST_SKIP() << "python3 with pyproj is not installed (scripts/setup installs python3-pyproj)";
    std::vector<tileboundsfromproj::Block> blocks;
    for (const Case &c : cases)
        blocks.push_back(c.block);
    QString problem;
    const auto expected = tileboundsfromproj::edges(blocks, &problem);
    // The loop pairs results and cases by index, so a differing count has to stop the test here.
    ASSERT_EQ(expected.size(), cases.size()) << problem.toStdString();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(testing::Message() << cases[i].tile.z << "/" << cases[i].tile.x << "/" << cases[i].tile.y << " d"
                                        << cases[i].dimension);
        // The region stores its centre and span, so each edge is recovered as the centre plus or
        // minus half the span.
        const GeoLocationRegion region = source->regionForTileCoordinate(cases[i].tile, cases[i].dimension).geoRegion;
        // Tile corners are exact Mercator, the world's edge too (85.0511287798°, not the
        // 85.051125° to which coordinates are held).
        EXPECT_NEAR(region.center.longitude - region.span.longitudeDelta / 2, expected[i].west, 1e-9);
        EXPECT_NEAR(region.center.longitude + region.span.longitudeDelta / 2, expected[i].east, 1e-9);
        EXPECT_NEAR(region.center.latitude - region.span.latitudeDelta / 2, expected[i].south, 1e-9);
        EXPECT_NEAR(region.center.latitude + region.span.latitudeDelta / 2, expected[i].north, 1e-9);
    }
}

// The tile (5, 6) at zoom 12: the block of columns and rows 4 to 7 is rendered once, the tile
// is the piece in its second column and third row; (6, 7) asked meanwhile comes from the cache
// without a second snapshot, a later tile of the block too, and without cache the file answers.
TEST_F(MKGeoSourceTests, SnapshotOfTheBlockThenCacheThenFile)
{
    auto source = std::make_shared<MKVectorGeoSource>();
    // Holding the answer keeps the block under way while the second tile of the same block is
    // asked.
    renderer->holds = true;
    const QString path = tilePath({5, 6, 12});
    const QString otherPath = tilePath({6, 7, 12});
    auto first = load(source.get(), {5, 6, 12}, path);
    ASSERT_TRUE(runMainLoopUntil([&] { return renderer->heldCount() == 1; }));
    auto second = load(source.get(), {6, 7, 12}, otherPath);
    // Gives a premature answer the time to show up before the counts below are checked.
    runMainLoopFor(50);
    EXPECT_EQ(first->count(), 0u);
    EXPECT_EQ(second->count(), 0u);
    // The source counts requests that still wait, not the one being rendered, so the 1 is tile (6,
    // 7). The renderer's count of the same name counts the snapshots it was asked for.
    EXPECT_EQ(source->renderCount(), 1u);

    renderer->releaseAll();
    ASSERT_TRUE(runMainLoopUntil([&] { return first->count() == 1 && second->count() == 1; }));
    EXPECT_EQ(renderer->renderCount(), 1u);
    EXPECT_EQ(source->renderCount(), 0u);

    // The rendered block: columns and rows 4 to 7 of zoom 12, 1024 pixels a side, no points of
    // interest, no buildings, the standard map.
    const platform::BaseMapRenderRequest rendered = renderer->requests().front();
    // The rectangle of the block's north-western tile; the size of the whole block is four times
    // its width and height.
    const platform::MapRect block = platform::mapRectForMapTile({4, 4, 12}, platform::MapTileRows::FromNorth);
    EXPECT_NEAR(rendered.mapRect.origin.x, block.origin.x, 1e-3);
    EXPECT_NEAR(rendered.mapRect.origin.y, block.origin.y, 1e-3);
    EXPECT_NEAR(rendered.mapRect.size.width, 4 * block.size.width, 1e-3);
    EXPECT_NEAR(rendered.mapRect.size.height, 4 * block.size.height, 1e-3);
    EXPECT_EQ(rendered.pixelSize, QSize(1024, 1024));
    EXPECT_EQ(rendered.mapType, platform::MapType::Standard);
    EXPECT_FALSE(rendered.showsPointsOfInterest);
    EXPECT_FALSE(rendered.showsBuildings);

    EXPECT_EQ(first->last().origin, MKGeoSource::OriginSnapshot);
    EXPECT_FALSE(first->last().error);
    EXPECT_EQ(second->last().origin, MKGeoSource::OriginCache);
    const QImage tile = QImage::fromData(first->last().data, "PNG");
    ASSERT_EQ(tile.size(), QSize(256, 256));
    // Four corners and the centre: a cut that is off by a single pixel would show a neighbour's
    // colour at one of the corners.
    for (const QPoint at : {QPoint(0, 0), QPoint(128, 128), QPoint(255, 255), QPoint(0, 255), QPoint(255, 0)})
        EXPECT_EQ(tile.pixelColor(at), tileColor(12, 5, 6)) << at.x() << "," << at.y();
    EXPECT_EQ(pixel(second->last().data, 128, 128), tileColor(12, 6, 7));

    // Both asked tiles are on disk, as the cut tiles were answered.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // File and answer are compared byte for byte, so the tile was encoded once and not again for
    // the disk.
    EXPECT_EQ(file.readAll(), first->last().data);
    EXPECT_TRUE(QFileInfo::exists(otherPath));

    // A later tile of the block, without disk path, from the cache; no file is written.
    auto third = load(source.get(), {4, 4, 12});
    ASSERT_TRUE(runMainLoopUntil([&] { return third->count() == 1; }));
    EXPECT_EQ(third->last().origin, MKGeoSource::OriginCache);
    EXPECT_EQ(pixel(third->last().data, 10, 10), tileColor(12, 4, 4));
    // A tile of the cache whose answer comes at step one writes no file either.
    const QString unwritten = tilePath({7, 5, 12});
    auto fourth = load(source.get(), {7, 5, 12}, unwritten);
    ASSERT_TRUE(runMainLoopUntil([&] { return fourth->count() == 1; }));
    EXPECT_EQ(fourth->last().origin, MKGeoSource::OriginCache);
    EXPECT_FALSE(QFileInfo::exists(unwritten));

    // Without the cache the file answers, without a snapshot.
    source->purge();
    EXPECT_EQ(source->cache()->count(), 0u);
    auto fromFile = load(source.get(), {5, 6, 12}, path);
    ASSERT_TRUE(runMainLoopUntil([&] { return fromFile->count() == 1; }));
    EXPECT_EQ(fromFile->last().origin, MKGeoSource::OriginDisk);
    EXPECT_EQ(fromFile->last().data, first->last().data);
    EXPECT_EQ(renderer->renderCount(), 1u);

    // The cut tile is a sound PNG file whose colours other readers see too.
    QByteArray output;
    // This stands at the end because a missing tool skips the rest of the test, and the checks
    // above do not depend on it.
    const int pngcheck = run(QStringLiteral("pngcheck"), {path}, &output);
    if (pngcheck < 0)
        GTEST_SKIP() << "pngcheck is not installed (scripts/setup installs it)";
    EXPECT_EQ(pngcheck, 0) << output.constData();
    const QColor expected = tileColor(12, 5, 6);
    const int python = run(QStringLiteral("/usr/bin/python3"),
                           {QStringLiteral("-c"),
                            QStringLiteral("import sys\nfrom PIL import Image\nimage = Image.open(sys.argv[1]).convert('RGB')\n"
                                           "print(image.size, image.getpixel((0, 0)), image.getpixel((128, 128)), "
                                           "image.getpixel((255, 255)))"),
                            path},
                           &output);
    ASSERT_EQ(python, 0) << output.constData();
    // Written the way Python prints a tuple, here (192, 200, 240). The pattern on the next line
    // repeats %1, so the one colour is expected at each of the three sampled pixels.
    const QString rgb = QStringLiteral("(%1, %2, %3)").arg(expected.red()).arg(expected.green()).arg(expected.blue());
    EXPECT_EQ(QString::fromUtf8(output).trimmed(), QStringLiteral("(256, 256) %1 %1 %1").arg(rgb));
}

TEST_F(MKGeoSourceTests, SatelliteTilesAreJPEGOfTheHybridMap)
{
    auto source = std::make_shared<MKSatelliteGeoSource>();
    const QString path = tilePath({1001, 2002, 12}, QStringLiteral("jpeg"));
    auto answers = load(source.get(), {1001, 2002, 12}, path);
    ASSERT_TRUE(runMainLoopUntil([&] { return answers->count() == 1; }));
    EXPECT_EQ(answers->last().origin, MKGeoSource::OriginSnapshot);
    // These three bytes open a JPEG file, so this checks the encoding itself and not just the
    // extension of the name.
    ASSERT_TRUE(answers->last().data.startsWith("\xFF\xD8\xFF"));
    EXPECT_EQ(renderer->requests().front().mapType, platform::MapType::Hybrid);
    // JPEG keeps the colour within a few steps.
    const QColor got = pixel(answers->last().data, 128, 128);
    // The products wrap at 256: 1001 × 40 leaves 104 and 2002 × 40 leaves 208, so the wanted
    // colour is (192, 104, 208).
    const QColor want = tileColor(12, 1001, 2002);
    EXPECT_NEAR(got.red(), want.red(), 6);
    EXPECT_NEAR(got.green(), want.green(), 6);
    EXPECT_NEAR(got.blue(), want.blue(), 6);
    EXPECT_TRUE(QFileInfo::exists(path));
}

TEST_F(MKGeoSourceTests, FailedSnapshotStoresNothingAndAnswersItsError)
{
    auto source = std::make_shared<MKVectorGeoSource>();
    // The renderer answers with a null image and an error of its own, whose domain and code must
    // reach the asker unchanged.
    renderer->fails = true;
    const QString path = tilePath({301, 302, 11});
    auto answers = load(source.get(), {301, 302, 11}, path);
    ASSERT_TRUE(runMainLoopUntil([&] { return answers->count() == 1; }));
    EXPECT_TRUE(answers->last().data.isNull());
    EXPECT_EQ(answers->last().error.domain(), QStringLiteral("test.render"));
    EXPECT_EQ(answers->last().error.code(), 7);
    EXPECT_EQ(answers->last().origin, MKGeoSource::OriginSnapshot);
    // A good snapshot would have put 16 tiles in the cache; after a failed one there is not even
    // an entry for the asked tile.
    EXPECT_EQ(source->cache()->count(), 0u);
    EXPECT_FALSE(QFileInfo::exists(path));

    // Nothing of the failure stays: the next request renders anew and succeeds.
    renderer->fails = false;
    auto again = load(source.get(), {301, 302, 11}, path);
    ASSERT_TRUE(runMainLoopUntil([&] { return again->count() == 1; }));
    EXPECT_EQ(again->last().origin, MKGeoSource::OriginSnapshot);
    EXPECT_EQ(pixel(again->last().data, 5, 5), tileColor(11, 301, 302));
    // The failed render counts as well: one failure and one success.
    EXPECT_EQ(renderer->renderCount(), 2u);
    EXPECT_TRUE(QFileInfo::exists(path));
}

TEST_F(MKGeoSourceTests, WithoutRendererTheSnapshotErrorReachesTheAsker)
{
    // The fixture remembers the renderer from before the test, so TearDown restores that one even
    // though none is set here.
    platform::MapSnapshotter::setBaseMapRenderer(nullptr);
    auto source = std::make_shared<MKVectorGeoSource>();
    auto answers = load(source.get(), {40, 41, 9});
    ASSERT_TRUE(runMainLoopUntil([&] { return answers->count() == 1; }));
    EXPECT_TRUE(answers->last().data.isNull());
    // With no renderer the error comes from the snapshotter itself, in contrast to the failing
    // renderer's own domain in the test before.
    EXPECT_EQ(answers->last().error.domain(), QStringLiteral("MKErrorDomain"));
    EXPECT_EQ(answers->last().error.code(), 2);
}

TEST_F(MKGeoSourceTests, EncodingFollowsTheExtension)
{
    QImage image(256, 256, QImage::Format_ARGB32);
    // Half transparent on purpose: JPEG has no alpha channel, and the image must be encoded all
    // the same.
    image.fill(QColor(10, 200, 30, 128));
    EXPECT_TRUE(ExtensionSource(QStringLiteral("png")).dataForImage(image).startsWith("\x89PNG"));
    EXPECT_TRUE(ExtensionSource(QStringLiteral("jpeg")).dataForImage(image).startsWith("\xFF\xD8\xFF"));
    EXPECT_TRUE(ExtensionSource(QStringLiteral("gif")).dataForImage(image).isEmpty());
    // The extension has to match exactly: "jpg" has no encoding although "jpeg" does.
    EXPECT_TRUE(ExtensionSource(QStringLiteral("jpg")).dataForImage(image).isEmpty());

    // A source without encoding answers no data and an error instead of leaving the asker waiting.
    auto source = std::make_shared<ExtensionSource>(QStringLiteral("gif"));
    // The snapshot itself succeeds here and just the encoding of its tiles yields nothing, so the
    // origin is still the snapshot.
    auto answers = load(source.get(), {50, 60, 8});
    ASSERT_TRUE(runMainLoopUntil([&] { return answers->count() == 1; }));
    EXPECT_TRUE(answers->last().data.isEmpty());
    EXPECT_TRUE(answers->last().error);
    EXPECT_EQ(answers->last().origin, MKGeoSource::OriginSnapshot);
}

TEST_F(MKGeoSourceTests, CacheIsEmptiedWholeAboveFiveHundredTiles)
{
    struct Case
    {
        std::uint64_t before;
        std::uint64_t after;
    };
    // A snapshot adds 16 tiles: 484 + 16 stays, 485 + 16 = 501 empties the cache.
    const Case cases[] = {{484, 500}, {485, 0}};
    // Each case asks for another block, columns 400 to 403 and then 404 to 407, so the second is
    // not served by what the snapshotter kept on disk from the first.
    std::int64_t column = 400;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.before);
        auto source = std::make_shared<MKVectorGeoSource>();
        // The fillers differ in their column and lie at zoom 15, so none of them shares a key with
        // the 16 tiles added at zoom 13 and the sum is exact.
        for (std::uint64_t i = 0; i < c.before; ++i)
            source->cache()->setObject(QByteArrayLiteral("x"),
                                       GeoTreeReferenceMake({std::int64_t(i), 0, 15}, 0, source.get()));
        auto answers = load(source.get(), {column, 100, 13});
        column += 4;
        ASSERT_TRUE(runMainLoopUntil([&] { return answers->count() == 1; }));
        EXPECT_EQ(answers->last().origin, MKGeoSource::OriginSnapshot);
        // The asker gets its tile even in the case where the cache is emptied right after.
        EXPECT_FALSE(answers->last().data.isEmpty());
        // The answer may arrive before the private queue has looked at the count: wait for it.
        source->renderCount();
        EXPECT_EQ(source->cache()->count(), c.after);
    }
}

TEST_F(MKGeoSourceTests, PurgeDropsTheWaitingRequestsUnanswered)
{
    auto source = std::make_shared<MKVectorGeoSource>();
    renderer->holds = true;
    auto underWay = load(source.get(), {900, 900, 12});
    ASSERT_TRUE(runMainLoopUntil([&] { return renderer->heldCount() == 1; }));
    // The waiting tiles lie in blocks of their own; in the block under way they would be answered
    // from its snapshot.
    auto waiting = load(source.get(), {100, 100, 12});
    auto alsoWaiting = load(source.get(), {200, 200, 12});
    // Two and not three: the request being rendered has left the queue. Waiting for this count
    // makes sure that the purge meets both.
    ASSERT_TRUE(runMainLoopUntil([&] { return source->renderCount() == 2; }));

    source->purge();
    EXPECT_EQ(source->renderCount(), 0u);
    renderer->releaseAll();
    // The purge does not reach the snapshot under way; its asker is still answered.
    ASSERT_TRUE(runMainLoopUntil([&] { return underWay->count() == 1; }));
    // A dropped request has no event to wait for, so the loop runs a little longer to let a wrong
    // answer or another render appear.
    runMainLoopFor(100);
    EXPECT_EQ(underWay->last().origin, MKGeoSource::OriginSnapshot);
    EXPECT_EQ(waiting->count(), 0u);
    EXPECT_EQ(alsoWaiting->count(), 0u);
    EXPECT_EQ(renderer->renderCount(), 1u);
}

TEST_F(MKGeoSourceTests, AnyZoomAskedIsRenderedAndAnEmptyFileIsNoTile)
{
    // Zoom 21 is beyond the source's maximum of 20, but loading does not check the range: that is
    // left to the one who asks.
    auto source = std::make_shared<MKVectorGeoSource>();
    const QString path = tilePath({1000005, 1000006, 21});
    // Opening a file for writing does not create its folder, so the folder for the zoom has to be
    // made first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile empty(path);
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    auto answers = load(source.get(), {1000005, 1000006, 21}, path);
    ASSERT_TRUE(runMainLoopUntil([&] { return answers->count() == 1; }));
    // A file without content counts as no tile, and the request goes on to the snapshot instead of
    // answering with empty data.
    EXPECT_EQ(answers->last().origin, MKGeoSource::OriginSnapshot);
    EXPECT_EQ(pixel(answers->last().data, 128, 128), tileColor(21, 1000005, 1000006));
    // The file existed: it is left as it was.
    EXPECT_EQ(QFileInfo(path).size(), 0);
}

TEST_F(MKGeoSourceTests, MemoryWarningObservationIsOfferedNotStarted)
{
    auto source = std::make_shared<MKVectorGeoSource>();
    // A new source has no observer; it gets one when observation is asked for explicitly.
    EXPECT_EQ(source->memoryWarningObserver(), nullptr);
    source->observeMemoryWarningNotification();
    // Fetched before dispose(), because the source gives null afterwards and the observer's state
    // could no longer be read through it.
    const auto observer = source->memoryWarningObserver();
    ASSERT_NE(observer, nullptr);
    EXPECT_FALSE(observer->isDisposed());
    source->dispose();
    EXPECT_TRUE(observer->isDisposed());
    EXPECT_EQ(source->memoryWarningObserver(), nullptr);
}

TEST_F(MKGeoSourceTests, QueueChecksReportOffThePrivateQueue)
{
    auto source = std::make_shared<MKVectorGeoSource>();
    OutputCapture capture;
    // The test runs on the main thread, while these two methods expect the private queue. The
    // check writes a report and does not abort the program, so the calls return and the log can be
    // read.
    source->p_loadNext();
    source->p_purge();
    // A null request is reported too and gives false, which tells the caller that nothing was
    // answered from the cache.
    EXPECT_FALSE(source->callbackIfCachedForRequest(nullptr, MKGeoSource::OriginCache, platform::Error()));
    const QByteArray log = capture.standardError();
    // The two queue checks word their condition differently, so both texts are looked for.
    EXPECT_TRUE(log.contains("#ensure failed for self.privateQueue.isCurrentQueue")) << log.constData();
    EXPECT_TRUE(log.contains("#ensure failed for self.privateQueue.isCurrentDispatchQueue")) << log.constData();
    EXPECT_TRUE(log.contains("#ensure failed for snapshotRequest != nil")) << log.constData();
}

} // namespace MKGeoSourceTestsSupport
