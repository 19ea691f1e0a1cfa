/*
 * Turns outside data into either elements of the open network or a pane in which the user decides
 * what to keep. performImportFile goes by the type name, scans GPX and TCX files for markers and
 * then opens a pane, asks the user or parses the bytes. Parsed elements travel as an
 * MRImportResult to placeImportedElements, which chooses by the browser showing: diary panes
 * first, otherwise a merge into the network. Pasted markup skips that choice and goes by whether
 * it holds routes. Work that ends later, in sheets and callbacks, holds the document weakly and
 * gives up if it has gone. Paths waiting for the activity-or-route question are shared between
 * calls until that one question is answered.
 */
#include "MRRouteDocumentModel.h"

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
#include "MRTrackController.h"
#include "HVExtendedArrayController.h"
#include "HVUndoManager.h"
#include "Diary/DiaryWindowController.h"
#include "Diary/DocumentSourceController.h"
#include "ImportExport/MRSidePanelFactory.h"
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

namespace MRRouteDocumentModelFile {

// The open sheet's file types, in the order the sheet offers them.
const QStringList ImportFileTypes = {
    QStringLiteral("gpx"), QStringLiteral("tcx"), QStringLiteral("kml"), QStringLiteral("hst"),
    QStringLiteral("hrm"), QStringLiteral("gtc"), QStringLiteral("fit"), QStringLiteral("pwx"),
    QStringLiteral("xml"), QStringLiteral("fitlog"),
};

// Shown beneath the translated text in the open sheet's message; the text itself is not looked up
// in the string tables, and it does not filter anything. The filter comes from ImportFileTypes, so
// a new type has to be added in both places.
const QString ImportFileTypesText = QStringLiteral(
    "GPX Files, Garmin TCX and FIT files, GoogleEarth KML files,\nPolar HRM and XML files containing distance "
    "information, TrainingPeaks PWX files, SportTracks fitlog.");

// The three GPX markers lack the closing bracket so that they also match tags with attributes,
// such as a way point's lat and lon. They match longer names too: "<trk" is found in "<trkseg" and
// "<trkpt".
const QString TrackMarker = QStringLiteral("<trk");
const QString RouteMarker = QStringLiteral("<rte");
const QString WayPointMarker = QStringLiteral("<wpt");
// The TCX markers carry their closing bracket and so match only the bare tag, without attributes.
const QString ActivitiesMarker = QStringLiteral("<Activities>");
const QString LatitudeMarker = QStringLiteral("<LatitudeDegrees>");
const QString CoursesMarker = QStringLiteral("<Courses>");

// Each answer serves twice: as the key of the button's title and as the value compared once the
// question closes. Changing one therefore needs a matching entry in the string tables.
const QString ActivityAnswer = QStringLiteral("activity");
const QString RouteAnswer = QStringLiteral("route");

// Several failed diary entries are told in one alert: the first error's description, each
// error's reason on a line of its own.
platform::Error combinedError(const QList<platform::Error> &errors)
{
    // The list must not be empty, since first() is called on it. A single error is handed back
    // untouched and keeps its own user info.
    if (errors.size() == 1)
        return errors.first();
    // Domain, code and description come from the first error alone. With three errors A, B and C
    // the alert has A's description above the three reasons, and the originals stay available
    // under MultipleUnderlyingErrorsKey.
    const platform::Error &first = errors.first();
    QStringList reasons;
    QVariantList underlying;
    for (const platform::Error &error : errors) {
        const QString reason = error.localizedFailureReason();
        // An error without a reason gives its description instead, so the joined text has no blank
        // line for it.
        reasons.append(reason.isEmpty() ? error.localizedDescription() : reason);
        underlying.append(error.toVariant());
    }
    QVariantMap userInfo;
    userInfo.insert(platform::Error::LocalizedDescriptionKey, first.localizedDescription());
    userInfo.insert(platform::Error::LocalizedFailureReasonKey, reasons.join(QLatin1Char('\n')));
    userInfo.insert(platform::Error::MultipleUnderlyingErrorsKey, underlying);
    return platform::Error(first.domain(), first.code(), userInfo);
}

// An OpenStreetMap route relation goes into the track network through the import coordinator,
// which fetches the ways the road-network store lacks; the user hears of the route added or of
// the failure.
void importRelationIntoTrackNetwork(MyDocument &document, const QString &path)
{
    const auto coordinator = TNDocumentImportCoordinator::sharedCoordinator();
    // The fetch can outlast the document. The callback therefore holds it weakly and does nothing
    // if it has closed meanwhile.
    const std::weak_ptr<MyDocument> weakDocument = std::static_pointer_cast<MyDocument>(document.shared_from_this());
    // Without a model manager there is no network to add to, so the failure is presented at once
    // and the callback never comes into play.
    if (!coordinator->modelManager()) {
        document.presentError(TNDocumentImportCoordinator::makeErrorForFile(
            path, QStringLiteral("cannotOpenFile"), QStringLiteral("trackNetworkNotOpen"), QString()));
        return;
    }
    coordinator->importFile(
        path, TBDispatchQueue::mainQueue(),
        [weakDocument, path](const std::optional<QList<std::shared_ptr<TNRoute>>> &routes, const platform::Error &error) {
            const auto self = weakDocument.lock();
            if (!self)
                return;
            // Three outcomes count as failure: an error, no list and an empty list. The last two
            // bring no error of their own, so one is made that says the file held no data.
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
            // The document's window is preferred; without a document window controller the alert
            // falls back to the window used for sheets.
            alert->showModalForWindow(self->documentWindow() ? self->documentWindow()->window() : self->windowForSheet());
        });
}

} // namespace MRRouteDocumentModelFile

