/*
 * Checks the map source that makes road tiles out of a routing model, from a tile request to PNG
 * data. Each loading test puts its own model into the one shared source, asks for a tile and
 * decodes the answer. Some answers come before the load call returns and others later, so tests
 * either look at the counter straight away or run the main loop until it rises. The source
 * outlives the tests and cannot be switched off again, so a test must set its model before it
 * loads.
 */
#include "OSMRoadSnapshotFixture.h"

#include "OSMModelRoadsGeoSource.h"

#include "GeoSourceManager.h"
#include "GeoSourceRequest.h"
#include "GeoTreeReference.h"
#include "MKGeometry.h"
#include "OSMRoadsGeoSource.h"
#include "TestSupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

namespace OSMModelRoadsGeoSourceTests {

// The completion block shares ownership, so it can outlive the test body. The counter goes up
// after the other fields are set, so a count above 0 means that the data, error and kind can be
// read.
struct Answer
{
    std::mutex mutex;
    QByteArray data;
    platform::Error error;
    std::uint64_t kind = 0;
    std::atomic<int> calls{0};
};

// Every call gives the same object, along with whatever model an earlier test left in it. The cast
// gives null if the installed source is of another type.
OSMModelRoadsGeoSource *enabledSource()
{
    OSMModelRoadsGeoSource::setOSMModelRoadsGeoSourceEnabled(true);
    return dynamic_cast<OSMModelRoadsGeoSource *>(OSMModelGeoSource::sharedGeoSource());
}

GeoSourceRequestPtr requestForTile(OSMModelRoadsGeoSource *source, GeoLocationIndexCoordinate tile)
{
    return GeoSourceRequest::requestWithReference(GeoTreeReferenceMake(tile, 7, source));
}

// Does not wait: on return the answer may already be filled in or still be pending, and the caller
// checks the counter or uses waitFor.
std::shared_ptr<Answer> load(OSMModelRoadsGeoSource *source, const GeoSourceRequestPtr &request)
{
    auto answer = std::make_shared<Answer>();
    source->loadRequest(request, [answer](const QByteArray &data, const platform::Error &error, std::uint64_t kind) {
        const std::lock_guard lock(answer->mutex);
        answer->data = data;
        answer->error = error;
        answer->kind = kind;
        ++answer->calls;
    });
    return answer;
}

// Runs the main loop instead of blocking, so that work bound for the main queue can proceed. It
// gives false when the time runs out without an answer.
bool waitFor(const std::shared_ptr<Answer> &answer)
{
    return moraveltest::runMainLoopUntil([&] { return answer->calls.load() > 0; }, 10000);
}

TEST(OSMModelRoadsGeoSource, enablingInstallsItAsTheModelSourceForGood)
{
    OSMModelRoadsGeoSource *source = enabledSource();
    ASSERT_TRUE(source);
    EXPECT_TRUE(OSMModelRoadsGeoSource::isOSMModelRoadsGeoSourceEnabled());
    // Switching off has no effect: the flag stays true and the shared source stays the same
    // object.
    OSMModelRoadsGeoSource::setOSMModelRoadsGeoSourceEnabled(false);
    EXPECT_TRUE(OSMModelRoadsGeoSource::isOSMModelRoadsGeoSourceEnabled());
    EXPECT_EQ(OSMModelGeoSource::sharedGeoSource(), source);

    EXPECT_EQ(source->title(), "OSM Roads");
    EXPECT_NE(source->identifier(), OSMRoadsGeoSource::sharedGeoSource()->identifier());
    EXPECT_EQ(source->minZoomLevel(), 14u);
    EXPECT_EQ(source->featureSet(), 16u);
    EXPECT_DOUBLE_EQ(source->alpha(), 0.7);
    EXPECT_EQ(source->importOptions(), 30u);
    EXPECT_EQ(source->contentFileExtension(), "png");
}

// Below zoom 14 the answer is a transparent tile, given at once, and no snapshot is made.
TEST(OSMModelRoadsGeoSource, aTileAtZoom13IsTransparentAndAnsweredAtOnce)
{
    OSMModelRoadsGeoSource *source = enabledSource();
    // The model does hold a path, so a transparent tile here is due to the zoom level and not to a
    // lack of roads.
    const auto model = osmtest::snapshotModel("OSMModelRoadsGeoSourceTests.zoom13",
                                              {osmtest::eastWestWay(1, osmtest::SnapshotCentre, {{"highway", "path"}})});
    source->setModel(model);
    const auto answer = load(source, requestForTile(source, osmtest::snapshotTile(13)));
    // Checked without running the main loop, so the answer must have come by the time the load
    // call returned.
    ASSERT_EQ(answer->calls.load(), 1);
    EXPECT_FALSE(answer->error);
    EXPECT_EQ(answer->kind, OSMModelRoadsGeoSource::ResultKind);
    const QImage image = QImage::fromData(answer->data, "PNG");
    EXPECT_EQ(image.size(), QSize(256, 256));
    EXPECT_TRUE(osmtest::isTransparentImage(image));
    model->dispose();
}

// The first request's snapshot answers the second as well: the second, made while the model
// was exchanged for an empty one, still gets the roads of the first model.
TEST(OSMModelRoadsGeoSource, requestsForOneTileWhileItIsMadeShareOneSnapshot)
{
    OSMModelRoadsGeoSource *source = enabledSource();
    const auto roads = osmtest::snapshotModel("OSMModelRoadsGeoSourceTests.roads",
                                              {osmtest::eastWestWay(2, osmtest::SnapshotCentre, {{"highway", "path"}})});
    const auto empty = osmtest::snapshotModel("OSMModelRoadsGeoSourceTests.empty", {});

    // Hold the roads model's queue until both requests wait.
    std::mutex mutex;
    std::condition_variable released;
    bool open = false;
    // This block parks the roads queue and refers to local variables of the test. Nothing may
    // leave the test before the queue is released, which is why the first ASSERT comes only after
    // that.
    roads->dispatchQueue()->asynchronouslyDispatchBlock([&] {
        std::unique_lock lock(mutex);
        // The condition covers a release that happens before the wait begins, as well as spurious
        // wake-ups.
        released.wait(lock, [&] { return open; });
    });
    QTemporaryDir folder;
    // The folders tiles and 14 do not exist in the new temporary folder, so the source has to
    // create them before it can write.
    const QString diskPath = folder.filePath("tiles/14/tile.png");
    source->setModel(roads);
    const auto firstRequest = requestForTile(source, osmtest::snapshotTile());
    firstRequest->setDiskPath(diskPath);
    const auto first = load(source, firstRequest);
    source->setModel(empty);
    const auto second = load(source, requestForTile(source, osmtest::snapshotTile()));
    // Waits until the source has taken in both requests. Without this the roads queue could be
    // released too early, and the first snapshot might finish before the second request joins it.
    OSMModelRoadsGeoSource::privateDispatchQueue()->synchronouslyDispatchBlock([] {});
    {
        // Setting the flag under the lock keeps the change from slipping in between the parked
        // block's check and its sleep, where the notification would be lost.
        const std::lock_guard lock(mutex);
        open = true;
    }
    released.notify_all();

    ASSERT_TRUE(waitFor(first));
    ASSERT_TRUE(waitFor(second));
    EXPECT_FALSE(first->error);
    EXPECT_EQ(first->kind, OSMModelRoadsGeoSource::ResultKind);
    EXPECT_EQ(second->kind, OSMModelRoadsGeoSource::ResultKind);
    // Two empty tiles would be equal as well, so the check below that the image is not transparent
    // is needed to show that both hold the first model's roads.
    EXPECT_EQ(first->data, second->data);
    const QImage image = QImage::fromData(first->data, "PNG");
    EXPECT_EQ(image.size(), QSize(256, 256));
    EXPECT_FALSE(osmtest::isTransparentImage(image));
    // The tile is written whole to the first request's disk path.
    QFile written(diskPath);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), first->data);

    // Once answered, the tile is made anew: now from the empty model.
    const auto third = load(source, requestForTile(source, osmtest::snapshotTile()));
    ASSERT_TRUE(waitFor(third));
    EXPECT_TRUE(osmtest::isTransparentImage(QImage::fromData(third->data, "PNG")));
    roads->dispose();
    empty->dispose();
}

