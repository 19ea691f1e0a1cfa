/*
 * Drives a whole HVGraphView with its rows view and checks what a user would see: row rectangles,
 * the context menu of optional rows, selection by mouse and keyboard, and the redrawing of layer
 * rows. Each chart is built by a setup block that adds the rows, after which events are sent and
 * the results read back from the view. Selections are fractions of the width, so a pointer at x
 * selects x divided by the width. Hidden rows go through the user defaults, which outlive a chart,
 * so those tests clean up their keys. Tests that depend on time hold a ManualClockScope, declared
 * before the chart, and move the clock themselves.
 */
#include "GraphViewTestFixture.h"

#include "HVCGPointPath.h"
#include "HVFloatRange.h"
#include "HVGraphPathDistance.h"
#include "HVGraphHiddenRows.h"
#include "HVGraphRowsView.h"
#include "HVGraphView.h"
#include "HVUserDefaults.h"
#include "ManualClockScope.h"

#include "Platform/Foundation/NumberFormatter.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QAction>
#include <QFile>
#include <QKeyEvent>
#include <QMenu>
#include <QProcess>

#include <gtest/gtest.h>

#include <cmath>

using namespace GraphViewTestFixture;

namespace HVGraphRowsViewTests {

// The fields are compared one at a time, so a failure names the coordinate that is off.
void expectDrawRect(const CGRect &rect, double x, double y, double width, double height)
{
    EXPECT_DOUBLE_EQ(rect.origin.x, x);
    EXPECT_DOUBLE_EQ(rect.origin.y, y);
    EXPECT_DOUBLE_EQ(rect.size.width, width);
    EXPECT_DOUBLE_EQ(rect.size.height, height);
}

// sendEvent delivers before it returns and does not take ownership, so the event can live on the
// stack and the selection can be read right after the call.
void pressKey(QWidget *target, int keyCode, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString &text = {})
{
    QKeyEvent event(QEvent::KeyPress, keyCode, modifiers, text);
    QApplication::sendEvent(target, &event);
}

std::shared_ptr<HVFloatRange> positionRange(double location, double length)
{
    return std::make_shared<HVFloatRange>(location, length);
}

// The selection's location and length.
std::pair<double, double> selectionOf(HVGraphView *view)
{
    return {view->selectionRange()->location(), view->selectionRange()->length()};
}

// A chart of two primary rows, 600 wide, without legend and strip: the rows view is the view.
struct TrackingChart : Chart
{
    // The 61 points have x 0 … 60, so on a width of 600 one unit of x is 10 points, and a pointer
    // at 150 means position 0.25 and data x 15.
    TrackingChart()
        : Chart(600, 200, HVViewLayoutOrientationNone, HVViewLayoutOrientationNone, [](HVGraphView *view) {
              // Two lines 40 points apart in y over the same x.
              Chart::addLine(view, QStringLiteral("low"), points(61, [](int) { return 0.0; }));
              auto high = Chart::addLine(view, QStringLiteral("high"), points(61, [](int) { return 10.0; }));
              // A constant line has a y extent of 0. The fixed range puts the value 10 at the top
              // of the row instead of the bottom.
              high->setVerticalRangeFrom(0, 10);
          })
    {
    }
};

} // namespace HVGraphRowsViewTests

using namespace HVGraphRowsViewTests;

// ---- Vertical layout ----

