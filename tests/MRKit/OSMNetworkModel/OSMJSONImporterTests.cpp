/*
 * Runs an importer from a map region to finished ways, with a local server playing the Overpass
 * interpreter. The query tests need no server; the others start an import on a serial queue and
 * run the main loop until the callback has filled a shared result. A generated city is written
 * once for the suite, while server, stub, queue and importer are new for each test. Tests that
 * need a special answer set the stub's override before they import.
 */
#include "OSMOverpassStub.h"
#include "OSMTestNetwork.h"

#include "OSMGridCity.h"
#include "OSMJSONImporter.h"
#include "OSMNode.h"
#include "OSMWay.h"

#include "ElevationServiceScope.h"
#include "GeoSRTMService.h"
#include "LocalHttpServer.h"
#include "TestSupport.h"

#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Net/URLError.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <atomic>
#include <mutex>
#include <set>

namespace OSMJSONImporterTests {

using osmtest::OverpassQuery;
using osmtest::OverpassServerScope;
using osmtest::OverpassStub;

// The grid city lies north-east of 48.1 N, 11.5 E; this region holds its south-west corner.
constexpr GeoLocationRegion CityCorner{{48.105, 11.505}, {0.01, 0.01}};

TEST(OSMJSONImporterQuery, theQueryAsksForEveryRoutableKeyInTheClampedBox)
{
    // A region is a centre and a span, and the box reads south, west, north, east: 47.95 less half
    // of 0.1 gives 47.900000. The part after the ways adds the nodes they refer to, without which
    // the ways would come without coordinates.
    EXPECT_EQ(OSMJSONImporter::queryForCoordinateRegion({{47.95, 11.05}, {0.1, 0.1}}),
              R"([out:json];(way["highway"](47.900000,11.000000,48.000000,11.100000));(._;>;);out;)");
    // Edges are cut off at the limits and do not wrap: 85.0 + 0.5 becomes 85.051125, and 179.9 +
    // 0.2 becomes 180.000000. The opposite edge keeps its place, so the box merely gets smaller.
    const struct
    {
        GeoLocationRegion region;
        const char *box;
    } cases[] = {
        {{{85.0, 10.0}, {1.0, 1.0}}, "84.500000,9.500000,85.051125,10.500000"},
        {{{-85.0, 10.0}, {1.0, 1.0}}, "-85.051125,9.500000,-84.500000,10.500000"},
        {{{10.0, 179.9}, {0.4, 0.4}}, "9.800000,179.700000,10.200000,180.000000"},
        {{{10.0, -179.9}, {0.4, 0.4}}, "9.800000,-180.000000,10.200000,-179.700000"},
    };
    for (const auto &each : cases)
        EXPECT_TRUE(OSMJSONImporter::queryForCoordinateRegion(each.region).contains(QLatin1String(each.box)))
            << OSMJSONImporter::queryForCoordinateRegion(each.region).toStdString();
}

TEST(OSMJSONImporterQuery, theRequestGoesToTheInterpreterOfTheSettingWithTheQueryAsData)
{
    // Read before the loop stores an address of its own, as this expects the default.
    EXPECT_EQ(GeoServiceSettings::stringForKey(OSMJSONImporter::BaseAddressKey), "https://overpass-api.de");
    // With or without a closing slash the address must give the same path, with no doubled slash
    // before it.
    for (const QString &base : {QStringLiteral("http://127.0.0.1:8080"), QStringLiteral("http://127.0.0.1:8080/")}) {
        platform::UserDefaults::standard().setObject(base, OSMJSONImporter::BaseAddressKey);
        const QUrl url = OSMJSONImporter::httpURLForCoordinateRegion(CityCorner);
        EXPECT_EQ(url.toString(QUrl::RemoveQuery), "http://127.0.0.1:8080/api/interpreter");
        EXPECT_EQ(QUrlQuery(url).queryItemValue("data", QUrl::FullyDecoded),
                  OSMJSONImporter::queryForCoordinateRegion(CityCorner));
        // Brackets, quotes and semicolons travel escaped.
        EXPECT_FALSE(url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemovePath).contains('['));
    }
    // An address of another scheme yields an empty URL instead of a request.
    platform::UserDefaults::standard().setObject(QStringLiteral("ftp://nowhere"), OSMJSONImporter::BaseAddressKey);
    EXPECT_TRUE(OSMJSONImporter::httpURLForCoordinateRegion(CityCorner).isEmpty());
    // The standard defaults are shared by the process, so the setting is taken out again for the
    // tests that follow.
    platform::UserDefaults::standard().removeObjectForKey(OSMJSONImporter::BaseAddressKey);
}

