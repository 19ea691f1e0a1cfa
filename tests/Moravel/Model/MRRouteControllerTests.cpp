#include "MRRouteController.h"

#include "MergeNetworkGenerator.h"
#include "ModelControllerFixture.h"

#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"

#include <gtest/gtest.h>

namespace MRRouteControllerTestsFile {

using namespace routetest;

// The fixture's network A-B-C-D in a row (E aside) put into the model, with a route controller
// over it.
class MRRouteControllerTest : public modeltest::ModelControllerFixture
{
public:
    void SetUp() override
    {
        ModelControllerFixture::SetUp();
        controller = MRRouteController::routeControllerWithModel(model);
    }

    void addRow()
    {
        model->addSections({section("A", "B"), section("B", "C"), section("C", "D")});
        model->addWayPoint(wp("E"));
    }

    std::uint64_t state(const MRSectionPtr &section) const { return section->interactionState(); }

    void expectAllIdle() const
    {
        for (const auto &section : model->sections())
            EXPECT_EQ(section->interactionState(), MRSectionInteractionStateIdle) << section->shortDescription().toStdString();
    }

    std::shared_ptr<MRRouteController> controller;
};

TEST_F(MRRouteControllerTest, StartsWithoutBestFitAndWithTheSmallestDeviation)
{
    EXPECT_EQ(controller->modelController(), model);
    EXPECT_DOUBLE_EQ(controller->maximumDeviation(), 0.5);
    EXPECT_DOUBLE_EQ(controller->bestFitRouteDistance(), 9999999.999999);
    EXPECT_DOUBLE_EQ(controller->bestFitRouteRating(), -9999999.999999);
    EXPECT_FALSE(controller->displayStepAlert());
    EXPECT_TRUE(controller->settledWayPoints().isEmpty());
    EXPECT_EQ(controller->extractMinimum(), nullptr);
    EXPECT_DOUBLE_EQ(controller->shortestDistanceToWayPoint(wp("A").get()), 9999999.999999);
    // Step alerts are off: nothing is shown and nothing blocks.
    controller->stepAlert(QStringLiteral("step"), QStringLiteral("object"));
}

TEST_F(MRRouteControllerTest, UsageCountsMoveBetweenTheFourStates)
{
    struct Case
    {
        std::uint64_t from;
        std::uint64_t afterRetain;
        std::uint64_t afterRelease;
    };
    const Case cases[] = {
        {MRSectionInteractionStateBlocked, MRSectionInteractionStateUsed, MRSectionInteractionStateIdle},
        {MRSectionInteractionStateIdle, MRSectionInteractionStateUsed, MRSectionInteractionStateIdle},
        {MRSectionInteractionStateUsed, MRSectionInteractionStateUsedRepeatedly, MRSectionInteractionStateIdle},
        {MRSectionInteractionStateUsedRepeatedly, MRSectionInteractionStateUsedRepeatedly, MRSectionInteractionStateUsed},
    };
    const auto ab = section("A", "B");
    for (const Case &c : cases) {
        ab->setInteractionState(c.from);
        controller->retainSectionUsage(ab);
        EXPECT_EQ(state(ab), c.afterRetain) << "retain from " << c.from;
        ab->setInteractionState(c.from);
        controller->releaseSectionUsage(ab);
        EXPECT_EQ(state(ab), c.afterRelease) << "release from " << c.from;
    }

    // A free section reaches 3 after two retains and stays there.
    ab->setInteractionState(MRSectionInteractionStateIdle);
    controller->retainSectionsUsage({ab, ab, ab});
    EXPECT_EQ(state(ab), MRSectionInteractionStateUsedRepeatedly);
    controller->releaseSectionsUsage({ab});
    EXPECT_EQ(state(ab), MRSectionInteractionStateUsed);

    addRow();
    controller->retainSectionsUsage({section("B", "C"), section("C", "D")});
    controller->resetSectionsUsage();
    expectAllIdle();

    // A reset inside the model's relation-caching process leaves the process running.
    model->setAllowsRelationCaching(true);
    controller->retainSectionUsage(section("B", "C"));
    controller->resetSectionsUsage();
    EXPECT_TRUE(model->cachedProcess());
    expectAllIdle();
    model->setAllowsRelationCaching(false);
    EXPECT_FALSE(model->cachedProcess());
}

TEST_F(MRRouteControllerTest, AssertionsRaiseWithTheirTexts)
{
    auto bare = std::make_shared<MRRouteController>();
    EXPECT_TRUE(modeltest::failureText([&] { bare->resetSectionsUsage(); })
                    .contains("resetSectionsUsage needs a data store (_modelController)"));
    EXPECT_TRUE(modeltest::failureText([&] { controller->setLockWayPoint(wp("A"), nullptr); }).contains("lockWayPoint for Route"));
    EXPECT_TRUE(raises([&] { controller->buildSpanTreeFrom(nullptr, wp("A")); }));
    EXPECT_TRUE(raises([&] { controller->makeRouteFromTreeBranch(nullptr, wp("A"), {}); }));
    EXPECT_TRUE(raises([&] { controller->sectionFrom(wp("A"), nullptr); }));
    EXPECT_TRUE(raises([&] { controller->distanceFromWayPoint(wp("A"), nullptr); }));
    EXPECT_TRUE(modeltest::failureText([&] { controller->differentTruncTo(wp("A"), nullptr, wp("B")); })
                    .contains("waypoint is NULL"));

    const auto route = net.route({"A", "B", "C"});
    EXPECT_FALSE(route->segmentIsLockedFromWayPoint(wp("A").get(), wp("C").get()));
    controller->setLockWayPoint(wp("B"), route);
    EXPECT_TRUE(route->segmentIsLockedFromWayPoint(wp("A").get(), wp("C").get()));
}

TEST_F(MRRouteControllerTest, TheTreeReachesEveryConnectedWayPointWithItsShortestDistance)
{
    addRow();
    EXPECT_TRUE(controller->buildSpanTreeFrom(wp("A"), wp("D")));
    EXPECT_EQ(controller->settledWayPoints(), (MRRouteController::WayPoints{wp("A"), wp("B"), wp("C"), wp("D")}));
    EXPECT_TRUE(controller->unsettledWayPoints().isEmpty());
    EXPECT_DOUBLE_EQ(controller->shortestDistanceToWayPoint(wp("A").get()), 0.0);
    const double ab = section("A", "B")->distance();
    const double bc = section("B", "C")->distance();
    const double cd = section("C", "D")->distance();
    EXPECT_NEAR(controller->shortestDistanceToWayPoint(wp("D").get()), ab + bc + cd, 1e-6);
    EXPECT_EQ(controller->predecessors().value(wp("C")->serializedObjectID()), wp("B"));
    EXPECT_EQ(controller->predecessorSections().value(wp("C")->serializedObjectID()), section("B", "C"));
    EXPECT_EQ(controller->ratingForSpanTreeSectionWithWayPoint(wp("A").get()), 0);
    EXPECT_EQ(controller->spanTreeBuildCount(), 1);

    // During a search the tree's sections are marked used; E is on no section.
    EXPECT_EQ(state(section("A", "B")), MRSectionInteractionStateUsed);
    EXPECT_EQ(state(section("C", "D")), MRSectionInteractionStateUsed);
    EXPECT_FALSE(controller->buildSpanTreeFrom(wp("A"), wp("E")));
    EXPECT_TRUE(controller->settledWayPoints().size() == 1) << "the used sections are no longer visitable";
    controller->resetSectionsUsage();
    EXPECT_FALSE(controller->buildSpanTreeFrom(wp("A"), wp("E")));
    EXPECT_EQ(controller->settledWayPoints().size(), 4);
    EXPECT_TRUE(controller->buildSpanTreeFrom(wp("A"), nullptr)) << "no destination is always reached";

    controller->clearSpanTree();
    EXPECT_TRUE(controller->settledWayPoints().isEmpty());
    EXPECT_TRUE(controller->predecessorSections().isEmpty());
}

// Searches one after another walk the network as it is at each: a section that moved its end
// in place, without the section array changing, no longer leads to its old end.
TEST_F(MRRouteControllerTest, ASearchSeesASectionMovedToAnotherEnd)
{
    addRow();
    ASSERT_TRUE(controller->buildSpanTreeFrom(wp("A"), wp("D")));
    // C-D now ends at E.
    const auto cd = section("C", "D");
    cd->setPrimitiveEndWayPoint(wp("E"));
    EXPECT_FALSE(controller->buildSpanTreeFrom(wp("A"), wp("D")));
    cd->setPrimitiveEndWayPoint(wp("D"));
}

TEST_F(MRRouteControllerTest, ShortestRouteWalksTheTreeAndLeavesEverythingIdle)
{
    addRow();
    const auto route = controller->lookupRouteFrom(wp("A"), wp("D"), {});
    ASSERT_TRUE(route);
    EXPECT_EQ(RouteNetwork::walk(*route), (QStringList{"A", "B", "C", "D"}));
    EXPECT_TRUE(route->validateForConsistency());
    expectAllIdle();
    EXPECT_FALSE(model->cachedProcess()) << "relation caching is switched off again";

    // Backwards, and a one-section route keeps its start.
    const auto back = controller->lookupRouteFrom(wp("B"), wp("A"), {});
    ASSERT_TRUE(back);
    EXPECT_EQ(RouteNetwork::walk(*back), (QStringList{"B", "A"}));

    // To itself, or to a way point that cannot be reached: no route.
    EXPECT_EQ(controller->lookupRouteFrom(wp("B"), wp("B"), {}), nullptr);
    EXPECT_EQ(controller->lookupRouteFrom(wp("A"), wp("E"), {}), nullptr);
    EXPECT_EQ(controller->lookupRouteFrom(nullptr, wp("E"), {}), nullptr);
    expectAllIdle();
}

TEST_F(MRRouteControllerTest, SectionsUsedByTheGivenListAreAvoidedUnlessMultiUse)
{
    addRow();
    const auto bc = section("B", "C");
    struct Case
    {
        const char *label;
        bool multiuse;
        MRRouteController::Sections retained;
        bool found;
    };
    const Case cases[] = {
        {"free", false, {}, true},
        {"used once", false, {bc}, false},
        {"used once, multi-use", true, {bc}, true},
        {"used twice, multi-use", true, {bc, bc}, false},
    };
    for (const Case &c : cases) {
        bc->setMultiuse(c.multiuse);
        const auto route = controller->lookupRouteFrom(wp("A"), wp("D"), c.retained);
        EXPECT_EQ(route != nullptr, c.found) << c.label;
        expectAllIdle();
    }
}

// Two ways A-B-D and A-C-D of exactly the same length: B and C are two way points at the same
// place, so that only the order in which the sections were inserted decides.
class MRRouteControllerTieTest : public MRRouteControllerTest
{
public:
    void SetUp() override
    {
        MRRouteControllerTest::SetUp();
        square.add(QStringLiteral("A"), 8.50, 47.25);
        square.add(QStringLiteral("B"), 8.51, 47.255);
        square.add(QStringLiteral("C"), 8.51, 47.255);
        square.add(QStringLiteral("D"), 8.52, 47.25);
    }

