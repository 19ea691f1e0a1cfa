#pragma once

#include "GeoUtils.h"

// The arithmetic of the Web-Mercator tile grid of the map tiles: geographic points to pixel
// ("bitmap") coordinates and tile coordinates of a tile zoom and back, and the geographic
// rectangle of a tile. Class operations only.
//
// Tile zoom z counts the usual way (0 is the world in one tile, each step doubles the tiles per
// side); tiles are 256 pixels a side, the world S = 256 · 2^z. Bitmap x runs from 0 at longitude
// −180 to S at 180, y from 0 at latitude −85.051125 to S at 85.051125: y grows to the north. Tile
// coordinates are bitmap coordinates divided by 256 and rounded down; "flipped" ones count rows
// from the north, as the web tile services do. A point on a tile boundary belongs to the tile
// east and north of it. The map's zoom level L is tile zoom 18 − L (inverseZoomLevel).
//
// The operations that take a tile zoom assert z < 20, except geoPointForTileCoordinate and
// geoRectForTileCoordinate, which answer the missing point and rect for such a zoom.
class GeoGrid
{
public:
    GeoGrid() = delete;

    // The tile zooms the grid serves: 0 … 19.
    static constexpr unsigned long ZoomLevelCount = 20;

    // Fills the per-zoom tables; every conversion does so on first use.
    static void setup();

    // The pixel of the point at z; longitudes within 1e-5 of ±180 and latitudes within 1e-5 of
    // ±85.051125 land exactly on the edge. Latitudes beyond the edge map outside 0 … S (the sine
    // is held to ±0.9999, about 89.19°, only to keep the logarithm finite).
    static CGPoint bitmapCoordinateForLocation(const GeoPoint &point, unsigned long zoomLevel);
    // The point of a pixel, its latitude rounded to 1e-5; the other fields those of the zero
    // point with x and y 0.
    static GeoPoint geoPointForBitmapCoordinate(CGPoint bitmap, unsigned long zoomLevel);
    static CGPoint tileCoordinateForLocation(const GeoPoint &point, unsigned long zoomLevel, bool isFlipped);
    // The south-west corner of the tile (rows from the south).
    static GeoPoint geoPointForTileCoordinate(CGPoint tile, unsigned long zoomLevel);
    // The south-west corner of the point's tile.
    static GeoPoint geoPointForLocation(const GeoPoint &point, unsigned long zoomLevel);
    // The tile's rectangle (rows from the south); both corners the missing point when a corner
    // lies outside longitude ±180 or latitude ±90.
    static GeoRect geoRectForTileCoordinate(CGPoint tile, unsigned long zoomLevel);
    static GeoRect geoRectForLocation(const GeoPoint &point, unsigned long zoomLevel);
    // Width and height in degrees of the point's tile; zero when its rectangle is not valid.
    static CGSize geoSpanForLocation(const GeoPoint &point, unsigned long zoomLevel);
    // 18 minus the level: map zoom level to tile zoom and back.
    static long inverseZoomLevel(long zoomLevel) { return 18 - zoomLevel; }
};
