/*
 * Uploads a local folder to a LocalFTPServer on the loopback address and compares what arrived in
 * the server's root with what was written. The fixture builds a request that succeeds as it
 * stands; a test changes its own copy, writes files, creates an upload and either blocks in run()
 * or gives start() a handler and runs the main loop. The result keeps the log-in apart from the
 * files, so the tests can check which step failed and that the steps after it were not attempted.
 * An upload is good for one run, so each transfer needs a new one.
 */
#include "Platform/Net/FTPUpload.h"

#include "Platform/Dispatch/DispatchQueue.h"

#include "ClosedPort.h"
#include "LocalFTPServer.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <mutex>

// Helpers and tests in a namespace of their own: unity builds put this file together with others.
namespace FTPUploadTestsSupport {

using moraveltest::runMainLoopUntil;
using platform::DispatchQueue;
using platform::FTPUpload;
using Failure = FTPUpload::Failure;

// The same seed gives the same bytes on each run. Over all 256 values they include zeros and line
// ends, so a transfer that stops at a zero or converts line ends would be noticed.
QByteArray randomBytes(int size, quint32 seed)
{
    QRandomGenerator generator(seed);
    // May start uninitialized because the loop writes every byte; bounded(256) gives 0 to 255.
    QByteArray bytes(size, Qt::Uninitialized);
    for (char &byte : bytes)
        byte = char(generator.bounded(256));
    return bytes;
}

// Makes the parent folders as needed. The file is flushed and closed when the function returns, so
// an upload started afterwards reads it whole. A failed assertion here leaves only this helper,
// not the test that called it.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    // The marker tells a missing file from an empty one, which matters as one of the uploaded
    // files has no bytes.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

class FTPUploadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The server is started by its constructor, before SetUp() runs; if this fails, the test
        // body is skipped.
        ASSERT_TRUE(server.isRunning()) << server.error().toStdString();
        local = folder.filePath(QStringLiteral("weblog"));
        QDir().mkpath(local);
    }

    // By default files land in site/log under the server's root. The base folder has to exist
    // there, while the remote folder below it is made by the upload.
    FTPUpload::Request request(const QString &basePath = QStringLiteral("site"),
                               const QString &remotePath = QStringLiteral("log")) const
    {
        FTPUpload::Request request;
        request.host = QStringLiteral("127.0.0.1");
        request.port = server.port();
        request.account = LocalFTPServer::account;
        request.password = LocalFTPServer::password;
        request.basePath = basePath;
        request.remotePath = remotePath;
        request.localPath = local;
        // The server's own certificate is what the upload trusts; without this path the handshake
        // fails, as the case of the untrusted certificate shows.
        request.trustedCertificatesPath = server.certificatePath();
        request.connectTimeout = 10;
        request.stallTimeout = 10;
        return request;
    }

    LocalFTPServer server;
    QTemporaryDir folder;
    QString local;
};


