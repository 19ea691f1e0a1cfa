// GPX activity files of a phone fitness application (extensions under the prefix "abvio").

#include "MRGPXActivityReader.h"
#include "MRGPXExchange.h"
#include "MRRoute.h"
#include "MRWorkout.h"
#include "MRWorkoutLap.h"
#include "MRWorkoutPoint.h"
#include "SportActivityTools.h"

#include "Date+ISO8601.h"

#include "Platform/XML/XMLStreamReader.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace activitytest {

MRGPXExchange &converter()
{
    return MRGPXExchange::sharedInstance();
}

// 2024-05-01T10:00:00Z in seconds since the reference date.
const double Start = platform::Date::fromDateTime(QDateTime(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC))
                         .timeIntervalSinceReferenceDate();

// A "trkseg" of points every 10 s and 0.0005° (about 56 m) north from the point of that index
// on, with a heart rate, as the application writes them.
QByteArray segment(int first, int count)
{
    QByteArray out = "  <trkseg>\n";
    for (int i = first; i < first + count; ++i)
        out += QStringLiteral("   <trkpt lat=\"%1\" lon=\"-122.4194\"><ele>%2</ele><time>%3</time><extensions>"
                              "<gpxtpx:TrackPointExtension><gpxtpx:hr>%4</gpxtpx:hr></gpxtpx:TrackPointExtension>"
                              "</extensions></trkpt>\n")
                   .arg(37.7749 + 0.0005 * i, 0, 'f', 7)
                   .arg(12.5 + i)
                   .arg(ISO8601::stringForUTCWithFormatISO8601(platform::Date(Start + 10.0 * i)))
                   .arg(120 + i)
                   .toUtf8();
    return out + "  </trkseg>\n";
}

QByteArray segments(const QList<int> &counts)
{
    QByteArray out;
    int first = 0;
    for (int count : counts) {
        out += segment(first, count);
        first += count;
    }
    return out;
}

// The application's values sit two levels below "extensions".
QByteArray abvioExtensions(const QByteArray &activityName = "Cycle", const QByteArray &calories = "456")
{
    return "<extensions>\n <abvio:abvio>\n  <abvio:xmlVersion>5</abvio:xmlVersion>\n"
           "  <abvio:activityName>" + activityName + "</abvio:activityName>\n"
           "  <abvio:routeName>Bay loop</abvio:routeName>\n"
           "  <abvio:runTime>1234.5</abvio:runTime>\n  <abvio:stoppedTime>65.0</abvio:stoppedTime>\n"
           "  <abvio:calories>" + calories + "</abvio:calories>\n  <abvio:maxSpeed>12.25</abvio:maxSpeed>\n"
           " </abvio:abvio>\n</extensions>\n";
}

QByteArray activity(const QByteArray &trackChildren, const QByteArray &extensions = abvioExtensions())
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<gpx version=\"1.1\" creator=\"Fitness app - http://www.abvio.com\" "
           "xmlns=\"http://www.topografix.com/GPX/1/1\" xmlns:abvio=\"http://www.abvio.com/xmlschemas/1\" "
           "xmlns:gpxtpx=\"http://www.garmin.com/xmlschemas/TrackPointExtension/v1\">\n"
           "<metadata><name>Morning ride</name></metadata>\n<trk>\n" + trackChildren + "</trk>\n"
           + extensions + "</gpx>\n";
}

TEST(MRGPXExchangeActivities, AnActivityIsOneWorkoutWithALapPerSegment)
{
    const auto result = converter().unarchiveElementsFromGPXActivitiesWithData(
        activity("  <name>Morning ride</name>\n  <type>Cycle</type>\n" + segments({5, 4})));
    ASSERT_TRUE(result);
    ASSERT_EQ(result->workouts.size(), 1);
    const auto &workout = result->workouts[0];
    EXPECT_EQ(workout->name(), QStringLiteral("Morning ride"));
    EXPECT_EQ(workout->sportActivity(), SportActivityTools::SportKindBiking);
    EXPECT_DOUBLE_EQ(workout->movingDuration(), 1234.5);
    // The application's total stays, shared by the laps by duration.
    EXPECT_NEAR(workout->calories(), 456, 1e-9);
    EXPECT_NEAR(workout->laps()[0]->calories(), 456.0 * 40 / 70, 1e-9);
    EXPECT_DOUBLE_EQ(workout->maxSpeed(), 12.25);
    EXPECT_DOUBLE_EQ(workout->startTime(), Start);
    EXPECT_EQ(workout->workoutPoints().size(), 9);

    ASSERT_EQ(workout->laps().size(), 2);
    const auto &second = workout->laps()[1];
    EXPECT_EQ(workout->laps()[0]->round(), 1u);
    EXPECT_EQ(second->round(), 2u);
    EXPECT_DOUBLE_EQ(second->startTime(), Start + 50);
    EXPECT_DOUBLE_EQ(second->duration(), 30);
    EXPECT_EQ(second->workoutPoints().size(), 4);
    // The second lap's distances go on from where the first lap ended.
    EXPECT_NEAR(second->startDistance(), 4 * 55.6, 1);
    EXPECT_NEAR(second->workoutPoints().first()->distance(), second->startDistance(), 1e-9);
    EXPECT_NEAR(workout->workoutPoints().first()->altitude(), 12.5, 1e-6);
    const auto *sample = dynamic_cast<const MRWorkoutPoint *>(workout->workoutPoints().last().get());
    ASSERT_TRUE(sample);
    EXPECT_NEAR(sample->latitude(), 37.7749 + 0.0005 * 8, 1e-9);
    EXPECT_EQ(sample->heartRate(), 128u);

    ASSERT_EQ(result->routes.size(), 1);
    EXPECT_EQ(result->routes[0]->workout(), workout);
    ASSERT_EQ(result->lappoints.size(), 2);
    EXPECT_DOUBLE_EQ(result->lappoints[1]->time(), Start + 50);
    EXPECT_TRUE(result->waypoints.isEmpty());
}

