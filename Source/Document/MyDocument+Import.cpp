/*
 * Sorts incoming workout, track and map data by its type and content, and hands it to an import
 * pane, to the merge into the document's network or to the track network's coordinator. A file
 * arrives at performImportFile with a type name, and GPX and Garmin history files are also scanned
 * for marker tags before a route is chosen. Converted data passes through an MRImportResult, which
 * placeImportedElements distributes according to the browser showing in the source panel. GPX
 * files waiting for the user's answer collect in one list behind one alert. Alerts and sheets hang
 * on the document's window, and callbacks that may run late hold the document weakly.
 */
#include "MyDocument.h"

#include "ASActivity.h"
#include "Converter/MRFileTextScanner.h"
#include "Converter/MRGPXExchange.h"
#include "TNDocumentImportCoordinator.h"
#include "TBDispatchQueue.h"
#include "TNRoute.h"
#include "GeoViewPackage/MapView.h"
#include "HVDebug.h"
#include "HVApplicationLocalizer.h"
#include "HVStringLocalizer.h"
#include "HVTraceLog.h"
#include "MRDocumentController.h"
#include "MRDocumentServices.h"
#include "MRStringWithFormat.h"
#include "MRHelpShowing.h"
#include "MRModelController.h"
#include "MRRoute.h"
#include "MRSection.h"
#include "MRWayPoint.h"
#include "MRWorkout.h"
#include "Diary/DiaryWindowController.h"
#include "SidePanels/DocumentSourceController.h"
#include "SidePanels/MRSidePanelFactory.h"
#include "ImportExport/WorkoutCourseImportController.h"
#include "ImportExport/WorkoutImportController.h"
#include "UXDispatchingAlertView.h"
#include "External/HVKit/CoreData/MigrationUtilities.h"

#include "Platform/AppKit/Application.h"
#include "Platform/Foundation/Error.h"
#include "Platform/XML/XMLDocument.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLocale>
#include <QMimeData>
#include <QUrl>

// How files, kept data, pasted text and the import panes' results reach the document: into the
// network through the import merge, or into the workout import panes. Opened files come through
// the document controller, which picks the entry point by the file's extension.