using namespace MRRouteDocumentModelFile;

MRRouteDocumentModel::MRRouteDocumentModel(MyDocument &document)
    : _document(document)
{
    // Made first because the model controller below is given it. The three array controllers start
    // empty and are handed to the model controller, so that it and the views work on the same
    // lists.
    _undoManager = std::make_shared<HVUndoManager>();
    // The network and its controllers; the window's views bind to these.
    _ibWayPointsController = std::make_shared<HVExtendedArrayController>(platform::ObjectList());
    _ibSectionsController = std::make_shared<HVExtendedArrayController>(platform::ObjectList());
    _ibRoutesController = std::make_shared<HVExtendedArrayController>(platform::ObjectList());
    _ibActiveTrackController = std::make_shared<MRTrackController>();
    _ibModelController = std::make_shared<MRModelController>();
    _ibModelController->setUndoManager(_undoManager);
    _ibModelController->setWayPointsController(_ibWayPointsController);
    _ibModelController->setSectionsController(_ibSectionsController);
    _ibModelController->setRoutesController(_ibRoutesController);
}

MRRouteDocumentModel::~MRRouteDocumentModel() = default;

// ---- Undo ----

platform::UndoManager *MRRouteDocumentModel::undoManager() const
{
    // A manager set through setUndoManagerInUse wins over the model's own. The field is tested for
    // holding a value, not for a non-null pointer, so a null manager that was set is returned as
    // null.
    return _undoManagerInUse ? *_undoManagerInUse : _undoManager.get();
}

void MRRouteDocumentModel::setUndoManagerInUse(platform::UndoManager *manager)
{
    // Passing the model's own manager ends the override instead of storing it. The model
    // controller is not told of a change here; it keeps the manager it got in the constructor.
    if (manager == _undoManager.get())
        _undoManagerInUse.reset();
    else
        _undoManagerInUse = manager;
}

// ---- Answered by other parts of the document ----

std::shared_ptr<MRRoute> MRRouteDocumentModel::activeSelectedRoute() const
{
    return _document.selection().activeSelectedRoute();
}

QList<std::shared_ptr<MRRouteCheckPoint>> MRRouteDocumentModel::localizedArrangedCheckPointsForRoute(
    const std::shared_ptr<MRRoute> &route, bool compact)
{
    return _document.map().localizedArrangedCheckPointsForRoute(route, compact);
}

void MRRouteDocumentModel::setDefaultNamesForRoutes(const QList<std::shared_ptr<MRRoute>> &routes)
{
    _document.exchange().setDefaultNamesForRoutes(routes);
}

bool MRRouteDocumentModel::isClosedOrCanceled() const
{
    return _document.isClosedOrCanceled();
}

// ---- Files ----

