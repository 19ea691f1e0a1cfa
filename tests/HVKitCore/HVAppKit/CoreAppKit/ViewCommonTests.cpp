/*
 * Exercises helpers that work on plain Qt widgets, windows, controllers, key events and buttons,
 * using small widget trees built in each test. Blocks postponed until a move to a window, a layout
 * or a repaint are kept in a dynamic property of the widget until they run, so many tests look at
 * both the property and a list of names the blocks append to. That list proves order as well as
 * number of runs. Passes triggered by requests or repaints come from the event loop, so those
 * tests run it for a while, whereas layoutIfNeeded makes the pass at once.
 */
#include "Button+UXKitAdditions.h"
#include "Event+Additions.h"
#include "View+HVKitAdditions.h"
#include "View+HVKitViewCommon.h"
#include "ViewController+HVKitAdditions.h"
#include "Window+HVKitAdditions.h"
#include "Window+HVKitDelayedPerforming.h"

#include "Platform/AppKit/ModifierKeys.h"
#include "Platform/Foundation/Bundle.h"

#include "OutputCapture.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

using moraveltest::runMainLoopFor;

namespace ViewCommonTestsSupport {

// Adds nothing to its base but a name: the construction test expects the nib name to be this class
// name with the enclosing namespace dropped. The inherited constructors let the helper build it.
class NibTestController : public platform::ViewController
{
public:
    using platform::ViewController::ViewController;
};

// A named child widget.
QWidget *child(QWidget *parent, const char *name)
{
    // The parent owns the widget. Qt keeps children in order of creation, and the walks below rely
    // on that order.
    auto *widget = new QWidget(parent);
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// root: a (a1 (a1x), a2), b (b1), c
std::unique_ptr<QWidget> tree()
{
    // The creation order here is the sibling order that the expected lists in the walk tests spell
    // out. Deleting the root deletes the whole tree, so the raw pointers need no cleanup.
    auto root = std::make_unique<QWidget>();
    QWidget *a = child(root.get(), "a");
    QWidget *a1 = child(a, "a1");
    child(a1, "a1x");
    child(a, "a2");
    QWidget *b = child(root.get(), "b");
    child(b, "b1");
    child(root.get(), "c");
    return root;
}

} // namespace ViewCommonTestsSupport

using namespace ViewCommonTestsSupport;

TEST(ViewCommonTests, MoveToWindowBlocksWaitForTheWindowAndRunOnceInOrder)
{
    QWidget window;
    auto *view = new QWidget; // outside any window
    QStringList ran;
    // With no window yet, the block is stored rather than run. Both lambdas capture by reference,
    // so the list has to outlive the wait.
    HVKitViewCommon::performDidMoveToWindowUsingBlock(view, [&] { ran << "first"; });
    HVKitViewCommon::performDidMoveToWindowUsingBlock(view, [&] { ran << "second"; });
    EXPECT_TRUE(ran.isEmpty());
    // The property exists only while blocks are pending. Once they have run it is removed, not
    // left as an empty list, which is what the second property check verifies.
    EXPECT_TRUE(view->property(HVKitViewCommon::DidMoveToWindowBlocksKey).isValid());

    // Reparenting alone triggers the blocks, synchronously: the window is not shown yet and no
    // event loop runs before the next check.
    view->setParent(&window);
    EXPECT_EQ(ran, (QStringList{"first", "second"}));
    EXPECT_FALSE(view->property(HVKitViewCommon::DidMoveToWindowBlocksKey).isValid());

    // Later moves run nothing again; in a window a new block runs at once.
    view->setParent(nullptr);
    // Going back under the window also gives the view an owner again, so it is deleted with the
    // window at the end of the test.
    view->setParent(&window);
    window.show();
    EXPECT_EQ(ran.size(), 2);
    HVKitViewCommon::performDidMoveToWindowUsingBlock(view, [&] { ran << "now"; });
    EXPECT_EQ(ran.last(), QStringLiteral("now"));
}

TEST(ViewCommonTests, AWindowOfItsOwnRunsTheBlocksWhenShown)
{
    QWidget window;
    int runs = 0;
    // A top-level widget has no parent to be moved to, so showing it stands in for the move. Until
    // then the block waits, although Qt already regards the widget as its own window.
    HVKitViewCommon::performDidMoveToWindowUsingBlock(&window, [&] { ++runs; });
    EXPECT_EQ(runs, 0);
    window.show();
    EXPECT_EQ(runs, 1);
    window.hide();
    window.show();
    EXPECT_EQ(runs, 1);
}

TEST(ViewCommonTests, NullBlocksAreReportedAndDropped)
{
    QWidget view;
    // The capture has to exist before the calls, since both reports are written during them. Each
    // call reports once, which makes the count 2.
    OutputCapture capture;
    HVKitViewCommon::performDidMoveToWindowUsingBlock(&view, {});
    HVKitDelayedPerforming::performBeforeLayoutUsingBlock(&view, {});
    const QByteArray output = capture.standardError();
    EXPECT_EQ(output.count("#ensure failed for block != nil"), 2) << output.toStdString();
    EXPECT_FALSE(view.property(HVKitViewCommon::DidMoveToWindowBlocksKey).isValid());
}

TEST(ViewCommonTests, LayoutPassRunsLayoutBlocksBeforeAndDisplayBlocksAfterTheLayout)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *label = new QLabel(QStringLiteral("x"));
    layout->addWidget(label);
    window.resize(200, 100);
    window.show();
    // Lets the layout and paint caused by show() finish first. Otherwise that pass could use up
    // the blocks registered below before the test asks for one.
    runMainLoopFor(20);

