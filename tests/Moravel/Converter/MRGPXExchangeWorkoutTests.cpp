// Timed GPX tracks as workouts, and the point processing the readers share.

#include "MRGPXExchange.h"
#include "MRRoute.h"
#include "MRWayPoint.h"
#include "MRWorkout.h"
#include "MRWorkoutLap.h"
#include "MRWorkoutPoint.h"

#include "Date+ISO8601.h"
#include "OutputCapture.h"
#include "RouteFixtures.h"

#include <gtest/gtest.h>

#include <QSet>

namespace {

MRGPXExchange &converter()
{
    return MRGPXExchange::sharedInstance();
}

// 2024-05-01T10:00:00Z in seconds since the reference date.
const double Start = platform::Date::fromDateTime(QDateTime(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC))
                         .timeIntervalSinceReferenceDate();

struct Sample
{
    double lat;
    double seconds; // after Start
};

QByteArray trk(const QList<Sample> &samples, const QByteArray &name = "Run")
{
    QByteArray out = "<trk><name>" + name + "</name><trkseg>";
    for (const auto &s : samples)
        out += QStringLiteral("<trkpt lat=\"%1\" lon=\"8.0\"><time>%2</time></trkpt>")
                   .arg(s.lat, 0, 'f', 7)
                   .arg(ISO8601::stringForUTCWithFormatISO8601(platform::Date(Start + s.seconds)))
                   .toUtf8();
    return out + "</trkseg></trk>";
}

QByteArray timedGpx(const QByteArray &body)
{
    return "<gpx xmlns=\"http://www.topografix.com/GPX/1/1\" version=\"1.1\">" + body + "</gpx>";
}

// Points every 10 s and 0.0005° (about 56 m) north.
QList<Sample> run(int count, double lat = 47.0, double seconds = 0)
{
    QList<Sample> out;
    for (int i = 0; i < count; ++i)
        out.append({lat + 0.0005 * i, seconds + 10.0 * i});
    return out;
}

TEST(MRGPXExchangeWorkouts, ATimedTrackIsAWorkoutWithItsRoute)
{
    const auto result = converter().unarchiveElementsFromGPXWithData(timedGpx(trk(run(20))));
    ASSERT_TRUE(result);
    ASSERT_EQ(result->workouts.size(), 1);
    const auto &workout = result->workouts[0];
    EXPECT_EQ(workout->name(), QStringLiteral("Run"));
    EXPECT_EQ(workout->trackPoints().size(), 20);
    EXPECT_DOUBLE_EQ(workout->startTime(), Start);
    EXPECT_NEAR(workout->distance(), 19 * 55.6, 19 * 0.5);
    ASSERT_EQ(result->routes.size(), 1);
    EXPECT_EQ(result->routes[0]->workout(), workout);
}

TEST(MRGPXExchangeWorkouts, AFourHourPauseCutsTheTrackInTwo)
{
    QList<Sample> samples = run(10);
    samples.append(run(10, 47.01, 4 * 3600));
    const auto result = converter().unarchiveElementsFromGPXWithData(timedGpx(trk(samples)));
    ASSERT_TRUE(result);
    ASSERT_EQ(result->workouts.size(), 2);
    EXPECT_DOUBLE_EQ(result->workouts[0]->startTime(), Start);
    EXPECT_DOUBLE_EQ(result->workouts[1]->startTime(), Start + 4 * 3600);
    EXPECT_EQ(result->workouts[1]->trackPoints().size(), 10);
    EXPECT_EQ(result->routes.size(), 2);
}

TEST(MRGPXExchangeWorkouts, SamplesTooCloseInSpaceOrTimeAreSkipped)
{
    QList<Sample> samples = run(5);
    samples.insert(3, {samples[2].lat + 0.00000005, samples[2].seconds + 5}); // 0.006 m on
    samples.insert(2, {samples[1].lat + 0.0002, samples[1].seconds + 0.3});    // 0.3 s on
    const auto result = converter().unarchiveElementsFromGPXWithData(timedGpx(trk(samples)));
    ASSERT_TRUE(result);
    ASSERT_EQ(result->workouts.size(), 1);
    EXPECT_EQ(result->workouts[0]->trackPoints().size(), 5);
}

TEST(MRGPXExchangeWorkouts, AShortTimedTrackIsARouteAloneAndBesideAWorkout)
{
    // 80 m alone: a route and no workout.
    const QByteArray shortTrack = trk({{47.0, 0}, {47.00036, 30}, {47.00072, 60}}, "Short");
    auto result = converter().unarchiveElementsFromGPXWithData(timedGpx(shortTrack));
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->workouts.isEmpty());
    ASSERT_EQ(result->routes.size(), 1);

