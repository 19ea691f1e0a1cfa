/*
 * Commands from menus and the toolbar pass their checks here and then hand the work to a shared
 * manager, a side pane, an exporter or the sync coordinator. The pane commands share one gate: no
 * workout import may be active, and the active pane must agree to close. A pane is announced,
 * opened, registered with the panel host and then reported as open, in that order. A missing
 * helper program leads to one alert, whose load button opens an address taken from the localized
 * strings. Handlers that can run later hold the document weakly and do nothing once it is gone.
 */
#include "MyDocument.h"

#include "Application+UXKit.h"
#include "Converter/MRModelToTNModelTransformer.h"
#include "TNRouteToGoogleEarthExporter.h"
#include "Error+TBExtensions.h"
#include "GeoLocationTrack.h"
#include "HVDebug.h"
#include "HVStringLocalizer.h"
#include "HVTraceLog.h"
#include "HVUsageStatistic.h"
#include "MRHelperApplicationsManager.h"
#include "MRRoute.h"
#include "MRStringWithFormat.h"
#include "MRTrack.h"
#include "MRTrackController.h"
#include "MRWebSiteShowing.h"
#include "MigrationUtilities.h"
#include "PreferenceController.h"
#include "SidePanels/MRSidePanelFactory.h"
#include "ImportExport/WorkoutCourseImportController.h"
#include "ImportExport/WorkoutImportController.h"
#include "SportKitWorkoutImporter.h"
#include "Workouts/NikePlusWorkoutImporter.h"
#include "SuuntoMovesImporter.h"
#include "TBDispatchMainQueue.h"
#include "TNCloudKitSyncCoordinator.h"
#include "GeoServiceSettings.h"
#include "UXDispatchingAlertView.h"

#include "Platform/AppKit/Toolbar.h"
#include "Platform/Cloud/CloudError.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QUrl>

// The commands that reach outside the program: workouts from devices, phones and other
// programs' stores, the helper programs that read GPS units, Google Earth and the store page.

namespace MyDocumentDevices {

// Fills the title of the missing-helper alert as it stands, without a lookup in the localized
// strings.
const QString GoogleEarthName = QStringLiteral("GoogleEarth");
// Stands in for an empty route name on export; it is not localized either.
const QString UntitledRouteName = QStringLiteral("untitled");
// Compared for equality with the helper chosen for the Bonjour type. A match sends the phone
// command to synchronize, any other identifier to the exchange pane.
const QString MakersPhoneApplicationIdentifier = QStringLiteral("com.moravix.lorvat");
// Return codes of the missing-helper sheet, as the platform numbers its default and other buttons.
constexpr int MissingHelperLoadReturnCode = 1;
// missingGPXImportSheetDidEnd compares only with the load code, so every other value has the
// effect of this one.
constexpr int MissingHelperCancelReturnCode = 0;

// "1 landmark", "3 routes", "2 landmarks and 1 route", or "nothing" for none of either.
QString syncCountsText(const TNCloudKitSyncTransfers &landmarks, const TNCloudKitSyncTransfers &routes, bool sent,
                       MyDocument *document)
{
    // A count of 1 takes the singular key, other counts the plural one. Zero does not get here,
    // because the callers below test for it first.
    const auto counted = [document](int count, const char *one, const char *many) {
        return MRStringWithFormat(HVStringLocalizer::localize(QLatin1String(count == 1 ? one : many), document), {count});
    };
    // One flag picks the direction for both kinds, so a text cannot mix sent landmarks with
    // received routes.
    const int landmarkCount = sent ? landmarks.sent : landmarks.received;
    const int routeCount = sent ? routes.sent : routes.received;
    QStringList parts;
    // A kind with a count of zero is left out altogether: 0 landmarks and 3 routes give a single
    // part, "3 routes", and no joining word.
    if (landmarkCount > 0)
        parts.append(counted(landmarkCount, "syncLandmarkCount", "syncLandmarksCount"));
    if (routeCount > 0)
        parts.append(counted(routeCount, "syncRouteCount", "syncRoutesCount"));
    // Both counts were zero. The sentence that takes this text still needs a word in its place, so
    // an empty string will not do.
    if (parts.isEmpty())
        return HVStringLocalizer::localize(QStringLiteral("syncNothing"), document);
    if (parts.size() == 1)
        return parts.first();
    // The landmarks were appended first, so they are the first argument of the localized format
    // and the routes the second. A translation has to count on that order.
    return MRStringWithFormat(HVStringLocalizer::localize(QStringLiteral("syncCountsJoined"), document), {parts[0], parts[1]});
}

} // namespace MyDocumentDevices

