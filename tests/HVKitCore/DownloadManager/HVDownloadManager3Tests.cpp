#include "HVDownloadManager3.h"

#include "ClosedPort.h"
#include "DownloadManagerTestSupport.h"
#include "HVNetworkMonitor.h"
#include "LocalHttpServer.h"
#include "NSURLSession_env.h"
#include "TBDispatchMainQueue.h"
#include "TestSupport.h"

#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Net/NetworkReachability.h"
#include "Platform/Net/URLError.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QLocale>
#include <QRegularExpression>
#include <QUrlQuery>
#include <QFile>
#include <QTemporaryDir>

#include <map>
#include <memory>

using moraveltest::runMainLoopFor;
using moraveltest::runMainLoopUntil;
using platform::NetworkReachability;
namespace URLError = platform::URLError;

namespace {

// One completion call as the caller saw it.
struct ManagerResult
{
    QByteArray data;
    qint64 code = 0;
    HVDownloadResultStats stats;
    platform::Error error;
};

// Completion calls per request name, all on the main queue. A request may ask for a rewrite
// of each of its results.
class ManagerResults
{
public:
    HVDownloadManager3::CompletionBlock block(const QString &name, std::uint64_t rewrite = HVDownloadRewriteStateNone)
    {
        return [this, name, rewrite](const QByteArray &data, const platform::Error &error, std::uint64_t *rewriteState,
                                     HVDownloadResultStats stats) {
            _calls[name].append({data, error.code(), stats, error});
            ++_total;
            *rewriteState = rewrite;
        };
    }
    const QList<ManagerResult> &of(const QString &name) { return _calls[name]; }
    int total() const { return _total; }
    bool waitFor(int total, int timeoutMs = 10000)
    {
        return runMainLoopUntil([&] { return _total >= total; }, timeoutMs);
    }

private:
    std::map<QString, QList<ManagerResult>> _calls;
    int _total = 0;
};

LocalHttpServer::Route managerRoute(int status, const QByteArray &body, int delayMs = 0)
{
    LocalHttpServer::Route route;
    route.status = status;
    route.body = body;
    route.delayMs = delayMs;
    route.headers = {{"Content-Type", "application/octet-stream"}};
    return route;
}

HVDownloadManagerConfiguration managerConfiguration(std::int64_t priority = 0)
{
    HVDownloadManagerConfiguration configuration = HVDownloadManagerConfiguration::createDefaultConfiguration();
    configuration.setPriority(priority);
    // Retries a moment apart, so that a test of four attempts takes under a second.
    configuration.setRetryDelay(0.2);
    return configuration;
}

enum class ManagerSessionKind { Platform, Fallback };

// A manager calling back on the main queue, the local server, and a network that the monitor
// knows to be reachable. Runs once over the platform session and once over the fallback.
class HVDownloadManager3Test : public ::testing::TestWithParam<ManagerSessionKind>
{
protected:
    void SetUp() override
    {
        platform::UserDefaults::standard().setBool(GetParam() == ManagerSessionKind::Fallback,
                                                   NSURLSession_env::UseFallbackDefaultsKey);
        setNetwork(true);
        manager = HVDownloadManager3::create(TBDispatchQueue::mainQueue());
        ASSERT_FALSE(manager->isNetworkNotReachable());
    }
    void TearDown() override
    {
        // The cancellations are delivered here, while the results they write to still exist.
        manager->cancel();
        manager->count();
        runMainLoopFor(50);
        setNetwork(true);
        platform::UserDefaults::standard().removeObjectForKey(NSURLSession_env::UseFallbackDefaultsKey);
    }

    static void setNetwork(bool reachable)
    {
        NetworkReachability::simulate(reachable ? platform::kSCNetworkReachabilityFlagsReachable : 0);
        const unsigned state = reachable ? HVNetworkMonitorStateReachable : HVNetworkMonitorStateNotReachable;
        ASSERT_TRUE(runMainLoopUntil([&] { return HVNetworkMonitor::sharedMonitor()->state() == state; }));
    }

    std::shared_ptr<HVURLRequest> request(const QString &path, const QString &group = {})
    {
        auto request = HVURLRequest::requestWithURLString(server.address(path));
        request->setGroup(group);
        return request;
    }

    int transfersOf(const QString &path) const { return int(server.requests().count(path)); }

    LocalHttpServer server;
    std::shared_ptr<HVDownloadManager3> manager;
    ManagerResults results;
};

} // namespace

