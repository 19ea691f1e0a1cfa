// The derived values of a day-long track (100k points at 1 Hz, a walk with climbs and stops):
// the first computation, which measures every segment and writes the cumulative distances into
// the points, against the cached answers that the map view, graphs and diary read afterwards.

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

} // namespace
