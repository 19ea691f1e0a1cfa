/*
 * Records inverse actions in nested groups and plays them back to undo or redo. Registrations go
 * to the innermost open group; a nested group that closes becomes an entry of its parent, and the
 * outermost one becomes a step on the undo stack. Playing a step sets the open groups aside and
 * collects what its actions register in a fresh group, which ends up on the opposite stack. The
 * mode tells these situations apart. A registration with no group open starts an automatic group,
 * closed by the run loop at its next pass or by undo and redo before they start.
 */
#include "Platform/Foundation/UndoManager.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/RunLoop.h"

#include <algorithm>

namespace platform {

void UndoManager::InvocationRecorder::record(Action action) const
{
    _manager->forwardInvocation(_target, std::move(action));
}

UndoManager::UndoManager() = default;

UndoManager::~UndoManager() = default;

void UndoManager::post(QLatin1String name) const
{
    NotificationCenter::defaultCenter().post(QString(name), notificationObject());
}

// ---- registration ----

void UndoManager::registerUndo(const void *target, Action action)
{
    registerAction(target, std::move(action));
}

UndoManager::InvocationRecorder UndoManager::prepareWithInvocationTarget(const void *target)
{
    return InvocationRecorder(this, target);
}

void UndoManager::forwardInvocation(const void *target, Action action)
{
    registerAction(target, std::move(action));
}

// registerUndo and forwardInvocation both end here. An empty action, or one registered while
// registration is disabled, is dropped before a group is opened or the redo stack is touched.
void UndoManager::registerAction(const void *target, Action action)
{
    if (!action || _disableCount > 0)
        return;
    if (_openGroups.empty()) {
        if (!_groupsByEvent)
            throw InternalInconsistencyException(
                QStringLiteral("registerUndo: must begin a group before registering undo"));
        beginUndoGrouping();
        // beginUndoGrouping posts a notification, and its observers may have cleared the groups,
        // so look again before front() is used.
        if (_openGroups.empty())
            throw InternalInconsistencyException(
                QStringLiteral("registerUndo: the automatic undo group did not open"));
        _openGroups.front().automatic = true;
    }
    // A new change makes the undone steps obsolete. During an undo or redo the stack must stay: an
    // undo adds its inverse to it, and a redo still has the remaining steps to offer.
    if (_mode == Mode::Normal)
        _redoStack.clear();
    if (_openGroups.front().automatic && !_endOfEventScheduled)
        scheduleEndOfEvent();
    _openGroups.back().entries.push_back(Entry{target, std::move(action), nullptr});
}

// Calls are counted, so they nest: after two calls it takes two of enableUndoRegistration before
// actions are recorded again.
void UndoManager::disableUndoRegistration()
{
    ++_disableCount;
}

void UndoManager::enableUndoRegistration()
{
    if (_disableCount == 0)
        throw InternalInconsistencyException(QStringLiteral(
            "enableUndoRegistration may only be invoked with a matching call to disableUndoRegistration"));
    --_disableCount;
}

bool UndoManager::isUndoRegistrationEnabled() const
{
    return _disableCount == 0;
}

// ---- groups ----

void UndoManager::beginUndoGrouping()
{
    // Posted before the new group is added, so observers that register now still reach the
    // enclosing group.
    if (!_openGroups.empty())
        post(UndoManagerCheckpointNotification);
    _openGroups.push_back(Group{});
    post(UndoManagerDidOpenUndoGroupNotification);
}

void UndoManager::endUndoGrouping()
{
    // During an undo or redo the first open group belongs to the manager, not to the caller.
    const std::size_t ownGroups = _mode == Mode::Normal ? 0 : 1;
    if (_openGroups.size() <= ownGroups)
        throw InternalInconsistencyException(
            QStringLiteral("endUndoGrouping called with no matching beginUndoGrouping"));
    post(UndoManagerCheckpointNotification);
    post(UndoManagerWillCloseUndoGroupNotification);
    // Observers of the will-close notification may have registered into the group, or even
    // cleared everything; look again.
    if (_openGroups.size() > ownGroups) {
        Group group = std::move(_openGroups.back());
        _openGroups.pop_back();
        // An empty group is dropped, so that it does not become an undo step that does nothing.
        if (!group.entries.empty()) {
            if (!_openGroups.empty()) {
                group.automatic = false;
                _openGroups.back().entries.push_back(
                    Entry{nullptr, Action(), std::make_unique<Group>(std::move(group))});
            } else {
                // Reached in normal mode only: during an undo or redo the collecting group is
                // still open below the one that closed.
                pushGroup(_undoStack, std::move(group));
            }
        }
    }
    post(UndoManagerDidCloseUndoGroupNotification);
}

int UndoManager::groupingLevel() const
{
    return int(_openGroups.size());
}

bool UndoManager::groupsByEvent() const
{
    return _groupsByEvent;
}

void UndoManager::setGroupsByEvent(bool groupsByEvent)
{
    _groupsByEvent = groupsByEvent;
}

void UndoManager::scheduleEndOfEvent()
{
    _endOfEventScheduled = true;
    // The queued call holds the token weakly. When the manager is destroyed or removeAllActions
    // resets the token, the lock fails and the captured pointer is not used.
    if (!_endOfEventToken)
        _endOfEventToken = std::make_shared<char>(0);
    RunLoop::current().performAtNextPass(_endOfEventToken.get(), QStringLiteral("processEndOfEvent"),
                                         closeGroupingOrder,
                                         [this, token = std::weak_ptr<char>(_endOfEventToken)] {
                                             if (token.lock())
                                                 processEndOfEvent();
                                         });
}

void UndoManager::processEndOfEvent()
{
    // Cleared before the group closes, so that a registration made by an observer of the closing
    // can schedule another pass.
    _endOfEventScheduled = false;
    // Only the automatic group closes by itself; a group that someone opened by hand stays
    // open until they close it. A derived manager may decline the close (its endUndoGrouping
    // is virtual); the group then stays open and the next registration asks again.
    if (_mode == Mode::Normal && _openGroups.size() == 1 && _openGroups.front().automatic)
        endUndoGrouping();
}

// ---- undo and redo ----

void UndoManager::closeAutomaticGroupBeforeUndoOrRedo(const char *operation)
{
    if (_mode != Mode::Normal)
        throw InternalInconsistencyException(
            QStringLiteral("%1 called while undoing or redoing").arg(QLatin1String(operation)));
    // Closes the automatic group early, so that undo also reaches the changes made since the last
    // pass of the run loop. A group still open after this was opened by hand or declined to close,
    // and the operation is refused.
    if (_openGroups.size() == 1 && _openGroups.front().automatic)
        endUndoGrouping();
    if (!_openGroups.empty())
        throw InternalInconsistencyException(
            QStringLiteral("%1 called with an open undo group; close it with endUndoGrouping first")
                .arg(QLatin1String(operation)));
}

void UndoManager::undo()
{
    closeAutomaticGroupBeforeUndoOrRedo("undo");
    undoNestedGroup();
}

void UndoManager::redo()
{
    closeAutomaticGroupBeforeUndoOrRedo("redo");
    if (_redoStack.empty())
        return;
    // Taken off the stack before it runs. If one of its actions throws, the step is not put back.
    Group group = std::move(_redoStack.back());
    _redoStack.pop_back();
    perform(std::move(group), Mode::Redoing);
}

// With no group open this undoes the newest step of the stack. Inside an open group it undoes only
// the last entry, which must be a closed nested group: from a, {b, c} it runs c, then b, and
// leaves a.
void UndoManager::undoNestedGroup()
{
    if (_mode != Mode::Normal)
        throw InternalInconsistencyException(QStringLiteral("undoNestedGroup called while undoing or redoing"));
    Group group;
    if (_openGroups.empty()) {
        if (_undoStack.empty())
            return;
        group = std::move(_undoStack.back());
        _undoStack.pop_back();
    } else {
        Group &open = _openGroups.back();
        if (open.entries.empty())
            return;
        Entry &last = open.entries.back();
        if (!last.group)
            throw InternalInconsistencyException(QStringLiteral(
                "undoNestedGroup: actions were registered in the open undo group after its last nested group"));
        // Moved out first, because pop_back destroys the entry that owns the nested group.
        group = std::move(*last.group);
        open.entries.pop_back();
    }
    perform(std::move(group), Mode::Undoing);
}

void UndoManager::perform(Group group, Mode mode)
{
    const bool undoing = mode == Mode::Undoing;
    // Posted before the mode and the groups change, so a registration by an observer still counts
    // as an ordinary change.
    post(UndoManagerCheckpointNotification);
    post(undoing ? UndoManagerWillUndoChangeNotification : UndoManagerWillRedoChangeNotification);

    // The inverse actions collect in a group of their own, named like the group they undo.
    _suspendedGroups = std::move(_openGroups);
    _openGroups.clear();
    _openGroups.push_back(Group{{}, group.actionName, false});
    _mode = mode;
    // The running group is on neither stack; this pointer lets removeAllActionsWithTarget reach
    // it.
    _performing = &group;

    // Restores the manager also when an action throws.
    struct Finish
    {
        UndoManager *manager;
        bool undoing;
        ~Finish()
        {
            auto &open = manager->_openGroups;
            // Groups an action left open are folded into the collecting group.
            while (open.size() > 1) {
                Group inner = std::move(open.back());
                open.pop_back();
                if (!inner.entries.empty())
                    open.back().entries.push_back(Entry{nullptr, Action(), std::make_unique<Group>(std::move(inner))});
            }
            Group collected = open.empty() ? Group{} : std::move(open.front());
            open = std::move(manager->_suspendedGroups);
            manager->_suspendedGroups.clear();
            manager->_mode = Mode::Normal;
            manager->_performing = nullptr;
            // What an undo collected can be redone, and what a redo collected can be undone.
            // Actions that register nothing leave no step on the other stack.
            if (!collected.entries.empty())
                manager->pushGroup(undoing ? manager->_redoStack : manager->_undoStack, std::move(collected));
        }
    };
    {
        // The inner scope ends before the last notification, so its observers find the normal mode
        // and the collected step in place. An action that throws skips that notification, but not
        // the restoring.
        Finish finish{this, undoing};
        runActions(group);
    }
    post(undoing ? UndoManagerDidUndoChangeNotification : UndoManagerDidRedoChangeNotification);
}

// Nested groups run at their own position, also backwards: a, {b, c}, d runs as d, c, b, a.
void UndoManager::runActions(Group &group)
{
    // Last registered first. An action may remove actions of this group that have not run yet
    // (removeAllActionsWithTarget empties them in place), so each is taken out before it runs.
    for (std::size_t i = group.entries.size(); i-- > 0;) {
        Entry &entry = group.entries[i];
        if (entry.group) {
            runActions(*entry.group);
        } else if (entry.action) {
            Action action = std::move(entry.action);
            entry.action = nullptr;
            action();
        }
    }
}

bool UndoManager::canUndo() const
{
    if (!_undoStack.empty())
        return true;
    // Changes in a group that is still open count as well. During an undo or redo the open groups
    // hold only collected inverse actions, so the groups set aside are asked instead.
    return hasActions(_mode == Mode::Normal ? _openGroups : _suspendedGroups);
}

bool UndoManager::canRedo() const
{
    // Posted before the look at the stack, because an observer may register a pending change,
    // which clears the redo stack.
    post(UndoManagerCheckpointNotification);
    return !_redoStack.empty();
}

bool UndoManager::isUndoing() const
{
    return _mode == Mode::Undoing;
}

bool UndoManager::isRedoing() const
{
    return _mode == Mode::Redoing;
}

bool UndoManager::hasActions(const std::vector<Group> &groups)
{
    return std::any_of(groups.begin(), groups.end(), [](const Group &g) { return !g.entries.empty(); });
}

// ---- clearing ----

void UndoManager::removeAllActions()
{
    _undoStack.clear();
    _redoStack.clear();
    // Without this the running undo or redo would bring the groups it set aside back when it
    // finishes.
    _suspendedGroups.clear();
    if (_mode == Mode::Normal) {
        _openGroups.clear();
    } else {
        // The group collecting the inverse actions of the running undo stays, empty.
        _openGroups.resize(1);
        _openGroups.front().entries.clear();
    }
    // Dropping the token turns a call that is already queued into one that does nothing; with the
    // flag cleared, the next automatic group schedules its own.
    _endOfEventToken.reset();
    _endOfEventScheduled = false;
}

void UndoManager::removeTarget(Group &group, const void *target, bool keepPositions)
{
    if (keepPositions) {
        // The group is running: empty the entries in place, the loop walks them by position.
        for (auto &entry : group.entries) {
            if (entry.group)
                removeTarget(*entry.group, target, true);
            else if (entry.target == target)
                entry.action = nullptr;
        }
        return;
    }
    auto &entries = group.entries;
    // Nested groups are handled first, so that one left empty is erased with the direct matches
    // below: removing A from A, {A, A}, B leaves just B.
    for (auto &entry : entries)
        if (entry.group)
            removeTarget(*entry.group, target, false);
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                 [target](const Entry &entry) {
                                     // An entry that holds a group has a null target, so it is
                                     // judged by its group's contents and not by the target.
                                     return entry.group ? entry.group->entries.empty() : entry.target == target;
                                 }),
                  entries.end());
}

