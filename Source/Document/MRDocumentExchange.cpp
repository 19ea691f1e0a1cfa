/*
 * Exports model data to files and the clipboard, and fills in missing names of routes and
 * workouts. Most file commands fetch the route, activity or way points from the document, turn
 * them into finished bytes, usually through MRGPXExchange, and pass these to
 * exportWithSaveFileName. That call opens a sheet and returns at once; the write happens later, in
 * the sheet's finished handler. PDF export shares just the sheet, because the map controller
 * writes that file itself. Other commands open the route export pane instead. The clipboard path
 * asks for one GPX document per object and merges their contents under a single root.
 */
#include "MRDocumentExchange.h"
#include "MRDocumentMap.h"

#include "HVExtendedArrayController.h"

#include "MyDocument.h"

#include "ASActivity.h"
#include "Converter/MRGPXExchange.h"
#include "ImportExport/RouteExportController.h"
#include "DocumentSourceController.h"
#include "DurationFormatter.h"
#include "GeoViewPackage/MapView.h"
#include "HVDebug.h"
#include "HVStringLocalizer.h"
#include "HVTraceLog.h"
#include "LocalizedShortDateFormatter.h"
#include "MRDocumentTypes.h"
#include "MRModelController.h"
#include "MRRoute.h"
#include "MRRouteCheckPoint.h"
#include "MRRouteController.h"
#include "MRSection.h"
#include "MRStringWithFormat.h"
#include "MRTrack.h"
#include "MRWayPoint.h"
#include "MRWorkout.h"
#include "MigrationUtilities.h"
#include "UXDispatchingAlertView.h"

#include "Platform/AppKit/Toolbar.h"
#include "Platform/Foundation/Error.h"
#include "Platform/XML/XMLDocument.h"

#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QMimeData>
#include <QSaveFile>
#include <QUrl>

// Files the user exports through a save sheet (routes, way points, activities, check-point lists,
// the route map as PDF), the route export pane, model objects copied as GPX text, and default names
// of imported routes and workouts.

namespace MRDocumentExchangeFile {

const QString ExportErrorDomain = QStringLiteral("MyDocumentExport");
const QString NoSelectionAlertKey = QStringLiteral("noSelection");
// The base name of the check-point list and the PDF of a route without a name.
const QString UnnamedRouteBaseName = QStringLiteral("Route");

// A null string and an empty one both count as absent.
bool isPresent(const QString &text)
{
    return !text.isEmpty();
}

// The contents of the root element of a GPX document, trimmed; null when it has none. The writers
// give the root its namespace and version, so the opening tag may carry attributes.
QString bodyOfGPXText(const QString &text)
{
    // A match on "<gpx" may be the start of a longer element name such as "<gpxdata>", so the
    // search goes on until the next character is ">" or white space. A bare "<gpx/>" is passed
    // over here too, and ends as not found.
    qsizetype open = text.indexOf(QLatin1String("<gpx"));
    while (open >= 0) {
        const qsizetype next = open + 4;
        if (next < text.size() && (text.at(next) == u'>' || text.at(next).isSpace()))
            break;
        open = text.indexOf(QLatin1String("<gpx"), next);
    }
    if (open < 0)
        return {};
    // The slash test below catches a self-closed root that has white space or attributes before
    // the slash, such as "<gpx />".
    const qsizetype openEnd = text.indexOf(u'>', open);
    // "<gpx/>" holds nothing.
    if (openEnd < 0 || text.at(openEnd - 1) == u'/')
        return {};
    // The last closing tag is taken, so the body reaches as far as the root does. A missing tag
    // gives -1, which is below openEnd and is turned away by the same test as a misplaced one.
    const qsizetype close = text.lastIndexOf(QLatin1String("</gpx>"));
    if (close < openEnd)
        return {};
    // For "<gpx><wpt/></gpx>", openEnd is 4 and close is 11, so six characters from position 5 are
    // kept: "<wpt/>". White space alone trims to nothing and is returned as null.
    const QString body = text.mid(openEnd + 1, close - openEnd - 1).trimmed();
    return body.isEmpty() ? QString() : body;
}

// The GPX text of one copied object, by its exact class: a workout is a track, but it is not copied
// as one.
QString gpxTextForObject(const std::shared_ptr<platform::Object> &object)
{
    const MRGPXExchange &exchange = MRGPXExchange::sharedInstance();
    if (!object)
        return {};
    // Each static cast below relies on the class test just before it. An object of another class
    // falls through to the null string, which exportObjects takes as nothing to copy.
    if (object->isMemberOfClass(QStringLiteral("MRWayPoint")))
        return exchange.getGPXForWayPoint(std::static_pointer_cast<MRWayPoint>(object));
    if (object->isMemberOfClass(QStringLiteral("MRTrack")))
        return exchange.getGPXForTrack(std::static_pointer_cast<MRTrack>(object));
    if (object->isMemberOfClass(QStringLiteral("MRSection")))
        return exchange.getGPXForSection(std::static_pointer_cast<MRSection>(object));
    if (object->isMemberOfClass(QStringLiteral("MRRoute")))
        return exchange.getGPXForRoute(std::static_pointer_cast<MRRoute>(object));
    return {};
}

} // namespace MRDocumentExchangeFile

