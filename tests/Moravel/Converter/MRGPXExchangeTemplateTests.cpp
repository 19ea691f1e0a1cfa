// Routes written through the GPX templates, read back by us and by gpxpy.

#include "GPXFileCheck.h"
#include "MRGPXExchange.h"
#include "MRRoute.h"
#include "MRTrack.h"
#include "MRTrackPoint.h"
#include "MRWorkout.h"
#include "MRWorkoutPoint.h"

#include <gtest/gtest.h>

#include <clocale>

namespace {

MRGPXExchange &templates()
{
    return MRGPXExchange::sharedInstance();
}

// 2024-05-01T10:00:00Z in seconds since the reference date.
const double WriteStart = platform::Date::fromDateTime(QDateTime(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC))
                         .timeIntervalSinceReferenceDate();

std::shared_ptr<MRRoute> routeOf(const QList<double> &altitudes, const QList<double> &times, const QString &name)
{
    MRTrack::TrackPoints points;
    for (qsizetype i = 0; i < altitudes.size(); ++i) {
        GeoPoint p = HVZeroGeoPoint;
        p.lat = 47.0 + 0.001 * double(i);
        p.lon = 8.123456;
        p.alt = altitudes[i];
        p.time = times[i];
        points.append(MRTrackPoint::trackPointWithGeoPosition(p));
    }
    auto route = MRRoute::routeWithTrackPoints(points);
    route->setName(name);
    return route;
}

// The text must be valid GPX 1.1; then what gpxpy reads of its tracks and routes.
QString lint(const QString &text)
{
    expectValidGPX11(text);
    return outputOf(
        QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"),
         QStringLiteral("import sys, gpxpy\ng = gpxpy.parse(open(sys.argv[1], encoding='utf-8'))\n"
                        "for t in g.tracks + g.routes:\n    print(t.name)\n"
                        "    for p in (t.points if hasattr(t, 'points') else [q for s in t.segments for q in s.points]):\n"
                        "        print('%.6f %.6f %s %s' % (p.latitude, p.longitude, p.elevation, p.time))\n"),
         QStringLiteral("FILE")},
        text);
}

TEST(MRGPXExchangeTemplates, TheTrackFormCarriesElevationsDropsZeroTimesAndEscapesNames)
{
    const auto route = routeOf({400, 0, 410}, {WriteStart, 0, WriteStart + 60.25}, QStringLiteral("Fish & <Chips> @author@"));
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    const QString text = templates().getGPXForRoute(route, QStringLiteral("trk"));
    std::setlocale(LC_ALL, previous.c_str());

    EXPECT_TRUE(text.contains(QStringLiteral("creator=\"Moravel\"")));
    EXPECT_TRUE(text.contains(QStringLiteral("<name>Fish _ &lt;Chips&gt; @author@</name>"))) << text.toStdString();
    EXPECT_EQ(text.count(QStringLiteral("<trkpt ")), 3);
    // The route times its points itself, so every point has a time.
    EXPECT_EQ(text.count(QStringLiteral("</ele><time>")), 3);
    QStringList read = lint(text).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(read.size(), 4);
    for (QString &line : read)
        line = line.section(u' ', 0, 2);
    EXPECT_EQ(read, (QStringList{QStringLiteral("Fish _ <Chips>"), QStringLiteral("47.000000 8.123456 400.0"),
                                 QStringLiteral("47.001000 8.123456 400.0"), QStringLiteral("47.002000 8.123456 410.0")}));

    // Read back, the route keeps its length.
    const auto result = templates().unarchiveElementsFromGPXWithString(text);
    ASSERT_TRUE(result);
    ASSERT_FALSE(result->routes.isEmpty());
    EXPECT_NEAR(result->routes.last()->distance(), route->distance(), 0.00001);
}

TEST(MRGPXExchangeTemplates, TheRouteFormNamesPointsByNumberAndDistance)
{
    const auto route = routeOf({400, 405, 410}, {0, 0, 0}, QStringLiteral("Planned"));
    const QString text = templates().getGPXForRoute(route, QStringLiteral("rte"));
    EXPECT_TRUE(templates().getGPXAsRteForRoute(route).contains(QStringLiteral("<rte><name>Planned</name>")));
    EXPECT_EQ(text.count(QStringLiteral("<rtept ")), 3);
    EXPECT_TRUE(text.contains(QStringLiteral("<name>_0003 ("))) << text.toStdString();
    EXPECT_TRUE(lint(text).startsWith(QStringLiteral("Planned\n47.000000 8.123456 400.0 ")));
    EXPECT_TRUE(templates().getGPXForRoutes({}).isNull());
}

