/*
 * Small paths are given to a renderer together with widths, colours and dashes, and the results
 * are checked in two ways: as geometry (bounds, outline path, pieces) or as single pixels of an
 * image drawn by draw(). The geometry cases depend on the order of calls, because the band is
 * built on demand and then kept. The pixel cases sample points on either side of an expected edge,
 * so a wrong width or a missing piece shows up as a wrong colour. The last case shares one
 * renderer between threads and compares their images with one drawn beforehand.
 */
#include "HVCGPointPath.h"
#include "Foundation/CollectionTypes/PointPathTestSupport.h"
#include "HVCGPointPathRenderer.h"

#include "OutputCapture.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <thread>

namespace {

// ASSERT_EQ leaves only this helper, not the calling test, and it needs a void return type.
// Checking the count first keeps the loop from reading past the end of a path that is too short.
void expectPoints(const HVCGPointPath &path, std::initializer_list<CGPoint> expected)
{
    ASSERT_EQ(path.count(), expected.size());
    std::size_t index = 0;
    for (const CGPoint &point : expected) {
        EXPECT_NEAR(path.pointAtIndex(index).x, point.x, 1e-9) << "point " << index;
        EXPECT_NEAR(path.pointAtIndex(index).y, point.y, 1e-9) << "point " << index;
        ++index;
    }
}

// A white 100 × 100 image drawn into without antialiasing, in the image's own coordinates.
QImage draw(const HVCGPointPathRenderer &renderer)
{
    QImage image(100, 100, QImage::Format_ARGB32);
    // A new QImage has uninitialised pixels, so it is filled before the tests read any of them.
    image.fill(Qt::white);
    QPainter painter(&image);
    renderer.drawInContext(&painter);
    return image;
}

// An elbow from (10, 30) right to (50, 30), then up to (50, 80), with a band 20 wide: the band
// runs from y 20 to 40 along the first leg and from x 40 to 60 along the second.
std::shared_ptr<HVCGPointPathRenderer> elbowRenderer()
{
    auto renderer = HVCGPointPathRenderer::initWithPointPath(pathOf({{10, 30}, {50, 30}, {50, 80}}));
    renderer->setOutlineWidth(20);
    // Yellow is the band beneath the coloured pieces, so a yellow pixel later on means that no
    // piece covered that spot.
    renderer->setFillColor(Qt::yellow);
    return renderer;
}

} // namespace

TEST(HVCGPointPathRenderer, BandOfAStraightLine)
{
    auto renderer = HVCGPointPathRenderer::initWithPointPath(pathOf({{0, 0}, {10, 0}}));
    renderer->setOutlineWidth(4);
    // Nothing has asked for the band yet, so there is no outline. The bounds() call on the next
    // line builds it, and only after that may outlinePath() be dereferenced.
    EXPECT_EQ(renderer->outlinePath(), nullptr);
    // A width of 4 puts 2 on each side of y = 0. The ends are not extended, so x still runs from 0
    // to 10.
    EXPECT_EQ(renderer->bounds(), CGRectMake(0, -2, 10, 4));
    expectPoints(*renderer->outlinePath(), {{0, 2}, {10, 2}, {10, -2}, {0, -2}, {0, 2}});
    EXPECT_TRUE(renderer->segments().isEmpty());

    // Asking for the pieces builds the band again with them: one quadrilateral.
    renderer->setSegmentFillColors({Qt::red});
    // The image only gives the painter something to draw on; its pixels are never read, so it
    // stays unfilled.
    QImage image(20, 20, QImage::Format_ARGB32);
    QPainter painter(&image);
    renderer->fillInContext(&painter);
    const auto segments = renderer->segments();
    ASSERT_EQ(segments.size(), 1);
    expectPoints(*segments.first(), {{0, 2}, {10, 2}, {10, -2}, {0, -2}, {0, 2}});
}

