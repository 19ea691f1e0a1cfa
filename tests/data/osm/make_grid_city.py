#!/usr/bin/python3
"""Writes a synthetic grid city as OpenStreetMap XML, and beside it what a reader should make of it.

Usage: make_grid_city.py OUTPUT.osm [--rows N] [--columns M] [--uniform] [--way-nodes K] [--holes]

The city is a grid of junctions about 110 m apart north of 48.1 N, 11.5 E. Every row is a street,
every column a lane, with highway types taken in turn from a fixed list (residential, primary,
tertiary, footway, cycleway, track, path, steps, service, living_street, pedestrian, unclassified),
some of them gated (access=private, foot=no). Beside the streets stand:
  - a loop way that passes one junction twice in its middle (ids 8xxxxxxx),
  - a track of 1500 nodes along the southern edge,
  - a railway, a river, building outlines, a multipolygon outline and ways tagged only with a
    name or only with highway=service,
  - points of interest with tags of their own that no way uses.
The nodes are written before the ways (as OSM XML lists them), each with the attributes in the
order lat, lon, id, version, timestamp, user, uid, so that a tool that rewrites the file (osmium
cat) gives another attribute layout. The user names contain the letters "lat" and "lon".

--uniform writes only the grid, every street a footway without gates, so that every router sees the
same network of one kind. --way-nodes K cuts every street into ways of at most K nodes (neighbouring
ways share their end junction), as a city is mapped. --holes leaves out about one way in thirteen, as
parks, rivers and building sites interrupt a city's streets.

OUTPUT.overpass.json holds the whole city as an Overpass interpreter answers in JSON ([out:json]):
an object whose "elements" list every node ("type", "id", "lat", "lon", "tags" when it has any)
and then every way ("type", "id", "nodes", "tags"), each kind in id order; a test's stand-in for
the interpreter cuts the answer for a box out of it.

OUTPUT.expected.json holds, computed here independently of the program:
  - "nodes": the number of nodes,
  - "ways": for every way its id, node references and tags,
  - "xmlWayTypes": for every way the way-type bits of the OSM XML parser's own tag table,
  - "documentProfiles": for every way the profile (first valid-way tag key) the document parser
    gives it, or null,
  - "twiceVisited": the way id and the node id it passes twice, "longTrack": the id of the
    1500-node way.
"""
import argparse
import json
import sys

ORIGIN_LAT = 48.1
ORIGIN_LON = 11.5
STEP = 0.001

STREET_TYPES = ["residential", "primary", "tertiary", "footway", "cycleway", "track", "path", "steps",
                "service", "living_street", "pedestrian", "unclassified"]
USERS = ["Platon", "Blonde", "Latoya", "Colonel", "\u0141atwy \u017b\u00f3\u0142w", "mapper \u2603"]

# The OSM XML parser's own table (bit, key, value).
XML_TABLE = [
    (0x2, "highway", "motorway"), (0x2, "highway", "primary"), (0x2, "highway", "secondary"),
    (0x2, "highway", "residential"), (0x2, "highway", "tertiary"), (0x2, "highway", "living_street"),
    (0x2, "highway", "unclassified"),
    (0x4, "highway", "cycleway"), (0x4, "bicycle", "yes"),
    (0x8, "highway", "pedestrian"), (0x8, "highway", "path"), (0x8, "highway", "track"),
    (0x8, "highway", "footway"), (0x8, "highway", "steps"), (0x8, "foot", "yes"),
    (0x100, "railway", "rail"), (0x200, "waterway", "river"), (0x800, "highway", "service"),
]
VALID_KEYS = ["highway", "cycleway", "bridge", "tunnel", "route", "bicycle", "foot"]


def xml_way_types(tags):
    bits = 0
    for key, value in tags:
        for bit, k, v in XML_TABLE:
            if key == k and value == v:
                bits |= bit
    return bits


def document_profile(tags):
    for key, _ in tags:
        if key in VALID_KEYS:
            return key
    return None


class City:
    def __init__(self):
        self.nodes = []  # (id, lat, lon, tags)
        self.ways = []   # (id, refs, tags)

    def node(self, node_id, lat, lon, tags=()):
        self.nodes.append((node_id, lat, lon, list(tags)))
        return node_id

    def way(self, way_id, refs, tags):
        self.ways.append((way_id, list(refs), list(tags)))


