/*
 * Drives URLSession against a local HTTP server and checks what goes over the wire, what a
 * completion receives and which files stay on disk. A test sets routes on the server, makes a task
 * from the session and starts it with resume; the result lands in a Completions object, for which
 * the test waits by running the main loop. The fixture supplies server, session and folder. The
 * application proxy is shared by the whole process, so the tests that set it put it back before
 * they end.
 */
#include "Platform/Compress/Compression.h"
#include "Platform/Net/PlaceholderAddress.h"
#include "Platform/Net/URLErrorTable.h"
#include "Platform/Net/URLSession.h"
#include "Platform/Net/URLSessionTask.h"

#include "ClosedPort.h"
#include "LocalHttpServer.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QNetworkProxy>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <mutex>
#include <random>

using moraveltest::runMainLoopFor;
using moraveltest::runMainLoopUntil;
using platform::Error;
using platform::HTTPURLResponse;
using platform::URLRequest;
using platform::URLSession;
using platform::URLSessionConfiguration;
using platform::URLSessionTask;
namespace URLError = platform::URLError;

namespace {

// What a completion was called with; the body file is read inside the completion, as its
// file is gone afterwards.
struct Outcome
{
    // Where the download's file lay when the completion ran; a data task leaves it empty.
    QString location;
    QByteArray body;
    std::shared_ptr<const HTTPURLResponse> response;
    Error error;
};

// Collects the completions of tasks; they arrive on the session's callback queue.
class Completions
{
public:
    // The returned closure holds a bare pointer to this object, so the object has to outlive every
    // callback that may still come. The same goes for data().
    URLSession::DownloadCompletion download()
    {
        return [this](const QString &location, const std::shared_ptr<const HTTPURLResponse> &response,
                      const Error &error) {
            QByteArray body;
            QFile file(location);
            // A failed transfer hands over an empty location, and then the body stays empty as
            // well.
            if (!location.isEmpty() && file.open(QIODevice::ReadOnly))
                body = file.readAll();
            add({location, body, response, error});
        };
    }
    URLSession::DataCompletion data()
    {
        return [this](const QByteArray &body, const std::shared_ptr<const HTTPURLResponse> &response,
                      const Error &error) { add({QString(), body, response, error}); };
    }

    int count() const
    {
        // The waiting test polls this from the main loop while add() may run on the callback
        // queue, so both sides take the mutex.
        std::lock_guard lock(_mutex);
        return static_cast<int>(_outcomes.size());
    }
    // Waits for the first completion and answers it.
    Outcome first(int timeoutMs = 10000) const
    {
        // The wait runs without the lock: count() takes it for itself, and std::mutex cannot be
        // locked twice by one thread. Holding it here would also keep add() from ever storing the
        // outcome.
        EXPECT_TRUE(runMainLoopUntil([this] { return count() > 0; }, timeoutMs)) << "no completion";
        std::lock_guard lock(_mutex);
        // The list is still empty after a wait that ran out, and first() on an empty QList is not
        // allowed, so a default Outcome stands in.
        return _outcomes.isEmpty() ? Outcome() : _outcomes.first();
    }

private:
    void add(const Outcome &outcome)
    {
        std::lock_guard lock(_mutex);
        _outcomes.append(outcome);
    }

    mutable std::mutex _mutex;
    QList<Outcome> _outcomes;
};

// GoogleTest builds a new fixture object for each test, so routes, recorded requests, files and
// the session's cookies do not carry over from one test to the next.
class URLSessionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        URLSessionConfiguration configuration;
        // The session writes into a subfolder of its own. What is found there comes from the
        // session, and the folder above it stays free for targets whose neighbours a test wants to
        // list.
        configuration.temporaryDirectory = folder.filePath("tmp");
        QDir().mkpath(configuration.temporaryDirectory);
        session = URLSession::create(configuration);
    }

    // Runs one download from start to end and answers its outcome. The Completions object is
    // local, so this relies on the task calling back exactly once, before the function returns.
    Outcome download(const URLRequest &request, const QString &target = {})
    {
        Completions completions;
        auto task = session->downloadTask(request, target, completions.download());
        task->resume();
        const Outcome outcome = completions.first();
        // The state has to be Completed by the time the completion has been called, not at some
        // later moment.
        EXPECT_EQ(task->state(), URLSessionTask::State::Completed);
        return outcome;
    }
    Outcome download(const QString &address, const QString &target = {})
    {
        return download(URLRequest(QUrl(address)), target);
    }

    QStringList leftInTemporaryFolder() const
    {
        // Hidden files are listed too, or a partial file whose name starts with a dot would go
        // unnoticed.
        return QDir(folder.filePath("tmp")).entryList(QDir::Files | QDir::Hidden);
    }

    // Members are destroyed in reverse order: the fixture lets go of the session first, then of
    // the server it talks to, and last of the folder it writes in.
    QTemporaryDir folder;
    LocalHttpServer server;
    std::shared_ptr<URLSession> session;
};