// The methods work through this document, so it has to outlive the exchange object.
MRDocumentExchange::MRDocumentExchange(MyDocument &document)
    : _document(document)
{
}

// Builds the sheet but does not show it. The caller still has to propose a file name, connect to
// finished and call open. The panel deletes itself once closed, so callers must not keep the
// pointer beyond the finished handler.
QFileDialog *MRDocumentExchange::makeSaveSheet(const QString &typeTitle, const QString &suffix)
{
    auto *panel = new QFileDialog(_document.messages().sheetWindow());
    panel->setObjectName(QStringLiteral("exportSavePanel"));
    panel->setAttribute(Qt::WA_DeleteOnClose);
    // Qt's own dialog: the same on every desktop, and reachable by tests off screen.
    panel->setOption(QFileDialog::DontUseNativeDialog);
    panel->setAcceptMode(QFileDialog::AcceptSave);
    panel->setFileMode(QFileDialog::AnyFile);
    // Without a parent window there is nothing for a window-modal sheet to block, so the whole
    // application is blocked instead.
    panel->setWindowModality(panel->parentWidget() ? Qt::WindowModal : Qt::ApplicationModal);
    panel->setNameFilter(QStringLiteral("%1 (*.%2)").arg(typeTitle, suffix));
    // The dialog appends this suffix when the user types a name without one.
    panel->setDefaultSuffix(suffix);
    panel->setDirectory(QDir::homePath());
    _exportSavePanel = panel;
    return panel;
}

// Returns before the user has chosen anything; the outcome is known only in the finished handler.
// The completion runs after a save, a cancel or a failed write alike, and is not told which. It
// does not run when an argument is missing.
void MRDocumentExchange::exportWithSaveFileName(const QString &name, const QByteArray &data, const QString &type,
                                                const std::function<void()> &completion)
{
    // Name and data are refused only when null, so an empty but non-null value passes, while an
    // empty type is refused as well. Only the first missing argument is reported.
    const char *missing = name.isNull() ? "aFileName" : data.isNull() ? "aData" : type.isEmpty() ? "aType" : nullptr;
    if (missing) {
        hvdebug::fail(HV_CHECK_SITE(true), QStringLiteral("#ensure failed for %1 != nil").arg(QLatin1String(missing)));
        return;
    }
    const QString proposed = proposedExportFileName(name, type);

    QFileDialog *panel = makeSaveSheet(type.toUpper(), type);
    panel->selectFile(proposed);

    // The open sheet must not keep the document alive, so the handler holds a weak pointer. If the
    // document has gone by then, nothing is written, but the completion still runs. Getting the
    // pointer requires that a shared_ptr already owns the document.
    const std::weak_ptr<MyDocument> weakSelf = std::static_pointer_cast<MyDocument>(_document.shared_from_this());
    // The data and completion are captured by value because the caller's arguments are gone when
    // the user answers. With the panel as context object, the connection ends together with the
    // panel.
    QObject::connect(panel, &QDialog::finished, panel, [panel, weakSelf, data, completion](int result) {
        const auto self = weakSelf.lock();
        const QStringList chosen = panel->selectedFiles();
        if (self && result == QDialog::Accepted && !chosen.isEmpty()) {
            const QString path = chosen.first();
            HVTrace(QStringLiteral("saveURL %1").arg(QUrl::fromLocalFile(path).toString()));
            QSaveFile file(path);
            // QSaveFile writes to a temporary file and replaces the target only on commit, so a
            // failed or short write leaves an existing file as it was. The order matters: commit
            // is reached only after every byte has been accepted.
            if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit()) {
                self->presentError(platform::Error(
                    MRDocumentExchangeFile::ExportErrorDomain, 1,
                    {{platform::Error::LocalizedDescriptionKey, file.errorString()}, {platform::Error::FilePathKey, path}}));
            }
        }
        if (!completion)
            return;
        // The handler is called from Qt's event loop, which exceptions must not cross. The try
        // block of the command that opened the sheet has been left long ago, so the exception is
        // caught here, and dropped if the document is gone.
        try {
            completion();
        } catch (...) {
            if (self)
                self->messages().showAlertWithException(std::current_exception());
        }
    });
    panel->open();
}

