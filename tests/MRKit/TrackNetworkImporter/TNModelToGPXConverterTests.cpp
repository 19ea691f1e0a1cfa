// The own GPX dialect: what the writer puts where, a written route read back with every value
// (also by xmllint against the GPX 1.1 schema and by gpxpy), older and foreign files, and the
// asynchronous jobs.

#include "TrackNetworkModel/TNStoreFixture.h"

#include "GPXFileCheck.h"
#include "OutputCapture.h"
#include "TestSupport.h"

#include "GeoLocationTrack.h"
#include "TBDispatchQueue.h"
#include "TNCollection.h"
#include "TNModelToGPXConverter.h"
#include "TNRoute.h"
#include "TNValueTypesDisplay.h"
#include "XMLNode+HVKitCoreAdditions.h"

#include "Platform/XML/XMLDocument.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace TNModelToGPXConverterTests {

using platform::Date;
using platform::Location;

// Builds import routes in memory, writes them to GPX through the converter, and checks the text by
// XPath or by reading it back. The helpers form a chain: plainRoute and fullRoute supply input,
// written makes the text, nodes and textAt look into it, and readBack parses it into a new route.
// Reader tests for other files start from hand-written text, mostly wrapped by dialect. The job
// tests run the same conversions asynchronously and turn the main loop until the callback has
// come, and the fixture at the end adds a route from the store.
Date utc(const char *text)
{
    return Date::fromDateTime(QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate));
}

// The points lie 60 s and then 30 s apart, so wrong time steps show. The last altitude is the
// value for undefined: the writer must leave it out and the reader must bring it back.
QList<Location> course()
{
    return {Location({46.95, 7.44}, 540.5, 5, 5, utc("2019-05-01T08:00:00Z")),
            Location({46.96, 7.45}, 560.25, 5, 5, utc("2019-05-01T08:01:00Z")),
            Location({46.97, 7.46}, -9999999.999999, 5, 5, utc("2019-05-01T08:01:30Z"))};
}

// Creation date, modification date and the times of the course all differ, so a test can tell
// which of them the writer put into an element. Comment, colour, ratings, flags and lists stay
// unset.
TNImportRoutePtr plainRoute()
{
    auto route = std::make_shared<TNImportRoute>();
    route->setIdentifier(QStringLiteral("TNRoute_plain"));
    route->setTitle(QStringLiteral("Ridge"));
    route->setCreationDate(utc("2019-04-01T12:00:00Z"));
    route->setModificationDate(utc("2019-05-01T10:00:00Z"));
    route->setCourseLocations(course());
    // Set in addition to the course, since the two are separate values of the item; a test below
    // takes the track away to see the course used.
    route->setTrack(GeoLocationTrack::trackWithLocations(course()));
    return route;
}

// Identifier and title both come from the one text, so landmarks with different titles stay apart.
// The longitude is the same for all.
TNImportLandmarkPtr landmark(double latitude, const char *title)
{
    auto item = TNImportLandmark::importLandmarkWithCoordinate({latitude, 7.5});
    item->setIdentifier(QStringLiteral("TNLandmark_%1").arg(QLatin1String(title)));
    item->setTitle(QString::fromLatin1(title));
    item->setCreationDate(utc("2018-01-01T00:00:00Z"));
    // The half second checks that fractions survive writing and reading; dates cut to whole
    // seconds would no longer compare equal.
    item->setModificationDate(utc("2018-02-01T00:00:00.5Z"));
    return item;
}

// The colour has already gone through the label mapping. Reading a written route is expected to
// give exactly this colour back, which the raw red is not promised to do.
QColor labelColor()
{
    return TNValueTypesDisplay::sharedInstance()->mappedLabelColorForColor(QColor::fromRgbF(0.9, 0.1, 0.1, 1));
}

