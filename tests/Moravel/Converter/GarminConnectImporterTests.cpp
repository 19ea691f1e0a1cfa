// The Garmin Connect importer against a TLS server on 127.0.0.1 playing the service: sign-in
// with its form, cookies and refusals, the activity search with its cache, and the downloads,
// whose archives are made by Python's zipfile as a hostile server would make them.

#include "Workouts/GarminConnectActivityHeader.h"
#include "ImportExport/GarminConnectImportController.h"
#include "Converter/GarminConnectImporter.h"

#include "HVDownloadManager3.h"
#include "HVDownloadManager3Scheduler.h"
#include "HVDownloadManagerHTTPQueue.h"
#include "HVNetworkMonitor.h"
#include "HVPlatformURLSessionConfiguration.h"
#include "LocalHttpServer.h"
#include "ManualClockScope.h"
#include "OutputCapture.h"
#include "SportActivityTools.h"
#include "TBDispatchQueue.h"
#include "TestSupport.h"
#include "UserDefaultScope.h"
#include "VisibleDialog.h"

#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/ObjectGraphCoder.h"
#include "Platform/Foundation/SecretStore.h"
#include "Platform/Net/NetworkReachability.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <memory>

namespace GarminConnectImporterTests {

using Headers = GarminConnectImporter::HeaderList;

// Builds the search service's answer: a bare JSON array, as an object at the top level is refused
// as bad data. An empty list gives "[]", the page that ends a search.
QByteArray activitiesJSON(const QList<QJsonObject> &entries)
{
    QJsonArray array;
    for (const auto &entry : entries)
        array.append(entry);
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

// The id is a raw JSON value so that a case can pass a number, a text, null or an array where the
// service sends its id. The default start is written with a space and no zone; tests that check a
// date pass the form with "T" and "Z" instead.
QJsonObject activity(const QJsonValue &id, const QString &start = QStringLiteral("2026-11-02 07:15:00"))
{
    return QJsonObject{{QStringLiteral("activityId"), id},
                       {QStringLiteral("activityName"), QStringLiteral("Morning run")},
                       {QStringLiteral("startTimeGMT"), start},
                       {QStringLiteral("activityType"), QJsonObject{{QStringLiteral("typeKey"), QStringLiteral("running")}}}};
}

// A zip archive written by Python's zipfile: entries name → content, names as they stand
// ("../x" included).
QByteArray pythonZip(const QList<std::pair<QString, QByteArray>> &entries, const QString &folder)
{
    // The name is fixed, so a second call with the same folder overwrites the first archive. That
    // does no harm because the bytes are returned, not the path.
    const QString path = QDir(folder).filePath(QStringLiteral("made.zip"));
    // With "-c" Python puts the first argument after the script into sys.argv[1], so the path
    // needs no quoting inside the script.
    QString script = QStringLiteral("import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)\n");
    // The name is quoted by writing it as a one-element JSON array and cutting off the brackets:
    // ["4711.fit"] becomes "4711.fit" with its quotes, which Python reads as a string literal too.
    // The content travels as hex, so that zero bytes, quotes and line ends survive the command
    // line.
    for (const auto &[name, content] : entries)
        script += QStringLiteral("z.writestr(%1, bytes.fromhex('%2'))\n")
                      .arg(QString::fromUtf8(QJsonDocument(QJsonArray{name}).toJson(QJsonDocument::Compact)).mid(1).chopped(1),
                           QString::fromLatin1(content.toHex()));
    // Closing writes the archive's central directory, the part a reader needs to find the entries.
    script += QStringLiteral("z.close()\n");
    QProcess python;
    python.start(QStringLiteral("python3"), {QStringLiteral("-c"), script, path});
    // A missing python3, a run over 20 seconds or a script error all give an empty array, which a
    // caller can tell from an archive because even an archive without entries has bytes.
    if (!python.waitForFinished(20000) || python.exitCode() != 0)
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Every file below the folder, as paths relative to it.
QStringList filesBelow(const QString &folder)
{
    // Hidden files are listed too, so a stray dot file would show up in a comparison. The iterator
    // promises no order, hence the sort before lists are compared. A folder that does not exist
    // gives an empty list, which lets tests ask about folders that may never have been made.
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(QDir(folder).relativeFilePath(it.next()));
    files.sort();
    return files;
}

// A machine without a secret service.
class UnavailableSecretStore final : public platform::SecretStore
{
public:
    // Fails with Unavailable and not merely with an empty result, so that a caller can tell "no
    // store" from "no password kept". The error pointer may be null.
    std::optional<QString> readPassword(const QString &service, const QString &account, platform::Error *error) override
    {
        if (error)
            *error = makeError(Unavailable, service, account);
        return std::nullopt;
    }
    bool writePassword(const QString &service, const QString &account, const QString &, platform::Error *error) override
    {
        if (error)
            *error = makeError(Unavailable, service, account);
        return false;
    }
    // Deleting reports success and leaves the error untouched, unlike reading and writing: nothing
    // is stored here, so nothing remains afterwards.
    bool deletePassword(const QString &, const QString &, platform::Error *) override { return true; }
};

// Runs the real importer and download manager against one local TLS server that plays both the
// sign-in host and the web host. The helpers login(), search() and download() turn the importer's
// callbacks into return values by running the main loop until the callback came, so tests read as
// a plain sequence. The download folder and the cache file have fixed paths outside the fixture,
// so they are cleared before and after each test.
class GarminConnectImporterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        platform::Clock::install(nullptr);
        // Reachability is simulated so that the outcome does not depend on the machine's own
        // network.
        platform::NetworkReachability::simulate(platform::kSCNetworkReachabilityFlagsReachable);
        // The monitor takes up the simulated state by way of the main loop, so the fixture waits
        // for it before a manager exists that could ask for it. A fatal failure here keeps the
        // test body from running.
        ASSERT_TRUE(moraveltest::runMainLoopUntil(
            [] { return HVNetworkMonitor::sharedMonitor()->state() == HVNetworkMonitorStateReachable; }));
        manager = HVDownloadManager3::create(TBDispatchQueue::mainQueue());
        const auto scheduler = manager->scheduler();
        // The session configuration is changed on the scheduler's own queue, and synchronously, so
        // that the server's certificate authority is in place before the first request can start.
        // Without it the TLS handshake with the local server would be refused. The assertion
        // inside leaves the block, not SetUp.
        scheduler->dispatchQueue()->synchronouslyDispatchBlock([&] {
            const auto configuration = std::dynamic_pointer_cast<HVPlatformURLSessionConfiguration>(
                scheduler->downloadHTTPQueueForPriority(0)->sessionConfiguration());
            ASSERT_TRUE(configuration);
            configuration->platformConfiguration().additionalCACertificates.append(server.caCertificate());
        });
        // Sign-in and web requests get the same base address; the server tells them apart by path,
        // "/sso/..." against "/modern...".
        const QString base = server.address(QString());
        sso = std::make_unique<UserDefaultScope>(GarminConnectImporter::SSOBaseAddressKey, base);
        web = std::make_unique<UserDefaultScope>(GarminConnectImporter::WebBaseAddressKey, base);
        // Files left by an earlier run would change what is tested: a present FIT file is read
        // without a request, and a present cache switches the search from pages of 100 to pages of
        // 20.
        QDir(GarminConnectImporter::downloadImportPath()).removeRecursively();
        QFile::remove(GarminConnectImporter::cachePath());
        importer = std::make_shared<GarminConnectImporter>();
        importer->setDownloadManager(manager);
    }

    // The order matters: the manager is cancelled first, then the main loop turns for a moment
    // while importer and manager still exist, so that callbacks already queued find them. The
    // files go last, when nothing is left to write them.
    void TearDown() override
    {
        manager->cancel();
        manager->count();
        moraveltest::runMainLoopFor(20);
        importer.reset();
        manager.reset();
        QDir(GarminConnectImporter::downloadImportPath()).removeRecursively();
        QFile::remove(GarminConnectImporter::cachePath());
    }

    // A service that signs in "ann@example.com" with the password "p&w=1 ü": the form's answer
    // sets a session cookie, and the start page shows the dashboards only to that cookie.
    void serveSignIn(bool refuse = false)
    {
        // One route answers both the GET of the form and the POST of it, as they share the path.
        // Its cookie is what the later requests have to bring back.
        LocalHttpServer::Route signIn;
        signIn.headers = {{"Content-Type", "text/html; charset=utf-8"},
                          {"Set-Cookie", "SESSIONID=s3ss10n; Path=/; Secure; HttpOnly"}};
        // A refusal has the same status and the same cookie as an acceptance; the body alone
        // differs, so the importer has to read the page to notice it.
        signIn.body = refuse ? QByteArray("<div id=\"status\" class=\"error\">Invalid sign in</div>")
                             : QByteArray("<html>signed in</html>");
        server.setRoute(QStringLiteral("/sso/login"), signIn);
        // The page is a fixed text. Whether the session cookie came along is checked from the raw
        // request in the sign-in test.
        server.setPage(QStringLiteral("/modern"), "<script>window.VIEWER_DASHBOARDS = [];</script>");
    }

    // Returns the error the importer handed over, null after a successful sign-in. If no answer
    // comes within 15 seconds the expectation fails and the error is returned as it was made, so
    // look at the time-out first when a test reports both.
    platform::Error login()
    {
        bool done = false;
        platform::Error result;
        importer->loginWithBlock([&](const platform::Error &error) {
            result = error;
            done = true;
        });
        EXPECT_TRUE(moraveltest::runMainLoopUntil([&] { return done; }, 15000));
        return result;
    }

    // The optional tells a failed search (no value) from one that found nothing (an empty list).
    // The cases on bad answers and on an empty account rest on that difference.
    std::pair<std::optional<Headers>, platform::Error> search()
    {
        bool done = false;
        std::pair<std::optional<Headers>, platform::Error> result;
        importer->fetchActivityIDsWithCompletionHandler([&](const std::optional<Headers> &headers, const platform::Error &error) {
            result = {headers, error};
            done = true;
        });
        EXPECT_TRUE(moraveltest::runMainLoopUntil([&] { return done; }, 15000));
        return result;
    }

    std::pair<QByteArray, platform::Error> download(const GarminConnectActivityHeaderPtr &header)
    {
        // The flag is atomic and set after the result, so the result is complete for the waiting
        // loop even when the completion runs on another thread.
        std::atomic<bool> done = false;
        std::pair<QByteArray, platform::Error> result;
        importer->downloadActivityWithHeader(header, [&](const QByteArray &data, const platform::Error &error) {
            result = {data, error};
            done = true;
        });
        EXPECT_TRUE(moraveltest::runMainLoopUntil([&] { return done.load(); }, 15000));
        return result;
    }

    // The queries of the search requests in the order the server lists them, such as
    // "start=0&limit=100". They show how the importer paged and where it stopped.
    QStringList searchRequests() const
    {
        QStringList found;
        for (const QString &target : server.requests())
            if (target.startsWith(QStringLiteral("/modern/proxy/activitylist-service")))
                found.append(QUrl(target).query());
        return found;
    }

    // The raw bytes of the requests whose target starts with the text.
    QList<QByteArray> rawRequestsFor(const QByteArray &method, const QByteArray &path) const
    {
        // The path is matched as a prefix, so callers end it with the character that must follow:
        // "/sso/login?" for a target with a query, "/modern " with a space to leave out
        // "/modern/proxy/...".
        QList<QByteArray> found;
        for (const QByteArray &raw : server.rawRequests())
            if (raw.startsWith(method + ' ' + path))
                found.append(raw);
        return found;
    }

    // Declared first and therefore destroyed last: the server outlives the manager and the
    // importer that may still hold connections to it.
    LocalHttpServer server{LocalHttpServer::Security::Tls};
    std::shared_ptr<HVDownloadManager3> manager;
    std::unique_ptr<UserDefaultScope> sso;
    std::unique_ptr<UserDefaultScope> web;
    GarminConnectImporterPtr importer;
    QTemporaryDir scratch;
};

// ---- Headers ----

TEST(GarminConnectActivityHeaderTest, SearchEntriesBecomeHeadersOnlyWithAPlainId)
{
    // The expected id is a null string, not just an empty one, when the entry must be dropped; the
    // loop below chooses its branch by isNull().
    struct Case
    {
        QJsonValue id;
        QString expected; // null: the entry is dropped
    };
    // Ids become parts of file names and request paths, so a slash, a space or a percent sign
    // drops the entry. Numbers must be whole: 42.0 gives "42" and 4.5 is dropped. 9876543210 is
    // above 4294967295, so it catches an id squeezed through 32 bits.
    const QList<Case> cases{
        {QJsonValue(QStringLiteral("A-17_b")), QStringLiteral("A-17_b")},
        {QJsonValue(qint64(9876543210)), QStringLiteral("9876543210")},
        {QJsonValue(42.0), QStringLiteral("42")},
        {QJsonValue(4.5), QString()},
        {QJsonValue(QString()), QString()},
        {QJsonValue(QStringLiteral("../../etc/passwd")), QString()},
        {QJsonValue(QStringLiteral("12 34")), QString()},
        {QJsonValue(QStringLiteral("12%2F34")), QString()},
        {QJsonValue(QJsonValue::Null), QString()},
        {QJsonValue(QJsonArray{1}), QString()},
    };
    for (const Case &c : cases) {
        const auto header = GarminConnectActivityHeader::activityHeaderWithDict(activity(c.id).toVariantMap());
        if (c.expected.isNull()) {
            EXPECT_EQ(header, nullptr) << QJsonDocument(QJsonArray{c.id}).toJson().toStdString();
        } else {
            ASSERT_NE(header, nullptr);
            EXPECT_EQ(header->activityId(), c.expected);
        }
    }
    // A missing key is a case of its own beside the null value in the table above.
    QVariantMap noId = activity(1).toVariantMap();
    noId.remove(QStringLiteral("activityId"));
    EXPECT_EQ(GarminConnectActivityHeader::activityHeaderWithDict(noId), nullptr);

    const auto header = GarminConnectActivityHeader::activityHeaderWithDict(
        activity(7, QStringLiteral("2026-11-02T07:15:00Z")).toVariantMap());
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->activityName(), QStringLiteral("Morning run"));
    ASSERT_TRUE(header->activityDate());
    // 2 November is 305 days after the start of 2026: 1767225600 + 305 × 86400 + 7 h 15 min (26100
    // s) = 1793603700. A start read as local time would miss this figure on a machine outside UTC.
    EXPECT_DOUBLE_EQ(header->activityDate()->timeIntervalSince1970(), 1793603700.0);
    // Checked apart from the comparison below, which would also hold if both sides gave 0 for an
    // unknown sport.
    EXPECT_NE(header->activityType(), 0u);
    EXPECT_EQ(header->activityType(), SportActivityTools::sportTypeForName(QStringLiteral("running")));

