/*
 * Tests a controller that turns observed property and collection changes into undo actions.
 * Registering an object makes the controller observe it; a change then reaches the controller as a
 * KeyValueChange, from which it registers the opposite change with the undo manager. Undoing is
 * observed in the same way, which is how the redo comes about. Unregistered objects are held as
 * dead until unregisterAllObjects() finishes the controller for good, while the owner is tracked
 * by a flag. The tests wrap changes in explicit undo groups and then look at the undo manager, the
 * observer records and the log.
 */
#include "HVManagedUndoController.h"
#include "HVUndoManager.h"
#include "ObservableTestItem.h"

// The kit's tests capture the real output streams with this helper.
#include "OutputCapture.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Exception.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

using platform::KeyValueChange;
using platform::KeyValueChangeKind;

namespace {

// An undo manager that groups explicitly, a controller owned by an owner object, and one
// registered item named "a" at altitude 100.
class ManagedUndoControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // With grouping by event off, change() alone opens and closes groups, so each call is
        // exactly one undo step.
        undoManager->setGroupsByEvent(false);
        // Set before registration, so these first values leave no undo step behind.
        item->setName("a");
        item->setAltitude(100);
        controller->registerObject(item);
    }
    void TearDown() override
    {
        // Also runs after tests that have finished the controller themselves; a second call does
        // nothing more.
        controller->unregisterAllObjects();
        undoManager->dispose();
    }

    // One undo step.
    void change(const std::function<void()> &block)
    {
        // If the block throws, the group stays open, so changes expected to throw are made without
        // this helper.
        undoManager->beginUndoGrouping();
        block();
        undoManager->endUndoGrouping();
    }

    // Counts the records of this controller for one key: 1 is a proper registration, 2 would be a
    // double one.
    qsizetype observationsOf(const HVObservableObject &object, const QString &key) const
    {
        qsizetype count = 0;
        for (const HVObserverRecord &record : object.observerInfo())
            if (record.keyPath == key && record.observer() == controller.get())
                ++count;
        return count;
    }

    std::shared_ptr<HVUndoManager> undoManager = std::make_shared<HVUndoManager>();
    std::shared_ptr<ObservableTestItem> owner = std::make_shared<ObservableTestItem>();
    std::shared_ptr<ObservableTestItem> item = std::make_shared<ObservableTestItem>();
    // Declared last because it is built from the undo manager and the owner, and members are
    // initialized in the order of declaration.
    std::shared_ptr<HVManagedUndoController> controller =
        std::make_shared<HVManagedUndoController>(undoManager, owner);
};

} // namespace

TEST_F(ManagedUndoControllerTest, NameAndAltitudeChangesUndoAndRedo)
{
    change([&] { item->setName("b"); });
    change([&] { item->setAltitude(250); });
    ASSERT_TRUE(undoManager->canUndo());

    undoManager->undo();
    // The latest step goes first: the altitude returns from 250 to 100 while the name keeps "b".
    EXPECT_DOUBLE_EQ(item->altitude(), 100);
    EXPECT_EQ(item->name(), "b");
    undoManager->undo();
    EXPECT_EQ(item->name(), "a");
    EXPECT_FALSE(undoManager->canUndo());

    // Undoing registered the redo through the same observation.
    ASSERT_TRUE(undoManager->canRedo());
    undoManager->redo();
    EXPECT_EQ(item->name(), "b");
    undoManager->redo();
    EXPECT_DOUBLE_EQ(item->altitude(), 250);
    EXPECT_FALSE(undoManager->canRedo());

    // And redoing registered the undo again.
    undoManager->undo();
    EXPECT_DOUBLE_EQ(item->altitude(), 100);
}

TEST_F(ManagedUndoControllerTest, ChangesThatRegisterNothing)
{
    change([&] { item->setName("a"); }); // equal old and new values
    EXPECT_FALSE(undoManager->canUndo());

    undoManager->disableUndoRegistration();
    // The name really changes here, from "a" to "b"; only the switched-off registration keeps the
    // undo stack empty.
    change([&] { item->setName("b"); });
    undoManager->enableUndoRegistration();
    EXPECT_FALSE(undoManager->canUndo());

    // A key that is not undoable is not observed.
    auto list = std::make_shared<ObservableTestList>();
    controller->registerObject(list);
    EXPECT_EQ(observationsOf(*list, "title"), 1);
    controller->unregisterObject(list);
}

