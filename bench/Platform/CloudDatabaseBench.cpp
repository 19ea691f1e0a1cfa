// The cloud database client's first sync of N records: saving them in requests of 400 and
// reading the whole change feed back in pages of 400, against pouchdb-server on 127.0.0.1.
// The plain reference sends the same documents and reads the same feed with bare HTTP requests,
// so the ratio is what the client adds (JSON mapping, revisions looked up, attachments).

#include "CouchDBTestServer.h"
#include "PlainComparison.h"
#include "TestSupport.h"

#include "Platform/Cloud/CloudDatabase.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <benchmark/benchmark.h>

#include <memory>

namespace CloudDatabaseBenchDetail {

const QString ZoneName = QStringLiteral("Bench Zone");

// Gives 600 bytes of one letter picked by the index: 0 gives 'a', 25 gives 'z' and 26 gives 'a'
// again. Both runs take their attachment data from here, so they send the same content.
QByteArray payload(int index)
{
    return QByteArray(600, char('a' + index % 26));
}

// Saves the zone, then the records, then reads the change feed, one operation at a time. Each
// completion block sets a local flag by reference, and the main loop is run until that flag is
// set, for which 60000 is passed as the limit.
double clientRun(const std::shared_ptr<platform::CloudDatabase> &database, int count)
{
    const auto start = std::chrono::steady_clock::now();
    bool done = false;
    database->saveRecordZone(platform::CloudRecordZoneID{ZoneName}, [&](const auto &, const platform::Error &) { done = true; });
    moraveltest::runMainLoopUntil([&] { return done; }, 60000);
    // Splits the records into requests of at most 400: 1000 records go as 400, 400 and 200, and
    // 200 records as a single request.
    for (int first = 0; first < count; first += 400) {
        auto operation = std::make_shared<platform::CloudModifyRecordsOperation>();
        operation->recordZoneID = platform::CloudRecordZoneID{ZoneName};
        operation->savePolicy = platform::CloudModifyRecordsOperation::ChangedKeys;
        for (int index = first; index < std::min(count, first + 400); ++index) {
            platform::CloudRecord record;
            record.recordName = QStringLiteral("TNLandmark_%1").arg(index);
            record.recordType = QStringLiteral("Landmark");
            record.zoneID = operation->recordZoneID;
            record.setObject(QStringLiteral("Landmark %1").arg(index), QStringLiteral("name"));
            record.setObject(payload(index), QStringLiteral("data"));
            operation->recordsToSave.append(record);
        }
        // The flag is still true from the previous wait. Without this reset, before the operation
        // is added, the next wait would end at once.
        done = false;
        operation->modifyRecordsCompletionBlock = [&](const auto &, const auto &, const platform::Error &) { done = true; };
        database->addOperation(operation);
        moraveltest::runMainLoopUntil([&] { return done; }, 60000);
    }
    // Empty for the first fetch; afterwards it holds the token from the last completed page, so
    // that the next operation continues from there.
    std::optional<platform::CloudServerChangeToken> token;
    int received = 0;
    bool more = true;
    while (more) {
        auto operation = std::make_shared<platform::CloudFetchRecordChangesOperation>();
        operation->recordZoneID = platform::CloudRecordZoneID{ZoneName};
        operation->previousServerChangeToken = token;
        operation->resultsLimit = 400;
        operation->recordChangedBlock = [&](const platform::CloudRecord &) { ++received; };
        done = false;
        operation->fetchRecordChangesCompletionBlock = [&](const auto &next, bool moreComing, const platform::Error &error) {
            token = next;
            // An error ends the loop even if more pages were announced; the count check below then
            // decides whether the run stands.
            more = moreComing && !error;
            done = true;
        };
        database->addOperation(operation);
        moraveltest::runMainLoopUntil([&] { return done; }, 60000);
    }
    // qFatal ends the whole program, so a run that read too few or too many records yields no
    // time.
    if (received != count)
        qFatal("the client read %d of %d records", received, count);
    return plaincomparison::secondsSince(start);
}

double plainRun(const CouchDBTestServer &server, int count)
{
    const auto start = std::chrono::steady_clock::now();
    const QString database = QStringLiteral("/moravel-bench-plain");
    server.request("PUT", database);
    for (int first = 0; first < count; first += 400) {
        QJsonArray docs;
        for (int index = first; index < std::min(count, first + 400); ++index) {
            // The documents carry no _rev, so CouchDB takes them only as new ones; the database
            // must not hold these ids already. The attachment travels inline as base64, which
            // turns 600 bytes into 800 characters.
            docs.append(QJsonObject{
                {QStringLiteral("_id"), QStringLiteral("TNLandmark_%1").arg(index)},
                {QStringLiteral("recordType"), QStringLiteral("Landmark")},
                {QStringLiteral("fields"), QJsonObject{{QStringLiteral("name"), QStringLiteral("Landmark %1").arg(index)}}},
                {QStringLiteral("_attachments"),
                 QJsonObject{{QStringLiteral("field/data"),
                              QJsonObject{{QStringLiteral("content_type"), QStringLiteral("application/octet-stream")},
                                          {QStringLiteral("data"), QString::fromLatin1(payload(index).toBase64())}}}}}});
        }
        server.request("POST", database + QStringLiteral("/_bulk_docs"),
                       QJsonDocument(QJsonObject{{QStringLiteral("docs"), docs}}).toJson(QJsonDocument::Compact));
    }
    int received = 0;
    QString since = QStringLiteral("0");
    while (true) {
        const auto answer = server.request(
            "GET", database + QStringLiteral("/_changes?include_docs=true&attachments=true&limit=400&since=") + since);
        const QJsonObject feed = QJsonDocument::fromJson(answer.body).object();
        const qsizetype page = feed.value(QStringLiteral("results")).toArray().size();
        received += int(page);
        // The sequence may arrive as a number or as a string, and going through a variant handles
        // both. It is percent-encoded because it goes into the next request's query.
        since = QString::fromUtf8(QUrl::toPercentEncoding(feed.value(QStringLiteral("last_seq")).toVariant().toString()));
        // A short page is the last one: 1000 records end after pages of 400, 400 and 200. An
        // answer that isn't a JSON object counts as an empty page and also ends the loop, leaving
        // the check below to catch the shortfall.
        if (page < 400)
            break;
    }
    if (received != count)
        qFatal("the plain run read %d of %d records", received, count);
    return plaincomparison::secondsSince(start);
}

void BM_CloudDatabaseFirstSync(benchmark::State &state)
{
    // Static, so one server serves both record counts, and the account callback below can use it
    // without capturing it.
    static CouchDBTestServer server;
    const int count = int(state.range(0));
    auto database = platform::CloudDatabase::create([](std::function<void(const platform::CloudAccount &)> use) {
        use(platform::CloudAccount{server.address(), server.user(), server.password()});
    });
    std::vector<double> times;
    std::vector<double> plainTimes;
    for (auto _ : state) {
        state.PauseTiming();
        // Cleared before each client run and again before each plain run, so that neither meets
        // the documents of an earlier one.
        server.deleteMoravelDatabases();
        state.ResumeTiming();
        times.push_back(clientRun(database, count));
        state.PauseTiming();
        server.deleteMoravelDatabases();
        // Runs while the benchmark's timer is paused, so the library's own figure covers the
        // client alone. The compared times come from the clocks inside the two runs.
        plainTimes.push_back(plainRun(server, count));
        state.ResumeTiming();
    }
    plaincomparison::reportMedians(state, times, plainTimes);
}

} // namespace CloudDatabaseBenchDetail

BENCHMARK(CloudDatabaseBenchDetail::BM_CloudDatabaseFirstSync)->Arg(200)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(5);
