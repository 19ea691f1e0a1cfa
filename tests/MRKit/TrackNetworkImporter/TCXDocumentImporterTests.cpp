// The TCX importer: activities and courses into routes, from gpsbabel's files and hand-written
// ones, the rules of track points, errors, and the entry points of a parsed tree.

#include "DocumentImporterTestSupport.h"
#include "OutputCapture.h"

#include "TCXDocumentImporter.h"
#include "TestSupport.h"

#include "Platform/Foundation/FileData.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace TCXDocumentImporterTests {

using namespace DocumentImporterTestSupport;
using platform::Location;

// The altitude of a point that has none. The cases below expect it for an altitude of 0 too.
constexpr double NoAltitude = -9999999.999999;

QByteArray trackpoint(const QByteArray &inside)
{
    return "<Trackpoint>" + inside + "</Trackpoint>";
}

// Twelve significant digits hide the rounding of sums such as 47 + 99 * 1e-4, which is written as
// 47.0099, so the tests can compare with plain literals. The format turns to exponents for small
// values: 0.000005 is written as 5e-06, which the importer has to read as well.
QByteArray position(double latitude, double longitude)
{
    return "<Position><LatitudeDegrees>" + QByteArray::number(latitude, 'g', 12) + "</LatitudeDegrees><LongitudeDegrees>"
           + QByteArray::number(longitude, 'g', 12) + "</LongitudeDegrees></Position>";
}

// The declaration is pasted directly behind the element name, so it has to begin with a space. An
// empty one gives a document without a namespace.
QByteArray database(const QByteArray &inside, const QByteArray &namespaceDeclaration =
                                                  " xmlns=\"http://www.garmin.com/xmlschemas/TrainingCenterDatabase/v2\"")
{
    return "<?xml version=\"1.0\"?><TrainingCenterDatabase" + namespaceDeclaration + ">" + inside + "</TrainingCenterDatabase>";
}

// Attributes follow the element name without a separator, so they need their own leading space, as
// in " Sport=\"Running\"". An empty string gives an activity without a sport.
QByteArray activity(const QByteArray &attributes, const QByteArray &inside)
{
    return database("<Activities><Activity" + attributes + ">" + inside + "</Activity></Activities>");
}

// Puts the points into a single track of the lap. As with activity(), attributes bring their own
// leading space.
QByteArray lap(const QByteArray &attributes, const QByteArray &points)
{
    return "<Lap" + attributes + "><Track>" + points + "</Track></Lap>";
}

TEST(TCXDocumentImporterTest, gpsbabelActivityAndCourseGiveTheSourcePoints)
{
    const QList<SourcePoint> source = sourcePoints(QStringLiteral("aare-walk.gpx"));
    // Stops here if the reference was not read, since comparing against an empty list would say
    // nothing about the importer.
    ASSERT_EQ(source.size(), 6);
    TCXDocumentImporter importer;

    const ParseResult activityFile = parse(importer, fixture(QStringLiteral("aare-walk-activity.tcx")), QStringLiteral("aare.tcx"));
    EXPECT_EQ(activityFile.calls, 1);
    EXPECT_TRUE(activityFile.error.isNull());
    ASSERT_EQ(activityFile.routes.size(), 1);
    const TNImportRoutePtr run = activityFile.routes.first();
    // The activity's Id gives both title and identifier, and wins over the file name passed to the
    // parser.
    EXPECT_EQ(run->title(), QStringLiteral("2020-05-01T08:00:00Z"));
    EXPECT_EQ(run->identifier(), QStringLiteral("2020-05-01T08:00:00Z"));
    EXPECT_EQ(run->activityType(), QVariant(3));
    // The date comes from the activity, not from the file, and the modification date follows it.
    EXPECT_EQ(run->creationDate()->timeIntervalSince1970(), utc("2020-05-01T08:00:00Z"));
    EXPECT_EQ(run->modificationDate(), run->creationDate());
    expectSourcePoints(run->courseLocations().value(), source, 1e-7, 0.2, true);
    EXPECT_EQ(run->courseLocations()->first().horizontalAccuracy(), 0);

    const ParseResult courseFile = parse(importer, fixture(QStringLiteral("aare-walk-course.tcx")), QStringLiteral("aare.tcx"));
    EXPECT_TRUE(courseFile.error.isNull());
    ASSERT_EQ(courseFile.routes.size(), 1);
    const TNImportRoutePtr course = courseFile.routes.first();
    EXPECT_EQ(course->title(), QStringLiteral("Aare walk"));
    EXPECT_EQ(course->identifier(), QStringLiteral("Aare walk"));
    // Accepts an unset type as well as 0; any other number would claim a sport the course does not
    // have.
    EXPECT_FALSE(course->activityType().isValid() && course->activityType().toInt() != 0);
    // Unlike the activity above, this course takes the file's date, although its points are
    // compared with the same source.
    EXPECT_EQ(course->creationDate(), FileDate);
    expectSourcePoints(course->courseLocations().value(), source, 1e-7, 0.2, true);
}