    // Beside 5 km it is no workout but still comes in, as a route before the workout's.
    result = converter().unarchiveElementsFromGPXWithData(timedGpx(shortTrack + trk(run(91))));
    ASSERT_TRUE(result);
    ASSERT_EQ(result->workouts.size(), 1);
    EXPECT_GT(result->workouts[0]->distance(), 5000);
    ASSERT_EQ(result->routes.size(), 2);
    EXPECT_EQ(result->routes[0]->name(), QStringLiteral("Short"));
    EXPECT_GT(result->routes[1]->distance(), 5000);
}

TEST(MRGPXExchangeWorkouts, OneTrackElementReadsAsInTheWholeFile)
{
    QList<Sample> samples = run(10);
    samples.append(run(10, 47.01, 4 * 3600));
    const auto document = platform::XMLDocument::fromData(timedGpx(trk(samples) + trk(run(5), "Other")));
    const auto elements = document.nodesForXPath(QStringLiteral("./gpx/trk"));
    ASSERT_EQ(elements.size(), 2);
    const auto workouts = converter().unarchiveWorkoutsFromGPXTrackNode(elements[0].toElement());
    ASSERT_EQ(workouts.size(), 2);
    EXPECT_DOUBLE_EQ(workouts[1]->startTime(), Start + 4 * 3600);
    EXPECT_EQ(converter().unarchiveWorkoutsFromGPXTrackNode(elements[1].toElement()).size(), 1);
    EXPECT_TRUE(converter().unarchiveWorkoutsFromGPXTrackNode({}).isEmpty());
}

TEST(MRGPXExchangeWorkouts, PastedTracksBecomeSections)
{
    const auto document = platform::XMLDocument::fromData(timedGpx(
        "<wpt lat=\"47.5\" lon=\"8.5\"><name>Hut</name></wpt>" + trk(run(5), "First") + trk(run(4, 47.2), "Second")
        + trk({{47.3, 0}}, "One point")));
    platform::Error error;
    const auto result = converter().unarchiveTrackNetworkFromGPXDocument(document, &error);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->waypoints.size(), 1);
    EXPECT_EQ(result->sections.size(), 2);
    EXPECT_TRUE(error.isNull()) << error.description().toStdString();
    EXPECT_TRUE(result->routes.isEmpty());
    EXPECT_FALSE(converter().unarchiveTrackNetworkFromGPXDocument(platform::XMLDocument::fromData(timedGpx("")), &error));
}

MRTrack::TrackPoints points(const QList<GeoPoint> &geoPoints)
{
    MRTrack::TrackPoints out;
    for (const auto &p : geoPoints)
        out.append(MRWorkoutPoint::workoutPointWithGeoPoint(p));
    return out;
}

GeoPoint at(double lat, double time, double distance = MRTrackPoint::NoDistance)
{
    GeoPoint p = HVZeroGeoPoint;
    if (lat != 0) {
        p.lat = lat;
        p.lon = 8.0;
    }
    p.time = time;
    p.distance = distance;
    return p;
}

