#pragma once

#include "TBDispatchQueue.h"

#include "Platform/Foundation/Object.h"

#include <QByteArray>
#include <QImage>
#include <QUrl>

class AbstractGeoSource;

// One tile source's contribution to a map tile: the encoded image as it arrived, or the file of
// the disk tile cache that holds it, and the decoded image adjusted as the source asks
// (luminosity, tint colour, alpha). The data is dropped once decoded; purge drops the image too,
// and the next use decodes again from the cache file.
//
// Every access runs on the owning tile's queue (MVTile::tilesDispatchQueue), where a nested
// call runs at once.
class MVTileLayer : public platform::Object
{
public:
    MVTileLayer(TBDispatchQueuePtr dispatchQueue, AbstractGeoSource *geoSource, const QByteArray &data, const QUrl &cacheURL);

    const TBDispatchQueuePtr &dispatchQueue() const { return _dispatchQueue; }
    AbstractGeoSource *geoSource() const { return _geoSource; }
    const QUrl &cacheURL() const { return _cacheURL; }

    // The decoded, adjusted image, or a null image.
    QImage image();
    bool hasImageData();
    void purge();
    void dispose();
    bool isDisposed();
    QString description() const override;

    // The source's adjustment of a decoded image: a grey tint of 1 − luminosity below
    // luminosity 1, then the tint colour and alpha. Exposed for the tile's tests.
    static QImage adjustedImage(const QImage &image, double luminosity, const QColor &tintColor, double alpha);

private:
    QImage p_image();

    TBDispatchQueuePtr _dispatchQueue;
    AbstractGeoSource *_geoSource = nullptr;
    QByteArray _data;
    QUrl _cacheURL;
    QImage _image;
    bool _hasImage = false;
    bool _isDisposed = false;
};

using MVTileLayerPtr = std::shared_ptr<MVTileLayer>;