// An importer on a queue of its own against the city on the local server.
class OSMJSONImporterTest : public ::testing::Test
{
protected:
    // What the callback of one import delivered. It is filled on the importer's queue and read on
    // the main thread.
    struct Result
    {
        std::vector<OSMWayPtr> ways;
        OSMRoutingImportOptions options = 0;
        platform::Error error;
        // Set after the other fields have been written. As it is atomic, a main thread that sees
        // it true also sees those fields complete.
        std::atomic<bool> done{false};
    };

    // Runs once, before the first fixture object exists. That matters because the stub member
    // reads the city in its initialiser.
    static void SetUpTestSuite()
    {
        folder = new QTemporaryDir();
        city = new osmtest::GridCity(osmtest::writeGridCity(folder->path(), 30, 30));
    }
    static void TearDownTestSuite()
    {
        // Taken down in the reverse order of creation, as the city was written into the folder.
        delete city;
        delete folder;
    }

    // Turns the asynchronous import into a plain call: it starts the import, runs the main loop
    // until the callback is through and returns what came. Without an importer argument it uses
    // the fixture's own.
    std::shared_ptr<Result> import(const GeoLocationRegion &region, OSMRoutingImportOptions options,
                                   const std::shared_ptr<OSMJSONImporter> &importer = nullptr)
    {
        const auto used = importer ? importer : this->importer;
        auto result = std::make_shared<Result>();
        // The lambda holds the result and the importer by shared pointer, not by reference, so a
        // callback that comes after the wait has run out still writes into a living object.
        used->importCoordinateRegion(region, options, [result, used](const std::vector<OSMWayPtr> &ways,
                                                                     OSMRoutingImportOptions remaining,
                                                                     const platform::Error &error) {
            // Callbacks belong on the importer's own queue, not on the main one.
            EXPECT_TRUE(used->dispatchQueue()->isCurrentDispatchQueue());
            result->ways = ways;
            result->options = remaining;
            result->error = error;
            result->done = true;
        });
        EXPECT_TRUE(moraveltest::runMainLoopUntil([&] { return result->done.load(); }, 20000));
        return result;
    }
    // A set makes comparisons independent of the order in which the ways arrive.
    static std::set<std::uint64_t> wayIDs(const std::vector<OSMWayPtr> &ways)
    {
        std::set<std::uint64_t> ids;
        for (const OSMWayPtr &w : ways)
            ids.insert(w->wayID());
        return ids;
    }

    static QTemporaryDir *folder;
    static osmtest::GridCity *city;
    // The order of these members counts: the scope needs the server, and the importer needs the
    // queue.
    LocalHttpServer server;
    OverpassStub stub{city->overpassJSON};
    OverpassServerScope scope{server};
    TBDispatchQueuePtr queue = TBDispatchQueue::serialDispatchQueueWithLabel(QStringLiteral("OSMJSONImporterTest"));
    std::shared_ptr<OSMJSONImporter> importer = OSMJSONImporter::initWithDispatchQueue(queue);

    // The stub joins the server here, once the members exist and before the test body can send a
    // query.
    void SetUp() override { stub.install(server); }
    void TearDown() override { importer->dispose(); }
};
QTemporaryDir *OSMJSONImporterTest::folder = nullptr;
osmtest::GridCity *OSMJSONImporterTest::city = nullptr;

