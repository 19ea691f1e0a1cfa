#include "OSMTestNetwork.h"

#include "OSMNode.h"
#include "OSMPath.h"
#include "OSMSegment.h"
#include "OSMWay.h"

#include "GeoLocationCoordinate2D.h"
#include "GeoLocationTrack.h"
#include "MKMapPointPath.h"
#include "OutputCapture.h"

#include <QBuffer>
#include <QDataStream>
#include <QJsonDocument>

namespace OSMNodeWayTests {

using osmtest::node;
using osmtest::row;

QByteArray archived(const std::function<void(QDataStream &)> &write)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    write(stream);
    return bytes;
}

TEST(OSMNode, aNodeOfAnOverpassAnswerKeepsItsNumberWhole)
{
    const auto json = QJsonDocument::fromJson(R"({"type":"node","id":1152921504606846977,"lat":48.1,"lon":11.5})");
    const OSMNodePtr n = OSMNode::initWithJSON(json.object());
    EXPECT_EQ(n->nodeID(), 1152921504606846977ull);
    EXPECT_DOUBLE_EQ(n->coordinate().latitude, 48.1);
    EXPECT_DOUBLE_EQ(n->coordinate().longitude, 11.5);
    EXPECT_FALSE(n->altitude().has_value());
    // Named by its number, as the road-network store names it.
    EXPECT_EQ(n->identifier(), "1152921504606846977");
    EXPECT_EQ(n->hash(), n->nodeID());

    OutputCapture capture;
    const OSMNodePtr missing = OSMNode::initWithJSON(nullptr);
    EXPECT_EQ(missing->nodeID(), 0u);
    EXPECT_TRUE(capture.standardError().contains("#ensure failed for jsonDict != nil"));
}

TEST(OSMNode, theMapPointIsProjectedOnlyForAValidCoordinate)
{
    const OSMNodePtr valid = node(1, 48.0, 11.0);
    EXPECT_EQ(valid->mapPoint(), MKMapPointForCoordinate({48.0, 11.0}));
    EXPECT_EQ(node(2, 0, 0)->mapPoint(), MKMapPointVoid);
    EXPECT_EQ(OSMNode::initWithIdentifier("a")->mapPoint(), MKMapPointVoid);
    // A node placed after it was made answers its new place.
    const OSMNodePtr placed = OSMNode::initWithIdentifier("3");
    EXPECT_EQ(placed->mapPoint(), MKMapPointVoid);
    placed->setAltitude(12.0);
    placed->setCoordinate({47.0, 8.0});
    EXPECT_FALSE(placed->altitude().has_value());
    EXPECT_EQ(placed->mapPoint(), MKMapPointForCoordinate({47.0, 8.0}));
}

TEST(OSMNode, legacyNodesTakeTheNumberOfADecimalIdentifier)
{
    const OSMNodePtr numbered = OSMNode::initWithIdentifier("123", {1.5, 2.5});
    EXPECT_EQ(numbered->nodeID(), 123u);
    EXPECT_EQ(numbered->identifier(), "123");
    EXPECT_DOUBLE_EQ(numbered->coordinate().latitude, 1.5);
    const OSMNodePtr named = OSMNode::initWithIdentifier("n-7");
    EXPECT_EQ(named->nodeID(), 0u);
    EXPECT_EQ(named->coordinate(), GeoLocationCoordinate2DZero);
    EXPECT_EQ(OSMNode::initWithIdentifier("-5")->nodeID(), 0u);
    EXPECT_EQ(OSMNode::initWithIdentifier("99999999999999999999999")->nodeID(), 0u);

    OutputCapture capture;
    OSMNode::initWithIdentifier(QString());
    EXPECT_TRUE(capture.standardError().contains("#ensure failed for identifier != nil"));
}

TEST(OSMNode, theLocationCarriesTheAltitudeWhenThereIsOne)
{
    const OSMNodePtr n = node(1, 48.0, 11.0);
    n->setAltitude(520.0);
    EXPECT_DOUBLE_EQ(n->location().altitude(), 520.0);
    EXPECT_EQ(n->location().coordinate(), (CLLocationCoordinate2D{48.0, 11.0}));
}

