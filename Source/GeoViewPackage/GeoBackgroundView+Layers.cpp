// The five background layers of the map: which tiles are asked of the pipeline when, how they
// stay in view coordinates while the map moves, and how the view reloads them.

#include "GeoBackgroundView.h"

#include "GeoGrid.h"
#include "HVDebug.h"
#include "HVDownloadManager3.h"
#include "HVTaskQueue.h"
#include "HVTraceLog.h"
#include "HVUserDefaults.h"
#include "MapViewTilesServer.h"
#include "WMSService.h"

#include "Font+UXFont.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Date.h"

#include <QLabel>
#include <QPointer>

#include <algorithm>

namespace GeoBackgroundViewLayers {

// The same images, whatever their order (the platform's set equality).
bool sameImages(const GeoImageSet &a, const GeoImageSet &b)
{
    // With equal sizes, checking one direction is enough, because a set holds no element twice.
    // {A, B} against {A, B, C} stops at the size, and {A, B} against {A, C} stops at B.
    if (a.size() != b.size())
        return false;
    for (const GeoImagePtr &image : a) {
        if (!b.contains(image))
            return false;
    }
    return true;
}

qint64 downloadQuality()
{
    // Read from the defaults on each call, so a changed setting takes effect at the next update or
    // draw without any notice to the view.
    return HVUserDefaults::standardUserDefaults()->integerForKey(GeoBackgroundView::MapDownloadQualityKey);
}

bool showsContourQuality()
{
    return HVUserDefaults::standardUserDefaults()->boolForKey(GeoBackgroundView::MapShowContourQualityKey) != 0;
}

// The map's own words, from the strings of the map views.
QString mapText(const QString &key)
{
    const QString text = platform::Bundle::main().localizedStringForKey(key, QString(), QStringLiteral("GeoView"));
    // updateTilesMessage takes an empty text to mean that there is nothing to say and hides the
    // label. Falling back to the key keeps a message visible even when its translation is empty.
    return text.isEmpty() ? key : text;
}

} // namespace GeoBackgroundViewLayers

using namespace GeoBackgroundViewLayers;

// Replaces a layer only when its content differs. An absent layer and an empty set count as
// different, so going from one to the other is still stored. Nothing is redrawn here; that is up
// to the callers.
void GeoBackgroundView::setImages(ImageLayer *field, const ImageLayer &newImages)
{
    // The new value may be a reference to the field itself, in which case there is nothing to
    // copy.
    if (field == &newImages)
        return;
    if (field->has_value() && newImages.has_value() && sameImages(**field, *newImages))
        return;
    if (!field->has_value() && !newImages.has_value())
        return;
    *field = newImages;
}

// Asks the tile server for one source at one level, over the whole bounds of the view. The answer
// is absent above level 13 or without a server, and the update methods hand that straight to the
// layer setters, which empties the layer.
GeoBackgroundView::ImageLayer GeoBackgroundView::imagesForSource(long source, long zoomLevel, bool withPlaceholders)
{
    if (zoomLevel > 13)
        return std::nullopt;
    const auto server = MapViewTilesServer::sharedServer();
    if (!server)
        return std::nullopt;
    return server->geoImagesForGeoRect(boundsGeoRect(), _centerGeoPoint, zoomLevel, source, withPlaceholders);
}

void GeoBackgroundView::updateBackgroundMap(bool force)
{
    // Every tile request is built around the centre, so until a valid one is set the layers and
    // the message stay as they are.
    if (!HVIsValidGeoPoint(_centerGeoPoint))
        return;
    // Without a grid the layers cannot be placed: build one.
    if (isZeroGeoRect(_displayGeoRect))
        force = true;
    // The five layer methods here ignore the flag and ask for their tiles either way. What force
    // changes is the rebuilding of the grid, which follows once the layers are set.
    updateLowresImages(force);
    updateBaseMaps(force);
    updateOverlayMaps(force);
    updateContourMaps(force);
    updateHillshadingMaps(force);
    if (force)
        updateDisplayGeoRect();
    // Comes last because the message depends on whether the base layer, just replaced by
    // updateBaseMaps, holds any real tile.
    updateTilesMessage();
}

