/*
 * Keeps a private CloudKit database and its record zone ready for use and polls the zone for
 * remote changes. An account check that succeeds goes on to make sure that the zone exists, saving
 * it when a fetch brings none. While a change block is subscribed, a timer repeats this check and
 * then compares the server's change token with the last one seen. Flags, token, timer and
 * subscription change on a private serial queue, but completion handlers may run there or wherever
 * the cloud service answers. The object must be owned by a shared_ptr, as create() arranges.
 */
#include "TNCloudKitConfiguration.h"

#include "Error+TBExtensions.h"
#include "HVDebug.h"
#include "HVDispatchTimer.h"
#include "HVNetworkMonitor.h"
#include "HVStringLocalizer.h"
#include "HVTraceLog.h"
#include "MRKitLocalizer.h"
#include "TBDispatchMainQueue.h"
#include "TBSerialDispatchQueue.h"

#include "Platform/Cloud/CloudError.h"
#include "Platform/Foundation/Bundle.h"

namespace {

const QString ContainerIdentifier = QStringLiteral("iCloud.com.halvern.moravelmini");

} // namespace

QString TNCloudKitConfiguration::zoneNameForZone(TNCloudKitZone zone)
{
    switch (zone) {
    case TNCloudKitZoneProduction:
        return QStringLiteral("Production Zone");
    case TNCloudKitZoneDevelop:
        return QStringLiteral("Develop Zone");
    case TNCloudKitZoneTest:
        return QStringLiteral("Test Zone");
    // Any other value gives a null string, which the constructor takes as the zone name without a
    // check.
    default:
        return QString();
    }
}

std::shared_ptr<TNCloudKitConfiguration> TNCloudKitConfiguration::create(TNCloudKitZone zone)
{
    std::shared_ptr<TNCloudKitConfiguration> configuration(new TNCloudKitConfiguration(zone));
    // Done after construction because weak_from_this() is empty until a shared_ptr owns the
    // object. Called from the constructor, the observer would get a weak pointer that can never be
    // locked.
    configuration->setupNetworkObserver();
    return configuration;
}

// The database is taken from the container member. Members are initialised in the order of their
// declaration, so the container has to stay declared before the database.
TNCloudKitConfiguration::TNCloudKitConfiguration(TNCloudKitZone zone)
    : _containerIdentifier(ContainerIdentifier)
    , _container(platform::CloudContainer::containerWithIdentifier(ContainerIdentifier))
    , _database(_container->privateCloudDatabase())
    , _zone(platform::CloudRecordZoneID{zoneNameForZone(zone)})
    , _dispatchQueue(TBDispatchQueue::serialDispatchQueueWithLabel(QStringLiteral("TNCloudKitConfiguration.private")))
{
}

TNCloudKitConfiguration::~TNCloudKitConfiguration()
{
    // No shared owner is left here, so the members are used without a step onto the queue. The
    // timer and observer blocks hold weak pointers, which can no longer be locked.
    if (_changeUpdateTimer)
        _changeUpdateTimer->dispose();
    if (_networkObserver)
        _networkObserver->dispose();
}

void TNCloudKitConfiguration::dispose()
{
    // Synchronous, so that the timer, the observer and the subscription are gone when the call
    // returns.
    _dispatchQueue->synchronouslyDispatchBlock([this] {
        if (_changeUpdateTimer) {
            _changeUpdateTimer->dispose();
            _changeUpdateTimer.reset();
        }
        if (_networkObserver) {
            _networkObserver->dispose();
            _networkObserver.reset();
        }
        // A check that is still under way looks at this block before it reports a change, finds
        // none and stays silent.
        _recordsChangedBlock = nullptr;
        _recordsChangedQueue.reset();
    });
}

void TNCloudKitConfiguration::setupNetworkObserver()
{
    std::weak_ptr<TNCloudKitConfiguration> weakSelf = weak_from_this();
    _dispatchQueue->synchronouslyDispatchBlock([this, weakSelf] {
        // Counts as suspended until the monitor first reports, so a check made before that returns
        // without asking the server.
        _suspendedSubscription = true;
        // The monitor reports on the private queue, so the block may write the flag directly.
        // Every state other than reachable suspends the checks. The weak pointer keeps the
        // observer, which this object owns, from keeping the object alive in turn.
        _networkObserver = HVNetworkMonitor::sharedMonitor()->observeStateOnQueue(
            _dispatchQueue, [weakSelf](bool, unsigned state, bool *) {
                if (const auto self = weakSelf.lock())
                    self->_suspendedSubscription = state != HVNetworkMonitorStateReachable;
            });
    });
}

