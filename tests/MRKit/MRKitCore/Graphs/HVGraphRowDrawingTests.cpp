/*
 * Draws graph rows into off-screen images and checks single pixels or counts of inked ones. A row
 * gets its samples, scale and selection from a sample owner that the test fills first; the
 * vertical range and grid settings follow, and drawing comes last. Some rows paint straight into a
 * context, while others render into a layer image that is then copied to the canvas. Those need a
 * request for display before the layer is updated. The grid's step rules are also checked as plain
 * functions, without any drawing.
 */
#include "GraphRowTestSupport.h"

#include "HVGraphGrid.h"

#include "HVCGPointPath.h"
#include "UXGraphicsContext.h"

#include "Platform/Graphics/GraphicsContext.h"

#include <QApplication>
#include <QFont>

#include <gtest/gtest.h>


namespace HVGraphRowDrawingTests {

using namespace GraphRowTestSupport;

// Labels are measured and drawn in a fixed font, so pixel positions do not depend on the machine.
struct FixedFontScope
{
    // The old font is saved in the initialiser list, before the body replaces it. The font is
    // application-wide, so a test must create this scope before it draws and keep it until its
    // last drawing is done.
    FixedFontScope()
        : previous(QApplication::font())
    {
        QFont font(QStringLiteral("DejaVu Sans"));
        // A size in pixels, unlike one in points, does not change with the screen's resolution.
        font.setPixelSize(11);
        QApplication::setFont(font);
    }
    // Restores the font even when a failed ASSERT leaves the test early.
    ~FixedFontScope() { QApplication::setFont(previous); }
    QFont previous;
};

// Allows for blending at edges: each channel may be off by up to 39 and the pixel must be nearly
// opaque. Against red (255, 0, 0), a pixel (220, 30, 30) with alpha 255 passes, while pure red at
// alpha 128 fails.
bool isColor(const QColor &pixel, const QColor &expected)
{
    return std::abs(pixel.red() - expected.red()) < 40 && std::abs(pixel.green() - expected.green()) < 40
           && std::abs(pixel.blue() - expected.blue()) < 40 && pixel.alpha() > 200;
}

int opaquePixelsIn(const QImage &image, const QRect &rect)
{
    // QRect's bottom() and right() are the last row and column inside it, hence the <= in both
    // loops: QRect(150, 86, 47, 14) covers x 150 … 196 and y 86 … 99. Parts of the rect outside
    // the image count as empty.
    int count = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            if (image.rect().contains(x, y) && image.pixelColor(x, y).alpha() > 0)
                ++count;
        }
    }
    return count;
}


TEST(HVGraphRowDrawingTests, HorizontalGridLinesAtMultiplesOfTheRange)
{
    EXPECT_TRUE(HVGraphHorizontalGridLines(0, 1500, 1000).empty()) << "2 · g above the extent";
    EXPECT_TRUE(HVGraphHorizontalGridLines(0, 5000, 0).empty());
    // The start of the extent gets no line: 0 … 5000 gives 1000, 2000, 3000, 4000 and 5000, the
    // last one on the end itself.
    const std::vector<HVGraphGridLine> lines = HVGraphHorizontalGridLines(0, 5000, 1000);
    ASSERT_EQ(lines.size(), 5u);
    std::vector<double> majors;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].value, 1000.0 * double(i + 1));
        if (lines[i].major)
            majors.push_back(lines[i].value);
    }
    // 4000 is a minor line although it is a multiple of 2000.
    EXPECT_EQ(majors, (std::vector<double>{2000, 5000}));

    // Drawn: wide major lines in the primary colour, thin ones in the secondary colour.
    FixedFontScope font;
    HVGraphSampleOwner owner;
    // The samples 0 and 5000 span a width of 500, so one point stands for 10 units: the line at
    // 2000 falls on x 200, the one at 1000 on x 100.
    owner.sortedData = {samplePoint(0, 1), samplePoint(5000, 2)};
    auto grid = ownedRow(owner, HVGraphRowTypeHorizontalGrid, CGRectMake(0, 0, 500, 100));
    grid->setPrimaryGridRange(1000);
    grid->setVerticalRangeFrom(0, 2);
    YUpCanvas canvas(500, 100);
    canvas.draw([&](QPainter &painter) {
        const auto context = UXGraphicsContext::initWithCGContext(&painter, nullptr, true);
        grid->drawInRect(CGRectMake(0, 0, 500, 100), context.get());
    });
    EXPECT_TRUE(isColor(canvas.pixel(200, 50), Qt::red)) << "major at 2000";
    EXPECT_TRUE(isColor(canvas.pixel(201, 50), Qt::red)) << "three points wide";
    EXPECT_TRUE(isColor(canvas.pixel(100, 50), Qt::blue)) << "minor at 1000";
    // Two points beside the minor line is already blank, so it is thinner than the labels'
    // neighbouring major line could be mistaken for.
    EXPECT_EQ(canvas.pixel(102, 50).alpha(), 0);
    // Both label rects stop a few pixels short of their line, at x 196 and x 96, so that the ink
    // of the line itself is not counted as a label.
    EXPECT_GT(opaquePixelsIn(canvas.image, QRect(150, 86, 47, 14)), 0) << "label left of the major line";
    EXPECT_EQ(opaquePixelsIn(canvas.image, QRect(52, 86, 45, 14)), 0) << "no label at a minor line";
}

