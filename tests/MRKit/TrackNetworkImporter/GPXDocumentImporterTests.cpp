// The GPX importer: items per track and route with their numbering, names, dates and ordered
// points; GPX 1.0, 1.1 and files without a namespace alike; the document dictionary; points
// without a usable coordinate; HTML in descriptions; hostile input; and the plain writer, whose
// output xmllint validates against the GPX 1.1 schema and gpxpy reads.

#include "GPXFileCheck.h"
#include "OutputCapture.h"

#include "GPXDocumentImporter.h"
#include "GeoLocationCoordinate2D.h"
#include "TNModelToGPXConverter.h"
#include "TNImportRoute.h"

#include "XMLNode+HVKitCoreAdditions.h"

#include "Platform/XML/XMLDocument.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

namespace GPXDocumentImporterTests {

using platform::Date;
using platform::Location;

// The default namespace declaration in one place for two uses: withNamespace() looks for exactly
// this text in a document, and gpx() puts it on its root unless told otherwise. If the fixture
// spelled it differently, the replacement would find nothing and the namespace test would compare
// the fixture with itself.
const QString GPX11 = QStringLiteral("xmlns=\"http://www.topografix.com/GPX/1/1\"");

// Returned by value, so a test can cut or edit its own copy while another reading of the fixture
// serves as the reference.
QByteArray walk()
{
    return *AbstractDocumentImporter::dataDocumentWithName(QStringLiteral("walk-1.1.gpx"));
}

// The document with its namespace declaration replaced.
QByteArray withNamespace(const QByteArray &document, const QString &declaration)
{
    // An empty declaration leaves the root without a namespace. The text is exchanged as it
    // stands, so a replacement may hold more than one declaration.
    return QString::fromUtf8(document).replace(GPX11, declaration).toUtf8();
}

// What the importer's block handed over. The count is needed because no routes and no error look
// the same whether the block ran with nothing or did not run; counting instead of flagging also
// shows a second run.
struct Parsed
{
    TNImportRouteList routes;
    platform::Error error;
    int calls = 0;
};

// Runs the shared importer and returns what its block recorded. The block writes to a local by
// reference, so this relies on it running before parseRoutesFromData() returns. The default date
// differs from the times in the documents: a creation date of Date(100) in a result means that the
// caller's date was kept.
Parsed parse(const QByteArray &data, const QString &prefix = QStringLiteral("walk.gpx"), Date date = Date(100))
{
    Parsed parsed;
    GPXDocumentImporter::sharedDocumentImporter()->parseRoutesFromData(
        data, prefix, date, [&](const TNImportRouteList &routes, const platform::Error &error) {
            parsed.routes = routes;
            parsed.error = error;
            ++parsed.calls;
        });
    return parsed;
}

// Builds a whole document around a body. Root attributes and body go in with a single arg() call,
// so a marker such as %1 inside the attributes is left alone, where chained calls would fill it.
// The version attribute stays 1.1 even when a caller declares the 1.0 namespace.
QByteArray gpx(const QString &body, const QString &rootAttributes = GPX11)
{
    return QStringLiteral("<?xml version=\"1.0\"?><gpx %1 version=\"1.1\" creator=\"t\">%2</gpx>").arg(rootAttributes, body).toUtf8();
}

// The element name fills both tags, so the result is balanced: "trkpt" with lat 47 and lon 8 gives
// an opening trkpt tag with these attributes, the children, and the closing tag. The attributes
// are passed as raw text, which lets tests leave one out or write nonsense in it.
QString point(const char *element, const QString &attributes, const QString &children = {})
{
    return QStringLiteral("<%1 %2>%3</%1>").arg(QLatin1String(element), attributes, children);
}

// Keeps the order of the items, so a single comparison with a list checks their number, kind,
// numbering and order.
QStringList identifiers(const TNImportRouteList &routes)
{
    QStringList list;
    for (const auto &route : routes)
        list << route->identifier();
    return list;
}

// The text needs its trailing Z: Qt reads an ISO time without a zone as local time, and the
// expectations would then depend on the machine's time zone.
Date utc(const char *text)
{
    return Date::fromDateTime(QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate));
}