TEST(TCXDocumentImporterTest, activitiesTakeSportIdentifierAndDate)
{
    // Both points are timed, at 05:06:07 and 05:06:08. The cases that still expect the file's date
    // show that the times of points inside a lap do not date the route.
    const QByteArray points = trackpoint("<Time>2021-03-04T05:06:07Z</Time>" + position(47, 8))
                              + trackpoint("<Time>2021-03-04T05:06:08Z</Time>" + position(47.1, 8.1));
    // One activity with the type, title and date its route should get.
    struct Case
    {
        const char *name;
        QByteArray data;
        int activityType;
        QString title;
        std::optional<double> date; // seconds since 1970; the file's date when none
    };
    // Running gives 3, biking 4, and another or absent sport 0. Without an Id the title falls back
    // to the file name, here test-file. A start that can't be read counts as none, so yesterday
    // ends at the file's date and not in an error.
    const QList<Case> cases = {
        {"running", activity(" Sport=\"Running\"", "<Id>run</Id>" + lap(" StartTime=\"2021-03-04T05:00:00Z\"", points)), 3,
         QStringLiteral("run"), utc("2021-03-04T05:00:00Z")},
        {"biking", activity(" Sport=\"Biking\"", lap("", points)), 4, QStringLiteral("test-file"), std::nullopt},
        {"other", activity(" Sport=\"Other\"", lap("", points)), 0, QStringLiteral("test-file"), std::nullopt},
        {"no sport", activity("", lap("", points)), 0, QStringLiteral("test-file"), std::nullopt},
        // The first lap's start; a later lap's is not looked at.
        {"first lap", activity("", lap("", points) + lap(" StartTime=\"2021-03-04T06:00:00Z\"", points)), 0,
         QStringLiteral("test-file"), std::nullopt},
        // Without a start, the first point of a track directly under the activity.
        {"track under activity",
         activity("", lap("", points) + "<Track>" + trackpoint("<Time>2021-03-04T04:00:00Z</Time>") + "</Track>"), 0,
         QStringLiteral("test-file"), utc("2021-03-04T04:00:00Z")},
        {"unreadable start", activity("", lap(" StartTime=\"yesterday\"", points)), 0, QStringLiteral("test-file"), std::nullopt},
    };
    TCXDocumentImporter importer;
    for (const Case &c : cases) {
        const ParseResult result = parse(importer, c.data);
        EXPECT_TRUE(result.error.isNull()) << c.name;
        ASSERT_EQ(result.routes.size(), 1) << c.name;
        const TNImportRoutePtr route = result.routes.first();
        // Compares with QVariant(0) where there is no known sport, so an activity has its type set
        // to 0 rather than left unset.
        EXPECT_EQ(route->activityType(), QVariant(c.activityType)) << c.name;
        EXPECT_EQ(route->title(), c.title) << c.name;
        EXPECT_EQ(route->creationDate()->timeIntervalSince1970(), c.date.value_or(FileDate.timeIntervalSince1970())) << c.name;
        // The first lap case holds the same two points in two laps and keeps four, although the
        // second lap goes back to 05:06:07. The point directly under the activity has no position,
        // so it dates the route but adds no location. Comparing with std::string compares the text
        // and not the pointers.
        EXPECT_EQ(route->courseLocations()->size(), c.name == std::string("first lap") ? 4 : 2) << c.name;
    }
}

