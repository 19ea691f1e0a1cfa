/*
 * Checks layout arithmetic against small numbers worked out by hand. The first tests call free
 * functions that split, pad and align rectangles or insert a view into a parent with constraints.
 * The others set flow, padding and spacing on an HVViewLayout, let it place subviews, and compare
 * their geometry with the content size it returns. Wrong input is reported and still gives a
 * defined result, so those tests check both the report and the result.
 */
#include "OutputCapture.h"
#include "HVViewLayout.h"

#include "HVGeometry.h"
#include "UXBaseView.h"

#include <QLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace HVViewLayoutTests {

using outputcapture::capturedReports;

CGRect rect(double x, double y, double w, double h)
{
    return {{x, y}, {w, h}};
}

// A subview of a fixed size hint that counts the layout updates it is sent.
class SizedView : public QWidget, public HVViewLayoutView
{
public:
    // The view starts at the size of its hint. A later resize changes the actual size only, which
    // lets the last test tell the two apart.
    SizedView(QWidget *parent, int width, int height)
        : QWidget(parent)
        , _hint(width, height)
    {
        resize(width, height);
    }
    QSize sizeHint() const override { return _hint; }
    void updateLayout() override { ++updates; }
    int updates = 0;

private:
    QSize _hint;
};

// A subview whose height depends on the width it gets, as wrapping text does.
class WrappingView : public QWidget
{
public:
    using QWidget::QWidget;
    bool hasHeightForWidth() const override { return true; }
    // Whole-number division: a width of 100 gives a height of 20. The width must not be zero.
    int heightForWidth(int width) const override { return 2000 / width; }
};


TEST(HVViewLayoutFunctions, ColumnRectsSplitTheInsetRectAtTheRoundedFraction)
{
    CGRect left;
    CGRect right;
    // The inset of 10 leaves 180 × 80 at (10, 10). Half of 180 is 90, so the right column starts
    // at 10 + 90 = 100.
    HVViewLayoutGetColumRectsAtFraction(&left, &right, 0.5, 10, rect(0, 0, 200, 100));
    EXPECT_EQ(left, rect(10, 10, 90, 80));
    EXPECT_EQ(right, rect(100, 10, 90, 80));

    // 181 × 0.5 = 90.5 rounds to 91.
    HVViewLayoutGetColumRectsAtFraction(&left, &right, 0.5, 0, rect(0, 0, 181, 10));
    EXPECT_EQ(left, rect(0, 0, 91, 10));
    // The right column gets what is left, 181 − 91 = 90, so the two widths add up to the full
    // width in spite of the rounding.
    EXPECT_EQ(right, rect(91, 0, 90, 10));
}

TEST(HVViewLayoutFunctions, MissingOutputsAreReportedAndTheOtherIsStillWritten)
{
    CGRect right;
    const QString reports = capturedReports(
        [&] { HVViewLayoutGetColumRectsAtFraction(nullptr, &right, 0.25, 0, rect(0, 0, 100, 10)); });
    EXPECT_TRUE(reports.contains(QStringLiteral("#ensure failed for leftContentRect != nil"))) << reports.toStdString();
    // The left output is missing, but the right one is still computed: 100 × 0.25 = 25 is the
    // split, and 75 remain.
    EXPECT_EQ(right, rect(25, 0, 75, 10));

    CGRect slice;
    const QString divided = capturedReports(
        [&] { HVViewLayoutGetDividedRectFromEdge(&slice, nullptr, 0, 10, rect(0, 0, 100, 10)); });
    EXPECT_TRUE(divided.contains(QStringLiteral("#ensure failed for remainder != nil")));
    EXPECT_EQ(slice, rect(0, 0, 10, 10));
}

