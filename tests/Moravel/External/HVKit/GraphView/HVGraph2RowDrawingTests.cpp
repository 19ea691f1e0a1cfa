/*
 * Checks what a graph row draws, as path geometry and as pixels. The tests build a DrawingFixture,
 * pin the vertical range, and then either read a bezier path or draw into a Canvas and sample it
 * with y counted from the bottom. Zones, selections and value grids are dependent rows that take
 * their scale from the fixture's base row. Paths are cached, so a test that changes a zone or
 * selection calls invalidateDisplay before it reads the path again.
 */
#include "Graph2TestSupport.h"

#include "HVGraphGrid.h"

#include "Platform/Foundation/Exception.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Graph2TestSupport;

namespace HVGraph2RowDrawingTests {

// A view (not shown) with a base row of the type over its own data in the rect.
struct DrawingFixture
{
    // The view is never laid out here, so the row gets its draw rect by hand. The two colours
    // differ so that a pixel can tell a line from a fill.
    DrawingFixture(const platform::ObjectList &data, int type, const CGRect &rect = CGRectMake(0, 0, 100, 100))
    {
        view = std::make_unique<HVGraph2View>();
        row = addRow(view.get(), type, QStringLiteral("row"), data);
        row->setPrimaryColor(Qt::red);
        row->setSecondaryColor(Qt::blue);
        row->setDrawRect(rect);
    }
    // The body runs before the members are destroyed, so the view is disposed while the row is
    // still held.
    ~DrawingFixture() { view->dispose(); }
    // A row of the type on the base row, added.
    std::shared_ptr<HVGraph2Row> dependent(int type, const QString &identifier)
    {
        // Unlike addRow, this sets neither key paths nor data: the new row has just its base row
        // to read them from.
        auto added = view->makeRowWithType(type, identifier);
        added->setBaseRow(row);
        added->setPrimaryColor(Qt::darkGreen);
        view->addRow(added);
        return added;
    }
    std::unique_ptr<HVGraph2View> view;
    std::shared_ptr<HVGraph2Row> row;
};

std::vector<CGPoint> pathPoints(const QPainterPath &path)
{
    // Every path element counts as a point, so a curve would add its control points as well. The
    // exact sizes expected below are for straight paths.
    std::vector<CGPoint> points;
    for (int i = 0; i < path.elementCount(); ++i)
        points.push_back({path.elementAt(i).x, path.elementAt(i).y});
    return points;
}

} // namespace HVGraph2RowDrawingTests

using namespace HVGraph2RowDrawingTests;

TEST(HVGraph2RowDrawing, ASingleScreenPointDrawsNoLine)
{
    // The second object is void: one screen point, and no border point after a void last object.
    DrawingFixture fixture({point(1, 5), point(2, -1)}, HVGraph2RowTypeLine);
    fixture.row->setVerticalVoidValue(-1);
    fixture.row->setVerticalRangeFrom(0, 10);
    EXPECT_FALSE(fixture.row->bezierPathForLine());
    Canvas canvas(100, 100);
    canvas.draw([&] { fixture.row->drawInRect(CGRectMake(0, 0, 100, 100)); });
    EXPECT_TRUE(canvas.inkRuns(0, 99).isEmpty());

    // Two valid objects make a line, bordered to the right edge, cached for the same layout.
    DrawingFixture two({point(1, 5), point(2, 5), point(3, -1)}, HVGraph2RowTypeLine, CGRectMake(0, 0, 200, 100));
    two.row->setVerticalVoidValue(-1);
    two.row->setVerticalRangeFrom(0, 10);
    const auto line = two.row->bezierPathForLine();
    ASSERT_TRUE(line);
    // One move and one line, so the path is a single segment.
    EXPECT_EQ(line->elementCount(), 2);
    // Asking for a redraw changes no layout, so a line must still be available afterwards.
    two.row->setNeedsDisplay();
    EXPECT_TRUE(two.row->bezierPathForLine());
}

