#pragma once

#include "External/BonjourTrailSyncService/AdvertisedListenerOwner.h"
#include "External/BonjourTrailSyncService/NetBrowserController.h"

#include "Platform/Foundation/Object.h"
#include "Platform/Net/Stream.h"
#include "Platform/Net/TCPListener.h"

#include <QString>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <memory>

class DesktopStreamManager;

// The import window that a desktop stream receiver reports to; every call on the main thread.
class DesktopStreamManagerController
{
public:
    virtual ~DesktopStreamManagerController() = default;
    // Answers whether the window shows status texts; the receiver traces those it does not.
    virtual bool updateStatus(const QString &) { return false; }
    // A file transfer started.
    virtual void updateForNetServiceDidConnect(DesktopStreamManager &) {}
    // A phone connected to the receiver's own listener.
    virtual void activateImportButtons() {}
    // A file arrived; an empty path when it was refused.
    virtual void addCourseWithFilePath(const QString &) {}
};

// Receives files from the iRambla phone application over a TCP connection of the local network:
// "START|<file name>|<file text>TERMINATED", UTF-8, one file after another.
//
// While started it looks for the phone's service "iRambla@iPhone" and opens its streams, and
// listens for the phone on a listener of its own announced as "iRamblaAgent" (type "_irambla._tcp."
// in "local"); the import window starts it when it opens and stops it when it closes.
//
// The peer names the file: only its base name is used, only "gpx" and "kml" files are taken, and
// the file is written whole (QSaveFile) into a private temporary folder that goes with the
// receiver. A file longer than the user default MaximumFileLengthDefaultsKey (characters) breaks
// the connection off. One decoder per connection keeps a character that a read cut in two, and the
// end marker is sought in what was collected, so a marker split between reads is found too.
class DesktopStreamManager : public platform::Object,
                             public NetBrowserControllerDelegate,
                             public AdvertisedListenerOwner,
                             public platform::StreamDelegate
{
public:
    static constexpr qint64 ReadLength = 2048;
    static inline const QString ServiceIdentifier = QStringLiteral("irambla");
    static inline const QString ServiceDomain = QStringLiteral("local");
    static inline const QString PhoneServiceName = QStringLiteral("iRambla@iPhone");
    static inline const QString AgentServiceName = QStringLiteral("iRamblaAgent");
    static inline const QString MaximumFileLengthDefaultsKey = QStringLiteral("DesktopStreamManagerMaximumFileLength");
    static constexpr qint64 DefaultMaximumFileLength = 64 * 1024 * 1024;

    // The window is held strongly until dispose().
    static std::shared_ptr<DesktopStreamManager> create(const std::shared_ptr<DesktopStreamManagerController> &controller);
    explicit DesktopStreamManager(std::shared_ptr<DesktopStreamManagerController> controller);
    ~DesktopStreamManager() override;

    // Starts listening and looking for the phone.
    void start();
    // Stops listening and looking, and drops the connection.
    void stop();
    bool isStarted() const { return _started; }

    // "_irambla._tcp."
    static QString bonjourType();

    void updateStatus(const QString &text);
    bool send(const QString &request);
    void appendToBufferString(const QString &text);
    // Writes the file of the collected text and answers its path; empty when the file was refused.
    QString finalizeBufferString();
    void tearDownNetService();
    void tearDownTCPServer();
    void dispose();

    // The folder that received files are written to.
    QString receiveFolder() const { return _receiveFolder.path(); }

    // Developer check: makes a shared receiver without window, or lets it go when one exists.
    static void testSetupAndTearDown();

    // ---- Accessors ----
    const QString &readBufferString() const { return _readBufferString; }
    const std::shared_ptr<NetBrowserController> &netBrowserController() const { return _netBrowserController; }
    const std::shared_ptr<platform::InputStream> &inStream() const { return _inStream; }
    const std::shared_ptr<platform::OutputStream> &outStream() const { return _outStream; }
    const std::shared_ptr<DesktopStreamManagerController> &controller() const { return _controller; }
    qint64 maximumFileLength() const { return _maximumFileLength; }

    // ---- Callbacks ----
    void netBrowserControllerDidResolveInstance(NetBrowserController &controller,
                                                const std::shared_ptr<platform::NetService> &service) override;
    void tcpListenerDidAcceptConnection(platform::TCPListener &listener, const std::shared_ptr<platform::InputStream> &inputStream,
                                        const std::shared_ptr<platform::OutputStream> &outputStream) override;
    void streamHandleEvent(platform::Stream &stream, platform::StreamEvent event) override;

private:
    std::shared_ptr<DesktopStreamManager> sharedSelf();
    void setupTCPServer();
    void openStreams(const std::shared_ptr<platform::InputStream> &input, const std::shared_ptr<platform::OutputStream> &output);
    void readAvailableBytes();
    void receiveText(const QString &text);
    // The peer's file name as a name inside the receive folder; empty when it is refused.
    static QString acceptedFileName(const QString &peerName);

    std::shared_ptr<DesktopStreamManagerController> _controller;
    std::shared_ptr<NetBrowserController> _netBrowserController;
    std::shared_ptr<platform::InputStream> _inStream;
    std::shared_ptr<platform::OutputStream> _outStream;
    bool _inReady = false;
    bool _outReady = false;
    bool _started = false;
    QString _readBufferString;
    qint64 _maximumFileLength = DefaultMaximumFileLength;
    QStringDecoder _decoder{QStringDecoder::Utf8};
    QTemporaryDir _receiveFolder;
};
