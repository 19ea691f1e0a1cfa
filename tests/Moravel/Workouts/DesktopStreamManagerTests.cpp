/*
 * Drives a DesktopStreamManager against a SyncPeer that plays the phone over a local connection,
 * then checks the files and status texts that come out. The fixture makes its own service registry
 * the current one, and a recording window collects the manager's callbacks. Either the peer
 * connects to the manager's listener, or the manager finds a published service and connects to the
 * peer. Callbacks arrive through the main loop, so a test has to run that loop before it looks at
 * the window.
 */
#include "DesktopStreamManager.h"

#include "External/BonjourTrailSyncService/SyncPeer.h"

#include "UserDefaultScope.h"

#include "NetServiceRegistry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTcpSocket>

#include <gtest/gtest.h>

namespace {

class RecordingStreamWindow : public DesktopStreamManagerController
{
public:
    bool updateStatus(const QString &text) override
    {
        statuses << text;
        return true;
    }
    // Counts files rather than connections: two files sent over one connection leave starts at 2.
    void updateForNetServiceDidConnect(DesktopStreamManager &) override { ++starts; }
    void activateImportButtons() override { ++activations; }
    void addCourseWithFilePath(const QString &path) override { paths << path; }

    QStringList statuses;
    QStringList paths;
    int starts = 0;
    int activations = 0;
};

QByteArray fileContents(const QString &path)
{
    // A file that cannot be opened reads as empty, so a comparison with expected text fails
    // instead of stopping the test.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The ô becomes the two bytes C3 B4 in UTF-8, which gives the first test a character to cut in
// half.
const QByteArray GPXText = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gpx version=\"1.1\"><trk><name>Côte "
                                          "d'Azur</name><trkseg><trkpt lat=\"43.7\" lon=\"7.26\"/></trkseg></trk></gpx>\n")
                               .toUtf8();

class DesktopStreamManagerTest : public ::testing::Test
{
protected:
    // Member initialisers run before this body, so the registry already exists here. It has to be
    // current before a test starts a receiver.
    DesktopStreamManagerTest() { platform::NetServiceDiscovery::setCurrent(registry); }
    ~DesktopStreamManagerTest() override
    {
        // The pointer is still null if a test ends before it creates a receiver. Disposal comes
        // while the registry is still current, in the reverse order of the set-up.
        if (receiver)
            receiver->dispose();
        receiver.reset();
        platform::NetServiceDiscovery::setCurrent(nullptr);
    }

    // A started receiver with a phone connected to its listener.
    std::unique_ptr<SyncPeer> connectPhoneToListener()
    {
        receiver = DesktopStreamManager::create(window);
        receiver->start();
        EXPECT_TRUE(receiver->server() && receiver->server()->isListening());
        auto phone = std::make_unique<SyncPeer>(QStringList{QStringLiteral("connect"), QString::number(receiver->server()->port()),
                                                            QStringLiteral("--no-ack")});
        // The connection is noticed in the main loop, so the phone is handed out once the window
        // has been told of it. A test may then send at once.
        EXPECT_TRUE(moraveltest::runMainLoopUntil([&] { return window->activations == 1; }));
        return phone;
    }

    std::shared_ptr<platform::NetServiceRegistry> registry = std::make_shared<platform::NetServiceRegistry>();
    std::shared_ptr<RecordingStreamWindow> window = std::make_shared<RecordingStreamWindow>();
    std::shared_ptr<DesktopStreamManager> receiver;
};

} // namespace

TEST_F(DesktopStreamManagerTest, AStreamBecomesThatExactFile)
{
    auto phone = connectPhoneToListener();
    // The text arrives in pieces that cut a character and the end marker in two.
    const QByteArray stream = "START|route.gpx|" + GPXText + "TERMINATED";
    // The index of C3 plus one puts the cut between C3 and B4, so decoding each piece by itself
    // would spoil the name.
    const qsizetype cut = stream.indexOf("\xc3\xb4") + 1;
    phone->send(stream.left(cut));
    // TCP keeps no message borders. The pauses give each piece time to arrive in a read of its
    // own.
    phone->sleep(0.3);
    // Leaves out the last four bytes: this piece ends in TERMIN and the next one is ATED.
    phone->send(stream.mid(cut, stream.size() - cut - 4));
    phone->sleep(0.3);
    phone->send(stream.right(4));
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return window->paths.size() == 1; }));
    const QString path = window->paths.first();
    EXPECT_EQ(QFileInfo(path).fileName(), QStringLiteral("route.gpx"));
    EXPECT_EQ(QFileInfo(path).absolutePath(), QFileInfo(receiver->receiveFolder()).absoluteFilePath());
    EXPECT_EQ(fileContents(path), GPXText);
    EXPECT_EQ(window->starts, 1);
    EXPECT_TRUE(window->statuses.contains(QStringLiteral("Data transfer finished from iPhone\n")));
    EXPECT_TRUE(window->statuses.contains(QStringLiteral("Data was saved to file : %1\n").arg(path)));
}

TEST_F(DesktopStreamManagerTest, FileNamesStayInsideTheReceiveFolder)
{
    auto phone = connectPhoneToListener();
    // Two files in one write; the second names folders above.
    phone->send("START|a.kml|<kml/>TERMINATEDSTART|../../x.gpx|<gpx/>TERMINATED");
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return window->paths.size() == 2; }));
    EXPECT_EQ(window->paths.at(0), QDir(receiver->receiveFolder()).filePath(QStringLiteral("a.kml")));
    // The folders in ../../x.gpx are dropped and the last part is kept, so the file lands beside
    // a.kml.
    EXPECT_EQ(window->paths.at(1), QDir(receiver->receiveFolder()).filePath(QStringLiteral("x.gpx")));
    EXPECT_EQ(fileContents(window->paths.at(1)), QByteArray("<gpx/>"));
    EXPECT_EQ(window->starts, 2);
}

