#pragma once

#include "HVDocument.h"
#include "MRDocumentServices.h"
#include "MRActivityStoreControlling.h"
#include "MRLocationSearchControlling.h"
#include "MRDocumentMessaging.h"
#include "MRDocumentExchange.h"
#include "MRRouteDocumentModel.h"
#include "MRDocumentPanelHost.h"
#include "MRDocumentWindowSetup.h"
#include "MRDocumentMapViewDelegate.h"
#include "MRDocumentLoader.h"
#include "Diary/MRDocumentSourcePane.h"
#include "ImportExport/MRDocumentWorkoutImportPanes.h"
#include "MRRouteDocumentInterfaces.h"
#include "SidePanels/MapExportController.h"
#include "GeoViewPackage/MapViewModelMutationDelegate.h"
#include "GeoViewPackage/MapViewUserDelegate.h"
#include "MRDocumentToolbar.h"
#include "MRDocumentTypes.h"
#include "Workouts/MRImportResult.h"
#include "MRProgressIndicating.h"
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
#include <utility>

class HVExtendedArrayController;
class HVUndoManager;
class HVUserDefaultsObserver;
class LocalizedLengthTransformer;
class MRDocumentMap;
class MRDocumentSelection;
class MRDocumentMessages;
class MRDocumentPrinter;
class MRDocumentPanelHost;
class MRDocumentTestCases;
class MRDocumentWindowSetup;
// Controllers of the side panels and windows that the document owns once they are built.
class DocumentSourceController;
class MRRouteItemBrowser;
class WorkoutCourseImportController;
class QPrinter;
class MapView;
class MRModelController;
class MRTrackController;
class QWidget;
class QObject;

namespace platform {
struct PrintInfo;
class SegmentedControl;
}

