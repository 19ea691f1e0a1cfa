/*
 * Extends the platform's undo manager with counted disabling, group ends that can be held back,
 * transactions that are undone and redone as a whole, and an optional private stack. A transaction
 * is recorded as ordinary undo actions that raise and lower a count, so undo() and redo() go on
 * stepping until that count is back at zero. Cleanup that has to wait goes through the main task
 * queue under signatures containing the manager's address. dispose() cancels that work, as its
 * closures hold a plain pointer to the manager.
 */
#include "HVUndoManager.h"

#include "HVDebug.h"
#include "HVNotificationObserver.h"
#include "HVTaskQueue.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/NotificationCenter.h"

namespace {

QString yesNo(bool value)
{
    return value ? QStringLiteral("YES") : QStringLiteral("NO");
}

} // namespace

HVUndoManager::HVUndoManager()
    : _privateUndoManager(std::make_unique<platform::UndoManager>())
{
    _disposingState = HVDisposingStateInitialized;
    flush();
}

HVUndoManager::~HVUndoManager()
{
    // The owner may have called dispose() already, so each step in there has to stand a second
    // run.
    dispose();
}

// ---- Registration ----

platform::UndoManager::InvocationRecorder HVUndoManager::prepareWithInvocationTarget(const void *target)
{
    // The same flag selects the stack in undo(), redo() and the state queries. While it stays
    // unchanged, an action is undone from the stack that recorded it.
    if (_usesPrivateStack)
        return _privateUndoManager->prepareWithInvocationTarget(target);
    return platform::UndoManager::prepareWithInvocationTarget(target);
}

platform::UndoManager::InvocationRecorder HVUndoManager::prepareWithInvocationTarget(const void *target,
                                                                                    const char *caller,
                                                                                    const QVariant &context)
{
    HVEnsure(caller);
    // Caller and context describe the registration in progress; forwardInvocation() clears both
    // before it passes an action on.
    _lastCaller = caller;
    _lastContext = context;
    return prepareWithInvocationTarget(target);
}

void HVUndoManager::forwardInvocation(const void *target, Action action)
{
    _lastCaller = nullptr;
    _lastContext = QVariant();
    platform::UndoManager::forwardInvocation(target, std::move(action));
}

void HVUndoManager::disableUndoRegistration()
{
    // Only the outermost disable reaches the base class, inner ones just count. After two disables
    // and one enable the depth is 1 and registration is still off.
    if (_disableUndoStack == 0) {
        // Set only while the checkpoint is being posted. The blocks queued by
        // endTransactionGroupOnEndOfCycle() read it and leave transactions open as long as it is
        // set.
        _duringEnableOrDisableUndo = true;
        platform::NotificationCenter::defaultCenter().post(platform::UndoManagerCheckpointNotification,
                                                           notificationObject());
        _duringEnableOrDisableUndo = false;
        platform::UndoManager::disableUndoRegistration();
    }
    ++_disableUndoStack;
}

void HVUndoManager::enableUndoRegistration()
{
    // An enable without a disable is reported and changes nothing: the depth never goes below 0.
    if (!HVEnsureGreater(_disableUndoStack, 0))
        return;
    --_disableUndoStack;
    if (_disableUndoStack == 0) {
        _duringEnableOrDisableUndo = true;
        // Observers of this checkpoint still find registration switched off; the base class is
        // enabled after they have run.
        platform::NotificationCenter::defaultCenter().post(platform::UndoManagerCheckpointNotification,
                                                           notificationObject());
        _duringEnableOrDisableUndo = false;
        platform::UndoManager::enableUndoRegistration();
    }
}

// ---- Groups ----

void HVUndoManager::beginUndoGrouping()
{
    ++_groupStack;
    platform::UndoManager::beginUndoGrouping();
    // Outside run-loop mode one open group at a time is expected. A deeper one is reported, but it
    // has been opened and counted by then.
    if (!_inRunLoopMode)
        HVEnsure(_groupStack <= 1);
}