void UndoManager::removeAllActionsWithTarget(const void *target)
{
    for (auto *stack : {&_undoStack, &_redoStack}) {
        for (auto &group : *stack)
            removeTarget(group, target, false);
        // Steps left empty are removed, so undo does not spend a call on nothing. The open groups
        // below stay even when empty, since their endUndoGrouping is still to come.
        stack->erase(std::remove_if(stack->begin(), stack->end(), [](const Group &g) { return g.entries.empty(); }),
                     stack->end());
    }
    for (auto *groups : {&_openGroups, &_suspendedGroups})
        for (auto &group : *groups)
            removeTarget(group, target, false);
    if (_performing)
        removeTarget(*_performing, target, true);
}

// ---- names ----

void UndoManager::setActionName(const QString &actionName)
{
    // The name belongs to the outermost group, the one that becomes a step. With no group open,
    // the newest undo step is renamed.
    if (!_openGroups.empty())
        _openGroups.front().actionName = actionName;
    else if (!_undoStack.empty())
        _undoStack.back().actionName = actionName;
}

QString UndoManager::undoActionName() const
{
    if (_mode == Mode::Normal && !_openGroups.empty())
        return _openGroups.front().actionName;
    // While redoing, the collecting group is the next undo step, so its name is the answer.
    // front() exists here: perform opens that group, and neither endUndoGrouping nor
    // removeAllActions takes it away.
    if (_mode == Mode::Redoing)
        return _openGroups.front().actionName;
    return _undoStack.empty() ? QString() : _undoStack.back().actionName;
}

