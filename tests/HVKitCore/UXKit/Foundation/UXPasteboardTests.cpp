/*
 * Checks how UXPasteboard turns a web address into a title and an icon, and the string rules
 * behind that. The network tests run against two local servers: a TLS one that serves icons and
 * pages, and a plain one whose request list must stay empty. For an https address the icon is
 * fetched first and the page second; if the page yields no title, the title is built from the
 * address. Answers arrive on the main loop, while addresses without https are answered within the
 * call. The fixture gives the pasteboard its own download manager and removes the stored icon
 * around each test, since all servers share one host name.
 */
#include "UXPasteboard.h"

#include "Error+TBExtensions.h"
#include "HVDispatchFileManager.h"
#include "HVDownloadManager3.h"
#include "HVDownloadManager3Scheduler.h"
#include "HVDownloadManagerHTTPQueue.h"
#include "HVNetworkMonitor.h"
#include "HVPlatformURLSessionConfiguration.h"
#include "LocalHttpServer.h"
#include "OutputCapture.h"
#include "TBDispatchMainQueue.h"
#include "TestSupport.h"

#include "Platform/Net/NetworkReachability.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using moraveltest::runMainLoopFor;
using moraveltest::runMainLoopUntil;

namespace {

QByteArray imageBytes(int width, int height, const char *format)
{
    // The image is a single colour, so a test can recognise the decoded icon by one pixel.
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::darkGreen);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

LocalHttpServer::Route page(const QByteArray &body, int delayMs = 0)
{
    LocalHttpServer::Route route;
    route.body = body;
    route.delayMs = delayMs;
    route.headers = {{"Content-Type", "text/html; charset=utf-8"}};
    return route;
}

LocalHttpServer::Route icon(int status, const QByteArray &body)
{
    LocalHttpServer::Route route;
    route.status = status;
    route.body = body;
    route.headers = {{"Content-Type", "image/x-icon"}};
    return route;
}

struct TitleAnswer
{
    // Counts the answers rather than noting that one came, so that a handler called twice is
    // noticed.
    int calls = 0;
    QString title;
    QIcon favicon;
    platform::Error error;
};

// A pasteboard whose downloads go through a manager of their own that trusts the local TLS
// server, on a network the monitor knows to be reachable.
class UXPasteboardTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        platform::NetworkReachability::simulate(platform::kSCNetworkReachabilityFlagsReachable);
        // The simulated state reaches the monitor through the main loop. Waiting for it here keeps
        // the first download from meeting a network that still counts as unreachable.
        ASSERT_TRUE(runMainLoopUntil(
            [] { return HVNetworkMonitor::sharedMonitor()->state() == HVNetworkMonitorStateReachable; }));
        manager = HVDownloadManager3::create(TBDispatchQueue::mainQueue());
        const auto scheduler = manager->scheduler();
        // The configuration is changed on the scheduler's own queue, and the call waits until that
        // is done, so the server's certificate is accepted before a test can start a download.
        scheduler->dispatchQueue()->synchronouslyDispatchBlock([&] {
            const auto configuration = std::dynamic_pointer_cast<HVPlatformURLSessionConfiguration>(
                scheduler->downloadHTTPQueueForPriority(0)->sessionConfiguration());
            ASSERT_TRUE(configuration);
            configuration->platformConfiguration().additionalCACertificates.append(secure.caCertificate());
        });
        pasteboard->setDownloadManager(manager);
        forgetFavicon();
    }
    void TearDown() override
    {
        manager->cancel();
        manager->count();
        // Lets work already posted to the main loop run while the fixture still exists.
        runMainLoopFor(50);
        forgetFavicon();
    }

    static QString faviconPath() { return UXPasteboard::faviconPathForHost(QStringLiteral("127.0.0.1")); }
    // Every test's server is 127.0.0.1: no test may find another's icon on disk, nor the
    // download manager's record of a missing one beside it.
    void forgetFavicon()
    {
        manager->drain();
        // The manager writes its files on the folder's file queue; what it posted there is done
        // once a block behind it has run.
        HVDispatchFileManager::fileManagerForDirectory(UXPasteboard::faviconFolder())
            ->dispatchQueue()
            ->synchronouslyDispatchBlock([] {});
        // The files are removed only after the waiting above; a write still in the queue would put
        // them back.
        QFile::remove(faviconPath());
        QFile::remove(UXPasteboard::faviconFolder() + QStringLiteral("/127.0.0.1-metadata.json"));
    }

    TitleAnswer fetchTitle(const QString &address)
    {
        // Shared with the block: an answer that comes too late must not write into this frame.
        auto answer = std::make_shared<TitleAnswer>();
        pasteboard->fetchTitleFromURL(QUrl(address), [answer](const QString &title, const QIcon &favicon,
                                                              const platform::Error &error) {
            ++answer->calls;
            answer->title = title;
            answer->favicon = favicon;
            answer->error = error;
        });
        // Returns as soon as the first answer is in; the 20 seconds are only the limit for a run
        // in which none comes.
        EXPECT_TRUE(runMainLoopUntil([&] { return answer->calls > 0; }, 20000)) << address.toStdString();
        // A second answer would come soon after the first.
        runMainLoopFor(50);
        EXPECT_EQ(answer->calls, 1);
        return *answer;
    }

    // Members are destroyed in reverse order, so the pasteboard and the manager give up their
    // references before the servers go.
    LocalHttpServer secure{LocalHttpServer::Security::Tls};
    LocalHttpServer plain;
    std::shared_ptr<HVDownloadManager3> manager;
    std::shared_ptr<UXPasteboard> pasteboard = std::make_shared<UXPasteboard>();
};

} // namespace

