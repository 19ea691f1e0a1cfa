/*
 * Checks a download cache that answers requests from memory, from files and from records of
 * earlier failures, and a queue that serves requests from files on disk. Stores and lookups run
 * inside scheduler.run, on the queue the cache gets in SetUp, and their results are read once run
 * returns. File work goes through the dispatch queue of the file manager for a path, so a test
 * flushes that queue before it looks at the folder. Expiry is reached without waiting, by
 * advancing a ClockScope or by setting the age of a file.
 */
#include "HVDownloadManagerCache.h"
#include "HVDownloadManagerDiskCacheQueue.h"

#include "DownloadManagerTestSupport.h"
#include "HVDispatchFileManager.h"
#include "TestSupport.h"

#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Net/URLError.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <atomic>
#include <optional>

using downloadtest::ClockScope;
using downloadtest::SchedulerQueue;
using downloadtest::ageFile;
using downloadtest::scheduledRequest;
using RequestPtr = std::shared_ptr<HVDownloadManager3Request>;

namespace {

// Seconds, the unit of the cache durations and of the ages given to ageFile.
constexpr double kDay = 86400;

class HVDownloadManagerCacheTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes gtest skip the test body, so no test builds its paths on
        // a folder that could not be created.
        ASSERT_TRUE(folder.isValid());
        cache->setDispatchQueue(scheduler.queue);
    }
    void TearDown() override
    {
        // Both limits are globals that outlive the fixture. The limits test lowers them to 2 items
        // and 1000 bytes, and without this reset later tests in the same process would run with
        // those values.
        HVDownloadManagerMemoryCacheMaximumItemsCount = 500;
        HVDownloadManagerMemoryCacheMaximumBytes = 64ull * 1024 * 1024;
    }

    QString path(const QString &relative) const { return folder.path() + u'/' + relative; }

    static void writeFile(const QString &path, const QByteArray &data)
    {
        // QFile::open does not create missing parent folders. The ASSERT below leaves only this
        // helper, not the calling test.
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
    }

    // Waits for the file work queued on the folder of the path.
    static void flushFiles(const QString &path)
    {
        // The empty block waits its turn behind the work already queued, so the call returns once
        // that work is done. Work queued later is not covered.
        HVDispatchFileManager::fileManagerForPath(path)->dispatchQueue()->synchronouslyDispatchBlock([] {});
    }

    RequestPtr failed(const QString &url, const QString &downloadPath, qint64 code)
    {
        RequestPtr request = scheduledRequest(url, downloadPath);
        request->setState(HVQueueItemStateFailed);
        request->setResultSource(HVDownloadResultSourceNetwork);
        // The code is repeated under "NSURLError" because that entry makes the cache keep a
        // record: the retry test stores an error without it and finds nothing to replay.
        request->setError(platform::Error(platform::Error::UrlDomain, code,
                                          {{"NSURLError", code}, {"statusCode", 500}, {"NSErrorFailingURLStringKey", url}}));
        return request;
    }

    // The unavailable answer, which may come after a disk check.
    std::pair<bool, std::uint64_t> askUnavailable(const RequestPtr &request)
    {
        // Atomic because the callback may run on another thread than the loop that polls it. The
        // plain pair is written before the flag is set and read after the flag is seen, so keep
        // that order in the callback.
        std::atomic<bool> answered{false};
        std::pair<bool, std::uint64_t> answer;
        scheduler.run([&] {
            cache->isResourceUnavailableForRequest(request, [&](bool unavailable, std::uint64_t source) {
                answer = {unavailable, source};
                answered = true;
            });
        });
        // ASSERT cannot be used in a function that returns a value. If no answer arrives, the test
        // is marked failed and the caller gets {false, 0}.
        EXPECT_TRUE(moraveltest::runMainLoopUntil([&] { return answered.load(); }));
        scheduler.flush();
        return answer;
    }

    // Members are destroyed in reverse order: the fixture's reference to the cache goes first,
    // then the scheduler, and the folder is deleted with its files last.
    QTemporaryDir folder;
    SchedulerQueue scheduler;
    std::shared_ptr<HVDownloadManagerCache> cache = std::make_shared<HVDownloadManagerCache>();
};

} // namespace

