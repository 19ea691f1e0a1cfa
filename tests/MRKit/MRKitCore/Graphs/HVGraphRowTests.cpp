/*
 * Checks a graph row on its own, without a view: its properties, the mapping from data to view
 * points, hit testing, display objects, missing values, base rows and visibility. Most tests build
 * a row through lineRow, which gives it key paths, points and a 400 × 200 rect, and then fix the
 * vertical range so that expected positions follow from plain arithmetic. Data takes one path
 * throughout: points are sorted by x, their extents scale them into the draw rect, and the hit
 * test searches the resulting view x values. Tests that need an owner put an HVGraphSampleOwner on
 * the stack and swap its callbacks between expectations.
 */
#include "HVGraphBisection.h"
#include "HVGraphColumns.h"
#include "HVGraphRow.h"
#include "HVGraphSampleData.h"

#include "HVDebug.h"
#include "HVFloatRange.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace HVGraphRowTests {

// Collects what the kit reports through HVDebugBreak while the block runs.
QStringList reportsDuring(const std::function<void()> &block)
{
    // Only one stderr capture can be open at a time in GoogleTest, so the block must not start one
    // of its own.
    testing::internal::CaptureStderr();
    block();
    const QString output = QString::fromStdString(testing::internal::GetCapturedStderr());
    QStringList reports;
    for (const QString &line : output.split(QLatin1Char('\n'))) {
        // A report counts once per line that carries the marker; other output on stderr is
        // ignored.
        if (line.contains(QStringLiteral("#ensure failed")))
            reports.append(line);
    }
    return reports;
}

std::shared_ptr<HVGraphSamplePoint> point(double x, double y)
{
    return std::make_shared<HVGraphSamplePoint>(x, y);
}

// A line row over its own points, drawn into a rect 400 × 200 at the origin.
std::shared_ptr<HVGraphRow> lineRow(const platform::ObjectList &points, int type = HVGraphRowTypeLine)
{
    // No vertical range is set here. A test that checks y positions sets its own, otherwise the
    // extent comes from the data.
    auto row = HVGraphRow::graphRowWithType(type, QStringLiteral("row"));
    row->setKeyPathForX(QStringLiteral("x"), QStringLiteral("y"));
    row->setDataPoints(points);
    row->setDrawRect(CGRectMake(0, 0, 400, 200));
    return row;
}

// NaN is unequal to itself, so results are checked with std::isnan or by object identity, not with
// EXPECT_EQ on the value.
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();


TEST(HVGraphRowTests, PropertyBagAnswersNilForAbsentKeysAndForgetsNilValues)
{
    auto row = HVGraphRow::graphRowWithType(HVGraphRowTypeLine, QStringLiteral("speed"));
    EXPECT_FALSE(row->valueForKey(QStringLiteral("nothing")).isValid());
    row->setValueForKey(QStringLiteral("mine"), QStringLiteral("ownerEntry"));
    EXPECT_EQ(row->valueForKey(QStringLiteral("ownerEntry")).toString(), QStringLiteral("mine"));
    // Storing an invalid QVariant removes the key, so the bag holds no entry that merely reads as
    // nil.
    row->setValueForKey(QVariant(), QStringLiteral("ownerEntry"));
    EXPECT_FALSE(row->properties().contains(QStringLiteral("ownerEntry")));

    EXPECT_TRUE(row->hasIdentifier(QStringLiteral("speed")));
    EXPECT_EQ(row->valueForKey(QStringLiteral("identifier")).toString(), QStringLiteral("speed"));
    EXPECT_EQ(row->primaryGridRange(), 0);
    row->setPrimaryGridRange(250);
    // The grid range lives in the same bag under its own key, so the setter and valueForKey must
    // agree on the name.
    EXPECT_EQ(row->valueForKey(QStringLiteral("HVGraphRowPrimaryGridRange")).toDouble(), 250);

    auto trend = HVGraphRow::graphRowWithType(HVGraphRowTypeTrend, QStringLiteral("trend"));
    // QColor keeps its components as 16-bit integers, so 0.1 and 0.3 come back slightly rounded
    // and need a tolerance.
    EXPECT_NEAR(trend->secondaryColor().alphaF(), 0.1, 1e-3);
    EXPECT_NEAR(trend->secondaryColor().redF(), 0.3, 1e-3);

    auto selection = HVGraphRow::graphRowWithType(HVGraphRowTypeSelection, QStringLiteral("selection"));
    selection->setLabelTitle(QStringLiteral("Selection"));
    // A selection row has no label even with a title set, while the line row below gets one from
    // the title alone.
    EXPECT_FALSE(selection->hasLabel());
    row->setLabelTitle(QStringLiteral("Speed"));
    EXPECT_TRUE(row->hasLabel());
    EXPECT_TRUE(row->description().contains(QStringLiteral("speed")));
}

