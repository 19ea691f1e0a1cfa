/*
 * Drives the undo manager through grouping, undo, redo, removal of targets, level limits,
 * notifications and failing actions. Most tests switch the automatic group off, open groups by
 * hand and compare the order in which actions leave labels in a shared list. The tests by event
 * keep the automatic group and run the main loop, since it closes at the end of a turn. The last
 * tests use a derived manager to see which calls pass through its overrides. Actions capture
 * pointers and references, so what they refer to has to live until they have run or been dropped.
 */
#include "Platform/Foundation/UndoManager.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/NotificationCenter.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

using platform::InternalInconsistencyException;
using platform::NotificationCenter;
using platform::UndoManager;

namespace {

// A value whose setter registers its own inverse, as the model's undoable setters do: undoing
// registers the redo, redoing registers the undo again.
struct Value
{
    UndoManager &undo;
    QString text;

    // From "a", set("b") registers set("a"). Undoing runs that, which registers set("b") as the
    // redo before it puts "a" back. The action holds this, so a Value must not move or die while
    // the manager may still run its actions.
    void set(const QString &newText)
    {
        const QString old = text;
        undo.registerUndo(this, [this, old] { set(old); });
        text = newText;
    }
};

// Collects the names of the notifications that one undo manager posts.
struct NotificationLog
{
    explicit NotificationLog(const UndoManager &manager)
    {
        // No name is given, so notifications of different names arrive; the object argument keeps
        // out those of other managers.
        NotificationCenter::defaultCenter().addObserver(this, QString(), manager.notificationObject(),
                                                        [this](const platform::Notification &n) {
                                                            // The notification is const and remove() edits in
                                                            // place, so the name is copied first. What remains
                                                            // is the short form the tests compare, such as
                                                            // "DidOpenUndoGroup".
                                                            QString name = n.name;
                                                            names << name.remove("NSUndoManager").remove("Notification");
                                                        });
    }
    // The callback holds this and the default center outlives the log, so a later post would
    // otherwise reach a destroyed object.
    ~NotificationLog() { NotificationCenter::defaultCenter().removeObserver(this); }

    // Empties the log as it hands it over, so each comparison sees only what was posted since the
    // last one.
    QStringList take()
    {
        QStringList taken = names;
        names.clear();
        return taken;
    }

    QStringList names;
};

// Most tests form their groups by hand; the automatic group has tests of its own.
class UndoManagerTest : public ::testing::Test
{
protected:
    // From here on a registration needs a group opened by hand; outside one it throws, as the
    // misuse test shows.
    UndoManagerTest() { undo.setGroupsByEvent(false); }

    // Registers an action that notes its label when it runs and registers itself again, so
    // that it can be undone and redone any number of times.
    void registerLabel(const QString &label)
    {
        // The address of ran serves as the target's identity. The label is captured by value
        // because the action outlives this call. Registering again while undoing fills the redo
        // stack, and while redoing the undo stack.
        undo.registerUndo(&ran, [this, label] {
            ran << label;
            registerLabel(label);
        });
    }

    // Registers one action per label in a group of its own.
    void group(const QStringList &labels, const QString &name = QString())
    {
        undo.beginUndoGrouping();
        for (const auto &label : labels)
            registerLabel(label);
        // A null name leaves the group unnamed. Naming has to happen before the group is closed,
        // because with no group open the name goes to the top of the undo stack.
        if (!name.isNull())
            undo.setActionName(name);
        undo.endUndoGrouping();
    }

    UndoManager undo;
    QStringList ran;
};

} // namespace

TEST_F(UndoManagerTest, UndoRunsTheTopGroupInReverseOrderOfRegistration)
{
    group({"a1", "a2"});
    group({"b1", "b2", "b3"});
    EXPECT_TRUE(undo.canUndo());
    undo.undo();
    EXPECT_EQ(ran, (QStringList{"b3", "b2", "b1"}));
    undo.undo();
    EXPECT_EQ(ran, (QStringList{"b3", "b2", "b1", "a2", "a1"}));
    EXPECT_FALSE(undo.canUndo());
    undo.undo(); // nothing left: no effect
    EXPECT_EQ(ran.size(), 5);
}

