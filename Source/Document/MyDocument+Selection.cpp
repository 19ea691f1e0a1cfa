#include "MyDocument.h"

#include "HVExtendedArrayController.h"
#include "MRRoute.h"
#include "MRSection.h"
#include "MRWayPoint.h"
#include "SidePanels/DocumentSourceController.h"
#include "SidePanels/RoutesBrowserController.h"

// What is selected in the network, and the route commands of the window.

std::shared_ptr<MRWayPoint> MyDocument::selectedWayPoint() const
{
    if (!_ibWayPointsController)
        return nullptr;
    const platform::ObjectList selected = _ibWayPointsController->selectedObjects();
    return selected.isEmpty() ? nullptr : std::dynamic_pointer_cast<MRWayPoint>(selected.last());
}

std::shared_ptr<MRSection> MyDocument::selectedSection() const
{
    if (!_ibSectionsController)
        return nullptr;
    const platform::ObjectList selected = _ibSectionsController->selectedObjects();
    return selected.isEmpty() ? nullptr : std::dynamic_pointer_cast<MRSection>(selected.last());
}

void MyDocument::setSelectedRoute(const std::shared_ptr<MRRoute> &)
{
}

std::shared_ptr<MRRoute> MyDocument::activeSelectedRoute() const
{
    if (auto preview = previewRoute())
        return preview;
    if (_sourceController) {
        if (const auto browser = _sourceController->routesBrowser())
            return browser->selectedRoute();
    }
    return nullptr;
}

std::shared_ptr<MRRouteCheckPoint> MyDocument::selectedRouteCheckPoint() const
{
    if (_sourceController) {
        if (const auto browser = _sourceController->routesBrowser())
            return browser->selectedRouteCheckPoint();
    }
    return nullptr;
}

bool MyDocument::isInInteractiveLookupRouteMode() const
{
    return _layoutRoutePanelController != nullptr || _routeEditorSwitchPanelController != nullptr;
}

void MyDocument::updateForSelectedRoute()
{
    setStatusTextForRoute(activeSelectedRoute());
    updateArrangedRoutePointsForActiveRoute();
}
