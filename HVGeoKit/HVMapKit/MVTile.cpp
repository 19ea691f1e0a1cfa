/*
 * Collects the encoded layers of one map tile in numbered slots and paints them into a single
 * image. Data enters through appendData, each layer decodes itself when p_renderCompositionImage
 * asks for its image, and the result may be held until a slot changes or the tile is purged or
 * disposed. The slots, the composition and the disposed flag are used on the shared tile queue,
 * while the access time is atomic and needs no queue. Methods may call one another there, because
 * a synchronous dispatch from the queue itself runs at once.
 */
#include "MVTile.h"

#include "HVDebug.h"

#include "Platform/Foundation/Clock.h"

#include <QPainter>

const TBDispatchQueuePtr &MVTile::tilesDispatchQueue()
{
    static const TBDispatchQueuePtr queue = TBDispatchQueue::serialDispatchQueueWithLabel(QStringLiteral("MVTile.private"));
    return queue;
}

double MVTile::now()
{
    // Monotonic time in seconds, so a change of the wall clock neither ages a tile nor keeps it
    // young.
    return double(platform::Clock::current().monotonicNanoseconds()) / 1e9;
}

MVTile::MVTile(QSizeF tileSize, double contentScaleFactor)
    : _dispatchQueue(tilesDispatchQueue())
    , _tileSize(tileSize)
    , _contentScaleFactor(contentScaleFactor)
    , _lastAccess(now())
{
}

void MVTile::appendData(const QByteArray &data, const QUrl &cacheURL, std::uint64_t layerIndex,
                        AbstractGeoSource *geoSource)
{
    if (data.isEmpty())
        return;
    // Slots 0 to 10 exist; a larger index would write past the array.
    if (!HVEnsureLess(layerIndex, LayerCount))
        return;
    _dispatchQueue->synchronouslyDispatchBlock([&] {
        _tileLayerData[layerIndex] = std::make_shared<MVTileLayer>(_dispatchQueue, geoSource, data, cacheURL);
        // The held composition still shows the old content of the slot, so it goes in the same
        // block as the change.
        _compositionImage = QImage();
    });
}

// Changes the tile as well as answering. With slots 0 and 6 filled and {0, 7} requested, slot 6 is
// emptied, the composition is dropped and {7} is returned. A purged layer still fills its slot and
// is not reported, and an index of 11 or more is always reported because it has no slot.
QSet<std::uint64_t> MVTile::layersNeedingLoadingForRequestesLayers(const QSet<std::uint64_t> &requestedLayers)
{
    QSet<std::uint64_t> missing;
    _dispatchQueue->synchronouslyDispatchBlock([&] {
        for (std::uint64_t index = 0; index < LayerCount; ++index) {
            if (_tileLayerData[index] && !requestedLayers.contains(index)) {
                _tileLayerData[index].reset();
                _compositionImage = QImage();
            }
        }
        for (std::uint64_t index : requestedLayers) {
            if (index >= LayerCount || !_tileLayerData[index])
                missing.insert(index);
        }
    });
    return missing;
}

// True means there is something to try, not that an image will come out: a layer with a cache URL
// counts before its file has been read.
bool MVTile::mayRenderCompositionImage()
{
    bool result = false;
    _dispatchQueue->synchronouslyDispatchBlock([&] {
        if (!_compositionImage.isNull()) {
            result = true;
            return;
        }
        for (const MVTileLayerPtr &layer : _tileLayerData) {
            if (layer && layer->hasImageData()) {
                result = true;
                return;
            }
        }
    });
    return result;
}

QImage MVTile::p_renderCompositionImage()
{
    // The slots are walked here without a dispatch, so the caller must already be on the queue.
    if (!_dispatchQueue->isCurrentDispatchQueue())
        HVDebugBreak(QStringLiteral("#ensure failed for %1").arg(QStringLiteral("_dispatchQueue.isCurrentDispatchQueue")));
    QList<QImage> images;
    for (const MVTileLayerPtr &layer : _tileLayerData) {
        if (!layer)
            continue;
        if (layer->isDisposed())
            HVDebugBreak(QStringLiteral("#ensure failed for %1").arg(QStringLiteral("!(layer.isDisposed)")));
        QImage image = layer->image();
        if (!image.isNull())
            images.append(image);
    }
    if (images.isEmpty())
        return {};
    // Points become pixels here: 256 x 256 at scale 2 gives 512 x 512. Layer images of another
    // size are stretched to fill that whole area.
    const QSize pixels(qRound(_tileSize.width() * _contentScaleFactor), qRound(_tileSize.height() * _contentScaleFactor));
    QImage composition(pixels, QImage::Format_ARGB32_Premultiplied);
    composition.fill(Qt::transparent);
    QPainter painter(&composition);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    for (const QImage &image : std::as_const(images))
        painter.drawImage(QRect(QPoint(0, 0), pixels), image);
    painter.end();
    return composition;
}