namespace MyDocumentImportFile {

// The open sheet's file types, in the order the sheet offers them.
const QStringList ImportFileTypes = {
    QStringLiteral("gpx"), QStringLiteral("tcx"), QStringLiteral("kml"), QStringLiteral("hst"),
    QStringLiteral("hrm"), QStringLiteral("gtc"), QStringLiteral("fit"), QStringLiteral("pwx"),
    QStringLiteral("xml"), QStringLiteral("fitlog"),
};

const QString ImportFileTypesText = QStringLiteral(
    "GPX Files, Garmin TCX and FIT files, GoogleEarth KML files,\nPolar HRM and XML files containing distance "
    "information, TrainingPeaks PWX files, SportTracks fitlog.");

// The three GPX markers leave the tag open, so they match with or without attributes; as text they
// are also the start of <trkpt and <rtept. The three Garmin markers include the closing bracket
// and match only a tag written without attributes.
const QString TrackMarker = QStringLiteral("<trk");
const QString RouteMarker = QStringLiteral("<rte");
const QString WayPointMarker = QStringLiteral("<wpt");
const QString ActivitiesMarker = QStringLiteral("<Activities>");
const QString LatitudeMarker = QStringLiteral("<LatitudeDegrees>");
const QString CoursesMarker = QStringLiteral("<Courses>");

// Each answer serves twice: as the localization key of its button's title and as the value
// compared once the alert has closed. Both uses must keep the same text.
const QString ActivityAnswer = QStringLiteral("activity");
const QString RouteAnswer = QStringLiteral("route");

// Several failed diary entries are told in one alert: the first error's description, each
// error's reason on a line of its own.
platform::Error combinedError(const QList<platform::Error> &errors)
{
    // The list must hold at least one error, since first() is taken without a check;
    // importDiaryEntriesWithWorkouts calls this only with a filled list. A single error goes back
    // unchanged, with its own user info.
    if (errors.size() == 1)
        return errors.first();
    const platform::Error &first = errors.first();
    QStringList reasons;
    QVariantList underlying;
    for (const platform::Error &error : errors) {
        const QString reason = error.localizedFailureReason();
        // An error without a failure reason contributes its description, so no line stays blank.
        // With the reasons "A", none and "C", and "B" as the second error's description, the
        // joined text is "A", "B", "C" on three lines.
        reasons.append(reason.isEmpty() ? error.localizedDescription() : reason);
        underlying.append(error.toVariant());
    }
    QVariantMap userInfo;
    userInfo.insert(platform::Error::LocalizedDescriptionKey, first.localizedDescription());
    userInfo.insert(platform::Error::LocalizedFailureReasonKey, reasons.join(QLatin1Char('\n')));
    userInfo.insert(platform::Error::MultipleUnderlyingErrorsKey, underlying);
    // Domain and code are those of the first error too; the others survive in full only in the
    // list of underlying errors.
    return platform::Error(first.domain(), first.code(), userInfo);
}

// An OpenStreetMap route relation goes into the track network through the import coordinator,
// which fetches the ways the road-network store lacks; the user hears of the route added or of
// the failure.
void importRelationIntoTrackNetwork(MyDocument &document, const QString &path)
{
    const auto coordinator = TNDocumentImportCoordinator::sharedCoordinator();
    // Fetching ways can outlast the document. The callback therefore holds it weakly and does
    // nothing if the document has gone by then.
    const std::weak_ptr<MyDocument> weakDocument = std::static_pointer_cast<MyDocument>(document.shared_from_this());
    // Without a model manager there is no open track network to import into, so the user gets an
    // error and the coordinator is not asked to start.
    if (!coordinator->modelManager()) {
        document.presentError(TNDocumentImportCoordinator::makeErrorForFile(
            path, QStringLiteral("cannotOpenFile"), QStringLiteral("trackNetworkNotOpen"), QString()));
        return;
    }
    // The callback presents alerts, which is why the main queue is passed along with it.
    coordinator->importFile(
        path, TBDispatchQueue::mainQueue(),
        [weakDocument, path](const std::optional<QList<std::shared_ptr<TNRoute>>> &routes, const platform::Error &error) {
            const auto self = weakDocument.lock();
            if (!self)
                return;
            // An error, a missing list and an empty list all count as failure. Only the first
            // brings its own error to show; for the other two an "empty track" error is made here,
            // so presentError always gets something to say.
            if (error || !routes || routes->isEmpty()) {
                self->presentError(error ? error
                                         : TNDocumentImportCoordinator::makeErrorForFile(
                                               path, QStringLiteral("cannotOpenFile"), QStringLiteral("empty track"),
                                               QStringLiteral("import.error.fileContainsNoData")));
                return;
            }
            QStringList titles;
            for (const auto &route : *routes)
                titles << route->title();
            const auto alert = UXDispatchingAlertView::alertViewWithTitle(
                MRStringWithFormat(HVStringLocalizer::localize(QStringLiteral("importedIntoTrackNetwork"), self.get()),
                                   {titles.join(QStringLiteral(", "))}),
                HVStringLocalizer::localize(QStringLiteral("importedIntoTrackNetworkDetail"), self.get()));
            alert->addDefaultButtonWithTitle(HVApplicationLocalizer::localize(QStringLiteral("OK")));
            alert->showModalForWindow(self->documentWindow() ? self->documentWindow()->window() : self->windowForSheet());
        });
}

} // namespace MyDocumentImportFile

using namespace MyDocumentImportFile;

// ---- Files ----