    MRSectionPtr side(const char *a, const char *b)
    {
        const QString key = QString::fromUtf8(a) + QString::fromUtf8(b);
        if (!sides.contains(key))
            sides.insert(key, MRSection::sectionWithTrackPoints({square.at(QString::fromUtf8(a)), square.at(QString::fromUtf8(b))}));
        return sides.value(key);
    }

    RouteNetwork square;
    QHash<QString, MRSectionPtr> sides;
};

TEST_F(MRRouteControllerTieTest, EqualDistancesAreDecidedByInsertionOrder)
{
    ASSERT_EQ(side("A", "B")->distance(), side("A", "C")->distance());
    ASSERT_EQ(side("B", "D")->distance(), side("C", "D")->distance());

    model->addSections({side("A", "B"), side("A", "C"), side("B", "D"), side("C", "D")});
    auto route = controller->lookupRouteFrom(square.at("A"), square.at("D"), {});
    ASSERT_TRUE(route);
    EXPECT_EQ(RouteNetwork::walk(*route), (QStringList{"A", "B", "D"}));
    // The result does not change from one run to the next.
    for (int run = 0; run < 5; ++run)
        EXPECT_EQ(RouteNetwork::walk(*controller->lookupRouteFrom(square.at("A"), square.at("D"), {})),
                  (QStringList{"A", "B", "D"}));

    model->setSections({side("A", "C"), side("A", "B"), side("C", "D"), side("B", "D")});
    route = controller->lookupRouteFrom(square.at("A"), square.at("D"), {});
    ASSERT_TRUE(route);
    EXPECT_EQ(RouteNetwork::walk(*route), (QStringList{"A", "C", "D"}));

    // Both sides meet at D: the search closed a cycle there.
    controller->resetSectionsUsage();
    controller->buildSpanTreeFrom(square.at("A"), nullptr);
    EXPECT_TRUE(controller->branchWayPoints().contains(square.at("D")));
    EXPECT_FALSE(controller->branchWayPoints().contains(square.at("A"))) << "the root is never a branch";
}

TEST_F(MRRouteControllerTieTest, BranchesOfTheLayoutRouteEndAreCountedAndTheRouteMarkedAgain)
{
    model->addSections({side("A", "B"), side("A", "C"), side("B", "D"), side("C", "D")});
    EXPECT_EQ(controller->countOfSpanTreeBranches(), 0u) << "no layout route";

    const auto route = routeWith(square.at("A"), {side("A", "B")});
    controller->setLayoutRoute(route);
    controller->resetSectionsUsage();
    // From B the search goes round the square and closes the cycle.
    EXPECT_GT(controller->countOfSpanTreeBranches(), 0u);
    EXPECT_TRUE(controller->settledWayPoints().isEmpty()) << "the tree is cleared";
    EXPECT_EQ(state(side("A", "B")), MRSectionInteractionStateUsed);
    EXPECT_EQ(state(side("B", "D")), MRSectionInteractionStateIdle);
    EXPECT_EQ(state(side("C", "D")), MRSectionInteractionStateIdle);

    // With the layout route's section marked, the way round is blocked at A: no cycle.
    EXPECT_EQ(controller->countOfSpanTreeBranches(), 0u);
}

TEST_F(MRRouteControllerTest, TheLayoutRouteMarksItsSectionsByHowOftenItPassesThem)
{
    addRow();
    controller->retainSectionUsageForLayoutRoute(); // nothing without a layout route
    expectAllIdle();
    controller->setLayoutRoute(net.route({"A", "B", "C", "B"}));
    controller->retainSectionUsageForLayoutRoute();
    EXPECT_EQ(state(section("A", "B")), MRSectionInteractionStateUsed);
    EXPECT_EQ(state(section("B", "C")), MRSectionInteractionStateUsedRepeatedly);
    EXPECT_EQ(state(section("C", "D")), MRSectionInteractionStateIdle);
}

TEST_F(MRRouteControllerTest, ParallelSectionsCountWithTheFirstListedUntilItIsUsedUp)
{
    const auto longer = sectionBetween(wp("B"), wp("C"), 0.01);
    const auto shorter = sectionBetween(wp("B"), wp("C"), 0.0001);
    ASSERT_GT(longer->distance(), shorter->distance());
    model->addSections({section("A", "B"), longer, shorter});
    const QString keyC = wp("C")->serializedObjectID();

    // The longer one, listed first, is used up by the relaxation; the shorter one then wins.
    controller->buildSpanTreeFrom(wp("B"), wp("C"));
    EXPECT_EQ(controller->predecessorSections().value(keyC), shorter);
    EXPECT_NEAR(controller->shortestDistanceToWayPoint(wp("C").get()), shorter->distance(), 1e-6);

    // A multi-use first section stays visitable and its length counts for both.
    controller->resetSectionsUsage();
    longer->setMultiuse(true);
    controller->buildSpanTreeFrom(wp("B"), wp("C"));
    EXPECT_EQ(controller->predecessorSections().value(keyC), longer);
    EXPECT_NEAR(controller->shortestDistanceToWayPoint(wp("C").get()), longer->distance(), 1e-6);
    EXPECT_EQ(controller->sectionFrom(wp("B"), wp("C")), longer);
}

TEST_F(MRRouteControllerTest, AWellRatedSectionMakesItsEndLookNearer)
{
    // R at the root, X about 600 m north over a five-star section, Y about 150 m east.
    auto root = net.add(QStringLiteral("R"), 8.60, 47.40);
    auto x = net.add(QStringLiteral("X"), 8.60, 47.40 + 600.0 / 111195.0);
    auto y = net.add(QStringLiteral("Y"), 8.60 + 150.0 / 75300.0, 47.40);
    const auto rx = net.section("R", "X");
    const auto ry = net.section("R", "Y");
    rx->setRating(5);
    model->addSections({rx, ry});
    ASSERT_GT(rx->distance(), 500.0);
    ASSERT_LT(rx->distance() / 6, ry->distance());
    ASSERT_LT(ry->distance(), rx->distance());

    controller->buildSpanTreeFrom(root, nullptr);
    EXPECT_EQ(controller->settledWayPoints(), (MRRouteController::WayPoints{root, x, y}));
    EXPECT_EQ(controller->ratingForSpanTreeSectionWithWayPoint(x.get()), 5);
    // The stored distance stays unweighted.
    EXPECT_NEAR(controller->shortestDistanceToWayPoint(x.get()), rx->distance(), 1e-6);
    EXPECT_DOUBLE_EQ(MRRouteController::wheightedDistance(600, 5), 100);
}

TEST_F(MRRouteControllerTest, RatingsBelowZeroInAFileLoadAsZeroAndTheShortestRouteIsFound)
{
    // A, then Y and X to the east; the section A-X bends far north, so A-Y-X is the shorter way.
    // A file holds the long section with a rating below 0, which no setter can store: read as
    // it stood, -1 gave X a key of distance / 0 and -2 a negative key that settled X over the
    // long section first.
    const auto a = net.add(QStringLiteral("A"), 8.60, 47.40);
    const auto x = net.add(QStringLiteral("X"), 8.61, 47.40);
    const auto y = net.add(QStringLiteral("Y"), 8.605, 47.4005);
    for (const std::int64_t stored : {-1, -2, -40}) {
        const auto ax = sectionBetween(a, x, 0.01);
        ax->setRating(stored);
        ASSERT_EQ(ax->rating(), stored) << "the setter has no lower bound";
        const QList<platform::ObjectPtr> sections{ax, net.section("A", "Y"), net.section("Y", "X")};
        platform::Error error;
        const QByteArray data = platform::KeyedArchiver::archivedData(platform::toVariant(sections), &error);
        ASSERT_FALSE(data.isEmpty()) << error.description().toStdString();
        const auto decoded = platform::objectListFromVariant<MRSection>(platform::KeyedUnarchiver::unarchivedObject(
            data, {QStringLiteral("NSArray"), QStringLiteral("MRSection")}, &error));
        ASSERT_EQ(decoded.size(), 3) << error.description().toStdString();
        EXPECT_EQ(decoded.at(0)->rating(), 0) << stored;

        const auto document = mergegen::newModelController(std::make_shared<HVUndoManager>());
        document->addSections(decoded);
        const auto finder = MRRouteController::routeControllerWithModel(document);
        const auto route = finder->lookupRouteFrom(decoded.at(0)->startWayPoint(), decoded.at(0)->endWayPoint(), {});
        ASSERT_TRUE(route) << stored;
        EXPECT_EQ(RouteNetwork::walk(*route), (QStringList{"A", "Y", "X"})) << stored;
        document->dispose();
    }
}

// Layers of three way points at one place each, every way point of a layer joined to every one
// of the next by sections of the same shape: all paths from S to T are exactly equally long, so
// only the order in which way points joined the frontier decides.
class MRRouteControllerLayerTieTest : public MRRouteControllerTest
{
public:
    void SetUp() override
    {
        MRRouteControllerTest::SetUp();
        layers.append({layered.add(QStringLiteral("S"), 8.60, 47.40)});
        for (int layer = 1; layer <= 3; ++layer) {
            MRRouteController::WayPoints points;
            for (int i = 0; i < 3; ++i)
                points.append(layered.add(QStringLiteral("L%1%2").arg(layer).arg(i), 8.60 + 0.001 * layer, 47.40));
            layers.append(points);
        }
        layers.append({layered.add(QStringLiteral("T"), 8.604, 47.40)});
        for (qsizetype layer = 0; layer + 1 < layers.size(); ++layer) {
            for (const auto &a : layers.at(layer)) {
                for (const auto &b : layers.at(layer + 1))
                    order.append(sectionBetween(a, b));
            }
        }
    }

