/*
 * Checks how objects move through their disposal states, what they give up on the way, and the
 * lock and queue helpers that guard the state word. Listener counts what still reaches it from the
 * notification center and the run loop, and Editor brings an undo manager and its own dispose.
 * Tests with delayed performs have to turn the main loop, as nothing is delivered otherwise. The
 * threaded tests would hang instead of failing an expectation if a lock stayed held or two threads
 * waited for each other.
 */
#include "HVDisposableObject.h"
#include "Array+HVDisposing.h"
#include "TBDispatchQueue.h"
#include "OutputCapture.h"
#include "TestSupport.h"

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/UndoManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// Registers for a notification and a delayed perform under its own identity.
class Listener : public HVDisposableObject
{
public:
    explicit Listener(bool dataObject = false)
        : _dataObject(dataObject)
    {
        platform::NotificationCenter::defaultCenter().addObserver(this, QStringLiteral("Ping"), nullptr,
                                                                  [this](const platform::Notification &) { ++heard; });
        // A delay of 0 still waits for a turn of the run loop, which leaves dispose() time to
        // cancel the call.
        platform::RunLoop::current().performAfterDelay(this, QStringLiteral("later"), 0, [this] { ++performed; });
    }
    // A data object keeps its registration through dispose(), so it is withdrawn here, before the
    // `this` captured by the block goes away.
    ~Listener() override { platform::NotificationCenter::defaultCenter().removeObserver(this); }

    bool isDisposableDataObject() const override { return _dataObject; }
    void flush() override { ++flushes; }

    int heard = 0;
    int performed = 0;
    int flushes = 0;

private:
    bool _dataObject;
};

// An object with an undo manager of its own.
class Editor : public HVDisposableObject
{
public:
    platform::UndoManager *undoManager() const { return &manager; }
    // Replaces the inherited dispose without calling it, so it sets the state word and flushes
    // itself. The handler runs last, when the object is already marked as disposed.
    void dispose() override
    {
        _disposingState = HVDisposingStateDisposed;
        flush();
        _HVDisposingDisposeControllerHandler(this);
    }
    // Mutable so that the const undoManager() can hand out a non-const pointer.
    mutable platform::UndoManager manager;
};

} // namespace

TEST(HVDisposableObject, StateWordFollowsTheLifecycle)
{
    Listener object;
    EXPECT_TRUE(object.isInitialized());
    EXPECT_FALSE(object.isAwake());
    EXPECT_FALSE(object.isDisposed());
    int configured = 0;
    object.configureForAwake([&] { ++configured; });
    EXPECT_EQ(configured, 1);
    EXPECT_TRUE(object.isAwake());
    object.dispose();
    EXPECT_TRUE(object.isDisposed());
    EXPECT_FALSE(object.isAwake());
    // A null block is accepted, and a disposed object becomes awake again.
    object.configureForAwake(nullptr);
    EXPECT_TRUE(object.isAwake()) << "no transition is refused";
}

TEST(HVDisposableObject, DisposeGivesUpRegistrationsUnlessDataObject)
{
    for (bool dataObject : {false, true}) {
        Listener object(dataObject);
        object.dispose();
        // At least one flush is required; how many dispose() makes is left open.
        EXPECT_GE(object.flushes, 1);
        platform::NotificationCenter::defaultCenter().post(QStringLiteral("Ping"));
        if (dataObject) {
            EXPECT_TRUE(moraveltest::runMainLoopUntil([&] { return object.performed == 1; }));
        }
        // That something does not arrive can be shown only by letting the loop run for a while.
        // For the data object the extra turns would also reveal a second delivery.
        moraveltest::runMainLoopFor(50);
        EXPECT_EQ(object.heard, dataObject ? 1 : 0) << dataObject;
        EXPECT_EQ(object.performed, dataObject ? 1 : 0) << dataObject;
    }
}

TEST(HVDisposableObject, DisposeRemovesUndoActionsOfItsTarget)
{
    Editor editor;
    int undone = 0;
    int other = 0;
    // Without grouping by event the test opens and closes the group itself, so both actions share
    // one group and a single undo() runs whatever is left of it.
    editor.manager.setGroupsByEvent(false);
    editor.manager.beginUndoGrouping();
    editor.manager.registerUndo(&editor, [&] { ++undone; });
    // The int serves as a second target by its address alone.
    editor.manager.registerUndo(&other, [&] { ++other; });
    editor.manager.endUndoGrouping();
    editor.dispose();
    // Fails if dispose() cleared the whole stack instead of the actions of its own target.
    ASSERT_TRUE(editor.manager.canUndo());
    editor.manager.undo();
    EXPECT_EQ(undone, 0);
    EXPECT_EQ(other, 1);
}

TEST(HVDisposableObject, CloneIsAbstract)
{
    Listener object;
    OutputCapture capture;
    EXPECT_EQ(object.clone(), nullptr);
    EXPECT_TRUE(capture.standardError().contains("ABSTRACT"));
}

TEST(HVDisposing, ArraysDisposeTheirDisposableElements)
{
    auto listener = std::make_shared<Listener>();
    // Not disposable: it has to be passed over when disposing, yet still leave the list.
    auto plain = std::make_shared<platform::Object>();
    platform::ObjectList list{listener, plain};
    HVDisposingAdditions::removeAllObjectsAndDispose(list);
    EXPECT_TRUE(listener->isDisposed());
    EXPECT_TRUE(list.isEmpty());
}

TEST(HVDisposing, SynchronizedSerialisesBlocksAndSurvivesRaises)
{
    int lock = 0;
    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};
    auto work = [&] {
        for (int i = 0; i < 200; ++i) {
            HVDisposingSynchronized(&lock, [&] {
                // fetch_add returns the count before the addition, so a non-zero result means that
                // the other thread is inside the block. With two threads of 200 rounds there are
                // 400 chances to overlap.
                if (inside.fetch_add(1) != 0)
                    ++overlaps;
                // Reentrant on the same thread.
                HVDisposingSynchronized(&lock, [] {});
                inside.fetch_sub(1);
            });
        }
    };
    std::thread a(work);
    std::thread b(work);
    a.join();
    b.join();
    EXPECT_EQ(overlaps.load(), 0);

    EXPECT_THROW(HVDisposingSynchronized(&lock, [] { throw std::runtime_error("boom"); }), std::runtime_error);
    bool ran = false;
    // This has to be another thread: the lock is reentrant, so the current thread would get in
    // even if the raise had left it held.
    std::thread([&] { HVDisposingSynchronized(&lock, [&] { ran = true; }); }).join();
    EXPECT_TRUE(ran) << "the lock was left free";
}

TEST(HVDisposing, IsDisposedHandlerReadsTheStateWord)
{
    const std::int32_t states[] = {1, 2, 99};
    for (std::int32_t state : states)
        EXPECT_EQ(_HVDisposingDefaultIsDisposedHandler(nullptr, &state), state == 99);
    // A missing state word reads as not disposed. The object is null in these calls, so the answer
    // comes from the state word alone.
    EXPECT_FALSE(_HVDisposingDefaultIsDisposedHandler(nullptr, nullptr));
}

TEST(HVDisposing, StateHandlersRunOnTheStateQueue)
{
    auto serial = platform::DispatchQueue::createSerial(QStringLiteral("HVDisposingTests"));
    EXPECT_TRUE(_HVDisposingHasStateHandlerWithQueue(serial, 2, 2));
    EXPECT_FALSE(_HVDisposingHasStateHandlerWithQueue(serial, 1, 2));
    std::int32_t state = 1;
    _HVDisposingSetStateHandlerWithQueue(serial, &state, 99);
    // Read straight after the call, so the setter must have waited for the queue to store the
    // value.
    EXPECT_EQ(state, 99);
    // Inline when already on the queue.
    serial->sync([&] { _HVDisposingSetStateHandlerWithQueue(serial, &state, 2); });
    // Getting here shows that the setter did not wait on the serial queue from inside it, which
    // would deadlock.
    EXPECT_EQ(state, 2);

    OutputCapture capture;
    _HVDisposingSetStateHandlerWithQueue(nullptr, &state, 1);
    _HVDisposingSetStateHandlerWithQueue(serial, nullptr, 1);
    // Both refused calls asked for state 1, so 2 means that neither of them wrote.
    EXPECT_EQ(state, 2);
    const QByteArray err = capture.standardError();
    EXPECT_TRUE(err.contains("#ensure failed for q\n")) << err.constData();
    EXPECT_TRUE(err.contains("#ensure failed for ivarState\n")) << err.constData();
}

// A service's queue may drop the last reference of a record while the main thread waits on
// that queue: the record's clean-up must not wait for the main thread in turn.
TEST(HVDisposableObject, LastReferenceDroppedOnAQueueTheMainThreadWaitsFor)
{
    class Record : public HVDisposableObject
    {
    };
    const TBDispatchQueuePtr queue = TBDispatchQueue::serialDispatchQueueWithLabel(QStringLiteral("dying"));
    auto record = std::make_shared<Record>();
    std::atomic<bool> released = false;
    // Moving the record into the block makes the block its sole owner. The lambda is mutable
    // because reset() changes the captured pointer.
    queue->asynchronouslyDispatchBlock([record = std::move(record), &released]() mutable {
        // Let the main thread reach its synchronous wait first.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // Destroys the record here, on the queue's thread, while the main thread is blocked below.
        record.reset();
        released = true;
    });
    // The queue is serial, so this empty block runs after the first one has finished. If the
    // clean-up waited for the main thread, neither side could go on.
    queue->synchronouslyDispatchBlock([] {});
    EXPECT_TRUE(released);
}
