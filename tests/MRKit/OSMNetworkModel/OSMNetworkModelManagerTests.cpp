#include "OSMTestNetwork.h"

#include "OSMErrors.h"
#include "OSMNetworkModelManager.h"
#include "OSMNode.h"
#include "OSMWay.h"
#include "TNLocation.h"
#include "TNPath.h"
#include "TrackNetworkModelManager.h"

#include "OutputCapture.h"
#include "TestSupport.h"

#include "Platform/XML/XMLDocument.h"
#include "Platform/XML/XMLElement.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <atomic>

namespace OSMNetworkModelManagerTests {

using osmtest::node;
using osmtest::way;

// The shell waits for the store's lock: the manager may still be closing it when a test reads.
QString sqlite(const QString &path, const QString &command)
{
    QProcess shell;
    shell.start(QStringLiteral("sqlite3"), {QStringLiteral("-cmd"), QStringLiteral(".timeout 10000"), path, command});
    shell.waitForFinished(30000);
    const QByteArray problems = shell.readAllStandardError();
    EXPECT_TRUE(problems.isEmpty()) << problems.constData();
    return QString::fromUtf8(shell.readAllStandardOutput()).trimmed();
}

class OSMNetworkModelManagerTest : public ::testing::Test
{
protected:
    QString storePath() const { return folder.filePath(QStringLiteral("OSMNetworkStore.sqlite")); }
    std::shared_ptr<OSMNetworkModelManager> open() const
    {
        return std::make_shared<OSMNetworkModelManager>(QUrl::fromLocalFile(storePath()));
    }
    // Saves and waits; answers the save's error.
    static platform::Error save(OSMNetworkModelManager &manager)
    {
        std::atomic<bool> done{false};
        platform::Error result;
        manager.saveWithCompletion([&](const platform::Error &error) {
            result = error;
            done = true;
        });
        EXPECT_TRUE(moraveltest::runMainLoopUntil([&] { return done.load(); }));
        return result;
    }

