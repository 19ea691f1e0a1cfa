/*
 * Carries out the commands that bring in workouts or hand something over to other programs and web
 * pages. A command first tests whether it can run, then gets its helper, importer or pane from a
 * shared manager or factory, and goes on through the document's parts: panelHost for panes,
 * messages for alerts and the status line, selection for the route or way point meant. Workout
 * import panes are announced, opened, stored and confirmed in that order. The answers of the
 * helper alert and the sync come later, so they hold the document weakly and do nothing once it is
 * gone.
 */
#include "MRDocumentExchange.h"
#include "MRDocumentSelection.h"

#include "MyDocument.h"
#include "MRDocumentMessages.h"

#include "Application+UXKit.h"
#include "Converter/MRModelToTNModelTransformer.h"
#include "TNRouteToGoogleEarthExporter.h"
#include "Error+TBExtensions.h"
#include "GeoLocationTrack.h"
#include "GeoServiceSettings.h"
#include "GeoSourceTimeZones.h"
#include "GeoViewPackage/MapView.h"
#include "HVDebug.h"
#include "HVStringLocalizer.h"
#include "HVTraceLog.h"
#include "HVUsageStatistic.h"
#include "ImportExport/RouteCourseUploadController.h"
#include "ImportExport/WorkoutCourseImportController.h"
#include "ImportExport/WorkoutImportController.h"
#include "MRHelperApplicationsManager.h"
#include "MRRoute.h"
#include "MRStringWithFormat.h"
#include "MRTrack.h"
#include "MRTrackController.h"
#include "MRWayPoint.h"
#include "MRWebSiteShowing.h"
#include "MenuItem+HVKitAdditions.h"
#include "MigrationUtilities.h"
#include "PreferenceController.h"
#include "ImportExport/MRSidePanelFactory.h"
#include "ImportExport/WorkoutCourseImportController.h"
#include "ImportExport/WorkoutImportController.h"
#include "SportKitWorkoutImporter.h"
#include "Workouts/NikePlusWorkoutImporter.h"
#include "SuuntoMovesImporter.h"
#include "TBDispatchMainQueue.h"
#include "TNCloudKitSyncCoordinator.h"
#include "UXDispatchingAlertView.h"

#include "Platform/AppKit/Button.h"
#include "Platform/AppKit/ModifierKeys.h"
#include "Platform/AppKit/Toolbar.h"
#include "Platform/AppKit/ToolbarItem.h"
#include "Platform/Cloud/CloudError.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QAction>
#include <QLineEdit>
#include <QUrl>

// The commands that reach outside the program: workouts from devices, phones and other
// programs' stores, the helper programs that read GPS units, Google Earth, the store page, the
// cloud sync, the toolbar's way-point search and the web pages of a way point and of the routes
// near the map.

namespace MRDocumentExchangeDevices {

const QString GoogleEarthName = QStringLiteral("GoogleEarth");
const QString UntitledRouteName = QStringLiteral("untitled");
// Compared with the helper chosen for the Bonjour import: this one leads to the sync, any other to
// the exchange pane.
const QString MakersPhoneApplicationIdentifier = QStringLiteral("com.moravix.lorvat");
// Return codes of the missing-helper sheet, as the platform numbers its default and other buttons.
constexpr int MissingHelperLoadReturnCode = 1;
constexpr int MissingHelperCancelReturnCode = 0;

// "1 landmark", "3 routes", "2 landmarks and 1 route", or "nothing" for none of either.
QString syncCountsText(const TNCloudKitSyncTransfers &landmarks, const TNCloudKitSyncTransfers &routes, bool sent,
                       MyDocument *document)
{
    // The singular key is for exactly 1; zero does not come this far, because a kind without a
    // count is left out below.
    const auto counted = [document](int count, const char *one, const char *many) {
        return MRStringWithFormat(HVStringLocalizer::localize(QLatin1String(count == 1 ? one : many), document), {count});
    };
    const int landmarkCount = sent ? landmarks.sent : landmarks.received;
    const int routeCount = sent ? routes.sent : routes.received;
    // With 2 landmarks and 1 route, parts holds two phrases, which the joined format combines;
    // with 0 and 3 the route phrase is returned as it is, and with 0 and 0 the text for nothing.
    QStringList parts;
    if (landmarkCount > 0)
        parts.append(counted(landmarkCount, "syncLandmarkCount", "syncLandmarksCount"));
    if (routeCount > 0)
        parts.append(counted(routeCount, "syncRouteCount", "syncRoutesCount"));
    if (parts.isEmpty())
        return HVStringLocalizer::localize(QStringLiteral("syncNothing"), document);
    if (parts.size() == 1)
        return parts.first();
    return MRStringWithFormat(HVStringLocalizer::localize(QStringLiteral("syncCountsJoined"), document), {parts[0], parts[1]});
}

} // namespace MRDocumentExchangeDevices

