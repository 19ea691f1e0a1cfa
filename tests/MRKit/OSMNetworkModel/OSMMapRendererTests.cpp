#include "OSMTestNetwork.h"

#include "OSMMapRenderer.h"
#include "OSMRoutingModel.h"
#include "OSMSegment.h"
#include "OSMSequence.h"
#include "OSMWay.h"

#include "MKGeometry.h"
#include "TBDispatchQueue.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cmath>

namespace OSMMapRendererTests {

// A whole map point near Munich: a line through it lies exactly on a pixel edge at every scale.
const MKMapPoint Centre{std::floor(MKMapPointForCoordinate({48.1, 11.5}).x),
                        std::floor(MKMapPointForCoordinate({48.1, 11.5}).y)};

// A way running east-west through the centre, far beyond any rectangle of the tests.
OSMWayPtr eastWestWay(std::uint64_t id, const OSMTags &tags, double y = Centre.y)
{
    std::vector<OSMNodePtr> nodes;
    for (int i = 0; i < 5; ++i) {
        const CLLocationCoordinate2D coordinate = MKCoordinateForMapPoint({Centre.x + (i - 2) * 40000.0, y});
        nodes.push_back(osmtest::node(id * 10 + std::uint64_t(i), coordinate.latitude, coordinate.longitude));
    }
    return osmtest::way(id, nodes, tags);
}

// The square rectangle around the centre that an image of the side shows at the zoom level.
MKMapRect rectAtZoom(std::uint64_t zoomLevel, double side = 256)
{
    const double extent = side / std::ldexp(1.0, int(zoomLevel) - 20);
    return MKMapRectMake(Centre.x - extent / 2, Centre.y - extent / 2, extent, extent);
}

bool isTransparent(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0)
                return false;
    return true;
}

// The pixel's colour, as an opaque colour and its alpha.
::testing::AssertionResult isColour(const QImage &image, int x, int y, const QColor &expected)
{
    const QColor pixel = image.pixelColor(x, y);
    const auto near = [](int a, int b) { return std::abs(a - b) <= 2; };
    if (near(pixel.red(), expected.red()) && near(pixel.green(), expected.green())
        && near(pixel.blue(), expected.blue()) && near(pixel.alpha(), expected.alpha()))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << pixel.name(QColor::HexArgb).toStdString()
                                         << ", expected " << expected.name(QColor::HexArgb).toStdString();
}

class OSMMapRendererTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        model = OSMRoutingModel::initWithDispatchQueue(TBDispatchQueue::queueWithLabel("OSMMapRendererTests"), 13);
        renderer = OSMMapRenderer::initWithModel(model);
    }
    void TearDown() override
    {
        renderer->dispose();
        model->dispose();
    }
    QImage render(std::vector<OSMWayPtr> ways, const QSizeF &size, const MKMapRect &rect)
    {
        return model->dispatchQueue()->synchronouslyRead([&] {
            renderer->setWays(ways);
            return renderer->imageWithSize(size, rect);
        });
    }

    std::shared_ptr<OSMRoutingModel> model;
    OSMMapRendererPtr renderer;
};

TEST(OSMMapRenderer, zoomLevelIsTheRoundedBinaryLogarithmOfTheScalePlus20)
{
    EXPECT_EQ(OSMMapRenderer::zoomLevelForScale(1.0 / 64), 14u);
    EXPECT_EQ(OSMMapRenderer::zoomLevelForScale(1.0 / 4), 18u);
    EXPECT_EQ(OSMMapRenderer::zoomLevelForScale(1.0 / 90), 14u);
    EXPECT_EQ(OSMMapRenderer::zoomLevelForScale(1.0 / 91), 13u);
    EXPECT_EQ(OSMMapRenderer::zoomLevelForScale(1.0 / 45), 15u);
    EXPECT_EQ(OSMMapRenderer::zoomLevelForScale(std::ldexp(1.0, -30)), 0u);
    EXPECT_EQ(OSMMapRenderer::zoomLevelForScale(0), 0u);
}

// A path is brown and 2 points wide at zoom 14, 8 points wide at zoom 18; the line lies on the
// edge between rows 127 and 128, so exactly width / 2 rows on each side are covered.
TEST_F(OSMMapRendererTest, strokesAWayInItsColourAndWidthInImagePoints)
{
    const QColor brown(0x66, 0x33, 0x00);
    const OSMWayPtr path = eastWestWay(1, {{"highway", "path"}});
    for (const auto &[zoom, width] : {std::pair{14, 2}, std::pair{18, 8}}) {
        SCOPED_TRACE(zoom);
        const QImage image = render({path}, {256, 256}, rectAtZoom(zoom));
        ASSERT_EQ(image.size(), QSize(256, 256));
        ASSERT_TRUE(image.hasAlphaChannel());
        for (int x : {0, 100, 255}) {
            EXPECT_TRUE(isColour(image, x, 128 - width / 2, brown));
            EXPECT_TRUE(isColour(image, x, 127, brown));
            EXPECT_TRUE(isColour(image, x, 128, brown));
            EXPECT_TRUE(isColour(image, x, 127 + width / 2, brown));
            EXPECT_LE(qAlpha(image.pixel(x, 127 - width / 2)), 2);
            EXPECT_LE(qAlpha(image.pixel(x, 128 + width / 2)), 2);
        }
        EXPECT_LE(qAlpha(image.pixel(128, 0)), 2);
        EXPECT_LE(qAlpha(image.pixel(128, 255)), 2);
    }
}

