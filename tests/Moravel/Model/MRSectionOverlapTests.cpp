/*
 * Builds short tracks from metre offsets around one fixed place and checks how MRSection finds,
 * cuts and averages the stretches that two tracks, or two parts of one track, have in common. The
 * helpers turn (north, east) pairs into sections and read positions back as metres, so expected
 * values can be worked out by hand. A cut between two sections gives an empty list or two
 * sequences, the receiver's first and the argument's second; a section cut along itself gives one
 * sequence or null. Way points are compared by pointer, which shows whether both results join at
 * the same object.
 */
#include "MRSection.h"
#include "MRSequence.h"
#include "ModelTestSupport.h"

#include "Platform/Foundation/Exception.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>

namespace MRSectionOverlapTestsFile {

using modeltest::geoPoint;

// Length of one degree of latitude on a sphere of this radius, about 111319 m; 100 m north is thus
// about 0.0009 degrees.
constexpr double MetresPerDegree = 6378137.0 * std::numbers::pi / 180;
constexpr double Lat = 50;
// A degree of longitude shrinks with the cosine of the latitude, here to about 71555 m. The factor
// of latitude 50 serves for points further north too; 1000 m up it is off by about 0.02 %, or 6 cm
// over 300 m. It cancels when a position is read back with eastOf, so only distances measured by
// the sections see the difference.
const double MetresPerDegreeEast = MetresPerDegree * std::cos(Lat * std::numbers::pi / 180);

// The position the metres north and east of (10, 50).
GeoPoint at(double north, double east = 0, double alt = 0)
{
    // geoPoint takes the longitude first, while the tests write north before east, so the order is
    // swapped here. at(200, 8) becomes longitude 10 + 8 / 71555 and latitude 50 + 200 / 111319.
    return geoPoint(10 + east / MetresPerDegreeEast, Lat + north / MetresPerDegree, alt);
}

// Undoes the northward part of at with the same constants. The way there and back goes through
// degrees and rounds, so results are compared with a tolerance and not for equality.
double northOf(const GeoPoint &p)
{
    return (p.lat - Lat) * MetresPerDegree;
}

double eastOf(const GeoPoint &p)
{
    return (p.lon - 10) * MetresPerDegreeEast;
}

// A closed section through the (north, east) positions in metres; its ends are the way points
// given, or new ones.
MRSectionPtr sectionThrough(const QList<std::pair<double, double>> &positions,
                            const std::shared_ptr<MRWayPoint> &start = nullptr,
                            const std::shared_ptr<MRWayPoint> &end = nullptr)
{
    MRTrack::TrackPoints points;
    for (const auto &[north, east] : positions)
        points.append(MRTrackPoint::trackPointWithGeoPosition(at(north, east)));
    // The given way point replaces the first point together with its position, so the first pair
    // of the list is dropped: northLine(0, 1000, 3) with the way points of the line at 0 m starts
    // at 0 m east, not at 3. Two sections holding the same way points at both ends count as
    // parallel. The list must not be empty here, since first() and last() need an element.
    if (start)
        points.first() = start;
    if (end)
        points.last() = end;
    return MRSection::sectionWithTrackPoints(points);
}

// Northwards along the line 0 m east (or the given offset), a point every 100 m.
QList<std::pair<double, double>> northLine(double from, double to, double east = 0)
{
    QList<std::pair<double, double>> positions;
    // The sign of the step follows the direction. Both limits are included if they lie whole
    // hundreds apart: 0 to 1000 gives 11 points, 1000 to 0 the same ones backwards, while 0 to 250
    // would stop at 200. Equal limits give one point. Sums of hundreds are exact in double, so the
    // last comparison does not miss the end.
    const double step = from < to ? 100 : -100;
    for (double north = from; from < to ? north <= to : north >= to; north += step)
        positions.append({north, east});
    return positions;
}

// The way points of a sequence in walking order.
QList<std::shared_ptr<MRWayPoint>> wayPointsOf(const MRSequence &sequence)
{
    return sequence.arrangedWayPoints();
}

// ---- Finding the common stretch ----

TEST(MRSectionOverlap, HitIndexesOnAnotherSection)
{
    const auto line = sectionThrough(northLine(0, 1000));
    // From the west onto the line at 300 m, along it (3 m east) to 700 m, then away east.
    const auto joining = sectionThrough({{300, -300}, {300, -200}, {300, -100}, {300, 3}, {400, 3}, {500, 3},
                                         {600, 3}, {700, 3}, {700, 100}, {700, 200}, {700, 300}});
    const NSRange all = joining->allTrackPointsRange();
    const NSRange lineAll = line->allTrackPointsRange();
    // More than one index of the run would do as its middle, so the result is only bounded by the
    // first and last index that lie along the line.
    const std::size_t middle = joining->middleHitIndexOnSection(line.get(), all, lineAll, 10);
    EXPECT_GE(middle, 3u);
    EXPECT_LE(middle, 7u);
    // Indexes 3 to 7 are the points at 300 to 700 m, 3 m beside the line; index 2 lies 100 m west
    // of it and index 8 100 m east. NSMakeRange takes a start and a length, hence (3, 5).
    EXPECT_EQ(joining->hitIndexRangeOnSection(line.get(), all, lineAll, 10), NSMakeRange(3, 5));
    // Restricted ranges on either side.
    EXPECT_EQ(joining->hitIndexRangeOnSection(line.get(), NSMakeRange(5, 6), lineAll, 10), NSMakeRange(5, 3));
    // The first five points of the line end at 400 m. A hit needs a partner inside the other's
    // range as well, so only the points at 300 and 400 m remain.
    EXPECT_EQ(joining->hitIndexRangeOnSection(line.get(), all, NSMakeRange(0, 5), 10), NSMakeRange(3, 2));
    // Nothing in reach.
    EXPECT_EQ(joining->middleHitIndexOnSection(line.get(), NSMakeRange(0, 3), lineAll, 10), NSNotFound);
    // A miss is told in two ways, as NSNotFound for the single index and as the zero range here,
    // and a caller has to test for the form that belongs to the method.
    EXPECT_EQ(joining->hitIndexRangeOnSection(line.get(), NSMakeRange(0, 3), lineAll, 10), HVZeroRange);
    // The message is matched by the bracket spelling of its condition, as in the other failure
    // checks below. Rewording a condition breaks these tests even when the behaviour stays the
    // same.
    EXPECT_TRUE(modeltest::failureText([&] { joining->middleHitIndexOnSection(nullptr, all, lineAll, 10); })
                    .contains("#ensure failed for other != nil"));
}

// ---- The shared way point ----

TEST(MRSectionOverlap, TheSharedWayPointIsTheWeightedMean)
{
    // An altitude of 0 counts as unknown and stays out of the mean; the other one is then taken
    // whole, whatever its weight. A plain weighted mean would give 187.5 in the first case and 25
    // in the second. With both known it is (100 * 1 + 300 * 3) / 4 = 250, and with neither it
    // stays 0.
    const struct
    {
        double ownAltitude;
        double otherAltitude;
        double expectedAltitude;
    } cases[] = {{0, 250, 250}, {100, 0, 100}, {100, 300, 250}, {0, 0, 0}};
    for (const auto &c : cases) {
        // This section northwards, its third point at 200 m of weight 1; the other eastwards
        // through 8 m east of it, hit there with weight 3.
        const auto section = sectionThrough(northLine(0, 400));
        // This is a local copy, so the altitude reaches the track point only through
        // setGeoPosition below.
        GeoPoint own = section->trackPointAtIndex(2)->geoPosition();
        own.alt = c.ownAltitude;
        section->trackPointAtIndex(2)->setGeoPosition(own);
        const auto other = sectionThrough({{200, -200}, {200, -100}, {200, 8}, {200, 100}, {200, 200}});
        // Weight and altitude of the hit come from the location handed over, not from the other's
        // point at index 2: that point was made with altitude 0, so an expected 250 can only stem
        // from here.
        GeoPoint hitLocation = at(200, 8, c.otherAltitude);
        hitLocation.weightCount = 3;
        const GeoRange otherHit = HVMakeGeoRangeWithLocationAtIndex(hitLocation, 2, true);

        // Asked first because splitWithSection answers a refused cut with an empty list; this
        // tells a refusal apart from a wrong result.
        ASSERT_TRUE(section->canSplitWithSection(other.get(), 2, otherHit));
        const auto result = section->splitWithSection(other, 2, otherHit);
        ASSERT_EQ(result.size(), 2);
        const auto shared = result.at(0)->sectionAtIndex(0)->endWayPoint();
        EXPECT_EQ(result.at(1)->sectionAtIndex(0)->endWayPoint(), shared);
        EXPECT_EQ(result.at(0)->start(), section->startWayPoint());
        EXPECT_EQ(result.at(1)->start(), other->startWayPoint());
        // A quarter of the way from the heavier place, weight 4.
        const GeoPoint position = shared->geoPosition();
        // (0 * 1 + 8 * 3) / 4 = 6 m east, while both places lie at 200 m north. The weights add up
        // to 1 + 3 = 4, so the shared point carries the weight of both places.
        EXPECT_NEAR(eastOf(position), 6, 0.01);
        EXPECT_NEAR(northOf(position), 200, 0.01);
        EXPECT_EQ(position.weightCount, 4u);
        EXPECT_NEAR(position.alt, c.expectedAltitude, 1e-9) << c.ownAltitude << " and " << c.otherAltitude;
    }
}

// The distance counts from the cut to both ends of both sections, and one short side is enough to
// refuse. The first pair passes with 200 m on either side of this section's cut and 208 m and 192
// m on the other's.
TEST(MRSectionOverlap, CanSplitWithSectionNeedsFiftyMetresOnEverySide)
{
    const auto section = sectionThrough(northLine(0, 400));
    const auto other = sectionThrough({{200, -200}, {200, -100}, {200, 8}, {200, 100}, {200, 200}});
    const GeoRange inside = HVMakeGeoRangeWithLocationAtIndex(at(200, 8), 2, true);
    EXPECT_TRUE(section->canSplitWithSection(other.get(), 2, inside));
    // A zero range is answered with false and raises no failure.
    EXPECT_FALSE(section->canSplitWithSection(other.get(), 2, HVZeroGeoRange));
    // This section's point 40 m from its start; the other's hit 32 m before its end.
    const auto nearStart = sectionThrough({{0, 0}, {40, 0}, {200, 0}, {300, 0}, {400, 0}});
    EXPECT_FALSE(nearStart->canSplitWithSection(other.get(), 1, inside));
    // splitWithSection keeps the same limit itself and returns an empty list, so a refused cut
    // does not yield a sequence for just one of the two sections.
    EXPECT_TRUE(nearStart->splitWithSection(other, 1, inside).isEmpty());
    const auto shortOther = sectionThrough({{200, -200}, {200, -100}, {200, 8}, {200, 40}});
    EXPECT_FALSE(section->canSplitWithSection(shortOther.get(), 2, inside));
    EXPECT_TRUE(section->splitWithSection(shortOther, 2, inside).isEmpty());
    // Index 5 is one past the last of the five points. A cut too near an end is an ordinary
    // refusal, but an index outside the section breaks a precondition and raises.
    EXPECT_TRUE(modeltest::failureText([&] { section->canSplitWithSection(other.get(), 5, inside); })
                    .contains("#ensure failed for NSLocationInRange(index, [self allTrackPointsRange])"));
}

// ---- Cutting two sections at their common stretch ----

TEST(MRSectionOverlap, CutAtBothEndsOrOne)
{
    // A cut at both ends puts a section of its own between the cuts, so the stretch must be long
    // enough on both tracks. Each leg of the zigzag is sqrt(10 * 10 + 10 * 10) = 14.1 m long and
    // four make 57 m, yet this section covers only 300 to 340 m meanwhile. The shorter of the two
    // lengths decides, and one cut remains.
    const struct
    {
        const char *what;
        QList<std::pair<double, double>> stretch;
        std::size_t sections;
    } cases[] = {
        {"400 m in common: both ends", {{300, 3}, {400, 3}, {500, 3}, {600, 3}, {700, 3}}, 3},
        {"40 m in common: one end", {{300, 3}, {340, 3}}, 2},
        {"57 m along the other but 40 m along this one: one end",
         {{300, 5}, {310, -5}, {320, 5}, {330, -5}, {340, 5}},
         2},
    };
    for (const auto &c : cases) {
        const auto section = sectionThrough(northLine(0, 1000));
        QList<std::pair<double, double>> positions{{300, -300}, {300, -200}, {300, -100}};
        positions.append(c.stretch);
        // The other turns off east at the height of its last point in the stretch and is 100 m
        // away at its next point, so the run of hits ends with the stretch.
        const double leaving = c.stretch.last().first;
        positions.append({{leaving, 100}, {leaving, 200}, {leaving, 300}});
        const auto other = sectionThrough(positions);

        const auto result = section->splitAtOverlapWithSection(other);
        ASSERT_EQ(result.size(), 2) << c.what;
        const auto &own = result.at(0);
        const auto &theirs = result.at(1);
        EXPECT_EQ(own->count(), c.sections) << c.what;
        EXPECT_EQ(theirs->count(), c.sections) << c.what;
        EXPECT_EQ(own->start(), section->startWayPoint()) << c.what;
        EXPECT_EQ(own->end(), section->endWayPoint()) << c.what;
        EXPECT_EQ(theirs->start(), other->startWayPoint()) << c.what;
        EXPECT_EQ(theirs->end(), other->endWayPoint()) << c.what;
        // The new way points are shared.
        const auto ownWayPoints = wayPointsOf(*own);
        const auto theirWayPoints = wayPointsOf(*theirs);
        // A sequence of n sections has n + 1 way points. Index 0 and index n are the tracks' own
        // ends, which differ, so only 1 to n - 1 are compared: two for three sections, one for
        // two.
        for (std::size_t k = 1; k < c.sections; ++k)
            EXPECT_EQ(ownWayPoints.at(qsizetype(k)), theirWayPoints.at(qsizetype(k))) << c.what;
        // The first cut lies at the start of the other's run, where it meets this section.
        EXPECT_NEAR(northOf(ownWayPoints.at(1)->geoPosition()), 300, 1) << c.what;
        if (c.sections == 3) {
            EXPECT_NEAR(northOf(ownWayPoints.at(2)->geoPosition()), 700, 1) << c.what;
            // The middle parts have both way points in common and so count as parallel, which
            // intermediateSectionWithSection needs in order to average them.
            EXPECT_TRUE(own->sectionAtIndex(1)->isParallelWith(theirs->sectionAtIndex(1).get())) << c.what;
        }
        // Neither input changed.
        EXPECT_EQ(section->trackPointCount(), 11u) << c.what;
        EXPECT_EQ(other->trackPointCount(), std::size_t(positions.size())) << c.what;
    }
}

TEST(MRSectionOverlap, SectionsOverlappingInOppositeDirections)
{
    // This section runs south; the other joins it at 300 m and runs north along it to 700 m.
    const auto section = sectionThrough(northLine(1000, 0));
    const auto other = sectionThrough({{300, -300}, {300, -200}, {300, -100}, {300, 3}, {400, 3}, {500, 3}, {600, 3},
                                       {700, 3}, {700, 100}, {700, 200}, {700, 300}});
    const auto result = section->splitAtOverlapWithSection(other);
    ASSERT_EQ(result.size(), 2);
    const auto &own = result.at(0);
    const auto &theirs = result.at(1);
    ASSERT_EQ(own->count(), 3u);
    ASSERT_EQ(theirs->count(), 3u);
    EXPECT_EQ(own->start(), section->startWayPoint());
    EXPECT_EQ(own->end(), section->endWayPoint());
    EXPECT_EQ(theirs->start(), other->startWayPoint());
    // Walked from this section's start, the cut at 700 m comes first.
    EXPECT_NEAR(northOf(wayPointsOf(*own).at(1)->geoPosition()), 700, 1);
    // The middle parts are walked in opposite directions, this one from 700 to 300 m and the other
    // from 300 to 700 m, so being parallel must not depend on the direction.
    EXPECT_TRUE(own->sectionAtIndex(1)->isParallelWith(theirs->sectionAtIndex(1).get()));
    for (const auto &part : own->path())
        EXPECT_TRUE(part->validateForConsistencyWithError(nullptr));
}

TEST(MRSectionOverlap, SectionsApartAreNotCutAndCrossingOnesAtOnePoint)
{
    const auto section = sectionThrough(northLine(0, 1000));
    const auto apart = sectionThrough(northLine(0, 1000, 100));
    // With nothing to cut the result is an empty list, not two sequences of one uncut section
    // each.
    EXPECT_TRUE(section->splitAtOverlapWithSection(apart).isEmpty());
    // Crossing at one point: the run is a single point and too short to cut at both ends.
    const auto crossing = sectionThrough({{500, -300}, {500, -100}, {500, 0}, {500, 100}, {500, 300}});
    // A run of one point has no length, so both tracks get a single shared way point there and
    // fall into two sections each.
    const auto result = section->splitAtOverlapWithSection(crossing);
    ASSERT_EQ(result.size(), 2);
    EXPECT_EQ(result.at(0)->count(), 2u);

    EXPECT_TRUE(modeltest::failureText([&] { section->splitAtOverlapWithSection(section); }).contains("#ensure failed for self != other"));
    EXPECT_TRUE(modeltest::failureText([&] { section->splitAtOverlapWithSection(nullptr); }).contains("#ensure failed for other != nil"));
}

// The merge passes over pairs that lie apart before any overlap test; nothing within the
// overlap tests' reach, nor a pair sharing both way points however far its tracks part, may count.
TEST(MRSectionOverlap, SectionsLieApartOnlyBeyondTheOverlapReach)
{
    const auto section = sectionThrough(northLine(0, 1000));
    const struct
    {
        const char *what;
        MRSectionPtr other;
        bool apart;
    } cases[] = {
        {"a kilometre east", sectionThrough(northLine(0, 1000, 1000)), true},
        {"beyond the north end", sectionThrough(northLine(1300, 2000)), true},
        {"60 m east", sectionThrough(northLine(0, 1000, 60)), false},
        {"crossing", sectionThrough({{500, -300}, {500, 0}, {500, 300}}), false},
        {"sharing both way points on a detour", sectionThrough({{0, 0}, {500, 900}, {1000, 0}}, section->startWayPoint(), section->endWayPoint()), false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(section->liesApartFromSection(c.other.get()), c.apart) << c.what;
        // The relation is symmetric, so a caller may ask either section of a pair.
        EXPECT_EQ(c.other->liesApartFromSection(section.get()), c.apart) << c.what << ", asked the other way";
    }
    // The section itself and null get a plain false here, whereas splitAtOverlapWithSection raises
    // for both.
    EXPECT_FALSE(section->liesApartFromSection(section.get()));
    EXPECT_FALSE(section->liesApartFromSection(nullptr));
}

// ---- Parallel sections ----

TEST(MRSectionOverlap, MatchingParallelSectionsAreNotDivided)
{
    const auto section = sectionThrough(northLine(0, 1000));
    const auto parallel =
        sectionThrough(northLine(0, 1000, 3), section->startWayPoint(), section->endWayPoint());
    // The tracks run 3 m apart, within the accuracy of 10, so they match as a whole and there is
    // no place where they part. Both ways of splitting then return an empty list.
    ASSERT_TRUE(section->matchesSection(parallel.get(), 10));
    EXPECT_TRUE(section->splitDividedAtOverlapWithSection(parallel, 10).isEmpty());
    EXPECT_TRUE(section->splitAtOverlapWithSection(parallel).isEmpty());
    // The argument has way points of its own and is therefore not parallel. The divided split
    // raises for such a pair, while splitAtOverlapWithSection accepts parallel and other sections
    // alike.
    EXPECT_TRUE(modeltest::failureText([&] { section->splitDividedAtOverlapWithSection(sectionThrough(northLine(0, 500)), 10); })
                    .contains("#ensure failed for [self isParallelWith:aOther]"));
}

TEST(MRSectionOverlap, DivergingParallelSectionsAreCutWhereTheyPart)
{
    const auto section = sectionThrough(northLine(0, 1000));
    // Along the line to 300 m, out 200 m east and back, along the line again from 700 m.
    const QList<std::pair<double, double>> bow{{0, 0},     {100, 3},  {200, 3},  {300, 3}, {400, 100}, {500, 200},
                                               {600, 100}, {700, 3},  {800, 3},  {900, 3}, {1000, 0}};
    // When the positions are reversed the way points are swapped too, so each stays at its own
    // place: the one at 0 m north is then the end of the parallel section. Reversing only one of
    // them would send the track from one end of the line to the other and back.
    for (bool reversed : {false, true}) {
        auto positions = bow;
        if (reversed)
            std::reverse(positions.begin(), positions.end());
        const auto parallel = reversed
                                  ? sectionThrough(positions, section->endWayPoint(), section->startWayPoint())
                                  : sectionThrough(positions, section->startWayPoint(), section->endWayPoint());
        const auto result = section->splitAtOverlapWithSection(parallel);
        ASSERT_EQ(result.size(), 2) << reversed;
        const auto &own = result.at(0);
        const auto &theirs = result.at(1);
        EXPECT_EQ(own->start(), section->startWayPoint()) << reversed;
        EXPECT_EQ(own->end(), section->endWayPoint()) << reversed;
        // The other's sequence is walked in its own direction again.
        EXPECT_EQ(theirs->start(), parallel->startWayPoint()) << reversed;
        EXPECT_EQ(theirs->end(), parallel->endWayPoint()) << reversed;
        // The exact number of cuts is left open; at least one inner way point has to appear.
        EXPECT_GE(own->count(), 2u) << reversed;
        // The way points of the cut are shared.
        auto theirWayPoints = wayPointsOf(*theirs);
        if (reversed)
            std::reverse(theirWayPoints.begin(), theirWayPoints.end());
        // Comparing the whole lists covers their length as well: each way point of one sequence
        // must stand at the same place in the other once the reversed one is turned round.
        EXPECT_EQ(wayPointsOf(*own), theirWayPoints) << reversed;
    }
}

// ---- A section lying along another ----

TEST(MRSectionOverlap, SubSectionAttachedAtItsStartOrEnd)
{
    const auto section = sectionThrough(northLine(0, 1000));
    // The sub-section is joined at one end only. From 300 to 600 m its start serves; from 5 to 400
    // m a cut at the start would leave a piece of only 5 m, so the end at 400 m serves instead.
    const struct
    {
        const char *what;
        double from;
        double to;
        bool atStart;
    } cases[] = {
        {"at its start", 300, 600, true},
        {"at its end when its start lies at this section's start", 5, 400, false},
    };
    for (const auto &c : cases) {
        const auto sub = sectionThrough({{c.from, 3}, {(c.from + c.to) / 2, 3}, {c.to, 3}});
        const auto result = section->splitWithSubSection(sub);
        ASSERT_EQ(result.size(), 2) << c.what;
        const auto attachedAt = c.atStart ? sub->startWayPoint() : sub->endWayPoint();
        ASSERT_EQ(result.at(0)->count(), 2u) << c.what;
        // The cut takes over the sub-section's own way point, unlike splitWithSection, which makes
        // an averaged one.
        EXPECT_EQ(result.at(0)->sectionAtIndex(0)->endWayPoint(), attachedAt) << c.what;
        // The sub-section comes back whole, starting where it is attached.
        ASSERT_EQ(result.at(1)->count(), 1u) << c.what;
        // The sequence has to begin at the attachment. In the second case that is the
        // sub-section's end, so the track comes back turned round, from 400 to 5 m. In both cases
        // it is a new object with the same number of points.
        const auto whole = result.at(1)->sectionAtIndex(0);
        EXPECT_NE(whole, sub) << c.what;
        EXPECT_EQ(result.at(1)->start(), attachedAt) << c.what;
        EXPECT_EQ(whole->startWayPoint(), attachedAt) << c.what;
        EXPECT_TRUE(whole->isParallelWith(sub.get())) << c.what;
        EXPECT_EQ(whole->trackPointCount(), sub->trackPointCount()) << c.what;
    }

    // The merge's entry finds the sub-section from either side.
    const auto sub = sectionThrough({{300, 3}, {450, 3}, {600, 3}});
    const auto fromSection = section->splitAtOverlapWithSection(sub);
    ASSERT_EQ(fromSection.size(), 2);
    EXPECT_EQ(fromSection.at(0)->start(), section->startWayPoint());
    // Asked from the sub-section, the receiver's sequence still comes first: the sub-section in
    // one piece, then the long section cut in two.
    const auto fromSub = sub->splitAtOverlapWithSection(section);
    ASSERT_EQ(fromSub.size(), 2);
    EXPECT_EQ(fromSub.at(0)->count(), 1u);
    EXPECT_EQ(fromSub.at(0)->start(), sub->startWayPoint());
    EXPECT_EQ(fromSub.at(1)->start(), section->startWayPoint());
    EXPECT_EQ(fromSub.at(1)->count(), 2u);
}

TEST(MRSectionOverlap, LoopSubSectionAttachedAtItsFarthestPoint)
{
    const auto section = sectionThrough(northLine(0, 1000));
    const auto loop = sectionThrough({{300, 3}, {400, 3}, {500, 3}, {600, 3}, {500, -3}, {400, -3}, {300, 3}});
    // sectionThrough makes two separate way points at (300, 3). The start has to be set as the end
    // too, since a loop needs the same way point at both and not just the same position.
    loop->setEndWayPoint(loop->startWayPoint());
    ASSERT_TRUE(loop->buildsLoop());
    const auto result = section->splitWithSubSection(loop);
    ASSERT_EQ(result.size(), 2);
    const auto shared = result.at(0)->sectionAtIndex(0)->endWayPoint();
    // Both ends of a loop are one way point, so the cut goes to the place farthest from it, at 600
    // m. The shared point is a mean of equal weights: (0 + 3) / 2 = 1.5 m east, with weight 1 + 1
    // = 2.
    EXPECT_NEAR(northOf(shared->geoPosition()), 600, 0.5);
    EXPECT_NEAR(eastOf(shared->geoPosition()), 1.5, 0.5);
    EXPECT_EQ(shared->geoPosition().weightCount, 2u);
    ASSERT_EQ(result.at(1)->count(), 2u);
    EXPECT_EQ(result.at(1)->start(), loop->startWayPoint());
    EXPECT_EQ(result.at(1)->sectionAtIndex(0)->endWayPoint(), shared);
    EXPECT_EQ(result.at(1)->end(), loop->startWayPoint());

    // Three preconditions raise instead of giving an empty list: the argument must not be the
    // section itself, must not be parallel to it and must lie within 50 m of it. The last line
    // tried runs 100 m to the east.
    EXPECT_TRUE(modeltest::failureText([&] { section->splitWithSubSection(section); }).contains("#ensure failed for self != other"));
    const auto parallel =
        sectionThrough(northLine(0, 1000, 3), section->startWayPoint(), section->endWayPoint());
    EXPECT_TRUE(modeltest::failureText([&] { section->splitWithSubSection(parallel); })
                    .contains("#ensure failed for [self isParallelWith:other] == 0"));
    EXPECT_TRUE(modeltest::failureText([&] { section->splitWithSubSection(sectionThrough(northLine(0, 500, 100))); })
                    .contains("#ensure failed for [self includesSection:other withAccuracy:50]"));
}

// ---- A section along itself ----

TEST(MRSectionOverlap, SplitSelfLimits)
{
    // 90 m long, and a 2-point section of 300 m.
    const auto shortSection = sectionThrough({{0, 0}, {45, 0}, {0, 3}});
    // The short section goes 45 m out and returns to 3 m from its start, so its shape alone would
    // not rule it out, but its length does. This one is long enough but has no point between its
    // ends.
    const auto twoPoints = sectionThrough({{0, 0}, {300, 0}});
    for (const auto &section : {shortSection, twoPoints}) {
        // A section that cannot be split gives null from all three methods, and no failure is
        // raised.
        EXPECT_FALSE(section->splitSelf());
        EXPECT_FALSE(section->splitSelfDivided());
        EXPECT_FALSE(section->splitSelfWithEdge());
    }
}

TEST(MRSectionOverlap, OutAndBackLoopWhoseHalvesMatch)
{
    const auto loop = sectionThrough({{0, 0}, {100, 0}, {200, 0}, {300, 0}, {200, 2}, {100, 2}, {0, 0}});
    loop->setEndWayPoint(loop->startWayPoint());
    // The way back runs 2 m beside the way out. The point at 300 m is the fourth of seven and
    // parts the track into two sections of about 300 m each, which match one another and share
    // both way points.
    const auto sequence = loop->splitSelfDivided();
    ASSERT_TRUE(sequence);
    ASSERT_EQ(sequence->count(), 2u);
    EXPECT_EQ(sequence->start(), loop->startWayPoint());
    EXPECT_EQ(sequence->end(), loop->startWayPoint());
    const auto turn = sequence->sectionAtIndex(0)->endWayPoint();
    EXPECT_NEAR(northOf(turn->geoPosition()), 300, 0.5);
    EXPECT_TRUE(sequence->sectionAtIndex(0)->matchesSection(sequence->sectionAtIndex(1).get()));
    EXPECT_TRUE(loop->splitSelf());
}

TEST(MRSectionOverlap, OutAndBackJoinedAtTheTurn)
{
    // North to 400 m, back south 3 m east of the way out to 100 m, then away east.
    const auto section = sectionThrough({{0, 0}, {100, 0}, {200, 0}, {300, 0}, {400, 0}, {300, 3}, {200, 3},
                                         {100, 3}, {100, 100}, {100, 200}, {100, 300}});
    // Only the stretch between 100 and 400 m is walked twice. Its two passes at 100 m become one
    // junction, while the turn at 400 m stays an inner point of the loop and does not become a way
    // point. That gives three sections: 100 m out, about 600 m there and back, and about 300 m
    // away east.
    const auto sequence = section->splitSelfDivided();
    ASSERT_TRUE(sequence);
    EXPECT_EQ(sequence->start(), section->startWayPoint());
    EXPECT_EQ(sequence->end(), section->endWayPoint());
    ASSERT_EQ(sequence->count(), 3u);
    // Out to where the way back leaves, the stretch there and back as one loop, then away.
    const auto junction = sequence->sectionAtIndex(0)->endWayPoint();
    EXPECT_NEAR(northOf(junction->geoPosition()), 100, 1);
    EXPECT_TRUE(sequence->sectionAtIndex(1)->buildsLoop());
    EXPECT_EQ(sequence->sectionAtIndex(1)->startWayPoint(), junction);
    EXPECT_EQ(sequence->sectionAtIndex(2)->startWayPoint(), junction);
    EXPECT_EQ(section->splitSelf()->count(), 3u);
}

TEST(MRSectionOverlap, SplitSelfWithEdgeCutsWhereTheTrackPassesItsStart)
{
    // North 300 m, 15 m east, back south past the start and on.
    const auto section = sectionThrough({{0, 0}, {300, 0}, {300, 15}, {-100, 15}, {-100, 200}});
    // The start is passed in the middle of the leg from 300 m to -100 m. The nearest later track
    // point is about 101 m from the start, so looking at points alone would miss the pass, and the
    // edge between them has to be measured, which comes within 15 m.
    const auto sequence = section->splitSelfWithEdge();
    ASSERT_TRUE(sequence);
    ASSERT_EQ(sequence->count(), 2u);
    EXPECT_TRUE(sequence->sectionAtIndex(0)->buildsLoop());
    EXPECT_EQ(sequence->sectionAtIndex(0)->startWayPoint(), section->startWayPoint());
    EXPECT_EQ(sequence->end(), section->endWayPoint());
    // splitSelf finds no overlap of the halves (15 m apart) and takes the same cut.
    const auto viaSplitSelf = section->splitSelf();
    ASSERT_TRUE(viaSplitSelf);
    EXPECT_TRUE(viaSplitSelf->sectionAtIndex(0)->buildsLoop());
    // A track that does not pass its ends is not cut.
    EXPECT_FALSE(sectionThrough(northLine(0, 1000))->splitSelfWithEdge());
}

// ---- Weights and intermediate sections ----

TEST(MRSectionOverlap, UpdateWeightCount)
{
    // The weight is the accuracy rounded to the nearest whole number, halves upwards, and at least
    // 1: 1.49 gives 1, 2.5 gives 3 where rounding halves to even would give 2, and 0 and -4 are
    // raised to 1.
    const struct
    {
        double accuracy;
        std::uint64_t weight;
    } cases[] = {{0, 1}, {0.4, 1}, {1.49, 1}, {2.5, 3}, {3.5, 4}, {12, 12}, {-4, 1}};
    for (const auto &c : cases) {
        const auto section = sectionThrough(northLine(0, 300));
        section->setAccuracy(c.accuracy);
        section->updateWeightCount();
        for (const auto &point : section->trackPoints())
            EXPECT_EQ(point->geoPosition().weightCount, c.weight) << c.accuracy;
    }
}

TEST(MRSectionOverlap, AnInputOfHighAccuracyIsTakenAsItIs)
{
    // A larger figure stands for the better input. At 12 against 3 the better one is returned as
    // the same object, without averaging; an input of accuracy 0 gives way to the other, and two
    // equal ones of 10 give the other. Inputs of 2 and 3 are averaged, as the next test shows.
    const struct
    {
        double own;
        double other;
        bool expectOther;
    } cases[] = {{12, 3, false}, {3, 12, true}, {0, 3, true}, {3, 0, false}, {10, 10, true}};
    for (const auto &c : cases) {
        const auto section = sectionThrough(northLine(0, 500));
        const auto parallel =
            sectionThrough(northLine(0, 500, 1), section->startWayPoint(), section->endWayPoint());
        section->setAccuracy(c.own);
        parallel->setAccuracy(c.other);
        const auto result = section->intermediateSectionWithSection(parallel);
        EXPECT_EQ(result, c.expectOther ? parallel : section) << c.own << " and " << c.other;
    }
}

TEST(MRSectionOverlap, IntermediateSectionIsTheWeightedMean)
{
    // A bend keeps inner points in the averaged track, which is thinned.
    const auto bend = [](double east) {
        return QList<std::pair<double, double>>{{0, east},       {100, east},       {200, east},
                                                {300, 50 + east}, {400, 100 + east}, {500, 100 + east}};
    };
    for (bool reversed : {false, true}) {
        const auto section = sectionThrough(bend(0));
        auto positions = bend(1);
        if (reversed)
            std::reverse(positions.begin(), positions.end());
        const auto parallel = reversed ? sectionThrough(positions, section->endWayPoint(), section->startWayPoint())
                                       : sectionThrough(positions, section->startWayPoint(), section->endWayPoint());
        section->setAccuracy(2);
        parallel->setAccuracy(3);
        section->setComment(QStringLiteral("lane"));
        parallel->setRating(3);

        const auto result = section->intermediateSectionWithSection(parallel);
        ASSERT_TRUE(result) << reversed;
        EXPECT_NE(result, section);
        EXPECT_NE(result, parallel);
        EXPECT_EQ(result->startWayPoint(), section->startWayPoint());
        EXPECT_EQ(result->endWayPoint(), section->endWayPoint());
        // The accuracies add up, 2 + 3 = 5. Values set on only one input are carried over, the
        // comment from this section and the rating from the other.
        EXPECT_EQ(result->accuracy(), 5);
        EXPECT_EQ(result->comment(), QStringLiteral("lane"));
        EXPECT_EQ(result->rating(), 3);
        EXPECT_TRUE(result->validateForConsistencyWithError(nullptr));
        // The inner points lie between both inputs.
        const std::size_t last = result->indexOfLastTrackPoint();
        // Without an inner point the loop below would not run at all and the test would pass
        // unchecked. The ends are left out because they are the shared way points.
        ASSERT_GE(last, 2u);
        for (std::size_t i = 1; i < last; ++i) {
            const GeoPoint p = result->trackPointAtIndex(i)->geoPosition();
            // On the straight part the mean lies (0 * 2 + 1 * 3) / 5 = 0.6 m east, so it stays
            // within a metre of either track.
            EXPECT_LT(section->distanceToGeoPoint(p), 1) << reversed << " " << i;
            EXPECT_LT(parallel->distanceToGeoPoint(p), 1) << reversed << " " << i;
        }
        // This section's points now weigh 2; the other's 3 (a reversed other is averaged as a
        // reversed copy, which took the weights).
        for (const auto &point : section->trackPoints())
            EXPECT_EQ(point->geoPosition().weightCount, 2u);
        if (!reversed) {
            for (const auto &point : parallel->trackPoints())
                EXPECT_EQ(point->geoPosition().weightCount, 3u);
        }
    }
}

TEST(MRSectionOverlap, IntermediateOfDifferentlyShapedSectionsIsAveragedPieceByPiece)
{
    const auto section = sectionThrough(northLine(0, 1000));
    const auto bowed = sectionThrough({{0, 0}, {100, 1}, {200, 1}, {300, 1}, {400, 60}, {500, 120}, {600, 60},
                                       {700, 1}, {800, 1}, {900, 1}, {1000, 0}},
                                      section->startWayPoint(), section->endWayPoint());
    // Equal accuracies make the mean run half way between the tracks. At 500 m north that is (0 +
    // 120) / 2 = 60 m east, the value expected at the end.
    section->setAccuracy(2);
    bowed->setAccuracy(2);
    // They are divided first.
    ASSERT_EQ(section->splitDividedAtOverlapWithSection(bowed, 2.5).size(), 2);
    // The pieces are averaged one by one but come back as a single section, which still runs
    // between the two original way points.
    const auto result = section->intermediateSectionWithSection(bowed);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->startWayPoint(), section->startWayPoint());
    EXPECT_EQ(result->endWayPoint(), section->endWayPoint());
    EXPECT_TRUE(result->validateForConsistencyWithError(nullptr));
    // Half way between both at their widest point.
    double widest = 0;
    for (const auto &point : result->trackPoints())
        widest = std::max(widest, eastOf(point->geoPosition()));
    EXPECT_NEAR(widest, 60, 10);
}

TEST(MRSectionOverlap, NoIntermediateOfTheSectionItselfOrANonParallelOne)
{
    const auto section = sectionThrough(northLine(0, 500));
    // Each of these gives null and raises nothing, unlike the splitting methods. The second
    // argument lies only 1 m away but has its own way points, so closeness alone does not make it
    // parallel.
    EXPECT_FALSE(section->intermediateSectionWithSection(section));
    EXPECT_FALSE(section->intermediateSectionWithSection(sectionThrough(northLine(0, 500, 1))));
    EXPECT_FALSE(section->intermediateSectionWithSection(nullptr));
}

} // namespace MRSectionOverlapTestsFile
