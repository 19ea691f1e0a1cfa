/*
 * Draws the active route in an off-screen map view and writes it as a PDF. writeToFile keeps the
 * path and calls prepareForExportToFile, which works out the export rect, requests the tiles and
 * sets up the view. tileServerDidLoadImages then writes the file, either directly or after the
 * tile notification or the timeout. The two image methods draw with the same view, which is made
 * once and kept until the destructor.
 */
#include "MapExportController.h"

#include "HUDSlider.h"
#include "HVDebug.h"
#include "MRModelController.h"
#include "MRRoute.h"
#include "MRRouteCheckPoint.h"
#include "MRWayPoint.h"
#include "MapView.h"
#include "MapViewTilesServer.h"
#include "HVUserDefaults.h"

#include <QSaveFile>

MapExportController::MapExportController(MapExportDocument *document)
    : _document(document)
{
    _waitTimer.setSingleShot(true);
    // Tiles that never come (no network) still give a file, with what is cached.
    connect(&_waitTimer, &QTimer::timeout, this, [this] { tileServerDidLoadImages(); });
}

MapExportController::~MapExportController()
{
    // The observer's callback captures this, so it is removed before the object goes.
    stopWaiting();
    if (_exportMapView)
        _exportMapView->dispose();
}

MapView *MapExportController::exportMapView()
{
    if (!_exportMapView)
        _exportMapView = std::make_unique<MapView>(QRectF(0, 0, 100, 100));
    return _exportMapView.get();
}

bool MapExportController::writeToFile(const QString &path)
{
    if (!HVEnsure(!path.isEmpty()))
        return false;
    _fileName = path;
    prepareForExportToFile();
    return true;
}

void MapExportController::prepareForExportToFile()
{
    const auto route = _document ? _document->activeRouteFromTrackContainer() : nullptr;
    // Without a document the route is null too, so _document is used unchecked from here on.
    if (!route)
        return;
    const GeoRect bounds = route->geoBounds();
    GeoPoint reference = HVZeroGeoPoint;
    // The reference is the middle of the bounds: x from 100 to 300 gives 100 + 200 / 2 = 200. It
    // stays the zero point when both corners are zero, and longitude and latitude are averaged
    // only when both corners are valid.
    if (!(HVIsZeroGeoPoint(bounds.botLeft) && HVIsZeroGeoPoint(bounds.topRight))) {
        reference.x = bounds.botLeft.x + (bounds.topRight.x == 0 ? 0 : std::fabs(bounds.topRight.x - bounds.botLeft.x) / 2);
        reference.y = bounds.botLeft.y + (bounds.topRight.y == 0 ? 0 : std::fabs(bounds.topRight.y - bounds.botLeft.y) / 2);
        if (HVIsValidWGSGeoPoint(bounds.botLeft) && HVIsValidWGSGeoPoint(bounds.topRight)) {
            reference.lon = (bounds.botLeft.lon + bounds.topRight.lon) / 2;
            reference.lat = (bounds.botLeft.lat + bounds.topRight.lat) / 2;
        }
    }
    const auto server = MapViewTilesServer::sharedServer();
    _exportGeoRect = server ? server->integralGeoRectForGeoRect(bounds, 3, nullptr) : HVZeroGeoRect;
    if (server) {
        const long quality = MapViewTilesServer::mapSourceInUse();
        server->geoImagesFromSynchronousCacheForGeoRect(_exportGeoRect, 3, quality);
        server->geoImagesForGeoRect(_exportGeoRect, reference, 3, quality, false);
    }
    MapView *view = exportMapView();
    if (MapView *main = _document->mainMapView())
        view->settings().setSectionLabelDisplayType(main->settings().sectionLabelDisplayType());
    // A rect without extent still gives a view of 1 by 1; tileServerDidLoadImages works out the
    // PDF's size from the same rect in the same way.
    const CGRect frame = CGRectStandardize(HVScreenRectFromGeoRect(_exportGeoRect));
    view->setFrame(QRectF(0, 0, std::max(1.0, frame.size.width), std::max(1.0, frame.size.height)));
    view->setCenterGeoPoint(reference);
    view->primitiveSetZoomLevel(3);
    view->updateDisplayGeoRect();
    view->reloadLocalCachedBackgroundMapsSynchronous();
    view->setModelController(_document->modelController());
    view->updateBackgroundMap(true);
    view->updateVisibleElements();

    // One wait per export: a second export replaces the first one's wait.
    stopWaiting();
    if (server && server->waitingForImages()) {
        _waitToken = platform::NotificationCenter::defaultCenter().addObserver(
            this, MapViewTileServerUpdateAfterWaitingForImagesNotification, nullptr,
            [this](const platform::Notification &) { tileServerDidLoadImages(); });
        // QTimer counts in milliseconds: 30.0 seconds become 30000.
        _waitTimer.start(int(ExportWaitTimeout * 1000));
        return;
    }
    tileServerDidLoadImages();
}