TEST_F(UndoManagerTest, UndoAndRedoFollowEachOther)
{
    Value value{undo, "a"};
    // Each change gets its own group, so the table below starts at "c" with two steps to undo.
    for (const char *text : {"b", "c"}) {
        undo.beginUndoGrouping();
        value.set(text);
        undo.endUndoGrouping();
    }
    struct Step
    {
        const char *operation;
        const char *text;
        bool canUndo;
        bool canRedo;
    };
    // "set d" follows an undo that left "c" to be redone; the new change discards that redo, so
    // canRedo turns false. The next undo goes back to "b", the text before "d".
    const Step steps[] = {
        {"undo", "b", true, true},  {"undo", "a", false, true}, {"redo", "b", true, true},
        {"redo", "c", true, false}, {"undo", "b", true, true},  {"set d", "d", true, false},
        {"undo", "b", true, true},  {"redo", "d", true, false},
    };
    for (const auto &step : steps) {
        const QString operation = step.operation;
        if (operation == "undo") {
            undo.undo();
        } else if (operation == "redo") {
            undo.redo();
        } else {
            undo.beginUndoGrouping();
            // Drops the four characters of "set " and leaves the new text.
            value.set(operation.mid(4));
            undo.endUndoGrouping();
        }
        EXPECT_EQ(value.text, step.text) << step.operation;
        EXPECT_EQ(undo.canUndo(), step.canUndo) << step.operation << " -> " << step.text;
        EXPECT_EQ(undo.canRedo(), step.canRedo) << step.operation << " -> " << step.text;
    }
}

TEST_F(UndoManagerTest, RegistrationDuringUndoGoesToRedoAndDuringRedoToUndo)
{
    bool undoingSeen = false, redoingSeen = false;
    undo.beginUndoGrouping();
    undo.registerUndo(&ran, [&] {
        undoingSeen = undo.isUndoing() && !undo.isRedoing();
        ran << "undone";
        // This action runs after the enclosing one has returned. That works because its references
        // lead to locals of the test body and not to anything inside the outer action.
        undo.registerUndo(&ran, [&] {
            redoingSeen = undo.isRedoing() && !undo.isUndoing();
            ran << "redone";
        });
    });
    undo.endUndoGrouping();

    undo.undo();
    EXPECT_TRUE(undoingSeen);
    EXPECT_FALSE(undo.isUndoing());
    EXPECT_FALSE(undo.canUndo());
    EXPECT_TRUE(undo.canRedo());
    undo.redo();
    EXPECT_TRUE(redoingSeen);
    EXPECT_FALSE(undo.isRedoing());
    EXPECT_EQ(ran, (QStringList{"undone", "redone"}));
    EXPECT_FALSE(undo.canRedo());
    EXPECT_FALSE(undo.canUndo()) << "the redone action registered nothing";
}

TEST_F(UndoManagerTest, NestedGroupsUndoWithTheirOuterGroupOrOnTheirOwn)
{
    undo.beginUndoGrouping();
    undo.registerUndo(&ran, [this] { ran << "outer1"; });
    undo.beginUndoGrouping();
    EXPECT_EQ(undo.groupingLevel(), 2);
    undo.registerUndo(&ran, [this] { ran << "inner1"; });
    undo.registerUndo(&ran, [this] { ran << "inner2"; });
    undo.endUndoGrouping();
    undo.beginUndoGrouping(); // empty nested groups leave no trace
    undo.endUndoGrouping();
    // Inside the open group, undoNestedGroup undoes the nested group just closed.
    undo.undoNestedGroup();
    // Only the nested group has run, in reverse order; "outer1" stays registered in the group that
    // is still open.
    EXPECT_EQ(ran, (QStringList{"inner2", "inner1"}));
    EXPECT_EQ(undo.groupingLevel(), 1);
    undo.registerUndo(&ran, [this] { ran << "outer2"; });
    EXPECT_THROW(undo.undoNestedGroup(), InternalInconsistencyException) << "an action follows the last nested group";
    undo.endUndoGrouping();
    EXPECT_EQ(undo.groupingLevel(), 0);

    ran.clear();
    // The inner actions left the outer group when they were undone, so they do not run a second
    // time.
    undo.undo();
    EXPECT_EQ(ran, (QStringList{"outer2", "outer1"}));
}

