/*
 * Fills a URL template with a tile's position and fetches the tile's bytes through a session
 * created on the first load and then kept. The outcome reaches the caller through the result
 * callback, as data with an empty error or as empty data with an error.
 */
#include "Platform/MapKit/TileOverlay.h"

#include "Platform/Net/HTTPURLResponse.h"
#include "Platform/Net/URLError.h"
#include "Platform/Net/URLRequest.h"
#include "Platform/Net/URLSession.h"
#include "Platform/Net/URLSessionConfiguration.h"
#include "Platform/Net/URLSessionTask.h"

namespace platform {

TileOverlay::TileOverlay(QString urlTemplate)
    : _urlTemplate(std::move(urlTemplate))
{
}

TileOverlay::~TileOverlay() = default;

void TileOverlay::setTileSize(QSize tileSize)
{
    // A tile of no area would have the renderer divide by zero.
    if (tileSize.width() > 0 && tileSize.height() > 0)
        _tileSize = tileSize;
}

QUrl TileOverlay::URLForTilePath(const TileOverlayPath &path) const
{
    // The empty URL makes loadTileAtPath report BadURL.
    if (_urlTemplate.isEmpty())
        return {};
    // Flipped geometry counts rows from the opposite edge: at zoom 3 there are 8 rows, so row 2
    // becomes 5. The shift is done in 64 bits, since an int would overflow at zoom 31.
    const std::int64_t row = _geometryFlipped ? ((std::int64_t(1) << path.z) - 1 - path.y) : path.y;
    QString text = _urlTemplate;
    text.replace(QStringLiteral("{x}"), QString::number(path.x))
        .replace(QStringLiteral("{y}"), QString::number(row))
        .replace(QStringLiteral("{z}"), QString::number(path.z))
        .replace(QStringLiteral("{scale}"), QString::number(qRound(path.contentScaleFactor)));
    return QUrl(text);
}

void TileOverlay::loadTileAtPath(const TileOverlayPath &path, LoadResult result)
{
    const QUrl url = URLForTilePath(path);
    if (!url.isValid() || url.isEmpty()) {
        // This runs before loadTileAtPath returns, on the caller's thread, so the caller must not
        // hold a lock that the callback takes.
        result({}, Error(Error::UrlDomain, URLError::BadURL));
        return;
    }
    if (!_session)
        _session = URLSession::create(URLSessionConfiguration{});
    auto task = _session->dataTask(URLRequest(url), [result = std::move(result)](
                                                        const QByteArray &data,
                                                        const std::shared_ptr<const HTTPURLResponse> &response,
                                                        const Error &error) {
        // A session error is passed on unchanged. A missing response or a status outside 200 to
        // 299, such as 404, becomes ResourceUnavailable, so the body of an error page is not taken
        // for a tile.
        if (error) {
            result({}, error);
        } else if (!response || response->statusCode < 200 || response->statusCode > 299) {
            result({}, Error(Error::UrlDomain, URLError::ResourceUnavailable));
        } else {
            result(data, {});
        }
    });
    task->resume();
}

} // namespace platform
