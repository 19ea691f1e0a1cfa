# Writes and reads keyed archives with Python's plistlib alone, in the platform's layout
# ($archiver, $version, $top, $objects with "$null" first, class records with $classname and
# $classes), so the tests can check our archiver and unarchiver against an independent reader.
#   keyedarchive.py write FILE [xml]   write the sample archive the tests decode
#   keyedarchive.py dump FILE          check the layout and print the object graph as text
import plistlib
import sys

UID = plistlib.UID


class Archive:
    def __init__(self):
        self.objects = ['$null']
        self.classes = {}

    def add(self, value):
        self.objects.append(value)
        return UID(len(self.objects) - 1)

    def reserve(self):
        return self.add(None)

    def put(self, uid, value):
        self.objects[uid.data] = value

    def cls(self, *chain):
        if chain[0] not in self.classes:
            self.classes[chain[0]] = self.add({'$classname': chain[0], '$classes': list(chain)})
        return self.classes[chain[0]]

    def array(self, items, name='NSArray'):
        return self.add({'NS.objects': list(items), '$class': self.cls(name, 'NSObject')})

    def data(self, root, fmt=plistlib.FMT_BINARY):
        archive = {'$archiver': 'NSKeyedArchiver', '$version': 100000,
                   '$top': {'root': root}, '$objects': self.objects}
        return plistlib.dumps(archive if fmt == plistlib.FMT_BINARY else xml_form(archive), fmt=fmt)


def xml_form(value):
    # The XML form has no UID element: references are dictionaries {"CF$UID": n}.
    if isinstance(value, UID):
        return {'CF$UID': value.data}
    if isinstance(value, dict):
        return {k: xml_form(v) for k, v in value.items()}
    if isinstance(value, list):
        return [xml_form(v) for v in value]
    return value


def node(archive, uid, version, name, chain=('ArchiveNode', 'NSObject'), **keys):
    record = {'ArchiveNode_version': version, 'name': archive.add(name), '$class': archive.cls(*chain)}
    record.update(keys)
    archive.put(uid, record)


def sample(fmt):
    # The nested archive: a node archived on its own, held as data by node A.
    inner = Archive()
    inner_root = inner.reserve()
    node(inner, inner_root, 2, 'inner', count=11)
    nested = inner.data(inner_root)

    a = Archive()
    root = a.reserve()
    na, nb, nc = a.reserve(), a.reserve(), a.reserve()
    # A and B refer to each other (a cycle); C is shared by A's children and the root.
    node(a, na, 2, 'A', count=3, weight=2.5, flag=True, peer=nb,
         children=a.array([nc], 'NSMutableArray'), nested=a.add(nested))
    # B has version 1 and leaves out count, weight, flag and children: they read as 0, NO, nil.
    node(a, nb, 1, 'B', peer=na)
    # C is a subclass; its count is stored as a real and its weight as an integer.
    node(a, nc, 2, 'C', ('ArchiveLeaf', 'ArchiveNode', 'NSObject'), count=7.9, weight=4,
         peer=UID(0))
    keys = ['version', 'nodes', 'shared', 'title', 'saved', 'origin', 'none']
    values = [a.add(14), a.array([na, nb]), nc, a.add('Route \u00e9t\u00e9'),
              a.add({'NS.time': 1000.5, '$class': a.cls('NSDate', 'NSObject')}),
              a.add({'NS.pointval': '{1.5, -2}', 'NS.special': 1, '$class': a.cls('NSValue', 'NSObject')}),
              a.add({'$class': a.cls('NSNull', 'NSObject')})]
    a.put(root, {'NS.keys': [a.add(k) for k in keys], 'NS.objects': values,
                 '$class': a.cls('NSMutableDictionary', 'NSDictionary', 'NSObject')})
    return a.data(root, fmt)


def fail(message):
    print('layout: ' + message)
    sys.exit(1)


def dump(data):
    """The archive's object graph as text: objects are named Class#n in the order first met and
    later references to them read @Class#n; class chains are listed once at the end."""
    plist = plistlib.loads(data)
    if plist.get('$archiver') != 'NSKeyedArchiver':
        fail('$archiver is %r' % plist.get('$archiver'))
    if plist.get('$version') != 100000:
        fail('$version is %r' % plist.get('$version'))
    objects = plist['$objects']
    if objects[0] != '$null':
        fail('$objects[0] is %r' % objects[0])
    if sorted(plist) != ['$archiver', '$objects', '$top', '$version']:
        fail('top-level keys %r' % sorted(plist))
    names = {}
    chains = {}

    def ref(uid):
        if not isinstance(uid, UID) or not 0 <= uid.data < len(objects):
            fail('bad reference %r' % (uid,))
        return uid.data

    def scalar(value):
        if isinstance(value, bool):
            return 'bool:%s' % value
        if isinstance(value, int):
            return 'int:%d' % value
        if isinstance(value, float):
            return 'real:%r' % value
        if isinstance(value, str):
            return 'str:%r' % value
        if isinstance(value, bytes):
            try:
                return 'archive(%s)' % dump(value)
            except Exception:
                return 'data:%s' % value.hex()
        return None

    def render(uid):
        index = ref(uid)
        if index == 0:
            return 'nil'
        value = objects[index]
        text = scalar(value)
        if text is not None:
            return text
        if not isinstance(value, dict) or '$class' not in value:
            fail('object %d is %r' % (index, value))
        record = objects[ref(value['$class'])]
        if not isinstance(record, dict) or not isinstance(record.get('$classname'), str):
            fail('class record of object %d is %r' % (index, record))
        cls, classes = record['$classname'], record.get('$classes')
        if not isinstance(classes, list) or classes[0] != cls or classes[-1] != 'NSObject':
            fail('class chain of %s is %r' % (cls, classes))
        chains[cls] = classes
        keys = sorted(k for k in value if k != '$class')
        if cls in ('NSArray', 'NSMutableArray', 'NSSet', 'NSMutableSet'):
            return '%s[%s]' % (cls, ', '.join(render(u) for u in value['NS.objects']))
        if cls in ('NSDictionary', 'NSMutableDictionary'):
            pairs = sorted((render(k), render(v)) for k, v in zip(value['NS.keys'], value['NS.objects']))
            return '%s{%s}' % (cls, ', '.join('%s: %s' % p for p in pairs))
        if cls in ('NSDate', 'NSNull', 'NSValue'):
            return '%s(%s)' % (cls, ', '.join('%s=%s' % (k, scalar(value[k])) for k in keys))
        if index in names:
            return '@' + names[index]
        names[index] = '%s#%d' % (cls, len(names) + 1)
        parts = []
        for key in keys:
            v = value[key]
            parts.append('%s=%s' % (key, render(v) if isinstance(v, UID) else scalar(v)))
        return '%s{%s}' % (names[index], ', '.join(parts))

    top = plist['$top']
    text = '; '.join('%s: %s' % (key, render(top[key])) for key in sorted(top))
    return text + ' | classes ' + ' '.join('<%s>' % ','.join(chains[c]) for c in sorted(chains))


command = sys.argv[1]
if command == 'write':
    fmt = plistlib.FMT_XML if sys.argv[3:] == ['xml'] else plistlib.FMT_BINARY
    with open(sys.argv[2], 'wb') as f:
        f.write(sample(fmt))
elif command == 'dump':
    with open(sys.argv[2], 'rb') as f:
        print(dump(f.read()))
else:
    sys.exit(2)