TEST(MRGPXExchangeWorkoutPoints, FewPositionsAreDroppedAndNoPointIsLostForThem)
{
    // 25 points, 13 samples (every second point); 6 sampled points have positions.
    QList<GeoPoint> geoPoints;
    for (int i = 0; i < 25; ++i)
        geoPoints.append(at(i % 2 == 0 && i < 12 ? 47.0 + i * 0.001 : 0, 100 + i, i * 10.0));
    const auto all = points(geoPoints);
    const auto kept = MRGPXExchange::filterWorkoutPoints(all, 100, 24);
    ASSERT_EQ(kept.size(), 25);
    for (const auto &point : kept) {
        EXPECT_EQ(point->longitude(), HVGeoZeroLongitude);
        EXPECT_EQ(point->latitude(), HVGeoZeroLatitude);
    }
}

TEST(MRGPXExchangeWorkoutPoints, PositionsWithoutDistancesGetThemAndTheWindowEndsCount)
{
    const auto all = points({at(47.0, 99), at(47.0, 100), at(47.001, 110), at(47.002, 120), at(47.003, 121)});
    const auto kept = MRGPXExchange::filterWorkoutPoints(all, 100, 20);
    ASSERT_EQ(kept.size(), 3);
    EXPECT_EQ(kept[0]->distance(), 0);
    EXPECT_NEAR(kept[1]->distance(), 111.2, 0.5);
    EXPECT_NEAR(kept[2]->distance(), 222.4, 1.0);
    EXPECT_TRUE(MRGPXExchange::filterWorkoutPoints({}, 0, 10).isEmpty());
}

TEST(MRGPXExchangeWorkoutPoints, LapsStartWithinTenSecondsOfTheWorkout)
{
    QList<GeoPoint> geoPoints;
    for (int i = 0; i <= 60; ++i)
        geoPoints.append(at(47.0 + i * 0.0001, 1000 + i * 10));
    const auto workoutPoints = points(geoPoints);
    auto workout = MRWorkout::workoutWithWorkoutPoints(workoutPoints);
    const auto lap = [](double start, double duration) {
        auto l = std::make_shared<MRWorkoutLap>();
        l->setStartTime(start);
        l->setDuration(duration);
        return l;
    };
    const auto early = lap(990, 200);     // 10 s before: in
    const auto tooEarly = lap(989.5, 50); // 10.5 s before: out
    const auto single = lap(1205, 6);     // one point in its window: dropped
    const auto last = lap(1210, 390);
    const auto laps = MRGPXExchange::filteredLaps({early, tooEarly, single, last}, workout->trackPoints(), workout);
    ASSERT_EQ(laps.size(), 2);
    EXPECT_EQ(laps[0], early);
    EXPECT_EQ(laps[0]->round(), 1u);
    EXPECT_EQ(laps[0]->startDistance(), 0);
    EXPECT_EQ(laps[1], last);
    EXPECT_EQ(laps[1]->round(), 2u);
    EXPECT_DOUBLE_EQ(laps[1]->startDistance(), laps[0]->distance());
}