// The duration has to exceed one day: 86400 s is not kept in memory, 86401 s is. A null QByteArray
// means a miss, and the duration in the URL keeps the two rounds from finding each other's entry.
TEST_F(HVDownloadManagerCacheTest, OnlyLongLivedResultsEnterMemory)
{
    for (double duration : {kDay, kDay + 1}) {
        RequestPtr request = scheduledRequest(QStringLiteral("https://example.org/%1").arg(duration));
        request->configuration().setCacheDuration(duration);
        request->setResultData("answer");
        request->setState(HVQueueItemStateFinished);
        QByteArray found;
        scheduler.run([&] {
            cache->storeDataCacheForRequest(request);
            found = cache->dataFromMemoryCacheForRequest(request);
        });
        EXPECT_EQ(found.isNull(), duration == kDay) << duration;
    }
}

TEST_F(HVDownloadManagerCacheTest, MemoryStoresKeepTheirCountAndByteLimits)
{
    scheduler.run([&] {
        // One distinct key more than the default limit of 500.
        for (int i = 0; i < 501; ++i)
            cache->storeCacheData("x", QStringLiteral("s%1").arg(i));
    });
    EXPECT_EQ(cache->dataCacheCount(), 500);

    HVDownloadManagerMemoryCacheMaximumBytes = 1000;
    scheduler.run([&] {
        // The 500 one-byte entries from above would otherwise count towards the new byte limit.
        // The existing cache follows the changed global without being rebuilt.
        cache->drain();
        for (int i = 0; i < 5; ++i)
            cache->storeCacheData(QByteArray(300, 'a'), QStringLiteral("big%1").arg(i));
        // Three entries of 300 bytes make 900, and a fourth would make 1200. This one is larger
        // than the whole limit, so it is not kept, and it must not push out the others: the count
        // stays 3.
        cache->storeCacheData(QByteArray(1001, 'b'), "huge");
    });
    EXPECT_EQ(cache->dataCacheCount(), 3);
    EXPECT_EQ(cache->dataCacheBytes(), 900u);

    // The item limit holds for each store separately, so four unavailable signatures and four
    // server errors leave two of each.
    HVDownloadManagerMemoryCacheMaximumItemsCount = 2;
    scheduler.run([&] {
        for (int i = 0; i < 4; ++i) {
            cache->addResourceUnavailableSignature(QStringLiteral("u%1").arg(i));
            RequestPtr request = failed(QStringLiteral("https://example.org/e%1").arg(i), QString(), -1011);
            cache->storeServerErrorForRequest(request);
        }
    });
    EXPECT_EQ(cache->resourceUnavailableCount(), 2);
    EXPECT_EQ(cache->serverErrorCount(), 2);

    // The user defaults set the limits of caches made afterwards.
    platform::UserDefaults::standard().setInteger(3, HVDownloadManagerCache::MaximumItemsCountDefaultsKey);
    platform::UserDefaults::standard().setInteger(10, HVDownloadManagerCache::MaximumBytesDefaultsKey);
    // The limits are taken while the cache is built, so the defaults can be removed right after
    // and do not reach other caches. They win over the global item limit, which is still 2 here
    // while this cache keeps 3 entries.
    auto configured = std::make_shared<HVDownloadManagerCache>();
    platform::UserDefaults::standard().removeObjectForKey(HVDownloadManagerCache::MaximumItemsCountDefaultsKey);
    platform::UserDefaults::standard().removeObjectForKey(HVDownloadManagerCache::MaximumBytesDefaultsKey);
    configured->setDispatchQueue(scheduler.queue);
    scheduler.run([&] {
        // All five entries would fit in 10 bytes, so here the count limit decides: 3 entries, 6
        // bytes. The 11-byte entry then exceeds the byte limit on its own.
        for (int i = 0; i < 5; ++i)
            configured->storeCacheData("ab", QStringLiteral("s%1").arg(i));
        configured->storeCacheData("eleven byte", "long");
    });
    EXPECT_EQ(configured->dataCacheCount(), 3);
    EXPECT_EQ(configured->dataCacheBytes(), 6u);
}

TEST_F(HVDownloadManagerCacheTest, CollidingQueriesDoNotShareAnEntry)
{
    const RequestPtr ab = scheduledRequest("https://search.example.org/?q=Ab");
    const RequestPtr ba = scheduledRequest("https://search.example.org/?q=BA");
    // Without equal URL signatures the lookup would miss anyway and the test would prove nothing.
    ASSERT_EQ(ab->urlSignature(), ba->urlSignature());
    QByteArray forBA;
    scheduler.run([&] {
        cache->storeCacheData("places near Ab", ab->signature());
        forBA = cache->dataFromMemoryCacheForRequest(ba);
    });
    EXPECT_TRUE(forBA.isNull());
}

