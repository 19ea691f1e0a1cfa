/*
 * Checks the base class of stored objects through HVTestTrack and HVTestLoop: identifiers and
 * their hash, dates, delayed updates of dependent keys, deletion and its undo, debug records,
 * additional properties and cloning. A typical test inserts an object, changes it inside
 * Stack::step, moves the manual clock and turns the main loop, then reads the values and run
 * counters. Time stands still unless a test advances it, so dates can be compared exactly. Tests
 * about stored data save the first context and fetch through a second one.
 */
#include "CoreData/CoreDataTestModel.h"
#include "OutputCapture.h"

#include "HVAbstractManagedObject.h"
#include "HVDateValueType.h"
#include "HVStringValueType.h"
#include "HVValueType.h"
#include "ManagedObjectContext+HVKitAdditions.h"
#include "String+Crypto.h"
#include "TestSupport.h"

#include "Platform/Foundation/ClassRegistry.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Null.h"
#include "Platform/Foundation/ObservationToken.h"
#include "Platform/Foundation/UndoManager.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace coredatatest;
using platform::Date;

namespace {

// Lets the main loop handle what became due on the manual clock.
void turnMainLoop()
{
    // Moving the manual clock makes an update due but does not run it, so tests call this after an
    // advance and before they look at the counters.
    moraveltest::runMainLoopFor(20);
}

class HVAbstractManagedObjectTest : public ::testing::Test
{
protected:
    // Declared before the stack so that manual time is in force while the stack is built and until
    // it is destroyed.
    ManualClockScope clock;
    Stack stack;
};

} // namespace

TEST_F(HVAbstractManagedObjectTest, NewObjectHasIdentifierHashRevisionAndInsertionDates)
{
    // Read before the insertion. The clock does not move in between, so both dates must equal this
    // value exactly.
    const Date insertion = Date::now();
    auto track = stack.insertTrack();
    ASSERT_TRUE(track);

    const QString identifier = track->identifier();
    // The entity name, an underscore and 22 characters of the URL-safe Base64 alphabet, with no
    // padding.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^HVTestTrack_[A-Za-z0-9_-]{22}$")).match(identifier).hasMatch())
        << identifier.toStdString();
    EXPECT_EQ(track->identifierHash(), Crypto::djb2Hash_32Bit(identifier));
    EXPECT_EQ(track->revision(), 0);
    EXPECT_EQ(track->creationDate(), insertion);
    EXPECT_EQ(track->modificationDate(), insertion);
    EXPECT_TRUE(HVAbstractManagedObject::isNativeUniqueIdentifier(identifier, QStringLiteral("HVTestTrack")));
    // The same identifier is refused for another entity, so the prefix counts as well as the form.
    EXPECT_FALSE(HVAbstractManagedObject::isNativeUniqueIdentifier(identifier, QStringLiteral("HVTestLoop")));
    // A second identifier for the same entity must differ, so the part after the prefix cannot be
    // fixed.
    EXPECT_NE(HVAbstractManagedObject::createUniqueIdentifier(QStringLiteral("HVTestTrack")), identifier);
}

// The hash is stored data, so the expected numbers are written out instead of being taken from the
// code under test. The first step for "H" (72) is 5381 * 33 + 72 = 177645.
TEST_F(HVAbstractManagedObjectTest, IdentifierHashIsTheStoredDjb2FormAndFollowsTheIdentifierAtOnce)
{
    // Values computed independently (h = h * 33 + c from 5381, cut to 31 bits above 2^31).
    EXPECT_EQ(HVAbstractManagedObject::identifierHashFromIdentifier(QStringLiteral("HVTestTrack_Aa")), 1568472377u);
    EXPECT_EQ(HVAbstractManagedObject::identifierHashFromIdentifier(QStringLiteral("HVTestTrack_AAAAAAAAAAAAAAAAAAAAAA")),
              905203821u);

    auto track = stack.insertTrack();
    stack.step([&] { track->setIdentifier(QStringLiteral("HVTestTrack_Aa")); });
    // Read straight after the step, with no clock advance or save: the hash is not a delayed
    // dependent key.
    EXPECT_EQ(track->identifierHash(), 1568472377u);

    // Identifier and hash survive the store.
    ASSERT_TRUE(stack.context->save());
    // A new context has to read the object from the store. Fetching through the first context
    // could hand back the object already in memory.
    auto other = stack.newContext();
    const auto fetched = other->fetchObjects(platform::FetchRequest(QStringLiteral("HVTestTrack")));
    ASSERT_EQ(fetched.size(), 1);
    auto stored = std::dynamic_pointer_cast<HVTestTrack>(fetched.first());
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->identifier(), QStringLiteral("HVTestTrack_Aa"));
    EXPECT_EQ(stored->identifierHash(), 1568472377u);
}