// Laps are cut from the series window by window; whatever the series' order, overlap or gaps,
// the laps come out as if each walked the whole series as recorded on its own, one after the
// other, and a sample in two windows stays with the first lap that took it.
TEST(MRGPXExchangeWorkoutPoints, LapsMatchAWalkOverTheWholeSeriesPerLap)
{
    struct Case
    {
        const char *name;
        QList<GeoPoint> series;
        QList<std::pair<double, double>> laps; // start, duration
    };
    QList<GeoPoint> ordered, duplicates, shuffled, rareTimes, rareDistances;
    for (int i = 0; i <= 40; ++i) {
        ordered.append(at(47.0 + i * 0.0001, 1000 + i * 10));
        duplicates.append(at(47.0 + i * 0.0001, 1000 + (i / 2) * 10));
        shuffled.append(at(47.0 + i * 0.0001, 1000 + ((i * 17) % 41) * 10));
        rareTimes.append(at(47.0 + i * 0.0001, i < 30 ? 0 : 1000 + i * 10));
        rareDistances.append(at(47.0 + i * 0.0001, 1000 + i * 10, i % 8 == 0 ? i * 11.0 : MRTrackPoint::NoDistance));
    }
    const QList<std::pair<double, double>> overlapping = {{990, 120}, {1100, 100}, {1150, 100}, {1300, 0}, {1300, 10},
                                                          {1320, 500}, {1205, 6}};
    const QList<Case> cases = {
        {"in order, overlapping laps, edges on points", ordered, overlapping},
        {"equal times", duplicates, overlapping},
        {"out of order", shuffled, overlapping},
        {"rare times", rareTimes, {{990, 50}, {1290, 40}, {1330, 100}}},
        {"rare distances", rareDistances, overlapping},
    };
    const auto makeLaps = [](const Case &c) {
        QList<std::shared_ptr<MRWorkoutLap>> laps;
        for (const auto &[start, duration] : c.laps) {
            auto lap = std::make_shared<MRWorkoutLap>();
            lap->setStartTime(start);
            lap->setDuration(duration);
            laps.append(lap);
        }
        return laps;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto workout = MRWorkout::workoutWithWorkoutPoints(points(ordered));

        const auto laps = makeLaps(c);
        const auto kept = MRGPXExchange::filteredLaps(laps, points(c.series), workout);

        // Each lap over the whole series as it was recorded, in a copy of its own, so that what an
        // earlier lap's cleaning rewrote does not change which values the series is judged to
        // carry; the samples an earlier lap took are moved out of every window.
        const auto walkedLaps = makeLaps(c);
        QSet<qsizetype> taken;
        QList<qsizetype> walkedIndices;
        QList<MRTrack::TrackPoints> walkedPoints;
        QList<double> walkedStarts;
        double running = 0;
        for (qsizetype i = 0; i < walkedLaps.size(); ++i) {
            const auto &lap = walkedLaps[i];
            const auto recording = points(c.series);
            for (const qsizetype index : std::as_const(taken))
                recording[index]->setTime(-1e9);
            const auto window = MRGPXExchange::filterWorkoutPoints(recording, lap->startTime(), lap->duration());
            if (window.size() < 2)
                continue;
            for (const auto &point : window)
                taken.insert(recording.indexOf(point));
            MRGPXExchange::updateDistanceForWorkoutPoints(window, running);
            lap->setStartDistance(running);
            lap->setWorkoutPoints(window);
            walkedIndices.append(i);
            walkedPoints.append(lap->workoutPoints());
            walkedStarts.append(running);
            running += lap->distance();
        }

        ASSERT_EQ(kept.size(), walkedIndices.size());
        for (qsizetype k = 0; k < kept.size(); ++k) {
            SCOPED_TRACE(k);
            EXPECT_EQ(kept[k], laps[walkedIndices[k]]);
            EXPECT_EQ(kept[k]->round(), std::uint64_t(k + 1));
            EXPECT_DOUBLE_EQ(kept[k]->startDistance(), walkedStarts[k]);
            const auto lapPoints = kept[k]->workoutPoints();
            ASSERT_EQ(lapPoints.size(), walkedPoints[k].size());
            for (qsizetype j = 0; j < lapPoints.size(); ++j) {
                EXPECT_EQ(lapPoints[j]->time(), walkedPoints[k][j]->time());
                EXPECT_DOUBLE_EQ(lapPoints[j]->distance(), walkedPoints[k][j]->distance());
                EXPECT_EQ(lapPoints[j]->latitude(), walkedPoints[k][j]->latitude());
            }
        }
    }
}

