// A GPX recording opened as a route keeps its samples as values: the import list measures the
// route, the map draws it and the route is timed by its workout without a point object per
// sample. Read so, every figure must be the one the point objects give: each file is read twice,
// once left as values and once with its points made before anything is read, and the two must
// agree to the bit.

#include "Converter/MRGPXExchange.h"
#include "MRRoute.h"
#include "MRSection.h"
#include "MRTrack.h"
#include "MRWorkout.h"
#include "MRWorkoutPoint.h"

#include "OutputCapture.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace GPXWorkoutSamplesTests {

std::uint64_t bits(double value)
{
    return std::bit_cast<std::uint64_t>(value);
}

// One "trkpt" as loggers write it; a sample without a place or a time leaves it out.
struct LoggedPoint
{
    double seconds = 0;
    double metres = 0; // along a straight line to the north-east
    bool hasPlace = true;
    bool hasTime = true;
    int heartRate = 0;
    double deviceDistance = -1; // gpxdata:distance, when not negative
};

QByteArray gpxOf(const std::vector<LoggedPoint> &points)
{
    QByteArray gpx = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                     "<gpx version=\"1.1\" creator=\"logger\" xmlns=\"http://www.topografix.com/GPX/1/1\""
                     " xmlns:gpxtpx=\"http://www.garmin.com/xmlschemas/TrackPointExtension/v1\""
                     " xmlns:gpxdata=\"http://www.cluetrust.com/XML/GPXDATA/1/0\">\n"
                     "<trk><name>Morning walk</name><trkseg>\n";
    const QDateTime start(QDate(2024, 5, 18), QTime(6, 0), QTimeZone::utc());
    for (const LoggedPoint &p : points) {
        const double step = p.metres / std::numbers::sqrt2 / 6378137 * 180 / std::numbers::pi;
        gpx += "<trkpt";
        if (p.hasPlace)
            gpx += QByteArray(" lat=\"") + QByteArray::number(46.95 + step, 'f', 8) + "\" lon=\""
                   + QByteArray::number(7.44 + step / std::cos(46.95 * std::numbers::pi / 180), 'f', 8) + "\"";
        gpx += "><ele>" + QByteArray::number(510 + 3 * std::sin(p.metres / 40), 'f', 1) + "</ele>";
        if (p.hasTime)
            gpx += "<time>" + start.addMSecs(qint64(p.seconds * 1000)).toString(Qt::ISODateWithMs).toLatin1() + "</time>";
        gpx += "<extensions>";
        if (p.heartRate)
            gpx += "<gpxtpx:TrackPointExtension><gpxtpx:hr>" + QByteArray::number(p.heartRate)
                   + "</gpxtpx:hr></gpxtpx:TrackPointExtension>";
        if (p.deviceDistance >= 0)
            gpx += "<gpxdata:distance>" + QByteArray::number(p.deviceDistance, 'f', 2) + "</gpxdata:distance>";
        gpx += "</extensions></trkpt>\n";
    }
    return gpx + "</trkseg></trk></gpx>\n";
}

// A walk logged once a second at 0.7 m/s, `count` samples, each changed as the case says.
template<typename Change>
std::vector<LoggedPoint> walk(int count, Change change)
{
    std::vector<LoggedPoint> points;
    for (int i = 0; i < count; ++i) {
        LoggedPoint p{double(i), 0.7 * i, true, true, 90 + i % 40, -1};
        change(i, p);
        points.push_back(p);
    }
    return points;
}

struct Recording
{
    const char *name;
    std::vector<LoggedPoint> points;
    // A recording out of time order is measured on point objects, as it always was; its route's
    // copies are still values.
    bool heldAsValues = true;
};

