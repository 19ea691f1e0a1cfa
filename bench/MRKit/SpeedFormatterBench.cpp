// Formatting and parsing 100,000 speeds, as a diary table column and its editing do: every call
// reads the unit system (cached for 10 seconds), the speed display through the defaults queue and
// the current locale. The reference is the bare work of the same numbers through QLocale, so the
// ratio shows what the formatter adds. The budget is 150 ms for 100,000 pairs.

#include "SpeedFormatter.h"

#include <QLocale>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

constexpr int Pairs = 100'000;

double milliseconds(std::chrono::steady_clock::duration duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

void BM_SpeedFormatAndParse100k(benchmark::State &state)
{
    SpeedFormatter formatter;
    formatter.setBaseType(static_cast<unsigned>(state.range(0)));
    const QLocale locale;
    double reference = 0;
    double measured = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (int index = 0; index < Pairs; ++index) {
            QVariant value;
            const QString text = formatter.stringForDoubleValue(1.0 + index % 500 * 0.01);
            benchmark::DoNotOptimize(formatter.getObjectValue(&value, text, nullptr));
        }
        const auto middle = std::chrono::steady_clock::now();
        for (int index = 0; index < Pairs; ++index) {
            const QString text = locale.toString((1.0 + index % 500 * 0.01) * 3.6, 'f', 2);
            benchmark::DoNotOptimize(locale.toDouble(text));
        }
        const auto end = std::chrono::steady_clock::now();
        measured = milliseconds(middle - start);
        reference = milliseconds(end - middle);
        state.SetIterationTime(measured / 1000);
    }
    state.counters["ms_per_100k"] = measured;
    state.counters["reference_ms"] = reference;
    state.counters["ratio"] = reference > 0 ? measured / reference : 0;
}
BENCHMARK(BM_SpeedFormatAndParse100k)
    ->Arg(SpeedFormatter::DistancePerHour)
    ->Arg(SpeedFormatter::Pace)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

} // namespace
