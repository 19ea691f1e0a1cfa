#pragma once

#include "MRSwitchPanelController.h"

#include "HVBackgroundView.h"

#include <QPointer>
#include <QPushButton>
#include <QString>

#include <memory>

class ASActivity;
class DiaryBrowserController;
class MRActivityBrowsing;
class MapModelMergeEditorController;
class MRPanelEditorController;
class MRRoute;
class RoutesBrowserController;

// The sources pane of the route document's window, the normal content of its left column: three
// buttons at the top choose between the diary browser (the training diary's activities), the
// routes browser (the document's routes) and the tracks editor (the network-merge panel). Each
// browser is made when its panel is chosen, with the pane as its delegate, and the previous one
// is closed. The panel chosen last is kept in the user defaults and chosen again in the next
// document window. Main thread only.
class DocumentSourceController : public MRSwitchPanelController
{
    Q_OBJECT

public:
    static inline const QString NibName = QStringLiteral("DocumentSourceController");
    // The user default of the panel chosen last; absent reads as the activities panel.
    static inline const QString IndexOfDefaultViewKey = QStringLiteral("DocumentSourceController indexOfDefaultView");
    static constexpr unsigned long ActivitiesPanelIndex = 0;
    static constexpr unsigned long RoutesPanelIndex = 1;
    static constexpr unsigned long TracksPanelIndex = 2;
    // The height of the strip above a browser's view.
    static constexpr int TitleStripHeight = 26;

    DocumentSourceController();
    ~DocumentSourceController() override;

    // Styles the switch bar, then shows the panel chosen last.
    void viewDidLoad() override;
    void installDefaultView();
    void installControllerForPanelIndex(unsigned long index) override;
    // Closes and drops the browser of the panel.
    void unInstallControllerForPanelIndex(unsigned long index);
    void updateForPanel(unsigned long index) override;
    QObject *viewControllerForPanelIndex(unsigned long index) override;
    // Shows the browser's view under a title strip.
    void installContentView(QWidget *view) override;

    // The diary browser, selecting the activity (nullptr: as it is) once it has loaded its list.
    virtual void showActivity(const std::shared_ptr<ASActivity> &activity);
    // The routes browser, selecting the route at once (nullptr: as it is).
    virtual void showRoute(const std::shared_ptr<MRRoute> &route);
    virtual void showTrackEditor();

    // The browser of the panel shown; nullptr for the others.
    virtual DiaryBrowserController *diaryBrowser() const;
    MRActivityBrowsing *activityBrowser() const;
    virtual RoutesBrowserController *routesBrowser() const;
    virtual MapModelMergeEditorController *mapModelMergeEditor() const;

    // Closes the browser shown, then disposes as a switch panel.
    void dispose() override;

    QPushButton *activitiesButton() const { return _ibActivitiesButton; }
    QPushButton *routesButton() const { return _ibRoutesButton; }
    QPushButton *tracksButton() const { return _ibTracksButton; }

protected:
    void loadView() override;
    QString localizedStringForKey(const QString &key) override;

private:
    // Shows panel n: its browser, then the buttons.
    void showPanel(unsigned long index);
    // Makes (once), sets up and opens a browser with this pane as its delegate.
    void openBrowser(const std::shared_ptr<MRPanelEditorController> &browser);
    // Closes the browser and lets go of its view, which the content area holds.
    void closeBrowser(std::shared_ptr<MRPanelEditorController> browser);

    QPointer<QPushButton> _ibRoutesButton;
    QPointer<QPushButton> _ibActivitiesButton;
    QPointer<QPushButton> _ibTracksButton;
    // The browsers come from the side-panel factory (the diary and the merge panel) or are
    // made here (the routes); each is present only while its panel is shown.
    std::shared_ptr<MRPanelEditorController> _diaryBrowser;
    std::shared_ptr<RoutesBrowserController> _routesBrowser;
    std::shared_ptr<MRPanelEditorController> _mapModelMergeEditor;
    QPointer<HVBackgroundView> _titleStrip;
};
