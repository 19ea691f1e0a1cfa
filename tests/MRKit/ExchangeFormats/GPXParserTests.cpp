// The one parser every GPX reader goes through: what it hands its delegate, and where the
// readers' options make it take more or less of a file.

#include "GPXParser.h"

#include "Platform/XML/XMLStreamReader.h"

#include <gtest/gtest.h>

#include <utility>

namespace gpxparsertest {

// What the parser told, a line per call, with the values that tell points apart.
class RecordingDelegate : public GPXParser::Delegate
{
public:
    // Lines about points inside a track or route are indented by two spaces, so a list reads as a
    // tree: "trk", "  segment first 3,4", "end T". Laps and metadata leave no line here; they are
    // looked up in their own fields.
    QStringList calls;
    QList<GPXParsedPoint> points;
    QList<GPXParsedTrack> tracks;
    QList<GPXParsedLap> laps;
    // Empty until the parser tells metadata, which separates a file without any from one whose
    // metadata is empty. A later call replaces the earlier value.
    std::optional<GPXParsedMetadata> metadata;

    void parserFoundWayPoint(const GPXParsedPoint &point) override
    {
        calls << QStringLiteral("wpt ") + pointText(point);
        points << point;
    }
    void parserBeganTrack(bool isRoute) override { calls << (isRoute ? QStringLiteral("rte") : QStringLiteral("trk")); }
    void parserFoundTrackPoint(const GPXParsedPoint &point, GPXPointPlace place, bool firstOfSegment) override
    {
        // Indexed by the numeric value of the place, so the names must stay in the order of the
        // GPXPointPlace enumerators, and a new enumerator needs its name added here.
        static const char *const places[] = {"segment", "nested", "route", "data"};
        calls << QStringLiteral("  %1%2 %3")
                     .arg(QLatin1String(places[int(place)]), firstOfSegment ? QStringLiteral(" first") : QString(),
                          pointText(point));
        points << point;
    }
    void parserEndedTrack(const GPXParsedTrack &track) override
    {
        // Written when the element closes, because the name may stand anywhere among the track's
        // children and is settled only then. A route ends through this call as well.
        calls << QStringLiteral("end ") + track.name;
        tracks << track;
    }
    void parserFoundLap(const GPXParsedLap &lap) override { laps << lap; }
    void parserFoundMetadata(const GPXParsedMetadata &found) override { metadata = found; }

