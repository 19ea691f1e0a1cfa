// Hit testing a long section (100k points, a winding day-long course): the merge asks every
// section near a point for its hit range, and a click on the map does the same. The walk stops
// after the first run of hits, so a point near the section's end costs the most; a point inside
// the section's bounds that hits nothing costs a whole walk as well.

#include "MRSection.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

constexpr int SectionPointCount = 100000;
constexpr double Accuracy = 10.0;

GeoPoint courseAt(int i)
{
    GeoPoint p = HVZeroGeoPoint;
    p.lon = 8.5 + 0.00002 * i + 0.001 * std::sin(i * 0.001);
    p.lat = 47.3 + 0.001 * std::cos(i * 0.0013);
    return p;
}

MRSectionPtr longSection()
{
    MRTrack::TrackPoints points;
    points.reserve(SectionPointCount);
    for (int i = 0; i < SectionPointCount; ++i)
        points.append(MRTrackPoint::trackPointWithGeoPosition(courseAt(i)));
    return MRSection::sectionWithTrackPoints(points);
}

const MRSectionPtr &sharedSection()
{
    static const MRSectionPtr section = longSection();
    return section;
}

// Argument: the track-point index near which the point lies, 3 m north of the track; -1 for a
// point inside the bounds but 100 m off the track.
void BM_SectionHitRangeForGeoPoint(benchmark::State &state)
{
    const MRSectionPtr &section = sharedSection();
    GeoPoint point = courseAt(state.range(0) < 0 ? SectionPointCount / 2 : int(state.range(0)));
    point.lat += (state.range(0) < 0 ? 100 : 3) * HVGeoLatitudeDegreesPerMeter;
    for (auto _ : state) {
        const GeoRange hit = section->hitRangeForGeoPoint(point, Accuracy);
        benchmark::DoNotOptimize(hit);
    }
    state.SetItemsProcessed(state.iterations() * SectionPointCount);
}
BENCHMARK(BM_SectionHitRangeForGeoPoint)
    ->Arg(SectionPointCount / 2)
    ->Arg(SectionPointCount - 2)
    ->Arg(-1)
    ->Unit(benchmark::kMillisecond);

} // namespace