TEST_F(HVAbstractManagedObjectTest, ModificationDateMovesOnlyForChangesThatCount)
{
    // One row for each kind of change. The name labels a failure and also picks out the row that
    // sets the date itself.
    struct Case
    {
        const char *name;
        std::function<void(HVTestTrack &)> change;
        bool moves;
    };
    const std::vector<Case> cases{
        {"a new title", [](HVTestTrack &t) { t.setTitle(QStringLiteral("Ridge")); }, true},
        {"an equal title", [](HVTestTrack &t) { t.setTitle(QStringLiteral("Start")); }, false},
        {"nil to nil", [](HVTestTrack &t) { t.setComment(QString()); }, false},
        {"inside undoRegistrationDisabled",
         [](HVTestTrack &t) { t.undoRegistrationDisabled([&] { t.setTitle(QStringLiteral("Quiet")); }); }, false},
        {"the modification date itself", [](HVTestTrack &t) { t.setModificationDate(Date(5)); }, false},
        {"the identifier hash", [](HVTestTrack &t) { t.setIdentifierHash(7); }, false},
        {"a key the subclass leaves out", [](HVTestTrack &t) { t.setValueForKey(3.0, QStringLiteral("speed")); }, false},
    };
    for (const Case &c : cases) {
        // A fresh track for each row keeps an earlier change from affecting a later one. Its title
        // is "Start", which is what makes the second row an equal change.
        auto track = stack.insertTrack();
        stack.step([&] { track->setTitle(QStringLiteral("Start")); });
        const auto before = track->modificationDate();
        // Without this advance, a date that moved and one that stayed would be the same value.
        clock.clock->advance(10);
        stack.step([&] { c.change(*track); });
        // Three outcomes are possible: the date moves to now, it takes the value written by the
        // row (Date(5)), or it stays as it was. Date(5) also shows that writing the date does not
        // stamp it again.
        if (c.moves)
            EXPECT_EQ(track->modificationDate(), Date::now()) << c.name;
        else if (std::string(c.name) == "the modification date itself")
            EXPECT_EQ(track->modificationDate(), Date(5)) << c.name;
        else
            EXPECT_EQ(track->modificationDate(), before) << c.name;
    }
}

TEST_F(HVAbstractManagedObjectTest, EqualChangeMarksNoDependentKey)
{
    auto track = stack.insertTrack();
    stack.step([&] { track->setCourse(4); });
    // Clears the mark left by the first change from no course to 4. Otherwise the check at the end
    // would see that old mark and not the effect of the equal change.
    track->immediateUpdateForAllKeysRequiringUpdate();
    ASSERT_FALSE(track->hasDelayedKeysRequiringUpdate());
    // 4 to 4 is no change, so distance must not be marked.
    stack.step([&] { track->setCourse(4); });
    EXPECT_FALSE(track->requiresUpdateForKey(QStringLiteral("distance")));
}

TEST_F(HVAbstractManagedObjectTest, UndoAndRedoLeaveTheModificationDateToTheSnapshot)
{
    auto track = stack.insertTrack();
    stack.step([&] { track->setTitle(QStringLiteral("First")); });
    const auto first = track->modificationDate();
    clock.clock->advance(10);
    stack.step([&] { track->setTitle(QStringLiteral("Second")); });
    const auto second = track->modificationDate();
    ASSERT_NE(first, second);
    // With insertion at time t, the titles were set at t and t + 10, and it is now t + 20. If undo
    // or redo counted as a change, the date would read t + 20 instead of t or t + 10.
    clock.clock->advance(10);

    stack.undoManager->undo();
    EXPECT_EQ(track->title(), QStringLiteral("First"));
    // The old date comes back together with the old title, because both belong to the same undo
    // group.
    EXPECT_EQ(track->modificationDate(), first);
    stack.undoManager->redo();
    EXPECT_EQ(track->title(), QStringLiteral("Second"));
    EXPECT_EQ(track->modificationDate(), second);
}

