/*
 * Runs a collection view in a real window and checks its empty-content placeholder, item grid,
 * selection, focus, menus and content binding. Each test builds a Panel, most give it a
 * PanelController, and the checks compare the view's state with what that controller recorded.
 * Delays are driven by a manual clock, which advance() moves between two turns of the main loop,
 * so a test can stop just before or just after a delay ends. Order matters for a controller's own
 * menu actions: validation must register them before the focused view passes them on.
 */
#include "BindingTestModel.h"
#include "HVCollectionView.h"
#include "HVCollectionViewDelegate.h"
#include "HVCollectionViewItem.h"
#include "HVCollectionViewItemCell.h"
#include "HVForwardingResponderView.h"
#include "TestSupport.h"

#include "Platform/AppKit/ResponderChain.h"
#include "Platform/AppKit/ViewController.h"
#include "Platform/AppKit/ViewMenu.h"
#include "Platform/Foundation/Clock.h"
#include "ManualClockScope.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>

namespace HVCollectionViewTestsFile {

// The first turn of the loop lets queued work run, so delays it starts count from the old time.
// The clock then jumps, and the second turn lets whatever has become due fire. Without the first
// turn, queued work would run after the jump and its delay would start from the new time.
void advance(ManualClockScope &manual, double seconds)
{
    moraveltest::runMainLoopFor(20);
    manual.clock->advance(seconds);
    moraveltest::runMainLoopFor(40);
}

// A panel controller: gives an empty-content view of 200 × 100 (unless told not to) and
// performs the actions it is given.
class PanelController : public platform::ViewController,
                        public HVCollectionViewDelegate,
                        public platform::Responder,
                        public platform::MenuItemValidation
{
public:
    explicit PanelController(QStringList actions = {}) : actions(std::move(actions)) {}

    // Unset means the controller has no opinion. The view then asks for a placeholder just as it
    // does for true; false stops it before asking.
    std::optional<bool> shouldDisplay;
    bool givesView = true;
    int placeholderRequests = 0;
    QStringList actions;
    QStringList performed;
    QList<HVCollectionViewItem *> createdItems;
    // One answer for every menu item, so a test can set it to false and see whether a result
    // really came from this controller.
    bool enablesItems = true;

    std::optional<bool> collectionViewShouldDisplayEmptyContentPlaceholerView() override { return shouldDisplay; }
    QWidget *collectionViewEmptyContentPlaceholerView(HVCollectionView *) override
    {
        // Counted before the null return, so a request that yields no view still shows up in the
        // count.
        ++placeholderRequests;
        if (!givesView)
            return nullptr;
        // Created without a parent: the collection view decides where it goes. The object name
        // lets a test search the window for it.
        auto *view = new QLabel(QStringLiteral("No workouts yet"));
        view->setObjectName(QStringLiteral("emptyContent"));
        view->resize(200, 100);
        return view;
    }
    void collectionViewDidCreateNewItem(HVCollectionView *, HVCollectionViewItem *item) override
    {
        createdItems.append(item);
    }
    // Also decides what the collection view may pass on: an action not in the list is never
    // recorded in performed.
    bool respondsToAction(const QString &action) const override { return actions.contains(action); }
    void performAction(const QString &action, QObject *) override { performed.append(action); }
    bool validateMenuItem(QAction *) override { return enablesItems; }
};

// A cell with a title label, counting its restyles.
class TitledCell : public HVCollectionViewItemCell
{
public:
    explicit TitledCell(bool withLabel = true)
    {
        // The label belongs to the cell through its Qt parent. A cell built without it has no
        // child widgets, which the menu test needs for its counter-example.
        if (withLabel)
            (new QLabel(QStringLiteral("Run"), this))->setGeometry(5, 5, 80, 20);
    }
    int updates = 0;
    void updateView() override { ++updates; }
};

// A window with a superview of 400 × 400 holding a collection view of 150 × 300 at (20, 30).
struct Panel
{
    // The collection view is a child of the window and is placed off the origin, so a frame
    // computed in the wrong coordinate system gives visibly wrong numbers.
    Panel()
    {
        window.resize(400, 400);
        collectionView = new HVCollectionView(&window);
        collectionView->setGeometry(20, 30, 150, 300);
        collectionView->setItemSize(QSizeF(70, 60));
        window.show();
    }
    // The destructor body runs before the members are destroyed, so the view is disposed while its
    // parent window still exists. The window then deletes it as a child.
    ~Panel() { collectionView->dispose(); }
    QWidget window;
    HVCollectionView *collectionView;
};

// Gives the distinct strings "workout 0" to "workout count-1", so an item's represented object
// reveals its index. A count of 0 gives an empty list.
QVariantList objects(int count)
{
    QVariantList list;
    for (int index = 0; index < count; ++index)
        list.append(QStringLiteral("workout %1").arg(index));
    return list;
}

} // namespace HVCollectionViewTestsFile