TEST(HVGraph2RowDrawing, IntervalBandOnlyForSeriesThatVary)
{
    // 200 equal values have no spread, so there is no area for a band to cover, while the trend
    // line needs no spread.
    DrawingFixture flat(HVGraphSampleSeries(200, [](std::size_t) { return 5.0; }, 1.0), HVGraph2RowTypeIntervalExtent);
    flat.row->setHorizontalCompressionRange(10, 1);
    EXPECT_FALSE(flat.row->bezierPathForIntervalExtent());
    EXPECT_TRUE(flat.row->bezierPathForTrend()) << "the trend line stays";

    DrawingFixture wave(HVGraphSampleWave(400, 1.0), HVGraph2RowTypeIntervalExtent);
    wave.row->setHorizontalCompressionRange(20, 1);
    wave.row->setVerticalRange(0.8);
    const auto band = wave.row->bezierPathForIntervalExtent();
    ASSERT_TRUE(band);
    // A smoothed, closed outline: curves through the upper and the lower points.
    EXPECT_GT(band->elementCount(), 10);
    EXPECT_EQ(band->elementAt(band->elementCount() - 1).x, band->elementAt(0).x);
}

TEST(HVGraph2RowDrawing, ZoneEndsOpenAndClosed)
{
    DrawingFixture fixture(series({10, 20, 30, 40}, 1), HVGraph2RowTypeArea);
    fixture.row->setVerticalRangeFrom(10, 40);
    const auto zone = fixture.dependent(HVGraph2RowTypeVerticalRange, QStringLiteral("zone"));

    // 0 and the unset marker stand for the base row's minimum and maximum.
    zone->setVerticalRangeFrom(0, HVGraph2UnsetValue);
    auto path = zone->bezierPathForVerticalRange();
    ASSERT_TRUE(path);
    auto points = pathPoints(*path);
    // The outline starts on the lower bound, has its second point at the right edge and its third
    // on the upper bound.
    ASSERT_EQ(points.size(), 4u);
    EXPECT_DOUBLE_EQ(points[0].y, 0);
    EXPECT_DOUBLE_EQ(points[2].y, 100);
    EXPECT_DOUBLE_EQ(points[1].x, 100);

    zone->setVerticalRangeFrom(20, 30);
    // Without this the path cached for the bounds 0 and unset could be handed out again.
    zone->invalidateDisplay();
    points = pathPoints(*zone->bezierPathForVerticalRange());
    ASSERT_EQ(points.size(), 4u);
    // The base row maps 10 to 40 onto 100 points, so 20 lands at (20 - 10) / 30 * 100 = 33.3 and
    // 30 at 66.7.
    EXPECT_NEAR(points[0].y, 100.0 / 3, 1e-9);
    EXPECT_NEAR(points[2].y, 200.0 / 3, 1e-9);

    // An upper bound not above the lower one: a single line.
    zone->setVerticalRangeFrom(25, 25);
    zone->invalidateDisplay();
    EXPECT_EQ(pathPoints(*zone->bezierPathForVerticalRange()).size(), 2u);
}