void MRRouteDocumentModel::importFromFile(QObject *)
{
    // Checked before the dialog opens, so the user does not choose files that the document could
    // not place.
    if (!_document.model().canImportXML()) {
        _document.messages().showAssistanceMessage(QStringLiteral("needsCalibratedMap"));
        return;
    }
    auto *panel = new QFileDialog(_document.messages().sheetWindow());
    panel->setObjectName(QStringLiteral("importOpenPanel"));
    // The dialog is opened without blocking and outlives this method, so it deletes itself on
    // closing.
    panel->setAttribute(Qt::WA_DeleteOnClose);
    // Qt's own dialog: the same on every desktop, and it can show the message below.
    panel->setOption(QFileDialog::DontUseNativeDialog);
    panel->setAcceptMode(QFileDialog::AcceptOpen);
    panel->setFileMode(QFileDialog::ExistingFiles);
    // With no window to attach to, the dialog blocks the whole application instead of one window.
    panel->setWindowModality(panel->parentWidget() ? Qt::WindowModal : Qt::ApplicationModal);
    QStringList patterns;
    for (const QString &type : ImportFileTypes)
        patterns.append(QStringLiteral("*.") + type);
    panel->setNameFilter(QStringLiteral("%1 (%2)").arg(_document.localizedStringForKey(QStringLiteral("importFiles")),
                                                       patterns.join(QLatin1Char(' '))));
    panel->setDirectory(QDir::homePath());
    auto *message = new QLabel(QStringLiteral("%1\n%2").arg(
                                   _document.localizedStringForKey(QStringLiteral("importFilesWithFileType")), ImportFileTypesText),
                               panel);
    message->setObjectName(QStringLiteral("importOpenPanelMessage"));
    message->setWordWrap(true);
    // The message takes a new row below the existing ones, across all columns. The cast guards
    // against a dialog whose layout is no grid; the message is then left out of the layout.
    if (auto *grid = qobject_cast<QGridLayout *>(panel->layout()))
        grid->addWidget(message, grid->rowCount(), 0, 1, grid->columnCount());

    // The user may close the document while the dialog is up, so the handler keeps only a weak
    // reference and asks for the model again through it.
    const std::weak_ptr<MyDocument> weakSelf = std::static_pointer_cast<MyDocument>(_document.shared_from_this());
    QObject::connect(panel, &QDialog::finished, panel, [panel, weakSelf](int result) {
        const auto self = weakSelf.lock();
        if (!self || result != QDialog::Accepted)
            return;
        QList<QUrl> urls;
        for (const QString &path : panel->selectedFiles())
            urls.append(QUrl::fromLocalFile(path));
        if (!urls.isEmpty())
            self->model().importURLs(urls);
    });
    panel->open();
}

bool MRRouteDocumentModel::importURLs(const QList<QUrl> &urls)
{
    QStringList paths;
    // toLocalFile gives an empty string for a URL that is no file, and nothing is filtered here;
    // performImportFile refuses an empty path.
    for (const QUrl &url : urls)
        paths.append(url.toLocalFile());
    return importFiles(paths);
}

bool MRRouteDocumentModel::importFiles(const QList<QString> &paths)
{
    // The result says only that the files were handed on. How each one fares is not known here,
    // since no completion handler is passed.
    importFiles(paths, nullptr);
    return true;
}

void MRRouteDocumentModel::importFiles(
    const QStringList &paths,
    std::function<void(const QList<platform::DocumentPtr> &, const platform::Error *)> completionHandler)
{
    HVTrace(QStringLiteral("import files: %1").arg(paths.join(QStringLiteral(", "))));
    const auto controller = MRDocumentController::sharedMRDocumentController();
    // The target has to be set before openFiles, so that the controller knows this document is the
    // one to receive the files when it opens them.
    controller->setTargetDocument(std::static_pointer_cast<platform::Document>(_document.shared_from_this()));
    controller->openFiles(paths, std::move(completionHandler));
}

