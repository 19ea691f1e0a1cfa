/*
 * Turns a list of routes into GPX or TCX text and either saves it to a file the user picks or
 * hands it to a GPS loader program through a temporary file. Routes set before the panel opens
 * become table rows, and the checked rows pass through compression and an optional boundary route
 * on their way to the exchange writer. The compression settings live in the user defaults: the
 * controls write them, an observer refreshes the map preview, and the export reads them again when
 * it runs. Views must be loaded before they are set up. The table model borrows the browser's
 * array controller, so it is detached before the browser is disposed.
 */
#include "RouteExportController.h"
#include "HVWindowControllerDelegate.h"

#include "Converter/MRGPXExchange.h"
#include "ImportExport/MRHelperApplicationsManager.h"
#include "Services/MRDocumentTypes.h"
#include "DocumentInterfaces/MRRouteDocumentInterfaces.h"
#include "HVDebug.h"
#include "HVTaskQueue.h"
#include "HVTraceLog.h"
#include "HVUserDefaults.h"
#include "HVUsageStatistic.h"
#include "MRModelController.h"
#include "MRRoute.h"
#include "MRRouteCheckPoint.h"
#include "MRSection.h"
#include "MRTrack.h"
#include "MRWayPoint.h"
#include "GeoViewPackage/MRBackgroundMapActionToolbarItem.h"
#include "GeoViewPackage/MapView.h"
#include "HVActionToolbar.h"
#include "HVActionToolbarItem.h"
#include "HVExtendedArrayController.h"
#include "HVStringLocalizer.h"
#include "Image+UXKit.h"
#include "LocalizedDistanceFormatter.h"
#include "Workouts/MRImportItem.h"
#include "Platform/AppKit/ArrayControllerTableModel.h"
#include "Platform/AppKit/TableColumnCell.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/DateFormatter.h"
#include "Platform/Store/SortDescriptor.h"

#include "Platform/AppKit/ControlBindings.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/NumberFormatter.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryFile>
#include <QVBoxLayout>

#include <algorithm>

namespace RouteExportControllerFile {

// These two strings pick the writer in dataForExportRoutes, match a target file's suffix and name
// the type handed to the save panel. They must stay lower case, because exportRoutesToFile lowers
// the suffix before it compares.
const QString GPXType = QStringLiteral("gpx");
const QString TCXType = QStringLiteral("tcx");
// The loader file lives in the user's temporary folder under a name no other user can guess or
// take first: QTemporaryFile creates it exclusively, readable by its owner only.
const QString LoaderFileTemplate = QStringLiteral("Moravel-export-XXXXXX.gpx");
const QString ErrorDomain = QStringLiteral("RouteExport");

enum ErrorCode : qint64 {
    // Also used when there are routes but the file suffix names no known format, since that leaves
    // no data to write either.
    NothingToWriteError = 1,
    // Covers a failure to open, to write in full or to finish the file; the description then
    // carries Qt's own error text.
    WriteFailedError = 2,
};

// Builds the error that the writing methods return through their error argument. An empty path
// leaves the file path key out altogether, so a reader of the error never finds a blank path
// there.
platform::Error exportError(qint64 code, const QString &description, const QString &path)
{
    QVariantMap info{{platform::Error::LocalizedDescriptionKey, description}};
    if (!path.isEmpty())
        info.insert(platform::Error::FilePathKey, path);
    return platform::Error(ErrorDomain, code, info);
}

} // namespace RouteExportControllerFile

using namespace RouteExportControllerFile;

// The document is cross-cast to the delegate interface, which gives null if its class does not
// implement that interface. The file type starts as GPX, and the mode later decides both the
// button's text and where the routes go.
RouteExportController::RouteExportController(platform::Document *delegate, int mode)
    : MRRouteItemBrowser(dynamic_cast<HVWindowControllerDelegate *>(delegate)), _mode(mode), _exportFileType(MRGPXDocumentType)
{
}

RouteExportController::~RouteExportController() = default;

// Must be called before open, which builds the rows from this list. A later call does not change
// rows that are already shown.
void RouteExportController::setExportRoutes(const QList<std::shared_ptr<MRRoute>> &routes)
{
    _exportRoutes = routes;
}

// ---- Settings ----