LocalHttpServer::Route route(int status, const QByteArray &body = {},
                             QList<std::pair<QByteArray, QByteArray>> headers = {})
{
    LocalHttpServer::Route route;
    route.status = status;
    route.body = body;
    route.headers = std::move(headers);
    return route;
}

} // namespace

TEST_F(URLSessionTest, RequestsReachTheServerByteForByte)
{
    server.setRoute("/form", route(200, "thanks"));
    URLRequest post(QUrl(server.address("/form?x=1")));
    post.HTTPMethod = "POST";
    post.HTTPBody = "a=1&b=two+words";
    post.setValueForHTTPHeaderField("application/x-www-form-urlencoded", "Content-Type");
    post.setValueForHTTPHeaderField("Moravel/1.0 (test)", "User-Agent");

    Completions completions;
    // The pointer to the task is dropped as soon as resume returns. The completion is expected all
    // the same, so a running task must not depend on its caller to stay alive.
    session->dataTask(post, completions.data())->resume();
    const Outcome answer = completions.first();
    ASSERT_TRUE(answer.error.isNull()) << answer.error.description().toStdString();
    EXPECT_EQ(answer.body, "thanks");

    ASSERT_EQ(server.rawRequests().size(), 1);
    const QByteArray raw = server.rawRequests().first();
    EXPECT_TRUE(raw.startsWith("POST /form?x=1 HTTP/1.1\r\n")) << raw.toStdString();
    EXPECT_TRUE(raw.contains("\r\nContent-Type: application/x-www-form-urlencoded\r\n")) << raw.toStdString();
    EXPECT_TRUE(raw.contains("\r\nUser-Agent: Moravel/1.0 (test)\r\n")) << raw.toStdString();
    // "a=1&b=two+words" is 15 bytes long. The test sets no length itself, so the header has to
    // come from the session, and the body must not be encoded again.
    EXPECT_TRUE(raw.contains("\r\nContent-Length: 15\r\n")) << raw.toStdString();
    EXPECT_TRUE(raw.endsWith("\r\n\r\na=1&b=two+words")) << raw.toStdString();
    EXPECT_FALSE(raw.contains("Referer")) << "no referrer was set";

    URLRequest get(QUrl(server.address("/form")));
    get.setValueForHTTPHeaderField("https://example.org/start", "Referer");
    EXPECT_TRUE(download(get).error.isNull());
    ASSERT_EQ(server.rawRequests().size(), 2);
    const QByteArray rawGet = server.rawRequests().at(1);
    EXPECT_TRUE(rawGet.startsWith("GET /form HTTP/1.1\r\n")) << rawGet.toStdString();
    EXPECT_TRUE(rawGet.contains("\r\nReferer: https://example.org/start\r\n")) << rawGet.toStdString();
    // The empty line that closes the headers is the last thing sent.
    EXPECT_TRUE(rawGet.endsWith("\r\n\r\n")) << "a GET has no body";
}

TEST_F(URLSessionTest, HttpStatusesAreAnswersWithTheirBodies)
{
    struct Case
    {
        int status;
        QByteArray body;
        QString reason;
    };
    // Statuses such as 404 and 503 are no errors here: the error stays null and the caller gets
    // status, headers and body, just as for 200.
    const QList<Case> cases{{200, "tile", "OK"},
                            {204, "", "No Content"},
                            {400, "bad bounding box", "Bad Request"},
                            {404, "missing", "Not Found"},
                            {503, "busy", "Service Unavailable"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.status);
        const QString path = QStringLiteral("/status%1").arg(c.status);
        server.setRoute(path, route(c.status, c.body, {{"Content-Type", "text/plain"}, {"X-Tile", "7"}}));
        const Outcome outcome = download(server.address(path));
        EXPECT_TRUE(outcome.error.isNull()) << outcome.error.description().toStdString();
        ASSERT_TRUE(outcome.response);
        EXPECT_EQ(outcome.response->statusCode, c.status);
        EXPECT_EQ(outcome.response->reasonPhrase, c.reason);
        EXPECT_EQ(outcome.response->contentType(), "text/plain");
        // The header was sent as X-Tile; the look-up ignores case, as HTTP header names do.
        EXPECT_EQ(outcome.response->valueForHTTPHeaderField("x-tile"), "7");
        EXPECT_EQ(outcome.response->url, QUrl(server.address(path)));
        EXPECT_EQ(outcome.body, c.body);
        // Holds for 204 as well: an empty body still yields a file.
        EXPECT_FALSE(outcome.location.isEmpty());
        // The outcome is stored inside the completion, so the waiting test can get here before the
        // completion has returned and the file is removed. That is why this polls instead of
        // checking once.
        EXPECT_TRUE(runMainLoopUntil([&] { return !QFile::exists(outcome.location); }))
            << "the body file goes once the completion has returned";
    }
}

