#pragma once

#include "ImportExport/RouteCourseImportController.h"
#include "ImportExport/RouteExportController.h"
#include "Document/MyDocument.h"
#include "GeoViewPackage/MapView.h"
#include "ImportExport/CompanionAppImportController.h"
#include "Diary/DiaryBrowserController.h"
#include "Diary/DiaryWindowController.h"
#include "Diary/DocumentSourceController.h"
#include "SidePanels/DocumentStackedPaneController.h"
#include "SidePanels/LocationsBrowserController.h"
#include "SidePanels/MapModelMergeEditorController.h"
#include "SidePanels/MapSettingsPanelController.h"
#include "SidePanels/ModelInspectorController.h"
#include "SidePanels/MRLayoutRoutePanelController.h"
#include "ImportExport/MRSidePanelFactory.h"
#include "SidePanels/RouteEditorSwitchPane.h"
#include "ImportExport/RouteExchangeSwitchPanel.h"
#include "SidePanels/RoutesBrowserController.h"
#include "ImportExport/WorkoutCourseImportController.h"
#include "ImportExport/WorkoutImportController.h"

#include "ASActivity.h"
#include "MRRoute.h"
#include "MRRouteCheckPoint.h"
#include "MRImportItem.h"
#include "MRSection.h"
#include "MRWorkout.h"

#include "Platform/Foundation/Error.h"

#include <QLabel>
#include <QStringList>
#include <QWidget>

#include <map>
#include <memory>

// Side panels of the document window for tests: they hold what a test sets and record what
// the document asks of them.
namespace sidepaneldoubles {

// The three selections are separate fields: setting route does not put it in routes. A test whose
// code reads both the single and the multiple selection has to fill both.
class RoutesBrowserDouble : public RoutesBrowserController
{
public:
    std::shared_ptr<MRRoute> selectedRoute() const override { return route; }
    QList<std::shared_ptr<MRRoute>> selectedRoutes() const override { return routes; }
    std::shared_ptr<MRRouteCheckPoint> selectedRouteCheckPoint() const override { return checkPoint; }
    // Only counts. The selection stays as it was, so selectedRoute still answers the same route
    // afterwards.
    void deleteSelection(QObject *) override { ++deleteSelectionCalls; }

    std::shared_ptr<MRRoute> route;
    QList<std::shared_ptr<MRRoute>> routes;
    std::shared_ptr<MRRouteCheckPoint> checkPoint;
    int deleteSelectionCalls = 0;
};

class DiaryBrowserDouble : public DiaryBrowserController
{
public:
    // Starts out visible, unlike the diary window double further down, which starts hidden.
    bool isVisible() const override { return visible; }
    void setSelectedActivity(const std::shared_ptr<ASActivity> &selected) override { activity = selected; }
    std::shared_ptr<ASActivity> selectedActivity() const override { return activity; }
    std::shared_ptr<MRWorkout> selectedWorkout() const override { return workout; }
    // Follows the activity alone: with only workout set, the answer is false.
    bool canDeleteSelection() const override { return activity != nullptr; }
    void deleteSelection(QObject *) override { ++deleteSelectionCalls; }

    bool visible = true;
    std::shared_ptr<ASActivity> activity;
    std::shared_ptr<MRWorkout> workout;
    int deleteSelectionCalls = 0;

    // the workout graph's questions (selection history and view delegates)
    QVariant workoutGraphViewControllerValueForKeyPath(MRWorkoutGraphViewControlling *, const QString &keyPath) override
    {
        // The asking controller is ignored, so all graph controllers read the same map. A key path
        // that the test has not filled in gives an invalid QVariant.
        return graphValues.value(keyPath);
    }
    QVariantMap graphValues;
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
    // Also decides which of the three browser accessors below answers non-null; with None they all
    // answer null.
    enum class Shown { None, Routes, Diary, Tracks };

    // The constructor body runs after the members are built, so the base receives a live widget.
    // The widget is a member and goes with the double.
    SourceControllerDouble() { setView(&widget); }

