#pragma once

#include "MVTileLayer.h"
#include "TBDispatchQueue.h"

#include "Platform/Foundation/Object.h"

#include <QImage>
#include <QSet>
#include <QSizeF>

#include <array>
#include <atomic>
#include <functional>
#include <memory>

// One map tile of the layered tile overlay: up to eleven layers, one per slot, composed in slot
// order (slot 0 at the bottom) into the composition image, and the time it was last used. All
// tiles and their layers share one serial queue, "MVTile.private"; public operations run on it
// (at once when called there).
class MVTile : public platform::Object
{
public:
    static constexpr int LayerCount = 11;
    // Seconds after the last touch when a tile counts as no longer looked at.
    static constexpr double OutdatedInterval = 20;

    static const TBDispatchQueuePtr &tilesDispatchQueue();

    MVTile(QSizeF tileSize, double contentScaleFactor);

    const TBDispatchQueuePtr &dispatchQueue() const { return _dispatchQueue; }
    QSizeF tileSize() const { return _tileSize; }
    double contentScaleFactor() const { return _contentScaleFactor; }

    // Puts a layer of the data into the slot (replacing what was there) and drops the
    // composition; empty data changes nothing.
    void appendData(const QByteArray &data, const QUrl &cacheURL, std::uint64_t layerIndex, AbstractGeoSource *geoSource);
    // Empties the filled slots that are not wanted and answers the wanted slots that are empty.
    QSet<std::uint64_t> layersNeedingLoadingForRequestesLayers(const QSet<std::uint64_t> &requestedLayers);
    bool mayRenderCompositionImage();
    // A new composition; kept when caching is allowed; null for a disposed tile or no images.
    QImage renderCompositionImageAllowCaching(bool allowCaching);
    // Later, on the queue: composes when nothing is held, then calls the handler there.
    void renderCompositionImageWithCompletionHandler(std::function<void()> completionHandler);
    bool hasRenderedCompositionImage();
    QImage compositionImage();
    void touch();
    bool lastAccesIsOutdated() const;
    double lastAccess() const { return _lastAccess.load(); }
    void purge();
    void dispose();
    bool isDisposed();
    // The layer in the slot, or null (for tests and descriptions).
    MVTileLayerPtr layerAtIndex(std::uint64_t layerIndex);
    QString description() const override;

private:
    static double now();
    QImage p_renderCompositionImage();

    TBDispatchQueuePtr _dispatchQueue;
    std::array<MVTileLayerPtr, LayerCount> _tileLayerData;
    QSizeF _tileSize;
    double _contentScaleFactor = 1;
    QImage _compositionImage;
    std::atomic<double> _lastAccess{0};
    bool _isDisposed = false;
};

using MVTilePtr = std::shared_ptr<MVTile>;