QImage MVTile::renderCompositionImageAllowCaching(bool allowCaching)
{
    QImage result;
    _dispatchQueue->synchronouslyDispatchBlock([&] {
        if (_isDisposed)
            return;
        if (!mayRenderCompositionImage())
            HVDebugBreak(QStringLiteral("#ensure failed for %1").arg(QStringLiteral("self.mayRenderCompositionImage")));
        // Composes afresh even when an image is held. Without caching the held one stays as it
        // was; with caching a null result replaces it, which reads as nothing rendered.
        result = p_renderCompositionImage();
        if (allowCaching)
            _compositionImage = result;
    });
    return result;
}

void MVTile::renderCompositionImageWithCompletionHandler(std::function<void()> completionHandler)
{
    // A weak reference, so a waiting block does not keep the tile alive. If the tile is gone or
    // disposed by then, the handler is not called.
    std::weak_ptr<platform::Object> weakSelf = weak_from_this();
    _dispatchQueue->asynchronouslyDispatchBlock([weakSelf, completionHandler = std::move(completionHandler)] {
        auto self = std::static_pointer_cast<MVTile>(weakSelf.lock());
        if (!self || self->_isDisposed)
            return;
        if (self->_compositionImage.isNull())
            self->_compositionImage = self->p_renderCompositionImage();
        // Called even when the composition came out null, so the handler has to check for an image
        // itself.
        if (completionHandler)
            completionHandler();
    });
}

bool MVTile::hasRenderedCompositionImage()
{
    return _dispatchQueue->synchronouslyRead([&] { return !_compositionImage.isNull(); });
}

QImage MVTile::compositionImage()
{
    return _dispatchQueue->synchronouslyRead([&] { return _compositionImage; });
}

void MVTile::touch()
{
    _lastAccess.store(now());
}

bool MVTile::lastAccesIsOutdated() const
{
    // The limit itself is not yet outdated: a tile touched at 100 s turns outdated just after 120
    // s.
    return now() - _lastAccess.load() > OutdatedInterval;
}

// Frees image memory but leaves the slots filled, so a layer with a cache file can decode again
// without being loaded anew.
void MVTile::purge()
{
    _dispatchQueue->synchronouslyDispatchBlock([&] {
        _compositionImage = QImage();
        for (const MVTileLayerPtr &layer : _tileLayerData) {
            if (layer)
                layer->purge();
        }
    });
}

void MVTile::dispose()
{
    _dispatchQueue->synchronouslyDispatchBlock([&] {
        _compositionImage = QImage();
        for (MVTileLayerPtr &layer : _tileLayerData) {
            if (layer)
                layer->dispose();
            layer.reset();
        }
        _isDisposed = true;
    });
}

bool MVTile::isDisposed()
{
    return _dispatchQueue->synchronouslyRead([&] { return _isDisposed; });
}

MVTileLayerPtr MVTile::layerAtIndex(std::uint64_t layerIndex)
{
    if (layerIndex >= LayerCount)
        return nullptr;
    return _dispatchQueue->synchronouslyRead([&] { return _tileLayerData[layerIndex]; });
}

QString MVTile::description() const
{
    QString text = platform::Object::description();
    _dispatchQueue->synchronouslyDispatchBlock([&] {
        if (_isDisposed)
            text += QStringLiteral(" D");
        if (!_compositionImage.isNull())
            text += QStringLiteral(" image: %1").arg(quintptr(_compositionImage.constBits()), 0, 16);
        for (int index = 0; index < LayerCount; ++index) {
            if (_tileLayerData[index])
                text += QStringLiteral("\n        %1:%2").arg(index).arg(_tileLayerData[index]->description());
        }
    });
    return text;
}