INSTANTIATE_TEST_SUITE_P(Sessions, HVDownloadManager3Test, ::testing::Values(ManagerSessionKind::Platform, ManagerSessionKind::Fallback),
                         [](const auto &info) { return info.param == ManagerSessionKind::Platform ? "Platform" : "Fallback"; });

TEST_P(HVDownloadManager3Test, EqualRequestsShareOneTransfer)
{
    server.setRoute("/tile", managerRoute(200, "tile bytes", 50));
    for (const QString name : {"first", "second", "third"})
        manager->fetchURLRequest(request("/tile"), results.block(name));
    ASSERT_TRUE(results.waitFor(3));
    runMainLoopFor(100);

    EXPECT_EQ(transfersOf("/tile"), 1);
    EXPECT_EQ(results.total(), 3);
    const std::pair<const char *, std::uint64_t> expected[] = {
        {"first", HVDownloadResultSourceNetwork},
        {"second", HVDownloadResultSourceParentRequest},
        {"third", HVDownloadResultSourceParentRequest},
    };
    for (const auto &[name, source] : expected) {
        SCOPED_TRACE(name);
        ASSERT_EQ(results.of(name).size(), 1);
        EXPECT_EQ(results.of(name)[0].stats.source, source);
        EXPECT_EQ(results.of(name)[0].data, "tile bytes");
        EXPECT_EQ(results.of(name)[0].code, 0);
    }
}

TEST_P(HVDownloadManager3Test, MoreUrgentDuplicateTakesTheWaitingRequestIn)
{
    server.setRoute("/tile", managerRoute(200, "tile bytes"));
    manager->downloadURLRequest(request("/tile"), managerConfiguration(0), results.block("patient"));
    manager->downloadURLRequest(request("/tile"), managerConfiguration(2), results.block("urgent"));
    ASSERT_TRUE(results.waitFor(2));

    EXPECT_EQ(transfersOf("/tile"), 1);
    // The urgent request made the transfer; the first one rides along with it.
    EXPECT_EQ(results.of("urgent")[0].stats.source, HVDownloadResultSourceNetwork);
    EXPECT_EQ(results.of("urgent")[0].stats.priority, 2);
    EXPECT_EQ(results.of("patient")[0].stats.source, HVDownloadResultSourceParentRequest);
    EXPECT_EQ(results.of("patient")[0].data, "tile bytes");
}

TEST_P(HVDownloadManager3Test, HigherPriorityStartsFirst)
{
    // The urgent answers take a while, so that all of them are asked for before any returns.
    for (const QString path : {"/low1", "/low2", "/low3"})
        server.setRoute(path, managerRoute(200, "low"));
    for (const QString path : {"/high1", "/high2", "/high3"})
        server.setRoute(path, managerRoute(200, "high", 200));
    for (const QString path : {"/low1", "/low2", "/low3"})
        manager->downloadURLRequest(request(path), managerConfiguration(0), results.block(path));
    for (const QString path : {"/high1", "/high2", "/high3"})
        manager->downloadURLRequest(request(path), managerConfiguration(2), results.block(path));
    ASSERT_TRUE(results.waitFor(6));

    ASSERT_EQ(server.requests().size(), 6);
    QStringList firstThree = server.requests().mid(0, 3);
    firstThree.sort();
    EXPECT_EQ(firstThree, QStringList({"/high1", "/high2", "/high3"}));
}

TEST_P(HVDownloadManager3Test, ServerErrorIsTriedFourTimesThenReported)
{
    server.setRoute("/busy", managerRoute(503, "busy"));
    manager->downloadURLRequest(request("/busy"), managerConfiguration(), results.block("busy"));
    ASSERT_TRUE(results.waitFor(1));
    runMainLoopFor(400);

    EXPECT_EQ(transfersOf("/busy"), 4);
    ASSERT_EQ(results.of("busy").size(), 1);
    EXPECT_EQ(results.of("busy")[0].code, URLError::BadServerResponse);
    EXPECT_EQ(results.of("busy")[0].stats.retries, 3u);
    EXPECT_TRUE(results.of("busy")[0].data.isNull());
}

