/*
 * Tests a stack of panes of which the top one is shown in a container and the others slide in and
 * out. The controller puts each shown pane into a wrapper widget, so the number and order of the
 * wrappers tell the state: two while a transition runs, one when it has ended. Time stands on a
 * manual clock, and a transition moves on only when finishTransition() advances it. The panes
 * belong to the fixture, so a pane taken out must come back without a parent and undeleted.
 */
#include "SidePanels/DocumentStackedPaneController.h"

#include "HVBackgroundView.h"
#include "HVViewStyle.h"
#include "ManualClockScope.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/RunLoop.h"

#include <QWidget>

#include <gtest/gtest.h>

namespace DocumentStackedPaneControllerTestsFile {

class DocumentStackedPaneControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The expected geometries in the tests derive from this size of 240 by 400.
        container.resize(240, 400);
        container.show();
        // The container is handed over before awakeFromNib(), which sets its border and
        // background.
        panes.setPaneContainer(&container);
        panes.awakeFromNib();
    }

    // Lets the transition run to its end on the test clock.
    void finishTransition()
    {
        // At most ten steps of 0.1 seconds, so a transition that does not end makes the checks
        // after it fail and does not hang the test. The repeated run loop passes give work queued
        // by one pass its turn in the next.
        for (int i = 0; i < 10 && panes.isAnimating(); ++i) {
            time.advanceSeconds(0.1);
            for (int j = 0; j < 3; ++j)
                platform::RunLoop::main().runFor(0);
        }
    }

    // The wrappers in the container, bottom first.
    QList<QWidget *> wrappers() const { return container.findChildren<QWidget *>(Qt::FindDirectChildrenOnly); }

    // Declared first, so the manual clock is set up before the controller exists and goes after
    // it.
    ManualClockScope time;
    HVBackgroundView container;
    // Declared after the container: it gives the panes back before the container goes.
    DocumentStackedPaneController panes;
    QWidget root;
    QWidget second;
    QWidget third;
    QWidget fourth;
};

} // namespace DocumentStackedPaneControllerTestsFile

using namespace DocumentStackedPaneControllerTestsFile;

TEST_F(DocumentStackedPaneControllerTest, TheContainerIsStyledWhenItAwakes)
{
    EXPECT_EQ(container.borderWidth(), 1.0);
    EXPECT_EQ(container.borderColor(), HVViewStyle::sharedDefaultStyle()->paneFrameColor());
    EXPECT_EQ(container.borderEdges(), 44u); // right, bottom and top
    EXPECT_EQ(container.backgroundColor(), QColor::fromRgbF(0.91f, 0.91f, 0.91f, 1.0f));
}

TEST_F(DocumentStackedPaneControllerTest, APaneWithoutTitleIsShorterAndHasAStripAboveIt)
{
    panes.pushRootPane(&root, true, true);
    EXPECT_EQ(root.geometry(), QRect(0, 0, 240, 399));
    EXPECT_EQ(root.parentWidget()->findChild<HVBackgroundView *>(), nullptr);

    panes.pushPane(&second, false, true);
    finishTransition();
    // Both panes end at the same height: 399 - 25 = 374, and starting at 25 the lower edge is
    // again 25 + 374 = 399. The strip is 26 high and so shares one row with the pane.
    EXPECT_EQ(second.height(), root.height() - 25);
    EXPECT_EQ(second.geometry(), QRect(0, 25, 240, 374));
    auto *strip = second.parentWidget()->findChild<HVBackgroundView *>();
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->geometry(), QRect(0, 0, 240, 26));
    EXPECT_EQ(strip->gradientType(), 1u);
    EXPECT_EQ(strip->borderEdges(), 40u);

    // The wrapper and its pane follow the container.
    container.resize(300, 500);
    // The same sum for the new size: 500 - 1 - 25 = 474.
    EXPECT_EQ(second.geometry(), QRect(0, 25, 300, 474));
    EXPECT_EQ(strip->width(), 300);
}

TEST_F(DocumentStackedPaneControllerTest, APushSlidesTheNewPaneUpAndTheOldOneGoesAtTheEnd)
{
    panes.pushRootPane(&root, true, true);
    EXPECT_FALSE(panes.isAnimating()); // nothing was shown before
    panes.pushPane(&second, true, true);
    ASSERT_TRUE(panes.isAnimating());
    // It starts right below the old pane.
    EXPECT_EQ(second.parentWidget()->geometry().y(), 400);
    // The old pane stays in the container until the slide is over, which makes two wrappers.
    EXPECT_EQ(wrappers().size(), 2);

    finishTransition();
    EXPECT_EQ(wrappers().size(), 1);
    EXPECT_EQ(second.parentWidget()->geometry(), QRect(0, 0, 240, 400));
    EXPECT_EQ(root.parentWidget(), nullptr); // back with its panel, not deleted
    EXPECT_EQ(panes.activePane(), &second);
    EXPECT_EQ(panes.paneCount(), 2);
}

TEST_F(DocumentStackedPaneControllerTest, PushingTheActivePaneAgainChangesNothing)
{
    panes.pushRootPane(&root, true, true);
    panes.pushPane(&second, false, true);
    finishTransition();
    // The title flag differs from the first push, but the pane is active already, so the call adds
    // no entry and starts no transition.
    panes.pushPane(&second, true, true);
    EXPECT_FALSE(panes.isAnimating());
    EXPECT_EQ(panes.paneCount(), 2);
    EXPECT_EQ(wrappers().size(), 1);
}