bool MRRouteDocumentModel::performImportFile(const QString &path, const QString &typeName, platform::Error *error)
{
    // True means the file was taken up, not that its elements are in the document: a pane, a
    // question or a fetch may still be open. False can come with the error left as the caller
    // passed it, as for an empty path or an unknown type.
    if (path.isEmpty())
        return false;
    // The caller must pass a place for the error, because the GPX branch writes to it without a
    // further test. A missing one is reported as a programming mistake and nothing is imported.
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
                // A way point does not settle the matter, because a track may follow it. A file
                // with fifty way points and then one "<trk" is therefore still treated as a track
                // file.
                return found.contains(TrackMarker) || found.contains(RouteMarker);
            });
        if (scan.readable && (scan.contains(TrackMarker) || scan.contains(RouteMarker))) {
            // Only the question is started here. The import itself follows once the user has
            // answered, while this call already returns true.
            importGPXFileWithUserTypeSelection(path);
            addUsageCountForCategory(QStringLiteral("FG"));
            return true;
        }
        // Way points alone leave nothing to ask, as they are neither activity nor route, so the
        // file is parsed and placed right away.
        if (scan.readable && scan.contains(WayPointMarker)) {
            QFile file(path);
            if (file.open(QIODevice::ReadOnly)) {
                // Mapped where the file system allows it, and not kept in the page cache's way.
                QByteArray data;
                // The byte array made by fromRawData does not own the mapped memory. The import
                // has to finish, and the array has to be cleared, before unmap; anything reading
                // it afterwards would touch memory that is gone. If mapping fails, the file is
                // read whole.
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
                                            // Both markers are needed to settle it: activities
                                            // alone do not yet tell whether positions follow.
                                            // Courses do not settle it either, because activities
                                            // take precedence over them.
                                            return found.contains(ActivitiesMarker) && found.contains(LatitudeMarker);
                                        });
        if (scan.contains(ActivitiesMarker)) {
            // Activities with positions go to the course pane, which handles a workout together
            // with its track. Without a single latitude, as in a treadmill run, there is no track
            // to show and the merge pane is used.
            if (scan.contains(LatitudeMarker))
                _document.panelHost().showImportWorkoutCoursePaneWithFilePath(path);
            else
                _document.panelHost().showImportWorkoutWithMergePaneWithFilePath(path);
        } else if (scan.contains(CoursesMarker)) {
            _document.panelHost().showImportWorkoutCoursePaneWithFilePath(path);
        } else {
            return false;
        }
        addUsageCountForCategory(QStringLiteral("FT"));
        return true;
    }
    // Relation files arrive under the same type name as generic workout XML, so this test must
    // come before the branch below, which takes every file of that type. Success or failure is
    // told later by the coordinator's callback, not through the error argument.
    if (typeName == MRGenericXMLWorkoutDocumentType && TNDocumentImportCoordinator::isOSMRelationFile(path)) {
        importRelationIntoTrackNetwork(_document, path);
        return true;
    }
    if (typeName == MRGenericXMLWorkoutDocumentType) {
        _document.panelHost().showImportWorkoutCoursePaneWithFilePath(path);
        return true;
    }
    // These types need no look at their content: each goes straight to the course pane and differs
    // only in the usage category counted.
    const std::pair<const QString *, const char *> coursePaneTypes[] = {
        {&MRGarminFITDocumentType, "FI"},
        {&MRiPodWorkoutDocumentType, "FN"},
        {&MRTrainingPeaksDocumentType, "FX"},
    };
    for (const auto &[type, category] : coursePaneTypes) {
        if (typeName == *type) {
            _document.panelHost().showImportWorkoutCoursePaneWithFilePath(path);
            addUsageCountForCategory(QString::fromLatin1(category));
            return true;
        }
    }
    if (typeName == MRKMLDocumentType) {
        _document.panelHost().showImportRouteCoursePaneWithFilePath(path);
        addUsageCountForCategory(QStringLiteral("FK"));
        return true;
    }
    return false;
}

