/*
 * Prints the document's map and writes a text report on what is selected. A print run starts in
 * printDocument, which opens a print dialog; accepting it waits for the map's tiles, draws one
 * hidden map view onto one page and then disposes of that view. The steps share that view and the
 * list of missing tiles, so a run has to end in documentDidPrint or endUnfinishedPrintRun. The
 * dialog and the wait answer later through callbacks that hold the document weakly, so it may
 * close in between. The report half reads the model and the diary, and is independent of printing.
 */
#include "MRDocumentPrinter.h"

#include "MRDocumentMessages.h"
#include "MyDocument.h"

#include "ASActivity.h"
#include "ASAthlete.h"
#include "Diary/DiaryBrowserController.h"
#include "Diary/DiaryWindowController.h"
#include "DocumentSourceController.h"
#include "DurationFormatter.h"
#include "GeoUtils.h"
#include "GeoViewPackage/MapView.h"
#include "GeoViewPackage/MapViewTilesServer.h"
#include "HVTraceLog.h"
#include "HVUsageStatistic.h"
#include "ImportExport/WorkoutImportController.h"
#include "LocalizedDistanceFormatter.h"
#include "LocalizedShortDateFormatter.h"
#include "MRDocumentServices.h"
#include "MRModelController.h"
#include "MRPrintMapWait.h"
#include "MRRoute.h"
#include "MRRoutePoint.h"
#include "MRSection.h"
#include "MRTrack.h"
#include "MRWayPoint.h"
#include "MRWorkout.h"
#include "SpeedFormatter.h"
#include "SportActivityTools.h"
#include "MRTestCaseSupport.h"
#include "UXDispatchingAlertView.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>

#include <algorithm>
#include <utility>

namespace MRDocumentPrinting {

// The least detailed level a print uses; screens at a coarser level print at this one.
constexpr long CoarsestPrintZoomLevel = 3;
// The route's bounds are widened by this many degrees, so its line is not cut at the edge.
constexpr double RouteBoundsMargin = 0.0001;
// And by this many points of the map's projection.
constexpr double ProjectedMargin = 10;

// One level coarser than the screen, but not below the coarsest print level: screen level 12
// prints at 11, 4 prints at 3, and 3 or 1 also print at 3.
long printZoomLevelForScreenZoomLevel(long zoomLevel)
{
    return zoomLevel >= CoarsestPrintZoomLevel + 1 ? zoomLevel - 1 : CoarsestPrintZoomLevel;
}

// Tests only that both corners lie within the degree limits, ends included; it does not check that
// the corners are in order. A NaN coordinate fails every comparison and so counts as invalid.
bool hasValidCorners(const GeoRect &rect)
{
    const auto valid = [](const GeoPoint &p) {
        return p.lon >= -180 && p.lon <= 180 && p.lat >= -90 && p.lat <= 90;
    };
    return valid(rect.botLeft) && valid(rect.topRight);
}

} // namespace MRDocumentPrinting

namespace {

// One line of the report; every line ends with a line feed. Values are inserted as they stand:
// a name holding "%" or "%@" shows literally.
void addLine(QString &report, const QString &line)
{
    report += line;
    report += QLatin1Char('\n');
}

// Two decimals with a point whatever the user's locale, so 1234.5 gives "1234.50". The report sets
// this next to the localized text to show the stored number.
QString raw(double value)
{
    return QString::asprintf("%.2f", value);
}

QString bracketedAddress(const void *address)
{
    return QStringLiteral("<%1>").arg(mrtest::addressText(address));
}

// Tells a missing text from an empty one: a null string prints as "(null)", while an empty but
// non-null string prints as nothing.
QString textOf(const QString &text)
{
    return text.isNull() ? QStringLiteral("(null)") : text;
}

// An invalid variant stands for a value that was not set. A valid one that has no text conversion
// prints as an empty string.
QString textOf(const QVariant &value)
{
    return value.isValid() ? value.toString() : QStringLiteral("(null)");
}

QString shortDate(double secondsSinceReferenceDate)
{
    return LocalizedShortDateFormatter::stringWithShortDateFormatForDate(platform::Date(secondsSinceReferenceDate));
}

} // namespace

using namespace MRDocumentPrinting;

MRDocumentPrinter::MRDocumentPrinter(MyDocument &document)
    : _document(document)
{
}

MRDocumentPrinter::~MRDocumentPrinter() = default;

// ---- The print run ----