TEST_F(HVDownloadManagerCacheTest, UnavailableMarkerIsReadableJSONAndExpires)
{
    ClockScope clock;
    const QString tile = path("12/2200/1343.png");
    writeFile(tile, "old tile");
    RequestPtr request = failed("https://tiles.example.org/12/2200/1343.png?key=s3cr3t", tile, -1008);
    scheduler.run([&] { cache->storeResourceUnavailableForRequest(request); });
    const QString marker = path("12/2200/1343-metadata.json");
    // Writing the marker and deleting the tile are both queued file work, so both paths are
    // flushed before either is checked.
    flushFiles(marker);
    flushFiles(tile);
    ASSERT_TRUE(QFile::exists(marker));
    EXPECT_FALSE(QFile::exists(tile)) << "the stale file goes with the record";

    QFile file(marker);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray json = file.readAll();
    // The marker lies on disk as plain text, so the value of the key parameter must not appear in
    // it. The URL keeps the parameter name with REDACTED as its value.
    EXPECT_FALSE(json.contains("s3cr3t"));
    // Runs only where jq is installed. It shows that another program can parse the marker and that
    // lastAccess is stored as a string.
    if (QFile::exists("/usr/bin/jq")) {
        QProcess jq;
        jq.start("/usr/bin/jq", {"-r", "[.NSURLError, .url, (.lastAccess | type)] | @tsv", marker});
        ASSERT_TRUE(jq.waitForFinished(10000));
        EXPECT_EQ(jq.exitCode(), 0) << jq.readAllStandardError().toStdString();
        EXPECT_EQ(jq.readAllStandardOutput(), "-1008\thttps://tiles.example.org/12/2200/1343.png?key=REDACTED\tstring\n");
    }

    // A new run: only the marker remembers.
    struct Case
    {
        double ageDays;
        bool unavailable;
    };
    // The order matters: the 6-day round leaves the marker in place for the 8-day round, which
    // deletes it.
    for (const Case &c : {Case{6, true}, Case{8, false}}) {
        ASSERT_TRUE(QFile::exists(marker));
        // Drops the record in memory; otherwise the answer would come from there and the age of
        // the marker would not be tested.
        scheduler.run([&] { cache->drain(); });
        ASSERT_TRUE(ageFile(marker, c.ageDays * kDay));
        const RequestPtr again = scheduledRequest("https://tiles.example.org/12/2200/1343.png?key=s3cr3t", tile);
        // The source is the disk cache for the negative answer too, since it is known only after
        // the disk check.
        EXPECT_EQ(askUnavailable(again), std::make_pair(c.unavailable, std::uint64_t(HVDownloadResultSourceDiskCache)))
            << c.ageDays;
        flushFiles(marker);
        EXPECT_EQ(QFile::exists(marker), c.unavailable);
        bool inMemory = false;
        // A valid marker puts the record back into memory under the download path, so the second
        // question is answered from memory. An expired one must leave nothing there.
        scheduler.run([&] { inMemory = cache->isResourceUnavailableSignature(tile); });
        EXPECT_EQ(inMemory, c.unavailable);
        if (c.unavailable) {
            EXPECT_EQ(askUnavailable(again), std::make_pair(true, std::uint64_t(HVDownloadResultSourceMemoryCache)));
        }
    }
}

