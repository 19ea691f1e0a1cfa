// The OpenStreetMap relation importer against the API on the local HTTP server and a real
// road-network store: what is fetched, what the route becomes, the failures, and the relation
// imported as a route of the track network through the import coordinator.

#include "OSMGridCity.h"
#include "TrackNetworkModel/TNStoreFixture.h"

#include "LocalHttpServer.h"
#include "OSMRelationAPIStub.h"
#include "TestSupport.h"

#include "GeoServiceSettings.h"
#include "GeoSRTMService.h"
#include "OSMNetworkModelManager.h"
#include "OSMRelationAsRouteImporter.h"
#include "OSMWay.h"
#include "TBDispatchQueue.h"
#include "TNDocumentImportCoordinator.h"
#include "TNRoute.h"

#include "Platform/Foundation/UserDefaults.h"

#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <atomic>
#include <mutex>

#include <gtest/gtest.h>

namespace OSMRelationAsRouteImporterTests {

using osmrelationstub::apiWays;
using osmrelationstub::nodesAnswer;
using osmrelationstub::osmDocument;
using osmrelationstub::waysAnswer;

// A file that cannot be opened is recorded as a failure but does not stop the test. The result is
// then an empty array, so later checks on the import fail as well.
QByteArray fixture(const QString &name)
{
    QFile file(AbstractDocumentImporter::documentPathWithName(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    return file.readAll();
}

// The trailing Z in the texts makes Qt::ISODate read them as UTC. Without it the text would be
// taken as local time, and the value would depend on the zone of the machine.
platform::Date utcDate(const char *text)
{
    return platform::Date::fromDateTime(QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate));
}

// An error without a reason gives an empty text, which no expected prefix in the failure table
// matches, so a missing reason shows up as a failed check.
QString reasonOf(const platform::Error &error)
{
    return error.userInfo().value(platform::Error::LocalizedFailureReasonKey).toString();
}

// The API and the elevation archive on the local server, and a road-network store of its own.
class OSMRelationAsRouteImporterTest : public ::testing::Test
{
protected:
    // Shared between import() and the completion block, which holds its own reference, so an
    // answer that comes after import() has returned still writes to live memory.
    struct Outcome
    {
        // Raised last in the completion block, after routes and error are set. Whoever sees it
        // above zero without taking the lock can therefore read both.
        std::atomic<int> calls{0};
        std::mutex mutex;
        TNImportRouteList routes;
        platform::Error error;
    };

    void SetUp() override
    {
        // A fatal failure here makes gtest skip the test body, while TearDown still runs. Removing
        // the two defaults there must therefore also work when they were never set.
        ASSERT_TRUE(folder.isValid());
        auto &defaults = platform::UserDefaults::standard();
        defaults.setObject(server.address(QString()), OSMRelationAsRouteImporter::BaseAddressKey);
        // No elevation tiles: every altitude look-up fails fast, and nothing leaves the machine.
        defaults.setObject(server.address(QString()), GeoSRTMService::BaseAddressKey);
        // The server is given a function and not a copy of the list, so a test can assign badNodes
        // between two imports and the later answers follow the new value.
        osmrelationstub::serve(server, [this] { return badNodes; });
        // The file lies in the folder of this test, so each test begins with a store that holds no
        // ways. The request counts depend on that, because ways already stored are not fetched
        // again.
        osmStore = std::make_shared<OSMNetworkModelManager>(QUrl::fromLocalFile(folder.filePath(QStringLiteral("OSMNetworkStore.sqlite"))));
    }

    // The defaults are shared by the whole process. Left in place, they would send later tests to
    // a server that is gone with this fixture.
    void TearDown() override
    {
        auto &defaults = platform::UserDefaults::standard();
        defaults.removeObjectForKey(OSMRelationAsRouteImporter::BaseAddressKey);
        defaults.removeObjectForKey(GeoSRTMService::BaseAddressKey);
    }

    // Runs one import to its end and returns what the completion received. Each call makes a new
    // importer over the same osmStore, so what two imports in a test share is the store and not
    // the importer. Pass kept to look at the importer's state afterwards; otherwise import() gives
    // up its reference on return.
    std::shared_ptr<Outcome> import(const QByteArray &data, std::shared_ptr<OSMRelationAsRouteImporter> *kept = nullptr)
    {
        auto importer = std::make_shared<OSMRelationAsRouteImporter>(osmStore);
        auto outcome = std::make_shared<Outcome>();
        importer->parseRoutesFromData(data, QStringLiteral("relation.xml"), utcDate("2021-06-01T10:00:00Z"),
                                      [outcome](const TNImportRouteList &routes, const platform::Error &error) {
                                          std::lock_guard lock(outcome->mutex);
                                          outcome->routes = routes;
                                          outcome->error = error;
                                          ++outcome->calls;
                                      });
        // The main loop has to turn while waiting. The limit is 30 seconds; when it passes, this
        // check fails and the count below is still 0, so the caller gets an outcome with no routes
        // and no error.
        EXPECT_TRUE(moraveltest::runMainLoopUntil([&] { return outcome->calls.load() > 0; }, 30000));
        // A second answer would come soon after the first.
        moraveltest::runMainLoopFor(100);
        // Covers both mistakes: 0 means that no answer came in time, 2 or more that the completion
        // was called again.
        EXPECT_EQ(outcome->calls.load(), 1);
        if (kept)
            *kept = importer;
        return outcome;
    }

    // The elevation look-ups go to the same server, so the path prefix is what keeps them out of
    // the list. The list covers the whole test, not the last import: compare sizes before and
    // after to count the requests of one import.
    QStringList apiRequests() const
    {
        QStringList requests;
        for (const QString &request : server.requests())
            if (request.startsWith(QLatin1String("/api/")))
                requests << request;
        return requests;
    }

    // Members are destroyed in reverse order, so the fixture drops its reference to the store
    // before the folder that holds the store's file is deleted.
    QTemporaryDir folder;
    LocalHttpServer server;
    QStringList badNodes;
    std::shared_ptr<OSMNetworkModelManager> osmStore;
};

TEST_F(OSMRelationAsRouteImporterTest, theFixturesAndTheAnswersAreOSMFilesToOsmium)
{
    QTemporaryDir written;
    const QList<std::pair<QString, QByteArray>> files{
        {QStringLiteral("aare-relation.xml"), fixture(QStringLiteral("aare-relation.xml"))},
        {QStringLiteral("aare-relation-twice.xml"), fixture(QStringLiteral("aare-relation-twice.xml"))},
        {QStringLiteral("aare-relation-nodes-only.xml"), fixture(QStringLiteral("aare-relation-nodes-only.xml"))},
        {QStringLiteral("ways.osm"), waysAnswer(apiWays().keys())},
        {QStringLiteral("nodes.osm"), nodesAnswer({"1001", "1002", "1003", "1004", "1005"}, {})},
    };
    for (const auto &[name, bytes] : files) {
        // The files are written out under their own names because osmium reads from a path, and
        // two of the documents exist in memory alone.
        const QString path = written.filePath(name);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        // Closing flushes the buffered bytes. The tool runs as a process of its own and could
        // otherwise find a short or empty file.
        file.close();
        QByteArray output;
        // The format is named outright because the fixtures end in .xml, which does not tell
        // osmium that they hold OSM data.
        EXPECT_EQ(osmtest::runTool(QStringLiteral("osmium"), {QStringLiteral("fileinfo"), QStringLiteral("-F"), QStringLiteral("osm"), path},
                                   &output),
                  0)
            << name.toStdString() << output.constData();
    }
}

TEST_F(OSMRelationAsRouteImporterTest, aRelationOfNewWaysFetchesWaysThenNodesAndBecomesOneRoute)
{
    std::shared_ptr<OSMRelationAsRouteImporter> importer;
    const auto outcome = import(fixture(QStringLiteral("aare-relation.xml")), &importer);
    ASSERT_FALSE(outcome->error) << reasonOf(outcome->error).toStdString();
    ASSERT_EQ(outcome->routes.size(), 1);
    EXPECT_EQ(importer->state(), TNOSMImporStateDone);
    // The exact list fixes the order as well as the number of requests: the nodes can be asked for
    // once the ways have named them. Both ways touch node 1003, and it is asked for once, so 3 and
    // 3 nodes make 5 references.
    EXPECT_EQ(apiRequests(), QStringList({QStringLiteral("/api/0.6/ways?ways=201,202"),
                                          QStringLiteral("/api/0.6/nodes?nodes=1001,1002,1003,1004,1005")}));

    const TNImportRoutePtr route = outcome->routes.first();
    EXPECT_EQ(route->title(), QStringLiteral("Aare Bike Trail"));
    // "route" "mtb" then "network" "rcn": the network decides the activities, the route the sport.
    EXPECT_EQ(route->qualifiedForActivities().toUInt(), 16u);
    EXPECT_EQ(route->activityType().toUInt(), 6u);
    EXPECT_EQ(route->comment(), QStringLiteral("red bike along the river"));
    EXPECT_EQ(route->color().name(), QStringLiteral("#ff0000"));
    EXPECT_TRUE(route->roundTrip().toBool());
    // This is the date handed to parseRoutesFromData, not the time of the import.
    EXPECT_EQ(route->creationDate(), utcDate("2021-06-01T10:00:00Z"));
    // The importer leaves the identifier empty. A route receives one when it enters the track
    // network, as the coordinator test below checks.
    EXPECT_TRUE(route->identifier().isEmpty());

    // The course runs along 201 then 202, from 1001 to 1005.
    ASSERT_TRUE(route->courseLocations());
    const QList<platform::Location> course = *route->courseLocations();
    // A lower bound, one location for each node. The check leaves room for further points between
    // the nodes.
    ASSERT_GE(course.size(), 5);
    // The tolerance of 1e-6 degrees is about 0.11 m of latitude, far less than the distance
    // between the nodes.
    EXPECT_NEAR(course.first().coordinate().latitude, 46.9500, 1e-6);
    EXPECT_NEAR(course.first().coordinate().longitude, 7.4400, 1e-6);
    EXPECT_NEAR(course.last().coordinate().longitude, 7.4600, 1e-6);

    // The store now holds both ways over their nodes.
    const OSMWayPtr stored = osmStore->wayWithIdentifier(QStringLiteral("202"));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->nodes().size(), 3u);
    EXPECT_TRUE(osmStore->nodeWithIdentifier(QStringLiteral("1004")));
}

TEST_F(OSMRelationAsRouteImporterTest, waysTheStoreHoldsAreNotFetchedAndAWayTwiceRunsTwice)
{
    const auto first = import(fixture(QStringLiteral("aare-relation.xml")));
    ASSERT_FALSE(first->error);
    const qsizetype once = first->routes.first()->courseLocations()->size();
    // The first import has put ways 201 and 202 into the store. This count is the mark against
    // which the second import must add nothing.
    const qsizetype fetched = apiRequests().size();

    const auto second = import(fixture(QStringLiteral("aare-relation-twice.xml")));
    ASSERT_FALSE(second->error) << reasonOf(second->error).toStdString();
    EXPECT_EQ(apiRequests().size(), fetched);
    ASSERT_EQ(second->routes.size(), 1);
    const QList<platform::Location> course = *second->routes.first()->courseLocations();
    // 201, 202 and 201 again, each joined at the nearest ends: 1005 to 1001, then 1001 to 1003.
    EXPECT_GT(course.size(), once);
    // After 201 and 202 the course runs from 1001 to 1005. The repeated 201 touches it at 1001, so
    // the course is turned round to start at 1005 (7.46), passes 1001 (7.44) and ends at 1003
    // (7.45).
    EXPECT_NEAR(course.first().coordinate().longitude, 7.4600, 1e-6);
    EXPECT_NEAR(course.last().coordinate().longitude, 7.4500, 1e-6);
    EXPECT_EQ(second->routes.first()->qualifiedForActivities().toUInt(), 1u);
    EXPECT_EQ(second->routes.first()->activityType().toUInt(), 1u);
}

TEST_F(OSMRelationAsRouteImporterTest, failuresReportTheirReasonOnceAndFetchNoMoreThanNeeded)
{
    // The number of requests shows how far each case gets. Without a usable way reference nothing
    // is sent; an unknown way ends after the ways query; bad nodes are noticed after both queries.
    // In the crafted case the XML parser turns &amp; into &, so the reference reads
    // 201,202&nodes=1 and would add a second parameter if it were put into a URL unchecked.
    const struct
    {
        const char *name;
        QByteArray data;
        QStringList badNodes;
        // Compared as a prefix, so the importer may add details after it.
        const char *reason;
        int requests;
    } cases[] = {
        {"no way member", fixture(QStringLiteral("aare-relation-nodes-only.xml")), {},
         "'member' nodes contain now 'way' nodes", 0},
        {"no XML", "not xml at all", {}, "'member' nodes contain now 'way' nodes", 0},
        {"two invalid nodes", fixture(QStringLiteral("aare-relation.xml")), {"1002", "1004"}, "invalid node coordinate", 2},
        // A reference made to widen the API's query never reaches it.
        {"crafted ref",
         osmDocument(" <relation id=\"1\">\n  <member type=\"way\" ref=\"201,202&amp;nodes=1\" role=\"\"/>\n </relation>\n"), {},
         "invalid reference", 0},
        {"way unknown to the API", osmDocument(" <relation id=\"1\">\n  <member type=\"way\" ref=\"999\" role=\"\"/>\n </relation>\n"),
         {}, "'way' contains no nodes", 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Must be set before the import, since the server reads the list while it answers.
        badNodes = c.badNodes;
        // The server keeps the requests of the earlier cases, so each case counts from here.
        const qsizetype before = apiRequests().size();
        std::shared_ptr<OSMRelationAsRouteImporter> importer;
        const auto outcome = import(c.data, &importer);
        EXPECT_TRUE(outcome->routes.isEmpty());
        EXPECT_TRUE(reasonOf(outcome->error).startsWith(QLatin1String(c.reason))) << reasonOf(outcome->error).toStdString();
        // The description is the same for all failures; the reason is what tells them apart.
        EXPECT_EQ(outcome->error.userInfo().value(platform::Error::LocalizedDescriptionKey).toString(), QStringLiteral("emptyPath"));
        EXPECT_EQ(importer->state(), TNOSMImporStateFailed);
        EXPECT_EQ(apiRequests().size() - before, c.requests);
    }
    // Nothing of the failed imports entered the store.
    EXPECT_FALSE(osmStore->wayWithIdentifier(QStringLiteral("201")));
}

TEST(OSMRelationAsRouteImporterURLs, referencesAreSplitSoThatNoURLReachesTheLimit)
{
    // The address ends in a slash here, and the expected URLs still have a single one before
    // "api". The checks in this test are all non-fatal, so the removal of the key at the end is
    // reached even when one fails.
    platform::UserDefaults::standard().setObject(QStringLiteral("https://api.example.org/"), OSMRelationAsRouteImporter::BaseAddressKey);
    EXPECT_EQ(OSMRelationAsRouteImporter::urlForType(QStringLiteral("ways"), QStringList{"1", "22"}).toString(),
              QStringLiteral("https://api.example.org/api/0.6/ways?ways=1,22"));
    // A single reference becomes part of the path, while a list becomes a query parameter named
    // after the type.
    EXPECT_EQ(OSMRelationAsRouteImporter::urlForType(QStringLiteral("node"), QStringLiteral("7")).toString(),
              QStringLiteral("https://api.example.org/api/0.6/node/7"));

    QStringList references;
    // Ten digits each, beyond the range of 32 bits. Joined by commas they take 3000 * 10 + 2999 =
    // 32999 characters, which has to be split over several URLs.
    for (int i = 0; i < 3000; ++i)
        references << QString::number(9000000000LL + i);
    const QList<QUrl> urls = OSMRelationAsRouteImporter::urlsForType(QStringLiteral("nodes"), references);
    EXPECT_GT(urls.size(), 1);
    QStringList asked;
    for (const QUrl &url : urls) {
        // Measured in the encoded form, because percent-encoding can make a URL longer than its
        // readable text.
        EXPECT_LE(url.toEncoded().size(), OSMRelationAsRouteImporter::MaximumURLLength);
        asked << QUrlQuery(url).queryItemValue(QStringLiteral("nodes")).split(QLatin1Char(','));
    }
    // Comparing whole lists in order shows that no reference is lost, repeated or moved where one
    // URL ends and the next begins.
    EXPECT_EQ(asked, references);
    EXPECT_EQ(OSMRelationAsRouteImporter::urlsForType(QStringLiteral("nodes"), {"5"}).size(), 1);
    platform::UserDefaults::standard().removeObjectForKey(OSMRelationAsRouteImporter::BaseAddressKey);
    // With the key removed, the look-up falls back to the address of the public API.
    EXPECT_EQ(GeoServiceSettings::stringForKey(OSMRelationAsRouteImporter::BaseAddressKey), QStringLiteral("https://api.openstreetmap.org"));
}

// The relation file through the coordinator, as the application's File > Import gives it.
class OSMRelationImportCoordinatorTest : public TNStoreFixture
{
protected:
    // The base class goes first, because the coordinator is given its manager at the end.
    void SetUp() override
    {
        TNStoreFixture::SetUp();
        ASSERT_TRUE(files.isValid());
        auto &defaults = platform::UserDefaults::standard();
        defaults.setObject(server.address(QString()), OSMRelationAsRouteImporter::BaseAddressKey);
        defaults.setObject(server.address(QString()), GeoSRTMService::BaseAddressKey);
        osmrelationstub::serve(server);
        osmStore = std::make_shared<OSMNetworkModelManager>(QUrl::fromLocalFile(files.filePath(QStringLiteral("OSMNetworkStore.sqlite"))));
        // The factory belongs to the class and not to one coordinator, so it outlives the fixture
        // unless it is cleared. It captures a copy of the shared pointer, not the fixture, and
        // keeps the store alive until then.
        TNDocumentImportCoordinator::setRelationImporterFactory(
            [store = osmStore] { return std::make_shared<OSMRelationAsRouteImporter>(store); });
        coordinator = std::make_shared<TNDocumentImportCoordinator>();
        coordinator->setModelManager(manager);
    }

    // Clearing the factory also drops its reference to the store. The coordinator is released
    // before the base class is torn down, since it was given the manager that belongs to that
    // fixture.
    void TearDown() override
    {
        TNDocumentImportCoordinator::setRelationImporterFactory(nullptr);
        auto &defaults = platform::UserDefaults::standard();
        defaults.removeObjectForKey(OSMRelationAsRouteImporter::BaseAddressKey);
        defaults.removeObjectForKey(GeoSRTMService::BaseAddressKey);
        coordinator.reset();
        TNStoreFixture::TearDown();
    }

    QTemporaryDir files;
    LocalHttpServer server;
    std::shared_ptr<OSMNetworkModelManager> osmStore;
    std::shared_ptr<TNDocumentImportCoordinator> coordinator;
};

TEST_F(OSMRelationImportCoordinatorTest, aRelationFileBecomesARouteOfTheNetwork)
{
    // The copy has a name of its own, so the title expected below must come from the relation and
    // not from the file name.
    const QString path = files.filePath(QStringLiteral("aare.xml"));
    QFile::copy(AbstractDocumentImporter::documentPathWithName(QStringLiteral("aare-relation.xml")), path);
    bool called = false;
    // The optional keeps "no list" apart from an empty list, so it is checked before it is read.
    std::optional<QList<std::shared_ptr<TNRoute>>> routes;
    platform::Error error;
    // The completion is asked for on the main queue, which the loop below runs on this thread. A
    // plain bool is therefore enough here, with no lock.
    coordinator->importFiles({path}, TBDispatchQueue::mainQueue(),
                             [&](const std::optional<QList<std::shared_ptr<TNRoute>>> &added, const platform::Error &failure) {
                                 called = true;
                                 routes = added;
                                 error = failure;
                             });
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return called; }, 30000));
    EXPECT_FALSE(error) << error.description().toStdString();
    ASSERT_TRUE(routes);
    ASSERT_EQ(routes->size(), 1);
    EXPECT_EQ(routes->first()->title(), QStringLiteral("Aare Bike Trail"));
    // Unlike the route straight from the importer, whose identifier is empty, this one has been
    // given an identifier of the network.
    EXPECT_TRUE(routes->first()->identifier().startsWith(QLatin1String("TNRoute_")));
    // The model holds the imported route and nothing besides it.
    EXPECT_EQ(manager->allRoutes().size(), 1);
}

} // namespace OSMRelationAsRouteImporterTests
