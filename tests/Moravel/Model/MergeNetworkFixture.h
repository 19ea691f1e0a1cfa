#pragma once

#include "MRModelMergeController.h"
#include "ModelControllerFixture.h"

#include <QStringList>

#include <memory>

namespace modeltest {

// The network A-B-C-D with its three sections, E aside, the route A-B-C-D and the route D-C-B
// (which travels B-C backwards), and a merge controller over it.
class MergeNetworkFixture : public ModelControllerFixture
{
public:
    void SetUp() override
    {
        ModelControllerFixture::SetUp();
        leaveSelectionToOperations();
        model->addSections({section("A", "B"), section("B", "C"), section("C", "D")});
        model->addWayPoint(wp("E"));
        forward = net.route({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D")});
        backward = net.route({QStringLiteral("D"), QStringLiteral("C"), QStringLiteral("B")});
        model->addRoutes({forward, backward});
        undo = model->undoManager();
        merge = MRModelMergeController::modelMergeControllerModelController(model);
    }

    // A further section between two way points, off the straight line by the offset.
    MRSectionPtr parallel(const char *a, const char *b, double offset) { return sectionBetween(wp(a), wp(b), offset); }

    QStringList walk(const MRRoutePtr &route) const { return RouteNetwork::walk(*route); }

    MRRoutePtr forward;
    MRRoutePtr backward;
    platform::UndoManager *undo = nullptr;
    std::shared_ptr<MRModelMergeController> merge;
};

} // namespace modeltest