TEST(HVGraphRowsView, TwoPrimaryRowsShareTheHeightAboveTheScaleBand)
{
    // Of the 230 points, 30 go to the scale band at the bottom and 10 stay free at the top. The
    // remaining 190 are split into two shares of 95, which start at y 30 and 125.
    Chart chart(400, 230, HVViewLayoutOrientationNone, HVViewLayoutOrientationNone, [](HVGraphView *view) {
        auto first = Chart::addLine(view, QStringLiteral("first"), points(10));
        Chart::addLine(view, QStringLiteral("second"));
        view->addScale(HVGraphRowTypeHorizontalScaleArithmetic, first, std::make_shared<platform::NumberFormatter>());
    });
    HVGraphView *view = chart.view.get();
    // The expected rectangles assume that the rows view has the full height, so the test stops
    // here if it does not.
    ASSERT_EQ(chart.rowsView()->height(), 230);
    expectDrawRect(view->rowWithIdentifier(QStringLiteral("first"))->drawRect(), 0, 30, 400, 95);
    expectDrawRect(view->rowWithIdentifier(QStringLiteral("second"))->drawRect(), 0, 125, 400, 95);
    // The scale lies over its base row; 10 points stay free at the top.
    expectDrawRect(view->rowWithType(HVGraphRowTypeHorizontalScaleArithmetic)->drawRect(), 0, 30, 400, 95);
    EXPECT_EQ(chart.rowsView()->trackingRectTag(), 1);
}

TEST(HVGraphRowsView, RowsBeyondTheCountedOnesGetTheRemainingHeight)
{
    // A line (type 0) is not primary: it is not counted, yet it reaches the share rules. It gets
    // what is left instead of a share of zero rows.
    Chart chart(400, 230, HVViewLayoutOrientationNone, HVViewLayoutOrientationNone, [](HVGraphView *view) {
        // This is the one primary row in the chart. There is no scale and so no band at the
        // bottom, which leaves 230 - 10 = 220 points.
        Chart::addLine(view, QStringLiteral("first"), points(10));
        auto plain = view->makeRowWithType(HVGraphRowTypeLine, QStringLiteral("plain"));
        plain->setKeyPathForX(QStringLiteral("x"), QStringLiteral("y"));
        view->addRow(plain);
        auto bottom = view->makeRowWithType(HVGraphRowTypeLine, QStringLiteral("bottom"));
        bottom->setKeyPathForX(QStringLiteral("x"), QStringLiteral("y"));
        bottom->setVerticalAlignType(0);
        view->addRow(bottom);
    });
    HVGraphView *view = chart.view.get();
    // 220 points: the primary row takes them all, nothing remains for the others.
    expectDrawRect(view->rowWithIdentifier(QStringLiteral("first"))->drawRect(), 0, 0, 400, 220);
    for (const QString &identifier : {QStringLiteral("plain"), QStringLiteral("bottom")}) {
        const CGRect rect = view->rowWithIdentifier(identifier)->drawRect();
        // A share computed by dividing by zero rows would be infinite or NaN and would spread into
        // each position derived from the rectangle.
        EXPECT_TRUE(std::isfinite(rect.origin.y) && std::isfinite(rect.size.height)) << identifier.toStdString();
        EXPECT_GE(rect.size.height, 0) << identifier.toStdString();
    }
    // The row starts where the primary one ends and has height 0: it is laid out but takes no
    // space.
    expectDrawRect(view->rowWithIdentifier(QStringLiteral("plain"))->drawRect(), 0, 220, 400, 0);
}

TEST(HVGraphRowsView, ARowWithABaseRowTakesItsRectangle)
{
    Chart chart(400, 230, HVViewLayoutOrientationNone, HVViewLayoutOrientationNone, [](HVGraphView *view) {
        auto first = Chart::addLine(view, QStringLiteral("first"), points(10));
        Chart::addLine(view, QStringLiteral("second"));
        auto overlay = view->makeRowWithType(HVGraphRowTypeLine, QStringLiteral("overlay"));
        // Alignment 0 would place the row at the bottom if it stood alone; the base row's
        // rectangle takes precedence.
        overlay->setVerticalAlignType(0);
        overlay->setBaseRow(first);
        view->addRow(overlay);
    });
    HVGraphView *view = chart.view.get();
    EXPECT_TRUE(CGRectEqualToRect(view->rowWithIdentifier(QStringLiteral("overlay"))->drawRect(),
                                  view->rowWithIdentifier(QStringLiteral("first"))->drawRect()));
}

// ---- Hidden rows ----