    // Equal by id alone.
    const auto other = GarminConnectActivityHeader::activityHeaderWithDict(activity(QStringLiteral("7")).toVariantMap());
    // The two headers now differ in name and in start, and their ids came as the number 7 and the
    // text "7"; they must still be equal. Equal headers need equal hashes, or a hashed container
    // would keep both.
    other->setActivityName(QStringLiteral("Evening"));
    EXPECT_TRUE(header->isEqual(*other));
    EXPECT_EQ(header->hash(), other->hash());
}

// ---- Signing in ----

TEST_F(GarminConnectImporterTest, MissingCredentialsAreRefusedWithoutARequest)
{
    // The service is ready to accept a sign-in, so an attempt that went out would succeed and show
    // up in the request list instead of failing for another reason.
    serveSignIn();
    for (const auto &[user, password] : QList<std::pair<QString, QString>>{
             {QString(), QString()}, {QStringLiteral("ann"), QString()}, {QString(), QStringLiteral("pw")}}) {
        importer->setUsername(user);
        importer->setPassword(password);
        const platform::Error error = login();
        EXPECT_EQ(error.domain(), platform::Error::UrlDomain);
        EXPECT_EQ(error.code(), GarminConnectImporter::BadCredentialsErrorCode);
        EXPECT_EQ(error.localizedDescription(), QStringLiteral("Could not sign in to Garmin Connect"));
    }
    // Asked after the loop, so it covers all three combinations: both missing, password missing,
    // user name missing.
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(GarminConnectImporterTest, SignInPostsTheEncodedFormWithReferrerAndSendsTheSessionCookie)
{
    serveSignIn();
    importer->setUsername(QStringLiteral("ann@example.com"));
    // The password holds the characters that break a form when left as they are: "&" and "=" would
    // split the field, the space must become %20 and the umlaut its two UTF-8 bytes, %C3%BC.
    importer->setPassword(QStringLiteral("p&w=1 ü"));
    // The capture starts before the sign-in so that its whole output is searched, for the password
    // as typed and as it stands encoded in the form.
    OutputCapture capture;
    EXPECT_TRUE(login().isNull());
    const QByteArray logs = capture.standardError() + capture.standardOutput();
    EXPECT_FALSE(logs.contains("p&w=1")) << "the password reached a log";
    EXPECT_FALSE(logs.contains("p%26w%3D1")) << "the password reached a log";

    // The sign-in address: its query keys in order, the addresses encoded.
    const QList<QByteArray> gets = rawRequestsFor("GET", "/sso/login?");
    ASSERT_EQ(gets.size(), 1);
    // The target is the second word of the request line "GET <target> HTTP/...". The query is then
    // read fully encoded, as the default form may decode escapes that the checks below look for.
    const QString target = QString::fromLatin1(gets.first().split(' ').at(1));
    const QString query = QUrl(target).query(QUrl::FullyEncoded);
    QStringList keys;
    for (const QString &piece : query.split(QLatin1Char('&')))
        keys.append(piece.section(QLatin1Char('='), 0, 0));
    EXPECT_EQ(keys, (QStringList{"service", "webhost", "source", "redirectAfterAccountLoginUrl",
                                 "redirectAfterAccountCreationUrl", "gauthHost", "locale", "id", "cssUrl", "clientId",
                                 "rememberMeShown", "rememberMeChecked", "createAccountShown", "openCreateAccount",
                                 "usernameShown", "displayNameShown", "consumeServiceTicket", "initialFocus",
                                 "embedWidget"}));
    // The service address is spelled with "http" and the bare host, without a port, although the
    // sign-in itself runs over TLS to the server's own address.
    EXPECT_TRUE(query.contains(QStringLiteral("service=http%3A%2F%2F127.0.0.1%2Fpost-auth%2Flogin&"))) << query.toStdString();
    EXPECT_TRUE(query.contains(QStringLiteral("%2Fen-US%2Fsignin&"))) << query.toStdString();
    EXPECT_TRUE(query.contains(QStringLiteral("%2Fsso&locale=en&id=gauth-widget&"))) << query.toStdString();
    EXPECT_TRUE(query.endsWith(QStringLiteral("consumeServiceTicket=false&initialFocus=true&embedWidget=false")));

    const QList<QByteArray> posts = rawRequestsFor("POST", "/sso/login?");
    ASSERT_EQ(posts.size(), 1);
    const QByteArray post = posts.first();
    // The body starts after the blank line, four bytes past the first of the two line ends. It is
    // compared as a whole, so the order of the fields counts as well as their encoding.
    const QByteArray body = post.mid(post.indexOf("\r\n\r\n") + 4);
    EXPECT_EQ(body, QByteArray("username=ann%40example.com&password=p%26w%3D1%20%C3%BC&embed=e1s1&lt=e1s1&_eventId=submit"
                               "&displayNameRequired=false"));
    // The referrer is the form's address without its query: the target is cut at "?". Both sides
    // are put in lower case because header names may be written in either case.
    EXPECT_TRUE(post.toLower().contains("referer: " + server.address(target.section(QLatin1Char('?'), 0, 0)).toLower().toUtf8()))
        << post.toStdString();
    EXPECT_TRUE(post.toLower().contains("content-type: application/x-www-form-urlencoded"));

    // The trailing space restricts the match to the start page itself. The cookie was set by the
    // answer of the sign-in route, so finding it here shows that it was kept between requests.
    const QList<QByteArray> start = rawRequestsFor("GET", "/modern ");
    ASSERT_EQ(start.size(), 1);
    EXPECT_TRUE(start.first().contains("SESSIONID=s3ss10n")) << start.first().toStdString();
}

TEST_F(GarminConnectImporterTest, RefusalsAndTransportErrorsOfTheSignIn)
{
    importer->setUsername(QStringLiteral("ann"));
    importer->setPassword(QStringLiteral("wrong"));

    serveSignIn(true);
    platform::Error error = login();
    EXPECT_EQ(error.code(), GarminConnectImporter::BadCredentialsErrorCode);
    // The sign-in must end at the refusing page; asking for the start page would show that the
    // refusal was not read from the body.
    EXPECT_TRUE(rawRequestsFor("GET", "/modern ").isEmpty()) << "a refused sign-in went on";

    // Accepted form, but the start page is not the dashboard.
    serveSignIn();
    // Must follow serveSignIn(), which sets the same page with the dashboards and would replace
    // this one.
    server.setPage(QStringLiteral("/modern"), "<html>please sign in</html>");
    error = login();
    EXPECT_EQ(error.code(), GarminConnectImporter::BadCredentialsErrorCode);

    // A failing sign-in page is handed on as the transport reported it.
    LocalHttpServer::Route broken;
    broken.status = 500;
    server.setRoute(QStringLiteral("/sso/login"), broken);
    // A new importer with other credentials starts without the state of the attempts before; the
    // manager stays the same.
    importer = std::make_shared<GarminConnectImporter>();
    importer->setDownloadManager(manager);
    importer->setUsername(QStringLiteral("bob"));
    importer->setPassword(QStringLiteral("other"));
    error = login();
    EXPECT_FALSE(error.isNull());
    // The caller needs this difference: bad credentials ask for another password, while a server
    // that answers 500 says nothing about the password.
    EXPECT_NE(error.code(), GarminConnectImporter::BadCredentialsErrorCode);
}

TEST_F(GarminConnectImporterTest, AddressesThatWouldCarryTheLoginInClearAreRefused)
{
    // Replaces the fixture's address for this test alone. The sign-in address is plain http, so
    // the importer has to give up before it sends a request.
    const UserDefaultScope plain(GarminConnectImporter::SSOBaseAddressKey, QStringLiteral("http://sso.example.org"));
    importer->setUsername(QStringLiteral("ann"));
    importer->setPassword(QStringLiteral("pw"));
    const platform::Error error = login();
    EXPECT_EQ(error.domain(), platform::Error::UrlDomain);
    EXPECT_TRUE(server.requests().isEmpty());
}

// ---- Searching ----

TEST_F(GarminConnectImporterTest, AFirstSearchPagesByHundredAndACachedOneByTwentyStoppingAtKnownActivities)
{
    QList<QJsonObject> all;
    for (int i = 0; i < 150; ++i)
        all.append(activity(1000 + i));
    // Two entries that give no header follow the 150 good ones. The service lists 152, and the
    // importer must return 150 and not fail over the others.
    all.append(activity(QStringLiteral("../escape")));
    all.append(QJsonObject{{QStringLiteral("activityName"), QStringLiteral("no id")}});
    // The handler reads the list by reference at the time of the request, so an activity added
    // further down is served without setting it again. A start beyond the end gives an empty page.
    server.setHandler(QStringLiteral("/modern/proxy/activitylist-service/activities/search/activities"),
                      [&](const QString &target) {
                          const QUrlQuery query(QUrl(target).query());
                          const int start = query.queryItemValue(QStringLiteral("start")).toInt();
                          const int limit = query.queryItemValue(QStringLiteral("limit")).toInt();
                          LocalHttpServer::Route route;
                          route.headers = {{"Content-Type", "application/json"}};
                          route.body = activitiesJSON(all.mid(start, limit));
                          return route;
                      });

    auto [headers, error] = search();
    ASSERT_TRUE(error.isNull()) << error.description().toStdString();
    ASSERT_TRUE(headers);
    EXPECT_EQ(headers->size(), 150);
    // The second page holds 52 entries, fewer than the 100 asked for, and does not end the search;
    // the empty third page does.
    EXPECT_EQ(searchRequests(), (QStringList{"start=0&limit=100", "start=100&limit=100", "start=200&limit=100"}));
    ASSERT_TRUE(QFile::exists(GarminConnectImporter::cachePath()));
    const auto cached = GarminConnectImporter::readCache();
    ASSERT_TRUE(cached);
    EXPECT_EQ(cached->size(), 150);

    // With the cache: one page of 20, all known, ends the search; every known header comes back.
    const qsizetype before = server.requests().size();
    // A new importer has nothing in memory, so the 150 headers it returns after a single page must
    // come from the cache file.
    importer = std::make_shared<GarminConnectImporter>();
    importer->setDownloadManager(manager);
    std::tie(headers, error) = search();
    ASSERT_TRUE(error.isNull());
    ASSERT_TRUE(headers);
    EXPECT_EQ(headers->size(), 150);
    EXPECT_EQ(server.requests().size(), before + 1);
    EXPECT_EQ(searchRequests().last(), QStringLiteral("start=0&limit=20"));

    // A new activity at the head of the list is found on the first cached page.
    all.prepend(activity(QStringLiteral("new-1")));
    // The first page now holds the new activity and 19 known ones, so the search goes on. The
    // second holds 20 known ones and ends it, which makes 150 + 1 headers from two requests.
    std::tie(headers, error) = search();
    ASSERT_TRUE(headers);
    EXPECT_EQ(headers->size(), 151);
    EXPECT_EQ(searchRequests().mid(searchRequests().size() - 2),
              (QStringList{"start=0&limit=20", "start=20&limit=20"}));
    EXPECT_EQ(GarminConnectImporter::readCache()->size(), 151);
}

TEST_F(GarminConnectImporterTest, ABadSearchAnswerIsABadDataErrorAndLeavesTheCacheAlone)
{
    // The cache is written directly, without a search, and its bytes are kept to be compared after
    // the failures.
    Headers known{GarminConnectActivityHeader::activityHeaderWithDict(activity(5).toVariantMap())};
    ASSERT_TRUE(GarminConnectImporter::writeCache(known));
    QFile cacheFile(GarminConnectImporter::cachePath());
    ASSERT_TRUE(cacheFile.open(QIODevice::ReadOnly));
    const QByteArray cacheBefore = cacheFile.readAll();
    cacheFile.close();

    // Two kinds of wrong answer: one is not JSON at all, the other is valid JSON but an object
    // where an array is expected.
    for (const QByteArray &body : {QByteArray("<html>maintenance</html>"), QByteArray("{\"activityId\": 1}")}) {
        LocalHttpServer::Route route;
        route.body = body;
        server.setRoute(QStringLiteral("/modern/proxy/activitylist-service/activities/search/activities"), route);
        const auto [headers, error] = search();
        EXPECT_FALSE(headers);
        EXPECT_EQ(error.code(), GarminConnectImporter::BadDataErrorCode);
        EXPECT_EQ(error.localizedDescription(), QStringLiteral("Could not read the activities from Garmin Connect"));
        // Made around the page's own bad-data error, whose text the reason names.
        EXPECT_EQ(error.underlyingError().code(), GarminConnectImporter::BadDataErrorCode);
        EXPECT_TRUE(error.localizedFailureReason().contains(error.underlyingError().localizedDescription()));
        // The chain has three levels: the error for the user, the page's bad-data error and below
        // that its cause. This checks that the last is not lost on the way up.
        EXPECT_FALSE(error.underlyingError().underlyingError().isNull());
    }
    LocalHttpServer::Route missing;
    missing.status = 404;
    server.setRoute(QStringLiteral("/modern/proxy/activitylist-service/activities/search/activities"), missing);
    // A transport failure during the search also comes out as bad data, unlike one during sign-in,
    // which is not turned into the credentials error.
    EXPECT_EQ(search().second.code(), GarminConnectImporter::BadDataErrorCode);

    ASSERT_TRUE(cacheFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(cacheFile.readAll(), cacheBefore);
}

TEST_F(GarminConnectImporterTest, ADamagedCacheCountsAsNone)
{
    // The set-up removes the cache file but does not make its folder, and opening a file for
    // writing does not create one.
    QDir().mkpath(QFileInfo(GarminConnectImporter::cachePath()).absolutePath());
    QFile cacheFile(GarminConnectImporter::cachePath());
    ASSERT_TRUE(cacheFile.open(QIODevice::WriteOnly));
    cacheFile.write("TSAF not really");
    cacheFile.close();
    // An archive of another class is refused as well.
    EXPECT_FALSE(GarminConnectImporter::readCache());
    // This archive is well formed, so it passes the decoder's format and has to be refused because
    // of the class inside it.
    const QByteArray foreign = platform::ObjectGraphCoder::archivedData(
        QVariantList{QVariant::fromValue(std::make_shared<platform::ObjectGraphObject>(QStringLiteral("Other")))});
    ASSERT_TRUE(cacheFile.open(QIODevice::WriteOnly));
    cacheFile.write(foreign);
    cacheFile.close();
    EXPECT_FALSE(GarminConnectImporter::readCache());

    server.setPage(QStringLiteral("/modern/proxy/activitylist-service/activities/search/activities"), "[]");
    const auto [headers, error] = search();
    ASSERT_TRUE(headers);
    EXPECT_TRUE(headers->isEmpty());
    // The page size is the proof: 100 is asked for without a cache, 20 with one. The empty answer
    // ends the search after one request, with an empty list and no error.
    EXPECT_EQ(searchRequests(), QStringList{"start=0&limit=100"});
}

// ---- Downloading ----

TEST_F(GarminConnectImporterTest, OnlyTheActivitysFITFileLeavesAHostileArchiveDatedByTheActivity)
{
    const QByteArray fit = QByteArray("\x0e\x10\x43\x08", 4) + QByteArray(".FIT") + QByteArray(200, 'r');
    // The wanted entry comes last, behind another ".fit" and a plain text file. Taking the first
    // entry or the first one with the right extension would give "out" or "extra" instead of the
    // recording; the name must be the id plus ".fit".
    const QByteArray zip = pythonZip({{QStringLiteral("../escaped.fit"), "out"},
                                      {QStringLiteral("../../x"), "out"},
                                      {QStringLiteral("readme.txt"), "extra"},
                                      {QStringLiteral("4711.fit"), fit}},
                                     scratch.path());
    ASSERT_FALSE(zip.isEmpty()) << "python3 zipfile";
    LocalHttpServer::Route route;
    route.headers = {{"Content-Type", "application/zip"}};
    route.body = zip;
    server.setRoute(QStringLiteral("/modern/proxy/download-service/files/activity/4711"), route);

    const auto header = GarminConnectActivityHeader::activityHeaderWithDict(
        activity(4711, QStringLiteral("2026-10-01T06:30:00Z")).toVariantMap());
    const auto [data, error] = download(header);
    ASSERT_TRUE(error.isNull()) << error.description().toStdString();
    EXPECT_EQ(data, fit);

    const QString folder = GarminConnectImporter::downloadImportPath();
    // Exactly two files may exist: the recording under Activities and the archive it came from
    // under Download. An entry unpacked with one step up from either folder would appear here as a
    // third.
    EXPECT_EQ(filesBelow(folder), (QStringList{"Activities/4711.fit", "Download/4711.zip"}));
    // Looks one folder higher, where an entry with one step up would land if it were unpacked from
    // the import folder itself.
    EXPECT_TRUE(filesBelow(QFileInfo(folder).absolutePath()).filter(QStringLiteral("escaped")).isEmpty());
    QProcess stat;
    stat.start(QStringLiteral("stat"), {QStringLiteral("-c"), QStringLiteral("%Y"), QDir(folder).filePath(QStringLiteral("Activities/4711.fit"))});
    ASSERT_TRUE(stat.waitForFinished());
    // The file carries the activity's start, not the time of the download. 1 October is day 273
    // after the start of 2026: 1767225600 + 273 × 86400 + 6 h 30 min (23400 s) = 1790836200.
    EXPECT_EQ(stat.readAllStandardOutput().trimmed(), QByteArray("1790836200"));

    // Present: read from disk, nothing requested.
    const qsizetype before = server.requests().size();
    // The recording is on disk by now, so the same bytes must come back while the number of
    // requests stays as it was.
    EXPECT_EQ(download(header).first, fit);
    EXPECT_EQ(server.requests().size(), before);
}

TEST_F(GarminConnectImporterTest, ArchivesWithoutTheFileOrBeyondTheBoundWriteNothing)
{
    // 4096 equal bytes deflate to far less than the bound of 1024 set below, so the archive itself
    // looks small. The bound has to apply to the unpacked size.
    const QByteArray big(4096, 'f');
    // Activity 1 answers with a sound archive that holds the file of activity 2, which must not be
    // taken for its own.
    server.setRoute(QStringLiteral("/modern/proxy/download-service/files/activity/1"),
                    LocalHttpServer::Route{200, {}, pythonZip({{QStringLiteral("2.fit"), "other"}}, scratch.path())});
    server.setRoute(QStringLiteral("/modern/proxy/download-service/files/activity/3"),
                    LocalHttpServer::Route{200, {}, pythonZip({{QStringLiteral("3.fit"), big}}, scratch.path())});
    LocalHttpServer::Route notZip{200, {}, "<html>not a zip</html>"};
    server.setRoute(QStringLiteral("/modern/proxy/download-service/files/activity/5"), notZip);
    const UserDefaultScope bound(GarminConnectImporter::MaximumFITSizeKey, 1024);

    // All three answers come with status 200, so the failure has to be found in the content. In
    // each case the caller gets an error and no data.
    for (int id : {1, 3, 5}) {
        const auto [data, error] = download(GarminConnectActivityHeader::activityHeaderWithDict(activity(id).toVariantMap()));
        EXPECT_FALSE(error.isNull()) << id;
        EXPECT_TRUE(data.isEmpty());
    }
    const QString activities = QDir(GarminConnectImporter::downloadImportPath()).filePath(QStringLiteral("Activities"));
    EXPECT_TRUE(filesBelow(activities).isEmpty()) << filesBelow(activities).join(u' ').toStdString();
    // Nor is a useless archive kept, so that a later attempt fetches the activity again.
    EXPECT_TRUE(filesBelow(GarminConnectImporter::downloadImportPath()).isEmpty());
    const qsizetype before = server.requests().size();
    // One more request shows that the failed attempt left nothing that passes for a finished
    // download.
    download(GarminConnectActivityHeader::activityHeaderWithDict(activity(5).toVariantMap()));
    EXPECT_EQ(server.requests().size(), before + 1);
    EXPECT_EQ(GarminConnectImporter::archivePathForActivityWithID(QStringLiteral("9"), QStringLiteral("fit")),
              QDir(activities).filePath(QStringLiteral("9.fit")));
    EXPECT_EQ(GarminConnectImporter::downloadPathForActivityWithID(QStringLiteral("9"), QStringLiteral("zip")),
              QDir(GarminConnectImporter::downloadImportPath()).filePath(QStringLiteral("Download/9.zip")));
}

// ---- The pane ----

TEST_F(GarminConnectImporterTest, ThePaneNamesTheServiceOnlyInItsDescription)
{
    // The pane fills in the service's name in its description and leaves the placeholder in the
    // other text checked here. The importer fills in the name under that same key, so a message
    // shown to the user has to be taken from the importer.
    const auto pane = GarminConnectImportController::create();
    EXPECT_EQ(pane->localizedStringForKey(GarminConnectImportController::DescriptionKey).contains(QStringLiteral("<service>")),
              false);
    EXPECT_TRUE(pane->localizedStringForKey(GarminConnectImportController::DescriptionKey).contains(QStringLiteral("Garmin Connect")));
    EXPECT_TRUE(pane->localizedStringForKey(QStringLiteral("import.workout.onlineService.loginFailed"))
                    .contains(QStringLiteral("<service>")));
    EXPECT_TRUE(importer->localizedStringForKey(QStringLiteral("import.workout.onlineService.loginFailed"))
                    .contains(QStringLiteral("Garmin Connect")));
    pane->dispose();
}

TEST_F(GarminConnectImporterTest, ThePaneKeepsThePasswordInTheSecretStoreAndFailsPlainly)
{
    // A store in memory takes the place of the shared one, so the test neither reads nor changes
    // the passwords kept on the machine. The shared store is global and is therefore reset at the
    // end of the test.
    auto secrets = std::make_shared<platform::MemorySecretStore>();
    platform::SecretStore::setShared(secrets);
    const UserDefaultScope login(GarminConnectImportController::UsernameDefaultsKey, QVariant());
    // A refused login is not kept; the refusal ends the attempt: alert, progress stopped, ready
    // for another Connect.
    serveSignIn(true);
    // An empty activity list lets the accepted attempt further down finish without downloads. The
    // refused one does not get this far.
    server.setPage(QStringLiteral("/modern/proxy/activitylist-service/activities/search/activities"), "[]");
    const auto pane = GarminConnectImportController::create();
    pane->setDownloadManager(manager);
    pane->view();
    pane->usernameField()->setText(QStringLiteral("ann"));
    pane->passwordField()->setText(QStringLiteral("wrong-1"));
    pane->connect(nullptr);
    // Connect returns while the attempt is still under way. No main loop has run since, so the
    // pane must already be busy and its button disabled, which keeps a second attempt from
    // starting beside the first.
    EXPECT_TRUE(pane->isBusy());
    EXPECT_FALSE(pane->connectButton()->isEnabled());
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return !pane->isBusy(); }, 15000));
    EXPECT_TRUE(pane->progressIndicator()->isHidden());
    EXPECT_TRUE(pane->connectButton()->isEnabled());
    EXPECT_TRUE(moraveltest::dismissDialogShowing(QStringLiteral("Could not sign in to Garmin Connect")));
    // The password is looked up under the user name just typed; finding one would mean it was
    // stored before the service had accepted it.
    EXPECT_FALSE(secrets->readPassword(GarminConnectImportController::SecretService, QStringLiteral("ann")));

    serveSignIn();
    pane->passwordField()->setText(QStringLiteral("s3cret-77"));
    pane->connect(nullptr);
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return !pane->isBusy(); }, 15000));
    pane->dispose();
    // The user name goes to the defaults and the password to the secret store under that name. The
    // next pane needs the name first to find the password.
    EXPECT_EQ(platform::UserDefaults::standard().stringForKey(GarminConnectImportController::UsernameDefaultsKey),
              QStringLiteral("ann"));
    EXPECT_EQ(secrets->readPassword(GarminConnectImportController::SecretService, QStringLiteral("ann")),
              QStringLiteral("s3cret-77"));
    {
        // The next pane fills both fields from there.
        const auto next = GarminConnectImportController::create();
        next->view();
        EXPECT_EQ(next->usernameField()->text(), QStringLiteral("ann"));
        EXPECT_EQ(next->passwordField()->text(), QStringLiteral("s3cret-77"));
        next->dispose();
    }
    {
        // Without a secret service the user name is still offered, the password asked again.
        platform::SecretStore::setShared(std::make_shared<UnavailableSecretStore>());
        const auto next = GarminConnectImportController::create();
        next->view();
        EXPECT_EQ(next->usernameField()->text(), QStringLiteral("ann"));
        EXPECT_TRUE(next->passwordField()->text().isEmpty());
        next->dispose();
    }
    // Drops the store without a service, which would otherwise stay in place for the tests that
    // follow.
    platform::SecretStore::setShared(nullptr);
}


