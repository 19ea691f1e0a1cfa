// The GPX readers on what device software and training programs add: heart rate and cadence
// extensions, gpxdata laps, route points with directions, and the readers of single elements.

#include "MRGPXExchange.h"
#include "MRRoute.h"
#include "MRRoutePoint.h"
#include "MRSection.h"
#include "MRWayPoint.h"
#include "MRWorkout.h"
#include "MRWorkoutLap.h"
#include "MRWorkoutPoint.h"

#include "Date+GMTDateScanners.h"
#include "Date+ISO8601.h"
#include "TestSupport.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Scanner.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>

#include <gtest/gtest.h>

namespace {

MRGPXExchange &reader()
{
    return MRGPXExchange::sharedInstance();
}

// 2024-05-01T10:00:00Z in seconds since the reference date.
const double RunStart = platform::Date::fromDateTime(QDateTime(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC))
                         .timeIntervalSinceReferenceDate();

QByteArray timeText(double secondsAfterStart)
{
    return ISO8601::stringForUTCWithFormatISO8601(platform::Date(RunStart + secondsAfterStart)).toUtf8();
}

// A GPX 1.1 document whose root declares the prefixes of the usual extensions, and one more
// ("ns3") bound to the Garmin extension as some programs write it.
QByteArray gpxWithExtensions(const QByteArray &body)
{
    return "<gpx xmlns=\"http://www.topografix.com/GPX/1/1\" version=\"1.1\" creator=\"test\""
           " xmlns:gpxdata=\"http://www.cluetrust.com/XML/GPXDATA/1/0\""
           " xmlns:gpxtpx=\"http://www.garmin.com/xmlschemas/TrackPointExtension/v1\""
           " xmlns:tp1=\"http://www.garmin.com/xmlschemas/TrackPointExtension/v1\""
           " xmlns:ns3=\"http://www.garmin.com/xmlschemas/TrackPointExtension/v1\">\n"
           + body + "\n</gpx>\n";
}

platform::XMLElement firstElement(const platform::XMLDocument &parsed, const char *xpath)
{
    return parsed.nodesForXPath(QString::fromLatin1(xpath)).value(0).toElement();
}

TEST(MRGPXExchangeReading, HeartRateAndCadenceComeFromTheFirstSourceThatGivesOne)
{
    const struct
    {
        const char *children;
        unsigned heartRate;
        unsigned cadence;
    } rows[] = {
        {"<hr>150</hr><cadence>90</cadence>", 150, 90},
        {"<extensions><gpxdata:hr>151</gpxdata:hr><gpxdata:cadence>91</gpxdata:cadence></extensions>", 151, 91},
        // The Garmin extension's tags are found at any depth below "extensions".
        {"<extensions><gpxtpx:TrackPointExtension><gpxtpx:hr>152</gpxtpx:hr><gpxtpx:cad>92</gpxtpx:cad>"
         "</gpxtpx:TrackPointExtension></extensions>",
         152, 92},
        {"<extensions><tp1:TrackPointExtension><tp1:hr>153</tp1:hr></tp1:TrackPointExtension></extensions>", 153, 0},
        {"<gpxtpx:TrackPointExtension><gpxtpx:hr>154</gpxtpx:hr></gpxtpx:TrackPointExtension>", 154, 0},
        // A source giving 0 passes on to the next one; the first one giving more wins.
        {"<hr>0</hr><extensions><gpxdata:hr>155</gpxdata:hr><gpxtpx:hr>99</gpxtpx:hr></extensions>", 155, 0},
        {"<hr>160</hr><cadence>0</cadence><extensions><gpxdata:hr>99</gpxdata:hr><gpxtpx:cad>85</gpxtpx:cad>"
         "</extensions>",
         160, 85},
        // The extension is found by its namespace whatever the prefix, declared at the root or
        // on the element itself; a "hr" of another namespace is no heart rate.
        {"<extensions><ns3:TrackPointExtension><ns3:hr>140</ns3:hr><ns3:cad>70</ns3:cad></ns3:TrackPointExtension>"
         "</extensions>",
         140, 70},
        {"<extensions><x:TrackPointExtension xmlns:x=\"http://www.garmin.com/xmlschemas/TrackPointExtension/v2\">"
         "<x:hr>141</x:hr><x:cad>71</x:cad></x:TrackPointExtension></extensions>",
         141, 71},
        {"<ns3:TrackPointExtension><ns3:hr>142</ns3:hr></ns3:TrackPointExtension>", 142, 0},
        {"<extensions><d:hr xmlns:d=\"http://www.cluetrust.com/XML/GPXDATA/1/0\">143</d:hr></extensions>", 143, 0},
        {"<extensions><o:hr xmlns:o=\"urn:other\">144</o:hr><o:cad xmlns:o=\"urn:other\">72</o:cad></extensions>", 0, 0},
        {"<hr>-5</hr><cadence>x</cadence>", 0, 0},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.children);
        const auto parsed = platform::XMLDocument::fromData(
            gpxWithExtensions(QByteArray("<trk><trkseg><trkpt lat=\"47.1\" lon=\"8.1\">") + row.children + "</trkpt></trkseg></trk>"));
        ASSERT_TRUE(parsed);
        const auto point = reader().unarchiveWorkoutPointFromGPXWithNode(firstElement(parsed, "./gpx/trk/trkseg/trkpt"));
        ASSERT_TRUE(point);
        EXPECT_EQ(point->heartRate(), row.heartRate);
        EXPECT_EQ(point->cadence(), row.cadence);
    }
}

