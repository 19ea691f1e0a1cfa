#include "MRSection.h"
#include "MRSequence.h"
#include "ModelTestSupport.h"

#include "OutputCapture.h"

#include "Platform/Foundation/Exception.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>

namespace MRSectionSplittingTestsFile {

using modeltest::geoPoint;

constexpr double MetresPerDegree = 6378137.0 * std::numbers::pi / 180;
constexpr double Lat = 50;

// The position the metres north and east of (10, 50).
GeoPoint at(double north, double east = 0)
{
    return geoPoint(10 + east / (MetresPerDegree * std::cos(Lat * std::numbers::pi / 180)), Lat + north / MetresPerDegree);
}

// Metres north of (10, 50), rounded to a tenth, to compare tracks by a readable list.
double northOf(const MRTrackPoint &point)
{
    return std::round((point.latitude() - Lat) * MetresPerDegree * 10) / 10;
}

QList<double> norths(const MRSection &section)
{
    QList<double> result;
    for (const auto &point : section.trackPoints())
        result.append(northOf(*point));
    return result;
}

std::shared_ptr<MRWayPoint> wayPointAt(double north, double east = 0)
{
    return MRWayPoint::wayPointWithGeoPoint(at(north, east));
}

// A closed section through the (north, east) positions in metres, with new way points at its ends.
MRSectionPtr sectionThrough(const QList<std::pair<double, double>> &positions)
{
    MRTrack::TrackPoints points;
    for (const auto &[north, east] : positions)
        points.append(MRTrackPoint::trackPointWithGeoPosition(at(north, east)));
    return MRSection::sectionWithTrackPoints(points);
}

// A straight section northwards through the points, in metres north.
MRSectionPtr northwards(const QList<double> &norths)
{
    QList<std::pair<double, double>> positions;
    for (double north : norths)
        positions.append({north, 0});
    return sectionThrough(positions);
}

GeoRange pointHit(std::size_t first, std::size_t length, std::size_t edge, const GeoPoint &location)
{
    GeoRange range = HVMakeGeoRangeWithLocationAtIndex(location, edge, true);
    range.range = NSMakeRange(first, length);
    return range;
}

GeoRange segmentHit(std::size_t first, std::size_t length, std::size_t segment, const GeoPoint &location)
{
    GeoRange range = HVMakeGeoRangeWithLocationAtIndex(location, segment, false);
    range.range = NSMakeRange(first, length);
    return range;
}

// ---- Which hit ranges allow a split ----

TEST(MRSectionSplitting, CanSplitWithHitRange)
{
    const auto section = northwards({0, 100, 200, 300, 400});
    const GeoPoint somewhere = at(150);
    const struct
    {
        const char *what;
        GeoRange range;
        bool expected;
    } cases[] = {
        {"empty range", HVZeroGeoRange, false},
        {"point hit on the first point", pointHit(0, 1, 0, somewhere), false},
        {"segment hit starting at index 0", segmentHit(0, 2, 1, somewhere), false},
        {"point hit inside", pointHit(2, 1, 2, somewhere), true},
        {"point hit over two inner points", pointHit(1, 2, 2, somewhere), true},
        {"point hit reaching the last point", pointHit(3, 2, 3, somewhere), false},
        {"point hit on the last point", pointHit(4, 1, 4, somewhere), false},
        {"segment hit on the last segment", segmentHit(4, 1, 4, somewhere), true},
        {"segment hit over the last two points", segmentHit(3, 2, 4, somewhere), true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(section->canSplitWithHitRange(c.range), c.expected) << c.what;

    // A hit beyond the track is a caller's error.
    EXPECT_TRUE(modeltest::failureText([&] { section->canSplitWithHitRange(pointHit(4, 3, 4, somewhere)); })
                    .contains("#ensure failed for HVContainsRange([self allTrackPointsRange], geoRange.range)"));
}

// ---- The two parts of a split ----

TEST(MRSectionSplitting, PartsOfTheSplitByHitKind)
{
    const struct
    {
        const char *what;
        GeoRange range;
        double wayPointNorth;
        QList<double> left;
        QList<double> right;
    } cases[] = {
        {"point hit: the hit point is replaced", pointHit(2, 1, 2, at(200)), 200, {0, 100, 200}, {200, 300, 400}},
        {"point hit over two points: both are replaced", pointHit(1, 2, 2, at(200)), 200, {0, 200}, {200, 300, 400}},
        {"segment hit: the point ending the segment stays right", segmentHit(2, 1, 2, at(150)), 150,
         {0, 100, 150}, {150, 200, 300, 400}},
        {"segment hit on the last segment", segmentHit(4, 1, 4, at(350)), 350, {0, 100, 200, 300, 350}, {350, 400}},
    };
    for (const auto &c : cases) {
        const auto section = northwards({0, 100, 200, 300, 400});
        section->setComment(QStringLiteral("along the river"));
        section->setRating(4);
        section->setAccuracy(3);
        const auto before = norths(*section);
        const auto wayPoint = wayPointAt(c.wayPointNorth);

        const auto sequence = section->splitAtWayPoint(wayPoint, c.range);
        ASSERT_TRUE(sequence) << c.what;
        ASSERT_EQ(sequence->count(), 2u) << c.what;
        const auto left = sequence->sectionAtIndex(0);
        const auto right = sequence->sectionAtIndex(1);
        EXPECT_EQ(norths(*left), c.left) << c.what;
        EXPECT_EQ(norths(*right), c.right) << c.what;
        EXPECT_EQ(sequence->start(), section->startWayPoint()) << c.what;
        EXPECT_EQ(left->startWayPoint(), section->startWayPoint()) << c.what;
        EXPECT_EQ(left->endWayPoint(), wayPoint) << c.what;
        EXPECT_EQ(right->startWayPoint(), wayPoint) << c.what;
        EXPECT_EQ(right->endWayPoint(), section->endWayPoint()) << c.what;
        for (const auto &part : {left, right}) {
            EXPECT_TRUE(part->validateForConsistencyWithError(nullptr)) << c.what;
            EXPECT_EQ(part->comment(), QStringLiteral("along the river")) << c.what;
            EXPECT_EQ(part->rating(), 4) << c.what;
            EXPECT_EQ(part->accuracy(), 3) << c.what;
            EXPECT_NE(part->identifier(), section->identifier()) << c.what;
        }
        // The section itself is left as it was.
        EXPECT_EQ(norths(*section), before) << c.what;
        EXPECT_NE(left->trackPointAtIndex(1), section->trackPointAtIndex(1)) << c.what;
    }
}

TEST(MRSectionSplitting, AHitRangeOfNeitherKindIsAnError)
{
    const auto section = northwards({0, 100, 200, 300, 400});
    GeoRange range = pointHit(2, 1, 2, at(200));
    range.edge = NSNotFound;
    EXPECT_TRUE(modeltest::failureText([&] { section->primitiveSplitAtWayPoint(wayPointAt(200), range); })
                    .contains("#ensure failed for 0"));
}

TEST(MRSectionSplitting, NoSplitThatLeavesOnlyTheSectionsOwnEnd)
{
    const auto section = northwards({0, 100, 200, 300, 400});
    const auto &start = section->startWayPoint();
    const auto &end = section->endWayPoint();
    // Only the first point would remain on the left, and it is the split way point itself.
    EXPECT_FALSE(section->primitiveSplitAtWayPoint(start, pointHit(1, 1, 1, at(100))));
    EXPECT_TRUE(section->primitiveSplitAtWayPoint(wayPointAt(100), pointHit(1, 1, 1, at(100))));
    // Only the last point would remain on the right.
    EXPECT_FALSE(section->primitiveSplitAtWayPoint(end, pointHit(3, 1, 3, at(300))));
    EXPECT_FALSE(section->primitiveSplitAtWayPoint(end, segmentHit(4, 1, 4, at(400))));
    EXPECT_TRUE(section->primitiveSplitAtWayPoint(wayPointAt(350), segmentHit(4, 1, 4, at(350))));
    EXPECT_FALSE(section->primitiveSplitAtWayPoint(nullptr, pointHit(2, 1, 2, at(200))));
}

TEST(MRSectionSplitting, TheLengthLimitOfTwentyFiveMetres)
{
    // The second point is 20 m from the start: a split there leaves a 20 m part.
    const auto section = northwards({0, 20, 200, 300});
    const GeoRange hit = pointHit(1, 1, 1, at(20));
    EXPECT_TRUE(section->primitiveSplitAtWayPoint(wayPointAt(20), hit));
    EXPECT_FALSE(section->splitAtWayPoint(wayPointAt(20), hit));
    // The split at a track point has no such limit.
    const auto sequence = section->splitAtTrackPointIndex(1);
    ASSERT_TRUE(sequence);
    EXPECT_NEAR(sequence->sectionAtIndex(0)->distance(), 20, 0.1);
    // 30 m is enough.
    EXPECT_TRUE(northwards({0, 30, 200, 300})->splitAtWayPoint(wayPointAt(30), hit));
}

TEST(MRSectionSplitting, SplitAtTrackPointIndex)
{
    const auto section = northwards({0, 100, 200, 300, 400});
    const auto sequence = section->splitAtTrackPointIndex(2);
    ASSERT_TRUE(sequence);
    const auto wayPoint = sequence->sectionAtIndex(0)->endWayPoint();
    ASSERT_TRUE(wayPoint);
    // A new way point at the track point's place.
    EXPECT_NE(static_cast<MRTrackPoint *>(wayPoint.get()), section->trackPointAtIndex(2).get());
    EXPECT_EQ(northOf(*wayPoint), 200);
    EXPECT_EQ(norths(*sequence->sectionAtIndex(0)), (QList<double>{0, 100, 200}));
    EXPECT_EQ(norths(*sequence->sectionAtIndex(1)), (QList<double>{200, 300, 400}));

    for (std::size_t refused : {std::size_t(0), std::size_t(4), std::size_t(5), NSNotFound})
        EXPECT_FALSE(section->splitAtTrackPointIndex(refused)) << refused;
}

// ---- Split tests with an accuracy ----

TEST(MRSectionSplitting, CanSplitAtTrackPointIndexWithAccuracy)
{
    // Five points: indexes 0 and 1 lie in the first half.
    const auto section = northwards({0, 10, 20, 30, 400});
    const struct
    {
        std::size_t index;
        double accuracy;
        bool expected;
    } cases[] = {
        {1, 5, true},    // 10 m before, 390 m after
        {1, 10.5, false}, // too near the start
        {2, 5, true},    // second half: the 20 m to the start are not looked at
        {2, 50, true},
        {3, 50, true},   // 30 m to the start, ignored
        {3, 369, true},
        {3, 371, false}, // 370 m to the end
        {4, 1, false},   // nothing after the last point
    };
    for (const auto &c : cases)
        EXPECT_EQ(section->canSplitAtTrackPointIndex(c.index, c.accuracy), c.expected)
            << c.index << " within " << c.accuracy;
}

TEST(MRSectionSplitting, CanSplitWithHitRangeWithAccuracy)
{
    const auto section = northwards({0, 100, 200, 300, 400});
    const struct
    {
        const char *what;
        GeoRange range;
        double accuracy;
        bool expected;
    } cases[] = {
        {"segment hit 150 m from the start", segmentHit(2, 1, 2, at(150)), 149, true},
        {"segment hit nearer the start than the accuracy", segmentHit(2, 1, 2, at(150)), 151, false},
        {"segment hit 50 m before the end", segmentHit(4, 1, 4, at(350)), 40, true},
        {"segment hit nearer the end than the accuracy", segmentHit(4, 1, 4, at(350)), 60, false},
        {"point hit at 100 m, 200 m after its range", pointHit(1, 2, 1, at(100)), 99, true},
        {"point hit nearer the start than the accuracy", pointHit(1, 2, 1, at(100)), 101, false},
        {"point hit whose range ends 100 m before the end", pointHit(2, 2, 3, at(300)), 99, true},
        {"point hit whose range ends nearer the end", pointHit(2, 2, 3, at(300)), 101, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(section->canSplitWithHitRange(c.range, c.accuracy), c.expected) << c.what;

    EXPECT_TRUE(modeltest::failureText([&] { section->canSplitWithHitRange(HVZeroGeoRange, 10); })
                    .contains("#ensure failed for HVIsEmptyGeoRange(geoRange) == 0"));
}

TEST(MRSectionSplitting, CanSplitAtGeoPoint)
{
    const auto section = northwards({0, 100, 200, 300, 400});
    EXPECT_TRUE(section->canSplitAtGeoPoint(at(150, 5)));
    EXPECT_TRUE(section->canSplitAtGeoPoint(at(200, 5)));
    // Beyond the 10 m accuracy, unless a larger one is given.
    EXPECT_FALSE(section->canSplitAtGeoPoint(at(150, 30)));
    EXPECT_TRUE(section->canSplitAtGeoPoint(at(150, 30), 40));
    // At the ends.
    EXPECT_FALSE(section->canSplitAtGeoPoint(at(2, 2)));
    EXPECT_FALSE(section->canSplitAtGeoPoint(at(399, 2)));

    // A section shorter than 50 m is never split at a point.
    const auto shortSection = northwards({0, 20, 45});
    EXPECT_FALSE(shortSection->canSplitAtGeoPoint(at(20)));
    EXPECT_FALSE(shortSection->canSplitAtGeoPoint(at(20), 5));
    EXPECT_TRUE(northwards({0, 20, 55})->canSplitAtGeoPoint(at(20), 5));
}

// ---- Splitting where a way point lies on the track ----

TEST(MRSectionSplitting, SplitAtWayPointFindsItWithinItsPerimeter)
{
    const auto section = northwards({0, 100, 200, 300, 400});
    const auto near = wayPointAt(150, 15);
    const auto sequence = section->splitAtWayPoint(near);
    ASSERT_TRUE(sequence);
    EXPECT_EQ(sequence->sectionAtIndex(0)->endWayPoint(), near);
    EXPECT_EQ(norths(*sequence->sectionAtIndex(1)), (QList<double>{150, 200, 300, 400}));

    // 30 m off the track is beyond the default perimeter of 20 m, but not beyond 40 m.
    const auto far = wayPointAt(150, 30);
    EXPECT_FALSE(section->splitAtWayPoint(far));
    far->setPerimeter(40);
    EXPECT_TRUE(section->splitAtWayPoint(far));

    // Only the given range of the track is searched.
    EXPECT_FALSE(section->splitAtWayPoint(near, NSMakeRange(2, 3)));
    EXPECT_TRUE(section->splitAtWayPoint(near, NSMakeRange(1, 2)));
}

TEST(MRSectionSplitting, ATrackPassingTheWayPointTwice)
{
    // North 300 m, 15 m east, back south along the first leg and on east.
    const auto section = sectionThrough({{0, 0}, {300, 0}, {300, 15}, {0, 15}, {0, 200}});

    // The first pass from the start wins.
    const auto between = wayPointAt(150, 7);
    const auto first = section->splitAtWayPoint(between);
    ASSERT_TRUE(first);
    EXPECT_NEAR(first->sectionAtIndex(0)->distance(), 150, 1);

    // Near the start the first pass covers the first point and allows no split: the way back is
    // taken.
    const auto nearStart = wayPointAt(10, 0);
    const auto second = section->splitAtWayPoint(nearStart);
    ASSERT_TRUE(second);
    EXPECT_GT(second->sectionAtIndex(0)->distance(), 550);
    EXPECT_EQ(second->sectionAtIndex(0)->endWayPoint(), nearStart);
}

TEST(MRSectionSplitting, TheFirstAllowedPassDecidesEvenWhenItsSplitFails)
{
    // The way point lies 5 m from the second point, 20 m from the start, and 10 m from the way
    // back further on.
    const auto section = sectionThrough({{0, 0}, {20, 0}, {300, 0}, {300, 15}, {0, 15}, {0, 200}});
    const auto wayPoint = wayPointAt(20, 5);
    // The first pass would leave a part of about 20 m: no split, and no search further on.
    EXPECT_FALSE(section->splitAtWayPoint(wayPoint));
    // Past the first pass the way back would have worked.
    const auto later = section->splitAtWayPoint(wayPoint, NSMakeRange(2, 4));
    ASSERT_TRUE(later);
    EXPECT_GT(later->sectionAtIndex(0)->distance(), 550);
}

TEST(MRSectionSplitting, ADegenerateLoopIsNotSplit)
{
    const auto loop = northwards({0, 15, 30});
    loop->setEndWayPoint(loop->startWayPoint());
    ASSERT_TRUE(loop->shouldCollapse());
    OutputCapture capture;
    const auto sequence = loop->splitAtWayPoint(wayPointAt(15));
    const QByteArray err = capture.standardError();
    EXPECT_FALSE(sequence);
    EXPECT_TRUE(err.contains("ignore for shouldCollapse: ")) << err.toStdString();
}

// ---- Reading a split result ----

TEST(MRSectionSplitting, SectionFromSplitResult)
{
    const auto first = northwards({0, 100, 200, 300})->splitAtTrackPointIndex(1);
    const auto second = northwards({0, 100, 200, 300})->splitAtTrackPointIndex(2);
    const MRSection::SplitResult result{first, second};
    EXPECT_EQ(MRSection::sectionFromSplitResult(result, 0, 1), first->sectionAtIndex(1));
    EXPECT_EQ(MRSection::sectionFromSplitResult(result, 1, 0), second->sectionAtIndex(0));

    EXPECT_TRUE(modeltest::failureText([&] { MRSection::sectionFromSplitResult(result, 2, 0); })
                    .contains("#ensure failed for splitResult && [splitResult count] > q"));
    EXPECT_TRUE(modeltest::failureText([&] { MRSection::sectionFromSplitResult(result, 1, 2); })
                    .contains("#ensure failed for section != nil"));
    EXPECT_TRUE(modeltest::failureText([&] { MRSection::sectionFromSplitResult({nullptr}, 0, 0); })
                    .contains("#ensure failed for sequence != nil"));
}

} // namespace MRSectionSplittingTestsFile
