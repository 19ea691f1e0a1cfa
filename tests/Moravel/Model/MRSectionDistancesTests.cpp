#include "MRSection.h"
#include "ModelTestSupport.h"

#include "HVShape.h"

#include "Platform/Foundation/Exception.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace MRSectionDistancesTestsFile {

using modeltest::geoPoint;

constexpr double NoDistance = 9999999.999999;
// About one metre of latitude.
constexpr double Metre = HVGeoLatitudeDegreesPerMeter;

std::shared_ptr<MRWayPoint> wayPointAt(double lon, double lat)
{
    return MRWayPoint::wayPointWithGeoPoint(geoPoint(lon, lat));
}

std::shared_ptr<MRTrackPoint> pointAt(double lon, double lat)
{
    return MRTrackPoint::trackPointWithGeoPosition(geoPoint(lon, lat));
}

// A closed section through the (longitude, latitude) pairs.
MRSectionPtr sectionThrough(const QList<CGPoint> &positions)
{
    MRTrack::TrackPoints points;
    for (const CGPoint &p : positions)
        points.append(pointAt(p.x, p.y));
    return MRSection::sectionWithTrackPoints(points);
}

// A straight section eastwards from (10, 50), its points 0.001 degrees (about 72 m) apart.
MRSectionPtr lineSection(int points)
{
    QList<CGPoint> positions;
    for (int i = 0; i < points; ++i)
        positions.append({10 + 0.001 * i, 50});
    return sectionThrough(positions);
}

bool raisesWith(const std::function<void()> &call, const QString &text)
{
    return modeltest::failureText(call).contains(text);
}

// Screen units: (10, 50) lies at (100, 100), and 0.001 degrees are 100 units on both axes.
GeoRect calibration()
{
    return GeoRect{HVMakeGeoPoint(100, 100, 10, 50), HVMakeGeoPoint(1100, 1100, 10.01, 50.01)};
}

// ---- Distances to geo points ----