void MapExportController::stopWaiting()
{
    _waitTimer.stop();
    if (_waitToken != 0) {
        platform::NotificationCenter::defaultCenter().removeObserver(_waitToken);
        _waitToken = 0;
    }
}

void MapExportController::tileServerDidLoadImages()
{
    // Whichever comes first, notification or timeout, ends the wait for both, so that one export
    // writes one file.
    stopWaiting();
    if (_fileName.isEmpty()) {
        hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for self.fileName != nil");
        return;
    }
    const CGRect rect = CGRectStandardize(HVScreenRectFromGeoRect(_exportGeoRect));
    const QByteArray data = exportMapView()->dataWithPDFInsideRect(
        CGRectMake(0, 0, std::max(1.0, rect.size.width), std::max(1.0, rect.size.height)));
    // Written aside and moved into place, so a failed write leaves an earlier export whole.
    QSaveFile file(_fileName);
    // The chain stops at the first failure: a file that did not open or took fewer bytes than the
    // data is not committed, and the error text goes to the document.
    const bool written = file.open(QIODevice::WriteOnly) && file.write(data) == data.size() && file.commit();
    if (!written && _document)
        _document->showAlertWithErrorMessage(file.errorString());
}

QImage MapExportController::coverImageForRoute(const std::shared_ptr<MRRoute> &route, QSizeF size)
{
    if (!route)
        return QImage();
    return exportMapView()->routeImages().imageForRoute(route, size);
}

QImage MapExportController::nanoMapForRouteCheckPoint(const std::shared_ptr<MRRouteCheckPoint> &checkPoint, QSizeF size)
{
    if (!checkPoint || !_document)
        return QImage();
    const auto model = _document->modelController();
    // The model is the document's own, so its selected section is noted here and put back after
    // drawing, whatever the view did to it.
    const auto savedSection = model ? model->selectedSection() : nullptr;
    MapView *view = exportMapView();
    view->setModelController(model);
    const auto route = checkPoint->route();
    view->preview().setPreviewRoute(route);
    view->routeSlider().setRouteSliderTrack(route ? route->track() : nullptr);
    const double routeDistance = route ? route->distance() : 0;
    // Progress is the check point's share of the route's length: 2500 of 10000 gives 0.25. A
    // missing route or a length below 1e-5 gives 0, which avoids a division by zero.
    view->routeSlider().setRouteSliderProgress(std::fabs(routeDistance) < 1e-5 ? 0 : checkPoint->distance() / routeDistance);
    const auto wayPoint = checkPoint->wayPoint();
    view->scrollToCenterGeoPoint(wayPoint ? wayPoint->geoPosition() : GeoPoint{}, false);
    const QImage image = view->routeImages().imageForCheckPoint(checkPoint, size);
    if (model)
        model->setSelectedSection(savedSection);
    return image;
}