using namespace MRDocumentExchangeDevices;

// ---- GPS units and helper programs ----

void MRDocumentExchange::importWorkoutsFromGPSUnit(QObject *)
{
    const auto manager = MRHelperApplicationsManager::sharedManager();
    const QString type = MRHelperApplicationsManager::LaunchImportType;
    // A helper that is not available leads to the sync preferences here, without an alert.
    if (manager && manager->isAvailableHelperApplicationIdentifierForType(type)) {
        if (platform::Toolbar *toolbar = _document.documentToolbar().toolbar())
            toolbar->setSelectedItemIdentifier(MyDocument::ImportFromGPSToolbarItemIdentifier);
        manager->performImportActionForHelperApplicationWithIdentifier(
            manager->selectedHelperApplicationIdentifierForType(type), &_document);
        return;
    }
    PreferenceController::sharedInstance()->activateWithPane(MRPreferencesSyncIdentifier);
}

void MRDocumentExchange::launchHelperApplication(QObject *)
{
    const auto manager = MRHelperApplicationsManager::sharedManager();
    const QString type = MRHelperApplicationsManager::LaunchImportType;
    // The same test as for the import, but a missing helper ends in an alert that offers to load
    // it instead of in the preferences.
    if (manager && manager->isAvailableHelperApplicationIdentifierForType(type)) {
        manager->launchHelperApplicationWithIdentifier(manager->selectedHelperApplicationIdentifierForType(type));
        return;
    }
    // The alert names the program the user has to install: the one chosen in the settings, else
    // the first the list offers; by its name, else by its program.
    QVariantMap helper;
    if (manager) {
        helper = manager->helperApplicationWithIdentifier(manager->selectedHelperApplicationIdentifierForType(type));
        if (helper.isEmpty() && !manager->helperApplicationsForType(type).isEmpty())
            helper = manager->helperApplicationsForType(type).first();
    }
    const QString name = helper.value(MRHelperApplicationsManager::NameKey).toString();
    _document.warnUserForMissingHelperApplication(
        name.isEmpty() ? helper.value(MRHelperApplicationsManager::ProgramKey).toString() : name,
        MissingGPSUnitHelperDetailKey);
}

void MRDocumentExchange::warnUserForMissingHelperApplication(const QString &applicationName, const QString &detailKey)
{
    const QString title =
        MRStringWithFormat(HVStringLocalizer::localize(QStringLiteral("missingGPXImportHelper"), &_document), {applicationName});
    const QString detail = HVStringLocalizer::localize(detailKey, &_document);
    const auto alert = UXDispatchingAlertView::alertViewWithTitle(title, detail);
    // A button may be pressed after the document has gone, so the lambdas hold it weakly. They
    // just pass on a return code, which keeps the decision in missingGPXImportSheetDidEnd.
    const std::weak_ptr<MyDocument> weakSelf = std::static_pointer_cast<MyDocument>(_document.shared_from_this());
    alert->addDefaultButtonWithTitle(HVStringLocalizer::localize(QStringLiteral("load"), &_document), [weakSelf] {
        if (const auto self = weakSelf.lock())
            self->exchange().missingGPXImportSheetDidEnd(MissingHelperLoadReturnCode);
    });
    alert->addCancelButtonWithTitle(HVStringLocalizer::localize(QStringLiteral("cancel"), &_document), [weakSelf] {
        if (const auto self = weakSelf.lock())
            self->exchange().missingGPXImportSheetDidEnd(MissingHelperCancelReturnCode);
    });
    _document.messages().setCurrentDocumentWindowAlert(alert);
    alert->showModalForWindow(_document.messages().sheetWindow());
}

