/*
 * Records view states on a stack and condenses them once changes have settled. A save or a
 * successful restore ends in markStateDirty(), which schedules a delayed task on the main queue.
 * When it fires, processIdleMark() pushes the delegate's current state with the idle mark, and
 * consolidateStates() folds the entries above the last distinct idle state into one. Without a
 * delegate, or after dispose(), none of these steps touches the stack.
 */
#include "MRSelectionHistoryController.h"

#include "HVDebug.h"
#include "HVTaskQueue.h"

std::shared_ptr<MRSelectionHistoryController> MRSelectionHistoryController::create()
{
    auto controller = std::make_shared<MRSelectionHistoryController>();
    // weak_from_this() is empty until a shared pointer owns the object, so the first mark is
    // scheduled here and not in the constructor.
    controller->markStateDirty();
    return controller;
}

MRSelectionHistoryController::MRSelectionHistoryController() = default;

MRSelectionHistoryController::~MRSelectionHistoryController()
{
    dispose();
}

QString MRSelectionHistoryController::idleMarkSignature() const
{
    return QString::asprintf("%p_", static_cast<const void *>(this)) + QStringLiteral("processIdleMark");
}

void MRSelectionHistoryController::saveState()
{
    const auto delegate = this->delegate();
    if (!delegate || _disabled)
        return;
    pushState(delegate->saveStateForHistoryController(this));
    markStateDirty();
}

void MRSelectionHistoryController::restoreState()
{
    const auto delegate = this->delegate();
    if (!delegate || _disabled)
        return;
    // The state leaves the stack, so repeated calls step further back; the idle mark later pushes
    // the view that was settled on.
    const QVariantMap state = popState();
    if (state.isEmpty())
        return;
    delegate->restoreStateForHistoryController(this, state);
    markStateDirty();
}

void MRSelectionHistoryController::markStateDirty()
{
    if (_disabled)
        return;
    // One signature per controller: a new change restarts the wait of the pending mark.
    const std::weak_ptr<MRSelectionHistoryController> weakSelf = weak_from_this();
    // The task holds a weak pointer, so a pending mark neither keeps the controller alive nor runs
    // on a destroyed one.
    HVTaskQueue::defaultMainQueue()->dispatchTaskMain(idleMarkSignature(), IdleDelay, [weakSelf] {
        if (const auto self = weakSelf.lock(); self && !self->_disabled)
            self->processIdleMark();
    });
}

void MRSelectionHistoryController::processIdleMark()
{
    const auto delegate = this->delegate();
    if (!delegate || _disabled)
        return;
    QVariantMap state = delegate->saveStateForHistoryController(this);
    state.insert(IdleMarkKey, IdleMarkValue);
    pushState(state);
    consolidateStates();
}

// Folds from the newest state down, newer values winning. With idle {map: 1}, {map: 2, sel: 5} and
// idle {map: 3} on the stack, the last two become idle {map: 3, sel: 5}, and the first stays
// beneath if the delegate finds it different. Without a delegate, an older idle state ends the
// fold.
void MRSelectionHistoryController::consolidateStates()
{
    const auto delegate = this->delegate();
    QVariantMap merged;
    QVariantMap state = popState();
    while (!state.isEmpty()) {
        // An older idle state ends the fold unless it shows the same view.
        if (!merged.isEmpty() && state.contains(IdleMarkKey)
            && !(delegate && delegate->isStateEqualToState(state, merged, this))) {
            pushState(state);
            break;
        }
        for (auto it = state.cbegin(); it != state.cend(); ++it) {
            if (!merged.contains(it.key()))
                merged.insert(it.key(), it.value());
        }
        state = popState();
    }
    if (!merged.isEmpty())
        pushState(merged);
}

void MRSelectionHistoryController::pushState(const QVariantMap &state)
{
    // A state the delegate could not describe would restore nothing: the caller's failure.
    if (state.isEmpty()) {
        hvdebug::fail(HV_CHECK_SITE(true), "#ensure failed for state.count > 0");
        return;
    }
    _historyStack.append(state);
}

QVariantMap MRSelectionHistoryController::popState()
{
    return _historyStack.isEmpty() ? QVariantMap() : _historyStack.takeLast();
}

QVariantMap MRSelectionHistoryController::topState() const
{
    return _historyStack.isEmpty() ? QVariantMap() : _historyStack.last();
}

QVariantMap MRSelectionHistoryController::lastSateWithKey(const QString &key) const
{
    for (auto it = _historyStack.crbegin(); it != _historyStack.crend(); ++it) {
        if (it->contains(key))
            return *it;
    }
    return {};
}

void MRSelectionHistoryController::dispose()
{
    _historyStack.clear();
    // The destructor calls dispose() again; the flag keeps that second call from cancelling once
    // more.
    if (!_disabled)
        HVTaskQueue::defaultMainQueue()->cancelPerformSelectorsWithSignature(idleMarkSignature());
    _disabled = true;
    _delegate.reset();
}
