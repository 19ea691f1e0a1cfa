/*
 * Funnels every trigger, be it a document change, the poll, a caller or the deferral timer,
 * through performSyncIfNeeded, which moves to the main queue and either starts a landmark run and
 * a route run or schedules a later try. The two manager pointers double as the busy mark: set when
 * a run starts, cleared in its completion before the run reports its end. Waiting handlers gather
 * in one list, taken as a whole when both runs have ended or the time-out has passed. A document
 * must be set by startWithDocument before a sync can do work, and after dispose no new one starts.
 */
#include "TNCloudKitSyncCoordinator.h"

#include "HVDebug.h"
#include "HVDispatchStackSemaphore.h"
#include "HVDispatchTimer.h"
#include "HVNotificationObserver.h"
#include "HVTraceLog.h"
#include "HVUserDefaults.h"
#include "TBDebugOptionSubGroup.h"
#include "TBDebugSwitchOption.h"
#include "TBDispatchMainQueue.h"
#include "TBRootDebugOptionGroup.h"
#include "TNCloudKitConfiguration.h"
#include "TNCloudKitLandmarkModelAdapter.h"
#include "TNCloudKitRouteModelAdapter.h"
#include "TNCloudKitSharedChangeFeed.h"
#include "TNCloudKitSyncManager.h"
#include "TNDocument.h"
#include "TNLandmark.h"
#include "TNRoute.h"

#include "Platform/Cloud/CloudNotification.h"
#include "Platform/Foundation/ClassRegistry.h"
#include "Platform/Store/ManagedObjectContext.h"

#include <typeinfo>

// Atomic because performSyncIfNeeded reads it on the caller's thread, before moving to the main
// queue.
std::atomic<bool> dbgCloudKitSyncDisabled{false};

// The base class is registered first. The function-local static exists as soon as anyone asks,
// whatever the order of static initialization, and is not deleted, so it stays valid while the
// process exits.
platform::ClassRegistration<TNCloudKitSyncDebugGroup, TBDebugOptionGroup> &TNCloudKitSyncDebugGroup::classRegistration()
{
    TBDebugOptionGroup::classRegistration();
    static auto *registration = new platform::ClassRegistration<TNCloudKitSyncDebugGroup, TBDebugOptionGroup>(
        QStringLiteral("TNCloudKitSyncDebugGroup"));
    return *registration;
}

// The option is given the flag's address, which stays valid because the flag has static storage.
void TNCloudKitSyncDebugGroup::createOptiondbgCloudKitSyncDisabled()
{
    addOption(std::make_shared<TBDebugSwitchOption>(QStringLiteral("Disabled Sync"), QString(), &dbgCloudKitSyncDisabled, false,
                                                    QStringLiteral("dbgCloudKitSyncDisabled")));
}

namespace TNCloudKitSyncCoordinatorOptions {

// The root group's "CloudKit" sub-group and its one switch, found by the groups themselves.
const bool createOptionTNCloudKitSyncDebugGroup
    = (TBRootDebugOptionGroup::classRegistration().operation(
           QStringLiteral("createOptionTNCloudKitSyncDebugGroup"),
           [](TBRootDebugOptionGroup &group) {
               // Registers the group before the lookup by its type; if the lookup finds nothing,
               // the root group gets no sub-group.
               TNCloudKitSyncDebugGroup::classRegistration();
               if (const platform::ClassInfo *cloud = platform::ClassRegistry::classForType(typeid(TNCloudKitSyncDebugGroup)))
                   group.addOption(std::make_shared<TBDebugOptionSubGroup>(QStringLiteral("CloudKit"), QString(""), *cloud));
           }),
       true);

// The comma expression performs the registration during static initialization; `true` merely gives
// the constant a value.
const bool createOptiondbgCloudKitSyncDisabled = (TNCloudKitSyncDebugGroup::classRegistration().operation(
                                                      QStringLiteral("createOptiondbgCloudKitSyncDisabled"),
                                                      &TNCloudKitSyncDebugGroup::createOptiondbgCloudKitSyncDisabled),
                                                  true);

} // namespace TNCloudKitSyncCoordinatorOptions

namespace {

// Kept until the process ends: its timers and queues must not be torn down after the
// application object is gone.
std::shared_ptr<TNCloudKitSyncCoordinator> &sharedCoordinatorInstance()
{
    static auto *shared = new std::shared_ptr<TNCloudKitSyncCoordinator>();
    return *shared;
}

} // namespace

