#!/usr/bin/python3
"""Zipped SRTM3 height files for the elevation tests, and the heights they hold.

    srtm_fixture.py tiles FOLDER NAME...   writes FOLDER/NAME.hgt.zip for each tile name
    srtm_fixture.py damaged FOLDER         writes archives that hold no usable tile:
                                           short.zip, long.zip, folder.zip, empty-entry.zip,
                                           no-entry.zip, garbage.zip
    srtm_fixture.py heights FOLDER         reads "latitude longitude" lines from standard input
                                           and prints, per line, the height the tiles in FOLDER
                                           hold there: a number, "void" or "missing"

A height file is 1201 rows of 1201 big-endian signed 16-bit samples, the first row the
northern edge, each row west to east; -32768 is a void. The pattern differs from tile to tile
and has voids: a run of posts in file row 600 and a sprinkle over the whole tile.

The heights follow the elevation model's rule: the post at or to the south-west of the
coordinate, x = floor((longitude - floor(longitude)) / 0.0008333333333333334) and the same for
y with the latitude; no interpolation.
"""

import io
import math
import struct
import sys
import zipfile
from pathlib import Path

SIDE = 1201
VOID = -32768
SPACING = 0.0008333333333333334


def sample(seed, row, column):
    if row == 600 and 100 <= column <= 110:
        return VOID
    if (row * SIDE + column + seed) % 977 == 0:
        return VOID
    return (row * 31 + column * 17 + seed * 7) % 6000 - 400


def height_file(name):
    seed = sum(ord(c) * (i + 1) for i, c in enumerate(name))
    out = io.BytesIO()
    for row in range(SIDE):
        out.write(struct.pack(">%dh" % SIDE, *(sample(seed, row, column) for column in range(SIDE))))
    return out.getvalue()


def write_zip(path, entries):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as archive:
        for name, data in entries:
            archive.writestr(name, data)


def tiles(folder, names):
    for name in names:
        write_zip(folder / (name + ".hgt.zip"), [(name + ".hgt", height_file(name))])


def damaged(folder):
    whole = height_file("N50E008")
    write_zip(folder / "short.zip", [("N50E008.hgt", whole[:1000])])
    write_zip(folder / "long.zip", [("N50E008.hgt", whole + b"\0\0")])
    write_zip(folder / "folder.zip", [("N50E008/", b""), ("N50E008/N50E008.hgt", whole)])
    write_zip(folder / "empty-entry.zip", [("N50E008.hgt", b"")])
    write_zip(folder / "no-entry.zip", [])
    (folder / "garbage.zip").write_bytes(b"<html>Please log in</html>\n" * 100)


def tile_name(latitude, longitude):
    lat = math.floor(latitude)
    lon = math.floor(longitude)
    return "%s%02d%s%03d" % ("S" if lat < 0 else "N", abs(lat), "W" if lon < 0 else "E", abs(lon))


def heights(folder):
    files = {}
    for line in sys.stdin:
        if not line.strip():
            continue
        latitude, longitude = (float(part) for part in line.split())
        name = tile_name(latitude, longitude)
        if name not in files:
            path = folder / (name + ".hgt.zip")
            if path.exists():
                with zipfile.ZipFile(path) as archive:
                    files[name] = archive.read(archive.namelist()[0])
            else:
                files[name] = None
        data = files[name]
        if data is None:
            print("missing")
            continue
        x = math.floor((longitude - math.floor(longitude)) / SPACING)
        y = math.floor((latitude - math.floor(latitude)) / SPACING)
        (value,) = struct.unpack_from(">h", data, 2 * ((SIDE - 1 - y) * SIDE + x))
        print("void" if value == VOID else value)


def main(arguments):
    if len(arguments) < 3:
        sys.exit(__doc__)
    folder = Path(arguments[2])
    if arguments[1] == "tiles":
        tiles(folder, arguments[3:])
    elif arguments[1] == "damaged":
        damaged(folder)
    elif arguments[1] == "heights":
        heights(folder)
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