TEST(HVGraphRowsView, HiddenRowsAreStoredUnderTheAutosaveName)
{
    const QString name = QStringLiteral("HVGraphRowsViewTests");
    const QString defaultsKey = QStringLiteral("HVGraphView Hidden Rows HVGraphRowsViewTests");
    const auto &defaults = HVUserDefaults::standardUserDefaults();
    // A list left in the defaults would win over the initial visibility set below, so the test
    // starts without one.
    defaults->removeObjectForKey(defaultsKey);
    Chart chart(400, 200, HVViewLayoutOrientationNone, HVViewLayoutOrientationNone, [&](HVGraphView *view) {
        // The name is set while the chart is being built, so that the first layout already knows
        // where to store the hidden rows.
        view->setAutosaveName(name);
        Chart::addLine(view, QStringLiteral("speed"), points(10));
        auto pulse = Chart::addLine(view, QStringLiteral("pulse"));
        pulse->setOptional(true);
        auto cadence = Chart::addLine(view, QStringLiteral("cadence"));
        cadence->setOptional(true);
        // This sets only the state used while nothing is stored. Once a list exists under the
        // autosave name, the list decides.
        cadence->setInitiallyVisible(false);
    });
    HVGraphView *view = chart.view.get();
    EXPECT_EQ(HVGraphHiddenRows::defaultsKey(name), defaultsKey);
    // The first layout stores the initial state.
    EXPECT_EQ(defaults->objectForKey(defaultsKey).toStringList(), QStringList{QStringLiteral("cadence")});

    // The menu lists the optional rows, checked while visible.
    QMenu *menu = chart.rowsView()->menu();
    // The row "speed" is not optional and has no item.
    ASSERT_EQ(menu->actions().size(), 2);
    QAction *pulseItem = menu->actions().at(0);
    EXPECT_EQ(pulseItem->text(), QStringLiteral("pulse"));
    EXPECT_TRUE(pulseItem->isChecked());
    EXPECT_FALSE(menu->actions().at(1)->isChecked());

    pulseItem->trigger();
    EXPECT_FALSE(view->rowWithIdentifier(QStringLiteral("pulse"))->isVisible());
    // The list follows the order of the rows, not the order in which they were hidden: cadence was
    // hidden first and still comes second.
    EXPECT_EQ(defaults->objectForKey(defaultsKey).toStringList(),
              (QStringList{QStringLiteral("pulse"), QStringLiteral("cadence")}));

    // What reaches the defaults file is an array of strings, as plistlib reads it.
    defaults->synchronize();
    // The standard defaults keep the domain they were first bound to, which an earlier test may
    // have made before the main bundle named the application.
    const QString path = platform::UserDefaults::pathForDomain(platform::UserDefaults::standard().domainName());
    // The main loop has to run while waiting, since the file may be written after synchronize has
    // returned. Reading it once straight away could find the old content.
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) && file.readAll().contains("cadence");
    }));
    QProcess python;
    // A separate reader checks the file format itself; reading back through the same defaults
    // would also pass for a private format. The path and key go in as arguments, so they need no
    // quoting inside the script.
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import plistlib, sys\n"
                                 "print('|'.join(plistlib.load(open(sys.argv[1], 'rb'))[sys.argv[2]]))\n"),
                  path, defaultsKey});
    ASSERT_TRUE(python.waitForFinished(20000));
    // The joined text shows both the order and that the entries are strings, as join fails on
    // anything else. Trimming removes the newline that print adds.
    EXPECT_EQ(QString::fromUtf8(python.readAllStandardOutput()).trimmed(), QStringLiteral("pulse|cadence"));

    // Showing both again stores an empty array, and the initially hidden row stays visible.
    menu->actions().at(0)->trigger();
    menu = chart.rowsView()->menu();
    menu->actions().at(1)->trigger();
    EXPECT_EQ(defaults->objectForKey(defaultsKey).toList().size(), 0);
    // An absent value would also give a list of size 0, so validity is checked separately. The
    // difference matters: empty means that no row is hidden, absent means that the initial state
    // applies.
    EXPECT_TRUE(defaults->objectForKey(defaultsKey).isValid());
    view->reloadData();
    // Cadence is still marked as initially hidden, so it would vanish on reload if the stored
    // empty array were taken for absent.
    EXPECT_TRUE(view->rowWithIdentifier(QStringLiteral("cadence"))->isVisible());
    defaults->removeObjectForKey(defaultsKey);
}