TEST(MRGPXExchangeTemplates, TheBuildingBlocksFillTheirOwnPlaceholdersOnly)
{
    GeoRect bounds = HVZeroGeoRect;
    bounds.botLeft.lat = 46.5;
    bounds.botLeft.lon = 7.25;
    bounds.topRight.lat = 47;
    bounds.topRight.lon = 8;
    const QString metadata = templates().metadataForGPXTemplate(
        QStringLiteral("<m><name>@stamp@</name><a>@author@</a><t>@stamp@</t>"
                       "<b>@min-latitude-value@ @min-longitude-value@ @max-latitude-value@ @max-longitude-value@</b>"
                       "<x>@route-name@ a@b</x></m>"),
        bounds);
    const QStringList stamps = metadata.split(QStringLiteral("<name>")).value(1).split(u'<');
    EXPECT_TRUE(stamps.value(0).endsWith(u'Z')) << metadata.toStdString();
    EXPECT_TRUE(metadata.contains(QStringLiteral("<t>") + stamps.value(0) + QStringLiteral("</t>")));
    EXPECT_TRUE(metadata.contains(QStringLiteral("<a>Moravel</a>")));
    EXPECT_TRUE(metadata.contains(QStringLiteral("<b>46.500000 7.250000 47.000000 8.000000</b>")));
    EXPECT_TRUE(metadata.contains(QStringLiteral("<x>@route-name@ a@b</x>")));

    // The per-route text: the name as it is, escaped, and a line per point.
    const auto route = routeOf({400, 410}, {WriteStart, WriteStart + 60}, QStringLiteral("@latitude-value@ <1>"));
    const QString perRoute = templates().gpxForRoute(
        route, QStringLiteral("<n>@route-name@</n><trkpt-iterator><p>@latitude-value@ @elevation-value@</p></trkpt-iterator>"));
    EXPECT_EQ(perRoute, QStringLiteral("<n>@latitude-value@ &lt;1&gt;</n><p>47.000000 400.000000</p>\n"
                                       "<p>47.001000 410.000000</p>\n"));
}

TEST(MRGPXExchangeTemplates, PointsAtTheEdgesOfTheRangesAreWrittenWithinThem)
{
    // A route along the date line near the pole: six decimals round its longitude up to 180.
    MRTrack::TrackPoints points;
    for (const auto &[lat, lon] : {std::pair{89.99, 179.99999999999}, std::pair{90.0, 179.5}, std::pair{89.98, -179.9}}) {
        GeoPoint p = HVZeroGeoPoint;
        p.lat = lat;
        p.lon = lon;
        p.alt = 10;
        points.append(MRTrackPoint::trackPointWithGeoPosition(p));
    }
    auto route = MRRoute::routeWithTrackPoints(points);
    route->setName(QStringLiteral("Date line"));
    for (const QString &form : {QStringLiteral("trk"), QStringLiteral("rte")}) {
        SCOPED_TRACE(form.toStdString());
        const QString text = templates().getGPXForRoute(route, form);
        EXPECT_FALSE(text.contains(QStringLiteral("\"180.000000\""))) << text.toStdString();
        const QStringList read = lint(text).split(u'\n', Qt::SkipEmptyParts);
        ASSERT_EQ(read.size(), 4);
        EXPECT_TRUE(read[1].startsWith(QStringLiteral("89.990000 -180.000000 "))) << read[1].toStdString();
        EXPECT_TRUE(read[2].startsWith(QStringLiteral("90.000000 179.500000 "))) << read[2].toStdString();
        EXPECT_TRUE(read[3].startsWith(QStringLiteral("89.980000 -179.900000 "))) << read[3].toStdString();
    }
}