// The route document: one route network (way points, sections and routes) in one file of the
// type "Moravel Document" (extension "trail"), shown in one window with the map view.
//
// The file is a keyed archive whose root is a dictionary (see MyDocument+Archive.cpp). Reading
// keeps that dictionary until the window exists; updateDataRepresentation then checks and
// repairs it, fills the model controller and the map settings, and checks the loaded network
// again (MRDocumentLoader). Damaged networks are repaired, never refused; a file that
// is not a route document at all, or one of a newer version, is refused and left as it is.
//
// Main thread only.
class MyDocument : public HVDocument,
                   public HVWindowControllerDelegate,
                   public MREditorPaneHost,
                   public platform::MenuItemValidation,
                   public platform::ToolbarItemValidation,
                   public platform::UserInterfaceValidations,
                   public MRDocumentSourcePane,
                   public MRDocumentWorkoutImportPanes,
                   public MRRouteDocumentInterfaceSource
{
    // The toolbar keeps the views of removed items in the document's retain pool and asks the
    // platform's validation of the document's own actions.
    friend class MRDocumentToolbar;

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

    // ---- The objects the document owns ----

    // The map display: preview route, shown track, zoom, check points and selection history.
    MRDocumentMap &map() const;
    // The selection, the route commands and the track editing commands.
    MRDocumentSelection &selection() const;
    // The network with its controllers and undo manager, the imports, the import merge and the
    // delete, duplicate and copy commands.
    MRRouteDocumentModel &model() const { return *_model; }
    // What the document tells the user: messages, alerts, errors, progress and the status line.
    MRDocumentMessages &messages() const;
    // The print run and the developer's selection report.
    MRDocumentPrinter &printer() const;
    // The window toolbar, the map tools and the validation of menu and toolbar items.
    MRDocumentToolbar &documentToolbar() const;
    // The export commands and their save sheet, the pasteboard, default names, devices, helper
    // programs, Google Earth, the sync command and the web links.
    MRDocumentExchange &exchange() const { return *_exchange; }
    // The side panels of the window's left column, and what the windows below ask of the window.
    MRDocumentPanelHost &panelHost() const;

    // The window's making, its views' set-up, bindings and change reactions.
    MRDocumentWindowSetup &windowSetup() const;
    // Applies a read file to the document once its window exists, checking and repairing it.
    MRDocumentLoader &loader() const { return *_loader; }
    // What the map view and the map export ask of the document.
    MRDocumentMapViewDelegate &mapViewDelegate() const { return *_mapViewDelegate; }

private:
    std::unique_ptr<MRDocumentMapViewDelegate> _mapViewDelegate;
    std::unique_ptr<MRDocumentLoader> _loader;
    // The window set-up wires the document's own views and observations.
    friend class MRDocumentWindowSetup;

public:

    // ---- Accessors ----

    // The document of the application's main window, or nil.
    static std::shared_ptr<MyDocument> mainDocument();
    QWidget *documentWindow() const { return _ibDocumentWindow; }
    void setDocumentWindow(QWidget *window) { _ibDocumentWindow = window; }
    QString windowNibName() const override { return QStringLiteral("MyDocument"); }
    const std::shared_ptr<HVExtendedArrayController> &wayPointsController() const { return _model->wayPointsController(); }
    const std::shared_ptr<HVExtendedArrayController> &sectionsController() const { return _model->sectionsController(); }
    const std::shared_ptr<HVExtendedArrayController> &routesController() const { return _model->routesController(); }
    const std::shared_ptr<MRModelController> &modelController() const { return std::as_const(*_model).modelController(); }
    std::shared_ptr<MRModelController> modelController() { return _model->modelController(); }
    const std::shared_ptr<MRTrackController> &hiliteTrackController() const { return _model->hiliteTrackController(); }
    MapView *mapView() const;
    // The window set-up hands the document its map view, with the identifier already set.
    void setMapView(MapView *mapView);
    // The application object's delegate.
    static std::shared_ptr<platform::Object> appController();
    const std::shared_ptr<HVUndoManager> &hvUndoManager() const { return _model->hvUndoManager(); }
    // The Undo and Redo commands and the application's exception handling reach the network's
    // undo manager (or the one a panel lent) through the document.
    platform::UndoManager *undoManager() override { return _model->undoManager(); }
    const std::shared_ptr<platform::ArrayController> &mapsController() const { return _mapsController; }
    const std::shared_ptr<platform::Object> &dropboxSyncCoordinator() const { return _dropboxSyncCoordinator; }
    // The sources pane the panel host holds.
    const std::shared_ptr<DocumentSourceController> &sourceController() const override;
    // The workout course import pane the panel host opens.
    bool openWorkoutCourseImportPane(const std::shared_ptr<WorkoutCourseImportController> &panel) override;

    platform::Date lastSaveDate() const { return _lastSaveDate; }
    void setLastSaveDate(const platform::Date &date) { _lastSaveDate = date; }

    // ---- State ----

    // Asks the way-point, section and route controllers, in this order and all three, to
    // commit their pending edits; YES when all three did.
    bool commitEditing();
    bool isBeingOpened() const { return _duringDocumentOpenStack > 0; }
    bool isClosed() const { return _isDocumentClosed || platform::Document::isClosed(); }
    bool isClosedOrCanceled() const { return _isDocumentClosed || _duringDocumentClose; }

    // The change count. The document ignores done changes while it is being opened or once it
    // is closed; baseUpdateChangeCount is the plain count, which the archive repair uses to
    // mark the document as changed during opening.
    void updateChangeCount(platform::DocumentChangeType change) override;
    void baseUpdateChangeCount(platform::DocumentChangeType change);

    // ---- Commands and reactions ----

    // The map-quality menu shows the sources that can show tiles, the map in use checked.
    virtual void updateCheckedMapSource();
    // Follows changes of the user defaults, made on any thread, on the main thread (one
    // registration however often it is called).
    void observeUserDefaults();
    void userDefaultsDidChange();
    void performUserDefaultsDidChange();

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
    void setXMLImportData(const QByteArray &data, const QString &typeName)
    {
        _importDocumentData = data;
        _importDocumentType = typeName;
    }
    QByteArray importDocumentData() const { return _importDocumentData; }
    QString importDocumentType() const { return _importDocumentType; }
    // Imports the kept data into the network, and lets go of it.
    void performHandleImportData();

    // The root dictionary of the file being read, until it has been applied.
    const std::optional<QVariantMap> &archiveDict() const { return _archiveDict; }
    // The "version" of the last file read (0 for a file without one).
    long archiveVersion() const { return _archiveVersion; }

    // ---- Editing ----

    // Commits the pending edits of one of the document's array controllers.
    virtual bool commitEditingOfController(const std::shared_ptr<HVExtendedArrayController> &controller);

    // ---- Messages and status line, answered by messages() ----
    //
    // The message keys the document's commands show, as the interface names them.
    static inline const QString &CannotCloseEditorMessageKey = MRDocumentMessaging::CannotCloseEditorMessageKey;
    static inline const QString &PanelNotAvailableMessageKey = MRDocumentMessaging::PanelNotAvailableMessageKey;
    static inline const QString &MissingGPSLoaderDetailKey = MRDocumentMessaging::MissingGPSLoaderDetailKey;

    // The platform presents errors through the document; MRDocumentMessages::presentError_v5
    // decides.
    bool presentError(const platform::Error &error) override;


    // ---- Side panels (MRDocumentPanelHost) ----

    // The message when no location is known; the current-location command shows it.
    static inline const QString CurrentLocationUnknownMessageKey = QStringLiteral("currentLocationUnknown");

    // The editor panels' delegate is the document: their close reports and the panes they show
    // go to the panel host.
    void windowControllerWillClose(HVWindowController *controller) override;
    void windowControllerDidClose(HVWindowController *controller) override;
    void showEditorPane(QWidget *view) override;

    std::shared_ptr<WorkoutCourseImportController> showImportWorkoutCoursePaneWithImportDict(const MRImportResult &importDict) override;
    std::shared_ptr<MRRouteItemBrowser> activeWorkoutImportController() const override;
    // A test's document may stand in for the alert.
    virtual void warnUserForMissingHelperApplication(const QString &applicationName, const QString &detailKey)
    {
        _exchange->warnUserForMissingHelperApplication(applicationName, detailKey);
    }



    // ---- Menu and toolbar validation, answered by documentToolbar() ----

    // The platform finds the validation on the document.
    bool validateMenuItem(QAction *item) override;
    bool validateToolbarItem(QObject *item) override;
    bool validateUserInterfaceItem(QObject *item) override;

    // ---- Window toolbar and map tools, answered by documentToolbar() ----

    // The tools and identifiers by the names the document's commands use.
    using Tool = MRDocumentToolbar::Tool;
    using enum MRDocumentToolbar::Tool;
    static constexpr unsigned long NotFound = MRDocumentToolbar::NotFound;
    static inline const QString &SelectedToolKey = MRDocumentToolbar::SelectedToolKey;
    static inline const QString &SelectedToolWillChangeNotification = MRDocumentToolbar::SelectedToolWillChangeNotification;
    static inline const QString &ActivitiesToolbarItemIdentifier = MRDocumentToolbar::ActivitiesToolbarItemIdentifier;
    static inline const QString &RoutesToolbarItemIdentifier = MRDocumentToolbar::RoutesToolbarItemIdentifier;
    static inline const QString &TracksToolbarItemIdentifier = MRDocumentToolbar::TracksToolbarItemIdentifier;
    static inline const QString &ImportFromGPSToolbarItemIdentifier = MRDocumentToolbar::ImportFromGPSToolbarItemIdentifier;
    static inline const QString &ExportToGPSToolbarItemIdentifier = MRDocumentToolbar::ExportToGPSToolbarItemIdentifier;
    static inline const QString &RoutesNearbyToolbarItemIdentifier = MRDocumentToolbar::RoutesNearbyToolbarItemIdentifier;
    static inline const QString &LocationsToolbarItemIdentifier = MRDocumentToolbar::LocationsToolbarItemIdentifier;

    // The views of the window layout the toolbar and the tools work with. Setting the tool
    // control binds its selected segment to "selectedTool".
    void setMapViewModeTools(platform::SegmentedControl *control);

    // The document's key "selectedTool", which the tool control is bound to.
    unsigned long selectedTool() const;
    void setSelectedTool(unsigned long tool);
    // The window panels' requests.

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

    // ---- Route synchroniser hooks and printing (the print run is MRDocumentPrinter's) ----

    // The route synchroniser's hooks: there is no route synchroniser, so they do nothing.
    void setupRouteSynchronizer() {}
    void disposeRouteSynchronizer() {}

    // The platform prints through the document; the print run is printer()'s.
    platform::PrintInfo printInfo() const override;
    void printDocument(QObject *sender) override;
    bool printToPrinter(QPrinter &printer, platform::Error *error) override;
    void prepareToPrint(std::function<void(bool ready)> ready) override;

    // ---- The map view's imports and deletion, answered by model() ----


    // ---- Developer tests (MRDocumentTestCases), handed over from the debug menu and the
    // application controller (MyDocument+TestRunner.cpp) ----

    // The document's test cases, made at the first test run and kept with the document.
    MRDocumentTestCases &developerTestCases();
    // Runs the named test case on this document; a null name runs nothing, an unknown one raises
    // the platform's unrecognized-selector exception. A failed expectation reaches the caller.
    void runUnitTest(const QString &selector);
    // The developer action's test: testCrash, its exception shown in the document's alert.
    void runTest();
    // Asks every WMS service of the shared WMS server for a map of its area, one after another
    // and without blocking; the completion gets the names of the services that failed.
    void unitTestWMSServicesAvailability(std::function<void(const QStringList &failedServices)> completion = {});

protected:
    // The modifier keys held now, as the platform's flags.
    virtual quint64 currentModifierFlags() const;

    // Makes what init makes; the constructor leaves it to create().
    void init();
    // The document's map display, made by init; a test's document may hand its own.
    virtual std::unique_ptr<MRDocumentMap> makeMap();
    // The document's network part, made by init; a test's document may make one that records
    // what it would show.
    virtual std::unique_ptr<MRRouteDocumentModel> makeModel();
    // The messages object init makes; a test's document may answer one that records what the
    // user would be told.
    virtual std::unique_ptr<MRDocumentMessages> makeMessages();

private:
    friend class MRDocumentMap;
    friend class MRDocumentExchange;
    friend class MRDocumentLoader;
    QVariantMap buildArchiveDictionary();
    void queueOnMainTaskQueue(const QString &operation, std::function<void(MyDocument &)> work);

    // ---- The objects the document owns ----
    // Declared first, so that they go last: what the other members do as they go may still
    // reach them.
    std::unique_ptr<MRDocumentMessages> _messages;
    std::unique_ptr<MRDocumentPrinter> _printer;
    std::unique_ptr<MRDocumentToolbar> _documentToolbar;

    // life cycle
    bool _isDocumentClosed = false;
    bool _duringDocumentClose = false;
    long _duringDocumentOpenStack = 0;
    QVariantMap _retainPool;

    // The network part (model()), declared here so that it goes after the rest of the document
    // as the network's controllers always did.
    std::unique_ptr<MRRouteDocumentModel> _model;

    // file
    std::optional<QVariantMap> _archiveDict;
    long _archiveVersion = ClassVersion;
    QByteArray _importDocumentData;
    QString _importDocumentType;
    platform::Date _lastSaveDate;

    // window (views of the window layout, connected by the window set-up)
    QPointer<QWidget> _ibDocumentWindow;
    QPointer<MapView> _ibMapView;

    // units
    std::shared_ptr<LocalizedLengthTransformer> _distanceTransformer;

    std::unique_ptr<MRDocumentExchange> _exchange;
    // panels: declared where the panel fields were, so that the panels still go before the
    // model and its controllers when the document is destroyed
    std::unique_ptr<MRDocumentPanelHost> _panelHost;
    // the window set-up holds the observers of the window's bindings and goes, as they went,
    // before the panels
    std::unique_ptr<MRDocumentWindowSetup> _windowSetup;
    std::optional<QVariantMap> _lastUserDefaults;

    // other: published, never assigned by the document
    std::shared_ptr<platform::ArrayController> _mapsController;
    std::shared_ptr<platform::Object> _dropboxSyncCoordinator;
    std::shared_ptr<HVUserDefaultsObserver> _dropboxSyncDefaultsObsever;

    // developer tests, made at the first run
    std::unique_ptr<MRDocumentTestCases> _developerTestCases;

    // parts of the document
    std::unique_ptr<MRDocumentMap> _map;
    std::unique_ptr<MRDocumentSelection> _selection;
};