TEST_F(UndoManagerTest, RemovingATargetTakesItsActionsFromStacksAndOpenGroups)
{
    // Only its address matters, as a target distinct from ran.
    int other = 0;
    undo.beginUndoGrouping();
    undo.registerUndo(&other, [this] { ran << "other in mixed"; });
    undo.registerUndo(&ran, [this] { ran << "kept in mixed"; });
    undo.endUndoGrouping();
    undo.beginUndoGrouping();
    undo.registerUndo(&other, [this] { ran << "other alone"; });
    undo.beginUndoGrouping();
    undo.registerUndo(&other, [this] { ran << "other nested"; });
    undo.endUndoGrouping();
    undo.endUndoGrouping();
    undo.beginUndoGrouping();
    undo.registerUndo(&other, [this] { ran << "other in open group"; });
    undo.registerUndo(&ran, [this] { ran << "kept in open group"; });

    // The target has actions in a mixed closed group, in a closed group with a nested one, and in
    // the group still open. The second holds nothing else, so two groups remain to be undone.
    undo.removeAllActionsWithTarget(&other);
    undo.endUndoGrouping();
    while (undo.canUndo())
        undo.undo();
    EXPECT_EQ(ran, (QStringList{"kept in open group", "kept in mixed"}))
        << "the group with only the other target's actions is gone as a whole";
}

TEST_F(UndoManagerTest, RemovingATargetDuringUndoStopsItsActionsThatHaveNotRun)
{
    int doomed = 0;
    undo.beginUndoGrouping();
    undo.registerUndo(&doomed, [this] { ran << "doomed"; });
    // Registered last, so it runs first, while "doomed" still waits in the very group being
    // undone. Removal must therefore reach actions already taken up for undoing.
    undo.registerUndo(&ran, [this, &doomed] {
        ran << "remover";
        undo.removeAllActionsWithTarget(&doomed);
    });
    undo.endUndoGrouping();
    undo.undo();
    EXPECT_EQ(ran, QStringList{"remover"});
}

TEST_F(UndoManagerTest, RemoveAllActionsClearsStacksAndOpenGroups)
{
    group({"a"});
    group({"b"});
    // Leaves "a" to undo and "b" to redo; with the group opened next, there is something to clear
    // in all three places.
    undo.undo();
    undo.beginUndoGrouping();
    undo.registerUndo(&ran, [this] { ran << "open"; });
    // Disabled beforehand so that the check below can tell clearing the actions from resetting the
    // switch.
    undo.disableUndoRegistration();
    undo.removeAllActions();
    EXPECT_FALSE(undo.canUndo());
    EXPECT_FALSE(undo.canRedo());
    EXPECT_EQ(undo.groupingLevel(), 0);
    EXPECT_FALSE(undo.isUndoRegistrationEnabled()) << "the registration switch is left alone";
    undo.enableUndoRegistration();
}

