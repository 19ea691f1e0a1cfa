/*
 * Runs the sync channel over loopback TCP against a scripted peer, with an in-memory registry
 * taking the place of network discovery. Incoming tests send raw pieces of START|text|END and
 * check the text delivered to the delegate and the ACKNOWLEDGE|count## replies. Outgoing tests
 * install a manual clock before the channel exists and move it one second per sending step.
 * Network events arrive only while the main loop runs, so each expectation about them waits for
 * its condition first. The fixture installs the registry before a channel is made and disposes of
 * the channel before taking the registry away.
 */
#include "External/BonjourTrailSyncService/BonjourTrailSyncService.h"
#include "External/BonjourTrailSyncService/SyncPeer.h"

#include "ClosedPort.h"
#include "ManualClockScope.h"
#include "OutputCapture.h"
#include "UserDefaultScope.h"

#include "NetServiceRegistry.h"

#include <QRegularExpression>
#include <QTcpServer>

#include <gtest/gtest.h>

namespace {

// Keeps errors, texts and statuses in the order of arrival, so a test can ask for the first or
// last one; the other callbacks are only counted.
class RecordingSyncDelegate : public BonjourTrailSyncServiceDelegate
{
public:
    void syncServiceDidFailWithError(BonjourTrailSyncService &, const platform::Error &error) override { errors << error; }
    // Rises for transfers in both directions: once for each message received and once when a text
    // is sent.
    void syncServiceDidStartTransfer(BonjourTrailSyncService &) override { ++starts; }
    void syncServiceDidReceiveDataString(BonjourTrailSyncService &, const QString &text) override { received << text; }
    void syncServiceDidFinishSending(BonjourTrailSyncService &) override { ++finished; }
    void updateStatus(const QString &status) override { statuses << status; }
    void updateForNetServiceDidConnect() override { ++connects; }
    void updateForNetServiceDidDisconnect() override { ++disconnects; }

    QList<platform::Error> errors;
    QStringList received;
    QStringList statuses;
    int starts = 0;
    int finished = 0;
    int connects = 0;
    int disconnects = 0;
};

// The identifier of the companion application in these tests, and what the channel makes of it.
const QString Identifier = QStringLiteral("Com.Example.Trails");
// The identifier keeps its capitals here and gets "@iPhone" appended.
const QString ServiceName = QStringLiteral("Com.Example.Trails@iPhone");
// The type drops both capitals and dots: Com.Example.Trails becomes comexampletrails, set between
// an underscore and "._tcp.".
const QString ServiceType = QStringLiteral("_comexampletrails._tcp.");

class BonjourTrailSyncServiceTest : public ::testing::Test
{
protected:
    // The registry member is already built when this body runs, so discovery is in place before a
    // test creates its channel.
    BonjourTrailSyncServiceTest() { platform::NetServiceDiscovery::setCurrent(registry); }
    ~BonjourTrailSyncServiceTest() override
    {
        // Some tests make their channel late or dispose of it themselves, so this has to cope with
        // no channel, and dispose with being called a second time.
        if (channel)
            channel->dispose();
        channel.reset();
        platform::NetServiceDiscovery::setCurrent(nullptr);
    }