// Both stored values name pulse, so a lenient reader would hide that row. The stored value has to
// be an array made up of strings, otherwise it is dropped as a whole.
TEST(HVGraphRowsView, AMalformedStoredValueCountsAsAbsent)
{
    const QString name = QStringLiteral("HVGraphRowsViewTestsMalformed");
    const QString defaultsKey = HVGraphHiddenRows::defaultsKey(name);
    const auto &defaults = HVUserDefaults::standardUserDefaults();
    // Written by something else: a text, and an array that holds a number.
    for (const QVariant &stored : {QVariant(QStringLiteral("pulse")), QVariant(QVariantList{QStringLiteral("pulse"), 3})}) {
        defaults->setObject(stored, defaultsKey);
        // QVariant would turn a text into a one-element string list and the number 3 into "3", so
        // the reader has to check the types before it converts.
        EXPECT_FALSE(HVGraphHiddenRows::readHiddenRows(name).has_value());
        Chart chart(400, 200, HVViewLayoutOrientationNone, HVViewLayoutOrientationNone, [&](HVGraphView *view) {
            view->setAutosaveName(name);
            Chart::addLine(view, QStringLiteral("speed"), points(10));
            Chart::addLine(view, QStringLiteral("pulse"))->setOptional(true);
        });
        // Visible although both values name it: no part of a malformed list is used.
        EXPECT_TRUE(chart.view->rowWithIdentifier(QStringLiteral("pulse"))->isVisible());
        // The initial state replaced the malformed value.
        EXPECT_EQ(defaults->objectForKey(defaultsKey).toList().size(), 0);
    }
    // Without an autosave name nothing is read or written.
    EXPECT_TRUE(HVGraphHiddenRows::defaultsKey(QString()).isNull());
    // A null name also gives a null key, so charts without a name do not share an entry in the
    // defaults.
    EXPECT_FALSE(HVGraphHiddenRows::readHiddenRows(QString()).has_value());
    defaults->removeObjectForKey(defaultsKey);
}

TEST(HVGraphRowsView, TheMenuOffersOnlyTheOptionalRowsOfTheRowsShownNow)
{
    Chart chart(400, 200, HVViewLayoutOrientationNone, HVViewLayoutOrientationNone, [](HVGraphView *view) {
        Chart::addLine(view, QStringLiteral("speed"), points(10));
        Chart::addLine(view, QStringLiteral("pulse"))->setOptional(true);
    });
    HVGraphView *view = chart.view.get();
    // Only pulse is optional. This first look also makes sure that there is an item to lose.
    ASSERT_EQ(chart.rowsView()->menu()->actions().size(), 1);

    // New rows without an optional one: the menu no longer offers the row that went.
    view->removeAllRows();
    Chart::addLine(view, QStringLiteral("altitude"), points(10));
    view->reloadData();
    // The menu is refreshed after the reload, so it is built from the new rows. The old item would
    // otherwise refer to a row that is no longer in the view.
    chart.rowsView()->updateContextMenu();
    EXPECT_TRUE(chart.rowsView()->menu()->actions().isEmpty());
}

// ---- Selection tracking ----

