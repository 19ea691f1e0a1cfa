/*
 * Runs a two-point track through the shared transformer and checks what reaches the location
 * track: its title, the number and order of the points, and the place, altitude and time of the
 * first. One point has a time and the other has none, so both forms pass through the same
 * conversion. A null track must give an empty location track, not a null pointer.
 */
#include "Converter/MRModelToTNModelTransformer.h"

#include "GeoLocationTrack.h"
#include "ModelTestSupport.h"
#include "MRTrack.h"
#include "MRTrackPoint.h"

#include <gtest/gtest.h>

// The track the application makes of a route for Google Earth.
namespace GoogleEarthTrackTestsFile {

TEST(GoogleEarthTrackTests, TheLocationTrackKeepsPlaceAltitudeAndOnlyRealTimes)
{
    // geoPoint takes longitude before latitude: 8.5 must come out as the longitude and 47.3 as the
    // latitude.
    auto timed = MRTrackPoint::trackPointWithGeoPosition(modeltest::geoPoint(8.5, 47.3, 410));
    timed->setTime(600000000.5);
    const auto untimed = MRTrackPoint::trackPointWithGeoPosition(modeltest::geoPoint(8.6, 47.4, 0));
    const auto track = MRTrack::trackWithTrackPoints({timed, untimed});
    track->setName(QStringLiteral("Lake"));

    const auto locations = MRModelToTNModelTransformer::sharedInstance()->geoLocationTrackFromMRTrack(track);
    ASSERT_EQ(locations->count(), 2u);
    EXPECT_EQ(locations->title(), QStringLiteral("Lake"));
    const platform::Location &first = locations->locations().at(0);
    EXPECT_DOUBLE_EQ(first.coordinate().latitude, 47.3);
    EXPECT_DOUBLE_EQ(first.coordinate().longitude, 8.5);
    EXPECT_DOUBLE_EQ(first.altitude(), 410);
    ASSERT_TRUE(first.timestamp().has_value());
    EXPECT_DOUBLE_EQ(first.timestamp()->timeIntervalSinceReferenceDate(), 600000000.5);
    // A time of 0 is no time, not the first second of 2001.
    EXPECT_FALSE(locations->locations().at(1).timestamp().has_value());

    EXPECT_TRUE(MRModelToTNModelTransformer::sharedInstance()->geoLocationTrackFromMRTrack(nullptr)->isEmpty());
}

} // namespace GoogleEarthTrackTestsFile