    // A client channel connected to a listening peer that the registry names.
    void connectClientTo(SyncPeer &peer)
    {
        const quint16 port = peer.port();
        // Port 0 means that there is no listener to connect to. A fatal assertion leaves only this
        // helper, which is why callers wrap it in ASSERT_NO_FATAL_FAILURE.
        ASSERT_NE(port, 0);
        registry->publish({ServiceName, ServiceType, QStringLiteral("local"), QStringLiteral("127.0.0.1"), port});
        // The last argument chooses the role: false makes a client that looks for the service,
        // true a server that listens.
        channel = BonjourTrailSyncService::create(delegate, Identifier, false);
        ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return channel->isConnected(); }));
        // Both ends are awaited, so a test can send from either side as soon as the helper
        // returns.
        ASSERT_TRUE(peer.waitFor(QStringLiteral("connected")));
    }

    // A server channel with a peer connected to its listener.
    std::unique_ptr<SyncPeer> connectPeerToServer(const QStringList &options = {})
    {
        // The listener exists as soon as create returns; its port is read on the next line without
        // running the main loop.
        channel = BonjourTrailSyncService::create(delegate, Identifier, true);
        auto peer = std::make_unique<SyncPeer>(QStringList{QStringLiteral("connect"), QString::number(channel->server()->port())}
                                               + options);
        // An ASSERT would need a function returning void, so a missing connection is recorded here
        // and the test goes on.
        EXPECT_TRUE(moraveltest::runMainLoopUntil([&] { return channel->isConnected(); }));
        return peer;
    }

    // Reads the counts out of the peer's record: "ACKNOWLEDGE|1024##ACKNOWLEDGE|952##" gives 1024
    // and 952. The pieces are joined without a separator, so a reply that arrived in two parts is
    // still matched, while one lacking its closing ## is left out until the rest comes.
    static QList<int> acknowledgedCounts(const SyncPeer &peer)
    {
        QList<int> counts;
        static const QRegularExpression ack(QStringLiteral("ACKNOWLEDGE\\|(\\d+)##"));
        for (auto it = ack.globalMatch(peer.acknowledgements().join(QString())); it.hasNext();)
            counts << it.next().captured(1).toInt();
        return counts;
    }

    std::shared_ptr<platform::NetServiceRegistry> registry = std::make_shared<platform::NetServiceRegistry>();
    std::shared_ptr<RecordingSyncDelegate> delegate = std::make_shared<RecordingSyncDelegate>();
    std::shared_ptr<BonjourTrailSyncService> channel;
};

} // namespace

TEST_F(BonjourTrailSyncServiceTest, NamesTheServiceAfterTheIdentifier)
{
    // The plain constructor is enough here, since the names follow from the identifier and need no
    // peer or registry entry.
    channel = std::make_shared<BonjourTrailSyncService>(delegate, Identifier, false);
    EXPECT_EQ(channel->nameForNetServiceServer(), ServiceName);
    // The protocol name is lower case but keeps its dots, unlike the service type checked next.
    EXPECT_EQ(channel->nameForBonjourProtocol(), QStringLiteral("com.example.trails"));
    EXPECT_EQ(channel->bonjourType(), ServiceType);
}

TEST_F(BonjourTrailSyncServiceTest, ServerIsAnnouncedUnderItsNameAndPort)
{
    channel = BonjourTrailSyncService::create(delegate, Identifier, true);
    ASSERT_TRUE(channel->server() && channel->server()->isListening());
    // Announcing happens within create as well: the status is there before the main loop has run.
    EXPECT_TRUE(delegate->statuses.contains(QStringLiteral("didAdvertiseServer ") + ServiceName));

    // A browser of the same type finds it at the listener's port.
    struct Finder : platform::NetServiceBrowserDelegate
    {
        void netServiceBrowserDidFindService(platform::NetServiceBrowser &, const std::shared_ptr<platform::NetService> &service,
                                             bool) override
        {
            names << service->name();
        }
        void netServiceBrowserDidNotSearch(platform::NetServiceBrowser &, const QVariantMap &) override {}
        QStringList names;
    };
    auto finder = std::make_shared<Finder>();
    auto browser = std::make_shared<platform::NetServiceBrowser>();
    // The delegate goes in before the search starts, so no find can be missed.
    browser->setDelegate(finder);
    browser->searchForServicesOfType(ServiceType, QStringLiteral("local"));
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return !finder->names.isEmpty(); }));
    EXPECT_EQ(finder->names, QStringList{ServiceName});

    // Disposing closes the listener at once. The fixture will call dispose again on the same
    // channel.
    channel->dispose();
    EXPECT_FALSE(channel->server());
}