    QStringList walk(const MRRoutePtr &route) const { return route ? RouteNetwork::walk(*route) : QStringList(); }

    QStringList names(const MRRouteController::WayPoints &wayPoints) const
    {
        QStringList result;
        for (const auto &wayPoint : wayPoints)
            result.append(wayPoint->name());
        return result;
    }

    RouteNetwork layered;
    QList<MRRouteController::WayPoints> layers;
    MRRouteController::Sections order;
};

TEST_F(MRRouteControllerLayerTieTest, EqualPathsAreDecidedByTheOrderOfJoiningTheFrontier)
{
    model->addSections(order);
    const auto from = layers.first().first();
    const auto to = layers.last().first();
    ASSERT_EQ(order.at(0)->distance(), order.at(1)->distance());

    // From S the first section listed reaches L10 first; L10 settles first and reaches the
    // next layer first, and so on.
    EXPECT_EQ(walk(controller->lookupRouteFrom(from, to, {})), QStringList({"S", "L10", "L20", "L30", "T"}));
    controller->buildSpanTreeFrom(from, nullptr);
    EXPECT_EQ(names(controller->settledWayPoints()),
              QStringList({"S", "L10", "L11", "L12", "L20", "L21", "L22", "L30", "L31", "L32", "T"}));
    for (const char *name : {"L20", "L21", "L22"})
        EXPECT_EQ(controller->predecessors().value(layered.at(QString::fromUtf8(name))->serializedObjectID()),
                  layered.at(QStringLiteral("L10")));
    controller->resetSectionsUsage();

    // The same sections listed the other way round: the last of each layer wins, for this
    // controller as for a new one.
    MRRouteController::Sections reversed(order.rbegin(), order.rend());
    model->setSections(reversed);
    const auto fresh = MRRouteController::routeControllerWithModel(model);
    for (const auto &finder : {controller, fresh})
        EXPECT_EQ(walk(finder->lookupRouteFrom(from, to, {})), QStringList({"S", "L12", "L22", "L32", "T"}));
}

// One controller kept over a network that changes between its searches answers as a new
// controller does after each change.
TEST_F(MRRouteControllerTest, AKeptControllerFollowsEveryChangeOfTheNetwork)
{
    RouteNetwork grid;
    const auto name = [](int row, int col) { return QStringLiteral("%1%2").arg(QChar(u'a' + row)).arg(col); };
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 4; ++col)
            grid.add(name(row, col), 8.60 + 0.001 * col, 47.40 + 0.001 * row);
    }
    MRRouteController::Sections sections;
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 4; ++col) {
            if (col < 3)
                sections.append(grid.section(name(row, col), name(row, col + 1)));
            if (row < 3)
                sections.append(grid.section(name(row, col), name(row + 1, col)));
        }
    }
    model->addSections(sections);
    const auto from = grid.at(QStringLiteral("a0"));
    const auto to = grid.at(QStringLiteral("d3"));
    const auto kept = controller;

    struct Change
    {
        const char *label;
        std::function<void()> apply;
    };
    const auto shortcut = sectionBetween(grid.at(QStringLiteral("a0")), grid.at(QStringLiteral("c2")));
    const QList<Change> changes = {
        {"a section added", [&] { model->addSection(shortcut); }},
        {"a section removed", [&] { model->removeSection(shortcut); }},
        {"a section of the way removed", [&] { model->removeSection(grid.section("a0", "a1")); }},
        {"a way point moved",
         [&] { grid.at(QStringLiteral("b0"))->setGeoPosition(modeltest::geoPoint(8.6005, 47.4005)); }},
        {"a rating changed", [&] { grid.section("b1", "c1")->setRating(5); }},
        {"a section made multi-use", [&] { grid.section("b0", "b1")->setMultiuse(true); }},
        {"a section blocked", [&] { grid.section("b1", "b2")->setInteractionState(MRSectionInteractionStateBlocked); }},
        {"a section's end moved to another way point",
         [&] { grid.section("c0", "d0")->setEndWayPoint(grid.at(QStringLiteral("d1"))); }},
        {"the sections reordered", [&] {
             auto reordered = model->sections();
             std::reverse(reordered.begin(), reordered.end());
             model->setSections(reordered);
         }},
    };

    const auto treeOf = [&](const std::shared_ptr<MRRouteController> &finder) {
        QStringList tree;
        // Without a reset, so that a blocked section stays blocked; the tree's own marks are
        // taken back afterwards.
        const auto states = [&] {
            QList<std::uint64_t> list;
            for (const auto &section : model->sections())
                list.append(section->interactionState());
            return list;
        }();
        finder->buildSpanTreeFrom(from, nullptr);
        for (const auto &wayPoint : finder->settledWayPoints()) {
            const QString key = wayPoint->serializedObjectID();
            const auto section = finder->predecessorSections().value(key);
            tree.append(QStringLiteral("%1 %2 %3")
                            .arg(wayPoint->name())
                            .arg(finder->shortestDistances().value(key), 0, 'f', 6)
                            .arg(section ? RouteNetwork::walk(*routeWith(section->startWayPoint(), {section})).join(u'-')
                                         : QString()));
        }
        for (const auto &branch : finder->branchWayPoints())
            tree.append(QStringLiteral("branch %1").arg(branch->name()));
        const auto all = model->sections();
        for (qsizetype i = 0; i < all.size(); ++i)
            all.at(i)->setInteractionState(states.at(i));
        return tree;
    };
    const auto walkOf = [](const MRRoutePtr &route) { return route ? RouteNetwork::walk(*route) : QStringList(); };

    EXPECT_EQ(walkOf(kept->lookupRouteFrom(from, to, {})).size(), 7);
    for (const Change &change : changes) {
        change.apply();
        const auto fresh = MRRouteController::routeControllerWithModel(model);
        const QString tree = treeOf(fresh).join(u'\n');
        EXPECT_EQ(treeOf(kept).join(u'\n'), tree) << change.label;
        // Inside a caching process too, where the model's relation index is kept.
        model->setAllowsRelationCaching(true);
        EXPECT_EQ(treeOf(kept).join(u'\n'), tree) << change.label << ", caching";
        model->setAllowsRelationCaching(false);
        // A lookup resets every state: from here on the blocked section is free again.
        const auto expected = walkOf(fresh->lookupRouteFrom(from, to, {}));
        EXPECT_EQ(walkOf(kept->lookupRouteFrom(from, to, {})), expected) << change.label;
    }
}

