// The small GPX writers, checked with the outside tools that read what we write.

#include "GPXFileCheck.h"
#include "MRGPXExchange.h"
#include "MRSection.h"
#include "MRTrack.h"
#include "MRTrackPoint.h"
#include "MRWayPoint.h"

#include <gtest/gtest.h>

#include <clocale>

namespace {

MRGPXExchange &writer()
{
    return MRGPXExchange::sharedInstance();
}

GeoPoint position(double lat, double lon, double alt = 0)
{
    GeoPoint p = HVZeroGeoPoint;
    p.lat = lat;
    p.lon = lon;
    p.alt = alt;
    return p;
}

std::shared_ptr<MRWayPoint> wayPoint(double lat, double lon, const QString &name = {}, double alt = 0)
{
    auto point = MRWayPoint::wayPointWithGeoPoint(position(lat, lon, alt));
    if (!name.isEmpty())
        point->setName(name);
    return point;
}


// What gpxpy reads: one line per way point and track point.
const QString GpxpyScript = QStringLiteral(R"(
import sys, gpxpy
g = gpxpy.parse(open(sys.argv[1], encoding='utf-8'))
for w in g.waypoints:
    print('wpt %.9f %.9f %s %s' % (w.latitude, w.longitude, w.elevation, w.name))
for t in g.tracks:
    for s in t.segments:
        for p in s.points:
            print('trkpt %.9f %.9f %s' % (p.latitude, p.longitude, p.elevation))
)");

TEST(MRGPXExchangeWriting, AWayPointIsAGPX11DocumentWithCNumbers)
{
    // Numbers keep their dot whatever locale the process runs in.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    const QString text = writer().getGPXForWayPoint(wayPoint(47.5, 8.25));
    std::setlocale(LC_ALL, previous.c_str());

    EXPECT_EQ(text, QStringLiteral("<?xml version=\"1.0\"?>\n<gpx xmlns=\"http://www.topografix.com/GPX/1/1\" version=\"1.1\""
                                   " creator=\"Moravel\"><wpt lat=\"47.5\" lon=\"8.25\"/></gpx>\n"));
    expectValidGPX11(text);

    EXPECT_TRUE(writer().getGPXForWayPoint(nullptr).isNull());
    EXPECT_TRUE(writer().gpxForWayPoints({}).isNull());
}

TEST(MRGPXExchangeWriting, TheMeridianAt180IsWrittenAsMinus180AndPointsBeyondTheRangesNotAtAll)
{
    const QString text = writer().gpxForWayPoints(
        {wayPoint(90, 180, QStringLiteral("North")), wayPoint(-47.5, 179.99999999999, QStringLiteral("East")),
         wayPoint(91, 8, QStringLiteral("Beyond")), wayPoint(47.5, -190, QStringLiteral("West"))});
    expectValidGPX11(text);
    EXPECT_TRUE(text.contains(QStringLiteral("<wpt lat=\"90\" lon=\"-180\">"))) << text.toStdString();
    // All the digits are written, so nothing rounds up to the meridian.
    EXPECT_TRUE(text.contains(QStringLiteral("<wpt lat=\"-47.5\" lon=\"179.99999999999\">"))) << text.toStdString();
    EXPECT_EQ(text.count(QStringLiteral("<wpt ")), 2);
}

TEST(MRGPXExchangeWriting, NamesAreEscapedAndReadBackAsTheyWere)
{
    const QList<std::shared_ptr<MRWayPoint>> points = {
        wayPoint(47.123456789, 8.987654321, QStringLiteral("Fish & Chips"), 412.5),
        wayPoint(-33.5, 151.25, QStringLiteral("a<b> \"@author@\""), -12),
        wayPoint(10, 10, QStringLiteral("Zürich")),
    };
    const QString text = writer().gpxForWayPoints(points);
    expectValidGPX11(text);

    const auto result = writer().unarchiveElementsFromGPXWithString(text);
    ASSERT_TRUE(result);
    ASSERT_EQ(result->waypoints.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(result->waypoints[i]->name(), points[i]->name());
        EXPECT_DOUBLE_EQ(result->waypoints[i]->latitude(), points[i]->latitude());
        EXPECT_DOUBLE_EQ(result->waypoints[i]->longitude(), points[i]->longitude());
    }

    const QString gpxpy = outputOf(QStringLiteral("/usr/bin/python3"),
                                   {QStringLiteral("-c"), GpxpyScript, QStringLiteral("FILE")}, text);
    EXPECT_EQ(gpxpy, QStringLiteral("wpt 47.123456789 8.987654321 412.5 Fish & Chips\n"
                                    "wpt -33.500000000 151.250000000 -12.0 a<b> \"@author@\"\n"
                                    "wpt 10.000000000 10.000000000 None Zürich\n"));

    const QString babel = outputOf(QStringLiteral("gpsbabel"),
                                   {QStringLiteral("-i"), QStringLiteral("gpx"), QStringLiteral("-f"), QStringLiteral("FILE"),
                                    QStringLiteral("-o"), QStringLiteral("unicsv,fields=lat+lon+name"),
                                    QStringLiteral("-F"), QStringLiteral("-")},
                                   text);
    EXPECT_TRUE(babel.contains(QStringLiteral("47.123457,8.987654,\"Fish & Chips\""))) << babel.toStdString();
    EXPECT_TRUE(babel.contains(QStringLiteral("-33.500000,151.250000"))) << babel.toStdString();
}

// A control character in a name would make the whole file unreadable: it is left out.
TEST(MRGPXExchangeWriting, CharactersXMLCannotHoldAreLeftOutOfNames)
{
    const QString text = writer().gpxForWayPoints({wayPoint(47.5, 8.25, QStringLiteral("Gate\x02 3\x1B"))});
    expectValidGPX11(text);
    const auto result = writer().unarchiveElementsFromGPXWithString(text);
    ASSERT_TRUE(result);
    ASSERT_EQ(result->waypoints.size(), 1);
    EXPECT_EQ(result->waypoints[0]->name(), QStringLiteral("Gate 3"));
}

TEST(MRGPXExchangeWriting, ATrackIsOneSegmentOfItsPointsWithCoordinates)
{
    MRTrack::TrackPoints points;
    for (int i = 0; i < 500; ++i)
        points.append(MRTrackPoint::trackPointWithGeoPosition(position(46.0 + i * 0.0001, 7.5, 400 + i)));
    points.insert(250, MRTrackPoint::trackPointWithGeoPosition(HVZeroGeoPoint));
    const QString text = writer().getGPXForTrack(MRTrack::trackWithTrackPoints(points));
    expectValidGPX11(text);
    EXPECT_EQ(text.count(QStringLiteral("<trkpt ")), 500);
    EXPECT_EQ(text.count(QStringLiteral("<trkseg>")), 1);

    const QStringList lines = outputOf(QStringLiteral("/usr/bin/python3"),
                                       {QStringLiteral("-c"), GpxpyScript, QStringLiteral("FILE")}, text)
                                  .split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 500);
    EXPECT_EQ(lines[0], QStringLiteral("trkpt 46.000000000 7.500000000 400.0"));
    EXPECT_EQ(lines[499], QStringLiteral("trkpt 46.049900000 7.500000000 899.0"));