TEST_F(BonjourTrailSyncServiceTest, ReadsOfAMessageAreAcknowledgedWithTheirCharacterCounts)
{
    SyncPeer peer({QStringLiteral("listen")});
    ASSERT_NO_FATAL_FAILURE(connectClientTo(peer));
    EXPECT_EQ(delegate->connects, 1);
    EXPECT_TRUE(delegate->statuses.contains(QStringLiteral("didConnectToService ") + ServiceName));

    // 3000 bytes of ASCII: read as 1024, 1024 and 952 bytes.
    const QString payload(3000 - 10, QLatin1Char('x'));
    // The frame adds ten characters, six for "START|" and four for "|END", so a payload of 2990
    // makes exactly 3000 bytes.
    peer.send(QStringLiteral("START|%1|END").arg(payload).toUtf8());
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return delegate->received.size() == 1; }));
    EXPECT_EQ(delegate->received.first(), payload);
    EXPECT_EQ(delegate->starts, 1);
    EXPECT_TRUE(delegate->statuses.contains(QStringLiteral("didEndDataTransfer")));
    // The replies travel back to the peer separately, so they may still be under way when the
    // delegate already has the text.
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return acknowledgedCounts(peer).size() >= 3; }));
    EXPECT_EQ(acknowledgedCounts(peer), (QList<int>{1024, 1024, 952}));
    // A complete message leaves nothing behind in the read buffer.
    EXPECT_TRUE(channel->readBufferString().isNull());
}

TEST_F(BonjourTrailSyncServiceTest, CharactersAndMarkersSplitBetweenReadsArriveWhole)
{
    SyncPeer peer({QStringLiteral("listen")});
    ASSERT_NO_FATAL_FAILURE(connectClientTo(peer));

    // The bytes C3 A9 together are é in UTF-8. The first piece ends between them, so decoding each
    // read on its own would spoil the character.
    const QByteArray first = QStringLiteral("START|caf").toUtf8() + QByteArray("\xc3");
    const QByteArray second = QByteArray("\xa9") + QStringLiteral(" au lait|E").toUtf8();
    peer.send(first);
    // TCP keeps no boundaries between writes; the pause gives the channel time to read this piece
    // before the next one arrives.
    peer.sleep(0.3);
    peer.send(second);
    peer.sleep(0.3);
    // The end marker's rest, then two whole messages in one read.
    peer.send(QByteArray("ND") + "START|one|ENDSTART|two|END");
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return delegate->received.size() == 3; }));
    EXPECT_EQ(delegate->received, (QStringList{QStringLiteral("café au lait"), QStringLiteral("one"), QStringLiteral("two")}));
    EXPECT_EQ(delegate->starts, 3);
    // Every read was answered, the split character counted once.
    const qsizetype characters = QStringLiteral("START|café au lait|ENDSTART|one|ENDSTART|two|END").size();
    // The sum is compared because the division into reads is not fixed. The messages have 22, 13
    // and 13 characters, 48 in all, but 49 bytes, so counting bytes or counting é twice would miss
    // the target.
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] {
        const QList<int> counts = acknowledgedCounts(peer);
        return std::accumulate(counts.begin(), counts.end(), 0) == characters;
    }));
}

TEST_F(BonjourTrailSyncServiceTest, AcknowledgementPiecesBetweenMessagesAreNoMessageText)
{
    SyncPeer peer({QStringLiteral("listen")});
    ASSERT_NO_FATAL_FAILURE(connectClientTo(peer));
    // An acknowledgement cut in two, then a start marker cut in two.
    peer.send("ACKNOWLEDGE|10");
    // Lets the channel meet half an acknowledgement with no message open; it has to hold the piece
    // back until the rest shows what it is.
    peer.sleep(0.3);
    peer.send("24##STA");
    peer.sleep(0.3);
    // Completes the marker begun by "STA", so the message itself reaches the channel in two parts.
    peer.send("RT|x|END");
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return delegate->received.size() == 1; }));
    EXPECT_EQ(delegate->received.first(), QStringLiteral("x"));
    EXPECT_EQ(delegate->starts, 1);
    // Only the message's own characters were acknowledged.
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return acknowledgedCounts(peer).size() == 2; }));
    // Allows a surplus reply to arrive before the exact comparison. The expected counts are 3 for
    // "STA" and 8 for "RT|x|END", together the 11 characters of START|x|END.
    moraveltest::runMainLoopFor(100);
    EXPECT_EQ(acknowledgedCounts(peer), (QList<int>{3, 8}));
}