// Hears one section's state and notes, each time it turns used, the states of all sections and
// how far the search has come.
class UsageWitness : public platform::KeyValueObserver
{
public:
    UsageWitness(const MRSectionPtr &section, const std::shared_ptr<MRModelController> &model,
                 const MRRouteController &controller)
        : _section(section), _model(model), _controller(controller)
    {
        section->addObserver(this, QStringLiteral("interactionState"));
    }
    ~UsageWitness() override { _section->removeObserver(this, QStringLiteral("interactionState")); }

    void observeValueForKeyPath(const QString &, platform::Object *, const platform::KeyValueChange &, void *) override
    {
        if (_section->interactionState() != MRSectionInteractionStateUsed)
            return;
        QString seen = QStringLiteral("settled %1:").arg(_controller.settledWayPoints().size());
        for (const auto &section : _model->sections())
            seen += QString::number(section->interactionState());
        heard.append(seen);
    }

    QStringList heard;

private:
    MRSectionPtr _section;
    std::shared_ptr<MRModelController> _model;
    const MRRouteController &_controller;
};

TEST_F(MRRouteControllerTest, ASectionHeardDuringALookupFindsTheEarlierMarksInPlace)
{
    RouteNetwork grid;
    const auto name = [](int row, int col) { return QStringLiteral("%1%2").arg(QChar(u'a' + row)).arg(col); };
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 4; ++col)
            grid.add(name(row, col), 8.60 + 0.001 * col, 47.40 + 0.001 * row);
    }
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 4; ++col) {
            if (col < 3)
                model->addSection(grid.section(name(row, col), name(row, col + 1)));
            if (row < 3)
                model->addSection(grid.section(name(row, col), name(row + 1, col)));
        }
    }
    // Heard in the middle of the search: sections marked before it nobody hears.
    UsageWitness witness(grid.section("b1", "c1"), model, *controller);
    const auto from = grid.at(QStringLiteral("a0"));
    ASSERT_TRUE(controller->lookupRouteFrom(from, grid.at(QStringLiteral("d3")), {}));
    ASSERT_EQ(witness.heard.size(), 1);
    expectAllIdle();
    // A tree grown on its own marks every section as it goes.
    const QStringList duringLookup = witness.heard;
    witness.heard.clear();
    controller->buildSpanTreeFrom(from, nullptr);
    EXPECT_EQ(witness.heard, duringLookup);
    EXPECT_TRUE(witness.heard.first().contains(QChar(u'2'))) << "earlier sections are marked";
    EXPECT_TRUE(witness.heard.first().contains(QChar(u'1'))) << "later sections are not yet";
}

