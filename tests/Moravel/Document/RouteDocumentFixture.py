#!/usr/bin/python3
"""Writes route document files (".trail") with plistlib alone, independent of the program's
archiver, so that tests can read files of every version and damaged networks.

usage: RouteDocumentFixture.py OUTPUT.trail JSON
       RouteDocumentFixture.py --describe INPUT.trail     prints what plistlib reads, as JSON

The JSON describes the root dictionary:
  {"version": 14,                      the root's "version"; null: no such key
   "wayPoints": [[lon, lat], [lon, lat, alt], {"lon":.., "lat":.., "alt":.., "name":..}, ...],
   "sections": [[a, b], {"ends": [a, b], "points": [[lon, lat, alt], ...], "layout": "old"}],
                                       sections between way points (indexes); "points" are the
                                       track points between the ends (default: the midpoint);
                                       "points": [] gives a track of the two ends, "track": "none"
                                       a track of the start alone. The current layout keeps the
                                       track as a nested archive under "trackData"; "old" keeps
                                       its points under "trackPoints" (section version 8)
   "routes": [{"path": [0, 1], "start": 0, "end": 2, "name": "R", "identifier": "id",
               "date": seconds since 2001 or null, "workout": name}],
   "wayPointList": [0, 0, 1],          the indexes listed under "wayPoints" (default: all);
   "sectionList", "routeList"          likewise; null leaves the key out
   "wayPointObjectVersion": 3,         "MRWayPoint_version" (0: the version-0 layout with
                                       "WGS84Location" and "height")
   "extra": {"MapView MapsBrightness": 0.25, "wayPoints": "text", ...},   root keys as given
   "mapSettings": {...}}               the "MainDocumentMapView" dictionary
Way points listed nowhere else are written where a section or route first uses them, so every
way point is one object of the archive however often it is used. The text "NaN" in place of a
coordinate or altitude is written as a real that is not a number.
"""

import json
import os
import plistlib
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "Model"))
from KeyedArchiveFixture import Writer  # noqa: E402

WAY_POINT_CLASSES = ["MRWayPoint", "MRTrackPoint", "HVObservableObject", "NSObject"]
TRACK_POINT_CLASSES = ["MRTrackPoint", "HVObservableObject", "NSObject"]
SECTION_CLASSES = ["MRSection", "MRMapModelObject", "HVObservableObject", "NSObject"]
ROUTE_CLASSES = ["MRRoute", "MRMapModelObject", "HVObservableObject", "NSObject"]
TRACK_CLASSES = ["MRTrack", "NSObject"]


class DocumentWriter(Writer):
    """The plain writer with dates, dictionaries and data."""

    def reference(self, value):
        if isinstance(value, dict) and "$date" in value:
            return self.add({"NS.time": float(value["$date"]),
                             "$class": self.class_ref(["NSDate", "NSObject"])})
        if isinstance(value, dict) and "$dict" in value:
            record = {}
            uid = self.add(record)
            items = value["$dict"]
            record["NS.keys"] = [self.reference(k) for k in items]
            record["NS.objects"] = [self.reference(v) for v in items.values()]
            record["$class"] = self.class_ref(["NSDictionary", "NSObject"])
            return uid
        if isinstance(value, dict) and "$data" in value:
            return self.add(value["$data"])
        return super().reference(value)


def archive_bytes(root_value):
    writer = DocumentWriter()
    root = writer.reference(root_value)
    archive = {"$archiver": "NSKeyedArchiver", "$version": 100000,
               "$top": {"root": root}, "$objects": writer.objects}
    return plistlib.dumps(archive, fmt=plistlib.FMT_BINARY, sort_keys=True)


def point_fields(lon, lat, alt, ident):
    return {"MRTrackPoint_version": 8, "lat": float(lat), "lon": float(lon), "alt": float(alt),
            "time": 0.0, "distance": 0.0, "speed": 0.0, "course": 0.0,
            "fixedWGS84Position": False, "identifier": ident}


def number(value):
    """A JSON number, or the text "NaN" for a value that is not a number."""
    return float("nan") if value == "NaN" else value


def way_point_description(item):
    if isinstance(item, dict):
        return number(item["lon"]), number(item["lat"]), number(item.get("alt", 0.0)), item.get("name")
    alt = number(item[2]) if len(item) > 2 else 0.0
    return number(item[0]), number(item[1]), alt, None


