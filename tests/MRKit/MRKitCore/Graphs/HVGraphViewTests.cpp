/*
 * Exercises the graph view as a whole: how it divides its bounds among legend, selection strip and
 * rows, when its update pass creates, frames or removes those subviews, and how selections, bound
 * content and labels change it. Rectangles are y-up, while widget geometry is y-down, so some
 * tests check both. Some tests call the update pass directly, others let the main loop or a
 * content change run it. Delayed reloads are driven by a manual clock, and reports are checked by
 * capturing the error stream.
 */
#include "GraphViewTestFixture.h"

#include "HVFloatRange.h"
#include "HVGeometry.h"
#include "HVGraphLegendView.h"
#include "HVGraphRowsView.h"
#include "HVGraphSelectionLabelView.h"
#include "HVGraphView.h"
#include "HVStringLocalizer.h"
#include "HVViewStyle.h"
#include "HVMutableFloatRange.h"
#include "HVTaskQueue.h"
#include "ManualClockScope.h"

#include "Platform/AppKit/ArrayController.h"
#include "Platform/Foundation/KeyValueObserver.h"

#include <QImage>
#include <QLabel>

#include <gtest/gtest.h>

using namespace GraphViewTestFixture;

namespace HVGraphViewTests {

// Compares each component separately, so a failure names the one that differs, and tolerates only
// floating-point rounding.
void expectRect(const CGRect &rect, double x, double y, double width, double height)
{
    EXPECT_DOUBLE_EQ(rect.origin.x, x);
    EXPECT_DOUBLE_EQ(rect.origin.y, y);
    EXPECT_DOUBLE_EQ(rect.size.width, width);
    EXPECT_DOUBLE_EQ(rect.size.height, height);
}

// Counts the notifications of one key path.
class Counter : public platform::KeyValueObserver
{
public:
    void observeValueForKeyPath(const QString &, platform::Object *, const platform::KeyValueChange &, void *) override
    {
        // What changed does not matter here, only how often the observer was told.
        ++count;
    }
    int count = 0;
};

std::shared_ptr<HVFloatRange> viewRange(double location, double length)
{
    return std::make_shared<HVFloatRange>(location, length);
}

} // namespace HVGraphViewTests

using namespace HVGraphViewTests;

TEST(HVGraphView, LayoutRectanglesFollowTheOrientations)
{
    HVGraphView view;
    view.resize(600, 300);
    // Legend at the right, strip at the bottom: the initial orientations.
    expectRect(view.rectForRowsLegend(), 400, 0, 200, 300);
    // The legend takes 200 of the 600 points and leaves 400 for the chart.
    expectRect(view.rectForChartBackground(), 0, 0, 400, 300);
    expectRect(view.rectForSelectionLabelView(), 0, 0, 400, 34);
    // The rows start at 23.5 and not at the strip's full height of 34, so the two overlap by 10.5
    // points. The height is 300 - 23.5 = 276.5.
    expectRect(view.rectForRowsView(), 0, 23.5, 400, 276.5);

    view.setLegendViewDisplayOrientation(HVViewLayoutOrientationLeft);
    expectRect(view.rectForRowsLegend(), 0, 0, 200, 300);
    expectRect(view.rectForChartBackground(), 200, 0, 400, 300);

    view.setLegendViewDisplayOrientation(HVViewLayoutOrientationNone);
    view.setSelectionViewDisplayOrientation(HVViewLayoutOrientationTop);
    // With y pointing up, a strip at the top starts at 300 - 34 = 266. The rows below reach up to
    // 276.5, which gives the same overlap of 10.5.
    expectRect(view.rectForSelectionLabelView(), 0, 266, 600, 34);
    expectRect(view.rectForRowsView(), 0, 0, 600, 276.5);

    // Unsupported values are reported and fall back to the rectangle they started from.
    testing::internal::CaptureStderr();
    view.setSelectionViewDisplayOrientation(HVViewLayoutOrientationRight);
    // The strip starts from the chart background, which without a legend is the whole view.
    expectRect(view.rectForSelectionLabelView(), 0, 0, 600, 300);
    view.setLegendViewDisplayOrientation(HVViewLayoutOrientationTop);
    expectRect(view.rectForRowsLegend(), 0, 0, 600, 300);
    const QString reports = QString::fromStdString(testing::internal::GetCapturedStderr());
    // The count is exact: one report for each of the two unsupported values, and none from the
    // supported ones set before the capture began.
    EXPECT_EQ(reports.count(QStringLiteral("NOT IMPLEMENTED")), 2) << reports.toStdString();
    view.setLegendViewDisplayOrientation(HVViewLayoutOrientationNone);
    view.dispose();
}

