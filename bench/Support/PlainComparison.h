#pragma once

// What the benchmarks that run against a plain implementation of the same work share:
// wall-clock timing of a run, the median of the runs, and the counters that print both medians
// with their ratio.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace plaincomparison {

inline double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

inline void reportMedians(benchmark::State &state, const std::vector<double> &times,
                          const std::vector<double> &plainTimes)
{
    state.counters["medianMs"] = 1000 * median(times);
    state.counters["plainMs"] = 1000 * median(plainTimes);
    state.counters["ratio"] = median(times) / median(plainTimes);
}

} // namespace plaincomparison
