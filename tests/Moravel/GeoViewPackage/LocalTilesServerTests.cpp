// The local tile pipeline the map views are tested on: it answers at once from its cache, loads
// missing tiles later on the main loop nearest the reference point first, posts the
// notifications, gives placeholders for failed tiles, and its tiles land where the calibration
// puts them.

#include "LocalTilesServer.h"

#include "AbstractMapServer.h"
#include "MapViewTilesServerNotificationObserver.h"
#include "WMSService.h"

#include "Platform/Graphics/GraphicsContext.h"

#include "TestSupport.h"

#include <QFileInfo>
#include <QPainter>

#include <gtest/gtest.h>

namespace LocalTilesServerTestsFile {

// Longitude comes first, then latitude, both in degrees; the other two parts of the point are left
// at 0.
GeoPoint localPoint(double lon, double lat)
{
    return HVMakeGeoPoint(0, 0, lon, lat);
}

// Records what one pipeline posts; a pipeline an earlier test left loading posts too.
struct Recorder : MapViewTilesServerNotificationObserver
{
    // Observers are registered for the class and not for one pipeline, so this one hears every
    // pipeline's notifications until its destructor removes it.
    explicit Recorder(const LocalTilesServer *pipeline) : pipeline(pipeline) { MapViewTilesServer::addObserver(this); }
    ~Recorder() override { MapViewTilesServer::removeObserver(this); }
    void updateAfterWaitingForImages(const platform::Notification &notification) override { record(notification, "after"); }
    void updateWhileWaitingForImages(const platform::Notification &notification) override { record(notification, "while"); }
    void updateAfterServiceBecameReady(const platform::Notification &notification) override { record(notification, "ready"); }
    void record(const platform::Notification &notification, const char *event)
    {
        // Compares addresses only: the pipeline is neither owned nor read through this pointer.
        if (notification.object == pipeline)
            events.append(QString::fromLatin1(event));
    }
    const LocalTilesServer *pipeline;
    QStringList events;
};

// Around Zurich at level 9 (tile zoom 9, tiles 0.703° wide): columns 266 … 269 and three rows,
// twelve tiles.
const GeoRect zurich{localPoint(7.5, 46.8), localPoint(9.5, 47.6)};

} // namespace LocalTilesServerTestsFile

using namespace LocalTilesServerTestsFile;
using Tile = LocalTilesServer::Tile;

// The first request answers from an empty cache and fills the queue, the main loop then loads the
// queue, and the same request afterwards finds the complete set.
TEST(LocalTilesServer, AnswersAtOnceAndLoadsMissingTilesOnTheMainLoop)
{
    auto pipeline = std::make_shared<LocalTilesServer>();
    Recorder recorder(pipeline.get());
    std::optional<GeoImageSet> first = pipeline->geoImagesForGeoRect(zurich, localPoint(8.5, 47.2), 9, MRMapBestAvailableQuality, false);
    ASSERT_TRUE(first.has_value());
    EXPECT_TRUE(first->isEmpty()); // nothing cached yet; without placeholders an empty set
    EXPECT_EQ(pipeline->queuedTiles().size(), 12);
    EXPECT_TRUE(pipeline->waitingForImages());
    // Loading has been queued but the main loop has not run since, so no notification can have
    // been posted yet.
    EXPECT_TRUE(recorder.events.isEmpty());

    // Asking again queues nothing twice.
    pipeline->geoImagesForGeoRect(zurich, localPoint(8.5, 47.2), 9, MRMapBestAvailableQuality, false);
    EXPECT_EQ(pipeline->queuedTiles().size(), 12);

    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return !pipeline->waitingForImages(); }));
    // The list starts as 11 copies of "while", to which one "after" is added: of twelve loaded
    // tiles the first eleven leave others waiting and the twelfth ends the wait.
    EXPECT_EQ(recorder.events, (QStringList{11, QStringLiteral("while")} << QStringLiteral("after")));
    EXPECT_EQ(pipeline->loadedTiles().size(), 12);

    const std::optional<GeoImageSet> second =
        pipeline->geoImagesForGeoRect(zurich, localPoint(8.5, 47.2), 9, MRMapBestAvailableQuality, true);
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(second->size(), 12);
    for (const GeoImagePtr &image : *second) {
        // The image is traced back to its tile by the centre of its bounds, because a corner lies
        // on the border with a neighbouring tile.
        const Tile tile = LocalTilesServer::tileForGeoPoint(HVGeoRectGetCenter(image->geoBounds()), 9);
        EXPECT_EQ(image->image().pixelColor(128, 128), LocalTilesServer::colorForTile(tile));
        EXPECT_EQ(image->zoomLevel(), 9u);
        EXPECT_EQ(image->serviceIdentifier(), LocalTilesServer::ServiceIdentifier);
        // pathForTile gives the path without the file extension.
        EXPECT_TRUE(QFileInfo::exists(pipeline->pathForTile(tile) + QStringLiteral(".png")));
    }
    EXPECT_FALSE(pipeline->waitingForImages());
}

