/*
 * Checks that a section answers positions by distance and by share exactly as its track does, and
 * gives a zero point once its track is taken away.
 */
#include "MRSection.h"
#include "ModelTestSupport.h"

#include <gtest/gtest.h>

namespace MRSectionPositionsTestsFile {

using modeltest::geoPoint;

MRSectionPtr eastwardSection()
{
    MRTrack::TrackPoints points;
    for (int i = 0; i < 3; ++i)
        points.append(MRTrackPoint::trackPointWithGeoPosition(geoPoint(10 + 0.001 * i, 50, 100 + 10 * i)));
    return MRSection::sectionWithTrackPoints(points);
}

TEST(MRSectionPositions, PositionsComeFromTheTrack)
{
    auto section = eastwardSection();
    ASSERT_TRUE(section && section->track());
    const auto &track = section->track();
    const double length = section->distance();
    ASSERT_GT(length, 100);

    // For -5 and length + 5 only agreement with the track is required; no fixed position is
    // asserted outside the track.
    for (double d : {-5.0, 0.0, length / 4, length / 2, length, length + 5})
        EXPECT_EQ(section->geoPointAtDistance(d), track->geoPointAtDistance(d)) << d;
    const GeoPoint quarter = section->geoPointAtDistance(length / 4);
    // Both legs are equally long, so a quarter of the length is the middle of the first: longitude
    // 10 to 10.001 gives 10.0005, altitude 100 to 110 gives 105.
    EXPECT_NEAR(quarter.lon, 10.0005, 1e-6);
    EXPECT_NEAR(quarter.alt, 105, 1e-6);

    for (double share : {0.0, 0.25, 0.5, 1.0})
        EXPECT_EQ(section->geoPointAtDistancePercent(share), track->geoPointAtDistancePercent(share)) << share;
    EXPECT_NEAR(section->geoPointAtDistancePercent(0.5).lon, 10.001, 1e-9);
}

TEST(MRSectionPositions, ASectionWithoutTrackAnswersAPointOfZeros)
{
    auto section = std::make_shared<MRSection>();
    section->setTrack(nullptr);
    ASSERT_FALSE(section->track());
    EXPECT_EQ(section->geoPointAtDistance(10), GeoPoint{});
    EXPECT_EQ(section->geoPointAtDistancePercent(0.5), GeoPoint{});
}

} // namespace MRSectionPositionsTestsFile