MapView *MRDocumentPrinter::printView()
{
    // One view serves the whole run: the dialog, the tile wait and the painting all call this
    // method and have to get the same view, or the tiles waited for would not be those drawn. Only
    // the first call of a run builds it.
    if (_printView)
        return _printView;
    // Everything printed is derived from the map on screen, so without one the answer is nullptr,
    // and callers have to expect that.
    MapView *screen = _document.mapView();
    if (!screen)
        return nullptr;

    // The visible area is only the fallback. With an active route the page covers that route's
    // bounds, wherever the screen is scrolled to; otherwise it covers what the screen shows, along
    // with the route the screen previews, if there is one.
    GeoRect printRect = screen->visibleGeoRect();
    std::shared_ptr<MRRoute> printedRoute = _document.map().activeRouteFromTrackContainer();
    if (printedRoute)
        printRect = printedRoute->geoBounds();
    else
        printedRoute = screen->preview().previewRoute();

    // Margins in degrees make sense only for real coordinates, so a rectangle with corners out of
    // range keeps its degrees untouched.
    const bool validCorners = hasValidCorners(printRect);
    if (validCorners) {
        printRect.botLeft.lon -= RouteBoundsMargin;
        printRect.botLeft.lat -= RouteBoundsMargin;
        printRect.topRight.lon += RouteBoundsMargin;
        printRect.topRight.lat += RouteBoundsMargin;
        // Widening can push a corner over the limit, for example longitude 180 to 180.0001, and
        // hasValidCorners would then reject the rectangle when the centre is computed below.
        printRect = HVCappedGeoRect(printRect);
    }
    // The corners carry projected x and y besides their degrees, and these get a margin of their
    // own. A top-right corner with x or y at zero is taken as having no projected position, and
    // the step is skipped.
    if (printRect.topRight.x != 0 && printRect.topRight.y != 0) {
        printRect.botLeft.x -= ProjectedMargin;
        printRect.botLeft.y -= ProjectedMargin;
        printRect.topRight.x += ProjectedMargin;
        printRect.topRight.y += ProjectedMargin;
    }

    const long zoomLevel = printZoomLevelForScreenZoomLevel(screen->zoomLevel());
    GeoPoint centre;
    centre.x = (printRect.botLeft.x + printRect.topRight.x) / 2;
    centre.y = (printRect.botLeft.y + printRect.topRight.y) / 2;
    // Asked again instead of reusing validCorners, because the rectangle has changed since. The
    // projected centre above is the plain midpoint in either case; only the degrees fall back to
    // the zero point.
    if (hasValidCorners(printRect)) {
        centre.lon = (printRect.botLeft.lon + printRect.topRight.lon) / 2;
        centre.lat = (printRect.botLeft.lat + printRect.topRight.lat) / 2;
    } else {
        centre.lon = HVZeroGeoPoint.lon;
        centre.lat = HVZeroGeoPoint.lat;
    }

    // The tiles are asked for before the view exists: cached ones are drawn at once, missing
    // ones are already loading when the view wants them.
    GeoRect alignedRect = printRect;
    if (const auto server = MapViewTilesServer::sharedServer()) {
        // From here on the aligned rectangle counts: the cache lookup, the loading request and the
        // view's frame use the same one, so the tiles asked for match the view's area. Without a
        // tile server it stays equal to printRect.
        alignedRect = server->integralGeoRectForGeoRect(printRect, zoomLevel, nullptr);
        const long quality = MapViewTilesServer::mapSourceInUse();
        server->geoImagesFromSynchronousCacheForGeoRect(alignedRect, zoomLevel, quality);
        server->geoImagesForGeoRect(alignedRect, centre, zoomLevel, quality, false);
    }
    const CGRect frame = HVScreenRectFromGeoRect(alignedRect);

    // The view gets no parent here, so no other widget deletes it; the end of the print run has
    // to.
    auto *view = new MapView(frame.toQRectF());
    view->setIdentifier(PrintMapViewIdentifier);
    view->emptyMessage().setShouldShowEmptyMessageView(false);
    view->setModelController(_document.modelController());
    // The settings go over as a dictionary, so the print looks like the screen although it is
    // drawn by a separate view.
    view->settings().updateFromSettingsDictionary(screen->settings().settingsAsDictionary());
    view->setCenterGeoPoint(centre);
    view->primitiveSetZoomLevel(zoomLevel);
    view->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Before the first load, so that no coarser tiles are asked for: paper shows the print's own
    // level or the map's fill.
    view->setShowsOnlyOwnLevelTiles(true);
    // Paper shows the map, not what the screen says of its loading.
    view->setShowsTilesMessage(false);
    // Model, settings, centre and zoom level have to be in place by now, because the load depends
    // on the area and level the view stands at.
    view->reloadBackgroundMap(true);
    view->preview().setPreviewRoute(printedRoute);
    view->updateVisibleElements();
    _printView = view;
    return view;
}

