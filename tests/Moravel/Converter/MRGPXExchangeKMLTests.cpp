// KML read into routes and workouts, and routes written through the KML template.

#include "GPXFileCheck.h"
#include "TestSupport.h"
#include "MRGPXExchange.h"
#include "MRRoute.h"
#include "MRSection.h"
#include "MRTrack.h"
#include "MRTrackPoint.h"
#include "MRWayPoint.h"
#include "MRWorkout.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/FileData.h"
#include "Platform/XML/XMLDocument.h"

#include <QDir>

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>

// A namespace of its own: the converter's test files share a unity batch and their helpers' names.
namespace kmltests {

// Hands out the converter's shared instance. Each test reads and writes through this one object,
// so state left in it by one test would be seen by the next.
MRGPXExchange &exchange()
{
    return MRGPXExchange::sharedInstance();
}

const QByteArray KML22 = "http://www.opengis.net/kml/2.2";

// Wraps the body as it stands, without escaping, so callers pass well-formed XML. An empty
// namespace URI gives a bare <kml> root; otherwise the URI becomes the default namespace, which
// unprefixed elements in the body inherit.
QByteArray kml(const QByteArray &body, const QByteArray &namespaceURI = KML22)
{
    // isEmpty() holds for a null array too, so passing QByteArray() is how a test asks for KML
    // without a namespace.
    const QByteArray root = namespaceURI.isEmpty() ? "<kml>" : "<kml xmlns=\"" + namespaceURI + "\">";
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + root + "\n" + body + "\n</kml>\n";
}

// A placemark of one line string whose tuples stand on indented lines of their own, as
// Google Earth writes them.
QByteArray line(const QByteArray &name, const QList<QByteArray> &tuples)
{
    // A null name leaves the name element out, while an empty one that is not null writes
    // <name></name>. The reader treats these two differently, so the test is on isNull() and not
    // on isEmpty().
    QByteArray out = "<Placemark>";
    if (!name.isNull())
        out += "<name>" + name + "</name>";
    out += "<LineString><coordinates>\n";
    for (const auto &tuple : tuples)
        out += "          " + tuple + "\n";
    return out + "        </coordinates></LineString></Placemark>\n";
}

// Tuples northward from 47.1° at 8.1°, 0.001° apart.
QList<QByteArray> tuples(int count, double startLatitude = 47.1)
{
    // asprintf writes a decimal point whatever the locale. Rounding to three decimals makes the
    // text for i = 9 exactly "47.109", so tests can compare the parsed value with the plain
    // literal although 47.1 + 0.001 * 9 may differ in its last bits.
    QList<QByteArray> out;
    for (int i = 0; i < count; ++i)
        out << QString::asprintf("8.1,%.3f,400", startLatitude + 0.001 * i).toUtf8();
    return out;
}

// Reads the points in the order the track holds them, so comparing two such lists checks order and
// count as well as positions. The route must have a track.
QList<double> latitudes(const std::shared_ptr<MRRoute> &route)
{
    QList<double> out;
    for (const auto &point : route->track()->trackPoints())
        out << point->latitude();
    return out;
}

QStringList names(const QList<std::shared_ptr<MRRoute>> &routes)
{
    QStringList out;
    for (const auto &route : routes)
        out << route->name();
    return out;
}

// ---- Reading ----

TEST(MRGPXExchangeKML, PlacemarksInFoldersWinOverThoseInTheDocumentWhichWinOverAnyOther)
{
    // Three depths to choose from: a placemark in a folder, one directly in the document, and one
    // two folders deep. Six tuples running north keep each line clear of the rule for closed
    // rings.
    const QByteArray folder = "<Folder>" + line("In folder", tuples(6)) + "</Folder>";
    const QByteArray direct = line("In document", tuples(6));
    const QByteArray nested = "<Folder><Folder>" + line("Nested", tuples(6)) + "</Folder></Folder>";

    // In the second case the outer folder holds only another folder, so no placemark counts as
    // being in a folder; the direct one is taken and "Nested" is dropped. In the last case there
    // is no document, so no place wins over another and both lines come out in file order.
    const struct
    {
        QByteArray body;
        QStringList routes;
    } cases[] = {
        {"<Document>" + direct + folder + "</Document>", {"In folder"}},
        {"<Document>" + direct + nested + "</Document>", {"In document"}},
        // Deeper folders only hold placemarks found anywhere, and so does a file without a
        // document.
        {"<Document>" + nested + "</Document>", {"Nested"}},
        {folder + direct, {"In folder", "In document"}},
    };
    for (const auto &c : cases) {
        const auto result = exchange().unarchiveElementsFromKMLWithData(kml(c.body));
        // An ASSERT and not an EXPECT, because the next lines dereference the result. The body is
        // printed to tell which case failed.
        ASSERT_TRUE(result) << c.body.toStdString();
        EXPECT_EQ(names(result->routes), c.routes) << c.body.toStdString();
        // Each route has its workout.
        EXPECT_EQ(result->workouts.size(), result->routes.size());
    }
}

// The lines of a placemark's MultiGeometry are joined end to end into one track instead of
// becoming a route each.
TEST(MRGPXExchangeKML, AMultiGeometryIsOneRouteOfItsLinesInOrder)
{
    QByteArray body = "<Document><Placemark><name>Two lines</name><MultiGeometry>";
    for (const double start : {47.1, 47.2}) {
        body += "<LineString><coordinates>\n";
        for (const auto &tuple : tuples(10, start))
            body += "    " + tuple + "\n";
        body += "</coordinates></LineString>";
    }
    body += "</MultiGeometry></Placemark></Document>";
    const auto result = exchange().unarchiveElementsFromKMLWithData(kml(body));
    ASSERT_TRUE(result);
    ASSERT_EQ(result->routes.size(), 1);
    // Ten tuples come from each line. Indices 0 to 9 run from 47.1 to 47.109 and 10 to 19 from
    // 47.2 to 47.209, so the values at 9 and 10 show that the join neither adds, drops nor
    // reorders a point.
    const QList<double> read = latitudes(result->routes[0]);
    ASSERT_EQ(read.size(), 20);
    EXPECT_DOUBLE_EQ(read[0], 47.1);
    EXPECT_DOUBLE_EQ(read[9], 47.109);
    EXPECT_DOUBLE_EQ(read[10], 47.2);
    EXPECT_DOUBLE_EQ(read[19], 47.209);
    EXPECT_EQ(result->routes[0]->track()->trackPoints()[0]->altitude(), 400);
}

TEST(MRGPXExchangeKML, CoordinateTextsSplitOnAnyWhiteSpaceAndCloseUpBlanksAroundCommas)
{
    // Puts the text into a single line string and counts the points of the first route. No result
    // counts as 0, which lets the inputs that make no route stand in the same table of numbers as
    // the others.
    const auto pointCount = [](const QByteArray &coordinates) -> qsizetype {
        const auto result = exchange().unarchiveElementsFromKMLWithData(
            kml("<Document><Placemark><LineString><coordinates>" + coordinates
                + "</coordinates></LineString></Placemark></Document>"));
        return result ? result->routes[0]->track()->trackPoints().size() : 0;
    };
    // Tuples on one line, on lines of their own, indented or not: a line needs two of them.
    EXPECT_EQ(pointCount("8.1,47.1 8.1,47.2 8.1,47.3 8.1,47.4"), 4);
    EXPECT_EQ(pointCount("\n  8.1,47.1\n  8.1,47.2\n  8.1,47.3\n  8.1,47.4\n"), 4);
    EXPECT_EQ(pointCount("8.1,47.1\n8.1,47.2"), 2);
    EXPECT_EQ(pointCount("\t8.1,47.1\t\t8.1,47.2\r\n 8.1,47.3 "), 3);
    EXPECT_EQ(pointCount("  8.1,47.1  "), 0);
    EXPECT_EQ(pointCount("   "), 0);
    EXPECT_EQ(pointCount("8.1,47.1 8.1,47.2 8.1,47.3 8.1,47.4 8.1,47.5 8.1,47.6"), 6);
    // A blank after (or before) a comma does not split the tuple.
    EXPECT_EQ(pointCount("8.1, 47.1, 400 8.1 ,47.2 8.1,  47.3 8.1,47.4 8.1,47.5 8.1,47.6"), 6);
    // Pieces without a comma are no points.
    EXPECT_EQ(pointCount("8.1,47.1 x 8.1,47.2 y 8.1,47.3 z"), 3);

    // A count alone would not show whether a closed-up tuple keeps its fields apart and in order.
    // The values do: longitude 8.25 first, then latitude 47.5, then altitude 400, with blanks on
    // both sides of each comma.
    const auto result = exchange().unarchiveElementsFromKMLWithData(
        kml("<Document><Placemark><LineString><coordinates>8.25 , 47.5 , 400 8.1,47.2 8.1,47.3 8.1,47.4 8.1,47.5 "
            "8.1,47.6</coordinates></LineString></Placemark></Document>"));
    ASSERT_TRUE(result);
    const auto first = result->routes[0]->track()->trackPoints().first();
    EXPECT_DOUBLE_EQ(first->longitude(), 8.25);
    EXPECT_DOUBLE_EQ(first->latitude(), 47.5);
    EXPECT_EQ(first->altitude(), 400);
}

// The placemark's own name has to win over "Tracks" and "GPS device" above it, and the tessellate
// element before the coordinates must not disturb the reading. Checking point 4 as well as the
// count shows that the last tuple keeps its own values.
TEST(MRGPXExchangeKML, AShortLineAsGpsbabelWritesItImportsEveryPoint)
{
    // Tuples one to a line, flush left, inside the usual folder of tracks.
    const QByteArray file = kml("<Document><name>GPS device</name><Folder><name>Tracks</name>\n"
                                "<Placemark><name>Short</name><styleUrl>#lineStyle</styleUrl>\n"
                                "<LineString>\n<tessellate>1</tessellate>\n<coordinates>\n"
                                "8.100000,47.100000,400.000000\n8.101000,47.101000,401.000000\n"
                                "8.102000,47.102000,402.000000\n8.103000,47.103000,403.000000\n"
                                "8.104000,47.104000,404.000000\n"
                                "</coordinates>\n</LineString>\n</Placemark>\n</Folder></Document>");
    const auto result = exchange().unarchiveElementsFromKMLWithData(file);
    ASSERT_TRUE(result);
    ASSERT_EQ(result->routes.size(), 1);
    EXPECT_EQ(result->routes[0]->name(), QStringLiteral("Short"));
    const auto points = result->routes[0]->track()->trackPoints();
    ASSERT_EQ(points.size(), 5);
    EXPECT_DOUBLE_EQ(points[4]->longitude(), 8.104);
    EXPECT_DOUBLE_EQ(points[4]->latitude(), 47.104);
    EXPECT_EQ(points[4]->altitude(), 404);
}

// A placemark's name is cut to 64 KiB like any name; its line's coordinates are one text of
// every point and are read whole however long.
TEST(MRGPXExchangeKML, NamesAreCutButALongLineKeepsEveryPoint)
{
    // Each line is ten blanks, a tuple of 14 characters and a line feed, 25 bytes in all. If the
    // cut at 65536 bytes that names get also fell on this text, only some 2621 of the 6000 tuples
    // would be left.
    const int count = 6000; // about 150 KB of coordinates
    const auto result =
        exchange().unarchiveElementsFromKMLWithData(kml(line(QByteArray(200000, 'k'), tuples(count))));
    ASSERT_TRUE(result);
    ASSERT_EQ(result->routes.size(), 1);
    // 200000 letters go in and 65536 come out. They are plain ASCII, so bytes and characters agree
    // and the test does not settle which of them the limit counts.
    EXPECT_EQ(result->routes[0]->name(), QString(64 * 1024, u'k'));
    const QList<double> read = latitudes(result->routes[0]);
    ASSERT_EQ(read.size(), count);
    // The last latitude is 47.1 + 5.999 = 53.099, so even this long line stays within the range of
    // real latitudes.
    EXPECT_DOUBLE_EQ(read.last(), 47.1 + 0.001 * (count - 1));
}

TEST(MRGPXExchangeKML, AClosedRingOfFiveTuplesIsAnOutlineNotARoute)
{
    // The first and last tuples are equal, which closes the ring: four corners in five tuples.
    QList<QByteArray> ring = {"8.1,47.1", "8.2,47.1", "8.2,47.2", "8.1,47.2", "8.1,47.1"};
    const QByteArray withRing = kml("<Document>" + line("Ring", ring) + line("Way", tuples(6)) + "</Document>");
    const auto result = exchange().unarchiveElementsFromKMLWithData(withRing);
    ASSERT_TRUE(result);
    // The outline is dropped quietly, and the line beside it in the same document is still read.
    EXPECT_EQ(names(result->routes), QStringList{"Way"});

    // When the outline is all there is, there is no result at all, not a result with an empty
    // route list.
    EXPECT_FALSE(exchange().unarchiveElementsFromKMLWithData(kml("<Document>" + line("Ring", ring) + "</Document>")));
    // Inserting at index 4 puts the new corner ahead of the closing tuple, so the ring stays
    // closed but now has six tuples. It is then read as a route, with the repeated corner kept as
    // a point of its own.
    ring.insert(4, "8.15,47.25");
    const auto six = exchange().unarchiveElementsFromKMLWithData(kml("<Document>" + line("Ring", ring) + "</Document>"));
    ASSERT_TRUE(six);
    EXPECT_EQ(six->routes[0]->track()->trackPoints().size(), 6);
}

TEST(MRGPXExchangeKML, KMLWithAndWithoutNamespaceReadAlikeButTheDocumentNameOnlyWithout)
{
    // The second placemark has no name of its own.
    const QByteArray body = "<Document><name>Tour</name>" + line("Named", tuples(6)) + line(QByteArray(), tuples(6))
                            + "</Document>";
    // Without a namespace the unnamed placemark borrows "Tour" from the document. This result also
    // serves below as the yardstick for the positions read from files with a namespace.
    const auto plain = exchange().unarchiveElementsFromKMLWithData(kml(body, QByteArray()));
    ASSERT_TRUE(plain);
    EXPECT_EQ(names(plain->routes), (QStringList{"Named", "Tour"}));

    // The same body under two different KML namespaces: both must be recognised, and in both the
    // second route has to stay without a name instead of taking "Tour".
    for (const QByteArray &namespaceURI : {KML22, QByteArray("http://earth.google.com/kml/2.0")}) {
        const auto result = exchange().unarchiveElementsFromKMLWithData(kml(body, namespaceURI));
        ASSERT_TRUE(result);
        ASSERT_EQ(result->routes.size(), 2);
        EXPECT_EQ(result->routes[0]->name(), QStringLiteral("Named"));
        EXPECT_FALSE(result->routes[1]->hasName());
        EXPECT_EQ(latitudes(result->routes[1]), latitudes(plain->routes[1]));
    }

    // Elements of another namespace are not KML's.
    EXPECT_FALSE(exchange().unarchiveElementsFromKMLWithData(
        kml("<Document><x:Placemark xmlns:x=\"urn:other\"><LineString><coordinates>8.1,47.1 8.1,47.2 8.1,47.3 "
            "8.1,47.4 8.1,47.5 8.1,47.6</coordinates></LineString></x:Placemark></Document>")));
}

TEST(MRGPXExchangeKML, TimedPointPlacemarksAreOneWorkoutAndItsRoute)
{
    QByteArray body = "<Document>";
    // The loop writes one placemark a minute, with altitude 400 + i, so a point's altitude tells
    // which placemark it came from even after one has been left out.
    for (int i = 0; i < 12; ++i) {
        // The fourth point lies on the equator: no position there.
        const double latitude = i == 3 ? 0.0 : 47.0 + 0.0005 * i;
        // The minute is padded to two digits to form a valid time, "10:04:00" for i = 4. The
        // latitude needs four decimals because the step is 0.0005; with three, neighbouring points
        // would run together.
        body += QStringLiteral("<Placemark><TimeStamp><when>2024-05-01T10:%1:00Z</when></TimeStamp>"
                               "<Point><coordinates>8.0,%2,%3</coordinates></Point></Placemark>")
                    .arg(i, 2, 10, QLatin1Char('0'))
                    .arg(latitude, 0, 'f', 4)
                    .arg(400 + i)
                    .toUtf8();
    }
    body += "</Document>";
    // The parsed document is kept in a variable because the placemarks are picked out of the same
    // tree further down.
    const auto document = platform::XMLDocument::fromData(kml(body));
    const auto result = exchange().unarchiveElementsFromKMLWithXMLDocument(document);
    ASSERT_TRUE(result);
    ASSERT_EQ(result->workouts.size(), 1);
    const auto points = result->workouts[0]->workoutPoints();
    // Twelve placemarks less the one on the equator.
    ASSERT_EQ(points.size(), 11);
    // With placemark 3 left out, index 3 holds i = 4: latitude 47.0 + 4 * 0.0005 = 47.002,
    // altitude 404, and a time four minutes, or 240 seconds, after the first.
    EXPECT_DOUBLE_EQ(points[3]->latitude(), 47.002);
    EXPECT_EQ(points[3]->altitude(), 404);
    EXPECT_EQ(points[3]->time() - points[0]->time(), 240);
    // The difference checked above would survive a constant shift, such as the time being read as
    // local. Comparing the first point with 10:00 UTC rules that out.
    EXPECT_EQ(points[0]->time(), platform::Date::fromDateTime(QDateTime(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC))
                                     .timeIntervalSinceReferenceDate());
    ASSERT_EQ(result->routes.size(), 1);
    // From 47.0 to 47.0055 north is about 611 m, so a route that lost a good part of its points at
    // either end would fall below the bound.
    EXPECT_GT(result->routes[0]->distance(), 500);

    // The placemarks handed in one by one read the same.
    const auto placemarks = document.rootElement().nodesForXPath(QStringLiteral("./*[local-name()='Document']/*"));
    // The nodes were selected by local-name() because in XPath 1.0 a bare element name matches
    // only elements in no namespace, and this file declares one.
    const auto fromNodes = exchange().unarchiveWorkoutFromKMLWithNodes(placemarks);
    ASSERT_TRUE(fromNodes);
    EXPECT_EQ(fromNodes->workouts[0]->workoutPoints().size(), 11);
}

TEST(MRGPXExchangeKML, LineGeometriesHandedInMakeOneRoute)
{
    // The middle line string has no coordinates element. It has to be passed over without ending
    // the route or adding a point to it.
    const QByteArray data = kml("<Document><Placemark><MultiGeometry>"
                                "<LineString><coordinates>\n  8.1,47.1\n  8.1,47.2\n  8.1,47.3\n</coordinates></LineString>"
                                "<LineString><tessellate>1</tessellate></LineString>"
                                "<LineString><coordinates>\n  8.1,47.4\n  8.1,47.5\n  8.1,47.6\n</coordinates></LineString>"
                                "</MultiGeometry></Placemark></Document>");
    const auto document = platform::XMLDocument::fromData(data);
    const auto lines = document.rootElement().nodesForXPath(QStringLiteral(".//*[local-name()='LineString']"));
    ASSERT_EQ(lines.size(), 3);
    // Three nodes go in and one route comes out, with the three points of the first line followed
    // by the three of the last.
    const auto route = exchange().unarchiveRouteFromKMLWithNodes(lines);
    ASSERT_TRUE(route);
    EXPECT_EQ(latitudes(route), (QList<double>{47.1, 47.2, 47.3, 47.4, 47.5, 47.6}));
    // An empty node list gives a null pointer, not a route without points.
    EXPECT_EQ(exchange().unarchiveRouteFromKMLWithNodes({}), nullptr);

    // The document reads the same way as the bytes.
    const auto fromDocument = exchange().unarchiveElementsFromKMLWithXMLDocument(document);
    const auto fromBytes = exchange().unarchiveElementsFromKMLWithData(data);
    ASSERT_TRUE(fromDocument && fromBytes);
    // Whether the caller parses the XML or leaves that to the converter must make no difference to
    // the points or their order.
    EXPECT_EQ(latitudes(fromDocument->routes[0]), latitudes(fromBytes->routes[0]));
}

TEST(MRGPXExchangeKML, MalformedHostileOrEmptyInputGivesNoResult)
{
    platform::Error error;
    // The closing kml tag stands on the fourth line while Placemark and Document are still open,
    // so that is the line the error has to name. The line feeds in the literal matter for this.
    EXPECT_FALSE(exchange().unarchiveElementsFromKMLWithData("<kml>\n<Document>\n<Placemark>\n</kml>", &error));
    EXPECT_TRUE(error.localizedDescription().startsWith(QStringLiteral("XML error at line 4:")))
        << error.localizedDescription().toStdString();

    // Each entity repeats the one before it ten times: a is 10 letters, b is 100, and so on up to
    // g with ten million. Fully expanded, the name would be that long from a file of a few hundred
    // bytes.
    const QByteArray bomb = "<?xml version=\"1.0\"?>\n<!DOCTYPE kml [\n<!ENTITY a \"aaaaaaaaaa\">\n"
                            "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">\n<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">\n"
                            "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">\n<!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">\n"
                            "<!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\">\n<!ENTITY g \"&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;\">]>\n"
                            "<kml><Document><Placemark><name>&g;</name><LineString><coordinates>8.1,47.1 8.1,47.2 "
                            "8.1,47.3 8.1,47.4 8.1,47.5 8.1,47.6</coordinates></LineString></Placemark></Document></kml>";
    // The name refers to an external entity, a file on the local disk, whose content must not turn
    // up in the route's name.
    const QByteArray external = "<?xml version=\"1.0\"?>\n<!DOCTYPE kml [<!ENTITY x SYSTEM \"file:///etc/hostname\">]>\n"
                                "<kml><Document><Placemark><name>&x;</name><LineString><coordinates>8.1,47.1 8.1,47.2 "
                                "8.1,47.3 8.1,47.4 8.1,47.5 8.1,47.6</coordinates></LineString></Placemark></Document></kml>";
    for (const QByteArray &hostile : {bomb, external}) {
        const auto result = exchange().unarchiveElementsFromKMLWithData(hostile);
        // Either outcome will do: the input is refused, or it is read with the name left empty.
        // The message after << is evaluated only when the check fails, which needs a result, so
        // routes[0] is not reached on a null one.
        EXPECT_TRUE(!result || result->routes[0]->name().isEmpty()) << result->routes[0]->name().toStdString();
    }

    // No bytes, a document without content and a document without placemarks all give no result,
    // not one with empty lists. Callers therefore test the result itself before they touch its
    // routes.
    EXPECT_FALSE(exchange().unarchiveElementsFromKMLWithData(QByteArray()));
    EXPECT_FALSE(exchange().unarchiveElementsFromKMLWithXMLDocument(platform::XMLDocument()));
    EXPECT_FALSE(exchange().unarchiveElementsFromKMLWithData(kml("<Document/>")));
    // A placemark with a point but no time, and one without geometry, make no route.
    EXPECT_FALSE(exchange().unarchiveElementsFromKMLWithData(
        kml("<Document><Placemark><Point><coordinates>8.1,47.1</coordinates></Point></Placemark>"
            "<Placemark><name>Empty</name></Placemark></Document>")));
    // A GPX file holds no placemark.
    EXPECT_FALSE(exchange().unarchiveElementsFromKMLWithData(
        "<gpx><trk><trkseg><trkpt lat=\"47.1\" lon=\"8.1\"/></trkseg></trk></gpx>"));
}

// Tabs and line ends beside a comma are white space like blanks: the tuple stays whole rather
// than fall apart into pieces that give no usable point; and a run of a million blanks closes
// up in one pass.
TEST(MRGPXExchangeKML, AnyWhiteSpaceAroundCommasClosesUpInOnePass)
{
    // One kind of white space for each tuple: a tab after the comma, a line feed before it, and a
    // mixture on both sides. An XML parser turns the CR LF pair into a single line feed before the
    // text is split. The variable hides the helper function of the same name.
    const QByteArray tuples = "8.1,\t47.1 8.1\n,47.2 8.1 ,\r\n 47.3";
    const auto result = exchange().unarchiveElementsFromKMLWithData(
        kml("<Document><Placemark><LineString><coordinates>" + tuples + "</coordinates></LineString></Placemark></Document>"));
    ASSERT_TRUE(result);
    const auto points = result->routes.first()->arrangedTrackPoints();
    ASSERT_EQ(points.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(points[i]->longitude(), 8.1);
        // The expected values are 47.1, 47.2 and 47.3. The sum may miss the literal by its last
        // bit, which EXPECT_DOUBLE_EQ tolerates.
        EXPECT_DOUBLE_EQ(points[i]->latitude(), 47.1 + i * 0.1);
    }

    // A million blanks on each side of one comma. Work that grew with the square of the run would
    // need around 10^12 steps, so a return to it would show as a test that seems to hang, not as a
    // wrong count.
    const QByteArray blanks(1000000, ' ');
    const auto spaced = exchange().unarchiveElementsFromKMLWithData(
        kml("<Document><Placemark><LineString><coordinates>8" + blanks + "," + blanks
            + "47 8.1,47</coordinates></LineString></Placemark></Document>"));
    ASSERT_TRUE(spaced);
    // The two points are 8,47, put together across the blanks, and 8.1,47.
    EXPECT_EQ(spaced->routes.first()->arrangedTrackPoints().size(), 2);
}

// A name element without text is a name, if an empty one: only a placemark without any takes
// the document's name.
TEST(MRGPXExchangeKML, AnEmptyNameIsANameAndAMissingOneTheDocuments)
{
    // Hides the helper line(), which writes a whole placemark; here only the geometry is wanted,
    // because each placemark spells its name element in its own way.
    const QByteArray line = "<LineString><coordinates>8,47 8.1,47</coordinates></LineString>";
    // The KML is built without a namespace on purpose: under one, the document's name is not lent
    // to placemarks, and the third route would have no name at all.
    const auto result = exchange().unarchiveElementsFromKMLWithData(
        kml("<Document><name>Walks</name><Placemark><name/>" + line + "</Placemark><Placemark><name></name>" + line
                + "</Placemark><Placemark>" + line + "</Placemark></Document>",
            QByteArray()));
    ASSERT_TRUE(result);
    ASSERT_EQ(result->routes.size(), 3);
    // QString compares null and empty as equal, so this does not tell the two apart. What it does
    // show is that "Walks" was not put in the place of an empty name.
    EXPECT_EQ(result->routes[0]->name(), QString());
    EXPECT_EQ(result->routes[1]->name(), QString());
    EXPECT_EQ(result->routes[2]->name(), QStringLiteral("Walks"));
}

// The fuzzer's saved inputs, which the track network import replays too: what the converter
// makes of each.
TEST(MRGPXExchangeKML, TheFuzzersSavedInputsReadAsBefore)
{
    struct Case
    {
        const char *file;
        qsizetype routes; // -1: no result
        qsizetype workouts;
        const char *firstName; // nullptr: not looked at
    };
    const Case cases[] = {
        // Placemarks in the document's folder win; the deeper folder's placemark is elsewhere.
        {"document-folders.kml", 1, 1, "Aare"},
        // A gx:Track is no line geometry.
        {"gx-track.kml", -1, 0, ""},
        // The point on the equator is left out of the workout, whose route is named as made.
        {"timed-points.kml", 1, 1, nullptr},
        // The ring of the collection is an outline; the nested collection is not read.
        {"geometries.kml", 1, 1, "No namespace"},
        {"top-folder.kml", 2, 2, ""},
        {"malformed.kml", -1, 0, ""},
        // A name undeclared back to no namespace is not KML's.
        {"mixed-namespaces.kml", 1, 1, ""},
    };
    // The path is found through the source tree, so the test reads the saved inputs in place and
    // changes there show up here directly.
    const QDir corpus(moraveltest::sourcePath(QStringLiteral("fuzz/corpus/KMLReader")));
    // The table and the folder must agree in number. A saved input added without a row here stops
    // the test at once instead of going unchecked.
    ASSERT_EQ(corpus.entryList(QDir::Files).size(), qsizetype(std::size(cases))) << corpus.absolutePath().toStdString();
    for (const Case &c : cases) {
        // Adds the file's name to any failure reported in this pass of the loop, since the checks
        // themselves do not mention it.
        SCOPED_TRACE(c.file);
        const QByteArray data = platform::FileData::read(corpus.filePath(QString::fromLatin1(c.file)));
        // Empty bytes give no result, so without this check a file that came back empty would pass
        // as a correct outcome in the rows marked -1.
        ASSERT_FALSE(data.isEmpty());
        platform::Error error;
        const auto result = exchange().unarchiveElementsFromKMLWithData(data, &error);
        // Rows marked -1 end here, before the result is dereferenced; their other columns are not
        // looked at.
        if (c.routes < 0) {
            EXPECT_FALSE(result);
            continue;
        }
        ASSERT_TRUE(result);
        // On success the error passed in must still be null, so that callers may rely on either
        // sign.
        EXPECT_TRUE(error.isNull());
        EXPECT_EQ(result->routes.size(), c.routes);
        EXPECT_EQ(result->workouts.size(), c.workouts);
        if (c.firstName) {
            EXPECT_EQ(result->routes.first()->name(), QString::fromLatin1(c.firstName));
        }
        // The parsed tree reads the same.
        const auto fromTree = exchange().unarchiveElementsFromKMLWithXMLDocument(platform::XMLDocument::fromData(data));
        ASSERT_TRUE(fromTree);
        EXPECT_EQ(fromTree->routes.size(), c.routes);
    }
    const auto timed = exchange().unarchiveElementsFromKMLWithData(
        platform::FileData::read(corpus.filePath(QStringLiteral("timed-points.kml"))));
    ASSERT_TRUE(timed);
    // The table counts workouts only. This looks inside one to see that the point on the equator
    // was really left out.
    EXPECT_EQ(timed->workouts.first()->workoutPoints().size(), 2);
}

// ---- Writing ----

// Under a locale whose decimal separator is a comma, as many users have it.
QString written(const std::function<QString()> &write)
{
    // setlocale returns a pointer to storage that a later call may overwrite, so the name is
    // copied into a string before the locale is changed. Otherwise there might be nothing valid to
    // restore.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    // The locale belongs to the whole process, which is why it is put back straight after the
    // write. If de_DE.UTF-8 is not installed, the call changes nothing and write() runs under the
    // locale already in force.
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    const QString text = write();
    std::setlocale(LC_ALL, previous.c_str());
    return text;
}

// Makes one point for each altitude, going north in steps of 0.001° from 47.0. All positions fit
// in six decimals, so they survive being written to KML. An altitude of 0 stands for an unknown
// one to the writer.
MRTrack::TrackPoints points(const QList<double> &altitudes)
{
    MRTrack::TrackPoints out;
    for (qsizetype i = 0; i < altitudes.size(); ++i) {
        // Starts from the zero point so that fields not set below have a defined value.
        GeoPoint p = HVZeroGeoPoint;
        p.lat = 47.0 + 0.001 * double(i);
        p.lon = 8.123456;
        p.alt = altitudes[i];
        out.append(MRTrackPoint::trackPointWithGeoPosition(p));
    }
    return out;
}

// xmllint must accept the text; then the track points gpsbabel reads of it, "lat lon ele".
QStringList babelPoints(const QString &text)
{
    // Run for its verdict on the text; what it prints is not used.
    outputOf(QStringLiteral("xmllint"), {QStringLiteral("--noout"), QStringLiteral("FILE")}, text);
    const QString csv = outputOf(QStringLiteral("gpsbabel"),
                                 {QStringLiteral("-t"), QStringLiteral("-i"), QStringLiteral("kml"), QStringLiteral("-f"),
                                  QStringLiteral("FILE"), QStringLiteral("-o"), QStringLiteral("unicsv"),
                                  QStringLiteral("-F"), QStringLiteral("-")},
                                 text);
    QStringList out = csv.split(u'\n', Qt::SkipEmptyParts);
    if (!out.isEmpty())
        out.removeFirst(); // the header
    // The first column is a running number and is dropped, and the remaining commas become blanks:
    // "2,47.001000,8.123456,350.0" turns into "47.001000 8.123456 350.0".
    for (QString &row : out)
        row = row.trimmed().section(u',', 1).replace(u',', u' ');
    return out;
}

// Before the first known altitude a point has none to carry: its tuple is two-dimensional, not
// at sea level.
TEST(MRGPXExchangeKMLWriting, ElevationsCarryOverAndNumbersAreWrittenInTheCLocale)
{
    // The altitudes in turn: 0 has nothing before it to carry, so the tuple gets two fields; 350
    // is written; 0 repeats the 350; 0.0000005 is too small to count as an altitude and repeats it
    // as well; 12.5 replaces it; and the last 0 repeats 12.5.
    const QString text = written([] { return exchange().getKMLForTrackPoints(points({0, 350, 0, 0.0000005, 12.5, 0}),
                                                                             QStringLiteral("Carry")); });
    // In KML the comma separates the fields. A decimal comma from the German locale would turn
    // 8.123456,47.000000 into 8,123456,47,000000, four fields where there should be two.
    EXPECT_TRUE(text.contains(QStringLiteral("          8.123456,47.000000\n"
                                             "          8.123456,47.001000,350.000000\n"
                                             "          8.123456,47.002000,350.000000\n"
                                             "          8.123456,47.003000,350.000000\n"
                                             "          8.123456,47.004000,12.500000\n"
                                             "          8.123456,47.005000,12.500000\n")))
        << text.toStdString();
    const QStringList read = babelPoints(text);
    ASSERT_EQ(read.size(), 6);
    // The first point is left out here and compared by position only below, because it has no
    // altitude and the columns after its position are left open.
    EXPECT_EQ(read.mid(1), (QStringList{"47.001000 8.123456 350.0", "47.002000 8.123456 350.0", "47.003000 8.123456 350.0",
                                        "47.004000 8.123456 12.5", "47.005000 8.123456 12.5"}));
    EXPECT_TRUE(read.first().startsWith(QStringLiteral("47.000000 8.123456"))) << read.first().toStdString();

    // A route laid out on the map, without any altitude, is written in two dimensions throughout.
    const QString flat = written([] { return exchange().getKMLForTrackPoints(points({0, 0, 0}), QStringLiteral("Flat")); });
    EXPECT_TRUE(flat.contains(QStringLiteral("          8.123456,47.000000\n"
                                             "          8.123456,47.001000\n"
                                             "          8.123456,47.002000\n")))
        << flat.toStdString();
    EXPECT_EQ(babelPoints(flat).size(), 3);
}

TEST(MRGPXExchangeKMLWriting, NamesAreEscapedOnceAndAMissingNameLeavesNoNameElement)
{
    // Parts of the name look like the template's own marks. They must come out as plain text,
    // which shows that a value once filled in is not searched for marks again.
    const QString name = QStringLiteral("Fish & <Chips> @author@ @route-name@ @lon-lat-ele-values@ Zürich");
    const QString text = written([&] { return exchange().getKMLForTrackPoints(points({1, 2, 3, 4, 5, 6}), name); });
    EXPECT_TRUE(text.contains(
        QStringLiteral("<name>Fish _ &lt;Chips&gt; @author@ @route-name@ @lon-lat-ele-values@ Zürich</name>")))
        << text.toStdString();
    EXPECT_EQ(babelPoints(text).size(), 6);
    const auto result = exchange().unarchiveElementsFromKMLWithData(text.toUtf8());
    ASSERT_TRUE(result);
    // Reading back turns the escaped angle brackets into characters again, but the ampersand was
    // written as an underscore and stays one. Names with an ampersand therefore do not make the
    // round trip unchanged.
    EXPECT_EQ(result->routes[0]->name(), QStringLiteral("Fish _ <Chips> @author@ @route-name@ @lon-lat-ele-values@ Zürich"));

    for (const QString &none : {QString(), QStringLiteral("")}) {
        const QString unnamed = exchange().getKMLForTrackPoints(points({1, 2, 3, 4, 5, 6}), none);
        EXPECT_FALSE(unnamed.contains(QStringLiteral("<name>"))) << unnamed.toStdString();
        // These points and this name contain no @ themselves, so one in the output could only be a
        // mark of the template that was left unfilled.
        EXPECT_FALSE(unnamed.contains(u'@'));
        EXPECT_EQ(babelPoints(unnamed).size(), 6);
    }
}

TEST(MRGPXExchangeKMLWriting, ARouteIsWrittenByItsNameOrElseItsIdentifier)
{
    auto route = MRRoute::routeWithTrackPoints(points({400, 410, 420, 430, 440, 450, 460}));
    route->setIdentifier(QStringLiteral("route-7"));
    // Without a name the identifier takes its place, so a route that has one is still written with
    // a name element. Once a name is set, it wins.
    EXPECT_TRUE(exchange().getKMLForRoute(route).contains(QStringLiteral("<name>route-7</name>")));
    route->setName(QStringLiteral("Ridge"));
    const QString text = written([&] { return exchange().getKMLForRoute(route); });
    EXPECT_TRUE(text.contains(QStringLiteral("<name>Ridge</name>")));
    EXPECT_EQ(babelPoints(text).size(), 7);

    // Read back, the route keeps its length.
    const auto result = exchange().unarchiveElementsFromKMLWithData(text.toUtf8());
    ASSERT_TRUE(result);
    // The comparison can be this tight because positions and altitudes here lose nothing when
    // written with six decimals.
    EXPECT_NEAR(result->routes.last()->distance(), route->distance(), 0.00001);
    EXPECT_EQ(result->routes.last()->name(), QStringLiteral("Ridge"));

    // A null route, a route without points and an empty list of points are all refused by an
    // exception; the writer does not return an empty text or a KML file without a line.
    EXPECT_THROW(exchange().getKMLForRoute(nullptr), platform::InternalInconsistencyException);
    EXPECT_THROW(exchange().getKMLForRoute(MRRoute::route()), platform::InternalInconsistencyException);
    EXPECT_THROW(exchange().getKMLForTrackPoints({}, QStringLiteral("x")), platform::InternalInconsistencyException);
}

TEST(MRGPXExchangeKMLWriting, ShortRoutesWeWriteReadBackWithEveryPoint)
{
    // Two points are the fewest that make a line. Five is the count at which a closed line is
    // taken for an outline; these points run north, so first and last differ and the route is
    // kept.
    for (const QList<double> &altitudes : {QList<double>{400, 410}, {400, 410, 420}, {400, 410, 420, 430, 440}}) {
        const auto route = MRRoute::routeWithTrackPoints(points(altitudes));
        const auto result = exchange().unarchiveElementsFromKMLWithData(exchange().getKMLForRoute(route).toUtf8());
        ASSERT_TRUE(result) << altitudes.size() << " points";
        EXPECT_EQ(result->routes.last()->arrangedTrackPoints().size(), altitudes.size());
        EXPECT_NEAR(result->routes.last()->distance(), route->distance(), 0.00001);
    }
}

// ---- The writers' self-test ----

// A route as the user draws it: way points joined by sections through the network, every
// position given to the micro-degree as a GPS receiver records it.
std::shared_ptr<MRRoute> drawnRoute()
{
    // Takes longitude before latitude, the order KML uses; swapping the two would still compile.
    const auto at = [](double lon, double lat, double alt) {
        GeoPoint p = HVZeroGeoPoint;
        p.lon = lon;
        p.lat = lat;
        p.alt = alt;
        return p;
    };
    const auto start = MRWayPoint::wayPointWithGeoPoint(at(8.541694, 47.376887, 408));
    start->setName(QStringLiteral("Start"));
    const auto hut = MRWayPoint::wayPointWithGeoPoint(at(8.552231, 47.381502, 455));
    hut->setName(QStringLiteral("Hut & Lake"));
    // This way point has neither a name nor a known altitude, so the drawn route also covers
    // points whose altitude must be carried over from an earlier one.
    const auto end = MRWayPoint::wayPointWithGeoPoint(at(8.560117, 47.372964, 0));
    const auto sectionThrough = [](const std::shared_ptr<MRWayPoint> &from, const std::shared_ptr<MRWayPoint> &to,
                                   const QList<GeoPoint> &inner) {
        // The section begins and ends with the way points themselves, not copies of them. The hut
        // is thus one object shared by the end of the first section and the start of the second.
        MRTrack::TrackPoints trackPoints{from};
        for (const GeoPoint &p : inner)
            trackPoints.append(MRTrackPoint::trackPointWithGeoPosition(p));
        trackPoints.append(to);
        return MRSection::sectionWithTrackPoints(trackPoints);
    };
    auto route = MRRoute::route();
    route->setStartWayPoint(start);
    route->appendSection(sectionThrough(start, hut, {at(8.543120, 47.377935, 412), at(8.545873, 47.379010, 0),
                                                     at(8.548402, 47.380311, 431), at(8.550077, 47.381108, 447)}));
    route->appendSection(sectionThrough(hut, end, {at(8.554310, 47.379842, 449), at(8.556981, 47.377205, 430),
                                                   at(8.558764, 47.374618, 0)}));
    route->setName(QStringLiteral("Zürichberg loop"));
    return route;
}

TEST(MRGPXExchangeKMLWriting, TheSelfTestPassesOnADrawnRouteAndCatchesALossyOne)
{
    const auto route = drawnRoute();
    // The sections hold 1 + 4 + 1 = 6 and 1 + 3 + 1 = 5 points. The hut, which they share, is
    // counted once in the arranged points, so 10 and not 11.
    ASSERT_EQ(route->arrangedTrackPoints().size(), 10);
    ASSERT_GT(route->distance(), 1500);
    // written() is used only to run the self-test under the comma locale. It expects a text back,
    // so the lambda returns an empty one; passing means that nothing was thrown.
    EXPECT_NO_THROW(written([&] {
        exchange().unitTestForRoute(route);
        return QString();
    }));

    // A position finer than the six decimals written does not come back as it was: the last
    // point moves by 4 cm.
    MRTrack::TrackPoints fine = points({400, 410, 420, 430, 440, 450, 460});
    // The last latitude, 47.006, becomes 47.0060004 and is written as 47.006000: the shift is less
    // than half of the sixth decimal, so rounding removes it.
    fine.last()->setLatitude(fine.last()->latitude() + 0.0000004);
    EXPECT_THROW(
        {
            try {
                exchange().unitTestForRoute(MRRoute::routeWithTrackPoints(fine));
            } catch (const platform::Exception &exception) {
                // The writer throws the same exception type when it refuses an empty route, so the
                // type alone would not prove that the comparison after reading back is what
                // failed.
                EXPECT_TRUE(exception.reason().contains(QStringLiteral("failed lossless reimport")))
                    << exception.reason().toStdString();
                // Thrown on with its original type, so that EXPECT_THROW outside still sees it.
                // Without this the block would end normally and the check would report that
                // nothing was thrown.
                throw;
            }
        },
        platform::InternalInconsistencyException);
}

} // namespace kmltests
