// Every length that sums the steps of a track measures each step by its true size: a walk
// logged once a second moves less than a metre per sample, within the 1e-5 degrees that the
// place tests take for the same position. Track, section, partial and route lengths, the
// distances along a workout (the graphs' distance axis) and along a route, and the times a
// pace gives all add up sub-metre steps. The place test itself still holds.
//
// The points are laid out by exact metres on the geometry's sphere (6378.137 km), so the
// expected lengths are the count of steps times the step.

#include "MRRoute.h"
#include "MRRoutePoint.h"
#include "MRSection.h"
#include "MRTrack.h"
#include "MRTrackPoint.h"
#include "MRWorkout.h"
#include "MRWorkoutPoint.h"
#include "ModelTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>

namespace MRTrackStepLengthTestsFile {

using modeltest::geoPoint;

constexpr double EarthRadius = 6378137;
constexpr double Degrees = 180 / std::numbers::pi;
constexpr int Steps = 400;

// Steps+1 points from (8.54, 47.37), each the step's metres further on the heading (degrees
// from north): along a meridian or a parallel the great circle between neighbours is the step.
MRTrack::TrackPoints walk(double step, double heading)
{
    MRTrack::TrackPoints points;
    double lat = 47.37;
    double lon = 8.54;
    for (int i = 0; i <= Steps; ++i) {
        points.append(MRTrackPoint::trackPointWithGeoPosition(geoPoint(lon, lat, 500)));
        lat += step * std::cos(heading / Degrees) / EarthRadius * Degrees;
        lon += step * std::sin(heading / Degrees) / (EarthRadius * std::cos(lat / Degrees)) * Degrees;
    }
    return points;
}

TEST(MRTrackStepLength, SumsOfStepsMeasureSubMetreSteps)
{
    const struct
    {
        const char *what;
        std::function<double(const MRTrack::TrackPoints &)> length;
        double steps; // steps the length spans
    } measures[] = {
        {"track length", [](const auto &points) { return MRTrack::trackWithTrackPoints(points)->distance(); }, Steps},
        {"section length", [](const auto &points) { return MRSection::sectionWithTrackPoints(points)->distance(); },
         Steps},
        {"part of a section",
         [](const auto &points) {
             return MRSection::sectionWithTrackPoints(points)->distanceOnPathFromTrackPointAtIndex(100, 300);
         },
         200},
        {"route length",
         [](const auto &points) { return MRRoute::routeWithTrack(MRTrack::trackWithTrackPoints(points))->distance(); },
         Steps},
        {"distance along the route",
         [](const auto &points) {
             return MRRoute::routeWithTrack(MRTrack::trackWithTrackPoints(points))->arrangedRoutePoints().last()->distance();
         },
         Steps},
        {"workout distance",
         [](const auto &points) { return MRWorkout::workoutWithTrack(MRTrack::trackWithTrackPoints(points).get())->distance(); },
         Steps},
        // What the workout graph draws its distance axis from.
        {"distance of the workout's last point",
         [](const auto &points) {
             return MRWorkout::workoutWithTrack(MRTrack::trackWithTrackPoints(points).get())->workoutPoints().last()->distance();
         },
         Steps},
        {"distance of the last point after the course pass",
         [](const auto &points) {
             const auto track = MRTrack::trackWithTrackPoints(points);
             track->updateTrackPointCourse();
             return track->trackPoints().last()->distance();
         },
         Steps},
        {"seconds at 1 m/s",
         [](const auto &points) {
             const auto track = MRTrack::trackWithTrackPoints(points);
             const double start = 7.4e8;
             track->updateTrackPointTimingWithStartTime(start, 1);
             return track->trackPoints().last()->time() - start;
         },
         Steps},
    };
    const struct
    {
        double step;
        double heading;
    } walks[] = {{0.8, 0}, {0.8, 180}, {0.3, 90}, {0.5, 45}, {1.0, 225}, {2.5, 0}};
    for (const auto &w : walks) {
        for (const auto &measure : measures) {
            SCOPED_TRACE(QStringLiteral("%1, %2 m steps heading %3").arg(measure.what).arg(w.step).arg(w.heading).toStdString());
            EXPECT_NEAR(measure.length(walk(w.step, w.heading)), measure.steps * w.step, 1e-6 * measure.steps);
        }
    }
}

// The sums measure every step; the place test still takes positions within 1e-5 degrees for one.
TEST(MRTrackStepLength, ThePlaceTestStillTakesCloseSamplesForOnePlace)
{
    const auto points = walk(0.8, 0);
    const GeoPoint a = points.at(0)->geoPosition();
    const GeoPoint b = points.at(1)->geoPosition();
    EXPECT_EQ(GeoUtils::distanceBetweenGeoPoint(a, b), 0);
    EXPECT_TRUE(points.at(0)->isEqualToTrackPoint(points.at(1).get()));
    EXPECT_EQ(points.at(0)->distanceTo(points.at(1).get()), 0);
    EXPECT_NEAR(GeoUtils::stepDistanceBetweenGeoPoint(a, b), 0.8, 1e-9);
    EXPECT_NEAR(points.at(0)->stepDistanceTo(points.at(1).get()), 0.8, 1e-9);
    EXPECT_EQ(GeoUtils::stepDistanceBetweenGeoPoint(a, a), 0);
    EXPECT_EQ(GeoUtils::stepDistanceBetweenGeoPoint(a, HVZeroGeoPoint), 9999999.999999);
    // Beyond the place test both measure the same.
    const GeoPoint far = points.at(20)->geoPosition();
    EXPECT_DOUBLE_EQ(GeoUtils::stepDistanceBetweenGeoPoint(a, far), GeoUtils::distanceBetweenGeoPoint(a, far));
}

} // namespace MRTrackStepLengthTestsFile