QString UndoManager::redoActionName() const
{
    // The mirror case: what an undo is collecting will be the next step to redo.
    if (_mode == Mode::Undoing)
        return _openGroups.front().actionName;
    return _redoStack.empty() ? QString() : _redoStack.back().actionName;
}

QString UndoManager::undoMenuItemTitle() const
{
    const QString name = undoActionName();
    return name.isEmpty() ? QStringLiteral("Undo") : QStringLiteral("Undo %1").arg(name);
}

QString UndoManager::redoMenuItemTitle() const
{
    const QString name = redoActionName();
    return name.isEmpty() ? QStringLiteral("Redo") : QStringLiteral("Redo %1").arg(name);
}

// ---- limits ----

int UndoManager::levelsOfUndo() const
{
    return _levelsOfUndo;
}

void UndoManager::setLevelsOfUndo(int levels)
{
    // A negative number becomes 0, which trim takes as no limit. Lowering the limit drops surplus
    // steps at once, from both stacks.
    _levelsOfUndo = std::max(0, levels);
    trim(_undoStack);
    trim(_redoStack);
}

void UndoManager::pushGroup(std::deque<Group> &stack, Group group)
{
    // A group on a stack is closed for good, so the mark of the automatic group no longer applies.
    group.automatic = false;
    stack.push_back(std::move(group));
    trim(stack);
}

void UndoManager::trim(std::deque<Group> &stack)
{
    if (_levelsOfUndo <= 0)
        return;
    // Steps are pushed and popped at the back, so the front holds the oldest. With a limit of 3,
    // pushing a fourth step drops the first.
    while (stack.size() > std::size_t(_levelsOfUndo))
        stack.pop_front();
}

QString UndoManager::description() const
{
    return QStringLiteral("<UndoManager: 0x%1>").arg(quintptr(this), 0, 16);
}

} // namespace platform