void MRRouteDocumentModel::importGPXFileWithUserTypeSelection(const QString &path)
{
    // The path is queued before the test for an open question, so several files share one. With
    // a.gpx, b.gpx and c.gpx the first call shows the alert under the name a.gpx, the other two
    // only append, and the single answer then applies to all three.
    _importFilesAsTypeCollection.append(path);
    if (_importFilesAsTypeAlert)
        return;
    auto alert = UXDispatchingAlertView::alertViewWithTitle(
        QFileInfo(path).fileName(), HVStringLocalizer::localize(QStringLiteral("askImportFileAsActivityOrRoute"), &_document));
    // Shared by the button blocks and the completion block, which run after this method has
    // returned. It stays empty on Cancel, and the completion block then matches neither answer and
    // drops the waiting files.
    const auto answer = std::make_shared<QString>();
    alert->addDefaultButtonWithTitle(HVStringLocalizer::localize(ActivityAnswer, &_document),
                                     [answer] { *answer = ActivityAnswer; });
    alert->addAlternateButtonWithTitle(HVStringLocalizer::localize(RouteAnswer, &_document), [answer] { *answer = RouteAnswer; });
    alert->addCancelButtonWithTitle(HVStringLocalizer::localize(QStringLiteral("cancel"), &_document));
    alert->addHelpButtonWithBlock([] {
        if (auto *help = dynamic_cast<MRHelpShowing *>(platform::Application::delegate().get()))
            help->showHelpForFAQAnchor(QStringLiteral("importTracksAsType"));
    });
    _importFilesAsTypeAlert = alert;

    const std::weak_ptr<MyDocument> weakSelf = std::static_pointer_cast<MyDocument>(_document.shared_from_this());
    alert->showModalForWindow(_document.messages().sheetWindow(), [weakSelf, answer] {
        const auto self = weakSelf.lock();
        if (!self)
            return;
        MRRouteDocumentModel &model = self->model();
        // Queue and alert are emptied before any pane is opened. A GPX file that arrives while the
        // loop runs then starts a question of its own, and the loop does not walk a list that is
        // being changed.
        const QStringList paths = std::exchange(model._importFilesAsTypeCollection, {});
        model._importFilesAsTypeAlert.reset();
        for (const QString &waiting : paths) {
            if (*answer == ActivityAnswer)
                self->panelHost().showImportWorkoutCoursePaneWithFilePath(waiting);
            else if (*answer == RouteAnswer)
                self->panelHost().showImportRouteCoursePaneWithFilePath(waiting);
        }
    });
}

void MRRouteDocumentModel::disposeImportFilesAsTypeAlert()
{
    // Its files are not imported, as after Cancel. Left open, it would hold every other window
    // modal with no document to answer.
    if (const auto question = std::exchange(_importFilesAsTypeAlert, nullptr)) {
        // The alert field was emptied by the exchange and the queue is emptied here, both before
        // dispose(). Should the alert still run its completion block, it would find no paths to
        // import.
        _importFilesAsTypeCollection.clear();
        question->dispose();
    }
}

void MRRouteDocumentModel::importWorkoutFromURL(const QUrl &url, const QString &typeName)
{
    // With a workout import pane already open the call does nothing, since the pane takes its
    // workouts when it is opened.
    if (_document.panelHost().workoutImportController() || url.isEmpty())
        return;
    std::shared_ptr<MRWorkout> workout;
    if (typeName == MRPolarHRMWorkoutDocumentType)
        workout = MRGPXExchange::sharedInstance().unarchivePolarWorkoutFromURL(url);
    else if (typeName == MRCSVHRMWorkoutDocumentType)
        workout = MRGPXExchange::sharedInstance().unarchivePaceLedgerWorkoutFromURL(url);
    const auto diary = DiaryWindowController::sharedInstance();
    // Without a diary window controller the search for an existing entry is skipped, and the
    // workout goes on to the pane.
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

bool MRRouteDocumentModel::importElementsFromData(const QByteArray &data, const QString &typeName)
{
    // Only null data is refused; an empty array that is not null goes to the converter like any
    // other.
    if (data.isNull() || typeName.isEmpty())
        return false;
    // The indicator has to be switched off on each way out from here on, including the early
    // return for a type with no converter.
    _document.messages().showProgressIndication(true, QStringLiteral("loading"));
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
        _document.messages().showProgressIndication(false, QString());
        return false;
    }
    _document.messages().showProgressIndication(false, QString());
    // A converter that returns nothing is treated as an empty result, so the same path handles
    // both.
    return importElementsFromImportDict(elements.value_or(MRImportResult()));
}

bool MRRouteDocumentModel::importElementsFromImportDict(const MRImportResult &importDict)
{
    // A file of refused way points alone: the user learns why nothing came in, rather than
    // that there was nothing.
    if (importDict.isEmpty() && importDict.refusedWayPoints > 0) {
        reportRefusedWayPoints(importDict.refusedWayPoints);
        return false;
    }
    // Elements are placed before the refusals are told. A file with ten good way points and two
    // refused ones brings in the ten, then reports the two, and the result speaks only of the
    // placing.
    const bool imported = placeImportedElements(importDict);
    reportRefusedWayPoints(importDict.refusedWayPoints);
    return imported;
}