TEST_F(OSMJSONImporterTest, theWaysOfTheBoxComeWithTheirNodesAndOnlyRoadsAreKept)
{
    const auto result = import(CityCorner, OSMRoutingImportOptionReadTile | OSMRoutingImportOptionDownload);
    ASSERT_FALSE(result->error) << result->error.description().toStdString();
    EXPECT_EQ(result->options, OSMRoutingImportOptionReadTile | OSMRoutingImportOptionDownload) << "passed through";
    ASSERT_EQ(stub.queries().size(), 1);
    EXPECT_EQ(stub.queries()[0].text, OSMJSONImporter::queryForCoordinateRegion(CityCorner));

    // What the interpreter sent, less the ways that the way-type rules give no means of travel.
    std::set<std::uint64_t> expected;
    // Both sets are drawn from the stub's answer to the very query that was sent. The importer is
    // thus measured against the tag rules of OSMWay and not against a fixed list of numbers.
    std::set<std::uint64_t> sent;
    const QJsonObject answer = QJsonDocument::fromJson(stub.answerForQuery(stub.queries()[0])).object();
    for (const QJsonValue &value : answer.value("elements").toArray())
        if (value["type"] == QLatin1String("way")) {
            sent.insert(std::uint64_t(value["id"].toInteger()));
            const std::optional<OSMTags> tags = OSMWay::tagsWithJSON(value["tags"]);
            if (OSMWay::matchesWayTypes(OSMJSONImporter::ValidWayTypes, &*tags, 0))
                expected.insert(std::uint64_t(value["id"].toInteger()));
        }
    // Guards the comparison below, which two empty sets would pass as well.
    EXPECT_GT(expected.size(), 10u);
    // Row streets are numbered from 2000000, so row 4 is 2000004. It proves that the filter had
    // something to remove.
    EXPECT_TRUE(sent.count(2000004) && !expected.count(2000004)) << "the gated street of row 4 is sent, not kept";
    EXPECT_EQ(wayIDs(result->ways), expected);
    for (const OSMWayPtr &w : result->ways) {
        EXPECT_TRUE(w->wayTypes() & OSMJSONImporter::ValidWayTypes) << w->wayID();
        EXPECT_GE(w->nodes().size(), 2u) << w->wayID();
    }
    // Ways crossing at a junction share its node.
    const auto row0 = std::find_if(result->ways.begin(), result->ways.end(), [](const OSMWayPtr &w) { return w->wayID() == 2000000; });
    // Columns are numbered after the 30 rows: 2000000 + 30 is the first column.
    const auto column0 = std::find_if(result->ways.begin(), result->ways.end(), [](const OSMWayPtr &w) { return w->wayID() == 2000030; });
    ASSERT_NE(row0, result->ways.end());
    ASSERT_NE(column0, result->ways.end());
    // Compares pointers, not coordinates. Two nodes at the same place would look alike but would
    // not join the streets.
    EXPECT_EQ((*row0)->nodes().front(), (*column0)->nodes().front());
    EXPECT_EQ((*row0)->nodes().front()->nodeID(), 1000000u);
    EXPECT_DOUBLE_EQ((*row0)->nodes().front()->coordinate().latitude, 48.1);
}

TEST_F(OSMJSONImporterTest, waysOfNoMeansOfTravelMakeNoNodesAndKnownNodesAreReused)
{
    // Lies at 48.2, 11.6, while the answer below puts node 3 at 48.1, 11.502. The two cannot be
    // mistaken for each other.
    const OSMNodePtr known = osmtest::node(3, 48.2, 11.6);
    std::vector<std::uint64_t> asked;
    // Notes each number the importer asks for and knows node 3 alone; for the others it returns
    // null, and the importer makes the node itself.
    importer->setNodeLookupBlock([&](std::uint64_t nodeID) -> OSMNodePtr {
        asked.push_back(nodeID);
        return nodeID == 3 ? known : nullptr;
    });
    stub.override = [](const OverpassQuery &, int) -> std::optional<LocalHttpServer::Route> {
        LocalHttpServer::Route route;
        // The ways stand before their nodes, so they cannot be completed while reading from top to
        // bottom. Way 2 is merely proposed and gives no means of travel, and the relation has to
        // be passed over.
        route.body = R"({"elements":[
            {"type":"way","id":1,"nodes":[1,2,3],"tags":{"highway":"residential"}},
            {"type":"way","id":2,"nodes":[4,5],"tags":{"highway":"proposed"}},
            {"type":"relation","id":9,"members":[]},
            {"type":"node","id":1,"lat":48.1,"lon":11.5},{"type":"node","id":2,"lat":48.1,"lon":11.501},
            {"type":"node","id":3,"lat":48.1,"lon":11.502},{"type":"node","id":4,"lat":48.2,"lon":11.5},
            {"type":"node","id":5,"lat":48.2,"lon":11.501}]})";
        return route;
    };
    // An import without options still downloads and parses the answer.
    const auto result = import(CityCorner, 0);
    ASSERT_FALSE(result->error) << result->error.description().toStdString();
    ASSERT_EQ(result->ways.size(), 1u);
    const OSMWayPtr street = result->ways[0];
    ASSERT_EQ(street->nodes().size(), 3u);
    EXPECT_EQ(street->nodes()[2], known) << "the model's node, not a new one";
    EXPECT_EQ(std::count(asked.begin(), asked.end(), 4u), 0) << "the nodes of a way left out are not made";
    EXPECT_EQ(importer->nodeForNodeID(4), nullptr);
    EXPECT_EQ(importer->nodeForNodeID(1), street->nodes()[0]) << "each node is made once per importer";
}

