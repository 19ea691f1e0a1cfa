/*
 * Drives the undo manager through grouping, holds, transactions, deferred clearing, its private
 * stack and its description. The fixture records closures that write to a string log, so the order
 * of undo and redo can be read back after a step. The fixture turns event grouping off, so groups
 * open and close where a test says so, except where a test turns it on again or uses the private
 * manager. Work that is put off to the main task queue needs the loop to run, so those tests pump
 * it until the expected state shows.
 */
#include "HVUndoManager.h"
#include "TestSupport.h"

#include "Platform/Foundation/NotificationCenter.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace {

// Counts the notifications of one name that one manager posts.
class NotificationCounter
{
public:
    // The callback captures this, so a counter must stay at its address while the token is
    // registered. The destructor removes the observer, which keeps a later notification from
    // writing to a count that is gone.
    NotificationCounter(const platform::UndoManager &manager, const QString &name)
    {
        _token = platform::NotificationCenter::defaultCenter().addObserver(
            name, manager.notificationObject(), [this](const platform::Notification &) { ++count; });
    }
    ~NotificationCounter() { platform::NotificationCenter::defaultCenter().removeObserver(_token); }

    int count = 0;

private:
    platform::NotificationCenter::Token _token;
};

class HVUndoManagerTest : public testing::Test
{
protected:
    // With event grouping on, a registration would open an automatic group that closes only when
    // the main loop runs. Off, the grouping levels depend on the explicit begin and end calls
    // alone.
    void SetUp() override { manager.setGroupsByEvent(false); }
    // Recorded closures capture the fixture, so they are dropped while it still exists. Disposing
    // also cancels a clear that is still waiting in the main queue.
    void TearDown() override { manager.dispose(); }

    // One undo group holding one action that appends `undone` to the log.
    void registerGroup(const QString &undone)
    {
        manager.beginUndoGrouping();
        registerAction(undone);
        manager.endUndoGrouping();
    }
    // Undo logs the name and registers the redo, which logs the name with a "+".
    void registerAction(const QString &name)
    {
        manager.prepareWithInvocationTarget(this).record([this, name] {
            log.append(name);
            registerRedo(name);
        });
    }
    void registerRedo(const QString &name)
    {
        // A registration made during an undo becomes a redo, and one made during a redo becomes an
        // undo again. Because the two helpers register each other, "a" can go round without end
        // and logs "a", "a+", "a".
        manager.prepareWithInvocationTarget(this).record([this, name] {
            log.append(name + QLatin1Char('+'));
            registerAction(name);
        });
    }

    HVUndoManager manager;
    QStringList log;
};

TEST_F(HVUndoManagerTest, NestedDisablingPostsTwoCheckpointsAndSwitchesRegistrationOnce)
{
    NotificationCounter checkpoints(manager, platform::UndoManagerCheckpointNotification);
    manager.disableUndoRegistration();
    EXPECT_EQ(checkpoints.count, 1);
    EXPECT_FALSE(manager.isUndoRegistrationEnabled());
    // Only the outer edges count: depth 0 to 1 posts the first checkpoint and 1 to 0 the second.
    // The steps 1 to 2 and 2 to 1 in between post nothing and leave registration off.
    manager.disableUndoRegistration();
    manager.enableUndoRegistration();
    EXPECT_EQ(checkpoints.count, 1);
    EXPECT_FALSE(manager.isUndoRegistrationEnabled());
    manager.enableUndoRegistration();
    EXPECT_EQ(checkpoints.count, 2);
    EXPECT_TRUE(manager.isUndoRegistrationEnabled());

    // An enable without a disable is reported and the depth stays at zero.
    testing::internal::CaptureStderr();
    EXPECT_NO_THROW(manager.enableUndoRegistration());
    const QString report = QString::fromStdString(testing::internal::GetCapturedStderr());
    EXPECT_TRUE(report.contains(QStringLiteral("_disableUndoStack > 0 (0 > 0)"))) << report.toStdString();
    EXPECT_EQ(manager.disableUndoStack(), 0u);
    EXPECT_TRUE(manager.isUndoRegistrationEnabled());
}