void MRDocumentExchange::missingGPXImportSheetDidEnd(int returnCode)
{
    // Any code but that of the load button, Cancel included, ends here without doing anything.
    if (returnCode != MissingHelperLoadReturnCode)
        return;
    const QString address = HVStringLocalizer::localize(QStringLiteral("urlForGPXImportHelper"), &_document);
    HVTrace(QStringLiteral("load helper from %1").arg(address));
    // The application delegate shows the page when it is able to; otherwise the address is opened
    // through UXKitApplication.
    if (const auto web = std::dynamic_pointer_cast<MRWebSiteShowing>(MyDocument::appController()))
        web->showWebSiteWithURL(address);
    else
        UXKitApplication::openURL(QUrl(address));
}

// ---- Phones, iPods, device folders and stores ----

void MRDocumentExchange::importWorkoutsFromiPhone(QObject *sender)
{
    const auto manager = MRHelperApplicationsManager::sharedManager();
    const QString type = MRHelperApplicationsManager::BonjourImportType;
    // The test is for a choice made in the settings, not for availability as with the GPS helpers;
    // with none made the preferences open.
    if (!manager || !manager->hasSelectedHelperApplicationIdentifierForType(type)) {
        PreferenceController::sharedInstance()->activateWithPane(MRPreferencesSyncIdentifier);
        return;
    }
    // The maker's own phone application syncs through the route synchroniser.
    if (manager->selectedHelperApplicationIdentifierForType(type) == MakersPhoneApplicationIdentifier)
        synchronize(sender);
    else
        _document.panelHost().showBonjourRouteExchangePane(sender);
}

void MRDocumentExchange::importWorkoutsFromiPod(QObject *)
{
    // An import already under way is not disturbed, and a missing device ends the command without
    // a word; a device without workouts gets an alert.
    if (_document.activeWorkoutImportController())
        return;
    const auto importer = SportKitWorkoutImporter::importer();
    if (!importer || !importer->isDeviceAvailable())
        return;
    // No list at all and an empty one are treated alike, as both leave nothing to import.
    const auto workouts = importer->workouts().value_or(QList<std::shared_ptr<MRWorkout>>());
    if (workouts.isEmpty()) {
        HVRunAlert(QStringLiteral("cannotImportWorkoutFromiPod"), _document.windowNibName(), _document.messages().sheetWindow());
        return;
    }
    HVUsageStatistic::addSharedCountForCategory(QStringLiteral("WI"));
    _document.model().openImportWorkoutsPane(workouts);
}

namespace MRDocumentExchangeDevices {

// The device-folder commands: a new workout import pane reading from the source.
void importWorkoutsFromSource(MyDocument &document, unsigned long source)
{
    // Tested before a pane is made, so that none is built just to be dropped.
    if (document.activeWorkoutImportController() || !document.panelHost().canCloseActivePanelController())
        return;
    const auto factory = MRSidePanelFactory::factory();
    // A missing factory and a factory that returns no pane end the same way, in the message that
    // the panel is not available.
    const auto pane = factory ? factory->workoutImportControllerWithDelegate(&document) : nullptr;
    if (!pane) {
        document.messages().showAssistanceMessage(MyDocument::PanelNotAvailableMessageKey);
        return;
    }
    // The source has to be set before the installation, because that opens the pane.
    pane->setImportSource(source);
    document.exchange().installImportWorkoutsController(pane);
}

} // namespace MRDocumentExchangeDevices

