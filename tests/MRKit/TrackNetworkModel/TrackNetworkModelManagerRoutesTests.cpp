// The manager's routes, landmarks, deletion records and collections.

#include "TNStoreFixture.h"

#include "OutputCapture.h"

#include "HVStringLocalizer.h"
#include "TNCollection.h"
#include "TNLandmark.h"
#include "TNPath.h"
#include "TNRoute.h"

#include "Platform/Foundation/KeyValueObserver.h"
#include "Platform/Store/FetchRequest.h"

#include <QCoreApplication>

#include <sqlite3.h>

#include <atomic>
#include <cmath>

namespace TrackNetworkModelManagerRoutesTests {

using platform::Location;
using Routes = QList<std::shared_ptr<TNRoute>>;
using Collections = QList<std::shared_ptr<TNCollection>>;

// Points made here differ in latitude and longitude only; the other values are the same for each,
// so tests turn on the place alone.
Location at(double latitude, double longitude)
{
    return Location({latitude, longitude}, 400, 5, 3, std::nullopt);
}

class TrackNetworkModelManagerRoutesTest : public TNStoreFixture
{
protected:
    // Makes a route with a two-point course running 0.01 degrees north along longitude 8.0, which
    // is enough for it to be listed. The identifier doubles as the title, so a test can recognise
    // the route by either.
    std::shared_ptr<TNRoute> route(const QString &identifier, double latitude = 47.0)
    {
        auto made = manager->addRoute();
        EXPECT_TRUE(made);
        made->setIdentifier(identifier);
        made->setTitle(identifier);
        made->setCourseLocations({at(latitude, 8.0), at(latitude + 0.01, 8.0)});
        return made;
    }

    // Lets the context report its changes and the manager handle the report.
    void report()
    {
        // Changes reach the manager in two stages: the context first announces what is pending,
        // then queued work runs in the event loop. Several passes are made because work handled in
        // one pass may queue more for the next.
        context->processPendingChanges();
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    QStringList deletionRecords(const QString &entity)
    {
        // Without a date there is no lower limit, so every record of the entity is returned.
        return manager->deletedObjectsIDsOfEntity(entity, std::nullopt);
    }
};

TEST_F(TrackNetworkModelManagerRoutesTest, routesUnderEditOrWithoutCourseAreCountedButNotListed)
{
    // Four routes stand for four states: R1 is complete, R2 is under edit, R3 has via points set
    // and the last is bare. Only R1 is listed, yet all four are counted, and a look-up by
    // identifier still finds R2.
    auto kept = route(QStringLiteral("R1"));
    auto edited = route(QStringLiteral("R2"));
    edited->setEditing(true);
    auto located = route(QStringLiteral("R3"));
    located->setTransitLocations({TNTransitLocation::transitLocationWithCoordinate({47, 8}, 3),
                                  TNTransitLocation::transitLocationWithCoordinate({47.1, 8}, 0)});
    manager->addRoute(); // neither course nor via points: not valid
    EXPECT_EQ(manager->allRoutes(), Routes{kept});
    EXPECT_EQ(manager->countOfRoutes(), 4);
    EXPECT_EQ(manager->allPrimitiveRoutes().size(), 4);
    EXPECT_EQ(manager->routeWithIdentifier(QStringLiteral("R2")), edited);

    // The date limit is exclusive: a route modified at 600000000 is left out for that same moment
    // and returned for 599999999. No date means no limit, but the filter on edited and incomplete
    // routes still applies.
    kept->setModificationDate(platform::Date(600000000));
    EXPECT_EQ(manager->allRoutesModifiedSince(std::nullopt), Routes{kept});
    EXPECT_TRUE(manager->allRoutesModifiedSince(platform::Date(600000000)).isEmpty());
    EXPECT_EQ(manager->allRoutesModifiedSince(platform::Date(599999999)), Routes{kept});
}

TEST_F(TrackNetworkModelManagerRoutesTest, deletingLeavesRecordsExceptForRoutesUnderEdit)
{
    auto first = route(QStringLiteral("R1"));
    auto edited = route(QStringLiteral("R2"));
    edited->setEditing(true);
    manager->deleteRoute(first);
    manager->deleteRoute(edited);
    EXPECT_EQ(deletionRecords(QStringLiteral("TNRoute")), QStringList{QStringLiteral("R1")});
    // The record is found by the identifier of the deleted route and keeps its entity name and
    // title, which can no longer be read from the route itself.
    const auto record = manager->deletedObjectEntryWithIdentifier(QStringLiteral("R1"));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->valueForKey(QStringLiteral("objectEntity")).toString(), QStringLiteral("TNRoute"));
    EXPECT_EQ(record->valueForKey(QStringLiteral("title")).toString(), QStringLiteral("R1"));

