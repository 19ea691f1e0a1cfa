// The iPod importer against folder trees that stand in for mounted volumes: which entries are
// devices, what is copied and what is left, two iPods, and reading the local copy.

#include "Converter/SportKitWorkoutImporter.h"

#include "Bundle+HVKitAdditions.h"
#include "MRWorkout.h"
#include "TestSupport.h"
#include "UXDispatchingAlertView.h"
#include "VisibleDialog.h"

#include "Platform/AppKit/ModifierKeys.h"
#include "Platform/Foundation/Bundle.h"
#include "ImportExport/WorkoutCourseImportController.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace SportKitWorkoutImporterTests {

// A running-sensor workout of the given start, with samples every 10 s (none: no track).
QByteArray sensorWorkout(const QString &start, bool withSamples = true)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<sportsData>\n  <runSummary>\n    <time>"
                     + start.toUtf8()
                     + "</time>\n    <duration>60000</duration>\n    <distance unit=\"km\">0.2</distance>\n  </runSummary>\n";
    // Seven cumulative distances 10 s apart cover 60 s and end at the 0.2 km of the summary, so
    // track and summary agree. Without them the file is still well-formed and dated, so when it is
    // left out the missing track is the reason.
    if (withSamples)
        xml += "  <extendedDataList>\n    <extendedData dataType=\"distance\" intervalType=\"time\" intervalUnit=\"s\" "
               "intervalValue=\"10\">0.0, 0.03, 0.06, 0.1, 0.13, 0.17, 0.2</extendedData>\n  </extendedDataList>\n";
    xml += "</sportsData>\n";
    return xml;
}

// ASSERT_TRUE needs a void function, and on failure it leaves only this helper: the calling test
// runs on with the failure recorded. The file is closed, and so flushed, when the QFile goes out
// of scope, before an importer reads it.
void writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// A missing file reads as empty, so a comparison with non-empty content also fails when the copy
// was never made.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class IPodImport : public ::testing::Test
{
protected:
    void SetUp() override
    {
        platform::Bundle::setMainBundleName(QStringLiteral("Moravel"));
        // The lambda reads the member at each call, so a test may fill or clear volumes after
        // SetUp and the importer sees the new list. It holds a pointer to this fixture, which is
        // why TearDown must take it out again before the fixture is destroyed.
        SportKitWorkoutImporter::setVolumesSource([this] { return volumes; });
        local = QDir(HVKitAdditions::applicationSupportFolder()).filePath(SportKitWorkoutImporter::LocalFolderName);
        // The local folder lies outside the temporary directory and would outlive a test;
        // leftovers would be counted as workouts or keep new files from being copied.
        QDir(local).removeRecursively();
    }
    void TearDown() override
    {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *dialog = qobject_cast<QDialog *>(widget); dialog && dialog->isVisible())
                dialog->done(QDialog::Rejected);
        // A short run of the event loop lets work queued by the alerts and their closing finish
        // while the volumes source is still installed.
        moraveltest::runMainLoopFor(20);
        SportKitWorkoutImporter::setVolumesSource(nullptr);
        QDir(local).removeRecursively();
        platform::Bundle::setMainBundleName({});
    }

    // A volume named so, with the device folders' files given relative to the workout folder.
    QString makeVolume(const QString &name, const QHash<QString, QByteArray> &files)
    {
        const QString volume = root.filePath(name);
        QDir().mkpath(volume + QStringLiteral("/iPod_Control"));
        for (auto it = files.begin(); it != files.end(); ++it)
            writeFile(volume + QStringLiteral("/iPod_Control/Device/Trainer/Workouts/Empeds/") + it.key(), it.value());
        // Needed when files is empty: the volume then still has its workout folder, just without
        // device folders in it.
        QDir().mkpath(volume + QStringLiteral("/iPod_Control/Device/Trainer/Workouts/Empeds"));
        return volume;
    }

    QTemporaryDir root;
    QStringList volumes;
    QString local;
};