// The fixture holds two tracks and one route. They share one counter, so the route is number 002
// and not 000.
TEST(GPXDocumentImporterTest, oneItemPerTrackAndRouteNumberedTogether)
{
    const Parsed parsed = parse(walk());
    EXPECT_EQ(parsed.calls, 1);
    EXPECT_FALSE(parsed.error);
    // An assertion and not an expectation, because the at() calls below need three items.
    ASSERT_EQ(identifiers(parsed.routes), (QStringList{"walk.gpx_trk_000", "walk.gpx_trk_001", "walk.gpx_rte_002"}));

    const auto &morning = parsed.routes.at(0);
    EXPECT_EQ(morning->title(), QStringLiteral("Morning"));
    // The first point of the last segment (9:00) beats the caller's date; no root time.
    EXPECT_EQ(morning->creationDate(), utc("2020-05-01T09:00:00Z"));
    EXPECT_EQ(morning->modificationDate(), utc("2020-05-01T09:00:00Z"));
    // The two ends are checked separately, which leaves the text between them open. The second
    // check also wants the line break before the last words to survive.
    EXPECT_TRUE(morning->comment().startsWith(QStringLiteral("Along the lake"))) << morning->comment().toStdString();
    EXPECT_TRUE(morning->comment().endsWith(QStringLiteral("\nand back")));
    ASSERT_TRUE(morning->courseLocations());
    const QList<Location> course = *morning->courseLocations();
    ASSERT_EQ(course.size(), 3);
    EXPECT_EQ(course.at(0).coordinate(), (CLLocationCoordinate2D{46.95, 7.44}));
    EXPECT_EQ(course.at(1).altitude(), 542.5);
    EXPECT_EQ(course.at(1).timestamp(), utc("2020-05-01T08:01:00Z"));
    // An "ele" of 0 is no altitude.
    EXPECT_EQ(course.at(2).altitude(), -9999999.999999);
    EXPECT_EQ(course.at(0).horizontalAccuracy(), 0);
    // A track has its course alone; the route item below is the one with transit locations.
    EXPECT_FALSE(morning->transitLocations());

    const auto &second = parsed.routes.at(1);
    EXPECT_EQ(second->title(), QStringLiteral("Lake walk"));
    EXPECT_EQ(second->comment(), QStringLiteral("Second"));
    EXPECT_EQ(second->courseLocations()->size(), 2);

    const auto &plan = parsed.routes.at(2);
    EXPECT_EQ(plan->title(), QStringLiteral("Plan"));
    // A route keeps the caller's creation date; its modification date is the document's.
    EXPECT_EQ(plan->creationDate(), Date(100));
    EXPECT_EQ(plan->modificationDate(), utc("2020-05-01T09:00:00Z"));
    // The points of a route come out twice: as transit locations, which say how each is reached,
    // and as the course, whose altitude and missing time are checked at the end.
    ASSERT_TRUE(plan->transitLocations());
    ASSERT_EQ(plan->transitLocations()->size(), 2);
    EXPECT_EQ(plan->transitLocations()->at(1)->coordinate(), (CLLocationCoordinate2D{46.91, 7.41}));
    EXPECT_EQ(plan->transitLocations()->at(1)->type(), quint64(TNTransitLocation::NetworkTypeFreehand));
    EXPECT_EQ(plan->courseLocations()->at(0).altitude(), 500);
    EXPECT_FALSE(plan->courseLocations()->at(0).timestamp());
}

// Reads the untouched fixture as the reference, then the same document under three other
// declarations: GPX 1.0, none at all, and an unrelated default namespace with an extra prefix. The
// URI of a default namespace therefore makes no difference to the importer, while a prefix on the
// elements does.
TEST(GPXDocumentImporterTest, gpx10And11AndNoNamespaceReadAlike)
{
    const Parsed reference = parse(walk());
    for (const QString &declaration : {QStringLiteral("xmlns=\"http://www.topografix.com/GPX/1/0\""), QString(),
                                       QStringLiteral("xmlns=\"http://example.com/other\" xmlns:mrv=\"urn:x\"")}) {
        const Parsed parsed = parse(withNamespace(walk(), declaration));
        // Equal identifier lists mean equal lengths, so the loop below can index both lists with
        // the same i.
        ASSERT_EQ(identifiers(parsed.routes), identifiers(reference.routes)) << declaration.toStdString();
        for (qsizetype i = 0; i < parsed.routes.size(); ++i) {
            EXPECT_TRUE(parsed.routes.at(i)->isEqualToAbstractManagedObject(reference.routes.at(i).get()));
            // The number of course points is compared on its own, next to the comparison of the
            // objects.
            EXPECT_EQ(parsed.routes.at(i)->courseLocations()->size(), reference.routes.at(i)->courseLocations()->size());
        }
    }
    // A root in a namespace of its own under a prefix is no GPX the queries find.
    const Parsed prefixed = parse(gpx(QStringLiteral("<g:trk><g:trkseg><g:trkpt lat=\"1\" lon=\"1\"/></g:trkseg></g:trk>"),
                                      QStringLiteral("xmlns:g=\"http://www.topografix.com/GPX/1/1\""))
                                      .replace("<gpx ", "<g:gpx ")
                                      .replace("</gpx>", "</g:gpx>"));
    // gpx() writes a root without a prefix, so both its tags were renamed above. With only one
    // renamed, the document would be malformed and the list empty for another reason than the
    // prefix.
    EXPECT_TRUE(prefixed.routes.isEmpty());
}

// gpsbabel writes the fixture again as GPX 1.0 (its own writer, its own layout); the importer
// reads the same tracks and points from it.
TEST(GPXDocumentImporterTest, aFileWrittenByGpsbabelReadsTheSame)
{
    // Lives until the end of the test and then removes the folder with the converted file in it,
    // so the file has to be read within this scope.
    QTemporaryDir folder;
    const QString source = AbstractDocumentImporter::documentPathWithName(QStringLiteral("walk-1.1.gpx"));
    const QString written = folder.filePath(QStringLiteral("babel.gpx"));
    QProcess babel;
    // Needs gpsbabel on the search path. The option gpxver=1.0 asks for the older format, so that
    // the file differs from the fixture in more than layout.
    babel.start(QStringLiteral("gpsbabel"), {QStringLiteral("-i"), QStringLiteral("gpx"), QStringLiteral("-f"), source,
                                             QStringLiteral("-o"), QStringLiteral("gpx,gpxver=1.0"), QStringLiteral("-F"), written});
    // Waits up to 60 seconds. The exit code is looked at only after the process has finished, as
    // it means nothing before; a program that could not be started fails here too, since the wait
    // then returns false.
    ASSERT_TRUE(babel.waitForFinished(60000) && babel.exitCode() == 0) << babel.readAllStandardError().toStdString();
    QFile file(written);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray data = file.readAll();
    // Makes sure the converter really wrote GPX 1.0; otherwise the comparison below would say
    // nothing about that version.
    ASSERT_TRUE(data.contains("http://www.topografix.com/GPX/1/0"));

    const Parsed reference = parse(walk());
    const Parsed parsed = parse(data);
    ASSERT_EQ(identifiers(parsed.routes), identifiers(reference.routes));
    for (qsizetype i = 0; i < parsed.routes.size(); ++i) {
        const QList<Location> expected = *reference.routes.at(i)->courseLocations();
        const QList<Location> read = *parsed.routes.at(i)->courseLocations();
        ASSERT_EQ(read.size(), expected.size()) << i;
        for (qsizetype p = 0; p < read.size(); ++p) {
            // Coordinates pass through another program's decimal text, so they may differ in the
            // last digits. The tolerance of 1e-9 degrees is about a tenth of a millimetre on the
            // ground. Times have to match exactly.
            EXPECT_NEAR(read.at(p).coordinate().latitude, expected.at(p).coordinate().latitude, 1e-9);
            EXPECT_NEAR(read.at(p).coordinate().longitude, expected.at(p).coordinate().longitude, 1e-9);
            EXPECT_EQ(read.at(p).timestamp(), expected.at(p).timestamp());
        }
    }
    EXPECT_EQ(parsed.routes.at(0)->title(), QStringLiteral("Morning"));
    EXPECT_EQ(parsed.routes.at(2)->title(), QStringLiteral("Plan"));
}

