/*
 * Merges timer firings and file changes into one pending value and hands it to the event handler
 * through at most one queued delivery at a time. timerFired() and fileEvent() feed mergeLocked(),
 * which queues deliver(); that moves the pending value to _data, runs the handler, then queues the
 * next delivery or the cancel step. _mutex guards the mutable state, and methods ending in Locked
 * expect it to be held. Handlers run with it released, so they may call back into the source.
 */
#include "Platform/Dispatch/DispatchSource.h"

#include "Platform/Dispatch/DispatchFileWatcher.h"
#include "Platform/Dispatch/DispatchTimerThread.h"
#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/Exception.h"

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

DispatchSource::DispatchSource(Type type, DispatchQueuePtr queue, unsigned long mask, int fd, bool ownsFd)
    : _type(type)
    , _queue(queue ? std::move(queue) : DispatchQueue::global())
    , _mask(mask)
    , _fd(fd)
    , _ownsFd(ownsFd)
{
}

// Queued deliveries hold a strong reference, so none is outstanding here. After cancel() the timer
// id and the watch are already cleared; this covers a source dropped without it.
DispatchSource::~DispatchSource()
{
    {
        std::lock_guard lock(_mutex);
        if (_timerId)
            DispatchTimerThread::shared().cancel(_timerId);
        stopWatchingLocked();
    }
    if (_ownsFd && _fd >= 0)
        ::close(_fd);
}

DispatchSourcePtr DispatchSource::createTimer(DispatchQueuePtr queue)
{
    return DispatchSourcePtr(new DispatchSource(Type::Timer, std::move(queue), 0, -1, false));
}

