// The helper applications by import type: the bundled list, the remembered choice per type and
// when a helper counts as available (read directly, or installed in a searched folder).

#include "ImportExport/MRHelperApplicationsManager.h"

#include "ImportExport/WorkoutCourseImportController.h"

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace MRHelperApplicationsManagerTests {

using Manager = MRHelperApplicationsManager;

// Builds one entry in the form the manager reads. The direct-import key is left out, not set to
// false, when direct is false, so a missing key has to read as "needs its program".
QVariantMap helper(const QString &identifier, const QString &type, const QString &program, bool direct)
{
    QVariantMap entry{{Manager::IdentifierKey, identifier}, {Manager::ImportTypeKey, type}, {Manager::ProgramKey, program}};
    if (direct)
        entry.insert(Manager::ImportDirectlyKey, true);
    return entry;
}

// Remembered choices live in the standard user defaults, which outlast a single test. They are
// therefore cleared both before and after each test; a leftover choice for "launch" would break
// the first test, which starts from no choice at all.
class HelperApplicationsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here keeps the test body from running with an unusable search folder.
        ASSERT_TRUE(folder.isValid());
        for (const char *type : {"launch", "bonjour"})
            defaults().removeObjectForKey(Manager::userDefaultsKeyForSelectedHelperApplicationIdentifierForType(QString::fromLatin1(type)));
        // Points the helper search at the temporary folder, the place where install() puts its
        // programs.
        defaults().setObject(QStringList{folder.path()}, Manager::HelperSearchPathsDefaultsKey);
    }
    void TearDown() override
    {
        for (const char *type : {"launch", "bonjour"})
            defaults().removeObjectForKey(Manager::userDefaultsKeyForSelectedHelperApplicationIdentifierForType(QString::fromLatin1(type)));
        // The folder is deleted with the fixture, so its path must not stay behind in the shared
        // defaults.
        defaults().removeObjectForKey(Manager::HelperSearchPathsDefaultsKey);
    }
    static platform::UserDefaults &defaults() { return platform::UserDefaults::standard(); }

    // An executable of the name in the searched folder.
    void install(const QString &program)
    {
        QFile file(folder.filePath(program));
        // A fatal assertion in a helper method only leaves that method: the test goes on and fails
        // again at its own checks.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\nexit 0\n");
        file.close();
        // A file newly created by QFile has no execute permission, so it is added here. The call
        // replaces the whole set of permissions, which is why read and write are named again.
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // Removed with its contents when the fixture goes, so an installed program never reaches the
    // next test.
    QTemporaryDir folder;
    // The manager is constructed before SetUp() stores the search path, so the tests rely on the
    // path being read at look-up time. The order of the entries matters too: "a.device" comes
    // before "b.folder" and is thereby the default for "launch".
    Manager manager{{helper(QStringLiteral("a.device"), QStringLiteral("launch"), QStringLiteral("moravel-test-agent"), false),
                     helper(QStringLiteral("b.folder"), QStringLiteral("launch"), QStringLiteral("moravel-test-absent"), true),
                     helper(QStringLiteral("c.phone"), QStringLiteral("bonjour"), QStringLiteral("Phone"), true)}};
};

TEST_F(HelperApplicationsTest, TheFirstEntryOfATypeIsItsDefaultAndBecomesTheChoice)
{
    // These two checks have to come before the default is asked for, because that call also stores
    // its answer as the choice.
    EXPECT_TRUE(manager.selectedHelperApplicationIdentifierForType(QStringLiteral("launch")).isEmpty());
    EXPECT_FALSE(manager.hasSelectedHelperApplicationIdentifierForType(QStringLiteral("launch")));
    EXPECT_EQ(manager.defaultHelperApplicationIdentifierForType(QStringLiteral("launch")), QStringLiteral("a.device"));
    EXPECT_EQ(manager.selectedHelperApplicationIdentifierForType(QStringLiteral("launch")), QStringLiteral("a.device"));
    // The key is spelled out here, as the prefix followed by the type, so that a change of its
    // form, which would lose the choices users have already stored, makes the test fail.
    EXPECT_EQ(defaults().stringForKey(QStringLiteral("MRSelectedHelperApplicationForlaunch")), QStringLiteral("a.device"));
    // A choice no longer in the list counts as none; nil forgets the choice.
    manager.setSelectedHelperApplicationIdentifier(QStringLiteral("gone"), QStringLiteral("launch"));
    EXPECT_FALSE(manager.hasSelectedHelperApplicationIdentifierForType(QStringLiteral("launch")));
    manager.setSelectedHelperApplicationIdentifier(QString(), QStringLiteral("launch"));
    // Looks at the stored value itself: hasSelected... answers false for an unknown identifier as
    // well, so it could not show that the entry was removed.
    EXPECT_FALSE(defaults().objectForKey(QStringLiteral("MRSelectedHelperApplicationForlaunch")).isValid());
}

