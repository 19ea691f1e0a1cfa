/*
 * Exercises how one section relates to another: lying within it, matching it between the same way
 * points, and being a thinned copy of it. Small builders turn coordinates into points and sections
 * near (10, 50), and offsets in metres are scaled to degrees of latitude so they can be set
 * against an accuracy. The tables then ask each question in both directions, since inclusion
 * depends on which section asks while matching must not.
 */
#include "MRSection.h"
#include "ModelTestSupport.h"

#include "Platform/Foundation/Exception.h"

#include <gtest/gtest.h>

#include <functional>

namespace MRSectionRelationsTestsFile {

using modeltest::geoPoint;

// About one metre of latitude.
constexpr double Metre = HVGeoLatitudeDegreesPerMeter;
constexpr double DefaultMatchAccuracy = MRSection::DefaultMatchAccuracy;

std::shared_ptr<MRWayPoint> wayPointAt(double lon, double lat)
{
    return MRWayPoint::wayPointWithGeoPoint(geoPoint(lon, lat));
}

std::shared_ptr<MRTrackPoint> pointAt(double lon, double lat)
{
    return MRTrackPoint::trackPointWithGeoPosition(geoPoint(lon, lat));
}

// A section from one way point to the other through the inner (longitude, latitude) pairs.
MRSectionPtr via(const std::shared_ptr<MRWayPoint> &from, const QList<CGPoint> &inner,
                 const std::shared_ptr<MRWayPoint> &to)
{
    // The way points themselves become the first and last track points, not copies, so two
    // sections built from the same pair share their ends. The matching tests depend on this.
    MRTrack::TrackPoints points{from};
    for (const CGPoint &p : inner)
        points.append(pointAt(p.x, p.y));
    points.append(to);
    return MRSection::sectionWithTrackPoints(points);
}

// A section along latitude lat from longitude 10 + 0.001 × first to 10 + 0.001 × last, one point
// every 0.001 degrees (about 72 m).
MRSectionPtr along(int first, int last, double lat = 50)
{
    MRTrack::TrackPoints points;
    // Both bounds are included: along(0, 4) has five points and ends at longitude 10.004.
    for (int i = first; i <= last; ++i)
        points.append(pointAt(10 + 0.001 * i, lat));
    return MRSection::sectionWithTrackPoints(points);
}

TEST(MRSectionRelations, IncludesSection)
{
    auto whole = along(0, 4);
    struct Case
    {
        const char *what;
        MRSectionPtr part;
        double accuracy;
        bool included;
        // The answer with the roles swapped. The stretch from 1 to 3 lies within the whole, but
        // the whole's ends at 0 and 4 are about 72 m beyond it, so the reverse is false.
        bool includesWhole;
    };
    const Case cases[] = {
        {"a stretch of it", along(1, 3, 50 + 3 * Metre), 10, true, false},
        {"all of it, slightly off", along(0, 4, 50 + 3 * Metre), 10, true, true},
        {"parallel beyond the accuracy", along(1, 3, 50 + 20 * Metre), 10, false, false},
        {"parallel within a wider accuracy", along(1, 3, 50 + 20 * Metre), 30, true, false},
        {"running on past the end", along(3, 6), 10, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NE(c.part, nullptr);
        EXPECT_EQ(whole->includesSection(c.part.get(), c.accuracy), c.included);
        EXPECT_EQ(c.part->includesSection(whole.get(), c.accuracy), c.includesWhole);
    }

    // Every point lies on the peaked track, but the straight leg between them does not.
    auto peak = via(wayPointAt(10, 50), {{10.002, 50.002}}, wayPointAt(10.004, 50));
    auto chord = along(0, 4);
    // The same two points serve both checks. The chord runs along their leg and includes them,
    // which shows that the peak's refusal comes from the leg between the points and not from there
    // being just two.
    auto ends = MRSection::sectionWithTrackPoints({pointAt(10, 50), pointAt(10.004, 50)});
    EXPECT_FALSE(peak->includesSection(ends.get(), 10));
    EXPECT_TRUE(chord->includesSection(ends.get(), 10));

    // The section itself and null are caller errors here and raise a failure naming the condition;
    // matchesSection answers false for null instead.
    EXPECT_NE(modeltest::failureText([&] { whole->includesSection(whole.get(), 10); }).indexOf(QStringLiteral("section != this")), -1);
    EXPECT_NE(modeltest::failureText([&] { whole->includesSection(nullptr, 10); }).indexOf(QStringLiteral("section != nil")), -1);
}

TEST(MRSectionRelations, MatchesSection)
{
    auto a = wayPointAt(10, 50);
    auto b = wayPointAt(10.004, 50);
    auto straight = via(a, {{10.001, 50}, {10.002, 50}, {10.003, 50}}, b);
    const double off = 30 * Metre;
    struct Case
    {
        const char *what;
        MRSectionPtr other;
        double accuracy;
        bool matches;
    };
    // The last row has the geometry of a match, but its end is a new way point at equal
    // coordinates, so sameness of the way point decides and not its position.
    const Case cases[] = {
        {"a few metres off", via(a, {{10.002, 50 + 5 * Metre}}, b), DefaultMatchAccuracy, true},
        {"the other way round", via(b, {{10.003, 50 + 5 * Metre}, {10.001, 50 - 5 * Metre}}, a), DefaultMatchAccuracy,
         true},
        {"two points, used as they are", via(a, {}, b), DefaultMatchAccuracy, true},
        {"30 m off", via(a, {{10.001, 50 + off}, {10.002, 50 + off}, {10.003, 50 + off}}, b), DefaultMatchAccuracy,
         true},
        {"30 m off, 20 m accuracy", via(a, {{10.001, 50 + off}, {10.002, 50 + off}, {10.003, 50 + off}}, b), 20, false},
        {"a detour", via(a, {{10.002, 50.002}}, b), DefaultMatchAccuracy, false},
        // The same geometry, but not between the same way points.
        {"not parallel", via(a, {{10.002, 50}}, wayPointAt(10.004, 50)), DefaultMatchAccuracy, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NE(c.other, nullptr);
        EXPECT_EQ(straight->matchesSection(c.other.get(), c.accuracy), c.matches);
        EXPECT_EQ(c.other->matchesSection(straight.get(), c.accuracy), c.matches);
    }
    // Without an accuracy: 50 m.
    EXPECT_TRUE(straight->matchesSection(cases[3].other.get()));
    // Index 5 is the detour, whose top lies 0.002 degrees, roughly 220 m, off the line; index 3 is
    // the row 30 m off. Rows inserted ahead of them would shift these indexes.
    EXPECT_FALSE(straight->matchesSection(cases[5].other.get()));
    EXPECT_FALSE(straight->matchesSection(nullptr));
}

TEST(MRSectionRelations, CompressedSection)
{
    auto a = wayPointAt(10, 50);
    auto b = wayPointAt(10.004, 50);
    // The inner points swing 3 m to either side of the line, so a tolerance of 10 m drops all
    // three and leaves the two ends, while 0.1 m drops none.
    auto wiggly = via(a, {{10.001, 50 + 3 * Metre}, {10.002, 50 - 3 * Metre}, {10.003, 50 + 3 * Metre}}, b);
    wiggly->setComment(QStringLiteral("wiggly"));

    auto thin = wiggly->compressedSectionWithAccuracy(10);
    ASSERT_NE(thin, nullptr);
    EXPECT_NE(thin, wiggly);
    // These compare pointers: the thinned section must keep the very same way point objects at its
    // ends.
    EXPECT_EQ(thin->startWayPoint(), a);
    EXPECT_EQ(thin->endWayPoint(), b);
    EXPECT_EQ(thin->comment(), QStringLiteral("wiggly"));
    EXPECT_EQ(thin->trackPointCount(), 2u);
    EXPECT_TRUE(thin->validateForConsistencyWithError(nullptr));
    // Thinning works on a new section, so the source still has its five points.
    EXPECT_EQ(wiggly->trackPointCount(), 5u);

    // A tolerance below the wiggles keeps every point.
    EXPECT_EQ(wiggly->compressedSectionWithAccuracy(0.1)->trackPointCount(), 5u);
}

} // namespace MRSectionRelationsTestsFile
