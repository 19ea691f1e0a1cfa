/*
 * Synchronizes the objects of one record type between the local model and a cloud record zone. A
 * run checks the account, gathers local changes since the local token, reads server changes page
 * by page, and merges both into _syncItems, which holds one item per identifier. The table is then
 * emptied in rounds: server changes go into the model first, local changes and deletions go up
 * after them. The run's state belongs to the serial private queue, while model objects are read
 * and written on the adapter's queue. Tokens are stored when a run ends, and the server token
 * falls back to the run's start if fetching, applying or uploading failed.
 */
#include "TNCloudKitSyncManager.h"

#include "Error+TBExtensions.h"
#include "HVAbstractManagedObject.h"
#include "HVDebug.h"
#include "HVTraceLog.h"
#include "TBSerialDispatchQueue.h"
#include "TNCloudKitConfiguration.h"
#include "TNCloudKitSharedChangeFeed.h"

#include "Platform/Cloud/CloudContainer.h"
#include "Platform/Cloud/CloudError.h"
#include "Platform/Foundation/Null.h"
#include "Platform/Foundation/SystemInformation.h"

#include <QElapsedTimer>

#include <algorithm>
#include <utility>

namespace {

// Accepts a date both as platform::Date and as QDateTime. An invalid or null value, or one of
// another type such as a string, gives nullopt, which callers take as having no date.
std::optional<platform::Date> dateOfVariant(const QVariant &value)
{
    if (!value.isValid() || platform::isNull(value))
        return std::nullopt;
    if (value.metaType() == QMetaType::fromType<platform::Date>())
        return value.value<platform::Date>();
    if (value.metaType().id() == QMetaType::QDateTime)
        return platform::Date::fromDateTime(value.toDateTime());
    return std::nullopt;
}

// Switches on the table dump, the read-back of stored tokens and a log line for missing objects.
// The variable counts by its presence, so NSDebugEnabled=0 turns them on too.
bool debugEnabled()
{
    return HVIsRunningTests() || qEnvironmentVariableIsSet("NSDebugEnabled");
}

} // namespace

// One batch on its way to the server, shared by the private queue and the adapter's queue. The
// private queue fills the lists before the adapter's queue reads them, and the mapped records come
// back through a dispatch to the private queue. That handing over is what orders the accesses, as
// there is no lock.
struct TNCloudKitSyncManager::PreparedUpload
{
    TNCloudKitModelAdapter::ModelObjectList objects;
    // Identifiers to delete on the server. They need no mapping but travel in the same operation
    // as the objects.
    QStringList deletions;
    // The objects' dates when they were read, to be compared again when the server has answered,
    // and the objects themselves: a fetch by identifier for each of them cost a store query
    // apiece (and more the more unsaved changes the context holds).
    QHash<QString, std::optional<platform::Date>> snapshot;
    QHash<QString, TNCloudKitModelAdapter::ModelObjectPtr> sent;
    // Private queue only, once mapped.
    bool mapped = false;
    TNCloudKitModelAdapter::RecordList records;
    platform::Error mapError;
    // Set when the batch is wanted before its records are ready. The closure holds this upload, so
    // it forms a cycle until the mapping's end takes it out and calls it.
    std::function<void()> whenMapped;
};

// Instances must be owned by a shared_ptr: nearly every operation calls shared_from_this(), which
// throws std::bad_weak_ptr on an object without such an owner.
std::shared_ptr<TNCloudKitSyncManager> TNCloudKitSyncManager::create(std::shared_ptr<TNCloudKitModelAdapter> modelAdapter,
                                                                     TBDispatchQueuePtr completionQueue,
                                                                     std::shared_ptr<TNCloudKitConfiguration> configuration)
{
    return std::shared_ptr<TNCloudKitSyncManager>(
        new TNCloudKitSyncManager(std::move(modelAdapter), std::move(completionQueue), std::move(configuration)));
}

TNCloudKitSyncManager::TNCloudKitSyncManager(std::shared_ptr<TNCloudKitModelAdapter> modelAdapter,
                                             TBDispatchQueuePtr completionQueue,
                                             std::shared_ptr<TNCloudKitConfiguration> configuration)
    : _modelAdapter(std::move(modelAdapter))
    , _completionQueue(std::move(completionQueue))
    , _configuration(std::move(configuration))
    , _privateQueue(TBDispatchQueue::serialDispatchQueueWithLabel(QStringLiteral("TNCloudKitSyncManager.private")))
{
    HVEnsureNotNil(_completionQueue);
    HVEnsureNotNil(_modelAdapter);
}

TNCloudKitSyncManager::~TNCloudKitSyncManager() = default;

// Waits until the block has run, so blocks may capture locals by reference. Code on the adapter's
// queue must therefore not wait for the private queue in turn, or the two would block each other;
// it hands its results back asynchronously.
void TNCloudKitSyncManager::onAdapterQueue(const std::function<void()> &block)
{
    _modelAdapter->dispatchQueue()->synchronouslyDispatchBlock(block);
}

// ---- Public operations ----

void TNCloudKitSyncManager::synchronizeWithCompletionHandler(CompletionHandler handler)
{
    if (!HVEnsureNotNil(handler) || !HVEnsureNotNil(_completionQueue) || !HVEnsureNotNil(_privateQueue))
        return;
    auto started = std::make_shared<QElapsedTimer>();
    started->start();
    _sentCount.store(0);
    _receivedCount.store(0);
    // Captured by the closures of the run, so the manager lives until the last of them is
    // released, even if the caller lets go of it at once.
    std::shared_ptr<TNCloudKitSyncManager> self = shared_from_this();
    auto report = [self, handler, started](const platform::Error &error) {
        self->_completionQueue->asynchronouslyDispatchBlock([self, handler, started, error] {
            // The time is read when the report is delivered, in milliseconds, and passed on in
            // seconds: 2500 becomes 2.5.
            self->dbgLogDuration(double(started->elapsed()) / 1000.0);
            handler(error);
        });
    };
    // The end of a run that may not start over again. Since the second run ends here and not in
    // firstFinish, an error that persists cannot make the sync loop.
    auto finish = [self, report](const platform::Error &result) {
        platform::Error error = result;
        // An expired token is not reported as a failure: the tokens are dropped, the caller gets
        // an empty error, and the next run begins without them.
        if (self->isChangeTokenExpiredError(error)) {
            self->p_resetSessionTokens();
            error = platform::Error();
        } else if (error.domain() == platform::CloudError::Domain && error.code() == platform::CloudError::ZoneNotFound) {
            // Still missing after it was made again: the next run makes it once more and
            // compares everything on both sides.
            self->p_resetSessionTokens();
            self->_configuration->forgetRemoteRecordZone();
        } else {
            // Also reached after other errors. By then the run has put the tokens back to what may
            // be kept; after a failed upload, for example, the local token has not moved and the
            // server token is the one the run began with.
            self->p_storeSessionTokens();
        }
        report(error);
    };
    // The first run's end: a missing zone or an expired token starts the run over once, from
    // nothing on both sides, with the zone made again.
    auto firstFinish = [self, report, finish](const platform::Error &result) {
        // A disposed manager does not begin a second run, even if the error would allow it.
        if (!self->isStartOverError(result) || self->_disposed.load()) {
            finish(result);
            return;
        }
        TBLogn(QStringLiteral("## sync %1 starts over: %2").arg(self->_modelAdapter->recordType(), result.description()));
        // Forgotten here only: the second run stores its own tokens (or forgets the stored ones)
        // at its end, and a setting removed and written again before the model is saved would
        // be two rows of one key to the store.
        self->_localChangeToken.reset();
        self->_previousServerChangeToken.reset();
        self->_uploadedChangeTags.clear();
        // The second run expects an empty table, and a batch prepared ahead holds items that were
        // already taken out of it, so both have to go.
        self->_syncItems.clear();
        self->_preparedUpload.reset();
        // With an expired token the zone itself still stands, so the configuration may go on
        // taking it for made.
        if (result.code() == platform::CloudError::ZoneNotFound)
            self->_configuration->forgetRemoteRecordZone();
        self->p_runWithCompletionHandler(report, finish);
    };
    _privateQueue->asynchronouslyDispatchBlock([self, report, firstFinish] {
        // Belongs to the first run alone. The stored tokens are still in place when the sync
        // starts over, so restoring them again would bring back the very tokens that firstFinish
        // has just dropped.
        self->p_restoreSessionTokens();
        self->p_runWithCompletionHandler(report, firstFinish);
    });
}

