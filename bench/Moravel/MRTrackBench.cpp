// A day-long track (100k points at 1 Hz, a walk with climbs and stops).
// The derived values: the first computation, which measures every segment and writes the
// cumulative distances into the points, against the cached answers that the map view, graphs
// and diary read afterwards. The compression to a point budget, as the route export and the mean
// track ask for it: a bisection over the epsilon with one Douglas–Peucker pass per step.

#include "MRTrack.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

constexpr int PointCount = 100000;

std::shared_ptr<MRTrack> dayTrack()
{
    MRTrack::TrackPoints points;
    points.reserve(PointCount);
    for (int i = 0; i < PointCount; ++i) {
        GeoPoint p = HVZeroGeoPoint;
        // Alternating walking (about 1.5 m/s) and standing still, on a winding course.
        const bool moving = (i / 600) % 5 != 4;
        const double step = moving ? 0.00002 : 0;
        p.lon = 8.5 + step * i + 0.001 * std::sin(i * 0.001);
        p.lat = 47.3 + 0.001 * std::cos(i * 0.0013);
        p.alt = 400 + 150 * std::sin(i * 0.0002) + 3 * std::sin(i * 0.05);
        p.time = 700000000 + i;
        points.append(MRTrackPoint::trackPointWithGeoPosition(p));
    }
    return MRTrack::trackWithTrackPoints(points);
}

double allAggregates(MRTrack &track)
{
    return track.distance() + track.duration() + track.avgSpeed() + track.maxSpeed() + track.minSpeed()
           + track.movingDuration() + track.movingSpeed() + track.ascent() + track.descent()
           + track.altitudeDifference() + track.slope() + track.geoBounds().topRight.lat;
}

void BM_TrackAggregatesFirst(benchmark::State &state)
{
    auto track = dayTrack();
    for (auto _ : state) {
        state.PauseTiming();
        track->flush();
        track->removeTrackPointDistance();
        state.ResumeTiming();
        benchmark::DoNotOptimize(allAggregates(*track));
    }
    state.SetItemsProcessed(state.iterations() * PointCount);
}
BENCHMARK(BM_TrackAggregatesFirst)->Unit(benchmark::kMillisecond);

void BM_TrackAggregatesCached(benchmark::State &state)
{
    auto track = dayTrack();
    allAggregates(*track);
    for (auto _ : state)
        benchmark::DoNotOptimize(allAggregates(*track));
}
BENCHMARK(BM_TrackAggregatesCached);

void BM_TrackCompressToMaxCount(benchmark::State &state)
{
    auto track = dayTrack();
    track->distance();
    std::size_t kept = 0;
    for (auto _ : state) {
        auto compressed = track->compressedTrackWithMaxTrackPointCount(std::size_t(state.range(0)));
        kept = compressed->count();
        benchmark::DoNotOptimize(kept);
    }
    state.counters["kept"] = double(kept);
    state.SetItemsProcessed(state.iterations() * PointCount);
}
BENCHMARK(BM_TrackCompressToMaxCount)->Arg(500)->Unit(benchmark::kMillisecond);

// One Douglas–Peucker pass at a fixed accuracy (metres), the step the bisection repeats.
void BM_TrackDouglasPeucker(benchmark::State &state)
{
    const auto points = dayTrack()->trackPoints();
    std::size_t kept = 0;
    for (auto _ : state) {
        kept = std::size_t(MRTrack::douglasPeucker(points, double(state.range(0))).size());
        benchmark::DoNotOptimize(kept);
    }
    state.counters["kept"] = double(kept);
    state.SetItemsProcessed(state.iterations() * PointCount);
}
BENCHMARK(BM_TrackDouglasPeucker)->Arg(5)->Arg(50)->Unit(benchmark::kMillisecond);

} // namespace
