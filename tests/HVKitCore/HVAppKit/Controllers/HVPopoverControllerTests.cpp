/*
 * Checks the life of a popover from request to close: a request waits for the presentation delay,
 * creates the popover on showing, and drops it again on closing. The content controller belongs to
 * the fixture and must outlast each popover window that borrows it. Completion blocks and the
 * close handler are recorded, since how often and in what order they run is the main thing under
 * test. Showing happens through the main queue, so the tests run the event loop before looking at
 * the result. The rest covers the positioning rectangle and the focus inside the content.
 */
#include "HVPopoverController.h"

#include "TestSupport.h"
#include "ManualClockScope.h"

#include "Platform/AppKit/Popover.h"
#include "Platform/AppKit/ViewController.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

using moraveltest::runMainLoopFor;
using moraveltest::runMainLoopUntil;

namespace {

// A shown window with a view to point at, and a content controller with a text field.
struct PopoverFixture
{
    // Builds the window, the anchor and the content in the order the popover needs: the window
    // must be shown and active before a request is made. The close handler counts into the
    // fixture, so the controller has to be disposed of before the fixture goes.
    PopoverFixture()
    {
        window.resize(400, 300);
        anchor = new QWidget(&window);
        anchor->setGeometry(100, 80, 60, 30);
        window.show();
        // A window that becomes active later closes the popups shown before.
        window.activateWindow();
        // Activation is asynchronous, so the fixture waits for it here and not in each test.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        auto *content = new QWidget;
        auto *layout = new QVBoxLayout(content);
        field = new QLineEdit(content);
        layout->addWidget(new QLabel(QStringLiteral("Content"), content));
        layout->addWidget(field);
        contentController = new platform::ViewController;
        contentController->setView(content);
        controller = std::make_shared<HVPopoverController>(contentController);
        controller->setDidCloseHandler([this] { ++closes; });
    }

    // Disposing comes first, while the content controller still exists, and the content controller
    // is deleted last because the popover controller was built on it.
    ~PopoverFixture()
    {
        controller->dispose();
        controller.reset();
        delete contentController;
    }

    // Checks each link before following it, as both the popover and its window can be null while
    // nothing is shown.
    bool popoverWindowShown() const
    {
        return controller->popover() && controller->popover()->popoverWindow()
               && controller->popover()->popoverWindow()->isVisible();
    }

    QWidget window;
    QWidget *anchor = nullptr;
    QLineEdit *field = nullptr;
    platform::ViewController *contentController = nullptr;
    std::shared_ptr<HVPopoverController> controller;
    int closes = 0;
};

} // namespace

TEST(HVPopoverController, ANewPopoverWaitsForThePresentationDelay)
{
    // The manual clock is in place before the fixture and the request, so the delay runs on test
    // time and only the advances below move it on.
    ManualClockScope manual;
    PopoverFixture f;
    int shown = 0;
    f.controller->setPresentationDelay(0.5);
    f.controller->showRelativeToView(f.anchor, platform::Popover::MaxYEdge, [&] { ++shown; });
    EXPECT_FALSE(f.controller->isShown());
    EXPECT_TRUE(f.controller->hasPendingPresentation());
    // 0.4 of the 0.5 seconds have passed, and running the loop shows that nothing appears early.
    // The further 0.1 completes the delay.
    manual.advanceSeconds(0.4);
    runMainLoopFor(30);
    EXPECT_FALSE(f.controller->isShown());
    manual.advanceSeconds(0.1);
    ASSERT_TRUE(runMainLoopUntil([&] { return shown == 1; }));
    EXPECT_TRUE(f.controller->isShown());
    EXPECT_TRUE(f.popoverWindowShown());
    EXPECT_EQ(f.controller->popoverWindow(), f.controller->popover()->popoverWindow());
    // While shown, the content sits in the popover's window, so the content controller reports
    // that window as its own.
    EXPECT_TRUE(f.contentController->isAncestorOf(f.field));
    EXPECT_EQ(f.contentController->window(), f.controller->popoverWindow());
    // Running the loop once more would reveal a completion block that is called twice.
    runMainLoopFor(30);
    EXPECT_EQ(shown, 1);

    // Closed, the popover is dropped and a new request has to wait for the delay again.
    f.controller->dismissWithCompletionHandler(nullptr);
    // The popover goes at once on dismissal, without a turn of the event loop.
    EXPECT_EQ(f.controller->popover(), nullptr);
    f.controller->showRelativeToView(f.anchor, platform::Popover::MaxYEdge, [&] { ++shown; });
    runMainLoopFor(30);
    EXPECT_FALSE(f.controller->isShown());
    manual.advanceSeconds(0.5);
    ASSERT_TRUE(runMainLoopUntil([&] { return shown == 2; }));
}

