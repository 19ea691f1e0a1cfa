/*
 * These tests pin down how a location's position is encoded, stored, cached and looked up. The
 * encoding tests need no store; the others run on the fixture's manager and context, which they
 * share within a test. Data goes from degrees to 32-bit index units, into the store's integer
 * columns and back, and look-ups are answered from the cache, the context's unsaved objects or the
 * file. Tests that want an answer from anywhere but the cache call flush() first, and those that
 * want it from the file save, then close and reopen the store. The last group covers altitude,
 * path links and change notifications.
 */
#include "TNStoreFixture.h"

#include "CLLocation+CLLocationAdditions.h"
#include "TNLocation.h"
#include "TNRegion.h"

#include "Platform/Foundation/KeyValueObserver.h"

#include "Platform/Store/FetchRequest.h"

#include <cmath>

namespace TNLocationTests {

// Degrees in one index step. 90 degrees make 2^30 steps, so a step is 90 / 2^30, about 8.4e-8
// degrees or 9 mm of latitude. The tolerances of 1e-7 below are just wider than one step.
constexpr double unit = TNLocation::LocationIndexUnit;

TEST(TNLocationEncodingTest, degreesBecomeIndexUnitsRoundedAwayFromZeroAndClampedToThirtyTwoBits)
{
    // The range is lopsided, as in any signed 32-bit integer: -180 fits exactly as -2^31, while
    // +180 has to stop at 2^31 - 1. Values beyond 180 either way are clamped, not wrapped round
    // the globe, so 540 gives the same index as 180.
    const struct
    {
        double degrees;
        qint64 index;
    } cases[] = {
        {0, 0},
        {unit, 1},
        {unit / 2, 1},            // half a unit rounds away from zero
        {-unit / 2, -1},
        {unit * 0.49, 0},
        {90, qint64(1) << 30},
        {-180, -(qint64(1) << 31)},
        {180, (qint64(1) << 31) - 1}, // 2^31 does not fit: it would read back as -180
        {540, (qint64(1) << 31) - 1},
        {-540, -(qint64(1) << 31)},
    };
    for (const auto &entry : cases)
        EXPECT_EQ(TNLocation::tranformLocationDegreesToLocationIndex(entry.degrees), entry.index) << entry.degrees;
    // Decoding does not clamp: 2^31 reads back as exactly 180, although the encoder stops one step
    // short of it.
    EXPECT_DOUBLE_EQ(TNLocation::tranformLocationIndexToLocationDegrees(qint64(1) << 31), 180.0);
    // The coordinate is written latitude first, the index longitude first: 2 units of latitude and
    // -3 of longitude become {-3, 2, 0}. Swapping the two would still compile, hence the different
    // values.
    const auto index = TNLocation::indexCoordinateForCoordinate({unit * 2, -unit * 3});
    EXPECT_EQ(index, (GeoLocationIndexCoordinate{-3, 2, 0}));
}

TEST(TNLocationEncodingTest, theStoreBoxOfACoordinateIsPlainIntegerComparisons)
{
    // The north-east corner of the map, where a box around the point would reach past both limits.
    // 85.051125 is the latitude at which a square Web Mercator map ends.
    const auto predicate = TNLocation::predicateForCoordinate({85.051125, 180}, -1);
    ASSERT_TRUE(predicate);
    // The text is split to check the order of the terms too: lower bounds come before upper ones,
    // and latitude leads in both pairs.
    const QStringList parts = predicate->predicateFormat().split(QStringLiteral(" AND "));
    ASSERT_EQ(parts.size(), 4);
    EXPECT_TRUE(parts[0].startsWith(QStringLiteral("latitude_i >= ")));
    // Clamped to the map's edges before encoding.
    EXPECT_EQ(parts[2], QStringLiteral("latitude_i <= %1").arg(TNLocation::tranformLocationDegreesToLocationIndex(85.051125)));
    // The east edge meets the encoder's own limit, 2^31 - 1 = 2147483647, so a location stored on
    // the date line still satisfies the <= comparison.
    EXPECT_EQ(parts[3], QStringLiteral("longitude_i <= %1").arg((qint64(1) << 31) - 1));
}

class TNLocationTest : public TNStoreFixture
{
protected:
    // Inserts the object directly instead of asking the manager to add it, so the tests built on
    // it see the location's own behaviour. EXPECT is used because gtest's ASSERT macros return
    // without a value and so cannot stand in a function that returns one.
    std::shared_ptr<TNLocation> location(double latitude, double longitude)
    {
        auto made = std::dynamic_pointer_cast<TNLocation>(insert(QStringLiteral("TNLocation")));
        EXPECT_TRUE(made);
        if (made)
            made->setCoordinate({latitude, longitude});
        return made;
    }
};

TEST_F(TNLocationTest, aLocationOnTheDateLineStaysEastAcrossTheStore)
{
    auto east = location(10, 180);
    ASSERT_TRUE(east);
    // A new location starts with a perimeter of 3 m; the distance tests below count on it.
    EXPECT_DOUBLE_EQ(east->perimeter(), 3.0);
    ASSERT_TRUE(context->save());
    // Drops the objects held in memory, so that the fetch has to rebuild the location from its
    // row. Nothing may use east after this.
    context->reset();
    const auto read = context->fetchObjects(platform::FetchRequest(QStringLiteral("TNLocation")));
    ASSERT_EQ(read.size(), 1);
    auto stored = std::dynamic_pointer_cast<TNLocation>(read.first());
    ASSERT_TRUE(stored);
    // The stored index is one step short of 180, so the value read back is about 8.4e-8 too small.
    // That is inside the tolerance, and it would be off by 360 if the sign had flipped.
    EXPECT_NEAR(stored->longitude(), 180.0, 1e-7);
    EXPECT_EQ(sqlite(QStringLiteral("SELECT longitude_i FROM TNLocation")), QString::number((qint64(1) << 31) - 1));
}

TEST_F(TNLocationTest, coordinatesAltitudesAndDistances)
{
    auto a = location(47.0, 8.0);
    const auto before = a->coordinate();
    // The squared distance is 1e-12, under the limit. The move is nevertheless about 12 index
    // steps, so it is the setter's threshold and not the rounding of the encoding that keeps the
    // old value.
    a->setCoordinate({47.0 + 1e-6, 8.0}); // below 1e-10 squared degrees: no change
    EXPECT_EQ(a->coordinate().latitude, before.latitude);
    EXPECT_TRUE(a->isEqualToCoordinate({47.0, 8.0}));
    // Equality is much finer than the setter's threshold: two steps, about 1.7e-7 degrees, already
    // count as another place.
    EXPECT_FALSE(a->isEqualToCoordinate({47.0, 8.0 + 2 * unit}));

    // Both an unset value and the NoAltitude marker mean that no altitude is known. Zero is a real
    // altitude, so a plain test for a non-zero value would be wrong here.
    const struct
    {
        QVariant altitude;
        bool has;
    } altitudes[] = {{QVariant(), false}, {TNLocation::NoAltitude, false}, {0.0, true}, {412.5, true}};
    for (const auto &entry : altitudes) {
        a->setValueForKey(entry.altitude, QStringLiteral("altitude"));
        EXPECT_EQ(a->hasAltitude(), entry.has) << entry.altitude.toDouble();
    }

    // 5 m north: both perimeters of 3 m overlap.
    auto b = location(47.0 + 5 * GeoLocationLatitudeDegreesPerMeter, 8.0);
    // The gap between the perimeters would be 5 - 3 - 3 = -1 m; it is reported as 0, never as a
    // negative distance.
    EXPECT_EQ(a->distanceToLocation(*b), 0.0);
    auto far = location(47.0 + 100 * GeoLocationLatitudeDegreesPerMeter, 8.0);
    // Between two locations both perimeters are taken off, 100 - 3 - 3 = 94 m. A bare coordinate
    // has no perimeter, so the next check loses only the location's own 3 m and expects 97 m.
    EXPECT_NEAR(a->distanceToLocation(*far), 100 - 6, 1.0);
    EXPECT_NEAR(a->distanceToCoordinate(far->coordinate()), 100 - 3, 1.0);
    EXPECT_EQ(a->indexCoordinate(), TNLocation::indexCoordinateForCoordinate(a->coordinate()));
}

// The cache answers only for the same coordinate and never searches nearby. Adding, single removal
// and flushing are each followed by a look-up.
TEST_F(TNLocationTest, theLocationCacheAnswersExactRepeatsUntilFlushed)
{
    auto a = location(-33.9, 18.4);
    EXPECT_EQ(manager->cachedLocationAtCoordinate(a->coordinate()), nullptr);
    manager->cacheLocation(a);
    EXPECT_EQ(manager->cachedLocationAtCoordinate({-33.9, 18.4}), a);
    // Two index steps away is already a miss, though the place is only about 2 cm off.
    EXPECT_EQ(manager->cachedLocationAtCoordinate({-33.9, 18.4 + 2 * unit}), nullptr);
    manager->uncacheLocation(a);
    EXPECT_EQ(manager->cachedLocationAtCoordinate({-33.9, 18.4}), nullptr);
    // Put back first, so that flush() has an entry to remove and the check after it means
    // something.
    manager->cacheLocation(a);
    manager->flush();
    EXPECT_EQ(manager->cachedLocationAtCoordinate({-33.9, 18.4}), nullptr);
}

} // namespace TNLocationTests