bool RouteExportController::compressTracks()
{
    return platform::UserDefaults::standard().boolForKey(CompressTracksKey);
}

// Gives the track point limit for compression. A stored 2 comes back as the minimum constant and a
// stored 500 as 500, while -1 turns into 18446744073709551615, a limit no track reaches.
std::uint64_t RouteExportController::compressTrackPointCount()
{
    // Read as unsigned, so that a negative setting counts as huge rather than as "raise to 2";
    // 0, 1 and 2 all give the two ends of the track.
    const auto count = std::uint64_t(platform::UserDefaults::standard().integerForKey(CompressTrackPointCountKey));
    return count < 3 ? MinimumCompressTrackPointCount : count;
}

// ---- Export data ----

std::shared_ptr<MRRoute> RouteExportController::compressedRouteForRoute(const std::shared_ptr<MRRoute> &route) const
{
    // Null means there is nothing to export or preview: no route, no track, or no route could be
    // made from the reduced track. Callers have to drop such a result.
    if (!route)
        return nullptr;
    const auto track = route->track();
    if (!track)
        return nullptr;
    const auto compressedTrack = track->compressedTrackWithMaxTrackPointCount(std::size_t(compressTrackPointCount()));
    auto compressed = MRRoute::routeWithTrack(compressedTrack);
    if (!compressed)
        return nullptr;
    // The new route is built from the track alone, so the name and speed are copied over from the
    // original.
    compressed->setName(route->name());
    compressed->setSpeed(route->speed());
    return compressed;
}

// Walks the route from its start and adds a detour out and back for each neighbouring section the
// route does not use. With check points A, B and C and a side section from B to D, the result runs
// A-B, B-D, D-B, B-C. The given route is only read.
std::shared_ptr<MRRoute> RouteExportController::boundaryRouteForRoute(const std::shared_ptr<MRRoute> &route) const
{
    if (!route || !route->startWayPoint())
        return nullptr;
    // Without a document there is no network to search for side sections, and the result then
    // simply follows the route's own sections.
    const auto model = routeDocument() ? routeDocument().model->modelController() : nullptr;
    auto boundary = MRRoute::routeFromWayPoint(route->startWayPoint());
    if (!boundary)
        return nullptr;
    for (const auto &checkPoint : route->arrangedRouteCheckPointsWithCompact(false)) {
        const auto &following = checkPoint->followingSection();
        const auto &previous = checkPoint->previousSection();
        if (model) {
            for (const auto &section : model->sectionsContainingWayPoint(checkPoint->wayPoint().get())) {
                // The sections by which the route reaches and leaves this check point are no
                // detours; the following one is appended once, after the loop.
                if (section == following || section == previous)
                    continue;
                // Checking the boundary route as well keeps a side section that touches two check
                // points from being added twice. If it joins A and C, it is walked out and back at
                // A and skipped at C. Checking the route leaves out sections that it uses
                // elsewhere.
                if (boundary->containsSection(section.get()) || route->containsSection(section.get()))
                    continue;
                // Out along the branch and back to the check point.
                boundary->appendSection(section);
                boundary->appendSection(section);
            }
        }
        // Appended after the detours, so that each detour starts and ends at this check point
        // before the route moves on. The last check point has no following section.
        if (following)
            boundary->appendSection(following);
    }
    // The braces tell the boundary route apart from its source in the exported file: "Lake Loop"
    // becomes "{Lake Loop}".
    boundary->setName(QStringLiteral("{%1}").arg(route->name()));
    return boundary;
}

// The type is compared exactly, in lower case. An empty route list or any other type gives a null
// array, which exportRoutesToFile reports as a type that cannot be exported, having ruled out the
// empty list beforehand.
QByteArray RouteExportController::dataForExportRoutes(const QList<std::shared_ptr<MRRoute>> &routes,
                                                      const QString &type) const
{
    if (routes.isEmpty())
        return {};
    HVTrace(QStringLiteral("export %1 routes as %2").arg(routes.size()).arg(type));
    if (type == GPXType)
        return MRGPXExchange::sharedInstance().getGPXForRoutes(routes).toUtf8();
    if (type == TCXType)
        return MRGPXExchange::sharedInstance().getTCXForRoutes(routes).toUtf8();
    return {};
}