// Builds its own clock and stack because the fixture's stack has an undo manager. Without one,
// undo registration reads as disabled and a change does not count for the modification date,
// though insertion still sets it.
TEST(HVAbstractManagedObjectWithoutUndo, ChangesLeaveTheModificationDateAlone)
{
    ManualClockScope clock;
    Stack stack(trackModel(), false);
    auto track = stack.insertTrack();
    const auto inserted = track->modificationDate();
    ASSERT_TRUE(inserted);
    EXPECT_FALSE(track->isUndoRegistrationEnabled());
    clock.clock->advance(10);
    track->setTitle(QStringLiteral("Changed"));
    EXPECT_EQ(track->modificationDate(), inserted);
}

TEST_F(HVAbstractManagedObjectTest, DependentKeyUpdatesOnceAboutASecondAfterTheLastChange)
{
    auto track = stack.insertTrack();
    stack.step([&] { track->setCourse(1); });
    // The second change comes while the first update is still waiting, and it starts the wait
    // again.
    clock.clock->advance(0.5);
    stack.step([&] { track->setCourse(2); });
    EXPECT_TRUE(track->requiresUpdateForKey(QStringLiteral("distance")));

    clock.clock->advance(0.9); // 1.4 s after the first change, 0.9 s after the second
    turnMainLoop();
    EXPECT_EQ(track->distanceUpdates, 0);

    // Now 1.1 s after the second change, so the update is due. The two changes share one run, and
    // it uses the latest course: 2 * 2 = 4.
    clock.clock->advance(0.2);
    turnMainLoop();
    EXPECT_EQ(track->distanceUpdates, 1);
    EXPECT_DOUBLE_EQ(track->valueForKey(QStringLiteral("distance")).toDouble(), 4);
    EXPECT_FALSE(track->hasDelayedKeysRequiringUpdate());
}

TEST_F(HVAbstractManagedObjectTest, ImmediateUpdateRunsAtOnceAndLeavesTheBatchNothing)
{
    auto track = stack.insertTrack();
    stack.step([&] { track->setCourse(3); });
    // Runs the update without waiting for the clock: a course of 3 gives a distance of 6.
    track->immediateUpdateForKey(QStringLiteral("distance"));
    EXPECT_EQ(track->distanceUpdates, 1);
    EXPECT_DOUBLE_EQ(track->valueForKey(QStringLiteral("distance")).toDouble(), 6);

    // Well past the delay, so a mark left behind by the immediate update would show as a second
    // run.
    clock.clock->advance(2);
    turnMainLoop();
    EXPECT_EQ(track->distanceUpdates, 1);

    // A getter attends to its pending update before it answers.
    stack.step([&] { track->setCourse(5); });
    // distance() runs the pending update itself, so it returns 2 * 5 = 10 and the counter rises to
    // 2 although the clock has not moved.
    EXPECT_DOUBLE_EQ(track->distance(), 10);
    EXPECT_EQ(track->distanceUpdates, 2);
}

TEST_F(HVAbstractManagedObjectTest, KeysDependingOnEachOtherDoNotUpdateEndlessly)
{
    std::shared_ptr<HVTestLoop> loop;
    stack.step([&] {
        loop = std::dynamic_pointer_cast<HVTestLoop>(stack.context->insertNewObjectForEntityForName(QStringLiteral("HVTestLoop")));
    });
    ASSERT_TRUE(loop);
    // Capturing starts before the change, so that a message written at any point of the chain is
    // caught.
    OutputCapture capture;
    // Speed 1 marks distance, whose update writes 1 + 1 = 2. That write would mark speed in turn,
    // but speed is where the chain began, so it is not updated.
    stack.step([&] { loop->setValueForKey(1.0, QStringLiteral("speed")); });
    clock.clock->advance(1.5);
    turnMainLoop();
    // A second full delay gives a wrongly marked speed the time to run. After one turn alone, its
    // counter would be 0 in either case.
    clock.clock->advance(1.5);
    turnMainLoop();
    const QByteArray trace = capture.standardError();
    EXPECT_EQ(loop->distanceUpdates, 1);
    EXPECT_EQ(loop->speedUpdates, 0);
    EXPECT_FALSE(loop->hasDelayedKeysRequiringUpdate());
    EXPECT_TRUE(trace.contains("originatingKeyHistory")) << trace.constData();
}