// The document's print settings adapted to the map: pages split automatically and content not
// centred.
platform::PrintInfo MRDocumentPrinter::printInfo() const
{
    // The qualified call takes the base class's settings and bypasses an override in MyDocument,
    // so an override that asks this method does not call itself endlessly.
    platform::PrintInfo info = _document.HVDocument::printInfo();
    info.horizontalPagination = platform::PrintInfo::Pagination::Automatic;
    info.verticalPagination = platform::PrintInfo::Pagination::Automatic;
    info.horizontallyCentered = false;
    info.verticallyCentered = false;
    // The margins follow the printable area; the right one repeats the left one.
    const QRectF bounds = info.imageablePageBounds();
    // The printable area's y counts from the bottom edge, so the top margin is what remains above
    // it. With paper 842 high and an area 783 high starting at y 18, the top margin is 842 - 783 -
    // 18 = 41 and the bottom one 18.
    const QSizeF paper = info.paperSize();
    // The minimum goes first: a QPageLayout in its standard mode refuses margins smaller than its
    // minimum, and the old ones would stay.
    info.pageLayout.setMinimumMargins(QMarginsF());
    info.pageLayout.setMargins(QMarginsF(bounds.x(), paper.height() - bounds.height() - bounds.y(), bounds.x(), bounds.y()));
    return info;
}

// Only opens the dialog and returns; the printing itself runs from the dialog's finished signal. A
// closed or cancelled document ignores the command, and a failure to build the dialog is shown to
// the user.
void MRDocumentPrinter::printDocument(QObject *)
{
    if (_document.isClosedOrCanceled())
        return;
    platform::Error error;
    QPrintDialog *panel = printOperationWithSettings({}, &error);
    if (!panel) {
        _document.presentError(error);
        return;
    }
    panel->open();
}

// Builds the dialog without opening it; the caller does that. The settings argument is not used.
// On nullptr the error is filled in. The print view is created here already, before the user has
// agreed to print, which is why a cancelled dialog has to clean up too.
QPrintDialog *MRDocumentPrinter::printOperationWithSettings(const QVariantMap &, platform::Error *error)
{
    if (!printView()) {
        platform::setError(error, platform::Error::withDescription(
                                      platform::Error::CocoaDomain, 0,
                                      QStringLiteral("The document %1 has no map to print.")
                                          .arg(QStringLiteral("\u201C%1\u201D").arg(_document.displayName()))));
        return nullptr;
    }
    // QPrintDialog keeps only a plain pointer to the printer. The finished handler's capture holds
    // it while the dialog is up, and the inner callback's capture holds it during the tile wait,
    // when the dialog may already have deleted itself.
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    printer->setPageLayout(_document.printInfo().pageLayout);
    auto *panel = new QPrintDialog(printer.get(), _document.messages().sheetWindow());
    panel->setObjectName(QStringLiteral("printPanel"));
    panel->setAttribute(Qt::WA_DeleteOnClose);
    // With a parent window the dialog blocks just that window; without one there is nothing to
    // attach to, so it blocks the whole application.
    panel->setWindowModality(panel->parentWidget() ? Qt::WindowModal : Qt::ApplicationModal);
    // The page setup (paper, orientation, margins) is reachable from the panel.
    panel->setOption(QAbstractPrintDialog::PrintShowPageSize, true);
    // A strong pointer in these callbacks would keep a closed document alive for as long as the
    // dialog or the wait lasts. shared_from_this requires that the document is owned by a
    // shared_ptr.
    const std::weak_ptr<MyDocument> weakSelf = std::static_pointer_cast<MyDocument>(_document.shared_from_this());
    QObject::connect(panel, &QDialog::finished, panel, [weakSelf, printer](int result) {
        const auto self = weakSelf.lock();
        if (!self)
            return;
        // Cancelling still ends the run through documentDidPrint; otherwise the view built for
        // this dialog would stay and be reused, with its old area, by the next print.
        if (result != QDialog::Accepted) {
            self->printer().documentDidPrint(false);
            return;
        }
        // The dialog's answer does not start the painting directly, since tiles may still be
        // loading. When the wait answers not ready, nothing is painted and no error is shown, but
        // the run is ended all the same.
        self->prepareToPrint([weakSelf, printer](bool ready) {
            const auto self = weakSelf.lock();
            if (!self)
                return;
            bool printed = false;
            if (ready) {
                platform::Error failure;
                printed = self->printToPrinter(*printer, &failure);
                if (!printed)
                    self->presentError(failure);
            }
            // The run is ended before the missing tiles are reported. That works because the
            // report needs only the saved tile list and not the view, and it is made only for a
            // page that was printed.
            self->printer().documentDidPrint(printed);
            if (printed)
                self->printer().tellOfMissingPrintTiles();
        });
    });
    // Counted when the dialog is built, whether or not the user goes on to print.
    HVUsageStatistic::addSharedCountForCategory(QStringLiteral("OP"));
    return panel;
}

