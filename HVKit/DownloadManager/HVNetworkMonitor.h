#pragma once

#include "HVNetworkMonitorObserver.h"
#include "TBSerialDispatchQueue.h"

#include "Platform/Net/NetworkReachability.h"

#include <QList>
#include <QString>

#include <atomic>
#include <memory>

// The process-wide watcher of internet reachability. It follows the reachability of a public
// host, keeps the connection state and whether the machine sits on a Wi-Fi link, and tells its
// observers on their own queues whenever the state they were last told changes.
//
// State, Wi-Fi flag and observer list change only on the private serial queue
// "HVNetworkMonitor.private"; the reachability answers are delivered there too.
class HVNetworkMonitor : public std::enable_shared_from_this<HVNetworkMonitor>
{
public:
    // The one monitor of the process, made and started on first use.
    static const std::shared_ptr<HVNetworkMonitor> &sharedMonitor();

    // A monitor in state 0 that watches nothing until once_startObserving().
    HVNetworkMonitor();

    // Starts following the reachability of the watched host; callbacks arrive on the private queue.
    void once_startObserving();

    // The reachability callback: hands the flags to the monitor given as context.
    static void ReachabilityCallback(const std::shared_ptr<platform::NetworkReachability> &reachability,
                                     platform::NetworkReachabilityFlags flags,
                                     const std::weak_ptr<HVNetworkMonitor> &context);

    // State 2 when the flags say reachable without a connection to set up, else 1; then the
    // Wi-Fi flag is updated and the observers are told. Runs on the private queue.
    void updateForReachabilityChangeWithFlags(platform::NetworkReachabilityFlags flags);

    // Registers a block called on the queue (the main queue when null) with every state change
    // it has not been told yet, and at once with a state already known. A null block is refused
    // (nullptr). The caller keeps the observer and disposes it, or calls removeObserver, to stop.
    std::shared_ptr<HVNetworkMonitorObserver> observeStateOnQueue(const TBDispatchQueuePtr &queue,
                                                                  HVNetworkMonitorObserver::Block block);
    void removeObserver(const std::shared_ptr<HVNetworkMonitorObserver> &observer);

    // Queries of the shared monitor, after waitOnState().
    static bool isConnectedToInternet();
    static bool isConnectedToCellular();
    static bool isConnectedToWifi();
    // Main thread only: turns the main run loop in slices of 0.1 s until the shared monitor's
    // state is known, at most 10 s.
    static void waitOnState();

    unsigned state() const { return _state.load(); }
    void setState(unsigned state) { _state.store(state); }
    // This monitor's Wi-Fi flag (the class query above asks the shared monitor's).
    bool connectedToWifi() const { return _isConnectedToWifi.load(); }

    const QString &monitorDomain() const { return _monitorDomain; }
    const std::shared_ptr<TBSerialDispatchQueue> &privateQueue() const { return _privateQueue; }

private:
    void p_updateConnectedToWifi();
    void p_updateForStateChange();

    QString _monitorDomain;
    std::shared_ptr<TBSerialDispatchQueue> _privateQueue;
    std::shared_ptr<platform::NetworkReachability> _networkReachability;
    // Private queue only.
    QList<std::shared_ptr<HVNetworkMonitorObserver>> _observers;
    std::atomic<bool> _isConnectedToWifi{false};
    std::atomic<unsigned> _state{HVNetworkMonitorStateUnknown};
};
