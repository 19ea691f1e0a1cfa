/*
 * Publishes an exported web log to a local FTP server and compares what arrives there with what
 * was written. The setup tests need no server: they check which settings are taken, the public
 * address built from them and the default for unencrypted connections. The upload tests go through
 * a fixture that starts the server, writes the export and trusts the server's certificate; each
 * test then calls setup before it uploads. An upload reports a null string for success and a key
 * for failure, either as its return value or through a callback. Output is captured during
 * uploads, so that the log can be searched for the password.
 */
#include "Converter/MRWebUpload.h"

#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/Null.h"
#include "Platform/Foundation/UserDefaults.h"

#include "ClosedPort.h"
#include "LocalFTPServer.h"
#include "OutputCapture.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Helpers and tests in a namespace of their own: unity builds put this file together with others.
namespace MRWebUploadTestsSupport {

using moraveltest::runMainLoopUntil;

const QString kSite = QStringLiteral("example.org/~walker");

// Creates the parent folders first, since opening a file for writing does not. The fatal check
// leaves only this helper, so the caller goes on after a failure.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

// A file that cannot be opened reads as a marker text, which keeps it apart from an empty file and
// makes the failed comparison easy to read.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// What the diary exports: a page, a feed and per-entry pictures and tracks.
QHash<QString, QByteArray> writeWebLog(const QString &folder)
{
    QByteArray picture(200000, Qt::Uninitialized);
    // The fixed seed gives the same picture bytes in each run, so a failure can be repeated.
    QRandomGenerator generator(7);
    // The upper bound is exclusive, so the values run from 0 to 255 and also include bytes that a
    // text-mode transfer could change.
    for (char &byte : picture)
        byte = char(generator.bounded(256));
    // The keys are paths relative to the export folder. They cover a subfolder and names with a
    // space, and the contents mix both kinds of line ending, so a conversion on the way would be
    // noticed.
    const QHash<QString, QByteArray> files{
        {QStringLiteral("weblog.html"), QByteArray("<html><body><h1>Diary</h1></body></html>\n")},
        {QStringLiteral("weblog.xml"), QByteArray("<?xml version=\"1.0\"?><rss version=\"2.0\"/>\n")},
        {QStringLiteral("entries/Morning run.png"), picture},
        {QStringLiteral("entries/Morning run.gpx"), QByteArray("<gpx version=\"1.1\"/>\r\n")},
    };
    for (auto it = files.begin(); it != files.end(); ++it)
        writeFile(QDir(folder).filePath(it.key()), it.value());
    // The map is returned as the expected content; the tests compare the server's files with it
    // and do not read the export again.
    return files;
}

// Holds one server, one export and one publisher per test. Members are destroyed in reverse order,
// so the publisher goes before the server it talked to.
class MRWebUploadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running against a server that did not
        // start.
        ASSERT_TRUE(server.isRunning()) << server.error().toStdString();
        local = folder.filePath(QStringLiteral("export"));
        files = writeWebLog(local);
        // The connection is encrypted and the upload fails with "uploadFailed" without this, as
        // the untrusted certificate case shows.
        publisher.setTrustedCertificatesPath(server.certificatePath());
    }
    // The defaults outlive a single test, so a permission for plain FTP must not be left for the
    // next one.
    void TearDown() override { platform::UserDefaults::standard().removeObjectForKey(MRWebUpload::AllowsPlainFTPDefaultsKey); }

    // Calls the publisher with working settings unless the test replaces one. A null host stands
    // for the local server; the test is for null, so an empty host would be passed on as it is.
    void setup(const QString &subPath = QStringLiteral("site"), const QString &password = LocalFTPServer::password,
               const QString &host = QString())
    {
        platform::Error error;
        // Passing an error object matters here: it turns on the checks of the settings, which are
        // skipped without one.
        ASSERT_TRUE(publisher.setupForFTP(host.isNull() ? server.hostAndPort() : host, LocalFTPServer::account, password,
                                          subPath, kSite, &error))
            << error.description().toStdString();
    }

    // The folder on the server that the remote path names.
    QString published(const QString &path) const { return QDir(server.root()).filePath(path); }

    LocalFTPServer server;
    QTemporaryDir folder;
    QString local;
    QHash<QString, QByteArray> files;
    MRWebUpload publisher;
};