// Extends the plain route with a value for each attribute the dialect writes, so a reading test
// notices when one gets lost. Tests rely on the order of way points and via points and on the gaps
// left on purpose.
TNImportRoutePtr fullRoute()
{
    auto route = plainRoute();
    route->setComment(QStringLiteral("Steep & narrow"));
    route->setToponym(QStringLiteral("Grindelwald"));
    route->setColor(labelColor());
    route->setQualifiedForActivities(quint64(8));
    route->setActivityType(quint64(12));
    route->setRoundTrip(true);
    route->setOutAndBackTrip(true);
    route->setFlagged(true);
    route->setRating(4.0);
    auto walks = std::make_shared<TNImportCollection>();
    walks->setIdentifier(QStringLiteral("TNCollection_walks"));
    walks->setCreationDate(utc("2017-01-01T00:00:00Z"));
    walks->setModificationDate(utc("2017-06-01T00:00:00Z"));
    walks->setTitle(QStringLiteral("Walks"));
    walks->setComment(QStringLiteral("Short ones"));
    // Has an identifier and nothing else. It must be read back as well, without title or dates
    // being made up for it.
    auto bare = std::make_shared<TNImportCollection>();
    bare->setIdentifier(QStringLiteral("TNCollection_bare"));
    route->setCollections(TNImportCollectionList{walks, bare});

    // Carries all the optional values of a landmark, while the other two have only what landmark()
    // sets; values that slip from one way point to the next would show.
    auto hut = landmark(46.5, "Hut");
    hut->setComment(QStringLiteral("Open in summer"));
    hut->setAltitude(1650.5);
    hut->setPerimeter(120.0);
    hut->setType(quint64(3));
    hut->setDisplayZoomLevel(quint64(1));
    hut->setQualifiedForActivities(quint64(8));
    hut->setColor(QColor::fromRgbF(0, 0.5, 1, 1));
    hut->setFlagged(true);
    hut->setRating(4);
    hut->setToponym(QStringLiteral("Mürren"));
    hut->setCollectionName(QStringLiteral("Huts"));
    route->setWaypoints(TNImportLandmarkList{hut, landmark(46.6, "Spring"), landmark(46.7, "Pass")});

    TNTransitLocationList vias;
    // One via point for each network type. The first, with value 0, is the case for which the
    // writer leaves out the extensions.
    const quint64 types[] = {TNTransitLocation::NetworkTypeOSM, TNTransitLocation::NetworkTypeLocal, TNTransitLocation::NetworkTypeFreehand};
    for (int i = 0; i < 3; ++i) {
        auto via = TNTransitLocation::transitLocationWithCoordinate({46.95 + i * 0.01, 7.44 + i * 0.01}, types[i]);
        // The first via point stays untitled, to cover the missing name element.
        if (i > 0)
            via->setTitle(QStringLiteral("Via %1").arg(i));
        vias << via;
    }
    route->setTransitLocations(vias);
    return route;
}

// If no document was made, the failure is recorded with the converter's message and a null text
// returned, so the caller goes on and its queries find nothing.
QString written(const TNImportRoutePtr &route)
{
    platform::Error error;
    const auto document = TNModelToGPXConverter::sharedConverter()->xmlDocumentForImportRoute(route, &error);
    EXPECT_TRUE(document) << error.description().toStdString();
    return document ? document->XMLString() : QString();
}

// Turns the callback into a return value. That works because this parse calls back before it
// returns; the lambda refers to local variables. If there is no callback, the result is null and
// the caller's error is left untouched.
TNImportRoutePtr readBack(const QString &text, platform::Error *error = nullptr)
{
    TNImportRoutePtr route;
    int calls = 0;
    TNModelToGPXConverter::sharedConverter()->parseImportRouteFromData(text.toUtf8(), [&](const TNImportRoutePtr &read,
                                                                                            const platform::Error &readError) {
        route = read;
        if (error)
            *error = readError;
        ++calls;
    });
    // At most one call, not exactly one: a file with metadata but no points gives neither route
    // nor error.
    EXPECT_LE(calls, 1);
    return route;
}

// XPath does not apply a default namespace to plain names, so GPX elements need the prefix g here
// although the file writes them without one. The nodes remain usable after the temporary document
// is gone; a test below goes on from one to its parent.
QList<platform::XMLNode> nodes(const QString &text, const QString &xpath)
{
    return platform::XMLDocument::fromString(text).nodesForXPath(xpath, {{QStringLiteral("g"), QStringLiteral("http://www.topografix.com/GPX/1/1")},
                                                                        {QStringLiteral("mrv"), QStringLiteral("http://www.halvern.com/xmlschemas/mrv/3")}});
}

// Takes the last match if there are several and gives a null string if there is none. Since a null
// string equals an empty one in a comparison, tests that care whether an element exists count the
// nodes instead.
QString textAt(const QString &text, const QString &xpath)
{
    const auto found = nodes(text, xpath);
    return found.isEmpty() ? QString() : found.last().stringValue();
}

// ---- Writing ----

