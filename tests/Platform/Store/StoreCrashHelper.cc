// Saves one change into the store named by the first argument (it renumbers the songs "kept 0"
// to "kept 4", deletes "kept 5" to "kept 9" and inserts NewSongs songs with payloads) and
// kills itself at the point the other arguments name:
//   none       no kill; after closing the store it prints "written <bytes> calls <count> syncs
//              <bytes at each sync>", counted from the start of the save
//   call <n>   at the n-th payload the save converts for its rows
//   byte <n>   when the write that holds the n-th byte (from 0) to the store's file, its
//              write-ahead log or journal is made: the bytes before it reach the file, the
//              rest never does, as when a process dies in the middle of a write
// It prints "saving" before the save, "saved" when the save returned true and "closed" once
// the store is closed. The kill is SIGKILL, which no handler sees.

#include "Platform/Foundation/ValueTransformer.h"
#include "StoreTestModels.h"

#include <QCoreApplication>

#include <sqlite3.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int NewSongs = 1000;

qint64 killAtCall = -1;
qint64 killAtByte = -1;
bool counting = false;
qint64 calls = 0;
qint64 bytesWritten = 0;
std::vector<qint64> syncs;

[[noreturn]] void die()
{
    std::fflush(stdout);
    std::raise(SIGKILL);
    std::abort();
}

class CountingTransformer final : public platform::ValueTransformer
{
public:
    QVariant transformedValue(const QVariant &value) const override
    {
        if (counting && ++calls == killAtCall)
            die();
        return value.toByteArray();
    }
    bool allowsReverseTransformation() const override { return true; }
    QVariant reverseTransformedValue(const QVariant &value) const override { return value; }
};

// A file of the default VFS, watched: writes to the database, its write-ahead log and its
// journal are counted. The real file follows this struct in the same allocation.
struct WatchedFile
{
    sqlite3_file base;
    sqlite3_file *real;
    bool counted;
};

sqlite3_vfs *realVfs = nullptr;
sqlite3_vfs watchingVfs;

sqlite3_file *realOf(sqlite3_file *file)
{
    return reinterpret_cast<WatchedFile *>(file)->real;
}

bool countedNow(sqlite3_file *file)
{
    return counting && reinterpret_cast<WatchedFile *>(file)->counted;
}

int watchedWrite(sqlite3_file *file, const void *data, int amount, sqlite3_int64 offset)
{
    sqlite3_file *real = realOf(file);
    if (countedNow(file)) {
        if (killAtByte >= 0 && bytesWritten + amount > killAtByte) {
            const int part = int(killAtByte - bytesWritten);
            if (part > 0)
                real->pMethods->xWrite(real, data, part, offset);
            die();
        }
        bytesWritten += amount;
    }
    return real->pMethods->xWrite(real, data, amount, offset);
}

int watchedSync(sqlite3_file *file, int flags)
{
    if (countedNow(file))
        syncs.push_back(bytesWritten);
    return realOf(file)->pMethods->xSync(realOf(file), flags);
}

// Everything else goes to the real file as it is.
int watchedClose(sqlite3_file *file)
{
    return realOf(file)->pMethods->xClose(realOf(file));
}
int watchedRead(sqlite3_file *file, void *data, int amount, sqlite3_int64 offset)
{
    return realOf(file)->pMethods->xRead(realOf(file), data, amount, offset);
}
int watchedTruncate(sqlite3_file *file, sqlite3_int64 size)
{
    return realOf(file)->pMethods->xTruncate(realOf(file), size);
}
int watchedFileSize(sqlite3_file *file, sqlite3_int64 *size)
{
    return realOf(file)->pMethods->xFileSize(realOf(file), size);
}
int watchedLock(sqlite3_file *file, int level)
{
    return realOf(file)->pMethods->xLock(realOf(file), level);
}
int watchedUnlock(sqlite3_file *file, int level)
{
    return realOf(file)->pMethods->xUnlock(realOf(file), level);
}
int watchedCheckReservedLock(sqlite3_file *file, int *out)
{
    return realOf(file)->pMethods->xCheckReservedLock(realOf(file), out);
}
int watchedFileControl(sqlite3_file *file, int operation, void *argument)
{
    return realOf(file)->pMethods->xFileControl(realOf(file), operation, argument);
}
int watchedSectorSize(sqlite3_file *file)
{
    return realOf(file)->pMethods->xSectorSize(realOf(file));
}
int watchedDeviceCharacteristics(sqlite3_file *file)
{
    return realOf(file)->pMethods->xDeviceCharacteristics(realOf(file));
}
int watchedShmMap(sqlite3_file *file, int region, int size, int extend, void volatile **out)
{
    return realOf(file)->pMethods->xShmMap(realOf(file), region, size, extend, out);
}
int watchedShmLock(sqlite3_file *file, int offset, int count, int flags)
{
    return realOf(file)->pMethods->xShmLock(realOf(file), offset, count, flags);
}
void watchedShmBarrier(sqlite3_file *file)
{
    realOf(file)->pMethods->xShmBarrier(realOf(file));
}
int watchedShmUnmap(sqlite3_file *file, int deleteFlag)
{
    return realOf(file)->pMethods->xShmUnmap(realOf(file), deleteFlag);
}
int watchedFetch(sqlite3_file *file, sqlite3_int64 offset, int amount, void **out)
{
    return realOf(file)->pMethods->xFetch(realOf(file), offset, amount, out);
}
int watchedUnfetch(sqlite3_file *file, sqlite3_int64 offset, void *page)
{
    return realOf(file)->pMethods->xUnfetch(realOf(file), offset, page);
}

