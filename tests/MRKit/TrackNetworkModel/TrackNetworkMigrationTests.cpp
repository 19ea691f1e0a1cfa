// The data migration over store files built here the way older versions of the program left
// them: version-dependent steps by the stored data version, the per-route repairs, and what the
// run leaves behind (version 9, the run's date, a saved and sound file, no undo).

#include "TNStoreFixture.h"

#include "TestSupport.h"

#include "TNCollection.h"
#include "TNLandmark.h"
#include "TNLocation.h"
#include "TNPath.h"
#include "TNRoute.h"
#include "TNTransitLocation.h"
#include "TrackNetworkMigration.h"

#include "Platform/Store/FetchRequest.h"

#include <optional>

namespace TrackNetworkMigrationTests {

using platform::Location;

// Only the position differs between the locations of these tests.
Location at(double latitude, double longitude)
{
    return Location({latitude, longitude}, 400, 5, 3, std::nullopt);
}

// The settings category that holds the stored version and the date of the last run. The queries on
// TNSettings spell the same name out.
const QString Category = QStringLiteral("migration");

class TrackNetworkMigrationTest : public TNStoreFixture
{
protected:
    // The title repeats the identifier, so a route can still be found by title after the file was
    // opened again, even if the run gave it another identifier. The course is a straight line of
    // two points, 0.01° northwards.
    std::shared_ptr<TNRoute> addRoute(const QString &identifier, double latitude)
    {
        auto route = manager->addRoute();
        route->setIdentifier(identifier);
        route->setTitle(identifier);
        route->setCourseLocations({at(latitude, 8.0), at(latitude + 0.01, 8.0)});
        return route;
    }

    // Saves what the test built and opens the file again, as the next launch does.
    void saveAndReopen()
    {
        platform::Error error;
        // Pending changes are processed first so that the save sees them. A save that answers
        // false without an error is accepted as well, which a test with nothing to save relies on.
        // The assertion ends only this helper, not the calling test.
        context->processPendingChanges();
        ASSERT_TRUE(manager->save(&error) || !error) << error.description().toStdString();
        // From here on the tests look their objects up again by title or identifier; the pointers
        // they made before belong to the store that was closed.
        close();
        open();
    }

    // Runs the migration to its end; answers the error of the run.
    platform::Error migrate()
    {
        // Held in a member because the run goes on in later turns of the main loop, and because
        // the tests read its results afterwards.
        migration = std::make_shared<TrackNetworkMigration>();
        migration->setModelManager(manager);
        // The optional keeps two states apart: no value means the run has not ended, while an
        // empty error inside it means the run ended well.
        std::optional<platform::Error> result;
        migration->migrate([&](const platform::Error &error) { result = error; });
        EXPECT_TRUE(moraveltest::runMainLoopUntil([&] { return result.has_value(); }, 20000));
        // If the run never reports its end, the helper answers an error of its own, so a caller's
        // EXPECT_FALSE(migrate()) fails instead of taking silence for success.
        return result.value_or(platform::Error::withDescription(QStringLiteral("test"), 1, QStringLiteral("no end")));
    }

    // The manager's list is cast object by object, and whatever is no landmark is skipped. The
    // first match is returned, or null if there is none.
    std::shared_ptr<TNLandmark> landmarkTitled(const QString &title)
    {
        for (const auto &object : manager->allLandmarks())
            if (auto landmark = std::dynamic_pointer_cast<TNLandmark>(object); landmark && landmark->title() == title)
                return landmark;
        return nullptr;
    }

    // Looks up by title since the identifier is among the things a run may change. With equal
    // titles the first route found is returned, so a test that compares two routes has to title
    // them differently.
    std::shared_ptr<TNRoute> routeTitled(const QString &title)
    {
        for (const auto &route : manager->allPrimitiveRoutes())
            if (route->title() == title)
                return route;
        return nullptr;
    }

    // Null is a useful answer here: the version test reads it as proof that an old system
    // collection was removed.
    std::shared_ptr<TNCollection> collectionTitled(const QString &title)
    {
        for (const auto &collection : manager->allCollections())
            if (collection->title() == title)
                return collection;
        return nullptr;
    }