// There are two ways out: handler gets the result when the setup stops the run, and no tokens are
// stored then; finish gets the result of a run that really took place.
void TNCloudKitSyncManager::p_runWithCompletionHandler(CompletionHandler handler, CompletionHandler finish)
{
    p_ensurePrivateQueue();
    std::shared_ptr<TNCloudKitSyncManager> self = shared_from_this();
    p_setupWithCompletionHandler([self, handler, finish](const platform::Error &setupError) {
        // Has to be tested before the general error check, which would report a refused account as
        // a failure. The domain is the marker that p_setupWithCompletionHandler sets for this
        // case.
        if (setupError.domain() == QLatin1String("TNCloudKitSyncManager.refused")) {
            // Only the status was refused: no run, no error, tokens untouched.
            handler(platform::Error());
            return;
        }
        if (setupError) {
            handler(setupError);
            return;
        }
        self->p_synchronizeWithCompletionHandler(finish);
    });
}

// The domain is compared along with the code, because a code is just a number that may mean
// something else in another domain.
bool TNCloudKitSyncManager::isStartOverError(const platform::Error &error) const
{
    return isChangeTokenExpiredError(error)
           || (error.domain() == platform::CloudError::Domain && error.code() == platform::CloudError::ZoneNotFound);
}

// Asks a run to stop rather than cutting it off. The flag is visible to the other queues at once,
// while the clean-up waits its turn on the private queue. Paging stops after the current page,
// nothing more enters the table, and the next commit round ends the run with an error. It needs a
// living shared owner, so it cannot be called from the destructor.
void TNCloudKitSyncManager::dispose()
{
    _disposed.store(true);
    std::shared_ptr<TNCloudKitSyncManager> self = shared_from_this();
    _privateQueue->asynchronouslyDispatchBlock([self] {
        self->_syncItems.clear();
        self->_preparedUpload.reset();
        self->_fetchedItems.clear();
        self->_performAtMomentBlocks.clear();
        self->_syncProgressBlock = nullptr;
    });
}

// Returns before the tokens are gone, but a synchronization requested afterwards is queued behind
// the reset and starts without them.
void TNCloudKitSyncManager::resetSyncSession()
{
    std::shared_ptr<TNCloudKitSyncManager> self = shared_from_this();
    _privateQueue->asynchronouslyDispatchBlock([self] { self->p_resetSessionTokens(); });
}

// Reads the zone apart from any run: no previous token is given, and neither the stored tokens nor
// the table are touched. Deletions are ignored because the result lists records that exist.
void TNCloudKitSyncManager::fetchAllRecordHeadersWithCompletionHandler(
    std::function<void(const QList<platform::CloudRecord> &records, const platform::Error &error)> handler)
{
    if (!HVEnsureNotNil(_configuration) || !HVEnsureNotNil(_completionQueue) || !HVEnsureNotNil(handler))
        return;
    auto records = std::make_shared<QList<platform::CloudRecord>>();
    auto operation = std::make_shared<platform::CloudFetchRecordChangesOperation>();
    operation->recordZoneID = _configuration->zoneID();
    operation->desiredKeys = QStringList();
    operation->recordChangedBlock = [records](const platform::CloudRecord &record) { records->append(record); };
    operation->recordWithIDWasDeletedBlock = [](const platform::CloudRecordID &) {};
    // Captured in place of the manager, which this fetch has no other need of and so does not keep
    // alive.
    TBDispatchQueuePtr completionQueue = _completionQueue;
    operation->fetchRecordChangesCompletionBlock = [records, handler, completionQueue](
                                                       const std::optional<platform::CloudServerChangeToken> &, bool,
                                                       const platform::Error &fetchError) {
        platform::Error error = fetchError;
        TBExtensions::ensureErrorOrigin(&error, TB_ERROR_ORIGIN);
        // Whether the fetch failed is decided by the untouched fetchError, not by the copy that
        // was given an origin, so success is delivered as an empty error.
        const platform::Error delivered = fetchError ? error : platform::Error();
        completionQueue->asynchronouslyDispatchBlock([records, handler, delivered] { handler(*records, delivered); });
    };
    _configuration->database()->addOperation(operation);
}

void TNCloudKitSyncManager::deleteStorageWithCompletionHandler(CompletionHandler handler)
{
    if (!HVEnsureNotNil(handler))
        return;
    std::shared_ptr<TNCloudKitSyncManager> self = shared_from_this();
    _configuration->database()->deleteRecordZone(_configuration->zoneID(), [self, handler](const platform::Error &error) {
        // The handler runs on the private queue after the tokens and the zone's state are
        // forgotten, so a synchronization requested from it starts from nothing.
        self->_privateQueue->asynchronouslyDispatchBlock([self, handler, error] {
            self->p_resetSessionTokens();
            // The zone is gone: the configuration must not take it for made.
            self->_configuration->forgetRemoteRecordZone();
            handler(error);
        });
    });
}

// Blocks for one moment are kept in the order they were added and run once, on the private queue.
// Those of moment 0 run right before an upload is handed to the database.
void TNCloudKitSyncManager::performAtMoment(unsigned moment, std::function<void()> block)
{
    std::shared_ptr<TNCloudKitSyncManager> self = shared_from_this();
    _privateQueue->asynchronouslyDispatchBlock([self, moment, block] { self->_performAtMomentBlocks[moment].append(block); });
}

