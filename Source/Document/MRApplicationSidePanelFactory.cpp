/*
 * Builds the side panels that a document asks for, so that callers name a kind of panel and need
 * not know how its controller is constructed. Some controllers are made directly with make_shared,
 * others through a creation function of their own class or of MRPanelEditorController. Where a
 * controller expects an HVWindowControllerDelegate but the caller passes a document, the document
 * is cast at run time. The nib names are accepted for the interface and play no part in the
 * result.
 */
#include "MRApplicationSidePanelFactory.h"
#include "HVWindowControllerDelegate.h"

#include "ImportExport/BonjourTrailsAppImportController/BonjourTrailsAppImportController.h"
#include "ImportExport/RouteCourseImportController.h"
#include "ImportExport/RouteExchangeSwitchPanel.h"
#include "ImportExport/RouteExportController.h"
#include "Diary/DiaryBrowserController.h"
#include "Document/MyDocument.h"
#include "SidePanels/MapModelMergePanelController.h"
#include "Diary/DocumentSourceController.h"
#include "SidePanels/LocationsBrowserController.h"
#include "SidePanels/MRLayoutRoutePanelController.h"
#include "SidePanels/MapSettingsPanelController.h"
#include "SidePanels/RouteEditorSwitchPane.h"
#include "ImportExport/BonjourTrailImportController.h"
#include "ImportExport/WorkoutCourseImportController.h"
#include "ImportExport/WorkoutImportController.h"

// Each call makes a new controller, whatever name is given, and the returned pointer is its only
// owner at first.
std::shared_ptr<DocumentSourceController> MRApplicationSidePanelFactory::documentSourceControllerWithNibName(
    const QString &nibName)
{
    Q_UNUSED(nibName);
    return std::make_shared<DocumentSourceController>();
}

std::shared_ptr<RouteExchangeSwitchPanel> MRApplicationSidePanelFactory::routeExchangeSwitchPanelWithNibName(
    const QString &nibName)
{
    Q_UNUSED(nibName);
    return std::make_shared<RouteExchangeSwitchPanel>();
}

std::shared_ptr<RouteEditorSwitchPane> MRApplicationSidePanelFactory::routeEditorSwitchPaneWithNibName(
    const QString &nibName)
{
    Q_UNUSED(nibName);
    return std::make_shared<RouteEditorSwitchPane>();
}

std::shared_ptr<RouteCourseImportController> MRApplicationSidePanelFactory::routeCourseImportControllerWithDelegate(
    platform::Document *delegate)
{
    // The cast gives nullptr when the document does not also implement HVWindowControllerDelegate,
    // or when no document is passed. The controller is made in either case, so it can receive a
    // null delegate. The same holds for the other casts in this class.
    return std::make_shared<RouteCourseImportController>(dynamic_cast<HVWindowControllerDelegate *>(delegate));
}

std::shared_ptr<RouteExportController> MRApplicationSidePanelFactory::routeExportControllerWithDelegate(
    platform::Document *delegate, unsigned long mode)
{
    // This controller takes the document itself, so no cast is needed. The mode is narrowed to int
    // and must fit that range.
    return std::make_shared<RouteExportController>(delegate, static_cast<int>(mode));
}

std::shared_ptr<LocationsBrowserController> MRApplicationSidePanelFactory::locationsBrowserWithDelegate(platform::Document *delegate)
{
    return LocationsBrowserController::browserWithDelegate(dynamic_cast<HVWindowControllerDelegate *>(delegate));
}

std::shared_ptr<MRLayoutRoutePanelController> MRApplicationSidePanelFactory::layoutRoutePanelControllerWithDelegate(
    HVWindowControllerDelegate *delegate)
{
    // The template argument picks the class to build, and here the caller gets that class back.
    return MRPanelEditorController::paneControllerWithDelegate<MRLayoutRoutePanelController>(delegate);
}

std::shared_ptr<MRPanelEditorController> MRApplicationSidePanelFactory::diaryBrowserWithDelegate(
    HVWindowControllerDelegate *delegate)
{
    // The diary browser is returned as its base type, which is all the caller learns about it.
    return MRPanelEditorController::paneControllerWithDelegate<DiaryBrowserController>(delegate);
}

std::shared_ptr<MRPanelEditorController> MRApplicationSidePanelFactory::mapModelMergeEditorWithDelegate(
    HVWindowControllerDelegate *delegate)
{
    return MRPanelEditorController::paneControllerWithDelegate<MapModelMergePanelController>(delegate);
}

std::shared_ptr<MapSettingsPanelController> MRApplicationSidePanelFactory::mapSettingsPaneControllerWithDelegate(
    platform::Document *delegate)
{
    return std::make_shared<MapSettingsPanelController>(dynamic_cast<HVWindowControllerDelegate *>(delegate));
}

std::shared_ptr<WorkoutCourseImportController> MRApplicationSidePanelFactory::workoutCourseImportControllerWithDelegate(
    platform::Document *delegate)
{
    return std::make_shared<WorkoutCourseImportController>(dynamic_cast<HVWindowControllerDelegate *>(delegate));
}

std::shared_ptr<WorkoutImportController> MRApplicationSidePanelFactory::workoutImportControllerWithDelegate(
    platform::Document *delegate)
{
    // The document goes on uncast, since the class's own function takes it as it is.
    return WorkoutImportController::workoutImportControllerWithDelegate(delegate);
}

std::shared_ptr<WorkoutCourseImportController> MRApplicationSidePanelFactory::routeImportControllerForImportDict(
    const MRImportResult &importDict, platform::Document *delegate)
{
    // The result type is that of the workout course import: a route import uses the same
    // controller class, set up from the import result.
    return WorkoutCourseImportController::routeImportControllerForImportDict(importDict, delegate);
}

std::shared_ptr<CompanionAppImportController> MRApplicationSidePanelFactory::bonjourImportControllerWithDelegate(
    platform::Document *delegate, bool forTrailsApp)
{
    // The flag selects between two controllers with a common base: true gives the Trails app
    // import, false the plain trail import. Both get the delegate through the same cast.
    if (forTrailsApp)
        return std::make_shared<BonjourTrailsAppImportController>(dynamic_cast<HVWindowControllerDelegate *>(delegate));
    return std::make_shared<BonjourTrailImportController>(dynamic_cast<HVWindowControllerDelegate *>(delegate));
}