TEST_F(UndoManagerTest, DisablingNestsByCount)
{
    struct Case
    {
        int disables;
        int enables;
        bool enabled;
    };
    // Each disable needs its own enable: after two disables and one enable registration is still
    // off.
    const Case cases[] = {{0, 0, true}, {1, 0, false}, {1, 1, true}, {2, 1, false}, {3, 3, true}};
    for (const auto &c : cases) {
        // A fresh manager for each row, because rows such as {1, 0} leave the count above zero.
        UndoManager manager;
        manager.setGroupsByEvent(false);
        for (int i = 0; i < c.disables; ++i)
            manager.disableUndoRegistration();
        for (int i = 0; i < c.enables; ++i)
            manager.enableUndoRegistration();
        EXPECT_EQ(manager.isUndoRegistrationEnabled(), c.enabled) << c.disables << "/" << c.enables;
        manager.beginUndoGrouping();
        // Hides the fixture's list of the same name; here a flag is enough to tell whether the
        // action ran.
        bool ran = false;
        manager.registerUndo(&ran, [&ran] { ran = true; });
        manager.endUndoGrouping();
        EXPECT_EQ(manager.canUndo(), c.enabled) << "registration only while enabled";
        // While disabled nothing was registered, so this undo finds an empty stack and has no
        // effect instead of throwing.
        manager.undo();
        EXPECT_EQ(ran, c.enabled);
    }
}

TEST_F(UndoManagerTest, MisuseThrowsInternalInconsistency)
{
    struct Case
    {
        const char *label;
        std::function<void(UndoManager &)> misuse;
    };
    // Each call gets a new manager that does not group by event. Some rows leave a group open when
    // they throw, which would upset the next row on a shared manager.
    const Case cases[] = {
        {"end without begin", [](UndoManager &u) { u.endUndoGrouping(); }},
        {"enable without disable", [](UndoManager &u) { u.enableUndoRegistration(); }},
        {"register without group and without grouping by event",
         [](UndoManager &u) { u.registerUndo(&u, [] {}); }},
        {"undo with a group opened by hand",
         [](UndoManager &u) {
             u.beginUndoGrouping();
             u.undo();
         }},
        {"redo with a group opened by hand",
         [](UndoManager &u) {
             u.beginUndoGrouping();
             u.redo();
         }},
        {"undo inside an undo",
         [](UndoManager &u) {
             u.beginUndoGrouping();
             // The inner undo throws inside the running action, so the exception has to pass out
             // through the outer undo to reach the test.
             u.registerUndo(&u, [&u] { u.undo(); });
             u.endUndoGrouping();
             u.undo();
         }},
        {"closing the group of the running undo",
         [](UndoManager &u) {
             u.beginUndoGrouping();
             // An undo keeps a group of its own open to collect the redo actions; an action must
             // not be able to close it.
             u.registerUndo(&u, [&u] { u.endUndoGrouping(); });
             u.endUndoGrouping();
             u.undo();
         }},
    };
    for (const auto &c : cases) {
        UndoManager manager;
        manager.setGroupsByEvent(false);
        try {
            c.misuse(manager);
            ADD_FAILURE() << c.label << ": no exception";
        } catch (const InternalInconsistencyException &e) {
            EXPECT_FALSE(e.reason().isEmpty()) << c.label;
        }
        // Checked after the exception has left undo(), so the undoing state has to be reset on
        // that way out too.
        EXPECT_FALSE(manager.isUndoing()) << c.label << ": the manager recovers from a failed undo";
    }
}

TEST_F(UndoManagerTest, ActionNamesFollowTheirGroupAndFormTheMenuTitles)
{
    EXPECT_EQ(undo.undoMenuItemTitle(), "Undo");
    EXPECT_EQ(undo.redoMenuItemTitle(), "Redo");
    group({"a"}, "Move");
    group({"b"}, "Rename");
    EXPECT_EQ(undo.undoActionName(), "Rename");
    EXPECT_EQ(undo.undoMenuItemTitle(), "Undo Rename");
    undo.undo();
    EXPECT_EQ(undo.undoMenuItemTitle(), "Undo Move");
    EXPECT_EQ(undo.redoMenuItemTitle(), "Redo Rename");
    // "Rename" now lies on the redo stack, so the new name goes to the group that was called
    // "Move".
    undo.setActionName("Renamed later"); // no group open: names the top of the undo stack
    EXPECT_EQ(undo.undoActionName(), "Renamed later");
    // The "Rename" group returns to the undo stack under its own name and covers the renamed one;
    // the redo stack is then empty and has no name to give.
    undo.redo();
    EXPECT_EQ(undo.undoMenuItemTitle(), "Undo Rename");
    EXPECT_EQ(undo.redoActionName(), QString());
    // An unnamed group on top gives the plain title; the name of the group below it must not show
    // through.
    group({"c"});
    EXPECT_EQ(undo.undoMenuItemTitle(), "Undo");
}