    bool isClosed() const override { return closed; }
    // The index is ignored: canLeave answers for a move to any sub-panel.
    bool canTogglePanelViewToIndex(unsigned long) override { return canLeave; }
    void open(QObject *) override
    {
        // There is no check for an already open pane, so opening twice counts and logs twice,
        // while closeView below acts once per opening.
        closed = false;
        ++openCalls;
        record(QStringLiteral("open"));
    }
    // Closes once and, as the panels do, reports the close to its document.
    void closeView(QObject *) override
    {
        if (closed)
            return;
        // Set before the document is told. If the document calls closeView again from its
        // callback, the guard above returns and the close is neither counted nor reported twice.
        closed = true;
        ++closeViewCalls;
        record(QStringLiteral("closeView"));
        // Without a document the close is still counted and logged, just not reported. The host is
        // given the pane as its MRPanelController base.
        if (document)
            document->panelHost().windowControllerDidClose(static_cast<MRPanelController *>(this));
    }
    // Unlike closeView, cancel and dispose write no log entry, tell the document nothing and count
    // every call, even on a closed pane.
    void cancel(QObject *) override { closed = true; ++cancelCalls; }
    void dispose() override { closed = true; ++disposeCalls; }

    void record(const QString &event)
    {
        // The log is optional, so a pane made directly by a test works without one. With one,
        // opening appends "sources open".
        if (log)
            log->append(QStringLiteral("sources ") + event);
    }

    // Null, or a document of another class, leaves the pointer null and so turns off the report in
    // closeView.
    void setDocument(platform::Document *newDocument) override { document = dynamic_cast<MyDocument *>(newDocument); }
    void showTrackEditor() override { shown = Shown::Tracks; }
    void showRoute(const std::shared_ptr<MRRoute> &route) override
    {
        // The panel switches even when the route is null; in that case the browser keeps the route
        // selected earlier. A test can thus tell "show the routes" from "show this route".
        shown = Shown::Routes;
        if (route)
            routesBrowserDouble.route = route;
    }
    void showActivity(const std::shared_ptr<ASActivity> &activity) override
    {
        // Same rule as showRoute: a null activity switches to the diary but leaves its selection
        // alone.
        shown = Shown::Diary;
        if (activity)
            diaryBrowserDouble.activity = activity;
    }
    DiaryBrowserController *diaryBrowser() const override
    {
        // The accessor is const but hands out a mutable browser, hence the cast. It is well
        // defined as long as the double itself is not a const object, which holds for the ones the
        // factory makes.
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

    // Closed until open is called, so a closeView on a fresh pane does nothing.
    bool closed = true;
    bool canLeave = true;
    Shown shown = Shown::None;
    MyDocument *document = nullptr;
    QWidget widget;
    // The browsers live inside the pane and keep their selections while another sub-panel is
    // shown. A test can fill them before the document switches to them.
    RoutesBrowserDouble routesBrowserDouble;
    DiaryBrowserDouble diaryBrowserDouble;
    MergeEditorDouble mergeEditorDouble;
    int openCalls = 0;
    int closeViewCalls = 0;
    int cancelCalls = 0;
    int disposeCalls = 0;
    QStringList *log = nullptr;
};

// ---- Panels made by the factory ----

// The pane stack of the left column: the views it shows, bottom first.
class PaneStackDouble : public DocumentStackedPaneController
{
public:
    // A root pane replaces the whole stack: with a and b shown, pushing root c leaves only c. The
    // title flag shows up in the log text, and the last argument is ignored.
    void pushRootPane(QWidget *view, bool hasTitle, bool) override
    {
        panes = {view};
        record(hasTitle ? QStringLiteral("pushRootPane titled") : QStringLiteral("pushRootPane"));
    }
    void pushPane(QWidget *view, bool, bool) override
    {
        panes.append(view);
        record(QStringLiteral("pushPane"));
    }
    QWidget *popPaneAnimated(bool) override
    {
        // QList::removeLast must not be called on an empty list. Popping an empty stack therefore
        // changes nothing, but it is still logged.
        if (!panes.isEmpty())
            panes.removeLast();
        record(QStringLiteral("popPane"));
        // Answers the pane that is now on top, not the one removed: popping from a, b returns a,
        // and popping the last pane returns null.
        return activePane();
    }
    void removeAllPanes() override
    {
        panes.clear();
        record(QStringLiteral("removeAllPanes"));
    }
    QWidget *activePane() const override { return panes.isEmpty() ? nullptr : panes.last(); }

