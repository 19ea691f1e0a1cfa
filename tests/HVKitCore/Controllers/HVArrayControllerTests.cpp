/*
 * Drives the array controller through its public calls and checks selection removal, observation
 * of content objects, arranging, selection state and delayed blocks. Content comes from makeItems
 * and results are compared as lists of titles, so a failure prints readable names instead of
 * pointers. Observation tests register a CallLog block that turns a report into a line such as
 * b.count=7, and clear the log between steps so that a comparison covers one step. The log and the
 * owner variable are locals declared after the controller, hence destroyed before it; dispose must
 * end the observations first.
 */
#include "HVArrayController.h"
#include "HVKeyValueCollectionObserver.h"
#include "HVObservingArrayController.h"
#include "Foundation/Foundation-Additions/ObserverTestModel.h"
#include "TestSupport.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/ObservationToken.h"

#include <gtest/gtest.h>

#include <QStringList>

using observertest::ObservedItem;

namespace {

// Keeps order and duplicates. The cast is unchecked, so the list may hold ObservedItem objects
// only; the controllers used as foreign objects further down must not be passed here.
QStringList titles(const platform::ObjectList &objects)
{
    QStringList result;
    for (const auto &object : objects)
        result << std::static_pointer_cast<ObservedItem>(object)->title();
    return result;
}

// The position in the list becomes the item's count, which the sorting and observing tests rely
// on: {"a", "b", "c"} gives counts 0, 1 and 2.
platform::ObjectList makeItems(const QStringList &names)
{
    platform::ObjectList items;
    for (qsizetype i = 0; i < names.size(); ++i)
        items << ObservedItem::make(int(i), names.at(i));
    return items;
}

std::shared_ptr<HVArrayController> makeController(const platform::ObjectList &content)
{
    return std::make_shared<HVArrayController>(content);
}

// ---- Removing the selection ----

struct RemovalCase
{
    // Becomes the last part of the generated test name, so it must be unique in the suite and made
    // of letters, digits or underscores.
    const char *name;
    platform::IndexList selected;
    // Expected return value, and also whether the block is expected to run at all.
    bool answer;
    QStringList removed;     // what the model block was given
    QStringList remaining;   // arranged afterwards
    QStringList selectedAfter;
};

class SelectionRemovalTest : public testing::TestWithParam<RemovalCase>
{
};

// The new selection is the object just before the first removed one. With {2, 3} selected that is
// index 1, "two". If index 0 is removed there is nothing before it, and the first object left is
// selected instead.
TEST_P(SelectionRemovalTest, SelectsTheObjectBeforeTheRemovedOnes)
{
    const RemovalCase &c = GetParam();
    auto controller = makeController(makeItems({"one", "two", "three", "four", "five"}));
    controller->setSelectionIndexes(c.selected);
    // Checked before removing, since a selection that was not taken over would make every later
    // comparison meaningless.
    ASSERT_EQ(controller->selectionIndexes(), c.selected);

    QStringList removed;
    // Tells a block that was never called from one called with an empty list; removed is empty in
    // both cases.
    bool called = false;
    const bool answer = controller->removeSelectedObjectsWithModelMutationBlock([&](const platform::ObjectList &objects) {
        called = true;
        removed = titles(objects);
        // The model still holds them while the block runs; the selection has already moved.
        EXPECT_EQ(controller->arrangedObjects().size(), 5);
    });
    EXPECT_EQ(answer, c.answer);
    EXPECT_EQ(called, c.answer);
    EXPECT_EQ(removed, c.removed);
    EXPECT_EQ(titles(controller->arrangedObjects()), c.remaining);
    EXPECT_EQ(titles(controller->selectedObjects()), c.selectedAfter);
    controller->dispose();
}

// FirstAndLast removes indexes 0 and 4: no object stands before the first, so "two", the first one
// left, is selected. All leaves no object to select, and Nothing must return false without calling
// the block or touching the content.
INSTANTIATE_TEST_SUITE_P(
    FiveObjects, SelectionRemovalTest,
    testing::Values(
        RemovalCase{"ThirdAndFourth", {2, 3}, true, {"three", "four"}, {"one", "two", "five"}, {"two"}},
        RemovalCase{"First", {0}, true, {"one"}, {"two", "three", "four", "five"}, {"two"}},
        RemovalCase{"FirstAndLast", {0, 4}, true, {"one", "five"}, {"two", "three", "four"}, {"two"}},
        RemovalCase{"Last", {4}, true, {"five"}, {"one", "two", "three", "four"}, {"four"}},
        RemovalCase{"All", {0, 1, 2, 3, 4}, true, {"one", "two", "three", "four", "five"}, {}, {}},
        RemovalCase{"Nothing", {}, false, {}, {"one", "two", "three", "four", "five"}, {}}),
    [](const testing::TestParamInfo<RemovalCase> &info) { return std::string(info.param.name); });

// "Before" refers to the arranged order, not to the content. Sorted by falling count, "three" and
// "two" stand at indexes 2 and 1 from the end, with "four" just ahead of them; in content order
// the answer would have been "one". The empty block shows that the removal works without a
// callback.
TEST(HVArrayControllerTest, SelectionRemovalFollowsTheArrangedOrder)
{
    auto items = makeItems({"one", "two", "three", "four", "five"});
    auto controller = makeController(items);
    // Arranged backwards: five four three two one.
    controller->setSortDescriptors({platform::SortDescriptor(QStringLiteral("count"), false)});
    controller->setSelectedObjects({items.at(1), items.at(2)}); // "two" and "three"
    EXPECT_TRUE(controller->removeSelectedObjectsWithModelMutationBlock({}));
    EXPECT_EQ(titles(controller->selectedObjects()), (QStringList{"four"}));
    controller->dispose();
}

// ---- Observations of content objects ----

struct CallLog
{
    QStringList calls;
    // The block keeps a pointer to this log, so the log must neither move nor go away while an
    // observation can still report. The title is read when the report arrives, after the change:
    // renaming b to b! is logged as b!.title=b!, with the new title on both sides.
    HVArrayController::ObservationBlock block()
    {
        return [this](const platform::ObjectPtr &object, const QString &keyPath, const QVariant &, const QVariant &valueNew) {
            calls << std::static_pointer_cast<ObservedItem>(object)->title() + QLatin1Char('.') + keyPath
                         + QLatin1Char('=') + valueNew.toString();
        };
    }
};

TEST(HVArrayControllerTest, InitialTriggerReportsEveryContentObjectThenEachChange)
{
    auto items = makeItems({"a", "b", "c"});
    auto controller = makeController(items);
    CallLog log;
    // Only the address matters: it identifies the observer when adding, looking up and removing.
    // The value is never read.
    int owner = 0;
    // This registration reports the three existing objects at once, in content order, before
    // anything has changed. The tests that pass 2 expect no such first reports.
    controller->addObserverContentObjectKeyPath(&owner, QStringLiteral("count"), 3, log.block());
    EXPECT_EQ(log.calls, (QStringList{"a.count=0", "b.count=1", "c.count=2"}));

    log.calls.clear();
    std::static_pointer_cast<ObservedItem>(items.at(1))->setCount(7);
    EXPECT_EQ(log.calls, (QStringList{"b.count=7"}));
    controller->dispose();
}

// Starts with a, b, c in the content and moves to b, c, d, e, so one replacement covers an object
// that leaves, two that stay and two that arrive.
TEST(HVArrayControllerTest, ObservationsFollowTheContent)
{
    auto items = makeItems({"a", "b", "c", "d", "e"});
    auto controller = makeController(platform::ObjectList{items.at(0), items.at(1), items.at(2)});
    CallLog log;
    int owner = 0;
    controller->addObserverContentObjectKeyPath(&owner, QStringLiteral("title"), 2, log.block());

    // Shares b and c with the old content.
    controller->setContent(platform::ObjectList{items.at(1), items.at(2), items.at(3), items.at(4)});
    // Sorted before comparing, so the test does not depend on the order in which the controller
    // keeps its observed objects.
    QStringList observed = titles(controller->observedObjects());
    observed.sort();
    EXPECT_EQ(observed, (QStringList{"b", "c", "d", "e"}));
    // Renames all five, including a, which has left the content: an observation left on it would
    // add a line, and a doubled one on b or c would repeat theirs. Reports arrive during setTitle,
    // so the log follows the order of this loop.
    for (const auto &item : items)
        std::static_pointer_cast<ObservedItem>(item)->setTitle(std::static_pointer_cast<ObservedItem>(item)->title() + "!");
    EXPECT_EQ(log.calls, (QStringList{"b!.title=b!", "c!.title=c!", "d!.title=d!", "e!.title=e!"}))
        << "the dropped object is no longer observed, the shared ones once";

    // Takes d out and puts it back at the front, and brings a back in. Both must end up observed
    // exactly once, which the two renames below show with one line each.
    log.calls.clear();
    controller->removeObject(items.at(3));
    controller->addObject(items.at(0));
    controller->insertObject(items.at(3), 0);
    for (const auto &item : items)
        std::static_pointer_cast<ObservedItem>(item)->setCount(9);
    EXPECT_EQ(log.calls, QStringList()) << "a key path that is not observed reports nothing";
    std::static_pointer_cast<ObservedItem>(items.at(0))->setTitle(QStringLiteral("A"));
    std::static_pointer_cast<ObservedItem>(items.at(3))->setTitle(QStringLiteral("D"));
    EXPECT_EQ(log.calls, (QStringList{"A.title=A", "D.title=D"}));

    log.calls.clear();
    // Removal needs the same observer and key path as the registration. Afterwards the lookup
    // answers null and renaming a content object logs nothing.
    controller->removeObserverContentObjectKeyPath(&owner, QStringLiteral("title"));
    EXPECT_EQ(controller->helperForObserver(&owner, QStringLiteral("title")), nullptr);
    std::static_pointer_cast<ObservedItem>(items.at(0))->setTitle(QStringLiteral("AA"));
    EXPECT_TRUE(log.calls.isEmpty());
    controller->dispose();
}

// One object added or removed at a time is followed without comparing the whole content; the
// observed objects must still be exactly the content's, whatever the steps.
TEST(HVArrayControllerTest, SingleChangesKeepTheObservedObjectsThoseOfTheContent)
{
    auto items = makeItems({"a", "b", "c", "d"});
    auto controller = makeController(platform::ObjectList{items.at(0), items.at(1)});
    CallLog log;
    int owner = 0;
    controller->addObserverContentObjectKeyPath(&owner, QStringLiteral("title"), 2, log.block());
    // Content may hold an object twice, as after a is added again (a, b, c, a), so duplicates are
    // dropped on both sides and only membership is compared. That each object is observed just
    // once is checked by the renames at the end.
    const auto sortedTitles = [](QStringList list) {
        list.removeDuplicates();
        list.sort();
        return list;
    };
    // Called after each step with a name for it, so a failure tells which change put the two sets
    // out of step. A controller without content counts as one with an empty list.
    const auto expectInStep = [&](const char *step) {
        EXPECT_EQ(sortedTitles(titles(controller->observedObjects())),
                  sortedTitles(titles(controller->content().value_or(platform::ObjectList()))))
            << step;
    };
    controller->addObject(items.at(2));
    expectInStep("added c");
    controller->addObject(items.at(0));
    expectInStep("added a a second time");
    controller->removeObject(items.at(3));
    expectInStep("removed d, which is not there");
    controller->removeObject(items.at(1));
    expectInStep("removed b");
    // A change that does not pass through the controller's own operations is caught up with
    // at the next single change.
    controller->platform::ArrayController::addObject(items.at(3));
    // The previous call went straight to the base class, so the controller's observations do not
    // know of d yet. Adding b must therefore bring in d as well as b.
    controller->addObject(items.at(1));
    expectInStep("d added behind the controller's back, then b");
    controller->removeObject(items.at(0));
    expectInStep("removed a");

    log.calls.clear();
    // Renames every item, whether or not it is still in the content, so that a stale observation
    // would show up as an extra line.
    for (const auto &item : items)
        std::static_pointer_cast<ObservedItem>(item)->setTitle(std::static_pointer_cast<ObservedItem>(item)->title() + "!");
    QStringList calls = log.calls;
    calls.sort();
    QStringList expected;
    // The expected lines are built from the actual content after the renames, one for each entry,
    // instead of being worked out by hand from the steps above.
    for (const auto &object : controller->content().value_or(platform::ObjectList())) {
        const QString title = std::static_pointer_cast<ObservedItem>(object)->title();
        expected << title + ".title=" + title;
    }
    expected.sort();
    EXPECT_EQ(calls, expected) << "each content object observed once, nothing else";
    controller->dispose();
}

// Content given again in another order keeps its observations; when the observed set had
// fallen behind the content (a change behind the controller's back), the whole comparison still
// catches up.
TEST(HVArrayControllerTest, RearrangedContentKeepsItsObservations)
{
    auto items = makeItems({"a", "b", "c", "d"});
    auto controller = makeController(platform::ObjectList{items.at(0), items.at(1), items.at(2)});
    CallLog log;
    int owner = 0;
    controller->addObserverContentObjectKeyPath(&owner, QStringLiteral("title"), 2, log.block());
    // The same three objects in another order: nothing joins or leaves, and the content itself,
    // not just its arrangement, must now read c, a, b.
    controller->setRearrangedContent(platform::ObjectList{items.at(2), items.at(0), items.at(1)});
    EXPECT_EQ(titles(controller->content().value_or(platform::ObjectList())), (QStringList{"c", "a", "b"}));
    controller->platform::ArrayController::addObject(items.at(3));
    // Here the new content has four objects while only three are observed, since d came in through
    // the base class. Treating this as a mere change of order would leave d unobserved; its line
    // in the last comparison shows that it was picked up.
    controller->setRearrangedContent(platform::ObjectList{items.at(3), items.at(2), items.at(1), items.at(0)});

    for (const auto &item : items)
        std::static_pointer_cast<ObservedItem>(item)->setTitle(std::static_pointer_cast<ObservedItem>(item)->title() + "!");
    QStringList calls = log.calls;
    calls.sort();
    EXPECT_EQ(calls, (QStringList{"a!.title=a!", "b!.title=b!", "c!.title=c!", "d!.title=d!"}));
    controller->dispose();
}

// One registration with two key paths makes two entries, which is why the count is 2. Stopping
// goes by observer and takes all its key paths together; an observer that never registered changes
// nothing.
TEST(HVArrayControllerTest, StoppingTheOnlyObserverEndsEveryObservation)
{
    auto items = makeItems({"a", "b"});
    auto controller = makeController(items);
    controller->setContent(items);
    CallLog log;
    int owner = 0;
    int other = 0;
    controller->addObserverContentObjectKeyPaths(&owner, {QStringLiteral("title"), QStringLiteral("count")}, 2, log.block());
    EXPECT_EQ(controller->observedObjectsObservers().size(), 2);
    controller->stopObservingAllObjectsForObserver(&other);
    EXPECT_EQ(controller->observedObjectsObservers().size(), 2) << "another observer's observations stay";
    controller->stopObservingAllObjectsForObserver(&owner);
    EXPECT_TRUE(controller->observedObjectsObservers().isEmpty());
    EXPECT_TRUE(controller->observedObjects().isEmpty());
    std::static_pointer_cast<ObservedItem>(items.at(0))->setTitle(QStringLiteral("x"));
    EXPECT_TRUE(log.calls.isEmpty());

    // The next content change treats every content object as new again.
    controller->addObserverContentObjectKeyPath(&owner, QStringLiteral("title"), 2, log.block());
    // Observing again covers a and b, and the added c makes three. State left over from the
    // stopped observations would show as a wrong number here.
    controller->addObject(makeItems({"c"}).first());
    EXPECT_EQ(controller->observedObjects().size(), 3);
    controller->dispose();
}

// Doubtful registrations are reported on standard error but still stored. The four entries at the
// end are the two for "title", the one with a null key path and the one with neither observer nor
// block.
TEST(HVArrayControllerTest, TheSameObserverAndKeyPathTwiceIsReportedAndKeptTwice)
{
    auto controller = makeController(makeItems({"a"}));
    CallLog log;
    int owner = 0;
    controller->addObserverContentObjectKeyPath(&owner, QStringLiteral("title"), 2, log.block());
    // Looked up before the second registration, so that the two answers can be compared: from then
    // on the lookup must give the newer entry.
    const auto first = controller->helperForObserver(&owner, QStringLiteral("title"));
    testing::internal::CaptureStderr();
    controller->addObserverContentObjectKeyPath(&owner, QStringLiteral("title"), 2, log.block());
    const auto later = controller->helperForObserver(&owner, QStringLiteral("title"));
    controller->addObserverContentObjectKeyPath(&owner, QString(), 2, log.block());
    controller->addObserverContentObjectKeyPath(nullptr, QStringLiteral("count"), 2, {});
    const QString output = QString::fromStdString(testing::internal::GetCapturedStderr());
    EXPECT_TRUE(output.contains(
        QStringLiteral("#ensure failed for [self helperForObserver:observer keyPath:keyPath] == nil")))
        << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("matches.count < 2 (2 < 2)"))) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("#ensure failed for !((keyPath == ((void*)0)"))) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("#ensure failed for observer != nil"))) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("#ensure failed for block != nil"))) << output.toStdString();
    ASSERT_NE(first, nullptr);
    EXPECT_NE(later, first) << "the later entry is answered";
    EXPECT_EQ(controller->observedObjectsObservers().size(), 4);
    controller->dispose();
}