// A route laid out on the map has no altitudes until they are looked up: its points, and those
// before the first known altitude, are written without "ele" in both forms (gpxpy reads no
// elevation), not at sea level; from the first known altitude on the last one carries over.
// A way point without an altitude has no "ele" either.
TEST(MRGPXExchangeTemplates, PointsWithoutAKnownAltitudeAreWrittenWithoutElevation)
{
    const struct
    {
        QList<double> altitudes;
        QStringList elevations; // as gpxpy reads them
    } cases[] = {
        {{0, 0, 0}, {QStringLiteral("None"), QStringLiteral("None"), QStringLiteral("None")}},
        {{0, 0.000001, 400, 0, 410},
         {QStringLiteral("None"), QStringLiteral("None"), QStringLiteral("400.0"), QStringLiteral("400.0"),
          QStringLiteral("410.0")}},
        {{-3.5, 0, 12}, {QStringLiteral("-3.5"), QStringLiteral("-3.5"), QStringLiteral("12.0")}},
    };
    for (const auto &c : cases) {
        QList<double> times(c.altitudes.size(), 0);
        const auto route = routeOf(c.altitudes, times, QStringLiteral("Laid out"));
        route->startWayPoint()->setName(QStringLiteral("Start"));
        for (const QString &form : {QStringLiteral("trk"), QStringLiteral("rte")}) {
            SCOPED_TRACE(form.toStdString() + " " + c.elevations.join(u' ').toStdString());
            const QString text = templates().getGPXForRoute(route, form);
            EXPECT_FALSE(text.contains(QStringLiteral("<ele>0.000000</ele>"))) << text.toStdString();
            QStringList read = lint(text).split(u'\n', Qt::SkipEmptyParts);
            ASSERT_EQ(read.size(), c.altitudes.size() + 1);
            read.removeFirst(); // the name
            for (QString &line : read)
                line = line.section(u' ', 2, 2);
            EXPECT_EQ(read, c.elevations);
        }
        // The way point of the track form: its altitude, or no "ele" without one.
        const QString text = templates().getGPXForRoute(route, QStringLiteral("trk"));
        const qsizetype wpt = text.indexOf(QStringLiteral("<wpt "));
        ASSERT_GE(wpt, 0) << text.toStdString();
        const QString wayPoint = text.mid(wpt, text.indexOf(QStringLiteral("</wpt>"), wpt) - wpt);
        EXPECT_EQ(wayPoint.contains(QStringLiteral("<ele>")), c.altitudes.first() != 0) << wayPoint.toStdString();
    }
}

// The positions and heights of the points, as written: six decimals.
QStringList positionsOf(const MRTrack::TrackPoints &points)
{
    QStringList positions;
    for (const auto &point : points)
        positions.append(QString::asprintf("%.6f %.6f %.1f", point->latitude(), point->longitude(), point->altitude()));
    return positions;
}

// A route times its points from its speed when written, so that devices get a course with
// times; read back by us, the file must give the route again, not a workout of a walk that
// never took place.
TEST(MRGPXExchangeTemplates, ARouteWrittenWithPlannedTimesReadsBackAsTheSameRoute)
{
    const auto route = routeOf({400, 405, 0, 420}, {0, 0, 0, 0}, QStringLiteral("Ridge walk"));
    ASSERT_GT(route->distance(), 300);
    for (const QString &form : {QStringLiteral("trk"), QStringLiteral("rte")}) {
        SCOPED_TRACE(form.toStdString());
        const QString text = templates().getGPXForRoute(route, form);
        EXPECT_EQ(text.count(QStringLiteral("</ele><time>")), 4) << text.toStdString();
        // Valid GPX, and gpxpy reads the route's four points.
        EXPECT_EQ(lint(text).count(u'\n'), 5);

        const auto result = templates().unarchiveElementsFromGPXWithString(text);
        ASSERT_TRUE(result);
        EXPECT_TRUE(result->workouts.isEmpty());
        ASSERT_EQ(result->routes.size(), 1);
        EXPECT_EQ(result->routes[0]->name(), QStringLiteral("Ridge walk"));
        EXPECT_EQ(positionsOf(result->routes[0]->arrangedTrackPoints()),
                  (QStringList{QStringLiteral("47.000000 8.123456 400.0"), QStringLiteral("47.001000 8.123456 405.0"),
                               QStringLiteral("47.002000 8.123456 405.0"), QStringLiteral("47.003000 8.123456 420.0")}));
    }
}

