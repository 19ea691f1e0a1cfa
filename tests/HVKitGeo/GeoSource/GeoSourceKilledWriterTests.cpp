#include "AbstractGeoSource.h"
#include "GeoSourceRequestCache.h"
#include "HVDownloadManager3.h"
#include "HVNetworkMonitor.h"
#include "TBDispatchMainQueue.h"

#include "TestSupport.h"

#include "Platform/Net/NetworkReachability.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

namespace GeoSourceKilledWriterTestsSupport {

const char *const urlVariable = "MORAVEL_KILLED_WRITER_URL";
const char *const pathVariable = "MORAVEL_KILLED_WRITER_PATH";
constexpr int announcedBytes = 4 * 1024 * 1024;
constexpr int sentBytes = 256 * 1024;

class KilledWriterGeoSource : public AbstractGeoSource
{
public:
    QString identifier() const override { return QStringLiteral("KilledWriter"); }
    QString contentFileExtension() const override { return QStringLiteral("png"); }
};

} // namespace GeoSourceKilledWriterTestsSupport

// The writer: run in a child process that the test below kills. It downloads a tile into its
// disk path from a server that sends part of the body and then waits for ever.
TEST(GeoSourceKilledWriter, ChildDownloadsTile)
{
    using namespace GeoSourceKilledWriterTestsSupport;
    if (qEnvironmentVariableIsEmpty(urlVariable))
        GTEST_SKIP() << "runs only as the child of LeavesNoPartialTile";
    platform::NetworkReachability::simulate(platform::kSCNetworkReachabilityFlagsReachable);
    moraveltest::runMainLoopUntil(
        [] { return HVNetworkMonitor::sharedMonitor()->state() == HVNetworkMonitorStateReachable; });
    const auto manager = HVDownloadManager3::create(TBDispatchQueue::mainQueue());
    manager->downloadURL(QUrl(qEnvironmentVariable(urlVariable)), qEnvironmentVariable(pathVariable),
                         [](const QByteArray &, const platform::Error &, auto &&...) {});
    moraveltest::runMainLoopFor(60000);
}

TEST(GeoSourceKilledWriter, LeavesNoPartialTile)
{
    using namespace GeoSourceKilledWriterTestsSupport;
    if (!qEnvironmentVariableIsEmpty(urlVariable))
        GTEST_SKIP();
    KilledWriterGeoSource source;
    const QString path = GeoSourceRequestCache::diskCachePathForGeoTreeReference(
        GeoTreeReferenceMake({345, 678, 12}, 0, &source));
    ASSERT_FALSE(path.isEmpty());
    QFile::remove(path);

    // Sends the head announcing the whole tile and a part of its body, then nothing more.
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    qint64 written = 0;
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        QTcpSocket *socket = server.nextPendingConnection();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [&, socket] {
            socket->readAll();
            socket->write(QByteArrayLiteral("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: ") +
                          QByteArray::number(announcedBytes) + "\r\n\r\n");
            socket->write(QByteArray(sentBytes, 'p'));
            socket->flush();
        });
        QObject::connect(socket, &QTcpSocket::bytesWritten, socket, [&](qint64 bytes) { written += bytes; });
    });

    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(urlVariable),
                       QStringLiteral("http://127.0.0.1:%1/12/345/678.png").arg(server.serverPort()));
    environment.insert(QString::fromLatin1(pathVariable), path);
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=GeoSourceKilledWriter.ChildDownloadsTile")});
    ASSERT_TRUE(child.waitForStarted());
    // The child has the partial body once it is all written out; give it time to store it.
    const bool sent = moraveltest::runMainLoopUntil([&] { return written > sentBytes; }, 20000);
    moraveltest::runMainLoopFor(500);
    child.kill(); // SIGKILL
    child.waitForFinished();
    ASSERT_TRUE(sent) << child.readAllStandardError().constData();
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
    EXPECT_FALSE(QFile::exists(path));
    // Nor a partial file beside it under another name.
    const QStringList left = QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files | QDir::Hidden);
    EXPECT_TRUE(left.isEmpty()) << left.join(QLatin1Char(' ')).toStdString();
}