TEST_F(BonjourTrailSyncServiceTest, AServerThatCannotBeAnnouncedIsOnlyLogged)
{
    // Must come before create, which is where the announcement is attempted.
    registry->setPublishFailure(platform::NetServicesError::UnknownError);
    OutputCapture capture;
    channel = BonjourTrailSyncService::create(delegate, Identifier, true);
    const QByteArray log = capture.standardError();
    EXPECT_TRUE(log.contains("failedAdvertisingServer " + ServiceName.toUtf8())) << log.constData();
    EXPECT_FALSE(delegate->statuses.contains(QStringLiteral("didAdvertiseServer ") + ServiceName));
    // The failure reaches neither the statuses nor the errors of the delegate; the log on standard
    // error is its only trace.
    EXPECT_TRUE(delegate->errors.isEmpty());
}

TEST_F(BonjourTrailSyncServiceTest, AMessageOverTheLimitBreaksTheConnectionOff)
{
    // Set before the channel is made, so that the limit is in force for the whole connection.
    UserDefaultScope limit(BonjourTrailSyncService::MaximumMessageLengthDefaultsKey, 2000);
    SyncPeer peer({QStringLiteral("listen")});
    ASSERT_NO_FATAL_FAILURE(connectClientTo(peer));
    EXPECT_EQ(channel->maximumMessageLength(), 2000);

    // 5006 bytes with no end marker. The message cannot complete, so the error has to come from
    // the length while the text is still arriving.
    peer.send("START|" + QByteArray(5000, 'x'));
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return !delegate->errors.isEmpty(); }));
    EXPECT_EQ(delegate->errors.first().domain(), QStringLiteral("BonjourTrailSyncService"));
    EXPECT_TRUE(delegate->received.isEmpty());
    // The channel lets go of its own stream, and the last check below shows that the peer sees the
    // connection close too.
    EXPECT_FALSE(channel->inStream());
    EXPECT_TRUE(delegate->statuses.contains(QStringLiteral("didLooseConnection")));
    EXPECT_TRUE(peer.waitFor(QStringLiteral("closed")));
}

TEST_F(BonjourTrailSyncServiceTest, ThePeerClosingEndsTheConnection)
{
    SyncPeer peer({QStringLiteral("listen")});
    ASSERT_NO_FATAL_FAILURE(connectClientTo(peer));
    peer.send("START|last|END");
    // Closes right behind the message, so the channel may find data and end of stream together.
    // The text must be delivered before the connection is given up.
    peer.close();
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return delegate->disconnects == 1; }));
    EXPECT_EQ(delegate->received, QStringList{QStringLiteral("last")});
    EXPECT_TRUE(delegate->statuses.contains(QStringLiteral("didCloseConnection")));
    EXPECT_FALSE(channel->inStream());
    EXPECT_FALSE(channel->isConnected());
}

