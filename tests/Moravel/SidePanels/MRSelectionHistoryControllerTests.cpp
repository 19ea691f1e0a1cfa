/*
 * Checks the stack of view states that a window keeps: a save pushes the delegate's current state,
 * a restore pops the newest one back into it. After about three seconds without a save, an idle
 * mark folds the states saved since the last idle one into a single state. Time comes from a
 * manual clock, so the waits are exact and take no real time; it moves only through advance(),
 * which also runs the tasks that have become due.
 */
#include "SidePanels/MRSelectionHistoryController.h"

#include "HVTaskQueue.h"
#include "ManualClockScope.h"
#include "OutputCapture.h"

#include "Platform/Foundation/Exception.h"

#include <gtest/gtest.h>

namespace MRSelectionHistoryControllerTests {

// A window whose view is a number the test sets; equal views have equal "view" values.
class ViewDelegate : public MRSelectionHistoryControllerDelegate
{
public:
    QVariantMap saveStateForHistoryController(MRSelectionHistoryControlling *) override
    {
        ++saves;
        return current;
    }
    void restoreStateForHistoryController(MRSelectionHistoryControlling *, const QVariantMap &state) override
    {
        restored.append(state);
    }
    bool isStateEqualToState(const QVariantMap &state, const QVariantMap &otherState,
                             MRSelectionHistoryControlling *) override
    {
        // The key has to be present: two states without a view would both yield an invalid value,
        // compare as equal and be taken for the same view.
        return state.contains(QStringLiteral("view")) && state.value(QStringLiteral("view")) == otherState.value(QStringLiteral("view"));
    }

    QVariantMap current;
    int saves = 0;
    QList<QVariantMap> restored;
};

class MRSelectionHistoryControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Created here, after the clock member exists, so the controller's first wait for an idle
        // mark is already measured on the manual clock.
        history = MRSelectionHistoryController::create();
        history->setDelegate(delegate);
    }
    // One test has disposed the controller by this time, so dispose() has to bear a second call.
    void TearDown() override { history->dispose(); }

    void advance(double seconds)
    {
        // Moving the clock runs nothing by itself; the main queue has to be told to look for tasks
        // that are due. The step is a single jump, with one such look at its end.
        clock.advanceSeconds(seconds);
        HVTaskQueue::defaultMainQueue()->updateFromTimer();
    }
    void show(int view, const QString &extraKey = {}, int extra = 0)
    {
        // Replaces the whole state, so an extra key from an earlier call is gone unless it is
        // given again.
        delegate->current = {{QStringLiteral("view"), view}};
        if (!extraKey.isEmpty())
            delegate->current.insert(extraKey, extra);
    }
    static bool isIdle(const QVariantMap &state)
    {
        // A state without the mark yields an invalid value here, which does not match.
        return state.value(MRSelectionHistoryController::IdleMarkKey) == MRSelectionHistoryController::IdleMarkValue;
    }

    ManualClockScope clock;
    std::shared_ptr<ViewDelegate> delegate = std::make_shared<ViewDelegate>();
    std::shared_ptr<MRSelectionHistoryController> history;
};

TEST_F(MRSelectionHistoryControllerTest, SavesWithinOneQuietSpellFoldIntoOneIdleStateWithTheNewestValues)
{
    show(1, QStringLiteral("a"), 10);
    advance(3.1); // the first idle mark after creation
    ASSERT_EQ(history->historyStack().size(), 1);
    EXPECT_TRUE(isIdle(history->topState()));

    show(2, QStringLiteral("a"), 20);
    history->saveState();
    advance(0.4);
    show(3, QStringLiteral("b"), 30);
    history->saveState();
    advance(0.4);
    show(4);
    history->saveState();
    // Each save restarts the wait.
    advance(2.9);
    // The first save is 3.7 seconds old by now, the last one 2.9. That nothing is folded yet, one
    // idle state plus three saves, shows that the wait runs from the last save.
    EXPECT_EQ(history->historyStack().size(), 4);
    advance(0.3);

    // The view differs from the first idle state, which stays untouched below the new one.
    ASSERT_EQ(history->historyStack().size(), 2);
    const QVariantMap older = history->historyStack().first();
    EXPECT_EQ(older.value(QStringLiteral("view")), 1);
    EXPECT_EQ(older.value(QStringLiteral("a")), 10);
    const QVariantMap merged = history->topState();
    EXPECT_TRUE(isIdle(merged));
    EXPECT_EQ(merged.value(QStringLiteral("view")), 4);
    EXPECT_EQ(merged.value(QStringLiteral("b")), 30) << "kept from the newest save that had it";
    // From the first save of this spell. The 10 in the older idle state is not drawn in, since
    // folding stops at that state.
    EXPECT_EQ(merged.value(QStringLiteral("a")), 20);
}

