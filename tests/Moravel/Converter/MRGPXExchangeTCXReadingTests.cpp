#include "GPXFileCheck.h"
#include "MRGPXExchange.h"
#include "MRRoute.h"
#include "MRWorkout.h"
#include "MRWorkoutCollection.h"
#include "MRWorkoutLap.h"
#include "MRWorkoutPoint.h"
#include "SportActivityTools.h"

#include "Platform/Foundation/FileData.h"
#include "Platform/XML/XMLDocument.h"
#include "Platform/XML/XMLElement.h"

#include <QDateTime>
#include <QDir>
#include <QRegularExpression>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <cmath>

// A namespace of its own: the test sources are compiled in batches.
namespace tcxreadingtests {

MRGPXExchange &exchange()
{
    return MRGPXExchange::sharedInstance();
}

const QDateTime Base(QDate(2024, 5, 18), QTime(7, 0), QTimeZone::utc());

QByteArray timeText(double offset)
{
    return Base.addMSecs(qint64(offset * 1000)).toString(Qt::ISODateWithMs).toUtf8();
}

double secondsAt(double offset)
{
    return double(Base.toSecsSinceEpoch()) - 978307200.0 + offset;
}

// One track point; a field left at its default is not written.
struct Point
{
    double lat = 0;
    double lon = 0;
    double time = -1; // seconds after Base
    double distance = -1;
    int heartRate = 0;
};

QByteArray trackpoint(const Point &p)
{
    QByteArray xml = "<Trackpoint>";
    if (p.time >= 0)
        xml += "<Time>" + timeText(p.time) + "</Time>";
    if (p.lat != 0 || p.lon != 0)
        xml += QString::asprintf("<Position><LatitudeDegrees>%.7f</LatitudeDegrees><LongitudeDegrees>%.7f</LongitudeDegrees></Position>",
                                 p.lat, p.lon)
                   .toUtf8();
    if (p.distance >= 0)
        xml += QString::asprintf("<DistanceMeters>%.3f</DistanceMeters>", p.distance).toUtf8();
    if (p.heartRate)
        xml += "<HeartRateBpm><Value>" + QByteArray::number(p.heartRate) + "</Value></HeartRateBpm>";
    return xml + "</Trackpoint>";
}

// Points about 22 m apart heading north every 10 s from the offset, with their distances.
QList<Point> walk(int count, double startOffset, double startDistance = 0, double lat = 47.0)
{
    QList<Point> points;
    for (int i = 0; i < count; ++i)
        points.append({lat + i * 0.0002, 8.0, startOffset + i * 10, startDistance + i * 22.239, 0});
    return points;
}

QByteArray lap(double startOffset, double duration, double distance, const QList<Point> &points,
               const QByteArray &extra = {})
{
    QByteArray xml = "<Lap StartTime=\"" + timeText(startOffset) + "\"><TotalTimeSeconds>" + QByteArray::number(duration)
                     + "</TotalTimeSeconds><DistanceMeters>" + QByteArray::number(distance) + "</DistanceMeters>" + extra
                     + "<Track>";
    for (const Point &p : points)
        xml += trackpoint(p);
    return xml + "</Track></Lap>";
}

const QByteArray Root = R"(<?xml version="1.0" encoding="UTF-8"?>
<TrainingCenterDatabase xmlns="http://www.garmin.com/xmlschemas/TrainingCenterDatabase/v2">)";

QByteArray activity(const QByteArray &laps, const QByteArray &sport = "Running", const QByteArray &values = {})
{
    return Root + "<Activities><Activity Sport=\"" + sport + "\"><Id>" + timeText(0) + "</Id>" + values + laps
           + "</Activity></Activities></TrainingCenterDatabase>";
}

QByteArray courseElement(const QByteArray &name, const QList<Point> &points)
{
    QByteArray xml = "<Course><Name>" + name + "</Name><Track>";
    for (const Point &p : points)
        xml += trackpoint(p);
    return xml + "</Track></Course>";
}

QByteArray courses(const QByteArray &elements)
{
    return Root + "<Courses>" + elements + "</Courses></TrainingCenterDatabase>";
}

// The first element of the name at any depth below the element.
platform::XMLElement firstElement(const platform::XMLElement &element, const QString &name)
{
    for (const auto &child : element.elementsForName(name))
        return child;
    for (const auto &child : element.children()) {
        if (child.kind() != platform::XMLNode::Kind::Element)
            continue;
        if (auto found = firstElement(child.toElement(), name); !found.isNull())
            return found;
    }
    return {};
}

std::shared_ptr<MRWorkoutPoint> workoutPoint(const std::shared_ptr<MRTrackPoint> &point)
{
    return std::dynamic_pointer_cast<MRWorkoutPoint>(point);
}