// The first track has only a point at 0, 0, which is not usable, so the track is dropped before
// numbers are given out. The second track gets 000 and the route 001; counting the empty track
// would have made them 001 and 002.
TEST(GPXDocumentImporterTest, tracksWithoutUsablePointsUseUpNoNumber)
{
    const QString empty = QStringLiteral("<trk><name>Empty</name><trkseg>%1</trkseg></trk>")
                              .arg(point("trkpt", QStringLiteral("lat=\"0\" lon=\"0\"")));
    const QString full = QStringLiteral("<trk><trkseg>%1</trkseg></trk>").arg(point("trkpt", QStringLiteral("lat=\"47\" lon=\"8\"")));
    const QString route = QStringLiteral("<rte>%1</rte>").arg(point("rtept", QStringLiteral("lat=\"47\" lon=\"8\"")));
    const Parsed parsed = parse(gpx(empty + full + route));
    EXPECT_EQ(identifiers(parsed.routes), (QStringList{"walk.gpx_trk_000", "walk.gpx_rte_001"}));
}

// Three fallbacks in one document: an item without a name takes the prefix as its title, a missing
// description gives a null comment, and the time under the root dates the tracks.
TEST(GPXDocumentImporterTest, withoutMetadataTheNamesAreThePrefixAndTheRootTimeDates)
{
    // The time stands directly under the root, its place in GPX 1.0; version 1.1 keeps it in the
    // metadata. The marker %1 occurs twice, so both tracks get the same point, timed one hour
    // after the root.
    const QString body = QStringLiteral("<time>2019-05-01T10:00:00Z</time>"
                                        "<trk><trkseg>%1</trkseg></trk>"
                                        "<trk><name>Named</name><trkseg>%1</trkseg></trk>"
                                        "<rte>%2</rte>")
                             .arg(point("trkpt", QStringLiteral("lat=\"47\" lon=\"8\""), QStringLiteral("<time>2019-05-01T11:00:00Z</time>")),
                                  point("rtept", QStringLiteral("lat=\"47\" lon=\"8\"")));
    const Parsed parsed = parse(gpx(body, QStringLiteral("xmlns=\"http://www.topografix.com/GPX/1/0\"")), QStringLiteral("day.gpx"));
    ASSERT_EQ(parsed.routes.size(), 3);
    EXPECT_EQ(parsed.routes.at(0)->title(), QStringLiteral("day.gpx"));
    EXPECT_EQ(parsed.routes.at(1)->title(), QStringLiteral("Named"));
    EXPECT_EQ(parsed.routes.at(2)->title(), QStringLiteral("day.gpx"));
    // Null and not merely empty: the document has no description at all.
    EXPECT_TRUE(parsed.routes.at(0)->comment().isNull());
    // The root's time beats the first point's.
    EXPECT_EQ(parsed.routes.at(0)->creationDate(), utc("2019-05-01T10:00:00Z"));
    // For a route the root time sets the modification date only; its creation date remains the one
    // passed to parse().
    EXPECT_EQ(parsed.routes.at(2)->creationDate(), Date(100));
    EXPECT_EQ(parsed.routes.at(2)->modificationDate(), utc("2019-05-01T10:00:00Z"));
}

