#!/usr/bin/python3
"""Writes workout archives of any class version with plistlib alone, from the table of keys each
version of the workout record holds, so that tests can read archives the program's own
archiver no longer writes. It also reads an archive back into JSON, so that tests can check
what the program writes with a second, independent reader.

usage: WorkoutArchiveFixture.py write OUTPUT.archive JSON
       WorkoutArchiveFixture.py dump INPUT.archive

The JSON of "write" describes a workout:
  {"version": 9,                 the MRWorkout class version the archive claims (0: no key)
   "class": "MRWorkout",         or "MRWorkoutLap"
   "points": [{"time": 10.0, "distance": 0.0, "lat": 50.0, "lon": 10.0, "heartRate": 120}, ...],
   "pointsKey": "workoutPoints", the key of the points when not the version's own
   "laps": [workout, ...],       laps, each described the same way (with "round")
   "values": {"name": "Run", "duration": 0.0, ...},
   "omit": ["avgCadence", ...]}
Every key the version holds is written, with a plain default unless "values" gives it; keys in
"omit" are left out, and "values" may add keys the version does not hold. Points are written
in the present layout of the workout point.

"dump" prints the root object as JSON: objects as {"$classes": [...], key: value, ...}, arrays
as lists, nil as null.
"""

import json
import os
import plistlib
import sys

# The plain writer lives next to this script; importing it must leave no cache in the sources.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'Model'))
from KeyedArchiveFixture import Writer as KeyedWriter  # noqa: E402

UNSET = -9999999.999999

POINT_CLASSES = ["MRWorkoutPoint", "MRRoutePoint", "MRTrackPoint", "HVObservableObject", "NSObject"]
WORKOUT_CLASSES = ["MRWorkout", "MRTrack", "HVObservableObject", "NSObject"]
LAP_CLASSES = ["MRWorkoutLap"] + WORKOUT_CLASSES

# The stores every version from 9 on holds, in the order they are written.
STORES_FROM_9 = ["ascent", "descent", "weigth", "calories", "avgSpeed", "maxSpeed", "avgHeartRate",
                 "maxHeartRate", "avgCadence", "maxCadence", "avgPower", "maxPower",
                 "avgVerticalOscillation", "minVerticalOscillation"]


def version_keys(version):
    """The keys an archive of the version holds besides its points and laps, with defaults."""
    keys = {}
    if version >= 3:
        keys["MRTrack_version"] = 1
    keys["scale"] = 1.0
    if version > 0:
        keys["MRWorkout_version"] = version
    if version <= 8:
        keys["distance"] = 0.0
        if version >= 2:
            keys["routeIdentifier"] = None
        if version >= 4:
            keys["maxHeartRate"] = 0.0
            keys["avgHeartRate"] = 0.0
        if version >= 5:
            keys["hasDistance"] = True
        if version >= 6:
            keys["maxSpeed"] = 0.0
            keys["avgSpeed"] = 0.0
        if version >= 7:
            keys["ascent"] = 0.0
            keys["descent"] = 0.0
        if version == 8:
            keys["fixDistance"] = 0.0
        return keys
    keys["name"] = None
    keys["identifier"] = "MRWorkout_fixture"
    keys["startDistance"] = 0.0
    if version >= 10:
        keys["sportActivity"] = 0
    keys["routeIdentifier"] = None
    keys["startTime"] = UNSET
    keys["duration"] = UNSET
    if version >= 11:
        keys["movingDuration"] = UNSET
    keys["distance"] = UNSET
    keys["hasDistance"] = True
    for key in STORES_FROM_9:
        keys[key] = UNSET
    keys["minVerticalOscillation"] = 9999999.999999
    return keys


class Writer(KeyedWriter):
    """The plain archive writer with the workout's records."""

    def value(self, item):
        """A key's value: scalars stand in the object's record, the rest are references."""
        if isinstance(item, (bool, int, float)):
            return item
        if item is None:
            return plistlib.UID(0)
        return self.add(item)

    def array(self, uids):
        return self.add({"NS.objects": uids, "$class": self.class_ref(["NSArray", "NSObject"])})

    def point(self, spec):
        record = {
            "MRWorkoutPoint_version": 5, "MRRoutePoint_version": 3, "MRTrackPoint_version": 8,
            "identifier": None, "lat": -188.0, "lon": -366.0, "alt": 0.0, "time": 0.0,
            "distance": UNSET, "speed": -1.0, "course": -1.0, "fixedWGS84Position": True,
            "lap": 0, "directions": None, "heartRate": 0, "cadence": 0, "calories": 0, "power": 0,
            "temperature": UNSET, "MRWorkoutPointDataType": 0,
        }
        record["identifier"] = "fixture_point_%d" % len(self.objects)
        record.update(spec)
        uid = self.add({})
        out = {key: self.value(item) for key, item in record.items()}
        out["$class"] = self.class_ref(POINT_CLASSES)
        self.objects[uid.data] = out
        return uid

    def workout(self, spec):
        version = spec.get("version", 12)
        is_lap = spec.get("class", "MRWorkout") == "MRWorkoutLap"
        keys = version_keys(version)
        if is_lap:
            keys["round"] = 0
        keys.update(spec.get("values", {}))
        uid = self.add({})
        points = [self.point(p) for p in spec.get("points", [])]
        laps = [self.workout(lap) for lap in spec.get("laps", [])]
        points_key = spec.get("pointsKey", "workoutPoints" if version < 3 else "trackPoints")
        if points_key not in keys:
            keys[points_key] = None
        if points:
            keys[points_key] = self.array(points)
        if laps:
            keys["laps"] = self.array(laps)
        elif version >= 9 and "laps" not in keys:
            keys["laps"] = None
        for key in spec.get("omit", []):
            keys.pop(key, None)
        out = {}
        for key, item in keys.items():
            out[key] = item if isinstance(item, plistlib.UID) else self.value(item)
        out["$class"] = self.class_ref(LAP_CLASSES if is_lap else WORKOUT_CLASSES)
        self.objects[uid.data] = out
        return uid


def write(path, text):
    writer = Writer()
    root = writer.workout(json.loads(text))
    archive = {"$archiver": "NSKeyedArchiver", "$version": 100000,
               "$top": {"root": root}, "$objects": writer.objects}
    with open(path, "wb") as out:
        plistlib.dump(archive, out, fmt=plistlib.FMT_BINARY, sort_keys=True)


def dump(path):
    with open(path, "rb") as source:
        archive = plistlib.load(source)
    objects = archive["$objects"]

    def resolve(item, depth=0):
        if depth > 64:
            raise ValueError("nested too deep")
        if isinstance(item, plistlib.UID):
            if item.data == 0:
                return None
            return resolve(objects[item.data], depth + 1)
        if isinstance(item, dict) and "$class" in item:
            chain = objects[item["$class"].data]["$classes"]
            if chain[0] == "NSArray":
                return [resolve(v, depth + 1) for v in item["NS.objects"]]
            out = {"$classes": chain}
            for key, value in item.items():
                if key != "$class":
                    out[key] = resolve(value, depth + 1)
            return out
        return item

    print(json.dumps(resolve(archive["$top"]["root"]), sort_keys=True))


def main():
    if sys.argv[1] == "write":
        write(sys.argv[2], sys.argv[3])
    elif sys.argv[1] == "dump":
        dump(sys.argv[2])
    else:
        raise SystemExit(__doc__)


if __name__ == "__main__":
    main()
