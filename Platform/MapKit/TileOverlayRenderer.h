#pragma once

#include "Platform/MapKit/OverlayRenderer.h"
#include "Platform/MapKit/TileOverlay.h"

#include <QImage>

#include <map>
#include <mutex>
#include <tuple>

namespace platform {

// Draws a tile overlay: the tile path of each map rectangle is loaded through the overlay once,
// decoded and kept; the rectangle is drawn again when its tile has arrived.
class TileOverlayRenderer : public OverlayRenderer
{
public:
    explicit TileOverlayRenderer(TileOverlayPtr overlay);

    TileOverlay *tileOverlay() const { return static_cast<TileOverlay *>(overlay().get()); }

    // The tile path of the map rectangle at the zoom scale (halves rounded away from zero).
    TileOverlayPath pathForMapRect(const MapRect &mapRect, double zoomScale) const;
    // The map rectangle that a tile path covers.
    MapRect mapRectForPath(const TileOverlayPath &path) const;

    bool canDrawMapRect(const MapRect &mapRect, double zoomScale) override;
    void drawMapRect(const MapRect &mapRect, double zoomScale, QPainter &context) override;

    // Forgets the loaded tiles and draws everything again.
    virtual void reloadData();

private:
    using Key = std::tuple<std::int64_t, std::int64_t, std::int64_t>;
    struct Entry
    {
        QImage image;
        bool loading = false;
        bool failed = false;
    };

    std::mutex _tilesMutex;
    std::map<Key, Entry> _tiles;
    std::uint64_t _generation = 0;
};

} // namespace platform
