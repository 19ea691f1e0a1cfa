/*
 * Turns a tile's downloaded bytes into an image and writes it into the tile's request context,
 * which carries the address, the bounds and the result between the pipeline and this loader.
 * Decoding needs the context's bounds and takes the image type from its address. The direct path
 * runs response, data, then finish or failure; _connection marks it as running, and once dispose
 * has cleared it later events are ignored. Unless the load was cancelled, the server is then told
 * through finishTile.
 */
#include "MapViewTile.h"

#include "AbstractMapServer.h"
#include "HVCache.h"
#include "HVDebug.h"
#include "HVDownloadManagerHTTPQueue.h"
#include "HVDownloadRedaction.h"
#include "HVTraceLog.h"
#include "MapTileRequestContext.h"
#include "MapViewTilesServer.h"

#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Net/URLRequest.h"
#include "Platform/Net/URLSession.h"
#include "Platform/Net/URLSessionTask.h"

#include <QMetaType>
#include <QStringList>
#include <QUrl>


namespace MapViewTileFile {

// The session of the direct path: cookies kept for the process, answers on the main queue.
const std::shared_ptr<platform::URLSession> &directSession()
{
    static const std::shared_ptr<platform::URLSession> session =
        platform::URLSession::create(platform::URLSessionConfiguration(), platform::DispatchQueue::main());
    return session;
}

QUrl requestURL(const QVariant &value)
{
    // Only a QUrl or a QString is taken; any other value, such as that of an absent key, gives an
    // empty address.
    if (value.metaType() == QMetaType::fromType<QUrl>())
        return value.toUrl();
    if (value.metaType() == QMetaType::fromType<QString>())
        return QUrl(value.toString());
    return {};
}

} // namespace MapViewTileFile

MapViewTile::MapViewTile(const std::shared_ptr<MapViewTilesServer> &server, const std::shared_ptr<HVCache> &context)
    : _context(context), _server(server)
{
}

MapViewTile::~MapViewTile()
{
    if (_connection)
        _connection->cancel();
    dispose();
    _tileImage.reset();
}

// ---- Properties ----

GeoImagePtr MapViewTile::tileImage() const
{
    // The lock covers the copying of the pointer, not the image behind it, which callers share.
    std::lock_guard lock(_mutex);
    return _tileImage;
}

void MapViewTile::setTileImage(const GeoImagePtr &tileImage)
{
    std::lock_guard lock(_mutex);
    _tileImage = tileImage;
}

std::shared_ptr<HVCache> MapViewTile::context() const
{
    std::lock_guard lock(_mutex);
    return _context;
}

void MapViewTile::setContext(const std::shared_ptr<HVCache> &context)
{
    std::lock_guard lock(_mutex);
    _context = context;
}

std::shared_ptr<MapViewTilesServer> MapViewTile::server() const
{
    std::lock_guard lock(_mutex);
    return _server;
}

void MapViewTile::setServer(const std::shared_ptr<MapViewTilesServer> &server)
{
    std::lock_guard lock(_mutex);
    _server = server;
}

// ---- Decoding ----

long MapViewTile::imageTypeForRequestURL(const QVariant &requestURL)
{
    const QUrl url = MapViewTileFile::requestURL(requestURL);
    // A WMS address may carry its format escaped ("image%2Fpng").
    const QString text = QUrl::fromPercentEncoding(url.toEncoded());
    // The first match wins, so an address with ".png" in it gives 4 even if it names image/jpeg as
    // well. "image%2Fjpeg" has been unescaped by now and gives 3.
    if (text.contains(QLatin1String(".png")))
        return ImageTypePNG;
    if (text.contains(QLatin1String("image/png")))
        return ImageTypePNG;
    if (text.contains(QLatin1String("image/jpeg")))
        return ImageTypeJPEG;
    return ImageTypeUnknown;
}

