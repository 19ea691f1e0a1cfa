/*
 * Turns one source's encoded tile bytes, or the cached file behind them, into an image adjusted to
 * that source, and does so only when the image is first asked for. The public calls dispatch to
 * the layer's queue, where p_image decodes once and remembers the outcome in _image and _hasImage.
 * Purging clears that outcome together with the bytes, after which the cache file is the only way
 * back to an image.
 */
#include "MVTileLayer.h"

#include "AbstractGeoSource.h"
#include "HVDebug.h"

#include "Platform/Graphics/LuminosityBlend.h"

#include <QFileInfo>
#include <QPainter>

MVTileLayer::MVTileLayer(TBDispatchQueuePtr dispatchQueue, AbstractGeoSource *geoSource, const QByteArray &data,
                         const QUrl &cacheURL)
    : _dispatchQueue(std::move(dispatchQueue))
    , _geoSource(geoSource)
    , _data(data)
    , _cacheURL(cacheURL)
{
    HVEnsureNotNil(_dispatchQueue.get());
    if (!_geoSource)
        HVDebugBreak(QStringLiteral("#ensure failed for %1 != nil").arg(QStringLiteral("geoSource")));
    if (data.isNull())
        HVDebugBreak(QStringLiteral("#ensure failed for %1 != nil").arg(QStringLiteral("data")));
}

QImage MVTileLayer::image()
{
    // Without a queue there is nowhere to run, so the layer answers as if it held nothing.
    if (!_dispatchQueue)
        return {};
    QImage result;
    _dispatchQueue->synchronouslyDispatchBlock([&] { result = p_image(); });
    return result;
}

QImage MVTileLayer::p_image()
{
    if (!_dispatchQueue->isCurrentDispatchQueue())
        HVDebugBreak(QStringLiteral("#ensure failed for %1").arg(QStringLiteral("_dispatchQueue.isCurrentDispatchQueue")));
    // _hasImage means the decoding is settled, not that there is a picture: _image may be null
    // here, and is then returned without another try.
    if (_hasImage)
        return _image;
    QImage decoded;
    // Bytes in memory go first and the file is read only when there are none. So after a failed
    // decode of the bytes, the file is not tried until a purge clears _hasImage.
    if (_data.isEmpty() && !_cacheURL.isEmpty()) {
        decoded.load(_cacheURL.toLocalFile());
        // Leaves _hasImage false, so a file that cannot be read now is tried again on the next
        // call.
        if (decoded.isNull())
            return {};
    } else if (!_data.isEmpty()) {
        decoded.loadFromData(_data);
        // Dropped whether it decoded or not: bytes that gave no image never will.
        _data = QByteArray();
    }
    if (!decoded.isNull()) {
        decoded = decoded.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        if (_geoSource)
            decoded = adjustedImage(decoded, _geoSource->luminosity(), _geoSource->tintColor(), _geoSource->alpha());
    }
    _image = decoded;
    _hasImage = true;
    return _image;
}

// Works in two independent steps, luminosity first, then tint and alpha. With luminosity 1 or
// more, no valid tint and alpha 1, the image comes back unchanged.
QImage MVTileLayer::adjustedImage(const QImage &image, double luminosity, const QColor &tintColor, double alpha)
{
    QImage result = image;
    if (luminosity < 1) {
        // The image's luminosity over white at the amount, cut to the image's shape.
        const double amount = std::clamp(1 - luminosity, 0.0, 1.0);
        // Colours are replaced below while alpha is kept, which needs a format whose colour values
        // are not multiplied by alpha. A luminosity of 0.75 gives an amount of 0.25.
        QImage raster = result.convertToFormat(QImage::Format_ARGB32);
        QImage grey(raster.size(), QImage::Format_ARGB32);
        grey.fill(Qt::white);
        platform::LuminosityBlend::drawImage(grey, raster, amount);
        for (int y = 0; y < raster.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(raster.scanLine(y));
            const auto *blended = reinterpret_cast<const QRgb *>(grey.constScanLine(y));
            for (int x = 0; x < raster.width(); ++x)
                line[x] = qRgba(qRed(blended[x]), qGreen(blended[x]), qBlue(blended[x]), qAlpha(line[x]));
        }
        result = raster.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    if (tintColor.isValid() || alpha != 1.0) {
        QImage tinted(result.size(), QImage::Format_ARGB32_Premultiplied);
        tinted.fill(Qt::transparent);
        QPainter painter(&tinted);
        painter.setOpacity(std::clamp(alpha, 0.0, 1.0));
        painter.drawImage(0, 0, result);
        if (tintColor.isValid()) {
            // SourceAtop colours only where the image has pixels and keeps their alpha. The
            // painter's opacity still applies: with alpha 0.5, an opaque pixel becomes half
            // transparent and an opaque tint covers half of its colour.
            painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
            painter.fillRect(tinted.rect(), tintColor);
        }
        painter.end();
        result = tinted;
    }
    return result;
}

bool MVTileLayer::hasImageData()
{
    if (!_dispatchQueue)
        return false;
    bool result = false;
    // A cache URL alone counts, whether or not its file can be read, so true does not promise that
    // image returns a picture.
    _dispatchQueue->synchronouslyDispatchBlock(
        [&] { result = (_hasImage && !_image.isNull()) || !_data.isEmpty() || !_cacheURL.isEmpty(); });
    return result;
}

void MVTileLayer::purge()
{
    if (!_dispatchQueue)
        return;
    _dispatchQueue->synchronouslyDispatchBlock([&] {
        // Bytes not yet decoded go too; a layer without a cache URL has nothing left to show after
        // this.
        _data = QByteArray();
        _image = QImage();
        _hasImage = false;
    });
}

void MVTileLayer::dispose()
{
    if (!_dispatchQueue)
        return;
    _dispatchQueue->synchronouslyDispatchBlock([&] {
        // Nested on the same queue, so it runs at once and the layer is already empty when the
        // flag is set.
        purge();
        _isDisposed = true;
    });
}

bool MVTileLayer::isDisposed()
{
    if (!_dispatchQueue)
        return _isDisposed;
    bool result = false;
    _dispatchQueue->synchronouslyDispatchBlock([&] { result = _isDisposed; });
    return result;
}

QString MVTileLayer::description() const
{
    QString text = platform::Object::description();
    if (!_data.isNull())
        text += QStringLiteral(" data: %1").arg(_data.size());
    if (_hasImage && !_image.isNull())
        text += QStringLiteral(" image: %1,%2").arg(_image.width()).arg(_image.height());
    if (!_cacheURL.isEmpty())
        text += QStringLiteral(" url: %1").arg(QFileInfo(_cacheURL.path()).fileName());
    return text;
}
