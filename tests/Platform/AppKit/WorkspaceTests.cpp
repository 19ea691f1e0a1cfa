// Applications by identifier: the table from the settings over the built-in one, the PATH, and
// files handed over as arguments of their own.

#include "FakeProgramScope.h"
#include "TestSupport.h"
#include "UserDefaultScope.h"

#include "Platform/AppKit/Workspace.h"

#include <QStandardPaths>
#include <QUrl>

#include <gtest/gtest.h>

namespace WorkspaceTestsFile {

using moraveltest::runMainLoopUntil;
using platform::Workspace;

const QString Identifier = QStringLiteral("org.example.Viewer");

TEST(WorkspaceTests, theSettingNamesProgramsOnThePathAndNothingElse)
{
    // Two entries are plain program names and two are paths, one absolute and one climbing up. The
    // Google Earth entry replaces a name the built-in table has too.
    const UserDefaultScope table(Workspace::ApplicationsKey,
                                 QVariantMap{{Identifier, QStringLiteral("moravel-test-viewer")},
                                             {QStringLiteral("org.example.Path"), QStringLiteral("/bin/sh")},
                                             {QStringLiteral("org.example.Up"), QStringLiteral("../sh")},
                                             {QStringLiteral("com.Google.GoogleEarthPro"), QStringLiteral("moravel-test-earth")}});
    const Workspace &workspace = Workspace::sharedWorkspace();
    // The table already names the program, but nothing by that name is on the PATH yet, so the
    // full path is empty. The lookup turns up a result only once the fake program exists.
    EXPECT_TRUE(workspace.fullPathForApplicationWithBundleIdentifier(Identifier).isEmpty());
    const FakeProgramScope viewer(QStringLiteral("moravel-test-viewer"));
    EXPECT_EQ(workspace.fullPathForApplicationWithBundleIdentifier(Identifier), QStandardPaths::findExecutable(QStringLiteral("moravel-test-viewer")));
    // The line above would also hold if both sides were empty; this one rules that out.
    EXPECT_FALSE(workspace.fullPathForApplicationWithBundleIdentifier(Identifier).isEmpty());
    // A path is never a program name, and the setting wins over the built-in table.
    EXPECT_TRUE(workspace.programNameForBundleIdentifier(QStringLiteral("org.example.Path")).isEmpty());
    EXPECT_TRUE(workspace.programNameForBundleIdentifier(QStringLiteral("org.example.Up")).isEmpty());
    EXPECT_EQ(workspace.programNameForBundleIdentifier(QStringLiteral("com.Google.GoogleEarthPro")), QStringLiteral("moravel-test-earth"));
    // This identifier is not in the setting, so the answer comes from the built-in table: a
    // setting adds to that table and does not replace it as a whole.
    EXPECT_EQ(workspace.programNameForBundleIdentifier(QStringLiteral("com.Google.GoogleEarthPlus")), QStringLiteral("google-earth"));
    EXPECT_TRUE(workspace.programNameForBundleIdentifier(QStringLiteral("org.example.Unknown")).isEmpty());
    EXPECT_TRUE(workspace.programNameForBundleIdentifier(QString()).isEmpty());
}

TEST(WorkspaceTests, filesGoOverAsArgumentsOfTheirOwn)
{
    const UserDefaultScope table(Workspace::ApplicationsKey, QVariantMap{{Identifier, QStringLiteral("moravel-test-viewer")}});
    const FakeProgramScope viewer(QStringLiteral("moravel-test-viewer"));
    const Workspace &workspace = Workspace::sharedWorkspace();
    // Only local files: anything else is refused before anything starts.
    EXPECT_FALSE(workspace.openURLs({QUrl(QStringLiteral("http://example.org/a.kml"))}, Identifier));
    // The file is fine here, but no table knows the identifier, so there is no program to start.
    EXPECT_FALSE(workspace.openURLs({QUrl::fromLocalFile(QStringLiteral("/tmp/a.kml"))}, QStringLiteral("org.example.Unknown")));
    // Quotes, semicolons, an ampersand and a command substitution would be split or run if a shell
    // saw this name. It must arrive as one unchanged argument, and so must the name with a space.
    const QStringList paths{QStringLiteral("/tmp/Tour \"A\"; rm -rf x & $(id).kml"), QStringLiteral("/tmp/two words.kml")};
    ASSERT_TRUE(workspace.openURLs({QUrl::fromLocalFile(paths[0]), QUrl::fromLocalFile(paths[1])}, Identifier));
    // The viewer is a process of its own, so a successful call does not mean that it has run yet.
    ASSERT_TRUE(runMainLoopUntil([&] { return viewer.ran(); }));
    EXPECT_EQ(viewer.arguments(), paths);
}

} // namespace WorkspaceTestsFile
