#include "MRRoute.h"
#include "MRRouteCheckPoint.h"
#include "MRRoutePoint.h"
#include "MRSequence.h"
#include "MRWorkout.h"
#include "RouteFixtures.h"
#include "RouteTestSupport.h"
#include "WorkoutTestSupport.h"

#include "HVUserDefaults.h"

#include "Platform/Foundation/UserDefaults.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace MRRouteTimingTestsFile {

using namespace routetest;

// Sets the unit system for the length of a test and puts the setting back afterwards.
class MeasurementUnits
{
public:
    // A null units value takes the setting away, as for a user who never chose.
    explicit MeasurementUnits(const QVariant &units, const QLocale &locale = QLocale())
        : _saved(platform::UserDefaults::standard().objectForKey(key()))
    {
        QLocale::setDefault(locale);
        if (units.isNull())
            platform::UserDefaults::standard().removeObjectForKey(key());
        else
            platform::UserDefaults::standard().setObject(units, key());
        // The unit rule keeps its answer for a while; each case asks afresh.
        HVUserDefaultsResetCaches();
    }
    ~MeasurementUnits()
    {
        platform::UserDefaults::standard().setObject(_saved, key());
        QLocale::setDefault(_savedLocale);
        HVUserDefaultsResetCaches();
    }

private:
    static QString key() { return QStringLiteral("MRMeasurementUnits"); }
    QVariant _saved;
    QLocale _savedLocale;
};

// The way point d degrees from the origin point in the direction given in degrees
// counter-clockwise from east, in the plane of longitude and latitude in which turns are
// measured.
GeoPoint towards(const GeoPoint &origin, double angle, double d)
{
    const double radians = angle * std::numbers::pi / 180.0;
    return modeltest::geoPoint(origin.lon + d * std::cos(radians), origin.lat + d * std::sin(radians));
}

QList<QString> signs(const QList<std::shared_ptr<MRRouteCheckPoint>> &checkPoints)
{
    QList<QString> result;
    for (const auto &checkPoint : checkPoints)
        result.append(checkPoint->directionSign());
    return result;
}

QList<WayPointPtr> wayPointsOf(const QList<std::shared_ptr<MRRouteCheckPoint>> &checkPoints)
{
    QList<WayPointPtr> result;
    for (const auto &checkPoint : checkPoints)
        result.append(checkPoint->wayPoint());
    return result;
}

// ---- Arranged lists ----

TEST(MRRouteTiming, ArrangedTrackPointsInTravelOrder)
{
    // A runs from S to X over a1 and a2; B is stored from E to X over b1 and walked backwards.
    const WayPointPtr S = wayPoint(0, 0), X = wayPoint(100, 0), E = wayPoint(200, 0);
    const MRSectionPtr A = section(S, X, {}, 2);
    const MRSectionPtr B = section(E, X, {at(150, 5)});
    auto route = routeWith(S, {A, B});

    const MRTrack::TrackPoints points = route->arrangedTrackPoints();
    const MRTrack::TrackPoints expected{S, A->trackPointAtIndex(1), A->trackPointAtIndex(2), X, B->trackPointAtIndex(1), E};
    EXPECT_EQ(points, expected);
    EXPECT_EQ(route->arrangedWayPoints(), (QList<WayPointPtr>{S, X, E}));
    EXPECT_TRUE(route->hasCoordinates());

    // While the chain is being changed the points are not served.
    route->willChangeValueForKey(QStringLiteral("sections"));
    EXPECT_TRUE(route->arrangedTrackPoints().isEmpty());
    route->didChangeValueForKey(QStringLiteral("sections"));
    EXPECT_EQ(route->arrangedTrackPoints(), expected);

    auto empty = MRRoute::route();
    EXPECT_TRUE(empty->arrangedTrackPoints().isEmpty());
    EXPECT_TRUE(empty->arrangedWayPoints().isEmpty());
    EXPECT_FALSE(empty->hasCoordinates());
    EXPECT_TRUE(empty->arrangedRoutePointProxies().isEmpty());
    EXPECT_TRUE(empty->arrangedRouteCheckPointsWithCompact(false).isEmpty());
    EXPECT_TRUE(empty->arrangedLapMarkers().isEmpty());
}