// ---- What the map tells of its tiles ----

void GeoBackgroundView::setShowsTilesMessage(bool shows)
{
    _showsTilesMessage = shows;
    updateTilesMessage();
}

QString GeoBackgroundView::tilesMessage() const
{
    // isHidden looks at the label's own state, while isVisible would also be false when the window
    // around it is not shown. The message can therefore be read from a view that is not on screen.
    return _tilesMessageField && !_tilesMessageField->isHidden() ? _tilesMessageField->text() : QString();
}

QString GeoBackgroundView::tilesMessageSignature() const
{
    // The address makes the name differ between views that exist at the same time, so the delayed
    // check of one map is not confused with that of another.
    return QString::asprintf("%p_tilesMessage", static_cast<const void *>(this));
}

// True once the base layer holds at least one tile that is not a placeholder. updateBaseMaps asks
// for placeholders too, so a filled layer alone does not prove that anything has arrived. Without
// a server no tile can be recognised as a placeholder, and each non-null one counts.
bool GeoBackgroundView::hasTilesOfOwnLevel() const
{
    const auto server = MapViewTilesServer::sharedServer();
    if (!_backgroundImages)
        return false;
    return std::any_of(_backgroundImages->begin(), _backgroundImages->end(), [&](const GeoImagePtr &image) {
        return image && !(server && server->isPlaceholderGeoImage(image));
    });
}

// Chooses the text and keeps the waiting clock. _waitingForTilesSince is -1 while nothing is
// awaited and otherwise holds the time at which the wait began. An unreachable host is reported at
// once, without the delay and without touching the clock.
QString GeoBackgroundView::tilesMessageText()
{
    const auto server = MapViewTilesServer::sharedServer();
    if (!_showsTilesMessage || _isDrawingToPDF || !server || downloadQuality() == MRMapNoQuality
        || !HVIsValidGeoPoint(_centerGeoPoint)) {
        // Resetting the clock makes the next wait start from zero, instead of counting time that
        // passed while no message was wanted.
        _waitingForTilesSince = -1;
        return {};
    }
    // The server's state counts even where tiles came from the caches: the rest of the map, and
    // every move, needs the server.
    if (const QString host = server->unreachableTileHost(); !host.isEmpty())
        return mapText(QStringLiteral("mapTilesUnreachable")).arg(host);
    // One real tile is enough to end the wait, even if others are still loading.
    if (hasTilesOfOwnLevel() || !server->isLoadingImages()) {
        _waitingForTilesSince = -1;
        return {};
    }
    const double now = platform::Date::now().timeIntervalSinceReferenceDate();
    // Only the first call of a wait sets the start time and schedules the check. Later calls, such
    // as those from tile notifications, keep the original start, so frequent updates cannot push
    // the message back.
    if (_waitingForTilesSince < 0) {
        _waitingForTilesSince = now;
        // Said only when the wait is noticeable: most tiles come from the caches at once.
        const QPointer<GeoBackgroundView> weakSelf(this);
        HVTaskQueue::defaultMainQueue()->dispatchTaskMain(tilesMessageSignature(), TilesLoadingMessageDelay, [weakSelf] {
            if (weakSelf)
                weakSelf->updateTilesMessage();
        });
    }
    // A wait that began at 100 with a delay of 2, say, gives no text at 101 and the loading text
    // from 102 on. The scheduled task calls updateTilesMessage again, so the text appears even if
    // no other update happens in between.
    if (now - _waitingForTilesSince < TilesLoadingMessageDelay)
        return {};
    return mapText(QStringLiteral("mapTilesLoading"));
}

