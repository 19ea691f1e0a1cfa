#include "GeoSourceBaseMapRenderer.h"

#include "AbstractGeoSource.h"
#include "MapBoxSatGeoSource.h"
#include "OSMRoadsGeoSource.h"
#include "OpenStreetMapGeoSource.h"

#include "Platform/MapKit/MapSnapshotter.h"

#include <QFile>
#include <QHash>
#include <QImage>
#include <QPainter>

#include <atomic>
#include <cmath>
#include <memory>
#include <utility>

namespace GeoSourceBaseMapRendererPrivate {

// Map points beyond which a rectangle is no map area: 4096 worlds either side of the origin,
// far more than any snapshot shows, and small enough that tile numbers stay exact integers.
constexpr double MaximumMapCoordinate = 4096 * platform::MapWorldWidth;

platform::Error makeError(qint64 code, const QString &description, QVariantMap userInfo = {})
{
    userInfo.insert(platform::Error::LocalizedDescriptionKey, description);
    return platform::Error(platform::MapSnapshotter::ErrorDomain, code, std::move(userInfo));
}

QString tileName(const GeoTreeReference &reference)
{
    return QStringLiteral("%1/%2/%3")
        .arg(reference.indexCoordinate.z)
        .arg(reference.indexCoordinate.x)
        .arg(reference.indexCoordinate.y);
}

QString sourceName(const GeoTreeReference &reference)
{
    const auto *source = dynamic_cast<const AbstractGeoSource *>(reference.type_uu);
    return source ? source->identifier() : QStringLiteral("(no source)");
}

// The error of a render that a tile stopped: it names the tile and its source, and carries the
// tile's own error, when there is one, as the underlying error.
platform::Error tileError(const GeoTreeReference &reference, const QString &what, const platform::Error &underlying)
{
    QVariantMap userInfo{{QStringLiteral("geoSource"), sourceName(reference)},
                         {QStringLiteral("geoTreeReference"), tileName(reference)}};
    if (underlying)
        userInfo.insert(platform::Error::UnderlyingErrorKey, underlying.toVariant());
    return makeError(platform::MapSnapshotter::ErrorServerFailure,
                     QStringLiteral("The map tile %1 of %2 %3.").arg(tileName(reference), sourceName(reference), what),
                     std::move(userInfo));
}

struct Tile
{
    GeoSourceBaseMapRenderer::TilePlacement placement;
    QByteArray data;
    QUrl fileURL;
    bool answered = false;
};

struct Layer
{
    AbstractGeoSource *source = nullptr;
    std::vector<Tile> tiles;
};

// One render in flight. Its tiles' answers are kept on the renderer's queue only; `finished`
// is also read by the thread that asks for the tiles, so that a failure stops the asking.
struct Render
{
    platform::BaseMapRenderRequest request;
    platform::BaseMapRenderer::Completion completion;
    std::vector<Layer> layers;
    std::size_t pending = 0;
    std::atomic<bool> finished{false};
};

// The tile's image: from the data the loader handed over, else from its disk-cache file.
QImage tileImage(const Tile &tile)
{
    if (!tile.data.isEmpty())
        return QImage::fromData(tile.data);
    if (tile.fileURL.isLocalFile()) {
        QFile file(tile.fileURL.toLocalFile());
        if (file.open(QIODevice::ReadOnly))
            return QImage::fromData(file.readAll());
    }
    return {};
}

// Draws every layer's tiles into an image of the request's size and answers it, or the error
// of the first tile that does not decode.
void drawAndComplete(const std::shared_ptr<Render> &render)
{
    QImage image(render->request.pixelSize, QImage::Format_ARGB32_Premultiplied);
    // Beyond the world's north and south edges nothing is drawn.
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        for (const Layer &layer : render->layers) {
            painter.setOpacity(layer.source->alpha());
            for (const Tile &tile : layer.tiles) {
                const QImage decoded = tileImage(tile);
                if (decoded.isNull()) {
                    painter.end();
                    render->completion(QImage(),
                                       tileError(tile.placement.reference, QStringLiteral("could not be decoded"), {}));
                    return;
                }
                for (const QRect &target : tile.placement.targets)
                    painter.drawImage(QRectF(target), decoded, QRectF(decoded.rect()));
            }
        }
    }
    render->completion(image, platform::Error());
}

} // namespace GeoSourceBaseMapRendererPrivate

GeoSourceBaseMapRenderer::GeoSourceBaseMapRenderer()
    : GeoSourceBaseMapRenderer([](const GeoTreeReference &reference, const TBDispatchQueuePtr &completionQueue,
                                  TileCompletionHandler completionHandler) {
        GeoSourceManager::sharedInstance()->loadTileForReference(reference, completionQueue,
                                                                 std::move(completionHandler));
    })
{
}