TEST(MRSectionDistances, DistanceToGeoPoint)
{
    auto section = lineSection(3);
    const NSRange all = section->allTrackPointsRange();
    struct Case
    {
        const char *what;
        GeoPoint point;
        double expected;
    };
    const GeoPoint overFirstSegment = geoPoint(10.0005, 50 + 10 * Metre);
    const GeoPoint beforeFirstPoint = geoPoint(9.9995, 50);
    const Case cases[] = {
        {"above a segment: the foot", overFirstSegment,
         GeoUtils::distanceBetweenGeoPoint(overFirstSegment, geoPoint(10.0005, 50))},
        {"on a track point", geoPoint(10.001, 50), 0},
        // The first point counts only through its segment, whose foot lies outside it here.
        {"beyond the first point: the second point", beforeFirstPoint,
         GeoUtils::distanceBetweenGeoPoint(beforeFirstPoint, geoPoint(10.001, 50))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_NEAR(section->accurateDistanceToGeoPoint(c.point, all), c.expected, 1e-6);
        EXPECT_NEAR(section->fastDistanceToGeoPoint(c.point, all), c.expected, 1e-6);
        EXPECT_NEAR(section->distanceToGeoPoint(c.point), c.expected, 1e-6);
    }
    EXPECT_NEAR(section->accurateDistanceToGeoPoint(overFirstSegment, all), 10, 0.01);

    // No segment in reach: an empty range, a range of one point, a section of one point.
    EXPECT_EQ(section->accurateDistanceToGeoPoint(overFirstSegment, NSMakeRange(0, 0)), NoDistance);
    EXPECT_EQ(section->fastDistanceToGeoPoint(overFirstSegment, NSMakeRange(0, 0)), NoDistance);
    EXPECT_EQ(section->accurateDistanceToGeoPoint(overFirstSegment, NSMakeRange(1, 1)), NoDistance);
    EXPECT_EQ(section->fastDistanceToGeoPoint(overFirstSegment, NSMakeRange(1, 1)), NoDistance);
    auto single = MRSection::initWithStartWayPoint(wayPointAt(10, 50));
    EXPECT_EQ(single->distanceToGeoPoint(overFirstSegment), NoDistance);
    EXPECT_EQ(single->fastDistanceToGeoPoint(overFirstSegment, single->allTrackPointsRange()), NoDistance);

    // A range covers only its own segments; its first point counts only through its segment.
    EXPECT_NEAR(section->accurateDistanceToGeoPoint(overFirstSegment, NSMakeRange(1, 2)),
                GeoUtils::distanceBetweenGeoPoint(overFirstSegment, geoPoint(10.002, 50)), 1e-6);
    EXPECT_NEAR(section->fastDistanceToGeoPoint(overFirstSegment, NSMakeRange(1, 2)),
                GeoUtils::distanceBetweenGeoPoint(overFirstSegment, geoPoint(10.002, 50)), 1e-6);
}

TEST(MRSectionDistances, FastDistanceNeverUndercutsTheAccurateOne)
{
    // A winding track at a high latitude, where planar degrees and metres disagree most.
    QList<CGPoint> positions;
    for (int i = 0; i < 60; ++i)
        positions.append({20 + 0.0005 * i, 65 + 0.0008 * std::sin(i * 0.7)});
    auto section = sectionThrough(positions);
    ASSERT_NE(section, nullptr);
    const NSRange all = section->allTrackPointsRange();
    // Planar squared degrees mis-order candidates here (a degree of longitude is less than half
    // a degree of latitude), so the fast answer is often a farther candidate, never a nearer one.
    for (int k = 0; k < 40; ++k) {
        const GeoPoint point = geoPoint(20 + 0.00075 * k, 65 + 0.0012 * std::cos(k * 1.3));
        const double accurate = section->accurateDistanceToGeoPoint(point, all);
        const double fast = section->fastDistanceToGeoPoint(point, all);
        EXPECT_GE(fast, accurate - 1e-9) << k;
        EXPECT_LT(fast, 1000) << k;
    }
}

// ---- Screen hit testing ----

TEST(MRSectionDistances, ScreenDistancesAndHits)
{
    auto section = lineSection(3); // screen (100, 100), (200, 100), (300, 100)
    const GeoRect calibrationRect = calibration();
    EXPECT_NEAR(section->distanceToScreenPoint({150, 105}, calibrationRect), 5, 1e-6);
    EXPECT_NEAR(section->distanceToScreenPoint({250, 97}, calibrationRect), 3, 1e-6);
    EXPECT_EQ(section->distanceToScreenPoint({90, 100}, calibrationRect), NoDistance);

    struct Case
    {
        const char *what;
        CGPoint click;
        CGPoint expected;
    };
    const Case cases[] = {
        {"on a segment: its foot", {150, 105}, {150, 100}},
        {"near a track point: the point", {198, 103}, {200, 100}},
        {"near the last point", {296, 100}, {300, 100}},
        {"too far", {150, 111}, HVNotFoundPoint},
        {"beyond the first point", {85, 100}, HVNotFoundPoint},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const CGPoint hit = section->hitByScreenPoint(c.click, calibrationRect);
        EXPECT_NEAR(hit.x, c.expected.x, 1e-3);
        EXPECT_NEAR(hit.y, c.expected.y, 1e-3);
    }

    EXPECT_EQ(section->indexOfTrackPointNearScreenPoint({195, 104}, calibrationRect), 1u);
    EXPECT_EQ(section->indexOfTrackPointNearScreenPoint({103, 100}, calibrationRect), 0u);
    // Halfway between two points is out of reach of both.
    EXPECT_EQ(section->indexOfTrackPointNearScreenPoint({150, 100}, calibrationRect), NSNotFound);
    // Two points within reach: the nearer one.
    auto dense = sectionThrough({{10, 50}, {10.00005, 50}, {10.0001, 50}}); // 5 units apart
    EXPECT_EQ(dense->indexOfTrackPointNearScreenPoint({109, 100}, calibrationRect), 2u);

    // Too few points.
    auto single = MRSection::initWithStartWayPoint(wayPointAt(10, 50));
    EXPECT_EQ(single->distanceToScreenPoint({100, 100}, calibrationRect), NoDistance);
    EXPECT_EQ(single->hitByScreenPoint({100, 100}, calibrationRect), HVNotFoundPoint);
    EXPECT_EQ(std::make_shared<MRSection>()->indexOfTrackPointNearScreenPoint({100, 100}, calibrationRect),
              NSNotFound);
}

TEST(MRSectionDistances, TheLastLegOfASectionBeingDrawnIsNotHit)
{
    auto drawing = MRSection::initWithStartWayPoint(wayPointAt(10, 50));
    drawing->setTrackPoints({pointAt(10, 50), pointAt(10.001, 50), pointAt(10.002, 50)});
    ASSERT_EQ(drawing->endWayPoint(), nullptr);
    const GeoRect calibrationRect = calibration();
    EXPECT_NEAR(drawing->hitByScreenPoint({150, 103}, calibrationRect).x, 150, 1e-3);
    EXPECT_EQ(drawing->hitByScreenPoint({250, 103}, calibrationRect), HVNotFoundPoint);

    // Closed, the same leg is hit.
    auto closed = lineSection(3);
    EXPECT_NEAR(closed->hitByScreenPoint({250, 103}, calibrationRect).x, 250, 1e-3);
}

// ---- Hit ranges ----

TEST(MRSectionDistances, HitRangeForGeoPoint)
{
    auto section = lineSection(5); // points 0 … 4 at longitudes 10 … 10.004
    struct Case
    {
        const char *what;
        GeoPoint point;
        double accuracy;
        NSRange range;
        std::uint64_t edge;
        std::uint64_t segment;
        double lon; // of the hit location
    };
    const Case cases[] = {
        {"at the start way point", geoPoint(10, 50), 10, {0, 1}, 0, NSNotFound, 10},
        {"at the end way point", geoPoint(10.004, 50), 10, {4, 1}, 4, NSNotFound, 10.004},
        {"inside a segment", geoPoint(10.0015, 50 + 5 * Metre), 10, {2, 1}, NSNotFound, 2, 10.0015},
        {"within the accuracy", geoPoint(10.0015, 50 + 9.5 * Metre), 10, {2, 1}, NSNotFound, 2, 10.0015},
        {"beyond the accuracy", geoPoint(10.0015, 50 + 9.5 * Metre), 9, {0, 0}, NSNotFound, NSNotFound, -366},
        {"off the track", geoPoint(10.002, 50.001), 10, {0, 0}, NSNotFound, NSNotFound, -366},
        // Within reach of track point 2: a point hit, and no segment hit on the leg after it.
        {"near a point and its legs", geoPoint(10.002, 50 + 3 * Metre), 10, {2, 1}, 2, NSNotFound, 10.002},
        // A wide accuracy covers a run of points; the nearest one locates it.
        {"a run of points", geoPoint(10.002, 50 + 3 * Metre), 100, {1, 3}, 2, NSNotFound, 10.002},
        {"the zero point", HVZeroGeoPoint, 10, {0, 0}, NSNotFound, NSNotFound, -366},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const GeoRange hit = section->hitRangeForGeoPoint(c.point, c.accuracy);
        EXPECT_EQ(hit.range, c.range);
        EXPECT_EQ(hit.edge, c.edge);
        EXPECT_EQ(hit.segment, c.segment);
        EXPECT_NEAR(hit.geoLocation.lon, c.lon, 1e-9);
        if (c.range.length == 0)
            EXPECT_EQ(hit, HVZeroGeoRange);
        else
            EXPECT_NEAR(hit.geoLocation.lat, 50, 1e-9);
    }

    EXPECT_EQ(section->hitRangeForGeoPoint(geoPoint(10.0015, 50), NSMakeRange(0, 0), 10), HVZeroGeoRange);
    EXPECT_TRUE(raisesWith([&] { section->hitRangeForGeoPoint(geoPoint(10, 50), NSMakeRange(3, 3), 10); },
                           QStringLiteral("#ensure failed for HVContainsRange([self allTrackPointsRange], checkRange)")));
    auto invalid = std::make_shared<MRSection>();
    EXPECT_TRUE(raisesWith([&] { invalid->hitRangeForGeoPoint(geoPoint(10, 50), 10); },
                           QStringLiteral("#ensure failed for [self valid]")));
}

TEST(MRSectionDistances, OnlyTheFirstRunOfHitsCounts)
{
    // Out east along latitude 50, back and then south through the query point a second time.
    auto section = sectionThrough({{10, 50}, {10.002, 50}, {10.002, 50.003}, {10.001, 50.003}, {10.001, 49.999}});
    const GeoPoint point = geoPoint(10.001, 50);
    const GeoRange first = section->hitRangeForGeoPoint(point, 10);
    EXPECT_EQ(first.range, NSMakeRange(1, 1));
    EXPECT_EQ(first.segment, 1u);

    // Searched from point 2 on, the second pass is found.
    const GeoRange second = section->hitRangeForGeoPoint(point, NSMakeRange(2, 3), 10);
    EXPECT_EQ(second.range, NSMakeRange(4, 1));
    EXPECT_EQ(second.segment, 4u);
    EXPECT_NEAR(second.geoLocation.lat, 50, 1e-9);
}

TEST(MRSectionDistances, HitRangeOnALongTrackMatchesAcrossRunsOfPoints)
{
    // Long enough to be searched run by run; hits at and across the edges of runs, in the short
    // last run and from a search that starts inside a run.
    auto section = lineSection(300); // point i at longitude 10 + 0.001 i
    struct Case
    {
        const char *what;
        GeoPoint point;
        std::size_t from;
        double accuracy;
        NSRange range;
        std::uint64_t edge;
        std::uint64_t segment;
    };
    const Case cases[] = {
        {"the leg ending a run's first point", geoPoint(10.0635, 50 + 5 * Metre), 0, 10, {64, 1}, NSNotFound, 64},
        {"a run's last point", geoPoint(10.063, 50 + 3 * Metre), 0, 10, {63, 1}, 63, NSNotFound},
        {"a run's first point", geoPoint(10.064, 50 + 3 * Metre), 0, 10, {64, 1}, 64, NSNotFound},
        {"points on both sides of a run's edge", geoPoint(10.064, 50 + 3 * Metre), 0, 100, {63, 3}, 64, NSNotFound},
        {"a leg in the short last run", geoPoint(10.2985, 50 + 5 * Metre), 0, 10, {299, 1}, NSNotFound, 299},
        {"from inside a run", geoPoint(10.2005, 50 + 5 * Metre), 70, 10, {201, 1}, NSNotFound, 201},
        {"off the track", geoPoint(10.15, 50 + 50 * Metre), 0, 10, {0, 0}, NSNotFound, NSNotFound},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const GeoRange hit = section->hitRangeForGeoPoint(c.point, HVMakeRangeWithAbsolute(c.from, 299), c.accuracy);
        EXPECT_EQ(hit.range, c.range);
        EXPECT_EQ(hit.edge, c.edge);
        EXPECT_EQ(hit.segment, c.segment);
    }

    // A point moved in place (and its track told, as editing does) is found where it went, after
    // its run was measured elsewhere.
    const GeoPoint away = geoPoint(10.1005, 50.01);
    EXPECT_EQ(section->hitRangeForGeoPoint(away, 10), HVZeroGeoRange);
    GeoPoint moved = section->trackPointAtIndex(100)->geoPosition();
    moved.lon = away.lon;
    moved.lat = away.lat;
    section->trackPointAtIndex(100)->setGeoPosition(moved);
    section->track()->flush();
    EXPECT_EQ(section->hitRangeForGeoPoint(away, 10).range, NSMakeRange(100, 1));
}

TEST(MRSectionDistances, BoundsOfTrackPointsMatchAcrossRunsOfPoints)
{
    // A zigzag long enough for whole runs of points, so that the extremes of a range come from
    // points inside runs, at their edges and in partial runs at either end of the range.
    QList<CGPoint> positions;
    for (int i = 0; i < 200; ++i)
        positions.append({10 + 0.001 * i + (i % 7 == 3 ? 0.0005 : 0), 50 + 0.0001 * double((i * 37) % 23)});
    auto section = sectionThrough(positions);
    const auto plainBounds = [&](NSRange range) {
        GeoRect bounds = HVZeroGeoRect;
        for (std::size_t i = range.location; i < NSMaxRange(range); ++i) {
            const GeoPoint p = section->trackPointAtIndex(i)->geoPosition();
            if (!HVIsValidWGSGeoPoint(p))
                return HVZeroGeoRect;
            const bool first = i == range.location;
            bounds.botLeft.lon = first ? p.lon : std::min(bounds.botLeft.lon, p.lon);
            bounds.botLeft.lat = first ? p.lat : std::min(bounds.botLeft.lat, p.lat);
            bounds.topRight.lon = first ? p.lon : std::max(bounds.topRight.lon, p.lon);
            bounds.topRight.lat = first ? p.lat : std::max(bounds.topRight.lat, p.lat);
        }
        return bounds;
    };
    const NSRange ranges[] = {{0, 200}, {0, 32}, {31, 2}, {5, 100}, {32, 64}, {33, 63}, {190, 10}, {64, 1}, {0, 0},
                              {192, 8}, {96, 104}};
    for (const NSRange &range : ranges) {
        SCOPED_TRACE(testing::Message() << range.location << " + " << range.length);
        const GeoRect bounds = section->boundsOfTrackPoints(range);
        const GeoRect expected = plainBounds(range);
        EXPECT_EQ(bounds.botLeft.lon, expected.botLeft.lon);
        EXPECT_EQ(bounds.botLeft.lat, expected.botLeft.lat);
        EXPECT_EQ(bounds.topRight.lon, expected.topRight.lon);
        EXPECT_EQ(bounds.topRight.lat, expected.topRight.lat);
    }
    const MRTrack::TrackPointRunBox all = section->track()->trackPointsBox();
    const GeoRect expected = plainBounds(NSMakeRange(0, 200));
    EXPECT_TRUE(all.usable);
    EXPECT_EQ(all.west, expected.botLeft.lon);
    EXPECT_EQ(all.south, expected.botLeft.lat);
    EXPECT_EQ(all.east, expected.topRight.lon);
    EXPECT_EQ(all.north, expected.topRight.lat);

    // A point without valid coordinates inside a whole run leaves the ranges holding it without
    // bounds, and those around it as they were.
    const auto hasNoBounds = [](const GeoRect &r) {
        return r.botLeft.lon == HVZeroGeoRect.botLeft.lon && r.botLeft.lat == HVZeroGeoRect.botLeft.lat
               && r.topRight.lon == HVZeroGeoRect.topRight.lon && r.topRight.lat == HVZeroGeoRect.topRight.lat;
    };
    GeoPoint broken = section->trackPointAtIndex(70)->geoPosition();
    broken.lat = 95;
    section->trackPointAtIndex(70)->setGeoPosition(broken);
    section->track()->flush();
    EXPECT_TRUE(hasNoBounds(section->boundsOfTrackPoints(NSMakeRange(0, 200))));
    EXPECT_TRUE(hasNoBounds(section->boundsOfTrackPoints(NSMakeRange(64, 32))));
    EXPECT_EQ(section->boundsOfTrackPoints(NSMakeRange(0, 64)).topRight.lon, plainBounds(NSMakeRange(0, 64)).topRight.lon);
    EXPECT_FALSE(hasNoBounds(section->boundsOfTrackPoints(NSMakeRange(96, 104))));
    EXPECT_FALSE(section->track()->trackPointsBox().usable);
}

TEST(MRSectionDistances, HitRangeOnAVeryLongTrackMatchesAcrossGroupsOfRuns)
{
    // Long enough to pass over whole groups of runs: hits at a group's edges, in the short last
    // group, from a search starting inside a group, and a second pass that only the first run of
    // hits may count.
    auto section = lineSection(3000); // point i at longitude 10 + 0.001 i
    const std::size_t group = MRTrack::TrackPointGroupLength;
    struct Case
    {
        const char *what;
        GeoPoint point;
        std::size_t from;
        NSRange range;
        std::uint64_t edge;
        std::uint64_t segment;
    };
    const Case cases[] = {
        {"a group's first point", geoPoint(10 + 0.001 * double(group), 50 + 3 * Metre), 0, {group, 1}, group, NSNotFound},
        {"the leg into a group", geoPoint(10 + 0.001 * (double(group) - 0.5), 50 + 5 * Metre), 0, {group, 1}, NSNotFound, group},
        {"a group's last point", geoPoint(10 + 0.001 * double(2 * group - 1), 50 + 3 * Metre), 0, {2 * group - 1, 1}, 2 * group - 1, NSNotFound},
        {"the short last group", geoPoint(10 + 0.001 * 2990, 50 + 3 * Metre), 0, {2990, 1}, 2990, NSNotFound},
        {"from inside a group", geoPoint(10 + 0.001 * 2500, 50 + 3 * Metre), 1500, {2500, 1}, 2500, NSNotFound},
        {"off the track", geoPoint(10 + 0.001 * 1500, 50 + 50 * Metre), 0, {0, 0}, NSNotFound, NSNotFound},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const GeoRange hit = section->hitRangeForGeoPoint(c.point, HVMakeRangeWithAbsolute(c.from, 2999), 10);
        EXPECT_EQ(hit.range, c.range);
        EXPECT_EQ(hit.edge, c.edge);
        EXPECT_EQ(hit.segment, c.segment);
    }
}

TEST(MRSectionDistances, HitRangeForTrackPointIndex)
{
    auto section = lineSection(6); // legs of about 71.5 m
    struct Case
    {
        std::size_t index;
        double accuracy;
        NSRange range;
    };
    const Case cases[] = {
        {2, 0, {2, 1}},    // no neighbour is closer than 0 m
        {2, 100, {1, 3}},  // one leg to each side
        {2, 1000, {1, 4}}, // never the section's ends around an inner point
        {0, 1000, {0, 5}}, // from an end, inwards only
        {5, 1000, {1, 5}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.index << " / " << c.accuracy);
        const GeoRange hit = section->hitRangeForTrackPointAtIndex(c.index, c.accuracy);
        EXPECT_EQ(hit.range, c.range);
        EXPECT_EQ(hit.edge, c.index);
        EXPECT_EQ(hit.segment, NSNotFound);
        EXPECT_NEAR(hit.geoLocation.lon, 10 + 0.001 * double(c.index), 1e-9);
    }
    EXPECT_TRUE(raisesWith([&] { section->hitRangeForTrackPointAtIndex(6, 10); },
                           QStringLiteral("#ensure failed for NSLocationInRange(index, [self allTrackPointsRange])")));
}

TEST(MRSectionDistances, ReversedGeoRange)
{
    auto section = lineSection(5); // last index 4, 4 segments
    const GeoRange pointHit = section->hitRangeForGeoPoint(geoPoint(10.001, 50 + 3 * Metre), 100);
    ASSERT_EQ(pointHit.range, NSMakeRange(0, 3));
    ASSERT_EQ(pointHit.edge, 1u);
    const GeoRange reversedPoint = section->reversedGeoRange(pointHit);
    EXPECT_EQ(reversedPoint.range, NSMakeRange(2, 3));
    EXPECT_EQ(reversedPoint.edge, 3u);
    EXPECT_EQ(reversedPoint.segment, NSNotFound);
    EXPECT_EQ(reversedPoint.geoLocation, pointHit.geoLocation);
    // The reversed section has the same point at the mirrored index.
    EXPECT_NEAR(section->sectionWithReverse()->trackPointAtIndex(reversedPoint.edge)->longitude(),
                pointHit.geoLocation.lon, 1e-9);

    // A hit on the last leg (from point 3 to 4) is a hit on the first leg (from 0 to 1) seen from
    // the end: the leg is still named by the point that ends it.
    const GeoRange segmentHit = section->hitRangeForGeoPoint(geoPoint(10.0035, 50), 10);
    ASSERT_EQ(segmentHit.segment, 4u);
    const GeoRange reversedSegment = section->reversedGeoRange(segmentHit);
    EXPECT_EQ(reversedSegment.range, NSMakeRange(1, 1));
    EXPECT_EQ(reversedSegment.segment, 1u);
    EXPECT_EQ(reversedSegment.edge, NSNotFound);
    EXPECT_NEAR(section->distanceOnPathForGeoRange(segmentHit)
                    + section->sectionWithReverse()->distanceOnPathForGeoRange(reversedSegment),
                section->distance(), 1e-6);

    // The same place, hit on the reversed section, gives the reversed range.
    auto reversed = section->sectionWithReverse();
    EXPECT_TRUE(HVIsEqualGeoRange(reversed->hitRangeForGeoPoint(geoPoint(10.001, 50 + 3 * Metre), 100), reversedPoint));
    EXPECT_TRUE(HVIsEqualGeoRange(reversed->hitRangeForGeoPoint(geoPoint(10.0035, 50), 10), reversedSegment));

    // Twice gives back the start.
    for (const GeoRange &hit : {pointHit, segmentHit})
        EXPECT_EQ(section->reversedGeoRange(section->reversedGeoRange(hit)), hit);

    EXPECT_EQ(section->reversedGeoRange(HVZeroGeoRange), HVZeroGeoRange);
    EXPECT_TRUE(raisesWith([&] { section->reversedGeoRange(HVMakeGeoRangeWithLocationAtIndex(geoPoint(10, 50), 5, true)); },
                           QStringLiteral("#ensure failed for firstRangeIndex <= lastIndex")));
    GeoRange tooLong = HVMakeGeoRangeWithLocationAtIndex(geoPoint(10, 50), 3, true);
    tooLong.range.length = 3;
    EXPECT_TRUE(raisesWith([&] { section->reversedGeoRange(tooLong); },
                           QStringLiteral("#ensure failed for lastRangeIndex <= lastIndex")));
}

// ---- Farthest points ----

TEST(MRSectionDistances, FarthestTrackPoint)
{
    auto line = lineSection(4);
    EXPECT_EQ(line->indexOfTrackPointWithMaxDistanceToWayPoint(line->startWayPoint().get()), 3u);
    EXPECT_EQ(line->indexOfTrackPointWithMaxDistanceToWayPoint(line->endWayPoint().get()), 0u);
    EXPECT_EQ(line->indexOfTrackPointWithMaxDistanceToWayPoint(wayPointAt(10.0021, 50).get()), 0u);
    // Every point at the way point: nothing lies farther than 0.
    auto single = MRSection::initWithStartWayPoint(wayPointAt(10, 50));
    EXPECT_EQ(single->indexOfTrackPointWithMaxDistanceToWayPoint(single->startWayPoint().get()), NSNotFound);

    // A bulge away from the straight line.
    auto bulge = sectionThrough({{10, 50}, {10.001, 50.0005}, {10.002, 50.0002}, {10.003, 50}});
    EXPECT_EQ(bulge->indexOfTrackPointWithMaxDistanceToSection(line.get()), 1u);
    EXPECT_EQ(line->indexOfTrackPointWithMaxDistanceToSection(bulge.get()), 1u);
    // A section without a segment measures no distance, and "no distance" never wins.
    EXPECT_EQ(bulge->indexOfTrackPointWithMaxDistanceToSection(single.get()), NSNotFound);

    EXPECT_TRUE(raisesWith([&] { line->indexOfTrackPointWithMaxDistanceToSection(nullptr); },
                           QStringLiteral("#ensure failed for other != nil")));
    EXPECT_TRUE(raisesWith([&] { line->indexOfTrackPointWithMaxDistanceToSection(line.get()); },
                           QStringLiteral("#ensure failed for self != other")));
    EXPECT_TRUE(raisesWith([&] { line->indexOfTrackPointWithMaxDistanceToWayPoint(nullptr); },
                           QStringLiteral("#ensure failed for wayPoint != nil")));
}

// The farthest point skips points that a nearby part of the other track already shows to be no
// farther than the best so far. Whatever the shapes, the answer must be the first point of the
// greatest distance as the other section measures it point by point.
TEST(MRSectionDistances, FarthestTrackPointFromSectionMatchesMeasuringEveryPoint)
{
    const auto plainFarthest = [](const MRSection &section, const MRSection &other) {
        std::size_t result = NSNotFound;
        double best = 0;
        for (std::size_t i = 0; i < section.trackPointCount(); ++i) {
            const double distance = other.distanceToGeoPoint(section.trackPointAtIndex(i)->geoPosition());
            if (distance > best && std::fabs(distance - NoDistance) >= 0.00001) {
                best = distance;
                result = i;
            }
        }
        return result;
    };
    // Points 0.0001 degrees (about 7 m) apart eastwards from (10, 50), each lifted by its offset.
    const auto along = [](const QList<double> &offsets) {
        QList<CGPoint> positions;
        for (qsizetype i = 0; i < offsets.size(); ++i)
            positions.append({10 + 0.0001 * double(i), 50 + offsets.at(i)});
        return sectionThrough(positions);
    };
    QList<double> wave, sawtooth, plateaus, randomWalk;
    std::uint32_t seed = 12345;
    double walk = 0;
    for (int i = 0; i < 400; ++i) {
        wave.append(0.00004 * std::sin(i * 0.05) * (1 + i / 100.0));
        sawtooth.append(0.00001 * (i % 37));
        // Equal greatest distances at several places: the first must win.
        plateaus.append(i % 50 < 10 ? 0.00003 : 0.00001);
        seed = seed * 1664525u + 1013904223u;
        walk += (double(seed >> 8) / double(1u << 24) - 0.5) * 0.00002;
        randomWalk.append(walk);
    }
    const auto straight = lineSection(5);
    // A track that runs out and back over itself: its nearest part jumps from one leg to the other.
    QList<CGPoint> outAndBack;
    for (int i = 0; i <= 200; ++i)
        outAndBack.append({10 + 0.00002 * i, 50 + 0.000001 * i});
    for (int i = 200; i >= 0; --i)
        outAndBack.append({10 + 0.00002 * i + 0.000003, 50 + 0.00002 + 0.000001 * i});
    const auto folded = sectionThrough(outAndBack);

    const QList<std::pair<const char *, std::pair<MRSectionPtr, MRSectionPtr>>> cases{
        {"wave against a line", {along(wave), straight}},
        {"line against a wave", {straight, along(wave)}},
        {"sawtooth against a wave", {along(sawtooth), along(wave)}},
        {"equal plateaus against a line", {along(plateaus), straight}},
        {"random walk against a sawtooth", {along(randomWalk), along(sawtooth)}},
        {"wave against a folded track", {along(wave), folded}},
        {"folded track against a random walk", {folded, along(randomWalk)}},
    };
    for (const auto &[name, sections] : cases) {
        const auto &[section, other] = sections;
        const std::size_t expected = plainFarthest(*section, *other);
        EXPECT_NE(expected, NSNotFound) << name;
        EXPECT_EQ(section->indexOfTrackPointWithMaxDistanceToSection(other.get()), expected) << name;
    }
}

// ---- Angles ----

TEST(MRSectionDistances, ArcToSectionAtTheirJunction)
{
    auto junction = wayPointAt(10, 50);
    auto east = MRSection::sectionWithTrackPoints({junction, pointAt(10.001, 50), pointAt(10.002, 50)});
    struct Case
    {
        const char *what;
        MRSectionPtr other;
        double expected;
    };
    const Case cases[] = {
        {"right angle to the left",
         MRSection::sectionWithTrackPoints({junction, pointAt(10, 50.001), pointAt(10, 50.002)}), 90},
        {"right angle to the right",
         MRSection::sectionWithTrackPoints({junction, pointAt(10, 49.999), pointAt(10, 49.998)}), 270},
        {"straight on", MRSection::sectionWithTrackPoints({junction, pointAt(9.999, 50), pointAt(9.998, 50)}), 180},
        {"turning back", MRSection::sectionWithTrackPoints({junction, pointAt(10.001, 50), pointAt(10.001, 50.001)}), 0},
        // Stored towards the junction: its first step away is the point before its end.
        {"arriving from the north",
         MRSection::sectionWithTrackPoints({pointAt(10, 50.002), pointAt(10, 50.001), junction}), 90},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NE(c.other, nullptr);
        EXPECT_NEAR(east->arcToSection(c.other.get()), c.expected, 1e-6);
    }

    // No angle: the same section, a circle, a loop.
    EXPECT_EQ(east->arcToSection(east.get()), 360);
    EXPECT_EQ(east->arcToSection(east->sectionWithReverse().get()), 360);
    auto loop = MRSection::sectionWithTrackPoints({junction, pointAt(10.001, 50.001), pointAt(9.999, 50.001), junction});
    EXPECT_EQ(east->arcToSection(loop.get()), 360);
    EXPECT_EQ(loop->arcToSection(east.get()), 360);

    auto apart = sectionThrough({{11, 51}, {11.001, 51}});
    EXPECT_TRUE(raisesWith([&] { east->arcToSection(apart.get()); },
                           QStringLiteral("no junction between sections: ")));
}

TEST(MRSectionDistances, ArcAtATrackPoint)
{
    struct Case
    {
        const char *what;
        CGPoint third;
        double expected;
    };
    // The angle is taken at the point before: straight on gives 180.
    const Case cases[] = {
        {"straight on", {10.002, 50}, 180},
        {"right angle", {10.001, 50.001}, 135},
        {"turning back", {9.999, 50}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto section = sectionThrough({{10, 50}, {10.001, 50}, c.third});
        EXPECT_NEAR(section->arcForTrackPointAtIndex(1), c.expected, 1e-6);
    }
    auto section = lineSection(3);
    EXPECT_TRUE(raisesWith([&] { section->arcForTrackPointAtIndex(0); }, QStringLiteral("invalid index for arc")));
    EXPECT_TRUE(raisesWith([&] { section->arcForTrackPointAtIndex(2); }, QStringLiteral("invalid index for arc")));
}

TEST(MRSectionDistances, ArcToBaseVectorAndPositionsFromAnEnd)
{
    auto section = sectionThrough({{10, 50}, {10.001, 50.001}, {10.003, 50.001}, {10.004, 50}});
    const auto start = section->startWayPoint();
    const auto end = section->endWayPoint();
    EXPECT_NEAR(section->geoPositionForTrackPointFollowingWayPoint(start, 1).lon, 10.001, 1e-9);
    EXPECT_NEAR(section->geoPositionForTrackPointFollowingWayPoint(end, 1).lon, 10.003, 1e-9);
    EXPECT_NEAR(section->geoPositionForTrackPointFollowingWayPoint(end, 3).lon, 10, 1e-9);
    EXPECT_EQ(section->geoPositionForTrackPointFollowingWayPoint(end, 4), HVZeroGeoPoint);
    EXPECT_EQ(section->geoPositionForTrackPointFollowingWayPoint(start, 4), HVZeroGeoPoint);

    // From each end towards its own neighbour.
    EXPECT_NEAR(section->arcToBaseVectorFromWayPoint(start),
                GeoUtils::angleToBaseBetweenGeoPoint(start->geoPosition(), geoPoint(10.001, 50.001)), 1e-9);
    EXPECT_NEAR(section->arcToBaseVectorFromWayPoint(end),
                GeoUtils::angleToBaseBetweenGeoPoint(end->geoPosition(), geoPoint(10.003, 50.001)), 1e-9);
    EXPECT_NE(section->arcToBaseVectorFromWayPoint(start), section->arcToBaseVectorFromWayPoint(end));
}

} // namespace MRSectionDistancesTestsFile
