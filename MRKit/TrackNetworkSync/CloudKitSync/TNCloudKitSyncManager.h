#pragma once

#include "TNCloudKitModelAdapter.h"
#include "TNCloudKitSyncItem.h"

#include "TBDispatchQueue.h"

#include "Platform/Cloud/CloudServerChangeToken.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Error.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class TBSerialDispatchQueue;
class TNCloudKitConfiguration;
class TNCloudKitSharedChangeFeed;

// What one run carried: records (changes and deletions) the server took from this device, and
// server records and deletions applied to the model.
struct TNCloudKitSyncTransfers
{
    int sent = 0;
    int received = 0;
};

// Synchronises one record type of the track network with the cloud zone: restores its change
// tokens, checks the account and the zone, collects local and server changes as sync items
// (paired by identifier: the newer side wins, a tie goes to the server, a local deletion wins
// over a server change, a server deletion over a local change), applies and uploads them, and
// stores the tokens again. The model is reached only through the adapter, on the adapter's queue.
//
// A run reads every server change (page after page while more are coming, up to
// maximumFetchesPerRun pages, or until maximumEmptyPagesInARow pages in a row brought nothing; a
// longer backlog goes on in the next run, from the token the run reached) and works through the
// table in batches of 150 per direction until it is empty. The zone's epoch is asked once per
// reading, by its first page. A server that says more are coming but hands back the token it was
// given ends the run as a network failure, with the tokens as they were. The local change token
// is the moment taken just before the local changes were read, and it is kept only when every
// batch was applied and uploaded, so an edit made during the run, or one whose upload failed, is
// found again by the next run. The server token advances only when every server change was
// applied. A zone found missing (the server was emptied, or another device deleted it) is made
// again and a change token found expired (the zone of a former life) is forgotten, and the run
// starts over once from nothing on both sides, so that it still brings what it was asked for.
// While the server takes one batch of uploads, the next is read from the model and encoded, as
// long as no server change waits to be applied (applying one may change what the next batch
// would read). Records this run uploaded come back in the next run's server fetch; they are
// known by the change tags the server gave them (kept with the tokens) and passed over, so a
// later local edit is not taken back by its own older upload.
//
// Tokens, the table and the flags belong to the private serial queue "TNCloudKitSyncManager.private".
class TNCloudKitSyncManager : public std::enable_shared_from_this<TNCloudKitSyncManager>
{
public:
    using CompletionHandler = std::function<void(const platform::Error &error)>;
    using ProgressBlock = std::function<void(unsigned long count)>;

    static constexpr int batchSize = 150;
    static constexpr double dirtyOffset = 0.00001;
    // Server changes asked for per page.
    static constexpr int fetchLimit = 400;
    // Pages read in one run at most (far more changes than a person makes between two runs);
    // what is left of a longer backlog comes with the next run.
    static constexpr int maximumFetchesPerRun = 100;
    // Pages in a row that say more changes wait but bring none after which a run stops reading.
    // A sound CouchDB fills a page with changes before it counts any as pending, so such a page
    // is odd already; one of design documents only (which the sync skips) looks the same, so one
    // or two are let pass. Three in a row are a feed that moves on without bringing anything,
    // where every further page is a request for nothing. Changes of the other record type count
    // as something: both types share the zone's feed, and a long stretch of the other type's
    // changes (a first sync of many landmarks) is real progress.
    static constexpr int maximumEmptyPagesInARow = 3;
    // Key of the token dictionary: record name → change tag of the records this device uploaded.
    static inline const QString UploadedChangeTagsKey = QStringLiteral("uploadedChangeTags");

    static std::shared_ptr<TNCloudKitSyncManager> create(std::shared_ptr<TNCloudKitModelAdapter> modelAdapter,
                                                         TBDispatchQueuePtr completionQueue,
                                                         std::shared_ptr<TNCloudKitConfiguration> configuration);
    ~TNCloudKitSyncManager();

    const std::shared_ptr<TNCloudKitModelAdapter> &modelAdapter() const { return _modelAdapter; }
    const TBDispatchQueuePtr &completionQueue() const { return _completionQueue; }

    void synchronizeWithCompletionHandler(CompletionHandler handler);
    // Later items are ignored and the table goes; callbacks of requests still under way find
    // nothing to change. Does not wait for the private queue, so it may be called from the
    // adapter's queue while a run waits on it.
    void dispose();
    bool isDisposed() const { return _disposed.load(); }
    // What the last run carried so far; from any thread.
    TNCloudKitSyncTransfers transfers() const { return {_sentCount.load(), _receivedCount.load()}; }
    void resetSyncSession();
    void fetchAllRecordHeadersWithCompletionHandler(
        std::function<void(const QList<platform::CloudRecord> &records, const platform::Error &error)> handler);
    // The handler runs on the private queue.
    void deleteStorageWithCompletionHandler(CompletionHandler handler);
    void performAtMoment(unsigned moment, std::function<void()> block);

    void setSyncProgressBlock(ProgressBlock block);
    // The zone's change feed shared with the other record type's manager of the same sync, so
    // that a page of the feed is downloaded once for both; set before the run. Without one the
    // manager reads the feed on its own.
    void setSharedChangeFeed(std::shared_ptr<TNCloudKitSharedChangeFeed> feed);

    bool isChangeTokenExpiredError(const platform::Error &error) const;
    QString defaulsKey() const;
    void dbgLogDuration(double seconds) const;
    void dbgLogSyncItems();