TEST_F(MRRouteControllerTest, AFailedLookupLeavesTheMarksItMade)
{
    addRow();
    const auto states = [&] {
        QList<std::uint64_t> list;
        for (const auto &section : model->sections())
            list.append(section->interactionState());
        return list;
    };
    // B-C loses its track: the search fails when it asks for the section's other end.
    const auto track = section("B", "C")->track();
    section("B", "C")->setTrack(nullptr);
    EXPECT_TRUE(raises([&] { controller->buildSpanTreeFrom(wp("A"), wp("D")); }));
    const auto afterBuild = states();
    EXPECT_EQ(state(section("A", "B")), MRSectionInteractionStateUsed);
    controller->resetSectionsUsage();
    model->setAllowsRelationCaching(false);
    EXPECT_TRUE(raises([&] { controller->lookupRouteFrom(wp("A"), wp("D"), {}); }));
    EXPECT_EQ(states(), afterBuild);
    model->setAllowsRelationCaching(false);
    section("B", "C")->setTrack(track);
}

TEST_F(MRRouteControllerTest, IgnoredSectionsAndWayPointsAreNeverEntered)
{
    addRow();
    EXPECT_FALSE(controller->buildSpanTreeFrom(wp("A"), wp("D"), {section("C", "D")}));
    EXPECT_FALSE(controller->isSettled(wp("D").get()));
    controller->resetSectionsUsage();
    EXPECT_FALSE(controller->buildSpanTreeFromIgnoringWayPoints(wp("A"), wp("D"), {wp("C")}));
    EXPECT_FALSE(controller->predecessors().contains(wp("D")->serializedObjectID()));
    // The root is relaxed even when it is among the ignored ones.
    controller->resetSectionsUsage();
    EXPECT_TRUE(controller->buildSpanTreeFromIgnoringWayPoints(wp("A"), wp("D"), {wp("A")}));
}