TEST_F(URLSessionTest, TimeOutEndsTheTaskOnceWithTimedOut)
{
    LocalHttpServer::Route slow = route(200, "late");
    slow.delayMs = 1500;
    server.setRoute("/slow", slow);

    Completions completions;
    // The time-out is in seconds: 0.2 s runs out long before the server answers after 1500 ms.
    URLRequest request(QUrl(server.address("/slow")), 0.2);
    session->downloadTask(request, completions.download())->resume();
    const Outcome outcome = completions.first();
    EXPECT_EQ(outcome.error.domain(), Error::UrlDomain);
    EXPECT_EQ(outcome.error.code(), URLError::TimedOut);
    EXPECT_EQ(outcome.error.userInfo().value(platform::URLErrorTable::FailingURLStringKey).toString(),
              server.address("/slow"));
    // Waits beyond the moment at which the server sends its answer. With 0.2 s already gone, 1800
    // ms more reach about 2 s, so a second callback at 1.5 s would be counted.
    runMainLoopFor(1800);
    EXPECT_EQ(completions.count(), 1) << "the late answer calls nobody";
    EXPECT_TRUE(leftInTemporaryFolder().isEmpty()) << leftInTemporaryFolder().join(", ").toStdString();
}

TEST_F(URLSessionTest, RedirectsAreFollowedToTheFinalAddress)
{
    LocalHttpServer::Route moved;
    moved.status = 301;
    moved.redirectTo = server.address("/new");
    server.setRoute("/old", moved);
    server.setRoute("/new", route(200, "here"));

    const Outcome outcome = download(server.address("/old"));
    ASSERT_TRUE(outcome.error.isNull()) << outcome.error.description().toStdString();
    ASSERT_TRUE(outcome.response);
    // The response carries the address that answered in the end, not the one asked for.
    EXPECT_EQ(outcome.response->url, QUrl(server.address("/new")));
    EXPECT_EQ(outcome.response->statusCode, 200);
    EXPECT_EQ(outcome.body, "here");
    // Qt at times sends a request of the chain a second time on a fresh connection, so only the
    // order is certain: the old address first, the new one after it, and nothing else.
    const QList<QString> requests = server.requests();
    ASSERT_GE(requests.size(), 2);
    EXPECT_EQ(requests.first(), "/old");
    // For /old, /old, /new the counts 2 + 1 equal the size 3; a request for another path would
    // make the sum fall short.
    EXPECT_EQ(requests.count("/old") + requests.count("/new"), requests.size());
    EXPECT_GT(requests.lastIndexOf("/new"), requests.indexOf("/old"));
}