TEST_P(HVDownloadManager3Test, OfflineCancelsRunningRefusesNewAndServesStaleFiles)
{
    QTemporaryDir folder;
    const QString stalePath = QDir(folder.path()).filePath("stale.bin");
    {
        QFile file(stalePath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("kept from yesterday");
    }
    ASSERT_TRUE(downloadtest::ageFile(stalePath, 2 * 86400));
    server.setRoute("/slow", managerRoute(200, "late", 3000));
    server.setRoute("/stale", managerRoute(200, "fresh"));
    server.setRoute("/new", managerRoute(200, "new"));

    manager->fetchURLRequest(request("/slow"), results.block("running"));
    ASSERT_TRUE(runMainLoopUntil([&] { return transfersOf("/slow") == 1; }));
    setNetwork(false);
    ASSERT_TRUE(results.waitFor(1));
    EXPECT_EQ(results.of("running")[0].code, URLError::Cancelled);
    ASSERT_TRUE(manager->isNetworkNotReachable());

    manager->fetchURLRequest(request("/new"), results.block("new"));
    HVDownloadManagerConfiguration hourly = managerConfiguration();
    hourly.setCacheDuration(3600);
    manager->downloadURL(QUrl(server.address("/stale")), stalePath, hourly, results.block("stale"));
    ASSERT_TRUE(results.waitFor(3));
    runMainLoopFor(100);

    EXPECT_EQ(results.of("running").size(), 1);
    ASSERT_EQ(results.of("new").size(), 1);
    EXPECT_EQ(results.of("new")[0].code, URLError::NotConnectedToInternet);
    EXPECT_EQ(results.of("new")[0].stats.source, HVDownloadResultSourceNetwork);
    ASSERT_EQ(results.of("stale").size(), 1);
    EXPECT_EQ(results.of("stale")[0].data, "kept from yesterday");
    EXPECT_EQ(results.of("stale")[0].stats.source, HVDownloadResultSourceDiskCache);
    EXPECT_EQ(transfersOf("/new") + transfersOf("/stale"), 0);
}

TEST_P(HVDownloadManager3Test, ServerErrorIsReplayedForItsCacheDuration)
{
    downloadtest::ClockScope clock;
    server.setRoute("/broken", managerRoute(500, "broken"));
    HVDownloadManagerConfiguration once = managerConfiguration();
    once.setMaximumRetries(0);
    // The debounce waits on the test's clock: it is moved past it once the append is in.
    const auto fetch = [&](const QString &name) {
        const int before = results.total();
        manager->downloadURLRequest(request("/broken"), once, results.block(name));
        manager->count();
        clock.advance(0.2);
        EXPECT_TRUE(results.waitFor(before + 1)) << qPrintable(name);
    };

    fetch("first");
    EXPECT_EQ(results.of("first")[0].code, URLError::Unknown);
    EXPECT_EQ(results.of("first")[0].stats.source, HVDownloadResultSourceNetwork);

    clock.advance(50);
    fetch("replayed");
    EXPECT_EQ(results.of("replayed")[0].code, URLError::Unknown);
    EXPECT_EQ(results.of("replayed")[0].stats.source, HVDownloadResultSourceMemoryCache);
    EXPECT_EQ(transfersOf("/broken"), 1);

    clock.advance(11);
    fetch("after");
    EXPECT_EQ(results.of("after")[0].stats.source, HVDownloadResultSourceNetwork);
    EXPECT_EQ(transfersOf("/broken"), 2);
}

TEST_P(HVDownloadManager3Test, CancelGroupCallsEachMatchOnce)
{
    LocalHttpServer::Route silent;
    silent.silent = true;
    server.setRoute("/running", silent);
    server.setRoute("/waiting", silent);
    server.setRoute("/other", managerRoute(200, "other", 300));

    manager->fetchURLRequest(request("/running", "area"), results.block("running"));
    manager->fetchURLRequest(request("/running", "area"), results.block("folded"));
    manager->fetchURLRequest(request("/other", "elsewhere"), results.block("other"));
    ASSERT_TRUE(runMainLoopUntil([&] { return transfersOf("/running") == 1; }));
    manager->fetchURLRequest(request("/waiting", "area"), results.block("waiting"));
    manager->cancelGroup(QStringLiteral("area"));
    ASSERT_TRUE(results.waitFor(4));
    runMainLoopFor(300);

    for (const QString name : {"running", "folded", "waiting"}) {
        SCOPED_TRACE(qPrintable(name));
        ASSERT_EQ(results.of(name).size(), 1);
        EXPECT_EQ(results.of(name)[0].code, URLError::Cancelled);
    }
    ASSERT_EQ(results.of("other").size(), 1);
    EXPECT_EQ(results.of("other")[0].data, "other");
    EXPECT_EQ(transfersOf("/waiting"), 0);
    EXPECT_EQ(manager->count(), 0u);
}

TEST_P(HVDownloadManager3Test, CancelDownloadPathCancelsOnlyThatFileAndItsFoldedRequests)
{
    LocalHttpServer::Route silent;
    silent.silent = true;
    server.setRoute("/tile", silent);
    server.setRoute("/kept", managerRoute(200, "kept", 200));
    QTemporaryDir folder;
    const QString tilePath = folder.filePath(QStringLiteral("tile"));
    auto withPath = [&](const QString &address, const QString &downloadPath) {
        auto urlRequest = request(address);
        urlRequest->setDownloadPath(downloadPath);
        return urlRequest;
    };
    manager->downloadURLRequest(withPath("/tile", tilePath), results.block("running"));
    manager->downloadURLRequest(withPath("/tile", tilePath), results.block("folded"));
    manager->downloadURLRequest(withPath("/kept", folder.filePath(QStringLiteral("kept"))), results.block("kept"));
    ASSERT_TRUE(runMainLoopUntil([&] { return transfersOf("/tile") == 1; }));
    manager->cancelDownloadPath(QString());
    manager->cancelDownloadPath(tilePath);
    ASSERT_TRUE(results.waitFor(3));
    runMainLoopFor(200);

    for (const QString name : {"running", "folded"}) {
        SCOPED_TRACE(qPrintable(name));
        ASSERT_EQ(results.of(name).size(), 1);
        EXPECT_EQ(results.of(name)[0].code, URLError::Cancelled);
    }
    ASSERT_EQ(results.of("kept").size(), 1);
    EXPECT_EQ(results.of("kept")[0].data, "kept");
    EXPECT_FALSE(QFile::exists(tilePath));
    EXPECT_EQ(manager->count(), 0u);
}

TEST_P(HVDownloadManager3Test, RequestsNoQueueCanServeAreAnsweredAtOnce)
{
    struct Case
    {
        const char *url;
        const char *downloadPath;
        qint64 code;
    };
    const Case cases[] = {
        {"file:///etc/hostname", "", URLError::UnsupportedURL},
        {"http://[::1", "", URLError::BadURL},
        {"no scheme at all", "", URLError::BadURL},
        {"http://127.0.0.1:1/tile", "relative/tile.png", URLError::CannotCreateFile},
        {"http://127.0.0.1:1/tile", "/tmp/../etc/tile.png", URLError::CannotCreateFile},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.url);
        auto urlRequest = HVURLRequest::requestWithURLString(QString::fromUtf8(c.url));
        urlRequest->setDownloadPath(QString::fromUtf8(c.downloadPath));
        const int before = results.total();
        manager->downloadURLRequest(urlRequest, results.block(c.url));
        ASSERT_TRUE(results.waitFor(before + 1));
        const ManagerResult &result = results.of(c.url).last();
        EXPECT_EQ(result.code, c.code);
        EXPECT_EQ(result.stats.source, HVDownloadResultSourceNone);
        EXPECT_TRUE(result.data.isNull());
    }
    EXPECT_EQ(manager->count(), 0u);
}

