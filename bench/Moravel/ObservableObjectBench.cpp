// The observable object is the base of every track point: a track of 100k points must not pay
// for observation nobody asked for. Measures making, changing and dropping unobserved objects,
// and a change of an observed one for comparison.

#include "HVObservableObject.h"

#include "Platform/Foundation/ClassRegistration.h"
#include "Platform/Foundation/KeyValueObserver.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

class BenchPoint : public HVObservableObject
{
public:
    ~BenchPoint() override { dispose(); }
    double altitude() const { return _altitude; }
    void setAltitude(double altitude) { changeValueForKey("altitude", _altitude, altitude); }

private:
    double _altitude = 0;
};

const auto benchPointClass =
    platform::ClassRegistration<BenchPoint, HVObservableObject>(QStringLiteral("ObservableObjectBenchPoint"))
        .property(QStringLiteral("altitude"), &BenchPoint::altitude, &BenchPoint::setAltitude);

class CountingObserver : public platform::KeyValueObserver
{
public:
    void observeValueForKeyPath(const QString &, platform::Object *, const platform::KeyValueChange &, void *) override
    {
        ++count;
    }
    long count = 0;
};

// 100k points made, each changed once, then dropped: the life of a loaded track.
void BM_ObservableObjectTrackOfPoints(benchmark::State &state)
{
    const auto count = size_t(state.range(0));
    for (auto _ : state) {
        std::vector<std::shared_ptr<BenchPoint>> points;
        points.reserve(count);
        for (size_t i = 0; i < count; ++i) {
            points.push_back(std::make_shared<BenchPoint>());
            points.back()->setAltitude(double(i));
        }
        benchmark::DoNotOptimize(points.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(count));
}
BENCHMARK(BM_ObservableObjectTrackOfPoints)->Arg(100'000)->Unit(benchmark::kMillisecond);

void BM_ObservableObjectUnobservedChange(benchmark::State &state)
{
    auto point = std::make_shared<BenchPoint>();
    double altitude = 0;
    for (auto _ : state)
        point->setAltitude(altitude += 1);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ObservableObjectUnobservedChange);

void BM_ObservableObjectObservedChange(benchmark::State &state)
{
    auto point = std::make_shared<BenchPoint>();
    CountingObserver observer;
    point->addObserver(&observer, QStringLiteral("altitude"), platform::KeyValueObservingOptionNew);
    double altitude = 0;
    for (auto _ : state)
        point->setAltitude(altitude += 1);
    point->removeObserver(&observer, QStringLiteral("altitude"));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ObservableObjectObservedChange);

} // namespace