namespace TNLocationQueryTests {

// Degrees of latitude per metre. It turns north-south offsets in metres into coordinates;
// east-west offsets use the longitude constant instead.
constexpr double metre = GeoLocationLatitudeDegreesPerMeter;

using LocationQueryTest = TNStoreFixture;

TEST_F(LocationQueryTest, theNearestLocationWithinTheSearchBoxIsFoundAndCached)
{
    // The location lies 80 m north of this point, inside a box that reaches 100 m each way but far
    // outside the 5 m accuracy asked for.
    const CLLocationCoordinate2D here{46.5, 7.5};
    auto north = manager->addLocationAtCoordinate({here.latitude + 80 * metre, here.longitude});
    ASSERT_TRUE(north);
    manager->flush(); // no cache: the region index answers
    // The box is at least 200 m wide, whatever the accuracy.
    EXPECT_EQ(manager->locationAtCoordinate(here, 5), north);
    // One location 80 m away is enough to refuse a new one here.
    EXPECT_FALSE(manager->canAddLocationAtCoordinate(here));
    // After the flush above, the look-up itself has filled the cache again. The entry is found
    // under the location's own coordinate, not under the one that was asked for.
    EXPECT_EQ(manager->cachedLocationAtCoordinate(north->coordinate()), north);
    // This point is 380 m south of the location, well outside the box. In the next line a zero
    // region gives an empty list rather than every location.
    EXPECT_TRUE(manager->locationsAtCoordinate({here.latitude - 300 * metre, here.longitude}, 5).isEmpty());
    EXPECT_TRUE(manager->locationsWithinGeoLocationRegion(GeoLocationRegionZero, 5).isEmpty());
    EXPECT_EQ(manager->locationWithIdentifier(north->identifier()), north);
    EXPECT_TRUE(manager->hasLocationWithIdentifier(north->identifier()));
}

TEST_F(LocationQueryTest, ofTwoEquallyNearLocationsTheOlderIsFound)
{
    const CLLocationCoordinate2D here{46.5, 7.5};
    auto older = manager->addLocationAtCoordinate({here.latitude + 50 * metre, here.longitude});
    // The dates are set by hand so that age can decide between two locations lying 50 m to either
    // side of the point.
    older->setCreationDate(platform::Date(1000));
    auto newer = manager->addLocationAtCoordinate({here.latitude - 50 * metre, here.longitude});
    newer->setCreationDate(platform::Date(2000));
    manager->flush();
    EXPECT_EQ(manager->locationAtCoordinate(here, 5), older);
    // The list holds both, the older one first, so taking its first entry agrees with the single
    // look-up above.
    EXPECT_EQ(manager->locationsAtCoordinate(here, -1), (QList<std::shared_ptr<TNLocation>>{older, newer}));
}

// The look-up of a coordinate asks the store's coordinate index instead of reading every location
// of the tiles around; it has to answer what the tiles list: the nearest of locationsAtCoordinate.
void expectTheLocationTheTilesList(TrackNetworkModelManager &manager, CLLocationCoordinate2D at, double accuracy,
                                   const char *what)
{
    manager.flush(); // no cached exact repeats
    // Stays null when the tiles list nothing, and then the look-up must return null as well.
    std::shared_ptr<TNLocation> nearest;
    double best = 0;
    for (const auto &location : manager.locationsAtCoordinate(at, accuracy)) {
        const double dLat = location->coordinate().latitude - at.latitude;
        const double dLon = location->coordinate().longitude - at.longitude;
        // Distances are compared in squared degrees, with no correction for the narrowing of
        // longitude. The strict < keeps the first of two equally near locations, so the order of
        // the list settles a tie.
        if (!nearest || dLat * dLat + dLon * dLon < best) {
            nearest = location;
            best = dLat * dLat + dLon * dLon;
        }
    }
    // Flushed again, so that nothing the listing may have cached can answer in place of the
    // look-up under test.
    manager.flush();
    EXPECT_EQ(manager.locationAtCoordinate(at, accuracy), nearest) << what << " at " << at.longitude << ", accuracy " << accuracy;
}

TEST_F(LocationQueryTest, theLookUpFindsWhatTheTilesListAcrossATileBorder)
{
    // The border between the tile columns 4265 and 4266, and a location a few metres east of it.
    const double border = 4266.0 / 8192 * 360 - 180;
    // A fixed factor that takes no latitude. The same number of degrees spans less ground away
    // from the equator, so these metres only match distances worked out with the same constant.
    const double eastMetre = GeoLocationLongitudeDegreesPerMeter;
    const double latitude = 46.5;
    // Guards the arithmetic above: with 8192 columns of 360 / 8192 degrees the border is at
    // 7.470703125 degrees east. Should the tiling change, this fails before the real checks become
    // meaningless.
    ASSERT_EQ(TNRegion::indexCoordinateForCoordinate({latitude, border - eastMetre}).x, 4265);
    ASSERT_EQ(TNRegion::indexCoordinateForCoordinate({latitude, border + eastMetre}).x, 4266);
    auto across = manager->addLocationAtCoordinate({latitude, border + 5 * eastMetre});
    // Placed 150 m north of the row that is asked about, this one shares the neighbourhood yet
    // lies outside a box reaching 100 m north.
    auto west = manager->addLocationAtCoordinate({latitude + 150 * metre, border - 60 * eastMetre});
    ASSERT_TRUE(across && west);

    // Asked from west of the border: the search box (100 m either side) reaches into the east
    // tile, ends just short of it, or stays well inside the west one.
    const double metresWest[] = {0, 50, 95, 99, 101, 104, 110, 150, 250};
    const double accuracies[] = {-1, 5, 10, 30};
    // Runs 9 distances with 4 accuracies, 36 comparisons for each state of the network. The label
    // tells in a failure message which state it was.
    auto everyCase = [&](const char *what) {
        for (const double metres : metresWest)
            for (const double accuracy : accuracies)
                expectTheLocationTheTilesList(*manager, {latitude, border - metres * eastMetre}, accuracy, what);
    };
    // Nothing has been saved yet, so a query of the file alone would miss both locations; the ones
    // in memory have to be considered too.
    everyCase("unsaved");
    // Found across the border while the box reaches the east tile; not once it stays west of it.
    manager->flush();
    // From 50 m west the box ends 50 m east of the border and takes in the location at 5 m. From
    // 250 m west it ends 150 m short of the border and finds nothing.
    EXPECT_EQ(manager->locationAtCoordinate({latitude, border - 50 * eastMetre}, 5), across);
    manager->flush();
    EXPECT_EQ(manager->locationAtCoordinate({latitude, border - 250 * eastMetre}, 5), nullptr);

    platform::Error error;
    ASSERT_TRUE(manager->save(&error));
    // Reopening leaves no loaded objects, so the next round is answered from the file. The
    // pointers across and west belong to the closed store and are not used again.
    close();
    open();
    everyCase("saved");

    // Moved across the border without a save: found where it is now, not where it was stored.
    auto moved = manager->locationAtCoordinate({latitude, border + 5 * eastMetre}, -1);
    ASSERT_TRUE(moved);
    // The new place is 40 m west of the border, so the location changes from column 4265's
    // neighbour to column 4265 itself. updateRegionsForLocation brings its tile in line with the
    // new coordinate, while its row in the file keeps the old position until a save.
    moved->setCoordinate({latitude - 150 * metre, border - 40 * eastMetre});
    manager->updateRegionsForLocation(moved);
    everyCase("moved");
    expectTheLocationTheTilesList(*manager, {latitude - 150 * metre, border - 40 * eastMetre}, -1, "moved here");
    manager->flush();
    EXPECT_EQ(manager->locationAtCoordinate({latitude - 150 * metre, border - 40 * eastMetre}, -1), moved);
    manager->flush();
    // Only says that the moved location is no longer the answer at its old place; whether another
    // one is found there is left open.
    EXPECT_NE(manager->locationAtCoordinate({latitude, border + 5 * eastMetre}, -1), moved);

    // Deleted without a save: gone from the look-up at once.
    manager->deleteLocation(moved);
    // The row is still in the file at this point, so the look-up has to leave out objects that are
    // deleted in the context.
    ASSERT_TRUE(moved->isDeleted());
    everyCase("deleted");
    manager->flush();
    EXPECT_EQ(manager->locationAtCoordinate({latitude - 150 * metre, border - 40 * eastMetre}, -1), nullptr);
}

// A view of a network just opened reads only the stored locations that may lie near it, and must
// answer what the same view answers over the unsaved network: locations up to the accuracy
// outside the view's edges and corners are in, the ones beyond are out.
TEST_F(LocationQueryTest, aViewOfAReopenedNetworkFindsWhatTheUnsavedOneFinds)
{
    // The view spans 0.01 degrees each way, so its edges lie 0.005 from the centre: 46.505 in the
    // north and 7.505 in the east.
    const GeoLocationRegion view{{46.5, 7.5}, {0.01, 0.01}};
    const double east = view.center.longitude + view.span.longitudeDelta / 2;
    const double north = view.center.latitude + view.span.latitudeDelta / 2;
    const double eastMetre = GeoLocationLongitudeDegreesPerMeter;
    // Each distance gives three locations: beyond the east edge, beyond the north edge and beyond
    // the corner. 2.5 and 3.5 fall on either side of the 3 m perimeter a new location has.
    for (const double metres : {0.0, 1.0, 2.5, 3.5, 6.0, 20.0}) {
        manager->addLocationAtCoordinate({view.center.latitude, east + metres * eastMetre});
        // The eastward shift keeps these apart from each other, but it also grows past the half
        // width: at 6 m it is 0.006 degrees against 0.005, so the last two lie beyond the east
        // edge as well.
        manager->addLocationAtCoordinate({north + metres * metre, view.center.longitude + 0.001 * metres});
        manager->addLocationAtCoordinate({north + metres * metre, east + metres * eastMetre});
    }
    manager->addLocationAtCoordinate(view.center);
    // Reopening the store makes new objects, so pointers cannot be compared; identifiers survive.
    // They are sorted because the order of the results is not part of what is tested.
    auto identifiers = [](const QList<std::shared_ptr<TNLocation>> &locations) {
        QStringList list;
        for (const auto &location : locations)
            list << location->identifier();
        list.sort();
        return list;
    };
    const double accuracies[] = {-1, 0, 5, 30};
    QList<QStringList> unsaved;
    for (const double accuracy : accuracies)
        unsaved << identifiers(manager->locationsWithinGeoLocationRegion(view, accuracy));
    // Makes sure the comparison can fail: the strictest accuracy finds more than one location, and
    // the widest finds more than the strictest.
    EXPECT_GT(unsaved[0].size(), 1);
    EXPECT_LT(unsaved[0].size(), unsaved[3].size());
    platform::Error error;
    ASSERT_TRUE(manager->save(&error));
    // The store is reopened for every accuracy, so that no query profits from locations an earlier
    // one has loaded.
    for (qsizetype i = 0; i < qsizetype(std::size(accuracies)); ++i) {
        close();
        open();
        EXPECT_EQ(identifiers(manager->locationsWithinGeoLocationRegion(view, accuracies[i])), unsaved[i]) << accuracies[i];
    }
}

TEST_F(LocationQueryTest, locationsEndingPathsOrInAReadOnlyNetworkStay)
{
    auto ending = manager->addLocationAtCoordinate({10, 10});
    auto path = insert(QStringLiteral("TNPath"));
    // Being a node of a path is what protects this location; the one made further down has no
    // path.
    path->addObjects({ending}, QStringLiteral("nodes"));
    EXPECT_FALSE(manager->canDeleteLocation(ending));
    manager->deleteLocation(ending);
    // The refused deletion raises no error: deleteLocation simply leaves the object alone, here
    // and in the read-only case below.
    EXPECT_FALSE(ending->isDeleted());

    auto loose = manager->addLocationAtCoordinate({11, 11});
    manager->setReadOnly(true);
    EXPECT_FALSE(manager->canDeleteLocation(loose));
    manager->deleteLocation(loose);
    EXPECT_FALSE(loose->isDeleted()) << "a read-only network loses nothing";
    EXPECT_FALSE(manager->addLocationAtCoordinate({12, 12}));
    manager->setReadOnly(false);

    ASSERT_EQ(loose->objectsForKey(QStringLiteral("regions")).size(), 1);
    // Taken before the deletion, so that the tile's side of the relationship can still be examined
    // afterwards.
    auto tile = loose->objectsForKey(QStringLiteral("regions")).first();
    manager->deleteLocation(loose);
    EXPECT_TRUE(loose->isDeleted());
    // Deleting has to clear every other way to reach the object: the tile's list here and the
    // cache in the next check.
    EXPECT_TRUE(tile->objectsForKey(QStringLiteral("locations")).isEmpty());
    EXPECT_EQ(manager->cachedLocationAtCoordinate({11, 11}), nullptr);
    platform::Error error;
    EXPECT_TRUE(manager->save(&error));
    EXPECT_EQ(sqlite(QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
}

} // namespace TNLocationQueryTests

namespace TNLocationObjectTests {

using TNLocationObjectTest = TNStoreFixture;

TEST_F(TNLocationObjectTest, aPlatformLocationMovesItButKeepsItsAltitudeAndPaths)
{
    auto location = manager->addLocationAtCoordinate({47, 8});
    ASSERT_TRUE(location);
    // -1 is what the platform location carries when the network knows no altitude.
    EXPECT_EQ(location->location().altitude(), -1.0);
    location->setValueForKey(500.0, QStringLiteral("altitude"));
    EXPECT_EQ(location->location().altitude(), 500.0);

    // Brings an altitude of 1200 m that must be ignored: only the position is taken over, and the
    // 500 m set above remain.
    location->setLocation(CLLocationAdditions::locationWithCoordinate2D({47.001, 8.002}, 1200.0));
    EXPECT_NEAR(location->latitude(), 47.001, 1e-7);
    EXPECT_NEAR(location->longitude(), 8.002, 1e-7);
    EXPECT_EQ(location->valueForKey(QStringLiteral("altitude")).toDouble(), 500.0);

    auto path = insert(QStringLiteral("TNPath"));
    EXPECT_FALSE(location->isLinkedToPath(nullptr));
    EXPECT_FALSE(location->isLinkedToPath(path));
    path->addObjects({location}, QStringLiteral("nodes"));
    EXPECT_TRUE(location->isLinkedToPath(path));

    auto other = manager->addLocationAtCoordinate({47.001, 8.002 + 50 * GeoLocationLongitudeDegreesPerMeter});
    // A known identifier makes the expected text below exact.
    path->setValueForKey(QStringLiteral("TNPath_x"), QStringLiteral("identifier"));
    path->addObjects({other}, QStringLiteral("nodes"));
    // The text names the path and, behind a dash, the node at its other end; the location itself
    // is not listed.
    EXPECT_EQ(location->dbg_connectedNetworkItems(), QStringLiteral("TNPath_x\n\u2014%1\n").arg(other->identifier()));
    // The location was moved by setLocation, so its tile is brought up to date before the nearby
    // ones are asked for.
    manager->updateRegionsForLocation(location);
    // The comparison stops after "d:", which leaves the distance itself unchecked.
    EXPECT_TRUE(location->dbg_nearLocations().contains(QStringLiteral("\u2014%1\n\u2014\u2014d:").arg(other->identifier())));
}

// Counts the changes heard per key path.
class HeardKeys : public platform::KeyValueObserver
{
public:
    void observeValueForKeyPath(const QString &keyPath, platform::Object *, const platform::KeyValueChange &, void *) override
    {
        // operator[] starts a key path not heard before at 0, so a key missing from the hash means
        // no notification at all.
        ++heard[keyPath];
    }
    QHash<QString, int> heard;
};

TEST_F(TNLocationObjectTest, observersOfEveryViewOfThePositionHearAMove)
{
    auto location = manager->addLocationAtCoordinate({47, 8});
    HeardKeys observer;
    const QStringList keys{QStringLiteral("coordinate"), QStringLiteral("location"), QStringLiteral("latitude"),
                           QStringLiteral("longitude")};
    for (const QString &key : keys)
        location->addObserver(&observer, key);
    // Only the latitude is set, yet all four keys must report: they are views of one position, and
    // that includes the longitude, whose value stays the same.
    location->setLatitude(47.5);
    for (const QString &key : keys) {
        // At least one, since a single move may be announced more than once for a key.
        EXPECT_GE(observer.heard.value(key), 1) << key.toStdString();
        // The observer is a local declared after the location and is destroyed before it, so it
        // has to be taken off first.
        location->removeObserver(&observer, key);
    }
}

// Keeps the coordinate each change notification finds, with the old value asked for (which
// reads the coordinate before the change).
class SeenCoordinates : public platform::KeyValueObserver
{
public:
    void observeValueForKeyPath(const QString &, platform::Object *object, const platform::KeyValueChange &, void *) override
    {
        // The cast is unchecked and holds because this observer is only ever attached to a
        // TNLocation. The coordinate is read inside the notification, which is the moment being
        // tested.
        seen.append(static_cast<TNLocation *>(object)->coordinate());
    }
    QList<CLLocationCoordinate2D> seen;
};

TEST_F(TNLocationObjectTest, observersOfTheCoordinateReadTheNewOneAfterAMove)
{
    auto location = manager->addLocationAtCoordinate({47, 8});
    SeenCoordinates observer;
    // Asking for the old value matters: a coordinate kept from that early read would show up below
    // as the stale 47, 8.
    location->addObserver(&observer, QStringLiteral("coordinate"),
                          platform::KeyValueObservingOptionOld | platform::KeyValueObservingOptionNew);
    location->setCoordinate({47.5, 8.5});
    ASSERT_FALSE(observer.seen.isEmpty());
    // Only the last notification counts; earlier ones may come before the move is complete.
    EXPECT_NEAR(observer.seen.last().latitude, 47.5, 1e-7);
    EXPECT_NEAR(observer.seen.last().longitude, 8.5, 1e-7);
    EXPECT_NEAR(location->coordinate().longitude, 8.5, 1e-7);
    location->removeObserver(&observer, QStringLiteral("coordinate"));
}

} // namespace TNLocationObjectTests
