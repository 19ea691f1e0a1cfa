/*
 * These tests check the data model of the track network and the SQLite file made from it. They
 * compare the model's entities with a fixed table, look for the indexes in the file's schema, and
 * send linked objects through a save and back. Objects are made with the fixture's insert() in a
 * shared context; what is on disk is seen by reopening the store, by resetting the context or by
 * querying the file directly.
 */
#include "TNStoreFixture.h"

#include "Platform/Store/FetchRequest.h"

namespace TNModelDescriptionTests {

using TNModelDescriptionTest = TNStoreFixture;

TEST_F(TNModelDescriptionTest, theModelHoldsEveryEntityOfTheNetworkAndItsVersion)
{
    const auto model = TNModelDescription::model();
    ASSERT_TRUE(model);
    // An empty parent stands for an entity at the top of its tree. The abstract one,
    // TNAbstractPath, is only there to be inherited from by paths and routes.
    const struct
    {
        const char *entity;
        const char *parent;
        bool isAbstract;
    } entities[] = {
        {"TNLocation", "", false},   {"TNLandmark", "TNLocation", false}, {"TNAbstractPath", "", true},
        {"TNPath", "TNAbstractPath", false}, {"TNRoute", "TNAbstractPath", false}, {"TNPathCourse", "", false},
        {"TNRouteCourse", "", false}, {"TNPathProfile", "", false},     {"TNCollection", "", false},
        {"TNRegion", "", false},     {"TNSettings", "", false},           {"TNDeletedObject", "", false},
    };
    for (const auto &entry : entities) {
        const auto *entity = model->entityNamed(QString::fromLatin1(entry.entity));
        ASSERT_TRUE(entity) << entry.entity;
        // A missing superentity becomes a null QString, which Qt treats as equal to the empty
        // parent in the table.
        EXPECT_EQ(entity->superentity() ? entity->superentity()->name() : QString(), QString::fromLatin1(entry.parent));
        EXPECT_EQ(entity->isAbstract(), entry.isAbstract) << entry.entity;
    }
    // Makes the table complete: the loop finds missing entities, and this count finds additional
    // ones. A new entity needs a line above.
    EXPECT_EQ(model->entities().size(), qsizetype(std::size(entities)));
    // The version is written into the file: it is there when the store opens again.
    close();
    open();
    EXPECT_EQ(store->metadata().value(platform::PersistentStore::StoreModelVersionIdentifiersKey).toStringList(),
              QStringList{QStringLiteral("TrackNetwork 2")});
}

TEST_F(TNModelDescriptionTest, theStoreFileCarriesTheLookupIndexesAndChecksClean)
{
    // A command of the sqlite3 shell, not SQL; it prints the statements that created the tables
    // and indexes.
    const QString schema = sqlite(QStringLiteral(".schema"));
    // The column order is part of the check, since an index serves a search by its leading column.
    // For the last entry only the name is compared, and its columns are left open.
    for (const char *index : {
             "CREATE UNIQUE INDEX \"Z_TNRegion_IDX_regionLongitude_i_regionLatitude_i\" ON \"TNRegion\" "
             "(\"regionLongitude_i\", \"regionLatitude_i\")",
             "CREATE UNIQUE INDEX \"Z_TNSettings_IDX_key_category\" ON \"TNSettings\" (\"key\", \"category\")",
             "CREATE INDEX \"Z_TNLocation_IDX_latitude_i_longitude_i\" ON \"TNLocation\" (\"latitude_i\", \"longitude_i\")",
             "CREATE INDEX \"Z_TNLocation_identifierHash\"",
         })
        EXPECT_TRUE(schema.contains(QString::fromLatin1(index))) << index;
    EXPECT_EQ(sqlite(QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
}

TEST_F(TNModelDescriptionTest, coursesRegionsAndCollectionsOfPathsAndRoutesComeBackFromTheFile)
{
    auto path = insert(QStringLiteral("TNPath"), {{QStringLiteral("identifier"), QStringLiteral("TNPath_1")}});
    auto pathCourse = insert(QStringLiteral("TNPathCourse"));
    path->setValueForKey(platform::toVariant(pathCourse), QStringLiteral("course"));
    auto route = insert(QStringLiteral("TNRoute"), {{QStringLiteral("identifier"), QStringLiteral("TNRoute_1")}});
    auto routeCourse = insert(QStringLiteral("TNRouteCourse"));
    // Courses and via points use the same entity through two different relationships, each with an
    // inverse of its own. Two separate objects show that they are not mixed up.
    auto viaPoints = insert(QStringLiteral("TNRouteCourse"));
    route->setValueForKey(platform::toVariant(routeCourse), QStringLiteral("course"));
    route->setValueForKey(platform::toVariant(viaPoints), QStringLiteral("transitLocations_i"));
    auto tile = insert(QStringLiteral("TNRegion"), {{QStringLiteral("regionLongitude_i"), 4096}, {QStringLiteral("regionLatitude_i"), 4095}});
    // Set from the tile's side only; the regions of the path and the route are expected to follow
    // as the inverse.
    tile->addObjects({path}, QStringLiteral("paths"));
    tile->addObjects({route}, QStringLiteral("routes"));
    auto first = insert(QStringLiteral("TNCollection"), {{QStringLiteral("identifier"), QStringLiteral("c1")}});
    auto second = insert(QStringLiteral("TNCollection"), {{QStringLiteral("identifier"), QStringLiteral("c2")}});
    // Given in the opposite order of their creation, so a list that came back sorted by age or
    // identifier would be noticed.
    route->setValueForKey(platform::toVariant(platform::ManagedObjectList{second, first}), QStringLiteral("collections"));
    ASSERT_TRUE(context->save());
    // Forces everything below to come from the file. The objects made above are not used again.
    context->reset();

    // Returns null unless exactly one object is found, so a duplicate fails the assertion just as
    // a missing one does.
    auto fetchOne = [&](const QString &entity) {
        const auto found = context->fetchObjects(platform::FetchRequest(entity));
        return found.size() == 1 ? found.first() : nullptr;
    };
    auto readPath = fetchOne(QStringLiteral("TNPath"));
    auto readRoute = fetchOne(QStringLiteral("TNRoute"));
    ASSERT_TRUE(readPath && readRoute);
    // Follows a to-one relationship. Nesting two calls goes from an object to its course and back,
    // which must end at the same object.
    auto courseOf = [](const platform::ManagedObjectPtr &object, const QString &key) {
        return platform::objectFromVariant<platform::ManagedObject>(object->valueForKey(key));
    };
    ASSERT_TRUE(courseOf(readPath, QStringLiteral("course")));
    EXPECT_EQ(courseOf(readPath, QStringLiteral("course"))->entity()->name(), QStringLiteral("TNPathCourse"));
    EXPECT_EQ(courseOf(courseOf(readPath, QStringLiteral("course")), QStringLiteral("belongsToPath")), readPath);
    ASSERT_TRUE(courseOf(readRoute, QStringLiteral("course")));
    EXPECT_EQ(courseOf(readRoute, QStringLiteral("course"))->entity()->name(), QStringLiteral("TNRouteCourse"));
    EXPECT_EQ(courseOf(courseOf(readRoute, QStringLiteral("transitLocations_i")), QStringLiteral("belongsToTransitLocations")),
              readRoute);
    EXPECT_EQ(readPath->objectsForKey(QStringLiteral("regions")).size(), 1);
    EXPECT_EQ(readRoute->objectsForKey(QStringLiteral("regions")).size(), 1);
    QStringList collections;
    for (const auto &collection : readRoute->objectsForKey(QStringLiteral("collections")))
        collections << collection->valueForKey(QStringLiteral("identifier")).toString();
    // Equal to the order given before the save: the relationship is an ordered one.
    EXPECT_EQ(collections, (QStringList{"c2", "c1"}));
    EXPECT_EQ(sqlite(QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
}

TEST_F(TNModelDescriptionTest, aSecondRegionOfOneTileIsRefused)
{
    // Saved first, so that its row is in the file when the second context tries to add the same
    // tile.
    insert(QStringLiteral("TNRegion"), {{QStringLiteral("regionLongitude_i"), 0}, {QStringLiteral("regionLatitude_i"), 8191}});
    ASSERT_TRUE(context->save());
    // A separate context does not hold the first region, so the insert itself goes through and the
    // clash appears at the save, where the unique index on both tile numbers refuses the row.
    auto other = newContext();
    insert(QStringLiteral("TNRegion"), {{QStringLiteral("regionLongitude_i"), 0}, {QStringLiteral("regionLatitude_i"), 8191}}, other);
    platform::Error error;
    EXPECT_FALSE(other->save(&error));
    EXPECT_TRUE(error);
    // Counted in the file: the refused save has left one row behind, the original.
    EXPECT_EQ(sqlite(QStringLiteral("SELECT count(*) FROM TNRegion")), QStringLiteral("1"));
}

} // namespace TNModelDescriptionTests
