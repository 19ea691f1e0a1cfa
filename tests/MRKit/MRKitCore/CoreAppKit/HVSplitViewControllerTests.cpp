/*
 * Checks toolbar buttons that collapse and expand the panes of a split view, for
 * HVSplitViewController and for the platform's own split-view controller, together with the way a
 * controller constrains its divider. A click runs from the item through performAction to the pane,
 * and the pane's new state comes back to the item as its selected flag, selected meaning that the
 * pane is shown. The tests delete the items they are handed. Rejected arguments are reported on
 * standard error while the run goes on, so the tests capture that output and look for the message.
 * The last test covers a help button that runs a block.
 */
#include "HVActionToolbarHelpButtonItem.h"
#include "HVActionToolbar.h"
#include "HVActionSplitViewToggleItem.h"
#include "HVSplitView.h"
#include "HVSplitViewController.h"
#include "HVSplitViewToggleItem.h"
#include "Image+UXKit.h"
#include "ManualClockScope.h"
#include "OutputCapture.h"
#include "SplitViewController+HVActionButtonSplitView.h"
#include "TestSupport.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/RunLoop.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QMouseEvent>
#include <QToolButton>

#include <memory>

namespace HVSplitViewControllerTestsSupport {

// Renders an icon at a fixed 18 × 16, because QIcon has no comparison operator while QImage
// compares by content.
QImage pixels(const QIcon &icon)
{
    // Painted on a cleared canvas, so that only the icon's own pixels are compared.
    QImage image(18, 16, QImage::Format_ARGB32_Premultiplied);
    // A QImage created from a size starts with uninitialised memory, so without the fill two
    // renderings of one icon could differ where the icon paints nothing.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    icon.paint(&painter, QRect(0, 0, 18, 16));
    return image;
}

// The expected picture goes through the same pixels() call as the item's icon, so scaling and
// centring are equal on both sides of a comparison.
QImage paneIcon(const QString &name)
{
    return pixels(UXKit::imageNamed(name, &platform::Bundle::named(QStringLiteral("MRKit")), QSizeF(18, 16)));
}

// A controller over a two-pane split view, laid out 1000 × 300.
struct Controller
{
    // The main loop runs after show() so that pending layout is done before a test reads pane
    // widths. The divider is 1 thick, which leaves 999 of the 1000 for the two panes.
    explicit Controller(bool vertical = true)
    {
        controller = std::make_unique<HVSplitViewController>();
        HVSplitView *split = controller->splitView();
        split->setVertical(vertical);
        split->setHandleWidth(1);
        first = new QWidget;
        second = new QWidget;
        split->addWidget(first);
        split->addWidget(second);
        controller->resize(1000, 300);
        controller->show();
        moraveltest::runMainLoopFor(10);
    }
    ~Controller()
    {
        // A test may already have destroyed the controller, as the collapse test does with
        // reset(), so the pointer can be null here.
        if (controller)
            controller->dispose();
    }
    std::unique_ptr<HVSplitViewController> controller;
    QWidget *first = nullptr;
    QWidget *second = nullptr;
};

// Triggers the item directly with itself as sender, so no toolbar has to be on screen and no mouse
// event is needed.
void click(HVActionToolbarItem *item)
{
    item->performAction(item);
}

TEST(HVSplitViewController, TheControllersViewIsItsSplitViewAndItIsItsDelegate)
{
    HVSplitViewController made;
    HVSplitView *split = made.splitView();
    ASSERT_NE(split, nullptr);
    EXPECT_EQ(made.view(), split);
    EXPECT_EQ(split->delegate(), &made);
    EXPECT_EQ(made.splitView(), split) << "made once";

    auto *given = new HVSplitView;
    HVSplitViewController controller(given);
    EXPECT_EQ(controller.splitView(), given);
    EXPECT_EQ(given->delegate(), &controller);
    EXPECT_FALSE(controller.splitViewShouldAdjustSizeOfSubview(given, nullptr));

    OutputCapture capture;
    // The cast gives the null pointer a type, so the constructor taking a split view is chosen.
    // The failed check is only reported, and construction still completes.
    HVSplitViewController without(static_cast<HVSplitView *>(nullptr));
    EXPECT_TRUE(capture.standardError().contains("#ensure failed for splitView != nil"));
}

TEST(HVSplitViewController, TheDelegateConstrainsDragsAndLayout)
{
    Controller c;
    HVSplitView *split = c.controller->splitView();
    split->setHorizontalConstraintForViewIndex(1, 200, 400);
    // The second pane must keep 200 to 400 of the 1000. A divider at 900 would leave it 100, so
    // the answer is 1000 − 200 = 800; at 100 it would get 900, so the answer is 1000 − 400 = 600.
    // The divider's own thickness is not counted.
    EXPECT_EQ(c.controller->splitViewConstrainSplitPosition(split, 900, 0), 800);
    EXPECT_EQ(c.controller->splitViewConstrainSplitPosition(split, 100, 0), 600);
    split->moveDividerToPosition(100);
    EXPECT_EQ(c.first->width(), 600) << "a drag goes through the delegate";
    // Keeping the first pane at 600 would give the second 800, beyond its maximum, so the resize
    // has to move the divider: 1401 − 400 = 1001 for the first pane, then 1401 − 1001 − 1 = 399
    // for the second.
    c.controller->resize(1401, 300);
    moraveltest::runMainLoopFor(10);
    EXPECT_EQ(split->width(), 1401);
    // The range holds for the first pane's share; the divider comes out of the second pane.
    EXPECT_EQ(c.first->width(), 1001) << "a resize lays out through the delegate";
    EXPECT_EQ(c.second->width(), 399);
}

TEST(HVSplitViewController, ButtonsGetThePaneIconOfTheirPlace)
{
    Controller side;
    HVSplitViewToggleItem *left = side.controller->toolbarItemForToggleCollapseViewAtIndex(0);
    HVSplitViewToggleItem *right = side.controller->toolbarItemForToggleCollapseViewAtIndex(1);
    ASSERT_NE(left, nullptr);
    ASSERT_NE(right, nullptr);
    EXPECT_EQ(pixels(left->image()), paneIcon("toggleLeftPane"));
    EXPECT_EQ(pixels(right->image()), paneIcon("toggleRightPane"));
    EXPECT_NE(paneIcon("toggleLeftPane"), paneIcon("toggleRightPane"));
    EXPECT_TRUE(left->image().isMask()) << "a template image";
    EXPECT_EQ(left->intrinsicContentSize(), QSizeF(16, 16)) << "the square icon fitted into 18 × 16";
    // The identifier contains the pane's address in hexadecimal, which keeps the items of two
    // living panes apart.
    EXPECT_EQ(left->identifier(), QStringLiteral("toggleView.0x%1").arg(quintptr(side.first), 0, 16));
    EXPECT_EQ(left->targetView(), side.first);
    EXPECT_EQ(side.controller->toggleButtons().size(), 2);

    Controller stacked(false);
    HVSplitViewToggleItem *top = stacked.controller->toolbarItemForToggleCollapseViewAtIndex(0);
    EXPECT_EQ(pixels(top->image()), paneIcon("toggleTopPane"));
    // Capturing starts before the item is made, because the missing icon for a lower pane is
    // reported during that call. The item itself is still created, only with a null image.
    OutputCapture capture;
    HVSplitViewToggleItem *bottom = stacked.controller->toolbarItemForToggleCollapseViewAtIndex(1);
    ASSERT_NE(bottom, nullptr);
    EXPECT_TRUE(bottom->image().isNull());
    // Read midway, since the same capture also has to catch the message for index 2 further down.
    EXPECT_NE(capture.standardErrorSoFar().indexOf("not yet implemented"), -1);

    EXPECT_EQ(stacked.controller->toolbarItemForToggleCollapseViewAtIndex(2), nullptr)
        << "beyond the panes: reported, nothing answered";
    EXPECT_TRUE(capture.standardError().contains("index < subviews.count (2 < 2)"));
    for (auto *item : {left, right, top, bottom})
        delete item;
}

TEST(HVSplitViewController, ButtonsCollapseAndExpandAndFollowTheirPane)
{
    Controller c;
    HVSplitViewToggleItem *left = c.controller->toolbarItemForToggleCollapseViewAtIndex(0);
    HVSplitViewToggleItem *right = c.controller->toolbarItemForToggleCollapseViewAtIndex(1);
    HVSplitView *split = c.controller->splitView();
    EXPECT_TRUE(left->isSelected()) << "starts selected with its pane shown";
    EXPECT_TRUE(right->isSelected());

    // Neither click needs setCanCollapse, which is turned on only further down for the divider.
    click(left);
    EXPECT_TRUE(split->isCollapsedView(c.first));
    EXPECT_FALSE(left->isSelected());
    EXPECT_TRUE(right->isSelected()) << "the other button is updated too";

    click(left);
    EXPECT_FALSE(split->isCollapsed());
    EXPECT_TRUE(left->isSelected());

    // A double click on the divider is followed as well.
    split->setCanCollapse(true);
    // The double click collapses the first pane without any item being involved, so the button can
    // only learn of it from the split view's change of state.
    split->dividerMouseDown(2);
    EXPECT_FALSE(left->isSelected());
    split->dividerMouseDown(2);
    EXPECT_TRUE(left->isSelected());

    // Disposed with the controller, a button no longer follows; a button of a gone controller
    // does nothing.
    c.controller->dispose();
    EXPECT_TRUE(left->isDisposed());
    // Both items outlive the controller here. The click on the right one must therefore cope with
    // a controller that no longer exists, and the test deletes the items afterwards.
    c.controller.reset();
    click(right);
    delete left;
    delete right;
}

TEST(HVSplitViewController, IndexPathsReachNestedSplitViews)
{
    Controller c;
    // The second pane holds a stacked split view inside a container.
    auto *inner = new HVSplitView;
    inner->setVertical(false);
    auto *top = new QWidget;
    inner->addWidget(top);
    inner->addWidget(new QWidget);
    // The nested split view is a grandchild of the pane, so the search has to look deeper than the
    // pane's direct children.
    auto *layout = new QWidget(c.second);
    inner->setParent(layout);

    // The first index picks the outer pane to search for a nested split view, and the last one
    // picks the pane inside it: {1, 0} leads to the second pane, then to the top pane of the inner
    // view.
    HVSplitViewToggleItem *button = c.controller->toolbarItemForToggleCollapseViewAtIndexPath({1, 0});
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->splitView(), inner);
    EXPECT_EQ(button->targetView(), top);
    EXPECT_EQ(pixels(button->image()), paneIcon("toggleTopPane"));
    click(button);
    EXPECT_TRUE(inner->isCollapsedView(top));
    EXPECT_FALSE(c.controller->splitView()->isCollapsed());
    EXPECT_FALSE(button->isSelected());

