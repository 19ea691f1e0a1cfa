/*
 * Checks the data side of a graph row: extents and medians, the mapping from data to screen, hit
 * testing, void values, selections, value strings and display points. Most of it runs on a
 * RowFixture, whose delegate gives no strings or display points until a test sets a callback;
 * rules that need no view use a bare row. Setting fixed vertical bounds pins the y scale, so that
 * expected points can be worked out by hand from the x extent, the bounds and the rect. Display
 * points are kept once fetched, so a changed delegate answer is preceded by a flush.
 */
#include "Graph2TestSupport.h"

#include "HVDataAnalyser.h"

#include "Platform/Foundation/Exception.h"

#include <gtest/gtest.h>

using namespace Graph2TestSupport;

namespace HVGraph2RowTests {

// A view (not shown) with one row of the type over its own data, drawn into the rect.
struct RowFixture
{
    // The view is neither shown nor laid out. Hit tests take no rect of their own, so the draw
    // rect set here is what their screen points refer to.
    explicit RowFixture(const platform::ObjectList &data, int type = HVGraph2RowTypeArea,
                        const CGRect &rect = CGRectMake(0, 0, 100, 100))
    {
        view = std::make_unique<HVGraph2View>();
        view->setDelegate(&delegate);
        row = addRow(view.get(), type, QStringLiteral("row"), data);
        row->setDrawRect(rect);
    }
    // The view is disposed while the row and the delegate still exist.
    ~RowFixture() { view->dispose(); }
    // Declared before the view and therefore destroyed after it, since the view is given its
    // address.
    TestDelegate delegate;
    std::unique_ptr<HVGraph2View> view;
    std::shared_ptr<HVGraph2Row> row;
};

} // namespace HVGraph2RowTests

using namespace HVGraph2RowTests;

TEST(HVGraph2Row, NewRowHasNoExtentAndMapsNothing)
{
    auto row = HVGraph2Row::graphRowWithType(HVGraph2RowTypeLine, QStringLiteral("a"));
    // The empty extent is inverted, with the minimum above the maximum, which no real data can
    // produce.
    EXPECT_EQ(row->minValueForX(), 9999999.999999);
    EXPECT_EQ(row->maxValueForX(), -9999999.999999);
    // Without data there is no scale, so the row answers a marker and not a point that could be
    // mistaken for a real one.
    EXPECT_EQ(row->transformedPointFor({1, 1}, CGRectMake(0, 0, 10, 10)), CGPointNotFound);
    EXPECT_TRUE(row->isInitialized());
    // A trend row gets its band colour.
    EXPECT_EQ(HVGraph2Row::graphRowWithType(HVGraph2RowTypeIntervalExtent, QStringLiteral("t"))->secondaryColor(),
              QColor::fromRgbF(0.3f, 0.3f, 0.3f, 0.1f));
}

TEST(HVGraph2Row, KeyValueAccessReachesOnlyThePropertyBag)
{
    auto row = HVGraph2Row::graphRowWithType(HVGraph2RowTypeLine, QStringLiteral("a"));
    row->setOptional(true);
    // Visibility and the optional flag are not in the bag, so reading them by key gives an invalid
    // variant even though the flag was just set.
    EXPECT_FALSE(row->valueForKey(QStringLiteral("visible")).isValid());
    EXPECT_FALSE(row->valueForKey(QStringLiteral("optional")).isValid());
    EXPECT_EQ(row->valueForKey(QStringLiteral("identifier")).toString(), QStringLiteral("a"));
    // The value comes first and the key second.
    row->setValueForKey(QStringLiteral("mine"), QStringLiteral("custom"));
    EXPECT_EQ(row->valueForKeyPath(QStringLiteral("custom")).toString(), QStringLiteral("mine"));
    // This setting does live in the bag, under a longer key than the setter's name suggests.
    row->setPrimaryGridRange(20);
    EXPECT_EQ(row->valueForKey(QStringLiteral("HVGraph2RowPrimaryGridRange")).toDouble(), 20);

    // A copy takes the bag and the settings that the copy rule names, not the bounds.
    row->setVerticalRangeFrom(1, 2);
    row->setVerticalHideDeviate(3);
    const auto copy = row->copy();
    EXPECT_EQ(copy->identifier(), QStringLiteral("a"));
    EXPECT_EQ(copy->primaryGridRange(), 20);
    // The flag is not in the bag, as the invalid read above shows, so copying the bag alone would
    // lose it.
    EXPECT_TRUE(copy->isOptional());
    EXPECT_EQ(copy->verticalHideDeviate(), 3);
    EXPECT_FALSE(copy->hasVerticalRange());
}