using namespace HVCollectionViewTestsFile;

TEST(HVCollectionViewTests, EmptyContentViewIsFramedCentredAndFollowsTheContent)
{
    ManualClockScope manual;
    Panel panel;
    PanelController controller;
    panel.collectionView->setViewController(&controller);
    // The placeholder waits 0.1 s, so 0.11 s is just past the delay.
    advance(manual, 0.11);

    QWidget *empty = panel.collectionView->emptyContentView();
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->parentWidget(), &panel.window) << "in the superview, not among the cells";
    // The width is 150 less 8 on each side, so 134, and x is 20 + 8 = 28. The height stays at 100
    // and is centred in 300: y is 30 + (300 - 100) / 2 = 130.
    EXPECT_EQ(empty->geometry(), QRect(28, 130, 134, 100));
    EXPECT_TRUE(empty->isVisible());

    // Arriving content removes it at once.
    panel.collectionView->setContent(objects(1));
    EXPECT_FALSE(panel.collectionView->emptyContentView());
    EXPECT_FALSE(panel.window.findChild<QLabel *>(QStringLiteral("emptyContent"), Qt::FindDirectChildrenOnly) &&
                 panel.window.findChild<QLabel *>(QStringLiteral("emptyContent"))->isVisible());

    // Emptied, it comes back only after 0.1 s.
    panel.collectionView->setContent({});
    EXPECT_FALSE(panel.collectionView->emptyContentView());
    // Halfway through the delay nothing may show. The next step brings the total to 0.05 + 0.06 =
    // 0.11 s, past the 0.1 s limit.
    advance(manual, 0.05);
    EXPECT_FALSE(panel.collectionView->emptyContentView());
    advance(manual, 0.06);
    ASSERT_TRUE(panel.collectionView->emptyContentView());

    // It follows the collection view's frame, keeping its size.
    panel.collectionView->move(100, 30);
    // Only x changes: 100 + 8 = 108. No clock step is needed, because the placeholder is moved
    // together with the view.
    EXPECT_EQ(panel.collectionView->emptyContentView()->geometry(), QRect(108, 130, 134, 100));
}

TEST(HVCollectionViewTests, ControllersThatSayNoOrGiveNothingShowNoEmptyView)
{
    ManualClockScope manual;
    // expectedRequests separates two ways of showing nothing: a veto must keep the view from
    // asking at all (0), while a controller that returns null has been asked once (1).
    struct Case
    {
        const char *name;
        std::optional<bool> shouldDisplay;
        bool givesView;
        int expectedRequests;
    } cases[] = {
        {"vetoes", false, true, 0},
        {"allows explicitly", true, false, 1},
        {"gives no view", std::nullopt, false, 1},
    };
    for (const Case &c : cases) {
        Panel panel;
        PanelController controller;
        controller.shouldDisplay = c.shouldDisplay;
        controller.givesView = c.givesView;
        panel.collectionView->setViewController(&controller);
        advance(manual, 0.11);
        EXPECT_FALSE(panel.collectionView->emptyContentView()) << c.name;
        EXPECT_EQ(controller.placeholderRequests, c.expectedRequests) << c.name;
    }
    // A controller that knows nothing of collection views.
    Panel panel;
    platform::ViewController plain;
    panel.collectionView->setViewController(&plain);
    advance(manual, 0.11);
    EXPECT_FALSE(panel.collectionView->emptyContentView());
}