TEST(MRGPXExchangeActivities, TheSportComesFromTheTrackTypeElseFromTheExtensions)
{
    struct Case
    {
        QByteArray type; // no "type" element when null
        QByteArray activityName;
        unsigned sport;
    };
    const QList<Case> cases = {
        {"Cycle", "Run", SportActivityTools::SportKindBiking},
        {{}, "Run", SportActivityTools::SportKindRunning},
        {{}, "Cycle", SportActivityTools::SportKindBiking},
        {"Run", "Cycle", SportActivityTools::SportKindRunning},
        // An empty "type" is there: it names no sport, and the application's name is not asked.
        {"", "Run", SportActivityTools::SportKindOther},
        {"run", "Run", SportActivityTools::SportKindOther},
        {"Walk", "Run", SportActivityTools::SportKindOther},
        {{}, "Skate", SportActivityTools::SportKindOther},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type.toStdString() + " / " + c.activityName.toStdString());
        const QByteArray type = c.type.isNull() ? QByteArray() : "<type>" + c.type + "</type>";
        const auto result = converter().unarchiveElementsFromGPXActivitiesWithData(
            activity("<name>Tour</name>" + type + segments({6}), abvioExtensions(c.activityName)));
        ASSERT_TRUE(result);
        EXPECT_EQ(result->workouts[0]->sportActivity(), c.sport);
    }
}

TEST(MRGPXExchangeActivities, AnActivityWithoutNameIsNamedAfterItsSport)
{
    const auto result = converter().unarchiveElementsFromGPXActivitiesWithData(
        activity(segments({6}), abvioExtensions("Run")));
    ASSERT_TRUE(result);
    const QString prefix = SportActivityTools::localizedNameForSportKind(SportActivityTools::SportKindRunning);
    ASSERT_FALSE(prefix.isEmpty());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^%1\\d{3,}$").arg(QRegularExpression::escape(prefix)))
                    .match(result->workouts[0]->name())
                    .hasMatch())
        << result->workouts[0]->name().toStdString();
}

TEST(MRGPXExchangeActivities, SegmentsWithoutLapsTakeNoLapNumber)
{
    // A segment without points is passed over; one of a single point makes a lap of no
    // duration, which holds too few points to stay.
    for (const QList<int> &counts : {QList<int>{5, 0, 5}, QList<int>{5, 1, 5}}) {
        SCOPED_TRACE(counts[1]);
        const auto result =
            converter().unarchiveElementsFromGPXActivitiesWithData(activity("<type>Run</type>" + segments(counts)));
        ASSERT_TRUE(result);
        const auto &laps = result->workouts[0]->laps();
        ASSERT_EQ(laps.size(), 2);
        EXPECT_EQ(laps[0]->round(), 1u);
        EXPECT_EQ(laps[1]->round(), 2u);
        EXPECT_EQ(laps[1]->workoutPoints().size(), 5);
        EXPECT_EQ(result->lappoints.size(), 2);
    }
}

TEST(MRGPXActivityReader, OnlyTheSegmentsOwnPointsAreSamples)
{
    // Points elsewhere are no samples of the recording: one below another element of a
    // segment, a route point and a point of the track itself, one of a route's segment.
    QByteArray track = "<name>Ride</name>" + segments({3, 0, 2});
    track.replace("  </trkseg>\n  <trkseg>", "<other><trkpt lat=\"1\" lon=\"1\"/></other></trkseg><trkseg>");
    track += "<rtept lat=\"2\" lon=\"2\"/><trkpt lat=\"3\" lon=\"3\"/>";
    const QByteArray route = "<rte><name>Route</name><type>Walk</type><trkseg><trkpt lat=\"4\" lon=\"4\"/></trkseg></rte>";
    platform::XMLStreamReader events(activity(track, route + abvioExtensions()));
    MRGPXActivityReader reader(events);
    ASSERT_TRUE(reader.read());
    EXPECT_TRUE(reader.isGPX);
    EXPECT_EQ(reader.trackName, QStringLiteral("Ride"));
    EXPECT_FALSE(reader.trackType);
    EXPECT_EQ(reader.activityName, QStringLiteral("Cycle"));
    ASSERT_EQ(reader.segments.size(), 2);
    EXPECT_EQ(reader.segments[0].size(), 3);
    EXPECT_EQ(reader.segments[1].size(), 2);
    for (const auto &segment : reader.segments)
        for (const auto &point : segment)
            EXPECT_DOUBLE_EQ(point->longitude(), -122.4194);
}