// Once this returns, new reports use the given block. Reports already waiting on the completion
// queue carry their own copy of the earlier one and are still delivered to it.
void TNCloudKitSyncManager::setSyncProgressBlock(ProgressBlock block)
{
    std::shared_ptr<TNCloudKitSyncManager> self = shared_from_this();
    _privateQueue->synchronouslyDispatchBlock([self, block] { self->_syncProgressBlock = block; });
}

// While a feed is set, the server fetches of a run go through it instead of straight to the
// database; a null feed restores the direct way.
void TNCloudKitSyncManager::setSharedChangeFeed(std::shared_ptr<TNCloudKitSharedChangeFeed> feed)
{
    std::shared_ptr<TNCloudKitSyncManager> self = shared_from_this();
    _privateQueue->synchronouslyDispatchBlock([self, feed] { self->_sharedChangeFeed = feed; });
}

bool TNCloudKitSyncManager::isChangeTokenExpiredError(const platform::Error &error) const
{
    return error.domain() == platform::CloudError::Domain && error.code() == platform::CloudError::ChangeTokenExpired;
}

QString TNCloudKitSyncManager::defaulsKey() const
{
    if (!HVEnsureNotNil(_configuration) || !HVEnsure(!_modelAdapter->recordType().isEmpty()))
        return QString();
    // Container "box", zone "Tracks" and type "Route" give "box.Tracks.Route". A changed format
    // would leave stored tokens behind under the old key, and the next run would compare
    // everything. Both values go into one arg() call, so a "%2" inside the zone name is not
    // replaced.
    return _configuration->containerIdentifier()
           + QStringLiteral(".%1.%2").arg(_configuration->zoneID().zoneName, _modelAdapter->recordType());
}

void TNCloudKitSyncManager::dbgLogDuration(double) const {}

void TNCloudKitSyncManager::dbgLogSyncItems()
{
    std::shared_ptr<TNCloudKitSyncManager> self = shared_from_this();
    _privateQueue->synchronouslyDispatchBlock([self] {
        TBLogn(QStringLiteral("-- sync %1 -----------").arg(self->_modelAdapter->recordType()));
        for (const TNCloudKitSyncItem &item : std::as_const(self->_syncItems))
            TBLogn(item.description());
    });
}

// Counts the table alone. A batch prepared ahead has already left it, which is why the run itself
// relies on p_pendingItemCount.
int TNCloudKitSyncManager::syncItemCount() const
{
    int count = 0;
    _privateQueue->synchronouslyDispatchBlock([&] { count = int(_syncItems.size()); });
    return count;
}

// Copied on the private queue, where the token changes, so the caller waits for the work queued
// before it.
std::optional<platform::Date> TNCloudKitSyncManager::localChangeToken() const
{
    std::optional<platform::Date> token;
    _privateQueue->synchronouslyDispatchBlock([&] { token = _localChangeToken; });
    return token;
}

std::optional<platform::CloudServerChangeToken> TNCloudKitSyncManager::serverChangeToken() const
{
    std::optional<platform::CloudServerChangeToken> token;
    _privateQueue->synchronouslyDispatchBlock([&] { token = _previousServerChangeToken; });
    return token;
}

// ---- The table ----

void TNCloudKitSyncManager::p_ensurePrivateQueue() const
{
    // Reports a call on the wrong queue but does not stop it. The p_ methods that call this use
    // the run's fields without a lock and depend on being on the private queue.
    if (!_privateQueue->isCurrentQueue())
        HVDebugBreak(QStringLiteral("#ensure failed for %1").arg(QStringLiteral("_privateQueue.isCurrentQueue")));
}

// The deletion argument has three meanings: nullopt says that nobody has looked for a deletion
// record, an engaged null pointer says that there is none, and a pointer is the record itself.
void TNCloudKitSyncManager::p_appendSyncItem(const TNCloudKitSyncItem &item,
                                             const std::optional<platform::ManagedObjectPtr> &deletion)
{
    p_ensurePrivateQueue();
    if (_disposed.load())
        return;
    if (item.operation() == TNCloudKitSyncOperationLocalToRemote && _modelAdapter->recordType() == QLatin1String("Route"))
        HVTrace(QStringLiteral("item %1").arg(item.description()));
    if (!HVEnsure(!item.identifier.isEmpty()))
        return;
    // Local changes enter the table before the server is read, so a server item meets the local
    // change of the same object here, or an item from an earlier page.
    std::optional<TNCloudKitSyncItem> other;
    const auto found = _syncItems.constFind(item.identifier);
    if (found != _syncItems.cend())
        other = *found;
    // No result means that both sides already agree. The entry is then removed, including a local
    // change that was waiting under this identifier.
    const std::optional<TNCloudKitSyncItem> resolved = p_resolvedSyncItem(item, other, deletion);
    if (resolved)
        _syncItems.insert(item.identifier, *resolved);
    else
        _syncItems.remove(item.identifier);
}

// Decides which of two changes to one object survives. A deletion recorded in the model comes
// first, then a deletion on either side beats an update whatever the dates, and between two
// updates the later date wins. With a local change of 10:00 in the table, a server change of 10:05
// replaces it and goes to the model, one of 9:55 is dropped and the local one goes up, and one of
// 10:00 replaces it, since a tie goes to the incoming item.
std::optional<TNCloudKitSyncItem> TNCloudKitSyncManager::p_resolvedSyncItem(const std::optional<TNCloudKitSyncItem> &item,
                                                                             const std::optional<TNCloudKitSyncItem> &other,
                                                                             const std::optional<platform::ManagedObjectPtr> &knownDeletion)
{
    p_ensurePrivateQueue();
    if (!item)
        return other;
    // Only an item from the server meets a deletion here: a local item needs no look-up, which
    // would cost a trip to the model's queue for every object of a first sync.
    const platform::ManagedObjectPtr deletion =
        !item->hasRemoteObject() ? nullptr
        : knownDeletion          ? *knownDeletion
                                 : p_modelDeletionObjectWithIdentifier(item->identifier);
    if (deletion) {
        // Deleted here: a server deletion of the same object settles it, a server change loses.
        if (item->state == TNCloudKitSyncItemStateDeleted)
            return std::nullopt;
        HVEnsure(!item->hasLocalObject() && "item.localRepresentedObject == nil");
        // The server's change is answered with a local deletion: a deleted state together with a
        // local object makes operation() return delete>remote, so the server's copy is removed as
        // well.
        TNCloudKitSyncItem deleted;
        deleted.state = TNCloudKitSyncItemStateDeleted;
        deleted.localRepresentedObject = deletion;
        // The deletion record is part of the model, so its values are read on the adapter's queue.
        onAdapterQueue([&] {
            deleted.identifier = deletion->valueForKey(QStringLiteral("identifier")).toString();
            deleted.modificationDate = dateOfVariant(deletion->valueForKey(QStringLiteral("modificationDate")));
        });
        // Falls back to the identifier the record was found under, because an item with an empty
        // identifier has no valid operation.
        if (deleted.identifier.isEmpty())
            deleted.identifier = item->identifier;
        return deleted;
    }
    // Returned before the table's item is looked at, so a server deletion also replaces a local
    // change that is newer.
    if (item->state == TNCloudKitSyncItemStateDeleted)
        return item;
    if (!other)
        return item;
    HVEnsure(item->modificationDate.has_value());
    HVEnsure(other->modificationDate.has_value());
    if (other->state == TNCloudKitSyncItemStateDeleted)
        return other;
    // A missing date counts as the oldest possible one, so a dated item beats an undated one. If
    // both lack a date, they tie and the incoming item stays.
    const platform::Date itemDate = item->modificationDate.value_or(platform::Date::distantPast());
    const platform::Date otherDate = other->modificationDate.value_or(platform::Date::distantPast());
    if (itemDate < otherDate)
        return other;
    return item;
}