    EXPECT_TRUE(writer().getGPXForTrack(nullptr).isNull());
}

// A section from one way point to another through one inner point a little east.
MRSectionPtr sectionBetween(const std::shared_ptr<MRWayPoint> &from, const std::shared_ptr<MRWayPoint> &to)
{
    const auto inner = MRTrackPoint::trackPointWithGeoPosition(
        position((from->latitude() + to->latitude()) / 2, (from->longitude() + to->longitude()) / 2 + 0.001, 500));
    return MRSection::sectionWithTrackPoints({from, inner, to});
}

// What the small writers put in the document, in order: "wpt NAME" and "trk POINTS".
QStringList elementsOf(const QString &gpx)
{
    const auto document = platform::XMLDocument::fromString(gpx);
    QStringList out;
    for (const auto &node : document.rootElement().elementsForName(QStringLiteral("wpt")))
        out << QStringLiteral("wpt ") + node.toElement().elementsForName(QStringLiteral("name")).value(0).stringValue();
    for (const auto &node : document.rootElement().elementsForName(QStringLiteral("trk")))
        out << QStringLiteral("trk %1").arg(node.nodesForXPath(QStringLiteral(".//trkpt")).size());
    return out;
}

TEST(MRGPXExchangeWriting, ASectionIsItsEndWayPointsBeforeItsTrack)
{
    const auto hut = wayPoint(47.0, 8.0, QStringLiteral("Hut"));
    const auto pass = wayPoint(47.01, 8.01, QStringLiteral("Pass & Col"));
    const QString open = writer().getGPXForSection(sectionBetween(hut, pass));
    expectValidGPX11(open);
    EXPECT_EQ(elementsOf(open), (QStringList{QStringLiteral("wpt Hut"), QStringLiteral("wpt Pass & Col"),
                                             QStringLiteral("trk 3")}));
    // The track's points come as they are, end way points included.
    const QString gpxpy = outputOf(QStringLiteral("/usr/bin/python3"),
                                   {QStringLiteral("-c"), GpxpyScript, QStringLiteral("FILE")}, open);
    EXPECT_TRUE(gpxpy.contains(QStringLiteral("trkpt 47.005000000 8.006000000 500.0"))) << gpxpy.toStdString();

    // A loop back to its start writes that way point once.
    const QString loop = writer().getGPXForSection(sectionBetween(hut, hut));
    expectValidGPX11(loop);
    EXPECT_EQ(elementsOf(loop), (QStringList{QStringLiteral("wpt Hut"), QStringLiteral("trk 3")}));

    // A start way point beyond the WGS 84 ranges: the section is not on WGS 84, nothing.
    auto uncalibrated = sectionBetween(hut, pass);
    uncalibrated->setPrimitiveStartWayPoint(wayPoint(95, 8));
    EXPECT_TRUE(writer().getGPXForSection(uncalibrated).isNull());
    EXPECT_TRUE(writer().getGPXForSection(nullptr).isNull());
}