void MyDocument::importFromFile(QObject *)
{
    // Checked before the panel opens, so that the user does not pick files the document cannot
    // take yet.
    if (!canImportXML()) {
        showAssistanceMessage(QStringLiteral("needsCalibratedMap"));
        return;
    }
    auto *panel = new QFileDialog(sheetWindow());
    panel->setObjectName(QStringLiteral("importOpenPanel"));
    // The panel deletes itself after closing. It is also the context object of the connection
    // below, so the handler goes away together with it.
    panel->setAttribute(Qt::WA_DeleteOnClose);
    // Qt's own dialog: the same on every desktop, and it can show the message below.
    panel->setOption(QFileDialog::DontUseNativeDialog);
    panel->setAcceptMode(QFileDialog::AcceptOpen);
    panel->setFileMode(QFileDialog::ExistingFiles);
    // Window modality needs a parent to block. Without a sheet window the panel blocks the whole
    // application instead.
    panel->setWindowModality(panel->parentWidget() ? Qt::WindowModal : Qt::ApplicationModal);
    // Builds one filter for all types, in Qt's form "title (*.gpx *.tcx *.kml ...)". A type added
    // to ImportFileTypes appears here by itself, but the message text below has to be changed by
    // hand.
    QStringList patterns;
    for (const QString &type : ImportFileTypes)
        patterns.append(QStringLiteral("*.") + type);
    panel->setNameFilter(QStringLiteral("%1 (%2)").arg(localizedStringForKey(QStringLiteral("importFiles")),
                                                       patterns.join(QLatin1Char(' '))));
    panel->setDirectory(QDir::homePath());
    auto *message = new QLabel(QStringLiteral("%1\n%2").arg(
                                   localizedStringForKey(QStringLiteral("importFilesWithFileType")), ImportFileTypesText),
                               panel);
    message->setObjectName(QStringLiteral("importOpenPanelMessage"));
    message->setWordWrap(true);
    // Row indexes start at 0, so rowCount() names the first row after the existing ones: with 4
    // rows the label goes into row 4. It spans all columns. The cast guards against a dialog whose
    // layout is not a grid.
    if (auto *grid = qobject_cast<QGridLayout *>(panel->layout()))
        grid->addWidget(message, grid->rowCount(), 0, 1, grid->columnCount());

    const std::weak_ptr<MyDocument> weakSelf = std::static_pointer_cast<MyDocument>(shared_from_this());
    // Runs for a cancelled panel as well, so the result is checked before the selection is read.
    QObject::connect(panel, &QDialog::finished, panel, [panel, weakSelf](int result) {
        const auto self = weakSelf.lock();
        if (!self || result != QDialog::Accepted)
            return;
        QList<QUrl> urls;
        for (const QString &path : panel->selectedFiles())
            urls.append(QUrl::fromLocalFile(path));
        if (!urls.isEmpty())
            self->importURLs(urls);
    });
    panel->open();
}

// Expects local file URLs: toLocalFile gives an empty string for any other kind, and
// performImportFile turns an empty path down.
bool MyDocument::importURLs(const QList<QUrl> &urls)
{
    QStringList paths;
    for (const QUrl &url : urls)
        paths.append(url.toLocalFile());
    return importFiles(paths);
}

// True means only that the paths were handed to the document controller. A caller that needs the
// outcome uses the overload with a completion handler.
bool MyDocument::importFiles(const QList<QString> &paths)
{
    importFiles(paths, nullptr);
    return true;
}

void MyDocument::importFiles(
    const QStringList &paths,
    std::function<void(const QList<platform::DocumentPtr> &, const platform::Error *)> completionHandler)
{
    HVTrace(QStringLiteral("import files: %1").arg(paths.join(QStringLiteral(", "))));
    const auto controller = MRDocumentController::sharedMRDocumentController();
    // The target has to be set before openFiles, so that the controller knows which document the
    // files are meant for when it begins to open them.
    controller->setTargetDocument(std::static_pointer_cast<platform::Document>(shared_from_this()));
    controller->openFiles(paths, std::move(completionHandler));
}

