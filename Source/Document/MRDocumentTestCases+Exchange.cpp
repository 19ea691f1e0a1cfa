// The developer test cases of the exchange converter, the import and export commands, the
// workout import panes and the training diary. They read fixture files from the folder the user
// defaults name and write their results to the user's desktop folder, where a developer looks at
// them (or checks them with outside tools); none of them is called by the application itself.

#include "MRDocumentTestCases.h"

#include "ASActivity.h"
#include "ASHistoryPeriod.h"
#include "Converter/MRGPXExchange.h"
#include "ImportExport/MRDocumentWorkoutImportPanes.h"
#include "ImportExport/RouteExportController.h"
#include "Date+ISO8601.h"
#include "MRDocumentServices.h"
#include "MRActivityStoreControlling.h"
#include "MRTestCaseSupport.h"
#include "MRDocumentTypes.h"
#include "MRRoute.h"
#include "MRRoutePoint.h"
#include "MRWorkout.h"
#include "Diary/DiaryWindowController.h"
#include "ImportExport/MRSidePanelFactory.h"
#include "ImportExport/WorkoutCourseImportController.h"
#include "ImportExport/WorkoutImportController.h"
#include "SportKitWorkoutImporter.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Folders.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/XML/XMLDocument.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSaveFile>
#include <QUrl>

// The cases were the document's own operations: their traces and failure reports keep naming the
// document, which is what developers search the log for. Restored at the end of the file, as the
// build joins source files.
#pragma push_macro("Q_FUNC_INFO")
#undef Q_FUNC_INFO
// The macro is expanded where a trace is written, so __PRETTY_FUNCTION__ names the function around
// that trace and not this place. ExchangeTraceValue below relies on it too, so every use has to
// stand before the pop_macro at the end.
#define Q_FUNC_INFO mrtest::documentFunctionName(__PRETTY_FUNCTION__)