TEST_P(HVDownloadManager3Test, MemoryAndDiskHitsNeedNoTransfer)
{
    server.setRoute("/kept", managerRoute(200, "kept in memory"));
    server.setRoute("/file", managerRoute(200, "kept on disk"));
    QTemporaryDir folder;
    const QString path = QDir(folder.path()).filePath("file.bin");

    manager->downloadURLRequest(request("/kept"), managerConfiguration(), results.block("network"));
    manager->downloadURL(QUrl(server.address("/file")), path, results.block("download"));
    ASSERT_TRUE(results.waitFor(2));
    EXPECT_EQ(results.of("network")[0].stats.source, HVDownloadResultSourceNetwork);
    EXPECT_EQ(results.of("download")[0].stats.source, HVDownloadResultSourceNetwork);

    // Memory serves whatever the new request's own caching settings say.
    HVDownloadManagerConfiguration noMemory = managerConfiguration();
    noMemory.setAllowMemoryCaching(false);
    manager->downloadURLRequest(request("/kept"), noMemory, results.block("memory"));
    // Another manager has memory of its own but shares the files.
    auto other = HVDownloadManager3::create(TBDispatchQueue::mainQueue());
    other->downloadURL(QUrl(server.address("/file")), path, results.block("disk"));
    ASSERT_TRUE(results.waitFor(4));

    EXPECT_EQ(results.of("memory")[0].stats.source, HVDownloadResultSourceMemoryCache);
    EXPECT_EQ(results.of("memory")[0].data, "kept in memory");
    EXPECT_EQ(results.of("disk")[0].stats.source, HVDownloadResultSourceDiskCache);
    EXPECT_EQ(results.of("disk")[0].data, "kept on disk");
    EXPECT_EQ(transfersOf("/kept"), 1);
    EXPECT_EQ(transfersOf("/file"), 1);
}

