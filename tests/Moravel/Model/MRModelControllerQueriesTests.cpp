#include "ModelControllerFixture.h"

#include "MRRoute.h"
#include "MRSection.h"
#include "MRSequence.h"
#include "MRTrack.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace MRModelControllerQueriesTestsFile {

using namespace routetest;

using MRModelControllerQueriesTest = modeltest::ModelControllerFixture;

// Degrees per metre on the sphere the geo utilities measure on, to place points at a distance.
constexpr double kMetresPerDegree = 6378137.0 * std::numbers::pi / 180.0;
double latitudeDegrees(double metres)
{
    return metres / kMetresPerDegree;
}
double longitudeDegrees(double metres, double latitude)
{
    return metres / (kMetresPerDegree * std::cos(latitude * std::numbers::pi / 180.0));
}

GeoRect geoRect(double west, double south, double east, double north)
{
    GeoRect rect = HVZeroGeoRect;
    rect.botLeft.lon = west;
    rect.botLeft.lat = south;
    rect.topRight.lon = east;
    rect.topRight.lat = north;
    return rect;
}

// A rectangle without valid coordinates, only a projected extent.
GeoRect projectedRect(double x0, double y0, double x1, double y1)
{
    GeoRect rect = geoRect(200, 100, 200, 100);
    rect.botLeft.x = x0;
    rect.botLeft.y = y0;
    rect.topRight.x = x1;
    rect.topRight.y = y1;
    return rect;
}

QStringList namesOf(const MRModelController::WayPoints &list)
{
    QStringList names;
    for (const auto &wayPoint : list)
        names.append(wayPoint->name());
    return names;
}

TEST_F(MRModelControllerQueriesTest, WayPointsInARectangleFollowTheContainmentRule)
{
    model->addWayPoints({wp("A"), wp("B"), wp("C"), wp("D"), wp("E")});
    // Way points carry no projected position (x and y are 0), so a rectangle without valid
    // coordinates holds them exactly when its projected extent holds (0, 0).
    const struct
    {
        const char *what;
        GeoRect rect;
        QStringList expected;
    } cases[] = {
        {"corners on A and D, bounds included", geoRect(8.50, 47.30, 8.53, 47.31), {"A", "B", "C", "D"}},
        {"just inside A and D", geoRect(8.50001, 47.30, 8.52999, 47.31), {"B", "C"}},
        {"latitude range excludes the northern ones", geoRect(8.49, 47.29, 8.55, 47.305), {"A", "C"}},
        {"nothing there", geoRect(9.0, 48.0, 9.1, 48.1), {}},
        {"invalid corners, projected extent holds the origin", projectedRect(-1, -1, 1, 1), {"A", "B", "C", "D", "E"}},
        {"invalid corners, projected extent elsewhere", projectedRect(1, 1, 5, 5), {}},
        {"longitude out of range falls back to the projected extent", geoRect(-190, 47.0, 8.6, 47.5), {"A", "B", "C", "D", "E"}},
    };
    for (const auto &testCase : cases)
        EXPECT_EQ(namesOf(model->wayPointsInGeoRect(testCase.rect)), testCase.expected) << testCase.what;
}

TEST_F(MRModelControllerQueriesTest, WayPointNearALocationIsTheFirstInArrayOrderWithinTheSearchBox)
{
    const GeoPoint location = modeltest::geoPoint(8.60, 47.40);
    const auto far = wayPointAt(8.60 + longitudeDegrees(6, 47.40), 47.40, QStringLiteral("far"));
    const auto near = wayPointAt(8.60 + longitudeDegrees(2, 47.40), 47.40, QStringLiteral("near"));
    model->addWayPoints({far, near});

    // The first within the accuracy wins, not the nearest.
    EXPECT_EQ(model->wayPointNearGeoPoint(location, 10), far);
    EXPECT_EQ(model->wayPointAtGeoPoint(location), far);
    EXPECT_EQ(model->wayPointNearGeoPoint(location, 4), near);
    // Exactly at the accuracy is not near.
    const double nearDistance = near->distanceToGeoPoint(location);
    EXPECT_EQ(model->wayPointNearGeoPoint(location, nearDistance), nullptr);
    EXPECT_EQ(model->wayPointNearGeoPoint(location, nearDistance * 1.01), near);

    // A location on the prime meridian is no valid location: answered, or asserted.
    const GeoPoint onMeridian = modeltest::geoPoint(0, 47.40);
    EXPECT_EQ(model->wayPointAtGeoPoint(onMeridian), nullptr);
    EXPECT_FALSE(model->canAddWayPointAtGeoPoint(onMeridian));
    EXPECT_TRUE(modeltest::failureText([&] { model->wayPointNearGeoPoint(onMeridian, 10); })
                    .contains("HVIsValidGeoPoint(location)"));
}