TEST_F(URLSessionTest, TlsNeedsATrustedAuthorityAndNeverFallsToPlainHttp)
{
    LocalHttpServer secure(LocalHttpServer::Security::Tls);
    secure.setRoute("/secret", route(200, "sealed"));
    LocalHttpServer::Route downgrade;
    // This route leads from the TLS server to the plain one, whose request list shows at the end
    // whether the redirect was followed.
    downgrade.redirectTo = server.address("/open");
    secure.setRoute("/downgrade", downgrade);
    server.setRoute("/open", route(200, "open"));

    // Without the test's authority the certificate is not trusted, and nothing lets it pass.
    const Outcome untrusted = download(secure.address("/secret"));
    // The handshake fails before a request can be sent, which is why there is no response and the
    // TLS server has recorded nothing.
    EXPECT_EQ(untrusted.error.code(), URLError::SecureConnectionFailed);
    EXPECT_FALSE(untrusted.response);
    EXPECT_TRUE(secure.requests().isEmpty());

    URLSessionConfiguration configuration;
    configuration.additionalCACertificates = {secure.caCertificate()};
    configuration.temporaryDirectory = folder.filePath("tmp");
    // The extra authority is part of the configuration handed to create, so the fixture's session
    // is replaced by a new one. download() uses whatever session is set at the time.
    session = URLSession::create(configuration);
    const Outcome trusted = download(secure.address("/secret"));
    ASSERT_TRUE(trusted.error.isNull()) << trusted.error.description().toStdString();
    EXPECT_EQ(trusted.body, "sealed");

    const Outcome refused = download(secure.address("/downgrade"));
    // A redirect from https to plain http ends with the same code as the failed handshake above.
    EXPECT_EQ(refused.error.code(), URLError::SecureConnectionFailed);
    EXPECT_TRUE(refused.location.isEmpty());
    EXPECT_TRUE(server.requests().isEmpty()) << "the plain address is never asked";
}

TEST_F(URLSessionTest, BrokenConnectionsAreErrorsAndLeaveNoFile)
{
    LocalHttpServer::Route broken = route(200, QByteArray(100000, 'x'));
    // 100000 bytes are announced, but the connection is reset after 1000, so the transfer fails
    // with part of the body already received.
    broken.resetAfterBodyBytes = 1000;
    server.setRoute("/broken", broken);

    const Outcome lost = download(server.address("/broken"));
    EXPECT_EQ(lost.error.code(), URLError::NetworkConnectionLost) << lost.error.description().toStdString();
    EXPECT_TRUE(lost.location.isEmpty());
    EXPECT_TRUE(leftInTemporaryFolder().isEmpty()) << leftInTemporaryFolder().join(", ").toStdString();

    // A server that dies mid-body has its system close the connection in order: the end of
    // the stream comes before the announced length.
    LocalHttpServer::Route cut = route(200, QByteArray(100000, 'x'));
    cut.closeAfterBodyBytes = 1000;
    server.setRoute("/cut", cut);
    // Both kinds of task have to notice the missing 99000 bytes: one writes to a file, the other
    // collects in memory, and neither may hand over the part that came.
    for (const bool toFile : {true, false}) {
        Completions completions;
        auto task = toFile ? session->downloadTask(URLRequest(QUrl(server.address("/cut"))), completions.download())
                           : session->dataTask(URLRequest(QUrl(server.address("/cut"))), completions.data());
        task->resume();
        const Outcome cutShort = completions.first();
        EXPECT_EQ(cutShort.error.code(), URLError::NetworkConnectionLost) << toFile;
        EXPECT_TRUE(cutShort.location.isEmpty());
        EXPECT_TRUE(cutShort.body.isEmpty()) << cutShort.body.size();
    }
    EXPECT_TRUE(leftInTemporaryFolder().isEmpty()) << leftInTemporaryFolder().join(", ").toStdString();
    // A coded body's announced length is the coded one; a body that does not compress decodes
    // to fewer bytes than that and is whole all the same.
    QByteArray text(20000, '\0');
    // The fixed seed yields the same noise in every run. The ASSERT below makes sure that the
    // coded form really is the longer one, as the case would prove nothing otherwise.
    std::mt19937 noise(7);
    for (char &byte : text)
        byte = static_cast<char>(noise());
    ASSERT_GT(platform::Compression::gzip(text).size(), text.size());
    server.setRoute("/coded", route(200, platform::Compression::gzip(text), {{"Content-Encoding", "gzip"}}));
    Completions coded;
    session->dataTask(URLRequest(QUrl(server.address("/coded"))), coded.data())->resume();
    const Outcome whole = coded.first();
    EXPECT_TRUE(whole.error.isNull()) << whole.error.description().toStdString();
    // Accepts a body that arrives decoded as well as one still in gzip form; what counts is that
    // nothing is missing.
    EXPECT_TRUE(whole.body == text || platform::Compression::gunzip(whole.body) == text);

    // Nothing listens on this port, so the connection is refused, which has to be told apart from
    // one that is lost midway.
    const Outcome refused = download(QStringLiteral("http://127.0.0.1:%1/x").arg(moraveltest::closedPort()));
    EXPECT_EQ(refused.error.code(), URLError::CannotConnectToHost);
}