TEST_F(UXPasteboardTest, HttpsTakesTheFaviconIntoTheCacheAndThePageTitle)
{
    const QByteArray ico = imageBytes(16, 16, "ICO");
    secure.setRoute("/favicon.ico", icon(200, ico));
    secure.setRoute("/shoes/item.html",
                    page("<html><head><title>\n  Trail &amp; Road\nShoes - YouTube </title></head><body>x</body></html>"));

    const TitleAnswer answer = fetchTitle(secure.address("/shoes/item.html?colour=red#top"));
    // The entity is decoded, the line break becomes a blank, the site's suffix is cut and the
    // blanks at both ends are trimmed.
    EXPECT_EQ(answer.title, "Trail & Road Shoes");
    EXPECT_FALSE(answer.error);
    ASSERT_FALSE(answer.favicon.isNull());
    // Reads a pixel from the middle, which shows that the downloaded bytes were decoded into the
    // right picture and not replaced by some other icon.
    EXPECT_EQ(answer.favicon.pixmap(16, 16).toImage().pixelColor(8, 8), QColor(Qt::darkGreen));

    // The icon of the host, without the page's path or query, is asked for before the page.
    EXPECT_EQ(secure.requests().first(), "/favicon.ico");
    // The query is part of the request, but the fragment "#top" is not sent.
    EXPECT_EQ(secure.requests().last(), "/shoes/item.html?colour=red");
    EXPECT_TRUE(faviconPath().endsWith("/UXPasteboard/127.0.0.1.ico"));
    QFile stored(faviconPath());
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    // The file holds the bytes as the server sent them, not an image encoded anew.
    EXPECT_EQ(stored.readAll(), ico);
}

