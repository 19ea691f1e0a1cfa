// The first cloud sync between two devices (goal: 1k landmarks and 1k routes with 1k-point
// courses in 20 s): device A, whose store holds the landmarks and routes, uploads them all;
// device B, new and empty, then takes them all into its store. Both go through the sync
// managers, the record adapters and the payloads, against the tests' CouchDB-compatible server
// on 127.0.0.1. The plain reference in the same run moves the same payload bytes through the
// same server with hand-written requests: bulk uploads of 150 documents with their attachment,
// and the change feed read back in pages of 400. A second reference does the same and writes
// each page read into a fresh SQLite file set up as the store is, in a transaction of its own:
// what keeping the bytes as they came (compressed payloads) costs. The store itself keeps the
// decoded routes, several times those bytes. Two sizes (100 and 1000 of each); counters give the
// medians and their ratios, the medians of A's upload and B's download, and the requests of
// each: the reference counts its own, the devices' are counted in one more, untimed run through
// a counting proxy (which closes every connection, so it would distort the timed runs).

#include "CloudFaultProxy.h"
#include "CouchDBTestServer.h"
#include "TNCloudSyncDevice.h"
#include "UserDefaultScope.h"

#include "PlainComparison.h"

#include "Platform/Cloud/CloudContainer.h"
#include "Platform/Foundation/SecretStore.h"
#include "Platform/Location/Location.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include <chrono>
#include <cmath>
#include <functional>

namespace CloudFirstSyncBench {

using namespace plaincomparison;

constexpr int CoursePoints = 1000;

QList<platform::Location> courseNumber(int route)
{
    QList<platform::Location> locations;
    locations.reserve(CoursePoints);
    for (int k = 0; k < CoursePoints; ++k) {
        const double t = k * 0.002 + route;
        locations.append(platform::Location({46 + route * 0.001 + 0.02 * std::sin(t), 7 + 0.02 * std::cos(1.3 * t)},
                                            500 + 40 * std::sin(3 * t), 0, 0, std::nullopt));
    }
    return locations;
}

// A new route's distance is filled in by the model soon after its course is set, on the main
// queue: waits until every route of the manager has one (at most five minutes).
void waitUntilEveryRouteIsMeasured(const std::shared_ptr<TrackNetworkModelManager> &manager)
{
    QEventLoop loop;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    auto measured = [&manager] {
        for (const auto &route : manager->allRoutesModifiedSince(std::nullopt))
            if (!route->distance())
                return false;
        return true;
    };
    while (!measured() && std::chrono::steady_clock::now() < deadline)
        loop.processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents, 50);
}

// A's store with n landmarks and n routes, made once per size.
void fillStore(const QString &path, int n)
{
    TNCloudSyncDevice device(path);
    const auto &manager = device.manager();
    for (int index = 0; index < n; ++index) {
        auto landmark = manager->addLandmarkAtCoordinate({45.0 + index * 0.001, 6.0 + (index % 37) * 0.001});
        landmark->setTitle(QStringLiteral("Landmark %1").arg(index));
        landmark->setModificationDate(platform::Date::now());
        auto route = manager->addRoute();
        route->setTitle(QStringLiteral("Route %1").arg(index));
        route->setCourseLocations(courseNumber(index));
        route->setModificationDate(platform::Date::now());
    }
    // The store as the application leaves it: every route measured and saved with its distance
    // (a route stored without one is measured again by every device that opens the store).
    waitUntilEveryRouteIsMeasured(manager);
    device.save();
}