TEST(TNModelToGPXConverterTest, aPlainRouteHasMetadataAndATrackOnly)
{
    const QString text = written(plainRoute());
    expectValidGPX11(text);
    EXPECT_EQ(textAt(text, QStringLiteral("/g:gpx/g:metadata/g:name")), QStringLiteral("Ridge"));
    // No comment was set, so the element is missing altogether and not written empty.
    EXPECT_TRUE(nodes(text, QStringLiteral("/g:gpx/g:metadata/g:desc")).isEmpty());
    // The time of the metadata is the creation date; the modification date goes into the extension
    // lastChange.
    EXPECT_EQ(textAt(text, QStringLiteral("/g:gpx/g:metadata/g:time")), QStringLiteral("2019-04-01T12:00:00Z"));
    EXPECT_EQ(textAt(text, QStringLiteral("/g:gpx/g:metadata/g:extensions/mrv:version")), QStringLiteral("3"));
    EXPECT_EQ(textAt(text, QStringLiteral("/g:gpx/g:metadata/g:extensions/mrv:identifier")), QStringLiteral("TNRoute_plain"));
    EXPECT_EQ(textAt(text, QStringLiteral("/g:gpx/g:metadata/g:extensions/mrv:lastChange")), QStringLiteral("2019-05-01T10:00:00Z"));
    EXPECT_EQ(textAt(text, QStringLiteral("/g:gpx/g:metadata/g:extensions/mrv:routingType")), QStringLiteral("undefined"));
    // The search covers the whole document and not just the metadata, so such an element would be
    // found in the track as well.
    for (const char *absent : {"roundTrip", "outAndBackTrip", "flagged", "rating", "collections", "toponym", "color"})
        EXPECT_TRUE(nodes(text, QStringLiteral("//mrv:%1").arg(QLatin1String(absent))).isEmpty()) << absent;
    EXPECT_TRUE(nodes(text, QStringLiteral("/g:gpx/g:wpt")).isEmpty());
    EXPECT_TRUE(nodes(text, QStringLiteral("/g:gpx/g:rte")).isEmpty());
    EXPECT_EQ(textAt(text, QStringLiteral("/g:gpx/g:trk/g:name")), QStringLiteral("Ridge"));
    const auto points = nodes(text, QStringLiteral("/g:gpx/g:trk/g:trkseg/g:trkpt"));
    ASSERT_EQ(points.size(), 3);
    // Written as short as the number allows, not padded to a fixed count of decimals.
    EXPECT_EQ(points.at(0).toElement().attributeValue(QStringLiteral("lat")), QStringLiteral("46.95"));
    EXPECT_EQ(textAt(text, QStringLiteral("/g:gpx/g:trk/g:trkseg/g:trkpt[2]/g:ele")), QStringLiteral("560.25"));
    // The third point has the undefined altitude. Written out, it would be read by other programs
    // as a depth of ten thousand kilometres.
    EXPECT_TRUE(nodes(text, QStringLiteral("/g:gpx/g:trk/g:trkseg/g:trkpt[3]/g:ele")).isEmpty());
    // Times count from the modification date: the third point lies 90 s after the first.
    EXPECT_EQ(textAt(text, QStringLiteral("/g:gpx/g:trk/g:trkseg/g:trkpt[1]/g:time")), QStringLiteral("2019-05-01T10:00:00Z"));
    EXPECT_EQ(textAt(text, QStringLiteral("/g:gpx/g:trk/g:trkseg/g:trkpt[3]/g:time")), QStringLiteral("2019-05-01T10:01:30Z"));
}

// A route read from a file has its course and no track yet; the file keeps the course.
TEST(TNModelToGPXConverterTest, aRouteWithoutTrackIsWrittenWithItsCourse)
{
    auto route = plainRoute();
    route->setTrack(nullptr);
    const QString text = written(route);
    expectValidGPX11(text);
    EXPECT_EQ(nodes(text, QStringLiteral("/g:gpx/g:trk/g:trkseg/g:trkpt")).size(), 3);
    // With neither track nor course the file still gets a track with one segment, only without
    // points.
    route->setCourseLocations(std::nullopt);
    const QString empty = written(route);
    EXPECT_EQ(nodes(empty, QStringLiteral("/g:gpx/g:trk/g:trkseg")).size(), 1);
    EXPECT_TRUE(nodes(empty, QStringLiteral("/g:gpx/g:trk/g:trkseg/g:trkpt")).isEmpty());
}

TEST(TNModelToGPXConverterTest, flagsRatingsAndEmptyTitles)
{
    struct Case
    {
        QVariant flag;
        double rating;
        const char *ratingText;
    };
    // A flag set to no is written like one never set, namely not at all. Ratings of 0 and below
    // are left out too, and fractions are cut, not rounded: 3.7 gives 3.
    const Case cases[] = {{QVariant(), 0, nullptr}, {false, -1, nullptr}, {true, 4.0, "4"}, {true, 3.7, "3"}};
    for (const Case &c : cases) {
        auto route = plainRoute();
        // Empty but not null. Neither the metadata nor the track may get a name element from it,
        // which the search for g:name in the whole file checks.
        route->setTitle(QStringLiteral(""));
        route->setRoundTrip(c.flag);
        route->setOutAndBackTrip(c.flag);
        route->setFlagged(c.flag);
        route->setRating(c.rating);
        const QString text = written(route);
        for (const char *flag : {"roundTrip", "outAndBackTrip", "flagged"}) {
            const QString value = textAt(text, QStringLiteral("//mrv:%1").arg(QLatin1String(flag)));
            // A missing element gives a null string, which compares equal to the empty one
            // expected for the flags that are off.
            EXPECT_EQ(value, c.flag.toBool() ? QStringLiteral("true") : QString()) << flag;
        }
        EXPECT_EQ(textAt(text, QStringLiteral("//mrv:rating")), c.ratingText ? QString::fromLatin1(c.ratingText) : QString());
        EXPECT_TRUE(nodes(text, QStringLiteral("//g:name")).isEmpty());
    }
}

