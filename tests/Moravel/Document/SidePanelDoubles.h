#pragma once

#include "SidePanels/DiaryBrowserController.h"
#include "SidePanels/DocumentSourceController.h"
#include "SidePanels/MapModelMergeEditorController.h"
#include "SidePanels/RoutesBrowserController.h"

#include "ASActivity.h"
#include "MRRoute.h"
#include "MRRouteCheckPoint.h"
#include "MRSection.h"
#include "MRWorkout.h"

#include <QWidget>

#include <memory>

// Side panels of the document window for tests: they hold what a test sets and record what
// the document asks of them.
namespace sidepaneldoubles {

class RoutesBrowserDouble : public RoutesBrowserController
{
public:
    std::shared_ptr<MRRoute> selectedRoute() const override { return route; }
    QList<std::shared_ptr<MRRoute>> selectedRoutes() const override { return routes; }
    std::shared_ptr<MRRouteCheckPoint> selectedRouteCheckPoint() const override { return checkPoint; }
    void deleteSelection(QObject *) override { ++deleteSelectionCalls; }

    std::shared_ptr<MRRoute> route;
    QList<std::shared_ptr<MRRoute>> routes;
    std::shared_ptr<MRRouteCheckPoint> checkPoint;
    int deleteSelectionCalls = 0;
};

class DiaryBrowserDouble : public DiaryBrowserController
{
public:
    bool isVisible() const override { return visible; }
    std::shared_ptr<ASActivity> selectedActivity() const override { return activity; }
    std::shared_ptr<MRWorkout> selectedWorkout() const override { return workout; }
    bool canDeleteSelection() const override { return activity != nullptr; }
    void deleteSelection(QObject *) override { ++deleteSelectionCalls; }

    bool visible = true;
    std::shared_ptr<ASActivity> activity;
    std::shared_ptr<MRWorkout> workout;
    int deleteSelectionCalls = 0;
};

class MergeEditorDouble : public MapModelMergeEditorController
{
public:
    std::shared_ptr<MRSection> selectedSection() const override { return section; }

    std::shared_ptr<MRSection> section;
};

// The sources pane: one of its three sub-panels is installed at a time.
class SourceControllerDouble : public DocumentSourceController
{
public:
    enum class Shown { None, Routes, Diary, Tracks };

    bool isClosed() const override { return closed; }
    bool canTogglePanelViewToIndex(unsigned long) override { return canLeave; }
    void open(MyDocument *) override { closed = false; ++openCalls; }
    void closeView(MyDocument *) override { closed = true; ++closeViewCalls; }
    void cancel(MyDocument *) override { closed = true; ++cancelCalls; }
    QWidget *view() override { return &widget; }
    void dispose() override { closed = true; ++disposeCalls; }

    void setDocument(MyDocument *newDocument) override { document = newDocument; }
    void showTrackEditor() override { shown = Shown::Tracks; }
    void showRoute(const std::shared_ptr<MRRoute> &route) override
    {
        shown = Shown::Routes;
        if (route)
            routesBrowserDouble.route = route;
    }
    void showActivity(const std::shared_ptr<ASActivity> &activity) override
    {
        shown = Shown::Diary;
        if (activity)
            diaryBrowserDouble.activity = activity;
    }
    DiaryBrowserController *diaryBrowser() const override
    {
        return shown == Shown::Diary ? const_cast<DiaryBrowserDouble *>(&diaryBrowserDouble) : nullptr;
    }
    RoutesBrowserController *routesBrowser() const override
    {
        return shown == Shown::Routes ? const_cast<RoutesBrowserDouble *>(&routesBrowserDouble) : nullptr;
    }
    MapModelMergeEditorController *mapModelMergeEditor() const override
    {
        return shown == Shown::Tracks ? const_cast<MergeEditorDouble *>(&mergeEditorDouble) : nullptr;
    }

    bool closed = true;
    bool canLeave = true;
    Shown shown = Shown::None;
    MyDocument *document = nullptr;
    QWidget widget;
    RoutesBrowserDouble routesBrowserDouble;
    DiaryBrowserDouble diaryBrowserDouble;
    MergeEditorDouble mergeEditorDouble;
    int openCalls = 0;
    int closeViewCalls = 0;
    int cancelCalls = 0;
    int disposeCalls = 0;
};

} // namespace sidepaneldoubles