TEST(TCXDocumentImporterTest, lapsJoinIntoOneCourse)
{
    // The second lap lies south of the first, so sorting the points by position, or reading the
    // laps in the wrong order, would show at the seam.
    QByteArray first, second;
    for (int i = 0; i < 100; ++i)
        first += trackpoint(position(47 + i * 1e-4, 8));
    for (int i = 0; i < 50; ++i)
        second += trackpoint(position(46 + i * 1e-4, 8));
    TCXDocumentImporter importer;
    const ParseResult result = parse(importer, activity("", lap("", first) + lap("", second)));
    ASSERT_EQ(result.routes.size(), 1);
    const QList<Location> locations = result.routes.first()->courseLocations().value();
    ASSERT_EQ(locations.size(), 150);
    // Index 99 is the last point of the first lap, 47 + 99 * 0.0001 = 47.0099, and index 100 the
    // first of the second. Nothing is lost or added between them.
    EXPECT_DOUBLE_EQ(locations.at(99).coordinate().latitude, 47.0099);
    EXPECT_DOUBLE_EQ(locations.at(100).coordinate().latitude, 46);
}

TEST(TCXDocumentImporterTest, trackPointsNeedAUsablePosition)
{
    // A track point and what should become of it. An empty expectation means that the point is
    // left out while its route remains.
    struct Case
    {
        const char *name;
        QByteArray point;
        // Latitude, longitude and altitude kept; nothing when the point is left out.
        std::optional<std::array<double, 3>> expected;
    };
    // Zero in one coordinate is kept, zero in both is not. A distance of 40076592 passes and
    // 50000000 does not, so the limit lies between them. The speed 3.0e8 is just above that of
    // light, 299792458 metres per second. The expected values are written as 47.0 and not 47
    // because std::array deduces its element type and needs the same type for all of them.
    const QList<Case> cases = {
        {"plain", position(47.5, 8.5) + "<AltitudeMeters>412.6</AltitudeMeters>", std::array{47.5, 8.5, 412.6}},
        // On the equator and on the prime meridian: kept as given, not made the marker.
        {"equator", position(0.0, 10.0) + "<AltitudeMeters>12</AltitudeMeters>", std::array{0.0, 10.0, 12.0}},
        {"near equator", position(0.000005, 8.5), std::array{0.000005, 8.5, NoAltitude}},
        {"greenwich", position(51.4779, 0.0), std::array{51.4779, 0.0, NoAltitude}},
        {"altitude 0", position(47, 8) + "<AltitudeMeters>0</AltitudeMeters>", std::array{47.0, 8.0, NoAltitude}},
        {"no longitude", "<Position><LatitudeDegrees>47</LatitudeDegrees></Position>", std::nullopt},
        {"no position", "<AltitudeMeters>400</AltitudeMeters>", std::nullopt},
        {"null island", position(0, 0), std::nullopt},
        {"not a number", "<Position><LatitudeDegrees>north</LatitudeDegrees><LongitudeDegrees>8</LongitudeDegrees></Position>",
         std::nullopt},
        {"out of range", position(91, 8), std::nullopt},
        {"infinite", "<Position><LatitudeDegrees>inf</LatitudeDegrees><LongitudeDegrees>8</LongitudeDegrees></Position>",
         std::nullopt},
        {"too far", position(47, 8) + "<DistanceMeters>50000000</DistanceMeters>", std::nullopt},
        {"around the earth", position(47, 8) + "<DistanceMeters>40076592</DistanceMeters>", std::array{47.0, 8.0, NoAltitude}},
        {"too fast", position(47, 8) + "<Speed>3.0e8</Speed>", std::nullopt},
        // The last match counts.
        {"last latitude", position(47, 8) + position(46, 7), std::array{46.0, 7.0, NoAltitude}},
    };
    TCXDocumentImporter importer;
    // A good point before the case's own. Without it a refused point would leave the activity with
    // no position, and there would be no route to count in.
    const QByteArray anchor = trackpoint(position(45, 9));
    for (const Case &c : cases) {
        const ParseResult result = parse(importer, activity("", lap("", anchor + trackpoint(c.point))));
        ASSERT_EQ(result.routes.size(), 1) << c.name;
        const QList<Location> locations = result.routes.first()->courseLocations().value();
        // One location is the anchor alone, so the case's point was left out.
        if (!c.expected) {
            EXPECT_EQ(locations.size(), 1) << c.name;
            continue;
        }
        ASSERT_EQ(locations.size(), 2) << c.name;
        EXPECT_DOUBLE_EQ(locations.at(1).coordinate().latitude, (*c.expected)[0]) << c.name;
        EXPECT_DOUBLE_EQ(locations.at(1).coordinate().longitude, (*c.expected)[1]) << c.name;
        EXPECT_DOUBLE_EQ(locations.at(1).altitude(), (*c.expected)[2]) << c.name;
        // The points carry no Time element, so their locations have no timestamp instead of an
        // invented one.
        EXPECT_FALSE(locations.at(1).timestamp()) << c.name;
    }
}

