// Routes written as TCX courses and diary activities as TCX activities, checked against the
// published schemas and read back by gpsbabel and Python's own XML reader.

#include "ASActivity.h"
#include "ASSportDiary.h"
#include "GPXFileCheck.h"
#include "MRGPXExchange.h"
#include "MRRoute.h"
#include "MRRoutePoint.h"
#include "MRTrackPoint.h"
#include "MRWorkout.h"
#include "MRWorkoutLap.h"
#include "MRWorkoutPoint.h"
#include "SportActivityTools.h"

#include "Platform/Foundation/Exception.h"

#include <QLocale>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <clocale>

// Named as well, so that the file can share a unity batch with the other converter tests.
namespace {
namespace tcxwriting {

// The tests in this group all write through one shared exchange object, so nothing a test does to
// it is undone before the next one runs.
MRGPXExchange &writer()
{
    return MRGPXExchange::sharedInstance();
}

// 2024-05-01T10:00:00Z in seconds since the reference date.
const double Start = platform::Date::fromDateTime(QDateTime(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC))
                         .timeIntervalSinceReferenceDate();

// Writers run under a German locale, whose decimal separator is a comma, and must still write
// numbers with a dot.
class GermanLocale
{
public:
    // The initialisers run before the body, so both earlier locales are captured first. With a
    // null pointer setlocale only reports the current setting, and _previousLocale,
    // default-constructed, copies Qt's default of that moment.
    GermanLocale()
        : _previous(std::setlocale(LC_ALL, nullptr))
    {
        // This takes effect only where the system has de_DE.UTF-8 installed; elsewhere setlocale
        // returns null and leaves the C locale as it was.
        std::setlocale(LC_ALL, "de_DE.UTF-8");
        // Qt keeps its default locale apart from the C library's, so both have to be switched to
        // cover either way of formatting a number.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    }
    // Restoring in the destructor ends the German setting with the enclosing scope, also when the
    // writer throws, so that later tests do not inherit it.
    ~GermanLocale()
    {
        std::setlocale(LC_ALL, _previous.c_str());
        QLocale::setDefault(_previousLocale);
    }

private:
    // A copy of the string, because the pointer setlocale returns may be overwritten by the next
    // call to it.
    std::string _previous;
    QLocale _previousLocale;
};

QString schemaPath(const char *name)
{
    return moraveltest::sourcePath(QStringLiteral("tests/data/") + QLatin1String(name));
}

// xmllint must find the text well-formed and valid against the Training Center schema with the
// activity extensions.
void expectValid(const QString &text)
{
    // Well-formedness is checked first and without a schema, so that broken markup shows up apart
    // from a breach of the schema. The --noout option keeps xmllint from echoing the document.
    outputOf(QStringLiteral("xmllint"), {QStringLiteral("--noout"), QStringLiteral("FILE")}, text);
    outputOf(QStringLiteral("xmllint"),
             {QStringLiteral("--noout"), QStringLiteral("--schema"), schemaPath("TrainingCenterDatabasev2.xsd"),
              QStringLiteral("FILE")},
             text);
    // The text has to pass under both schemas: the plain one above, and this one, which also knows
    // the types of the activity extension.
    outputOf(QStringLiteral("xmllint"),
             {QStringLiteral("--noout"), QStringLiteral("--schema"),
              schemaPath("TrainingCenterDatabasev2+ActivityExtensionv2.xsd"), QStringLiteral("FILE")},
             text);
}

// One row of gpsbabel's output, with its time already in the units track points use, so that
// expectSamePoints can compare the two directly.
struct ReadPoint
{
    double latitude;
    double longitude;
    double time; // seconds since the reference date
};

// The positioned track points gpsbabel reads from a TCX file.
QList<ReadPoint> gpsbabelPoints(const QString &text)
{
    // Here gtrnctr is gpsbabel's name for TCX, -t asks for tracks, and "-F -" sends the result to
    // standard output. With utc=0 the times are printed in UTC and not in the zone of the machine.
    const QString csv = outputOf(QStringLiteral("gpsbabel"),
                                 {QStringLiteral("-t"), QStringLiteral("-i"), QStringLiteral("gtrnctr"), QStringLiteral("-f"),
                                  QStringLiteral("FILE"), QStringLiteral("-o"), QStringLiteral("unicsv,utc=0"),
                                  QStringLiteral("-F"), QStringLiteral("-")},
                                 text);
    QList<ReadPoint> points;
    const QStringList lines = csv.split(u'\n', Qt::SkipEmptyParts);
    // An ASSERT cannot be used in a function that returns a value, so the expectation records the
    // failure and the return below keeps first() off an empty list.
    EXPECT_FALSE(lines.isEmpty());
    if (lines.isEmpty())
        return points;
    // The columns depend on what the points hold: "No,Latitude,Longitude,Altitude,...,Date,Time".
    const QStringList header = lines.first().trimmed().split(u',');
    // Columns are found by name because their positions shift with the data; indexOf gives -1 for
    // a column that is not there.
    const qsizetype latitude = header.indexOf(QStringLiteral("Latitude"));
    const qsizetype longitude = header.indexOf(QStringLiteral("Longitude"));
    const qsizetype date = header.indexOf(QStringLiteral("Date"));
    const qsizetype time = header.indexOf(QStringLiteral("Time"));
    EXPECT_TRUE(latitude >= 0 && longitude >= 0 && date >= 0 && time >= 0) << lines.first().toStdString();
    for (const QString &line : lines.mid(1)) {
        const QStringList fields = line.trimmed().split(u',');
        // A row with more or fewer fields than the header cannot be matched to the columns, so it
        // fails the test and is left out instead of being indexed.
        if (fields.size() != header.size()) {
            ADD_FAILURE() << line.toStdString();
            continue;
        }
        const QString when = fields[date] + u' ' + fields[time];
        // The form with milliseconds is tried first, as in "2024/05/01 10:00:00.250", and then the
        // one in whole seconds, "2024/05/01 10:00:00".
        QDateTime utc = QDateTime::fromString(when, QStringLiteral("yyyy/MM/dd HH:mm:ss.zzz"));
        if (!utc.isValid())
            utc = QDateTime::fromString(when, QStringLiteral("yyyy/MM/dd HH:mm:ss"));
        EXPECT_TRUE(utc.isValid()) << line.toStdString();
        // fromString takes the text for local time. setTimeZone keeps the clock reading and only
        // changes the zone, so 10:00 becomes 10:00 UTC; a conversion would shift it by the offset
        // of the machine.
        utc.setTimeZone(QTimeZone::utc());
        points.append({fields[latitude].toDouble(), fields[longitude].toDouble(),
                       platform::Date::fromDateTime(utc).timeIntervalSinceReferenceDate()});
    }
    return points;
}

// Python's own XML reader: the text of every element of that local name, one per line.
QStringList pythonTexts(const QString &text, const QString &localName)
{
    // ElementTree writes a tag as "{namespace}Name", so the part after the last "}" is the local
    // name. The elements come in document order, which lets callers compare whole lists.
    const QString script = QStringLiteral(
        "import sys\nimport xml.etree.ElementTree as ET\n"
        "for e in ET.parse(sys.argv[1]).iter():\n"
        "    if e.tag.split('}')[-1] == sys.argv[2]:\n"
        "        print(e.text)\n");
    return outputOf(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, QStringLiteral("FILE"), localName},
                    text)
        .split(u'\n', Qt::SkipEmptyParts);
}

void expectSamePoints(const QList<ReadPoint> &read, const MRTrack::TrackPoints &points)
{
    // Without equal sizes the loop would index past the shorter list. The ASSERT leaves only this
    // function, so the calling test carries on after a mismatch.
    ASSERT_EQ(read.size(), points.size());
    for (qsizetype i = 0; i < read.size(); ++i) {
        // The file holds six decimals, which moves a coordinate by at most 0.0000005 and so stays
        // inside the tolerance.
        EXPECT_NEAR(read[i].latitude, points[i]->latitude(), 1e-6) << i;
        EXPECT_NEAR(read[i].longitude, points[i]->longitude(), 1e-6) << i;
        // gpsbabel keeps milliseconds.
        EXPECT_NEAR(read[i].time, points[i]->time(), 0.0006) << i;
    }
}

// ---- Courses ----

std::shared_ptr<MRRoute> routeOf(int count, double latitude, const QString &name)
{
    // Each step changes the position, the altitude and the time, so a swapped or lost point is
    // noticed. With latitude 47.25, point 2 lies at 47.252469, 8.1220567, at altitude 402 and 60
    // seconds after Start.
    MRTrack::TrackPoints points;
    for (int i = 0; i < count; ++i) {
        GeoPoint p = HVZeroGeoPoint;
        p.lat = latitude + 0.0012345 * i;
        p.lon = 8.1234567 - 0.0007 * i;
        p.alt = 400 + i;
        p.time = Start + 30 * i;
        points.append(MRTrackPoint::trackPointWithGeoPosition(p));
    }
    auto route = MRRoute::routeWithTrackPoints(points);
    route->setName(name);
    return route;
}

// The type argument below makes this an MRRoutePoint, which getTCXForTrackPoints demands of its
// first point. The distance is given by the caller, so a test can state exact totals.
std::shared_ptr<MRRoutePoint> routePoint(double latitude, double longitude, double altitude, double time, double distance)
{
    GeoPoint p = HVZeroGeoPoint;
    p.lat = latitude;
    p.lon = longitude;
    p.alt = altitude;
    p.time = time;
    p.distance = distance;
    return MRTrackPoint::trackPointWithGeoPosition<MRRoutePoint>(p);
}

TEST(MRGPXExchangeTCXWriting, CoursesAreValidAndGpsbabelReadsTheirPointsAndTimes)
{
    const QList<std::shared_ptr<MRRoute>> routes = {routeOf(40, 47.25, QStringLiteral("Uetliberg")),
                                                    routeOf(25, -33.75, QStringLiteral("Bondi"))};
    QString text;
    {
        // The inner block limits the German locale to the writing; the expected numbers further
        // down are formatted after it has ended.
        GermanLocale german;
        text = writer().getTCXForRoutes(routes);
    }
    // A name reference and a course per route, back to back.
    EXPECT_EQ(text.count(QStringLiteral("<CourseNameRef>")), 2);
    EXPECT_EQ(text.count(QStringLiteral("<Course>")), 2);
    EXPECT_TRUE(text.contains(QStringLiteral("</CourseNameRef><CourseNameRef>"))) << text.left(800).toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("</Course><Course>")));
    EXPECT_TRUE(text.contains(QStringLiteral("<CourseFolder Name=\"Moravel\">")));
    // Placeholders have the form @name@, so a remaining "@" is one that was not filled. This check
    // and the next rely on route names that contain neither "@" nor a comma.
    EXPECT_FALSE(text.contains(u'@'));
    EXPECT_FALSE(text.contains(u',')) << "numbers in the C locale";
    expectValid(text);
    EXPECT_EQ(pythonTexts(text, QStringLiteral("Name")), (QStringList{QStringLiteral("Uetliberg"), QStringLiteral("Bondi")}));