TEST(OSMModelRoadsGeoSource, aSnapshotErrorReachesTheWaitersWithoutData)
{
    OSMModelRoadsGeoSource *source = enabledSource();
    const auto model = osmtest::snapshotModel("OSMModelRoadsGeoSourceTests.error", {});
    model->dispose();
    source->setModel(model);
    // Zoom 15 lies above the minimum of 14, so a snapshot is really attempted and the error of the
    // disposed model can come through.
    const auto answer = load(source, requestForTile(source, osmtest::snapshotTile(15)));
    ASSERT_TRUE(waitFor(answer));
    EXPECT_TRUE(answer->data.isEmpty());
    EXPECT_EQ(answer->error.code(), OSMRoutingModel::UserCancelledErrorCode);
    EXPECT_EQ(answer->kind, OSMModelRoadsGeoSource::ResultKind);
}

// Enabled, the overlay is the geo kit's trails overlay, and the kit's tile loading gets its
// tiles from the routing model and keeps them in its disk cache.
TEST(OSMModelRoadsGeoSource, theGeoKitLoadsTheTrailsOverlayFromTheRoutingModel)
{
    OSMModelRoadsGeoSource *source = enabledSource();
    const auto model = osmtest::snapshotModel("OSMModelRoadsGeoSourceTests.geoKit",
                                              {osmtest::eastWestWay(3, osmtest::SnapshotCentre, {{"highway", "track"}, {"surface", "dirt"}})});
    source->setModel(model);
    // Created after the source was enabled, so that the manager finds it as its trails source.
    const auto manager = GeoSourceManager::create();
    ASSERT_EQ(manager->trailsGeoSource(), source);

    // Needs no lock or atomic counter, unlike Answer: the block is delivered on the main queue,
    // and the condition that reads the flag runs on the same thread.
    struct Loaded
    {
        QByteArray data;
        QUrl fileURL;
        platform::Error error;
        std::uint64_t origin = 0;
        bool done = false;
    };
    auto loaded = std::make_shared<Loaded>();
    manager->loadTileForReference(GeoTreeReferenceMake(osmtest::snapshotTile(16), 7, source), TBDispatchQueue::mainQueue(),
                                  [loaded](const QByteArray &data, const QUrl &fileURL, const platform::Error &error,
                                           std::uint64_t origin) {
                                      *loaded = {data, fileURL, error, origin, true};
                                  });
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return loaded->done; }, 10000));
    EXPECT_FALSE(loaded->error);
    EXPECT_EQ(loaded->origin, GeoSourceManager::TileOriginLoaded);
    const QImage image = QImage::fromData(loaded->data, "PNG");
    ASSERT_EQ(image.size(), QSize(256, 256));
    // A dirt track is drawn as a trail: green.
    bool green = false;
    // The way runs from west to east, so column 128 crosses it whatever its row. The search stops
    // at the first pixel that is exactly green; one blended at the line's edge does not count.
    for (int y = 0; y < 256 && !green; ++y)
        green = image.pixelColor(128, y) == QColor(0x00, 0x99, 0x00);
    EXPECT_TRUE(green);

    ASSERT_FALSE(loaded->fileURL.isEmpty());
    QFile cached(loaded->fileURL.toLocalFile());
    ASSERT_TRUE(cached.open(QIODevice::ReadOnly));
    // The cached file must hold the very bytes that were handed over, not a newly encoded image.
    EXPECT_EQ(cached.readAll(), loaded->data);
    model->dispose();
}

