// Creating key-value observers for many objects: one observer per object with three key paths
// (trigger 3, so each observation also reports its initial value), then disposing them.

#include "HVKeyValueObserver.h"

#include "Platform/Foundation/ClassRegistration.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// The observed object. Its setters hand the field and the new value to changeValueForKey instead
// of assigning directly, and the key given there has to equal the property name registered below.
class BenchItem : public platform::Object
{
public:
    int count() const { return _count; }
    void setCount(int count) { changeValueForKey("count", _count, count); }
    QString title() const { return _title; }
    void setTitle(const QString &title) { changeValueForKey("title", _title, title); }
    double weight() const { return _weight; }
    void setWeight(double weight) { changeValueForKey("weight", _weight, weight); }

private:
    int _count = 0;
    QString _title;
    double _weight = 0;
};

// Namespace scope makes the registration run during static initialisation, before any benchmark
// looks a key path up by name.
const auto benchItemClass = platform::ClassRegistration<BenchItem>(QStringLiteral("KeyValueObserverBenchItem"))
                                .property(QStringLiteral("count"), &BenchItem::count, &BenchItem::setCount)
                                .property(QStringLiteral("title"), &BenchItem::title, &BenchItem::setTitle)
                                .property(QStringLiteral("weight"), &BenchItem::weight, &BenchItem::setWeight);

void BM_CreateKeyValueObservers(benchmark::State &state)
{
    const auto objectCount = std::size_t(state.range(0));
    std::vector<std::shared_ptr<BenchItem>> items;
    items.reserve(objectCount);
    for (std::size_t i = 0; i < objectCount; ++i)
        items.push_back(std::make_shared<BenchItem>());
    const QStringList keyPaths{QStringLiteral("count"), QStringLiteral("title"), QStringLiteral("weight")};
    std::int64_t calls = 0;
    // The block counts through a reference, so calls is declared before the observers and outlives
    // them.
    const HVKeyValueObserver::Block block = [&calls](const platform::ObjectPtr &, const QString &, const QVariant &,
                                                     const QVariant &) { ++calls; };

    std::vector<std::shared_ptr<HVKeyValueObserver>> observers;
    observers.reserve(objectCount);
    for (auto _ : state) {
        for (const auto &item : items) {
            auto observer = HVKeyValueObserver::observerOnObject(item);
            observer->observeKeyPaths(keyPaths, 3, block);
            observers.push_back(std::move(observer));
        }
        // Disposal is left out of the measured time. Clearing the vector keeps its capacity, so
        // later iterations append without reallocating and never meet observers already disposed.
        state.PauseTiming();
        for (const auto &observer : observers)
            observer->dispose();
        observers.clear();
        state.ResumeTiming();
    }
    // One item is one observed key path: 10000 objects with three paths count as 30000 per
    // iteration.
    state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(objectCount) * keyPaths.size());
    // A total over all iterations, not a figure per iteration.
    state.counters["initialCalls"] = double(calls);
}

BENCHMARK(BM_CreateKeyValueObservers)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_ChangeObservedValue(benchmark::State &state)
{
    auto item = std::make_shared<BenchItem>();
    auto observer = HVKeyValueObserver::observerOnObject(item);
    std::int64_t calls = 0;
    observer->observeKeyPath(QStringLiteral("count"), 2,
                             [&calls](const platform::ObjectPtr &, const QString &, const QVariant &,
                                      const QVariant &) { ++calls; });
    // Counting up from the field's initial 0 makes every assignment a real change: the first sets
    // 1, the next 2.
    int value = 0;
    for (auto _ : state)
        item->setCount(++value);
    benchmark::DoNotOptimize(calls);
    // Disposed by hand while calls is still alive: calls is declared after observer, so it would
    // be destroyed first at the end of the function.
    observer->dispose();
}

BENCHMARK(BM_ChangeObservedValue);

} // namespace
