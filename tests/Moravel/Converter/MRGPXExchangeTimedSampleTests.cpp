// Timed GPX samples a metre or so from the one before reach the workout and its route whatever
// the direction of the step: positions within 1e-5 degrees of each other (up to 1.1 m north or
// south, less east or west) are no equal samples. Samples closer than a centimetre merge, and the
// last of them still ends the workout.

#include "MRGPXExchange.h"
#include "MRRoute.h"
#include "MRWorkout.h"
#include "MRWorkoutPoint.h"

#include "GeoUtils.h"

#include "Platform/Foundation/Date.h"
#include "Platform/XML/XMLDocument.h"

#include <QDateTime>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

// A namespace of its own: test sources are compiled in batches.
namespace mrgpxexchangetimedsampletests {

const QDateTime Start(QDate(2024, 5, 18), QTime(7, 0), QTimeZone::utc());
const double StartSeconds = platform::Date::fromDateTime(Start).timeIntervalSinceReferenceDate();

// 20 samples of a car going north-east, 5 s apart, then a 21st 5 s later, moved by the given
// metres north and east from the 20th. Answers the file and the 21st position.
std::pair<QByteArray, GeoPoint> carLog(double north, double east)
{
    QString gpx = QStringLiteral("<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" creator=\"a car\" "
                                 "xmlns=\"http://www.topografix.com/GPX/1/1\"><trk><name>Drive</name><trkseg>\n");
    double lat = 47.3712345;
    double lon = 8.5412345;
    const auto sample = [&](int i) {
        gpx += QStringLiteral("<trkpt lat=\"%1\" lon=\"%2\"><ele>410</ele><time>%3</time></trkpt>\n")
                   .arg(lat, 0, 'f', 9)
                   .arg(lon, 0, 'f', 9)
                   .arg(Start.addSecs(5 * i).toString(Qt::ISODate));
    };
    for (int i = 0; i < 20; ++i) {
        if (i > 0) {
            lat += 0.0004;
            lon += 0.0003;
        }
        sample(i);
    }
    const double metresPerDegree = 6378137 * std::numbers::pi / 180;
    lat += north / metresPerDegree;
    lon += east / (metresPerDegree * std::cos(lat * std::numbers::pi / 180));
    sample(20);
    GeoPoint last = HVZeroGeoPoint;
    last.lat = lat;
    last.lon = lon;
    return {(gpx + QStringLiteral("</trkseg></trk></gpx>\n")).toUtf8(), last};
}

// Both ways a file's tracks are read: the whole file (a document import) and one track element
// (the workout import).
QList<std::shared_ptr<MRWorkout>> workoutsOf(const QByteArray &gpx, QList<std::shared_ptr<MRRoute>> *routes)
{
    const auto result = MRGPXExchange::sharedInstance().unarchiveElementsFromGPXWithData(gpx);
    if (!result)
        return {};
    *routes = result->routes;
    QList<std::shared_ptr<MRWorkout>> workouts = result->workouts;
    const auto document = platform::XMLDocument::fromData(gpx);
    for (const auto &node : document.nodesForXPath(QStringLiteral("./gpx/trk")))
        workouts += MRGPXExchange::sharedInstance().unarchiveWorkoutsFromGPXTrackNode(node.toElement());
    return workouts;
}

TEST(MRGPXExchangeTimedSamples, ASampleAMetreAwayIsKeptWhateverTheDirection)
{
    const struct
    {
        double north;
        double east;
    } steps[] = {{-1.11, 0}, {1.11, 0}, {0, 0.78}, {0, -0.78}, {0.5, 0.5}, {-0.3, 0.3}, {-2.2, 0}, {0.02, 0}};
    for (const auto &step : steps) {
        SCOPED_TRACE(QStringLiteral("%1 m north, %2 m east").arg(step.north).arg(step.east).toStdString());
        const auto [gpx, position] = carLog(step.north, step.east);
        QList<std::shared_ptr<MRRoute>> routes;
        const auto workouts = workoutsOf(gpx, &routes);
        ASSERT_EQ(workouts.size(), 2);
        for (const auto &workout : workouts) {
            const auto points = workout->workoutPoints();
            ASSERT_EQ(points.size(), 21);
            EXPECT_DOUBLE_EQ(points.last()->time(), StartSeconds + 100);
            EXPECT_NEAR(points.last()->latitude(), position.lat, 1e-9);
            EXPECT_NEAR(points.last()->longitude(), position.lon, 1e-9);
            EXPECT_DOUBLE_EQ(workout->duration(), 100);
        }
        ASSERT_EQ(routes.size(), 1);
        const auto routePoints = routes.first()->arrangedRoutePoints();
        ASSERT_EQ(routePoints.size(), 21);
        EXPECT_NEAR(routePoints.last()->latitude(), position.lat, 1e-9);
    }
}

// A sample less than a centimetre from the one before merges with it; when it is the last one,
// the workout still ends at its time and place.
TEST(MRGPXExchangeTimedSamples, ALastSampleTooCloseToMergeStillEndsTheWorkout)
{
    for (const double north : {0.005, -0.005, 0.0}) {
        SCOPED_TRACE(north);
        const auto [gpx, position] = carLog(north, 0);
        QList<std::shared_ptr<MRRoute>> routes;
        const auto workouts = workoutsOf(gpx, &routes);
        ASSERT_EQ(workouts.size(), 2);
        for (const auto &workout : workouts) {
            const auto points = workout->workoutPoints();
            ASSERT_EQ(points.size(), 20);
            EXPECT_DOUBLE_EQ(points.last()->time(), StartSeconds + 100);
            EXPECT_NEAR(points.last()->latitude(), position.lat, 1e-9);
            EXPECT_DOUBLE_EQ(points.at(18)->time(), StartSeconds + 90);
            EXPECT_DOUBLE_EQ(workout->duration(), 100);
            // The running distance goes step by step, the last one from the sample before the one
            // it came close to, which it now follows.
            EXPECT_DOUBLE_EQ(points.first()->distance(), 0);
            for (qsizetype i = 1; i < points.size(); ++i)
                EXPECT_DOUBLE_EQ(points.at(i)->distance(),
                                 points.at(i - 1)->distance()
                                     + GeoUtils::distanceBetweenGeoPoint(points.at(i)->geoPosition(),
                                                                         points.at(i - 1)->geoPosition()))
                    << i;
        }
    }
}

} // namespace mrgpxexchangetimedsampletests