TEST(HVGraphRowDrawingTests, VerticalGridStepsAreEvenAndAtLeastEightPointsApart)
{
    // A spread of 6.5 ranges gives 7 steps, raised to 8, halved to 4 in a rect 40 high.
    EXPECT_EQ(HVGraphVerticalGridStepCount(6.5, 1, 40), 4);
    // With 400 points of height the 8 steps are 50 apart and need no halving.
    EXPECT_EQ(HVGraphVerticalGridStepCount(6.5, 1, 400), 8);
    // Halving ends at two steps: four would be 2 points apart, two are still only 4 apart, yet the
    // count does not fall to one.
    EXPECT_EQ(HVGraphVerticalGridStepCount(4, 1, 8), 2);
    // A range of 0 must give no steps instead of a division by zero, and a spread of 0 has nothing
    // to divide.
    EXPECT_EQ(HVGraphVerticalGridStepCount(4, 0, 400), 0);
    EXPECT_EQ(HVGraphVerticalGridStepCount(0, 1, 400), 0);
}

TEST(HVGraphRowDrawingTests, VerticalGridDrawsItsHalvedStepsRightOfTheLabels)
{
    // 0 … 65 in steps of 10: 7 steps, raised to 8, halved to 4 in a rect 40 high: five lines.
    FixedFontScope font;
    HVGraphSampleOwner owner;
    owner.sortedData = {samplePoint(0, 0), samplePoint(10, 65)};
    // The row keeps 1.5 points of its height out of the scale, so 41.5 leaves the 40 that the
    // halving needs.
    auto grid = ownedRow(owner, HVGraphRowTypeVerticalGrid, CGRectMake(0, 0, 300, 41.5));
    grid->setVerticalRangeFrom(0, 65);
    grid->setPrimaryGridRange(10);
    YUpCanvas canvas(300, 60);
    canvas.draw([&](QPainter &painter) {
        const auto context = UXGraphicsContext::initWithCGContext(&painter, nullptr, true);
        grid->drawInRect(CGRectMake(0, 0, 300, 60), context.get());
    });
    // Walks up one column right of the labels and counts runs of inked pixels, so a line that
    // touches two pixel rows still counts once. Four steps have five lines, as both ends are
    // drawn.
    int lines = 0;
    bool inLine = false;
    for (int y = 0; y < 60; ++y) {
        const bool drawn = canvas.pixel(250, y).alpha() > 0;
        if (drawn && !inLine)
            ++lines;
        inLine = drawn;
    }
    EXPECT_EQ(lines, 5);
    EXPECT_EQ(canvas.pixel(1, 20).alpha(), 0) << "the lines start right of the widest label";
    EXPECT_GT(opaquePixelsIn(canvas.image, QRect(0, 0, 30, 60)), 0) << "labels at the left edge";

    // A grid range of 0 (or a flat row) draws nothing rather than dividing by it.
    grid->setPrimaryGridRange(0);
    // A fresh canvas is needed, because the first one still holds the lines drawn above.
    YUpCanvas empty(300, 60);
    empty.draw([&](QPainter &painter) {
        const auto context = UXGraphicsContext::initWithCGContext(&painter, nullptr, true);
        grid->drawInRect(CGRectMake(0, 0, 300, 60), context.get());
    });
    EXPECT_EQ(opaquePixelsIn(empty.image, QRect(0, 0, 300, 60)), 0);
}