void HVUndoManager::endUndoGrouping()
{
    // An end without an open group is ignored. So is one that comes while the end is held back; it
    // is not remembered, as commitDelayedUndoGrouping() makes its own call.
    if (_groupStack == 0 || _delayEndUndoGroupingStack > 0)
        return;
    --_groupStack;
    // Runs before the base class closes the group, so that actions recorded by the tasks still
    // belong to it.
    immediatePerformBeforeEndUndoGroupingTasks();
    platform::UndoManager::endUndoGrouping();
}

void HVUndoManager::delayedEndUndoGrouping()
{
    // Holds add up: after two of them the first commit leaves one in place and closes nothing, and
    // the second closes the group.
    ++_delayEndUndoGroupingStack;
}

void HVUndoManager::commitDelayedUndoGrouping()
{
    // The hold count never goes below zero.
    if (_delayEndUndoGroupingStack > 0)
        --_delayEndUndoGroupingStack;
    endUndoGrouping();
}

void HVUndoManager::performBeforeEndUndoGrouping(Task block)
{
    if (!_beforeEndUndoGroupingTasks)
        _beforeEndUndoGroupingTasks.emplace();
    _beforeEndUndoGroupingTasks->append(std::move(block));
}

void HVUndoManager::immediatePerformBeforeEndUndoGroupingTasks()
{
    // Detached first: a task added while these run waits for the next close.
    std::optional<QList<Task>> tasks;
    tasks.swap(_beforeEndUndoGroupingTasks);
    if (!tasks)
        return;
    for (const Task &task : *tasks)
        if (task)
            task();
}

// ---- Transactions ----

void HVUndoManager::beginTransactionGroup()
{
    undoableBeginTransactionGroup();
}

void HVUndoManager::endTransactionGroup()
{
    undoableEndTransactionGroup();
}

void HVUndoManager::undoableBeginTransactionGroup()
{
    // Each half records the other as its inverse. A begin, an edit and an end are undone in
    // reverse: undoing the end raises the count to 1, the edit is reverted, and undoing the begin
    // lowers it to 0. That return to zero is where undoRemainingTransactionGroup() stops.
    prepareWithInvocationTarget(this).record([this] { undoableEndTransactionGroup(); });
    ++_transactionsStack;
}

void HVUndoManager::undoableEndTransactionGroup()
{
    // An end without an open transaction is reported and leaves the count at zero.
    if (!HVEnsureGreater(_transactionsStack, 0))
        return;
    // Recorded after the check above, so an unmatched end leaves no action behind that would later
    // open a transaction.
    prepareWithInvocationTarget(this).record([this] { undoableBeginTransactionGroup(); });
    --_transactionsStack;
}

void HVUndoManager::endTransactionGroupOnEndOfCycle()
{
    if (!_endTransactionGroupOnEndOfCycleBlocks)
        _endTransactionGroupOnEndOfCycleBlocks.emplace();
    // The observer is made on first use and serves later calls too; a second one would handle each
    // closed group twice.
    if (!_observer) {
        _observer = HVNotificationObserver::observerWithObject(notificationObject());
        HVUndoManager *manager = this; // the observer is disposed with the manager
        _observer->observeName(platform::UndoManagerDidCloseUndoGroupNotification,
                               [manager](const platform::Notification &) {
                                   manager->commitEndTransactionGroupOnEndOfCycleBlocks();
                               });
    }
    _endTransactionGroupOnEndOfCycleBlocks->append([this] {
        if (_duringEnableOrDisableUndo)
            return;
        // Each pass lowers the count by one, so the loop ends. The first block to run closes all
        // open transactions, and further blocks from the same cycle find nothing left to do.
        while (_transactionsStack > 0)
            endTransactionGroup();
    });
}