TEST(HVViewLayoutFunctions, DividedRectFromEachEdge)
{
    struct Row
    {
        int edge;
        double amount;
        CGRect slice;
        CGRect remainder;
    };
    // The rectangle covers x from 10 to 110 and y from 20 to 70. Edges 0 and 1 cut from the low x
    // and low y side, 2 and 3 from the opposite ones: edge 2 with 30 starts its slice at 110 − 30
    // = 80, edge 3 with 10 at 70 − 10 = 60.
    const Row rows[] = {
        {0, 30, rect(10, 20, 30, 50), rect(40, 20, 70, 50)},
        {1, 10, rect(10, 20, 100, 10), rect(10, 30, 100, 40)},
        {2, 30, rect(80, 20, 30, 50), rect(10, 20, 70, 50)},
        {3, 10, rect(10, 60, 100, 10), rect(10, 20, 100, 40)},
        // An amount beyond the extent takes all of it; a negative one nothing.
        {0, 500, rect(10, 20, 100, 50), rect(110, 20, 0, 50)},
        {3, -5, rect(10, 70, 100, 0), rect(10, 20, 100, 50)},
    };
    for (const Row &row : rows) {
        CGRect slice;
        CGRect remainder;
        HVViewLayoutGetDividedRectFromEdge(&slice, &remainder, row.edge, row.amount, rect(10, 20, 100, 50));
        EXPECT_EQ(slice, row.slice) << "edge " << row.edge << " amount " << row.amount;
        EXPECT_EQ(remainder, row.remainder) << "edge " << row.edge << " amount " << row.amount;
    }
}

TEST(HVViewLayoutFunctions, PaddedRectFromEachEdge)
{
    const CGRect r = rect(0, 0, 100, 50);
    // Padding takes 5 from one side only. The origin moves for edges 0 and 1; for 2 and 3 only the
    // extent shrinks.
    EXPECT_EQ(HVViewLayoutGetPaddedRectFromEdge(0, 5, r), rect(5, 0, 95, 50));
    EXPECT_EQ(HVViewLayoutGetPaddedRectFromEdge(2, 5, r), rect(0, 0, 95, 50));
    EXPECT_EQ(HVViewLayoutGetPaddedRectFromEdge(1, 5, r), rect(0, 5, 100, 45));
    EXPECT_EQ(HVViewLayoutGetPaddedRectFromEdge(3, 5, r), rect(0, 0, 100, 45));

    CGRect unchanged;
    const QString reports = capturedReports([&] { unchanged = HVViewLayoutGetPaddedRectFromEdge(7, 5, r); });
    EXPECT_TRUE(reports.contains(QStringLiteral("NOT YET IMPLEMENTED")));
    // An edge outside 0 to 3 is reported and the rectangle comes back as it was.
    EXPECT_EQ(unchanged, r);
}

TEST(HVViewLayoutFunctions, AlignedRectIsCutToTheBoundsAndPlacedAgainstTheEdge)
{
    const CGRect bounds = rect(0, 0, 100, 100);
    // Cut to the bounds' width, then clamped at the left edge.
    EXPECT_EQ(HVViewLayoutGetAlignedRect(2, bounds, rect(0, 0, 150, 20)), rect(0, 0, 100, 20));
    // The position passed in, (7, 7), is not used: x becomes 100 − 30 = 70 and y is that of the
    // bounds.
    EXPECT_EQ(HVViewLayoutGetAlignedRect(2, bounds, rect(7, 7, 30, 20)), rect(70, 0, 30, 20));
    // The lower end of the bounds is 10 + 100 = 110, so a height of 20 puts y at 90.
    EXPECT_EQ(HVViewLayoutGetAlignedRect(3, rect(10, 10, 100, 100), rect(0, 0, 30, 20)), rect(10, 90, 30, 20));
    EXPECT_EQ(HVViewLayoutGetAlignedRect(1, rect(10, 10, 100, 100), rect(0, 0, 30, 200)), rect(10, 10, 30, 100));

    CGRect left;
    // Edge 0 is reported but still placed: the rectangle moves to the corner of the bounds and
    // keeps its size.
    const QString validated = capturedReports([&] { left = HVViewLayoutGetAlignedRect(0, rect(5, 6, 100, 100), rect(50, 50, 30, 20)); });
    EXPECT_TRUE(validated.contains(QStringLiteral("NOT YET VALIDATED")));
    EXPECT_EQ(left, rect(5, 6, 30, 20));

    CGRect other;
    const QString unknown = capturedReports([&] { other = HVViewLayoutGetAlignedRect(9, bounds, rect(50, 50, 130, 20)); });
    EXPECT_TRUE(unknown.contains(QStringLiteral("NOT YET IMPLEMENTED")));
    // For an unknown edge the position stays, but the size is cut all the same: 130 becomes 100.
    EXPECT_EQ(other, rect(50, 50, 100, 20));
}

