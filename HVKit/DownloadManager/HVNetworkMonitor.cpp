#include "HVNetworkMonitor.h"

#include "HVDebug.h"

#include "Platform/Dispatch/DispatchQueue.h"

namespace {

// A host that is always there: reaching it means reaching the internet.
const QString kMonitorDomain = QStringLiteral("www.debian.org");

bool isReachableWithoutConnection(platform::NetworkReachabilityFlags flags)
{
    return (flags & platform::kSCNetworkReachabilityFlagsReachable)
           && !(flags & platform::kSCNetworkReachabilityFlagsConnectionRequired);
}

bool isConnectedState(unsigned state)
{
    return state == HVNetworkMonitorStateReachable || state == HVNetworkMonitorStateReachableViaCellular;
}

} // namespace

const std::shared_ptr<HVNetworkMonitor> &HVNetworkMonitor::sharedMonitor()
{
    static const std::shared_ptr<HVNetworkMonitor> shared = [] {
        auto monitor = std::make_shared<HVNetworkMonitor>();
        monitor->once_startObserving();
        return monitor;
    }();
    return shared;
}

HVNetworkMonitor::HVNetworkMonitor()
    : _monitorDomain(kMonitorDomain)
    , _privateQueue(TBDispatchQueue::serialDispatchQueueWithLabel(QStringLiteral("HVNetworkMonitor.private")))
{
}

void HVNetworkMonitor::once_startObserving()
{
    if (_networkReachability)
        return;
    _networkReachability = platform::NetworkReachability::createWithName(_monitorDomain);
    std::weak_ptr<platform::NetworkReachability> reachability = _networkReachability;
    std::weak_ptr<HVNetworkMonitor> context = weak_from_this();
    _networkReachability->setCallback(
        [reachability, context](platform::NetworkReachabilityFlags flags) {
            ReachabilityCallback(reachability.lock(), flags, context);
        },
        _privateQueue->underlyingQueue());
}

void HVNetworkMonitor::ReachabilityCallback(const std::shared_ptr<platform::NetworkReachability> &,
                                            platform::NetworkReachabilityFlags flags,
                                            const std::weak_ptr<HVNetworkMonitor> &context)
{
    if (auto monitor = context.lock())
        monitor->updateForReachabilityChangeWithFlags(flags);
}

void HVNetworkMonitor::updateForReachabilityChangeWithFlags(platform::NetworkReachabilityFlags flags)
{
    auto self = shared_from_this();
    _privateQueue->performDispatchBlock([self, flags] {
        self->setState(isReachableWithoutConnection(flags) ? HVNetworkMonitorStateReachable
                                                           : HVNetworkMonitorStateNotReachable);
        self->p_updateConnectedToWifi();
        self->p_updateForStateChange();
    });
}

void HVNetworkMonitor::p_updateConnectedToWifi()
{
    const unsigned current = state();
    if (current == HVNetworkMonitorStateNotReachable || current == HVNetworkMonitorStateReachableViaCellular) {
        _isConnectedToWifi.store(false);
        return;
    }
    // Asked once, at this moment, of the link-local network.
    const auto linkLocal = platform::NetworkReachability::createForLinkLocalNetwork();
    const auto flags = linkLocal->flags();
    _isConnectedToWifi.store(flags && isReachableWithoutConnection(*flags));
}

void HVNetworkMonitor::p_updateForStateChange()
{
    const unsigned current = state();
    const auto observers = _observers;
    for (const auto &observer : observers) {
        if (observer->isDisposed()) {
            _observers.removeAll(observer);
            continue;
        }
        if (observer->lastState() == current)
            continue;
        observer->setLastState(current);
        const TBDispatchQueuePtr queue = observer->dispatchQueue();
        if (!queue)
            continue;
        std::weak_ptr<HVNetworkMonitor> weakSelf = weak_from_this();
        queue->asynchronouslyDispatchBlock([weakSelf, observer, current] {
            bool stop = false;
            if (!observer->isDisposed()) {
                if (const auto block = observer->block())
                    block(isConnectedState(current), current, &stop);
            }
            if (stop || observer->isDisposed()) {
                if (auto self = weakSelf.lock())
                    self->removeObserver(observer);
            }
        });
    }
}

std::shared_ptr<HVNetworkMonitorObserver> HVNetworkMonitor::observeStateOnQueue(const TBDispatchQueuePtr &queue,
                                                                                HVNetworkMonitorObserver::Block block)
{
    if (!HVEnsureParameterNotNil(block))
        return nullptr;
    auto observer = std::make_shared<HVNetworkMonitorObserver>(queue ? queue : TBDispatchQueue::mainQueue(),
                                                               std::move(block));
    auto self = shared_from_this();
    _privateQueue->performDispatchBlock([self, observer] {
        self->_observers.append(observer);
        self->p_updateForStateChange();
    });
    return observer;
}

void HVNetworkMonitor::removeObserver(const std::shared_ptr<HVNetworkMonitorObserver> &observer)
{
    if (!observer)
        return;
    observer->dispose();
    auto self = shared_from_this();
    _privateQueue->performDispatchBlock([self, observer] { self->_observers.removeAll(observer); });
}

bool HVNetworkMonitor::isConnectedToInternet()
{
    waitOnState();
    return isConnectedState(sharedMonitor()->state());
}

bool HVNetworkMonitor::isConnectedToCellular()
{
    waitOnState();
    return sharedMonitor()->state() == HVNetworkMonitorStateReachableViaCellular;
}

bool HVNetworkMonitor::isConnectedToWifi()
{
    waitOnState();
    return sharedMonitor()->connectedToWifi();
}

void HVNetworkMonitor::waitOnState()
{
    if (!HVEnsure(platform::DispatchQueue::isMainThread()))
        return;
    const auto &monitor = sharedMonitor();
    HVDispatchWaitWithTimeoutAndBlock([&monitor] { return monitor->state() != HVNetworkMonitorStateUnknown; }, 10.0);
}
