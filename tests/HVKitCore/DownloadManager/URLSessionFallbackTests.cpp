/*
 * Runs download tasks against a local HTTP server and checks what their completion handlers
 * receive: the file, its body, the response and the error. The parameterized cases run the same
 * requests over two session implementations behind one interface, while the later cases address
 * the fallback task, queue, configuration and selection setting directly. A collector records the
 * handler calls under a mutex, and the test pumps the main loop until a call has been recorded or
 * a limit is reached. Whatever must be known about a downloaded file is read inside the handler.
 */
#include "HVPlatformURLSession.h"
#include "HVPlatformURLSessionConfiguration.h"
#include "NSURLSessionConfiguration_impl.h"
#include "NSURLSessionTask_impl.h"
#include "NSURLSession_impl.h"
#include "String+Crypto.h"

#include "Platform/Foundation/Folders.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Net/URLError.h"

#include "LocalHttpServer.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

#include <mutex>

using moraveltest::runMainLoopFor;
using moraveltest::runMainLoopUntil;
using platform::Error;
using platform::HTTPURLResponse;
using platform::URLRequest;
namespace URLError = platform::URLError;

namespace {

// What a handler was called with; the file is looked at inside the handler, as it is gone
// afterwards.
struct Answer
{
    // Kept for its path. The content has to come from body, because the file may already be gone
    // when a test looks at the answer.
    QUrl location;
    QByteArray body;
    std::shared_ptr<const HTTPURLResponse> response;
    Error error;
};

// Collects handler calls that may come from another thread. Handlers refer to this object by
// address, so it has to outlive each task that can still answer.
class Answers
{
public:
    NSURLSession_env::CompletionHandler handler()
    {
        return [this](const QUrl &location, const std::shared_ptr<const HTTPURLResponse> &response, const Error &error) {
            // The file is read before the lock is taken, so slow file access does not hold up
            // count(), which the waiting loop polls.
            QByteArray body;
            QFile file(location.toLocalFile());
            // An empty location, as a failed transfer gives, is no local file and leaves the body
            // empty.
            if (location.isLocalFile() && file.open(QIODevice::ReadOnly))
                body = file.readAll();
            std::lock_guard lock(_mutex);
            _answers.append({location, body, response, error});
        };
    }
    int count() const
    {
        // The mutex is not recursive. This is why first() lets its wait call count() before it
        // takes the lock itself.
        std::lock_guard lock(_mutex);
        return static_cast<int>(_answers.size());
    }
    Answer first() const
    {
        // A timeout is recorded as a failure, but the function still returns: an ASSERT macro
        // cannot be used where a value is returned. The caller then gets a default Answer.
        EXPECT_TRUE(runMainLoopUntil([this] { return count() > 0; }, 10000)) << "no answer";
        std::lock_guard lock(_mutex);
        return _answers.isEmpty() ? Answer() : _answers.first();
    }

private:
    mutable std::mutex _mutex;
    QList<Answer> _answers;
};

// Fills in status, body and headers only. Callers that need a delay or a broken connection set
// those fields on the returned route before they register it.
LocalHttpServer::Route routeWithHeaders(int status, const QByteArray &body, QList<std::pair<QByteArray, QByteArray>> headers = {})
{
    LocalHttpServer::Route route;
    route.status = status;
    route.body = body;
    route.headers = std::move(headers);
    return route;
}

enum class URLSessionKind { Platform, Fallback };

// The download paths run once over each session behind the kit's session interface.
class URLSessionInterfaceTest : public ::testing::TestWithParam<URLSessionKind>
{
protected:
    // Both branches store into the same interface pointer, so the test bodies hold no case
    // distinction and a difference in behaviour shows up as one parameter failing.
    void SetUp() override
    {
        if (GetParam() == URLSessionKind::Platform)
            session = HVPlatformURLSession::sessionWithConfiguration(HVPlatformURLSessionConfiguration::defaultSessionConfiguration());
        else
            session = NSURLSession_impl::sessionWithConfiguration(NSURLSessionConfiguration_impl::defaultSessionConfiguration());
    }

    Answer load(const URLRequest &request)
    {
        Answers answers;
        // A task does nothing for the test until it is resumed; the handler is handed over before
        // that, so no answer can be missed.
        session->downloadTaskWithRequest(request, answers.handler())->resume();
        const Answer answer = answers.first();
        // The loop runs on a little after the first answer so that a second call of the handler
        // would be counted by the check below.
        runMainLoopFor(50);
        EXPECT_EQ(answers.count(), 1);
        return answer;
    }