TEST_F(ManagedUndoControllerTest, RegistrationObservesOnceAndTracksTheOwnerByItsFlag)
{
    // SetUp() has registered the item already, so this is its second registration and must add no
    // observation.
    controller->registerObject(item);
    EXPECT_EQ(observationsOf(*item, "name"), 1);
    EXPECT_EQ(observationsOf(*item, "altitude"), 1);

    controller->registerObject(owner);
    controller->registerObject(owner);
    EXPECT_TRUE(controller->isObservingOwner());
    // The owner is observed like the others but does not count among the managed objects.
    EXPECT_FALSE(controller->isManaged(owner));
    EXPECT_EQ(observationsOf(*owner, "name"), 1);

    // Objects that do not support undo are ignored.
    auto plain = std::make_shared<HVObservableObject>();
    controller->registerObject(plain);
    EXPECT_FALSE(controller->isManaged(plain));
    EXPECT_FALSE(HVManagedUndoController::objectSupportsUndo(plain.get()));
    EXPECT_TRUE(HVManagedUndoController::objectSupportsUndo(item.get()));
    EXPECT_FALSE(HVManagedUndoController::objectSupportsCollectionUndo(item.get()));
    EXPECT_TRUE(HVManagedUndoController::objectSupportsCollectionUndo(std::make_shared<ObservableTestList>().get()));

    controller->unregisterObject(owner);
    EXPECT_FALSE(controller->isObservingOwner());
    EXPECT_EQ(observationsOf(*owner, "name"), 0);
    // Unlike an ordinary object, the owner does not become a dead object when it is unregistered.
    EXPECT_FALSE(controller->isDead(owner));
}

TEST_F(ManagedUndoControllerTest, UnregisteredObjectsWaitAsDeadObjectsUntilTheControllerFinishes)
{
    controller->unregisterObject(item);
    EXPECT_TRUE(controller->isDead(item));
    EXPECT_FALSE(controller->isManaged(item));
    EXPECT_EQ(observationsOf(*item, "name"), 0);
    // The object is not told yet: that waits until the controller finishes.
    EXPECT_EQ(item->toldWillUnregister, 0);
    change([&] { item->setName("unobserved"); });
    EXPECT_FALSE(undoManager->canUndo());

    // Registering a dead object brings it back among the managed ones.
    controller->registerObject(item);
    EXPECT_FALSE(controller->isDead(item));
    EXPECT_TRUE(controller->isManaged(item));
    // Dead again, so that finishing below meets one dead object, one managed object and the owner.
    // Each must be told exactly once, even the item, which was unregistered twice.
    controller->unregisterObject(item);

    auto other = std::make_shared<ObservableTestItem>();
    controller->registerObject(other);
    controller->registerObject(owner);
    controller->unregisterAllObjects();
    EXPECT_TRUE(controller->hasUnregisteredAllObjects());
    EXPECT_EQ(item->toldWillUnregister, 1);
    EXPECT_EQ(other->toldWillUnregister, 1);
    EXPECT_EQ(owner->toldWillUnregister, 1);
    EXPECT_EQ(observationsOf(*other, "name"), 0);
    EXPECT_FALSE(controller->isObservingOwner());

    // Finished: nothing registers, unregisters or is told any more.
    auto late = std::make_shared<ObservableTestItem>();
    controller->registerObject(late);
    EXPECT_EQ(observationsOf(*late, "name"), 0);
    controller->unregisterObject(other);
    controller->unregisterAllObjects();
    EXPECT_EQ(item->toldWillUnregister, 1);
    EXPECT_EQ(owner->toldWillUnregister, 1);
}

TEST_F(ManagedUndoControllerTest, CollectionChangesUndoThroughTheCollectionOperations)
{
    auto list = std::make_shared<ObservableTestList>();
    // Filled before registration, so "x" and "y" are no undo steps.
    change([&] {
        list->insertItem("x", 0);
        list->insertItem("y", 1);
    });
    controller->registerObject(list);

    // The list goes from x, y to x, y, z, then to y, z, and last to w, z.
    change([&] { list->insertItem("z", 2); });
    change([&] { list->removeItemAt(0); });
    change([&] { list->replaceItemAt(0, "w"); });
    EXPECT_EQ(list->items(), (QVariantList{"w", "z"}));

    undoManager->undo(); // the replacement
    EXPECT_EQ(list->items(), (QVariantList{"y", "z"}));
    undoManager->undo(); // the removal comes back at the end
    // Undo brings back the contents but not the position: "x" was removed from index 0 and returns
    // behind "z".
    EXPECT_EQ(list->items(), (QVariantList{"y", "z", "x"}));
    undoManager->undo(); // the insertion
    // "z" was inserted at index 2 but stands at index 1 by now. It is the element that is taken
    // out, not whatever is at the old index, which would have been "x".
    EXPECT_EQ(list->items(), (QVariantList{"y", "x"}));
    undoManager->redo();
    EXPECT_EQ(list->items(), (QVariantList{"y", "x", "z"}));
}