TEST_F(DocumentStackedPaneControllerTest, APopRevealsThePaneBelowWithItsOwnTitleFlag)
{
    panes.pushRootPane(&root, true, true);
    panes.pushPane(&second, false, true);
    finishTransition();

    // The return value is the pane revealed, not the one popped.
    EXPECT_EQ(panes.popPaneAnimated(true), &root);
    ASSERT_TRUE(panes.isAnimating());
    // The revealed pane lies beneath the one sliding away.
    const QList<QWidget *> shown = wrappers();
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown.first(), root.parentWidget());
    finishTransition();
    EXPECT_EQ(wrappers(), QList<QWidget *>{root.parentWidget()});
    // The title flag is kept for each pane. The root was pushed with a title, so it returns at 399
    // high although the pane above it had none.
    EXPECT_EQ(root.geometry(), QRect(0, 0, 240, 399));
    EXPECT_EQ(second.parentWidget(), nullptr);
}

TEST_F(DocumentStackedPaneControllerTest, TheRootIsNeverPoppedAndAnEmptyStackPopsNothing)
{
    // An empty stack gives null, whereas popping the last pane raises and leaves the stack as it
    // was.
    EXPECT_EQ(panes.popPaneAnimated(true), nullptr);
    panes.pushRootPane(&root, true, true);
    EXPECT_THROW(panes.popPaneAnimated(true), platform::InternalInconsistencyException);
    EXPECT_EQ(panes.activePane(), &root);
}

TEST_F(DocumentStackedPaneControllerTest, PopToRootRunsOneTransitionFromTheTopToTheRoot)
{
    panes.pushRootPane(&root, true, true);
    for (QWidget *pane : {&second, &third, &fourth}) {
        panes.pushPane(pane, false, true);
        // Each push is brought to its end, so the pop starts with only the fourth pane in the
        // container.
        finishTransition();
    }
    panes.popToRootPaneAnimated(true);
    // The stack shrinks from 4 to 1 at once, ahead of the animation. The second and third pane do
    // not appear on the way: the two wrappers are the root below and the fourth above.
    EXPECT_EQ(panes.paneCount(), 1);
    ASSERT_TRUE(panes.isAnimating());
    const QList<QWidget *> shown = wrappers();
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown.at(0), root.parentWidget());
    EXPECT_EQ(shown.at(1), fourth.parentWidget());
    finishTransition();
    EXPECT_EQ(wrappers(), QList<QWidget *>{root.parentWidget()});
}

TEST_F(DocumentStackedPaneControllerTest, ANewRootSlidesInOverAStackOfThree)
{
    panes.pushRootPane(&root, true, true);
    panes.pushPane(&second, false, true);
    // Pushed while the second pane is still sliding in; a single finishTransition() then settles
    // both pushes.
    panes.pushPane(&third, false, true);
    finishTransition();
    panes.pushRootPane(&fourth, true, true);
    // The new root replaces all three entries immediately, while the third pane stays visible
    // until the slide has ended.
    EXPECT_EQ(panes.paneCount(), 1);
    EXPECT_TRUE(panes.isAnimating());
    finishTransition();
    EXPECT_EQ(wrappers(), QList<QWidget *>{fourth.parentWidget()});
    EXPECT_EQ(third.parentWidget(), nullptr);
}

TEST_F(DocumentStackedPaneControllerTest, PushingDuringAPopStopsThePopFirst)
{
    panes.pushRootPane(&root, true, true);
    panes.pushPane(&second, false, true);
    finishTransition();
    panes.popPaneAnimated(true);
    ASSERT_TRUE(panes.isAnimating());

    panes.pushPane(&third, false, true);
    // The pop's old pane is gone at once; the push slides over the revealed root.
    EXPECT_EQ(second.parentWidget(), nullptr);
    // These are the root and the third pane; if the pop had not been stopped, the second would be
    // there as a third wrapper.
    EXPECT_EQ(wrappers().size(), 2);
    finishTransition();
    EXPECT_EQ(wrappers(), QList<QWidget *>{third.parentWidget()});
    EXPECT_EQ(panes.paneCount(), 2);
}

TEST_F(DocumentStackedPaneControllerTest, RemovingAllPanesEmptiesTheContainerAtOnceWithoutDeletingThem)
{
    panes.pushRootPane(&root, true, true);
    panes.pushPane(&second, false, true);
    // Called in the middle of the push, with both wrappers in the container, so it has to end the
    // transition as well as empty the stack.
    panes.removeAllPanes();
    EXPECT_FALSE(panes.isAnimating());
    EXPECT_TRUE(wrappers().isEmpty());
    EXPECT_EQ(panes.activePane(), nullptr);
    EXPECT_EQ(root.parentWidget(), nullptr);
    EXPECT_EQ(second.parentWidget(), nullptr);
}

TEST_F(DocumentStackedPaneControllerTest, InstallingNoPaneOrAnimatingWithoutEffectIsAFailedExpectation)
{
    EXPECT_THROW(panes.installPane(nullptr), platform::InternalInconsistencyException);
    // Local widgets with a parent: they are destroyed before the container and leave its child
    // list then, so it does not delete them again.
    QWidget a(&container);
    QWidget b(&container);
    EXPECT_THROW(panes.animateFromView(&a, &b, DocumentStackedPaneController::AnimationEffect::None),
                 platform::InternalInconsistencyException);
}
