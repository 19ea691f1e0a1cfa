/*
 * Takes files from a phone over one pair of streams, which comes either from the receiver's own
 * listener or from the phone's service once it is found. Both routes meet in openStreams(), which
 * drops the earlier connection first. Bytes then go from streamHandleEvent() through
 * readAvailableBytes() and the decoder into the collected text, where receiveText() looks for the
 * markers and finalizeBufferString() turns a finished stretch into a file. A null collected text
 * means that nothing has arrived, and tearDownNetService() returns to that state.
 */
#include "DesktopStreamManager.h"

#include "HVTraceLog.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace DesktopStreamManagerFile {

// Includes the bar that finalizeBufferString() later takes as the first separator, the one before
// the file name.
const QString StartMarker = QStringLiteral("START|");
const QString EndMarker = QStringLiteral("TERMINATED");

std::shared_ptr<DesktopStreamManager> &sharedTestReceiver()
{
    static std::shared_ptr<DesktopStreamManager> receiver;
    return receiver;
}

} // namespace DesktopStreamManagerFile

using namespace DesktopStreamManagerFile;

std::shared_ptr<DesktopStreamManager> DesktopStreamManager::create(const std::shared_ptr<DesktopStreamManagerController> &controller)
{
    return std::make_shared<DesktopStreamManager>(controller);
}

DesktopStreamManager::DesktopStreamManager(std::shared_ptr<DesktopStreamManagerController> controller)
    : _controller(std::move(controller))
{
    // A limit of zero or less is ignored, which leaves the default of 67108864 characters in
    // force.
    const qint64 limit = platform::UserDefaults::standard().integerForKey(MaximumFileLengthDefaultsKey);
    if (limit > 0)
        _maximumFileLength = limit;
}

DesktopStreamManager::~DesktopStreamManager()
{
    // An exception that leaves a destructor ends the program, so the teardown runs inside the
    // guard. tearDownNetService() must do without sharedSelf(), because shared_from_this() throws
    // once the last owner is gone.
    platform::runGuarded([this] {
        tearDownTCPServer();
        if (_netBrowserController)
            _netBrowserController->dispose();
    });
}

std::shared_ptr<DesktopStreamManager> DesktopStreamManager::sharedSelf()
{
    // Works only while a shared_ptr owns the object. That is why the listener and the finder are
    // set up in start() and not in the constructor.
    return std::static_pointer_cast<DesktopStreamManager>(shared_from_this());
}

QString DesktopStreamManager::bonjourType()
{
    return QStringLiteral("_%1._tcp.").arg(ServiceIdentifier);
}

void DesktopStreamManager::start()
{
    // A second start would replace the finder without disposing it, and would cut the open
    // connection through setupTCPServer().
    if (_started)
        return;
    _started = true;
    setupTCPServer();
    updateStatus(QStringLiteral("Looking for iPhones running iRambla......\n"));
    _netBrowserController = NetBrowserController::create(sharedSelf(), PhoneServiceName);
    _netBrowserController->searchForServicesOfType(bonjourType(), ServiceDomain);
}

void DesktopStreamManager::stop()
{
    _started = false;
    tearDownTCPServer();
    if (_netBrowserController) {
        // The finder holds this receiver as its delegate until it is disposed.
        _netBrowserController->dispose();
        _netBrowserController.reset();
    }
}

void DesktopStreamManager::dispose()
{
    // Stopping comes first, so the window is still held while the connection and the finder are
    // let go. Afterwards status texts go to the trace log.
    stop();
    _controller.reset();
}

void DesktopStreamManager::testSetupAndTearDown()
{
    // Calls alternate: the first makes and starts a receiver, the second lets it go, the third
    // makes a new one. A null window is allowed because the window is checked before each use.
    auto &receiver = sharedTestReceiver();
    if (!receiver) {
        receiver = create(nullptr);
        receiver->start();
    } else {
        // Disposing must precede the reset: the finder still holds the receiver as its delegate,
        // so giving up this pointer alone would not end the search.
        receiver->dispose();
        receiver.reset();
    }
}

