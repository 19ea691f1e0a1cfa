#!/usr/bin/python3
"""Writes the reference tables of the tile key's regions and the tile grid projection's cells.

Run with Debian's python (it has python3-pyproj):

    /usr/bin/python3 tools/tile-grid-reference-tables.py

The tables go to tests/HVKitGeo/GeoSource/ReferenceTables/ and are committed; the tests never
run PROJ themselves. Edges come from PROJ's EPSG:3857 -> EPSG:4326 transformation of the tile
and cell corners, cells from the EPSG:4326 -> EPSG:3857 transformation of the points:

- tile-regions.csv: for tiles (zoom, column, row from the north), the latitudes of the north and
  south edges and the longitudes of the west and east edges.
- grid-cells.csv: for points, zoom levels and grid extents 256 and 1024, the cell holding the
  point (cells of extent * 2^(20 - zoom) map points of the 2^28-wide world, rows from the north),
  the latitude of the cell's middle row of map points, and the cell's edges. Points closer than
  1e-6 of a cell to a cell edge are left out: which cell owns an edge is a rule of the code; so
  are cells reaching past the world's edge.
- grid-blocks.csv: for regions (centre, spans), zoom levels and extents, the centre's cell and
  the number of whole cells between the region's north-west and south-east corners.
"""

import math
import os
import random

from pyproj import Transformer

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "tests", "HVKitGeo", "GeoSource", "ReferenceTables")

R = 6378137.0
HALF_WORLD = math.pi * R
MAP_WORLD = 2.0 ** 28

forward = Transformer.from_crs("EPSG:4326", "EPSG:3857", always_xy=True)
inverse = Transformer.from_crs("EPSG:3857", "EPSG:4326", always_xy=True)


def write(name, header, rows):
    with open(os.path.join(OUT, name), "w") as out:
        out.write(header + "\n")
        for row in rows:
            out.write(",".join(repr(v) if isinstance(v, float) else str(v) for v in row) + "\n")


def map_point(lat, lon):
    """The point's place in the 2^28-wide map-point world, y from the north edge."""
    x, y = forward.transform(lon, lat)
    return (x + HALF_WORLD) / (2 * HALF_WORLD) * MAP_WORLD, (HALF_WORLD - y) / (2 * HALF_WORLD) * MAP_WORLD


def coordinate(px, py):
    """The latitude and longitude of a map point."""
    lon, lat = inverse.transform(px / MAP_WORLD * 2 * HALF_WORLD - HALF_WORLD, HALF_WORLD - py / MAP_WORLD * 2 * HALF_WORLD)
    return lat, lon


def tile_region_rows():
    tiles = [(1, 0, 0), (1, 1, 1), (0, 0, 0), (12, 2140, 1420), (14, 8800, 5373), (18, 137000, 89000), (3, 7, 0),
             (5, 16, 16), (20, 545000, 350000)]
    rng = random.Random(20261215)
    for _ in range(40):
        zoom = rng.randint(1, 26)
        tiles.append((zoom, rng.randrange(2 ** zoom), rng.randrange(2 ** zoom)))
    rows = []
    for zoom, column, row in tiles:
        side = MAP_WORLD / 2 ** zoom
        north, west = coordinate(column * side, row * side)
        south, east = coordinate((column + 1) * side, (row + 1) * side)
        rows.append((zoom, column, row, north, south, west, east))
    return rows


def points():
    fixed = [(48.1, 11.5), (47.3769, 8.5417), (-33.8688, 151.2093), (40.7128, -74.006), (0.3, 0.2),
             (-54.8019, -68.303), (64.1466, -21.9426), (84.9, 179.9), (-84.9, -179.9)]
    rng = random.Random(3857)
    return fixed + [(round(rng.uniform(-85.0, 85.0), 7), round(rng.uniform(-179.9, 179.9), 7)) for _ in range(25)]


def grid_cell_rows():
    rows = []
    for lat, lon in points():
        px, py = map_point(lat, lon)
        for extent in (256, 1024):
            for zoom in (0, 3, 10, 14, 16, 18, 20):
                scale = 2.0 ** (zoom - 20) / extent
                cx, cy = px * scale, py * scale
                if min(abs(cx - round(cx)), abs(cy - round(cy))) < 1e-6:
                    continue
                column, row = math.floor(cx), math.floor(cy)
                if (column + 1) / scale > MAP_WORLD or (row + 1) / scale > MAP_WORLD:
                    continue  # a cell larger than the world: PROJ wraps what lies beyond it
                north, west = coordinate(column / scale, row / scale)
                south, east = coordinate((column + 1) / scale, (row + 1) / scale)
                middle, _ = coordinate((column + 0.5) / scale, (row + 0.5) / scale)
                rows.append((lat, lon, zoom, extent, column, row, middle, north, south, west, east))
    return rows


def grid_block_rows():
    regions = [((48.1, 11.5), (0.2, 0.3)), ((47.0, 8.0), (1e-6, 1e-6)), ((-33.0, 151.0), (2.0, 4.0)),
               ((10.0, -20.0), (20.0, 30.0)), ((60.0, 100.0), (0.01, 0.05))]
    rng = random.Random(900913)
    for _ in range(15):
        regions.append(((round(rng.uniform(-70.0, 70.0), 6), round(rng.uniform(-170.0, 170.0), 6)),
                        (round(10 ** rng.uniform(-4, 1), 6), round(10 ** rng.uniform(-4, 1), 6))))
    rows = []
    for (lat, lon), (dlat, dlon) in regions:
        nwx, nwy = map_point(lat + dlat / 2, lon - dlon / 2)
        sex, sey = map_point(lat - dlat / 2, lon + dlon / 2)
        px, py = map_point(lat, lon)
        for extent in (256, 1024):
            for zoom in (8, 12, 16):
                scale = 2.0 ** (zoom - 20) / extent
                parts = [px * scale, py * scale, abs(nwx - sex) * scale, abs(nwy - sey) * scale]
                if min(abs(v - round(v)) for v in parts) < 1e-6:
                    continue
                rows.append((lat, lon, dlat, dlon, zoom, extent) + tuple(math.floor(v) for v in parts))
    return rows


def main():
    os.makedirs(OUT, exist_ok=True)
    write("tile-regions.csv", "zoom,column,rowFromNorth,north,south,west,east", tile_region_rows())
    write("grid-cells.csv", "latitude,longitude,zoom,extent,column,row,middleLatitude,north,south,west,east",
          grid_cell_rows())
    write("grid-blocks.csv",
          "latitude,longitude,latitudeDelta,longitudeDelta,zoom,extent,centerColumn,centerRow,horizontalWidth,verticalWidth",
          grid_block_rows())


if __name__ == "__main__":
    main()