    void record(const QString &event)
    {
        if (log)
            log->append(QStringLiteral("stack ") + event);
    }

    // Plain pointers that the stack does not own. A pane's widget usually belongs to a panel
    // double, so comparing addresses is fine but using an entry requires its panel to be alive.
    QList<QWidget *> panes;
    QStringList *log = nullptr;
};

// An editor panel that opens as the panels do (its view becomes the stack's pane) and tells
// its delegate when it closes.
template<typename Base>
class EditorPanelDouble : public Base
{
public:
    bool isClosed() const override { return closed; }
    // Only an answer to the question: close below does not look at canLeave. Code that must
    // respect a refusing panel has to ask canClose first.
    bool canClose() override { return canLeave; }
    void open(QObject *) override
    {
        closed = false;
        // Logged before the delegate is called, so "open" comes ahead of whatever the document
        // does to the pane stack in response.
        record(QStringLiteral("open"));
        // A panel without a delegate opens all the same, but its view is shown nowhere.
        if (delegate)
            delegate->showEditorPane(&widget);
    }
    void close() override
    {
        if (closed)
            return;
        // Set before the two notifications, so isClosed is already true in both of them and a
        // nested close from the document returns at the guard.
        closed = true;
        record(QStringLiteral("close"));
        if (delegate) {
            // The host hears "will close" and then "did close", in that order and within the same
            // call to close.
            delegate->panelHost().windowControllerWillClose(static_cast<MRPanelController *>(this));
            delegate->panelHost().windowControllerDidClose(static_cast<MRPanelController *>(this));
        }
    }
    // Cancelling differs from closing in that the delegate is not told; the log entry and the
    // closed flag are the only traces.
    void cancel(QObject *) override
    {
        if (closed)
            return;
        closed = true;
        record(QStringLiteral("cancel"));
    }

    void record(const QString &event)
    {
        // The name set by the factory starts the entry, as in "locations open", which keeps the
        // panels apart in the common log.
        if (log)
            log->append(name + QStringLiteral(" ") + event);
    }

    QString name;
    QStringList *log = nullptr;
    // Not owned. It must point to a living document, or be null, whenever the panel is opened or
    // closed.
    MyDocument *delegate = nullptr;
    bool closed = true;
    bool canLeave = true;
    QWidget widget;
};

using LocationsBrowserDouble = EditorPanelDouble<LocationsBrowserController>;

// Keeps document apart from the inherited delegate: setDocument changes only the former, while
// open and close keep talking to the latter.
class LayoutRoutePanelDouble : public EditorPanelDouble<MRLayoutRoutePanelController>
{
public:
    void setDocument(platform::Document *newDocument) override { document = dynamic_cast<MyDocument *>(newDocument); }
    void setMode(unsigned long newMode) override { mode = newMode; }
    void setModifyRoute(const std::shared_ptr<MRRoute> &route) override { modifyRoute = route; }

    MyDocument *document = nullptr;
    unsigned long mode = 0;
    std::shared_ptr<MRRoute> modifyRoute;
};

// Common part of the import panels: a test sets the selected workout, the selected item and the
// error to fail with, and reads back the replacements, splits and files.
template<typename Base>
class ImportPanelDouble : public EditorPanelDouble<Base>
{
public:
    std::shared_ptr<MRWorkout> selectedWorkout() const override { return workout; }
    MRRouteItemBrowser::RouteItemPtr selectedRouteItem() const override { return item; }
    // The panel takes the new workout as its selected one, as its list does.
    void undoableSetPropertiesForRouteItem(const QVariantMap &properties,
                                           const MRRouteItemBrowser::RouteItemPtr &routeItem) override
    {
        // replacedItems and replacements grow together, so entries at the same index come from the
        // same call.
        replacedItems.append(routeItem);
        replacements.append(properties);
        // From here on selectedWorkout answers the replacement. The field item is not touched, so
        // the selected route item stays the one the test set.
        workout = platform::objectFromVariant<MRWorkout>(properties.value(QStringLiteral("workout")));
    }
    // Only the indexes are kept; the selected workout is left undivided.
    void splitSelectedWorkoutAtIndexes(const HVIndexSet &indexes) override { splits.append(indexes); }
    // Overwrites the delegate that the factory put in. The explicit this is needed because the
    // field sits in a base that depends on the template parameter.
    void setDelegate(platform::Document *newDelegate) override { this->delegate = dynamic_cast<MyDocument *>(newDelegate); }
    void setImportType(const QString &type) override { importType = type; }
    void setImportContext(const QString &path) override { importContext = path; }
    bool updateDataSourceWithFile(const QString &path, platform::Error *error) override
    {
        // Recorded before the outcome is known, so files also lists the paths that were refused.
        files.append(path);
        // A null error means success. Once a test sets failure, each later file fails with it
        // until the field is cleared.
        if (failure.isNull())
            return true;
        // Callers may pass no error pointer; they then see only the false result.
        if (error)
            *error = failure;
        return false;
    }

