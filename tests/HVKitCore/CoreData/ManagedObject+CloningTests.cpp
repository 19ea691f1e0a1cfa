/*
 * Clones managed objects in an in-memory store and checks which values and relationships reach the
 * copy. The model has one relationship of each interesting kind, and an owner class that records
 * when its cloning hooks run. The fixture's insert() builds the source objects, each test clones
 * or queries them, and both ends of a relationship are inspected, since a wrong copy could take
 * members away from the source. The last tests cover the attribute check and the sorting of a
 * relationship's members.
 */
#include "ManagedObject+Cloning.h"
#include "ManagedObject+HVKitAdditions.h"

#include "Platform/Foundation/ClassRegistration.h"
#include "Platform/Store/EntityDescription.h"
#include "Platform/Store/ManagedObjectContext.h"
#include "Platform/Store/ManagedObjectModel.h"
#include "Platform/Store/PersistentStore.h"
#include "Platform/Store/PersistentStoreCoordinator.h"
#include "Platform/Store/RelationshipDescription.h"

#include <QStringList>

#include <gtest/gtest.h>

using namespace platform;

namespace {

// A workshop: an owner has parts (to-one inverse), tags shared with other owners (many-to-many)
// and a favourite tag (to-one without inverse).
class CloningTestOwner : public ManagedObject, public Cloning::Cloneable
{
public:
    // The base class is called first, then the name is noted as it stands at that moment. This
    // lets a test tell from the text whether the attributes had been copied yet.
    void willCloneFrom(const ManagedObjectPtr &source) override
    {
        Cloning::Cloneable::willCloneFrom(source);
        steps << QStringLiteral("will:%1").arg(valueForKey(QStringLiteral("name")).toString());
    }
    void didCloneFrom(const ManagedObjectPtr &source) override
    {
        Cloning::Cloneable::didCloneFrom(source);
        steps << QStringLiteral("did:%1").arg(valueForKey(QStringLiteral("name")).toString());
    }

    // An ordinary C++ member that the model does not know, so it is not among the values a clone
    // takes over.
    QStringList steps;
};

// Runs during static initialisation, before the first test. The model names the class by this
// string, so the two must agree for an inserted owner to be a CloningTestOwner.
const auto ownerRegistration = ClassRegistration<CloningTestOwner, ManagedObject>(QStringLiteral("CloningTestOwner"));

// The three relationships of Owner cover the cases that cloning must tell apart: parts with a
// to-one inverse, tags with a to-many inverse, and favourite with no inverse.
ManagedObjectModelPtr workshopModel()
{
    auto model = std::make_shared<ManagedObjectModel>();
    auto &owner = model->addEntity(QStringLiteral("Owner"), QStringLiteral("CloningTestOwner"));
    owner.addAttribute(QStringLiteral("name"), AttributeType::String);
    owner.addAttribute(QStringLiteral("rank"), AttributeType::Integer32);
    owner.addAttribute(QStringLiteral("nickname"), AttributeType::String);
    // The third argument names the inverse on Part, which is to-one: a part can have a single
    // owner.
    owner.addToMany(QStringLiteral("parts"), QStringLiteral("Part"), QStringLiteral("owner")).deleteRule =
        DeleteRule::Cascade;
    owner.addToMany(QStringLiteral("tags"), QStringLiteral("Tag"), QStringLiteral("owners"));
    owner.addToOne(QStringLiteral("favourite"), QStringLiteral("Tag"));
    // No class name is given here, so parts are plain managed objects without cloning hooks.
    auto &part = model->addEntity(QStringLiteral("Part"));
    part.addAttribute(QStringLiteral("label"), AttributeType::String);
    part.addAttribute(QStringLiteral("weight"), AttributeType::Double);
    part.addToOne(QStringLiteral("owner"), QStringLiteral("Owner"), QStringLiteral("parts"));
    auto &tag = model->addEntity(QStringLiteral("Tag"));
    tag.addAttribute(QStringLiteral("name"), AttributeType::String);
    tag.addToMany(QStringLiteral("owners"), QStringLiteral("Owner"), QStringLiteral("tags"));
    return model;
}

class CloningTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The store lives in memory, so each test has its own empty data and leaves no file
        // behind.
        coordinator = PersistentStoreCoordinator::create(workshopModel());
        ASSERT_TRUE(coordinator->addPersistentStoreWithType(PersistentStore::InMemoryStoreType, {}, {}, {}, nullptr));
        context = ManagedObjectContext::create();
        context->setPersistentStoreCoordinator(coordinator);
    }
    // Runs before the fixture's members are destroyed, so the context is emptied while its
    // coordinator still exists.
    void TearDown() override { context->reset(); }

    // Attributes missing from the map are left untouched. The cloning test relies on this for
    // nickname, which it expects to stay without a value.
    ManagedObjectPtr insert(const QString &entity, const QVariantMap &values)
    {
        auto object = context->insertNewObjectForEntityForName(entity);
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            object->setValueForKey(it.value(), it.key());
        return object;
    }

    PersistentStoreCoordinatorPtr coordinator;
    ManagedObjectContextPtr context;
};

} // namespace

