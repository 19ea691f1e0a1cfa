#include "SyncTestSupport.h"

#include "TestSupport.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

// Named after the file: unity builds put several test files into one translation unit.
namespace HVSyncSessionKillTests {

using namespace synctest;
using moraveltest::runMainLoopUntil;

// Identifier to content of every item file of a folder.
QMap<QString, QByteArray> contents(const QString &root)
{
    QMap<QString, QByteArray> found;
    QDirIterator walk(root, {QStringLiteral("*.route")}, QDir::Files, QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        QFile file(walk.next());
        if (file.open(QIODevice::ReadOnly)) {
            const QByteArray bytes = file.readAll();
            found.insert(QString::fromUtf8(bytes.left(bytes.indexOf('\n'))), bytes);
        }
    }
    return found;
}

// Runs a session of fresh clients over the folders and journal; answers the codes committed.
QStringList runOnce(const QString &leftRoot, const QString &rightRoot, const QString &journal)
{
    const auto left = folderClient(leftRoot);
    const auto right = folderClient(rightRoot);
    const auto coordinator = std::make_shared<FolderCoordinator>(journal);
    QStringList codes;
    coordinator->onCommitted = [&](const HVSyncChange &change) { codes.append(change.debugCase()); };
    const auto session = synctest::session(left, right, coordinator, HVSyncSessionPolicyBothWays, HVSyncSessionDeleteRuleBothWays);
    bool done = false;
    session->synchronize([&](const platform::Error &error) {
        EXPECT_TRUE(error.isNull());
        done = true;
    });
    EXPECT_TRUE(runMainLoopUntil([&] { return done; }, 30000));
    session->dispose();
    left->dispose();
    right->dispose();
    return codes;
}

// A session killed while it commits leaves every file whole; the next run finishes the work and
// the folders agree, with every edit of both sides and every deletion carried.
TEST(SyncSessionKill, ARunKilledMidCommitIsFinishedByTheNextRunWithNoEditLost)
{
    QTemporaryDir leftFolder;
    QTemporaryDir rightFolder;
    QTemporaryDir state;
    const QString L = leftFolder.path();
    const QString R = rightFolder.path();
    const QString journal = state.filePath(QStringLiteral("journal.json"));
    for (int i = 0; i < 30; ++i)
        writeItemFile(L + QStringLiteral("/common/%1.route").arg(i), QStringLiteral("id-%1").arg(i), "first", at(i));
    runOnce(L, R, journal);
    ASSERT_EQ(contents(R), contents(L));

    // Edits on both sides since: 0-9 on the left, 10-14 on the right, 15-19 deleted on the
    // right, 20-24 deleted on the left, and new files on both sides.
    QMap<QString, QByteArray> expected = contents(L);
    const auto edit = [&](const QString &root, int i, const QByteArray &body) {
        const QString id = QStringLiteral("id-%1").arg(i);
        writeItemFile(root + QStringLiteral("/common/%1.route").arg(i), id, body, at(1000 + i));
        expected.insert(id, id.toUtf8() + "\n" + body);
    };
    for (int i = 0; i < 10; ++i)
        edit(L, i, "left edit");
    for (int i = 10; i < 15; ++i)
        edit(R, i, "right edit");
    for (int i = 15; i < 20; ++i) {
        QFile::remove(R + QStringLiteral("/common/%1.route").arg(i));
        expected.remove(QStringLiteral("id-%1").arg(i));
    }
    for (int i = 20; i < 25; ++i) {
        QFile::remove(L + QStringLiteral("/common/%1.route").arg(i));
        expected.remove(QStringLiteral("id-%1").arg(i));
    }
    for (int i = 40; i < 45; ++i)
        edit(L, i, "new on the left");
    for (int i = 50; i < 55; ++i)
        edit(R, i, "new on the right");

    QProcess helper;
    helper.setProgram(QCoreApplication::applicationDirPath() + QStringLiteral("/SyncSessionKillHelper"));
    helper.setArguments({L, R, journal});
    helper.start();
    ASSERT_TRUE(helper.waitForStarted(30000));
    QByteArray output;
    while (output.count("committed ") < 12 && helper.state() == QProcess::Running)
        if (helper.waitForReadyRead(30000))
            output += helper.readAllStandardOutput();
    ::kill(pid_t(helper.processId()), SIGKILL);
    helper.waitForFinished(30000);
    output += helper.readAllStandardOutput();
    ASSERT_GE(output.count("committed "), 12) << output.toStdString();
    ASSERT_FALSE(output.contains("done")) << "killed before the run ended";

    // Every file is whole: either side's before or after.
    for (const QString &root : {L, R})
        for (const QByteArray &bytes : contents(root))
            EXPECT_TRUE(bytes.endsWith("first") || bytes.endsWith("edit") || bytes.contains("new on")) << bytes.toStdString();

    const QStringList rerun = runOnce(L, R, journal);
    EXPECT_FALSE(rerun.isEmpty());
    EXPECT_EQ(contents(L), expected);
    EXPECT_EQ(contents(R), expected);
    const QStringList quiet = runOnce(L, R, journal);
    for (const QString &code : quiet)
        EXPECT_TRUE(code == QStringLiteral("(EE0)") || code == QStringLiteral("(EEE)")) << code.toStdString();
    EXPECT_EQ(contents(L), expected);
    EXPECT_EQ(contents(R), expected);
}

} // namespace HVSyncSessionKillTests