void DesktopStreamManager::updateStatus(const QString &text)
{
    // The window is asked first, and its answer decides: false, or no window at all, sends the
    // text to the trace log.
    if (_controller && _controller->updateStatus(text))
        return;
    _TraceLog(QStringLiteral("DesktopStreamManager"), QStringLiteral("updateStatus:"), __FILE__, __LINE__,
              QStringLiteral("%1 %2 %3")
                  .arg(QStringLiteral("statusString"), QStringLiteral("0x%1").arg(quintptr(this), 0, 16), text));
}

// ---- Listener and finder ----

void DesktopStreamManager::setupTCPServer()
{
    tearDownTCPServer();
    // A listener that could not be announced is only logged. start() goes on to look for the
    // phone, so a connection can still come about that way.
    if (startAdvertisedListener(sharedSelf(), ServiceDomain, bonjourType(), AgentServiceName) == ListenerStart::NotAdvertised)
        platform::systemLog(QStringLiteral("Failed advertising server"));
}

void DesktopStreamManager::tearDownTCPServer()
{
    // Closes the current streams as well as the listener. tearDownNetService() alone leaves the
    // listener running, so the phone can connect again after a broken transfer.
    tearDownNetService();
    stopListener();
}

void DesktopStreamManager::tcpListenerDidAcceptConnection(platform::TCPListener &,
                                                          const std::shared_ptr<platform::InputStream> &inputStream,
                                                          const std::shared_ptr<platform::OutputStream> &outputStream)
{
    HVTrace(QStringLiteral("accepted connection"));
    // The window's callbacks may give up the last outside reference to this receiver. The local
    // pointer keeps it alive until the method returns.
    const auto keepAlive = sharedSelf();
    openStreams(inputStream, outputStream);
    if (_controller)
        _controller->activateImportButtons();
}

void DesktopStreamManager::netBrowserControllerDidResolveInstance(NetBrowserController &,
                                                                  const std::shared_ptr<platform::NetService> &service)
{
    const auto keepAlive = sharedSelf();
    if (!service) {
        updateStatus(QStringLiteral("iPhone went away\n"));
        tearDownNetService();
        return;
    }
    updateStatus(QStringLiteral("%1 connected.\n").arg(service->name()));
    std::shared_ptr<platform::InputStream> input;
    std::shared_ptr<platform::OutputStream> output;
    // On failure openStreams() has not run yet, so a connection that was already open stays as it
    // was.
    if (!service->getStreams(&input, &output)) {
        platform::systemLog(QStringLiteral("Failed connecting to server"));
        return;
    }
    // The phone's own service carries files as the receiver's listener does.
    openStreams(input, output);
}

void DesktopStreamManager::openStreams(const std::shared_ptr<platform::InputStream> &input,
                                       const std::shared_ptr<platform::OutputStream> &output)
{
    // Detaches the old streams before the members are overwritten, and discards an unfinished file
    // so that its text cannot run into the new connection's. Both new streams must be non-null, as
    // the loop below uses them unchecked.
    tearDownNetService();
    _inStream = input;
    _outStream = output;
    _decoder.resetState();
    const auto self = sharedSelf();
    for (platform::Stream *stream : {static_cast<platform::Stream *>(input.get()), static_cast<platform::Stream *>(output.get())}) {
        // The delegate and the run loop are set before opening, so that the events which follow
        // the opening have somewhere to go.
        stream->setDelegate(self);
        stream->scheduleInCurrentRunLoop();
        stream->open();
    }
}

void DesktopStreamManager::tearDownNetService()
{
    // Either stream may be null, since this also runs on an idle receiver, for instance during the
    // first start().
    for (platform::Stream *stream : {static_cast<platform::Stream *>(_inStream.get()), static_cast<platform::Stream *>(_outStream.get())}) {
        if (!stream)
            continue;
        stream->close();
        stream->removeDelegate();
        stream->removeFromCurrentRunLoop();
    }
    // Once the members are null, a late event from an old stream matches neither of them, and
    // streamHandleEvent() does not act on it.
    _inStream.reset();
    _outStream.reset();
    _inReady = false;
    _outReady = false;
    _readBufferString = QString();
    _decoder.resetState();
}