TEST_F(CloningTest, CopiesAttributesAndSharesOnlyRelationshipsWithoutToOneInverse)
{
    auto owner = insert(QStringLiteral("Owner"), {{QStringLiteral("name"), QStringLiteral("Ada")}, {QStringLiteral("rank"), 3}});
    auto wheel = insert(QStringLiteral("Part"), {{QStringLiteral("label"), QStringLiteral("wheel")}});
    auto frame = insert(QStringLiteral("Part"), {{QStringLiteral("label"), QStringLiteral("frame")}});
    owner->addObjects({wheel, frame}, QStringLiteral("parts"));
    auto red = insert(QStringLiteral("Tag"), {{QStringLiteral("name"), QStringLiteral("red")}});
    auto fast = insert(QStringLiteral("Tag"), {{QStringLiteral("name"), QStringLiteral("fast")}});
    owner->addObjects({red, fast}, QStringLiteral("tags"));
    // A to-one relationship is set through the same call as an attribute, so the object has to be
    // wrapped in a variant.
    owner->setValueForKey(toVariant(red), QStringLiteral("favourite"));

    auto clone = Cloning::cloneAndInsert(owner);
    ASSERT_TRUE(clone);
    EXPECT_NE(clone, owner);
    EXPECT_EQ(clone->entity(), owner->entity());
    // The clone is a pending insertion: it is in the context but has not been saved.
    EXPECT_TRUE(clone->isInserted());
    EXPECT_EQ(clone->valueForKey(QStringLiteral("name")).toString(), QStringLiteral("Ada"));
    EXPECT_EQ(clone->valueForKey(QStringLiteral("rank")).toInt(), 3);
    // An absent value stays absent.
    EXPECT_FALSE(clone->valueForKey(QStringLiteral("nickname")).isValid());

    // Parts belong to one owner: the clone gets none, the source keeps them all.
    EXPECT_TRUE(clone->objectsForKey(QStringLiteral("parts")).isEmpty());
    EXPECT_EQ(owner->objectsForKey(QStringLiteral("parts")).size(), 2);
    // Giving the wheel to the clone would have replaced its one owner, and the source would have
    // lost it. That is why such relationships are left empty.
    EXPECT_EQ(wheel->valueForKey(QStringLiteral("owner")), toVariant(owner));

    // Tags are shared, on both sides.
    const ManagedObjectList cloneTags = clone->objectsForKey(QStringLiteral("tags"));
    EXPECT_EQ(cloneTags.size(), 2);
    EXPECT_TRUE(cloneTags.contains(red) && cloneTags.contains(fast));
    EXPECT_EQ(owner->objectsForKey(QStringLiteral("tags")).size(), 2);
    // The inverse side must list both owners. Sharing works here because a tag can have many of
    // them.
    EXPECT_TRUE(red->objectsForKey(QStringLiteral("owners")).contains(clone));
    EXPECT_TRUE(red->objectsForKey(QStringLiteral("owners")).contains(owner));

    // A to-one relationship without inverse is copied.
    EXPECT_EQ(clone->valueForKey(QStringLiteral("favourite")), toVariant(red));
}