void TNCloudKitSyncManager::p_appendFetchedItems(const QList<TNCloudKitSyncItem> &items)
{
    p_ensurePrivateQueue();
    if (items.isEmpty() || _disposed.load())
        return;
    // One trip to the model's queue for the deletion records of a whole page, not one per item.
    QHash<QString, platform::ManagedObjectPtr> deletions;
    onAdapterQueue([&] {
        for (const TNCloudKitSyncItem &item : items) {
            // A null answer is stored too. It keeps the same identifier from being asked for twice
            // within the page.
            if (item.hasRemoteObject() && !deletions.contains(item.identifier))
                deletions.insert(item.identifier, _modelAdapter->modelDeletionObjectWithIdentifier(item.identifier));
        }
    });
    // The pointer from the hash, even a null one, becomes an engaged optional. That tells
    // p_resolvedSyncItem that the look-up has been done and spares it a trip of its own.
    for (const TNCloudKitSyncItem &item : items)
        p_appendSyncItem(item, deletions.value(item.identifier));
}

// Takes at most batchSize items of one direction out of the table; with batchSize + 1 uploads
// waiting, the first call returns batchSize of them and the next call the last one. Afterwards the
// caller holds the only copy in the run and has to apply it or end the run with an error, so that
// the change is read again.
QList<TNCloudKitSyncItem> TNCloudKitSyncManager::p_popSyncItemsForOperation(TNCloudKitSyncOperation operation)
{
    p_ensurePrivateQueue();
    QList<TNCloudKitSyncItem> popped;
    for (const TNCloudKitSyncItem &item : std::as_const(_syncItems)) {
        if (popped.size() >= batchSize)
            break;
        if (item.operation() == operation)
            popped.append(item);
    }
    // Removed in a second pass, because the loop above is still iterating over the table.
    for (const TNCloudKitSyncItem &item : std::as_const(popped))
        _syncItems.remove(item.identifier);
    return popped;
}

platform::ManagedObjectPtr TNCloudKitSyncManager::p_modelDeletionObjectWithIdentifier(const QString &identifier)
{
    p_ensurePrivateQueue();
    platform::ManagedObjectPtr deletion;
    onAdapterQueue([&] { deletion = _modelAdapter->modelDeletionObjectWithIdentifier(identifier); });
    return deletion;
}

void TNCloudKitSyncManager::p_updateProgress()
{
    if (!_syncProgressBlock)
        return;
    const unsigned long count = static_cast<unsigned long>(p_pendingItemCount());
    // Block and count are both copied now, so a later change of the block or of the table does not
    // alter a report already under way. The count is what still waits, not what is done.
    ProgressBlock block = _syncProgressBlock;
    _completionQueue->asynchronouslyDispatchBlock([block, count] { block(count); });
}

// ---- Tokens ----

void TNCloudKitSyncManager::p_restoreSessionTokens()
{
    p_ensurePrivateQueue();
    QVariant stored;
    const QString key = defaulsKey();
    onAdapterQueue([&] { stored = _modelAdapter->restoreSessionTokensForKey(key); });
    const QVariantMap tokens = stored.toMap();
    // Values already in memory take precedence, and the store fills just the gaps. The same holds
    // for each uploaded change tag below.
    if (!_localChangeToken)
        _localChangeToken = dateOfVariant(tokens.value(TNCloudKitModelAdapter::LocalChangeTokenKey));
    const QVariantMap uploaded = tokens.value(UploadedChangeTagsKey).toMap();
    for (auto it = uploaded.begin(); it != uploaded.end(); ++it) {
        if (!_uploadedChangeTags.contains(it.key()))
            _uploadedChangeTags.insert(it.key(), it.value().toString());
    }
    if (!_previousServerChangeToken && tokens.contains(TNCloudKitModelAdapter::ServerChangeTokenKey)) {
        // Data that cannot be turned into a token leaves the member empty, and the zone is then
        // read from its beginning.
        platform::CloudServerChangeToken token;
        if (platform::CloudServerChangeToken::fromData(tokens.value(TNCloudKitModelAdapter::ServerChangeTokenKey).toByteArray(),
                                                       &token))
            _previousServerChangeToken = token;
    }
}

void TNCloudKitSyncManager::p_storeSessionTokens()
{
    p_ensurePrivateQueue();
    // Without a token so far, for example after a first run that failed, the distant past is
    // stored, so the next run still asks for every local change.
    if (!_localChangeToken)
        _localChangeToken = platform::Date::distantPast();
    QVariantMap tokens;
    tokens.insert(TNCloudKitModelAdapter::LocalChangeTokenKey, QVariant::fromValue(*_localChangeToken));
    // A missing server token is left out of the map altogether; on restoring, the absent key again
    // means reading the zone from its beginning.
    if (_previousServerChangeToken)
        tokens.insert(TNCloudKitModelAdapter::ServerChangeTokenKey, _previousServerChangeToken->data());
    if (!_uploadedChangeTags.isEmpty()) {
        QVariantMap uploaded;
        for (auto it = _uploadedChangeTags.begin(); it != _uploadedChangeTags.end(); ++it)
            uploaded.insert(it.key(), it.value());
        tokens.insert(UploadedChangeTagsKey, uploaded);
    }
    const QString key = defaulsKey();
    onAdapterQueue([&] { _modelAdapter->storeSessionTokens(tokens, key); });
    // The stored values are read back and compared. The date may differ by up to 0.01 seconds, so
    // 0.004 passes and 0.5 does not, while the server token has to match byte for byte. If there
    // is no server token, two empty arrays are compared and agree.
    if (debugEnabled()) {
        QVariant readBack;
        onAdapterQueue([&] { readBack = _modelAdapter->restoreSessionTokensForKey(key); });
        const QVariantMap back = readBack.toMap();
        const std::optional<platform::Date> local = dateOfVariant(back.value(TNCloudKitModelAdapter::LocalChangeTokenKey));
        if (!local || std::abs(local->timeIntervalSinceDate(*_localChangeToken)) > 0.01)
            HVDebugBreak(QStringLiteral("#ensure failed for stored localChangeToken"));
        if (back.value(TNCloudKitModelAdapter::ServerChangeTokenKey).toByteArray()
            != tokens.value(TNCloudKitModelAdapter::ServerChangeTokenKey).toByteArray())
            HVDebugBreak(QStringLiteral("#ensure failed for stored serverChangeToken"));
    }
}

