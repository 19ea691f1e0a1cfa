#include "ModelControllerFixture.h"

#include "MRSection.h"
#include "MRWayPoint.h"

#include <gtest/gtest.h>

namespace MRModelControllerBulkAddTestsFile {

using BulkAdd = modeltest::ModelControllerFixture;

// Many elements at once (a document being loaded) end as adding them one after the other does.
TEST_F(BulkAdd, ManySectionsBringTheirWayPointsAndAreTiedToTheModel)
{
    const auto ab = section("A", "B");
    const auto bc = section("B", "C");
    const auto cd = section("C", "D");
    model->addSections({ab, bc, cd, bc});

    EXPECT_EQ(model->sections(), (MRModelController::Sections{ab, bc, cd}));
    EXPECT_EQ(model->wayPoints(), (MRModelController::WayPoints{wp("A"), wp("B"), wp("C"), wp("D")}));
    for (const auto &section : model->sections())
        EXPECT_TRUE(model->containsSection(section.get()));
    EXPECT_TRUE(model->containsWayPoint(wp("D").get()));
    EXPECT_FALSE(model->containsWayPoint(wp("E").get()));
    // The selection rests on the last one added, as one-by-one adding leaves it.
    EXPECT_EQ(model->sectionsController()->selectionIndexes(), (platform::IndexList{2}));
    expectInvariants();

    // Elements already in the model are left where they are.
    model->addSections({cd, section("D", "E")});
    EXPECT_EQ(model->sections().size(), 4);
    EXPECT_EQ(model->wayPoints().last(), wp("E"));
    expectInvariants();
}

TEST_F(BulkAdd, ManyWayPointsAreAddedOnceEach)
{
    model->addWayPoint(wp("C"));
    model->addWayPoints({wp("A"), wp("B"), wp("A"), wp("C")});
    EXPECT_EQ(model->wayPoints(), (MRModelController::WayPoints{wp("C"), wp("A"), wp("B")}));
    EXPECT_TRUE(model->containsWayPoint(wp("B").get()));
    EXPECT_EQ(wp("B")->modelController().get(), static_cast<const MRModelControlling *>(model.get()));
    expectInvariants();
}

// Many elements removed at once (a document being closed) end as removing them one after the
// other does, and a list that breaks the rules changes nothing.
TEST_F(BulkAdd, ManyElementsAreRemovedAsOneByOneRemovingDoes)
{
    const auto ab = section("A", "B");
    const auto bc = section("B", "C");
    const auto cd = section("C", "D");
    model->addSections({ab, bc, cd});
    const auto route = net.route({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    model->addRoute(route);
    const auto other = net.route({QStringLiteral("C"), QStringLiteral("D")});
    model->addRoute(other);
    model->routesController()->setSelectedObjects({route, other});

    // A section under a route, or one outside the network, stops the whole list.
    EXPECT_TRUE(modeltest::failureText([&] { model->removeSections({cd, ab}); })
                    .contains("cannot remove section still contained in route"));
    EXPECT_TRUE(modeltest::failureText([&] { model->removeSections({cd, section("D", "E")}); })
                    .contains("section to remove not part of the map"));
    EXPECT_EQ(model->sections(), (MRModelController::Sections{ab, bc, cd}));
    EXPECT_EQ(cd->modelController().get(), static_cast<const MRModelControlling *>(model.get()));

    model->removeRoutes({route, other});
    EXPECT_TRUE(model->routes().isEmpty());
    EXPECT_TRUE(model->routesController()->selectedObjects().isEmpty());

    model->removeSections({cd, ab, cd});
    EXPECT_EQ(model->sections(), (MRModelController::Sections{bc}));
    EXPECT_FALSE(model->containsSection(ab.get()));
    EXPECT_EQ(ab->modelController(), nullptr);
    expectInvariants();

    model->removeSections({bc});
    model->removeWayPoints({wp("A"), wp("D")});
    EXPECT_FALSE(model->containsWayPoint(wp("D").get()));
    EXPECT_EQ(wp("D")->modelController(), nullptr);
    EXPECT_TRUE(model->containsWayPoint(wp("B").get()));
    expectInvariants();
}

} // namespace MRModelControllerBulkAddTestsFile
