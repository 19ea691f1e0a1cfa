/*
 * Checks the way from a coordinate region to a finished map image. The fixture builds a model
 * holding a single path and options for one 256 by 256 tile, and its snapshot helper starts a
 * snapshotter and runs the main loop until the answer arrives. The image is then compared with one
 * drawn directly by a renderer from the same way and rectangle. Further tests cover reading from
 * the cache folder, a disposed model and a disposed snapshotter.
 */
#include "OSMRoadSnapshotFixture.h"

#include "OSMMapSnapshotter.h"

#include "Bundle+HVKitAdditions.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <mutex>

namespace OSMMapSnapshotterTests {

// Held by both the test and the completion block through a shared pointer, so an answer that comes
// after the wait has ended still has somewhere to go. The counter is raised last, so whoever sees
// it above 0 finds the image and error already filled in.
struct Answer
{
    std::mutex mutex;
    QImage image;
    platform::Error error;
    std::atomic<int> calls{0};
};

class OSMMapSnapshotterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        path = osmtest::eastWestWay(1, osmtest::SnapshotCentre, {{"highway", "path"}});
        model = osmtest::snapshotModel("OSMMapSnapshotterTests", {path});
        const GeoLocationRegion region = osmtest::snapshotTileRegion();
        options.setRegion({region.center, {region.span.latitudeDelta, region.span.longitudeDelta}});
        options.setSize({256, 256});
    }
    void TearDown() override { model->dispose(); }

    std::shared_ptr<Answer> snapshot(std::uint64_t cacheOptions, OSMMapSnapshotterPtr *made = nullptr)
    {
        auto answer = std::make_shared<Answer>();
        const auto snapshotter = OSMMapSnapshotter::initWithModel(model, 0, options);
        if (made)
            *made = snapshotter;
        // The answer is asked for on the main queue, so the wait below has to run the main loop;
        // simply blocking this thread would keep the answer from being delivered.
        snapshotter->startWithDispatchQueue(TBDispatchQueue::mainQueue(), cacheOptions,
                                            [answer](const QImage &image, const platform::Error &error) {
                                                const std::lock_guard lock(answer->mutex);
                                                answer->image = image;
                                                answer->error = error;
                                                ++answer->calls;
                                            });
        // An ASSERT cannot be used in a function that returns a value, so after a timeout the
        // caller still gets an answer, with its counter at 0.
        EXPECT_TRUE(moraveltest::runMainLoopUntil([&] { return answer->calls.load() > 0; }, 10000));
        return answer;
    }
    // What a renderer draws of the same ways for the tile's rectangle.
    QImage expectedImage()
    {
        const auto renderer = OSMMapRenderer::initWithModel(model);
        // The renderer works on the model's own queue. Size and rectangle match those of the
        // snapshot, which is what allows the images to be compared pixel for pixel.
        return model->dispatchQueue()->synchronouslyRead([&] {
            renderer->setWays({path});
            return renderer->imageWithSize({256, 256}, OSMMapSnapshotter::mapRectForCoordinateRegion(options.region()));
        });
    }

    OSMWayPtr path;
    std::shared_ptr<OSMRoutingModel> model;
    OSMMapSnapshotOptions options;
};

TEST_F(OSMMapSnapshotterTest, rendersTheRoadsOfTheRegionOnceOnTheCallersQueue)
{
    OSMMapSnapshotterPtr snapshotter;
    const auto answer = snapshot(0, &snapshotter);
    EXPECT_FALSE(answer->error);
    ASSERT_EQ(answer->image.size(), QSize(256, 256));
    EXPECT_FALSE(osmtest::isTransparentImage(answer->image));
    EXPECT_EQ(answer->image, expectedImage());
    EXPECT_TRUE(snapshotter->isCompleted());
    EXPECT_EQ(snapshotter->modelAccessPriority(), OSMRoutingAccessPriorityHigh);
    // Gives a second, unwanted answer time to arrive before the count is checked.
    moraveltest::runMainLoopFor(50);
    EXPECT_EQ(answer->calls.load(), 1);
}