    QStringList ran;
    // Registered ahead of the layout blocks on purpose: the expected list still has both layout
    // blocks first. The phase decides between the two kinds, and the order of registration decides
    // within one kind.
    HVKitDelayedPerforming::performBeforeDisplayUsingBlock(&window, [&] { ran << QStringLiteral("display1"); });
    HVKitDelayedPerforming::performBeforeLayoutUsingBlock(&window, [&] {
        ran << QStringLiteral("layout1");
        // A widget added before the layout pass is placed by that pass.
        auto *added = new QLabel(QStringLiteral("added"));
        layout->addWidget(added);
        // A child added to a shown window waits for a queued show, and a layout skips hidden
        // widgets: shown here, it takes part in the pass.
        added->show();
    });
    HVKitDelayedPerforming::performBeforeLayoutUsingBlock(&window, [&] { ran << QStringLiteral("layout2"); });
    HVKitDelayedPerforming::performBeforeDisplayUsingBlock(&window, [&] {
        // The label added by the first layout block is the newest child, so it is the last one
        // found here.
        ran << QStringLiteral("display2");
        // Laid out by now.
        auto *added = window.findChildren<QLabel *>().constLast();
        // A label that no layout has placed sits at the top of its parent and so is not below the
        // first label. Only a finished pass, run between the two kinds of block, gives "placed".
        ran << (added->geometry().top() > label->geometry().top() ? QStringLiteral("placed")
                                                                  : QStringLiteral("not placed"));
    });
    // Nothing asks for the pass.
    EXPECT_TRUE(ran.isEmpty());

    {
        OutputCapture capture;
        // Only requests the pass; the loop on the next line carries it out. Both streams are
        // joined so that the check does not depend on which one receives the log line.
        HVKitViewCommon::setNeedsLayout(&window);
        runMainLoopFor(50);
        const QByteArray output = capture.standardError() + capture.standardOutput();
        // The expected text stops at "0x" because the address after it differs from run to run.
        EXPECT_TRUE(output.contains("[QWidget performPendingBlocksBeforeLayout] HVKitView-Common:238 self 0x")) << output.toStdString();
    }
    EXPECT_EQ(ran, (QStringList{"layout1", "layout2", "display1", "display2", "placed"}));
    EXPECT_FALSE(window.property(HVKitDelayedPerforming::BeforeLayoutBlocksKey).isValid());

    // Once only.
    HVKitDelayedPerforming::layoutIfNeeded(&window);
    // Five entries are the four block names plus "placed". A further pass adds none, because the
    // blocks were dropped when they ran.
    EXPECT_EQ(ran.size(), 5);
}

TEST(ViewCommonTests, ARepaintWithoutALayoutRequestIsTheNextPass)
{
    QWidget window;
    window.resize(100, 100);
    window.show();
    runMainLoopFor(20);
    QStringList ran;
    // The display block comes first here too, so the result shows that a plain repaint also runs
    // the layout blocks before the display blocks.
    HVKitDelayedPerforming::performBeforeDisplayUsingBlock(&window, [&] { ran << QStringLiteral("display"); });
    HVKitDelayedPerforming::performBeforeLayoutUsingBlock(&window, [&] { ran << QStringLiteral("layout"); });
    // update() schedules a repaint without invalidating any layout. The layout blocks must still
    // run, or they would wait for as long as nothing changed the geometry.
    window.update();
    runMainLoopFor(50);
    EXPECT_EQ(ran, (QStringList{"layout", "display"}));
}

