/*
 * Brings two data sources into line, one run at a time. synchronize() chains the steps through
 * callbacks: the stored journal is restored, both sides are listed, one change per signature is
 * decided, the changes go to the commit delegate, and the journal is stored before the caller
 * hears the result. The journal's records let a run tell an item deleted on one side from an item
 * new on the other, and the last transaction date lets it pass over pairs unchanged since then.
 * Each step looks at isStopped() first, and a stopped session does not go on to the next one.
 */
#include "HVSyncSession.h"

#include "Date+ISO8601.h"
#include "HVDebug.h"
#include "HVQueue.h"
#include "HVSyncJournal.h"
#include "HVSyncJournalLog.h"
#include "HVSystemInfo.h"
#include "HVTaskQueue.h"
#include "HVTraceLog.h"

#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/ClassRegistration.h"
#include "Platform/Foundation/Exception.h"

#include <cmath>

namespace HVSyncSessionRegistry {
const auto registration = platform::ClassRegistration<HVSyncSession>(QStringLiteral("HVSyncSession"));

// Keys of the stored journal, used for both reading and writing; with a changed key, values
// already stored under the old one would no longer be found.
const QString PeersKey = QStringLiteral("peers");
const QString IdentifierKey = QStringLiteral("identifier");
const QString LastTransactionsKey = QStringLiteral("lastTransactions");
const QString JournalKey = QStringLiteral("journal");
const QString PendingKey = QStringLiteral("pending");

// Earlier in whole seconds: the floors of both times compared.
bool earlier(platform::Date a, platform::Date b)
{
    // 10.9 is earlier than 11.1 although they are only 0.2 s apart, while 10.1 is not earlier than
    // 10.9. Code that wants close dates to count as equal has to test equal() first, as
    // consolidate() does.
    return std::floor(a.timeIntervalSinceReferenceDate()) < std::floor(b.timeIntervalSinceReferenceDate());
}

// Less than a second apart.
bool equal(platform::Date a, platform::Date b)
{
    return std::fabs(a.timeIntervalSinceDate(b)) < 1.0;
}

// Null for a null item and for one that is not a sync item, so callers test the result.
HVSyncItemPtr syncItem(const HVQueueItemPtr &item)
{
    return std::dynamic_pointer_cast<HVSyncItem>(item);
}

HVSyncChangePtr syncChange(const HVQueueItemPtr &item)
{
    return std::dynamic_pointer_cast<HVSyncChange>(item);
}

QString stateName(unsigned state)
{
    return QString::number(state);
}
} // namespace HVSyncSessionRegistry

using namespace HVSyncSessionRegistry;

HVSyncSession::HVSyncSession()
    : _leftSyncItems(HVQueue::queue())
    , _rightSyncItems(HVQueue::queue())
    , _changesScheduleQueue(HVQueue::queue())
    , _changesJournalQueue(HVQueue::queue())
{
    _changesScheduleQueue->setItemSignaturePolicy(HVQueueItemSignaturePolicyUnique);
    // A record added later takes the place of the held record of its signature.
    _changesJournalQueue->setItemSignaturePolicy(HVQueueItemSignaturePolicyReplace);
}

HVSyncSession::~HVSyncSession() = default;

std::shared_ptr<HVSyncSession> HVSyncSession::selfSession()
{
    // Needs a shared_ptr that already owns the session. The callbacks of a run hold the result,
    // which keeps the session alive until they are released.
    return std::static_pointer_cast<HVSyncSession>(shared_from_this());
}

// The key of this machine's entry in the journal's last transactions, which keeps the dates of
// several machines apart.
QString HVSyncSession::uniqueSystemIdentifier() const
{
    return HVSystemInfoGetGUID();
}

void HVSyncSession::awake()
{
    HVDisposableObject::awake();
    HVEnsureNotEqualInts(_policy, HVSyncSessionPolicyUndefined);
    HVEnsureNotNil(_leftDataSource);
    HVEnsureNotNil(_rightDataSource);
    HVEnsure(_leftDataSource != _rightDataSource);
    HVEnsureNotNil(_commitDelegate);
    HVEnsureNotNil(_identifier);
}