bool RouteExportController::exportRoutesToFile(const QList<std::shared_ptr<MRRoute>> &routes, const QString &filePath,
                                               platform::Error *error) const
{
    // A null path is a caller's mistake, not a failed export, so it is reported as a failed check
    // and the error argument stays untouched.
    if (filePath.isNull()) {
        hvdebug::fail(HV_CHECK_SITE(true), "#ensure failed for filePath != nil");
        return false;
    }
    if (routes.isEmpty())
        return platform::setError(error, exportError(NothingToWriteError, QStringLiteral("No routes to export."), filePath));
    HVTrace(QStringLiteral("export routes to %1").arg(filePath));
    // The format follows from the last suffix of the name: "Tour.GPX" is written as GPX, while
    // "tour.gpx.bak" has the suffix "bak" and is refused before any file is opened.
    const QByteArray data = dataForExportRoutes(routes, QFileInfo(filePath).suffix().toLower());
    if (data.isNull()) {
        return platform::setError(
            error, exportError(NothingToWriteError, QStringLiteral("The file type cannot be exported."), filePath));
    }
    // Written beside the target and renamed over it, so that a failed write leaves any earlier
    // file as it was.
    QSaveFile file(filePath);
    // The three steps must run in this order, and a short write counts as a failure. Until commit
    // succeeds the target is not replaced; if a step fails, the temporary copy is discarded when
    // the object goes out of scope.
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit()) {
        return platform::setError(error, exportError(WriteFailedError, file.errorString(), filePath));
    }
    return true;
}

// ---- Sending to the GPS loader ----

QString RouteExportController::writeLoaderFile(const QList<std::shared_ptr<MRRoute>> &routes,
                                               platform::Error *error) const
{
    // The loader file is GPX whatever export file type is set. A null string returned from here
    // means failure, with the reason in the error argument.
    const QByteArray data = dataForExportRoutes(routes, GPXType);
    if (data.isEmpty()) {
        platform::setError(error, exportError(NothingToWriteError, QStringLiteral("No routes to export."), QString()));
        return {};
    }
    QTemporaryFile file(QDir(QDir::tempPath()).filePath(LoaderFileTemplate));
    // The loader reads the file after the panel has gone; the file stays for it.
    file.setAutoRemove(false);
    if (!file.open()) {
        platform::setError(error, exportError(WriteFailedError, file.errorString(), file.fileTemplate()));
        return {};
    }
    // The unique name exists only once open has created the file, which is why the error above can
    // give no more than the template.
    const QString path = file.fileName();
    // Writes are buffered, so a full disk may show up only at the flush; without it a truncated
    // file could pass as written.
    const bool written = file.write(data) == data.size() && file.flush();
    // Fetched before close, which clears the device's error text.
    const QString failure = file.errorString();
    file.close();
    if (!written) {
        // Automatic removal is off, so a partly written file has to be deleted by hand here.
        QFile::remove(path);
        platform::setError(error, exportError(WriteFailedError, failure, path));
        return {};
    }
    return path;
}

// Starts the loader named in the user defaults with the file as its argument. True means that the
// program was started, not that it has read the file, since a detached process is not waited for.
bool RouteExportController::sendRouteFile(const QString &filePath)
{
    if (filePath.isNull()) {
        hvdebug::fail(HV_CHECK_SITE(true), "#ensure failed for filePath != nil");
        return false;
    }
    const QString application = platform::UserDefaults::standard().stringForKey(GPSLoaderApplicationKey);
    HVTrace(QStringLiteral("send %1 to %2").arg(filePath, application));
    if (!MRHelperApplicationsManager::supportApplicationInstalled(application)) {
        if (const MRRouteDocumentInterfaces document = routeDocument())
            document.messages->warnUserForMissingHelperApplication(application, MRDocumentMessaging::MissingGPSLoaderDetailKey);
        return false;
    }
    // The path is the loader's one argument, never part of a command line a shell reads.
    const QString program = QStandardPaths::findExecutable(application);
    // The same warning serves for a program that is not installed and for one that will not start.
    // An executable that cannot be found gives an empty program name, and the start then fails.
    if (!QProcess::startDetached(program, {filePath})) {
        HVTrace(QStringLiteral("could not start %1").arg(program));
        if (const MRRouteDocumentInterfaces document = routeDocument())
            document.messages->warnUserForMissingHelperApplication(application, MRDocumentMessaging::MissingGPSLoaderDetailKey);
        return false;
    }
    return true;
}