TEST_F(HVAbstractManagedObjectTest, NothingIsMarkedAfterUpdateBeforeDelete)
{
    auto track = stack.insertTrack();
    // The test makes these two calls itself and leaves the object in its context, so it can still
    // be written to below.
    track->willBeDeleted();
    track->updateBeforeDelete();
    EXPECT_TRUE(track->isBeingDeleted());
    EXPECT_TRUE(track->isDisposed());
    // The write is allowed, but the dependencies are gone and distance is not marked.
    track->setCourse(8);
    EXPECT_FALSE(track->hasDelayedKeysRequiringUpdate());
    clock.clock->advance(2);
    turnMainLoop();
    EXPECT_EQ(track->distanceUpdates, 0);
    // A later set-up does not bring them back.
    track->setupDependencies();
    // Marks the key by hand as well, so the refusal does not rest on missing dependencies alone.
    track->setRequiresUpdateForKey(QStringLiteral("distance"));
    EXPECT_FALSE(track->hasDelayedKeysRequiringUpdate());
}

TEST_F(HVAbstractManagedObjectTest, UndoneDeletionGetsItsDependenciesBack)
{
    auto track = stack.insertTrack();
    stack.step([&] {
        track->setCourse(2);
        // The pending distance is worked off in the same step, so no old mark is left that could
        // be taken for one made after the undo.
        track->immediateUpdateForAllKeysRequiringUpdate();
    });
    ASSERT_TRUE(stack.context->save());
    // The preparation and the deletion share one undo group, so the single undo below takes back
    // both.
    stack.step([&] {
        track->willBeDeleted();
        track->updateBeforeDelete();
        stack.context->deleteObject(track);
    });
    ASSERT_TRUE(track->isDisposed());

    stack.undoManager->undo();
    EXPECT_FALSE(track->isBeingDeleted());
    EXPECT_FALSE(track->isDisposed());
    // The mark shows that the dependency from course to distance works again, and the later run
    // gives 2 * 7 = 14.
    stack.step([&] { track->setCourse(7); });
    EXPECT_TRUE(track->requiresUpdateForKey(QStringLiteral("distance")));
    clock.clock->advance(1.5);
    turnMainLoop();
    EXPECT_DOUBLE_EQ(track->valueForKey(QStringLiteral("distance")).toDouble(), 14);
}

TEST_F(HVAbstractManagedObjectTest, DebugHistoryKeepsTheTwentyNewestChanges)
{
    // Debugging is switched on before the insertion, since changes are recorded only while it is
    // on.
    DebugScope debug(true);
    auto track = stack.insertTrack();
    // 25 changes with room for 20: the entries for 1 to 5 drop out, as do older ones from the
    // insertion. The list then runs from 6 to 25, oldest first, and the last entry goes from 24 to
    // 25. Speed is recorded although it does not move the modification date.
    for (int i = 1; i <= 25; ++i)
        track->setValueForKey(double(i), QStringLiteral("speed"));
    const QList<QVariantMap> history = track->dbg_changeHistory();
    ASSERT_EQ(history.size(), 20);
    EXPECT_EQ(history.first().value(QStringLiteral("key")).toString(), QStringLiteral("speed"));
    EXPECT_DOUBLE_EQ(history.first().value(QStringLiteral("new")).toDouble(), 6);
    EXPECT_DOUBLE_EQ(history.last().value(QStringLiteral("old")).toDouble(), 24);
    EXPECT_DOUBLE_EQ(history.last().value(QStringLiteral("new")).toDouble(), 25);
    // The date is kept as text, and the closing Z marks it as UTC.
    EXPECT_TRUE(history.last().value(QStringLiteral("modificationDate")).toString().endsWith(QLatin1Char('Z')));
}

