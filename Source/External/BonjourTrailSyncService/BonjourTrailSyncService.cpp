/*
 * Runs a two-way text exchange over one TCP connection, either accepted by a listener of its own
 * or opened to a service that the finder resolved. Both ways end in _inStream and _outStream,
 * whose events drive the rest: bytes are read, decoded, collected in _readBufferString and cut
 * into messages for the delegate. Outgoing text waits in _writeBufferString, a delayed step takes
 * one chunk at a time, and _pendingWriteBytes holds what the stream has not accepted yet.
 * Tear-down and drain run the event loop while they wait, so members can change during those
 * calls.
 */
#include "BonjourTrailSyncService.h"

#include "HVDebug.h"
#include "HVTraceLog.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

namespace BonjourTrailSyncServiceFile {

const QString StartMarker = QStringLiteral("START|");
// The end is found by searching for this text, which works because sendDataString removes "|" from
// a payload before framing it.
const QString EndMarker = QStringLiteral("|END");
const QString AcknowledgeMarker = QStringLiteral("ACKNOWLEDGE|");
const QString BrokenStreamText =
    QStringLiteral("An error occured while reading data from the connection. (NSStreamEventErrorOccurred)");
// Waits of the tear-down and the drain.
constexpr int StreamWaitMilliseconds = 30000;


} // namespace BonjourTrailSyncServiceFile

using namespace BonjourTrailSyncServiceFile;

std::shared_ptr<BonjourTrailSyncService>
BonjourTrailSyncService::create(const std::shared_ptr<BonjourTrailSyncServiceDelegate> &controller,
                                const QString &serviceIdentifier, bool isServer)
{
    auto service = std::make_shared<BonjourTrailSyncService>(controller, serviceIdentifier, isServer);
    // Set-up hands sharedSelf to the listener or the finder, and shared_from_this works only once
    // a shared_ptr owns the object. That is why it runs here and not in the constructor.
    if (isServer)
        service->setupTCPServer();
    else
        service->setupTCPClient();
    return service;
}

BonjourTrailSyncService::BonjourTrailSyncService(std::shared_ptr<BonjourTrailSyncServiceDelegate> controller,
                                                 QString serviceIdentifier, bool isServer)
    : _delegate(std::move(controller)), _isServer(isServer), _serviceIdentifier(std::move(serviceIdentifier))
{
    // A zero or negative setting leaves the default of 64 * 1024 * 1024 = 67108864 characters in
    // force.
    const qint64 limit = platform::UserDefaults::standard().integerForKey(MaximumMessageLengthDefaultsKey);
    if (limit > 0)
        _maximumMessageLength = limit;
}

BonjourTrailSyncService::~BonjourTrailSyncService()
{
    // Owners dispose first; one that did not still gets its connection closed.
    const QString advice = QStringLiteral(". During tearDown of the controller, first call dispose to avoid this");
    if (_inStream)
        hvdebug::fail(HV_CHECK_SITE(false), QStringLiteral("dealloc with an open inStream") + advice);
    if (_outStream)
        hvdebug::fail(HV_CHECK_SITE(false), QStringLiteral("dealloc with an open outStream") + advice);
    if (_server)
        hvdebug::fail(HV_CHECK_SITE(false), QStringLiteral("dealloc with an open server") + advice);
    // A queued send step holds only a weak pointer, so it does not delay destruction. It is
    // cancelled by the same address it was registered with in scheduleSendStep.
    platform::RunLoop::current().cancelPerformRequests(this);
    platform::runGuarded([this] {
        _isDisposed = true;
        _delegate.reset();
        // The streams are closed directly and not through tearDownNetService, because that one
        // runs the event loop while it waits, and a callback arriving then could not take
        // sharedSelf from an object under destruction.
        if (_inStream) {
            _inStream->close();
            _inStream->removeDelegate();
        }
        if (_outStream) {
            _outStream->close();
            _outStream->removeDelegate();
        }
        if (_server)
            _server->stop();
    });
    if (_netBrowserController)
        _netBrowserController->dispose();
}

