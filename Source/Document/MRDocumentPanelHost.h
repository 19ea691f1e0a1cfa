#pragma once

#include "MRDocumentWindowPanels.h"

#include <QList>
#include <QPointer>
#include <QWidget>
#include <QString>

#include <memory>

class ASActivity;
class DocumentSourceController;
class DocumentStackedPaneController;
class HVWindowController;
class LocationsBrowserController;
class MapExportController;
class MapSettingsPanelController;
class MRLayoutRoutePanelController;
class MRLocationSearchControlling;
class MRPanelController;
class MRPanelEditorController;
class MRRoute;
class MRRouteItemBrowser;
class MRSwitchPanelController;
class MyDocument;
class QObject;
class RouteCourseImportController;
class RouteEditorSwitchPane;
class RouteExchangeSwitchPanel;
class RouteExportController;
class WorkoutCourseImportController;
class WorkoutImportController;
struct MRImportResult;

// The side panels of the route document's window: the left column shows one side panel at a
// time. Opening a panel closes the others first; a panel in the middle of an edit may refuse,
// and then nothing opens and nothing changes. The panel fields hold open panels only. Closed
// panels wait PanelReleaseDelay seconds before they are released, so that callbacks already under
// way still find them alive.
//
// The document owns it and hands it out as panelHost(); it answers what the windows below the
// document ask of the document's window (MRDocumentWindowPanels), passing on to the document
// what the document does itself. Main thread only.
class MRDocumentPanelHost : public MRDocumentWindowPanels
{
public:
    static constexpr double PanelReleaseDelay = 3.0;

    explicit MRDocumentPanelHost(MyDocument &document);
    ~MRDocumentPanelHost() override;

    // ---- The panel fields ----

    // The pane stack of the window's left column; the window set-up gives it.
    DocumentStackedPaneController *paneController() const { return _ibPaneController.get(); }
    void setPaneController(const std::shared_ptr<DocumentStackedPaneController> &paneController)
    {
        _ibPaneController = paneController;
    }
    const std::shared_ptr<DocumentSourceController> &sourceController() const { return _sourceController; }
    void setSourceController(const std::shared_ptr<DocumentSourceController> &sourceController)
    {
        _sourceController = sourceController;
    }
    const std::shared_ptr<RouteExchangeSwitchPanel> &routeExchangeSwitchPanelController() const
    {
        return _routeExchangeSwitchPanelController;
    }
    const std::shared_ptr<RouteEditorSwitchPane> &routeEditorSwitchPanelController() const
    {
        return _routeEditorSwitchPanelController;
    }
    const std::shared_ptr<MRLayoutRoutePanelController> &layoutRoutePanelController() const
    {
        return _layoutRoutePanelController;
    }
    // The route layout panel opens through the document's edit command.
    void setLayoutRoutePanelController(const std::shared_ptr<MRLayoutRoutePanelController> &panel)
    {
        _layoutRoutePanelController = panel;
    }
    const std::shared_ptr<LocationsBrowserController> &locationsBrowser() const { return _locationsBrowser; }
    const std::shared_ptr<WorkoutCourseImportController> &workoutCourseImportController() const
    {
        return _workoutCourseImportController;
    }
    // The device imports open their workout panes themselves and leave them here.
    void setWorkoutCourseImportController(const std::shared_ptr<WorkoutCourseImportController> &panel)
    {
        _workoutCourseImportController = panel;
    }
    const std::shared_ptr<RouteCourseImportController> &routeCourseImportController() const
    {
        return _routeCourseImportController;
    }
    const std::shared_ptr<RouteExportController> &routeExportController() const { return _routeExportController; }
    const std::shared_ptr<WorkoutImportController> &workoutImportController() const { return _workoutImportController; }
    void setWorkoutImportController(const std::shared_ptr<WorkoutImportController> &panel)
    {
        _workoutImportController = panel;
    }
    const std::shared_ptr<MapSettingsPanelController> &preferencesEditorPanelController() const
    {
        return _preferencesEditorPanelController;
    }
    // Hands over the map settings pane and empties its field; the document's disposal ends it.
    std::shared_ptr<MapSettingsPanelController> takePreferencesEditorPanelController();
    MapExportController *mapExportController() const { return _mapExportController.get(); }
    // The export controller goes with the document's end, after everything that draws with it.
    void releaseMapExportController();
    const std::shared_ptr<MRLocationSearchControlling> &locationSearchController() const
    {
        return _ibLocationSearchController;
    }
    void setLocationSearchController(const std::shared_ptr<MRLocationSearchControlling> &controller)
    {
        _ibLocationSearchController = controller;
    }