void TNCloudKitConfiguration::accountStatusWithCompletionHandler(AccountStatusHandler handler)
{
    if (!HVEnsureNotNil(handler))
        return;
    // Holds the configuration until the answer has come, even if the caller lets go of it
    // meanwhile.
    std::shared_ptr<TNCloudKitConfiguration> self = shared_from_this();
    _container->accountStatus([self, handler](platform::CloudContainer::AccountStatus status, const platform::Error &cloudError) {
        const platform::Error accountError = self->errorForAccountStatus(status, cloudError);
        // An account error ends the call here and the zone is not asked for. Otherwise the handler
        // gets the account status together with the outcome of the zone step, so a good status can
        // come with an error.
        if (accountError) {
            handler(status, accountError);
            return;
        }
        self->ensureRecordZoneWithCompletionHandler([handler, status](const platform::Error &zoneError) {
            handler(status, zoneError);
        });
    });
}

void TNCloudKitConfiguration::accountStatusWithMainQueueCompletionHandler(AccountStatusHandler handler)
{
    if (!HVEnsureNotNil(handler))
        return;
    accountStatusWithCompletionHandler([handler](long status, const platform::Error &error) {
        // The status and a copy of the error travel with the block, since the reference may have
        // ended by the time the main queue runs it.
        TBDispatchQueue::mainQueue()->performDispatchBlock([handler, status, error] { handler(status, error); });
    });
}

bool TNCloudKitConfiguration::isValidAccountStatus(long status) const
{
    // A restricted account passes as well as an available one, in line with
    // errorForAccountStatus(), which makes no error of either.
    return status == platform::CloudContainer::AccountStatusAvailable
           || status == platform::CloudContainer::AccountStatusRestricted;
}

platform::Error TNCloudKitConfiguration::errorForAccountStatus(long status, const platform::Error &error)
{
    // With no account the error is built here from localised texts, and the one passed in is not
    // used.
    if (status == platform::CloudContainer::AccountStatusNoAccount) {
        QVariantMap userInfo;
        userInfo.insert(platform::Error::LocalizedDescriptionKey,
                        HVStringLocalizer::localize(QStringLiteral("cloudkit.error.noAccount.title"), this));
        userInfo.insert(platform::Error::LocalizedFailureReasonKey,
                        HVStringLocalizer::localize(QStringLiteral("cloudkit.error.noAccount.reason"), this));
        userInfo.insert(platform::Error::LocalizedRecoverySuggestionKey,
                        HVStringLocalizer::localize(QStringLiteral("cloudkit.error.noAccount.suggestion"), this));
        userInfo.insert(QStringLiteral("CKAccountStatus"), 3);
        return platform::Error(platform::CloudError::Domain, platform::CloudError::NotAuthenticated, userInfo);
    }
    // Must come before the general test for the same status below, which would otherwise return
    // the error without the texts about the password.
    if (status == platform::CloudContainer::AccountStatusCouldNotDetermine && error.userInfo().value(platform::CloudError::PasswordMissingKey).toBool()) {
        // Said as what it is: the server was not asked, so it cannot have called the password
        // wrong.
        const QString user = error.userInfo().value(platform::CloudError::UserKey).toString();
        // Starts from the entries the error already has and replaces the three texts. Domain and
        // code stay as they were, so code that tests them sees the same error.
        QVariantMap userInfo = error.userInfo();
        userInfo.insert(platform::Error::LocalizedDescriptionKey,
                        HVStringLocalizer::localize(QStringLiteral("cloudkit.error.noPassword.title"), this));
        userInfo.insert(platform::Error::LocalizedFailureReasonKey,
                        HVStringLocalizer::localize(QStringLiteral("cloudkit.error.noPassword.reason"), this).arg(user));
        userInfo.insert(platform::Error::LocalizedRecoverySuggestionKey,
                        HVStringLocalizer::localize(QStringLiteral("cloudkit.error.noPassword.suggestion"), this));
        return platform::Error(error.domain(), error.code(), userInfo);
    }
    if (status == platform::CloudContainer::AccountStatusCouldNotDetermine)
        return error;
    // Reached for the other statuses, such as available or restricted. The null error tells
    // accountStatusWithCompletionHandler() to go on to the zone.
    return platform::Error();
}