// Calls ready once the wait for the print view's tiles has an answer: true to print, false to give
// up. An earlier wait is cancelled and its tile results are dropped first, so that they cannot be
// reported for this run.
void MRDocumentPrinter::prepareToPrint(std::function<void(bool ready)> ready)
{
    if (_printMapWait)
        _printMapWait->cancel();
    _printMissingTiles.clear();
    _printTileCount = 0;
    const std::weak_ptr<MyDocument> weakSelf = std::static_pointer_cast<MyDocument>(_document.shared_from_this());
    _printMapWait = MRPrintMapWait::waitForMap(
        printView(), _document.messages().sheetWindow(), _document.localizedStringForKey(QStringLiteral("printWaitsForMap")),
        [weakSelf, ready = std::move(ready)](bool print, const MRPrintMapWait::Tiles &tiles) {
            // The results are stored before ready runs, because ready prints and then reports
            // them. If the document is gone there is nowhere to store them, but ready is still
            // called and has to check for itself.
            if (const auto self = weakSelf.lock()) {
                self->printer()._printMissingTiles = tiles.missing;
                self->printer()._printTileCount = tiles.tileCount;
            }
            ready(print);
        });
}

// Shows an alert listing the tiles missing from the printed page, or does nothing when there are
// none.
void MRDocumentPrinter::tellOfMissingPrintTiles()
{
    if (_printMissingTiles.isEmpty())
        return;
    // Taking the list empties the field, so the same gaps are not reported twice.
    const QList<std::pair<int, int>> missing = std::exchange(_printMissingTiles, {});
    const QString title = _document.localizedStringForKey(QStringLiteral("printMissingTiles"));
    // A line a row of the page ("Row 2: columns 1, 4, 7"): a list of every tile's place would
    // run on for a whole paragraph.
    QStringList rows;
    // Groups neighbouring entries of equal row, given as pairs of row and column. (2,1), (2,4),
    // (3,5) gives row 2 with "1, 4" and row 3 with "5". The list has to be ordered by row, or a
    // row would appear on several lines. The inner loop takes at least the entry it starts on, so
    // the outer one ends.
    for (qsizetype i = 0; i < missing.size();) {
        const int row = missing.at(i).first;
        QStringList columns;
        for (; i < missing.size() && missing.at(i).first == row; ++i)
            columns.append(QString::number(missing.at(i).second));
        rows.append(_document.localizedStringForKey(columns.size() == 1 ? QStringLiteral("printMissingTileRow")
                                                              : QStringLiteral("printMissingTilesRow"))
                        .arg(row)
                        .arg(columns.join(QStringLiteral(", "))));
    }
    // The total is raised to at least the number missing, so that the text cannot claim, say, 5
    // missing tiles out of 0.
    const QString message = _document.localizedStringForKey(QStringLiteral("printMissingTilesDetail"))
                                .arg(missing.size())
                                .arg(std::max(_printTileCount, int(missing.size())))
                                .arg(rows.join(QLatin1Char('\n')));
    const auto alert = UXDispatchingAlertView::alertViewWithTitle(title, message);
    alert->addDefaultButtonWithTitle(platform::Bundle::main().localizedStringForKey(QStringLiteral("OK")));
    alert->showModalForWindow(_document.messages().sheetWindow());
}