// Given values are kept; a point without a usable coordinate is left out, never placed at the
// no-coordinate marker (-188, -366) on the far side of the world.
TEST(GPXDocumentImporterTest, pointsNeedAUsableCoordinate)
{
    // The coordinate matters only where kept is true; the other cases leave it at its default.
    struct Case
    {
        const char *attributes;
        bool kept;
        CLLocationCoordinate2D coordinate;
    };
    // Zero is refused only as the pair 0, 0: a value close to zero in one direction is a real
    // place and must come back unchanged. Blanks around a number and a plus sign are accepted.
    // Refused are a missing attribute, text, a latitude beyond 90 and a number too large for a
    // double.
    const Case cases[] = {
        {"lat=\"47.5\" lon=\"8.25\"", true, {47.5, 8.25}},
        {"lat=\"0.000003\" lon=\"8.5\"", true, {0.000003, 8.5}},   // on the equator
        {"lat=\"51.4779\" lon=\"-0.000004\"", true, {51.4779, -0.000004}}, // at Greenwich
        {"lat=\" 47.5 \" lon=\"+8.25\"", true, {47.5, 8.25}},
        {"lat=\"0\" lon=\"0\"", false, {}},
        {"lat=\"47.5\"", false, {}},
        {"lon=\"8.25\"", false, {}},
        {"lat=\"abc\" lon=\"8.25\"", false, {}},
        {"lat=\"91\" lon=\"8.25\"", false, {}},
        {"lat=\"1e999\" lon=\"8.25\"", false, {}},
        {"lat=\"-188\" lon=\"-366\"", false, {}},
    };
    for (const Case &c : cases) {
        // Each case runs without and with a time. With it, one of the two points is timed, and the
        // untimed neighbour still has to stay; compare the plain track below, where two timed
        // points out of three push the untimed one out.
        for (const QString &time : {QString(), QStringLiteral("<time>2020-01-01T00:00:00Z</time>")}) {
            // The second point is valid in every case. It keeps the track alive when the first is
            // refused, so there is one route with two points or with one, and not an empty result.
            const QString body = QStringLiteral("<trk><trkseg>%1%2</trkseg></trk>")
                                     .arg(point("trkpt", QString::fromLatin1(c.attributes), time),
                                          point("trkpt", QStringLiteral("lat=\"46\" lon=\"7\"")));
            const Parsed parsed = parse(gpx(body));
            ASSERT_EQ(parsed.routes.size(), 1);
            const QList<Location> course = *parsed.routes.first()->courseLocations();
            EXPECT_EQ(course.size(), c.kept ? 2 : 1) << c.attributes;
            // The size is checked again because the expectation above does not stop the test: with
            // one point left, first() would be the neighbour and the message misleading.
            if (c.kept && course.size() == 2) {
                EXPECT_EQ(course.first().coordinate(), c.coordinate) << c.attributes;
            }
            for (const Location &location : course) {
                EXPECT_NE(location.coordinate().latitude, -188) << c.attributes;
                EXPECT_NE(location.coordinate().longitude, -366) << c.attributes;
            }
        }
    }
}