// One tile with a way of each look: each is drawn in its colour where it runs, streets not at
// all. MORAVEL_SHOT_DIR keeps the tile for a look.
TEST(OSMModelRoadsGeoSource, aTileShowsEachKindOfWayInItsLook)
{
    OSMModelRoadsGeoSource *source = enabledSource();
    const GeoLocationRegion region = osmtest::snapshotTileRegion(16);
    const double north = region.center.latitude + region.span.latitudeDelta / 2;
    struct Kind
    {
        OSMTags tags;
        // An invalid colour marks a way that must leave its row transparent.
        QColor color;
    };
    const std::vector<Kind> kinds{
        {{{"highway", "path"}}, QColor(0x66, 0x33, 0x00)},
        {{{"highway", "footway"}}, QColor::fromRgbF(0.6f, 0.6f, 0.6f)},
        {{{"highway", "track"}, {"surface", "grass"}}, QColor(0x00, 0x99, 0x00)},
        {{{"highway", "track"}, {"tracktype", "grade2"}}, QColor::fromRgbF(0.6f, 0.6f, 0.6f)},
        {{{"highway", "residential"}}, QColor()},
    };
    std::vector<OSMWayPtr> ways;
    std::vector<double> latitudes;
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        // Five ways divide the tile's height into six parts, at 1/6 to 5/6 from the north edge.
        // That puts them about 43 rows apart in a 256-row tile, so neighbouring lines do not
        // touch.
        latitudes.push_back(north - region.span.latitudeDelta * (double(i) + 1) / double(kinds.size() + 1));
        ways.push_back(osmtest::eastWestWay(10 + i, {latitudes.back(), region.center.longitude}, kinds[i].tags));
    }
    const auto model = osmtest::snapshotModel("OSMModelRoadsGeoSourceTests.kinds", ways);
    source->setModel(model);
    const auto answer = load(source, requestForTile(source, osmtest::snapshotTile(16)));
    ASSERT_TRUE(waitFor(answer));
    const QImage image = QImage::fromData(answer->data, "PNG");
    ASSERT_EQ(image.size(), QSize(256, 256));
    if (const QByteArray folder = qgetenv("MORAVEL_SHOT_DIR"); !folder.isEmpty())
        image.save(QString::fromLocal8Bit(folder) + "/osm-roads-tile.png");

    // Map y is not linear in latitude, so the rows are worked out from projected points and not
    // from the fractions used to place the ways.
    const double northY = MKMapPointForCoordinate({north, region.center.longitude}).y;
    // Pixels per map point: the tile's 256 rows divided by its height in map points.
    const double scale = 256 / (MKMapPointForCoordinate({north - region.span.latitudeDelta, region.center.longitude}).y - northY);
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        SCOPED_TRACE(i);
        // Cutting off the fraction gives the row that contains the line's centre; an offset of
        // 42.7 pixels, for example, falls in row 42.
        const int row = int((MKMapPointForCoordinate({latitudes[i], region.center.longitude}).y - northY) * scale);
        const QColor pixel = image.pixelColor(128, row);
        // The centre of a drawn line must have the exact, fully opaque colour, whereas a street's
        // row must have alpha 0.
        if (kinds[i].color.isValid())
            EXPECT_EQ(pixel.rgba(), kinds[i].color.rgba());
        else
            EXPECT_EQ(pixel.alpha(), 0);
    }
    model->dispose();
}

} // namespace OSMModelRoadsGeoSourceTests
