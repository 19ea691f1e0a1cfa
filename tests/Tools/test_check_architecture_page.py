#!/usr/bin/python3
"""tools/check-architecture-page on a small tree of its own: names that are there pass, names
that moved or went are reported with their line."""

import os
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "check-architecture-page")

TREE = {
    "Source/CMakeLists.txt": "add_library(MoravelApp STATIC ${srcs})\n",
    "Source/Model/MRRoute.h": "namespace platform { class Document; }\nclass MRRoute\n{\n    void addPoint();\n};\n"
                              "void MRShowRoute(const MRRoute &route);\n",
    "Source/Model/MRRoute+Archive.cpp": "void MRRoute::archive() {}\n",
    "Platform/AppKit/Document.h": "namespace platform {\nclass Document\n{\n};\n}\n",
    "Source/Workouts/MRImportResult.h": "struct MRImportResult\n{\n    int t_ignoredRouteItems;\n};\n",
    "tests/CMakeLists.txt": "add_test(NAME Tools/readme-layout COMMAND x)\n",
}
# One name of every kind, each there.
PAGE = ("# Map\n\n`Source/` holds `Model/` (`Source/Model/MRRoute.h`, `MRRoute+*.cpp`), the library "
        "`MoravelApp`, the class `MRRoute` with `MRRoute::addPoint` and `MRRoute::archive`, "
        "`platform::Document`, the function `MRShowRoute`, the struct `MRImportResult` and its "
        "`t_ignoredRouteItems`, the test `Tools/readme-layout`, the output `build/compile_commands.json`.\n")


def run(tree, page):
    with tempfile.TemporaryDirectory() as root:
        for path, text in dict(tree, **{"docs/architecture.md": page}).items():
            os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
            with open(os.path.join(root, path), "w", encoding="utf-8") as file:
                file.write(text)
        result = subprocess.run([sys.executable, CHECK, root], capture_output=True, text=True)
    return result.returncode, result.stderr


class CheckArchitecturePageTest(unittest.TestCase):
    def test_a_page_whose_names_are_all_in_the_tree_passes(self):
        self.assertEqual(run(TREE, PAGE), (0, ""))

    def test_a_name_the_tree_lacks_is_reported_with_its_line(self):
        cases = [
            ("a folder", "`Converter/`"),
            ("a file that moved", "`Source/Workouts/MRRoute.h`"),
            ("a class", "`MRWorkout`"),
            ("a member of a class", "`MRRoute::removePoint`"),
            ("a pattern that matches nothing", "`MRWorkout+*.cpp`"),
            ("a word of the code", "`t_setIgnoredRouteItems`"),
            ("a ctest entry", "`Tools/check_headers`"),
        ]
        for name, stale in cases:
            with self.subTest(name):
                status, output = run(TREE, PAGE + f"\nThen {stale}.\n")
                self.assertEqual(status, 1, output)
                self.assertIn(f"docs/architecture.md:5: {stale}", output)
                self.assertIn("1 names", output)

    def test_a_prefix_row_needs_a_file_of_its_prefix_in_every_folder_it_names(self):
        row = "\n| prefix | family | where |\n|---|---|---|\n| `MR*` | the application | {} |\n"
        self.assertEqual(run(TREE, PAGE + row.format("`Source/Model/`, `Workouts/`")), (0, ""))
        status, output = run(TREE, PAGE + row.format("`Source/Model/`, `Platform/AppKit/`"))
        self.assertEqual(status, 1, output)
        self.assertIn("docs/architecture.md:7: no MR* in `Platform/AppKit/`", output)
        self.assertNotIn("Source/Model/", output)

    def test_without_the_page_it_cannot_run(self):
        with tempfile.TemporaryDirectory() as root:
            result = subprocess.run([sys.executable, CHECK, root], capture_output=True, text=True)
        self.assertEqual(result.returncode, 2, result.stderr)


if __name__ == "__main__":
    unittest.main()