TEST_F(BonjourTrailSyncServiceTest, WithoutDiscoveryTheClientConnectsToTheAddressASettingNames)
{
    SyncPeer peer({QStringLiteral("listen")});
    const quint16 port = peer.port();
    ASSERT_NE(port, 0);
    // Makes the search fail at creation, which is the case in which the configured address is
    // used.
    registry->setSearchFailure(platform::NetServicesError::UnknownError);
    // The setting maps a full service name to "host:port", so the key has to match the name made
    // from the identifier.
    UserDefaultScope addresses(NetBrowserController::ServiceAddressesDefaultsKey,
                               QVariantMap{{ServiceName, QStringLiteral("127.0.0.1:%1").arg(port)}});
    channel = BonjourTrailSyncService::create(delegate, Identifier, false);
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return channel->isConnected(); }));
    peer.send("START|found|END");
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return delegate->received.size() == 1; }));
    EXPECT_EQ(delegate->received.first(), QStringLiteral("found"));
}

TEST_F(BonjourTrailSyncServiceTest, ARefusedConnectionIsLetGoAndTheServiceConnectsWhenItReturns)
{
    // A port that nobody listens on any more.
    const quint16 deadPort = moraveltest::closedPort();
    const platform::NetServiceRegistry::Entry dead{ServiceName, ServiceType, QStringLiteral("local"),
                                                   QStringLiteral("127.0.0.1"), deadPort};
    registry->publish(dead);
    channel = BonjourTrailSyncService::create(delegate, Identifier, false);
    // This status comes with the attempt to connect, even to a dead port; isConnected tells
    // whether a connection was made. Waiting for it first matters, because inStream could also be
    // null before the attempt, and the next wait would then pass too early.
    ASSERT_TRUE(moraveltest::runMainLoopUntil(
        [&] { return delegate->statuses.contains(QStringLiteral("didConnectToService ") + ServiceName); }));
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return channel->inStream() == nullptr; }));
    EXPECT_FALSE(channel->isConnected());
    // A refusal counts as a service that is not there at the moment, not as an error for the
    // delegate.
    EXPECT_TRUE(delegate->errors.isEmpty());

    registry->unpublish(dead.name, dead.type, dead.domain);
    // The removal has to be noticed before the same name is published again, so that the new entry
    // is seen as a service coming back.
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return delegate->statuses.contains(QStringLiteral("serviceDidDisappear")); }));
    SyncPeer peer({QStringLiteral("listen")});
    const quint16 port = peer.port();
    ASSERT_NE(port, 0);
    registry->publish({ServiceName, ServiceType, QStringLiteral("local"), QStringLiteral("127.0.0.1"), port});
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return channel->isConnected(); }));
}

TEST_F(BonjourTrailSyncServiceTest, SentTextLosesItsSeparatorsOnTheWire)
{
    // Installed before the channel is created, so the steps of sending follow this clock and not
    // real time.
    ManualClockScope clock;
    auto peer = connectPeerToServer();
    // The bar separates the parts of the frame, so bars in the text are removed: a|b||c goes out
    // as START|abc|END, 13 bytes.
    channel->sendDataString(QStringLiteral("a|b||c"));
    EXPECT_EQ(delegate->starts, 1);
    // One second is one sending step, and this message fits into a single chunk.
    clock.advanceSeconds(1.0);
    ASSERT_TRUE(peer->waitFor(QStringLiteral("message")));
    EXPECT_EQ(peer->payloads(), QStringList{QStringLiteral("abc")});
    EXPECT_EQ(peer->bytesRead(), QByteArray("START|abc|END").size());
    EXPECT_EQ(delegate->finished, 1);
}