TEST_F(URLSessionTest, CancelEndsTheTaskOnceWithCancelled)
{
    server.setSilent("/never");
    Completions completions;
    auto task = session->downloadTask(URLRequest(QUrl(server.address("/never"))), completions.download());
    task->resume();
    // Cancelling waits until the server has seen the request, so that it hits a transfer under way
    // and not one that has yet to start.
    ASSERT_TRUE(runMainLoopUntil([&] { return server.requests().size() == 1; }));
    task->cancel();
    const Outcome outcome = completions.first();
    EXPECT_EQ(outcome.error.code(), URLError::Cancelled);
    // Cancelling a task that has ended must not call the completion again.
    task->cancel();
    runMainLoopFor(200);
    EXPECT_EQ(completions.count(), 1);
    EXPECT_TRUE(leftInTemporaryFolder().isEmpty()) << leftInTemporaryFolder().join(", ").toStdString();

    // Cancelled before it ever ran: the same single answer, and nothing is sent.
    Completions early;
    auto unstarted = session->dataTask(URLRequest(QUrl(server.address("/never"))), early.data());
    unstarted->cancel();
    // resume after cancel must not bring the task back to life; the server's count below stays at
    // the one request of the first part.
    unstarted->resume();
    EXPECT_EQ(early.first().error.code(), URLError::Cancelled);
    runMainLoopFor(200);
    EXPECT_EQ(early.count(), 1);
    EXPECT_EQ(server.requests().size(), 1);
}

TEST_F(URLSessionTest, DownloadsReplaceTheirTargetOnlyWhenWhole)
{
    const QString target = folder.filePath("tile.png");
    // A target that cannot be opened reads as empty, so a lost file also fails the comparison with
    // "old".
    const auto contents = [&] {
        QFile file(target);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    // Lists files only, so the session's tmp folder does not show up and the target has to be the
    // sole entry.
    const auto siblings = [&] { return QDir(folder.path()).entryList(QDir::Files | QDir::Hidden); };
    QFile old(target);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();

    LocalHttpServer::Route broken = route(200, QByteArray(50000, 'b'));
    // The break comes after 20000 of 50000 bytes, when there is a partial body that could have
    // damaged the old file.
    broken.resetAfterBodyBytes = 20000;
    server.setRoute("/broken", broken);
    EXPECT_EQ(download(server.address("/broken"), target).error.code(), URLError::NetworkConnectionLost);
    EXPECT_EQ(contents(), "old");
    EXPECT_EQ(siblings(), QStringList{"tile.png"}) << "no partial file beside the target";

    server.setRoute("/missing", route(404, "<html>not here</html>"));
    const Outcome missing = download(server.address("/missing"), target);
    EXPECT_TRUE(missing.error.isNull());
    EXPECT_EQ(missing.response->statusCode, 404);
    // With a target, an error status yields no file at all, unlike a download without one, where
    // the body of a 404 is handed over in a file of its own.
    EXPECT_TRUE(missing.location.isEmpty());
    EXPECT_EQ(contents(), "old") << "an error page never replaces the file";
    EXPECT_EQ(siblings(), QStringList{"tile.png"});

    // A large body streams to disk and replaces the old file whole.
    QByteArray large(8 * 1024 * 1024, '\0');
    // The values run 0, 7, 14 and so on, and i = 36 gives 252 % 251 = 1. The pattern repeats every
    // 251 bytes, which is out of step with buffers sized in powers of two, so a dropped or swapped
    // buffer changes the contents.
    for (qsizetype i = 0; i < large.size(); ++i)
        large[i] = static_cast<char>(i * 7 % 251);
    server.setRoute("/large", route(200, large));
    const Outcome whole = download(server.address("/large"), target);
    ASSERT_TRUE(whole.error.isNull()) << whole.error.description().toStdString();
    EXPECT_EQ(whole.location, target);
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing two arrays of 8 MiB each.
    EXPECT_TRUE(contents() == large);
    EXPECT_EQ(siblings(), QStringList{"tile.png"});

    // A target in a folder that does not exist cannot be written.
    EXPECT_EQ(download(server.address("/large"), folder.filePath("none/tile.png")).error.code(),
              URLError::CannotCreateFile);
}

TEST_F(URLSessionTest, OnlyWebAddressesAreLoaded)
{
    // The file exists and has contents, so the empty body below shows that it was not read, not
    // merely that there was nothing to read.
    QFile local(folder.filePath("secret.txt"));
    ASSERT_TRUE(local.open(QIODevice::WriteOnly));
    local.write("private");
    local.close();
    // The last entry is a default QUrl: an empty address is refused with the same code as a
    // foreign scheme.
    for (const QUrl &url : {QUrl::fromLocalFile(local.fileName()), QUrl("qrc:/anything"), QUrl("data:,hello"), QUrl()}) {
        SCOPED_TRACE(url.toString().toStdString());
        const Outcome outcome = download(URLRequest(url));
        EXPECT_EQ(outcome.error.code(), URLError::UnsupportedURL);
        EXPECT_TRUE(outcome.body.isEmpty());
    }
}

TEST_F(URLSessionTest, PlaceholderHostsAreNeverAsked)
{
    // The local server plays the proxy of every request: what it does not see did not leave.
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), server.port()));
    // The second address has mixed case, a closing dot and another scheme, none of which may get
    // it past the check.
    for (const char *address : {"http://maker.example/check?v=1", "https://WWW.Maker.Example./help"}) {
        SCOPED_TRACE(address);
        const Outcome outcome = download(QString::fromLatin1(address));
        EXPECT_EQ(outcome.error.code(), URLError::CannotFindHost);
        EXPECT_EQ(outcome.error.localizedDescription(), QStringLiteral("The address is not configured."));
        EXPECT_FALSE(outcome.response);
    }
    EXPECT_TRUE(server.requests().isEmpty());
    // Any other host goes out as usual, here to the proxy.
    download(QStringLiteral("http://maker.test/check"));
    // The proxy is put back before the ASSERT, since a failing ASSERT leaves the test at once and
    // the proxy would stay set for the tests after it.
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    ASSERT_EQ(server.requests().size(), 1);
    // A proxy is sent the full address in the request line, not just the path, so the server
    // records it whole.
    EXPECT_EQ(server.requests().first(), QStringLiteral("http://maker.test/check"));
}