TEST(MRGPXExchangeReading, WorkoutsOfATimedTrackCarryTheHeartRateOfEachSample)
{
    QByteArray points;
    for (int i = 0; i < 10; ++i)
        points += "<trkpt lat=\"" + QByteArray::number(47.0 + 0.001 * i, 'f', 4) + "\" lon=\"8.0\"><time>"
                  + timeText(30.0 * i) + "</time><extensions><gpxtpx:TrackPointExtension><gpxtpx:hr>"
                  + QByteArray::number(120 + i) + "</gpxtpx:hr></gpxtpx:TrackPointExtension></extensions></trkpt>";
    const auto result = reader().unarchiveElementsFromGPXWithData(gpxWithExtensions("<trk><trkseg>" + points + "</trkseg></trk>"));
    ASSERT_TRUE(result);
    ASSERT_EQ(result->workouts.size(), 1);
    const auto samples = result->workouts[0]->trackPoints();
    ASSERT_EQ(samples.size(), 10);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(std::static_pointer_cast<MRWorkoutPoint>(samples[i])->heartRate(), unsigned(120 + i));
}

TEST(MRGPXExchangeReading, AWebExportWithTheGarminExtensionUnderItsOwnPrefixKeepsHeartRateAndCadence)
{
    // As web platforms export rides: the extension bound to "ns3", and no "gpxtpx" anywhere.
    QByteArray points;
    for (int i = 0; i < 3; ++i)
        points += "<trkpt lat=\"47.0" + QByteArray::number(i) + "\" lon=\"8.0\"><time>" + timeText(10.0 * i)
                  + "</time><extensions><ns3:TrackPointExtension><ns3:hr>" + QByteArray::number(130 + i)
                  + "</ns3:hr><ns3:cad>" + QByteArray::number(80 + i)
                  + "</ns3:cad></ns3:TrackPointExtension></extensions></trkpt>";
    const QByteArray file = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                            "<gpx creator=\"web\" version=\"1.1\" xmlns=\"http://www.topografix.com/GPX/1/1\""
                            " xmlns:ns3=\"http://www.garmin.com/xmlschemas/TrackPointExtension/v1\">"
                            "<trk><name>Ride</name><trkseg>"
                            + points + "</trkseg></trk></gpx>";
    const auto result = reader().unarchiveElementsFromGPXWithData(file);
    ASSERT_TRUE(result);
    ASSERT_EQ(result->workouts.size(), 1);
    const auto samples = result->workouts[0]->trackPoints();
    ASSERT_EQ(samples.size(), 3);
    for (int i = 0; i < 3; ++i) {
        const auto sample = std::static_pointer_cast<MRWorkoutPoint>(samples[i]);
        EXPECT_EQ(sample->heartRate(), unsigned(130 + i));
        EXPECT_EQ(sample->cadence(), unsigned(80 + i));
    }
}

TEST(MRGPXExchangeReading, WayPointsOutsideTheCoordinateRangesAreRefusedAndCounted)
{
    const QByteArray file = gpxWithExtensions("<wpt lat=\"91\" lon=\"8.1\"><name>Beyond the pole</name></wpt>"
                                              "<wpt lat=\"47.1\" lon=\"8.1\"><name>Hut</name></wpt>"
                                              "<wpt lat=\"47.2\" lon=\"-180.5\"><name>West</name></wpt>"
                                              "<wpt lat=\"-90\" lon=\"180\"><name>Edge</name></wpt>"
                                              "<wpt lat=\"47.3\" lon=\"8.3\"><name>_reserved</name></wpt>");
    const auto result = reader().unarchiveElementsFromGPXWithData(file);
    ASSERT_TRUE(result);
    QStringList names;
    for (const auto &wayPoint : result->waypoints)
        names.append(wayPoint->name());
    // Kept as they stand, never moved onto the edge; the bounds themselves are in range.
    EXPECT_EQ(names, (QStringList{QStringLiteral("Hut"), QStringLiteral("Edge")}));
    EXPECT_EQ(result->waypoints[1]->latitude(), -90);
    EXPECT_EQ(result->refusedWayPoints, 2);

    // A file of refused points only has nothing to import, but says how many it refused.
    const auto refusedOnly =
        reader().unarchiveElementsFromGPXWithData(gpxWithExtensions("<wpt lat=\"91\" lon=\"8.1\"/>"));
    ASSERT_TRUE(refusedOnly);
    EXPECT_TRUE(refusedOnly->isEmpty());
    EXPECT_EQ(refusedOnly->refusedWayPoints, 1);
}