std::vector<Recording> recordings()
{
    return {
        {"a 1 Hz walk under a metre per sample", walk(3000, [](int, LoggedPoint &) {})},
        {"a pause of four hours cuts it in two",
         walk(1200, [](int i, LoggedPoint &p) {
             if (i >= 600)
                 p.seconds += 4 * 3600;
         })},
        {"samples too close in space or time merge",
         walk(1500, [](int i, LoggedPoint &p) {
             if (i % 5 == 1)
                 p.metres -= 0.696;
             if (i % 7 == 3)
                 p.seconds -= 0.8;
         })},
        {"samples without a place or a time are left out",
         walk(1500, [](int i, LoggedPoint &p) {
             p.hasPlace = i % 11 != 4;
             p.hasTime = i % 13 != 6;
         })},
        {"the device's own distances", walk(1500, [](int, LoggedPoint &p) { p.deviceDistance = p.metres * 1.01; })},
        {"distances on a few samples",
         walk(1500, [](int i, LoggedPoint &p) {
             if (i % 211 == 7)
                 p.deviceDistance = p.metres;
         })},
        {"times out of order",
         walk(1500,
              [](int i, LoggedPoint &p) {
                  if (i % 97 == 50)
                      p.seconds -= 3;
              }),
         false},
    };
}

struct Read
{
    std::shared_ptr<MRWorkout> workout;
    std::shared_ptr<MRRoute> route;
};

std::vector<Read> readAll(const QByteArray &gpx, bool makePoints)
{
    OutputCapture quiet;
    std::vector<Read> read;
    const auto result = MRGPXExchange::sharedInstance().unarchiveElementsFromGPXWithData(gpx);
    if (!result)
        return read;
    for (const auto &workout : result->workouts) {
        std::shared_ptr<MRRoute> route;
        if (makePoints) {
            // Made before anything is read, and what was read of them meanwhile dropped.
            EXPECT_FALSE(workout->primitiveTrackPoints().isEmpty());
            workout->flush();
            route = MRRoute::routeWithWorkout(workout);
            if (route)
                route->setWorkout(workout);
        } else {
            for (const auto &candidate : result->routes)
                if (candidate->workout() == workout)
                    route = candidate;
        }
        read.push_back({workout, route});
    }
    return read;
}

class GPXWorkoutSamplesTest : public ::testing::TestWithParam<Recording>
{
};