TEST_F(FTPUploadTest, SendsEveryFileByteForByteIntoFoldersItMakes)
{
    // Chosen for their edge cases: an empty file, names with spaces and a '#' that would break an
    // unescaped URL, nested folders, a hidden file and contents too large for one small write.
    const QHash<QString, QByteArray> files{
        {QStringLiteral("weblog.html"), QByteArray("<html><body>Run</body></html>\n")},
        {QStringLiteral("feed.xml"), QByteArray()},
        {QStringLiteral("entries/2026 12 14/track #1.gpx"), randomBytes(70000, 1)},
        {QStringLiteral("entries/2026 12 14/graph.png"), randomBytes(300000, 2)},
        {QStringLiteral(".hidden"), QByteArray("kept")},
    };
    for (auto it = files.begin(); it != files.end(); ++it)
        writeFile(QDir(local).filePath(it.key()), it.value());

    std::mutex mutex;
    QList<FTPUpload::Progress> progress;
    auto upload = FTPUpload::create(request());
    // May be called on a thread other than the main one, so the list is guarded by the mutex here
    // and where it is read below.
    upload->setProgressHandler([&](const FTPUpload::Progress &step) {
        std::lock_guard lock(mutex);
        progress.append(step);
    });
    std::optional<FTPUpload::Result> result;
    // The outcome is delivered on the main queue, so it comes only while the main loop runs. It is
    // set and read on the main thread and needs no lock.
    upload->start(DispatchQueue::main(), [&](const FTPUpload::Result &outcome) {
        EXPECT_TRUE(DispatchQueue::isMainThread());
        result = outcome;
    });
    ASSERT_TRUE(runMainLoopUntil([&] { return result.has_value(); }, 30000));

    EXPECT_TRUE(result->succeeded());
    EXPECT_EQ(result->firstFailure(), nullptr);
    EXPECT_EQ(result->login.failure, Failure::None);
    ASSERT_EQ(result->files.size(), files.size());
    QStringList sent;
    for (const FTPUpload::StepResult &file : result->files) {
        sent.append(file.relativePath);
        EXPECT_TRUE(file.succeeded()) << file.relativePath.toStdString() << ": " << file.curlMessage.toStdString();
        // 226 is the FTP reply that a transfer is complete, so success rests on the server's word
        // and not just on the bytes having left.
        EXPECT_EQ(file.replyCode, 226) << file.reply.toStdString();
        EXPECT_TRUE(file.reply.startsWith(QLatin1String("226"))) << file.reply.toStdString();
        EXPECT_EQ(file.bytesSent, files.value(file.relativePath).size());
        EXPECT_EQ(readFile(QDir(server.root()).filePath(QStringLiteral("site/log/") + file.relativePath)),
                  files.value(file.relativePath))
            << file.relativePath.toStdString();
    }
    QStringList expected = files.keys();
    // QHash has no order of its own, but the upload sends by sorted path: .hidden, both files
    // under entries, feed.xml, weblog.html.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(sent, expected);

    // Progress counts up to the whole, file by file.
    std::lock_guard lock(mutex);
    ASSERT_FALSE(progress.isEmpty());
    // 30 + 0 + 70000 + 300000 + 4 = 370034 bytes, which the last progress step must report both as
    // the whole and as sent.
    qint64 total = 0;
    for (const QByteArray &bytes : files)
        total += bytes.size();
    // Neighbouring steps may be equal, for instance around the empty file, but must not go back.
    for (qsizetype i = 1; i < progress.size(); ++i) {
        EXPECT_GE(progress[i].bytesSent, progress[i - 1].bytesSent);
        EXPECT_GE(progress[i].fileIndex, progress[i - 1].fileIndex);
    }
    EXPECT_EQ(progress.last().bytes, total);
    EXPECT_EQ(progress.last().bytesSent, total);
    EXPECT_EQ(progress.last().fileCount, int(files.size()));
}

TEST_F(FTPUploadTest, AnAbsoluteBaseFolderAndNoRemoteFolder)
{
    writeFile(QDir(local).filePath(QStringLiteral("index.html")), "absolute");
    // A leading slash counts from the server's root, the trailing one adds no empty folder, and
    // with an empty remote path the files go straight into the base folder.
    const FTPUpload::Result result = FTPUpload::create(request(QStringLiteral("/site/"), QString()))->run();
    // The message is evaluated only when the assertion fails, and then firstFailure() isn't null.
    ASSERT_TRUE(result.succeeded()) << result.firstFailure()->curlMessage.toStdString();
    EXPECT_EQ(readFile(QDir(server.root()).filePath(QStringLiteral("site/index.html"))), QByteArray("absolute"));
}