// Clears memory and store together. Were the stored copy left, p_restoreSessionTokens would find
// the members empty and fill them from it again.
void TNCloudKitSyncManager::p_resetSessionTokens()
{
    p_ensurePrivateQueue();
    _localChangeToken.reset();
    _previousServerChangeToken.reset();
    _uploadedChangeTags.clear();
    _modelAdapter->resetSessionTokensForKey(defaulsKey());
}

// ---- A run ----

void TNCloudKitSyncManager::p_setupWithCompletionHandler(CompletionHandler handler)
{
    // There are three outcomes: an error of the status request is passed on, an unsuitable status
    // becomes an error in this class's own domain with the status as its code, and an empty error
    // lets the run go on. The answer moves to the private queue because the steps that follow
    // require it.
    std::shared_ptr<TNCloudKitSyncManager> self = shared_from_this();
    _configuration->accountStatusWithCompletionHandler([self, handler](long status, const platform::Error &error) {
        self->_privateQueue->asynchronouslyDispatchBlock([self, handler, status, error] {
            if (error)
                handler(error);
            else if (!self->_configuration->isValidAccountStatus(status))
                handler(platform::Error(QStringLiteral("TNCloudKitSyncManager.refused"), status));
            else
                handler(platform::Error());
        });
    });
}

void TNCloudKitSyncManager::p_synchronizeWithCompletionHandler(CompletionHandler handler)
{
    p_ensurePrivateQueue();
    // Items left from elsewhere would be mixed into this run and applied with it.
    HVEnsureEqualInts(_syncItems.size(), 0);
    // The point to return to: whenever server changes were read but not applied, this token is put
    // back so that they are read again.
    _runStartServerChangeToken = _previousServerChangeToken;
    _runFetchCount = 0;
    _runEmptyPageCount = 0;
    _runReadWholeZone = false;
    _runServerRecordNames.clear();
    _commitError = platform::Error();
    _runUploadedChangeTags.clear();
    std::shared_ptr<TNCloudKitSyncManager> self = shared_from_this();
    // The local step reports an empty error in every case, so its result is not examined.
    p_fetchLocalSyncItemsWithCompletionHandler([self, handler](const platform::Error &) {
        self->p_fetchRemoteSyncItemsWithCompletionHandler([self, handler](const platform::Error &error) {
            if (error) {
                // What was read of the server is not applied: read it again next time.
                self->_previousServerChangeToken = self->_runStartServerChangeToken;
                self->_syncItems.clear();
                handler(error);
                return;
            }
            self->p_updateProgress();
            self->p_commitSyncItemsWithCompletionHandler(handler);
        });
    });
}

void TNCloudKitSyncManager::p_fetchLocalSyncItemsWithCompletionHandler(CompletionHandler handler)
{
    p_ensurePrivateQueue();
    // Copied before the work moves to the adapter's queue, since the member belongs to the private
    // queue.
    const std::optional<platform::Date> since = _localChangeToken;
    // Taken before the model is read: whatever changes from now on is newer than the token.
    _runLocalChangeToken = platform::Date::now();
    std::shared_ptr<TNCloudKitSyncManager> self = shared_from_this();
    _modelAdapter->dispatchQueue()->performDispatchBlock([self, since, handler] {
        QList<TNCloudKitSyncItem> items;
        for (const TNCloudKitModelAdapter::ModelObjectPtr &object : self->_modelAdapter->modelObjectsModifiedSince(since)) {
            if (!object)
                continue;
            TNCloudKitSyncItem item;
            item.identifier = object->identifier();
            item.modificationDate = object->modificationDate();
            item.localRepresentedObject = object;
            items.append(item);
        }
        for (const QString &identifier : self->_modelAdapter->modelObjectIDsDeletedSince(since)) {
            TNCloudKitSyncItem item;
            item.identifier = identifier;
            item.state = TNCloudKitSyncItemStateDeleted;
            // The model gives just identifiers for deletions, so the old token stands in as the
            // date. It does not decide a conflict, because p_resolvedSyncItem ranks deletions
            // without comparing dates.
            item.modificationDate = since;
            item.localRepresentedObject = identifier;
            items.append(item);
        }
        // The items are gathered on the adapter's queue but added on the private queue, which owns
        // the table. The handler follows in the same block, so the server is not read until the
        // last local change is in.
        self->_privateQueue->asynchronouslyDispatchBlock([self, items, handler] {
            for (const TNCloudKitSyncItem &item : items)
                self->p_appendSyncItem(item);
            handler(platform::Error());
        });
    });
}