TEST_F(IPodImport, DevicesAreTheVisibleEntriesOtherThanLinkDataAndTheirFilesAreCopiedAndRead)
{
    volumes << root.filePath(QStringLiteral("USB stick")) // no iPod_Control: not an iPod
            << makeVolume(QStringLiteral("Running iPod"),
                          {{QStringLiteral("linkData/latest/a.xml"), sensorWorkout(QStringLiteral("2024-05-01T06:00:00Z"))},
                           {QStringLiteral(".hidden/latest/b.xml"), sensorWorkout(QStringLiteral("2024-05-02T06:00:00Z"))},
                           {QStringLiteral("2000AB/lastWorkout.xml"), sensorWorkout(QStringLiteral("2024-05-05T06:00:00Z"))},
                           {QStringLiteral("2000AB/latest/2024-05-05.xml"), sensorWorkout(QStringLiteral("2024-05-05T06:00:00Z"))},
                           {QStringLiteral("2000AB/synched/2024/04/2024-04-20.xml"), sensorWorkout(QStringLiteral("2024-04-20T06:00:00Z"))},
                           {QStringLiteral("2000AB/synched/empty.xml"), sensorWorkout(QStringLiteral("2024-04-21T06:00:00Z"), false)},
                           {QStringLiteral("2000AB/synched/notes.txt"), "not a workout"}});
    // Creates the plain volume, so it is passed over for its lacking iPod_Control folder rather
    // than for not existing.
    QDir().mkpath(volumes.first());
    auto importer = SportKitWorkoutImporter::importer();
    ASSERT_TRUE(importer->isDeviceAvailable());
    EXPECT_EQ(importer->pathesToiPodTrainigLogs().size(), 1);
    // No explicit synchronize() is needed: by the time the workouts are returned, the copies
    // checked below exist.
    const auto workouts = importer->workouts();
    ASSERT_TRUE(workouts);
    // The file without samples and lastWorkout.xml are not listed.
    EXPECT_EQ(workouts->size(), 2);
    // The latest and synched levels are dropped from the path while folders beneath them stay:
    // 2000AB/synched/2024/04/2024-04-20.xml becomes 2000AB/2024/04/2024-04-20.xml.
    EXPECT_TRUE(QFile::exists(local + QStringLiteral("/2000AB/2024-05-05.xml")));
    EXPECT_TRUE(QFile::exists(local + QStringLiteral("/2000AB/2024/04/2024-04-20.xml")));
    EXPECT_TRUE(QFile::exists(local + QStringLiteral("/2000AB/lastWorkout.xml")));
    EXPECT_FALSE(QFile::exists(local + QStringLiteral("/2000AB/notes.txt")));
    EXPECT_FALSE(QDir(local + QStringLiteral("/linkData")).exists());
    EXPECT_FALSE(QDir(local + QStringLiteral("/.hidden")).exists());
    ASSERT_TRUE(importer->lastWorkout());
    EXPECT_GT(importer->lastWorkout()->count(), 0u);

    // Asked again, the kept answer comes back without the device.
    volumes.clear();
    EXPECT_EQ(importer->workouts()->size(), 2);
}

TEST_F(IPodImport, ExistingCopiesStayAndTheLatestWorkoutIsAlwaysReplaced)
{
    volumes << makeVolume(QStringLiteral("iPod"),
                          {{QStringLiteral("D1/lastWorkout.xml"), sensorWorkout(QStringLiteral("2024-05-05T06:00:00Z"))},
                           {QStringLiteral("D1/latest/run.xml"), sensorWorkout(QStringLiteral("2024-05-05T06:00:00Z"))}});
    // D1/run.xml is where the device's D1/latest/run.xml would be copied to, so the two collide.
    // The text is no workout, so a replaced file cannot be mistaken for a kept one.
    writeFile(local + QStringLiteral("/D1/run.xml"), "kept copy");
    writeFile(local + QStringLiteral("/D1/lastWorkout.xml"), "old latest");
    auto importer = SportKitWorkoutImporter::importer();
    importer->synchronize();
    EXPECT_TRUE(importer->isSynchronized());
    EXPECT_EQ(readFile(local + QStringLiteral("/D1/run.xml")), QByteArray("kept copy"));
    EXPECT_EQ(readFile(local + QStringLiteral("/D1/lastWorkout.xml")), sensorWorkout(QStringLiteral("2024-05-05T06:00:00Z")));
}

