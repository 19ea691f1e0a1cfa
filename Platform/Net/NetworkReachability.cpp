/*
 * Keeps one process-wide record of what Qt's network information last reported, and a simulated
 * one that hides it during tests; all sources answer from these. Making the first source asks for
 * the backend, which is loaded on the application's thread, and its change signals update the
 * record and then report to the living sources. A report queues the source's callback on its queue
 * with the flags read at that moment. The record's mutex is released before reporting, because
 * flags() takes it again.
 */
#include "Platform/Net/NetworkReachability.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QNetworkInformation>
#include <QThread>

#include <vector>

namespace platform {

namespace {

// What every source answers: the simulated state while a test set one, else the backend's last
// report. Shared by all sources; guarded by its mutex.
struct ReachabilityState
{
    std::mutex mutex;
    // Weak, so that the list keeps no source alive; reportAll() clears out the expired ones.
    std::vector<std::weak_ptr<NetworkReachability>> sources;
    bool simulating = false;
    // No value means not known, which differs from 0, known to be unreachable; report() stays
    // silent only on the former.
    std::optional<NetworkReachabilityFlags> simulatedInternet;
    NetworkReachabilityFlags simulatedLinkLocal = 0;
    std::optional<NetworkReachabilityFlags> backendInternet;
    // Has no unknown state: it reads 0 until the backend says otherwise.
    NetworkReachabilityFlags backendLinkLocal = 0;
    bool backendRequested = false;
};

ReachabilityState &state()
{
    static ReachabilityState *shared = new ReachabilityState; // lives until the process ends
    return *shared;
}

// Reads the backend's answer into the shared state. Main thread only, where the backend lives.
bool readBackend()
{
    QNetworkInformation *information = QNetworkInformation::instance();
    if (!information)
        return false;
    std::optional<NetworkReachabilityFlags> internet;
    NetworkReachabilityFlags linkLocal = 0;
    switch (information->reachability()) {
    case QNetworkInformation::Reachability::Unknown:
        break;
    case QNetworkInformation::Reachability::Online:
        internet = kSCNetworkReachabilityFlagsReachable;
        break;
    // A link that reaches no further than the local network counts as no internet; the link-local
    // flag below may still be set.
    case QNetworkInformation::Reachability::Disconnected:
    case QNetworkInformation::Reachability::Local:
    case QNetworkInformation::Reachability::Site:
        internet = 0;
        break;
    }
    // On Wi-Fi with reachability Site, internet is 0 and linkLocal is reachable; with Unknown,
    // internet has no value and linkLocal stays 0.
    if (internet && information->reachability() != QNetworkInformation::Reachability::Disconnected
        && information->transportMedium() == QNetworkInformation::TransportMedium::WiFi)
        linkLocal = kSCNetworkReachabilityFlagsReachable;

    ReachabilityState &shared = state();
    std::lock_guard lock(shared.mutex);
    const bool changed = shared.backendInternet != internet || shared.backendLinkLocal != linkLocal;
    shared.backendInternet = internet;
    shared.backendLinkLocal = linkLocal;
    // During a simulation the record is still updated but no report goes out; endSimulation()
    // makes up for it.
    return changed && !shared.simulating;
}

void loadBackend()
{
    if (!QNetworkInformation::instance()
        && !QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability))
        return; // no backend: the state stays unknown
    QNetworkInformation *information = QNetworkInformation::instance();
    const auto update = [] {
        if (readBackend())
            NetworkReachability::reportAll();
    };
    QObject::connect(information, &QNetworkInformation::reachabilityChanged, information, update);
    QObject::connect(information, &QNetworkInformation::transportMediumChanged, information, update);
    // The signals tell only of changes, so the state at loading is read once here.
    if (readBackend())
        NetworkReachability::reportAll();
}

// Loads the backend once, on the main thread, which must have a Qt application.
void requestBackend()
{
    ReachabilityState &shared = state();
    {
        std::lock_guard lock(shared.mutex);
        if (shared.backendRequested)
            return;
        // Set before the work, so that threads racing here load once. No later call tries again,
        // so the application must exist before the first source is made.
        shared.backendRequested = true;
    }
    QCoreApplication *application = QCoreApplication::instance();
    if (!application)
        return;
    // From another thread, loading waits for the application's event loop, and host sources stay
    // unknown until then.
    if (QThread::currentThread() == application->thread())
        loadBackend();
    else
        QMetaObject::invokeMethod(application, [] { loadBackend(); }, Qt::QueuedConnection);
}

} // namespace

