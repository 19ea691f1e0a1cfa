#include "HVPriorityQueue.h"
#include "HVSparseArray.h"

#include <benchmark/benchmark.h>

#include <QRandomGenerator>

#include <memory>
#include <vector>

namespace {

// Node identifiers as an importer meets them: large and far apart.
std::vector<std::size_t> scatteredIndexes(std::size_t count)
{
    QRandomGenerator random(7);
    std::vector<std::size_t> indexes(count);
    for (std::size_t &index : indexes)
        index = std::size_t(random.generate64() >> 24);
    return indexes;
}

std::shared_ptr<HVSparseArray<QVariant>> filledArray(const std::vector<std::size_t> &indexes)
{
    auto array = HVSparseArray<QVariant>::initInOnceContext(1);
    for (std::size_t i = 0; i < indexes.size(); ++i)
        array->setObject(QVariant::fromValue(qulonglong(i)), indexes[i]);
    return array;
}

// Storing n objects under scattered indexes.
void BM_SparseArrayInsert(benchmark::State &state)
{
    const auto indexes = scatteredIndexes(std::size_t(state.range(0)));
    for (auto _ : state) {
        auto array = filledArray(indexes);
        benchmark::DoNotOptimize(array->count());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SparseArrayInsert)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// Looking n stored indexes up.
void BM_SparseArrayLookup(benchmark::State &state)
{
    const auto indexes = scatteredIndexes(std::size_t(state.range(0)));
    const auto array = filledArray(indexes);
    for (auto _ : state) {
        qulonglong sum = 0;
        for (const std::size_t index : indexes)
            sum += array->objectAtIndex(index).toULongLong();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SparseArrayLookup)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// Walking n objects in index order after a change (so the index list is built again).
void BM_SparseArrayOrderedWalk(benchmark::State &state)
{
    const auto indexes = scatteredIndexes(std::size_t(state.range(0)));
    const auto array = filledArray(indexes);
    for (auto _ : state) {
        array->setObject(QVariant(0), 0);
        std::size_t visited = 0;
        array->enumerateObjectsUsingBlock([&](const QVariant &, std::size_t, bool *) { ++visited; });
        benchmark::DoNotOptimize(visited);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SparseArrayOrderedWalk)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// Queuing n objects with random values and popping them all, as a route search drains its
// open list.
template<typename Object, typename Value>
void addAndPopAll(benchmark::State &state)
{
    const std::size_t count = std::size_t(state.range(0));
    QRandomGenerator random(11);
    std::vector<double> values(count);
    for (double &value : values)
        value = random.generateDouble() * 1e6;
    for (auto _ : state) {
        HVPriorityQueue<Object, Value> queue;
        for (std::size_t i = 0; i < count; ++i)
            queue.addObject(Object(qulonglong(i + 1)), Value(values[i]));
        std::size_t popped = 0;
        while (queue.count() > 0) {
            queue.popMinimum();
            ++popped;
        }
        benchmark::DoNotOptimize(popped);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_PriorityQueueAddPop(benchmark::State &state)
{
    addAndPopAll<quint64, double>(state);
}
BENCHMARK(BM_PriorityQueueAddPop)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// The same with values and objects held as QVariant, as the kit's plain queue holds them.
void BM_PriorityQueueAddPopVariants(benchmark::State &state)
{
    addAndPopAll<QVariant, QVariant>(state);
}
BENCHMARK(BM_PriorityQueueAddPopVariants)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// Lowering the values of queued objects one by one (the search finds shorter ways), then
// draining the queue.
void BM_PriorityQueueUpdate(benchmark::State &state)
{
    const std::size_t count = std::size_t(state.range(0));
    QRandomGenerator random(13);
    for (auto _ : state) {
        HVPriorityQueue<quint64, double> queue;
        for (std::size_t i = 0; i < count; ++i)
            queue.addObject(i, 1e6 + double(i));
        for (std::size_t i = 0; i < count; ++i)
            queue.updateObject(i, random.generateDouble() * 1e6);
        while (queue.count() > 0)
            queue.popMinimum();
        benchmark::DoNotOptimize(queue.count());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PriorityQueueUpdate)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

} // namespace