void GeoBackgroundView::updateTilesMessage()
{
    const QString text = tilesMessageText();
    if (text.isEmpty()) {
        // The label is hidden and not deleted, so the next message reuses it with its style.
        if (_tilesMessageField)
            _tilesMessageField->hide();
        return;
    }
    if (!_tilesMessageField) {
        // Created at the first message only. The view is its Qt parent and deletes it along with
        // itself.
        auto *field = new QLabel(this);
        field->setObjectName(QStringLiteral("mapTilesMessage"));
        field->setAlignment(Qt::AlignCenter);
        field->setWordWrap(true);
        // The text can contain a host name supplied by the server object. As plain text it is
        // shown literally, whereas the default format of QLabel could take parts of it for markup.
        field->setTextFormat(Qt::PlainText);
        field->setFont(UXFont::labelFontOfSize(UXFont::systemFontSizeForControlSize(0)));
        field->setStyleSheet(QStringLiteral("QLabel { color: white; background-color: rgba(40, 40, 40, 200);"
                                            " border-radius: 8px; padding: 8px 14px; }"));
        // The map under it stays usable: clicks and wheels go through.
        field->setAttribute(Qt::WA_TransparentForMouseEvents);
        field->setFocusPolicy(Qt::NoFocus);
        _tilesMessageField = field;
    }
    if (_tilesMessageField->text() != text)
        _tilesMessageField->setText(text);
    // As wide as its text (with the padding), up to a readable line; longer texts wrap.
    const int widest = std::max(120, std::min(440, this->width() - 40));
    // The 2 * 14 matches the left and right padding in the style sheet, and 8 is added as slack. A
    // text 200 wide gives 236. In a view 1000 wide the limit is 440, in one 300 wide it is 260,
    // and below 160 it stays at 120.
    const int textWidth = _tilesMessageField->fontMetrics().horizontalAdvance(text) + 2 * 14 + 8;
    _tilesMessageField->setFixedWidth(std::min(widest, textWidth));
    // The width must be fixed first: the height of wrapped text follows from it, and the centring
    // below needs the final size.
    _tilesMessageField->adjustSize();
    const QSize size = _tilesMessageField->size();
    // In a view narrower than the label the offset turns negative and both sides overhang alike: a
    // width of 100 with a label of 120 gives -10.
    _tilesMessageField->move((this->width() - size.width()) / 2, (this->height() - size.height()) / 2);
    _tilesMessageField->show();
    // Subviews added after the label would otherwise lie above it.
    _tilesMessageField->raise();
}

void GeoBackgroundView::setShowsOnlyOwnLevelTiles(bool only)
{
    _showsOnlyOwnLevelTiles = only;
    // Low-res tiles belong to another level, so they go at once. Switching the mode off loads
    // nothing here; the layer fills again at the next update or cache reload.
    if (only)
        setLowresImages(std::nullopt);
    setNeedsDisplay();
}

void GeoBackgroundView::updateLowresImages(bool)
{
    if (_showsOnlyOwnLevelTiles) {
        setLowresImages(std::nullopt);
        return;
    }
    const auto service = bestServiceAtCenter();
    // The low-res layer is drawn beneath the base layer. Under a transparent service it would show
    // through the finished tiles instead of only filling gaps.
    if (service && service->valueForKey(QStringLiteral("WMSOpacity")).toString() == QLatin1String("transparent")) {
        setLowresImages(std::nullopt);
        return;
    }
    const long lowres = zoomLevelForLowRes();
    // When both levels are the same, the base layer already asks for these tiles, so no second
    // request is made and the low-res layer is left as it was.
    if (lowres != _zoomLevel)
        setLowresImages(imagesForSource(MRMapBestAvailableQuality, lowres, false));
}

void GeoBackgroundView::updateBaseMaps(bool)
{
    // The base layer is the only one updated with placeholders. hasTilesOfOwnLevel,
    // geoImagesWithinGeoRect and the own-level drawing have to tell them from real tiles.
    setBackgroundImages(imagesForSource(MRMapBestAvailableQuality, _zoomLevel, true));
}