    // A pane without a nested split view leaves the path on the current one.
    HVSplitViewToggleItem *same = c.controller->toolbarItemForToggleCollapseViewAtIndexPath({0, 1});
    // The first pane holds no split view, so index 0 changes nothing and the final 1 is applied to
    // the outer view, giving its second pane.
    EXPECT_EQ(same->splitView(), c.controller->splitView());
    EXPECT_EQ(same->targetView(), c.second);

    OutputCapture capture;
    EXPECT_EQ(c.controller->toolbarItemForToggleCollapseViewAtIndexPath({}), nullptr);
    EXPECT_TRUE(capture.standardError().contains("indexPath.length == 1 (0 == 1)"));
    delete button;
    delete same;
}

// ---- Toggle items of the platform's split-view controller ----

struct PlatformController
{
    // Items are appended in the order in which they are added to the controller, so items[i]
    // stands for pane i.
    explicit PlatformController(int panes = 2, bool vertical = true)
    {
        controller.setVertical(vertical);
        for (int i = 0; i < panes; ++i) {
            items.append(platform::SplitViewItem::splitViewItemWithView(new QWidget));
            controller.addSplitViewItem(items.last());
        }
        controller.resize(900, 300);
        controller.show();
        moraveltest::runMainLoopFor(10);
    }
    platform::SplitViewController controller;
    QList<std::shared_ptr<platform::SplitViewItem>> items;
};