void HVUndoManager::commitEndTransactionGroupOnEndOfCycleBlocks()
{
    // The blocks run after a delay, not inside the notification. Another group closing in the
    // meantime restarts the wait, so a quick series of groups leads to one run.
    dispatchOnMainTaskQueue(QStringLiteral("commitEndTransactionGroupOnEndOfCycleBlocks"), [this] {
        // The list is copied and emptied before the blocks run, so a block that asks for another
        // end of cycle is kept for the next close.
        const QList<Task> blocks = _endTransactionGroupOnEndOfCycleBlocks.value_or(QList<Task>());
        if (_endTransactionGroupOnEndOfCycleBlocks)
            _endTransactionGroupOnEndOfCycleBlocks->clear();
        for (const Task &block : blocks)
            if (block)
                block();
    });
}

void HVUndoManager::undoRemainingTransactionGroup()
{
    if (_transactionsStack == 0)
        return;
    const quint64 oldStack = _transactionsStack;
    long limitStack = 0;
    while (canUndo()) {
        // Calls the base class directly, because this class's undo() would enter this method
        // again.
        platform::UndoManager::undo();
        // Guards against a count that never returns to zero: 100 steps pass, and the next one
        // gives up and clears the history.
        if (!HVEnsureLess(limitStack++, 100))
            failAndReset();
        if (_transactionsStack == 0)
            break;
    }
    // Actions can run out before the transaction is complete. In debug mode a count that has not
    // gone down by then is reported.
    if (platform::debugEnabled() && _transactionsStack >= oldStack)
        HVEnsureLess(_transactionsStack, oldStack);
}

// The mirror of undoRemainingTransactionGroup() on the redo stack. Its final check is milder: a
// count that stayed the same passes, and only a higher one is reported.
void HVUndoManager::redoRemainingTransactionGroup()
{
    if (_transactionsStack == 0)
        return;
    const quint64 oldStack = _transactionsStack;
    long limitStack = 0;
    while (canRedo()) {
        platform::UndoManager::redo();
        if (!HVEnsureLess(limitStack++, 100))
            failAndReset();
        if (_transactionsStack == 0)
            return;
    }
    const quint64 newStack = _transactionsStack;
    if (platform::debugEnabled() && newStack > oldStack)
        HVEnsureLessOrEqual(newStack, oldStack);
}

// ---- Undo, redo and state ----

void HVUndoManager::undo()
{
    if (_usesPrivateStack) {
        // Transactions are completed on the inherited stack only; the private one takes a single
        // step.
        _privateUndoManager->undo();
        return;
    }
    platform::UndoManager::undo();
    // The first step may have entered a transaction from its end; the remaining steps bring it
    // back to its beginning.
    undoRemainingTransactionGroup();
}

void HVUndoManager::redo()
{
    if (_usesPrivateStack) {
        _privateUndoManager->redo();
        return;
    }
    platform::UndoManager::redo();
    redoRemainingTransactionGroup();
}

bool HVUndoManager::canUndo() const
{
    return _usesPrivateStack ? _privateUndoManager->canUndo() : platform::UndoManager::canUndo();
}

bool HVUndoManager::canRedo() const
{
    return _usesPrivateStack ? _privateUndoManager->canRedo() : platform::UndoManager::canRedo();
}

bool HVUndoManager::isUndoing() const
{
    return _usesPrivateStack ? _privateUndoManager->isUndoing() : platform::UndoManager::isUndoing();
}

bool HVUndoManager::isRedoing() const
{
    return _usesPrivateStack ? _privateUndoManager->isRedoing() : platform::UndoManager::isRedoing();
}

void HVUndoManager::removeAllActions()
{
    // dispose() sets its state before it calls this method, so the actions are cleared at once and
    // no task is queued for a manager that is going away.
    if (isDisposed()) {
        platform::UndoManager::removeAllActions();
        return;
    }
    if (!_inRunLoopMode) {
        // An open group is closed the regular way first, so its waiting tasks still run and the
        // base class sees a matching end.
        if (_groupStack != 0)
            endUndoGrouping();
        immediateRemoveAllActions();
        return;
    }
    // In run-loop mode the history stays usable until the delay has passed, and actions recorded
    // in the meantime are removed with the rest.
    dispatchOnMainTaskQueue(QStringLiteral("deferedRemoveAllActions"), [this] { immediateRemoveAllActions(); });
}