// The message needs a document to appear in; without one the error goes to the trace log only.
void RouteExportController::presentExportError(const platform::Error &error)
{
    if (const MRRouteDocumentInterfaces document = routeDocument())
        document.document->presentError(error);
    else
        HVTrace(QStringLiteral("export failed: %1").arg(error.description()));
}

// ---- Rows ----

void RouteExportController::setCheckRoutes(const QList<std::shared_ptr<MRRoute>> &routes)
{
    // An empty list leaves the present rows as they are instead of clearing the table.
    if (routes.isEmpty())
        return;
    const MRRouteDocumentInterfaces document = routeDocument();
    const auto active = document ? document.model->activeSelectedRoute() : nullptr;
    removeAllRouteItems();
    for (const auto &route : routes) {
        const auto item = MRImportItem::importItem();
        item->setRoute(route);
        // A single route is checked at once, as there is nothing to choose. Of several, only the
        // active route is checked: with three routes and the second one active, just the second
        // row starts checked, and with none active no row does.
        item->setChecked(routes.size() == 1 || (active && route == active));
        addRouteItem(item);
    }
    updateSortOrderFor(routeItemsArrayController());
}

QList<std::shared_ptr<MRRoute>> RouteExportController::checkedRowRoutes() const
{
    QList<std::shared_ptr<MRRoute>> routes;
    for (const auto &item : checkedRouteItems())
        if (const auto route = item->route())
            routes.append(route);
    return routes;
}

// Collects what is really exported, reading the settings afresh on each call. Checked routes that
// cannot be compressed are left out, so the result may be empty even though rows are checked.
QList<std::shared_ptr<MRRoute>> RouteExportController::routesForExport()
{
    const bool compress = compressTracks();
    QList<std::shared_ptr<MRRoute>> routes;
    for (const auto &route : checkedRowRoutes()) {
        const auto exported = compress ? compressedRouteForRoute(route) : route;
        if (exported)
            routes.append(exported);
    }
    // The boundary route comes from the selected row, not from the checked ones, and is added only
    // if something else is exported. Two checked routes plus a selected one give three routes in
    // the file.
    if (!routes.isEmpty() && platform::UserDefaults::standard().boolForKey(ExportBoundaryRouteKey)) {
        // Made from the uncompressed route: the detours follow the network's own sections.
        if (const auto boundary = boundaryRouteForRoute(selectedRoute()))
            routes.append(boundary);
    }
    return routes;
}

// ---- Preview ----

void RouteExportController::updateForPreviewCompressedRoute()
{
    // Runs on selection changes and on settings changes, and replaces the preview if the route or
    // the point setting differs from the last call.
    const auto route = selectedRoute();
    // The condition reads as "a route is selected and compression is on". Otherwise the route
    // itself is previewed, and that is null when nothing is selected, which clears the preview.
    const auto preview = route && compressTracks() ? compressedRouteForRoute(route) : route;
    const std::uint64_t compression = std::uint64_t(
        platform::UserDefaults::standard().integerForKey(CompressTrackPointCountKey));
    if (preview == _compressedRoute && compression == _compressedRouteCompression)
        return;
    _compressedRoute = preview;
    _compressedRouteCompression = compression;
    setPreviewRoute(preview);
}

QString RouteExportController::taskSignature(const QString &operation) const
{
    // The object's address keeps the tasks of two open panels apart, so cancelling one panel's
    // re-sort leaves the other's pending. The result looks like "0x55d0c8_updateSortOrder".
    return QString::asprintf("%p_", static_cast<const void *>(this)) + operation;
}