TEST_F(HVUndoManagerTest, EndUndoGroupingWithoutOwnGroupDoesNothing)
{
    NotificationCounter closed(manager, platform::UndoManagerDidCloseUndoGroupNotification);
    EXPECT_NO_THROW(manager.endUndoGrouping());
    EXPECT_EQ(closed.count, 0);
    EXPECT_EQ(manager.groupStack(), 0u);
}

TEST_F(HVUndoManagerTest, HoldsKeepTheGroupOpenAndTasksRunOnceJustBeforeTheClose)
{
    int tasksRun = 0;
    manager.beginUndoGrouping();
    registerAction(QStringLiteral("a"));
    // The task registers an action of its own, so it has to run while the group can still take it.
    // After the close there would be no group for "task", as event grouping is off.
    manager.performBeforeEndUndoGrouping([&] {
        ++tasksRun;
        EXPECT_EQ(manager.groupingLevel(), 1) << "the group is still open while the task runs";
        registerAction(QStringLiteral("task"));
    });
    // Each delayed end adds a hold and each commit releases one. With two holds the explicit end
    // has no effect, the first commit leaves the level at 1, and the second closes the group
    // without another end call.
    manager.delayedEndUndoGrouping();
    manager.delayedEndUndoGrouping();
    manager.endUndoGrouping(); // ignored while a hold is in place
    manager.commitDelayedUndoGrouping();
    EXPECT_EQ(manager.groupingLevel(), 1);
    EXPECT_EQ(tasksRun, 0);
    manager.commitDelayedUndoGrouping();
    EXPECT_EQ(manager.groupingLevel(), 0);
    EXPECT_EQ(tasksRun, 1);

    // The task's action landed in the closed group: one undo takes both back.
    manager.undo();
    // Undo runs a group's actions last in, first out, and "task" was registered after "a".
    EXPECT_EQ(log, (QStringList{"task", "a"}));
    EXPECT_FALSE(manager.canUndo());
}

TEST_F(HVUndoManagerTest, TransactionAcrossGroupsIsUndoneAndRedoneAsAWhole)
{
    registerGroup(QStringLiteral("before"));
    manager.beginUndoGrouping();
    // The transaction starts in one group, spans a second and ends inside a third. It begins
    // before "1" and ends after "3", while the groups themselves still open and close normally.
    manager.beginTransactionGroup();
    registerAction(QStringLiteral("1"));
    manager.endUndoGrouping();
    registerGroup(QStringLiteral("2"));
    manager.beginUndoGrouping();
    registerAction(QStringLiteral("3"));
    manager.endTransactionGroup();
    manager.endUndoGrouping();
    EXPECT_EQ(manager.transactionsStack(), 0u);

    // A single undo carries on through all three groups back to the start of the transaction, then
    // stops, so "before" is not in the log. The redo below covers the same span forwards.
    manager.undo();
    EXPECT_EQ(log, (QStringList{"3", "2", "1"}));
    EXPECT_EQ(manager.transactionsStack(), 0u);
    EXPECT_TRUE(manager.canUndo()) << "the group before the transaction stays";

    log.clear();
    manager.redo();
    EXPECT_EQ(log, (QStringList{"1+", "2+", "3+"}));
    EXPECT_EQ(manager.transactionsStack(), 0u);
    EXPECT_FALSE(manager.canRedo());

    // And once more the same way.
    log.clear();
    manager.undo();
    EXPECT_EQ(log, (QStringList{"3", "2", "1"}));
}

TEST_F(HVUndoManagerTest, EndWithoutOpenTransactionIsReportedAndKeepsTheCountAtZero)
{
    manager.beginUndoGrouping();
    testing::internal::CaptureStderr();
    manager.undoableEndTransactionGroup();
    const QString report = QString::fromStdString(testing::internal::GetCapturedStderr());
    manager.endUndoGrouping();
    EXPECT_TRUE(report.contains(QStringLiteral("_transactionsStack > 0 (0 > 0)"))) << report.toStdString();
    EXPECT_EQ(manager.transactionsStack(), 0u);
}