std::shared_ptr<BonjourTrailSyncService> BonjourTrailSyncService::sharedSelf()
{
    return std::static_pointer_cast<BonjourTrailSyncService>(shared_from_this());
}

QString BonjourTrailSyncService::nameForNetServiceServer() const
{
    // The identifier "Demo.Sync" gives "Demo.Sync@iPhone". The server announces this name and the
    // client's finder compares it exactly, so upper and lower case matter.
    return QStringLiteral("%1@iPhone").arg(_serviceIdentifier);
}

QString BonjourTrailSyncService::nameForBonjourProtocol() const
{
    return _serviceIdentifier.toLower();
}

QString BonjourTrailSyncService::bonjourType() const
{
    // "Demo.Sync" becomes "demo.sync", then "demosync", then "_demosync._tcp.". The dots go
    // because a dot separates the labels of a service type.
    return QStringLiteral("_%1._tcp.").arg(nameForBonjourProtocol().remove(QLatin1Char('.')));
}

void BonjourTrailSyncService::updateStatus(const QString &status)
{
    // The local copy keeps the delegate alive during the call, even if it disposes this channel
    // from inside and so resets _delegate. The other delegate calls follow the same pattern.
    if (const auto delegate = _delegate)
        delegate->updateStatus(status);
}

platform::Error BonjourTrailSyncService::sendError() const
{
    return platform::Error::withDescription(ErrorDomain, 0, QStringLiteral("broken outStream"));
}

void BonjourTrailSyncService::dispose()
{
    // Releasing the delegate or the finder may drop the last outside reference to this channel,
    // and the members below are still needed after that.
    const auto keepAlive = sharedSelf();
    // The delegate goes first, so that nothing the tear-down or its event processing reports
    // reaches an owner that is letting go.
    _delegate.reset();
    platform::runGuarded([this] {
        if (_isServer)
            tearDownTCPServer();
        else
            tearDownNetService();
    });
    // The finder holds this channel as its delegate until it is disposed.
    if (_netBrowserController)
        _netBrowserController->dispose();
    _readBufferString = QString();
    _isDisposed = true;
}

// ---- Set-up ----

void BonjourTrailSyncService::setupTCPServer()
{
    // An earlier connection and listener are let go before a new listener starts, so that two do
    // not run side by side.
    tearDownTCPServer();
    // The result is not passed back to create, which returns the channel whether or not the
    // listener started.
    switch (startAdvertisedListener(sharedSelf(), QStringLiteral("local"), bonjourType(), nameForNetServiceServer())) {
    case ListenerStart::Failed:
        return;
    case ListenerStart::Advertised:
        updateStatus(QStringLiteral("didAdvertiseServer %1").arg(nameForNetServiceServer()));
        return;
    case ListenerStart::NotAdvertised:
        platform::systemLog(QStringLiteral("failedAdvertisingServer %1").arg(nameForNetServiceServer()));
        return;
    }
}

void BonjourTrailSyncService::tearDownTCPServer()
{
    tearDownNetService();
    stopListener();
}

void BonjourTrailSyncService::setupTCPClient()
{
    updateStatus(QStringLiteral("lookingForHost %1").arg(nameForNetServiceServer()));
    // The finder answers later through netBrowserControllerDidResolveInstance, with a service to
    // connect to, or with null when one has gone.
    _netBrowserController = NetBrowserController::create(sharedSelf(), nameForNetServiceServer());
    _netBrowserController->searchForServicesOfType(bonjourType(), QStringLiteral("local"));
}

