/*
 * Runs TrackLogRecordingHelper as a child process, lets its recording end by SIGKILL or by its own
 * quit, then opens the store it leaves behind from the test process. The helper's output links the
 * two: a "saved <latitude>" line names a fix that the store must hold. Both tests remove the store
 * file first, and open it with a recorder after the helper has ended and the sqlite3 program has
 * checked it. The first test then resumes and stops the recording; the second checks that it is
 * still there to be resumed.
 */
#include "HVCourseRecordingManager.h"
#include "HVTrackLogModelManager.h"
#include "HVTrackLogSession.h"

#include "GeoLocationTrack.h"

#include "TestSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QSet>

#include <gtest/gtest.h>

#include <csignal>

// Named after the file: unity builds put several test files into one translation unit.
namespace TrackLogRecordingCrashTests {

using moraveltest::runMainLoopUntil;

// A recording killed mid-course leaves a sound store holding every fix saved before the kill,
// and the next start sees it as unfinished and continues it.
TEST(TrackLogRecordingCrash, aKilledRecordingIsKeptAndResumed)
{
    const QString store = HVCourseRecordingManager::trackLogStorePath();
    QFile::remove(store);
    QProcess helper;
    helper.setProgram(QCoreApplication::applicationDirPath() + QStringLiteral("/TrackLogRecordingHelper"));
    helper.start();
    ASSERT_TRUE(helper.waitForStarted(30000));
    QByteArray output;
    // The count runs over all output so far, so a line split between two reads still counts once.
    // If the helper ends early the loop ends too, and the size check below fails with the output
    // as its message.
    while (output.count("saved ") < 12 && helper.state() == QProcess::Running)
        if (helper.waitForReadyRead(30000))
            output += helper.readAllStandardOutput();
    ::kill(pid_t(helper.processId()), SIGKILL);
    helper.waitForFinished(30000);
    // Lines already in the pipe when the kill struck are read here, so the last fixes are checked
    // as well.
    output += helper.readAllStandardOutput();
    QSet<QString> saved;
    for (const QByteArray &line : output.split('\n'))
        if (line.startsWith("saved "))
            saved.insert(QString::fromLatin1(line.mid(6)));
    ASSERT_GE(saved.size(), 12) << output.toStdString();

    QProcess sqlite;
    sqlite.start(QStringLiteral("sqlite3"), {store, QStringLiteral("PRAGMA integrity_check;")});
    ASSERT_TRUE(sqlite.waitForFinished(30000));
    EXPECT_EQ(sqlite.readAllStandardOutput().trimmed(), QByteArray("ok"));

    const auto recorder = std::make_shared<HVCourseRecordingManager>();
    ASSERT_TRUE(recorder->hasUnfinishedRecording());
    const auto session = recorder->latestRecording();
    ASSERT_TRUE(session);
    QSet<QString> stored;
    const auto locations = session->locations().value_or(QList<platform::Location>());
    // Both sides are compared as text in the helper's "%.9f" format, for example "47.000009000",
    // which avoids comparing doubles. The check goes one way: the store may hold more fixes than
    // were printed, because the kill can fall between a save and its print.
    for (const auto &location : locations)
        stored.insert(QString::asprintf("%.9f", location.coordinate().latitude));
    for (const QString &latitude : saved)
        EXPECT_TRUE(stored.contains(latitude)) << latitude.toStdString();
    const quint64 before = session->count();

    QList<platform::Location> course;
    for (int second = 0; second <= 3600; ++second)
        course.append(platform::Location({47.0 + second * 0.000009, 8.0}, 400, 5, 3, platform::Date(800000000 + second)));
    recorder->setSimulationTrack(GeoLocationTrack::trackWithLocations(course, QStringLiteral("Simulation")));
    recorder->resumeRecording();
    ASSERT_TRUE(recorder->isRecording());
    EXPECT_GE(recorder->recordingCourse().size(), 0);
    // The course must grow past what was stored: with 12 points before, the wait ends at 15.
    ASSERT_TRUE(runMainLoopUntil([&] { return recorder->recordingCourse().size() > qsizetype(before) + 2; }));
    recorder->stopRecording();
    // Comparing shared pointers compares identity, so resuming has to go on with the very session
    // object that latestRecording() returned.
    EXPECT_EQ(recorder->recordingSession(), session) << "the same session goes on";
    EXPECT_GT(session->count(), before);
    EXPECT_EQ(session->trackPoints().first()->valueForKey(QStringLiteral("event")).toString(), QStringLiteral("startSession"));
    EXPECT_EQ(session->trackPoints().last()->valueForKey(QStringLiteral("event")).toString(), QStringLiteral("endSession"));
    EXPECT_FALSE(recorder->hasUnfinishedRecording());
    recorder->dispose();
}

// The process's shared recorder lives until exit and is never torn down: a program that quits
// while it records ends at once and cleanly, and the recording stays in the store, unfinished, to
// be resumed.
TEST(TrackLogRecordingCrash, quittingWhileTheSharedRecorderRecordsEndsCleanlyAndKeepsTheRecording)
{
    const QString store = HVCourseRecordingManager::trackLogStorePath();
    QFile::remove(store);
    QProcess helper;
    helper.setProgram(QCoreApplication::applicationDirPath() + QStringLiteral("/TrackLogRecordingHelper"));
    helper.setArguments({QStringLiteral("--shared-quit-after"), QStringLiteral("5")});
    helper.start();
    ASSERT_TRUE(helper.waitForStarted(30000));
    const bool finished = helper.waitForFinished(60000);
    // The helper is stopped before the assertion, which leaves the test at once when it fails.
    if (!finished)
        helper.kill();
    ASSERT_TRUE(finished) << "the helper did not end";
    const QByteArray output = helper.readAllStandardOutput();
    // A crash while the helper tears down what lives until exit shows here as CrashExit, although
    // all the fixes were printed before.
    EXPECT_EQ(helper.exitStatus(), QProcess::NormalExit) << helper.readAllStandardError().toStdString();
    EXPECT_EQ(helper.exitCode(), 0);
    QSet<QString> saved;
    for (const QByteArray &line : output.split('\n'))
        if (line.startsWith("saved "))
            saved.insert(QString::fromLatin1(line.mid(6)));
    ASSERT_GE(saved.size(), 5) << output.toStdString();

    QProcess sqlite;
    sqlite.start(QStringLiteral("sqlite3"), {store, QStringLiteral("PRAGMA integrity_check;")});
    ASSERT_TRUE(sqlite.waitForFinished(30000));
    EXPECT_EQ(sqlite.readAllStandardOutput().trimmed(), QByteArray("ok"));
    const auto recorder = std::make_shared<HVCourseRecordingManager>();
    EXPECT_TRUE(recorder->hasUnfinishedRecording());
    const auto session = recorder->latestRecording();
    ASSERT_TRUE(session);
    QSet<QString> stored;
    for (const auto &location : session->locations().value_or(QList<platform::Location>()))
        stored.insert(QString::asprintf("%.9f", location.coordinate().latitude));
    for (const QString &latitude : saved)
        EXPECT_TRUE(stored.contains(latitude)) << latitude.toStdString();
    recorder->dispose();
    QFile::remove(store);
}

} // namespace TrackLogRecordingCrashTests
