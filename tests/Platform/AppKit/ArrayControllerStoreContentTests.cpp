#include "Platform/AppKit/ArrayController.h"
#include "Platform/Foundation/KeyValueObserver.h"

#include "Store/StoreTestModels.h"

#include <gtest/gtest.h>

#include <QSet>

using namespace platform;

namespace {

// Counts the changes of the controller's content and keeps the count it saw last.
class ContentWatcher : public KeyValueObserver
{
public:
    void observeValueForKeyPath(const QString &, Object *object, const KeyValueChange &, void *) override
    {
        ++changes;
        lastCount = object->valueForKeyPath(QStringLiteral("content.@count")).toInt();
    }
    int changes = 0;
    int lastCount = -1;
};

class ArrayControllerStoreContentTest : public testing::Test
{
protected:
    void SetUp() override
    {
        stack = storetest::openStack({}, storetest::companyModel(), {}, PersistentStore::InMemoryStoreType);
        ASSERT_TRUE(stack) << stack.error.localizedDescription().toStdString();
    }

    ManagedObjectPtr insert(const QString &entity)
    {
        auto object = stack.context->insertNewObjectForEntityForName(entity);
        stack.context->processPendingChanges();
        return object;
    }

    static QSet<const Object *> identities(const std::optional<ObjectList> &objects)
    {
        QSet<const Object *> result;
        for (const auto &object : objects.value_or(ObjectList()))
            result.insert(object.get());
        return result;
    }

    storetest::Stack stack;
};

} // namespace

TEST_F(ArrayControllerStoreContentTest, FetchGathersTheEntityAndItsSubentities)
{
    const auto bike = insert(QStringLiteral("Bike"));
    const auto truck = insert(QStringLiteral("Truck"));
    insert(QStringLiteral("Garage"));

    auto controller = std::make_shared<ArrayController>();
    // Nothing to fetch from yet: the content stays nil.
    EXPECT_FALSE(controller->fetch());
    EXPECT_FALSE(controller->content());

    controller->setEntityName(QStringLiteral("Vehicle"));
    controller->setManagedObjectContext(stack.context);
    ASSERT_TRUE(controller->fetch());
    EXPECT_EQ(identities(controller->content()), (QSet<const Object *>{bike.get(), truck.get()}));

    // An unknown entity fails with the store's error and keeps what was fetched.
    controller->setEntityName(QStringLiteral("Spaceship"));
    Error error;
    EXPECT_FALSE(controller->fetch(&error));
    EXPECT_FALSE(error.isNull());
    EXPECT_EQ(controller->content()->size(), 2);
}

TEST_F(ArrayControllerStoreContentTest, PreparedContentFollowsEachChangeReportInOneChange)
{
    const auto first = insert(QStringLiteral("Bike"));
    auto controller = std::make_shared<ArrayController>();
    controller->setEntityName(QStringLiteral("Vehicle"));
    controller->setManagedObjectContext(stack.context);
    controller->setAutomaticallyPreparesContent(true);
    ASSERT_TRUE(controller->fetch());

    ContentWatcher watcher;
    controller->addObserver(&watcher, QStringLiteral("content"), 0, nullptr);

    // Objects of other entities leave the content alone.
    insert(QStringLiteral("Garage"));
    EXPECT_EQ(watcher.changes, 0);

    // Two inserts in one report: one change of the content.
    stack.context->insertNewObjectForEntityForName(QStringLiteral("Truck"));
    const auto third = stack.context->insertNewObjectForEntityForName(QStringLiteral("Bike"));
    stack.context->processPendingChanges();
    EXPECT_EQ(watcher.changes, 1);
    EXPECT_EQ(watcher.lastCount, 3);

    // A deletion and an insertion in one report leave the count as it was, but the content
    // changed and says so.
    stack.context->deleteObject(first);
    const auto fourth = stack.context->insertNewObjectForEntityForName(QStringLiteral("Truck"));
    stack.context->processPendingChanges();
    EXPECT_EQ(watcher.changes, 2);
    EXPECT_EQ(watcher.lastCount, 3);
    EXPECT_FALSE(identities(controller->content()).contains(first.get()));
    EXPECT_TRUE(identities(controller->content()).contains(fourth.get()));
    EXPECT_TRUE(identities(controller->content()).contains(third.get()));

    // Switched off, the content no longer follows the context.
    controller->setAutomaticallyPreparesContent(false);
    insert(QStringLiteral("Bike"));
    EXPECT_EQ(watcher.changes, 2);
    controller->removeObserver(&watcher, QStringLiteral("content"), nullptr);
}

TEST_F(ArrayControllerStoreContentTest, RolledBackInsertionLeavesPreparedContent)
{
    insert(QStringLiteral("Bike"));
    ASSERT_TRUE(stack.context->save());
    auto controller = std::make_shared<ArrayController>();
    controller->setEntityName(QStringLiteral("Bike"));
    controller->setManagedObjectContext(stack.context);
    controller->setAutomaticallyPreparesContent(true);
    ASSERT_TRUE(controller->fetch());
    const auto unsaved = insert(QStringLiteral("Bike"));
    ASSERT_EQ(controller->content()->size(), 2);

    // The unsaved object is forgotten by the context: the controller must not keep it.
    stack.context->rollback();
    stack.context->processPendingChanges();
    ASSERT_EQ(controller->content()->size(), 1);
    EXPECT_NE(controller->content()->first().get(), unsaved.get());
}