void GeoBackgroundView::updateOverlayMaps(bool)
{
    // The three overlay layers stop at level 11, while imagesForSource serves the base layer up to
    // 13. At level 12 an overlay is emptied even though its setting is on.
    if (_zoomLevel <= 11 && shouldDisplayStreetOverlays())
        setOverlayImages(imagesForSource(MRMapStreetOverlayQuality, _zoomLevel, false));
    else
        setOverlayImages(std::nullopt);
}

void GeoBackgroundView::updateContourMaps(bool)
{
    if (_zoomLevel <= 11 && shouldDisplayContourOverlays())
        setContourImages(imagesForSource(MRMapContourOverlayQuality, _zoomLevel, false));
    else
        setContourImages(std::nullopt);
}

void GeoBackgroundView::updateHillshadingMaps(bool)
{
    if (_zoomLevel <= 11 && shouldDisplayHillshadingOverlays())
        setHillshadingImages(imagesForSource(MRMapHillshadingOverlayQuality, _zoomLevel, false));
    else
        setHillshadingImages(std::nullopt);
}

// These three tests decide what is requested, what is drawn and what is deleted from the cache, so
// a change here affects all three. Satellite with the contour setting on gives streets and
// contours; OpenStreetMap gives hill shading in any case, and contours as well when the setting is
// on.
bool GeoBackgroundView::shouldDisplayStreetOverlays()
{
    return showsContourQuality() && downloadQuality() == MRMapSatelliteQuality;
}

bool GeoBackgroundView::shouldDisplayContourOverlays()
{
    const qint64 quality = downloadQuality();
    return showsContourQuality() && (quality == MRMapSatelliteQuality || quality == MRMapOpenStreetMapQuality);
}

bool GeoBackgroundView::shouldDisplayHillshadingOverlays()
{
    return downloadQuality() == MRMapOpenStreetMapQuality;
}

// ---- Reloading ----

void GeoBackgroundView::reloadBackgroundMap(bool now)
{
    // During a scroll animation the whole reload is dropped, not postponed.
    if (_inScrollAnimation || isDisposed())
        return;
    updateDisplayGeoRect();
    // Low-res tiles are taken from the cache right away in both modes, so there can be something
    // to show while the base layer waits for its reload.
    reloadLocalCachedLowresMapsSynchronous();
    if (now) {
        deferredReloadBackoundMap();
    } else {
        // A burst of frame changes reloads once, a second after the last of them.
        QPointer<GeoBackgroundView> weakSelf(this);
        HVTaskQueue::defaultMainQueue()->dispatchTaskMain(deferredReloadSignature(), face(), DeferredReloadDelay,
                                                          [weakSelf] {
                                                              // The view may be deleted or disposed of during the
                                                              // delay. The weak pointer covers the first case and
                                                              // isDisposed the second.
                                                              if (weakSelf && !weakSelf->isDisposed())
                                                                  weakSelf->deferredReloadBackoundMap();
                                                          });
    }
    setNeedsDisplay();
}

void GeoBackgroundView::deferredReloadBackoundMap()
{
    // Tested again because an animation may have started since the reload was scheduled.
    if (_inScrollAnimation)
        return;
    updateDisplayGeoRect();
    // Cached tiles for the visible part come first; updateBackgroundMap then replaces them with
    // the server's answer for the full bounds and queues what is missing.
    reloadLocalCachedBackgroundMapsSynchronous();
    updateBackgroundMap(true);
    setNeedsDisplay();
}

void GeoBackgroundView::reloadData()
{
    if (const auto server = MapViewTilesServer::sharedServer())
        server->reloadData();
    // A zero grid makes the next updateBackgroundMap behave as forced, unless updateDisplayGeoRect
    // has set a new one before that.
    _displayGeoRect = HVZeroGeoRect;
    // The hill shading stays until the next update replaces or empties it.
    setLowresImages(std::nullopt);
    setBackgroundImages(std::nullopt);
    setContourImages(std::nullopt);
    setOverlayImages(std::nullopt);
    // reloadBackgroundMap returns at once while a scroll animation runs, so the animation has to
    // be cancelled before the call.
    cancelAnimation();
    reloadBackgroundMap(false);
}

// ---- Cache-only loads ----