TEST(HVGraphView, AViewSmallerThanTheLegendOrTheStripLeavesNoRoomRatherThanANegativeOne)
{
    HVGraphView view;
    view.resize(150, 20);
    // 150 - 200 would give a width of -50; it is held at 0.
    expectRect(view.rectForChartBackground(), 0, 0, 0, 20);
    // Only the size is limited. The origin stays at 23.5 although the view is just 20 high, and 20
    // - 23.5 becomes a height of 0.
    expectRect(view.rectForRowsView(), 0, 23.5, 0, 0);
    view.setLegendViewDisplayOrientation(HVViewLayoutOrientationLeft);
    view.setSelectionViewDisplayOrientation(HVViewLayoutOrientationTop);
    // A legend at the left still moves the chart to x = 200, beyond the right edge of the
    // 150-point view.
    expectRect(view.rectForChartBackground(), 200, 0, 0, 20);
    expectRect(view.rectForRowsView(), 200, 0, 0, 0);
    view.dispose();
}

TEST(HVGraphView, TheUpdatePassMakesAndFramesTheSubviews)
{
    Chart chart(600, 300, HVViewLayoutOrientationRight, HVViewLayoutOrientationBottom,
                [](HVGraphView *view) { Chart::addLine(view, QStringLiteral("speed"), points(20)); });
    HVGraphView *view = chart.view.get();
    ASSERT_TRUE(view->hasData());
    ASSERT_TRUE(view->rowsView());
    ASSERT_TRUE(view->rowsLegendView());
    ASSERT_TRUE(view->selectionLabelView());
    EXPECT_FALSE(view->emptyDataMessageView());
    // The frame keeps the half points in y-up coordinates, which the whole-number widget geometry
    // could not hold.
    EXPECT_EQ(view->rowsView()->frame(), QRectF(0, 23.5, 400, 276.5));
    EXPECT_EQ(view->rowsLegendView()->frame(), QRectF(400, 0, 200, 300));
    EXPECT_EQ(view->rowsLegendView()->geometry(), QRect(400, 0, 200, 300));
    EXPECT_EQ(view->selectionLabelView()->frame(), QRectF(0, 0, 400, 34));
    // y-up: the strip lies along the bottom of the widget.
    EXPECT_EQ(view->selectionLabelView()->geometry(), QRect(0, 266, 400, 34));
    // A legend at the right has its border on its left side, the one that faces the chart.
    EXPECT_EQ(view->rowsLegendView()->borderEdges(), unsigned(HVBackgroundView::BorderMinX));
    // The pass clears its own request; otherwise it would stay pending after the subviews are
    // made.
    EXPECT_FALSE(view->needsUpdateData());

    // Legend orientation 0 takes the panel away at the next pass.
    view->setLegendViewDisplayOrientation(HVViewLayoutOrientationNone);
    view->updateData();
    EXPECT_FALSE(view->rowsLegendView());
}