    // Declared before the session, hence destroyed after it: the server is still there while the
    // session is released.
    LocalHttpServer server;
    NSURLSession_envPtr session;
};

} // namespace

// The last argument turns the parameter into the end of the test name, so a failure reads
// ".../Platform" or ".../Fallback" instead of a bare index.
INSTANTIATE_TEST_SUITE_P(Sessions, URLSessionInterfaceTest,
                         ::testing::Values(URLSessionKind::Platform, URLSessionKind::Fallback),
                         [](const auto &info) { return info.param == URLSessionKind::Platform ? "Platform" : "Fallback"; });

// Separates transport from status: a 404 page arrives with a null error, a response and a readable
// body, just like the 200 tile.
TEST_P(URLSessionInterfaceTest, AnswersArriveAsFilesThatGoAfterTheHandler)
{
    server.setRoute("/tile", routeWithHeaders(200, "PNG tile", {{"Content-Type", "image/png"}}));
    server.setRoute("/gone", routeWithHeaders(404, "<title>404 Not Found</title>", {{"Content-Type", "text/html"}}));

    const Answer tile = load(URLRequest(QUrl(server.address("/tile"))));
    ASSERT_TRUE(tile.error.isNull()) << tile.error.description().toStdString();
    ASSERT_TRUE(tile.location.isLocalFile());
    EXPECT_EQ(tile.body, "PNG tile");
    ASSERT_TRUE(tile.response);
    EXPECT_EQ(tile.response->statusCode, 200);
    EXPECT_EQ(tile.response->contentType(), "image/png");
    // The file is removed at some point after the handler returns, so its disappearance is waited
    // for and not expected at once.
    EXPECT_TRUE(runMainLoopUntil([&] { return !QFile::exists(tile.location.toLocalFile()); }));

    const Answer gone = load(URLRequest(QUrl(server.address("/gone"))));
    EXPECT_TRUE(gone.error.isNull()) << "a status is an answer";
    ASSERT_TRUE(gone.response);
    EXPECT_EQ(gone.response->statusCode, 404);
    EXPECT_EQ(gone.body, "<title>404 Not Found</title>");

    URLRequest post(QUrl(server.address("/tile")));
    post.HTTPMethod = "POST";
    post.HTTPBody = "q=Ab";
    post.setValueForHTTPHeaderField("application/x-www-form-urlencoded", "Content-Type");
    EXPECT_TRUE(load(post).error.isNull());
    // The raw bytes show what went over the wire: the request line comes first, and the body
    // follows the empty line after the headers with nothing behind it.
    const QByteArray raw = server.rawRequests().last();
    EXPECT_TRUE(raw.startsWith("POST /tile HTTP/1.1\r\n")) << raw.toStdString();
    EXPECT_TRUE(raw.endsWith("\r\n\r\nq=Ab")) << raw.toStdString();
}

// Covers a transfer that runs out of time and one that breaks off midway; in both the location has
// to stay empty.
TEST_P(URLSessionInterfaceTest, FailedTransfersAreErrorsWithoutFile)
{
    LocalHttpServer::Route slow = routeWithHeaders(200, "late");
    // The server waits 1500 ms while the request below is given 0.2 seconds, so the time limit is
    // reached long before the answer.
    slow.delayMs = 1500;
    server.setRoute("/slow", slow);
    LocalHttpServer::Route broken = routeWithHeaders(200, QByteArray(10000, 'x'));
    // The connection is reset after 100 of 10000 bytes. Status and headers can have arrived by
    // then, yet the partial body must not be handed out as a file.
    broken.resetAfterBodyBytes = 100;
    server.setRoute("/broken", broken);

    const Answer late = load(URLRequest(QUrl(server.address("/slow")), 0.2));
    EXPECT_EQ(late.error.code(), URLError::TimedOut);
    EXPECT_TRUE(late.location.isEmpty());

    const Answer lost = load(URLRequest(QUrl(server.address("/broken"))));
    EXPECT_EQ(lost.error.code(), URLError::NetworkConnectionLost);
    EXPECT_TRUE(lost.location.isEmpty());
}

