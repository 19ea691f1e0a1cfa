#!/usr/bin/python3
"""tools/check-layers on small trees of its own: what it lets through and what it reports."""

import os
import subprocess
import sys
import tempfile
import textwrap
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "check-layers")

# Downward includes of every kind the build resolves: by the path from the repository root, by
# the folder under Source/, by bare name from another folder, beside the including file, from a
# subfolder, into a lower library from a low folder of Source/, and a system header.
CLEAN = {
    "Platform/Foundation/Object.h": '#include <QString>\n#include "moc_generated.cpp"\n',
    "Platform/MapKit/MapView.h": '#include "Platform/Foundation/Object.h"\n',
    "HVKit/HVKitCore/HVQueue.h": '#include "Platform/Foundation/Object.h"\n',
    "MRKit/MRKitCore/MRThing.h": '#include "HVQueue.h"\n#include "Platform/MapKit/MapView.h"\n',
    "Source/External/HVKit/Geometry/HVGeometry.h": '#include "MRThing.h"\n',
    "Source/Model/MRRoute.h": '#include "HVGeometry.h"\n#include "MRRoutePart.h"\n',
    "Source/Model/MRRoutePart.h": "",
    "Source/GeoViewPackage/MapView.h": '#include "Model/MRRoute.h"\n',
    "Source/GeoViewPackage/MapView.cpp": '#include "MapView.h"\n',
    # The application's own MapView.h comes before the platform's on its include path.
    "Source/Document/MyDocument.h": '#include "MapView.h"\n#include "GeoViewPackage/MapView.h"\n'
                                    '#include "Platform/MapKit/MapView.h"\n// #include "main.cpp"\n',
    "Source/main.cpp": '#include "MyDocument.h"\n',
    # Tests may include anything.
    "tests/Moravel/Model/MRRouteTests.cpp": '#include "MyDocument.h"\n',
    # The folders inside a library have an order of their own.
    "HVKit/UXKit/UXView.h": '#include "HVQueue.h"\n',
}

# Declarations that name only what a file may reach: classes of its own or a lower folder ahead
# (at file scope, in a namespace, as a template), a class of the same name in a higher folder
# but in another namespace, a nested class, a class the tree does not define; members and
# functions defined in the folder that declares them; a file-local function that shares its
# name with a higher header's; and declarations that only a comment or a string holds.
DECLARATIONS = {
    "Platform/Foundation/Object.h": "namespace platform {\nclass Object\n{\n};\n} // namespace platform\n",
    "Platform/MapKit/MapView.h": "namespace platform {\nclass Object;\nclass MapView : public Object\n{\npublic:\n"
                                 "    void paint();\n};\n}\n",
    "Platform/MapKit/MapView.cpp": '#include "MapView.h"\n\nnamespace platform {\nvoid MapView::paint()\n{\n}\n}\n',
    "Source/Model/MRRoute.h": "class QWidget;\nnamespace platform {\nclass MapView;\n}\ntemplate<typename T>\nclass MRRoutePart;\n"
                              "// class MyDocument; stays in a comment\n"
                              "class MRRoute\n{\n    class Leg;\n    friend class Leg;\npublic:\n    int legs() const;\n};\n"
                              "int routeCount();\n",
    "Source/Model/MRRoute.cpp": '#include "MRRoute.h"\n\nclass MRRoute::Leg\n{\n};\n\n'
                                "int MRRoute::legs() const\n{\n    return 0;\n}\n\nint routeCount()\n{\n"
                                '    const char *text = "class MyDocument; void MapView::zoom() {";\n    return text[0];\n}\n',
    "Source/GeoViewPackage/MapView.h": "class MRRoute;\nclass MapView\n{\npublic:\n    void zoom();\n};\n",
    "Source/GeoViewPackage/MapView.cpp": '#include "MapView.h"\n\nstatic int routeCount()\n{\n    return 3;\n}\n\n'
                                         "void MapView::zoom()\n{\n}\n",
    "Source/Document/MyDocument.cpp": '#include "MyDocument.h"\n\nnamespace {\nint routeCount()\n{\n    return 1;\n}\n}'
                                      " // namespace\n\nclass MyDocument\n{\n};\n",
}