TEST(MRGPXExchangeTCXReading, AGarminActivityReadsWithItsLapsPointsAndValues)
{
    platform::Error error;
    const QByteArray data =
        platform::FileData::read(moraveltest::sourcePath(QStringLiteral("tests/Moravel/Converter/Data/garmin-activity.tcx")), &error);
    ASSERT_FALSE(data.isEmpty()) << error.localizedDescription().toStdString();
    const auto result = exchange().unarchiveElementsFromTCXWithData(data, &error);
    ASSERT_TRUE(result);
    EXPECT_TRUE(error.isNull());
    ASSERT_EQ(result->workouts.size(), 1);
    const auto &workout = result->workouts[0];
    EXPECT_EQ(workout->sportActivity(), SportActivityTools::SportKindRunning);
    // A Garmin activity has no name: the sport's name and a counter stand for it.
    EXPECT_TRUE(workout->name().startsWith(SportActivityTools::localizedNameForSportKind(SportActivityTools::SportKindRunning)))
        << workout->name().toStdString();
    ASSERT_EQ(workout->laps().size(), 2);
    const auto &first = workout->laps()[0];
    EXPECT_EQ(first->round(), 1u);
    EXPECT_EQ(workout->laps()[1]->round(), 2u);
    EXPECT_EQ(first->intensity(), MRWorkoutLap::IntensityActive);
    EXPECT_DOUBLE_EQ(first->calories(), 12);
    EXPECT_DOUBLE_EQ(first->maxSpeed(), 3.4);
    EXPECT_DOUBLE_EQ(first->maxHeartRate(), 149);
    EXPECT_DOUBLE_EQ(first->startTime(), secondsAt(1800));
    EXPECT_DOUBLE_EQ(workout->startTime(), secondsAt(1800));

    const auto points = workout->workoutPoints();
    ASSERT_EQ(points.size(), 12);
    const auto start = workoutPoint(points[0]);
    EXPECT_DOUBLE_EQ(start->latitude(), 47.3769);
    EXPECT_DOUBLE_EQ(start->longitude(), 8.5417);
    EXPECT_NEAR(start->altitude(), 408.4, 1e-4);
    EXPECT_EQ(start->heartRate(), 138u);
    EXPECT_DOUBLE_EQ(start->distance(), 0);
    // The extension values carry Garmin's "ns3" prefix and are read all the same.
    EXPECT_EQ(start->cadence(), 84u);
    EXPECT_EQ(start->power(), 210u);
    EXPECT_EQ(workoutPoint(points[1])->cadence(), 85u);
    EXPECT_EQ(workoutPoint(points[1])->power(), 211u);
    EXPECT_NEAR(workoutPoint(points[1])->speed(), 3.15, 1e-9);
    // Each point heads towards the next one.
    EXPECT_TRUE(start->hasCourse());

    ASSERT_EQ(result->routes.size(), 1);
    EXPECT_EQ(result->routes[0]->workout(), workout);
    ASSERT_EQ(result->lappoints.size(), 2);
    EXPECT_EQ(std::dynamic_pointer_cast<MRRoutePoint>(result->lappoints[1])->lap(), 2u);
}

TEST(MRGPXExchangeTCXReading, GPSBabelReadsTheSamePointsAndTimes)
{
    const QString path = moraveltest::sourcePath(QStringLiteral("tests/Moravel/Converter/Data/garmin-activity.tcx"));
    const auto result = exchange().unarchiveElementsFromTCXWithData(platform::FileData::read(path));
    ASSERT_TRUE(result);
    const auto points = result->workouts[0]->workoutPoints();
    const QString text = outputOf(QStringLiteral("gpsbabel"),
                                  {QStringLiteral("-t"), QStringLiteral("-i"), QStringLiteral("gtrnctr"), QStringLiteral("-f"),
                                   path, QStringLiteral("-o"), QStringLiteral("unicsv"), QStringLiteral("-F"), QStringLiteral("-")},
                                  QString());
    QStringList lines = text.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());
    lines.removeFirst(); // the column names
    ASSERT_EQ(lines.size(), points.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // No,Latitude,Longitude,Altitude,Heartrate,Power,Date,Time
        const QStringList columns = lines[i].split(u',');
        ASSERT_EQ(columns.size(), 8) << lines[i].toStdString();
        EXPECT_NEAR(points[i]->latitude(), columns[1].toDouble(), 1e-6);
        EXPECT_NEAR(points[i]->longitude(), columns[2].toDouble(), 1e-6);
        const QDateTime time(QDate::fromString(columns[6].trimmed(), QStringLiteral("yyyy/MM/dd")),
                             QTime::fromString(columns[7].trimmed(), QStringLiteral("HH:mm:ss")), QTimeZone::utc());
        ASSERT_TRUE(time.isValid()) << lines[i].toStdString();
        EXPECT_DOUBLE_EQ(points[i]->time(), double(time.toSecsSinceEpoch()) - 978307200.0);
    }
}

