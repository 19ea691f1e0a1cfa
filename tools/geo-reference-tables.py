#!/usr/bin/python3
"""Writes the reference tables that the geo kit's projection and distance tests read.

Run with Debian's python (it has python3-pyproj):

    /usr/bin/python3 tools/geo-reference-tables.py

The tables go to tests/HVKitGeo/GeoSource/ReferenceTables/ and are committed; the tests never
run PROJ themselves. Everything is derived from PROJ's own transformations and geodesics:

- mercator.csv: EPSG:4326 -> EPSG:3857 for a table of points at zooms 0-26, as pixels of the
  tile bitmap (256 * 2^zoom pixels a side, y from the south edge) and as map points of the
  2^28-wide world (y from the north edge). Latitudes at or beyond the tile projection's edge
  (85.051125) are left out: there the bitmap has its own rules.
- tiles.csv: the tile column and row (from the north) holding each point at zooms 0-26, from
  the same EPSG:3857 metres. Points closer than 1e-6 of a tile to a tile edge are left out:
  which tile owns an edge is a rule of the code, not of PROJ.
- distances.csv: for pairs of points, the distance on the sphere of radius 6378137 m
  (Geod(a=b=6378137)) and the WGS-84 geodesic (Geod(ellps='WGS84').inv).
"""

import math
import os
import random

from pyproj import Geod, Transformer

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "tests", "HVKitGeo", "GeoSource", "ReferenceTables")

R = 6378137.0
HALF_WORLD = math.pi * R  # EPSG:3857 metres from the centre to the world's edge
MAP_WORLD = 2.0 ** 28
EDGE_LATITUDE = 85.051125

mercator = Transformer.from_crs("EPSG:4326", "EPSG:3857", always_xy=True)
sphere = Geod(a=R, b=R)
wgs84 = Geod(ellps="WGS84")


def points():
    fixed = [
        (0.0, 0.0), (10.0, 20.0), (48.1, 11.5), (-33.8688, 151.2093), (40.7128, -74.006),
        (85.05, 179.99), (-85.05, -179.99), (60.0, -0.000001), (1e-7, 1e-7), (-0.5, 0.5),
        (47.3769, 8.5417), (64.1466, -21.9426), (-54.8019, -68.303), (35.6895, 139.6917),
        (1.3521, 103.8198), (-22.9068, -43.1729), (78.2232, 15.6267), (-77.846, 166.676),
    ]
    rng = random.Random(20261214)
    drawn = [(round(rng.uniform(-85.0, 85.0), 7), round(rng.uniform(-179.9, 179.9), 7)) for _ in range(30)]
    return fixed + drawn


def write(name, header, rows):
    with open(os.path.join(OUT, name), "w") as out:
        out.write(header + "\n")
        for row in rows:
            out.write(",".join(repr(v) if isinstance(v, float) else str(v) for v in row) + "\n")


def mercator_rows():
    rows = []
    for lat, lon in points():
        if abs(lat) >= EDGE_LATITUDE - 1e-5:
            continue
        x, y = mercator.transform(lon, lat)
        east = (x + HALF_WORLD) / (2 * HALF_WORLD)  # fraction of the world east of -180
        north = (HALF_WORLD - y) / (2 * HALF_WORLD)  # fraction of the world south of the north edge
        for zoom in range(27):
            width = 256.0 * 2 ** zoom
            rows.append((lat, lon, zoom, east * width, (1 - north) * width, east * MAP_WORLD, north * MAP_WORLD))
    return rows


def tile_rows():
    rows = []
    for lat, lon in points():
        if abs(lat) >= EDGE_LATITUDE - 1e-5:
            continue
        x, y = mercator.transform(lon, lat)
        east = (x + HALF_WORLD) / (2 * HALF_WORLD)
        north = (HALF_WORLD - y) / (2 * HALF_WORLD)
        for zoom in range(27):
            count = 2 ** zoom
            column_place = east * count
            row_place = north * count
            if min(abs(column_place - round(column_place)), abs(row_place - round(row_place))) < 1e-6:
                continue
            rows.append((lat, lon, zoom, math.floor(column_place), math.floor(row_place)))
    return rows


def distance_rows():
    pairs = [
        ((48.1, 11.5), (48.2, 11.6)), ((0.0, 0.0), (1.0, 0.0)), ((0.0, 0.0), (0.0, 1.0)),
        ((47.0, 8.0), (47.0009, 8.0)), ((47.0, 8.0), (47.0, 8.00002)), ((51.5072, -0.1276), (48.8566, 2.3522)),
        ((40.7128, -74.006), (34.0522, -118.2437)), ((35.6895, 139.6917), (-33.8688, 151.2093)),
        ((10.0, 179.5), (10.0, -179.5)), ((-60.0, -45.0), (-60.0, 45.0)), ((84.9, 10.0), (84.0, 100.0)),
        ((1.0, 2.0), (-1.0, -178.0)), ((0.5, 0.0), (-0.5, 179.0)), ((64.1466, -21.9426), (64.1467, -21.9425)),
    ]
    rng = random.Random(7)
    for _ in range(20):
        a = (round(rng.uniform(-84.0, 84.0), 6), round(rng.uniform(-179.0, 179.0), 6))
        step = 10 ** rng.uniform(-3, 1.5)
        b = (max(-84.9, min(84.9, a[0] + rng.uniform(-step, step))), a[1] + rng.uniform(-step, step))
        pairs.append((a, (round(b[0], 7), round(max(-180.0, min(180.0, b[1])), 7))))
    rows = []
    for (lat1, lon1), (lat2, lon2) in pairs:
        rows.append((lat1, lon1, lat2, lon2, sphere.inv(lon1, lat1, lon2, lat2)[2], wgs84.inv(lon1, lat1, lon2, lat2)[2]))
    return rows


def main():
    os.makedirs(OUT, exist_ok=True)
    write("mercator.csv", "latitude,longitude,zoom,pixelX,pixelY,mapPointX,mapPointY", mercator_rows())
    write("tiles.csv", "latitude,longitude,zoom,column,rowFromNorth", tile_rows())
    write("distances.csv", "latitude1,longitude1,latitude2,longitude2,sphereMeters,wgs84Meters", distance_rows())


if __name__ == "__main__":
    main()
