#!/usr/bin/python3
"""Writes the geo kit's "CountryNames" strings tables (English and German) from Debian's
iso-codes data: one entry per ISO 3166-1 alpha-2 code, with the United States under "USA" and
two German states under "DE-Hesse" and "DE-Bavaria", the keys reverse geocoding and place search
fold names into. Run from the repository root: tools/make-country-names.py"""

import gettext
import json
import os

ISO_JSON = "/usr/share/iso-codes/json/iso_3166-1.json"
OUT = "HVGeoKit/Resources/{}.lproj/CountryNames.strings"
EXTRA = {"DE-Hesse": ("Hesse", "Hessen"), "DE-Bavaria": ("Bavaria", "Bayern")}


def quoted(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def main():
    with open(ISO_JSON, encoding="utf-8") as f:
        countries = json.load(f)["3166-1"]
    german = gettext.translation("iso_3166-1", languages=["de"], fallback=True)
    for language in ("en", "de"):
        entries = {}
        for country in countries:
            name = country.get("common_name", country["name"])
            if language == "de":
                name = german.gettext(name)
            key = "USA" if country["alpha_2"] == "US" else country["alpha_2"]
            entries[key] = name
        for key, (english, deutsch) in EXTRA.items():
            entries[key] = english if language == "en" else deutsch
        path = OUT.format(language)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write("/* Country and region names by canonical key; made by tools/make-country-names.py. */\n\n")
            for key in sorted(entries):
                f.write("{} = {};\n".format(quoted(key), quoted(entries[key])))


if __name__ == "__main__":
    main()
