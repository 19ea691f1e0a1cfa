#pragma once

#include "MRPanelFactory.h"

#include <QString>

#include <memory>

class CompanionAppImportController;
class DocumentSourceController;
namespace platform {
class Document;
}
class RouteCourseImportController;
class RouteExchangeSwitchPanel;
class RouteExportController;
class WorkoutCourseImportController;
class WorkoutImportController;
struct MRImportResult;

// Makes the side panels the route document opens. The panels themselves belong to the side-panel
// subsystem, which installs its factory at start; the document knows them only through their
// interfaces. Without a factory, or for a panel it cannot make, each answer is nullptr and the
// document opens nothing. The panels of SidePanels/ and the browsers the sources pane shows are
// made through MRPanelFactory, which this class extends with the panels of the folders above
// it: the sources pane (Diary/) and the import and export panels (here).
class MRSidePanelFactory : public MRPanelFactory
{
public:
    // The installed factory; nullptr until one is installed.
    static std::shared_ptr<MRSidePanelFactory> factory();
    static void setFactory(const std::shared_ptr<MRSidePanelFactory> &factory);

    // Switch panels, from their layouts.
    virtual std::shared_ptr<DocumentSourceController> documentSourceControllerWithNibName(const QString &nibName)
    {
        Q_UNUSED(nibName);
        return nullptr;
    }
    virtual std::shared_ptr<RouteExchangeSwitchPanel> routeExchangeSwitchPanelWithNibName(const QString &nibName)
    {
        Q_UNUSED(nibName);
        return nullptr;
    }

    // The import and export panels, each with the document as its delegate.
    virtual std::shared_ptr<WorkoutImportController> workoutImportControllerWithDelegate(platform::Document *delegate)
    {
        Q_UNUSED(delegate);
        return nullptr;
    }
    virtual std::shared_ptr<WorkoutCourseImportController> workoutCourseImportControllerWithDelegate(platform::Document *delegate)
    {
        Q_UNUSED(delegate);
        return nullptr;
    }

    // The workout course import pane filled with the dictionary's workouts.
    virtual std::shared_ptr<WorkoutCourseImportController> routeImportControllerForImportDict(
        const MRImportResult &importDict, platform::Document *delegate)
    {
        Q_UNUSED(importDict);
        Q_UNUSED(delegate);
        return nullptr;
    }
    virtual std::shared_ptr<RouteCourseImportController> routeCourseImportControllerWithDelegate(platform::Document *delegate)
    {
        Q_UNUSED(delegate);
        return nullptr;
    }
    virtual std::shared_ptr<RouteExportController> routeExportControllerWithDelegate(platform::Document *delegate,
                                                                                     unsigned long mode)
    {
        Q_UNUSED(delegate);
        Q_UNUSED(mode);
        return nullptr;
    }

    // The local-network import pane: for the trails application for phones when forTrailsApp,
    // else for the mobile trail recorder.
    virtual std::shared_ptr<CompanionAppImportController> bonjourImportControllerWithDelegate(platform::Document *delegate,
                                                                                             bool forTrailsApp)
    {
        Q_UNUSED(delegate);
        Q_UNUSED(forTrailsApp);
        return nullptr;
    }
};
