// OSM nodes and ways made into locations and paths of a real track-network store.

#include "OSMNetworkModel/OSMTestNetwork.h"
#include "TrackNetworkModel/TNStoreFixture.h"

#include "OutputCapture.h"

#include "OSMTrackNetworkImporter.h"
#include "TNLocation.h"
#include "TNPath.h"
#include "TNPathProfile.h"

#include <gtest/gtest.h>

#include <limits>

namespace OSMTrackNetworkImporterTests {

using osmtest::node;
using osmtest::row;
using osmtest::way;

// Gives each test its own importer on the fixture's store, so neither cached locations nor stored
// paths pass from one test to the next.
class OSMTrackNetworkImporterTest : public TNStoreFixture
{
protected:
    void SetUp() override
    {
        // The base comes first because the importer is built on the manager that the base fixture
        // provides.
        TNStoreFixture::SetUp();
        importer = std::make_shared<OSMTrackNetworkImporter>(manager);
    }
    void TearDown() override
    {
        // The reverse order of SetUp: the importer goes before the store it works on is torn down.
        importer.reset();
        TNStoreFixture::TearDown();
    }

    std::shared_ptr<OSMTrackNetworkImporter> importer;
};

TEST_F(OSMTrackNetworkImporterTest, aNodeKeepsItsLocationUntilFlushAndFindsOneWithinThreeMetres)
{
    // The form with a second argument makes a location when it finds none, with true here and with
    // false further down. The form with the node alone just looks up and may answer null.
    const auto location = importer->modelLocationForOSMNode(node(1, 48.0, 11.0), true);
    ASSERT_TRUE(location);
    EXPECT_EQ(location->identifier(), QStringLiteral("osm/node/1"));
    EXPECT_EQ(manager->allLocations().size(), 1);

    // The same identifier, elsewhere: the cache answers until it is flushed.
    const OSMNodePtr moved = node(1, 48.01, 11.0);
    // The moved node lies 0.01 degrees of latitude, about 1.1 km, from the location, far outside
    // the three metres. Nothing but the cached identifier can give this answer.
    EXPECT_EQ(importer->modelLocationForOSMNode(moved), location);
    importer->flush();
    // The location is still in the store under osm/node/1, but with the cache empty the search
    // goes by position, and nothing lies near the moved node.
    EXPECT_FALSE(importer->modelLocationForOSMNode(moved));

    // Another node about a metre away is mapped to the location; one 30 m away is not.
    EXPECT_EQ(importer->modelLocationForOSMNode(node(2, 48.00001, 11.0)), location);
    // 0.0003 degrees of latitude are about 33 m, so the lookup fails and stores nothing. The next
    // call makes the second location.
    EXPECT_FALSE(importer->modelLocationForOSMNode(node(3, 48.0003, 11.0)));
    EXPECT_NE(importer->modelLocationForOSMNode(node(3, 48.0003, 11.0), false), location);
    EXPECT_EQ(manager->allLocations().size(), 2);
}

TEST_F(OSMTrackNetworkImporterTest, aWayBecomesAPathWithOneProfileOfItsActivities)
{
    const OSMWayPtr track = way(77, row(10, 4));
    track->setWayTypes(OSMWayTypeFoot | OSMWayTypeBike);
    const auto path = importer->addModelPathForOSMWay(track);
    ASSERT_TRUE(path);
    EXPECT_EQ(path->identifier(), QStringLiteral("osm/way/77"));
    EXPECT_EQ(path->courseLocations().size(), 4);
    // Inner nodes only shape the course: two locations, the ends.
    EXPECT_EQ(manager->allLocations().size(), 2);
    ASSERT_EQ(path->profiles().size(), 1u);
    const auto profile = path->profiles().front();
    // Foot and bike together give 16 + 1 = 17, both bits in one profile rather than a profile for
    // each type.
    EXPECT_EQ(profile->valueForKey(QStringLiteral("qualifiedForActivities")).toLongLong(), 17);
    EXPECT_EQ(profile->valueForKey(QStringLiteral("accessibility")).toLongLong(), 2);
    EXPECT_EQ(importer->modelPathForOSMWay(track), path);

    // The same course under another number adds nothing, not even a profile.
    const OSMWayPtr again = way(78, row(10, 4));
    again->setWayTypes(OSMWayTypeMotorized);
    // The answer is null, not the path that already has this course, so a caller can't take the
    // result for the path of way 78. The motorized type of way 78 isn't merged into the existing
    // profile either.
    EXPECT_FALSE(importer->addModelPathForOSMWay(again));
    EXPECT_EQ(manager->allPaths().size(), 1);
    EXPECT_EQ(path->profiles().size(), 1u);

    // A new importer finds the path by its network identifier.
    OSMTrackNetworkImporter fresh(manager);
    // This importer has cached nothing, so the path has to come from the store.
    EXPECT_EQ(fresh.modelPathForOSMWay(track), path);
    EXPECT_FALSE(fresh.modelPathForOSMWay(way(79, row(30, 2))));
}

TEST_F(OSMTrackNetworkImporterTest, activitiesFollowTheWayTypes)
{
    EXPECT_EQ(OSMTrackNetworkImporter::qualifiedActivitiesForWayTypes(OSMWayTypeMotorized), 128u);
    // 145 is 128 + 16 + 1: the motorized bit and the two bits that foot and bike set in the test
    // above.
    EXPECT_EQ(OSMTrackNetworkImporter::qualifiedActivitiesForWayTypes(OSMWayTypeTravel), 145u);
    EXPECT_EQ(OSMTrackNetworkImporter::qualifiedActivitiesForWayTypes(0), 0u);
}

TEST_F(OSMTrackNetworkImporterTest, aRegionFindsPathsNamedAfterTheWayAndNoOthers)
{
    const OSMWayPtr track = way(77, row(10, 3));
    const auto path = importer->addModelPathForOSMWay(track);
    ASSERT_TRUE(path);
    // With a suffix the path no longer carries the way's exact identifier, so the search has to
    // match on the beginning, osm/way/77.
    path->setIdentifier(QStringLiteral("osm/way/77/part-2"));
    const GeoLocationRegion region{{48.0, 11.001}, {0.01, 0.01}};
    EXPECT_TRUE(importer->hasModelSubPathsForOSMWay(track, region));
    EXPECT_FALSE(importer->hasModelSubPathsForOSMWay(way(78, row(40, 2)), region));
    // The name alone isn't enough: the same way finds nothing in a region that is far from the
    // path.
    EXPECT_FALSE(importer->hasModelSubPathsForOSMWay(track, {{10.0, 10.0}, {0.01, 0.01}}));
}

TEST_F(OSMTrackNetworkImporterTest, missingWaysNodesAndNetworkAreReportedAndAnswerNothing)
{
    OutputCapture capture;
    EXPECT_FALSE(importer->addModelPathForOSMWay(nullptr));
    // One node makes no course, so the way is refused like a missing one.
    EXPECT_FALSE(importer->addModelPathForOSMWay(way(80, {node(50, 48.0, 11.0)})));
    EXPECT_FALSE(importer->hasModelSubPathsForOSMWay(nullptr, {{48.0, 11.0}, {0.1, 0.1}}));
    const OSMNodePtr lonely = node(51, 48.2, 11.2);
    // The cache is emptied and the manager given up before the call, so neither can supply a
    // location. Asking for a new one must then end in a report and a null answer.
    importer->flush();
    manager->dispose();
    manager.reset();
    EXPECT_FALSE(importer->modelLocationForOSMNode(lonely, true));
    EXPECT_TRUE(capture.standardError().contains("#ensure failed")) << capture.standardError().toStdString();
}

// A node whose position is no number becomes no location, and a way through it no path: the
// way's other nodes are not placed either, and the other ways come in as ever.
TEST_F(OSMTrackNetworkImporterTest, aNodeWithoutAPositionIsRefusedWithItsWayAlone)
{
    // NaN compares false with every number, so a test such as latitude > 90 lets it through.
    // Infinity is the other value that is no position, and here it stands in the longitude.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const OSMNodePtr lost = std::make_shared<OSMNode>(61, CLLocationCoordinate2D{nan, 11.001});
    const OSMNodePtr far = std::make_shared<OSMNode>(62, CLLocationCoordinate2D{48.0, std::numeric_limits<double>::infinity()});
    {
        // The inner block ends this capture before the next one starts, which keeps the report
        // about node 61 out of the text checked for the ways.
        OutputCapture capture;
        EXPECT_FALSE(importer->modelLocationForOSMNode(lost, true));
        EXPECT_TRUE(capture.standardError().contains("OSM node 61 has no position"));
    }
    OutputCapture capture;
    // The bad node is in the middle of way 90 and at the end of way 91. Way 90 has two good ends,
    // which are the nodes that become locations, so checking the ends alone would miss it.
    for (const OSMWayPtr &broken : {way(90, {node(60, 48.0, 11.0), lost, node(63, 48.0, 11.002)}),
                                    way(91, {node(64, 48.1, 11.0), node(65, 48.1, 11.001), far})}) {
        broken->setWayTypes(OSMWayTypeFoot);
        EXPECT_FALSE(importer->addModelPathForOSMWay(broken));
    }
    const QByteArray reported = capture.standardError();
    EXPECT_TRUE(reported.contains("OSM way 90 has a point that is no position"));
    EXPECT_TRUE(reported.contains("OSM way 91 has a point that is no position"));
    // Nodes 60, 63, 64 and 65 have good positions, yet none is stored: the whole way has to be
    // checked before its first location is made.
    EXPECT_TRUE(manager->allLocations().isEmpty());
    EXPECT_TRUE(manager->allPaths().isEmpty());

    const OSMWayPtr sound = way(92, row(70, 3));
    sound->setWayTypes(OSMWayTypeFoot);
    // The same importer goes on after the refusals. Three nodes give two locations, for the ends.
    EXPECT_TRUE(importer->addModelPathForOSMWay(sound));
    EXPECT_EQ(manager->allLocations().size(), 2);
}

} // namespace OSMTrackNetworkImporterTests