using namespace MyDocumentDevices;

// ---- GPS units and helper programs ----

void MyDocument::importWorkoutsFromGPSUnit(QObject *)
{
    // Unlike launchHelperApplication, this command shows no alert when the helper is missing; it
    // opens the sync preferences instead.
    const auto manager = MRHelperApplicationsManager::sharedManager();
    const QString type = MRHelperApplicationsManager::LaunchImportType;
    if (manager && manager->isAvailableHelperApplicationIdentifierForType(type)) {
        // The toolbar may not exist yet. Its item is selected only on the branch that really
        // starts an import, so it does not point at a mode the document never entered.
        if (_toolbar)
            _toolbar->setSelectedItemIdentifier(ImportFromGPSToolbarItemIdentifier);
        manager->performImportActionForHelperApplicationWithIdentifier(
            manager->selectedHelperApplicationIdentifierForType(type), this);
        return;
    }
    PreferenceController::sharedInstance()->activateWithPane(MRPreferencesSyncIdentifier);
}

// Starts the chosen helper without asking it for an import. When none is available the user gets
// an alert that names a program, rather than the preferences.
void MyDocument::launchHelperApplication(QObject *)
{
    const auto manager = MRHelperApplicationsManager::sharedManager();
    const QString type = MRHelperApplicationsManager::LaunchImportType;
    if (manager && manager->isAvailableHelperApplicationIdentifierForType(type)) {
        manager->launchHelperApplicationWithIdentifier(manager->selectedHelperApplicationIdentifierForType(type));
        return;
    }
    // The alert names the program the user has to install: the one chosen in the settings, else
    // the first the list offers; by its name, else by its program.
    QVariantMap helper;
    // Without a manager the record stays empty and the alert still appears, so the click is
    // answered in that case too.
    if (manager) {
        helper = manager->helperApplicationWithIdentifier(manager->selectedHelperApplicationIdentifierForType(type));
        if (helper.isEmpty() && !manager->helperApplicationsForType(type).isEmpty())
            helper = manager->helperApplicationsForType(type).first();
    }
    // A key the record lacks yields an empty string, which is what makes the choice between name
    // and program below work for incomplete records.
    const QString name = helper.value(MRHelperApplicationsManager::NameKey).toString();
    warnUserForMissingHelperApplication(name.isEmpty() ? helper.value(MRHelperApplicationsManager::ProgramKey).toString()
                                                       : name,
                                        MissingGPSUnitHelperDetailKey);
}

// Shared by the helper launch and the route export: the name goes into the title, and the key
// selects the explanation below it. Both buttons end in missingGPXImportSheetDidEnd, which decides
// by the return code.
void MyDocument::warnUserForMissingHelperApplication(const QString &applicationName, const QString &detailKey)
{
    const QString title =
        MRStringWithFormat(HVStringLocalizer::localize(QStringLiteral("missingGPXImportHelper"), this), {applicationName});
    const QString detail = HVStringLocalizer::localize(detailKey, this);
    const auto alert = UXDispatchingAlertView::alertViewWithTitle(title, detail);
    // The button handlers may run after the document has gone, and they must not keep it alive.
    // shared_from_this needs a document already owned by a shared pointer, so this method cannot
    // be called from a constructor.
    const std::weak_ptr<MyDocument> weakSelf = std::static_pointer_cast<MyDocument>(shared_from_this());
    alert->addDefaultButtonWithTitle(HVStringLocalizer::localize(QStringLiteral("load"), this), [weakSelf] {
        if (const auto self = weakSelf.lock())
            self->missingGPXImportSheetDidEnd(MissingHelperLoadReturnCode);
    });
    alert->addCancelButtonWithTitle(HVStringLocalizer::localize(QStringLiteral("cancel"), this), [weakSelf] {
        if (const auto self = weakSelf.lock())
            self->missingGPXImportSheetDidEnd(MissingHelperCancelReturnCode);
    });
    // Stored before the alert is shown, so code that runs while the alert is up can already find
    // it.
    _currentDocumentWindowAlert = alert;
    alert->showModalForWindow(sheetWindow());
}

