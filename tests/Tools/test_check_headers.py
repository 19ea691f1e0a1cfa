#!/usr/bin/python3
"""tools/check-headers on small trees of its own, compiled with the build's compiler and Qt.

Usage: test_check_headers.py COMPILER QT_INCLUDE_DIRS (the directories separated by ';', as
CMake lists them)."""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "check-headers")
COMPILER = sys.argv[1] if len(sys.argv) > 1 else "c++"
# The compiler's own directories are left out: given as -isystem they break the #include_next
# of its C++ headers.
QT_INCLUDES = list(dict.fromkeys(d for d in (sys.argv[2] if len(sys.argv) > 2 else "").split(";")
                                 if d and d not in ("/usr/include", "/usr/local/include")))
# The libraries the check expects the build to compile, each under its folder and target.
LIBRARIES = {"Platform": "Platform", "HVKit": "HVKitCore", "HVGeoKit": "HVKitGeo", "MRKit": "MRKit",
             "Source": "MoravelApp"}

# Headers that compile on their own: each includes what it uses, some through a header of the
# tree, one through a larger Qt header than the class it uses (<QWidget> for QObject).
GOOD = {
    "Platform/Foundation/Name.h": "#pragma once\n#include <QString>\ninline QString name() { return {}; }\n",
    "HVKit/HVKitCore/Queue.h": "#pragma once\n#include <QObject>\n#include <QVariant>\n"
                               "struct Queue : QObject { QVariant value; };\n",
    "MRKit/MRKitCore/Thing.h": '#pragma once\n#include "Platform/Foundation/Name.h"\n'
                               "inline QString thing() { return name(); }\n",
    "Source/Model/Panel.h": "#pragma once\n#include <QWidget>\nstruct Panel : QWidget { QObject *owner = nullptr; };\n",
    "Source/Model/Plain.h": "#pragma once\ninline int plain() { return 1; }\n",
}


def write(root, files):
    for path, text in files.items():
        os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
        with open(os.path.join(root, path), "w", encoding="utf-8") as file:
            file.write(text)


def configure(root):
    """A compile_commands.json such as CMake writes, one source per library."""
    commands = []
    for folder, target in LIBRARIES.items():
        arguments = [COMPILER, "-std=c++20", "-fPIC", "-Werror", f"-I{root}", f"-I{root}/{folder}",
                     f"-D{target}_EXPORTS", *(f"-isystem{d}" for d in QT_INCLUDES),
                     "-O2", "-g", "-o", f"{folder}/CMakeFiles/{target}.dir/x.cpp.o", "-c", f"{root}/{folder}/x.cpp"]
        commands.append({"directory": os.path.join(root, "build"), "arguments": arguments,
                         "file": f"{root}/{folder}/x.cpp", "output": f"{folder}/CMakeFiles/{target}.dir/x.cpp.o"})
    os.makedirs(os.path.join(root, "build"), exist_ok=True)
    with open(os.path.join(root, "build", "compile_commands.json"), "w", encoding="utf-8") as file:
        json.dump(commands, file)


def check(root):
    result = subprocess.run([sys.executable, CHECK, "--jobs", "2", root], capture_output=True, text=True)
    return result.returncode, result.stderr


def failing(output):
    """The headers the check reports, from its list of failures."""
    return sorted(line.strip() for line in output.splitlines() if line.startswith("  ") and not line.startswith("      "))