void BonjourTrailSyncService::tcpListenerDidAcceptConnection(platform::TCPListener &,
                                                             const std::shared_ptr<platform::InputStream> &inputStream,
                                                             const std::shared_ptr<platform::OutputStream> &outputStream)
{
    HVTrace(QStringLiteral("accepted connection"));
    // _inStream is reset only at the end of tearDownNetService, so a peer that arrives while the
    // old connection is still closing is refused as well.
    if (_isDisposed || _inStream) {
        // One connection at a time: a second peer is turned away.
        inputStream->close();
        outputStream->close();
        return;
    }
    _inStream = inputStream;
    _outStream = outputStream;
    platform::runGuarded([this] { scheduleConnectionStreams(); });
}

void BonjourTrailSyncService::netBrowserControllerDidResolveInstance(NetBrowserController &,
                                                                     const std::shared_ptr<platform::NetService> &service)
{
    if (_isDisposed)
        return;
    const auto keepAlive = sharedSelf();
    if (service) {
        updateStatus(QStringLiteral("didConnectToService %1").arg(service->name()));
        std::shared_ptr<platform::InputStream> input;
        std::shared_ptr<platform::OutputStream> output;
        // When a service resolves again during a connection, the streams in use are kept and only
        // the status changes.
        if (!_inStream && service->getStreams(&input, &output)) {
            _inStream = input;
            _outStream = output;
            platform::runGuarded([this] { scheduleConnectionStreams(); });
        } else if (!_inStream) {
            updateStatus(QStringLiteral("failedToConnectToService %1").arg(service->name()));
        }
        return;
    }
    // Draining runs the event loop, so the connection may end inside it. isConnected has to be
    // asked afterwards: a connection already torn down by then is reported as a vanished service
    // and not as a broken stream.
    drainNetService();
    if (isConnected()) {
        handleBrokenInputStream(BrokenStreamText);
    } else {
        updateStatus(QStringLiteral("serviceDidDisappear"));
        platform::runGuarded([this] { tearDownNetService(); });
    }
}

// ---- Streams ----

bool BonjourTrailSyncService::scheduleConnectionStreams()
{
    if (!_inStream || !_outStream)
        return false;
    if (_didScheduleStreamsInRunLoop)
        hvdebug::fail(HV_CHECK_SITE(true), QStringLiteral("duplicate scheduleConnectionStreams"));
    // A new connection starts with a fresh decoder and nothing left to write.
    _decoder.resetState();
    _pendingWriteBytes.clear();
    const auto self = sharedSelf();
    // Delegate and run loop are set before open, so that the OpenCompleted events find a receiver.
    // isConnected turns true only when both streams have reported theirs.
    _inStream->setDelegate(self);
    _inStream->scheduleInCurrentRunLoop();
    _inStream->open();
    _outStream->setDelegate(self);
    _outStream->scheduleInCurrentRunLoop();
    _outStream->open();
    _didScheduleStreamsInRunLoop = true;
    return true;
}