// The records A uploads, with their payloads, for the plain reference.
TNCloudKitModelAdapter::RecordList recordsOfStore(const QString &path)
{
    TNCloudSyncDevice device(path);
    TNCloudKitModelAdapter::RecordList all;
    const std::shared_ptr<TNCloudKitAbstractModelAdapter> adapters[] = {
        std::make_shared<TNCloudKitLandmarkModelAdapter>(device.manager()),
        std::make_shared<TNCloudKitRouteModelAdapter>(device.manager())};
    for (const auto &adapter : adapters) {
        bool done = false;
        adapter->modelObjectsToRecordsMapped(adapter->modelObjectsModifiedSince(std::nullopt), QStringLiteral("Production Zone"),
                                             [&](const TNCloudKitModelAdapter::RecordList &records, const platform::Error &) {
                                                 all += records;
                                                 done = true;
                                             });
        QEventLoop loop;
        while (!done)
            loop.processEvents(QEventLoop::AllEvents, 10);
        adapter->dispose();
    }
    return all;
}

QByteArray bulkBody(const TNCloudKitModelAdapter::RecordList &records, qsizetype from, qsizetype count)
{
    QJsonArray docs;
    for (qsizetype index = from; index < from + count && index < records.size(); ++index) {
        const platform::CloudRecord &record = records.at(index);
        QJsonObject doc{{QStringLiteral("_id"), record.recordName},
                        {QStringLiteral("recordType"), record.recordType},
                        {QStringLiteral("fields"), QJsonObject{{QStringLiteral("name"), record.objectForKey(QStringLiteral("name")).toString()}}}};
        const QByteArray data = record.objectForKey(QStringLiteral("data")).toByteArray();
        doc.insert(QStringLiteral("_attachments"),
                   QJsonObject{{QStringLiteral("data"),
                                QJsonObject{{QStringLiteral("content_type"), QStringLiteral("application/octet-stream")},
                                            {QStringLiteral("data"), QString::fromLatin1(data.toBase64())}}}});
        docs.append(doc);
    }
    return QJsonDocument(QJsonObject{{QStringLiteral("docs"), docs}}).toJson(QJsonDocument::Compact);
}