TEST_F(MRModelControllerQueriesTest, TheSearchBoxReachesItsRadiusEastAndWestAtEveryLatitude)
{
    // A metre of longitude is 1.3e-5 degrees at 47 degrees north, 1.8e-5 at 60 and 2.6e-5 at
    // 70: a box of fixed longitude span left a way point 9 m due east out up north, and merges
    // there kept such duplicates. The first way point in array order within the accuracy is
    // found, so the one due east comes first.
    const struct
    {
        double latitude;
        double metresEast;
        bool found;
    } cases[] = {{47, 9, true}, {60, 9, true}, {70, 9, true}, {70, 11, false}, {70, 30, false}, {-70, 9, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.latitude << " degrees, " << c.metresEast << " m east");
        const GeoPoint location = modeltest::geoPoint(10.0, c.latitude);
        const auto east = wayPointAt(10.0 + longitudeDegrees(c.metresEast, c.latitude), c.latitude, QStringLiteral("east"));
        const auto north = wayPointAt(10.0, c.latitude + latitudeDegrees(9.5), QStringLiteral("north"));
        const auto here = wayPointAt(10.0, c.latitude, QStringLiteral("here"));
        model->addWayPoints({east, north, here});
        ASSERT_NEAR(east->distanceToGeoPoint(location), c.metresEast, 0.01);
        EXPECT_EQ(model->wayPointNearGeoPoint(location, 10), c.found ? east : north);
        EXPECT_EQ(namesOf(model->wayPointsMatchingWayPoint(here)),
                  c.found ? QStringList({"east", "north"}) : QStringList({"north"}));
        model->removeWayPoints({east, north, here});
    }
}

TEST(GeoUtilsSearchBox, TheLongitudeSpanIsTheFixedOneUpToFiftyDegreesAndGrowsBeyond)
{
    for (const double latitude : {0.0, 30.0, -47.0, 50.0, 50.1, std::nan("")})
        EXPECT_EQ(HVGeoLongitudeDegreesPerMeterAtLatitude(latitude), HVGeoLongitudeDegreesPerMeter) << latitude;
    EXPECT_NEAR(HVGeoLongitudeDegreesPerMeterAtLatitude(60), 2 * HVGeoLatitudeDegreesPerMeter, 1e-12);
    EXPECT_EQ(HVGeoLongitudeDegreesPerMeterAtLatitude(-60), HVGeoLongitudeDegreesPerMeterAtLatitude(60));
    EXPECT_GT(HVGeoLongitudeDegreesPerMeterAtLatitude(70), HVGeoLongitudeDegreesPerMeterAtLatitude(60));
    // Capped near the poles: a finite span, the same at the pole as at the cap.
    const double atCap = HVGeoLongitudeDegreesPerMeterAtLatitude(HVGeoSearchBoxMaxLatitude);
    EXPECT_TRUE(std::isfinite(atCap));
    EXPECT_EQ(HVGeoLongitudeDegreesPerMeterAtLatitude(90), atCap);
    EXPECT_NEAR(atCap / HVGeoLatitudeDegreesPerMeter, 573, 1);
}

