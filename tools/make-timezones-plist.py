#!/usr/bin/python3
"""Writes the geo kit's time-zone table, HVGeoKit/Resources/TimeZones.plist, from tzdata's zone.tab.

Run once when tzdata changes and commit the result:

    /usr/bin/python3 tools/make-timezones-plist.py [/usr/share/zoneinfo/zone.tab] [output]

Each row of the table is [latitude, longitude, comments, time-zone name, country code], in the
order of zone.tab. Latitude and longitude are decimal degrees of the zone's principal city,
converted from zone.tab's ISO 6709 form (±DDMM±DDDMM or ±DDMMSS±DDDMMSS).
"""

import plistlib
import re
import sys
from pathlib import Path

ISO6709 = re.compile(r"^([+-])(\d{2})(\d{2})(\d{2})?([+-])(\d{3})(\d{2})(\d{2})?$")


def degrees(sign, whole, minutes, seconds):
    value = int(whole) + int(minutes) / 60 + (int(seconds) if seconds else 0) / 3600
    return round(-value if sign == "-" else value, 6)


def rows(zone_tab):
    for line in zone_tab.read_text(encoding="utf-8").splitlines():
        if not line or line.startswith("#"):
            continue
        fields = line.split("\t")
        country, coordinates, name = fields[0], fields[1], fields[2]
        comments = fields[3] if len(fields) > 3 else ""
        match = ISO6709.match(coordinates)
        if not match:
            raise SystemExit(f"unreadable coordinates {coordinates!r} for {name}")
        latitude = degrees(*match.group(1, 2, 3, 4))
        longitude = degrees(*match.group(5, 6, 7, 8))
        yield [latitude, longitude, comments, name, country]


def main():
    root = Path(__file__).resolve().parent.parent
    zone_tab = Path(sys.argv[1] if len(sys.argv) > 1 else "/usr/share/zoneinfo/zone.tab")
    output = Path(sys.argv[2] if len(sys.argv) > 2 else root / "HVGeoKit/Resources/TimeZones.plist")
    table = list(rows(zone_tab))
    output.write_bytes(plistlib.dumps(table, fmt=plistlib.FMT_XML, sort_keys=False))
    print(f"{len(table)} time zones written to {output}")


if __name__ == "__main__":
    main()