// Picks the way in by type name. True means that a pane, a question or an import was started, not
// that elements have arrived. The error pointer is required, but false can also come back with the
// error untouched, as for an empty path or an unknown type, so callers must not rely on it being
// filled.
bool MyDocument::performImportFile(const QString &path, const QString &typeName, platform::Error *error)
{
    if (path.isEmpty())
        return false;
    if (!error) {
        hvdebug::fail(HV_CHECK_SITE(true), "error");
        return false;
    }
    HVTrace(QStringLiteral("will import type: %1").arg(typeName));

    if (typeName == MRGPXDocumentType) {
        // Read in chunks: a recorded GPX file can be hundreds of megabytes, and a track or route
        // anywhere decides the question.
        const MRFileTextScanner::Result scan =
            MRFileTextScanner::scanFile(path, {TrackMarker, RouteMarker, WayPointMarker}, [](const QStringList &found) {
                // A way point alone must not settle the question, because GPX files usually list
                // way points before routes and tracks. Only after the whole file has been seen
                // without either is it known to hold way points alone.
                return found.contains(TrackMarker) || found.contains(RouteMarker);
            });
        if (scan.readable && (scan.contains(TrackMarker) || scan.contains(RouteMarker))) {
            importGPXFileWithUserTypeSelection(path);
            addUsageCountForCategory(QStringLiteral("FG"));
            return true;
        }
        if (scan.readable && scan.contains(WayPointMarker)) {
            QFile file(path);
            if (file.open(QIODevice::ReadOnly)) {
                // Mapped where the file system allows it, and not kept in the page cache's way.
                QByteArray data;
                // fromRawData does not copy: the array points straight into the mapping. The
                // import has to be finished with the bytes before unmap, and data is cleared first
                // so that it does not refer to unmapped memory. Where mapping fails, the file is
                // read into memory instead.
                if (uchar *mapped = file.map(0, file.size())) {
                    data = QByteArray::fromRawData(reinterpret_cast<const char *>(mapped), file.size());
                    importElementsFromData(data, MRGPXDocumentType);
                    data.clear();
                    file.unmap(mapped);
                } else {
                    importElementsFromData(file.readAll(), MRGPXDocumentType);
                }
                addUsageCountForCategory(QStringLiteral("FG"));
                return true;
            }
        }
        *error = TNDocumentImportCoordinator::makeErrorForFile(path, QStringLiteral("errorInvalidFormat"),
                                                               QStringLiteral("invalid encoding"),
                                                               QStringLiteral("please make sure the file contains valid data"));
        return false;
    }
    if (typeName == MRGarminHistoryDocumentType) {
        const MRFileTextScanner::Result scan =
            MRFileTextScanner::scanFile(path, {ActivitiesMarker, LatitudeMarker, CoursesMarker},
                                        [](const QStringList &found) {
                                            // Activities and a latitude together choose the pane,
                                            // so nothing later in the file matters. Activities
                                            // alone cannot end the scan, since the first position
                                            // may come much further on.
                                            return found.contains(ActivitiesMarker) && found.contains(LatitudeMarker);
                                        });
        // Activities with positions go to the course pane, and activities without any, such as an
        // indoor session, to the merge pane. Courses count only when there are no activities. A
        // file with none of these is declined.
        if (scan.contains(ActivitiesMarker)) {
            if (scan.contains(LatitudeMarker))
                showImportWorkoutCoursePaneWithFilePath(path);
            else
                showImportWorkoutWithMergePaneWithFilePath(path);
        } else if (scan.contains(CoursesMarker)) {
            showImportWorkoutCoursePaneWithFilePath(path);
        } else {
            return false;
        }
        addUsageCountForCategory(QStringLiteral("FT"));
        return true;
    }
    // Relation files carry the same type name as generic XML workouts, so they must be recognised
    // by content before the general case below claims them.
    if (typeName == MRGenericXMLWorkoutDocumentType && TNDocumentImportCoordinator::isOSMRelationFile(path)) {
        importRelationIntoTrackNetwork(*this, path);
        return true;
    }
    if (typeName == MRGenericXMLWorkoutDocumentType) {
        showImportWorkoutCoursePaneWithFilePath(path);
        return true;
    }
    // These types need no look into the file: all go to the course pane and differ only in the
    // usage category counted. The table holds the addresses of the type names, and the loop
    // compares the strings behind them.
    const std::pair<const QString *, const char *> coursePaneTypes[] = {
        {&MRGarminFITDocumentType, "FI"},
        {&MRiPodWorkoutDocumentType, "FN"},
        {&MRTrainingPeaksDocumentType, "FX"},
    };
    for (const auto &[type, category] : coursePaneTypes) {
        if (typeName == *type) {
            showImportWorkoutCoursePaneWithFilePath(path);
            addUsageCountForCategory(QString::fromLatin1(category));
            return true;
        }
    }
    if (typeName == MRKMLDocumentType) {
        showImportRouteCoursePaneWithFilePath(path);
        addUsageCountForCategory(QStringLiteral("FK"));
        return true;
    }
    return false;
}