TEST(HVArrayControllerTest, WhileDebuggingNewObjectsOfAnotherClassAreReported)
{
    // The debug switch is global, so its state is saved and put back for the tests that follow.
    // Nothing between here and the restoring call may leave the test early, which is why no ASSERT
    // is used there.
    const bool wasDebugging = platform::debugEnabled();
    platform::setDebugEnabled(true);
    auto item = ObservedItem::make(1, QStringLiteral("item"));
    auto controller = makeController(platform::ObjectList());
    controller->setObjectClass(&item->objectClass());
    // Serves only as an object whose class is not ObservedItem; its own behaviour plays no part.
    const platform::ObjectPtr stranger = std::make_shared<HVObservingArrayController>();

    testing::internal::CaptureStderr();
    controller->addObject(item);
    const QString matching = QString::fromStdString(testing::internal::GetCapturedStderr());
    testing::internal::CaptureStderr();
    controller->addObject(stranger);
    const QString foreign = QString::fromStdString(testing::internal::GetCapturedStderr());
    // With an entity name set, the class check no longer applies: the same kind of foreign object
    // that was reported a moment ago must now go in without a message. Each step captures its own
    // output so the three can be told apart.
    controller->setEntityName(QStringLiteral("Track"));
    testing::internal::CaptureStderr();
    controller->setContent(platform::ObjectList{std::make_shared<HVObservingArrayController>()});
    const QString stored = QString::fromStdString(testing::internal::GetCapturedStderr());
    platform::setDebugEnabled(wasDebugging);

    const QString text = QStringLiteral("object is not of class checkObjectClass");
    EXPECT_FALSE(matching.contains(text)) << matching.toStdString();
    EXPECT_TRUE(foreign.contains(text)) << foreign.toStdString();
    EXPECT_FALSE(stored.contains(text)) << "content with an entity name is not checked by class";
    controller->dispose();
}