TEST(HVGraphRowDrawingTests, SolidLineLayerFillsBelowAndStrokesTheLine)
{
    HVGraphSampleOwner owner;
    owner.scale = 2;
    // A constant 50 in the range 0 … 100, on a scale 100 points high, puts the line at y 50 across
    // the whole width.
    owner.sortedData = HVGraphSampleSeries(50, [](std::size_t) { return 50.0; });
    auto row = ownedRow(owner, HVGraphRowTypeLineSolid, CGRectMake(0, 0, 200, 101.5));
    row->setVerticalRangeFrom(0, 100);
    row->reloadData(true);
    // Marks the layer as out of date; the update below is what draws the image.
    row->setNeedsDisplay();
    ASSERT_TRUE(row->usesLayer());
    ASSERT_TRUE(row->needsUpdateLayer());
    row->updateLayer();
    ASSERT_TRUE(row->layer().hasImage());
    EXPECT_EQ(row->layer().image().devicePixelRatio(), 2);
    // 200 points at two pixels each.
    EXPECT_EQ(row->layer().image().width(), 400);

    YUpCanvas canvas(200, 102);
    canvas.draw([&](QPainter &painter) { EXPECT_TRUE(row->drawLayerImageInContext(&painter)); });
    EXPECT_TRUE(isColor(canvas.pixel(100, 20), Qt::blue)) << "filled below the line";
    // The line at 50 covers 49.25 … 50.75: whole device rows of the image at twice the scale.
    const QImage &image = row->layer().image();
    // These are device pixels of the layer image: x 200 is point 100, and rows are counted from
    // the top, so 160 lies in the fill below the line.
    EXPECT_TRUE(isColor(image.pixelColor(200, 103), Qt::red)) << "the line at 50";
    EXPECT_TRUE(isColor(image.pixelColor(200, 160), Qt::blue));
    // At one pixel per point the edges of the 1.5-point line blend with what is next to it, so
    // only a strong red is asked for, not the pure colour.
    EXPECT_GT(canvas.pixel(100, 50).red(), 150);
    EXPECT_EQ(canvas.pixel(100, 80).alpha(), 0) << "nothing above";

    // Invalidated, the old image stays shown until the new one is drawn.
    const unsigned generation = row->layer().generation();
    row->invalidateDisplay();
    EXPECT_TRUE(row->needsUpdateLayer());
    EXPECT_TRUE(row->layer().hasOldImage());
    YUpCanvas again(200, 102);
    again.draw([&](QPainter &painter) { EXPECT_TRUE(row->drawLayerImageInContext(&painter)); });
    EXPECT_GT(again.pixel(100, 50).red(), 150);
    // The order is invalidate, request display, update: only after the update is the old image let
    // go.
    row->setNeedsDisplay();
    row->updateLayer();
    EXPECT_GT(row->layer().generation(), generation);
    EXPECT_FALSE(row->layer().hasOldImage());
    row->removeLayer();
    YUpCanvas none(200, 102);
    // Without a layer the row reports that it has drawn nothing, so a caller can tell this from a
    // successful copy.
    none.draw([&](QPainter &painter) { EXPECT_FALSE(row->drawLayerImageInContext(&painter)); });
}

TEST(HVGraphRowDrawingTests, MarkerLayerStartsAfreshAndLeavesVoidValuesUnlabelled)
{
    FixedFontScope font;
    HVGraphSampleOwner owner;
    owner.sortedData = {samplePoint(0, 10), samplePoint(50, 20), samplePoint(100, -1)};
    auto row = ownedRow(owner, HVGraphRowTypeVerticalGridMarkers, CGRectMake(0, 0, 300, 100));
    // The range starts at -1, so the third sample would fit on the scale; only the void value set
    // next marks it as missing.
    row->setVerticalRangeFrom(-1, 30);
    row->setVerticalVoidValue(-1);
    row->setHorizontalCompressionRule(3);
    row->reloadData(true);
    row->setNeedsDisplay();
    row->updateLayer();
    // A deep copy, so the second drawing into the layer cannot alter the picture it is compared
    // with.
    const QImage first = row->layer().image().copy();
    row->invalidateDisplay();
    row->setNeedsDisplay();
    row->updateLayer();
    EXPECT_EQ(row->layer().image(), first) << "labels of an earlier drawing are not drawn over again";
    // Rules out that the two images are equal merely because both are blank.
    EXPECT_GT(opaquePixelsIn(first, QRect(0, 0, 300, 100)), 0);
}