// Lets go of the sources and the delegate, which the later steps of a run dereference; those steps
// therefore ask isStopped() before they go on.
void HVSyncSession::dispose()
{
    _state = HVSyncSessionStateDisposed;
    _error = platform::Error();
    _identifier = QString();
    _leftDataSource.reset();
    _rightDataSource.reset();
    _commitDelegate.reset();
    for (const auto &queue : {_leftSyncItems, _rightSyncItems, _changesScheduleQueue, _changesJournalQueue})
        queue->dispose();
    HVDisposableObject::dispose();
}

// ---- Last transaction date ----

platform::Date HVSyncSession::lastTransactionDate() const
{
    platform::Date date = std::max(_lastTransactionDate, platform::Date::distantPast());
    // Only the last item of the journal queue is looked at, and it can move the result forward but
    // not back.
    if (const HVSyncChangePtr last = syncChange(_changesJournalQueue->lastItem()))
        date = std::max(date, last->transactionDate());
    return date;
}

// The date only moves forward: with 100 held, 90 is ignored and 110 is taken. Restoring an older
// journal therefore cannot undo a later date in memory.
void HVSyncSession::setLastTransactionDate(platform::Date date)
{
    if (date > _lastTransactionDate)
        _lastTransactionDate = date;
}

void HVSyncSession::endTransactionAndSetDate()
{
    // The start of the run, not its end: an edit made on either side while the run listed,
    // decided and committed is dated after the start, so the next run sees it as a change instead
    // of taking both sides as unchanged and losing it.
    setLastTransactionDate(_runStartDate);
}

void HVSyncSession::updateLastTransactionDate()
{
    setLastTransactionDate(lastTransactionDate());
}

// Can set the date back, which setLastTransactionDate() refuses. The journal queue is emptied as
// well, because lastTransactionDate() would otherwise still take the date of its last record.
void HVSyncSession::test_resetLastTransactionDate(platform::Date date)
{
    _lastTransactionDate = date;
    _changesJournalQueue->removeAllItems();
}

// ---- A run ----

void HVSyncSession::synchronize(const Completion &completion)
{
    HVEnsureNotNil(completion);
    HVEnsureNotNil(_leftDataSource);
    HVEnsureNotNil(_rightDataSource);
    HVEnsureNotEqualInts(_state, HVSyncSessionStateCommit);
    // A session stopped before its result is ready does not call the completion, here or in the
    // later steps.
    if (isStopped())
        return;
    if (!_leftDataSource || !_rightDataSource || !_commitDelegate) {
        // Reported and not run, but the caller is not left waiting.
        if (completion)
            completion(platform::Error::withDescription(QStringLiteral("HVSyncSession"), 1,
                                                        QStringLiteral("The sync session has no data source or coordinator.")));
        return;
    }
    _state = HVSyncSessionStateReady;
    _hasChanges = false;
    // Taken before either side is listed, because endTransactionAndSetDate() uses it as the date
    // of the whole run.
    _runStartDate = platform::Date::now();
    const auto self = selfSession();
    restoreJournal([self, completion] {
        self->collect([self, completion] {
            if (self->isStopped())
                return;
            // With an incomplete list, items that are missing from it but known to the journal
            // would be taken for deleted ones. After a failed listing nothing is decided,
            // committed or stored.
            if (self->_error) {
                self->endTransactionAndSetDate();
                self->_state = HVSyncSessionStateFailed;
                // A copy, because the completion may dispose of the session, which clears _error
                // while the callee still holds its reference.
                const platform::Error error = self->_error;
                if (completion)
                    completion(error);
                // The completion may have stopped the session, and its queues are then left alone.
                if (!self->isStopped())
                    self->reset();
                return;
            }
            self->consolidate([self, completion] {
                HVSyncJournalLogGroup([&] {
                    _HVSyncJournalTraceLog(QStringLiteral("HVSyncSession"), QStringLiteral("synchronize:"), 844,
                                           QStringLiteral("%1 %2").arg(QStringLiteral("self"), self->description()));
                });
                self->commit([self, completion] {
                    self->endTransactionAndSetDate();
                    const platform::Error error = self->_error;
                    // Called before reset(), so the completion still finds the state and the
                    // scheduled changes of this run.
                    if (completion)
                        completion(error);
                    if (self->isStopped())
                        return;
                    HVEnsureEqualInts(self->_state, HVSyncSessionStateDone);
                    self->reset();
                });
            });
        });
    });
}