TEST(TCXDocumentImporterTest, errorsOfFilesAndOfActivitiesWithoutPositions)
{
    TCXDocumentImporter importer;
    // A point with a time but no position: it is found and read, yet gives no location.
    const QByteArray unpositioned = trackpoint("<Time>2021-03-04T05:06:07Z</Time>");
    const QByteArray course = "<Courses><Course><Name>Loop</Name><Track>" + trackpoint(position(47, 8)) + "</Track></Course></Courses>";

    // An activity whose points have no position: no route, the no-GPS error.
    ParseResult result = parse(importer, activity("", lap("", unpositioned)));
    EXPECT_TRUE(result.routes.isEmpty());
    EXPECT_EQ(result.error.domain(), MRDocumentImporterErrorDomain);
    EXPECT_EQ(result.error.code(), 1);

    // Two such laps: their errors folded into one.
    result = parse(importer, activity("", lap("", unpositioned) + lap("", unpositioned)));
    EXPECT_TRUE(result.routes.isEmpty());
    EXPECT_EQ(result.error.localizedDescription(), QStringLiteral("The operation failed with multiple errors"));

    // With a course in the file the activity is skipped and no error reported.
    result = parse(importer, database("<Activities><Activity>" + lap("", unpositioned) + "</Activity></Activities>" + course));
    EXPECT_TRUE(result.error.isNull());
    ASSERT_EQ(result.routes.size(), 1);
    EXPECT_EQ(result.routes.first()->title(), QStringLiteral("Loop"));
    // A course leaves the type unset, whereas an activity without a sport sets it to 0.
    EXPECT_FALSE(result.routes.first()->activityType().isValid());

    // Nothing to read: no routes and no error.
    for (const QByteArray &data : {database(""), QByteArray("<gpx><trk/></gpx>"), activity("", "<Lap/>")}) {
        // These inputs are well-formed, so the parser has no complaint, and they hold no track
        // point that could lack a position.
        result = parse(importer, data);
        EXPECT_EQ(result.calls, 1);
        EXPECT_TRUE(result.routes.isEmpty());
        EXPECT_TRUE(result.error.isNull()) << data.constData();
    }

    // Bytes that are not well-formed XML, even after a complete activity: the parser's error and
    // nothing read before it.
    const QByteArray complete = activity("", lap("", trackpoint(position(47, 8))));
    for (const QByteArray &data : {QByteArray(""), QByteArray("not xml"), complete.left(complete.size() - 10),
                                   complete + "<trailing>", QByteArray("\xff\xfe\x00<")}) {
        result = parse(importer, data);
        EXPECT_EQ(result.calls, 1);
        EXPECT_TRUE(result.routes.isEmpty());
        // The domain tells this error from the importer's own one for missing positions, which a
        // caller may want to present differently.
        EXPECT_EQ(result.error.domain(), platform::XMLDocument::ErrorDomain) << data.constData();
    }
}