bool MRRouteDocumentModel::placeImportedElements(const MRImportResult &importDict)
{
    const auto &routes = importDict.routes;
    const auto &workouts = importDict.workouts;
    const auto &wayPoints = importDict.waypoints;
    const bool asActivities = shouldImportTracksAsActivities();
    // Way points and sections without routes or workouts pass this test even with the diary
    // showing, and are merged into the network below.
    if (asActivities && (!routes.isEmpty() || !workouts.isEmpty())) {
        // Routes decide for the course pane, which gets the whole result; workouts alone go to the
        // plain workouts pane. If neither can open, the user is told and false is returned.
        const bool opened = !routes.isEmpty() ? openImportWorkoutCoursePane(importDict) : openImportWorkoutsPane(workouts);
        if (!opened)
            runAlertForKey(QStringLiteral("noImportElements"));
        return opened;
    }

    const bool asRoutes = shouldImportTracksAsRoutes();
    // Workouts only go to the diary's panes; with neither browser showing they would be lost
    // without a word.
    const bool workoutsDropped = !asRoutes && !workouts.isEmpty();
    // The full merge is used only while the routes browser shows; otherwise elements are merely
    // added. Workouts still present at this point mean that the diary browser is not showing.
    const bool merged = importAndMergeElementsWithDict(importDict, asRoutes ? ImportMergeFull : ImportMergeAddOnly);
    MapView *mapView = _document.mapView();
    if (merged && mapView && _ibModelController) {
        // Way points take precedence when the map moves. A file with both shows the way points,
        // even if its routes lie elsewhere.
        if (!wayPoints.isEmpty()) {
            QList<std::shared_ptr<MRTrackPoint>> points(wayPoints.cbegin(), wayPoints.cend());
            mapView->zoomToGeoRect(_ibModelController->geoBoundsForTrackPoints(points), true);
        } else if (!routes.isEmpty()) {
            mapView->zoomToGeoRect(_ibModelController->geoBoundsForRoutes(routes), false);
        }
    }
    if (workoutsDropped) {
        runAlertForKey(QStringLiteral("workoutsNeedDiaryBrowser"));
        // Success then depends on whether something besides the workouts came in. A file with two
        // workouts and three way points gives true if the merge worked; one with the two workouts
        // alone gives false.
        return merged && (!routes.isEmpty() || !wayPoints.isEmpty() || !importDict.sections.isEmpty());
    }
    return true;
}

// ---- Pasteboard ----