TEST(HVGraphView, WithoutRowsThereIsNoDataAndTheMessageShows)
{
    HVGraphView view;
    view.resize(400, 200);
    view.show();
    EXPECT_FALSE(view.hasData());
    view.updateData();
    EXPECT_FALSE(view.selectionRow()) << "no rows: no selection row";
    ASSERT_TRUE(view.emptyDataMessageView());
    // "noSelection" maps to itself in the view, so the strings tables give the text.
    EXPECT_EQ(view.emptyDataMessageView()->text(), HVStringLocalizer::localize(QStringLiteral("noSelection"), nullptr));
    // If the lookup failed, both sides of the comparison above could be the bare key and still be
    // equal. This line proves that a real text was found.
    EXPECT_NE(view.emptyDataMessageView()->text(), QStringLiteral("noSelection"));
    EXPECT_EQ(view.emptyDataMessageView()->width(), 200);
    EXPECT_FALSE(view.rowsLegendView());
    view.dispose();
}

// The message made while the view was still small is laid out again with the view: whole, and
// centred in the bounds the view has now.
TEST(HVGraphView, TheNoDataMessageFollowsTheViewsSizeAndShowsWhole)
{
    HVGraphView view;
    view.resize(60, 30);
    view.show();
    view.updateData();
    // The label is fetched once and kept, so the loop checks that this same label is laid out
    // again by each resize, with no further update pass requested here.
    QLabel *message = view.emptyDataMessageView();
    ASSERT_TRUE(message);
    // The first size enlarges the view, the second shrinks it again, so both directions are
    // covered.
    for (const QSize size : {QSize(500, 240), QSize(320, 120)}) {
        view.resize(size);
        EXPECT_GE(message->width(), message->sizeHint().width()) << size.width();
        // Centres of whole-number rectangles are rounded: a width of 500 has its centre at 249.
        // Hence the tolerance of 1.
        EXPECT_NEAR(message->geometry().center().x(), view.rect().center().x(), 1) << size.width();
        EXPECT_NEAR(message->geometry().center().y(), view.rect().center().y(), 1) << size.width();
    }
    view.dispose();
}

TEST(HVGraphView, TheUpdatePassRunsBeforeThePaintNotInsideIt)
{
    HVGraphView view;
    Chart::addLine(&view, QStringLiteral("speed"), points(10));
    view.resize(400, 200);
    EXPECT_TRUE(view.needsUpdateData());
    view.show();
    // Nothing here calls the update pass; showing the view and running the main loop has to be
    // enough to clear the request and make the subviews.
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return !view.needsUpdateData(); }));
    EXPECT_TRUE(view.rowsView());
    EXPECT_TRUE(view.selectionLabelView());
    view.dispose();
}

TEST(HVGraphView, SelectionChangesAreAnnouncedOnlyWhenTheRangeDiffers)
{
    Chart chart(400, 200, HVViewLayoutOrientationNone, HVViewLayoutOrientationBottom,
                [](HVGraphView *view) { Chart::addLine(view, QStringLiteral("speed"), points(10)); });
    HVGraphView *view = chart.view.get();
    Counter counter;
    // The observer is registered as a plain pointer, and the counter is destroyed before the chart
    // because it is declared later. It therefore has to be removed before the test ends.
    view->face()->addObserver(&counter, QStringLiteral("selectionRange"));

    EXPECT_FALSE(view->hasSelection());
    EXPECT_TRUE(view->hasSingleSelection()) << "the empty selection has length 0 too";
    view->setSelectionRange(viewRange(0.25, 0));
    EXPECT_EQ(counter.count, 1);
    EXPECT_TRUE(view->hasSelection());
    EXPECT_TRUE(view->hasSingleSelection());
    view->setSelectionRange(viewRange(0.25, 0));
    EXPECT_EQ(counter.count, 1) << "an equal range changes nothing";
    EXPECT_EQ(platform::objectFromVariant<HVFloatRange>(view->face()->valueForKey(QStringLiteral("selectionRange")))
                  ->location(),
              0.25);

    // A mutable range is copied: changing it afterwards does not change the selection.
    auto mutableRange = HVFloatRange::floatRangeWithLocation(0.5, 0.1)->mutableCopy();
    // A mutable range is still a valid argument, since it is a kind of range; the view must not
    // keep the caller's object.
    view->setSelectionRange(mutableRange);
    mutableRange->setLocation(0.9);
    EXPECT_DOUBLE_EQ(view->selectionRange()->location(), 0.5);
    EXPECT_FALSE(view->hasSingleSelection());

    view->selectAll();
    EXPECT_EQ(view->selectionRange()->location(), 0);
    EXPECT_EQ(view->selectionRange()->length(), 1);
    // Three direct settings came before this, yet the delegate has been told only once, so its
    // message belongs to selecting all and not to the setter.
    EXPECT_EQ(chart.delegate.didSelect, 1);
    // The three changes are the position at 0.25, the stretch at 0.5 and the full range. Repeating
    // 0.25 and moving the caller's mutable range added none.
    EXPECT_EQ(counter.count, 3);

    // nil is reported and taken as the empty selection.
    testing::internal::CaptureStderr();
    view->setSelectionRange(nullptr);
    EXPECT_NE(QString::fromStdString(testing::internal::GetCapturedStderr()).indexOf(QStringLiteral("range")), -1);
    EXPECT_FALSE(view->hasSelection());
    view->face()->removeObserver(&counter, QStringLiteral("selectionRange"));
}

