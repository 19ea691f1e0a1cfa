/*
 * Checks what happens when a context saves a row that another context has changed since it was
 * read. Separate stacks are opened on the same file, so the contexts share nothing but the stored
 * rows and a conflict shows up at save time. The merge policy of the saving context then decides
 * between failing, giving way and writing. The order of read, foreign save and own save is what
 * makes the conflict; refreshing in between removes it.
 */
#include "StoreTestSupport.h"

using namespace platform;
using namespace storetest;

namespace {

class MergePolicyTest : public StoreTest
{
};

// Two contexts read Ann; the other one renames her and saves first; then this one saves its
// own changes under each policy.
TEST_F(MergePolicyTest, aSaveAfterAnotherSaveChangedTheSameRow)
{
    using Policy = ManagedObjectContext::MergePolicy;
    struct Case
    {
        const char *name;
        Policy policy;
        bool saves;
        const char *storedName;
        int storedAge;
    };
    // The insert sets no age, so 18 is what the row starts with. The other context touches the
    // name alone, so store trump gives Other for the name but still stores the 50, while rollback
    // drops both changes and leaves 18.
    const Case cases[] = {
        {"error", Policy::Error, false, "Other", 18},
        {"rollback", Policy::Rollback, true, "Other", 18},
        {"object trump", Policy::MergeByPropertyObjectTrump, true, "Mine", 50},
        {"store trump", Policy::MergeByPropertyStoreTrump, true, "Other", 50},
        {"overwrite", Policy::Overwrite, true, "Mine", 50},
    };
    int round = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = path(QStringLiteral("merge%1.sqlite").arg(++round));
        auto mine = openStack(file);
        ASSERT_TRUE(mine);
        insert(mine.context, QStringLiteral("Person"), {{QStringLiteral("name"), QStringLiteral("Ann")}});
        ASSERT_TRUE(mine.context->save());
        mine.context->reset();
        auto ann = mine.context->fetchObjects(FetchRequest(QStringLiteral("Person"))).value(0);
        ASSERT_TRUE(ann);
        // Loads the row now, before the other save. Left as a fault, ann would pick up the renamed
        // row later and there would be no conflict.
        ann->valueForKey(QStringLiteral("name"));

        auto other = openStack(file);
        auto theirs = other.context->fetchObjects(FetchRequest(QStringLiteral("Person"))).value(0);
        theirs->setValueForKey(QStringLiteral("Other"), QStringLiteral("name"));
        ASSERT_TRUE(other.context->save());

        ann->setValueForKey(QStringLiteral("Mine"), QStringLiteral("name"));
        ann->setValueForKey(50, QStringLiteral("age"));
        mine.context->setMergePolicy(c.policy);
        Error error;
        EXPECT_EQ(mine.context->save(&error), c.saves) << error.description().toStdString();
        if (!c.saves) {
            EXPECT_EQ(error.code(), ValidationError::ManagedObjectMergeError);
            EXPECT_EQ(objectListFromVariant<ManagedObject>(error.userInfo().value(ValidationError::ConflictListKey)),
                      ManagedObjectList{ann});
            EXPECT_TRUE(ann->hasChanges());
        }
        // A third stack reads what the file holds, not what either context still has in memory.
        auto check = openStack(file);
        auto stored = check.context->fetchObjects(FetchRequest(QStringLiteral("Person"))).value(0);
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->valueForKey(QStringLiteral("name")), QString::fromLatin1(c.storedName));
        EXPECT_EQ(stored->valueForKey(QStringLiteral("age")), QVariant(c.storedAge));
    }
}

TEST_F(MergePolicyTest, savingAgainAfterAMergeFindsNoConflict)
{
    auto mine = openStack(path());
    auto ann = insert(mine.context, QStringLiteral("Person"), {{QStringLiteral("name"), QStringLiteral("Ann")}});
    ASSERT_TRUE(mine.context->save());
    auto other = openStack(path());
    auto theirs = other.context->fetchObjects(FetchRequest(QStringLiteral("Person"))).value(0);
    theirs->setValueForKey(QStringLiteral("Other"), QStringLiteral("name"));
    ASSERT_TRUE(other.context->save());
    ann->setValueForKey(30, QStringLiteral("age"));
    // With true the pending 30 is kept while the row's newer version is taken over, so the save
    // passes without a merge policy being set.
    mine.context->refreshObject(ann, true);
    Error error;
    EXPECT_TRUE(mine.context->save(&error)) << error.description().toStdString();
    ann->setValueForKey(31, QStringLiteral("age")); // the context's own saves keep its versions
    EXPECT_TRUE(mine.context->save(&error)) << error.description().toStdString();
    // The other context is behind now and would conflict; it reads the row again first.
    other.context->refreshObject(theirs, false);
    // A deletion of a row that another save changed goes through under a merging policy.
    theirs->setValueForKey(QStringLiteral("Again"), QStringLiteral("name"));
    ASSERT_TRUE(other.context->save(&error)) << error.description().toStdString();
    // ann is behind again after the save of Again. The failed deletion stays pending, so the
    // second save needs another policy but no second deleteObject.
    mine.context->deleteObject(ann);
    EXPECT_FALSE(mine.context->save(&error));
    mine.context->setMergePolicy(ManagedObjectContext::MergePolicy::MergeByPropertyObjectTrump);
    EXPECT_TRUE(mine.context->save(&error)) << error.description().toStdString();
    EXPECT_EQ(mine.context->countForFetchRequest(FetchRequest(QStringLiteral("Person"))), 0);
}

} // namespace