bool MRRouteDocumentModel::importFromPasteboard(const QMimeData *pasteboard, platform::Error *error)
{
    if (!pasteboard)
        return false;
    // Copied files come before text, since a file manager may put both on the pasteboard. Links
    // that are no local files are skipped, and if none remain the text is tried.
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
    // The limit counts the string's UTF-16 units, not bytes, and is checked before parsing, so an
    // oversized paste costs no parser time.
    if (text.size() > MaximumPastedTextLength) {
        return platform::setError(
            error, platform::Error::withDescription(platform::Error::CocoaDomain, MyDocument::FileReadTooLargeError,
                                                    _document.localizedStringForKey(QStringLiteral("pastedTextTooLarge")),
                                                    _document.localizedStringForKey(QStringLiteral("pastedTextTooLargeDetail"))));
    }
    // The platform's parser reads no DTD, entities or outside resources.
    platform::Error parseError;
    // Pasted text is characters, and a declaration it carries names the encoding of the file it
    // was copied from. Bytes put on the pasteboard straight from such a file are no UTF-8 text:
    // those are decoded as their declaration says.
    const QByteArray bytes = pasteboard->data(QStringLiteral("text/plain"));
    // For example, an "é" saved as the single byte E9 and followed by a plain letter is invalid
    // UTF-8, so the bytes go to the parser with their declaration. Valid UTF-8 takes the string
    // path, where the declared encoding plays no part.
    const bool fileBytes = !bytes.isEmpty() && !bytes.isValidUtf8();
    const platform::XMLDocument document = fileBytes ? platform::XMLDocument::fromData(bytes, &parseError)
                                                     : platform::XMLDocument::fromString(text, &parseError);
    if (document.isNull() || !parseError.isNull())
        return platform::setError(error, parseError);
    const std::optional<MRImportResult> network =
        MRGPXExchange::sharedInstance().unarchiveTrackNetworkFromGPXDocument(document, error);
    if (!network || network->isEmpty()) {
        // Without refused way points there is nothing special to say: false is returned, with
        // whatever error the converter has set.
        if (!network || network->refusedWayPoints == 0)
            return false;
        reportRefusedWayPoints(network->refusedWayPoints);
        // The user has been told; callers show nothing more.
        return platform::setError(error, platform::Error(platform::Error::CocoaDomain, MyDocument::UserCancelledError));
    }
    // Asked only once the text has proved to hold network elements. Pasting ordinary text thus
    // fails without a message about the map.
    if (!_document.model().canImportXML()) {
        _document.messages().showAssistanceMessage(QStringLiteral("needsCalibratedMap"));
        // The user has been told; callers show nothing more.
        return platform::setError(error, platform::Error(platform::Error::CocoaDomain, MyDocument::UserCancelledError));
    }
    reportRefusedWayPoints(network->refusedWayPoints);
    // Routes go to the course pane whichever browser is showing, unlike in placeImportedElements;
    // the rest is added to the network.
    if (!network->routes.isEmpty())
        return openImportWorkoutCoursePane(*network);
    const bool merged = importAndMergeElementsWithDict(*network, ImportMergeAddOnly);
    MapView *mapView = _document.mapView();
    if (merged && mapView && _ibModelController) {
        // The zoom goes by the time of the last save, not by this paste. Sections changed earlier
        // but not yet saved are therefore shown along with the new ones.
        const auto sections = _ibModelController->sectionsModifiedAfter(_document.lastSaveDate());
        if (!sections.isEmpty())
            mapView->zoomToGeoRect(_ibModelController->geoBoundsForSections(sections), true);
    }
    return merged;
}

// ---- Where tracks go ----

bool MRRouteDocumentModel::shouldImportTracksAsActivities() const
{
    // The browser's presence is the whole test. placeImportedElements asks this before
    // shouldImportTracksAsRoutes, so the diary wins if both browsers exist.
    const auto &sources = _document.sourceController();
    return sources && sources->diaryBrowser() != nullptr;
}

bool MRRouteDocumentModel::shouldImportTracksAsRoutes() const
{
    const auto &sources = _document.sourceController();
    return sources && sources->routesBrowser() != nullptr;
}

bool MRRouteDocumentModel::openImportWorkoutCoursePane(const MRImportResult &importDict)
{
    // Workouts are required: a result with routes alone is turned down, and the caller gets false.
    if (importDict.workouts.isEmpty())
        return false;
    // Names are filled in before the pane receives the items, whether it is already open or still
    // to be made.
    _document.exchange().setDefaultNamesForRoutes(importDict.routes);
    _document.exchange().setDefaultNamesForWorkouts(importDict.workouts);
    // An open pane takes the new items in addition to those it has. Only when a new one is opened
    // is the selection in the network cleared first.
    if (const auto &pane = _document.panelHost().workoutCourseImportController()) {
        pane->addRouteItemsWithImportDict(importDict);
        return true;
    }
    if (_ibModelController)
        _ibModelController->setSelectionToNone();
    _document.showImportWorkoutCoursePaneWithImportDict(importDict);
    return true;
}

bool MRRouteDocumentModel::openImportWorkoutsPane(const QList<std::shared_ptr<MRWorkout>> &workouts)
{
    // Unlike the course pane, an open workouts pane takes no further items, so a second call is
    // refused. The active panel is asked whether it can close only after the cheaper tests have
    // passed.
    if (workouts.isEmpty() || _document.panelHost().workoutImportController() || !_document.panelHost().canCloseActivePanelController())
        return false;
    const auto made = MRSidePanelFactory::factory();
    const auto panel = made ? made->workoutImportControllerWithDelegate(&_document) : nullptr;
    if (!panel) {
        _document.messages().showAssistanceMessage(MyDocument::PanelNotAvailableMessageKey);
        return false;
    }
    // The order matters: the host is told before the panel opens, the panel is filled and
    // registered, and only then is the host told that it is open. From the registration on,
    // further calls are turned down.
    _document.panelHost().willOpenPanelController(panel);
    panel->openWithWorkouts(workouts);
    _document.panelHost().setWorkoutImportController(panel);
    _document.panelHost().didOpenPanelController(panel);
    return true;
}