TEST(HVGraphView, ThreeResizesLeadToOneReloadAfterTheLast)
{
    // Declared before the chart, so the manual clock is in force while the view is built and until
    // it is gone.
    ManualClockScope manual;
    Chart chart(600, 300, HVViewLayoutOrientationRight, HVViewLayoutOrientationBottom,
                [](HVGraphView *view) { Chart::addLine(view, QStringLiteral("speed"), points(10)); });
    CountingGraphView *view = chart.view.get();
    const auto step = [&](double seconds) {
        // Moving the clock only makes delayed work due; the main loop has to run afterwards for it
        // to be carried out.
        manual.advanceSeconds(seconds);
        moraveltest::runMainLoopFor(30);
    };
    view->resize(620, 300);
    step(0.05);
    view->resize(640, 300);
    step(0.05);
    view->resize(660, 310);
    // The subviews follow at once.
    EXPECT_EQ(view->rowsLegendView()->frame(), QRectF(460, 0, 200, 310));
    EXPECT_EQ(view->rowsView()->frame(), QRectF(0, 23.5, 460, 286.5));
    step(0.05);
    // The resizes came at 0, 0.05 and 0.1 s and the clock now shows 0.15 s. A delay counted from
    // the first resize would have ended at 0.1 s; counted from the last it ends at 0.2 s.
    EXPECT_EQ(view->reloads, 0) << "0.1 s counts from the last frame change";
    step(0.1);
    EXPECT_EQ(view->reloads, 1);
    // A long further wait shows that the two earlier resizes left no reload behind.
    step(0.5);
    EXPECT_EQ(view->reloads, 1);
}

TEST(HVGraphView, WithoutDataAFrameChangeQueuesNothing)
{
    ManualClockScope manual;
    CountingGraphView view;
    view.resize(300, 200);
    view.show();
    view.resize(500, 200);
    // Half a second is well past the 0.1 s delay, so a queued reload would have run by now.
    manual.advanceSeconds(0.5);
    moraveltest::runMainLoopFor(50);
    EXPECT_EQ(view.reloads, 0);
    view.dispose();
}