// The tests run with this rule: a map or a look-up that a test did not point at a server of
// its own asks nothing of the internet and fails at once.
TEST_F(URLSessionTest, WhileOnlyThisMachineIsReachedOtherHostsAreNeverAsked)
{
    // The rule is only read here, not set. If it were off, the ASSERT ends the test before a
    // request could go out to the hosts below.
    ASSERT_TRUE(URLSession::reachesOnlyThisMachine());
    // Among these are a private network address, an IPv6 literal and a name that merely begins
    // with localhost: being close by or looking local is not enough.
    for (const char *address : {"https://tile.openstreetmap.org/7/68/43.png", "http://192.168.1.10:8080/x",
                                "http://[2001:db8::1]/x", "http://localhost.example.org/x"}) {
        SCOPED_TRACE(address);
        const Outcome outcome = download(QString::fromLatin1(address));
        EXPECT_EQ(outcome.error.code(), URLError::CannotFindHost);
        EXPECT_EQ(outcome.error.localizedDescription(), QStringLiteral("Only this machine is reached."));
        EXPECT_FALSE(outcome.response);
    }

    server.setRoute("/here", route(200, "here"));
    for (const QString &host : {QStringLiteral("127.0.0.1"), QStringLiteral("LOCALHOST."), QStringLiteral("127.0.0.2"),
                                QStringLiteral("::1")}) {
        SCOPED_TRACE(host.toStdString());
        EXPECT_TRUE(URLSession::isThisMachine(host));
    }
    const Outcome outcome = download(QStringLiteral("http://localhost:%1/here").arg(server.port()));
    EXPECT_TRUE(outcome.error.isNull()) << outcome.error.description().toStdString();
    EXPECT_EQ(outcome.body, "here");

    // A proxy on this machine keeps every request here: the test that set it sees them all.
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), server.port()));
    download(QStringLiteral("http://tile.openstreetmap.org/7/68/43.png"));
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    // The same server has already recorded /here, so the test looks for the address in the list
    // instead of expecting it alone.
    EXPECT_TRUE(server.requests().contains(QStringLiteral("http://tile.openstreetmap.org/7/68/43.png")));
}