    // ---- Opening and closing ----

    // The open panels in their fixed order; empty when none is open.
    QList<std::shared_ptr<MRPanelController>> activePanelControllers() const;
    bool canClosePanelController(const std::shared_ptr<MRPanelController> &panel);
    bool canCloseActivePanelController();
    // Each answers whether the panel opened; false, changing nothing, when an open panel refuses
    // to close.
    bool installSwitchPanelController(const std::shared_ptr<MRSwitchPanelController> &panel);
    bool installEditorPanelController(const std::shared_ptr<MRPanelEditorController> &panel);
    bool openWorkoutCourseImportPane(const std::shared_ptr<WorkoutCourseImportController> &panel);
    // Bracket the opening of a panel: the start closes every other open panel.
    void willOpenPanelController(const std::shared_ptr<MRPanelController> &panel);
    void didOpenPanelController(const std::shared_ptr<MRPanelController> &panel);
    // Closes the open panel for the one being opened (nullptr: for none); whether it was removed.
    bool removePanelController(const std::shared_ptr<MRPanelController> &panel,
                               const std::shared_ptr<MRPanelController> &replacement);
    void willClosePanelControllers(const QList<std::shared_ptr<MRPanelController>> &panels);
    void closePanelControllers(const QList<std::shared_ptr<MRPanelController>> &panels);
    void didClosePanelControllers(const QList<std::shared_ptr<MRPanelController>> &panels);
    void willClosePanelController(const std::shared_ptr<MRPanelController> &panel);
    void didClosePanelController(const std::shared_ptr<MRPanelController> &panel);
    void removeSwitchPanelController(const std::shared_ptr<MRSwitchPanelController> &panel);
    // Keeps the closed panel until the next collection.
    void disposePanelController(const std::shared_ptr<MRPanelController> &panel);
    void collectPanelControllers();
    // The closed panels waiting to be released.
    qsizetype countOfClosedPanelControllers() const { return _closedPanelControllers.size(); }
    // A panel tells the document that it closes: by itself (its close button), or because the
    // document closes it.
    void windowControllerWillClose(MRPanelController *panel);
    void windowControllerDidClose(MRPanelController *panel) override;
    // The same, told by the editor panels whose delegate the document is.
    void windowControllerWillClose(HVWindowController *controller);
    void windowControllerDidClose(HVWindowController *controller);
    // The view becomes the pane stack's only pane; nullptr empties the stack.
    void showEditorPane(QWidget *view);
    // The view is pushed over the stack's top pane; nullptr pops the top pane.
    void pushEditorPane(QWidget *view) override;
    // The toolbar selects the item of the sub-panel the sources pane shows.
    void updateSelectedToolbarItemForSourceController() override;

    // ---- The show commands ----