const std::shared_ptr<TNCloudKitSyncCoordinator> &TNCloudKitSyncCoordinator::sharedCoordinator()
{
    std::shared_ptr<TNCloudKitSyncCoordinator> &shared = sharedCoordinatorInstance();
    // Check and creation are not locked, hence the rule to call this on the main thread. The
    // returned reference is to the shared slot itself, so a reference held across
    // setSharedCoordinator shows the new coordinator; copy the pointer to keep the old one.
    if (!shared)
        shared = create();
    return shared;
}

void TNCloudKitSyncCoordinator::setSharedCoordinator(std::shared_ptr<TNCloudKitSyncCoordinator> coordinator)
{
    // Null is refused and the present coordinator stays. A replacement only drops this reference
    // to the earlier one; disposing it is left to the host.
    if (!HVEnsureNotNil(coordinator))
        return;
    sharedCoordinatorInstance() = std::move(coordinator);
}

std::shared_ptr<TNCloudKitSyncCoordinator> TNCloudKitSyncCoordinator::create()
{
    return std::shared_ptr<TNCloudKitSyncCoordinator>(new TNCloudKitSyncCoordinator());
}

TNCloudKitSyncCoordinator::TNCloudKitSyncCoordinator()
    : _cloudKitConfiguration(TNCloudKitConfiguration::create(TNCloudKitZoneProduction))
    , _dispatchQueue(TBDispatchQueue::mainQueue())
    , _syncableModelClasses{std::type_index(typeid(TNLandmark)), std::type_index(typeid(TNRoute))}
{
}

// Covers a coordinator released without dispose; after dispose both pointers are already null.
TNCloudKitSyncCoordinator::~TNCloudKitSyncCoordinator()
{
    if (_scheduleTimer)
        _scheduleTimer->dispose();
    if (_managedObjectContextObserver)
        _managedObjectContextObserver->dispose();
}

void TNCloudKitSyncCoordinator::startWithDocument(const std::shared_ptr<TNDocument> &document, double delay)
{
    if (!HVEnsureNotNil(document))
        return;
    // `_document` is not cleared again, not even by dispose, so a coordinator serves one document
    // for its whole life.
    if (!HVEnsureNil(_document))
        return;
    _document = document;
    const std::weak_ptr<TNCloudKitSyncCoordinator> weakSelf = weak_from_this();
    // Held weakly, so a coordinator released during the delay is not kept alive for it and simply
    // does not start.
    TBDispatchQueue::mainQueue()->asynchronouslyDispatchAfterDelay(delay, true, [weakSelf] {
        if (const auto self = weakSelf.lock())
            self->start();
    });
}

void TNCloudKitSyncCoordinator::start()
{
    // The delay leaves time for dispose to be called first; subscribing after that would revive a
    // coordinator meant to be finished.
    if (_disposed || !HVEnsureNotNil(_document))
        return;
    const std::weak_ptr<TNCloudKitSyncCoordinator> weakSelf = weak_from_this();
    // The coordinator owns the configuration, so a strong capture in its subscriber could tie the
    // two into a cycle.
    _cloudKitConfiguration->subscribeToRemoteChangesWithDistatchQueue(_dispatchQueue, [weakSelf] {
        if (const auto self = weakSelf.lock())
            self->performSyncIfNeeded();
    });
    // Without a context the subscription to remote changes made above remains, but local changes
    // are not observed.
    const platform::ManagedObjectContextPtr context = _document->managedObjectContext();
    if (!context)
        return;
    _managedObjectContextObserver = HVNotificationObserver::observerWithObject(context);
    _managedObjectContextObserver->observeName(platform::ManagedObjectContextObjectsDidChangeNotification,
                                               [weakSelf](const platform::Notification &notification) {
                                                   if (const auto self = weakSelf.lock())
                                                       self->updateForManagedObjectContextObjectsDidChange(notification.userInfo);
                                               });
}

void TNCloudKitSyncCoordinator::dispose()
{
    // Set first, so that blocks already queued by performSyncIfNeeded stop at their check. The
    // managers are left alone: a run under way still reaches its own cleanup and its waiting
    // handlers.
    _disposed = true;
    p_resetScheduleTimer();
    if (_managedObjectContextObserver) {
        _managedObjectContextObserver->dispose();
        _managedObjectContextObserver.reset();
    }
    _cloudKitConfiguration->subscribeToRemoteChangesWithDistatchQueue(_dispatchQueue, nullptr);
    _cloudKitConfiguration->dispose();
}