TEST(LocalTilesServer, LoadsNearestToTheLastCalibrationFirst)
{
    auto pipeline = std::make_shared<LocalTilesServer>();
    // A strip of tiles at level 5, calibrated near its east end.
    const GeoRect strip{localPoint(8.0, 47.0), localPoint(8.4, 47.05)};
    const GeoPoint east = localPoint(8.39, 47.02);
    // Called for its side effect, setting the point that loading is ordered by; the returned rect
    // is not needed.
    pipeline->calibrationGeoRectForScreenRect({{0, 0}, {100, 100}}, east, 5);
    pipeline->geoImagesForGeoRect(strip, east, 5, MRMapBestAvailableQuality, false);
    // With just a few tiles the order could come out right by chance.
    ASSERT_GE(pipeline->queuedTiles().size(), 10);
    // Loads the queue here and now, without the main loop; loadedTiles then lists the tiles in the
    // order they were loaded.
    pipeline->loadQueuedTiles();
    const QList<Tile> &order = pipeline->loadedTiles();
    const auto distance = [&](const Tile &tile) {
        return GeoUtils::arithmeticDistanceBetweenGeoPoint(HVGeoRectGetCenter(LocalTilesServer::geoRectForTile(tile)), east);
    };
    // Equal distances are allowed, since two tiles as far from the point as each other may load in
    // either order.
    for (qsizetype i = 1; i < order.size(); ++i)
        EXPECT_LE(distance(order[i - 1]), distance(order[i]));
    EXPECT_GT(order.first().column, order.last().column); // from the east end westwards
}

TEST(LocalTilesServer, FailedTilesBecomePlaceholdersWhereAskedFor)
{
    auto pipeline = std::make_shared<LocalTilesServer>();
    // The tile under the south-west corner is one of the twelve that the rect needs, so exactly
    // one of them fails.
    const Tile failing = LocalTilesServer::tileForGeoPoint(zurich.botLeft, 9);
    pipeline->setFailingTiles([&](const Tile &tile) { return tile == failing; });
    // This call merely queues the tiles; its answer is of no interest because nothing is cached
    // yet.
    pipeline->geoImagesForGeoRect(zurich, localPoint(8.5, 47.2), 9, MRMapBestAvailableQuality, true);
    pipeline->loadQueuedTiles();

    const std::optional<GeoImageSet> with = pipeline->geoImagesForGeoRect(zurich, localPoint(8.5, 47.2), 9, 6, true);
    ASSERT_TRUE(with.has_value());
    EXPECT_EQ(with->size(), 12);
    int placeholders = 0;
    for (const GeoImagePtr &image : *with)
        if (pipeline->isPlaceholderGeoImage(image)) {
            ++placeholders;
            EXPECT_EQ(image->serviceIdentifier(), QStringLiteral("noImage"));
            EXPECT_EQ(image->geoBounds(), LocalTilesServer::geoRectForTile(failing));
        }
    EXPECT_EQ(placeholders, 1);
    // The same request without placeholders leaves the failed tile out: 12 - 1 = 11.
    EXPECT_EQ(pipeline->geoImagesForGeoRect(zurich, localPoint(8.5, 47.2), 9, 6, false)->size(), 11);
    EXPECT_FALSE(pipeline->waitingForImages()); // the failed tile is not asked for again

    // A reload forgets the failure and asks again.
    pipeline->setFailingTiles(nullptr);
    // The eleven good tiles stay cached through the reload, which is why the queue below holds the
    // failed one alone.
    pipeline->reloadData();
    pipeline->geoImagesForGeoRect(zurich, localPoint(8.5, 47.2), 9, 6, false);
    EXPECT_EQ(pipeline->queuedTiles(), QList<Tile>{failing});
}

