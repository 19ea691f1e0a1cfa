// The KML importer: documents into routes, a top folder into a collection, the three kinds of
// geometry, coordinate text, and the entry points of a parsed tree.

#include "DocumentImporterTestSupport.h"
#include "OutputCapture.h"

#include "KMLDocumentImporter.h"
#include "TNCollection.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace KMLDocumentImporterTests {

using namespace DocumentImporterTestSupport;
using platform::Location;

QByteArray kml(const QByteArray &inside)
{
    return "<?xml version=\"1.0\"?><kml xmlns=\"http://www.opengis.net/kml/2.2\" xmlns:gx=\"http://www.google.com/kml/ext/2.2\">"
           + inside + "</kml>";
}

QByteArray lineString(const QByteArray &coordinates)
{
    return "<LineString><coordinates>" + coordinates + "</coordinates></LineString>";
}

// Ten tuples along a meridian, one step of 0.001° each.
QByteArray tenCoordinates(double longitude)
{
    QByteArray text;
    for (int i = 0; i < 10; ++i)
        text += QByteArray::number(longitude) + "," + QByteArray::number(46.0 + i * 0.001) + ",500 ";
    return text.trimmed();
}

QByteArray placemark(const QByteArray &inside)
{
    return "<Placemark>" + inside + "</Placemark>";
}

TEST(KMLDocumentImporterTest, gpsbabelTrackAndLinesGiveTheSourcePoints)
{
    const QList<SourcePoint> source = sourcePoints(QStringLiteral("aare-walk.gpx"));
    KMLDocumentImporter importer;

    // gpsbabel's track alone (track=1,lines=0,points=0).
    const ParseResult track = parse(importer, fixture(QStringLiteral("aare-walk-track-only.kml")), QStringLiteral("aare.kml"));
    EXPECT_EQ(track.calls, 1);
    EXPECT_TRUE(track.error.isNull());
    ASSERT_EQ(track.routes.size(), 1);
    const TNImportRoutePtr route = track.routes.first();
    EXPECT_EQ(route->title(), QStringLiteral("GPS device"));
    EXPECT_TRUE(route->comment().startsWith(QStringLiteral("Created "))) << route->comment().toStdString();
    EXPECT_EQ(route->creationDate(), FileDate);
    EXPECT_FALSE(route->collections());
    // KML keeps six decimals of a degree and centimetres.
    expectSourcePoints(route->courseLocations().value(), source, 1e-6, 0.01, true);
    EXPECT_EQ(route->courseLocations()->first().horizontalAccuracy(), 70);

    // Its line string (the default output, with a placemark per point that is not read).
    const ParseResult lines = parse(importer, fixture(QStringLiteral("aare-walk-lines.kml")), QStringLiteral("aare.kml"));
    ASSERT_EQ(lines.routes.size(), 1);
    // A line string has no times: all points, untimed.
    expectSourcePoints(lines.routes.first()->courseLocations().value(), source, 1e-6, 0.01, false);
    EXPECT_FALSE(lines.routes.first()->courseLocations()->first().timestamp());

    // Track and line string of the same walk in one document (gpsbabel's track=1): a document's
    // placemarks join into one course, and with half of its points untimed none keeps a time.
    const ParseResult both = parse(importer, fixture(QStringLiteral("aare-walk-track.kml")));
    ASSERT_EQ(both.routes.size(), 1);
    const QList<Location> joined = both.routes.first()->courseLocations().value();
    ASSERT_EQ(joined.size(), 12);
    expectSourcePoints(joined.first(6), source, 1e-6, 0.01, false);
    expectSourcePoints(joined.sliced(6), source, 1e-6, 0.01, false);
    EXPECT_FALSE(joined.first().timestamp());
}

