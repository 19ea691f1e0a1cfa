# Reads and writes property lists with Python's plistlib, which implements both forms on its
# own, so the tests can check our reader and writer against it.
#   plistcheck.py check FILE EXPR           exit 0 when FILE holds the value of EXPR
#   plistcheck.py write xml|binary FILE EXPR   write the value of EXPR to FILE
# EXPR is a Python expression; datetime, timedelta and UID are at hand. Values are compared
# with their types and dictionary key order, so True is not 1 and 1.0 is not 1.
import datetime
import plistlib
import sys

names = {'datetime': datetime.datetime, 'timedelta': datetime.timedelta, 'UID': plistlib.UID,
         'inf': float('inf')}


def normal(value):
    if isinstance(value, dict):
        return ('dict', tuple((k, normal(v)) for k, v in value.items()))
    if isinstance(value, (list, tuple)):
        return ('list', tuple(normal(v) for v in value))
    return (type(value).__name__, value)


command = sys.argv[1]
if command == 'check':
    with open(sys.argv[2], 'rb') as f:
        got = plistlib.load(f)
    want = eval(sys.argv[3], names)
    if normal(got) != normal(want):
        print('read:    ', repr(got))
        print('expected:', repr(want))
        sys.exit(1)
elif command == 'write':
    fmt = plistlib.FMT_BINARY if sys.argv[2] == 'binary' else plistlib.FMT_XML
    with open(sys.argv[3], 'wb') as f:
        plistlib.dump(eval(sys.argv[4], names), f, fmt=fmt, sort_keys=False)
else:
    sys.exit(2)