TEST_F(MRModelControllerQueriesTest, NearestWayPointIsWithinAKilometreAndOptionallyNamed)
{
    const double latitude = 47.40;
    const GeoPoint location = modeltest::geoPoint(8.60, latitude);
    const auto inside = wayPointAt(8.60, latitude + latitudeDegrees(999), QString());
    const auto outside = wayPointAt(8.60, latitude - latitudeDegrees(1001), QStringLiteral("outside"));
    model->addWayPoints({outside, inside});
    ASSERT_LT(inside->distanceToGeoPoint(location), 1000);
    ASSERT_GT(outside->distanceToGeoPoint(location), 1000);
    EXPECT_EQ(model->nearestWayPointToLocation(location, false), inside);
    // The only way point in range has no name.
    EXPECT_EQ(model->nearestWayPointToLocation(location, true), nullptr);

    // An empty name is passed over for a farther named way point.
    const auto emptyName = wayPointAt(8.60, latitude + latitudeDegrees(100), QString(""));
    const auto named = wayPointAt(8.60, latitude + latitudeDegrees(500), QStringLiteral("named"));
    model->addWayPoints({emptyName, named});
    EXPECT_EQ(model->nearestWayPointToLocation(location, false), emptyName);
    EXPECT_EQ(model->nearestWayPointToLocation(location, true), named);

    // Ties keep the earlier way point.
    const auto twin = wayPointAt(8.60, latitude + latitudeDegrees(100), QStringLiteral("twin"));
    model->addWayPoint(twin);
    EXPECT_EQ(model->nearestWayPointToLocation(location, false), emptyName);
}

TEST_F(MRModelControllerQueriesTest, MatchingWayPointPrefersTheObjectUnlessAMatchComesFirst)
{
    const auto nearA = wayPointAt(8.50 + longitudeDegrees(3, 47.30), 47.30, QStringLiteral("nearA"));
    model->addWayPoints({wp("A"), wp("B")});
    // A way point outside the model finds the one it matches.
    EXPECT_EQ(model->matchingWayPoint(nearA), wp("A"));
    EXPECT_EQ(model->matchingWayPoint(wp("E")), nullptr);
    // A way point of the model finds itself...
    EXPECT_EQ(model->matchingWayPoint(wp("B")), wp("B"));
    // ...unless a matching one comes before it in the array.
    model->addWayPoint(nearA);
    EXPECT_EQ(model->matchingWayPoint(nearA), wp("A"));

    EXPECT_EQ(model->matchingWayPointWithLongitude(8.51, 47.31), wp("B"));
    EXPECT_EQ(model->matchingWayPointWithLongitude(8.51, 47.32), nullptr);

    EXPECT_TRUE(modeltest::failureText([&] { model->matchingWayPoint(nullptr); })
                    .contains("#ensure failed for wayPoint != nil"));
}

TEST_F(MRModelControllerQueriesTest, MatchingWayPointsDecideWhetherOneMayBeAdded)
{
    model->addWayPoints({wp("A"), wp("B")});
    const auto nearA = wayPointAt(8.50 + longitudeDegrees(3, 47.30), 47.30, QStringLiteral("nearA"));
    const auto awayFromA = wayPointAt(8.50 + longitudeDegrees(30, 47.30), 47.30, QStringLiteral("away"));

    EXPECT_EQ(model->wayPointsMatchingWayPoint(nearA), MRModelController::WayPoints{wp("A")});
    EXPECT_TRUE(model->wayPointsMatchingWayPoint(awayFromA).isEmpty());
    EXPECT_EQ(model->wayPointsMatchingWayPoint(awayFromA, 40), MRModelController::WayPoints{wp("A")});
    // The way point itself is never among its matches.
    EXPECT_TRUE(model->wayPointsMatchingWayPoint(wp("A")).isEmpty());
    EXPECT_TRUE(model->wayPointsMatchingWayPoint(nullptr).isEmpty());

    EXPECT_FALSE(model->canAddWayPoint(nearA));
    EXPECT_TRUE(model->canAddWayPoint(awayFromA));
    EXPECT_FALSE(model->canAddWayPoint(wp("A"))) << "already in the model";
    EXPECT_FALSE(model->canAddWayPoint(nullptr));

    EXPECT_FALSE(model->canAddWayPointAtGeoPoint(nearA->geoPosition()));
    EXPECT_TRUE(model->canAddWayPointAtGeoPoint(awayFromA->geoPosition()));
    EXPECT_FALSE(model->canAddWayPointAtGeoPoint(HVZeroGeoPoint));
    GeoPoint undefined = modeltest::geoPoint(std::nan(""), 47.3);
    EXPECT_FALSE(model->canAddWayPointAtGeoPoint(undefined));
}