TEST(KMLDocumentImporterTest, aNamedTopFolderBecomesTheCollectionOfItsDocuments)
{
    const QByteArray data = kml("<Folder><name>Alps</name><description>Passes &amp;amp; peaks</description>"
                                "<Document><name>East</name>" + placemark(lineString(tenCoordinates(10))) + "</Document>"
                                "<Document>" + placemark(lineString(tenCoordinates(9))) + "</Document></Folder>");
    KMLDocumentImporter importer;
    const ParseResult result = parse(importer, data, QStringLiteral("alps.kml"));
    ASSERT_EQ(result.routes.size(), 2);
    EXPECT_EQ(result.routes.at(0)->title(), QStringLiteral("East"));
    // Without a name of its own a document takes the folder's.
    EXPECT_EQ(result.routes.at(1)->title(), QStringLiteral("Alps"));
    EXPECT_EQ(result.routes.at(1)->comment(), QStringLiteral("Passes & peaks"));
    for (const TNImportRoutePtr &route : result.routes) {
        ASSERT_TRUE(route->collections());
        ASSERT_EQ(route->collections()->size(), 1);
        EXPECT_EQ(route->courseLocations()->size(), 10);
    }
    const TNImportCollectionPtr alps = result.routes.at(0)->collections()->first();
    EXPECT_EQ(alps, result.routes.at(1)->collections()->first());
    EXPECT_EQ(alps->title(), QStringLiteral("Alps"));
    EXPECT_EQ(alps->identifier(), TNCollection::identifierFromTitleString(QStringLiteral("Alps")));
    EXPECT_TRUE(alps->identifier().startsWith(QStringLiteral("TNCollection_")));
    EXPECT_EQ(alps->comment(), QStringLiteral("Passes & peaks"));
    EXPECT_EQ(alps->creationDate(), FileDate);

    // Placemarks straight in the folder make one route; an unnamed folder no collection.
    const ParseResult placemarks = parse(importer, kml("<Folder>" + placemark(lineString(tenCoordinates(10)))
                                                       + placemark(lineString(tenCoordinates(9))) + "</Folder>"));
    ASSERT_EQ(placemarks.routes.size(), 1);
    EXPECT_EQ(placemarks.routes.first()->courseLocations()->size(), 20);
    EXPECT_FALSE(placemarks.routes.first()->collections());
    // The last top folder counts.
    EXPECT_EQ(parse(importer, kml("<Folder><name>A</name>" + placemark(lineString(tenCoordinates(10)))
                                  + "</Folder><Folder><name>B</name>" + placemark(lineString(tenCoordinates(9))) + "</Folder>"))
                  .routes.value(0)->collections()->first()->title(),
              QStringLiteral("B"));
}

TEST(KMLDocumentImporterTest, documentsAndTheirPlacemarks)
{
    KMLDocumentImporter importer;
    const QByteArray ten = placemark(lineString(tenCoordinates(8)));
    struct Case
    {
        const char *name;
        QByteArray data;
        QList<qsizetype> locationsPerRoute;
    };
    const QList<Case> cases = {
        // An empty first document no longer ends the import.
        {"empty first document", kml("<Document><name>none</name></Document><Document>" + ten + "</Document>"), {10}},
        {"two documents", kml("<Document>" + ten + "</Document><Document>" + ten + ten + "</Document>"), {10, 20}},
        // A single position is no route.
        {"one position", kml("<Document>" + placemark("<gx:Track><when>2020-01-01T00:00:00Z</when><gx:coord>8 47 0</gx:coord></gx:Track>")
                             + "</Document>"),
         {}},
        // Placemarks in folders and subfolders; deeper ones are not looked at.
        {"folders", kml("<Document><Folder>" + ten + "<Folder>" + ten + "<Folder>" + ten + "</Folder></Folder></Folder></Document>"), {20}},
        {"multi-geometry", kml("<Document>" + placemark("<MultiGeometry>" + lineString(tenCoordinates(8)) + lineString(tenCoordinates(9))
                                                        + "</MultiGeometry>") + "</Document>"),
         {20}},
        // The first kind of line string that is there counts.
        {"line string before multi-geometry",
         kml("<Document>" + placemark(lineString(tenCoordinates(8)) + "<MultiGeometry>" + lineString(tenCoordinates(9))
                                      + "</MultiGeometry>") + "</Document>"),
         {10}},
        // A geometry collection read through its placemark is not read again.
        {"geometry collection", kml("<Document>" + placemark("<GeometryCollection>" + lineString(tenCoordinates(8))
                                                             + "</GeometryCollection>") + "</Document>"),
         {10}},
        {"geometry collection beside a line string",
         kml("<Document>" + placemark(lineString(tenCoordinates(8)) + "<GeometryCollection>" + lineString(tenCoordinates(9))
                                      + "</GeometryCollection>") + "</Document>"),
         {20}},
        {"timed point", kml("<Document>" + placemark("<TimeStamp><when>2020-01-01T00:00:00Z</when></TimeStamp><Point><coordinates>8,47</coordinates></Point>")
                            + placemark("<TimeStamp><when>2020-01-01T00:00:01Z</when></TimeStamp><Point><coordinates>8,47.1</coordinates></Point>")
                            + "</Document>"),
         {}},
        {"line string without coordinates", kml("<Document>" + placemark("<LineString/>") + "</Document>"), {}},
        {"no namespace", QByteArray(kml("<Document>" + ten + "</Document>")).replace(" xmlns=\"http://www.opengis.net/kml/2.2\"", ""), {10}},
        {"neither document nor folder", kml(ten), {}},
        {"not kml", "<gpx><Document>" + ten + "</Document></gpx>", {}},
        {"not xml", "<kml><Document>" + ten, {}},
        {"empty", "", {}},
    };
    for (const Case &c : cases) {
        const ParseResult result = parse(importer, c.data);
        EXPECT_EQ(result.calls, 1) << c.name;
        EXPECT_TRUE(result.error.isNull()) << c.name;
        QList<qsizetype> counts;
        for (const TNImportRoutePtr &route : result.routes)
            counts << route->courseLocations()->size();
        EXPECT_EQ(counts, c.locationsPerRoute) << c.name;
    }
}