    // A coordinate without a value prints as "-", so a point with only a longitude of 8 gives
    // "-,8". QString::number keeps six significant digits by default, enough for the whole numbers
    // in the call lists; tests of exact values compare the points themselves.
    static QString pointText(const GPXParsedPoint &point)
    {
        const auto number = [](const std::optional<double> &value) {
            return value ? QString::number(*value) : QStringLiteral("-");
        };
        return number(point.latitude) + u',' + number(point.longitude);
    }
};

struct Parsed
{
    bool wellFormed = false;
    bool isGPX = false;
    RecordingDelegate told;
};

// Runs one parse from bytes to recorded calls. The parser writes into the delegate inside the
// result while it runs and is gone before the caller looks at it, so each call starts with an
// empty record.
Parsed parsedGPX(const QByteArray &data, GPXParser::Options options = {})
{
    Parsed parsed;
    platform::XMLStreamReader reader(data);
    GPXParser parser(reader, parsed.told, options);
    parsed.wellFormed = parser.parseDocument();
    // Asked after the parse, since the answer depends on the root element having been read.
    parsed.isGPX = parser.isGPX();
    return parsed;
}

GPXParser::Options nestedPoints()
{
    GPXParser::Options options;
    options.searchesNestedPoints = true;
    return options;
}

GPXParser::Options withoutNamespace()
{
    GPXParser::Options options;
    options.acceptsElementsWithoutNamespace = true;
    return options;
}

// Points in the places the format puts them, and where some files put them besides.
const QByteArray PlacedPoints = "<gpx xmlns='http://www.topografix.com/GPX/1/1' xmlns:gpxdata='http://www.cluetrust.com/XML/GPXDATA/1/0'>"
                                "<wpt lat='1' lon='2'/>"
                                "<trk><name>T</name>"
                                "<trkseg><trkpt lat='3' lon='4'/><trkpt lat='5' lon='6'/>"
                                "<extensions><gpxdata:dataPt lat='7' lon='8'/></extensions></trkseg>"
                                "<trkseg><trkpt lat='9' lon='10'/><other><trkpt lat='15' lon='16'/></other></trkseg>"
                                "<trkpt lat='11' lon='12'/><other><trkpt lat='17' lon='18'/></other>"
                                "</trk>"
                                "<rte><name>R</name><rtept lat='13' lon='14'/></rte>"
                                "</gpx>";

// One document is read twice, with and without the nested option, so that the difference between
// the two lists is just what the option adds. Each point has its own numbers, which makes a
// missing or misplaced one easy to spot.
TEST(GPXParser, HandsPointsInDocumentOrderWithTheirPlace)
{
    // With default options 7,8 and 11,12 and 15,16 and 17,18 are left out, and "first" comes again
    // at 9,10 because the second segment starts there.
    const Parsed children = parsedGPX(PlacedPoints);
    EXPECT_TRUE(children.wellFormed);
    EXPECT_TRUE(children.isGPX);
    EXPECT_EQ(children.told.calls, (QStringList{"wpt 1,2", "trk", "  segment first 3,4", "  segment 5,6",
                                                "  segment first 9,10", "end T", "rte", "  route 13,14", "end R"}));
    // The converter's option also takes a track's own "trkpt" children and points below other
    // elements of a segment; other elements of the track are passed over either way.
    const Parsed nested = parsedGPX(PlacedPoints, nestedPoints());
    // The option adds three points at their place in the document: 7,8 as data, 15,16 from inside
    // the segment and 11,12 from directly below the track. The point 17,18 stays out, as it lies
    // in another element of the track. None of the added points counts as the first of a segment.
    EXPECT_EQ(nested.told.calls,
              (QStringList{"wpt 1,2", "trk", "  segment first 3,4", "  segment 5,6", "  data 7,8", "  segment first 9,10",
                           "  nested 15,16", "  nested 11,12", "end T", "rte", "  route 13,14", "end R"}));
}

TEST(GPXParser, ReadsThePointsValuesAsTheFileGivesThem)
{
    // Coordinates that hold no finite number are none; the last "ele" and "time" count; an
    // elevation without a number is 0; an empty name is there.
    const Parsed parsed = parsedGPX("<gpx><wpt lat=' 47.5 ' lon='x'><ele>1</ele><ele>abc</ele>"
                                    "<time>2020-01-01T00:00:00Z</time><time>2020-01-01T00:00:10Z</time>"
                                    "<name> </name><desc> Left at\u00a0the fork </desc></wpt>"
                                    "<wpt lat='inf' lon='nan'/><wpt lon='8'><time>no date</time></wpt></gpx>");
    // A waypoint is told even when neither coordinate can be read. Dropping such points is left to
    // the reader behind the delegate.
    ASSERT_EQ(parsed.told.points.size(), 3);
    const GPXParsedPoint &first = parsed.told.points[0];
    EXPECT_EQ(first.latitude, 47.5);
    // The has flags say that the attribute or element was written, the optional says that its
    // value could be read. Here lon='x' sets the flag and leaves the value empty.
    EXPECT_TRUE(first.hasLongitude);
    EXPECT_FALSE(first.longitude);
    // The last "ele" is "abc", so the 1 before it is not used as a fallback.
    EXPECT_EQ(first.elevation, 0.0);
    ASSERT_TRUE(first.time);
    // Seconds since the start of 2001 in UTC: 6939 days of 86400 seconds make 599529600 for the
    // first "time", and the second one lies 10 seconds later.
    EXPECT_EQ(first.time->timeIntervalSinceReferenceDate(), 599529610.0);
    EXPECT_TRUE(first.hasName);
    EXPECT_TRUE(first.name.isEmpty());
    // Blanks at both ends are trimmed, while the no-break space within the text is kept.
    EXPECT_EQ(first.description, QStringLiteral("Left at\u00a0the fork"));
    EXPECT_TRUE(first.hasDescription);
    const GPXParsedPoint &infinite = parsed.told.points[1];
    // Both "inf" and "nan" are written attributes, so the flags are set although neither is a
    // finite number.
    EXPECT_TRUE(infinite.hasLatitude && infinite.hasLongitude);
    EXPECT_FALSE(infinite.latitude || infinite.longitude);
    // Without any "ele" the elevation is empty and not 0, which differs from the unreadable "abc"
    // of the first point.
    EXPECT_FALSE(infinite.elevation || infinite.hasTime || infinite.hasName);
    const GPXParsedPoint &undated = parsed.told.points[2];
    EXPECT_FALSE(undated.hasLatitude);
    EXPECT_TRUE(undated.hasTime);
    // An unreadable date leaves the time empty but still counts as a written "time".
    EXPECT_FALSE(undated.time);
}

// The root binds the prefix mrv to a namespace, and elements of that namespace are the own
// extension's under any prefix. The second document uses the same namespace without that
// declaration at its root, which is the only difference that matters.
TEST(GPXParser, ExtensionsMatchByNamespaceWhateverTheirPrefix)
{
    // The Garmin track point extension under a prefix of a web export's own, gpxdata written
    // as usual, the own extension under another prefix than the root's; an unprefixed child's
    // value comes before any extension's.
    const Parsed parsed = parsedGPX(
        "<gpx xmlns='http://www.topografix.com/GPX/1/1' xmlns:mrv='urn:own' xmlns:gpxdata='http://www.cluetrust.com/XML/GPXDATA/1/0'>"
        "<wpt lat='1' lon='2'><extensions xmlns:ns3='http://www.garmin.com/xmlschemas/TrackPointExtension/v1' xmlns:o='urn:own'>"
        "<ns3:TrackPointExtension><ns3:hr>151</ns3:hr><ns3:cad>88</ns3:cad></ns3:TrackPointExtension>"
        "<gpxdata:distance>12.5</gpxdata:distance><o:colour>red</o:colour><other:hr xmlns:other='urn:other'>99</other:hr>"
        "</extensions></wpt>"
        "<wpt lat='1' lon='2'><cadence>70</cadence><extensions><gpxdata:cadence>80</gpxdata:cadence></extensions></wpt>"
        "</gpx>");
    ASSERT_EQ(parsed.told.points.size(), 2);
    const GPXParsedPoint &garmin = parsed.told.points[0];
    // The later "hr" with 99 has the same local name but a namespace that is not known, so it does
    // not replace 151.
    EXPECT_EQ(garmin.heartRate, 151u);
    EXPECT_EQ(garmin.cadence, 88u);
    EXPECT_EQ(garmin.distance, 12.5);
    // Keys are local names without prefix. Values with a field of their own, such as the distance,
    // are not repeated in this table.
    EXPECT_EQ(garmin.ownExtensions, (QHash<QString, QString>{{"colour", "red"}}));
    // The plain child's 70 wins over the 80 of the extension, although the extension comes later
    // in the document.
    EXPECT_EQ(parsed.told.points[1].cadence, 70u);

    // Without the root's declaration no element is the own extension's.
    const Parsed undeclared = parsedGPX("<gpx><wpt lat='1' lon='2'><extensions><o:colour xmlns:o='urn:own'>red</o:colour>"
                                        "</extensions></wpt></gpx>");
    ASSERT_EQ(undeclared.told.points.size(), 1);
    EXPECT_TRUE(undeclared.told.points[0].ownExtensions.isEmpty());
}

// Names are compared with the root's default namespace. A file without any namespace, as several
// tests here use, therefore needs no option; the option matters where the root has a namespace and
// a child has none.
TEST(GPXParser, ElementsWithoutNamespaceReadOnlyWhereTheReaderTakesThem)
{
    // The empty xmlns takes the first waypoint out of the root's namespace, while the second
    // inherits it.
    const QByteArray data = "<gpx xmlns='http://www.topografix.com/GPX/1/1'><wpt xmlns='' lat='1' lon='2'/>"
                            "<wpt lat='3' lon='4'/></gpx>";
    EXPECT_EQ(parsedGPX(data).told.calls, (QStringList{"wpt 3,4"}));
    EXPECT_EQ(parsedGPX(data, withoutNamespace()).told.calls, (QStringList{"wpt 1,2", "wpt 3,4"}));
    // Another root is no GPX, and nothing of it is told.
    const Parsed other = parsedGPX("<kml><wpt lat='1' lon='2'/></kml>");
    // Being well formed and being GPX are separate answers: this input is valid XML with the wrong
    // root, so a reader has to check both.
    EXPECT_TRUE(other.wellFormed);
    EXPECT_FALSE(other.isGPX);
    EXPECT_TRUE(other.told.calls.isEmpty());
}

TEST(GPXParser, BoundsTextsAndFailsOnMalformedInput)
{
    // A hostile name is cut at the bound of every exchange text, without reading it whole.
    const QByteArray hostile = "<gpx><trk><name>" + QByteArray(200 * 1024, 'n') + "</name><trkseg><trkpt lat='1' lon='2'/>"
                               "</trkseg></trk></gpx>";
    const Parsed parsed = parsedGPX(hostile);
    ASSERT_EQ(parsed.told.tracks.size(), 1);
    // The limit counts UTF-8 bytes, not characters, so the name is converted before it is
    // measured.
    EXPECT_LE(parsed.told.tracks[0].name.toUtf8().size(), GPXParser::MaximumTextLength);
    // An overlong text is shortened and not discarded.
    EXPECT_FALSE(parsed.told.tracks[0].name.isEmpty());
    EXPECT_EQ(parsed.told.points.size(), 1);
    // A fault after the last point makes the whole input no XML.
    EXPECT_FALSE(parsedGPX("<gpx><wpt lat='1' lon='2'/></gpx><").wellFormed);
    // Input that ends inside open elements fails too, even though the point's own attributes were
    // complete.
    EXPECT_FALSE(parsedGPX("<gpx><trk><trkseg><trkpt lat='1' lon='2'>").wellFormed);
}

TEST(GPXParser, ATrackTellsItsLastTextsAndWhetherItHasThem)
{
    const Parsed parsed = parsedGPX("<gpx xmlns='http://www.topografix.com/GPX/1/1'>"
                                    "<trk><type>Run</type><name>A</name><type> Cycle </type><desc/>"
                                    "<trkseg><type>Walk</type></trkseg></trk>"
                                    "<rte><type/></rte><trk/></gpx>");
    // The track, the route and the empty track are all told through the same closing call, in
    // document order.
    ASSERT_EQ(parsed.told.tracks.size(), 3);
    const GPXParsedTrack &track = parsed.told.tracks[0];
    EXPECT_TRUE(track.hasType);
    // The last "type" directly below the track counts, trimmed. "Walk" comes later but belongs to
    // the segment, so it does not count.
    EXPECT_EQ(track.type, QStringLiteral("Cycle"));
    EXPECT_EQ(track.name, QStringLiteral("A"));
    EXPECT_TRUE(track.hasDescription);
    EXPECT_TRUE(track.description.isEmpty());
    // An empty child is there, a missing one is not.
    EXPECT_TRUE(parsed.told.tracks[1].hasType);
    EXPECT_TRUE(parsed.told.tracks[1].type.isEmpty());
    EXPECT_FALSE(parsed.told.tracks[2].hasType);
    EXPECT_FALSE(parsed.told.tracks[2].hasName);
}

TEST(GPXParser, MetadataLapsAndPlannedTimes)
{
    const Parsed parsed = parsedGPX(
        "<gpx xmlns:mrv='urn:own' xmlns:gpxdata='http://www.cluetrust.com/XML/GPXDATA/1/0'>"
        "<metadata><name>Old</name></metadata>"
        "<metadata><name>Net</name><extensions><mrv:colour>blue</mrv:colour>"
        "<mrv:collections><mrv:collection><mrv:name>A</mrv:name></mrv:collection><other/></mrv:collections>"
        "</extensions></metadata>"
        "<trk><extensions><p:PlannedTimes xmlns:p='http://www.halvern.com/xmlschemas/MoravelRoute/v1'>true</p:PlannedTimes>"
        "</extensions></trk>"
        "<extensions><gpxdata:lap><elapsedTime>60</elapsedTime><gpxdata:startPoint lat='1' lon='2'/>"
        "<gpxdata:startTime>2020-01-01T00:00:00Z</gpxdata:startTime></gpxdata:lap></extensions></gpx>");
    ASSERT_TRUE(parsed.told.metadata);
    // The later of the two metadata elements counts, so "Old" is gone.
    EXPECT_EQ(parsed.told.metadata->name, QStringLiteral("Net"));
    EXPECT_EQ(parsed.told.metadata->ownExtensions.value(QStringLiteral("colour")), QStringLiteral("blue"));
    // The element "other" among the collections is no collection and adds no entry.
    ASSERT_EQ(parsed.told.metadata->collections.size(), 1);
    EXPECT_EQ(parsed.told.metadata->collections[0].values.value(QStringLiteral("name")), QStringLiteral("A"));
    ASSERT_EQ(parsed.told.tracks.size(), 1);
    // The prefix p is declared on the element itself and not at the root, so the match rests on
    // the namespace alone.
    EXPECT_TRUE(parsed.told.tracks[0].plannedTimes);
    ASSERT_EQ(parsed.told.laps.size(), 1);
    const GPXParsedLap &lap = parsed.told.laps[0];
    // Lap values are handed on as the text of the file; converting them is up to the receiver.
    // This one comes from a child without prefix, the start point and time from prefixed ones.
    EXPECT_EQ(lap.elapsedTime, QStringLiteral("60"));
    EXPECT_EQ(lap.startLatitude, QStringLiteral("1"));
    EXPECT_EQ(lap.startPointTime, QStringLiteral("2020-01-01T00:00:00Z"));
}

} // namespace gpxparsertest