// Key paths are lent by the base row, but the display key path is not: it falls back to the row's
// y key path, which may itself come from the base.
TEST(HVGraphRowTests, DisplayKeyPathIsTheRowsOwnOrTheYKeyPath)
{
    auto base = lineRow({});
    base->setKeyPathForX(QStringLiteral("x"), QStringLiteral("y"));
    auto row = HVGraphRow::graphRowWithType(HVGraphRowTypeLine, QStringLiteral("dependent"));
    row->setBaseRow(base);
    EXPECT_EQ(row->keyPathForX(), QStringLiteral("x"));
    EXPECT_EQ(row->displayKeyPathForY(), QStringLiteral("y"));
    EXPECT_FALSE(row->hasDisplayValuesForY());
    base->setDisplayKeyPathForY(QStringLiteral("baseDisplay"));
    EXPECT_EQ(row->displayKeyPathForY(), QStringLiteral("y")) << "never the base row's display key path";
    row->setDisplayKeyPathForY(QStringLiteral("shown"));
    EXPECT_EQ(row->displayKeyPathForY(), QStringLiteral("shown"));
}

TEST(HVGraphRowTests, VerticalRangeGivesTheExtentWhateverTheData)
{
    auto row = lineRow({point(0, 500), point(10, -300)});
    // The bounds are given in reverse and still come out as 0 and 100. The data values 500 and
    // -300 lie outside and do not widen the range.
    row->setVerticalRangeFrom(100, 0);
    EXPECT_TRUE(row->hasVerticalRange());
    EXPECT_EQ(row->minValueForY(), 0);
    EXPECT_EQ(row->maxValueForY(), 100);
    EXPECT_EQ(row->medValueForY(), 50);
    // 0 … 100 over the height 200 − 1.5, the middle value in the middle.
    const CGPoint mid = row->transformedPointFor({5, 50}, row->drawRect());
    // The x extent is 0 … 10 from the data, so 5 lands at 5 / 10 × 400 = 200.
    EXPECT_DOUBLE_EQ(mid.x, 200);
    EXPECT_DOUBLE_EQ(mid.y, (200 - 1.5) / 2);
}

TEST(HVGraphRowTests, TransformDividesAShortExtentByOneAndAlignsToTheBottom)
{
    auto row = lineRow({point(0, 0), point(0.5, 10)});
    row->setVerticalRangeFrom(0, 10);
    // The height is 121.5 so that 120 points remain once the 1.5 is taken off.
    const CGRect rect = CGRectMake(10, 20, 100, 121.5);
    // The x extent is 0.5. Divided by 1, the value 0.5 lands at 60; divided by the true extent it
    // would land at the right edge, 110.
    EXPECT_DOUBLE_EQ(row->transformedPointFor({0.5, 0}, rect).x, 10 + 100 * 0.5) << "x extent below 1 divides by 1";
    EXPECT_DOUBLE_EQ(row->transformedPointFor({0, 10}, rect).y, 20 + 120);

    // Alignment 0 keeps a 20-point strip at the bottom.
    row->setVerticalAlignType(0);
    // The strip leaves 100 of the 120 points for the values, so 0 … 10 spans y 40 to 140 and the
    // top stays where it was.
    EXPECT_DOUBLE_EQ(row->transformedPointFor({0, 0}, rect).y, 20 + 20);
    EXPECT_DOUBLE_EQ(row->transformedPointFor({0, 10}, rect).y, 20 + 20 + 100);

    // Extent rule 2 takes the horizontal scale times the value.
    row->setVerticalAlignType(1);
    row->setVerticalExtendRule(2, 3.0);
    // The width 100 over an x extent counted as 1 gives a scale of 100, so the value 1 lands at 20
    // + 300 = 320. The rect ends at 141.5: this rule does not fit values to the height.
    EXPECT_DOUBLE_EQ(row->transformedPointFor({0, 1}, rect).y, 20 + 100 * 3.0);

    // The not-found marker passes through unscaled, so callers can compare the result with it.
    EXPECT_EQ(row->transformedPointFor(CGPointNotFound, rect), CGPointNotFound);
    EXPECT_EQ(row->transformedPointFor({notANumber, 1}, rect), CGPointNotFound) << "QPainter never sees NaN";
}

