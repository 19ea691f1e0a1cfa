#!/usr/bin/env python3
# Writes the saved inputs of the FIT decoder's fuzzer: small files that reach each part of the
# format (both byte orders, compressed timestamps rolling over, developer fields, arrays, chained
# files, enhanced-only records) and a few damaged ones.
#   fuzz/make-fit-corpus.py      (from the top folder; overwrites its files)
# The corpus also holds an activity written by the format owner's JavaScript SDK
# (tests/oracles/fitsdk: node fit-oracle.mjs write sdk-activity.fit) and a course written by
# gpsbabel from a three-point GPX (gpsbabel -i gpx -f x.gpx -o garmin_fit -F gpsbabel-course.fit).
import os
import struct

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'corpus', 'FITDecoder')


def crc16(data, crc=0):
    for byte in data:
        crc ^= byte
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return crc


class Encoder:
    def __init__(self):
        self.data = b''
        self.fields = {}

    def define(self, local, number, fields, big=False, developer=()):
        order = '>' if big else '<'
        header = 0x40 | (0x20 if developer else 0) | local
        self.data += struct.pack(order + 'BBBHB', header, 0, 1 if big else 0, number, len(fields))
        for field in fields:
            self.data += struct.pack('BBB', *field[:3])
        if developer:
            self.data += struct.pack('B', len(developer))
            for field in developer:
                self.data += struct.pack('BBB', *field)
        self.fields[local] = (order, [f[3] for f in fields], sum(f[1] for f in developer))

    def write(self, local, values, compressed_offset=None):
        order, formats, developer = self.fields[local]
        if compressed_offset is None:
            self.data += bytes([local])
        else:
            self.data += bytes([0x80 | (local << 5) | compressed_offset])
        for fmt, value in zip(formats, values):
            self.data += struct.pack(order + fmt, *value) if isinstance(value, tuple) else struct.pack(order + fmt, value)
        self.data += b'\x5a' * developer

    def file(self, header_size=14, wrong_crc=False):
        header = struct.pack('<BBHI4s', header_size, 0x20, 21222, len(self.data), b'.FIT')
        if header_size == 14:
            header += struct.pack('<H', crc16(header))
        body = header + self.data
        return body + struct.pack('<H', (crc16(body) + (1 if wrong_crc else 0)) & 0xFFFF)


# Field definitions: (number, size, base type, struct format).
FILE_ID = [(0, 1, 0x00, 'B'), (1, 2, 0x84, 'H'), (2, 2, 0x84, 'H'), (3, 4, 0x8C, 'I'), (4, 4, 0x86, 'I')]
RECORD = [(253, 4, 0x86, 'I'), (0, 4, 0x85, 'i'), (1, 4, 0x85, 'i'), (2, 2, 0x84, 'H'), (3, 1, 0x02, 'B'),
          (4, 1, 0x02, 'B'), (5, 4, 0x86, 'I'), (6, 2, 0x84, 'H'), (7, 2, 0x84, 'H'), (13, 1, 0x01, 'b')]
LAP = [(2, 4, 0x86, 'I'), (7, 4, 0x86, 'I'), (9, 4, 0x86, 'I'), (13, 2, 0x84, 'H'), (15, 1, 0x02, 'B'),
       (77, 2, 0x84, 'H')]
SESSION = [(2, 4, 0x86, 'I'), (5, 1, 0x00, 'B'), (6, 1, 0x00, 'B'), (7, 4, 0x86, 'I'), (24, 1, 0x02, 'B'),
           (26, 2, 0x84, 'H'), (57, 1, 0x01, 'b')]
START = 1084946400  # 2024-05-18T06:00:00Z


def activity(big=False):
    e = Encoder()
    e.define(0, 0, FILE_ID, big)
    e.write(0, [4, 1, 3121, 3999999999, START])
    e.define(1, 20, RECORD, big)
    for i in range(8):
        e.write(1, [START + i, 565228434 + 400 * i, 101906450 - 300 * i, 4550 + i, 120 + i, 80, 275 * i, 2750, 200 + i,
                    -3 + i])
    e.define(2, 19, LAP, big)
    e.write(2, [START, 8000, 1925, 2750, 124, 923])
    e.define(3, 18, SESSION, big)
    e.write(3, [START, 1, 3, 8000, 35, 1, -2])
    return e


def compressed():
    e = Encoder()
    e.define(0, 20, [(253, 4, 0x86, 'I'), (3, 1, 0x02, 'B')], True)
    e.define(1, 20, [(0, 4, 0x85, 'i'), (1, 4, 0x85, 'i'), (3, 3, 0x02, 'BBB')], True, developer=[(0, 4, 0), (1, 1, 0)])
    e.write(0, [START + 27, 100])
    for step, offset in enumerate([30, 2, 2, 31, 0, 17]):
        e.write(1, [565228434 + step, 101906450 - step, (130 + step, 131, 132)], compressed_offset=offset)
    e.define(2, 21, [(253, 4, 0x86, 'I'), (0, 1, 0x00, 'B')])
    e.write(2, [START + 1000, 0])
    e.write(1, [565228434, 101906450, (140, 141, 142)], compressed_offset=9)
    return e


def enhanced():
    e = Encoder()
    e.define(0, 20, [(253, 4, 0x86, 'I'), (73, 4, 0x86, 'I'), (78, 4, 0x86, 'I'), (1, 4, 0x88, 'f'),
                     (100, 6, 0x07, '6s')])
    for i in range(4):
        e.write(0, [START + i, 3250 + i, 4563 + i, 8.5, b'abcdef'])
    return e


def undefined_local():
    e = activity()
    e.data += b'\x07abc'
    return e


def save(name, data):
    with open(os.path.join(here, name), 'wb') as f:
        f.write(data)


os.makedirs(here, exist_ok=True)
save('valid-activity.fit', activity().file())
save('valid-big-endian-activity.fit', activity(big=True).file(header_size=12))
save('valid-compressed-timestamps.fit', compressed().file())
save('valid-enhanced-only.fit', enhanced().file())
save('valid-chained.fit', activity().file() + compressed().file(header_size=12))
save('bad-crc.fit', activity().file(wrong_crc=True))
save('truncated.fit', activity().file()[:-7])
save('malformed-undefined-local.fit', undefined_local().file())