    QTemporaryDir folder;
};

TEST(OSMNetworkModelIdentifiers, modelIdentifiersNameTypeAndNumber)
{
    EXPECT_EQ(OSMNetworkModelManager::modelIdentifierForType("node", "123"), "osm/node/123");
    EXPECT_EQ(OSMNetworkModelManager::osmIdentifierForModelIdentifier("osm/way/456"), "456");
    EXPECT_EQ(OSMNetworkModelManager::modelIdentifierForOSMObject(node(77, 48.1, 11.5).get()), "osm/node/77");
    const OSMWayPtr w = way(9, {node(1, 48.1, 11.5), node(2, 48.1, 11.51)});
    EXPECT_EQ(OSMNetworkModelManager::modelIdentifierForOSMObject(w.get()), "osm/way/9");

    OutputCapture capture;
    EXPECT_TRUE(OSMNetworkModelManager::modelIdentifierForOSMObject(static_cast<const OSMNode *>(nullptr)).isNull());
    EXPECT_TRUE(capture.standardError().contains("unknown osm model class"));
}

TEST_F(OSMNetworkModelManagerTest, nodesAndWaysAreStoredUnderTheirOSMNumbersAndReadBack)
{
    const OSMNodePtr a = node(123, 48.1, 11.5);
    const OSMNodePtr b = node(124, 48.101, 11.5);
    const OSMNodePtr c = node(125, 48.102, 11.501);
    b->setAltitude(512.5);
    const OSMWayPtr street = way(456, {a, b, c}, {{"highway", "residential"}});
    {
        const auto manager = open();
        ASSERT_FALSE(manager->openingError());
        // Unknown identifiers give nothing, and nothing is kept for them.
        EXPECT_EQ(manager->nodeWithIdentifier("123"), nullptr);
        for (const OSMNodePtr &n : {a, b, c})
            manager->addNode(n);
        manager->addWay(street);
        // Before any save the manager hands out the very objects it was given.
        EXPECT_EQ(manager->nodeWithIdentifier("123"), a);
        EXPECT_EQ(manager->wayWithIdentifier("456"), street);
        ASSERT_TRUE(a->modelLocation());
        EXPECT_EQ(a->modelLocation()->identifier(), "osm/node/123");
        EXPECT_EQ(street->modelPath()->identifier(), "osm/way/456");
        EXPECT_FALSE(save(*manager));
    }

    // The file is a store of the track-network model that any SQLite reader opens.
    EXPECT_EQ(sqlite(storePath(), "SELECT count(*) FROM TNLocation WHERE identifier = 'osm/node/123'"), "1");
    EXPECT_EQ(sqlite(storePath(), "SELECT altitude FROM TNLocation WHERE identifier = 'osm/node/124'"), "512.5");
    // Paths share the table of their abstract entity.
    EXPECT_EQ(sqlite(storePath(), "SELECT count(*) FROM TNAbstractPath WHERE identifier = 'osm/way/456'"), "1");
    EXPECT_EQ(sqlite(storePath(), "PRAGMA integrity_check"), "ok");

    const auto reopened = open();
    const OSMNodePtr readB = reopened->nodeWithIdentifier("124");
    ASSERT_TRUE(readB);
    EXPECT_NE(readB, b);
    EXPECT_EQ(readB->identifier(), "124");
    EXPECT_EQ(readB->nodeID(), 124u);
    EXPECT_NEAR(readB->coordinate().latitude, 48.101, 1e-7);
    EXPECT_NEAR(readB->coordinate().longitude, 11.5, 1e-7);
    EXPECT_EQ(readB->altitude(), std::optional<double>(512.5));
    EXPECT_EQ(reopened->nodeWithIdentifier("124"), readB) << "kept once read";

    const OSMWayPtr readStreet = reopened->wayWithIdentifier("456");
    ASSERT_TRUE(readStreet);
    EXPECT_EQ(readStreet->wayID(), 456u);
    std::vector<std::uint64_t> nodeIDs;
    for (const OSMNodePtr &n : readStreet->nodes())
        nodeIDs.push_back(n->nodeID());
    EXPECT_EQ(nodeIDs, (std::vector<std::uint64_t>{123, 124, 125}));
    EXPECT_EQ(reopened->wayWithIdentifier("999"), nullptr);
}

TEST_F(OSMNetworkModelManagerTest, allNodesReadsEveryLocationAnewAndKeepsTheNewest)
{
    const auto manager = open();
    manager->addNode(node(1, 48.1, 11.5));
    manager->addNode(node(2, 48.2, 11.6));
    EXPECT_FALSE(save(*manager));

    const std::vector<OSMNodePtr> first = manager->allNodes();
    const std::vector<OSMNodePtr> second = manager->allNodes();
    ASSERT_EQ(first.size(), 2u);
    ASSERT_EQ(second.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i)
        EXPECT_NE(first[i], second[i]);
    for (const OSMNodePtr &n : second)
        EXPECT_EQ(manager->nodeWithIdentifier(n->identifier()), n);
}

TEST_F(OSMNetworkModelManagerTest, aSaveWithoutCompletionStillSaves)
{
    {
        const auto manager = open();
        manager->addNode(node(7, 48.1, 11.5));
        manager->saveWithCompletion(nullptr);
        // The manager outlives its pending save.
    }
    EXPECT_TRUE(moraveltest::runMainLoopUntil(
        [&] { return sqlite(storePath(), "SELECT count(*) FROM TNLocation WHERE identifier = 'osm/node/7'") == "1"; }));
}

TEST_F(OSMNetworkModelManagerTest, aLinkedNodeCarriesItsAltitudeIntoItsLocation)
{
    const auto manager = open();
    const OSMNodePtr n = node(8, 48.1, 11.5);
    manager->addNode(n);
    const std::shared_ptr<TNLocation> location = n->modelLocation();
    ASSERT_TRUE(location);
    EXPECT_FALSE(location->hasAltitude());
    n->setAltitude(610.0);
    EXPECT_FALSE(n->needsUpdateModelLocation());
    EXPECT_DOUBLE_EQ(location->valueForKey("altitude").toDouble(), 610.0);

    // A node mirrors one location for good.
    OutputCapture capture;
    const auto other = manager->trackNetworkModelManager()->dispatchQueue()->synchronouslyRead([&] {
        std::shared_ptr<TNLocation> made;
        manager->trackNetworkModelManager()->managedObjectContext()->performBlockAndWait(
            [&] { made = manager->trackNetworkModelManager()->addLocation(); });
        return made;
    });
    n->migrateToModelLocation(other);
    EXPECT_EQ(n->modelLocation(), location);
    EXPECT_TRUE(capture.standardError().contains("_modelLocation == location"));
}

TEST_F(OSMNetworkModelManagerTest, oneManagerServesTheApplicationsStore)
{
    const auto &first = OSMNetworkModelManager::applicationModelManager();
    EXPECT_EQ(OSMNetworkModelManager::applicationModelManager(), first);
    ASSERT_TRUE(first);
    EXPECT_FALSE(first->openingError());
}

TEST(OSMNodeXML, anElementWithoutAValidPositionLeavesTheNodeAlone)
{
    const platform::XMLDocument document = platform::XMLDocument::fromData(
        R"(<osm><node id="1" lat="0" lon="0"/><node id="2" lat="47.5" lon="8.25"/><node id="3"/></osm>)");
    ASSERT_TRUE(document);
    const QList<platform::XMLElement> elements = document.rootElement().elementsForName("node");
    ASSERT_EQ(elements.size(), 3);

    const OSMNodePtr n = OSMNode::initWithIdentifier("1", {46.0, 7.0});
    for (const int index : {0, 2}) {
        platform::Error error;
        EXPECT_FALSE(n->updadeFromXMLNode(elements[index], &error));
        EXPECT_EQ(error.localizedDescription(), "invalid object");
        EXPECT_EQ(error.localizedFailureReason(), "invalid node coordinate");
        EXPECT_EQ(n->coordinate(), (CLLocationCoordinate2D{46.0, 7.0}));
    }
    platform::Error error;
    EXPECT_TRUE(n->updadeFromXMLNode(elements[1], &error));
    EXPECT_EQ(n->coordinate(), (CLLocationCoordinate2D{47.5, 8.25}));
    EXPECT_EQ(n->mapPoint(), MKMapPointForCoordinate({47.5, 8.25}));
}

} // namespace OSMNetworkModelManagerTests
