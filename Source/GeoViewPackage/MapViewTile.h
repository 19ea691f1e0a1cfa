#pragma once

#include "GeoImage.h"

#include "Platform/Foundation/Error.h"
#include "Platform/Net/HTTPURLResponse.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <mutex>

class HVCache;
class MapViewTilesServer;

namespace platform {
class URLSessionTask;
}

// Turns the data downloaded for one tile into the tile's image and records it in the tile
// request context. The pipeline makes one loader in the completion of each tile download, lets
// it decode (updateImageWithData) and then finishes the tile itself; the loader is not kept.
//
// The class also carries a path that loads a tile by itself over a
// direct connection (startLoadingImage), which the program does not start: the download
// manager loads the pipeline's tiles. The direct path asks with the download manager's user
// agent, which names the program, never a browser's.
//
// Decoding goes through GeoImage (QImageReader; nothing larger than 4096 pixels either way).
// The properties may be read and set from any thread; the direct path runs on the main queue.
class MapViewTile : public std::enable_shared_from_this<MapViewTile>
{
public:
    // Image type codes handed to the tile image class (the bitmap file types of GeoImage).
    static constexpr long ImageTypePNG = 4;
    static constexpr long ImageTypeJPEG = 3;
    static constexpr long ImageTypeUnknown = -1;
    // The direct connection's time-out, unless the context asks for a longer one.
    static constexpr double DirectLoadingTimeout = 30;

    // The context's keys and its checksum guard are MapTileRequestContext's.

    // A loader for the tile of the context, reporting to the pipeline.
    MapViewTile(const std::shared_ptr<MapViewTilesServer> &server, const std::shared_ptr<HVCache> &context);
    // Cancels a direct connection and drops the image.
    ~MapViewTile();
    MapViewTile(const MapViewTile &) = delete;
    MapViewTile &operator=(const MapViewTile &) = delete;

    // ---- Properties ----

    // The decoded tile image; null until decoded.
    GeoImagePtr tileImage() const;
    void setTileImage(const GeoImagePtr &tileImage);
    std::shared_ptr<HVCache> context() const;
    void setContext(const std::shared_ptr<HVCache> &context);
    // The pipeline told when the tile is finished.
    std::shared_ptr<MapViewTilesServer> server() const;
    void setServer(const std::shared_ptr<MapViewTilesServer> &server);

    // ---- Decoding ----

    // Decodes the data as the tile of the context: with the context's bounds, typed by its
    // address, the downloaded bytes kept as the image's data. An image is kept as tileImage and
    // stored under "WMSDownloadLoadedImage"; data that is no image leaves that key absent. The
    // checksum is updated either way. Null data does nothing.
    void updateImageWithData(const QByteArray &data);
    // 4 when the address contains ".png", else 4 for "image/png", else 3 for "image/jpeg", else
    // −1. Percent-escapes are read as the characters they stand for.
    static long imageTypeForRequestURL(const QVariant &requestURL);
    // The four numbers of "minLon,minLat,maxLon,maxLat" as the corners of a rect whose other
    // values are those of HVZeroGeoRect; false when the text does not hold four numbers.
    static bool geoBoundsFromString(const QString &text, GeoRect *geoBounds);

    // ---- Direct path (not started by the program) ----

    // Asks for the context's address with a time-out of 30 s (or the context's longer one),
    // cookies on and the download manager's user agent; the answer arrives on the main queue.
    void startLoadingImage();
    // Cancels a running connection, ends it and forgets the pipeline.
    void cancelLoading();
    // Drops the connection and the data received on it.
    void dispose();
    // Whether a direct connection is running.
    bool isLoading() const;

    // The connection's events, in the order they come.
    void connectionDidReceiveResponse(const platform::HTTPURLResponse &response);
    void connectionDidReceiveData(const QByteArray &data);
    // The answer is kept by no cache: the download manager's disk cache is the tiles' cache.
    const platform::HTTPURLResponse &connectionWillCacheResponse(const platform::HTTPURLResponse &response) const
    {
        return response;
    }
    void connectionDidFailWithError(const platform::Error &error);
    void connectionDidFinishLoading();

private:
    // Tells the pipeline that the tile is finished, on the main thread, waiting until it is done.
    void finishTile();
    QString requestAddressText() const;

    mutable std::mutex _mutex; // the properties are atomic
    GeoImagePtr _tileImage;
    std::shared_ptr<HVCache> _context;
    std::shared_ptr<MapViewTilesServer> _server;

    // The direct path's state; null outside it.
    std::shared_ptr<platform::URLSessionTask> _connection;
    QByteArray _receivedData;
    bool _receivingData = false;
};