bool TNCloudKitSyncCoordinator::isSyncableObject(const platform::ManagedObjectPtr &object) const
{
    if (!object)
        return false;
    // typeid on a reference gives the object's dynamic type. The match is exact, so an instance of
    // a subclass of TNRoute would not count.
    const platform::ManagedObject &instance = *object;
    return _syncableModelClasses.contains(std::type_index(typeid(instance)));
}

void TNCloudKitSyncCoordinator::updateForManagedObjectContextObjectsDidChange(const QVariantMap &userInfo)
{
    for (const QString &key : {platform::ContextKeys::Inserted, platform::ContextKeys::Updated, platform::ContextKeys::Deleted}) {
        for (const platform::ManagedObjectPtr &object :
             platform::objectListFromVariant<platform::ManagedObject>(userInfo.value(key))) {
            if (isSyncableObject(object)) {
                // One match is enough: a notification with fifty changed routes makes one request,
                // not fifty.
                performSyncIfNeeded();
                return;
            }
        }
    }
}

// Only whether the dictionary is recognised matters; its content is not passed on to the sync.
void TNCloudKitSyncCoordinator::trySyncWithRemoteNotification(const QVariantMap &userInfo)
{
    if (platform::CloudNotification::notificationFromRemoteNotificationDictionary(userInfo))
        performSyncIfNeeded();
}

// Sets only the plain block, as the overload below sets only the summary block; the delivery tells
// the two kinds apart by which one is filled.
void TNCloudKitSyncCoordinator::synchronizeWithCompletionQueue(const TBDispatchQueuePtr &queue, CompletionHandler handler)
{
    if (!HVEnsureNotNil(queue) || !HVEnsureNotNil(handler))
        return;
    auto completion = std::make_shared<TNCloudKitSyncCompletion>();
    completion->dispatchQueue = queue;
    completion->dispatchBlock = std::move(handler);
    appendCompletion(completion);
}

void TNCloudKitSyncCoordinator::synchronizeWithCompletionQueue(const TBDispatchQueuePtr &queue,
                                                               TNCloudKitSyncCompletion::SummaryBlock handler)
{
    if (!HVEnsureNotNil(queue) || !HVEnsureNotNil(handler))
        return;
    auto completion = std::make_shared<TNCloudKitSyncCompletion>();
    completion->dispatchQueue = queue;
    completion->summaryBlock = std::move(handler);
    appendCompletion(completion);
}

// The handler is queued before the sync is asked for, so a sync started by this very request finds
// it. If a sync is already running, its end serves the handler too: asked at second 10 of a sync
// ending at 15, it is called at 15, while the deferred sync stays due at 70. The block holds the
// coordinator strongly, so that the handler is not lost before it is queued.
void TNCloudKitSyncCoordinator::appendCompletion(const std::shared_ptr<TNCloudKitSyncCompletion> &completion)
{
    const std::shared_ptr<TNCloudKitSyncCoordinator> self = shared_from_this();
    _dispatchQueue->performDispatchBlock([self, completion] {
        self->_completionCallbacks.append(completion);
        self->performSyncIfNeeded();
    });
}

// Both switches are read when the request is made, and a request refused by them is not
// remembered; handlers already queued stay until a later sync.
void TNCloudKitSyncCoordinator::performSyncIfNeeded()
{
    if (HVUserDefaults::standardUserDefaults()->boolForKey(SuspendedDefaultsKey) != 0)
        return;
    if (dbgCloudKitSyncDisabled.load())
        return;
    const std::weak_ptr<TNCloudKitSyncCoordinator> weakSelf = weak_from_this();
    _dispatchQueue->performDispatchBlock([weakSelf] {
        const auto self = weakSelf.lock();
        if (!self || self->_disposed)
            return;
        // Checked on the queue, where the manager pointers change, so two requests from different
        // threads cannot both start a sync.
        if (self->isSyncing())
            self->p_scheduleSyncAfterDelay(DeferralDelay);
        else
            self->p_performSync();
    });
}

// Starts no sync and leaves a run under way as it is. Each record type has its own flag because
// each run clears its own when it next starts.
void TNCloudKitSyncCoordinator::resetSyncState()
{
    TBLogn(QStringLiteral("## sync reset"));
    const std::shared_ptr<TNCloudKitSyncCoordinator> self = shared_from_this();
    _dispatchQueue->performDispatchBlock([self] {
        self->_wantsResetSyncStateForLandmarks = true;
        self->_wantsResetSyncStateForRoutes = true;
    });
}

// One remaining run is enough: with the landmarks done and the routes still going, a new request
// is deferred.
bool TNCloudKitSyncCoordinator::isSyncing() const
{
    return _landmarksSyncManager || _routesSyncManager;
}

