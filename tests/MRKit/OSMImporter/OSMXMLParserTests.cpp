/*
 * Checks how OSMXMLParser turns OSM text, given as bytes or as a file URL, into tables of nodes
 * and ways keyed by identifier. A way is kept when its tags give a means of travel, and a node
 * gets into the table, or is settled, when a way uses it; ways and table share the node objects.
 * Some tests read these tables, others call the element methods and string helpers with single
 * tags. Nodes must come before the ways that refer to them, in a file as in direct calls.
 */
#include "OSMGridCity.h"

#include "OSMNode.h"
#include "OSMWay.h"
#include "OSMXMLParser.h"
#include "String+OSMXMLParser.h"

#include "OutputCapture.h"

#include <QJsonArray>
#include <QTemporaryDir>

#include <set>

namespace OSMXMLParserTests {

using namespace OSMXMLParserStrings;

// The ending "</osm>\n" is seven bytes long, and the tests with cut texts below rely on that in
// chopped(7).
QByteArray osm(const QByteArray &body)
{
    return "<?xml version='1.0' encoding='UTF-8'?>\n<osm version=\"0.6\">\n" + body + "</osm>\n";
}

// Keeps the order and the repeats of the way's nodes: a way over 5, 6 and 5 again gives three
// entries.
QStringList identifiersOf(const OSMWayPtr &way)
{
    QStringList identifiers;
    for (const OSMNodePtr &node : way->nodes())
        identifiers.append(node->identifier());
    return identifiers;
}

// Node 5 closes itself while node 6 encloses a tag and has an end tag; both forms must be read.
TEST(OSMXMLParser, aNodeAndARoadThatUsesIt)
{
    const auto parser = OSMXMLParser::parserWithData(osm(R"(
  <node id="5" lat="1.5" lon="2.5"/>
  <node id="6" lat="1.6" lon="2.6"><tag k="highway" v="crossing"/></node>
  <way id="10"><nd ref="5"/><nd ref="6"/><tag k="highway" v="residential"/></way>
)"));
    ASSERT_EQ(parser->nodes().size(), 2);
    const OSMNodePtr five = parser->nodes().value("5");
    // value() gives a null pointer for an unknown identifier, so the pointer is asserted before it
    // is used.
    ASSERT_TRUE(five);
    EXPECT_EQ(five->coordinate(), (CLLocationCoordinate2D{1.5, 2.5}));
    EXPECT_EQ(five->identifier(), "5");
    ASSERT_EQ(parser->ways().size(), 1);
    const OSMWayPtr way = parser->ways().value("10");
    EXPECT_EQ(way->wayTypes(), OSMWayTypeMotorized);
    EXPECT_EQ(identifiersOf(way), (QStringList{"5", "6"}));
    // The highway tag shows in wayTypes(), and the way offers no tag table beside it.
    EXPECT_EQ(way->tags(), nullptr);
    EXPECT_TRUE(parser->error().isNull());
    // Parsed once: the tables stay the same objects.
    EXPECT_EQ(parser->nodes().value("5"), five);
}

TEST(OSMXMLParser, onlyRoadsAreKeptAndOnlyTheNodesTheyUse)
{
    const auto parser = OSMXMLParser::parserWithData(osm(R"(
  <node id="1" lat="48.1" lon="11.5"/>
  <node id="2" lat="48.2" lon="11.5"/>
  <node id="3" lat="48.3" lon="11.5"/>
  <node id="4" lat="48.4" lon="11.5"/>
  <node id="5" lat="48.5"/>
  <way id="20"><nd ref="1"/><nd ref="2"/><tag k="highway" v="service"/></way>
  <way id="21"><nd ref="2"/><nd ref="3"/><tag k="railway" v="rail"/></way>
  <way id="22"><nd ref="3"/><nd ref="4"/><tag k="highway" v="service"/><tag k="foot" v="yes"/></way>
)"));
    // A service road has the unknown type alone and a railway the train type, and neither keeps a
    // way, so 20 and 21 fall away. Way 22 stays because foot=yes adds a type that counts, and the
    // unknown bit remains in its mask.
    EXPECT_EQ(parser->ways().keys(), QStringList{"22"});
    EXPECT_EQ(parser->ways().value("22")->wayTypes(), OSMWayTypeFoot | OSMWayTypeUnknown);
    std::set<QString> settled;
    for (const QString &key : parser->nodes().keys())
        settled.insert(key);
    // Nodes 1 and 2 appear in dropped ways only, and node 5 has no longitude and no way that uses
    // it. Node 3 stays although the dropped way 21 names it too, because way 22 does as well.
    EXPECT_EQ(settled, (std::set<QString>{"3", "4"}));
}

TEST(OSMXMLParser, aWayBeforeItsNodeIsGivenUpAndSharedNodesAreOneObject)
{
    OutputCapture capture;
    const auto parser = OSMXMLParser::parserWithData(osm(R"(
  <node id="1" lat="48.1" lon="11.5"/>
  <node id="2" lat="48.2" lon="11.5"/>
  <way id="30"><nd ref="1"/><nd ref="9"/><tag k="highway" v="path"/></way>
  <way id="31"><nd ref="1"/><nd ref="2"/><tag k="highway" v="path"/></way>
  <way id="32"><nd ref="2"/><nd ref="1"/><tag k="highway" v="cycleway"/></way>
  <node id="9" lat="48.9" lon="11.5"/>
)"));
    // Way 30 refers to node 9, which comes later in the text. The lookup fails, a check is logged
    // and the whole way is dropped rather than kept with one node.
    EXPECT_EQ(parser->ways().size(), 2);
    EXPECT_FALSE(parser->ways().contains("30"));
    EXPECT_TRUE(capture.standardError().contains("#ensure failed for node != nil"));
    // Way 31 runs over 1 and 2, way 32 over 2 and 1. The addresses compared are thus both those of
    // node 1.
    EXPECT_EQ(parser->ways().value("31")->nodes()[0].get(), parser->ways().value("32")->nodes()[1].get());
    // Node 1, settled by the way given up, stays settled.
    EXPECT_TRUE(parser->nodes().contains("1"));
    EXPECT_FALSE(parser->nodes().contains("9"));
}

TEST(OSMXMLParser, attributesAreReadByNameNotByTheFirstOccurrenceOfTheirName)
{
    // "user" holds "lat", "Latoya" and a "lon=" of its own; a tag's key holds the letter v.
    const auto parser = OSMXMLParser::parserWithData(osm(R"(
  <node id="1" user="Platon" uid="7" lat="48.1" lon="11.5"/>
  <node user="x lat=&quot;9&quot; lon=&quot;9&quot;" id="2" lat="48.2" lon="11.6"/>
  <node id="3" lon="11.7" user="Latoya" lat="48.3" version="2"/>
  <way id="40" user="id=&quot;99&quot;"><nd ref="1"/><nd ref="2"/><nd ref="3"/>
    <tag k="vehicle" v="no"/><tag k="highway" v="footway"/><tag k="note" v="a &gt; b > c"/></way>
)"));
    ASSERT_EQ(parser->nodes().size(), 3);
    EXPECT_EQ(parser->nodes().value("1")->coordinate(), (CLLocationCoordinate2D{48.1, 11.5}));
    EXPECT_EQ(parser->nodes().value("2")->coordinate(), (CLLocationCoordinate2D{48.2, 11.6}));
    EXPECT_EQ(parser->nodes().value("3")->coordinate(), (CLLocationCoordinate2D{48.3, 11.7}));
    // The user value of this way holds an escaped id="99", and the key must still come from the
    // real attribute.
    ASSERT_TRUE(parser->ways().contains("40"));
    // vehicle=no adds no type, so footway alone decides. The note tag has a bare > inside its
    // quotes, which must not end the tag.
    EXPECT_EQ(parser->ways().value("40")->wayTypes(), OSMWayTypeFoot);

    // The v at the start of "vehicle" has to be passed over to reach the attribute.
    EXPECT_EQ(stringAttributeForName(R"(<tag k="vehicle" v="no"/>)", "v"), "no");
    EXPECT_EQ(stringAttributeForName(R"(<node id="1" user="Platon" lat="48.1" lon="11.5">)", "lat"), "48.1");
    // Numeric entities are decoded along with the named ones: hexadecimal 33 is 51, the character
    // 3.
    EXPECT_EQ(stringAttributeForName(R"(<tag k="note" v="1 &lt; 2 &amp; &#x33;"/>)", "v"), "1 < 2 & 3");
}

TEST(OSMXMLParser, elementTextHelpers)
{
    const QString way = R"(<way id="7"><nd ref="1"/><nd ref="2" /><ndx ref="0"/><tag k="note" v="a>b"/>
                          <nd ref="3"></nd></way>)";
    const QStringList nds = elementsWithName(way, "nd");
    // Three and not four, because the name has to match as a whole and <ndx> is no nd.
    ASSERT_EQ(nds.size(), 3);
    for (const QString &nd : nds)
        EXPECT_TRUE(nd.endsWith(">")) << nd.toStdString();
    EXPECT_EQ(nds[1], R"(<nd ref="2" />)");
    EXPECT_EQ(elementsWithName(way, "tag"), QStringList{R"(<tag k="note" v="a>b"/>)"});
    EXPECT_TRUE(elementsWithName(way, "member").isEmpty());
    // A start tag that does not end ends the search.
    EXPECT_EQ(elementsWithName(R"(<nd ref="1"/><nd ref="2)", "nd").size(), 1);

    // The number needs more than 32 bits, whose largest unsigned value is 4294967295.
    EXPECT_EQ(unsigedIntegerAttributeForName(R"(<nd ref="123456789012"/>)", "ref"), 123456789012LL);
    // A missing attribute gives the largest signed 64-bit value and not 0, so a caller has to
    // compare with that value to notice the absence.
    EXPECT_EQ(unsigedIntegerAttributeForName(R"(<nd ref="1"/>)", "id"), 0x7FFFFFFFFFFFFFFFLL);
    // Absence is a null string, while a present but empty value is not null. Callers must
    // therefore test isNull(), as isEmpty() holds for both.
    EXPECT_TRUE(stringAttributeForName(R"(<nd ref="1"/>)", "id").isNull());
    // An empty value is a value.
    const QString empty = stringAttributeForName(R"(<tag k="" v="x"/>)", "k");
    EXPECT_FALSE(empty.isNull());
    EXPECT_TRUE(empty.isEmpty());
    double latitude = 0;
    // The number reaches the caller through the callback, with the blanks around it ignored, and
    // the return value tells whether there was one.
    EXPECT_TRUE(attributeForKeyResultDouble(R"(<node lat=" 47.25 ">)", "lat", [&](double v) { latitude = v; }));
    EXPECT_DOUBLE_EQ(latitude, 47.25);
    // Without an element the callback must not run at all; FAIL() would report it if it did.
    EXPECT_FALSE(attributeForKeyResultString("no element here", "k", [](const QString &) { FAIL(); }));

    EXPECT_EQ(OSMXMLParser::wayTypesFromTagString(R"(<tag k="bicycle" v="yes"/>)"), OSMWayTypeBike);
    EXPECT_EQ(OSMXMLParser::wayTypesFromTagString(R"(<tag k="highway"/>)"), OSMWayTypeNone);
    EXPECT_EQ(OSMXMLParser::wayTypesForTagKey("highway", "motorway"), OSMWayTypeMotorized);
    EXPECT_EQ(OSMXMLParser::wayTypesForTagKey("waterway", "river"), OSMWayTypeBoat);
    // Train and unknown do not make a way worth keeping, even together. One type that counts is
    // enough, as the mix of foot and unknown in way 22 shows.
    EXPECT_FALSE(OSMXMLParser::isValidWayType(OSMWayTypeTrain | OSMWayTypeUnknown));
    EXPECT_TRUE(OSMXMLParser::isValidWayType(OSMWayTypeBike));
}

TEST(OSMXMLParser, elementTextsMakeNodesAndWays)
{
    // The braces matter: with round brackets C++ would read this line as the declaration of a
    // function. The data is empty, so the nodes come from the calls below.
    OSMXMLParser parser{QByteArray()};
    // A latitude without a longitude makes no node.
    EXPECT_EQ(parser.nodeFromXMLString(R"(<node id="5" lat="1.5">)"), nullptr);
    parser.appendNodeFromString(R"(<node id="5" lat="1.5" lon="2.5">)");
    parser.appendNodeFromString(R"(<node id="6" lat="1.6" lon="2.6"/>)");
    // Nodes 5 and 6 have to be appended before this call, since a way with an unknown node is
    // given up. Node 5 is named twice, which gives three entries but only two objects.
    const OSMWayPtr way = parser.wayFromXMLString(
        R"(<way id="50"><nd ref="5"/><nd ref="6"/><nd ref="5"/><tag k="highway" v="steps"/></way>)");
    ASSERT_TRUE(way);
    EXPECT_EQ(way->wayTypes(), OSMWayTypeFoot);
    EXPECT_EQ(identifiersOf(way), (QStringList{"5", "6", "5"}));
    EXPECT_EQ(way->nodes()[0], way->nodes()[2]);
    // Node 6 is settled because the way uses it. Node 7 was never appended, so its lookup gives
    // null.
    EXPECT_EQ(parser.settledNodeForID("6"), way->nodes()[1]);
    EXPECT_EQ(parser.settledNodeForID("7"), nullptr);
    EXPECT_EQ(parser.wayFromXMLString(R"(<way id="51"><nd ref="5"/><tag k="highway" v="service"/></way>)"), nullptr);
}

// QHash has no fixed order, so the keys go into a std::set, which can be compared directly.
std::set<QString> keysOf(const QHash<QString, OSMWayPtr> &ways)
{
    std::set<QString> keys;
    for (auto it = ways.cbegin(); it != ways.cend(); ++it)
        keys.insert(it.key());
    return keys;
}

TEST(OSMXMLParser, brokenInputEndsTheScanWithoutAReport)
{
    // Cut inside the second way; then text that is not UTF-8 at all.
    const QByteArray cut = osm(R"(
  <node id="1" lat="48.1" lon="11.5"/><node id="2" lat="48.2" lon="11.5"/>
  <way id="60"><nd ref="1"/><nd ref="2"/><tag k="highway" v="path"/></way>
  <way id="61"><nd ref="1"/><nd r)").chopped(7);
    // The length 10 is spelled out because the third byte is zero; without it the byte array would
    // end after two bytes.
    for (const QByteArray &data : {cut, QByteArray("\xff\xfe\x00<osm>\x81\x82", 10), QByteArray()}) {
        const auto parser = OSMXMLParser::parserWithData(data);
        EXPECT_FALSE(parser->ways().contains("61"));
        // The error stays null for all three inputs, so a caller can't learn from it that a text
        // was cut short.
        EXPECT_TRUE(parser->error().isNull());
    }
    // The way before the cut is whole, and kept with its nodes.
    const auto parser = OSMXMLParser::parserWithData(cut);
    ASSERT_EQ(keysOf(parser->ways()), std::set<QString>{"60"});
    EXPECT_EQ(identifiersOf(parser->ways().value("60")), (QStringList{"1", "2"}));
}

// A file cut short keeps every element that ended before the cut, read from bytes and from a
// file alike: the cut may fall in the only piece, or in the last of many.
TEST(OSMXMLParser, aCutFileKeepsEveryWholeWayBeforeTheCut)
{
    QByteArray tenWays = "<node id=\"1\" lat=\"48.1\" lon=\"11.5\"/><node id=\"2\" lat=\"48.2\" lon=\"11.5\"/>\n";
    for (int i = 0; i < 10; ++i)
        tenWays += QByteArray("<way id=\"") + QByteArray::number(70 + i)
                   + "\"><nd ref=\"1\"/><nd ref=\"2\"/><tag k=\"highway\" v=\"path\"/></way>\n";
    const QByteArray small = osm(tenWays + "<way id=\"99\"><nd ref=\"1\"/><nd re").chopped(7);

    const osmtest::GridCity &city = osmtest::sharedGridCity();
    QFile file(city.ownLayout);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray whole = file.readAll();
    // What the parser keeps of the uncut city is the measure for the cut ones, so this test
    // compares the parser with itself. The lower bound makes sure that there is enough to compare.
    const std::set<QString> all = keysOf(OSMXMLParser::parserWithData(whole)->ways());
    ASSERT_GT(all.size(), 40u);

    const std::set<QString> roads = keysOf(OSMXMLParser::parserWithData(osm(tenWays))->ways());
    ASSERT_EQ(roads.size(), 10u);

    struct Case
    {
        const char *name;
        QByteArray text;
        // This is a reference, so the sets it is bound to must live as long as the cases do.
        const std::set<QString> &roads; // what the whole text keeps
    };
    // The cut inside a tag keeps nine characters of the last highway tag, <tag k="h, and so ends
    // within an open quote. The way around that tag has not ended and must not be kept.
    const Case cases[] = {
        {"ten ways, then one cut", small, roads},
        {"the city cut at 97 %", whole.left(whole.size() * 97 / 100), all},
        {"the city cut halfway through its ways", whole.left((whole.indexOf("<way") + whole.size()) / 2), all},
        {"the city cut inside a tag", whole.left(whole.lastIndexOf("<tag k=\"highway\"") + 9), all},
        {"the city without its root's end", whole.left(whole.lastIndexOf("</osm>")), all},
    };
    QTemporaryDir folder;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::set<QString> expected;
        for (const QString &way : osmtest::waysEndedIn(c.text))
            if (c.roads.count(way))
                expected.insert(way);
        ASSERT_FALSE(expected.empty());
        const QString path = folder.filePath(QStringLiteral("cut.osm"));
        QFile cutFile(path);
        // All cases write to the same path, so the text of the case before has to be cleared away
        // first.
        ASSERT_TRUE(cutFile.open(QIODevice::WriteOnly | QIODevice::Truncate));
        cutFile.write(c.text);
        // Closing writes out what is still buffered. The second parser below opens the path on its
        // own while cutFile is still in scope.
        cutFile.close();
        for (const auto &parser :
             {OSMXMLParser::parserWithData(c.text), OSMXMLParser::parserWithContentsOfURL(QUrl::fromLocalFile(path))}) {
            EXPECT_EQ(keysOf(parser->ways()), expected);
            EXPECT_TRUE(parser->error().isNull());
            // Each node held by a way must be the very object that the table gives for its
            // identifier, since pointers are compared here and not coordinates.
            for (const OSMWayPtr &way : parser->ways())
                for (const OSMNodePtr &node : way->nodes())
                    EXPECT_EQ(parser->nodes().value(node->identifier()), node);
        }
    }
}

TEST(OSMXMLParser, aMissingFileIsReportedAndGivesNothing)
{
    QTemporaryDir folder;
    OutputCapture capture;
    // A missing file still gives a parser object with empty tables, which can be read as usual;
    // the log line tells of the failure.
    const auto parser = OSMXMLParser::parserWithContentsOfURL(QUrl::fromLocalFile(folder.filePath("none.osm")));
    EXPECT_TRUE(capture.standardError().contains(
        "#ensure failed for [NSFileManager.defaultManager fileExistsAtPath:fileURL.path]"));
    EXPECT_TRUE(parser->nodes().isEmpty());
    EXPECT_TRUE(parser->ways().isEmpty());
}

// The city as a reader of the parser's table must see it: the ways with a means of travel, and
// the nodes they use.
TEST(OSMXMLParser, theGridCityReadsTheSameInBothAttributeLayouts)
{
    const osmtest::GridCity &city = osmtest::sharedGridCity();
    const auto own = OSMXMLParser::parserWithContentsOfURL(QUrl::fromLocalFile(city.ownLayout));
    const auto osmium = OSMXMLParser::parserWithContentsOfURL(QUrl::fromLocalFile(city.osmiumLayout));

    const QJsonObject xmlWayTypes = city.expected.value("xmlWayTypes").toObject();
    std::set<QString> expectedWays;
    std::set<QString> expectedNodes;
    for (const QJsonValue &way : city.expected.value("ways").toArray()) {
        const QString id = QString::number(way["id"].toInteger());
        // xmlWayTypes holds a bit mask for each way, and a way without a travel bit is not
        // expected. An absent entry reads as 0 and is skipped likewise.
        if (!(xmlWayTypes.value(id).toInteger() & OSMWayTypeTravel))
            continue;
        expectedWays.insert(id);
        // A junction shared by several ways enters the set once, just as it has one entry in the
        // parser's table.
        for (const QJsonValue &ref : way["refs"].toArray())
            expectedNodes.insert(QString::number(ref.toInteger()));
    }
    for (const auto &parser : {own, osmium}) {
        std::set<QString> ways;
        for (const QString &key : parser->ways().keys())
            ways.insert(key);
        EXPECT_EQ(ways, expectedWays);
        std::set<QString> nodes;
        for (const QString &key : parser->nodes().keys())
            nodes.insert(key);
        EXPECT_EQ(nodes, expectedNodes);
    }
    // Begin and end come from separate calls, so this loop relies on ways() handing out the same
    // table each time.
    for (auto it = own->ways().cbegin(); it != own->ways().cend(); ++it) {
        const OSMWayPtr other = osmium->ways().value(it.key());
        ASSERT_TRUE(other);
        // The whole mask is compared, so bits that are no means of travel have to agree as well.
        EXPECT_EQ(it.value()->wayTypes(), OSMWayTypes(xmlWayTypes.value(it.key()).toInteger()));
        EXPECT_EQ(other->wayTypes(), it.value()->wayTypes());
        EXPECT_EQ(identifiersOf(other), identifiersOf(it.value()));
    }
    for (auto it = own->nodes().cbegin(); it != own->nodes().cend(); ++it)
        EXPECT_EQ(osmium->nodes().value(it.key())->coordinate(), it.value()->coordinate());

    // The 1500-node track, and the loop that passes one junction twice as one node object.
    EXPECT_EQ(own->ways().value(QString::number(city.expected["longTrack"].toInteger()))->nodes().size(), 1500u);
    const QJsonObject twice = city.expected["twiceVisited"].toObject();
    const OSMWayPtr loop = own->ways().value(QString::number(twice["way"].toInteger()));
    ASSERT_TRUE(loop);
    const OSMNodePtr junction = own->nodes().value(QString::number(twice["node"].toInteger()));
    // std::count compares pointers, so 2 means that both passes hold the same object. A second
    // node object with equal coordinates would leave the count at 1.
    EXPECT_EQ(std::count(loop->nodes().begin(), loop->nodes().end(), junction), 2);
}

} // namespace OSMXMLParserTests
