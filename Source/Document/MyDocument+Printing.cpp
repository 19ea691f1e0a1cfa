#include "MyDocument.h"
#include "MRDocumentMessages.h"

#include "GeoUtils.h"
#include "GeoViewPackage/MapView.h"
#include "GeoViewPackage/MapViewTilesServer.h"
#include "HVTraceLog.h"
#include "HVUsageStatistic.h"
#include "MRPrintMapWait.h"
#include "MRRoute.h"
#include "UXDispatchingAlertView.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QPainter>

#include <algorithm>
#include <utility>
#include <QPrintDialog>
#include <QPrinter>

// Printing a route document prints a map of its own: the active route over the background map,
// one zoom level more detailed than the screen. The view is built for a print run and dropped
// when the run ends, so that the next run shows the then current map and route.

namespace MyDocumentPrinting {

// The least detailed level a print uses; screens at a coarser level print at this one.
constexpr long CoarsestPrintZoomLevel = 3;
// The route's bounds are widened by this many degrees, so its line is not cut at the edge.
constexpr double RouteBoundsMargin = 0.0001;
// And by this many points of the map's projection.
constexpr double ProjectedMargin = 10;

long printZoomLevelForScreenZoomLevel(long zoomLevel)
{
    return zoomLevel >= CoarsestPrintZoomLevel + 1 ? zoomLevel - 1 : CoarsestPrintZoomLevel;
}

bool hasValidCorners(const GeoRect &rect)
{
    const auto valid = [](const GeoPoint &p) {
        return p.lon >= -180 && p.lon <= 180 && p.lat >= -90 && p.lat <= 90;
    };
    return valid(rect.botLeft) && valid(rect.topRight);
}

} // namespace MyDocumentPrinting

using namespace MyDocumentPrinting;

MapView *MyDocument::printView()
{
    if (_printView)
        return _printView;
    if (!_ibMapView)
        return nullptr;

    GeoRect printRect = _ibMapView->visibleGeoRect();
    std::shared_ptr<MRRoute> printedRoute = activeRouteFromTrackContainer();
    if (printedRoute)
        printRect = printedRoute->geoBounds();
    else
        printedRoute = _ibMapView->previewRoute();

    const bool validCorners = hasValidCorners(printRect);
    if (validCorners) {
        printRect.botLeft.lon -= RouteBoundsMargin;
        printRect.botLeft.lat -= RouteBoundsMargin;
        printRect.topRight.lon += RouteBoundsMargin;
        printRect.topRight.lat += RouteBoundsMargin;
        printRect = HVCappedGeoRect(printRect);
    }
    if (printRect.topRight.x != 0 && printRect.topRight.y != 0) {
        printRect.botLeft.x -= ProjectedMargin;
        printRect.botLeft.y -= ProjectedMargin;
        printRect.topRight.x += ProjectedMargin;
        printRect.topRight.y += ProjectedMargin;
    }

    const long zoomLevel = printZoomLevelForScreenZoomLevel(_ibMapView->zoomLevel());
    GeoPoint centre;
    centre.x = (printRect.botLeft.x + printRect.topRight.x) / 2;
    centre.y = (printRect.botLeft.y + printRect.topRight.y) / 2;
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
        alignedRect = server->integralGeoRectForGeoRect(printRect, zoomLevel, nullptr);
        const long quality = MapViewTilesServer::mapSourceInUse();
        server->geoImagesFromSynchronousCacheForGeoRect(alignedRect, zoomLevel, quality);
        server->geoImagesForGeoRect(alignedRect, centre, zoomLevel, quality, false);
    }
    const CGRect frame = HVScreenRectFromGeoRect(alignedRect);

    auto *view = new MapView(frame.toQRectF());
    view->setIdentifier(PrintMapViewIdentifier);
    view->setShouldShowEmptyMessageView(false);
    view->setModelController(_ibModelController);
    view->updateFromSettingsDictionary(_ibMapView->settingsAsDictionary());
    view->setCenterGeoPoint(centre);
    view->primitiveSetZoomLevel(zoomLevel);
    view->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Before the first load, so that no coarser tiles are asked for: paper shows the print's own
    // level or the map's fill.
    view->setShowsOnlyOwnLevelTiles(true);
    // Paper shows the map, not what the screen says of its loading.
    view->setShowsTilesMessage(false);
    view->reloadBackgroundMap(true);
    view->setPreviewRoute(printedRoute);
    view->updateVisibleElements();
    _printView = view;
    return view;
}

platform::PrintInfo MyDocument::printInfo() const
{
    platform::PrintInfo info = HVDocument::printInfo();
    info.horizontalPagination = platform::PrintInfo::Pagination::Automatic;
    info.verticalPagination = platform::PrintInfo::Pagination::Automatic;
    info.horizontallyCentered = false;
    info.verticallyCentered = false;
    // The margins follow the printable area; the right one repeats the left one.
    const QRectF bounds = info.imageablePageBounds();
    const QSizeF paper = info.paperSize();
    info.pageLayout.setMinimumMargins(QMarginsF());
    info.pageLayout.setMargins(QMarginsF(bounds.x(), paper.height() - bounds.height() - bounds.y(), bounds.x(), bounds.y()));
    return info;
}

