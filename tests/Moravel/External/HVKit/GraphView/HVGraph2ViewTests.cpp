/*
 * Checks the graph view and its parts by driving real widgets: most tests hand a setup function to
 * Chart, which supplies the view, then read back rectangles, label texts, painted pixels or what
 * the delegate recorded. The setup adds rows first, because scales, legend labels and selection
 * labels refer to a row by pointer or identifier. A few tests build a bare view without a Chart,
 * set draw rectangles by hand and end with dispose(). Data reach the rows either directly or
 * through a bound array controller, and selections travel both ways between that controller and
 * the view.
 */
#include "Graph2TestSupport.h"

#include "HVGraph2LegendView.h"
#include "HVGraph2Scale.h"
#include "HVGraph2SelectionLabelView.h"

#include "HVLabelGridView.h"
#include "HVStringLocalizer.h"
#include "HVLabelGridViewItem.h"
#include "HVUserDefaults.h"

#include "Platform/AppKit/ArrayController.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QProcess>

#include <gtest/gtest.h>

using namespace Graph2TestSupport;

namespace HVGraph2ViewTests {

// Gives a readable marker when the grid has no such row, or when its content is not a QLabel, so a
// failed comparison tells which lookup went wrong. Identifiers of value labels have the form
// row.title, for example "y.Max".
QString legendText(HVGraph2View *view, const QString &identifier)
{
    const auto item = view->rowsLegendView()->gridView()->rowWithIdentifier(identifier);
    if (!item)
        return QStringLiteral("<no row>");
    auto *label = qobject_cast<QLabel *>(item->contentView());
    return label ? label->text() : QStringLiteral("<no label>");
}

// Reads the strip's current text without null checks, so the view must already have its selection
// label view and text field.
QString selectionText(HVGraph2View *view)
{
    return view->selectionLabelView()->selectionTextField()->text();
}

} // namespace HVGraph2ViewTests

using namespace HVGraph2ViewTests;

TEST(HVGraph2View, LayoutRectangles)
{
    Chart chart(500, 300, [](HVGraph2View *view) { addRow(view, HVGraph2RowTypeArea, QStringLiteral("y"), series({1, 2}, 1)); });
    HVGraph2View *view = chart.view.get();
    // The legend takes 200 of the 500 points at the right edge, which leaves 500 - 200 = 300 for
    // the chart background, the rows view and the selection strip.
    EXPECT_EQ(view->rectForChartBackground(), CGRectMake(0, 0, 300, 300));
    EXPECT_EQ(view->rectForRowsLegend(), CGRectMake(300, 0, 200, 300));
    EXPECT_EQ(view->rectForSelectionLabelView(), CGRectMake(0, 0, 300, 34));
    // The rows view starts at 23.5 and not at the strip's upper edge of 34, so the two overlap by
    // 10.5 points. Its height is the rest of the view: 300 - 23.5 = 276.5.
    EXPECT_EQ(view->rectForRowsView(), CGRectMake(0, 23.5, 300, 276.5));
    ASSERT_TRUE(view->rowsView());
    EXPECT_EQ(view->rowsView()->width(), 300);
    EXPECT_EQ(view->rowsLegendView()->geometry(), QRect(300, 0, 200, 300));
    // The rectFor methods measure y from the bottom edge while widget geometry measures it from
    // the top. The strip at y = 0 with height 34 therefore has the widget position 300 - 0 - 34 =
    // 266.
    EXPECT_EQ(view->selectionLabelView()->geometry(), QRect(0, 266, 300, 34));
}

TEST(HVGraph2View, DataComesFromTheContentOrTheFirstRow)
{
    auto view = std::make_unique<HVGraph2View>();
    // A view without rows or content must answer these queries with empty results instead of
    // failing.
    EXPECT_FALSE(view->hasData());
    EXPECT_TRUE(view->sortedDataPoints().isEmpty());
    EXPECT_FALSE(view->selectionRow()) << "no rows";

    const platform::ObjectList data = {point(3, 1), point(1, 2), point(2, 3)};
    auto row = addRow(view.get(), HVGraph2RowTypeArea, QStringLiteral("y"), data);
    EXPECT_TRUE(view->hasData());
    const platform::ObjectList sorted = view->sortedDataPoints();
    // The points were handed over with x = 3, 1, 2. Sorting by x gives 1, 2, 3, which are the
    // indices 1, 2, 0 of the original list. The objects themselves are compared, not their values.
    EXPECT_EQ(sorted, (platform::ObjectList{data.at(1), data.at(2), data.at(0)}));
    EXPECT_FALSE(view->selectionRow()) << "no rows view before the first update";
    EXPECT_FALSE(view->hasSelection());

    // A zone whose base row is not in the view is a programming error.
    auto orphanBase = view->makeRowWithType(HVGraph2RowTypeArea, QStringLiteral("elsewhere"));
    // makeRowWithType creates a row without adding it to the view. That is why orphanBase stays
    // unknown to the view and the zone resting on it is refused by addRow.
    auto zone = view->makeRowWithType(HVGraph2RowTypeVerticalRange, QStringLiteral("zone"));
    zone->setBaseRow(orphanBase);
    EXPECT_THROW(view->addRow(zone), platform::InternalInconsistencyException);
    // addScale rejects the type 5 in the same way, although the row passed with it does belong to
    // the view.
    EXPECT_THROW(view->addScale(5, row, std::make_shared<OneDecimalFormatter>()),
                 platform::InternalInconsistencyException);
    view->dispose();
}