TEST(MRGPXExchangeWorkoutPoints, LapPointsAreNamedByCounterAndDistance)
{
    QList<std::shared_ptr<MRWayPoint>> lapPoints;
    for (int i = 0; i < 3; ++i)
        lapPoints.append(MRWayPoint::wayPointWithGeoPoint(at(47.0 + 0.01 * i, 0)));
    converter().setNamesForLapPoints(lapPoints);
    EXPECT_TRUE(lapPoints[0]->name().startsWith(QStringLiteral("_0000 (")));
    EXPECT_TRUE(lapPoints[1]->name().startsWith(QStringLiteral("_0001 (")));
    EXPECT_TRUE(lapPoints[2]->name().startsWith(QStringLiteral("_0002 (")));
}

} // namespace

namespace {

TEST(MRGPXExchangeWorkoutPoints, TheNearestSampleAtATimeIsTheLaterOneOnATie)
{
    const auto samples = points({at(47.0, 100), at(47.001, 110), at(47.002, 120)});
    std::size_t index = 0;
    EXPECT_EQ(MRGPXExchange::workoutPointFromArray(samples, 105, &index), samples[1]);
    EXPECT_EQ(index, 1u);
    EXPECT_EQ(MRGPXExchange::workoutPointFromArray(samples, 111, &index), samples[1]);
    EXPECT_EQ(index, 2u);
    EXPECT_EQ(MRGPXExchange::workoutPointFromArray(samples, 120, &index), nullptr);
    EXPECT_EQ(index, 2u);
    EXPECT_EQ(MRGPXExchange::workoutPointFromArray({}, 100), nullptr);
}

TEST(MRGPXExchangeWorkoutPoints, BoundsAndPositionsOfSamples)
{
    const CGRect none = converter().getWGS84BoundsForTrackPoints({});
    EXPECT_EQ(none.origin.x, 180);
    EXPECT_EQ(none.origin.y, 180);
    EXPECT_EQ(none.size.width, -360);
    EXPECT_EQ(none.size.height, -360);

    GeoPoint nullIsland = at(0, 110);
    nullIsland.lat = 0;
    nullIsland.lon = 0;
    const auto samples = points({at(47.0, 100), nullIsland, at(47.5, 120)});
    const CGRect bounds = converter().getWGS84BoundsForTrackPoints(samples);
    EXPECT_EQ(bounds.origin.x, 47.0);
    EXPECT_EQ(bounds.size.width, 0.5);
    EXPECT_EQ(bounds.origin.y, 8.0);
    EXPECT_EQ(bounds.size.height, 0);

    EXPECT_EQ(converter().filteredWorkoutPointsWithCoordinatesFrom(samples), (MRTrack::TrackPoints{samples[0], samples[2]}));
    converter().removeCoordinatesFromWorkoutPoints(samples);
    EXPECT_TRUE(converter().filteredWorkoutPointsWithCoordinatesFrom(samples).isEmpty());
}

} // namespace

namespace {

TEST(MRGPXExchangeWorkoutPoints, SeriesMergeIntoOnePointPerWindow)
{
    const auto first = points({at(47.0, 1), at(47.001, 61)});
    const auto second = points({at(0, 31), at(0, 62)});
    std::static_pointer_cast<MRWorkoutPoint>(second[0])->setHeartRate(140);
    const auto merged = MRGPXExchange::mergedWorkoutPointsTimeInterval(first, second, 60);
    ASSERT_EQ(merged.size(), 2);
    EXPECT_NE(merged[0], first[0]);
    EXPECT_EQ(merged[0]->time(), 1);
    EXPECT_EQ(std::static_pointer_cast<MRWorkoutPoint>(merged[0])->heartRate(), 140u);
    EXPECT_EQ(merged[1]->time(), 62);

    EXPECT_EQ(MRGPXExchange::mergedWorkoutPointsTimeInterval({}, second, 60), second);
    EXPECT_EQ(MRGPXExchange::mergedWorkoutPointsDistanceInterval(first, {}, 60), first);
}

} // namespace

