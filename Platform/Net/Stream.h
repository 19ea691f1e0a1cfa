#pragma once

#include <QString>

#include <memory>

namespace platform {

class Stream;

// What a stream tells its delegate; one event at a time.
enum class StreamEvent : unsigned {
    None = 0,
    OpenCompleted = 1u << 0,
    HasBytesAvailable = 1u << 1,
    HasSpaceAvailable = 1u << 2,
    ErrorOccurred = 1u << 3,
    EndEncountered = 1u << 4,
};

enum class StreamStatus { NotOpen, Opening, Open, Reading, Writing, AtEnd, Closed, Error };

class StreamDelegate
{
public:
    virtual ~StreamDelegate() = default;
    virtual void streamHandleEvent(Stream &stream, StreamEvent event) = 0;
};

// One direction of a connection. Events reach the delegate later, on the thread that made the
// stream (through its event loop), and only while the stream is scheduled: one that is taken off
// the run loop, closed or without delegate hears nothing more.
class Stream
{
public:
    virtual ~Stream() = default;

    // Held weakly, as the owner of a stream is usually its delegate.
    void setDelegate(const std::shared_ptr<StreamDelegate> &delegate) { _delegate = delegate; }
    void removeDelegate() { _delegate.reset(); }
    std::shared_ptr<StreamDelegate> delegate() const { return _delegate.lock(); }

    // Events are delivered through the run loop of the thread that made the stream.
    virtual void scheduleInCurrentRunLoop() = 0;
    virtual void removeFromCurrentRunLoop() = 0;
    virtual bool isScheduled() const = 0;

    virtual void open() = 0;
    virtual void close() = 0;
    virtual StreamStatus streamStatus() const = 0;
    // The text of the last error; empty unless the status is Error.
    virtual QString streamError() const = 0;

private:
    std::weak_ptr<StreamDelegate> _delegate;
};

class InputStream : public Stream
{
public:
    // Reads up to maxLength bytes of what arrived; 0 at the end of the stream or when nothing is
    // there, -1 when the stream is not open or failed.
    virtual qint64 read(char *buffer, qint64 maxLength) = 0;
    virtual bool hasBytesAvailable() const = 0;
};

class OutputStream : public Stream
{
public:
    // Takes up to length bytes and answers how many it took (perhaps fewer, perhaps 0 while
    // its buffer is full), or -1 when the stream is not open or failed. The caller keeps the rest
    // and writes it when the stream has space again.
    virtual qint64 write(const char *data, qint64 length) = 0;
    virtual bool hasSpaceAvailable() const = 0;
};

} // namespace platform