TEST(HVGraphRowTests, XIsReadInDoublePrecision)
{
    // Beyond 2^24 single precision would put both on one view x.
    const double far = 16777216.0 * 4;
    // The base is 2^26, where neighbouring floats are 8 apart and the three x values would
    // collapse into one. A double holds the added 0.25 exactly, which allows the exact comparison
    // at the end.
    auto row = lineRow({point(far, 1), point(far + 0.25, 2), point(far + 1, 3)});
    row->setVerticalRangeFrom(0, 3);
    const platform::ObjectList sorted = row->sortedDataPoints();
    ASSERT_EQ(sorted.size(), 3);
    const CGPoint first = row->viewPointForDataObject(sorted.at(0));
    const CGPoint second = row->viewPointForDataObject(sorted.at(1));
    EXPECT_DOUBLE_EQ(second.x - first.x, 100.0) << "0.25 of an extent of 1 over 400 points";
    EXPECT_EQ(row->dataPointForObject(sorted.at(1)).x, far + 0.25);
}

TEST(HVGraphRowTests, HitTestFindsTheNearestPointInX)
{
    // View x 0, 10, 20, 30, 40 on a 40-point-wide rect.
    platform::ObjectList points;
    // The x extent of 40 equals the rect's width set below, so view x and data x are the same
    // number.
    for (int i = 0; i < 5; ++i)
        points.append(point(i * 10, i));
    auto row = lineRow(points);
    row->setDrawRect(CGRectMake(0, 0, 40, 100));
    row->setVerticalRangeFrom(0, 4);

    struct Case
    {
        double vx;
        double expectedX;
    };
    // The cases cover both sides of a midpoint and positions beyond the ends: 14.9 is 4.9 from 10
    // and 5.1 from 20, while -5 and 100 settle on the first and last point.
    for (const Case &c : {Case{27, 30}, Case{22, 20}, Case{-5, 0}, Case{39, 40}, Case{100, 40}, Case{14.9, 10}}) {
        // Starts negative, so the check below fails if a hit leaves the distance unwritten.
        double distance = -1;
        const auto found = std::dynamic_pointer_cast<HVGraphSamplePoint>(row->dataPointForViewPoint({c.vx, 0}, &distance));
        ASSERT_TRUE(found) << c.vx;
        EXPECT_EQ(found->x, c.expectedX) << "view x " << c.vx;
        EXPECT_GE(distance, 0);
    }
    double distance = -1;
    // The point is chosen by x, but the distance covers both axes. The hit is the point at x 30,
    // whose y is 3 / 4 × 98.5 = 73.875, so the distance is 33.875.
    const auto hit = std::dynamic_pointer_cast<HVGraphSamplePoint>(row->dataPointForViewPoint({30, 40}, &distance));
    const CGPoint view = row->viewPointForDataObject(hit);
    EXPECT_DOUBLE_EQ(distance, std::hypot(view.x - 30, view.y - 40));
}