TEST_F(OSMMapSnapshotterTest, theRectangleRunsFromTheNorthWestToTheSouthEastCorner)
{
    const platform::CoordinateRegion region{{48.0, 11.0}, {0.2, 0.4}};
    const MKMapRect rect = OSMMapSnapshotter::mapRectForCoordinateRegion(region);
    // Half of each span is added to or taken from the centre: 48.0 ± 0.1 gives 48.1 and 47.9, and
    // 11.0 ± 0.2 gives 10.8 and 11.2. Map y grows southwards, so the origin is the north-west
    // corner and the height comes out positive.
    const MKMapPoint northWest = MKMapPointForCoordinate({48.1, 10.8});
    const MKMapPoint southEast = MKMapPointForCoordinate({47.9, 11.2});
    EXPECT_DOUBLE_EQ(rect.origin.x, northWest.x);
    EXPECT_DOUBLE_EQ(rect.origin.y, northWest.y);
    EXPECT_DOUBLE_EQ(rect.size.width, southEast.x - northWest.x);
    EXPECT_DOUBLE_EQ(rect.size.height, southEast.y - northWest.y);
}

// The cache is read from the user's own cache folder, which only the user may open, and never
// written.
TEST_F(OSMMapSnapshotterTest, aCachedImageIsReadFromThePrivateCacheFolderAndNoneIsEverWritten)
{
    OSMMapSnapshotterPtr snapshotter;
    const auto rendered = snapshot(OSMMapSnapshotterCacheOptionRead | OSMMapSnapshotterCacheOptionWrite, &snapshotter);
    EXPECT_EQ(rendered->image, expectedImage());
    const QString file = snapshotter->cacheURL();
    EXPECT_FALSE(QFile::exists(file));

    const QString folder = OSMMapSnapshotter::cacheDirectoryURL();
    EXPECT_EQ(folder, QDir(HVKitAdditions::applicationCacheFolder()).filePath("OSMMapSnapshotter"));
    // Qt reports the current user's rights next to the owner's, so the user bits are masked out
    // first. A right left over for the group or for others makes the comparison fail.
    EXPECT_EQ(QFileInfo(folder).permissions() & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_TRUE(file.startsWith(folder + "/"));
    // The name comes from the digest of the options, so the later snapshots, made with the same
    // options, look for this very file.
    EXPECT_TRUE(file.endsWith("/" + options.cacheDigest() + ".data"));

    ASSERT_TRUE(QDir().mkpath(QFileInfo(file).absolutePath()));
    QFile cached(file);
    ASSERT_TRUE(cached.open(QIODevice::WriteOnly));
    // The path is never drawn in red, so a red pixel below can only come from this file.
    cached.write(moraveltest::flatPNG(Qt::red));
    cached.close();
    const auto fromCache = snapshot(OSMMapSnapshotterCacheOptionRead);
    EXPECT_FALSE(fromCache->error);
    EXPECT_EQ(fromCache->image.pixelColor(10, 10), QColor(Qt::red));
    // Without the read bit the file is not looked at.
    EXPECT_EQ(snapshot(0)->image, expectedImage());

    // A file that is no image is rendered over.
    ASSERT_TRUE(cached.open(QIODevice::WriteOnly));
    // Opening with WriteOnly has emptied the file, so nothing of the earlier PNG is left.
    cached.write("not an image");
    cached.close();
    EXPECT_EQ(snapshot(OSMMapSnapshotterCacheOptionRead)->image, expectedImage());
    // Left in place, the file would break the check above that nothing was written when the test
    // next runs with the same cache folder.
    QFile::remove(file);
}

TEST_F(OSMMapSnapshotterTest, aModelErrorEndsTheSnapshotWithoutImage)
{
    // TearDown disposes the model again, so dispose has to bear a second call.
    model->dispose();
    const auto answer = snapshot(0);
    EXPECT_TRUE(answer->image.isNull());
    EXPECT_EQ(answer->error.code(), OSMRoutingModel::UserCancelledErrorCode);
}

TEST_F(OSMMapSnapshotterTest, aDisposedSnapshotterAnswersNobody)
{
    auto answer = std::make_shared<std::atomic<int>>(0);
    const auto snapshotter = OSMMapSnapshotter::initWithModel(model, 0, options);
    // Starting and disposing within one block on the model's queue keeps work that the snapshotter
    // puts there from running in between.
    model->dispatchQueue()->synchronouslyDispatchBlock([&] {
        snapshotter->startWithDispatchQueue(TBDispatchQueue::mainQueue(), 0,
                                            [answer](const QImage &, const platform::Error &) { ++*answer; });
        snapshotter->dispose();
    });
    // Returns once the blocks queued earlier have run, so the snapshot has had its turn. Running
    // the main loop then gives a stray answer time to show up.
    model->dispatchQueue()->synchronouslyDispatchBlock([] {});
    moraveltest::runMainLoopFor(100);
    EXPECT_EQ(answer->load(), 0);
    EXPECT_TRUE(snapshotter->isDisposed());
}

} // namespace OSMMapSnapshotterTests