TEST(HVCollectionViewTests, ItemsPerObjectInAGridWithAnObservableCount)
{
    ManualClockScope manual;
    Panel panel;
    PanelController controller;
    // The controller and the prototype are both set before the content, because setContent creates
    // the items: set later, the controller would not hear of them and the cells would not be
    // TitledCells.
    panel.collectionView->setViewController(&controller);
    panel.collectionView->setItemPrototype([] { return new HVCollectionViewItem(new TitledCell); });
    panel.collectionView->setContent(objects(5));

    ASSERT_EQ(panel.collectionView->items().size(), 5);
    // Compares the order as well as the number: the controller hears of the items in index order.
    EXPECT_EQ(controller.createdItems, panel.collectionView->items());
    EXPECT_EQ(panel.collectionView->face()->valueForKeyPath(QStringLiteral("content.@count")), QVariant(5));
    // 150 wide with cells of 70: two columns, three rows.
    EXPECT_EQ(panel.collectionView->itemAtIndex(1)->cellView()->geometry(), QRect(70, 0, 70, 60));
    // With two columns, index 4 is in row 4 / 2 = 2 and column 0, so its y is 2 × 60 = 120.
    EXPECT_EQ(panel.collectionView->itemAtIndex(4)->cellView()->geometry(), QRect(0, 120, 70, 60));
    EXPECT_EQ(panel.collectionView->itemAtIndex(2)->representedObject(), QVariant(QStringLiteral("workout 2")));
    // Three rows of 60 need 180, though the view itself is 300 high.
    EXPECT_GE(panel.collectionView->minimumHeight(), 180);

    // A click selects the item and gives the view focus; the arrow keys move the selection.
    HVCollectionViewItemCell *third = panel.collectionView->itemAtIndex(2)->cellView();
    // The press is sent straight to the cell, so it tests that a cell passes its click on to the
    // collection view's selection.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 10), third->mapToGlobal(QPointF(10, 10)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(third, &press);
    EXPECT_EQ(panel.collectionView->selectionIndex(), 2);
    EXPECT_TRUE(third->isSelected());
    // The key goes to the collection view rather than the cell. Index 2 is the left cell of the
    // second row, so one step right gives 3, in the same row.
    QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    QApplication::sendEvent(panel.collectionView, &right);
    EXPECT_EQ(panel.collectionView->selectionIndex(), 3);
    EXPECT_FALSE(third->isSelected());

    // reloadData restyles the cells while there is content.
    auto *cell = static_cast<TitledCell *>(panel.collectionView->itemAtIndex(0)->cellView());
    // Creating and selecting cells may already have restyled them, so only the difference made by
    // reloadData counts.
    const int before = cell->updates;
    panel.collectionView->reloadData();
    EXPECT_EQ(cell->updates, before + 1);
}

TEST(HVCollectionViewTests, DeleteKeyReachesTheControllerAndNothingWithoutOne)
{
    Panel panel;
    panel.collectionView->setContent(objects(2));
    struct Case
    {
        Qt::Key key;
    } keys[] = {{Qt::Key_Delete}, {Qt::Key_Backspace}};

    // Without a controller nothing happens.
    for (const Case &c : keys) {
        QKeyEvent press(QEvent::KeyPress, c.key, Qt::NoModifier);
        QApplication::sendEvent(panel.collectionView, &press);
    }

    PanelController controller({QStringLiteral("delete:")});
    panel.collectionView->setViewController(&controller);
    for (const Case &c : keys) {
        QKeyEvent press(QEvent::KeyPress, c.key, Qt::NoModifier);
        QApplication::sendEvent(panel.collectionView, &press);
    }
    // Both keys arrive as the same action, one entry for each press.
    EXPECT_EQ(controller.performed, QStringList({QStringLiteral("delete:"), QStringLiteral("delete:")}));

    // Through the action dispatch too; duplicate: is not performed by this controller.
    panel.collectionView->performAction(QStringLiteral("deleteForward:"), nullptr);
    panel.collectionView->performAction(QStringLiteral("duplicate:"), nullptr);
    EXPECT_EQ(controller.performed.size(), 3);
}

