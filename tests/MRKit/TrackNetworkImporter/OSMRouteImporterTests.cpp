// The OpenLS route-geometry importer: route geometries into routes, the texts of positions, the
// prefixes the root declares, and files it cannot read.

#include "DocumentImporterTestSupport.h"
#include "OutputCapture.h"

#include "OSMRouteImporter.h"

#include <gtest/gtest.h>

namespace OSMRouteImporterTests {

using namespace DocumentImporterTestSupport;
using platform::Location;

// Wraps the positions in the elements that lead to a line string. The closing tag is the text of
// root up to its first space, "xls:XLS" by default, so root must have a space after the element
// name. The inner elements keep the prefixes xls and gml whatever root says, so a root that does
// not declare both gives a document with unbound prefixes.
QByteArray response(const QByteArray &positions, const QByteArray &root = "xls:XLS xmlns:xls=\"http://www.opengis.net/xls\" xmlns:gml=\"http://www.opengis.net/gml\"")
{
    const QByteArray name = root.left(root.indexOf(' '));
    return "<" + root + "><xls:Response><xls:DetermineRouteResponse><xls:RouteGeometry><gml:LineString>" + positions
           + "</gml:LineString></xls:RouteGeometry></xls:DetermineRouteResponse></xls:Response></" + name + ">";
}

TEST(OSMRouteImporterTest, routeGeometriesBecomeRoutes)
{
    OSMRouteImporter importer;
    // Started before the parse, so that the reports it writes to standard error can be counted
    // below.
    OutputCapture capture;
    const ParseResult result = parse(importer, fixture(QStringLiteral("bern-thun.gml")), QStringLiteral("bern-thun.gml"));
    const QByteArray reports = capture.standardError();
    EXPECT_EQ(result.calls, 1);
    EXPECT_TRUE(result.error.isNull());
    ASSERT_EQ(result.routes.size(), 2);
    for (const TNImportRoutePtr &route : result.routes) {
        // The geometry brings no name, so both routes carry the file name as their title, and both
        // dates are that of the file.
        EXPECT_EQ(route->title(), QStringLiteral("bern-thun.gml"));
        EXPECT_EQ(route->creationDate(), FileDate);
        EXPECT_EQ(route->modificationDate(), FileDate);
    }
    const QList<Location> first = result.routes.at(0)->courseLocations().value();
    ASSERT_EQ(first.size(), 4);
    // Positions are written with the longitude first, as in "7.4474 46.9480", so the two numbers
    // change places on the way into a coordinate.
    EXPECT_DOUBLE_EQ(first.at(0).coordinate().latitude, 46.9480);
    EXPECT_DOUBLE_EQ(first.at(0).coordinate().longitude, 7.4474);
    EXPECT_DOUBLE_EQ(first.at(3).coordinate().longitude, 7.6280);
    // No altitude of the file: a third number is not read.
    const QList<Location> second = result.routes.at(1)->courseLocations().value();
    ASSERT_EQ(second.size(), 2);
    EXPECT_EQ(second.at(0).altitude(), 0);
    EXPECT_DOUBLE_EQ(second.at(1).coordinate().latitude, 46.7590);
    // 0 0 is reported and left out; a single number is passed over quietly.
    EXPECT_EQ(reports.count("#ensure failed for GeoLocationCoordinate2DIsValid(coordinate)"), 1);
}

TEST(OSMRouteImporterTest, positionTexts)
{
    struct Case
    {
        const char *name;
        QByteArray position;
        // Empty when the position must be left out of the route.
        std::optional<std::pair<double, double>> expected; // latitude, longitude
        // Tells a position rejected with a message from one passed over quietly.
        bool reported;
    };
    // A tab does not separate the numbers, so that text is passed over quietly like a single
    // number, whereas two spaces lead to a report. In "7.4474 95" the second number is the
    // latitude and exceeds 90. A latitude of 0 is valid when the longitude is not 0 too.
    const QList<Case> cases = {
        {"plain", "7.4474 46.9480", std::pair{46.9480, 7.4474}, false},
        {"trimmed", "\n  7.4474 46.9480  \n", std::pair{46.9480, 7.4474}, false},
        {"on the equator", "7.4474 0", std::pair{0.0, 7.4474}, false},
        {"one number", "7.4474", std::nullopt, false},
        {"tab", "7.4474\t46.9480", std::nullopt, false},
        {"two spaces", "7.4474  46.9480", std::nullopt, true},
        {"zero", "0 0", std::nullopt, true},
        {"out of range", "7.4474 95", std::nullopt, true},
        {"words", "east north", std::nullopt, true},
    };
    OSMRouteImporter importer;
    for (const Case &c : cases) {
        // A new capture for each case, so that a report from one case is not counted for the next.
        OutputCapture capture;
        // The leading position 8 47 is valid in every case. It makes sure that there is a route
        // even when the tested position is dropped, since a geometry without valid positions gives
        // none. One location then means dropped, and index 1 is the tested position.
        const ParseResult result = parse(importer, response("<gml:pos>8 47</gml:pos><gml:pos>" + c.position + "</gml:pos>"));
        const QByteArray reports = capture.standardError();
        ASSERT_EQ(result.routes.size(), 1) << c.name;
        const QList<Location> locations = result.routes.first()->courseLocations().value();
        EXPECT_EQ(reports.contains("GeoLocationCoordinate2DIsValid(coordinate)"), c.reported) << c.name;
        if (!c.expected) {
            EXPECT_EQ(locations.size(), 1) << c.name;
            continue;
        }
        ASSERT_EQ(locations.size(), 2) << c.name;
        EXPECT_DOUBLE_EQ(locations.at(1).coordinate().latitude, c.expected->first) << c.name;
        EXPECT_DOUBLE_EQ(locations.at(1).coordinate().longitude, c.expected->second) << c.name;
    }
}

TEST(OSMRouteImporterTest, prefixesAreThoseTheRootDeclares)
{
    OSMRouteImporter importer;
    const QByteArray positions = "<gml:pos>8 47</gml:pos>";
    // Other prefixes on the root, even for the same namespaces: the queries' prefixes are unknown.
    QByteArray renamed = response(positions);
    // The first replacement changes the element names but not the declaration, where "xls" is
    // followed by "=" and not by a colon; the second one changes that. The same holds for gml. The
    // root becomes "o:XLS xmlns:o=..." with the URIs unchanged, so the document stays well formed
    // and differs in its prefixes alone.
    renamed.replace("xls:", "o:").replace("xmlns:xls", "xmlns:o").replace("gml:", "g:").replace("xmlns:gml", "xmlns:g");
    EXPECT_TRUE(parse(importer, renamed).routes.isEmpty());
    // The steps are "xls:" and "gml:" as the root declares them, whatever their URI.
    EXPECT_EQ(parse(importer, response(positions, "xls:XLS xmlns:xls=\"urn:a\" xmlns:gml=\"urn:b\"")).routes.size(), 1);
    // Declared further down only: the query's prefixes are unknown, nothing matches.
    const QByteArray nested = "<xls:XLS xmlns:xls=\"http://www.opengis.net/xls\"><xls:Response><xls:DetermineRouteResponse>"
                              "<xls:RouteGeometry><gml:LineString xmlns:gml=\"http://www.opengis.net/gml\">"
                              + positions + "</gml:LineString></xls:RouteGeometry></xls:DetermineRouteResponse></xls:Response></xls:XLS>";
    // The gml prefix is declared on the line string itself, which is valid XML, but the root does
    // not know it.
    EXPECT_TRUE(parse(importer, nested).routes.isEmpty());
}

TEST(OSMRouteImporterTest, filesWithoutGeometriesGiveNoRoutesAndNoError)
{
    OSMRouteImporter importer;
    const QByteArray complete = response("<gml:pos>8 47</gml:pos>");
    // In order: no data, text that is not XML, a document cut off inside its closing tag (the last
    // 4 characters are "XLS>"), a geometry without positions, one whose position is rejected, and
    // XML of another kind. All must complete once, with neither routes nor an error.
    for (const QByteArray &data : {QByteArray(""), QByteArray("8 47"), complete.left(complete.size() - 4), response(""),
                                   response("<gml:pos>0 0</gml:pos>"), QByteArray("<osm><node lat=\"47\" lon=\"8\"/></osm>")}) {
        // Keeps the reports of the broken inputs out of the test output; they are not checked
        // here.
        OutputCapture capture;
        const ParseResult result = parse(importer, data);
        EXPECT_EQ(result.calls, 1);
        EXPECT_TRUE(result.routes.isEmpty()) << data.constData();
        EXPECT_TRUE(result.error.isNull());
    }
    OutputCapture capture;
    // Writing is not supported: the call gives back no document and says so on standard error.
    EXPECT_FALSE(importer.xmlDocumentWithLocations({}, QString(), {}));
    EXPECT_TRUE(capture.standardError().contains("NOT YET IMPLEMENTED"));
    // Two calls must give the same shared importer.
    EXPECT_EQ(OSMRouteImporter::sharedDocumentImporter(), OSMRouteImporter::sharedDocumentImporter());
}

} // namespace OSMRouteImporterTests