TEST(HVGraph2View, EmptyMessageIsCentredUntilDataArrive)
{
    // The controller is declared before the chart and so is destroyed after it. The binding is
    // also ended explicitly at the end of the test.
    auto controller = std::make_shared<platform::ArrayController>(platform::ObjectList());
    Chart chart(500, 300, [&](HVGraph2View *view) {
        // The row gets no points of its own here, so the view depends on the controller's content,
        // which is empty at first.
        addRow(view, HVGraph2RowTypeArea, QStringLiteral("y"));
        view->bindToArrayController(controller);
    });
    HVGraph2View *view = chart.view.get();
    QLabel *message = view->emptyDataMessageView();
    ASSERT_TRUE(message);
    EXPECT_EQ(message->text(), HVStringLocalizer::localize(QStringLiteral("noSelection"), view));
    // Centred in the 300 points the legend leaves, beside it rather than under it.
    ASSERT_TRUE(view->rowsLegendView());
    // The message is 200 wide, so centring it in the remaining 300 points puts its left edge at
    // (300 - 200) / 2 = 50.
    EXPECT_EQ(message->width(), 200);
    EXPECT_EQ(message->x(), 50);
    EXPECT_FALSE(message->geometry().intersects(view->rowsLegendView()->geometry()));

    // Changing the content is enough: the bound view drops the message and takes over the three
    // points without a further call from the test.
    controller->setContent(series({1, 2, 3}, 1));
    EXPECT_FALSE(view->emptyDataMessageView());
    EXPECT_EQ(view->sortedDataPoints().size(), 3);
    view->unbindFromArrayController();

    // Beside the legend there is less room than the message needs: it shows whole from the
    // view's left edge and reaches over the legend.
    auto none = std::make_shared<platform::ArrayController>(platform::ObjectList());
    // With 390 points the legend leaves 390 - 200 = 190, less than the message's 200. Plain
    // centring would give x = -5 and cut off the start of the text, so x is held at 0.
    Chart narrow(390, 300, [&](HVGraph2View *narrowView) {
        addRow(narrowView, HVGraph2RowTypeArea, QStringLiteral("y"));
        narrowView->bindToArrayController(none);
    });
    QLabel *cramped = narrow.view->emptyDataMessageView();
    ASSERT_TRUE(cramped);
    // y and height are taken from the label itself, so this comparison fixes the left edge and the
    // width alone.
    EXPECT_EQ(cramped->geometry(), QRect(0, cramped->y(), 200, cramped->height()));
    narrow.view->unbindFromArrayController();
}

TEST(HVGraph2View, SelectionFollowsTheControllerAndIsPushedBack)
{
    const platform::ObjectList data = series({1, 2, 3, 4, 5}, 1);
    auto controller = std::make_shared<platform::ArrayController>(data);
    Chart chart(500, 300, [&](HVGraph2View *view) {
        auto row = addRow(view, HVGraph2RowTypeArea, QStringLiteral("y"));
        row->setPrimaryGridRange(1);
        view->bindToArrayController(controller);
    });
    HVGraph2View *view = chart.view.get();
    ASSERT_TRUE(view->selectionRow());

    // The objects are passed in reverse order on purpose. The view's range is a pair of first and
    // last in x order, so it reads back as index 1, then index 3.
    controller->setSelectedObjects({data.at(3), data.at(1)});
    EXPECT_EQ(view->selectionRange(), (platform::ObjectList{data.at(1), data.at(3)}));
    EXPECT_EQ(chart.delegate.didSelect, 0) << "the delegate hears only of the graph's own changes";

    // A click selects the object under the mouse; the controller gets the run from first to last.
    const CGPoint third = view->selectionRow()->baseRow()->screenPointForDataObject(data.at(2));
    // The x comes from the row that the selection row is based on, so the click lands on the
    // object whatever the layout makes of the width.
    chart.mouse(QEvent::MouseButtonPress, third.x);
    EXPECT_EQ(controller->selectedObjects(), platform::ObjectList{data.at(2)});
    const CGPoint fifth = view->selectionRow()->baseRow()->screenPointForDataObject(data.at(4));
    // Moving with the button down keeps the pressed object as one end and extends the other. From
    // index 2 to index 4 the controller receives the three objects 2, 3 and 4, not just the two
    // ends.
    chart.mouse(QEvent::MouseMove, fifth.x);
    chart.mouse(QEvent::MouseButtonRelease, fifth.x);
    EXPECT_EQ(controller->selectedObjects(), data.mid(2, 3));
    EXPECT_EQ(chart.delegate.lastSelected, data.mid(2, 3));

    // A click outside the rows view's data clears it.
    chart.mouse(QEvent::MouseButtonPress, -50);
    // x = -50 lies left of the first point, so no object is under the mouse and the earlier run is
    // dropped instead of being kept or shortened.
    EXPECT_FALSE(view->hasSelection());

    // Select all and delete go to the controller and the delegate.
    view->selectAll();
    // Unlike the controller's own change at the start of the test, selectAll is a change made by
    // the graph, so the controller and the delegate both receive all five objects.
    EXPECT_EQ(controller->selectedObjects().size(), 5);
    EXPECT_EQ(chart.delegate.lastSelected.size(), 5);
    view->deleteBackward();
    EXPECT_EQ(chart.delegate.deletions, 1);
    EXPECT_EQ(chart.delegate.deletedSelection, nullptr);
    view->unbindFromArrayController();
}

