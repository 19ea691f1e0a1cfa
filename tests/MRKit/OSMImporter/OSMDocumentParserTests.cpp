/*
 * Runs OSMDocumentParser over short OSM texts and over a shared city file, then compares its
 * tables of ways and locations, its region and its log with known results. Typically a test writes
 * a text into a DocumentFixture's temporary folder, calls parseFile(), which has filled the tables
 * when it returns, and reads them through the accessors. Others hand single element texts to the
 * decoding methods or to the static string helpers. Marker files on disk are the state that passes
 * from one parser to another, so each fixture clears them before its test begins.
 */
#include "OSMGridCity.h"

#include "OSMDocumentParser.h"

#include "OutputCapture.h"

#include <QDirIterator>
#include <QJsonArray>
#include <QTemporaryDir>

#include <atomic>
#include <set>
#include <thread>

namespace OSMDocumentParserTests {

// The root is closed by the seven bytes "</osm>\n". The test with cut texts removes just these
// with chopped(7), so a change to this ending has to be carried over there.
QByteArray osm(const QByteArray &body)
{
    return "<?xml version='1.0' encoding='UTF-8'?>\n<osm version=\"0.6\">\n" + body + "</osm>\n";
}

// A parser and a folder to write its files into.
struct DocumentFixture
{
    QTemporaryDir folder;
    std::shared_ptr<OSMDocumentParser> parser = std::make_shared<OSMDocumentParser>();

    DocumentFixture()
    {
        // The marker files of earlier tests of this process must not count.
        QDir(QDir(OSMDocumentParser::applicationCachesDirectory()).filePath("way")).removeRecursively();
    }
    ~DocumentFixture() { parser->dispose(); }

