#!/usr/bin/python3
"""Writes the WMS server's four country and state tables into Source/Resources/:
"ISO 3166-1 Codes.txt" (code,name) and "ISO 3166-2 Codes.txt" (country,subdivision,name) from
Debian's iso-codes data, "Country Lat-Long.txt" (code,latitude,longitude: the principal city of
the country's first zone) from tzdata's zone.tab, and "State Lat-Long.txt" (subdivision,latitude,
longitude) from the table of United States capitals below, kept by hand (no Debian package holds
positions of subdivisions). The tables are split at commas by their reader, so names carry none.
Run from the repository root: tools/make-iso-tables.py"""

import json
import os

ISO_3166_1 = "/usr/share/iso-codes/json/iso_3166-1.json"
ISO_3166_2 = "/usr/share/iso-codes/json/iso_3166-2.json"
ZONE_TAB = "/usr/share/zoneinfo/zone.tab"
OUT = "Source/Resources"

# The capitals of the states and the federal district of the United States.
US_CAPITALS = {
    "AL": (32.377, -86.300), "AK": (58.301, -134.420), "AZ": (33.448, -112.097), "AR": (34.747, -92.289),
    "CA": (38.576, -121.494), "CO": (39.739, -104.985), "CT": (41.764, -72.682), "DE": (39.157, -75.520),
    "FL": (30.438, -84.281), "GA": (33.749, -84.388), "HI": (21.307, -157.857), "ID": (43.618, -116.200),
    "IL": (39.798, -89.654), "IN": (39.768, -86.163), "IA": (41.591, -93.604), "KS": (39.048, -95.678),
    "KY": (38.187, -84.875), "LA": (30.457, -91.187), "ME": (44.307, -69.782), "MD": (38.979, -76.491),
    "MA": (42.358, -71.064), "MI": (42.734, -84.555), "MN": (44.955, -93.102), "MS": (32.304, -90.182),
    "MO": (38.579, -92.173), "MT": (46.586, -112.018), "NE": (40.808, -96.700), "NV": (39.164, -119.766),
    "NH": (43.207, -71.538), "NJ": (40.220, -74.770), "NM": (35.682, -105.940), "NY": (42.653, -73.757),
    "NC": (35.780, -78.639), "ND": (46.821, -100.783), "OH": (39.961, -82.999), "OK": (35.492, -97.503),
    "OR": (44.938, -123.030), "PA": (40.264, -76.884), "RI": (41.831, -71.415), "SC": (34.000, -81.033),
    "SD": (44.367, -100.346), "TN": (36.166, -86.784), "TX": (30.275, -97.740), "UT": (40.777, -111.888),
    "VT": (44.262, -72.580), "VA": (37.539, -77.434), "WA": (47.036, -122.905), "WV": (38.336, -81.612),
    "WI": (43.075, -89.384), "WY": (41.140, -104.820), "DC": (38.895, -77.037),
}


def plain(name):
    return name.replace(",", "").replace('"', "").strip()


def iso6709(text):
    """Decimal degrees of zone.tab's "+DDMM[SS]+DDDMM[SS]"."""
    split = max(text.rfind("+"), text.rfind("-"))
    parts = []
    for part, degree_digits in ((text[:split], 2), (text[split:], 3)):
        sign = -1 if part[0] == "-" else 1
        digits = part[1:]
        degrees = int(digits[:degree_digits])
        minutes = int(digits[degree_digits:degree_digits + 2])
        seconds = int(digits[degree_digits + 2:] or 0)
        parts.append(sign * (degrees + minutes / 60 + seconds / 3600))
    return parts


def write(name, lines):
    with open(os.path.join(OUT, name), "w", encoding="utf-8", newline="\n") as f:
        f.write("\n".join(lines) + "\n")


def main():
    with open(ISO_3166_1, encoding="utf-8") as f:
        countries = json.load(f)["3166-1"]
    write("ISO 3166-1 Codes.txt",
          ["{},{}".format(c["alpha_2"], plain(c.get("common_name", c["name"]))) for c in countries])

    with open(ISO_3166_2, encoding="utf-8") as f:
        subdivisions = json.load(f)["3166-2"]
    write("ISO 3166-2 Codes.txt",
          ["{},{},{}".format(s["code"].split("-")[0], s["code"], plain(s["name"]))
           for s in sorted(subdivisions, key=lambda s: s["code"])])

    seen = set()
    positions = []
    with open(ZONE_TAB, encoding="utf-8") as f:
        for line in f:
            if line.startswith("#"):
                continue
            code, coordinates = line.split("\t")[:2]
            if code in seen:
                continue
            seen.add(code)
            lat, lon = iso6709(coordinates)
            positions.append("{},{:.4f},{:.4f}".format(code, lat, lon))
    write("Country Lat-Long.txt", sorted(positions))

    write("State Lat-Long.txt",
          ["US-{},{:.3f},{:.3f}".format(code, lat, lon) for code, (lat, lon) in sorted(US_CAPITALS.items())])


if __name__ == "__main__":
    main()
