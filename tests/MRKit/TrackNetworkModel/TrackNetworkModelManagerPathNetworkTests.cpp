// Splitting paths, the direct paths between two locations and the paths rebuilt along a route's
// way points.

#include "TNStoreFixture.h"

#include "OutputCapture.h"

#include "GeoLocationTrack.h"
#include "TNActivityType.h"
#include "TNLandmark.h"
#include "TNLocation.h"
#include "TNPath.h"
#include "TNPathProfile.h"
#include "TNRoute.h"
#include "TNTransitLocation.h"

#include "Platform/Store/FetchRequest.h"

namespace TrackNetworkModelManagerPathNetworkTests {

using platform::Location;
using Paths = QList<std::shared_ptr<TNPath>>;

// The remaining arguments are the same for every location, so courses built here differ in
// latitude and longitude alone.
Location at(double latitude, double longitude)
{
    return Location({latitude, longitude}, 400, 5, 3, std::nullopt);
}

// A straight course of `count` locations 0.001° apart in latitude (about 111 m), optionally
// bowed east by `bow` degrees in its middle.
QList<Location> northwards(double fromLatitude, int count, double longitude = 8.0, double bow = 0)
{
    QList<Location> locations;
    for (int k = 0; k < count; ++k) {
        // The two ends stay on the given longitude whatever the bow. Thus northwards(47.0, 11,
        // 8.0, 0.002) starts at (47.0, 8.0) and ends at (47.01, 8.0) like the straight course,
        // while its nine inner locations lie at 8.002. This gives different courses between the
        // same pair of landmarks.
        const bool inner = k > 0 && k < count - 1;
        locations << at(fromLatitude + 0.001 * k, longitude + (inner ? bow : 0));
    }
    return locations;
}

// Takes the list by value, so the caller's course keeps its order and can still be compared with
// afterwards.
QList<Location> reversed(QList<Location> locations)
{
    std::reverse(locations.begin(), locations.end());
    return locations;
}

// Two way points 1.1 km apart.
const CLLocationCoordinate2D L1{47.0, 8.0};
// The last location of northwards(47.0, 11), since 47.0 + 0.001 * 10 = 47.01; a landmark here
// stands on the end of that course.
const CLLocationCoordinate2D L2{47.01, 8.0};

// Builds landmarks, routes and paths through the fixture's manager, so each test states just the
// geometry and the activities it is about.
class TrackNetworkModelManagerPathNetworkTest : public TNStoreFixture
{
protected:
    Paths allPaths() { return manager->allPaths(); }

    // With the default activity the qualification is left unset. Such landmarks serve the walking
    // routes below, whereas one qualified for biking is passed over by them.
    std::shared_ptr<TNLandmark> landmark(CLLocationCoordinate2D coordinate, unsigned activity = TNActivityTypeUndefined)
    {
        auto made = manager->addLandmarkAtCoordinate(coordinate);
        EXPECT_TRUE(made);
        if (activity != TNActivityTypeUndefined)
            made->setQualifiedForActivities(qint64(activity));
        return made;
    }

    // The course and the via points are set independently. Tests rely on this to name via points
    // which the course never reaches.
    std::shared_ptr<TNRoute> route(const QList<Location> &course, const QList<CLLocationCoordinate2D> &viaPoints,
                                   unsigned activity = TNActivityTypeWalking)
    {
        auto made = manager->addRoute();
        EXPECT_TRUE(made);
        made->setCourseLocations(course);
        made->setQualifiedForActivities(qint64(activity));
        made->setTransitLocations(TNTransitLocation::transitLocationsWithLocations(viaPoints, TNTransitLocation::NetworkTypeOSM));
        return made;
    }