// A timed track of 20 minutes with a sample every 30 s, and two laps of 10 minutes whose
// values are written as the gpxdata extension writes them ("gpxdata:elapsedTime") or as older
// programs did (without prefix).
QByteArray lappedRun(const QByteArray &valuePrefix)
{
    QByteArray points;
    for (int i = 0; i <= 40; ++i)
        points += "<trkpt lat=\"" + QByteArray::number(47.0 + 0.0005 * i, 'f', 4) + "\" lon=\"8.0\"><time>"
                  + timeText(30.0 * i) + "</time></trkpt>\n";
    const auto lap = [&](int index, double startSeconds, double lat, int calories, int heartRate) {
        const QByteArray p = valuePrefix;
        return "<gpxdata:lap><gpxdata:index>" + QByteArray::number(index) + "</gpxdata:index>"
               + "<gpxdata:startPoint lat=\"" + QByteArray::number(lat) + "\" lon=\"8.0\"/>"
               + "<gpxdata:endPoint lat=\"47.02\" lon=\"8.0\"/>"
               + "<" + p + "startTime>" + timeText(startSeconds) + "</" + p + "startTime>"
               + "<" + p + "elapsedTime>600</" + p + "elapsedTime>"
               + "<" + p + "calories>" + QByteArray::number(calories) + "</" + p + "calories>"
               + "<" + p + "distance>1100</" + p + "distance>"
               + "<" + p + "summary name=\"hr\" kind=\"avg\">" + QByteArray::number(heartRate) + "</" + p + "summary>"
               + "<" + p + "summary name=\"hr\" kind=\"max\">171</" + p + "summary>"
               + "<" + p + "summary name=\"speed\" kind=\"max\">4.5</" + p + "summary>"
               + "<" + p + "summary name=\"cadence\" kind=\"avg\">88</" + p + "summary>"
               + "<gpxdata:trigger kind=\"manual\"/><gpxdata:intensity>active</gpxdata:intensity></gpxdata:lap>\n";
    };
    return gpxWithExtensions("<trk><name>Intervals</name><trkseg>\n" + points + "</trkseg></trk>\n<extensions>\n"
                    + lap(1, 0, 47.0, 80, 140) + lap(2, 600, 47.01, 95, 150) + "</extensions>");
}

class MRGPXExchangeLaps : public ::testing::TestWithParam<const char *>
{
};

TEST_P(MRGPXExchangeLaps, LapValuesAreReadWithOrWithoutTheLapsPrefix)
{
    const auto parsed = platform::XMLDocument::fromData(lappedRun(GetParam()));
    ASSERT_TRUE(parsed);
    const auto laps = reader().unarchiveWorkoutLapsFromGPXDocument(parsed);
    ASSERT_EQ(laps.size(), 2);
    EXPECT_DOUBLE_EQ(laps[0]->startTime(), RunStart);
    EXPECT_DOUBLE_EQ(laps[1]->startTime(), RunStart + 600);
    EXPECT_EQ(laps[0]->duration(), 600);
    EXPECT_EQ(laps[0]->distance(), 1100);
    EXPECT_EQ(laps[0]->calories(), 80);
    EXPECT_EQ(laps[1]->calories(), 95);
    EXPECT_EQ(laps[0]->avgHeartRate(), 140);
    EXPECT_EQ(laps[1]->avgHeartRate(), 150);
    EXPECT_EQ(laps[0]->maxHeartRate(), 171);
    EXPECT_EQ(laps[0]->maxSpeed(), 4.5);
    EXPECT_EQ(laps[0]->avgCadence(), 88);

    const auto lapPoints = reader().unarchiveLapWayPointsPointsFromXMLDocument(parsed);
    ASSERT_EQ(lapPoints.size(), 2);
    EXPECT_DOUBLE_EQ(lapPoints[1]->latitude(), 47.01);
    EXPECT_EQ(lapPoints[1]->type(), MRWayPoint::MRWayPointTypeLap);

    // The whole file: one workout cut into the two laps, and both lap points.
    const auto result = reader().unarchiveElementsFromGPXWithXMLDocument(parsed);
    ASSERT_TRUE(result);
    ASSERT_EQ(result->workouts.size(), 1);
    const auto &workout = result->workouts[0];
    ASSERT_EQ(workout->laps().size(), 2);
    EXPECT_EQ(workout->laps()[1]->avgHeartRate(), 150);
    EXPECT_EQ(workout->name(), QStringLiteral("Intervals"));
    EXPECT_EQ(result->lappoints.size(), 2);
    EXPECT_EQ(result->routes.size(), 1);
}

INSTANTIATE_TEST_SUITE_P(MRGPXExchangeReading, MRGPXExchangeLaps, ::testing::Values("gpxdata:", ""));

TEST(MRGPXExchangeReading, OnlyTheGpxdataStartTimeDatesTheLapPoint)
{
    // The unprefixed start time starts the lap; the lap point keeps no date without the
    // prefixed one.
    const auto parsed = platform::XMLDocument::fromData(gpxWithExtensions(
        "<extensions><gpxdata:lap><startTime>" + timeText(0) + "</startTime><elapsedTime>60</elapsedTime>"
        "<gpxdata:startPoint lat=\"47.0\" lon=\"8.0\"/></gpxdata:lap></extensions>"));
    const auto lap = reader().unarchiveWorkoutLapFromGPXWithNode(firstElement(parsed, "./gpx/extensions/gpxdata:lap"));
    ASSERT_TRUE(lap);
    EXPECT_DOUBLE_EQ(lap->startTime(), RunStart);
    const auto lapPoint = reader().unarchiveLapWayPointFromGPXWithNode(firstElement(parsed, "./gpx/extensions/gpxdata:lap"));
    ASSERT_TRUE(lapPoint);
    EXPECT_NE(lapPoint->date(), QDateTime(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC));
}