TEST(MRRouteTiming, RoutePointProxiesAccumulateDistanceAndTime)
{
    const WayPointPtr S = wayPoint(0, 0), X = wayPoint(0, 100), E = wayPoint(0, 300);
    const MRSectionPtr A = section(S, X);
    const MRSectionPtr B = section(E, X); // walked from X to E
    auto route = routeWith(S, {A, B});
    route->setSpeed(2.0);

    const MRTrack::TrackPoints proxies = route->arrangedRoutePointProxies();
    ASSERT_EQ(proxies.size(), 5);
    const double expected[] = {0, 50, 100, 200, 300};
    for (int i = 0; i < 5; ++i) {
        const auto proxy = std::dynamic_pointer_cast<MRRoutePoint>(proxies.at(i));
        ASSERT_NE(proxy, nullptr);
        EXPECT_NEAR(proxy->distance(), expected[i], 0.01) << i;
        // Timed from the first point at the route's speed.
        EXPECT_NEAR(proxy->time() - proxies.first()->time(), expected[i] / 2.0, 0.01) << i;
    }
    EXPECT_EQ(std::dynamic_pointer_cast<MRRoutePoint>(proxies.first())->proxy(), S);
    EXPECT_EQ(std::dynamic_pointer_cast<MRRoutePoint>(proxies.last())->proxy(), E);
    // B's inner point, met halfway between X and E.
    EXPECT_NEAR(proxies.at(3)->latitude(), at(0, 200).lat, 1e-9);
}

// ---- Check points ----

TEST(MRRouteTiming, TurnSignsAndWayPointStates)
{
    struct Case
    {
        double angle;
        const char *sign;
        std::int32_t state;
    };
    const Case cases[] = {
        {100, "R", MRWayPoint::MRWayPointStateTurnRight},
        {59, "sR", MRWayPoint::MRWayPointStateTurnRight},
        {130, "lR", MRWayPoint::MRWayPointStateTurnRight},
        {180, "G", 7}, // straight on leaves the state as it was
        {220, "lL", MRWayPoint::MRWayPointStateTurnLeft},
        {260, "L", MRWayPoint::MRWayPointStateTurnLeft},
        {359, "sL", MRWayPoint::MRWayPointStateTurnLeft},
    };
    for (const Case &c : cases) {
        const WayPointPtr S = wayPoint(0, 0), X = wayPoint(100, 0);
        X->setState(7);
        const MRSectionPtr A = section(S, X);
        const GeoPoint x = X->geoPosition();
        const WayPointPtr W = MRWayPoint::wayPointWithGeoPoint(towards(x, 180 + c.angle, 0.002));
        const MRSectionPtr T = section(X, W, {towards(x, 180 + c.angle, 0.001)});
        ASSERT_NEAR(A->arcToSection(T.get()), c.angle, 1e-6);

        auto route = routeWith(S, {A, T});
        const auto checkPoints = route->arrangedRouteCheckPointsWithCompact(false);
        ASSERT_EQ(checkPoints.size(), 3) << c.angle;
        EXPECT_EQ(wayPointsOf(checkPoints), (QList<WayPointPtr>{S, X, W}));
        EXPECT_EQ(signs(checkPoints), (QList<QString>{QStringLiteral("G"), QString::fromUtf8(c.sign), QString()}))
            << c.angle;
        EXPECT_EQ(X->state(), c.state) << c.angle;
    }
}

TEST(MRRouteTiming, TurningBackOnTheSameSectionIsASharpLeft)
{
    const WayPointPtr S = wayPoint(0, 0), X = wayPoint(100, 0);
    const MRSectionPtr A = section(S, X);
    auto route = routeWith(S, {A, A});
    const auto checkPoints = route->arrangedRouteCheckPointsWithCompact(false);
    EXPECT_EQ(wayPointsOf(checkPoints), (QList<WayPointPtr>{S, X, S}));
    EXPECT_EQ(signs(checkPoints), (QList<QString>{QStringLiteral("G"), QStringLiteral("sL"), QString()}));
    EXPECT_EQ(X->state(), MRWayPoint::MRWayPointStateTurnLeft);
}