void HVUndoManager::immediateRemoveAllActions()
{
    platform::UndoManager::removeAllActions();
    // The counts must fall together with the actions. A transaction count left above zero would
    // make the next undo() run on through unrelated actions.
    _groupStack = 0;
    _transactionsStack = 0;
    if (_usesPrivateStack)
        _privateUndoManager->removeAllActions();
}

void HVUndoManager::failAndReset()
{
    removeAllActions();
}

void HVUndoManager::dispatchOnMainTaskQueue(const QString &name, Task block)
{
    // One pending task per manager and name: a new request replaces the waiting one and starts
    // the delay again.
    // The manager is no shared object, so the task names no target; the signature carries the
    // manager's address and dispose() cancels by it.
    HVTaskQueue::defaultMainQueue()->dispatchTaskMain(taskSignature(name), 0.1, std::move(block));
}

QString HVUndoManager::taskSignature(const QString &name) const
{
    // The address keeps the tasks of different managers apart, since they share one queue and use
    // the same names.
    return QStringLiteral("0x%1_%2").arg(quintptr(this), 0, 16).arg(name);
}

// ---- Dispose ----

bool HVUndoManager::isDisposed() const
{
    return _HVDisposingDefaultIsDisposedHandler(this, &_disposingState);
}

void HVUndoManager::dispose()
{
    // Set first, because removeAllActions() below chooses its path by it.
    _disposingState = HVDisposingStateDisposed;
    flush();
    _HVDisposingDisposeControllerHandler(static_cast<const void *>(this), nullptr);
    _beforeEndUndoGroupingTasks.reset();
    if (_observer) {
        // The observer's closure holds a plain pointer to this manager, so it has to go before the
        // manager does.
        _observer->dispose();
        _observer.reset();
    }
    removeAllActions();
    _lastCaller = nullptr;
    const auto &taskQueue = HVTaskQueue::defaultMainQueue();
    taskQueue->cancelPerformSelectorsWithTarget(static_cast<const void *>(this));
    // The names must match those passed to dispatchOnMainTaskQueue(). A new kind of deferred task
    // needs its own cancel here, or its closure could run on a destroyed manager.
    taskQueue->cancelPerformSelectorsWithSignature(taskSignature(QStringLiteral("deferedRemoveAllActions")));
    taskQueue->cancelPerformSelectorsWithSignature(
        taskSignature(QStringLiteral("commitEndTransactionGroupOnEndOfCycleBlocks")));
}

QString HVUndoManager::description() const
{
    QString text = platform::UndoManager::description();
    text += QStringLiteral("\n disabled: %1").arg(_disableUndoStack);
    text += QStringLiteral("\n undoGroups: %1").arg(_groupStack);
    text += QStringLiteral("\n transactionsStack: %1").arg(_transactionsStack);
    // Names the base class on purpose: this class's isUndoing() would answer for the private stack
    // when that is in use, which has its own lines below.
    text += QStringLiteral("\n isUndoing: %1").arg(yesNo(platform::UndoManager::isUndoing()));
    text += QStringLiteral("\n isRedoing: %1").arg(yesNo(platform::UndoManager::isRedoing()));
    if (_usesPrivateStack) {
        text += QStringLiteral("\n _privateUndoManager: 0x%1").arg(quintptr(_privateUndoManager.get()), 0, 16);
        text += QStringLiteral("\n   isUndoing: %1").arg(yesNo(_privateUndoManager->isUndoing()));
        text += QStringLiteral("\n   isRedoing: %1").arg(yesNo(_privateUndoManager->isRedoing()));
    }
    return text;
}