void HVSyncSession::restoreJournal(const Block &block)
{
    if (isStopped() || !_commitDelegate)
        return;
    const auto self = selfSession();
    // Shared by the watchdog and the answer below. It also makes a second answer harmless to the
    // run, which would otherwise go through the later steps twice.
    const auto answered = std::make_shared<bool>(false);
    QString watchSignature;
    if (platform::debugEnabled()) {
        // A coordinator that never answers leaves the run hanging: say so.
        watchSignature = QStringLiteral("%1_%2").arg(QStringLiteral("0x%1").arg(quintptr(this), 0, 16),
                                                     QStringLiteral("restoreJournal"));
        HVTaskQueue::defaultMainQueue()->dispatchTaskMain(watchSignature, 20.0, [answered] {
            if (!*answered)
                hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for validateCallback");
        });
    }
    _commitDelegate->retreiveJournalForSyncSession(this, [self, block, answered, watchSignature](const std::shared_ptr<HVCache> &journal) {
        if (*answered)
            return;
        *answered = true;
        // The signature is null unless the watchdog was set, so there is nothing to cancel outside
        // debugging.
        if (!watchSignature.isNull())
            HVTaskQueue::defaultMainQueue()->cancelPerformSelectorsWithSignature(watchSignature);
        if (self->isStopped())
            return;
        // Filled again from the journal alone; without a stored journal no signature is pending.
        self->_pendingSignatures.clear();
        if (journal) {
            const QVariant identifier = journal->valueForKey(IdentifierKey);
            // A journal without an identifier is accepted silently; only one with a different
            // identifier is reported.
            if (identifier.isValid() && identifier.toString() != self->_identifier)
                hvdebug::fail(HV_CHECK_SITE(false), QStringLiteral("#ensure failed for journal identifier %1 == %2")
                                                        .arg(identifier.toString(), self->_identifier));
            // A missing key gives an empty map and then an invalid value, so a machine that has no
            // entry yet keeps the date it holds. Entries of other machines are not used.
            const QVariant date =
                journal->valueForKey(LastTransactionsKey).toMap().value(self->uniqueSystemIdentifier());
            if (date.isValid())
                if (const auto parsed = ISO8601::dateFromUTCString(date.toString()))
                    self->setLastTransactionDate(*parsed);
            for (const QVariant &entry : journal->valueForKey(JournalKey).toList()) {
                if (entry.typeId() != QMetaType::QVariantMap)
                    continue;
                const HVSyncChangePtr record = HVSyncChange::createFromDictionary(entry.toMap());
                // A record without a signature names no item.
                if (record && !record->signature().isEmpty())
                    self->_changesJournalQueue->addItem(record);
            }
            // toList() also converts the string list that storeJournalWithBlock() writes under
            // this key.
            for (const QVariant &signature : journal->valueForKey(PendingKey).toList())
                self->_pendingSignatures.insert(signature.toString());
        }
        if (block)
            block();
    });
}