TEST_F(HelperApplicationsTest, AvailabilityDependsOnDirectReadingOrAnInstalledProgram)
{
    const struct
    {
        const char *identifier;
        const char *type;
        bool installed;
        // Available and launchable differ for a helper that is read directly: "b.folder" without
        // its program is available, yet there is nothing to launch.
        bool available;
        bool canLaunch;
    } cases[] = {
        {"a.device", "launch", false, false, false},
        {"a.device", "launch", true, true, true},
        {"b.folder", "launch", false, true, false},
        {"c.phone", "bonjour", false, true, false},
    };
    // The rows share one folder and an installed program stays there, so the row of "a.device"
    // without its program must come before the one that installs it.
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.identifier) + (c.installed ? " installed" : ""));
        const QString identifier = QString::fromLatin1(c.identifier);
        if (c.installed)
            install(manager.helperApplicationWithIdentifier(identifier).value(Manager::ProgramKey).toString());
        // Availability is asked by type and judges the current choice, so the choice is set first.
        // Launching and the path are asked by identifier.
        manager.setSelectedHelperApplicationIdentifier(identifier, QString::fromLatin1(c.type));
        EXPECT_EQ(manager.isAvailableHelperApplicationIdentifierForType(QString::fromLatin1(c.type)), c.available);
        EXPECT_EQ(manager.canLaunchHelperApplicationWithIdentifier(identifier), c.canLaunch);
        // The path depends on the program alone; direct reading does not supply one.
        EXPECT_EQ(manager.pathToHelperApplicationWithIdentifier(identifier).isEmpty(), !c.installed);
    }
}

TEST_F(HelperApplicationsTest, LookUpsOfNothingAnswerNothing)
{
    // A null and an empty string are different values in Qt; both must find no entry.
    EXPECT_TRUE(manager.helperApplicationWithIdentifier(QString()).isEmpty());
    EXPECT_TRUE(manager.helperApplicationWithIdentifier(QStringLiteral("")).isEmpty());
    EXPECT_TRUE(manager.helperApplicationsForType(QStringLiteral("service")).isEmpty());
    // No download page: nothing is opened (and nothing fails).
    manager.openURLForHelperApplicationWithIdentifier(QStringLiteral("c.phone"));
    // An empty type is an error even with a known identifier, whereas an empty identifier with a
    // valid type simply forgets the choice.
    EXPECT_THROW(manager.setSelectedHelperApplicationIdentifier(QStringLiteral("a.device"), QString()), std::exception);
}

TEST_F(HelperApplicationsTest, TheBundledListNamesTheSourcesOfTheWorkoutImportWindow)
{
    platform::Error error;
    const QList<QVariantMap> bundled = Manager::helperApplicationsFromResource(&error);
    ASSERT_TRUE(error.isNull()) << error.localizedDescription().toStdString();
    const Manager list(bundled);
    for (const QString &identifier : {WorkoutCourseImportController::GarminANTAgentIdentifier,
                                      WorkoutCourseImportController::GarminConnectIdentifier,
                                      WorkoutCourseImportController::GarminMassStorageIdentifier,
                                      WorkoutCourseImportController::GarminTrainingCenterIdentifier,
                                      WorkoutCourseImportController::SuuntoMoveslinkIdentifier,
                                      WorkoutCourseImportController::SuuntoMoveslink2Identifier}) {
        // An identifier absent from the bundled list gives an empty map, whose import type is not
        // "launch", so the next check reports it by name.
        const QVariantMap entry = list.helperApplicationWithIdentifier(identifier);
        EXPECT_EQ(entry.value(Manager::ImportTypeKey).toString(), QStringLiteral("launch")) << identifier.toStdString();
        EXPECT_FALSE(entry.value(Manager::ProgramKey).toString().isEmpty()) << identifier.toStdString();
    }
    for (const QVariantMap &entry : list.helperApplicationsForType(QStringLiteral("bonjour")))
        EXPECT_FALSE(entry.value(Manager::BonjourSyncServiceKey).toString().isEmpty());
}

} // namespace MRHelperApplicationsManagerTests