TEST(HVGraph2RowDrawing, SelectionBarsStayInsideTheRow)
{
    const platform::ObjectList data = series({1, 2, 3, 4}, 1);
    DrawingFixture fixture(data, HVGraph2RowTypeArea);
    fixture.row->setVerticalRangeFrom(0, 5);
    const auto selection = fixture.dependent(HVGraph2RowTypeSelection, QStringLiteral("selection"));
    selection->setDrawRect(CGRectMake(0, 0, 100, 100));
    selection->setSecondaryColor(QColor::fromRgbF(0, 0, 0, 0.35f));

    // The first and last objects map to x 0 and 100, exactly the row's edges, so both bars have to
    // move inwards.
    selection->setSelectionRange({data.first(), data.last()});
    auto points = pathPoints(*selection->bezierPathForSelection());
    // Two bars with two end points each; the band between them is not part of this path.
    ASSERT_EQ(points.size(), 4u);
    EXPECT_EQ(points[0].x, 2) << "2 points in from the left edge";
    EXPECT_EQ(points[2].x, 99) << "1 point in from the right edge";

    // The band between the bars is filled with the secondary colour.
    Canvas canvas(100, 100);
    canvas.draw([&] { selection->drawInRect(CGRectMake(0, 0, 100, 100)); });
    // An opacity of 0.35 gives an alpha of 0.35 * 255, about 89.
    EXPECT_NEAR(canvas.pixel(50, 50).alpha(), 89, 2);

    // A single selection: one bar and no band.
    selection->setSelectionRange({data.at(1), data.at(1)});
    selection->invalidateDisplay();
    points = pathPoints(*selection->bezierPathForSelection());
    ASSERT_EQ(points.size(), 2u);
    // The chosen object has x 2 in a span of 1 to 4, so its bar stands at (2 - 1) / 3 * 100. That
    // is clear of both edges, and the bar is not moved.
    EXPECT_NEAR(points[0].x, 100.0 / 3, 1e-9);
    Canvas single(100, 100);
    single.draw([&] { selection->drawInRect(CGRectMake(0, 0, 100, 100)); });
    // x 70 lies well to the right of the bar, where a band would have left colour.
    EXPECT_EQ(single.pixel(70, 50).alpha(), 0);
}

TEST(HVGraph2RowDrawing, DistanceGridOfAtMostAHundredLines)
{
    EXPECT_TRUE(HVGraphHorizontalGridLines(0, 30, 20, 100).empty());
    // Step 10 over 2000 would give 200 lines; the list ends after the first hundred, at 1000,
    // instead of thinning them out over the whole span.
    const std::vector<HVGraphGridLine> lines = HVGraphHorizontalGridLines(0, 2000, 10, 100);
    ASSERT_EQ(lines.size(), 100u);
    EXPECT_EQ(lines.front().value, 10);
    EXPECT_EQ(lines.back().value, 1000);
    std::vector<double> majors;
    for (const auto &line : lines) {
        if (line.major)
            majors.push_back(line.value);
    }
    // At step 10 these are the 50th and the 100th line.
    EXPECT_EQ(majors, (std::vector<double>{500, 1000}));

    // Drawn: step 20 over a span of 30 draws nothing; step 10 over 2000 stops at 1000 (x 200).
    DrawingFixture narrow({point(0, 1), point(30, 2)}, HVGraph2RowTypeHorizontalGrid, CGRectMake(0, 0, 400, 100));
    narrow.row->setPrimaryGridRange(20);
    Canvas empty(400, 100);
    empty.draw([&] { narrow.row->drawInRect(CGRectMake(0, 0, 400, 100)); });
    EXPECT_TRUE(empty.inkRuns(0, 99).isEmpty());

    DrawingFixture wide({point(0, 1), point(2000, 2)}, HVGraph2RowTypeHorizontalGrid, CGRectMake(0, 0, 400, 100));
    wide.row->setPrimaryGridRange(10);
    Canvas canvas(400, 100);
    canvas.draw([&] { wide.row->drawInRect(CGRectMake(0, 0, 400, 100)); });
    const auto runs = canvas.inkRuns(50, 99, 1);
    ASSERT_FALSE(runs.isEmpty());
    // The last line, value 1000, stands at x 200; the bounds leave room for its width.
    EXPECT_LE(runs.last().second, 202);
    EXPECT_GE(runs.last().second, 199);
    // A step of 0 is a programming error.
    wide.row->setPrimaryGridRange(0);
    // The distance grid throws on a step of 0, whereas the value grid in the next test draws
    // nothing.
    EXPECT_THROW(wide.row->drawHorizontalGrid(), platform::InternalInconsistencyException);
}