TEST(MRGPXExchangeReading, ElementReadersReadOneElementAsTheDocumentReaderDoes)
{
    const auto parsed = platform::XMLDocument::fromData(gpxWithExtensions(R"(
      <wpt lat="47.5" lon="8.25"><ele>9000</ele><name>Summit</name><distance>12</distance><speed>3</speed></wpt>
      <wpt lat="47.6" lon="8.3"><name>GRMTWN</name></wpt>
      <wpt lat="0" lon="8.3"><name>Equator</name></wpt>
      <trk><name>Walk</name><trkseg><trkpt lat="47.1" lon="8.1"/><trkpt lat="47.2" lon="8.1"/></trkseg></trk>
      <trk><name>Nowhere</name><trkseg><trkpt lat="0" lon="0"/></trkseg></trk>
      <extensions><gpxdata:lap><gpxdata:elapsedTime>0</gpxdata:elapsedTime></gpxdata:lap></extensions>)"));
    const auto wayPoints = parsed.nodesForXPath(QStringLiteral("./gpx/wpt"));
    ASSERT_EQ(wayPoints.size(), 3);

    const GeoPoint summit = reader().unarchiveGeoPointFromGPXWithNode(wayPoints[0].toElement());
    EXPECT_EQ(summit.lat, 47.5);
    EXPECT_EQ(summit.alt, 0); // above 8000 m: a receiver's placeholder
    EXPECT_EQ(summit.distance, 12);
    EXPECT_EQ(summit.speed, 3);
    const auto wayPoint = reader().unarchiveWayPointFromGPXWithNode(wayPoints[0].toElement());
    ASSERT_TRUE(wayPoint);
    EXPECT_EQ(wayPoint->name(), QStringLiteral("Summit"));
    EXPECT_FALSE(reader().unarchiveWayPointFromGPXWithNode(wayPoints[1].toElement()));
    EXPECT_FALSE(reader().unarchiveWayPointFromGPXWithNode(wayPoints[2].toElement()));
    EXPECT_FALSE(reader().unarchiveTrackPointFromGPXWithNode(wayPoints[2].toElement()));
    // A workout point is made of every point, valid or not.
    EXPECT_TRUE(reader().unarchiveWorkoutPointFromGPXWithNode(wayPoints[2].toElement()));

    const auto tracks = parsed.nodesForXPath(QStringLiteral("./gpx/trk"));
    const auto walk = reader().unarchiveTracksFromGPXWithNode(tracks[0].toElement());
    ASSERT_EQ(walk.size(), 1);
    EXPECT_EQ(walk[0]->name(), QStringLiteral("Walk"));
    EXPECT_EQ(walk[0]->trackPoints().size(), 2);
    EXPECT_TRUE(reader().unarchiveTracksFromGPXWithNode(tracks[1].toElement()).isEmpty());
    EXPECT_EQ(reader().unarchiveTracksFromGPXDocument(parsed).size(), 1);

    // A lap that lasts no time is no lap, and without a start point it has no lap point.
    const auto lap = firstElement(parsed, "./gpx/extensions/gpxdata:lap");
    EXPECT_FALSE(reader().unarchiveWorkoutLapFromGPXWithNode(lap));
    EXPECT_FALSE(reader().unarchiveLapWayPointFromGPXWithNode(lap));

    // Elements of another name are a programming error.
    EXPECT_THROW(reader().unarchiveGeoPointFromGPXWithNode(tracks[0].toElement()), platform::InternalInconsistencyException);
    EXPECT_THROW(reader().unarchiveWorkoutLapFromGPXWithNode(tracks[0].toElement()), platform::InternalInconsistencyException);
    EXPECT_THROW(reader().unarchiveLapWayPointFromGPXWithNode(wayPoints[0].toElement()),
                 platform::InternalInconsistencyException);
    EXPECT_THROW(reader().unarchiveTracksFromGPXWithNode(wayPoints[0].toElement()), platform::InternalInconsistencyException);
}

TEST(MRGPXExchangeReading, RoutePointsKeepTheirDescriptionsAsDirections)
{
    const auto parsed = platform::XMLDocument::fromData(gpxWithExtensions(R"(
      <rte><rtept lat="46.1" lon="7.1"><desc> Turn left </desc></rtept><rtept lat="46.2" lon="7.2"/></rte>
      <rte><rtept lat="0" lon="0"><desc>Nowhere</desc></rtept></rte>
      <trk><trkseg><trkpt lat="47.1" lon="8.1"><desc>Not a route point</desc></trkpt></trkseg></trk>)"));
    const auto routePoints = reader().unarchiveRoutePointsGPXWithDocument(parsed);
    ASSERT_EQ(routePoints.size(), 3);
    EXPECT_EQ(routePoints[0]->directions(), QStringLiteral("Turn left"));
    EXPECT_DOUBLE_EQ(routePoints[0]->latitude(), 46.1);
    EXPECT_EQ(routePoints[1]->directions(), QString());
    EXPECT_EQ(routePoints[2]->directions(), QStringLiteral("Nowhere"));
    EXPECT_TRUE(reader().unarchiveRoutePointsGPXWithDocument(platform::XMLDocument::fromData(gpxWithExtensions(""))).isEmpty());
}

// ---- Names and descriptions beyond 64 KiB ----

constexpr qsizetype NameLimit = 64 * 1024;

// An untimed track (a route) of two points under the name.
QByteArray namedRoute(const QByteArray &nameText)
{
    return gpxWithExtensions("<trk><name>" + nameText
                             + "</name><trkseg><trkpt lat=\"47.1\" lon=\"8.1\"/><trkpt lat=\"47.2\" lon=\"8.1\"/>"
                               "</trkseg></trk>");
}

TEST(MRGPXExchangeReading, AHugeNameIsCutWhileItStreamsInAndCostsNoMoreMemoryThanTheCut)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("huge-name.gpx"));
    {
        const QByteArray bytes = namedRoute(QByteArray(50 * 1024 * 1024, 'n'));
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        ASSERT_EQ(out.write(bytes), bytes.size());
    }
    // The file reader reads on as the parser goes; the bytes reader is handed the bytes whole.
    for (const bool fromFile : {true, false}) {
        SCOPED_TRACE(fromFile ? "file" : "bytes");
        QByteArray bytes;
        if (!fromFile) {
            QFile in(path);
            ASSERT_TRUE(in.open(QIODevice::ReadOnly));
            bytes = in.readAll();
        }
        std::optional<MRImportResult> result;
        const qint64 growth = moraveltest::peakMemoryGrowth([&] {
            result = fromFile ? reader().unarchiveElementsFromGPXWithFile(path)
                              : reader().unarchiveElementsFromGPXWithData(bytes);
        });
        ASSERT_TRUE(result);
        ASSERT_EQ(result->routes.size(), 1);
        EXPECT_EQ(result->routes[0]->name(), QString(NameLimit, u'n'));
        EXPECT_EQ(result->routes[0]->track()->trackPoints().size(), 2);
        // The thread-sanitizer build leaves the C library calls Qt Core makes inside itself
        // unchecked (scripts/tsan.supp), and then keeps about 200 MB of its own bookkeeping for
        // the text Qt's parser grows and frees here: its figure says nothing of the reader.
#if !defined(__SANITIZE_THREAD__)
        if (growth >= 0) {
            EXPECT_LE(growth, 32 * 1000 * 1000);
        }
#else
        (void)growth;
#endif
    }
}