TEST_F(HVAbstractManagedObjectTest, DebugHistoryStaysEmptyWithoutDebugging)
{
    // Set explicitly, so the result does not depend on the setting in force when the test starts.
    DebugScope debug(false);
    auto track = stack.insertTrack();
    track->setTitle(QStringLiteral("One"));
    EXPECT_TRUE(track->dbg_changeHistory().isEmpty());
}

TEST_F(HVAbstractManagedObjectTest, LockedModificationDateIsReportedOnce)
{
    DebugScope debug(true);
    // Inserted without undo registration, so that no change reaches the check before the lock is set.
    std::shared_ptr<HVTestTrack> locked;
    HVKitAdditions::undoRegistrationDisabled(*stack.context, [&] {
        locked = std::dynamic_pointer_cast<HVTestTrack>(stack.context->insertNewObjectForEntityForName(HVTestTrack::entityName()));
    });
    ASSERT_TRUE(locked);
    locked->setDbg_lockModificationDate(true);
    QByteArray output;
    {
        // The inner scope ends the capture before the check, so that a failure message is not
        // swallowed by it.
        OutputCapture capture;
        stack.step([&] { locked->setTitle(QStringLiteral("A")); });
        // A different title, so this change counts too and meets the lock a second time. Two hits
        // must still give one message.
        stack.step([&] { locked->setTitle(QStringLiteral("B")); });
        output = capture.standardError();
    }
    EXPECT_EQ(output.count("#ensure failed for !(self.dbg_lockModificationDate)"), 1) << output.constData();
}

TEST_F(HVAbstractManagedObjectTest, AdditionalPropertiesReadLikeKeysAndVanishWhenEmpty)
{
    auto track = stack.insertTrack();
    // The answer comes from the class, so it is already true before any note has been stored.
    EXPECT_TRUE(track->isAdditionalProperty(QStringLiteral("note")));
    EXPECT_FALSE(track->isAdditionalProperty(QStringLiteral("title")));
    EXPECT_EQ(HVAbstractManagedObject::isAdditionalProperty(QStringLiteral("title"), track->objectClass()), false);
    // A key that no operation names gives false, even on the first question about it.
    EXPECT_FALSE(HVAbstractManagedObject::isAdditionalProperty(QStringLiteral("never asked"), track->objectClass()));

    // The block is empty, but the token lives to the end of the test, so the changes of note below
    // are made while the key is observed.
    auto observed = track->observe(QStringLiteral("note"), 0, [](platform::Object *, const platform::KeyValueChange &) {});
    stack.step([&] { track->setAdditionalProperty(QStringLiteral("windy"), QStringLiteral("note")); });
    EXPECT_EQ(track->valueForKey(QStringLiteral("note")).toString(), QStringLiteral("windy"));
    EXPECT_EQ(track->additionalProperties().value(QStringLiteral("note")).toString(), QStringLiteral("windy"));

    stack.step([&] { track->setAdditionalPropertyBoolValue(true, QStringLiteral("flag")); });
    stack.step([&] { track->setAdditionalPropertyIntegerValue(-42, QStringLiteral("count")); });
    EXPECT_TRUE(track->additionalPropertyBoolValueForKey(QStringLiteral("flag")));
    EXPECT_EQ(track->additionalPropertyIntegerValueForKey(QStringLiteral("count")), -42);
    // A missing key reads as false or 0 and is no error, so a caller cannot tell it from a stored
    // false or 0 this way.
    EXPECT_FALSE(track->additionalPropertyBoolValueForKey(QStringLiteral("missing")));
    EXPECT_EQ(track->additionalPropertyIntegerValueForKey(QStringLiteral("missing")), 0);

    // Stored and read back through the store.
    ASSERT_TRUE(stack.context->save());
    auto other = stack.newContext();
    // value(0) gives a null pointer for an empty result, so the assertion below fails cleanly
    // instead of the list being read out of range.
    auto stored = std::dynamic_pointer_cast<HVTestTrack>(
        other->fetchObjects(platform::FetchRequest(QStringLiteral("HVTestTrack"))).value(0));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->valueForKey(QStringLiteral("note")).toString(), QStringLiteral("windy"));

    // Setting an invalid QVariant removes the key instead of storing an empty entry under it.
    stack.step([&] { track->setAdditionalProperty(QVariant(), QStringLiteral("note")); });
    EXPECT_FALSE(track->additionalProperties().contains(QStringLiteral("note")));
    // Both removals sit in one undo group, so the one undo at the end restores them together.
    stack.step([&] {
        track->removeAdditionalPropertyForKey(QStringLiteral("flag"));
        track->removeAdditionalPropertyForKey(QStringLiteral("count"));
    });
    // With the last property gone, the stored attribute has no value at all, which differs from
    // holding an empty map.
    EXPECT_FALSE(track->primitiveValueForKey(QStringLiteral("additionalProperties")).isValid());

    // Undo brings the last removal back.
    stack.undoManager->undo();
    EXPECT_EQ(track->additionalPropertyIntegerValueForKey(QStringLiteral("count")), -42);
}