TEST(HVGraphRowTests, HitTestWithOneOrTwoPointsComparesBoth)
{
    auto one = lineRow({point(5, 1)});
    one->setVerticalRangeFrom(0, 2);
    // One point has an x extent of 0, which is divided by 1 and puts it at view x 0. A pointer 300
    // points away still finds it, as there is no distance limit.
    EXPECT_TRUE(one->dataPointForViewPoint({300, 0}, nullptr));

    // Two points: the nearer of the two, wherever the pointer.
    const auto left = point(0, 1);
    const auto right = point(10, 1);
    auto two = lineRow({left, right});
    two->setVerticalRangeFrom(0, 2);
    // The points lie at view x 0 and 400. Comparing shared pointers checks that the very same
    // object is returned, not an equal one.
    EXPECT_EQ(two->dataPointForViewPoint({30, 0}, nullptr), left);
    EXPECT_EQ(two->dataPointForViewPoint({370, 0}, nullptr), right);

    // The bisection alone, over plain view x values.
    const double xs[] = {0, 10, 20, 30, 40};
    // The search asks for view x by index, so a caller can compute positions on demand instead of
    // filling an array first.
    const auto at = [&xs](std::size_t i) { return xs[i]; };
    EXPECT_EQ(HVGraphNearestIndexByBisection(5, 27, at), 3u);
    EXPECT_EQ(HVGraphNearestIndexByBisection(5, 22, at), 2u);
    EXPECT_EQ(HVGraphNearestIndexByBisection(2, 2, at), 0u);
    EXPECT_EQ(HVGraphNearestIndexByBisection(2, 8, at), 1u);
    // With a count of zero there is no index to give, and callers have to check for NSNotFound
    // before using the result.
    EXPECT_EQ(HVGraphNearestIndexByBisection(0, 8, at), NSNotFound);
}

TEST(HVGraphRowTests, HitTestSkipsRangeAndSelectionRowsAndRowsWithoutData)
{
    double distance = 77;
    auto empty = lineRow({});
    EXPECT_FALSE(empty->dataPointForViewPoint({10, 10}, &distance));
    EXPECT_EQ(distance, 77) << "the distance is written only for a hit";
    for (int type : {int(HVGraphRowTypeVerticalRange), int(HVGraphRowTypeSelection)}) {
        // These rows do have data, so the miss comes from their type and not from an empty list.
        auto row = lineRow({point(0, 1), point(1, 2)}, type);
        EXPECT_FALSE(row->dataPointForViewPoint({0, 0}, &distance)) << type;
    }
}

TEST(HVGraphRowTests, DisplayObjectsAnswerTheirBaseObjects)
{
    // The row is handed a plain pointer to the owner. The owner is declared first and is therefore
    // destroyed after the row.
    HVGraphSampleOwner owner;
    const auto a = point(0, 1);
    const auto b = point(10, 2);
    owner.sortedData = {a, b};
    owner.displayDataPoints = [](const HVGraphRow &, const platform::ObjectList &objects, const QString &keyPath) {
        EXPECT_EQ(keyPath, QStringLiteral("y"));
        platform::ObjectList display;
        for (const auto &object : objects) {
            const auto source = std::static_pointer_cast<HVGraphSamplePoint>(object);
            auto shown = std::make_shared<HVGraphSamplePoint>(source->x, source->y * 100);
            // This link leads a hit on a display object back to the object it stands for.
            shown->baseObject = object;
            display.append(shown);
        }
        return display;
    };
    auto row = HVGraphRow::graphRowWithType(HVGraphRowTypeLine, QStringLiteral("shown"));
    row->setOwner(&owner);
    row->setKeyPathForX(QStringLiteral("x"), QStringLiteral("y"));
    row->setDisplayKeyPathForY(QStringLiteral("y"));
    row->setDrawRect(CGRectMake(0, 0, 100, 100));
    row->setVerticalRangeFrom(0, 200);
    ASSERT_EQ(row->sortedDataPoints().size(), 2);
    // The row's y values are those of the display objects: 2 × 100 = 200.
    EXPECT_EQ(row->sortedYValues().back(), 200);
    // The display object of b lies at view x 100, 10 points from the pointer; the answer is b
    // itself, not its display object.
    EXPECT_EQ(row->dataPointForViewPoint({90, 0}, nullptr), b);
    const auto display = std::static_pointer_cast<HVGraphSamplePoint>(row->displayObjectForDataObject(a));
    ASSERT_TRUE(display);
    EXPECT_EQ(display->baseObject, a);
    // The lookup goes by identity: a new point with the same coordinates as a has no display
    // object.
    EXPECT_FALSE(row->displayObjectForDataObject(point(0, 1)));

    // A delegate that answers nothing leaves the row without data, and caches nothing.
    owner.displayDataPoints = nullptr;
    // The reads above have already filled the row, so it is flushed before the owner's changed
    // answer can show.
    row->flush();
    EXPECT_TRUE(row->sortedDataPoints().isEmpty());
}