def street_chunks(refs, way_nodes):
    """The street's node list cut into ways of at most way_nodes nodes sharing their ends."""
    if not way_nodes or way_nodes >= len(refs):
        return [refs]
    chunks = []
    start = 0
    while start < len(refs) - 1:
        chunks.append(refs[start:start + way_nodes])
        start += way_nodes - 1
    return chunks


def is_hole(index, chunk):
    return (index * 31 + chunk * 7) % 13 == 0


def build(rows, columns, uniform=False, way_nodes=0, holes=False):
    city = City()

    def junction(r, c):
        return 1000000 + r * columns + c

    for r in range(rows):
        for c in range(columns):
            tags = [("highway", "traffic_signals")] if (r * 7 + c) % 23 == 0 else []
            city.node(junction(r, c), ORIGIN_LAT + r * STEP, ORIGIN_LON + c * STEP, tags)

    way_id = 2000000

    def street(index, refs, tags):
        nonlocal way_id
        for chunk, part in enumerate(street_chunks(refs, way_nodes)):
            if not (holes and is_hole(index, chunk)):
                city.way(way_id, part, tags)
            way_id += 1

    for r in range(rows):
        if uniform:
            tags = [("highway", "footway"), ("name", "Row %d" % r)]
        else:
            kind = STREET_TYPES[r % len(STREET_TYPES)]
            tags = [("highway", kind), ("name", "Row %d" % r)]
            if r % 9 == 4:
                tags.append(("access", "private"))
            if r % 11 == 6:
                tags.append(("foot", "no"))
        street(r, [junction(r, c) for c in range(columns)], tags)
    for c in range(columns):
        if uniform:
            tags = [("highway", "footway")]
        else:
            kind = STREET_TYPES[(c + 3) % len(STREET_TYPES)]
            tags = [("highway", kind)]
            if c % 5 == 2:
                tags.append(("bicycle", "yes"))
        street(rows + c, [junction(r, c) for r in range(rows)], tags)
    if uniform:
        return city

    # A loop through the middle junction of the second row: it passes that junction twice.
    loop_id = 8000001
    centre = junction(1, columns // 2)
    a = city.node(7000001, ORIGIN_LAT + STEP * 1.5, ORIGIN_LON + STEP * (columns // 2 - 0.5))
    b = city.node(7000002, ORIGIN_LAT + STEP * 1.5, ORIGIN_LON + STEP * (columns // 2 + 0.5))
    city.way(loop_id, [junction(1, columns // 2 - 1), centre, a, b, centre, junction(1, columns // 2 + 1)],
             [("highway", "pedestrian")])

    # A long track along the southern edge: 1500 nodes of its own.
    track_id = 8000002
    refs = []
    south = ORIGIN_LAT - STEP
    for i in range(1500):
        refs.append(city.node(6000000 + i, south, ORIGIN_LON + i * (STEP * (columns - 1) / 1499.0)))
    city.way(track_id, refs, [("highway", "track"), ("tracktype", "grade2")])

    # Not for travel: a railway, a river, buildings, an area, lone annotations, a service road.
    rail = [city.node(5000000 + i, ORIGIN_LAT - 2 * STEP, ORIGIN_LON + i * STEP) for i in range(columns)]
    city.way(8000003, rail, [("railway", "rail")])
    river = [city.node(5100000 + i, ORIGIN_LAT + i * STEP, ORIGIN_LON - STEP) for i in range(rows)]
    city.way(8000004, river, [("waterway", "river"), ("name", "Isar")])
    for block in range(min(rows, columns) - 1):
        lat = ORIGIN_LAT + (block + 0.3) * STEP
        lon = ORIGIN_LON + (block + 0.3) * STEP
        corners = [city.node(5200000 + block * 4 + k, lat + dy * 0.4 * STEP, lon + dx * 0.4 * STEP)
                   for k, (dy, dx) in enumerate([(0, 0), (0, 1), (1, 1), (1, 0)])]
        city.way(8100000 + block, corners + [corners[0]], [("building", "yes")])
    city.way(8000005, [junction(0, 0), junction(0, 1), junction(1, 1), junction(1, 0), junction(0, 0)],
             [("type", "multipolygon")])
    city.way(8000006, [junction(2, 0), junction(2, 1)], [("name", "Nameless")])
    city.way(8000007, [junction(3, 0), junction(3, 1)], [("highway", "service")])

    # Points of interest that no way uses.
    for i in range(20):
        city.node(4000000 + i, ORIGIN_LAT + (i % rows) * STEP + STEP / 3, ORIGIN_LON + (i % columns) * STEP + STEP / 3,
                  [("amenity", "bench"), ("note", "lat=1 lon=2")])
    return city


def escape(text):
    return (text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;").replace('"', "&quot;"))


def write_osm(city, path):
    with open(path, "w", encoding="utf-8") as out:
        out.write("<?xml version='1.0' encoding='UTF-8'?>\n")
        out.write('<osm version="0.6" generator="make_grid_city.py">\n')
        out.write('  <bounds minlat="%.7f" minlon="%.7f" maxlat="%.7f" maxlon="%.7f"/>\n' % (
            min(n[1] for n in city.nodes), min(n[2] for n in city.nodes),
            max(n[1] for n in city.nodes), max(n[2] for n in city.nodes)))
        for index, (node_id, lat, lon, tags) in enumerate(sorted(city.nodes)):
            user = USERS[index % len(USERS)]
            attributes = 'lat="%.7f" lon="%.7f" id="%d" version="%d" timestamp="2015-03-%02dT12:00:00Z" user="%s" uid="%d"' % (
                lat, lon, node_id, 1 + index % 3, 1 + index % 28, user, 100 + index % len(USERS))
            if tags:
                out.write("  <node %s>\n" % attributes)
                for key, value in tags:
                    out.write('    <tag k="%s" v="%s"/>\n' % (escape(key), escape(value)))
                out.write("  </node>\n")
            else:
                out.write("  <node %s/>\n" % attributes)
        for index, (way_id, refs, tags) in enumerate(sorted(city.ways)):
            out.write('  <way id="%d" version="1" timestamp="2016-01-%02dT08:30:00Z" user="%s" uid="%d">\n' % (
                way_id, 1 + index % 28, USERS[index % len(USERS)], 100 + index % len(USERS)))
            for ref in refs:
                out.write('    <nd ref="%d"/>\n' % ref)
            for key, value in tags:
                out.write('    <tag k="%s" v="%s"/>\n' % (escape(key), escape(value)))
            out.write("  </way>\n")
        out.write("</osm>\n")


def write_overpass_json(city, path):
    elements = []
    for node_id, lat, lon, tags in sorted(city.nodes):
        element = {"type": "node", "id": node_id, "lat": round(lat, 7), "lon": round(lon, 7)}
        if tags:
            element["tags"] = dict(tags)
        elements.append(element)
    for way_id, refs, tags in sorted(city.ways):
        elements.append({"type": "way", "id": way_id, "nodes": refs, "tags": dict(tags)})
    with open(path, "w", encoding="utf-8") as out:
        json.dump({"version": 0.6, "generator": "make_grid_city.py", "elements": elements}, out)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("output")
    parser.add_argument("--rows", type=int, default=30)
    parser.add_argument("--columns", type=int, default=30)
    parser.add_argument("--uniform", action="store_true")
    parser.add_argument("--way-nodes", type=int, default=0)
    parser.add_argument("--holes", action="store_true")
    arguments = parser.parse_args()
    if arguments.rows < 4 or arguments.columns < 4:
        sys.exit("a city needs at least 4 rows and 4 columns")
    if arguments.way_nodes and arguments.way_nodes < 2:
        sys.exit("a way needs at least 2 nodes")
    city = build(arguments.rows, arguments.columns, arguments.uniform, arguments.way_nodes, arguments.holes)
    write_osm(city, arguments.output)
    write_overpass_json(city, arguments.output.rsplit(".osm", 1)[0] + ".overpass.json")
    expected = {
        "nodes": len(city.nodes),
        "ways": [{"id": w, "refs": refs, "tags": dict(tags)} for w, refs, tags in city.ways],
        "xmlWayTypes": {str(w): xml_way_types(tags) for w, _, tags in city.ways},
        "documentProfiles": {str(w): document_profile(tags) for w, _, tags in city.ways},
        "twiceVisited": {"way": 8000001, "node": 1000000 + arguments.columns + arguments.columns // 2},
        "longTrack": 8000002,
    }
    with open(arguments.output.rsplit(".osm", 1)[0] + ".expected.json", "w", encoding="utf-8") as out:
        json.dump(expected, out, indent=1, sort_keys=True)


if __name__ == "__main__":
    main()