// The name keeps the most whole characters that fit in 64 KiB of UTF-8: a character that the
// limit goes through is left out whole, whatever its length, and however the text is written.
TEST(MRGPXExchangeReading, ACutNameEndsOnAWholeCharacter)
{
    struct Case
    {
        const char *name;
        qsizetype before;    // bytes of "a" before the characters
        QByteArray repeated; // written after them up to beyond the limit
        qsizetype kept;      // bytes of the name read
    };
    const Case cases[] = {
        {"ASCII", 0, "a", NameLimit},
        {"two bytes across the limit", NameLimit - 1, "\xc3\xa9", NameLimit - 1},
        {"two bytes up to the limit", NameLimit - 2, "\xc3\xa9", NameLimit},
        {"three bytes, one in", NameLimit - 1, "\xe2\x82\xac", NameLimit - 1},
        {"three bytes, two in", NameLimit - 2, "\xe2\x82\xac", NameLimit - 2},
        {"three bytes up to the limit", NameLimit - 3, "\xe2\x82\xac", NameLimit},
        {"four bytes, three in", NameLimit - 3, "\xf0\x9d\x84\x9e", NameLimit - 3},
        {"four bytes, one in", NameLimit - 1, "\xf0\x9d\x84\x9e", NameLimit - 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray name(c.before, 'a');
        while (name.size() < NameLimit + 8)
            name += c.repeated;
        const auto result = reader().unarchiveElementsFromGPXWithData(namedRoute(name));
        ASSERT_TRUE(result);
        ASSERT_EQ(result->routes.size(), 1);
        const QString read = result->routes[0]->name();
        EXPECT_EQ(read.toUtf8().size(), c.kept);
        EXPECT_EQ(read, QString::fromUtf8(name.first(c.kept)));
    }

    // A name written in pieces (CDATA, a comment between texts, a reference) counts as one.
    const QByteArray pieces = QByteArray(NameLimit - 10, 'a') + "<![CDATA[bbbbb]]><!-- - -->&#xe9;&amp;"
                              + QByteArray(100, 'c');
    const auto result = reader().unarchiveElementsFromGPXWithData(namedRoute(pieces));
    ASSERT_TRUE(result);
    const QString read = result->routes[0]->name();
    EXPECT_EQ(read.toUtf8().size(), NameLimit);
    EXPECT_TRUE(read.endsWith(QStringLiteral("bbbbb\u00e9&cc")));
}

TEST(MRGPXExchangeReading, WayPointNamesAndRoutePointDirectionsAreCutAlike)
{
    const QByteArray huge(NameLimit * 3, 'x');
    const QByteArray file = gpxWithExtensions("<wpt lat=\"47.1\" lon=\"8.1\"><name>" + huge + "</name></wpt>"
                                              "<rte><rtept lat=\"46.1\" lon=\"7.1\"><desc>" + huge + "</desc></rtept></rte>");
    const auto result = reader().unarchiveElementsFromGPXWithData(file);
    ASSERT_TRUE(result);
    ASSERT_EQ(result->waypoints.size(), 1);
    EXPECT_EQ(result->waypoints[0]->name().size(), NameLimit);
    const auto routePoints = reader().unarchiveRoutePointsGPXWithDocument(platform::XMLDocument::fromData(file));
    ASSERT_EQ(routePoints.size(), 1);
    EXPECT_EQ(routePoints[0]->directions().size(), NameLimit);
}

TEST(MRGPXExchangeReading, TheWorkoutReaderOfAnElementWalksItPieceByPiece)
{
    QByteArray points;
    const auto addRun = [&](double lat, double seconds) {
        for (int i = 0; i < 10; ++i)
            points += "<trkpt lat=\"" + QByteArray::number(lat + 0.0005 * i, 'f', 4) + "\" lon=\"8.0\"><time>"
                      + timeText(seconds + 10.0 * i) + "</time></trkpt>";
    };
    addRun(47.0, 0);
    addRun(47.01, 4 * 3600); // after a pause of four hours
    const auto parsed = platform::XMLDocument::fromData(gpxWithExtensions("<trk><trkseg>" + points + "</trkseg></trk>"));
    const auto track = firstElement(parsed, "./gpx/trk");

    qint64 index = 0;
    const auto first = reader().unarchiveWorkoutFromGPXWithNode(track, &index);
    ASSERT_TRUE(first);
    EXPECT_EQ(index, 10);
    EXPECT_DOUBLE_EQ(first->startTime(), RunStart);
    const auto second = reader().unarchiveWorkoutFromGPXWithNode(track, &index);
    ASSERT_TRUE(second);
    EXPECT_EQ(index, 20);
    EXPECT_DOUBLE_EQ(second->startTime(), RunStart + 4 * 3600);
    EXPECT_FALSE(reader().unarchiveWorkoutFromGPXWithNode(track, &index));
    EXPECT_EQ(index, std::numeric_limits<qint64>::max());

    const auto workouts = reader().unarchiveWorkoutsFromGPXWithXMLDocument(parsed);
    ASSERT_EQ(workouts.size(), 2);
    EXPECT_EQ(workouts[1]->trackPoints().size(), 10);
}

TEST(MRGPXExchangeReading, PointsNestedDeeperInASegmentAreTrackPointsButNoSamples)
{
    QByteArray points;
    for (int i = 0; i < 10; ++i) {
        const QByteArray point = "<trkpt lat=\"" + QByteArray::number(47.0 + 0.001 * i, 'f', 4) + "\" lon=\"8.0\"><time>"
                                 + timeText(30.0 * i) + "</time></trkpt>";
        points += i == 4 ? "<wrap>" + point + "</wrap>" : point;
    }
    const auto parsed = platform::XMLDocument::fromData(gpxWithExtensions("<trk><trkseg>" + points + "</trkseg></trk>"));
    const auto tracks = reader().unarchiveTracksFromGPXDocument(parsed);
    ASSERT_EQ(tracks.size(), 1);
    EXPECT_EQ(tracks[0]->trackPoints().size(), 10);
    const auto workouts = reader().unarchiveWorkoutsFromGPXWithXMLDocument(parsed);
    ASSERT_EQ(workouts.size(), 1);
    const auto samples = workouts[0]->trackPoints();
    ASSERT_EQ(samples.size(), 9);
    EXPECT_DOUBLE_EQ(samples[3]->time(), RunStart + 90);
    EXPECT_DOUBLE_EQ(samples[4]->time(), RunStart + 150);
}

TEST(MRGPXExchangeReading, NumbersThatAreNotFiniteReadAsAbsent)
{
    const struct
    {
        const char *point;
        double lat;
        double alt;
        double distance;
        double speed;
    } rows[] = {
        {R"(<trkpt lat="47.5" lon="8.5"><ele>412.5</ele><distance>12</distance><speed>3</speed></trkpt>)", 47.5, 412.5, 12, 3},
        {R"(<trkpt lat="nan" lon="8.5"><ele>nan</ele><distance>nan</distance><speed>nan</speed></trkpt>)", 0, 0,
         MRTrackPoint::NoDistance, HVZeroGeoPoint.speed},
        {R"(<trkpt lat="inf" lon="8.5"><ele>-inf</ele><distance>INF</distance><speed>1e999</speed></trkpt>)", 0, 0,
         MRTrackPoint::NoDistance, HVZeroGeoPoint.speed},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.point);
        const auto parsed = platform::XMLDocument::fromData(gpxWithExtensions(QByteArray("<trk><trkseg>") + row.point
                                                                              + "</trkseg></trk>"));
        const GeoPoint point = reader().unarchiveGeoPointFromGPXWithNode(firstElement(parsed, "./gpx/trk/trkseg/trkpt"));
        EXPECT_EQ(point.lat, row.lat);
        EXPECT_EQ(point.alt, row.alt);
        EXPECT_EQ(point.distance, row.distance);
        EXPECT_EQ(point.speed, row.speed);
    }

    // Samples of distance only (no positions), the third one "nan": it reads as a sample without
    // a distance after one with, and is left out; no such number enters the workout.
    const auto result = reader().unarchiveElementsFromGPXWithData(gpxWithExtensions(
        "<trk><name>Treadmill</name><trkseg><extensions>"
        "<gpxdata:dataPt><time>" + timeText(0) + "</time><distance>10</distance></gpxdata:dataPt>"
        "<gpxdata:dataPt><time>" + timeText(60) + "</time><distance>300</distance></gpxdata:dataPt>"
        "<gpxdata:dataPt><time>" + timeText(120) + "</time><distance>nan</distance></gpxdata:dataPt>"
        "</extensions></trkseg></trk>"));
    ASSERT_TRUE(result);
    ASSERT_EQ(result->workouts.size(), 1);
    const auto samples = result->workouts[0]->trackPoints();
    ASSERT_EQ(samples.size(), 2);
    EXPECT_EQ(samples[1]->distance() - samples[0]->distance(), 290);
    EXPECT_EQ(result->workouts[0]->distance(), 290);
}