TEST(HVGraphRowsView, APressSelectsAPositionAndADragAStretch)
{
    TrackingChart chart;
    HVGraphView *view = chart.view.get();
    ASSERT_EQ(chart.rowsView()->width(), 600);
    // 150 of 600 points is 0.25, and a press without a drag selects a length of 0.
    chart.mouse(QEvent::MouseButtonPress, 150);
    EXPECT_EQ(selectionOf(view), std::make_pair(0.25, 0.0));
    EXPECT_TRUE(chart.rowsView()->isFirstResponder());
    ASSERT_TRUE(chart.rowsView()->hiliteRow());

    // The press position stays the anchor. Dragging left to 60 makes the pointer the start, 0.1,
    // and the length reaches back to the anchor: 0.25 - 0.1 = 0.15.
    chart.drag(60);
    EXPECT_DOUBLE_EQ(selectionOf(view).first, 0.1);
    EXPECT_DOUBLE_EQ(selectionOf(view).second, 0.15);
    // Crossing the anchor turns the stretch round: it now starts at 0.25 and ends at the pointer,
    // 300 / 600 = 0.5.
    chart.drag(300);
    EXPECT_DOUBLE_EQ(selectionOf(view).first, 0.25);
    EXPECT_DOUBLE_EQ(selectionOf(view).second, 0.25);
    // Releasing at the last drag position leaves the stretch as it is.
    chart.mouse(QEvent::MouseButtonRelease, 300);
    EXPECT_DOUBLE_EQ(selectionOf(view).second, 0.25);

    // Alt while dragging: a single position at the pointer.
    chart.mouse(QEvent::MouseButtonPress, 150);
    // The anchor at 0.25 is dropped while Alt is held, leaving 420 / 600 = 0.7 with length 0.
    chart.drag(420, Qt::AltModifier);
    EXPECT_EQ(selectionOf(view), std::make_pair(0.7, 0.0));
}

TEST(HVGraphRowsView, ThePressHighlightsTheNearestRowTheEarlierOnATie)
{
    TrackingChart chart;
    HVGraphView *view = chart.view.get();
    HVGraphRowsView *rowsView = chart.rowsView();
    const CGRect low = view->rowWithIdentifier(QStringLiteral("low"))->drawRect();
    // The search is called directly at a fixed x, so y alone decides. The y values are taken from
    // the laid-out rectangles, which keeps the test independent of how the height is shared.
    const auto nearestAt = [&](double y) { return rowsView->nearestDataRowForViewPoint(CGPointMake(150, y)); };
    EXPECT_EQ(nearestAt(low.origin.y), view->rowWithIdentifier(QStringLiteral("low")));
    const CGRect high = view->rowWithIdentifier(QStringLiteral("high"))->drawRect();
    EXPECT_EQ(nearestAt(CGRectGetMaxY(high)), view->rowWithIdentifier(QStringLiteral("high")));
    // The data object under a point is one of the graph's.
    const auto object = rowsView->dataObjectForViewPoint(CGPointMake(150, low.origin.y));
    ASSERT_TRUE(object);
    // 150 points at 10 points per unit of x is the object with x 15.
    EXPECT_EQ(std::static_pointer_cast<GraphPoint>(object)->x(), 15);
}

TEST(HVGraphRowsView, AfterAClickTheCursorStaysPutForASecondNearby)
{
    // Declared before the chart, so that the chart runs on the manual clock from its first moment
    // until it is destroyed. Time stands still unless the test advances it.
    ManualClockScope manual;
    TrackingChart chart;
    HVGraphView *view = chart.view.get();
    chart.mouse(QEvent::MouseButtonPress, 50);
    chart.mouse(QEvent::MouseButtonRelease, 50);
    const auto click = selectionOf(view);

    // Both hovers happen at the time of the click. 450 is 400 points from the click at 50 and is
    // ignored, 551 is 501 points away and moves the cursor, so the limit lies between the two.
    chart.hover(450);
    EXPECT_EQ(selectionOf(view), click) << "400 points away within the second";
    chart.hover(551);
    EXPECT_DOUBLE_EQ(selectionOf(view).first, 551.0 / 600) << "501 points away it follows at once";

    chart.mouse(QEvent::MouseButtonPress, 300);
    chart.mouse(QEvent::MouseButtonRelease, 300);
    // Half a second after the click, a move of 20 points is still ignored. The next advance brings
    // the total to 1.1 seconds, and the hover at 330 is followed to 330 / 600 = 0.55.
    manual.advanceSeconds(0.5);
    chart.hover(320);
    EXPECT_EQ(selectionOf(view), std::make_pair(0.5, 0.0));
    manual.advanceSeconds(0.6);
    chart.hover(330);
    EXPECT_DOUBLE_EQ(selectionOf(view).first, 0.55) << "after a second the cursor follows again";

    // A stretch stays while hovering.
    chart.mouse(QEvent::MouseButtonPress, 60);
    chart.drag(120);
    chart.mouse(QEvent::MouseButtonRelease, 120);
    // Two seconds are past the hold after a click, so it is the length of the selection that keeps
    // it in place here.
    manual.advanceSeconds(2);
    chart.hover(500);
    EXPECT_DOUBLE_EQ(selectionOf(view).first, 0.1);
    EXPECT_DOUBLE_EQ(selectionOf(view).second, 0.1);
}