TEST(TNModelToGPXConverterTest, wayPointsAndViaPoints)
{
    auto route = fullRoute();
    (*route->waypoints())[1]->setQualifiedForActivities(quint64(0));
    // The way point changed is Spring: index 1 in the list, but wpt[2] in the queries below, as
    // XPath counts from 1.
    const QString text = written(route);
    expectValidGPX11(text);
    const auto wayPoints = nodes(text, QStringLiteral("/g:gpx/g:wpt"));
    ASSERT_EQ(wayPoints.size(), 3);
    QStringList names;
    // The names are collected in document order, so the comparison also covers the sequence of the
    // way points.
    for (const auto &wayPoint : wayPoints)
        names << HVKitCoreAdditions::stringForXPath(wayPoint, QStringLiteral("./name"));
    EXPECT_EQ(names, (QStringList{"Hut", "Spring", "Pass"}));
    // The skeleton's element comes first, right after the metadata.
    EXPECT_EQ(wayPoints.first().parent().childAtIndex(1), wayPoints.first());
    // Activities 0 have no name: an empty "type", no extension.
    EXPECT_TRUE(nodes(text, QStringLiteral("/g:gpx/g:wpt[2]/g:type")).size() == 1);
    // This comparison would hold for a missing element too; only the count above shows that an
    // empty one is there.
    EXPECT_EQ(textAt(text, QStringLiteral("/g:gpx/g:wpt[2]/g:type")), QString(QLatin1String("")));
    EXPECT_TRUE(nodes(text, QStringLiteral("/g:gpx/g:wpt[2]/g:extensions/mrv:qualifiedForActivities")).isEmpty());
    EXPECT_EQ(textAt(text, QStringLiteral("/g:gpx/g:wpt[1]/g:extensions/mrv:collectionName")), QStringLiteral("Huts"));
    EXPECT_EQ(textAt(text, QStringLiteral("/g:gpx/g:wpt[1]/g:extensions/mrv:modificationDate")),
              QStringLiteral("2018-02-01T00:00:00.5Z"));
    EXPECT_EQ(textAt(text, QStringLiteral("/g:gpx/g:wpt[1]/g:ele")), QStringLiteral("1650.5"));
    // The title already stands in the standard name element and is not repeated as an extension.
    EXPECT_TRUE(nodes(text, QStringLiteral("/g:gpx/g:wpt[1]/g:extensions/mrv:title")).isEmpty());

    const auto vias = nodes(text, QStringLiteral("/g:gpx/g:rte/g:rtept"));
    ASSERT_EQ(vias.size(), 3);
    // Type 0 has no extensions, an untitled via point no name.
    EXPECT_TRUE(nodes(text, QStringLiteral("/g:gpx/g:rte/g:rtept[1]/g:extensions")).isEmpty());
    EXPECT_TRUE(nodes(text, QStringLiteral("/g:gpx/g:rte/g:rtept[1]/g:name")).isEmpty());
    EXPECT_EQ(textAt(text, QStringLiteral("/g:gpx/g:rte/g:rtept[3]/g:extensions/mrv:networkType")), QStringLiteral("freehand"));
}

// ---- Reading back ----

void expectSameLandmark(const TNImportLandmarkPtr &read, const TNImportLandmarkPtr &written)
{
    ASSERT_TRUE(read && written);
    EXPECT_EQ(read->coordinate(), written->coordinate());
    EXPECT_TRUE(read->isEqualToAbstractManagedObject(written.get())) << written->title().toStdString();
    for (const QString &key : TNImportLandmark::valueKeys())
        EXPECT_EQ(read->stringValueForKey(key), written->stringValueForKey(key)) << key.toStdString();
}