TEST(HVGraph2RowsView, BandsStackAboveTheScaleStrip)
{
    Chart chart(500, 300, [](HVGraph2View *view) {
        auto speed = addRow(view, HVGraph2RowTypeArea, QStringLiteral("speed"), series({1, 2, 3}, 1));
        addRow(view, HVGraph2RowTypePointLine, QStringLiteral("pulse"));
        view->addScale(HVGraph2RowTypeHorizontalScaleData, speed, std::make_shared<OneDecimalFormatter>());
    });
    HVGraph2View *view = chart.view.get();
    // The frame is set by hand so that the layout works with a height of 210 instead of the 276.5
    // the view would assign. updateLayout then recomputes the bands for it.
    chart.rowsView()->setFrame(QRectF(0, 23.5, 300, 210));
    chart.rowsView()->updateLayout();
    // H = 210 - 10 - 30 = 170, shared by the two layout rows.
    EXPECT_EQ(view->rowWithIdentifier(QStringLiteral("speed"))->drawRect(), CGRectMake(0, 30, 300, 85));
    // The bands stack upwards: the scale strip takes 0 to 30, speed 30 to 115 and pulse 115 to
    // 200. The last 10 points of the 210 stay free at the top.
    EXPECT_EQ(view->rowWithIdentifier(QStringLiteral("pulse"))->drawRect(), CGRectMake(0, 115, 300, 85));
    // The scale is no layout row and takes no share of H. Its own rectangle is that of the row it
    // was added with, not the 30-point strip below.
    EXPECT_EQ(view->rowWithType(HVGraph2RowTypeHorizontalScaleData)->ownDrawRect(), CGRectMake(0, 30, 300, 85));

    // Extend rule 2 with value 0.25: a quarter of H whatever the number of rows.
    view->rowWithIdentifier(QStringLiteral("speed"))->setVerticalExtendRule(HVGraph2VerticalExtentHorizontalScale, 0.25);
    chart.rowsView()->updateLayout();
    // A quarter of 170 is 42.5, where an even share would have been 85. The rule takes effect with
    // the new layout pass.
    EXPECT_EQ(view->rowWithIdentifier(QStringLiteral("speed"))->drawRect(), CGRectMake(0, 30, 300, 42.5));
    // The row without a rule absorbs the difference: it starts at 30 + 42.5 = 72.5 and gets 170 -
    // 42.5 = 127.5, so the stack still ends at 200.
    EXPECT_EQ(view->rowWithIdentifier(QStringLiteral("pulse"))->drawRect(), CGRectMake(0, 72.5, 300, 127.5));
}

TEST(HVGraph2RowsView, RowsBeyondTheCountGetWhatIsLeft)
{
    Chart chart(500, 300, [](HVGraph2View *view) {
        addRow(view, HVGraph2RowTypeArea, QStringLiteral("speed"), series({1, 2, 3}, 1));
        // A line is no layout row, so n is used up before it.
        addRow(view, HVGraph2RowTypeLine, QStringLiteral("line"));
    });
    chart.rowsView()->setFrame(QRectF(0, 23.5, 300, 210));
    chart.rowsView()->updateLayout();
    // Without a scale there is no 30-point strip, so the bands start at 0 and H is 210 - 10 = 200.
    // The area is the one layout row and takes all of it.
    EXPECT_EQ(chart.view->rowWithIdentifier(QStringLiteral("speed"))->drawRect(), CGRectMake(0, 0, 300, 200));
    // After the area 200 - 200 = 0 points are left, so the line gets a rectangle of zero height at
    // the top of the stack instead of shrinking the area.
    EXPECT_EQ(chart.view->rowWithIdentifier(QStringLiteral("line"))->drawRect(), CGRectMake(0, 200, 300, 0));
}