namespace {

TEST(MRGPXExchangeWorkoutPoints, ADistanceMergeDropsUntimedWindowsOnceATimedOneIsWritten)
{
    const auto sample = [](double distance, double time) {
        return MRWorkoutPoint::workoutPointWithDistance(distance, time);
    };
    const MRTrack::TrackPoints first = {sample(0, 0), sample(25, 0), sample(50, 100), sample(75, 0)};
    const MRTrack::TrackPoints second = {sample(10, 0), sample(80, 0)};
    std::static_pointer_cast<MRWorkoutPoint>(second[0])->setHeartRate(140);

    // Windows of 20 m from 0, 25, 50 and 75 m; the last one, untimed after the timed one at
    // 50 m, is left out.
    const auto merged = MRGPXExchange::mergedWorkoutPointsDistanceInterval(first, second, 20);
    ASSERT_EQ(merged.size(), 3);
    EXPECT_EQ(merged[0]->distance(), 0);
    EXPECT_EQ(std::static_pointer_cast<MRWorkoutPoint>(merged[0])->heartRate(), 140u);
    EXPECT_EQ(merged[1]->distance(), 25);
    EXPECT_EQ(merged[2]->distance(), 50);
    EXPECT_EQ(merged[2]->time(), 100);
    for (const auto &point : merged)
        EXPECT_FALSE(first.contains(point) || second.contains(point)); // clones, the lists stay as they were

    // At equal distances the first list's point opens the window.
    const auto tie = MRGPXExchange::mergedWorkoutPointsDistanceInterval({sample(5, 7)}, {sample(5, 9)}, 1);
    ASSERT_EQ(tie.size(), 1);
    EXPECT_EQ(tie[0]->time(), 7);
    EXPECT_EQ(MRGPXExchange::mergedWorkoutPointsDistanceInterval({}, second, 20), second);

    // Windows under a metre or a second are a caller's slip, reported under the callers' names.
    QByteArray reported;
    {
        OutputCapture capture;
        MRGPXExchange::mergedWorkoutPointsDistanceInterval(first, second, 0.5);
        MRGPXExchange::mergedWorkoutPointsTimeInterval(first, second, 0.5);
        MRGPXExchange::workoutPointFromArray(first, 50);
        reported = capture.standardError() + capture.standardOutput();
    }
    EXPECT_TRUE(reported.contains("distanceInterval >= 1.0 (0 >= 1)")) << reported.constData();
    EXPECT_TRUE(reported.contains("timeInterval >= 1.0 (0 >= 1)")) << reported.constData();
    EXPECT_TRUE(reported.contains("lastWorkoutPoint.time > firstWorkoutPoint.time (0 > 0)")) << reported.constData();
}

TEST(MRGPXExchangeWorkoutPoints, RoutesGiveTheirOwnWorkoutOrANewOne)
{
    const auto positions = [](double lat) {
        MRTrack::TrackPoints out;
        for (int i = 0; i < 5; ++i)
            out.append(MRTrackPoint::trackPointWithGeoPosition(at(lat + 0.001 * i, 100 + 10 * i)));
        return out;
    };
    const auto withWorkout = MRRoute::routeWithTrackPoints(positions(47.0));
    const auto own = MRWorkout::workoutWithWorkoutPoints(points({at(47.0, 100), at(47.001, 110)}));
    withWorkout->setWorkout(own);
    const auto plain = MRRoute::routeWithTrackPoints(positions(46.0));

    const auto workouts = converter().workoutsForRoutes({withWorkout, plain});
    ASSERT_EQ(workouts.size(), 2);
    EXPECT_EQ(workouts[0], own);
    EXPECT_NE(workouts[1], own);
    EXPECT_EQ(workouts[1]->trackPoints().size(), 5);
    EXPECT_NEAR(workouts[1]->distance(), plain->distance(), 0.01);
    EXPECT_TRUE(converter().workoutsForRoutes({}).isEmpty());

    // And back: the workout's route, or a new one linked to it.
    const auto routes = converter().routesForWorkouts({own, MRWorkout::workoutWithWorkoutPoints(points({at(0, 5), at(0, 6)}))});
    ASSERT_EQ(routes.size(), 1); // samples without positions give no route
    EXPECT_EQ(routes[0], withWorkout);
}

TEST(MRGPXExchangeWorkoutPoints, LapPointsAreEachLapsFirstSampleNumberedByLap)
{
    const auto lappedWorkout = [](double lat) {
        QList<GeoPoint> geoPoints;
        for (int i = 0; i <= 30; ++i)
            geoPoints.append(at(lat + i * 0.0001, 1000 + i * 10));
        auto workout = MRWorkout::workoutWithWorkoutPoints(points(geoPoints));
        QList<std::shared_ptr<MRWorkoutLap>> laps;
        for (double start : {1000.0, 1100.0, 1200.0}) {
            auto lap = std::make_shared<MRWorkoutLap>();
            lap->setStartTime(start);
            lap->setDuration(90);
            laps.append(lap);
        }
        workout->setLaps(MRGPXExchange::filteredLaps(laps, workout->trackPoints(), workout));
        return workout;
    };
    const auto first = lappedWorkout(47.0);
    const auto second = lappedWorkout(46.0);
    const auto unlapped = MRWorkout::workoutWithWorkoutPoints(points({at(45.0, 100), at(45.001, 110)}));
    ASSERT_EQ(first->laps().size(), 3);

    const auto lapPoints = converter().lapTrackPointsForWorkouts({first, unlapped, second});
    ASSERT_EQ(lapPoints.size(), 6);
    const double expectedTimes[] = {1000, 1100, 1200, 1000, 1100, 1200};
    const double expectedLatitudes[] = {47.0, 47.0, 47.0, 46.0, 46.0, 46.0};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(lapPoints[i]->time(), expectedTimes[i]);
        EXPECT_NEAR(lapPoints[i]->latitude(), expectedLatitudes[i], 0.003);
        EXPECT_EQ(std::dynamic_pointer_cast<MRRoutePoint>(lapPoints[i])->lap(), std::uint64_t(i % 3 + 1));
    }
    EXPECT_TRUE(converter().lapTrackPointsForWorkouts({unlapped}).isEmpty());
}