TEST(HVGraphRowsView, ArrowsStepByAPointOrByAltSteps)
{
    Chart chart(400, 200, HVViewLayoutOrientationNone, HVViewLayoutOrientationNone,
                [](HVGraphView *view) { Chart::addLine(view, QStringLiteral("speed"), points(10)); });
    HVGraphView *view = chart.view.get();
    HVGraphRowsView *rowsView = chart.rowsView();
    // The rows view handles keys only once it is the responder, which this call makes it.
    rowsView->startTracking();

    struct Step
    {
        double from;
        int key;
        Qt::KeyboardModifiers modifiers;
        double location;
        double length;
    };
    // On a width of 400 one point is 1 / 400 = 0.0025, and Alt steps by 0.05. Shift extends: to
    // the right the start stays at 0.5, to the left the start moves to 0.4975. The last two cases
    // would reach -0.04 and 1.03 and stop at 0 and 1.
    const Step steps[] = {
        {0.5, Qt::Key_Right, Qt::NoModifier, 0.5025, 0},
        {0.5, Qt::Key_Right, Qt::AltModifier, 0.55, 0},
        {0.5, Qt::Key_Right, Qt::ShiftModifier, 0.5, 0.0025},
        {0.5, Qt::Key_Left, Qt::ShiftModifier, 0.4975, 0.0025},
        {0.5, Qt::Key_Left, Qt::NoModifier, 0.4975, 0},
        {0.01, Qt::Key_Left, Qt::AltModifier, 0, 0},
        {0.98, Qt::Key_Right, Qt::AltModifier, 1, 0},
    };
    for (const Step &step : steps) {
        // The selection is reset for each case, so no step builds on the one before.
        view->setSelectionRange(positionRange(step.from, 0));
        pressKey(rowsView, step.key, step.modifiers);
        // The positions are sums of steps that binary fractions cannot hold exactly, hence the
        // small tolerance.
        EXPECT_NEAR(selectionOf(view).first, step.location, 1e-12) << step.from << " key " << step.key;
        EXPECT_NEAR(selectionOf(view).second, step.length, 1e-12) << step.from << " key " << step.key;
    }

    // From no selection: a right step selects one step, a left step 0.
    view->setSelectionRange(HVFloatRange::floatRangeEmpty());
    // An empty selection steps as if from 0, so a right step gives 0.0025.
    pressKey(rowsView, Qt::Key_Right);
    EXPECT_EQ(selectionOf(view), std::make_pair(0.0025, 0.0));
    view->setSelectionRange(HVFloatRange::floatRangeEmpty());
    // Left of 0 there is nothing to extend over, so even with Shift the result is a position at 0
    // with length 0.
    pressKey(rowsView, Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_EQ(selectionOf(view), std::make_pair(0.0, 0.0));
}

TEST(HVGraphRowsView, DeleteAndSelectAllReachTheGraphView)
{
    Chart chart(400, 200, HVViewLayoutOrientationNone, HVViewLayoutOrientationNone,
                [](HVGraphView *view) { Chart::addLine(view, QStringLiteral("speed"), points(10)); });
    HVGraphRowsView *rowsView = chart.rowsView();
    // Not the responder yet: keys go by.
    pressKey(rowsView, Qt::Key_Backspace);
    // The count stays at 0 before tracking starts, which shows that the two deletions below come
    // from the keys sent as responder.
    EXPECT_EQ(chart.delegate.deletions, 0);
    rowsView->startTracking();
    pressKey(rowsView, Qt::Key_Backspace);
    pressKey(rowsView, Qt::Key_Delete);
    EXPECT_EQ(chart.delegate.deletions, 2);
    pressKey(rowsView, Qt::Key_A, Qt::ControlModifier, QStringLiteral("a"));
    // Selecting everything is location 0 with length 1, the full width as a fraction.
    EXPECT_EQ(selectionOf(chart.view.get()), std::make_pair(0.0, 1.0));
    // The delegate hears of the selection once; the two delete keys before it did not count as
    // selecting.
    EXPECT_EQ(chart.delegate.didSelect, 1);
}

TEST(HVGraphRowsView, ControlClickOpensTheContextMenu)
{
    Chart chart(400, 200, HVViewLayoutOrientationNone, HVViewLayoutOrientationNone, [](HVGraphView *view) {
        Chart::addLine(view, QStringLiteral("speed"), points(10));
        Chart::addLine(view, QStringLiteral("pulse"))->setOptional(true);
    });
    // Control is Meta on this platform.
    chart.mouse(QEvent::MouseButtonPress, 100, Qt::MetaModifier);
    QMenu *menu = chart.rowsView()->menu();
    // The menu is already open when the press returns, so opening it must not block: a menu that
    // ran its own event loop would hold the test at the press.
    EXPECT_TRUE(menu->isVisible());
    EXPECT_FALSE(chart.view->hasSelection()) << "the click opened the menu and selected nothing";
    // An open popup grabs mouse and keyboard input, so it is closed before the chart goes away.
    menu->close();
}

TEST(HVGraphRowsView, EventsOutsideOnlyDropTheHighlight)
{
    TrackingChart chart;
    HVGraphView *view = chart.view.get();
    chart.mouse(QEvent::MouseButtonPress, 150);
    ASSERT_TRUE(chart.rowsView()->hiliteRow());
    // The view is 600 wide, so 700 lies beyond its right edge. The highlight goes, the selected
    // position stays.
    chart.hover(700);
    EXPECT_FALSE(chart.rowsView()->hiliteRow());
    EXPECT_EQ(selectionOf(view), std::make_pair(0.25, 0.0));

    // Mode 0 is reported.
    testing::internal::CaptureStderr();
    // The point is inside the view, so what follows is due to the mode alone: a report that names
    // it and a cleared selection.
    chart.rowsView()->trackForEvent(QPointF(100, 10), HVEventModeInvalid);
    EXPECT_NE(QString::fromStdString(testing::internal::GetCapturedStderr()).indexOf(QStringLiteral("HVEventModeInvalid")), -1);
    EXPECT_FALSE(view->hasSelection());
}

// The row search uses its own distance function with bounding boxes over groups of segments. It
// has to give the same distance as the path's own measurement, otherwise the highlight would pick
// a different row than the path does.
TEST(HVGraphRowsView, TheNearestRowSearchMeasuresAsThePathDoes)
{
    // A zigzag with long and short segments, and a path that goes back in x.
    std::vector<CGPoint> zigzag;
    // Every seventh point is shifted right by 2.5, so the x steps are 5.5 before it, 0.5 after it
    // and 3 elsewhere. They stay positive, which keeps the path sorted in x.
    for (int i = 0; i < 200; ++i)
        zigzag.push_back(CGPointMake(i * 3.0 + (i % 7 == 0 ? 2.5 : 0), (i % 5) * 9.0 + (i % 3) * 4.0));
    const auto sorted = HVCGPointPath::pointPathWithPoints(zigzag.data(), zigzag.size());
    // The third point goes back from x 100 to 20, so a search that relies on rising x would miss
    // segments here.
    std::vector<CGPoint> loop = {{0, 0}, {100, 50}, {20, 80}, {120, 10}};
    const auto unsorted = HVCGPointPath::pointPathWithPoints(loop.data(), loop.size());
    ASSERT_TRUE(HVGraphPathDistance::isXSorted(*sorted));
    ASSERT_FALSE(HVGraphPathDistance::isXSorted(*unsorted));
    const auto sortedBlocks = HVGraphPathDistance::SegmentBlocks::forPath(*sorted);
    const auto unsortedBlocks = HVGraphPathDistance::SegmentBlocks::forPath(*unsorted);
    // 200 points make 199 segments. Blocks of 16 give 12 full boxes and one with the last 7, so a
    // change of the block size shows up here.
    EXPECT_EQ(sortedBlocks.boxes.size(), 13u);
    for (int i = 0; i < 500; ++i) {
        // The points scatter over x -50 … 650 and y -30 … 90, the same on each run. The zigzag
        // covers x 0 … 597 and y 0 … 44, so some points lie beyond it on each side.
        const CGPoint point = CGPointMake(std::fmod(i * 7.3, 700.0) - 50, std::fmod(i * 11.7, 120.0) - 30);
        // The boxes have to come from the path being measured, since they describe its segments.
        EXPECT_DOUBLE_EQ(HVGraphPathDistance::distanceToPoint(*sorted, point, &sortedBlocks),
                         sorted->distanceToPoint(point, 9999999.999999))
            << point.x << "," << point.y;
        EXPECT_DOUBLE_EQ(HVGraphPathDistance::distanceToPoint(*unsorted, point, &unsortedBlocks),
                         unsorted->distanceToPoint(point, 9999999.999999));
    }
    std::vector<CGPoint> one = {{5, 5}};
    // A single point has no segment to measure, so the answer is the no-distance value and not the
    // length to the point.
    EXPECT_EQ(HVGraphPathDistance::distanceToPoint(*HVCGPointPath::pointPathWithPoints(one.data(), 1), {0, 0}),
              HVCGPointPathNoDistance);
}

TEST(HVGraphRowsView, ALayerRowShowsItsFullDrawingOnceItsCompressionArrives)
{
    // Set up before the chart, so that the delayed compression waits for the test to advance the
    // clock.
    ManualClockScope manual;
    Chart chart(400, 200, HVViewLayoutOrientationNone, HVViewLayoutOrientationNone, [](HVGraphView *view) {
        auto solid = view->makeRowWithType(HVGraphRowTypeLineSolid, QStringLiteral("solid"));
        solid->setKeyPathForX(QStringLiteral("x"), QStringLiteral("y"));
        solid->setDataPoints(points(500, [](int i) { return std::sin(i / 20.0); }));
        view->addRow(solid);
    });
    const auto solid = chart.view->rowWithIdentifier(QStringLiteral("solid"));
    // grab paints the widget before it returns, so the row has its first image by the next line,
    // while the compression is still to come.
    chart.rowsView()->grab();
    ASSERT_TRUE(solid->layer().hasImage());
    // The generation is kept because an image exists both before and after the compression; only a
    // higher number shows that it was drawn again.
    const unsigned preview = solid->layer().generation();
    // The queue's next ticks run the compression, which invalidates the image and asks the rows
    // view for a paint: the paint draws the row's new image.
    for (int tick = 0; tick < 5 && solid->hasPendingCompression(); ++tick) {
        // Advancing the clock makes the work due, and the main loop has to run for it to be
        // delivered. The limit of five ticks turns a compression that does not arrive into a
        // failure instead of an endless loop.
        manual.advanceSeconds(0.2);
        moraveltest::runMainLoopFor(30);
    }
    ASSERT_FALSE(solid->hasPendingCompression());
    // Paints again now that the compression has invalidated the first image.
    chart.rowsView()->grab();
    EXPECT_TRUE(solid->layer().hasImage());
    EXPECT_GT(solid->layer().generation(), preview);
}