void HVSyncSession::collect(const Block &block)
{
    if (isStopped())
        return;
    // reset() empties both queues at the end of a run. Items left over from an earlier listing
    // would be decided again as if they still existed.
    HVEnsure(_leftSyncItems->isEmpty());
    HVEnsure(_rightSyncItems->isEmpty());
    HVEnsureNotNil(_leftDataSource);
    HVEnsureNotNil(_rightDataSource);
    if (!_leftDataSource || !_rightDataSource)
        return;
    _state = HVSyncSessionStateCollect;
    const HVSyncDataSourcePtr left = _leftDataSource;
    const HVSyncDataSourcePtr right = _rightDataSource;
    // Both sides enter the mode before either is asked, and both leave it only when the second
    // answer is in.
    left->beginMode(HVSyncDataSourceModeCollect);
    right->beginMode(HVSyncDataSourceModeCollect);
    const auto self = selfSession();
    // Each side has to answer exactly once: two answers from one side would end the listing
    // without the other's items, and a missing one would leave the run waiting. The count is a
    // plain int, so the answers must not run at the same time on two threads.
    const auto answers = std::make_shared<int>(0);
    const auto answer = [self, block, answers, left, right](const std::shared_ptr<HVQueue> &queue,
                                                            const HVSyncDataSource::Items &items,
                                                            const platform::Error &error) {
        if (self->isStopped())
            return;
        for (const HVSyncItemPtr &item : items) {
            // The queues hold queue items, so an item that implements only the sync interface is
            // reported and left out.
            const auto queueItem = std::dynamic_pointer_cast<HVQueueItemProtocol>(item);
            if (HVEnsureNotNil(queueItem))
                queue->addItem(queueItem);
        }
        if (error)
            self->_error = HVAssignIfError(self->_error, error);
        // An answer with an error counts as well; the run then goes on to synchronize(), which
        // looks at _error.
        if (++*answers == 2) {
            left->endMode(HVSyncDataSourceModeCollect);
            right->endMode(HVSyncDataSourceModeCollect);
            if (block)
                block();
        }
    };
    left->metadataItemsForSynchronization([answer, self](const HVSyncDataSource::Items &items, const platform::Error &error) {
        answer(self->_leftSyncItems, items, error);
    });
    right->metadataItemsForSynchronization([answer, self](const HVSyncDataSource::Items &items, const platform::Error &error) {
        answer(self->_rightSyncItems, items, error);
    });
}

// Fills a new change inside its configuring block and hands it to appendChange(). The code is more
// than a debugging aid: finalizeCommitChange() compares it with "(EV0)" and "(VE0)" to decide
// whether a journal record is kept, so renaming those two changes what the next run does.
void HVSyncSession::scheduleChange(const QString &code, unsigned type, const HVSyncDataSourcePtr &from,
                                   const HVSyncDataSourcePtr &to, const HVSyncItemPtr &sourceItem,
                                   const HVSyncItemPtr &targetItem)
{
    auto change = std::make_shared<HVSyncChange>();
    change->configureForAwake([&] {
        change->setDebugCase(code);
        change->setType(type);
        change->setSourceClient(from);
        change->setTargetClient(to);
        change->setSourceItem(sourceItem);
        change->setTargetItem(targetItem);
    });
    appendChange(change);
}