TEST_P(HVDownloadManager3Test, RejectedResultsAreFetchedAgainWhileRetriesLast)
{
    server.setRoute("/page", managerRoute(200, "page"));
    HVDownloadManagerConfiguration config = managerConfiguration();
    config.setAllowMemoryCaching(false);
    manager->downloadURLRequest(request("/page"), config, results.block("page", HVDownloadRewriteStateRefetch));
    ASSERT_TRUE(results.waitFor(5));
    runMainLoopFor(500);

    const QList<ManagerResult> &calls = results.of("page");
    ASSERT_EQ(calls.size(), 5);
    for (int attempt = 0; attempt < 4; ++attempt) {
        SCOPED_TRACE(attempt);
        EXPECT_EQ(calls[attempt].data, "page");
        EXPECT_EQ(calls[attempt].stats.retries, std::uint64_t(attempt));
    }
    EXPECT_EQ(calls[4].code, URLError::BadServerResponse);
    EXPECT_TRUE(calls[4].data.isNull());
    EXPECT_EQ(transfersOf("/page"), 4);
}

TEST_P(HVDownloadManager3Test, ADiscardedResultLeavesNothingBehind)
{
    // A wrong answer with status 200, as an error page or a broken image comes; the caller
    // rejects it. Memory caching and a download path are on, so either store would answer the
    // next request if the rejection left it there, and an unavailable mark or a server error
    // record would answer it without a transfer.
    server.setRoute("/answer", managerRoute(200, "<html>error page</html>"));
    QTemporaryDir folder;
    const QString path = QDir(folder.path()).filePath("answer.json");
    manager->downloadURL(QUrl(server.address("/answer")), path, managerConfiguration(),
                         results.block("wrong", HVDownloadRewriteStateDiscard));
    ASSERT_TRUE(results.waitFor(1));
    EXPECT_EQ(results.of("wrong")[0].data, "<html>error page</html>");
    manager->count();
    ASSERT_TRUE(runMainLoopUntil([&] { return !QFile::exists(path); }));

    // The server answers right now: the next request asks it and gets the answer.
    server.setRoute("/answer", managerRoute(200, "right"));
    manager->downloadURL(QUrl(server.address("/answer")), path, managerConfiguration(), results.block("right"));
    ASSERT_TRUE(results.waitFor(2));
    ASSERT_EQ(results.of("right").size(), 1);
    EXPECT_EQ(results.of("right")[0].data, "right");
    EXPECT_EQ(results.of("right")[0].stats.source, HVDownloadResultSourceNetwork);
    EXPECT_EQ(transfersOf("/answer"), 2);
    // The rejected result had its one call.
    EXPECT_EQ(results.of("wrong").size(), 1);

    // A manager of a later run finds the right answer on disk.
    auto later = HVDownloadManager3::create(TBDispatchQueue::mainQueue());
    later->downloadURL(QUrl(server.address("/answer")), path, managerConfiguration(), results.block("later"));
    ASSERT_TRUE(results.waitFor(3));
    EXPECT_EQ(results.of("later")[0].data, "right");
    EXPECT_EQ(results.of("later")[0].stats.source, HVDownloadResultSourceDiskCache);
    EXPECT_EQ(transfersOf("/answer"), 2);
}

TEST_P(HVDownloadManager3Test, LazyCountAnswersThePreviousCount)
{
    LocalHttpServer::Route silent;
    silent.silent = true;
    server.setRoute("/silent", silent);
    EXPECT_EQ(manager->count_lazy(), 0u);
    manager->fetchURLRequest(request("/silent"), results.block("silent"));
    EXPECT_EQ(manager->count(), 1u);
    manager->count_lazy();
    manager->count();
    EXPECT_EQ(manager->count_lazy(), 1u);
}