// Uses one route that would succeed and one that would fail, since each outcome could reach the
// handler by its own path.
TEST(NSURLSessionTask_impl, CancelledTasksNeverCallTheirHandler)
{
    LocalHttpServer server;
    LocalHttpServer::Route slowPage = routeWithHeaders(200, "page");
    slowPage.delayMs = 300;
    server.setRoute("/page", slowPage);
    LocalHttpServer::Route slowFailure = routeWithHeaders(200, QByteArray(1000, 'x'));
    slowFailure.delayMs = 300;
    slowFailure.resetAfterBodyBytes = 10;
    server.setRoute("/broken", slowFailure);

    for (const QString path : {"/page", "/broken"}) {
        SCOPED_TRACE(path.toStdString());
        Answers answers;
        auto task = NSURLSessionTask_impl::downloadTaskWithRequest(URLRequest(QUrl(server.address(path))),
                                                                   answers.handler());
        task->resume();
        EXPECT_TRUE(task->isRunning());
        task->cancel();
        const qsizetype before = server.requests().size();
        // Waits until the server has seen the request, so the cancelled transfer really was under
        // way. The request may be recorded before or after the count above is taken, and either
        // condition covers one of these orders.
        ASSERT_TRUE(runMainLoopUntil([&] { return server.requests().size() > before || server.requests().contains(path); }));
        // Longer than the 300 ms delay of both routes, so an answer that slipped through would
        // have been counted.
        runMainLoopFor(700);
        EXPECT_EQ(answers.count(), 0);
        EXPECT_TRUE(task->isCanceled());
        EXPECT_FALSE(task->isFinished());
    }
}

// Checks name, folder and permissions of a real download, then occupies the name of a second one
// to see that the existing file is not overwritten.
TEST(NSURLSessionTask_impl, DownloadFilesArePrivateAndNeverWrittenThrough)
{
    LocalHttpServer server;
    server.setRoute("/tile", routeWithHeaders(200, "tile"));

    // The file of a real download: the name pattern, in the process's private folder.
    QString seenPath;
    QFile::Permissions folderPermissions;
    Answers answers;
    auto handler = answers.handler();
    auto task = NSURLSessionTask_impl::downloadTaskWithRequest(
        URLRequest(QUrl(server.address("/tile"))),
        [&, handler](const QUrl &location, const std::shared_ptr<const HTTPURLResponse> &response, const Error &error) {
            // Path and folder permissions are taken before the call is passed on to the collector,
            // while the file still exists.
            seenPath = location.toLocalFile();
            folderPermissions = QFileInfo(QFileInfo(seenPath).path()).permissions();
            handler(location, response, error);
        });
    task->resume();
    const Answer answer = answers.first();
    ASSERT_TRUE(answer.error.isNull()) << answer.error.description().toStdString();
    EXPECT_EQ(answer.body, "tile");
    EXPECT_TRUE(task->isFinished());
    EXPECT_TRUE(QRegularExpression("^HVNetworkDownload_[a-z0-9]+\\.tmp$").match(QFileInfo(seenPath).fileName()).hasMatch())
        << seenPath.toStdString();
    EXPECT_EQ(QFileInfo(seenPath).path(), platform::Folders::temporary());
    EXPECT_NE(QFileInfo(seenPath).path(), QDir::tempPath()) << "never the shared temporary folder";
    // Masks out the owner's bits: none of the group or other permissions may be set on the folder.
    EXPECT_EQ(folderPermissions & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
                                   | QFile::WriteOther | QFile::ExeOther),
              QFile::Permissions());
    EXPECT_TRUE(runMainLoopUntil([&] { return !QFile::exists(seenPath); }));

    // A file already at the name is left as it is, and the handler hears of the failed write.
    auto response = std::make_shared<HTTPURLResponse>();
    response->statusCode = 200;
    // The file name is derived from the address of the response object. Because the test creates
    // that object itself, it can work out the name in advance and put a file there.
    const QString planted = QDir(NSURLSessionTask_impl::downloadFolder())
                                .filePath(QStringLiteral("HVNetworkDownload_%1.tmp")
                                              .arg(Crypto::stringForHash(QString::asprintf("%p", static_cast<const void *>(response.get())))));
    QFile plant(planted);
    ASSERT_TRUE(plant.open(QIODevice::WriteOnly));
    plant.write("planted");
    plant.close();
    Answers direct;
    auto finalizing = NSURLSessionTask_impl::downloadTaskWithRequest(URLRequest(QUrl(server.address("/tile"))),
                                                                     direct.handler());
    // Called directly, without resume(), so that the response is the very object whose address
    // went into the planted name.
    finalizing->finalizeWithData("downloaded", response);
    const Answer refused = direct.first();
    EXPECT_FALSE(refused.error.isNull());
    EXPECT_EQ(refused.location.toLocalFile(), planted);
    // Gives a removal that follows the handler time to happen before the planted file is read
    // back.
    runMainLoopFor(100);
    ASSERT_TRUE(plant.open(QIODevice::ReadOnly));
    EXPECT_EQ(plant.readAll(), "planted");
    plant.close();
    QFile::remove(planted);
}