TEST(MRRouteTiming, CheckPointDistancesTimesAndLinks)
{
    const WayPointPtr S = wayPoint(0, 0), X = wayPoint(0, 100), E = wayPoint(0, 300);
    const MRSectionPtr A = section(S, X);
    const MRSectionPtr B = section(X, E);
    auto route = routeWith(S, {A, B});
    route->setSpeed(4.0);

    const auto checkPoints = route->arrangedRouteCheckPointsWithCompact(false);
    ASSERT_EQ(checkPoints.size(), 3);
    EXPECT_NEAR(checkPoints.at(0)->distance(), 0, 1e-9);
    EXPECT_NEAR(checkPoints.at(1)->distance(), A->distance(), 1e-6);
    EXPECT_NEAR(checkPoints.at(2)->distance(), A->distance() + B->distance(), 1e-6);
    EXPECT_NEAR(checkPoints.at(0)->time(), 0, 0.01);
    EXPECT_NEAR(checkPoints.at(1)->time(), A->distance() / 4.0, 0.01);
    EXPECT_NEAR(checkPoints.at(2)->time(), (A->distance() + B->distance()) / 4.0, 0.01);

    EXPECT_EQ(checkPoints.at(0)->followingSection(), A);
    EXPECT_EQ(checkPoints.at(0)->followingCheckPoint(), checkPoints.at(1));
    EXPECT_EQ(checkPoints.at(1)->previousSection(), A);
    EXPECT_EQ(checkPoints.at(1)->previousCheckPoint(), checkPoints.at(0));
    EXPECT_EQ(checkPoints.at(1)->followingSection(), B);
    EXPECT_EQ(checkPoints.at(2)->previousCheckPoint(), checkPoints.at(1));

    // Served from the cache while the route stays as it is.
    EXPECT_EQ(route->arrangedRouteCheckPointsWithCompact(false), checkPoints);
}

TEST(MRRouteTiming, CompactListsLeaveOutStraightAndSharpTurns)
{
    // Straight on at X, so the compact list holds the start and the end only.
    const WayPointPtr S = wayPoint(0, 0), X = wayPoint(100, 0), E = wayPoint(200, 0);
    const MRSectionPtr A = section(S, X);
    const MRSectionPtr B = section(X, E);
    auto route = routeWith(S, {A, B});

    const auto compact = route->arrangedRouteCheckPointsWithCompact(true);
    EXPECT_EQ(wayPointsOf(compact), (QList<WayPointPtr>{S, E}));
    // The left-out check point stays linked between the two.
    ASSERT_NE(compact.at(0)->followingCheckPoint(), nullptr);
    EXPECT_EQ(compact.at(0)->followingCheckPoint()->wayPoint(), X);
    EXPECT_EQ(compact.at(1)->previousCheckPoint()->wayPoint(), X);

    // The other flag rebuilds the full list.
    const auto full = route->arrangedRouteCheckPointsWithCompact(false);
    EXPECT_EQ(wayPointsOf(full), (QList<WayPointPtr>{S, X, E}));
    EXPECT_EQ(signs(full), (QList<QString>{QStringLiteral("G"), QStringLiteral("G"), QString()}));
}

// ---- Lap markers ----

TEST(MRRouteTiming, LapMarkersEveryKilometreOrMile)
{
    struct Case
    {
        const char *what;
        QVariant units;
        QLocale locale;
        double length;
        QList<double> expected;
    };
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    const QLocale germany(QLocale::German, QLocale::Germany);
    const QString metric = QStringLiteral("Centimeters");
    const QString imperial = QStringLiteral("Inches");
    const QList<double> kilometres = {1000, 2000, 3000};
    const QList<double> miles = {1609.343994, 3218.687988};
    const Case cases[] = {
        {"metric 3500 m", metric, us, 3500, kilometres},
        {"imperial 3500 m", imperial, germany, 3500, miles},
        // Without a choice the markers follow the distances on screen: the locale's units.
        {"no setting in a metric locale", QVariant(), germany, 3500, kilometres},
        {"no setting in an imperial locale", QVariant(), us, 3500, miles},
        {"metric just under 1000 m", metric, us, 999.9, {}},
        {"metric just over 1000 m", metric, us, 1000.1, {1000}},
    };
    for (const Case &c : cases) {
        MeasurementUnits units(c.units, c.locale);
        // Along a meridian, so that the length is the arc itself.
        const WayPointPtr S = wayPoint(0, 0), N = wayPoint(0, c.length);
        auto route = routeWith(S, {section(S, N, {}, 4)});
        ASSERT_NEAR(route->distance(), c.length, 0.001) << c.what;

        const auto markers = route->arrangedLapMarkers();
        ASSERT_EQ(markers.size(), c.expected.size()) << c.what;
        for (qsizetype i = 0; i < markers.size(); ++i) {
            EXPECT_DOUBLE_EQ(markers.at(i)->distance(), c.expected.at(i)) << c.what;
            EXPECT_NEAR(markers.at(i)->latitude(), at(0, c.expected.at(i)).lat, 1e-7) << c.what;
        }
    }
}