    // The undo manager clears its history in the turn after the run asked it to (it groups by
    // turns of the main loop); nothing may be left then.
    bool nothingToUndo()
    {
        // Asking once right after the run could come too early, so the main loop is turned until
        // the history is empty or the time is up.
        return moraveltest::runMainLoopUntil([&] { return !undoManager->canUndo(); }, 2000);
    }

    std::shared_ptr<TrackNetworkMigration> migration;
};

// ---- Steps by stored version ----

// What each step finds in a store of an older layout.
struct VersionCase
{
    // The version in the store before the run. The five flags that follow stand for steps 1 to 5
    // in that order, each telling whether the step still has to run.
    qint64 storedVersion; // nothing stored for 0
    bool plainLocationRemoved;
    bool landmarkGivenIdentifier;
    bool deletionRecordRemoved;
    bool systemCollectionsReset;
    bool toponymMoved;
};

class TrackNetworkMigrationVersionTest : public TrackNetworkMigrationTest,
                                         public ::testing::WithParamInterface<VersionCase>
{
};

TEST_P(TrackNetworkMigrationVersionTest, runsTheStepsTheStoredVersionStillNeedsAndEndsAtNine)
{
    // One store is built with something for each step to find, whatever the parameter. Only the
    // stored version differs, so differences in the outcome come from the choice of steps alone.
    const VersionCase expected = GetParam();
    if (expected.storedVersion > 0)
        manager->setInteger(expected.storedVersion, TrackNetworkMigration::VersionKey, Category);

    // Step 1: a plain location without paths, one that ends a path, and a landmark on its own.
    auto lonely = manager->addLocationAtCoordinate({47.30, 8.50});
    lonely->setTitle(QStringLiteral("lonely"));
    // The two ends of this path are plain locations like the lonely one, but they are in use, so
    // step 1 has to leave them.
    ASSERT_TRUE(manager->addPathWithCourseLocations({at(47.40, 8.50), at(47.41, 8.50)}));
    auto summit = manager->addLandmarkAtCoordinate({47.35, 8.49});
    summit->setTitle(QStringLiteral("summit"));
    // Step 2: a landmark without identifier.
    auto nameless = manager->addLandmarkAtCoordinate({47.36, 8.49});
    nameless->setTitle(QStringLiteral("nameless"));
    // Emptied explicitly after the landmark was made, so the step finds none whatever the landmark
    // was given on creation.
    nameless->setIdentifier(QString());
    // Step 3: deletion records with and without identifier.
    insert(QStringLiteral("TNDeletedObject"), {{QStringLiteral("identifier"), QStringLiteral("TNRoute_gone")},
                                               {QStringLiteral("objectEntity"), QStringLiteral("TNRoute")}});
    // Differs from the record above only in lacking an identifier, which is what decides whether
    // step 3 removes it.
    insert(QStringLiteral("TNDeletedObject"), {{QStringLiteral("objectEntity"), QStringLiteral("TNRoute")}});
    // Step 4: the system collections of the time, one only marked in its additional properties,
    // and a collection of the user's.
    manager->allCollections();
    // The flagged collection of the time carries a mark that a collection made anew lacks.
    manager->flaggedCollection()->setComment(QStringLiteral("made by an older version"));
    auto marked = manager->addCollection();
    marked->setTitle(QStringLiteral("old system"));
    marked->setAdditionalProperties({{QStringLiteral("isSystem"), true}});
    auto mine = manager->addCollection();
    mine->setTitle(QStringLiteral("mine"));
    // Step 5: toponyms in the additional properties of a landmark and of a route.
    summit->setAdditionalProperties({{QStringLiteral("toponym"), QStringLiteral("Uetliberg")}});
    auto ridge = addRoute(QStringLiteral("TNRoute_ridge"), 47.0);
    ridge->setAdditionalProperties({{QStringLiteral("toponym"), QStringLiteral("Albis")}});
    // A flagged and imported route: the system collections made anew still hold it.
    auto imported = addRoute(QStringLiteral("TNRoute_imported"), 47.2);
    // The flag and the membership are set separately: the flag is what the predicate of a dynamic
    // collection can select by, while the import collection knows the route only by having been
    // given it.
    imported->setFlagged(true);
    manager->flaggedCollection()->addRoutesFromArray({imported});
    manager->importCollection()->addRoutesFromArray({imported});
    saveAndReopen();

    const platform::Error error = migrate();
    EXPECT_FALSE(error) << error.description().toStdString();
    const auto &results = migration->results();
    // The results keep the version found at the start, not the 9 written at the end.
    EXPECT_EQ(results.storedVersion, expected.storedVersion);

    // Landmarks are never taken for plain locations, whatever the version.
    EXPECT_TRUE(landmarkTitled(QStringLiteral("summit")));
    // Asserted and not just expected, because the landmark is dereferenced below.
    ASSERT_TRUE(landmarkTitled(QStringLiteral("nameless")));
    EXPECT_EQ(manager->countOfLandmarks(), 2);
    bool lonelyThere = false;
    for (const auto &location : manager->allLocations())
        lonelyThere = lonelyThere || location->title() == QStringLiteral("lonely");
    EXPECT_EQ(lonelyThere, !expected.plainLocationRemoved);
    // The lonely location, two path ends and two landmarks make five; without the lonely one four
    // remain. The courses of the two routes add nothing to this count.
    EXPECT_EQ(manager->allLocations().size(), expected.plainLocationRemoved ? 4 : 5); // two path ends, two landmarks

    // Two checks on one string: a step that ran gives an identifier with the landmark prefix, and
    // one that did not run leaves it empty. Nothing in between is accepted.
    const QString namelessIdentifier = landmarkTitled(QStringLiteral("nameless"))->identifier();
    EXPECT_EQ(namelessIdentifier.startsWith(QStringLiteral("TNLandmark_")), expected.landmarkGivenIdentifier);
    EXPECT_EQ(namelessIdentifier.isEmpty(), !expected.landmarkGivenIdentifier);

    EXPECT_EQ(sqlite(QStringLiteral("SELECT count(*) FROM TNDeletedObject")), expected.deletionRecordRemoved ? "1" : "2");
    // The record with an identifier has to outlive each version's steps, since it is what still
    // tells of the deleted route.
    EXPECT_EQ(manager->deletedObjectsIDsOfEntity(QStringLiteral("TNRoute"), std::nullopt).count(QStringLiteral("TNRoute_gone")), 1);

    EXPECT_EQ(collectionTitled(QStringLiteral("old system")) == nullptr, expected.systemCollectionsReset);
    EXPECT_TRUE(collectionTitled(QStringLiteral("mine")));
    EXPECT_EQ(manager->flaggedCollection()->comment().isEmpty(), expected.systemCollectionsReset);
    // Unassigned, import and flagged, made anew, each once.
    for (const QString &identifier : {TrackNetworkModelManager::UnassignedCollectionIdentifier,
                                      TrackNetworkModelManager::ImportCollectionIdentifier,
                                      TrackNetworkModelManager::FlaggedCollectionIdentifier}) {
        SCOPED_TRACE(identifier.toStdString());
        // Counted in the table itself, because a look-up by identifier returns one collection and
        // would not show a second with the same identifier.
        EXPECT_EQ(sqlite(QStringLiteral("SELECT count(*) FROM TNCollection WHERE identifier = '%1'").arg(identifier)), "1");
    }

    // Made anew or kept, the dynamic ones hold exactly the routes their predicates select.
    for (const auto &collection : {manager->unassignedCollection(), manager->flaggedCollection()}) {
        SCOPED_TRACE(collection->identifier().toStdString());
        // Evaluates the predicate anew on each route and compares the outcome with the stored
        // members. A collection made anew but not filled, or filled twice, would differ.
        QStringList selected;
        for (const auto &each : manager->allRoutes())
            if (collection->predicate()->evaluateWithObject(platform::toVariant(each)))
                selected << each->identifier();
        QStringList members;
        for (const auto &each : collection->routes())
            members << each->identifier();
        selected.sort();
        members.sort();
        // Two empty lists would be equal as well, so there has to be at least one member. Both
        // lists were sorted, as the order of routes is not part of the promise.
        EXPECT_FALSE(members.isEmpty());
        EXPECT_EQ(members, selected);
    }

    const auto flaggedRoute = manager->routeWithIdentifier(QStringLiteral("TNRoute_imported"));
    ASSERT_TRUE(flaggedRoute);
    EXPECT_TRUE(manager->flaggedCollection()->routes().contains(flaggedRoute));
    EXPECT_TRUE(manager->importCollection()->routes().contains(flaggedRoute));

    const auto landmark = landmarkTitled(QStringLiteral("summit"));
    const auto route = routeTitled(QStringLiteral("TNRoute_ridge"));
    ASSERT_TRUE(route);
    // A null and an empty QString compare equal, so an unmoved toponym passes in either form.
    EXPECT_EQ(landmark->toponym(), expected.toponymMoved ? QStringLiteral("Uetliberg") : QString());
    EXPECT_EQ(route->toponym(), expected.toponymMoved ? QStringLiteral("Albis") : QString());
    // The toponym is moved, not copied: the old entry has to be gone exactly when the new field is
    // filled.
    EXPECT_EQ(landmark->additionalProperties().contains(QStringLiteral("toponym")), !expected.toponymMoved);
    EXPECT_EQ(route->additionalProperties().contains(QStringLiteral("toponym")), !expected.toponymMoved);

    // The end of every run: version 9 and the run's date saved, nothing to undo, a sound file.
    EXPECT_EQ(sqlite(QStringLiteral("SELECT count(*) FROM TNSettings WHERE category = 'migration'")), "2");
    EXPECT_FALSE(context->hasChanges());
    EXPECT_TRUE(nothingToUndo());
    // Opening the file again makes the next checks read what was saved rather than what the
    // manager still holds in memory.
    close();
    open();
    EXPECT_EQ(manager->integerForKey(TrackNetworkMigration::VersionKey, Category), 9);
    const auto lastDate = manager->dateForKey(TrackNetworkMigration::LastDateKey, Category);
    ASSERT_TRUE(lastDate);
    // The run sets the current date, so it may lie no more than a minute from now.
    EXPECT_LE(qAbs(lastDate->timeIntervalSinceReferenceDate() - platform::Date::now().timeIntervalSinceReferenceDate()), 60);
    EXPECT_EQ(sqlite(QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
}

// From version 0 all five steps run; from 4 the deletion records, system collections and toponyms
// are still due; from 8 only the system collections; from 9 nothing. The steps do not simply
// follow each other by number: at 8 step 4 runs while step 5 does not.
INSTANTIATE_TEST_SUITE_P(StoredVersions, TrackNetworkMigrationVersionTest,
                         ::testing::Values(VersionCase{0, true, true, true, true, true},
                                           VersionCase{4, false, false, true, true, true},
                                           VersionCase{8, false, false, false, true, false},
                                           VersionCase{9, false, false, false, false, false}));

// ---- Route repairs ----

TEST_F(TrackNetworkMigrationTest, theFirstRouteKeepsADuplicateIdentifierAndTheSecondGetsANewOneThatLooksUpFindIt)
{
    auto first = addRoute(QStringLiteral("TNRoute_twice"), 47.0);
    auto second = addRoute(QStringLiteral("TNRoute_twice"), 47.1);
    // The identifiers are the same on purpose, so from here on the titles are the only way to tell
    // the two routes apart.
    second->setTitle(QStringLiteral("second"));
    first->setTitle(QStringLiteral("first"));
    saveAndReopen();
    // Confirms that the duplicate really reached the file. Otherwise the test could pass without
    // the repair having had anything to do.
    ASSERT_EQ(sqlite(QStringLiteral("SELECT count(*) FROM TNAbstractPath WHERE identifier = 'TNRoute_twice'")), "2");

    EXPECT_FALSE(migrate());
    const auto kept = routeTitled(QStringLiteral("first"));
    const auto renamed = routeTitled(QStringLiteral("second"));
    ASSERT_TRUE(kept && renamed);
    EXPECT_EQ(kept->identifier(), QStringLiteral("TNRoute_twice"));
    EXPECT_NE(renamed->identifier(), QStringLiteral("TNRoute_twice"));
    EXPECT_TRUE(renamed->identifier().startsWith(QStringLiteral("TNRoute_")));
    // The new identifier must be usable for look-ups too and lead to this very object, not only be
    // stored in the route.
    EXPECT_EQ(manager->routeWithIdentifier(renamed->identifier()), renamed);
    EXPECT_EQ(migration->results().identifiersReplaced, 1);
    // Counting distinct identifiers shows that the replacement does not collide with the one that
    // was kept.
    EXPECT_EQ(sqlite(QStringLiteral("SELECT count(DISTINCT identifier) FROM TNAbstractPath WHERE identifier LIKE 'TNRoute_%'")),
              "2");
}

TEST_F(TrackNetworkMigrationTest, anEditLeftWholeLosesOnlyItsMarkAndOneWithASingleViaPointGoesWithItsCourse)
{
    auto whole = addRoute(QStringLiteral("TNRoute_whole"), 47.0);
    // Two via points make a start and an end, so this edit can be kept. The broken route below has
    // one, which is too few.
    whole->setTransitLocations({TNTransitLocation::transitLocationWithCoordinate({47.0, 8.0}, 1),
                                TNTransitLocation::transitLocationWithCoordinate({47.01, 8.0}, 1)});
    whole->setEditing(true);
    auto broken = addRoute(QStringLiteral("TNRoute_broken"), 47.2);
    broken->setTransitLocations({TNTransitLocation::transitLocationWithCoordinate({47.2, 8.0}, 1)});
    broken->setEditing(true);
    addRoute(QStringLiteral("TNRoute_plain"), 47.4);
    saveAndReopen();
    // Taken after reopening and before the run. The table also holds rows that belong to via
    // points, so the test compares the difference and not a fixed number.
    const int coursesBefore = sqlite(QStringLiteral("SELECT count(*) FROM TNRouteCourse")).toInt();

    EXPECT_FALSE(migrate());
    const auto kept = manager->routeWithIdentifier(QStringLiteral("TNRoute_whole"));
    ASSERT_TRUE(kept);
    EXPECT_FALSE(kept->isEditing());
    EXPECT_EQ(kept->transitLocations().size(), 2);
    EXPECT_FALSE(manager->routeWithIdentifier(QStringLiteral("TNRoute_broken")));
    EXPECT_TRUE(manager->routeWithIdentifier(QStringLiteral("TNRoute_plain")));
    EXPECT_EQ(migration->results().routesRemoved, 1);
    // Counts the whole route only. The broken one was marked as well but is counted as removed,
    // and the plain one was never marked.
    EXPECT_EQ(migration->results().editingMarksCleared, 1);
    // The broken route's course went with it; no row is left without its route.
    EXPECT_EQ(sqlite(QStringLiteral("SELECT count(*) FROM TNRouteCourse")).toInt(), coursesBefore - 1);
    // A row belongs either to a route's course or to its via points. With both references empty it
    // would be left over from a deleted route.
    EXPECT_EQ(sqlite(QStringLiteral("SELECT count(*) FROM TNRouteCourse WHERE belongsToCourse IS NULL AND "
                                    "belongsToTransitLocations IS NULL")),
              "0");
    // The deletion is no step the user can undo.
    EXPECT_TRUE(nothingToUndo());
}

TEST_F(TrackNetworkMigrationTest, ratingsBelowOneAndTheRetiredActivityAreRepairedOnlyOnRoutesUnchangedSinceTheLastRun)
{
    const platform::Date lastRun = platform::Date::fromTimeIntervalSince1970(1577836800); // 2020-01-01
    const platform::Date older = platform::Date::fromTimeIntervalSince1970(1420070400);   // 2015-01-01
    // With version 9 stored, none of the version-dependent steps are due, so what changes in the
    // run comes from the repairs made route by route.
    manager->setInteger(9, TrackNetworkMigration::VersionKey, Category);
    manager->setDate(lastRun, TrackNetworkMigration::LastDateKey, Category);
    struct Case
    {
        const char *title;
        QVariant rating;
        bool changedSinceLastRun;
        QVariant expectedRating;
    };
    // The limit itself is a valid rating: 0.5 is removed, 1.0 stays. The last row has the same 0.5
    // but was modified after the last run, so it must come through untouched.
    const QList<Case> cases{
        {"half", 0.5, false, QVariant()},
        {"one", 1.0, false, 1.0},
        {"four", 4.0, false, 4.0},
        {"half, edited since", 0.5, true, 0.5},
    };
    double latitude = 47.0;
    for (const Case &each : cases) {
        // The latitude grows by 0.05° per route, 47.05°, 47.10° and on, which keeps the courses
        // apart.
        auto route = addRoute(QString::fromUtf8(each.title), latitude += 0.05);
        route->setRating(each.rating);
        route->setActivityType(qint64(100));
        // Set last, so none of the setters above can replace the date. It decides the case: 2015
        // lies before the last run in 2020, now lies after it.
        route->setModificationDate(each.changedSinceLastRun ? platform::Date::now() : older);
    }
    saveAndReopen();

    EXPECT_FALSE(migrate());
    for (const Case &each : cases) {
        SCOPED_TRACE(each.title);
        const auto route = routeTitled(QString::fromUtf8(each.title));
        ASSERT_TRUE(route);
        // A missing rating may come back as an invalid or as a null variant; both count as none.
        EXPECT_EQ(route->rating().isValid() && !route->rating().isNull(), each.expectedRating.isValid());
        if (each.expectedRating.isValid()) {
            EXPECT_DOUBLE_EQ(route->rating().toDouble(), each.expectedRating.toDouble());
        }
        // The retired activity 100 becomes 12 on the three unchanged routes, whatever their
        // rating, and stays 100 on the edited one.
        EXPECT_EQ(route->activityType().toLongLong(), each.changedSinceLastRun ? 100 : 12);
    }
    // Of the two ratings of 0.5 only the one on the unchanged route is counted.
    EXPECT_EQ(migration->results().ratingsRemoved, 1);
}

TEST_F(TrackNetworkMigrationTest, anOlderCollectionNameJoinsTheCollectionOfThatNameMadeOnceWhenMissing)
{
    manager->setInteger(9, TrackNetworkMigration::VersionKey, Category);
    auto hills = manager->addCollection();
    // The identifier is derived from the title, as it is in the look-ups after the run. That is
    // how an existing collection is recognised, so one with another identifier would not serve
    // this case.
    hills->setIdentifier(TNCollection::identifierFromTitleString(QStringLiteral("Hills")));
    hills->setTitle(QStringLiteral("Hills"));
    auto a = addRoute(QStringLiteral("TNRoute_a"), 47.0);
    a->setCollection(QStringLiteral("Alps"));
    auto b = addRoute(QStringLiteral("TNRoute_b"), 47.1);
    b->setCollection(QStringLiteral("Alps"));
    auto c = addRoute(QStringLiteral("TNRoute_c"), 47.2);
    c->setCollection(QStringLiteral("Hills"));
    saveAndReopen();
    // Counted before the run, to show that exactly one collection is added: "Alps" is made for the
    // first route and reused for the second, and "Hills" exists already.
    const qint64 collectionsBefore = manager->countOfCollections();

    EXPECT_FALSE(migrate());
    const auto alps = manager->collectionWithIdentifier(TNCollection::identifierFromTitleString(QStringLiteral("Alps")));
    ASSERT_TRUE(alps);
    EXPECT_EQ(alps->title(), QStringLiteral("Alps"));
    EXPECT_EQ(alps->routes().size(), 2);
    const auto reused = manager->collectionWithIdentifier(TNCollection::identifierFromTitleString(QStringLiteral("Hills")));
    ASSERT_TRUE(reused);
    EXPECT_EQ(reused->routes().size(), 1);
    EXPECT_EQ(manager->countOfCollections(), collectionsBefore + 1);
    // The old name is emptied once the route has joined its collection, so membership is recorded
    // in one place.
    for (const QString &identifier : {QStringLiteral("TNRoute_a"), QStringLiteral("TNRoute_b"), QStringLiteral("TNRoute_c")})
        EXPECT_TRUE(manager->routeWithIdentifier(identifier)->collection().isEmpty());
    // Counts routes moved, not collections made: two into "Alps" and one into "Hills".
    EXPECT_EQ(migration->results().collectionsMigrated, 3);
}

TEST_F(TrackNetworkMigrationTest, missingDatesAreFilledAndADurationThatIsNoNumberIsDropped)
{
    manager->setInteger(9, TrackNetworkMigration::VersionKey, Category);
    addRoute(QStringLiteral("TNRoute_undated"), 47.0);
    addRoute(QStringLiteral("TNRoute_text"), 47.1);
    saveAndReopen();
    // The rows are changed behind the manager's back, so the store is closed first and opened
    // afterwards; no object loaded earlier can then hide or overwrite the new values. SQLite keeps
    // a text that is no number as text even in a number column, which is how such a duration can
    // be stored at all.
    close();
    sqlite(QStringLiteral("UPDATE TNAbstractPath SET creationDate = NULL, modificationDate = NULL WHERE identifier = "
                          "'TNRoute_undated'; UPDATE TNAbstractPath SET duration = 'about an hour' WHERE identifier = "
                          "'TNRoute_text'"));
    open();

    EXPECT_FALSE(migrate());
    const auto undated = manager->routeWithIdentifier(QStringLiteral("TNRoute_undated"));
    ASSERT_TRUE(undated);
    EXPECT_TRUE(undated->modificationDate());
    EXPECT_TRUE(undated->creationDate());
    EXPECT_EQ(sqlite(QStringLiteral("SELECT count(*) FROM TNAbstractPath WHERE creationDate IS NULL OR modificationDate IS NULL")),
              "0");
    // The text is gone; whatever reads the duration later computes a number again.
    EXPECT_NE(sqlite(QStringLiteral("SELECT typeof(duration) FROM TNAbstractPath WHERE identifier = 'TNRoute_text'")),
              "text");
}

// ---- The walk ----

TEST_F(TrackNetworkMigrationTest, routesAreRepairedInLaterTurnsOfTheMainLoopAndARouteDeletedMeanwhileIsLeftAlone)
{
    manager->setInteger(9, TrackNetworkMigration::VersionKey, Category);
    for (int i = 0; i < 3; ++i)
        addRoute(QStringLiteral("TNRoute_%1").arg(i), 47.0 + 0.1 * i);
    saveAndReopen();

    migration = std::make_shared<TrackNetworkMigration>();
    migration->setModelManager(manager);
    std::optional<platform::Error> result;
    // The call returns before the first route is visited and the completion comes later, which
    // leaves the test a moment to change the store in between.
    migration->migrate([&](const platform::Error &error) { result = error; });
    // Nothing of the walk ran yet: the windows get the main loop between routes.
    EXPECT_FALSE(result);
    EXPECT_EQ(migration->results().routesVisited, 0);
    // Deletes a route the run would still have come to. It must be passed over without an error,
    // so two of the three routes are visited in the end.
    manager->deleteRoute(manager->routeWithIdentifier(QStringLiteral("TNRoute_1")));
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return result.has_value(); }));
    // Reads the error inside the optional, not whether there is one; the line before has already
    // made sure of that.
    EXPECT_FALSE(*result);
    EXPECT_EQ(migration->results().routesVisited, 2);
    EXPECT_EQ(manager->integerForKey(TrackNetworkMigration::VersionKey, Category), 9);
}

TEST_F(TrackNetworkMigrationTest, withoutRoutesTheRunStillStoresItsVersionAndSavesOnceTheReportsAreHandled)
{
    // Nothing was built, so there may be nothing to save. No version is stored either, so the run
    // begins at 0 with all its steps.
    saveAndReopen();
    migration = std::make_shared<TrackNetworkMigration>();
    migration->setModelManager(manager);
    std::optional<platform::Error> result;
    migration->migrate([&](const platform::Error &error) { result = error; });
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return result.has_value(); }));
    EXPECT_FALSE(*result);
    EXPECT_EQ(manager->integerForKey(TrackNetworkMigration::VersionKey, Category), 9);
    // The system collections the run made were saved with it, and nothing is left to do.
    EXPECT_EQ(sqlite(QStringLiteral("SELECT count(*) FROM TNCollection")), "3");
    // Gives work queued behind the completion the chance to run, so that a change made late would
    // show in the next check.
    moraveltest::runMainLoopFor(50);
    EXPECT_FALSE(context->hasChanges());
    EXPECT_TRUE(nothingToUndo());
}

} // namespace TrackNetworkMigrationTests
