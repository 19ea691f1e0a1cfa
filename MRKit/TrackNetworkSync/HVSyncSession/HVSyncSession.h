#pragma once

#include "HVDisposableObject.h"
#include "HVSyncChange.h"
#include "HVSyncDataSource.h"
#include "HVSyncStoreCoordinator.h"

#include "Platform/Foundation/Error.h"

#include <QSet>

#include <functional>
#include <memory>

class HVQueue;

// The direction in which a session carries changes.
enum HVSyncSessionPolicy : unsigned {
    HVSyncSessionPolicyUndefined = 0,
    HVSyncSessionPolicyLeftToRight = 1,
    HVSyncSessionPolicyRightToLeft = 2,
    HVSyncSessionPolicyBothWays = 3,
};

// What a deletion on one side does.
enum HVSyncSessionDeleteRule : unsigned {
    // Carried to the other side, in both directions.
    HVSyncSessionDeleteRuleBothWays = 1,
    // Carried from the right side to the left side only.
    HVSyncSessionDeleteRuleRightToLeft = 2,
    // Carried from the left side to the right side only.
    HVSyncSessionDeleteRuleLeftToRight = 3,
    // Undone: the surviving item is inserted again where it was deleted.
    HVSyncSessionDeleteRuleRestore = 4,
};

enum HVSyncSessionState : unsigned {
    HVSyncSessionStateReady = 1,
    HVSyncSessionStateCollect = 2,
    HVSyncSessionStateConsolidate = 3,
    HVSyncSessionStateCommit = 4,
    HVSyncSessionStateDone = 5,
    HVSyncSessionStateFailed = 6,
    HVSyncSessionStateDisposed = 9999,
};

// Synchronises two collections of items, the left and the right data source. A run collects
// the items of both sides, decides per signature what has to happen, has the store coordinator
// carry out each change, and keeps a journal of committed changes, so that the next run can tell
// an item deleted on one side from an item new on the other. The session only decides; the
// coordinator touches the items.
//
// A change that fails stays out of the journal and its signature is kept under "pending": the
// next run decides that item by its dates even when both sides are older than the last
// transaction, so a failed update is tried again instead of being taken as done.
//
// Driven on the main thread; the data sources, the coordinator and the commit completions call
// back there. A run spans several turns of the main run loop when they answer later.
class HVSyncSession : public HVDisposableObject
{
public:
    using Completion = std::function<void(const platform::Error &error)>;
    using Block = std::function<void()>;

    HVSyncSession();
    ~HVSyncSession() override;

    // Checks policy, data sources, coordinator and identifier.
    void awake() override;
    void dispose() override;

    // One whole run; the completion gets the run's first error (later ones beneath it) or none.
    void synchronize(const Completion &completion);

    // The steps of a run.
    void restoreJournal(const Block &block);
    void collect(const Block &block);
    void consolidate(const Block &block);
    void commit(const Block &block);
    void storeJournalWithBlock(const Block &block);

    // Schedules a change: one per signature, a later-dated change replacing an earlier one.
    void appendChange(const HVSyncChangePtr &change);
    // Adds the journal record of a finished change.
    void appendJournalChange(const HVSyncChangePtr &change);
    void finalizeCommitChange(const HVSyncChangePtr &change, const platform::Error &error, const Block &block);
    // Back to ready for the next run; the journal queue is kept.
    void reset();

    QString description() const override;

    // The latest of the stored date, the distant past and the newest journal record's date.
    platform::Date lastTransactionDate() const;
    // Never moves the date back.
    void setLastTransactionDate(platform::Date date);
    void endTransactionAndSetDate();
    void updateLastTransactionDate();
    // Stores the date as it is and empties the journal queue.
    void test_resetLastTransactionDate(platform::Date date);

    const QString &identifier() const { return _identifier; }
    void setIdentifier(const QString &identifier) { _identifier = identifier; }
    unsigned policy() const { return _policy; }
    void setPolicy(unsigned policy) { _policy = policy; }
    unsigned deleteRule() const { return _deleteRule; }
    void setDeleteRule(unsigned rule) { _deleteRule = rule; }
    const HVSyncDataSourcePtr &leftDataSource() const { return _leftDataSource; }
    void setLeftDataSource(const HVSyncDataSourcePtr &source) { _leftDataSource = source; }
    const HVSyncDataSourcePtr &rightDataSource() const { return _rightDataSource; }
    void setRightDataSource(const HVSyncDataSourcePtr &source) { _rightDataSource = source; }
    const std::shared_ptr<HVSyncStoreCoordinator> &commitDelegate() const { return _commitDelegate; }
    void setCommitDelegate(const std::shared_ptr<HVSyncStoreCoordinator> &delegate) { _commitDelegate = delegate; }
    const std::shared_ptr<HVQueue> &leftSyncItems() const { return _leftSyncItems; }
    const std::shared_ptr<HVQueue> &rightSyncItems() const { return _rightSyncItems; }
    const std::shared_ptr<HVQueue> &changesScheduleQueue() const { return _changesScheduleQueue; }
    const std::shared_ptr<HVQueue> &changesJournalQueue() const { return _changesJournalQueue; }
    bool hasChanges() const { return _hasChanges; }
    unsigned state() const { return _state; }
    const platform::Error &error() const { return _error; }
    QString uniqueSystemIdentifier() const;
    // The signatures whose changes failed in the last stored run.
    const QSet<QString> &pendingSignatures() const { return _pendingSignatures; }

private:
    std::shared_ptr<HVSyncSession> selfSession();
    bool isStopped() const { return _state == HVSyncSessionStateDisposed; }
    void scheduleChange(const QString &code, unsigned type, const HVSyncDataSourcePtr &from, const HVSyncDataSourcePtr &to,
                        const HVSyncItemPtr &sourceItem, const HVSyncItemPtr &targetItem);
    void finishCommit(const QList<HVSyncChangePtr> &changes, const Block &block);
    static QString classNameOf(const HVSyncDataSourcePtr &source);

    QString _identifier;
    unsigned _policy = HVSyncSessionPolicyUndefined;
    unsigned _deleteRule = 0;
    HVSyncDataSourcePtr _leftDataSource;
    HVSyncDataSourcePtr _rightDataSource;
    std::shared_ptr<HVSyncStoreCoordinator> _commitDelegate;
    std::shared_ptr<HVQueue> _leftSyncItems;
    std::shared_ptr<HVQueue> _rightSyncItems;
    std::shared_ptr<HVQueue> _changesScheduleQueue;
    std::shared_ptr<HVQueue> _changesJournalQueue;
    platform::Date _lastTransactionDate = platform::Date::distantPast();
    // When the running synchronisation began listing the sides: what it ends with as its
    // transaction date, so that an item edited while it runs still counts as changed next time.
    platform::Date _runStartDate = platform::Date::distantPast();
    bool _hasChanges = false;
    unsigned _state = HVSyncSessionStateReady;
    platform::Error _error;
    QSet<QString> _pendingSignatures;
    QSet<QString> _failedSignatures;
};