TEST(HVViewLayoutFunctions, CentredInsertionKeepsHalfTheFreeSpaceAsMargins)
{
    QWidget parent;
    parent.resize(300, 100);
    auto *view = new SizedView(nullptr, 100, 40);
    // The last argument chooses the mode: 1 centres the view, 0 fills the parent. Centring gives
    // two centre constraints, then two horizontal and two vertical margins, each half the free
    // space: (300 − 100) / 2 = 100 and (100 − 40) / 2 = 30.
    const platform::LayoutConstraintList constraints = HVViewLayoutInsertViewIntoView(view, &parent, 1);
    ASSERT_EQ(constraints.size(), 6u);
    EXPECT_EQ(view->parentWidget(), &parent);
    EXPECT_FALSE(platform::translatesAutoresizingMaskIntoConstraints(view));
    for (const auto &constraint : constraints)
        EXPECT_TRUE(constraint->isActive());
    EXPECT_EQ(constraints[0]->firstAttribute(), platform::LayoutAttribute::CenterX);
    EXPECT_EQ(constraints[1]->firstAttribute(), platform::LayoutAttribute::CenterY);
    // hm 100, vm 30, each as a least margin.
    EXPECT_EQ(constraints[2]->constant(), 100);
    EXPECT_EQ(constraints[2]->relation(), platform::LayoutRelation::GreaterThanOrEqual);
    EXPECT_EQ(constraints[3]->constant(), 100);
    EXPECT_EQ(constraints[4]->constant(), 30);
    EXPECT_EQ(constraints[5]->constant(), 30);

    parent.show();
    // Qt runs layouts lazily. Activating the layout here places the view at once, so its geometry
    // can be read without an event loop.
    parent.layout()->activate();
    EXPECT_EQ(view->geometry(), QRect(100, 30, 100, 40));
}

TEST(HVViewLayoutFunctions, FillingInsertionPinsEveryEdge)
{
    QWidget parent;
    parent.resize(300, 100);
    auto *view = new SizedView(nullptr, 10, 10);
    const platform::LayoutConstraintList constraints = HVViewLayoutInsertViewIntoView(view, &parent, 0);
    ASSERT_EQ(constraints.size(), 4u);
    parent.show();
    parent.layout()->activate();
    // The view's own hint of 10 × 10 does not count, as all four edges are pinned to the parent.
    EXPECT_EQ(view->geometry(), QRect(0, 0, 300, 100));

    // A view larger than its parent gets no negative margin.
    QWidget small;
    small.resize(50, 20);
    const auto centred = HVViewLayoutInsertViewIntoView(new SizedView(nullptr, 100, 40), &small, 1);
    // Half the free space would be (50 − 100) / 2 = −25 across and (20 − 40) / 2 = −10 down; both
    // are raised to 0.
    EXPECT_EQ(centred[2]->constant(), 0);
    EXPECT_EQ(centred[4]->constant(), 0);
}

TEST(HVViewLayoutFunctions, InsertionWithoutAViewIsReported)
{
    QWidget parent;
    platform::LayoutConstraintList constraints;
    const QString reports = capturedReports([&] { constraints = HVViewLayoutInsertViewIntoView(nullptr, &parent, 0); });
    EXPECT_TRUE(reports.contains(QStringLiteral("#ensure failed for view"))) << reports.toStdString();
    // A missing view gives an empty list, so a caller can loop over the result without a check.
    EXPECT_TRUE(constraints.empty());
    QWidget lone;
    const QString noParent = capturedReports([&] { constraints = HVViewLayoutInsertViewIntoView(&lone, nullptr, 0); });
    EXPECT_TRUE(noParent.contains(QStringLiteral("#ensure failed for parentView")));
    // With no parent to go into, the view is left without one.
    EXPECT_EQ(lone.parentWidget(), nullptr);
}

TEST(HVViewLayout, StartsWithOneColumnAndNothingElse)
{
    HVViewLayout layout;
    EXPECT_EQ(layout.layoutType(), HVViewLayoutFlowUndefined);
    EXPECT_EQ(layout.columnCount(), 1);
    EXPECT_EQ(layout.padding(), 0);
    EXPECT_EQ(layout.spacing(), 0);
}