    const platform::Date between = platform::Date::now();
    auto later = route(QStringLiteral("R3"));
    manager->deleteRoute(later);
    // Records are stamped now; one made after `between` is strictly later.
    const QStringList since = manager->deletedRouteIDsSince(between);
    EXPECT_TRUE(since.contains(QStringLiteral("R3")));
    EXPECT_FALSE(since.contains(QStringLiteral("R1")) && since.size() == 1);
    // R1 and R3 make two; R2 was under edit when deleted and left no record.
    EXPECT_EQ(manager->deletedRouteIDsSince(std::nullopt).size(), 2);

    // An object without identifier leaves no record.
    auto anonymous = std::dynamic_pointer_cast<TNLandmark>(insert(QStringLiteral("TNLandmark")));
    anonymous->resetIdentifier();
    OutputCapture capture;
    manager->insertDeletionForObject(anonymous);
    EXPECT_TRUE(deletionRecords(QStringLiteral("TNLandmark")).isEmpty());
}

TEST_F(TrackNetworkModelManagerRoutesTest, undoRestoresTheObservationOfRoutes)
{
    // Explicit groups make each undo take back exactly one step. Undoing the addition removes the
    // route, so the manager must stop observing it; undoing a deletion brings the route back, so
    // observation must start again.
    undoManager->beginUndoGrouping();
    auto added = manager->addRoute();
    undoManager->endUndoGrouping();
    ASSERT_TRUE(added);
    EXPECT_TRUE(manager->isObservingRoute(added));
    undoManager->undo();
    EXPECT_FALSE(manager->isObservingRoute(added));

    auto kept = route(QStringLiteral("R1"));
    // Changes from making R1 are reported before the undo stack is cleared. Were they still
    // pending, they could land in the group opened next, and the undo below would take back more
    // than the deletion.
    report();
    undoManager->removeAllActions();
    undoManager->beginUndoGrouping();
    manager->deleteRoute(kept);
    undoManager->endUndoGrouping();
    EXPECT_FALSE(manager->isObservingRoute(kept));
    undoManager->undo();
    EXPECT_TRUE(manager->isObservingRoute(kept));
}

TEST_F(TrackNetworkModelManagerRoutesTest, anObservedRouteFollowsItsCourseIntoTheTiles)
{
    auto moved = route(QStringLiteral("R1"));
    // The first links are asked for by hand. After the course changes below there is no such call,
    // so the new links can come only from the manager's observation of the route.
    manager->updateRegionsForRoute(moved);
    const auto before = moved->objectsForKey(QStringLiteral("regions"));
    ASSERT_FALSE(before.isEmpty());
    // The course moves by a whole degree in both directions. A tile is 360 / 8192 = 0.044 degrees
    // wide, so the old and new tiles lie more than 20 columns apart and can't share a region.
    moved->setCourseLocations({at(46.0, 7.0), at(46.01, 7.0)});
    const auto after = moved->objectsForKey(QStringLiteral("regions"));
    ASSERT_FALSE(after.isEmpty());
    for (const auto &region : after)
        EXPECT_FALSE(before.contains(region));
}

// The steps of SQLite's machine that the statements of every connection opened meanwhile take:
// a statement that walks rows takes steps in proportion to them, one that finds its row through
// an index takes the same few however many rows there are.
class SQLiteStepCount
{
public:
    // SQLite runs the registered function for each connection opened from now on; those already
    // open stay uncounted. The cast is needed because the registration takes a plain void
    // function, though SQLite calls it with the arguments of watch.
    SQLiteStepCount() { sqlite3_auto_extension(reinterpret_cast<void (*)()>(&watch)); }
    // Cancelling takes the same pointer as registering. It affects later connections only: those
    // already watched keep their trace.
    ~SQLiteStepCount() { sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&watch)); }
    // A copy would cancel the one shared registration when it is destroyed, while the first object
    // still relies on it.
    SQLiteStepCount(const SQLiteStepCount &) = delete;
    SQLiteStepCount &operator=(const SQLiteStepCount &) = delete;

    // The total runs on and is never reset, so the cost of a block is the difference around it: a
    // total of 500 before and 620 after gives 120.
    static qint64 during(const std::function<void()> &block)
    {
        const qint64 before = steps.load();
        block();
        return steps.load() - before;
    }

