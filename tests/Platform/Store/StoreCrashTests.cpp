#include "StoreTestSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>

#include <random>
#include <set>

using namespace platform;
using namespace storetest;

namespace {

// As many songs as StoreCrashHelper inserts.
constexpr int NewSongs = 1000;

class StoreCrashTest : public StoreTest
{
protected:
    struct Run
    {
        QByteArray output;
        bool killed = false;
    };

    Run runHelper(const QStringList &kill)
    {
        QProcess helper;
        helper.setProgram(QCoreApplication::applicationDirPath() + QStringLiteral("/StoreCrashHelper"));
        helper.setArguments(QStringList{path()} + kill);
        helper.start();
        Run run;
        if (!helper.waitForStarted(30000) || !helper.waitForFinished(120000)) {
            ADD_FAILURE() << "the helper did not run: " << helper.errorString().toStdString();
            helper.kill();
            helper.waitForFinished(30000);
            return run;
        }
        run.output = helper.readAllStandardOutput();
        run.killed = helper.exitStatus() == QProcess::CrashExit;
        if (!run.killed && helper.exitCode() != 0)
            ADD_FAILURE() << "the helper failed with " << helper.exitCode() << ": " << run.output.toStdString();
        return run;
    }

    // The store file as it was before the save; its write-ahead log and shared memory go.
    void restoreBefore()
    {
        for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
            QFile::remove(path() + suffix);
        ASSERT_TRUE(QFile::copy(path(QStringLiteral("before.sqlite")), path()));
    }

    // Every song as "title number payload", sorted.
    static QStringList songs(const ManagedObjectContextPtr &context)
    {
        QStringList result;
        for (const auto &song : context->fetchObjects(FetchRequest(QStringLiteral("Song")))) {
            const QByteArray payload = song->valueForKey(QStringLiteral("payload")).toByteArray();
            result << QStringLiteral("%1 %2 %3x%4")
                          .arg(song->valueForKey(QStringLiteral("title")).toString(),
                               QString::number(song->valueForKey(QStringLiteral("number")).toLongLong()),
                               QString::number(payload.count('x')), QString::number(payload.size()));
        }
        result.sort();
        return result;
    }

    static QStringList stateBefore()
    {
        QStringList state;
        for (int i = 0; i < 10; ++i)
            state << QStringLiteral("kept %1 %1 0x0").arg(i);
        state.sort();
        return state;
    }

    static QStringList stateAfter()
    {
        QStringList state;
        for (int i = 0; i < 5; ++i)
            state << QStringLiteral("kept %1 %2 0x0").arg(i).arg(1000 + i);
        for (int i = 0; i < NewSongs; ++i)
            state << QStringLiteral("new %1 %2 512x512").arg(i).arg(100000 + i);
        state.sort();
        return state;
    }

    QByteArray integrityCheck()
    {
        QProcess shell;
        shell.start(QStringLiteral("/usr/bin/sqlite3"), {path(), QStringLiteral("PRAGMA integrity_check")});
        if (!shell.waitForFinished(30000))
            return "sqlite3 did not finish";
        return shell.readAllStandardOutput().trimmed() + shell.readAllStandardError().trimmed();
    }
};

// The helper saves one change (updates, deletions and 1000 new rows with payloads) and kills
// itself at a chosen point: while the save converts its rows, at bytes of its writes to the
// store file and write-ahead log (seeded random ones, the first and the last, and those on
// both sides of each sync, where the commit and the checkpoint become durable), and so also
// while the store closes. Each time the store must open, pass SQLite's own check, hold exactly
// the state before the save or exactly the one after it, and take a new save.
TEST_F(StoreCrashTest, aSaveKilledAnywhereLeavesTheStateBeforeOrAfterIt)
{
    {
        auto stack = openStack(path(QStringLiteral("before.sqlite")));
        ASSERT_TRUE(stack);
        for (int i = 0; i < 10; ++i)
            insert(stack.context, QStringLiteral("Song"),
                   {{QStringLiteral("title"), QStringLiteral("kept %1").arg(i)}, {QStringLiteral("number"), qint64(i)}});
        ASSERT_TRUE(stack.context->save());
    }
    ASSERT_TRUE(QFile::exists(path(QStringLiteral("before.sqlite"))));

    // A save that runs to its end says how much it writes and converts.
    restoreBefore();
    const Run whole = runHelper({QStringLiteral("none")});
    ASSERT_FALSE(whole.killed);
    ASSERT_TRUE(whole.output.contains("saved")) << whole.output.toStdString();
    const QList<QByteArray> counts = whole.output.mid(whole.output.indexOf("written")).trimmed().split(' ');
    ASSERT_GE(counts.size(), 5) << whole.output.toStdString();
    const qint64 written = counts.at(1).toLongLong();
    const qint64 calls = counts.at(3).toLongLong();
    ASSERT_GT(written, 0);
    ASSERT_GE(calls, NewSongs);
    {
        auto stack = openStack(path());
        ASSERT_TRUE(stack);
        ASSERT_EQ(songs(stack.context), stateAfter());
    }

    std::set<qint64> bytes{0, 1, written - 1};
    for (qsizetype i = 5; i < counts.size(); ++i) {
        const qint64 sync = counts.at(i).toLongLong();
        bytes.insert({std::max<qint64>(sync - 1, 0), std::min(sync, written - 1)});
    }
    std::mt19937_64 random(20240607);
    std::uniform_int_distribution<qint64> anyByte(0, written - 1);
    for (int i = 0; i < 16; ++i)
        bytes.insert(anyByte(random));
    std::uniform_int_distribution<qint64> anyCall(1, calls);
    std::set<qint64> callPoints;
    for (int i = 0; i < 4; ++i)
        callPoints.insert(anyCall(random));
    QList<QStringList> kills;
    for (const qint64 call : callPoints)
        kills.append({QStringLiteral("call"), QString::number(call)});
    for (const qint64 byte : bytes)
        kills.append({QStringLiteral("byte"), QString::number(byte)});

    const QStringList before = stateBefore();
    const QStringList after = stateAfter();
    int endedBefore = 0;
    int endedAfter = 0;
    for (const QStringList &kill : std::as_const(kills)) {
        SCOPED_TRACE(kill.join(QLatin1Char(' ')).toStdString() + " of " + std::to_string(written) + " bytes");
        restoreBefore();
        const Run run = runHelper(kill);
        EXPECT_TRUE(run.killed) << run.output.toStdString();

        EXPECT_EQ(integrityCheck(), QByteArray("ok"));
        auto stack = openStack(path());
        ASSERT_TRUE(stack) << stack.error.description().toStdString();
        const QStringList state = songs(stack.context);
        if (state == before) {
            ++endedBefore;
            EXPECT_FALSE(run.output.contains("saved")) << "a save that returned must last";
        } else if (state == after) {
            ++endedAfter;
        } else {
            ADD_FAILURE() << "neither the state before nor the one after the save: " << state.size() << " songs";
        }
        insert(stack.context, QStringLiteral("Song"), {{QStringLiteral("title"), QStringLiteral("later")}});
        ASSERT_TRUE(stack.context->save());
        EXPECT_EQ(stack.context->countForFetchRequest(FetchRequest(QStringLiteral("Song"))), state.size() + 1);
    }
    // The points fall on both sides of the commit.
    EXPECT_GT(endedBefore, 0);
    EXPECT_GT(endedAfter, 0);
}

} // namespace