// Each case starts from known earlier settings, so a refused setup can be shown to leave all five
// of them as they were.
TEST(MRWebUploadSetupTest, RefusesIncompleteSettingsAndKeepsThePreviousOnes)
{
    MRWebUpload publisher;
    // Two ways of saying "no value" are tried: an invalid variant and the platform's null object.
    // Both must read back as an absent text.
    const QVariant nil;
    const QVariant null = platform::null();
    struct Case
    {
        const char *name;
        QVariant server, account, password, subPath, site;
        bool passError;
        bool taken;
    };
    const Case cases[] = {
        {"server without scheme", "ftp.example.org", "walker", "secret", "htdocs", "example.org/log", true, true},
        {"server with port", "ftp.example.org:2121", "walker", "secret", nil, nil, true, true},
        {"server with scheme", "ftp://ftp.example.org", "walker", "secret", "htdocs", "example.org", true, false},
        {"empty password", "ftp.example.org", "walker", "", "htdocs", "example.org", true, false},
        {"no password", "ftp.example.org", "walker", nil, "htdocs", "example.org", true, false},
        {"null-object account", "ftp.example.org", null, "secret", "htdocs", "example.org", true, false},
        {"empty server", "", "walker", "secret", "htdocs", "example.org", true, false},
        // Without an error out-parameter the settings are taken as they are.
        {"scheme, no error wanted", "ftp://ftp.example.org", "walker", "secret", null, "example.org", false, true},
        {"empty password, no error wanted", "ftp.example.org", "walker", "", "htdocs", "example.org", false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Without this reset a case would be compared with whatever the last accepted case left
        // behind.
        ASSERT_TRUE(publisher.setupForFTP("previous.example.org", "runner", "old secret", "www", "example.org/www"));
        platform::Error error;
        bool taken = false;
        QByteArray trace;
        {
            // The inner scope ends the capture before the checks, so that their failure messages
            // reach the real output.
            OutputCapture capture;
            taken = publisher.setupForFTP(c.server, c.account, c.password, c.subPath, c.site, c.passError ? &error : nullptr);
            trace = capture.standardOutput() + capture.standardError();
        }
        EXPECT_EQ(taken, c.taken);
        if (c.taken) {
            EXPECT_TRUE(error.isNull());
            EXPECT_EQ(publisher.ftpServer(), platform::isNilOrNull(c.server) ? QString() : c.server.toString());
            EXPECT_EQ(publisher.ftpAccount(), platform::isNilOrNull(c.account) ? QString() : c.account.toString());
            EXPECT_EQ(publisher.ftpPassword(), platform::isNilOrNull(c.password) ? QString() : c.password.toString());
            EXPECT_EQ(publisher.ftpSubPath(), platform::isNilOrNull(c.subPath) ? QString() : c.subPath.toString());
            // Comparing texts alone would not do, because a null and an empty QString are equal.
            // An absent sub-path must stay null, and a given one must not become null.
            EXPECT_TRUE(publisher.ftpSubPath().isNull() == platform::isNilOrNull(c.subPath));
            EXPECT_EQ(publisher.ftpSiteURL(), platform::isNilOrNull(c.site) ? QString() : c.site.toString());
        } else {
            // A refusal gives the same error whatever was wrong with the settings; only domain,
            // code and texts are promised, not the setting at fault.
            EXPECT_EQ(error.domain(), QStringLiteral("MRWebUpload"));
            EXPECT_EQ(error.code(), 1);
            EXPECT_EQ(error.localizedDescription(), QStringLiteral("Unable to access your FTP account"));
            EXPECT_EQ(error.localizedRecoverySuggestion(),
                      QStringLiteral("The connection has failed. Please check your username and password and make "
                                     "sure you are able access the account."));
            EXPECT_TRUE(trace.contains("initFromPreferencesWithApplicationID failed: ")) << trace.toStdString();
            EXPECT_EQ(publisher.ftpServer(), QStringLiteral("previous.example.org"));
            EXPECT_EQ(publisher.ftpAccount(), QStringLiteral("runner"));
            EXPECT_EQ(publisher.ftpPassword(), QStringLiteral("old secret"));
            EXPECT_EQ(publisher.ftpSubPath(), QStringLiteral("www"));
            EXPECT_EQ(publisher.ftpSiteURL(), QStringLiteral("example.org/www"));
        }
    }
}

TEST(MRWebUploadSetupTest, PublicAddressOfAPath)
{
    MRWebUpload publisher;
    // Before any setup there is no site, so no address can be built.
    EXPECT_FALSE(publisher.remoteURIForFTPPath(QStringLiteral("weblog.html")).isValid());

    struct Case
    {
        QVariant site;
        QString path;
        QString address;
    };
    // Site and path are joined by exactly one slash, whether the site ends with one, the path
    // starts with one or neither does. A null path gives the site's own address without a slash
    // added.
    const Case cases[] = {
        {"example.org/~walker", "weblog.html", "http://example.org/~walker/weblog.html"},
        {"example.org/~walker/", "weblog.html", "http://example.org/~walker/weblog.html"},
        {"example.org", "entries/run.png", "http://example.org/entries/run.png"},
        {"example.org:8080/log", "/weblog.html", "http://example.org:8080/log/weblog.html"},
        {"example.org/log", QString(), "http://example.org/log"},
        // No site address, or text that makes no URL: none.
        {"", "weblog.html", ""},
        {platform::null(), "weblog.html", ""},
        {QVariant(), "weblog.html", ""},
        {"example.org/my log", "weblog.html", ""},
        {"example.org/%zz", "weblog.html", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.site.toString().toStdString() + " + " + c.path.toStdString());
        // No error object is passed, so the cases with an empty or absent site get past the setup
        // and reach the address code.
        ASSERT_TRUE(publisher.setupForFTP("ftp.example.org", "walker", "secret", QVariant(), c.site));
        const QUrl url = publisher.remoteURIForFTPPath(c.path);
        // An invalid URL is turned into an empty text, which lets the cases write "no address" as
        // "".
        EXPECT_EQ(url.isValid() ? url.toString() : QString(), c.address);
    }
}

TEST(MRWebUploadSetupTest, PlainFTPIsNotAllowedUnlessTheUserSaysSo)
{
    // A value set by an earlier test would hide the registered default, so it is removed first.
    platform::UserDefaults::standard().removeObjectForKey(MRWebUpload::AllowsPlainFTPDefaultsKey);
    MRWebUpload publisher;
    // The key is spelled out here, so a change of the stored name makes this test fail even if the
    // constant changes with it.
    const QVariant registered = platform::UserDefaults::standard().objectForKey(QStringLiteral("MRWebUpload allowsPlainFTP"));
    // An absent value would also read as false; this line proves that a default is really
    // registered.
    ASSERT_TRUE(registered.isValid());
    EXPECT_FALSE(registered.toBool());
}

TEST_F(MRWebUploadTest, PublishesEveryFileByteForByte)
{
    setup();
    QByteArray trace;
    // Null means success, so the start value must be something else; otherwise an upload that
    // never ran would pass.
    QString result = QStringLiteral("<not run>");
    {
        OutputCapture capture;
        // As a caller on a queue does.
        std::atomic<bool> done{false};
        // The blocking form runs on another queue while the main thread keeps its loop turning.
        // The block refers to the test's locals, so the test has to wait for it before they go.
        platform::DispatchQueue::global()->async([&] {
            result = publisher.uploadPath(local, QStringLiteral("weblog"));
            // The flag is set after the result. As it is atomic, the main thread that sees it true
            // also sees the finished result.
            done = true;
        });
        ASSERT_TRUE(runMainLoopUntil([&] { return done.load(); }, 30000));
        trace = capture.standardOutput() + capture.standardError();
    }
    EXPECT_TRUE(result.isNull()) << result.toStdString() << "\n" << trace.toStdString();
    // The path on the server is the sub-path, the remote path and the relative name, for example
    // "site/weblog/entries/Morning run.gpx".
    for (auto it = files.begin(); it != files.end(); ++it)
        EXPECT_EQ(readFile(published(QStringLiteral("site/weblog/") + it.key())), it.value()) << it.key().toStdString();

    EXPECT_TRUE(trace.contains(QStringLiteral("Publish to ftp://%1/site/weblog").arg(server.hostAndPort()).toUtf8()))
        << trace.toStdString();
    EXPECT_TRUE(trace.contains("Visible at http://example.org/~walker/weblog")) << trace.toStdString();
    // The address in the log names host and path only; the password must not appear anywhere in
    // the captured text.
    EXPECT_FALSE(trace.contains(LocalFTPServer::password.toUtf8())) << trace.toStdString();
    EXPECT_EQ(publisher.remoteURIForFTPPath(QStringLiteral("weblog/weblog.html")),
              QUrl(QStringLiteral("http://example.org/~walker/weblog/weblog.html")));
}

TEST_F(MRWebUploadTest, AnAbsentSubPathPublishesIntoTheHomeFolder)
{
    platform::Error error;
    // Calls the publisher directly, because the fixture's helper takes a QString and this test
    // needs an invalid variant for the sub-path.
    ASSERT_TRUE(publisher.setupForFTP(server.hostAndPort(), LocalFTPServer::account, LocalFTPServer::password, QVariant(),
                                      kSite, &error));
    QByteArray trace;
    QString result;
    {
        OutputCapture capture;
        result = publisher.uploadPath(local, QStringLiteral("site/home"));
        trace = capture.standardOutput() + capture.standardError();
    }
    EXPECT_TRUE(result.isNull()) << result.toStdString();
    // The absent sub-path shows up as "." in the address, so the path is taken from the folder the
    // login leads to.
    EXPECT_TRUE(trace.contains(QStringLiteral("Publish to ftp://%1/./site/home").arg(server.hostAndPort()).toUtf8()))
        << trace.toStdString();
    EXPECT_EQ(readFile(published(QStringLiteral("site/home/weblog.html"))), files.value(QStringLiteral("weblog.html")));
}

TEST_F(MRWebUploadTest, FailuresGiveTheirKeysAndNeverThePassword)
{
    // An unusual text, so that finding it in the log can only mean that the password was written
    // there.
    const QString wrongPassword = QStringLiteral("wrong-Secret-4711");
    struct Case
    {
        const char *name;
        std::function<void()> prepare;
        QString remotePath;
        QString key;
    };
    // Each case prepares the same publisher just before its upload, so the order of preparation
    // counts. The sub-paths "full" and "readonly" name folders on the test server that refuse the
    // upload in different ways.
    const Case cases[] = {
        {"wrong password", [&] { setup(QStringLiteral("site"), wrongPassword); }, "weblog", "invalidLogin"},
        {"missing sub-path", [&] { setup(QStringLiteral("site/missing")); }, "weblog", "No such file or directory"},
        {"full web space", [&] { setup(QStringLiteral("full")); }, "weblog", "Disk quota exceeded"},
        {"refused write", [&] { setup(QStringLiteral("readonly")); }, "weblog", "uploadFailed"},
        {"closed port",
         [&] {
             setup(QStringLiteral("site"), LocalFTPServer::password, QStringLiteral("127.0.0.1:%1").arg(moraveltest::closedPort()));
         },
         "weblog", "invalidServer"},
        {"user name in the server",
         [&] {
             // A user name placed before the host is refused as an invalid server; it does not
             // replace the account from the settings.
             setup(QStringLiteral("site"), LocalFTPServer::password, QStringLiteral("eve@") + server.hostAndPort());
         },
         "weblog", "invalidServer"},
        {"untrusted certificate",
         [&] {
             setup();
             // An empty path takes away the trust that the loop has just set, while the settings
             // themselves stay correct.
             publisher.setTrustedCertificatesPath(QString());
         },
         "weblog", "uploadFailed"},
        {"no password after a setup without error",
         [&] { publisher.setupForFTP(server.hostAndPort(), LocalFTPServer::account, QString(), "site", kSite); }, "weblog",
         "invalidLogin"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Restores the trust that the untrusted certificate case removes. It must come before
        // prepare, or it would undo that case's own change.
        publisher.setTrustedCertificatesPath(server.certificatePath());
        c.prepare();
        QString result;
        QByteArray trace;
        {
            OutputCapture capture;
            result = publisher.uploadPath(local, c.remotePath);
            trace = capture.standardOutput() + capture.standardError();
        }
        EXPECT_EQ(result, c.key) << trace.toStdString();
        // The address is logged even for an upload that fails, which also shows that the capture
        // holds the text searched for passwords below.
        EXPECT_TRUE(trace.contains("Publish to ftp://")) << trace.toStdString();
        EXPECT_FALSE(trace.contains(wrongPassword.toUtf8())) << trace.toStdString();
        EXPECT_FALSE(trace.contains(LocalFTPServer::password.toUtf8())) << trace.toStdString();
    }
    // A failed upload leaves no page behind, and a missing sub-path is not created. The folder
    // "site/weblog" is the target of several cases, so one check covers them together.
    EXPECT_FALSE(QFile::exists(published(QStringLiteral("full/weblog/weblog.html"))));
    EXPECT_FALSE(QFile::exists(published(QStringLiteral("readonly/weblog/weblog.html"))));
    EXPECT_FALSE(QFile::exists(published(QStringLiteral("site/missing"))));
    EXPECT_FALSE(QFile::exists(published(QStringLiteral("site/weblog"))));
}

TEST_F(MRWebUploadTest, TheDiarysFormAnswersOnTheMainQueueWithTheSettingsOfItsCall)
{
    setup();
    // An empty optional means that the callback has not run yet; a null string inside it means
    // success.
    std::optional<QString> result;
    bool onMain = false;
    {
        OutputCapture capture;
        publisher.uploadPath(local, QStringLiteral("weblog"), [&](const QString &key) {
            onMain = platform::DispatchQueue::isMainThread();
            result = key;
        });
        // A setup for the next publication does not reach the one under way.
        setup(QStringLiteral("site"), QStringLiteral("changed"));
        // The callback waits for the main queue, which has not been run since the call, so no
        // result can be there yet.
        EXPECT_FALSE(result.has_value());
        ASSERT_TRUE(runMainLoopUntil([&] { return result.has_value(); }, 30000));
    }
    EXPECT_TRUE(onMain);
    EXPECT_TRUE(result->isNull()) << result->toStdString();
    EXPECT_EQ(readFile(published(QStringLiteral("site/weblog/weblog.html"))), files.value(QStringLiteral("weblog.html")));
}

// Uses a server without encryption and therefore not the fixture, whose server offers it. The same
// publisher is refused first and succeeds once the default is set.
TEST(MRWebUploadPlainServerTest, PlainFTPOnlyWhenAllowed)
{
    LocalFTPServer server(LocalFTPServer::Security::Plain);
    ASSERT_TRUE(server.isRunning()) << server.error().toStdString();
    QTemporaryDir folder;
    const QHash<QString, QByteArray> files = writeWebLog(folder.path());
    MRWebUpload publisher;
    ASSERT_TRUE(publisher.setupForFTP(server.hostAndPort(), LocalFTPServer::account, LocalFTPServer::password, "site", kSite));
    {
        OutputCapture capture;
        EXPECT_EQ(publisher.uploadPath(folder.path(), QStringLiteral("weblog")), QStringLiteral("noEncryptedConnection"));
    }
    // The refusal comes before anything is written: not even the target folder exists.
    EXPECT_FALSE(QFile::exists(QDir(server.root()).filePath(QStringLiteral("site/weblog"))));

    // No new setup follows, so the permission takes effect at the next upload of an existing
    // publisher.
    platform::UserDefaults::standard().setBool(true, MRWebUpload::AllowsPlainFTPDefaultsKey);
    QString result;
    {
        OutputCapture capture;
        result = publisher.uploadPath(folder.path(), QStringLiteral("weblog"));
    }
    // There is no TearDown here, so the test removes the key itself, and does so before the
    // checks.
    platform::UserDefaults::standard().removeObjectForKey(MRWebUpload::AllowsPlainFTPDefaultsKey);
    EXPECT_TRUE(result.isNull()) << result.toStdString();
    for (auto it = files.begin(); it != files.end(); ++it)
        EXPECT_EQ(readFile(QDir(server.root()).filePath(QStringLiteral("site/weblog/") + it.key())), it.value());
}

} // namespace MRWebUploadTestsSupport
