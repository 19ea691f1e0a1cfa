#include "HVTaskQueue.h"

#include "Platform/Foundation/Clock.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int pendingTasks = 10000;

// A queue with 10k pending tasks of distinct signatures, on a manual clock that the benchmark
// moves so that the tasks are due (or not).
struct PendingQueue
{
    explicit PendingQueue(double delay)
    {
        platform::Clock::install(clock);
        for (int i = 0; i < pendingTasks; ++i)
            queue->dispatchTaskMain(QStringLiteral("task %1").arg(i), delay, [this] { ++runs; });
    }
    ~PendingQueue()
    {
        queue->dispose();
        platform::Clock::install(nullptr);
    }

    std::shared_ptr<platform::ManualClock> clock = std::make_shared<platform::ManualClock>();
    std::shared_ptr<HVTaskQueue> queue = HVTaskQueue::create(TBDispatchQueue::mainQueue());
    int runs = 0;
};

// A tick that finds nothing due among 10k pending tasks.
void BM_TaskQueueTickNothingDue(benchmark::State &state)
{
    PendingQueue pending(3600);
    pending.clock->advance(0.2);
    for (auto _ : state)
        pending.queue->updateFromTimer();
    benchmark::DoNotOptimize(pending.runs);
}
BENCHMARK(BM_TaskQueueTickNothingDue)->Unit(benchmark::kMicrosecond);

// A tick that runs all of 10k due tasks (the manual clock does not move, so the 0.1 s budget
// never ends the tick early).
void BM_TaskQueueTickRunsAllDue(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        PendingQueue pending(0.1);
        pending.clock->advance(0.2);
        state.ResumeTiming();
        pending.queue->updateFromTimer();
        state.PauseTiming();
        if (pending.runs != pendingTasks)
            state.SkipWithError("not every task ran");
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TaskQueueTickRunsAllDue)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
