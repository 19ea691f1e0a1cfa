// The TCX parser both TCX readers share: where activities and courses stand, what a track point
// gives (last matches, missing against unreadable numbers, extensions under any prefix), the
// walk of one element of a parsed tree, and broken input.

#include "TCXParser.h"

#include "Platform/XML/XMLDocument.h"
#include "Platform/XML/XMLElement.h"
#include "Platform/XML/XMLStreamReader.h"

#include <gtest/gtest.h>

namespace TCXParserTests {

struct ParsedTCX
{
    bool wellFormed = false;
    TCXDocument document;
};

// The document is filled in place and returned whatever the result, so a test can look at what was
// read as well as at the success flag.
ParsedTCX parseTCXBytes(const QByteArray &bytes)
{
    platform::XMLStreamReader events(bytes);
    TCXParser parser(events);
    ParsedTCX parsed;
    parsed.wellFormed = parser.readDocument(parsed.document);
    return parsed;
}

// Wraps a fragment in a root with the usual default namespace and binds ns3, so that fragments can
// use plain names and ns3 names without declaring them.
QByteArray tcxDatabase(const QByteArray &inside)
{
    return "<TrainingCenterDatabase xmlns=\"http://www.garmin.com/xmlschemas/TrainingCenterDatabase/v2\" "
           "xmlns:ns3=\"http://www.garmin.com/xmlschemas/ActivityExtension/v2\">"
           + inside + "</TrainingCenterDatabase>";
}

// Activities and courses are collected wherever they stand; atSchemaPath records whether the path
// from the root was the expected one. A reader that is strict about the place can therefore filter
// without a second parse.
TEST(TCXParser, ActivitiesAndCoursesAnywhereKnowWhetherTheyStandWhereTheSchemaPutsThem)
{
    struct Case
    {
        const char *name;
        QByteArray document;
        // The length matters as much as the flags: an empty list means that nothing may be found,
        // {false} that one is found in the wrong place.
        QList<bool> activities; // atSchemaPath of each, in order
        QList<bool> courses;
    };
    // In the prefixed case both the prefix t and the default namespace are bound to the same name,
    // so "t:Activities" and plain "Activity" are steps of one path. Under the root "Export" the
    // same path is found but flagged false.
    const QList<Case> cases = {
        {"schema paths", tcxDatabase("<Activities><Activity/><Activity/></Activities><Courses><Course/></Courses>"),
         {true, true}, {true}},
        {"prefixed root", "<t:TrainingCenterDatabase xmlns:t=\"urn:tcx\" xmlns=\"urn:tcx\"><t:Activities><Activity/>"
                          "</t:Activities></t:TrainingCenterDatabase>",
         {true}, {}},
        {"elsewhere", tcxDatabase("<Activity/><Folders><Activities><Activity/></Activities></Folders>"
                                  "<Activities><Course/></Activities>"),
         {false, false}, {false}},
        {"other root", "<Export><Activities><Activity/></Activities></Export>", {false}, {}},
        {"root itself", "<Course/>", {}, {false}},
        // One inside another is part of the outer one.
        {"nested", tcxDatabase("<Activities><Activity><Lap><Activity/></Lap></Activity></Activities>"), {true}, {}},
        // Another namespace is no step.
        {"foreign", tcxDatabase("<Activities><o:Activity xmlns:o=\"urn:other\"/></Activities>"), {}, {}},
    };
    for (const Case &c : cases) {
        // Puts the name of the case into each failure message, since the comparisons below are the
        // same for all cases.
        SCOPED_TRACE(c.name);
        const ParsedTCX parsed = parseTCXBytes(c.document);
        ASSERT_TRUE(parsed.wellFormed);
        QList<bool> activities, courses;
        for (const TCXActivity &activity : parsed.document.activities)
            activities << activity.atSchemaPath;
        for (const TCXCourse &course : parsed.document.courses)
            courses << course.atSchemaPath;
        EXPECT_EQ(activities, c.activities);
        EXPECT_EQ(courses, c.courses);
    }
}

// The first point repeats elements and mixes whole, fractional and unreadable numbers; the second
// leaves values out or writes them in another form.
TEST(TCXParser, ATrackPointTellsMissingValuesFromUnreadableOnesAndReadsExtensionsUnderAnyPrefix)
{
    const QByteArray points =
        "<Trackpoint><Time>2024-05-18T07:00:00Z</Time><Time>2024-05-18T07:00:05Z</Time>"
        "<Position><LatitudeDegrees>47.5</LatitudeDegrees><LongitudeDegrees> 8.25 </LongitudeDegrees></Position>"
        "<AltitudeMeters>412.5</AltitudeMeters><AltitudeMeters>nan</AltitudeMeters>"
        "<DistanceMeters>0</DistanceMeters><Speed>3.5</Speed>"
        "<HeartRateBpm><Value>151.9</Value></HeartRateBpm><Cadence>88</Cadence>"
        "<Extensions><ns3:TPX><ns3:Speed>2.75</ns3:Speed><ns3:Watts>212.6</ns3:Watts></ns3:TPX></Extensions></Trackpoint>"
        "<Trackpoint><Time>18 May 2024</Time><HeartRateBpm>140</HeartRateBpm>"
        "<Extensions><TPX xmlns=\"urn:any\"><RunCadence>91</RunCadence></TPX></Extensions></Trackpoint>";
    const ParsedTCX parsed = parseTCXBytes(tcxDatabase(
        "<Activities><Activity Sport=\"Running\"><Id>  run  </Id><Lap StartTime=\" 2024-05-18T07:00:00Z \"><Track>" + points
        + "</Track></Lap></Activity></Activities>"));
    ASSERT_TRUE(parsed.wellFormed);
    ASSERT_EQ(parsed.document.activities.size(), 1);
    const TCXActivity &activity = parsed.document.activities.first();
    EXPECT_EQ(activity.sport, QStringLiteral("Running"));
    EXPECT_EQ(activity.identifier, QStringLiteral("run"));
    ASSERT_EQ(activity.laps.size(), 1);
    const TCXLap &lap = activity.laps.first();
    // The attribute stays as written; its time is read trimmed.
    EXPECT_EQ(lap.startTimeText, QStringLiteral(" 2024-05-18T07:00:00Z "));
    ASSERT_TRUE(lap.startTime);
    ASSERT_EQ(lap.trackpoints.size(), 2);

    const TCXTrackpoint &first = lap.trackpoints[0];
    EXPECT_EQ(first.latitude, 47.5);
    EXPECT_EQ(first.longitude, 8.25);
    // The last element counts, even when it is no number; a written 0 is a value.
    EXPECT_FALSE(first.altitude);
    EXPECT_EQ(first.distance, 0.0);
    ASSERT_TRUE(first.time);
    // Uses the second "Time" of the point, five seconds after the lap's start. With the first one
    // the difference would be 0.
    EXPECT_EQ(*first.time - *lap.startTime, 5.0);
    // The number at the start of the time's text, kept beside the parsed time: "2024-05-18T..."
    // gives 2024. The second point's "18 May 2024" gives 18 although it yields no time.
    EXPECT_EQ(first.timeNumber, 2024.0);
    // The "Speed" directly below the point and the one inside the extension are kept apart, so
    // neither overwrites the other.
    EXPECT_EQ(first.speedElement, 3.5);
    EXPECT_EQ(first.speed, 2.75);
    EXPECT_EQ(first.watts, 212.6);
    // Whole-number fields cut the fraction and do not round: 212.6 gives 212, and the heart rate
    // 151.9 gives 151.
    EXPECT_EQ(first.wattsInteger, 212);
    EXPECT_EQ(first.heartRate, 151);
    EXPECT_EQ(first.cadence, 88);

    const TCXTrackpoint &second = lap.trackpoints[1];
    EXPECT_FALSE(second.latitude);
    EXPECT_FALSE(second.longitude);
    EXPECT_FALSE(second.time);
    EXPECT_EQ(second.timeNumber, 18.0);
    EXPECT_FALSE(second.speed);
    EXPECT_FALSE(second.speedElement);
    // The heart rate comes from the "Value" child, which is absent here, and falls back to 0. The
    // 140 written directly in the element is available only in heartRateElement.
    EXPECT_EQ(second.heartRate, 0);
    EXPECT_EQ(second.heartRateElement, 140);
    // This extension has a namespace the root never mentions and is read all the same, unlike the
    // activity of a foreign namespace above.
    EXPECT_EQ(second.runCadence, 91);
}

// The same course is read once from a node of a parsed tree and once from the bytes, as both ways
// have to give equal values.
TEST(TCXParser, AnElementOfAParsedTreeReadsAsInTheBytes)
{
    const QByteArray bytes = tcxDatabase(
        "<Courses><Course><Name>Aare</Name><Track><Trackpoint><Position><LatitudeDegrees>46.9</LatitudeDegrees>"
        "<LongitudeDegrees>7.4</LongitudeDegrees></Position></Trackpoint></Track></Course></Courses>");
    const platform::XMLDocument document = platform::XMLDocument::fromData(bytes);
    ASSERT_FALSE(document.isNull());
    const QList<platform::XMLNode> courses = document.nodesForXPath(QStringLiteral("./TrainingCenterDatabase/Courses/Course"));
    ASSERT_EQ(courses.size(), 1);
    // The events start at the course itself, so the root's namespace declarations never pass
    // through this reader and have to be supplied to the parser separately.
    platform::XMLStreamReader events(courses.first());
    // The course's names are those its document's root declares.
    TCXParser parser(events, MRExchangeXMLNames::forElement(courses.first()));
    // The parser must stand on the course's start element before isElement and readCourse are
    // called.
    ASSERT_TRUE(parser.toFirstElement());
    EXPECT_TRUE(parser.isElement(u"Course"));
    const TCXCourse course = parser.readCourse();
    EXPECT_EQ(course.name, QStringLiteral("Aare"));
    ASSERT_EQ(course.trackpoints.size(), 1);
    EXPECT_EQ(course.trackpoints.first().latitude, 46.9);
    EXPECT_EQ(course.trackpoints.first().longitude, 7.4);

    const ParsedTCX streamed = parseTCXBytes(bytes);
    ASSERT_EQ(streamed.document.courses.size(), 1);
    EXPECT_EQ(streamed.document.courses.first().trackpoints.first().latitude, 46.9);
}

TEST(TCXParser, BrokenInputFailsAndInputWithoutElementsHasNone)
{
    // The input ends with elements still open.
    EXPECT_FALSE(parseTCXBytes(tcxDatabase("<Activities><Activity><Lap>")).wellFormed);
    // A second element after the root breaks the rule that an XML document has exactly one.
    EXPECT_FALSE(parseTCXBytes(tcxDatabase("<Activities><Activity/></Activities>") + "<trailing/>").wellFormed);
    const ParsedTCX empty = parseTCXBytes("<?xml version=\"1.0\"?>");
    // Lets a caller tell input without any element from a database that merely holds no
    // activities. The parse result itself is not checked for this input.
    EXPECT_FALSE(empty.document.hadElement);
    EXPECT_TRUE(empty.document.activities.isEmpty());
}

} // namespace TCXParserTests