void RouteExportController::updateForImportRoutesSelectionIndexesChange(
    const std::shared_ptr<HVKeyValueObserverChange> &change)
{
    updateForPreviewCompressedRoute();
    MRRouteItemBrowser::updateForImportRoutesSelectionIndexesChange(change);
    // Checked rows move up a little later, so that a row does not jump away under the pointer.
    const QPointer<RouteExportController> weakSelf(this);
    // The task can run after the panel has closed or been deleted, so it holds a weak pointer and
    // checks both. teardownBindings cancels it under the same signature, and the two strings must
    // stay equal.
    HVTaskQueue::defaultMainQueue()->dispatchTaskMain(taskSignature(QStringLiteral("updateSortOrder")), ResortDelay,
                                                      [weakSelf]() {
                                                          if (weakSelf && !weakSelf->isClosed())
                                                              weakSelf->updateSortOrderFor(weakSelf->routeItemsArrayController());
                                                      });
}

// ---- Export commands ----

void RouteExportController::exportCheckedRoutes(QObject *sender)
{
    HVTrace(QStringLiteral("export checked routes, mode %1").arg(_mode));
    // Held here: closing the panel lets go of its document.
    const MRRouteDocumentInterfaces document = routeDocument();
    // Gathered before the mode is looked at, so both ways of exporting show the same message when
    // nothing usable is checked.
    const auto routes = routesForExport();
    if (routes.isEmpty()) {
        if (document)
            document.messages->showAssistanceMessage(NothingToExportMessageKey);
        return;
    }
    try {
        if (_mode == SendToGPSUnitMode) {
            platform::Error error;
            const QString path = writeLoaderFile(routes, &error);
            if (path.isNull()) {
                // Nothing was written, so the loader is not asked to load anything.
                presentExportError(error);
                return;
            }
            sendRouteFile(path);
            HVUsageStatistic::addSharedCountForCategory(LoaderUsageCategory);
            close();
        } else {
            // The panel stays open here; it closes from the callback given to the save panel.
            exportWithSavePanel(sender);
            HVUsageStatistic::addSharedCountForCategory(FileUsageCategory);
        }
    } catch (...) {
        const auto exception = std::current_exception();
        close();
        if (document)
            document.messages->showAlertWithException(exception);
    }
}

void RouteExportController::exportWithSavePanel(QObject *)
{
    // Puts an edit still in progress, such as a half-typed point count, into effect before the
    // settings are read. If it cannot be committed, nothing is exported.
    if (!commitEditing())
        return;
    try {
        // Collected again instead of being passed in, because the commit above may have changed
        // the compression settings.
        const auto routes = routesForExport();
        if (routes.isEmpty()) {
            hvdebug::fail(HV_CHECK_SITE(true),
                          "#ensure failed for !((checkedRoutes == ((void*)0) || [checkedRoutes count] == 0))");
            return;
        }
        const auto &first = routes.first();
        // The suggested file name comes from the first route alone, however many are exported, and
        // falls back to its identifier if it has no name.
        const QString name = first->name().isEmpty() ? first->identifier() : first->name();
        const QString type = _exportFileType == MRGarminHistoryDocumentType ? TCXType : GPXType;
        const QByteArray data = dataForExportRoutes(routes, type);
        const MRRouteDocumentInterfaces document = routeDocument();
        if (!document)
            return;
        const QPointer<RouteExportController> weakSelf(this);
        // The data is complete before the save panel is shown, so later changes to the rows do not
        // affect it. The callback may come after this controller has gone, hence the weak pointer.
        document.window->exportWithSaveFileName(name, data, type, [weakSelf]() {
            if (weakSelf)
                weakSelf->close();
        });
    } catch (...) {
        if (const MRRouteDocumentInterfaces document = routeDocument())
            document.messages->showAlertWithException(std::current_exception());
    }
}

// ---- The panel's views ("RouteExport") ----

