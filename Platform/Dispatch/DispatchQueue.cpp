#include "Platform/Dispatch/DispatchQueue.h"

#include "Platform/Dispatch/DispatchItem.h"
#include "Platform/Dispatch/DispatchItemRing.h"
#include "Platform/Dispatch/DispatchTimerThread.h"
#include "Platform/Dispatch/DispatchWorkerPool.h"
#include "Platform/Foundation/Exception.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QThread>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <vector>

#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_ignore_thread_begin();
extern "C" void __tsan_ignore_thread_end();
#endif

namespace platform {

// ---------------------------------------------------------------------------------------------
// Which queues the calling thread is inside.
//
// Every thread keeps a stack of frames, one per queue whose block (or drain) it is running; a
// block of a queue that targets another runs inside a frame of the target too. A thread that
// waits for the main thread in a synchronous dispatch lends its frames to the block it waits
// for, so that inside that block the waiting thread's queues still count as held: a synchronous
// dispatch onto one of them from there runs at once instead of waiting for a thread that waits.

namespace {

struct Frame
{
    const DispatchQueue::Impl *queue; // null for a frame that only lends
    const Frame *outer;
    const Frame *lent;
};

thread_local const Frame *topFrame = nullptr;

class FrameScope
{
public:
    explicit FrameScope(const DispatchQueue::Impl *queue, const Frame *lent = nullptr)
        : _frame{queue, topFrame, lent}
    {
        topFrame = &_frame;
    }
    ~FrameScope() { topFrame = _frame.outer; }
    FrameScope(const FrameScope &) = delete;
    FrameScope &operator=(const FrameScope &) = delete;

private:
    Frame _frame;
};

bool framesHold(const Frame *frame, const DispatchQueue::Impl *queue)
{
    for (; frame; frame = frame->outer) {
        if (frame->queue == queue)
            return true;
        if (frame->lent && framesHold(frame->lent, queue))
            return true;
    }
    return false;
}

bool threadHolds(const DispatchQueue::Impl *queue)
{
    return framesHold(topFrame, queue);
}

const std::thread::id startupThread = std::this_thread::get_id();

QString globalLabel(DispatchPriority priority)
{
    switch (priority) {
    case DispatchPriority::High:
        return QStringLiteral("com.apple.root.high-priority");
    case DispatchPriority::Low:
        return QStringLiteral("com.apple.root.low-priority");
    case DispatchPriority::Background:
        return QStringLiteral("com.apple.root.background-priority");
    case DispatchPriority::Default:
        break;
    }
    return QStringLiteral("com.apple.root.default-priority");
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The implementation behind each kind of queue.

class DispatchQueue::Impl
{
public:
    Impl(Kind kind, QString label)
        : kind(kind)
        , label(std::move(label))
    {
    }
    virtual ~Impl() = default;

    static Impl &of(const DispatchQueue &queue) { return *queue._impl; }

    // Adds the item at the end of the queue's order.
    virtual void enqueue(DispatchItem &&item) = 0;
    // Runs `body` on the calling thread (the main queue: on the main thread) once the queue
    // lets it run, as a block of this queue; returns after it.
    virtual void runSynchronously(const std::function<void()> &body, bool barrier) = 0;
    // Runs the queue's waiting blocks (serial queues, on behalf of their target).
    virtual void drain() {}

    virtual void suspend() {}
    virtual void resume() {}
    virtual int suspendCount() const { return 0; }
    virtual void setTarget(DispatchQueuePtr) {}
    virtual DispatchQueuePtr target() const { return nullptr; }

    DispatchQueuePtr self() const { return owner->shared_from_this(); }

    const Kind kind;
    const QString label;
    DispatchQueue *owner = nullptr;

    std::atomic<void *> context{nullptr};
    std::mutex finalizerMutex;
    std::function<void(void *)> finalizer;
};

namespace {

using Impl = DispatchQueue::Impl;

void runItem(DispatchItem &item)
{
    switch (item.kind) {
    case DispatchItem::Kind::Block:
        runGuarded(item.block);
        break;
    case DispatchItem::Kind::Drain:
        Impl::of(*item.queue).drain();
        break;
    case DispatchItem::Kind::Sync:
        // Only serial and concurrent queues hold callers' places; they never hand them on.
        item.grant->grant();
        break;
    }
}

// --- Global queues: lanes of the worker pool. ------------------------------------------------

class GlobalImpl final : public Impl
{
public:
    explicit GlobalImpl(DispatchPriority priority)
        : Impl(DispatchQueue::Kind::Global, globalLabel(priority))
        , priority(priority)
    {
    }

    void enqueue(DispatchItem &&item) override { DispatchWorkerPool::shared().submit(priority, std::move(item)); }

    // Nothing holds a global queue back: the block runs at once, on the caller's thread.
    void runSynchronously(const std::function<void()> &body, bool) override
    {
        FrameScope frame(this);
        body();
    }

    const DispatchPriority priority;
};

// --- The main queue: one posted event per block on a receiver in the main thread. -----------

class MainImpl;

// Qt hands posted events to the main thread under its own locks, which thread checkers do not
// see; this counter, raised before each post and read when the event arrives, makes the
// hand-over of the event and of the receiver visible to them.
std::atomic<std::uint64_t> mainHandOver{0};

class MainQueueReceiver final : public QObject
{
public:
    explicit MainQueueReceiver(MainImpl *queue)
        : _queue(queue)
    {
    }
    bool event(QEvent *event) override;

    static QEvent::Type eventType()
    {
        static const QEvent::Type type = QEvent::Type(QEvent::registerEventType());
        return type;
    }

private:
    MainImpl *_queue;
};

class MainImpl final : public Impl
{
public:
    MainImpl()
        : Impl(DispatchQueue::Kind::Main, QStringLiteral("com.apple.main-thread"))
    {
    }

    void enqueue(DispatchItem &&item) override
    {
        bool post = false;
        {
            std::lock_guard lock(_mutex);
            _items.push_back(std::move(item));
            if (_suspended == 0) {
                ++_posted;
                post = true;
            }
        }
        if (post)
            postOne();
    }

    void runSynchronously(const std::function<void()> &body, bool) override
    {
        if (DispatchQueue::isMainThread()) {
            FrameScope frame(this);
            body();
            return;
        }
        DispatchSyncGrant done;
        const Frame *lent = topFrame;
        enqueue(DispatchItem::makeBlock([&body, &done, lent] {
            {
                FrameScope lending(nullptr, lent);
                body();
            }
            done.grant();
        }));
        done.wait();
    }

    void suspend() override
    {
        std::lock_guard lock(_mutex);
        ++_suspended;
    }

    void resume() override
    {
        std::size_t toPost = 0;
        {
            std::lock_guard lock(_mutex);
            if (_suspended == 0) {
                systemLog(QStringLiteral("*** resume() of the main queue, which is not suspended; ignored"));
                return;
            }
            if (--_suspended == 0 && _items.size() > _posted) {
                toPost = _items.size() - _posted;
                _posted += toPost;
            }
        }
        while (toPost-- > 0)
            postOne();
    }

    int suspendCount() const override
    {
        std::lock_guard lock(_mutex);
        return _suspended;
    }

    // One posted event: the next block, unless the queue is suspended.
    void runOne()
    {
        DispatchItem item;
        {
            std::lock_guard lock(_mutex);
            --_posted;
            if (_suspended > 0 || _items.empty())
                return;
            item = std::move(_items.front());
            _items.pop_front();
        }
        FrameScope frame(this);
        runItem(item);
    }

private:
    QObject *receiver()
    {
        std::call_once(_receiverOnce, [this] {
#if defined(__SANITIZE_THREAD__)
            // Made on whichever thread posts first, the receiver reaches the main thread only
            // through Qt's list of posted events, whose lock the sanitizer does not see (see
            // postOne); application-wide event filters read the receiver there before any of our
            // hand-over. Its making is Qt's object work, so it is not recorded either.
            __tsan_ignore_thread_begin();
#endif
            _receiver = new MainQueueReceiver(this);
            if (QCoreApplication *app = QCoreApplication::instance(); app && _receiver->thread() != app->thread())
                _receiver->moveToThread(app->thread());
#if defined(__SANITIZE_THREAD__)
            __tsan_ignore_thread_end();
#endif
        });
        return _receiver;
    }

    void postOne()
    {
        QObject *target = receiver();
        mainHandOver.fetch_add(1, std::memory_order_release);
        // Qt guards its list of posted events with a lock of its own that thread checkers do not
        // see; posting under ours as well orders the posts of two threads visibly.
        static std::mutex postMutex;
        std::lock_guard lock(postMutex);
#if defined(__SANITIZE_THREAD__)
        // The main thread changes the same list of Qt's when Qt posts events of its own there
        // (a widget being made), under that same unseen lock, and frees the events still listed
        // when the application goes. The event (a bare type) and what postEvent writes are Qt's,
        // so the sanitizer does not record them; the queue's items are handed over through our
        // atomic and locks, which it still checks.
        __tsan_ignore_thread_begin();
        QCoreApplication::postEvent(target, new QEvent(MainQueueReceiver::eventType()));
        __tsan_ignore_thread_end();
#else
        QCoreApplication::postEvent(target, new QEvent(MainQueueReceiver::eventType()));
#endif
    }

    mutable std::mutex _mutex;
    std::deque<DispatchItem> _items;
    std::size_t _posted = 0; // events posted and not yet handled
    int _suspended = 0;
    std::once_flag _receiverOnce;
    QObject *_receiver = nullptr;
};

bool MainQueueReceiver::event(QEvent *event)
{
    (void)mainHandOver.load(std::memory_order_acquire);
    if (event->type() != eventType())
        return QObject::event(event);
    _queue->runOne();
    return true;
}

// --- Serial queues. --------------------------------------------------------------------------

// A queue is "busy" while a drain of it is scheduled or running, or while a synchronous caller
// has its turn; only the holder of the busy state runs its blocks, so they run one at a time.
class SerialImpl final : public Impl
{
public:
    SerialImpl(QString label, DispatchQueuePtr target)
        : Impl(DispatchQueue::Kind::Serial, std::move(label))
        , _target(std::move(target))
    {
    }

    void enqueue(DispatchItem &&item) override
    {
        DispatchQueuePtr target;
        {
            std::lock_guard lock(_mutex);
            _pending.pushBack(std::move(item));
            if (_busy || _suspended.load(std::memory_order_relaxed) > 0)
                return;
            _busy = true;
            target = _target;
        }
        scheduleDrain(target);
    }

    void drain() override
    {
        FrameScope frame(this);
        std::size_t ran = 0;
        for (;;) {
            {
                std::lock_guard lock(_mutex);
                if (_pending.empty() || _suspended.load(std::memory_order_relaxed) > 0) {
                    _busy = false;
                    return;
                }
                _pending.swap(_batch);
            }
            while (!_batch.empty()) {
                if (_suspended.load(std::memory_order_relaxed) > 0)
                    break; // the rest goes back below
                DispatchItem &item = _batch.front();
                if (item.kind == DispatchItem::Kind::Sync) {
                    // The caller runs its block on its own thread; the queue stays busy for it
                    // and goes on when it gives the queue back.
                    DispatchSyncGrant *grant = item.grant;
                    _batch.popFront();
                    putBack();
                    grant->grant();
                    return;
                }
                runItem(item);
                _batch.popFront();
                ++ran;
            }
            if (!_batch.empty()) {
                putBack();
                continue; // suspended now (or resumed meanwhile): the loop head decides
            }
            if (ran >= drainBudget) {
                // Let other queues waiting for the pool have a turn.
                DispatchQueuePtr target;
                {
                    std::lock_guard lock(_mutex);
                    if (_pending.empty()) {
                        _busy = false;
                        return;
                    }
                    target = _target;
                }
                scheduleDrain(target);
                return;
            }
        }
    }

    void runSynchronously(const std::function<void()> &body, bool) override
    {
        if (threadHolds(this)) {
            // A synchronous dispatch onto a queue that this thread holds already (from one of
            // its own blocks) would wait for itself forever; the block runs at once instead.
            FrameScope frame(this);
            body();
            return;
        }
        DispatchSyncGrant grant;
        DispatchQueuePtr target;
        bool wait = false;
        {
            std::lock_guard lock(_mutex);
            if (!_busy && _suspended.load(std::memory_order_relaxed) == 0 && _pending.empty()) {
                _busy = true;
            } else {
                _pending.pushBack(DispatchItem::makeSync(&grant, false));
                wait = true;
            }
        }
        if (wait)
            grant.wait();
        {
            std::lock_guard lock(_mutex);
            target = _target;
        }
        Impl::of(*target).runSynchronously(
            [this, &body] {
                FrameScope frame(this);
                body();
            },
            false);
        giveBack();
    }

    void suspend() override
    {
        std::lock_guard lock(_mutex);
        _suspended.fetch_add(1, std::memory_order_relaxed);
    }

    void resume() override
    {
        DispatchQueuePtr target;
        {
            std::lock_guard lock(_mutex);
            if (_suspended.load(std::memory_order_relaxed) == 0) {
                systemLog(QStringLiteral("*** resume() of queue \"%1\", which is not suspended; ignored").arg(label));
                return;
            }
            if (_suspended.fetch_sub(1, std::memory_order_relaxed) != 1 || _busy || _pending.empty())
                return;
            _busy = true;
            target = _target;
        }
        scheduleDrain(target);
    }

    int suspendCount() const override { return _suspended.load(std::memory_order_relaxed); }

    void setTarget(DispatchQueuePtr target) override
    {
        std::lock_guard lock(_mutex);
        _target = std::move(target);
    }

    DispatchQueuePtr target() const override
    {
        std::lock_guard lock(_mutex);
        return _target;
    }

private:
    static constexpr std::size_t drainBudget = 16384;

    void scheduleDrain(const DispatchQueuePtr &target) { Impl::of(*target).enqueue(DispatchItem::makeDrain(self())); }

    // Puts what is left of the batch back before the waiting blocks.
    void putBack()
    {
        std::lock_guard lock(_mutex);
        _pending.prependAll(_batch);
    }

    // A synchronous caller is done: hand the queue to the next waiting caller, or schedule
    // the waiting blocks, or mark it free.
    void giveBack()
    {
        DispatchQueuePtr target;
        {
            std::lock_guard lock(_mutex);
            if (_pending.empty() || _suspended.load(std::memory_order_relaxed) > 0) {
                _busy = false;
                return;
            }
            if (_pending.front().kind == DispatchItem::Kind::Sync) {
                DispatchSyncGrant *grant = _pending.front().grant;
                _pending.popFront();
                grant->grant();
                return;
            }
            target = _target;
        }
        scheduleDrain(target);
    }

    mutable std::mutex _mutex;
    DispatchItemRing _pending;
    DispatchItemRing _batch; // used only by the holder of the busy state
    bool _busy = false;
    // Changed under the mutex; read without it between blocks of a drain.
    std::atomic<int> _suspended{0};
    DispatchQueuePtr _target;
};

// --- Concurrent queues. ----------------------------------------------------------------------

class ConcurrentImpl final : public Impl
{
public:
    ConcurrentImpl(QString label, DispatchQueuePtr target)
        : Impl(DispatchQueue::Kind::Concurrent, std::move(label))
        , _target(std::move(target))
    {
    }

    void enqueue(DispatchItem &&item) override
    {
        Startable startable;
        {
            std::lock_guard lock(_mutex);
            _pending.pushBack(std::move(item));
            startable = collectStartable();
        }
        start(startable);
    }

    void runSynchronously(const std::function<void()> &body, bool barrier) override
    {
        if (threadHolds(this)) {
            // From one of the queue's own blocks: waiting (for a barrier, for that very block to
            // end) would never end, so the block runs at once, beside whatever else runs.
            FrameScope frame(this);
            body();
            return;
        }
        DispatchSyncGrant grant;
        bool wait = false;
        DispatchQueuePtr target;
        {
            std::lock_guard lock(_mutex);
            if (_suspended == 0 && _pending.empty() && !_barrierRunning && (!barrier || _running == 0)) {
                if (barrier)
                    _barrierRunning = true;
                else
                    ++_running;
            } else {
                _pending.pushBack(DispatchItem::makeSync(&grant, barrier));
                wait = true;
            }
        }
        if (wait)
            grant.wait();
        {
            std::lock_guard lock(_mutex);
            target = _target;
        }
        Impl::of(*target).runSynchronously(
            [this, &body] {
                FrameScope frame(this);
                body();
            },
            false);
        finished(barrier);
    }

    void suspend() override
    {
        std::lock_guard lock(_mutex);
        ++_suspended;
    }

    void resume() override
    {
        Startable startable;
        {
            std::lock_guard lock(_mutex);
            if (_suspended == 0) {
                systemLog(QStringLiteral("*** resume() of queue \"%1\", which is not suspended; ignored").arg(label));
                return;
            }
            --_suspended;
            startable = collectStartable();
        }
        start(startable);
    }

    int suspendCount() const override
    {
        std::lock_guard lock(_mutex);
        return _suspended;
    }

    void setTarget(DispatchQueuePtr target) override
    {
        std::lock_guard lock(_mutex);
        _target = std::move(target);
    }

    DispatchQueuePtr target() const override
    {
        std::lock_guard lock(_mutex);
        return _target;
    }

private:
    struct Startable
    {
        std::vector<DispatchItem> items;
        std::vector<DispatchSyncGrant *> grants;
        DispatchQueuePtr target;
    };

    // With the mutex held: takes from the front what may start now.
    Startable collectStartable()
    {
        Startable startable;
        while (_suspended == 0 && !_pending.empty() && !_barrierRunning) {
            DispatchItem &front = _pending.front();
            if (front.barrier) {
                if (_running > 0)
                    break;
                _barrierRunning = true;
            } else {
                ++_running;
            }
            if (front.kind == DispatchItem::Kind::Sync)
                startable.grants.push_back(front.grant);
            else
                startable.items.push_back(std::move(front));
            _pending.popFront();
        }
        if (!startable.items.empty())
            startable.target = _target;
        return startable;
    }

    void start(Startable &startable)
    {
        for (DispatchSyncGrant *grant : startable.grants)
            grant->grant();
        if (startable.items.empty())
            return;
        const DispatchQueuePtr queue = self();
        for (DispatchItem &item : startable.items) {
            const bool barrier = item.barrier;
            Impl::of(*startable.target).enqueue(DispatchItem::makeBlock([queue, item = std::move(item), barrier]() mutable {
                auto &impl = static_cast<ConcurrentImpl &>(Impl::of(*queue));
                {
                    FrameScope frame(&impl);
                    runItem(item);
                    item = DispatchItem();
                }
                impl.finished(barrier);
            }));
        }
    }

    void finished(bool barrier)
    {
        Startable startable;
        {
            std::lock_guard lock(_mutex);
            if (barrier)
                _barrierRunning = false;
            else
                --_running;
            startable = collectStartable();
        }
        start(startable);
    }

    mutable std::mutex _mutex;
    DispatchItemRing _pending;
    int _running = 0;
    bool _barrierRunning = false;
    int _suspended = 0;
    DispatchQueuePtr _target;
};

} // namespace

void DispatchSyncGrant::wait()
{
    if (_granted.load(std::memory_order_acquire))
        return;
    DispatchWorkerPool::BlockingScope blocking;
    while (!_granted.load(std::memory_order_acquire))
        _granted.wait(0, std::memory_order_acquire);
}

void runGlobalQueueItem(DispatchPriority priority, DispatchItem &item)
{
    FrameScope frame(&Impl::of(*DispatchQueue::global(priority)));
    runItem(item);
}

// ---------------------------------------------------------------------------------------------
// The public face.

namespace {

// A queue whose constructor the factories may call.
struct MadeQueue : DispatchQueue
{
    explicit MadeQueue(std::unique_ptr<Impl> impl)
        : DispatchQueue(std::move(impl))
    {
    }
};

DispatchQueuePtr make(std::unique_ptr<Impl> impl)
{
    return std::make_shared<MadeQueue>(std::move(impl));
}

} // namespace

DispatchQueue::DispatchQueue(std::unique_ptr<Impl> impl)
    : _impl(std::move(impl))
{
    _impl->owner = this;
}

DispatchQueue::~DispatchQueue()
{
    std::function<void(void *)> finalizer;
    {
        std::lock_guard lock(_impl->finalizerMutex);
        finalizer = std::move(_impl->finalizer);
    }
    void *context = _impl->context.load();
    if (finalizer && context)
        runGuarded([&] { finalizer(context); });
}

DispatchQueuePtr DispatchQueue::main()
{
    // Never destroyed: pool threads and posted events may use it while the process exits.
    static const DispatchQueuePtr *queue = new DispatchQueuePtr(make(std::make_unique<MainImpl>()));
    return *queue;
}

DispatchQueuePtr DispatchQueue::global(DispatchPriority priority)
{
    static const DispatchQueuePtr *queues = new DispatchQueuePtr[4]{
        make(std::make_unique<GlobalImpl>(DispatchPriority::Background)),
        make(std::make_unique<GlobalImpl>(DispatchPriority::Low)),
        make(std::make_unique<GlobalImpl>(DispatchPriority::Default)),
        make(std::make_unique<GlobalImpl>(DispatchPriority::High)),
    };
    switch (priority) {
    case DispatchPriority::Background:
        return queues[0];
    case DispatchPriority::Low:
        return queues[1];
    case DispatchPriority::High:
        return queues[3];
    case DispatchPriority::Default:
        break;
    }
    return queues[2];
}

DispatchQueuePtr DispatchQueue::createSerial(const QString &label)
{
    return make(std::make_unique<SerialImpl>(label, global()));
}

DispatchQueuePtr DispatchQueue::createConcurrent(const QString &label)
{
    return make(std::make_unique<ConcurrentImpl>(label, global()));
}

DispatchQueuePtr DispatchQueue::current()
{
    for (const Frame *frame = topFrame; frame; frame = frame->outer) {
        if (frame->queue)
            return frame->queue->self();
    }
    return isMainThread() ? main() : nullptr;
}

bool DispatchQueue::isMainThread()
{
    // Asked often (every main-queue check of the code above); the answer of a thread never
    // changes once the application object exists, so each thread keeps it.
    thread_local signed char known = -1;
    if (known >= 0)
        return known;
    if (const QCoreApplication *app = QCoreApplication::instance()) {
        known = QThread::currentThread() == app->thread() ? 1 : 0;
        return known;
    }
    return std::this_thread::get_id() == startupThread;
}

DispatchQueue::Kind DispatchQueue::kind() const
{
    return _impl->kind;
}

QString DispatchQueue::label() const
{
    return _impl->label;
}

void DispatchQueue::async(DispatchBlock block)
{
    _impl->enqueue(DispatchItem::makeBlock(std::move(block)));
}

void DispatchQueue::sync(const DispatchBlock &block)
{
    _impl->runSynchronously([&block] { runGuarded(block); }, false);
}

void DispatchQueue::asyncBarrier(DispatchBlock block)
{
    _impl->enqueue(DispatchItem::makeBlock(std::move(block), _impl->kind == Kind::Concurrent));
}

void DispatchQueue::syncBarrier(const DispatchBlock &block)
{
    _impl->runSynchronously([&block] { runGuarded(block); }, _impl->kind == Kind::Concurrent);
}

void DispatchQueue::after(DispatchTime deadline, DispatchBlock block)
{
    if (deadline.isForever())
        return;
    if (deadline.hasPassed()) {
        async(std::move(block));
        return;
    }
    DispatchTimerThread::shared().schedule(deadline, [queue = shared_from_this(), block = std::move(block)]() mutable {
        queue->async(std::move(block));
    });
}

void DispatchQueue::apply(std::size_t iterations, const std::function<void(std::size_t)> &block)
{
    if (iterations == 0)
        return;
    if (_impl->kind == Kind::Serial || _impl->kind == Kind::Main) {
        _impl->runSynchronously(
            [&] {
                for (std::size_t i = 0; i < iterations; ++i)
                    runGuarded([&] { block(i); });
            },
            false);
        return;
    }

    // Helpers on the queue and the caller take indexes from one counter; the caller returns
    // when every index has run, whether or not each helper has started by then.
    struct Shared
    {
        std::atomic<std::size_t> next{0};
        std::size_t done = 0;
        std::mutex mutex;
        std::condition_variable allDone;
    };
    auto shared = std::make_shared<Shared>();
    const std::function<void(std::size_t)> *work = &block;
    auto loop = [shared, work, iterations] {
        std::size_t ran = 0;
        for (std::size_t i; (i = shared->next.fetch_add(1)) < iterations; ++ran)
            runGuarded([&] { (*work)(i); });
        if (ran == 0)
            return;
        std::lock_guard lock(shared->mutex);
        shared->done += ran;
        if (shared->done == iterations)
            shared->allDone.notify_all();
    };
    const std::size_t helpers =
        std::min<std::size_t>(iterations, std::size_t(DispatchWorkerPool::shared().threadLimit())) - 1;
    for (std::size_t i = 0; i < helpers; ++i)
        async(loop);
    _impl->runSynchronously(loop, false);
    std::unique_lock lock(shared->mutex);
    if (shared->done == iterations)
        return;
    DispatchWorkerPool::BlockingScope blocking;
    shared->allDone.wait(lock, [&] { return shared->done == iterations; });
}

void DispatchQueue::suspend()
{
    _impl->suspend();
}

void DispatchQueue::resume()
{
    _impl->resume();
}

int DispatchQueue::suspendCount() const
{
    return _impl->suspendCount();
}

void DispatchQueue::setContext(void *context)
{
    _impl->context.store(context);
}

void *DispatchQueue::context() const
{
    return _impl->context.load();
}

void DispatchQueue::setFinalizer(std::function<void(void *)> finalizer)
{
    std::lock_guard lock(_impl->finalizerMutex);
    _impl->finalizer = std::move(finalizer);
}

void DispatchQueue::setTargetQueue(DispatchQueuePtr target)
{
    if (_impl->kind != Kind::Serial && _impl->kind != Kind::Concurrent)
        return;
    if (!target)
        target = global();
    for (DispatchQueuePtr queue = target; queue; queue = queue->targetQueue()) {
        if (queue.get() == this) {
            systemLog(QStringLiteral("*** setTargetQueue() of queue \"%1\" would make a cycle of targets; ignored")
                          .arg(_impl->label));
            return;
        }
    }
    _impl->setTarget(std::move(target));
}

DispatchQueuePtr DispatchQueue::targetQueue() const
{
    return _impl->target();
}

bool DispatchQueue::isCurrent() const
{
    if (_impl->kind == Kind::Main)
        return isMainThread();
    return threadHolds(_impl.get());
}

} // namespace platform