GeoBackgroundView::ImageLayer GeoBackgroundView::localCachedBackgroundMapsSynchronousForGeoRect(const GeoRect &geoRect,
                                                                                              unsigned long zoomLevel)
{
    // The grid must be current before the tiles are placed, since
    // updateScreenCoordinatesForGeoImages converts their bounds relative to _displayGeoRect.
    updateDisplayGeoRect();
    const auto server = MapViewTilesServer::sharedServer();
    if (!server)
        return std::nullopt;
    ImageLayer images = server->geoImagesFromSynchronousCacheForGeoRect(geoRect, long(zoomLevel),
                                                                         MRMapBestAvailableQuality);
    updateScreenCoordinatesForGeoImages(images);
    return images;
}

void GeoBackgroundView::reloadLocalCachedBackgroundMapsSynchronousForGeoRect(const GeoRect &geoRect)
{
    setBackgroundImages(localCachedBackgroundMapsSynchronousForGeoRect(geoRect, _zoomLevel));
    setNeedsDisplay();
}

void GeoBackgroundView::reloadLocalCachedBackgroundMapsSynchronous()
{
    reloadLocalCachedBackgroundMapsSynchronousForGeoRect(visibleGeoRect());
}

void GeoBackgroundView::reloadLocalCachedLowresMapsSynchronousForGeoRect(const GeoRect &geoRect)
{
    if (_showsOnlyOwnLevelTiles)
        return;
    setLowresImages(localCachedBackgroundMapsSynchronousForGeoRect(geoRect, zoomLevelForLowRes()));
    setNeedsDisplay();
}

void GeoBackgroundView::reloadLocalCachedLowresMapsSynchronous()
{
    // Low-res tiles are loaded for the extended bounds, the base tiles above only for the visible
    // rect.
    reloadLocalCachedLowresMapsSynchronousForGeoRect(extendedBoundsGeoRect());
}

void GeoBackgroundView::reloadLocalCachedBackgroundMapsAndLowresMapsSynchronous()
{
    reloadLocalCachedBackgroundMapsSynchronous();
    reloadLocalCachedLowresMapsSynchronous();
}

void GeoBackgroundView::reloadLocalCachedBackgroundMapsAndLowresMapsSynchronousForGeoRect(const GeoRect &geoRect)
{
    reloadLocalCachedBackgroundMapsSynchronousForGeoRect(geoRect);
    reloadLocalCachedLowresMapsSynchronousForGeoRect(geoRect);
}

// ---- Whole-area operations ----

void GeoBackgroundView::reloadBackgoundMapsForAllZoomLevels()
{
    HVTrace(QString());
    const auto server = MapViewTilesServer::sharedServer();
    if (!server)
        return;
    // Only the queued downloads matter; the answers are dropped.
    server->geoImagesForGeoRect(extendedBoundsGeoRect(), _centerGeoPoint, _zoomLevel, MRMapBestAvailableQuality, false);
    // From level 7 this asks for 8, 9 and 10 after the request above; from level 10 on the loop
    // does not run. These requests cover the plain bounds, the first one the extended bounds.
    for (long level = _zoomLevel + 1; level <= 10; ++level)
        imagesForSource(MRMapBestAvailableQuality, level, false);
}

void GeoBackgroundView::deleteBackgoundMapsForAllZoomLevels()
{
    const auto server = MapViewTilesServer::sharedServer();
    if (!server)
        return;
    const GeoRect rect = extendedBoundsGeoRect();
    for (long level = 1; level <= 17; ++level) {
        // Overlay tiles are removed only for the overlays shown under the current settings. Cached
        // tiles of the others are not touched by this loop.
        if (shouldDisplayStreetOverlays())
            server->removeGeoImagesFromCacheForGeoRect(rect, level, MRMapStreetOverlayQuality);
        if (shouldDisplayContourOverlays())
            server->removeGeoImagesFromCacheForGeoRect(rect, level, MRMapContourOverlayQuality);
        if (shouldDisplayHillshadingOverlays())
            server->removeGeoImagesFromCacheForGeoRect(rect, level, MRMapHillshadingOverlayQuality);
        server->removeGeoImagesFromCacheForGeoRect(rect, level, MRMapBestAvailableQuality);
    }
    server->flushCaches();
    HVDownloadManager3::mainManager()->drain();
    // Has to stay last: reloadData reads low-res tiles from the cache at once and would bring the
    // old ones back if it ran before the removal.
    reloadData();
}

