/*
 * Checks HVSplitView: how it constrains and lays out its two panes, collapses one of them, and
 * keeps the divider position in the user defaults, plus the layout of HVSplitViewContainerView.
 * Most tests start from a shown view with a 1 point divider and feed it positions, resizes or
 * synthetic mouse events. Positions are shares of the room beside the divider, so a width of 1000
 * has 999 to split. Saving is deferred and runs on a manual clock, which the tests must advance
 * together with the main loop. The defaults are shared between tests, so keys are removed before
 * use.
 */
#include "HVSplitView.h"
#include "HVSplitViewContainerView.h"
#include "HVUserDefaults.h"
#include "OutputCapture.h"
#include "TestSupport.h"

#include "Platform/Foundation/Clock.h"
#include "ManualClockScope.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>

#include <memory>

namespace HVSplitViewTestsSupport {

// A split view of two plain panes with a 1 point divider, laid out at the size.
struct Split
{
    // Orientation and divider thickness are set before the panes are added and shown; the main
    // loop then runs so that the first layout is finished when a test begins.
    explicit Split(QSize size = QSize(1000, 300), bool vertical = true)
    {
        view = std::make_unique<HVSplitView>();
        view->setVertical(vertical);
        view->setHandleWidth(1);
        first = new QWidget;
        second = new QWidget;
        view->addWidget(first);
        view->addWidget(second);
        view->resize(size);
        view->show();
        moraveltest::runMainLoopFor(10);
    }
    std::unique_ptr<HVSplitView> view;
    QWidget *first = nullptr;
    QWidget *second = nullptr;
};

// Sends press, release, double click and release, the order in which Qt delivers a real double
// click. The point lies at 0.5 because the divider is only 1 wide. sendEvent returns after
// delivery, so events on the stack are fine and the release can be sent twice.
void doubleClick(QWidget *handle)
{
    const QPointF at(0.5, 5);
    QMouseEvent press(QEvent::MouseButtonPress, at, handle->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, handle->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QMouseEvent twice(QEvent::MouseButtonDblClick, at, handle->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(handle, &press);
    QApplication::sendEvent(handle, &release);
    QApplication::sendEvent(handle, &twice);
    QApplication::sendEvent(handle, &release);
}

// Moves along x only, so it suits panes placed side by side. The global points are computed before
// the first event is sent, while the handle is still in its old place. As Qt defines for moves,
// the move event names no button of its own but reports the left one as held.
void drag(QWidget *handle, double by)
{
    const QPointF at(0.5, 5);
    const QPointF to(0.5 + by, 5);
    QMouseEvent press(QEvent::MouseButtonPress, at, handle->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent move(QEvent::MouseMove, to, handle->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, to, handle->mapToGlobal(to), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(handle, &press);
    QApplication::sendEvent(handle, &move);
    QApplication::sendEvent(handle, &release);
}

TEST(HVSplitView, ConstrainsTheProposedPositionByThePaneOfTheCurrentOrientation)
{
    Split split;
    HVSplitView &view = *split.view;
    EXPECT_EQ(view.constrainSplitPosition(900), 900) << "no constraint: unchanged";
    EXPECT_EQ(view.constrainedView(), nullptr);
    EXPECT_EQ(view.flexibleView(), split.first);

    struct Case
    {
        int index;
        double min, max, proposed, expected;
    };
    // For pane 0 the divider position is the pane's own width, so the range applies directly: 100
    // becomes 150 and 500 becomes 300. For pane 1 the range applies to what is left of the 1000.
    const Case cases[] = {
        {1, 200, 400, 900, 800}, // the second pane keeps at least 200
        {1, 200, 400, 100, 600}, // and at most 400
        {1, 200, 400, 700, 700},
        {0, 150, 300, 100, 150},
        {0, 150, 300, 500, 300},
        {0, 150, 300, 200, 200},
    };
    for (const Case &c : cases) {
        // Each call replaces the constraint set before it, even one on the other pane. Were the
        // 200 to 400 of pane 1 still in force in the fourth case, the answer could not be 150.
        // After the loop the constraint therefore sits on pane 0.
        view.setHorizontalConstraintForViewIndex(c.index, c.min, c.max);
        EXPECT_EQ(view.constrainSplitPosition(c.proposed), c.expected)
            << "pane " << c.index << " proposal " << c.proposed;
    }
    EXPECT_EQ(view.constrainedView(), split.first);
    EXPECT_EQ(view.flexibleView(), split.second);

    // The width constraint is not used while the panes are stacked.
    view.setVertical(false);
    // The width range of 150 to 300 left over from the loop would have turned 20 into 150.
    EXPECT_EQ(view.constrainSplitPosition(20), 20);
    view.setVerticalConstraintForViewIndex(1, 50, 100);
    view.resize(200, 1000);
    // The height is now 1000, and a divider at 20 would leave the lower pane 980. Its maximum is
    // 100, so the answer is 1000 − 100 = 900.
    EXPECT_EQ(view.constrainSplitPosition(20), 900);
    EXPECT_EQ(view.constrainedView(), split.second);
    EXPECT_EQ(view.flexibleView(), split.first);
}

TEST(HVSplitView, LayoutAndDragsKeepTheConstraint)
{
    Split split;
    HVSplitView &view = *split.view;
    view.setHorizontalConstraintForViewIndex(1, 200, 400);
    view.adjustSubviews();
    EXPECT_GE(split.second->width(), 200);
    EXPECT_LE(split.second->width(), 400);

    // A drag through the delegate-less divider moves it; the layout after it keeps the range.
    QWidget *handle = view.handle(1);
    const int before = split.first->width();
    // Only the distance moved is checked here; the range is checked again after the resize has
    // laid out the panes.
    drag(handle, -50);
    EXPECT_EQ(split.first->width(), before - 50);
    view.resize(1200, 300);
    moraveltest::runMainLoopFor(10);
    EXPECT_GE(split.second->width(), 200);
    EXPECT_LE(split.second->width(), 400);
    EXPECT_EQ(split.first->width() + 1 + split.second->width(), 1200);
}

TEST(HVSplitView, AResizeKeepsTheFirstPanesSizeWithoutAConstraint)
{
    Split split;
    // 0.3 × 999 = 299.7, rounded to 300. After the resize the first pane still has 300 and the
    // second takes 1300 − 300 − 1 = 999.
    split.view->adjustSubviewsForRelativeSplitPosition(0.3);
    const int first = split.first->width();
    split.view->resize(1300, 300);
    moraveltest::runMainLoopFor(10);
    EXPECT_EQ(split.first->width(), first);
    EXPECT_EQ(split.second->width(), 1300 - first - 1);
}

TEST(HVSplitView, FramesOfThePanesExpandedAndCollapsed)
{
    Split split;
    HVSplitView &view = *split.view;
    view.adjustSubviewsForRelativeSplitPosition(0.3);
    const double p = split.first->width();
    // The second argument names the pane to be treated as collapsed, null meaning neither. The
    // view itself stays expanded throughout: these calls only compute frames. With the first pane
    // collapsed the divider covers 0 to 1 and the second pane starts at 1; with the second
    // collapsed the first gets 999 and the empty frame lies at 1000.
    EXPECT_EQ(view.frameForViewAtIndex(0, nullptr), QRectF(0, 0, p, 300));
    EXPECT_EQ(view.frameForViewAtIndex(1, nullptr), QRectF(p + 1, 0, 1000 - p - 1, 300));
    EXPECT_EQ(view.frameForViewAtIndex(0, split.first), QRectF(0, 0, 0, 300));
    EXPECT_EQ(view.frameForViewAtIndex(1, split.first), QRectF(1, 0, 999, 300));
    EXPECT_EQ(view.frameForViewAtIndex(0, split.second), QRectF(0, 0, 999, 300));
    EXPECT_EQ(view.frameForViewAtIndex(1, split.second), QRectF(1000, 0, 0, 300));

    Split stacked(QSize(300, 500), false);
    stacked.view->adjustSubviewsForRelativeSplitPosition(0.5);
    // 0.5 × 499 = 249.5, rounded to 250 for the upper pane. The lower one starts below the divider
    // at 251 and has 500 − 251 = 249 left.
    EXPECT_EQ(stacked.view->frameForViewAtIndex(1, nullptr), QRectF(0, 251, 300, 249));
    EXPECT_EQ(stacked.view->frameForViewAtIndex(1, stacked.second), QRectF(0, 500, 300, 0));

    OutputCapture capture;
    EXPECT_EQ(view.frameForViewAtIndex(2, nullptr), QRectF());
    EXPECT_TRUE(capture.standardError().contains("index < 2 (2 < 2)"));
}

TEST(HVSplitView, RelativePositionSplitsTheRoomBesideTheDivider)
{
    Split split;
    const auto [first, second] = split.view->framesForRelativeSplitPosition(0.25);
    // 0.25 × 999 = 249.75 and 0.75 × 999 = 749.25, and the second frame starts 1 after the first
    // ends. These frames are not rounded; that happens when they are applied to the panes.
    EXPECT_DOUBLE_EQ(first.width(), 249.75);
    EXPECT_DOUBLE_EQ(second.width(), 749.25);
    EXPECT_DOUBLE_EQ(second.x(), 250.75);

    split.view->adjustSubviewsForRelativeSplitPosition(0.25);
    EXPECT_EQ(split.first->width(), 250) << "whole pixels: the first pane rounded";
    EXPECT_EQ(split.second->width(), 749) << "the second takes the rest";
    // The widths alone would give 250 / 999, slightly more than 0.25, so the view has to answer
    // with the share it was given and not one derived from whole pixels.
    EXPECT_DOUBLE_EQ(split.view->relativeSplitPosition(), 0.25);
}

TEST(HVSplitView, CollapsingPutsAPlaceholderInThePanesPlace)
{
    Split split;
    HVSplitView &view = *split.view;
    const auto &defaults = HVUserDefaults::standardUserDefaults();
    // A value left from an earlier run would be applied as soon as the name is set, so the key has
    // to go first.
    defaults->removeObjectForKey(QStringLiteral("SplitCollapse.relativeSplitPosition"));
    view.setAutosaveName(QStringLiteral("SplitCollapse"));
    view.adjustSubviewsForRelativeSplitPosition(0.4);
    view.setHorizontalConstraintForViewIndex(1, 100, 900);

    view.collapseView(split.second);
    ASSERT_TRUE(view.isCollapsed());
    EXPECT_TRUE(view.isCollapsedView(split.second));
    // The placeholder takes the pane's slot, so the count stays 2 while logicalSubviews still
    // answers with the real panes.
    EXPECT_EQ(view.count(), 2);
    EXPECT_EQ(view.secondView(), view.placeholderView());
    EXPECT_EQ(view.logicalSubviews(), (QList<QWidget *>{split.first, split.second}));
    EXPECT_TRUE(split.second->isHidden());
    EXPECT_EQ(split.second->parent(), nullptr) << "out of the view tree";
    EXPECT_EQ(split.first->width(), 999) << "the whole width but the divider";
    EXPECT_EQ(view.placeholderView()->width(), 0);
    EXPECT_EQ(view.relativeSplitPosition(), 1.0) << "constraint on the second pane";

    view.collapseView(split.first);
    EXPECT_TRUE(view.isCollapsedView(split.second)) << "already collapsed: nothing";

    view.unCollapse();
    EXPECT_FALSE(view.isCollapsed());
    EXPECT_EQ(view.secondView(), split.second);
    EXPECT_EQ(view.placeholderView(), nullptr);
    EXPECT_TRUE(split.second->isVisible());
    // The share of 0.4 was saved under the autosave name on collapsing, and 0.4 × 999 = 399.6
    // gives 400 again.
    EXPECT_EQ(split.first->width(), 400) << "back where it was";

    // Without a name nothing was saved: the pane comes back as the constraint allows.
    view.setAutosaveName(QString());
    // The earlier collapse stored a position under this key. The name is cleared before the next
    // collapse, so that one stores nothing.
    defaults->removeObjectForKey(QStringLiteral("SplitCollapse.relativeSplitPosition"));
    view.collapseView(split.second);
    view.unCollapse();
    // With the second pane collapsed the first has 999. Nothing is stored to go back to, so 999 is
    // limited to 1000 − 100 = 900, and 1000 − 900 − 1 leaves 99.
    EXPECT_EQ(split.second->width(), 99) << "the range is that of the first pane's share: the divider comes out of the second";

    OutputCapture capture;
    QWidget stranger;
    view.collapseView(&stranger);
    EXPECT_FALSE(view.isCollapsed());
    EXPECT_TRUE(capture.standardError().contains("#ensure failed for [self.subviews containsObject:view]"));
}

TEST(HVSplitView, CollapsingTheFirstPaneWithAConstraintOnIt)
{
    Split split;
    split.view->setHorizontalConstraintForViewIndex(0, 100, 500);
    split.view->collapseView(split.first);
    // The first pane has none of the room, hence 0.0; collapsing the second pane in the test above
    // gives 1.0.
    EXPECT_EQ(split.view->relativeSplitPosition(), 0.0);
    EXPECT_EQ(split.view->placeholderView()->width(), 0);
    EXPECT_EQ(split.second->width(), 999);
    EXPECT_EQ(split.second->x(), 1);
}

TEST(HVSplitView, DoubleClickOnTheDividerCollapsesOnlyWhenAllowed)
{
    ManualClockScope manual;
    Split split;
    HVSplitView &view = *split.view;
    doubleClick(view.handle(1));
    EXPECT_FALSE(view.isCollapsed()) << "collapsing off: the platform's handling";

    view.setCanCollapse(true);
    // The handle is fetched again for each double click, so no pointer to it is kept while pane
    // and placeholder change places.
    doubleClick(view.handle(1));
    ASSERT_TRUE(view.isCollapsed());
    EXPECT_TRUE(view.isCollapsedView(split.first)) << "subview 0";
    doubleClick(view.handle(1));
    EXPECT_FALSE(view.isCollapsed());
    EXPECT_EQ(view.firstView(), split.first);
}

TEST(HVSplitView, PositionIsSavedUnderTheAutosaveNameAndRestored)
{
    ManualClockScope manual;
    const auto &defaults = HVUserDefaults::standardUserDefaults();
    const QString key = QStringLiteral("SplitTest.relativeSplitPosition");
    defaults->removeObjectForKey(key);
    {
        Split split;
        // With an empty name the key would consist of the suffix alone, and every unnamed view
        // would share it.
        split.view->setAutosaveName(QString());
        split.view->autoSavePosition();
        EXPECT_FALSE(defaults->objectForKey(QStringLiteral(".relativeSplitPosition")).isValid()) << "no name, no save";

        split.view->setAutosaveName(QStringLiteral("SplitTest"));
        split.view->adjustSubviewsForRelativeSplitPosition(0.25);
        // A drag asks for a save, which comes 0.1 s later.
        drag(split.view->handle(1), 0);
        EXPECT_FALSE(defaults->objectForKey(key).isValid());
        // The first pass lets the drag's request get under way before the clock moves. Advancing
        // 0.15 passes the 0.1 delay, and the second pass lets the save run.
        moraveltest::runMainLoopFor(20);
        manual.clock->advance(0.15);
        moraveltest::runMainLoopFor(40);
        EXPECT_DOUBLE_EQ(defaults->objectForKey(key).toDouble(), 0.25);

        // Collapsed, nothing is saved.
        split.view->adjustSubviewsForRelativeSplitPosition(0.5);
        // The save happens within collapseView, without waiting for the clock. The later
        // autoSavePosition must not replace 0.5 with the 0.0 of a collapsed first pane.
        split.view->collapseView(split.first);
        EXPECT_DOUBLE_EQ(defaults->objectForKey(key).toDouble(), 0.5) << "saved as it was before collapsing";
        split.view->autoSavePosition();
        EXPECT_DOUBLE_EQ(defaults->objectForKey(key).toDouble(), 0.5);
    }

    // A new view under that name takes the saved position at its first layout.
    defaults->setObject(0.75, key);
    // Built by hand because Split shows its view in the constructor, whereas here the name must be
    // set before the first layout. At 1001 wide there are 1000 to split, so 0.75 gives 750.
    auto view = std::make_unique<HVSplitView>();
    view->setHandleWidth(1);
    auto *first = new QWidget;
    view->addWidget(first);
    view->addWidget(new QWidget);
    view->setAutosaveName(QStringLiteral("SplitTest"));
    view->resize(1001, 100);
    view->show();
    moraveltest::runMainLoopFor(10);
    EXPECT_EQ(first->width(), 750);

    // A value of another type counts as nothing stored.
    defaults->setObject(QStringLiteral("left"), key);
    // restoreAutosavedPosition answers false for a string and for 7.0, which is not between 0 and
    // 1, and in both cases leaves the panes as they are.
    EXPECT_FALSE(view->restoreAutosavedPosition());
    defaults->setObject(7.0, key);
    EXPECT_FALSE(view->restoreAutosavedPosition()) << "a share outside the view";
    EXPECT_EQ(first->width(), 750);
    defaults->removeObjectForKey(key);
}

TEST(HVSplitView, APendingSaveEndsWithTheView)
{
    ManualClockScope manual;
    const auto &defaults = HVUserDefaults::standardUserDefaults();
    const QString key = QStringLiteral("SplitGone.relativeSplitPosition");
    defaults->removeObjectForKey(key);
    {
        Split split;
        split.view->setAutosaveName(QStringLiteral("SplitGone"));
        // The view is destroyed while this save is still waiting. Advancing the clock by 0.2 would
        // make it due, and it must then neither write the key nor touch the view.
        split.view->deferedautoSavePosition();
    }
    moraveltest::runMainLoopFor(20);
    manual.clock->advance(0.2);
    moraveltest::runMainLoopFor(40);
    EXPECT_FALSE(defaults->objectForKey(key).isValid());
}

TEST(HVSplitView, ANewAutosaveNameInAWindowAppliesItsPosition)
{
    const auto &defaults = HVUserDefaults::standardUserDefaults();
    defaults->setObject(0.2, QStringLiteral("SplitOther.relativeSplitPosition"));
    Split split(QSize(1001, 100));
    split.view->setAutosaveName(QStringLiteral("SplitOther"));
    // The view is already shown, so the stored share applies at once, without a run of the main
    // loop: 0.2 × 1000 = 200.
    EXPECT_EQ(split.first->width(), 200);
    split.view->adjustSubviewsForRelativeSplitPosition(0.5);
    // Applying the stored 0.2 a second time would bring the first pane back to 200.
    split.view->setAutosaveName(QStringLiteral("SplitOther"));
    EXPECT_EQ(split.first->width(), 500) << "the same name again does nothing";
    defaults->removeObjectForKey(QStringLiteral("SplitOther.relativeSplitPosition"));
}

TEST(HVSplitView, DescriptionNamesTheViewAndItsPanes)
{
    Split split;
    split.view->setObjectName(QStringLiteral("sidebar"));
    const QString text = split.view->description();
    EXPECT_TRUE(text.startsWith(QStringLiteral("<HVSplitView: 0x"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral(" sidebar {{0, 0}, {1000, 300}}\n  <QWidget: 0x")));
    // One indented line for each pane; the divider and other children add none.
    EXPECT_EQ(text.count(QStringLiteral("\n  ")), 2);
}

TEST(HVSplitViewContainerView, TheSameFrameAgainDoesNotLayOut)
{
    HVSplitViewContainerView container(QRectF(0, 0, 100, 100));
    container.setContentPadding(10);
    auto *inner = new QWidget(&container);
    container.setFrame(QRectF(0, 0, 120, 100));
    // The padding of 10 is taken off each side: 120 − 20 = 100 wide and 100 − 20 = 80 high.
    EXPECT_EQ(inner->geometry(), QRect(10, 10, 100, 80));
    // This odd geometry serves as a marker: any layout pass would overwrite it, so finding it
    // unchanged after setFrame shows that none ran.
    inner->setGeometry(0, 0, 5, 5);
    container.setFrame(QRectF(0, 0, 120, 100));
    EXPECT_EQ(inner->geometry(), QRect(0, 0, 5, 5)) << "not laid out again";
    container.setFrame(QRectF(0, 0, 140, 100));
    EXPECT_EQ(inner->geometry(), QRect(10, 10, 120, 80));

    container.setConstraintDimension(NSMakeRange(200, 100));
    EXPECT_EQ(container.constraintDimension(), NSMakeRange(200, 100));
}

} // namespace HVSplitViewTestsSupport