    std::shared_ptr<MRWorkout> workout;
    MRRouteItemBrowser::RouteItemPtr item;
    QList<MRRouteItemBrowser::RouteItemPtr> replacedItems;
    QList<QVariantMap> replacements;
    QList<HVIndexSet> splits;
    QString importType;
    QString importContext;
    QStringList files;
    platform::Error failure;
};

// ---- Import commands: what the document hands the import panes ----
// ---- Devices: the workout import pane remembers its import source ----
class WorkoutImportDouble : public ImportPanelDouble<WorkoutImportController>
{
public:
    // Records the list of workouts without calling open, so the panel stays closed and the log
    // gets no entry from it. One inner list is kept per call.
    void openWithWorkouts(const QList<std::shared_ptr<MRWorkout>> &workouts) override { openedWorkouts.append(workouts); }
    void setImportSource(qint32 source) override { importSource = source; }

    QList<QList<std::shared_ptr<MRWorkout>>> openedWorkouts;
    qint32 importSource = 0;
};

class WorkoutCourseImportDouble : public ImportPanelDouble<WorkoutCourseImportController>
{
public:
    void addRouteItemsWithImportDict(const MRImportResult &importDict) override { addedDicts.append(importDict); }

    QList<MRImportResult> addedDicts;
};

// Drops the import dictionaries handed to it and counts only the requests to start editing.
class BonjourImportDouble : public ImportPanelDouble<CompanionAppImportController>
{
public:
    void addRouteItemsWithImportDict(const MRImportResult &) override {}
    void startEditing() override { ++startEditingCalls; }
    QString tableName() const override { return QStringLiteral("BonjourImportDouble"); }

    // Filled in by the factory from its own argument, so a test can see which variant the document
    // asked for.
    bool forTrailsApp = false;
    int startEditingCalls = 0;
};

// The real panel, with the files the document hands an open panel recorded instead of read.
class RouteCourseImportDouble : public EditorPanelDouble<RouteCourseImportController>
{
public:
    void updateDataSourceWithFile(const QString &path) override { files.append(path); }

    QStringList files;
};

class RouteExportDouble : public EditorPanelDouble<RouteExportController>
{
public:
    // Holds the routes of the latest call only; an earlier list is replaced.
    void setExportRoutes(const QList<std::shared_ptr<MRRoute>> &routes) override { exportRoutes = routes; }
    // Marks the panel closed without a log entry or a word to the delegate, so disposal shows only
    // in the counter.
    void dispose() override
    {
        closed = true;
        ++disposeCalls;
    }

    // Set by the factory before the document receives the panel.
    unsigned long exportMode = 0;
    QList<std::shared_ptr<MRRoute>> exportRoutes;
    int disposeCalls = 0;
};

// A switch panel other than the sources pane.
template<typename Base>
class SwitchPanelDouble : public Base
{
public:
    // The explicit this is required, because setView comes from a base that depends on the
    // template parameter.
    SwitchPanelDouble() { this->setView(&widget); }