TEST(LocalTilesServer, KindsWithoutServiceAndEmptyAnswers)
{
    auto pipeline = std::make_shared<LocalTilesServer>();
    // For these map kinds the answer is no value at all, unlike the empty set that a served kind
    // gives while its tiles are still to be loaded.
    for (long source : {0L, 8L, 9L, 10L, 11L})
        EXPECT_FALSE(pipeline->geoImagesForGeoRect(zurich, localPoint(8.5, 47.2), 9, source, false).has_value()) << source;
    EXPECT_EQ(pipeline->mapServiceForGeoPoint(HVZeroGeoPoint, 9, 6), nullptr);
    EXPECT_EQ(pipeline->mapServiceForGeoPoint(localPoint(8.5, 47.2), 9, 6)->identifier(), LocalTilesServer::ServiceIdentifier);
    EXPECT_EQ(pipeline->serverForGeoPoint(localPoint(8.5, 47.2), 9, 5)->serverIdentifier(), LocalTilesServer::ServiceIdentifier);
    // With placeholders, a rect whose tiles are all missing gives nil.
    EXPECT_FALSE(pipeline->geoImagesForGeoRect(zurich, localPoint(8.5, 47.2), 9, 6, true).has_value());
    // The request above has queued the tiles, but nothing has run the queue, so memory and disk
    // are both still empty and there is no set to give.
    EXPECT_FALSE(pipeline->geoImagesFromSynchronousCacheForGeoRect(zurich, 9, 6).has_value());
    pipeline->setServiceValue(QStringLiteral("WMSOpacity"), QStringLiteral("transparent"));
    EXPECT_EQ(pipeline->service()->valueForKey(QStringLiteral("WMSOpacity")), QStringLiteral("transparent"));
}

TEST(LocalTilesServer, CachesFromDiskRemovesAndCancels)
{
    // Declared before the pipelines, so the folder outlives both of them and is deleted at the end
    // of the test.
    const QTemporaryDir folder;
    {
        // The writer lives in a block of its own: once it is gone, the next pipeline can find the
        // tiles only through the files in the folder.
        auto writer = std::make_shared<LocalTilesServer>(folder.path());
        writer->preloadGeoRect(zurich, 9);
    }
    // A new pipeline over the same folder finds the tiles on disk without loading.
    auto pipeline = std::make_shared<LocalTilesServer>(folder.path());
    // The lookup by point doesn't go to the disk: it finds nothing although the file exists, and
    // succeeds further down once the synchronous call has read the files into memory.
    EXPECT_EQ(pipeline->geoImageForGeoPoint(localPoint(8.5, 47.2), 9, 6), nullptr);
    const std::optional<GeoImageSet> fromDisk = pipeline->geoImagesFromSynchronousCacheForGeoRect(zurich, 9, 6);
    ASSERT_TRUE(fromDisk.has_value());
    EXPECT_EQ(fromDisk->size(), 12);
    EXPECT_FALSE(pipeline->waitingForImages());
    const GeoImagePtr atPoint = pipeline->geoImageForGeoPoint(localPoint(8.5, 47.2), 9, 6);
    ASSERT_NE(atPoint, nullptr);
    EXPECT_TRUE(HVIsGeoPointContainedInGeoRect(localPoint(8.5, 47.2), atPoint->geoBounds()));

    // Has to clear both places. The lookup by point shows that memory is empty, and the
    // synchronous call would bring the tiles back if their files were still there.
    pipeline->removeGeoImagesFromCacheForGeoRect(zurich, 9, 6);
    EXPECT_EQ(pipeline->geoImageForGeoPoint(localPoint(8.5, 47.2), 9, 6), nullptr);
    EXPECT_FALSE(pipeline->geoImagesFromSynchronousCacheForGeoRect(zurich, 9, 6).has_value());

    // Cancelling empties the queue and says so.
    Recorder recorder(pipeline.get());
    pipeline->geoImagesForGeoRect(zurich, localPoint(8.5, 47.2), 9, 6, false);
    pipeline->cancelLoading(true);
    EXPECT_FALSE(pipeline->waitingForImages());
    // The notification has come before the main loop runs again, so it was posted during the
    // cancel call itself.
    EXPECT_EQ(recorder.events, QStringList{QStringLiteral("after")});
    // Gives a load that was scheduled before the cancel its chance to run; the list must stay
    // empty, which also shows that tiles read from disk do not count as loaded.
    moraveltest::runMainLoopFor(20);
    EXPECT_TRUE(pipeline->loadedTiles().isEmpty());
}