// ---- Timing from a workout ----

// A workout without coordinates of 2000 m in 1000 s at an even pace, sampled every 100 s.
std::shared_ptr<MRWorkout> evenWorkout()
{
    MRTrack::TrackPoints points;
    for (int second = 0; second <= 1000; second += 100)
        points.append(workouttest::sample(second, 2.0 * second));
    return MRWorkout::workoutWithWorkoutPoints(points);
}

TEST(MRRouteTiming, TimingFollowsTheWorkoutsPace)
{
    const WayPointPtr S = wayPoint(0, 0), N = wayPoint(0, 1000);
    auto route = routeWith(S, {section(S, N, {}, 3)});
    auto workout = evenWorkout();
    ASSERT_GT(workout->duration(), 0);

    platform::Error error;
    EXPECT_TRUE(route->updateTimingWithWorkout(workout, &error));
    EXPECT_TRUE(error.isNull());
    const double routeDistance = route->routePointProxiesTrack()->distance();
    for (const auto &point : route->arrangedRoutePoints()) {
        // A point at a share of the route gets the time at which the workout reached the same
        // share of its own length.
        const double share = point->distance() / routeDistance;
        EXPECT_NEAR(point->time() - workouttest::T0, share * 1000.0, 0.01) << point->distance();
    }
}

TEST(MRRouteTiming, TimingFromAWorkoutOfInfiniteDistanceFails)
{
    const WayPointPtr S = wayPoint(0, 0), N = wayPoint(0, 1000);
    auto route = routeWith(S, {section(S, N, {}, 3)});
    auto workout = evenWorkout();
    workout->setDistance(std::numeric_limits<double>::infinity());

    platform::Error error;
    EXPECT_FALSE(route->updateTimingWithWorkout(workout, &error));
    EXPECT_EQ(error.code(), 1000);
    EXPECT_EQ(error.localizedDescription(), QStringLiteral("invalid workout"));
    EXPECT_EQ(error.localizedFailureReason(), QStringLiteral("invalid distance"));
    EXPECT_FALSE(route->updateTimingWithWorkout(workout, nullptr));
}

TEST(MRRouteTiming, TimingFromAWorkoutWithoutDurationChangesNothing)
{
    const WayPointPtr S = wayPoint(0, 0), N = wayPoint(0, 1000);
    auto route = routeWith(S, {section(S, N, {}, 3)});
    QList<double> before;
    for (const auto &point : route->arrangedRoutePoints())
        before.append(point->time());

    auto still = MRWorkout::workoutWithWorkoutPoints({workouttest::sample(0, 0)});
    ASSERT_EQ(still->duration(), 0);
    EXPECT_TRUE(route->updateTimingWithWorkout(still, nullptr));
    EXPECT_TRUE(route->updateTimingWithWorkout(nullptr, nullptr));
    QList<double> after;
    for (const auto &point : route->arrangedRoutePoints())
        after.append(point->time());
    EXPECT_EQ(after, before);
}

// ---- Queries ----

TEST(MRRouteTiming, MatchingRoutes)
{
    const WayPointPtr S = wayPoint(0, 0), X = wayPoint(100, 0), E = wayPoint(200, 0), Y = wayPoint(100, 300);
    auto route = routeWith(S, {section(S, X), section(X, E)});
    EXPECT_TRUE(route->matchesRoute(route.get(), 10.0));
    EXPECT_FALSE(route->matchesRoute(routeWith(S, {section(S, Y)}).get(), 10.0));
}

} // namespace MRRouteTimingTestsFile
