/*
 * Runs the download manager's HTTP queue against small local servers and checks what a request
 * ends up with: its state, error, data, file on disk and the number of transfers it cost. The
 * fixture joins queue, cache and statistics on one scheduler queue, and its tests pass requests
 * through fetch, which turns the main loop until the completion arrives. Recording a failure is a
 * separate step that tests take themselves with processErrorCachingForRequest; without it a later
 * request is not answered from memory. File work is asynchronous, so settleFiles comes before a
 * look at the folder. The plain tests at the end cover error codes, priorities, the agent string,
 * logging and Retry-After parsing without the fixture.
 */
#include "HVDownloadManagerCache.h"
#include "HVDispatchFileManager.h"
#include "HVDownloadManagerHTTPQueue.h"
#include "HVDownloadManagerRefetchQueue.h"
#include "HVDownloadManagerStats.h"
#include "HVPlatformURLSessionConfiguration.h"

#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Net/URLError.h"

#include "DownloadManagerTestSupport.h"
#include "LocalHttpServer.h"
#include "OutputCapture.h"
#include "TestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSysInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <optional>

using moraveltest::runMainLoopFor;
using moraveltest::runMainLoopUntil;
using RequestPtr = std::shared_ptr<HVDownloadManager3Request>;
namespace URLError = platform::URLError;

namespace {

// The test parameter: Fallback makes SetUp write the user default that asks for the fallback
// session, while Platform leaves that default unset.
enum class SessionKind { Platform, Fallback };

// Builds a canned answer for the server. The content type goes in as the first header, and the
// answer table relies on that when it reads headers.first(). An empty content type adds no header.
LocalHttpServer::Route route(int status, const QByteArray &body, const QByteArray &contentType = "text/plain")
{
    LocalHttpServer::Route route;
    route.status = status;
    route.body = body;
    if (!contentType.isEmpty())
        route.headers.append({"Content-Type", contentType});
    return route;
}

// The value of a header in a raw request, or a null array.
QByteArray headerValue(const QByteArray &rawRequest, const QByteArray &name)
{
    // The search stops at the blank line that ends the head, so text in a body that looks like a
    // header, such as the part headers of a multipart upload, is not found.
    const QByteArray head = rawRequest.left(rawRequest.indexOf("\r\n\r\n"));
    for (const QByteArray &line : head.split('\n')) {
        // The request line normally has no colon and falls out here. Splitting at the line feed
        // leaves a carriage return on each line, which trimmed() takes off the value; names are
        // compared without regard to case, as HTTP demands.
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(colon + 1).trimmed();
    }
    // Null rather than a made-up value lets a test tell that a header was not sent, as the GET
    // test does for Content-Type.
    return QByteArray();
}

// Expects a request whose head is complete: the 4 skips the blank line's own bytes. Without that
// separator indexOf gives -1 and the result would start at offset 3 of the head.
QByteArray bodyOf(const QByteArray &rawRequest)
{
    return rawRequest.mid(rawRequest.indexOf("\r\n\r\n") + 4);
}

// One HTTP queue of priority 0 on the scheduler's queue, with its cache and statistics, run
// once over the platform session and once over the fallback session.
class HTTPQueueTest : public ::testing::TestWithParam<SessionKind>
{
protected:
    // The fallback setting is written before the queue is made, so it is already in place whenever
    // the queue comes to choose its session.
    void SetUp() override
    {
        if (GetParam() == SessionKind::Fallback)
            platform::UserDefaults::standard().setBool(true, NSURLSession_env::UseFallbackDefaultsKey);
        // Cache and queue share the scheduler's queue, which is why tests wrap their direct calls
        // that record failures or statistics in scheduler.run.
        cache->setDispatchQueue(scheduler.queue);
        queue = makeQueue(0, false);
    }
    // The standard defaults outlive a test, so a size bound or contact left behind would change
    // the tests that run after it. All four keys are removed, whether or not the test set them.
    void TearDown() override
    {
        auto &defaults = platform::UserDefaults::standard();
        for (const QString &key : {NSURLSession_env::UseFallbackDefaultsKey,
                                   HVDownloadManagerHTTPQueue::UserAgentContactDefaultsKey,
                                   HVDownloadManagerHTTPQueue::MaximumResponseBytesDefaultsKey,
                                   HVDownloadManagerHTTPQueue::BlockPageHostDefaultsKey})
            defaults.removeObjectForKey(key);
    }

    // The second argument gives the reachability the queue starts with; true builds one that is
    // offline from its first request.
    std::shared_ptr<HVDownloadManagerHTTPQueue> makeQueue(std::int64_t priority, bool notReachable)
    {
        return std::make_shared<HVDownloadManagerHTTPQueue>(priority, scheduler.queue, cache, stats, notReachable);
    }

    // An empty download name yields a null path, meaning no file is asked for; otherwise the name
    // is placed under the temporary folder. The request's age counts from this call, so tests that
    // move the clock must mind whether they call it before or after.
    RequestPtr request(const QString &path, const QString &downloadName = {})
    {
        return downloadtest::scheduledRequest(server.address(path),
                                              downloadName.isEmpty() ? QString() : folder.filePath(downloadName));
    }

    // Passes the request through the queue as the scheduler does, waits for its one answer and
    // a while longer for a second one that must not come.
    RequestPtr fetch(const RequestPtr &request, std::shared_ptr<HVDownloadManagerHTTPQueue> through = nullptr)
    {
        // Without a second argument the fixture's queue is used; tests pass another one to act as
        // an offline queue or as the next run of the program.
        if (!through)
            through = queue;
        // The completion block holds a share of the counter, so an answer that comes after fetch
        // has returned still finds valid memory. A plain local captured by reference would be gone
        // by then.
        auto completions = std::make_shared<std::atomic<int>>(0);
        scheduler.run([&] {
            through->appendRequest(request);
            through->processWithCompletionBlock([completions](const RequestPtr &) { ++*completions; });
        });
        // EXPECT is used because the ASSERT macros return without a value and do not compile in a
        // function that returns one. After a missing answer the test therefore goes on with an
        // unfinished request.
        EXPECT_TRUE(runMainLoopUntil([&] { return completions->load() > 0; }, 10000)) << "no answer";
        // The wait and the flush give a second completion time to arrive; checking the count right
        // after the first would pass even if the queue answered twice.
        runMainLoopFor(100);
        scheduler.flush();
        EXPECT_EQ(completions->load(), 1);
        return request;
    }

    // Lets the cache's asynchronous file work finish.
    void settleFiles()
    {
        // The order follows the work: the scheduler first hands files to the file queue, the file
        // queue then writes them, and the final loop and flush take in what was posted back. A
        // test that a file is absent needs this as much as one that it is present, or it would
        // merely look too early.
        scheduler.flush();
        // Files are placed on the folder's file queue; its work is done once a block behind it
        // has run. The short loop lets what that work posted back arrive.
        HVDispatchFileManager::fileManagerForDirectory(folder.path())->dispatchQueue()->synchronouslyDispatchBlock([] {});
        runMainLoopFor(100);
        scheduler.flush();
    }