TEST(HVActionSplitViewToggleItem, FollowsTheCollapsedStateOfItsPane)
{
    PlatformController c;
    std::unique_ptr<HVActionSplitViewToggleItem> left(
        HVActionButtonSplitView::toolbarItemForToggleCollapseSplitViewItem(&c.controller, c.items[0]));
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(pixels(left->image()), paneIcon("toggleLeftPane"));
    EXPECT_TRUE(left->image().isMask());
    EXPECT_EQ(left->identifier(), QStringLiteral("toggleSplitViewItem.0x%1").arg(quintptr(c.items[0].get()), 0, 16));
    EXPECT_TRUE(left->isSelected());

    // Collapsed by any means.
    c.items[0]->setCollapsed(true);
    EXPECT_FALSE(left->isSelected());
    EXPECT_TRUE(c.items[0]->view()->isHidden());
    // Setting the value by key must reach the button just as setCollapsed does.
    c.items[0]->setValueForKey(false, QStringLiteral("collapsed"));
    EXPECT_TRUE(left->isSelected());
    EXPECT_FALSE(c.items[0]->view()->isHidden());

    // By the user, dragging the pane to nothing.
    c.controller.splitView()->setSizes({0, 899});
    // QSplitter does not emit splitterMoved for setSizes, only for a moved handle, so the test
    // emits it: position 0, handle 1.
    emit c.controller.splitView()->splitterMoved(0, 1);
    EXPECT_TRUE(c.items[0]->isCollapsed());
    EXPECT_FALSE(left->isSelected());

    // Clicking toggles it, sliding the divider: the pane's state changes when it has arrived.
    {
        ManualClockScope time;
        // Moves the manual clock, then runs the main loop several times without waiting, so that
        // work queued by one pass is handled by the next.
        const auto settle = [&time](double seconds) {
            time.advanceSeconds(seconds);
            for (int i = 0; i < 3; ++i)
                platform::RunLoop::main().runFor(0);
        };
        // The simulated drag above left the pane collapsed, so this click expands it.
        click(left.get());
        EXPECT_TRUE(c.items[0]->isCollapsed()) << "not before the divider has moved";
        settle(0.1);
        const int halfway = c.items[0]->view()->width();
        EXPECT_GT(halfway, 0);
        // Together with the 0.1 above, 0.3 seconds have now passed, by which time the slide must
        // have ended and the state changed.
        settle(0.2);
        EXPECT_FALSE(c.items[0]->isCollapsed());
        EXPECT_GT(c.items[0]->view()->width(), halfway) << "an expanded pane has room";
        EXPECT_TRUE(left->isSelected());

        const int open = c.items[0]->view()->width();
        click(left.get());
        settle(0.1);
        EXPECT_FALSE(c.items[0]->isCollapsed());
        EXPECT_LT(c.items[0]->view()->width(), open);
        settle(0.2);
        EXPECT_TRUE(c.items[0]->isCollapsed());
        EXPECT_TRUE(c.items[0]->view()->isHidden());
        EXPECT_FALSE(left->isSelected());

        // Expanding again gives back the width it had; a change made while the divider moves
        // takes over from where it stands.
        click(left.get());
        settle(0.3);
        EXPECT_NEAR(c.items[0]->view()->width(), open, 1) << "less the divider, shown again";
        // This click starts a collapse, which is interrupted after 0.05 seconds. The 0.3 seconds
        // that follow would be enough for the old slide to finish and collapse the pane, had it
        // not been stopped.
        click(left.get());
        settle(0.05);
        c.items[0]->setCollapsed(false);
        EXPECT_FALSE(c.items[0]->isCollapsed());
        settle(0.3);
        EXPECT_FALSE(c.items[0]->isCollapsed()) << "the stopped slide changes nothing later";
        EXPECT_FALSE(c.items[0]->view()->isHidden());
        c.items[0]->setCollapsed(true);
    }

    // The second pane is expanded while the first is collapsed. An item that took its state from
    // the wrong pane would become selected here.
    left->updateAfterSplitViewItemDidChange(c.items[1]);
    EXPECT_FALSE(left->isSelected()) << "another pane is ignored";

    left->dispose();
    EXPECT_TRUE(left->isDisposed());
    c.items[0]->setCollapsed(false);
    EXPECT_FALSE(left->isSelected()) << "after dispose the item no longer follows";
}