TEST_F(MRSelectionHistoryControllerTest, IdlingWithoutAChangeDoesNotGrowTheStack)
{
    show(7);
    advance(3.1);
    // Starts another wait without saving. When it ends, the view is still 7 and equals the idle
    // state on top, so nothing is added.
    history->markStateDirty();
    advance(3.1);
    history->markStateDirty();
    advance(3.1);
    ASSERT_EQ(history->historyStack().size(), 1);
    EXPECT_TRUE(isIdle(history->topState()));
}

TEST_F(MRSelectionHistoryControllerTest, RestorePopsTheNewestStateIntoTheDelegate)
{
    show(1);
    history->saveState();
    show(2);
    history->saveState();
    history->restoreState();
    ASSERT_EQ(delegate->restored.size(), 1);
    EXPECT_EQ(delegate->restored.first().value(QStringLiteral("view")), 2);
    EXPECT_EQ(history->historyStack().size(), 1);

    // An empty stack asks the delegate nothing.
    history->popState();
    const int saves = delegate->saves;
    history->restoreState();
    EXPECT_EQ(delegate->restored.size(), 1);
    EXPECT_EQ(delegate->saves, saves);
    EXPECT_TRUE(history->popState().isEmpty());
    EXPECT_TRUE(history->topState().isEmpty());
}

TEST_F(MRSelectionHistoryControllerTest, LastStateWithKeyLooksPastNewerStatesWithoutIt)
{
    // Only the oldest state has the route key. The value of n tells which state was found: 1 for
    // the oldest, 3 for the newest.
    history->pushState({{QStringLiteral("route"), QStringLiteral("r1")}, {QStringLiteral("n"), 1}});
    history->pushState({{QStringLiteral("n"), 2}});
    history->pushState({{QStringLiteral("n"), 3}});
    EXPECT_EQ(history->lastSateWithKey(QStringLiteral("route")).value(QStringLiteral("n")), 1);
    EXPECT_EQ(history->lastSateWithKey(QStringLiteral("n")).value(QStringLiteral("n")), 3);
    EXPECT_TRUE(history->lastSateWithKey(QStringLiteral("none")).isEmpty());
    EXPECT_EQ(history->historyStack().size(), 3) << "looking leaves the stack as it is";
}

TEST_F(MRSelectionHistoryControllerTest, AnEmptyStateIsRefused)
{
    // Set up before the call, so that the message written along with the exception is caught.
    OutputCapture capture;
    EXPECT_THROW(history->pushState({}), platform::InternalInconsistencyException);
    EXPECT_TRUE(history->historyStack().isEmpty());
    EXPECT_TRUE(capture.standardError().contains("#ensure failed for state.count > 0"));

    // A delegate that describes nothing: the save fails and pushes nothing.
    delegate->current.clear();
    EXPECT_THROW(history->saveState(), platform::InternalInconsistencyException);
    EXPECT_TRUE(history->historyStack().isEmpty());
}

TEST_F(MRSelectionHistoryControllerTest, WithoutADelegateOrAfterDisposeNothingIsKept)
{
    // Without a delegate there is nobody to describe or take a state, so both calls pass quietly
    // and do not throw.
    history->setDelegate(nullptr);
    history->saveState();
    history->restoreState();
    EXPECT_TRUE(history->historyStack().isEmpty());

    history->setDelegate(delegate);
    show(1);
    // Leaves a state on the stack and an idle mark pending, so that dispose() has both to clear.
    history->saveState();
    history->dispose();
    EXPECT_TRUE(history->isDisabled());
    EXPECT_TRUE(history->historyStack().isEmpty());
    EXPECT_EQ(history->delegate(), nullptr);

    // The pending idle mark never runs, and nothing more is saved.
    history->setDelegate(delegate);
    const int saves = delegate->saves;
    advance(5.0);
    history->saveState();
    history->restoreState();
    EXPECT_EQ(delegate->saves, saves);
    EXPECT_TRUE(history->historyStack().isEmpty());
    EXPECT_TRUE(delegate->restored.isEmpty());
}

} // namespace MRSelectionHistoryControllerTests