TEST_F(UndoManagerTest, LevelLimitDropsTheOldestGroups)
{
    undo.setLevelsOfUndo(2);
    // The third group exceeds the limit of two and pushes out "1", the oldest.
    group({"1"});
    group({"2"});
    group({"3"});
    // The loop ends although each label registers itself again, because registrations made during
    // an undo go to the redo stack.
    while (undo.canUndo())
        undo.undo();
    EXPECT_EQ(ran, (QStringList{"3", "2"}));

    ran.clear();
    undo.setLevelsOfUndo(0);
    for (const char *label : {"4", "5", "6"})
        group({label});
    undo.setLevelsOfUndo(1); // lowering the limit trims at once
    while (undo.canUndo())
        undo.undo();
    EXPECT_EQ(ran, QStringList{"6"});
}

TEST_F(UndoManagerTest, PostsItsNotificationsInOrder)
{
    NotificationLog log(undo);
    Value value{undo, "a"};
    struct Case
    {
        const char *label;
        std::function<void()> operation;
        QStringList posted;
    };
    // The rows run in order on one manager, each starting from the state the last one left.
    // Opening a group posts a checkpoint only when another is already open. Asking canRedo posts
    // one too, so even this query can set observers to work.
    const Case cases[] = {
        {"open a top-level group", [&] { undo.beginUndoGrouping(); }, {"DidOpenUndoGroup"}},
        {"open a nested group", [&] { undo.beginUndoGrouping(); }, {"Checkpoint", "DidOpenUndoGroup"}},
        {"register", [&] { value.set("b"); }, {}},
        {"close the nested group", [&] { undo.endUndoGrouping(); },
         {"Checkpoint", "WillCloseUndoGroup", "DidCloseUndoGroup"}},
        {"close the top-level group", [&] { undo.endUndoGrouping(); },
         {"Checkpoint", "WillCloseUndoGroup", "DidCloseUndoGroup"}},
        {"undo", [&] { undo.undo(); }, {"Checkpoint", "WillUndoChange", "DidUndoChange"}},
        {"ask whether redo is possible", [&] { (void)undo.canRedo(); }, {"Checkpoint"}},
        {"redo", [&] { undo.redo(); }, {"Checkpoint", "WillRedoChange", "DidRedoChange"}},
        {"disable and enable", [&] {
             undo.disableUndoRegistration();
             undo.enableUndoRegistration();
         }, {}},
    };
    for (const auto &c : cases) {
        c.operation();
        EXPECT_EQ(log.take(), c.posted) << c.label;
    }
}

TEST_F(UndoManagerTest, ActionsRegisteredWhileTheGroupIsAnnouncedAsClosingJoinIt)
{
    // The observer runs while the group is still open, so its action joins the group. As the
    // latest registration, "late" is then undone before "early".
    const auto token = NotificationCenter::defaultCenter().addObserver(
        platform::UndoManagerWillCloseUndoGroupNotification, undo.notificationObject(),
        [this](const platform::Notification &) { undo.registerUndo(&ran, [this] { ran << "late"; }); });
    group({"early"});
    // The callback holds this and the default center outlives the fixture, so it has to go before
    // the test ends.
    NotificationCenter::defaultCenter().removeObserver(token);
    undo.undo();
    EXPECT_EQ(ran, (QStringList{"late", "early"}));
    EXPECT_FALSE(undo.canUndo());
}