    // A missing entry converts to 0, so an expected 0 does not tell an absent status from one that
    // was recorded as 0.
    static qint64 statusCodeOf(const RequestPtr &request)
    {
        return request->error().userInfo().value(QStringLiteral("statusCode")).toLongLong();
    }

    // Members are destroyed in reverse order, so the fixture lets go of its queue, statistics and
    // cache before the scheduler, the folder and the server they work with.
    LocalHttpServer server;
    QTemporaryDir folder;
    downloadtest::SchedulerQueue scheduler;
    std::shared_ptr<HVDownloadManagerCache> cache = std::make_shared<HVDownloadManagerCache>();
    std::shared_ptr<HVDownloadManagerStats> stats = std::make_shared<HVDownloadManagerStats>();
    std::shared_ptr<HVDownloadManagerHTTPQueue> queue;
};

} // namespace

// The generator turns the parameter into a readable suffix, so a failure reads as
// Sessions/HTTPQueueTest.FollowsRedirects/Fallback rather than with an index.
INSTANTIATE_TEST_SUITE_P(Sessions, HTTPQueueTest, ::testing::Values(SessionKind::Platform, SessionKind::Fallback),
                         [](const auto &info) { return info.param == SessionKind::Platform ? "Platform" : "Fallback"; });

// Checks the raw bytes the server received, since the form encoding and the headers cannot be seen
// from the finished request.
TEST_P(HTTPQueueTest, SendsTheFormBodyItsContentTypeAndAnHonestAgent)
{
    platform::UserDefaults::standard().setString(QStringLiteral("maps@example.org"),
                                                       HVDownloadManagerHTTPQueue::UserAgentContactDefaultsKey);
    server.setPage("/form", "<html>ok</html>");
    auto urlRequest = HVURLRequest::requestWithURLString(server.address("/form"));
    urlRequest->setMethod(HVURLRequestMethodPOST);
    // The two parameters fix three rules at once: text goes out as UTF-8 without percent escapes,
    // the number 7 becomes the text 7, and the order is that of insertion, as n would come before
    // q if the names were sorted.
    urlRequest->setObjectForKeyedSubscript(QStringLiteral("Zürich"), QStringLiteral("q"));
    urlRequest->setObjectForKeyedSubscript(7, QStringLiteral("n"));
    urlRequest->setReferrer(QString(""));
    const RequestPtr posted = fetch(HVDownloadManager3Request::requestWithURLRequest(urlRequest));

    EXPECT_EQ(posted->state(), HVQueueItemStateFinished) << posted->error().code();
    // A fatal check, because first() on an empty list is undefined; the same guard stands before
    // the other looks at a raw request.
    ASSERT_EQ(server.rawRequests().size(), 1);
    const QByteArray raw = server.rawRequests().first();
    EXPECT_TRUE(raw.startsWith("POST /form HTTP/1.1\r\n")) << raw.constData();
    EXPECT_EQ(bodyOf(raw), QStringLiteral("q=Zürich&n=7").toUtf8());
    EXPECT_EQ(headerValue(raw, "Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(headerValue(raw, "User-Agent"), HVDownloadManagerHTTPQueue::userAgent().toUtf8());
    EXPECT_TRUE(headerValue(raw, "User-Agent").endsWith("; +maps@example.org)"));
    EXPECT_FALSE(raw.contains("Referer")) << "an empty referrer sends no header";
    // The search covers the whole request, so the word a browser's agent starts with must not turn
    // up in a header or the body.
    EXPECT_FALSE(raw.contains("Mozilla"));
}

TEST_P(HTTPQueueTest, SendsAGivenBodyAsItStandsWithItsContentType)
{
    server.setPage("/upload", "<html>ok</html>");
    auto urlRequest = HVURLRequest::requestWithURLString(server.address("/upload"));
    urlRequest->setMethod(HVURLRequestMethodPOST);
    // The parameters give way to the body.
    urlRequest->setObjectForKeyedSubscript(QStringLiteral("ignored"), QStringLiteral("q"));
    // The body holds what a form encoder would alter: line breaks, an ampersand and the two UTF-8
    // bytes of a u with umlaut. Comparing it byte for byte shows that it was passed through
    // untouched.
    const QByteArray body("--b1\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nZ\xc3\xbcrich & more\r\n--b1--");
    // The content type comes with the body and must replace the form type; the boundary in it has
    // to match the b1 lines, or a server could not split the parts.
    urlRequest->setHTTPBody(body, QStringLiteral("multipart/form-data; boundary=b1"));
    const RequestPtr posted = fetch(HVDownloadManager3Request::requestWithURLRequest(urlRequest));

    EXPECT_EQ(posted->state(), HVQueueItemStateFinished) << posted->error().code();
    ASSERT_EQ(server.rawRequests().size(), 1);
    const QByteArray raw = server.rawRequests().first();
    EXPECT_EQ(bodyOf(raw), body);
    EXPECT_EQ(headerValue(raw, "Content-Type"), "multipart/form-data; boundary=b1");
}

TEST_P(HTTPQueueTest, SendsAGetWithItsReferrerAndNoContentType)
{
    server.setPage("/page", "<html>ok</html>");
    auto urlRequest = HVURLRequest::requestWithURLString(server.address("/page"));
    // A non-empty referrer is sent as it stands, the counterpart of the empty one in the form
    // test, which sends no header.
    urlRequest->setReferrer(QStringLiteral("https://example.org/map"));
    fetch(HVDownloadManager3Request::requestWithURLRequest(urlRequest));

    ASSERT_EQ(server.rawRequests().size(), 1);
    const QByteArray raw = server.rawRequests().first();
    EXPECT_TRUE(raw.startsWith("GET /page HTTP/1.1\r\n"));
    EXPECT_EQ(headerValue(raw, "Referer"), "https://example.org/map");
    EXPECT_TRUE(headerValue(raw, "Content-Type").isNull());
    EXPECT_TRUE(headerValue(raw, "User-Agent").startsWith("Moravel/"));
}

// What each answer becomes; only a 200 with a body that is not an error page succeeds.
TEST_P(HTTPQueueTest, AnswersBecomeDataOrTheServiceErrors)
{
    struct Case
    {
        const char *name;
        LocalHttpServer::Route answer;
        qint64 code; // 0: success
        // The status expected in the error's user info. It can differ from the one on the wire, as
        // an error page sent with 200 reports the number in its title. It is not looked at when
        // code is 0.
        qint64 statusCode;
    };
    // The tags are in capitals, so the title has to be found without regard to case.
    const QByteArray notFoundPage = "<HTML><HEAD><TITLE>404 Not Found</TITLE></HEAD><BODY>gone</BODY></HTML>";
    // Several rows come in pairs. The same error page fails as text/html but succeeds as
    // application/octet-stream, so the content type decides whether a title is looked at. A title
    // that begins with 404 fails, while "Map 404" is an ordinary page. An empty 200 is reported as
    // 509, a status the server never sent. In laterTitle a later title makes the page an error,
    // but the number is read from the first one, "Map", which gives 0. The latin1 row has bytes
    // that are not valid UTF-8 and must still be recognised.
    const QList<Case> cases = {
        {"tile", route(200, "PNG tile bytes", "image/png"), 0, 0},
        {"notFound", route(404, "nope"), URLError::ResourceUnavailable, 404},
        {"forbidden", route(403, "nope"), URLError::ResourceUnavailable, 403},
        {"requestTimeout", route(408, "slow"), URLError::TimedOut, 408},
        {"unavailable", route(503, "busy"), URLError::BadServerResponse, 503},
        {"internal", route(500, "oops"), URLError::Unknown, 500},
        {"noContent", route(204, ""), URLError::Unknown, 204},
        {"partial", route(206, "part"), URLError::Unknown, 206},
        {"empty", route(200, ""), URLError::BadServerResponse, 509},
        {"errorPage", route(200, notFoundPage, "text/html; charset=utf-8"), URLError::ResourceUnavailable, 404},
        {"errorPageAsBinary", route(200, notFoundPage, "application/octet-stream"), 0, 0},
        {"page500", route(200, "<title>500 Internal Server Error</title>", "text/html"), URLError::Unknown, 500},
        {"page503", route(200, "<title>503 Service Unavailable</title>", "text/html"), URLError::BadServerResponse, 503},
        // The text ends right after the first digits: only what is there is read.
        {"cutTitle", route(200, "<html><title>40", "text/html"), URLError::Unknown, 40},
        {"shortTitle", route(200, "<title>40</title>", "text/html"), URLError::Unknown, 40},
        // The first title decides, even when an error is named later.
        {"laterTitle", route(200, "<title>Map</title><h1><title>404", "text/html"), URLError::Unknown, 0},
        {"plainPage", route(200, "<title>Map 404</title>", "text/html"), 0, 0},
        {"latin1Page", route(200, "<title>404 Ni\xe9 trouv\xe9</title>", "text/html"), URLError::ResourceUnavailable, 404},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Path and file are named after the case, so a file kept by one case cannot be taken for
        // the result of another.
        const QString path = QStringLiteral("/%1").arg(QLatin1String(c.name));
        server.setRoute(path, c.answer);
        const QString file = QStringLiteral("%1.bin").arg(QLatin1String(c.name));
        const RequestPtr done = fetch(request(path, file));
        settleFiles();
        EXPECT_EQ(done->resultSource(), HVDownloadResultSourceNetwork);
        // A finished request must have let go of its transfer, whether it succeeded or failed.
        EXPECT_FALSE(done->task());
        if (c.code == 0) {
            EXPECT_EQ(done->state(), HVQueueItemStateFinished);
            EXPECT_TRUE(done->error().isNull()) << done->error().code();
            EXPECT_EQ(done->resultData(), c.answer.body);
            // Relies on route() having put the content type first; the success rows all have one,
            // so first() has an element to return.
            EXPECT_EQ(done->resultContentType(), QString::fromUtf8(c.answer.headers.first().second));
            QFile kept(folder.filePath(file));
            ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
            EXPECT_EQ(kept.readAll(), c.answer.body);
        } else {
            EXPECT_EQ(done->state(), HVQueueItemStateFailed);
            EXPECT_EQ(done->error().domain(), platform::Error::UrlDomain);
            EXPECT_EQ(done->error().code(), c.code);
            EXPECT_EQ(statusCodeOf(done), c.statusCode);
            // The code is also stored under this key in the user info, and the marker file for
            // unavailable resources carries a code under the same name.
            EXPECT_EQ(done->error().userInfo().value(QStringLiteral("NSURLError")).toLongLong(), c.code);
            EXPECT_EQ(done->error().userInfo().value(QStringLiteral("NSErrorFailingURLStringKey")).toString(),
                      server.address(path));
            EXPECT_TRUE(done->resultData().isNull());
            EXPECT_FALSE(QFileInfo::exists(folder.filePath(file))) << "a failed answer leaves no file";
        }
    }
}

TEST_P(HTTPQueueTest, NotFoundIsRememberedWithAMarkerAndAnsweredWithoutATransfer)
{
    server.setRoute("/gone", route(404, "no such tile"));
    const RequestPtr first = fetch(request("/gone", "tiles/gone.png"));
    ASSERT_EQ(first->error().code(), URLError::ResourceUnavailable);
    // fetch only passes the request through the queue; recording the failure is the scheduler's
    // share, done here by hand and on its queue. Without this call the second request would go to
    // the server again.
    scheduler.run([&] { HVDownloadManagerHTTPQueue::processErrorCachingForRequest(first, cache); });

    // The marker is written on the cache's file queue: wait for it rather than for a while.
    const QString markerPath = HVDownloadManagerCache::pathToMetadataFileForCachePath(folder.filePath("tiles/gone.png"));
    // Returns 0 while the file is missing, and also while it holds text that is not yet complete
    // JSON, because a failed parse gives an empty object. The wait below can therefore poll it
    // during the write.
    const auto markerCode = [&] {
        QFile marker(markerPath);
        if (!marker.open(QIODevice::ReadOnly))
            return qint64(0);
        return QJsonDocument::fromJson(marker.readAll()).object().value("NSURLError").toInteger();
    };
    ASSERT_TRUE(runMainLoopUntil([&] { return markerCode() != 0; })) << "not available marker";
    EXPECT_EQ(markerCode(), URLError::ResourceUnavailable);
    settleFiles();

    // A new request object for the same address and file; the source shows that the record in
    // memory answered it, and the server's count stays at 1.
    const RequestPtr again = fetch(request("/gone", "tiles/gone.png"));
    EXPECT_EQ(again->error().code(), URLError::ResourceUnavailable);
    EXPECT_EQ(again->resultSource(), HVDownloadResultSourceMemoryCache);
    EXPECT_EQ(server.requests().size(), 1);

    // A fresh cache (the next run) finds the marker on disk.
    auto nextCache = std::make_shared<HVDownloadManagerCache>();
    // The new cache starts with nothing in memory, so the answer has to come from the marker,
    // which the source DiskCache confirms. Only the folder and the statistics are carried over.
    nextCache->setDispatchQueue(scheduler.queue);
    auto nextQueue = std::make_shared<HVDownloadManagerHTTPQueue>(0, scheduler.queue, nextCache, stats, false);
    const RequestPtr nextRun = fetch(request("/gone", "tiles/gone.png"), nextQueue);
    EXPECT_EQ(nextRun->error().code(), URLError::ResourceUnavailable);
    EXPECT_EQ(nextRun->resultSource(), HVDownloadResultSourceDiskCache);
    EXPECT_EQ(server.requests().size(), 1);
}

// A request that keeps no memory of unavailable answers neither leaves a record nor is answered
// from one another request left: it asks the server every time.
TEST_P(HTTPQueueTest, ARequestWithoutUnavailableMemoryAsksTheServerEveryTime)
{
    // Makes a new request on each call, alike in address and file to the default kind and
    // different only in the switched-off memory.
    const auto forgetful = [&] {
        RequestPtr each = request("/gone", "tiles/gone.png");
        each->configuration().setRemembersUnavailableResource(false);
        return each;
    };
    server.setRoute("/gone", route(404, "no such tile"));
    const RequestPtr refused = fetch(forgetful());
    ASSERT_EQ(refused->error().code(), URLError::ResourceUnavailable);
    // The same recording call as for other failures; it has to notice the request's setting and
    // leave neither a count in memory nor a marker on disk.
    scheduler.run([&] { HVDownloadManagerHTTPQueue::processErrorCachingForRequest(refused, cache); });
    settleFiles();
    EXPECT_EQ(cache->resourceUnavailableCount(), 0);
    EXPECT_FALSE(QFileInfo::exists(HVDownloadManagerCache::pathToMetadataFileForCachePath(folder.filePath("tiles/gone.png"))));

    // An equal request of the default kind is remembered as before...
    const RequestPtr remembered = fetch(request("/gone", "tiles/gone.png"));
    ASSERT_EQ(remembered->error().code(), URLError::ResourceUnavailable);
    scheduler.run([&] { HVDownloadManagerHTTPQueue::processErrorCachingForRequest(remembered, cache); });
    EXPECT_EQ(cache->resourceUnavailableCount(), 1);
    EXPECT_EQ(fetch(request("/gone", "tiles/gone.png"))->resultSource(), HVDownloadResultSourceMemoryCache);
    // Two transfers so far: the first forgetful request and the default one. The third
    // default-path request was answered from memory.
    EXPECT_EQ(server.requests().size(), 2);

    // ...and its record does not answer for the forgetful request, which hears the server's new answer.
    server.setRoute("/gone", route(200, "tile", "image/png"));
    const RequestPtr again = fetch(forgetful());
    EXPECT_FALSE(again->error()) << again->error().description().toStdString();
    EXPECT_EQ(again->resultData(), QByteArray("tile"));
    EXPECT_EQ(again->resultSource(), HVDownloadResultSourceNetwork);
    EXPECT_EQ(server.requests().size(), 3);
}

TEST_P(HTTPQueueTest, ServerErrorIsReplayedUntilItsTimeHasPassed)
{
    downloadtest::ClockScope clock;
    server.setRoute("/busy", route(503, "busy"));
    const RequestPtr first = fetch(request("/busy"));
    ASSERT_EQ(first->error().code(), URLError::BadServerResponse);
    // Starts the time during which the failure is replayed; the clock is moved from here.
    scheduler.run([&] { HVDownloadManagerHTTPQueue::processErrorCachingForRequest(first, cache); });

    // At 59 seconds the 503 is still replayed, and after 2 more, at 61, the server is asked again,
    // so the limit lies between the two. Both requests are made after the clock has moved and so
    // are not themselves too old, which would fail them with a time-out.
    clock.advance(59);
    const RequestPtr replayed = fetch(request("/busy"));
    EXPECT_EQ(replayed->error().code(), URLError::BadServerResponse);
    EXPECT_EQ(replayed->resultSource(), HVDownloadResultSourceMemoryCache);
    EXPECT_EQ(server.requests().size(), 1);

    clock.advance(2);
    server.setPage("/busy", "<html>back</html>");
    const RequestPtr later = fetch(request("/busy"));
    EXPECT_EQ(later->state(), HVQueueItemStateFinished);
    EXPECT_EQ(server.requests().size(), 2);
}

// A remembered failure is replayed as the very error it stands for: callers tell failures apart
// by domain and code (an answer over the size bound is no overloaded server).
TEST_P(HTTPQueueTest, AReplayedFailureKeepsItsDomainAndCode)
{
    downloadtest::ClockScope clock;
    platform::UserDefaults::standard().setInteger(1000, HVDownloadManagerHTTPQueue::MaximumResponseBytesDefaultsKey);
    server.setRoute("/large", route(200, QByteArray(5000, 'x'), "application/octet-stream"));
    server.setRoute("/busy", route(503, "busy"));
    server.setRoute("/broken", route(500, "broken"));
    server.setRoute("/slow", route(408, "slow"));
    // The first row fails although the server answers 200, since 5000 bytes exceed the bound of
    // 1000; the others fail by status. Together they give four different codes, so a replay that
    // used one common error would be noticed.
    const struct
    {
        const char *path;
        qint64 code;
    } cases[] = {
        {"/large", URLError::DataLengthExceedsMaximum},
        {"/busy", URLError::BadServerResponse},
        {"/broken", URLError::Unknown},
        {"/slow", URLError::TimedOut},
    };
    for (const auto &each : cases) {
        SCOPED_TRACE(each.path);
        // The server serves all rows, so its count is taken before each one; one more at the end
        // means the first request was transferred and the second was not.
        const qsizetype transfers = server.requests().size();
        const RequestPtr first = fetch(request(QString::fromLatin1(each.path)));
        ASSERT_EQ(first->error().code(), each.code);
        ASSERT_EQ(first->error().domain(), platform::Error::UrlDomain);
        scheduler.run([&] { HVDownloadManagerHTTPQueue::processErrorCachingForRequest(first, cache); });

        const RequestPtr replayed = fetch(request(QString::fromLatin1(each.path)));
        EXPECT_EQ(replayed->resultSource(), HVDownloadResultSourceMemoryCache);
        EXPECT_EQ(server.requests().size(), transfers + 1) << "answered without a transfer";
        EXPECT_EQ(replayed->error().domain(), first->error().domain());
        EXPECT_EQ(replayed->error().code(), first->error().code());
    }
}

TEST_P(HTTPQueueTest, TransferThatOutlastsItsTimeOutFailsOnce)
{
    server.setSilent("/silent");
    const RequestPtr slow = request("/silent");
    // Has to be set before the request enters the queue. The server accepts /silent but never
    // answers, so the time-out is the one way for the transfer to end.
    slow->configuration().setTimeout(0.5);
    fetch(slow);
    EXPECT_EQ(slow->error().code(), URLError::TimedOut);
    EXPECT_EQ(slow->resultSource(), HVDownloadResultSourceNetwork);
    EXPECT_FALSE(slow->task());
    // Keeps the loop turning while the fixture still lives, so whatever the ended transfer posts
    // late runs before teardown.
    runMainLoopFor(300);
}

TEST_P(HTTPQueueTest, RequestOlderThanItsTimeOutFailsWithoutATransfer)
{
    downloadtest::ClockScope clock;
    server.setPage("/late", "<html>late</html>");
    const RequestPtr late = request("/late");
    // The request was made before the clock moved, so it is 61 seconds old when it reaches the
    // queue. Made after this line it would be fresh and would be sent.
    clock.advance(61);
    fetch(late);
    EXPECT_EQ(late->error().code(), URLError::TimedOut);
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_P(HTTPQueueTest, FollowsRedirects)
{
    LocalHttpServer::Route moved;
    moved.status = 301;
    moved.redirectTo = server.address("/new");
    server.setRoute("/old", moved);
    server.setRoute("/new", route(200, "moved here", "application/json"));
    // The result is that of the last address: state and data belong to /new although the request
    // still names /old.
    const RequestPtr done = fetch(request("/old", "moved.json"));
    EXPECT_EQ(done->state(), HVQueueItemStateFinished);
    EXPECT_EQ(done->resultData(), "moved here");
    // Qt at times sends a request a second time on a fresh connection; the order is what counts.
    ASSERT_FALSE(server.requests().isEmpty());
    EXPECT_EQ(server.requests().first(), "/old");
    EXPECT_EQ(server.requests().last(), "/new");
}

TEST_P(HTTPQueueTest, RefusesARedirectFromHttpsToHttp)
{
    if (GetParam() == SessionKind::Fallback)
        GTEST_SKIP() << "the fallback's process-wide connection trusts no test authority";
    LocalHttpServer secure(LocalHttpServer::Security::Tls);
    auto configuration = std::dynamic_pointer_cast<HVPlatformURLSessionConfiguration>(queue->sessionConfiguration());
    // The cast gives null for another kind of configuration, and the next line would then follow a
    // null pointer.
    ASSERT_TRUE(configuration);
    // The secure server's certificate comes from its own authority, which the platform does not
    // know. It is added before the first fetch; otherwise the connection itself would fail and the
    // redirect would never be seen.
    configuration->platformConfiguration().additionalCACertificates.append(secure.caCertificate());
    LocalHttpServer::Route down;
    down.redirectTo = server.address("/plain");
    secure.setRoute("/secure", down);
    server.setPage("/plain", "<html>plain</html>");

    const RequestPtr done = fetch(downloadtest::scheduledRequest(secure.address("/secure")));
    EXPECT_EQ(done->state(), HVQueueItemStateFailed);
    // The redirect answer arrived, but why it was not followed is the error; asking again
    // would not change it.
    EXPECT_EQ(done->error().code(), URLError::SecureConnectionFailed);
    // A fresh refetch queue must turn the request down, which shows that this error is not taken
    // as one worth a retry.
    EXPECT_FALSE(HVDownloadManagerRefetchQueue().canProvideRequest(done));
    EXPECT_EQ(secure.requests(), QList<QString>{"/secure"});
    // The plain server is the redirect's target, so an empty list proves that the step down to
    // http was not taken.
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_P(HTTPQueueTest, RouterBlockPageCountsAsAnOverloadedServer)
{
    std::unique_ptr<LocalHttpServer> router;
    try {
        // The port is fixed because the redirect below names it, so another program may hold it;
        // the constructor then throws and the test is skipped rather than failed.
        router = std::make_unique<LocalHttpServer>(LocalHttpServer::Security::Plain, 8182);
    } catch (const std::exception &) {
        GTEST_SKIP() << "port 8182 is taken on this machine";
    }
    // Names the host whose pages count as block pages. The other tests leave this unset, although
    // their servers may run on the same machine.
    platform::UserDefaults::standard().setString(QStringLiteral("127.0.0.1"),
                                                       HVDownloadManagerHTTPQueue::BlockPageHostDefaultsKey);
    router->setPage("/blocked", "<html><title>Blocked</title></html>");
    LocalHttpServer::Route blocked;
    blocked.redirectTo = QStringLiteral("http://127.0.0.1:8182/blocked");
    server.setRoute("/site", blocked);

    const RequestPtr done = fetch(request("/site", "site.html"));
    // The page itself came with status 200 and a body. What makes it a failure is the address the
    // redirect ended at, and it is reported with 509 like an empty answer.
    EXPECT_EQ(done->error().code(), URLError::BadServerResponse);
    EXPECT_EQ(statusCodeOf(done), 509);
    // The router was asked once: the redirect is followed, and the answer is judged after that.
    EXPECT_EQ(router->requests(), QList<QString>{"/blocked"});
    settleFiles();
    EXPECT_FALSE(QFileInfo::exists(folder.filePath("site.html")));
}

TEST_P(HTTPQueueTest, AnswersAboveTheSizeBoundAreStoppedAndLeaveNoFile)
{
    platform::UserDefaults::standard().setInteger(1000,
                                                       HVDownloadManagerHTTPQueue::MaximumResponseBytesDefaultsKey);
    const QByteArray big(5000, 'x');
    server.setRoute("/announced", route(200, big, "application/octet-stream"));
    // Without a length: the bound is found while the body streams in.
    LocalHttpServer::Route chunked = route(200, "1388\r\n" + big + "\r\n0\r\n\r\n", "application/octet-stream");
    // The body was framed by hand: 1388 is hexadecimal for 5000, the size of the one chunk, and
    // the chunk of size 0 ends it. This header tells the client to read it so, and no total length
    // is known in advance.
    chunked.headers.append({QByteArrayLiteral("Transfer-Encoding"), QByteArrayLiteral("chunked")});
    server.setRoute("/chunked", chunked);
    // Exactly as long as the bound, so it catches a comparison that refuses equality; 1000 of 1000
    // bytes must pass.
    server.setRoute("/small", route(200, QByteArray(1000, 'y'), "application/octet-stream"));

    for (const char *name : {"announced", "chunked"}) {
        SCOPED_TRACE(name);
        const RequestPtr done = fetch(request(QStringLiteral("/%1").arg(QLatin1String(name)),
                                              QStringLiteral("big/%1.bin").arg(QLatin1String(name))));
        EXPECT_EQ(done->state(), HVQueueItemStateFailed);
        EXPECT_EQ(done->error().code(), URLError::DataLengthExceedsMaximum);
        EXPECT_TRUE(done->resultData().isNull());
    }
    settleFiles();
    // Hidden files are listed too, so a partial file under a dotted name would also be found. A
    // folder that was never created gives an empty list as well.
    EXPECT_TRUE(QDir(folder.filePath("big")).entryList(QDir::Files | QDir::Hidden).isEmpty());

    const RequestPtr small = fetch(request("/small", "big/small.bin"));
    EXPECT_EQ(small->state(), HVQueueItemStateFinished) << "the bound itself is allowed";
    EXPECT_EQ(small->resultData().size(), 1000);
}

// A download may carry a lower bound of its own (a service with answers of a known size); a
// higher one does not lift the manager's.
TEST_P(HTTPQueueTest, ADownloadsOwnSizeBoundAppliesWhenItIsTheLower)
{
    platform::UserDefaults::standard().setInteger(3000, HVDownloadManagerHTTPQueue::MaximumResponseBytesDefaultsKey);
    server.setRoute("/answer", route(200, QByteArray(2000, 'x'), "application/octet-stream"));
    // The answer has 2000 bytes and the manager's bound is 3000. An own bound of 1000 refuses it,
    // 2000 just lets it through, 0 means no own bound, for taken literally it would refuse the
    // answer, and 1000000 leaves the manager's bound in force.
    const struct
    {
        std::uint64_t own;
        bool refused;
    } cases[] = {{1000, true}, {2000, false}, {0, false}, {1000000, false}};
    for (const auto &each : cases) {
        SCOPED_TRACE(each.own);
        const RequestPtr made = request("/answer");
        made->configuration().setMaximumResponseBytes(each.own);
        // The refusal in the first row is not recorded with processErrorCachingForRequest, so the
        // later rows can use the same address without having it replayed.
        const RequestPtr done = fetch(made);
        EXPECT_EQ(done->error().code() == URLError::DataLengthExceedsMaximum, each.refused);
        EXPECT_EQ(done->state(), each.refused ? HVQueueItemStateFailed : HVQueueItemStateFinished);
    }
    // The other half of the rule: 5000 bytes are within the request's own 1000000 but above the
    // manager's 3000, so the lower of the two refuses them.
    server.setRoute("/large", route(200, QByteArray(5000, 'y'), "application/octet-stream"));
    const RequestPtr large = request("/large");
    large->configuration().setMaximumResponseBytes(1000000);
    EXPECT_EQ(fetch(large)->error().code(), URLError::DataLengthExceedsMaximum);
}

TEST_P(HTTPQueueTest, UnsafeDownloadPathIsRefusedBeforeAnythingIsWritten)
{
    server.setPage("/escape", "<html>x</html>");
    // The second path resolves to this file, which still lies in the temporary folder, so a
    // mistaken write would be noticed here and removed with the folder.
    const QString outside = folder.filePath("outside.html");
    for (const QString &path : {QStringLiteral("relative/escape.html"), folder.filePath("inner/../outside.html")}) {
        SCOPED_TRACE(path.toStdString());
        // Made without the fixture's request(), which would put the folder in front of the
        // relative path and so turn it into an absolute one.
        const RequestPtr done = fetch(downloadtest::scheduledRequest(server.address("/escape"), path));
        EXPECT_EQ(done->error().code(), URLError::CannotCreateFile);
        EXPECT_EQ(done->state(), HVQueueItemStateFailed);
    }
    settleFiles();
    // The path is judged before the transfer starts, so the server sees nothing at all.
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(outside));
    EXPECT_FALSE(QFileInfo::exists(QDir::current().filePath("relative/escape.html")));
}

TEST_P(HTTPQueueTest, OfflineRequestsFailWithoutATransfer)
{
    server.setPage("/tile", "<html>x</html>");
    // Offline comes in two forms: here the queue itself has no network, and further down a request
    // asks for offline answers on a queue that has one. Both end in the same code without a
    // transfer.
    const auto offlineQueue = makeQueue(0, true);
    const RequestPtr offline = fetch(request("/tile"), offlineQueue);
    EXPECT_EQ(offline->error().code(), URLError::NotConnectedToInternet);
    EXPECT_EQ(offline->resultSource(), HVDownloadResultSourceNetwork);
    // The comparison covers the whole list and its order. An offline error thus carries no
    // statusCode, as no server gave one.
    EXPECT_EQ(offline->error().userInfo().keys(),
              (QStringList{QStringLiteral("NSErrorFailingURLStringKey"), QStringLiteral("NSURLResponse")}));
    EXPECT_EQ(offline->error().userInfo().value("NSURLResponse").toString(), "NSURLErrorNotConnectedToInternet");

    const RequestPtr offlineOnly = request("/tile");
    offlineOnly->configuration().setOfflineOnly(true);
    fetch(offlineOnly);
    EXPECT_EQ(offlineOnly->error().code(), URLError::NotConnectedToInternet);
    EXPECT_TRUE(server.requests().isEmpty());
}

// The network goes away while a transfer runs: the request hears -999 once, and neither the
// queue's completion nor the stopped transfer's answer reaches anyone.
TEST_P(HTTPQueueTest, LosingTheNetworkCancelsRunningRequestsOnce)
{
    server.setSilent("/hang");
    const RequestPtr running = request("/hang");
    std::atomic<int> callbacks{0};
    std::atomic<qint64> heardCode{0};
    running->setCallbackDistatchQueue(scheduler.queue);
    running->setCallbackDistatchBlock([&](const QByteArray &, const platform::Error &error, std::uint64_t *,
                                          HVDownloadResultStats) {
        // The code is stored before the counter is raised, because the main thread waits for the
        // counter and then reads the code. The other way round it could still read 0. Both are
        // atomic, as the block runs on the scheduler's queue.
        heardCode = error.code();
        ++callbacks;
    });
    std::atomic<int> completions{0};
    scheduler.run([&] {
        queue->appendRequest(running);
        queue->processWithCompletionBlock([&](const RequestPtr &) { ++completions; });
    });
    // Waits until the server has the request, so the network is lost during a running transfer and
    // not before it began.
    ASSERT_TRUE(runMainLoopUntil([&] { return server.requests().size() == 1; }));
    scheduler.run([&] { queue->setIsNetworkNotReachable(true); });
    ASSERT_TRUE(runMainLoopUntil([&] { return callbacks.load() > 0; }));
    // The callback has been heard by now; the extra time is for a second one, or for the queue's
    // completion, to show up if the cancelled transfer still reported.
    runMainLoopFor(300);
    scheduler.flush();
    EXPECT_EQ(callbacks.load(), 1);
    EXPECT_EQ(heardCode.load(), URLError::Cancelled);
    EXPECT_EQ(completions.load(), 0);
    EXPECT_EQ(running->state(), HVQueueItemStateCanceled);
    // A cancelled request must also leave the queue's own list, or it would go on being counted as
    // work.
    EXPECT_EQ(queue->count(), 0u);

    // New requests are now refused at once.
    server.setPage("/next", "<html>x</html>");
    EXPECT_EQ(fetch(request("/next"))->error().code(), URLError::NotConnectedToInternet);
    EXPECT_EQ(server.requests().size(), 1);
}

TEST_P(HTTPQueueTest, SlowHostSendsTheRequestBackAtALowerPriority)
{
    downloadtest::ClockScope clock;
    // A fast host and a slow one, as the statistics count finished network results.
    const auto counted = [&](const QString &url, qint64 bytes, double seconds) {
        auto done = downloadtest::scheduledRequest(url);
        done->setResultSource(HVDownloadResultSourceNetwork);
        done->setState(HVQueueItemStateFinished);
        done->setResultData(QByteArray(bytes, 'a'));
        clock.advance(seconds);
        scheduler.run([&] { stats->apppendStatsForRequest(done); });
    };
    // The two hosts differ a thousandfold, with 1000000 bytes in one second against 1000. The
    // second sample uses another path on the test server than the request below, so what counts is
    // the host, not the address.
    counted(QStringLiteral("http://fast.example/a"), 1000000, 1);
    counted(server.address("/slow-origin"), 1000, 1);

    server.setPage("/slow", "<html>x</html>");
    // The request is turned back before a transfer: it fails with 509, a status no server sent,
    // and its priority drops from the queue's 0 to -8, the lowest in the priority table further
    // down.
    const RequestPtr slow = fetch(request("/slow"));
    EXPECT_EQ(slow->error().code(), URLError::BadServerResponse);
    EXPECT_EQ(statusCodeOf(slow), 509);
    EXPECT_EQ(slow->configuration().priority(), -8);
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_P(HTTPQueueTest, ATransferCancelledByItsCallerCallsBackOnce)
{
    server.setSilent("/hang");
    const RequestPtr running = request("/hang");
    std::atomic<int> callbacks{0};
    running->setCallbackDistatchQueue(scheduler.queue);
    running->setCallbackDistatchBlock([&](const QByteArray &, const platform::Error &, std::uint64_t *,
                                          HVDownloadResultStats) { ++callbacks; });
    scheduler.run([&] {
        queue->appendRequest(running);
        queue->processWithCompletionBlock([](const RequestPtr &) {});
    });
    ASSERT_TRUE(runMainLoopUntil([&] { return server.requests().size() == 1; }));
    // Both cancels run in one block on the scheduler's queue, so nothing scheduled there comes
    // between them; the second finds the request already cancelled and must not call back again.
    scheduler.run([&] {
        EXPECT_TRUE(running->task());
        running->cancel();
        running->cancel();
    });
    // Gives the stopped transfer time to report its own end, which must not become a second
    // callback.
    runMainLoopFor(400);
    scheduler.flush();
    EXPECT_EQ(callbacks.load(), 1);
    EXPECT_EQ(running->error().code(), URLError::Cancelled);
}

// ---- Without a transfer ----

TEST(HTTPQueueErrorsTest, StatusesBecomeTheServiceErrorCodes)
{
    // The request lends the errors its address and is never sent.
    const RequestPtr request = downloadtest::scheduledRequest(QStringLiteral("http://127.0.0.1:9/x"));
    // The last rows go beyond plain failures: 302 and 204 are no server errors, and -1 is no HTTP
    // status at all, yet each still gets the Unknown code and keeps its number in the user info.
    const QList<std::pair<int, qint64>> table = {
        {403, URLError::ResourceUnavailable}, {404, URLError::ResourceUnavailable}, {408, URLError::TimedOut},
        {503, URLError::BadServerResponse},   {509, URLError::BadServerResponse},   {500, URLError::Unknown},
        {302, URLError::Unknown},             {204, URLError::Unknown},             {-1, URLError::Unknown},
    };
    for (const auto &[status, code] : table) {
        const platform::Error error = HVDownloadManagerHTTPQueue::makeErrorForRequest(request, status);
        EXPECT_EQ(error.code(), code) << status;
        EXPECT_EQ(error.userInfo().value("statusCode").toInt(), status);
        EXPECT_FALSE(error.userInfo().value("NSURLResponse").toString().isEmpty());
    }
}

// Which failures the scheduler records in the negative caches.
TEST(HTTPQueueErrorsTest, ErrorCachingDecidesByCode)
{
    downloadtest::SchedulerQueue scheduler;
    // The last two numbers are the sizes expected of the two records after one failure:
    // unavailable resources, and server errors that are replayed for a time.
    struct Case
    {
        platform::Error error;
        qsizetype unavailable;
        qsizetype serverErrors;
    };
    const RequestPtr sample = downloadtest::scheduledRequest(QStringLiteral("http://127.0.0.1:9/x"));
    // Not one failure goes into both records. Being offline goes into neither, as it says nothing
    // about the server, and a remembered one would outlast the return of the network. A time-out
    // and an answer over the size bound count as server errors.
    const QList<Case> cases = {
        {HVDownloadManagerHTTPQueue::makeURLErrorResourceUnavailableForRequest(sample), 1, 0},
        {HVDownloadManagerHTTPQueue::makeURLErrorNotConnectedToInternetForRequest(sample), 0, 0},
        {HVDownloadManagerHTTPQueue::makeURLErrorTimedOutForRequest(sample), 0, 1},
        {HVDownloadManagerHTTPQueue::makeURLErrorForRefetchForRequest(sample), 0, 1},
        {HVDownloadManagerHTTPQueue::makeErrorForRequest(sample, 500), 0, 1},
        {HVDownloadManagerHTTPQueue::makeURLErrorDataLengthExceedsMaximumForRequest(sample), 0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.error.code());
        // A new cache for each case keeps the expected counts at 0 or 1, independent of the order
        // of the rows.
        auto cache = std::make_shared<HVDownloadManagerCache>();
        cache->setDispatchQueue(scheduler.queue);
        const RequestPtr failed = downloadtest::scheduledRequest(QStringLiteral("http://127.0.0.1:9/x"));
        failed->setError(c.error);
        failed->setState(HVQueueItemStateFailed);
        scheduler.run([&] { HVDownloadManagerHTTPQueue::processErrorCachingForRequest(failed, cache); });
        EXPECT_EQ(cache->resourceUnavailableCount(), c.unavailable);
        EXPECT_EQ(cache->serverErrorCount(), c.serverErrors);
    }
}

TEST(HTTPQueueProvidesTest, ServesWebAddressesOnly)
{
    downloadtest::SchedulerQueue scheduler;
    // The queue is built without cache and statistics, as deciding whether it can serve an address
    // needs neither.
    const auto queue = std::make_shared<HVDownloadManagerHTTPQueue>(0, scheduler.queue, nullptr, nullptr, false);
    EXPECT_TRUE(queue->canProvideRequest(downloadtest::scheduledRequest(QStringLiteral("https://tiles.example/1/2/3.png"))));
    EXPECT_FALSE(queue->canProvideRequest(downloadtest::scheduledRequest(QStringLiteral("file:///etc/passwd"))));
    // Has a web scheme but is no valid address: the host contains a space and the port is above
    // 65535. The scheme alone must not be enough.
    EXPECT_FALSE(queue->canProvideRequest(downloadtest::scheduledRequest(QStringLiteral("http://exa mple:99999/x"))));
    EXPECT_FALSE(queue->canProvideRequest(nullptr));
}

// The mapping is linear, (priority + 8) / 16: for -4 that is 4 / 16 = 0.25, for 0 it is 0.5, and
// the ends -8 and 8 give 0 and 1.
TEST(HTTPQueuePriorityTest, QueuePriorityMapsOntoTaskPriority)
{
    downloadtest::SchedulerQueue scheduler;
    for (const auto &[priority, expected] :
         QList<std::pair<std::int64_t, double>>{{-8, 0.0}, {-4, 0.25}, {0, 0.5}, {4, 0.75}, {8, 1.0}}) {
        const auto queue = std::make_shared<HVDownloadManagerHTTPQueue>(priority, scheduler.queue, nullptr, nullptr, false);
        EXPECT_DOUBLE_EQ(queue->queuePriorityToSessionTaskPriority(), expected) << priority;
    }
}

TEST(HTTPQueueAgentTest, AgentNamesProgramSystemAndContactOnOneLine)
{
    auto &defaults = platform::UserDefaults::standard();
    // Group 1 is the version and group 3 the text in the outer brackets. Group 3 is greedy and
    // runs to the last bracket, so a system name with brackets of its own is taken whole.
    const QRegularExpression form(QStringLiteral("^Moravel/(\\d+(\\.\\d+)*) \\((.*)\\)$"));
    const QRegularExpressionMatch match = form.match(HVDownloadManagerHTTPQueue::userAgent());
    ASSERT_TRUE(match.hasMatch()) << HVDownloadManagerHTTPQueue::userAgent().toStdString();
    EXPECT_EQ(match.captured(3), QSysInfo::prettyProductName()) << "no contact part without the setting";
    const QString base = QStringLiteral("Moravel/%1 (%2").arg(match.captured(1), QSysInfo::prettyProductName());
    // The line break in the setting would start a header of its own if it were sent. It has to be
    // removed, so the rest of the text stays on the agent's line, as the expected string shows.
    defaults.setString(QStringLiteral("https://moravel.org/contact\r\nX-Forged: 1"),
                             HVDownloadManagerHTTPQueue::UserAgentContactDefaultsKey);
    EXPECT_EQ(HVDownloadManagerHTTPQueue::userAgent(),
              base + QStringLiteral("; +https://moravel.org/contactX-Forged: 1)"));
    // A placeholder under ".example" reaches nobody and is not named as a contact.
    for (const char *placeholder : {"https://www.moravel.example", "maps@moravel.example"}) {
        defaults.setString(QString::fromLatin1(placeholder), HVDownloadManagerHTTPQueue::UserAgentContactDefaultsKey);
        EXPECT_EQ(HVDownloadManagerHTTPQueue::userAgent(), base + QLatin1Char(')')) << placeholder;
    }
    // This test has no fixture to clear the defaults, so it does so itself; the contact would
    // otherwise show up in later tests.
    defaults.removeObjectForKey(HVDownloadManagerHTTPQueue::UserAgentContactDefaultsKey);
}

// The first clear-text request to a host is logged once, without the key in its URL.
TEST(HTTPQueueLogTest, ClearTextAccessIsLoggedOncePerHostWithoutCredentials)
{
    downloadtest::SchedulerQueue scheduler;
    auto cache = std::make_shared<HVDownloadManagerCache>();
    cache->setDispatchQueue(scheduler.queue);
    const auto queue = std::make_shared<HVDownloadManagerHTTPQueue>(0, scheduler.queue, cache,
                                                                    std::make_shared<HVDownloadManagerStats>(), false);
    std::atomic<int> completions{0};
    // The capture has to begin before the first request, as the message is written while that one
    // is processed.
    OutputCapture capture;
    // The reported hosts are the process's: each run of the test takes a host of its own.
    static int run = 0;
    const QString host = QStringLiteral("127.0.3.%1").arg(++run);
    // Two addresses on one host with different paths and keys, so a message per address rather
    // than per host would be counted twice.
    for (const char *path : {"/a?apikey=s3cret&x=1", "/b?token=t0ken"}) {
        const RequestPtr request =
            downloadtest::scheduledRequest(QStringLiteral("http://%1:9%2").arg(host, QLatin1String(path)));
        scheduler.run([&] {
            queue->appendRequest(request);
            queue->processWithCompletionBlock([&](const RequestPtr &) { ++completions; });
        });
    }
    // Whether the requests succeed does not matter; they only have to end, so that the log is
    // complete when it is read. The result of the wait is checked through the counter below.
    runMainLoopUntil([&] { return completions.load() == 2; }, 10000);
    scheduler.flush();
    const QString log = QString::fromUtf8(capture.standardError());
    EXPECT_EQ(completions.load(), 2);
    EXPECT_EQ(log.count(QStringLiteral("#Access to cleartext HTTP resource")), 1) << log.toStdString();
    // The address stays readable up to the parameter's name, and the key's value is replaced by
    // the marker word.
    EXPECT_TRUE(log.contains(QStringLiteral("http://%1:9/a?apikey=REDACTED").arg(host))) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("s3cret")));
    EXPECT_FALSE(log.contains(QStringLiteral("#ensure failed")));
}

// "Retry-After" holds seconds or an HTTP date (RFC 9110); anything else asks for no wait.
TEST(HVDownloadManagerHTTPQueueRetryAfter, ReadsSecondsAndHTTPDates)
{
    // A fixed present makes the dates computable: 20:01:30 GMT is 90 seconds ahead, 21:00:00 at
    // +0100 is the same instant and gives 0, and 19:00:00 is past and gives 0 rather than -3600.
    const QDateTime now = QDateTime::fromString(QStringLiteral("2026-12-28T20:00:00Z"), Qt::ISODate);
    struct Case
    {
        const char *value;
        // No value means that the header could not be read, which is not the same as 0, a valid
        // wish for no wait; the comparison keeps the two apart.
        std::optional<double> seconds;
    };
    // Blanks around the number are ignored, but the number must be a plain whole one: -5 and 1.5
    // are refused rather than clamped or rounded, unlike a date in the past, which becomes 0.
    const Case cases[] = {
        {"120", 120},
        {" 7 ", 7},
        {"0", 0},
        {"Mon, 28 Dec 2026 20:01:30 GMT", 90},
        {"Mon, 28 Dec 2026 21:00:00 +0100", 0},
        {"Mon, 28 Dec 2026 19:00:00 GMT", 0},
        {"", std::nullopt},
        {"-5", std::nullopt},
        {"1.5", std::nullopt},
        {"soon", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(HVDownloadManagerHTTPQueue::retryAfterSeconds(c.value, now), c.seconds) << c.value;
}
