#!/usr/bin/python3
"""Writes the geo kit's SRTM file map, HVGeoKit/Resources/GeoSRTMFileMap.txt, from a listing of
the SRTM3 version 2.1 archive.

The build machines have no internet, so the listing is an input file, fetched once by hand
wherever the archive can be reached (the archive's index pages saved as HTML, or `curl` output,
or a plain list of paths):

    /usr/bin/python3 tools/make-srtm-file-map.py LISTING [OUTPUT]

Every "<Section>/<Name>.hgt.zip" found anywhere in a line of the listing (a path, an address, an
href of an index page) puts the tile <Name> under <Section>; a line that is a section name with
a final "/" and nothing else names a section even when no tile of it is listed. Lines starting
with "#" are comments.

The map has one line "<Section>/" per section, sections in name order, each followed by the
names of its tiles in name order, one per line. The output is written to a temporary file and
renamed into place, so a failed run leaves the old map whole.
"""

import os
import re
import sys
import tempfile
from pathlib import Path

TILE = re.compile(r"([A-Za-z0-9_][A-Za-z0-9_.-]*)/([NS]\d{2}[EW]\d{3})\.hgt\.zip")
SECTION = re.compile(r"^([A-Za-z0-9_][A-Za-z0-9_.-]*)/$")


def read_listing(text):
    sections = {}
    for line in text.splitlines():
        line = line.strip()
        if not line or line.startswith("#"):
            continue
        section_only = SECTION.match(line)
        if section_only and section_only.group(1) != "..":
            sections.setdefault(section_only.group(1), set())
            continue
        for section, name in TILE.findall(line):
            if section != "..":
                sections.setdefault(section, set()).add(name)
    return sections


def file_map(sections):
    lines = []
    for section in sorted(sections):
        lines.append(section + "/")
        lines.extend(sorted(sections[section]))
    return "".join(line + "\n" for line in lines)


def write_atomically(path, text):
    path = Path(path)
    handle, temporary = tempfile.mkstemp(dir=path.parent, prefix="." + path.name + ".")
    try:
        with os.fdopen(handle, "w", encoding="utf-8") as out:
            out.write(text)
        os.replace(temporary, path)
    except BaseException:
        os.unlink(temporary)
        raise


def main(arguments):
    if len(arguments) not in (2, 3):
        sys.exit(__doc__)
    root = Path(__file__).resolve().parent.parent
    output = arguments[2] if len(arguments) == 3 else root / "HVGeoKit/Resources/GeoSRTMFileMap.txt"
    sections = read_listing(Path(arguments[1]).read_text(encoding="utf-8", errors="replace"))
    if not sections:
        sys.exit("no section or tile found in " + arguments[1])
    write_atomically(output, file_map(sections))


if __name__ == "__main__":
    main(sys.argv)