TEST(ViewCommonTests, ViewBlocksForTheLayoutPassWaitForTheViewsWindow)
{
    QWidget window;
    auto *view = new QWidget;
    QStringList ran;
    // Waits in two steps: first for the view to get a window, then for the next pass of that
    // window.
    HVKitViewCommon::performBeforeLayoutUsingBlock(view, [&] { ran << QStringLiteral("layout"); });
    HVKitViewCommon::performBeforeDisplayUsingBlock(view, [&] { ran << QStringLiteral("display"); });
    view->setParent(&window);
    EXPECT_TRUE(ran.isEmpty());
    // The move has handed the block on to the window, where it is stored under the window's own
    // key. Nothing has run yet, as the empty list above shows.
    EXPECT_TRUE(window.property(HVKitDelayedPerforming::BeforeLayoutBlocksKey).isValid());
    // Runs the pass directly, with no event loop and without the window having been shown. It
    // serves both kinds of block.
    HVKitDelayedPerforming::layoutIfNeeded(&window);
    EXPECT_EQ(ran, (QStringList{"layout", "display"}));
}

TEST(ViewCommonTests, WalksArePreOrderAndStopWhereTheBlockSays)
{
    const auto root = tree();
    QStringList order;
    // The block receives two flags it may write to, one to stop the whole walk and one to control
    // the descent. The result says whether the block stopped it; the root itself is not visited.
    const bool stopped = HVKitViewCommon::recursiveEnumerateSubViewsUsingBlock(
        root.get(), [&](QWidget *view, bool *, bool *) { order << view->objectName(); });
    EXPECT_FALSE(stopped);
    EXPECT_EQ(order, (QStringList{"a", "a1", "a1x", "a2", "b", "b1", "c"}));

    order.clear();
    // This variant goes down through all levels too. The view that sets the flag has already been
    // visited, so a2 is in the list, and the stop reaches through the outer level as well: b, b1
    // and c are never seen.
    EXPECT_TRUE(HVKitViewCommon::enumerateSubViewsUsingBlock(root.get(), [&](QWidget *view, bool *stop, bool *) {
        order << view->objectName();
        *stop = view->objectName() == QLatin1String("a2");
    }));
    EXPECT_EQ(order, (QStringList{"a", "a1", "a1x", "a2"}));
}

TEST(ViewCommonTests, ClearingTheDescendFlagSkipsThatSubviewsSubviewsOnly)
{
    const auto root = tree();
    QStringList order;
    // Unlike stopping, this leaves out only a1, a1x and a2; the walk goes on with b.
    HVKitViewCommon::recursiveEnumerateSubViewsUsingBlock(root.get(), [&](QWidget *view, bool *, bool *descend) {
        order << view->objectName();
        if (view->objectName() == QLatin1String("a"))
            *descend = false;
    });
    // b's subview is still visited: the flag does not carry over to later siblings.
    EXPECT_EQ(order, (QStringList{"a", "b", "b1", "c"}));
}

TEST(ViewCommonTests, ClassSearchesFollowThePreOrder)
{
    QWidget root;
    // The deep label comes before its later sibling only because the walk enters this widget
    // first. A search level by level would find the label directly under the root instead.
    auto *outer = new QWidget(&root);
    auto *deepLabel = new QLabel(outer);
    auto *laterLabel = new QLabel(&root);
    auto *button = new QPushButton(&root);
    EXPECT_EQ(HVKitViewCommon::anySubviewOfClass<QLabel>(&root), deepLabel);
    EXPECT_EQ(HVKitViewCommon::anySubviewOfClass<QLineEdit>(&root), nullptr);
    // The receiver itself is not tested.
    EXPECT_EQ(HVKitViewCommon::anySubviewOfClass<QLabel>(deepLabel), nullptr);

    QList<QLabel *> labels;
    HVKitViewCommon::iterateAllSubViewsOfClass<QLabel>(&root, [&](QLabel *label) { labels << label; });
    EXPECT_EQ(labels, (QList<QLabel *>{deepLabel, laterLabel}));

    // The upward search does test the widget it starts from, unlike the downward one above. A
    // caller wanting a real ancestor has to start from the parent.
    EXPECT_EQ(HVKitViewAdditions::anySuperviewOfClass<QWidget>(deepLabel), deepLabel);
    EXPECT_EQ(HVKitViewAdditions::anySuperviewOfClass<QPushButton>(deepLabel), nullptr);
    EXPECT_TRUE(HVKitViewAdditions::isSubviewOfView(deepLabel, &root));
    // A view counts as its own subview, so this test cannot be used to mean strictly inside.
    EXPECT_TRUE(HVKitViewAdditions::isSubviewOfView(deepLabel, deepLabel));
    EXPECT_FALSE(HVKitViewAdditions::isSubviewOfView(button, outer));
}