// ---- Inspection ----

void GeoBackgroundView::consoldiateLowresImages()
{
    if (!_backgroundImages || _backgroundImages->isEmpty() || !_lowresImages || _lowresImages->isEmpty())
        return;
    const long gap = _zoomLevel - zoomLevelForLowRes();
    GeoImageSet kept;
    for (const GeoImagePtr &lowres : *_lowresImages) {
        // Placeholders are not counted as covering, so a low-res tile with nothing but
        // placeholders over it is kept.
        const ImageLayer covering = geoImagesWithinGeoRect(lowres->geoBounds(), _backgroundImages);
        if (!covering || covering->size() < gap * gap)
            kept.insert(lowres);
    }
    // The layer is replaced only when some tiles go and some remain; if all or none are kept, it
    // stays as it is.
    if (!kept.isEmpty() && kept.size() != _lowresImages->size())
        setLowresImages(kept);
}

bool GeoBackgroundView::isGeoRectCoveredByCachedGeoImages(const GeoRect &geoRect)
{
    const auto server = MapViewTilesServer::sharedServer();
    if (!server)
        return false;
    for (std::size_t corner : {2u, 1u, 0u}) {
        if (!server->geoImageForGeoPoint(GeoUtils::cornerPointForGeoRect(geoRect, corner), _zoomLevel,
                                         MRMapBestAvailableQuality))
            return false;
    }
    return true;
}

GeoBackgroundView::ImageLayer GeoBackgroundView::geoImagesWithinGeoRect(const GeoRect &geoRect,
                                                                        const ImageLayer &images)
{
    if (!images || images->isEmpty())
        return std::nullopt;
    // The rect grows by the tolerance on each side, so that a tile sharing an edge with it is not
    // rejected over a rounding difference.
    GeoRect grown = geoRect;
    grown.botLeft.lon -= HVGeoCoordinateTolerance;
    grown.botLeft.lat -= HVGeoCoordinateTolerance;
    grown.topRight.lon += HVGeoCoordinateTolerance;
    grown.topRight.lat += HVGeoCoordinateTolerance;
    grown = HVCappedGeoRect(grown);
    if (!HVIsValidWGSGeoPoint(grown.botLeft) || !HVIsValidWGSGeoPoint(grown.topRight))
        return std::nullopt;
    const auto server = MapViewTilesServer::sharedServer();
    GeoImageSet within;
    for (const GeoImagePtr &image : *images) {
        if (!image || !image->isValid() || (server && server->isPlaceholderGeoImage(image)))
            continue;
        const GeoRect &bounds = image->geoBounds();
        if (!HVIsValidWGSGeoPoint(bounds.botLeft) || !HVIsValidWGSGeoPoint(bounds.topRight))
            continue;
        // Both corners must lie inside the grown rect; overlapping is not enough. With longitudes
        // 10 to 20, a tile from 12 to 14 passes, while one from 18 to 22 fails because 22 lies
        // beyond 20.
        const bool inside = bounds.botLeft.lon >= grown.botLeft.lon && bounds.botLeft.lat >= grown.botLeft.lat
                            && bounds.topRight.lon <= grown.topRight.lon && bounds.topRight.lat <= grown.topRight.lat
                            && bounds.topRight.lon >= grown.botLeft.lon && bounds.topRight.lat >= grown.botLeft.lat
                            && bounds.botLeft.lon <= grown.topRight.lon && bounds.botLeft.lat <= grown.topRight.lat;
        if (inside)
            within.insert(image);
    }
    // No match is reported as an absent layer, never as an empty set, so a returned set has at
    // least one tile.
    if (within.isEmpty())
        return std::nullopt;
    return within;
}