TEST_F(HVUndoManagerTest, RemoveAllActionsIsDeferredAndFolded)
{
    registerGroup(QStringLiteral("a"));
    // In run-loop mode the clear waits for the main queue, so the action can still be undone right
    // after the calls. The loop has to be pumped before canUndo turns false.
    manager.removeAllActions();
    manager.removeAllActions();
    manager.removeAllActions();
    EXPECT_TRUE(manager.canUndo()) << "cleared only when the main task queue runs";
    EXPECT_TRUE(moraveltest::runMainLoopUntil([&] { return !manager.canUndo(); }));

    // Outside run-loop mode the open group is closed and everything cleared at once.
    manager.setRunLoopMode(false);
    manager.beginUndoGrouping();
    registerAction(QStringLiteral("b"));
    // The group is still open here. Clearing has to close it too, or the level would stay at 1
    // with nothing left in the group.
    manager.removeAllActions();
    EXPECT_FALSE(manager.canUndo());
    EXPECT_EQ(manager.groupStack(), 0u);
    EXPECT_EQ(manager.groupingLevel(), 0);
}

TEST(HVUndoManagerDisposeTest, AfterDisposeClearingIsImmediateAndAWaitingClearNeverRuns)
{
    HVUndoManager manager;
    manager.setGroupsByEvent(false);
    int target = 0;
    manager.beginUndoGrouping();
    manager.prepareWithInvocationTarget(&target).record([] {});
    manager.endUndoGrouping();
    manager.removeAllActions(); // deferred
    manager.dispose();
    EXPECT_TRUE(manager.isDisposed());
    EXPECT_FALSE(manager.canUndo()) << "dispose clears at once";

    // The manager still takes actions after it is disposed. This new one acts as a probe: if the
    // clear requested before dispose were still queued, running the loop would wipe it and canUndo
    // would be false.
    manager.beginUndoGrouping();
    manager.prepareWithInvocationTarget(&target).record([] {});
    manager.endUndoGrouping();
    moraveltest::runMainLoopFor(300);
    EXPECT_TRUE(manager.canUndo()) << "the deferred clearing was cancelled";
    manager.removeAllActions();
    EXPECT_FALSE(manager.canUndo());
}

TEST_F(HVUndoManagerTest, PrivateStackTakesInvocationRegistrationUndoAndRedo)
{
    int target = 0;
    QStringList undone;
    manager.setUsesPrivateStack(true);
    manager.beginUndoGrouping();
    // With the private stack in use, the invocation form records on the private manager, while
    // registerUndo and the action name go to the standard one. The explicit group belongs to the
    // standard stack, so ending it does not close the private manager's automatic group.
    manager.prepareWithInvocationTarget(&target).record([&] { undone.append(QStringLiteral("private")); });
    manager.registerUndo(&target, [&] { undone.append(QStringLiteral("standard")); });
    manager.setActionName(QStringLiteral("Move"));
    manager.endUndoGrouping();
    EXPECT_EQ(manager.undoActionName(), QStringLiteral("Move")) << "action names stay on the standard stack";

    // The private manager groups by event: close its automatic group by running the loop.
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return manager.privateUndoManager()->groupingLevel() == 0; }));
    EXPECT_TRUE(manager.canUndo());
    manager.undo();
    EXPECT_EQ(undone, QStringList{"private"});
    EXPECT_FALSE(manager.canUndo()) << "canUndo reports the private stack";

    manager.setUsesPrivateStack(false);
    EXPECT_TRUE(manager.canUndo()) << "the standard stack kept its action";
    // The same call now runs the other action, because undo follows whichever stack is in use at
    // that moment.
    manager.undo();
    EXPECT_EQ(undone, (QStringList{"private", "standard"}));
}

