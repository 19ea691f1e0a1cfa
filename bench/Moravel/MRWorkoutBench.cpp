// A day-long recorded workout (100k samples at 1 Hz with heart rate, cadence, power and
// temperature) with and without 500 laps: the summary values after a change, and the division
// of the recording into laps by their times as the importers do it.

#include "MRWorkout.h"
#include "MRWorkoutLap.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

// Times a workout's summary, its split into laps and the work on the laps afterwards. One
// generator builds the samples and another the lap times; the lap benchmarks combine them through
// workoutSplittedForLaps. Samples and laps count from the same start time, which is what lines
// them up. Caches are flushed inside the timed loops, so that each pass computes again instead of
// reading earlier answers.
constexpr int WorkoutPointCount = 100000;
constexpr int LapCount = 500;
constexpr double Start = 700000000;

MRTrack::TrackPoints daySamples()
{
    MRTrack::TrackPoints points;
    points.reserve(WorkoutPointCount);
    double distance = 0;
    for (int i = 0; i < WorkoutPointCount; ++i) {
        // The samples carry time and distance but are given no position here.
        auto point = MRWorkoutPoint::workoutPoint();
        // Running at about 3 m/s with a standing minute every ten.
        const double speed = (i / 60) % 10 == 9 ? 0 : 3 + 0.5 * std::sin(i * 0.01);
        // Added before it is stored, so the first sample already stands at 3 m. During samples 540
        // to 599 the speed is 0 and the distance stays level.
        distance += speed;
        point->setTime(Start + i);
        point->setDistance(distance);
        point->setHeartRate(std::uint64_t(140 + 20 * std::sin(i * 0.001)));
        // Every seventh sample has cadence 0, which mixes zeros into the values being averaged.
        point->setCadence(i % 7 == 0 ? 0 : 85);
        point->setPower(std::uint64_t(200 + 50 * std::sin(i * 0.003)));
        point->setTemperature(18 + 4 * std::sin(i * 0.0001));
        point->setVerticalOscillation(80 + 5 * std::sin(i * 0.02));
        points.append(point);
    }
    return points;
}

MRWorkout::Laps lapTimes()
{
    MRWorkout::Laps laps;
    // 100000 samples over 500 laps give 200 seconds per lap.
    const double length = double(WorkoutPointCount) / LapCount;
    for (int i = 0; i < LapCount; ++i) {
        auto lap = std::make_shared<MRWorkoutLap>();
        lap->setStartTime(Start + i * length);
        // One second short of the spacing, so neighbouring laps share no sample time: lap 1 runs
        // from offset 200 to 399 and lap 2 starts at 400.
        lap->setDuration(length - 1);
        laps.append(lap);
    }
    return laps;
}

// The sum mixes units and has no meaning of its own; it makes one result depend on every getter
// called.
double summary(MRWorkout &workout)
{
    return workout.distance() + workout.duration() + workout.movingDuration() + workout.avgSpeed()
           + workout.maxSpeed() + workout.avgHeartRate() + workout.maxHeartRate() + workout.avgCadence()
           + workout.avgPower() + workout.avgVerticalOscillation() + workout.avgTemperature() + workout.calories();
}

void BM_WorkoutAggregates(benchmark::State &state)
{
    auto workout = MRWorkout::workout();
    workout->setWorkoutPoints(daySamples());
    for (auto _ : state) {
        // Without this, passes after the first could be answered from cached values.
        workout->flush();
        benchmark::DoNotOptimize(summary(*workout));
    }
    state.SetItemsProcessed(state.iterations() * WorkoutPointCount);
}
BENCHMARK(BM_WorkoutAggregates)->Unit(benchmark::kMillisecond);

void BM_WorkoutAggregatesWithLaps(benchmark::State &state)
{
    auto recording = MRWorkout::workout();
    recording->setWorkoutPoints(daySamples());
    // The split is done once, outside the timing; the loop measures the recomputation alone.
    auto workout = recording->workoutSplittedForLaps(lapTimes());
    for (auto _ : state) {
        // Every lap recomputes as well, as after a change of the points.
        for (const auto &lap : workout->laps())
            lap->flush();
        workout->flush();
        benchmark::DoNotOptimize(summary(*workout));
    }
    state.SetItemsProcessed(state.iterations() * WorkoutPointCount);
    workout->dispose();
    recording->dispose();
}
BENCHMARK(BM_WorkoutAggregatesWithLaps)->Unit(benchmark::kMillisecond);

void BM_WorkoutSplitForLaps(benchmark::State &state)
{
    auto recording = MRWorkout::workout();
    recording->setWorkoutPoints(daySamples());
    for (auto _ : state) {
        // Each pass gets newly built laps, so none carries state from an earlier split; building
        // them is part of the measured time.
        auto workout = recording->workoutSplittedForLaps(lapTimes());
        benchmark::DoNotOptimize(workout->numLaps());
        // Disposing of the result is kept out of the split's time.
        state.PauseTiming();
        workout->dispose();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * WorkoutPointCount);
}
BENCHMARK(BM_WorkoutSplitForLaps)->Unit(benchmark::kMillisecond);

void BM_WorkoutNormalizeAndPointsOfLaps(benchmark::State &state)
{
    auto recording = MRWorkout::workout();
    recording->setWorkoutPoints(daySamples());
    auto workout = recording->workoutSplittedForLaps(lapTimes());
    for (auto _ : state) {
        // The same workout goes through all passes, so from the second one on this call meets laps
        // it has already handled.
        benchmark::DoNotOptimize(workout->normalizeLaps());
        // Comes after the normalizing and before the two reads, so that they do not reuse the
        // previous pass's values.
        workout->flush();
        benchmark::DoNotOptimize(workout->workoutPoints().size());
        benchmark::DoNotOptimize(workout->geoBounds());
    }
    state.SetItemsProcessed(state.iterations() * WorkoutPointCount);
    workout->dispose();
}
BENCHMARK(BM_WorkoutNormalizeAndPointsOfLaps)->Unit(benchmark::kMillisecond);

} // namespace