TEST_F(DesktopStreamManagerTest, FilesOtherThanGPXAndKMLAreRefused)
{
    auto phone = connectPhoneToListener();
    // One name for each way to fail: a wrong suffix, a suffix with nothing before it, no suffix at
    // all, and a path that ends in a slash and so has no file name.
    for (const char *name : {"run.sh", ".gpx", "notes", "/tmp/"}) {
        // Cleared in each round, so that a size of 1 means an answer to this name and not to the
        // one before.
        window->paths.clear();
        phone->send(QByteArray("START|") + name + "|echo hi\nTERMINATED");
        ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return window->paths.size() == 1; })) << name;
        // A refusal is still reported to the window, as an empty path. The connection stays usable
        // for the next name.
        EXPECT_TRUE(window->paths.first().isEmpty()) << name;
    }
    // Hidden is needed because a stored .gpx would begin with a dot and be left out of a plain
    // listing on Unix.
    EXPECT_TRUE(QDir(receiver->receiveFolder()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(DesktopStreamManagerTest, AFileOverTheLimitDropsTheConnection)
{
    UserDefaultScope limit(DesktopStreamManager::MaximumFileLengthDefaultsKey, 4096);
    auto phone = connectPhoneToListener();
    // No end marker follows, so the limit of 4096 has to act while the 10000 bytes come in, not
    // when the file is complete.
    phone->send("START|big.gpx|" + QByteArray(10000, 'x'));
    ASSERT_TRUE(phone->waitFor(QStringLiteral("closed")));
    EXPECT_FALSE(receiver->inStream());
    EXPECT_TRUE(window->paths.isEmpty());
}

TEST_F(DesktopStreamManagerTest, TheResolvedPhoneServiceCarriesFilesToo)
{
    // The roles are swapped here: the phone listens, and the manager has to find its port through
    // the registry.
    SyncPeer phone({QStringLiteral("listen"), QStringLiteral("--no-ack")});
    const quint16 port = phone.port();
    ASSERT_NE(port, 0);
    registry->publish({DesktopStreamManager::PhoneServiceName, QStringLiteral("_irambla._tcp."), QStringLiteral("local"),
                       QStringLiteral("127.0.0.1"), port});
    receiver = DesktopStreamManager::create(window);
    receiver->start();
    EXPECT_EQ(window->statuses.first(), QStringLiteral("Looking for iPhones running iRambla......\n"));
    ASSERT_TRUE(phone.waitFor(QStringLiteral("connected")));
    // The phone's side of the connection is the other process's: this side hears of it on its
    // own, in whichever order the main loop takes the two.
    EXPECT_TRUE(moraveltest::runMainLoopUntil(
        [&] { return window->statuses.contains(QStringLiteral("iRambla@iPhone connected.\n")); }));
    phone.send("START|walk.gpx|" + GPXText + "TERMINATED");
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return window->paths.size() == 1; }));
    EXPECT_EQ(fileContents(window->paths.first()), GPXText);

    // Withdrawing the service is enough for the manager to let the phone go; the peer itself is
    // still running.
    registry->unpublish(DesktopStreamManager::PhoneServiceName, QStringLiteral("_irambla._tcp."), QStringLiteral("local"));
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return window->statuses.contains(QStringLiteral("iPhone went away\n")); }));
    EXPECT_FALSE(receiver->inStream());
}

TEST_F(DesktopStreamManagerTest, ListensAndAnnouncesOnlyWhileStarted)
{
    receiver = DesktopStreamManager::create(window);
    EXPECT_FALSE(receiver->server());
    receiver->start();
    ASSERT_TRUE(receiver->server());
    // Kept now because stop() takes the server away, and the probe at the end needs the number.
    const quint16 port = receiver->server()->port();

    struct Finder : platform::NetServiceBrowserDelegate
    {
        void netServiceBrowserDidFindService(platform::NetServiceBrowser &, const std::shared_ptr<platform::NetService> &service,
                                             bool) override
        {
            found << service->name();
        }
        void netServiceBrowserDidRemoveService(platform::NetServiceBrowser &, const std::shared_ptr<platform::NetService> &service,
                                               bool) override
        {
            removed << service->name();
        }
        void netServiceBrowserDidNotSearch(platform::NetServiceBrowser &, const QVariantMap &) override {}
        QStringList found;
        QStringList removed;
    };
    auto finder = std::make_shared<Finder>();
    auto browser = std::make_shared<platform::NetServiceBrowser>();
    browser->setDelegate(finder);
    browser->searchForServicesOfType(QStringLiteral("_irambla._tcp."), QStringLiteral("local"));
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return !finder->found.isEmpty(); }));
    // Comparing whole lists also shows that the service was announced once and under no second
    // name.
    EXPECT_EQ(finder->found, QStringList{QStringLiteral("iRamblaAgent")});

    receiver->stop();
    EXPECT_FALSE(receiver->server());
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return !finder->removed.isEmpty(); }));
    QTcpSocket probe;
    probe.connectToHost(QStringLiteral("127.0.0.1"), port);
    // With the listener gone, nothing accepts on the old port, so the attempt has to fail within
    // the two seconds.
    EXPECT_FALSE(probe.waitForConnected(2000));
}