    // The pairing of one incoming item with the table; on the private queue.
    // `deletion` is the model's deletion record of the item's object when the caller looked it up
    // already (nullptr: none); nothing: looked up here.
    void p_appendSyncItem(const TNCloudKitSyncItem &item,
                          const std::optional<platform::ManagedObjectPtr> &deletion = std::nullopt);
    std::optional<TNCloudKitSyncItem> p_resolvedSyncItem(const std::optional<TNCloudKitSyncItem> &item,
                                                         const std::optional<TNCloudKitSyncItem> &other,
                                                         const std::optional<platform::ManagedObjectPtr> &deletion = std::nullopt);
    // The server's items of one fetch, in the order they came.
    void p_appendFetchedItems(const QList<TNCloudKitSyncItem> &items);
    QList<TNCloudKitSyncItem> p_popSyncItemsForOperation(TNCloudKitSyncOperation operation);
    platform::ManagedObjectPtr p_modelDeletionObjectWithIdentifier(const QString &identifier);

    const std::shared_ptr<TBSerialDispatchQueue> &privateQueue() const { return _privateQueue; }
    // For tests, read on the private queue.
    int syncItemCount() const;
    std::optional<platform::Date> localChangeToken() const;
    std::optional<platform::CloudServerChangeToken> serverChangeToken() const;

private:
    TNCloudKitSyncManager(std::shared_ptr<TNCloudKitModelAdapter> modelAdapter, TBDispatchQueuePtr completionQueue,
                          std::shared_ptr<TNCloudKitConfiguration> configuration);

    // Reports a step entered off the private queue.
    void p_ensurePrivateQueue() const;
    // Runs the block on the adapter's queue and waits for it.
    void onAdapterQueue(const std::function<void()> &block);
    void p_restoreSessionTokens();
    void p_storeSessionTokens();
    void p_resetSessionTokens();
    void p_setupWithCompletionHandler(CompletionHandler handler);
    // The set-up and the run; `finish` gets the run's error (not the set-up's).
    void p_runWithCompletionHandler(CompletionHandler handler, CompletionHandler finish);
    // A missing zone or an expired token: what a run from nothing on both sides mends.
    bool isStartOverError(const platform::Error &error) const;
    void p_synchronizeWithCompletionHandler(CompletionHandler handler);
    void p_fetchLocalSyncItemsWithCompletionHandler(CompletionHandler handler);
    void p_fetchRemoteSyncItemsWithCompletionHandler(CompletionHandler handler);
    void p_commitSyncItemsWithCompletionHandler(CompletionHandler handler);
    void p_commitWithCompletionHandler(CompletionHandler handler);
    void p_uploadWithCompletionHandler(CompletionHandler handler);
    // One batch of uploads: popped from the table and mapped to records by the adapter.
    struct PreparedUpload;
    // Pops the next batch and has it mapped; nullptr when there is nothing to upload.
    std::shared_ptr<PreparedUpload> p_prepareUpload();
    void p_sendUpload(const std::shared_ptr<PreparedUpload> &upload, CompletionHandler handler);
    // Whether the batch holds only records this run's whole-zone read did not bring.
    bool p_uploadIsOfNewRecordsOnly(const PreparedUpload &upload) const;
    // The items still to be done: in the table and in the batch prepared ahead.
    qsizetype p_pendingItemCount() const;
    void p_performPendingBlocksAtMoment(unsigned moment);
    void p_updateProgress();

    std::shared_ptr<TNCloudKitModelAdapter> _modelAdapter;
    TBDispatchQueuePtr _completionQueue;
    std::shared_ptr<TNCloudKitConfiguration> _configuration;
    std::shared_ptr<TNCloudKitSharedChangeFeed> _sharedChangeFeed;
    std::shared_ptr<TBSerialDispatchQueue> _privateQueue;
    std::atomic<bool> _disposed{false};
    std::atomic<int> _sentCount{0};
    std::atomic<int> _receivedCount{0};

    // Private queue only.
    std::optional<platform::Date> _localChangeToken;
    std::optional<platform::CloudServerChangeToken> _previousServerChangeToken;
    QHash<QString, TNCloudKitSyncItem> _syncItems;
    std::map<unsigned, QList<std::function<void()>>> _performAtMomentBlocks;
    ProgressBlock _syncProgressBlock;
    // Of the run under way.
    std::optional<platform::Date> _runLocalChangeToken;
    std::optional<platform::CloudServerChangeToken> _runStartServerChangeToken;
    int _runFetchCount = 0;
    int _runEmptyPageCount = 0;
    // Whether this run read the zone's feed from its beginning to its end, and the names of every
    // record, of any type and deleted or not, that the feed brought: a name it did not bring was
    // not on the server when the feed was read.
    bool _runReadWholeZone = false;
    QSet<QString> _runServerRecordNames;
    // The server's items of the fetch under way, paired with the table when the fetch completes.
    QList<TNCloudKitSyncItem> _fetchedItems;
    platform::Error _commitError;
    // The batch read and encoded ahead while the one before it is on its way.
    std::shared_ptr<PreparedUpload> _preparedUpload;
    // Change tags of this device's uploads not yet seen again, and those of the run under way.
    QHash<QString, QString> _uploadedChangeTags;
    QHash<QString, QString> _runUploadedChangeTags;
};