def run(files):
    with tempfile.TemporaryDirectory() as root:
        for path, text in files.items():
            os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
            with open(os.path.join(root, path), "w", encoding="utf-8") as file:
                file.write(text)
        result = subprocess.run([sys.executable, CHECK, root], capture_output=True, text=True)
    return result.returncode, result.stderr


class CheckLayersTest(unittest.TestCase):
    def test_a_tree_whose_includes_all_run_downward_passes(self):
        status, output = run(CLEAN)
        self.assertEqual((status, output), (0, ""))

    def test_an_upward_include_is_reported_with_its_place_and_folders(self):
        cases = [
            ("a library includes a higher library",
             "Platform/Foundation/Object.h", '#include "HVQueue.h"\n',
             "Platform/Foundation/Object.h:3: includes HVQueue.h (folder Platform, which may not include folder HVKit)",
             "Platform -> HVKit"),
            ("a library includes the application by its folder",
             "MRKit/MRKitCore/MRThing.h", '#include "Document/MyDocument.h"\n',
             "MRKit/MRKitCore/MRThing.h:3: includes Document/MyDocument.h (folder MRKit, which may not include folder Source)",
             "MRKit -> Source"),
            ("a folder of Source/ includes a higher one by bare name",
             "Source/Model/MRRoute.h", '#include "MyDocument.h"\n',
             "Source/Model/MRRoute.h:3: includes MyDocument.h (folder Source/Model, which may not include folder Source/Document)",
             "Source/Model -> Source/Document"),
            ("a subfolder counts as its folder",
             "Source/External/HVKit/Geometry/HVGeometry.h", '#include "Model/MRRoute.h"\n',
             "Source/External/HVKit/Geometry/HVGeometry.h:2: includes Model/MRRoute.h (folder Source/External, which may not include folder Source/Model)",
             "Source/External -> Source/Model"),
            ("a folder includes the entry point",
             "Source/Document/MyDocument.h", '#include "main.cpp"\n',
             "Source/Document/MyDocument.h:5: includes main.cpp (folder Source/Document, which may not include folder Source/main.cpp)",
             "Source/Document -> Source/main.cpp"),
        ]
        for name, path, planted, place, pair in cases:
            with self.subTest(name):
                files = dict(CLEAN)
                files[path] = CLEAN[path] + planted
                status, output = run(files)
                self.assertEqual(status, 1, output)
                self.assertIn(place, output)
                self.assertIn(f"1  {pair}", output)
                self.assertIn("1 in all", output)

    def test_violations_are_counted_per_pair_of_folders(self):
        files = dict(CLEAN)
        files["Source/Model/MRRoutePart.h"] = '#include "MyDocument.h"\n#include "Document/MyDocument.h"\n'
        files["Source/Model/MRRoute.h"] += '#include "MapView.h"\n'
        files["Platform/MapKit/MapView.h"] += '#include "MRThing.h"\n'
        status, output = run(files)
        self.assertEqual(status, 1, output)
        self.assertIn("   2  Source/Model -> Source/Document", output)
        self.assertIn("   1  Source/Model -> Source/GeoViewPackage", output)
        self.assertIn("   1  Platform -> MRKit", output)
        self.assertIn("4 in all", output)

    def test_a_folder_of_code_the_order_does_not_place_is_reported(self):
        files = dict(CLEAN)
        files["Source/Gadgets/Gadget.cpp"] = '#include "MyDocument.h"\n'
        status, output = run(files)
        self.assertEqual(status, 1, output)
        self.assertIn("Source/Gadgets: a folder of code that tools/layers does not place in [Source]", output)

    def test_a_name_two_files_of_one_library_share_must_be_included_with_its_folder(self):
        files = dict(CLEAN)
        files["Source/Diary/MRRoutePart.h"] = ""
        files["Source/Document/MyDocument.h"] += '#include "MRRoutePart.h"\n'
        status, output = run(files)
        self.assertEqual(status, 1, output)
        self.assertIn("Source/Document/MyDocument.h:5: includes MRRoutePart.h, which names 2 files "
                      "(Source/Diary/MRRoutePart.h, Source/Model/MRRoutePart.h); include it with its folder",
                      output)
        # Beside the including file there is no doubt which one the compiler takes.
        files["Source/Document/MyDocument.h"] = CLEAN["Source/Document/MyDocument.h"]
        self.assertEqual(run(files), (0, ""))

    def test_an_include_against_the_order_inside_a_library_is_reported(self):
        cases = [
            ("the core of a kit includes its view kit", "HVKit/HVKitCore/HVQueue.h", '#include "UXView.h"\n',
             "HVKit/HVKitCore/HVQueue.h:2: includes UXView.h (folder HVKit/HVKitCore, which may not include folder HVKit/UXKit)",
             "HVKit/HVKitCore -> HVKit/UXKit"),
            ("the platform's foundation includes its map kit", "Platform/Foundation/Object.h",
             '#include "Platform/MapKit/MapView.h"\n',
             "Platform/Foundation/Object.h:3: includes Platform/MapKit/MapView.h (folder Platform/Foundation, which may not include folder Platform/MapKit)",
             "Platform/Foundation -> Platform/MapKit"),
        ]
        for name, path, planted, place, pair in cases:
            with self.subTest(name):
                files = dict(CLEAN)
                files[path] = CLEAN[path] + planted
                status, output = run(files)
                self.assertEqual(status, 1, output)
                self.assertIn(place, output)
                self.assertIn(f"1  {pair}", output)