void MRDocumentExchange::importWorkoutsFromGarminDevice(QObject *)
{
    importWorkoutsFromSource(_document, WorkoutImportController::GarminDeviceFoldersImportSource);
}

void MRDocumentExchange::importWorkoutsFromSuuntoDevice(QObject *)
{
    // importWorkoutsFromSource repeats these tests; they come first here so that the upload
    // settings stay untouched when another pane stops the command.
    if (_document.activeWorkoutImportController() || !_document.panelHost().canCloseActivePanelController())
        return;
    SuuntoMovesImporter::configureUploadSettings();
    importWorkoutsFromSource(_document, WorkoutImportController::SuuntoDeviceFoldersImportSource);
}

void MRDocumentExchange::importWorkoutsFromSuunto2Device(QObject *)
{
    // Reads from the same source as the Suunto command above but leaves the upload settings as
    // they are.
    importWorkoutsFromSource(_document, WorkoutImportController::SuuntoDeviceFoldersImportSource);
}

void MRDocumentExchange::importWorkoutsFromPaceLedger(QObject *)
{
    importWorkoutsFromSource(_document, WorkoutImportController::WorkoutLogStoreImportSource);
}

void MRDocumentExchange::importWorkoutsFromNikePlus(QObject *)
{
    if (_document.activeWorkoutImportController() || !_document.panelHost().canCloseActivePanelController())
        return;
    const auto factory = MRSidePanelFactory::factory();
    const auto pane = factory ? factory->workoutImportControllerWithDelegate(&_document) : nullptr;
    if (!pane) {
        _document.messages().showAssistanceMessage(MyDocument::PanelNotAvailableMessageKey);
        return;
    }
    // Not done through installImportWorkoutsController, since that opens the pane by
    // open(nullptr), whereas this one is opened with an importer. The order is the same in both:
    // announce, open, store, confirm.
    _document.panelHost().willOpenPanelController(pane);
    pane->openWithImporter(NikePlusWorkoutImporter::importer());
    _document.panelHost().setWorkoutImportController(pane);
    _document.panelHost().didOpenPanelController(pane);
}

void MRDocumentExchange::importWorkoutsFromGarminConnect(QObject *)
{
    // A running workout import keeps the course pane from opening as well.
    if (_document.activeWorkoutImportController() || !_document.panelHost().canCloseActivePanelController())
        return;
    const auto factory = MRSidePanelFactory::factory();
    const auto pane = factory ? factory->workoutCourseImportControllerWithDelegate(&_document) : nullptr;
    if (!pane) {
        _document.messages().showAssistanceMessage(MyDocument::PanelNotAvailableMessageKey);
        return;
    }
    if (!_document.panelHost().installEditorPanelController(pane)) {
        // Without its delegate the refused pane does not report back to the document.
        pane->setDelegate(nullptr);
        pane->close();
        return;
    }
    // Stored once the host has taken the pane, so that the document does not refer to one that was
    // refused and closed.
    _document.panelHost().setWorkoutCourseImportController(pane);
}

std::shared_ptr<WorkoutImportController> MRDocumentExchange::installImportWorkoutsController(
    const std::shared_ptr<WorkoutImportController> &controller)
{
    HVAssertNotNil(controller);
    // A pane already in place is not replaced. The caller learns from the return value which one
    // holds the place: the new one, an earlier one, or null when none was installed.
    if (controller && !_document.panelHost().workoutImportController() && _document.panelHost().canCloseActivePanelController()) {
        _document.panelHost().willOpenPanelController(controller);
        controller->open(nullptr);
        _document.panelHost().setWorkoutImportController(controller);
        _document.panelHost().didOpenPanelController(controller);
    }
    return _document.panelHost().workoutImportController();
}

// ---- Google Earth ----