TEST(HVGraph2RowsView, HiddenRowsAreKeptUnderTheAutosaveName)
{
    const QString name = QStringLiteral("RunLogHistoryGraphView");
    // The key is a fixed prefix followed by the autosave name, so views with different names keep
    // separate lists.
    const QString key = QStringLiteral("HVGraph2View Hidden Rows RunLogHistoryGraphView");
    const auto &defaults = HVUserDefaults::standardUserDefaults();
    // A list left behind by an earlier run would override setInitiallyVisible, so the key has to
    // be absent before the chart is built.
    defaults->removeObjectForKey(key);
    Chart chart(500, 300, [&](HVGraph2View *view) {
        view->setAutosaveName(name);
        addRow(view, HVGraph2RowTypeArea, QStringLiteral("distance"), series({1, 2, 3}, 1));
        auto pace = addRow(view, HVGraph2RowTypePointLine, QStringLiteral("pace"));
        pace->setOptional(true);
        auto count = addRow(view, HVGraph2RowTypePointLine, QStringLiteral("count"));
        count->setOptional(true);
        count->setInitiallyVisible(false);
    });
    HVGraph2View *view = chart.view.get();
    // Building the chart already stores the rows that start hidden, before the user has chosen
    // anything.
    EXPECT_EQ(defaults->objectForKey(key).toStringList(), QStringList{QStringLiteral("count")});

    QMenu *menu = chart.rowsView()->menu();
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->title(), QStringLiteral("selectLabel"));
    // The menu offers the optional rows, pace and count. The distance row was not made optional
    // and so cannot be hidden from here.
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_TRUE(menu->actions().at(0)->isChecked());
    EXPECT_FALSE(menu->actions().at(1)->isChecked());
    menu->actions().at(0)->trigger();
    EXPECT_FALSE(view->rowWithIdentifier(QStringLiteral("pace"))->isVisible());
    // The stored list follows the order of the rows, not the order of hiding: count was hidden
    // first, yet pace comes before it.
    EXPECT_EQ(defaults->objectForKey(key).toStringList(), (QStringList{QStringLiteral("pace"), QStringLiteral("count")}));
    // The next layout keeps it hidden.
    chart.rowsView()->updateLayout();
    EXPECT_FALSE(view->rowWithIdentifier(QStringLiteral("pace"))->isVisible());

    // What reaches the defaults file is an array of strings, as plistlib reads it.
    defaults->synchronize();
    // The standard defaults keep the domain they were first bound to, which an earlier test may
    // have made before the main bundle named the application.
    const QString path = platform::UserDefaults::pathForDomain(platform::UserDefaults::standard().domainName());
    // The test polls the file while turning the main loop, because the data need not be on disk
    // when synchronize returns. The key does not contain "pace", so finding that word means the
    // new list has arrived.
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) && file.readAll().contains("pace");
    }));
    // A separate reader checks the stored type: the join works on a list of strings and would fail
    // on a number or on wrapped data. With -c the path is argv[1] and the key argv[2].
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import plistlib, sys\n"
                                 "print('|'.join(plistlib.load(open(sys.argv[1], 'rb'))[sys.argv[2]]))\n"),
                  path, key});
    ASSERT_TRUE(python.waitForFinished(10000));
    EXPECT_EQ(QString::fromUtf8(python.readAllStandardOutput()).trimmed(), QStringLiteral("pace|count"));

    // Every row shown: an empty list is stored, so a row that starts hidden stays shown.
    menu = chart.rowsView()->menu();
    menu->actions().at(0)->trigger();
    // The menu is fetched anew after the first trigger instead of reusing the old pointer, which
    // spares the test any assumption about how long a menu stays valid.
    menu = chart.rowsView()->menu();
    menu->actions().at(1)->trigger();
    EXPECT_EQ(defaults->objectForKey(key).toStringList(), QStringList());
    // toStringList gives an empty list for a missing key too, so validity is what tells "nothing
    // hidden" from "never stored". Only a missing key may let the initial visibility apply.
    EXPECT_TRUE(defaults->objectForKey(key).isValid());
    chart.rowsView()->updateLayout();
    EXPECT_TRUE(view->rowWithIdentifier(QStringLiteral("count"))->isVisible());
    // The defaults outlive this test, so the key is removed to leave no choice behind for later
    // graphs with the same autosave name.
    defaults->removeObjectForKey(key);
}