TEST(HVGraph2Row, FixedBoundsAreOrderedAndGiveTheirMidpoint)
{
    RowFixture fixture(series({1, 2, 3}, 1));
    // The bounds come in reverse order and lie outside the data's 1 to 3. The answers show that
    // they are sorted and take the place of the data's own values, with (10 + 20) / 2 = 15 as the
    // median.
    fixture.row->setVerticalRangeFrom(20, 10);
    EXPECT_EQ(fixture.row->verticalRangeLowerBounds(), 10);
    EXPECT_EQ(fixture.row->verticalRangeUpperBounds(), 20);
    EXPECT_EQ(fixture.row->medValueForY(), 15);
    EXPECT_EQ(fixture.row->minValueForY(), 10);
    EXPECT_EQ(fixture.row->maxValueForY(), 20);
}

TEST(HVGraph2Row, RangeFractionCentresTheBandOnTheMedian)
{
    // One point per interval: minimum 0, maximum 100, median (the mean of the interval medians) 10.
    RowFixture fixture(series({100, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 1));
    // With one point in each interval the interval medians are the values themselves, and their
    // mean is (100 + 9 * 0) / 10 = 10.
    fixture.row->setHorizontalCompressionRange(1, 1);
    fixture.row->setVerticalRange(0.8);
    const auto &row = fixture.row;
    // The mapping below rests on these three values. The minimum is 10 away from the median and
    // the maximum 90, so the nearer distance sets the band and the outlier 100 does not stretch
    // it.
    ASSERT_DOUBLE_EQ(row->minValueForY(), 0);
    ASSERT_DOUBLE_EQ(row->maxValueForY(), 100);
    ASSERT_DOUBLE_EQ(row->medValueForY(), 10);
    const CGRect rect = CGRectMake(0, 0, 90, 100);
    // The mapped y range is 0…20: the median plus and minus the nearer distance 10.
    EXPECT_DOUBLE_EQ(row->transformedPointFor({1, 0}, rect).y, 0);
    EXPECT_DOUBLE_EQ(row->transformedPointFor({1, 20}, rect).y, 100);
    // x runs from 1 to 10 over 90 points, 10 points a unit, so x 10 lands at (10 - 1) * 10.
    EXPECT_DOUBLE_EQ(row->transformedPointFor({10, 10}, rect).x, 90);
}

TEST(HVGraph2Row, MappingRules)
{
    RowFixture fixture(series({0, 10, 20, 50}, 1));
    const auto &row = fixture.row;
    row->setVerticalRangeFrom(0, 50);

    // Alignment 0 keeps the lowest 20 points free and uses the rest for the span.
    row->setVerticalAlignType(HVGraph2VerticalAlignMinimum);
    // The rect's origin is not zero, so a mapping that forgot the offset would fail. The lowest y
    // is 5 + 20 = 25; the other 100 points carry the span of 50, which puts the value 50 at 125.
    const CGRect rect = CGRectMake(10, 5, 30, 120);
    EXPECT_DOUBLE_EQ(row->transformedPointFor({1, 0}, rect).y, 25);
    EXPECT_DOUBLE_EQ(row->transformedPointFor({1, 50}, rect).y, 125);
    EXPECT_DOUBLE_EQ(row->transformedPointFor({1, 0}, rect).x, 10);

    // Rule 2 draws y to the scale of x times the value; rule 3 scales the fit.
    row->setVerticalAlignType(HVGraph2VerticalAlignRange);
    row->setVerticalExtendRule(HVGraph2VerticalExtentHorizontalScale, 2);
    // x spans 3 units on 30 points, 10 points a unit. Doubled, the value 1 rises 20 points above
    // the bottom, to y 25, whatever the rect's height is.
    EXPECT_DOUBLE_EQ(row->transformedPointFor({1, 1}, rect).y, 5 + 1 * (30.0 / 3) * 2);
    row->setVerticalExtendRule(HVGraph2VerticalExtentScaledFit, 0.5);
    // Half of the height 120 is 60, so the top value sits at 65; the row's screen height is the
    // same 60.
    EXPECT_DOUBLE_EQ(row->transformedPointFor({1, 50}, rect).y, 5 + 60);
    EXPECT_DOUBLE_EQ(row->screenHeightForRect(rect), 60);
}

TEST(HVGraph2Row, FlatSeriesAndSinglePointMapWithSpansOfOne)
{
    RowFixture fixture(series({7}, 5));
    const auto &row = fixture.row;
    row->setVerticalRangeFrom(7, 7);
    const CGRect rect = CGRectMake(0, 0, 40, 80);
    // x span max(1, 0), y span max(1, 0): no division by zero, the point sits at the bottom left.
    EXPECT_EQ(row->transformedPointFor({5, 7}, rect), CGPointMake(0, 0));
    // With both spans taken as 1, a point one unit further in x and y reaches the opposite corner.
    EXPECT_EQ(row->transformedPointFor({6, 8}, rect), CGPointMake(40, 80));
    // A flat series covers no height, yet the answer is 1 and not 0.
    EXPECT_EQ(row->screenHeightForRect(rect), 1);
}

TEST(HVGraph2Row, XKeepsDoublePrecision)
{
    // Distances of a long ride and dates: a float would merge these two.
    RowFixture fixture(series({1, 2}, 16777216.0));
    // 16777216 is 2 to the power of 24. From there on a float cannot hold odd whole numbers, so
    // 16777217 would turn into 16777216 and the extent would shrink to nothing.
    EXPECT_EQ(fixture.row->minValueForX(), 16777216.0);
    EXPECT_EQ(fixture.row->maxValueForX(), 16777217.0);
    EXPECT_EQ(fixture.row->dataPointForObject(point(16777217.0, 3)).x, 16777217.0);
}

TEST(HVGraph2Row, NearestObjectByScreenX)
{
    const platform::ObjectList one = {point(1, 5)};
    RowFixture single(one);
    single.row->setVerticalRangeFrom(0, 10);
    double distance = -1;
    // The lone object sits at screen x 0, and still answers for a pointer 80 points away. The
    // distance starts at -1, so a positive value shows that it was written.
    EXPECT_EQ(single.row->dataPointForScreenPoint({80, 0}, &distance), one.first());
    EXPECT_GT(distance, 0);

    // Of two objects the nearer answers wherever the pointer is.
    const platform::ObjectList two = {point(0, 1), point(10, 1)};
    // The objects map to screen x 0 and 100, so the answer changes at the middle, between 49 and
    // 51.
    RowFixture pair(two);
    pair.row->setVerticalRangeFrom(0, 10);
    // The distance pointer may be null when just the object is wanted.
    EXPECT_EQ(pair.row->dataPointForScreenPoint({10, 0}, nullptr), two.at(0));
    EXPECT_EQ(pair.row->dataPointForScreenPoint({49, 0}, nullptr), two.at(0));
    EXPECT_EQ(pair.row->dataPointForScreenPoint({51, 0}, nullptr), two.at(1));
    EXPECT_EQ(pair.row->dataPointForScreenPoint({95, 0}, nullptr), two.at(1));

    // Zones and the selection answer nothing and leave the distance alone.
    for (int type : {HVGraph2RowTypeVerticalRange, HVGraph2RowTypeSelection}) {
        // The row keeps its data and bounds, so the missing answer comes from the type alone.
        pair.row->setType(type);
        double untouched = -7;
        EXPECT_EQ(pair.row->dataPointForScreenPoint({10, 0}, &untouched), nullptr) << type;
        EXPECT_EQ(untouched, -7);
    }
}

TEST(HVGraph2Row, VoidValuesJoinTheirNeighbours)
{
    RowFixture fixture(series({1, -1, 3}, 1));
    const auto &row = fixture.row;
    row->setVerticalVoidValue(-1);
    row->setVerticalRangeFrom(0, 4);
    // Without the border the result holds just the valid objects: x 1 and 3 at the two edges,
    // joined directly across the void one.
    const std::vector<CGPoint> points = row->screenPointsForDataPoints(row->sortedDataPoints(), false);
    ASSERT_EQ(points.size(), 2u);
    EXPECT_DOUBLE_EQ(points[0].x, 0);
    EXPECT_DOUBLE_EQ(points[1].x, 100);
    // The void object stays among the sorted data points; it is left out only when screen points
    // are made.
    EXPECT_FALSE(row->isValidDataObject(row->sortedDataPoints().at(1)));

    // With the border the line reaches both edges.
    RowFixture inner(series({2, 2}, 1), HVGraph2RowTypeArea, CGRectMake(0, 0, 100, 50));
    inner.row->setVerticalRangeFrom(0, 4);
    inner.row->setDataPoints(series({2, 2}, 1));
    // The row's extent is 1 to 2, so the given point at 1.5 lands in the middle, at x 50. The
    // border adds one point at each edge, which makes three.
    const std::vector<CGPoint> bordered =
        inner.row->screenPointsForDataPoints({point(1.5, 2)}, true);
    ASSERT_EQ(bordered.size(), 3u);
    EXPECT_EQ(bordered.front().x, 0);
    EXPECT_EQ(bordered.back().x, 100);
}

TEST(HVGraph2Row, HideDeviateHidesNarrowSeries)
{
    RowFixture fixture(series({1, 2}, 1));
    const auto &row = fixture.row;
    row->setVerticalHideDeviate(5);
    // A span equal to the limit of 5 still hides the row; it has to be larger, such as 5.5.
    row->setVerticalRangeFrom(0, 5);
    EXPECT_FALSE(row->isVisible());
    row->setVerticalRangeFrom(0, 5.5);
    EXPECT_TRUE(row->isVisible());
    EXPECT_TRUE(row->isPrimaryType());
    // The row's type has not changed: being an overlay is enough to make it no longer primary.
    row->setIsOverlayRow(true);
    EXPECT_FALSE(row->isPrimaryType());
}

TEST(HVGraph2Row, SelectionRanges)
{
    const platform::ObjectList data = series({1, 2, 3, 4, 5}, 1);
    RowFixture fixture(data, HVGraph2RowTypeSelection);
    const auto &row = fixture.row;
    EXPECT_FALSE(row->isVisible()) << "a selection row without selection";

    // A range needs two end objects, so a list of one is taken as no selection. A single selection
    // names the same object twice.
    row->setSelectionRange({data.at(2)});
    EXPECT_FALSE(row->hasSelection()) << "one object clears";
    row->setSelectionRange({data.at(2), data.at(2)});
    EXPECT_TRUE(row->hasSingleSelection());
    EXPECT_EQ(row->dataObjectsForSelectionRange(), platform::ObjectList{data.at(2)});
    EXPECT_TRUE(row->isVisible());

    // In any order, the objects of smallest and largest x; the run between them.
    EXPECT_TRUE(row->updateSelectionWithSelectedDataObjects({data.at(3), data.at(0), data.at(1)}));
    // Only the two ends are stored, so the object at index 1 is dropped here.
    EXPECT_EQ(row->selectionRange(), (platform::ObjectList{data.at(0), data.at(3)}));
    EXPECT_FALSE(row->hasSingleSelection());
    // The run is filled from the row's data, so it also holds the object at index 2, which was
    // never passed in.
    EXPECT_EQ(row->dataObjectsForSelectionRange(), data.mid(0, 4));
    // The setter accepts the ends in reverse order, and the run still comes out by ascending x,
    // from index 1 to 4.
    row->setSelectionRange({data.at(4), data.at(1)});
    EXPECT_EQ(row->dataObjectsForSelectionRange(), data.mid(1, 4));

    // The answer tells whether the selection changed: the first call clears it, the second finds
    // nothing left to clear.
    EXPECT_TRUE(row->updateSelectionWithSelectedDataObjects({}));
    EXPECT_FALSE(row->updateSelectionWithSelectedDataObjects({}));
    EXPECT_TRUE(row->dataObjectsForSelectionRange().isEmpty());
}

TEST(HVGraph2Row, StringsFromDelegateFormatterOrWholeNumber)
{
    RowFixture fixture(series({1}, 1));
    const auto &row = fixture.row;
    // With neither a delegate answer nor a formatter, the value is rounded to a whole number.
    EXPECT_EQ(row->stringForDouble(12.6), QStringLiteral("13"));
    row->setLabelFormatter(std::make_shared<OneDecimalFormatter>());
    EXPECT_EQ(row->stringForDouble(12.64), QStringLiteral("12.6"));
    // The delegate is asked before the formatter. For 120 its string wins; for 12.64 it returns a
    // filled optional with a null string, which has to count as no answer, just as an empty
    // optional does.
    fixture.delegate.stringForDouble = [](double value) -> std::optional<QString> {
        return value > 100 ? std::optional(QStringLiteral("big")) : std::optional(QString());
    };
    EXPECT_EQ(row->stringForDouble(120), QStringLiteral("big"));
    EXPECT_EQ(row->stringForDouble(12.64), QStringLiteral("12.6")) << "a nil answer falls back";
}

TEST(HVGraph2Row, DisplayPointsStandForTheirObjects)
{
    const platform::ObjectList data = series({1, 2, 3}, 1);
    RowFixture fixture(data);
    const auto &row = fixture.row;
    row->setDisplayKeyPathForY(QStringLiteral("y"));
    fixture.delegate.displayPoints = [](const platform::ObjectList &objects, const QString &) {
        platform::ObjectList display;
        for (const auto &object : objects) {
            auto source = std::static_pointer_cast<HVGraphSamplePoint>(object);
            auto shown = point(source->x, source->y * 10);
            // The link back to the source object is what lets the row find one from the other in
            // both directions.
            shown->baseObject = object;
            display.append(shown);
        }
        return display;
    };
    ASSERT_EQ(row->sortedDataPoints().size(), 3);
    // The y values come from the display points: 3 * 10 = 30, not the data's own 3.
    EXPECT_EQ(row->sortedYValues().back(), 30);
    EXPECT_EQ(row->displayObjectForDataObject(data.at(1)), row->sortedDataPoints().at(1));
    row->setVerticalRangeFrom(0, 30);
    // Screen x 100 belongs to x 3, the last object.
    EXPECT_EQ(row->dataPointForScreenPoint({100, 0}, nullptr), data.at(2)) << "hits answer the data object";

    // An answer of the wrong length is a programming error.
    fixture.delegate.displayPoints = [](const platform::ObjectList &objects, const QString &) {
        auto shown = point(1, 1);
        shown->baseObject = objects.first();
        return platform::ObjectList{shown};
    };
    // The display points from the first delegate are kept, so they must be dropped before the row
    // asks again. It then gets one point for three objects and throws.
    row->flush();
    EXPECT_THROW(row->sortedDataPoints(), platform::InternalInconsistencyException);
}

TEST(HVGraph2Row, MissingXKeyPathIsAProgrammingError)
{
    // A bare row has no key paths, since addRow is what sets them for the fixtures.
    auto row = HVGraph2Row::graphRowWithType(HVGraph2RowTypeLine, QStringLiteral("a"));
    EXPECT_THROW(row->dataPointForObject(point(1, 1)), platform::InternalInconsistencyException);
}