def with_declarations():
    files = dict(CLEAN)
    for path, text in DECLARATIONS.items():
        files[path] = files.get(path, "") + text
    return files


class CheckDeclarationsTest(unittest.TestCase):
    def test_declarations_that_name_only_what_a_file_may_reach_pass(self):
        self.assertEqual(run(with_declarations()), (0, ""))

    def test_a_declaration_that_walks_around_the_order_is_reported(self):
        # (what, planted text by file, the place reported, the pair of folders, the kind)
        cases = [
            ("a higher class declared ahead at file scope",
             {"Source/Model/MRRoute.h": "class MyDocument;\n"},
             "Source/Model/MRRoute.h:18: declares class MyDocument ahead, which only folder Source/Document "
             "defines (Source/Document/MyDocument.cpp)",
             "Source/Model -> Source/Document", "forward declarations"),
            ("a higher class declared ahead as a struct, in a template",
             {"Source/Model/MRRoute.h": "template<typename T>\nstruct MyDocument;\n"},
             "Source/Model/MRRoute.h:18: declares class MyDocument ahead",
             "Source/Model -> Source/Document", "forward declarations"),
            ("a class of a higher inner folder declared ahead inside its namespace",
             {"Platform/Foundation/Object.h": "namespace platform {\nclass MapView;\n}\n"},
             "Platform/Foundation/Object.h:9: declares class platform::MapView ahead, which only folder "
             "Platform/MapKit defines",
             "Platform/Foundation -> Platform/MapKit", "forward declarations"),
            ("a member function defined in a higher folder than its class",
             {"Source/Diary/MapViewDiary.cpp": '#include "MapView.h"\n\nvoid MapView::zoom()\n{\n}\n'},
             "Source/Diary/MapViewDiary.cpp:3: defines member function MapView::zoom of class MapView, which "
             "folder Source/GeoViewPackage declares (Source/GeoViewPackage/MapView.h)",
             "Source/Diary -> Source/GeoViewPackage", "functions defined elsewhere"),
            ("a member function of a namespace's class defined in another library",
             {"HVKit/HVKitCore/HVQueue.cpp": '#include "MapView.h"\n\nnamespace platform {\nvoid MapView::paint()\n{\n}\n}\n'},
             "HVKit/HVKitCore/HVQueue.cpp:4: defines member function MapView::paint of class platform::MapView",
             "HVKit/HVKitCore -> Platform/MapKit", "functions defined elsewhere"),
            ("a free function declared in a header and defined in another folder",
             {"Source/Document/MyDocument.cpp": "int routeCount()\n{\n    return 2;\n}\n"},
             "defines function routeCount, which folder Source/Model declares (Source/Model/MRRoute.h)",
             "Source/Document -> Source/Model", "functions defined elsewhere"),
        ]
        for name, planted, place, pair, kind in cases:
            with self.subTest(name):
                files = with_declarations()
                for path, text in planted.items():
                    files[path] = files.get(path, "") + text
                status, output = run(files)
                self.assertEqual(status, 1, output)
                self.assertIn(place, output)
                self.assertIn(f"1  {pair}", output)
                self.assertIn(f"1  {kind}", output)
                self.assertIn("1 in all", output)


if __name__ == "__main__":
    unittest.main()