TEST(HVArrayControllerTest, ArrangesWithFilterBlockAndCustomSortDescriptors)
{
    auto controller = makeController(makeItems({"a", "b", "c", "d"})); // counts 0..3
    controller->setSortDescriptors({platform::SortDescriptor(QStringLiteral("title"), false)});
    EXPECT_EQ(titles(controller->arrangedObjects()), (QStringList{"d", "c", "b", "a"}));

    // Drops "c", whose count is 2. Neither this nor the custom sort order takes effect until
    // rearrangeObjects is called, hence the unchanged d, c, b, a in between.
    controller->setFilterBlock([](const platform::ObjectPtr &object) {
        return std::static_pointer_cast<ObservedItem>(object)->count() != 2;
    });
    controller->setCustomSortDescriptors(QList<platform::SortDescriptor>{platform::SortDescriptor(QStringLiteral("count"))});
    EXPECT_EQ(titles(controller->arrangedObjects()), (QStringList{"d", "c", "b", "a"})) << "setting them does not rearrange";
    controller->rearrangeObjects();
    EXPECT_EQ(titles(controller->arrangedObjects()), (QStringList{"a", "b", "d"}));

    // Unlike the two setters above, this one rearranges at once. The block and the predicate both
    // apply: count > 0 drops a, the block still drops c, and b and d remain.
    controller->setFilterPredicate(platform::Predicate::withFormat(QStringLiteral("count > 0")));
    EXPECT_EQ(titles(controller->arrangedObjects()), (QStringList{"b", "d"}));
    // Clearing the custom order brings back the descending title order set at the start, while
    // both filters stay: d, b.
    controller->setCustomSortDescriptors(std::nullopt);
    controller->rearrangeObjects();
    EXPECT_EQ(titles(controller->arrangedObjects()), (QStringList{"d", "b"})) << "the platform's sort descriptors again";
    controller->dispose();
}