const sqlite3_io_methods watchedMethods = {
    3,
    watchedClose,
    watchedRead,
    watchedWrite,
    watchedTruncate,
    watchedSync,
    watchedFileSize,
    watchedLock,
    watchedUnlock,
    watchedCheckReservedLock,
    watchedFileControl,
    watchedSectorSize,
    watchedDeviceCharacteristics,
    watchedShmMap,
    watchedShmLock,
    watchedShmBarrier,
    watchedShmUnmap,
    watchedFetch,
    watchedUnfetch,
};

int watchedOpen(sqlite3_vfs *, const char *name, sqlite3_file *file, int flags, int *outFlags)
{
    auto *watched = reinterpret_cast<WatchedFile *>(file);
    watched->real = reinterpret_cast<sqlite3_file *>(watched + 1);
    watched->counted = flags & (SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_WAL | SQLITE_OPEN_MAIN_JOURNAL);
    const int result = realVfs->xOpen(realVfs, name, watched->real, flags, outFlags);
    file->pMethods = watched->real->pMethods ? &watchedMethods : nullptr;
    return result;
}

// Every connection the store opens from now on goes through the watching VFS.
void watchFiles()
{
    realVfs = sqlite3_vfs_find(nullptr);
    watchingVfs = *realVfs;
    watchingVfs.zName = "watching";
    watchingVfs.szOsFile = int(sizeof(WatchedFile)) + realVfs->szOsFile;
    watchingVfs.xOpen = watchedOpen;
    watchingVfs.pNext = nullptr;
    sqlite3_vfs_register(&watchingVfs, 1);
}

void say(const char *line)
{
    std::fputs(line, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3)
        return 2;
    const std::string mode = argv[2];
    const qint64 point = argc > 3 ? std::strtoll(argv[3], nullptr, 10) : -1;
    if (mode == "call")
        killAtCall = point;
    else if (mode == "byte")
        killAtByte = point;
    else if (mode != "none")
        return 2;
    watchFiles();
    platform::ValueTransformer::setValueTransformer(std::make_shared<CountingTransformer>(),
                                                    QStringLiteral("StoreTestPayloadTransformer"));
    {
        auto stack = storetest::openStack(QString::fromLocal8Bit(argv[1]));
        if (!stack)
            return 3;
        for (const auto &song : stack.context->fetchObjects(platform::FetchRequest(QStringLiteral("Song")))) {
            const QString title = song->valueForKey(QStringLiteral("title")).toString();
            const qint64 number = song->valueForKey(QStringLiteral("number")).toLongLong();
            if (!title.startsWith(QLatin1String("kept ")))
                continue;
            if (number < 5)
                song->setValueForKey(number + 1000, QStringLiteral("number"));
            else
                stack.context->deleteObject(song);
        }
        const QByteArray payload(512, 'x');
        for (int i = 0; i < NewSongs; ++i) {
            auto song = stack.context->insertNewObjectForEntityForName(QStringLiteral("Song"));
            song->setValueForKey(QStringLiteral("new %1").arg(i), QStringLiteral("title"));
            song->setValueForKey(qint64(100000 + i), QStringLiteral("number"));
            song->setValueForKey(payload, QStringLiteral("payload"));
        }
        say("saving");
        counting = true;
        if (!stack.context->save())
            return 4;
        say("saved");
    }
    say("closed");
    if (mode == "none") {
        std::string line = "written " + std::to_string(bytesWritten) + " calls " + std::to_string(calls) + " syncs";
        for (const qint64 sync : syncs)
            line += " " + std::to_string(sync);
        say(line.c_str());
    }
    return 0;
}