TEST(MRGPXExchangeWriting, WayPointsWithSectionsWriteEachWayPointOnceThenTheTracks)
{
    const auto hut = wayPoint(47.0, 8.0, QStringLiteral("Hut"));
    const auto pass = wayPoint(47.01, 8.01, QStringLiteral("Pass"));
    const auto lake = wayPoint(47.02, 8.0, QStringLiteral("Lake"));
    const auto spring = wayPoint(47.5, 8.5, QStringLiteral("Spring"));
    const auto nowhere = wayPoint(95, 8, QStringLiteral("Off the map"));
    const QString text = writer().getGPXForWayPoints({spring, hut, spring, nowhere},
                                                     {sectionBetween(hut, pass), sectionBetween(pass, lake)});
    expectValidGPX11(text);
    EXPECT_EQ(elementsOf(text), (QStringList{QStringLiteral("wpt Spring"), QStringLiteral("wpt Hut"),
                                             QStringLiteral("wpt Pass"), QStringLiteral("wpt Lake"),
                                             QStringLiteral("trk 3"), QStringLiteral("trk 3")}));

    EXPECT_EQ(elementsOf(writer().getGPXForWayPoints({hut}, {})), QStringList{QStringLiteral("wpt Hut")});
    EXPECT_TRUE(writer().getGPXForWayPoints({}, {}).isNull());
    EXPECT_TRUE(writer().getGPXForWayPoints({nowhere}, {}).isNull());
}

} // namespace