private:
    // Runs inside the opening of a connection. Any result but SQLITE_OK would make that opening
    // fail.
    static int watch(sqlite3 *db, const char **, const sqlite3_api_routines *)
    {
        sqlite3_trace_v2(db, SQLITE_TRACE_PROFILE, &profile, nullptr);
        return SQLITE_OK;
    }
    static int profile(unsigned, void *, void *statement, void *)
    {
        // The profile event comes when a statement finishes. The last argument sets the
        // statement's own counter back to zero; without it, a prepared statement that is run again
        // would have its earlier steps added a second time.
        steps += sqlite3_stmt_status(static_cast<sqlite3_stmt *>(statement), SQLITE_STMTSTATUS_VM_STEP, 1);
        return 0;
    }
    // Static because SQLite calls plain functions that know no object, and atomic so that
    // connections used on different threads can add to it.
    static inline std::atomic<qint64> steps{0};
};

TEST_F(TrackNetworkModelManagerRoutesTest, aRouteLookUpByIdentifierReadsAsMuchAmongManyRoutesAsAmongFew)
{
    // Routes share their table with the paths: the look-up must find its row through the
    // identifier's index, not walk every route of the table (a sync that takes in a thousand
    // routes looks each one up first).
    const SQLiteStepCount count;
    // The save must come before the close, or the new routes would be lost with the context.
    // Reopening also matters for the count: the fixture's first connection was opened before the
    // counter existed, so only a reopened one is watched.
    auto addRoutes = [this](int from, int to) {
        for (int index = from; index < to; ++index)
            route(QStringLiteral("R%1").arg(index), 46.0 + index * 0.001);
        platform::Error error;
        ASSERT_TRUE(manager->save(&error)) << error.localizedDescription().toStdString();
        // A fresh context reads from the store, not from the objects it made.
        close();
        open();
    };
    auto lookUp = [this](const QString &identifier) {
        // Both the fetch of the route and the mere test for its existence are counted, so a table
        // walk in either shows. A failed ASSERT_TRUE leaves just this inner block, and the steps
        // taken so far are still returned.
        return SQLiteStepCount::during([&] {
            const auto found = manager->routeWithIdentifier(identifier);
            ASSERT_TRUE(found);
            EXPECT_EQ(found->identifier(), identifier);
            EXPECT_TRUE(manager->hasObjectWithIdentifier(identifier, TNRoute::entityName()));
        });
    };
    addRoutes(0, 20);
    const qint64 amongFew = lookUp(QStringLiteral("R7"));
    addRoutes(20, 400);
    const qint64 amongMany = lookUp(QStringLiteral("R7"));
    // Without this check a trace that never fired would give 0 on both sides and pass the
    // comparison below.
    EXPECT_GT(amongFew, 0);
    // The margin allows a slightly deeper index: 100 steps among few would permit 125 among many.
    // Walking the table would cost far more, as it holds twenty times as many routes.
    EXPECT_LE(amongMany, amongFew + amongFew / 4) << "among 20 routes: " << amongFew << " steps, among 400: " << amongMany;
    // The second batch ends at R399, so this identifier is just past the last one in use.
    EXPECT_FALSE(manager->routeWithIdentifier(QStringLiteral("R400")));
}