TEST_F(HVAbstractManagedObjectTest, AdditionalPropertiesOfADeletedObjectStayAsTheyWere)
{
    auto track = stack.insertTrack();
    stack.step([&] { track->willBeDeleted(); });
    // The write is dropped silently once willBeDeleted has been called, even though the object is
    // still in its context.
    track->setAdditionalProperty(1, QStringLiteral("note"));
    EXPECT_TRUE(track->additionalProperties().isEmpty());
}

TEST_F(HVAbstractManagedObjectTest, CloneGetsAFreshIdentifierAndKeepsTheRest)
{
    auto track = stack.insertTrack();
    stack.step([&] {
        track->setTitle(QStringLiteral("Loop"));
        track->setComment(QStringLiteral("Hilly"));
        track->setAdditionalProperty(QStringLiteral("windy"), QStringLiteral("note"));
    });
    // The clone is made 30 s after the original. An equal creation date therefore proves that it
    // was carried over and not set anew at insertion.
    clock.clock->advance(30);
    std::shared_ptr<HVTestTrack> clone;
    stack.step([&] { clone = std::dynamic_pointer_cast<HVTestTrack>(Cloning::cloneAndInsert(track)); });
    ASSERT_TRUE(clone);
    EXPECT_NE(clone->identifier(), track->identifier());
    EXPECT_TRUE(HVAbstractManagedObject::isNativeUniqueIdentifier(clone->identifier(), QStringLiteral("HVTestTrack")));
    // The hash must belong to the clone's own new identifier; one copied from the original would
    // not match.
    EXPECT_EQ(clone->identifierHash(), Crypto::djb2Hash_32Bit(clone->identifier()));
    EXPECT_EQ(clone->creationDate(), track->creationDate());
    EXPECT_EQ(clone->title(), QStringLiteral("Loop"));
    EXPECT_EQ(clone->comment(), QStringLiteral("Hilly"));
    EXPECT_EQ(clone->valueForKey(QStringLiteral("note")).toString(), QStringLiteral("windy"));
}

TEST_F(HVAbstractManagedObjectTest, ResetIdentifierAndHashKey)
{
    auto track = stack.insertTrack();
    const QString key = track->hashKey();
    EXPECT_TRUE(key.contains(QStringLiteral(" HVTestTrack> id: ") + track->identifier())) << key.toStdString();
    EXPECT_FALSE(key.endsWith(QStringLiteral("DISPOSED")));
    // Clears the identifier without making a new one. The hash goes with it, and hashKey then ends
    // right after "id: ".
    track->resetIdentifier();
    EXPECT_TRUE(track->identifier().isEmpty());
    EXPECT_FALSE(track->identifierHash());
    EXPECT_TRUE(track->hashKey().endsWith(QStringLiteral("id: ")));
}

