#pragma once

#include <QLatin1String>
#include <QString>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace platform {

// The notifications an undo manager posts through NotificationCenter::defaultCenter(), with the
// manager (UndoManager::notificationObject()) as object and no user info.
inline constexpr QLatin1String UndoManagerCheckpointNotification{"NSUndoManagerCheckpointNotification"};
inline constexpr QLatin1String UndoManagerWillUndoChangeNotification{"NSUndoManagerWillUndoChangeNotification"};
inline constexpr QLatin1String UndoManagerDidUndoChangeNotification{"NSUndoManagerDidUndoChangeNotification"};
inline constexpr QLatin1String UndoManagerWillRedoChangeNotification{"NSUndoManagerWillRedoChangeNotification"};
inline constexpr QLatin1String UndoManagerDidRedoChangeNotification{"NSUndoManagerDidRedoChangeNotification"};
inline constexpr QLatin1String UndoManagerDidOpenUndoGroupNotification{"NSUndoManagerDidOpenUndoGroupNotification"};
inline constexpr QLatin1String UndoManagerWillCloseUndoGroupNotification{"NSUndoManagerWillCloseUndoGroupNotification"};
inline constexpr QLatin1String UndoManagerDidCloseUndoGroupNotification{"NSUndoManagerDidCloseUndoGroupNotification"};

// An undo manager with the platform's semantics, and the base class of the kit's own manager,
// which overrides the virtual members.
//
// Actions are closures registered with a target identity (for removeAllActionsWithTarget) and
// collected in groups. Groups nest; a closed top-level group goes onto the undo stack, and one
// undo runs all the actions of the top group in reverse order of registration. Actions that run
// during an undo register their inverses onto the redo stack (as one group), and during a redo
// onto the undo stack; a registration outside both clears the redo stack.
//
// With groupsByEvent (the default) the first registration outside any group opens a group by
// itself (through beginUndoGrouping), which closes (through endUndoGrouping) at the end of the
// current turn of the calling thread's event loop, so that one user event forms one undo step.
//
// Posted notifications, in order:
// - beginUndoGrouping: Checkpoint (only when the new group is nested), DidOpenUndoGroup;
// - endUndoGrouping: Checkpoint, WillCloseUndoGroup, then the group closes, DidCloseUndoGroup;
// - undo / undoNestedGroup: Checkpoint, WillUndoChange, the actions run, DidUndoChange;
// - redo: Checkpoint, WillRedoChange, the actions run, DidRedoChange;
// - canRedo: Checkpoint (so that observers can register their pending changes first).
//
// Misuse that the platform treats as a programming error throws InternalInconsistencyException.
//
// Belongs to one thread (in this system the main thread); nothing is locked.
class UndoManager
{
public:
    using Action = std::function<void()>;

    // What prepareWithInvocationTarget() answers: record() registers one action for the target
    // through forwardInvocation() of the manager that made the recorder.
    class InvocationRecorder
    {
    public:
        void record(Action action) const;
        const void *target() const { return _target; }
        UndoManager *manager() const { return _manager; }

    private:
        friend class UndoManager;
        InvocationRecorder(UndoManager *manager, const void *target)
            : _manager(manager)
            , _target(target)
        {
        }

        UndoManager *_manager;
        const void *_target;
    };

    // The order at which the automatic group closes within the event loop's pass: after the
    // calls queued for that pass with lower orders.
    static constexpr int closeGroupingOrder = 350000;

    UndoManager();
    virtual ~UndoManager();
    UndoManager(const UndoManager &) = delete;
    UndoManager &operator=(const UndoManager &) = delete;

    // The `object` of every notification this manager posts.
    const void *notificationObject() const { return this; }

    // Registration. Ignored while registration is disabled. Outside any group, opens the
    // automatic group with groupsByEvent, and throws without it.
    void registerUndo(const void *target, Action action);
    virtual InvocationRecorder prepareWithInvocationTarget(const void *target);
    // Records the action that a recorder of this manager was given.
    virtual void forwardInvocation(const void *target, Action action);

