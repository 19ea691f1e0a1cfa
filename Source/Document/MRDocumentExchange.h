#pragma once

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <QString>

#include <functional>
#include <memory>

class ASActivity;
class MRRoute;
class MRWayPoint;
class MRWorkout;
class MyDocument;
class QClipboard;
class QFileDialog;
class QObject;
class WorkoutImportController;

namespace platform {
class Error;
class Object;
}

// What the route document exchanges with files, the pasteboard, devices and other programs:
// the export commands and their save sheet, model objects copied as GPX text, default names of
// imported routes and workouts, workouts from GPS units, phones and device folders, the helper
// programs that read GPS units, Google Earth, the store page, the cloud sync command and the web
// pages of a way point. The document makes it in init and keeps it for its life.
//
// Main thread only.
class MRDocumentExchange
{
public:
    explicit MRDocumentExchange(MyDocument &document);

    // ---- Exporting files (MRDocumentExchange.cpp) ----

    // Proposes the name (every "." made "_", the type as extension) in a save sheet on the
    // document window that allows only that type; on confirmation writes the data atomically
    // and presents a failed write. The completion runs when the sheet ends, saved or not.
    void exportWithSaveFileName(const QString &name, const QByteArray &data, const QString &type,
                                const std::function<void()> &completion);
    // The save sheet while it is shown.
    QWidget *exportSavePanel() const { return _exportSavePanel; }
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

    // ---- The pasteboard and default names (MRDocumentExchange.cpp) ----

    // Way points, tracks, sections and routes as "<gpx>...</gpx>" plain text; NO, leaving the
    // pasteboard alone, when none of them gives any GPX.
    bool exportObject(const std::shared_ptr<platform::Object> &object, QClipboard *pasteboard);
    bool exportObjects(const QList<std::shared_ptr<platform::Object>> &objects, QClipboard *pasteboard);
    void setDefaultNamesForRoutes(const QList<std::shared_ptr<MRRoute>> &routes);
    void setDefaultNamesForWorkouts(const QList<std::shared_ptr<MRWorkout>> &workouts);

    // ---- Devices, helper programs, Google Earth and sync (MRDocumentExchange+Devices.cpp) ----

    // The program that reads GPS units, chosen in the Sync preferences.
    static inline const QString MissingGPSUnitHelperDetailKey = QStringLiteral("missingGPSUnitHelperDetail");
    // A program no setting names (Google Earth is found where it installs itself).
    static inline const QString MissingHelperDetailKey = QStringLiteral("missingHelperApplicationDetail");
    // The maker's page in the application store (a setting).
    static inline const QString AppStorePageDefault = QStringLiteral("MRAppStorePageURL");

    // Workouts from GPS units, phones, device folders and other programs' stores; each ends in
    // one of the two workout import panes. Nothing opens while a workout import pane is open.
    void importWorkoutsFromGPSUnit(QObject *sender);
    void launchHelperApplication(QObject *sender);
    // Tells the user that the helper program is missing: "missingGPXImportHelper" filled with the
    // name, with the buttons "load" and "cancel". The detail says how to get going again, and so
    // names the setting this use reads (one of the detail keys above).
    void warnUserForMissingHelperApplication(const QString &applicationName, const QString &detailKey);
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
    void openAppStoreLink(QObject *sender);
    // The synchronise command's state: once the track network's cloud sync has its document.
    bool validateSynchronizeEnabled() const;
    // Synchronises the track network's landmarks and routes with the user's cloud database now;
    // a failed sync is shown in an alert on the document's window.
    void synchronize(QObject *sender);
    void syncClientPresentError(QObject *syncClient, const platform::Error &error);

    // ---- Way-point search and web links (MRDocumentExchange+Devices.cpp) ----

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

private:
    MyDocument &_document;
    // A save sheet on the document window that allows only the one type; the sheet while shown.
    QFileDialog *makeSaveSheet(const QString &typeTitle, const QString &suffix);
    // The alert of an export or copy that found no route or way point to take.
    void runNoSelectionAlert() const;
    QPointer<QWidget> _exportSavePanel;
};