void TNCloudKitSyncManager::p_fetchRemoteSyncItemsWithCompletionHandler(CompletionHandler handler)
{
    p_ensurePrivateQueue();
    if (!HVEnsureNotNil(_configuration) || !HVEnsureNotNil(handler))
        return;
    // Reads one page and calls itself for the next from the completion block. The handler runs
    // once, on the private queue, after an error, the last page or a reached limit.
    std::shared_ptr<TNCloudKitSyncManager> self = shared_from_this();
    // Type and prefix are copied for the record handlers, which run on the database's queue and so
    // need not go back to the adapter.
    const QString recordType = _modelAdapter->recordType();
    const QString prefix = _modelAdapter->identifierPrefix();
    auto operation = std::make_shared<platform::CloudFetchRecordChangesOperation>();
    operation->recordZoneID = _configuration->zoneID();
    operation->previousServerChangeToken = _previousServerChangeToken;
    // The first page asks for the zone's epoch, the later ones go on from the token it gave.
    operation->continuesEarlierFetch = _runFetchCount > 0;
    ++_runFetchCount;
    operation->resultsLimit = fetchLimit;
    // Changes the page brought, of either record type: the database calls the record handlers one
    // after another and the completion after them, on its queue.
    auto brought = std::make_shared<int>(0);
    auto names = std::make_shared<QStringList>();
    operation->recordChangedBlock = [self, recordType, brought, names](const platform::CloudRecord &record) {
        // Counted and named before the type is checked: a page that holds just the other type's
        // records still moves the feed on and must not pass for an empty one.
        ++*brought;
        names->append(record.recordName);
        if (record.recordType != recordType)
            return;
        TNCloudKitSyncItem item;
        item.identifier = record.recordName;
        item.modificationDate = record.modificationDate;
        item.remoteRepresentedObject = record;
        // Items are collected and not merged yet. These blocks are queued on the serial private
        // queue ahead of the one from the completion, so the whole page has arrived when that one
        // takes the list.
        self->_privateQueue->asynchronouslyDispatchBlock([self, item, record] {
            // This device's own upload, unchanged since: the model has it, or something newer.
            if (!record.changeTag.isEmpty() && self->_uploadedChangeTags.value(record.recordName) == record.changeTag)
                return;
            self->_fetchedItems.append(item);
        });
    };
    operation->recordWithIDWasDeletedBlock = [self, prefix, brought, names](const platform::CloudRecordID &recordID) {
        ++*brought;
        names->append(recordID.recordName);
        // The handler is told no record type for a deletion, so the name has to show whom it
        // concerns. With the prefix "Route-", "Route-7" is taken and "Track-7" is skipped.
        if (!recordID.recordName.startsWith(prefix))
            return;
        self->_privateQueue->asynchronouslyDispatchBlock([self, recordID] {
            TNCloudKitSyncItem item;
            item.identifier = recordID.recordName;
            item.state = TNCloudKitSyncItemStateDeleted;
            item.modificationDate = self->_localChangeToken;
            item.remoteRepresentedObject = recordID;
            self->_fetchedItems.append(item);
        });
    };
    // Here sent is the token this page was asked with, copied because the member may have moved on
    // by the time the answer is compared with it.
    operation->fetchRecordChangesCompletionBlock = [self, handler, brought, names, sent = _previousServerChangeToken](
                                                       const std::optional<platform::CloudServerChangeToken> &token,
                                                       bool moreComing, const platform::Error &fetchError) {
        platform::Error error = fetchError;
        // A server that says more changes wait but hands back the token it was given would be
        // asked the same question for ever: the run ends as a network failure, and the server is
        // read from where the run began by the next one.
        if (!error && moreComing && token == sent)
            error = platform::CloudError::make(platform::CloudError::NetworkFailure,
                                               QStringLiteral("The cloud database announces further changes but "
                                                              "does not move on to them."));
        TBExtensions::ensureErrorOrigin(&error, TB_ERROR_ORIGIN);
        const bool empty = *brought == 0;
        self->_privateQueue->asynchronouslyDispatchBlock([self, handler, token, moreComing, error, empty, names] {
            // Taken out before the error is checked, so a failed page leaves nothing behind for
            // the next fetch.
            const QList<TNCloudKitSyncItem> fetched = std::exchange(self->_fetchedItems, {});
            if (error) {
                handler(error);
                return;
            }
            self->p_appendFetchedItems(fetched);
            // Holds changed and deleted names of any type. The server may know a record under each
            // of them, which p_uploadIsOfNewRecordsOnly has to respect.
            for (const QString &name : std::as_const(*names))
                self->_runServerRecordNames.insert(name);
            // True only if the run began without a token and reached the last page. A run stopped
            // by the page limits has not seen the rest of the zone and must not conclude that a
            // record is new.
            if (!moreComing && !self->_runStartServerChangeToken)
                self->_runReadWholeZone = true;
            self->_previousServerChangeToken = token;
            // Counts empty pages in a row, and a page with changes sets it back: empty, empty,
            // full, empty gives 1, 2, 0, 1.
            self->_runEmptyPageCount = empty ? self->_runEmptyPageCount + 1 : 0;
            // A feed that moves on without bringing anything ends the reading early and without
            // an error: the token it reached is kept, so the next run goes on from there.
            if (moreComing && !self->_disposed.load() && self->_runFetchCount < maximumFetchesPerRun
                && self->_runEmptyPageCount < maximumEmptyPagesInARow)
                self->p_fetchRemoteSyncItemsWithCompletionHandler(handler);
            else
                handler(platform::Error());
        });
    };
    if (_sharedChangeFeed)
        _sharedChangeFeed->addOperation(operation, recordType);
    else
        _configuration->database()->addOperation(operation);
}

void TNCloudKitSyncManager::p_commitSyncItemsWithCompletionHandler(CompletionHandler handler)
{
    p_ensurePrivateQueue();
    if (debugEnabled())
        dbgLogSyncItems();
    p_updateProgress();
    std::shared_ptr<TNCloudKitSyncManager> self = shared_from_this();
    auto succeed = [self, handler] {
        // Moves on even if the model refused a server change, because the uploads did succeed. The
        // token dates from before the model was read: if a run reads at 12:00, an edit follows at
        // 12:01 and the run ends at 12:02, the token is 12:00 and the next run finds the edit.
        self->_localChangeToken = self->_runLocalChangeToken;
        if (!self->_commitError) {
            // Every earlier upload came back through this run's server fetch.
            self->_uploadedChangeTags = self->_runUploadedChangeTags;
        }
        if (self->_commitError) {
            // A server change that the model did not take is read again next time.
            self->_previousServerChangeToken = self->_runStartServerChangeToken;
        }
        handler(self->_commitError);
    };
    // One batch per direction after another until the table is empty. The step holds itself
    // through its handlers; the loop's end lets it go.
    auto step = std::make_shared<std::function<void()>>();
    // Clearing the function breaks the cycle in which it holds itself. That happens in a block of
    // its own, because end is called from inside the function, and destroying it while it runs
    // would take away the captures in use.
    auto end = [self, step](const std::function<void()> &report) {
        self->_preparedUpload.reset();
        report();
        self->_privateQueue->asynchronouslyDispatchBlock([step] { *step = nullptr; });
    };
    *step = [self, handler, succeed, step, end] {
        // Checked at the start of each round, so a batch already being applied or sent is finished
        // first.
        if (self->_disposed.load()) {
            end([handler] {
                handler(platform::Error(platform::CloudError::Domain, platform::CloudError::InternalError,
                                        {{platform::Error::LocalizedDescriptionKey, QStringLiteral("The sync was ended.")}}));
            });
            return;
        }
        if (self->p_pendingItemCount() == 0) {
            end(succeed);
            return;
        }
        // Taken before anything is popped and including the batch prepared ahead, so that an
        // unchanged count after the round means that it moved nothing.
        const qsizetype before = self->p_pendingItemCount();
        // The error is not used here, as p_commitWithCompletionHandler keeps it in _commitError.
        // The uploads go on regardless, and the error is reported once the table is empty.
        self->p_commitWithCompletionHandler([self, handler, before, step, end](const platform::Error &) {
            self->p_uploadWithCompletionHandler([self, handler, before, step, end](const platform::Error &uploadError) {
                if (uploadError) {
                    // Nothing is marked done: the local token stays, the server token goes back.
                    self->_previousServerChangeToken = self->_runStartServerChangeToken;
                    self->_syncItems.clear();
                    end([handler, uploadError] { handler(uploadError); });
                    return;
                }
                self->p_updateProgress();
                if (self->p_pendingItemCount() == before) {
                    // Only items without a direction are left; they cannot be applied.
                    HVDebugBreak(QStringLiteral("#ensure failed for _syncItems.count < before"));
                    self->_syncItems.clear();
                }
                if (*step)
                    (*step)();
            });
        });
    };
    (*step)();
}

