// Writing and reading the stored form of a day-long recording (100k samples at 1 Hz), as the
// activity store does for every workout it saves and its migration for every workout it reads.
// The archive's size goes out as the counter "bytes".

#include "MRWorkout.h"
#include "MRWorkoutLap.h"

#include "Platform/Foundation/KeyedArchiver.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int SampleCount = 100000;
constexpr double DayStart = 700000000;

std::shared_ptr<MRWorkout> recordedDay()
{
    MRTrack::TrackPoints samples;
    samples.reserve(SampleCount);
    for (int i = 0; i < SampleCount; ++i) {
        auto sample = MRWorkoutPoint::workoutPointWithDistance(2.8 * i, DayStart + i);
        sample->setHeartRate(std::uint64_t(130 + i % 40));
        sample->setCadence(std::uint64_t(80 + i % 11));
        samples.append(sample);
    }
    auto workout = MRWorkout::workout();
    workout->setWorkoutPoints(samples);
    workout->setName(QStringLiteral("Day"));
    workout->setCalories(5200);
    return workout;
}

void BM_WorkoutArchiveWrite(benchmark::State &state)
{
    auto workout = recordedDay();
    qsizetype bytes = 0;
    for (auto _ : state) {
        const QByteArray data = platform::KeyedArchiver::archivedData(workout);
        bytes = data.size();
        benchmark::DoNotOptimize(data.constData());
    }
    state.counters["bytes"] = double(bytes);
    state.SetItemsProcessed(state.iterations() * SampleCount);
}
BENCHMARK(BM_WorkoutArchiveWrite)->Unit(benchmark::kMillisecond);

void BM_WorkoutArchiveRead(benchmark::State &state)
{
    const QByteArray data = recordedDay()->encode();
    for (auto _ : state) {
        auto workout = MRWorkout::decode(data);
        benchmark::DoNotOptimize(workout.get());
    }
    state.counters["bytes"] = double(data.size());
    state.SetItemsProcessed(state.iterations() * SampleCount);
}
BENCHMARK(BM_WorkoutArchiveRead)->Unit(benchmark::kMillisecond);

} // namespace