TEST_F(URLSessionTest, CookiesStayInTheSessionThatGotThem)
{
    server.setRoute("/login", route(200, "in", {{"Set-Cookie", "visit=42; Path=/"}}));
    server.setRoute("/page", route(200, "page"));
    download(server.address("/login"));
    download(server.address("/page"));
    ASSERT_EQ(server.rawRequests().size(), 2);
    // Only the pair visit=42 goes back to the server; the Path attribute stays with the client.
    // Index 1 is the request for /page.
    EXPECT_TRUE(server.rawRequests().at(1).contains("\r\nCookie: visit=42\r\n")) << server.rawRequests().at(1).toStdString();

    URLSessionConfiguration noCookies;
    noCookies.HTTPShouldSetCookies = false;
    // The new session starts without the first one's cookies and, with cookies off, must not pick
    // up the one that /login sets again.
    session = URLSession::create(noCookies);
    download(server.address("/login"));
    download(server.address("/page"));
    // The server keeps the two requests of the first session, so the second session's are at index
    // 2 and 3. The ASSERT guards the at(3) that follows.
    ASSERT_EQ(server.rawRequests().size(), 4);
    EXPECT_FALSE(server.rawRequests().at(3).contains("Cookie:"));
}

TEST(URLSessionTask, PrioritiesFallIntoQtsThreeLevels)
{
    // 0.25 is still low, 0.5 and 0.6 are normal and 0.75 is already high. Where exactly the level
    // changes between these values is left open by the table.
    const QList<std::pair<float, QNetworkRequest::Priority>> cases{
        {0.0f, QNetworkRequest::LowPriority},     {0.25f, QNetworkRequest::LowPriority},
        {0.5f, QNetworkRequest::NormalPriority},  {0.6f, QNetworkRequest::NormalPriority},
        {0.75f, QNetworkRequest::HighPriority},   {1.0f, QNetworkRequest::HighPriority}};
    for (const auto &[priority, level] : cases)
        EXPECT_EQ(URLSessionTask::networkPriority(priority), level) << priority;
}

TEST(URLSession, FetchesFromPythonsHttpServer)
{
    QTemporaryDir root;
    QFile file(root.filePath("route.gpx"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<gpx version=\"1.1\"/>\n");
    file.close();

    // Port 0 lets the system choose a free port. The probe only learns its number and has to close
    // again before python can bind to it.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 port = probe.serverPort();
    probe.close();
    QProcess python;
    python.setWorkingDirectory(root.path());
    python.start("/usr/bin/python3", {"-m", "http.server", "-b", "127.0.0.1", QString::number(port)});
    ASSERT_TRUE(python.waitForStarted());
    const auto listening = [&] {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port);
        return socket.waitForConnected(100);
    };
    // A started process is not yet a listening one, so this tries to connect, up to 100 ms at a
    // time, until python accepts or 30 s have passed.
    ASSERT_TRUE(runMainLoopUntil(listening, 30000)) << "a loaded machine starts python slowly";

    Completions completions;
    auto session = URLSession::create(URLSessionConfiguration());
    session->downloadTask(URLRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/route.gpx").arg(port))),
                          completions.download())
        ->resume();
    const Outcome outcome = completions.first();
    // Python is stopped before the assertions, as a failing ASSERT would leave the test without
    // reaching these lines.
    python.kill();
    python.waitForFinished();
    ASSERT_TRUE(outcome.error.isNull()) << outcome.error.description().toStdString();
    EXPECT_EQ(outcome.response->statusCode, 200);
    EXPECT_EQ(outcome.body, "<gpx version=\"1.1\"/>\n");
}

// A body past the request's bound stops the transfer: on the announced length before the body
// arrives (here the server would break the connection after 2000 bytes), else as it streams in.
TEST_F(URLSessionTest, BodiesPastTheBoundStopWithoutAFile)
{
    LocalHttpServer::Route huge = route(200, QByteArray(1000000, 'h'));
    huge.resetAfterBodyBytes = 2000;
    server.setRoute("/huge", huge);
    const QByteArray chunk(3000, 'c');
    // The body is written in chunked form by hand: bb8 is hexadecimal for 3000 (11 * 256 + 11 * 16
    // + 8), the size of the chunk, and the chunk of size 0 ends the body.
    server.setRoute("/stream", route(200, "bb8\r\n" + chunk + "\r\n0\r\n\r\n",
                                     {{QByteArrayLiteral("Transfer-Encoding"), QByteArrayLiteral("chunked")}}));
    const QString target = folder.filePath("kept.bin");
    for (const char *path : {"/huge", "/stream"}) {
        SCOPED_TRACE(path);
        URLRequest request(QUrl(server.address(QLatin1String(path))));
        request.maximumBodyLength = 1000;
        const Outcome outcome = download(request, target);
        EXPECT_EQ(outcome.error.code(), URLError::DataLengthExceedsMaximum);
        EXPECT_TRUE(outcome.location.isEmpty());
    }
    EXPECT_FALSE(QFileInfo::exists(target));
    // The pattern also finds names that merely start with the target's, such as a partial file
    // with a suffix.
    EXPECT_TRUE(QDir(folder.path()).entryList({"kept.bin*"}, QDir::Files | QDir::Hidden).isEmpty());

    URLRequest unbounded(QUrl(server.address("/stream")));
    // The same route without a bound arrives whole, which shows that the bound stopped it before
    // and not a badly formed body.
    const Outcome whole = download(unbounded, target);
    EXPECT_TRUE(whole.error.isNull());
    EXPECT_EQ(QFileInfo(target).size(), 3000);
}