TEST(MRGPXExchangeTCXReading, TheElementReadersReadAsTheFileReaderDoes)
{
    const QByteArray data =
        platform::FileData::read(moraveltest::sourcePath(QStringLiteral("tests/Moravel/Converter/Data/garmin-activity.tcx")));
    const auto document = platform::XMLDocument::fromData(data);
    const auto fromElements = exchange().unarchiveFromTCXActivities({firstElement(document.rootElement(), QStringLiteral("Activity"))});
    const auto fromFile = exchange().unarchiveElementsFromTCXWithData(data);
    ASSERT_TRUE(fromElements);
    ASSERT_TRUE(fromFile);
    ASSERT_EQ(fromElements->workouts.size(), 1);
    EXPECT_EQ(fromElements->workouts[0]->laps().size(), fromFile->workouts[0]->laps().size());
    EXPECT_EQ(fromElements->workouts[0]->workoutPoints().size(), fromFile->workouts[0]->workoutPoints().size());
    EXPECT_DOUBLE_EQ(fromElements->workouts[0]->distance(), fromFile->workouts[0]->distance());

    const auto courseDocument = platform::XMLDocument::fromData(courses(courseElement("A", walk(8, 0))));
    const auto course = exchange().unarchiveFromTCXCourses({firstElement(courseDocument.rootElement(), QStringLiteral("Course"))});
    ASSERT_TRUE(course);
    EXPECT_EQ(course->workouts[0]->workoutPoints().size(), 8);
    EXPECT_FALSE(exchange().unarchiveFromTCXCourses({}));
}

