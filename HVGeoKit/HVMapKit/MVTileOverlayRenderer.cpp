/*
 * Turns map rectangles into tile paths and paints the matching composition image, or asks the
 * overlay to load the tile and repaints later. canDrawMapRect and drawMapRect both go through
 * drawingPathForPath, so the tile looked up for painting is the one that was loaded. Loading
 * starts in canDrawMapRect; drawMapRect paints what is there and otherwise returns. Repaint
 * requests from load callbacks pass through the overlay's queue.
 */
#include "MVTileOverlayRenderer.h"

#include "HVDebug.h"

#include <QPainter>

#include <cmath>

namespace {

platform::TileOverlayPtr tileOverlayOf(const platform::OverlayPtr &overlay)
{
    auto tileOverlay = std::dynamic_pointer_cast<MVTileOverlay>(overlay);
    if (!tileOverlay)
        HVDebugBreak(QStringLiteral("%1 is not of class %2").arg(QStringLiteral("overlay"), QStringLiteral("MVTileOverlay.class")));
    if (tileOverlay)
        return tileOverlay;
    return std::dynamic_pointer_cast<platform::TileOverlay>(overlay);
}

} // namespace

MVTileOverlayRenderer::MVTileOverlayRenderer(const platform::OverlayPtr &overlay)
    : platform::TileOverlayRenderer(tileOverlayOf(overlay))
{
}

MVTileOverlay *MVTileOverlayRenderer::tileOverlay() const
{
    return dynamic_cast<MVTileOverlay *>(overlay().get());
}

std::shared_ptr<MVTileOverlay> MVTileOverlayRenderer::tileOverlayPointer() const
{
    return std::dynamic_pointer_cast<MVTileOverlay>(overlay());
}

// With scale factor 2, column 5, row 2, level 3 becomes column 2, row 1, level 2. Integer division
// maps four neighbouring paths to one tile, and drawMapRect recovers the quarter from the parity
// of the original column and row.
platform::TileOverlayPath MVTileOverlayRenderer::drawingPathForPath(const platform::TileOverlayPath &path)
{
    MVTileOverlay *overlay = tileOverlay();
    if (overlay && path.contentScaleFactor == 2.0 && overlay->canRenderInHIDPIForPath(path))
        return {path.x / 2, path.y / 2, path.z - 1, path.contentScaleFactor};
    return path;
}

bool MVTileOverlayRenderer::canDrawMapRect(const platform::MapRect &mapRect, double zoomScale)
{
    const std::shared_ptr<MVTileOverlay> overlay = tileOverlayPointer();
    if (!overlay)
        return false;
    const platform::TileOverlayPath path = pathForMapRect(mapRect, zoomScale);
    const platform::TileOverlayPath drawingPath = drawingPathForPath(path);
    if (!MVTileCache::isValidTilePath(drawingPath))
        return false;
    // Looked up without creating, so a missing tile falls through to the load below. A tile that
    // exists but has nothing to compose yet starts no second load here.
    if (const MVTilePtr tile = overlay->tileForPath(drawingPath, false)) {
        if (tile->mayRenderCompositionImage())
            return true;
        // The answer may be true with no image at hand; drawMapRect copes by returning before it
        // paints.
        return overlay->isSystemMapTypeForPath(path);
    }
    // The load may outlive the renderer, so the block holds it weakly and drops the redraw once it
    // is gone.
    std::weak_ptr<platform::OverlayRenderer> weakSelf = weak_from_this();
    overlay->loadTileAtPath(drawingPath, [weakSelf, mapRect, zoomScale](const MVTilePtr &tile, const platform::Error &error) {
        if (!tile || error)
            return;
        if (auto self = std::static_pointer_cast<MVTileOverlayRenderer>(weakSelf.lock()))
            self->scheduleNeedsDisplayInMapRect(mapRect, zoomScale);
    });
    return overlay->isSystemMapTypeForPath(path);
}

void MVTileOverlayRenderer::drawMapRect(const platform::MapRect &mapRect, double zoomScale, QPainter &context)
{
    const std::shared_ptr<MVTileOverlay> overlay = tileOverlayPointer();
    if (!overlay)
        return;
    const platform::TileOverlayPath path = pathForMapRect(mapRect, zoomScale);
    const platform::TileOverlayPath drawingPath = drawingPathForPath(path);
    const MVTilePtr tile = overlay->tileForPath(drawingPath, false);
    if (!tile)
        return;
    QImage image = tile->renderCompositionImageAllowCaching(true);
    if (image.isNull())
        return;
    if (drawingPath != path) {
        // The quarter of the lower level's tile that covers the requested one: the right half for
        // an odd column, the lower half for an odd row (rows count from the north).
        const int half = image.width() / 2;
        // For column 5, row 2 and a 256 by 256 image, the cut starts at (128, 0): the upper right
        // quarter, 128 pixels square, which drawImage stretches over the whole rectangle.
        const int column = (path.x % 2) ? half : 0;
        const int row = (path.y % 2) ? image.height() / 2 : 0;
        image = image.copy(column, row, half, image.height() / 2);
    }
    context.drawImage(rectForMapRect(mapRect), image);
}

void MVTileOverlayRenderer::reloadData()
{
    setNeedsDisplay();
}

void MVTileOverlayRenderer::reloadDataForPath(const platform::TileOverlayPath &path)
{
    const QSize tileSize = tileOverlay() ? tileOverlay()->tileSize() : QSize(256, 256);
    // The scale is 1 at level 20 and halves with each level below. At level 18 it is 0.25, so a
    // 256 by 256 tile spans 1024 map units and column 3 starts at 3072.
    const double s = std::exp2(double(path.z - 20));
    const double w = tileSize.width();
    const double h = 256.0 * tileSize.height() / tileSize.width();
    const platform::MapRect mapRect{{double(path.x) * w / s, double(path.y) * h / s}, {w / s, h / s}};
    scheduleNeedsDisplayInMapRect(mapRect, s);
}

void MVTileOverlayRenderer::scheduleNeedsDisplayInMapRect(const platform::MapRect &mapRect, double zoomScale)
{
    MVTileOverlay *overlay = tileOverlay();
    if (!overlay) {
        setNeedsDisplayInMapRect(mapRect, zoomScale);
        return;
    }
    std::weak_ptr<platform::OverlayRenderer> weakSelf = weak_from_this();
    auto schedule = [weakSelf, mapRect, zoomScale] {
        if (auto self = weakSelf.lock())
            self->setNeedsDisplayInMapRect(mapRect, zoomScale);
    };
    // Load callbacks already run on this queue and mark the rectangle at once; calls from
    // elsewhere are queued and return without waiting.
    if (overlay->dispatchQueue()->isCurrentDispatchQueue())
        schedule();
    else
        overlay->dispatchQueue()->asynchronouslyDispatchBlock(schedule);
}