// The corner points of the elbow are where the shifted sides meet: left of the two legs the lines
// y = 2 and x = 8 cross at (8, 2), and on the right y = -2 and x = 12 cross at (12, -2). A
// collinear middle point adds no corner, so that band has four distinct corners and a single piece
// even though two colours are set.
TEST(HVCGPointPathRenderer, BandJoinsAndCollinearPoints)
{
    struct
    {
        const char *name;
        // The arrays behind these lists live as long as cases does, because aggregate
        // initialisation extends their lifetime as binding a reference would.
        std::initializer_list<CGPoint> path;
        std::initializer_list<CGPoint> band;
        int segments;
    } cases[] = {
        // Left of the direction of travel (y-up) first, then the right side backwards.
        {"elbow", {{0, 0}, {10, 0}, {10, 10}}, {{0, 2}, {8, 2}, {8, 10}, {12, 10}, {12, -2}, {0, -2}, {0, 2}}, 2},
        // No join points: one piece spans both segments.
        {"collinear", {{0, 0}, {10, 0}, {20, 0}}, {{0, 2}, {20, 2}, {20, -2}, {0, -2}, {0, 2}}, 1},
    };
    for (const auto &entry : cases) {
        SCOPED_TRACE(entry.name);
        auto renderer = HVCGPointPathRenderer::initWithPointPath(pathOf(entry.path));
        renderer->setOutlineWidth(4);
        renderer->setSegmentFillColors({Qt::red, Qt::green});
        QImage image(20, 20, QImage::Format_ARGB32);
        QPainter painter(&image);
        renderer->fillInContext(&painter);
        expectPoints(*renderer->outlinePath(), entry.band);
        EXPECT_EQ(renderer->segments().size(), entry.segments);
    }
}

TEST(HVCGPointPathRenderer, BandStaysAfterAStyleChange)
{
    auto renderer = HVCGPointPathRenderer::initWithPointPath(pathOf({{0, 0}, {10, 0}}));
    EXPECT_EQ(renderer->bounds(), CGRectMake(0, 0, 10, 0));
    renderer->setOutlineWidth(4);
    // Without a band at the first request, none is cached: the new width takes effect.
    EXPECT_EQ(renderer->bounds(), CGRectMake(0, -2, 10, 4));
    // The band of width 4 is cached by now and a new width does not discard it, so the bounds
    // still reach 2 to each side and not 5.
    renderer->setOutlineWidth(10);
    EXPECT_EQ(renderer->bounds(), CGRectMake(0, -2, 10, 4));
}

TEST(HVCGPointPathRenderer, DrawsBandsSegmentsAndOutline)
{
    auto renderer = elbowRenderer();
    renderer->setSegmentFillColors({Qt::red, Qt::green});
    renderer->setStrokeColor(Qt::blue);
    renderer->setStrokeWidth(4);
    const QImage image = draw(*renderer);
    EXPECT_EQ(image.pixelColor(25, 30), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(50, 70), QColor(Qt::green));
    // The outline of the band, 4 wide around y = 20.
    EXPECT_EQ(image.pixelColor(30, 20), QColor(Qt::blue));
    // The stroke covers y 18 to 22, so pixel row 17 is the first one outside it.
    EXPECT_EQ(image.pixelColor(30, 17), QColor(Qt::white));
    // Both points check that nothing spills out of the elbow: (25, 50) is in the inner corner,
    // past y = 40 and short of x = 40, and (70, 50) is beyond the outer stroke, which ends at x =
    // 62.
    EXPECT_EQ(image.pixelColor(25, 50), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(70, 50), QColor(Qt::white));

    // Without drawsSegments the band shows its fill colour only.
    auto plain = elbowRenderer();
    plain->setSegmentFillColors({Qt::red, Qt::green});
    plain->setDrawsSegments(false);
    EXPECT_EQ(draw(*plain).pixelColor(25, 30), QColor(Qt::yellow));
}

TEST(HVCGPointPathRenderer, FewerColoursThanPiecesLeaveTheRestUnfilled)
{
    auto renderer = elbowRenderer();
    renderer->setSegmentFillColors({Qt::red});
    // The mismatch is logged while drawing, so the capture has to start before draw(). Three
    // points make two pieces, hence "1 == 2" for a single colour.
    OutputCapture capture;
    const QImage image = draw(*renderer);
    const QByteArray log = capture.standardError();
    EXPECT_TRUE(log.contains("_segmentFillColors.count == _pointPath.count-1 (1 == 2)")) << log.constData();
    EXPECT_EQ(image.pixelColor(25, 30), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(50, 70), QColor(Qt::yellow));
}