TEST(MRGPXExchangeTCXReading, LapsMoreThanTwelveHoursApartMakeTwoWorkouts)
{
    const QByteArray diary = "<Diary>felt fine</Diary><Name>Morning</Name>";
    const auto twoLaps = [&](double gap) {
        return activity(lap(0, 90, 200, walk(10, 0)) + lap(gap, 90, 200, walk(10, gap, 300, 47.1)), "Running", diary);
    };
    const auto apart = exchange().unarchiveElementsFromTCXWithData(twoLaps(43201));
    ASSERT_TRUE(apart);
    ASSERT_EQ(apart->workouts.size(), 2);
    const auto &first = apart->workouts[0];
    const auto &second = apart->workouts[1];
    EXPECT_EQ(first->name(), QStringLiteral("Morning"));
    EXPECT_EQ(first->sportActivity(), SportActivityTools::SportKindRunning);
    EXPECT_EQ(first->propertyForKey(QStringLiteral("diary")).toString(), QStringLiteral("felt fine"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Running\\d{3}$")).match(second->name()).hasMatch())
        << second->name().toStdString();
    EXPECT_EQ(second->sportActivity(), 0u);
    EXPECT_FALSE(second->propertyForKey(QStringLiteral("diary")).isValid());
    ASSERT_EQ(second->laps().size(), 1);
    EXPECT_EQ(second->laps()[0]->round(), 2u);
    EXPECT_DOUBLE_EQ(second->startTime(), secondsAt(43201));

    const auto together = exchange().unarchiveElementsFromTCXWithData(twoLaps(43200));
    ASSERT_TRUE(together);
    ASSERT_EQ(together->workouts.size(), 1);
    EXPECT_EQ(together->workouts[0]->laps().size(), 2);
}

TEST(MRGPXExchangeTCXReading, OnlyShortLapsStayResting)
{
    const QByteArray resting = "<Intensity>Resting</Intensity>";
    const auto result = exchange().unarchiveElementsFromTCXWithData(
        activity(lap(0, 90, 150, walk(10, 0), resting) + lap(100, 90, 80, walk(10, 100, 250), resting)));
    ASSERT_TRUE(result);
    const auto &laps = result->workouts[0]->laps();
    ASSERT_EQ(laps.size(), 2);
    EXPECT_EQ(laps[0]->intensity(), MRWorkoutLap::IntensityActive);
    EXPECT_EQ(laps[1]->intensity(), MRWorkoutLap::IntensityResting);
}

TEST(MRGPXExchangeTCXReading, TheMajorityOfPointsDecidesBetweenLapsWithAndWithoutPositions)
{
    // The laps without positions carry times and distances, so they keep their points too.
    const auto unpositioned = [](int count, double startOffset, double startDistance) {
        QList<Point> points;
        for (int i = 0; i < count; ++i)
            points.append({0, 0, startOffset + i * 10, startDistance + i * 25, 0});
        return points;
    };
    struct Case
    {
        int positioned;
        int withoutPositions;
        bool positionedKept;
    };
    for (const Case &c : {Case{8, 8, false}, Case{9, 8, true}}) {
        const auto result = exchange().unarchiveElementsFromTCXWithData(
            activity(lap(0, 150, 200, walk(c.positioned, 0)) + lap(200, 150, 200, unpositioned(c.withoutPositions, 200, 1000))));
        ASSERT_TRUE(result) << c.positioned;
        const auto &laps = result->workouts[0]->laps();
        ASSERT_EQ(laps.size(), 1) << c.positioned;
        EXPECT_EQ(laps[0]->hasCoordinates(), c.positionedKept) << c.positioned;
        EXPECT_EQ(laps[0]->round(), c.positionedKept ? 1u : 2u);
        EXPECT_EQ(result->routes.isEmpty(), !c.positionedKept);
    }
}

TEST(MRGPXExchangeTCXReading, OnlyTheLastLapKeepsPointsOutsideItsWindow)
{
    // Both laps last 50 s but hold 90 s of points. The first one reaches to where the second
    // starts, at 70 s, and keeps its points from 0 to 60 s; the last keeps all.
    const auto result =
        exchange().unarchiveElementsFromTCXWithData(activity(lap(0, 50, 200, walk(10, 0)) + lap(70, 50, 200, walk(10, 100, 300, 47.1))));
    ASSERT_TRUE(result);
    const auto &laps = result->workouts[0]->laps();
    ASSERT_EQ(laps.size(), 2);
    EXPECT_EQ(laps[0]->workoutPoints().size(), 7);
    EXPECT_EQ(laps[1]->workoutPoints().size(), 10);

    // Without a later start to go by, a lap ends with its own time.
    const auto unstarted = exchange().unarchiveElementsFromTCXWithData(
        activity(lap(0, 50, 200, walk(10, 0)) + QByteArray(lap(100, 50, 200, walk(10, 100, 300, 47.1)))
                                                      .replace("StartTime=\"" + timeText(100) + "\"", "StartTime=\"no date\"")));
    ASSERT_TRUE(unstarted);
    ASSERT_EQ(unstarted->workouts[0]->laps().size(), 2);
    EXPECT_EQ(unstarted->workouts[0]->laps()[0]->workoutPoints().size(), 6);
}

TEST(MRGPXExchangeTCXReading, SportNamesAreComparedExactly)
{
    const struct
    {
        QByteArray sport;
        std::uint64_t kind;
    } cases[] = {{"Biking", SportActivityTools::SportKindBiking},
                 {"biking", SportActivityTools::SportKindOther},
                 {"Running", SportActivityTools::SportKindRunning},
                 {"Other", SportActivityTools::SportKindOther},
                 {"", SportActivityTools::SportKindOther}};
    for (const auto &c : cases) {
        const auto result = exchange().unarchiveElementsFromTCXWithData(activity(lap(0, 90, 200, walk(10, 0)), c.sport));
        ASSERT_TRUE(result) << c.sport.constData();
        EXPECT_EQ(result->workouts[0]->sportActivity(), c.kind) << c.sport.constData();
    }
}

TEST(MRGPXExchangeTCXReading, ActivityPropertiesAndLapExtensionsAreRead)
{
    const QByteArray values = "<Notes>windy</Notes><Equipment>shoes</Equipment><UnitType>metric</UnitType>"
                              "<Mood id=\"3\"/><WeatherCondition/><TemperatureCelsius>14.5</TemperatureCelsius>";
    // Unprefixed extension elements under a default namespace declaration are read.
    const QByteArray extensions = "<Cadence>80</Cadence><Extensions><LX xmlns=\"http://www.garmin.com/xmlschemas/ActivityExtension/v2\">"
                                  "<AvgSpeed>3.25</AvgSpeed><AvgRunCadence>86</AvgRunCadence><MaxRunCadence>92</MaxRunCadence>"
                                  "</LX></Extensions>";
    const auto result = exchange().unarchiveElementsFromTCXWithData(activity(lap(0, 90, 200, walk(10, 0), extensions), "Running", values));
    ASSERT_TRUE(result);
    const auto &workout = result->workouts[0];
    EXPECT_EQ(workout->propertyForKey(QStringLiteral("comment")).toString(), QStringLiteral("windy"));
    EXPECT_EQ(workout->propertyForKey(QStringLiteral("equipment")).toString(), QStringLiteral("shoes"));
    EXPECT_EQ(workout->propertyForKey(QStringLiteral("workoutType")).toString(), QStringLiteral("metric"));
    EXPECT_EQ(workout->propertyForKey(QStringLiteral("moodIndex")).toString(), QStringLiteral("3"));
    EXPECT_FALSE(workout->propertyForKey(QStringLiteral("weatherConditionIndex")).isValid());
    EXPECT_FALSE(workout->propertyForKey(QStringLiteral("diary")).isValid());
    EXPECT_DOUBLE_EQ(workout->avgTemperature(), 14.5);
    const auto &laps = workout->laps();
    EXPECT_DOUBLE_EQ(laps[0]->avgSpeed(), 3.25);
    EXPECT_DOUBLE_EQ(laps[0]->avgCadence(), 86);
    EXPECT_DOUBLE_EQ(laps[0]->maxCadence(), 92);
}

TEST(MRGPXExchangeTCXReading, SuccessiveCoursesCountTheirLapsInTwos)
{
    const QByteArray noTime = courseElement("No time", [] {
        QList<Point> points = walk(8, 0, 0, 46.0);
        for (Point &p : points)
            p.time = -1;
        return points;
    }());
    const auto result = exchange().unarchiveElementsFromTCXWithData(
        courses(noTime + courseElement("A", walk(8, 0)) + courseElement("Empty", {}) + courseElement("B", walk(8, 3600, 0, 47.1))
                + courseElement("C", walk(8, 7200, 0, 47.2))));
    ASSERT_TRUE(result);
    ASSERT_EQ(result->workouts.size(), 3);
    ASSERT_EQ(result->routes.size(), 3);
    EXPECT_TRUE(result->lappoints.isEmpty());
    const QList<std::uint64_t> expected{0, 2, 4};
    for (qsizetype i = 0; i < 3; ++i) {
        const auto &workout = result->workouts[i];
        EXPECT_EQ(workout->name(), QString(QChar(char16_t(u'A' + i))));
        EXPECT_EQ(workout->route(), result->routes[i]);
        const auto points = workout->workoutPoints();
        ASSERT_EQ(points.size(), 8);
        for (const auto &point : points)
            EXPECT_EQ(workoutPoint(point)->lap(), expected[i]);
        // The course's distances are measured along its positions.
        EXPECT_DOUBLE_EQ(points.first()->distance(), 0);
        EXPECT_NEAR(points.last()->distance(), 7 * 22.264, 0.05);
    }
}

TEST(MRGPXExchangeTCXReading, CoursePointsKeepNearTheirFirstTimeAndMoveOn)
{
    QList<Point> points = walk(8, 0);
    points[2].time = 43200 + 20; // twelve hours away
    points[3].lat = points[1].lat; // no step from the point kept before it
    points[3].time = 30;
    const auto result = exchange().unarchiveElementsFromTCXWithData(courses(courseElement("Drift", points)));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->workouts[0]->workoutPoints().size(), 6);

    // Without positions a course keeps its first point only, which makes no workout.
    QList<Point> unpositioned = walk(8, 0);
    for (Point &p : unpositioned)
        p.lat = p.lon = 0;
    EXPECT_FALSE(exchange().unarchiveElementsFromTCXWithData(courses(courseElement("Blind", unpositioned))));
}

TEST(MRGPXExchangeTCXReading, CoursePointsThatCannotBeMeasuredAreSkipped)
{
    // A point on one zero coordinate, and a course whose positions begin after an
    // unpositioned first point: neither may stop the reading.
    QList<Point> points = walk(8, 0);
    points[3].lat = 0;
    const auto result = exchange().unarchiveElementsFromTCXWithData(courses(courseElement("Equator", points)));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->workouts[0]->workoutPoints().size(), 7);

    QList<Point> late = walk(8, 0);
    for (int i = 0; i < 5; ++i)
        late[i].lat = late[i].lon = 0;
    EXPECT_FALSE(exchange().unarchiveElementsFromTCXWithData(courses(courseElement("Late fix", late))));
}