    bool isClosed() const override { return closed; }
    bool canTogglePanelViewToIndex(unsigned long) override { return canLeave; }
    void open(QObject *) override
    {
        closed = false;
        record(QStringLiteral("open"));
    }
    void closeView(QObject *) override
    {
        if (closed)
            return;
        // As in the sources pane, the flag goes up before the report, so a nested closeView from
        // the document ends at the guard.
        closed = true;
        record(QStringLiteral("closeView"));
        if (document)
            document->panelHost().windowControllerDidClose(static_cast<MRPanelController *>(this));
    }
    // Leaves neither a log entry nor a count; only isClosed shows that it happened.
    void cancel(QObject *) override { closed = true; }
    void dispose() override
    {
        closed = true;
        ++disposeCalls;
    }
    void setDocument(platform::Document *newDocument) override { document = dynamic_cast<MyDocument *>(newDocument); }

    void record(const QString &event)
    {
        if (log)
            log->append(name + QStringLiteral(" ") + event);
    }

    QString name;
    QStringList *log = nullptr;
    MyDocument *document = nullptr;
    bool closed = true;
    bool canLeave = true;
    // Counts each dispose, including one on a panel that is already closed.
    int disposeCalls = 0;
    QWidget widget;
};

class RouteExchangeDouble : public SwitchPanelDouble<RouteExchangeSwitchPanel>
{
public:
    // Only the last panel asked for is kept; an empty string means that none was asked for yet.
    void showUploadPanel(QObject *) override { shownPanel = QStringLiteral("upload"); }
    QString shownPanel;
};

// The three requests share one field, so a test that checks for "world" also learns that no later
// call switched away from it.
class RouteEditorPaneDouble : public SwitchPanelDouble<RouteEditorSwitchPane>
{
public:
    void showWorldPanel(QObject *) override { shownPanel = QStringLiteral("world"); }
    void showLocalPanel(QObject *) override { shownPanel = QStringLiteral("local"); }
    void showDefaultPanel(QObject *) override { shownPanel = QStringLiteral("default"); }
    QString shownPanel;
};

class MapSettingsDouble : public MapSettingsPanelController
{
public:
    void setDocument(platform::Document *newDocument) override { document = dynamic_cast<MyDocument *>(newDocument); }
    QWidget *contentView() override { return &widget; }

    MyDocument *document = nullptr;
    QWidget widget;
};

class InspectorDouble : public ModelInspectorController
{
public:
    // Each request adds an entry, so the list's size is the number of requests. A document that is
    // not a MyDocument is entered as null.
    void showInspectorForDocument(platform::Document *document) override { shownFor.append(dynamic_cast<MyDocument *>(document)); }
    QList<MyDocument *> shownFor;
};

// Plays both the window and its store of entries. Additions return entries the test has prepared,
// and lookups answer from fields, not from what was added before.
class DiaryWindowDouble : public DiaryWindowController
{
public:
    bool isVisible() const override { return visible; }
    // No diary is selected here, and the diary arguments of the add and lookup methods are
    // ignored, so tests need not make one.
    std::shared_ptr<ASSportDiary> selectedDiary() const override { return nullptr; }
    std::shared_ptr<ASActivity> addEntryForRoute(const std::shared_ptr<MRRoute> &route, const platform::Date &,
                                                 const std::shared_ptr<ASSportDiary> &, platform::Error *error) override
    {
        routes.append(route);
        // The error and the returned entry are set independently. To act out a failed addition, a
        // test sets failure and leaves newEntry null.
        if (!failure.isNull() && error)
            *error = failure;
        return newEntry;
    }
    std::shared_ptr<ASActivity> entryForDate(const platform::Date &, const std::shared_ptr<ASSportDiary> &) const override
    {
        // The same entry for any date; null, the default, stands for a day without one.
        return existingEntry;
    }
    void setSelectedActivity(const std::shared_ptr<ASActivity> &activity) override { selected = activity; }
    // Import commands: entries made from workouts, each failing with the error listed for it.
    std::shared_ptr<ASActivity> addEntryForWorkout(const std::shared_ptr<MRWorkout> &workout,
                                                   const std::shared_ptr<ASSportDiary> &,
                                                   platform::Error *error) override
    {
        workoutsAdded.append(workout);
        // Looked up by address, so each workout can fail with its own error while others in the
        // same import succeed. The attempt has already been recorded in workoutsAdded by then.
        if (const auto failed = workoutFailures.find(workout.get()); failed != workoutFailures.end()) {
            if (error)
                *error = failed->second;
            return nullptr;
        }
        return workoutEntry;
    }
    std::shared_ptr<ASActivity> entryForWorkout(const std::shared_ptr<MRWorkout> &workout) const override
    {
        // One flag answers for all workouts. It takes both the flag and existingEntry to get a
        // non-null answer, and a null workout gets null in either case.
        return workout && workoutsAlreadyInDiary ? existingEntry : nullptr;
    }

