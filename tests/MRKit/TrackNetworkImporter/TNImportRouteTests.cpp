// The import item of a route: conversion from stored routes (plain user collections only), merges
// that never create collections or landmarks, copies without the track, and archives whose course
// is an encoded polyline that stays put over repeated round trips.

#include "TrackNetworkModel/TNStoreFixture.h"

#include "OutputCapture.h"

#include "GeoLocationTrack.h"
#include "TNCollection.h"
#include "TNImportRoute.h"
#include "TNLandmark.h"
#include "TNRoute.h"

#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"

#include <gtest/gtest.h>

namespace TNImportRouteTests {

using platform::Date;
using platform::Location;

// Builds import items and stored routes from short literal courses and checks what survives each
// way of moving a route. Tests on items alone go through routeItem and roundTrip, which archives
// an item and decodes a fresh one from the bytes. Tests on the fixture create routes, collections
// and landmarks through its manager, convert them to items and write items back by merging or
// migrating. Points made here have accuracies of 5 and no timestamp, which matters where a test
// looks at what the archive returns instead.
Location at(double latitude, double longitude, double altitude = 0)
{
    return Location({latitude, longitude}, altitude, 5, 5, std::nullopt);
}

// Sets identity, dates and title but no course, collections or transit locations, so tests of
// absent values can use the item as it is. The dates are constants, the modification 500 s after
// the creation, which keeps comparisons independent of the clock.
std::shared_ptr<TNImportRoute> routeItem()
{
    auto item = std::make_shared<TNImportRoute>();
    item->setIdentifier(QStringLiteral("TNRoute_X"));
    item->setCreationDate(Date(600000000));
    item->setModificationDate(Date(600000500));
    item->setTitle(QStringLiteral("Ridge"));
    return item;
}

// Failures are recorded with EXPECT, so the function goes on and may return null; callers have to
// check the result before they use it. The decoded item is a separate object, so whatever it holds
// came through the archived bytes.
std::shared_ptr<TNImportRoute> roundTrip(const std::shared_ptr<TNImportRoute> &item)
{
    platform::Error error;
    const QByteArray data = platform::KeyedArchiver::archivedData(item, &error);
    EXPECT_FALSE(data.isEmpty()) << error.description().toStdString();
    auto decoded = platform::KeyedUnarchiver::unarchivedObjectOfClass<TNImportRoute>(data, &error);
    EXPECT_TRUE(decoded) << error.description().toStdString();
    return decoded;
}

TEST(TNImportRouteTest, defaultsApplyToNewItemsButNotToArchives)
{
    auto item = routeItem();
    EXPECT_EQ(item->qualifiedForActivities(), QVariant(quint64(0)));
    // The default 0 is cleared before archiving. If decoding applied the default of a new item
    // again, 0 would come back here and a value left unset could not be told from one set to 0.
    item->setQualifiedForActivities(QVariant());
    auto decoded = roundTrip(item);
    ASSERT_TRUE(decoded);
    EXPECT_FALSE(decoded->qualifiedForActivities().isValid());
}

TEST(TNImportRouteTest, archivesKeepAttributesButNotRatingWayPointsOrTrack)
{
    auto item = routeItem();
    item->setToponym(QStringLiteral("Bern"));
    item->setColor(QColor::fromRgbF(1, 0, 0, 1));
    item->setQualifiedForActivities(quint64(32));
    item->setActivityType(quint64(1));
    item->setRoundTrip(true);
    // An explicit no, unlike a value never set. An invalid QVariant also converts to false, which
    // is why validity is checked below before the value.
    item->setOutAndBackTrip(false);
    item->setFlagged(true);
    item->setRating(4.0);
    item->setWaypoints(TNImportLandmarkList{TNImportLandmark::importLandmarkWithCoordinate({46, 7})});
    auto via = TNTransitLocation::transitLocationWithCoordinate({46.1, 7.1}, TNTransitLocation::NetworkTypeFreehand);
    via->setTitle(QStringLiteral("Pass"));
    item->setTransitLocations(TNTransitLocationList{via});
    auto collection = std::make_shared<TNImportCollection>();
    collection->setIdentifier(QStringLiteral("TNCollection_C"));
    collection->setCreationDate(Date(1));
    collection->setModificationDate(Date(2));
    item->setCollections(TNImportCollectionList{collection});
    item->setCourseLocations(QList<Location>{at(46.2, 7.2, 500), at(46.3, 7.3, 600)});
    // The course has to be set first, since the optional is dereferenced to build the track.
    item->setTrack(GeoLocationTrack::trackWithLocations(*item->courseLocations()));

    auto decoded = roundTrip(item);
    ASSERT_TRUE(decoded);
    // Holds although the decoded item lacks the rating, way points and track of the original. This
    // comparison alone would not show such a loss, hence the checks one by one.
    EXPECT_TRUE(item->isEqualToAbstractManagedObject(decoded.get()));
    EXPECT_EQ(decoded->toponym(), QStringLiteral("Bern"));
    EXPECT_EQ(decoded->color(), QColor::fromRgbF(1, 0, 0, 1));
    EXPECT_EQ(decoded->qualifiedForActivities().toULongLong(), 32u);
    EXPECT_EQ(decoded->activityType().toULongLong(), 1u);
    EXPECT_TRUE(decoded->roundTrip().toBool());
    ASSERT_TRUE(decoded->outAndBackTrip().isValid());
    EXPECT_FALSE(decoded->outAndBackTrip().toBool());
    EXPECT_TRUE(decoded->flagged().toBool());
    // Rating, way points and track were all set above, so their absence shows that the archive
    // leaves them out and not that there was nothing to write.
    EXPECT_FALSE(decoded->rating().isValid());
    EXPECT_FALSE(decoded->waypoints());
    EXPECT_FALSE(decoded->track());
    ASSERT_TRUE(decoded->transitLocations());
    ASSERT_EQ(decoded->transitLocations()->size(), 1);
    EXPECT_EQ(decoded->transitLocations()->first()->title(), QStringLiteral("Pass"));
    EXPECT_EQ(decoded->transitLocations()->first()->type(), quint64(TNTransitLocation::NetworkTypeFreehand));
    ASSERT_TRUE(decoded->collections());
    ASSERT_EQ(decoded->collections()->size(), 1);
    EXPECT_EQ(decoded->collections()->first()->identifier(), QStringLiteral("TNCollection_C"));
    ASSERT_TRUE(decoded->courseLocations());
    ASSERT_EQ(decoded->courseLocations()->size(), 2);
    EXPECT_NEAR(decoded->courseLocations()->at(1).coordinate().latitude, 46.3, 1e-9);
    EXPECT_NEAR(decoded->courseLocations()->at(1).altitude(), 600, 1e-9);
    EXPECT_FALSE(decoded->courseLocations()->at(1).timestamp());
    // The points went in with accuracies of 5. The archived course carries position and altitude
    // only, and decoding fills in 70 and 12.
    EXPECT_EQ(decoded->courseLocations()->at(1).horizontalAccuracy(), 70);
    EXPECT_EQ(decoded->courseLocations()->at(1).verticalAccuracy(), 12);
}

TEST(TNImportRouteTest, aRouteWithoutCourseArchivesAnEmptyPolyline)
{
    auto decoded = roundTrip(routeItem());
    ASSERT_TRUE(decoded);
    // The item had no course at all, yet the decoded one has a list with no points. A caller that
    // tests only whether the optional is set would take this for a course. Transit locations and
    // collections stay absent instead.
    ASSERT_TRUE(decoded->courseLocations());
    EXPECT_TRUE(decoded->courseLocations()->isEmpty());
    EXPECT_FALSE(decoded->transitLocations());
    EXPECT_FALSE(decoded->collections());
}

// The polyline keeps 1e-5 degree and 1 cm, rounded to the nearest step: a course read back from
// an archive and archived again stays where it is, however often the cloud synchronisation does
// that (cut down, each round trip could lose a step, about a metre).
TEST(TNImportRouteTest, archivedCoursesRoundToTheGridAndStayPut)
{
    auto item = routeItem();
    // The first point lies between steps: 47.123456 degrees are 4712345.6 steps and become
    // 4712346, thus 47.12346, while cutting would give 47.12345; 512.347 m become 512.35. The
    // second point already lies on the grid, where a product just below a whole number must not
    // drop a step. The third adds a negative latitude and the undefined altitude.
    item->setCourseLocations(QList<Location>{at(47.123456, 8.654321, 512.347), at(47.12345, 8.65432, 512.34),
                                             at(-33.86785, 151.20732, -9999999.999999)});
    auto decoded = roundTrip(item);
    ASSERT_TRUE(decoded && decoded->courseLocations() && decoded->courseLocations()->size() == 3);
    const QList<Location> first = *decoded->courseLocations();
    EXPECT_NEAR(first.at(0).coordinate().latitude, 47.12346, 1e-9);
    EXPECT_NEAR(first.at(0).coordinate().longitude, 8.65432, 1e-9);
    EXPECT_NEAR(first.at(0).altitude(), 512.35, 1e-9);
    EXPECT_NEAR(first.at(1).coordinate().latitude, 47.12345, 1e-9);
    EXPECT_NEAR(first.at(1).altitude(), 512.34, 1e-9);
    // The undefined altitude comes back as minus ten million metres, still undefined within 1e-5.
    EXPECT_NEAR(first.at(2).altitude(), -1e7, 1e-6);

    // Each pass archives the result of the one before, so a loss of one step per pass would add up
    // to 20 steps, or 0.0002 degree.
    auto again = decoded;
    for (int trip = 0; trip < 20; ++trip)
        again = roundTrip(again);
    ASSERT_TRUE(again && again->courseLocations() && again->courseLocations()->size() == 3);
    // Compared exactly and with the first decoded course, not with the input: the first archive
    // may round, later ones may not move a point at all.
    for (qsizetype index = 0; index < 3; ++index) {
        EXPECT_EQ(again->courseLocations()->at(index).coordinate(), first.at(index).coordinate()) << index;
        EXPECT_EQ(again->courseLocations()->at(index).altitude(), first.at(index).altitude()) << index;
    }
}

TEST(TNImportRouteTest, aBrokenPolylineGivesThePointsBeforeTheFault)
{
    const QString text = TNImportRoute::encodedCourseLocations({at(47, 8, 1), at(47.1, 8.1, 2)});
    EXPECT_EQ(TNImportRoute::decodedCourseLocations(text).size(), 2);
    // Without its last character the text ends inside the second point. That point is dropped as a
    // whole and not returned with a value missing.
    EXPECT_EQ(TNImportRoute::decodedCourseLocations(text.chopped(1)).size(), 1);
    // Encoded polylines use characters from code 63 upwards. These control characters are faulty
    // from the start, so no point comes before the fault.
    EXPECT_TRUE(TNImportRoute::decodedCourseLocations(QStringLiteral("\x01\x02")).isEmpty());
}

TEST(TNImportRouteTest, aCloneHasEverythingButTheTrack)
{
    auto item = routeItem();
    item->setToponym(QStringLiteral("Thun"));
    item->setRating(2);
    item->setCourseLocations(QList<Location>{at(46.7, 7.6), at(46.8, 7.7)});
    item->setWaypoints(TNImportLandmarkList{TNImportLandmark::importLandmarkWithCoordinate({46, 7})});
    item->setTrack(GeoLocationTrack::trackWithLocations(*item->courseLocations()));
    // The cast gives null if the clone were of another class, so the check after it also covers
    // the type of the copy.
    auto clone = std::dynamic_pointer_cast<TNImportRoute>(item->clone());
    ASSERT_TRUE(clone);
    EXPECT_EQ(clone->toponym(), QStringLiteral("Thun"));
    // Rating and way points survive here, unlike in an archive; a clone is therefore no substitute
    // for a round trip, nor the other way round.
    EXPECT_EQ(clone->rating().toInt(), 2);
    EXPECT_EQ(clone->courseLocations()->size(), 2);
    EXPECT_EQ(clone->waypoints()->size(), 1);
    EXPECT_FALSE(clone->track());
}

TEST(TNImportRouteTest, namedAttributes)
{
    auto item = routeItem();
    // An unset number gives a null string, not the text of 0.
    EXPECT_TRUE(item->stringValueForKey(QStringLiteral("activityType")).isNull());
    item->setActivityType(quint64(1));
    EXPECT_FALSE(item->stringValueForKey(QStringLiteral("activityType")).isEmpty());
    item->setQualifiedForActivities(quint64(16));
    // Numeric attributes come out as names: the value 16 gives cycleLanes.
    EXPECT_EQ(item->stringValueForKey(QStringLiteral("qualifiedForActivities")), QStringLiteral("cycleLanes"));
    EXPECT_EQ(item->stringValueForKey(QStringLiteral("title")), QStringLiteral("Ridge"));
}

class TNImportRouteStoreTest : public TNStoreFixture
{
protected:
    // The title matters to callers: the predicate of the dynamic collection below selects the
    // route by it. Three points with altitudes give the route a course from which a track can be
    // made.
    std::shared_ptr<TNRoute> storedRoute()
    {
        auto route = manager->addRoute();
        route->setTitle(QStringLiteral("Stored"));
        route->setCourseLocations({at(47.0, 8.0, 400), at(47.01, 8.0, 420), at(47.02, 8.01, 430)});
        return route;
    }
};

TEST_F(TNImportRouteStoreTest, onlyPlainUserCollectionsAreCarried)
{
    auto route = storedRoute();
    auto plain = manager->addCollection();
    plain->setTitle(QStringLiteral("Plain"));
    plain->addRoutesFromArray({route});
    // The route is never added to this one; it belongs to it because its title matches the
    // predicate.
    auto dynamic = manager->addDynamicCollectionWithPredicate(platform::Predicate::withFormat(QStringLiteral("title == 'Stored'")));
    manager->importCollection()->addRoutesFromArray({route});
    // At least two collections hold the route, so the single one found in the item is the outcome
    // of a selection.
    ASSERT_GE(route->collections().size(), 2);

    auto item = TNImportRoute::importRouteWithRoute(route.get());
    ASSERT_TRUE(item->collections());
    ASSERT_EQ(item->collections()->size(), 1);
    EXPECT_EQ(item->collections()->first()->identifier(), plain->identifier());
    EXPECT_EQ(item->identifier(), route->identifier());
    EXPECT_EQ(item->courseLocations()->size(), 3);
    EXPECT_TRUE(item->track());
    EXPECT_EQ(item->modificationDate(), route->modificationDate());
    // The dynamic collection counts among the route's user collections, not the item's.
    EXPECT_FALSE(item->isEqualToRoute(route.get()));
}

// The item's track is the route's course, measured the same, whether or not the route had made
// its own track before; converting a route does not make the route measure its course.
TEST_F(TNImportRouteStoreTest, theItemsTrackMatchesTheRoutesOwnTrack)
{
    auto route = storedRoute();
    auto item = TNImportRoute::importRouteWithRoute(route.get());
    // Has to be asked before the call of track() below, which makes the route keep a track of its
    // own.
    EXPECT_FALSE(route->hasCachedTrack());
    ASSERT_TRUE(item->track());
    const auto own = route->track();
    ASSERT_TRUE(own);
    EXPECT_DOUBLE_EQ(item->track()->distance(), own->distance());
    // Both tracks exist separately at this point, so the comparison goes by content: length,
    // number of points, title and properties.
    ASSERT_EQ(item->track()->trackPoints().size(), own->trackPoints().size());
    EXPECT_EQ(item->track()->title(), own->title());
    EXPECT_EQ(item->track()->propertyForKey(QStringLiteral("identifier")), own->propertyForKey(QStringLiteral("identifier")));
    EXPECT_EQ(item->track()->propertyForKey(QStringLiteral("color")), own->propertyForKey(QStringLiteral("color")));
    // A route with its own track hands that one on.
    EXPECT_EQ(TNImportRoute::importRouteWithRoute(route.get())->track(), own);

    // A route without a course gives an item without a track, not one with an empty track.
    auto empty = manager->addRoute();
    EXPECT_FALSE(TNImportRoute::importRouteWithRoute(empty.get())->track());
}

TEST_F(TNImportRouteStoreTest, withoutWayPointsOrUserCollectionsTheListsAreAbsent)
{
    auto route = storedRoute();
    auto item = TNImportRoute::importRouteWithRoute(route.get());
    EXPECT_FALSE(item->waypoints());
    EXPECT_FALSE(item->collections());
    // No dynamic collection makes the two differ here, so an item fresh from its route counts as
    // equal to it.
    EXPECT_TRUE(item->isEqualToRoute(route.get()));
}

TEST_F(TNImportRouteStoreTest, mergingFindsCollectionsAndLandmarksButNeverMakesThem)
{
    auto route = storedRoute();
    QList<std::shared_ptr<TNCollection>> before;
    // Three collections and not one: code that removes entries from the list it is walking through
    // would leave some behind.
    for (int i = 0; i < 3; ++i) {
        auto collection = manager->addCollection();
        collection->addRoutesFromArray({route});
        before << collection;
    }
    // Stored but without the route, so that the merge has to add the route to it.
    auto kept = manager->addCollection();
    auto hut = manager->addLandmarkAtCoordinate({47.005, 8.0});
    hut->setIdentifier(QStringLiteral("TNLandmark_Hut"));

    auto item = TNImportRoute::importRouteWithRoute(route.get());
    auto existing = std::make_shared<TNImportCollection>();
    existing->setIdentifier(kept->identifier());
    auto missing = std::make_shared<TNImportCollection>();
    missing->setIdentifier(QStringLiteral("TNCollection_NotStored"));
    // The unknown identifier comes first, so the test also shows that an entry without a match
    // does not end the search. The way points below are ordered the same way.
    item->setCollections(TNImportCollectionList{missing, existing});
    auto hutItem = TNImportLandmark::importLandmarkWithCoordinate({47.005, 8.0});
    hutItem->setIdentifier(QStringLiteral("TNLandmark_Hut"));
    auto otherItem = TNImportLandmark::importLandmarkWithCoordinate({47.006, 8.0});
    otherItem->setIdentifier(QStringLiteral("TNLandmark_NotStored"));
    item->setWaypoints(TNImportLandmarkList{otherItem, hutItem});
    item->setTitle(QStringLiteral("Merged"));
    item->setRating(5.0);
    item->setFlagged(true);
    item->setModificationDate(Date(123456789));

    // Counted after all collections of the test were added; any difference after the merge would
    // come from the merge itself.
    const qsizetype collectionsBefore = manager->allCollections().size();
    item->mergeTo(route.get());
    // The item's list replaces the memberships of the route and is not added to them: the three
    // earlier collections lose it.
    EXPECT_EQ(route->collections(), QList<std::shared_ptr<TNCollection>>{kept});
    for (const auto &old : before)
        EXPECT_FALSE(old->routes().contains(route));
    EXPECT_EQ(route->waypoints(), QList<std::shared_ptr<TNLandmark>>{hut});
    EXPECT_EQ(manager->allCollections().size(), collectionsBefore);
    EXPECT_EQ(route->title(), QStringLiteral("Merged"));
    EXPECT_EQ(route->rating().toDouble(), 5.0);
    EXPECT_TRUE(route->isFlagged());
    EXPECT_FALSE(route->isEditing());
    // Every change renewed the date; the item's comes last.
    EXPECT_EQ(route->modificationDate(), Date(123456789));
}

TEST_F(TNImportRouteStoreTest, aNewRouteTakesTheItemsIdentityAndCourse)
{
    auto item = routeItem();
    item->setCourseLocations(QList<Location>{at(46.0, 7.0, 100), at(46.01, 7.0, 110)});
    item->setRoundTrip(true);
    item->setActivityType(quint64(1));
    auto via1 = TNTransitLocation::transitLocationWithCoordinate({46.0, 7.0}, TNTransitLocation::NetworkTypeFreehand);
    auto via2 = TNTransitLocation::transitLocationWithCoordinate({46.01, 7.0}, TNTransitLocation::NetworkTypeFreehand);
    item->setTransitLocations(TNTransitLocationList{via1, via2});
    auto route = manager->addRoute();
    // The route came from the manager with an identity of its own, which migrating replaces by
    // identifier and creation date of the item.
    item->migrateTo(route.get());
    EXPECT_EQ(route->identifier(), QStringLiteral("TNRoute_X"));
    EXPECT_EQ(route->creationDate(), item->creationDate());
    EXPECT_EQ(route->courseLocations().size(), 2);
    EXPECT_EQ(route->transitLocations().size(), 2);
    EXPECT_TRUE(route->roundTrip());
    EXPECT_EQ(route->activityType().toULongLong(), 1u);
    EXPECT_TRUE(route->collections().isEmpty());
    EXPECT_TRUE(item->isEqualToRoute(route.get()));

    // An unset flag does not count as equal to the route's yes.
    item->setRoundTrip(QVariant());
    EXPECT_FALSE(item->isEqualToRoute(route.get()));
}

TEST_F(TNImportRouteStoreTest, missingRoutesAndContextsAreReported)
{
    auto item = routeItem();
    // Started before the calls, since the report goes to the standard error output. Both calls
    // write into the same capture, and the check asks only that the text appears in it.
    OutputCapture capture;
    item->migrateFrom(nullptr);
    item->mergeTo(nullptr);
    const QByteArray reports = capture.standardError();
    EXPECT_TRUE(reports.contains("#ensure failed for route != nil")) << reports.constData();
    // The item began as TNRoute_X, so migrating from no route clears the identifier and does not
    // leave the old one in place.
    EXPECT_TRUE(item->identifier().isNull());
}

} // namespace TNImportRouteTests