    // The expectation comes from the routes' own arranged points and not from the input of
    // routeOf. gpsbabel's points of both courses form one list in file order, so the two routes
    // are joined the same way.
    MRTrack::TrackPoints written = routes[0]->arrangedRoutePoints();
    written += routes[1]->arrangedRoutePoints();
    expectSamePoints(gpsbabelPoints(text), written);

    // The lap of a course: its ends, time and distance.
    const auto last = routes[1]->arrangedRoutePoints().last();
    const auto first = routes[1]->arrangedRoutePoints().first();
    // The time is the difference between the last and first point, and the distance is the running
    // distance of the last point. Both are taken from the route, since it works out its distances
    // itself.
    EXPECT_TRUE(text.contains(QStringLiteral("<TotalTimeSeconds>%1</TotalTimeSeconds><DistanceMeters>%2</DistanceMeters>")
                                  .arg(QString::asprintf("%f", last->time() - first->time()),
                                       QString::asprintf("%f", last->distance()))));
    EXPECT_TRUE(text.contains(QStringLiteral("<EndPosition><LatitudeDegrees>%1</LatitudeDegrees>")
                                  .arg(QString::asprintf("%f", last->latitude()))));
}

// The schema allows longitudes from -180 up to but not including 180. The first point,
// 179.99999999999, is inside that range, yet six decimals round it to 180.000000, so it has to be
// written as -180.000000, the same meridian.
TEST(MRGPXExchangeTCXWriting, ACourseAlongTheDateLineIsWrittenWithinTheSchemaRange)
{
    MRTrack::TrackPoints points;
    for (const double longitude : {179.99999999999, 179.9995, -179.999}) {
        GeoPoint p = HVZeroGeoPoint;
        // The size is read before the point is appended and so serves as its index: latitudes
        // -16.5, -16.501 and -16.502, with times 0, 60 and 120 seconds after Start.
        p.lat = -16.5 - 0.001 * double(points.size());
        p.lon = longitude;
        p.alt = 10;
        p.time = Start + 60 * double(points.size());
        points.append(MRTrackPoint::trackPointWithGeoPosition(p));
    }
    auto route = MRRoute::routeWithTrackPoints(points);
    route->setName(QStringLiteral("Taveuni"));
    const QString text = writer().getTCXForRoutes({route});
    EXPECT_FALSE(text.contains(QStringLiteral(">180.000000<"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("<LongitudeDegrees>-180.000000</LongitudeDegrees>"))) << text.toStdString();
    expectValid(text);
    const auto read = gpsbabelPoints(text);
    ASSERT_EQ(read.size(), 3);
    EXPECT_NEAR(read[0].longitude, -180, 1e-6);
    // Only a value that rounds up to 180 changes sign; 179.9995 still fits in six decimals and
    // stays positive.
    EXPECT_NEAR(read[1].longitude, 179.9995, 1e-6);
    EXPECT_NEAR(read[2].longitude, -179.999, 1e-6);
}

TEST(MRGPXExchangeTCXWriting, CourseNamesAreCutEscapedAndReadBackAsWritten)
{
    // Four bytes in UTF-8 make a surrogate pair in a QString, so this one character counts as two
    // units there.
    const QString clef = QString::fromUtf8("\xF0\x9D\x84\x9E");
    struct Case
    {
        // A null name stands for a route without one; the loop below then gives that route an
        // identifier.
        QString name;
        QString written; // as the file holds it
        QString read;    // as an XML reader gives it back
    };
    // The order matters, because a number is added only when an earlier course already has the
    // name. The limit of 15 counts units before escaping, so the escaped text may be longer.
    // "Zürich–Uetlibe" has 14 units, and a cut at 15 would split the pair after it. "Morning run
    // by " is shortened to 13 characters to make room for " 2"; "Fish _ Chips " also loses its
    // trailing space there, which gives "Fish _ Chips 2".
    const QList<Case> cases = {
        // An "&" among the first 15 characters becomes "_".
        {QStringLiteral("Fish & Chips Lane"), QStringLiteral("Fish _ Chips La"), QStringLiteral("Fish _ Chips La")},
        // One after the 15th goes with the cut.
        {QStringLiteral("Abcdefghijklmno&pq"), QStringLiteral("Abcdefghijklmno"), QStringLiteral("Abcdefghijklmno")},
        {QStringLiteral("a<b> \"@author@\" more"), QStringLiteral("a&lt;b&gt; &quot;@author@&quot;"),
         QStringLiteral("a<b> \"@author@\"")},
        // A character outside the basic plane is not halved.
        {QStringLiteral("Zürich–Uetlibe") + clef, QStringLiteral("Zürich–Uetlibe"), QStringLiteral("Zürich–Uetlibe")},
        // Without a name, the identifier.
        {QString(), QStringLiteral("route-identifie"), QStringLiteral("route-identifie")},
        // Characters XML cannot hold are left out; tab stays.
        {QStringLiteral("Lap\x01\x1F\t1"), QStringLiteral("Lap\t1"), QStringLiteral("Lap\t1")},
        // Names are the courses' keys: one the cut makes equal to an earlier one ends in a number.
        {QStringLiteral("Morning run by the lake"), QStringLiteral("Morning run by "), QStringLiteral("Morning run by ")},
        {QStringLiteral("Morning run by the river"), QStringLiteral("Morning run b 2"), QStringLiteral("Morning run b 2")},
        {QStringLiteral("Morning run by the sea"), QStringLiteral("Morning run b 3"), QStringLiteral("Morning run b 3")},
        // "&" and "_" write alike, so these meet too.
        {QStringLiteral("Fish _ Chips Lane"), QStringLiteral("Fish _ Chips 2"), QStringLiteral("Fish _ Chips 2")},
    };
    QList<std::shared_ptr<MRRoute>> routes;
    QStringList read;
    for (const Case &c : cases) {
        // The routes share the same three positions, so only their names can tell the courses
        // apart.
        routes.append(routeOf(3, 46.5, c.name));
        if (c.name.isNull())
            routes.last()->setIdentifier(QStringLiteral("route-identifier-0123"));
        read.append(c.read);
    }
    const QString text = writer().getTCXForRoutes(routes);
    for (const Case &c : cases) {
        // This compares the raw, escaped text and shows only that the element occurs somewhere;
        // the lists read by Python below also check number and order.
        EXPECT_TRUE(text.contains(QStringLiteral("<Name>") + c.written + QStringLiteral("</Name>"))) << c.written.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("<Id>") + c.written + QStringLiteral("</Id>"))) << c.written.toStdString();
    }
    expectValid(text);
    EXPECT_EQ(pythonTexts(text, QStringLiteral("Name")), read);
    // A name reference points to its course by name, so the Id values must match the Name values
    // one for one, added numbers included.
    EXPECT_EQ(pythonTexts(text, QStringLiteral("Id")), read);
}