// One answer covers all GPX files that arrive while the question is open. If a.gpx raises the
// alert and b.gpx and c.gpx follow, the title stays "a.gpx", the other two only join the list, and
// "activity" then sends all three to the course pane.
void MyDocument::importGPXFileWithUserTypeSelection(const QString &path)
{
    _importFilesAsTypeCollection.append(path);
    if (_importFilesAsTypeAlert)
        return;
    auto alert = UXDispatchingAlertView::alertViewWithTitle(
        QFileInfo(path).fileName(), HVStringLocalizer::localize(QStringLiteral("askImportFileAsActivityOrRoute"), this));
    // Shared between the button blocks and the closing block, which outlive this method. Cancel
    // leaves it empty, so neither branch of the loop below matches and the waiting files are
    // dropped.
    const auto answer = std::make_shared<QString>();
    alert->addDefaultButtonWithTitle(HVStringLocalizer::localize(ActivityAnswer, this),
                                     [answer] { *answer = ActivityAnswer; });
    alert->addAlternateButtonWithTitle(HVStringLocalizer::localize(RouteAnswer, this), [answer] { *answer = RouteAnswer; });
    alert->addCancelButtonWithTitle(HVStringLocalizer::localize(QStringLiteral("cancel"), this));
    alert->addHelpButtonWithBlock([] {
        if (auto *help = dynamic_cast<MRHelpShowing *>(platform::Application::delegate().get()))
            help->showHelpForFAQAnchor(QStringLiteral("importTracksAsType"));
    });
    _importFilesAsTypeAlert = alert;

    const std::weak_ptr<MyDocument> weakSelf = std::static_pointer_cast<MyDocument>(shared_from_this());
    alert->showModalForWindow(sheetWindow(), [weakSelf, answer] {
        const auto self = weakSelf.lock();
        if (!self)
            return;
        // The list and the alert are both reset before the panes are opened. A GPX file that
        // arrives from then on raises a new question instead of joining a list that is already
        // being worked through.
        const QStringList paths = std::exchange(self->_importFilesAsTypeCollection, {});
        self->_importFilesAsTypeAlert.reset();
        for (const QString &waiting : paths) {
            if (*answer == ActivityAnswer)
                self->showImportWorkoutCoursePaneWithFilePath(waiting);
            else if (*answer == RouteAnswer)
                self->showImportRouteCoursePaneWithFilePath(waiting);
        }
    });
}

// Reads a single heart-rate file and offers it in the workouts pane. Nothing happens while that
// pane is already open. A type other than the two handled here leaves the workout null and ends in
// the "noImportElements" alert.
void MyDocument::importWorkoutFromURL(const QUrl &url, const QString &typeName)
{
    if (panelHost().workoutImportController() || url.isEmpty())
        return;
    std::shared_ptr<MRWorkout> workout;
    if (typeName == MRPolarHRMWorkoutDocumentType)
        workout = MRGPXExchange::sharedInstance().unarchivePolarWorkoutFromURL(url);
    else if (typeName == MRCSVHRMWorkoutDocumentType)
        workout = MRGPXExchange::sharedInstance().unarchivePaceLedgerWorkoutFromURL(url);
    // Without a diary controller the check for duplicates is skipped and the workout goes on to
    // the pane.
    const auto diary = DiaryWindowController::sharedInstance();
    if (!workout || (diary && diary->entryForWorkout(workout))) {
        HVTrace(QStringLiteral("empty or invalid or already in diary existing workout file at url: %1")
                    .arg(url.toString()));
        // The user learns which it is: a file to give up on, or one imported before. The HRM
        // reader takes only files that record speed, which a heart-rate recording need not.
        if (workout)
            runAlertForKey(QStringLiteral("workoutAlreadyInDiary"));
        else
            runAlertForKey(typeName == MRPolarHRMWorkoutDocumentType ? QStringLiteral("noPolarWorkout")
                                                                     : QStringLiteral("noImportElements"));
        return;
    }
    openImportWorkoutsPane({workout});
}

// ---- Kept data and converted elements ----

void MyDocument::setXMLImportData(const QByteArray &data, const QString &typeName)
{
    // Data and type are kept as a pair until performHandleImportData uses them; a second call
    // before that replaces the first pair.
    _importDocumentData = data;
    _importDocumentType = typeName;
}

// Both members are passed by reference, so they may be cleared only after the import returns.
// Clearing leaves a null array, which importElementsFromData turns away at once; a repeated call
// therefore imports nothing twice.
void MyDocument::performHandleImportData()
{
    importElementsFromData(_importDocumentData, _importDocumentType);
    _importDocumentData.clear();
    _importDocumentType.clear();
}