NetworkReachability::NetworkReachability(Target target, const QString &hostName)
    : _target(target)
    , _hostName(hostName)
{
}

NetworkReachability::~NetworkReachability() = default;

std::shared_ptr<NetworkReachability> NetworkReachability::createWithName(const QString &hostName)
{
    std::shared_ptr<NetworkReachability> source(new NetworkReachability(Target::Host, hostName));
    {
        std::lock_guard lock(state().mutex);
        state().sources.push_back(source);
    }
    requestBackend();
    return source;
}

std::shared_ptr<NetworkReachability> NetworkReachability::createForLinkLocalNetwork()
{
    std::shared_ptr<NetworkReachability> source(
        new NetworkReachability(Target::LinkLocal, QStringLiteral("169.254.0.0")));
    {
        std::lock_guard lock(state().mutex);
        state().sources.push_back(source);
    }
    requestBackend();
    return source;
}

std::optional<NetworkReachabilityFlags> NetworkReachability::flags() const
{
    ReachabilityState &shared = state();
    std::lock_guard lock(shared.mutex);
    if (_target == Target::LinkLocal)
        return shared.simulating ? shared.simulatedLinkLocal : shared.backendLinkLocal;
    // The host name plays no part: a host source gets the general internet state.
    return shared.simulating ? shared.simulatedInternet : shared.backendInternet;
}

void NetworkReachability::setCallback(Callback callback, DispatchQueuePtr queue)
{
    {
        std::lock_guard lock(_mutex);
        _callback = std::move(callback);
        _queue = queue ? std::move(queue) : DispatchQueue::main();
    }
    // Reports the present state, so a callback set after the last change need not wait for the
    // next.
    report();
}

void NetworkReachability::report()
{
    const std::optional<NetworkReachabilityFlags> known = flags();
    if (!known)
        return;
    // Copied so that queueing happens outside the lock; a call already queued keeps its old
    // callback after setCallback() replaces it.
    Callback callback;
    DispatchQueuePtr queue;
    {
        std::lock_guard lock(_mutex);
        callback = _callback;
        queue = _queue;
    }
    if (!callback || !queue)
        return;
    const NetworkReachabilityFlags value = *known;
    queue->async([callback = std::move(callback), value] { callback(value); });
}

void NetworkReachability::reportAll()
{
    // Strong references gathered under the lock keep the sources alive through the reports, which
    // run after it is released.
    std::vector<std::shared_ptr<NetworkReachability>> live;
    {
        ReachabilityState &shared = state();
        std::lock_guard lock(shared.mutex);
        std::erase_if(shared.sources, [](const auto &weak) { return weak.expired(); });
        for (const auto &weak : shared.sources)
            if (auto source = weak.lock())
                live.push_back(std::move(source));
    }
    for (const auto &source : live)
        source->report();
}

void NetworkReachability::simulate(std::optional<NetworkReachabilityFlags> internet,
                                   NetworkReachabilityFlags linkLocal)
{
    {
        ReachabilityState &shared = state();
        std::lock_guard lock(shared.mutex);
        shared.simulating = true;
        shared.simulatedInternet = internet;
        shared.simulatedLinkLocal = linkLocal;
    }
    reportAll();
}

void NetworkReachability::endSimulation()
{
    {
        ReachabilityState &shared = state();
        std::lock_guard lock(shared.mutex);
        // The simulated values stay stored but are no longer read; callbacks now get the backend's
        // last state, and host sources stay silent if that is unknown.
        shared.simulating = false;
    }
    reportAll();
}

} // namespace platform
