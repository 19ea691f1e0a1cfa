#pragma once

#include "Platform/Foundation/Error.h"
#include "Platform/MapKit/Overlay.h"
#include "Platform/MapKit/TileOverlayPath.h"

#include <QByteArray>
#include <QSize>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

namespace platform {

class URLSession;

// An overlay of square tiles addressed by a URL template with "{x}", "{y}", "{z}" and
// "{scale}". Subclasses that make their tiles otherwise override loadTileAtPath.
class TileOverlay : public Overlay
{
public:
    // The tile's encoded image, or null data and the error.
    using LoadResult = std::function<void(const QByteArray &data, const Error &error)>;

    explicit TileOverlay(QString urlTemplate = {});
    ~TileOverlay() override;

    const QString &urlTemplate() const { return _urlTemplate; }
    QSize tileSize() const { return _tileSize; }
    void setTileSize(QSize tileSize);
    bool isGeometryFlipped() const { return _geometryFlipped; }
    void setGeometryFlipped(bool flipped) { _geometryFlipped = flipped; }
    std::int64_t minimumZ() const { return _minimumZ; }
    void setMinimumZ(std::int64_t z) { _minimumZ = z; }
    std::int64_t maximumZ() const { return _maximumZ; }
    void setMaximumZ(std::int64_t z) { _maximumZ = z; }

    bool canReplaceMapContent() const override { return _canReplaceMapContent; }
    void setCanReplaceMapContent(bool replace) { _canReplaceMapContent = replace; }

    // The template filled in for the path; with a flipped geometry the rows count from the south.
    virtual QUrl URLForTilePath(const TileOverlayPath &path) const;
    // Loads the tile's data and calls the result once, on any thread. Here: an HTTP GET of
    // URLForTilePath; an answer other than 2xx is an error.
    virtual void loadTileAtPath(const TileOverlayPath &path, LoadResult result);

private:
    QString _urlTemplate;
    QSize _tileSize{256, 256};
    bool _geometryFlipped = false;
    bool _canReplaceMapContent = false;
    std::int64_t _minimumZ = 0;
    std::int64_t _maximumZ = 21;
    std::shared_ptr<URLSession> _session;
};

using TileOverlayPtr = std::shared_ptr<TileOverlay>;

} // namespace platform
