#include "HVIndexPriorityQueue.h"

#include <benchmark/benchmark.h>

#include <QRandomGenerator>

#include <vector>

namespace {

// The open list of a shortest-path search: n targets under scattered node hashes are opened,
// one in ten is offered a shorter path while open, then all are taken out in order.
void BM_IndexPriorityQueueSearchPattern(benchmark::State &state)
{
    const std::size_t count = std::size_t(state.range(0));
    QRandomGenerator random(11);
    std::vector<std::size_t> indexes(count);
    std::vector<double> costs(count);
    for (std::size_t i = 0; i < count; ++i) {
        indexes[i] = std::size_t(random.generate64() >> 2);
        costs[i] = random.bounded(100000.0);
    }
    for (auto _ : state) {
        auto queue = HVIndexPriorityQueue<QVariant>::initOnDispatchQueue(TBDispatchQueue::mainQueue());
        for (std::size_t i = 0; i < count; ++i) {
            queue->addIndex(indexes[i], costs[i]);
            if (i % 10 == 9)
                queue->mergeIndex(indexes[i / 2], costs[i / 2] * 0.5);
        }
        std::size_t popped = 0;
        while (queue->count() > 0)
            popped += queue->popMinimum() != NSNotFound;
        benchmark::DoNotOptimize(popped);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_IndexPriorityQueueSearchPattern)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Raised values: each marked index is placed again only when it reaches the top.
void BM_IndexPriorityQueueRaisedValues(benchmark::State &state)
{
    const std::size_t count = std::size_t(state.range(0));
    for (auto _ : state) {
        auto queue = HVIndexPriorityQueue<QVariant>::initOnDispatchQueue(TBDispatchQueue::mainQueue());
        for (std::size_t i = 0; i < count; ++i)
            queue->addIndex(i, double(i));
        for (std::size_t i = 0; i < count; i += 10)
            queue->updateIndex(i, double(count + i));
        while (queue->count() > 0)
            benchmark::DoNotOptimize(queue->popMinimum());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_IndexPriorityQueueRaisedValues)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace
