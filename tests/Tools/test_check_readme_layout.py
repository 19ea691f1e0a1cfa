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
    """files: paths of empty files, or a dict of paths and their texts."""
    with tempfile.TemporaryDirectory() as root:
        for path in files:
            os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
            with open(os.path.join(root, path), "w", encoding="utf-8") as file:
                file.write(files[path] if isinstance(files, dict) else "")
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


# A tree whose README says which fuzz targets there are, which languages its string tables come
# in and which code starts which service; each case below makes one of those untrue.
STATED_TREE = dict.fromkeys(FILES, "")
STATED_TREE.update({
    "fuzz/CMakeLists.txt": "add_executable(GPXParserFuzzer GPXParserFuzzer.cpp)\n"
                           "add_executable(FITDecoderFuzzer FITDecoderFuzzer.cpp)\n",
    "MRKit/Resources/en.lproj/Localizable.strings": '"ok" = "OK";\n"cancel" = "Cancel";\n',
    "MRKit/Resources/de.lproj/Localizable.strings": '/* comment */\n"ok" = "OK";\n"cancel" = "Abbrechen";\n',
    "MRKit/MRKitCore/Weather.h": "class Weather { public: static void fetch(); };\n",
    "MRKit/MRKitCore/Weather.cpp": "void Weather::fetch() {}\n",
    "MRKit/MRKitCore/Altitude.h": "class Altitude { public: static void ask(); };\n",
    "Platform/Store/Store.h": "void load() { Weather::fetch(); }\n",
    "tests/Platform/ObjectTests.cpp": "void t() { Altitude::ask(); }\n",
})
STATED_TABLE = TABLE.replace("| `tests/` |", "| `fuzz/` | the fuzz targets |\n| `tests/` |")
STATEMENTS = ("\n## What it does\n\nFuzz targets: `GPXParserFuzzer`, `FITDecoderFuzzer`. The tables of "
              "`MRKit/Resources/` come in `en.lproj/` and `de.lproj/`. The weather (`Weather`, from "
              "`Platform/Store/`) is asked; the heights (`Altitude`,\n  started by nothing) are not.\n")


class ReadmeStatementsTest(unittest.TestCase):
    def test_statements_the_tree_bears_out_pass(self):
        self.assertEqual(run(STATED_TABLE + STATEMENTS, STATED_TREE), (0, ""))

    def test_a_statement_the_tree_contradicts_is_named(self):
        cases = [
            ("a fuzz target the build lacks",
             STATEMENTS.replace("`FITDecoderFuzzer`", "`FITDecoderFuzzer`, `KMLReaderFuzzer`"),
             STATED_TREE, "`KMLReaderFuzzer` is not a target"),
            ("a fuzz target left unnamed", STATEMENTS, {**STATED_TREE, "fuzz/CMakeLists.txt":
             STATED_TREE["fuzz/CMakeLists.txt"] + "add_executable(KMLReaderFuzzer KMLReaderFuzzer.cpp)\n"},
             "the fuzz target KMLReaderFuzzer is not named"),
            ("a language there is none of", STATEMENTS.replace("`de.lproj/`", "`fr.lproj/`"), STATED_TREE,
             "`fr.lproj/` is no language folder"),
            ("a language left unnamed", STATEMENTS, {**STATED_TREE, "MRKit/Resources/it.lproj/Localizable.strings":
             '"ok" = "OK";\n"cancel" = "Annulla";\n'}, "the language folder it.lproj/ is not named"),
            ("a Resources folder left unnamed", STATEMENTS, {**STATED_TREE, "HVKit/Resources/en.lproj/Kit.strings": ""},
             "`HVKit/Resources/` holds language folders but is not named"),
            ("a table missing in one language", STATEMENTS,
             {**STATED_TREE, "MRKit/Resources/en.lproj/Menu.strings": ""},
             "MRKit/Resources/de.lproj/ lacks Menu.strings"),
            ("a key missing in one language", STATEMENTS,
             {**STATED_TREE, "MRKit/Resources/de.lproj/Localizable.strings": '"ok" = "OK";\n'},
             "de.lproj/Localizable.strings lacks keys: cancel"),
            ("a service the folder does not start", STATEMENTS.replace("`Platform/Store/`", "`Platform/Foundation/`"),
             STATED_TREE, "`Weather`, from `Platform/Foundation/`: nothing under Platform/Foundation/ calls Weather::"),
            ("a service said unstarted that is started", STATEMENTS, {**STATED_TREE, "MRKit/MRKitCore/Kit.h":
             "void go() { Altitude::ask(); }\n"}, "`Altitude`, started by nothing: MRKit/MRKitCore/Kit.h calls"),
        ]
        for name, statements, tree, wrong in cases:
            with self.subTest(name):
                status, output = run(STATED_TABLE + statements, tree)
                self.assertEqual(status, 1, output)
                self.assertIn(wrong, output)

if __name__ == "__main__":
    unittest.main()