TEST(HVGraphRowDrawingTests, LegendSwatchAndLabelAlignment)
{
    FixedFontScope font;
    HVGraphSampleOwner owner;
    auto range = ownedRow(owner, HVGraphRowTypeVerticalRange, CGRectMake(0, 0, 100, 100));
    YUpCanvas swatch(40, 20);
    swatch.draw([&](QPainter &painter) {
        // The legend drawing takes no context argument and paints into the current one. The scope
        // makes the painter's context current until the end of this block.
        platform::GraphicsContext::Scope current(
            platform::GraphicsContext::graphicsContextWithCGContext(&painter, false));
        range->drawLabelLegend(CGRectMake(0, 0, 40, 20));
    });
    // From 5 below to 2 above the middle (10).
    EXPECT_GT(swatch.pixel(20, 8).alpha(), 0);
    // The swatch spans y 5 … 12, so 8 is inside it while 3 and 14 are outside.
    EXPECT_EQ(swatch.pixel(20, 3).alpha(), 0);
    EXPECT_EQ(swatch.pixel(20, 14).alpha(), 0);

    // Alignment 1 centres, 2 aligns right, anything else left.
    struct Case
    {
        int alignment;
        int inkFrom;
        int inkTo;
    };
    // Each ink rect is 40 wide in a label rect of 200; centred text lies around x 100, hence 80 …
    // 120. The 7 stands for the values without a meaning of their own.
    for (const Case &c : {Case{0, 0, 40}, Case{1, 80, 120}, Case{2, 160, 200}, Case{7, 0, 40}}) {
        YUpCanvas canvas(200, 20);
        canvas.draw([&](QPainter &painter) {
            const auto context = UXGraphicsContext::initWithCGContext(&painter, nullptr, true);
            range->drawLabelString(QStringLiteral("88"), c.alignment, CGRectMake(0, 0, 200, 14), context.get());
        });
        EXPECT_GT(opaquePixelsIn(canvas.image, QRect(c.inkFrom, 0, c.inkTo - c.inkFrom, 20)), 0) << c.alignment;
        // Equal counts for the whole canvas and the expected rect mean that no ink lies anywhere
        // else.
        EXPECT_EQ(opaquePixelsIn(canvas.image, QRect(0, 0, 200, 20)),
                  opaquePixelsIn(canvas.image, QRect(c.inkFrom, 0, c.inkTo - c.inkFrom, 20)))
            << c.alignment;
    }
}

TEST(HVGraphRowDrawingTests, SelectionAndRangeDrawIntoTheContext)
{
    HVGraphSampleOwner owner;
    // Location and length are fractions of the width: 0.25 and 0.5 of 400 points put the lines at
    // x 100 and x 300.
    owner.selection = HVFloatRange::floatRangeWithLocation(0.25, 0.5);
    auto selection = ownedRow(owner, HVGraphRowTypeSelection, CGRectMake(0, 0, 400, 100));
    selection->setSecondaryColor(QColor(0, 0, 0, 90));
    selection->updateForSelectionRange(owner.selection);
    YUpCanvas canvas(400, 100);
    canvas.draw([&](QPainter &painter) {
        const auto context = UXGraphicsContext::initWithCGContext(&painter, nullptr, true);
        selection->drawInRect(CGRectMake(0, 0, 400, 100), context.get());
    });
    // x 50 lies before the start of the selection and must stay untouched.
    EXPECT_EQ(canvas.pixel(50, 50).alpha(), 0);
    EXPECT_GT(canvas.pixel(200, 50).alpha(), 60) << "filled between the lines";
    EXPECT_GT(canvas.pixel(100, 50).alpha(), 200) << "the line at the start";
}

} // namespace HVGraphRowDrawingTests