TEST_F(UndoManagerTest, FailingActionLeavesTheManagerUsable)
{
    undo.beginUndoGrouping();
    undo.registerUndo(&ran, [this] { ran << "ran before the failure"; });
    // Registered last, so it runs first; its exception keeps the other action of the group from
    // running.
    undo.registerUndo(&ran, [] { throw std::runtime_error("action failed"); });
    undo.endUndoGrouping();
    EXPECT_THROW(undo.undo(), std::runtime_error);
    EXPECT_FALSE(undo.isUndoing());
    // The group that the undo opened for redo actions must be closed on failure too, or the next
    // group would be nested in it.
    EXPECT_EQ(undo.groupingLevel(), 0);
    group({"after"});
    undo.undo();
    EXPECT_EQ(ran, QStringList{"after"});
}

// ---- the automatic group of the event loop's turn ----

TEST(UndoManagerByEvent, RegistrationsOfOneTurnFormOneGroupThatClosesAtTheEndOfTheTurn)
{
    UndoManager undo;
    NotificationLog log(undo);
    Value value{undo, "a"};
    // No group is open, so the registration opens the automatic one; the second change joins it.
    value.set("b");
    value.set("c");
    EXPECT_EQ(undo.groupingLevel(), 1) << "the first registration opened the group";
    EXPECT_EQ(log.take(), QStringList{"DidOpenUndoGroup"});
    // The automatic group can close only while the main loop runs, so the test has to hand over
    // control here.
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return undo.groupingLevel() == 0; }));
    EXPECT_EQ(log.take(), (QStringList{"Checkpoint", "WillCloseUndoGroup", "DidCloseUndoGroup"}));

    value.set("d"); // the next turn: a group of its own
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return undo.groupingLevel() == 0; }));
    // "d" has a group of its own, so this undo gives "c". The next one runs set("b") and then
    // set("a") from the shared group and ends at "a".
    undo.undo();
    EXPECT_EQ(value.text, "c");
    undo.undo();
    EXPECT_EQ(value.text, "a") << "both changes of the first turn are one step";
    EXPECT_FALSE(undo.canUndo());
}

TEST(UndoManagerByEvent, UndoClosesTheOpenAutomaticGroupFirst)
{
    UndoManager undo;
    Value value{undo, "a"};
    value.set("b");
    ASSERT_EQ(undo.groupingLevel(), 1);
    // An open group makes undo throw when it was opened by hand; the automatic one is closed first
    // and then undone.
    undo.undo();
    EXPECT_EQ(value.text, "a");
    EXPECT_EQ(undo.groupingLevel(), 0);
    moraveltest::runMainLoopFor(20); // the end of the turn finds nothing left to close
    EXPECT_EQ(undo.groupingLevel(), 0);
    undo.redo();
    EXPECT_EQ(value.text, "b");
}

TEST(UndoManagerByEvent, GroupOpenedByHandStaysOpenAcrossTurns)
{
    UndoManager undo;
    Value value{undo, "a"};
    undo.beginUndoGrouping();
    value.set("b");
    // The change went into the group opened by hand, and the end of the turn must not close a
    // group that it did not open.
    moraveltest::runMainLoopFor(30);
    EXPECT_EQ(undo.groupingLevel(), 1);
    // The refused undo leaves the group as it was, so it can still be closed and undone below.
    EXPECT_THROW(undo.undo(), InternalInconsistencyException);
    undo.endUndoGrouping();
    undo.undo();
    EXPECT_EQ(value.text, "a");
}

