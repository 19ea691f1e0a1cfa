/*
 * Checks that a context calls the hooks of an entity's own class at the right moments and that
 * typed accessors and key-based access reach the same values. TestAthlete logs the hooks it gets,
 * the class registration ties its name to the Athlete entity of athleteModel(), and the tests
 * drive it through insert, save, refresh, delete, fetch and undo. Changes made inside a change
 * bracket are what the undo manager records. A test has to clear the log before the step it
 * checks, because the lists are compared whole and in order.
 */
#include "StoreTestSupport.h"

#include "Platform/Foundation/ClassRegistration.h"
#include "Platform/Foundation/UndoManager.h"
#include "TestSupport.h"

using namespace platform;
using namespace storetest;

namespace {

// An entity class with the hooks the kits override and a typed accessor of its own.
class TestAthlete : public ManagedObject
{
public:
    QString name() const
    {
        // willAccessValueForKey loads a fault's row before the primitive is read; without it a
        // refreshed object would have no name to return.
        willAccessValueForKey(QStringLiteral("name"));
        const QString value = primitiveValueForKey(QStringLiteral("name")).toString();
        didAccessValueForKey(QStringLiteral("name"));
        return value;
    }
    void setName(const QString &name)
    {
        willChangeValueForKey(QStringLiteral("name"));
        setPrimitiveValueForKey(name, QStringLiteral("name"));
        didChangeValueForKey(QStringLiteral("name"));
    }
    QString greeting() const { return QStringLiteral("Hello, ") + name(); }

    void awakeFromInsert() override
    {
        calls << QStringLiteral("awakeFromInsert");
        // Set as a primitive, so changes stays empty: through setName the list checked after the
        // two setters would start with an extra name.
        setPrimitiveValueForKey(QStringLiteral("new athlete"), QStringLiteral("name"));
    }
    void awakeFromFetch() override { calls << QStringLiteral("awakeFromFetch"); }
    void awakeFromSnapshotEvents(unsigned events) override { calls << QStringLiteral("snapshot %1").arg(events); }
    void willSave() override { calls << QStringLiteral("willSave"); }
    void didSave() override { calls << QStringLiteral("didSave"); }
    void prepareForDeletion() override { calls << QStringLiteral("prepareForDeletion"); }
    void willTurnIntoFault() override { calls << QStringLiteral("willTurnIntoFault"); }
    void didTurnIntoFault() override { calls << QStringLiteral("didTurnIntoFault"); }
    void willChangeValueForKey(const QString &key) override
    {
        changes << key;
        ManagedObject::willChangeValueForKey(key);
    }
    bool validateValue(QVariant &value, const QString &key, Error *error) override
    {
        // The check runs at save time, not in the setter: setName takes forbidden, and the save
        // then fails with this error.
        if (key == QLatin1String("name") && value.toString() == QLatin1String("forbidden"))
            return setError(error, Error(Error::CocoaDomain, ValidationError::ManagedObjectValidationError,
                                         {{ValidationError::KeyKey, key}}));
        return true;
    }