// Roads of a city extract that are mapped as something else as well: a road along a boundary, a
// footway on a pier. They are roads; the boundary and the pier alone are not.
TEST_F(OSMJSONImporterTest, roadsThatAreAlsoStructuresAreKeptAndStructuresAloneAreNot)
{
    stub.override = [](const OverpassQuery &, int) -> std::optional<LocalHttpServer::Route> {
        LocalHttpServer::Route route;
        // Ways 11 to 13 carry a road and a structure at once. Ways 21 and 22 have no highway tag,
        // and the highway value of way 23 is construction, so none of these three is kept. Node 4
        // is shared by both groups, while node 5 belongs to dropped ways alone.
        route.body = R"({"elements":[
            {"type":"way","id":11,"nodes":[1,2],"tags":{"highway":"primary","boundary":"administrative","admin_level":"8"}},
            {"type":"way","id":12,"nodes":[2,3],"tags":{"highway":"footway","man_made":"pier"}},
            {"type":"way","id":13,"nodes":[3,4],"tags":{"highway":"footway","barrier":"fence"}},
            {"type":"way","id":21,"nodes":[4,5],"tags":{"boundary":"administrative","admin_level":"8"}},
            {"type":"way","id":22,"nodes":[4,5],"tags":{"man_made":"pier"}},
            {"type":"way","id":23,"nodes":[4,5],"tags":{"building":"yes","highway":"construction"}},
            {"type":"node","id":1,"lat":48.1,"lon":11.5},{"type":"node","id":2,"lat":48.1,"lon":11.501},
            {"type":"node","id":3,"lat":48.1,"lon":11.502},{"type":"node","id":4,"lat":48.2,"lon":11.5},
            {"type":"node","id":5,"lat":48.2,"lon":11.501}]})";
        return route;
    };
    const auto result = import(CityCorner, 0);
    ASSERT_FALSE(result->error) << result->error.description().toStdString();
    EXPECT_EQ(wayIDs(result->ways), (std::set<std::uint64_t>{11, 12, 13}));
    for (const OSMWayPtr &w : result->ways) {
        EXPECT_EQ(w->nodes().size(), 2u) << w->wayID();
        // Being kept is not enough: the structure tag must not close the road to walkers either.
        EXPECT_NE(w->wayPriorityForRoutingType(OSMRoutingTypeFoot), OSMRoutingPriorityForbidden) << w->wayID();
    }
    EXPECT_EQ(importer->nodeForNodeID(5), nullptr) << "no road uses it";
}

TEST_F(OSMJSONImporterTest, anAnswerWithoutElementsHoldsNoWays)
{
    stub.override = [](const OverpassQuery &, int) -> std::optional<LocalHttpServer::Route> {
        LocalHttpServer::Route route;
        route.body = R"({"version":0.6,"osm3s":{"copyright":"The data included in this document is from www.openstreetmap.org."}})";
        return route;
    };
    const auto result = import(CityCorner, OSMRoutingImportOptionWriteTile);
    // A missing list counts as an empty region and not as a failure. A list of the wrong type is
    // an error, as the next test shows.
    EXPECT_FALSE(result->error);
    EXPECT_TRUE(result->ways.empty());
    EXPECT_EQ(result->options, OSMRoutingImportOptionWriteTile);
}

