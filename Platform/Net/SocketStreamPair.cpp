/*
 * Presents one QTcpSocket as an input and an output stream whose events reach their delegates
 * through queued calls. The two streams share ownership of a Connection, which points back at them
 * with raw pointers that their destructors clear. Socket signals enter the Connection, which
 * updates the stream states and hands events to post. From there an event is either parked in the
 * stream until it is scheduled, or queued on the Connection's context object. wire must run once
 * the Connection is held by a shared_ptr, because its slots keep weak references to it.
 */
#include "Platform/Net/SocketStreamPair.h"

#include "Platform/Foundation/Exception.h"

#include <QObject>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

namespace platform {

namespace socketstreams {
class SocketInputStream;
class SocketOutputStream;
} // namespace socketstreams
using socketstreams::SocketInputStream;
using socketstreams::SocketOutputStream;

// What both streams of one connection share: the socket, the streams' states and the delivery
// of their events.
class SocketStreamPair::Connection : public std::enable_shared_from_this<SocketStreamPair::Connection>
{
public:
    Connection(std::unique_ptr<QTcpSocket> socket, QString hostName, quint16 port);
    ~Connection();

    void wire();
    void streamOpened(Stream *stream);
    void streamClosed(Stream *stream);
    void streamGone(Stream *stream);
    void post(Stream *stream, StreamEvent event);
    void deliverPending(Stream *stream);

    QTcpSocket *socket() const { return _socket.get(); }
    bool isConnected() const;

    SocketInputStream *input = nullptr;
    SocketOutputStream *output = nullptr;

private:
    void connected();
    void readyRead();
    void bytesWritten();
    void disconnected();
    void failed();
    void finishIfUnused();

    std::unique_ptr<QTcpSocket> _socket;
    QString _hostName;
    quint16 _port = 0;
    // Set at the first connection attempt and not cleared again, so one pair calls connectToHost
    // at most once.
    bool _connecting = false;
    // Receives the socket's signals and the queued deliveries, as Connection is not a QObject
    // itself.
    std::unique_ptr<QObject> _context;
};

namespace socketstreams {

// The state both kinds of stream keep.
template<typename Base>
class SocketStream : public Base
{
public:
    explicit SocketStream(std::shared_ptr<SocketStreamPair::Connection> connection) : _connection(std::move(connection)) {}

    void scheduleInCurrentRunLoop() override
    {
        if (_scheduled)
            return;
        // Set before the replay: post looks at isScheduled and would otherwise park the same
        // events again.
        _scheduled = true;
        // What happened while no one listened is told now.
        _connection->deliverPending(this);
    }
    // An event already queued is not lost: its call finds the stream unscheduled and moves it to
    // pendingEvents.
    void removeFromCurrentRunLoop() override { _scheduled = false; }
    bool isScheduled() const override { return _scheduled; }

    void open() override
    {
        if (_status != StreamStatus::NotOpen)
            return;
        // The status has to change before the connection is told, since connected promotes only
        // streams that are Opening. With a socket already connected that happens inside this call.
        _status = StreamStatus::Opening;
        _connection->streamOpened(this);
    }

    void close() override
    {
        if (_status == StreamStatus::Closed)
            return;
        // Set first, because finishIfUnused reads the status to decide whether the socket can be
        // closed.
        _status = StreamStatus::Closed;
        _connection->streamClosed(this);
    }

    StreamStatus streamStatus() const override { return _status; }
    QString streamError() const override { return _error; }

    void setStatus(StreamStatus status) { _status = status; }
    void fail(const QString &error)
    {
        if (_status == StreamStatus::Closed || _status == StreamStatus::NotOpen)
            return;
        _status = StreamStatus::Error;
        _error = error;
    }
    bool isOpen() const { return _status == StreamStatus::Open; }