    QList<std::shared_ptr<MRWorkout>> workoutsAdded;
    // The keys are bare addresses that keep nothing alive; the test has to hold the workouts for
    // as long as it uses the map.
    std::map<const MRWorkout *, platform::Error> workoutFailures;
    bool workoutsAlreadyInDiary = false;
    std::shared_ptr<ASActivity> workoutEntry;

    // Application commands: the window brought to front, by sender.
    void orderWindowFront(QObject *sender) override { orderedFrontBy.append(sender); }
    QList<QObject *> orderedFrontBy;

    bool visible = false;
    std::shared_ptr<ASActivity> newEntry;
    std::shared_ptr<ASActivity> existingEntry;
    platform::Error failure;
    QList<std::shared_ptr<MRRoute>> routes;
    std::shared_ptr<ASActivity> selected;
};

// Makes a new double for each request, all writing to one log, and remembers the last of each
// kind without keeping it alive (tests check that released panels go). Kinds listed in
// refusing are made refusing to close.
class PanelFactoryDouble : public MRSidePanelFactory
{
public:
    std::shared_ptr<DocumentSourceController> documentSourceControllerWithNibName(const QString &nibName) override
    {
        // The three kinds of switch panel write their nib names here in the order of the requests.
        nibNames.append(nibName);
        auto made = std::make_shared<SourceControllerDouble>();
        made->log = &log;
        // The pane starts on the routes, so routesBrowser answers non-null from the beginning,
        // while the diary browser and merge editor are null until they are shown.
        made->shown = SourceControllerDouble::Shown::Routes;
        // Set up by hand because this double has no name. The refusing list therefore does not
        // reach it; a test changes canLeave on the pane itself.
        sources = made;
        return made;
    }
    std::shared_ptr<RouteExchangeSwitchPanel> routeExchangeSwitchPanelWithNibName(const QString &nibName) override
    {
        nibNames.append(nibName);
        // The concrete type is kept in the weak pointer for the test, while the caller receives
        // the same object as its base class.
        return configure(exchange, std::make_shared<RouteExchangeDouble>(), QStringLiteral("exchange"));
    }
    std::shared_ptr<RouteEditorSwitchPane> routeEditorSwitchPaneWithNibName(const QString &nibName) override
    {
        nibNames.append(nibName);
        return configure(routeEditor, std::make_shared<RouteEditorPaneDouble>(), QStringLiteral("routeEditor"));
    }
    std::shared_ptr<LocationsBrowserController> locationsBrowserWithDelegate(platform::Document *delegate) override
    {
        return configureEditor(locations, std::make_shared<LocationsBrowserDouble>(), QStringLiteral("locations"),
                               delegate);
    }
    std::shared_ptr<MRLayoutRoutePanelController> layoutRoutePanelControllerWithDelegate(HVWindowControllerDelegate *delegate) override
    {
        // The delegate arrives as a different interface, so it is cast across to MyDocument first
        // and then passed on as a document.
        return configureEditor(layoutRoute, std::make_shared<LayoutRoutePanelDouble>(), QStringLiteral("layoutRoute"),
                               dynamic_cast<MyDocument *>(delegate));
    }
    std::shared_ptr<WorkoutImportController> workoutImportControllerWithDelegate(platform::Document *delegate) override
    {
        return configureEditor(workoutImport, std::make_shared<WorkoutImportDouble>(), QStringLiteral("workoutImport"),
                               delegate);
    }
    std::shared_ptr<WorkoutCourseImportController> workoutCourseImportControllerWithDelegate(platform::Document *delegate) override
    {
        return configureEditor(workoutCourseImport, std::make_shared<WorkoutCourseImportDouble>(),
                               QStringLiteral("workoutCourseImport"), delegate);
    }
    std::shared_ptr<WorkoutCourseImportController> routeImportControllerForImportDict(const MRImportResult &,
                                                                                      platform::Document *delegate) override
    {
        // Shares slot and name with the plain workout course import: the newer of the two is
        // remembered, and "workoutCourseImport" in refusing applies to both. The dictionary is
        // ignored.
        return configureEditor(workoutCourseImport, std::make_shared<WorkoutCourseImportDouble>(),
                               QStringLiteral("workoutCourseImport"), delegate);
    }
    std::shared_ptr<RouteCourseImportController> routeCourseImportControllerWithDelegate(platform::Document *delegate) override
    {
        return configureEditor(routeCourseImport, std::make_shared<RouteCourseImportDouble>(),
                               QStringLiteral("routeCourseImport"), delegate);
    }
    std::shared_ptr<RouteExportController> routeExportControllerWithDelegate(platform::Document *delegate,
                                                                             unsigned long mode) override
    {
        auto made = std::make_shared<RouteExportDouble>();
        // Has to be set on the concrete type, before the pointer is returned as its base.
        made->exportMode = mode;
        return configureEditor(routeExport, made, QStringLiteral("routeExport"), delegate);
    }
    std::shared_ptr<CompanionAppImportController> bonjourImportControllerWithDelegate(platform::Document *delegate,
                                                                                     bool forTrailsApp) override
    {
        auto made = std::make_shared<BonjourImportDouble>();
        made->forTrailsApp = forTrailsApp;
        return configureEditor(bonjour, made, QStringLiteral("bonjour"), delegate);
    }
    std::shared_ptr<MapSettingsPanelController> mapSettingsPaneControllerWithDelegate(platform::Document *) override
    {
        auto made = std::make_shared<MapSettingsDouble>();
        mapSettings = made;
        // These panels write no log, so the counter is what tells one creation from several.
        ++mapSettingsMade;
        return made;
    }