TEST(KMLDocumentImporterTest, titlesAndComments)
{
    KMLDocumentImporter importer;
    const QByteArray line = lineString(tenCoordinates(8));
    // The document's description wins over its snippet; markup becomes plain text.
    ParseResult result = parse(importer, kml("<Document><name> Tour </name><snippet>Short</snippet>"
                                             "<description><![CDATA[<b>Long</b> &amp;amp; <i>winding</i>]]></description>"
                                             + placemark("<name>Leg</name>" + line) + "</Document>"));
    ASSERT_EQ(result.routes.size(), 1);
    EXPECT_EQ(result.routes.first()->title(), QStringLiteral("Tour"));
    EXPECT_EQ(result.routes.first()->comment(), QStringLiteral("Long & winding"));
    // A snippet alone.
    result = parse(importer, kml("<Document><snippet>Short</snippet>" + placemark(line) + "</Document>"));
    EXPECT_EQ(result.routes.first()->comment(), QStringLiteral("Short"));
    // Without a comment the first placemark's description is taken; the file name stays the title.
    result = parse(importer, kml("<Document>" + placemark("<name>Leg</name><description>One</description>" + line)
                                 + placemark("<description>Two</description>" + line) + "</Document>"));
    EXPECT_EQ(result.routes.first()->title(), QStringLiteral("test-file"));
    EXPECT_EQ(result.routes.first()->comment(), QStringLiteral("One"));
    // Entities encoded twenty times over: decoding stops after a bound number of passes.
    const QByteArray levels = QByteArray("amp;").repeated(20);
    const QByteArray nested = "&amp;" + levels + "lt;b&amp;" + levels + "gt;x";
    result = parse(importer, kml("<Document><description>" + nested + "</description>" + placemark(line) + "</Document>"));
    ASSERT_EQ(result.routes.size(), 1);
    EXPECT_TRUE(result.routes.first()->comment().contains(QStringLiteral("lt;"))) << result.routes.first()->comment().toStdString();
}

TEST(KMLDocumentImporterTest, coordinateText)
{
    struct Case
    {
        const char *name;
        QString text;
        qsizetype locations;
    };
    const QList<Case> cases = {
        {"two tuples", QStringLiteral("8.1,47.1 8.2,47.2"), 0},
        {"six tuples", QStringLiteral("8.1,47.1 8.2,47.2 8.3,47.3 8.4,47.4 8.5,47.5 8.6,47.6"), 6},
        // Pieces between single white-space characters, empty ones included.
        {"three tuples, two spaces", QStringLiteral("8.1,47.1  8.2,47.2  8.3,47.3"), 0},
        {"four tuples, two spaces", QStringLiteral("8.1,47.1  8.2,47.2  8.3,47.3  8.4,47.4"), 4},
        {"spaces around commas", QStringLiteral("8.1 , 47.1 8.2 ,47.2 8.3, 47.3 8.4  ,  47.4 8.5,47.5 8.6,47.6"), 6},
        {"lines", QStringLiteral("8.1,47.1,500\n8.2,47.2,500\n8.3,47.3,500\n8.4,47.4\n8.5,47.5\n8.6,47.6"), 6},
        // Tuples that give no position are passed over.
        {"unusable tuples", QStringLiteral("8.1,47.1 0,0 x,y 8.4 8.5,95 8.6,47.6"), 2},
        {"empty", QString(), 0},
    };
    KMLDocumentImporter importer;
    for (const Case &c : cases) {
        const auto locations = importer.locationsForCoordinates(c.text);
        EXPECT_EQ(locations ? locations->size() : 0, c.locations) << c.name;
    }
    const auto location = importer.locationForCoordinateString(QStringLiteral("8.5,47.25"), 60);
    ASSERT_TRUE(location);
    EXPECT_EQ(location->coordinate().latitude, 47.25);
    EXPECT_EQ(location->coordinate().longitude, 8.5);
    EXPECT_EQ(location->altitude(), 0);
    EXPECT_EQ(location->timestamp()->timeIntervalSinceReferenceDate(), 60);
    EXPECT_EQ(importer.locationForCoordinateString(QStringLiteral("8.5 47.25 512.5"), 0)->altitude(), 512.5);
    // On the prime meridian: kept.
    EXPECT_TRUE(importer.locationForCoordinateString(QStringLiteral("0,51.48"), 0));
    EXPECT_FALSE(importer.locationForCoordinateString(QStringLiteral("8.5"), 0));
    EXPECT_FALSE(importer.locationForCoordinateString(QStringLiteral("-366,-188"), 0));
}