TEST(TNModelToGPXConverterTest, aWrittenRouteReadsBackWithEveryValue)
{
    const auto route = fullRoute();
    const QString text = written(route);
    expectValidGPX11(text);

    platform::Error error;
    // Both ways of reading run before the loop starts: once from text and once from a parsed tree,
    // which the lambda wraps as a value. They have to agree with the original in the same checks.
    // Only the first fills the error, so both passes look at that one.
    for (const TNImportRoutePtr &read : {readBack(text, &error), [&] {
             TNImportRoutePtr fromTree;
             TNModelToGPXConverter::sharedConverter()->parseImportRouteFromXMLDocument(
                 platform::XMLDocument::fromString(text), [&](const TNImportRoutePtr &r, const platform::Error &) { fromTree = r; });
             return fromTree;
         }()}) {
        ASSERT_TRUE(read);
        EXPECT_FALSE(error);
        EXPECT_TRUE(read->isEqualToAbstractManagedObject(route.get()));
        EXPECT_EQ(read->toponym(), route->toponym());
        EXPECT_EQ(read->color(), labelColor());
        EXPECT_EQ(read->qualifiedForActivities().toULongLong(), 8u);
        EXPECT_EQ(read->activityType().toULongLong(), 12u);
        EXPECT_TRUE(read->roundTrip().toBool());
        EXPECT_TRUE(read->outAndBackTrip().toBool());
        EXPECT_TRUE(read->flagged().toBool());
        EXPECT_EQ(read->rating().toDouble(), 4.0);

        ASSERT_TRUE(read->collections());
        ASSERT_EQ(read->collections()->size(), 2);
        // Compared position by position, so the order has to survive as well. The second is the
        // collection with only an identifier.
        for (qsizetype i = 0; i < 2; ++i)
            EXPECT_TRUE(read->collections()->at(i)->isEqualToCollection(route->collections()->at(i).get())) << i;

        ASSERT_TRUE(read->waypoints());
        ASSERT_EQ(read->waypoints()->size(), 3);
        for (qsizetype i = 0; i < 3; ++i)
            expectSameLandmark(read->waypoints()->at(i), route->waypoints()->at(i));

        ASSERT_TRUE(read->transitLocations());
        ASSERT_EQ(read->transitLocations()->size(), 3);
        for (qsizetype i = 0; i < 3; ++i) {
            const auto &via = read->transitLocations()->at(i);
            const auto &original = route->transitLocations()->at(i);
            EXPECT_EQ(via->coordinate(), original->coordinate());
            EXPECT_EQ(via->type(), original->type());
            // An untitled via point must come back without a title and must not get one from the
            // file or its position.
            EXPECT_EQ(via->title().isEmpty(), original->title().isEmpty());
            EXPECT_EQ(via->title(), original->title().isNull() ? QString() : original->title());
        }

        ASSERT_TRUE(read->courseLocations());
        ASSERT_EQ(read->courseLocations()->size(), 3);
        for (qsizetype i = 0; i < 3; ++i) {
            EXPECT_EQ(read->courseLocations()->at(i).coordinate(), course().at(i).coordinate());
            // Includes the third point, which has no altitude in the file: the reader has to
            // supply exactly the undefined value that went in.
            EXPECT_EQ(read->courseLocations()->at(i).altitude(), course().at(i).altitude());
        }
        // Not the original 08:01:30: the writer moves the course to the modification date, so the
        // point 90 s after the start comes back at 10:01:30. Times of a course thus do not survive
        // as they were, only the distances between them.
        EXPECT_EQ(read->courseLocations()->at(2).timestamp(), utc("2019-05-01T10:01:30Z"));
    }

    // gpxpy reads the file: the names, the way points, the route and the track.
    const QString script = QStringLiteral(
        "import gpxpy,sys\n"
        "g=gpxpy.parse(open(sys.argv[1]))\n"
        "print(g.name, g.version, len(g.waypoints), len(g.routes[0].points), len(g.tracks[0].segments[0].points))\n"
        "print(','.join(w.name for w in g.waypoints), g.waypoints[0].elevation, g.waypoints[0].symbol)\n");
    const QStringList lines = outputOf(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, QStringLiteral("FILE")}, text)
                                  .trimmed()
                                  .split(QLatin1Char('\n'));
    // The script prints two lines. The check has to come before at(), which may not be called with
    // an index beyond the end.
    ASSERT_EQ(lines.size(), 2);
    // Name and version, then three way points, three route points and three track points.
    EXPECT_EQ(lines.at(0), QStringLiteral("Ridge 1.1 3 3 3"));
    EXPECT_EQ(lines.at(1), QStringLiteral("Hut,Spring,Pass 1650.5 %1")
                               .arg(TNValueTypesDisplay::sharedInstance()->nameForLandmarkType(3)));
}

// A file written by another program of the dialect may declare the prefix before the default
// namespace; its extensions count all the same.
TEST(TNModelToGPXConverterTest, theExtensionPrefixMayBeDeclaredFirst)
{
    QString text = written(fullRoute());
    text.replace(QStringLiteral("<gpx xmlns=\"http://www.topografix.com/GPX/1/1\" xmlns:mrv=\"http://www.halvern.com/xmlschemas/mrv/3\""),
                 QStringLiteral("<gpx xmlns:mrv=\"http://www.halvern.com/xmlschemas/mrv/3\" xmlns=\"http://www.topografix.com/GPX/1/1\""));
    // Makes sure that the replacement found its pattern. Otherwise the test would read the
    // unchanged text and pass without having tested the other order.
    ASSERT_TRUE(text.contains(QStringLiteral("<gpx xmlns:mrv=")));
    const auto read = readBack(text);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->identifier(), QStringLiteral("TNRoute_plain"));
    EXPECT_EQ(read->toponym(), QStringLiteral("Grindelwald"));
    ASSERT_TRUE(read->waypoints());
    EXPECT_EQ(read->waypoints()->first()->collectionName(), QStringLiteral("Huts"));
}

// Wraps metadata and body into a file that declares both namespaces, so that the extension queries
// can be evaluated. Both texts go into one call of arg, which replaces the two places in a single
// pass; a percent sign and digit inside the metadata would not be taken for a place of its own.
QString dialect(const QString &metadata, const QString &body = {})
{
    return QStringLiteral("<?xml version=\"1.0\"?><gpx xmlns=\"http://www.topografix.com/GPX/1/1\" "
                          "xmlns:mrv=\"http://www.halvern.com/xmlschemas/mrv/3\" version=\"1.1\" creator=\"x\">%1%2</gpx>")
        .arg(metadata, body);
}

// A file without any points gives no route, so tests that are about metadata add this track. Its
// name and time double as the values used when the metadata has none.
const QString OnePoint = QStringLiteral("<trk><name>Track name</name><trkseg><trkpt lat=\"47\" lon=\"8\">"
                                        "<time>2020-03-03T03:03:03Z</time></trkpt></trkseg></trk>");