// ---- Keeping tiles in view coordinates ----

void GeoBackgroundView::updateScreenCoordinatesForGeoImages(const ImageLayer &images)
{
    if (!images)
        return;
    // The new bounds are written into the image objects themselves, so whoever else holds the same
    // pointers sees them too.
    for (const GeoImagePtr &image : *images)
        image->setGeoBounds(GeoUtils::transformGeoRectToLocalGrid(image->geoBounds(), _displayGeoRect));
}

void GeoBackgroundView::updateScreenCoordinatesWithOffsetForImages(CGPoint offset, const ImageLayer &images)
{
    if (!images)
        return;
    // Shifts the view coordinates without recomputing them from the grid; longitude and latitude
    // stay. The shifts add up, so an image must be passed once per move. An offset of (5, -3)
    // takes a corner from (100, 40) to (105, 37).
    for (const GeoImagePtr &image : *images) {
        GeoRect bounds = image->geoBounds();
        if (isZeroGeoRect(bounds))
            continue;
        for (GeoPoint *corner : {&bounds.botLeft, &bounds.topRight}) {
            // A zero corner has no position to move, and shifting it would make it look like a
            // real one.
            if (HVIsZeroGeoPoint(*corner))
                continue;
            corner->x += offset.x;
            corner->y += offset.y;
        }
        image->setGeoBounds(bounds);
    }
}

// ---- The pipeline's notifications ----

void GeoBackgroundView::updateAfterWaitingForImages(const platform::Notification &)
{
    // Asks for all the layers again, since tiles may have become available. Without force the
    // existing grid is kept, unless it is zero.
    updateBackgroundMap(false);
    setNeedsDisplay();
}

void GeoBackgroundView::updateWhileWaitingForImages(const platform::Notification &)
{
    updateBackgroundMap(false);
    setNeedsDisplay();
}

void GeoBackgroundView::updateAfterServiceBecameReady(const platform::Notification &)
{
    updateBackgroundMap(false);
    setNeedsDisplay();
}

// ---- Developer diagnostic ----

void GeoBackgroundView::dbg_loadMapViewTilesForVisibleGeoRect()
{
    const GeoRect geoBounds = visibleGeoRect();
    // The same converted level is used for the centre and for each tile below, so the logged tile
    // coordinates can be compared.
    const long tileZoom = GeoGrid::inverseZoomLevel(_zoomLevel);
    const CGPoint centerTile = GeoGrid::tileCoordinateForLocation(HVGeoRectGetCenter(geoBounds), tileZoom, true);
    HVTrace(QStringLiteral("%1 tile %2,%3")
                .arg(HVStringFromGeoRect(geoBounds))
                .arg(centerTile.x, 0, 'f', 0)
                .arg(centerTile.y, 0, 'f', 0));
    if (!HVIsGeoPointContainedInGeoRect(this->centerGeoPoint(), geoBounds))
        hvdebug::fail(HV_CHECK_SITE(true), "#ensure failed for HVIsGeoPointContainedInGeoRect(self.centerGeoPoint, geoBounds)");
    // This is a real request that can queue downloads, but the result goes into no layer, so the
    // tiles on the map do not change.
    const ImageLayer images = imagesForSource(MRMapBestAvailableQuality, _zoomLevel, true);
    if (!images)
        return;
    for (const GeoImagePtr &image : *images) {
        const GeoRect imageGeoBounds = image->geoBounds();
        const CGPoint tile = GeoGrid::tileCoordinateForLocation(HVGeoRectGetCenter(imageGeoBounds), tileZoom, true);
        HVTrace(QStringLiteral("%1 tile %2,%3")
                    .arg(HVStringFromGeoRect(imageGeoBounds))
                    .arg(tile.x, 0, 'f', 0)
                    .arg(tile.y, 0, 'f', 0));
        HVAssert(HVGeoRectIntersectsGeoRect(geoBounds, imageGeoBounds));
    }
}