TEST(ViewCommonTests, SortingAndRemovingSubviews)
{
    QWidget root;
    for (const char *name : {"c", "a", "b"})
        child(&root, name);
    // The comparator follows the convention of QString::compare: negative, zero or positive for
    // before, same or after. A boolean less-than would not fit it.
    HVKitViewCommon::sortSubviewsUsingComparator(
        &root, [](QWidget *left, QWidget *right) { return left->objectName().compare(right->objectName()); });
    QStringList names;
    for (QWidget *view : HVKitViewCommon::subviews(&root))
        names << view->objectName();
    // Names are read back from the widget itself, so this shows that its child order was changed
    // and not just a copy of the list.
    EXPECT_EQ(names, (QStringList{"a", "b", "c"}));

    HVKitViewAdditions::removeAllSubviews(&root);
    EXPECT_TRUE(HVKitViewCommon::subviews(&root).isEmpty());
}

TEST(ViewCommonTests, SortingKeepsTheOrderOfViewsTheComparatorFindsTheSame)
{
    QWidget root;
    // By index this gives b1 at 0, c at 1, a at 2, b2 at 3 and b0 at 4, which the direct
    // comparisons below use.
    for (const char *name : {"b1", "c", "a", "b2", "b0"})
        child(&root, name);
    int asked = 0;
    const HVKitViewCommon::Comparator byFirstLetter = [&](QWidget *left, QWidget *right) {
        ++asked;
        // Only the first letter counts, so b1, b2 and b0 are all equal. For a against c the result
        // is 97 - 99 = -2.
        return int(left->objectName().at(0).unicode()) - int(right->objectName().at(0).unicode());
    };
    const QList<QWidget *> views = HVKitViewCommon::subviews(&root);
    // The sort function answers the comparator's own result.
    HVKitViewCommon::Comparator comparator = byFirstLetter;
    // The sort function gets the comparator by address, so the object has to be alive during the
    // call.
    EXPECT_LT(HVKitViewCommon::compareBasedOnArray(views[2], views[1], &comparator), 0);
    EXPECT_EQ(HVKitViewCommon::compareBasedOnArray(views[0], views[3], &comparator), 0);
    EXPECT_GT(HVKitViewCommon::compareBasedOnArray(views[1], views[0], &comparator), 0);

    // The direct calls above have already raised the counter. Starting again from zero makes the
    // later check prove that the sort itself asks the comparator.
    asked = 0;
    HVKitViewCommon::sortSubviewsUsingComparator(&root, byFirstLetter);
    EXPECT_GT(asked, 0);
    QStringList names;
    for (QWidget *view : HVKitViewCommon::subviews(&root))
        names << view->objectName();
    // The three b views keep the order they were created in. A sort by full name would put b0
    // first, and an unstable one could give any order among them.
    EXPECT_EQ(names, (QStringList{"a", "b1", "b2", "b0", "c"}));
}

TEST(ViewCommonTests, ViewControllerWindowAndConstructionByClass)
{
    // The helper returns a raw pointer that the caller owns, hence the immediate wrapping.
    std::unique_ptr<NibTestController> controller(
        HVKitViewControllerAdditions::viewControllerFromNib<NibTestController>());
    ASSERT_NE(controller, nullptr);
    // Named like its class, without namespaces, from the bundle that holds the class (this
    // program's own).
    EXPECT_EQ(controller->nibName(), QStringLiteral("NibTestController"));
    EXPECT_EQ(controller->nibBundle(), &platform::Bundle::main());

    // Asking for the window does not load the view.
    EXPECT_EQ(HVKitViewControllerAdditions::window(controller.get()), nullptr);
    EXPECT_FALSE(controller->isViewLoaded());

    QWidget window;
    auto *holder = new QWidget(&window);
    // The first call to view() loads it. Without a parent the view is not in a window, and the
    // helper answers null rather than the view itself, although QWidget::window() would return the
    // view.
    QWidget *view = controller->view();
    EXPECT_EQ(HVKitViewControllerAdditions::window(controller.get()), nullptr);
    view->setParent(holder);
    EXPECT_EQ(HVKitViewControllerAdditions::window(controller.get()), &window);
    // Locals are destroyed in reverse order, so the window goes before the controller and would
    // delete the view as one of its descendants. Detaching it keeps the view out of that.
    view->setParent(nullptr);
}