void RouteExportController::loadWindow()
{
    auto *content = new QWidget(this);
    content->setObjectName(NibName);
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(8, 8, 8, 8);

    auto *title = new QLabel(QStringLiteral("exportRoutesTitle"), content);
    title->setObjectName(QStringLiteral("titleLabel"));
    QFont titleFont = title->font();
    titleFont.setBold(true);
    title->setFont(titleFont);
    layout->addWidget(title);

    _routesTableView = new QTableView(content);
    _routesTableView->setObjectName(TableViewIdentifier);
    _routesTableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    _routesTableView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    _routesTableView->verticalHeader()->hide();
    _routesTableView->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(_routesTableView, 1);

    auto *compressRow = new QHBoxLayout();
    _compressTracksCheckBox = new QCheckBox(QStringLiteral("compressTracks"), content);
    _compressTracksCheckBox->setObjectName(CompressTracksKey);
    _compressTracksCheckBox->setToolTip(QStringLiteral("compressTracksToolTip"));
    _compressTrackPointCountField = new QLineEdit(content);
    _compressTrackPointCountField->setObjectName(CompressTrackPointCountKey);
    // Limits what can be typed to 2 through 1000000. Values that reach the defaults in another way
    // are not checked here, which is why compressTrackPointCount handles small and negative ones
    // itself.
    _compressTrackPointCountField->setValidator(new QIntValidator(2, 1000000, _compressTrackPointCountField));
    _compressTrackPointCountField->setMaximumWidth(70);
    auto *pointsLabel = new QLabel(QStringLiteral("compressTrackPoints"), content);
    compressRow->addWidget(_compressTracksCheckBox);
    compressRow->addWidget(_compressTrackPointCountField);
    compressRow->addWidget(pointsLabel);
    compressRow->addStretch();
    layout->addLayout(compressRow);

    _exportBoundaryRouteCheckBox = new QCheckBox(QStringLiteral("exportBoundaryRoute"), content);
    _exportBoundaryRouteCheckBox->setObjectName(ExportBoundaryRouteKey);
    _exportBoundaryRouteCheckBox->setToolTip(QStringLiteral("exportBoundaryRouteToolTip"));
    layout->addWidget(_exportBoundaryRouteCheckBox);

    auto *buttonRow = new QHBoxLayout();
    buttonRow->addStretch();
    const bool toGPS = _mode == SendToGPSUnitMode;
    _exportButton = new QPushButton(toGPS ? QStringLiteral("sendRoutesToGPS") : QStringLiteral("exportRoutes"), content);
    _exportButton->setObjectName(QStringLiteral("exportButton"));
    _exportButton->setToolTip(toGPS ? QStringLiteral("sendRoutesToGPSToolTip") : QStringLiteral("exportRoutesToolTip"));
    buttonRow->addWidget(_exportButton);
    layout->addLayout(buttonRow);
    QObject::connect(_exportButton.data(), &QPushButton::clicked, this, [this]() { exportCheckedRoutes(_exportButton); });

    setCentralWidget(content);
}

void RouteExportController::setupViews()
{
    MRRouteItemBrowser::setupViews();
    auto *controller = routeItemsArrayController();
    // The browser owns its controller and outlives the table's model; the model holds it without
    // owning it.
    const std::shared_ptr<platform::ArrayController> rows(std::shared_ptr<platform::ArrayController>(), controller);
    // The column order matters beyond this list: 0 is the check box, 1 the name, 2 the distance
    // and 3 the date. The cell formatters and the stretched section address columns by these
    // numbers, so they must change along with the list.
    _tableModel = new platform::ArrayControllerTableModel(
        rows,
        {{QStringLiteral("ExportRoutesCheckedColumn"), QString(), QStringLiteral("checked"), true},
         {QStringLiteral("ExportRoutesNameColumn"), localizedStringForKey(QStringLiteral("ExportRoutesNameColumn")),
          QStringLiteral("route.name"), false},
         {DistanceColumnIdentifier, localizedStringForKey(DistanceColumnIdentifier), QStringLiteral("route.distance"), false},
         {DateColumnIdentifier, localizedStringForKey(DateColumnIdentifier), QStringLiteral("route.date"), false}},
        _routesTableView);
    _routesTableView->setModel(_tableModel);
    // Setting a model gives the view a new selection model, so the selection can be bound only
    // after that call.
    _tableModel->bindSelection(_routesTableView->selectionModel());
    auto *distanceCell = platform::TableColumnCell::dataCell(_routesTableView, 2);
    distanceCell->setControlSize(platform::ControlSize::Small);
    distanceCell->setFormatter(LocalizedDistanceFormatter::localizedDistanceFormatter());
    // Called for its side effect of formatting the date column; the returned list is not needed
    // here.
    tableViewOptionalColumnIdentifiers(nullptr);
    // The name takes what the narrow column leaves; the check box, distance and date keep their
    // width, so no row needs scrolling sideways.
    QHeaderView *header = _routesTableView->horizontalHeader();
    header->setStretchLastSection(false);
    // This call sets every section at once, so it has to come before the exception for the name
    // column. Section 1 exists only because the model is already set.
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    header->setSectionResizeMode(1, QHeaderView::Stretch);
    // Checked rows first, then the newest.
    controller->setSortDescriptors({platform::SortDescriptor(QStringLiteral("checked"), false),
                                    platform::SortDescriptor(QStringLiteral("route.date"), false)});
    updateSortOrderFor(controller);
    // The controls follow the user defaults and write what the user enters back at once.
    const auto defaults = HVUserDefaults::standardUserDefaults()->userDefaults();
    // The bindings are also how the preview learns of a change: the control writes the default,
    // and the observer added in setupBindings then rebuilds the preview.
    platform::ControlBindings::bind(_compressTracksCheckBox, platform::ValueBinding, defaults, CompressTracksKey);
    auto formatter = std::make_shared<platform::NumberFormatter>();
    formatter->setNumberStyle(platform::NumberFormatter::Style::None);
    platform::ControlBindings::setFormatter(_compressTrackPointCountField, formatter);
    platform::ControlBindings::bind(_compressTrackPointCountField, platform::ValueBinding, defaults,
                                    CompressTrackPointCountKey);
    platform::ControlBindings::bind(_exportBoundaryRouteCheckBox, platform::ValueBinding, defaults,
                                    ExportBoundaryRouteKey);
}

