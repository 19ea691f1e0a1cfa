#pragma once

#include "HVDocument.h"
#include "MRDocumentServices.h"
#include "MRDocumentMapDisplay.h"
#include "MRDocumentMessaging.h"
#include "MRDocumentModelAccess.h"
#include "MRDocumentPanelHost.h"
#include "MRDocumentWindowSetup.h"
#include "MRRouteDocumentInterfaces.h"
#include "SidePanels/MapExportController.h"
#include "GeoViewPackage/MapViewModelMutationDelegate.h"
#include "GeoViewPackage/MapViewUserDelegate.h"
#include "MRDocumentTypes.h"
#include "Workouts/MRImportResult.h"
#include "MRProgressIndicating.h"
#include "MRModelMergeControllerUIDelegate.h"
#include "HVWindowControllerDelegate.h"
#include "SidePanels/MREditorPaneHost.h"

#include "GeoUtils.h"
#include "Platform/AppKit/ArrayController.h"
#include "Platform/AppKit/UserInterfaceValidations.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Error.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QImage>
#include <QStringList>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QSizeF>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <exception>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>

class ASActivity;
class HVBackgroundView;
class HVButtonArray;
class HVExtendedArrayController;
class HVKeyValueObserver;
class HVUndoManager;
class HVUserDefaultsObserver;
class LocalizedDistanceFormatter;
class LocalizedLengthFormatter;
class LocalizedLengthTransformer;
class MRDocumentPanelHost;
class MRDocumentTestCases;
class MRDocumentWindowSetup;
class UXDispatchingAlertView;
// Controllers of the side panels and windows that the document owns once they are built.
class DocumentSourceController;
class DocumentStackedPaneController;
class MRPanelController;
class MRSwitchPanelController;
class MRPanelEditorController;
class MRRouteItemBrowser;
class DiaryWindowController;
class LocationsBrowserController;
class MapSettingsPanelController;
class MRLayoutRoutePanelController;
class RouteCourseImportController;
class RouteEditorSwitchPane;
class RouteExchangeSwitchPanel;
class RouteExportController;
class WorkoutCourseImportController;
class WorkoutImportController;
class QClipboard;
class QIcon;
class QPrintDialog;
class QRandomGenerator;
class QPrinter;
class QMenu;
class QSlider;
class QLineEdit;
class QLabel;
class MapView;
class MRPrintMapWait;
class MRModelController;
class MRRoute;
class MRRouteCheckPoint;
class MRSection;
class MRTrackController;
class MRTrackPoint;
class MRWorkout;
class MRWorkoutGraphViewControlling;
class MRWayPoint;
class MyDocumentWindow;
class QWidget;
class QObject;

namespace platform {
struct PrintInfo;
class ProgressSheet;
struct KeyValueChange;
class SegmentedControl;
class Toolbar;
class ToolbarDelegate;
class ToolbarItem;
struct Notification;
}