TEST(OSMNode, descriptionNamesNumberAndWays)
{
    const auto nodes = row(5, 2);
    const OSMWayPtr w = osmtest::way(1, nodes);
    const QString text = nodes[0]->description();
    EXPECT_TRUE(text.startsWith("<OSMNode: 0x")) << text.toStdString();
    EXPECT_TRUE(text.contains(" nodeID: 5 ways: 1 <0x")) << text.toStdString();
}

TEST(OSMWay, aWayOfAnOverpassAnswerResolvesItsNodesAndRegistersWithThem)
{
    const auto nodes = row(1, 3);
    std::map<std::uint64_t, OSMNodePtr> table{{1, nodes[0]}, {3, nodes[2]}};
    const auto json = QJsonDocument::fromJson(
        R"({"type":"way","id":77,"nodes":[1,2,3],"tags":{"highway":"residential","lanes":2,"name":"Ring"}})");
    const OSMWayPtr w = OSMWay::initWithJSON(json.object(), [&](std::uint64_t id) -> OSMNodePtr {
        const auto it = table.find(id);
        return it == table.end() ? nullptr : it->second;
    });
    ASSERT_TRUE(w);
    EXPECT_EQ(w->wayID(), 77u);
    EXPECT_EQ(w->identifier(), "77");
    // Node 2 is unknown to the lookup and left out; a tag that is not text is left out too.
    ASSERT_EQ(w->nodes().size(), 2u);
    EXPECT_EQ(w->nodes()[0], nodes[0]);
    EXPECT_EQ(w->nodes()[1], nodes[2]);
    ASSERT_NE(w->tags(), nullptr);
    EXPECT_EQ(*w->tags(), (OSMTags{{"highway", "residential"}, {"name", "Ring"}}));
    EXPECT_EQ(w->wayTypes(), OSMWayTypeTravel);
    EXPECT_EQ(nodes[0]->ways(), std::vector<OSMWayPtr>{w});
    EXPECT_TRUE(nodes[1]->ways().empty());
}

TEST(OSMWay, twoWaysThroughANodeShareIt)
{
    const auto nodes = row(1, 3);
    const OSMWayPtr a = osmtest::way(10, {nodes[0], nodes[1]});
    const OSMWayPtr b = osmtest::way(11, {nodes[1], nodes[2]});
    EXPECT_EQ(a->nodes()[1].get(), b->nodes()[0].get());
    EXPECT_EQ(nodes[1]->waysCount(), 2u);
    // A way listed twice stays listed once; a newer copy of a way takes the old one's place.
    nodes[1]->addWay(a);
    EXPECT_EQ(nodes[1]->waysCount(), 2u);
    const OSMWayPtr newer = osmtest::way(10, {nodes[0], nodes[1]});
    EXPECT_EQ(nodes[1]->waysCount(), 2u);
    const auto ways = nodes[1]->ways();
    EXPECT_TRUE(std::find(ways.begin(), ways.end(), newer) != ways.end());
    EXPECT_TRUE(std::find(ways.begin(), ways.end(), a) == ways.end());
    nodes[1]->removeWay(newer.get());
    EXPECT_EQ(nodes[1]->ways(), std::vector<OSMWayPtr>{b});
}

TEST(OSMWay, aWayTooLongToKeyItsEdgesApartIsRefused)
{
    QJsonArray ids;
    for (qint64 i = 0; i < qint64(OSMWayNodeCountLimit); ++i)
        ids.append(i + 1);
    const OSMNodePtr shared = node(1, 48, 11);
    const OSMWayPtr refused = OSMWay::initWithJSON(QJsonObject{{"id", 1}, {"nodes", ids}},
                                                   [&](std::uint64_t) { return shared; });
    EXPECT_EQ(refused, nullptr);
    EXPECT_EQ(shared->waysCount(), 0u);
    ids.removeLast();
    EXPECT_NE(OSMWay::initWithJSON(QJsonObject{{"id", 1}, {"nodes", ids}}, [&](std::uint64_t) { return shared; }),
              nullptr);
}