TEST(TNModelToGPXConverterTest, anyVersionReadsAndMissingValuesAreMadeUp)
{
    // The version does not decide whether a file is read: an older, the current and an unknown
    // higher number give the same result.
    for (const char *version : {"2", "3", "99"}) {
        const auto read = readBack(dialect(QStringLiteral("<metadata><extensions><mrv:version>%1</mrv:version>"
                                                          "<mrv:toponym>Thun</mrv:toponym></extensions></metadata>")
                                               .arg(QLatin1String(version)),
                                           OnePoint));
        ASSERT_TRUE(read) << version;
        EXPECT_EQ(read->toponym(), QStringLiteral("Thun"));
        // No identifier in the file: a new one; no metadata time: the first point's; no metadata
        // name: the first track's.
        EXPECT_TRUE(read->identifier().startsWith(QStringLiteral("TNRoute_"))) << read->identifier().toStdString();
        EXPECT_EQ(read->creationDate(), utc("2020-03-03T03:03:03Z"));
        EXPECT_EQ(read->title(), QStringLiteral("Track name"));
    }
    // There is no time anywhere in this file, and the creation date stays absent; the present
    // moment is not put in its place.
    const auto untimed = readBack(dialect(QString(), QStringLiteral("<trk><trkseg><trkpt lat=\"47\" lon=\"8\"/></trkseg></trk>")));
    ASSERT_TRUE(untimed);
    EXPECT_FALSE(untimed->creationDate());
    const auto emptyName = readBack(dialect(QStringLiteral("<metadata><name></name></metadata>"), OnePoint));
    ASSERT_TRUE(emptyName);
    // The track does have a name, but an empty name in the metadata counts as given and keeps the
    // track's from being used. The result is null, not an empty text.
    EXPECT_TRUE(emptyName->title().isNull());
}

TEST(TNModelToGPXConverterTest, flagsSayNoWhenTheirTextSaysSo)
{
    struct Case
    {
        const char *element;
        std::optional<bool> flag;
    };
    // The element alone means yes, even when empty; only a text that says no turns it into false.
    // Without the element the flag stays unset, which is a third state.
    const Case cases[] = {{"<mrv:roundTrip>true</mrv:roundTrip>", true}, {"<mrv:roundTrip/>", true},
                          {"<mrv:roundTrip>false</mrv:roundTrip>", false}, {"<mrv:roundTrip>no</mrv:roundTrip>", false},
                          {"<mrv:roundTrip>0</mrv:roundTrip>", false}, {"", std::nullopt}};
    for (const Case &c : cases) {
        const auto read = readBack(dialect(QStringLiteral("<metadata><extensions>%1</extensions></metadata>").arg(QLatin1String(c.element)), OnePoint));
        ASSERT_TRUE(read);
        // Validity is compared first, because an invalid value also converts to false and would
        // look like a no.
        EXPECT_EQ(read->roundTrip().isValid(), c.flag.has_value()) << c.element;
        if (c.flag) {
            EXPECT_EQ(read->roundTrip().toBool(), *c.flag) << c.element;
        }
    }
}

TEST(TNModelToGPXConverterTest, theOlderSingleCollectionWinsOverTheList)
{
    // The file has both forms, a single collection name and a list with another collection. One
    // collection comes out, made from the name; the list is ignored.
    const auto read = readBack(dialect(QStringLiteral("<metadata><extensions><mrv:lastChange>2020-01-01T00:00:00Z</mrv:lastChange>"
                                                      "<mrv:collectionName>Walks</mrv:collectionName>"
                                                      "<mrv:collections><mrv:collection><mrv:identifier>TNCollection_x</mrv:identifier>"
                                                      "</mrv:collection></mrv:collections></extensions></metadata>"),
                                       OnePoint));
    ASSERT_TRUE(read && read->collections());
    ASSERT_EQ(read->collections()->size(), 1);
    const auto &walks = read->collections()->first();
    EXPECT_EQ(walks->title(), QStringLiteral("Walks"));
    // The older form has no identifier, so it is derived from the title. The same title thus gives
    // the same collection each time, and both dates are taken from the file's last change.
    EXPECT_EQ(walks->identifier(), TNCollection::identifierFromTitleString(QStringLiteral("Walks")));
    EXPECT_EQ(walks->creationDate(), utc("2020-01-01T00:00:00Z"));
    EXPECT_EQ(walks->modificationDate(), utc("2020-01-01T00:00:00Z"));

    // With only the list, an entry without an identifier is skipped even though it has a title, so
    // one of the two remains.
    const auto listed = readBack(dialect(QStringLiteral("<metadata><extensions><mrv:collections>"
                                                        "<mrv:collection><mrv:title>No identifier</mrv:title></mrv:collection>"
                                                        "<mrv:collection><mrv:identifier>TNCollection_y</mrv:identifier>"
                                                        "<mrv:creationTimestamp>2016-01-01T00:00:00Z</mrv:creationTimestamp>"
                                                        "</mrv:collection></mrv:collections></extensions></metadata>"),
                                         OnePoint));
    ASSERT_TRUE(listed && listed->collections());
    ASSERT_EQ(listed->collections()->size(), 1);
    EXPECT_EQ(listed->collections()->first()->identifier(), QStringLiteral("TNCollection_y"));
    EXPECT_EQ(listed->collections()->first()->creationDate(), utc("2016-01-01T00:00:00Z"));
}