TEST(HVGraph2RowDrawing, ValueGridHalvesItsStepsAndIgnoresAStepOfZero)
{
    DrawingFixture fixture(series({0, 100}, 1), HVGraph2RowTypeArea, CGRectMake(0, 0, 200, 100));
    fixture.row->setVerticalRangeFrom(0, 100);
    const auto grid = fixture.dependent(HVGraph2RowTypeVerticalGrid, QStringLiteral("grid"));
    // The step is changed on the same row further down, so the empty canvas is due to the 0 and
    // not to the setup.
    grid->setPrimaryGridRange(0);
    Canvas none(200, 100);
    none.draw([&] { grid->drawInRect(CGRectMake(0, 0, 200, 100)); });
    EXPECT_TRUE(none.inkRuns(0, 99).isEmpty()) << "a step of 0 draws nothing";

    // Step 10 over 100 in 100 points: 10 steps, odd halves stop at 10; lines every 10 points.
    grid->setPrimaryGridRange(10);
    Canvas canvas(200, 100);
    canvas.draw([&] { grid->drawInRect(CGRectMake(0, 0, 200, 100)); });
    // Values 0 to 100 on 100 points map one to one, so y 30 lies on a line. y 35 would carry ink
    // only if the step had been halved to 5.
    EXPECT_GT(canvas.pixel(150, 30).alpha(), 0);
    EXPECT_EQ(canvas.pixel(150, 35).alpha(), 0);
}

TEST(HVGraph2RowDrawing, MarkerLabelsKeepTheirDistanceByRule)
{
    DrawingFixture fixture(series({1, 2}, 1), HVGraph2RowTypeVerticalGridMarkers, CGRectMake(0, 0, 300, 100));
    const auto &row = fixture.row;
    struct Case
    {
        int rule;
        std::vector<CGPoint> expected;
    };
    const std::vector<CGPoint> input = {{0, 5}, {20, 3}, {100, 1}};
    // The labels at x 0 and 20 are too close, so one of them goes. The median rule keeps the
    // first, the minimum rule the one with the smaller y (3), the maximum rule the one with the
    // larger y (5). The label at 100 is far enough away to stay under each rule.
    for (const Case &c : {Case{HVGraph2CompressionMedian, {{0, 5}, {100, 1}}},
                          Case{HVGraph2CompressionMinimum, {{20, 3}, {100, 1}}},
                          Case{HVGraph2CompressionMaximum, {{0, 5}, {100, 1}}}}) {
        row->setHorizontalCompressionRule(c.rule);
        std::vector<CGPoint> points = input;
        // The list is changed in place, which is why each rule starts from a fresh copy of the
        // input.
        row->compressLabelPoints(points);
        EXPECT_EQ(points, c.expected) << "rule " << c.rule;
    }
    // A marker whose label would run over the right edge goes.
    std::vector<CGPoint> edge = {{0, 1}, {280, 1}};
    // The row is 300 points wide, so a label at 280 has just 20 points left.
    row->compressLabelPoints(edge);
    EXPECT_EQ(edge, (std::vector<CGPoint>{{0, 1}}));
}

