/*
 * Turns map rectangles into tile paths, fetches a tile through the overlay when it is first asked
 * for and paints the decoded image. canDrawMapRect starts the load and answers false until the
 * image is there; the answer stores the image and requests a redraw, after which drawMapRect finds
 * it. Answers may come on any thread, so the tile map and the generation counter are touched only
 * under _tilesMutex.
 */
#include "Platform/MapKit/TileOverlayRenderer.h"

#include <QPainter>

#include <cmath>

namespace platform {

TileOverlayRenderer::TileOverlayRenderer(TileOverlayPtr overlay)
    : OverlayRenderer(std::move(overlay))
{
}

// With 256 x 256 tiles, an origin x of 3072 at zoomScale 0.25 gives x = 3072 * 0.25 / 256 = 3 and
// z = -2 + 20 = 18. mapRectForPath goes back: tiles 256 / 0.25 = 1024 wide, column 3 starting at
// 3072.
TileOverlayPath TileOverlayRenderer::pathForMapRect(const MapRect &mapRect, double zoomScale) const
{
    const QSize tileSize = tileOverlay() ? tileOverlay()->tileSize() : QSize(256, 256);
    const double w = tileSize.width();
    const double h = tileSize.height();
    TileOverlayPath path;
    path.x = std::int64_t(std::round(mapRect.origin.x * zoomScale / w));
    path.y = std::int64_t(std::round(mapRect.origin.y * zoomScale / (256 * h / w)));
    path.z = std::int64_t(std::round(std::log2(zoomScale))) + 20;
    path.contentScaleFactor = contentScaleFactor();
    return path;
}

MapRect TileOverlayRenderer::mapRectForPath(const TileOverlayPath &path) const
{
    const QSize tileSize = tileOverlay() ? tileOverlay()->tileSize() : QSize(256, 256);
    const double s = std::exp2(double(path.z - 20));
    const double w = tileSize.width() / s;
    const double h = (256.0 * tileSize.height() / tileSize.width()) / s;
    return {{double(path.x) * w, double(path.y) * h}, {w, h}};
}

bool TileOverlayRenderer::canDrawMapRect(const MapRect &mapRect, double zoomScale)
{
    TileOverlay *overlay = tileOverlay();
    if (!overlay)
        return false;
    const TileOverlayPath path = pathForMapRect(mapRect, zoomScale);
    if (path.z < overlay->minimumZ() || path.z > overlay->maximumZ())
        return false;
    const Key key{path.x, path.y, path.z};
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(_tilesMutex);
        Entry &entry = _tiles[key];
        if (!entry.image.isNull() || entry.failed)
            return !entry.image.isNull();
        if (entry.loading)
            return false;
        // Set before the lock is released, so that a second call for the same tile starts no
        // second load.
        entry.loading = true;
        generation = _generation;
    }
    // The overlay outlives the load: the map view keeps it while it shows it, and a late answer
    // for a renderer that is gone finds nobody.
    std::weak_ptr<OverlayRenderer> weakSelf = weak_from_this();
    // Called without the lock: the result may arrive on this thread before the call returns, and
    // it takes the same mutex.
    overlay->loadTileAtPath(path, [weakSelf, key, generation, mapRect, zoomScale](const QByteArray &data,
                                                                                  const Error &error) {
        auto self = std::static_pointer_cast<TileOverlayRenderer>(weakSelf.lock());
        if (!self)
            return;
        QImage image;
        if (!error)
            image.loadFromData(data);
        {
            std::lock_guard lock(self->_tilesMutex);
            if (generation != self->_generation)
                return;
            Entry &entry = self->_tiles[key];
            entry.loading = false;
            // An error or undecodable data leaves the image null; the tile then counts as failed
            // and is not requested again until reloadData.
            entry.failed = image.isNull();
            entry.image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        }
        self->setNeedsDisplayInMapRect(mapRect, zoomScale);
    });
    return false;
}

void TileOverlayRenderer::drawMapRect(const MapRect &mapRect, double zoomScale, QPainter &context)
{
    const TileOverlayPath path = pathForMapRect(mapRect, zoomScale);
    QImage image;
    {
        std::lock_guard lock(_tilesMutex);
        const auto found = _tiles.find(Key{path.x, path.y, path.z});
        if (found == _tiles.end())
            return;
        image = found->second.image;
    }
    if (!image.isNull())
        context.drawImage(rectForMapRect(mapRect), image);
}

void TileOverlayRenderer::reloadData()
{
    {
        std::lock_guard lock(_tilesMutex);
        _tiles.clear();
        // Raised together with the clearing: a load begun under generation 0 that answers under 1
        // is dropped instead of refilling the map.
        ++_generation;
    }
    setNeedsDisplay();
}

} // namespace platform