TEST(TCXDocumentImporterTest, namesMatchWithAndWithoutTheDefaultNamespace)
{
    const QByteArray inside = "<Activities><Activity Sport=\"Running\"><Id>x</Id>" + lap("", trackpoint(position(47, 8)))
                              + "</Activity></Activities>";
    TCXDocumentImporter importer;
    // The same content with and without the declaration has to give the same route, with its title
    // from the Id.
    for (const QByteArray &declaration :
         {QByteArray(), QByteArray(" xmlns=\"http://www.garmin.com/xmlschemas/TrainingCenterDatabase/v2\"")}) {
        const ParseResult result = parse(importer, database(inside, declaration));
        ASSERT_EQ(result.routes.size(), 1) << declaration.constData();
        EXPECT_EQ(result.routes.first()->title(), QStringLiteral("x"));
    }
    // A prefixed root in that namespace reads alike; an element of another namespace is no step.
    const QByteArray prefixed = "<t:TrainingCenterDatabase xmlns:t=\"urn:tcx\" xmlns=\"urn:tcx\"><t:Activities><Activity>"
                                + lap("", trackpoint(position(47, 8))) + "</Activity></t:Activities></t:TrainingCenterDatabase>";
    EXPECT_EQ(parse(importer, prefixed).routes.size(), 1);
    // The local name Activity is right but its namespace is not the root's, so the element and the
    // laps below it are passed over.
    const QByteArray foreign = database("<Activities><o:Activity xmlns:o=\"urn:other\">" + lap("", trackpoint(position(47, 8)))
                                        + "</o:Activity></Activities>");
    EXPECT_TRUE(parse(importer, foreign).routes.isEmpty());
    // Nor is a list that leaves the root's default namespace: the query of the activities
    // finds none there, in either namespace.
    const QByteArray undeclared = database("<Activities xmlns=\"\"><Activity>" + lap("", trackpoint(position(47, 8)))
                                           + "</Activity></Activities>");
    // The query on a parsed tree and the importer's own reading are checked on the same bytes,
    // because both have to treat such a list alike.
    EXPECT_TRUE(platform::XMLDocument::fromData(undeclared)
                    .nodesForXPath(QStringLiteral("./TrainingCenterDatabase/Activities/Activity"))
                    .isEmpty());
    EXPECT_TRUE(parse(importer, undeclared).routes.isEmpty());
}