TEST(LocalTilesServer, LinearGridLevelsHaveTilesToo)
{
    auto pipeline = std::make_shared<LocalTilesServer>();
    // Chosen to cross the zero meridian: -10 / 11.25 = -0.89 must round down to column -1, as
    // cutting it to 0 would merge two columns. Latitudes give 30 / 5.3157 = 5.64 and 50 / 5.3157 =
    // 9.41, so rows 5 to 9, and 2 × 5 = 10 tiles.
    const GeoRect wide{localPoint(-10, 30), localPoint(10, 50)};
    pipeline->preloadGeoRect(wide, 13);
    const std::optional<GeoImageSet> images = pipeline->geoImagesForGeoRect(wide, localPoint(0.5, 40), 13, 6, false);
    ASSERT_TRUE(images.has_value());
    // Cells of 11.25° × 5.3157°: columns −1 … 0, rows 5 … 9.
    EXPECT_EQ(images->size(), 10);
    EXPECT_FALSE(pipeline->waitingForImages());
}

TEST(LocalTilesServer, TilesDrawnThroughTheCalibrationShowTheirColourInPlace)
{
    // The map background's way, in small: calibrate a y-up view on a centre, convert every
    // tile's bounds into the view and draw it; a pixel probe in each tile's view rect finds its
    // colour, and the background faded with white at 0.75 over it shows white mixed in.
    auto pipeline = std::make_shared<LocalTilesServer>();
    const CGRect view{{0, 0}, {600, 400}};
    const GeoPoint centre = localPoint(8.5417, 47.3769);
    const long level = 9;
    const GeoRect calibration = pipeline->calibrationGeoRectForScreenRect(view, centre, level);
    // Turns the view's pixel rect into the geographic area it shows, so that just the tiles for
    // this view are loaded.
    const GeoRect visible = GeoUtils::transformRect(view, calibration);
    pipeline->preloadGeoRect(visible, level);
    std::optional<GeoImageSet> images = pipeline->geoImagesForGeoRect(visible, centre, level, 6, false);
    ASSERT_TRUE(images.has_value());
    ASSERT_GE(images->size(), 4);

    QImage canvas(600, 400, QImage::Format_ARGB32);
    canvas.fill(Qt::white);
    {
        // The painter must end before the canvas is read, hence the block; the context scope is
        // declared after it and so is undone first.
        QPainter painter(&canvas);
        // Moves the origin to the bottom left and turns the y axis upwards, because the view rects
        // are y-up while a QImage counts its rows from the top.
        painter.translate(0, canvas.height());
        painter.scale(1, -1);
        const platform::GraphicsContext::Scope scope(platform::GraphicsContext::graphicsContextWithCGContext(&painter, false));
        for (const GeoImagePtr &image : *images) {
            // Replaces the bounds in the image itself, and the probing loop reads them again. The
            // centre of the new bounds must therefore still lie in the same tile, or the expected
            // colour would be looked up for another one.
            image->setGeoBounds(GeoUtils::transformGeoRectToLocalGrid(image->geoBounds(), calibration));
            image->drawWithOpacity(1, HVScreenRectFromGeoRect(image->geoBounds()), false);
        }
        painter.fillRect(QRectF(0, 0, 600, 400), QColor::fromRgbF(1, 1, 1, 0.75));
    }
    int probed = 0;
    for (const GeoImagePtr &image : *images) {
        const CGRect rect = HVScreenRectFromGeoRect(image->geoBounds());
        // Stays 3 pixels away from the tile's edges, where neighbouring colours can mix, and then
        // clips to the canvas; a tile with nothing left inside is skipped.
        const QRectF inside = QRectF(rect.origin.x + 3, rect.origin.y + 3, rect.size.width - 6, rect.size.height - 6)
                                  .intersected(QRectF(0, 0, 600, 400));
        if (inside.isEmpty())
            continue;
        const QPointF probe = inside.center();
        const QColor expected = LocalTilesServer::colorForTile(
            LocalTilesServer::tileForGeoPoint(HVGeoRectGetCenter(image->geoBounds()), level));
        // Undoes the y-up drawing for the lookup: a probe at y = 100 is read from row 400 - 1 -
        // 100 = 299.
        const QColor found = canvas.pixelColor(int(probe.x()), canvas.height() - 1 - int(probe.y()));
        // White at 0.75 leaves a quarter of the tile's colour: a component of 100 becomes 25 +
        // 191.25 = 216.25. The tolerance of 1.5 takes up the rounding to whole values.
        EXPECT_NEAR(found.red(), 0.25 * expected.red() + 0.75 * 255, 1.5);
        EXPECT_NEAR(found.green(), 0.25 * expected.green() + 0.75 * 255, 1.5);
        EXPECT_NEAR(found.blue(), 0.25 * expected.blue() + 0.75 * 255, 1.5);
        ++probed;
    }
    // Without this lower bound the test would pass even if the loop had skipped the tiles one
    // after the other.
    EXPECT_GE(probed, 4);
}