TEST_F(IPodImport, WithTwoIPodsTheFirstIsUsedAndTheAlertNamesItsVolume)
{
    volumes << makeVolume(QStringLiteral("First Pod"), {{QStringLiteral("D1/latest/a.xml"), sensorWorkout(QStringLiteral("2024-05-01T06:00:00Z"))}})
            << makeVolume(QStringLiteral("Second Pod"), {{QStringLiteral("D2/latest/b.xml"), sensorWorkout(QStringLiteral("2024-05-02T06:00:00Z"))}});
    auto importer = SportKitWorkoutImporter::importer();
    EXPECT_EQ(importer->pathToiPodHomeDirectory(), volumes.first());
    // The alert may need the main loop to appear, so the loop runs until a dialog with the quoted
    // volume name is showing.
    ASSERT_TRUE(moraveltest::runMainLoopUntil(
        [] { return moraveltest::visibleDialogShowing(QStringLiteral("“First Pod”")) != nullptr; }));
    ASSERT_TRUE(importer->workouts());
    EXPECT_TRUE(QDir(local + QStringLiteral("/D1")).exists());
    EXPECT_FALSE(QDir(local + QStringLiteral("/D2")).exists());
}

TEST_F(IPodImport, NoIPodShowsItsAlertAnEmptyOneIsSilentlyUnavailable)
{
    auto none = SportKitWorkoutImporter::importer();
    EXPECT_FALSE(none->isDeviceAvailable());
    EXPECT_FALSE(none->workouts());
    ASSERT_TRUE(moraveltest::runMainLoopUntil([] { return moraveltest::visibleDialogShowing(QStringLiteral("No iPod found")) != nullptr; }));

    // The count is taken once the first alert is showing, so that alert is in the baseline and
    // cannot be charged to the empty iPod.
    const int alerts = UXDispatchingAlertView::presentedAlertCount();
    volumes << makeVolume(QStringLiteral("Empty Pod"), {});
    auto empty = SportKitWorkoutImporter::importer();
    EXPECT_FALSE(empty->isDeviceAvailable());
    EXPECT_EQ(UXDispatchingAlertView::presentedAlertCount(), alerts);
}

TEST_F(IPodImport, InLocalModeTheExistingCopyIsReadWithoutADevice)
{
    writeFile(local + QStringLiteral("/D9/run.xml"), sensorWorkout(QStringLiteral("2024-03-01T06:00:00Z")));
    writeFile(local + QStringLiteral("/.Trash/run.xml"), sensorWorkout(QStringLiteral("2024-03-02T06:00:00Z")));
    // Stands for a held Option key, which puts the importer in local mode. The list of volumes
    // stays empty, so whatever is found comes from the local folder.
    WorkoutCourseImportController::setModifierFlagsSource([] { return quint64(platform::ModifierFlagOption); });
    auto importer = SportKitWorkoutImporter::importer();
    EXPECT_TRUE(importer->isDeviceAvailable());
    const auto workouts = importer->workouts();
    // Reset before the ASSERT below, which would leave the test at once and let the held key leak
    // into later tests.
    WorkoutCourseImportController::setModifierFlagsSource(nullptr);
    ASSERT_TRUE(workouts);
    // .Trash is skipped just as hidden entries on a device are, so one of the two files counts.
    EXPECT_EQ(workouts->size(), 1);
    EXPECT_FALSE(importer->isSynchronized());
}

} // namespace SportKitWorkoutImporterTests
