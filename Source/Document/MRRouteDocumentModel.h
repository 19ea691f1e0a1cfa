#pragma once

#include "MRDocumentModelAccess.h"
#include "MRModelMergeControllerUIDelegate.h"
#include "Workouts/MRImportResult.h"

#include "Platform/AppKit/Document.h"

#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class HVExtendedArrayController;
class HVUndoManager;
class MRModelController;
class MRModelMergeController;
class MRRoute;
class MRSection;
class MRTrackController;
class MRWayPoint;
class MRWorkout;
class MapView;
class MyDocument;
class QMimeData;
class QObject;
class UXDispatchingAlertView;

namespace platform {
class Error;
class UndoManager;
}

// The route document's network and the ways it changes as a whole: the model controller with
// its way-point, section and route controllers, the active track controller, the undo manager
// (and the one a panel lends while it is open), the imports that bring elements in through the
// import merge, and the delete, duplicate and copy commands. The document makes it in init and
// keeps it for its life; the windows below the document reach it as their model interface.
//
// Main thread only.
class MRRouteDocumentModel : public MRDocumentModelAccess, public MRModelMergeControllerUIDelegate
{
public:
    // No way point in the network.
    bool emptyDocument() const;
    // Tracks can be placed: the network has coordinates, or it is empty.
    bool canImportXML() const;
    // canImportXML; when NO the assistance message "needsCalibratedMap" is shown.
    bool validateCanImportXML();
    bool canDownloadGeographicInformation() const;
    // Makes the undo manager, the array controllers and the model controller bound to them.
    explicit MRRouteDocumentModel(MyDocument &document);
    ~MRRouteDocumentModel() override;

    // ---- The network and its controllers ----

    const std::shared_ptr<MRModelController> &modelController() const { return _ibModelController; }
    std::shared_ptr<MRModelController> modelController() override { return _ibModelController; }
    const std::shared_ptr<HVExtendedArrayController> &wayPointsController() const override { return _ibWayPointsController; }
    const std::shared_ptr<HVExtendedArrayController> &sectionsController() const override { return _ibSectionsController; }
    const std::shared_ptr<HVExtendedArrayController> &routesController() const override { return _ibRoutesController; }
    // The points of the shown track and the selection on them.
    const std::shared_ptr<MRTrackController> &hiliteTrackController() const { return _ibActiveTrackController; }
    const std::shared_ptr<HVUndoManager> &hvUndoManager() const override { return _undoManager; }
    // The undo manager the Undo and Redo commands act on: the lent one, else the network's.
    platform::UndoManager *undoManager() const;
    // A panel may lend the document another undo manager while it is open (the diary browser
    // lends the activity store's, so that Undo acts on the diary); handing back the document's
    // own ends the loan.
    void setUndoManagerInUse(platform::UndoManager *manager) override;

    // ---- The selection the document remembers (written into the file) ----

    QString lastSelectedRouteIdentifier() const override { return _lastSelectedRouteIdentifier; }
    void setLastSelectedRouteIdentifier(const QString &identifier) override { _lastSelectedRouteIdentifier = identifier; }
    QString lastSelectedActivityIdentifier() const override { return _lastSelectedActivityIdentifier; }
    void setLastSelectedActivityIdentifier(const QString &identifier) override { _lastSelectedActivityIdentifier = identifier; }

    // ---- What the model interface asks of other parts of the document ----

    std::shared_ptr<MRRoute> activeSelectedRoute() const override;
    QList<std::shared_ptr<MRRouteCheckPoint>> localizedArrangedCheckPointsForRoute(const std::shared_ptr<MRRoute> &route,
                                                                                  bool compact) override;
    void setDefaultNamesForRoutes(const QList<std::shared_ptr<MRRoute>> &routes) override;
    bool isClosedOrCanceled() const override;

    // ---- Import commands (MRRouteDocumentModel.cpp) ----
    //
    // Files, kept data, pasted text and the import panes' results end in the network (through
    // the import merge), in the workout course import pane or in the workout import pane.

    // Pasted or dropped text larger than this is refused before it is parsed.
    static constexpr qsizetype MaximumPastedTextLength = qsizetype(32) * 1024 * 1024;

    // The menu command: an open sheet for the exchange files, then importURLs.
    void importFromFile(QObject *sender);
    bool importURLs(const QList<QUrl> &urls);
    // importFiles without a completion; always true (the files are opened later).
    virtual bool importFiles(const QList<QString> &paths);
    // Hands the files to the document controller with this document as the target of their
    // imports; the completion gets the documents the files went to and the first error.
    void importFiles(const QStringList &paths,
                     std::function<void(const QList<platform::DocumentPtr> &, const platform::Error *)> completionHandler);
    // Imports the file by its type (one of the type constants); true when an import was started,
    // otherwise false with the error.
    bool performImportFile(const QString &path, const QString &typeName, platform::Error *error) override;
    // Asks once whether GPX tracks are activities or routes; files arriving while the question
    // is open wait for the same answer.
    void importGPXFileWithUserTypeSelection(const QString &path);
    const std::shared_ptr<UXDispatchingAlertView> &importFilesAsTypeAlert() const { return _importFilesAsTypeAlert; }
    const QStringList &importFilesAsTypeCollection() const { return _importFilesAsTypeCollection; }
    // The question how to import a track waits on the document's window, and goes with it.
    void disposeImportFilesAsTypeAlert();
    // Reads a workout file (Polar HRM or the workout-log text export) into the workout import.
    virtual void importWorkoutFromURL(const QUrl &url, const QString &typeName);
    // Converts and imports data of an exchange type.
    bool importElementsFromData(const QByteArray &data, const QString &typeName) override;
    // Imports or merges converted elements into the network; whether anything was imported.
    virtual bool importElementsFromImportDict(const MRImportResult &importDict);
    // Dropped files, or pasted network GPX merged into the network.
    bool importFromPasteboard(const QMimeData *pasteboard, platform::Error *error);
    // While the diary browser shows, tracks are activities; while the routes browser shows,
    // routes. Neither may show.
    bool shouldImportTracksAsActivities() const;
    bool shouldImportTracksAsRoutes() const;
    bool openImportWorkoutCoursePane(const MRImportResult &importDict);
    bool openImportWorkoutsPane(const QList<std::shared_ptr<MRWorkout>> &workouts);
    // Each workout becomes an entry of the active sport diary; the last entry is shown.
    bool importDiaryEntriesWithWorkouts(const QList<std::shared_ptr<MRWorkout>> &workouts);
    // The menu command: the workout course import pane when a data source has GPS data, else
    // the Garmin device folders.
    void importWorkoutsWithDeviceSync(QObject *sender);