void TNCloudKitConfiguration::ensureRecordZoneWithCompletionHandler(ErrorHandler handler)
{
    if (!HVEnsureNotNil(handler))
        return;
    std::shared_ptr<TNCloudKitConfiguration> self = shared_from_this();
    _dispatchQueue->asynchronouslyDispatchBlock([self, handler] {
        // Set after this object has saved the zone and cleared by forgetRemoteRecordZone(). While
        // it is set, the handler is called at once on the private queue, without a request to the
        // server.
        if (self->_hasRemoteRecordZone) {
            handler(platform::Error());
            return;
        }
        self->_database->fetchRecordZone(self->_zone, [self, handler](const std::optional<platform::CloudRecordZoneID> &zone,
                                                                      const platform::Error &fetchError) {
            if (zone) {
                // Found, not saved by this instance: the next call asks again.
                platform::Error error = fetchError;
                TBExtensions::ensureErrorOrigin(&error, TB_ERROR_ORIGIN);
                // The test looks at the error as it was fetched, not at the copy, which
                // ensureErrorOrigin() was given to change.
                handler(fetchError ? error : platform::Error());
                return;
            }
            // Reached whenever the fetch brings no zone, whatever its error says. If the cause was
            // something else, such as a lost connection, the error the handler gets is that of the
            // save.
            self->_database->saveRecordZone(self->_zone, [self, handler](const std::optional<platform::CloudRecordZoneID> &saved,
                                                                         const platform::Error &saveError) {
                if (saved) {
                    // Synchronous, so that the flag is set before the handler runs and a further
                    // call made from there already finds it.
                    self->_dispatchQueue->synchronouslyDispatchBlock([self] { self->_hasRemoteRecordZone = true; });
                    handler(platform::Error());
                    return;
                }
                platform::Error error = saveError;
                TBExtensions::ensureErrorOrigin(&error, TB_ERROR_ORIGIN);
                handler(error);
            });
        });
    });
}

void TNCloudKitConfiguration::forgetRemoteRecordZone()
{
    std::shared_ptr<TNCloudKitConfiguration> self = shared_from_this();
    // Goes through the same serial queue as ensureRecordZoneWithCompletionHandler(). Calling this
    // and then that from one thread therefore makes the second call ask the server again.
    _dispatchQueue->asynchronouslyDispatchBlock([self] { self->_hasRemoteRecordZone = false; });
}

void TNCloudKitConfiguration::registerForRemoteNotifications()
{
    // No push channel reaches this machine; remote changes are found by the poll.
}

void TNCloudKitConfiguration::subscribeToRemoteChangesWithDistatchQueue(const TBDispatchQueuePtr &queue,
                                                                        std::function<void()> block)
{
    std::weak_ptr<TNCloudKitConfiguration> weakSelf = weak_from_this();
    _dispatchQueue->synchronouslyDispatchBlock([this, weakSelf, queue, block] {
        // An existing subscription is reported but still replaced, as there is room for one block
        // and one queue. A null block ends the subscription and passes this test.
        if (block)
            HVEnsureNil(_recordsChangedBlock);
        _recordsChangedBlock = block;
        _recordsChangedQueue = queue;
        // A new block keeps a timer that is already running, so subscribing twice does not double
        // the polling. The timer is owned by this object and therefore holds it weakly.
        if (block && !_changeUpdateTimer) {
            _changeUpdateTimer = HVDispatchTimer::scheduleRepeatingWithInterval(5.0, _dispatchQueue, [weakSelf](double) {
                if (const auto self = weakSelf.lock())
                    self->checkHasRemoteChanges();
                return true;
            });
        } else if (!block && _changeUpdateTimer) {
            _changeUpdateTimer->dispose();
            _changeUpdateTimer.reset();
        }
    });
}

