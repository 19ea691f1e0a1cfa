#pragma once

#include "MVTileOverlay.h"

#include "Platform/MapKit/TileOverlayRenderer.h"

// Draws the layered tile overlay: turns each map rectangle into a tile path, starts loading the
// tiles the overlay lacks, draws the composition of the layers a tile holds, and redraws a
// rectangle when a layer of its tile arrives. On a double-density screen, over a base source
// that allows it, a tile of the next lower level is shown magnified twice, so that the map's
// labels keep their size.
//
// The map view calls it from its workers, for several tiles at once; it holds no state of its
// own and reaches tiles only through the overlay's and the tiles' queues.
class MVTileOverlayRenderer : public platform::TileOverlayRenderer
{
public:
    explicit MVTileOverlayRenderer(const platform::OverlayPtr &overlay);

    MVTileOverlay *tileOverlay() const;
    std::shared_ptr<MVTileOverlay> tileOverlayPointer() const;

    // The path a rectangle's tile is drawn from: the lower level's on double-density screens
    // when the base source allows it, else the path itself.
    platform::TileOverlayPath drawingPathForPath(const platform::TileOverlayPath &path);

    bool canDrawMapRect(const platform::MapRect &mapRect, double zoomScale) override;
    void drawMapRect(const platform::MapRect &mapRect, double zoomScale, QPainter &context) override;
    void reloadData() override;
    void reloadDataForPath(const platform::TileOverlayPath &path);
    void scheduleNeedsDisplayInMapRect(const platform::MapRect &mapRect, double zoomScale);
};