TEST(HVViewLayout, HorizontalFlowWrapsARowThatWouldPassTheAvailableWidth)
{
    QWidget container;
    container.resize(120, 200);
    auto *a = new SizedView(&container, 50, 20);
    auto *b = new SizedView(&container, 50, 30);
    auto *c = new SizedView(&container, 50, 10);
    HVViewLayout layout;
    layout.setLayoutType(HVViewLayoutFlowHorizontal);
    layout.setPadding(4);
    layout.setSpacing(2);
    // Rows end at 120 − 2 × 4 = 112. The first view starts at x 4 and moves x to 4 + 50 + 2 = 56.
    // The second ends at 106, so it fits, and moves x to 108.
    const CGSize size = layout.layoutSubviews({a, b, c}, &container);

    EXPECT_EQ(a->geometry(), QRect(4, 4, 50, 20));
    EXPECT_EQ(b->geometry(), QRect(56, 4, 50, 30));
    // 108 + 50 > 112: the third starts the next row, below the first by its height plus 2.
    EXPECT_EQ(c->geometry(), QRect(4, 36, 50, 10));
    EXPECT_EQ(a->updates + b->updates + c->updates, 3);
    // Widest x is 108 (after the second and its spacing); the last row is 10 high.
    EXPECT_EQ(size.width, 112);
    // The last row starts at 36 and is 10 high; with the padding of 4 that makes 50.
    EXPECT_EQ(size.height, 50);
}

TEST(HVViewLayout, VerticalStackAnswersTwicePaddingAsWidth)
{
    QWidget container;
    container.resize(100, 200);
    auto *a = new SizedView(&container, 60, 20);
    auto *b = new SizedView(&container, 40, 30);
    HVViewLayout layout;
    layout.setLayoutType(HVViewLayoutFlowVertical);
    layout.setPadding(5);
    layout.setSpacing(3);
    const CGSize size = layout.layoutSubviews({a, b}, &container);
    EXPECT_EQ(a->geometry(), QRect(5, 5, 60, 20));
    // The second view starts below the first and the spacing: 5 + 20 + 3 = 28.
    EXPECT_EQ(b->geometry(), QRect(5, 28, 40, 30));
    // In this flow x never advances, so the width is the padding on both sides, 5 + 5, whatever
    // the widths of the views.
    EXPECT_EQ(size.width, 10);
    // y ends at 5 + 23 + 33 = 61, plus the tallest (30) and the padding.
    EXPECT_EQ(size.height, 96);
}

TEST(HVViewLayout, ColumnsShareARowAndTakeTheirFittedHeight)
{
    QWidget container;
    container.resize(208, 300);
    auto *a = new WrappingView(&container);
    auto *b = new WrappingView(&container);
    auto *c = new WrappingView(&container);
    HVViewLayout layout;
    layout.setLayoutType(HVViewLayoutFlowColumns);
    layout.setColumnCount(2);
    layout.setPadding(4);
    layout.setSpacing(6);
    // The column width is (208 − 2 × 4) / 2 = 100. The spacing is added between the columns
    // afterwards, so the second starts at 4 + 100 + 6 = 110.
    const CGSize size = layout.layoutSubviews({a, b, c}, &container);

    // Column width 100, fitted height 2000 / 100 = 20; the first row starts at padding + spacing.
    EXPECT_EQ(a->geometry(), QRect(4, 10, 100, 20));
    EXPECT_EQ(b->geometry(), QRect(110, 10, 100, 20));
    // The third view finds both columns taken and starts the next row, at 10 + 20 + 6 = 36.
    EXPECT_EQ(c->geometry(), QRect(4, 36, 100, 20));
    EXPECT_EQ(size.width, 4 + 100 + 6 + 100 + 6 + 4);
    EXPECT_EQ(size.height, 36 + 20 + 4);
}

TEST(HVViewLayout, UndefinedTypeIsReportedAndGivesZeroFrames)
{
    QWidget container;
    container.resize(100, 100);
    auto *a = new SizedView(&container, 60, 20);
    // Moved off the origin first, so the zero frame checked below must have been set by the
    // layout.
    a->move(7, 7);
    HVViewLayout layout;
    const QString reports = capturedReports([&] { layout.layoutSubviews({a}, &container); });
    EXPECT_TRUE(reports.contains(QStringLiteral("_layoutType != HVViewLayoutFlowUndefined (0 != 0)")))
        << reports.toStdString();
    EXPECT_EQ(a->geometry(), QRect(0, 0, 0, 0));

    // Starts at a size other than zero, so that the zero size has to come from the call.
    CGSize size{1, 1};
    const QString noContainer = capturedReports([&] { size = layout.layoutSubviews({a}, nullptr); });
    EXPECT_TRUE(noContainer.contains(QStringLiteral("#ensure failed for view != nil")));
    EXPECT_EQ(size, CGSizeZero);
}