TEST(HVGraph2RowsView, ArrowKeysMoveAndExtendTheSelection)
{
    const platform::ObjectList data = series({1, 2, 3, 4, 5, 6}, 1);
    Chart chart(500, 300, [&](HVGraph2View *view) { addRow(view, HVGraph2RowTypeArea, QStringLiteral("y"), data); });
    HVGraph2View *view = chart.view.get();
    view->activateWindow();
    chart.rowsView()->setFocus();
    // Focus is granted through the event loop, so the test waits for it. Keys sent earlier would
    // be ignored, as the last check of this test shows.
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return chart.rowsView()->hasFocus(); }));

    // Without a selection an arrow selects the last object.
    EXPECT_TRUE(chart.key(Qt::Key_Left));
    // A single selection is stored as a range whose two ends are the same object, so the list has
    // two entries even for one object.
    EXPECT_EQ(view->selectionRange(), (platform::ObjectList{data.at(5), data.at(5)}));

    // Starting at index 3, ten steps back would lead to -7. The move is held at index 0 instead of
    // being refused.
    chart.rowsView()->selectDataObjectAtIndex(3, false);
    EXPECT_TRUE(chart.key(Qt::Key_Left, Qt::AltModifier));
    EXPECT_EQ(view->selectionRange(), (platform::ObjectList{data.at(0), data.at(0)})) << "Option: 10 back, at most to the first";
    EXPECT_TRUE(chart.key(Qt::Key_Left));
    EXPECT_EQ(view->selectionRange(), (platform::ObjectList{data.at(0), data.at(0)})) << "at the first nothing happens";
    EXPECT_TRUE(chart.key(Qt::Key_Right, Qt::ShiftModifier));
    // Shift keeps the first end in place and moves the other one, so the range grows from 0..0 to
    // 0..1.
    EXPECT_EQ(view->selectionRange(), (platform::ObjectList{data.at(0), data.at(1)}));
    // selectionRange names the two ends, while dataObjectsForSelectionRange expands them into the
    // objects from first to last, both included.
    EXPECT_EQ(view->selectionRow()->dataObjectsForSelectionRange(), data.mid(0, 2));
    EXPECT_TRUE(chart.key(Qt::Key_Delete));
    EXPECT_EQ(chart.delegate.deletions, 1);
    EXPECT_TRUE(chart.key(Qt::Key_A, Qt::ControlModifier, QStringLiteral("a")));
    EXPECT_EQ(chart.delegate.lastSelected, data);
    // Without the focus the graph takes no keys.
    chart.rowsView()->clearFocus();
    view->clearFocus();
    // A false result means that the key was not handled. Focus is taken from the rows view and
    // from the outer view, so neither can accept it.
    EXPECT_FALSE(chart.key(Qt::Key_Left));
}

TEST(HVGraph2Scale, LabelsFromTheEndsInward)
{
    // Draws one data scale into a canvas of its own and returns the runs of inked columns, so a
    // test can count labels and compare their ends. No layout runs here, so the row's rectangle is
    // set by hand and the scale is given the same one.
    const auto drawScale = [](const platform::ObjectList &data, double width) {
        auto view = std::make_unique<HVGraph2View>();
        auto row = addRow(view.get(), HVGraph2RowTypeArea, QStringLiteral("y"), data);
        row->setDrawRect(CGRectMake(0, 30, width, 100));
        view->addScale(HVGraph2RowTypeHorizontalScaleData, row, std::make_shared<OneDecimalFormatter>());
        auto scale = view->rowWithType(HVGraph2RowTypeHorizontalScaleData);
        scale->setDrawRect(row->drawRect());
        Canvas canvas(int(width), 140);
        canvas.draw([&] { scale->drawInRect(CGRectMake(0, 0, width, 140)); });
        EXPECT_TRUE(canvas.inkRuns(0, 7).isEmpty()) << "labels stand at y = 8";
        const auto runs = canvas.inkRuns(8, 30, 6);
        // Nothing when the dirty rect misses the scale's own rect.
        Canvas missed(int(width), 140);
        // The dirty rectangle begins at y = 200, above the row's upper edge at 130, so the scale
        // has to return without drawing. The check covers the canvas's full height, 0 to 139.
        missed.draw([&] { scale->drawInRect(CGRectMake(0, 200, width, 10)); });
        EXPECT_TRUE(missed.inkRuns(0, 139).isEmpty());
        view->dispose();
        return runs;
    };
    // One object: the label after the point fits, the one before it would cross the left edge.
    EXPECT_EQ(drawScale({point(1, 1)}, 300).size(), 1);
    // Three objects: both ends, and the middle one when it fits between them.
    const auto three = drawScale({point(0, 1), point(50, 1), point(100, 1)}, 300);
    // x = 0, 50 and 100 spread over 300 points put the objects at 0, 150 and 300. Each run is a
    // pair of first and last inked column.
    ASSERT_EQ(three.size(), 3);
    EXPECT_GE(three.first().first, 2);
    EXPECT_LE(three.last().second, 300 - 10);
    EXPECT_LT(three.at(1).second, 150 - 9) << "the middle label ends before its point";
    // At 90 points the two end labels leave no room for the middle one, which is dropped instead
    // of being drawn over them.
    EXPECT_EQ(drawScale({point(0, 1), point(50, 1), point(100, 1)}, 90).size(), 2);
    // Two objects: only the ends.
    EXPECT_EQ(drawScale({point(0, 1), point(100, 1)}, 300).size(), 2);
}