void HVSyncSession::consolidate(const Block &block)
{
    if (isStopped())
        return;
    _state = HVSyncSessionStateConsolidate;
    // Read once, so that all pairs are measured against the same date.
    const platform::Date last = lastTransactionDate();
    const HVSyncDataSourcePtr left = _leftDataSource;
    const HVSyncDataSourcePtr right = _rightDataSource;
    const bool leftToRight = _policy == HVSyncSessionPolicyLeftToRight || _policy == HVSyncSessionPolicyBothWays;
    const bool rightToLeft = _policy == HVSyncSessionPolicyRightToLeft || _policy == HVSyncSessionPolicyBothWays;

    // Decides every signature present on the left, alone or paired. The loop over the right side
    // then has only the signatures missing on the left to decide.
    for (const HVQueueItemPtr &leftQueueItem : _leftSyncItems->allItems()) {
        const HVSyncItemPtr L = syncItem(leftQueueItem);
        if (!L)
            continue;
        const QString signature = L->signature();
        const HVSyncItemPtr R = syncItem(_rightSyncItems->anyItemWithSignature(signature));
        if (R) {
            const platform::Date l = L->modificationDate();
            const platform::Date r = R->modificationDate();
            // A signature whose change failed last time is decided by its dates again.
            const bool pending = _pendingSignatures.contains(signature);
            // Both dates must lie in a whole second before the last transaction. With last =
            // 100.7, dates 98 and 90 are passed over although they differ, while 100.2 and 90 are
            // not, since 100.2 falls in the same second. If the signature is pending, 98 and 90 go
            // on to the date tests and the left item, being newer, is the one to send.
            if (!pending && earlier(l, last) && earlier(r, last))
                scheduleChange(QStringLiteral("(EE0)"), HVSyncOperationIdentity, left, right, L, R);
            else if (equal(l, r))
                scheduleChange(QStringLiteral("(EEE)"), HVSyncOperationIdentity, left, right, L, R);
            else if (earlier(r, l)) {
                // The left item is newer. If the policy does not let changes flow to the right,
                // the pair is scheduled as an identity and the right item stays older.
                if (leftToRight)
                    scheduleChange(QStringLiteral("(EES)"), HVSyncOperationUpdate, left, right, L, R);
                else
                    scheduleChange(QStringLiteral("(EES0)"), HVSyncOperationIdentity, left, right, L, R);
            } else if (earlier(l, r)) {
                // Here the right item is newer, so source and target are swapped for the update.
                if (rightToLeft)
                    scheduleChange(QStringLiteral("(EET)"), HVSyncOperationUpdate, right, left, R, L);
                else
                    scheduleChange(QStringLiteral("(EET0)"), HVSyncOperationIdentity, left, right, L, R);
            } else {
                // Dates that are not equal() lie at least one second apart, so their floors differ
                // and one of the two branches above takes them.
                hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for should never be reached");
            }
        } else if (_changesJournalQueue->containsItemWithSignature(signature)) {
            // A record exists, so the item was synchronised before and has since gone from the
            // right. Removing it on the left carries a change from right to left, which is why
            // that direction is asked for. The source item of a delete is the item that still
            // exists, and the target item is null.
            if (rightToLeft && (_deleteRule == HVSyncSessionDeleteRuleBothWays || _deleteRule == HVSyncSessionDeleteRuleRightToLeft))
                scheduleChange(QStringLiteral("(ED)"), HVSyncOperationDelete, left, right, L, nullptr);
            else if (_deleteRule == HVSyncSessionDeleteRuleRestore)
                scheduleChange(QStringLiteral("(ED:EV)"), HVSyncOperationInsert, left, right, L, nullptr);
            else
                scheduleChange(QStringLiteral("(ED0)"), HVSyncOperationIdentity, left, right, L, nullptr);
        } else if (leftToRight) {
            // Neither a partner nor a record: the item is new on the left.
            scheduleChange(QStringLiteral("(EV)"), HVSyncOperationInsert, left, right, L, nullptr);
        } else {
            // This code keeps the item out of the journal. Were it recorded, a later run would
            // find a record without a partner and take the branch for deleted items.
            scheduleChange(QStringLiteral("(EV0)"), HVSyncOperationIdentity, left, right, L, nullptr);
        }
    }

    for (const HVQueueItemPtr &rightQueueItem : _rightSyncItems->allItems()) {
        const HVSyncItemPtr R = syncItem(rightQueueItem);
        if (!R)
            continue;
        const QString signature = R->signature();
        // Pairs were decided in the first loop, so here it is only checked that a change was
        // scheduled for them.
        if (_leftSyncItems->containsItemWithSignature(signature)) {
            const bool scheduled = _changesScheduleQueue->containsItemWithSignature(signature);
            HVEnsure(scheduled);
        } else if (_changesJournalQueue->containsItemWithSignature(signature)) {
            // The mirror of the left side's case: the item has gone from the left, so deleting it
            // on the right carries a change from left to right.
            if (leftToRight && (_deleteRule == HVSyncSessionDeleteRuleBothWays || _deleteRule == HVSyncSessionDeleteRuleLeftToRight))
                scheduleChange(QStringLiteral("(DE)"), HVSyncOperationDelete, right, left, R, nullptr);
            else if (_deleteRule == HVSyncSessionDeleteRuleRestore)
                scheduleChange(QStringLiteral("(DE:VE)"), HVSyncOperationInsert, right, left, R, nullptr);
            else
                scheduleChange(QStringLiteral("(DE0)"), HVSyncOperationIdentity, left, right, nullptr, R);
        } else if (rightToLeft) {
            scheduleChange(QStringLiteral("(VE)"), HVSyncOperationInsert, right, left, R, nullptr);
        } else {
            // The identity keeps the left-to-right form, so the source item is null and R stands
            // as the target. Code that handles changes must not count on a source item.
            scheduleChange(QStringLiteral("(VE0)"), HVSyncOperationIdentity, left, right, nullptr, R);
        }
    }
    if (block)
        block();
}