TEST(MRGPXExchangeReading, NumbersReadAsTheScannerReadsThem)
{
    // Values read from the file's bytes, against the scanner reading the text: a position as
    // the attribute stands, an elevation trimmed. White space beyond ASCII (no-break and
    // ideographic spaces) is white space; a zero-width space is not.
    const char *texts[] = {"47.25", " 47.25 ", "+4.5e1", "-.5", "5.", ".", "1e", "1e+", "2e-1x", "0x1A", "1,5",
                           "12abc", "\u00a047.25", "\u300047.25\u3000", "\u200b47", "47\u00a0", "1e-400", "-1e-400",
                           "-0", "99999999999999999999", "\t\n 3", ""};
    for (const char *text : texts) {
        SCOPED_TRACE(text);
        const QString string = QString::fromUtf8(text);
        const auto scanned = [](const QString &value) {
            const double number = platform::Scanner::doubleValueOfString(value);
            return std::isfinite(number) ? number : 0.0;
        };
        QByteArray escaped = QByteArray(text).replace("&", "&amp;").replace("\t", "&#9;").replace("\n", "&#10;");
        const auto parsed = platform::XMLDocument::fromData(gpxWithExtensions(
            "<wpt lat=\"" + escaped + "\" lon=\"8\"><ele>" + QByteArray(text) + "</ele></wpt>"));
        ASSERT_TRUE(parsed);
        const GeoPoint point = reader().unarchiveGeoPointFromGPXWithNode(firstElement(parsed, "./gpx/wpt"));
        const double lat = scanned(string);
        EXPECT_EQ(point.lat, lat);
        EXPECT_EQ(std::signbit(point.lat), std::signbit(lat));
        // Elevations beyond the summits and the shores read as none.
        const float alt = float(scanned(string.trimmed()));
        EXPECT_EQ(point.alt, alt > 8000 || alt < -300 ? 0.0 : double(alt));
    }
}