TEST(UndoManagerByEvent, DestroyedManagerLeavesNoCallBehind)
{
    bool survived = false;
    {
        UndoManager undo;
        // Opens the automatic group, which is due to close at the end of the turn; the manager is
        // destroyed before that.
        undo.registerUndo(&survived, [] {});
        ASSERT_EQ(undo.groupingLevel(), 1);
    }
    moraveltest::runMainLoopFor(30);
    survived = true; // reaching this line without a crash under the sanitizers is the test
    EXPECT_TRUE(survived);
}

namespace {

// A derived manager in the way the kit's manager is built: it sees every group open and close
// (also the automatic ones), may decline a close, and may send recorded invocations elsewhere.
class CountingUndoManager : public UndoManager
{
public:
    void beginUndoGrouping() override
    {
        ++begins;
        UndoManager::beginUndoGrouping();
    }
    void endUndoGrouping() override
    {
        ++ends;
        // Returning without the base call declines the close: the group stays open although the
        // end was counted.
        if (holdClose)
            return;
        UndoManager::endUndoGrouping();
    }
    InvocationRecorder prepareWithInvocationTarget(const void *target) override
    {
        // With redirect set, the recorder comes from the other manager, so what it records lands
        // on that manager's stack.
        return redirect ? redirect->prepareWithInvocationTarget(target) : UndoManager::prepareWithInvocationTarget(target);
    }
    void forwardInvocation(const void *target, Action action) override
    {
        ++forwarded;
        // The action arrives by value and is not needed here afterwards, so it is moved on.
        UndoManager::forwardInvocation(target, std::move(action));
    }

    int begins = 0;
    int ends = 0;
    int forwarded = 0;
    bool holdClose = false;
    // Not owned; the other manager has to live as long as calls may be redirected to it.
    UndoManager *redirect = nullptr;
};

} // namespace

TEST(UndoManagerSubclass, AutomaticGroupOpensAndClosesThroughTheOverrides)
{
    CountingUndoManager undo;
    int target = 0;
    undo.holdClose = true;
    // Recording goes through forwardInvocation, and since no group is open it also opens the
    // automatic one through the overridden beginUndoGrouping.
    undo.prepareWithInvocationTarget(&target).record([] {});
    EXPECT_EQ(undo.begins, 1);
    EXPECT_EQ(undo.forwarded, 1);
    // Waits for the request to close and not for level 0, which cannot be reached while holdClose
    // is set.
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return undo.ends == 1; }));
    EXPECT_EQ(undo.groupingLevel(), 1) << "the derived manager declined the close";

    undo.holdClose = false;
    // The action joins the group that stayed open, so begins remains 1, but the registration
    // brings a new request to close it.
    undo.registerUndo(&target, [] {}); // asks again at the end of this turn
    EXPECT_EQ(undo.forwarded, 1) << "plain registration does not go through forwardInvocation";
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return undo.groupingLevel() == 0; }));
    EXPECT_EQ(undo.begins, 1);
    // One request was declined and one carried out.
    EXPECT_EQ(undo.ends, 2);
}

TEST(UndoManagerSubclass, RecorderOfAnotherManagerRecordsThere)
{
    CountingUndoManager undo;
    UndoManager privateStack;
    undo.setGroupsByEvent(false);
    privateStack.setGroupsByEvent(false);
    undo.redirect = &privateStack;
    int target = 0;
    bool ran = false;
    // The group must be open on the manager that receives the action; both have automatic grouping
    // off, so recording without it would throw.
    privateStack.beginUndoGrouping();
    const auto recorder = undo.prepareWithInvocationTarget(&target);
    EXPECT_EQ(recorder.manager(), &privateStack);
    EXPECT_EQ(recorder.target(), &target);
    recorder.record([&ran] { ran = true; });
    privateStack.endUndoGrouping();
    // The recorder works on privateStack directly, so the counting override of undo is not called
    // and its own stack stays empty.
    EXPECT_EQ(undo.forwarded, 0);
    EXPECT_FALSE(undo.canUndo());
    ASSERT_TRUE(privateStack.canUndo());
    privateStack.undo();
    EXPECT_TRUE(ran);
}