class Document:
    def __init__(self, wanted):
        self.wanted = wanted
        self.points = [way_point_description(p) for p in wanted.get("wayPoints", [])]
        self.written = set()
        self.version = wanted.get("wayPointObjectVersion", 3)

    def way_point(self, index):
        name = "w%d" % index
        if name in self.written:
            return {"$same": name}
        self.written.add(name)
        lon, lat, alt, label = self.points[index]
        if self.version == 0:
            record = {"$classes": WAY_POINT_CLASSES, "$ref": name,
                      "WGS84Location": {"$point": [float(lon), float(lat)]}, "height": float(alt)}
        else:
            record = {"$classes": WAY_POINT_CLASSES, "$ref": name,
                      "MRWayPoint_version": self.version, "perimeter": 50.0}
            record.update(point_fields(lon, lat, alt, "way-point-%d" % index))
        record["name"] = label if label is not None else "WP%d" % index
        return record

    def track_points(self, description):
        a, b = description["ends"]
        (lon_a, lat_a, alt_a, _), (lon_b, lat_b, alt_b, _) = self.points[a], self.points[b]
        if description.get("track") == "none":
            return [(lon_a, lat_a, alt_a)]
        middle = description.get("points")
        if middle is None:
            middle = [((lon_a + lon_b) / 2, (lat_a + lat_b) / 2, (alt_a + alt_b) / 2)]
        inner = [(number(p[0]), number(p[1]), number(p[2]) if len(p) > 2 else 0.0) for p in middle]
        return [(lon_a, lat_a, alt_a)] + inner + [(lon_b, lat_b, alt_b)]

    def section(self, index, writer_cache):
        name = "s%d" % index
        if name in self.written:
            return {"$same": name}
        self.written.add(name)
        description = self.wanted["sections"][index]
        if isinstance(description, list):
            description = {"ends": description}
        a, b = description["ends"]
        points = self.track_points(description)
        record = {"$classes": SECTION_CLASSES, "$ref": name}
        record["sectionStart"] = self.way_point(a)
        if description.get("layout") == "old":
            record["MRSection_version"] = 8
            record["trackPoints"] = [
                {"$classes": TRACK_POINT_CLASSES, **point_fields(lon, lat, alt, "tp-%d-%d" % (index, i))}
                for i, (lon, lat, alt) in enumerate(points)]
        else:
            record["MRSection_version"] = 12
            track = {"$classes": TRACK_CLASSES, "MRTrack_version": 1, "scale": 1.0,
                     "trackPoints": [{"$classes": TRACK_POINT_CLASSES,
                                      **point_fields(lon, lat, alt, "tp-%d-%d" % (index, i))}
                                     for i, (lon, lat, alt) in enumerate(points)]}
            record["trackData"] = {"$data": archive_bytes(track)}
            record["identifier"] = "section-%d" % index
            record["accuracy"] = 0.0
            record["creationDate"] = 0.0
            record["modificationDate"] = 0.0
        record["sectionEnd"] = self.way_point(b)
        record["bidirectional"] = False
        record["rating"] = 0
        record["labelColor"] = 0
        return record

    def route(self, index):
        description = self.wanted["routes"][index]
        record = {"$classes": ROUTE_CLASSES, "MRRoute_version": 8}
        record["routeSectionsPath"] = [self.section(i, None) for i in description.get("path", [])]
        start = description.get("start")
        end = description.get("end")
        record["startWayPoint"] = None if start is None else self.way_point(start)
        record["endWayPoint"] = None if end is None else self.way_point(end)
        record["name"] = description.get("name")
        record["runs"] = 0
        record["speed"] = 2.0
        date = description.get("date", 0.0)
        record["date"] = None if date is None else {"$date": float(date)}
        record["lastModifiedDate"] = {"$date": 0.0}
        record["identifier"] = description.get("identifier", "route-%d" % index)
        return record

    def root(self):
        wanted = self.wanted
        items = {}
        if wanted.get("version", 14) is not None:
            items["version"] = wanted.get("version", 14)
        for key, count, make in (("wayPoints", len(self.points), self.way_point),
                                 ("sections", len(wanted.get("sections", [])),
                                  lambda i: self.section(i, None)),
                                 ("routes", len(wanted.get("routes", [])), self.route)):
            listed_key = {"wayPoints": "wayPointList", "sections": "sectionList",
                          "routes": "routeList"}[key]
            listed = wanted.get(listed_key, list(range(count)))
            # A key that "extra" replaces is not built: its objects would be named but unwritten.
            if listed is None or key in wanted.get("extra", {}):
                continue
            items[key] = [make(i) for i in listed]
        if "mapSettings" in wanted:
            items["MainDocumentMapView"] = {"$dict": wanted["mapSettings"]}
        items.update(wanted.get("extra", {}))
        return {"$dict": items}


def describe(path):
    """What plistlib reads: the root's keys and, per list, the UIDs of its members."""
    with open(path, "rb") as source:
        archive = plistlib.load(source)
    objects = archive["$objects"]
    root = objects[archive["$top"]["root"].data]
    keys = [objects[k.data] for k in root["NS.keys"]]
    values = dict(zip(keys, root["NS.objects"]))
    out = {"archiver": archive["$archiver"], "version": archive["$version"],
           "classname": objects[root["$class"].data]["$classname"], "keys": sorted(keys), "lists": {}}
    for key in ("wayPoints", "sections", "routes"):
        if key in values:
            record = objects[values[key].data]
            out["lists"][key] = [uid.data for uid in record["NS.objects"]]
    # Each section's start and end, and each route's start, as UIDs.
    out["sectionEnds"] = []
    for uid in out["lists"].get("sections", []):
        record = objects[uid]
        out["sectionEnds"].append([record["sectionStart"].data, record["sectionEnd"].data])
    out["routeStarts"] = [objects[uid]["startWayPoint"].data for uid in out["lists"].get("routes", [])]
    if "version" in values:
        out["rootVersion"] = objects[values["version"].data]
    if "MainDocumentMapView" in values:
        settings = objects[values["MainDocumentMapView"].data]
        out["mapSettingsKeys"] = sorted(objects[k.data] for k in settings["NS.keys"])
    for key in ("lastSelectedRouteName", "lastSelectedRouteIdentifier"):
        if key in values:
            out[key] = objects[values[key].data]
    return out


def main():
    if sys.argv[1] == "--describe":
        print(json.dumps(describe(sys.argv[2]), sort_keys=True))
        return
    path, text = sys.argv[1], sys.argv[2]
    with open(path, "wb") as out:
        out.write(archive_bytes(Document(json.loads(text)).root()))


if __name__ == "__main__":
    main()