const std::shared_ptr<TNCloudKitConfiguration> &TNCloudKitSyncCoordinator::cloudKitConfiguration() const
{
    HVEnsureNotNil(_cloudKitConfiguration);
    return _cloudKitConfiguration;
}

void TNCloudKitSyncCoordinator::p_scheduleSyncAfterDelay(double delay)
{
    if (_scheduleTimer)
        return; // the earlier deadline stands
    const std::weak_ptr<TNCloudKitSyncCoordinator> weakSelf = weak_from_this();
    // A request at second 10 sets the timer for 70; another at 30 finds it set and changes
    // nothing.
    _scheduleTimer = HVDispatchTimer::scheduleWithDelay(delay, _dispatchQueue, [weakSelf] {
        if (const auto self = weakSelf.lock()) {
            // Cleared before the retry: if a run is still under way, the retry has to schedule a
            // new deferral, and the old pointer would make p_scheduleSyncAfterDelay return at
            // once.
            self->p_resetScheduleTimer();
            self->performSyncIfNeeded();
        }
    });
}

void TNCloudKitSyncCoordinator::p_resetScheduleTimer()
{
    if (!_scheduleTimer)
        return;
    _scheduleTimer->dispose();
    _scheduleTimer.reset();
}

void TNCloudKitSyncCoordinator::p_performSync()
{
    // A sync that starts now also answers the deferred request, so its timer is dropped.
    p_resetScheduleTimer();
    // Without a document (not started, or a network that could not be opened) there is nothing
    // to compare; waiting handlers wait for a sync that has one.
    if (!HVEnsureNotNil(_document) || !HVEnsureNotNil(_document->modelManager()))
        return;
    const auto semaphore = HVDispatchStackSemaphore::semaphoreWithLabel(QStringLiteral("performSync"));
    // Touched only on the main queue: the runs' handlers and the commit's come there.
    struct State
    {
        platform::Error error;
        TNCloudKitSyncSummary summary;
        int ended = 0;
        bool delivered = false;
    };
    auto state = std::make_shared<State>();
    const std::weak_ptr<TNCloudKitSyncCoordinator> weakSelf = weak_from_this();
    // The handlers waiting at the moment both runs have ended (or the time-out passed) hear of
    // this sync: a handler queued after that waits for the next one, even while the
    // semaphore's own answer is still on its way.
    const auto deliver = [weakSelf, state] {
        // Reached from two sides, the end of the second run and the semaphore's answer; the later
        // call does nothing. If the time-out comes at 60 seconds and a run ends at 75, the
        // handlers have already been called and are not called again.
        if (state->delivered)
            return;
        state->delivered = true;
        const auto self = weakSelf.lock();
        if (!self)
            return;
        // Taken out before they are called, so a handler that asks for another sync joins the
        // emptied list and waits for that one.
        const QList<std::shared_ptr<TNCloudKitSyncCompletion>> callbacks = self->_completionCallbacks;
        self->_completionCallbacks.clear();
        // Copied, because the handlers may run on other queues while a run that outlasted the
        // time-out still writes to the state.
        const platform::Error result = state->error;
        const TNCloudKitSyncSummary summary = state->summary;
        for (const auto &callback : callbacks) {
            const TNCloudKitSyncCompletion::Block block = callback->dispatchBlock;
            const TNCloudKitSyncCompletion::SummaryBlock summaryBlock = callback->summaryBlock;
            callback->dispatchQueue->performDispatchBlock([block, summaryBlock, result, summary] {
                if (summaryBlock)
                    summaryBlock(result, summary);
                else if (block)
                    block(result);
            });
        }
    };
    const auto runEnded = [semaphore, state, deliver](const platform::Error &runError) {
        // A later success does not erase an earlier failure; if both runs fail, the error of the
        // one that ended last is reported.
        if (runError)
            state->error = runError;
        if (++state->ended == 2)
            deliver();
        semaphore->pop();
    };
    // Both runs read the zone's one change feed: what one of them downloads the other is handed.
    _sharedChangeFeed = TNCloudKitSharedChangeFeed::create(
        _cloudKitConfiguration->database(),
        {TNCloudKitLandmarkModelAdapter::RecordType, TNCloudKitRouteModelAdapter::RecordType});
    // Each push comes before its run starts, so a run that ends at once has an entry to pop.
    semaphore->push();
    performLandmarkSyncWithCompletionHandler([state, runEnded](const platform::Error &error, const TNCloudKitSyncTransfers &transfers) {
        // Stored before runEnded, which may deliver the summary right away if the other run has
        // already ended.
        state->summary.landmarks = transfers;
        runEnded(error);
    });
    semaphore->push();
    performRouteSyncWithCompletionHandler([state, runEnded](const platform::Error &error, const TNCloudKitSyncTransfers &transfers) {
        state->summary.routes = transfers;
        runEnded(error);
    });
    // The managers hold it for as long as they read.
    _sharedChangeFeed.reset();
    // Committed after both pushes, so that it covers both runs. A time-out calls the waiting
    // handlers but stops no run: the manager pointer stays set, and new requests are deferred
    // until that run has ended.
    semaphore->commitWithTimeout(CompletionTimeout, _dispatchQueue, [deliver](bool) { deliver(); });
}