void HVSyncSession::appendChange(const HVSyncChangePtr &change)
{
    if (!HVEnsureNotNil(change))
        return;
    const QString signature = change->signature();
    if (!HVEnsureNotNil(signature))
        return;
    // Identities are scheduled too but do not count as changes. The flag reaches the delegate when
    // the journal is stored.
    if (change->type() != HVSyncOperationIdentity)
        _hasChanges = true;
    if (const HVSyncChangePtr held = syncChange(_changesScheduleQueue->anyItemWithSignature(signature))) {
        // For two changes of one signature the later whole second wins and a tie keeps the held
        // one: after 100.2, a change dated 100.8 is dropped and one dated 101.0 takes its place.
        // The held change is removed first because the queue takes one item per signature.
        if (earlier(held->transactionDate(), change->transactionDate())) {
            _changesScheduleQueue->removeItem(held);
            _changesScheduleQueue->addItem(change);
        }
        return;
    }
    _changesScheduleQueue->addItem(change);
}

void HVSyncSession::appendJournalChange(const HVSyncChangePtr &change)
{
    if (!HVEnsureNotNil(change))
        return;
    HVEnsureEqualInts(change->state(), HVQueueItemStateFinished);
    // The queue gets the record form of the change, not the change itself. Its replace policy puts
    // the new record in place of an older one for the same signature.
    _changesJournalQueue->addItem(change->asJournalRecord());
}

void HVSyncSession::commit(const Block &block)
{
    if (isStopped())
        return;
    _state = HVSyncSessionStateCommit;
    // A fixed list, so that completeness is judged against the same changes from the first answer
    // to the last.
    QList<HVSyncChangePtr> changes;
    for (const HVQueueItemPtr &item : _changesScheduleQueue->allItems())
        if (const HVSyncChangePtr change = syncChange(item))
            changes.append(change);
    _leftDataSource->beginMode(HVSyncDataSourceModeCommit);
    _rightDataSource->beginMode(HVSyncDataSourceModeCommit);
    const auto self = selfSession();
    // The run goes on once, when the last change has its outcome.
    const auto finished = std::make_shared<bool>(false);
    // Runs after each answer and once more after the loop, and goes on only when every change in
    // the list is complete. The shared flag matters when the delegate answers at once: the last
    // answer may already have finished the run when the call after the loop comes.
    const auto finishWhenComplete = [self, changes, block, finished] {
        if (*finished)
            return;
        for (const HVSyncChangePtr &change : changes)
            if (!HVQueue::isItemComplete(change))
                return;
        *finished = true;
        self->finishCommit(changes, block);
    };
    // With nothing to send, the run still goes through finishCommit(), so the journal is stored
    // and the commit mode ended.
    if (changes.isEmpty()) {
        finishWhenComplete();
        return;
    }
    for (const HVSyncChangePtr &change : changes) {
        if (isStopped())
            return;
        change->setState(HVQueueItemStateWaiting);
        const unsigned type = change->type();
        // Identities lie inside the range and are sent to the delegate like the other types.
        if (type < HVSyncOperationInsert || type > HVSyncOperationIdentity) {
            HVEnsureSwitch(type);
            // Not sent; it cannot be carried out, and the run must still come to its end.
            change->setState(HVQueueItemStateFailed);
            continue;
        }
        const bool source = change->sourceItem() != nullptr;
        const bool target = change->targetItem() != nullptr;
        // An update needs both items, while an insert or delete can do with one. A failed check is
        // reported, and the change is still sent.
        if (type == HVSyncOperationUpdate)
            HVEnsure(source && target);
        else if (type == HVSyncOperationInsert || type == HVSyncOperationDelete)
            HVEnsure(source || target);
        change->setState(HVQueueItemStateProcessing);
        if (type == HVSyncOperationInsert || type == HVSyncOperationDelete)
            HVEnsure(platform::DispatchQueue::isMainThread());
        // The delegate has to answer for every change it is given; one that stays in processing
        // keeps the run from finishing. It may answer before this call returns.
        _commitDelegate->syncSessionCommitChange(this, change, [self, change, finishWhenComplete](const platform::Error &error) {
            if (self->isStopped())
                return;
            self->finalizeCommitChange(change, error, finishWhenComplete);
        });
    }
    // Needed when no answer is left to end the run, for instance when every change had a type out
    // of range and none was sent.
    finishWhenComplete();
}