TEST_F(BonjourTrailSyncServiceTest, ALongMessageLeavesInAcknowledgedChunks)
{
    ManualClockScope clock;
    auto peer = connectPeerToServer();
    const QString payload(70000 - 10, QLatin1Char('p'));
    // The frame brings the text to 70000 characters, which leave as 32000, 32000 and 6000.
    channel->sendDataString(payload);

    // One chunk a step, each once the one before was acknowledged.
    for (qint64 expected : {32000, 64000}) {
        clock.advanceSeconds(1.0);
        ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return peer->bytesRead() == expected; })) << expected;
        // The next step sends a chunk only if this reply has been handled, so the loop must not
        // move the clock before then.
        ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return !channel->isWaitingForAcknowledge(); }));
        // Gives the channel time to send something it should not. With the clock standing still,
        // the byte count has to stay where it is.
        moraveltest::runMainLoopFor(50);
        EXPECT_EQ(peer->bytesRead(), expected);
        EXPECT_EQ(delegate->finished, 0);
    }
    clock.advanceSeconds(1.0);
    ASSERT_TRUE(peer->waitFor(QStringLiteral("message")));
    EXPECT_EQ(peer->bytesRead(), 70000);
    EXPECT_EQ(peer->payloads(), QStringList{payload});
    // Finished with the last chunk, without waiting for its acknowledgement.
    EXPECT_EQ(delegate->finished, 1);
    EXPECT_TRUE(delegate->errors.isEmpty());
}

TEST_F(BonjourTrailSyncServiceTest, AChunkTheConnectionTakesInPartIsCompleted)
{
    ManualClockScope clock;
    auto peer = connectPeerToServer();
    // A first chunk of "START|" and 31994 three-byte characters: more than the connection's
    // buffer takes at once.
    const QString payload(40000, QChar(0x20AC));
    // Chunks are measured in characters: the first holds 32000 of them, 6 of the frame and 31994
    // of the text, but takes up 95988 bytes.
    channel->sendDataString(payload);
    clock.advanceSeconds(1.0);
    // The clock does not move during this wait, so the rest of a partly written chunk has to
    // follow as the connection gets room, not with the next step.
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return peer->bytesRead() == 6 + 31994 * 3; }));
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return !channel->isWaitingForAcknowledge(); }));
    // The second chunk carries the remaining 8006 characters of text and "|END".
    clock.advanceSeconds(1.0);
    ASSERT_TRUE(peer->waitFor(QStringLiteral("message")));
    EXPECT_EQ(peer->payloads(), QStringList{payload});
}

TEST_F(BonjourTrailSyncServiceTest, WithoutAcknowledgementSendingFailsAtTheSeventhStep)
{
    ManualClockScope clock;
    // This peer reads what it gets but sends no acknowledgement back.
    auto peer = connectPeerToServer({QStringLiteral("--no-ack")});
    channel->sendDataString(QString(70000 - 10, QLatin1Char('q')));
    clock.advanceSeconds(1.0);
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return peer->bytesRead() == 32000; }));
    for (unsigned step = 1; step <= 6; ++step) {
        clock.advanceSeconds(1.0);
        // Waiting for the count after each second makes sure that a step has been handled before
        // the clock moves again. Six unanswered steps raise the count to 6 without an error.
        ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return channel->failCount() == step; })) << step;
        EXPECT_TRUE(delegate->errors.isEmpty());
    }
    // The seventh step after the first chunk gives up.
    clock.advanceSeconds(1.0);
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return !delegate->errors.isEmpty(); }));
    EXPECT_EQ(delegate->errors.first().localizedDescription(), QStringLiteral("broken outStream"));
    EXPECT_EQ(delegate->errors.first().domain(), QStringLiteral("BonjourTrailSyncService"));
    EXPECT_EQ(delegate->statuses.last(), QStringLiteral("failedToSendData"));
    // The unanswered steps neither repeated the first chunk nor sent the second.
    EXPECT_EQ(peer->bytesRead(), 32000);
    EXPECT_EQ(delegate->finished, 0);
}

TEST_F(BonjourTrailSyncServiceTest, SendingWithoutAConnectionFails)
{
    // Nothing has been published, so the client is still looking for its host when the text is
    // handed over.
    channel = BonjourTrailSyncService::create(delegate, Identifier, false);
    channel->sendDataString(QStringLiteral("nobody"));
    // The failure is reported within sendDataString itself; the main loop has not run in between.
    ASSERT_EQ(delegate->errors.size(), 1);
    EXPECT_EQ(delegate->errors.first().localizedDescription(), QStringLiteral("broken outStream"));
    EXPECT_TRUE(delegate->statuses.contains(QStringLiteral("failedToSendData")));
    EXPECT_TRUE(delegate->statuses.contains(QStringLiteral("lookingForHost ") + ServiceName));
}