// Every answer that is not a complete Overpass answer ends the import with an error and no ways.
TEST_F(OSMJSONImporterTest, badAnswersAreErrors)
{
    const auto body = [](int status, const QByteArray &bytes) {
        LocalHttpServer::Route route;
        route.status = status;
        route.body = bytes;
        return route;
    };
    // A genuine answer, with the connection closed after half of its body, so the failure lies in
    // the transfer and not in the content.
    LocalHttpServer::Route cut = body(200, stub.answerForQuery(*OverpassStub::parse(OSMJSONImporter::queryForCoordinateRegion(CityCorner))));
    cut.closeAfterBodyBytes = cut.body.size() / 2;
    // A code of 0 asks for some error without fixing which one. The remark case matters most: it
    // comes with status 200, valid JSON and an empty list, and without a look at the remark it
    // would pass for a region without roads.
    const struct
    {
        const char *what;
        LocalHttpServer::Route route;
        qint64 code;
    } cases[] = {
        {"an HTML page", body(200, "<html><body>Dispatcher busy</body></html>"), OSMJSONImporter::BadAnswerErrorCode},
        {"a JSON list", body(200, "[1,2,3]"), OSMJSONImporter::BadAnswerErrorCode},
        {"elements no list", body(200, R"({"elements":{"type":"way"}})"), OSMJSONImporter::BadAnswerErrorCode},
        {"an element no object", body(200, R"({"elements":[17]})"), OSMJSONImporter::BadAnswerErrorCode},
        {"node numbers as texts", body(200, R"({"elements":[{"type":"way","id":1,"nodes":["1","2"],"tags":{"highway":"path"}}]})"),
         OSMJSONImporter::BadAnswerErrorCode},
        {"a way without a number", body(200, R"({"elements":[{"type":"way","nodes":[1,2],"tags":{"highway":"path"}}]})"),
         OSMJSONImporter::BadAnswerErrorCode},
        {"tags no object", body(200, R"({"elements":[{"type":"way","id":1,"nodes":[1,2],"tags":["highway"]}]})"),
         OSMJSONImporter::BadAnswerErrorCode},
        {"a latitude as text", body(200, R"({"elements":[{"type":"node","id":1,"lat":"48.1","lon":11.5}]})"),
         OSMJSONImporter::BadAnswerErrorCode},
        {"a runtime error remark",
         body(200, R"({"elements":[],"remark":"runtime error: Query timed out in \"query\" at line 1 after 26 seconds."})"),
         OSMJSONImporter::BadAnswerErrorCode},
        {"too many requests", body(429, "rate limited"), platform::URLError::Unknown},
        {"gateway time-out", body(504, "busy"), platform::URLError::Unknown},
        {"a cut body", cut, 0},
    };
    // Moves north by 0.05 degrees per case while a region spans 0.01, so no two boxes touch: the
    // first is centred on 48.05, the next on 48.10.
    double latitude = 48.0;
    for (const auto &each : cases) {
        SCOPED_TRACE(each.what);
        // A region of its own for every case.
        latitude += 0.05;
        const GeoLocationRegion region{{latitude, 11.0}, {0.01, 0.01}};
        // The route is copied into the lambda, and the next turn of the loop replaces the
        // override.
        stub.override = [route = each.route](const OverpassQuery &, int) { return std::optional(route); };
        const auto result = import(region, OSMRoutingImportOptionDownload);
        EXPECT_TRUE(result->ways.empty());
        ASSERT_TRUE(result->error);
        if (each.code != 0)
            EXPECT_EQ(result->error.code(), each.code) << result->error.description().toStdString();
        // A failed import hands the options back unchanged, with the download option still
        // standing.
        EXPECT_EQ(result->options, OSMRoutingImportOptionDownload);
    }
    // Refusals carry their status for the log.
    stub.override = [&](const OverpassQuery &, int) { return std::optional(body(429, "slow down")); };
    const auto refused = import({{47.5, 11.0}, {0.01, 0.01}}, 0);
    // Statuses 429 and 504 share one error code in the table above, so the number kept in the user
    // info is what tells them apart.
    EXPECT_EQ(refused->error.userInfo().value("statusCode").toInt(), 429);
}