TEST_F(FTPUploadTest, FailuresSayWhyAndStopTheTransfer)
{
    writeFile(QDir(local).filePath(QStringLiteral("a.html")), "a");
    writeFile(QDir(local).filePath(QStringLiteral("b.html")), "b");

    struct Case
    {
        const char *name;
        std::function<void(FTPUpload::Request &)> change;
        Failure failure;
        // Whether the log-in fails, rather than the first file.
        bool atLogin;
        // The server's last reply code for the failed step, or 0 where the failure came without
        // one, as with a closed port or a missing local folder.
        long replyCode;
    };
    // The reply code alone doesn't settle the kind of failure: 550 means a missing folder at the
    // log-in but a failed transfer at a file. With the untrusted certificate, 234 is the server's
    // agreement to start TLS; the handshake that follows is what fails.
    const Case cases[] = {
        {"wrong password", [](FTPUpload::Request &r) { r.password = QStringLiteral("wrong"); }, Failure::Login, true, 530},
        {"missing base folder", [](FTPUpload::Request &r) { r.basePath = QStringLiteral("site/missing"); },
         Failure::MissingFolder, true, 550},
        {"full web space", [](FTPUpload::Request &r) { r.basePath = QStringLiteral("full"); }, Failure::StorageFull, false,
         552},
        {"refused write", [](FTPUpload::Request &r) { r.basePath = QStringLiteral("readonly/weblog"); r.remotePath.clear(); },
         Failure::Transfer, false, 550},
        {"refused folder",
         [](FTPUpload::Request &r) {
             // Here the remote folder can't be made, whereas the case before clears the remote
             // path and has the file itself refused.
             r.basePath = QStringLiteral("readonly");
             r.remotePath = QStringLiteral("new");
         },
         Failure::Transfer, false, 550},
        {"closed port", [](FTPUpload::Request &r) { r.port = moraveltest::closedPort(); }, Failure::Connection, true, 0},
        {"no host name", [](FTPUpload::Request &r) { r.host = QStringLiteral("user@host/path"); }, Failure::Connection,
         true, 0},
        {"missing local folder", [](FTPUpload::Request &r) { r.localPath += QStringLiteral("/missing"); },
         Failure::LocalFile, true, 0},
        {"untrusted certificate", [](FTPUpload::Request &r) { r.trustedCertificatesPath.clear(); }, Failure::Security,
         true, 234},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each case, so that one case's change doesn't carry over to the next.
        FTPUpload::Request r = request();
        c.change(r);
        const FTPUpload::Result result = FTPUpload::create(r)->run();
        EXPECT_FALSE(result.succeeded());
        const FTPUpload::StepResult *failure = result.firstFailure();
        ASSERT_NE(failure, nullptr);
        EXPECT_EQ(failure->failure, c.failure) << failure->curlMessage.toStdString();
        // Compares addresses: firstFailure() points into the result itself, so the pointer is good
        // only as long as the result.
        EXPECT_EQ(failure == &result.login, c.atLogin);
        EXPECT_EQ(failure->replyCode, c.replyCode) << failure->reply.toStdString();
        EXPECT_FALSE(failure->curlMessage.isEmpty());
        if (!c.atLogin) {
            // The first file failed; the second was never tried.
            ASSERT_EQ(result.files.size(), 2);
            EXPECT_TRUE(result.files[0].attempted);
            EXPECT_FALSE(result.files[1].attempted);
            EXPECT_TRUE(failure->reply.startsWith(QString::number(c.replyCode))) << failure->reply.toStdString();
        } else {
            // No count is checked here, as the list may differ with how early the upload gave up;
            // whatever it holds must be untried.
            for (const FTPUpload::StepResult &file : result.files)
                EXPECT_FALSE(file.attempted);
        }
        for (const QString &text : {failure->curlMessage, failure->reply})
            EXPECT_FALSE(text.contains(LocalFTPServer::password)) << text.toStdString();
    }
    // Nothing arrived anywhere but where the test's folders were made.
    EXPECT_FALSE(QFile::exists(QDir(server.root()).filePath(QStringLiteral("full/log/a.html"))));
    EXPECT_FALSE(QFile::exists(QDir(server.root()).filePath(QStringLiteral("readonly/weblog/a.html"))));
    EXPECT_FALSE(QFile::exists(QDir(server.root()).filePath(QStringLiteral("site/missing"))));
    EXPECT_FALSE(QFile::exists(QDir(server.root()).filePath(QStringLiteral("readonly/new"))));
}

