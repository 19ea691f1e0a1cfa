#!/usr/bin/python3
"""An independent reader of cloud payloads: gzip, then the object-graph archive.

Prints the decoded graph as JSON (keyed objects as {"$class": name, key: value, ...}, dates as
{"$date": seconds since 1970}, coordinates as {"$coordinate": [lat, lon]}, mutable strings as
{"$mutable": text}), so that a test can compare what another implementation reads from our bytes.
Exits with status 1 and a reason on standard error when the data is refused.
"""
import gzip
import json
import struct
import sys


class Refused(Exception):
    pass


class Reader:
    def __init__(self, data):
        self.data = data
        self.pos = 0
        self.objects = []
        self.strings = []

    def take(self, fmt, align):
        if align > 1 and self.pos % align:
            self.pos += align - self.pos % align
        size = struct.calcsize(fmt)
        if self.pos + size > len(self.data):
            raise Refused("ends early")
        value = struct.unpack_from("<" + fmt, self.data, self.pos)[0]
        self.pos += size
        return value

    def cstring(self):
        end = self.data.find(b"\0", self.pos)
        if end < 0:
            raise Refused("unterminated string")
        text = self.data[self.pos:end].decode("utf-8")
        self.pos = end + 1
        return text

    def index(self, code, base):
        width = code - base
        return self.take("B", 1) if width == 0 else self.take("H", 2) if width == 1 else self.take("I", 4)

    def value(self):
        code = self.take("B", 1)
        if code == 0:
            return code, None
        if 2 <= code <= 4:
            i = self.index(code, 2)
            if i >= len(self.objects):
                raise Refused("object reference beyond table")
            return code, self.objects[i]
        if 5 <= code <= 7:
            i = self.index(code, 5)
            if i >= len(self.strings):
                raise Refused("string reference beyond table")
            return code, self.strings[i]
        if code == 8:
            text = self.cstring()
            self.strings.append(text)
            return code, text
        if code == 23:
            slot = len(self.objects)
            self.objects.append(None)
            self.objects[slot] = {"$mutable": self.cstring()}
            return code, self.objects[slot]
        if code == 10:
            count = self.take("I", 4)
            if count > len(self.data) - self.pos:
                raise Refused("count beyond bytes left")
            items = [self.value()[1] for _ in range(count)]
            self.objects.append(items)
            return code, items
        if code == 13 or code == 14:
            return code, code == 13
        if code == 45 or code == 46:
            return code, 1 if code == 45 else 0
        formats = {15: ("b", 1), 16: ("h", 2), 17: ("i", 4), 18: ("q", 8), 19: ("f", 4), 20: ("d", 8)}
        if code in formats:
            fmt, align = formats[code]
            return code, self.take(fmt, align)
        if code == 22:
            slot = len(self.objects)
            self.objects.append(None)
            self.objects[slot] = {"$date": self.take("d", 8)}
            return code, self.objects[slot]
        if code == 47:
            slot = len(self.objects)
            self.objects.append(None)
            lat = self.take("f", 4)
            lon = self.take("f", 4)
            self.objects[slot] = {"$coordinate": [lat, lon]}
            return code, self.objects[slot]
        if code == 43:
            name_code, name = self.value()
            if name_code not in (5, 6, 7, 8):
                raise Refused("class name is no string")
            result = {"$class": name}
            while True:
                value_code, value = self.value()
                if value_code == 0:
                    break
                key_code, key = self.value()
                if key_code not in (5, 6, 7, 8):
                    raise Refused("key is no string")
                result[key] = value
            self.objects.append(result)
            return code, result
        raise Refused("type code %d not read here" % code)


def read(payload):
    data = gzip.decompress(payload) if payload[:2] == b"\x1f\x8b" else payload
    if len(data) < 20:
        raise Refused("shorter than the header")
    magic, major, minor, objects, classes, strings = struct.unpack_from("<IHHIII", data, 0)
    if magic != 0x46415354:
        raise Refused("bad magic")
    if major != 3:
        raise Refused("version %d" % major)
    reader = Reader(data)
    reader.pos = 20
    root = reader.value()[1]
    return {"header": {"major": major, "minor": minor, "objects": objects, "classes": classes, "strings": strings},
            "root": root}


def main():
    with open(sys.argv[1], "rb") as f:
        payload = f.read()
    try:
        result = read(payload)
    except Refused as refusal:
        sys.stderr.write(str(refusal) + "\n")
        return 1
    json.dump(result, sys.stdout, sort_keys=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