TEST_F(HVDownloadManagerCacheTest, UnsafeOrMissingDownloadPathsAreNeverTouched)
{
    const QString outside = path("victim.txt");
    writeFile(outside, "keep me");
    // With ".." resolved this names victim.txt, so a store or removal that accepted the path would
    // delete that file or put a marker beside it.
    const QString sneaky = path("cache/../victim.txt");
    for (const QString &downloadPath : {QString(), sneaky}) {
        RequestPtr request = failed("https://example.org/missing", downloadPath, -1008);
        scheduler.run([&] {
            cache->storeResourceUnavailableForRequest(request);
            cache->removeFragmentsForRequest(request);
        });
        // Without the flush the file could still exist merely because its deletion had not run
        // yet.
        flushFiles(outside);
        EXPECT_TRUE(QFile::exists(outside)) << downloadPath.toStdString();
        EXPECT_FALSE(QFile::exists(path("victim-metadata.json")));
        EXPECT_FALSE(QFile::exists(path("cache/..-metadata.json")));
    }
    const RequestPtr unsafe = scheduledRequest("https://example.org/missing", sneaky);
    EXPECT_EQ(HVDownloadManagerCache::invalidDownloadPathErrorForRequest(unsafe).code(), platform::URLError::CannotCreateFile);
    // The same file under its plain path is accepted, so it is the ".." that gets a path rejected,
    // not the place it leads to.
    EXPECT_TRUE(HVDownloadManagerCache::invalidDownloadPathErrorForRequest(scheduledRequest("https://e.org/", outside)).isNull());

    // Without download path the record lives in memory only.
    RequestPtr memoryOnly = failed("https://example.org/404", QString(), -1008);
    scheduler.run([&] { cache->storeResourceUnavailableForRequest(memoryOnly); });
    // The lookup uses a new request object, so the record is found by what the request asks for,
    // not by its identity.
    EXPECT_EQ(askUnavailable(scheduledRequest("https://example.org/404")),
              std::make_pair(true, std::uint64_t(HVDownloadResultSourceMemoryCache)));
    EXPECT_EQ(askUnavailable(scheduledRequest("https://example.org/other")),
              std::make_pair(false, std::uint64_t(HVDownloadResultSourceDiskCache)));
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{"victim.txt"});
}

TEST_F(HVDownloadManagerCacheTest, ServerErrorIsReplayedUntilItsRetryTime)
{
    ClockScope clock;
    const RequestPtr first = failed("https://example.org/busy", QString(), -1011);
    scheduler.run([&] { cache->storeServerErrorForRequest(first); });

    // Stays empty when the callback is not called, which is how the cache reports that it has no
    // record. Unlike askUnavailable it does not wait, so the answer has to come within the run
    // block.
    const auto replay = [&](const RequestPtr &request) {
        std::optional<platform::Error> replayed;
        std::uint64_t source = 0;
        scheduler.run([&] {
            cache->getServerErrorForRequest(request, [&](const platform::Error &error, std::uint64_t from) {
                replayed = error;
                source = from;
            });
        });
        EXPECT_TRUE(!replayed || source == HVDownloadResultSourceMemoryCache);
        return replayed;
    };
    clock.advance(30);
    // The same failure again keeps the first retry time.
    scheduler.run([&] { cache->storeServerErrorForRequest(failed("https://example.org/busy", QString(), -1011)); });
    // Now 59 s after the first failure, so the record still holds. Had the second failure at 30 s
    // restarted the time, it would last until 90 s and the check at 61 s would fail.
    clock.advance(29);
    const auto replayed = replay(scheduledRequest("https://example.org/busy"));
    ASSERT_TRUE(replayed);
    EXPECT_EQ(replayed->code(), -1011);
    EXPECT_EQ(replayed->domain(), platform::Error::UrlDomain) << "the domain of the failure";
    EXPECT_EQ(replayed->userInfo().value("statusCode"), 500);
    EXPECT_TRUE(replayed->userInfo().contains("firstAccess"));
    EXPECT_FALSE(replay(scheduledRequest("https://example.org/other")));

    clock.advance(2); // 61 s after the first failure
    EXPECT_FALSE(replay(scheduledRequest("https://example.org/busy")));
    // The lookup that finds an expired record also removes it.
    EXPECT_EQ(cache->serverErrorCount(), 0);

    // Another code replaces the record and its retry time.
    scheduler.run([&] { cache->storeServerErrorForRequest(failed("https://example.org/busy", QString(), -1011)); });
    clock.advance(50);
    const RequestPtr other = failed("https://example.org/busy", QString(), -1);
    scheduler.run([&] { cache->storeServerErrorForRequest(other); });
    // 80 s after the first record but 30 s after its replacement, so a replay is possible only
    // with the new retry time.
    clock.advance(30);
    const auto replacement = replay(scheduledRequest("https://example.org/busy"));
    ASSERT_TRUE(replacement);
    EXPECT_EQ(replacement->code(), -1);

    // An error of another domain that carries a code of ours is replayed in its domain.
    RequestPtr own = scheduledRequest("https://example.org/own");
    own->setError(platform::Error(platform::Error::CocoaDomain, 4, {{"NSURLError", 4}}));
    scheduler.run([&] { cache->storeServerErrorForRequest(own); });
    const auto ownReplay = replay(scheduledRequest("https://example.org/own"));
    ASSERT_TRUE(ownReplay);
    EXPECT_EQ(ownReplay->domain(), platform::Error::CocoaDomain);
    EXPECT_EQ(ownReplay->code(), 4);

    // Platform errors carry no code of ours and make no record.
    RequestPtr transport = scheduledRequest("https://example.org/reset");
    // Same domain as the recorded failures; what differs is the missing "NSURLError" entry.
    transport->setError(platform::Error(platform::Error::UrlDomain, -1005, {{"NSErrorFailingURLStringKey", "x"}}));
    scheduler.run([&] { cache->storeServerErrorForRequest(transport); });
    EXPECT_FALSE(replay(scheduledRequest("https://example.org/reset")));
}