bool MRRouteDocumentModel::importDiaryEntriesWithWorkouts(const QList<std::shared_ptr<MRWorkout>> &workouts)
{
    if (workouts.isEmpty())
        return false;
    // A missing store leaves the diary null, which is passed on as it is; only a missing diary
    // window controller ends the import.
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
        // The variable is overwritten on each pass, so after the loop it stands for the last
        // workout alone. If the first of three succeeds and the last fails, it is null although an
        // entry was made, which is why success is kept separately.
        entry = runLog->addEntryForWorkout(workout, diary, &error);
        if (entry)
            made = true;
        else if (!error.isNull())
            errors.append(error);
    }
    // If the last workout gave no entry, the one found for its date is shown instead, so the
    // browser still goes to the right day when there is one.
    if (!entry)
        entry = runLog->entryForDate(workouts.last()->date(), diary);
    if (!errors.isEmpty())
        _document.presentError(combinedError(errors));
    if (entry)
        _document.panelHost().showActivityInBrowser(entry);
    // True as soon as one workout got its entry, even if errors for others were presented.
    return made;
}

void MRRouteDocumentModel::importWorkoutsWithDeviceSync(QObject *sender)
{
    // Without a source of GPS data there are no courses to import alongside the workouts, so the
    // exchange's device import is used and no pane is made here.
    if (!WorkoutCourseImportController::hasDataSourceGPSData()) {
        _document.exchange().importWorkoutsFromGarminDevice(sender);
        return;
    }
    const auto made = MRSidePanelFactory::factory();
    const auto panel = made ? made->workoutCourseImportControllerWithDelegate(&_document) : nullptr;
    if (!panel) {
        _document.messages().showAssistanceMessage(MyDocument::PanelNotAvailableMessageKey);
        return;
    }
    _document.panelHost().installImportWorkoutsCourseImportController(panel);
}

// ---- Alerts ----

void MRRouteDocumentModel::runAlertForKey(const QString &key)
{
    HVRunAlert(key, _document.windowNibName(), _document.messages().sheetWindow());
}

void MRRouteDocumentModel::reportRefusedWayPoints(qsizetype count)
{
    // Callers pass the count unconditionally; zero shows no alert.
    if (count <= 0)
        return;
    // The singular has a key of its own. The detail text uses the same key with "Detail" added, so
    // a count of 1 needs both refusedWayPointOne and refusedWayPointOneDetail in the string
    // tables.
    const QString key = count == 1 ? QStringLiteral("refusedWayPointOne") : QStringLiteral("refusedWayPoints");
    // The number is formatted for the user's locale before it goes into the title, so 1200 reads
    // "1,200" in American English.
    const QString title =
        MRStringWithFormat(HVStringLocalizer::localize(key, &_document), {QLocale().toString(qlonglong(count))});
    const auto alert = UXDispatchingAlertView::alertViewWithTitle(
        title, HVStringLocalizer::localize(key + QStringLiteral("Detail"), &_document));
    alert->addDefaultButtonWithTitle(HVApplicationLocalizer::localize(QStringLiteral("OK")));
    alert->showModalForWindow(_document.messages().sheetWindow());
}

bool MRRouteDocumentModel::emptyDocument() const
{
    // A document without a model controller counts as empty, which lets canImportXML answer before
    // the controller exists.
    return !_document.modelController() || _document.modelController()->isEmpty();
}

bool MRRouteDocumentModel::canImportXML() const
{
    // Refused only for a document that holds elements but has no coordinates, because imported
    // positions could not be related to what is already there.
    return (_document.modelController() && _document.modelController()->hasCoordinates()) || emptyDocument();
}

bool MRRouteDocumentModel::validateCanImportXML()
{
    // The same test as canImportXML, but a refusal also shows a message. Use canImportXML where
    // only the answer is wanted, such as for enabling a command.
    if (canImportXML())
        return true;
    _document.messages().showAssistanceMessage(QStringLiteral("needsCalibratedMap"));
    return false;
}

bool MRRouteDocumentModel::canDownloadGeographicInformation() const
{
    // canImportXML also passes an empty document, which the second test rules out. What remains is
    // a document with elements and coordinates, so that there is an area to ask for.
    return canImportXML() && !emptyDocument();
}