TEST(HVPopoverController, ADelayOfZeroShowsOnTheNextTurnOfTheMainQueue)
{
    PopoverFixture f;
    int shown = 0;
    f.controller->showRelativeToView(f.anchor, platform::Popover::MaxYEdge, [&] { ++shown; });
    EXPECT_FALSE(f.controller->isShown());
    // Even without a delay the call only queues the showing, and the popover object itself does
    // not exist until then.
    EXPECT_EQ(f.controller->popover(), nullptr);
    ASSERT_TRUE(runMainLoopUntil([&] { return shown == 1; }));
    EXPECT_TRUE(f.popoverWindowShown());
}

TEST(HVPopoverController, RequestsWhilePendingOrShown)
{
    PopoverFixture f;
    QStringList ran;
    // A second request while the first waits replaces it: one showing, the second's block.
    f.controller->showRelativeToView(f.anchor, platform::Popover::MaxYEdge, [&] { ran << "first"; });
    f.controller->showRelativeToView(f.anchor, platform::Popover::MinYEdge, [&] { ran << "second"; });
    ASSERT_TRUE(runMainLoopUntil([&] { return !ran.isEmpty(); }));
    // Gives the replaced first request time to show itself if it had not been cancelled.
    runMainLoopFor(50);
    EXPECT_EQ(ran, QStringList{"second"});
    QWidget *popoverWindow = f.controller->popoverWindow();

    // A request while shown changes nothing and never runs its block.
    f.controller->showRelativeToView(f.anchor, platform::Popover::MaxYEdge, [&] { ran << "third"; });
    runMainLoopFor(50);
    EXPECT_EQ(ran, QStringList{"second"});
    EXPECT_EQ(f.controller->popoverWindow(), popoverWindow);
    EXPECT_TRUE(f.controller->isShown());
    // A refused request must not close the popover that is already shown.
    EXPECT_EQ(f.closes, 0);
}

