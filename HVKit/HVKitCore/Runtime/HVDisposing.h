#pragma once

// The dispose protocol: an object that owns observers, timers, delayed calls, queued work or
// undo actions gives them up in dispose(), once, before its owner lets it go.
//
// Adopters keep a state word (1 initialised, 2 awake, 99 disposed) and the thread that made
// them. HVDisposing holds both and answers the state questions; an adopter implements dispose()
// (state 99, flush(), then _HVDisposingDisposeControllerHandler on itself, unless its class says
// otherwise) and calls dispose() from its own destructor, because a base destructor can no
// longer reach the subclass's clean-up.
//
// Observers, delayed performs, task-queue calls and undo actions are found by their target
// identity: an adopter registers them with `this` of the class that runs the clean-up.

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

#include "Platform/Dispatch/DispatchQueue.h"

class QThread;

namespace platform {
class UndoManager;
}

class HVDisposing
{
public:
    enum : std::int32_t {
        HVDisposingStateInitialized = 1,
        HVDisposingStateAwake = 2,
        HVDisposingStateDisposed = 99,
    };

    HVDisposing();
    virtual ~HVDisposing() = default;

    virtual bool isDisposed() const;
    virtual bool isInitialized() const { return _disposingState == HVDisposingStateInitialized; }
    virtual bool isAwake() const { return _disposingState == HVDisposingStateAwake; }
    // Drops derived or cached content; nothing in the base.
    virtual void flush() {}
    virtual void dispose() = 0;
    // Marks the object awake (no transition is refused: awake after dispose sets 2 again).
    virtual void awake() { _disposingState = HVDisposingStateAwake; }

    // Runs the configuration block (if any), then awake().
    void configureForAwake(const std::function<void()> &block);

    std::int32_t disposingState() const { return _disposingState; }

protected:
    std::int32_t _disposingState = HVDisposingStateInitialized;
    // The thread on which the object was made; kept for diagnostics, not owning.
    QThread *_disposingAllocationThread = nullptr;
};

// Removes the object as observer of every notification of the default centre, cancels the
// delayed performs that target it on the calling thread's run loop, and cancels every pending
// call for it on the main task queue.
void HVDisposingDefaultDisposeDelayedPerform(const void *object);

// The standard clean-up of a dispose: HVDisposingDefaultDisposeDelayedPerform, then the
// object's actions are removed from its undo manager (when it has one).
void _HVDisposingDisposeControllerHandler(const void *object, platform::UndoManager *undoManager);

// The clean-up of an object that is being destroyed: its notifications and run-loop performs.
// The main task queue is left alone: a pending call holds its target, so none can name an
// object whose last reference is gone, and asking the queue would wait for the main thread,
// which deadlocks when that reference goes on a queue the main thread is waiting for.
void HVDisposingDisposeDyingObject(const void *object);

// An object "responds to undoManager" when its class has an undoManager() member.
template<typename T>
void _HVDisposingDisposeControllerHandler(T *object)
{
    if constexpr (requires { object->undoManager(); })
        _HVDisposingDisposeControllerHandler(static_cast<const void *>(object), object->undoManager());
    else
        _HVDisposingDisposeControllerHandler(static_cast<const void *>(object), nullptr);
}

// Whether the state word says disposed (99). The object itself is not consulted.
bool _HVDisposingDefaultIsDisposedHandler(const void *object, const std::int32_t *state);

// For objects whose state belongs to a serial queue: the comparison, or the store, runs on the
// queue synchronously (inline when already there). A missing queue or state word is reported
// ("q", "ivarState") and nothing is stored; the comparison then answers false.
bool _HVDisposingHasStateHandlerWithQueue(const platform::DispatchQueuePtr &q, std::int32_t state,
                                          std::int32_t wantedState);
void _HVDisposingSetStateHandlerWithQueue(const platform::DispatchQueuePtr &q, std::int32_t *ivarState,
                                          std::int32_t newState);

// Runs the block while holding the lock object's monitor (a recursive lock per object
// identity); the monitor is released also when the block raises.
void HVDisposingSynchronized(const void *lockObject, const std::function<void()> &block);