TEST_F(GarminConnectImporterTest, ThePaneGoesOnSixtySecondsAfterTheDownloadsStartedWhateverStillRuns)
{
    // This address takes the request and gives no answer, so the download is still running when
    // the minute is over.
    server.setSilent(QStringLiteral("/modern/proxy/download-service/files/activity/1"));
    const auto pane = GarminConnectImportController::create();
    pane->setDownloadManager(manager);
    pane->view();
    // An attempt without credentials ends at once (and makes the attempt's importer).
    pane->connect(nullptr);
    // The downloads are started directly further down and need the importer that an attempt makes,
    // hence the attempt without credentials.
    ASSERT_TRUE(pane->importer());
    EXPECT_TRUE(moraveltest::dismissDialogShowing(QStringLiteral("Could not sign in to Garmin Connect")));

    // The clock is put under manual control after the attempt above has ended, so that just the
    // wait for the downloads depends on it.
    ManualClockScope clock;
    // These two calls put the pane in the state that a real attempt would have reached by the time
    // it starts its downloads.
    pane->setIsBusy(true);
    pane->startProgress();
    pane->fetchActivites({GarminConnectActivityHeader::activityHeaderWithDict(activity(1).toVariantMap())});
    // The bar counts activities: one header gives a maximum of 1, and the value stays 0 as that
    // download has not ended.
    EXPECT_EQ(pane->progressIndicator()->maximum(), 1);
    EXPECT_EQ(pane->progressIndicator()->value(), 0);
    // The semaphore arms its timer on its own queue.
    moraveltest::runMainLoopFor(200);
    // At 59 seconds the pane must still wait. The loop runs afterwards so that a timer set too
    // short would have its chance to fire and be noticed.
    clock.advanceSeconds(59);
    moraveltest::runMainLoopFor(200);
    EXPECT_TRUE(pane->isBusy());
    EXPECT_FALSE(pane->progressIndicator()->isHidden());
    // 59 + 1.5 = 60.5 seconds, just past the limit. The pane goes on although the silent download
    // never ended; the tear-down cancels it.
    clock.advanceSeconds(1.5);
    EXPECT_TRUE(moraveltest::runMainLoopUntil([&] { return !pane->isBusy(); }));
    EXPECT_TRUE(pane->progressIndicator()->isHidden());
    pane->dispose();
}

TEST_F(GarminConnectImporterTest, ASearchWithoutActivitiesGoesStraightOn)
{
    serveSignIn();
    server.setPage(QStringLiteral("/modern/proxy/activitylist-service/activities/search/activities"), "[]");
    const auto pane = GarminConnectImportController::create();
    pane->setDownloadManager(manager);
    pane->view();
    pane->usernameField()->setText(QStringLiteral("ann"));
    pane->passwordField()->setText(QStringLiteral("pw"));
    pane->connect(nullptr);
    // The 15 seconds allowed are less than the minute the pane waits for downloads, so a pane that
    // waited with nothing to download would fail here.
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return !pane->isBusy(); }, 15000));
    // No activities give a maximum of 0. The bar must still be hidden and the pane ready again,
    // though no download ever reports its end.
    EXPECT_EQ(pane->progressIndicator()->maximum(), 0);
    EXPECT_TRUE(pane->progressIndicator()->isHidden());
    EXPECT_TRUE(filesBelow(GarminConnectImporter::downloadImportPath()).isEmpty());
    pane->dispose();
}

} // namespace GarminConnectImporterTests