    // Counted: registration is enabled again by the enable that matches the first disable.
    // An enable without a disable throws.
    virtual void disableUndoRegistration();
    virtual void enableUndoRegistration();
    bool isUndoRegistrationEnabled() const;

    // Groups. endUndoGrouping without an open group throws. Empty groups are dropped on close.
    virtual void beginUndoGrouping();
    virtual void endUndoGrouping();
    // The number of open groups; during an undo or redo it counts the group that collects the
    // inverse actions.
    int groupingLevel() const;
    bool groupsByEvent() const;
    void setGroupsByEvent(bool groupsByEvent);

    // Undo and redo the top group. An open automatic group is closed first; any other open group,
    // and a call during an undo or redo, throw.
    virtual void undo();
    virtual void redo();
    // Undoes the last closed group: the top of the undo stack, or, inside an open group, the
    // last group nested in it (throws when actions were registered in the open group after it).
    void undoNestedGroup();

    virtual bool canUndo() const;
    virtual bool canRedo() const;
    virtual bool isUndoing() const;
    virtual bool isRedoing() const;

    // Clears both stacks and drops open groups (the registration switch stays as it is).
    virtual void removeAllActions();
    // Removes the target's actions from both stacks and from open groups; groups left empty on
    // the stacks are dropped.
    virtual void removeAllActionsWithTarget(const void *target);

    // Names the group being built (the one collecting inverse actions during undo or redo), or
    // the top of the undo stack when no group is open. The name moves with the group between
    // the stacks.
    void setActionName(const QString &actionName);
    QString undoActionName() const;
    QString redoActionName() const;
    // "Undo <name>" and "Redo <name>", or "Undo" and "Redo" without a name.
    QString undoMenuItemTitle() const;
    QString redoMenuItemTitle() const;

    // The most groups each stack keeps (the oldest go first); 0 keeps all.
    int levelsOfUndo() const;
    void setLevelsOfUndo(int levels);

    virtual QString description() const;

private:
    struct Group;
    struct Entry
    {
        const void *target = nullptr;
        Action action;                // an action, or
        std::unique_ptr<Group> group; // a closed nested group
    };
    struct Group
    {
        std::vector<Entry> entries; // in order of registration
        QString actionName;
        bool automatic = false;
    };
    enum class Mode { Normal, Undoing, Redoing };

    void registerAction(const void *target, Action action);
    void post(QLatin1String name) const;
    void scheduleEndOfEvent();
    void processEndOfEvent();
    void closeAutomaticGroupBeforeUndoOrRedo(const char *operation);
    void perform(Group group, Mode mode);
    void runActions(Group &group);
    void pushGroup(std::deque<Group> &stack, Group group);
    void trim(std::deque<Group> &stack);
    static bool hasActions(const std::vector<Group> &groups);
    static void removeTarget(Group &group, const void *target, bool keepPositions);

    std::deque<Group> _undoStack; // oldest first
    std::deque<Group> _redoStack;
    // Open groups, outermost first. During an undo or redo the first is the group collecting
    // the inverse actions, and the groups that were open before wait in _suspendedGroups.
    std::vector<Group> _openGroups;
    std::vector<Group> _suspendedGroups;
    Group *_performing = nullptr; // the group whose actions an undo or redo is running
    Mode _mode = Mode::Normal;
    int _disableCount = 0;
    int _levelsOfUndo = 0;
    bool _groupsByEvent = true;
    bool _endOfEventScheduled = false;
    // The end-of-event call holds this weakly and does nothing once it is gone (the manager was
    // destroyed or cleared meanwhile), so the manager never needs to reach the run loop of the
    // thread that scheduled it. Its address identifies the call on the run loop, apart from the
    // manager's own address, so cancelling the manager's performs leaves it alone.
    std::shared_ptr<char> _endOfEventToken;
};

} // namespace platform