// Tests for null, not for empty: an array that exists but has no bytes still goes to the
// converter. Every return after the progress indication has been switched on must switch it off
// again.
bool MyDocument::importElementsFromData(const QByteArray &data, const QString &typeName)
{
    if (data.isNull() || typeName.isEmpty())
        return false;
    showProgressIndication(true, QStringLiteral("loading"));
    HVTrace(QStringLiteral("will import type: %1").arg(typeName));
    const MRGPXExchange &converter = MRGPXExchange::sharedInstance();
    std::optional<MRImportResult> elements;
    if (typeName == MRGPXDocumentType) {
        elements = converter.unarchiveElementsFromGPXWithData(data);
    } else if (typeName == MRKMLDocumentType) {
        elements = converter.unarchiveElementsFromKMLWithData(data);
    } else if (typeName == MRGarminHistoryDocumentType) {
        elements = converter.unarchiveElementsFromTCXWithData(data);
    } else if (typeName == MRGarmin301DocumentType) {
        elements = converter.unarchiveElementsFromGarmin301WithData(data);
    } else {
        showProgressIndication(false, QString());
        return false;
    }
    showProgressIndication(false, QString());
    // A failed conversion becomes an empty result here, so it takes the same path as a file
    // without elements.
    return importElementsFromImportDict(elements.value_or(MRImportResult()));
}

bool MyDocument::importElementsFromImportDict(const MRImportResult &importDict)
{
    // A file of refused way points alone: the user learns why nothing came in, rather than
    // that there was nothing.
    if (importDict.isEmpty() && importDict.refusedWayPoints > 0) {
        reportRefusedWayPoints(importDict.refusedWayPoints);
        return false;
    }
    // The elements are placed first and the refusals told afterwards, whether or not the placing
    // succeeded. A count of zero shows nothing.
    const bool imported = placeImportedElements(importDict);
    reportRefusedWayPoints(importDict.refusedWayPoints);
    return imported;
}

// The browser on show decides. With the diary browser, routes and workouts go to a pane for the
// user to confirm. Otherwise everything is merged into the network: fully with the routes browser
// showing, by adding only without it.
bool MyDocument::placeImportedElements(const MRImportResult &importDict)
{
    const auto &routes = importDict.routes;
    const auto &workouts = importDict.workouts;
    const auto &wayPoints = importDict.waypoints;
    const bool asActivities = shouldImportTracksAsActivities();
    if (asActivities && (!routes.isEmpty() || !workouts.isEmpty())) {
        // Routes decide the pane: a result with routes goes whole to the course pane, way points
        // and sections included, while workouts alone go to the simpler workouts pane.
        const bool opened = !routes.isEmpty() ? openImportWorkoutCoursePane(importDict) : openImportWorkoutsPane(workouts);
        if (!opened)
            runAlertForKey(QStringLiteral("noImportElements"));
        return opened;
    }

    const bool asRoutes = shouldImportTracksAsRoutes();
    // Workouts only go to the diary's panes; with neither browser showing they would be lost
    // without a word.
    const bool workoutsDropped = !asRoutes && !workouts.isEmpty();
    const bool merged = importAndMergeElementsWithDict(importDict, asRoutes ? ImportMergeFull : ImportMergeAddOnly);
    if (merged && _ibMapView && _ibModelController) {
        // Way points take precedence over routes when choosing the area to show. They are copied
        // into a list of track points because a QList of one pointer type does not convert to a
        // QList of another.
        if (!wayPoints.isEmpty()) {
            QList<std::shared_ptr<MRTrackPoint>> points(wayPoints.cbegin(), wayPoints.cend());
            _ibMapView->zoomToGeoRect(_ibModelController->geoBoundsForTrackPoints(points), true);
        } else if (!routes.isEmpty()) {
            _ibMapView->zoomToGeoRect(_ibModelController->geoBoundsForRoutes(routes), false);
        }
    }
    // Success then depends on what else came in. Two workouts and one way point give the alert and
    // true, if the merge succeeded; two workouts alone give the alert and false.
    if (workoutsDropped) {
        runAlertForKey(QStringLiteral("workoutsNeedDiaryBrowser"));
        return merged && (!routes.isEmpty() || !wayPoints.isEmpty() || !importDict.sections.isEmpty());
    }
    return true;
}

// ---- Pasteboard ----