TEST(OSMWay, archiveFormsReadBackAsTheyWereWritten)
{
    const OSMNodePtr withoutAltitude = node(4, 48.25, 11.75);
    const OSMNodePtr withAltitude = node(5, 48.5, 11.5);
    withAltitude->setAltitude(612.5);
    const OSMWayPtr tagged = osmtest::way(900, {withoutAltitude, withAltitude}, {{"highway", "track"}});
    auto untagged = std::make_shared<OSMWay>(901);
    untagged->appendNodes({withAltitude, withoutAltitude});
    auto emptyTags = std::make_shared<OSMWay>(902);
    emptyTags->setTags(OSMTags{});

    const QByteArray bytes = archived([&](QDataStream &out) {
        withoutAltitude->encodeWithCoder(out);
        withAltitude->encodeWithCoder(out);
        tagged->encodeWithCoder(out);
        untagged->encodeWithCoder(out);
        emptyTags->encodeWithCoder(out);
    });
    QDataStream in(bytes);
    const OSMNodePtr n4 = OSMNode::initWithCoder(in);
    const OSMNodePtr n5 = OSMNode::initWithCoder(in);
    const OSMWayPtr w900 = OSMWay::initWithCoder(in);
    const OSMWayPtr w901 = OSMWay::initWithCoder(in);
    const OSMWayPtr w902 = OSMWay::initWithCoder(in);
    ASSERT_TRUE(n4 && n5 && w900 && w901 && w902);
    EXPECT_TRUE(in.atEnd());

    EXPECT_EQ(n4->nodeID(), 4u);
    EXPECT_EQ(n4->coordinate(), withoutAltitude->coordinate());
    // A node written without a height reads back at height 0.
    EXPECT_EQ(n4->altitude(), std::optional<double>(0.0));
    EXPECT_EQ(n5->altitude(), std::optional<double>(612.5));

    EXPECT_EQ(w900->wayID(), 900u);
    EXPECT_TRUE(w900->nodes().empty());
    EXPECT_EQ(w900->pendingNodeIDs(), (std::vector<std::uint64_t>{4, 5}));
    ASSERT_NE(w900->tags(), nullptr);
    EXPECT_EQ(*w900->tags(), (OSMTags{{"highway", "track"}}));
    EXPECT_EQ(w901->tags(), nullptr);
    ASSERT_NE(w902->tags(), nullptr);
    EXPECT_TRUE(w902->tags()->isEmpty());

    std::map<std::uint64_t, OSMNodePtr> known{{4, n4}, {5, n5}};
    const OSMNodeLookup lookup = [&](std::uint64_t id) -> OSMNodePtr {
        const auto it = known.find(id);
        return it == known.end() ? nullptr : it->second;
    };
    w900->updateDecodeRelationsWithNodesLookup(lookup);
    EXPECT_EQ(w900->nodes(), (std::vector<OSMNodePtr>{n4, n5}));
    EXPECT_TRUE(w900->pendingNodeIDs().empty());
    EXPECT_EQ(n4->ways(), std::vector<OSMWayPtr>{w900});

    // Resolving a second time is reported.
    OutputCapture capture;
    w900->updateDecodeRelationsWithNodesLookup(lookup);
    EXPECT_TRUE(capture.standardError().contains("#ensure failed for _nodes == nil"));
}

TEST(OSMWay, aDecodedWayMissingANodeKeepsTheNodesThatWereFound)
{
    auto original = std::make_shared<OSMWay>(3);
    original->appendNodes(row(1, 3));
    QByteArray bytes = archived([&](QDataStream &out) { original->encodeWithCoder(out); });
    QDataStream in(bytes);
    const OSMWayPtr decoded = OSMWay::initWithCoder(in);
    ASSERT_TRUE(decoded);
    const OSMNodePtr first = node(1, 48, 11);
    const OSMNodePtr third = node(3, 48, 11.002);
    OutputCapture capture;
    decoded->updateDecodeRelationsWithNodesLookup([&](std::uint64_t id) -> OSMNodePtr {
        return id == 1 ? first : id == 3 ? third : nullptr;
    });
    EXPECT_TRUE(capture.standardError().contains("_coderNodeIDs.count == _nodes.count (3 == 2)"));
    EXPECT_EQ(decoded->nodes(), (std::vector<OSMNodePtr>{first, third}));
}