TEST_F(TrackNetworkModelManagerRoutesTest, landmarkBoxesAreThePerimeterPlusTheAccuracy)
{
    auto landmark = manager->addLandmarkAtCoordinate({47.0, 8.0});
    ASSERT_TRUE(landmark);
    // A region whose southern edge lies 80 m north of the landmark: inside the half box of
    // (100 + 80) / 2 m only with an accuracy of at least 60 m.
    const double metre = 1.0 / 111319.49079327357;
    const GeoLocationRegion region{{47.0 + 80 * metre + 0.005, 8.0}, {0.01, 0.01}};
    // The box reaches half of perimeter plus accuracy to each side: 50 m for accuracy 0 and 70 m
    // for 40, both short of the edge at 80 m, but 90 m for 80, which crosses it.
    EXPECT_TRUE(manager->landmarksWithinGeoLocationRegion(region, 0).isEmpty());
    EXPECT_TRUE(manager->landmarksWithinGeoLocationRegion(region, 40).isEmpty());
    EXPECT_EQ(manager->landmarksWithinGeoLocationRegion(region, 80), QList<std::shared_ptr<TNLandmark>>{landmark});
    // The same region with its southern edge only 45 m north, within the 50 m that the perimeter
    // alone gives.
    const GeoLocationRegion touching{{47.0 + 45 * metre + 0.005, 8.0}, {0.01, 0.01}};
    EXPECT_EQ(manager->landmarksWithinGeoLocationRegion(touching, 0), QList<std::shared_ptr<TNLandmark>>{landmark});
}

// Nearby landmarks are looked up through the tiles around the region, not by reading every
// landmark: the answer has to be the one a scan of allLandmarks gives, in that order, across a
// tile border, before and after a save, with a landmark given a wide perimeter in memory.
TEST_F(TrackNetworkModelManagerRoutesTest, nearbyLandmarksAreTheOnesAScanOfEveryLandmarkFinds)
{
    const double metre = 1.0 / 111319.49079327357;
    const double latitude = 46.5;
    // The border between the tile columns 4265 and 4266.
    const double border = 4266.0 / 8192 * 360 - 180;
    // A degree of longitude shrinks with the cosine of the latitude. At 46.5 degrees a metre east
    // takes about 1.45 times as many degrees as a metre north.
    const double eastMetre = metre / std::cos(latitude * M_PI / 180);
    // The reference answer, built from every landmark with no use of tiles. The extent is the full
    // width of the box, so it reaches half of it each way, and the longitude span is widened by
    // each landmark's own latitude.
    auto scan = [&](const GeoLocationRegion &region, double accuracy) {
        QList<std::shared_ptr<TNLandmark>> found;
        for (const auto &object : manager->allLandmarks()) {
            auto landmark = std::dynamic_pointer_cast<TNLandmark>(object);
            const double extent = landmark->perimeter() + accuracy;
            const GeoLocationRegion box{landmark->coordinate(),
                                        {extent * metre, extent * metre / std::cos(landmark->coordinate().latitude * M_PI / 180)}};
            if (GeoLocationRegionIntersects(box, region))
                found << landmark;
        }
        return found;
    };
    // Regions 1 km wide whose eastern edge lies some metres west of the border.
    const double edgesWest[] = {-30, 0, 20, 49, 51, 80, 150, 3000};
    const double accuracies[] = {0, 40, 80};
    int nonEmpty = 0;
    auto everyCase = [&](const char *what) {
        for (const double west : edgesWest)
            for (const double accuracy : accuracies) {
                // The centre lies 500 m west of the wanted edge and the region is 1000 m wide, so
                // its eastern edge falls exactly on `west`. A negative value puts the edge east of
                // the border, and the region then covers both tile columns.
                const GeoLocationRegion region{{latitude, border - (west + 500) * eastMetre}, {0.005, 1000 * eastMetre}};
                const auto expected = scan(region, accuracy);
                // Two empty lists agree as well, so the cases with an answer are counted and
                // checked at the end. Each run has 8 edges times 3 accuracies, 24 cases.
                nonEmpty += expected.isEmpty() ? 0 : 1;
                // A look-up confined to the region's own column would miss some. With accuracy 80
                // the landmark 60 m east of the border has a box reaching 90 - 60 = 30 m west of
                // it, so it meets the region ending 20 m west, although it stands in the next
                // column.
                EXPECT_EQ(manager->landmarksWithinGeoLocationRegion(region, accuracy), expected)
                    << what << ": edge " << west << " m west, accuracy " << accuracy;
            }
    };
    QList<std::shared_ptr<TNLandmark>> landmarks;
    // The size taken modulo 3 sets the landmarks 0, 20 or 40 m north in turn, so they don't all
    // share one latitude.
    for (const double east : {-200.0, -60.0, -10.0, 10.0, 45.0, 60.0, 120.0, 2000.0})
        landmarks << manager->addLandmarkAtCoordinate({latitude + (landmarks.size() % 3) * 20 * metre, border + east * eastMetre});
    ASSERT_EQ(landmarks.size(), 8);
    // Half of 5000 m reaches 2500 - 2000 = 500 m west of the border. This landmark thus belongs to
    // every region but those ending 3000 m west, though it stands far from all of them.
    landmarks.last()->setPerimeter(5000);
    everyCase("unsaved");

    platform::Error error;
    ASSERT_TRUE(manager->save(&error));
    close();
    open();
    // A landmark reads the usual perimeter after a fetch; a wide one is given it again.
    auto far = std::dynamic_pointer_cast<TNLandmark>(manager->landmarkWithIdentifier(landmarks.last()->identifier()));
    ASSERT_TRUE(far);
    far->setPerimeter(5000);
    // These two stay unsaved beside the eight in the store, so the look-up must join both sources
    // and still give the order of allLandmarks.
    manager->addLandmarkAtCoordinate({latitude, border + 30 * eastMetre});
    manager->addLandmarkAtCoordinate({latitude - 40 * metre, border - 30 * eastMetre});
    everyCase("saved and new");
    // The deletion is not saved either: the store still has the row, but the answer must leave it
    // out.
    manager->deleteLandmark(far);
    everyCase("wide one deleted");
    EXPECT_GT(nonEmpty, 20);
}

