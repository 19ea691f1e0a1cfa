/*
 * Feeds small GPX texts, built inline, through the shared exchange object and checks what comes
 * out: way points, routes, workouts, laps, lap points or an error. Helpers wrap a body in a root
 * element or generate a whole track, and the tests compare the resulting lists in order, since the
 * order of routes is part of what is expected. Input arrives as bytes, text, a file or a parsed
 * document, and several tests require those ways in to agree. A last test covers the mapping
 * between TCX sport names and activity numbers, which needs no GPX at all.
 */
#include "MRGPXExchange.h"
#include "MRRoute.h"
#include "MRTrack.h"
#include "MRWayPoint.h"
#include "MRWorkoutLap.h"

#include "Platform/Foundation/Exception.h"

#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

// Hands out one object for all tests, so no expectation may depend on what an earlier test
// imported.
MRGPXExchange &exchange()
{
    return MRGPXExchange::sharedInstance();
}

// The root has to be an opening gpx tag, because the matching closing tag is appended here as
// fixed text. A body that leaves an element open therefore makes the whole document malformed.
QByteArray gpx(const QByteArray &root, const QByteArray &body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + root + "\n" + body + "\n</gpx>\n";
}

// The default namespace puts unprefixed elements of the body into GPX 1.1, while the gpxdata
// prefix is bound on the root, where the lap reader needs it.
const QByteArray Gpx11Root = R"(<gpx xmlns="http://www.topografix.com/GPX/1/1" version="1.1" creator="test")"
                             R"( xmlns:gpxdata="http://www.cluetrust.com/XML/GPXDATA/1/0">)";

// Keeps the order of the points, so one comparison checks number, order and position together.
// Exact equality works because the expected literals are written with the same value as the text
// that was parsed.
QList<double> latitudes(const MRTrack::TrackPoints &points)
{
    QList<double> out;
    for (const auto &point : points)
        out << point->latitude();
    return out;
}

TEST(MRGPXExchange, ImportErrorsCarryReasonAndContext)
{
    // The text after the code becomes the description and the one after that the failure reason.
    // Empty ones are left out, so with both empty the user info holds nothing.
    const platform::Error error = exchange().makeErrorWithCode(-1100, QStringLiteral("storeNotFound"), QStringLiteral("/a/b.gtc"));
    EXPECT_EQ(error.domain(), QStringLiteral("MRImportErrorDomain"));
    EXPECT_EQ(error.code(), -1100);
    EXPECT_EQ(error.localizedDescription(), QStringLiteral("storeNotFound"));
    EXPECT_EQ(error.localizedFailureReason(), QStringLiteral("/a/b.gtc"));
    EXPECT_TRUE(exchange().makeErrorWithCode(-1100, {}, {}).userInfo().isEmpty());

    // The error travels through the pointer while the returned optional stays empty. Passing a
    // null pointer throws, so this helper can't be used where the caller doesn't want the error.
    platform::Error out;
    const std::optional<MRImportResult> nothing =
        exchange().returnNilWithError(&out, -1100, QStringLiteral("appNotFound"), QStringLiteral("com.x"));
    EXPECT_FALSE(nothing);
    EXPECT_EQ(out.localizedDescription(), QStringLiteral("appNotFound"));
    EXPECT_THROW(exchange().returnNilWithError(nullptr, -1100, {}, {}), platform::InternalInconsistencyException);
}

// The same body under a GPX 1.0 root, a GPX 1.1 root and a root without namespace.
class MRGPXExchangeNamespaces : public ::testing::TestWithParam<const char *>
{
};

