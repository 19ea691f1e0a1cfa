#include "HVDownloadManager3.h"
#include "HVDownloadManagerCache.h"
#include "HVNetworkMonitor.h"
#include "LocalHttpServer.h"
#include "TBSerialDispatchQueue.h"

#include "Platform/Net/NetworkReachability.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

constexpr int burstSize = 200;
// Each URL is asked for this many times in all.
constexpr int appendsPerURL = 10;
// The local server answers each request after this long.
constexpr int serverDelayMs = 5;
// Rounds of memory hits, whose median rate is reported.
constexpr int hitRounds = 7;

// Turns the main thread's event loop, where the local server answers, until the condition holds
// or the time-out passes. It naps between turns rather than spinning: on a busy machine a
// spinning loop takes the cores the download manager's threads need.
bool turnMainLoopUntil(const std::function<bool()> &condition, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

void turnMainLoopFor(int milliseconds)
{
    turnMainLoopUntil([] { return false; }, milliseconds);
}

// Appends in bursts of 200 (the main loop turns 10 ms between bursts, as a map would between
// redraws) for urls distinct URLs, each asked for ten times, against the loopback server
// answering after 5 ms. Equal requests must share one transfer: exactly one per URL. Then rounds
// of the same number of appends again, all answered from memory.
void BM_DownloadManagerBurstsOfAppends(benchmark::State &state)
{
    const int urls = int(state.range(0));
    const int appends = urls * appendsPerURL;
    platform::NetworkReachability::simulate(platform::kSCNetworkReachabilityFlagsReachable);
    turnMainLoopUntil([] { return HVNetworkMonitor::sharedMonitor()->state() == HVNetworkMonitorStateReachable; }, 5000);

    for (auto _ : state) {
        LocalHttpServer server;
        LocalHttpServer::Route route;
        route.body = QByteArray(2048, 't');
        route.delayMs = serverDelayMs;
        QList<QString> addresses;
        for (int i = 0; i < urls; ++i) {
            const QString path = QStringLiteral("/tile/%1").arg(i);
            server.setRoute(path, route);
            addresses.append(server.address(path));
        }
        // Memory keeps 500 answers unless told otherwise; here it must keep every URL, so that
        // the second round is all memory hits.
        HVDownloadManagerMemoryCacheMaximumItemsCount = std::uint64_t(urls);
        auto callbacks = TBDispatchQueue::serialDispatchQueueWithLabel(QStringLiteral("DownloadManagerBench.callbacks"));
        auto manager = HVDownloadManager3::create(callbacks);
        manager->count();
        std::atomic<int> completions{0};
        const auto block = [&completions](const QByteArray &, const platform::Error &, std::uint64_t *,
                                          HVDownloadResultStats) { ++completions; };

        // The default configuration keeps answers in memory: a URL asked for again after its
        // transfer is a memory hit, so that only folding and memory may spare transfers.
        const auto keep = HVDownloadManagerConfiguration::createDefaultConfiguration();
        QElapsedTimer total;
        total.start();
        qint64 appendNanoseconds = 0;
        for (int first = 0; first < appends; first += burstSize) {
            QElapsedTimer burst;
            burst.start();
            for (int i = first; i < std::min(first + burstSize, appends); ++i)
                manager->downloadURLRequest(HVURLRequest::requestWithURLString(addresses[i % urls]), keep, block);
            // Counted until the scheduler has decided on every append of the burst.
            manager->count();
            appendNanoseconds += burst.nsecsElapsed();
            turnMainLoopFor(10);
        }
        if (!turnMainLoopUntil([&] { return completions.load() >= appends; }, 60000))
            state.SkipWithError("not every request was answered");
        const double totalSeconds = total.nsecsElapsed() / 1e9;
        turnMainLoopFor(50);
        const int transfers = int(server.requests().size());
        const int answered = completions.load();

        // Memory hits: the same appends again, every URL now in memory, in several rounds of
        // fresh requests; one round lasts some 50 ms, so the median of the rounds is reported.
        // The callers' requests are made beforehand: only the manager's work is timed.
        std::vector<double> hitRates;
        int expected = answered;
        for (int round = 0; round < hitRounds; ++round) {
            QList<std::shared_ptr<HVURLRequest>> requests;
            for (int i = 0; i < appends; ++i)
                requests.append(HVURLRequest::requestWithURLString(addresses[i % urls]));
            expected += appends;
            QElapsedTimer hits;
            hits.start();
            for (const auto &request : std::as_const(requests))
                manager->downloadURLRequest(request, keep, block);
            if (!turnMainLoopUntil([&] { return completions.load() >= expected; }, 60000))
                state.SkipWithError("not every memory hit was answered");
            hitRates.push_back(appends / (hits.nsecsElapsed() / 1e9));
        }
        std::sort(hitRates.begin(), hitRates.end());

        state.counters["transfers"] = transfers;
        state.counters["completions"] = answered;
        state.counters["total_s"] = totalSeconds;
        state.counters["us_per_append"] = appendNanoseconds / 1e3 / appends;
        state.counters["memory_hits_per_s"] = hitRates[hitRates.size() / 2];
        state.counters["memory_hits_per_s_slowest"] = hitRates.front();
        if (transfers != urls || answered != appends || int(server.requests().size()) != urls)
            state.SkipWithError("not one transfer per URL and one completion per append");
        manager->cancel();
        manager->count();
    }
    HVDownloadManagerMemoryCacheMaximumItemsCount = 500;
    platform::NetworkReachability::simulate(std::nullopt);
}
BENCHMARK(BM_DownloadManagerBurstsOfAppends)->Arg(500)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