TEST(OSMWay, aTornOrDamagedArchiveReadsAsNothing)
{
    auto original = osmtest::way(12, row(1, 3), {{"highway", "path"}, {"surface", "gravel"}});
    const QByteArray whole = archived([&](QDataStream &out) { original->encodeWithCoder(out); });
    for (qsizetype cut = 0; cut < whole.size(); ++cut) {
        QDataStream in(whole.left(cut));
        EXPECT_EQ(OSMWay::initWithCoder(in), nullptr) << "cut at " << cut;
    }
    // A node count beyond what a way may have is not believed.
    const QByteArray huge = archived([](QDataStream &out) { out << quint64(1) << quint32(0xFFFFFFF0); });
    QDataStream in(huge);
    EXPECT_EQ(OSMWay::initWithCoder(in), nullptr);
    QDataStream shortNode(QByteArray(20, '\0'));
    EXPECT_EQ(OSMNode::initWithCoder(shortNode), nullptr);
}

TEST(OSMWay, derivedDataFollowsTheNodes)
{
    const auto nodes = row(1, 3);
    nodes[1]->setAltitude(500.0);
    const OSMWayPtr w = osmtest::way(123, nodes, {{"highway", "residential"}});
    ASSERT_EQ(w->course().size(), 3);
    EXPECT_EQ(w->course()[1].coordinate(), nodes[1]->coordinate());
    EXPECT_DOUBLE_EQ(w->course()[1].altitude(), 500.0);
    EXPECT_EQ(w->track()->title(), "osm.way.123");
    EXPECT_EQ(w->track()->count(), 3u);
    EXPECT_EQ(w->mapPointPath()->count(), 3u);
    EXPECT_EQ(w->track(), w->track());

    // Appending a node drops what was derived from the old list.
    const auto before = w->track();
    const OSMPathPtr pathBefore = w->osmPath();
    w->appendNode(node(4, 48.0, 11.004));
    EXPECT_NE(w->track(), before);
    EXPECT_EQ(w->track()->count(), 4u);
    EXPECT_EQ(w->course().size(), 4);
    EXPECT_NE(w->osmPath(), pathBefore);
    // The legacy list operations leave the nodes' ways alone.
    EXPECT_EQ(w->nodes().back()->waysCount(), 0u);
}

TEST(OSMWay, identityAndDescription)
{
    const OSMWayPtr a = osmtest::way(42, row(1, 2), {{"highway", "footway"}});
    const OSMWayPtr b = std::make_shared<OSMWay>(42);
    EXPECT_TRUE(a->isEqual(b.get()));
    EXPECT_FALSE(a->isEqual(std::make_shared<OSMWay>(43).get()));
    EXPECT_FALSE(a->isEqual(nullptr));
    EXPECT_EQ(a->hash(), 42u);

    const QString text = a->description();
    EXPECT_TRUE(text.startsWith("<OSMWay: 0x")) << text.toStdString();
    EXPECT_TRUE(text.contains("\n wayID: 42\n wayTypes: bike,foot\n nodes: 2 <0x")) << text.toStdString();
    const QString legacy = OSMWay::initWithIdentifier("w")->description();
    EXPECT_FALSE(legacy.contains("wayID")) << legacy.toStdString();
    EXPECT_FALSE(legacy.contains("wayTypes")) << legacy.toStdString();
    EXPECT_EQ(OSMWay::initWithIdentifier("w")->identifier(), "w");
    EXPECT_EQ(OSMWay::initWithIdentifier("88")->wayID(), 88u);
}

TEST(OSMWay, aNetworkDroppedByItsOwnerIsFreedWhole)
{
    std::weak_ptr<OSMNode> watchedNode;
    std::weak_ptr<OSMWay> watchedWay;
    {
        const auto nodes = row(1, 4);
        const OSMWayPtr a = osmtest::way(1, nodes);
        const OSMWayPtr b = osmtest::way(2, {nodes[1], nodes[3]});
        // Every cache that links nodes, ways and segments is filled.
        for (const OSMNodePtr &n : nodes)
            for (const OSMSegmentPtr &segment : n->segments()) {
                segment->path();
                segment->track();
            }
        a->osmPath();
        a->track();
        watchedNode = nodes[1];
        watchedWay = a;
    }
    EXPECT_TRUE(watchedNode.expired());
    EXPECT_TRUE(watchedWay.expired());
}

} // namespace OSMNodeWayTests
