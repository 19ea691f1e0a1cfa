/*
 * Checks a track as the owner and measurer of its points: distance, time and climb, index
 * searches, ownership, bounds, archive bytes, and the compact and shared forms in which points can
 * be kept. Derived values stay cached in the track until something flushes them, and reading the
 * full distance can also write distances into the points, so the order of calls inside a test
 * matters. Small builders make the tracks, with stored distances and times, with altitudes, or in
 * a zigzag. The later tests set a track that views a shared block of positions beside one made of
 * cloned points and expect equal answers from both. Reading the point objects ends the compact or
 * shared form, so checks on that form come before such a read.
 */
#include "MRTrack.h"
#include "MRWayPoint.h"
#include "ModelTestSupport.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/KeyValueObserver.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/ObservationToken.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <tuple>

namespace MRTrackTestsFile {

using modeltest::geoPoint;

using TrackPoints = MRTrack::TrackPoints;

std::shared_ptr<MRTrackPoint> pointAt(double lon, double lat, double alt = 0)
{
    return MRTrackPoint::trackPointWithGeoPosition(geoPoint(lon, lat, alt));
}

// Points along a meridian, about 111 m apart, without stored distances.
TrackPoints pointsAlongMeridian(int n)
{
    TrackPoints points;
    for (int i = 0; i < n; ++i)
        points.append(pointAt(10, 50 + 0.001 * i));
    return points;
}

// A track owning points with the given stored distances (metres) and times (seconds).
std::shared_ptr<MRTrack> timedTrack(const QList<double> &distances, const QList<double> &times)
{
    // The stored distances need not match the coordinates, which lie about 111 m apart whatever
    // the list says, so a test can see that the track reads the stored values. times is read at
    // each index of distances and must be at least as long.
    TrackPoints points;
    for (qsizetype i = 0; i < distances.size(); ++i) {
        auto point = pointAt(10, 50 + 0.001 * double(i));
        point->setDistance(distances.at(i));
        point->setTime(times.at(i));
        points.append(point);
    }
    auto track = std::make_shared<MRTrack>();
    track->setTrackPoints(points);
    // Setting the list and taking ownership are separate steps. Points look to their owner for
    // durations and for refreshing its aggregates, so the track has to register itself with them.
    track->updateOwner();
    return track;
}

std::shared_ptr<MRTrack> altitudeTrack(const QList<double> &altitudes)
{
    // An altitude of 0 in the list makes a point without altitude.
    TrackPoints points;
    for (qsizetype i = 0; i < altitudes.size(); ++i)
        points.append(pointAt(10, 50 + 0.001 * double(i), altitudes.at(i)));
    return MRTrack::trackWithTrackPoints(points);
}

// Measures each step from the coordinates alone, ignoring stored distances and writing nothing, so
// it can serve as the expected value before and after a track has written into the points.
double sumOfSegments(const TrackPoints &points)
{
    double sum = 0;
    for (qsizetype i = 1; i < points.size(); ++i)
        sum += GeoUtils::distanceBetweenGeoPoint(points.at(i - 1)->geoPosition(), points.at(i)->geoPosition());
    return sum;
}

// The noise filter is a static setting shared by all tracks. Resetting it in a destructor also
// covers a test that ends early, so later tests start with the filter off.
struct NoiseFilterReset
{
    ~NoiseFilterReset() { MRTrack::setUsesAltitudeNoiseFilter(false); }
};

TEST(MRTrack, NewTrackAnswersTheEmptyValues)
{
    auto track = std::make_shared<MRTrack>();
    EXPECT_EQ(track->count(), 0u);
    EXPECT_TRUE(track->isEmpty());
    EXPECT_EQ(track->distance(), 0);
    EXPECT_EQ(track->duration(), 0);
    EXPECT_EQ(track->avgSpeed(), 0);
    EXPECT_EQ(track->ascent(), 0);
    EXPECT_EQ(track->descent(), 0);
    // Sums and averages of an empty track are 0, but the speed extremes and the moving speed are
    // NoValue. A caller that shows or compares them has to handle that marker.
    EXPECT_EQ(track->maxSpeed(), MRTrack::NoValue);
    EXPECT_EQ(track->minSpeed(), MRTrack::NoValue);
    EXPECT_EQ(track->movingDuration(), 0);
    EXPECT_EQ(track->movingSpeed(), MRTrack::NoValue);
    EXPECT_EQ(track->geoBounds(), HVZeroGeoRect);
    EXPECT_FALSE(track->hasCoordinates());
    EXPECT_FALSE(track->hasDistance());
    EXPECT_EQ(track->slope(), 0);
    EXPECT_EQ(track->altitudeDifference(), 0);
    EXPECT_FALSE(track->hasElevation());
    EXPECT_EQ(track->scale(), 1.0);
    EXPECT_EQ(track->trackPointsOwner(), nullptr);
    // NSNotFound is accepted as an index and gives null, so the result of a failed search can be
    // passed on. An index past the end raises instead.
    EXPECT_EQ(track->trackPointAtIndex(NSNotFound), nullptr);
    EXPECT_TRUE(track->isValid());
}

TEST(MRTrack, AscentAndDescentFollowTheAltitudeStep)
{
    NoiseFilterReset reset;
    // The 0 altitude is no altitude: it changes neither the sums nor the reference.
    const QList<double> altitudes{100, 101, 0, 103, 99, 110};
    struct Case
    {
        bool filter;
        double ascent;
        double descent;
        double gridded; // altitude of the 101 m point on the step grid
    };
    for (const Case &c : {Case{false, 14, 4, 102}, Case{true, 0, 0, 96}}) {
        SCOPED_TRACE(c.filter);
        MRTrack::setUsesAltitudeNoiseFilter(c.filter);
        EXPECT_EQ(MRTrack::usesAltitudeNoiseFilter(), c.filter);
        auto track = altitudeTrack(altitudes);
        // Without the filter the climbs are 3 from 100 to 103 and 11 from 99 to 110, together 14,
        // and the drop from 103 to 99 is 4. Taking the 0 as a height would add a drop of 101 and a
        // climb of 103. With the filter none of these changes counts.
        EXPECT_EQ(track->ascent(), c.ascent);
        EXPECT_EQ(track->descent(), c.descent);
        EXPECT_EQ(track->altitudeForTrackPointAtIndex(1), c.gridded);
        EXPECT_EQ(track->altitudeForTrackPointAtIndex(2), 0);
        // The difference is highest minus lowest, 110 - 99 = 11, not last minus first, which would
        // be 10. These values come from the raw altitudes and are the same with and without the
        // filter; the quality is the share of points with an altitude, 5 of 6.
        EXPECT_EQ(track->altitudeDifference(), 11);
        EXPECT_EQ(track->altitudeMinValue(), 99);
        EXPECT_EQ(track->altitudeMaxValue(), 110);
        EXPECT_DOUBLE_EQ(track->altitudeQuality(), 5.0 / 6.0);
        EXPECT_TRUE(track->hasElevation());
    }
}

TEST(MRTrack, AltitudeOfAPointRefreshesTheOwnersAggregates)
{
    auto track = altitudeTrack({100, 110});
    // Reading the values first puts them into the cache. Without this the checks after the change
    // would pass even if nothing had been dropped.
    EXPECT_EQ(track->ascent(), 10);
    EXPECT_EQ(track->altitudeMaxValue(), 110);

    int notifications = 0;
    auto &center = platform::NotificationCenter::defaultCenter();
    auto token = center.addObserver(MRTrack::AggregateValuesChangedNotification, track.get(),
                                    [&](const platform::Notification &) { ++notifications; });
    int boundsChanges = 0;
    auto observation = track->observe(QStringLiteral("geoBounds"), 0,
                                      [&](platform::Object *, const platform::KeyValueChange &) { ++boundsChanges; });

    // The altitude is set on the point, not on the track, so the new ascent of 130 - 100 = 30
    // depends on the point telling its owner. Observers of geoBounds hear it as well, once.
    track->trackPointAtIndex(1)->setAltitude(130);
    EXPECT_EQ(track->ascent(), 30);
    EXPECT_EQ(track->altitudeMaxValue(), 130);
    EXPECT_EQ(notifications, 1);
    EXPECT_EQ(boundsChanges, 1);
    // The centre is shared by the whole process, and the handler refers to a counter on this
    // stack, so it must not outlive the test.
    center.removeObserver(token);
}

TEST(MRTrack, SpeedThresholdsAndMovingDuration)
{
    // Segments of 1.1 m/s (moving, no extreme), 0.3 m/s (neither), 2 m/s and 5 m/s.
    auto track = timedTrack({0, 11, 14, 34, 84}, {1000, 1010, 1020, 1030, 1040});
    // The steps are 11, 3, 20 and 50 m of 10 s each: 84 m in 40 s, an average of 2.1 m/s.
    EXPECT_EQ(track->distance(), 84);
    EXPECT_EQ(track->duration(), 40);
    EXPECT_DOUBLE_EQ(track->avgSpeed(), 2.1);
    EXPECT_DOUBLE_EQ(track->speed(), 2.1);
    // The 1.1 m/s step is too slow to count for the extremes, so the minimum is the 2 m/s of the
    // third step.
    EXPECT_DOUBLE_EQ(track->minSpeed(), 2);
    EXPECT_DOUBLE_EQ(track->maxSpeed(), 5);
    // The 0.3 m/s step does not count as moving, which leaves 3 * 10 = 30 s. The moving speed
    // still divides the whole 84 m by that time, the 3 m of the slow step included.
    EXPECT_DOUBLE_EQ(track->movingDuration(), 30);
    EXPECT_DOUBLE_EQ(track->movingSpeed(), 84.0 / 30.0);

    // Never above 0.3 m/s: the whole duration counts as moving, and no segment gives extremes.
    auto slow = timedTrack({0, 3, 6}, {0, 10, 20});
    EXPECT_EQ(slow->movingDuration(), 20);
    // A missing minimum and a missing maximum have different markers, so the two cannot be tested
    // against the same constant.
    EXPECT_EQ(slow->minSpeed(), MRTrack::NoMinimum);
    EXPECT_EQ(slow->maxSpeed(), MRTrack::NoValue);
    EXPECT_DOUBLE_EQ(slow->movingSpeed(), 0.3);

    // Points without times: no segment has a speed.
    auto untimed = timedTrack({0, 30}, {0, 0});
    EXPECT_EQ(untimed->avgSpeed(), 0);
    // Without times the whole duration is 0 as well, so the fallback used for the slow track gives
    // no moving time here, and the speed is NoValue and not a division by zero.
    EXPECT_EQ(untimed->movingDuration(), 0);
    EXPECT_EQ(untimed->movingSpeed(), MRTrack::NoValue);
}

TEST(MRTrack, FullDistanceOfAMetreTrackIsWrittenIntoThePointsAndReadBack)
{
    // The list is copied but the point objects are shared with the track, so what the track writes
    // into them can be seen here.
    const TrackPoints points = pointsAlongMeridian(6);
    auto track = MRTrack::trackWithTrackPoints(points);
    ASSERT_NE(track, nullptr);
    const double expected = sumOfSegments(points);

    // A partial sum never writes.
    EXPECT_GT(track->distanceFromTrackPointAtIndex(2, 5), 0);
    for (const auto &point : points)
        EXPECT_FALSE(point->hasDistance());

    EXPECT_NEAR(track->distance(), expected, 1e-6);
    // Each point must hold the distance from the start, not the length of its own step: 0 for the
    // first, then the running sum.
    double running = 0;
    for (qsizetype i = 0; i < points.size(); ++i) {
        if (i > 0)
            running += GeoUtils::distanceBetweenGeoPoint(points.at(i - 1)->geoPosition(), points.at(i)->geoPosition());
        EXPECT_NEAR(points.at(i)->storedDistance(), running, 1e-6);
    }
    EXPECT_TRUE(track->hasDistance());

    // After a flush the whole distance is read from the stored values.
    points.last()->setDistance(12345);
    // The cached total would still answer without this; only after the flush does the value set on
    // the last point come into play.
    track->flush();
    // The five steps measure some 550 m, so 12345 can come from nowhere but the last point's
    // stored distance.
    EXPECT_EQ(track->distance(), 12345);
    EXPECT_DOUBLE_EQ(track->distanceForTrackPointAtIndex(2), points.at(2)->storedDistance());

    // A scaled track leaves the points alone and multiplies the sum.
    const TrackPoints fresh = pointsAlongMeridian(6);
    auto scaled = MRTrack::trackWithTrackPoints(fresh);
    // The scale has to be set before the distance is read, because a read at scale 1 would write
    // into the points, as above.
    scaled->setScale(2);
    EXPECT_NEAR(scaled->distance(), 2 * sumOfSegments(fresh), 1e-6);
    for (const auto &point : fresh)
        EXPECT_FALSE(point->hasDistance());
}

TEST(MRTrack, PointsWithoutCoordinatesDoNotPutTheMarkIntoDistances)
{
    TrackPoints points = pointsAlongMeridian(4);
    auto unplaced = std::make_shared<MRTrackPoint>();
    // Goes between two placed points. The list is set directly because trackWithTrackPoints leaves
    // out points without coordinates.
    points.insert(2, unplaced);
    auto track = std::make_shared<MRTrack>();
    track->setTrackPoints(points);
    track->updateOwner();

    // The two steps that touch the unplaced point cannot be measured, and the gap across it is not
    // bridged, so only the steps 0-1 and 3-4 count.
    const double measurable =
        GeoUtils::distanceBetweenGeoPoint(points.at(0)->geoPosition(), points.at(1)->geoPosition())
        + GeoUtils::distanceBetweenGeoPoint(points.at(3)->geoPosition(), points.at(4)->geoPosition());
    EXPECT_NEAR(track->distance(), measurable, 1e-6);
    // The marker is negative. If it got into the running sum it would spoil the distance of the
    // points behind it as well as its own, so each point must have either no distance or one of at
    // least 0.
    for (const auto &point : points)
        EXPECT_TRUE(!point->hasDistance() || point->storedDistance() >= 0) << point->storedDistance();
    EXPECT_FALSE(unplaced->hasDistance());
    EXPECT_GE(track->maxSpeed(), MRTrack::NoValue);
    EXPECT_TRUE(std::isfinite(track->slope()));
}

TEST(MRTrack, SettingPointsFlushesOnlyWhenPositionsChange)
{
    auto track = MRTrack::trackWithTrackPoints(pointsAlongMeridian(3));
    const double first = track->distance();
    ASSERT_GT(first, 0);

    // New objects at the same places keep the cached distance, even though they carry none.
    track->setTrackPoints(pointsAlongMeridian(3));
    EXPECT_EQ(track->distance(), first);

    TrackPoints moved = pointsAlongMeridian(3);
    // 0.0001 degrees is about 11 m, well above the 0.00001 degrees within which two positions
    // count as the same place.
    moved[2]->setLatitude(moved[2]->latitude() + 0.0001);
    track->setTrackPoints(moved);
    EXPECT_GT(track->distance(), first);

    // The scale flushes only when it changes by more than the tolerance.
    const double before = track->distance();
    // A change within the tolerance is dropped altogether: scale() still answers exactly 1.0, so
    // such small steps do not add up over several calls.
    track->setScale(1.000001);
    EXPECT_EQ(track->scale(), 1.0);
    EXPECT_EQ(track->distance(), before);
    EXPECT_THROW(track->setScale(std::nan("")), platform::InternalInconsistencyException);
}

TEST(MRTrack, OwnershipOfPoints)
{
    TrackPoints points = pointsAlongMeridian(3);
    points.insert(1, std::make_shared<MRTrackPoint>()); // no coordinates: left out
    auto owner = MRTrack::trackWithTrackPoints(points);
    ASSERT_EQ(owner->count(), 3u);
    EXPECT_EQ(owner->trackPointsOwner(), owner);
    EXPECT_NO_THROW(owner->validateIsOwnerOfAllTrackPoints());
    EXPECT_NO_THROW(owner->validateTrackPointsOwner());
    // When no point with coordinates is left the factory answers null and not an empty track, so
    // its result has to be tested before use.
    EXPECT_EQ(MRTrack::trackWithTrackPoints({std::make_shared<MRTrackPoint>()}), nullptr);

    // A track around another track's points shares them without owning them.
    auto sharing = MRTrack::trackWithTrackPoints(owner->trackPoints());
    // The factory found points that already had an owner and left them with it. removeIfOwner()
    // called on the sharing track therefore has nothing to release.
    EXPECT_EQ(sharing->trackPointsOwner(), owner);
    sharing->removeIfOwner();
    EXPECT_EQ(owner->trackPointsOwner(), owner);
    EXPECT_THROW(sharing->validateIsOwnerOfAllTrackPoints(), platform::InternalInconsistencyException);

    // Replacing the points of the owner releases them.
    const TrackPoints released = owner->trackPoints();
    owner->setTrackPoints({});
    for (const auto &point : released)
        EXPECT_EQ(point->owner(), nullptr);

    // Mixed owners fail the owner check.
    auto mixed = std::make_shared<MRTrack>();
    TrackPoints some = pointsAlongMeridian(3);
    mixed->setTrackPoints(some);
    // One point now belongs to another track than its neighbours, which is enough to fail the
    // check.
    some.at(0)->setOwner(owner);
    EXPECT_THROW(mixed->validateTrackPointsOwner(), platform::InternalInconsistencyException);

    // A disposed track lets its points go.
    auto disposed = MRTrack::trackWithTrackPoints(pointsAlongMeridian(2));
    const TrackPoints kept = disposed->trackPoints();
    // Disposing empties the track and clears the owner of its points, although the track object
    // itself is still alive.
    disposed->dispose();
    EXPECT_TRUE(disposed->isEmpty());
    EXPECT_EQ(kept.at(0)->owner(), nullptr);
}

TEST(MRTrack, CopiedTrackPointsAreCoordinateOnlyClones)
{
    TrackPoints points = pointsAlongMeridian(2);
    points.at(0)->setTime(500);
    auto track = MRTrack::trackWithCopiedTrackPoints(points);
    ASSERT_EQ(track->count(), 2u);
    // The clones are new objects at the same places. The time of 500 stays behind, and the
    // originals remain without an owner.
    EXPECT_NE(track->trackPointAtIndex(0), points.at(0));
    EXPECT_TRUE(track->trackPointAtIndex(0)->isEqualToTrackPoint(points.at(0).get()));
    EXPECT_EQ(track->trackPointAtIndex(0)->time(), 0);
    EXPECT_EQ(track->trackPointsOwner(), track);
    EXPECT_EQ(points.at(0)->owner(), nullptr);
    // An empty list raises here, whereas trackWithTrackPoints answers null when it has nothing to
    // keep.
    EXPECT_THROW(MRTrack::trackWithCopiedTrackPoints({}), platform::InternalInconsistencyException);
}

TEST(MRTrack, IndexSearchByIdentityOrPosition)
{
    auto track = MRTrack::trackWithTrackPoints(pointsAlongMeridian(4));
    auto twin = pointAt(10, 50.002);
    // The short call compares identity, so a different point at the place of index 2 is not found.
    // With a tolerance and range given, the position is compared and 2 comes back.
    EXPECT_EQ(track->indexOfTrackPoint(twin.get()), NSNotFound);
    EXPECT_EQ(track->indexOfTrackPoint(twin.get(), 0, NSMakeRange(0, 4)), 2u);
    // The range 3 to 12 reaches past the four points. It is cut to what exists and does not raise,
    // and it starts behind the match at 2.
    EXPECT_EQ(track->indexOfTrackPoint(twin.get(), 0, NSMakeRange(3, 10)), NSNotFound);
    EXPECT_EQ(track->indexOfTrackPoint(track->trackPointAtIndex(3).get()), 3u);
    EXPECT_EQ(track->indexOfTrackPoint(nullptr), NSNotFound);
    // A range that starts at the count is empty, so the answer is NSNotFound.
    EXPECT_EQ(track->indexOfTrackPoint(twin.get(), 0, NSMakeRange(4, 1)), NSNotFound);
    try {
        // With four points, index 4 is the first one past the end. The name of the exception is
        // checked too, so callers can rely on it to recognise a range error.
        track->trackPointAtIndex(4);
        ADD_FAILURE() << "no range exception";
    } catch (const platform::Exception &e) {
        EXPECT_EQ(e.name(), QStringLiteral("NSRangeException"));
    }
}

TEST(MRTrack, IndexRangeFailuresRaise)
{
    auto track = timedTrack({0, 10, 20}, {0, 10, 20});
    struct Case
    {
        std::size_t start, end;
    };
    // The first case has its start behind its end. In the second, 3 is one past the last index,
    // because the end names the last point itself and is not a count.
    for (const Case &c : {Case{2, 1}, Case{0, 3}}) {
        EXPECT_THROW(track->distanceFromTrackPointAtIndex(c.start, c.end), platform::InternalInconsistencyException);
        EXPECT_THROW(track->durationFromTrackPointAtIndex(c.start, c.end), platform::InternalInconsistencyException);
    }
    // NSNotFound as the end gives 0 and does not count as past the end, so the outcome of a failed
    // search may be passed in.
    EXPECT_EQ(track->distanceFromTrackPointAtIndex(0, NSNotFound), 0);
    EXPECT_EQ(track->durationFromTrackPointAtIndex(1, 2), 10);
}

TEST(MRTrack, CourseAndTimingAreWrittenIntoThePoints)
{
    auto single = MRTrack::trackWithTrackPoints({pointAt(10, 50)});
    // A single point has no neighbour to take a bearing or speed from, so all three values become
    // 0 and not their no-value markers.
    single->updateTrackPointCourse();
    auto only = single->trackPointAtIndex(0);
    EXPECT_EQ(only->storedDistance(), 0);
    EXPECT_EQ(only->speed(), 0);
    EXPECT_EQ(only->course(), 0);

    auto pair = MRTrack::trackWithTrackPoints({pointAt(10, 50), pointAt(10.001, 50.001)});
    // The first point keeps time 0, so the step takes 10 s and the speed must be d / 10.
    pair->trackPointAtIndex(1)->setTime(10);
    pair->updateTrackPointCourse();
    auto a = pair->trackPointAtIndex(0);
    auto b = pair->trackPointAtIndex(1);
    const double bearing = GeoUtils::angleToNorthBetweenGeoPoint(a->geoPosition(), b->geoPosition());
    const double d = GeoUtils::distanceBetweenGeoPoint(a->geoPosition(), b->geoPosition());
    EXPECT_DOUBLE_EQ(a->course(), bearing);
    // The last point has no step after it and takes the bearing of the step that leads to it. The
    // first point likewise has no step before it and takes the speed of the one that follows.
    EXPECT_DOUBLE_EQ(b->course(), bearing);
    EXPECT_DOUBLE_EQ(b->storedDistance(), d);
    EXPECT_DOUBLE_EQ(b->speed(), d / 10);
    EXPECT_DOUBLE_EQ(a->speed(), d / 10);

    // Timing at 2 m/s from a start time; a start before 1970 or a speed of 0 raise.
    pair->updateTrackPointTimingWithStartTime(1000, 2);
    EXPECT_EQ(a->time(), 1000);
    // The time is the start plus the distance divided by the speed: d metres at 2 m/s take d / 2
    // seconds.
    EXPECT_DOUBLE_EQ(b->time(), 1000 + d / 2);
    EXPECT_EQ(b->speed(), 2);
    // The duration is a difference of times near 1000, so it carries a little rounding that d / 2
    // does not have, hence the wider tolerance.
    EXPECT_NEAR(pair->duration(), d / 2, 1e-9);
    EXPECT_THROW(pair->updateTrackPointTimingWithStartTime(-978307200, 2), platform::InternalInconsistencyException);
    // The speed is a divisor in the timing, so 0 has to be refused before any time is written.
    EXPECT_THROW(pair->updateTrackPointTimingWithStartTime(1000, 0), platform::InternalInconsistencyException);

    // Drops what depends on the order of the points, such as time and distance; the points and
    // their places stay.
    pair->removeTrackPointsOrderedAggregates();
    EXPECT_EQ(b->time(), 0);
    EXPECT_FALSE(b->hasDistance());
}

TEST(MRTrack, HasDistanceNeedsMoreThanOneMetreOrTheFlag)
{
    auto track = timedTrack({0, 1}, {0, 0});
    // The limit is exclusive: exactly 1 m is not enough, 1.5 m is. The flag overrides the measure
    // for a track that falls short.
    EXPECT_FALSE(track->hasDistance());
    track->setHasDistance(true);
    EXPECT_TRUE(track->hasDistance());
    auto longer = timedTrack({0, 1.5}, {0, 0});
    EXPECT_TRUE(longer->hasDistance());
}

TEST(MRTrack, BoundsCoverThePointsWithCoordinates)
{
    // The point in the middle has no coordinates. If it were counted, its no-value position would
    // pull the box away from the other two.
    TrackPoints points{pointAt(10, 50), std::make_shared<MRTrackPoint>(), pointAt(11, 51)};
    auto track = std::make_shared<MRTrack>();
    track->setTrackPoints(points);
    const GeoRect bounds = track->geoBounds();
    // The box includes the 0.0001 degrees that each point's own bounds add on every side, so the
    // edges lie just outside 10/50 and 11/51.
    EXPECT_NEAR(bounds.botLeft.lon, 10, 0.001);
    EXPECT_NEAR(bounds.botLeft.lat, 50, 0.001);
    EXPECT_NEAR(bounds.topRight.lon, 11, 0.001);
    EXPECT_NEAR(bounds.topRight.lat, 51, 0.001);
    EXPECT_TRUE(track->hasCoordinates());
    EXPECT_EQ(track->valueForKey(QStringLiteral("geoBounds")).value<GeoRect>(), bounds);
}

// A track's bounds are the union of its points' boxes. Without screen positions they are found
// from the extreme positions: every field must come out as the point-by-point union gives it,
// also at the edges of the world (where a box is held within the map's latitudes) and for a
// single point.
TEST(MRTrack, BoundsEqualTheUnionOfThePointBoxes)
{
    // The plain way to get the bounds, used as the reference. Starting from HVZeroGeoRect works
    // because the union takes it as empty; otherwise each result would stretch to 0/0.
    const auto unionOfBoxes = [](const TrackPoints &points) {
        GeoRect bounds = HVZeroGeoRect;
        for (const auto &point : points)
            if (point->hasCoordinates())
                bounds = HVUnionGeoRect(bounds, point->geoBounds());
        return bounds;
    };
    // Gives the point a screen position besides its place, so the corners' x and y are no longer 0
    // and must also come out as the union gives them.
    const auto onScreen = [](double lon, double lat, double x, double y) {
        GeoPoint position = HVZeroGeoPoint;
        position.lon = lon;
        position.lat = lat;
        position.x = x;
        position.y = y;
        return MRTrackPoint::trackPointWithGeoPosition(position);
    };
    const QList<std::pair<const char *, TrackPoints>> cases{
        {"ordinary", {pointAt(10, 50), pointAt(10.5, 49.9), pointAt(11, 51), pointAt(10.2, 50.3)}},
        {"one point", {pointAt(8.5, 47.3)}},
        {"one point among points without coordinates", {std::make_shared<MRTrackPoint>(), pointAt(8.5, 47.3)}},
        {"the same place twice", {pointAt(8.5, 47.3), pointAt(8.5, 47.3)}},
        {"without coordinates between", {pointAt(10, 50), std::make_shared<MRTrackPoint>(), pointAt(11, 51)}},
        {"at the antimeridian and the poles", {pointAt(-180, -90), pointAt(179.99995, 89.99995), pointAt(0.5, 0.5)}},
        {"a pole beside a point far north", {pointAt(10, 89.9), pointAt(10.1, 90)}},
        {"west of the antimeridian only", {pointAt(179.99999, 10), pointAt(179.99998, 10.5)}},
        {"around the null meridian", {pointAt(0.0001, 0.0001), pointAt(-0.0001, -0.0001)}},
        {"with screen positions", {onScreen(10, 50, 120, 340), onScreen(11, 51, 20, 30), pointAt(10.5, 50.5)}},
        {"one screen position among plain points", {pointAt(10, 50), onScreen(11, 51, 5, 6)}},
    };
    for (const auto &[name, points] : cases) {
        auto track = std::make_shared<MRTrack>();
        track->setTrackPoints(points);
        // The comparison allows no tolerance: finding the extremes first and adding the margins
        // afterwards must round exactly as the boxes of the points do.
        EXPECT_TRUE(track->geoBounds() == unionOfBoxes(points)) << name;
    }
    EXPECT_TRUE(std::make_shared<MRTrack>()->geoBounds() == HVZeroGeoRect);
}

TEST(MRTrack, DescriptionShowsScaleAndCachedValues)
{
    auto track = timedTrack({0, 10}, {0, 5});
    // Nothing has asked for the distance yet, so the marker is shown. Describing a track must not
    // compute values, since that could write into its points.
    EXPECT_TRUE(track->description().contains(QStringLiteral(" distance = -9999999.999999;\n")));
    // Called for its effect: it fills the cache that the description then shows.
    track->distance();
    const QString text = track->description();
    EXPECT_TRUE(text.startsWith(QStringLiteral("<MRTrack 0x")));
    EXPECT_TRUE(text.contains(QStringLiteral(" scale = 1.000000;\n distance = 10.000000;\n")));
    EXPECT_TRUE(text.endsWith(QStringLiteral("count = 2;")));
}

// ---- Archive and copying ----

TEST(MRTrackArchive, EncodeCachesItsDataUntilTheTrackChanges)
{
    auto empty = std::make_shared<MRTrack>();
    // A track without points has nothing to archive and answers null data, so a caller must not
    // take that as an archive of an empty track.
    EXPECT_TRUE(empty->encode().isNull());

    auto track = timedTrack({0, 10, 25}, {100, 110, 120});
    const QByteArray first = track->encode();
    ASSERT_FALSE(first.isEmpty());
    // Checks for the same buffer and not just equal bytes, which shows that the second call
    // encoded nothing.
    EXPECT_TRUE(track->encode().isSharedWith(first));
    // The scale is part of the archive, so changing it has to drop the cached bytes; otherwise an
    // outdated archive would be handed out.
    track->setScale(2);
    const QByteArray second = track->encode();
    EXPECT_FALSE(second.isSharedWith(first));
    EXPECT_NE(second, first);
}

TEST(MRTrackArchive, RoundTripKeepsPointsAndScaleAndGivesIdenticalBytes)
{
    auto track = timedTrack({0, 10, 25}, {100, 110, 120});
    track->trackPointAtIndex(1)->setAltitude(250);
    track->setScale(2);
    // The name and the distance flag are set here to show that neither reaches the archive.
    track->setName(QStringLiteral("not archived"));
    track->setHasDistance(true);
    const QByteArray data = track->encode();

    platform::Error error;
    auto decoded = MRTrack::decode(data, &error);
    ASSERT_NE(decoded, nullptr) << error.localizedDescription().toStdString();
    EXPECT_TRUE(error.isNull());
    EXPECT_EQ(decoded->scale(), 2);
    EXPECT_TRUE(decoded->name().isNull());
    ASSERT_EQ(decoded->count(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        const auto original = track->trackPointAtIndex(i);
        const auto copy = decoded->trackPointAtIndex(i);
        EXPECT_EQ(copy->geoPosition(), original->geoPosition());
        // Decoding keeps the identifiers, since it restores the same points. A copy of a track, by
        // contrast, gets points with new ones.
        EXPECT_EQ(copy->identifier(), original->identifier());
        EXPECT_EQ(copy->owner(), decoded);
    }
    EXPECT_NO_THROW(decoded->validateIsOwnerOfAllTrackPoints());
    // The flag is not archived; the stored distances still answer.
    EXPECT_TRUE(decoded->hasDistance());
    // Decoding keeps the bytes it read, so encoding an unchanged track again costs nothing.
    EXPECT_EQ(decoded->cachedEncoding(), data);

    // Encoding what was decoded, after its cache is gone, writes the same bytes again.
    decoded->flush();
    EXPECT_TRUE(decoded->cachedEncoding().isNull());
    EXPECT_EQ(decoded->encode(), data);
    EXPECT_TRUE(MRTrack::decode({}).get() == nullptr);
}

TEST(MRTrackArchive, OlderArchiveWithoutVersionAndScaleDecodesWithScaleZero)
{
    // %1 is the identifier, %2 the latitude, %3 the time and %4 the distance. The call with four
    // strings fills them in one pass, so nothing in an inserted text is taken for a placeholder.
    const QString point = QStringLiteral(
        R"({"$classes": ["MRTrackPoint", "HVObservableObject", "NSObject"], "MRTrackPoint_version": 8,
            "identifier": "%1", "lat": %2, "lon": 10.5, "alt": 0.0, "time": %3, "distance": %4,
            "speed": 0.0, "course": -1.0, "fixedWGS84Position": true})");
    const QString json =
        QStringLiteral(R"({"$classes": ["MRTrack", "HVObservableObject", "NSObject"], "trackPoints": [%1, %2]})")
            .arg(point.arg(QStringLiteral("p0"), QStringLiteral("50.0"), QStringLiteral("10.0"), QStringLiteral("0.0")),
                 point.arg(QStringLiteral("p1"), QStringLiteral("50.001"), QStringLiteral("20.0"),
                           QStringLiteral("111.25")));
    const QByteArray data = modeltest::pythonArchive(json);
    ASSERT_FALSE(data.isEmpty());

    platform::Error error;
    auto track = MRTrack::decode(data, &error);
    ASSERT_NE(track, nullptr) << error.localizedDescription().toStdString();
    // A missing scale is 0 here, not the 1.0 of a new track. A plain multiplication by it would
    // turn each length into 0, which is what the last check of this test rules out.
    EXPECT_EQ(track->scale(), 0);
    ASSERT_EQ(track->count(), 2u);
    EXPECT_EQ(track->trackPointAtIndex(1)->identifier(), QStringLiteral("p1"));
    EXPECT_EQ(track->trackPointAtIndex(1)->storedDistance(), 111.25);
    EXPECT_EQ(track->trackPointsOwner(), track);
    EXPECT_EQ(track->duration(), 10);
    // The stored distances answer, unscaled.
    EXPECT_EQ(track->distance(), 111.25);
}

TEST(MRTrackArchive, DamagedOrForeignDataIsADocumentError)
{
    const QString trackClasses = QStringLiteral(R"("$classes": ["MRTrack", "HVObservableObject", "NSObject"])");
    struct Case
    {
        const char *name;
        QString json;
    };
    const Case cases[] = {
        {"a string among the points",
         QStringLiteral(R"({%1, "MRTrack_version": 1, "trackPoints": ["text"], "scale": 1.0})").arg(trackClasses)},
        {"points that are not an array",
         QStringLiteral(R"({%1, "MRTrack_version": 1, "trackPoints": "text", "scale": 1.0})").arg(trackClasses)},
        {"a scale of the wrong kind",
         QStringLiteral(R"({%1, "MRTrack_version": 1, "trackPoints": [], "scale": "wide"})").arg(trackClasses)},
        {"another class at the root",
         QStringLiteral(R"({"$classes": ["MRTrackPoint", "HVObservableObject", "NSObject"], "lat": 1.0})")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray data = modeltest::pythonArchive(c.json);
        // Makes sure the case reaches the decoder: empty data also gives no track, but for another
        // reason.
        ASSERT_FALSE(data.isEmpty());
        platform::Error error;
        // One wrong field fails the whole decode. A track with some of its points or a default
        // scale would hide the damage from the caller.
        EXPECT_EQ(MRTrack::decode(data, &error), nullptr);
        EXPECT_FALSE(error.isNull());
    }
    platform::Error error;
    // Starts like a binary property list and then breaks off, so recognising the opening bytes is
    // not enough to accept it.
    EXPECT_EQ(MRTrack::decode(QByteArray("bplist00 broken"), &error), nullptr);
    EXPECT_FALSE(error.isNull());
}

TEST(MRTrackArchive, CopyHasNewUnownedPointsAtTheSamePlaces)
{
    auto track = timedTrack({0, 10, 25}, {100, 110, 120});
    track->setScale(3);
    track->setName(QStringLiteral("kept here"));
    auto copy = track->copy();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->className(), QStringLiteral("MRTrack"));
    // The scale is copied because it affects the measured lengths; the name is not.
    EXPECT_EQ(copy->scale(), 3);
    EXPECT_TRUE(copy->name().isNull());
    ASSERT_EQ(copy->count(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        const auto original = track->trackPointAtIndex(i);
        const auto point = copy->trackPointAtIndex(i);
        EXPECT_NE(point, original);
        EXPECT_TRUE(point->isEqualToTrackPoint(original.get()));
        EXPECT_NE(point->identifier(), original->identifier());
        // The copy's points have no owner at first, unlike those of a decoded track, so values
        // that depend on the owner need an updateOwner() call before they work.
        EXPECT_EQ(point->owner(), nullptr);
        EXPECT_EQ(original->owner(), track);
    }
    // An empty list is accepted here and empties the track, whereas trackWithCopiedTrackPoints
    // raises on one.
    copy->setTrackPointsDeepCopy({});
    EXPECT_TRUE(copy->isEmpty());
}

// ---- Compact points ----

// Everything a point carries that a track's compact form must give back.
struct PointState
{
    // The raw bytes of the position. Comparing by value would call 0 and -0 equal and a NaN
    // different from itself, so it could neither notice a lost sign nor confirm a kept NaN.
    QByteArray position;
    bool hasIdentifier = false;
    QString identifier;
    bool immutable = false;
    bool fixed = false;
    const platform::Object *owner = nullptr;

    static PointState of(const MRTrackPoint &point)
    {
        const GeoPoint position = point.geoPosition();
        PointState state;
        state.position = QByteArray(reinterpret_cast<const char *>(&position), sizeof(position));
        // Whether an identifier exists is asked first, because identifier() makes one when there
        // is none, and taking the state would then change it.
        state.hasIdentifier = point.hasIdentifier();
        state.identifier = state.hasIdentifier ? point.identifier() : QString();
        state.immutable = point.isImmutable();
        state.fixed = point.fixedWGS84Position();
        // Kept as a plain address for comparison only; it does not keep the owner alive.
        state.owner = point.owner().get();
        return state;
    }
    friend bool operator==(const PointState &, const PointState &) = default;
};

// Reads the point objects, which ends the compact or shared form of the track. Checks on that form
// must come before this call.
QList<PointState> statesOf(const MRTrack &track)
{
    QList<PointState> states;
    for (const auto &point : track.primitiveTrackPoints())
        states.append(PointState::of(*point));
    return states;
}

// A track of four points whose fields differ in every way a point's may: distances and times,
// an altitude of -0, a course that is not a number, a weight, a made identifier, an immutable
// point and one without a fixed position.
std::shared_ptr<MRTrack> variedTrack()
{
    auto track = timedTrack({0, 111.2, 222.4, 333.6}, {0, 10, 20, 30});
    // This handle on the list goes away when the function returns. If it stayed alive, the array
    // would be shared and the track would refuse to compact.
    const TrackPoints points = track->primitiveTrackPoints();
    GeoPoint position = points.at(1)->geoPosition();
    position.alt = -0.0;
    position.course = std::nan("");
    position.weightCount = 3;
    points.at(1)->setGeoPosition(position);
    // Called for its effect: the point now has a made identifier, while its neighbours have none,
    // so both kinds have to survive.
    points.at(2)->identifier();
    points.at(2)->setImmutable(true);
    points.at(3)->setFixedWGS84Position(false);
    return track;
}

TEST(MRTrack, CompactPointsComeBackWithTheirWholeState)
{
    const auto track = variedTrack();
    // The states are taken while the points are still the original objects. The list holds no
    // pointers to points, so it does not stand in the way of compacting.
    const QList<PointState> before = statesOf(*track);
    const GeoRect bounds = track->geoBounds();
    ASSERT_TRUE(track->compactTrackPoints());
    EXPECT_TRUE(track->hasCompactTrackPoints());
    EXPECT_FALSE(track->compactTrackPoints()) << "already compact";
    // Asking for the count is already enough to bring the objects back, as the next check shows,
    // so the compact form has to be tested before it.
    EXPECT_EQ(track->count(), 4u);
    EXPECT_FALSE(track->hasCompactTrackPoints()) << "reading the points makes them objects again";
    EXPECT_EQ(statesOf(*track), before);
    EXPECT_FALSE(track->primitiveTrackPoints().at(1)->hasIdentifier()) << "an identifier not made yet is made on use";
    EXPECT_EQ(track->primitiveTrackPoints().at(0)->owner(), track);
    EXPECT_EQ(track->geoBounds(), bounds);
}

TEST(MRTrack, PointsSomethingElseHoldsOrWatchesStayObjects)
{
    const struct
    {
        const char *what;
        // Sets up one reason not to compact and returns a closure whose captures keep that reason
        // alive for as long as the caller holds it.
        std::function<std::function<void()>(const std::shared_ptr<MRTrack> &)> hold;
    } cases[] = {
        {"a point held elsewhere",
         [](const std::shared_ptr<MRTrack> &track) {
             auto held = track->primitiveTrackPoints().at(2);
             return std::function<void()>([held] {});
         }},
        {"the array shared with a copy",
         [](const std::shared_ptr<MRTrack> &track) {
             // Copying the list copies no points but shares its array, and compacting would pull
             // the objects away from under the second holder.
             auto copy = track->primitiveTrackPoints();
             return std::function<void()>([copy] {});
         }},
        {"an observed point",
         [](const std::shared_ptr<MRTrack> &track) {
             // std::function needs a closure that can be copied, so the token is held through a
             // shared pointer. The observation must still be active when compacting is tried.
             std::shared_ptr<platform::ObservationToken> token =
                 track->primitiveTrackPoints().at(1)->observe(QStringLiteral("latitude"), 0,
                                                              [](platform::Object *, const platform::KeyValueChange &) {});
             return std::function<void()>([token] {});
         }},
        {"points owned by another track",
         [](const std::shared_ptr<MRTrack> &track) {
             auto other = std::make_shared<MRTrack>();
             for (const auto &point : track->primitiveTrackPoints())
                 point->setOwner(other);
             // Points hold their owner weakly. If the other track went away here, they would be
             // without an owner, which is a different case from this one.
             return std::function<void()>([other] {});
         }},
        {"a point of another class",
         [](const std::shared_ptr<MRTrack> &track) {
             TrackPoints points = track->primitiveTrackPoints();
             // A way point is more than a track point, and the compact form gives back plain track
             // points. The local list is gone when this returns, so the class is the one obstacle
             // left.
             points.append(MRWayPoint::wayPointWithGeoPoint(geoPoint(10, 50.01)));
             track->setTrackPoints(points);
             track->updateOwner();
             return std::function<void()>([] {});
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const auto track = variedTrack();
        // Has to stay in scope until both checks are done; dropping it would let go of the point,
        // array, token or track that stands in the way.
        const auto keep = c.hold(track);
        EXPECT_FALSE(track->compactTrackPoints());
        EXPECT_FALSE(track->hasCompactTrackPoints());
    }
    EXPECT_FALSE(std::make_shared<MRTrack>()->compactTrackPoints()) << "no points";
}

// ---- Coordinate copies sharing one block ----

// A track owning points in a gentle zigzag with altitudes, one of them without coordinates.
std::shared_ptr<MRTrack> zigzagTrack(int n)
{
    TrackPoints points;
    for (int i = 0; i < n; ++i)
        points.append(pointAt(10 + 0.0003 * (i % 3), 50 + 0.0002 * i, 100 + i % 7));
    // The middle point loses its coordinates and altitude: index 75 of 150 points. The range 40 to
    // 149 contains it and the range 0 to 69 does not, so both kinds of piece are tested.
    points[n / 2]->setGeoPosition(HVZeroGeoPoint);
    auto track = std::make_shared<MRTrack>();
    track->setTrackPoints(points);
    track->updateOwner();
    return track;
}

// The track that cloning gives: coordinate-only copies of the leading point and of the points
// of the range, owned by the new track.
std::shared_ptr<MRTrack> clonedPiece(const MRTrack &source, const std::shared_ptr<MRTrackPoint> &leading, NSRange range)
{
    // With a leading point the indexes shift by one: for the range starting at 40, index 0 is the
    // leading point and index 1 is point 40 of the source.
    TrackPoints points;
    if (leading)
        points.append(MRTrackPoint::trackPointWithCoordinateFromTrackPoint(leading.get()));
    const TrackPoints sourcePoints = source.trackPoints();
    for (std::size_t i = range.location; i < NSMaxRange(range); ++i)
        points.append(MRTrackPoint::trackPointWithCoordinateFromTrackPoint(sourcePoints.at(qsizetype(i)).get()));
    auto track = std::make_shared<MRTrack>();
    track->setTrackPoints(points);
    track->updateOwner();
    return track;
}

// Compares positions bit by bit, so a changed sign of zero or a lost NaN shows, which comparing
// the fields as numbers would miss.
QByteArray bytesOf(const GeoPoint &position)
{
    return QByteArray(reinterpret_cast<const char *>(&position), sizeof(position));
}

// Everything a search or a split reads from a track without using its point objects.
void expectSameAnswers(MRTrack &cloned, MRTrack &viewed)
{
    // An ASSERT leaves only this helper and not the test that called it. It stops here because the
    // loops below use one count for both tracks.
    ASSERT_EQ(viewed.count(), cloned.count());
    for (std::size_t i = 0; i < cloned.count(); ++i) {
        ASSERT_EQ(bytesOf(viewed.geoPositionAtIndex(i)), bytesOf(cloned.geoPositionAtIndex(i))) << "point " << i;
        if (i > 0) {
            EXPECT_EQ(viewed.distanceBetweenTrackPointsAtIndex(i, i - 1), cloned.distanceBetweenTrackPointsAtIndex(i, i - 1));
        }
    }
    // The tracks keep one box per run of TrackPointRunLength points, asked for by the index at
    // which the run starts; the last run may be shorter.
    for (std::size_t i = 0; i < cloned.count(); i += MRTrack::TrackPointRunLength) {
        const auto &a = cloned.trackPointRunBox(i);
        const auto &b = viewed.trackPointRunBox(i);
        EXPECT_EQ(std::tie(b.west, b.south, b.east, b.north, b.usable), std::tie(a.west, a.south, a.east, a.north, a.usable));
    }
    EXPECT_EQ(viewed.geoBounds(), cloned.geoBounds());
    EXPECT_EQ(viewed.hasDistance(), cloned.hasDistance());
    // The cloned side hands out its objects, while the viewed one has to compare without making
    // its own. Callers check that afterwards through hasSharedCoordinates().
    EXPECT_TRUE(viewed.isEqualToTrackPoints(cloned.trackPoints()));
}

TEST(MRTrack, CoordinateCopiesAnswerAsClonedPointsDo)
{
    const auto source = zigzagTrack(150);
    const auto leading = pointAt(9.9995, 49.9995, 7);
    const struct
    {
        const char *what;
        bool leading;
        NSRange range;
        double scale;
    } cases[] = {
        {"the rest of a track, after a leading point", true, NSMakeRange(40, 110), 1.0},
        {"the front of a track", false, NSMakeRange(0, 70), 1.0},
        {"a middle part at another scale", false, NSMakeRange(20, 100), 2.5},
        {"a single point", true, NSMakeRange(149, 1), 1.0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const auto cloned = clonedPiece(*source, c.leading ? leading : nullptr, c.range);
        const auto viewed = std::make_shared<MRTrack>();
        // The leading point is passed as a position, not as an object, so the view holds no link
        // to that point. The range counts within the source's block and does not include the
        // leading point.
        viewed->setCoordinateCopies(c.leading ? std::optional<GeoPoint>(leading->geoPosition()) : std::nullopt,
                                    source->coordinateBlock(), c.range);
        viewed->updateOwner();
        cloned->setScale(c.scale);
        viewed->setScale(c.scale);
        // Neither taking ownership nor setting the scale may turn the view into point objects.
        ASSERT_TRUE(viewed->hasSharedCoordinates());

        expectSameAnswers(*cloned, *viewed);
        // Partial distances first (no write-back), then the whole, which writes the distances
        // from the first point, then partial ones again, read from those distances.
        const std::size_t last = cloned->count() - 1;
        // In the first case there are 111 points, so last is 110 and this measures from 36 to 110.
        EXPECT_EQ(viewed->distanceFromTrackPointAtIndex(last / 3, last), cloned->distanceFromTrackPointAtIndex(last / 3, last));
        EXPECT_EQ(viewed->distance(), cloned->distance());
        EXPECT_EQ(viewed->distanceFromTrackPointAtIndex(last / 4, last / 2), cloned->distanceFromTrackPointAtIndex(last / 4, last / 2));
        EXPECT_EQ(viewed->distanceFromTrackPointAtIndex(0, last / 2), cloned->distanceFromTrackPointAtIndex(0, last / 2));
        // The same questions once more, now that the whole distance has been read; answers such as
        // hasDistance() may come from the written distances from here on.
        expectSameAnswers(*cloned, *viewed);
        EXPECT_TRUE(viewed->hasSharedCoordinates()) << "no answer above needs the point objects";

        // The objects, once used, are the clones with the distances written so far.
        auto clonedStates = statesOf(*cloned);
        // The owner is the one difference to be expected, since each track owns its own points. It
        // is replaced so that the rest of the state can be compared as a whole.
        for (auto &state : clonedStates)
            state.owner = viewed.get();
        // This makes the point objects of the view and ends it, so it has to come after all checks
        // that expect the shared form.
        EXPECT_EQ(statesOf(*viewed), clonedStates);
        EXPECT_FALSE(viewed->hasSharedCoordinates());
    }
}

// A split piece is tracked to its new end way point: the view ends with that point, as the
// point objects would, dropping their distances; a piece cut from it takes a coordinate-only
// copy of that point, as from the objects.
TEST(MRTrack, AViewEndedAtAPositionAnswersAsItsTrackedPointObjectsDo)
{
    const auto source = zigzagTrack(150);
    // The end point carries time, speed, course and weight, which the coordinate-only points
    // before it lack. The view must keep these for this one point.
    GeoPoint end = pointAt(10.002, 50.031, 12)->geoPosition();
    end.time = 1234;
    end.speed = 2.5;
    end.course = 90;
    end.weightCount = 3;
    const auto leading = pointAt(9.9995, 49.9995, 7);
    for (const bool led : {false, true}) {
        for (const bool appended : {true, false}) {
            SCOPED_TRACE(testing::Message() << (led ? "led" : "front") << (appended ? ", end appended" : ", end already there"));
            // The led piece covers points 40 to 99, including the one without coordinates at 75;
            // the front piece covers 0 to 59 and has none such.
            const NSRange range = NSMakeRange(led ? 40 : 0, 60);
            const auto objects = clonedPiece(*source, led ? leading : nullptr, range);
            const auto viewed = std::make_shared<MRTrack>();
            viewed->setCoordinateCopies(led ? std::optional<GeoPoint>(leading->geoPosition()) : std::nullopt,
                                        source->coordinateBlock(), range);
            viewed->updateOwner();
            // Both measured before, so that distances are written and must be dropped.
            EXPECT_EQ(viewed->distance(), objects->distance());

            // The same change done with objects: the end point is added, all distances are
            // dropped, and the points are set again. The result is what the view is measured
            // against.
            TrackPoints points = objects->trackPoints();
            if (appended)
                points.append(MRTrackPoint::trackPointWithGeoPosition(end));
            for (const auto &point : points)
                point->setDistance(MRTrackPoint::NoDistance);
            objects->setTrackPoints(points);
            objects->updateOwner();
            ASSERT_TRUE(viewed->canEndSharedCoordinates());
            // Without a position the view already ends where it should, and the call just drops
            // the distances written before.
            viewed->endSharedCoordinates(appended ? std::optional<GeoPoint>(end) : std::nullopt);
            viewed->updateOwner();
            // A view has room for one end point of its own. Once it has been appended the view
            // cannot be ended again, so a caller must ask before each call.
            EXPECT_EQ(viewed->canEndSharedCoordinates(), !appended);

            expectSameAnswers(*objects, *viewed);
            EXPECT_EQ(viewed->distance(), objects->distance());
            const std::size_t last = objects->count() - 1;
            EXPECT_EQ(viewed->distanceFromTrackPointAtIndex(last / 2, last), objects->distanceFromTrackPointAtIndex(last / 2, last));

            // Pieces of the back of each, the end point among them.
            const NSRange back = NSMakeRange(last - 20, 21);
            const auto objectsPiece = clonedPiece(*objects, nullptr, back);
            const auto viewedPiece = std::make_shared<MRTrack>();
            // The block is taken from the view itself, so the piece has to find the end point
            // beside the shared positions.
            viewedPiece->setCoordinateCopies(std::nullopt, viewed->coordinateBlock(), back);
            viewedPiece->updateOwner();
            expectSameAnswers(*objectsPiece, *viewedPiece);
            auto pieceStates = statesOf(*objectsPiece);
            for (auto &state : pieceStates)
                state.owner = viewedPiece.get();
            EXPECT_EQ(statesOf(*viewedPiece), pieceStates);

            // Cutting a piece and reading its points has not touched the longer view. The next
            // read of states ends it, so this check has to come first.
            EXPECT_TRUE(viewed->hasSharedCoordinates());
            auto states = statesOf(*objects);
            for (auto &state : states)
                state.owner = viewed.get();
            EXPECT_EQ(statesOf(*viewed), states);
        }
    }
}

TEST(MRTrack, PiecesOfPiecesShareOneBlock)
{
    const auto source = zigzagTrack(200);
    const MRTrack::CoordinateBlock block = source->coordinateBlock();
    const auto piece = std::make_shared<MRTrack>();
    // Index i of this piece is point 50 + i of the source.
    piece->setCoordinateCopies(std::nullopt, block, NSMakeRange(50, 150));
    piece->updateOwner();
    const MRTrack::CoordinateBlock pieceBlock = piece->coordinateBlock();
    EXPECT_EQ(pieceBlock.positions, block.positions) << "no copy of the positions";
    EXPECT_EQ(pieceBlock.offset, 50u);
    EXPECT_EQ(pieceBlock.count, 150u);

    const auto smaller = std::make_shared<MRTrack>();
    // Offsets add up: 30 within a piece that starts at 50 is point 80 of the source, which is why
    // the reference is cut from 80 with the same count of 120.
    smaller->setCoordinateCopies(std::nullopt, pieceBlock, NSMakeRange(30, 120));
    smaller->updateOwner();
    EXPECT_EQ(smaller->coordinateBlock().positions, block.positions);
    expectSameAnswers(*clonedPiece(*source, nullptr, NSMakeRange(80, 120)), *smaller);

    // A piece that begins with a point of its own keeps it beside the shared positions; a piece
    // of its front that needs another point of its own makes a block of its positions.
    const auto led = std::make_shared<MRTrack>();
    // One point of its own, then points 10 to 29 of the piece, which are 60 to 79 of the source:
    // 21 in all.
    led->setCoordinateCopies(pointAt(9.999, 49.999)->geoPosition(), pieceBlock, NSMakeRange(10, 20));
    led->updateOwner();
    const MRTrack::CoordinateBlock ledBlock = led->coordinateBlock();
    EXPECT_EQ(ledBlock.positions, block.positions);
    ASSERT_EQ(ledBlock.size(), 21u);
    const auto front = std::make_shared<MRTrack>();
    // Takes the first five of the led piece, its own point among them, behind another own point.
    // Two own points do not fit beside the shared positions, so this one gets a block of its own.
    front->setCoordinateCopies(pointAt(9.998, 49.998)->geoPosition(), ledBlock, NSMakeRange(0, 5));
    front->updateOwner();
    EXPECT_NE(front->coordinateBlock().positions, block.positions);
    const auto back = std::make_shared<MRTrack>();
    // Starting at 1 skips the led piece's own point, so nothing but shared positions is left and
    // the original block can be used again.
    back->setCoordinateCopies(std::nullopt, ledBlock, NSMakeRange(1, 20));
    back->updateOwner();
    EXPECT_EQ(back->coordinateBlock().positions, block.positions);
    // The expected values are indexes into the source's block; NSNotFound marks a point of its
    // own, which has no counterpart there. In front the two own points come first, then 60, 61 and
    // 62.
    for (const auto &[piece, expected] : {std::pair{front, std::vector<std::size_t>{NSNotFound, NSNotFound, 60, 61, 62}},
                                         std::pair{back, std::vector<std::size_t>{60, 61, 62}}}) {
        for (std::size_t i = 0; i < expected.size(); ++i) {
            if (expected[i] != NSNotFound) {
                EXPECT_EQ(bytesOf(piece->geoPositionAtIndex(i)), bytesOf(block.at(expected[i])));
            }
        }
    }
    // The led piece's own point has moved to index 1, behind the new leading point.
    EXPECT_EQ(bytesOf(front->geoPositionAtIndex(1)), bytesOf(led->geoPositionAtIndex(0)));

    // Replacing the points of a viewing track drops the view and flushes the derived values.
    const double before = smaller->distance();
    smaller->setTrackPoints(pointsAlongMeridian(3));
    EXPECT_FALSE(smaller->hasSharedCoordinates());
    EXPECT_EQ(smaller->count(), 3u);
    EXPECT_NE(smaller->distance(), before);
}

} // namespace MRTrackTestsFile