TEST(ViewCommonTests, AlignmentBounds)
{
    QWidget view;
    view.resize(100, 50);
    // Width is 100 - 10 - 20 = 70 and height 50 - 5 - 15 = 30 in both orientations. Only the y
    // origin differs: the bottom inset, 15, when y points up and the top inset, 5, when it points
    // down.
    const QMargins insets(10, 5, 20, 15); // left, top, right, bottom
    // y-up: the top inset comes off the larger y.
    const CGRect up = HVKitViewCommon::alignmentBounds(&view, insets, false);
    EXPECT_EQ(up.toQRectF(), QRectF(10, 15, 70, 30));
    const CGRect down = HVKitViewCommon::alignmentBounds(&view, insets, true);
    EXPECT_EQ(down.toQRectF(), QRectF(10, 5, 70, 30));
    view.resize(25, 50);
    // Width would be 25 - 10 - 20 = -5. Insets larger than the view give the void rectangle, not
    // one with a negative width.
    EXPECT_TRUE(CGRectIsVoid(HVKitViewCommon::alignmentBounds(&view, insets, false)));

    QLabel label(QStringLiteral("text"));
    const QSize hint = label.sizeHint();
    // The reverse calculation: the insets are added to the size hint, 10 + 20 across and 5 + 15
    // down.
    EXPECT_EQ(HVKitViewCommon::alignmentBoundsSize(&label, insets), QSizeF(hint.width() + 30, hint.height() + 20));
}

TEST(ViewCommonTests, MouseMovedEventsStayOnUntilEveryTokenIsWithdrawn)
{
    QWidget window;
    // Each registration returns its own token, and tracking stays on while at least one of them is
    // held.
    const QUuid first = HVKitWindowAdditions::regsisterAcceptsMouseMovedEvents(&window);
    const QUuid second = HVKitWindowAdditions::regsisterAcceptsMouseMovedEvents(&window);
    EXPECT_NE(first, second);
    EXPECT_TRUE(window.hasMouseTracking());
    HVKitWindowAdditions::unregisterAcceptsMouseMovedEvents(&window, first);
    // Withdrawing the same token twice must count once. A plain counter would reach zero here and
    // turn tracking off under the second holder.
    HVKitWindowAdditions::unregisterAcceptsMouseMovedEvents(&window, first);
    EXPECT_TRUE(window.hasMouseTracking());
    HVKitWindowAdditions::unregisterAcceptsMouseMovedEvents(&window, second);
    EXPECT_FALSE(window.hasMouseTracking());

    // A window that never registered turns them off.
    QWidget other;
    other.setMouseTracking(true);
    // No token is held for this window, so even tracking that was switched on directly is turned
    // off.
    HVKitWindowAdditions::unregisterAcceptsMouseMovedEvents(&other, QUuid::createUuid());
    EXPECT_FALSE(other.hasMouseTracking());
}

TEST(ViewCommonTests, ResigningTheFocusInsideAViewMovesItToTheContent)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *panel = new QWidget;
    auto *panelLayout = new QVBoxLayout(panel);
    auto *inside = new QLineEdit;
    panelLayout->addWidget(inside);
    auto *outside = new QLineEdit;
    layout->addWidget(panel);
    layout->addWidget(outside);
    window.show();
    window.activateWindow();
    // hasFocus() is true only in the active window, so the checks on the inner field depend on
    // this wait.
    moraveltest::runMainLoopUntil([&] { return window.isActiveWindow(); }, 1000);

    outside->setFocus();
    // The focus is outside the panel here, so the call must leave it alone.
    HVKitWindowAdditions::resignFirstResponderWithinView(&window, panel);
    EXPECT_EQ(window.focusWidget(), outside);

    inside->setFocus();
    EXPECT_TRUE(HVKitViewAdditions::anySuperViewIsFirstResponder(inside));
    HVKitWindowAdditions::resignFirstResponderWithinView(&window, panel);
    EXPECT_FALSE(inside->hasFocus());

    inside->setFocus();
    // Selects by class instead of by container. The focused widget itself counts, so the field
    // need not be inside another line edit.
    HVKitWindowAdditions::resignFirstResponderWithinClass<QLineEdit>(&window);
    EXPECT_FALSE(inside->hasFocus());
}