DispatchSourcePtr DispatchSource::createFileSystem(const QString &path, unsigned long mask, DispatchQueuePtr queue)
{
    const QByteArray encoded = path.toLocal8Bit();
    // Open for events only: no read permission is needed, and the descriptor keeps the object
    // identifiable after a rename.
    const int fd = ::open(encoded.constData(), O_PATH | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    DispatchSourcePtr source(new DispatchSource(Type::FileSystem, std::move(queue), mask, fd, true));
    struct stat info {};
    // The size and link count are the baseline for fileEvent(), so they are read before the watch
    // can report anything.
    if (::fstat(fd, &info) == 0) {
        source->_size = info.st_size;
        source->_links = info.st_nlink;
    }
    const int watch = DispatchFileWatcher::shared().add(encoded.toStdString(), source);
    if (watch < 0)
        return nullptr;
    std::lock_guard lock(source->_mutex);
    source->_watch = watch;
    return source;
}

DispatchSourcePtr DispatchSource::createFileSystem(int fileDescriptor, unsigned long mask, DispatchQueuePtr queue)
{
    struct stat info {};
    if (fileDescriptor < 0 || ::fstat(fileDescriptor, &info) != 0)
        return nullptr;
    DispatchSourcePtr source(new DispatchSource(Type::FileSystem, std::move(queue), mask, fileDescriptor, false));
    source->_size = info.st_size;
    source->_links = info.st_nlink;
    // inotify watches names; the descriptor's entry in /proc leads to the object it has open.
    const int watch = DispatchFileWatcher::shared().add("/proc/self/fd/" + std::to_string(fileDescriptor), source);
    if (watch < 0)
        return nullptr;
    std::lock_guard lock(source->_mutex);
    source->_watch = watch;
    return source;
}

void DispatchSource::setEventHandler(DispatchBlock handler)
{
    std::lock_guard lock(_mutex);
    _eventHandler = std::move(handler);
}

void DispatchSource::setCancelHandler(DispatchBlock handler)
{
    std::lock_guard lock(_mutex);
    _cancelHandler = std::move(handler);
}

void DispatchSource::setTimer(DispatchTime start, std::int64_t intervalNanoseconds, std::int64_t)
{
    if (_type != Type::Timer)
        return;
    std::lock_guard lock(_mutex);
    if (_cancelled)
        return;
    // A callback the timer thread has already taken can no longer be cancelled; the raised
    // generation makes timerFired() ignore it.
    ++_timerGeneration;
    if (_timerId) {
        DispatchTimerThread::shared().cancel(_timerId);
        _timerId = 0;
    }
    _interval = intervalNanoseconds > 0 ? intervalNanoseconds : onceInterval;
    _wallClock = start.isWallClock();
    _nextFire = start.nanoseconds();
    // Firings merged under the previous setting and not yet delivered are dropped.
    _pending = 0;
    // A start of "forever" yields id 0, so the timer stays unarmed until the next setTimer().
    armTimerLocked(start);
}

void DispatchSource::armTimerLocked(DispatchTime deadline)
{
    std::weak_ptr<DispatchSource> weak = weak_from_this();
    const std::uint64_t generation = _timerGeneration;
    // The caller holds _mutex, so even a deadline already due has its id stored before
    // timerFired() can get in.
    _timerId = DispatchTimerThread::shared().schedule(deadline, [weak, generation] {
        if (auto source = weak.lock())
            source->timerFired(generation);
    });
}

void DispatchSource::timerFired(std::uint64_t generation)
{
    std::lock_guard lock(_mutex);
    if (generation != _timerGeneration || _cancelled)
        return;
    _timerId = 0;
    unsigned long firings = 1;
    if (_interval != onceInterval) {
        // Firings missed while nobody looked (a clock that jumped ahead, a busy machine) are
        // counted and merged; the next firing keeps the timer's own rhythm.
        const Clock &clock = Clock::current();
        const std::int64_t now = _wallClock ? clock.wallNanoseconds() : clock.monotonicNanoseconds();
        // With _nextFire 1000, an interval of 100 and now 1350, missed is 3: 4 firings are merged
        // and the next is due at 1000 + 4 * 100 = 1400.
        const std::int64_t missed = now > _nextFire ? (now - _nextFire) / _interval : 0;
        firings += (unsigned long)missed;
        std::int64_t next;
        // When the next time would overflow, the timer is left unarmed, and this firing is its
        // last.
        if (__builtin_mul_overflow(missed + 1, _interval, &next) || __builtin_add_overflow(_nextFire, next, &next)) {
            _nextFire = DispatchTime::foreverNanoseconds;
        } else {
            _nextFire = next;
            armTimerLocked(DispatchTime::fromNanoseconds(_nextFire, _wallClock));
        }
    }
    mergeLocked(firings);
}

void DispatchSource::fileEvent(std::uint32_t inotifyMask, bool aboutEntry)
{
    unsigned long events = 0;
    std::lock_guard lock(_mutex);
    if (_cancelled)
        return;
    struct stat info {};
    const bool known = ::fstat(_fd, &info) == 0;
    if (aboutEntry) {
        // A folder's entries changed: that is a write of the folder. Changes inside the files
        // of a folder are not changes of the folder.
        if (inotifyMask & (IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO))
            events |= VnodeWrite;
    } else {
        if (inotifyMask & IN_MODIFY) {
            events |= VnodeWrite;
            // Growth from 10 to 25 bytes gives write and extend (0x6); a truncation gives write
            // alone.
            if (known && info.st_size > _size)
                events |= VnodeExtend;
        }
        if (inotifyMask & IN_ATTRIB)
            events |= VnodeAttrib;
        if (inotifyMask & IN_MOVE_SELF)
            events |= VnodeRename;
        if (inotifyMask & IN_DELETE_SELF)
            events |= VnodeDelete;
        if (inotifyMask & IN_UNMOUNT)
            events |= VnodeRevoke;
    }
    if (known) {
        if (std::uint64_t(info.st_nlink) != _links) {
            events |= VnodeLink;
            // Our own descriptor keeps an unlinked object alive, so the kernel's "deleted"
            // comes only when it is closed: the last name going away is the deletion.
            if (info.st_nlink == 0)
                events |= VnodeDelete;
        }
        // Updated before the mask is applied, so a change nobody asked for is not found again by a
        // later event.
        _size = info.st_size;
        _links = info.st_nlink;
    }
    events &= _mask;
    if (events)
        mergeLocked(events);
}

void DispatchSource::mergeLocked(unsigned long data)
{
    // Firings add up, 2 and then 1 giving 3, while flags combine, so the same change seen twice is
    // still one bit.
    if (_type == Type::Timer)
        _pending += data;
    else
        _pending |= data;
    scheduleDeliveryLocked();
}

void DispatchSource::scheduleDeliveryLocked()
{
    // The flag stays set until the handler has returned, so events arriving meanwhile only collect
    // in _pending and handler calls do not overlap, even on a concurrent queue. Whoever clears a
    // blocking condition has to call this again, as deliver() and resume() do.
    if (_deliveryScheduled || _cancelled || _suspended > 0 || _pending == 0)
        return;
    _deliveryScheduled = true;
    _queue->async([self = shared_from_this()] { self->deliver(); });
}

void DispatchSource::deliver()
{
    DispatchBlock handler;
    {
        std::lock_guard lock(_mutex);
        // _suspended is not looked at: a delivery queued before suspend() still calls the handler.
        // setTimer() may have emptied _pending since, and then the handler is skipped. Without a
        // handler the merged value still moves to _data.
        if (!_cancelled && _pending != 0) {
            _data = _pending;
            _pending = 0;
            handler = _eventHandler;
        }
    }
    if (handler)
        runGuarded(handler);
    // Events merged or a cancel() made while the handler ran found the flag set and queued
    // nothing, so they are picked up here.
    std::lock_guard lock(_mutex);
    _deliveryScheduled = false;
    if (_cancelled)
        scheduleCancelLocked();
    else
        scheduleDeliveryLocked();
}

void DispatchSource::scheduleCancelLocked()
{
    // A delivery in flight or a suspension postpones this; deliver() or resume() then tries again.
    // _cancelScheduled keeps the cancel handler to a single run.
    if (!_cancelled || _cancelScheduled || _deliveryScheduled || _suspended > 0)
        return;
    _cancelScheduled = true;
    _queue->async([self = shared_from_this()] { self->finishCancel(); });
}

void DispatchSource::finishCancel()
{
    DispatchBlock cancelHandler;
    DispatchBlock eventHandler;
    {
        // Both are taken out under the lock but released and run outside it, since the cancel
        // handler may use the source and the mutex is not recursive.
        std::lock_guard lock(_mutex);
        cancelHandler = std::move(_cancelHandler);
        eventHandler = std::move(_eventHandler);
        _cancelHandler = nullptr;
        _eventHandler = nullptr;
    }
    // The handlers often hold the source; dropping them here breaks that cycle.
    eventHandler = nullptr;
    if (cancelHandler)
        runGuarded(cancelHandler);
}

void DispatchSource::stopWatchingLocked()
{
    if (_watch >= 0) {
        DispatchFileWatcher::shared().remove(_watch, this);
        _watch = -1;
    }
}

void DispatchSource::suspend()
{
    std::lock_guard lock(_mutex);
    ++_suspended;
}

void DispatchSource::resume()
{
    std::lock_guard lock(_mutex);
    if (_suspended == 0) {
        systemLog(QStringLiteral("*** DispatchSource::resume() of a source that is not suspended; ignored"));
        return;
    }
    if (--_suspended > 0)
        return;
    // At most one of these acts: the first needs a source that is not cancelled, the second a
    // cancelled one.
    scheduleDeliveryLocked();
    scheduleCancelLocked();
}

int DispatchSource::suspendCount() const
{
    std::lock_guard lock(_mutex);
    return _suspended;
}

void DispatchSource::cancel()
{
    std::lock_guard lock(_mutex);
    if (_cancelled)
        return;
    // Set before the calls below, because scheduleCancelLocked() acts on a cancelled source only;
    // firings already on their way and pending events are dropped from here on.
    _cancelled = true;
    if (_timerId) {
        DispatchTimerThread::shared().cancel(_timerId);
        _timerId = 0;
    }
    stopWatchingLocked();
    scheduleCancelLocked();
}

bool DispatchSource::isCancelled() const
{
    std::lock_guard lock(_mutex);
    return _cancelled;
}

unsigned long DispatchSource::data() const
{
    std::lock_guard lock(_mutex);
    return _data;
}

} // namespace platform
