#include "HVNetworkMonitor.h"

#include "Platform/Net/NetworkReachability.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QList>

#include <memory>
#include <optional>

using moraveltest::runMainLoopFor;
using moraveltest::runMainLoopUntil;
using platform::NetworkReachability;
using platform::kSCNetworkReachabilityFlagsConnectionRequired;
using platform::kSCNetworkReachabilityFlagsReachable;

namespace {

constexpr auto Reachable = kSCNetworkReachabilityFlagsReachable;
constexpr auto ConnectionRequired = kSCNetworkReachabilityFlagsConnectionRequired;

// Every test starts without an answer from the (simulated) network and leaves it so.
class HVNetworkMonitorTest : public ::testing::Test
{
protected:
    void SetUp() override { NetworkReachability::simulate(std::nullopt); }
    void TearDown() override { NetworkReachability::simulate(std::nullopt); }

    static std::shared_ptr<HVNetworkMonitor> startedMonitor()
    {
        auto monitor = std::make_shared<HVNetworkMonitor>();
        monitor->once_startObserving();
        return monitor;
    }

    // What an observer was told, in order.
    struct Call
    {
        bool connected;
        unsigned state;
    };
};

} // namespace

TEST_F(HVNetworkMonitorTest, StateAndWifiFollowTheFlags)
{
    struct Case
    {
        const char *name;
        platform::NetworkReachabilityFlags flags;
        platform::NetworkReachabilityFlags linkLocal;
        unsigned state;
        bool wifi;
    };
    const Case cases[] = {
        {"reachable needing a connection", Reachable | ConnectionRequired, Reachable, 1, false},
        {"not reachable", 0, Reachable, 1, false},
        {"reachable on Wi-Fi", Reachable, Reachable, 2, true},
        {"reachable, link-local needs a connection", Reachable, Reachable | ConnectionRequired, 2, false},
        {"reachable without Wi-Fi", Reachable, 0, 2, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        NetworkReachability::simulate(std::nullopt);
        auto monitor = startedMonitor();
        EXPECT_EQ(monitor->state(), 0u);
        NetworkReachability::simulate(c.flags, c.linkLocal);
        ASSERT_TRUE(runMainLoopUntil([&] { return monitor->state() == c.state; }));
        monitor->privateQueue()->synchronouslyDispatchBlock([] {});
        EXPECT_EQ(monitor->connectedToWifi(), c.wifi);
        EXPECT_EQ(monitor->privateQueue()->label(), "HVNetworkMonitor.private");
    }
}

TEST_F(HVNetworkMonitorTest, ObserversAreToldEachNewStateOnceAndOnlyKnownStates)
{
    auto monitor = startedMonitor();
    QList<Call> calls;
    auto observer = monitor->observeStateOnQueue(nullptr, [&](bool connected, unsigned state, bool *) {
        EXPECT_TRUE(platform::DispatchQueue::isMainThread());
        calls.append({connected, state});
    });
    ASSERT_TRUE(observer);
    runMainLoopFor(100);
    EXPECT_TRUE(calls.isEmpty()) << "nobody is told while the state is unknown";

    NetworkReachability::simulate(Reachable);
    NetworkReachability::simulate(Reachable); // the same state again
    ASSERT_TRUE(runMainLoopUntil([&] { return !calls.isEmpty(); }));
    NetworkReachability::simulate(0);
    ASSERT_TRUE(runMainLoopUntil([&] { return calls.size() >= 2; }));
    runMainLoopFor(100);
    ASSERT_EQ(calls.size(), 2);
    EXPECT_TRUE(calls[0].connected);
    EXPECT_EQ(calls[0].state, 2u);
    EXPECT_FALSE(calls[1].connected);
    EXPECT_EQ(calls[1].state, 1u);
    monitor->removeObserver(observer);
}

TEST_F(HVNetworkMonitorTest, LateObserverIsToldTheKnownStateOnItsQueue)
{
    NetworkReachability::simulate(Reachable);
    auto monitor = startedMonitor();
    ASSERT_TRUE(runMainLoopUntil([&] { return monitor->state() == 2; }));

    auto queue = TBDispatchQueue::serialDispatchQueueWithLabel("observer");
    std::atomic<int> count{0};
    std::atomic<bool> onQueue{false};
    std::atomic<bool> connected{false};
    auto observer = monitor->observeStateOnQueue(queue, [&](bool isConnected, unsigned state, bool *) {
        onQueue = queue->isCurrentDispatchQueue();
        connected = isConnected && state == 2;
        ++count;
    });
    ASSERT_TRUE(runMainLoopUntil([&] { return count.load() == 1; }));
    runMainLoopFor(100);
    EXPECT_EQ(count.load(), 1);
    EXPECT_TRUE(onQueue.load());
    EXPECT_TRUE(connected.load());
    observer->dispose();
}

TEST_F(HVNetworkMonitorTest, StoppedOrDisposedObserversAreNotCalledAgain)
{
    auto monitor = startedMonitor();
    int stopping = 0;
    int disposed = 0;
    int staying = 0;
    monitor->observeStateOnQueue(nullptr, [&](bool, unsigned, bool *stop) {
        ++stopping;
        *stop = true;
    });
    auto disposedObserver = monitor->observeStateOnQueue(nullptr, [&](bool, unsigned, bool *) { ++disposed; });
    auto stayingObserver = monitor->observeStateOnQueue(nullptr, [&](bool, unsigned, bool *) { ++staying; });

    NetworkReachability::simulate(Reachable);
    ASSERT_TRUE(runMainLoopUntil([&] { return staying == 1; }));
    disposedObserver->dispose();
    EXPECT_TRUE(disposedObserver->isDisposed());
    EXPECT_FALSE(disposedObserver->block());
    NetworkReachability::simulate(0);
    ASSERT_TRUE(runMainLoopUntil([&] { return staying == 2; }));
    runMainLoopFor(100);
    EXPECT_EQ(stopping, 1);
    EXPECT_EQ(disposed, 1);
    monitor->removeObserver(stayingObserver);
    NetworkReachability::simulate(Reachable);
    runMainLoopFor(200);
    EXPECT_EQ(staying, 2);
}

TEST_F(HVNetworkMonitorTest, RegistrationWithoutBlockIsRefused)
{
    auto monitor = startedMonitor();
    EXPECT_EQ(monitor->observeStateOnQueue(nullptr, nullptr), nullptr);
}

TEST_F(HVNetworkMonitorTest, ClassQueriesAskTheSharedMonitorOnceItKnows)
{
    const auto &shared = HVNetworkMonitor::sharedMonitor();
    EXPECT_EQ(shared.get(), HVNetworkMonitor::sharedMonitor().get());
    // The class queries wait only while the shared monitor knows nothing. When an earlier test
    // in this process has started it, it still holds that test's state until it has taken in
    // the new report on its own queue; it is first led to a different state, so that seeing the
    // new one shows that the report's work has begun on that queue.
    const bool knewAState = shared->state() != HVNetworkMonitorStateUnknown;
    if (knewAState) {
        NetworkReachability::simulate(Reachable | ConnectionRequired, Reachable);
        ASSERT_TRUE(runMainLoopUntil([&] { return shared->state() == HVNetworkMonitorStateNotReachable; }));
    }
    NetworkReachability::simulate(Reachable, Reachable);
    if (knewAState) {
        ASSERT_TRUE(runMainLoopUntil([&] { return shared->state() == HVNetworkMonitorStateReachable; }));
    }
    EXPECT_TRUE(HVNetworkMonitor::isConnectedToInternet());
    EXPECT_FALSE(HVNetworkMonitor::isConnectedToCellular());
    shared->privateQueue()->synchronouslyDispatchBlock([] {});
    EXPECT_TRUE(HVNetworkMonitor::isConnectedToWifi());

    NetworkReachability::simulate(Reachable | ConnectionRequired, Reachable);
    ASSERT_TRUE(runMainLoopUntil([&] { return shared->state() == 1; }));
    EXPECT_FALSE(HVNetworkMonitor::isConnectedToInternet());
    shared->privateQueue()->synchronouslyDispatchBlock([] {});
    EXPECT_FALSE(HVNetworkMonitor::isConnectedToWifi());
}
