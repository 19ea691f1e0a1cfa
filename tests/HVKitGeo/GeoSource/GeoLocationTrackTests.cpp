/*
 * Checks the track as a whole: how locations become points with running distance, duration and
 * speed, and how lookups by distance, time and coordinate are answered from them. Many tests walk
 * north from (47, 8) with locationsNorthwards, so point k lies about k times the spacing along the
 * course. That spacing is approximate, so exact distances are read back from the track. Times
 * start at 1000, but durations count from 0 at the first point. Refused input is reported on
 * standard error and the call still returns, so an OutputCapture is opened before it.
 */
#include "GeoLocationTrackTestSupport.h"

#include "GeoLocationTrack.h"
#include "OutputCapture.h"

#include "Platform/Foundation/Exception.h"

#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>

namespace {

using namespace GeoTrackTestSupport;

constexpr double Undefined = GeoLocationUndefinedValue;

TEST(GeoLocationTrackTests, OneLocationTrack)
{
    const GeoLocationTrackPtr track = GeoLocationTrack::trackWithLocations({location(47, 8, 500, 100)}, QStringLiteral("one"));
    ASSERT_EQ(track->trackPoints().size(), 1);
    const GeoLocationTrackPointPtr point = track->trackPointAtIndex(0);
    // With one location there is no step to measure, so distance and duration are 0 and the speed
    // stays unknown at -1. The track still counts as timed.
    EXPECT_EQ(point->distance(), 0);
    EXPECT_EQ(point->duration(), 0);
    EXPECT_EQ(point->speed(), -1);
    EXPECT_EQ(point->track(), track.get());
    EXPECT_EQ(track->distance(), 0);
    EXPECT_EQ(track->duration(), 0);
    EXPECT_TRUE(track->hasTiming());
    EXPECT_EQ(track->trackPointAtDistance(0), point);
    // A distance past the end is held to the last point, which here is the only one.
    EXPECT_EQ(track->trackPointAtDistance(250), point);
    EXPECT_EQ(track->date(), platform::Date(100));
    EXPECT_EQ(track->count(), 1u);
    EXPECT_FALSE(track->isEmpty());
}

TEST(GeoLocationTrackTests, SpeedsFromDistanceAndTime)
{
    const GeoLocationTrackPtr timed =
        GeoLocationTrack::trackWithLocations({location(47, 8, 0, 0), location(47.0009, 8, 0, 50)}, {});
    const double metres = timed->locations().at(0).distanceFromLocation(timed->locations().at(1));
    EXPECT_NEAR(metres, 100, 0.2);
    // About 100 m in 50 s gives 2 m/s. The first point has no step behind it and takes the speed
    // of the step that follows.
    EXPECT_DOUBLE_EQ(timed->trackPointAtIndex(1)->speed(), metres / 50);
    EXPECT_DOUBLE_EQ(timed->trackPointAtIndex(0)->speed(), metres / 50);
    EXPECT_NEAR(timed->trackPointAtIndex(1)->speed(), 2, 0.01);
    EXPECT_EQ(timed->trackPointAtIndex(1)->duration(), 50);
    EXPECT_EQ(timed->distance(), metres);
    EXPECT_EQ(timed->duration(), 50);

    // Two locations with the same time would mean a division by zero seconds, so both speeds stay
    // at -1.
    const GeoLocationTrackPtr sameTime =
        GeoLocationTrack::trackWithLocations({location(47, 8, 0, 7), location(47.0009, 8, 0, 7)}, {});
    EXPECT_EQ(sameTime->trackPointAtIndex(0)->speed(), -1);
    EXPECT_EQ(sameTime->trackPointAtIndex(1)->speed(), -1);
}

TEST(GeoLocationTrackTests, TrackPointsAndRebuiltLocations)
{
    // The altitude 0 at indexes 0 and 3 counts as none, which is why the rebuilt location 0 has
    // the undefined altitude further down.
    const GeoLocationTrackPtr track =
        GeoLocationTrack::trackWithLocations(locationsNorthwards(5, 100, {0, 210, 220, 0, 240}, 60), {});
    const auto &points = track->trackPoints();
    ASSERT_EQ(points.size(), 5);
    double sum = 0;
    for (int k = 1; k < 5; ++k) {
        sum += track->locations().at(k).distanceFromLocation(track->locations().at(k - 1));
        EXPECT_DOUBLE_EQ(points.at(k)->distance(), sum);
        EXPECT_EQ(points.at(k)->duration(), 60.0 * k);
    }
    // Asking again returns the very same list, so the reference taken above stays good.
    EXPECT_EQ(&track->trackPoints(), &points);

    const QList<platform::Location> &rebuilt = track->trackPointLocations();
    ASSERT_EQ(rebuilt.size(), 5);
    EXPECT_EQ(rebuilt.at(0).altitude(), Undefined);
    EXPECT_EQ(rebuilt.at(1).altitude(), 210);
    // A rebuilt location takes its time from the start of the track plus the point's duration:
    // 1000 + 3 * 60 for point 3.
    EXPECT_EQ(rebuilt.at(3).timestamp(), platform::Date(1000 + 180));
    EXPECT_EQ(rebuilt.at(3).horizontalAccuracy(), 70);
}

// The lookup gives the last point at or before the target. A target exactly on a point gives that
// point, and one past the end gives the last index, 5 for six points.
TEST(GeoLocationTrackTests, IndexBeforeCourseDistanceAndDuration)
{
    const GeoLocationTrackPtr track = GeoLocationTrack::trackWithLocations(locationsNorthwards(6, 100, {}, 10), {});
    struct Case
    {
        double at;
        std::size_t index;
    };
    // Read from the track and not written as 200, because the case that hits point 2 exactly needs
    // its distance to the last bit.
    const double d2 = track->distanceAtTrackpointIndex(2);
    const Case distances[] = {
        {0, 0}, {1, 0}, {d2 - 0.001, 1}, {d2, 2}, {d2 + 0.001, 2}, {track->distance() - 0.001, 4},
        {track->distance(), 5}, {1e9, 5},
    };
    for (const Case &c : distances)
        EXPECT_EQ(track->indexBeforeCourseDistance(c.at), c.index) << c.at;
    // The points are 10 s apart, so 35 falls between 30 and 40 and gives index 3, while 50 is the
    // end itself.
    const Case durations[] = {{0, 0}, {9.99, 0}, {10, 1}, {35, 3}, {49.9, 4}, {50, 5}, {99, 5}};
    for (const Case &c : durations)
        EXPECT_EQ(track->indexBeforeCourseDuration(c.at), c.index) << c.at;
    // A NaN target ends the bisection instead of looping.
    EXPECT_LT(track->indexBeforeCourseDistance(NAN), 6u);
}

TEST(GeoLocationTrackTests, TrackPointAtDistanceReturnsPointsOrInterpolates)
{
    const GeoLocationTrackPtr track =
        GeoLocationTrack::trackWithLocations(locationsNorthwards(5, 100, {100, 110, 120, 140, 150}, 20), {});
    // Pointers are compared here: a target that hits a point must return the track's own object
    // and not an equal copy.
    for (std::size_t k = 0; k < 5; ++k)
        EXPECT_EQ(track->trackPointAtDistance(track->distanceAtTrackpointIndex(k)), track->trackPointAtIndex(k));

    const GeoLocationTrackPointPtr p2 = track->trackPointAtIndex(2);
    const GeoLocationTrackPointPtr p3 = track->trackPointAtIndex(3);
    // The steps run at about 5 m/s. Setting 3 on one end makes the two speeds differ, so the
    // middle must come out at about 4.
    p3->setSpeed(3);
    const double halfway = (p2->distance() + p3->distance()) / 2;
    const GeoLocationTrackPointPtr between = track->trackPointAtDistance(halfway);
    ASSERT_NE(between, p2);
    ASSERT_NE(between, p3);
    EXPECT_EQ(between->track(), nullptr);
    EXPECT_DOUBLE_EQ(between->distance(), halfway);
    // Points 2 and 3 are at 40 s and 60 s with altitudes 120 and 140, so the middle has 50 s and
    // 130.
    EXPECT_DOUBLE_EQ(between->duration(), 50);
    EXPECT_DOUBLE_EQ(between->speed(), (p2->speed() + 3) / 2);
    EXPECT_DOUBLE_EQ(between->altitude(), 130);
    EXPECT_NEAR(between->location().coordinate().latitude,
                (p2->location().coordinate().latitude + p3->location().coordinate().latitude) / 2, 1e-12);
    EXPECT_EQ(between->location().timestamp(), platform::Date(1000 + 50));

    // Inside the first segment, whose start has duration 0, the duration stays 0.
    const GeoLocationTrackPointPtr early = track->trackPointAtDistance(track->distanceAtTrackpointIndex(1) / 2);
    EXPECT_EQ(early->duration(), 0);
    // The altitude does not share that exception: halfway between 100 and 110 is 105.
    EXPECT_DOUBLE_EQ(early->altitude(), 105);
}

TEST(GeoLocationTrackTests, InterpolatedAltitudeComesFromTheNearestPointsWithAltitude)
{
    // Points 2 and 3 have no altitude; 1 (110) and 4 (140) serve.
    const GeoLocationTrackPtr track =
        GeoLocationTrack::trackWithLocations(locationsNorthwards(6, 100, {100, 110, 0, 0, 140, 150}), {});
    const double d1 = track->distanceAtTrackpointIndex(1);
    const double d4 = track->distanceAtTrackpointIndex(4);
    const double at = (track->distanceAtTrackpointIndex(2) + track->distanceAtTrackpointIndex(3)) / 2;
    const GeoLocationTrackPointPtr between = track->trackPointAtDistance(at);
    // The altitude runs in a straight line over the distance from point 1 to point 4, across the
    // gap. The target is at about 250 m, so the result is near 110 + 150 / 300 * 30 = 125.
    EXPECT_NEAR(between->altitude(), 110 + (at - d1) / (d4 - d1) * 30, 1e-9);

    // The first point never serves as the lower anchor.
    const GeoLocationTrackPtr noLower =
        GeoLocationTrack::trackWithLocations(locationsNorthwards(4, 100, {100, 0, 0, 130}), {});
    const GeoLocationTrackPointPtr unknown = noLower->trackPointAtDistance(
        (noLower->distanceAtTrackpointIndex(1) + noLower->distanceAtTrackpointIndex(2)) / 2);
    // Point 0 has altitude 100 but is not used, so only the 130 of point 3 is left, and one anchor
    // alone gives no altitude.
    EXPECT_FALSE(unknown->hasAltitude());
}

TEST(GeoLocationTrackTests, AscentAndAltitudeDifference)
{
    struct Case
    {
        QList<double> altitudes;
        double ascent;
        double descent;
    };
    // With 12 as the third argument, a climb in steps of 5 still counts in full: 100 to 115 gives
    // 15. The last case climbs twice by 20 and drops twice by 20, so both sums are 40. Without any
    // altitude the answer is undefined and not 0.
    const Case cases[] = {
        {{100, 105, 110, 115, 100}, 15, 15},
        {{100, 100, 100, 100, 100}, 0, 0},
        {{0, 0, 0, 0, 0}, Undefined, Undefined},
        {{100, 120, 100, 120, 100}, 40, 40},
    };
    for (const Case &c : cases) {
        const GeoLocationTrackPtr track = GeoLocationTrack::trackWithLocations(locationsNorthwards(5, 100, c.altitudes), {});
        EXPECT_DOUBLE_EQ(track->ascentFromDistance(0, track->distance(), 12), c.ascent) << c.altitudes.first();
        // Start and end are swapped here. The course is then walked backwards, and its climbs are
        // the descents of the forward direction.
        EXPECT_DOUBLE_EQ(track->ascentFromDistance(track->distance(), 0, 12), c.descent) << c.altitudes.first();
    }
    const GeoLocationTrackPtr track =
        GeoLocationTrack::trackWithLocations(locationsNorthwards(5, 100, {100, 105, 110, 115, 100}), {});
    // Point 3 stands at 115 and the start at 100, a difference of 15. A track without altitudes
    // answers with the undefined value below.
    EXPECT_DOUBLE_EQ(track->altitudeFromDistance(0, track->distanceAtTrackpointIndex(3)), 15);
    const GeoLocationTrackPtr flat = GeoLocationTrack::trackWithLocations(locationsNorthwards(3, 100), {});
    EXPECT_EQ(flat->altitudeFromDistance(0, flat->distance()), Undefined);

    OutputCapture capture;
    // Both ends lie outside the track, and both are reported by this one call, so the first failed
    // check does not end it.
    track->ascentFromDistance(-5, track->distance() + 10, 12);
    const QByteArray log = capture.standardError();
    EXPECT_TRUE(log.contains("startDistance >= .0 (-5 >= 0)")) << log.constData();
    EXPECT_TRUE(log.contains("endDistance-kInfinitesimalDouble <= self.distance (")) << log.constData();
}

TEST(GeoLocationTrackTests, TimingTests)
{
    // 10 km in an hour.
    const GeoLocationTrackPtr hour = GeoLocationTrack::trackWithLocations(locationsNorthwards(11, 1000, {}, 360), {});
    EXPECT_TRUE(hour->hasTiming());
    const GeoLocationTrackPtr untimed = GeoLocationTrack::trackWithLocations(locationsNorthwards(11, 1000), {});
    EXPECT_FALSE(untimed->hasTiming());
    EXPECT_FALSE(untimed->date());
    // 10 km in 5 s is faster than 1000 m/s.
    const GeoLocationTrackPtr tooFast = GeoLocationTrack::trackWithLocations(locationsNorthwards(11, 1000, {}, 0.5), {});
    EXPECT_FALSE(tooFast->hasTiming());

    // With the same speed on every point there is nothing to spread over a histogram, so the
    // answer is no even though the track is timed.
    for (const GeoLocationTrackPointPtr &point : hour->trackPoints())
        point->setSpeed(4);
    EXPECT_FALSE(hour->hasHistogramForSpeed());
    hour->trackPointAtIndex(5)->setSpeed(-1);
    EXPECT_FALSE(hour->hasHistogramForSpeed());
    // Eleven points are sampled at 0, 10, 6 and 3 only.
    hour->trackPointAtIndex(5)->setSpeed(9);
    EXPECT_FALSE(hour->hasHistogramForSpeed());
    // Index 6 is among the sampled points, so its 9 is seen against the 4 of the others and the
    // answer turns to yes.
    hour->trackPointAtIndex(6)->setSpeed(9);
    EXPECT_TRUE(hour->hasHistogramForSpeed());
}

TEST(GeoLocationTrackTests, UpdateDurationForConstantSpeed)
{
    const GeoLocationTrackPtr track = GeoLocationTrack::trackWithLocations(locationsNorthwards(8, 100, {}, 7), {});
    // One differing speed makes the histogram available first, so that its absence after the
    // update shows a real change and not the starting state.
    track->trackPointAtIndex(3)->setSpeed(11);
    ASSERT_TRUE(track->hasHistogramForSpeed());
    (void)track->trackPointLocations();

    // The rebuilt locations were asked for just before the update. The last check would fail if
    // the update left their old times in place.
    OutputCapture capture;
    track->updateDurationFromDistance(0, track->distance(), 2);
    EXPECT_TRUE(capture.standardError().isEmpty());
    // At 2 m/s each duration becomes half the distance, so point 1 moves from 7 s to about 50 s.
    for (const GeoLocationTrackPointPtr &point : track->trackPoints()) {
        EXPECT_DOUBLE_EQ(point->duration(), point->distance() / 2);
        EXPECT_EQ(point->speed(), 2);
    }
    EXPECT_FALSE(track->hasHistogramForSpeed());
    EXPECT_DOUBLE_EQ(track->duration(), track->distance() / 2);
    // The start time of 1000 is kept; only the offset from it changes with the new duration.
    EXPECT_EQ(track->trackPointLocations().last().timestamp(), platform::Date(1000 + track->distance() / 2));
}

TEST(GeoLocationTrackTests, UpdateDurationRefusesASpeedThatWouldWriteInfiniteTimes)
{
    const GeoLocationTrackPtr track = GeoLocationTrack::trackWithLocations(locationsNorthwards(4, 100, {}, 7), {});
    OutputCapture capture;
    // Speed 0 would divide the distance by zero, and the next call has its end before its start.
    // Both are reported and change nothing: point 3 keeps its 3 * 7 = 21 s.
    track->updateDurationFromDistance(0, track->distance(), 0);
    track->updateDurationFromDistance(200, 100, 1);
    const QByteArray log = capture.standardError();
    EXPECT_TRUE(log.contains("speed > 0 (0 > 0)")) << log.constData();
    EXPECT_TRUE(log.contains("endDistance > startDistance (100 > 200)")) << log.constData();
    EXPECT_EQ(track->trackPointAtIndex(3)->duration(), 21);
}

TEST(GeoLocationTrackTests, CoordinateLookups)
{
    const GeoLocationTrackPtr track = GeoLocationTrack::trackWithLocations(locationsNorthwards(5, 100, {}, 10), {});
    const CLLocationCoordinate2D start = track->locations().first().coordinate();
    const CLLocationCoordinate2D end = track->locations().last().coordinate();
    EXPECT_EQ(track->coordinateAtCourseDuration(0), start);
    EXPECT_EQ(track->coordinateAtCourseDuration(40), end);
    // The course lasts 40 s, so 99 is held to the last coordinate and not extrapolated.
    EXPECT_EQ(track->coordinateAtCourseDuration(99), end);
    // 25 s lies halfway between point 2 at 20 s and point 3 at 30 s, so the coordinate is the
    // middle of the two.
    const CLLocationCoordinate2D at25 = track->coordinateAtCourseDuration(25);
    EXPECT_NEAR(at25.latitude,
                (track->locations().at(2).coordinate().latitude + track->locations().at(3).coordinate().latitude) / 2,
                1e-12);
    EXPECT_EQ(track->coordinateAtCourseFraction(0), start);
    EXPECT_EQ(track->coordinateAtCourseFraction(1), end);
    // Half of four nearly equal steps ends at point 2. The steps differ slightly in length, hence
    // a tolerance and no exact comparison.
    EXPECT_NEAR(track->coordinateAtCourseFraction(0.5).latitude, track->locations().at(2).coordinate().latitude, 1e-9);
    EXPECT_EQ(track->locationBeforeCourseDuration(25).coordinate(), track->locations().at(2).coordinate());

    // The larger distance is given first, about 301 and then 50. The list still runs in course
    // order and starts at the point before 50 m, so points 0 to 3 come back.
    const auto between = track->locationsBetweenCourseDistance(track->distanceAtTrackpointIndex(3) + 1, 50);
    ASSERT_TRUE(between);
    EXPECT_EQ(coordinatesOf(*between), coordinatesOf(track->locations().mid(0, 4)));

    OutputCapture capture;
    track->coordinateAtCourseFraction(1.5);
    const QByteArray log = capture.standardError();
    // The message prints its values as whole numbers, so the refused 1.5 appears as 1 and the text
    // reads 1 <= 1.
    EXPECT_TRUE(log.contains("fraction <= 1.0 (1 <= 1)")) << log.constData();
}

TEST(GeoLocationTrackTests, LookupsByCoordinate)
{
    // Out along the meridian and back a little to the east: the track passes (47.0018, 8) twice.
    QList<platform::Location> locations = locationsNorthwards(5, 100);
    locations.append(location(47.0027, 8.00001));
    locations.append(location(47.0018, 8.00001));
    locations.append(location(47.0009, 8.00001));
    const GeoLocationTrackPtr track = GeoLocationTrack::trackWithLocations(locations, {});
    // This lies within a metre of point 2 on the way out and of point 6 on the way back, so a
    // tolerance of 5 m must find both.
    const CLLocationCoordinate2D near2{47.0018, 8.0000005};
    const std::optional<HVIndexSet> indexes = track->indexesAtCoordinate(near2, 5);
    ASSERT_TRUE(indexes);
    EXPECT_TRUE(indexes->count(2));
    EXPECT_TRUE(indexes->count(6));
    // With nothing in reach the result has no value at all, not an empty set.
    EXPECT_FALSE(track->indexesAtCoordinate({48, 8}, 5));
    // The second argument is the index to start from: from 0 the outward pass at 2 is found, from
    // 3 the return pass at 6. A start past the end gives NSNotFound.
    EXPECT_EQ(track->indexNearCoordinate(near2, 0, 5), 2u);
    EXPECT_EQ(track->indexNearCoordinate(near2, 3, 5), 6u);
    EXPECT_EQ(track->indexNearCoordinate(near2, 99, 5), NSNotFound);

    double courseDistance = -1;
    // The starting values match no expected result, so the checks below can only pass if the call
    // wrote both outputs.
    NSRange range{9, 9};
    EXPECT_TRUE(track->getDistanceAtCoordinate(locations.first().coordinate(), 5, &courseDistance, &range));
    EXPECT_EQ(courseDistance, 0);
    EXPECT_EQ(range, NSMakeRange(0, 2));
    // The last location is also less than a metre from point 1, yet the whole track distance is
    // returned: the nearest pass wins, not the first one in reach. The range names the two points
    // of the matching segment, here 6 and 7.
    EXPECT_TRUE(track->getDistanceAtCoordinate(locations.last().coordinate(), 5, &courseDistance, &range));
    EXPECT_EQ(courseDistance, track->distance());
    EXPECT_EQ(range, NSMakeRange(6, 2));
    // The range pointer may be null when only the distance is wanted. The return leg passes here
    // too, at about 650 m, but the outward leg is nearer and gives 150.
    EXPECT_TRUE(track->getDistanceAtCoordinate({47.00135, 8.000001}, 5, &courseDistance, nullptr));
    EXPECT_NEAR(courseDistance, 150, 1);
    // Reset so that the check after the failed lookup shows that the output is left untouched.
    courseDistance = -1;
    EXPECT_FALSE(track->getDistanceAtCoordinate({47.00135, 8.01}, 5, &courseDistance, &range));
    EXPECT_EQ(courseDistance, -1);

    // 0.001 degrees of longitude is about 111.2 * cos 47° = 76 m at this latitude.
    EXPECT_NEAR(track->distanceToCoordinate({47.00135, 8.001}), 76, 1);
    // One location makes no segment to measure against, so the huge distance comes back even for
    // the location's own coordinate.
    EXPECT_EQ(GeoLocationTrack::trackWithLocations({location(47, 8)}, {})->distanceToCoordinate({47, 8}),
              9999999.999999);
}

TEST(GeoLocationTrackTests, RegionPropertiesAndDescription)
{
    const GeoLocationTrackPtr track =
        GeoLocationTrack::trackWithLocations({location(47, 8), location(47.5, 9), location(46.5, 8.5)}, QStringLiteral("Ride"));
    const GeoLocationRegion region = track->region();
    // The region is the box around all points: latitudes 46.5 to 47.5 and longitudes 8 to 9 give
    // the centre (47, 8.5) and a span of 1 each way.
    EXPECT_DOUBLE_EQ(region.center.latitude, 47);
    EXPECT_DOUBLE_EQ(region.center.longitude, 8.5);
    EXPECT_DOUBLE_EQ(region.span.latitudeDelta, 1);
    EXPECT_DOUBLE_EQ(region.span.longitudeDelta, 1);

    track->setColor(QColor(10, 20, 30));
    // The value comes first and the key second; the key here is "v" although the value is called
    // "value".
    track->setProperty(QStringLiteral("value"), QStringLiteral("v"));
    // The colour is kept among the properties under the key "color", so clone and dispose handle
    // it along with the others.
    EXPECT_EQ(track->propertyForKey(QStringLiteral("color")).value<QColor>(), QColor(10, 20, 30));
    EXPECT_EQ(track->color(), QColor(10, 20, 30));
    track->properties().insert(QStringLiteral("w"), 3);
    const GeoLocationTrackPtr copy = track->clone();
    EXPECT_EQ(copy->properties(), track->properties());
    EXPECT_EQ(coordinatesOf(copy->locations()), coordinatesOf(track->locations()));
    EXPECT_EQ(copy->title(), QStringLiteral("Ride"));
    // An invalid value clears the key. The copy made before still has it, so the two tracks do not
    // share later changes to their properties.
    track->setProperty(QVariant(), QStringLiteral("v"));
    EXPECT_FALSE(track->propertyForKey(QStringLiteral("v")).isValid());
    EXPECT_TRUE(copy->propertyForKey(QStringLiteral("v")).isValid());

    EXPECT_TRUE(track->description().endsWith(
        QString::asprintf(" count: 3, distance: %.3f, name: Ride", track->distance())));
}

TEST(GeoLocationTrackTests, DisposeReleasesPointsAndLocations)
{
    const GeoLocationTrackPtr track = GeoLocationTrack::trackWithLocations(locationsNorthwards(3, 100), QStringLiteral("x"));
    // Held from outside across the dispose, so the point itself lives on and can be asked for its
    // track afterwards.
    const GeoLocationTrackPointPtr point = track->trackPointAtIndex(1);
    track->setColor(Qt::red);
    track->dispose();
    EXPECT_TRUE(track->isEmpty());
    EXPECT_EQ(point->track(), nullptr);
    EXPECT_TRUE(track->properties().isEmpty());
    EXPECT_TRUE(track->title().isNull());
    // Lookups on the emptied track answer without reading past its ends.
    EXPECT_EQ(track->trackPointAtDistance(10), nullptr);
    // With no points left, the length is 0 and a stretch of the course has no value instead of an
    // empty list.
    EXPECT_EQ(track->distance(), 0);
    EXPECT_FALSE(track->locationsBetweenCourseDistance(0, 10));
}

TEST(GeoLocationTrackTests, CreationWithoutLocationsIsReported)
{
    OutputCapture capture;
    // An empty list is reported but a track is still returned, so the calls below must cope with
    // having neither first nor last location.
    const GeoLocationTrackPtr track = GeoLocationTrack::trackWithLocations({}, {});
    EXPECT_FALSE(track->date());
    EXPECT_EQ(track->coordinateAtCourseDuration(5), GeoLocationCoordinate2DZero);
    EXPECT_EQ(track->ascentFromDistance(0, 0, 1), Undefined);
    const QByteArray log = capture.standardError();
    // The three messages name the empty list differently, so each comes from a check of its own
    // and none hides another.
    EXPECT_TRUE(log.contains("#ensure failed for !locations.isEmpty()")) << log.constData();
    EXPECT_TRUE(log.contains("#ensure failed for !locationsArray.isEmpty()")) << log.constData();
    EXPECT_TRUE(log.contains("#ensure failed for !_locations.isEmpty()")) << log.constData();
}


// A wiggly course of `count` points with rounding-sensitive coordinates.
QList<platform::Location> wigglyCourse(int count)
{
    QList<platform::Location> locations;
    for (int k = 0; k < count; ++k) {
        // Latitude and longitude swing at different rates, so direction and step length change all
        // along the course. Steps are a few metres and 1 s each, and the altitude stays between
        // 460 and 540.
        const double t = k * 0.0021;
        locations.append(location(46.3 + 0.02 * std::sin(t), 7.1 + 0.02 * std::cos(1.3 * t), 500 + 40 * std::sin(3 * t), k));
    }
    return locations;
}

// Every course distance is the running sum of the steps taken one after another, to the last bit,
// for lengths around the size of the measuring's chunks, and when the track is measured on pool
// threads while every other pool thread is busy (the measuring then must not wait for them).
TEST(GeoLocationTrackTests, LongTracksAreMeasuredExactlyAsStepByStep)
{
    // Also runs on pool threads, several at a time, so it only reads the list it is given and
    // builds a track of its own.
    auto expectExact = [](const QList<platform::Location> &locations) {
        const GeoLocationTrackPtr track = GeoLocationTrack::trackWithLocations(locations, {});
        const auto &points = track->trackPoints();
        EXPECT_EQ(points.size(), locations.size());
        double sum = 0;
        for (qsizetype k = 1; k < locations.size(); ++k) {
            // Floating-point sums depend on the order of adding. Subtotals of chunks added
            // together could differ in the last bits, so the measuring must add single steps in
            // course order to pass.
            sum += locations.at(k).distanceFromLocation(locations.at(k - 1));
            // Compared without tolerance. The first wrong point ends the check, because each later
            // distance builds on it and would add thousands of further failures.
            if (points.at(k)->distance() != sum) {
                ADD_FAILURE() << "point " << k << " of " << locations.size() << ": " << points.at(k)->distance() << " != " << sum;
                return;
            }
        }
        EXPECT_EQ(track->distance(), sum);
    };
    // 129 and 257 points make 128 and 256 steps; 128 and 130 points make one step fewer and one
    // more than 128. Two points are the shortest course with a step.
    for (const int count : {2, 128, 129, 130, 257, 1000, 5001})
        expectExact(wigglyCourse(count));

    QThreadPool *pool = QThreadPool::globalInstance();
    // Built once before the tasks start and captured by reference, so it has to stay alive and
    // unchanged until they are done.
    const QList<platform::Location> course = wigglyCourse(3000);
    std::atomic<int> measured{0};
    // One task per pool thread fills the pool. If measuring handed chunks to the pool and waited
    // for them, no thread would be free to run them and all tasks would hang.
    for (int task = 0; task < pool->maxThreadCount(); ++task)
        pool->start([&] {
            // A mismatch is recorded as a test failure and does not stop the task, so the counter
            // counts finished tasks and not correct ones.
            expectExact(course);
            ++measured;
        });
    // Waits for at most 120 seconds, so tasks that block each other show up as a failure here and
    // not as an endless wait.
    ASSERT_TRUE(pool->waitForDone(120000));
    EXPECT_EQ(measured.load(), pool->maxThreadCount());
}

} // namespace
