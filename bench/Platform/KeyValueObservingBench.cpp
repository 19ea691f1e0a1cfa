// Costs of the object runtime on the paths that model code takes most often: a typed setter of
// an object nobody observes (must stay close to a plain assignment), a setter of an observed
// key, and key-value coding through QVariant.

#include "Platform/Foundation/ClassRegistration.h"
#include "Platform/Foundation/KeyValueObserver.h"
#include "Platform/Foundation/Object.h"

#include <benchmark/benchmark.h>

namespace {

// One double with a notifying setter and a plain one, so both kinds of write are measured on the
// same object layout.
class ObservedPoint : public platform::Object
{
public:
    double altitude() const { return _altitude; }
    // The key given here must match the one registered below and the one observers subscribe to;
    // the member goes along so that the helper can work on it directly.
    void setAltitude(double altitude) { changeValueForKey("altitude", _altitude, altitude); }
    // The same member written without any notification, for comparison.
    void setAltitudePlain(double altitude) { _altitude = altitude; }

private:
    double _altitude = 0;
};

// Initialised before main, so the class and its key are registered by the time a benchmark runs.
// The key maps to the getter and setter, which key-value coding reaches by name.
const auto benchPointClass = platform::ClassRegistration<ObservedPoint>(QStringLiteral("ObservedPoint"))
                                 .property(QStringLiteral("altitude"), &ObservedPoint::altitude, &ObservedPoint::setAltitude);

class CountingObserver : public platform::KeyValueObserver
{
public:
    void observeValueForKeyPath(const QString &, platform::Object *, const platform::KeyValueChange &change,
                                void *) override
    {
        // Handing the new value to the optimiser barrier keeps the read of the change from being
        // dropped.
        ++count;
        benchmark::DoNotOptimize(change.newValue);
    }
    long count = 0;
};

void BM_PlainMemberAssignment(benchmark::State &state)
{
    const auto point = std::make_shared<ObservedPoint>();
    unsigned counter = 0;
    for (auto _ : state) {
        // The mask keeps values in 0 to 1023: 1023 is followed by 0, so each write differs from
        // the previous one.
        point->setAltitudePlain(double(++counter & 1023));
        benchmark::DoNotOptimize(point.get());
        // With the pointer escaped above, the clobber forces the store to really happen on each
        // pass; otherwise the compiler could drop it.
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PlainMemberAssignment);

void BM_TypedSetterUnobserved(benchmark::State &state)
{
    const auto point = std::make_shared<ObservedPoint>();
    unsigned counter = 0;
    for (auto _ : state) {
        // Same value sequence as the plain assignment, so the difference in time is the setter's
        // own cost.
        point->setAltitude(double(++counter & 1023));
        benchmark::DoNotOptimize(point.get());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_TypedSetterUnobserved);

// One million changes of an observed key, each delivered with its new and old value.
void BM_TypedSetterObserved1M(benchmark::State &state)
{
    const auto point = std::make_shared<ObservedPoint>();
    CountingObserver observer;
    point->addObserver(&observer, QStringLiteral("altitude"),
                       platform::KeyValueObservingOptionNew | platform::KeyValueObservingOptionOld);
    for (auto _ : state) {
        // The values run from 0 to 999999, so consecutive writes differ, also across passes
        // (999999 to 0); only the very first write repeats the initial 0.
        for (int i = 0; i < 1'000'000; ++i)
            point->setAltitude(double(i));
    }
    // The observer is a local that is destroyed before the point, so its registration must end
    // here.
    point->removeObserver(&observer, QStringLiteral("altitude"));
    state.SetItemsProcessed(state.iterations() * 1'000'000);
}
BENCHMARK(BM_TypedSetterObserved1M)->Unit(benchmark::kMillisecond);

void BM_SetValueForKeyObserved1M(benchmark::State &state)
{
    const auto point = std::make_shared<ObservedPoint>();
    CountingObserver observer;
    point->addObserver(&observer, QStringLiteral("altitude"),
                       platform::KeyValueObservingOptionNew | platform::KeyValueObservingOptionOld);
    const QString key = QStringLiteral("altitude");
    for (auto _ : state) {
        // Each double is turned into a QVariant inside the timed loop, so that conversion counts
        // too.
        for (int i = 0; i < 1'000'000; ++i)
            point->setValueForKey(double(i), key);
    }
    point->removeObserver(&observer, key);
    state.SetItemsProcessed(state.iterations() * 1'000'000);
}
BENCHMARK(BM_SetValueForKeyObserved1M)->Unit(benchmark::kMillisecond);

void BM_ValueForKey(benchmark::State &state)
{
    const auto point = std::make_shared<ObservedPoint>();
    point->setAltitude(812.5);
    const QString key = QStringLiteral("altitude");
    for (auto _ : state) {
        QVariant value = point->valueForKey(key);
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(BM_ValueForKey);

void BM_SetValueForKeyUnobserved(benchmark::State &state)
{
    const auto point = std::make_shared<ObservedPoint>();
    const QString key = QStringLiteral("altitude");
    // Built once, so its construction is not timed. From the second pass on, the value written
    // equals the stored one.
    const QVariant value(812.5);
    for (auto _ : state) {
        point->setValueForKey(value, key);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SetValueForKeyUnobserved);

} // namespace