TEST_F(OSMJSONImporterTest, anAnswerAboveTheSizeBoundIsRefused)
{
    // 1000 bytes are far too few for the city corner, whose answer holds more than ten ways with
    // their nodes. The same query succeeds in the first import test, so the bound alone makes the
    // difference.
    platform::UserDefaults::standard().setInteger(1000, OSMJSONImporter::MaximumResponseBytesKey);
    const auto result = import(CityCorner, 0);
    EXPECT_TRUE(result->ways.empty());
    EXPECT_EQ(result->error.code(), platform::URLError::DataLengthExceedsMaximum);
}

TEST_F(OSMJSONImporterTest, aDisposedImporterEndsItsDownloadAsCancelled)
{
    // The server accepts the request and never answers, which keeps the download open until the
    // importer is disposed.
    server.setSilent(OSMJSONImporter::InterpreterPath);
    server.setHandler(OSMJSONImporter::InterpreterPath, [](const QString &) {
        LocalHttpServer::Route route;
        route.silent = true;
        return route;
    });
    auto result = std::make_shared<Result>();
    // Calls the importer directly, because the helper would wait for an end that comes only after
    // the disposal below.
    importer->importCoordinateRegion(CityCorner, 0, [result](const std::vector<OSMWayPtr> &, OSMRoutingImportOptions,
                                                            const platform::Error &error) {
        result->error = error;
        result->done = true;
    });
    // Waits until the request has reached the server, so that the disposal meets a running
    // download and not one still to be started.
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return !server.requests().isEmpty(); }, 10000));
    // Disposal runs on the importer's own queue, in turn with its other work. Teardown disposes
    // the same importer once more, so a second call has to be harmless.
    queue->synchronouslyDispatchBlock([&] { importer->dispose(); });
    // The completion is still owed after disposal; a caller waiting for it would otherwise hang.
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return result->done.load(); }, 10000));
    EXPECT_EQ(result->error.code(), platform::URLError::Cancelled);
}

// Altitudes come from the elevation service, whose tile the local server holds; the heights are
// those the fixture's own reader finds there.
TEST_F(OSMJSONImporterTest, altitudesAreFilledAndTheirOptionIsUsedUp)
{
    QTemporaryDir tiles;
    QProcess fixture;
    const QString script = moraveltest::sourcePath("tests/HVKitGeo/GeoSource/SRTM/srtm_fixture.py");
    // Writes the tile that covers latitudes 50 to 51 and longitudes 8 to 9, where the street below
    // lies.
    fixture.start("/usr/bin/python3", {script, "tiles", tiles.path(), "N50E008"});
    ASSERT_TRUE(fixture.waitForFinished(120000) && fixture.exitCode() == 0);
    QFile archive(tiles.filePath("N50E008.hgt.zip"));
    ASSERT_TRUE(archive.open(QIODevice::ReadOnly));
    LocalHttpServer::Route zip;
    zip.body = archive.readAll();
    zip.headers = {{"Content-Type", "application/zip"}};
    // The path under which the elevation service asks for this tile. Under another path it would
    // find none, and the nodes would stay without heights.
    server.setRoute("/srtm/version2_1/SRTM3/Eurasia/N50E008.hgt.zip", zip);
    // The shared elevation service forgets this tile and address again when the test ends.
    ElevationServiceScope elevation(server.address(QString()));
    // A street in the elevation tile, among them a post of the tile's void row (file row 600).
    stub.override = [](const OverpassQuery &, int) -> std::optional<LocalHttpServer::Route> {
        LocalHttpServer::Route route;
        // Rows count down from the north edge at 1200 to the degree: (51 - 50.50001) x 1200 is
        // 599.99, next to row 600, so node 3 falls on the void. It also lies outside the imported
        // region, since a way brings its nodes from beyond the box too.
        route.body = R"({"elements":[
            {"type":"way","id":1,"nodes":[1,2,3,4],"tags":{"highway":"track"}},
            {"type":"node","id":1,"lat":50.1100000,"lon":8.6100000},
            {"type":"node","id":2,"lat":50.1234567,"lon":8.6543210},
            {"type":"node","id":3,"lat":50.5000100,"lon":8.0870000},
            {"type":"node","id":4,"lat":50.2,"lon":8.7}]})";
        return route;
    };
    const auto result = import({{50.15, 8.65}, {0.1, 0.1}}, OSMRoutingImportOptionsDefault);
    ASSERT_FALSE(result->error) << result->error.description().toStdString();
    // The altitude option has been taken out because the heights were looked up; 16 + 8 + 2 of the
    // default options remain. The void at node 3 does not count as a failure.
    EXPECT_EQ(result->options, 0x1Au);
    EXPECT_FALSE(importer->altitudeError());
    ASSERT_EQ(result->ways.size(), 1u);

    const std::vector<OSMNodePtr> &nodes = result->ways[0]->nodes();
    // One line per node, in the order of the way, so that line i of the script's output belongs to
    // node i.
    QByteArray lines;
    for (const OSMNodePtr &n : nodes)
        lines += QByteArray::number(n->coordinate().latitude, 'f', 7) + ' '
                 + QByteArray::number(n->coordinate().longitude, 'f', 7) + '\n';
    QProcess heights;
    heights.start("/usr/bin/python3", {script, "heights", tiles.path()});
    heights.write(lines);
    // Ends the script's input. A reader that waits for the end of its input would otherwise never
    // finish.
    heights.closeWriteChannel();
    ASSERT_TRUE(heights.waitForFinished(120000));
    // Trimmed first, because the closing line break would add an empty entry and upset the count
    // below.
    const QList<QByteArray> expected = heights.readAllStandardOutput().trimmed().split('\n');
    ASSERT_EQ(qsizetype(nodes.size()), expected.size());
    int voids = 0;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        SCOPED_TRACE(i);
        if (expected[qsizetype(i)] == "void") {
            // The service found no height there: the node keeps having none.
            ++voids;
            // No height is told apart from a height of zero: the optional stays empty.
            EXPECT_FALSE(nodes[i]->altitude());
            continue;
        }
        ASSERT_TRUE(nodes[i]->altitude());
        EXPECT_DOUBLE_EQ(*nodes[i]->altitude(), expected[qsizetype(i)].toDouble());
    }
    // Makes sure that the void branch was really taken, and for one node alone.
    EXPECT_EQ(voids, 1);

    // Without the altitude option the options come back as they were, and nothing is looked up.
    const auto plain = import({{50.15, 8.65}, {0.1, 0.1}}, OSMRoutingImportOptionDownload | OSMRoutingImportOptionWriteTile,
                              OSMJSONImporter::initWithDispatchQueue(queue));
    EXPECT_EQ(plain->options, OSMRoutingImportOptionDownload | OSMRoutingImportOptionWriteTile);
    // This import has an importer of its own. The first one keeps the nodes it made, heights
    // included, and would hand those out again.
    EXPECT_FALSE(plain->ways.at(0)->nodes().at(0)->altitude());
}