// North is up: a way north of the centre is drawn above it.
TEST_F(OSMMapRendererTest, mapYGrowsDownTheImage)
{
    const OSMWayPtr north = eastWestWay(2, {{"highway", "footway"}}, Centre.y - 64 * 64);
    const QImage image = render({north}, {256, 256}, rectAtZoom(14));
    EXPECT_TRUE(isColour(image, 50, 64, QColor::fromRgbF(0.6f, 0.6f, 0.6f)));
    EXPECT_LE(qAlpha(image.pixel(50, 128)), 2);
}

TEST_F(OSMMapRendererTest, waysWithoutAWidthAboveZeroAreNotDrawn)
{
    // Streets have width 0; below zoom 14 nothing has a width; unknown ways have no style.
    EXPECT_TRUE(isTransparent(render({eastWestWay(3, {{"highway", "residential"}})}, {256, 256}, rectAtZoom(14))));
    EXPECT_TRUE(isTransparent(render({eastWestWay(4, {{"highway", "path"}})}, {256, 256}, rectAtZoom(13))));
    EXPECT_TRUE(isTransparent(render({eastWestWay(5, {{"highway", "motorway"}})}, {256, 256}, rectAtZoom(16))));
    EXPECT_TRUE(isTransparent(render({}, {256, 256}, rectAtZoom(16))));
}

TEST_F(OSMMapRendererTest, waysOutsideTheRectangleGiveNoNodes)
{
    const OSMWayPtr inside = eastWestWay(6, {{"highway", "path"}});
    const OSMWayPtr outside = eastWestWay(7, {{"highway", "path"}}, Centre.y + 100000);
    const auto nodes = model->dispatchQueue()->synchronouslyRead([&] {
        renderer->setWays({outside, inside});
        return renderer->renderNodesForMapRect(rectAtZoom(16), 16);
    });
    ASSERT_EQ(nodes.size(), 1u);
    ASSERT_TRUE(nodes.front().style);
    EXPECT_TRUE(nodes.front().style->isImmutable());
    EXPECT_EQ(nodes.front().style->lineWidth(), 4.0);
}

// Twice as wide as the rectangle at the smaller scale: the right half stays empty.
TEST_F(OSMMapRendererTest, anImageOfAnotherAspectUsesTheSmallerScaleAndLeavesTheRestEmpty)
{
    const QImage image = render({eastWestWay(8, {{"highway", "path"}})}, {512, 256}, rectAtZoom(14));
    ASSERT_EQ(image.size(), QSize(512, 256));
    EXPECT_TRUE(isColour(image, 10, 127, QColor(0x66, 0x33, 0x00)));
    EXPECT_TRUE(isColour(image, 250, 128, QColor(0x66, 0x33, 0x00)));
    EXPECT_LE(qAlpha(image.pixel(260, 127)), 2);
    EXPECT_LE(qAlpha(image.pixel(500, 128)), 2);
}

TEST_F(OSMMapRendererTest, modelInspectionShowsItsWaysOrSaysItHasNone)
{
    EXPECT_EQ(model->debugQuickLookObject(), QVariant(QStringLiteral("empty ways")));

    const OSMWayPtr way = eastWestWay(9, {{"highway", "path"}});
    model->dispatchQueue()->synchronouslyDispatchBlock([&] {
        model->integrateWays({way}, model->regionIndexForCoordinate(way->nodes()[2]->coordinate()), 0,
                             [](const std::vector<OSMWayPtr> &, OSMRoutingImportOptions, const platform::Error &) {});
    });
    const QVariant look = model->debugQuickLookObject();
    ASSERT_EQ(look.typeId(), QMetaType::QImage);
    const QImage image = look.value<QImage>();
    // A flat way: 1024 points wide, the line one point in from the top.
    EXPECT_EQ(image.width(), 1024);
    EXPECT_LE(image.height(), 2);
    EXPECT_FALSE(isTransparent(image));

    // A search's sequence is drawn over the ways, wider.
    model->dispatchQueue()->synchronouslyDispatchBlock([&] {
        model->renderer()->setSequences(
            {OSMSequence::sequenceWithSegment(OSMSegment::initWithWay(way, 1, 1), OSMRoutingTypeFoot)});
    });
    const QImage withSequence = model->debugQuickLookObject().value<QImage>();
    EXPECT_EQ(withSequence.size(), image.size());
    EXPECT_NE(withSequence, image);
}

} // namespace OSMMapRendererTests