    // Opens the sources pane unless it is open; false when an open panel refuses to close.
    bool showSourcesSwitchPane();
    void showMapModelMergePanelController(QObject *sender) override;
    void showRoutesBrowser(QObject *sender) override;
    void showActivitiesBrowser(QObject *sender);
    void showRouteInSourceView(const std::shared_ptr<MRRoute> &route) override;
    void showActivityInBrowser(const std::shared_ptr<ASActivity> &activity) override;
    void deferredShowActivityInBrowser(const std::shared_ptr<ASActivity> &activity);
    void showPersonalPreferences(QObject *sender);
    void showLocationsBrowser(QObject *sender);
    void showCourseImportExportPane(QObject *sender);
    void showCourseImportPane(QObject *sender);
    void showCourseUploadPane(QObject *sender);
    void installRouteEditorPane();
    void showRouteEditorPane(QObject *sender);
    void showRouteEditorLocalPane(QObject *sender);
    void showRouteEditorDefaultPane(QObject *sender);
    void showBonjourRouteExchangePane(QObject *sender);
    // Each answers the panel open afterwards (nullptr when none).
    std::shared_ptr<WorkoutImportController> showImportWorkoutWithMergePaneWithFilePath(const QString &path);
    std::shared_ptr<WorkoutCourseImportController> showImportWorkoutCoursePaneWithFilePath(const QString &path);
    std::shared_ptr<WorkoutCourseImportController> showImportWorkoutCoursePaneWithImportDict(
        const MRImportResult &importDict);
    std::shared_ptr<RouteCourseImportController> showImportRouteCoursePaneWithFilePath(const QString &path);
    // The mode: 1 export to a file, 2 send to a GPS unit.
    void showExportRoutesPane(unsigned long mode) override;
    void showMapExportPane(QObject *sender);
    // Pushes the map settings pane, or pops it when it is on top.
    void showDocumentSettings(QObject *sender) override;
    // The model inspector shows the document.
    void showInfoPane(QObject *sender) override;
    // The open workout course import pane, else the open workout import pane.
    std::shared_ptr<MRRouteItemBrowser> activeWorkoutImportController() const;
    // Opens the pane as the workout course import pane unless one is open or an open panel
    // refuses; answers the pane open afterwards.
    std::shared_ptr<WorkoutCourseImportController> installImportWorkoutsCourseImportController(
        const std::shared_ptr<WorkoutCourseImportController> &controller);

    // ---- What the document does itself (MRDocumentWindowPanels) ----

    QWidget *documentWindow() const override;
    void editRoute(QObject *sender) override;
    void showDiaryWindow(QObject *sender) override;
    void exportWithSaveFileName(const QString &name, const QByteArray &data, const QString &type,
                                const std::function<void()> &completion) override;
    void launchHelperApplication(QObject *sender) override;
    void sendRouteToGoogleEarth(const std::shared_ptr<MRRoute> &route) override;
    void sendCourseToGoogleEarth(QObject *sender) override;
    void sendKMLToGoogleEarth(QObject *sender) override;
    void sendGPXToGPSUnit(QObject *sender) override;

private:
    // Installs a new import pane after clearing the network's selection; a refused pane is closed
    // without telling the document. On success the toolbar selects the item (none for a null one).
    template<typename Pane>
    bool installImportPane(const std::shared_ptr<Pane> &pane, const QString &toolbarItem);
    // Clears the panel field that holds the panel.
    void forgetPanelController(const MRPanelController *panel);

    MyDocument &_document;

    std::shared_ptr<DocumentStackedPaneController> _ibPaneController;
    std::shared_ptr<DocumentSourceController> _sourceController;
    std::shared_ptr<MapSettingsPanelController> _preferencesEditorPanelController;
    std::shared_ptr<LocationsBrowserController> _locationsBrowser;
    std::shared_ptr<RouteExportController> _routeExportController;
    std::shared_ptr<MapExportController> _mapExportController;
    std::shared_ptr<WorkoutImportController> _workoutImportController;
    std::shared_ptr<WorkoutCourseImportController> _workoutCourseImportController;
    std::shared_ptr<RouteCourseImportController> _routeCourseImportController;
    std::shared_ptr<RouteExchangeSwitchPanel> _routeExchangeSwitchPanelController;
    std::shared_ptr<RouteEditorSwitchPane> _routeEditorSwitchPanelController;
    std::shared_ptr<MRLayoutRoutePanelController> _layoutRoutePanelController;
    std::shared_ptr<MRLocationSearchControlling> _ibLocationSearchController;
    QList<std::shared_ptr<MRPanelController>> _openingPanelControllers;
    QList<std::shared_ptr<MRPanelController>> _closedPanelControllers;
    // While the document closes panels itself, their close reports are not user closes.
    long _duringPanelCloseStack = 0;
};