TEST_F(MRRouteControllerTest, ConnectedSectionsAreFilteredByUsageAndIgnoring)
{
    addRow();
    EXPECT_EQ(controller->sectionsConnectedToWayPoint(wp("B"), false),
              (MRRouteController::Sections{section("A", "B"), section("B", "C")}));
    EXPECT_FALSE(controller->sectionsConnectedToWayPoint(wp("E"), false).has_value());
    section("A", "B")->setInteractionState(MRSectionInteractionStateBlocked);
    EXPECT_EQ(controller->sectionsConnectedToWayPoint(wp("B"), true), MRRouteController::Sections{section("B", "C")});
    EXPECT_EQ(controller->sectionsConnectedToWayPoint(wp("B"), false)->size(), 2);
    EXPECT_DOUBLE_EQ(controller->distanceFromWayPoint(wp("B"), wp("A")), 9999999.999999);
    EXPECT_DOUBLE_EQ(controller->distanceFromWayPoint(wp("B"), wp("C")), section("B", "C")->distance());
    EXPECT_EQ(controller->sectionFrom(wp("B"), wp("A")), section("A", "B")) << "unfiltered";
    EXPECT_EQ(controller->sectionFrom(wp("B"), wp("D")), nullptr);
}

TEST_F(MRRouteControllerTest, ABranchThatIsNoTreeGivesNoRoute)
{
    addRow();
    // A dictionary whose section for D does not contain D.
    MRRouteController::SpanTree broken{{wp("D")->serializedObjectID(), section("A", "B")}};
    EXPECT_EQ(controller->makeRouteFromTreeBranch(wp("D"), wp("A"), broken), nullptr);
    // A gap in the tree.
    MRRouteController::SpanTree gap{{wp("D")->serializedObjectID(), section("C", "D")}};
    EXPECT_EQ(controller->makeRouteFromTreeBranch(wp("D"), wp("A"), gap), nullptr);
    EXPECT_EQ(controller->makeRouteFromTreeBranch(wp("A"), wp("A"), gap), nullptr);
}