void TNCloudKitSyncCoordinator::performLandmarkSyncWithCompletionHandler(RunHandler handler)
{
    HVEnsureNil(_landmarksSyncManager);
    if (!HVEnsureNotNil(handler))
        return;
    HVEnsureNotNil(_document);
    const auto adapter = std::make_shared<TNCloudKitLandmarkModelAdapter>(_document->modelManager());
    const auto manager = TNCloudKitSyncManager::create(adapter, _dispatchQueue, _cloudKitConfiguration);
    _landmarksSyncManager = manager;
    // Given before synchronizing starts, since the coordinator drops its own reference as soon as
    // both runs have been started.
    if (_sharedChangeFeed)
        manager->setSharedChangeFeed(_sharedChangeFeed);
    // The flag is cleared once used, so only the first run after resetSyncState begins without its
    // earlier state.
    if (_wantsResetSyncStateForLandmarks) {
        manager->resetSyncSession();
        _wantsResetSyncStateForLandmarks = false;
    }
    const std::weak_ptr<TNCloudKitSyncCoordinator> weakSelf = weak_from_this();
    manager->synchronizeWithCompletionHandler([weakSelf, adapter, manager, handler](const platform::Error &error) {
        if (error)
            TBLogn(QStringLiteral("## sync %1 error: %2").arg(adapter->recordType(), error.description()));
        // Cleanup precedes the handler, so that after the second run isSyncing is already false
        // when the waiting handlers are called. Otherwise a sync requested by one of them could be
        // deferred by 60 seconds instead of starting.
        if (const auto self = weakSelf.lock())
            self->cleanupLandmarkSync();
        // The captured pointer keeps the manager alive after the cleanup has dropped the member.
        // The handler is called even if the coordinator is gone, so the semaphore still gets its
        // pop.
        handler(error, manager->transfers());
    });
}

// Does for routes what the method above does for landmarks, with its own pointer and reset flag,
// and may start while the landmark run is still under way.
void TNCloudKitSyncCoordinator::performRouteSyncWithCompletionHandler(RunHandler handler)
{
    HVEnsureNil(_routesSyncManager);
    if (!HVEnsureNotNil(handler))
        return;
    const auto adapter = std::make_shared<TNCloudKitRouteModelAdapter>(_document->modelManager());
    const auto manager = TNCloudKitSyncManager::create(adapter, _dispatchQueue, _cloudKitConfiguration);
    _routesSyncManager = manager;
    if (_sharedChangeFeed)
        manager->setSharedChangeFeed(_sharedChangeFeed);
    if (_wantsResetSyncStateForRoutes) {
        manager->resetSyncSession();
        _wantsResetSyncStateForRoutes = false;
    }
    const std::weak_ptr<TNCloudKitSyncCoordinator> weakSelf = weak_from_this();
    manager->synchronizeWithCompletionHandler([weakSelf, adapter, manager, handler](const platform::Error &error) {
        if (error)
            TBLogn(QStringLiteral("## sync %1 error: %2").arg(adapter->recordType(), error.description()));
        // Clears only the routes' pointer; if the landmarks are still running, the coordinator
        // goes on counting as busy.
        if (const auto self = weakSelf.lock())
            self->cleanupRouteSync();
        handler(error, manager->transfers());
    });
}

// Disposes the manager explicitly, because the completion block holds it too and resetting the
// member alone would not end it. Does nothing when no run is set.
void TNCloudKitSyncCoordinator::cleanupLandmarkSync()
{
    if (_landmarksSyncManager)
        _landmarksSyncManager->dispose();
    _landmarksSyncManager.reset();
}

// The same order as for landmarks: dispose while the pointer is still there, then clear it to mark
// the route run as over.
void TNCloudKitSyncCoordinator::cleanupRouteSync()
{
    if (_routesSyncManager)
        _routesSyncManager->dispose();
    _routesSyncManager.reset();
}