namespace ExchangeCases {

// The user default naming the folder of the developer's fixture files.

// The fixture files, by what they hold.
const QString TCXActivityFile = QStringLiteral("activity.tcx");
// These are bare file names without a folder. fixturePath and fixtureURL put the fixtures folder
// in front at the moment of use, so a change of that setting needs no change here.
const QString GPXActivityExportFile = QStringLiteral("activity-export.gpx");
const QString GPXTracksFile = QStringLiteral("tracks.gpx");
const QString GPXRouteFile = QStringLiteral("route.gpx");
const QString TrainingCenterStoreFile = QStringLiteral("TrainingCenterDatabase.tcdb");
const QString PaceLedgerExportFile = QStringLiteral("paceledger.txt");
const QString PolarHRMFile = QStringLiteral("workout.hrm");
const QString RunningSensorFile = QStringLiteral("running-sensor.xml");

// The workouts that the GPX timing case follows to their routes start on this day (UTC).
const QString TracedWorkoutDay = QStringLiteral("2010-02-21");

// QDir only joins the two parts and does not check that the file exists. Missing files show up
// later, where the reader opens the path. An empty folder name makes the path relative to the
// working directory.
QString fixturePath(const QString &name)
{
    return QDir(mrtest::fixturesFolder()).filePath(name);
}

QUrl fixtureURL(const QString &name)
{
    // fromLocalFile gives the URL its file scheme and escapes characters such as "#" or "?", which
    // would otherwise be taken as the start of a fragment or a query.
    return QUrl::fromLocalFile(fixturePath(name));
}

// A missing fixture reads as no data: the operation fed with it answers that its own way.
QByteArray fixtureData(const QString &name)
{
    // The file object closes itself on return, after readAll has copied the whole content. Callers
    // get no error text, so a wrong folder and an unreadable file look the same to them.
    QFile file(fixturePath(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Export cases share this for their targets. It expects a plain file name: QDir returns an
// absolute path unchanged, which would lead out of the desktop folder.
QString desktopPath(const QString &name)
{
    return QDir(platform::Folders::userDesktop()).filePath(name);
}

// Writes the text as UTF-8; atomically through a temporary file renamed into place. A failure is
// logged: the case goes on, as its output is only looked at by the developer.
void writeText(const QString &text, const QString &path, bool atomically)
{
    // The text is encoded once, up front, because write() answers in bytes. A single "é" is one
    // character but two bytes in UTF-8, so comparing with text.size() would report a failure for a
    // complete write.
    const QByteArray data = text.toUtf8();
    bool written = false;
    QString reason;
    if (atomically) {
        QSaveFile file(path);
        // The chain stops at the first step that fails, so commit() runs only after all bytes were
        // taken. Without a commit QSaveFile drops its temporary file, and an older file at the
        // path stays as it was.
        written = file.open(QIODevice::WriteOnly) && file.write(data) == data.size() && file.commit();
        // The reason is copied here because the file object ends with this block. It is used only
        // when written is false, so its text after a success does not matter.
        reason = file.errorString();
    } else {
        QFile file(path);
        // The old content is gone as soon as the file opens. A write that stops halfway therefore
        // leaves a shortened file at the path, which the atomic branch avoids.
        written = file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
        reason = file.errorString();
    }
    if (!written)
        platform::systemLog(QStringLiteral("could not write %1: %2").arg(path, reason));
}

// Callers pass the raw pointer of a shared one and need no null check of their own. The object is
// only read during the call and no ownership changes hands.
QString describe(const platform::Object *object)
{
    return object ? object->description() : QStringLiteral("(null)");
}

// This overload serves the converter's answers. No result at all reads "(null)", while a result
// that holds nothing prints four zeros, so the log tells a refused file from an empty one.
QString describe(const std::optional<MRImportResult> &result)
{
    if (!result)
        return QStringLiteral("(null)");
    // Each arg() fills the lowest marker still open, so the calls must keep the order of the text.
    // One route and two workouts give "{ waypoints = 0; routes = 1; workouts = 2; lappoints = 0;
    // }".
    return QStringLiteral("{ waypoints = %1; routes = %2; workouts = %3; lappoints = %4; }")
        .arg(result->waypoints.size())
        .arg(result->routes.size())
        .arg(result->workouts.size())
        .arg(result->lappoints.size());
}

// The shared diary window takes the workout in place of its entry at the same date; nothing
// without a diary window.
void replaceDiaryEntryWithWorkout(const std::shared_ptr<MRWorkout> &workout, QObject *documentWindow)
{
    // The shared instance is tested on each call because the diary may not be open. The document
    // window is handed along with the workout, and neither is changed here.
    if (const auto diaryWindow = DiaryWindowController::sharedInstance())
        diaryWindow->replaceEntryWithWorkout(workout, documentWindow);
}

} // namespace ExchangeCases


// A value trace of a value whose description the test case writes itself.
#define ExchangeTraceValue(name, address, description) \
    mrtest::traceValue(Q_FUNC_INFO, __FILE__, __LINE__, QStringLiteral(name), (address), (description))

// A case can be found by name only if it has a row here. The compiler checks the method of a row
// but not that the text matches it, so both must be changed together. Odd spellings in the names
// are part of the key and have to stay the same on both sides.
QList<MRDocumentTestCases::TestCase> MRDocumentTestCases::exchangeTestCases()
{
    return {
        {QStringLiteral("testUnarchiveTCXFile"), &MRDocumentTestCases::testUnarchiveTCXFile},
        {QStringLiteral("testUnarchiveGPXActivity"), &MRDocumentTestCases::testUnarchiveGPXActivity},
        {QStringLiteral("testUnarchiveGPXFile"), &MRDocumentTestCases::testUnarchiveGPXFile},
        {QStringLiteral("testWorkoutCourseImport"), &MRDocumentTestCases::testWorkoutCourseImport},
        {QStringLiteral("testImportGarminHistoryFile"), &MRDocumentTestCases::testImportGarminHistoryFile},
        {QStringLiteral("testImportGPXWorkout"), &MRDocumentTestCases::testImportGPXWorkout},
        {QStringLiteral("testImportGTCWorkout"), &MRDocumentTestCases::testImportGTCWorkout},
        {QStringLiteral("testImportTCXWorkout"), &MRDocumentTestCases::testImportTCXWorkout},
        {QStringLiteral("testImportPaceLedgerWorkout"), &MRDocumentTestCases::testImportPaceLedgerWorkout},
        {QStringLiteral("testImportPolarWorkout"), &MRDocumentTestCases::testImportPolarWorkout},
        {QStringLiteral("testImportNikeWorkout"), &MRDocumentTestCases::testImportNikeWorkout},
        {QStringLiteral("testHRMMerge"), &MRDocumentTestCases::testHRMMerge},
        {QStringLiteral("testMigrateiPodData"), &MRDocumentTestCases::testMigrateiPodData},
        {QStringLiteral("testRemoveMovingDurytionFromAllEntriesInActiveDiary"),
         &MRDocumentTestCases::testRemoveMovingDurytionFromAllEntriesInActiveDiary},
        {QStringLiteral("testRoutesToDiary"), &MRDocumentTestCases::testRoutesToDiary},
        {QStringLiteral("testHistoryPeriodIndex"), &MRDocumentTestCases::testHistoryPeriodIndex},
        {QStringLiteral("testWorkoutEncoding"), &MRDocumentTestCases::testWorkoutEncoding},
        {QStringLiteral("testTCXExport"), &MRDocumentTestCases::testTCXExport},
        {QStringLiteral("testExportSelectedRouteAsPlist"), &MRDocumentTestCases::testExportSelectedRouteAsPlist},
        {QStringLiteral("testGPXAsRrte"), &MRDocumentTestCases::testGPXAsRrte},
        {QStringLiteral("testBoundaryRoute"), &MRDocumentTestCases::testBoundaryRoute},
        {QStringLiteral("testExportGPXWorkout"), &MRDocumentTestCases::testExportGPXWorkout},
        {QStringLiteral("testRouteExportController"), &MRDocumentTestCases::testRouteExportController},
        {QStringLiteral("testGoolgleEarthView"), &MRDocumentTestCases::testGoolgleEarthView},
    };
}

// ---- Reading exchange files ----

void MRDocumentTestCases::testUnarchiveTCXFile()
{
    const QByteArray data = ExchangeCases::fixtureData(ExchangeCases::TCXActivityFile);
    const auto dict = MRGPXExchange::sharedInstance().unarchiveElementsFromTCXWithData(data);
    // The list is tested before last(), which must not be called on an empty QList. A file that
    // could not be read and a file without workouts both end in a null workout, and the traces
    // below cope with that.
    const auto workout = dict && !dict->workouts.isEmpty() ? dict->workouts.last() : nullptr;
    ExchangeTraceValue("dict", dict ? &*dict : nullptr, ExchangeCases::describe(dict));
    ExchangeTraceValue("workout", workout.get(), ExchangeCases::describe(workout.get()));
    // The histogram is asked for only when there is a workout. A 0 in the log therefore means
    // either no workout or a workout without heart rates; the trace before it tells which.
    HVTrace(QStringLiteral("hasHeartRateHistogram: %1").arg(workout && workout->hasHeartRateHistogram() ? 1 : 0));
    MRTestTraceMarker();
}

void MRDocumentTestCases::testUnarchiveGPXActivity()
{
    const QByteArray data = ExchangeCases::fixtureData(ExchangeCases::GPXActivityExportFile);
    // This goes through the converter's entry for GPX activities, unlike testUnarchiveGPXFile,
    // which parses the document first and asks for workouts. Only the four counts are traced, not
    // the items themselves.
    const auto dict = MRGPXExchange::sharedInstance().unarchiveElementsFromGPXActivitiesWithData(data);
    ExchangeTraceValue("dict", dict ? &*dict : nullptr, ExchangeCases::describe(dict));
}

void MRDocumentTestCases::testUnarchiveGPXFile()
{
    // This timer runs through the whole reading, while a second one starts once the XML is parsed.
    // The log thus shows parsing, conversion and the sum apart from each other.
    QElapsedTimer sinceStart;
    sinceStart.start();
    MRTestTraceMarker();
    const auto document = platform::XMLDocument::fromFile(ExchangeCases::fixturePath(ExchangeCases::GPXTracksFile));
    // Nanoseconds are divided into seconds and printed with six decimals: 1234567890 ns appears as
    // 1.234568.
    HVTrace(QStringLiteral("xmldoc: %1").arg(sinceStart.nsecsElapsed() / 1e9, 0, 'f', 6));

    QElapsedTimer sinceParsed;
    sinceParsed.start();
    // A file that did not parse gives an empty list of the same type, as both sides of the choice
    // must agree. The timing lines are still written and the loop below has nothing to do.
    const auto workouts = document ? MRGPXExchange::sharedInstance().unarchiveWorkoutsFromGPXWithXMLDocument(document)
                                   : QList<std::shared_ptr<MRWorkout>>();
    HVTrace(QStringLiteral("workouts: %1").arg(sinceParsed.nsecsElapsed() / 1e9, 0, 'f', 6));
    HVTrace(QStringLiteral("overall: %1").arg(sinceStart.nsecsElapsed() / 1e9, 0, 'f', 6));

    for (const auto &workout : workouts) {
        // The day is compared as UTC text, since ISO 8601 begins with the date. A run begun at
        // 00:30 on 22 February in a zone one hour ahead of UTC started at 23:30 on the 21st in
        // UTC, so it is followed.
        const QString start = ISO8601::stringForUTCWithFormatISO8601(workout->startTimeDate());
        if (!start.startsWith(ExchangeCases::TracedWorkoutDay))
            continue;
        const auto points = workout->workoutPoints();
        const auto lastWorkoutPoint = points.isEmpty() ? nullptr : points.last();
        ExchangeTraceValue("lastWorkoutPoint", lastWorkoutPoint.get(), ExchangeCases::describe(lastWorkoutPoint.get()));
        // Each step from workout to route, track and last point passes a null or an empty list on
        // to the next. A gap anywhere in the chain ends as a null lastRoutePoint and is reported
        // once below, so no step needs a report of its own.
        const auto route = MRRoute::routeWithWorkout(workout);
        const auto track = route ? route->routePointProxiesTrack() : nullptr;
        const auto routePoints = track ? track->trackPoints() : MRTrack::TrackPoints();
        const auto last = routePoints.isEmpty() ? nullptr : routePoints.last();
        const auto lastRoutePoint = std::dynamic_pointer_cast<MRRoutePoint>(last);
        // Two situations arrive here: there was no last track point, and the message then says
        // "(null)", or there was one of another class, and the message names that class. The cast
        // has already turned both into null.
        if (!lastRoutePoint) {
            platform::AssertionHandler::current().handleFailure(
                QStringLiteral("-[MyDocument testUnarchiveGPXFile]"), _document.document->description(), QStringLiteral(__FILE__),
                __LINE__,
                QStringLiteral("invalid object of class %1").arg(last ? last->className() : QStringLiteral("(null)")));
        }
        // If the failure handler returns, this line still runs with a null pointer, which
        // describe() prints as "(null)".
        ExchangeTraceValue("lastRoutePoint", lastRoutePoint.get(), ExchangeCases::describe(lastRoutePoint.get()));
        MRTestTraceMarker();
    }
}

// ---- Imports into the document, the import panes and the diary ----

void MRDocumentTestCases::testWorkoutCourseImport()
{
    platform::Error error;
    const QString path = ExchangeCases::fixturePath(ExchangeCases::TCXActivityFile);
    // The error is read only when the import answers false. This case hands over a path, while
    // testImportGarminHistoryFile loads the same fixture itself and hands over its bytes with the
    // same document type.
    if (!_document.model->performImportFile(path, MRGarminHistoryDocumentType, &error))
        _document.document->presentError(error);
}

void MRDocumentTestCases::testImportGarminHistoryFile()
{
    _document.model->importElementsFromData(ExchangeCases::fixtureData(ExchangeCases::TCXActivityFile), MRGarminHistoryDocumentType);
}

void MRDocumentTestCases::testImportGPXWorkout()
{
    // Both the factory and the panel it makes may be missing, so each is checked before use. The
    // document is given to the panel as its delegate.
    const auto made = MRSidePanelFactory::factory();
    const auto panel = made ? made->workoutCourseImportControllerWithDelegate(_document.document) : nullptr;
    if (!panel)
        return;
    // The import type and the file path are set before the pane opens, so the panel already knows
    // its source when it is shown.
    panel->setImportType(WorkoutImportController::FileImportType);
    panel->setImportContext(ExchangeCases::fixturePath(ExchangeCases::GPXTracksFile));
    if (auto *panes = dynamic_cast<MRDocumentWorkoutImportPanes *>(_document.document))
        panes->openWorkoutCourseImportPane(panel);
}

void MRDocumentTestCases::testImportGTCWorkout()
{
    // The converter wants somewhere to put its error, but this case does not show it. A failed
    // read is seen as an empty pane instead.
    platform::Error dropped;
    const QString path = ExchangeCases::fixturePath(ExchangeCases::TrainingCenterStoreFile);
    const auto dict = MRGPXExchange::sharedInstance().unarchiveElementsFromGTCWithFile(path, &dropped);
    // The document is reached through its pane interface, and nothing opens when it does not offer
    // one. value_or turns a missing result into an empty one, so the pane appears even if the file
    // gave nothing.
    if (auto *panes = dynamic_cast<MRDocumentWorkoutImportPanes *>(_document.document))
        panes->showImportWorkoutCoursePaneWithImportDict(dict.value_or(MRImportResult()));
}

void MRDocumentTestCases::testImportTCXWorkout()
{
    const QByteArray data = ExchangeCases::fixtureData(ExchangeCases::TCXActivityFile);
    // Only the reader differs from the GTC case: this one works on bytes already loaded and has no
    // error to drop. The pane receives the result the same way.
    const auto dict = MRGPXExchange::sharedInstance().unarchiveElementsFromTCXWithData(data);
    if (auto *panes = dynamic_cast<MRDocumentWorkoutImportPanes *>(_document.document))
        panes->showImportWorkoutCoursePaneWithImportDict(dict.value_or(MRImportResult()));
}

void MRDocumentTestCases::testImportPaceLedgerWorkout()
{
    const QUrl url = ExchangeCases::fixtureURL(ExchangeCases::PaceLedgerExportFile);
    // The diary is touched only when a workout was read, so an unreadable file leaves the existing
    // entry in place.
    if (const auto workout = MRGPXExchange::sharedInstance().unarchivePaceLedgerWorkoutFromURL(url))
        ExchangeCases::replaceDiaryEntryWithWorkout(workout, _document.window->documentWindow());
}

void MRDocumentTestCases::testImportPolarWorkout()
{
    const QUrl url = ExchangeCases::fixtureURL(ExchangeCases::PolarHRMFile);
    ExchangeCases::replaceDiaryEntryWithWorkout(MRGPXExchange::sharedInstance().unarchivePolarWorkoutFromURL(url),
                                                _document.window->documentWindow());
}

void MRDocumentTestCases::testImportNikeWorkout()
{
    const QUrl url = ExchangeCases::fixtureURL(ExchangeCases::RunningSensorFile);
    ExchangeCases::replaceDiaryEntryWithWorkout(MRGPXExchange::sharedInstance().unarchiveWorkoutFromiPodWithURL(url),
                                                _document.window->documentWindow());
}

void MRDocumentTestCases::testHRMMerge()
{
    const MRGPXExchange &converter = MRGPXExchange::sharedInstance();
    // The heart rate file gives the workout and the GPX file gives the route. Either may fail to
    // load, and the merge runs only with both at hand. Both stay local to this case: no diary, map
    // or file receives the outcome here.
    const auto workout = converter.unarchivePolarWorkoutFromURL(ExchangeCases::fixtureURL(ExchangeCases::PolarHRMFile));
    const auto route = converter.unarchiveRouteFromGPXWithFile(ExchangeCases::fixturePath(ExchangeCases::GPXRouteFile));
    if (workout && route)
        workout->mergeWithRoute(route);
}

void MRDocumentTestCases::testMigrateiPodData()
{
    const auto importer = SportKitWorkoutImporter::importer();
    if (!importer)
        return;
    // The last workout is asked for and logged on its own before the full list, so the two answers
    // of the importer can be compared in the log.
    const auto lastWorkout = importer->lastWorkout();
    platform::systemLog(ExchangeCases::describe(lastWorkout.get()));
    QStringList workouts;
    // value_or returns a list of its own, which the loop keeps alive until it ends. Looping over
    // the inside of a temporary optional would not give that guarantee. No list at all counts as
    // an empty one.
    for (const auto &workout : importer->workouts().value_or(QList<std::shared_ptr<MRWorkout>>()))
        workouts.append(ExchangeCases::describe(workout.get()));
    // The whole list goes out as a single log message, one workout to a line, with commas between
    // them and brackets around them.
    platform::systemLog(QStringLiteral("(\n%1\n)").arg(workouts.join(QStringLiteral(",\n"))));
}

void MRDocumentTestCases::testRemoveMovingDurytionFromAllEntriesInActiveDiary()
{
    const auto diaryWindow = DiaryWindowController::sharedInstance();
    if (!diaryWindow)
        return;
    // This changes every entry of the open diary and keeps no copy of the former durations, so run
    // it on a diary whose values may be lost.
    for (const auto &entry : diaryWindow->diaryEntries())
        entry->setMovingDuration(0);
}

void MRDocumentTestCases::testRoutesToDiary()
{
    const auto route = _document.model->activeSelectedRoute();
    const auto diaryWindow = DiaryWindowController::sharedInstance();
    if (!route || !diaryWindow)
        return;
    // The link runs from the diary to the route: the entry is looked up by the route's identifier
    // and its workout is set on the route. A route without an entry keeps the workout it has.
    if (const auto entry = diaryWindow->entryForRouteIdentifier(route->identifier()))
        route->setWorkout(entry->workout());
}

// ---- The activity store ----

void MRDocumentTestCases::testHistoryPeriodIndex()
{
    const auto store = MRActivityStoreControlling::sharedStoreController();
    if (!store)
        return;
    // Half a week after its start a period's midpoint must lie in a week of the same diary.
    constexpr double HalfWeek = 302400;
    // 302400 seconds are 3.5 days of 86400 seconds. A period that starts on Monday at 00:00 gets a
    // midpoint of Thursday 12:00. Periods of every length are fetched, and for a longer one the
    // point falls into its first days.
    for (const auto &period : store->fetchHistoryPeriods()) {
        // The start date is read before the object is refreshed, and the diary flag after it, so
        // the query mixes a value from each side of the refresh.
        const platform::Date midpoint = period->startDate().addingTimeInterval(HalfWeek);
        store->refreshObject(period, false);
        // The midpoint is passed as both ends of the range, so the query asks for the week around
        // a single instant.
        const auto result = store->fetchHistoryPeriods(period->belongsToSportDiary(), ASHistoryPeriod::WeekPeriodType,
                                                       midpoint, midpoint);
        MRTestEnsure(!result.isEmpty(), "(result == ((void*)0) || [result count] == 0) == 0");
    }
}

void MRDocumentTestCases::testWorkoutEncoding()
{
    const auto route = _document.map->activeRouteFromTrackContainer();
    const auto workout = route ? route->workout() : nullptr;
    if (!workout)
        return;
    // The workout is encoded and decoded straight away, without a file in between. Nothing here
    // compares the two: both descriptions are logged one after the other to be compared by eye,
    // and a failed decode shows as "(null)".
    const auto decoded = MRWorkout::decode(workout->encode());
    platform::systemLog(QStringLiteral("workout: %1").arg(ExchangeCases::describe(workout.get())));
    platform::systemLog(QStringLiteral("decoded: %1").arg(ExchangeCases::describe(decoded.get())));
}

// ---- Exports to the desktop ----

void MRDocumentTestCases::testTCXExport()
{
    const auto route = _document.map->activeRouteFromTrackContainer();
    if (!route)
        return;
    // The text is kept in a variable because it goes to two places, the log and the desktop file,
    // and both should show the same export.
    const QString text = MRGPXExchange::sharedInstance().getTCXForRoute(route);
    platform::systemLog(text);
    ExchangeCases::writeText(text, ExchangeCases::desktopPath(QStringLiteral("export.tcx")), false);
}

void MRDocumentTestCases::testExportSelectedRouteAsPlist()
{
    const auto route = _document.map->activeRouteFromTrackContainer();
    if (!route)
        return;
    // Like testTCXExport, this takes the active route of the map's track container. The two cases
    // after it ask the model for its selected route instead.
    const QString text = MRGPXExchange::sharedInstance().getPlistForRoute(route);
    ExchangeCases::writeText(text, ExchangeCases::desktopPath(QStringLiteral("Export.plist")), true);
}

void MRDocumentTestCases::testGPXAsRrte()
{
    const auto route = _document.model->activeSelectedRoute();
    if (!route)
        return;
    // In GPX, "rte" is the element for a route and "trk" the one for a recorded track. The element
    // name is passed in here, while testUploadSelectedRouteToEveryTrail leaves that argument out.
    ExchangeCases::writeText(MRGPXExchange::sharedInstance().getGPXForRoute(route, QStringLiteral("rte")),
              ExchangeCases::desktopPath(QStringLiteral("rte.gpx")), true);
}

void MRDocumentTestCases::testBoundaryRoute()
{
    const auto route = _document.model->activeSelectedRoute();
    if (!route)
        return;
    // The exporter is made only to compute the boundary and no pane is opened for it. The boundary
    // is held by its own pointer, so it can still be used after the exporter is disposed of.
    const auto exporter = std::make_shared<RouteExportController>(_document.document, 0);
    const auto boundary = exporter->boundaryRouteForRoute(route);
    // The map is given the boundary even if it is null. After the case ends the preview stays on
    // the map, as nothing here takes it away.
    _document.map->setPreviewRoute(boundary);
    // The exporter was never opened: it is let go without closing, whose end would take the
    // preview route away from the map again.
    exporter->dispose();
    // The list starts with the route itself and the boundary follows, so the file holds one or two
    // routes in that order. A null boundary is left out because the converter gets the list as it
    // is.
    QList<std::shared_ptr<MRRoute>> routes{route};
    if (boundary)
        routes.append(boundary);
    const QString text = MRGPXExchange::sharedInstance().getGPXForRoutes(routes);
    ExchangeCases::writeText(text, ExchangeCases::desktopPath(QStringLiteral("export.gpx")), false);
}

void MRDocumentTestCases::testExportGPXWorkout()
{
    // The command reads nothing of its sender.
    _document.window->sendGPXToGPSUnit(nullptr);
}

void MRDocumentTestCases::testRouteExportController()
{
    // The pane is opened through the window in its file mode, so the exporter here is set up by
    // the window and not by hand as in testBoundaryRoute.
    _document.window->showExportRoutesPane(RouteExportController::ExportToFileMode);
}

void MRDocumentTestCases::testGoolgleEarthView()
{
    _document.window->sendKMLToGoogleEarth(nullptr);
}

#pragma pop_macro("Q_FUNC_INFO")
