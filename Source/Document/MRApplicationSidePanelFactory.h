#pragma once

#include "SidePanels/MRSidePanelFactory.h"

// The side panels the application has: the route exchange pane with its portal search and
// upload panels, and the route export panel. Installed at start; panels it cannot make yet are
// answered by the base (none), and the document then tells the user so.
class MRApplicationSidePanelFactory : public MRSidePanelFactory
{
public:
    std::shared_ptr<RouteExchangeSwitchPanel> routeExchangeSwitchPanelWithNibName(const QString &nibName) override;
    std::shared_ptr<RouteCourseImportController> routeCourseImportControllerWithDelegate(MyDocument *delegate) override;
    std::shared_ptr<RouteExportController> routeExportControllerWithDelegate(MyDocument *delegate,
                                                                             unsigned long mode) override;
    std::shared_ptr<LocationsBrowserController> locationsBrowserWithDelegate(MyDocument *delegate) override;
};