void MRDocumentExchange::sendRouteToGoogleEarth(const std::shared_ptr<MRRoute> &route)
{
    if (!route)
        return;
    const auto exporter = TNRouteToGoogleEarthExporter::sharedTNRouteToGoogleEarthExporter();
    // Without the program the user gets the same alert as for a missing GPS helper, with a
    // different detail text.
    if (!exporter || !exporter->isGoogleEarthInstalled()) {
        _document.warnUserForMissingHelperApplication(GoogleEarthName, MissingHelperDetailKey);
        return;
    }
    const auto track = MRModelToTNModelTransformer::sharedInstance()->geoLocationTrackFromMRTrack(route->track());
    if (!track || track->count() < 2) {
        // A line needs two points; the generic failure tells the user nothing was sent.
        _document.presentError(TBExtensions::ensureError(platform::Error()));
        return;
    }
    const QString name = route->name().isEmpty() ? UntitledRouteName : route->name();
    platform::Error error;
    // The exporter may fail without filling in the error; ensureError is there so that the
    // document has one to present.
    if (!exporter->sendRouteToGoogleEarthWithName(name, track, &error))
        _document.presentError(TBExtensions::ensureError(error));
    // Reached after a failed sending too, so attempts are counted, while the early returns above
    // are not.
    HVUsageStatistic::addSharedCountForCategory(QStringLiteral("OG"));
}

void MRDocumentExchange::sendKMLToGoogleEarth(QObject *)
{
    if (const auto route = _document.selection().activeSelectedRoute())
        sendRouteToGoogleEarth(route);
}

void MRDocumentExchange::sendCourseToGoogleEarth(QObject *)
{
    const auto &controller = _document.hiliteTrackController();
    // A course is a bare track, so it is wrapped in a route to go the same way as a selected one;
    // without a controller or a track nothing happens.
    const auto track = controller ? controller->contentTrack() : nullptr;
    if (track)
        sendRouteToGoogleEarth(MRRoute::routeWithTrack(track));
}

// ---- Store page and synchronisation ----

void MRDocumentExchange::openAppStoreLink(QObject *)
{
    // QUrl puts the scheme in lower case, so capitals in the setting do no harm. An empty setting
    // has an empty scheme and ends in the message, and a "file" address is not handed to the
    // desktop.
    const QUrl page(GeoServiceSettings::stringForKey(AppStorePageDefault));
    // A setting names a web page, nothing else the desktop would open.
    const bool webPage = page.scheme() == QLatin1String("https") || page.scheme() == QLatin1String("http");
    // Nothing else shows that the click was heard: without a page (this copy ships a placeholder
    // until the maker names one) or without a browser to show it, the user is told.
    if (!webPage || !UXKitApplication::openURL(page))
        _document.messages().showAlertWithMessage(QStringLiteral("cannotOpenStorePage"));
}

bool MRDocumentExchange::validateSynchronizeEnabled() const
{
    // The command is enabled while the coordinator has a document to sync, which need not be this
    // one.
    return TNCloudKitSyncCoordinator::sharedCoordinator()->document() != nullptr;
}

void MRDocumentExchange::synchronize(QObject *)
{
    const std::weak_ptr<MyDocument> weakSelf = std::static_pointer_cast<MyDocument>(_document.shared_from_this());
    // The completion is asked for on the main queue because it shows alerts and writes the status
    // line.
    TNCloudKitSyncCoordinator::sharedCoordinator()->synchronizeWithCompletionQueue(
        TBDispatchQueue::mainQueue(), [weakSelf](const platform::Error &error, const TNCloudKitSyncSummary &summary) {
            // The document may have been closed while the sync ran; its result is then dropped, an
            // error included.
            const auto self = weakSelf.lock();
            if (!self)
                return;
            if (error) {
                self->exchange().syncClientPresentError(nullptr, error);
                return;
            }
            // Without a word the user cannot tell a sync that carried nothing from one that never
            // ran. Short enough for the status line beside the progress area at the window's
            // default width, in German too.
            self->messages().setStatusText(MRStringWithFormat(HVStringLocalizer::localize(QStringLiteral("syncCompleted"), self.get()),
                                                   {syncCountsText(summary.landmarks, summary.routes, true, self.get()),
                                                    syncCountsText(summary.landmarks, summary.routes, false, self.get())}),
                                MRDocumentMessaging::StatusStateCompleted);
        });
}