TEST_P(MRGPXExchangeNamespaces, ReadWayPointsAndTracksAlike)
{
    // Of these eight way points three survive. Dropped are the names _hidden, GARMIN and GRMEUR,
    // the point lacking a longitude and the one at latitude 0. The point at 0/0 inside the second
    // segment is there to be dropped as well.
    const QByteArray body = R"(
  <wpt lat="47.5" lon="8.25"><ele>9000</ele><name>Summit</name></wpt>
  <wpt lat="47.6" lon="8.3"><ele>-300</ele></wpt>
  <wpt lat="47.7" lon="8.4"><ele>-301</ele><name>Low</name></wpt>
  <wpt lat="47.8" lon="8.5"><name>_hidden</name></wpt>
  <wpt lat="47.8" lon="8.5"><name>GARMIN</name></wpt>
  <wpt lat="47.8" lon="8.5"><name>GRMEUR</name></wpt>
  <wpt lat="47.8"><name>No longitude</name></wpt>
  <wpt lat="0" lon="8.5"><name>Equator</name></wpt>
  <trk><name>Two segments</name>
    <trkseg><trkpt lat="47.1" lon="8.1"/><trkpt lat="47.2" lon="8.1"/></trkseg>
    <trkseg><trkpt lat="47.3" lon="8.1"/><trkpt lat="0" lon="0"/><trkpt lat="47.4" lon="8.1"/></trkseg>
  </trk>)";
    const auto result = exchange().unarchiveElementsFromGPXWithData(gpx(GetParam(), body));
    ASSERT_TRUE(result);
    // Stops the test on a wrong count, because the lines below index into the list.
    ASSERT_EQ(result->waypoints.size(), 3);
    EXPECT_EQ(result->waypoints[0]->name(), QStringLiteral("Summit"));
    // An elevation out of range becomes 0 and the way point itself is kept: 9000 and -301 give 0,
    // while -300 is still accepted as it stands.
    EXPECT_EQ(result->waypoints[0]->altitude(), 0);
    // A way point without a name is imported all the same. Null and empty strings compare equal in
    // Qt, so either would pass.
    EXPECT_EQ(result->waypoints[1]->name(), QString());
    EXPECT_EQ(result->waypoints[1]->altitude(), -300);
    EXPECT_EQ(result->waypoints[2]->altitude(), 0);
    EXPECT_DOUBLE_EQ(result->waypoints[0]->latitude(), 47.5);
    EXPECT_DOUBLE_EQ(result->waypoints[0]->longitude(), 8.25);

    // Both segments join into one route in file order, without the 0/0 point: 47.1, 47.2, then
    // 47.3, 47.4. No point carries a time, hence no workout.
    ASSERT_EQ(result->routes.size(), 1);
    EXPECT_EQ(latitudes(result->routes[0]->track()->trackPoints()), (QList<double>{47.1, 47.2, 47.3, 47.4}));
    EXPECT_TRUE(result->workouts.isEmpty());
    EXPECT_TRUE(result->sections.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(MRGPXExchange, MRGPXExchangeNamespaces,
                         ::testing::Values(R"(<gpx xmlns="http://www.topografix.com/GPX/1/0" version="1.0">)",
                                           R"(<gpx xmlns="http://www.topografix.com/GPX/1/1" version="1.1">)",
                                           "<gpx>"));

TEST(MRGPXExchange, ElementsInAForeignNamespaceAreNotGPX)
{
    // The way point is in another namespace than the root's default one.
    const QByteArray data = gpx(Gpx11Root, R"(<x:wpt xmlns:x="urn:other" lat="1" lon="2"/>)");
    EXPECT_FALSE(exchange().unarchiveElementsFromGPXWithData(data));
    // The way point would be acceptable on its own; it is the root element that rules the document
    // out.
    EXPECT_FALSE(exchange().unarchiveElementsFromGPXWithData("<kml><wpt lat=\"1\" lon=\"2\"/></kml>"));
}

TEST(MRGPXExchange, NothingToImportGivesNoResult)
{
    platform::Error error;
    // An empty result with a null error means well-formed input that held nothing to import. A
    // caller can tell it from a parse failure only by looking at the error.
    EXPECT_FALSE(exchange().unarchiveElementsFromGPXWithData(gpx(Gpx11Root, "<metadata/>"), &error));
    EXPECT_TRUE(error.isNull());
    EXPECT_FALSE(exchange().unarchiveElementsFromGPXWithData(QByteArray()));
    EXPECT_FALSE(exchange().unarchiveElementsFromGPXWithString(QString()));
}

TEST(MRGPXExchange, MalformedOrHostileInputGivesNoResultAndTheParsersError)
{
    platform::Error error;
    EXPECT_FALSE(exchange().unarchiveElementsFromGPXWithData("<gpx>\n<wpt lat=\"1\" lon=\"2\">\n</gpx>", &error));
    EXPECT_TRUE(error.localizedDescription().startsWith(QStringLiteral("XML error at line 3:")))
        << error.localizedDescription().toStdString();

    // Reset before reuse, so the next check can't pass on the message left by the previous call.
    error = {};
    // The entity points to an external file. It is reported as unresolved and the import ends
    // there, so the name is never filled from that file.
    const QByteArray external = "<?xml version=\"1.0\"?>\n<!DOCTYPE gpx [<!ENTITY x SYSTEM \"file:///etc/hostname\">]>\n"
                                "<gpx><wpt lat=\"1\" lon=\"2\"><name>&x;</name></wpt></gpx>";
    EXPECT_FALSE(exchange().unarchiveElementsFromGPXWithData(external, &error));
    EXPECT_TRUE(error.localizedDescription().contains(QStringLiteral("Unresolved entity \"x\"")));

    // A freshly created folder guarantees that missing.gpx doesn't exist. The folder is removed
    // again when this object goes out of scope.
    QTemporaryDir folder;
    error = {};
    EXPECT_FALSE(exchange().unarchiveElementsFromGPXWithFile(folder.filePath(QStringLiteral("missing.gpx")), &error));
    EXPECT_FALSE(error.isNull());
    EXPECT_EQ(exchange().unarchiveRouteFromGPXWithFile(folder.filePath(QStringLiteral("missing.gpx"))), nullptr);
}

// Every reader of a GPX file stored in ISO-8859-1 reads its names as they were written: the
// file's bytes are decoded as declared, and a text made of them is read as the characters it
// holds (the declaration it keeps names the file's encoding, not the text's).
TEST(MRGPXExchange, NamesOfALatin1FileReadTheSameThroughEveryReader)
{
    // The names hold raw Latin-1 bytes: \xfc is ü and \xe0 is à. A hex escape runs on as long as
    // hex digits follow, so these work only because an n and a space come next; a name with a
    // letter from a to f there needs the literal split.
    const QByteArray latin1 = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
                              "<gpx version=\"1.1\" creator=\"test\">"
                              "<wpt lat=\"48.137\" lon=\"11.575\"><name>M\xfcnchen</name></wpt>"
                              "<trk><name>Isar-Rundgang \xe0 pied</name><trkseg><trkpt lat=\"48.13\" lon=\"11.58\"/>"
                              "<trkpt lat=\"48.14\" lon=\"11.59\"/></trkseg></trk></gpx>\n";
    // Latin-1 maps each byte to the character of the same number, so this text is already decoded
    // although its declaration still says ISO-8859-1.
    const QString text = QString::fromLatin1(latin1);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("latin1.gpx"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(latin1);
    // Closing flushes the buffered bytes to disk, which has to happen before the import opens the
    // same path.
    file.close();

    struct Case
    {
        const char *reader;
        std::optional<MRImportResult> result;
    };
    // The fourth case changes the declaration in a temporary copy, leaving text untouched for the
    // fifth. Whatever encoding a text declares, it must not be decoded a second time.
    const Case cases[] = {
        {"bytes", exchange().unarchiveElementsFromGPXWithData(latin1)},
        {"file", exchange().unarchiveElementsFromGPXWithFile(path)},
        {"text", exchange().unarchiveElementsFromGPXWithString(text)},
        {"text as UTF-8", exchange().unarchiveElementsFromGPXWithString(QString(text).replace(
                              QStringLiteral("ISO-8859-1"), QStringLiteral("UTF-8")))},
        {"parsed text", exchange().unarchiveElementsFromGPXWithXMLDocument(platform::XMLDocument::fromString(text))},
    };
    for (const Case &c : cases) {
        // Adds the reader's label to any failure below, as the checks are the same for all five.
        SCOPED_TRACE(c.reader);
        ASSERT_TRUE(c.result);
        ASSERT_EQ(c.result->waypoints.size(), 1);
        EXPECT_EQ(c.result->waypoints[0]->name(), QStringLiteral("München"));
        ASSERT_EQ(c.result->routes.size(), 1);
        EXPECT_EQ(c.result->routes[0]->name(), QStringLiteral("Isar-Rundgang à pied"));
    }
}

TEST(MRGPXExchange, RouteElementsOfAFileWithoutTracksAreRoutes)
{
    const QByteArray data = gpx(Gpx11Root, R"(<rte><name>Planned</name><rtept lat="46.1" lon="7.1"/>)"
                                           R"(<rtept lat="46.2" lon="7.2"/></rte>)");
    const auto result = exchange().unarchiveElementsFromGPXWithData(data);
    ASSERT_TRUE(result);
    ASSERT_EQ(result->routes.size(), 1);
    EXPECT_EQ(latitudes(result->routes[0]->track()->trackPoints()), (QList<double>{46.1, 46.2}));

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("route.gpx"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
    file.close();
    // The single-route reader falls back to the rte element too when the file has no track.
    const auto route = exchange().unarchiveRouteFromGPXWithFile(path);
    ASSERT_TRUE(route);
    EXPECT_EQ(route->track()->trackPoints().size(), 2);
}

// A track of points a minute apart northward from the latitude; untimed when no start is given.
QByteArray trackElement(const QByteArray &name, double latitude, const char *startHour = nullptr)
{
    QByteArray out = "<trk><name>" + name + "</name><trkseg>";
    for (int i = 0; i < 10; ++i) {
        // Three fixed decimals match the step of 0.001: from 47.1 the points run 47.100, 47.101 up
        // to 47.109.
        out += "<trkpt lat=\"" + QByteArray::number(latitude + 0.001 * i, 'f', 3) + "\" lon=\"8.1\">";
        // Starting the minutes at 10 keeps them at two digits for all ten points, 10 to 19. The
        // hour is inserted as given and so must have two digits itself.
        if (startHour)
            out += "<time>2024-05-01T" + QByteArray(startHour) + ":" + QByteArray::number(10 + i) + ":00Z</time>";
        out += "</trkpt>";
    }
    return out + "</trkseg></trk>";
}

QStringList routeNames(const MRImportResult &result)
{
    QStringList names;
    for (const auto &route : result.routes)
        names << route->name();
    return names;
}

TEST(MRGPXExchange, TracksWithoutTimesAndRoutesBesideTracksComeInAsRoutes)
{
    const QByteArray plannedRoute = R"(<rte><name>Planned</name><rtept lat="46.1" lon="7.1"/>)"
                                    R"(<rtept lat="46.2" lon="7.2"/></rte>)";
    // Beside a timed track: the untimed track and the route are routes, the ride a workout and
    // its route, which stays the last one.
    const auto mixed = exchange().unarchiveElementsFromGPXWithData(
        gpx(Gpx11Root, trackElement("Ride", 47.1, "10") + trackElement("Sketch", 47.5) + plannedRoute));
    ASSERT_TRUE(mixed);
    EXPECT_EQ(mixed->workouts.size(), 1);
    ASSERT_EQ(mixed->routes.size(), 3);
    // Routes come before untimed tracks, even though the rte element stands last in this file.
    EXPECT_EQ(mixed->routes[0]->name(), QStringLiteral("Planned"));
    EXPECT_EQ(mixed->routes[1]->name(), QStringLiteral("Sketch"));
    EXPECT_EQ(latitudes(mixed->routes[0]->track()->trackPoints()), (QList<double>{46.1, 46.2}));
    EXPECT_EQ(mixed->routes[1]->track()->trackPoints().size(), 10);
    // The ride's route is recognised by its starting latitude, as 47.1 belongs to that track
    // alone.
    EXPECT_EQ(mixed->routes[2]->track()->trackPoints().first()->latitude(), 47.1);

    // Beside untimed tracks only, the route comes in too.
    const auto untimed = exchange().unarchiveElementsFromGPXWithData(
        gpx(Gpx11Root, trackElement("Sketch", 47.5) + plannedRoute + trackElement("Other", 47.7)));
    ASSERT_TRUE(untimed);
    EXPECT_TRUE(untimed->workouts.isEmpty());
    // The rte element stood between the two tracks and still moves to the front; the tracks keep
    // their file order.
    EXPECT_EQ(routeNames(*untimed), (QStringList{"Planned", "Sketch", "Other"}));

    // Two timed tracks and an untimed one between them: the untimed one is still kept.
    const auto twoRides = exchange().unarchiveElementsFromGPXWithData(
        gpx(Gpx11Root, trackElement("Morning", 47.1, "08") + trackElement("Sketch", 47.5) + trackElement("Evening", 47.3, "18")));
    ASSERT_TRUE(twoRides);
    EXPECT_EQ(twoRides->workouts.size(), 2);
    ASSERT_EQ(twoRides->routes.size(), 3);
    // Each ride brings a workout and a route, so three routes result, with the untimed one ahead
    // of both rides although it was second in the file.
    EXPECT_EQ(twoRides->routes[0]->name(), QStringLiteral("Sketch"));
}

TEST(MRGPXExchange, LapsAndLapPoints)
{
    // The first lap has most values without a prefix, the second has them under gpxdata, and both
    // spellings must be read. A summary is chosen by name and kind together: hr with avg is 140,
    // hr with max is 171.
    const QByteArray data = gpx(Gpx11Root, R"(<extensions>
    <gpxdata:lap><startTime>2024-05-01T10:00:00Z</startTime><elapsedTime>600</elapsedTime>
      <distance>2000</distance><calories>150</calories>
      <summary name="hr" kind="avg">140</summary><summary name="hr" kind="max">171</summary>
      <summary name="speed" kind="max">4.5</summary><summary name="cadence" kind="avg">88</summary>
      <summary name="power" kind="avg">250</summary>
      <gpxdata:startPoint lat="47.1" lon="8.1"/><gpxdata:startTime>2024-05-01T10:00:00Z</gpxdata:startTime>
    </gpxdata:lap>
    <gpxdata:lap><gpxdata:elapsedTime>600</gpxdata:elapsedTime><gpxdata:startPoint lat="47.2" lon="8.2"/></gpxdata:lap>
    <gpxdata:lap><elapsedTime>0</elapsedTime></gpxdata:lap>
  </extensions>)");
    const auto document = platform::XMLDocument::fromData(data);
    const auto laps = exchange().unarchiveWorkoutLapsFromGPXDocument(document);
    ASSERT_EQ(laps.size(), 2);
    EXPECT_EQ(laps[1]->duration(), 600); // its values under the lap's own prefix
    EXPECT_EQ(laps[0]->duration(), 600);
    EXPECT_EQ(laps[0]->distance(), 2000);
    EXPECT_EQ(laps[0]->calories(), 150);
    EXPECT_EQ(laps[0]->avgHeartRate(), 140);
    EXPECT_EQ(laps[0]->maxHeartRate(), 171);
    EXPECT_EQ(laps[0]->maxSpeed(), 4.5);
    EXPECT_EQ(laps[0]->avgCadence(), 88);
    // The lap keeps its start as seconds since the platform's reference date, not as a date
    // object, so the expected value is converted the same way.
    EXPECT_EQ(laps[0]->startTime(), platform::Date::fromDateTime(QDateTime(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC))
                                        .timeIntervalSinceReferenceDate());

    // A lap of no time is no lap; each start point is a lap point.
    const auto result = exchange().unarchiveElementsFromGPXWithXMLDocument(document);
    ASSERT_TRUE(result);
    // The third lap has no start point and adds nothing here.
    ASSERT_EQ(result->lappoints.size(), 2);
    // The list's element type is not the way point class itself, so the cast must succeed before
    // type and date can be read.
    auto first = std::dynamic_pointer_cast<MRWayPoint>(result->lappoints[0]);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->type(), MRWayPoint::MRWayPointTypeLap);
    EXPECT_EQ(first->date(), QDateTime(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC));
    EXPECT_DOUBLE_EQ(result->lappoints[1]->latitude(), 47.2);

    // Without the prefix declared on the root there are no laps.
    const QByteArray undeclared = gpx("<gpx>", R"(<extensions><gpxdata:lap xmlns:gpxdata="urn:x">)"
                                               R"(<elapsedTime>5</elapsedTime></gpxdata:lap></extensions>)");
    EXPECT_TRUE(exchange().unarchiveWorkoutLapsFromGPXDocument(platform::XMLDocument::fromData(undeclared)).isEmpty());
}

TEST(MRGPXExchange, ParsedDocumentsAndBytesReadAlike)
{
    // The escaped ampersand checks that both paths decode entities in names.
    const QByteArray data = gpx(Gpx11Root, R"(<wpt lat="47.5" lon="8.25"><name>A &amp; B</name></wpt>
      <trk><trkseg><trkpt lat="47.1" lon="8.1"><ele>400</ele></trkpt><trkpt lat="47.2" lon="8.1"/></trkseg></trk>)");
    const auto fromBytes = exchange().unarchiveElementsFromGPXWithData(data);
    const auto fromDocument = exchange().unarchiveElementsFromGPXWithXMLDocument(platform::XMLDocument::fromData(data));
    ASSERT_TRUE(fromBytes && fromDocument);
    ASSERT_EQ(fromDocument->waypoints.size(), 1);
    EXPECT_EQ(fromDocument->waypoints[0]->name(), QStringLiteral("A & B"));
    EXPECT_EQ(fromBytes->waypoints[0]->name(), fromDocument->waypoints[0]->name());
    const auto bytesPoints = fromBytes->routes[0]->track()->trackPoints();
    const auto documentPoints = fromDocument->routes[0]->track()->trackPoints();
    // The loop indexes both lists by one counter, so equal lengths are a precondition.
    ASSERT_EQ(bytesPoints.size(), documentPoints.size());
    for (qsizetype i = 0; i < bytesPoints.size(); ++i)
        EXPECT_EQ(bytesPoints[i]->geoPosition(), documentPoints[i]->geoPosition());
    EXPECT_EQ(exchange().unarchiveWayPointsFromGPXDocument(platform::XMLDocument::fromData(data)).size(), 1);
}

} // namespace

// Matching is case-sensitive and unknown names give 0: "Biking" is 4 but "biking" is 0. The way
// back loses detail, since every number here other than 3 and 4 is written as "Other": 5 becomes
// "Other", which reads back as 0.
TEST(MRGPXExchange, TCXSportNamesMapExactlyBothWays)
{
    const struct {
        const char *text;
        unsigned kind;
    } reading[] = {{"Running", 3}, {"Biking", 4}, {"biking", 0}, {"Other", 0}, {"", 0}, {"Hiking", 0}};
    for (const auto &row : reading)
        EXPECT_EQ(MRGPXExchange::sportActivityTypeForTCXString(QString::fromUtf8(row.text)), row.kind) << row.text;
    EXPECT_EQ(MRGPXExchange::sportActivityTypeForTCXString(QString()), 0u);

    const struct {
        unsigned kind;
        const char *text;
    } writing[] = {{3, "Running"}, {4, "Biking"}, {5, "Other"}, {6, "Other"}, {0, "Other"}, {12, "Other"}};
    for (const auto &row : writing)
        EXPECT_EQ(MRGPXExchange::stringTCXForSportActivityType(row.kind), QString::fromUtf8(row.text)) << row.kind;
}