TEST(TNModelToGPXConverterTest, wayPointsOfOtherProgramsAndOlderNames)
{
    // Three of the five are kept. The one at 0, 0 and the one without a latitude are dropped,
    // while a single zero is a real place: latitude 0 with longitude 7.7 stays. The first uses the
    // older element names for its dates.
    const QString wayPoints = QStringLiteral(
        "<wpt lat=\"46.5\" lon=\"7.5\"><name>Older</name><extensions><mrv:identifier>TNLandmark_old</mrv:identifier>"
        "<mrv:creationTimestamp>2015-01-01T00:00:00Z</mrv:creationTimestamp>"
        "<mrv:lastChangeTimestamp>2015-02-01T00:00:00Z</mrv:lastChangeTimestamp></extensions></wpt>"
        "<wpt lat=\"46.6\" lon=\"7.6\"><name>Foreign</name><extensions><mrv:identifier>TNLandmark_claimed</mrv:identifier>"
        "</extensions></wpt>"
        "<wpt lat=\"0\" lon=\"7.7\"><name>Equator</name></wpt>"
        "<wpt lat=\"0\" lon=\"0\"><name>Nowhere</name></wpt>"
        "<wpt lon=\"7.8\"><name>Half</name></wpt>");
    const auto read = readBack(dialect(QString(), wayPoints));
    ASSERT_TRUE(read && read->waypoints());
    const TNImportLandmarkList landmarks = *read->waypoints();
    ASSERT_EQ(landmarks.size(), 3);
    EXPECT_EQ(landmarks.at(0)->identifier(), QStringLiteral("TNLandmark_old"));
    EXPECT_EQ(landmarks.at(0)->creationDate(), utc("2015-01-01T00:00:00Z"));
    EXPECT_EQ(landmarks.at(0)->modificationDate(), utc("2015-02-01T00:00:00Z"));
    // Without a creation date the way point is new, whatever identifier the file gives it.
    EXPECT_NE(landmarks.at(1)->identifier(), QStringLiteral("TNLandmark_claimed"));
    EXPECT_FALSE(landmarks.at(1)->identifier().isEmpty());
    // The reader gives it a creation date of its own, so the landmark is complete despite the
    // file.
    EXPECT_TRUE(landmarks.at(1)->creationDate());
    // On the equator: kept where it is.
    EXPECT_EQ(landmarks.at(2)->title(), QStringLiteral("Equator"));
    EXPECT_EQ(landmarks.at(2)->coordinate(), (CLLocationCoordinate2D{0, 7.7}));
}

TEST(TNModelToGPXConverterTest, viaPointsNeedACoordinate)
{
    // Four route points, of which only the first has both latitude and longitude. An empty point,
    // one with just a time and one with just a latitude are passed over without ending the list.
    const QString route = QStringLiteral(
        "<rte><rtept lat=\"46.9\" lon=\"7.4\"><name>Start</name><extensions><mrv:networkType>local</mrv:networkType>"
        "</extensions></rtept><rtept/><rtept><time>2020-01-01T00:00:00Z</time></rtept><rtept lat=\"47\"/></rte>");
    const auto read = readBack(dialect(QString(), route));
    ASSERT_TRUE(read && read->transitLocations());
    ASSERT_EQ(read->transitLocations()->size(), 1);
    EXPECT_EQ(read->transitLocations()->first()->title(), QStringLiteral("Start"));
    EXPECT_EQ(read->transitLocations()->first()->type(), quint64(TNTransitLocation::NetworkTypeLocal));
}

TEST(TNModelToGPXConverterTest, filesWithoutPointsOrPrefixOrXML)
{
    // Metadata only: no route and no error.
    EXPECT_FALSE(readBack(dialect(QStringLiteral("<metadata><name>Only</name></metadata>"))));

    // Extension queries in a file that does not declare the prefix cannot be evaluated.
    platform::Error error;
    // The file has a route point, so there is a route to deliver, but the prefix mrv is unknown in
    // it.
    const auto undeclared = readBack(QStringLiteral("<gpx xmlns=\"http://www.topografix.com/GPX/1/1\"><metadata><name>N</name>"
                                                    "</metadata><rte><rtept lat=\"46\" lon=\"7\"/></rte></gpx>"),
                                     &error);
    // Route and error arrive together in this case. An error therefore does not mean that there is
    // no route, and a caller has to look at both.
    ASSERT_TRUE(undeclared);
    EXPECT_EQ(undeclared->title(), QStringLiteral("N"));
    EXPECT_TRUE(error);

    platform::Error notXML;
    int calls = 0;
    // Text that does not parse is reported: one callback with a null route and an error, whereas a
    // file that merely has no points is passed over in silence. The text breaks off with both
    // elements open.
    TNModelToGPXConverter::sharedConverter()->parseImportRouteFromData("<gpx><trk>", [&](const TNImportRoutePtr &route, const platform::Error &e) {
        EXPECT_FALSE(route);
        notXML = e;
        ++calls;
    });
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(notXML);
}