TEST(MRGPXExchangeTCXReading, AFileWithActivitiesIsReadForItsActivitiesOnly)
{
    const QByteArray both = Root + "<Activities><Activity Sport=\"Running\"><Id>x</Id>" + lap(0, 10, 5, walk(2, 0))
                            + "</Activity></Activities><Courses>" + courseElement("A", walk(8, 0))
                            + "</Courses></TrainingCenterDatabase>";
    platform::Error error;
    EXPECT_FALSE(exchange().unarchiveElementsFromTCXWithData(both, &error));
    EXPECT_TRUE(error.isNull());
    EXPECT_FALSE(exchange().unarchiveElementsFromTCXWithData(Root + "<Folders/></TrainingCenterDatabase>"));
    EXPECT_FALSE(exchange().unarchiveElementsFromTCXWithData(QByteArray()));
}

TEST(MRGPXExchangeTCXReading, MalformedOrHostileInputGivesNoResultAndTheParsersError)
{
    platform::Error error;
    EXPECT_FALSE(exchange().unarchiveElementsFromTCXWithData("<TrainingCenterDatabase>\n<Activities>\n</TrainingCenterDatabase>", &error));
    EXPECT_TRUE(error.localizedDescription().startsWith(QStringLiteral("XML error at line 3:")))
        << error.localizedDescription().toStdString();

    // The name is built of entities that would expand to gigabytes: it reads as nothing.
    QByteArray bomb = "<?xml version=\"1.0\"?>\n<!DOCTYPE TrainingCenterDatabase [\n<!ENTITY a0 \"lol\">\n";
    for (int i = 1; i < 10; ++i)
        bomb += QStringLiteral("<!ENTITY a%1 \"&a%2;&a%2;&a%2;&a%2;&a%2;&a%2;&a%2;&a%2;&a%2;&a%2;\">\n").arg(i).arg(i - 1).toUtf8();
    bomb += "]>\n<TrainingCenterDatabase><Courses><Course><Name>&a9;</Name></Course></Courses></TrainingCenterDatabase>";
    error = {};
    EXPECT_FALSE(exchange().unarchiveElementsFromTCXWithData(bomb, &error));
}