GeoSourceBaseMapRenderer::GeoSourceBaseMapRenderer(TileLoader tileLoader)
    : _tileLoader(std::move(tileLoader))
    , _dispatchQueue(TBDispatchQueue::serialDispatchQueueWithLabel(QStringLiteral("GeoSourceBaseMapRenderer.private")))
{
}

QList<AbstractGeoSource *> GeoSourceBaseMapRenderer::geoSourcesForMapType(platform::MapType mapType)
{
    switch (mapType) {
    case platform::MapType::Satellite:
    case platform::MapType::SatelliteFlyover:
        return {MapBoxSatGeoSource::sharedGeoSource()};
    case platform::MapType::Hybrid:
    case platform::MapType::HybridFlyover:
        return {MapBoxSatGeoSource::sharedGeoSource(), OSMRoadsGeoSource::sharedGeoSource()};
    case platform::MapType::Standard:
    case platform::MapType::MutedStandard:
        break;
    }
    return {OpenStreetMapGeoSource::sharedGeoSource()};
}

std::uint64_t GeoSourceBaseMapRenderer::zoomLevelForRequest(const platform::BaseMapRenderRequest &request,
                                                            const AbstractGeoSource *geoSource)
{
    // A tile of zoom z is 2^(28 - z) map points and 256 = 2^8 pixels wide, so it is drawn at its
    // own size when the image shows 2^(z - 20) pixels per map point.
    const double horizontal = request.pixelSize.width() / request.mapRect.size.width;
    const double vertical = request.pixelSize.height() / request.mapRect.size.height;
    const double scale = std::max(horizontal, vertical);
    double zoom = std::isfinite(scale) && scale > 0 ? std::floor(20 + std::log2(scale) + 0.5) : 0;
    const double lowest = double(std::min<std::uint64_t>(geoSource->minZoomLevel(), platform::MapTileMaxZoom));
    const double highest = double(std::min<std::uint64_t>(geoSource->maxZoomLevel(), platform::MapTileMaxZoom));
    zoom = std::min(std::max(zoom, lowest), std::max(lowest, highest));
    return std::uint64_t(zoom);
}

bool GeoSourceBaseMapRenderer::tilePlacementsForRequest(const platform::BaseMapRenderRequest &request,
                                                        AbstractGeoSource *geoSource, std::uint64_t zoomLevel,
                                                        std::vector<TilePlacement> &placements, platform::Error *error)
{
    using namespace GeoSourceBaseMapRendererPrivate;
    placements.clear();
    const platform::MapRect &rect = request.mapRect;
    const auto usable = [](double value) {
        return std::isfinite(value) && std::fabs(value) <= MaximumMapCoordinate;
    };
    if (request.pixelSize.width() < 1 || request.pixelSize.height() < 1 || !usable(rect.minX())
        || !usable(rect.maxX()) || !usable(rect.minY()) || !usable(rect.maxY()) || !(rect.size.width > 0)
        || !(rect.size.height > 0) || zoomLevel > std::uint64_t(platform::MapTileMaxZoom))
        return platform::setError(error, makeError(platform::MapSnapshotter::ErrorUnknown,
                                                   QStringLiteral("The base map request describes no map area.")));

    const std::int64_t tileCount = std::int64_t(1) << zoomLevel;
    const double tileWidth = platform::MapWorldWidth / double(tileCount);
    // A tile holds its west and north edges, not its east and south ones.
    const double firstColumn = std::floor(rect.minX() / tileWidth);
    const double lastColumn = std::max(firstColumn, std::ceil(rect.maxX() / tileWidth) - 1);
    const double firstRow = std::max(0.0, std::floor(rect.minY() / tileWidth));
    const double lastRow = std::min(double(tileCount - 1), std::ceil(rect.maxY() / tileWidth) - 1);
    if (lastRow < firstRow)
        return true;
    const double count = (lastColumn - firstColumn + 1) * (lastRow - firstRow + 1);
    if (count > double(MaximumTileCount))
        return platform::setError(
            error, makeError(platform::MapSnapshotter::ErrorUnknown,
                             QStringLiteral("The base map request would take %1 tiles of %2 at zoom %3.")
                                 .arg(count, 0, 'f', 0)
                                 .arg(geoSource->identifier())
                                 .arg(zoomLevel)));

    // Tile edges go to whole pixels through one function, so that neighbours meet without a
    // seam or an overlap.
    const double horizontal = request.pixelSize.width() / rect.size.width;
    const double vertical = request.pixelSize.height() / rect.size.height;
    const auto pixelX = [&](double mapX) { return int(std::lround((mapX - rect.minX()) * horizontal)); };
    const auto pixelY = [&](double mapY) { return int(std::lround((mapY - rect.minY()) * vertical)); };

    QHash<GeoTreeReference, std::size_t> indexes;
    for (auto row = std::int64_t(firstRow); row <= std::int64_t(lastRow); ++row) {
        const int top = pixelY(double(row) * tileWidth);
        const int bottom = pixelY(double(row + 1) * tileWidth);
        for (auto column = std::int64_t(firstColumn); column <= std::int64_t(lastColumn); ++column) {
            const int left = pixelX(double(column) * tileWidth);
            const int right = pixelX(double(column + 1) * tileWidth);
            if (right <= left || bottom <= top)
                continue;
            // Columns beyond the antimeridian are the world's own columns again.
            const std::int64_t wrapped = ((column % tileCount) + tileCount) % tileCount;
            const GeoTreeReference reference
                = GeoTreeReferenceMake({wrapped, row, zoomLevel}, GeoTreeReferenceNoLayer, geoSource);
            const QRect target(left, top, right - left, bottom - top);
            const auto found = indexes.constFind(reference);
            if (found != indexes.constEnd()) {
                placements[*found].targets.push_back(target);
                continue;
            }
            indexes.insert(reference, placements.size());
            placements.push_back({reference, {target}});
        }
    }
    return true;
}