// ---- Export commands ----

QString MRDocumentExchange::proposedExportFileName(const QString &baseName, const QString &type)
{
    // Works on a copy, so the caller's name stays unchanged. "Lake 1.5/2" with type "gpx" becomes
    // "Lake 1_5_2.gpx": the base name keeps no dot, which leaves the one before the type as the
    // only separator.
    QString proposed = baseName;
    for (QChar &c : proposed) {
        // A name from an imported file is a file name, never a path into another folder, and holds
        // nothing a file system or a shell would stumble over.
        if (c == u'.' || c == u'/' || c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = u'_';
    }
    return proposed + QLatin1Char('.') + type;
}

// Serves both for a missing selection and for a conversion that yields nothing, so the user sees
// the same alert in either case.
void MRDocumentExchange::runNoSelectionAlert() const
{
    HVRunAlert(MRDocumentExchangeFile::NoSelectionAlertKey, _document.windowNibName(), _document.messages().sheetWindow());
}

void MRDocumentExchange::exportRouteAsType(const QString &type)
{
    // Pending edits are committed before the route is read, so that its name and contents are
    // current. A refusal ends the command without an alert.
    if (!_document.commitEditing())
        return;
    try {
        const auto route = _document.map().activeRouteFromTrackContainer();
        if (!route) {
            runNoSelectionAlert();
            return;
        }
        // A route without a name is proposed under its identifier here, whereas the PDF and
        // check-point exports fall back to a fixed word.
        QString baseName = route->name();
        if (!MRDocumentExchangeFile::isPresent(baseName))
            baseName = route->identifier();
        const MRGPXExchange &exchange = MRGPXExchange::sharedInstance();
        QString text;
        QString extension;
        if (type == MRKMLDocumentType) {
            text = exchange.getKMLForRoute(route);
            extension = QStringLiteral("kml");
        } else if (type == u"rte") {
            text = exchange.getGPXForRoute(route, type);
            extension = QStringLiteral("gpx");
        } else {
            hvdebug::fail(HV_CHECK_SITE(true), "invalid type for export");
            return;
        }
        if (!MRDocumentExchangeFile::isPresent(text)) {
            runNoSelectionAlert();
            return;
        }
        // The text is encoded now, so changes made to the route while the sheet is open do not
        // reach the file.
        exportWithSaveFileName(baseName, text.toUtf8(), extension, {});
    } catch (...) {
        _document.messages().showAlertWithException(std::current_exception());
    }
}

void MRDocumentExchange::exportRouteAsGPX(QObject *sender)
{
    if (!_document.commitEditing())
        return;
    // A null sender or one without a tag reads as 0 and opens the pane; any other number exports
    // the active route directly.
    const QVariant tag = sender ? sender->property("tag") : QVariant();
    if (tag.toLongLong() != 0)
        exportRouteAsType(QStringLiteral("rte"));
    else
        _document.panelHost().showExportRoutesPane(RouteExportController::ExportToFileMode);
}

void MRDocumentExchange::exportRouteAsKML(QObject *)
{
    exportRouteAsType(MRKMLDocumentType);
}

// What is exported depends on the browser in use: the routes browser leads to the pane, the diary
// browser exports the selected activity directly. With neither, nothing happens.
void MRDocumentExchange::exportRouteAsTCX(QObject *)
{
    if (!_document.commitEditing())
        return;
    const auto &sources = _document.sourceController();
    if (sources && sources->routesBrowser()) {
        // The pane is shown first and its controller asked for afterwards; the file type is preset
        // only if there is a controller.
        _document.panelHost().showExportRoutesPane(RouteExportController::ExportToFileMode);
        if (const auto &pane = _document.panelHost().routeExportController())
            pane->setExportFileType(MRGarminHistoryDocumentType);
    } else if (sources && sources->diaryBrowser()) {
        exportActivityAsTCX(_document.map().selectedActivity());
    }
}

void MRDocumentExchange::exportActivityAsTCX(const std::shared_ptr<ASActivity> &activity)
{
    // A missing activity ends the command silently, unlike a missing route, and before any edit is
    // committed.
    if (!activity || !_document.commitEditing())
        return;
    try {
        const platform::XMLDocument document = MRGPXExchange::sharedInstance().getTCXDocumentForActivity(activity);
        if (document.isNull()) {
            runNoSelectionAlert();
            return;
        }
        // The file is named after the activity's date, not after a title.
        exportWithSaveFileName(
            LocalizedShortDateFormatter::stringForFileNameWithShortDateTimeFormatForDate(activity->date()),
            document.XMLData(platform::XMLDocument::Layout::Pretty), QStringLiteral("tcx"), {});
    } catch (...) {
        _document.messages().showAlertWithException(std::current_exception());
    }
}

void MRDocumentExchange::exportWayPointsAsGPX(QObject *)
{
    try {
        const auto &model = _document.modelController();
        // All way points of the model are exported, whatever is selected. A missing model counts
        // as an empty list, and an empty list skips the converter and leads to the alert.
        const auto wayPoints = model ? model->wayPoints() : MRModelController::WayPoints();
        const QString text = wayPoints.isEmpty()
                                 ? QString()
                                 : MRGPXExchange::sharedInstance().gpxForWayPoints(
                                       QList<std::shared_ptr<MRWayPoint>>(wayPoints.begin(), wayPoints.end()));
        if (!MRDocumentExchangeFile::isPresent(text)) {
            runNoSelectionAlert();
            return;
        }
        // The way points share no name of their own, so the file is named after the current date
        // and time.
        exportWithSaveFileName(
            LocalizedShortDateFormatter::stringForFileNameWithShortDateTimeFormatForDate(platform::Date::now()),
            text.toUtf8(), QStringLiteral("gpx"), {});
    } catch (...) {
        _document.messages().showAlertWithException(std::current_exception());
    }
}

void MRDocumentExchange::exportRouteAsPDF(QObject *)
{
    const auto route = _document.map().activeRouteFromTrackContainer();
    if (!route) {
        runNoSelectionAlert();
        return;
    }
    const QString name =
        MRDocumentExchangeFile::isPresent(route->name()) ? route->name() : MRDocumentExchangeFile::UnnamedRouteBaseName;
    QFileDialog *panel = makeSaveSheet(QStringLiteral("PDF"), QStringLiteral("pdf"));
    // Only the folder part of a name could lead elsewhere; the dialog takes the rest as it is.
    panel->selectFile(QString(name).replace(QLatin1Char('/'), QLatin1Char('_')) + QStringLiteral(".pdf"));
    const std::weak_ptr<MyDocument> weakSelf = std::static_pointer_cast<MyDocument>(_document.shared_from_this());
    QObject::connect(panel, &QDialog::finished, panel, [panel, weakSelf](int result) {
        const auto self = weakSelf.lock();
        const QStringList chosen = panel->selectedFiles();
        // The map export controller is looked up only when the sheet closes, since it may have
        // changed or gone while the sheet was open. Without one, nothing is written.
        if (self && result == QDialog::Accepted && !chosen.isEmpty() && self->panelHost().mapExportController())
            self->panelHost().mapExportController()->writeToFile(chosen.first());
    });
    panel->open();
}

// Builds a heading line with name, distance and ascent, then one line per check point with six
// tab-separated columns: name, time, distance, altitude, direction and comment. A null route gives
// a null string.
QString MRDocumentExchange::checkPointListForRoute(const std::shared_ptr<MRRoute> &route)
{
    if (!route)
        return {};
    const QString name =
        MRDocumentExchangeFile::isPresent(route->name()) ? route->name() : MRDocumentExchangeFile::UnnamedRouteBaseName;
    QString text =
        MRStringWithFormat(QStringLiteral("%@, %@, %@\n"), {name, _document.messages().localizedDistanceForFloat(route->distance()),
                                                            _document.messages().localizedHeightForFloat(route->ascent())});
    for (const auto &checkPoint : _document.map().localizedArrangedCheckPointsForRoute(route, false)) {
        // The comment belongs to the section that leaves the check point. Where no section
        // follows, the column stays empty but its tab is still written, so every line has the same
        // number of columns.
        const auto &following = checkPoint->followingSection();
        const QString comment = following ? following->comment() : QString();
        text += MRStringWithFormat(
            QStringLiteral("%@\t%@\t%@\t%@\t%@\t%@\n"),
            {_document.messages().defaultStringForName(checkPoint->name()), DurationFormatter::stringForSeconds(checkPoint->time()),
             _document.messages().localizedDistanceForFloat(checkPoint->distance()),
             _document.messages().localizedHeightForFloat(checkPoint->altitude()),
             _document.messages().longStringForDirection(checkPoint->directionSign()), comment});
    }
    return text;
}

void MRDocumentExchange::exportRouteCheckpointsAsText(QObject *)
{
    if (!_document.commitEditing())
        return;
    try {
        const auto route = _document.map().activeRouteFromTrackContainer();
        if (!route) {
            runNoSelectionAlert();
            return;
        }
        const QString name =
            MRDocumentExchangeFile::isPresent(route->name()) ? route->name() : MRDocumentExchangeFile::UnnamedRouteBaseName;
        exportWithSaveFileName(name, checkPointListForRoute(route).toUtf8(), QStringLiteral("txt"), {});
    } catch (...) {
        _document.messages().showAlertWithException(std::current_exception());
    }
}

// Opens the same pane as the file exports, but in the mode for sending to a unit. The toolbar may
// be absent, in which case only the item selection is skipped.
void MRDocumentExchange::sendGPXToGPSUnit(QObject *)
{
    if (platform::Toolbar *toolbar = _document.documentToolbar().toolbar())
        toolbar->setSelectedItemIdentifier(MyDocument::ExportToGPSToolbarItemIdentifier);
    _document.panelHost().showExportRoutesPane(RouteExportController::SendToGPSUnitMode);
    if (const auto &pane = _document.panelHost().routeExportController())
        pane->setExportFileType(MRGarminHistoryDocumentType);
}

// ---- The pasteboard ----

bool MRDocumentExchange::exportObject(const std::shared_ptr<platform::Object> &object, QClipboard *pasteboard)
{
    return exportObjects({object}, pasteboard);
}

// Returns true only when the clipboard was given new contents; on false its previous contents are
// untouched. Objects that yield no GPX text are skipped, and the rest are still copied.
bool MRDocumentExchange::exportObjects(const QList<std::shared_ptr<platform::Object>> &objects, QClipboard *pasteboard)
{
    if (objects.isEmpty() || !pasteboard)
        return false;
    QString collected;
    for (const auto &object : objects) {
        // Each object arrives as a complete GPX document, so its root is stripped before joining.
        // Bodies A and B end up as "<gpx>A\nB\n</gpx>", with \n standing for a line break.
        const QString body = MRDocumentExchangeFile::bodyOfGPXText(MRDocumentExchangeFile::gpxTextForObject(object));
        if (!MRDocumentExchangeFile::isPresent(body))
            continue;
        collected += body;
        collected += QLatin1Char('\n');
    }
    if (collected.isEmpty())
        return false;
    auto *data = new QMimeData;
    data->setData(QStringLiteral("text/plain"),
                  MRStringWithFormat(QStringLiteral("<gpx>%@</gpx>"), {collected}).toUtf8());
    // The clipboard takes ownership of the data object, so it must not be deleted or reused here.
    pasteboard->setMimeData(data);
    return true;
}

// ---- Default names ----

void MRDocumentExchange::setDefaultNamesForRoutes(const QList<std::shared_ptr<MRRoute>> &routes)
{
    if (routes.isEmpty())
        return;
    for (const auto &route : routes) {
        // A route made from an unnamed workout is named by its identifier, which is no name to show.
        if (!route || (MRDocumentExchangeFile::isPresent(route->name()) && route->name() != route->identifier()))
            continue;
        const auto &start = route->startWayPoint();
        if (!start)
            continue;
        QString candidate = start->name();
        const auto &model = _document.modelController();
        // The start's own name comes first; only when it is empty is the model's nearest way point
        // used. The candidate may still be empty when it is handed on, if neither has a name.
        if (!MRDocumentExchangeFile::isPresent(candidate) && model) {
            if (const auto nearest = model->nearestWayPointToLocation(start->geoPosition(), true))
                candidate = nearest->name();
        }
        MRRouteController::setDefaultNameForRoute(route, candidate);
    }
}

// A workout that has a name keeps it. Otherwise it takes the name of its route, or a default name
// when the route is missing or unnamed.
void MRDocumentExchange::setDefaultNamesForWorkouts(const QList<std::shared_ptr<MRWorkout>> &workouts)
{
    for (const auto &workout : workouts) {
        if (!workout || MRDocumentExchangeFile::isPresent(workout->name()))
            continue;
        const auto &route = workout->route();
        const auto networkRoute = std::dynamic_pointer_cast<MRRoute>(route);
        // For an MRRoute a non-empty name is not enough; it must also answer true to hasName.
        // Other kinds of route are judged by the name alone, and a null route counts as unnamed.
        const bool named = networkRoute
                               ? networkRoute->hasName() && MRDocumentExchangeFile::isPresent(networkRoute->name())
                               : route && MRDocumentExchangeFile::isPresent(route->name());
        if (named)
            workout->setName(route->name());
        else
            workout->setDefaultNameWithPrefix(QString());
    }
}