TEST(MRGPXExchangeTCXReading, TheFuzzersSavedInputsReadWithoutFailing)
{
    const QDir corpus(moraveltest::sourcePath(QStringLiteral("fuzz/corpus/TCXReader")));
    const QFileInfoList files = corpus.entryInfoList(QDir::Files);
    ASSERT_FALSE(files.isEmpty()) << corpus.absolutePath().toStdString();
    for (const QFileInfo &file : files) {
        platform::Error error;
        const auto result = exchange().unarchiveElementsFromTCXWithData(platform::FileData::read(file.filePath()), &error);
        if (result) {
            EXPECT_FALSE(result->isEmpty()) << file.fileName().toStdString();
            EXPECT_TRUE(error.isNull()) << file.fileName().toStdString();
        }
    }
}

// ---- Points of one lap ----

platform::XMLElement lapNode(const platform::XMLDocument &document)
{
    return firstElement(document.rootElement(), QStringLiteral("Lap"));
}

TEST(MRGPXExchangeTCXReading, AThirdOfPositionedPointsIsNotEnough)
{
    struct Case
    {
        int positioned;
        qsizetype points;
        bool positions;
    };
    for (const Case &c : {Case{4, 4, true}, Case{3, 9, false}}) {
        QList<Point> points = walk(9, 0);
        for (int i = c.positioned; i < 9; ++i)
            points[i].lat = points[i].lon = 0;
        const auto document = platform::XMLDocument::fromData(activity(lap(0, 90, 200, points)));
        const auto kept = exchange().unarchiveWorkoutPointsFromActivitiesTCXForLapNode(lapNode(document), nullptr);
        ASSERT_EQ(kept.size(), c.points) << c.positioned;
        for (const auto &point : kept)
            EXPECT_EQ(point->hasCoordinates(), c.positions) << c.positioned;
        EXPECT_DOUBLE_EQ(kept.first()->distance(), 0);
    }
}

TEST(MRGPXExchangeTCXReading, TheLeadingRunWithoutDistanceMergesIntoItsFirstPoint)
{
    QList<Point> points = walk(9, 0);
    points[0].distance = points[1].distance = points[2].distance = -1;
    const auto document = platform::XMLDocument::fromData(activity(lap(0, 90, 200, points)));
    const auto kept = exchange().unarchiveWorkoutPointsFromActivitiesTCXForLapNode(lapNode(document), nullptr);
    ASSERT_EQ(kept.size(), 7);
    EXPECT_DOUBLE_EQ(kept[0]->latitude(), points[2].lat);
    EXPECT_DOUBLE_EQ(kept[0]->time(), secondsAt(0));
    EXPECT_DOUBLE_EQ(kept[1]->latitude(), points[3].lat);
}