TEST(MRGPXExchangeTCXWriting, ACourseCarriesElevationsOverPointsWithoutAndWritesFractionsOfSeconds)
{
    // The text between the iterator tags is repeated for each point, without the spaces next to
    // the tags and with a line break after it; the rest is filled once. @route-name@ and @author@
    // stay as they are, since this call is given points and no route.
    const QString perPoint = QStringLiteral("[<trkpt-iterator> @latitude-value@ @longitude-value@ @elevation-value@ "
                                            "@time-value@ </trkpt-iterator>] @start-lat@ @end-lon@ @total-seconds@ "
                                            "@total-distance@ @route-name@ @author@");
    // An altitude of 0, or one as close to it as -0.000001, counts as unknown and takes the last
    // known one: 412.5 for the third and fourth points. The first has none before it and is
    // written as 0. The times show fractions without trailing zeros, and none at all for whole
    // seconds.
    const MRTrack::TrackPoints points = {routePoint(47.5, 8.25, 0, Start, 0),
                                         routePoint(47.5, 8.5, 412.5, Start + 0.25, 10.5),
                                         routePoint(47.75, 8.5, 0, Start + 61, 20.25),
                                         routePoint(48, 8.75, -0.000001, Start + 62.5, 30)};
    QString text;
    {
        GermanLocale german;
        text = writer().getTCXForTrackPoints(points, perPoint);
    }
    EXPECT_EQ(text, QStringLiteral("[47.500000 8.250000 0.000000 2024-05-01T10:00:00Z\n"
                                   "47.500000 8.500000 412.500000 2024-05-01T10:00:00.25Z\n"
                                   "47.750000 8.500000 412.500000 2024-05-01T10:01:01Z\n"
                                   "48.000000 8.750000 412.500000 2024-05-01T10:01:02.5Z\n"
                                   "] 47.500000 8.750000 62.500000 30.000000 @route-name@ @author@"));

    // Points all at altitude 0 keep elevation 0 throughout.
    const QString flat = writer().getTCXForTrackPoints({routePoint(1, 2, 0, Start, 0), routePoint(1.5, 2, 0, Start + 1, 5)},
                                                       QStringLiteral("<trkpt-iterator>@elevation-value@</trkpt-iterator>"));
    EXPECT_EQ(flat, QStringLiteral("0.000000\n0.000000\n"));
}

