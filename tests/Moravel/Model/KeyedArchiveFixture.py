#!/usr/bin/python3
"""Writes a keyed archive in the platform's layout with plistlib alone, independent of the
program's archiver, so that tests can read archives of older class versions.

usage: KeyedArchiveFixture.py OUTPUT.archive JSON

JSON describes the root value. An object is a JSON object with "$classes" (the class chain,
nearest first) and its keys; "$ref": name gives it a name, and {"$same": name} refers to the
object of that name again. Within objects, JSON numbers with a fraction or an exponent are
written as reals, whole numbers as integers, true/false as booleans, strings and nested
objects as references. {"$point": [x, y]} is a point value. JSON arrays are NSArray records.
"""

import json
import plistlib
import sys


class Writer:
    def __init__(self):
        self.objects = ["$null"]
        self.classes = {}
        self.named = {}

    def add(self, value):
        self.objects.append(value)
        return plistlib.UID(len(self.objects) - 1)

    def class_ref(self, chain):
        key = tuple(chain)
        if key not in self.classes:
            self.classes[key] = self.add({"$classname": chain[0], "$classes": list(chain)})
        return self.classes[key]

    def reference(self, value):
        if value is None:
            return plistlib.UID(0)
        if isinstance(value, str):
            return self.add(value)
        if isinstance(value, bool) or isinstance(value, (int, float)):
            return self.add(value)
        if isinstance(value, list):
            record = {}
            uid = self.add(record)
            record["NS.objects"] = [self.reference(v) for v in value]
            record["$class"] = self.class_ref(["NSArray", "NSObject"])
            return uid
        if "$same" in value:
            return self.named[value["$same"]]
        if "$point" in value:
            x, y = value["$point"]
            return self.add({"NS.pointval": "{%r, %r}" % (x, y), "NS.special": 1,
                             "$class": self.class_ref(["NSValue", "NSObject"])})
        record = {}
        uid = self.add(record)
        if "$ref" in value:
            self.named[value["$ref"]] = uid
        for key, item in value.items():
            if key in ("$classes", "$ref"):
                continue
            if isinstance(item, (bool, int, float)):
                record[key] = item
            else:
                record[key] = self.reference(item)
        record["$class"] = self.class_ref(value["$classes"])
        return uid


def main():
    path, text = sys.argv[1], sys.argv[2]
    writer = Writer()
    root = writer.reference(json.loads(text))
    archive = {"$archiver": "NSKeyedArchiver", "$version": 100000,
               "$top": {"root": root}, "$objects": writer.objects}
    with open(path, "wb") as out:
        plistlib.dump(archive, out, fmt=plistlib.FMT_BINARY, sort_keys=True)


if __name__ == "__main__":
    main()