    // Events waiting for the stream to be scheduled (bits of StreamEvent).
    unsigned pendingEvents = 0;
    // An event of this kind is on its way; another is not posted.
    unsigned postedEvents = 0;

protected:
    std::shared_ptr<SocketStreamPair::Connection> _connection;
    StreamStatus _status = StreamStatus::NotOpen;
    QString _error;
    bool _scheduled = false;
};

class SocketInputStream final : public SocketStream<InputStream>
{
public:
    using SocketStream::SocketStream;
    // Runs while the base class still holds _connection, so the raw pointer is cleared before the
    // connection can go. If this was the last stream, the connection is destroyed right
    // afterwards.
    ~SocketInputStream() override { _connection->streamGone(this); }

    // AtEnd is accepted too and gives 0, so a caller can read until nothing comes. A negative
    // count from the socket is also turned into 0; -1 is kept for a stream in the wrong state.
    qint64 read(char *buffer, qint64 maxLength) override
    {
        if (_status != StreamStatus::Open && _status != StreamStatus::AtEnd)
            return -1;
        QTcpSocket *socket = _connection->socket();
        const qint64 count = socket ? socket->read(buffer, maxLength) : 0;
        // The socket signals only new arrivals, so leftovers must be announced here. With 10 bytes
        // waiting and a buffer of 4, the reads give 4, 4 and 2; the first two post
        // HasBytesAvailable, and the third posts EndEncountered if the peer has closed.
        if (socket && socket->bytesAvailable() > 0)
            _connection->post(this, StreamEvent::HasBytesAvailable);
        else if (remoteClosed && _status == StreamStatus::Open) {
            _status = StreamStatus::AtEnd;
            _connection->post(this, StreamEvent::EndEncountered);
        }
        return std::max<qint64>(count, 0);
    }

    bool hasBytesAvailable() const override
    {
        const QTcpSocket *socket = _connection->socket();
        return _status == StreamStatus::Open && socket && socket->bytesAvailable() > 0;
    }

    bool remoteClosed = false;
};

class SocketOutputStream final : public SocketStream<OutputStream>
{
public:
    using SocketStream::SocketStream;
    ~SocketOutputStream() override { _connection->streamGone(this); }

    qint64 write(const char *data, qint64 length) override
    {
        QTcpSocket *socket = _connection->socket();
        if (_status != StreamStatus::Open || !socket || !_connection->isConnected())
            return -1;
        // With 60000 bytes unsent, room is 65536 - 60000 = 5536: a write of 10000 takes 5536, sets
        // wantsSpace and leaves 4464 to the caller. A socket holding more than the limit gives a
        // negative room, which counts as 0.
        const qint64 room = SocketStreamPair::OutputBufferLimit - socket->bytesToWrite();
        const qint64 taken = std::min(length, std::max<qint64>(room, 0));
        if (taken < length)
            wantsSpace = true;
        if (taken <= 0)
            return 0;
        const qint64 written = socket->write(data, taken);
        return written < 0 ? -1 : written;
    }

    bool hasSpaceAvailable() const override
    {
        const QTcpSocket *socket = _connection->socket();
        const bool space = _status == StreamStatus::Open && socket && _connection->isConnected()
                           && socket->bytesToWrite() < SocketStreamPair::OutputBufferLimit;
        // A refused question counts as waiting, so a caller that only asks, without trying to
        // write, still gets HasSpaceAvailable from bytesWritten.
        if (!space)
            wantsSpace = true;
        return space;
    }