TEST_F(HVDownloadManagerCacheTest, DiskCacheQueueServesFreshFilesAndStaleOnesOnlyOffline)
{
    ClockScope clock;
    const QString file = path("routes/a.json");
    writeFile(file, "{\"route\":1}");
    ASSERT_TRUE(ageFile(file, 20 * kDay));
    auto queue = std::make_shared<HVDownloadManagerDiskCacheQueue>();
    queue->setDispatchQueue(scheduler.queue);

    struct Case
    {
        const char *name;
        double cacheDuration;
        bool offlineOnly;
        bool unreachable;
        bool served;
    };
    // The file is 20 days old: stale for 14 days, fresh for 21. A stale file is served only if the
    // request is offline-only or the network is unreachable, and a duration of -1 turns expiry
    // off.
    const Case cases[] = {
        {"stale, online", 14 * kDay, false, false, false},
        {"stale, offline-only request", 14 * kDay, true, false, true},
        {"stale, network unreachable", 14 * kDay, false, true, true},
        {"never expires", -1, false, false, true},
        {"fresh", 21 * kDay, false, false, true},
    };
    for (const Case &c : cases) {
        RequestPtr request = scheduledRequest("https://example.org/a.json", file);
        request->configuration().setCacheDuration(c.cacheDuration);
        request->configuration().setOfflineOnly(c.offlineOnly);
        // This is state of the queue, not of the request, so it is set again in each round.
        queue->setIsNetworkNotReachable(c.unreachable);
        EXPECT_EQ(queue->canProvideRequest(request), c.served) << c.name;
    }
    EXPECT_FALSE(queue->canProvideRequest(scheduledRequest("https://example.org/b.json", path("routes/b.json"))));
    EXPECT_FALSE(queue->canProvideRequest(scheduledRequest("https://example.org/b.json")));

    std::atomic<int> done{0};
    const RequestPtr present = scheduledRequest("https://example.org/a.json", file);
    // This file never existed. The request is appended without asking canProvideRequest, as if the
    // file had gone between the check and the read; it must end as failed with an error.
    const RequestPtr vanished = scheduledRequest("https://example.org/c.json", path("routes/c.json"));
    scheduler.run([&] {
        queue->appendRequest(present);
        queue->appendRequest(vanished);
        queue->processWithCompletionBlock([&](const RequestPtr &) { ++done; });
    });
    // The completion block is called for the failed request as well, hence 2. ASSERT keeps the
    // results from being read before both requests are done.
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return done.load() == 2; }));
    EXPECT_EQ(present->state(), HVQueueItemStateFinished);
    EXPECT_EQ(present->resultData(), "{\"route\":1}");
    EXPECT_EQ(present->resultSource(), HVDownloadResultSourceDiskCache);
    EXPECT_EQ(vanished->state(), HVQueueItemStateFailed);
    EXPECT_FALSE(vanished->error().isNull());
    EXPECT_EQ(vanished->resultSource(), HVDownloadResultSourceDiskCache);
    EXPECT_EQ(queue->count(), 0u);
}

TEST(HVDownloadManagerCache, MarkerPathReplacesTheLastExtension)
{
    struct Case
    {
        QString path;
        QString marker;
    };
    // Only a dot in the file name counts, not the one in the folder c.d, and only the last:
    // a.tar.gz keeps a.tar. Files that differ only in their last extension therefore share a
    // marker, as a.png and a.json would.
    const Case cases[] = {
        {"/c/12/2200/1343.png", "/c/12/2200/1343-metadata.json"},
        {"/c/tile", "/c/tile-metadata.json"},
        {"/c/a.tar.gz", "/c/a.tar-metadata.json"},
        {"/c.d/tile", "/c.d/tile-metadata.json"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(HVDownloadManagerCache::pathToMetadataFileForCachePath(c.path), c.marker);
}