// Dashes appear only when both lengths are above 0; otherwise the line is solid. With 10 and 10
// the line from x = 10 is blue to 20, open to 30 and blue again to 40, so x = 15 and 35 are
// painted in every case and x = 25 tells the cases apart. The lengths are path units, not
// multiples of the pen width as in a QPen dash pattern.
TEST(HVCGPointPathRenderer, StrokesThePathWithWidthAndDashes)
{
    const auto line = pathOf({{10, 30}, {90, 30}});
    struct
    {
        const char *name;
        double dash;
        double pause;
        bool gapAt25;
    } cases[] = {
        {"solid", 0, 0, false},
        {"dashed", 10, 10, true},
        {"no gap length", 10, 0, false},
        {"no dash length", 0, 10, false},
    };
    for (const auto &entry : cases) {
        SCOPED_TRACE(entry.name);
        auto renderer = HVCGPointPathRenderer::initWithPointPath(line);
        renderer->setStrokeColor(Qt::blue);
        renderer->setStrokeWidth(6);
        // A cap reaching past the end would add half the width, 3, to the line and paint the pixel
        // at x = 8 that is checked below.
        renderer->setLineCap(0);
        renderer->setLineDashStroke(entry.dash);
        renderer->setLineDashPause(entry.pause);
        const QImage image = draw(*renderer);
        EXPECT_EQ(image.pixelColor(15, 31), QColor(Qt::blue));
        EXPECT_EQ(image.pixelColor(35, 28), QColor(Qt::blue));
        EXPECT_EQ(image.pixelColor(25, 30), entry.gapAt25 ? QColor(Qt::white) : QColor(Qt::blue));
        // 6 wide: three on either side of y = 30.
        EXPECT_EQ(image.pixelColor(35, 36), QColor(Qt::white));
        EXPECT_EQ(image.pixelColor(35, 24), QColor(Qt::white));
        // Butt caps end at the path's ends.
        EXPECT_EQ(image.pixelColor(8, 30), QColor(Qt::white));
    }
}

TEST(HVCGPointPathRenderer, DrawingFillsAndStrokesOnlyWhatIsSet)
{
    // A fill colour without a stroke colour only fills (the path itself, without a band).
    auto filled = HVCGPointPathRenderer::initWithPointPath(pathOf({{10, 10}, {90, 10}, {90, 90}}));
    filled->setFillColor(Qt::yellow);
    const QImage fill = draw(*filled);
    // Filling closes the open path along the diagonal from (90, 90) back to (10, 10). (70, 30) is
    // on the filled side of it and (30, 70) on the other.
    EXPECT_EQ(fill.pixelColor(70, 30), QColor(Qt::yellow));
    EXPECT_EQ(fill.pixelColor(30, 70), QColor(Qt::white));

    // A stroke width of 0 draws nothing.
    auto thin = HVCGPointPathRenderer::initWithPointPath(pathOf({{10, 10}, {90, 10}}));
    thin->setStrokeColor(Qt::blue);
    QImage white(100, 100, QImage::Format_ARGB32);
    white.fill(Qt::white);
    EXPECT_EQ(draw(*thin), white);
}

TEST(HVCGPointPathRenderer, CreationChecksThePath)
{
    OutputCapture capture;
    auto none = HVCGPointPathRenderer::initWithPointPath(nullptr);
    auto single = HVCGPointPathRenderer::initWithPointPath(pathOf({{1, 1}}));
    const QByteArray log = capture.standardError();
    EXPECT_TRUE(log.contains("#ensure failed for pointPath != nil")) << log.constData();
    EXPECT_TRUE(log.contains("#ensure failed for pointPath.count > 1")) << log.constData();
    // A refused path is reported, yet a renderer still comes back; with no path its bounds are the
    // null rectangle.
    EXPECT_TRUE(CGRectIsNull(none->bounds()));

    // The renderer draws a copy: later changes to the path do not reach it.
    auto path = pathOf({{0, 0}, {10, 0}});
    auto renderer = HVCGPointPathRenderer::initWithPointPath(path);
    // If the renderer shared this path, its bounds would grow to a height of 50.
    path->appendPoint({10, 50});
    EXPECT_EQ(renderer->bounds(), CGRectMake(0, 0, 10, 0));
}

TEST(HVCGPointPathRenderer, DrawsFromSeveralThreads)
{
    auto renderer = elbowRenderer();
    renderer->setSegmentFillColors({Qt::red, Qt::green});
    renderer->setStrokeColor(Qt::blue);
    renderer->setStrokeWidth(2);
    renderer->setLineDashStroke(4);
    renderer->setLineDashPause(3);
    const QImage reference = draw(*renderer);
    // The vector has its full size before any thread starts, so it is never reallocated, and each
    // thread writes only its own element. The renderer is the one object they all draw from.
    std::vector<QImage> images(4);
    std::vector<std::thread> threads;
    for (std::size_t index = 0; index < images.size(); ++index)
        threads.emplace_back([&, index] {
            for (int round = 0; round < 20; ++round)
                images[index] = draw(*renderer);
        });
    // The images may be read only after every thread has been joined.
    for (std::thread &thread : threads)
        thread.join();
    for (const QImage &image : images)
        EXPECT_EQ(image, reference);
}