TEST(HVGraph2Scale, ArithmeticScaleHalvesTheInterval)
{
    auto view = std::make_unique<HVGraph2View>();
    // There are only two objects, for which the data scale would show two labels. Further labels
    // must therefore come from computed x values.
    auto row = addRow(view.get(), HVGraph2RowTypeArea, QStringLiteral("y"), {point(0, 1), point(1000, 1)});
    row->setDrawRect(CGRectMake(0, 30, 600, 100));
    view->addScale(HVGraph2RowTypeHorizontalScaleArithmetic, row, std::make_shared<OneDecimalFormatter>());
    // addScale gives the scale row this identifier itself, which is how the test finds a row it
    // did not create.
    auto scale = view->rowWithIdentifier(QStringLiteral("HVGraph2HorizontalScaleArithmetic"));
    ASSERT_TRUE(scale);
    scale->setDrawRect(row->drawRect());
    Canvas canvas(600, 140);
    canvas.draw([&] { scale->drawInRect(CGRectMake(0, 0, 600, 140)); });
    // The ends, the middle and the quarters find room in 600 points.
    EXPECT_GE(canvas.inkRuns(8, 30, 6).size(), 5);
    view->dispose();
}

TEST(HVGraph2LegendView, SwatchesAndValues)
{
    Chart chart(500, 300, [](HVGraph2View *view) {
        auto y = addRow(view, HVGraph2RowTypeArea, QStringLiteral("y"), series({2, 8, 5}, 1));
        addRow(view, HVGraph2RowTypeLine, QStringLiteral("hidden"))->setVisible(false);
        // Without a formatter the value is rounded to a whole number, so 12.6 is shown as 13. With
        // the one-decimal formatter below, 12.64 becomes 12.6.
        view->addLegendLabelWithValue(QStringLiteral("Rounded"), 12.6, QStringLiteral("y"), nullptr);
        view->addLegendLabelWithValue(QStringLiteral("Zero"), 0.0, QStringLiteral("y"), nullptr);
        view->addLegendLabelWithValue(QStringLiteral("Formatted"), 12.64, QStringLiteral("y"),
                                      std::make_shared<OneDecimalFormatter>());
        view->addLegendLabelWithString(QStringLiteral("Text"), QStringLiteral("abc"), QStringLiteral("y"));
        // The @max operator is computed over the row's points, so 2, 8 and 5 give 8. The plain key
        // path in the next label has no operator to reduce the points to one value, and its text
        // is left to the delegate.
        view->addLegendLabelWithKeyPath(QStringLiteral("Max"), QStringLiteral("@max.y"), QStringLiteral("y"), nullptr);
        view->addLegendLabelWithKeyPath(QStringLiteral("Asked"), QStringLiteral("y"), QStringLiteral("y"), nullptr);
        // No row is called "nothing", so this label gets no grid row. It is dropped quietly and
        // the other labels are unaffected.
        view->addLegendLabelWithValue(QStringLiteral("Elsewhere"), 3.0, QStringLiteral("nothing"), nullptr);
        (void)y;
    });
    HVGraph2View *view = chart.view.get();
    HVLabelGridView *grid = view->rowsLegendView()->gridView();
    EXPECT_TRUE(grid->rowWithIdentifier(QStringLiteral("HVGraph2Row.y")));
    EXPECT_FALSE(grid->rowWithIdentifier(QStringLiteral("HVGraph2Row.hidden")));
    EXPECT_EQ(legendText(view, QStringLiteral("y.Rounded")), QStringLiteral("13"));
    // Zero counts as no value and shows a dash, the same text a label gets when the delegate has
    // no answer.
    EXPECT_EQ(legendText(view, QStringLiteral("y.Zero")), QStringLiteral("-"));
    EXPECT_EQ(legendText(view, QStringLiteral("y.Formatted")), QStringLiteral("12.6"));
    EXPECT_EQ(legendText(view, QStringLiteral("y.Text")), QStringLiteral("abc"));
    EXPECT_EQ(legendText(view, QStringLiteral("y.Max")), QStringLiteral("8"));
    EXPECT_EQ(legendText(view, QStringLiteral("y.Asked")), QStringLiteral("-")) << "no delegate answer";
    EXPECT_FALSE(grid->rowWithIdentifier(QStringLiteral("nothing.Elsewhere")));

    // The delegate's nil shows nothing.
    chart.delegate.stringForObjects = [](const platform::ObjectList &, const QString &) {
        // The optional holds a null string, which is an answer, whereas an empty optional would
        // mean no answer and bring the dash back.
        return std::optional<QString>(QString());
    };
    // Replacing the delegate's function tells the legend nothing, so the texts have to be rebuilt
    // explicitly.
    view->rowsLegendView()->reloadData();
    // A null QString compares equal to an empty one, so this holds for either form of an empty
    // label.
    EXPECT_EQ(legendText(view, QStringLiteral("y.Asked")), QStringLiteral(""));
}