TEST(MRGPXExchangeActivities, UnmeasuredValuesStayUnset)
{
    const auto result = converter().unarchiveElementsFromGPXActivitiesWithData(
        activity("<type>Run</type>" + segments({6}), abvioExtensions("Run", "0.000001")));
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->workouts[0]->hasCalories());
}

TEST(MRGPXExchangeActivities, OtherFilesAreNotActivities)
{
    const QByteArray track = "<type>Run</type>" + segments({6});
    struct Case
    {
        const char *what;
        QByteArray data;
    };
    QByteArray notUtf8 = activity(track);
    notUtf8.replace("Fitness app", "Fitness \xff\xfe");
    const QList<Case> cases = {
        {"no bytes", QByteArray()},
        {"another program's GPX", activity(track, "<extensions><other>1</other></extensions>")},
        {"two tracks", activity(track + "</trk><trk>" + track)},
        {"a second track in the extensions",
         activity(track, abvioExtensions().replace("</abvio:abvio>", "<trk/></abvio:abvio>"))},
        {"no track", QByteArray(activity(track)).replace("<trk>", "<rte>").replace("</trk>", "</rte>")},
        {"not UTF-8", notUtf8},
        {"not GPX", QByteArray(activity(track)).replace("<gpx ", "<kml ").replace("</gpx>", "</kml>")},
        {"one point", activity("<type>Run</type>" + segments({1}))},
        {"no points", activity("<type>Run</type>" + segments({0, 0}))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        platform::Error error;
        EXPECT_FALSE(converter().unarchiveElementsFromGPXActivitiesWithData(c.data, &error));
        EXPECT_TRUE(error.isNull());
    }
}

TEST(MRGPXExchangeActivities, AMalformedActivityGivesTheParsersLine)
{
    QByteArray data = activity("<type>Run</type>" + segments({6}));
    data.replace("</metadata>", "</metadat>");
    platform::Error error;
    EXPECT_FALSE(converter().unarchiveElementsFromGPXActivitiesWithData(data, &error));
    EXPECT_FALSE(error.isNull());
    EXPECT_TRUE(error.localizedDescription().contains(QStringLiteral("line 3"))) << error.localizedDescription().toStdString();
}

TEST(MRGPXExchangeActivities, TheRootElementOfAParsedDocumentReadsAsTheBytes)
{
    const QByteArray data = activity("<name>Ride</name><type>Cycle</type>" + segments({4, 4, 3}));
    const auto fromBytes = converter().unarchiveElementsFromGPXActivitiesWithData(data);
    const auto document = platform::XMLDocument::fromData(data);
    const auto fromElement = converter().unarchiveFromGPXActivity(document.rootElement());
    ASSERT_TRUE(fromBytes);
    ASSERT_TRUE(fromElement);
    const auto &a = fromBytes->workouts[0];
    const auto &b = fromElement->workouts[0];
    EXPECT_EQ(a->name(), b->name());
    EXPECT_EQ(a->sportActivity(), b->sportActivity());
    EXPECT_EQ(a->laps().size(), 3);
    EXPECT_EQ(b->laps().size(), 3);
    EXPECT_DOUBLE_EQ(a->distance(), b->distance());
    EXPECT_DOUBLE_EQ(a->calories(), b->calories());

    // The importer has recognised the file already: of several tracks the last one is read.
    const auto twoTracks = platform::XMLDocument::fromData(
        activity("<name>First</name>" + segments({4}) + "</trk><trk><name>Second</name>" + segments({5})));
    const auto last = converter().unarchiveFromGPXActivity(twoTracks.rootElement());
    ASSERT_TRUE(last);
    EXPECT_EQ(last->workouts[0]->name(), QStringLiteral("Second"));
    EXPECT_EQ(last->workouts[0]->workoutPoints().size(), 5);
    // Nothing of an earlier track stays with the last one.
    const auto unnamed = converter().unarchiveFromGPXActivity(
        platform::XMLDocument::fromData(activity("<name>First</name><type>Run</type>" + segments({4}) + "</trk><trk>"
                                                 + segments({5}), abvioExtensions("Cycle")))
            .rootElement());
    ASSERT_TRUE(unnamed);
    EXPECT_EQ(unnamed->workouts[0]->sportActivity(), SportActivityTools::SportKindBiking);
    EXPECT_NE(unnamed->workouts[0]->name(), QStringLiteral("First"));
    EXPECT_FALSE(converter().unarchiveFromGPXActivity(platform::XMLElement()));
}

} // namespace activitytest