// A fresh SQLite file set up as the application's store sets its own (WAL, foreign keys,
// synchronous FULL, the default page size), with one table for the payloads read back.
class PlainPayloadStore
{
public:
    explicit PlainPayloadStore(const QString &path)
    {
        sqlite3_open_v2(path.toUtf8().constData(), &_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
        sqlite3_exec(_db,
                     "PRAGMA journal_mode=WAL; PRAGMA foreign_keys=ON; PRAGMA synchronous=FULL;"
                     "CREATE TABLE payload (id INTEGER PRIMARY KEY, name TEXT, data BLOB)",
                     nullptr, nullptr, nullptr);
        sqlite3_prepare_v2(_db, "INSERT INTO payload (name, data) VALUES (?, ?)", -1, &_insert, nullptr);
    }
    ~PlainPayloadStore()
    {
        sqlite3_finalize(_insert);
        sqlite3_close_v2(_db);
    }
    PlainPayloadStore(const PlainPayloadStore &) = delete;
    PlainPayloadStore &operator=(const PlainPayloadStore &) = delete;

    bool begin() { return sqlite3_exec(_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK; }
    bool insert(const QString &name, const QByteArray &data)
    {
        const QByteArray utf8 = name.toUtf8();
        sqlite3_bind_text(_insert, 1, utf8.constData(), int(utf8.size()), SQLITE_STATIC);
        sqlite3_bind_blob(_insert, 2, data.constData(), int(data.size()), SQLITE_STATIC);
        const bool done = sqlite3_step(_insert) == SQLITE_DONE;
        sqlite3_reset(_insert);
        return done;
    }
    bool commit() { return sqlite3_exec(_db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK; }

private:
    sqlite3 *_db = nullptr;
    sqlite3_stmt *_insert = nullptr;
};

// The same bytes up and down with plain requests; answers the documents read back and adds the
// requests made to `requests`. With a store, each page read is written into it in a transaction
// of its own; answers -1 when a write fails.
qsizetype plainTransfer(const CouchDBTestServer &server, const TNCloudKitModelAdapter::RecordList &records, int &requests,
                        PlainPayloadStore *store = nullptr)
{
    const QString database = QStringLiteral("/moravel-production-zone");
    server.request("PUT", database);
    ++requests;
    for (qsizetype from = 0; from < records.size(); from += 150) {
        server.request("POST", database + QStringLiteral("/_bulk_docs"), bulkBody(records, from, 150));
        ++requests;
    }
    qsizetype read = 0;
    QString since = QStringLiteral("0");
    for (;;) {
        ++requests;
        const CouchDBTestServer::Answer answer =
            server.request("GET", database + QStringLiteral("/_changes?include_docs=true&attachments=true&limit=400&since=") + since);
        const QJsonObject page = QJsonDocument::fromJson(answer.body).object();
        const QJsonArray results = page.value(QStringLiteral("results")).toArray();
        if (store && !store->begin())
            return -1;
        for (const QJsonValue &change : results) {
            const QJsonObject doc = change.toObject().value(QStringLiteral("doc")).toObject();
            const QByteArray data = QByteArray::fromBase64(
                doc.value(QStringLiteral("_attachments")).toObject().value(QStringLiteral("data")).toObject().value(QStringLiteral("data")).toString().toLatin1());
            read += data.isEmpty() ? 0 : 1;
            if (store && !store->insert(doc.value(QStringLiteral("fields")).toObject().value(QStringLiteral("name")).toString(), data))
                return -1;
        }
        if (store && !store->commit())
            return -1;
        since = page.value(QStringLiteral("last_seq")).toVariant().toString();
        // Servers that do not say how many are pending end with a short page.
        const bool more = page.contains(QStringLiteral("pending")) ? page.value(QStringLiteral("pending")).toInt() > 0
                                                                    : results.size() >= 400;
        if (results.isEmpty() || !more)
            break;
    }
    return read;
}

// A uploads everything, B takes everything in; the time of each goes to its list. `between`
// runs once A is done.
platform::Error firstSync(TNCloudSyncDevice &a, TNCloudSyncDevice &b, const std::shared_ptr<TNCloudKitConfiguration> &configuration,
                          std::vector<double> &upTimes, std::vector<double> &downTimes,
                          const std::function<void()> &between = {})
{
    const auto start = std::chrono::steady_clock::now();
    // A has synced with an earlier life of the zone: it starts over, as after a reset.
    platform::Error error = a.sync(configuration, [](TNCloudKitSyncManager &manager) { manager.resetSyncSession(); });
    upTimes.push_back(secondsSince(start));
    if (between)
        between();
    if (error)
        return error;
    const auto downStart = std::chrono::steady_clock::now();
    error = b.sync(configuration);
    // B has taken everything in once it has also measured the routes it got. Without this wait,
    // the measuring of early batches falls inside the run only where later batches follow: the
    // small size would skip work the large one counts.
    if (!error)
        waitUntilEveryRouteIsMeasured(b.manager());
    downTimes.push_back(secondsSince(downStart));
    return error;
}

// Started once for the whole run and stopped as the application object goes: the server is a
// program of its own, which would otherwise outlive the benchmark.
CouchDBTestServer &sharedServer()
{
    static CouchDBTestServer *server = [] {
        auto *started = new CouchDBTestServer();
        qAddPostRoutine([] { delete server; });
        return started;
    }();
    return *server;
}

} // namespace CloudFirstSyncBench

// The tests' server finds its program in the source folder through this (the test support
// library, which defines it for the tests, is not linked into the benchmarks).
namespace moraveltest {
QString sourcePath(const QString &relativePath)
{
    return QStringLiteral(MORAVEL_SOURCE_DIR "/") + relativePath;
}
} // namespace moraveltest

static void BM_CloudFirstSyncBetweenTwoDevices(benchmark::State &state)
{
    using namespace CloudFirstSyncBench;
    const int n = int(state.range(0));
    CouchDBTestServer &server = sharedServer();
    // The account of the server itself: no fault proxy between the devices and the server.
    UserDefaultScope address(platform::CloudContainer::AddressDefaultsKey, server.address().toString());
    UserDefaultScope user(platform::CloudContainer::UserDefaultsKey, server.user());
    auto secrets = std::make_shared<platform::MemorySecretStore>();
    secrets->writePassword(platform::CloudContainer::SecretService, server.user(), server.password());
    platform::SecretStore::setShared(secrets);

    QTemporaryDir folder;
    const QString storeA = folder.filePath(QStringLiteral("A.sqlite"));
    fillStore(storeA, n);
    const TNCloudKitModelAdapter::RecordList records = recordsOfStore(storeA);

    std::vector<double> times;
    std::vector<double> plainTimes;
    std::vector<double> plainStoreTimes;
    std::vector<double> upTimes;
    std::vector<double> downTimes;
    int round = 0;
    int plainRequests = 0;
    for (auto _ : state) {
        server.deleteMoravelDatabases();
        const auto plainStart = std::chrono::steady_clock::now();
        plainRequests = 0;
        const qsizetype read = plainTransfer(server, records, plainRequests);
        plainTimes.push_back(secondsSince(plainStart));
        if (read != records.size())
            state.SkipWithError("the plain reference lost documents");

        // The same again, with what is read written into a store file: the floor the store sets.
        server.deleteMoravelDatabases();
        {
            int ignored = 0;
            PlainPayloadStore store(folder.filePath(QStringLiteral("plain%1.sqlite").arg(round)));
            const auto plainStoreStart = std::chrono::steady_clock::now();
            const qsizetype stored = plainTransfer(server, records, ignored, &store);
            plainStoreTimes.push_back(secondsSince(plainStoreStart));
            if (stored != records.size())
                state.SkipWithError("the plain reference with a store lost documents");
        }

        server.deleteMoravelDatabases();
        const QString storeB = folder.filePath(QStringLiteral("B%1.sqlite").arg(round++));
        const auto configuration = TNCloudKitConfiguration::create(TNCloudKitZoneProduction);
        platform::Error error;
        QMap<QString, QString> titlesB;
        double elapsed = 0;
        {
            TNCloudSyncDevice a(storeA);
            TNCloudSyncDevice b(storeB);
            const auto start = std::chrono::steady_clock::now();
            error = firstSync(a, b, configuration, upTimes, downTimes);
            elapsed = secondsSince(start);
            titlesB = b.titles();
        }
        configuration->dispose();
        times.push_back(elapsed);
        if (error)
            state.SkipWithError(qPrintable(error.description()));
        else if (titlesB.size() != 2 * n)
            state.SkipWithError("device B did not get every landmark and route");
    }
    // The requests of one more run, through the counting proxy.
    {
        server.deleteMoravelDatabases();
        CloudFaultProxy proxy(server.address());
        UserDefaultScope proxied(platform::CloudContainer::AddressDefaultsKey, proxy.address().toString());
        const auto configuration = TNCloudKitConfiguration::create(TNCloudKitZoneProduction);
        std::vector<double> ignored;
        qsizetype upRequests = 0;
        {
            TNCloudSyncDevice a(storeA);
            TNCloudSyncDevice b(folder.filePath(QStringLiteral("B-counted.sqlite")));
            const platform::Error error = firstSync(a, b, configuration, ignored, ignored,
                                                    [&] { upRequests = proxy.requests().size(); });
            if (error)
                state.SkipWithError(qPrintable(error.description()));
        }
        configuration->dispose();
        state.counters["upRequests"] = double(upRequests);
        state.counters["downRequests"] = double(proxy.requests().size() - upRequests);
        state.counters["plainRequests"] = plainRequests;
    }
    platform::SecretStore::setShared(nullptr);
    reportMedians(state, times, plainTimes);
    state.counters["plainStoreMs"] = 1000 * median(plainStoreTimes);
    state.counters["storeRatio"] = median(times) / median(plainStoreTimes);
    state.counters["upMs"] = 1000 * median(upTimes);
    state.counters["downMs"] = 1000 * median(downTimes);
    state.counters["items"] = 2 * n;
}
BENCHMARK(BM_CloudFirstSyncBetweenTwoDevices)->Arg(100)->Arg(1000)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