// The mark is known by its namespace, under whatever prefix; without it, or set to false, a
// timed track is a workout as from any device.
TEST(MRGPXExchangeTemplates, OnlyThePlannedTimesMarkTurnsATimedTrackIntoARoute)
{
    QByteArray points;
    for (int i = 0; i < 4; ++i)
        points += QStringLiteral("<trkpt lat=\"%1\" lon=\"8.1\"><time>2024-05-01T10:0%2:00Z</time></trkpt>")
                      .arg(47.0 + 0.001 * i)
                      .arg(i)
                      .toUtf8();
    const auto read = [&](const QByteArray &extensions) {
        return templates().unarchiveElementsFromGPXWithData(
            "<gpx xmlns=\"http://www.topografix.com/GPX/1/1\" version=\"1.1\" creator=\"x\"><trk><name>Loop</name>"
            + extensions + "<trkseg>" + points + "</trkseg></trk></gpx>");
    };
    const struct
    {
        const char *extensions;
        bool route;
    } cases[] = {
        {"<extensions><r:PlannedTimes xmlns:r=\"http://www.halvern.com/xmlschemas/MoravelRoute/v1\">true</r:PlannedTimes>"
         "</extensions>",
         true},
        {"<extensions><PlannedTimes xmlns=\"http://www.halvern.com/xmlschemas/MoravelRoute/v1\">1</PlannedTimes></extensions>",
         true},
        {"<extensions><r:PlannedTimes xmlns:r=\"http://www.halvern.com/xmlschemas/MoravelRoute/v1\">false</r:PlannedTimes>"
         "</extensions>",
         false},
        {"<extensions><r:PlannedTimes xmlns:r=\"urn:another-program\">true</r:PlannedTimes></extensions>", false},
        {"", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.extensions);
        const auto result = read(c.extensions);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->workouts.size(), c.route ? 0 : 1);
        ASSERT_EQ(result->routes.size(), 1);
        EXPECT_EQ(result->routes[0]->arrangedTrackPoints().size(), 4);
    }
}

// A route that carries the recorded times of its workout is written without the mark: read
// back, it is that workout again.
TEST(MRGPXExchangeTemplates, ARouteTimedByItsWorkoutReadsBackAsAWorkout)
{
    MRTrack::TrackPoints points;
    for (int i = 0; i < 4; ++i) {
        GeoPoint p = HVZeroGeoPoint;
        p.lat = 47.0 + 0.001 * i;
        p.lon = 8.123456;
        p.alt = 400;
        p.time = WriteStart + 60 * i;
        points.append(MRWorkoutPoint::workoutPointWithGeoPoint(p));
    }
    const auto route = MRRoute::routeWithWorkout(MRWorkout::workoutWithWorkoutPoints(points));
    ASSERT_TRUE(route);
    const QString text = templates().getGPXForRoute(route, QStringLiteral("trk"));
    EXPECT_FALSE(text.contains(MRGPXExchange::PlannedTimesElementName));
    EXPECT_TRUE(text.contains(QStringLiteral("<time>2024-05-01T10:03:00Z</time>"))) << text.toStdString();
    expectValidGPX11(text);
    const auto result = templates().unarchiveElementsFromGPXWithString(text);
    ASSERT_TRUE(result);
    ASSERT_EQ(result->workouts.size(), 1);
    EXPECT_EQ(result->workouts[0]->workoutPoints().size(), 4);
}

TEST(MRGPXExchangeTemplates, TwoRoutesSharingAWayPointWriteItOnce)
{
    const auto first = routeOf({400, 410}, {0, 0}, QStringLiteral("First"));
    const auto second = routeOf({420, 430}, {0, 0}, QStringLiteral("Second"));
    first->startWayPoint()->setName(QStringLiteral("Hut & Inn"));
    const QString text = templates().getGPXForRoutes({first, second, first});
    expectValidGPX11(text);
    EXPECT_EQ(text.count(QStringLiteral("<trk>")), 3);
    EXPECT_EQ(text.count(QStringLiteral("<name>Hut _ Inn</name>")), 1) << text.toStdString();
}

} // namespace