void TNCloudKitSyncManager::p_commitWithCompletionHandler(CompletionHandler handler)
{
    // This is the server-to-model half of a round: changed records, then deletions, then one save.
    // The handler is called even if there was nothing to apply, so the upload half follows in each
    // round.
    p_ensurePrivateQueue();
    QList<platform::CloudRecord> records;
    for (const TNCloudKitSyncItem &item : p_popSyncItemsForOperation(TNCloudKitSyncOperationRemoteToLocal)) {
        if (const auto *record = std::get_if<platform::CloudRecord>(&item.remoteRepresentedObject))
            records.append(*record);
        else
            HVDebugBreak(QStringLiteral("#ensure failed for item.remoteRepresentedObject != nil"));
    }
    // Decoded from now on, while the model's queue may still be saving the batch before.
    if (!records.isEmpty())
        _modelAdapter->prepareRecords(records);
    std::shared_ptr<TNCloudKitSyncManager> self = shared_from_this();
    // Shared end of both paths below. It runs at once if no records wait, otherwise after the
    // model has reported on them, so deletions are applied after the updates of the same round.
    auto deletionStep = [self, handler] {
        QStringList identifiers;
        for (const TNCloudKitSyncItem &item : self->p_popSyncItemsForOperation(TNCloudKitSyncOperationDeleteLocal)) {
            if (HVEnsure(!item.identifier.isEmpty()))
                identifiers.append(item.identifier);
        }
        if (!identifiers.isEmpty()) {
            const std::optional<platform::Date> token = self->_runLocalChangeToken;
            self->onAdapterQueue([&] {
                self->_modelAdapter->deleteModelObjectsWithIdentifiers(identifiers);
                // Deletions of the server, not of this device: dated at the run's token, so that
                // the next run does not send them back as if they had been made here.
                if (!token)
                    return;
                for (const QString &identifier : identifiers)
                    if (const platform::ManagedObjectPtr deletion = self->_modelAdapter->modelDeletionObjectWithIdentifier(identifier))
                        deletion->setValueForKey(QVariant::fromValue(*token), QStringLiteral("modificationDate"));
            });
            self->_receivedCount += int(identifiers.size());
            self->p_updateProgress();
        }
        // Saved once per round, when both the updates and the deletions of the batch are in the
        // model.
        self->onAdapterQueue([&] { self->_modelAdapter->saveModelObjects(); });
        handler(self->_commitError);
    };
    if (records.isEmpty()) {
        deletionStep();
        return;
    }
    _modelAdapter->dispatchQueue()->performDispatchBlock([self, records, deletionStep] {
        self->_modelAdapter->updateModelWithRecords(
            records, [self, deletionStep, count = records.size()](const TNCloudKitModelAdapter::ModelObjectList &,
                                                                   const platform::Error &error) {
                self->_privateQueue->asynchronouslyDispatchBlock([self, deletionStep, error, count] {
                    if (error) {
                        // The first error is the one that is kept and reported. Later batches are
                        // still applied, and a failed batch is not counted as received.
                        if (!self->_commitError)
                            self->_commitError = error;
                        HVTrace(QStringLiteral("commit_error %1").arg(error.description()));
                    } else {
                        self->_receivedCount += int(count);
                    }
                    deletionStep();
                });
            });
    });
    // Does not wait for the model: the records left the table when they were popped, so the
    // pending count has already fallen.
    p_updateProgress();
}

void TNCloudKitSyncManager::p_uploadWithCompletionHandler(CompletionHandler handler)
{
    p_ensurePrivateQueue();
    if (!HVEnsureNotNil(handler) || !HVEnsureNotNil(_configuration))
        return;
    // A batch prepared during the previous upload goes first, since its items are no longer in the
    // table and would be lost to this run otherwise.
    std::shared_ptr<PreparedUpload> upload = std::exchange(_preparedUpload, nullptr);
    if (!upload)
        upload = p_prepareUpload();
    // Having nothing to send counts as success and lets the round come to its end.
    if (!upload) {
        handler(platform::Error());
        return;
    }
    std::shared_ptr<TNCloudKitSyncManager> self = shared_from_this();
    auto send = [self, upload, handler] { self->p_sendUpload(upload, handler); };
    // Sending starts as soon as the batch is both wanted and mapped, whichever comes last. Flag
    // and callback are touched on the private queue alone, so the mapping cannot finish unnoticed
    // between this check and the assignment.
    if (upload->mapped)
        send();
    else
        upload->whenMapped = send;
}

// Pops the next batch, up to batchSize objects and as many deletions, and starts turning the
// objects into records. The result is not mapped yet on return, because the block that marks it
// has to wait for the private queue this runs on. A null result means that nothing waits to go up.
std::shared_ptr<TNCloudKitSyncManager::PreparedUpload> TNCloudKitSyncManager::p_prepareUpload()
{
    p_ensurePrivateQueue();
    auto upload = std::make_shared<PreparedUpload>();
    for (const TNCloudKitSyncItem &item : p_popSyncItemsForOperation(TNCloudKitSyncOperationLocalToRemote)) {
        if (const auto *object = std::get_if<TNCloudKitModelAdapter::ModelObjectPtr>(&item.localRepresentedObject))
            upload->objects.append(*object);
        else
            HVDebugBreak(QStringLiteral("#ensure failed for item.localRepresentedObject != nil"));
    }
    for (const TNCloudKitSyncItem &item : p_popSyncItemsForOperation(TNCloudKitSyncOperationDeleteRemote)) {
        if (HVEnsure(!item.identifier.isEmpty()))
            upload->deletions.append(item.identifier);
    }
    if (upload->objects.isEmpty() && upload->deletions.isEmpty())
        return nullptr;
    std::shared_ptr<TNCloudKitSyncManager> self = shared_from_this();
    const QString zoneName = _configuration->zoneID().zoneName;
    _modelAdapter->dispatchQueue()->performDispatchBlock([self, upload, zoneName] {
        // The dates are noted right before the mapping starts, on the same queue. An edit made
        // later then shows up in p_sendUpload as a date that differs from the noted one.
        for (const TNCloudKitModelAdapter::ModelObjectPtr &object : std::as_const(upload->objects)) {
            upload->snapshot.insert(object->identifier(), object->modificationDate());
            upload->sent.insert(object->identifier(), object);
        }
        self->_modelAdapter->modelObjectsToRecordsMapped(
            upload->objects, zoneName,
            [self, upload](const TNCloudKitModelAdapter::RecordList &records, const platform::Error &mapError) {
                self->_privateQueue->asynchronouslyDispatchBlock([upload, records, mapError] {
                    upload->records = records;
                    upload->mapError = mapError;
                    upload->mapped = true;
                    if (const std::function<void()> send = std::exchange(upload->whenMapped, nullptr))
                        send();
                });
            });
    });
    return upload;
}