    // Returns the full path, ready for parseFile(). The QFile closes when it goes out of scope, so
    // the content is written out before the caller goes on. A second call with the same name
    // replaces the first file. The open is checked with EXPECT because gtest's ASSERT macros can't
    // be used in a function that returns a value.
    QString write(const QByteArray &content, const QString &name = QStringLiteral("map.osm"))
    {
        QFile file(folder.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return file.fileName();
    }
};

// Ways 101 and 102 carry the same two tags in opposite order and share node 2. Way 103 has a
// building tag alone and is the sole user of nodes 4 and 5.
const QByteArray ThreeWays = osm(R"(
  <node id="1" lat="10" lon="20" timestamp="2015-03-05T12:00:00Z"/>
  <node id="2" lat="12" lon="24"/>
  <node id="3" lat="11" lon="21"/>
  <node id="4" lat="11.5" lon="21.5"/>
  <node id="5" lat="11.6" lon="21.6"/>
  <way id="101" timestamp="2016-01-01T08:30:00Z"><nd ref="1"/><nd ref="2"/><tag k="bridge" v="yes"/><tag k="highway" v="track"/></way>
  <way id="102"><nd ref="2"/><nd ref="3"/><tag k="highway" v="track"/><tag k="bridge" v="yes"/></way>
  <way id="103"><nd ref="4"/><nd ref="5"/><tag k="building" v="yes"/></way>
)");

TEST(OSMDocumentParser, waysWithARoutableTagAreDeliveredWithTheirLocations)
{
    DocumentFixture f;
    OutputCapture capture;
    f.parser->parseFile(f.write(ThreeWays));
    const QByteArray log = capture.standardError();

    std::set<QString> ways;
    for (const QString &key : f.parser->wayDictAllKeys())
        ways.insert(key);
    EXPECT_EQ(ways, (std::set<QString>{"101", "102"}));
    // The profile is the first valid key in the way's text.
    EXPECT_EQ(f.parser->wayDictForWayID("101").value("profile"), "bridge");
    EXPECT_EQ(f.parser->wayDictForWayID("102").value("profile"), "highway");

    const QVariantMap first = f.parser->wayDictForWayID("101");
    EXPECT_EQ(first.value("id"), "101");
    EXPECT_EQ(first.value("nodeIDs").toStringList(), (QStringList{"1", "2"}));
    const QVariantList locations = first.value("locations").toList();
    // The list is indexed below, so a wrong size has to stop the test here.
    ASSERT_EQ(locations.size(), 2);
    const CLLocation one = locations[0].value<CLLocation>();
    EXPECT_EQ(one.coordinate(), (CLLocationCoordinate2D{10, 20}));
    EXPECT_EQ(one.timestamp(), platform::Date::fromDateTime(QDateTime(QDate(2015, 3, 5), QTime(12, 0), Qt::UTC)));
    // A node without a date is dated at the reference date.
    EXPECT_EQ(locations[1].value<CLLocation>().timestamp(), platform::Date(0));
    EXPECT_EQ(first.value("timestamp").value<platform::Date>(),
              platform::Date::fromDateTime(QDateTime(QDate(2016, 1, 1), QTime(8, 30), Qt::UTC)));
    // A way without a date has no "timestamp".
    EXPECT_EQ(f.parser->wayDictForWayID("102").keys(), (QStringList{"id", "locations", "nodeIDs", "profile"}));

    // The building's nodes were read and dropped.
    EXPECT_EQ(f.parser->locations().size(), 3);
    EXPECT_FALSE(f.parser->locationForNodeID("4").has_value());
    EXPECT_TRUE(f.parser->locationForNodeID("3").has_value());
    EXPECT_TRUE(log.contains("parse file: " + f.folder.filePath("map.osm").toUtf8())) << log.constData();
    // Three and two add up to the five nodes of the text: 1, 2 and 3 belong to delivered ways, 4
    // and 5 do not.
    EXPECT_TRUE(log.contains("parsed locations: 3, temp: 2, ")) << log.constData();
    EXPECT_TRUE(log.contains("parsed ways: 2")) << log.constData();
}

TEST(OSMDocumentParser, theRegionGrowsOverTheNodesRead)
{
    DocumentFixture f;
    EXPECT_EQ(f.parser->region(), GeoLocationRegionZero);
    f.parser->parseFile(f.write(osm(R"(<node id="1" lat="10" lon="20"/>)")));
    // A single node gives a region centred on it, with no extent.
    EXPECT_EQ(f.parser->region(), (GeoLocationRegion{{10, 20}, {0, 0}}));
    f.parser->parseFile(f.write(osm(R"(<node id="2" lat="12" lon="24"/>)"), "second.osm"));
    // The first file's node still counts after the second parse. Latitudes 10 and 12 give centre
    // 11 and span 2, longitudes 20 and 24 give centre 22 and span 4.
    const GeoLocationRegion region = f.parser->region();
    EXPECT_DOUBLE_EQ(region.center.latitude, 11);
    EXPECT_DOUBLE_EQ(region.center.longitude, 22);
    EXPECT_DOUBLE_EQ(region.span.latitudeDelta, 2);
    EXPECT_DOUBLE_EQ(region.span.longitudeDelta, 4);
    // The fixture's destructor calls dispose() once more after this, so it has to bear a second
    // call.
    f.parser->dispose();
    EXPECT_EQ(f.parser->region(), GeoLocationRegionZero);
    EXPECT_TRUE(f.parser->wayDicts().isEmpty());
}

TEST(OSMDocumentParser, aWayIsDeliveredOnceAndTheDiskCacheRemembersItAcrossParsers)
{
    DocumentFixture f;
    const QString path = f.write(ThreeWays);
    f.parser->parseFile(path);
    // The second pass meets 101 and 102 again, yet the count stays at two rather than four.
    f.parser->parseFile(path);
    EXPECT_EQ(f.parser->wayDicts().size(), 2);

    f.parser->setUseDiskCache(true);
    f.parser->storeCache();
    QFile marker(f.parser->diskCachePathForElement("way", "101"));
    // The identifier's first two characters name the subfolder: 101 lies in way/10, and 1234 in
    // the next test lies in way/12. The file holds the identifier itself.
    EXPECT_TRUE(marker.fileName().endsWith("/OSMImporter/way/10/101")) << marker.fileName().toStdString();
    ASSERT_TRUE(marker.open(QIODevice::ReadOnly));
    EXPECT_EQ(marker.readAll(), "101");

    // A new parser starts with empty tables, so it is the marker files alone that make it pass
    // over both ways.
    auto later = std::make_shared<OSMDocumentParser>();
    later->setUseDiskCache(true);
    EXPECT_TRUE(later->hasDiskCachedWayWithIdentifier("102"));
    later->parseFile(path);
    EXPECT_TRUE(later->wayDicts().isEmpty());
    // Without the disk cache the markers do not count.
    auto forgetful = std::make_shared<OSMDocumentParser>();
    EXPECT_FALSE(forgetful->hasDiskCachedWayWithIdentifier("102"));
    forgetful->parseFile(path);
    EXPECT_EQ(forgetful->wayDicts().size(), 2);
}

TEST(OSMDocumentParser, cachePathsAreMadeOnlyOfDecimalWayIdentifiers)
{
    DocumentFixture f;
    f.parser->setUseDiskCache(true);
    OutputCapture capture;
    // A way identifier of two characters fails the length check when the disk cache is asked.
    EXPECT_FALSE(f.parser->hasCachedWayWithIdentifier("12"));
    // A null path is the refusal. It comes for an identifier with anything but digits, for an
    // element name with a path in it and for a null identifier.
    EXPECT_TRUE(f.parser->diskCachePathForElement("way", "../../../../tmp/x").isNull());
    EXPECT_TRUE(f.parser->diskCachePathForElement("way", "12a45").isNull());
    EXPECT_TRUE(f.parser->diskCachePathForElement("../way", "12345").isNull());
    EXPECT_TRUE(f.parser->diskCachePathForElement("way", QString()).isNull());
    const QByteArray log = capture.standardError();
    EXPECT_TRUE(log.contains("#ensure failed for [aIdentifier length] > 2")) << log.constData();
    EXPECT_TRUE(log.contains("#ensure failed for aIdentifier != nil")) << log.constData();

    // A file whose way identifiers climb out of the cache delivers nothing and writes nothing.
    f.parser->parseFile(f.write(osm(R"(
  <node id="1" lat="48.1" lon="11.5"/><node id="2" lat="48.2" lon="11.5"/>
  <way id="../../../../../tmp/moravel-escape"><nd ref="1"/><nd ref="2"/><tag k="highway" v="path"/></way>
  <way id="-7"><nd ref="1"/><nd ref="2"/><tag k="highway" v="path"/></way>
  <way id="1234"><nd ref="1"/><nd ref="2"/><tag k="highway" v="path"/></way>
)")));
    EXPECT_EQ(f.parser->wayDictAllKeys(), QStringList{"1234"});
    f.parser->storeCache();
    QStringList markers;
    // The search covers the whole caches folder and not just "way", so a marker put elsewhere
    // below it would show up in the list too.
    for (QDirIterator it(OSMDocumentParser::applicationCachesDirectory(), QDir::Files, QDirIterator::Subdirectories);
         it.hasNext();)
        markers.append(QDir(OSMDocumentParser::applicationCachesDirectory()).relativeFilePath(it.next()));
    EXPECT_EQ(markers, QStringList{"way/12/1234"});
}

TEST(OSMDocumentParser, attributesAreReadByName)
{
    DocumentFixture f;
    // "Platon" contains "lat", "Colonel" contains "lon", and the second node's user value holds a
    // whole escaped lat attribute. A plain text search for the name would stop inside these
    // values. Node 2 also has lon before id and lat, so the order of attributes must not matter.
    f.parser->parseFile(f.write(osm(R"(
  <node id="1" user="Platon" lat="48.1" lon="11.5"/>
  <node user="lat=&quot;1&quot;" lon="11.6" id="2" lat="48.2"/>
  <way id="200" user="Colonel"><nd ref="1"/><nd ref="2"/><tag k="foot" v="yes"/></way>
)")));
    EXPECT_EQ(f.parser->locationForNodeID("1")->coordinate(), (CLLocationCoordinate2D{48.1, 11.5}));
    EXPECT_EQ(f.parser->locationForNodeID("2")->coordinate(), (CLLocationCoordinate2D{48.2, 11.6}));
    EXPECT_EQ(f.parser->wayDictForWayID("200").value("profile"), "foot");

    // The blank before the number is trimmed away.
    EXPECT_EQ(OSMDocumentParser::stringAttributeForName(R"(<node id="1" user="Platon" lat=" 48.1">)", "lat"), "48.1");
    // A missing attribute reads as empty text, and as 0.0 when a number is asked for, so a caller
    // can't tell a missing coordinate from a real zero. A null QString also equals "", so this
    // line does not settle which of the two comes back. A date does show its absence, by an empty
    // optional.
    EXPECT_EQ(OSMDocumentParser::stringAttributeForName(R"(<node id="1">)", "lat"), "");
    EXPECT_EQ(OSMDocumentParser::stringAttributeDoubleForName(R"(<node id="1">)", "lat"), 0.0);
    EXPECT_FALSE(OSMDocumentParser::stringAttributeDateForName(R"(<way timestamp="">)", "timestamp").has_value());
    EXPECT_EQ(OSMDocumentParser::stringNodesWithName(R"(<way><nd ref="1"/><nd ref="2"/></way>)", "nd").size(), 2);
}

TEST(OSMDocumentParser, elementTextsAreHandledAsTheFileParseHandlesThem)
{
    DocumentFixture f;
    f.parser->decodeNodeString(R"(<node id="7" lat="1.5" lon="2.5" timestamp="2015-03-05T12:00:00Z">)");
    f.parser->decodeNodeString(R"(<node id="8" lat="1.6" lon="2.6">)");
    // The nodes are decoded first so that the way can find their locations. Node 9 was never
    // decoded: its identifier stays in nodeIDs but no location is added. Three identifiers then
    // stand against two locations, so the two lists can't be paired by index unless their sizes
    // agree.
    f.parser->decodeWayString(R"(<way id="300"><nd ref="7"/><nd ref="8"/><nd ref="9"/><tag k="highway" v="path"/></way>)");
    const QVariantMap way = f.parser->wayDictForWayID("300");
    EXPECT_EQ(way.value("nodeIDs").toStringList(), (QStringList{"7", "8", "9"}));
    EXPECT_EQ(way.value("locations").toList().size(), 2);

    QString prefix;
    const QString text = QStringLiteral("<node id=\"1\">");
    // The result comes back through the pointer: the first five characters of the text.
    OSMDocumentParser::stringSubstringToIndex(&text, 5, &prefix);
    EXPECT_EQ(prefix, "<node");
    OutputCapture capture;
    OSMDocumentParser::stringSubstringToIndex(nullptr, 5, &prefix);
    EXPECT_TRUE(capture.standardError().contains("#ensure failed for aString != nil"));
}

TEST(OSMDocumentParser, aFileOfWholeChunksIsParsedCompletely)
{
    DocumentFixture f;
    QByteArray content = osm(R"(
  <node id="1" lat="48.1" lon="11.5"/><node id="2" lat="48.2" lon="11.5"/>
  <way id="400"><nd ref="1"/><nd ref="2"/><tag k="highway" v="path"/></way>
)");
    // Padding in a comment before the document's root, to exactly two chunks.
    const qsizetype padding = 2 * OSMDocumentParser::ChunkSize - content.size() - 8;
    // The comment goes in front of the root and not to the top, because an XML declaration must
    // stay at the very start of a document.
    content.insert(content.indexOf("<osm"), "<!--" + QByteArray(padding, 'x') + "-->\n");
    ASSERT_EQ(content.size(), 2 * OSMDocumentParser::ChunkSize);
    const QString path = f.write(content);
    f.parser->parseFile(path);
    EXPECT_EQ(f.parser->wayDictAllKeys(), QStringList{"400"});

    OutputCapture capture;
    f.parser->parseFile_tests(path);
    // Each full read logs its byte count. Two such lines show that the file came in as two full
    // pieces, with its end exactly on the end of the second.
    EXPECT_EQ(capture.standardError().count("fread : 32768"), 2);
}

// A file cut short delivers every way that ended before the cut, with all its locations: the
// cut may fall in the file's only piece or in the last of many.
TEST(OSMDocumentParser, aCutFileDeliversEveryWholeWayBeforeTheCut)
{
    QByteArray tenWays = "<node id=\"1\" lat=\"48.1\" lon=\"11.5\"/><node id=\"2\" lat=\"48.2\" lon=\"11.5\"/>\n";
    for (int i = 0; i < 10; ++i)
        tenWays += QByteArray("<way id=\"") + QByteArray::number(700 + i)
                   + "\"><nd ref=\"1\"/><nd ref=\"2\"/><tag k=\"highway\" v=\"path\"/></way>\n";
    // Without the closing root tag the text stops at "<nd re", in the middle of way 799.
    const QByteArray small = osm(tenWays + "<way id=\"799\"><nd ref=\"1\"/><nd re").chopped(7);

    const osmtest::GridCity &city = osmtest::sharedGridCity();
    QFile file(city.ownLayout);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray whole = file.readAll();
    std::set<QString> delivered; // what the whole city delivers
    // An entry whose value is not a string stands for a way that is not delivered, so it is left
    // out of the set.
    const QJsonObject profiles = city.expected.value("documentProfiles").toObject();
    for (auto it = profiles.begin(); it != profiles.end(); ++it)
        if (it.value().isString())
            delivered.insert(it.key());
    // The small text's ways join the same set, and each case then expects the ways ended in its
    // text that are also in this set. The city must therefore not use 700 to 709 for a way it does
    // not deliver.
    for (int i = 0; i < 10; ++i)
        delivered.insert(QString::number(700 + i));

    // The cuts are byte positions in whole numbers. For a text of 1000 bytes whose first way
    // starts at 400, the 97 % cut keeps 970 bytes and the halfway cut (400 + 1000) / 2 = 700. The
    // multiplication comes before the division, as 97 / 100 alone would be 0.
    const struct
    {
        const char *name;
        QByteArray text;
    } cases[] = {
        {"ten ways, then one cut", small},
        {"the city cut at 97 %", whole.left(whole.size() * 97 / 100)},
        {"the city cut halfway through its ways", whole.left((whole.indexOf("<way") + whole.size()) / 2)},
        {"the city without its root's end", whole.left(whole.lastIndexOf("</osm>"))},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs its own parser, since the tables of a shared one would still hold the
        // ways of the cases before.
        DocumentFixture f;
        std::set<QString> expected;
        for (const QString &way : osmtest::waysEndedIn(c.text))
            if (delivered.count(way))
                expected.insert(way);
        // With nothing expected, a parser that delivers nothing would pass.
        ASSERT_FALSE(expected.empty());
        f.parser->parseFile(f.write(c.text));
        std::set<QString> ways;
        for (const QString &key : f.parser->wayDictAllKeys())
            ways.insert(key);
        EXPECT_EQ(ways, expected);
        // A node that was not found would shorten the locations and not the identifiers, so equal
        // sizes mean that each reference was resolved.
        for (const QVariantMap &way : f.parser->wayDicts())
            EXPECT_EQ(way.value("locations").toList().size(), way.value("nodeIDs").toStringList().size());
    }
}

TEST(OSMDocumentParser, theGridCityReadsTheSameInBothAttributeLayouts)
{
    const osmtest::GridCity &city = osmtest::sharedGridCity();
    DocumentFixture f;
    // This parser stands outside the fixture, so the test disposes of it by hand at the end.
    auto osmium = std::make_shared<OSMDocumentParser>();
    f.parser->parseFile(city.ownLayout);
    osmium->parseFile(city.osmiumLayout);

    const QJsonObject profiles = city.expected.value("documentProfiles").toObject();
    std::set<QString> expectedWays;
    for (auto it = profiles.begin(); it != profiles.end(); ++it)
        if (it.value().isString())
            expectedWays.insert(it.key());
    for (const auto &parser : {f.parser, osmium}) {
        std::set<QString> ways;
        for (const QString &key : parser->wayDictAllKeys())
            ways.insert(key);
        EXPECT_EQ(ways, expectedWays);
    }
    for (const QJsonValue &way : city.expected.value("ways").toArray()) {
        // The JSON holds identifiers as numbers while the parser's tables have text keys, so the
        // number is read as a 64-bit integer and turned into decimal text.
        const QString id = QString::number(way["id"].toInteger());
        if (!expectedWays.count(id))
            continue;
        const QVariantMap own = f.parser->wayDictForWayID(id);
        const QVariantMap other = osmium->wayDictForWayID(id);
        EXPECT_EQ(own.value("profile").toString(), profiles.value(id).toString());
        EXPECT_EQ(other.value("profile"), own.value("profile"));
        QStringList refs;
        for (const QJsonValue &ref : way["refs"].toArray())
            refs.append(QString::number(ref.toInteger()));
        // Lists are compared here, not sets, so the order of the references in the file has to be
        // kept.
        EXPECT_EQ(own.value("nodeIDs").toStringList(), refs);
        EXPECT_EQ(other.value("nodeIDs").toStringList(), refs);
        EXPECT_EQ(own.value("locations").toList().size(), refs.size());
    }
    EXPECT_EQ(f.parser->locations().size(), osmium->locations().size());
    EXPECT_EQ(f.parser->region(), osmium->region());
    osmium->dispose();
}

TEST(OSMDocumentParser, itsTablesMayBeReadFromAnotherThreadWhileAFileIsParsed)
{
    const osmtest::GridCity &city = osmtest::sharedGridCity();
    DocumentFixture f;
    std::atomic<bool> parsing{true};
    std::atomic<bool> started{false};
    std::atomic<int> reads{0};
    // The lambda captures by reference, so the fixture, the flags and the counter must outlive the
    // thread, which the join() below ensures.
    std::thread reader([&] {
        started = true;
        while (parsing.load()) {
            // A way that shows up during the parse must already carry its identifier. The results
            // of the other three calls are dropped, as it is the calls themselves that run against
            // the parse.
            const QList<QVariantMap> ways = f.parser->wayDicts();
            for (const QVariantMap &way : ways)
                EXPECT_FALSE(way.value("id").toString().isEmpty());
            f.parser->locations();
            f.parser->wayDictAllKeys();
            f.parser->region();
            ++reads;
        }
    });
    // However late a busy machine runs the reader, it reads at least once while the flag says
    // the file is being parsed.
    while (!started.load())
        std::this_thread::yield();
    f.parser->parseFile(city.ownLayout);
    // The flag has to be cleared before join(), or the reader would loop for ever and join() would
    // not return.
    parsing = false;
    reader.join();
    EXPECT_GT(reads.load(), 0);
    const QJsonObject profiles = city.expected.value("documentProfiles").toObject();
    // The parse must still deliver one way for each string profile of the city, whatever the
    // reader did meanwhile.
    const auto delivered = std::count_if(profiles.begin(), profiles.end(), [](const QJsonValue &p) { return p.isString(); });
    EXPECT_EQ(f.parser->wayDictAllKeys().size(), delivered);
}

} // namespace OSMDocumentParserTests