TEST(MRGPXExchangeReading, TimesReadAsTheDateScannerReadsThem)
{
    // Times as devices write them are read from the bytes; fields out of range, other forms
    // and near misses must come out as the date scanner reads the text.
    const char *texts[] = {"2024-05-01T10:00:00Z", "2024-05-01T10:00:00.25Z", "2024-05-01T10:00:59.5Z",
                           "2024-05-01T10:00:00.123456789Z", "2024-02-29T23:59:59.999Z", "2024-13-01T10:00:00Z",
                           "2024-02-30T25:61:61Z", "1969-12-31T23:59:59Z", "2100-01-01T00:00:00Z",
                           "0000-00-00T00:00:00Z", "2024-05-01T10:00:00", "2024-05-01T10:00:00+02:00",
                           "2024-05-01 10:00:00Z", "2024-05-01T10:00:00.Z", "2024-05-01T10:00:0aZ",
                           "2024-05-01T10:00:00.5ZZ", "2024-05-01", "2024-5-1T1:2:3Z", "+2024-05-01T10:00:00Z",
                           "2024-05-01T10:00:00+00:00", "2024-05-01T10:00:00.75-05:30", "2024-05-01T00:10:00+02:00",
                           "2024-05-01T10:00:00-00:30", "2024-05-01T10:00:00+0200", "2024-05-01T10:00:00+2:00",
                           "2024-05-01T10:00:00 +02:00", "2024-05-01T10:00:00+02:0a", "2024-05-01T10:00+02:00"};
    for (const char *text : texts) {
        SCOPED_TRACE(text);
        const auto parsed = platform::XMLDocument::fromData(
            gpxWithExtensions("<wpt lat=\"47\" lon=\"8\"><time>" + QByteArray(text) + "</time></wpt>"));
        ASSERT_TRUE(parsed);
        const GeoPoint point = reader().unarchiveGeoPointFromGPXWithNode(firstElement(parsed, "./gpx/wpt"));
        const auto date = GMTDateScanners::dateWithISO8601DateString(QString::fromUtf8(text));
        EXPECT_EQ(point.time, date ? date->timeIntervalSinceReferenceDate() : HVZeroGeoPoint.time);
    }
}

