#pragma once

#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Dispatch/DispatchTime.h"

#include <QString>

#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>

namespace platform {

class DispatchSource;
using DispatchSourcePtr = std::shared_ptr<DispatchSource>;

// Delivers events to an event handler on a queue: the firings of a timer, or changes of a file
// or folder. A source starts suspended; resume() starts delivery. Events that come while the
// handler has not yet run (the queue is busy, the source is suspended) are merged, and data()
// tells the handler what was merged: for a timer the number of firings, for a file the flags of
// the changes seen. cancel() stops delivery; the cancel handler then runs once on the queue,
// after the last event handler has returned (a cancelled source that is suspended runs it once
// it is resumed). Handlers run through runGuarded().
class DispatchSource : public std::enable_shared_from_this<DispatchSource>
{
public:
    enum class Type { Timer, FileSystem };

    // Changes of a file-system object, in the platform's bit values.
    enum VnodeFlag : unsigned long {
        VnodeDelete = 0x1,
        VnodeWrite = 0x2,
        VnodeExtend = 0x4,
        VnodeAttrib = 0x8,
        VnodeLink = 0x10,
        VnodeRename = 0x20,
        VnodeRevoke = 0x40,
    };

    // The largest interval: a timer with it fires once.
    static constexpr std::int64_t onceInterval = std::numeric_limits<std::int64_t>::max();

    static DispatchSourcePtr createTimer(DispatchQueuePtr queue);
    // Watches the file or folder at the path (opened for events only, and closed after the
    // cancel handler has run) for the changes in the mask. Null when it cannot be opened or
    // watched.
    static DispatchSourcePtr createFileSystem(const QString &path, unsigned long mask, DispatchQueuePtr queue);
    // Watches the object open as the descriptor, which stays the caller's (never closed here).
    static DispatchSourcePtr createFileSystem(int fileDescriptor, unsigned long mask, DispatchQueuePtr queue);

    ~DispatchSource();

    Type type() const { return _type; }
    DispatchQueuePtr queue() const { return _queue; }
    unsigned long mask() const { return _mask; }
    // The watched descriptor of a file-system source; -1 for a timer.
    int handle() const { return _fd; }

    // A null block removes the handler.
    void setEventHandler(DispatchBlock handler);
    void setCancelHandler(DispatchBlock handler);

    // Timers: the first firing at `start` (on its clock), then one every interval nanoseconds
    // on the same clock; `onceInterval` (or an interval of 0 or less) fires once. The leeway
    // is accepted and not used: firings are delivered as soon as they are due. Replaces the
    // previous setting.
    void setTimer(DispatchTime start, std::int64_t intervalNanoseconds, std::int64_t leewayNanoseconds = 0);

    // Counted, as for queues; a source starts with a count of 1.
    void suspend();
    void resume();
    int suspendCount() const;

    void cancel();
    bool isCancelled() const;

    // What the current (or last) event handler call merged: the number of timer firings, or
    // the change flags of a file-system source.
    unsigned long data() const;

private:
    friend class DispatchFileWatcher;

    DispatchSource(Type type, DispatchQueuePtr queue, unsigned long mask, int fd, bool ownsFd);

    void armTimerLocked(DispatchTime deadline);
    void timerFired(std::uint64_t generation);
    // From the file watcher: an inotify event mask, and whether it names an entry of a folder.
    void fileEvent(std::uint32_t inotifyMask, bool aboutEntry);
    void mergeLocked(unsigned long data);
    void scheduleDeliveryLocked();
    void scheduleCancelLocked();
    void deliver();
    void finishCancel();
    void stopWatchingLocked();

    const Type _type;
    const DispatchQueuePtr _queue;
    const unsigned long _mask;
    const int _fd;
    const bool _ownsFd;

    mutable std::mutex _mutex;
    DispatchBlock _eventHandler;
    DispatchBlock _cancelHandler;
    int _suspended = 1;
    bool _cancelled = false;
    bool _cancelScheduled = false;
    bool _deliveryScheduled = false;
    unsigned long _pending = 0;
    unsigned long _data = 0;

    // Timers.
    std::uint64_t _timerGeneration = 0;
    std::uint64_t _timerId = 0;
    std::int64_t _nextFire = 0;
    std::int64_t _interval = onceInterval;
    bool _wallClock = false;

    // File-system sources.
    int _watch = -1;
    std::int64_t _size = 0;
    std::uint64_t _links = 0;
};

} // namespace platform