// The route document: one route network (way points, sections and routes) in one file of the
// type "Moravel Document" (extension "trail"), shown in one window with the map view.
//
// The file is a keyed archive whose root is a dictionary (see MyDocument+Archive.cpp). Reading
// keeps that dictionary until the window exists; updateDataRepresentation then checks and
// repairs it, fills the model controller and the map settings, and checks the loaded network
// again (MyDocument+Loading.cpp). Damaged networks are repaired, never refused; a file that
// is not a route document at all, or one of a newer version, is refused and left as it is.
//
// Main thread only.
class MyDocument : public HVDocument,
                   public MapExportDocument,
                   public MRProgressIndicating,
                   public MapViewUserDelegate,
                   public MapViewModelMutationDelegate,
                   public HVWindowControllerDelegate,
                   public MREditorPaneHost,
                   public platform::MenuItemValidation,
                   public platform::ToolbarItemValidation,
                   public platform::UserInterfaceValidations,
                   public MRModelMergeControllerUIDelegate,
                   public MRSelectionHistoryControllerDelegate,
                   public MRDocumentModelAccess,
                   public MRDocumentMessaging,
                   public MRDocumentMapDisplay,
                   public MRRouteDocumentInterfaceSource
{
public:
    // The class version, written as "version" into every file.
    static constexpr int ClassVersion = 14;
    // The identifier of the document's map view and the file key of its settings.
    static inline const QString MainDocumentMapViewIdentifier = QStringLiteral("MainDocumentMapView");

    // Keys of the file's root dictionary.
    static inline const QString VersionKey = QStringLiteral("version");
    static inline const QString WayPointsKey = QStringLiteral("wayPoints");
    static inline const QString SectionsKey = QStringLiteral("sections");
    static inline const QString RoutesKey = QStringLiteral("routes");
    static inline const QString LastSelectedRouteNameKey = QStringLiteral("lastSelectedRouteName");
    static inline const QString LastSelectedRouteIdentifierKey = QStringLiteral("lastSelectedRouteIdentifier");
    // Map settings of files written before the settings dictionary existed; only read.
    static inline const QString MapsSnapToGridKey = QStringLiteral("MapView SnapMapsToGrid");
    static inline const QString MapsBrightnessKey = QStringLiteral("MapView MapsBrightness");
    static inline const QString BackgroundHiliteKey = QStringLiteral("MapView backgroundHilite");
    static inline const QString SectionLabelDisplayTypeKey = QStringLiteral("MapView SectionLabelDisplayType");

    // User defaults written and read by the document.
    static inline const QString LastDocumentVersionSavedDefault = QStringLiteral("MRLastDocumentVersionSaved");
    static inline const QString PathToLastOpenedDocumentDefault = QStringLiteral("MRPathToLastOpenedDocument");
    static inline const QString SectionUseAltitudeFilterDefault = QStringLiteral("MRSectionUseAltitudeFilter");
    static inline const QString MapScaleToFitSelectedRouteDefault = QStringLiteral("MRMapScaleToFitSelectedRoute");
    static inline const QString MapShowContourQualityDefault = QStringLiteral("MRMapShowContourQuality");
    static inline const QString MapDownloadQualityDefault = QStringLiteral("MRMapDownloadQuality");

    // Error codes of the document's read failures, in Error::CocoaDomain as the platform
    // numbers them.
    static constexpr qint64 FileReadCorruptFileError = 259;
    static constexpr qint64 FileReadUnknownError = 256;
    static constexpr qint64 FileReadTooLargeError = 263;
    static constexpr qint64 FileWriteUnknownError = 512;
    // A refusal the user has already been told about in an alert: callers show nothing more.
    static constexpr qint64 UserCancelledError = 3072;
    // The largest file the document reads; a larger one is refused before it is loaded.
    static constexpr qint64 MaximumFileSize = qint64(2) * 1024 * 1024 * 1024 - 1;

    static constexpr platform::DocumentChangeType ChangeDone = platform::DocumentChangeType::ChangeDone;
    static constexpr platform::DocumentChangeType ChangeCleared = platform::DocumentChangeType::ChangeCleared;

    // A document as the document controller makes one: init's steps have run.
    static std::shared_ptr<MyDocument> create();
    MyDocument();
    ~MyDocument() override;

    // Lets go of the model, the controllers and the observers; the closing path runs when
    // `close` has started.
    void dispose() override;
    // The objects that answer the narrow interfaces windows below the document use.
    MRRouteDocumentInterfaces routeDocumentInterfaces() override;

    // ---- Parts of the document ----

    // The side panels of the window's left column, and what the windows below ask of the window.
    MRDocumentPanelHost &panelHost() const;

    // The window's making, its views' set-up, bindings and change reactions.
    MRDocumentWindowSetup &windowSetup() const;

private:
    // The window set-up wires the document's own views and observations.
    friend class MRDocumentWindowSetup;

public:

    // ---- Accessors ----

    // The document of the application's main window, or nil.
    static std::shared_ptr<MyDocument> mainDocument();
    QWidget *documentWindow() const { return _ibDocumentWindow; }
    void setDocumentWindow(QWidget *window) { _ibDocumentWindow = window; }
    QString windowNibName() const override { return QStringLiteral("MyDocument"); }
    const std::shared_ptr<HVExtendedArrayController> &wayPointsController() const override { return _ibWayPointsController; }
    const std::shared_ptr<HVExtendedArrayController> &sectionsController() const override { return _ibSectionsController; }
    const std::shared_ptr<HVExtendedArrayController> &routesController() const override { return _ibRoutesController; }
    const std::shared_ptr<MRModelController> &modelController() const { return _ibModelController; }
    std::shared_ptr<MRModelController> modelController() override { return _ibModelController; }
    const std::shared_ptr<MRTrackController> &hiliteTrackController() const override { return _ibActiveTrackController; }
    MapView *mapView() const override;
    // The window set-up hands the document its map view, with the identifier already set.
    void setMapView(MapView *mapView);
    MapView *mainMapView() override;
    // The route the track editor shows; until it exists, the active selected route.
    std::shared_ptr<MRRoute> activeRouteFromTrackContainer() override;
    // The application object's delegate.
    static std::shared_ptr<platform::Object> appController();
    const std::shared_ptr<HVUndoManager> &hvUndoManager() const override { return _undoManager; }
    // The Undo and Redo commands and the application's exception handling reach the network's
    // undo manager through the document.
    platform::UndoManager *undoManager() override;
    // A panel may lend the document another undo manager while it is open (the diary browser
    // lends the activity store's, so that Undo acts on the diary); handing back the document's
    // own ends the loan.
    void setUndoManagerInUse(platform::UndoManager *manager) override;
    const std::shared_ptr<platform::ArrayController> &mapsController() const { return _mapsController; }
    const std::shared_ptr<platform::Object> &dropboxSyncCoordinator() const { return _dropboxSyncCoordinator; }
    const std::shared_ptr<UXDispatchingAlertView> &currentDocumentWindowAlert() const
    {
        return _currentDocumentWindowAlert;
    }


    platform::Date lastSaveDate() const { return _lastSaveDate; }
    void setLastSaveDate(const platform::Date &date) { _lastSaveDate = date; }
    QString lastSelectedRouteIdentifier() const override { return _lastSelectedRouteIdentifier; }
    void setLastSelectedRouteIdentifier(const QString &identifier) override { _lastSelectedRouteIdentifier = identifier; }
    QString lastSelectedActivityIdentifier() const override { return _lastSelectedActivityIdentifier; }
    void setLastSelectedActivityIdentifier(const QString &identifier) override { _lastSelectedActivityIdentifier = identifier; }
    bool showCompactRouteDescription() const { return _showCompactRouteDescription; }
    void setShowCompactRouteDescription(bool compact) { _showCompactRouteDescription = compact; }
    unsigned long selectedTool() const { return _selectedTool; }

    void setDefaultNamesForRoutes(const QList<std::shared_ptr<MRRoute>> &routes) override;
    // Imported way points, sections and routes enter the network here (MyDocument+Merge.cpp).
    // The merge option: 0 nothing, 1 routes merged without the repeated passes, 2 full merge,
    // 3 full merge and a split at lap ends, 4 and others add only. True when anything was
    // merged (also for option 0).
    virtual bool importAndMergeElementsWithDict(const MRImportResult &importDict, unsigned long mergeOptions) override;

    // ---- State ----

    // Asks the way-point, section and route controllers, in this order and all three, to
    // commit their pending edits; YES when all three did.
    bool commitEditing();
    // No way point in the network.
    bool emptyDocument() const;
    bool isBeingOpened() const { return _duringDocumentOpenStack > 0; }
    bool isClosed() const { return _isDocumentClosed || platform::Document::isClosed(); }
    bool isClosedOrCanceled() const override { return _isDocumentClosed || _duringDocumentClose; }
    bool canImportXML() const;
    // canImportXML; when NO the assistance message "needsCalibratedMap" is shown.
    bool validateCanImportXML();
    bool canDownloadGeographicInformation() const { return canImportXML() && !emptyDocument(); }

    // The change count. The document ignores done changes while it is being opened or once it
    // is closed; baseUpdateChangeCount is the plain count, which the archive repair uses to
    // mark the document as changed during opening.
    void updateChangeCount(platform::DocumentChangeType change) override;
    void baseUpdateChangeCount(platform::DocumentChangeType change);

    // ---- Commands and reactions ----

    // Hands the files to the document controller with this document as the target of their
    // imports; the completion gets the documents the files went to and the first error.
    void importFiles(const QStringList &paths,
                     std::function<void(const QList<platform::DocumentPtr> &, const platform::Error *)> completionHandler);
    void resetMapDisplayLocation();
    void reloadBackgroundMaps();
    // The map-quality menu shows the sources that can show tiles, the map in use checked.
    virtual void updateCheckedMapSource();
    void mapViewZoomOrCenterChanged();
    // Follows changes of the user defaults, made on any thread, on the main thread (one
    // registration however often it is called).
    void observeUserDefaults();
    void userDefaultsDidChange();
    void performUserDefaultsDidChange();
    void reloadBitmapsFromStore() {}
    void fetchBitmapsFromStore() override {}

    // ---- File (MyDocument+Archive.cpp) ----

    // Reads the file into memory (refusing a file larger than MaximumFileSize) and hands it to
    // readFromData; a failure's error names the file.
    bool readFromURL(const QUrl &url, const QString &typeName, platform::Error *error) override;
    bool readFromData(const QByteArray &data, const QString &typeName, platform::Error *error) override;
    // The file data of the native type; nothing for another type (no error) or when the model
    // cannot be archived (error set).
    std::optional<QByteArray> dataOfType(const QString &typeName, platform::Error *error) override;
    // Writes the native type atomically to the URL; NO for another type.
    bool writeToURL(const QUrl &url, const QString &typeName, platform::Error *error) override;
    bool autosavesInPlace() const override { return true; }

    // Kept for an import that runs when the window has been loaded.
    void setXMLImportData(const QByteArray &data, const QString &typeName);
    QByteArray importDocumentData() const { return _importDocumentData; }
    QString importDocumentType() const { return _importDocumentType; }
    void performHandleImportData();
    // Converts and imports data of an exchange type; the import commands implement it.
    bool importElementsFromData(const QByteArray &data, const QString &typeName) override;
    // Reads a workout file (Polar HRM or the workout-log text export) into the workout import;
    // the import commands implement it.
    virtual void importWorkoutFromURL(const QUrl &url, const QString &typeName);
    // Imports the file by its type (one of the type constants); true when an import was started,
    // otherwise false with the error. The import commands implement it: until then every file
    // fails with an error naming it, so that nothing reports an import that did not happen.
    virtual bool performImportFile(const QString &path, const QString &typeName, platform::Error *error) override;
    // Imports or merges converted elements into the network; whether anything was imported.
    virtual bool importElementsFromImportDict(const MRImportResult &importDict);

    // The root dictionary of the file being read, until it has been applied.
    const std::optional<QVariantMap> &archiveDict() const { return _archiveDict; }
    // The "version" of the last file read (0 for a file without one).
    long archiveVersion() const { return _archiveVersion; }

    // ---- Loading (MyDocument+Loading.cpp) ----

    void updateDataRepresentation();
    bool checkIntegrityOfArchive();
    void checkIntegrityOfModel();
    void releaseDataRepresentation();
    // The report lines of the last archive check.
    const QString &integrityReport() const { return _integrityReport; }

    // A position that counts as invalid in both checks: the missing-point sentinel, a latitude
    // or longitude of exactly 0, or one that is not a number.
    static bool isInvalidWayPointPosition(const GeoPoint &position);

    // ---- Editing ----

    // Commits the pending edits of one of the document's array controllers.
    virtual bool commitEditingOfController(const std::shared_ptr<HVExtendedArrayController> &controller);

    // ---- Assistance messages, alerts and errors (MyDocument+Messages.cpp) ----
    //
    // How the document speaks to the user: assistance messages explain refused or impossible
    // actions (title and text from the strings table "HelpStrings", the text under the key
    // followed by "Detail"), simple alerts, exceptions, errors and the progress of map downloads.
    // Every alert is window-modal on the document window and returns at once.

    // Message keys shown at least once, so that a message asked for "not always" comes once.
    static inline const QString KnownAssistanceMessagesDefault = QStringLiteral("MRKnownAssistanceMessages");
    // User-information key of an error that callers want shown as an expected condition.
    static inline const QString ShouldNotReportErrorKey = QStringLiteral("shouldNotReportError");

    // Shows the assistance message always.
    virtual void showAssistanceMessage(const QString &key) override;
    // Without alwaysShow, a message shown before (knowsAssistanceMessage) is not shown again.
    void showAssistanceMessage(const QString &key, bool alwaysShow) override;
    // Whether the key was shown before; records it (and writes the user defaults at once) when not.
    bool knowsAssistanceMessage(const QString &key);
    // The end of an assistance alert: it is no longer the window's current alert.
    void assistanceMessageConfirmed(const std::shared_ptr<UXDispatchingAlertView> &alert, int returnCode);
    // The help topic of a message key ("noSectionsForRoute" → "tracks"), or a null string.
    QString helpKeyForMessage(const QString &key) const;
    // Hands the sender to the application delegate's "showHelpForHelpButton:", which opens the
    // topic of the sender's tag.
    void showHelpForHelpButton(QObject *sender);
    // Title the main bundle's text of the key, message that of the key followed by "Detail".
    virtual void showAlertWithMessage(const QString &key);
    // Shows the exception in an alert; clears the document's and the model's undo stacks first,
    // since the exception may have left them pointing at a half-changed network.
    void showAlertWithException(std::exception_ptr exception) override;
    // The application's common error alert.
    void showAlertWithErrorMessage(const QString &message) override;
    // An alert with one button on the document window.
    virtual void runModalAlert(const QString &title, const QString &message, const QString &button);
    // Every error is presented on the document window; only the platform's "user cancelled"
    // error, which the user caused and has seen, shows nothing. The answer is NO unless the
    // presentation recovered from the error.
    bool presentError(const platform::Error &error) override;
    bool presentError_v5(const platform::Error &error);
    // NO for the expected conditions (cancelled diary operations, time-outs, unavailable
    // services, routing and local-network problems, errors marked "shouldNotReportError"),
    // YES for errors that deserve a report.
    bool shouldSubmitReportForError(const platform::Error &error) const;
    // The alert telling that the download of the resource named by the key has completed.
    void completedURLResourceLoading(const QString &key);
    // Brings the download progress panel to the front: an indeterminate indicator for nothing
    // loaded of one resource, "c of n" once something has been loaded.
    void setCompletedURLResourceLoading(unsigned long completed, unsigned long total);
    platform::ProgressSheet *progressPanel() const;

    // ---- Status line and progress (MyDocument+Status.cpp) ----
    //
    // The line under the map: an icon and a text describing the selection, the route being laid
    // out, a hint or a warning of the map view. A more important text stays for
    // StatusPriorityInterval seconds against less important ones.

    // The states are MRDocumentMessaging::StatusState.
    static constexpr double StatusPriorityInterval = 5.0;

    // The window set-up hands the document the views of its status line.
    QLabel *statusTextField() const;
    void setStatusTextField(QLabel *textField);
    QLabel *statusImageView() const;
    void setStatusImageView(QLabel *imageView);
    unsigned long lastStatusState() const { return _lastStatusState; }

    // A null text clears the line whatever was shown; otherwise a text less important than the
    // one shown within the last StatusPriorityInterval seconds waits until that time is over, and
    // shows then unless another text came meanwhile. While a warning of the
    // map view is held (until the user's next press of a key or a mouse button), only another
    // warning replaces it.
    void setStatusText(const QString &text, unsigned long state) override;
    bool isHoldingWarning() const { return _warningHeld; }
    // The text for the current selection (or the route being laid out).
    void updateStatusText() override;
    void setStatusTextForWayPoint(const std::shared_ptr<MRWayPoint> &wayPoint);
    // Nothing for no section.
    void setStatusTextForSection(const std::shared_ptr<MRSection> &section);
    void setStatusTextForRoute(const std::shared_ptr<MRRoute> &route);
    void setStatusTextForRouteCheckPoint(const std::shared_ptr<MRRouteCheckPoint> &checkPoint);
    void setStatusTextForActivity(const std::shared_ptr<ASActivity> &activity);
    // The format filled with the route's name, distance text and minutes; null for no route.
    QString stringWithFormat(const QString &format, const std::shared_ptr<MRRoute> &route);
    // The format filled with the activity's title, distance text and minutes; null for none.
    QString stringWithFormat(const QString &format, const std::shared_ptr<ASActivity> &activity);
    // The state of the route being laid out (or none).
    void showStatusMessageForRoute(const std::shared_ptr<MRRoute> &route) override;
    void controllerDidChangeInteractiveLookupRoute(QObject *sender);
    // The line's distances again, in the units the user now chose; only a text about the
    // selection or the route being laid out names one.
    void updateStatusTextForUnits();
    // Shows the text the priority rule held back, if it is still the newest; performed on the
    // main run loop under this selector.
    void showPendingStatusText();
    static inline const QString PendingStatusTextSelector = QStringLiteral("showPendingStatusText");
    // The text of showStatusMessageForRoute, leaving the document's change count alone.
    void showLayoutStatusForRoute(const std::shared_ptr<MRRoute> &route);
    void layoutRouteCannotAddWayPoint(QObject *sender);
    // The map view's messages: a warning (caution) or a hint (next step) under a key; a null key
    // clears the line. removeWarningStatusMessage takes back the last one shown.
    void showWarningStatusMessage(const QString &key) override;
    void showAssistanceStatusMessage(const QString &key) override;
    void removeWarningStatusMessage(const QString &key) override;
    // Ends the hold of a shown warning, so that the next text replaces it.
    void releaseWarningHold();
    void endWarningHold();
    // The progress sheet on the document window: shown with an indeterminate indicator and the
    // key's text, or ended, the key's text then going to the status line as completed.
    void showProgressIndication(bool show, const QString &statusKey) override;
    platform::ProgressSheet *progressIndicatorWindow() const;

    QString localizedDistanceForFloat(double metres);
    QString localizedHeightForFloat(double metres);
    // The long text of a turn sign ("R" → "right").
    QString longStringForDirection(const QString &key) const;
    // The name, or the localized "noName" for a null or empty name.
    QString defaultStringForName(const QString &name);
    // One check point as an English sentence of the route's turn-by-turn description.
    QString longStringForCheckPointDescription(const std::shared_ptr<MRRouteCheckPoint> &checkPoint);


    // ---- Side panels (MRDocumentPanelHost) ----

    // The message when no location is known; the current-location command shows it.
    static inline const QString CurrentLocationUnknownMessageKey = QStringLiteral("currentLocationUnknown");

    // The editor panels' delegate is the document: their close reports and the panes they show
    // go to the panel host.
    void windowControllerWillClose(HVWindowController *controller) override;
    void windowControllerDidClose(HVWindowController *controller) override;
    void showEditorPane(QWidget *view) override;

    bool canCloseActivePanelController(); // forwards to panelHost(): callers still in other seams
    bool installEditorPanelController(const std::shared_ptr<MRPanelEditorController> &panel); // forwards to panelHost(): callers still in other seams
    void willOpenPanelController(const std::shared_ptr<MRPanelController> &panel); // forwards to panelHost(): callers still in other seams
    void didOpenPanelController(const std::shared_ptr<MRPanelController> &panel); // forwards to panelHost(): callers still in other seams
    void showMapModelMergePanelController(QObject *sender); // forwards to panelHost(): callers still in other seams
    void showRoutesBrowser(QObject *sender); // forwards to panelHost(): callers still in other seams
    void showActivitiesBrowser(QObject *sender); // forwards to panelHost(): callers still in other seams
    void showActivityInBrowser(const std::shared_ptr<ASActivity> &activity); // forwards to panelHost(): callers still in other seams
    void showPersonalPreferences(QObject *sender); // forwards to panelHost(): callers still in other seams
    void showLocationsBrowser(QObject *sender); // forwards to panelHost(): callers still in other seams
    void showCourseImportExportPane(QObject *sender); // forwards to panelHost(): callers still in other seams
    void showBonjourRouteExchangePane(QObject *sender); // forwards to panelHost(): callers still in other seams
    std::shared_ptr<WorkoutImportController> showImportWorkoutWithMergePaneWithFilePath(const QString &path); // forwards to panelHost(): callers still in other seams
    std::shared_ptr<WorkoutCourseImportController> showImportWorkoutCoursePaneWithFilePath(const QString &path); // forwards to panelHost(): callers still in other seams
    std::shared_ptr<WorkoutCourseImportController> showImportWorkoutCoursePaneWithImportDict(const MRImportResult &importDict); // forwards to panelHost(): callers still in other seams
    std::shared_ptr<RouteCourseImportController> showImportRouteCoursePaneWithFilePath(const QString &path); // forwards to panelHost(): callers still in other seams
    void showExportRoutesPane(unsigned long mode); // forwards to panelHost(): callers still in other seams
    void showDocumentSettings(QObject *sender); // forwards to panelHost(): callers still in other seams
    void showInfoPane(QObject *sender); // forwards to panelHost(): callers still in other seams
    std::shared_ptr<MRRouteItemBrowser> activeWorkoutImportController() const; // forwards to panelHost(): callers still in other seams
    std::shared_ptr<WorkoutCourseImportController> installImportWorkoutsCourseImportController(const std::shared_ptr<WorkoutCourseImportController> &controller); // forwards to panelHost(): callers still in other seams

    // ---- Exporting files and helper programs (MyDocument+Export.cpp) ----

    // Proposes the name (every "." made "_", the type as extension) in a save sheet on the
    // document window that allows only that type; on confirmation writes the data atomically
    // and presents a failed write. The completion runs when the sheet ends, saved or not.
    void exportWithSaveFileName(const QString &name, const QByteArray &data, const QString &type,
                                const std::function<void()> &completion);

    // -- export commands, the pasteboard and default names (MyDocument+Export.cpp) --

    // The name a save sheet proposes: every ".", "/", NUL and control character of the base name
    // made "_" (names come from imported files), then the type as extension.
    static QString proposedExportFileName(const QString &baseName, const QString &type);
    // The active route as a GPX route ("rte") or as KML (MRKMLDocumentType); "noSelection"
    // when there is none.
    void exportRouteAsType(const QString &type);
    // A sender tag other than 0 writes the route as GPX; tag 0 opens the route export pane.
    void exportRouteAsGPX(QObject *sender);
    void exportRouteAsKML(QObject *sender);
    // The routes browser: the export pane set to TCX; the diary browser: its selected activity.
    void exportRouteAsTCX(QObject *sender);
    void exportActivityAsTCX(const std::shared_ptr<ASActivity> &activity);
    void exportWayPointsAsGPX(QObject *sender);
    // The active route's map; the name is used as it is, since the writer adds nothing to it.
    void exportRouteAsPDF(QObject *sender);
    void exportRouteCheckpointsAsText(QObject *sender);
    // The head line and one tab-separated line per check point; null for no route.
    QString checkPointListForRoute(const std::shared_ptr<MRRoute> &route);
    void sendGPXToGPSUnit(QObject *sender);
    // Way points, tracks, sections and routes as "<gpx>...</gpx>" plain text; NO, leaving the
    // pasteboard alone, when none of them gives any GPX.
    bool exportObject(const std::shared_ptr<platform::Object> &object, QClipboard *pasteboard) override;
    bool exportObjects(const QList<std::shared_ptr<platform::Object>> &objects, QClipboard *pasteboard) override;
    void setDefaultNamesForWorkouts(const QList<std::shared_ptr<MRWorkout>> &workouts);
    // Tells the user that the helper program is missing: "missingGPXImportHelper" filled with the
    // name, with the buttons "load" and "cancel". The detail says how to get going again, and so
    // names the setting this use reads (one of the detail keys below).
    virtual void warnUserForMissingHelperApplication(const QString &applicationName, const QString &detailKey) override;
    // The program that reads GPS units, chosen in the Sync preferences.
    static inline const QString MissingGPSUnitHelperDetailKey = QStringLiteral("missingGPSUnitHelperDetail");
    // A program no setting names (Google Earth is found where it installs itself).
    static inline const QString MissingHelperDetailKey = QStringLiteral("missingHelperApplicationDetail");
    void windowDidClose(QObject *sender) { Q_UNUSED(sender); }

    // ---- Selection and route commands (MyDocument+Selection.cpp) ----

    // The last selected way point or section of its array controller.
    std::shared_ptr<MRWayPoint> selectedWayPoint() const;
    std::shared_ptr<MRSection> selectedSection() const;
    // The map selects the first way point whose name begins with the prefix and shows it.
    void selectWayPointWithNameBeginningWith(const QString &prefix);
    // The first section whose comment begins with the prefix becomes the selected section.
    std::shared_ptr<MRSection> selectSectionWithCommentBeginningWith(const QString &prefix);
    // A way point is selected on the map; a track point is marked on the section it lies on.
    void selectTrackPoint(const std::shared_ptr<MRTrackPoint> &trackPoint) override;
    // A section is selected, and its multi-use flag is not holding up a route that uses it.
    bool canChangeMultiuseOfSelectedSection() const;
    // The routes controller's selection becomes the route alone (nullptr: none).
    void setSelectedRoute(const std::shared_ptr<MRRoute> &route);
    // The document's preview route, else the routes browser's selected route.
    std::shared_ptr<MRRoute> activeSelectedRoute() const override;
    // The routes browser's selected check point.
    std::shared_ptr<MRRouteCheckPoint> selectedRouteCheckPoint() const;
    bool inInteractiveAdjustRouteMode() const { return _inInteractiveAdjustRouteMode; }
    void setInInteractiveAdjustRouteMode(bool adjust) { _inInteractiveAdjustRouteMode = adjust; }
    // The map lays out a route and an adjustment is marked.
    bool isInInteractiveAdjustRouteMode() const;
    // The route layout panel or the route editor pane is open.
    bool isInInteractiveLookupRouteMode() const;
    bool layoutRouteDebugMode() const { return _layoutRouteDebugMode; }
    // The status line describes the active route, and its points are read again.
    void updateForSelectedRoute();
    // The route layout panel changes the active route.
    void editRoute(QObject *sender);
    void duplicateAndEditRoute(QObject *sender);
    // Switches the route layout's debug mode; a checkable sender shows the new state.
    void lookupRouteDebugMode(QObject *sender);
    // Enters a run of the active route into the diary and shows the entry.
    void addRunLogEntry(QObject *sender);
    // The map view's notifications and its drag report.
    void wayPointDoubleClicked(const platform::Notification &notification);
    void sectionDoubleClicked(const platform::Notification &notification);
    void routesChanged(const platform::Notification &notification);
    void routeAdded(const platform::Notification &notification);
    void mapViewDraggedWayPoint(MapView *mapView, const std::shared_ptr<MRWayPoint> &wayPoint,
                                const std::shared_ptr<MRWayPoint> &toWayPoint, bool didEnd) override;
    // The shared diary window, and whether it shows.
    std::shared_ptr<DiaryWindowController> runLogController() const;
    bool runLogIsVisible() const;

    // ---- Preview route and active track container (MyDocument+PreviewRoute.cpp) ----

    // The key under which the points of the active track container are announced.
    static inline const QString ArrangedRoutePointsForActiveRouteKey =
        QStringLiteral("arrangedRoutePointsForActiveRoute");
    // A route narrower or lower than this on screen is zoomed to fit rather than scrolled to.
    static constexpr double ZoomToFitRouteScreenSize = 100.0;

    // The route the map draws highlighted; the document keeps it only through its observer.
    std::shared_ptr<MRRoute> previewRoute() const override;
    // Changes of the route's bounds come back as one update per burst, 0.1 s after the last.
    void setPreviewRoute(const std::shared_ptr<MRRoute> &route) override;
    // Sets it and, when it changed, zooms the map to fit it or scrolls it into view.
    void setPreviewRoute(const std::shared_ptr<MRRoute> &route, bool zoomToFit) override;
    bool shouldZoomToFitRoute(const std::shared_ptr<MRRoute> &route) const override;
    // The workout, route or section whose track the document shows; nullptr when none.
    std::shared_ptr<platform::Object> activeRoutePointsTrackContainer() const override;
    bool hasRoutePointsTrackContainer() const { return activeRoutePointsTrackContainer() != nullptr; }
    // The points of the active track container, read again on each call.
    const QList<std::shared_ptr<platform::Object>> &arrangedRoutePointsForActiveRoute();
    // Tells the observers of "arrangedRoutePointsForActiveRoute" that the points changed, and
    // gives them to the active track controller while the window's bindings stand, keeping the
    // track selection.
    void updateArrangedRoutePointsForActiveRoute();
    // The active track controller takes the points of the active track container (while the
    // window's bindings stand; a track of the same points keeps its content and selection).
    void updateActiveTrackControllerContent();
    // The same, deferred: a burst of requests gives one refresh.
    void delayedUpdateDisplayTrackFromActiveSource() override;
    // The active track container's route becomes the preview route.
    void updateDisplayTrackFromActiveSource() override;
    // A change of the preview route or of its bounds reaches the points, the status line and
    // the map view.
    void updateForSelectedDisplayRouteChange(bool force);
    // The diary browser's selected activity and its workout.
    std::shared_ptr<ASActivity> selectedActivity() const;
    std::shared_ptr<MRWorkout> selectedWorkout() const;
    void removeWorkoutForRoute(const std::shared_ptr<MRRoute> &route);
    // The map animates along the active route, or along the active track.
    void playbackRoute(QObject *sender);
    void playbackCourse(QObject *sender) override;
    // Joins sections at the way points of the active route (or selected section or way point)
    // where nothing else needs them.
    void removeRedundant(QObject *sender);


    // ---- Zoom commands and current location (MyDocument+Zoom.cpp) ----
    //
    // The map counts zoom levels up from the most detailed (a smaller level shows more); the
    // scale slider runs the other way, so that moving it right zooms in.

    // slider value = SliderZoomBase − map zoom level
    static constexpr double SliderZoomBase = 18;
    static constexpr long HikingDetailZoomLevel = 1;
    // Also what zoom to fit falls back to.
    static constexpr long NaturalSizeZoomLevel = 3;
    static constexpr long OverviewZoomLevel = 10;
    // The tag of the current-location button in the zoom bar.
    static constexpr int CurrentLocationButtonTag = 6;
    // The label colour the current-location button is tinted with while locating.
    static constexpr unsigned LocationTintLabelColorIndex = 1;
    static constexpr double LocationAccuracy = 600;
    static constexpr double LocationTimeout = 60;

    // The zoom bar under the map; the window set-up makes it.
    // The map view owns it; the document only points to it.
    HVButtonArray *buttonArray() const;
    void setButtonArray(HVButtonArray *buttonArray);

    // SliderZoomBase − the map's zoom level (the level counts as 0 without a map).
    double sliderZoomLevel() const;
    // The map's zoom level becomes SliderZoomBase − value, truncated toward zero.
    void setSliderZoomLevel(double value);
    // The slider shows sliderZoomLevel; a document without its slider fails an assertion.
    void updateSliderZoomLevel();
    // By the tag: 0 zoom in, 1 zoom out, 2 zoom to fit, 3 hiking detail, 4 natural size,
    // 5 overview size, 6 current location; other tags do nothing.
    void takeMapZoomActionFrom(int tag);
    // The zoom commands of the document window; each takes the control that sent it.
    void zoomToMinimum(QObject *sender);
    void zoomToMaximum(QObject *sender);
    virtual void zoomIn(QObject *sender);
    virtual void zoomOut(QObject *sender);
    // The selected sections, else the active route, else the natural size.
    virtual void zoomToFit(QObject *sender);
    virtual void zoomToHikingDetail(QObject *sender);
    virtual void zoomToNaturalSize(QObject *sender);
    virtual void zoomToOverviewSize(QObject *sender);
    // Centres the map on each location the shared user location reports; the current-location
    // button is tinted until the request ends. Without a user location nothing happens.
    virtual void zoomToCurrentLocation(QObject *sender);
    // The map does not rotate.
    void rotate(QObject *sender);
    // The current-location button's image for the normal state as first found, kept for the
    // life of the process; null before the first request.
    static QIcon locationButtonImage();

    // ---- Delete, duplicate and copy commands (MyDocument+Delete.cpp) ----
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
    void handleDeleteSelection(MapView *mapView) override;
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

    // ---- Track editing commands (MyDocument+TrackEditing.cpp) ----
    //
    // Edits of the points the track editor and the map show (the active track controller's
    // content): a route of the network changes through the model-mutation controller with undo,
    // a workout of an import panel is replaced by an edited copy through the panel's undo.

    // The tolerance (metres) of compressing the tracks of sections.
    static constexpr double TrackCompressionAccuracy = 10.0;
    static inline const QString CanNotModifySelectionMessageKey = QStringLiteral("canNotModifySelection");
    // The question before the altitudes of every way point of the network go.
    static inline const QString RemoveElevationOfNetworkMessageKey = QStringLiteral("removeElevationOfNetwork");

    // Thins the tracks of the selected sections and of the shown route's sections.
    void compressSelection(QObject *sender);
    // A track selection exists and a workout import panel or a selected route shows it.
    bool canRemoveFromActiveTrackController() const override;
    // A way point at each end of the selection, the network split there; a workout is split by
    // its panel.
    void splitAtSelectionFromActiveTrackController(QObject *sender) override;
    // The selection and everything between it and the nearer end of the track go.
    void trimSelectionFromActiveTrackController(QObject *sender) override;
    void removeSelectedTrackPointsFromActiveTrackController(QObject *sender);
    // Trims when the selection touches one end of the track, otherwise removes the points; then
    // selects one point next to where the selection was.
    void removeSelectionFromActiveTrackController(QObject *sender) override;
    // Sets the track selection, registering the way back with the document's undo manager.
    void undoableSetActiveTrackPointsControllerSelection(const platform::IndexList &selection,
                                                         const platform::IndexList &oldSelection);
    // The points whose altitude an elevation removal sets to 0: the track selection, else the
    // selected way point and section, else the shown route, else every way point of the network.
    QList<std::shared_ptr<MRTrackPoint>> affectedElevationTrackPoints();
    // Sets the altitude of the affected points to 0 as one undo step; asks first when that is
    // every way point of the network.
    void removeElevationForSelection(QObject *sender);
    void updateSelectedRouteForElevationChange(QObject *sender) override;
    // Sets the altitudes of the points (one value each) as one undo step.
    void undoableSetAltitudesOfTrackPoints(const QList<std::shared_ptr<MRTrackPoint>> &points,
                                           const QList<double> &altitudes);

    // ---- Menu and toolbar validation (MyDocument+Validation.cpp) ----
    //
    // One rule table decides the commands it knows for menu items, toolbar items and other
    // items alike; each kind of item adds its own rules for the rest. The rating, section label
    // and background map menus show check marks that follow the document.

    // YES when the table decides the action, with the decision in *result; NO (and, for the
    // route export actions, *result still set to hasRoutePointsTrackContainer) when it does not.
    bool validateAction(const QString &action, bool *result) const;
    bool validateMenuItem(QAction *item) override;
    bool validateToolbarItem(QObject *item) override;
    bool validateUserInterfaceItem(QObject *item) override;
    // Checks the item whose tag is the selected section's rating; none without a selected section.
    void updateRatingForMenu(QMenu *menu);
    // The selected section's rating becomes the sender's tag; the map then labels sections with
    // their ratings.
    void setSectionRating(QObject *sender);
    // The map labels sections by the item's tag; the item alone of its menu is checked.
    void setSectionLabelDisplay(QObject *sender);
    void updateSectionLabelDisplayTypeForMenuItem(QAction *item);
    void setBackgroundMapSource(QObject *sender);
    // Steps "MRMapDownloadQuality" to the next of the sources 1 to 5 that can show tiles, round
    // again after the last.
    void changeBackgroundMaps(QObject *sender);
    // The synchronise command's state: once the track network's cloud sync has its document.
    bool validateSynchronizeEnabled() const;

    // ---- Route check points (MyDocument+CheckPoints.cpp) ----
    //
    // A route's way points in route order with distance, time and turn, described in words for
    // the routes browser and the check-point list, and a small map of the selected one.

    // The key under which views observe the check-point image.
    static inline const QString CheckPointImageKey = QStringLiteral("checkPointImage");
    static constexpr double CheckPointImageWidth = 175;
    static constexpr double CheckPointImageHeight = 140;
    // Rendering a map is expensive: a burst of reads waits for one render.
    static constexpr double CheckPointImageDelay = 0.5;

    // The route's check points, each with its localized direction description; nil for no route.
    // A route without speed is given the preferences' default speed first.
    QList<std::shared_ptr<MRRouteCheckPoint>> localizedArrangedCheckPointsForRoute(const std::shared_ptr<MRRoute> &route,
                                                                                  bool compact) override;
    // The selected check point when it stands on the way point, else the active selected route's.
    std::shared_ptr<MRRouteCheckPoint> routeCheckPointForWayPoint(const std::shared_ptr<MRWayPoint> &wayPoint);
    std::shared_ptr<MRSection> followingRouteSectionForWayPoint(const std::shared_ptr<MRWayPoint> &wayPoint) override;
    // The check point's way point and following section become the selection.
    void setSelectionsForCheckPoint(const std::shared_ptr<MRRouteCheckPoint> &checkPoint);
    const std::shared_ptr<MRRouteCheckPoint> &lastSelectedRouteCheckPoint() const { return _lastSelectedRouteCheckPoint; }
    // A map of the selected check point, else the cover of the active route; null without one.
    virtual QImage routeCheckPointMapRepresentation(QSizeF size);
    // The cached image; when there is none, a render is queued and a null image answered.
    QImage checkPointImage();
    void deferredUpdateCheckPointImage();
    // Drops the cached image, so that its readers ask again.
    void updateCheckPointImage(QObject *sender);

    // ---- Window toolbar and map tools (MyDocument+Toolbar.cpp) ----

    // The tools of the map tool control: tools 0 to 4 are its segments; the track editor tool
    // opens the track editor window and gives way to the tool before it.
    enum Tool : unsigned long {
        SelectionTool = 0,
        HandTool = 1,
        ZoomTool = 2,
        PlaceWayPointsTool = 3,
        LayoutSectionsTool = 4,
        TrackEditorTool = 5,
    };
    // What an interaction mode without a tool maps to.
    static constexpr unsigned long NotFound = static_cast<unsigned long>(std::numeric_limits<long>::max());

    static inline const QString ToolbarIdentifier = QStringLiteral("My Document Toolbar Identifier");
    static inline const QString SelectedToolKey = QStringLiteral("selectedTool");
    static inline const QString SelectedToolWillChangeNotification =
        QStringLiteral("MRSelectedToolWillChangeNotification");

    static inline const QString ActivitiesToolbarItemIdentifier = QStringLiteral("MRActivitiesToolbarItemIdentifier");
    static inline const QString RoutesToolbarItemIdentifier = QStringLiteral("MRRoutesToolbarItemIdentifier");
    static inline const QString TracksToolbarItemIdentifier = QStringLiteral("MRTracksToolbarItemIdentifier");
    static inline const QString AthleteSettingsToolbarItemIdentifier =
        QStringLiteral("MRAthleteSettingsToolbarItemIdentifier");
    static inline const QString ImportWorkoutDataFromIphoneToolbarItemIdentifier =
        QStringLiteral("MRImportWorkoutDataFromIphoneToolbarItemIdentifier");
    static inline const QString ImportFromGPSToolbarItemIdentifier = QStringLiteral("MRImportFromGPSToolbarItemIdentifier");
    static inline const QString ExportToGPSToolbarItemIdentifier = QStringLiteral("MRExportToGPSToolbarItemIdentifier");
    static inline const QString RunLogToolbarItemIdentifier = QStringLiteral("MRRunLogToolbarItemIdentifier");
    static inline const QString TrainingPlanToolbarItemIdentifier = QStringLiteral("MRTrainingPlanToolbarItemIdentifier");
    static inline const QString RoutesNearbyToolbarItemIdentifier = QStringLiteral("MRRoutesNearbyToolbarItemIdentifier");
    static inline const QString LocationsToolbarItemIdentifier = QStringLiteral("MRLocationsToolbarItemIdentifier");
    static inline const QString WayPointSearchToolbarItemIdentifier =
        QStringLiteral("MRWayPointSearchToolbarItemIdentifier");
    static inline const QString ScaleSliderToolbarItemIdentifier = QStringLiteral("MRScaleSliderToolbarItemIdentifier");
    static inline const QString AppStoreToolbarItemIdentifier = QStringLiteral("MRAppStoreToolbarItemIdentifier");

    // The views of the window layout the toolbar and the tools work with. Setting the tool
    // control binds its selected segment to "selectedTool".
    platform::SegmentedControl *mapViewModeTools() const;
    void setMapViewModeTools(platform::SegmentedControl *control);
    QSlider *mapViewScaleSliderView() const;
    void setMapViewScaleSliderView(QSlider *slider);
    QLineEdit *wayPointSearchFieldView() const;
    void setWayPointSearchFieldView(QLineEdit *field);

    // Makes the window's toolbar, customisable and autosaved, and puts it on the document window.
    void setupToolbar();
    platform::Toolbar *toolbar() const;
    // The search item while it is in the toolbar, else nullptr.
    platform::ToolbarItem *toolbarSearchItem() const;

    // The toolbar's delegate.
    platform::ToolbarItem *toolbarItemForItemIdentifier(platform::Toolbar *toolbar, const QString &identifier,
                                                        bool willBeInserted);
    QStringList toolbarDefaultItemIdentifiers(platform::Toolbar *toolbar) const;
    QStringList toolbarAllowedItemIdentifiers(platform::Toolbar *toolbar) const;
    QStringList toolbarSelectableItemIdentifiers(platform::Toolbar *toolbar) const;
    void toolbarWillAddItem(const platform::Notification &notification);
    void toolbarDidRemoveItem(const platform::Notification &notification);

    // The selected tool, kept in step with the map view's interaction mode both ways.
    void setSelectedTool(unsigned long tool);
    unsigned long previousTool() const { return _previousTool; }
    unsigned long toolForMapViewInteractionMode(unsigned long mode) const;
    unsigned long mapViewInteractionModeForTool(unsigned long tool) const;
    void updateForSelectedTool();
    void resetSelectedTool();
    void notifyDidChangeSelectedTool();
    void mapViewDidChangeInteractionMode(const platform::Notification &notification);
    void selectedToolWillChange(const platform::Notification &notification);
    void updateForMapViewInteractionModeChange(const platform::KeyValueChange &change);
    // Whether the tool may be chosen, from the Route menu and the tool control alike.
    bool canSelectTool(unsigned long tool) const;
    // Called with 1 when a panel that edits the network opens and 0 when it goes (other values
    // leave the tools): the control then offers the editing tools (segments 3 and 4) as the
    // Route menu does.
    void setModeForMapViewTools(unsigned long flag) override;

    // Toolbar commands passed on to the application's delegate.
    void showDiaryWindow(QObject *sender);
    void showTrainingPlan(QObject *sender);

    // ---- Window set-up, bindings and change reactions (MRDocumentWindowSetup) ----

    static inline const QString WindowFrameAutosaveName = QStringLiteral("MRDocumentWindow");
    static inline const QString WorkingAreaSplitViewAutosaveName = QStringLiteral("MRWorkingAreaSplitView");
    static inline const QString ConditionallyShowsWorkoutGraphViewDefault =
        QStringLiteral("MRConditionallyShowsWorkoutGraphView");
    static inline const QString BackgroundMapsMenuItemTitle = QStringLiteral("backgroundMaps");
    // The pending way-point location update, one per document.
    static inline const QString WayPointLocationUpdateOperation = QStringLiteral("updateForWayPointAttributeChange:keyPath:");
    static constexpr double WayPointLocationUpdateDelay = 1.0;

    // The platform document asks the document for its window: the window set-up answers.
    void makeWindowControllers() override;
    QString localizedStringForKey(const QString &key) override;
    void showWindows() override;
    // The map view's request to split sections where a way point is placed (MyDocument+History.cpp).
    bool mapViewSplitSectionsAtLocation(MapView *mapView, const GeoPoint &location) override;
    void setUpdateOnObserve(bool update); // forwards to windowSetup(): callers still in other seams

    // The views of the window layout the document keeps.
    QWidget *progressContentView() const;
    void setProgressContentView(QWidget *view);
    const std::shared_ptr<MRLoadProgressViewControlling> &loadProgressViewController() const
    {
        return _loadProgressViewController;
    }

    // ---- Save, revert, close and disposal (MyDocument+Closing.cpp) ----

    // A document read from an exchange file is saved as a new route document, never over its
    // source file.
    void saveDocument(QObject *sender) override;
    void revertDocumentToSaved(QObject *sender) override;
    bool revertToContentsOfURL(const QUrl &url, const QString &typeName, platform::Error *error) override;
    // Goes on to the base's check (which may ask to save) only when every open panel agrees;
    // a refusal answers NO and leaves the document open.
    void canCloseDocumentWithDelegate(Completion completion) override;
    void close() override;
    void finalizeAfterClose();
    bool isDuringDocumentClose() const { return _duringDocumentClose; }
    bool isDocumentClosed() const { return _isDocumentClosed; }

    // ---- Devices, helper programs, web links and printing (MyDocument+Devices.cpp,
    // MyDocument+WebLinks.cpp, MyDocument+Printing.cpp) ----

    // Workouts from GPS units, phones, device folders and other programs' stores; each ends in
    // one of the two workout import panes. Nothing opens while a workout import pane is open.
    void importWorkoutsFromGPSUnit(QObject *sender);
    void launchHelperApplication(QObject *sender);
    // The end of the missing-helper sheet: the default button (1) opens the helper's web page.
    void missingGPXImportSheetDidEnd(int returnCode);
    void importWorkoutsFromiPhone(QObject *sender);
    void importWorkoutsFromiPod(QObject *sender);
    void importWorkoutsFromGarminDevice(QObject *sender);
    void importWorkoutsFromSuuntoDevice(QObject *sender);
    void importWorkoutsFromSuunto2Device(QObject *sender);
    void importWorkoutsFromPaceLedger(QObject *sender);
    // The service import window with the online running service's login panel.
    void importWorkoutsFromNikePlus(QObject *sender);
    void importWorkoutsFromGarminConnect(QObject *sender);
    // Opens the pane as the workout import pane unless one is open or an open panel refuses;
    // answers the pane open afterwards.
    std::shared_ptr<WorkoutImportController> installImportWorkoutsController(
        const std::shared_ptr<WorkoutImportController> &controller);
    // Google Earth gets the route's track as a KML file; a route of fewer than two points fails.
    void sendRouteToGoogleEarth(const std::shared_ptr<MRRoute> &route);
    void sendKMLToGoogleEarth(QObject *sender);
    void sendCourseToGoogleEarth(QObject *sender);
    // The maker's page in the application store (a setting).
    static inline const QString AppStorePageDefault = QStringLiteral("MRAppStorePageURL");
    void openAppStoreLink(QObject *sender);
    // The route synchroniser's hooks: there is no route synchroniser, so they do nothing.
    void setupRouteSynchronizer() {}
    void disposeRouteSynchronizer() {}
    // Synchronises the track network's landmarks and routes with the user's cloud database now;
    // a failed sync is shown in an alert on the document's window.
    void synchronize(QObject *sender);
    void syncClientPresentError(QObject *syncClient, const platform::Error &error);

    // The web maps' and the route portal's sites are settings ("https://host").
    static inline const QString OpenStreetMapWebSiteDefault = QStringLiteral("MROpenStreetMapWebSiteURL");
    static inline const QString GoogleMapsWebSiteDefault = QStringLiteral("MRGoogleMapsWebSiteURL");
    static constexpr double OpenStreetMapWayPointZoom = 12.0;
    // The tags of the web-link menu items.
    static constexpr int GoogleMapsLinkTag = 0;
    static constexpr int OpenStreetMapLinkTag = 2;
    static void registerWebLinkDefaults();
    // Selects the first way point whose name begins with the toolbar search field's text.
    void searchWayPointUsingToolbarSearchField(QObject *sender);
    QString wayPointURLForOpenStreetMap(const std::shared_ptr<MRWayPoint> &wayPoint) const;
    QString wayPointURLForGoogleMaps(const std::shared_ptr<MRWayPoint> &wayPoint) const;
    // The selected way point on the web map the sender's tag names.
    void showWayPointInInternet(QObject *sender);
    // With Option held the route portal's routes near the map centre, else the course import
    // and export pane.
    void showNearbyTracks(QObject *sender);

    // The print run's map view: the active route (or the preview route) at one level more
    // detail than the screen, built on first use and kept until the run ends.
    static inline const QString PrintMapViewIdentifier = QStringLiteral("DocumentPrintMapView");
    MapView *printView();
    platform::PrintInfo printInfo() const override;
    void printDocument(QObject *sender) override;
    // Prints the print view into the printer; the run's end drops the view.
    bool printToPrinter(QPrinter &printer, platform::Error *error) override;
    // Waits for the print view's tiles (MRPrintMapWait), keeping the window usable meanwhile.
    void prepareToPrint(std::function<void(bool ready)> ready) override;
    void documentDidPrint(bool didPrint);
    // After a print whose wait ended without some of its tiles: says which are blank on the page.
    void tellOfMissingPrintTiles();
    // The print panel with the page setup reachable from it; the caller opens it.
    QPrintDialog *printOperationWithSettings(const QVariantMap &settings, platform::Error *error);

    // ---- Import commands and import merge (MyDocument+Import.cpp, MyDocument+Merge.cpp) ----
    //
    // Files, kept data, pasted text and the import panes' results end in the network (through
    // the import merge), in the workout course import pane or in the workout import pane.

    // Pasted or dropped text larger than this is refused before it is parsed.
    static constexpr qsizetype MaximumPastedTextLength = qsizetype(32) * 1024 * 1024;
    // The merge options of importAndMergeElementsWithDict are MRDocumentModelAccess::ImportMergeOption.

    // The menu command: an open sheet for the exchange files, then importURLs.
    void importFromFile(QObject *sender);
    bool importURLs(const QList<QUrl> &urls);
    // importFiles without a completion; always true (the files are opened later).
    bool importFiles(const QList<QString> &paths) override;
    // Asks once whether GPX tracks are activities or routes; files arriving while the question
    // is open wait for the same answer.
    void importGPXFileWithUserTypeSelection(const QString &path);
    const std::shared_ptr<UXDispatchingAlertView> &importFilesAsTypeAlert() const { return _importFilesAsTypeAlert; }
    const QStringList &importFilesAsTypeCollection() const { return _importFilesAsTypeCollection; }
    // Dropped files, or pasted network GPX merged into the network.
    bool importFromPasteboard(const QMimeData *pasteboard, platform::Error *error) override;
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

    // The merge controller's progress report: pending events other than user input are served,
    // at most once every ImportMergeEventInterval milliseconds.
    static constexpr qint64 ImportMergeEventInterval = 25;
    void modelMergeController(MRModelMergeController *controller, const QString &processingTask) override;
    // An import merge is running: closing and quitting wait for its end.
    bool isDuringImportMerge() const { return _importMergeDepth > 0; }

    // ---- Developer tests (MRDocumentTestCases), handed over from the debug menu and the
    // application controller (MyDocument+TestRunner.cpp) ----

    // The document's test cases, made at the first test run and kept with the document.
    MRDocumentTestCases &developerTestCases();
    // Runs the named test case on this document; a null name runs nothing, an unknown one raises
    // the platform's unrecognized-selector exception. A failed expectation reaches the caller.
    void runUnitTest(const QString &selector);
    // The developer action's test: testCrash, its exception shown in the document's alert.
    void runTest();
    // The report on the selected route, workout, activity, way point and section, shown in a
    // modal alert titled "Selection Details".
    void selectionInfo(QObject *sender);
    QString selectionInfoText() const;
    void writeSelectionSnapshot(QObject *sender);
    void writeModelSnapshot(QObject *sender);
    // Asks every WMS service of the shared WMS server for a map of its area, one after another
    // and without blocking; the completion gets the names of the services that failed.
    void unitTestWMSServicesAvailability(std::function<void(const QStringList &failedServices)> completion = {});

    // ---- Selection history, check-point animation and view delegates (MyDocument+History.cpp) ----

    // Keys of a history state.
    static inline const QString HistoryDateKey = QStringLiteral("date");
    static inline const QString HistoryCenterGeoPointKey = QStringLiteral("centerGeoPoint");
    static inline const QString HistorySelectionPercentKey = QStringLiteral("selectionPercent");
    static inline const QString HistoryZoomLevelKey = QStringLiteral("zoomLevel");
    static inline const QString HistoryElevationSplitViewKey = QStringLiteral("elevationSplitView");
    static inline const QString HistorySelectedRouteIdentifierKey = QStringLiteral("selectedRouteIdentifier");
    // What a check-point animation carries to its end.
    static inline const QString RouteCheckPointAnimationDidEndSelector = QStringLiteral("routeCheckPointAnimationDidEnd:");
    static inline const QString AnimationContextTargetKey = QStringLiteral("target");
    static inline const QString AnimationContextSelectorKey = QStringLiteral("selector");
    static inline const QString AnimationContextCheckPointKey = QStringLiteral("MRRouteCheckPoint");

    // The view as the selection history keeps it: map centre and zoom, the track selection, the
    // graph pane and the selected route.
    QVariantMap saveStateForHistoryController(MRSelectionHistoryControlling *controller) override;
    void restoreStateForHistoryController(MRSelectionHistoryControlling *controller, const QVariantMap &state) override;
    // Equal when centre, zoom, track selection and selected route are each in the first state
    // and the same in the other: states without a selected route never are.
    bool isStateEqualToState(const QVariantMap &state, const QVariantMap &otherState,
                             MRSelectionHistoryControlling *controller) override;
    // The workout graph's questions.
    std::uint64_t sportActivityTypeForContentForWorkoutGraphViewController(MRWorkoutGraphViewControlling *controller) override;
    QVariant workoutGraphViewControllerValueForKeyPath(MRWorkoutGraphViewControlling *controller,
                                                       const QString &keyPath) override;
    // Moves the map along the route from the previous check point to this one, or jumps there
    // when the previous one is not the one selected last.
    void animateFromRouteCheckPoint(const std::shared_ptr<MRRouteCheckPoint> &checkPoint) override;
    // The context holds the keys "route", "startDistance", "target", "selector" and
    // "MRRouteCheckPoint"; ignored once the document is closing.
    void routeCheckPointAnimationDidEnd(const QVariantMap &context);
    // The active selected route's workout follows the route, and so does its diary entry.
    void updateWorkoutForSelectedRoute();
    // Debug menu actions.
    void debugGenerateRoutes(QObject *sender);
    void debugTestProofOfConcept(QObject *sender);


protected:
    // The modifier keys held now, as the platform's flags.
    virtual quint64 currentModifierFlags() const;

    // Makes what init makes; the constructor leaves it to create().
    void init();
    // Feature use of the imports and merges, counted in the shared usage statistic.
    virtual void addUsageCountForCategory(const QString &category);
    // The one-button alert of the key, with the texts of the document window's strings table.
    virtual void runAlertForKey(const QString &key);
    // Tells the user how many way points of an import were left out for lying outside the
    // coordinate ranges; nothing for none.
    virtual void reportRefusedWayPoints(qsizetype count);
    // Work that a running import merge holds back (a close, a quit) runs once it is over.
    void performAfterImportMerge(std::function<void()> work);

private:
    // Sends converted elements to the diary's panes or merges them into the network, as the
    // side pane that shows decides.
    bool placeImportedElements(const MRImportResult &importDict);
    QVariantMap buildArchiveDictionary();
    void applyMapSettings(const QVariantMap &archive);
    void restoreSelectionOrImport(const std::optional<QVariantMap> &archive);
    void backUpBeforeRepair();
    void queueOnMainTaskQueue(const QString &operation, std::function<void(MyDocument &)> work);
    // The window that the document's alerts and sheets attach to.
    QWidget *sheetWindow() const;
    platform::ProgressSheet *makeProgressSheet();

    // life cycle
    bool _isDocumentClosed = false;
    bool _duringDocumentClose = false;
    long _duringDocumentOpenStack = 0;
    QVariantMap _retainPool;

    // model
    std::shared_ptr<MRModelController> _ibModelController;
    std::shared_ptr<HVExtendedArrayController> _ibWayPointsController;
    std::shared_ptr<HVExtendedArrayController> _ibSectionsController;
    std::shared_ptr<HVExtendedArrayController> _ibRoutesController;
    std::shared_ptr<MRTrackController> _ibActiveTrackController;
    std::shared_ptr<HVUndoManager> _undoManager;
    // The undo manager lent by a panel, in place of _undoManager; none when nothing is lent.
    std::optional<platform::UndoManager *> _undoManagerInUse;

    // file
    std::optional<QVariantMap> _archiveDict;
    long _archiveVersion = ClassVersion;
    QString _integrityReport;
    // Elements the last model check removed.
    long _modelCheckRemovals = 0;
    QByteArray _importDocumentData;
    QString _importDocumentType;
    platform::Date _lastSaveDate;

    // window (views of the window layout, connected by the window set-up)
    QPointer<QWidget> _ibDocumentWindow;
    QPointer<MapView> _ibMapView;
    QPointer<QWidget> _ibProgressContentView;
    // progress display: the sheet of long work and the panel of map downloads, made on first use
    QPointer<platform::ProgressSheet> _progressIndicatorWindow;
    QPointer<platform::ProgressSheet> _progressPanel;
    std::shared_ptr<MRLoadProgressViewControlling> _loadProgressViewController;
    // status line
    QPointer<QLabel> _statusTextField;
    QPointer<QLabel> _statusImageView;
    QString _lastStatusMessageKey;
    double _lastStatusEvent = 0;
    unsigned long _lastStatusState = 0;
    // The newest text the priority rule held back, shown once the more important one has had its
    // time: the step it names may be long done by then, and the line would otherwise keep it.
    QString _pendingStatusText;
    unsigned long _pendingStatusState = 0;
    bool _warningHeld = false;
    QPointer<QObject> _warningHoldWatcher;
    unsigned long _previousTool = 0;
    unsigned long _selectedTool = std::numeric_limits<long>::max();
    bool _layoutRouteDebugMode = false;
    bool _inInteractiveAdjustRouteMode = false;
    bool _showCompactRouteDescription = false;
    QPointer<platform::ToolbarItem> _toolbarSearchItem;
    QPointer<HVButtonArray> _buttonArray;
    std::shared_ptr<UXDispatchingAlertView> _currentDocumentWindowAlert;
    std::shared_ptr<UXDispatchingAlertView> _importFilesAsTypeAlert;
    QStringList _importFilesAsTypeCollection;
    // import merge
    long _importMergeDepth = 0;
    QElapsedTimer _importMergeEventTimer;
    QList<std::function<void()>> _workAfterImportMerge;
    QPointer<MapView> _printView;
    QPointer<MRPrintMapWait> _printMapWait;
    // The tiles the last print's wait ended without, and how many the print has.
    QList<std::pair<int, int>> _printMissingTiles;
    int _printTileCount = 0;
    QImage _cachedImageForRoutePoint;

    // units
    std::shared_ptr<LocalizedLengthTransformer> _distanceTransformer;
    std::shared_ptr<LocalizedDistanceFormatter> _localizedDistanceFormatter;
    std::shared_ptr<LocalizedLengthFormatter> _localizedLengthFormatter;

    // panels: declared where the panel fields were, so that the panels still go before the
    // model and its controllers when the document is destroyed
    std::unique_ptr<MRDocumentPanelHost> _panelHost;

    // selection
    QString _lastSelectedRouteIdentifier;
    QString _lastSelectedActivityIdentifier;
    QList<std::shared_ptr<platform::Object>> _arrangedRoutePointsForActiveRoute;
    std::shared_ptr<MRRouteCheckPoint> _lastSelectedRouteCheckPoint;
    // While the window's bindings stand, the active track controller's content follows
    // "arrangedRoutePointsForActiveRoute".
    bool _activeTrackContentBound = false;

    // observation; the window set-up holds the observers of the window's bindings and goes, as
    // they went, before the panels
    std::unique_ptr<MRDocumentWindowSetup> _windowSetup;
    std::shared_ptr<HVKeyValueObserver> _previewRouteObserver;
    std::optional<QVariantMap> _lastUserDefaults;

    // window toolbar and map tools
    QPointer<platform::Toolbar> _toolbar;
    std::shared_ptr<platform::ToolbarDelegate> _toolbarDelegate;

    // other: published, never assigned by the document
    std::shared_ptr<platform::ArrayController> _mapsController;
    std::shared_ptr<platform::Object> _dropboxSyncCoordinator;
    std::shared_ptr<HVUserDefaultsObserver> _dropboxSyncDefaultsObsever;

    // developer tests, made at the first run
    std::unique_ptr<MRDocumentTestCases> _developerTestCases;
};