TEST(NSURLSessionTask_impl, OperationQueueRunsAtMostTwelveAnswersAtOnce)
{
    const auto &queue = NSURLSessionTask_impl::operationQueue();
    EXPECT_EQ(queue->name(), "NSURLSessionTask_impl Queue");
    EXPECT_EQ(queue->maxConcurrentOperationCount(), 12);

    std::mutex mutex;
    int running = 0;
    int highest = 0;
    int done = 0;
    // Forty operations against a limit of twelve need at least four rounds, so the limit is really
    // put under pressure.
    for (int i = 0; i < 40; ++i) {
        queue->addOperation([&] {
            {
                std::lock_guard lock(mutex);
                // Counting up and recording the maximum share one lock. It is released before the
                // sleep; otherwise the operations would run one after another and the maximum
                // would stay at 1.
                highest = std::max(highest, ++running);
            }
            QThread::msleep(20);
            std::lock_guard lock(mutex);
            --running;
            ++done;
        });
    }
    ASSERT_TRUE(runMainLoopUntil([&] {
        std::lock_guard lock(mutex);
        return done == 40;
    }));
    EXPECT_LE(highest, 12);
    // Without this lower bound a queue that runs its operations one by one would pass too.
    EXPECT_GT(highest, 1);
}

TEST(NSURLSessionConfiguration_impl, DefaultsAndIndependentCopies)
{
    auto configuration = NSURLSessionConfiguration_impl::defaultSessionConfiguration();
    EXPECT_EQ(configuration->requestCachePolicy(), 0u);
    EXPECT_EQ(configuration->timeoutIntervalForRequest(), 60.0);
    EXPECT_TRUE(configuration->allowsCellularAccess());
    EXPECT_FALSE(configuration->HTTPShouldUsePipelining());
    EXPECT_TRUE(configuration->HTTPShouldSetCookies());
    EXPECT_EQ(configuration->HTTPCookieAcceptPolicy(), 0u);

    // The three values 15, 30 and 99 tell apart the original, its copy and a change made after the
    // session was created.
    configuration->setTimeoutIntervalForRequest(15);
    auto copy = configuration->copy();
    copy->setTimeoutIntervalForRequest(30);
    copy->setHTTPShouldUsePipelining(true);
    copy->setRequestCachePolicy(1);
    EXPECT_EQ(configuration->timeoutIntervalForRequest(), 15.0);
    EXPECT_FALSE(configuration->HTTPShouldUsePipelining());
    EXPECT_EQ(configuration->requestCachePolicy(), 0u);
    EXPECT_EQ(copy->timeoutIntervalForRequest(), 30.0);

    // A session keeps its own copy.
    auto session = NSURLSession_impl::sessionWithConfiguration(configuration);
    configuration->setTimeoutIntervalForRequest(99);
    EXPECT_EQ(session->configuration()->timeoutIntervalForRequest(), 15.0);
}

// The default is stored process-wide, so the key is removed again at the end; left in place it
// would steer later tests to the fallback.
TEST(NSURLSession_env, SettingSelectsTheFallback)
{
    auto &defaults = platform::UserDefaults::standard();
    EXPECT_TRUE(NSURLSession_env::platformSessionAvailable());
    defaults.setBool(true, NSURLSession_env::UseFallbackDefaultsKey);
    EXPECT_FALSE(NSURLSession_env::platformSessionAvailable());
    defaults.removeObjectForKey(NSURLSession_env::UseFallbackDefaultsKey);
    EXPECT_TRUE(NSURLSession_env::platformSessionAvailable());
}