TEST_F(MRRouteControllerTest, SeparateTrunksJoinOnlyAtTheRootOrOverMultiUseSections)
{
    // A star with a stem: A-B, then B-C and B-D; F hangs on A directly.
    auto f = net.add(QStringLiteral("F"), 8.49, 47.29);
    model->addSections({section("A", "B"), section("B", "C"), net.section("B", "D"), net.section("A", "F")});
    controller->buildSpanTreeFrom(wp("A"), nullptr);
    ASSERT_TRUE(controller->isSettled(wp("D").get()));

    EXPECT_FALSE(controller->differentTruncTo(wp("A"), wp("C"), wp("D"))) << "both hang on B over A-B";
    EXPECT_TRUE(controller->differentTruncTo(wp("A"), wp("C"), f)) << "they meet only at the root";
    EXPECT_FALSE(controller->differentTruncTo(wp("A"), wp("C"), wp("B"))) << "C's predecessor is B";
    EXPECT_FALSE(controller->differentTruncTo(wp("A"), wp("C"), wp("C")));
    EXPECT_FALSE(controller->differentTruncTo(wp("A"), wp("A"), wp("C")));
    section("A", "B")->setMultiuse(true);
    EXPECT_TRUE(controller->differentTruncTo(wp("A"), wp("C"), wp("D"))) << "the shared stem may be passed twice";
    EXPECT_TRUE(modeltest::failureText([&] { controller->differentTruncTo(wp("A"), wp("C"), wp("E")); })
                    .contains("rightTrunc is NULL"));
}

TEST_F(MRRouteControllerTest, RoutesAppendWhenTheyMeetAndTheSectionsMayFollow)
{
    addRow();
    const auto first = net.route({"A", "B", "C"});
    const auto second = net.route({"C", "D"});
    const auto back = net.route({"C", "B"});
    EXPECT_TRUE(controller->canAppendRoute(second.get(), first.get(), false));
    EXPECT_FALSE(controller->canAppendRoute(first.get(), second.get(), false));
    // Turning straight back over B-C is refused unless multi-use is ignored or B-C is multi-use.
    EXPECT_FALSE(controller->canAppendRoute(back.get(), first.get(), false));
    EXPECT_TRUE(controller->canAppendRoute(back.get(), first.get(), true));
    section("B", "C")->setMultiuse(true);
    EXPECT_TRUE(controller->canAppendRoute(back.get(), first.get(), false));
}

} // namespace MRRouteControllerTestsFile