void BonjourTrailSyncService::tearDownNetService()
{
    // Without a connection there is nothing to do, so callers may tear down again after a nested
    // event has already done it.
    if (!_inStream)
        return;
    if (!_didScheduleStreamsInRunLoop)
        hvdebug::fail(HV_CHECK_SITE(true), QStringLiteral("duplicate %1").arg(QStringLiteral("tearDownNetService")));
    HVTrace(QString());
    // The wait below handles events, and one of them may reset the members. The local copies keep
    // both streams alive until this call is through with them.
    const std::shared_ptr<platform::InputStream> input = _inStream;
    const std::shared_ptr<platform::OutputStream> output = _outStream;
    // Both ready flags fall before events are handled again, so isConnected is already false for
    // whatever runs during the wait.
    _inReady = false;
    input->close();
    input->removeDelegate();
    input->removeFromCurrentRunLoop();
    _outReady = false;
    if (output) {
        output->close();
        output->removeFromCurrentRunLoop();
        output->removeDelegate();
    }
    auto isClosed = [](const platform::Stream *stream) {
        return !stream || stream->streamStatus() == platform::StreamStatus::Closed;
    };
    auto isFailed = [](const platform::Stream *stream) {
        return stream && stream->streamStatus() == platform::StreamStatus::Error;
    };
    // A stream in the Error state does not count as closed, so if either one failed, both the wait
    // and the checks after it are skipped.
    if (!isFailed(input.get()) && !isFailed(output.get())) {
        QDeadlineTimer deadline(StreamWaitMilliseconds);
        // Closing may finish only through later events, so the loop handles them until both
        // streams report Closed or 30 seconds have passed. A missing output stream counts as
        // closed.
        while (!(isClosed(input.get()) && isClosed(output.get()))) {
            if (deadline.hasExpired()) {
                HVTrace(QStringLiteral("timeout"));
                break;
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        }
        if (!isClosed(input.get()))
            hvdebug::fail(HV_CHECK_SITE(true), QStringLiteral("inStream not closed"));
        if (!isClosed(output.get()))
            hvdebug::fail(HV_CHECK_SITE(true), QStringLiteral("outStream not closed"));
    }
    // A nested tear-down may have cleared the members during the wait, and a new connection may
    // have taken their place. The state is reset only if it still belongs to the connection closed
    // here.
    if (_inStream == input) {
        _inStream.reset();
        _outStream.reset();
        _didScheduleStreamsInRunLoop = false;
        _decoder.resetState();
        _pendingWriteBytes.clear();
    }
}

void BonjourTrailSyncService::drainNetService()
{
    if (!_inStream)
        return;
    HVTrace(QString());
    // What the peer sent before it went away is read first; the wait ends when nothing is left
    // to read or the connection is gone.
    QDeadlineTimer deadline(StreamWaitMilliseconds);
    // _inStream is tested on each pass because a handled event may tear the connection down. The
    // loop itself reads nothing: the bytes are taken by readAvailableBytes when a
    // HasBytesAvailable event is delivered.
    while (_inStream && _inStream->hasBytesAvailable()) {
        if (deadline.hasExpired()) {
            HVTrace(QStringLiteral("timeout"));
            break;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

void BonjourTrailSyncService::handleBrokenInputStream(const QString &text)
{
    const auto keepAlive = sharedSelf();
    // 999 lies above MaximumFailCount, so a send step still queued reports failure and sends no
    // further chunk.
    _failCount = 999;
    updateStatus(QStringLiteral("didLooseConnection"));
    platform::systemLog(text.isEmpty() ? QStringLiteral("broken inStream") : text);
    // The streams are gone before the delegate hears of the failure, so a send it attempts from
    // inside the callback fails at once for want of an output stream.
    platform::runGuarded([this] { tearDownNetService(); });
    if (const auto delegate = _delegate)
        delegate->syncServiceDidFailWithError(*this, platform::Error::withDescription(ErrorDomain, 0, text));
}

void BonjourTrailSyncService::streamHandleEvent(platform::Stream &stream, platform::StreamEvent event)
{
    // A delegate call made from here may dispose the channel and release it, while the code after
    // the call still uses members.
    const auto keepAlive = sharedSelf();
    try {
        if (!_inStream)
            hvdebug::fail(HV_CHECK_SITE(true), QStringLiteral("instream nil"));
        switch (event) {
        case platform::StreamEvent::None:
            platform::systemLog(QStringLiteral("NSStreamEventNone"));
            break;
        case platform::StreamEvent::OpenCompleted:
            if (&stream == _inStream.get())
                _inReady = true;
            else if (&stream == _outStream.get())
                _outReady = true;
            if (isConnected()) {
                platform::systemLog(QStringLiteral("NSStreamEventOpenCompleted"));
                if (const auto delegate = _delegate)
                    delegate->updateForNetServiceDidConnect();
            }
            // tearDownNetService leaves the read buffer as it is, so half a message from an
            // earlier connection is dropped when a new one opens.
            _readBufferString = QString();
            break;
        case platform::StreamEvent::HasBytesAvailable:
            platform::systemLog(QStringLiteral("NSStreamEventHasBytesAvailable"));
            if (&stream == _inStream.get())
                readAvailableBytes();
            break;
        case platform::StreamEvent::HasSpaceAvailable:
            platform::systemLog(QStringLiteral("NSStreamEventHasSpaceAvailable"));
            if (&stream == _outStream.get())
                flushPendingBytes();
            break;
        case platform::StreamEvent::ErrorOccurred:
            if (isConnected()) {
                handleBrokenInputStream(BrokenStreamText);
            } else {
                // A connection that never opened (refused, unreachable) is let go, so that the
                // service's next appearance connects afresh.
                tearDownNetService();
            }
            break;
        case platform::StreamEvent::EndEncountered:
            updateStatus(QStringLiteral("didCloseConnection"));
            if (const auto delegate = _delegate)
                delegate->updateForNetServiceDidDisconnect();
            // The delegate was told while the streams still existed. If it disposed the channel in
            // that call, this finds no stream and returns.
            tearDownNetService();
            break;
        }
    } catch (...) {
        // Exceptions from the handlers and from delegate calls end here with a log entry and do
        // not travel on into the code that delivered the event.
        platform::systemLog(QStringLiteral("caught exception: %1").arg(platform::describeException(std::current_exception())));
    }
}

void BonjourTrailSyncService::readAvailableBytes()
{
    char buffer[ReadLength];
    const qint64 count = _inStream->read(buffer, ReadLength);
    if (count <= 0) {
        // A read that yields nothing at the end of the stream is normal and stays unlogged; the
        // closing itself is handled by EndEncountered.
        if (_inStream->streamStatus() != platform::StreamStatus::AtEnd)
            platform::systemLog(QStringLiteral("inStream: Failed reading data from peer"));
        return;
    }
    // The decoder holds back an incomplete character. If "é" (C3 A9) is split between two reads,
    // the first yields nothing for C3 and the second yields the whole letter.
    processReceivedStringBatch(_decoder.decode(QByteArrayView(buffer, count)));
}

// ---- Receiving ----

void BonjourTrailSyncService::appendToBufferString(const QString &text)
{
    // Null means that no message is under way, while empty means that one is. An empty text must
    // therefore still leave the buffer non-null.
    if (_readBufferString.isNull())
        _readBufferString = text.isNull() ? QStringLiteral("") : text;
    else
        _readBufferString.append(text);
}

void BonjourTrailSyncService::processReceivedStringBatch(const QString &text)
{
    // Clearing the flag lets the next send step take another chunk. An acknowledgement gets no
    // answer of its own, or the two peers would go on answering each other without end.
    if (text.startsWith(AcknowledgeMarker)) {
        _waitingForAcknowledge = false;
        return;
    }
    QString messageText = text;
    // Take a read of "5##STAR" between messages. The full marker is not in it, but the text ends
    // with the marker's first 4 characters, so start = 7 - 4 = 3. The "5##" before it completes an
    // acknowledgement and lifts the wait, and "STAR" opens the buffer.
    if (_readBufferString.isNull() && !text.startsWith(StartMarker)) {
        // Between messages only acknowledgements arrive; one that a read cut in two leaves its
        // end at the start of the next read, and that is no message text.
        qsizetype start = text.indexOf(StartMarker);
        // A start marker that the read's end cut off.
        for (qsizetype length = StartMarker.size() - 1; start < 0 && length > 0; --length)
            if (text.endsWith(QStringView(StartMarker).left(length)))
                start = text.size() - length;
        if ((start < 0 ? text : text.left(start)).contains(QLatin1String("##")))
            _waitingForAcknowledge = false;
        if (start < 0)
            return;
        messageText = text.mid(start);
    }
    // The length before appending tells old text from new. It decides below whether the start
    // marker has just become complete and where the search for the end marker begins.
    const qsizetype before = _readBufferString.size();
    appendToBufferString(messageText);
    // The start marker may have come in pieces: it is the buffer's beginning that counts.
    if (before < StartMarker.size() && _readBufferString.size() >= StartMarker.size()
        && _readBufferString.startsWith(StartMarker)) {
        updateStatus(QStringLiteral("didStartDataTransfer"));
        if (const auto delegate = _delegate)
            delegate->syncServiceDidStartTransfer(*this);
        if (_isDisposed)
            return;
    }
    // The length is checked after each append and before the answer goes out, so an oversized read
    // is not acknowledged. The buffer is emptied before the connection is broken off.
    if (_readBufferString.size() > _maximumMessageLength) {
        _readBufferString = QString();
        handleBrokenInputStream(
            QStringLiteral("The message from the peer is longer than %1 characters.").arg(_maximumMessageLength));
        return;
    }
    // The count covers the text added to the buffer, without anything cut off before the start
    // marker. It counts QString's UTF-16 units, not bytes.
    writeStreamString(QStringLiteral("ACKNOWLEDGE|%1##").arg(messageText.size()));
    // Only the new text and the end of what came before can hold a marker not seen yet.
    qsizetype from = std::max<qsizetype>(0, before - (EndMarker.size() - 1));
    // One read can complete several messages. Each pass takes one out through dataString, which
    // leaves the remainder in the buffer or makes the buffer null and so ends the loop.
    while (!_readBufferString.isNull() && _readBufferString.indexOf(EndMarker, from) >= 0) {
        updateStatus(QStringLiteral("didEndDataTransfer"));
        const QString payload = dataString();
        if (const auto delegate = _delegate)
            delegate->syncServiceDidReceiveDataString(*this, payload);
        if (_isDisposed)
            return;
        // The rest after the marker is the next message.
        from = 0;
        // A remainder such as "STA" is too short to be announced here. The next read completes the
        // marker, and the check after appending reports the start then.
        if (!_readBufferString.isNull() && _readBufferString.startsWith(StartMarker)) {
            updateStatus(QStringLiteral("didStartDataTransfer"));
            if (const auto delegate = _delegate)
                delegate->syncServiceDidStartTransfer(*this);
            if (_isDisposed)
                return;
        }
    }
}

QString BonjourTrailSyncService::dataString()
{
    if (_readBufferString.isNull())
        hvdebug::fail(HV_CHECK_SITE(true), QStringLiteral("invalid empty buffer"));
    // For "START|abc|END" the separator is at 5 and the end marker at 9, so the payload is the 9 -
    // 5 - 1 = 3 characters from position 6. In "x|END" both positions are 1, so there is no
    // payload and the message is refused.
    const qsizetype end = _readBufferString.indexOf(EndMarker);
    const qsizetype separator = _readBufferString.indexOf(QLatin1Char('|'));
    if (end < 0 || separator >= end) {
        // Without both separators the message is dropped, and so the next read starts afresh.
        _readBufferString = end < 0 ? QString() : _readBufferString.mid(end + EndMarker.size());
        if (_readBufferString.isEmpty())
            _readBufferString = QString();
        hvdebug::fail(HV_CHECK_SITE(true), QStringLiteral("invalid buffer components"));
    }
    _dataString = _readBufferString.mid(separator + 1, end - separator - 1);
    const QString rest = _readBufferString.mid(end + EndMarker.size());
    // An empty remainder becomes null, because a non-null buffer would make the next read count as
    // the continuation of a message.
    _readBufferString = rest.isEmpty() ? QString() : rest;
    return _dataString;
}

// ---- Sending ----

void BonjourTrailSyncService::sendDataString(const QString &text)
{
    const auto keepAlive = sharedSelf();
    if (!_outStream) {
        updateStatus(QStringLiteral("failedToSendData"));
        if (const auto delegate = _delegate)
            delegate->syncServiceDidFailWithError(*this, sendError());
        return;
    }
    if (const auto delegate = _delegate)
        delegate->syncServiceDidStartTransfer(*this);
    QString payload = text;
    // A "|" in the payload would be taken for a separator by the receiver, so it is removed: "a|b"
    // arrives as "ab".
    payload.remove(QLatin1Char('|'));
    // The frame is appended, so a message sent while another is still leaving follows it in order,
    // and one chunk may hold the end of the first and the start of the second.
    _writeBufferString.append(QStringLiteral("START|%1|END").arg(payload));
    _waitingForAcknowledge = false;
    scheduleSendStep();
}

void BonjourTrailSyncService::scheduleSendStep()
{
    // At most one step is queued. Several sends in a row share it, and together they do not exceed
    // the pace of one chunk per interval.
    if (_sendStepScheduled)
        return;
    _sendStepScheduled = true;
    std::weak_ptr<BonjourTrailSyncService> weakSelf = sharedSelf();
    platform::RunLoop::current().performAfterDelay(
        this, QStringLiteral("processSendDataStringBatch"), SendStepInterval,
        [weakSelf] {
            if (const auto self = weakSelf.lock()) {
                // The flag is cleared before the step runs, because the step calls
                // scheduleSendStep again while text remains and would otherwise be turned away.
                self->_sendStepScheduled = false;
                self->processSendDataStringBatch();
            }
        },
        platform::RunLoop::DefaultMode);
}

void BonjourTrailSyncService::processSendDataStringBatch()
{
    if (_isDisposed)
        return;
    const auto keepAlive = sharedSelf();
    // A step that cannot send adds one to _failCount, and a chunk sent sets it back to 0. Starting
    // from 0, six blocked steps in a row bring it to 6, and the seventh reports failure.
    if (!_outStream || _failCount >= MaximumFailCount) {
        updateStatus(QStringLiteral("failedToSendData"));
        if (const auto delegate = _delegate)
            delegate->syncServiceDidFailWithError(*this, sendError());
        return;
    }
    // The rest of a chunk that the connection took only in part goes first.
    flushPendingBytes();
    if (!_outStream->hasSpaceAvailable() || _waitingForAcknowledge || !_pendingWriteBytes.isEmpty()) {
        ++_failCount;
    } else {
        // A text of 70000 characters leaves as 32000, 32000 and 6000. If the character at index
        // 31999 is a high surrogate, the chunk shrinks to 31999, since half a pair cannot be
        // encoded as UTF-8.
        qsizetype length = std::min(ChunkLength, _writeBufferString.size());
        // A chunk never ends between the two halves of a surrogate pair.
        if (length < _writeBufferString.size() && length > 0 && _writeBufferString.at(length - 1).isHighSurrogate())
            --length;
        const QString chunk = _writeBufferString.left(length);
        _writeBufferString.remove(0, length);
        writeStreamString(chunk);
        _failCount = 0;
        _waitingForAcknowledge = true;
    }
    if (!_writeBufferString.isEmpty()) {
        scheduleSendStep();
    } else if (const auto delegate = _delegate) {
        // Finished means that the write buffer is empty. The last chunk may still have bytes in
        // _pendingWriteBytes, and its acknowledgement is usually still to come.
        delegate->syncServiceDidFinishSending(*this);
    }
}

void BonjourTrailSyncService::writeStreamString(const QString &text)
{
    if (!_outStream)
        return;
    // Chunks and acknowledgements share this one queue. Writing to the stream directly could place
    // an acknowledgement in the middle of a chunk taken only in part.
    _pendingWriteBytes.append(text.toUtf8());
    flushPendingBytes();
}

void BonjourTrailSyncService::flushPendingBytes()
{
    if (!_outStream || _pendingWriteBytes.isEmpty())
        return;
    // The stream may take fewer bytes than offered: if it accepts 100 of 300, the other 200 stay
    // at the front for the next call. A result of zero or less leaves the queue unchanged.
    const qint64 written = _outStream->write(_pendingWriteBytes.constData(), _pendingWriteBytes.size());
    if (written > 0)
        _pendingWriteBytes.remove(0, written);
}