TEST_F(MRModelControllerQueriesTest, MakingAWayPointForATrackPointReusesTheModelsOne)
{
    model->addWayPoint(wp("A"));
    const auto atA = MRTrackPoint::trackPointWithGeoPosition(
        modeltest::geoPoint(8.50, 47.30 + latitudeDegrees(4)));
    EXPECT_EQ(model->makeWayPointWithTrackPoint(atA), wp("A"));

    const auto elsewhere = MRTrackPoint::trackPointWithGeoPosition(modeltest::geoPoint(8.70, 47.50));
    const auto made = model->makeWayPointWithTrackPoint(elsewhere);
    ASSERT_NE(made, nullptr);
    EXPECT_NE(made, wp("A"));
    EXPECT_DOUBLE_EQ(made->longitude(), 8.70);
    EXPECT_FALSE(model->containsWayPoint(made.get()));
    EXPECT_EQ(model->wayPoints().size(), 1);
}

TEST_F(MRModelControllerQueriesTest, LookupsByNameCommentSignatureIdentifierAndDate)
{
    model->addSections({section("A", "B"), section("B", "C")});
    wp("B")->setName(QStringLiteral("Bridge"));

    EXPECT_EQ(model->wayPointWithNameBeginningWith(QStringLiteral("bri")), wp("B"));
    EXPECT_EQ(model->wayPointWithNameBeginningWith(QStringLiteral("BRIDGE")), wp("B"));
    EXPECT_EQ(model->wayPointWithNameBeginningWith(QStringLiteral("x")), nullptr);
    EXPECT_EQ(model->wayPointWithName(QStringLiteral("Bridge")), wp("B"));
    EXPECT_EQ(model->wayPointWithName(QStringLiteral("bridge")), nullptr) << "case matters";
    EXPECT_EQ(model->wayPointWithName(QString()), nullptr);

    const auto ab = section("A", "B");
    const auto bc = section("B", "C");
    bc->setComment(QStringLiteral("steep"));
    EXPECT_EQ(model->sectionWithComment(QStringLiteral("steep")), bc);
    EXPECT_EQ(model->sectionWithComment(QStringLiteral("flat")), nullptr);
    EXPECT_EQ(model->sectionWithComment(QString()), nullptr) << "a section without comment never matches";

    EXPECT_EQ(model->sectionWithSignature(bc->signature()), bc);
    EXPECT_EQ(model->sectionWithSignature(QStringLiteral("no such signature")), nullptr);
    EXPECT_EQ(model->sectionWithIdentifier(ab->identifier()), ab);
    EXPECT_EQ(model->sectionWithIdentifier(QStringLiteral("MRSection_none")), nullptr);

    ab->setModificationDate(1000);
    bc->setModificationDate(2000);
    EXPECT_EQ(model->sectionsModifiedAfter(platform::Date(1000)), MRModelController::Sections{bc}) << "strictly after";
    EXPECT_EQ(model->sectionsModifiedAfter(platform::Date(999)), (MRModelController::Sections{ab, bc}));
    EXPECT_TRUE(model->sectionsModifiedAfter(platform::Date(2000)).isEmpty());
    EXPECT_TRUE(model->sectionsModifiedAfter(std::nullopt).isEmpty());

    const auto route = net.route({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    route->setName(QStringLiteral("Morning"));
    model->addRoute(route);
    EXPECT_EQ(model->routeWithName(QStringLiteral("Morning")), route);
    EXPECT_EQ(model->routeWithName(QStringLiteral("Evening")), nullptr);
    EXPECT_EQ(model->routeWithIdentifier(route->identifier()), route);
}

TEST_F(MRModelControllerQueriesTest, SignatureLookupAssertsThatEverySectionBelongsToTheModel)
{
    const auto ab = section("A", "B");
    model->addSection(ab);
    // A section whose controller link was cut while it stays in the model breaks the rule.
    ab->setModelController(nullptr);
    EXPECT_TRUE(modeltest::failureText([&] { model->sectionWithSignature(QStringLiteral("x")); })
                    .contains("modelSection has no modelController set but is still part of the model"));
    ab->setModelController(model);

    // A section of the model without a track is no valid model section.
    const auto track = ab->track();
    ab->setTrack(nullptr);
    EXPECT_TRUE(modeltest::failureText([&] { model->sectionWithSignature(QStringLiteral("x")); })
                    .contains("[self validModelSection:iteratorSection]"));
    ab->setTrack(track);
    EXPECT_EQ(model->sectionWithSignature(QStringLiteral("x")), nullptr);
}

TEST_F(MRModelControllerQueriesTest, BoundsAreTheUnionOfTheSectionsBounds)
{
    // Way points on no section do not count.
    model->addWayPoints({wp("A"), wp("E")});
    EXPECT_EQ(model->geoBounds(), HVZeroGeoRect);
    EXPECT_EQ(model->geoBoundsForSections({}), HVZeroGeoRect);

    const auto ab = section("A", "B");
    const auto cd = section("C", "D");
    model->addSections({ab, cd});
    // Each element's bounds carry a margin of 0.0001 degrees.
    const GeoRect bounds = model->geoBounds();
    EXPECT_NEAR(bounds.botLeft.lon, 8.4999, 1e-9);
    EXPECT_NEAR(bounds.botLeft.lat, 47.2999, 1e-9);
    EXPECT_NEAR(bounds.topRight.lon, 8.5301, 1e-9);
    EXPECT_NEAR(bounds.topRight.lat, 47.3101, 1e-9);
    EXPECT_EQ(bounds, HVUnionGeoRect(ab->geoBounds(), cd->geoBounds()));

    const GeoRect points = model->geoBoundsForTrackPoints({wp("A"), wp("E")});
    EXPECT_NEAR(points.botLeft.lon, 8.4999, 1e-9);
    EXPECT_NEAR(points.topRight.lat, 47.3201, 1e-9);

    const auto route = net.route({QStringLiteral("A"), QStringLiteral("B")});
    EXPECT_EQ(model->geoBoundsForRoutes({route}), route->geoBounds());
}

TEST_F(MRModelControllerQueriesTest, SectionsNearALocationAreTestedOnTheirBoundingRectangle)
{
    const auto ab = section("A", "B");
    const auto cd = section("C", "D");
    model->addSections({ab, cd});

    // The middle of A-B's rectangle is inside it, though the track runs diagonally about 500 m
    // from the corner (8.509, 47.301).
    const GeoPoint corner = modeltest::geoPoint(8.509, 47.301);
    ASSERT_GT(ab->distanceToGeoPoint(corner), 100);
    EXPECT_EQ(model->sectionsNearGeoPoint(corner), MRModelController::Sections{ab});
    // Between the two rectangles, each about 380 m away.
    const GeoPoint between = modeltest::geoPoint(8.515, 47.305);
    EXPECT_TRUE(model->sectionsNearGeoPoint(between).isEmpty());
    EXPECT_EQ(model->sectionsNearGeoPoint(between, 500), (MRModelController::Sections{ab, cd}));

    // Invalid locations are answered with nothing.
    EXPECT_TRUE(model->sectionsNearGeoPoint(HVZeroGeoPoint).isEmpty());
    EXPECT_TRUE(model->sectionsNearGeoPoint(modeltest::geoPoint(200, 47.3), 1e9).isEmpty());

    // The array form keeps each section once; the set form takes the given sections only.
    EXPECT_EQ(model->sectionsNearGeoPointFromArray(corner, {ab, ab, cd}, 10), MRModelController::Sections{ab});
    EXPECT_TRUE(model->sectionsNearGeoPointFromSet(corner, {cd}, 10).isEmpty());

    // A way point touches the sections near it within its perimeter.
    EXPECT_EQ(model->sectionsTouchedByWayPoint(wp("B")), MRModelController::Sections{ab});
    EXPECT_TRUE(model->sectionsTouchedByWayPoint(wp("E")).isEmpty());
    EXPECT_TRUE(model->sectionsTouchedByWayPoint(nullptr).isEmpty());
}

TEST_F(MRModelControllerQueriesTest, NearestSectionConsidersOnlySectionsWhoseWidenedBoundsHoldTheLocation)
{
    // A straight section along a meridian: its rectangle has no width.
    const auto south = wayPointAt(8.70, 47.40, QStringLiteral("south"));
    const auto north = wayPointAt(8.70, 47.41, QStringLiteral("north"));
    const auto straight = MRSection::sectionWithTrackPoints({south, north});
    const auto ab = section("A", "B");
    model->addSections({ab, straight});
    const MRModelController::Sections all{ab, straight};

    // Offsets from the east edge of the section's bounds.
    const double east = straight->geoBounds().topRight.lon;
    const struct
    {
        double offset;
        bool found;
    } cases[] = {{-0.0001, true}, {0.00005, true}, {0.00009, true}, {0.0002, false}};
    for (const auto &testCase : cases) {
        const GeoPoint location = modeltest::geoPoint(east + testCase.offset, 47.405);
        EXPECT_EQ(model->sectionNearestToGeoPoint(location, all), testCase.found ? straight : nullptr)
            << testCase.offset;
    }
    // South of the southern end by more than the bounds' margin and the widening together.
    EXPECT_EQ(model->sectionNearestToGeoPoint(modeltest::geoPoint(8.70, 47.3997), all), nullptr);
    EXPECT_EQ(model->sectionNearestToGeoPoint(modeltest::geoPoint(8.70, 47.3999), all), straight);

    // The nearer of two sections whose rectangles both hold the point.
    const auto parallel = MRSection::sectionWithTrackPoints(
        {wayPointAt(8.7001, 47.40, QStringLiteral("s2")), wayPointAt(8.7001, 47.41, QStringLiteral("n2"))});
    model->addSection(parallel);
    EXPECT_EQ(model->sectionNearestToGeoPoint(modeltest::geoPoint(8.70008, 47.405), model->sections()), parallel);
    EXPECT_EQ(model->sectionNearestToGeoPoint(modeltest::geoPoint(8.70002, 47.405), model->sections()), straight);

    EXPECT_EQ(model->sectionNearestToGeoPoint(HVZeroGeoPoint, all), nullptr);
    EXPECT_EQ(model->sectionNearestToGeoPoint(modeltest::geoPoint(8.70, 47.405), {}), nullptr);
}

TEST_F(MRModelControllerQueriesTest, SectionsInARectangleByBoundsAndByTrack)
{
    const auto ab = section("A", "B");
    const auto cd = section("C", "D");
    model->addSections({ab, cd});

    // A small rectangle in A-B's south-east corner: inside its bounds, away from its track.
    const GeoRect corner = geoRect(8.508, 47.3005, 8.5095, 47.302);
    EXPECT_EQ(model->sectionsWithGeoBoundsIntersectingGeoRect(corner), MRModelController::Sections{ab});
    EXPECT_TRUE(model->sectionsIntersectingGeoRect(corner).isEmpty());
    // A rectangle over the middle of A-B's track.
    const GeoRect onTrack = geoRect(8.504, 47.304, 8.506, 47.306);
    EXPECT_EQ(model->sectionsIntersectingGeoRect(onTrack), MRModelController::Sections{ab});
    const GeoRect everything = geoRect(8.4, 47.2, 8.6, 47.4);
    EXPECT_EQ(model->sectionsIntersectingGeoRect(everything), (MRModelController::Sections{ab, cd}));

    // The sequence over A-B finds the sections whose bounds meet its bounds, its own included:
    // B-C's bounds overlap it at B, C-D's and D-E's lie east of it.
    const auto bc = section("B", "C");
    const auto de = section("D", "E");
    model->addSections({bc, de});
    const auto sequence = MRSequence::sequenceWithStart(wp("A"), {ab});
    EXPECT_EQ(model->sectionsNearSequence(sequence), (MRModelController::Sections{ab, bc}));
    EXPECT_TRUE(model->sectionsNearSequence(nullptr).isEmpty());

    // The elements of a given set whose bounds meet the rectangle.
    const QList<std::shared_ptr<MRWayPoint>> set{wp("A"), wp("E")};
    EXPECT_EQ(model->wayPointsIntersectingGeoRect(geoRect(8.53, 47.31, 8.55, 47.33), set),
              (QList<std::shared_ptr<MRWayPoint>>{wp("E")}));
    EXPECT_EQ(model->wayPointsIntersectingGeoRect(everything, MRModelController::Sections{ab, nullptr, cd}),
              (MRModelController::Sections{ab, cd}));
}

TEST_F(MRModelControllerQueriesTest, MatchingSectionsSkipTheSectionItselfAndCollapsingLoops)
{
    const auto ab = section("A", "B");
    const auto bc = section("B", "C");
    // Another track between A and B, the other way round and close to the first one.
    const auto twin = sectionBetween(wp("B"), wp("A"), 0.00012);
    model->addSections({ab, bc, twin});
    ASSERT_TRUE(twin->matchesSection(ab.get()));

    EXPECT_EQ(model->sectionsMatchingSection(ab), MRModelController::Sections{twin});
    EXPECT_EQ(model->sectionMatchingSection(ab), twin);
    EXPECT_EQ(model->sectionMatchingSection(twin), ab);
    EXPECT_TRUE(model->sectionsMatchingSection(bc).isEmpty());
    EXPECT_EQ(model->sectionMatchingSection(bc), nullptr);

    // Loops at E: two long ones match each other; two short ones should collapse and are never
    // a match.
    const auto longLoop = loopAt(wp("E"));
    const auto longTwin = loopAt(wp("E"));
    const auto stub = [this] {
        return MRSection::sectionWithTrackPoints(
            {wp("E"), MRTrackPoint::trackPointWithGeoPosition(modeltest::geoPoint(8.54, 47.32 + latitudeDegrees(5))),
             wp("E")});
    };
    const auto shortLoop = stub();
    const auto shortTwin = stub();
    ASSERT_FALSE(longTwin->shouldCollapse());
    ASSERT_TRUE(shortTwin->shouldCollapse());
    ASSERT_TRUE(shortTwin->matchesSection(shortLoop.get()));
    EXPECT_EQ(model->sectionsMatchingSection(longLoop, {longLoop, longTwin}, 50), MRModelController::Sections{longTwin});
    EXPECT_TRUE(model->sectionsMatchingSection(shortLoop, {shortLoop, shortTwin}, 50).isEmpty());
    EXPECT_EQ(model->sectionMatchingSection(shortLoop, {shortTwin}, 50), nullptr);

    // The accuracy does not change the test; the list form keeps the collection's duplicates.
    EXPECT_EQ(model->sectionsMatchingSection(ab, model->sections(), 5),
              model->sectionsMatchingSection(ab, model->sections(), 50));
    EXPECT_EQ(model->sectionsMatchingSection(ab, {twin, bc, twin}, 50), (MRModelController::Sections{twin, twin}));
    EXPECT_TRUE(model->sectionsMatchingSection(nullptr).isEmpty());
    EXPECT_EQ(model->sectionMatchingSection(nullptr), nullptr);
}

TEST_F(MRModelControllerQueriesTest, MatchingRouteIsAnotherRouteOverTheSameWay)
{
    const auto first = net.route({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    const auto other = net.route({QStringLiteral("C"), QStringLiteral("D")});
    const auto again = net.route({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    model->addRoutes({first, other});
    expectInvariants();
    EXPECT_EQ(model->routeMatchingRoute(first), nullptr) << "a route does not match itself";
    model->addRoute(again);
    EXPECT_EQ(model->routeMatchingRoute(first), again);
    EXPECT_EQ(model->routeMatchingRoute(again), first);
    EXPECT_EQ(model->routeMatchingRoute(other), nullptr);
    EXPECT_EQ(model->routeMatchingRoute(nullptr), nullptr);
    expectInvariants();
}

TEST_F(MRModelControllerQueriesTest, DistanceToOriginIsZeroWithoutAValidOrigin)
{
    model->addWayPoint(wp("A"));
    EXPECT_EQ(wp("A")->distanceToOrigin(), 0.0);
    model->setOriginGeoPoint(modeltest::geoPoint(8.50, 0));
    EXPECT_EQ(wp("A")->distanceToOrigin(), 0.0) << "the origin fails the validity test";
    model->setOriginGeoPoint(modeltest::geoPoint(8.50, 47.30 + latitudeDegrees(250)));
    EXPECT_NEAR(wp("A")->distanceToOrigin(), 250, 0.5);
    EXPECT_EQ(model->distanceToOriginForWayPoint(nullptr), 0.0);
}

class MRModelControllerNearSectionTest : public modeltest::ModelControllerFixture
{
public:
    void SetUp() override
    {
        ModelControllerFixture::SetUp();
        model->addSections({section("A", "B"), section("B", "C"), section("C", "D"), section("D", "E")});
    }

    void TearDown() override
    {
        model->setAllowsRelationCaching(false);
        ModelControllerFixture::TearDown();
    }
};

TEST_F(MRModelControllerNearSectionTest, SectionsNearASectionAreTheOthersWhoseBoundsOverlapItsOwn)
{
    const auto ab = section("A", "B");
    const auto bc = section("B", "C");
    const auto cd = section("C", "D");
    EXPECT_EQ(model->sectionsNearSection(ab), MRModelController::Sections{bc});
    EXPECT_EQ(model->sectionsNearSection(bc), (MRModelController::Sections{ab, cd}));
    EXPECT_TRUE(model->sectionsNearSection(nullptr).isEmpty());

    // A-B's bounds end at 8.5101 and are widened by 0.0001 before the test, which allows ten
    // metres of longitude (0.00014 degrees) more: a section whose bounds begin 0.0001 beyond
    // that is near, one 0.0002 beyond is not.
    const double widenedEast = ab->geoBounds().topRight.lon + 0.0001;
    const auto sectionFrom = [&](double west, const QString &name) {
        // The section's own bounds reach 0.0001 degrees west of its western point.
        const double lon = west + 0.0001;
        return MRSection::sectionWithTrackPoints(
            {wayPointAt(lon, 47.305, name + QStringLiteral("1")), wayPointAt(lon + 0.001, 47.305, name + QStringLiteral("2"))});
    };
    const auto within = sectionFrom(widenedEast + 0.0001, QStringLiteral("within"));
    const auto beyond = sectionFrom(widenedEast + 0.0002, QStringLiteral("beyond"));
    model->addSections({within, beyond});
    EXPECT_EQ(model->sectionsNearSection(ab), (MRModelController::Sections{bc, within}));
    expectInvariants();
}

TEST_F(MRModelControllerNearSectionTest, WithCachingOnTheStoredAnswerHoldsUntilTheCachesAreFlushed)
{
    const auto ab = section("A", "B");
    const auto bc = section("B", "C");
    const auto de = section("D", "E");
    // Moving an inner point of D-E next to A-B changes D-E's bounds without telling the model.
    const auto moveInnerPointOfDE = [&](double lon, double lat) {
        de->setTrackPointPosition(modeltest::geoPoint(lon, lat), 1);
    };

    model->setAllowsRelationCaching(true);
    EXPECT_EQ(model->sectionsNearSection(ab), MRModelController::Sections{bc});
    EXPECT_EQ(model->cacheMisses(), 1);
    EXPECT_EQ(model->cacheHits(), 0);
    moveInnerPointOfDE(8.505, 47.305);
    EXPECT_EQ(model->sectionsNearSection(ab), MRModelController::Sections{bc}) << "the stored answer";
    EXPECT_EQ(model->cacheHits(), 1);
    model->flushCaches();
    EXPECT_EQ(model->sectionsNearSection(ab), (MRModelController::Sections{bc, de}));
    EXPECT_EQ(model->cacheMisses(), 2);

    // An empty answer is stored too.
    moveInnerPointOfDE(8.535, 47.315);
    model->flushCaches();
    const auto loop = loopAt(wayPointAt(8.80, 47.50, QStringLiteral("far")));
    model->addSection(loop);
    EXPECT_TRUE(model->sectionsNearSection(loop).isEmpty());
    EXPECT_TRUE(model->sectionsNearSection(loop).isEmpty());
    EXPECT_EQ(model->cacheHits(), 2);

    // With caching off every call computes afresh.
    model->setAllowsRelationCaching(false);
    EXPECT_EQ(model->sectionsNearSection(ab), MRModelController::Sections{bc});
    moveInnerPointOfDE(8.505, 47.305);
    EXPECT_EQ(model->sectionsNearSection(ab), (MRModelController::Sections{bc, de}));
}

} // namespace MRModelControllerQueriesTestsFile