TEST(HVGraphView, RowsAndLabelsAreFoundAndRemovedByIdentifier)
{
    HVGraphView view;
    auto speed = Chart::addLine(&view, QStringLiteral("speed"), points(5));
    auto pulse = Chart::addLine(&view, QStringLiteral("pulse"));
    view.addSelectionLabel(QStringLiteral("Speed"), QStringLiteral("speed"), QStringLiteral("speed"), nullptr, true);
    view.addSelectionLabel(QStringLiteral("Pulse"), QStringLiteral("pulse"), QStringLiteral("pulse"), nullptr, true);
    view.addLegendLabelWithValue(QStringLiteral("Max"), 5.0, QStringLiteral("speed"), nullptr);
    view.addLegendLabelWithString(QStringLiteral("Name"), QStringLiteral("x"), QStringLiteral("pulse"));
    view.addLegendLabelWithKeyPath(QStringLiteral("Avg"), QStringLiteral("@avg.speed"), QStringLiteral("speed"), nullptr);

    EXPECT_EQ(view.rowWithIdentifier(QStringLiteral("pulse")), pulse);
    // Both lines come from the same helper; the search by type is expected to give the one added
    // first.
    EXPECT_EQ(view.rowWithType(HVGraphRowTypePointLine), speed);
    EXPECT_EQ(view.countOfLayoutRows(), 2);

    // Selection labels and legend labels are both matched by row identifier. Of the five labels,
    // the one selection label and two legend labels of this row go, and one of each kind stays.
    view.removeLabelsForRowWithidentifier(QStringLiteral("speed"));
    ASSERT_EQ(view.selectionLabels().size(), 1);
    EXPECT_EQ(view.selectionLabels().first().name, QStringLiteral("Pulse"));
    ASSERT_EQ(view.legendLabels().size(), 1);
    EXPECT_EQ(view.legendLabels().first().name, QStringLiteral("Name"));

    // A nil argument leaves its entry and every later one out of the record.
    view.addSelectionLabel(QStringLiteral("Odd"), QString(), QStringLiteral("speed"), nullptr, true);
    // The key path was null, so the row identifier after it is missing too, although one was
    // passed.
    EXPECT_TRUE(view.selectionLabels().last().rowIdentifier.isNull());

    view.removeRow(pulse);
    // The test still holds the row, so its disposal can be checked after the view has let go of
    // it.
    EXPECT_TRUE(pulse->isDisposed());
    EXPECT_EQ(view.rows().size(), 1);
    // Removing the row also removes its labels. The selection label that remains is the one
    // without a row identifier, which matches no row.
    EXPECT_TRUE(view.selectionLabels().size() == 1 && view.legendLabels().isEmpty());
    view.dispose();
    EXPECT_TRUE(view.rows().isEmpty());
    EXPECT_TRUE(speed->isDisposed());
}

TEST(HVGraphView, TheSelectionRowIsMadeOnceAndDrawnLast)
{
    Chart chart(400, 200, HVViewLayoutOrientationNone, HVViewLayoutOrientationBottom,
                [](HVGraphView *view) { Chart::addLine(view, QStringLiteral("speed"), points(10)); });
    HVGraphView *view = chart.view.get();
    const auto selection = view->selectionRow();
    ASSERT_TRUE(selection);
    EXPECT_EQ(selection->type(), HVGraphRowTypeSelection);
    EXPECT_EQ(selection->baseRow(), view->rows().first());
    EXPECT_EQ(selection->verticalAlignType(), 0);
    // Rows are drawn in list order, so the last place puts the selection above the data.
    EXPECT_EQ(view->rows().last(), selection);
    // Asking again returns the same row; a new one for each call would pile up in the list.
    EXPECT_EQ(view->selectionRow(), selection);
    // The selection point is the middle of the stretch in the rows view.
    view->setSelectionRange(viewRange(0.25, 0.5));
    // The middle of the stretch is 0.25 + 0.5 / 2 = 0.5, which is 200 in a rows view 400 wide.
    EXPECT_DOUBLE_EQ(view->screenPointForSelection().x, 200);
    view->setSelectionRange(HVFloatRange::floatRangeEmpty());
    // An empty selection has no position, so a marker value is returned that callers must test for
    // before using the point.
    EXPECT_EQ(view->screenPointForSelection(), CGPointNotFound);
    EXPECT_EQ(view->windowPointForSelection(), CGPointNotFound);
}