TEST(HVArrayControllerTest, SelectionStateFollowsTheSelectedObjects)
{
    auto controller = makeController(makeItems({"a", "b", "c"}));
    QStringList heard;
    auto hasSelection = controller->observe(QStringLiteral("hasSelection"), platform::KeyValueObservingOptionNew,
                                            [&](platform::Object *, const platform::KeyValueChange &change) {
                                                heard << QStringLiteral("has=%1").arg(change.newValue.toBool());
                                            });
    auto single = controller->observe(QStringLiteral("isSingleSelection"), platform::KeyValueObservingOptionNew,
                                      [&](platform::Object *, const platform::KeyValueChange &change) {
                                          heard << QStringLiteral("single=%1").arg(change.newValue.toBool());
                                      });
    // Content given at creation is already selected in part, without any call. The has=0 expected
    // below depends on this, since it needs a change from true to false.
    ASSERT_TRUE(controller->hasSelection());
    controller->setSelectionIndexes({0, 2});
    EXPECT_FALSE(controller->isSingleSelection());
    controller->setSelectionIndexes({});
    EXPECT_FALSE(controller->hasSelection());
    // Looks for the entries instead of comparing the whole list, so further notifications along
    // the way do not matter.
    EXPECT_TRUE(heard.contains(QStringLiteral("single=0")));
    EXPECT_TRUE(heard.contains(QStringLiteral("has=0")));
    // Gives up both observations before the controller is disposed, so nothing from the disposal
    // reaches the list.
    hasSelection.reset();
    single.reset();
    controller->dispose();
}

