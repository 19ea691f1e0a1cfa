/*
 * Checks the paths that graph rows compute from their samples, point by point and without drawing
 * any pixels. An owner supplies the samples and the selection; the row turns them into view
 * coordinates, thins them out and caches the result until it is invalidated. Short series are
 * compressed during the call, longer ones on a task queue that the tests drive with a manual
 * clock. After a change of the owner's data the row must be flushed, and after a change of the
 * selection it must be told the new range.
 */
#include "GraphRowTestSupport.h"

#include "HVCGPointPath.h"
#include "HVDataAnalyser.h"
#include "HVFloatRange.h"
#include "HVGraphViewPoints.h"

#include <gtest/gtest.h>

namespace HVGraphRowPathsTests {

using namespace GraphRowTestSupport;

TEST(HVGraphRowPathsTests, VerticalRangePercentageCentresTheScaleOnTheMedian)
{
    // One point per interval: minimum 0, maximum 100, median the mean of the values, 40.
    HVGraphSampleOwner owner;
    owner.sortedData = {samplePoint(0, 0), samplePoint(1, 100), samplePoint(2, 20), samplePoint(3, 40),
                        samplePoint(4, 40)};
    // 81.5 less the 1.5 points kept out of the scale leaves 80, so with a scale of 0 … 80 one unit
    // is one point.
    auto row = ownedRow(owner, HVGraphRowTypeLine, CGRectMake(0, 0, 100, 81.5));
    row->setHorizontalCompressionRange(1, 1);
    row->setVerticalRange(0.9);
    row->reloadData(true);
    ASSERT_TRUE(row->dataAnalyzer());
    EXPECT_DOUBLE_EQ(row->minValueForY(), 0);
    EXPECT_DOUBLE_EQ(row->maxValueForY(), 100);
    EXPECT_DOUBLE_EQ(row->medValueForY(), 40);
    EXPECT_TRUE(row->hasData());
    // The scale spans 0 … 80: 80 lands on the top of the 80-point band, 100 runs out of it.
    EXPECT_DOUBLE_EQ(row->transformedPointFor({0, 0}, row->drawRect()).y, 0);
    EXPECT_DOUBLE_EQ(row->transformedPointFor({0, 80}, row->drawRect()).y, 80);
    // The transformation does not clamp: a value above the scale gives a point above the band.
    EXPECT_DOUBLE_EQ(row->transformedPointFor({0, 100}, row->drawRect()).y, 100);
}

TEST(HVGraphRowPathsTests, UpToAHundredPointsAreCompressedAtOnce)
{
    ManualClockScope clock;
    HVGraphSampleOwner owner;
    // One hundred samples are the most that are still compressed within the call; the next test
    // uses one more to cross that limit.
    owner.sortedData = HVGraphSampleSeries(100, [](std::size_t i) { return double(i); });
    auto row = ownedRow(owner, HVGraphRowTypeLine, CGRectMake(0, 0, 99, 100));
    row->reloadData(true);
    row->setNeedsDisplay();
    const auto line = row->pointPathForLine();
    ASSERT_TRUE(line);
    EXPECT_FALSE(row->hasPendingCompression());
    EXPECT_EQ(line->count(), 2u) << "a straight series compresses to its two ends";
    // Asking for the path also settles the display request, so a getter call changes the row's
    // state here.
    EXPECT_FALSE(row->needsDisplay());
    // Compares pointers, not points: the very same path object has to come back.
    EXPECT_EQ(row->pointPathForLine(), line) << "cached until invalidated";
}

TEST(HVGraphRowPathsTests, LongerSeriesDrawAPreviewUntilTheQueueHasCompressedThem)
{
    ManualClockScope clock;
    HVGraphSampleOwner owner;
    owner.sortedData = HVGraphSampleSeries(101, [](std::size_t i) { return double(i); });
    auto row = ownedRow(owner, HVGraphRowTypeLine, CGRectMake(0, 0, 100, 100));
    row->reloadData(true);
    row->setNeedsDisplay();
    const auto preview = row->pointPathForLine();
    ASSERT_TRUE(preview);
    EXPECT_TRUE(row->hasPendingCompression());
    // The step is the count divided by 100 in whole numbers, so 101 samples give a step of 1 and
    // none is skipped.
    EXPECT_EQ(preview->count(), 101u) << "every point (101 / 100 = 1), uncompressed";

    // A second request while one waits does not queue another.
    row->setNeedsDisplay();
    EXPECT_EQ(row->pointPathForLine(), preview);

    // Runs queued work until the condition holds. Nothing is compressed before this call, which is
    // why the preview could be examined at leisure above.
    runTaskQueue(clock, [&] { return !row->hasPendingCompression(); });
    EXPECT_FALSE(row->hasPendingCompression());
    // The finished compression asks for a new drawing itself; otherwise the preview would stay on
    // show.
    EXPECT_TRUE(row->needsDisplay());
    const auto full = row->pointPathForLine();
    ASSERT_TRUE(full);
    EXPECT_EQ(full->count(), 2u);

    // A long series previews every k-th point.
    owner.sortedData = HVGraphSampleWave(1000);
    // The samples were replaced behind the row's back, and without the flush it would go on
    // returning the cached two-point path.
    row->flush();
    row->setNeedsDisplay();
    // 1000 / 100 gives a step of 10: the samples 0, 10 … 990 are 100 points, and the border point
    // makes 101.
    EXPECT_EQ(row->pointPathForLine()->count(), 101u) << "every 10th point and the border point at the right";
    row->dispose();
    EXPECT_FALSE(row->hasPendingCompression()) << "dispose cancels the pending compression";
}

TEST(HVGraphRowPathsTests, SeriesWithNothingToPlaceIsCompressedOnce)
{
    ManualClockScope clock;
    HVGraphSampleOwner owner;
    // 150 samples are enough to take the queued way, and each equals the void value set below, so
    // none can be placed.
    owner.sortedData = HVGraphSampleSeries(150, [](std::size_t) { return -1.0; });
    auto row = ownedRow(owner, HVGraphRowTypeLine, CGRectMake(0, 0, 100, 100));
    row->setVerticalVoidValue(-1);
    row->setVerticalRangeFrom(0, 10);
    row->reloadData(true);
    row->setNeedsDisplay();
    EXPECT_FALSE(row->pointPathForLine());
    // The missing preview does not prevent the queueing; only the finished run shows that there is
    // nothing to draw.
    EXPECT_TRUE(row->hasPendingCompression());
    runTaskQueue(clock, [&] { return !row->hasPendingCompression(); });
    // A null path is a final result here and has to be remembered as such, or each drawing would
    // start the work again.
    EXPECT_FALSE(row->pointPathForLine());
    EXPECT_FALSE(row->hasPendingCompression()) << "nothing is queued again at the next drawing";
}

TEST(HVGraphRowPathsTests, FlatSeriesDrawsALineButNoTrend)
{
    HVGraphSampleOwner owner;
    owner.sortedData = HVGraphSampleSeries(20, [](std::size_t) { return 7.0; });
    auto trend = ownedRow(owner, HVGraphRowTypeTrend, CGRectMake(0, 0, 200, 100));
    trend->reloadData(true);
    trend->setNeedsDisplay();
    // With all values at 7 there is no spread for a trend to show, so the result is a null path,
    // which callers must expect.
    EXPECT_FALSE(trend->pointPathForTrend());
    auto line = ownedRow(owner, HVGraphRowTypeLine, CGRectMake(0, 0, 200, 100));
    line->reloadData(true);
    line->setNeedsDisplay();
    EXPECT_TRUE(line->pointPathForLine());
}

TEST(HVGraphRowPathsTests, BorderPointsCarryTheEndsOutToTheEdges)
{
    HVGraphSampleOwner owner;
    owner.sortedData = {samplePoint(0, 1), samplePoint(10, 2)};
    // The samples 0 and 10 span the width of 100 from x 0.5, so they land on 0.5 and 100.5.
    auto row = ownedRow(owner, HVGraphRowTypeLine, CGRectMake(0.5, 0, 100, 100));
    row->setVerticalRangeFrom(0, 10);
    auto points = row->viewPointsForDataPoints(owner.sortedData, true);
    ASSERT_EQ(points->count(), 2u) << "first view x 0.5 gets no point at 0, the last lies beyond the width";
    EXPECT_DOUBLE_EQ(points->pointAtIndex(0).x, 0.5);

    // From x 5 the gap to the edge is wide enough: a point at 0 is put before the samples at 5 and
    // 105, which makes three. Every index after the border point moves up by one.
    row->setDrawRect(CGRectMake(5, 0, 100, 100));
    points = row->viewPointsForDataPoints(owner.sortedData, true);
    ASSERT_EQ(points->count(), 3u);
    EXPECT_DOUBLE_EQ(points->pointAtIndex(0).x, 0);
    EXPECT_DOUBLE_EQ(points->pointAtIndex(1).x, 5);
}

TEST(HVGraphRowPathsTests, LabelThinningKeepsTheValueTheRuleAsksFor)
{
    HVGraphSampleOwner owner;
    auto row = ownedRow(owner, HVGraphRowTypeLine, CGRectMake(0, 0, 400, 100));
    // The two points are 20 apart, too close for two labels under the rules 0, 1 and 2.
    const CGPoint points[] = {{0, 5}, {20, 9}};
    const auto path = HVCGPointPath::pointPathWithPoints(points, 2);
    struct Case
    {
        int rule;
        std::vector<double> keptY;
    };
    // Rule 2 keeps the greater value, 9. Rules 1 and 0 both keep 5, which is the smaller value and
    // the first one as well. Rule 3 keeps both labels.
    for (const Case &c : {Case{2, {9}}, Case{1, {5}}, Case{0, {5}}, Case{3, {5, 9}}}) {
        row->setHorizontalCompressionRule(c.rule);
        const auto thinned = row->compressLabelPoints(path);
        ASSERT_TRUE(thinned) << c.rule;
        ASSERT_EQ(thinned->count(), c.keptY.size()) << c.rule;
        for (std::size_t i = 0; i < c.keptY.size(); ++i)
            EXPECT_EQ(thinned->pointAtIndex(i).y, c.keptY[i]) << c.rule;
    }
}

TEST(HVGraphRowPathsTests, ResizeScalesPathsAndTheDrawRectOncePerPath)
{
    HVGraphSampleOwner owner;
    owner.sortedData = HVGraphSampleWave(50);
    auto row = ownedRow(owner, HVGraphRowTypeTrend, CGRectMake(0, 0, 100, 100));
    row->setHorizontalCompressionRange(5, 1);
    row->reloadData(true);
    row->setNeedsDisplay();
    const auto trend = row->pointPathForTrend();
    const auto band = row->pointPathForIntervalExtent();
    ASSERT_TRUE(trend);
    ASSERT_TRUE(band);
    // Taken as a copy before the resize, since the path it comes from may be scaled in place.
    const CGPoint before = trend->pointAtIndex(1);
    // The draw rect is scaled along with each path, so two cached paths apply the factors twice:
    // 100 · 2 · 2 = 400 wide and 100 · 0.5 · 0.5 = 25 high. Both paths are therefore requested
    // beforehand.
    row->resizeWithScaleSize({2, 0.5});
    EXPECT_EQ(row->primaryDrawPath()->pointAtIndex(1).x, before.x * 2);
    EXPECT_EQ(row->primaryDrawPath()->pointAtIndex(1).y, before.y * 0.5);
    EXPECT_EQ(row->drawRect().size.width, 400) << "once for the trend, once for the band";
    EXPECT_EQ(row->drawRect().size.height, 25);
}

TEST(HVGraphRowPathsTests, VerticalRangeLinesStandForTheBaseRowsBottomAndTop)
{
    HVGraphSampleOwner owner;
    owner.sortedData = {samplePoint(0, 10), samplePoint(10, 30), samplePoint(20, 20)};
    auto base = ownedRow(owner, HVGraphRowTypeLineSolid, CGRectMake(0, 0, 200, 101.5));
    base->reloadData(true);
    // Made directly and given no draw rect of its own: the width of 200 and the height of 100
    // expected below come from the base row.
    auto range = HVGraphRow::graphRowWithType(HVGraphRowTypeVerticalRange, QStringLiteral("range"));
    range->setOwner(&owner);
    range->setBaseRow(base);
    // The upper value lies far above the samples' 30, yet its line must land on the base row's top
    // at y 100 and not be placed to scale.
    range->setVerticalRangeFrom(0, 9999999.999999);
    range->setNeedsDisplay();
    const auto lines = range->pointPathForVerticalRange();
    ASSERT_TRUE(lines);
    // Two lines of two points each: 0 and 1 form the bottom line, 2 and 3 the top one.
    ASSERT_EQ(lines->count(), 4u);
    EXPECT_DOUBLE_EQ(lines->pointAtIndex(0).y, 0);
    EXPECT_DOUBLE_EQ(lines->pointAtIndex(2).y, 100);
    EXPECT_DOUBLE_EQ(lines->pointAtIndex(3).x, 200);
}

TEST(HVGraphRowPathsTests, SelectionPathHasTheLinesAtTheRangesEnds)
{
    HVGraphSampleOwner owner;
    auto row = ownedRow(owner, HVGraphRowTypeSelection, CGRectMake(0, 0, 400, 100));
    row->setNeedsDisplay();
    EXPECT_FALSE(row->pointPathForSelection()) << "no selection";

    // Start 0.25 · 400 = 100 and end (0.25 + 0.5) · 400 = 300; each end has a vertical line given
    // by its lower and upper point.
    owner.selection = HVFloatRange::floatRangeWithLocation(0.25, 0.5);
    row->updateForSelectionRange(owner.selection);
    auto path = row->pointPathForSelection();
    ASSERT_TRUE(path);
    ASSERT_EQ(path->count(), 4u);
    EXPECT_EQ(path->pointAtIndex(0), CGPointMake(100, 0));
    EXPECT_EQ(path->pointAtIndex(1), CGPointMake(100, 100));
    EXPECT_EQ(path->pointAtIndex(2), CGPointMake(300, 0));

    // A single position leaves room for the strip's pointer at the bottom.
    owner.selection = HVFloatRange::floatRangeWithLocation(0.5, 0);
    row->updateForSelectionRange(owner.selection);
    path = row->pointPathForSelection();
    // A length of 0 gives one line instead of two that coincide.
    ASSERT_EQ(path->count(), 2u);
    EXPECT_EQ(path->pointAtIndex(0), CGPointMake(200, 10.5));
    owner.stripOrientation = HVViewLayoutOrientationTop;
    row->updateForSelectionRange(owner.selection);
    // With the strip at the top the 10.5 points are taken from the upper end instead: 100 - 10.5 =
    // 89.5.
    EXPECT_EQ(row->pointPathForSelection()->pointAtIndex(1), CGPointMake(200, 89.5));
}

TEST(HVGraphRowPathsTests, SparseLineHidesMissingValues)
{
    HVGraphSampleOwner owner;
    owner.sortedData = {samplePoint(0, 5), samplePoint(1, 0), samplePoint(2, 6), samplePoint(3, -1),
                        samplePoint(4, 7)};
    auto row = ownedRow(owner, HVGraphRowTypeLine, CGRectMake(0, 0, 100, 100));
    row->setVerticalVoidValue(-1);
    row->setVerticalRangeFrom(0, 10);
    const auto sparse = row->pointPathForLineSparse();
    ASSERT_TRUE(sparse);
    ASSERT_EQ(sparse->count(), 5u);
    // The 0 counts as missing just like the void value -1, although it lies within the range.
    // Hidden points keep their place, so indexes still match the samples.
    EXPECT_TRUE(sparse->hiddenAtIndex(1));
    EXPECT_TRUE(sparse->hiddenAtIndex(3));
    EXPECT_FALSE(sparse->hiddenAtIndex(4));
    EXPECT_EQ(sparse->hiddenCount(), 2u);

    owner.sortedData = {samplePoint(0, 5), samplePoint(1, 0)};
    row->flush();
    EXPECT_FALSE(row->pointPathForLineSparse());
    // Asking for the path is what hides the row, so the visibility has to be checked after that
    // call.
    EXPECT_FALSE(row->isVisible()) << "one value is no line";
}

TEST(HVGraphRowPathsTests, PixelColumnsKeepTheirEndsAndExtremesInOrder)
{
    // Column 0 holds the first five points and keeps its first, highest, lowest and last: 5, 9, 1
    // and 3, dropping only the 4 at x 0.8. Column 1 has one point, which must not appear
    // repeatedly; column 2 keeps both ends though their heights are equal.
    const std::vector<CGPoint> points{{0.1, 5}, {0.5, 9}, {0.7, 1}, {0.8, 4}, {0.9, 3}, {1.2, 7}, {2.5, 2}, {2.6, 2}};
    const std::vector<CGPoint> reduced = HVGraphReduceToPixelColumns(points);
    const std::vector<CGPoint> expected{{0.1, 5}, {0.5, 9}, {0.7, 1}, {0.9, 3}, {1.2, 7}, {2.5, 2}, {2.6, 2}};
    EXPECT_EQ(reduced, expected);
    EXPECT_TRUE(HVGraphReduceToPixelColumns({}).empty());
}

} // namespace HVGraphRowPathsTests