TEST_F(UXPasteboardTest, PagesThatGiveNoTitleFallBackToTheAddress)
{
    // With no icon on the server, each case below also shows that a failed icon does not keep the
    // page from being asked for.
    secure.setRoute("/favicon.ico", icon(404, "gone"));
    secure.setRoute("/plain/notitle.html", page("<html><head></head><body>no title here</body></html>"));
    secure.setRoute("/plain/emptytitle.html", page("<html><title></title></html>"));
    // The title is looked for in the page's first 256 KiB only.
    secure.setRoute("/plain/huge.html", page("<html>" + QByteArray(int(UXPasteboard::MaximumPageBytes), ' ')
                                             + "<title>Late</title></html>"));
    // A redirect that would leave https is not followed.
    LocalHttpServer::Route down;
    // The target page has a title of its own, so following the redirect would show as "Insecure"
    // as well as in the plain server's requests.
    down.redirectTo = plain.address("/insecure.html");
    secure.setRoute("/plain/down.html", down);
    plain.setPage("/insecure.html", "<html><title>Insecure</title></html>");

    struct Case
    {
        const char *path;
        const char *title;
    };
    for (const Case &c : std::vector<Case>{{"/plain/notitle.html", "127.0.0.1/notitle"},
                                           {"/plain/emptytitle.html", "127.0.0.1/emptytitle"},
                                           {"/plain/huge.html", "127.0.0.1/huge"},
                                           {"/plain/down.html", "127.0.0.1/down"},
                                           {"/", "127.0.0.1"}}) {
        SCOPED_TRACE(c.path);
        const TitleAnswer answer = fetchTitle(secure.address(QString::fromLatin1(c.path)));
        EXPECT_EQ(answer.title, QString::fromLatin1(c.title));
        EXPECT_FALSE(answer.error);
        EXPECT_TRUE(answer.favicon.isNull()) << "the missing icon does not stop the title";
    }
    EXPECT_TRUE(plain.requests().isEmpty());
    // The 404 had a body, "gone", which must not have been stored as an icon.
    EXPECT_FALSE(QFileInfo::exists(faviconPath()));
}

TEST_F(UXPasteboardTest, ASlowPageGivesTheAddressTitleAfterTheTimeOut)
{
    // Shortened for this test so that the fallback comes soon; it has to be set before the fetch.
    pasteboard->setDownloadTimeout(1.5);
    secure.setRoute("/favicon.ico", icon(200, imageBytes(16, 16, "ICO")));
    // The page answers long after the time-out, however slow this run is: its title would show
    // that it was waited for.
    secure.setRoute("/slow/page.html", page("<html><title>Slow</title></html>", 120000));
    QElapsedTimer timer;
    timer.start();
    // Only the page is slow. The title then comes from the address, and running out of time is not
    // handed on as an error.
    const TitleAnswer answer = fetchTitle(secure.address("/slow/page.html"));
    EXPECT_EQ(answer.title, "127.0.0.1/page");
    EXPECT_FALSE(answer.error);
    EXPECT_LT(timer.elapsed(), 120000) << "the page's answer was not waited for";
}

TEST_F(UXPasteboardTest, ALargePageKeepsItsTitleAndItsEncoding)
{
    secure.setRoute("/favicon.ico", icon(404, "gone"));
    // "é" is two bytes in UTF-8; the page's head ends between them. Cut there, the head would be
    // no valid UTF-8 and the title would be read as Latin-1 ("CafÃ©").
    QByteArray body = QStringLiteral("<html><title>Café Trails</title>").toUtf8();
    // Fills the body up to one byte below the limit. The first byte of the "é" added next is then
    // the last one inside the limit and its second byte the first one outside.
    body += QByteArray(int(UXPasteboard::MaximumPageBytes) - body.size() - 1, 'x');
    body += QStringLiteral("é and more").toUtf8();
    ASSERT_GT(body.size(), qsizetype(UXPasteboard::MaximumPageBytes));
    secure.setRoute("/cafe.html", page(body));

    // The half character is dropped as a whole, which leaves one byte less than the limit.
    EXPECT_EQ(UXPasteboard::pageHead(body).size(), qsizetype(UXPasteboard::MaximumPageBytes) - 1);
    const QByteArray small("<title>é</title>");
    // A page below the limit comes back unchanged, with its two-byte character intact.
    EXPECT_EQ(UXPasteboard::pageHead(small), small);

    const TitleAnswer answer = fetchTitle(secure.address("/cafe.html"));
    EXPECT_EQ(answer.title, "Café Trails");
}