// A data task keeps its body in memory: past the bound it must stop as well, whether the answer
// announced its length or streams without end, and hand over no bytes.
TEST_F(URLSessionTest, DataBodiesPastTheBoundStopAndKeepNothing)
{
    LocalHttpServer::Route announced = route(200, QByteArray(1000000, 'a'));
    announced.resetAfterBodyBytes = 2000;
    server.setRoute("/announced", announced);
    LocalHttpServer::Route endless = route(200, "0123456789");
    endless.endless = true;
    server.setRoute("/endless", endless);
    for (const char *path : {"/announced", "/endless"}) {
        SCOPED_TRACE(path);
        URLRequest request(QUrl(server.address(QLatin1String(path))));
        // The first route announces 1000000 bytes, ten times the bound; the second has no end, so
        // without the bound its task would never complete.
        request.maximumBodyLength = 100000;
        Completions completions;
        session->dataTask(request, completions.data())->resume();
        const Outcome outcome = completions.first();
        EXPECT_EQ(outcome.error.domain(), Error::UrlDomain);
        EXPECT_EQ(outcome.error.code(), URLError::DataLengthExceedsMaximum);
        // The message has to name the bound that was passed.
        EXPECT_TRUE(outcome.error.description().contains("100000")) << outcome.error.description().toStdString();
        EXPECT_TRUE(outcome.body.isEmpty());
    }
}

// A server that sends a byte every 200 ms never lets the 1 s idle time-out run out; the whole
// request's deadline ends it all the same, as a time-out that says so. The same request without
// a deadline is still running when the other has ended.
TEST_F(URLSessionTest, ADeadlineEndsADripThatTheIdleTimeOutNeverWould)
{
    LocalHttpServer::Route drip = route(200, "drip");
    drip.endless = true;
    drip.dripEveryMs = 200;
    server.setRoute("/drip", drip);

    Completions open;
    URLRequest unbounded(QUrl(server.address("/drip")), 1.0);
    auto openTask = session->dataTask(unbounded, open.data());
    // This task starts first and runs beside both rounds of the loop. Each round lasts about 1.5
    // s, so it has been going for some 3 s when it is checked, three times its idle time-out.
    openTask->resume();

    for (const bool download : {false, true}) {
        SCOPED_TRACE(download ? "download" : "data");
        URLRequest request(QUrl(server.address("/drip")), 1.0);
        // The deadline is longer than the idle time-out of 1 s. Both end with TimedOut, so the
        // check for "whole request" in the description tells which of the two struck.
        request.deadlineInterval = 1.5;
        Completions completions;
        auto task = download ? session->downloadTask(request, completions.download())
                             : session->dataTask(request, completions.data());
        task->resume();
        const Outcome outcome = completions.first();
        EXPECT_EQ(outcome.error.domain(), Error::UrlDomain);
        EXPECT_EQ(outcome.error.code(), URLError::TimedOut);
        EXPECT_TRUE(outcome.error.description().contains("whole request")) << outcome.error.description().toStdString();
        EXPECT_TRUE(outcome.body.isEmpty());
        EXPECT_TRUE(outcome.location.isEmpty());
        EXPECT_EQ(completions.count(), 1);
    }
    EXPECT_EQ(open.count(), 0) << "the drip keeps a request without a deadline going";
    EXPECT_EQ(openTask->state(), URLSessionTask::State::Running);
    // The endless task has to be ended here, and its completion awaited, because its callback
    // points to the local object open.
    openTask->cancel();
    EXPECT_EQ(open.first().error.code(), URLError::Cancelled);
    EXPECT_TRUE(runMainLoopUntil([&] { return leftInTemporaryFolder().isEmpty(); }))
        << leftInTemporaryFolder().join(", ").toStdString();
}
