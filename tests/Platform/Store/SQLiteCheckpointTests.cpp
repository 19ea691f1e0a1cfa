#include "StoreTestSupport.h"

#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

using namespace platform;
using namespace storetest;

namespace {

// Songs with payloads of their own, one save after another: about a dozen pages (4 KiB each)
// of log a save. A checkpoint is handed on once the log holds 1000 pages, and the store's own
// connection checkpoints once it holds 4000, so the log never grows past 4000 pages and a save.
constexpr int SongsPerSave = 4;
constexpr int PayloadBytes = 8000;
constexpr qint64 FrameBytes = 4096 + 24;
constexpr qint64 LogBound = (4000 + 2 * SongsPerSave * PayloadBytes / 4096 + 16) * FrameBytes + 32;

class SQLiteCheckpointTest : public StoreTest
{
protected:
    static QByteArray payloadOf(qint64 number)
    {
        QByteArray payload(PayloadBytes, char('a' + number % 26));
        payload.replace(0, qsizetype(sizeof number), QByteArray(reinterpret_cast<const char *>(&number), sizeof number));
        return payload;
    }

    // Saves `saves` times, each with SongsPerSave new songs numbered on from `first`; answers
    // the largest the log was after a save.
    qint64 saveSongs(const ManagedObjectContextPtr &context, qint64 first, int saves)
    {
        qint64 largestLog = 0;
        qint64 number = first;
        for (int save = 0; save < saves; ++save) {
            for (int song = 0; song < SongsPerSave; ++song, ++number)
                insert(context, QStringLiteral("Song"),
                       {{QStringLiteral("title"), QStringLiteral("song %1").arg(number)},
                        {QStringLiteral("number"), number},
                        {QStringLiteral("payload"), payloadOf(number)}});
            EXPECT_TRUE(context->save());
            largestLog = std::max(largestLog, QFileInfo(path() + QStringLiteral("-wal")).size());
        }
        return largestLog;
    }

    // The songs' numbers in order, after checking each payload is the one it was saved with.
    static QList<qint64> numbersOfWholeSongs(const ManagedObjectContextPtr &context)
    {
        FetchRequest request(QStringLiteral("Song"));
        request.sortDescriptors = {SortDescriptor(QStringLiteral("number"), true)};
        QList<qint64> numbers;
        for (const auto &song : context->fetchObjects(request)) {
            const qint64 number = song->valueForKey(QStringLiteral("number")).toLongLong();
            if (song->valueForKey(QStringLiteral("payload")).toByteArray() != payloadOf(number))
                ADD_FAILURE() << "the payload of song " << number << " came back changed";
            numbers << number;
        }
        return numbers;
    }

    static QList<qint64> range(qint64 count)
    {
        QList<qint64> numbers;
        for (qint64 number = 0; number < count; ++number)
            numbers << number;
        return numbers;
    }

    QByteArray integrityCheck() const
    {
        sqlite3 *db = nullptr;
        QByteArray answer = "could not open";
        if (sqlite3_open_v2(path().toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt *statement = nullptr;
            if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &statement, nullptr) == SQLITE_OK
                && sqlite3_step(statement) == SQLITE_ROW)
                answer = reinterpret_cast<const char *>(sqlite3_column_text(statement, 0));
            sqlite3_finalize(statement);
        }
        sqlite3_close_v2(db);
        return answer;
    }
};

// About 6000 pages go through the log, six times what it holds between checkpoints: it must
// stay bounded all along, nothing may stay behind in it once the store is closed, and every
// song must read back whole from the file alone.
TEST_F(SQLiteCheckpointTest, manySavesKeepTheLogBoundedAndReadBackWholeAfterClosing)
{
    constexpr int Saves = 650;
    {
        auto stack = openStack(path());
        ASSERT_TRUE(stack) << stack.error.description().toStdString();
        const qint64 largestLog = saveSongs(stack.context, 0, Saves);
        EXPECT_GT(largestLog, 0);
        EXPECT_LE(largestLog, LogBound);
    }
    EXPECT_FALSE(QFile::exists(path() + QStringLiteral("-wal")));
    EXPECT_EQ(integrityCheck(), "ok");
    auto stack = openStack(path());
    ASSERT_TRUE(stack) << stack.error.description().toStdString();
    EXPECT_EQ(numbersOfWholeSongs(stack.context), range(qint64(Saves) * SongsPerSave));
}

// Each round saves until the log has just reached the size at which a checkpoint is handed on,
// then closes the store at once, while that checkpoint is queued or running; the next round
// reopens the store and goes on. Nothing may be lost or left in the log.
TEST_F(SQLiteCheckpointTest, closingRightAfterACheckpointIsHandedOnLosesNothing)
{
    constexpr qint64 HandedOnAt = 1000 * FrameBytes;
    qint64 songs = 0;
    for (int round = 0; round < 4; ++round) {
        auto stack = openStack(path());
        ASSERT_TRUE(stack) << stack.error.description().toStdString();
        ASSERT_EQ(numbersOfWholeSongs(stack.context), range(songs));
        qint64 log = 0;
        for (int saves = 0; log < HandedOnAt && saves < 2000; ++saves) {
            log = saveSongs(stack.context, songs, 1);
            songs += SongsPerSave;
        }
        ASSERT_GE(log, HandedOnAt);
        stack = {};
        EXPECT_FALSE(QFile::exists(path() + QStringLiteral("-wal"))) << "round " << round;
        EXPECT_EQ(integrityCheck(), "ok") << "round " << round;
    }
    auto stack = openStack(path());
    ASSERT_TRUE(stack);
    EXPECT_EQ(numbersOfWholeSongs(stack.context), range(songs));
}

} // namespace