// ---- Settings observation ----

void RouteExportController::setupBindings()
{
    MRRouteItemBrowser::setupBindings();
    if (!routeDocument()) {
        hvdebug::fail(HV_CHECK_SITE(true), "#ensure failed for self.document != nil");
        return;
    }
    auto &defaults = platform::UserDefaults::standard();
    // The initial option reports the present values on registration, so the preview is brought up
    // to date without waiting for the first change.
    const unsigned options = platform::KeyValueObservingOptionInitial | platform::KeyValueObservingOptionNew;
    auto *context = reinterpret_cast<void *>(SettingsObservationContext);
    // The boundary route setting is not observed, because the preview shows only the selected
    // route and the export reads that setting when it runs.
    defaults.addObserver(this, CompressTracksKey, options, context);
    defaults.addObserver(this, CompressTrackPointCountKey, options, context);
    // Set only once both observers are in place. If there was no document it stays false, and
    // teardownBindings does not try to remove observers that were never added.
    _observesSettings = true;
}

void RouteExportController::teardownBindings()
{
    if (_observesSettings) {
        auto &defaults = platform::UserDefaults::standard();
        auto *context = reinterpret_cast<void *>(SettingsObservationContext);
        defaults.removeObserver(this, CompressTracksKey, context);
        defaults.removeObserver(this, CompressTrackPointCountKey, context);
        _observesSettings = false;
    }
    HVTaskQueue::defaultMainQueue()->cancelPerformSelectorsWithSignature(taskSignature(QStringLiteral("updateSortOrder")));
    MRRouteItemBrowser::teardownBindings();
}

void RouteExportController::observeValueForKeyPath(const QString &keyPath, platform::Object *object,
                                                   const platform::KeyValueChange &change, void *context)
{
    if (!shouldHandleBindingChange(context))
        return;
    // The context marks notifications this class asked for. Both settings need the same refresh,
    // so the key path is not looked at; everything else belongs to the browser.
    if (context == reinterpret_cast<void *>(SettingsObservationContext)) {
        updateForPreviewCompressedRoute();
        return;
    }
    MRRouteItemBrowser::observeValueForKeyPath(keyPath, object, change, context);
}

// ---- Panel life ----

void RouteExportController::open(QObject *sender)
{
    MRRouteItemBrowser::open(sender);
    // The selection in the document's model is cleared before the rows are filled in, so the panel
    // starts without an earlier selection.
    if (const auto model = modelController())
        model->setSelectionToNone();
    setContentForRoutes(_exportRoutes, _exportRoutes);
    installActionToolbar();
}

