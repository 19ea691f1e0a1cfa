#include "HVTrackLogModelManager.h"
#include "HVTrackLogSession.h"

#include "GeoLocationTrack.h"

#include "Platform/Store/ManagedObjectContext.h"
#include "Platform/Store/PersistentStore.h"
#include "Platform/Store/PersistentStoreCoordinator.h"

#include <QDir>
#include <QTemporaryDir>
#include <QUrl>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <map>
#include <memory>

// The track-log store while a long course records: one fix appended to a session of 10k or 100k
// entries and saved at once (the recording thread's step, which must stay well under a second),
// beside a plain SQLite insert of the same 49-byte record in its own transaction into a table of
// as many rows; and the track of such a session built from its entries (what opening a recorded
// course costs) beside building the same track, with its length, from locations already in
// memory.

namespace TrackLogStoreBench {

platform::Location fixNumber(int i)
{
    return platform::Location({47.0 + i * 0.000009, 8.0 + (i % 7) * 0.000001}, 400, 5, 3, platform::Date(800000000 + i));
}

struct Store
{
    QTemporaryDir folder;
    HVTrackLogModelManagerPtr manager;
    HVTrackLogSessionPtr session;
    int next = 0;
};

// One store per size, filled once and shared by the benchmarks of that size.
Store &storeOfSize(int count)
{
    static std::map<int, std::unique_ptr<Store>> stores;
    auto &slot = stores[count];
    if (slot)
        return *slot;
    slot = std::make_unique<Store>();
    auto coordinator = platform::PersistentStoreCoordinator::create(HVTrackLogModelManager::managedObjectModel());
    platform::Error error;
    coordinator->addPersistentStoreWithType(platform::PersistentStore::SQLiteStoreType, QString(),
                                            QUrl::fromLocalFile(slot->folder.filePath(QStringLiteral("TrackLogStore.sqlite"))), {},
                                            &error);
    auto context = platform::ManagedObjectContext::create(platform::ManagedObjectContext::ConcurrencyType::PrivateQueue);
    context->setPersistentStoreCoordinator(coordinator);
    context->setUndoManager(nullptr);
    slot->manager = std::make_shared<HVTrackLogModelManager>();
    slot->manager->setManagedObjectContext(context);
    slot->session = slot->manager->addTrackSession();
    slot->manager->synchronouslyDispatchBlock([&] {
        for (int i = 0; i < count; ++i)
            slot->session->appendLocation(fixNumber(i));
    });
    slot->manager->save(&error);
    slot->next = count;
    return *slot;
}

void BM_AppendFixAndSave(benchmark::State &state)
{
    Store &store = storeOfSize(int(state.range(0)));
    for (auto _ : state) {
        store.manager->synchronouslyDispatchBlock([&] { store.session->appendLocation(fixNumber(store.next++)); });
        platform::Error error;
        store.manager->save(&error);
    }
    state.SetLabel("track-log store");
}
BENCHMARK(BM_AppendFixAndSave)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_AppendFixAndSaveReference(benchmark::State &state)
{
    QTemporaryDir folder;
    sqlite3 *db = nullptr;
    sqlite3_open(QDir(folder.path()).filePath(QStringLiteral("plain.sqlite")).toUtf8().constData(), &db);
    sqlite3_exec(db, "PRAGMA journal_mode=WAL; CREATE TABLE entry(id INTEGER PRIMARY KEY, session INTEGER, "
                     "timestamp REAL, lap INTEGER, location BLOB, event TEXT); CREATE INDEX entry_t ON entry(timestamp);"
                     "CREATE INDEX entry_s ON entry(session);",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt *insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO entry(session, timestamp, lap, location) VALUES (1, ?, 1, ?)", -1, &insert, nullptr);
    const QByteArray record(49, '\x5a');
    int next = 0;
    auto insertOne = [&] {
        sqlite3_bind_double(insert, 1, 800000000.0 + next++);
        sqlite3_bind_blob(insert, 2, record.constData(), int(record.size()), SQLITE_STATIC);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    };
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    for (int i = 0; i < state.range(0); ++i)
        insertOne();
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    for (auto _ : state) {
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        insertOne();
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    sqlite3_finalize(insert);
    sqlite3_close(db);
    state.SetLabel("reference: plain SQLite insert");
}
BENCHMARK(BM_AppendFixAndSaveReference)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_SessionTrack(benchmark::State &state)
{
    Store &store = storeOfSize(int(state.range(0)));
    for (auto _ : state) {
        std::shared_ptr<GeoLocationTrack> track;
        double distance = 0;
        store.manager->synchronouslyDispatchBlock([&] {
            store.session->flush();
            track = store.session->track();
            distance = track->distance();
        });
        benchmark::DoNotOptimize(distance);
    }
    state.SetLabel("track-log session");
}
BENCHMARK(BM_SessionTrack)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_SessionTrackReference(benchmark::State &state)
{
    QList<platform::Location> locations;
    for (int i = 0; i < state.range(0); ++i)
        locations.append(fixNumber(i));
    for (auto _ : state) {
        // The track works out its points lazily: asking for its length builds them, as the
        // session's track does above.
        auto track = GeoLocationTrack::trackWithLocations(locations, QString());
        benchmark::DoNotOptimize(track->distance());
    }
    state.SetLabel("reference: the same track from locations in memory");
}
BENCHMARK(BM_SessionTrackReference)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace TrackLogStoreBench