TEST(HVActionSplitViewToggleItem, PaneIconsByPlace)
{
    // With three panes the right-hand icon has to go to index 2, the last pane, and not simply to
    // index 1.
    PlatformController three(3);
    std::unique_ptr<HVActionSplitViewToggleItem> right(
        HVActionButtonSplitView::toolbarItemForToggleCollapseSplitViewItem(&three.controller, three.items[2]));
    EXPECT_EQ(pixels(right->image()), paneIcon("toggleRightPane"));
    {
        OutputCapture capture;
        std::unique_ptr<HVActionSplitViewToggleItem> middle(
            HVActionButtonSplitView::toolbarItemForToggleCollapseSplitViewItem(&three.controller, three.items[1]));
        EXPECT_TRUE(middle->image().isNull());
        EXPECT_TRUE(capture.standardError().contains("not yet implemented"));
    }
    PlatformController stacked(2, false);
    std::unique_ptr<HVActionSplitViewToggleItem> top(
        HVActionButtonSplitView::toolbarItemForToggleCollapseSplitViewItem(&stacked.controller, stacked.items[0]));
    EXPECT_EQ(pixels(top->image()), paneIcon("toggleTopPane"));
}

TEST(HVActionToolbarHelpButtonItem, RunsItsBlockOnlyWhenClicked)
{
    std::unique_ptr<HVActionToolbarHelpButtonItem> item(
        HVActionToolbarHelpButtonItem::toolbarItemWithIdentifier(QStringLiteral("help")));
    EXPECT_EQ(item->identifier(), QStringLiteral("help"));
    QToolButton *button = item->buttonControl();
    ASSERT_NE(button, nullptr);
    // As a child of the item, the button is deleted together with it, so the test must not delete
    // it.
    EXPECT_EQ(button->parent(), item.get());
    EXPECT_TRUE(button->text().isEmpty());

    // Without a block nothing happens, even with a target and an action.
    QObject receiver;
    item->setTarget(platform::ActionTarget(&receiver));
    item->setAction(QStringLiteral("showHelp:"));
    button->click();

    // The counter is set up after the first click, so exactly one run shows that the block is
    // called once per click and that setting it does not run it.
    int runs = 0;
    item->setActionBlock([&runs] { ++runs; });
    button->click();
    EXPECT_EQ(runs, 1);

    item->updateLayout();
    EXPECT_FALSE(item->intrinsicContentSize().isEmpty());
    EXPECT_EQ(QSizeF(button->size()), item->intrinsicContentSize()) << "the button's own size";
}

} // namespace HVSplitViewControllerTestsSupport