class CheckHeadersTest(unittest.TestCase):
    # One tree for all tests, so that the precompiled tiers are made once; each test starts with
    # no headers and no record of what passed.
    @classmethod
    def setUpClass(cls):
        cls.directory = tempfile.TemporaryDirectory()
        cls.root = cls.directory.name
        configure(cls.root)

    @classmethod
    def tearDownClass(cls):
        cls.directory.cleanup()

    def setUp(self):
        for library in LIBRARIES:
            shutil.rmtree(os.path.join(self.root, library), ignore_errors=True)
        state = os.path.join(self.root, "build", "header-check", "state.json")
        if os.path.exists(state):
            os.remove(state)
        configure(self.root)

    def test_headers_that_include_what_they_use_pass(self):
        write(self.root, GOOD)
        status, output = check(self.root)
        self.assertEqual(status, 0, output)
        self.assertIn(f"{len(GOOD)} headers, {len(GOOD)} compiled", output)

    def test_a_header_that_uses_a_qt_type_it_does_not_include_fails_with_its_path(self):
        # Each beside headers that do include the type, so a precompiled tier made for them
        # must not lend the type to the header that lacks it; the compiler's error names the line.
        cases = [
            ("nothing included", "Source/Model/Bad.h", "#pragma once\ninline QString bad() { return {}; }\n", 2),
            ("a smaller header than the type needs", "HVKit/HVKitCore/Bad.h",
             "#pragma once\n#include <QString>\nstruct Bad : QObject { QString text; };\n", 3),
        ]
        for name, path, text, line in cases:
            with self.subTest(name):
                self.setUp()
                files = dict(GOOD, **{path: text})
                write(self.root, files)
                status, output = check(self.root)
                self.assertEqual(status, 1, output)
                self.assertEqual(failing(output), [path], output)
                self.assertIn(f"{path}:{line}:", output)

    def test_a_header_that_passed_is_checked_again_when_a_header_it_reaches_changes(self):
        write(self.root, GOOD)
        self.assertEqual(check(self.root)[0], 0)
        # Thing.h had QString only through Name.h.
        write(self.root, {"Platform/Foundation/Name.h": "#pragma once\n"})
        status, output = check(self.root)
        self.assertEqual(status, 1, output)
        self.assertEqual(failing(output), ["MRKit/MRKitCore/Thing.h"], output)
        # Unchanged headers that passed are not compiled again.
        self.assertIn(f"{len(GOOD)} headers, 2 compiled", output)

    def test_headers_checked_together_in_a_chain_still_lend_each_other_nothing(self):
        # Both siblings begin with Base.h, so one of them is checked in Base.h's compile; the one
        # that lacks <valarray> fails whether it is that one or not, and so does the header that
        # begins with it. Whichever fails, the others passed and are not compiled again.
        base = "#pragma once\n#include <QString>\ninline QString base() { return {}; }\n"
        lends = '#pragma once\n#include "Base.h"\n#include <valarray>\ninline std::valarray<int> lends() { return {}; }\n'
        lacks = '#pragma once\n#include "Base.h"\ninline std::valarray<int> lacks() { return {}; }\n'
        for name, lending, lacking in [("the lacking sibling sorted second", "A.h", "B.h"),
                                       ("the lacking sibling sorted first", "B.h", "A.h")]:
            with self.subTest(name):
                self.setUp()
                folder = "Source/Model/"
                files = {
                    folder + "Base.h": base,
                    folder + lending: lends.replace("lends", "lending"),
                    folder + lacking: lacks,
                    folder + "Last.h": f'// Continues the lacking one.\n#ifndef LAST_H\n#define LAST_H\n'
                                       f'#include "{lacking}" // the first line of code\n#endif\n',
                    folder + "After.h": f'#pragma once\n#include "{lending}"\ninline std::valarray<int> after() {{ return lending(); }}\n',
                }
                write(self.root, files)
                status, output = check(self.root)
                self.assertEqual(status, 1, output)
                self.assertEqual(failing(output), [folder + lacking, folder + "Last.h"], output)
                self.assertRegex(output, r"5 headers, 5 compiled \(5 after tier \d\) in 2 chains")
                status, output = check(self.root)
                self.assertIn("5 headers, 2 compiled", output)

    def test_without_the_build_s_compile_commands_it_cannot_run(self):
        write(self.root, GOOD)
        os.remove(os.path.join(self.root, "build", "compile_commands.json"))
        status, output = check(self.root)
        self.assertEqual(status, 2, output)
        self.assertIn("compile_commands.json", output)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