// ---- Jobs ----

TEST(TNModelToGPXConverterTest, jobsCallBackOnTheGivenQueueAndCountWhileTheyRun)
{
    // A converter of its own, because isBusy is checked below and jobs of other tests on the
    // shared one could count in it.
    auto converter = std::make_shared<TNModelToGPXConverter>();
    std::optional<platform::XMLDocument> document;
    bool called = false;
    converter->xmlDocumentForImportRoute(fullRoute(), TBDispatchQueue::mainQueue(),
                                         [&](const std::optional<platform::XMLDocument> &made, const platform::Error &) {
                                             EXPECT_TRUE(TBDispatchQueue::mainQueue()->isCurrentDispatchQueue());
                                             // The job still counts while its callback runs; the
                                             // converter becomes idle only after the callback has
                                             // returned.
                                             EXPECT_TRUE(converter->isBusy());
                                             document = made;
                                             called = true;
                                         });
    // The callback waits for the main queue, which does not run before the loop below is turned,
    // so the job cannot have finished here.
    EXPECT_TRUE(converter->isBusy());
    // The callback writes into local variables of this test, so the test has to wait for it before
    // it reads them or ends.
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return called; }));
    EXPECT_FALSE(converter->isBusy());
    ASSERT_TRUE(document);

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("route.gpx"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(document->XMLData());
    // Closing writes out what is still buffered; the job opens the file by its path and would
    // otherwise find it cut short.
    file.close();
    TNImportRoutePtr read;
    platform::Error readError;
    // Reset before each job. Left at true, it would end the next wait at once, and the checks
    // would see the values of the previous job.
    called = false;
    converter->parseImportRouteFromXMLDocumentAtPath(path, TBDispatchQueue::mainQueue(), [&](const TNImportRoutePtr &route, const platform::Error &error) {
        read = route;
        readError = error;
        called = true;
    });
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return called; }));
    EXPECT_FALSE(converter->isBusy());
    ASSERT_TRUE(read);
    EXPECT_FALSE(readError);
    EXPECT_EQ(read->identifier(), QStringLiteral("TNRoute_plain"));

    // A missing file: no route and the read error.
    OutputCapture capture;
    called = false;
    converter->parseImportRouteFromXMLDocumentAtPath(folder.filePath(QStringLiteral("missing.gpx")), TBDispatchQueue::mainQueue(),
                                                     [&](const TNImportRoutePtr &route, const platform::Error &error) {
                                                         read = route;
                                                         readError = error;
                                                         called = true;
                                                     });
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return called; }));
    // The variable still held the route of the previous job, so null shows that this callback
    // delivered none.
    EXPECT_FALSE(read);
    EXPECT_TRUE(readError);
    EXPECT_TRUE(capture.standardError().contains("fileExistsAtPath"));
}

// Adds nothing to the fixture but a name of its own for the group; the test below starts from a
// stored route and not from an import item.
class TNModelToGPXConverterStoreTest : public TNStoreFixture
{
};

TEST_F(TNModelToGPXConverterStoreTest, aStoredRouteIsWrittenWithItsCourseAndCollections)
{
    auto route = manager->addRoute();
    route->setTitle(QStringLiteral("Stored"));
    route->setCourseLocations(course());
    route->setToponym(QStringLiteral("Bern"));
    auto collection = manager->addCollection();
    collection->setTitle(QStringLiteral("Mine"));
    collection->addRoutesFromArray({route});
    // This overload takes the stored route itself. The conversion to an import item, including the
    // plain user collection, happens on the way and is not done by the test.
    auto converter = std::make_shared<TNModelToGPXConverter>();
    std::optional<platform::XMLDocument> document;
    bool called = false;
    converter->xmlDocumentForRoute(route.get(), TBDispatchQueue::mainQueue(),
                                   [&](const std::optional<platform::XMLDocument> &made, const platform::Error &) {
                                       document = made;
                                       called = true;
                                   });
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return called; }));
    ASSERT_TRUE(document);
    const QString text = document->XMLString();
    expectValidGPX11(text);
    const auto read = readBack(text);
    ASSERT_TRUE(read);
    // The identifier of the stored route goes through the file unchanged, which is what lets a
    // route read back be matched with the stored one.
    EXPECT_EQ(read->identifier(), route->identifier());
    EXPECT_EQ(read->toponym(), QStringLiteral("Bern"));
    ASSERT_TRUE(read->collections());
    EXPECT_EQ(read->collections()->first()->title(), QStringLiteral("Mine"));
    ASSERT_TRUE(read->courseLocations());
    // The test never asks the stored route for its track; all three points of its course reach the
    // file nevertheless.
    EXPECT_EQ(read->courseLocations()->size(), 3);
}

} // namespace TNModelToGPXConverterTests