    // Without a `from` node the manager takes the end nodes from the course and `to` is ignored;
    // with one, both nodes are passed in travel order. The profile is added here because a path
    // made by the manager has none, and a lookup by activity mask would not see it.
    std::shared_ptr<TNPath> path(const QList<Location> &course, const std::shared_ptr<TNLocation> &from,
                                 const std::shared_ptr<TNLocation> &to, unsigned activity = TNActivityTypeWalking)
    {
        auto made = from ? manager->addPathWithCourseLocations(course, {from, to}) : manager->addPathWithCourseLocations(course);
        EXPECT_TRUE(made);
        made->appendPathProfileForActivityType(activity);
        return made;
    }

    // Folds "no result" into an empty list. Tests that must tell the two apart call the manager
    // directly.
    Paths between(const std::shared_ptr<TNLocation> &a, const std::shared_ptr<TNLocation> &b, quint64 mask = ~quint64(0))
    {
        return manager->pathsBetweenLocation(a, b, mask).value_or(Paths{});
    }

    // Compares the stored course with the expected one, so a test can tell which way a path runs
    // and not merely which nodes it joins.
    static bool follows(const std::shared_ptr<TNPath> &path, const QList<Location> &course)
    {
        return TNAbstractPath::isEqualCourseLocations(path->courseLocations(), course);
    }
};

// ---- Splitting ----

TEST_F(TrackNetworkModelManagerPathNetworkTest, splittingThreeLocationsAtOneGivesTwoPathsMeetingAtTheMiddle)
{
    // Three locations are the shortest course that can be split, and 1 is the one index that
    // leaves a location on either side.
    const QList<Location> course{at(47.0, 8.0), at(47.001, 8.001), at(47.002, 8.002)};
    auto whole = path(course, nullptr, nullptr);
    whole->setIdentifier(QStringLiteral("TNPath_whole"));
    whole->setTitle(QStringLiteral("Ridge"));
    whole->setFeature(QStringLiteral("track"));
    ASSERT_EQ(allPaths().size(), 1);

    const Paths halves = manager->splitPath(whole, 1);
    ASSERT_EQ(halves.size(), 2);
    const auto &left = halves[0];
    const auto &right = halves[1];
    // Location 1 belongs to both halves: the left has locations 0 and 1, the right 1 and 2.
    // Otherwise the halves would leave a gap between them.
    EXPECT_TRUE(follows(left, course.mid(0, 2)));
    EXPECT_TRUE(follows(right, course.mid(1, 2)));
    // The middle location is now a node both halves share.
    EXPECT_EQ(left->endNode(), right->startNode());
    EXPECT_TRUE(left->endNode()->isEqualToCoordinate({47.001, 8.001}));
    // The suffix is {first index, number of locations} in the old course, so {1, 2} means two
    // locations from index 1 on.
    EXPECT_EQ(left->identifier(), QStringLiteral("TNPath_whole/{0, 2}"));
    EXPECT_EQ(right->identifier(), QStringLiteral("TNPath_whole/{1, 2}"));
    for (const auto &half : halves) {
        EXPECT_EQ(half->title(), QStringLiteral("Ridge"));
        EXPECT_EQ(half->feature(), QStringLiteral("track"));
        EXPECT_TRUE(half->hasPathProfileForActivityTypeMask(TNActivityTypeWalking));
    }
    // The split path is replaced by its halves: it is disposed, no longer listed, and its full
    // course is no longer found.
    EXPECT_TRUE(whole->isDisposed());
    EXPECT_EQ(allPaths(), (Paths{left, right}));
    EXPECT_FALSE(manager->hasPathWithCourseLocations(course));

    // Saving after the split shows that the new node, the halves and the removal of the old path
    // can be stored together.
    ASSERT_TRUE(manager->save(nullptr));
    EXPECT_EQ(sqlite(QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
}

TEST_F(TrackNetworkModelManagerPathNetworkTest, halvesOfALongerCourseNameTheirRangesInTheOldCourse)
{
    auto whole = path(northwards(47.0, 11), nullptr, nullptr);
    whole->setIdentifier(QStringLiteral("p"));
    // Eleven locations split at 5 give indices 0 to 5 and 5 to 10. Both halves have six, twelve in
    // all, because the location at the split counts twice.
    const Paths halves = manager->splitPath(whole, 5);
    ASSERT_EQ(halves.size(), 2);
    EXPECT_EQ(halves[0]->identifier(), QStringLiteral("p/{0, 6}"));
    EXPECT_EQ(halves[1]->identifier(), QStringLiteral("p/{5, 6}"));
    EXPECT_EQ(halves[0]->courseLocations().size(), 6);
    EXPECT_EQ(halves[1]->courseLocations().size(), 6);
}

TEST_F(TrackNetworkModelManagerPathNetworkTest, aHalfWhoseCourseExistsIsAddedWithoutTheSplitPathsProperties)
{
    const auto course = northwards(47.0, 5);
    // The same three locations that the left half will get from splitting the five-location course
    // at index 2.
    auto twin = path(course.mid(0, 3), nullptr, nullptr);
    twin->setIdentifier(QStringLiteral("twin"));
    // Hiking differs from the twin's walking, so a profile found on a half can be traced to the
    // split path.
    auto whole = path(course, nullptr, nullptr, TNActivityTypeHiking);
    whole->setIdentifier(QStringLiteral("whole"));
    whole->setTitle(QStringLiteral("Valley"));

    const Paths halves = manager->splitPath(whole, 2);
    ASSERT_EQ(halves.size(), 2);
    const auto &left = halves[0];
    // The half is a new path beside the twin and not the twin itself. It has the course, but
    // neither the identifier, title nor profiles of the split path.
    EXPECT_NE(left, twin);
    EXPECT_TRUE(follows(left, course.mid(0, 3)));
    EXPECT_NE(left->identifier(), QStringLiteral("whole/{0, 3}"));
    EXPECT_TRUE(left->title().isEmpty());
    EXPECT_TRUE(left->profiles().isEmpty());
    // The right half had no twin: it carries on the split path.
    EXPECT_EQ(halves[1]->identifier(), QStringLiteral("whole/{2, 3}"));
    EXPECT_EQ(halves[1]->title(), QStringLiteral("Valley"));
    EXPECT_TRUE(halves[1]->hasPathProfileForActivityTypeMask(TNActivityTypeHiking));

    int withLeftCourse = 0;
    for (const auto &each : allPaths())
        withLeftCourse += follows(each, course.mid(0, 3)) ? 1 : 0;
    // The twin and the new left half; the existing path is neither reused nor removed.
    EXPECT_EQ(withLeftCourse, 2);
    EXPECT_FALSE(twin->isDisposed());
}

TEST_F(TrackNetworkModelManagerPathNetworkTest, anIndexAtAnEndOrAGonePathSplitsNothing)
{
    auto whole = path(northwards(47.0, 3), nullptr, nullptr);
    struct Case
    {
        qsizetype index;
        const char *report;
    };
    // A valid index runs from 1 to count - 2, so that both halves have at least two locations.
    // With three locations, 0 fails the lower bound, while 2 and 7 fail the upper one (count - 1 =
    // 2). The report carries the values compared.
    for (const Case &c : {Case{0, "index > 0 (0 > 0)"}, Case{2, "index < path.courseLocations.count-1 (2 < 2)"},
                          Case{7, "index < path.courseLocations.count-1 (7 < 2)"}}) {
        OutputCapture capture;
        EXPECT_TRUE(manager->splitPath(whole, c.index).isEmpty()) << c.index;
        EXPECT_TRUE(capture.standardError().contains(c.report)) << c.report;
        EXPECT_FALSE(whole->isDisposed());
        // A refused split must leave the network as it was, so the next case starts from the same
        // path.
        EXPECT_EQ(allPaths(), Paths{whole});
    }

    // Index 1 is valid for this path, so the refusal here comes from the read-only state alone.
    manager->setReadOnly(true);
    EXPECT_TRUE(manager->splitPath(whole, 1).isEmpty());
    manager->setReadOnly(false);
    EXPECT_EQ(allPaths(), Paths{whole});

    // The test still holds a pointer to the deleted path, which makes it possible to pass a
    // disposed path to the split.
    manager->deletePath(whole);
    OutputCapture capture;
    EXPECT_TRUE(manager->splitPath(whole, 1).isEmpty());
    EXPECT_TRUE(capture.standardError().contains("[path isDisposed] == 0"));
    EXPECT_TRUE(allPaths().isEmpty());
}

// ---- Direct paths ----

TEST_F(TrackNetworkModelManagerPathNetworkTest, directPathsRunOneWayAndNeedAProfileOfTheMask)
{
    auto a = landmark(L1);
    auto b = landmark(L2);
    auto c = landmark({47.02, 8.0});
    auto ab = path(northwards(47.0, 11), a, b, TNActivityTypeWalking);
    // Runs between the same nodes as ab, but is bowed to have another course and gets no profile
    // yet, so no mask can match it.
    auto bare = manager->addPathWithCourseLocations(northwards(47.0, 11, 8.0, 0.001), {a, b});
    // Makes c reachable from a by way of b, to show below that a chain of two paths does not count
    // as a direct one.
    path(northwards(47.01, 11), b, c);

    EXPECT_EQ(between(a, b), Paths{ab});
    // One common bit is enough: ab has no biking profile and is still found through walking.
    EXPECT_EQ(between(a, b, TNActivityTypeWalking | TNActivityTypeBiking), Paths{ab});
    EXPECT_TRUE(between(b, a).isEmpty());
    // A mask of 0 matches no profile. This and the two lookups after it give no value at all, not
    // an empty list.
    EXPECT_FALSE(manager->pathsBetweenLocation(a, b, 0).has_value());
    EXPECT_FALSE(manager->pathsBetweenLocation(a, b, TNActivityTypeHiking).has_value());
    EXPECT_FALSE(manager->pathsBetweenLocation(a, c, ~quint64(0)).has_value());
    // With a profile of its own the second path now counts, and the full mask returns both.
    bare->appendPathProfileForActivityType(TNActivityTypeBiking);
    EXPECT_EQ(between(a, b).size(), 2);

    OutputCapture capture;
    EXPECT_FALSE(manager->pathsBetweenLocation(nullptr, b, ~quint64(0)).has_value());
    EXPECT_TRUE(capture.standardError().contains("firstLocation != nil"));
}

// ---- Way points of a route ----

TEST_F(TrackNetworkModelManagerPathNetworkTest, viaPointsOnLandmarksGiveTheWaypointsOnceAndTheLandmarksInOrder)
{
    auto l1 = landmark(L1);
    auto l2 = landmark(L2);
    auto cyclists = landmark({47.02, 8.0}, TNActivityTypeBiking);
    // mid(1) drops the turning point, which would otherwise stand twice in a row: 11 + 10 = 21
    // locations. The course ends where it began.
    const auto course = northwards(47.0, 11) + reversed(northwards(47.0, 11, 8.0, 0.002)).mid(1);
    // The third via point stands on no landmark, the fourth on one for another activity.
    auto r = route(course, {L1, L2, {47.5, 8.5}, {47.02, 8.0}, L1});

    const auto landmarks = manager->landmarksAlongTransitLocationsOfRoute(r, 100);
    ASSERT_TRUE(landmarks);
    // A landmark met again is listed again here, so the order of travel is kept. The way points
    // below name l1 once.
    EXPECT_EQ(*landmarks, (QList<std::shared_ptr<TNLandmark>>{l1, l2, l1}));
    const auto waypoints = manager->waypointsAlongTransitLocationsOfRoute(r);
    ASSERT_TRUE(waypoints);
    EXPECT_EQ(*waypoints, (QList<std::shared_ptr<TNLandmark>>{l1, l2}));

    // A route of no activity takes every landmark.
    r->setQualifiedForActivities(qint64(TNActivityTypeUndefined));
    // l1, l2, the cyclists' landmark and l1 again; the via point at (47.5, 8.5) still matches
    // nothing.
    EXPECT_EQ(manager->landmarksAlongTransitLocationsOfRoute(r, 100)->size(), 4);

    auto elsewhere = route(course, {{48.0, 9.0}, {48.1, 9.0}});
    // With no landmark at all the answer is no value, in both methods.
    EXPECT_FALSE(manager->landmarksAlongTransitLocationsOfRoute(elsewhere, 100).has_value());
    EXPECT_FALSE(manager->waypointsAlongTransitLocationsOfRoute(elsewhere).has_value());
    Q_UNUSED(cyclists);
}

TEST_F(TrackNetworkModelManagerPathNetworkTest, aRoundTripReturnsToItsFirstLandmark)
{
    auto l1 = landmark(L1);
    auto l2 = landmark(L2);
    auto r = route(northwards(47.0, 11) + reversed(northwards(47.0, 11, 8.0, 0.002)).mid(1), {L1, L2});
    // The via points name just L1 and L2. The flag alone adds the first landmark again at the end,
    // as if L1 had been given a third time.
    r->setRoundTrip(true);
    EXPECT_EQ(*manager->landmarksAlongTransitLocationsOfRoute(r, 100), (QList<std::shared_ptr<TNLandmark>>{l1, l2, l1}));
}

// ---- The network along a route ----

TEST_F(TrackNetworkModelManagerPathNetworkTest, thereAndBackByAnotherWayGivesAPathEachWay)
{
    auto l1 = landmark(L1);
    auto l2 = landmark(L2);
    const auto out = northwards(47.0, 11);
    const auto back = reversed(northwards(47.0, 11, 8.0, 0.002));
    // Has just the two end locations, so its course differs from the eleven of the track and it
    // can be told from the path that replaces it.
    auto former = path({at(47.0, 8.0), at(47.01, 8.0)}, l1, l2);
    auto r = route(out + back.mid(1), {L1, L2, L1});

    manager->updatePathNetworkAlongWaypointsOfRoute(r);

    const Paths there = between(l1, l2);
    ASSERT_EQ(there.size(), 1);
    // The new path carries the stretch of the track between the two landmarks, and the route's
    // activity as its profile.
    EXPECT_TRUE(follows(there[0], out));
    EXPECT_TRUE(there[0]->hasPathProfileForActivityTypeMask(TNActivityTypeWalking));
    // The former direct path does not follow the track, so the update removes it instead of
    // leaving two paths for one direction.
    EXPECT_TRUE(former->isDisposed());
    const Paths backAgain = between(l2, l1);
    ASSERT_EQ(backAgain.size(), 1);
    // The way back follows its own bowed course, not the way out reversed.
    EXPECT_TRUE(follows(backAgain[0], back));
    EXPECT_EQ(allPaths().size(), 2);

    ASSERT_TRUE(manager->save(nullptr));
    EXPECT_EQ(sqlite(QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
}

TEST_F(TrackNetworkModelManagerPathNetworkTest, aPairMetTwiceTakesTheFirstPassageBothTimes)
{
    auto l1 = landmark(L1);
    auto l2 = landmark(L2);
    const auto first = northwards(47.0, 11);
    const auto back = reversed(northwards(47.0, 11, 8.0, 0.002));
    // Bowed to the west, where the way back is bowed to the east, so the three passages have three
    // different courses.
    const auto second = northwards(47.0, 11, 8.0, -0.002);
    // The pair L1, L2 occurs as the first and the third leg. The joined course has 11 + 10 + 10 =
    // 31 locations.
    auto r = route(first + back.mid(1) + second.mid(1), {L1, L2, L1, L2});

    manager->updatePathNetworkAlongWaypointsOfRoute(r);

    const Paths there = between(l1, l2);
    ASSERT_EQ(there.size(), 1);
    // The third leg adds nothing: its course is not stored, and two paths remain, one for each
    // direction.
    EXPECT_TRUE(follows(there[0], first));
    EXPECT_EQ(between(l2, l1).size(), 1);
    EXPECT_EQ(allPaths().size(), 2);
}

TEST_F(TrackNetworkModelManagerPathNetworkTest, aStoredPathTheOtherWayServesThePairAndStays)
{
    auto l1 = landmark(L1);
    auto l2 = landmark(L2);
    const auto out = northwards(47.0, 11);
    // The course is reversed along with the nodes, so it starts at l2 and holds the same locations
    // as the track in opposite order.
    auto backwards = path(reversed(out), l2, l1);
    auto former = path({at(47.0, 8.0), at(47.01, 8.0)}, l1, l2);
    auto r = route(out, {L1, L2});

    manager->updatePathNetworkAlongWaypointsOfRoute(r);

    EXPECT_FALSE(backwards->isDisposed());
    EXPECT_EQ(between(l2, l1), Paths{backwards});
    // Served by the path the other way, the pair needs no direct path of its own.
    EXPECT_TRUE(between(l1, l2).isEmpty());
    // The former path goes although nothing new is stored from l1 to l2, which leaves the backward
    // path as the whole network.
    EXPECT_TRUE(former->isDisposed());
    EXPECT_EQ(allPaths(), Paths{backwards});
}

TEST_F(TrackNetworkModelManagerPathNetworkTest, aPairTheTrackDoesNotPassKeepsItsPaths)
{
    auto l1 = landmark(L1);
    auto l2 = landmark(L2);
    // About 2.3 km east of L1, far off the track.
    auto l3 = landmark({47.0, 8.03});
    auto kept = path({at(47.0, 8.0), at(47.0, 8.03)}, l1, l3);
    // The track runs from L1 to L2 only, though the via points name L3 after L1.
    auto r = route(northwards(47.0, 11), {L1, {47.0, 8.03}, L2});

    manager->updatePathNetworkAlongWaypointsOfRoute(r);

    EXPECT_FALSE(kept->isDisposed());
    EXPECT_EQ(between(l1, l3), Paths{kept});
    EXPECT_TRUE(between(l3, l2).isEmpty());
    // Neither leg over L3 is on the track, so neither is rebuilt. Nor does the update skip L3 and
    // join L1 to L2 directly, although the track runs between them.
    EXPECT_EQ(allPaths(), Paths{kept});
    Q_UNUSED(l2);
}

TEST_F(TrackNetworkModelManagerPathNetworkTest, aRouteOnNoLandmarkOfItsActivityLeavesTheNetworkAlone)
{
    auto l1 = landmark(L1, TNActivityTypeBiking);
    auto l2 = landmark(L2, TNActivityTypeBiking);
    auto former = path({at(47.0, 8.0), at(47.01, 8.0)}, l1, l2);
    // The via points stand exactly on both landmarks, so it is the activity that keeps the route
    // from using them.
    auto r = route(northwards(47.0, 11), {L1, L2}, TNActivityTypeHiking);

    manager->updatePathNetworkAlongWaypointsOfRoute(r);

    EXPECT_FALSE(former->isDisposed());
    EXPECT_EQ(allPaths(), Paths{former});
    // The identity check alone would not notice a path whose course had been rewritten in place.
    EXPECT_TRUE(follows(former, {at(47.0, 8.0), at(47.01, 8.0)}));
}

TEST_F(TrackNetworkModelManagerPathNetworkTest, aReadOnlyNetworkKeepsItsPathsAlongARoute)
{
    auto l1 = landmark(L1);
    auto l2 = landmark(L2);
    auto former = path({at(47.0, 8.0), at(47.01, 8.0)}, l1, l2);
    auto r = route(northwards(47.0, 11), {L1, L2});

    // Switched on after the landmarks, the path and the route exist, since adding them needs a
    // writable manager. Without it this setup would replace the former path, as in the tests
    // above.
    manager->setReadOnly(true);
    manager->updatePathNetworkAlongWaypointsOfRoute(r);
    manager->setReadOnly(false);

    EXPECT_FALSE(former->isDisposed());
    EXPECT_EQ(allPaths(), Paths{former});
}

} // namespace TrackNetworkModelManagerPathNetworkTests