void TNCloudKitSyncManager::p_sendUpload(const std::shared_ptr<PreparedUpload> &upload, CompletionHandler handler)
{
    p_ensurePrivateQueue();
    // Nothing of this batch has been sent. The error takes the same way as a failed upload and
    // ends the run.
    if (upload->mapError) {
        handler(upload->mapError);
        return;
    }
    std::shared_ptr<TNCloudKitSyncManager> self = shared_from_this();
    const platform::CloudRecordZoneID zoneID = _configuration->zoneID();
    auto operation = std::make_shared<platform::CloudModifyRecordsOperation>();
    operation->recordZoneID = zoneID;
    operation->recordsToSave = upload->records;
    for (const QString &identifier : std::as_const(upload->deletions))
        operation->recordIDsToDelete.append(platform::CloudRecordID{identifier, zoneID});
    p_performPendingBlocksAtMoment(0);
    operation->savePolicy = p_uploadIsOfNewRecordsOnly(*upload) ? platform::CloudModifyRecordsOperation::IfServerRecordUnchanged
                                                                 : platform::CloudModifyRecordsOperation::ChangedKeys;
    operation->perRecordCompletionBlock = [self](const platform::CloudRecord &, const platform::Error &) {
        self->_privateQueue->asynchronouslyDispatchBlock([self] { self->p_updateProgress(); });
    };
    operation->modifyRecordsCompletionBlock = [self, upload, handler](
                                                  const QList<platform::CloudRecord> &saved,
                                                  const QList<platform::CloudRecordID> &deleted,
                                                  const platform::Error &modifyError) {
        platform::Error error = modifyError;
        TBExtensions::ensureErrorOrigin(&error, TB_ERROR_ORIGIN);
        self->_privateQueue->asynchronouslyDispatchBlock([self, upload, handler, saved, modifyError,
                                                          error, deletedCount = deleted.size()] {
            // Done before the error is looked at, because some records may have been saved
            // although the operation failed as a whole. Their tags let the next fetch recognize
            // them as this device's own uploads.
            for (const platform::CloudRecord &record : saved) {
                self->_uploadedChangeTags.insert(record.recordName, record.changeTag);
                // Gathered apart from the tags above: when the run succeeds, this set replaces the
                // older one, which keeps the tags from piling up over the runs.
                self->_runUploadedChangeTags.insert(record.recordName, record.changeTag);
            }
            if (modifyError) {
                handler(error);
                return;
            }
            self->_sentCount += int(saved.size() + deletedCount);
            // Objects changed while their records were on the way are sent again by
            // the next run: their dates must lie after the token this run keeps.
            const platform::Date token = self->_runLocalChangeToken.value_or(platform::Date::now());
            const platform::Date dirtyDate = token.addingTimeInterval(dirtyOffset);
            // If the new date were not later than the token, the next run would not find the
            // object and the edit would stay on this device.
            if (!(token < dirtyDate))
                HVDebugBreak(QStringLiteral("#ensure failed for %1")
                                 .arg(QStringLiteral("[_localChangeToken isEarlierAsDate:dirtyChangeToken]")));
            self->onAdapterQueue([&] {
                for (const platform::CloudRecord &record : saved) {
                    // The object sent while it is still in the model under its
                    // identifier; one that went meanwhile is looked up as before
                    // (it is gone, and its deletion record answers).
                    TNCloudKitModelAdapter::ModelObjectPtr object = upload->sent.value(record.recordName);
                    if (!object || !object->managedObjectContext() || object->isDeleted()
                        || object->isBeingDeleted() || object->identifier() != record.recordName)
                        object = self->_modelAdapter->modelObjectWithIdentifier(record.recordName);
                    platform::ManagedObjectPtr deletion;
                    std::optional<platform::Date> current;
                    if (object) {
                        current = object->modificationDate();
                    } else {
                        // An object deleted during its upload has just been written to the server
                        // again. Its deletion record is examined instead, so the deletion can be
                        // sent by the next run.
                        deletion = self->_modelAdapter->modelDeletionObjectWithIdentifier(record.recordName);
                        if (!deletion) {
                            if (debugEnabled())
                                TBLogn(QStringLiteral("## p_uploadWithCompletionHandler: missing local: %1")
                                           .arg(record.recordName));
                            continue;
                        }
                        current = dateOfVariant(deletion->valueForKey(QStringLiteral("modificationDate")));
                    }
                    // Say the token is 12:00 and the object was read with a date of 11:00. If it
                    // still says 11:00, the upload was complete. If it now says 11:30, the next
                    // run would miss it, so it is moved to dirtyOffset seconds after 12:00. If it
                    // says 12:01, it lies after the token already and keeps its date.
                    if (upload->snapshot.value(record.recordName) == current)
                        continue;
                    if (current && token < *current)
                        continue; // newer than the token already: found again next run
                    if (object)
                        object->setModificationDate(dirtyDate);
                    else
                        deletion->setValueForKey(QVariant::fromValue(dirtyDate), QStringLiteral("modificationDate"));
                }
            });
            handler(platform::Error());
        });
    };
    _configuration->database()->addOperation(operation);
    // The next batch is read and encoded while the server takes this one, unless a server change
    // still waits: applying it first may change what the next batch reads.
    const bool remoteChangesWait = std::any_of(_syncItems.cbegin(), _syncItems.cend(), [](const TNCloudKitSyncItem &item) {
        return item.operation() == TNCloudKitSyncOperationRemoteToLocal || item.operation() == TNCloudKitSyncOperationDeleteLocal;
    });
    // The completion above returns through the private queue, which is busy here, so the prepared
    // batch is in place before the next round asks for it. With a server change waiting, the next
    // round pops its uploads after applying that change.
    if (!remoteChangesWait && !_disposed.load())
        _preparedUpload = p_prepareUpload();
}

bool TNCloudKitSyncManager::p_uploadIsOfNewRecordsOnly(const PreparedUpload &upload) const
{
    // Records the server cannot hold yet need no look-up of their revisions: a save without a
    // change tag writes the same document as one merged into nothing. Should another device
    // write one of them meanwhile, the server refuses it as changed rather than it being
    // overwritten, and the next run reads it.
    if (!_runReadWholeZone || !upload.deletions.isEmpty())
        return false;
    // The save policy covers the whole operation, so a single record with a change tag or a name
    // the server has shown is enough: 49 new records and one known one go up with ChangedKeys.
    return std::none_of(upload.records.cbegin(), upload.records.cend(), [this](const platform::CloudRecord &record) {
        return !record.changeTag.isEmpty() || _runServerRecordNames.contains(record.recordName);
    });
}

// Adds the batch prepared ahead to the table: 30 items waiting and a batch of 20 objects and 5
// deletions give 55. Without the second part the commit loop could see zero and stop with that
// batch unsent. A batch being sent is no longer counted.
qsizetype TNCloudKitSyncManager::p_pendingItemCount() const
{
    qsizetype count = _syncItems.size();
    if (_preparedUpload)
        count += _preparedUpload->objects.size() + _preparedUpload->deletions.size();
    return count;
}

void TNCloudKitSyncManager::p_performPendingBlocksAtMoment(unsigned moment)
{
    const auto found = _performAtMomentBlocks.find(moment);
    if (found == _performAtMomentBlocks.end())
        return;
    const QList<std::function<void()>> blocks = found->second;
    // The entry is removed before its blocks run, so they run for one upload and not again for the
    // following ones. The loop works on a copy, which a change to the map from within a block does
    // not disturb.
    _performAtMomentBlocks.erase(found);
    for (const auto &block : blocks)
        block();
}
