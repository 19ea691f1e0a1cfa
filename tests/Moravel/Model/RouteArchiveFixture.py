#!/usr/bin/python3
"""Writes route archives of any class version with plistlib alone, independent of the program's
archiver, so that tests can read archives the program no longer writes.

usage: RouteArchiveFixture.py OUTPUT.archive JSON

The JSON describes a route:
  {"version": 5,                        the MRRoute class version the archive claims (0: no key)
   "wayPoints": [[lon, lat], ...],      the way points of the network, each archived once
   "sections": [[0, 1], [1, 2]],        sections between way points (indexes into "wayPoints"),
                                        each a straight track of three points, in the section
                                        layout that keeps its points under "trackPoints"
   "path": [0, 1],                      the route's sections (indexes into "sections"); left
                                        out: all sections in order; null: no section array
   "start": 0, "end": 2,                way-point indexes of the ends (null or left out: nil)
   "values": {"name": "Old", "runs": 3, "speed": 2.5, "date": {"$date": 100.0}, ...},
   "omit": ["lastModifiedDate", ...]}
Every key the version holds is written, with a plain default; "values" replaces any key (also
the sections and ends) and may add keys the version does not hold ("identifier" before
version 6); keys in "omit" are left out. {"$date": seconds since 2001} is a date; other values as KeyedArchiveFixture.py
writes them.
"""

import json
import os
import plistlib
import sys

# The plain writer lives next to this script; importing it must leave no cache in the sources.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from KeyedArchiveFixture import Writer  # noqa: E402

ROUTE_CLASSES = ["MRRoute", "MRMapModelObject", "HVObservableObject", "NSObject"]
SECTION_CLASSES = ["MRSection", "MRMapModelObject", "HVObservableObject", "NSObject"]
WAY_POINT_CLASSES = ["MRWayPoint", "MRTrackPoint", "HVObservableObject", "NSObject"]
TRACK_POINT_CLASSES = ["MRTrackPoint", "HVObservableObject", "NSObject"]


class DateWriter(Writer):
    """The plain writer, with dates as the platform's date records."""

    def reference(self, value):
        if isinstance(value, dict) and "$date" in value:
            return self.add({"NS.time": float(value["$date"]),
                             "$class": self.class_ref(["NSDate", "NSObject"])})
        return super().reference(value)


def way_point(index, lon, lat):
    return {"$classes": WAY_POINT_CLASSES, "$ref": "w%d" % index, "MRWayPoint_version": 3,
            "MRTrackPoint_version": 8, "lat": float(lat), "lon": float(lon),
            "identifier": "way-point-%d" % index}


def track_point(lon, lat):
    return {"$classes": TRACK_POINT_CLASSES, "MRTrackPoint_version": 8, "lat": float(lat),
            "lon": float(lon)}


def section(index, ends, points, named):
    a, b = ends
    (lon_a, lat_a), (lon_b, lat_b) = points[a], points[b]
    middle = track_point((lon_a + lon_b) / 2, (lat_a + lat_b) / 2)
    start = {"$same": "w%d" % a} if "w%d" % a in named else way_point(a, lon_a, lat_a)
    named.add("w%d" % a)
    end = {"$same": "w%d" % b} if "w%d" % b in named else way_point(b, lon_b, lat_b)
    named.add("w%d" % b)
    # The points are written in order: the start way point is written inside the section
    # before its track, so the track's first point refers to it again.
    record = {"$classes": SECTION_CLASSES, "$ref": "s%d" % index, "MRSection_version": 8,
              "sectionStart": start}
    record["trackPoints"] = [{"$same": "w%d" % a}, middle, track_point(lon_b, lat_b)]
    record["sectionEnd"] = end
    record["identifier"] = "section-%d" % index
    return record


def way_point_value(index, points, named):
    if index is None:
        return None
    if "w%d" % index in named:
        return {"$same": "w%d" % index}
    named.add("w%d" % index)
    lon, lat = points[index]
    return way_point(index, lon, lat)


def route(description):
    version = description.get("version", 8)
    points = description.get("wayPoints", [])
    ends = description.get("sections", [])
    values = description.get("values", {})
    omit = set(description.get("omit", []))
    named = set()
    sections = {}
    record = {"$classes": ROUTE_CLASSES}
    if version:
        record["MRRoute_version"] = version
    path = description.get("path", list(range(len(ends))))
    if path is None:
        record["routeSectionsPath"] = None
    else:
        listed = []
        for index in path:
            if index in sections:
                listed.append({"$same": "s%d" % index})
            else:
                sections[index] = True
                listed.append(section(index, ends[index], points, named))
        record["routeSectionsPath"] = listed
    record["startWayPoint"] = way_point_value(description.get("start"), points, named)
    record["endWayPoint"] = way_point_value(description.get("end"), points, named)
    defaults = [("name", None), ("runs", 0), ("speed", 0.0), ("date", {"$date": 0.0}),
                ("lastModifiedDate", {"$date": 0.0})]
    if version >= 6:
        defaults.append(("identifier", None))
    for key, default in defaults:
        record[key] = default
    record.update(values)
    for key in omit:
        record.pop(key, None)
    return record


def main():
    path, text = sys.argv[1], sys.argv[2]
    writer = DateWriter()
    root = writer.reference(route(json.loads(text)))
    archive = {"$archiver": "NSKeyedArchiver", "$version": 100000,
               "$top": {"root": root}, "$objects": writer.objects}
    with open(path, "wb") as out:
        plistlib.dump(archive, out, fmt=plistlib.FMT_BINARY, sort_keys=True)


if __name__ == "__main__":
    main()