// Blocks wait for the main loop instead of running inside performDelayed.
TEST(HVArrayControllerTest, DelayedBlocksRunTogetherInOrder)
{
    auto controller = makeController(platform::ObjectList());
    QStringList ran;
    controller->performDelayed([&] { ran << "1"; });
    controller->performDelayed([&] { ran << "2"; });
    controller->performDelayed([&] {
        ran << "3";
        // Queued while the batch runs: the next batch.
        controller->performDelayed([&] { ran << "4"; });
    });
    EXPECT_TRUE(ran.isEmpty());
    // The wait ends as soon as one block has run, yet the next line expects three: they must have
    // run in a single batch. Block 4, queued by the third, may not join that batch and needs a
    // second wait.
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return !ran.isEmpty(); }, 10000));
    EXPECT_EQ(ran, (QStringList{"1", "2", "3"}));
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return ran.size() == 4; }, 10000));
    EXPECT_EQ(ran.last(), QStringLiteral("4"));
    controller->dispose();
}

// Dispose happens with an observation active and a delayed block waiting; neither may fire
// afterwards, and the content becomes unset, not merely empty.
TEST(HVArrayControllerTest, DisposeEndsObservationsAndDropsWaitingBlocks)
{
    auto items = makeItems({"a", "b"});
    auto controller = makeController(items);
    CallLog log;
    int owner = 0;
    controller->addObserverContentObjectKeyPath(&owner, QStringLiteral("title"), 2, log.block());
    bool ran = false;
    controller->performDelayed([&] { ran = true; });
    controller->dispose();
    EXPECT_TRUE(controller->isDisposed());
    EXPECT_FALSE(controller->content().has_value());
    std::static_pointer_cast<ObservedItem>(items.at(0))->setTitle(QStringLiteral("x"));
    EXPECT_TRUE(log.calls.isEmpty());

    // Still a plain array controller, without observations.
    controller->setContent(items);
    EXPECT_EQ(controller->arrangedObjects().size(), 2);
    EXPECT_TRUE(controller->observedObjects().isEmpty());
    // Runs the loop long enough for a waiting block to show itself; without this, ran would be
    // false simply because nothing had had the chance to run.
    moraveltest::runMainLoopFor(300);
    EXPECT_FALSE(ran);
}

} // namespace