TEST(MRGPXExchangeTCXReading, ActivityPointsAreCleanedStepByStep)
{
    QList<Point> points = walk(9, 0);
    points[2].time = 10.5;            // less than a second after its predecessor
    points[4].lat = points[4].lon = 0; // no position: its heart rate goes on
    points[4].heartRate = 150;
    points[6].distance = 50000000;    // farther than around the earth
    const auto document = platform::XMLDocument::fromData(activity(lap(0, 90, 200, points)));
    const auto kept = exchange().unarchiveWorkoutPointsFromActivitiesTCXForLapNode(lapNode(document), nullptr);
    ASSERT_EQ(kept.size(), 6);
    EXPECT_EQ(workoutPoint(kept[3])->heartRate(), 150u);
    EXPECT_DOUBLE_EQ(kept[3]->latitude(), points[5].lat);
    for (qsizetype i = 1; i < kept.size(); ++i)
        EXPECT_GT(kept[i]->distance(), kept[i - 1]->distance());

    // A heart rate written without "Value" is read too.
    const QByteArray bare = activity(lap(0, 90, 200, walk(4, 0)).replace("</DistanceMeters></Trackpoint>",
                                                                          "</DistanceMeters><HeartRateBpm>133</HeartRateBpm></Trackpoint>"));
    const auto withBare =
        exchange().unarchiveWorkoutPointsFromActivitiesTCXForLapNode(lapNode(platform::XMLDocument::fromData(bare)), nullptr);
    ASSERT_FALSE(withBare.isEmpty());
    EXPECT_EQ(workoutPoint(withBare[0])->heartRate(), 133u);
}

TEST(MRGPXExchangeTCXReading, ADistanceThatDoesNotGrowIsDropped)
{
    // Trusted distances without times, after a point handed in further along: the points
    // that lie behind it are dropped instead of stopping the reading.
    QList<Point> points = walk(3, 0, 0, 47.1);
    points[0].distance = 100;
    points[1].distance = 600;
    points[2].distance = 700;
    for (Point &p : points)
        p.time = -1;
    GeoPoint last = HVZeroGeoPoint;
    last.lat = 47.0;
    last.lon = 8.0;
    last.time = -10;
    last.distance = 500;
    const auto document = platform::XMLDocument::fromData(activity(lap(0, 90, 200, points)));
    const auto kept = exchange().unarchiveWorkoutPointsFromActivitiesTCXForLapNode(
        lapNode(document), MRWorkoutPoint::workoutPointWithGeoPoint(last));
    ASSERT_EQ(kept.size(), 1);
    EXPECT_DOUBLE_EQ(kept[0]->distance(), 600);
}

TEST(MRGPXExchangeTCXReading, NumbersThatAreNoValuesReadAsNothing)
{
    // A distance beyond the doubles, and negative counts that would wrap around as unsigned
    // numbers.
    QByteArray data = activity(lap(0, 90, 200, walk(10, 0)));
    data.replace("<DistanceMeters>88.956</DistanceMeters>", "<DistanceMeters>-1e999</DistanceMeters><HeartRateBpm><Value>-5</Value></HeartRateBpm>"
                                                           "<Cadence>-3</Cadence>");
    data.replace("<LatitudeDegrees>47.0010000</LatitudeDegrees>", "<LatitudeDegrees>nan</LatitudeDegrees>");
    const auto result = exchange().unarchiveElementsFromTCXWithData(data);
    ASSERT_TRUE(result);
    // The point without a readable distance and the one without a latitude are dropped.
    const auto points = result->workouts[0]->workoutPoints();
    ASSERT_EQ(points.size(), 8);
    for (const auto &point : points) {
        EXPECT_TRUE(std::isfinite(point->distance()));
        EXPECT_LT(workoutPoint(point)->heartRate(), 1000u);
        EXPECT_LT(workoutPoint(point)->cadence(), 1000u);
    }
    EXPECT_TRUE(std::isfinite(result->workouts[0]->distance()));

    MRWorkoutCollection collection;
    collection.numLaps = 1;
    collection.distanceMeters = std::nan("");
    EXPECT_FALSE(exchange().workoutForWorkoutCollection(collection));
}

