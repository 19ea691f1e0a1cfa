/*
 * Builds object models in memory and checks how finish treats them and what can be read from them
 * afterwards. A model is filled with entities, attributes and relationships that refer to each
 * other by name; finish then checks the whole, and refuses it with an error if something does not
 * fit. After a successful finish the names can be followed as pointers between descriptions, and
 * the model no longer accepts changes. Additions therefore have to come before finish, and lookups
 * follow it.
 */
#include "StoreTestSupport.h"

using namespace platform;
using namespace storetest;

namespace {

TEST(ManagedObjectModelTest, modelsThatDoNotCheckAreRefused)
{
    struct Case
    {
        const char *name;
        // Puts the faulty part into an empty model and leaves finish to the loop, so the cases are
        // judged at the same point.
        std::function<void(ManagedObjectModel &)> build;
    };
    const Case cases[] = {
        {"entity name with a quote", [](ManagedObjectModel &m) { m.addEntity(QStringLiteral("Bad\"Name")); }},
        {"entity name with a space", [](ManagedObjectModel &m) { m.addEntity(QStringLiteral("Bad Name")); }},
        {"store's own prefix", [](ManagedObjectModel &m) { m.addEntity(QStringLiteral("Z_PK")); }},
        {"attribute name with SQL", [](ManagedObjectModel &m) {
             // Entity and attribute names turn into table and column names in an SQLite store, so
             // a name that could break out of a statement is refused here, before any SQL is
             // built.
             m.addEntity(QStringLiteral("A")).addAttribute(QStringLiteral("x); DROP TABLE A; --"), AttributeType::String);
         }},
        {"entity twice", [](ManagedObjectModel &m) {
             m.addEntity(QStringLiteral("A"));
             // SQLite compares table names without regard to case, so "A" and "a" would mean the
             // same table. The next case is the same rule for columns.
             m.addEntity(QStringLiteral("a"));
         }},
        {"property twice, differing in case", [](ManagedObjectModel &m) {
             auto &a = m.addEntity(QStringLiteral("A"));
             a.addAttribute(QStringLiteral("name"), AttributeType::String);
             a.addAttribute(QStringLiteral("Name"), AttributeType::String);
         }},
        {"unknown parent", [](ManagedObjectModel &m) { m.addEntity(QStringLiteral("A"), {}, QStringLiteral("B")); }},
        {"unknown destination", [](ManagedObjectModel &m) {
             m.addEntity(QStringLiteral("A")).addToOne(QStringLiteral("b"), QStringLiteral("B"));
         }},
        {"unknown inverse", [](ManagedObjectModel &m) {
             // B exists this time, but it has no relationship called "a" to serve as the inverse.
             m.addEntity(QStringLiteral("A")).addToOne(QStringLiteral("b"), QStringLiteral("B"), QStringLiteral("a"));
             m.addEntity(QStringLiteral("B"));
         }},
        {"inverses that disagree", [](ManagedObjectModel &m) {
             // A.b names B.a as its inverse, while B.a names "other". The relationship "other"
             // does exist, so the disagreement is the one thing wrong here.
             m.addEntity(QStringLiteral("A")).addToOne(QStringLiteral("b"), QStringLiteral("B"), QStringLiteral("a"));
             auto &b = m.addEntity(QStringLiteral("B"));
             b.addToOne(QStringLiteral("a"), QStringLiteral("A"), QStringLiteral("other"));
             b.addToOne(QStringLiteral("other"), QStringLiteral("A"));
         }},
        {"one column, two types", [](ManagedObjectModel &m) {
             m.addEntity(QStringLiteral("A"));
             m.addEntity(QStringLiteral("B"), {}, QStringLiteral("A")).addAttribute(QStringLiteral("x"), AttributeType::String);
             // B and C are siblings and neither inherits x from the other, but they share the
             // table of A. The single column x would have to hold both text and floating-point
             // numbers.
             m.addEntity(QStringLiteral("C"), {}, QStringLiteral("A")).addAttribute(QStringLiteral("x"), AttributeType::Double);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto model = std::make_shared<ManagedObjectModel>();
        c.build(*model);
        Error error;
        EXPECT_FALSE(model->finish(&error));
        EXPECT_EQ(error.code(), ValidationError::ManagedObjectValidationError);
        QTemporaryDir folder;
        // A refused model must not open a store either. The folder is new in each round, so no
        // earlier file can be the cause, and it is declared before the stack so that it is removed
        // after the stack is gone.
        auto stack = openStack(folder.filePath(QStringLiteral("s.sqlite")), model);
        EXPECT_FALSE(stack);
    }
}

TEST(ManagedObjectModelTest, introspection)
{
    auto model = companyModel();
    ASSERT_TRUE(model->finish());
    const EntityDescription *bike = model->entityNamed(QStringLiteral("Bike"));
    const EntityDescription *vehicle = model->entityNamed(QStringLiteral("Vehicle"));
    // Stops the test here if a lookup failed, because the lines below use both pointers.
    ASSERT_TRUE(bike && vehicle);
    EXPECT_EQ(bike->superentity(), vehicle);
    EXPECT_TRUE(vehicle->isAbstract());
    EXPECT_EQ(vehicle->subentities().size(), 2);
    EXPECT_EQ(bike->rootEntity(), vehicle);
    EXPECT_EQ(bike->attributeNames(), (QStringList{"wheels", "gears"}));
    EXPECT_EQ(bike->relationshipNames(), QStringList{"garage"});
    EXPECT_EQ(bike->managedObjectClassName(), QStringLiteral("NSManagedObject"));

    const EntityDescription *person = model->entityNamed(QStringLiteral("Person"));
    const RelationshipDescription *cars = person->relationshipNamed(QStringLiteral("cars"));
    ASSERT_TRUE(cars);
    EXPECT_TRUE(cars->isToMany());
    EXPECT_FALSE(cars->isOrdered());
    EXPECT_EQ(cars->deleteRule, DeleteRule::Cascade);
    EXPECT_EQ(cars->destinationEntity, model->entityNamed(QStringLiteral("Car")));
    EXPECT_EQ(cars->inverseRelationship->name, QStringLiteral("owner"));
    // Following the inverse twice has to return to the same description, compared by pointer. A
    // relationship without an inverse, such as favourite below, gives null instead.
    EXPECT_EQ(cars->inverseRelationship->inverseRelationship, cars);
    EXPECT_EQ(person->relationshipNamed(QStringLiteral("favourite"))->inverseRelationship, nullptr);
    EXPECT_TRUE(model->entityNamed(QStringLiteral("Playlist"))->relationshipNamed(QStringLiteral("songs"))->isOrdered());
    EXPECT_EQ(person->attributeNamed(QStringLiteral("name"))->type, AttributeType::String);
    EXPECT_FALSE(person->attributeNamed(QStringLiteral("name"))->optional);
    // "cars" exists on Person but is a relationship, so a lookup among the attributes gives null.
    EXPECT_EQ(person->attributeNamed(QStringLiteral("cars")), nullptr);
    EXPECT_EQ(model->entityNamed(QStringLiteral("Garage"))->relationshipsWithDestinationEntity(bike).size(), 1);
}

TEST(ManagedObjectModelTest, theVersionHashFollowsTheStructureNotTheVersionNames)
{
    auto one = companyModel(QStringLiteral("1"));
    auto renamed = companyModel(QStringLiteral("7"));
    auto changed = companyModel(QStringLiteral("1"));
    // Has to happen before finish. The version name stays "1" as in the first model, so a
    // different hash can come only from the added entity.
    changed->addEntity(QStringLiteral("Extra")).addAttribute(QStringLiteral("x"), AttributeType::Integer64);
    for (const auto &model : {one, renamed, changed})
        ASSERT_TRUE(model->finish());
    EXPECT_EQ(one->versionHash(), renamed->versionHash());
    EXPECT_NE(one->versionHash(), changed->versionHash());
    // The version name is kept and can be read, even though it has no part in the hash.
    EXPECT_EQ(renamed->versionIdentifiers(), QStringList{"7"});
}

TEST(ManagedObjectModelTest, namedFetchRequestsAreKeptWithTheModel)
{
    ManagedObjectModel model;
    model.addEntity(QStringLiteral("Plan")).addAttribute(QStringLiteral("start"), AttributeType::Date);
    FetchRequest plans(QStringLiteral("Plan"));
    plans.sortDescriptors = {SortDescriptor(QStringLiteral("start"))};
    model.setFetchRequestTemplate(plans, QStringLiteral("allPlans"));
    ASSERT_TRUE(model.finish());

    const auto found = model.fetchRequestTemplateForName(QStringLiteral("allPlans"));
    // The lookup returns an optional, and reading through an empty one is undefined, so the test
    // stops here if the name was not found.
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->entityName, QStringLiteral("Plan"));
    EXPECT_EQ(found->sortDescriptors.size(), 1);
    EXPECT_FALSE(model.fetchRequestTemplateForName(QStringLiteral("allUnits")).has_value());

    // A finished model does not change any more.
    model.setFetchRequestTemplate(FetchRequest(QStringLiteral("Plan")), QStringLiteral("later"));
    EXPECT_FALSE(model.fetchRequestTemplateForName(QStringLiteral("later")).has_value());
    // Still one: the late call was ignored without raising, and the earlier template is untouched.
    EXPECT_EQ(model.fetchRequestTemplatesByName().size(), 1);
}

} // namespace