void MyDocument::missingGPXImportSheetDidEnd(int returnCode)
{
    // Cancelling needs no work; the load button alone goes on to the page.
    if (returnCode != MissingHelperLoadReturnCode)
        return;
    // The address is a localized string like the titles, so a translation can lead to a page in
    // its own language.
    const QString address = HVStringLocalizer::localize(QStringLiteral("urlForGPXImportHelper"), this);
    HVTrace(QStringLiteral("load helper from %1").arg(address));
    // The cast gives null both when there is no application controller and when it cannot show web
    // pages. Either way the desktop opens the address instead.
    if (const auto web = std::dynamic_pointer_cast<MRWebSiteShowing>(appController()))
        web->showWebSiteWithURL(address);
    else
        UXKitApplication::openURL(QUrl(address));
}

// ---- Phones, iPods, device folders and stores ----

void MyDocument::importWorkoutsFromiPhone(QObject *sender)
{
    // The test is whether a helper has been selected, not whether it is available as in the GPS
    // commands. Without a selection there is nothing to compare below, so the user is sent to the
    // preferences to make one.
    const auto manager = MRHelperApplicationsManager::sharedManager();
    const QString type = MRHelperApplicationsManager::BonjourImportType;
    if (!manager || !manager->hasSelectedHelperApplicationIdentifierForType(type)) {
        PreferenceController::sharedInstance()->activateWithPane(MRPreferencesSyncIdentifier);
        return;
    }
    // The maker's own phone application syncs through the route synchroniser.
    if (manager->selectedHelperApplicationIdentifierForType(type) == MakersPhoneApplicationIdentifier)
        synchronize(sender);
    else
        showBonjourRouteExchangePane(sender);
}

void MyDocument::importWorkoutsFromiPod(QObject *)
{
    // An import already under way and an absent device both end the command without a message. The
    // alert is kept for a device that is there but has no workouts to offer.
    if (activeWorkoutImportController())
        return;
    const auto importer = SportKitWorkoutImporter::importer();
    if (!importer || !importer->isDeviceAvailable())
        return;
    // The importer may return no list at all; that is treated like an empty list and gets the same
    // alert.
    const auto workouts = importer->workouts().value_or(QList<std::shared_ptr<MRWorkout>>());
    if (workouts.isEmpty()) {
        HVRunAlert(QStringLiteral("cannotImportWorkoutFromiPod"), windowNibName(), sheetWindow());
        return;
    }
    // Counted only once there are workouts to show, so failed attempts do not enter the statistic.
    HVUsageStatistic::addSharedCountForCategory(QStringLiteral("WI"));
    openImportWorkoutsPane(workouts);
}

namespace MyDocumentDevices {

// The device-folder commands: a new workout import pane reading from the source.
void importWorkoutsFromSource(MyDocument &document, unsigned long source)
{
    // Asked before a pane is created, so none is built just to be dropped when the active pane
    // refuses to close.
    if (document.activeWorkoutImportController() || !document.canCloseActivePanelController())
        return;
    // A missing factory and a factory that yields no pane are handled alike: the user gets the
    // message that the panel is not available.
    const auto factory = MRSidePanelFactory::factory();
    const auto pane = factory ? factory->workoutImportControllerWithDelegate(&document) : nullptr;
    if (!pane) {
        document.showAssistanceMessage(MyDocument::PanelNotAvailableMessageKey);
        return;
    }
    // The source has to be set first, because installImportWorkoutsController opens the pane.
    pane->setImportSource(source);
    document.installImportWorkoutsController(pane);
}

} // namespace MyDocumentDevices

void MyDocument::importWorkoutsFromGarminDevice(QObject *)
{
    importWorkoutsFromSource(*this, WorkoutImportController::GarminDeviceFoldersImportSource);
}

void MyDocument::importWorkoutsFromSuuntoDevice(QObject *)
{
    // importWorkoutsFromSource makes the same test, but here it also keeps configureUploadSettings
    // from running when no import can follow.
    if (activeWorkoutImportController() || !canCloseActivePanelController())
        return;
    SuuntoMovesImporter::configureUploadSettings();
    importWorkoutsFromSource(*this, WorkoutImportController::SuuntoDeviceFoldersImportSource);
}