// Where the elevation service fails (no address, no tile of the place, the service out of
// reach), the import still yields its roads, without heights and without an error, and leaves the
// altitude option standing: the heights are known to be missing.
TEST_F(OSMJSONImporterTest, anElevationFailureLeavesTheRoadsWithoutHeightsButImported)
{
    // The second case points to a running server on which this test has set no tile, so the
    // address works and the lookup still fails.
    const struct
    {
        const char *name;
        QString baseAddress;
    } cases[] = {
        {"no address set", QStringLiteral("")},
        {"no tile of the place", server.address(QString())},
        {"service out of reach", ElevationServiceScope::unreachableAddress()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Lives for one turn of the loop, so each case begins with its own address.
        ElevationServiceScope elevation(c.baseAddress);
        // A new importer per case, so that neither nodes nor an altitude error carry over from the
        // case before.
        const auto used = OSMJSONImporter::initWithDispatchQueue(queue);
        const auto result = import(CityCorner, OSMRoutingImportOptionsDefault, used);
        used->dispose();
        ASSERT_FALSE(result->error) << result->error.description().toStdString();
        // Unlike after a successful lookup, the altitude option is still in the set, so the caller
        // can tell that the heights are outstanding.
        EXPECT_EQ(result->options, OSMRoutingImportOptionsDefault);
        // The failed lookup shows here and not in the error of the import. It can still be read
        // after disposal.
        EXPECT_TRUE(used->altitudeError());
        // Without this check the loop below would pass on an import that brought no ways at all.
        ASSERT_FALSE(result->ways.empty());
        for (const OSMWayPtr &way : result->ways)
            for (const OSMNodePtr &node : way->nodes())
                ASSERT_FALSE(node->altitude()) << node->nodeID();
    }
}

} // namespace OSMJSONImporterTests
