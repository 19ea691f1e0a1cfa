#!/usr/bin/env python3
# Writes the corpus inputs of shared structures: thirty levels of arrays (or dictionaries),
# each referring ten times to the level below, a few hundred bytes for 10^30 leaves. Read, they
# are lists shared from level to level; the writers must write them back as small.
#   fuzz/make-shared-corpus.py      (from the top folder; overwrites the four files)
import os
import plistlib

LEVELS, WIDTH = 30, 10
here = os.path.dirname(os.path.abspath(__file__))


def save(folder, name, data):
    with open(os.path.join(here, 'corpus', folder, name), 'wb') as f:
        f.write(data)


# plistlib writes an object it meets again as a reference to the first, as our reader shares.
arrays, dictionaries = 'leaf', 'leaf'
for _ in range(LEVELS):
    arrays = [arrays] * WIDTH
    dictionaries = {'k%d' % k: dictionaries for k in range(WIDTH)}
save('BinaryPropertyList', 'valid-shared-arrays', plistlib.dumps(arrays, fmt=plistlib.FMT_BINARY))
save('BinaryPropertyList', 'valid-shared-dictionaries', plistlib.dumps(dictionaries, fmt=plistlib.FMT_BINARY))


def archive(class_name):
    # $objects: "$null", the levels, the leaf, the class, the keys.
    leaf, cls = LEVELS + 1, LEVELS + 2
    keys = [plistlib.UID(LEVELS + 3 + k) for k in range(WIDTH)]
    objects = ['$null']
    for i in range(1, LEVELS + 1):
        record = {'NS.objects': [plistlib.UID(i + 1)] * WIDTH, '$class': plistlib.UID(cls)}
        if class_name == 'NSDictionary':
            record['NS.keys'] = keys
        objects.append(record)
    objects += ['leaf', {'$classname': class_name, '$classes': [class_name, 'NSObject']}]
    objects += ['k%d' % k for k in range(WIDTH)]
    assert len(objects) == leaf + 1 + 1 + WIDTH
    return plistlib.dumps({'$archiver': 'NSKeyedArchiver', '$version': 100000, '$top': {'root': plistlib.UID(1)},
                           '$objects': objects}, fmt=plistlib.FMT_BINARY)


save('KeyedArchive', 'valid-shared-arrays', archive('NSArray'))
save('KeyedArchive', 'valid-shared-dictionaries', archive('NSDictionary'))