TEST(MRGPXExchangeReading, TracksOffTheMapGiveNothingAndTheOthersStay)
{
    // Points at latitude 95 or longitude 200 pass as valid points but lie beyond WGS 84; a
    // track made only of them is no track (and its reading used to crash).
    const QByteArray good = "<trk><name>Good</name><trkseg><trkpt lat=\"47.1\" lon=\"8.1\"/>"
                            "<trkpt lat=\"47.2\" lon=\"8.1\"/></trkseg></trk>";
    const QByteArray offTheMap = "<trk><name>Off the map</name><trkseg><trkpt lat=\"95\" lon=\"8.1\"/>"
                                 "<trkpt lat=\"47.3\" lon=\"200\"/></trkseg></trk>";
    const QByteArray partly = "<trk><name>Partly</name><trkseg><trkpt lat=\"95\" lon=\"8.1\"/>"
                              "<trkpt lat=\"47.3\" lon=\"8.1\"/><trkpt lat=\"47.4\" lon=\"8.1\"/></trkseg></trk>";
    const auto parsed = platform::XMLDocument::fromData(gpxWithExtensions(good + offTheMap + partly));

    const auto result = reader().unarchiveElementsFromGPXWithXMLDocument(parsed);
    ASSERT_TRUE(result);
    ASSERT_EQ(result->routes.size(), 2);
    EXPECT_EQ(result->routes[1]->track()->trackPoints().size(), 2);
    EXPECT_EQ(reader().unarchiveTracksFromGPXDocument(parsed).size(), 2);
    EXPECT_TRUE(reader().unarchiveTracksFromGPXWithNode(parsed.nodesForXPath(QStringLiteral("./gpx/trk"))[1].toElement())
                    .isEmpty());
    EXPECT_FALSE(reader().unarchiveElementsFromGPXWithData(gpxWithExtensions(offTheMap)));
    // A track of one point makes no route (and used to leave a missing route in the result).
    EXPECT_FALSE(reader().unarchiveElementsFromGPXWithData(
        gpxWithExtensions("<trk><trkseg><trkpt lat=\"47.1\" lon=\"8.1\"/></trkseg></trk>")));

    // Pasted, each track that stays makes a section of its own points, whose ends are those
    // points: such a section always passes validation, and nothing is reported.
    platform::Error error;
    const auto pasted = reader().unarchiveTrackNetworkFromGPXDocument(parsed, &error);
    ASSERT_TRUE(pasted);
    ASSERT_EQ(pasted->sections.size(), 2);
    EXPECT_EQ(pasted->sections[0]->comment(), QStringLiteral("Good"));
    EXPECT_EQ(pasted->sections[1]->comment(), QStringLiteral("Partly"));
    EXPECT_TRUE(error.isNull()) << error.description().toStdString();
    EXPECT_FALSE(reader().unarchiveTrackNetworkFromGPXDocument(platform::XMLDocument::fromData(gpxWithExtensions(offTheMap)),
                                                               &error));
    EXPECT_TRUE(error.isNull());
}

// Whether a result holds a missing object, which every consumer would trip over.
bool holdsNull(const std::optional<MRImportResult> &result)
{
    const auto anyNull = [](const auto &objects) {
        return std::any_of(objects.cbegin(), objects.cend(), [](const auto &object) { return !object; });
    };
    return result
           && (anyNull(result->waypoints) || anyNull(result->routes) || anyNull(result->workouts)
               || anyNull(result->lappoints) || anyNull(result->sections));
}

// The fuzzer's saved inputs, replayed as the fuzzer runs them: none may crash a reader or fail
// an assertion, a result is never empty (unless it counts way points left out, which the user
// is told of), holds no missing object and comes without an error,
// "valid-" inputs give a result and "damaged-" ones an error naming the line.
TEST(MRGPXExchangeReading, FuzzCorpusReplaysWithoutCrash)
{
    const QDir corpus(moraveltest::sourcePath(QStringLiteral("fuzz/corpus/GPXReader")));
    const QFileInfoList files = corpus.entryInfoList(QDir::Files);
    ASSERT_FALSE(files.isEmpty()) << corpus.absolutePath().toStdString();
    for (const QFileInfo &info : files) {
        SCOPED_TRACE(info.fileName().toStdString());
        QFile file(info.absoluteFilePath());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray data = file.readAll();
        platform::Error error;
        const auto result = reader().unarchiveElementsFromGPXWithData(data, &error);
        const auto holdsSomething = [](const std::optional<MRImportResult> &read) {
            return !read || !read->isEmpty() || read->refusedWayPoints > 0;
        };
        if (result) {
            EXPECT_TRUE(holdsSomething(result));
            EXPECT_FALSE(holdsNull(result));
            EXPECT_TRUE(error.isNull());
        }
        if (info.fileName().startsWith(QLatin1String("valid-"))) {
            EXPECT_TRUE(result);
        }
        if (info.fileName().startsWith(QLatin1String("damaged-"))) {
            EXPECT_TRUE(error.localizedDescription().startsWith(QStringLiteral("XML error at line")))
                << error.localizedDescription().toStdString();
        }
        const auto parsed = platform::XMLDocument::fromData(data);
        if (!parsed)
            continue;
        const auto fromDocument = reader().unarchiveElementsFromGPXWithXMLDocument(parsed);
        EXPECT_TRUE(holdsSomething(fromDocument));
        EXPECT_FALSE(holdsNull(fromDocument));
        const auto network = reader().unarchiveTrackNetworkFromGPXDocument(parsed, &error);
        EXPECT_TRUE(holdsSomething(network));
        EXPECT_FALSE(holdsNull(network));
        for (const QString &path : {QStringLiteral("./gpx/trk"), QStringLiteral("./gpx/rte")})
            for (const auto &node : parsed.nodesForXPath(path))
                reader().unarchiveWorkoutsFromGPXTrackNode(node.toElement());
    }
}

} // namespace