void HVSyncSession::finalizeCommitChange(const HVSyncChangePtr &change, const platform::Error &error, const Block &block)
{
    if (!HVEnsureNotNil(change))
        return;
    if (error) {
        // One failed change does not stop the others. The error is kept for the completion, which
        // gets it after all outcomes are in.
        _error = HVAssignIfError(_error, error);
        change->setState(HVQueueItemStateFailed);
        // Kept until the journal is stored. No new record is added for a failed change, so a
        // record restored from earlier runs stays as it was.
        _failedSignatures.insert(change->signature());
    } else {
        change->setState(HVQueueItemStateFinished);
        // An item that lives on one side only was never synchronised: a record would make the next
        // run take it for an item deleted on the other side.
        const QString code = change->debugCase();
        if (code != QStringLiteral("(EV0)") && code != QStringLiteral("(VE0)"))
            appendJournalChange(change);
    }
    if (block)
        block();
}

void HVSyncSession::finishCommit(const QList<HVSyncChangePtr> &changes, const Block &block)
{
    for (const HVSyncChangePtr &change : changes)
        if (change->state() == HVQueueItemStateProcessing)
            hvdebug::fail(HV_CHECK_SITE(false), QStringLiteral("#ensure failed for change still processing: %1")
                                                    .arg(change->description()));
    HVEnsureEqualInts(_state, HVSyncSessionStateCommit);
    const auto self = selfSession();
    // The commit mode ends and the state becomes done only after the delegate has confirmed the
    // store.
    storeJournalWithBlock([self, block] {
        if (self->isStopped())
            return;
        self->_leftDataSource->endMode(HVSyncDataSourceModeCommit);
        self->_rightDataSource->endMode(HVSyncDataSourceModeCommit);
        self->_state = HVSyncSessionStateDone;
        if (block)
            block();
    });
}

QString HVSyncSession::classNameOf(const HVSyncDataSourcePtr &source)
{
    if (const auto *object = dynamic_cast<const platform::Object *>(source.get()))
        return object->className();
    return QStringLiteral("(null)");
}