// Each call breaks one precondition: no points, a null template, a first point of the wrong type,
// no routes, a null route, or a route newly made and given no points.
TEST(MRGPXExchangeTCXWriting, CoursesOfWhatIsNoRouteAreProgrammingErrors)
{
    const QString course = QStringLiteral("<trkpt-iterator>@time-value@</trkpt-iterator>");
    EXPECT_THROW(writer().getTCXForTrackPoints({}, course), platform::InternalInconsistencyException);
    EXPECT_THROW(writer().getTCXForTrackPoints({routePoint(1, 2, 0, Start, 0)}, QString()),
                 platform::InternalInconsistencyException);
    // The first point must be a route point.
    GeoPoint p = HVZeroGeoPoint;
    // The position is filled in so that the type of the point is its only flaw; without a type
    // argument trackPointWithGeoPosition makes no route point.
    p.lat = 1;
    p.lon = 2;
    EXPECT_THROW(writer().getTCXForTrackPoints({MRTrackPoint::trackPointWithGeoPosition(p)}, course),
                 platform::InternalInconsistencyException);
    EXPECT_THROW(writer().getTCXForRoutes({}), platform::InternalInconsistencyException);
    EXPECT_THROW(writer().getTCXForRoute(nullptr), platform::InternalInconsistencyException);
    EXPECT_THROW(writer().getTCXForRoute(MRRoute::route()), platform::InternalInconsistencyException);
}