void MyDocument::printDocument(QObject *)
{
    if (isClosedOrCanceled())
        return;
    platform::Error error;
    QPrintDialog *panel = printOperationWithSettings({}, &error);
    if (!panel) {
        presentError(error);
        return;
    }
    panel->open();
}

QPrintDialog *MyDocument::printOperationWithSettings(const QVariantMap &, platform::Error *error)
{
    if (!printView()) {
        platform::setError(error, platform::Error::withDescription(
                                      platform::Error::CocoaDomain, 0,
                                      QStringLiteral("The document %1 has no map to print.")
                                          .arg(QStringLiteral("\u201C%1\u201D").arg(displayName()))));
        return nullptr;
    }
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    printer->setPageLayout(printInfo().pageLayout);
    auto *panel = new QPrintDialog(printer.get(), messages().sheetWindow());
    panel->setObjectName(QStringLiteral("printPanel"));
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setWindowModality(panel->parentWidget() ? Qt::WindowModal : Qt::ApplicationModal);
    // The page setup (paper, orientation, margins) is reachable from the panel.
    panel->setOption(QAbstractPrintDialog::PrintShowPageSize, true);
    const std::weak_ptr<MyDocument> weakSelf = std::static_pointer_cast<MyDocument>(shared_from_this());
    QObject::connect(panel, &QDialog::finished, panel, [weakSelf, printer](int result) {
        const auto self = weakSelf.lock();
        if (!self)
            return;
        if (result != QDialog::Accepted) {
            self->documentDidPrint(false);
            return;
        }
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
            self->documentDidPrint(printed);
            if (printed)
                self->tellOfMissingPrintTiles();
        });
    });
    HVUsageStatistic::addSharedCountForCategory(QStringLiteral("OP"));
    return panel;
}

void MyDocument::prepareToPrint(std::function<void(bool ready)> ready)
{
    if (_printMapWait)
        _printMapWait->cancel();
    _printMissingTiles.clear();
    _printTileCount = 0;
    const std::weak_ptr<MyDocument> weakSelf = std::static_pointer_cast<MyDocument>(shared_from_this());
    _printMapWait = MRPrintMapWait::waitForMap(
        printView(), messages().sheetWindow(), localizedStringForKey(QStringLiteral("printWaitsForMap")),
        [weakSelf, ready = std::move(ready)](bool print, const MRPrintMapWait::Tiles &tiles) {
            if (const auto self = weakSelf.lock()) {
                self->_printMissingTiles = tiles.missing;
                self->_printTileCount = tiles.tileCount;
            }
            ready(print);
        });
}

void MyDocument::tellOfMissingPrintTiles()
{
    if (_printMissingTiles.isEmpty())
        return;
    const QList<std::pair<int, int>> missing = std::exchange(_printMissingTiles, {});
    const QString title = localizedStringForKey(QStringLiteral("printMissingTiles"));
    // A line a row of the page ("Row 2: columns 1, 4, 7"): a list of every tile's place would
    // run on for a whole paragraph.
    QStringList rows;
    for (qsizetype i = 0; i < missing.size();) {
        const int row = missing.at(i).first;
        QStringList columns;
        for (; i < missing.size() && missing.at(i).first == row; ++i)
            columns.append(QString::number(missing.at(i).second));
        rows.append(localizedStringForKey(columns.size() == 1 ? QStringLiteral("printMissingTileRow")
                                                              : QStringLiteral("printMissingTilesRow"))
                        .arg(row)
                        .arg(columns.join(QStringLiteral(", "))));
    }
    const QString message = localizedStringForKey(QStringLiteral("printMissingTilesDetail"))
                                .arg(missing.size())
                                .arg(std::max(_printTileCount, int(missing.size())))
                                .arg(rows.join(QLatin1Char('\n')));
    const auto alert = UXDispatchingAlertView::alertViewWithTitle(title, message);
    alert->addDefaultButtonWithTitle(platform::Bundle::main().localizedStringForKey(QStringLiteral("OK")));
    alert->showModalForWindow(messages().sheetWindow());
}

bool MyDocument::printToPrinter(QPrinter &printer, platform::Error *error)
{
    MapView *view = printView();
    const auto failed = [&](const QString &reason) {
        return platform::setError(error, platform::Error::withDescription(
                                             platform::Error::CocoaDomain, 0,
                                             QStringLiteral("The document %1 could not be printed. %2")
                                                 .arg(QStringLiteral("\u201C%1\u201D").arg(displayName()), reason)));
    };
    if (!view || view->width() <= 0 || view->height() <= 0)
        return failed(QStringLiteral("There is no map to print."));
    // The tiles that came in since the view last asked.
    view->updateBackgroundMap(false);
    QPainter painter;
    if (!painter.begin(&printer))
        return failed(QStringLiteral("The printer cannot be used."));
    // The whole map on one page, as large as the page allows.
    const QRectF page = printer.pageLayout().paintRectPixels(printer.resolution());
    const double scale = std::min(page.width() / view->width(), page.height() / view->height());
    painter.scale(scale, scale);
    view->render(&painter, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    painter.end();
    return true;
}

void MyDocument::documentDidPrint(bool didPrint)
{
    HVTrace(QStringLiteral("printed: %1").arg(didPrint ? QStringLiteral("YES") : QStringLiteral("NO")));
    // Disposed first: the view's deferred work must not run once it is gone.
    if (_printView) {
        _printView->dispose();
        _printView->deleteLater();
    }
    _printView.clear();
}
