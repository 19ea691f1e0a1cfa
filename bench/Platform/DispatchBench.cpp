// Throughput of the dispatch queues: blocks posted asynchronously and run to the last one.

#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Dispatch/DispatchSemaphore.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <benchmark/benchmark.h>

#include <atomic>

using namespace platform;

namespace {

// One producer posts `count` small blocks onto one serial queue; the time runs until the last
// block has run. Each block captures one pointer, so the block itself needs no allocation and
// the figure is the queue's own cost.
void SerialQueueAsync(benchmark::State &state)
{
    struct Run
    {
        std::size_t ran = 0;
        std::size_t count = 0;
        DispatchSemaphorePtr done = DispatchSemaphore::create(0);
    };
    Run run;
    run.count = std::size_t(state.range(0));
    auto queue = DispatchQueue::createSerial(QStringLiteral("bench.serial"));
    for (auto _ : state) {
        run.ran = 0;
        Run *shared = &run;
        for (std::size_t i = 0; i < run.count; ++i) {
            queue->async([shared] {
                if (++shared->ran == shared->count)
                    shared->done->signal();
            });
        }
        run.done->wait();
        benchmark::DoNotOptimize(run.ran);
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(run.count));
}
BENCHMARK(SerialQueueAsync)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Synchronous dispatch onto an idle serial queue: the caller runs the block itself.
void SerialQueueSync(benchmark::State &state)
{
    auto queue = DispatchQueue::createSerial(QStringLiteral("bench.sync"));
    std::size_t ran = 0;
    for (auto _ : state)
        queue->sync([&ran] { ++ran; });
    benchmark::DoNotOptimize(ran);
    state.SetItemsProcessed(std::int64_t(state.iterations()));
}
BENCHMARK(SerialQueueSync);

// Blocks posted onto the main queue from the main thread, run by its event loop.
void MainQueueAsync(benchmark::State &state)
{
    const auto count = std::size_t(state.range(0));
    auto main = DispatchQueue::main();
    for (auto _ : state) {
        std::size_t ran = 0;
        for (std::size_t i = 0; i < count; ++i)
            main->async([&ran] { ++ran; });
        while (ran < count)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(count));
}
BENCHMARK(MainQueueAsync)->Arg(100'000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