bool DesktopStreamManager::send(const QString &request)
{
    updateStatus(QStringLiteral("Importer : sending request : %1\n").arg(request));
    if (!_outStream || !_outStream->hasSpaceAvailable())
        return false;
    // The length is compared in bytes, not characters: "é" is one character but two bytes. A
    // partial write counts as a failure, and the rest is not sent later.
    const QByteArray bytes = request.toUtf8();
    if (_outStream->write(bytes.constData(), bytes.size()) != bytes.size())
        return false;
    updateStatus(QStringLiteral("Importer : sent request : %1\n").arg(request));
    return true;
}

// ---- Receiving ----

void DesktopStreamManager::streamHandleEvent(platform::Stream &stream, platform::StreamEvent event)
{
    const auto keepAlive = sharedSelf();
    try {
        switch (event) {
        case platform::StreamEvent::OpenCompleted:
            // The two directions open separately and in either order, so the message waits until
            // both flags are set.
            if (&stream == _inStream.get())
                _inReady = true;
            else if (&stream == _outStream.get())
                _outReady = true;
            if (_inReady && _outReady)
                platform::systemLog(QStringLiteral("NSStreamEventOpenCompleted"));
            break;
        case platform::StreamEvent::HasBytesAvailable:
            platform::systemLog(QStringLiteral("NSStreamEventHasBytesAvailable"));
            if (&stream == _inStream.get())
                readAvailableBytes();
            break;
        case platform::StreamEvent::HasSpaceAvailable:
            platform::systemLog(QStringLiteral("NSStreamEventHasSpaceAvailable"));
            break;
        case platform::StreamEvent::ErrorOccurred:
        case platform::StreamEvent::EndEncountered:
            platform::systemLog(QStringLiteral("NSStreamEventEndEncountered"));
            // A connection that ended carries nothing more: its socket is let go, and a file it
            // left unfinished with it.
            if (&stream == _inStream.get())
                tearDownNetService();
            break;
        case platform::StreamEvent::None:
            platform::systemLog(QStringLiteral("NSStreamEventNone"));
            break;
        }
    } catch (...) {
        // Nothing thrown while handling an event, including by the window's callbacks, travels on
        // into the run loop that delivered it.
        platform::systemLog(QStringLiteral("caught exception: %1").arg(platform::describeException(std::current_exception())));
    }
}

void DesktopStreamManager::readAvailableBytes()
{
    char buffer[ReadLength];
    const qint64 count = _inStream->read(buffer, ReadLength);
    if (count <= 0) {
        // Reading nothing at the end of the stream is normal and is not logged. The connection is
        // let go by the end event, not here.
        if (_inStream->streamStatus() != platform::StreamStatus::AtEnd)
            platform::systemLog(QStringLiteral("Failed reading data from peer"));
        return;
    }
    platform::systemLog(QStringLiteral("Amount read: %1").arg(count));
    // The argument becomes a QString before receiveText() starts, so nothing refers to the stack
    // buffer afterwards.
    receiveText(_decoder.decode(QByteArrayView(buffer, count)));
}

void DesktopStreamManager::receiveText(const QString &text)
{
    const qsizetype before = _readBufferString.size();
    appendToBufferString(text);
    // True only in the call that brings the text to six characters, so a start is reported once.
    // With "STA" and then "RT|a", the size goes from 3 to 7 and the second call reports it; the
    // next call begins at 7 and stays silent.
    if (before < StartMarker.size() && _readBufferString.size() >= StartMarker.size()
        && _readBufferString.startsWith(StartMarker)) {
        platform::systemLog(QStringLiteral("START !"));
        if (_controller)
            _controller->updateForNetServiceDidConnect(*this);
    }
    // Steps back nine characters, one less than the end marker's length, to catch a marker split
    // between reads without searching everything again. With 100 characters collected, the search
    // begins at 91, the earliest place where a marker ending in new text can start.
    qsizetype from = std::max<qsizetype>(0, before - (EndMarker.size() - 1));
    // One read may finish several short files, so each round takes one. A window callback that
    // tears the connection down leaves the text null, which ends the loop.
    while (!_readBufferString.isNull() && _readBufferString.indexOf(EndMarker, from) >= 0) {
        platform::systemLog(QStringLiteral("END !"));
        updateStatus(QStringLiteral("Data transfer finished from iPhone\n"));
        const QString path = finalizeBufferString();
        updateStatus(QStringLiteral("Data was saved to file : %1\n").arg(path));
        if (_controller)
            _controller->addCourseWithFilePath(path);
        // The text now holds only what followed the marker, so the old search position no longer
        // applies.
        from = 0;
        // A next file whose start marker has already arrived whole must be reported here, because
        // the check above will find six or more characters present. A shorter remainder such as
        // "STA" is left to that check.
        if (!_readBufferString.isNull() && _readBufferString.startsWith(StartMarker)) {
            platform::systemLog(QStringLiteral("START !"));
            if (_controller)
                _controller->updateForNetServiceDidConnect(*this);
        }
    }
    // Measured after the finished files are taken out, so it counts the unfinished one alone, with
    // its start marker and name.
    if (_readBufferString.size() > _maximumFileLength) {
        platform::systemLog(QStringLiteral("The file from the peer is longer than %1 characters.").arg(_maximumFileLength));
        tearDownNetService();
    }
}