void RouteExportController::dispose()
{
    if (isDisposed())
        return;
    // The view lets go of the model first, then the model of the rows. Both must happen before the
    // browser's own dispose, because the model points to the browser's array controller without
    // keeping it alive.
    if (_routesTableView)
        _routesTableView->setModel(nullptr);
    if (_tableModel)
        _tableModel->unbind();
    _exportRoutes.clear();
    MRRouteItemBrowser::dispose();
}

// Names the date as the one optional column and sets up its cell on the way. The argument is not
// used, so null is fine, and repeated calls just install a new formatter.
std::optional<QStringList> RouteExportController::tableViewOptionalColumnIdentifiers(HVConfigurableColumnTableView *)
{
    if (_routesTableView) {
        auto formatter = std::make_shared<platform::DateFormatter>();
        formatter->setDateStyle(platform::DateFormatter::Style::Short);
        auto *dateCell = platform::TableColumnCell::dataCell(_routesTableView, 3);
        dateCell->setControlSize(platform::ControlSize::Small);
        dateCell->setFormatter(formatter);
    }
    return QStringList{DateColumnIdentifier};
}

// ---- Action toolbar ----

void RouteExportController::reloadActionToolbar(HVActionToolbar *toolbar)
{
    if (!toolbar)
        return;
    const MRRouteDocumentInterfaces document = routeDocument();
    const auto addItem = [this, toolbar, document](const QString &identifier, const QString &label,
                                                   const QString &toolTip, const QString &image, const QString &action) {
        auto *item = HVActionToolbarItem::toolbarItemWithIdentifier(identifier);
        item->setLabel(HVStringLocalizer::localize(label, this));
        item->setToolTip(HVStringLocalizer::localize(toolTip, this));
        item->setImage(UXKit::imageNamed(image, &platform::Bundle::named(QStringLiteral("Moravel"))));
        // The actions are carried out by the document, not by this panel. Without a document the
        // item is still added, but has no target.
        if (document)
            item->setTarget(platform::ActionTarget(static_cast<platform::Object *>(document.document)));
        item->setAction(action);
        toolbar->addItem(item);
    };
    addItem(QStringLiteral("zoomToSelection"), QStringLiteral("zoomToSelection"), QStringLiteral("zoomToSelectionToolTip"),
            QStringLiteral("actionToolsZoomToSelectedPin"), QStringLiteral("zoomToFit:"));
    toolbar->addItem(HVActionToolbarItem::toolbarItemFlexible());
    addItem(QStringLiteral("playbackCourse"), QStringLiteral("playbackCourse"), QStringLiteral("playbackCourseToolTip"),
            QStringLiteral("actionToolsPlayback"), QStringLiteral("playbackCourse:"));
    addItem(QStringLiteral("exportToGoogleEarth"), QStringLiteral("toolBarExportToGoogleEarthLabel"),
            QStringLiteral("toolBarExportToGoogleEarthToolTip"), QStringLiteral("toolBarExportToGoogleEarth"),
            QStringLiteral("sendCourseToGoogleEarth:"));
    toolbar->addItem(HVActionToolbarItem::toolbarItemFlexible());
    toolbar->addItem(new MRBackgroundMapActionToolbarItem(this));
}

// Enables the document commands only while at least one row is selected. An action not named here
// is refused, so a new command in reloadActionToolbar needs its action string added here too,
// spelled the same with its colon.
bool RouteExportController::validateUserInterfaceItem(HVActionToolbarItem *item)
{
    if (!item)
        return false;
    const QString &action = item->action();
    if (action == QStringLiteral("zoomToFit:") || action == QStringLiteral("playbackCourse:")
        || action == QStringLiteral("sendCourseToGoogleEarth:"))
        return !selectedRouteItems().isEmpty();
    return false;
}

// The view belongs to the panel's content widget, so callers only borrow it and must not delete
// it.
QTableView *RouteExportController::routesTableView() const
{
    return _routesTableView;
}

QCheckBox *RouteExportController::compressTracksCheckBox() const
{
    return _compressTracksCheckBox;
}

QLineEdit *RouteExportController::compressTrackPointCountField() const
{
    return _compressTrackPointCountField;
}

QCheckBox *RouteExportController::exportBoundaryRouteCheckBox() const
{
    return _exportBoundaryRouteCheckBox;
}

QPushButton *RouteExportController::exportButton() const
{
    return _exportButton;
}
