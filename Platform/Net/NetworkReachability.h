#pragma once

#include "Platform/Dispatch/DispatchQueue.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace platform {

// Reachability flags as the kit reads them: a target is reachable, and whether a connection
// must first be set up to reach it.
using NetworkReachabilityFlags = std::uint32_t;
inline constexpr NetworkReachabilityFlags kSCNetworkReachabilityFlagsReachable = 1u << 1;
inline constexpr NetworkReachabilityFlags kSCNetworkReachabilityFlagsConnectionRequired = 1u << 2;

// Watches whether a target can be reached: the internet (through a named public host) or the
// link-local network. The answers come from Qt's network information backend; the host name is
// kept for the record only, because the backend judges the whole machine's connectivity.
//
// The backend may be missing or may not know (a build machine without a network manager): then
// no flags are known and nobody is called, which is the "no answer yet" of the callers.
//
// Tests set a simulated state for the whole process with simulate(); while it is set the backend
// is ignored, every source answers the simulated flags and sources with a callback are told at
// once of each new simulated internet state.
class NetworkReachability : public std::enable_shared_from_this<NetworkReachability>
{
public:
    enum class Target { Host, LinkLocal };
    using Callback = std::function<void(NetworkReachabilityFlags flags)>;

    static std::shared_ptr<NetworkReachability> createWithName(const QString &hostName);
    // The link-local network (169.254.0.0/16): reachable without a connection on a Wi-Fi link.
    static std::shared_ptr<NetworkReachability> createForLinkLocalNetwork();
    ~NetworkReachability();

    Target target() const { return _target; }
    const QString &hostName() const { return _hostName; }

    // The flags known now, or nothing while the state is unknown.
    std::optional<NetworkReachabilityFlags> flags() const;

    // Calls the block asynchronously on the queue with the flags at every known change (and once
    // for the state known when the callback is set). A null block removes the callback.
    void setCallback(Callback callback, DispatchQueuePtr queue);

    // Tests: the flags every source answers from now on (nothing: no answer); the link-local
    // flags are read by the link-local sources.
    static void simulate(std::optional<NetworkReachabilityFlags> internet,
                         NetworkReachabilityFlags linkLocal = 0);
    // Back to the backend's answers.
    static void endSimulation();

    // Tells every source with a callback the flags known now.
    static void reportAll();

private:
    NetworkReachability(Target target, const QString &hostName);
    void report();

    Target _target;
    QString _hostName;
    mutable std::mutex _mutex;
    Callback _callback;
    DispatchQueuePtr _queue;
};

} // namespace platform
