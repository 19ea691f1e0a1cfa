#pragma once

#include "AdvertisedListenerOwner.h"
#include "NetBrowserController.h"

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/Object.h"
#include "Platform/Net/Stream.h"
#include "Platform/Net/TCPListener.h"

#include <QByteArray>
#include <QString>
#include <QStringDecoder>

#include <memory>

class BonjourTrailSyncService;

// The owner of a sync channel; every call arrives on the main thread.
class BonjourTrailSyncServiceDelegate
{
public:
    virtual ~BonjourTrailSyncServiceDelegate() = default;
    virtual void syncServiceDidFailWithError(BonjourTrailSyncService &service, const platform::Error &error) = 0;
    virtual void syncServiceDidStartTransfer(BonjourTrailSyncService &service) = 0;
    virtual void syncServiceDidReceiveDataString(BonjourTrailSyncService &service, const QString &dataString) = 0;
    virtual void syncServiceDidFinishSending(BonjourTrailSyncService &service) = 0;
    virtual void updateStatus(const QString &) {}
    virtual void updateForNetServiceDidConnect() {}
    virtual void updateForNetServiceDidDisconnect() {}
};

// A two-way text channel with a companion phone application over one TCP connection of the
// local network. As client it finds the phone's service and connects to it; as server it
// announces a listener of its own and takes one connection.
//
// Each message is UTF-8 text "START|<payload>|END", the payload without any "|". Outgoing
// messages leave in chunks of at most ChunkLength characters, one per send step, each after the
// peer acknowledged the one before; every read of at most ReadLength bytes that is not itself an
// acknowledgement is answered with "ACKNOWLEDGE|<characters read>##".
//
// Received bytes are decoded by one decoder per connection, so that a character split between
// two reads arrives whole, and the markers are sought in what was collected, so that a marker
// split between two reads is found too. What follows an end marker starts the next message. A
// message that grows beyond the user default MaximumMessageLengthDefaultsKey (characters) breaks
// the connection off. A chunk that the connection takes only in part is completed when the
// connection has room again.
//
// Lives on the main thread: stream events, service callbacks and send steps come through its
// run loop.
class BonjourTrailSyncService : public platform::Object,
                                public NetBrowserControllerDelegate,
                                public AdvertisedListenerOwner,
                                public platform::StreamDelegate
{
public:
    static constexpr qsizetype ChunkLength = 32000;
    static constexpr qint64 ReadLength = 1024;
    static constexpr unsigned MaximumFailCount = 6;
    static constexpr double SendStepInterval = 1.0;
    static inline const QString MaximumMessageLengthDefaultsKey =
        QStringLiteral("BonjourTrailSyncServiceMaximumMessageLength");
    static constexpr qint64 DefaultMaximumMessageLength = 64 * 1024 * 1024;
    static inline const QString ErrorDomain = QStringLiteral("BonjourTrailSyncService");

    // Stores the arguments and starts the server's or the client's set-up.
    static std::shared_ptr<BonjourTrailSyncService>
    create(const std::shared_ptr<BonjourTrailSyncServiceDelegate> &controller, const QString &serviceIdentifier, bool isServer);
    BonjourTrailSyncService(std::shared_ptr<BonjourTrailSyncServiceDelegate> controller, QString serviceIdentifier,
                            bool isServer);
    ~BonjourTrailSyncService() override;

    void sendDataString(const QString &text);
    // The payload of the message collected in the read buffer; the read buffer keeps what
    // followed the message's end marker.
    QString dataString();
    const QString &lastDataString() const { return _dataString; }
    bool isConnected() const { return _inReady && _outReady; }
    bool isServer() const { return _isServer; }
    bool isDisposed() const { return _isDisposed; }

    QString nameForNetServiceServer() const;
    QString nameForBonjourProtocol() const;
    // "_<protocol without dots>._tcp."
    QString bonjourType() const;

    void dispose();

    // ---- Accessors ----
    const std::shared_ptr<BonjourTrailSyncServiceDelegate> &delegate() const { return _delegate; }
    const std::shared_ptr<NetBrowserController> &netBrowserController() const { return _netBrowserController; }
    const QString &serviceIdentifier() const { return _serviceIdentifier; }
    const std::shared_ptr<platform::InputStream> &inStream() const { return _inStream; }
    const std::shared_ptr<platform::OutputStream> &outStream() const { return _outStream; }
    // Null while no message is under way.
    const QString &readBufferString() const { return _readBufferString; }
    const QString &writeBufferString() const { return _writeBufferString; }
    unsigned failCount() const { return _failCount; }
    bool isWaitingForAcknowledge() const { return _waitingForAcknowledge; }
    qint64 maximumMessageLength() const { return _maximumMessageLength; }

    // ---- Callbacks ----
    void netBrowserControllerDidResolveInstance(NetBrowserController &controller,
                                                const std::shared_ptr<platform::NetService> &service) override;
    void tcpListenerDidAcceptConnection(platform::TCPListener &listener, const std::shared_ptr<platform::InputStream> &inputStream,
                                        const std::shared_ptr<platform::OutputStream> &outputStream) override;
    void streamHandleEvent(platform::Stream &stream, platform::StreamEvent event) override;

private:
    std::shared_ptr<BonjourTrailSyncService> sharedSelf();

    void setupTCPServer();
    void tearDownTCPServer();
    void setupTCPClient();
    bool scheduleConnectionStreams();
    void tearDownNetService();
    void drainNetService();
    void handleBrokenInputStream(const QString &text);
    void processSendDataStringBatch();
    void scheduleSendStep();
    void processReceivedStringBatch(const QString &text);
    void readAvailableBytes();
    void appendToBufferString(const QString &text);
    void writeStreamString(const QString &text);
    void flushPendingBytes();
    void updateStatus(const QString &status);
    platform::Error sendError() const;

    std::shared_ptr<BonjourTrailSyncServiceDelegate> _delegate;
    bool _isServer = false;
    QString _serviceIdentifier;
    std::shared_ptr<NetBrowserController> _netBrowserController;
    std::shared_ptr<platform::InputStream> _inStream;
    std::shared_ptr<platform::OutputStream> _outStream;
    bool _inReady = false;
    bool _outReady = false;
    bool _didScheduleStreamsInRunLoop = false;
    QString _readBufferString;
    QString _writeBufferString = QStringLiteral("");
    QString _dataString;
    unsigned _failCount = 0;
    bool _waitingForAcknowledge = false;
    bool _isDisposed = false;
    bool _sendStepScheduled = false;
    qint64 _maximumMessageLength = DefaultMaximumMessageLength;
    // The connection's decoder: keeps the bytes of a character that a read cut off.
    QStringDecoder _decoder{QStringDecoder::Utf8};
    // Bytes the output stream has not taken yet, in order.
    QByteArray _pendingWriteBytes;
};
