/*
 * Checks the operations of a GPS track: look-ups by distance, nearest points, compression,
 * comparison, cutting, joining and averaging. Small builders make the tracks: one writes stored
 * distances and times into the points, another leaves the distances to be measured, and a third
 * bends the course so that compression has something to remove. Expected values follow from these
 * coordinates, so changing a builder shifts the numbers in many tests. Several tests also pin down
 * whether a result shares the source's point objects or owns copies, since both kinds occur.
 * Refused arguments are checked through the text of the failed expectation, and one test switches
 * the process-wide debug flag and must put it back.
 */
#include "MRTrack.h"
#include "ModelTestSupport.h"

#include "OutputCapture.h"

#include "Platform/Foundation/Exception.h"

#include <gtest/gtest.h>

#include <QSet>

#include <algorithm>
#include <cmath>
#include <functional>

namespace MRTrackOperationsTestsFile {

using modeltest::geoPoint;

using TrackPoints = MRTrack::TrackPoints;

constexpr double Lon = 10;
constexpr double Lat = 50;
// Ten metres north along a meridian.
constexpr double TenMetres = 10 * HVGeoLatitudeDegreesPerMeter;

// Sets position and altitude only. Tests that need a time or a stored distance write it into the
// returned point before the track is built.
std::shared_ptr<MRTrackPoint> pointAt(double lon, double lat, double alt = 0)
{
    return MRTrackPoint::trackPointWithGeoPosition(geoPoint(lon, lat, alt));
}

// A track owning points about ten metres apart along a meridian, with the given stored
// distances and times.
std::shared_ptr<MRTrack> courseTrack(const QList<double> &distances, const QList<double> &times = {})
{
    // The stored distances are taken as given and need not agree with the coordinates, which lets
    // a test start at 100 or let the values fall. Altitudes rise by one from 100, so an
    // interpolated altitude is distinguishable from either neighbour.
    TrackPoints points;
    for (qsizetype i = 0; i < distances.size(); ++i) {
        auto point = pointAt(Lon, Lat + TenMetres * double(i), 100 + double(i));
        point->setDistance(distances.at(i));
        // Without explicit times the points lie ten seconds apart from 1000, so three points get
        // 1000, 1010 and 1020. A times list must be at least as long as the distances, because it
        // is read at the same index.
        point->setTime(times.isEmpty() ? 1000 + 10 * double(i) : times.at(i));
        points.append(point);
    }
    return MRTrack::trackWithTrackPoints(points);
}

// No distances are stored here, so the track has to measure its length from the coordinates.
std::shared_ptr<MRTrack> trackOf(const QList<GeoPoint> &positions)
{
    TrackPoints points;
    for (const GeoPoint &p : positions)
        points.append(MRTrackPoint::trackPointWithGeoPosition(p));
    return MRTrack::trackWithTrackPoints(points);
}

// A winding track of n points heading east, about 7 m apart, with a north–south wiggle.
std::shared_ptr<MRTrack> windingTrack(int n, double latOffset = 0)
{
    // The sine repeats about every 31 points (2π / 0.2) and swings about 55 m to each side. Tracks
    // of a few hundred points thus have several bends that survive a small epsilon and vanish
    // under a large one.
    QList<GeoPoint> positions;
    for (int i = 0; i < n; ++i)
        positions.append(geoPoint(Lon + 0.0001 * i, Lat + latOffset + 0.0005 * std::sin(i * 0.2), 0));
    return trackOf(positions);
}

// Compares longitude and latitude only; time, altitude and stored distance may differ. The
// tolerance of 1e-9 degrees is about a tenth of a millimetre of latitude, enough for rounding and
// nothing more.
bool samePlace(const GeoPoint &a, const GeoPoint &b)
{
    return std::fabs(a.lon - b.lon) < 1e-9 && std::fabs(a.lat - b.lat) < 1e-9;
}

// A track whose points live outside the point field, as a workout keeps them in its laps.
class ExternallyHeldTrack : public MRTrack
{
public:
    // Overriding this getter alone must be enough: base class operations that read the point field
    // directly would see an empty track.
    TrackPoints trackPoints() const override { return held; }
    TrackPoints held;
};

// ---- Look-ups by distance ----

TEST(MRTrackOperations, IndexBeforeCourseDistance)
{
    // A point whose distance equals the target is itself the answer, so 10 gives index 1 and 15
    // still gives 1. Targets past the end stay at the last index, as 45 gives 3.
    auto track = courseTrack({0, 10, 20, 30});
    ASSERT_EQ(track->distance(), 30);
    const struct
    {
        double distance;
        std::size_t index;
    } cases[] = {{0, 0}, {10, 1}, {15, 1}, {25, 2}, {30, 3}, {45, 3}, {5, 0}, {29.9, 2}};
    for (const auto &c : cases) {
        EXPECT_EQ(track->indexOfTrackPointBeforeDistance(c.distance), c.index) << c.distance;
        EXPECT_EQ(track->indexOfTrackPointAtDistance(c.distance), c.index) << c.distance;
    }
    // NaN compares false with everything and could not steer a search, so it is refused up front
    // instead of yielding some index.
    EXPECT_NE(modeltest::failureText([&] { track->geoLocationTrack_indexBeforeCourseDistance(std::nan("")); })
                  .indexOf(QStringLiteral("#ensure failed for !std::isnan(targetDistance)")),
              -1);
}

TEST(MRTrackOperations, IndexSearchCountsFromTheFirstPointsStoredDistance)
{
    // Distances of a piece cut out of a longer course: the search works relative to the first.
    auto track = courseTrack({100, 110, 120, 130});
    // The length is 130 - 100 = 30. A target of 15 therefore stands for the stored value 115,
    // which lies between 110 and 120 and gives index 1.
    EXPECT_EQ(track->distance(), 30);
    EXPECT_EQ(track->indexOfTrackPointBeforeDistance(15), 1u);
    EXPECT_EQ(track->indexOfTrackPointBeforeDistance(25), 2u);
}

TEST(MRTrackOperations, GeoPointAtDistanceInterpolatesBetweenNeighbours)
{
    auto track = courseTrack({0, 10, 20, 30});
    const GeoPoint second = track->trackPointAtIndex(1)->geoPosition();
    const GeoPoint third = track->trackPointAtIndex(2)->geoPosition();

    // The target 15 lies halfway between the stored 10 and 20, so position, time and altitude are
    // each the mean of the two neighbours.
    const GeoPoint half = track->geoPointAtDistance(15);
    EXPECT_NEAR(half.lat, (second.lat + third.lat) / 2, 1e-12);
    EXPECT_NEAR(half.lon, Lon, 1e-12);
    EXPECT_NEAR(half.time, (second.time + third.time) / 2, 1e-9);
    EXPECT_NEAR(half.alt, (second.alt + third.alt) / 2, 1e-9);
    EXPECT_EQ(half.weightCount, 1u);
    // Values that belong to a recorded point and not to a place between two are reset to their
    // markers for "unknown" instead of being interpolated.
    EXPECT_EQ(half.distance, MRTrack::NoValue);
    EXPECT_EQ(half.course, -1);
    EXPECT_EQ(half.speed, -1);

    // Targets outside the course are clamped: below zero the first point answers, beyond the
    // length the last one.
    const GeoPoint before = track->geoPointAtDistance(-5);
    const GeoPoint first = track->trackPointAtIndex(0)->geoPosition();
    EXPECT_TRUE(samePlace(before, first));
    EXPECT_EQ(before.time, first.time);

    EXPECT_EQ(track->geoPointAtDistance(45), track->trackPointAtIndex(3)->geoPosition());
}

TEST(MRTrackOperations, GeoPointAtDistanceAltitudeNeedsBothEnds)
{
    // The ends have altitudes 100 and 0. The result is 0 and not the mean 50, because an altitude
    // of 0 counts as absent and half of a real altitude would be misleading.
    auto track = courseTrack({0, 10});
    track->trackPointAtIndex(1)->setAltitude(0);
    EXPECT_EQ(track->geoPointAtDistance(5).alt, 0);
}

TEST(MRTrackOperations, GeoPointAtDistanceOfATrackWithoutPointsIsTheZeroPoint)
{
    // The index search signals the lack of points with NSNotFound, and the position look-up must
    // turn that into the zero point instead of using it as an index.
    MRTrack track;
    EXPECT_EQ(track.indexOfTrackPointBeforeDistance(5), NSNotFound);
    EXPECT_TRUE(HVIsZeroGeoPoint(track.geoPointAtDistance(5)));
}

TEST(MRTrackOperations, GeoPointAtDistanceMeasuresATrackWithoutStoredDistances)
{
    // The first full distance writes the course distances into the points for the search.
    auto track = trackOf({geoPoint(Lon, Lat), geoPoint(Lon, Lat + TenMetres), geoPoint(Lon, Lat + 3 * TenMetres)});
    // The points lie at 0, 10 and 30 m. The target 20 is halfway along the second segment of 20 m,
    // which is two tens north of the start.
    const GeoPoint p = track->geoPointAtDistance(20);
    EXPECT_NEAR(p.lat, Lat + 2 * TenMetres, 1e-7);
}

TEST(MRTrackOperations, GeoPointAtDistancePercent)
{
    auto track = trackOf({geoPoint(Lon, Lat), geoPoint(Lon + 0.001, Lat), geoPoint(Lon + 0.002, Lat)});

    // The argument is a fraction from 0 to 1 despite the name. At 0 the result carries the
    // coordinates of the start, with planar coordinates and time left at zero.
    const GeoPoint start = track->geoPointAtDistancePercent(0);
    EXPECT_EQ(start.lon, Lon);
    EXPECT_EQ(start.lat, Lat);
    EXPECT_EQ(start.x, 0);
    EXPECT_EQ(start.y, 0);
    EXPECT_EQ(start.time, 0);

    // Segment lengths count squared: the first segment is a fifth of 1 + 4.
    auto uneven = trackOf({geoPoint(Lon, Lat), geoPoint(Lon + 0.001, Lat), geoPoint(Lon + 0.003, Lat)});
    // The squares 1 and 4 add up to 5, so 0.2 ends exactly at the first joint. At 0.6 the target
    // is 3; after the first segment 2 of the next 4 remain, which is halfway along it, at Lon +
    // 0.002.
    EXPECT_NEAR(uneven->geoPointAtDistancePercent(0.2).lon, Lon + 0.001, 1e-9);
    EXPECT_NEAR(uneven->geoPointAtDistancePercent(0.6).lon, Lon + 0.002, 1e-9);

    // The full fraction gives the zero point and not the last point, so callers that want the end
    // must fetch it themselves. A single point forms no segment and gives the zero point for each
    // fraction tried here.
    EXPECT_EQ(track->geoPointAtDistancePercent(1), HVZeroGeoPoint);
    auto single = trackOf({geoPoint(Lon, Lat)});
    EXPECT_EQ(single->geoPointAtDistancePercent(0), HVZeroGeoPoint);
    EXPECT_EQ(single->geoPointAtDistancePercent(0.5), HVZeroGeoPoint);
}

// ---- Nearest points and distances ----

TEST(MRTrackOperations, IndexOfTrackPointNearGeoPoint)
{
    auto track = courseTrack({0, 10, 20, 30});
    const double lat = track->trackPointAtIndex(2)->latitude();
    const double eastPerMetre = HVGeoLongitudeDegreesPerMeter;
    // The longitude factor is fixed, so a metre east measures less at 50° north: search the
    // offsets that measure just below and just above ten metres.
    double below = 0;
    double above = 0;
    // Steps of a thousandth leave the last offset under the limit and the first one at or over it
    // next to each other, so the two checks below enclose the ten metre limit tightly.
    for (double m = 9; m < 20; m += 0.001) {
        const double d = track->trackPointAtIndex(2)->distanceToGeoPoint(geoPoint(Lon + m * eastPerMetre, lat));
        if (d < 10)
            below = m;
        if (d >= 10) {
            above = m;
            break;
        }
    }
    // If the loop ended without crossing ten metres, the offset would still be 0 and the check for
    // "not found" would test the point itself.
    ASSERT_GT(above, 0);
    EXPECT_EQ(track->indexOfTrackPointNearGeoPoint(geoPoint(Lon + below * eastPerMetre, lat)), 2u);
    EXPECT_EQ(track->indexOfTrackPointNearGeoPoint(geoPoint(Lon + above * eastPerMetre, lat)), NSNotFound);

    // Halfway between two points, 5 m from each: the first of the nearest.
    EXPECT_EQ(track->indexOfTrackPointNearGeoPoint(geoPoint(Lon, Lat + 1.5 * TenMetres)), 1u);
    EXPECT_EQ(track->indexOfTrackPointNearGeoPoint(HVZeroGeoPoint), NSNotFound);
    EXPECT_EQ(MRTrack().indexOfTrackPointNearGeoPoint(geoPoint(Lon, Lat)), NSNotFound);
}

TEST(MRTrackOperations, DistanceAndFootOnTheNearestSegment)
{
    // The course runs east and then north. The probe lies 50 m above the middle of the first leg
    // and several hundred metres from the second, so the first leg must supply both the distance
    // and the foot.
    auto track = trackOf({geoPoint(Lon, Lat), geoPoint(Lon + 0.01, Lat), geoPoint(Lon + 0.01, Lat + 0.01)});
    const GeoPoint north = geoPoint(Lon + 0.005, Lat + 50 * HVGeoLatitudeDegreesPerMeter);
    EXPECT_NEAR(track->distanceToGeoPoint(north), 50, 0.5);
    const GeoPoint foot = track->orthogonalGeoPointForGeoPoint(north);
    EXPECT_NEAR(foot.lon, Lon + 0.005, 1e-6);
    EXPECT_NEAR(foot.lat, Lat, 1e-6);

    // Beyond both segments' feet there is no answer.
    EXPECT_EQ(track->distanceToGeoPoint(geoPoint(Lon - 0.01, Lat - 0.01)), MRTrack::NoMinimum);
    EXPECT_EQ(track->orthogonalGeoPointForGeoPoint(geoPoint(Lon - 0.01, Lat - 0.01)), HVZeroGeoPoint);

    // Even a probe exactly on the only point has no distance, as there is no segment to drop a
    // perpendicular onto.
    auto single = trackOf({geoPoint(Lon, Lat)});
    EXPECT_EQ(single->distanceToGeoPoint(geoPoint(Lon, Lat)), MRTrack::NoMinimum);
    EXPECT_EQ(single->orthogonalGeoPointForGeoPoint(geoPoint(Lon, Lat)), HVZeroGeoPoint);
}

TEST(MRTrackOperations, IntersectionWithARectangle)
{
    // The test for overlap is coarse: it compares with the box around a segment and not with the
    // line, so a positive answer does not prove that the line crosses the rectangle.
    auto diagonal = trackOf({geoPoint(Lon, Lat), geoPoint(Lon + 0.01, Lat + 0.01)});
    const auto rect = [](double lon0, double lat0, double lon1, double lat1) {
        return GeoRect{geoPoint(lon0, lat0), geoPoint(lon1, lat1)};
    };
    // Inside the segment's box, below the segment, holding no point: the box test says YES.
    EXPECT_TRUE(diagonal->intersectsWithGeoRect(rect(Lon + 0.007, Lat + 0.001, Lon + 0.008, Lat + 0.002)));
    // Around a point.
    EXPECT_TRUE(diagonal->intersectsWithGeoRect(rect(Lon - 0.001, Lat - 0.001, Lon + 0.001, Lat + 0.001)));
    // Away from the bounds.
    EXPECT_FALSE(diagonal->intersectsWithGeoRect(rect(Lon + 0.02, Lat + 0.02, Lon + 0.03, Lat + 0.03)));
}

TEST(MRTrackOperations, ScreenPointsFollowTheCalibration)
{
    auto track = trackOf({geoPoint(Lon, Lat), geoPoint(Lon + 0.5, Lat + 0.5)});
    // The grid ties screen (0, 0) to the base position and (1000, 1000) to one degree further each
    // way, so half a degree must land on 500.
    GeoRect grid{HVMakeGeoPoint(0, 0, Lon, Lat), HVMakeGeoPoint(1000, 1000, Lon + 1, Lat + 1)};
    const QList<CGPoint> points = track->screenPointsWithCalibration(grid);
    ASSERT_EQ(points.size(), 2);
    EXPECT_NEAR(points.at(1).x, 500, 1e-6);
    EXPECT_NEAR(points.at(1).y, 500, 1e-6);
    EXPECT_TRUE(MRTrack().screenPointsWithCalibration(grid).isEmpty());
}

// ---- Compression ----

TEST(MRTrackOperations, DouglasPeucker)
{
    const auto p = [](double lon, double lat) { return pointAt(lon, lat); };
    // First and last point stay whatever the epsilon, so two points come back unchanged even for
    // 1000. An empty list gives an empty list.
    const TrackPoints two = {p(Lon, Lat), p(Lon + 0.01, Lat)};
    EXPECT_EQ(MRTrack::douglasPeucker(two, 1000), two);
    EXPECT_EQ(MRTrack::douglasPeucker({}, 1), TrackPoints());

    // The middle point deviates by nothing and is dropped even for an epsilon of 0, so a point
    // must deviate by more than epsilon to stay.
    const TrackPoints collinear = {p(Lon, Lat), p(Lon + 0.005, Lat), p(Lon + 0.01, Lat)};
    for (double epsilon : {0.0, 1.0, 1000.0})
        EXPECT_EQ(MRTrack::douglasPeucker(collinear, epsilon), (TrackPoints{collinear.first(), collinear.last()}));

    // A peak about 111 m off the chord, and a smaller one of about 22 m.
    const TrackPoints peaks = {p(Lon, Lat), p(Lon + 0.002, Lat + 0.001), p(Lon + 0.004, Lat),
                               p(Lon + 0.006, Lat + 0.0002), p(Lon + 0.008, Lat)};
    // At 50 the large peak, index 1, is kept first. Seen from the chord between it and the end,
    // index 2 then lies roughly 70 m off and is kept too, though it sits on the original chord.
    // Index 3 deviates by only 22 m and falls away until epsilon is 10.
    const struct
    {
        double epsilon;
        QList<int> kept;
    } cases[] = {{200, {0, 4}}, {50, {0, 1, 2, 4}}, {10, {0, 1, 2, 3, 4}}};
    for (const auto &c : cases) {
        TrackPoints expected;
        for (int i : c.kept)
            expected.append(peaks.at(i));
        const TrackPoints result = MRTrack::douglasPeucker(peaks, c.epsilon);
        EXPECT_EQ(result, expected) << c.epsilon;
        // A kept point ends one part of the walk and begins the next, so it could easily be
        // emitted twice. Counting distinct objects shows that it is not.
        QSet<MRTrackPoint *> distinct;
        for (const auto &point : result)
            distinct.insert(point.get());
        EXPECT_EQ(distinct.size(), result.size()) << c.epsilon;
    }
}

TEST(MRTrackOperations, CompressedTrackIsCachedPerAccuracyUntilFlush)
{
    auto track = windingTrack(200);
    // Compression by accuracy hands out copied points that belong to the new track, unlike
    // compression to a maximum count, which shares the receiver's points.
    auto compressed = track->compressedTrackWithAccuracy(5);
    ASSERT_TRUE(compressed);
    EXPECT_LT(compressed->count(), track->count());
    EXPECT_GE(compressed->count(), 2u);
    EXPECT_NE(compressed->trackPointAtIndex(0), track->trackPointAtIndex(0));
    EXPECT_NO_THROW(compressed->validateIsOwnerOfAllTrackPoints());

    // Accuracies are matched with a tolerance, so a difference of a millionth finds the cached
    // track instead of compressing again.
    EXPECT_EQ(track->compressedTrackWithAccuracy(5 + 1e-6), compressed);
    auto other = track->compressedTrackWithAccuracy(20);
    EXPECT_NE(other, compressed);
    EXPECT_LE(other->count(), compressed->count());
    EXPECT_EQ(track->compressedTrackWithAccuracy(20), other);
    track->flush();
    // The old result is still held by a local variable, so its address cannot be reused and a
    // different pointer really means a newly built track.
    EXPECT_NE(track->compressedTrackWithAccuracy(20), other);
}

TEST(MRTrackOperations, CompressionToAMaximumCount)
{
    auto track = windingTrack(300);
    // The last count is larger than the 300 points of the track, so the case of a limit that is
    // already met is covered as well.
    for (std::size_t n : {2u, 10u, 50u, 400u}) {
        auto compressed = track->compressedTrackWithMaxTrackPointCount(n);
        ASSERT_TRUE(compressed) << n;
        EXPECT_LE(compressed->count(), n);
        EXPECT_GE(compressed->count(), 2u);
        // The receiver's own points, not owned by the new track.
        EXPECT_EQ(compressed->trackPointAtIndex(0), track->trackPointAtIndex(0));
        EXPECT_EQ(compressed->trackPointAtIndex(compressed->count() - 1), track->trackPointAtIndex(track->count() - 1));
        EXPECT_EQ(compressed->trackPointAtIndex(0)->owner().get(), track.get());
    }
    // Close to the count: the epsilon is the smallest that fits, so the result is not far below.
    EXPECT_GE(track->compressedTrackWithMaxTrackPointCount(50)->count(), 25u);
}

TEST(MRTrackOperations, CompressionToAMaximumCountKeepsWhatAWalkAtEachStepWouldKeep)
{
    // The search as written down: a fresh Douglas–Peucker walk at every epsilon it tries.
    const auto searched = [](MRTrack &track, std::size_t n) {
        // Plain bisection over epsilon, from 1 up to the length of the track. Too many points
        // raise the lower bound, few enough lower the upper one.
        double lower = 1;
        double upper = track.distance();
        bool upperHolds = false;
        MRTrack::TrackPoints kept;
        while (true) {
            const double middle = (upper - lower) * 0.5 + lower;
            kept = MRTrack::douglasPeucker(track.trackPoints(), middle);
            if (std::size_t(kept.size()) > n) {
                lower = middle;
                // The upper bound starts as a guess. If it was never seen to fit, the lower bound
                // would creep towards it forever. Starting with 1 and 8, the tries 4.5, 6.25 and
                // 7.125 all failing leave a gap below 1, and the upper bound becomes 8 * 2 + 1 =
                // 17.
                if (!upperHolds && upper - lower < 1)
                    upper = std::max(upper, lower) * 2 + 1;
                continue;
            }
            // The search may end only after a try that fits, so the points kept last belong to
            // this epsilon and respect the limit. The result lies less than one above the largest
            // epsilon known to fail, or above the starting bound.
            if (std::fabs(middle - lower) < 1)
                break;
            upper = middle;
            upperHolds = true;
        }
        return kept;
    };
    // Three points with a limit of 3 or more fit from the start, yet the search still walks down
    // to an epsilon just above 1. Even a track within the limit can therefore lose points that
    // hardly deviate, and the track's own search must do the same.
    for (int points : {3, 40, 300, 1000}) {
        auto track = windingTrack(points);
        for (std::size_t n : {2u, 3u, 7u, 50u, 400u}) {
            const auto compressed = track->compressedTrackWithMaxTrackPointCount(n);
            ASSERT_TRUE(compressed);
            EXPECT_EQ(compressed->trackPoints(), searched(*track, n)) << points << " points, at most " << n;
        }
    }
}

TEST(MRTrackOperations, CompressionToFewerThanTwoPointsIsRefused)
{
    // The ends always stay, so the search for such a count would never end.
    auto track = windingTrack(30);
    for (std::size_t n : {0u, 1u}) {
        std::shared_ptr<MRTrack> compressed;
        // Refusal is an empty pointer and not an exception, so callers have to check the result
        // before using it.
        EXPECT_NO_THROW(compressed = track->compressedTrackWithMaxTrackPointCount(n));
        EXPECT_EQ(compressed, nullptr);
    }
    EXPECT_EQ(track->count(), 30u);
}

TEST(MRTrackOperations, CompressionToAMaximumCountEndsWhenTheLengthIsShorterThanTheCourse)
{
    // The bisection starts from the track's length. A small scale (or a workout's own stored
    // distance) makes that shorter than the deviations of the course, which the search then
    // could never get below.
    for (double scale : {0.001, 0.2}) {
        auto track = windingTrack(200);
        track->setScale(scale);
        auto compressed = track->compressedTrackWithMaxTrackPointCount(10);
        ASSERT_TRUE(compressed) << scale;
        EXPECT_LE(compressed->count(), 10u) << scale;
        // The lower limit makes sure that widening the search does not overshoot to a huge epsilon
        // that leaves only the two ends.
        EXPECT_GE(compressed->count(), 5u) << scale;
    }
}

// ---- Comparison within an accuracy ----

TEST(MRTrackOperations, EqualityWithinAnAccuracy)
{
    auto track = windingTrack(200);
    // The offsets are pure shifts in latitude, so the distance between the courses is about the
    // same along the straight parts. A shift by a whole degree puts even the bounding boxes apart.
    auto shifted = windingTrack(200, 3 * HVGeoLatitudeDegreesPerMeter);
    auto far = windingTrack(200, 200 * HVGeoLatitudeDegreesPerMeter);
    auto reversed = shifted->reversedTrack();
    auto elsewhere = windingTrack(200, 1);

    const struct
    {
        // The table holds plain pointers; the shared pointers above keep the tracks alive while it
        // is used.
        const char *name;
        MRTrack *other;
        double accuracy;
        bool equal;
    } cases[] = {
        {"itself", track.get(), 1, true},
        {"3 m aside", shifted.get(), 10, true},
        {"3 m aside, 2 m accuracy", shifted.get(), 2, false},
        {"3 m aside, other way", reversed.get(), 10, true},
        {"200 m aside", far.get(), 50, false},
        {"bounds apart", elsewhere.get(), 50, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(track->isEqualToTrack(c.other, c.accuracy), c.equal) << c.name;
}

TEST(MRTrackOperations, EqualityWithinAnAccuracyNeedsTwoTracksWithPoints)
{
    auto track = windingTrack(10);
    MRTrack empty;
    // Null and empty tracks are caller errors here and fail an expectation instead of answering
    // false. Each message names the side that was wrong.
    EXPECT_NE(modeltest::failureText([&] { track->isEqualToTrack(nullptr, 5); }).indexOf(QStringLiteral("other != nil")), -1);
    EXPECT_NE(modeltest::failureText([&] { empty.isEqualToTrack(track.get(), 5); }).indexOf(QStringLiteral("self.count > 0")), -1);
    EXPECT_NE(modeltest::failureText([&] { track->isEqualToTrack(&empty, 5); }).indexOf(QStringLiteral("[other count] > 0")), -1);
}

// ---- Search of a point sequence ----

TEST(MRTrackOperations, RangeOfTrack)
{
    // Each call creates a new point object, so these tracks agree in place but share no objects.
    // That is what separates comparison by position from comparison by identity.
    const auto p = [](int i) { return pointAt(Lon + 0.001 * i, Lat); };
    auto abc = MRTrack::trackWithTrackPoints({p(0), p(1), p(2)});
    auto cd = MRTrack::trackWithTrackPoints({p(2), p(3)});
    auto bc = MRTrack::trackWithTrackPoints({p(1), p(2)});
    auto ac = MRTrack::trackWithTrackPoints({p(0), p(2)});
    auto abcd = MRTrack::trackWithTrackPoints({p(0), p(1), p(2), p(3)});
    // Takes the last two point objects of the first track themselves, so this one also matches by
    // identity.
    auto sameBc = MRTrack::trackWithTrackPoints(abc->trackPoints().mid(1));

    // A sequence may run past the end of the searched track: for [C, D] only C is compared, and
    // the length 1 reports that. [A, C] fails because matched points must follow each other
    // without a gap. The zero range means no match.
    const struct
    {
        const char *name;
        const MRTrack *other;
        unsigned options;
        NSRange range;
    } cases[] = {
        {"[C, D] in [A, B, C]: the compared part", cd.get(), 0, {2, 1}},
        {"anchored", cd.get(), MRTrack::AnchoredOption, HVZeroRange},
        {"[B, C]", bc.get(), 0, {1, 2}},
        {"[A, C]", ac.get(), 0, HVZeroRange},
        {"longer", abcd.get(), 0, HVZeroRange},
        {"nil", nullptr, 0, HVZeroRange},
        {"other objects by identity", bc.get(), MRTrack::IdentityOption, HVZeroRange},
        {"the same objects by identity", sameBc.get(), MRTrack::IdentityOption, {1, 2}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(abc->rangeOfTrack(c.other, c.options), c.range) << c.name;

    EXPECT_EQ(abc->rangeOfTrack(bc.get()), NSMakeRange(1, 2));
    // The search range bounds where a match may start and end.
    EXPECT_EQ(abc->rangeOfTrack(bc.get(), 0, NSMakeRange(0, 2)), HVZeroRange);
    // With the range (0, 2) B matches at index 1, but C at index 2 lies outside, and the partial
    // match allowed at the end of the track is not granted at the end of the range. The range (1,
    // 2) holds both. A range starting at 3, past the last index, fails an expectation.
    EXPECT_EQ(abc->rangeOfTrack(bc.get(), 0, NSMakeRange(1, 2)), NSMakeRange(1, 2));
    EXPECT_EQ(abc->rangeOfTrack(bc.get(), 0, NSMakeRange(2, 1)), HVZeroRange);
    EXPECT_NE(modeltest::failureText([&] { abc->rangeOfTrack(bc.get(), 0, NSMakeRange(3, 1)); }).indexOf(QStringLiteral("invalid result")), -1);
}

// ---- Sub-tracks ----

TEST(MRTrackOperations, SubTrackByTime)
{
    auto track = courseTrack({0, 10, 20, 30}, {1000, 1010, 1020, 1030});
    // Both limits are inclusive: 1010 plus 10 keeps the points at 1010 and 1020, and a duration of
    // 0 keeps the point at exactly 1000. When no point falls inside, the result is null and not an
    // empty track.
    const struct
    {
        double start;
        double duration;
        QList<int> kept;
    } cases[] = {{1010, 10, {1, 2}}, {1000, 0, {0}}, {1005, 100, {1, 2, 3}}, {1031, 5, {}}, {900, 50, {}}};
    for (const auto &c : cases) {
        auto sub = track->subTrackFromStartTime(c.start, c.duration);
        if (c.kept.isEmpty()) {
            EXPECT_EQ(sub, nullptr) << c.start;
            continue;
        }
        ASSERT_TRUE(sub) << c.start;
        ASSERT_EQ(sub->count(), std::size_t(c.kept.size())) << c.start;
        for (qsizetype i = 0; i < c.kept.size(); ++i) {
            // The same objects, still owned by the receiver.
            EXPECT_EQ(sub->trackPointAtIndex(std::size_t(i)), track->trackPointAtIndex(std::size_t(c.kept.at(i))));
            EXPECT_EQ(sub->trackPointAtIndex(std::size_t(i))->owner().get(), track.get());
        }
    }
    EXPECT_NE(modeltest::failureText([&] { track->subTrackFromStartTime(1000, -1); }).indexOf(QStringLiteral("duration >= .0")), -1);
}

TEST(MRTrackOperations, SubTrackByDistance)
{
    auto track = courseTrack({0, 10, 20, 30});
    // The cut makes new end points by interpolation at 5 and 25 and copies the points at 10 and 20
    // between them, which gives four points and a length of 20.
    auto sub = track->subTrackFromDistance(5, 25);
    ASSERT_TRUE(sub);
    ASSERT_EQ(sub->count(), 4u);
    EXPECT_TRUE(samePlace(sub->trackPointAtIndex(0)->geoPosition(), track->geoPointAtDistance(5)));
    EXPECT_TRUE(samePlace(sub->trackPointAtIndex(1)->geoPosition(), track->trackPointAtIndex(1)->geoPosition()));
    EXPECT_TRUE(samePlace(sub->trackPointAtIndex(2)->geoPosition(), track->trackPointAtIndex(2)->geoPosition()));
    EXPECT_TRUE(samePlace(sub->trackPointAtIndex(3)->geoPosition(), track->geoPointAtDistance(25)));
    // The inner points are copies as well, so the new track can own all its points without taking
    // them from the source.
    EXPECT_NE(sub->trackPointAtIndex(1), track->trackPointAtIndex(1));
    EXPECT_NO_THROW(sub->validateIsOwnerOfAllTrackPoints());
    EXPECT_NEAR(sub->distance(), 20, 0.01);

    // At exact point distances the new end points repeat the places of the points there.
    auto exact = track->subTrackFromDistance(10, 30);
    ASSERT_EQ(exact->count(), 4u);
    // A repeated place makes a segment of no length, so the extra point leaves the length at 20.
    EXPECT_NEAR(exact->distance(), 20, 0.01);

    EXPECT_NE(modeltest::failureText([&] { track->subTrackFromDistance(20, 20); }).indexOf(QStringLiteral("startDistance < endDistance")),
              -1);
}

TEST(MRTrackOperations, SubTrackByRange)
{
    auto track = courseTrack({0, 10, 20, 30});
    auto sub = track->subTrackWithRange(NSMakeRange(1, 2));
    ASSERT_TRUE(sub);
    ASSERT_EQ(sub->count(), 2u);
    // Cutting by index copies the points, times included, whereas cutting by time shares them with
    // the source.
    EXPECT_NE(sub->trackPointAtIndex(0), track->trackPointAtIndex(1));
    EXPECT_TRUE(samePlace(sub->trackPointAtIndex(0)->geoPosition(), track->trackPointAtIndex(1)->geoPosition()));
    EXPECT_EQ(sub->trackPointAtIndex(1)->time(), track->trackPointAtIndex(2)->time());

    // With four points, the first range starts inside and ends beyond, the second is empty but
    // starts beyond the end, and the third is one too long. An empty range is no excuse for an
    // invalid start.
    for (NSRange range : {NSMakeRange(3, 2), NSMakeRange(5, 0), NSMakeRange(0, 5)}) {
        try {
            track->subTrackWithRange(range);
            ADD_FAILURE() << range.location << "," << range.length;
        } catch (const platform::Exception &e) {
            EXPECT_EQ(e.name(), QStringLiteral("NSRangeException"));
        }
    }
}

// ---- Joins ----

TEST(MRTrackOperations, JoiningKeepsTheJointOnceAndContinuesDistances)
{
    auto first = courseTrack({0, 10, 20});
    // The second starts at the first's last point and carries its own distances from 0.
    TrackPoints points;
    // The first point repeats place and time of the first track's end: two tens north, at 1000 + 2
    // * 10 = 1020. This is what makes it a shared joint.
    for (int i = 0; i < 3; ++i) {
        auto point = pointAt(Lon, Lat + TenMetres * (2 + i));
        point->setDistance(10 * i);
        point->setTime(1020 + 10 * i);
        points.append(point);
    }
    auto second = MRTrack::trackWithTrackPoints(points);

    // The second track's distances continue from the end of the first, so its 10 and 20 become 30
    // and 40. Its own first point is merged into the joint at 20, leaving 3 + 3 - 1 points.
    auto joined = first->trackByAppendingTrack(second.get(), 0);
    ASSERT_TRUE(joined);
    ASSERT_EQ(joined->count(), first->count() + second->count() - 1);
    const QList<double> expected = {0, 10, 20, 30, 40};
    for (std::size_t i = 0; i < joined->count(); ++i)
        EXPECT_NEAR(joined->trackPointAtIndex(i)->storedDistance(), expected.at(qsizetype(i)), 1e-9) << i;
    EXPECT_NO_THROW(joined->validateIsOwnerOfAllTrackPoints());
    EXPECT_NE(joined->trackPointAtIndex(0), first->trackPointAtIndex(0));

    // Without a shared joint every point stays.
    auto apart = courseTrack({0, 10})->trackByAppendingTrack(second.get(), 0);
    EXPECT_EQ(apart->count(), 5u);

    EXPECT_NE(modeltest::failureText([&] { first->trackByAppendingTrack(nullptr, 0); }).indexOf(QStringLiteral("other != nil")), -1);
}

TEST(MRTrackOperations, JoiningOptionsRefuseGapsInPlaceAndTime)
{
    // Builds two points one second and ten metres apart. The first track thus ends at 1001, and
    // the gaps in the table count from that time and from its last latitude.
    const auto track = [](double lat, double time) {
        auto point = pointAt(Lon, lat);
        point->setTime(time);
        auto other = pointAt(Lon, lat + TenMetres);
        other->setTime(time + 1);
        return MRTrack::trackWithTrackPoints({point, other});
    };
    auto a = track(Lat, 1000);
    const double end = a->trackPointAtIndex(1)->latitude();
    const struct
    {
        const char *name;
        double gapMetres;
        double gapSeconds;
        unsigned option;
        bool joins;
    } cases[] = {
        {"150 m, location", 150, 0, MRTrack::MRTrackAdjacentLocationOption, false},
        {"90 m, location", 90, 0, MRTrack::MRTrackAdjacentLocationOption, true},
        {"150 m, no option", 150, 0, 0, true},
        {"121 s, time", 20, 121, MRTrack::MRTrackAdjacentTimeOption, false},
        {"120 s, time", 20, 120, MRTrack::MRTrackAdjacentTimeOption, true},
        {"-1 s, time", 20, -1, MRTrack::MRTrackAdjacentTimeOption, false},
        {"121 s, location only", 20, 121, MRTrack::MRTrackAdjacentLocationOption, true},
        {"150 m and 10 s, both", 150, 10, MRTrack::MRTrackAdjacentLocationOption | MRTrack::MRTrackAdjacentTimeOption, false},
        {"20 m and 121 s, both", 20, 121, MRTrack::MRTrackAdjacentLocationOption | MRTrack::MRTrackAdjacentTimeOption, false},
    };
    for (const auto &c : cases) {
        auto b = track(end + c.gapMetres * HVGeoLatitudeDegreesPerMeter, 1001 + c.gapSeconds);
        EXPECT_EQ(a->trackByAppendingTrack(b.get(), c.option) != nullptr, c.joins) << c.name;
    }

    // A refused join says why in one trace line.
    const struct
    {
        double gapMetres;
        double gapSeconds;
        unsigned option;
        const char *text;
    } traces[] = {{150, 0, MRTrack::MRTrackAdjacentLocationOption, "#split for MRTrackAdjacentLocationOption\n"},
                  {20, 121, MRTrack::MRTrackAdjacentTimeOption, "#split for MRTrackAdjacentTimeOption\n"}};
    for (const auto &t : traces) {
        auto b = track(end + t.gapMetres * HVGeoLatitudeDegreesPerMeter, 1001 + t.gapSeconds);
        // The capture starts after the tracks are built, so only output of the join itself is
        // counted.
        OutputCapture capture;
        a->trackByAppendingTrack(b.get(), t.option);
        const QByteArray err = capture.standardError();
        EXPECT_EQ(err.count("#Trace:"), 1) << err.toStdString();
        EXPECT_TRUE(err.contains(t.text)) << err.toStdString();
    }
}

TEST(MRTrackOperations, ClonedAndReversedTracksAreCoordinateCopies)
{
    auto track = courseTrack({0, 10, 20});
    // The scale describes the whole track and is carried over to both copies, while the times and
    // stored distances written by the builder are dropped from each point.
    track->setScale(2);
    auto cloned = track->clonedTrack();
    auto reversed = track->reversedTrack();
    for (const auto &copy : {cloned, reversed}) {
        ASSERT_TRUE(copy);
        ASSERT_EQ(copy->count(), 3u);
        EXPECT_EQ(copy->scale(), 2);
        EXPECT_NO_THROW(copy->validateIsOwnerOfAllTrackPoints());
        for (const auto &point : copy->trackPoints()) {
            EXPECT_EQ(point->time(), 0);
            EXPECT_FALSE(point->hasDistance());
        }
    }
    EXPECT_TRUE(samePlace(cloned->trackPointAtIndex(0)->geoPosition(), track->trackPointAtIndex(0)->geoPosition()));
    EXPECT_TRUE(samePlace(reversed->trackPointAtIndex(0)->geoPosition(), track->trackPointAtIndex(2)->geoPosition()));
    EXPECT_EQ(reversed->trackPointAtIndex(0)->altitude(), track->trackPointAtIndex(2)->altitude());

    // Without points the point-copying factory's expectation fails.
    MRTrack empty;
    // The two operations treat an empty track differently: cloning fails an expectation, reversing
    // answers with an empty track.
    EXPECT_NE(modeltest::failureText([&] { empty.clonedTrack(); }).indexOf(QStringLiteral("newTrackPoints != nil")), -1);
    EXPECT_TRUE(empty.reversedTrack()->isEmpty());

    // One point: a copy, whole position included.
    auto single = courseTrack({0});
    // With a single point the time survives the reversal, unlike with several points, where it is
    // cleared.
    auto reversedSingle = single->reversedTrack();
    EXPECT_EQ(reversedSingle->trackPointAtIndex(0)->time(), single->trackPointAtIndex(0)->time());
}

// ---- The mean of two tracks ----

// Metres from the position to the track: its nearest segment or point.
static double metresToTrack(const MRTrack &track, const GeoPoint &position)
{
    // Positions beyond the ends or at an outer bend may have no perpendicular foot on the track,
    // so the distances to the points themselves are considered too.
    double best = track.distanceToGeoPoint(position);
    for (const auto &point : track.trackPoints())
        best = std::min(best, point->distanceToGeoPoint(position));
    return best;
}

TEST(MRTrackOperations, IntermediateTrack)
{
    auto track = windingTrack(60);
    // The mean of a track with itself must stay on the course. Its point count may reach the sum
    // of both inputs, because both can contribute points.
    auto mean = track->intermediateTrackWith(track.get());
    ASSERT_TRUE(mean);
    EXPECT_LE(mean->count(), 2 * track->count());
    EXPECT_GE(mean->count(), 2u);
    for (const auto &point : mean->trackPoints())
        EXPECT_LT(metresToTrack(*track, point->geoPosition()), 1.0);

    // Two straight courses side by side 4 m apart, with different point spacing: the mean runs
    // in the middle.
    QList<GeoPoint> south;
    // The courses have 41 and 26 points but the same extent, since 40 * 0.0001 and 25 * 0.00016
    // are both 0.004 degrees. The points do not pair up by index, so averaging equal indexes would
    // fail here.
    QList<GeoPoint> north;
    for (int i = 0; i <= 40; ++i)
        south.append(geoPoint(Lon + 0.0001 * i, Lat));
    for (int i = 0; i <= 25; ++i)
        north.append(geoPoint(Lon + 0.00016 * i, Lat + 4 * HVGeoLatitudeDegreesPerMeter));
    auto southTrack = trackOf(south);
    auto northTrack = trackOf(north);
    auto between = southTrack->intermediateTrackWith(northTrack.get());
    ASSERT_TRUE(between);
    EXPECT_LE(between->count(), southTrack->count() + northTrack->count());
    EXPECT_NEAR(between->trackPointAtIndex(0)->longitude(), Lon, 1e-9);
    EXPECT_NEAR(between->trackPointAtIndex(between->count() - 1)->longitude(), Lon + 0.004, 1e-9);
    // Every point must lie 2 m north of the southern course, to within about a centimetre (1e-7
    // degrees).
    for (const auto &point : between->trackPoints())
        EXPECT_NEAR(point->latitude(), Lat + 2 * HVGeoLatitudeDegreesPerMeter, 1e-7);

    // Ends more than 10 m apart.
    auto farStart = windingTrack(60, 11 * HVGeoLatitudeDegreesPerMeter);
    EXPECT_EQ(track->intermediateTrackWith(farStart.get()), nullptr);
    // A null or empty partner gives null here, where the comparison within an accuracy raises a
    // failure instead.
    EXPECT_EQ(track->intermediateTrackWith(nullptr), nullptr);
    MRTrack empty;
    EXPECT_EQ(track->intermediateTrackWith(&empty), nullptr);
}

// ---- Points held elsewhere ----

TEST(MRTrackOperations, CountsAndOperationsReadThePointsThroughTrackPoints)
{
    // A workout answers its laps' points from trackPoints(); the track's own field stays empty.
    auto track = std::make_shared<ExternallyHeldTrack>();
    // The points are put straight into the override's list, ten metres and one second apart, so
    // that length, duration and top speed come out as 20, 2 and 10.
    for (int i = 0; i < 3; ++i) {
        auto point = pointAt(Lon, Lat + TenMetres * i, 100);
        point->setTime(1000 + i);
        track->held.append(point);
    }
    EXPECT_TRUE(track->primitiveTrackPoints().isEmpty());
    EXPECT_EQ(track->count(), 3u);
    EXPECT_FALSE(track->isEmpty());
    EXPECT_EQ(track->trackPointAtIndex(2), track->held.at(2));
    EXPECT_EQ(track->indexOfTrackPoint(track->held.at(1).get()), 1u);
    EXPECT_NEAR(track->distance(), 20, 0.01);
    EXPECT_EQ(track->duration(), 2);
    EXPECT_NEAR(track->maxSpeed(), 10, 0.01);
    EXPECT_TRUE(HVIsValidGeoRect(track->geoBounds()));
    EXPECT_NEAR(track->geoPointAtDistance(15).lat, Lat + 1.5 * TenMetres, 1e-7);
    EXPECT_EQ(track->indexOfTrackPointNearGeoPoint(geoPoint(Lon, Lat + TenMetres)), 1u);
    EXPECT_EQ(track->clonedTrack()->count(), 3u);
}

TEST(MRTrackOperations, StoredDistancesAreCheckedWhileDebugging)
{
    // The search stops at a point whose distance equals the target; the next one lies below it.
    auto track = courseTrack({0, 10, 20, 10, 30});
    // The flag affects the whole process, so its former value is remembered and restored before
    // the final checks; otherwise later tests would run in another mode.
    const bool wasDebugging = platform::debugEnabled();
    platform::setDebugEnabled(false);
    EXPECT_EQ(track->indexOfTrackPointBeforeDistance(20), 2u);
    platform::setDebugEnabled(true);
    // The target 20 is met at index 2, but the following point stores only 10. The order of
    // neighbours is verified only while debugging; with the flag off the same search quietly
    // answers 2.
    const QString text = modeltest::failureText([&] { track->indexOfTrackPointBeforeDistance(20); });
    platform::setDebugEnabled(wasDebugging);
    EXPECT_NE(text.indexOf(QStringLiteral("location.distance >= targetDistance (10 >= 20)")), -1) << text.toStdString();
    // The target 15 lies between the neighbours 10 and 20, which are in order, so this answer
    // holds whichever debug mode was restored.
    EXPECT_EQ(track->indexOfTrackPointBeforeDistance(15), 1u);
}

} // namespace MRTrackOperationsTestsFile