// Paints the print view onto the printer at once, without waiting; prepareToPrint is expected to
// have run before. Returns true after painting, and otherwise fills in the error with the reason.
// It leaves the view in place for documentDidPrint to dispose of.
bool MRDocumentPrinter::printToPrinter(QPrinter &printer, platform::Error *error)
{
    MapView *view = printView();
    const auto failed = [&](const QString &reason) {
        return platform::setError(error, platform::Error::withDescription(
                                             platform::Error::CocoaDomain, 0,
                                             QStringLiteral("The document %1 could not be printed. %2")
                                                 .arg(QStringLiteral("\u201C%1\u201D").arg(_document.displayName()), reason)));
    };
    // An empty view is turned away here also because its width and height are divisors in the
    // scale below.
    if (!view || view->width() <= 0 || view->height() <= 0)
        return failed(QStringLiteral("There is no map to print."));
    // The tiles that came in since the view last asked.
    view->updateBackgroundMap(false);
    QPainter painter;
    if (!painter.begin(&printer))
        return failed(QStringLiteral("The printer cannot be used."));
    // The whole map on one page, as large as the page allows.
    const QRectF page = printer.pageLayout().paintRectPixels(printer.resolution());
    // The smaller ratio fits both directions and keeps the proportions. A page of 4800 x 6800
    // pixels and a view of 1200 x 800 give ratios 4 and 8.5; scale 4 prints 4800 x 3200, where 8.5
    // would run off the side.
    const double scale = std::min(page.width() / view->width(), page.height() / view->height());
    painter.scale(scale, scale);
    view->render(&painter, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    painter.end();
    return true;
}

// Ends a print run, whether printed, failed or cancelled. It can be called without a view.
void MRDocumentPrinter::documentDidPrint(bool didPrint)
{
    HVTrace(QStringLiteral("printed: %1").arg(didPrint ? QStringLiteral("YES") : QStringLiteral("NO")));
    // Disposed first: the view's deferred work must not run once it is gone.
    if (_printView) {
        _printView->dispose();
        _printView->deleteLater();
    }
    // deleteLater removes the view only when the event loop gets to it. Until then the pointer
    // would still be set, and printView would hand the disposed view to a new run.
    _printView.clear();
}

// Breaks off a run that is still in the dialog or waiting for tiles. The wait is cancelled first
// because it was started on the view that is disposed of next.
void MRDocumentPrinter::endUnfinishedPrintRun()
{
    if (_printMapWait)
        _printMapWait->cancel();
    if (_printView) {
        _printView->dispose();
        _printView->deleteLater();
    }
}

// ---- The developer's report on the selection ----

QString MRDocumentPrinter::selectionInfoText() const
{
    // The blocks below run in order and hand their finds on: an activity sets the workout, a
    // workout sets the route, and a route sets the workout again for the last block. So one
    // selected activity can bring out activity, workout, route and workout details. Way point and
    // section come from the model alone. With nothing selected the text is empty.
    QString report;
    const std::shared_ptr<MRModelController> &model = _document.modelController();
    std::shared_ptr<MRRoute> route = model ? model->selectedRoute() : nullptr;
    // The document holds the workout import pane only while it is open.
    if (!route && _document.panelHost().workoutImportController())
        route = _document.panelHost().workoutImportController()->selectedRoute();
    // The diary browser belongs to the sources pane, so without that pane there is neither a
    // selected workout nor an activity to report.
    DiaryBrowserController *diaryBrowser = _document.sourceController() ? _document.sourceController()->diaryBrowser() : nullptr;
    std::shared_ptr<MRWorkout> workout = diaryBrowser ? diaryBrowser->selectedWorkout() : nullptr;
    const std::shared_ptr<ASActivity> activity = diaryBrowser ? diaryBrowser->selectedActivity() : nullptr;

    if (activity) {
        const std::shared_ptr<MRRoute> activityRoute = activity->route();
        addLine(report, QStringLiteral("activity: %1").arg(bracketedAddress(activity.get())));
        addLine(report, QStringLiteral("identifier: %1").arg(textOf(activity->identifier())));
        addLine(report, QStringLiteral("Distance: %1").arg(textOf(activity->distance())));
        addLine(report, QStringLiteral("Duration: %1").arg(textOf(activity->duration())));
        addLine(report, QStringLiteral("movingDuration: %1").arg(textOf(activity->movingDuration())));
        addLine(report, QStringLiteral("avgSpeed: %1").arg(textOf(activity->avgSpeed())));
        addLine(report, QStringLiteral("storedRoute: %1").arg(textOf(activity->storedRouteIdentifier())));
        addLine(report, QStringLiteral("Route: %1 %2")
                            .arg(bracketedAddress(activityRoute.get()), textOf(activityRoute ? activityRoute->identifier() : QString())));
        addLine(report, QString());
        // The activity's own workout takes the place of the one selected in the diary, even when
        // it is null.
        workout = activity->workout();
    }

    if (workout) {
        const std::shared_ptr<MRWorkoutRoute> workoutRoute = workout->route();
        addLine(report, QStringLiteral("Workout: %1 %2").arg(bracketedAddress(workout.get()), textOf(workout->identifier())));
        addLine(report, QStringLiteral("Route: %1 %2")
                            .arg(bracketedAddress(workoutRoute.get()), textOf(workoutRoute ? workoutRoute->identifier() : QString())));
        addLine(report, QString());
        // This replaces a route selected in the model. If the workout has no route, or one that is
        // not an MRRoute, the result is null and the route block is skipped.
        route = std::dynamic_pointer_cast<MRRoute>(workoutRoute);
    }

    if (route) {
        const std::shared_ptr<MRTrack> track = route->track();
        const double distance = route->distance();
        const double duration = track ? track->duration() : 0;
        const double speed = route->speed();
        const std::shared_ptr<DiaryWindowController> diary = DiaryWindowController::sharedInstance();
        addLine(report, QStringLiteral("Route: %1 %2 %3").arg(textOf(route->name()), bracketedAddress(route.get()), textOf(route->identifier())));
        addLine(report, QStringLiteral("Distance: %1 (%2)").arg(LocalizedDistanceFormatter::stringForDouble(distance), raw(distance)));
        addLine(report, QStringLiteral("Hardness Distance: %1")
                            .arg(LocalizedDistanceFormatter::stringForDouble(diary ? diary->hardnessDistanceForRoute(route) : 0)));
        addLine(report, QStringLiteral("Duration: %1 (%2 sec.)").arg(DurationFormatter::stringForSeconds(duration), raw(duration)));
        addLine(report, QStringLiteral("Speed: %1 (%2)").arg(SpeedFormatter::stringForDouble(speed), raw(speed)));
        addLine(report, QStringLiteral("Arrival: %1")
                            .arg(LocalizedShortDateFormatter::stringWithShortDateTimeFormatForDate(route->arrival())));
        addLine(report, QStringLiteral("Ascent/Descent: %1/%2").arg(raw(route->ascent()), raw(track ? track->descent() : 0)));
        addLine(report, QStringLiteral("Data points: %1").arg(route->arrangedTrackPoints().size()));
        addLine(report, QStringLiteral("Sections: %1 %2...%3")
                            .arg(route->sectionsCount())
                            .arg(bracketedAddress(route->firstSection().get()), bracketedAddress(route->lastSection().get())));
        // The stored date only: reading date() would store one as a side effect of the report.
        const std::optional<platform::Date> &created = route->primitiveDate();
        addLine(report, QStringLiteral("Creation Date: %1")
                            .arg(created ? LocalizedShortDateFormatter::stringWithShortDateFormatForDate(*created)
                                         : QStringLiteral("(null)")));
        addLine(report, QStringLiteral("Identifier: %1").arg(textOf(route->identifier())));
        addLine(report, QStringLiteral("activityIdentifier: %1").arg(textOf(route->activityIdentifier())));
        // Left out when there is no diary window controller or it has no entries object for the
        // route, unlike the hardness line above, which then shows a distance of 0.
        if (diary) {
            if (const auto entries = diary->entriesForRoute(route))
                addLine(report, QStringLiteral("Diary entries: %1").arg(entries->size()));
        }
        addLine(report, QStringLiteral("Workout: %1").arg(bracketedAddress(route->workout().get())));
        addLine(report, QString());
        // The last block describes the route's workout, not the one that led here; a route without
        // a workout therefore leaves that block out.
        workout = route->workout();
    }

    if (const std::shared_ptr<MRWayPoint> wayPoint = model ? model->selectedWayPoint() : nullptr) {
        const std::shared_ptr<MRModelControlling> owner = wayPoint->modelController();
        // Prints 1 only if the way point names this document's model as its controller and that
        // model also contains it. A 0 therefore shows a way point that is detached or belongs
        // elsewhere. The cast brings both pointers to the same base type for the comparison.
        const bool contains = owner && owner.get() == static_cast<MRModelControlling *>(model.get())
                              && model->containsWayPoint(wayPoint.get());
        addLine(report, QStringLiteral("WayPoint: %1 %2").arg(bracketedAddress(wayPoint.get()), wayPoint->description()));
        addLine(report, QStringLiteral("Name: %1").arg(textOf(wayPoint->name())));
        addLine(report, QStringLiteral("Connected Sections: %1")
                            .arg(model->sectionsContainingWayPoint(wayPoint.get()).size()));
        addLine(report, QStringLiteral("modelController: %1 %2").arg(bracketedAddress(owner.get())).arg(contains ? 1 : 0));
        addLine(report, QString());
    }

    if (const std::shared_ptr<MRSection> section = model ? model->selectedSection() : nullptr) {
        const std::shared_ptr<MRWayPoint> &start = section->startWayPoint();
        const std::shared_ptr<MRTrack> &track = section->track();
        addLine(report, QStringLiteral("Section: %1 %2").arg(bracketedAddress(section.get()), section->description()));
        addLine(report, QStringLiteral("Comment: %1").arg(textOf(section->comment())));
        addLine(report, QStringLiteral("Distance: %1").arg(raw(section->distance())));
        // Ascent, descent and slope depend on the direction of travel, so all three are taken from
        // the same start point.
        addLine(report, QStringLiteral("Ascent: %1").arg(raw(section->ascentWithStartingPoint(start))));
        addLine(report, QStringLiteral("Descent: %1").arg(raw(section->descentWithStartingPoint(start))));
        addLine(report, QStringLiteral("Slope: %1").arg(raw(section->slopeWithStartingPoint(start))));
        addLine(report, QStringLiteral("Altitude Min: %1").arg(raw(track ? track->altitudeMinValue() : 0)));
        addLine(report, QStringLiteral("Altitude Max: %1").arg(raw(track ? track->altitudeMaxValue() : 0)));
        addLine(report, QStringLiteral("Altitude Diff: %1").arg(raw(track ? track->altitudeDifference() : 0)));
        addLine(report, QStringLiteral("Altitude Completeness: %1").arg(raw(track ? track->altitudeQuality() : 0)));
        addLine(report, QStringLiteral("Accuracy: %1").arg(raw(section->accuracy())));
        addLine(report, QStringLiteral("Creation date: %1").arg(shortDate(section->creationDate())));
        addLine(report, QStringLiteral("Data points: %1").arg(section->count()));
        addLine(report, QStringLiteral("Selected TrackPoint index: %1").arg(qint64(section->selectedTrackPointIndex())));
        // Both trials work on copies: the report never changes the section.
        const MRSectionPtr duplicatesTrial = MRSection::sectionWithTrackPoints(section->trackPoints());
        if (duplicatesTrial)
            duplicatesTrial->compressForDuplicates();
        addLine(report, QStringLiteral("compressForDuplicates remaining points: %1")
                            .arg(duplicatesTrial ? qint64(duplicatesTrial->count()) : 0));
        // Shows how many points the section would keep at an accuracy of 10; a null result is
        // reported as 0 points.
        const MRSectionPtr compressed = section->compressedSectionWithAccuracy(10.0);
        addLine(report, QStringLiteral("douglas-peucker compress remaining points: %1")
                            .arg(compressed ? qint64(compressed->count()) : 0));
        addLine(report, QString());
    }

    if (workout) {
        const double distance = workout->distance();
        const double scale = workout->scale();
        const double duration = workout->duration();
        const double movingDuration = workout->movingDuration();
        const double avgSpeed = workout->avgSpeed();
        const double minSpeed = workout->minSpeed();
        const double maxSpeed = workout->maxSpeed();
        const double movingSpeed = workout->movingSpeed();
        const double hardness = SportActivityTools::sharedInstance().hardnessForDistance(distance, avgSpeed);
        addLine(report, QStringLiteral("Workout: %1").arg(bracketedAddress(workout.get())));
        addLine(report, QStringLiteral("Identifier: %1").arg(textOf(workout->identifier())));
        addLine(report, QStringLiteral("Scaled Distance: %1 (%2)").arg(LocalizedDistanceFormatter::stringForDouble(distance), raw(distance)));
        // The workout's distance already includes the scale, so dividing takes it out: 10500 at
        // scale 1.05 was recorded as 10000. A scale of 0 cannot be divided by, and the distance is
        // then shown as it is.
        addLine(report, QStringLiteral("Original Distance: %1").arg(raw(scale != 0 ? distance / scale : distance)));
        addLine(report, QStringLiteral("Scale: %1").arg(raw(scale)));
        addLine(report, QStringLiteral("Duration: %1 (%2 sec.)").arg(DurationFormatter::stringForSeconds(duration), raw(duration)));
        addLine(report, QStringLiteral("Moving Duration: %1 (%2 sec.)")
                            .arg(DurationFormatter::stringForSeconds(movingDuration), raw(movingDuration)));
        addLine(report, QStringLiteral("Avg Speed: %1 (%2)").arg(SpeedFormatter::stringForDouble(avgSpeed), raw(avgSpeed)));
        addLine(report, QStringLiteral("Min Speed: %1 (%2)").arg(SpeedFormatter::stringForDouble(minSpeed), raw(minSpeed)));
        addLine(report, QStringLiteral("Max Speed: %1 (%2)").arg(SpeedFormatter::stringForDouble(maxSpeed), raw(maxSpeed)));
        addLine(report, QStringLiteral("Moving Speed: %1 (%2)").arg(SpeedFormatter::stringForDouble(movingSpeed), raw(movingSpeed)));
        // Hardness is a factor on the distance: 10000 with a factor of 1.2 counts as 12000.
        addLine(report, QStringLiteral("Hardness Distance: %1 (%2)").arg(raw(distance * hardness), raw(hardness)));
        // Time in the athlete's aerobic (zone 1) and anaerobic (zone 2) heart-rate ranges; the
        // rest is recovery. Without an athlete both ranges are empty.
        const std::shared_ptr<MRActivityStoreControlling> store = MRActivityStoreControlling::sharedStoreController();
        const std::shared_ptr<ASAthlete> athlete = store ? store->activeAthlete() : nullptr;
        const auto secondsInZone = [&](int zone) {
            // Negative bounds are raised to 0 before the conversion to the unsigned type, where -1
            // would become an enormous number.
            const ASAthlete::HeartRateRange range = athlete ? athlete->heartRateRangeForZone(zone) : ASAthlete::HeartRateRange{};
            return workout->durationInHeartrateRange(NSMakeRange(std::size_t(std::max(range.location, 0)),
                                                                 std::size_t(std::max(range.length, 0))));
        };
        const double aerob = secondsInZone(1);
        const double anaerob = secondsInZone(2);
        const auto zoneLine = [&](const QString &title, double seconds) {
            // A workout without duration has no shares (rather than "nan").
            const double share = duration > 0 ? seconds / duration * 100 : 0;
            // Passing the values in one arg call fills all places in a single pass, so a "%1"
            // inside a value is not replaced again. The percent sign at the end has no digit after
            // it and stays as it is.
            addLine(report, QStringLiteral("%1 Duration: %2 (%3 sec.) %4 %")
                                .arg(title, DurationFormatter::stringForSeconds(seconds), raw(seconds),
                                     QString::asprintf("%.0f", share)));
        };
        // Recovery is what the two zones leave over: of 3600 seconds with 1500 aerobic and 300
        // anaerobic, 1800 remain, shown as 50 %.
        zoneLine(QStringLiteral("Recovery"), duration - aerob - anaerob);
        zoneLine(QStringLiteral("Aerob"), aerob);
        zoneLine(QStringLiteral("Anaerob"), anaerob);
        // The lap value of the last point stands for the number of laps. The line is left out when
        // there are no points or the last one is not an MRRoutePoint.
        const MRTrack::TrackPoints points = workout->workoutPoints();
        if (!points.isEmpty())
            if (const auto *last = dynamic_cast<const MRRoutePoint *>(points.last().get()))
                addLine(report, QStringLiteral("laps: %1").arg(qint64(last->lap())));
        addLine(report, QStringLiteral("Ascent: %1").arg(raw(workout->ascent())));
        addLine(report, QStringLiteral("activityIdentifier: %1").arg(textOf(workout->activityIdentifier())));
    }
    return report;
}

// Shows the report in an alert. The text is built once, beforehand, so later changes of the
// selection do not alter it.
void MRDocumentPrinter::selectionInfo(QObject *)
{
    auto alert = UXDispatchingAlertView::alertViewWithTitle(_document.localizedStringForKey(QStringLiteral("Selection Details")),
                                                            selectionInfoText());
    alert->addDefaultButtonWithTitle(_document.localizedStringForKey(QStringLiteral("OK")));
    alert->show();
}

// Passes the command on to the model controller; a document without one does nothing.
void MRDocumentPrinter::writeSelectionSnapshot(QObject *)
{
    if (_document.modelController())
        _document.modelController()->writeModelSnapshotForSelection();
}

void MRDocumentPrinter::writeModelSnapshot(QObject *)
{
    if (_document.modelController())
        _document.modelController()->writeModelSnapshot();
}