TEST(NetBrowserController, ResolvesOnlyTheNamedServiceAndReportsRemovals)
{
    auto registry = std::make_shared<platform::NetServiceRegistry>();
    // These tests do not use the fixture, so discovery is installed by hand and has to be removed
    // at the end.
    platform::NetServiceDiscovery::setCurrent(registry);
    struct Delegate : NetBrowserControllerDelegate
    {
        void netBrowserControllerDidResolveInstance(NetBrowserController &, const std::shared_ptr<platform::NetService> &service) override
        {
            // A removal is reported as a null service, written here as "nil" so that finds and
            // removals appear in one ordered list.
            reports << (service ? QStringLiteral("%1:%2").arg(service->name()).arg(service->port()) : QStringLiteral("nil"));
        }
        QStringList reports;
    };
    auto delegate = std::make_shared<Delegate>();
    auto finder = NetBrowserController::create(delegate, QStringLiteral("Wanted@iPhone"));
    // Present before the search begins, while the wanted service is published after it. The finder
    // has to pass over the first and still notice the second.
    registry->publish({QStringLiteral("Other@iPhone"), QStringLiteral("_x._tcp."), QStringLiteral("local"),
                       QStringLiteral("127.0.0.1"), 1000});
    EXPECT_TRUE(finder->searchForServicesOfType(QStringLiteral("_x._tcp."), QStringLiteral("local")));
    registry->publish({QStringLiteral("Wanted@iPhone"), QStringLiteral("_x._tcp."), QStringLiteral("local"),
                       QStringLiteral("127.0.0.1"), 2000});
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return !delegate->reports.isEmpty(); }));
    // Gives a report about the other service time to arrive, so that the single entry checked next
    // means it was really passed over.
    moraveltest::runMainLoopFor(50);
    EXPECT_EQ(delegate->reports, QStringList{QStringLiteral("Wanted@iPhone:2000")});

    // Removing a service of another name is reported as well: the name filters what is resolved,
    // not what disappears.
    registry->unpublish(QStringLiteral("Other@iPhone"), QStringLiteral("_x._tcp."), QStringLiteral("local"));
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return delegate->reports.size() == 2; }));
    EXPECT_EQ(delegate->reports.last(), QStringLiteral("nil"));
    // The finder goes before the discovery it searches with, the same order as in the fixture.
    finder->dispose();
    platform::NetServiceDiscovery::setCurrent(nullptr);
}

TEST(NetBrowserController, ReadsServiceAddresses)
{
    struct Case
    {
        const char *text;
        bool valid;
        const char *host;
        quint16 port;
    };
    // The port is required and runs from 1 to 65535, so 0 and 70000 are refused; 70000 cut down to
    // 16 bits would pass as 4464. An IPv6 host needs brackets, which are removed from the result,
    // while a trailing dot in a name is kept. An empty host is refused.
    for (const Case &c : {Case{"127.0.0.1:7000", true, "127.0.0.1", 7000}, Case{"[::1]:80", true, "::1", 80},
                          Case{"phone.local.:65535", true, "phone.local.", 65535}, Case{"127.0.0.1", false, "", 0},
                          Case{"host:0", false, "", 0}, Case{"host:70000", false, "", 0}, Case{":80", false, "", 0}}) {
        QString host;
        quint16 port = 0;
        EXPECT_EQ(NetBrowserController::parseServiceAddress(QString::fromLatin1(c.text), &host, &port), c.valid) << c.text;
        // For a refused text only the return value counts; what host and port then hold is left
        // open.
        if (c.valid) {
            EXPECT_EQ(host, QString::fromLatin1(c.host));
            EXPECT_EQ(port, c.port);
        }
    }
}