void TNCloudKitConfiguration::checkHasRemoteChanges()
{
    std::shared_ptr<TNCloudKitConfiguration> self = shared_from_this();
    _dispatchQueue->performDispatchBlock([self] {
        if (self->_suspendedSubscription || self->_duringCheckHasRemoteChanges)
            return;
        // Keeps checks from overlapping. If one takes 12 seconds, the ticks 5 and 10 seconds after
        // it began return above. Every way out from here has to call finish(), or all later checks
        // would return as well.
        self->_duringCheckHasRemoteChanges = true;
        auto finish = [self] {
            self->_dispatchQueue->asynchronouslyDispatchBlock([self] { self->_duringCheckHasRemoteChanges = false; });
        };
        self->accountStatusWithCompletionHandler([self, finish](long status, const platform::Error &) {
            if (!self->isValidAccountStatus(status)) {
                finish();
                return;
            }
            self->fetchHasRemoteChangesWithCompletionHandler([self, finish](bool hasChanges, const platform::Error &) {
                if (hasChanges) {
                    // Block and queue are read on the private queue, where dispose() and a new
                    // subscription change them. Being synchronous, this hands the block over
                    // before finish() lets the next check in.
                    self->_dispatchQueue->synchronouslyDispatchBlock([self] {
                        if (!self->_recordsChangedBlock)
                            return;
                        if (!HVEnsureNotNil(self->_recordsChangedQueue))
                            return;
                        self->_recordsChangedQueue->performDispatchBlock(self->_recordsChangedBlock);
                    });
                }
                finish();
            });
        });
    });
}

void TNCloudKitConfiguration::fetchHasRemoteChangesWithCompletionHandler(HasChangesHandler handler)
{
    if (!HVEnsureNotNil(handler))
        return;
    std::shared_ptr<TNCloudKitConfiguration> self = shared_from_this();
    _dispatchQueue->performDispatchBlock([self, handler] {
        auto operation = std::make_shared<platform::CloudFetchRecordChangesOperation>();
        operation->recordZoneID = self->_zone;
        // Read on the private queue, where the answer below replaces it. Without a stored token
        // the operation has no earlier state to start from.
        operation->previousServerChangeToken = self->_lastServerChangeToken;
        // No record fields are asked for, since the check looks at the token and not at what the
        // records contain.
        operation->desiredKeys = QStringList();
        operation->fetchRecordChangesCompletionBlock = [self, handler](const std::optional<platform::CloudServerChangeToken> &token,
                                                                       bool, const platform::Error &error) {
            // The token belongs to the private queue: the answer comes on the network's.
            bool changed = false;
            // With nothing stored, a first token T1 counts as a change. The same T1 again does
            // not, and a later T2 does. An answer with an error is not counted as a change. The
            // dispatch is synchronous because the block writes to a local variable that the
            // handler call below needs.
            self->_dispatchQueue->synchronouslyDispatchBlock([&] {
                changed = token && token != self->_lastServerChangeToken && !error;
                self->_lastServerChangeToken = token;
            });
            handler(changed, error);
        };
        self->_database->addOperation(operation);
    });
}

QString TNCloudKitConfiguration::localizedStringForKey(const QString &key)
{
    return localizedString(key);
}

QString TNCloudKitConfiguration::localizedString(const QString &key)
{
    const QString text = MRKitLocalizer::localizedStringForKey(key);
    // A text equal to its key counts as not found, and the lookup goes on in the table and bundle
    // named below.
    if (text != key)
        return text;
    return HVStringLocalizer::localize(key, QStringLiteral("TNCouldKitSync"), &HVStringLocalizer::frameworkBundle());
}

bool TNCloudKitConfiguration::hasRemoteRecordZone() const
{
    // Read on the queue that writes the flag. As the queue is serial, a forgetRemoteRecordZone()
    // called just before on the same thread has already taken effect.
    return _dispatchQueue->synchronouslyReadBoolean([this] { return _hasRemoteRecordZone; });
}

bool TNCloudKitConfiguration::isSubscriptionSuspended() const
{
    return _dispatchQueue->synchronouslyReadBoolean([this] { return _suspendedSubscription; });
}

bool TNCloudKitConfiguration::hasChangeUpdateTimer() const
{
    return _dispatchQueue->synchronouslyReadBoolean([this] { return _changeUpdateTimer != nullptr; });
}

std::optional<platform::CloudServerChangeToken> TNCloudKitConfiguration::lastServerChangeToken() const
{
    std::optional<platform::CloudServerChangeToken> token;
    // The reference to the local variable is good because the call returns after the block has
    // run. The caller gets a copy that later checks do not change.
    _dispatchQueue->synchronouslyDispatchBlock([&] { token = _lastServerChangeToken; });
    return token;
}
