// Routes: via points in the store, planned timing, the editing clone, titles and nearby landmarks.

#include "TNStoreFixture.h"

#include "OutputCapture.h"
#include "TestSupport.h"

#include "GeoLocationTrack.h"
#include "HVStringLocalizer.h"
#include "SportActivityTools.h"
#include "TNCollection.h"
#include "TNLandmark.h"
#include "TNRoute.h"
#include "TBDispatchQueue.h"

#include "Platform/Foundation/KeyValueObserver.h"

#include <QCoreApplication>

#include <cmath>
#include <optional>

namespace TNRouteTests {

using platform::Location;

// Counts the change notifications per key path, so a test can tell a value written silently from
// one that was announced. A key never heard reads as 0 through heard.value(). The tests keep it on
// the stack, so it has to be removed from the route before it goes out of scope.
class HeardKeys : public platform::KeyValueObserver
{
public:
    void observeValueForKeyPath(const QString &keyPath, platform::Object *, const platform::KeyValueChange &, void *) override
    {
        heard[keyPath] += 1;
    }
    QHash<QString, int> heard;
};

// Degrees of latitude for the metres along a meridian.
double north(double metres)
{
    // Arc length over the earth's radius, turned into degrees: 1000 m gives about 0.009. It holds
    // for latitude only, because a degree of longitude gets shorter away from the equator.
    return metres / 6371000.0 * 180.0 / M_PI;
}

// A course along a meridian, one point every `step` metres, without times.
QList<Location> meridianCourse(double metres, double step, double wobble = 0)
{
    QList<Location> course;
    // The small allowance keeps the end point when the added steps round to slightly more than the
    // length. Both ends are included: 3000 m in steps of 500 gives 7 points, not 6.
    for (double at = 0; at <= metres + 1e-6; at += step) {
        // The wobble is in degrees of longitude: 0.0005 swings about 38 m to either side at this
        // latitude, with a full wave every 4.4 km or so.
        const double east = wobble * std::sin(at / 700.0);
        course << Location({47.0 + north(at), 8.0 + east}, 500, 5, 5, std::nullopt);
    }
    return course;
}

void spin()
{
    // Several rounds, because work done in one round may queue more for the next. It handles what
    // is pending and does not wait for timers that are due later.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

class TNRouteTest : public TNStoreFixture
{
protected:
    std::shared_ptr<TNRoute> route()
    {
        auto made = manager->addRoute();
        // A fatal ASSERT cannot be used in a function that returns a value, so a failure is
        // recorded here and the test goes on with the null route.
        EXPECT_TRUE(made);
        return made;
    }

    qsizetype routeCourses()
    {
        // Counts the course objects in the whole context instead of asking the route, which would
        // not show one left behind. The number speaks for one route only while the test has made
        // no other.
        return context->fetchObjects(platform::FetchRequest(QStringLiteral("TNRouteCourse"))).size();
    }
};

TEST_F(TNRouteTest, oneViaPointStoresNoneAndTheRouteCountsAsRecorded)
{
    // The local variable hides the method of the same name from its own initializer on, so this->
    // is required.
    auto route = this->route();
    route->setTransitLocations({TNTransitLocation::transitLocationWithCoordinate({47, 8}, 0),
                                TNTransitLocation::transitLocationWithCoordinate({47.1, 8}, 2)});
    EXPECT_EQ(routeCourses(), 1);
    EXPECT_EQ(route->transitLocations().size(), 2);
    EXPECT_EQ(route->creationType(), 0);

    // A single via point makes no course: the setter drops the one stored before and keeps nothing
    // of the new point.
    route->setTransitLocations({TNTransitLocation::transitLocationWithCoordinate({47, 8}, 0)});
    context->processPendingChanges();
    EXPECT_EQ(routeCourses(), 0);
    EXPECT_TRUE(route->transitLocations().isEmpty());
    // Types and titles are kept as properties apart from the course, and are matched to the points
    // by position. Left behind, they would be paired with via points set later.
    EXPECT_FALSE(route->additionalPropertyForKey(QStringLiteral("transitLocationTypes")).isValid());
    EXPECT_FALSE(route->additionalPropertyForKey(QStringLiteral("transitLocationTitles")).isValid());
    EXPECT_TRUE(route->isRecording());
    EXPECT_EQ(route->creationType(), 1);
    // Without via points the editing flag alone decides here: the same route goes from recorded
    // (1) to planned (0).
    route->setEditing(true);
    EXPECT_FALSE(route->isRecording());
    EXPECT_EQ(route->creationType(), 0);
}

TEST_F(TNRouteTest, viaPointsComeBackWithTitlesTypesAndDefaults)
{
    auto route = this->route();
    auto pass = TNTransitLocation::transitLocationWithCoordinate({47.2, 8.1}, 1);
    pass->setTitle(QStringLiteral("Pass"));
    route->setTransitLocations({TNTransitLocation::transitLocationWithCoordinate({47.1, 8.0}, 2), pass,
                                TNTransitLocation::transitLocationWithCoordinate({47.3, 8.2}, 3)});
    // Points without a title keep a null entry, so that the title at index 1 still belongs to the
    // second point.
    EXPECT_EQ(route->transitLocationTitles(), (QStringList{QString(), QStringLiteral("Pass"), QString()}));
    EXPECT_TRUE(route->containsFreehandTransitLocations());
    EXPECT_TRUE(route->containsLocationTransitLocations());
    // A current-location type counts only for a via point that is there.
    route->setTransitLocationTypes({QVariant(2), QVariant(1), QVariant(0), QVariant(3)});
    // Four types stand against three via points. The 3 is now in fourth place, where no point
    // exists, so it is ignored.
    EXPECT_FALSE(route->containsLocationTransitLocations());
    // Fewer stored types than locations: the missing ones read as 0.
    route->setTransitLocationTypes({QVariant(2)});
    EXPECT_FALSE(route->containsLocationTransitLocations());
    const auto read = route->transitLocations();
    ASSERT_EQ(read.size(), 3);
    EXPECT_EQ(read[0]->type(), 2u);
    EXPECT_EQ(read[1]->type(), 0u);
    EXPECT_TRUE(read[0]->title().isNull());
    EXPECT_EQ(read[1]->title(), QStringLiteral("Pass"));
    EXPECT_DOUBLE_EQ(read[2]->coordinate().latitude, 47.3);
    EXPECT_NE(read[1], pass); // rebuilt on every read
}

TEST_F(TNRouteTest, aRoundTripEndsWithACopyOfItsFirstViaPoint)
{
    auto route = this->route();
    route->setRoundTrip(true);
    // With no first point to copy, the round trip adds nothing.
    EXPECT_TRUE(route->transitLocationsIncludingRoundTrip().isEmpty());
    route->setTransitLocations({TNTransitLocation::transitLocationWithCoordinate({47.1, 8.0}, 0),
                                TNTransitLocation::transitLocationWithCoordinate({47.2, 8.0}, 0),
                                TNTransitLocation::transitLocationWithCoordinate({47.3, 8.0}, 0)});
    // Latitudes 47.1, 47.2, 47.3 and again 47.1. The closing point exists only in this answer, so
    // clearing the flag below gives three points without setting them anew.
    const auto round = route->transitLocationsIncludingRoundTrip();
    ASSERT_EQ(round.size(), 4);
    EXPECT_DOUBLE_EQ(round.last()->coordinate().latitude, 47.1);
    EXPECT_NE(round.last(), round.first());
    route->setRoundTrip(false);
    EXPECT_EQ(route->transitLocationsIncludingRoundTrip().size(), 3);
}

TEST_F(TNRouteTest, durationFromDistanceAndSpeedIsStoredWithoutNotification)
{
    auto route = this->route();
    route->setCourseLocations(meridianCourse(10000, 1000));
    // Without via points the route counts as recorded: no planned times are stamped into it.
    route->setActivitySpeed(QVariant(2.5));
    ASSERT_FALSE(route->hasTiming());
    const double distance = route->distance().value_or(0);
    ASSERT_NEAR(distance, 10000, 5);
    HeardKeys observer;
    route->addObserver(&observer, QStringLiteral("duration"));
    // About 10000 m at 2.5 m/s, so some 4000 s.
    EXPECT_NEAR(route->duration(), distance / 2.5, 1e-9);
    // Read past the getter, to show that the result was written into the object and not just
    // computed for the caller.
    EXPECT_NEAR(route->primitiveValueForKey(QStringLiteral("duration")).toDouble(), distance / 2.5, 1e-9);
    EXPECT_EQ(observer.heard.value(QStringLiteral("duration")), 0);
    route->removeObserver(&observer, QStringLiteral("duration"));
    route->setActivitySpeed(QVariant());
    // Without a speed the duration falls back to 0; the 4000 s stored before must not survive.
    EXPECT_EQ(route->duration(), 0.0);
}

TEST_F(TNRouteTest, planningStampsTimesForTheBaseSpeedOfTheActivity)
{
    auto route = this->route();
    // Two via points make the route a planned one, which is what allows times to be stamped into
    // its course.
    route->setTransitLocations({TNTransitLocation::transitLocationWithCoordinate({47.0, 8.0}, 0),
                                TNTransitLocation::transitLocationWithCoordinate({47.0 + north(3000), 8.0}, 0)});
    route->setCourseLocations(meridianCourse(3000, 500));
    route->setActivityType(QVariant(SportActivityTools::SportKindHiking));
    // No speed was set, so the update takes the base speed of the activity and stores it as the
    // route's own.
    route->updateDuration();
    const double baseSpeed = SportActivityTools::baseSpeedForSportKind(SportActivityTools::SportKindHiking);
    ASSERT_GT(baseSpeed, 0);
    EXPECT_DOUBLE_EQ(route->activitySpeed().toDouble(), baseSpeed);
    const auto course = route->courseLocations();
    ASSERT_EQ(course.size(), 7);
    ASSERT_TRUE(course.first().timestamp() && course.last().timestamp());
    const double elapsed = course.last().timestamp()->timeIntervalSinceReferenceDate()
                           - course.first().timestamp()->timeIntervalSinceReferenceDate();
    EXPECT_NEAR(elapsed, route->distance().value_or(0) / baseSpeed, 1.0);
    EXPECT_TRUE(route->hasTiming());
    // A second run stamps the same times: the course stays equal.
    const quint64 changes = route->courseChangeCount();
    route->updateDuration();
    EXPECT_EQ(route->courseChangeCount(), changes);
}

TEST_F(TNRouteTest, theEditingCloneHasFewViaPointsOfTheGivenTypeAndACopyTitle)
{
    auto route = this->route();
    route->setTitle(QStringLiteral("Ridge"));
    // 201 points that swing from side to side, so the clone has a real course to thin out, not a
    // straight line.
    route->setCourseLocations(meridianCourse(20000, 100, 0.0005));
    route->setTransitLocations({TNTransitLocation::transitLocationWithCoordinate({47.0, 8.0}, 0),
                                TNTransitLocation::transitLocationWithCoordinate({47.0 + north(20000), 8.0}, 0)});
    std::shared_ptr<TNRoute> clone;
    {
        OutputCapture capture; // the point counts go to the trace log
        clone = route->cloneAndInsertWithTransitLocationType(TNTransitLocation::NetworkTypeLocal);
    }
    ASSERT_TRUE(clone);
    EXPECT_NE(clone->identifier(), route->identifier());
    const auto vias = clone->transitLocations();
    EXPECT_GE(vias.size(), 2);
    EXPECT_LT(vias.size(), 20);
    for (const auto &via : vias)
        EXPECT_EQ(via->type(), TNTransitLocation::NetworkTypeLocal);
    // The clone's course consists of its via points alone; the dense course of the source is not
    // carried over.
    EXPECT_EQ(clone->courseLocations().size(), vias.size());
    const QString postfix = HVStringLocalizer::localize(QStringLiteral("copyPostfix"), static_cast<HVStringLocalizerDelegate *>(nullptr));
    EXPECT_EQ(clone->title(), QStringLiteral("Ridge ") + postfix);
    // If the localizer merely handed the key back, the title check above would pass as well; this
    // rules that out.
    EXPECT_NE(postfix, QStringLiteral("copyPostfix"));
}

TEST_F(TNRouteTest, anEmptyTitleReadsUntitledAfterAFetch)
{
    auto route = this->route();
    route->setTitle(QString(QLatin1String("")));
    route->setCourseLocations(meridianCourse(1000, 500));
    const QString identifier = route->identifier();
    ASSERT_TRUE(context->save());
    // Reopening the store makes the route come back through a fetch. The identifier was read
    // beforehand, as it is the only link to the new object.
    close();
    open();
    auto fetched = manager->routeWithIdentifier(identifier);
    ASSERT_TRUE(fetched);
    const QString untitled = HVStringLocalizer::localize(QStringLiteral("untitled"), static_cast<HVStringLocalizerDelegate *>(nullptr));
    EXPECT_EQ(fetched->title(), untitled);
    EXPECT_NE(untitled, QStringLiteral("untitled"));
}

TEST_F(TNRouteTest, nearbyLandmarksShowTheStoredOnesAtOnceAndAreRefreshedAfter)
{
    auto route = this->route();
    route->setCourseLocations(meridianCourse(2000, 500));
    auto near = manager->addLandmarkAtCoordinate({47.0 + north(1000), 8.0 + 0.01}); // about 760 m east
    // Half a degree of latitude is some 55 km, far outside the surroundings of a 2 km course.
    auto far = manager->addLandmarkAtCoordinate({47.5, 8.5});
    ASSERT_TRUE(near && far);
    route->setLandmarksNearby_i({QStringLiteral("stale")});
    route->resetLandmarksNearby();
    // The stored list is answered before the event loop has run, stale or not. The refresh happens
    // in spin() and replaces both the answer and the stored list.
    EXPECT_EQ(route->landmarksNearby(), QStringList{QStringLiteral("stale")});
    spin();
    EXPECT_EQ(route->landmarksNearby(), QStringList{near->identifier()});
    EXPECT_EQ(route->landmarksNearby_i(), QStringList{near->identifier()});
}

TEST_F(TNRouteTest, userCollectionsLeaveOutSystemCollectionsInOrder)
{
    auto route = this->route();
    route->setCourseLocations(meridianCourse(1000, 500));
    auto b = manager->addCollection();
    auto a = manager->addCollection();
    // The import collection stands between the two others, so the check covers both leaving it out
    // and keeping the order of the rest.
    route->setCollections({b, manager->importCollection(), a});
    EXPECT_EQ(route->userCollections(), (QList<std::shared_ptr<TNCollection>>{b, a}));
}

TEST_F(TNRouteTest, waypointsDropIdentifiersWithoutLandmark)
{
    auto route = this->route();
    auto landmark = manager->addLandmarkAtCoordinate({47.1, 8.1});
    ASSERT_TRUE(landmark);
    route->setWaypoints({landmark});
    EXPECT_TRUE(route->usesWaypoint(landmark));
    // Written past setWaypoints(), which takes landmarks, to get an identifier into the list that
    // belongs to none.
    route->setAdditionalProperty(QStringList{QStringLiteral("gone"), landmark->identifier()}, QStringLiteral("waypointIdentifiers"));
    const QString identifier = route->identifier();
    ASSERT_TRUE(context->save());
    close();
    open();
    auto fetched = manager->routeWithIdentifier(identifier);
    ASSERT_TRUE(fetched);
    ASSERT_EQ(fetched->waypoints().size(), 1);
    EXPECT_EQ(fetched->waypoints().first()->identifier(), landmark->identifier());
    // The unknown identifier is gone from the kept list too, not just from the waypoints answered.
    EXPECT_EQ(fetched->additionalPropertyForKey(QStringLiteral("waypointIdentifiers")).toStringList(),
              QStringList{landmark->identifier()});
}

// Routes fetched without a stored distance get it one per turn of the main queue: a fetch of
// thousands of routes must not fill them all, and tell the manager of them all, in the next turn.
TEST_F(TNRouteTest, fetchedRoutesWithoutDistanceGetItOnePerTurn)
{
    constexpr int count = 6;
    for (int i = 0; i < count; ++i) {
        auto made = manager->addRoute();
        made->setTitle(QStringLiteral("Route %1").arg(i));
        // Lengths from 1000 to 1500 m, all different, so a distance given to the wrong route would
        // show at the end.
        made->setCourseLocations(meridianCourse(1000 + 100 * i, 100));
        // Comes after the course, so that a distance stored while setting it is overwritten with
        // 0, which stands for missing.
        made->setPrimitiveValueForKey(QVariant(0.0), QStringLiteral("distance"));
    }
    platform::Error error;
    context->processPendingChanges();
    // A save that returns false without setting an error is accepted; only a reported error fails
    // the test.
    ASSERT_TRUE(manager->save(&error) || !error) << error.description().toStdString();
    close();
    open();

    const auto routes = manager->allPrimitiveRoutes();
    ASSERT_EQ(routes.size(), count);
    // Looks at the stored values, not at distance(), so that counting does not depend on what the
    // getter does.
    const auto filled = [&routes] {
        int filled = 0;
        for (const auto &fetched : routes)
            if (fetched->primitiveValueForKey(QStringLiteral("distance")).toDouble() > 0)
                ++filled;
        return filled;
    };
    EXPECT_EQ(filled(), 0);
    // Queued after the fetch: runs in the turn that follows it.
    std::optional<int> afterOneTurn;
    TBDispatchQueue::mainQueue()->asynchronouslyDispatchBlock([&] { afterOneTurn = filled(); });
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return afterOneTurn.has_value(); }));
    // Either 0 or 1 is right, depending on whether the block runs before or after the first
    // filling; 6 would mean that all were filled in one turn.
    EXPECT_LE(*afterOneTurn, 1);
    EXPECT_TRUE(moraveltest::runMainLoopUntil([&] { return filled() == count; }));
    for (const auto &fetched : routes)
        EXPECT_NEAR(fetched->primitiveValueForKey(QStringLiteral("distance")).toDouble(),
                    fetched->track()->distance(), 1e-6);
}

} // namespace TNRouteTests