bool MyDocument::importFromPasteboard(const QMimeData *pasteboard, platform::Error *error)
{
    if (!pasteboard)
        return false;
    // Local files win over text on the same pasteboard. Web addresses are skipped, and if no local
    // file remains, the text is tried.
    if (pasteboard->hasUrls()) {
        QStringList paths;
        for (const QUrl &url : pasteboard->urls()) {
            if (url.isLocalFile())
                paths.append(url.toLocalFile());
        }
        if (!paths.isEmpty())
            return importFiles(paths);
    }
    if (!pasteboard->hasText())
        return false;
    const QString text = pasteboard->text();
    // The length is checked before parsing, so that an oversized paste costs no parser work.
    if (text.size() > MaximumPastedTextLength) {
        return platform::setError(
            error, platform::Error::withDescription(platform::Error::CocoaDomain, FileReadTooLargeError,
                                                    localizedStringForKey(QStringLiteral("pastedTextTooLarge")),
                                                    localizedStringForKey(QStringLiteral("pastedTextTooLargeDetail"))));
    }
    // The platform's parser reads no DTD, entities or outside resources.
    platform::Error parseError;
    // Pasted text is characters, and a declaration it carries names the encoding of the file it
    // was copied from. Bytes put on the pasteboard straight from such a file are no UTF-8 text:
    // those are decoded as their declaration says.
    const QByteArray bytes = pasteboard->data(QStringLiteral("text/plain"));
    // For example, a Latin-1 "é" is the single byte E9, which before a plain letter is invalid
    // UTF-8, so the bytes are parsed with their declared encoding. The same letter in UTF-8 is C3
    // A9, and the text is used.
    const bool fileBytes = !bytes.isEmpty() && !bytes.isValidUtf8();
    const platform::XMLDocument document = fileBytes ? platform::XMLDocument::fromData(bytes, &parseError)
                                                     : platform::XMLDocument::fromString(text, &parseError);
    if (document.isNull() || !parseError.isNull())
        return platform::setError(error, parseError);
    const std::optional<MRImportResult> network =
        MRGPXExchange::sharedInstance().unarchiveTrackNetworkFromGPXDocument(document, error);
    // No result, or one that is empty without refusals, returns false. An empty result with
    // refused way points is reported, and the cancel error then keeps callers quiet.
    if (!network || network->isEmpty()) {
        if (!network || network->refusedWayPoints == 0)
            return false;
        reportRefusedWayPoints(network->refusedWayPoints);
        // The user has been told; callers show nothing more.
        return platform::setError(error, platform::Error(platform::Error::CocoaDomain, UserCancelledError));
    }
    // Asked only once the text has proved to hold elements, so that pasting unrelated text does
    // not bring up advice about the map.
    if (!canImportXML()) {
        showAssistanceMessage(QStringLiteral("needsCalibratedMap"));
        // The user has been told; callers show nothing more.
        return platform::setError(error, platform::Error(platform::Error::CocoaDomain, UserCancelledError));
    }
    reportRefusedWayPoints(network->refusedWayPoints);
    if (!network->routes.isEmpty())
        return openImportWorkoutCoursePane(*network);
    const bool merged = importAndMergeElementsWithDict(*network, ImportMergeAddOnly);
    if (merged && _ibMapView && _ibModelController) {
        // The merge reports only success, so the sections to show are found by their modification
        // date. Sections edited earlier but not saved yet belong to the area as well.
        const auto sections = _ibModelController->sectionsModifiedAfter(lastSaveDate());
        if (!sections.isEmpty())
            _ibMapView->zoomToGeoRect(_ibModelController->geoBoundsForSections(sections), true);
    }
    return merged;
}

// ---- Where tracks go ----

bool MyDocument::shouldImportTracksAsActivities() const
{
    return panelHost().sourceController() && panelHost().sourceController()->diaryBrowser() != nullptr;
}

bool MyDocument::shouldImportTracksAsRoutes() const
{
    return panelHost().sourceController() && panelHost().sourceController()->routesBrowser() != nullptr;
}

// Takes only results that contain workouts. An open course pane receives the new items in addition
// to its own; otherwise the selection is cleared and a new pane opened. Default names are set
// first, so both ways show named entries.
bool MyDocument::openImportWorkoutCoursePane(const MRImportResult &importDict)
{
    if (importDict.workouts.isEmpty())
        return false;
    setDefaultNamesForRoutes(importDict.routes);
    setDefaultNamesForWorkouts(importDict.workouts);
    if (panelHost().workoutCourseImportController()) {
        panelHost().workoutCourseImportController()->addRouteItemsWithImportDict(importDict);
        return true;
    }
    if (_ibModelController)
        _ibModelController->setSelectionToNone();
    showImportWorkoutCoursePaneWithImportDict(importDict);
    return true;
}