TEST(KMLDocumentImporterTest, timedTracks)
{
    QByteArray track = "<gx:Track>";
    for (int i = 0; i < 5; ++i)
        track += "<when>2020-05-01T08:00:0" + QByteArray::number(i) + "Z</when>";
    for (int i = 0; i < 4; ++i)
        track += "<gx:coord>8." + QByteArray::number(i) + " 47 500</gx:coord>";
    track += "</gx:Track>";
    KMLDocumentImporter importer;
    ParseResult result = parse(importer, kml("<Document>" + placemark(track) + "</Document>"));
    ASSERT_EQ(result.routes.size(), 1);
    QList<Location> locations = result.routes.first()->courseLocations().value();
    ASSERT_EQ(locations.size(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(locations.at(i).timestamp()->timeIntervalSince1970(), utc("2020-05-01T08:00:00Z") + i) << i;
        EXPECT_DOUBLE_EQ(locations.at(i).coordinate().longitude, 8 + i * 0.1) << i;
    }

    // A time that does not read drops its own point; the others keep theirs.
    const QByteArray broken = "<gx:Track><when>2020-05-01T08:00:00Z</when><when>soon</when><when>2020-05-01T08:00:02Z</when>"
                              "<gx:coord>8.0 47 0</gx:coord><gx:coord>8.1 47 0</gx:coord><gx:coord>8.2 47 0</gx:coord></gx:Track>";
    result = parse(importer, kml("<Document>" + placemark(broken) + "</Document>"));
    ASSERT_EQ(result.routes.size(), 1);
    locations = result.routes.first()->courseLocations().value();
    ASSERT_EQ(locations.size(), 2);
    EXPECT_DOUBLE_EQ(locations.at(1).coordinate().longitude, 8.2);
    EXPECT_EQ(locations.at(1).timestamp()->timeIntervalSince1970(), utc("2020-05-01T08:00:02Z"));

    // The track's prefix is the one the root declares.
    QByteArray undeclared = kml("<Document>" + placemark(track) + "</Document>");
    undeclared.replace(" xmlns:gx=\"http://www.google.com/kml/ext/2.2\"", "");
    EXPECT_TRUE(parse(importer, undeclared).routes.isEmpty());
}

TEST(KMLDocumentImporterTest, entryPointsOfAParsedTree)
{
    const auto document = AbstractDocumentImporter::xmlDocumentWithName(QStringLiteral("aare-walk-track.kml"));
    ASSERT_TRUE(document);
    KMLDocumentImporter importer;
    const QList<platform::XMLNode> placemarks = document->nodesForXPath(QStringLiteral("./kml/Document/Folder/Placemark"));
    ASSERT_EQ(placemarks.size(), 1);
    EXPECT_EQ(importer.decodeLocationsFromPlacemarkNode(placemarks.first())->size(), 6);
    EXPECT_EQ(importer.locationsForTrackNode(placemarks.first())->size(), 6);
    EXPECT_FALSE(importer.localtionsForPolylineInNode(placemarks.first()));

    const TNImportRoutePtr route = DocumentImporterSupport::templateRoute(QString(), FileDate);
    const TNImportCollectionPtr collection = importer.collectionWithTitle(QStringLiteral("Aare"), FileDate, nullptr);
    platform::Error error;
    ASSERT_TRUE(importer.updateImportRoute(route, placemarks, collection, &error));
    EXPECT_EQ(route->title(), QStringLiteral("Aare walk"));
    EXPECT_EQ(route->courseLocations()->size(), 6);
    EXPECT_EQ(route->collections()->first()->title(), QStringLiteral("Aare"));

    // The timed points of the same file, read the older way.
    const QList<platform::XMLNode> points = document->nodesForXPath(QStringLiteral("./kml/Document/Folder/Folder/Folder/Placemark"));
    ASSERT_EQ(points.size(), 6);
    const auto timed = importer.locationsForTimedNodes(points, &error);
    ASSERT_TRUE(timed);
    expectSourcePoints(*timed, sourcePoints(QStringLiteral("aare-walk.gpx")), 1e-6, 0.01, true);
    EXPECT_FALSE(importer.locationsForTimedNodes({}, &error));
    EXPECT_FALSE(importer.decodeLocationsFromPlacemarkNode(points.first()));

    const auto lines = AbstractDocumentImporter::xmlDocumentWithName(QStringLiteral("aare-walk-lines.kml"));
    const QList<platform::XMLNode> lineStrings = lines->nodesForXPath(QStringLiteral(".//LineString"));
    ASSERT_EQ(lineStrings.size(), 1);
    EXPECT_EQ(importer.locationsForCoordinatesNode(lineStrings.first(), &error)->size(), 6);
    EXPECT_EQ(importer.localtionsForPolylineInNode(lineStrings.first().parent())->size(), 6);

    // A geometry collection handed over beside the placemark that read it counts once.
    const auto collections = platform::XMLDocument::fromData(
        kml("<Document>" + placemark("<GeometryCollection>" + lineString(tenCoordinates(8)) + "</GeometryCollection>") + "</Document>"));
    const QList<platform::XMLNode> withCollection = collections.nodesForXPath(QStringLiteral("./kml/Document/Placemark"))
                                                    + collections.nodesForXPath(QStringLiteral("./kml/Document/Placemark/GeometryCollection"));
    ASSERT_EQ(withCollection.size(), 2);
    const TNImportRoutePtr once = DocumentImporterSupport::templateRoute(QString(), FileDate);
    ASSERT_TRUE(importer.updateImportRoute(once, withCollection, nullptr, &error));
    EXPECT_EQ(once->courseLocations()->size(), 10);
    EXPECT_FALSE(once->collections());
}

// The fuzzer's saved inputs, which the exchange converter replays too: what the importer makes
// of each.
TEST(KMLDocumentImporterTest, fuzzCorpusReplays)
{
    struct Case
    {
        const char *file;
        QList<qsizetype> locationsPerRoute;
        const char *firstTitle;
    };
    const QList<Case> cases = {
        // The document's own placemark has two tuples on lines of their own, indented: fewer
        // than six pieces. Its folder's and subfolder's placemarks join.
        {"document-folders.kml", {12}, "Walks"},
        // The time that does not read drops its own point.
        {"gx-track.kml", {2}, "GPS device"},
        // Timed points give no locations.
        {"timed-points.kml", {}, ""},
        // The ring has five pieces; its collection is read through the placemark only.
        {"geometries.kml", {12}, "No namespace"},
        {"top-folder.kml", {6, 6}, "Gotthard"},
        {"malformed.kml", {}, ""},
        // The file's title stays; the placemark outside any document is not read.
        {"mixed-namespaces.kml", {6}, "fuzz.kml"},
    };
    const QDir corpus(moraveltest::sourcePath(QStringLiteral("fuzz/corpus/KMLReader")));
    ASSERT_EQ(corpus.entryList(QDir::Files).size(), cases.size()) << corpus.absolutePath().toStdString();
    KMLDocumentImporter importer;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        QFile file(corpus.filePath(QString::fromLatin1(c.file)));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const ParseResult result = parse(importer, file.readAll(), QStringLiteral("fuzz.kml"));
        EXPECT_EQ(result.calls, 1);
        EXPECT_TRUE(result.error.isNull());
        QList<qsizetype> counts;
        for (const TNImportRoutePtr &route : result.routes)
            counts << route->courseLocations()->size();
        EXPECT_EQ(counts, c.locationsPerRoute);
        if (!result.routes.isEmpty()) {
            EXPECT_EQ(result.routes.first()->title(), QString::fromLatin1(c.firstTitle));
        }
    }
}

TEST(KMLDocumentImporterTest, theSharedImporterAndTheWriter)
{
    EXPECT_EQ(KMLDocumentImporter::sharedDocumentImporter(), KMLDocumentImporter::sharedDocumentImporter());
    OutputCapture capture;
    KMLDocumentImporter importer;
    EXPECT_FALSE(importer.xmlDocumentWithLocations({}, QString(), {}));
    EXPECT_TRUE(capture.standardError().contains("NOT_YET_IMPLEMENTED"));
}

} // namespace KMLDocumentImporterTests