TEST_F(HVAbstractManagedObjectTest, TimestampsAreTheDatesUnderTheirOwnKeys)
{
    auto track = stack.insertTrack();
    // The observers add their names in the order they are called, so the list shows both that each
    // key was announced once and in which order.
    QStringList heard;
    auto creation = track->observe(QStringLiteral("creationTimestamp"), 0,
                                   [&](platform::Object *, const platform::KeyValueChange &) { heard << "creation"; });
    auto change = track->observe(QStringLiteral("lastChangeTimestamp"), 0,
                                 [&](platform::Object *, const platform::KeyValueChange &) { heard << "change"; });
    // Inside undoRegistrationDisabled: otherwise the change of "lastChangeTimestamp" would move
    // the modification date on to now, as any change that counts does.
    stack.step([&] {
        track->undoRegistrationDisabled([&] {
            track->setCreationTimestamp(Date(100));
            track->setLastChangeTimestamp(Date(200));
        });
    });
    EXPECT_EQ(heard, (QStringList{"creation", "change"}));
    // Written as creationTimestamp and read as creationDate: both names lead to the same date.
    EXPECT_EQ(track->creationDate(), Date(100));
    EXPECT_EQ(track->lastChangeTimestamp(), Date(200));
    EXPECT_EQ(track->valueForKey(QStringLiteral("creationTimestamp")).value<Date>(), Date(100));
}

TEST_F(HVAbstractManagedObjectTest, FetchedObjectWithoutCreationDateGetsOneWithoutUndo)
{
    auto track = stack.insertTrack();
    // Clears the date without an undo action, so that the store holds an object without a creation
    // date.
    stack.step([&] { track->undoRegistrationDisabled([&] { track->setCreationDate(std::nullopt); }); });
    ASSERT_TRUE(stack.context->save());
    // Separates the fetch from the insertion by 60 s, so the expected date can only be the time of
    // the fetch.
    clock.clock->advance(60);
    auto other = stack.newContext();
    platform::UndoManager undo;
    // The undo manager must be set before the fetch, because the missing date is filled in when
    // the object is fetched. Set later, it could not show whether that left an undo action.
    other->setUndoManager(&undo);
    auto fetched = std::dynamic_pointer_cast<HVTestTrack>(
        other->fetchObjects(platform::FetchRequest(QStringLiteral("HVTestTrack"))).value(0));
    ASSERT_TRUE(fetched);
    EXPECT_EQ(fetched->creationDate(), Date::now());
    EXPECT_FALSE(undo.canUndo());
    // undo is a local declared after the context and is destroyed before it, so the context must
    // let go of the pointer first.
    other->setUndoManager(nullptr);
}

TEST(HVAbstractManagedObjectClass, EntityNameOfTheBaseIsAbstractAndValueTypesAreRegistered)
{
    QByteArray output;
    {
        OutputCapture capture;
        // Asking the base class for its entity name gives a null string and writes a message
        // containing ABSTRACT; the call still returns.
        EXPECT_TRUE(HVAbstractManagedObject::entityName().isNull());
        output = capture.standardError();
    }
    EXPECT_TRUE(output.contains("ABSTRACT")) << output.constData();
    EXPECT_EQ(HVTestTrack::entityName(), QStringLiteral("HVTestTrack"));

    // The class is found by name through the static registration in CoreDataTestModel.cpp. The
    // assertion has to come before cls is dereferenced below.
    const platform::ClassInfo *cls = platform::ClassRegistry::classNamed(QStringLiteral("HVTestTrack"));
    ASSERT_TRUE(cls);
    // The lookup goes through the subclass although HVTestTrack sets no value types of its own in
    // CoreDataTestModel, so the types of the base keys must reach it from there.
    EXPECT_EQ(HVValueType::fromVariant(HVValueType::valueTypeForKey(*cls, QStringLiteral("creationDate"))),
              HVDateValueType::valueType());
    EXPECT_EQ(HVValueType::fromVariant(HVValueType::valueTypeForKey(*cls, QStringLiteral("modificationDate"))),
              HVDateValueType::valueType());
    EXPECT_EQ(HVValueType::fromVariant(HVValueType::valueTypeForKey(*cls, QStringLiteral("title"))),
              HVStringValueType::valueType());
    EXPECT_EQ(HVValueType::fromVariant(HVValueType::valueTypeForKey(*cls, QStringLiteral("comment"))),
              HVStringValueType::valueType());
}