TEST_P(GPXWorkoutSamplesTest, TheRouteIsMeasuredDrawnAndTimedFromTheValuesAsFromThePoints)
{
    const QByteArray gpx = gpxOf(GetParam().points);
    const auto asValues = readAll(gpx, false);
    const auto asPoints = readAll(gpx, true);
    ASSERT_FALSE(asValues.empty());
    ASSERT_EQ(asValues.size(), asPoints.size());
    for (std::size_t w = 0; w < asValues.size(); ++w) {
        SCOPED_TRACE("workout " + std::to_string(w + 1));
        const auto &values = asValues[w];
        const auto &points = asPoints[w];
        ASSERT_TRUE(values.route && points.route);
        const bool heldAsValues = GetParam().heldAsValues;
        EXPECT_EQ(values.workout->hasDeferredTrackPoints(), heldAsValues) << "the reader made the points";

        // What the import list, the map and the timing read first.
        const double length = values.workout->distance();
        EXPECT_EQ(bits(length), bits(points.workout->distance()));
        EXPECT_EQ(bits(values.workout->duration()), bits(points.workout->duration()));
        EXPECT_EQ(bits(values.route->distance()), bits(points.route->distance()));
        const auto valueTrack = values.route->track();
        const auto pointTrack = points.route->track();
        ASSERT_TRUE(valueTrack && pointTrack);
        EXPECT_TRUE(valueTrack->holdsPositionsAsValues()) << "measuring the route made its copies";
        const GeoRect calibration{GeoPoint{0, 0, 7.4, 46.9}, GeoPoint{4096, 4096, 7.5, 47.0}};
        const QList<CGPoint> drawn = valueTrack->screenPointsWithCalibration(calibration);
        const QList<CGPoint> drawnFromPoints = pointTrack->screenPointsWithCalibration(calibration);
        ASSERT_EQ(drawn.size(), drawnFromPoints.size());
        for (qsizetype i = 0; i < drawn.size(); ++i) {
            ASSERT_EQ(bits(drawn[i].x), bits(drawnFromPoints[i].x)) << "drawn point " << i;
            ASSERT_EQ(bits(drawn[i].y), bits(drawnFromPoints[i].y)) << "drawn point " << i;
        }
        std::vector<GeoPoint> along, alongPoints;
        for (int k = -1; k <= 81; ++k) {
            const double at = length * k / 80 + (k % 3) * 0.37;
            along.push_back(values.workout->geoPointAtDistance(at));
            alongPoints.push_back(points.workout->geoPointAtDistance(at));
        }
        EXPECT_EQ(along, alongPoints);
        const auto proxies = values.route->routePointProxiesTrack();
        ASSERT_TRUE(proxies);
        EXPECT_EQ(values.workout->hasDeferredTrackPoints(), heldAsValues) << "measuring, drawing or timing made the samples' points";
        EXPECT_TRUE(valueTrack->holdsPositionsAsValues()) << "drawing made the route's copies";

        // The proxies are timed by the workout alike.
        const MRTrack::TrackPoints timed = proxies->trackPoints();
        const MRTrack::TrackPoints expected = points.route->routePointProxiesTrack()->trackPoints();
        ASSERT_EQ(timed.size(), expected.size());
        for (qsizetype i = 0; i < timed.size(); ++i)
            ASSERT_EQ(timed[i]->geoPosition(), expected[i]->geoPosition()) << "proxy " << i;

        // Made now, the route's copies are those of its arranged points.
        const MRTrack::TrackPoints copies = valueTrack->trackPoints();
        const MRTrack::TrackPoints expectedCopies = pointTrack->trackPoints();
        ASSERT_EQ(copies.size(), expectedCopies.size());
        for (qsizetype i = 0; i < copies.size(); ++i) {
            ASSERT_EQ(copies[i]->geoPosition(), expectedCopies[i]->geoPosition()) << "copy " << i;
            ASSERT_EQ(copies[i]->className(), expectedCopies[i]->className());
            ASSERT_EQ(copies[i]->owner().get(), static_cast<platform::Object *>(valueTrack.get()));
        }
        EXPECT_EQ(bits(valueTrack->scale()), bits(pointTrack->scale()));
    }
}

INSTANTIATE_TEST_SUITE_P(Recordings, GPXWorkoutSamplesTest, ::testing::ValuesIn(recordings()),
                         [](const ::testing::TestParamInfo<Recording> &info) {
                             QString name = QString::fromLatin1(info.param.name);
                             name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]")), QString());
                             return name.toStdString();
                         });

// A route's copies begin and end where its way points stand, also after its end way point was
// dragged away from the last sample.
TEST(GPXWorkoutSamples, TheRoutesCopiesEndAtItsWayPointsAfterOneMoved)
{
    const auto read = readAll(gpxOf(walk(400, [](int, LoggedPoint &) {})), false);
    ASSERT_EQ(read.size(), 1u);
    const auto &route = read.front().route;
    ASSERT_TRUE(route);
    const auto end = route->sections().first()->opositeWayPoint(route->startWayPoint());
    ASSERT_TRUE(end);
    GeoPoint moved = end->geoPosition();
    moved.lat += 0.0003;
    moved.lon -= 0.0002;
    end->setGeoPosition(moved);
    route->flushCaches();
    const auto track = route->track();
    ASSERT_TRUE(track);
    const MRTrack::TrackPoints copies = track->trackPoints();
    ASSERT_GE(copies.size(), 2);
    EXPECT_EQ(copies.first()->geoPosition(), MRTrackPoint::coordinateOnlyGeoPoint(route->startWayPoint().get()));
    EXPECT_EQ(copies.last()->geoPosition(), MRTrackPoint::coordinateOnlyGeoPoint(end.get()));
}

} // namespace GPXWorkoutSamplesTests
