#pragma once

#include "TBDebugOptionGroup.h"
#include "TBDispatchQueue.h"
#include "TNCloudKitSyncManager.h"

#include "Platform/Foundation/Error.h"
#include "Platform/Store/ManagedObject.h"

#include <QList>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <memory>
#include <typeindex>

class HVDispatchTimer;
class HVNotificationObserver;
class TNCloudKitConfiguration;
class TNCloudKitSharedChangeFeed;
class TNDocument;

// Switched on by the debug option "Disabled Sync": no cloud sync starts.
extern std::atomic<bool> dbgCloudKitSyncDisabled;

// What one sync carried, per record type.
struct TNCloudKitSyncSummary
{
    TNCloudKitSyncTransfers landmarks;
    TNCloudKitSyncTransfers routes;
};

// A handler waiting for the end of the next sync, and the queue it is called on. A handler that
// wants to hear what the sync carried is a summary block.
class TNCloudKitSyncCompletion
{
public:
    using Block = std::function<void(const platform::Error &error)>;
    using SummaryBlock = std::function<void(const platform::Error &error, const TNCloudKitSyncSummary &summary)>;

    TBDispatchQueuePtr dispatchQueue;
    Block dispatchBlock;
    SummaryBlock summaryBlock;
};

// The "CloudKit" group of the debug menu.
class TNCloudKitSyncDebugGroup : public TBDebugOptionGroup
{
public:
    TNCloudKitSyncDebugGroup() = default;

    static platform::ClassRegistration<TNCloudKitSyncDebugGroup, TBDebugOptionGroup> &classRegistration();

    // "Disabled Sync", bound to dbgCloudKitSyncDisabled.
    void createOptiondbgCloudKitSyncDisabled();
};

// Keeps the landmarks and routes of the track-network document in step with the cloud zone.
// Once started for a document it syncs whenever a landmark or route of the document's context
// is inserted, changed or deleted, whenever the configuration's 5-second poll finds changes on
// the server, when a caller asks for a sync, and when a remote notification is handed to it.
// A sync is two sync-manager runs started together, one per record type; a request that comes
// while a sync runs is deferred by 60 seconds (one deferral at a time, the earlier deadline
// stands). The user default "TNCloudKitSyncCoordinator.suspended" and the debug switch turn it
// all off.
//
// Every step runs on the main queue, which is also the managers' completion queue and the
// queue of the poll's subscriber; performSyncIfNeeded may be called from any thread.
class TNCloudKitSyncCoordinator : public std::enable_shared_from_this<TNCloudKitSyncCoordinator>
{
public:
    using CompletionHandler = TNCloudKitSyncCompletion::Block;

    static inline const QString SuspendedDefaultsKey = QStringLiteral("TNCloudKitSyncCoordinator.suspended");
    // A request made while a sync runs waits this long.
    static constexpr double DeferralDelay = 60.0;
    // The waiting handlers are called after this long at the latest.
    static constexpr double CompletionTimeout = 60.0;

    // The one instance of the application, made on first use. On the main thread.
    static const std::shared_ptr<TNCloudKitSyncCoordinator> &sharedCoordinator();
    // A host that opens its track network anew within one process (the earlier document
    // closed) puts a coordinator for the new one in place of the shared one, which it disposes.
    static void setSharedCoordinator(std::shared_ptr<TNCloudKitSyncCoordinator> coordinator);
    // A coordinator of its own (tests run two devices in one process); the shared one is made so.
    static std::shared_ptr<TNCloudKitSyncCoordinator> create();
    ~TNCloudKitSyncCoordinator();

    // Keeps the document and, after the delay (seconds), starts on the main queue. Once.
    void startWithDocument(const std::shared_ptr<TNDocument> &document, double delay);
    // Subscribes to the server's changes and observes the document's context. Runs no sync.
    void start();
    // Stops observing and polling, drops a pending deferral and lets a run under way end
    // without starting another; on the main queue.
    void dispose();

    // Syncs when the user info of an objects-did-change notification names a landmark or route.
    void updateForManagedObjectContextObjectsDidChange(const QVariantMap &userInfo);
    // Syncs when the dictionary is a cloud notification.
    void trySyncWithRemoteNotification(const QVariantMap &userInfo);
    // The handler is called on the queue once the next sync has ended (or 60 seconds passed).
    void synchronizeWithCompletionQueue(const TBDispatchQueuePtr &queue, CompletionHandler handler);
    // The same, the handler told also what the sync sent and received (what had ended when the
    // 60 seconds passed).
    void synchronizeWithCompletionQueue(const TBDispatchQueuePtr &queue, TNCloudKitSyncCompletion::SummaryBlock handler);
    void performSyncIfNeeded();
    // The next landmark and route runs start without tokens.
    void resetSyncState();

    // On the main queue.
    bool isSyncing() const;
    const std::shared_ptr<TNCloudKitConfiguration> &cloudKitConfiguration() const;
    // For tests, on the main queue.
    bool hasScheduledSync() const { return _scheduleTimer != nullptr; }
    const std::shared_ptr<TNDocument> &document() const { return _document; }

private:
    TNCloudKitSyncCoordinator();

    void p_scheduleSyncAfterDelay(double delay);
    void p_resetScheduleTimer();
    void p_performSync();
    using RunHandler = std::function<void(const platform::Error &error, const TNCloudKitSyncTransfers &transfers)>;
    void performLandmarkSyncWithCompletionHandler(RunHandler handler);
    void performRouteSyncWithCompletionHandler(RunHandler handler);
    void appendCompletion(const std::shared_ptr<TNCloudKitSyncCompletion> &completion);
    void cleanupLandmarkSync();
    void cleanupRouteSync();
    // Of exactly one of the syncable classes.
    bool isSyncableObject(const platform::ManagedObjectPtr &object) const;

    std::shared_ptr<TNCloudKitConfiguration> _cloudKitConfiguration;
    TBDispatchQueuePtr _dispatchQueue;
    std::shared_ptr<TNDocument> _document;
    QList<std::type_index> _syncableModelClasses;
    std::shared_ptr<TNCloudKitSyncManager> _landmarksSyncManager;
    std::shared_ptr<TNCloudKitSyncManager> _routesSyncManager;
    // The change feed of the sync being started, handed to both managers.
    std::shared_ptr<TNCloudKitSharedChangeFeed> _sharedChangeFeed;
    std::shared_ptr<HVDispatchTimer> _scheduleTimer;
    std::shared_ptr<HVNotificationObserver> _managedObjectContextObserver;
    QList<std::shared_ptr<TNCloudKitSyncCompletion>> _completionCallbacks;
    bool _wantsResetSyncStateForLandmarks = false;
    bool _wantsResetSyncStateForRoutes = false;
    bool _disposed = false;
};
