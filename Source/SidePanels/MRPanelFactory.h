#pragma once

#include <QString>

#include <memory>

class LocationsBrowserController;
class MapSettingsPanelController;
class MRLayoutRoutePanelController;
class MRPanelEditorController;
class HVWindowControllerDelegate;
namespace platform {
class Document;
}
class RouteEditorSwitchPane;

// The makers of the side panels this folder holds, and of the browsers of the sources pane that
// other subsystems provide, as this folder sees them. The installed factory is the application's
// MRSidePanelFactory (ImportExport/), which makes the import and export panels and the sources pane
// as well; the panels here reach it through this class, which names nothing above them. Without a
// factory, or for a panel it cannot make, each answer is nullptr.
class MRPanelFactory
{
public:
    virtual ~MRPanelFactory() = default;

    // The installed factory; nullptr until MRSidePanelFactory::setFactory installs one.
    static std::shared_ptr<MRPanelFactory> factory();

    // The route editor's switch panel, from its layout.
    virtual std::shared_ptr<RouteEditorSwitchPane> routeEditorSwitchPaneWithNibName(const QString &nibName)
    {
        Q_UNUSED(nibName);
        return nullptr;
    }

    // The browsers of the sources pane that other subsystems provide, each made with the pane as
    // its delegate: the diary browser (a side-panel editor that is also a DiaryBrowserController)
    // and the network-merge panel (one that is also a MapModelMergeEditorController).
    virtual std::shared_ptr<MRPanelEditorController> diaryBrowserWithDelegate(HVWindowControllerDelegate *delegate)
    {
        Q_UNUSED(delegate);
        return nullptr;
    }
    virtual std::shared_ptr<MRPanelEditorController> mapModelMergeEditorWithDelegate(HVWindowControllerDelegate *delegate)
    {
        Q_UNUSED(delegate);
        return nullptr;
    }

    // Editor panels, each with the document as its delegate.
    virtual std::shared_ptr<LocationsBrowserController> locationsBrowserWithDelegate(platform::Document *delegate)
    {
        Q_UNUSED(delegate);
        return nullptr;
    }

    // The layout route panel, made by the document (edit route) and by the route editor pane.
    virtual std::shared_ptr<MRLayoutRoutePanelController> layoutRoutePanelControllerWithDelegate(
        HVWindowControllerDelegate *delegate)
    {
        Q_UNUSED(delegate);
        return nullptr;
    }

    // The map settings pane.
    virtual std::shared_ptr<MapSettingsPanelController> mapSettingsPaneControllerWithDelegate(platform::Document *delegate)
    {
        Q_UNUSED(delegate);
        return nullptr;
    }

protected:
    static void setFactory(const std::shared_ptr<MRPanelFactory> &factory);
};