    QStringList calls;
    QStringList changes;
};

// The string has to match the class name athleteModel() gives its entity. weight isn't registered
// here, so setting it goes through the entity.
const auto managedObjectTestsRegistration = ClassRegistration<TestAthlete, ManagedObject>(QStringLiteral("TestAthlete"))
                                                .property(QStringLiteral("name"), &TestAthlete::name, &TestAthlete::setName)
                                                .property(QStringLiteral("greeting"), &TestAthlete::greeting);

ManagedObjectModelPtr athleteModel()
{
    auto model = std::make_shared<ManagedObjectModel>();
    auto &athlete = model->addEntity(QStringLiteral("Athlete"), QStringLiteral("TestAthlete"));
    athlete.addAttribute(QStringLiteral("name"), AttributeType::String);
    athlete.addAttribute(QStringLiteral("weight"), AttributeType::Double);
    return model;
}

class ManagedObjectTest : public StoreTest
{
};

TEST_F(ManagedObjectTest, entityClassesGetTheirHooksAndTypedAccessors)
{
    auto stack = openStack(path(), athleteModel());
    ASSERT_TRUE(stack);
    auto athlete = std::dynamic_pointer_cast<TestAthlete>(stack.context->insertNewObjectForEntityForName(QStringLiteral("Athlete")));
    ASSERT_TRUE(athlete);
    EXPECT_EQ(athlete->calls, QStringList{"awakeFromInsert"});
    EXPECT_EQ(athlete->valueForKey(QStringLiteral("name")), QStringLiteral("new athlete"));
    athlete->setValueForKey(QStringLiteral("Ann"), QStringLiteral("name")); // through the typed setter
    athlete->setValueForKey(61.5, QStringLiteral("weight"));                // through the entity
    // Both ways pass the override of willChangeValueForKey once. A key-based set that put its own
    // bracket around setName would list name twice.
    EXPECT_EQ(athlete->changes, (QStringList{"name", "weight"}));
    EXPECT_EQ(athlete->valueForKey(QStringLiteral("greeting")), QStringLiteral("Hello, Ann"));
    EXPECT_EQ(athlete->changedValues().value(QStringLiteral("name")), QStringLiteral("Ann"));

    athlete->calls.clear();
    ASSERT_TRUE(stack.context->save());
    EXPECT_EQ(athlete->calls, (QStringList{"willSave", "didSave"}));

    athlete->setName(QStringLiteral("forbidden"));
    Error error;
    EXPECT_FALSE(stack.context->save(&error));
    EXPECT_EQ(error.code(), ValidationError::ManagedObjectValidationError);
    athlete->calls.clear();
    // With false the pending forbidden is thrown away and the object becomes a fault. The row is
    // read again by name() below, so awakeFromFetch comes then and not during the refresh.
    stack.context->refreshObject(athlete, false);
    EXPECT_EQ(athlete->calls, (QStringList{"willTurnIntoFault", "didTurnIntoFault", "snapshot 32"}));
    EXPECT_EQ(athlete->name(), QStringLiteral("Ann"));
    EXPECT_TRUE(athlete->calls.contains(QStringLiteral("awakeFromFetch")));

    athlete->calls.clear();
    stack.context->deleteObject(athlete);
    EXPECT_EQ(athlete->calls, QStringList{"prepareForDeletion"});

    // Neither the deletion nor the forbidden name was saved, so after the reset the row is still
    // there with Ann.
    stack.context->reset();
    const auto fetched = stack.context->fetchObjects(FetchRequest(QStringLiteral("Athlete")));
    ASSERT_EQ(fetched.size(), 1);
    auto again = std::dynamic_pointer_cast<TestAthlete>(fetched.first());
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->calls.isEmpty()); // still a fault
    EXPECT_EQ(again->greeting(), QStringLiteral("Hello, Ann"));
    EXPECT_EQ(again->calls, QStringList{"awakeFromFetch"});
}

TEST_F(ManagedObjectTest, undoingADeletionTellsTheObject)
{
    auto stack = openStack(path(), athleteModel());
    UndoManager undo;
    stack.context->setUndoManager(&undo);
    auto athlete = std::dynamic_pointer_cast<TestAthlete>(stack.context->insertNewObjectForEntityForName(QStringLiteral("Athlete")));
    ASSERT_TRUE(stack.context->save());
    // The main loop gets a turn before the stack is emptied, so the insertion leaves nothing
    // behind and undo() takes back just the deletion.
    moraveltest::runMainLoopFor(5);
    undo.removeAllActions();
    undo.beginUndoGrouping();
    stack.context->deleteObject(athlete);
    undo.endUndoGrouping();
    athlete->calls.clear();
    undo.undo();
    EXPECT_EQ(athlete->calls, QStringList{QStringLiteral("snapshot %1").arg(SnapshotEventUndoDeletion)});
    EXPECT_FALSE(athlete->isDeleted());
    // undo is declared after stack and so destroyed first; the context must let go of the pointer
    // before that.
    stack.context->setUndoManager(nullptr);
}

} // namespace

namespace {

TEST_F(ManagedObjectTest, changesThroughTypedAccessorsAreUndoneToo)
{
    auto stack = openStack(path(), athleteModel());
    UndoManager undo;
    stack.context->setUndoManager(&undo);
    auto athlete = std::dynamic_pointer_cast<TestAthlete>(stack.context->insertNewObjectForEntityForName(QStringLiteral("Athlete")));
    athlete->setName(QStringLiteral("Ann"));
    ASSERT_TRUE(stack.context->save());
    moraveltest::runMainLoopFor(5);
    undo.removeAllActions();

    undo.beginUndoGrouping();
    athlete->setName(QStringLiteral("Bea"));
    // Both changes share one group: one undo goes from Cid past Bea to Ann, one redo straight to
    // Cid.
    athlete->setValueForKey(QStringLiteral("Cid"), QStringLiteral("name"));
    undo.endUndoGrouping();
    undo.undo();
    EXPECT_EQ(athlete->name(), QStringLiteral("Ann"));
    undo.redo();
    EXPECT_EQ(athlete->name(), QStringLiteral("Cid"));
    // A primitive change outside a change bracket stays out of the undo manager.
    athlete->setPrimitiveValueForKey(QStringLiteral("Dee"), QStringLiteral("name"));
    // Had Dee been recorded, this would stop at Cid.
    undo.undo();
    EXPECT_EQ(athlete->name(), QStringLiteral("Ann"));
    stack.context->setUndoManager(nullptr);
}

} // namespace