// Each time is a minute earlier than the one before. The points must keep the document's order and
// lose their times; sorting them by time would turn the latitudes 40, 41, 42, 43 around.
TEST(GPXDocumentImporterTest, timesMostlyOutOfOrderAreDropped)
{
    QString points;
    const char *times[] = {"2020-01-01T10:04:00Z", "2020-01-01T10:03:00Z", "2020-01-01T10:02:00Z", "2020-01-01T10:01:00Z"};
    for (int i = 0; i < 4; ++i)
        points += point("trkpt", QStringLiteral("lat=\"4%1\" lon=\"8\"").arg(i), QStringLiteral("<time>%1</time>").arg(QLatin1String(times[i])));
    const Parsed parsed = parse(gpx(QStringLiteral("<trk><trkseg>%1</trkseg></trk>").arg(points)));
    ASSERT_EQ(parsed.routes.size(), 1);
    const QList<Location> course = *parsed.routes.first()->courseLocations();
    ASSERT_EQ(course.size(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(course.at(i).coordinate().latitude, 40 + i);
        EXPECT_FALSE(course.at(i).timestamp());
    }
}

// Separates two kinds of empty result. Well-formed XML without tracks or routes, be it a lone
// waypoint or another root element, is no error; bytes the XML parser cannot read are one. In both
// the block runs once.
TEST(GPXDocumentImporterTest, whatIsNoGPXGivesNothingAndWhatIsNoXMLAnError)
{
    for (const QByteArray &data : {gpx(QStringLiteral("<wpt lat=\"1\" lon=\"2\"/>")), QByteArray("<kml/>")}) {
        const Parsed parsed = parse(data);
        EXPECT_EQ(parsed.calls, 1);
        EXPECT_TRUE(parsed.routes.isEmpty());
        EXPECT_FALSE(parsed.error) << data.constData();
    }
    // Broken off, or broken in the middle: the parser's error, and no half-read course.
    const QByteArray whole = walk();
    // Four ways to fail: cut off at half its length, an end tag that does not match its start tag,
    // plain text, and no bytes at all. The replacement edits in place, hence the copy of the
    // constant original.
    for (const QByteArray &data : {whole.left(whole.size() / 2), QByteArray(whole).replace("</trkseg>", "</trksg>"),
                                   QByteArray("not xml at all"), QByteArray()}) {
        const Parsed parsed = parse(data);
        EXPECT_EQ(parsed.calls, 1);
        EXPECT_TRUE(parsed.routes.isEmpty());
        EXPECT_TRUE(parsed.error);
        // The domain shows that the error is the XML layer's own, passed on by the importer and
        // not replaced by it.
        EXPECT_EQ(parsed.error.domain(), platform::XMLDocument::ErrorDomain);
    }
}

// Passes a null prefix and no date. Both are reported on standard error, and the import goes on to
// deliver the three items of the fixture.
TEST(GPXDocumentImporterTest, missingArgumentsAreReportedAndTheBlockStillRuns)
{
    Parsed parsed;
    // Has to exist before the import starts, since it collects what is written to standard error
    // from here on.
    OutputCapture capture;
    GPXDocumentImporter().parseRoutesFromData(walk(), QString(), std::nullopt,
                                              [&](const TNImportRouteList &routes, const platform::Error &) {
                                                  parsed.routes = routes;
                                                  ++parsed.calls;
                                              });
    const QByteArray reports = capture.standardError();
    EXPECT_TRUE(reports.contains("#ensure failed for identifierPrefix != nil")) << reports.constData();
    EXPECT_TRUE(reports.contains("#ensure failed for creationDate != nil"));
    EXPECT_EQ(parsed.calls, 1);
    EXPECT_EQ(parsed.routes.size(), 3);
}

// ---- The document dictionary ----

TEST(GPXDocumentImporterTest, theDictionaryCarriesNamesOnAndReadsTreesAndBytesAlike)
{
    // The toponym occurs twice on purpose, first with a value and then empty, to show which of
    // them wins.
    const QString metadata = QStringLiteral(
        "<metadata><name>File</name><extensions><mrv:identifier>TNRoute_1</mrv:identifier><mrv:toponym>Bern</mrv:toponym>"
        "<mrv:flagged>true</mrv:flagged><mrv:rating>4</mrv:rating><mrv:color>1.000,0.000,0.000,1.000</mrv:color>"
        "<mrv:activityType>hiking</mrv:activityType><mrv:routingType>hikingTrails</mrv:routingType>"
        "<mrv:toponym></mrv:toponym></extensions></metadata>");
    const QString first = QStringLiteral("<trk><name>First</name><trkseg>%1</trkseg></trk>")
                              .arg(point("trkpt", QStringLiteral("lat=\"47\" lon=\"8\"")));
    // This track has no name of its own. Its latitude of 48, against 47 in the first, tells the
    // two apart further down.
    const QString second = QStringLiteral("<trk><trkseg>%1</trkseg></trk>").arg(point("trkpt", QStringLiteral("lat=\"48\" lon=\"8\"")));
    const QString route = QStringLiteral("<rte>%1%2</rte>")
                              .arg(point("rtept", QStringLiteral("lat=\"46\" lon=\"7\"")), point("rtept", QStringLiteral("lat=\"0\" lon=\"0\"")));
    // The extension prefix is declared before the default namespace: every root declaration counts.
    const QByteArray data = gpx(QStringLiteral("<time>2020-02-02T02:02:02Z</time>") + metadata + first + second + route,
                                QStringLiteral("xmlns:mrv=\"http://www.halvern.com/xmlschemas/mrv/3\" ") + GPX11);

    const std::optional<QVariantMap> fromBytes = GPXDocumentImporter::parseData(data);
    ASSERT_TRUE(fromBytes);
    const QVariantList tracks = fromBytes->value(QStringLiteral("tracks")).toList();
    ASSERT_EQ(tracks.size(), 2);
    // The second track, the one without a name, is examined: it carries the name "First" over from
    // the track before it, along with the values from the file's metadata.
    const QVariantMap last = tracks.at(1).toMap();
    EXPECT_EQ(last.value(QStringLiteral("name")).toString(), QStringLiteral("First"));
    EXPECT_EQ(last.value(QStringLiteral("identifier")).toString(), QStringLiteral("TNRoute_1"));
    // The last match counts: an empty toponym is left out.
    EXPECT_FALSE(last.contains(QStringLiteral("toponym")));
    EXPECT_EQ(last.value(QStringLiteral("flagged")).toString(), QStringLiteral("true"));
    EXPECT_EQ(last.value(QStringLiteral("rating")).toString(), QStringLiteral("4"));
    EXPECT_EQ(last.value(QStringLiteral("encodedColor")).toString(), QStringLiteral("1.000,0.000,0.000,1.000"));
    EXPECT_EQ(last.value(QStringLiteral("encodedActivityType")).toString(), QStringLiteral("hiking"));
    EXPECT_EQ(last.value(QStringLiteral("encodedRoutingType")).toString(), QStringLiteral("hikingTrails"));
    EXPECT_EQ(last.value(QStringLiteral("date")).value<Date>(), utc("2020-02-02T02:02:02Z"));
    EXPECT_EQ(last.value(QStringLiteral("locations")).value<QList<Location>>().size(), 1);
    // One of two route points remains, as the other lies at 0, 0.
    EXPECT_EQ(fromBytes->value(QStringLiteral("routePoints")).value<QList<Location>>().size(), 1);

    const platform::XMLDocument document = platform::XMLDocument::fromData(data);
    ASSERT_FALSE(document.isNull());
    // The XML layer's own queries see the prefix as well.
    EXPECT_EQ(HVKitCoreAdditions::stringForXPath(document.documentNode(), QStringLiteral("./gpx/metadata/extensions/mrv:rating")),
              QStringLiteral("4"));
    const std::optional<QVariantMap> fromTree = GPXDocumentImporter().parseWithXMLDocument(document);
    ASSERT_TRUE(fromTree);
    EXPECT_EQ(fromTree->value(QStringLiteral("tracks")).toList().size(), 2);
    EXPECT_EQ(fromTree->value(QStringLiteral("tracks")).toList().at(1).toMap().value(QStringLiteral("identifier")),
              last.value(QStringLiteral("identifier")));

    QList<Location> locations;
    QString name;
    QVariantMap attributes;
    // Of the two tracks the last one fills the out parameters: the location is the one at latitude
    // 48, under the name carried over from the first.
    EXPECT_TRUE(GPXDocumentImporter().getLocationsFromGPXDocument(document, &locations, &name, &attributes));
    EXPECT_EQ(name, QStringLiteral("First"));
    ASSERT_EQ(locations.size(), 1);
    EXPECT_EQ(locations.first().coordinate().latitude, 48);
    EXPECT_TRUE(attributes.contains(QStringLiteral("routePoints")));
    // QVariantMap::value() gives an invalid QVariant for a missing key, so this holds when the
    // empty toponym was not put into the attributes.
    EXPECT_EQ(attributes.value(QStringLiteral("toponym")), QVariant());
}

// The return value tells whether the document has tracks, not whether they have points. A track
// with only an unusable point returns true and changes nothing; a document without tracks returns
// false.
TEST(GPXDocumentImporterTest, tracksWithoutUsablePointsLeaveTheOutParametersAlone)
{
    const QByteArray data = gpx(QStringLiteral("<trk><trkseg>%1</trkseg></trk>").arg(point("trkpt", QStringLiteral("lat=\"0\" lon=\"0\""))));
    // Filled beforehand, so that clearing or overwriting the parameters would show.
    QList<Location> locations{Location({1, 1}, 0, 0, 0, std::nullopt)};
    QString name = QStringLiteral("kept");
    EXPECT_TRUE(GPXDocumentImporter().getLocationsFromGPXDocument(platform::XMLDocument::fromData(data), &locations, &name));
    EXPECT_EQ(locations.size(), 1);
    EXPECT_EQ(name, QStringLiteral("kept"));
    EXPECT_FALSE(GPXDocumentImporter().getLocationsFromGPXDocument(platform::XMLDocument::fromData(gpx(QString())), &locations));
    EXPECT_FALSE(GPXDocumentImporter::parseData("<gpx"));
}

// locationForNode() judges a single element, here waypoints, which the import of routes passes
// over.
TEST(GPXDocumentImporterTest, onePointOfATree)
{
    const QByteArray data = gpx(QStringLiteral("<wpt lat=\"47.1\" lon=\"8.2\"><ele>1200.5</ele><time>2021-03-04T05:06:07.5Z</time>"
                                               "<name>Hut</name></wpt>"
                                               "<wpt lat=\"0\" lon=\"0\"><time>2021-03-04T05:06:07Z</time></wpt>"));
    const platform::XMLDocument document = platform::XMLDocument::fromData(data);
    const QList<platform::XMLNode> points = document.nodesForXPath(QStringLiteral("./gpx/wpt"));
    ASSERT_EQ(points.size(), 2);
    const auto location = GPXDocumentImporter().locationForNode(points.first());
    ASSERT_TRUE(location);
    EXPECT_EQ(location->coordinate(), (CLLocationCoordinate2D{47.1, 8.2}));
    EXPECT_EQ(location->altitude(), 1200.5);
    // The half second is added to a whole-second time, so the expected value does not come from
    // parsing a fraction itself.
    EXPECT_EQ(location->timestamp(), utc("2021-03-04T05:06:07Z").addingTimeInterval(0.5));
    // The second point has a valid time but lies at 0, 0: a time does not make up for the
    // coordinate. A null node gives no location either.
    EXPECT_FALSE(GPXDocumentImporter().locationForNode(points.at(1)));
    EXPECT_FALSE(GPXDocumentImporter().locationForNode(platform::XMLNode()));
}

// ---- Descriptions ----

TEST(GPXDocumentImporterTest, htmlInDescriptionsBecomesPlainText)
{
    struct Case
    {
        const char *text;
        const char *plain;
    };
    // The texts pass two decoders, first the XML parser and then the stripper. In the third case
    // the parser turns &amp;lt; into &lt;, the stripper turns that into an angle bracket, and the
    // tag this uncovers has to go as well, leaving "word". The fourth has a real child element,
    // whose text counts, and runs of blanks that shrink to one.
    const Case cases[] = {
        {"one&lt;br&gt;two", "one\ntwo"},
        {"a&amp;amp;b", "a&b"},
        {"&amp;lt;b&amp;gt;word&amp;lt;/b&amp;gt;", "word"},
        {"<b>Gr&amp;uuml;n</b>  und   weit", "Grün und weit"},
        {"line\r\nnext", "line\nnext"},
        {"   ", ""},
    };
    for (const Case &c : cases) {
        const QByteArray data = gpx(QStringLiteral("<metadata><desc>%1</desc></metadata>").arg(QString::fromUtf8(c.text)));
        const platform::XMLDocument document = platform::XMLDocument::fromData(data);
        ASSERT_FALSE(document.isNull()) << c.text;
        const QString plain = GPXGetStringWithHTMLStripped(document.documentNode(), QStringLiteral("./gpx/metadata/desc"));
        // An empty expectation stands for a null string: a description of blanks alone counts as
        // none, the same as a missing element.
        if (*c.plain) {
            EXPECT_EQ(plain, QString::fromUtf8(c.plain)) << c.text;
        } else {
            EXPECT_TRUE(plain.isNull()) << c.text;
        }
    }
    EXPECT_TRUE(GPXGetStringWithHTMLStripped(platform::XMLDocument::fromData(gpx(QString())).documentNode(),
                                             QStringLiteral("./gpx/metadata/desc"))
                    .isNull());
}

// Text encoded many times over is decoded eight times and then left: a hostile description does
// not buy a pass per level of nesting. Many tags cost one pass over the text, not one per tag.
TEST(GPXDocumentImporterTest, hostileDescriptionsStayBounded)
{
    // Handed to the stripper directly, so no XML parser takes off a layer of encoding first, as
    // happens in the test above.
    QString nested = QStringLiteral("x");
    for (int level = 0; level < 12; ++level)
        nested = QStringLiteral("&amp;lt;b&amp;gt;") + nested;
    const QString decoded = GPXStringWithHTMLStripped(nested);
    EXPECT_FALSE(decoded.isEmpty());
    // Only the end is checked. What is left of the encoded tags stays open, but the text behind
    // them must not be lost.
    EXPECT_TRUE(decoded.endsWith(QLatin1Char('x')));

    QString tags;
    // The tag names go round from i0 to i6 and no tag is closed; the word after 20000 of them
    // still has to come out.
    for (int i = 0; i < 20000; ++i)
        tags += QStringLiteral("<i%1>").arg(i % 7);
    EXPECT_TRUE(GPXStringWithHTMLStripped(tags + QStringLiteral("end")).endsWith(QStringLiteral("end")));
}

TEST(GPXDocumentImporterTest, namespacesStripped)
{
    // The blanks before the root, both kinds of namespace declaration and the surplus spaces go;
    // one space remains before the version attribute.
    const QByteArray stripped = GPXDocumentImporter().dataWithStrippedNamespacesForData(
        "  <gpx xmlns=\"http://www.topografix.com/GPX/1/1\" xmlns:mrv=\"urn:x\"   version=\"1.1\"><trk/></gpx>");
    EXPECT_EQ(stripped, QByteArray("<gpx version=\"1.1\"><trk/></gpx>"));
}

// ---- The plain writer ----

QList<Location> recordedCourse()
{
    // Three points for three special cases: a complete one, one whose altitude is the marker for
    // "none" and whose time has a half second, and one close to 0, 0 with altitude 0 and no time.
    return {Location({46.95, 7.44}, 540.25, 5, 5, utc("2020-05-01T08:00:00Z")),
            Location({46.951, 7.441}, -9999999.999999, 5, 5, utc("2020-05-01T08:00:30.5Z")),
            Location({0.00001, -0.00002}, 0, 5, 5, std::nullopt)};
}

TEST(GPXDocumentImporterTest, writingWithoutLocationsGivesNothing)
{
    EXPECT_FALSE(GPXDocumentImporter().xmlDocumentWithLocations({}, QStringLiteral("x"), {}));
}

TEST(GPXDocumentImporterTest, aPlainTrackIsValidGPXAndReadsBack)
{
    const auto document = GPXDocumentImporter().xmlDocumentWithLocations(recordedCourse(), QString(), {});
    ASSERT_TRUE(document);
    const QString text = document->XMLString();
    expectValidGPX11(text);
    EXPECT_FALSE(text.contains(QStringLiteral("<rte")));
    EXPECT_FALSE(text.contains(QStringLiteral("<wpt")));
    EXPECT_FALSE(text.contains(QStringLiteral("<extensions")));
    EXPECT_FALSE(text.contains(QStringLiteral("<name")));
    // Looks for exponent notation. The third point's 0.00001 could be printed as 1e-05, which the
    // schema's decimal type does not allow.
    EXPECT_FALSE(text.contains(QStringLiteral("e-0")));
    EXPECT_TRUE(text.contains(QStringLiteral("creator=\"Moravel\"")));

    const Parsed parsed = parse(document->XMLData(), QStringLiteral("log.gpx"));
    ASSERT_EQ(parsed.routes.size(), 1);
    const QList<Location> course = *parsed.routes.first()->courseLocations();
    // The third point has no time: two of three timed points keep their times.
    ASSERT_EQ(course.size(), 2);
    EXPECT_EQ(course.at(0).altitude(), 540.25);
    // The marker survives the round trip: no altitude is written as a number, and reading a point
    // without one gives the marker again.
    EXPECT_EQ(course.at(1).altitude(), -9999999.999999);
    EXPECT_EQ(course.at(1).timestamp(), utc("2020-05-01T08:00:30Z").addingTimeInterval(0.5));
}

TEST(GPXDocumentImporterTest, aTrackWithRouteAndAttributesIsValidGPXThatGpxpyReads)
{
    QVariantMap attributes;
    // Holds the characters that need escaping in XML. The text is stored whole, but reading it
    // back strips <today> as if it were a tag and joins the blanks around it, which gives
    // "Recorded & tomorrow" below.
    attributes.insert(QStringLiteral("comment"), QStringLiteral("Recorded <today> & tomorrow"));
    attributes.insert(QStringLiteral("identifier"), QStringLiteral("TNRoute_abc"));
    attributes.insert(QStringLiteral("toponym"), QString());
    attributes.insert(QStringLiteral("encodedRoutingType"), QStringLiteral("roads"));
    attributes.insert(QStringLiteral("rating"), QStringLiteral("3"));
    attributes.insert(QStringLiteral("routePoints"),
                      QVariant::fromValue(QList<Location>{Location({46.9, 7.4}, 0, 0, 0, utc("2020-05-01T07:00:00Z")),
                                                          Location({46.91, 7.41}, 0, 0, 0, std::nullopt),
                                                          Location({46.92, 7.42}, 0, 0, 0, std::nullopt)}));
    // The three route points have the indexes 0 to 2, so 1 marks the middle one and 7 points past
    // the end. The second index must be ignored, which is why exactly one offRoad element is
    // expected.
    attributes.insert(QStringLiteral("kTrackAttributesOffRoadRoutePointIndexesIdentifier"), QVariantList{1, 7});
    attributes.insert(QStringLiteral("wayPoints"), QVariantList{QStringLiteral("unused")});
    const auto document = GPXDocumentImporter().xmlDocumentWithLocations(recordedCourse(), QStringLiteral("Evening & more"), attributes);
    ASSERT_TRUE(document);
    const QString text = document->XMLString();
    expectValidGPX11(text);
    // Two of the route points have no time. For them the element has to be left out, since an
    // empty one is no valid date.
    EXPECT_FALSE(text.contains(QStringLiteral("<time/>")));
    EXPECT_FALSE(text.contains(QStringLiteral("<wpt")));
    EXPECT_FALSE(text.contains(QStringLiteral("mrv:toponym")));
    EXPECT_EQ(text.count(QStringLiteral("<mrv:offRoad>true</mrv:offRoad>")), 1);

    // The dictionary reading finds what was written.
    const auto dictionary = GPXDocumentImporter::parseData(document->XMLData());
    ASSERT_TRUE(dictionary);
    const QVariantMap track = dictionary->value(QStringLiteral("tracks")).toList().first().toMap();
    EXPECT_EQ(track.value(QStringLiteral("name")).toString(), QStringLiteral("Evening & more"));
    EXPECT_EQ(track.value(QStringLiteral("identifier")).toString(), QStringLiteral("TNRoute_abc"));
    EXPECT_EQ(track.value(QStringLiteral("encodedRoutingType")).toString(), QStringLiteral("roads"));
    EXPECT_EQ(track.value(QStringLiteral("comment")).toString(), QStringLiteral("Recorded & tomorrow"));
    EXPECT_EQ(dictionary->value(QStringLiteral("routePoints")).value<QList<Location>>().size(), 3);

    // Prints one summary line, then one line per track point and one per route point: 1 + 3 + 3
    // gives the seven lines asserted below.
    const QString script = QStringLiteral(
        "import gpxpy,sys\n"
        "g=gpxpy.parse(open(sys.argv[1]))\n"
        "print(g.name, len(g.tracks), len(g.routes), len(g.waypoints))\n"
        "for p in g.tracks[0].segments[0].points: print(p.latitude, p.longitude, p.elevation, p.time)\n"
        "for p in g.routes[0].points: print(p.latitude, p.longitude, p.time)\n");
    const QString output = outputOf(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, QStringLiteral("FILE")}, text);
    const QStringList lines = output.trimmed().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 7) << output.toStdString();
    EXPECT_EQ(lines.at(0), QStringLiteral("Evening & more 1 1 0"));
    EXPECT_EQ(lines.at(1), QStringLiteral("46.95 7.44 540.25 2020-05-01 08:00:00+00:00"));
    EXPECT_EQ(lines.at(2), QStringLiteral("46.951 7.441 None 2020-05-01 08:00:30.500000+00:00"));
    // The exponents here come from Python's printing of numbers, not from the file. The point is
    // present although it has no time, so it is our reader that drops it and not the writer; its
    // altitude of 0 was written as none.
    EXPECT_EQ(lines.at(3), QStringLiteral("1e-05 -2e-05 None None"));
    EXPECT_EQ(lines.at(4), QStringLiteral("46.9 7.4 2020-05-01 07:00:00+00:00"));
    EXPECT_EQ(lines.at(5), QStringLiteral("46.91 7.41 None"));
}