    // ---- Import merge (MRRouteDocumentModel+Merge.cpp) ----
    //
    // Imported way points, sections and routes enter the network here. The merge option: 0
    // nothing, 1 routes merged without the repeated passes, 2 full merge, 3 full merge and a
    // split at lap ends, 4 and others add only. True when anything was merged (also for
    // option 0).
    bool importAndMergeElementsWithDict(const MRImportResult &importDict, unsigned long mergeOptions) override;
    // The merge controller's progress report: pending events other than user input are served,
    // at most once every ImportMergeEventInterval milliseconds.
    static constexpr qint64 ImportMergeEventInterval = 25;
    void modelMergeController(MRModelMergeController *controller, const QString &processingTask) override;
    // An import merge is running: closing and quitting wait for its end.
    bool isDuringImportMerge() const { return _importMergeDepth > 0; }
    // Work that a running import merge holds back (a close, a quit) runs once it is over.
    void performAfterImportMerge(std::function<void()> work);

    // ---- Delete, duplicate and copy commands (MRRouteDocumentModel+Delete.cpp) ----
    //
    // A section that a route uses cannot simply vanish: the route takes a detour, or it is
    // deleted, or it is deleted with the section after the user agrees.

    // What the cascade question asks to delete, handed to its confirmation; empty lists are
    // not part of it.
    struct DeleteCascade
    {
        QList<std::shared_ptr<MRRoute>> routes;
        QList<std::shared_ptr<MRSection>> sections;
        QList<std::shared_ptr<MRWayPoint>> wayPoints;

        bool isEmpty() const { return routes.isEmpty() && sections.isEmpty() && wayPoints.isEmpty(); }
    };
    // The element of the detour question (a section or a way point) and the route using it.
    struct DeleteElement
    {
        std::shared_ptr<MRSection> section;
        std::shared_ptr<MRWayPoint> wayPoint;
        std::shared_ptr<MRRoute> route;
    };
    // Answers of the detour question.
    static constexpr int DeleteElementDetourReturnCode = 1000;
    static constexpr int DeleteElementRouteReturnCode = 1002;

    // The window's Delete command ("delete:", a keyword in C++): the routes browser's or the
    // diary browser's selection when one of them shows, else the map's.
    void deleteCommand(QObject *sender);
    // The map view hands back the deletion of its selected way point or section.
    void handleDeleteSelection(MapView *mapView);
    void deleteSelectedObjectsWithCascade();
    void confirmedDeleteObjects(const DeleteCascade &cascade);
    void askDeleteElementFromRoutes(const DeleteElement &element);
    void confirmedDeleteElementFromRoutes(const DeleteElement &element, int returnCode);
    // Joins the two sections at the selected route check point's way point.
    void deleteRouteCheckPoint(QObject *sender);
    // A copy of the active selected route, added to the network and selected.
    void duplicate(QObject *sender);
    // The copy, named after the route and added to the network undoably; nullptr for none.
    std::shared_ptr<MRRoute> duplicateRoute(const std::shared_ptr<MRRoute> &route);
    // The selected part of the shown track as GPX text, else the map's copy.
    void copy(QObject *sender);

protected:
    // Feature use of the imports and merges, counted in the shared usage statistic.
    virtual void addUsageCountForCategory(const QString &category);
    // The one-button alert of the key, with the texts of the document window's strings table.
    virtual void runAlertForKey(const QString &key);
    // Tells the user how many way points of an import were left out for lying outside the
    // coordinate ranges; nothing for none.
    virtual void reportRefusedWayPoints(qsizetype count);

    MyDocument &_document;

private:
    // Sends converted elements to the diary's panes or merges them into the network, as the
    // side pane that shows decides.
    bool placeImportedElements(const MRImportResult &importDict);

    std::shared_ptr<MRModelController> _ibModelController;
    std::shared_ptr<HVExtendedArrayController> _ibWayPointsController;
    std::shared_ptr<HVExtendedArrayController> _ibSectionsController;
    std::shared_ptr<HVExtendedArrayController> _ibRoutesController;
    std::shared_ptr<MRTrackController> _ibActiveTrackController;
    std::shared_ptr<HVUndoManager> _undoManager;
    // The undo manager lent by a panel, in place of _undoManager; none when nothing is lent.
    std::optional<platform::UndoManager *> _undoManagerInUse;

    std::shared_ptr<UXDispatchingAlertView> _importFilesAsTypeAlert;
    QStringList _importFilesAsTypeCollection;
    // import merge
    long _importMergeDepth = 0;
    QElapsedTimer _importMergeEventTimer;
    QList<std::function<void()>> _workAfterImportMerge;

    // selection
    QString _lastSelectedRouteIdentifier;
    QString _lastSelectedActivityIdentifier;
};