void HVSyncSession::storeJournalWithBlock(const Block &block)
{
    if (isStopped() || !_commitDelegate)
        return;
    const auto self = selfSession();
    // The journal is fetched again just before writing, so the new values go on top of what is
    // stored now and not on what the run began with.
    _commitDelegate->retreiveJournalForSyncSession(this, [self, block](const std::shared_ptr<HVCache> &stored) {
        if (self->isStopped())
            return;
        // Starting from a copy keeps the keys that are not set below.
        const std::shared_ptr<HVSyncJournal> journal =
            stored ? HVSyncJournal::journalWithJournal(stored) : HVSyncJournal::journal();
        journal->setValueForKey(QStringLiteral("%1-sync-%2").arg(classNameOf(self->_leftDataSource),
                                                                 classNameOf(self->_rightDataSource)),
                                PeersKey);
        journal->setValueForKey(self->_identifier, IdentifierKey);
        // Only this machine's entry is replaced. With entries for A and B, a run on B rewrites B's
        // date and leaves A's.
        QVariantMap lastTransactions = journal->valueForKey(LastTransactionsKey).toMap();
        // The date as it stands at this point; synchronize() moves the one in memory to the start
        // of the run only after the store has finished.
        const QString date = ISO8601::asUTCString(self->lastTransactionDate());
        if (HVEnsureNotNil(date))
            lastTransactions.insert(self->uniqueSystemIdentifier(), date);
        journal->setValueForKey(lastTransactions, LastTransactionsKey);
        // The list is written whole from the queue, which holds the restored records as well as
        // those of this run. Writing only the new ones would lose the older records, and with them
        // the means to notice deletions.
        QVariantList records;
        for (const HVQueueItemPtr &item : self->_changesJournalQueue->allItems()) {
            if (const HVSyncChangePtr record = syncChange(item)) {
                const QVariantMap dictionary = record->asDictionary();
                if (!dictionary.isEmpty())
                    records.append(dictionary);
            }
        }
        journal->setValueForKey(records, JournalKey);
        // The set has no fixed order; sorting gives the same list for the same signatures.
        QStringList pending(self->_failedSignatures.cbegin(), self->_failedSignatures.cend());
        pending.sort();
        // An invalid value is read back by restoreJournal() as an empty list, so nothing is
        // pending.
        if (pending.isEmpty())
            journal->setValueForKey(QVariant(), PendingKey);
        else
            journal->setValueForKey(pending, PendingKey);
        // Replaced, not merged: a signature that was pending and has now gone through drops out.
        // Clearing the failed ones keeps them from being counted against the next run.
        self->_pendingSignatures = self->_failedSignatures;
        self->_failedSignatures.clear();
        self->updateLastTransactionDate();
        self->_commitDelegate->syncSessionStoreJournal(self.get(), journal, self->_hasChanges, [self, block] {
            if (self->isStopped())
                return;
            if (block)
                block();
        });
    });
}

// Readies the session for another run. The journal queue is left filled on purpose of the next
// run: consolidate() looks up deletions in it, and lastTransactionDate() reads its last record.
void HVSyncSession::reset()
{
    _state = HVSyncSessionStateReady;
    _error = platform::Error();
    _leftSyncItems->removeAllItems();
    _rightSyncItems->removeAllItems();
    _changesScheduleQueue->removeAllItems();
}

QString HVSyncSession::description() const
{
    QString text = HVDisposableObject::description();
    text += QStringLiteral(" %1: %2").arg(QStringLiteral("state"), stateName(_state));
    text += QStringLiteral(" %1: %2").arg(QStringLiteral("identifier"), _identifier);
    text += QStringLiteral(" %1: %2").arg(QStringLiteral("lastTransactionDate"), ISO8601::asUTCString(lastTransactionDate()));
    text += QStringLiteral("\n %1: 0x%2").arg(QStringLiteral("leftDataSource")).arg(quintptr(_leftDataSource.get()), 0, 16);
    text += QStringLiteral("\n %1: 0x%2").arg(QStringLiteral("rightDataSource")).arg(quintptr(_rightDataSource.get()), 0, 16);
    for (const HVQueueItemPtr &item : _changesScheduleQueue->allItems()) {
        const HVSyncChangePtr change = syncChange(item);
        // Identities are left out, so the text lists only changes that do something.
        if (change && change->type() != HVSyncOperationIdentity)
            text += QStringLiteral("\n %1: %2").arg(HVSyncChange::nameForType(change->type()), change->description());
    }
    return text;
}