TEST_F(UXPasteboardTest, OtherSchemesAreAnsweredWithinTheCallWithoutARequest)
{
    // No main loop runs between the call and the check, so a filled answer proves that the handler
    // was called before the fetch returned. That is also why the block may refer to local
    // variables.
    std::optional<TitleAnswer> answer;
    pasteboard->fetchTitleFromURL(QUrl(plain.address("/www.trails/summer.html")),
                                  [&](const QString &title, const QIcon &favicon, const platform::Error &error) {
                                      answer = TitleAnswer{1, title, favicon, error};
                                  });
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->title, "127.0.0.1/summer");
    EXPECT_TRUE(answer->favicon.isNull());
    EXPECT_FALSE(answer->error);

    // Without a host not even the address gives a title; still no error for these.
    std::optional<TitleAnswer> hostless;
    pasteboard->fetchTitleFromURL(QUrl("file:///home/runner/route.gpx"),
                                  [&](const QString &title, const QIcon &favicon, const platform::Error &error) {
                                      hostless = TitleAnswer{1, title, favicon, error};
                                  });
    ASSERT_TRUE(hostless);
    EXPECT_TRUE(hostless->title.isNull());
    EXPECT_FALSE(hostless->error);

    // The icon has no fallback as the title has, so for a plain address its handler gets an error
    // and a null icon, again within the call.
    std::optional<platform::Error> faviconError;
    pasteboard->fetchFaviconForURL(QUrl(plain.address("/")), [&](const QIcon &image, const platform::Error &error) {
        EXPECT_TRUE(image.isNull());
        faviconError = error;
    });
    ASSERT_TRUE(faviconError);
    EXPECT_EQ(faviconError->domain(), TBErrorDomain);
    EXPECT_EQ(faviconError->code(), TBErrorCodeOperationFailed);

    // Gives a request sent by mistake the time to reach a server before the lists are checked.
    runMainLoopFor(100);
    EXPECT_TRUE(plain.requests().isEmpty());
    EXPECT_TRUE(secure.requests().isEmpty());
}

TEST_F(UXPasteboardTest, FaviconDataThatIsNoUsableImageGivesTheGenericError)
{
    struct Case
    {
        const char *name;
        LocalHttpServer::Route route;
        qint64 code;
    };
    // The first case arrives with status 200 and an icon's content type but does not decode. The
    // second is a valid PNG just one pixel wider than allowed, though only 8 high: one side over
    // the limit is enough.
    const std::vector<Case> cases = {
        {"text", icon(200, "<html>not an icon</html> plain text"), TBErrorCodeOperationFailed},
        {"huge image", icon(200, imageBytes(UXPasteboard::MaximumFaviconPixelSize + 1, 8, "PNG")),
         TBErrorCodeOperationFailed},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Neither the file nor the manager's memory may serve the previous case's icon.
        forgetFavicon();
        secure.setRoute("/favicon.ico", c.route);
        std::optional<platform::Error> answer;
        QIcon image;
        pasteboard->fetchFaviconForURL(QUrl(secure.address("/any")), [&](const QIcon &i, const platform::Error &e) {
            image = i;
            answer = e;
        });
        // Unlike the plain address above, this needs a real download, so the answer has to be
        // waited for.
        ASSERT_TRUE(runMainLoopUntil([&] { return answer.has_value(); }, 10000));
        EXPECT_TRUE(image.isNull());
        EXPECT_EQ(answer->domain(), TBErrorDomain);
        EXPECT_EQ(answer->code(), c.code);
    }

    // A failed download hands on the download's own error.
    forgetFavicon();
    secure.setRoute("/favicon.ico", icon(404, "missing"));
    std::optional<platform::Error> missing;
    pasteboard->fetchFaviconForURL(QUrl(secure.address("/other")),
                                   [&](const QIcon &, const platform::Error &e) { missing = e; });
    ASSERT_TRUE(runMainLoopUntil([&] { return missing.has_value(); }, 10000));
    EXPECT_TRUE(*missing);
    // The different domain tells a download that failed from one that succeeded but brought no
    // usable image.
    EXPECT_NE(missing->domain(), TBErrorDomain);
}