TEST_F(ManagedUndoControllerTest, CollectionChangesThatRegisterNothingAndWhatTheyLog)
{
    auto list = std::make_shared<ObservableTestList>();
    controller->registerObject(list);

    KeyValueChange uneven;
    // One new value against two old ones cannot be paired off, so this replacement registers
    // nothing and leaves no "Replacing" line in the log.
    uneven.kind = KeyValueChangeKind::Replacement;
    uneven.newValue = QVariantList{"n"};
    uneven.oldValue = QVariantList{"o", "p"};
    KeyValueChange insertion;
    // Sent below for "name", a plain property without collection operations, so the controller
    // logs a complaint instead of registering an undo.
    insertion.kind = KeyValueChangeKind::Insertion;
    insertion.newValue = QVariantList{"n"};

    OutputCapture capture;
    change([&] { list->notifyObserversForKeyPath("items", uneven); });
    change([&] { item->notifyObserversForKeyPath("name", insertion); });
    const QByteArray log = capture.standardError();
    EXPECT_FALSE(undoManager->canUndo());
    EXPECT_FALSE(log.contains("Replacing"));
    EXPECT_TRUE(log.contains("HVManagedUndoController: [ObservableTestItem] The key path name is not KVO undo compliant."))
        << log.toStdString();
}

TEST_F(ManagedUndoControllerTest, SettingChangeWithoutOldValueRaises)
{
    KeyValueChange missingOld;
    missingOld.newValue = "x";
    try {
        // Sent without change(), since the exception would skip the end of the undo group. The try
        // block is there to check the text of the exception as well as its type.
        item->notifyObserversForKeyPath("name", missingOld);
        FAIL() << "no exception";
    } catch (const platform::InternalInconsistencyException &exception) {
        EXPECT_TRUE(exception.reason().contains(
            "invalid missing NSKeyValueChangeOldKey for HVManagedUndoController value change"));
    }
    EXPECT_FALSE(undoManager->canUndo());
}

TEST_F(ManagedUndoControllerTest, ValueChangesAreLogged)
{
    OutputCapture capture;
    change([&] { item->setName("b"); });
    EXPECT_TRUE(capture.standardError().contains("Changing value for ObservableTestItem.name from 'a' to 'b'"));
}

TEST_F(ManagedUndoControllerTest, ActionNamesComeFromTheClassTableOrTheEditFormat)
{
    // The main bundle's name is shared by the whole process, so it is kept here and put back at
    // the end.
    const QString previousMain = platform::Bundle::main().name();
    platform::Bundle::setMainBundleName(QStringLiteral("HVManagedUndoControllerTests"));
    auto list = std::make_shared<ObservableTestList>();
    // The kind of change takes part in the choice: "name" gives "Rename Item" for a setting but
    // "Add Names" for an insertion.
    const struct
    {
        const platform::Object *object;
        const char *keyPath;
        KeyValueChangeKind kind;
        const char *expected;
    } cases[] = {
        {item.get(), "name", KeyValueChangeKind::Setting, "Rename Item"},
        {item.get(), "name", KeyValueChangeKind::Insertion, "Add Names"},
        // No entry in the class's table: the edit format with the key's text of the default table.
        {item.get(), "altitude", KeyValueChangeKind::Setting, "Edit Height"},
        {list.get(), "items", KeyValueChangeKind::Removal, "Edit items-removal"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(HVManagedUndoController::actionNameForObject(c.object, c.keyPath, c.kind), c.expected)
            << c.keyPath << int(c.kind);
    // Reached even when a case fails, because EXPECT_EQ carries on where an ASSERT would leave the
    // test.
    platform::Bundle::setMainBundleName(previousMain);
}

TEST_F(ManagedUndoControllerTest, AControllerGoneWithoutFinishingLeavesNoObservations)
{
    auto other = std::make_shared<ObservableTestItem>();
    controller->registerObject(other);
    // Dropped without unregisterAllObjects(), so destruction itself has to remove the
    // observations; otherwise both items would keep records of an observer that is gone.
    controller.reset();
    EXPECT_TRUE(other->observerInfo().isEmpty());
    EXPECT_TRUE(item->observerInfo().isEmpty());
    // TearDown() calls the controller, so a new one has to be in place by then.
    controller = std::make_shared<HVManagedUndoController>(undoManager, owner);
}

TEST_F(ManagedUndoControllerTest, AFailedRemovalIsShownThroughTheApplicationObject)
{
    // Removing observations off the main thread raises; the test application is no HVApplication,
    // so asking it for the alert is itself a failure.
    QString reason;
    // An exception that leaves a thread's function ends the program, so it is caught inside and
    // only its text is carried out.
    std::thread worker([&] {
        try {
            controller->unregisterObject(item);
        } catch (const platform::InternalInconsistencyException &exception) {
            reason = exception.reason();
        }
    });
    // Joining first makes it sound to read the text that the worker wrote.
    worker.join();
    EXPECT_TRUE(reason.contains("invalid object of class HVApplication")) << reason.toStdString();
    // The item counts as dead although removing its observations failed.
    EXPECT_TRUE(controller->isDead(item));
}
