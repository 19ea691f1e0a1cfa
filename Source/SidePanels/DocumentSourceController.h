#pragma once

#include "MRSwitchPanelController.h"

#include <QString>

#include <memory>

class ASActivity;
class DiaryBrowserController;
class MapModelMergeEditorController;
class MRRoute;
class RoutesBrowserController;

// The sources pane of the route document's window: it switches between the routes browser, the
// diary browser and the tracks editor.
class DocumentSourceController : public MRSwitchPanelController
{
public:
    static inline const QString NibName = QStringLiteral("DocumentSourceController");

    virtual void setDocument(MyDocument *document) = 0;
    virtual void showTrackEditor() = 0;
    // Shows the routes browser with the route selected (nullptr: the browser as it is).
    virtual void showRoute(const std::shared_ptr<MRRoute> &route) = 0;
    // Shows the diary browser with the activity selected (nullptr: the browser as it is).
    virtual void showActivity(const std::shared_ptr<ASActivity> &activity) = 0;

    // The installed sub-panel of that kind; nullptr while another is installed.
    virtual DiaryBrowserController *diaryBrowser() const = 0;
    virtual RoutesBrowserController *routesBrowser() const = 0;
    virtual MapModelMergeEditorController *mapModelMergeEditor() const = 0;
};