TEST_P(HVDownloadManager3Test, EachAppendPostponesTheProcessingPass)
{
    downloadtest::ClockScope clock;
    server.setRoute("/a", managerRoute(200, "a"));
    server.setRoute("/b", managerRoute(200, "b"));
    const auto append = [&](const QString &path) {
        manager->fetchURLRequest(request(path), results.block(path));
        manager->count();
    };

    append("/a");
    clock.advance(0.06);
    append("/b");
    // 0.12 s after the first append, 0.06 s after the second: nothing has started.
    clock.advance(0.06);
    runMainLoopFor(150);
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_EQ(manager->count(), 2u);

    clock.advance(0.05);
    ASSERT_TRUE(results.waitFor(2));
    ASSERT_EQ(results.of("/a").size(), 1);
    ASSERT_EQ(results.of("/b").size(), 1);
    EXPECT_EQ(results.of("/a")[0].data, "a");
    EXPECT_EQ(results.of("/b")[0].data, "b");
}

TEST_P(HVDownloadManager3Test, FoldedRequestsHearNothingOfAnotherCallersRefetch)
{
    server.setRoute("/page", managerRoute(200, "page"));
    HVDownloadManagerConfiguration config = managerConfiguration();
    config.setAllowMemoryCaching(false);
    manager->downloadURLRequest(request("/page"), config, results.block("rejecting", HVDownloadRewriteStateRefetch));
    manager->downloadURLRequest(request("/page"), config, results.block("content"));
    ASSERT_TRUE(results.waitFor(6));
    runMainLoopFor(500);

    EXPECT_EQ(results.of("rejecting").size(), 5);
    ASSERT_EQ(results.of("content").size(), 1);
    EXPECT_EQ(results.of("content")[0].stats.source, HVDownloadResultSourceParentRequest);
    EXPECT_EQ(transfersOf("/page"), 4);
}

// A server that answers 429 or 503 with "Retry-After" is asked again after the wait it asked
// for, in place of the configured retry delay (0.2 s here), as often as the retries allow (3).
// A wait beyond the cap (60 s), or beyond what the request's time-out leaves, is not waited
// for: the first answer's error goes to the caller at once, with the wait it asked for.
TEST_P(HVDownloadManager3Test, RetryAfterIsWaitedForWithinItsCapOrTheRequestFails)
{
    struct Case
    {
        const char *name;
        int status;
        QByteArray retryAfter;
        double timeout;
        int transfers;
        qint64 code;
    };
    // An HTTP date, as servers write it.
    const QByteArray inTwoHours = QLocale::c()
                                      .toString(QDateTime::currentDateTimeUtc().addSecs(7200),
                                                QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'"))
                                      .toLatin1();
    const Case cases[] = {
        {"503 wait 1 s", 503, "1", 60, 4, URLError::BadServerResponse},
        {"429 wait 1 s", 429, "1", 60, 4, URLError::Unknown},
        {"503 wait an hour", 503, "3600", 60, 1, URLError::BadServerResponse},
        {"429 wait till a date two hours on", 429, inTwoHours, 60, 1, URLError::Unknown},
        {"503 wait 30 s of a 5 s request", 503, "30", 5, 1, URLError::BadServerResponse},
    };
    // All at once, each at an address of its own; the requests' times as the server saw them.
    QElapsedTimer clock;
    clock.start();
    std::map<QString, std::shared_ptr<QList<qint64>>> times;
    for (const Case &c : cases) {
        const QString path = QStringLiteral("/%1").arg(QString::fromLatin1(c.name).replace(' ', '-'));
        auto received = std::make_shared<QList<qint64>>();
        times[c.name] = received;
        server.setHandler(path, [received, clock, c](const QString &) {
            received->append(clock.elapsed());
            LocalHttpServer::Route route = managerRoute(c.status, "wait");
            route.headers.append({"Retry-After", c.retryAfter});
            return route;
        });
        HVDownloadManagerConfiguration configuration = managerConfiguration();
        configuration.setTimeout(c.timeout);
        manager->downloadURLRequest(request(path), configuration, results.block(c.name));
    }
    // A refused wait answers with the first answer; an honoured one after three waits of 1 s.
    std::map<QString, qint64> answeredAfter;
    ASSERT_TRUE(runMainLoopUntil(
        [&] {
            for (const Case &c : cases)
                if (!results.of(c.name).isEmpty())
                    answeredAfter.try_emplace(c.name, clock.elapsed());
            return answeredAfter.size() == std::size(cases);
        },
        10000));
    runMainLoopFor(300);

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(results.of(c.name).size(), 1);
        const ManagerResult &result = results.of(c.name)[0];
        EXPECT_TRUE(result.data.isNull());
        EXPECT_EQ(result.code, c.code);
        EXPECT_EQ(result.stats.retries, std::uint64_t(c.transfers - 1));
        const QList<qint64> &received = *times[c.name];
        ASSERT_EQ(received.size(), c.transfers);
        for (qsizetype i = 1; i < received.size(); ++i)
            EXPECT_GE(received[i] - received[i - 1], 950) << "attempt " << i;
        if (c.transfers == 1) {
            EXPECT_GT(result.error.userInfo().value("retryAfter").toDouble(), 5);
            // Long before the wait the server asked for, or the request's time-out.
            EXPECT_LT(answeredAfter[c.name], 5000);
        }
    }
}