TEST(ViewCommonTests, ModifierKeyTests)
{
    using namespace platform;
    // 1966080 is 0x1E0000: four bits, one each for Shift, Control, Option and Command.
    EXPECT_EQ(EventAdditions::allModifierKeysMask(), 1966080u);
    struct Case
    {
        quint64 flags;
        quint64 mask;
        // Holding any one key of the mask is enough: Shift alone is down for the mask Command and
        // Shift.
        bool down;
        // True when a key of the mask is held and none of the four keys outside it is. Command
        // with Shift is therefore down but not exclusive for the mask Command alone.
        bool exclusive;
    } cases[] = {
        {ModifierFlagCommand, ModifierFlagCommand, true, true},
        {ModifierFlagCommand | ModifierFlagShift, ModifierFlagCommand, true, false},
        {ModifierFlagCommand | ModifierFlagShift, ModifierFlagCommand | ModifierFlagShift, true, true},
        {ModifierFlagShift, ModifierFlagCommand | ModifierFlagShift, true, true},
        {ModifierFlagOption, ModifierFlagCommand, false, false},
        // Caps Lock is none of the four keys: it neither counts nor spoils exclusivity.
        {ModifierFlagCommand | ModifierFlagCapsLock, ModifierFlagCommand, true, true},
        {0, ModifierFlagControl, false, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(EventAdditions::isModifierKeyDown(c.flags, c.mask), c.down) << c.flags << " " << c.mask;
        EXPECT_EQ(EventAdditions::isModifierKeyDownExclusive(c.flags, c.mask), c.exclusive) << c.flags << " " << c.mask;
    }

    // Events are read through the one mapping: Ctrl is Command.
    QKeyEvent event(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(EventAdditions::isModifierKeyDown(&event, ModifierFlagCommand));
    // The event holds Shift as well, which is outside the mask, so the exclusive form says no.
    EXPECT_FALSE(EventAdditions::isModifierKeyDownExclusive(&event, ModifierFlagCommand));

    OutputCapture capture;
    // Caps Lock shares no bit with the mask of all modifier keys, so the question itself is
    // reported. The test checks the report and leaves the answer open.
    EventAdditions::isModifierKeyDown(ModifierFlagCommand, ModifierFlagCapsLock);
    EXPECT_TRUE(capture.standardError().contains(
        "#ensure failed for ([self.class allModifierKeysMask] & keyMask) > 0"));
}

TEST(ViewCommonTests, ButtonImagesPerState)
{
    QPushButton button;
    // Solid colours make it possible to tell from a single pixel which image the button would
    // draw.
    QPixmap normalPixmap(8, 8);
    normalPixmap.fill(Qt::red);
    QPixmap alternatePixmap(8, 8);
    alternatePixmap.fill(Qt::blue);
    const QIcon normal(normalPixmap);
    const QIcon alternate(alternatePixmap);

    UXKitButtonAdditions::setImageForState(&button, normal, 0);
    // The image stored for state 4 is also the answer for state 1, as the checks below show, while
    // state 2 stays empty.
    UXKitButtonAdditions::setImageForState(&button, alternate, 4);
    // Copies of a QIcon share a cache key, so equal keys mean the very icon that was set, not just
    // a similar one.
    EXPECT_EQ(UXKitButtonAdditions::imageForState(&button, 0).cacheKey(), normal.cacheKey());
    EXPECT_EQ(UXKitButtonAdditions::imageForState(&button, 1).cacheKey(), alternate.cacheKey());
    EXPECT_EQ(UXKitButtonAdditions::imageForState(&button, 4).cacheKey(), alternate.cacheKey());
    EXPECT_TRUE(UXKitButtonAdditions::imageForState(&button, 2).isNull());

    // The disabled state changes nothing.
    UXKitButtonAdditions::setImageForState(&button, QIcon(), 2);
    EXPECT_EQ(UXKitButtonAdditions::imageForState(&button, 0).cacheKey(), normal.cacheKey());
    // Both images live in the button's single icon, the normal one under Off and the alternate one
    // under On. Setting one state must therefore keep the other's pixmap.
    EXPECT_EQ(button.icon().pixmap(8, 8, QIcon::Normal, QIcon::Off).toImage().pixelColor(4, 4), QColor(Qt::red));
    EXPECT_EQ(button.icon().pixmap(8, 8, QIcon::Normal, QIcon::On).toImage().pixelColor(4, 4), QColor(Qt::blue));
}
