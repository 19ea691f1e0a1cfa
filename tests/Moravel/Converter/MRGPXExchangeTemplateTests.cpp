// Routes written through the GPX templates, read back by us and by gpxpy.

#include "GPXFileCheck.h"
#include "MRGPXExchange.h"
#include "MRRoute.h"
#include "MRTrack.h"
#include "MRTrackPoint.h"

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