// ---- Activities ----

class SportDiary : public ASSportDiary
{
public:
    // Carries nothing but a sport kind, from which the Sport attribute is expected to follow: the
    // biking kind gives "Biking", and an activity without a diary gives "Other".
    explicit SportDiary(std::uint64_t kind)
        : _kind(kind)
    {
    }
    std::uint64_t kind() const override { return _kind; }

private:
    std::uint64_t _kind;
};

class Activity : public ASActivity
{
public:
    // The workout and the diary may be null and are handed out as they are, which is how the tests
    // reach the cases without them. The date is in seconds since the reference date.
    Activity(std::shared_ptr<MRWorkout> workout, std::shared_ptr<ASSportDiary> diary, double date)
        : _workout(std::move(workout))
        , _diary(std::move(diary))
        , _date(date)
    {
    }
    std::shared_ptr<MRWorkout> workout() const override { return _workout; }
    std::shared_ptr<ASSportDiary> belongsToSportDiary() const override { return _diary; }
    platform::Date date() const override { return _date; }

private:
    std::shared_ptr<MRWorkout> _workout;
    std::shared_ptr<ASSportDiary> _diary;
    platform::Date _date;
};

// A sample at Start + seconds; no position when latitude is 0, no distance when it is negative.
std::shared_ptr<MRWorkoutPoint> sample(double seconds, double latitude, double distance, std::uint64_t heartRate = 0,
                                       std::uint64_t cadence = 0, std::uint64_t power = 0)
{
    auto point = MRWorkoutPoint::workoutPoint();
    // When skipped, the point keeps the unset position it was created with, and the writer has to
    // recognise that as missing.
    if (latitude != 0) {
        point->setLatitude(latitude);
        point->setLongitude(8.7654321);
    }
    point->setAltitude(500.25);
    point->setTime(Start + seconds);
    // A distance of 0 is a real value, as at the start of a workout, so a negative argument is
    // what leaves it unset.
    if (distance >= 0)
        point->setDistance(distance);
    // Heart rate, cadence and power are set even when 0; the tests expect the writer to take 0 as
    // no reading and leave the element out.
    point->setHeartRate(heartRate);
    point->setCadence(cadence);
    point->setPower(power);
    return point;
}