// By x the order is 1, 2, 3, 4, then NaN. A missing or void y does not move an object in the
// order; it only makes the object invalid.
TEST(HVGraphRowTests, MissingValuesSortLastAndAreNotValid)
{
    const auto nanX = point(notANumber, 5);
    const auto infY = point(3, std::numeric_limits<double>::infinity());
    const auto voidY = point(2, -1);
    auto row = lineRow({nanX, point(4, 1), infY, voidY, point(1, 2)});
    // From here a y of exactly -1 stands for a missing value, which makes voidY invalid although
    // -1 is an ordinary number.
    row->setVerticalVoidValue(-1);
    const platform::ObjectList sorted = row->sortedDataPoints();
    ASSERT_EQ(sorted.size(), 5);
    EXPECT_EQ(sorted.last(), nanX);
    EXPECT_EQ(row->minValueForX(), 1);
    // The last object in the order has no x, so taking the extent's end from it would give NaN and
    // spoil the scaling.
    EXPECT_EQ(row->maxValueForX(), 4) << "the extent ends at the last object with an x";
    EXPECT_FALSE(row->isValidDataObject(nanX));
    EXPECT_FALSE(row->isValidDataObject(infY));
    EXPECT_FALSE(row->isValidDataObject(voidY));
    EXPECT_TRUE(row->isValidDataObject(sorted.first()));
    // Index 2 is infY, the object at x 3.
    EXPECT_TRUE(std::isnan(row->sortedYValues()[2])) << "infinite y reads as missing";

    // The sort helper keeps equal values in their order.
    const auto first = point(1, 0);
    const auto second = point(1, 1);
    // NaN compares false with everything, so a plain less-than would not give the sort a
    // consistent order. The object without x goes last although it came first.
    const platform::ObjectList byX = HVGraphSortedObjectsByKeyPath({nanX, first, second}, QStringLiteral("x"));
    EXPECT_EQ(byX, (platform::ObjectList{first, second, nanX}));
}

TEST(HVGraphRowTests, StringsComeFromTheDelegateTheFormatterOrAPlainNumber)
{
    HVGraphSampleOwner owner;
    auto row = HVGraphRow::graphRowWithType(HVGraphRowTypeLine, QStringLiteral("row"));
    row->setOwner(&owner);
    // Without a callback the number is rounded to a whole one.
    EXPECT_EQ(row->stringForDouble(12.6), QStringLiteral("13"));
    owner.stringForDouble = [](const HVGraphRow &, double value) -> std::optional<QString> {
        if (value > 100)
            return QStringLiteral("big");
        // An empty optional means the delegate has no text for this value, and the row falls back
        // to its own: 101 becomes "big", 7 stays "7".
        return std::nullopt;
    };
    EXPECT_EQ(row->stringForDouble(101), QStringLiteral("big"));
    EXPECT_EQ(row->stringForDouble(7), QStringLiteral("7"));
}

// A dependent row answers from its base row for key paths, extents, alignment and rect. The link
// has two sides, baseRow on the dependent and dependentRows on the base, and the end of the test
// checks that they are undone together.
TEST(HVGraphRowTests, BaseRowLendsKeyPathsExtentsAndGeometry)
{
    auto base = lineRow({point(0, 1), point(100, 2)});
    base->setVerticalRangeFrom(-10, 10);
    base->setVerticalAlignType(0);
    base->setVerticalExtendRule(3, 0.5);
    auto row = HVGraphRow::graphRowWithType(HVGraphRowTypeVerticalRange, QStringLiteral("dependent"));
    row->setBaseRow(base);
    EXPECT_EQ(row->baseRow(), base);
    EXPECT_EQ(row->verticalAlignType(), 0);
    EXPECT_EQ(row->verticalExtendRule(), 3);
    EXPECT_EQ(row->verticalExtendValue(), 0.5);
    EXPECT_EQ(base->dependentRows(), (QList<std::shared_ptr<HVGraphRow>>{row}));

    // The rect given to a dependent row does not take effect: drawRect goes on answering the base
    // row's.
    row->setDrawRect(CGRectMake(5, 5, 10, 10));
    EXPECT_EQ(row->drawRect(), base->drawRect());
    EXPECT_EQ(row->keyPathForY(), QStringLiteral("y"));
    EXPECT_EQ(row->minValueForX(), 0);
    EXPECT_EQ(row->maxValueForX(), 100);
    EXPECT_EQ(row->minValueForY(), -10);
    EXPECT_EQ(row->maxValueForY(), 10);
    // The row has no points of its own; the base row's data counts as its data.
    EXPECT_TRUE(row->hasData());

    // A second base row is reported and taken.
    auto other = lineRow({point(0, 1)});
    // Replacing a base row is treated as a mistake worth one report, yet the new base still takes
    // effect.
    const QStringList reports = reportsDuring([&] { row->setBaseRow(other); });
    EXPECT_EQ(reports.size(), 1);
    EXPECT_EQ(row->baseRow(), other);

    // A copy carries the entry without becoming a dependent.
    const auto copy = row->copy();
    EXPECT_EQ(copy->baseRow(), other);
    // Still one dependent after the copy: copying carries the reference to the base but does not
    // enter the copy in the base's list.
    EXPECT_EQ(other->dependentRows().size(), 1);
    EXPECT_EQ(copy->type(), HVGraphRowTypeVerticalRange);
    EXPECT_FALSE(copy->hasVerticalRange()) << "range bounds are not copied";

    // Clears the base of the rows in the list, which is why the unlisted copy keeps its own.
    other->removeAllDependentRows();
    EXPECT_FALSE(row->hasBaseRow());
    EXPECT_TRUE(other->dependentRows().isEmpty());
    EXPECT_TRUE(copy->hasBaseRow()) << "the copy was never registered";
}