TEST(HVViewLayout, FramesInAKitViewThatIsNotFlippedCountFromTheBottom)
{
    UXBaseView container;
    container.resize(100, 200);
    auto *a = new SizedView(&container, 60, 20);
    HVViewLayout layout;
    layout.setLayoutType(HVViewLayoutFlowVertical);
    layout.setPadding(5);
    layout.layoutSubviews({a}, &container);
    // A kit view that is not flipped measures y from the bottom, while Qt measures from the top.
    // The frame's y of 5 therefore becomes 200 − 5 − 20 = 175 for the widget, and frameOfView
    // turns it back.
    EXPECT_EQ(a->geometry(), QRect(5, 200 - 5 - 20, 60, 20));
    EXPECT_EQ(HVViewLayout::frameOfView(a), rect(5, 5, 60, 20));

    // Once flipped, both count from the top and the same frame is used without conversion.
    container.setFlipped(true);
    layout.layoutSubviews({a}, &container);
    EXPECT_EQ(a->geometry(), QRect(5, 5, 60, 20));
}

TEST(HVViewLayout, SingleViewAlignment)
{
    QWidget container;
    container.resize(200, 50);
    auto *label = new SizedView(&container, 40, 10);
    // The y of 12 differs from the point's y of 33 and returns in each row: alignment changes x
    // only.
    label->move(0, 12);
    HVViewLayout layout;
    layout.setPadding(4);

    struct Row
    {
        double pointX;
        int alignment;
        double x;
    };
    // The view may lie between x 4 and 200 − 40 − 4 = 156. Centred on 100 it starts at 80. Centred
    // on 190 it would start at 170 and is held at 156; centred on 3 it would start at −17 and is
    // held at 4. Right and left take the ends of the range. The unknown alignment 9 gives 0; the
    // row before left the view at 4, so this is not a leftover.
    const Row rows[] = {
        {100, HVViewLayoutAlignmentCenter, 80},
        {190, HVViewLayoutAlignmentCenter, 156}, // clamped: right side stays 4 inside
        {3, HVViewLayoutAlignmentCenter, 4},
        {100, HVViewLayoutAlignmentRight, 156},
        {100, HVViewLayoutAlignmentLeft, 4},
        {100, 9, 0},
    };
    for (const Row &row : rows) {
        const CGRect frame = layout.layoutSubview(label, &container, {row.pointX, 33}, row.alignment);
        EXPECT_EQ(frame, rect(row.x, 12, 40, 10)) << row.pointX << " " << row.alignment;
        EXPECT_EQ(label->geometry(), QRect(int(row.x), 12, 40, 10));
    }

    // CGPointNotFound marks a missing point, so it is reported rather than used as a position.
    const QString reports = capturedReports([&] { layout.layoutSubview(label, &container, CGPointNotFound, 0); });
    EXPECT_TRUE(reports.contains(
        QStringLiteral("#ensure failed for !(__CGPointEqualToPoint(proposedPoint, CGPointNotFound))")));
}

TEST(HVViewLayout, MaxSizeForColumnedViewsTakesEachExtentOnItsOwn)
{
    QWidget container;
    auto *a = new SizedView(&container, 60, 20);
    auto *b = new SizedView(&container, 40, 30);
    HVViewLayout layout;
    // The width comes from the first view and the height from the second, so the result need not
    // be the size of any one view.
    EXPECT_EQ(layout.maxSizeForColumnedViews({a, b}, false), (CGSize{60, 30}));
    EXPECT_EQ(layout.maxSizeForColumnedViews({}, false), CGSizeZero);

    a->resize(5, 5);
    EXPECT_EQ(layout.maxSizeForColumnedViews({a}, false), (CGSize{5, 5}));
    // With false the current size is measured, 5 × 5 after the resize; with true it is the size
    // hint, still 60 × 20.
    EXPECT_EQ(layout.maxSizeForColumnedViews({a}, true), (CGSize{60, 20}));
}

} // namespace HVViewLayoutTests