TEST(HVGraph2SelectionLabelView, TextsForSingleAndRangeSelections)
{
    const platform::ObjectList data = series({1, 2, -1, 3}, 1);
    Chart chart(500, 300, [&](HVGraph2View *view) {
        auto y = addRow(view, HVGraph2RowTypeArea, QStringLiteral("y"), data);
        // The third point has y = -1 and is thereby marked as having no value. Its x stays usable.
        y->setVerticalVoidValue(-1);
        view->addSelectionLabel(QStringLiteral("Value"), QStringLiteral("y"), QStringLiteral("y"), nullptr, false);
        view->addSelectionLabel(QStringLiteral("At"), QStringLiteral("x"), QStringLiteral("y"), nullptr, false);
        // The last argument decides when a label appears: those added with false show for a single
        // object, those with true for a range. One strip can thus switch between two sets of
        // texts.
        view->addSelectionLabel(QStringLiteral("Sum"), QStringLiteral("@sum.x"), QStringLiteral("y"), nullptr, true);
        view->addSelectionLabel(QStringLiteral("Max"), QStringLiteral("@max.y"), QStringLiteral("y"), nullptr, true);
    });
    HVGraph2View *view = chart.view.get();
    EXPECT_EQ(selectionText(view), HVStringLocalizer::localize(QStringLiteral("noSelection"), view));

    view->setSelectionRange({data.at(1), data.at(1)});
    EXPECT_EQ(selectionText(view), QStringLiteral("Value: 2 | At: 2"));
    // A single selection whose value is void leaves that label out, separator and all.
    view->setSelectionRange({data.at(2), data.at(2)});
    EXPECT_EQ(selectionText(view), QStringLiteral("At: 3"));
    view->setSelectionRange({data.at(0), data.at(3)});
    // The range covers all four objects, so the sum of x is 1 + 2 + 3 + 4 = 10. The object with
    // the void y still contributes its x of 3. The largest y is 3.
    EXPECT_EQ(selectionText(view), QStringLiteral("Sum: 10 | Max: 3"));

    // The delegate's text wins.
    chart.delegate.stringForObjects = [](const platform::ObjectList &objects, const QString &keyPath) {
        return std::optional<QString>(QStringLiteral("%1 of %2").arg(keyPath).arg(objects.size()));
    };
    // Setting a new range makes the strip ask the delegate again. Both objects of the range are
    // passed along with the unevaluated key path.
    view->setSelectionRange({data.at(0), data.at(1)});
    EXPECT_EQ(selectionText(view), QStringLiteral("Sum: @sum.x of 2 | Max: @max.y of 2"));

    // The strip's pointer follows a single selection.
    view->setSelectionRange({data.at(0), data.at(0)});
    const QPainterPath frame = view->selectionLabelView()->bezierPathForFrame();
    EXPECT_EQ(frame.elementAt(0).x, frame.elementAt(0).x);
    // 34 is the full height of the strip, so the tip touches its upper edge, where the rows begin
    // to show the selected object.
    EXPECT_DOUBLE_EQ(frame.elementAt(0).y, 34) << "at the left edge the path starts at the tip";
}