TEST(HVCollectionViewTests, ContextMenuActionsReachTheControllerOnlyWithFocus)
{
    Panel panel;
    panel.collectionView->setContent(objects(2));
    PanelController controller({QStringLiteral("exportWorkout:")});
    panel.collectionView->setViewController(&controller);
    // The view answers for itself and its controller together: exportWorkout: comes from the
    // controller's list, delete: is the view's own although this controller lacks it, and print:
    // belongs to neither.
    EXPECT_TRUE(panel.collectionView->respondsToAction(QStringLiteral("exportWorkout:")));
    EXPECT_TRUE(panel.collectionView->respondsToAction(QStringLiteral("delete:")));
    EXPECT_FALSE(panel.collectionView->respondsToAction(QStringLiteral("print:")));

    QMenu menu;
    QAction *exportItem = menu.addAction(QStringLiteral("Export"));
    platform::ResponderChain::setItemAction(exportItem, QStringLiteral("exportWorkout:"));
    QAction *printItem = menu.addAction(QStringLiteral("Print"));
    platform::ResponderChain::setItemAction(printItem, QStringLiteral("print:"));

    // Not registered by validation yet: the view itself has no such action.
    panel.collectionView->applyFirstResponderState(true);
    panel.collectionView->performAction(QStringLiteral("exportWorkout:"), exportItem);
    EXPECT_TRUE(controller.performed.isEmpty());

    // With the controller answering false, the two results below differ: export takes its answer,
    // while print, which it does not perform, stays enabled.
    controller.enablesItems = false;
    // Validation has a side effect: it registers the action for forwarding. It does so even when
    // the answer is false, as the isForwardMethod check shows.
    EXPECT_FALSE(panel.collectionView->validateMenuItem(exportItem)) << "the controller's answer";
    EXPECT_TRUE(panel.collectionView->validateMenuItem(printItem));
    EXPECT_TRUE(panel.collectionView->isForwardMethod(QStringLiteral("exportWorkout:")));
    EXPECT_FALSE(panel.collectionView->isForwardMethod(QStringLiteral("print:")));

    // The same call that did nothing before validation now reaches the controller. The item's
    // disabled answer does not stop a direct call.
    panel.collectionView->performAction(QStringLiteral("exportWorkout:"), exportItem);
    EXPECT_EQ(controller.performed, QStringList{QStringLiteral("exportWorkout:")});

    // Without focus it goes to the view itself, which has no such method.
    panel.collectionView->applyFirstResponderState(false);
    panel.collectionView->performAction(QStringLiteral("exportWorkout:"), exportItem);
    panel.collectionView->performAction(QStringLiteral("print:"), printItem);
    EXPECT_EQ(controller.performed.size(), 1);

    // Leaving the window forgets what validation registered.
    panel.collectionView->flush();
    EXPECT_FALSE(panel.collectionView->isForwardMethod(QStringLiteral("exportWorkout:")));
}

TEST(HVCollectionViewTests, CellsFollowTheFocusOnceTheirItemsAreBound)
{
    ManualClockScope manual;
    Panel panel;
    panel.collectionView->setItemPrototype([] { return new HVCollectionViewItem(new TitledCell); });
    panel.collectionView->setContent(objects(2));
    HVCollectionViewItem *item = panel.collectionView->itemAtIndex(0);
    EXPECT_FALSE(item->hasFirstResponderObserver());
    // An item gets its focus observer a second after it receives an object, so 1.05 s is just
    // enough.
    advance(manual, 1.05);
    ASSERT_TRUE(item->hasFirstResponderObserver());

    // Both cells must follow, which needs the observers that have just been installed.
    panel.collectionView->applyFirstResponderState(true);
    EXPECT_TRUE(item->cellView()->isFirstResponder());
    EXPECT_TRUE(panel.collectionView->itemAtIndex(1)->cellView()->isFirstResponder());
    panel.collectionView->applyFirstResponderState(false);
    EXPECT_FALSE(item->cellView()->isFirstResponder());

    // No object: the observer goes at once; an object again: back after a second.
    item->setRepresentedObject(QVariant());
    EXPECT_FALSE(item->hasFirstResponderObserver());
    item->setRepresentedObject(QStringLiteral("again"));
    // The second starts again with the new object: after 0.5 s there is no observer, after 1.1 s
    // in total there is.
    advance(manual, 0.5);
    EXPECT_FALSE(item->hasFirstResponderObserver());
    advance(manual, 0.6);
    EXPECT_TRUE(item->hasFirstResponderObserver());
}

