#include "MRPrintMapWait.h"

#include "Converter/AbstractMapServer.h"
#include "GeoViewPackage/MapView.h"
#include "GeoViewPackage/MapViewTilesServer.h"
#include "HVTaskQueue.h"
#include "HVUserDefaults.h"

#include "Platform/Foundation/Bundle.h"

#include <QMap>
#include <QProgressDialog>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace MRPrintMapWaitFile {

// The side of a tile in view points at every map level.
constexpr double TileSide = 256;

} // namespace MRPrintMapWaitFile

using namespace MRPrintMapWaitFile;

MRPrintMapWait::Tiles MRPrintMapWait::tilesOfView(MapView *view)
{
    Tiles tiles;
    const auto server = MapViewTilesServer::sharedServer();
    if (!view || !server || view->width() <= 0 || view->height() <= 0
        || HVUserDefaults::standardUserDefaults()->integerForKey(GeoBackgroundView::MapDownloadQualityKey)
               == MRMapNoQuality
        || !HVIsValidGeoRect(view->boundsGeoRect()))
        return tiles;
    // Places half a tile apart, and along the far edges, so that every tile the view shows holds
    // one of them, also the strips of tiles that the frame cuts (the frame is aligned to the tiles
    // of the printed rect, the view's grid to its centre).
    const auto places = [](double length) {
        QList<double> along;
        for (double at = 1; at < length - 1; at += TileSide / 2)
            along.append(at);
        along.append(std::max(0.0, length - 1));
        return along;
    };
    const auto &images = view->backgroundImages();
    // The tiles under the places, by their middle: whether all their places are shown, and where
    // they lie in the view.
    struct Tile
    {
        CGPoint middle;
        bool shown = true;
    };
    QMap<QString, Tile> tilesUnder;
    for (const double x : places(view->width())) {
        for (const double y : places(view->height())) {
            const GeoPoint place = view->geoPointForScreenPoint(CGPoint{x, y});
            const bool shown = images && std::any_of(images->begin(), images->end(), [&](const GeoImagePtr &image) {
                                   return image
                                          && (server->isPlaceholderGeoImage(image)
                                              || long(image->zoomLevel()) == view->zoomLevel())
                                          && HVIsGeoPointContainedInGeoRect(place, image->geoBounds());
                               });
            ++tiles.all;
            tiles.done += shown ? 1 : 0;
            const GeoRect tile = AbstractMapServer::integralGeoRectForGeoPoint(place, view->zoomLevel());
            const GeoPoint centre = HVGeoRectGetCenter(tile);
            const QString key = QString::asprintf("%.7f,%.7f", centre.lon, centre.lat);
            auto found = tilesUnder.find(key);
            if (found == tilesUnder.end()) {
                const CGRect rect = CGRectStandardize(view->screenRectForGeoRect(tile));
                found = tilesUnder.insert(key, Tile{CGPoint{CGRectGetMidX(rect), CGRectGetMidY(rect)}});
            }
            found->shown = found->shown && shown;
        }
    }
    tiles.tileCount = int(tilesUnder.size());
    if (tilesUnder.isEmpty())
        return tiles;
    double left = std::numeric_limits<double>::max();
    double top = std::numeric_limits<double>::lowest();
    for (const Tile &tile : std::as_const(tilesUnder)) {
        left = std::min(left, tile.middle.x);
        top = std::max(top, tile.middle.y);
    }
    // Rows from the top of the page (view points count upwards), columns from the left.
    QList<Place> missing;
    for (const Tile &tile : std::as_const(tilesUnder)) {
        if (!tile.shown)
            missing.append({int(std::lround((top - tile.middle.y) / TileSide)) + 1,
                            int(std::lround((tile.middle.x - left) / TileSide)) + 1});
    }
    std::sort(missing.begin(), missing.end());
    tiles.missing = missing;
    return tiles;
}