void GeoSourceBaseMapRenderer::renderMapRect(const platform::BaseMapRenderRequest &request, Completion completion)
{
    using namespace GeoSourceBaseMapRendererPrivate;
    auto render = std::make_shared<Render>();
    render->request = request;
    render->completion = std::move(completion);

    std::size_t total = 0;
    for (AbstractGeoSource *source : geoSourcesForMapType(request.mapType)) {
        Layer layer;
        layer.source = source;
        std::vector<TilePlacement> placements;
        platform::Error error;
        if (!tilePlacementsForRequest(request, source, zoomLevelForRequest(request, source), placements, &error)) {
            render->completion(QImage(), error);
            return;
        }
        for (TilePlacement &placement : placements)
            layer.tiles.push_back({std::move(placement), {}, {}, false});
        total += layer.tiles.size();
        render->layers.push_back(std::move(layer));
    }
    render->pending = total;
    if (total == 0) {
        drawAndComplete(render);
        return;
    }

    const TBDispatchQueuePtr queue = _dispatchQueue;
    for (std::size_t layerIndex = 0; layerIndex < render->layers.size(); ++layerIndex) {
        for (std::size_t tileIndex = 0; tileIndex < render->layers[layerIndex].tiles.size(); ++tileIndex) {
            // Once a tile failed, the render has answered: the others are not needed.
            if (render->finished.load())
                return;
            const GeoTreeReference reference = render->layers[layerIndex].tiles[tileIndex].placement.reference;
            auto handler = [render, queue, layerIndex, tileIndex](const QByteArray &data, const QUrl &fileURL,
                                                                   const platform::Error &error, std::uint64_t) {
                // A loader that answers on another queue than the one it was given still has its
                // answers counted on the renderer's queue only; synchronously, so that a failure
                // it answers at once stops the asking for the remaining tiles.
                queue->synchronouslyDispatchBlock([render, queue, layerIndex, tileIndex, data, fileURL, error] {
                    Tile &tile = render->layers[layerIndex].tiles[tileIndex];
                    if (render->finished.load() || tile.answered)
                        return;
                    tile.answered = true;
                    const bool hasFile = fileURL.isLocalFile() && QFile::exists(fileURL.toLocalFile());
                    if (error || (data.isEmpty() && !hasFile)) {
                        render->finished.store(true);
                        render->completion(QImage(), tileError(tile.placement.reference,
                                                               QStringLiteral("could not be loaded"), error));
                        return;
                    }
                    tile.data = data;
                    tile.fileURL = fileURL;
                    if (--render->pending > 0)
                        return;
                    render->finished.store(true);
                    // Decoding and drawing take long for a large image: away from the queue on
                    // which every render's tiles arrive.
                    TBDispatchQueue::globalDefaultPriorityQueue()->asynchronouslyDispatchBlock(
                        [render] { drawAndComplete(render); });
                });
            };
            if (_tileLoader)
                _tileLoader(reference, queue, std::move(handler));
            else
                handler({}, {},
                        makeError(platform::MapSnapshotter::ErrorServerFailure,
                                  QStringLiteral("No tile loader is configured.")),
                        0);
        }
    }
}