TEST(HVGraphRowTests, VisibilityFollowsDeviateSelectionAndBaseRow)
{
    HVGraphSampleOwner owner;
    auto selection = HVGraphRow::graphRowWithType(HVGraphRowTypeSelection, QStringLiteral("selection"));
    selection->setOwner(&owner);
    EXPECT_FALSE(selection->isVisible()) << "no selection";
    // A selection of length 0 is a position and counts as a selection, so the row shows.
    owner.selection = HVFloatRange::floatRangeWithLocation(0.25, 0);
    EXPECT_TRUE(selection->isVisible());

    auto row = lineRow({point(0, 1), point(10, 2)}, HVGraphRowTypeLineSolid);
    row->setVerticalRangeFrom(0, 5);
    // The y extent has to be greater than this limit for the row to show: 5 > 5 fails, 5 > 4.9
    // holds.
    row->setVerticalHideDeviate(5);
    EXPECT_FALSE(row->isVisible()) << "extent 5 does not exceed 5";
    row->setVerticalHideDeviate(4.9);
    EXPECT_TRUE(row->isVisible());
    EXPECT_TRUE(row->isPrimaryType());
    // The overlay flag takes a row out of the primary ones even when its type is a primary type.
    row->setIsOverlayRow(true);
    EXPECT_FALSE(row->isPrimaryType());

    auto dependent = HVGraphRow::graphRowWithType(HVGraphRowTypeLine, QStringLiteral("dependent"));
    dependent->setBaseRow(row);
    // Opts in to following the base row, so hiding or reloading the base changes this row's
    // visibility too.
    dependent->setVisibleWithBaseRow(true);
    row->setVisible(false);
    EXPECT_FALSE(dependent->isVisible());
    row->reloadData(false);
    EXPECT_TRUE(row->isVisible()) << "reload shows the row again";
    EXPECT_TRUE(dependent->isVisible());
}

TEST(HVGraphRowTests, DisposedRowPlacesNothing)
{
    auto row = lineRow({point(0, 1), point(10, 2)});
    row->setVerticalRangeFrom(0, 2);
    // Taken before dispose, because the row has no data points to give afterwards.
    const auto object = row->sortedDataPoints().first();
    row->dispose();
    EXPECT_TRUE(row->isDisposed());
    // Lookups by object answer the zero point after dispose, while the transform below answers
    // not-found; callers have to tell the two apart.
    EXPECT_EQ(row->dataPointForObject(object), CGPointZero);
    EXPECT_EQ(row->viewPointForDataObject(object), CGPointZero);
    EXPECT_EQ(row->transformedPointFor({1, 1}, row->drawRect()), CGPointNotFound);
    EXPECT_FALSE(row->viewPointsForDataPoints({object}, false));
    EXPECT_TRUE(row->dataPoints().isEmpty());
}

} // namespace HVGraphRowTests