MRPrintMapWait *MRPrintMapWait::waitForMap(MapView *view, QWidget *window, const QString &label, Completion completion)
{
    if (view) {
        // What arrived since the view was made, and a request for what is still missing.
        view->updateBackgroundMap(false);
    }
    const auto server = MapViewTilesServer::sharedServer();
    const Tiles tiles = tilesOfView(view);
    if (!view || tiles.complete() || !server || !server->isLoadingImages()) {
        completion(true, tiles);
        return nullptr;
    }
    return new MRPrintMapWait(view, window, label, std::move(completion));
}

MRPrintMapWait::MRPrintMapWait(MapView *view, QWidget *window, const QString &label, Completion completion)
    : _view(view)
    , _completion(std::move(completion))
{
    MapViewTilesServer::addObserver(this);
    restartLimit();
    // Window-modal: the map the user sees stays as it is while the print waits, and the rest of
    // the program stays usable.
    const Tiles tiles = tilesOfView(view);
    _lastDone = tiles.done;
    _panel = new QProgressDialog(label, platform::Bundle::main().localizedStringForKey(QStringLiteral("cancel")), 0,
                                 tiles.all, window);
    _panel->setObjectName(PanelName);
    _panel->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    _panel->setAutoClose(false);
    _panel->setAutoReset(false);
    _panel->setMinimumDuration(PanelDelay);
    _panel->setValue(tiles.done);
    connect(_panel, &QProgressDialog::canceled, this, [this] { finish(false); });
    // The view goes with its document: nothing is left to print.
    connect(view, &QObject::destroyed, this, [this] { finish(false); });
}

MRPrintMapWait::~MRPrintMapWait()
{
    MapViewTilesServer::removeObserver(this);
    HVTaskQueue::defaultMainQueue()->cancelPerformSelectorsWithSignature(limitSignature());
    if (_panel)
        _panel->deleteLater();
}

void MRPrintMapWait::restartLimit()
{
    QPointer<MRPrintMapWait> weakSelf(this);
    HVTaskQueue::defaultMainQueue()->dispatchTaskMain(limitSignature(), WaitLimit, [weakSelf] {
        if (weakSelf)
            weakSelf->finish(true);
    });
}

QString MRPrintMapWait::limitSignature() const
{
    return QString::asprintf("%p_printMapWaitLimit", static_cast<const void *>(this));
}

void MRPrintMapWait::cancel()
{
    finish(false);
}

void MRPrintMapWait::update()
{
    if (_finished)
        return;
    if (!_view) {
        finish(false);
        return;
    }
    // The print view is told of the tiles too, but in no fixed order with this wait: ask here.
    _view->updateBackgroundMap(false);
    const Tiles tiles = tilesOfView(_view);
    if (_panel)
        _panel->setValue(std::min(tiles.done, _panel->maximum()));
    if (tiles.done > _lastDone) {
        _lastDone = tiles.done;
        restartLimit();
    }
    const auto server = MapViewTilesServer::sharedServer();
    if (tiles.complete() || !server || !server->isLoadingImages())
        finish(true);
}

void MRPrintMapWait::finish(bool print)
{
    if (_finished)
        return;
    _finished = true;
    MapViewTilesServer::removeObserver(this);
    HVTaskQueue::defaultMainQueue()->cancelPerformSelectorsWithSignature(limitSignature());
    if (_panel) {
        _panel->disconnect(this);
        _panel->hide();
    }
    const Completion completion = std::exchange(_completion, nullptr);
    const Tiles tiles = print ? tilesOfView(_view) : Tiles();
    deleteLater();
    if (completion)
        completion(print, tiles);
}

void MRPrintMapWait::updateAfterWaitingForImages(const platform::Notification &)
{
    update();
}

void MRPrintMapWait::updateWhileWaitingForImages(const platform::Notification &)
{
    update();
}

void MRPrintMapWait::updateAfterServiceBecameReady(const platform::Notification &)
{
    update();
}
