// Formatting distances for a table column: every value goes through the unit-system check
// (cached for 10 seconds), the distance style and the locale's number formatting.

#include "LocalizedDistanceFormatter.h"

#include <benchmark/benchmark.h>

namespace {

void BM_DistanceFormatterStringForObjectValue(benchmark::State &state)
{
    LocalizedDistanceFormatter formatter;
    double metres = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(formatter.stringForObjectValue(metres));
        metres = metres > 200'000 ? 0 : metres + 37.5;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DistanceFormatterStringForObjectValue);

void BM_DistanceFormatterParse(benchmark::State &state)
{
    LocalizedDistanceFormatter formatter;
    const QString text = formatter.stringForObjectValue(12345.0);
    for (auto _ : state) {
        QVariant value;
        benchmark::DoNotOptimize(formatter.getObjectValue(&value, text, nullptr));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DistanceFormatterParse);

} // namespace