bool MapViewTile::geoBoundsFromString(const QString &text, GeoRect *geoBounds)
{
    // Empty parts are kept: "1,2,3," splits into four, and the empty last one then fails as a
    // number. "10, 50, 11, 51" gives the corners (10, 50) and (11, 51). The caller's rect is
    // written only after four numbers were read.
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 4)
        return false;
    double numbers[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        numbers[i] = parts.at(i).trimmed().toDouble(&ok);
        if (!ok)
            return false;
    }
    GeoRect rect = HVZeroGeoRect;
    rect.botLeft.lon = numbers[0];
    rect.botLeft.lat = numbers[1];
    rect.topRight.lon = numbers[2];
    rect.topRight.lat = numbers[3];
    *geoBounds = rect;
    return true;
}

void MapViewTile::updateImageWithData(const QByteArray &data)
{
    // Null means that nothing was received. An empty but non-null array goes on, fails to decode
    // and still has the checksum updated.
    if (data.isNull())
        return;
    const std::shared_ptr<HVCache> context = this->context();
    if (!HVEnsureNotNil(context))
        return;
    const QVariant requestURL = context->valueForKey(MapTileRequestContext::RequestURLKey);
    GeoRect geoBounds = HVZeroGeoRect;
    // Servers always write four numbers; a context without them gets no image rather than one
    // drawn in the wrong place.
    const bool hasBounds = geoBoundsFromString(context->valueForKey(MapTileRequestContext::GeoBoundsKey).toString(), &geoBounds);
    GeoImagePtr geoImage;
    if (hasBounds)
        geoImage = GeoImage::geoImageWithData(data, imageTypeForRequestURL(requestURL), geoBounds);
    if (geoImage) {
        geoImage->setCachedData(data);
        setTileImage(geoImage);
        // The image and the checksum change under one lock, so a reader that takes the same lock
        // does not meet a new value with the old checksum.
        context->synchronized([&] {
            context->setValueForKey(QVariant::fromValue(geoImage), MapTileRequestContext::DownloadLoadedImageKey);
            MapTileRequestContext::updateChecksumForContext(*context);
        });
    } else {
        context->synchronized([&] { MapTileRequestContext::updateChecksumForContext(*context); });
    }
}

// ---- Direct path ----

QString MapViewTile::requestAddressText() const
{
    const std::shared_ptr<HVCache> context = this->context();
    if (!context)
        return {};
    // Keys of services may travel in the query: logs show them redacted.
    return HVDownloadRedaction::redactedText(
        MapViewTileFile::requestURL(context->valueForKey(MapTileRequestContext::RequestURLKey)).toString(QUrl::FullyEncoded));
}

void MapViewTile::startLoadingImage()
{
    const std::shared_ptr<HVCache> context = this->context();
    // A second call while a connection is running does nothing.
    if (!HVEnsureNotNil(context) || _connection)
        return;
    const QUrl url = MapViewTileFile::requestURL(context->valueForKey(MapTileRequestContext::RequestURLKey));
    // A context asking for 45 seconds gets 45; one asking for 10, or for nothing, gets the 30 of
    // DirectLoadingTimeout.
    double timeout = DirectLoadingTimeout;
    const double contextTimeout = context->valueForKey(MapTileRequestContext::RequestTimeoutKey).toDouble();
    if (contextTimeout > DirectLoadingTimeout)
        timeout = contextTimeout;

    platform::URLRequest request(url, timeout);
    request.HTTPShouldHandleCookies = true;
    request.setValueForHTTPHeaderField(HVDownloadManagerHTTPQueue::userAgent().toUtf8(), QByteArrayLiteral("user-agent"));
    request.maximumBodyLength = qint64(HVDownloadManagerHTTPQueue::maximumResponseBytes());

    // The platform keeps no shared URL cache (the download manager's disk cache is the tiles'
    // cache), so the direct path always asks the server. The answer comes on the main queue;
    // the loader lives until then.
    const std::shared_ptr<MapViewTile> keptSelf = shared_from_this();
    // The task holds this block, the block holds the loader and the loader holds the task. That
    // ring keeps the loader alive without another owner, and dispose breaks it by resetting
    // _connection.
    std::shared_ptr<platform::URLSessionTask> task = MapViewTileFile::directSession()->dataTask(
        request, [keptSelf](const QByteArray &data, const std::shared_ptr<const platform::HTTPURLResponse> &response,
                            const platform::Error &error) {
            // Locals keep the loader and its connection (which holds this block) alive while the
            // events below end the connection.
            const std::shared_ptr<MapViewTile> loader = keptSelf;
            const std::shared_ptr<platform::URLSessionTask> connection = loader->_connection;
            // A cancelled or ended connection reports nothing.
            if (!connection)
                return;
            if (!error.isNull()) {
                loader->connectionDidFailWithError(error);
                return;
            }
            loader->connectionDidReceiveResponse(response ? *response : platform::HTTPURLResponse());
            // The response handler drops the connection on a 404 and has already finished the
            // tile, so no data may follow.
            if (!loader->_connection)
                return;
            loader->connectionDidReceiveData(data);
            loader->connectionDidFinishLoading();
        });
    // Stored before the task is resumed, because the block takes an empty _connection for a
    // cancelled load.
    _connection = task;
    task->resume();
}