// Reads from the same source as importWorkoutsFromSuuntoDevice, but leaves the upload settings
// alone.
void MyDocument::importWorkoutsFromSuunto2Device(QObject *)
{
    importWorkoutsFromSource(*this, WorkoutImportController::SuuntoDeviceFoldersImportSource);
}

void MyDocument::importWorkoutsFromPaceLedger(QObject *)
{
    importWorkoutsFromSource(*this, WorkoutImportController::WorkoutLogStoreImportSource);
}

void MyDocument::importWorkoutsFromNikePlus(QObject *)
{
    // This pane is opened with an importer object instead of a source number, so it cannot go
    // through importWorkoutsFromSource and repeats its checks.
    if (activeWorkoutImportController() || !canCloseActivePanelController())
        return;
    const auto factory = MRSidePanelFactory::factory();
    const auto pane = factory ? factory->workoutImportControllerWithDelegate(this) : nullptr;
    if (!pane) {
        showAssistanceMessage(PanelNotAvailableMessageKey);
        return;
    }
    // The same order as in installImportWorkoutsController. The host learns of the pane only after
    // it has been opened, and didOpenPanelController runs when the host already knows it.
    willOpenPanelController(pane);
    pane->openWithImporter(NikePlusWorkoutImporter::importer());
    panelHost().setWorkoutImportController(pane);
    didOpenPanelController(pane);
}

void MyDocument::importWorkoutsFromGarminConnect(QObject *)
{
    // The course pane is of another type and has its own slot in the host, yet a running workout
    // import blocks it too.
    if (activeWorkoutImportController() || !canCloseActivePanelController())
        return;
    const auto factory = MRSidePanelFactory::factory();
    const auto pane = factory ? factory->workoutCourseImportControllerWithDelegate(this) : nullptr;
    if (!pane) {
        showAssistanceMessage(PanelNotAvailableMessageKey);
        return;
    }
    // Installing can be refused. The pane is then closed here and the host is never told of it, so
    // the host holds only a pane that was accepted.
    if (!installEditorPanelController(pane)) {
        // Without its delegate the refused pane does not report back to the document.
        pane->setDelegate(nullptr);
        pane->close();
        return;
    }
    panelHost().setWorkoutCourseImportController(pane);
}

// Returns the pane the host holds afterwards, which need not be the one passed in. If a pane was
// already there, the new one is not opened and the old one comes back; if the active pane refuses
// to close, the result is null.
std::shared_ptr<WorkoutImportController> MyDocument::installImportWorkoutsController(
    const std::shared_ptr<WorkoutImportController> &controller)
{
    // The condition below tests the pointer again, so a null controller is not installed even
    // where the assertion lets execution go on.
    HVAssertNotNil(controller);
    if (controller && !panelHost().workoutImportController() && canCloseActivePanelController()) {
        willOpenPanelController(controller);
        controller->open(nullptr);
        panelHost().setWorkoutImportController(controller);
        didOpenPanelController(controller);
    }
    return panelHost().workoutImportController();
}

// ---- Google Earth ----

void MyDocument::sendRouteToGoogleEarth(const std::shared_ptr<MRRoute> &route)
{
    if (!route)
        return;
    // Checked before the track is converted, so a missing program costs no conversion and is
    // reported ahead of any trouble with the track.
    const auto exporter = TNRouteToGoogleEarthExporter::sharedTNRouteToGoogleEarthExporter();
    if (!exporter || !exporter->isGoogleEarthInstalled()) {
        warnUserForMissingHelperApplication(GoogleEarthName, MissingHelperDetailKey);
        return;
    }
    const auto track = MRModelToTNModelTransformer::sharedInstance()->geoLocationTrackFromMRTrack(route->track());
    // A track of 0 or 1 points stops here, and so does a conversion that gave no track.
    if (!track || track->count() < 2) {
        // A line needs two points; the generic failure tells the user nothing was sent.
        presentError(TBExtensions::ensureError(platform::Error()));
        return;
    }
    const QString name = route->name().isEmpty() ? UntitledRouteName : route->name();
    platform::Error error;
    if (!exporter->sendRouteToGoogleEarthWithName(name, track, &error))
        presentError(TBExtensions::ensureError(error));
    // Counts attempts: a send that failed with an error is counted too, while a missing program or
    // a track that is too short returns earlier.
    HVUsageStatistic::addSharedCountForCategory(QStringLiteral("OG"));
}