QString activityText(const std::shared_ptr<ASActivity> &activity)
{
    // Lives until the function returns, so both building the document and turning it into text run
    // under the German locale.
    GermanLocale german;
    const platform::XMLDocument document = writer().getTCXDocumentForActivity(activity);
    EXPECT_FALSE(document.isNull());
    return document.XMLString();
}

// The names of the element's children, in order.
QStringList childNames(const platform::XMLElement &element)
{
    QStringList names;
    // The children can include nodes that are not elements, such as text, and these would disturb
    // a comparison of names.
    for (const auto &child : element.children())
        if (child.kind() == platform::XMLNode::Kind::Element)
            names.append(child.name());
    return names;
}

QList<platform::XMLElement> elementsAt(const platform::XMLDocument &document, const QString &xpath)
{
    QList<platform::XMLElement> elements;
    for (const auto &node : document.nodesForXPath(xpath))
        elements.append(node.toElement());
    return elements;
}

TEST(MRGPXExchangeTCXWriting, AWorkoutWithoutLapsIsOneLapInTheSchemasOrder)
{
    auto workout = MRWorkout::workout();
    // Each sample lacks something different: the first is complete, the second has no cadence or
    // power, the third has no position, and the fourth has a position but no distance or heart
    // rate.
    workout->setPrimitiveWorkoutPoints({sample(0, 47.1234567, 0, 120, 80, 210), sample(1.25, 47.1235, 3.5, 125),
                                        sample(2, 0, 7), sample(3, 47.1236, -1, 0, 0, 0)});
    // The totals are set by hand and do not follow from the samples, whose last distance is 7 and
    // not 10.5, so the lap must show the workout's own values.
    workout->setDuration(3);
    workout->setDistance(10.5);
    workout->setMaxSpeed(4.25);
    workout->setAvgSpeed(3.9);
    // Heart rate and power are whole numbers in the file and are cut, not rounded: 122.7 gives 122
    // and, further down, 210.9 gives 210.
    workout->setAvgHeartRate(122.7);
    workout->setMaxHeartRate(125);
    workout->setAvgCadence(80);
    workout->setMaxCadence(85);
    workout->setAvgPower(210.9);
    workout->setMaxPower(250);
    // Half a second before the first sample, so the Id, which takes the activity's date, can be
    // told from the lap's StartTime, which takes the first point's time.
    const double date = Start - 0.5;
    const QString text = activityText(std::make_shared<Activity>(
        workout, std::make_shared<SportDiary>(SportActivityTools::SportKindBiking), date));
    expectValid(text);

    const platform::XMLDocument document = platform::XMLDocument::fromString(text);
    const auto activities = elementsAt(document, QStringLiteral(".//Activity"));
    ASSERT_EQ(activities.size(), 1);
    EXPECT_EQ(activities[0].attributeValue(QStringLiteral("Sport")), QStringLiteral("Biking"));
    EXPECT_EQ(childNames(activities[0]), (QStringList{QStringLiteral("Id"), QStringLiteral("Lap")}));
    EXPECT_EQ(elementsAt(document, QStringLiteral(".//Activity/Id"))[0].stringValue(), QStringLiteral("2024-05-01T09:59:59.5Z"));

    const auto laps = elementsAt(document, QStringLiteral(".//Lap"));
    ASSERT_EQ(laps.size(), 1);
    EXPECT_EQ(laps[0].attributeValue(QStringLiteral("StartTime")), QStringLiteral("2024-05-01T10:00:00Z"));
    // The schema fixes the order of these elements, so the list is compared as a sequence.
    // Calories appears although the workout sets none, and is then written as 0.
    EXPECT_EQ(childNames(laps[0]),
              (QStringList{QStringLiteral("TotalTimeSeconds"), QStringLiteral("DistanceMeters"), QStringLiteral("MaximumSpeed"),
                           QStringLiteral("Calories"), QStringLiteral("AverageHeartRateBpm"),
                           QStringLiteral("MaximumHeartRateBpm"), QStringLiteral("Intensity"), QStringLiteral("Cadence"),
                           QStringLiteral("TriggerMethod"), QStringLiteral("Track"), QStringLiteral("Extensions")}));
    EXPECT_TRUE(text.contains(QStringLiteral("<TotalTimeSeconds>3.000000</TotalTimeSeconds><DistanceMeters>10.500000"
                                             "</DistanceMeters><MaximumSpeed>4.250000</MaximumSpeed><Calories>0</Calories>"
                                             "<AverageHeartRateBpm><Value>122</Value></AverageHeartRateBpm>"
                                             "<MaximumHeartRateBpm><Value>125</Value></MaximumHeartRateBpm>"
                                             "<Intensity>Active</Intensity><Cadence>80</Cadence>")))
        << text.toStdString();
    // The average speed keeps its decimals; the extension declares its own namespace.
    EXPECT_TRUE(text.contains(QStringLiteral("<Extensions><LX xmlns=\"http://www.garmin.com/xmlschemas/ActivityExtension/v2\">"
                                             "<AvgSpeed>3.900000</AvgSpeed><AvgWatts>210</AvgWatts><MaxWatts>250</MaxWatts>"
                                             "</LX></Extensions></Lap>")))
        << text.toStdString();

    const auto trackpoints = elementsAt(document, QStringLiteral(".//Trackpoint"));
    ASSERT_EQ(trackpoints.size(), 4);
    EXPECT_EQ(childNames(trackpoints[0]),
              (QStringList{QStringLiteral("Time"), QStringLiteral("Position"), QStringLiteral("AltitudeMeters"),
                           QStringLiteral("DistanceMeters"), QStringLiteral("HeartRateBpm"), QStringLiteral("Cadence"),
                           QStringLiteral("Extensions")}));
    // Coordinates are rounded to six decimals, 47.1234567 to 47.123457 and 8.7654321 to 8.765432.
    // The distance of 0 is written, because here it was really set.
    EXPECT_TRUE(trackpoints[0].XMLString().contains(
        QStringLiteral("<Position><LatitudeDegrees>47.123457</LatitudeDegrees><LongitudeDegrees>8.765432</LongitudeDegrees>"
                       "</Position><AltitudeMeters>500.250000</AltitudeMeters><DistanceMeters>0.000000</DistanceMeters>"
                       "<HeartRateBpm><Value>120</Value></HeartRateBpm><Cadence>80</Cadence><Extensions><TPX xmlns=")));
    // Neither the missing position nor the missing distance is written as its marker.
    EXPECT_EQ(childNames(trackpoints[1]), (QStringList{QStringLiteral("Time"), QStringLiteral("Position"),
                                                       QStringLiteral("AltitudeMeters"), QStringLiteral("DistanceMeters"),
                                                       QStringLiteral("HeartRateBpm")}));
    // The third sample keeps its time, altitude and distance; a missing position drops only the
    // Position element, not the whole track point.
    EXPECT_EQ(childNames(trackpoints[2]),
              (QStringList{QStringLiteral("Time"), QStringLiteral("AltitudeMeters"), QStringLiteral("DistanceMeters")}));
    EXPECT_EQ(childNames(trackpoints[3]),
              (QStringList{QStringLiteral("Time"), QStringLiteral("Position"), QStringLiteral("AltitudeMeters")}));
    EXPECT_FALSE(text.contains(QStringLiteral("-188")));
    EXPECT_FALSE(text.contains(QStringLiteral("-366")));
    EXPECT_FALSE(text.contains(QStringLiteral("9999999")));

    const MRTrack::TrackPoints points = workout->workoutPoints();
    // The third sample has no position and is not among the points gpsbabelPoints returns, so it
    // is left out of the expectation.
    expectSamePoints(gpsbabelPoints(text), {points[0], points[1], points[3]});
}