TEST(HVPopoverController, TheCloseBlockRunsOnceHoweverThePopoverCloses)
{
    // Each way of closing is a function on the fixture, so all of them go through the same checks
    // below.
    struct Case
    {
        const char *name;
        std::function<void(PopoverFixture &)> close;
    };
    const Case cases[] = {
        {"click outside",
         [](PopoverFixture &f) {
             QWidget *popup = f.controller->popover()->popoverWindow();
             // The point is given relative to the popup, so negative coordinates lie above and to
             // the left of it, outside its frame.
             QTest::mouseClick(popup, Qt::LeftButton, {}, QPoint(-20, -20));
         }},
        {"Escape", [](PopoverFixture &f) { QTest::keyClick(f.controller->popover()->popoverWindow(), Qt::Key_Escape); }},
        {"owner", [](PopoverFixture &f) { f.controller->dismissWithCompletionHandler(nullptr); }},
        {"disposal", [](PopoverFixture &f) { f.controller->dispose(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs its own fixture, as disposal ends the controller and the close count
        // must start from 0.
        PopoverFixture f;
        // Transient behaviour is set before the request, for the cases where the user's click or
        // key closes the popover.
        f.controller->setBehavior(platform::Popover::Transient);
        bool shown = false;
        f.controller->showRelativeToView(f.anchor, platform::Popover::MaxYEdge, [&] { shown = true; });
        ASSERT_TRUE(runMainLoopUntil([&] { return shown; }));
        c.close(f);
        EXPECT_EQ(f.closes, 1);
        EXPECT_FALSE(f.controller->isShown());
        EXPECT_EQ(f.controller->popover(), nullptr);
        runMainLoopFor(20);
        // The content survives the popover's window and goes back to its owner.
        EXPECT_NE(f.contentController->window(), f.controller->popoverWindow());
        // Dismissing and disposing of a closed controller must add nothing: the count stays at 1
        // in all cases, including the one that was closed by disposal.
        f.controller->dismissWithCompletionHandler(nullptr);
        f.controller->dispose();
        EXPECT_EQ(f.closes, 1);
    }
}

TEST(HVPopoverController, DismissingBeforeAnythingShowedRunsTheTakenCloseBlock)
{
    PopoverFixture f;
    QStringList ran;
    // Nothing was requested, so there is nothing to close, but the caller's completion still runs,
    // and does so at once.
    f.controller->dismissWithCompletionHandler([&] { ran << "completion"; });
    EXPECT_EQ(ran, QStringList{"completion"});
    EXPECT_EQ(f.closes, 0) << "no request took the close block";

    // Pending: the showing is cancelled, the close block runs, then the given block.
    f.controller->setDidCloseHandler([&] { ran << "close"; });
    f.controller->showRelativeToView(f.anchor, platform::Popover::MaxYEdge, [&] { ran << "shown"; });
    f.controller->dismissWithCompletionHandler([&] { ran << "completion"; });
    runMainLoopFor(50);
    // The first "completion" comes from the dismissal without a request. The pending one adds
    // "close" and then "completion", and "shown" is absent because the showing was cancelled.
    EXPECT_EQ(ran, QStringList({"completion", "close", "completion"}));
    EXPECT_FALSE(f.controller->isShown());
}

TEST(HVPopoverController, AViewOutsideAWindowShowsNothingButKeepsTheCloseBlock)
{
    PopoverFixture f;
    // This widget has no parent and is never shown, so there is no window for a popover to point
    // into.
    QWidget loose;
    int shown = 0;
    f.controller->showRelativeToView(&loose, platform::Popover::MaxYEdge, [&] { ++shown; });
    runMainLoopFor(50);
    EXPECT_EQ(shown, 0);
    EXPECT_FALSE(f.controller->isShown());
    EXPECT_EQ(f.closes, 0);
    // The failed showing left the close handler in waiting, and disposal now runs it for the first
    // and only time.
    f.controller->dispose();
    EXPECT_EQ(f.closes, 1);
}

TEST(HVPopoverController, PointsAtTheViewRectOrTheWholeView)
{
    struct Case
    {
        const char *name;
        // A void rectangle stands for the whole anchor, which is 60 by 30. A real one is taken in
        // the anchor's own coordinates.
        CGRect viewRect;
        QRect expectedLocal;
    };
    const Case cases[] = {
        {"void rectangle", CGRectVoid, QRect(0, 0, 60, 30)},
        {"a point of the view", CGRectMake(10, 5, 1, 1), QRect(10, 5, 1, 1)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PopoverFixture f;
        f.controller->setViewRect(c.viewRect);
        bool shown = false;
        f.controller->showRelativeToView(f.anchor, platform::Popover::MaxYEdge, [&] { shown = true; });
        ASSERT_TRUE(runMainLoopUntil([&] { return shown; }));
        // The controller works in screen coordinates, so the local rectangle is moved by the
        // global position of its top left corner and keeps its size.
        const QRectF expected(f.anchor->mapToGlobal(c.expectedLocal.topLeft()), c.expectedLocal.size());
        EXPECT_EQ(f.controller->popover()->positioningRect(), expected);
        // Below the rectangle, centred on it.
        const QRect popup = f.controller->popoverWindow()->geometry();
        EXPECT_EQ(f.controller->popover()->edge(), platform::Popover::MaxYEdge);
        // A tolerance of one point absorbs the rounding between the integer geometry of the window
        // and the floating-point rectangle.
        EXPECT_NEAR(popup.top(), expected.bottom(), 1);
        EXPECT_NEAR(popup.center().x(), expected.center().x(), 1);
    }
}

TEST(HVPopoverController, FirstResponderInsideTheContent)
{
    PopoverFixture f;
    bool shown = false;
    f.controller->showRelativeToView(f.anchor, platform::Popover::MaxYEdge, [&] { shown = true; });
    ASSERT_TRUE(runMainLoopUntil([&] { return shown; }));
    // A null view clears the focus and counts as success, which gives the next check a known
    // start.
    EXPECT_TRUE(f.controller->makeFirstResponder(nullptr));
    EXPECT_FALSE(f.controller->isAnySubViewInFirstResponder());
    EXPECT_TRUE(f.controller->makeFirstResponder(f.field));
    EXPECT_TRUE(f.controller->isAnySubViewInFirstResponder());
    QLineEdit stranger;
    EXPECT_FALSE(f.controller->makeFirstResponder(&stranger)) << "not in the popover's window";
    f.controller->dismissWithCompletionHandler(nullptr);
    // After the popover has closed, the text field no longer counts as focused within it.
    EXPECT_FALSE(f.controller->isAnySubViewInFirstResponder());
}