    // T is deduced from both the slot and the new object, so a double stored in the slot of
    // another kind does not compile.
    template<typename T>
    std::shared_ptr<T> configure(std::weak_ptr<T> &last, const std::shared_ptr<T> &made, const QString &name)
    {
        made->name = name;
        made->log = &log;
        // Read once, at creation. With "exchange" in refusing, the next exchange panel refuses;
        // panels that exist already keep their answer unless the test changes canLeave on them.
        made->canLeave = !refusing.contains(name);
        last = made;
        return made;
    }
    template<typename T>
    std::shared_ptr<T> configureEditor(std::weak_ptr<T> &last, const std::shared_ptr<T> &made, const QString &name,
                                       platform::Document *delegate)
    {
        // A delegate that is null or not a MyDocument becomes null. The panel then still opens,
        // closes and logs, but calls nobody back.
        made->delegate = dynamic_cast<MyDocument *>(delegate);
        return configure(last, made, name);
    }

    QStringList log;
    // Holds the same names that start the log entries, such as "routeExport", and must be filled
    // before the document asks for the panel.
    QStringList refusing;
    QStringList nibNames;
    // Once the document lets a panel go, lock on its slot gives null. A test that keeps the locked
    // pointer keeps the panel alive and so spoils that check.
    std::weak_ptr<SourceControllerDouble> sources;
    std::weak_ptr<RouteExchangeDouble> exchange;
    std::weak_ptr<RouteEditorPaneDouble> routeEditor;
    std::weak_ptr<LocationsBrowserDouble> locations;
    std::weak_ptr<LayoutRoutePanelDouble> layoutRoute;
    std::weak_ptr<WorkoutImportDouble> workoutImport;
    std::weak_ptr<WorkoutCourseImportDouble> workoutCourseImport;
    std::weak_ptr<RouteCourseImportDouble> routeCourseImport;
    std::weak_ptr<RouteExportDouble> routeExport;
    std::weak_ptr<BonjourImportDouble> bonjour;
    std::weak_ptr<MapSettingsDouble> mapSettings;
    int mapSettingsMade = 0;
};

} // namespace sidepaneldoubles
