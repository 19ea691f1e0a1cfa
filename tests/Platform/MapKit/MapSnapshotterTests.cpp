#include "Platform/MapKit/MapSnapshotter.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QColor>

#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace MapSnapshotterTests {

using namespace platform;

// Paints each pixel with a colour from the map point at its centre, so a test can tell which
// part of the world landed where; remembers what it was asked.
class PositionRenderer : public BaseMapRenderer
{
public:
    void renderMapRect(const BaseMapRenderRequest &request, Completion completion) override
    {
        {
            std::lock_guard lock(mutex);
            requests.push_back(request);
        }
        QImage image(request.pixelSize, QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                image.setPixelColor(x, y, colorAt(request, x, y));
        completion(image, Error());
        if (answersTwice)
            completion(QImage(), Error::withDescription(QStringLiteral("test"), 9, QStringLiteral("second answer")));
    }

    // Red: eastward position within the world, green: southward position, in 1/256 steps.
    static QColor colorAt(const BaseMapRenderRequest &request, int x, int y)
    {
        const double mapX = request.mapRect.minX() + (x + 0.5) / request.pixelSize.width() * request.mapRect.size.width;
        const double mapY
            = request.mapRect.minY() + (y + 0.5) / request.pixelSize.height() * request.mapRect.size.height;
        return QColor(int(mapX / MapWorldWidth * 255), int(mapY / MapWorldWidth * 255), 0);
    }

    std::mutex mutex;
    std::vector<BaseMapRenderRequest> requests;
    bool answersTwice = false;
};

class FailingRenderer : public BaseMapRenderer
{
public:
    void renderMapRect(const BaseMapRenderRequest &, Completion completion) override { completion(QImage(), error); }
    Error error;
};

// Installs a renderer for one test and removes it afterwards.
struct RendererScope
{
    explicit RendererScope(std::shared_ptr<BaseMapRenderer> renderer)
    {
        MapSnapshotter::setBaseMapRenderer(std::move(renderer));
    }
    ~RendererScope() { MapSnapshotter::setBaseMapRenderer(nullptr); }
};

struct Answer
{
    std::shared_ptr<const MapSnapshot> snapshot;
    Error error;
    bool onQueue = false;
};

// Starts a snapshot answering on a serial queue and waits for the answers.
std::vector<Answer> snapshot(const MapSnapshotOptions &options)
{
    auto queue = DispatchQueue::createSerial(QStringLiteral("test.snapshot"));
    auto answers = std::make_shared<std::vector<Answer>>();
    auto mutex = std::make_shared<std::mutex>();
    MapSnapshotter(options).startWithQueue(queue, [queue, answers, mutex](const auto &snapshot, const Error &error) {
        std::lock_guard lock(*mutex);
        answers->push_back({snapshot, error, queue->isCurrent()});
    });
    moraveltest::runMainLoopUntil([&] {
        std::lock_guard lock(*mutex);
        return !answers->empty();
    });
    // Time for a second answer that must not come.
    moraveltest::runMainLoopFor(50);
    std::lock_guard lock(*mutex);
    return *answers;
}

MapSnapshotOptions optionsFor(double latitude, double longitude, double span, QSizeF size)
{
    MapSnapshotOptions options;
    options.setRegion({{latitude, longitude}, {span, span}});
    options.setSize(size);
    return options;
}

TEST(MapSnapshotOptions, RegionAndMapRectFollowEachOther)
{
    MapSnapshotOptions options;
    EXPECT_EQ(options.mapRect(), MapRectWorld);
    EXPECT_EQ(options.size(), QSizeF(256, 256));
    EXPECT_EQ(options.mapType(), MapType::Standard);

    options.setRegion({{47.5, 8.25}, {0.1, 0.2}});
    const MapRect rect = options.mapRect();
    const MapPoint northWest = mapPointForCoordinate({47.55, 8.15});
    const MapPoint southEast = mapPointForCoordinate({47.45, 8.35});
    EXPECT_NEAR(rect.minX(), northWest.x, 1e-6);
    EXPECT_NEAR(rect.minY(), northWest.y, 1e-6);
    EXPECT_NEAR(rect.maxX(), southEast.x, 1e-6);
    EXPECT_NEAR(rect.maxY(), southEast.y, 1e-6);

    options.setMapRect(rect);
    EXPECT_NEAR(options.region().center.longitude, 8.25, 1e-9);
    EXPECT_NEAR(options.region().span.latitudeDelta, 0.1, 1e-9);
    EXPECT_NEAR(options.region().span.longitudeDelta, 0.2, 1e-9);
    // The centre of a map rectangle lies half way in Mercator terms, not in degrees.
    EXPECT_NEAR(options.region().center.latitude, 47.5, 1e-3);
}

TEST(MapSnapshotter, ShownRectGrowsToTheImageAspectAboutItsCentre)
{
    MapSnapshotOptions options;
    options.setMapRect({{1000, 2000}, {400, 100}});
    options.setSize({200, 200});
    EXPECT_EQ(MapSnapshotter::shownMapRectForOptions(options), (MapRect{{1000, 1850}, {400, 400}}));
    options.setSize({400, 50});
    EXPECT_EQ(MapSnapshotter::shownMapRectForOptions(options), (MapRect{{800, 2000}, {800, 100}}));
}

TEST(MapSnapshotter, RendersTheAreaAtScaleAndPlacesCoordinates)
{
    auto renderer = std::make_shared<PositionRenderer>();
    RendererScope scope(renderer);
    // A square of the map, around Zurich, drawn into a 3:2 image.
    const MapPoint zurich = mapPointForCoordinate({47.5, 8.25});
    const double side = 100000;
    MapSnapshotOptions options;
    options.setMapRect({{zurich.x - side / 2, zurich.y - side / 2}, {side, side}});
    options.setSize({300, 200});
    options.setScale(2);
    options.setMapType(MapType::Hybrid);
    options.setShowsBuildings(false);

    const std::vector<Answer> answers = snapshot(options);
    ASSERT_EQ(answers.size(), 1u);
    const Answer &answer = answers.front();
    EXPECT_TRUE(answer.onQueue);
    EXPECT_FALSE(answer.error);
    ASSERT_TRUE(answer.snapshot);
    const QImage &image = answer.snapshot->image();
    EXPECT_EQ(image.size(), QSize(600, 400));
    EXPECT_DOUBLE_EQ(image.devicePixelRatio(), 2.0);

    ASSERT_EQ(renderer->requests.size(), 1u);
    const BaseMapRenderRequest &request = renderer->requests.front();
    EXPECT_EQ(request.pixelSize, QSize(600, 400));
    EXPECT_EQ(request.mapType, MapType::Hybrid);
    EXPECT_FALSE(request.showsBuildings);
    EXPECT_TRUE(request.showsPointsOfInterest);
    EXPECT_EQ(answer.snapshot->mapRect(), request.mapRect);
    // The square region is widened to 3:2, keeping its height.
    EXPECT_NEAR(request.mapRect.size.width, 1.5 * side, 1e-6);
    EXPECT_NEAR(request.mapRect.size.height, side, 1e-6);

    // The centre lands in the image's centre; the square's north-west corner 50 points in from
    // the left edge, on the top edge.
    const QPointF center = answer.snapshot->pointForCoordinate({47.5, 8.25});
    EXPECT_NEAR(center.x(), 150, 1e-6);
    EXPECT_NEAR(center.y(), 100, 1e-6);
    const QPointF corner = answer.snapshot->pointForCoordinate(coordinateForMapPoint(options.mapRect().origin));
    EXPECT_NEAR(corner.x(), 50, 1e-6);
    EXPECT_NEAR(corner.y(), 0, 1e-6);
    // The pixel under a coordinate shows that coordinate's part of the world.
    const MapPoint point = mapPointForCoordinate({47.52, 8.27});
    const QPointF at = answer.snapshot->pointForCoordinate({47.52, 8.27}) * 2;
    const QColor expected = PositionRenderer::colorAt(request, int(at.x()), int(at.y()));
    EXPECT_EQ(image.pixelColor(int(at.x()), int(at.y())), expected);
    EXPECT_EQ(expected.red(), int(point.x / MapWorldWidth * 255));
}

TEST(MapSnapshotter, FailuresAnswerNoSnapshotAndAnError)
{
    // No renderer installed.
    {
        const std::vector<Answer> answers = snapshot(optionsFor(10, 10, 1, {64, 64}));
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_FALSE(answers[0].snapshot);
        EXPECT_EQ(answers[0].error.domain(), MapSnapshotter::ErrorDomain);
        EXPECT_EQ(answers[0].error.code(), MapSnapshotter::ErrorServerFailure);
    }
    auto renderer = std::make_shared<PositionRenderer>();
    RendererScope scope(renderer);
    // Sizes that describe no image never reach the renderer.
    for (const QSizeF size : {QSizeF(0, 64), QSizeF(64, -1), QSizeF(20000, 10), QSizeF(qQNaN(), 5)}) {
        const std::vector<Answer> answers = snapshot(optionsFor(10, 10, 1, size));
        ASSERT_EQ(answers.size(), 1u) << size.width() << "x" << size.height();
        EXPECT_FALSE(answers[0].snapshot);
        EXPECT_EQ(answers[0].error.code(), MapSnapshotter::ErrorUnknown);
    }
    EXPECT_TRUE(renderer->requests.empty());

    // A renderer that answers twice is heard once.
    renderer->answersTwice = true;
    const std::vector<Answer> twice = snapshot(optionsFor(10, 10, 1, {32, 32}));
    ASSERT_EQ(twice.size(), 1u);
    EXPECT_TRUE(twice[0].snapshot);

    // A renderer's own error is handed on; a failure without one still gets an error.
    auto failing = std::make_shared<FailingRenderer>();
    MapSnapshotter::setBaseMapRenderer(failing);
    failing->error = Error::withDescription(QStringLiteral("tiles"), 42, QStringLiteral("no tile"));
    std::vector<Answer> failed = snapshot(optionsFor(10, 10, 1, {32, 32}));
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_FALSE(failed[0].snapshot);
    EXPECT_EQ(failed[0].error, failing->error);
    failing->error = Error();
    failed = snapshot(optionsFor(10, 10, 1, {32, 32}));
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].error.domain(), MapSnapshotter::ErrorDomain);
}

} // namespace MapSnapshotterTests