TEST(TCXDocumentImporterTest, entryPointsOfAParsedTreeReadAlike)
{
    // The methods below take nodes of a tree instead of bytes. Their results are compared with
    // those of parse(), so a change to one way of reading must be made in the other too.
    const auto document = AbstractDocumentImporter::xmlDocumentWithName(QStringLiteral("aare-walk-activity.tcx"));
    ASSERT_TRUE(document);
    TCXDocumentImporter importer;
    const QList<platform::XMLNode> activities =
        document->nodesForXPath(QStringLiteral("./TrainingCenterDatabase/Activities/Activity"));
    ASSERT_EQ(activities.size(), 1);
    EXPECT_EQ(importer.activityTypeFromActivityNode(activities.first()), 3);
    EXPECT_EQ(importer.activityDateFromActivityNode(activities.first())->timeIntervalSince1970(), utc("2020-05-01T08:00:00Z"));

    platform::Error error;
    // The result is tested before it is used, since these methods answer nothing on failure and
    // put the reason into the error.
    const auto routes = importer.parseRoutesWithActivityNodes(activities, templateRoute(), &error);
    ASSERT_TRUE(routes);
    ASSERT_EQ(routes->size(), 1);
    // QList::value gives a null pointer when there is no route, so the test fails at the next line
    // instead of reading past the end of an empty list.
    const TNImportRoutePtr streamed = parse(importer, fixture(QStringLiteral("aare-walk-activity.tcx"))).routes.value(0);
    ASSERT_TRUE(streamed);
    EXPECT_EQ(routes->first()->title(), streamed->title());
    EXPECT_EQ(routes->first()->courseLocations()->size(), streamed->courseLocations()->size());

    // The path runs through laps and tracks, so the points arrive as one flat list in document
    // order, without their activity.
    const QList<platform::XMLNode> points =
        document->nodesForXPath(QStringLiteral("./TrainingCenterDatabase/Activities/Activity/Lap/Track/Trackpoint"));
    const auto locations = importer.parseLocationsFromTrackpointNodes(points, &error);
    ASSERT_TRUE(locations);
    expectSourcePoints(*locations, sourcePoints(QStringLiteral("aare-walk.gpx")), 1e-7, 0.2, true);
    // An empty list of nodes answers nothing rather than an empty list of locations.
    EXPECT_FALSE(importer.parseLocationsFromTrackpointNodes({}, &error));

    // The dictionary form holds a list under tracks, with a map for the activity that has its name
    // and locations.
    const auto dictionary = importer.parseActivityWithActivityNodes(activities, &error);
    ASSERT_TRUE(dictionary);
    // A missing key or an empty list ends in an empty map here, so a wrong structure shows up as a
    // failed comparison below and not as a crash.
    const QVariantMap track = dictionary->value(QStringLiteral("tracks")).toList().value(0).toMap();
    EXPECT_EQ(track.value(QStringLiteral("name")), QStringLiteral("2020-05-01T08:00:00Z"));
    // The list is stored in the variant as QList<Location>. Under another type that can't be
    // converted, value() would give an empty list and the size would be 0.
    EXPECT_EQ(track.value(QStringLiteral("locations")).value<QList<Location>>().size(), 6);

    const auto courseDocument = AbstractDocumentImporter::xmlDocumentWithName(QStringLiteral("aare-walk-course.tcx"));
    const QList<platform::XMLNode> courses = courseDocument->nodesForXPath(QStringLiteral("./TrainingCenterDatabase/Courses/Course"));
    // Courses have their own entry points but take the same kind of template route and error
    // argument as activities.
    const auto courseRoutes = importer.parseRoutesWithCourseNodes(courses, templateRoute(), &error);
    ASSERT_TRUE(courseRoutes);
    EXPECT_EQ(courseRoutes->first()->title(), QStringLiteral("Aare walk"));
    const auto courseDictionary = importer.parseActivityWithCourseNodes(courses, &error);
    ASSERT_TRUE(courseDictionary);
    // A course's name serves as its identifier in the dictionary, as it does in the route.
    EXPECT_EQ(courseDictionary->value(QStringLiteral("tracks")).toList().value(0).toMap().value(QStringLiteral("identifier")),
              QStringLiteral("Aare walk"));

    // A missing argument is reported and answers nothing.
    OutputCapture capture;
    // The first call lacks the template route and the second the place for the error. The reports
    // name the two arguments differently, so each check below belongs to one call.
    EXPECT_FALSE(importer.parseRoutesWithActivityNodes(activities, nullptr, &error));
    EXPECT_FALSE(importer.parseRoutesWithCourseNodes(courses, templateRoute(), nullptr));
    EXPECT_FALSE(importer.xmlDocumentWithLocations({}, QString(), {}));
    const QByteArray reports = capture.standardError();
    EXPECT_TRUE(reports.contains("#ensure failed for metadataRoute != nil"));
    EXPECT_TRUE(reports.contains("#ensure failed for errorRef != nil"));
    EXPECT_TRUE(reports.contains("NOT YET IMPLEMENTED"));
}