TEST_F(HVUndoManagerTest, ImmediateClearLeavesThePrivateStackWhenNotInUse)
{
    int target = 0;
    manager.setUsesPrivateStack(true);
    // No explicit group is needed, since the private manager opens one itself and closes it when
    // the loop runs.
    manager.prepareWithInvocationTarget(&target).record([] {});
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return manager.privateUndoManager()->groupingLevel() == 0; }));
    manager.setUsesPrivateStack(false);
    registerGroup(QStringLiteral("a"));
    // Only the stack in use is cleared at once. The private action survives this call and goes
    // with the second one, after the switch.
    manager.immediateRemoveAllActions();
    EXPECT_FALSE(manager.canUndo());
    EXPECT_TRUE(manager.privateUndoManager()->canUndo());

    manager.setUsesPrivateStack(true);
    manager.immediateRemoveAllActions();
    EXPECT_FALSE(manager.privateUndoManager()->canUndo());
}

TEST_F(HVUndoManagerTest, NamedRegistrationKeepsCallerAndContextUntilRecorded)
{
    // The caller name and the context value are set when the recorder is made, not when it
    // records. They stay readable in between, and record resets both.
    auto recorder = manager.prepareWithInvocationTarget(this, "moveWayPoint", QVariant(7));
    EXPECT_STREQ(manager.lastCaller(), "moveWayPoint");
    EXPECT_EQ(manager.lastContext().toInt(), 7);
    manager.beginUndoGrouping();
    recorder.record([] {});
    manager.endUndoGrouping();
    EXPECT_EQ(manager.lastCaller(), nullptr);
    EXPECT_FALSE(manager.lastContext().isValid());
    EXPECT_TRUE(manager.isUndoingOrRedoing() == false);
}

TEST_F(HVUndoManagerTest, OpenTransactionsCloseAfterTheGroupHasClosed)
{
    // The closing markers are registered after the group has closed: in a group of their own,
    // opened by the event grouping.
    manager.setGroupsByEvent(true);
    manager.beginUndoGrouping();
    manager.beginTransactionGroup();
    manager.beginTransactionGroup();
    // This only asks for the close. The count stays at 2 for the rest of the group and past its
    // end, and drops to 0 when the main queue runs the request, which closes both nested
    // transactions.
    manager.endTransactionGroupOnEndOfCycle();
    EXPECT_EQ(manager.transactionsStack(), 2u);
    manager.endUndoGrouping();
    EXPECT_EQ(manager.transactionsStack(), 2u) << "closed through the main task queue";
    EXPECT_TRUE(moraveltest::runMainLoopUntil([&] { return manager.transactionsStack() == 0; }));
    // The markers' own group closes at the end of its turn.
    EXPECT_TRUE(moraveltest::runMainLoopUntil([&] { return manager.groupingLevel() == 0; }));

    // One undo passes over the whole transaction, both groups.
    manager.undo();
    EXPECT_FALSE(manager.canUndo());
    EXPECT_EQ(manager.transactionsStack(), 0u);
}

TEST_F(HVUndoManagerTest, DescriptionListsTheCounts)
{
    manager.disableUndoRegistration();
    const QString text = manager.description();
    EXPECT_TRUE(text.contains(QStringLiteral("\n disabled: 1")));
    EXPECT_TRUE(text.contains(QStringLiteral("\n undoGroups: 0")));
    EXPECT_TRUE(text.contains(QStringLiteral("\n transactionsStack: 0")));
    EXPECT_TRUE(text.contains(QStringLiteral("\n isUndoing: NO")));
    EXPECT_FALSE(text.contains(QStringLiteral("_privateUndoManager")));
    // The line for the private manager appears only once that stack has been switched on, so its
    // absence is checked first.
    manager.setUsesPrivateStack(true);
    EXPECT_TRUE(manager.description().contains(QStringLiteral("\n _privateUndoManager: 0x")));
    manager.enableUndoRegistration();
}

} // namespace