void MRDocumentExchange::syncClientPresentError(QObject *, const platform::Error &error)
{
    // The alert is built from whatever error came. The domain is tested along with the code
    // further down, because the same number may mean something else in another domain.
    const auto alert = UXDispatchingAlertView::alertViewWithError(error);
    // No account, or one the server refuses: the place to set it is one button away.
    if (error.domain() == platform::CloudError::Domain && error.code() == platform::CloudError::NotAuthenticated)
        alert->addAlternateButtonWithTitle(HVStringLocalizer::localize(QStringLiteral("openSyncPreferences"), &_document), [] {
            PreferenceController::sharedInstance()->activateWithPane(MRPreferencesSyncIdentifier);
        });
    alert->showModalForWindow(_document.messages().sheetWindow());
}

// ---- Way-point search and web links ----

namespace MRDocumentExchangeWebLinks {

const QString DefaultOpenStreetMapWebSite = QStringLiteral("https://www.openstreetmap.org");
const QString DefaultGoogleMapsWebSite = QStringLiteral("https://www.google.com");
// The portal counts its levels the other way: its level is this minus the map's.
constexpr long PortalZoomBase = 18;

QString webSite(const QString &key)
{
    // Done on each reading, so that it does not matter whether the defaults were registered
    // before.
    MRDocumentExchange::registerWebLinkDefaults();
    // A setting that ends in two slashes loses both, so that joining it with a path such as
    // "/maps?" gives a single one; an empty setting stays empty.
    QString site = platform::UserDefaults::standard().stringForKey(key);
    // The paths below begin with "/".
    while (site.endsWith(QLatin1Char('/')))
        site.chop(1);
    return site;
}

// The tag of a menu item or button; a sender without one counts as tag 0, as an untagged menu
// item does.
int tagOfSender(QObject *sender)
{
    // The platform's button and QAction keep their tags in different places, so each is asked in
    // its own way. For another kind of object the property is read, and a missing or non-numeric
    // one gives 0.
    if (const auto *button = qobject_cast<platform::Button *>(sender))
        return button->tag();
    if (const auto *item = qobject_cast<QAction *>(sender))
        return HVKitAdditions::tag(item);
    return sender ? sender->property("tag").toInt() : 0;
}

} // namespace MRDocumentExchangeWebLinks

using namespace MRDocumentExchangeWebLinks;

void MRDocumentExchange::registerWebLinkDefaults()
{
    platform::UserDefaults::standard().registerDefaults({
        {OpenStreetMapWebSiteDefault, DefaultOpenStreetMapWebSite},
        {GoogleMapsWebSiteDefault, DefaultGoogleMapsWebSite},
    });
}

void MRDocumentExchange::searchWayPointUsingToolbarSearchField(QObject *)
{
    // The toolbar may have no search item, or one with another kind of view; the window's own
    // field then takes its place. Without either the command does nothing, while an empty text is
    // passed on like any other.
    platform::ToolbarItem *searchItem = _document.documentToolbar().toolbarSearchItem();
    const auto *field = searchItem ? qobject_cast<QLineEdit *>(searchItem->view()) : nullptr;
    if (!field)
        field = _document.windowSetup().wayPointSearchFieldView();
    if (field)
        _document.selection().selectWayPointWithNameBeginningWith(field->text());
}

QString MRDocumentExchange::wayPointURLForOpenStreetMap(const std::shared_ptr<MRWayPoint> &wayPoint) const
{
    // No way point gives an empty string instead of an address without a place.
    if (!wayPoint)
        return {};
    // asprintf writes %f with six decimals in the C locale, so a point at 47.5 and 8.25 gives
    // "lat=47.500000&lon=8.250000" under a German locale too, where a decimal comma would spoil
    // the numbers.
    return webSite(OpenStreetMapWebSiteDefault) + QStringLiteral("/?")
           + QString::asprintf("lat=%f&lon=%f&zoom=%f", wayPoint->latitude(), wayPoint->longitude(),
                               OpenStreetMapWayPointZoom);
}