TEST(TCXDocumentImporterTest, theDictionaryFormsRefuseIncompleteInput)
{
    // The replacement appends an empty Activity behind the complete one. The closing tag
    // </Activities> is spelled differently and stays untouched, so the document remains
    // well-formed.
    const auto document = platform::XMLDocument::fromData(
        activity("", lap("", trackpoint(position(47, 8)))).replace("</Activity>", "</Activity><Activity/>"));
    ASSERT_FALSE(document.isNull());
    TCXDocumentImporter importer;
    platform::Error error;
    const QList<platform::XMLNode> activities = document.nodesForXPath(QStringLiteral("./TrainingCenterDatabase/Activities/Activity"));
    // Makes sure the replacement took effect; with a single activity the refusal below would not
    // be tested.
    ASSERT_EQ(activities.size(), 2);
    // The first activity alone is accepted, so the refusal that follows is due to the second and
    // not to something in the first.
    EXPECT_TRUE(importer.parseActivityWithActivityNodes(activities.first(1), &error));
    // The second activity has no laps: nothing for the whole input.
    EXPECT_FALSE(importer.parseActivityWithActivityNodes(activities, &error));
}

// The saved inputs of the TCX fuzzer, which drives the parser both importers share: the block
// once, no course point without a usable position, and the broken file answers the XML layer's
// error and nothing else.
TEST(TCXDocumentImporterTest, theFuzzersSavedInputsGiveUsableRoutesOrTheError)
{
    const QDir corpus(moraveltest::sourcePath(QStringLiteral("fuzz/corpus/TCXReader")));
    const QFileInfoList files = corpus.entryInfoList(QDir::Files);
    // With an empty or wrong directory the loop would not run and the test would pass without
    // having read anything.
    ASSERT_FALSE(files.isEmpty()) << corpus.absolutePath().toStdString();
    TCXDocumentImporter importer;
    for (const QFileInfo &file : files) {
        // Adds the file name to a failure inside the loop, which otherwise would not say which
        // input caused it.
        SCOPED_TRACE(file.fileName().toStdString());
        const ParseResult result = parse(importer, platform::FileData::read(file.filePath()));
        EXPECT_EQ(result.calls, 1);
        for (const TNImportRoutePtr &route : result.routes) {
            // The course is dereferenced below, so a route without one has to stop the test first.
            ASSERT_TRUE(route->courseLocations());
            EXPECT_FALSE(route->courseLocations()->isEmpty());
            for (const Location &location : *route->courseLocations())
                EXPECT_TRUE(DocumentImporterSupport::isUsableCoordinate(location.coordinate().latitude,
                                                                        location.coordinate().longitude));
        }
        // The file name decides what is expected. An input added to this directory must begin with
        // malformed if it is not well-formed XML, and must give at least one route otherwise.
        if (file.fileName().startsWith(QLatin1String("malformed"))) {
            EXPECT_TRUE(result.routes.isEmpty());
            // The text begins with the place of the error, so it comes from the XML layer and
            // isn't the importer's message about missing positions.
            EXPECT_TRUE(result.error.localizedDescription().startsWith(QStringLiteral("XML error at line")))
                << result.error.localizedDescription().toStdString();
        } else {
            EXPECT_FALSE(result.routes.isEmpty());
        }
    }
}

TEST(TCXDocumentImporterTest, theSharedImporterIsOne)
{
    EXPECT_EQ(TCXDocumentImporter::sharedDocumentImporter(), TCXDocumentImporter::sharedDocumentImporter());
    // Two null pointers would also be equal, so the comparison above needs this check beside it.
    EXPECT_TRUE(TCXDocumentImporter::sharedDocumentImporter());
}

} // namespace TCXDocumentImporterTests