void MyDocument::sendKMLToGoogleEarth(QObject *)
{
    if (const auto route = activeSelectedRoute())
        sendRouteToGoogleEarth(route);
}

void MyDocument::sendCourseToGoogleEarth(QObject *)
{
    // The exporter path takes a route, so the track on show is wrapped in a new one for the call.
    // Without a track controller or a track nothing is sent.
    const auto track = _ibActiveTrackController ? _ibActiveTrackController->contentTrack() : nullptr;
    if (track)
        sendRouteToGoogleEarth(MRRoute::routeWithTrack(track));
}

// ---- Store page and synchronisation ----

void MyDocument::openAppStoreLink(QObject *)
{
    // QUrl keeps the scheme in lower case, so a setting that begins with HTTPS passes the
    // comparison below. An empty setting has no scheme and fails it, and the desktop is then not
    // asked to open anything.
    const QUrl page(GeoServiceSettings::stringForKey(AppStorePageDefault));
    // A setting names a web page, nothing else the desktop would open.
    const bool webPage = page.scheme() == QLatin1String("https") || page.scheme() == QLatin1String("http");
    // Nothing else shows that the click was heard: without a page (this copy ships a placeholder
    // until the maker names one) or without a browser to show it, the user is told.
    if (!webPage || !UXKitApplication::openURL(page))
        showAlertWithMessage(QStringLiteral("cannotOpenStorePage"));
}

bool MyDocument::validateSynchronizeEnabled() const
{
    // True while the coordinator has a document of its own to sync; it is not compared with this
    // one.
    return TNCloudKitSyncCoordinator::sharedCoordinator()->document() != nullptr;
}

void MyDocument::synchronize(QObject *)
{
    // A sync can outlast the window. The result is then dropped, and the pending completion does
    // not keep the document alive.
    const std::weak_ptr<MyDocument> weakSelf = std::static_pointer_cast<MyDocument>(shared_from_this());
    // The main queue is required because the completion shows an alert or changes the status line,
    // both of which belong to the user interface thread.
    TNCloudKitSyncCoordinator::sharedCoordinator()->synchronizeWithCompletionQueue(
        TBDispatchQueue::mainQueue(), [weakSelf](const platform::Error &error, const TNCloudKitSyncSummary &summary) {
            const auto self = weakSelf.lock();
            if (!self)
                return;
            // An error ends here and leaves the status line unchanged. Otherwise the summary is
            // worded twice, sent first: 2 landmarks and 1 route sent with none received give "2
            // landmarks and 1 route" and "nothing" as the two arguments.
            if (error) {
                self->syncClientPresentError(nullptr, error);
                return;
            }
            // Without a word the user cannot tell a sync that carried nothing from one that never
            // ran. Short enough for the status line beside the progress area at the window's
            // default width, in German too.
            self->setStatusText(MRStringWithFormat(HVStringLocalizer::localize(QStringLiteral("syncCompleted"), self.get()),
                                                   {syncCountsText(summary.landmarks, summary.routes, true, self.get()),
                                                    syncCountsText(summary.landmarks, summary.routes, false, self.get())}),
                                StatusStateCompleted);
        });
}

void MyDocument::syncClientPresentError(QObject *, const platform::Error &error)
{
    // The extra button depends on domain and code together, since a code has a meaning only within
    // its domain. Its handler uses the shared preferences alone and so needs no reference to the
    // document.
    const auto alert = UXDispatchingAlertView::alertViewWithError(error);
    // No account, or one the server refuses: the place to set it is one button away.
    if (error.domain() == platform::CloudError::Domain && error.code() == platform::CloudError::NotAuthenticated)
        alert->addAlternateButtonWithTitle(HVStringLocalizer::localize(QStringLiteral("openSyncPreferences"), this), [] {
            PreferenceController::sharedInstance()->activateWithPane(MRPreferencesSyncIdentifier);
        });
    alert->showModalForWindow(sheetWindow());
}