TEST_F(UXPasteboardTest, CleaningRules)
{
    struct Case
    {
        QString in;
        QString out;
    };
    // The prefixes are tried one after the other, "blog." before "app.". So "blog.app.example.com"
    // loses both, while "app.blog.example.com" loses only "app.", because "blog." was not in front
    // when its turn came. Titles taken out by a pattern stay percent-encoded, as in
    // "Trail%20Shoe".
    const std::vector<Case> cases = {
        {"www.example.com", "example.com"},
        {"blog.app.example.com", "example.com"},
        {"app.blog.example.com", "blog.example.com"}, // each prefix once, in its order
        {"www.www.example.com", "www.example.com"},
        {"Intervals in the rain - YouTube", "Intervals in the rain"},
        {"Bergen &amp; Back\nagain", "Bergen & Back again"},
        {"  \n padded \n ", "padded"},
        {"https://tracker.example.com/jira/browse/RUN-42", "jira: RUN-42"},
        {"amazon.de/Trail-Schuh/dp/B00X", "amazon: Trail-Schuh"},
        {"www.amazon.co/Trail Shoe/dp/B00X", "amazon: Trail%20Shoe"},
        {"AMAZON.DE/Box/DP/1", "amazon: Box"}, // case-insensitive
        {"a plain title", "a plain title"},   // no match: unchanged, not encoded
    };
    for (const Case &c : cases)
        EXPECT_EQ(pasteboard->titleFromURLBeautified(c.in), c.out) << c.in.toStdString();
}