QString MRDocumentExchange::wayPointURLForGoogleMaps(const std::shared_ptr<MRWayPoint> &wayPoint) const
{
    if (!wayPoint)
        return {};
    // Latitude comes first, then longitude: 47.5 and 8.25 become "q=47.500000,8.250000". The comma
    // separates the two, so neither number may contain one.
    return webSite(GoogleMapsWebSiteDefault) + QStringLiteral("/maps?")
           + QString::asprintf("q=%f,%f&t=k", wayPoint->latitude(), wayPoint->longitude());
}

void MRDocumentExchange::showWayPointInInternet(QObject *sender)
{
    const auto web = std::dynamic_pointer_cast<MRWebSiteShowing>(MyDocument::appController());
    // Without a delegate that knows, the browser tells the user when the network is down.
    if (web && !web->isInternetAvailable(true))
        return;
    const auto wayPoint = _document.selection().selectedWayPoint();
    if (!wayPoint)
        return;
    HVTrace(QStringLiteral("%1 %2").arg(wayPoint->description()).arg(int(wayPoint->hasCoordinates())));
    // Without coordinates there is no place to show, so no address is built.
    if (!wayPoint->hasCoordinates())
        return;
    QString address;
    // The tag chooses the web site, so one handler serves several menu items; a tag that names
    // neither site opens nothing.
    switch (tagOfSender(sender)) {
    case GoogleMapsLinkTag:
        address = wayPointURLForGoogleMaps(wayPoint);
        break;
    case OpenStreetMapLinkTag:
        address = wayPointURLForOpenStreetMap(wayPoint);
        break;
    default:
        return;
    }
    HVTrace(address);
    UXKitApplication::openURL(QUrl(address));
}

void MRDocumentExchange::showNearbyTracks(QObject *sender)
{
    const quint64 flags = _document.currentModifierFlags();
    // Option alone or with Shift counts; together with Control or Command it does not, and the
    // pane opens as for a plain click.
    const bool optionDown = (flags & platform::ModifierFlagOption)
                            && !(flags & (platform::ModifierFlagControl | platform::ModifierFlagCommand));
    if (optionDown) {
        // The portal page is asked for around the map's centre, so without a map view the command
        // ends.
        MapView *mapView = _document.mapView();
        if (!mapView)
            return;
        const GeoPoint centre = mapView->centerGeoPoint();
        // The country comes from the default time zone, not from the map's centre, so the two may
        // disagree.
        const QString country = GeoSourceTimeZones().countryCodeForDefaultTimeZone();
        // At map level 12 with the centre at 47.5, 8.25 and the country CH the text is
        // "country=CH#6_47.500000_8.250000", as 18 - 12 = 6. The part from "#" on is the fragment,
        // which a browser keeps for the page instead of sending it to the server.
        const QString query = QStringLiteral("country=%1").arg(country)
                              + QString::asprintf("#%ld_%f_%f", PortalZoomBase - mapView->zoomLevel(),
                                                  centre.lat, centre.lon);
        const QString portal =
            RouteCourseUploadController::webSiteURLStringForCommunity(RouteCourseUploadController::CommunityGPSies);
        // The path below brings its own slash, so those at the end of the portal's address are cut
        // first, as in webSite.
        QString address = portal;
        while (address.endsWith(QLatin1Char('/')))
            address.chop(1);
        address += QStringLiteral("/home.do?") + query;
        HVTrace(address);
        UXKitApplication::openURL(QUrl(address));
        return;
    }
    // The pane is shown first and the toolbar selection follows it; a window without a toolbar
    // just gets the pane.
    _document.panelHost().showCourseImportExportPane(sender);
    if (platform::Toolbar *toolbar = _document.documentToolbar().toolbar())
        toolbar->setSelectedItemIdentifier(MyDocument::RoutesNearbyToolbarItemIdentifier);
}