// A redirect chain is followed for 5 hops at most: a loop ends with -1007 after the first
// request and 5 redirects (6 requests, each of which Qt may send again on a fresh connection;
// Qt's own limit of 50 and three refetches made 204), and is not fetched again. A redirect to
// a port where nothing listens fails like that port (not as the redirect's status), fetched
// again as such failures are: four attempts, one request each to this server.
TEST_P(HVDownloadManager3Test, RedirectChainsEndAfterFiveHopsWithAnError)
{
    // Each hop to an address of its own ("/self?hop=1", 2, ...), so that the chain can be told
    // apart from Qt's sending a request again on a fresh connection, which it does at times.
    server.setHandler("/self", [this](const QString &target) {
        LocalHttpServer::Route hop;
        const int hops = QUrlQuery(QUrl(target)).queryItemValue("hop").toInt();
        hop.redirectTo = server.address(QStringLiteral("/self?hop=%1").arg(hops + 1));
        return hop;
    });
    LocalHttpServer::Route toB;
    toB.redirectTo = server.address("/b");
    server.setRoute("/a", toB);
    LocalHttpServer::Route toA;
    toA.redirectTo = server.address("/a");
    server.setRoute("/b", toA);
    LocalHttpServer::Route closed;
    closed.redirectTo = QStringLiteral("http://127.0.0.1:%1/gone").arg(moraveltest::closedPort());
    server.setRoute("/closed", closed);

    manager->downloadURLRequest(request("/self"), managerConfiguration(), results.block("self"));
    manager->downloadURLRequest(request("/a"), managerConfiguration(), results.block("a"));
    manager->downloadURLRequest(request("/closed"), managerConfiguration(), results.block("closed"));
    ASSERT_TRUE(results.waitFor(3, 10000));
    runMainLoopFor(500);

    for (const QString name : {"self", "a"}) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_EQ(results.of(name).size(), 1);
        EXPECT_EQ(results.of(name)[0].code, URLError::HTTPTooManyRedirects);
        EXPECT_EQ(results.of(name)[0].stats.retries, 0u);
        EXPECT_TRUE(results.of(name)[0].data.isNull());
    }
    // Qt at times sends a request of a chain a second time on a fresh connection: each of the
    // 6 is sent twice at most.
    // The first request and 5 hops, no sixth; each sent at most three times.
    const QStringList requests(server.requests().begin(), server.requests().end());
    QStringList chain = requests.filter(QRegularExpression("^/self"));
    chain.removeDuplicates();
    chain.sort();
    EXPECT_EQ(chain, QStringList({"/self", "/self?hop=1", "/self?hop=2", "/self?hop=3", "/self?hop=4", "/self?hop=5"}));
    EXPECT_LE(requests.filter(QRegularExpression("^/self")).size(), 18);
    EXPECT_GE(transfersOf("/a") + transfersOf("/b"), 6);
    EXPECT_LE(transfersOf("/a") + transfersOf("/b"), 18);
    ASSERT_EQ(results.of("closed").size(), 1);
    EXPECT_EQ(results.of("closed")[0].code, URLError::CannotConnectToHost);
    EXPECT_GE(transfersOf("/closed"), 4);
    EXPECT_LE(transfersOf("/closed"), 8);
}
