// Zone look-ups run once per workout point; the target is 1 µs a look-up. The reference is a
// plain walk over the same limits in a vector, the least any look-up has to do.

#include "SportActivityTools.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

void BM_SpeedZoneForSpeed(benchmark::State &state)
{
    const SportActivityTools &tools = SportActivityTools::sharedInstance();
    tools.speedZoneForSpeed(0, 3); // loads the catalogue
    double speed = 0.0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(tools.speedZoneForSpeed(speed, 3));
        speed = speed > 7.5 ? 0.0 : speed + 0.37;
    }
}
BENCHMARK(BM_SpeedZoneForSpeed);

void BM_SpeedZoneReferenceVectorWalk(benchmark::State &state)
{
    const std::vector<double> limits{2.2, 2.8, 3.3, 3.8, 4.5, 7.0};
    double speed = 0.0;
    for (auto _ : state) {
        std::size_t zone = 0;
        while (zone < limits.size() && limits[zone] <= speed)
            ++zone;
        benchmark::DoNotOptimize(zone);
        speed = speed > 7.5 ? 0.0 : speed + 0.37;
    }
}
BENCHMARK(BM_SpeedZoneReferenceVectorWalk);

} // namespace