TEST(HVGraphView, TheContentBindingOfAnArrayControllerReloadsTheView)
{
    auto controller = std::make_shared<platform::ArrayController>();
    HVGraphView view;
    view.resize(400, 200);
    // The row is added without points of its own, so any data the view reports later has come
    // through the binding.
    Chart::addLine(&view, QStringLiteral("speed"));
    view.show();
    view.bindToArrayController(controller);
    EXPECT_FALSE(view.hasData());
    // Unsorted content: the view sorts it by the first row's x.
    platform::ObjectList content = points(5);
    // The points now run from x = 4 down to 0, which makes the sorting visible in the checks
    // below.
    std::reverse(content.begin(), content.end());
    controller->setContent(content);
    EXPECT_TRUE(view.hasData());
    const platform::ObjectList sorted = view.cachedSortedDataPoints();
    ASSERT_EQ(sorted.size(), 5);
    EXPECT_EQ(std::static_pointer_cast<GraphPoint>(sorted.first())->x(), 0);
    EXPECT_EQ(std::static_pointer_cast<GraphPoint>(sorted.last())->x(), 4);
    EXPECT_TRUE(view.rowsView()) << "the content's notification ran the update pass";
    view.unbindFromArrayController();
    // The data belongs to the binding: once that is removed, the view has none left, although its
    // row is still there.
    EXPECT_FALSE(view.hasData());
    view.dispose();
}

TEST(HVGraphView, TextsComeFromTheDelegateOnceForAllViews)
{
    TestDelegate delegate;
    // Texts found once are shared by all views, so the key carries the name of these tests to keep
    // it apart from keys used elsewhere.
    delegate.texts.insert(QStringLiteral("HVGraphViewTestsDistance"), QStringLiteral("Distance"));
    HVGraphView first;
    first.setDelegate(&delegate);
    EXPECT_EQ(first.localizedStringForKey(QStringLiteral("HVGraphViewTestsDistance")), QStringLiteral("Distance"));
    EXPECT_TRUE(first.hasLocalizedStringForKey(QStringLiteral("HVGraphViewTestsDistance")));
    EXPECT_FALSE(first.hasLocalizedStringForKey(QStringLiteral("HVGraphViewTestsUnknown")));
    // An unknown key comes back unchanged, so a caller that must tell a missing text from a found
    // one has to ask whether the key is there.
    EXPECT_EQ(first.localizedStringForKey(QStringLiteral("HVGraphViewTestsUnknown")), QStringLiteral("HVGraphViewTestsUnknown"));
    HVGraphView second;
    // This view has no delegate, so the text can only come from what the first view stored.
    EXPECT_EQ(second.localizedStringForKey(QStringLiteral("HVGraphViewTestsDistance")), QStringLiteral("Distance"));
    EXPECT_EQ(HVGraphView::localizedStrings().value(QStringLiteral("noSelection")).toString(), QStringLiteral("noSelection"));
    first.dispose();
    second.dispose();
}

TEST(HVGraphView, ThemedDrawingDrawsTheTopLineOnlyForTheBottomOrientation)
{
    HVGraphView view;
    view.resize(200, 100);
    // Without legend and strip, neither can cover the pixels that are sampled below.
    view.setLegendViewDisplayOrientation(HVViewLayoutOrientationNone);
    view.setSelectionViewDisplayOrientation(HVViewLayoutOrientationNone);
    view.updateData();
    view.viewStyle()->setStyleTheme(1);
    const QColor frame = view.viewStyle()->controlFrameColor();
    ASSERT_TRUE(frame.isValid());

    testing::internal::CaptureStderr();
    QImage image = view.grab().toImage();
    const QString reports = QString::fromStdString(testing::internal::GetCapturedStderr());
    // The orientation of the graph view itself has not been set yet, and themed drawing reports
    // that instead of drawing the line.
    EXPECT_NE(reports.indexOf(QStringLiteral("NOT IMPLEMENTED")), -1);
    // Image rows count downwards, so y = 0 is the top edge. This first sample shows that the frame
    // colour is not there before the orientation is set.
    EXPECT_NE(image.pixelColor(100, 0).rgb(), frame.rgb());

    view.setGraphViewDisplayOrientation(HVViewLayoutOrientationBottom);
    image = view.grab().toImage();
    EXPECT_EQ(image.pixelColor(100, 0).rgb(), frame.rgb()) << "the line along the top edge";
    // A sample from the middle makes sure that only a line was drawn and the view was not filled
    // with the frame colour.
    EXPECT_NE(image.pixelColor(100, 50).rgb(), frame.rgb());
    view.dispose();
}