TEST(MRGPXExchangeWorkoutPoints, RoutesTakeTheNameOfTheNearestNamedWayPointWithin60Km)
{
    using routetest::wayPoint;
    // A route from x metres east and y metres north of the origin to 1 km further east.
    const auto routeFrom = [](double x, double y, const QString &name) {
        auto route = MRRoute::routeWithSection(routetest::section(wayPoint(x, y), wayPoint(x + 1000, y)));
        route->setName(name);
        return route;
    };
    const auto atOrigin = routeFrom(0, 0, QStringLiteral(" loop"));
    const auto north = routeFrom(0, 50000, QStringLiteral("-north"));
    const auto farEast = routeFrom(100000, 0, QStringLiteral("east"));
    const QList<std::shared_ptr<MRWayPoint>> named = {
        wayPoint(0, 300), // nearest of all, but without a name
        wayPoint(0, 500, QStringLiteral("Mill")),
        wayPoint(0, 500, QStringLiteral("Ford")), // as near as Mill: the first one wins
        wayPoint(600, 0, QStringLiteral("Field")),
        wayPoint(0, 20000, QStringLiteral("Ridge")),
        wayPoint(39000, 0, QStringLiteral("Bridge")),
    };
    converter().setNamesForRoutes({atOrigin, north, farEast}, named);
    EXPECT_EQ(atOrigin->name(), QStringLiteral("Mill loop"));
    EXPECT_EQ(north->name(), QStringLiteral("Ridge-north")); // 30 km away
    EXPECT_EQ(farEast->name(), QStringLiteral("east"));      // Bridge is 61 km away
}

} // namespace