    // Someone found the buffer full: HasSpaceAvailable is told once it drains.
    mutable bool wantsSpace = false;
};

inline unsigned bit(StreamEvent event)
{
    return static_cast<unsigned>(event);
}

} // namespace socketstreams
using socketstreams::bit;

SocketStreamPair::Connection::Connection(std::unique_ptr<QTcpSocket> socket, QString hostName, quint16 port)
    : _socket(std::move(socket)), _hostName(std::move(hostName)), _port(port), _context(std::make_unique<QObject>())
{
}

SocketStreamPair::Connection::~Connection()
{
    // Possibly inside one of the context's own calls: it goes later, and its queued calls find
    // the connection gone.
    _context.release()->deleteLater();
    if (!_socket)
        return;
    QTcpSocket *socket = _socket.release();
    // Cuts the connections made in wire, so that closing the socket below reports to nobody but
    // the handlers added here.
    socket->disconnect();
    if (socket->state() == QAbstractSocket::UnconnectedState) {
        socket->deleteLater();
        return;
    }
    // What was written still leaves; the socket goes once it is closed, or after a while.
    QObject::connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
    // The limit is 30 seconds. The socket is the timer's context, so the call is dropped if the
    // socket has gone by then.
    QTimer::singleShot(30000, socket, &QObject::deleteLater);
    // Comes last because, with nothing left to send, it can emit disconnected at once, and
    // deleteLater must be connected by then.
    socket->disconnectFromHost();
}

void SocketStreamPair::Connection::wire()
{
    QTcpSocket *socket = _socket.get();
    std::weak_ptr<Connection> weakSelf = weak_from_this();
    // Turns a member function into a slot that holds the connection only weakly. Locking it keeps
    // the connection alive for the length of the call, even if its last stream is dropped
    // meanwhile.
    auto guarded = [weakSelf](void (Connection::*member)()) {
        return [weakSelf, member] {
            if (const auto self = weakSelf.lock())
                runGuarded([&] { (self.get()->*member)(); });
        };
    };
    QObject::connect(socket, &QAbstractSocket::connected, _context.get(), guarded(&Connection::connected));
    QObject::connect(socket, &QIODevice::readyRead, _context.get(), guarded(&Connection::readyRead));
    QObject::connect(socket, &QIODevice::bytesWritten, _context.get(), guarded(&Connection::bytesWritten));
    QObject::connect(socket, &QAbstractSocket::disconnected, _context.get(), guarded(&Connection::disconnected));
    QObject::connect(socket, &QAbstractSocket::errorOccurred, _context.get(), guarded(&Connection::failed));
}

bool SocketStreamPair::Connection::isConnected() const
{
    return _socket && _socket->state() == QAbstractSocket::ConnectedState;
}

// The first stream to open starts the connection. A second one opened during the attempt matches
// no branch and waits as Opening until connected promotes both; opened after it, it is promoted
// directly by the first branch.
void SocketStreamPair::Connection::streamOpened(Stream *stream)
{
    if (isConnected()) {
        connected();
        return;
    }
    if (_socket && _socket->state() == QAbstractSocket::UnconnectedState && !_connecting && !_hostName.isEmpty()) {
        _connecting = true;
        _socket->connectToHost(_hostName, _port);
        return;
    }
    if (_socket && _socket->state() == QAbstractSocket::UnconnectedState && _hostName.isEmpty()) {
        // An accepted connection that the peer closed already.
        if (stream == input) {
            // The delegate still sees the usual order: OpenCompleted, then either the bytes left
            // in the socket or the end. With remoteClosed set, read reports the end once those
            // bytes are taken.
            input->setStatus(StreamStatus::Open);
            input->remoteClosed = true;
            post(stream, StreamEvent::OpenCompleted);
            if (_socket->bytesAvailable() > 0)
                post(stream, StreamEvent::HasBytesAvailable);
            else {
                input->setStatus(StreamStatus::AtEnd);
                post(stream, StreamEvent::EndEncountered);
            }
        } else if (stream == output) {
            output->fail(QStringLiteral("The connection was closed by the peer."));
            post(stream, StreamEvent::ErrorOccurred);
        }
    }
}

void SocketStreamPair::Connection::connected()
{
    // Also called straight from streamOpened, so the Opening check keeps a stream that is open
    // already from being told twice.
    if (input && input->streamStatus() == StreamStatus::Opening) {
        input->setStatus(StreamStatus::Open);
        post(input, StreamEvent::OpenCompleted);
        // Bytes may have arrived before this stream was opened, when readyRead ignored them.
        if (_socket->bytesAvailable() > 0)
            post(input, StreamEvent::HasBytesAvailable);
    }
    if (output && output->streamStatus() == StreamStatus::Opening) {
        output->setStatus(StreamStatus::Open);
        post(output, StreamEvent::OpenCompleted);
        // Told without wantsSpace, as the delegate's cue for its first write.
        post(output, StreamEvent::HasSpaceAvailable);
    }
}

void SocketStreamPair::Connection::readyRead()
{
    if (input && input->isOpen())
        post(input, StreamEvent::HasBytesAvailable);
}

void SocketStreamPair::Connection::bytesWritten()
{
    // Told once per wait: if 65536 bytes are queued and 16384 leave, 49152 is below the limit and
    // the event goes out. Further bytesWritten signals stay silent until a write or a question
    // finds too little room again.
    if (output && output->isOpen() && output->wantsSpace && _socket->bytesToWrite() < OutputBufferLimit) {
        output->wantsSpace = false;
        post(output, StreamEvent::HasSpaceAvailable);
    }
}

void SocketStreamPair::Connection::disconnected()
{
    if (input) {
        input->remoteClosed = true;
        // With unread bytes the stream stays Open, and the read that empties the socket ends it.
        // Ending it here would make hasBytesAvailable answer false while data is still waiting.
        if (input->isOpen() && _socket->bytesAvailable() == 0) {
            input->setStatus(StreamStatus::AtEnd);
            post(input, StreamEvent::EndEncountered);
        }
    }
    // No event goes with this change; the output side notices through write, which now answers -1.
    if (output && output->isOpen())
        output->setStatus(StreamStatus::AtEnd);
}

void SocketStreamPair::Connection::failed()
{
    if (!_socket)
        return;
    // The peer's closing is the end of the stream, told by disconnected().
    if (_socket->error() == QAbstractSocket::RemoteHostClosedError)
        return;
    const QString text = _socket->errorString();
    // A refused connection fails both streams if both were opening, and leaves one not yet opened
    // untouched. Skipping Error keeps the first text and reports it once. post only queues, so no
    // delegate can destroy a stream during the loop.
    for (Stream *stream : {static_cast<Stream *>(input), static_cast<Stream *>(output)}) {
        if (!stream)
            continue;
        const StreamStatus before = stream->streamStatus();
        if (before == StreamStatus::Closed || before == StreamStatus::NotOpen || before == StreamStatus::Error)
            continue;
        if (stream == input)
            input->fail(text);
        else
            output->fail(text);
        post(stream, StreamEvent::ErrorOccurred);
    }
}

// Takes only one of this connection's two streams, as whatever is not the input is treated as the
// output. The delegate is never called from inside this method, so callers may go on using their
// state after it.
void SocketStreamPair::Connection::post(Stream *stream, StreamEvent event)
{
    auto *state = stream == input ? static_cast<void *>(input) : static_cast<void *>(output);
    if (!state)
        return;
    unsigned *posted = stream == input ? &input->postedEvents : &output->postedEvents;
    unsigned *pending = stream == input ? &input->pendingEvents : &output->pendingEvents;
    // Parked events are bits, so repeats of one kind merge: three arrivals before scheduling give
    // one HasBytesAvailable.
    if (!stream->isScheduled()) {
        *pending |= bit(event);
        return;
    }
    // Ten arrivals before the event loop turns also give a single queued call.
    if (*posted & bit(event))
        return;
    *posted |= bit(event);
    std::weak_ptr<Connection> weakSelf = weak_from_this();
    // The side is captured instead of the stream pointer, since the stream may be destroyed before
    // the call runs; the lookup then finds null.
    const bool isInput = stream == input;
    QMetaObject::invokeMethod(
        _context.get(),
        [weakSelf, isInput, event] {
            const auto self = weakSelf.lock();
            if (!self)
                return;
            Stream *target = isInput ? static_cast<Stream *>(self->input) : static_cast<Stream *>(self->output);
            if (!target)
                return;
            // Cleared before the delegate runs, so that a read inside its handler can post the
            // next HasBytesAvailable. Cleared later, that event would be swallowed and the
            // remaining bytes never announced.
            unsigned *posted = isInput ? &self->input->postedEvents : &self->output->postedEvents;
            *posted &= ~bit(event);
            if (!target->isScheduled()) {
                (isInput ? self->input->pendingEvents : self->output->pendingEvents) |= bit(event);
                return;
            }
            if (target->streamStatus() == StreamStatus::Closed)
                return;
            // A read that leaves nothing behind makes a later HasBytesAvailable stale.
            if (event == StreamEvent::HasBytesAvailable && isInput && !self->input->hasBytesAvailable())
                return;
            // The lock gives a strong reference, which keeps the delegate alive through its own
            // handler.
            const auto delegate = target->delegate();
            if (!delegate)
                return;
            // The delegate may drop the streams: the connection stays until the call returns.
            runGuarded([&] { delegate->streamHandleEvent(*target, event); });
        },
        Qt::QueuedConnection);
}

void SocketStreamPair::Connection::deliverPending(Stream *stream)
{
    unsigned *pending = stream == input ? &input->pendingEvents : (stream == output ? &output->pendingEvents : nullptr);
    if (!pending)
        return;
    const unsigned events = *pending;
    *pending = 0;
    // The fixed order replaces the order of arrival, which the bits do not keep: opening comes
    // first and the end last. A value of 3, for example, posts OpenCompleted and then
    // HasBytesAvailable.
    for (StreamEvent event : {StreamEvent::OpenCompleted, StreamEvent::HasBytesAvailable, StreamEvent::HasSpaceAvailable,
                              StreamEvent::ErrorOccurred, StreamEvent::EndEncountered})
        if (events & bit(event))
            post(stream, event);
}

void SocketStreamPair::Connection::streamClosed(Stream *)
{
    finishIfUnused();
}

void SocketStreamPair::Connection::streamGone(Stream *stream)
{
    if (stream == input)
        input = nullptr;
    else if (stream == output)
        output = nullptr;
    finishIfUnused();
}

void SocketStreamPair::Connection::finishIfUnused()
{
    // A destroyed stream counts as done, but one that was never opened does not: closing only the
    // input leaves the socket connected while the output still exists. There is no half-close.
    const bool inputDone = !input || input->streamStatus() == StreamStatus::Closed;
    const bool outputDone = !output || output->streamStatus() == StreamStatus::Closed;
    if (!inputDone || !outputDone || !_socket)
        return;
    // Bytes already written are still sent before the socket closes.
    if (_socket->state() != QAbstractSocket::UnconnectedState)
        _socket->disconnectFromHost();
}

SocketStreamPair::Streams SocketStreamPair::toHost(const QString &hostName, quint16 port)
{
    // Nothing connects yet; the host and port are kept until a stream opens.
    auto connection = std::make_shared<Connection>(std::make_unique<QTcpSocket>(), hostName, port);
    connection->wire();
    auto input = std::make_shared<SocketInputStream>(connection);
    auto output = std::make_shared<SocketOutputStream>(connection);
    connection->input = input.get();
    connection->output = output.get();
    return {input, output};
}

SocketStreamPair::Streams SocketStreamPair::withSocket(std::unique_ptr<QTcpSocket> socket)
{
    // A socket accepted by a QTcpServer is the server's child, and would be deleted with it
    // although the connection owns it now. The socket must not be null.
    socket->setParent(nullptr);
    // The empty host name marks an accepted socket, which streamOpened never tries to connect.
    auto connection = std::make_shared<Connection>(std::move(socket), QString(), 0);
    connection->wire();
    auto input = std::make_shared<SocketInputStream>(connection);
    auto output = std::make_shared<SocketOutputStream>(connection);
    connection->input = input.get();
    connection->output = output.get();
    return {input, output};
}

} // namespace platform