TEST(MRGPXExchangeTCXReading, ValuesReadTheSameWithWhiteSpaceAroundThem)
{
    // White space of any kind around a value is no part of it, a leading "+" is none either,
    // and a letter beyond ASCII before the digits leaves no number.
    QList<Point> points = walk(10, 0);
    for (Point &point : points)
        point.heartRate = 140;
    const QByteArray plain = activity(lap(0, 90, 200, points));
    QByteArray padded = plain;
    padded.replace("<LatitudeDegrees>", "<LatitudeDegrees>\u00a0 ")
        .replace("</LongitudeDegrees>", "\u3000</LongitudeDegrees>")
        .replace("<DistanceMeters>", "<DistanceMeters>\n\t")
        .replace("<Value>", "<Value>\u2003+")
        .replace("<Time>", "<Time>\u00a0")
        .replace("</Trackpoint>", "<Cadence>\u00e990</Cadence></Trackpoint>");
    const auto expected = exchange().unarchiveElementsFromTCXWithData(plain);
    const auto read = exchange().unarchiveElementsFromTCXWithData(padded);
    ASSERT_TRUE(expected);
    ASSERT_TRUE(read);
    const auto expectedPoints = expected->workouts[0]->workoutPoints();
    const auto readPoints = read->workouts[0]->workoutPoints();
    ASSERT_EQ(readPoints.size(), 10);
    ASSERT_EQ(readPoints.size(), expectedPoints.size());
    for (qsizetype i = 0; i < readPoints.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(readPoints[i]->geoPosition().lat, expectedPoints[i]->geoPosition().lat);
        EXPECT_EQ(readPoints[i]->geoPosition().lon, expectedPoints[i]->geoPosition().lon);
        EXPECT_EQ(readPoints[i]->time(), expectedPoints[i]->time());
        EXPECT_EQ(readPoints[i]->distance(), expectedPoints[i]->distance());
        EXPECT_EQ(workoutPoint(readPoints[i])->heartRate(), 140u);
        EXPECT_EQ(workoutPoint(readPoints[i])->cadence(), 0u);
    }
    EXPECT_EQ(read->workouts[0]->distance(), expected->workouts[0]->distance());
}

// ---- Lap collections ----

MRTrack::TrackPoints pointsCovering(double metres)
{
    MRTrack::TrackPoints points;
    for (int i = 0; i < 2; ++i) {
        GeoPoint position = HVZeroGeoPoint;
        position.lat = 47 + i * metres / 111194.93; // metres along a meridian
        position.lon = 8;
        position.time = 1000 + i * 100;
        points.append(MRWorkoutPoint::workoutPointWithGeoPoint(position));
    }
    return points;
}

TEST(MRGPXExchangeTCXReading, ACollectionMakesAWorkoutFromAHundredMetres)
{
    for (const double metres : {99.0, 100.5}) {
        MRWorkoutCollection collection;
        collection.numLaps = 3;
        collection.sumAvgHeartRateBpm = 450;
        collection.name = QStringLiteral("Loop");
        collection.workoutPoints = pointsCovering(metres);
        const auto workout = exchange().workoutForWorkoutCollection(collection);
        EXPECT_EQ(workout != nullptr, metres >= 100) << metres;
        if (!workout)
            continue;
        EXPECT_DOUBLE_EQ(collection.avgHeartRateBpm, 150);
        EXPECT_DOUBLE_EQ(workout->avgHeartRate(), 150);
        EXPECT_EQ(workout->name(), QStringLiteral("Loop"));
        EXPECT_FALSE(workout->identifier().isEmpty());
        ASSERT_TRUE(workout->route());
        EXPECT_EQ(std::dynamic_pointer_cast<MRRoute>(workout->route())->workout(), workout);
    }

    MRWorkoutCollection noLaps;
    noLaps.workoutPoints = pointsCovering(500);
    EXPECT_FALSE(exchange().workoutForWorkoutCollection(noLaps));

    // Without points the totals make the workout, at time 0, and without a route.
    MRWorkoutCollection totals;
    totals.numLaps = 1;
    totals.distanceMeters = 5000;
    totals.totalTimeSeconds = 1800;
    const auto workout = exchange().workoutForWorkoutCollection(totals);
    ASSERT_TRUE(workout);
    EXPECT_DOUBLE_EQ(workout->startTime(), 0);
    EXPECT_DOUBLE_EQ(workout->distance(), 5000);
    EXPECT_DOUBLE_EQ(workout->duration(), 1800);
    EXPECT_FALSE(workout->route());
}

TEST(MRGPXExchangeTCXReading, ASplitCollectionStartsAfterTheLapsCounted)
{
    MRWorkoutCollection collection;
    collection.name = QStringLiteral("Loop");
    collection.firstLap = 1;
    collection.numLaps = 3;
    collection.previousLapDate = platform::Date(1000);
    collection.workoutPoints = pointsCovering(500);
    collection.distanceMeters = 500;
    MRWorkoutCollection next = exchange().splitWorkoutCollection(collection);
    EXPECT_EQ(next.name, QStringLiteral("Loop"));
    EXPECT_EQ(next.firstLap, 4u);
    EXPECT_EQ(next.numLaps, 1u);
    EXPECT_FALSE(next.previousLapDate);
    EXPECT_TRUE(next.workoutPoints.isEmpty());
    EXPECT_DOUBLE_EQ(next.distanceMeters, 0);
    EXPECT_EQ(collection.numLaps, 3u);
    next.numLaps += 1;
    EXPECT_EQ(next.currentLapNumber(), 5u);
}

} // namespace tcxreadingtests
