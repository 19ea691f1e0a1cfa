#!/usr/bin/python3
"""Reads a model snapshot file with plistlib alone, checks its layout and prints a JSON summary;
optionally writes the same property list again with plistlib, so that the program can read a
snapshot that it did not write itself.

usage: ModelSnapshotFixture.py INPUT [OUTPUT xml|binary]

The summary holds the names of the way points (their "name"), sections (their "name") and
routes (their "name"), in file order, the "selection" and "mutation" entries and the principal
class. A layout error is printed to standard error and the script exits with status 1.
"""

import datetime
import json
import plistlib
import sys

POINT_KEYS = {"id", "latitude", "longitude", "altitude", "time", "distance"}
WAY_POINT_KEYS = POINT_KEYS | {"name"}
WORKOUT_POINT_KEYS = POINT_KEYS | {"heartRate", "speed"}
SECTION_KEYS = {"id", "name", "start", "end", "track"}
ROUTE_KEYS = {"id", "start", "sections", "name"}


def fail(message):
    sys.stderr.write(message + "\n")
    sys.exit(1)


def expect(condition, message):
    if not condition:
        fail(message)


def is_real(value):
    return isinstance(value, float)


def check_point(point, where):
    expect(isinstance(point, dict), where + ": not a dictionary")
    keys = set(point)
    expect(keys in (POINT_KEYS, WAY_POINT_KEYS, WORKOUT_POINT_KEYS), where + ": keys " + repr(sorted(keys)))
    expect(isinstance(point["id"], str) and point["id"], where + ": id")
    for key in ("latitude", "longitude", "altitude", "time", "distance"):
        expect(is_real(point[key]), where + ": " + key + " is no real")
    if "heartRate" in point:
        expect(isinstance(point["heartRate"], int) and point["heartRate"] >= 0, where + ": heartRate")
    if "name" in point:
        expect(isinstance(point["name"], str), where + ": name")


def check_track(track, where):
    expect(isinstance(track, dict), where + ": not a dictionary")
    expect(set(track) <= {"id", "trackPoints"} and "id" in track, where + ": keys " + repr(sorted(track)))
    expect(isinstance(track["id"], str) and track["id"].startswith("MRTrack_"), where + ": id")
    if "trackPoints" in track:
        points = track["trackPoints"]
        expect(isinstance(points, list) and points, where + ": trackPoints")
        for i, point in enumerate(points):
            check_point(point, "%s point %d" % (where, i))


def main():
    with open(sys.argv[1], "rb") as f:
        root = plistlib.load(f)
    expect(isinstance(root, dict), "root is no dictionary")
    bundle = root.get("bundle")
    expect(isinstance(bundle, dict), "bundle")
    expect(bundle.get("NSPrincipalClass") == "MRModelSnapshot", "principal class")
    date = bundle.get("date")
    expect(isinstance(date, str) and date.endswith("Z"), "date")
    datetime.datetime.strptime(date[:19], "%Y-%m-%dT%H:%M:%S")
    contents = root.get("contents")
    expect(isinstance(contents, dict), "contents")
    expect(isinstance(contents.get("id"), str) and contents["id"].startswith("MRModelSnapshot_"), "contents id")
    expect(set(contents) <= {"id", "waypoints", "sections", "routes"}, "contents keys")

    ids = set()
    summary = {"waypoints": [], "sections": [], "routes": []}
    for i, wayPoint in enumerate(contents.get("waypoints", [])):
        check_point(wayPoint, "way point %d" % i)
        expect(set(wayPoint) == WAY_POINT_KEYS, "way point %d keys" % i)
        ids.add(wayPoint["id"])
        summary["waypoints"].append(wayPoint["name"])
    for i, section in enumerate(contents.get("sections", [])):
        where = "section %d" % i
        expect(isinstance(section, dict) and set(section) <= SECTION_KEYS, where + ": keys")
        for key in ("start", "end"):
            if key in section:
                expect(section[key] in ids, where + ": " + key + " names no way point of the snapshot")
        check_track(section["track"], where + " track")
        ids.add(section["id"])
        summary["sections"].append(section["name"])
    for i, route in enumerate(contents.get("routes", [])):
        where = "route %d" % i
        expect(isinstance(route, dict) and set(route) == ROUTE_KEYS, where + ": keys")
        expect(route["start"] in ids, where + ": start")
        expect(isinstance(route["sections"], list) and route["sections"], where + ": sections")
        for section in route["sections"]:
            expect(section in ids, where + ": section " + repr(section) + " not in the snapshot")
        summary["routes"].append(route["name"])
    for key in ("selection", "mutation"):
        if key in root:
            expect(isinstance(root[key], dict), key)
            summary[key] = root[key]
    summary["principalClass"] = bundle["NSPrincipalClass"]
    print(json.dumps(summary, sort_keys=True))

    if len(sys.argv) > 2:
        form = plistlib.FMT_BINARY if sys.argv[3] == "binary" else plistlib.FMT_XML
        with open(sys.argv[2], "wb") as f:
            plistlib.dump(root, f, fmt=form)


main()