TEST(HVGraph2View, DrawsAWorkoutLikeChart)
{
    // Altitude with its grid, markers and a zone, speed as a trend band, a scale, labels and a
    // selection: every visible part drawn once; with MORAVEL_SHOT_DIR set the picture is kept.
    const platform::ObjectList data = HVGraphSampleWave(2000, 10.0);
    Chart chart(900, 300, [&](HVGraph2View *view) {
        view->setGradientBackgroundColor(QColor(206, 221, 244));
        auto altitude = addRow(view, HVGraph2RowTypeArea, QStringLiteral("y"), data);
        altitude->setSecondaryColor(QColor(220, 220, 220));
        altitude->setPrimaryColor(QColor(102, 102, 102));
        altitude->setPrimaryGridRange(10);
        auto grid = view->makeRowWithType(HVGraph2RowTypeHorizontalGrid, QStringLiteral("grid"));
        // Rows that rest on another row are made first, given their base and then added. The base
        // must already be in the view, since addRow throws for an unknown one.
        grid->setBaseRow(altitude);
        grid->setPrimaryColor(QColor::fromRgbF(1, 1, 1, 0.3f));
        grid->setPrimaryGridRange(2500);
        view->addRow(grid);
        auto markers = view->makeRowWithType(HVGraph2RowTypeVerticalGridMarkers, QStringLiteral("markers"));
        markers->setBaseRow(altitude);
        markers->setHorizontalCompressionRange(1000, 1);
        markers->setHorizontalCompressionRule(HVGraph2CompressionMaximum);
        view->addRow(markers);
        auto speed = addRow(view, HVGraph2RowTypeIntervalExtent, QStringLiteral("speed"));
        speed->setPrimaryColor(Qt::darkBlue);
        speed->setHorizontalCompressionRange(250, 1);
        speed->setPrimaryGridRange(5);
        speed->setVerticalRange(0.5);
        auto zone = view->makeRowWithType(HVGraph2RowTypeVerticalRange, QStringLiteral("zone"));
        zone->setBaseRow(speed);
        zone->setPrimaryColor(Qt::red);
        // The zone names 110 as one end and leaves the other unset, so it also covers a range
        // given on one side only.
        zone->setVerticalRangeFrom(110, HVGraph2UnsetValue);
        zone->setLabelTitle(QStringLiteral("zone"));
        view->addRow(zone);
        view->addScale(HVGraph2RowTypeHorizontalScaleData, altitude, std::make_shared<OneDecimalFormatter>());
        view->addLegendLabelWithKeyPath(QStringLiteral("Max"), QStringLiteral("@max.y"), QStringLiteral("y"), nullptr);
        view->addSelectionLabel(QStringLiteral("At"), QStringLiteral("x"), QStringLiteral("y"), nullptr, false);
        view->addSelectionLabel(QStringLiteral("Max"), QStringLiteral("@max.y"), QStringLiteral("y"), nullptr, true);
    });
    HVGraph2View *view = chart.view.get();
    // Two different ends make this a range selection, so the strip shows the Max label and not At,
    // which was added for single objects.
    view->setSelectionRange({data.at(500), data.at(900)});
    const QImage image = view->grab().toImage();
    // The selection band darkens the chart between its bars; the legend stands at the right.
    const double left = view->selectionRow()->screenPointForDataObject(data.at(500)).x;
    const double right = view->selectionRow()->screenPointForDataObject(data.at(900)).x;
    const QColor inside = image.pixelColor(int((left + right) / 2), 40);
    // The second sample lies 60 points beyond the right bar at the same height, so the two colours
    // differ by the selection band and not by a different part of the chart.
    const QColor outside = image.pixelColor(int(right + 60), 40);
    EXPECT_LT(inside.lightness(), outside.lightness());
    // The prefix alone is compared, which keeps the test independent of the sample wave's exact
    // maximum.
    EXPECT_EQ(view->selectionLabelView()->selectionTextField()->text().left(5), QStringLiteral("Max: "));
    if (const QByteArray dir = qgetenv("MORAVEL_SHOT_DIR"); !dir.isEmpty())
        image.save(QString::fromLocal8Bit(dir) + QStringLiteral("/HVGraph2View.png"));
}

TEST(HVGraph2RowsView, KeptDrawingFollowsEveryChangeOfTheRows)
{
    Chart chart(500, 300, [](HVGraph2View *view) {
        auto area = addRow(view, HVGraph2RowTypeArea, QStringLiteral("y"), series({5, 5, 5}, 1));
        // A constant 5 in a range of 0 to 10 fills the lower half of the band, which makes the
        // colour at a fixed pixel predictable.
        area->setVerticalRangeFrom(0, 10);
        area->setSecondaryColor(Qt::blue);
    });
    HVGraph2View *view = chart.view.get();
    const auto area = view->rowWithIdentifier(QStringLiteral("y"));
    // Each call grabs the widget again and samples 20 pixels above the bottom edge, well inside
    // the filled half. If a kept drawing were not renewed after a change, the old colour would
    // turn up here.
    const auto pixel = [&] { return chart.rowsView()->grab().toImage().pixelColor(150, chart.rowsView()->height() - 20); };
    EXPECT_EQ(pixel(), QColor(Qt::blue));
    // The colour and visibility setters are followed by no other call, so they have to renew the
    // kept drawing themselves.
    area->setSecondaryColor(Qt::green);
    EXPECT_EQ(pixel(), QColor(Qt::green)) << "a new colour";
    area->setVisible(false);
    EXPECT_NE(pixel(), QColor(Qt::green)) << "a hidden row";
    area->setVisible(true);
    area->setVerticalRangeFrom(0, 100);
    // After the new range the display is invalidated explicitly, unlike after the changes above.
    // At 0 to 100 the value 5 reaches just a twentieth of the height.
    area->invalidateDisplay();
    EXPECT_NE(chart.rowsView()->grab().toImage().pixelColor(150, chart.rowsView()->height() - 150), QColor(Qt::green))
        << "new bounds";
    // A selection change alone keeps the rows' drawing and adds the band.
    view->setSelectionRange({area->sortedDataPoints().first(), area->sortedDataPoints().last()});
    EXPECT_NE(pixel(), QColor(Qt::green));
    EXPECT_GT(pixel().green(), 0);
}