void MapViewTile::cancelLoading()
{
    if (_connection)
        _connection->cancel();
    dispose();
    setServer(nullptr);
}

void MapViewTile::dispose()
{
    _connection.reset();
    _receivedData = QByteArray();
    _receivingData = false;
}

bool MapViewTile::isLoading() const
{
    return _connection != nullptr;
}

void MapViewTile::connectionDidReceiveResponse(const platform::HTTPURLResponse &response)
{
    if (response.statusCode == 404) {
        dispose();
        HVTrace(QStringLiteral("Tile could not be loaded: 404 \n %1").arg(requestAddressText()));
        finishTile();
        return;
    }
    _receivedData = QByteArray();
    // An unknown length is not positive and reserves nothing; the array then grows as data is
    // appended.
    const qint64 expected = response.expectedContentLength();
    _receivedData.reserve(expected > 0 ? qsizetype(expected) : 0);
    _receivingData = true;
}

void MapViewTile::connectionDidReceiveData(const QByteArray &data)
{
    // Data counts only after an accepted response has opened the buffer.
    if (_receivingData)
        _receivedData.append(data);
}

void MapViewTile::connectionDidFailWithError(const platform::Error &error)
{
    HVTrace(QStringLiteral("Tile could not be loaded: %1\n%2").arg(error.description(), requestAddressText()));
    // The server is told first, while the connection is still set, so isLoading stays true until
    // the tile is finished.
    finishTile();
    dispose();
}

void MapViewTile::connectionDidFinishLoading()
{
    const std::shared_ptr<HVCache> context = this->context();
    // A cancelled tile is neither decoded nor reported; only the connection's state is cleared.
    if (context && context->valueForKey(MapTileRequestContext::DownloadCanceledStateKey).toBool()) {
        dispose();
        return;
    }
    platform::systemLog(requestAddressText());
    // A copy: finishing the tile may let the pipeline start this loader's next use.
    const QByteArray data = _receivedData.isNull() ? QByteArray("") : _receivedData;
    // The data is never null here, so an empty answer also gets as far as the checksum update.
    updateImageWithData(data);
    finishTile();
    dispose();
}

void MapViewTile::finishTile()
{
    // Copies are taken under the lock, so a cancelLoading that clears the server meanwhile cannot
    // pull it away during the call.
    const std::shared_ptr<MapViewTilesServer> server = this->server();
    const std::shared_ptr<HVCache> context = this->context();
    if (!server || !context)
        return;
    // The main thread calls directly, since a synchronous dispatch to its own queue would wait for
    // itself for ever.
    if (platform::DispatchQueue::isMainThread())
        server->loadGeoImageDidFinish(context);
    else
        platform::DispatchQueue::main()->sync([&] { server->loadGeoImageDidFinish(context); });
}