TEST_F(CloningTest, HooksRunOnTheNewObjectAroundTheCopy)
{
    auto owner = insert(QStringLiteral("Owner"), {{QStringLiteral("name"), QStringLiteral("Ada")}});
    // The cast succeeds only if the clone was made with the registered class and not as a plain
    // managed object.
    auto clone = std::dynamic_pointer_cast<CloningTestOwner>(Cloning::cloneAndInsert(owner));
    ASSERT_TRUE(clone);
    // Before the copy the new object has no name yet; after it, the source's.
    EXPECT_EQ(clone->steps, (QStringList{QStringLiteral("will:"), QStringLiteral("did:Ada")}));
    // The hooks belong to the new object; the source is passed to them as an argument and notes
    // nothing itself.
    EXPECT_TRUE(std::static_pointer_cast<CloningTestOwner>(owner)->steps.isEmpty());
}

TEST_F(CloningTest, PlainObjectsCloneAndObjectsWithoutContextDoNot)
{
    // A part does not implement Cloneable, so this shows that the hooks are optional.
    auto part = insert(QStringLiteral("Part"), {{QStringLiteral("label"), QStringLiteral("bell")}});
    auto clone = Cloning::cloneAndInsert(part);
    ASSERT_TRUE(clone);
    EXPECT_EQ(clone->valueForKey(QStringLiteral("label")).toString(), QStringLiteral("bell"));
    context->reset(); // the objects leave the context
    // The local pointer keeps the part alive after the reset. What it lacks is a context to insert
    // a clone into, and the answer is null.
    EXPECT_EQ(Cloning::cloneAndInsert(part), nullptr);
}

TEST_F(CloningTest, HasPropertyWithNameCountsAttributesOnly)
{
    auto owner = insert(QStringLiteral("Owner"), {});
    EXPECT_TRUE(HVKitAdditions::hasPropertyWithName(*owner, QStringLiteral("name")));
    // A relationship does not count, although it is a property of the entity too. The comparison
    // is also case-sensitive, as the next check shows.
    EXPECT_FALSE(HVKitAdditions::hasPropertyWithName(*owner, QStringLiteral("parts")));
    EXPECT_FALSE(HVKitAdditions::hasPropertyWithName(*owner, QStringLiteral("Name")));
}

TEST_F(CloningTest, ValuesForKeyPathSortsMembersAndAnswersNothingForNone)
{
    auto owner = insert(QStringLiteral("Owner"), {});
    // An empty relationship gives no value at all, not an empty list, so callers must test the
    // result before using it.
    EXPECT_FALSE(HVKitAdditions::valuesForKeyPath(*owner, QStringLiteral("parts"), QStringLiteral("weight"), true));

    // The weights go in unsorted, so neither the order of insertion nor its reverse would pass: 2,
    // 9, 0.5 must become 0.5, 2, 9 and then 9, 2, 0.5.
    for (const double weight : {2.0, 9.0, 0.5})
        owner->addObject(insert(QStringLiteral("Part"), {{QStringLiteral("weight"), weight}}), QStringLiteral("parts"));
    // The result holds objects wrapped in variants, not the weights themselves, so each one is
    // unwrapped before its weight is read.
    auto weights = [](const QVariantList &parts) {
        QList<double> values;
        for (const QVariant &part : parts)
            values << objectFromVariant(part)->valueForKey(QStringLiteral("weight")).toDouble();
        return values;
    };
    const auto ascending = HVKitAdditions::valuesForKeyPath(*owner, QStringLiteral("parts"), QStringLiteral("weight"), true);
    // The result is dereferenced next, so the test has to stop here if there is none.
    ASSERT_TRUE(ascending);
    EXPECT_EQ(weights(*ascending), (QList<double>{0.5, 2.0, 9.0}));
    const auto descending =
        HVKitAdditions::valuesForKeyPath(*owner, QStringLiteral("parts"), QStringLiteral("weight"), false);
    ASSERT_TRUE(descending);
    EXPECT_EQ(weights(*descending), (QList<double>{9.0, 2.0, 0.5}));
}