TEST_F(UXPasteboardTest, AddressTitles)
{
    struct Case
    {
        const char *url;
        QString title;
    };
    // The host is cleaned like other titles and the query is left out, so
    // "blog.example.com/2024/long-run.html?x=1" becomes "example.com/long-run". A name that starts
    // with a dot is not taken for a bare extension, a slash at the end is ignored, and "%20" is
    // decoded. An address without a host gives a null title.
    const std::vector<Case> cases = {
        {"https://www.example.com", "example.com"},
        {"https://www.example.com/", "example.com"},
        {"https://blog.example.com/2024/long-run.html?x=1", "example.com/long-run"},
        {"https://example.com/archive/.hidden", "example.com/.hidden"},
        {"https://example.com/folder/", "example.com/folder"},
        {"https://example.com/a%20b.txt", "example.com/a b"},
        {"mailto:someone@example.com", QString()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(pasteboard->tileFromURLComponents(QUrl(c.url)), c.title) << c.url;
}

TEST_F(UXPasteboardTest, PatternExtraction)
{
    struct Case
    {
        QString in;
        QString prefix;
        QString pattern;
        QString out;
    };
    // Only the first group is returned, after "prefix: " if there is a prefix: "one/(two)/(three)"
    // with "p" gives "p: two". The result stays encoded, hence "y%20z". If the pattern is invalid,
    // has no group, does not match, or its group takes no part in the match, the text comes back
    // as it was.
    const std::vector<Case> cases = {
        {"one/two/three", "", "two/(.+)$", "three"},
        {"one/two/three", "p", "one/(two)/(three)", "p: two"},
        {"x/y z", "", "x/(.+)", "y%20z"},
        // The pattern sees the encoded text: a blank in the pattern finds nothing.
        {"one two", "", "one (two)", "one two"},
        {"one two", "", "one%20(two)", "two"},
        {"no group here", "", "group", "no group here"},
        {"optional", "", "opt(ion)?(xyz)?al", "ion"},
        {"unmatched group", "", "unmatched(xyz)?%20group", "unmatched group"},
        {"broken", "", "(unclosed", "broken"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(pasteboard->titleFromString(c.in, c.prefix, c.pattern), c.out) << c.pattern.toStdString();

    OutputCapture capture;
    // A null text or pattern is reported and gives a null result, unlike a pattern that merely
    // finds nothing and returns the text.
    EXPECT_TRUE(pasteboard->titleFromString(QString(), "p", "x").isNull());
    EXPECT_TRUE(pasteboard->titleFromString("text", "p", QString()).isNull());
    const QByteArray reports = capture.standardError();
    EXPECT_TRUE(reports.contains("#ensure failed for in_string != nil")) << reports.constData();
    EXPECT_TRUE(reports.contains("#ensure failed for pattern != nil")) << reports.constData();
}

TEST_F(UXPasteboardTest, HostsBecomeSafeFileNames)
{
    const QString folder = UXPasteboard::faviconFolder();
    EXPECT_TRUE(folder.endsWith("/UXPasteboard"));
    // Asking for the folder is enough to have it exist on disk.
    EXPECT_TRUE(QFileInfo(folder).isDir());
    struct Case
    {
        QString host;
        QString name;
    };
    // Colons and slashes become underscores, so "../../etc" turns into the single name
    // ".._.._etc.ico" and cannot lead out of the folder. A host with other letters is stored in
    // its ASCII form. For ".." and the empty host there is no path at all.
    const std::vector<Case> cases = {
        {"example.com", "example.com.ico"},
        {"127.0.0.1", "127.0.0.1.ico"},
        {"::1", "__1.ico"},
        {"bücher.example", "xn--bcher-kva.example.ico"},
        {"../../etc", ".._.._etc.ico"},
        {"..", QString()},
        {"", QString()},
    };
    for (const Case &c : cases) {
        const QString path = UXPasteboard::faviconPathForHost(c.host);
        // A null name in the table stands for a host that must be refused, so there is no file
        // name to compare.
        if (c.name.isNull()) {
            EXPECT_TRUE(path.isNull()) << c.host.toStdString();
            continue;
        }
        EXPECT_EQ(path, QDir(folder).filePath(c.name)) << c.host.toStdString();
        // Checked apart from the exact name: whatever the host, the file lies directly in the icon
        // folder.
        EXPECT_EQ(QFileInfo(path).absolutePath(), folder);
    }
}

TEST_F(UXPasteboardTest, MissingArgumentsAreReportedAndTheCallGoesOn)
{
    OutputCapture capture;
    // Without a handler there is nobody to answer, so the report on standard error is the only
    // visible result.
    pasteboard->fetchTitleFromURL(QUrl(plain.address("/x.html")), nullptr);
    int calls = 0;
    // An empty address is reported too, but the handler is still called once, within the call,
    // with a null title and no error. A caller can thus rely on getting its answer.
    pasteboard->fetchTitleFromURL(QUrl(), [&](const QString &title, const QIcon &, const platform::Error &error) {
        ++calls;
        EXPECT_TRUE(title.isNull());
        EXPECT_FALSE(error);
    });
    EXPECT_EQ(calls, 1);
    const QByteArray reports = capture.standardError();
    EXPECT_TRUE(reports.contains("#ensure failed for completionHandler != nil")) << reports.constData();
    EXPECT_TRUE(reports.contains("#ensure failed for url != nil")) << reports.constData();
}

TEST(UXPasteboard, TheGeneralPasteboardIsOneAndUsesTheMainManager)
{
    EXPECT_EQ(UXPasteboard::generalPasteboard(), UXPasteboard::generalPasteboard());
    // The fixture's manager was set on a pasteboard of its own, so the shared one still has the
    // main manager and its default time-out.
    EXPECT_EQ(UXPasteboard::generalPasteboard()->downloadManager(), HVDownloadManager3::mainManager());
    EXPECT_EQ(UXPasteboard::generalPasteboard()->downloadTimeout(), 15.0);
}
