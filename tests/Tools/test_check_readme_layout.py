#!/usr/bin/python3
"""tools/check-readme-layout on small trees of its own."""

import os
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "check-readme-layout")

TABLE = """# A project

## Layout

| folder | what it holds |
|---|---|
| `Platform/` | the platform: `Foundation/`, `Store/` |
| `MRKit/` | the kit: `MRKitCore/` and `Resources/` |
| `tests/` | `tests/<Deliverable>/`: one executable per deliverable, `tests/data/` the schemas |

## Next section

| `Ghost/` | a table of another section is not the layout |
"""

FILES = ["Platform/Foundation/Object.h", "Platform/Store/Store.h", "MRKit/MRKitCore/Kit.h",
         "MRKit/Resources/Strings.plist", "tests/Platform/ObjectTests.cpp", "tests/data/schema.xsd",
         ".ci/run"]


def run(readme, files):
    with tempfile.TemporaryDirectory() as root:
        for path in files:
            os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
            open(os.path.join(root, path), "w").close()
        with open(os.path.join(root, "README.md"), "w", encoding="utf-8") as file:
            file.write(readme)
        result = subprocess.run([sys.executable, CHECK, root], capture_output=True, text=True)
    return result.returncode, result.stderr


class CheckReadmeLayoutTest(unittest.TestCase):
    def test_a_table_that_names_every_folder_there_is_passes(self):
        self.assertEqual(run(TABLE, FILES), (0, ""))

    def test_what_the_table_and_the_tree_miss_is_named(self):
        cases = [
            ("a folder of a library is not in its row", FILES + ["MRKit/TrackNetworkSync/Sync.h"],
             TABLE, "MRKit/TrackNetworkSync/ (row MRKit/)"),
            ("a folder of the repository has no row", FILES + ["docs/architecture.md"],
             TABLE, "  docs/\n"),
            ("a row names a folder of its library that is gone", [f for f in FILES if "/Store/" not in f],
             TABLE, "`Store/` (row Platform/)"),
            ("a row names a folder of the repository that is gone", [f for f in FILES if "/data/" not in f],
             TABLE, "`tests/data/` (row tests/)"),
            ("a row's own folder is gone", FILES,
             TABLE.replace("| `tests/` |", "| `bench/` | x |\n| `tests/` |"), "  `bench/`\n"),
        ]
        for name, files, readme, missing in cases:
            with self.subTest(name):
                status, output = run(readme, files)
                self.assertEqual(status, 1, output)
                self.assertIn(missing, output)

    def test_a_readme_without_the_table_cannot_be_checked(self):
        self.assertEqual(run("# A project\n", FILES)[0], 2)


if __name__ == "__main__":
    unittest.main()