TEST(HVCollectionViewTests, CellsTakeTheMenuAndForwardItOverTheirContent)
{
    Panel panel;
    QMenu menu;
    menu.addAction(QStringLiteral("Export"));
    // Set before the content exists, so the cells must take the menu as they are created.
    platform::setViewMenu(panel.collectionView, &menu);
    bool withLabel = true;
    // The flag is captured by reference and cleared after the first call, so item 0 gets a label
    // and item 1 a bare cell.
    panel.collectionView->setItemPrototype([&withLabel] {
        auto *item = new HVCollectionViewItem(new TitledCell(withLabel));
        withLabel = false;
        return item;
    });
    panel.collectionView->setContent(objects(2));

    HVCollectionViewItemCell *labelled = panel.collectionView->itemAtIndex(0)->cellView();
    HVCollectionViewItemCell *bare = panel.collectionView->itemAtIndex(1)->cellView();
    EXPECT_EQ(platform::viewMenu(labelled), &menu);
    EXPECT_EQ(platform::viewMenu(bare), &menu);
    auto *forwarding = labelled->findChild<HVForwardingResponderView *>();
    ASSERT_TRUE(forwarding);
    // The forwarding view covers the whole cell, so events over the label can still be handled for
    // the cell.
    EXPECT_EQ(forwarding->geometry(), labelled->rect());
    EXPECT_FALSE(bare->findChild<HVForwardingResponderView *>()) << "no subviews, no forwarding view";

    // A new menu reaches every cell.
    QMenu other;
    panel.collectionView->setMenu(&other);
    EXPECT_EQ(platform::viewMenu(bare), &other);
    EXPECT_EQ(platform::viewMenu(panel.collectionView), &other);
}

TEST(HVCollectionViewTests, BoundContentMakesTheItemsAndEndsTheEmptyState)
{
    ManualClockScope manual;
    Panel panel;
    PanelController controller;
    panel.collectionView->setViewController(&controller);
    // The model's title simply serves as an observable slot, here holding an empty list that is
    // later replaced.
    auto model = bindingtest::Model::withTitle(QVariantList());
    panel.collectionView->bind(QStringLiteral("content"), model, QStringLiteral("title"));
    advance(manual, 0.11);
    ASSERT_TRUE(panel.collectionView->emptyContentView());

    model->setTitle(objects(3));
    // No clock step comes before these checks: unlike the appearance of the placeholder, new
    // content takes effect at once.
    EXPECT_EQ(panel.collectionView->items().size(), 3);
    EXPECT_EQ(panel.collectionView->face()->valueForKeyPath(QStringLiteral("content.@count")), QVariant(3));
    EXPECT_FALSE(panel.collectionView->emptyContentView()) << "removed at once";
    EXPECT_TRUE(panel.collectionView->infoForBinding(QStringLiteral("content")).has_value());

    panel.collectionView->unbind(QStringLiteral("content"));
    model->setTitle(objects(1));
    // Unbinding keeps the content already delivered. The model's change to one object no longer
    // arrives, so the three items stay.
    EXPECT_EQ(panel.collectionView->items().size(), 3);
}

TEST(HVCollectionViewTests, ResponderChainDeliversTheControllersActionsWhileTheViewHasFocus)
{
    Panel panel;
    panel.collectionView->setContent(objects(2));
    PanelController controller({QStringLiteral("delete:"), QStringLiteral("exportWorkout:")});
    panel.collectionView->setViewController(&controller);
    // Real focus is needed here, since the responder chain looks for its target by itself.
    // Activation and focus can take some turns of the event loop, hence the wait; without focus
    // the later checks mean nothing.
    QApplication::setActiveWindow(&panel.window);
    panel.collectionView->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return panel.collectionView->isFirstResponder(); }));

    // The target is the view, not the controller, which gets the action from the view.
    EXPECT_EQ(platform::ResponderChain::targetForAction(QStringLiteral("delete:")).qobject(), panel.collectionView);
    EXPECT_TRUE(platform::ResponderChain::sendAction(QStringLiteral("delete:"), {}, nullptr));
    EXPECT_EQ(controller.performed, QStringList{QStringLiteral("delete:")});

    // Registered by the menu's validation, then sent from the menu item.
    QMenu menu;
    QAction *exportItem = menu.addAction(QStringLiteral("Export"));
    platform::ResponderChain::setItemAction(exportItem, QStringLiteral("exportWorkout:"));
    platform::ResponderChain::connectItem(exportItem);
    // Must come before the trigger: it enables the item and registers exportWorkout: with the
    // view, which would otherwise not forward it.
    platform::ResponderChain::validateMenu(&menu);
    EXPECT_TRUE(exportItem->isEnabled());
    exportItem->trigger();
    EXPECT_EQ(controller.performed.last(), QStringLiteral("exportWorkout:"));

    // An action nobody implements finds no target and does nothing.
    EXPECT_FALSE(platform::ResponderChain::sendAction(QStringLiteral("printWorkout:"), {}, nullptr));
    // Still the two earlier entries, delete: and exportWorkout:.
    EXPECT_EQ(controller.performed.size(), 2);
}