TEST(HVGraph2RowDrawing, DotsOnlyWhereAnIntervalIsWiderThan14Points)
{
    DrawingFixture fixture(series({1, 9, 1, 9, 1, 9, 1, 9, 1, 9, 1}, 0), HVGraph2RowTypePointLine);
    const auto &row = fixture.row;
    row->setVerticalRangeFrom(0, 10);
    // x runs from 0 to 10 over 100 points, so an interval of 1 is 10 points wide, below the limit
    // of 14.
    row->setHorizontalCompressionRange(1, 1);
    EXPECT_DOUBLE_EQ(row->horizontalIntervalPixelWidth(), 10);
    Canvas thin(100, 100);
    thin.draw([&] { row->drawInRect(CGRectMake(0, 0, 100, 100)); });
    // The vertex at (10, 90): the line's colour, no white dot.
    EXPECT_NE(thin.pixel(10, 90), QColor(Qt::white));

    // An interval of 2 is 20 points wide, above the limit, so the vertices get their white dots.
    row->setHorizontalCompressionRange(2, 1);
    row->invalidateDisplay();
    EXPECT_DOUBLE_EQ(row->horizontalIntervalPixelWidth(), 20);
    Canvas dotted(100, 100);
    dotted.draw([&] { row->drawInRect(CGRectMake(0, 0, 100, 100)); });
    const CGPoint vertex = row->transformedPointFor({1, 9}, row->drawRect());
    EXPECT_EQ(dotted.pixel(vertex.x, vertex.y), QColor(Qt::white));
}

TEST(HVGraph2RowDrawing, AreaFillsDownToTheBottom)
{
    // The value 5 in a range of 0 to 10 puts the line at y 50; y 20 is then inside the fill and y
    // 80 above it.
    DrawingFixture fixture(series({5, 5, 5}, 1), HVGraph2RowTypeArea);
    fixture.row->setVerticalRangeFrom(0, 10);
    Canvas canvas(100, 100);
    canvas.draw([&] { fixture.row->drawInRect(CGRectMake(0, 0, 100, 100)); });
    EXPECT_EQ(canvas.pixel(50, 20), QColor(Qt::blue));
    // The line's edge may be blended, so the alpha has just a lower limit. Red and blue both lack
    // green, so their mixture has none either.
    EXPECT_GT(canvas.pixel(50, 50).alpha(), 150);
    EXPECT_EQ(canvas.pixel(50, 50).green(), 0) << "the line, red over the fill";
    EXPECT_EQ(canvas.pixel(50, 80).alpha(), 0);

    // A dirty rect that misses the row draws nothing.
    Canvas missed(100, 100);
    missed.draw([&] { fixture.row->drawInRect(CGRectMake(200, 200, 10, 10)); });
    EXPECT_TRUE(missed.inkRuns(0, 99).isEmpty());
}

TEST(HVGraph2RowDrawing, ZoneFillsItsBandFaintly)
{
    DrawingFixture fixture(series({0, 100}, 1), HVGraph2RowTypeArea);
    fixture.row->setVerticalRangeFrom(0, 100);
    const auto zone = fixture.dependent(HVGraph2RowTypeVerticalRange, QStringLiteral("zone"));
    zone->setPrimaryColor(Qt::red);
    zone->setVerticalRangeFrom(20, 60);
    Canvas canvas(100, 100);
    canvas.draw([&] { zone->drawInRect(CGRectMake(0, 0, 100, 100)); });
    // The zone covers y 20 to 60. An alpha of 13 out of 255 is an opacity of about 5 percent.
    EXPECT_NEAR(canvas.pixel(50, 40).alpha(), 13, 1);
    EXPECT_EQ(canvas.pixel(50, 80).alpha(), 0);
}

TEST(HVGraph2RowDrawing, LiveResizeScalesTheCachedPath)
{
    DrawingFixture fixture(series({0, 10}, 1), HVGraph2RowTypeLine);
    fixture.row->setVerticalRangeFrom(0, 10);
    // The line has to be built first, because the resize scales the path that is already cached.
    ASSERT_TRUE(fixture.row->bezierPathForLine());
    fixture.row->resizePathWithScaleSize(CGSizeMake(2, 0.5));
    const auto points = pathPoints(*fixture.row->primaryDrawPath());
    // The line ended at (100, 100), the largest x and y; the factors 2 and 0.5 take it to (200,
    // 50). The draw rect is scaled along with it, so path and rect still match.
    EXPECT_EQ(points.back(), CGPointMake(200, 50));
    EXPECT_EQ(fixture.row->drawRect(), CGRectMake(0, 0, 200, 50));
}