// ---- Hostile files ----

bool usable(const std::optional<QList<Location>> &course)
{
    // No course has nothing unusable in it, and an empty list passes too. Callers that need points
    // have to check for them separately, as the replay below does.
    if (!course)
        return true;
    return std::all_of(course->cbegin(), course->cend(),
                       [](const Location &location) { return GeoLocationCoordinate2DIsValid(location.coordinate()); });
}

// The fuzzer's saved inputs, replayed as it runs them: no crash, the block once, no course point
// without a usable coordinate; "valid-" inputs give routes and "damaged-" ones the parser's
// error naming the line.
TEST(GPXDocumentImporterTest, fuzzCorpusReplays)
{
    const QDir corpus(moraveltest::sourcePath(QStringLiteral("fuzz/corpus/GPXImporter")));
    const QFileInfoList files = corpus.entryInfoList(QDir::Files);
    // A missing folder also gives an empty list, and the loop would then pass without having
    // tested anything.
    ASSERT_FALSE(files.isEmpty()) << corpus.absolutePath().toStdString();
    for (const QFileInfo &info : files) {
        // Adds the file's name to every failure reported within this pass of the loop.
        SCOPED_TRACE(info.fileName().toStdString());
        QFile file(info.absoluteFilePath());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray data = file.readAll();
        const Parsed parsed = parse(data, QStringLiteral("fuzz.gpx"));
        EXPECT_EQ(parsed.calls, 1);
        for (const auto &route : parsed.routes) {
            ASSERT_TRUE(route->courseLocations());
            EXPECT_FALSE(route->courseLocations()->isEmpty());
            EXPECT_TRUE(usable(route->courseLocations()));
        }
        if (info.fileName().startsWith(QLatin1String("valid-"))) {
            EXPECT_FALSE(parsed.routes.isEmpty());
        }
        if (info.fileName().startsWith(QLatin1String("damaged-"))) {
            EXPECT_TRUE(parsed.routes.isEmpty());
            EXPECT_TRUE(parsed.error.localizedDescription().startsWith(QStringLiteral("XML error at line")))
                << parsed.error.localizedDescription().toStdString();
        }
        // The same bytes go through the dictionary reading too. It may give nothing for a damaged
        // input; what it does give must hold usable points.
        const auto dictionary = GPXDocumentImporter::parseData(data);
        if (dictionary) {
            for (const QVariant &track : dictionary->value(QStringLiteral("tracks")).toList())
                EXPECT_TRUE(usable(track.toMap().value(QStringLiteral("locations")).value<QList<Location>>()));
        }
        // The third way in is the converter for a single route. It may report no route, but the
        // course and the transit locations of one it does deliver are held to the same rule.
        TNModelToGPXConverter::sharedConverter()->parseImportRouteFromData(data, [&](const TNImportRoutePtr &route, const platform::Error &) {
            if (!route)
                return;
            EXPECT_TRUE(usable(route->courseLocations()));
            if (route->transitLocations()) {
                for (const auto &via : *route->transitLocations())
                    EXPECT_TRUE(GeoLocationCoordinate2DIsValid(via->coordinate()));
            }
        });
    }
}

} // namespace GPXDocumentImporterTests
