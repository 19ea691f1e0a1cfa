#pragma once

#include "HVDisposing.h"

#include "Platform/Foundation/UndoManager.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

class HVNotificationObserver;

// The kit's undo manager. On top of the platform manager it adds nested disabling announced by
// a checkpoint at the outermost transitions; its own count of open groups with holds on closing
// and tasks that run just before a group closes; transaction groups that one undo or redo passes
// over as a whole; clearing deferred through the main task queue; an optional private stack for
// invocation registration; and invocation registration that names the calling operation.
// Main thread only.
class HVUndoManager : public platform::UndoManager, public HVDisposing
{
public:
    using Task = std::function<void()>;

    HVUndoManager();
    ~HVUndoManager() override;

    // ---- Registration ----

    InvocationRecorder prepareWithInvocationTarget(const void *target) override;
    // Remembers the calling operation and a context until the prepared action is recorded.
    InvocationRecorder prepareWithInvocationTarget(const void *target, const char *caller, const QVariant &context);
    void forwardInvocation(const void *target, Action action) override;

    // Counted nesting; the outermost transitions post a checkpoint first.
    void disableUndoRegistration() override;
    void enableUndoRegistration() override;

    // ---- Groups ----

    void beginUndoGrouping() override;
    // Ignored without a group opened here, and while a hold is in place.
    void endUndoGrouping() override;
    void delayedEndUndoGrouping();
    void commitDelayedUndoGrouping();
    void performBeforeEndUndoGrouping(Task block);
    void immediatePerformBeforeEndUndoGroupingTasks();

    // ---- Transactions ----

    void beginTransactionGroup();
    void endTransactionGroup();
    void undoableBeginTransactionGroup();
    void undoableEndTransactionGroup();
    // Closes the open transactions after the current undo group has closed.
    void endTransactionGroupOnEndOfCycle();
    void commitEndTransactionGroupOnEndOfCycleBlocks();
    void undoRemainingTransactionGroup();
    void redoRemainingTransactionGroup();

    // ---- Undo, redo and state ----

    void undo() override;
    void redo() override;
    bool canUndo() const override;
    bool canRedo() const override;
    bool isUndoing() const override;
    bool isRedoing() const override;
    bool isUndoingOrRedoing() const { return isUndoing() || isRedoing(); }

    // Deferred in run-loop mode; at once outside it and once disposed.
    void removeAllActions() override;
    void immediateRemoveAllActions();
    void failAndReset();

    void setRunLoopMode(bool inRunLoopMode) { _inRunLoopMode = inRunLoopMode; }
    bool usesPrivateStack() const { return _usesPrivateStack; }
    void setUsesPrivateStack(bool usesPrivateStack) { _usesPrivateStack = usesPrivateStack; }
    platform::UndoManager *privateUndoManager() const { return _privateUndoManager.get(); }

    // Counts, for diagnostics.
    quint64 groupStack() const { return _groupStack; }
    quint64 transactionsStack() const { return _transactionsStack; }
    quint64 disableUndoStack() const { return _disableUndoStack; }
    const char *lastCaller() const { return _lastCaller; }
    const QVariant &lastContext() const { return _lastContext; }

    // ---- Dispose ----

    bool isDisposed() const override;
    void flush() override {}
    void dispose() override;

    QString description() const override;

private:
    void dispatchOnMainTaskQueue(const QString &name, Task block);
    QString taskSignature(const QString &name) const;

    const char *_lastCaller = nullptr;
    QVariant _lastContext;
    quint64 _groupStack = 0;
    bool _inRunLoopMode = true;
    quint64 _disableUndoStack = 0;
    bool _duringEnableOrDisableUndo = false;
    qint64 _delayEndUndoGroupingStack = 0;
    quint64 _transactionsStack = 0;
    std::shared_ptr<HVNotificationObserver> _observer;
    std::optional<QList<Task>> _endTransactionGroupOnEndOfCycleBlocks;
    std::unique_ptr<platform::UndoManager> _privateUndoManager;
    std::optional<QList<Task>> _beforeEndUndoGroupingTasks;
    bool _usesPrivateStack = false;
};
