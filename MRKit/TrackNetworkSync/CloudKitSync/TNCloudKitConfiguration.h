#pragma once

#include "HVStringLocalizerDelegate.h"
#include "TBDispatchQueue.h"

#include "Platform/Cloud/CloudContainer.h"
#include "Platform/Cloud/CloudDatabase.h"
#include "Platform/Cloud/CloudRecord.h"
#include "Platform/Cloud/CloudServerChangeToken.h"
#include "Platform/Foundation/Error.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class HVDispatchTimer;
class HVNetworkMonitorObserver;
class TBSerialDispatchQueue;

// Zones of the track network's records.
using TNCloudKitZone = unsigned long;
enum : TNCloudKitZone {
    TNCloudKitZoneProduction = 0,
    TNCloudKitZoneDevelop = 1,
    TNCloudKitZoneTest = 2,
};

// The cloud side of the track network's synchronisation: the container, the user's private
// database and the one zone that holds every landmark and route record. Answers whether the
// account can be used, makes the zone on demand, and polls the server every 5 seconds for changes
// of other devices while a subscriber is set and the network is reachable.
//
// Every flag, the subscriber, the timer and the poll's change token belong to the private queue
// "TNCloudKitConfiguration.private"; the database's answers hop onto it before touching them.
class TNCloudKitConfiguration : public HVStringLocalizerDelegate,
                                public std::enable_shared_from_this<TNCloudKitConfiguration>
{
public:
    // The account states: 0 could not determine, 1 available, 2 restricted, 3 no account.
    using AccountStatusHandler = std::function<void(long status, const platform::Error &error)>;
    using ErrorHandler = std::function<void(const platform::Error &error)>;
    using HasChangesHandler = std::function<void(bool hasChanges, const platform::Error &error)>;

    static QString zoneNameForZone(TNCloudKitZone zone);

    // initWithZone: then setupNetworkObserver.
    static std::shared_ptr<TNCloudKitConfiguration> create(TNCloudKitZone zone);
    ~TNCloudKitConfiguration() override;
    // Ends the poll and the network observation.
    void dispose();

    const QString &containerIdentifier() const { return _containerIdentifier; }
    const std::shared_ptr<platform::CloudContainer> &container() const { return _container; }
    const std::shared_ptr<platform::CloudDatabase> &database() const { return _database; }
    const platform::CloudRecordZoneID &zone() const { return _zone; }
    platform::CloudRecordZoneID zoneID() const { return _zone; }

    void setupNetworkObserver();

    // The status, and then, for a usable account, the zone made sure of; the handler runs on the
    // database's queue.
    void accountStatusWithCompletionHandler(AccountStatusHandler handler);
    // The same, the handler on the main queue (at once when already there).
    void accountStatusWithMainQueueCompletionHandler(AccountStatusHandler handler);
    bool isValidAccountStatus(long status) const;
    // Status 3: the no-account error; status 0: the given error (one of a missing password in
    // the user's words); otherwise none.
    platform::Error errorForAccountStatus(long status, const platform::Error &error);
    void ensureRecordZoneWithCompletionHandler(ErrorHandler handler);
    // The zone was found missing or deleted: the next ensure asks the server again.
    void forgetRemoteRecordZone();

    // Nothing here pushes changes to this machine: the 5-second poll finds them.
    void registerForRemoteNotifications();
    // Installs the subscriber (a null block removes it and stops the poll).
    void subscribeToRemoteChangesWithDistatchQueue(const TBDispatchQueuePtr &queue, std::function<void()> block);
    // One poll; the timer calls it.
    void checkHasRemoteChanges();
    void fetchHasRemoteChangesWithCompletionHandler(HasChangesHandler handler);

    QString localizedStringForKey(const QString &key) override;
    // The class's lookup: the kit's tables, then the table "TNCouldKitSync".
    static QString localizedString(const QString &key);

    // For tests: state owned by the private queue, read there.
    bool hasRemoteRecordZone() const;
    bool isSubscriptionSuspended() const;
    bool hasChangeUpdateTimer() const;
    std::optional<platform::CloudServerChangeToken> lastServerChangeToken() const;
    const std::shared_ptr<TBSerialDispatchQueue> &dispatchQueue() const { return _dispatchQueue; }

private:
    explicit TNCloudKitConfiguration(TNCloudKitZone zone);

    QString _containerIdentifier;
    std::shared_ptr<platform::CloudContainer> _container;
    std::shared_ptr<platform::CloudDatabase> _database;
    platform::CloudRecordZoneID _zone;
    std::shared_ptr<TBSerialDispatchQueue> _dispatchQueue;

    // Private queue only.
    bool _hasRemoteRecordZone = false;
    bool _suspendedSubscription = true;
    std::shared_ptr<HVNetworkMonitorObserver> _networkObserver;
    std::shared_ptr<HVDispatchTimer> _changeUpdateTimer;
    std::function<void()> _recordsChangedBlock;
    TBDispatchQueuePtr _recordsChangedQueue;
    bool _duringCheckHasRemoteChanges = false;
    std::optional<platform::CloudServerChangeToken> _lastServerChangeToken;
};