TEST_F(TrackNetworkModelManagerRoutesTest, aLandmarkIsFoundAmongLocationsOnlyWhenThereIsOne)
{
    // A plain location at the very place asked for is no answer. The landmark added next is about
    // 22 m away, farther than the location but within the 50 m, and is the one returned.
    manager->addLocationAtCoordinate({47.0, 8.0});
    EXPECT_FALSE(manager->landmarkAtCoordinate({47.0, 8.0}, 50));
    auto landmark = manager->addLandmarkAtCoordinate({47.0002, 8.0});
    EXPECT_EQ(manager->landmarkAtCoordinate({47.0, 8.0}, 50), landmark);
    EXPECT_EQ(manager->countOfLandmarks(), 1);
}

// Adding at a free place gives what asking first and then adding gives: a landmark where the place
// is free, none where a location stands within 3 m or the manager is read-only.
TEST_F(TrackNetworkModelManagerRoutesTest, aLandmarkAddedAtAFreePlaceIsTheOneAskingFirstAdds)
{
    manager->addLocationAtCoordinate({47.0, 8.0});
    const struct
    {
        const char *what;
        CLLocationCoordinate2D coordinate;
        bool readOnly;
    } cases[] = {
        {"a free place", {47.01, 8.0}, false},
        {"a location 1 m away", {47.0 + 1.0 / 111'000, 8.0}, false},
        {"a free place while read-only", {47.02, 8.0}, true},
    };
    for (const auto &each : cases) {
        SCOPED_TRACE(each.what);
        if (each.readOnly)
            manager->setReadOnly(true);
        // Asked before adding, because the new landmark would itself occupy the place. The
        // read-only state is tested separately so that the expectation covers both reasons for a
        // refusal.
        const bool asked = manager->canAddLandmarkAtCoordinate(each.coordinate) && !manager->isReadOnly();
        const qint64 before = manager->countOfLandmarks();
        const auto landmark = manager->addLandmarkAtFreeCoordinate(each.coordinate);
        // Writing is allowed again at once, so that the state does not carry over into a case
        // added after this one.
        if (each.readOnly)
            manager->setReadOnly(false);
        EXPECT_EQ(bool(landmark), asked);
        EXPECT_EQ(manager->countOfLandmarks(), before + (asked ? 1 : 0));
        if (landmark) {
            EXPECT_EQ(manager->landmarkAtCoordinate(each.coordinate, 3), landmark);
        }
    }
}

TEST_F(TrackNetworkModelManagerRoutesTest, deletingALandmarkEndingTwoPathsDeletesThePathsFirst)
{
    auto landmark = manager->addLandmarkAtCoordinate({47.0, 8.0});
    auto west = manager->addLocationAtCoordinate({47.0, 7.99});
    auto north = manager->addLocationAtCoordinate({47.01, 8.0});
    ASSERT_TRUE(landmark && west && north);
    // Each course starts at the landmark's coordinate and ends at that of the other location, in
    // the order in which the two ends are passed.
    auto a = manager->addPathWithCourseLocations({at(47.0, 8.0), at(47.0, 7.995), at(47.0, 7.99)},
                                                 {landmark, west});
    auto b = manager->addPathWithCourseLocations({at(47.0, 8.0), at(47.005, 8.0), at(47.01, 8.0)},
                                                 {landmark, north});
    ASSERT_TRUE(a && b);
    // The new variable hides the fixture's function of the same name, so the call needs `this`.
    auto route = this->route(QStringLiteral("R1"));
    // The first call only starts the search, and its result is dropped. The answer arrives through
    // the event loop, and the next call returns it.
    route->landmarksNearby();
    QCoreApplication::processEvents();
    ASSERT_EQ(route->landmarksNearby(), QStringList{landmark->identifier()});
    const QString identifier = landmark->identifier();

    // The question is answered with no while paths end here, yet deleteLandmark does not refuse:
    // it removes both paths and then the landmark.
    EXPECT_FALSE(manager->canDeleteLandmark(landmark));
    manager->deleteLandmark(landmark);
    report();
    EXPECT_TRUE(manager->allPaths().isEmpty());
    EXPECT_EQ(manager->countOfLandmarks(), 0);
    EXPECT_EQ(manager->deletedLandmarkIDsSince(std::nullopt), QStringList{identifier});
    // The routes forgot their nearby landmarks and look again.
    route->landmarksNearby();
    QCoreApplication::processEvents();
    EXPECT_TRUE(route->landmarksNearby().isEmpty());
}

TEST_F(TrackNetworkModelManagerRoutesTest, aNewStoreGetsTheThreeSystemCollectionsInOrder)
{
    const Collections all = manager->allCollections();
    ASSERT_EQ(all.size(), 3);
    const struct
    {
        QString identifier;
        const char *titleKey;
        bool dynamic;
    } expected[] = {
        {TrackNetworkModelManager::UnassignedCollectionIdentifier, "void.unassigned", true},
        {TrackNetworkModelManager::ImportCollectionIdentifier, "imported", false},
        {TrackNetworkModelManager::FlaggedCollectionIdentifier, "flagged", true},
    };
    // The order is part of the contract, so the list is compared by position. Titles are checked
    // against the localised text of their keys, which keeps the test independent of the language
    // in use.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(all[i]->identifier(), expected[i].identifier);
        EXPECT_EQ(all[i]->title(), HVStringLocalizer::localize(QLatin1String(expected[i].titleKey),
                                                               static_cast<HVStringLocalizerDelegate *>(nullptr)));
        EXPECT_TRUE(all[i]->isSystem().toBool());
        EXPECT_EQ(all[i]->isDynamic().toBool(), expected[i].dynamic);
    }
    EXPECT_EQ(manager->countOfCollections(), 3);
    EXPECT_EQ(manager->collectionWithIdentifier(TrackNetworkModelManager::FlaggedCollectionIdentifier), all[2]);
    EXPECT_FALSE(manager->collectionWithIdentifier(QStringLiteral("none")));
    // The region collection is made on demand and not counted among the three.
    auto region = manager->regionCollection();
    ASSERT_TRUE(region);
    EXPECT_EQ(region->identifier(), TrackNetworkModelManager::RegionCollectionIdentifier);
    EXPECT_EQ(manager->allCollections().size(), 4);
}

TEST_F(TrackNetworkModelManagerRoutesTest, unassignedAndFlaggedCollectionsFollowTheRoutes)
{
    // Called for its effect, to have the system collections in place before the first route is
    // made.
    manager->allCollections();
    auto route = this->route(QStringLiteral("R1"));
    report();
    EXPECT_EQ(manager->unassignedCollection()->routes(), Routes{route});
    EXPECT_TRUE(manager->flaggedCollection()->routes().isEmpty());

    auto user = manager->addCollection();
    user->addRoutesFromArray({route});
    report();
    // A second round, because changes made while handling the first report are themselves reported
    // only in the next.
    report();
    EXPECT_TRUE(manager->unassignedCollection()->routes().isEmpty());

    route->setFlagged(true);
    report();
    EXPECT_EQ(manager->flaggedCollection()->routes(), Routes{route});
    route->setFlagged(false);
    report();
    EXPECT_TRUE(manager->flaggedCollection()->routes().isEmpty());

    // Under edit a route leaves every collection.
    route->setFlagged(true);
    report();
    // The route was flagged and reported beforehand, so the empty lists below result from the
    // edit. Even the user's collection, which it joined by an explicit call, no longer shows it.
    route->setEditing(true);
    report();
    EXPECT_TRUE(manager->flaggedCollection()->routes().isEmpty());
    EXPECT_TRUE(user->routes().isEmpty());
}

// Counts notifications by key path, whatever object sends them. A key that was never heard has no
// entry, and value() then gives 0.
class HeardKeys : public platform::KeyValueObserver
{
public:
    void observeValueForKeyPath(const QString &keyPath, platform::Object *, const platform::KeyValueChange &, void *) override
    {
        heard[keyPath] += 1;
    }
    QHash<QString, int> heard;
};

TEST_F(TrackNetworkModelManagerRoutesTest, fiftyChangesBeforeAReportLeadToOneUpdate)
{
    manager->allCollections();
    auto route = this->route(QStringLiteral("R1"));
    route->setTitle(QStringLiteral("Tour start"));
    report();
    // The route's title already begins with "Tour", so it is a member from the start. The observer
    // is added only after that, and its count begins at zero.
    auto dynamic = manager->addDynamicCollectionWithPredicate(
        platform::Predicate::withFormat(QStringLiteral("title BEGINSWITH %@"), {QStringLiteral("Tour")}));
    ASSERT_TRUE(dynamic);
    ASSERT_EQ(dynamic->routes(), Routes{route});
    HeardKeys observer;
    dynamic->addObserver(&observer, QStringLiteral("routes"));
    // Titles that flip the membership each time; updated once, the route leaves once.
    for (int i = 0; i < 50; ++i)
        route->setTitle(i % 2 ? QStringLiteral("Walk %1").arg(i) : QStringLiteral("Tour %1").arg(i));
    EXPECT_EQ(dynamic->routes(), Routes{route}); // nothing before the report
    EXPECT_EQ(observer.heard.value(QStringLiteral("routes")), 0);
    // The last title is "Walk 49", which doesn't match, so one update removes the route. Handling
    // each title separately would have sent notifications again and again.
    report();
    EXPECT_TRUE(dynamic->routes().isEmpty());
    EXPECT_EQ(observer.heard.value(QStringLiteral("routes")), 1);
    // Removed while the observer still exists, and before the route returns, to show that the
    // collection follows its routes without an observer too.
    dynamic->removeObserver(&observer, QStringLiteral("routes"));
    route->setTitle(QStringLiteral("Tour final"));
    report();
    EXPECT_EQ(dynamic->routes(), Routes{route});
}

TEST_F(TrackNetworkModelManagerRoutesTest, sharedCollectionsOfRoutes)
{
    auto r1 = route(QStringLiteral("R1"));
    auto r2 = route(QStringLiteral("R2"));
    auto a = manager->addCollection();
    auto b = manager->addCollection();
    auto c = manager->addCollection();
    a->addRoutesFromArray({r1});
    b->addRoutesFromArray({r1, r2});
    c->addRoutesFromArray({r2});
    // With no routes the question has no answer, which is not the same as an empty list. The
    // opposite question at the end has one: no routes are missing no collection, and all of them
    // are returned.
    EXPECT_FALSE(manager->collectionsContainedInAllRoutes({}).has_value());
    // Only b holds both routes. The next call asks for collections holding at least one of them
    // and gets all three.
    EXPECT_EQ(manager->collectionsContainedInAllRoutes({r1, r2}), Collections{b});
    EXPECT_EQ(manager->collectionsContainingRoutes({r1, r2}), (Collections{a, b, c}));
    a->removeRoutesInArray({r1});
    b->removeRoutesInArray({r1});
    // Now a is empty, and b and c hold r2 alone. No collection has both, so the answer is present
    // but empty.
    EXPECT_EQ(manager->collectionsContainedInAllRoutes({r1, r2}), Collections{});
    EXPECT_EQ(manager->collectionsNotContainedInAllRoutes({}), manager->allCollections());
}

} // namespace TrackNetworkModelManagerRoutesTests
