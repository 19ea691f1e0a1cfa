#pragma once

#include "ImportExport/MRSidePanelFactory.h"

// The side panels the application has: the sources pane with its diary and routes browsers, the
// route editor pane, the route exchange pane with its portal search and upload panels, the route
// export panel, the layout route panel and the map settings pane. Installed at start; panels it
// cannot make are answered by the base (none): the document then tells the user so.
class MRApplicationSidePanelFactory : public MRSidePanelFactory
{
public:
    std::shared_ptr<DocumentSourceController> documentSourceControllerWithNibName(const QString &nibName) override;
    std::shared_ptr<RouteExchangeSwitchPanel> routeExchangeSwitchPanelWithNibName(const QString &nibName) override;
    std::shared_ptr<RouteEditorSwitchPane> routeEditorSwitchPaneWithNibName(const QString &nibName) override;
    std::shared_ptr<RouteCourseImportController> routeCourseImportControllerWithDelegate(platform::Document *delegate) override;
    std::shared_ptr<WorkoutCourseImportController> workoutCourseImportControllerWithDelegate(platform::Document *delegate) override;
    std::shared_ptr<WorkoutImportController> workoutImportControllerWithDelegate(platform::Document *delegate) override;
    std::shared_ptr<WorkoutCourseImportController> routeImportControllerForImportDict(const MRImportResult &importDict,
                                                                                    platform::Document *delegate) override;
    std::shared_ptr<RouteExportController> routeExportControllerWithDelegate(platform::Document *delegate,
                                                                             unsigned long mode) override;
    std::shared_ptr<LocationsBrowserController> locationsBrowserWithDelegate(platform::Document *delegate) override;
    std::shared_ptr<MRLayoutRoutePanelController> layoutRoutePanelControllerWithDelegate(
        HVWindowControllerDelegate *delegate) override;
    std::shared_ptr<MRPanelEditorController> diaryBrowserWithDelegate(HVWindowControllerDelegate *delegate) override;
    std::shared_ptr<MRPanelEditorController> mapModelMergeEditorWithDelegate(HVWindowControllerDelegate *delegate) override;
    std::shared_ptr<MapSettingsPanelController> mapSettingsPaneControllerWithDelegate(platform::Document *delegate) override;
    std::shared_ptr<CompanionAppImportController> bonjourImportControllerWithDelegate(platform::Document *delegate,
                                                                                     bool forTrailsApp) override;
};