TEST_F(FTPUploadTest, CancelEndsTheFileInProgressAndLeavesTheRestUntried)
{
    // 8 << 20 is 8388608 bytes, enough for progress to be reported before the file is through. The
    // numbers in the names make this file go first.
    writeFile(QDir(local).filePath(QStringLiteral("1-large.bin")), randomBytes(8 << 20, 3));
    writeFile(QDir(local).filePath(QStringLiteral("2-small.txt")), "small");
    auto upload = FTPUpload::create(request());
    upload->setProgressHandler([&](const FTPUpload::Progress &progress) {
        // Waits for the first bytes of a file, so that the cancel hits a transfer and not the
        // log-in. It is called from within the handler while run() is still busy.
        if (progress.fileBytesSent > 0)
            upload->cancel();
    });
    const FTPUpload::Result result = upload->run();
    EXPECT_TRUE(upload->isCancelled());
    EXPECT_FALSE(result.succeeded());
    ASSERT_EQ(result.files.size(), 2);
    EXPECT_EQ(result.files[0].failure, Failure::Cancelled);
    EXPECT_LT(result.files[0].bytesSent, 8 << 20);
    EXPECT_FALSE(result.files[1].attempted);
    EXPECT_FALSE(QFile::exists(QDir(server.root()).filePath(QStringLiteral("site/log/2-small.txt"))));
}

TEST_F(FTPUploadTest, AnUploadRunsOnce)
{
    writeFile(QDir(local).filePath(QStringLiteral("a.html")), "a");
    auto upload = FTPUpload::create(request());
    EXPECT_TRUE(upload->run().succeeded());
    const FTPUpload::Result second = upload->run();
    EXPECT_FALSE(second.succeeded());
    // The second run is refused through an ordinary result, as a failure of the log-in step,
    // although the first one went well.
    EXPECT_EQ(second.login.failure, Failure::Transfer);
}

// Doesn't use the fixture, whose server offers encryption; this one is started without it.
TEST(FTPUploadPlainServerTest, PlainFTPOnlyWhenAllowed)
{
    LocalFTPServer server(LocalFTPServer::Security::Plain);
    ASSERT_TRUE(server.isRunning()) << server.error().toStdString();
    QTemporaryDir folder;
    writeFile(folder.filePath(QStringLiteral("page.html")), "plain");

    // The remote path is left unset, so the page goes straight into the base folder.
    FTPUpload::Request request;
    request.host = QStringLiteral("127.0.0.1");
    request.port = server.port();
    request.account = LocalFTPServer::account;
    request.password = LocalFTPServer::password;
    request.basePath = QStringLiteral("site");
    request.localPath = folder.path();

    const FTPUpload::Result refused = FTPUpload::create(request)->run();
    ASSERT_NE(refused.firstFailure(), nullptr);
    EXPECT_EQ(refused.firstFailure(), &refused.login);
    // Told apart from a failed handshake: the user can do something about this one.
    EXPECT_EQ(refused.login.failure, Failure::NoEncryption) << refused.login.curlMessage.toStdString();
    EXPECT_FALSE(QFile::exists(QDir(server.root()).filePath(QStringLiteral("site/page.html"))));

    // The same request with one flag changed, given to a new upload because the first one is
    // spent.
    request.allowsPlainFTP = true;
    const FTPUpload::Result allowed = FTPUpload::create(request)->run();
    EXPECT_TRUE(allowed.succeeded());
    EXPECT_EQ(readFile(QDir(server.root()).filePath(QStringLiteral("site/page.html"))), QByteArray("plain"));
}

} // namespace FTPUploadTestsSupport