bool MyDocument::openImportWorkoutsPane(const QList<std::shared_ptr<MRWorkout>> &workouts)
{
    // The order of the tests matters: the active pane is asked whether it can close only when
    // there are workouts to show and no workouts pane is open.
    if (workouts.isEmpty() || panelHost().workoutImportController() || !canCloseActivePanelController())
        return false;
    const auto made = MRSidePanelFactory::factory();
    const auto panel = made ? made->workoutImportControllerWithDelegate(this) : nullptr;
    if (!panel) {
        showAssistanceMessage(PanelNotAvailableMessageKey);
        return false;
    }
    // Keep this order: the announcement comes before the pane opens, and the pane is registered
    // with the host before didOpenPanelController. Registering it is what makes later calls see it
    // as open.
    willOpenPanelController(panel);
    panel->openWithWorkouts(workouts);
    panelHost().setWorkoutImportController(panel);
    didOpenPanelController(panel);
    return true;
}

// Returns true if at least one new entry was made, even when others failed. Failures are collected
// and shown in one alert after the loop, so one bad workout does not stop the rest.
bool MyDocument::importDiaryEntriesWithWorkouts(const QList<std::shared_ptr<MRWorkout>> &workouts)
{
    if (workouts.isEmpty())
        return false;
    const auto store = MRActivityStoreControlling::sharedStoreController();
    const auto diary = store ? store->activeSportDiary() : nullptr;
    const auto runLog = DiaryWindowController::sharedInstance();
    if (!runLog)
        return false;
    bool made = false;
    std::shared_ptr<ASActivity> entry;
    // Each workout has its own outcome: an error of one does not stand for the others.
    QList<platform::Error> errors;
    for (const auto &workout : workouts) {
        platform::Error error;
        entry = runLog->addEntryForWorkout(workout, diary, &error);
        if (entry)
            made = true;
        else if (!error.isNull())
            errors.append(error);
    }
    // entry holds the outcome of the last workout only. If the first two of three are added and
    // the third fails, it is null here, and the entry for the third one's date is looked up and
    // shown instead, if there is one.
    if (!entry)
        entry = runLog->entryForDate(workouts.last()->date(), diary);
    if (!errors.isEmpty())
        presentError(combinedError(errors));
    if (entry)
        showActivityInBrowser(entry);
    return made;
}

void MyDocument::importWorkoutsWithDeviceSync(QObject *sender)
{
    // Without GPS data from a source the course pane has nothing to work on, so the Garmin device
    // import takes over.
    if (!WorkoutCourseImportController::hasDataSourceGPSData()) {
        importWorkoutsFromGarminDevice(sender);
        return;
    }
    const auto made = MRSidePanelFactory::factory();
    const auto panel = made ? made->workoutCourseImportControllerWithDelegate(this) : nullptr;
    if (!panel) {
        showAssistanceMessage(PanelNotAvailableMessageKey);
        return;
    }
    installImportWorkoutsCourseImportController(panel);
}

// ---- Alerts ----

void MyDocument::runAlertForKey(const QString &key)
{
    HVRunAlert(key, windowNibName(), sheetWindow());
}

// Ignores zero and negative counts, so callers can pass the count without testing it. One refusal
// has a text of its own; larger numbers are written in the user's locale, 1200 as "1,200" in US
// English. The explanation is found under the same key with "Detail" appended.
void MyDocument::reportRefusedWayPoints(qsizetype count)
{
    if (count <= 0)
        return;
    const QString key = count == 1 ? QStringLiteral("refusedWayPointOne") : QStringLiteral("refusedWayPoints");
    const QString title =
        MRStringWithFormat(HVStringLocalizer::localize(key, this), {QLocale().toString(qlonglong(count))});
    const auto alert = UXDispatchingAlertView::alertViewWithTitle(
        title, HVStringLocalizer::localize(key + QStringLiteral("Detail"), this));
    alert->addDefaultButtonWithTitle(HVApplicationLocalizer::localize(QStringLiteral("OK")));
    alert->showModalForWindow(sheetWindow());
}