TEST(MRGPXExchangeTCXWriting, AWorkoutWithLapsIsOneLapElementPerLap)
{
    auto workout = MRWorkout::workout();
    auto first = MRWorkoutLap::workoutLapWithOwner(workout);
    // The points belong to the laps and none are set on the workout itself, so the workoutPoints
    // call at the end has to gather them from both laps in order.
    first->setPrimitiveWorkoutPoints({sample(0, 46.1, 0, 130), sample(10, 46.2, 30, 140)});
    first->setCalories(120.8);
    first->setAvgHeartRate(135);
    first->setMaxHeartRate(140);
    auto second = MRWorkoutLap::workoutLapWithOwner(workout);
    second->setPrimitiveWorkoutPoints({sample(20, 46.3, 60), sample(30, 46.4, 90)});
    workout->setLaps({first, second});
    // Guards the check further down that the second lap has no heart-rate element; if the lap did
    // report a heart rate, that check would no longer test the missing case.
    ASSERT_FALSE(second->hasHeartRate());

    const QString text = activityText(std::make_shared<Activity>(workout, nullptr, Start));
    expectValid(text);
    const platform::XMLDocument document = platform::XMLDocument::fromString(text);
    EXPECT_EQ(elementsAt(document, QStringLiteral(".//Activity"))[0].attributeValue(QStringLiteral("Sport")),
              QStringLiteral("Other"));
    const auto laps = elementsAt(document, QStringLiteral(".//Lap"));
    ASSERT_EQ(laps.size(), 2);
    EXPECT_EQ(laps[0].attributeValue(QStringLiteral("StartTime")), QStringLiteral("2024-05-01T10:00:00Z"));
    // A lap starts at its own first point, 20 seconds after Start, and not where the previous lap
    // ended at 10 seconds.
    EXPECT_EQ(laps[1].attributeValue(QStringLiteral("StartTime")), QStringLiteral("2024-05-01T10:00:20Z"));
    EXPECT_EQ(laps[0].elementsForName(QStringLiteral("Calories"))[0].stringValue(), QStringLiteral("120"));
    // A lap without calories says 0, and one without heart rate has no heart-rate element.
    EXPECT_EQ(laps[1].elementsForName(QStringLiteral("Calories"))[0].stringValue(), QStringLiteral("0"));
    EXPECT_TRUE(laps[1].elementsForName(QStringLiteral("AverageHeartRateBpm")).isEmpty());
    EXPECT_FALSE(laps[0].elementsForName(QStringLiteral("AverageHeartRateBpm")).isEmpty());
    for (const auto &lap : laps)
        EXPECT_EQ(lap.nodesForXPath(QStringLiteral("./Track/Trackpoint")).size(), 2);

    expectSamePoints(gpsbabelPoints(text), workout->workoutPoints());
}

TEST(MRGPXExchangeTCXWriting, NoActivityOrNoWorkoutGivesNoDocument)
{
    // The writer is called directly here, because activityText expects a document and would fail
    // on a null one.
    EXPECT_TRUE(writer().getTCXDocumentForActivity(nullptr).isNull());
    EXPECT_TRUE(writer().getTCXDocumentForActivity(std::make_shared<Activity>(nullptr, nullptr, Start)).isNull());

    // A lap without points has no track, which would need one.
    auto empty = MRWorkout::workout();
    const QString text = activityText(std::make_shared<Activity>(empty, nullptr, Start));
    // The open-ended "<Track" also matches "<Trackpoint", so this rules out both. A workout
    // without points still gives a document with valid text, unlike a missing workout.
    EXPECT_FALSE(text.contains(QStringLiteral("<Track")));
    expectValid(text);
}

} // namespace tcxwriting
} // namespace