void DesktopStreamManager::appendToBufferString(const QString &text)
{
    // Even an empty first text makes the buffer non-null, which keeps "something arrived" apart
    // from "nothing arrived".
    if (_readBufferString.isNull())
        _readBufferString = text.isNull() ? QStringLiteral("") : text;
    else
        _readBufferString.append(text);
}

QString DesktopStreamManager::acceptedFileName(const QString &peerName)
{
    // Whatever folders the peer names, only the last part counts.
    QString name = peerName.trimmed();
    // Both kinds of slash separate folders, so "a/b\run.gpx" becomes "run.gpx". Without a slash
    // the position is -1, and mid(0) keeps the whole name.
    const qsizetype slash = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    name = name.mid(slash + 1);
    // The leading dot rules out "." and ".." along with hidden files.
    if (name.isEmpty() || name.startsWith(QLatin1Char('.')) || name.contains(QChar(0)))
        return QString();
    // The suffix is what follows the last dot, in any case: "Run.GPX" passes with its spelling
    // kept, while a bare "gpx" has no suffix and is refused.
    const QString suffix = QFileInfo(name).suffix().toLower();
    if (suffix != QLatin1String("gpx") && suffix != QLatin1String("kml"))
        return QString();
    return name;
}

QString DesktopStreamManager::finalizeBufferString()
{
    const QString buffer = _readBufferString;
    const qsizetype end = buffer.indexOf(EndMarker);
    // What follows the end marker belongs to the next file.
    const QString rest = end >= 0 ? buffer.mid(end + EndMarker.size()) : QString();
    // The remainder is stored before anything can be refused. Each early return below has
    // therefore used up its file, and the loop in receiveText() moves on instead of meeting the
    // same marker again.
    _readBufferString = rest.isEmpty() ? QString() : rest;
    const QString file = end >= 0 ? buffer.left(end) : buffer;
    // In "START|run.gpx|<gpx/>" the bars are at 5 and 13, so the name is the 7 characters from 6
    // and the file text begins at 14. Later bars belong to the text.
    const qsizetype first = file.indexOf(QLatin1Char('|'));
    const qsizetype second = first >= 0 ? file.indexOf(QLatin1Char('|'), first + 1) : -1;
    if (second < 0) {
        platform::systemLog(QStringLiteral("Received a file without its name; it is dropped."));
        return QString();
    }
    const QString peerName = file.mid(first + 1, second - first - 1);
    const QString name = acceptedFileName(peerName);
    if (name.isEmpty() || !_receiveFolder.isValid()) {
        platform::systemLog(QStringLiteral("Refused the received file \"%1\": only GPX and KML files are taken.").arg(peerName));
        return QString();
    }
    const QString path = QDir(_receiveFolder.path()).filePath(name);
    QSaveFile saveFile(path);
    const QByteArray bytes = file.mid(second + 1).toUtf8();
    // Nothing appears under the path until commit() succeeds. A failed write leaves an earlier
    // file of the same name as it was, while a successful one replaces it.
    if (!saveFile.open(QIODevice::WriteOnly) || saveFile.write(bytes) != bytes.size() || !saveFile.commit()) {
        platform::systemLog(QStringLiteral("Failed writing the received file %1: %2").arg(path, saveFile.errorString()));
        return QString();
    }
    return path;
}
