// The location track's hot paths against plain implementations of the same work written here:
// the same geodesic distances summed over a vector, a bisection over a vector of course
// distances, and a nested nearest-distance search over plain (latitude, longitude) pairs.
// Each benchmark runs at two sizes, so that the growth of the time can be read off; counters
// give the medians of the track's and the plain implementation's runs and their ratio.

#include "CLLocation+CLLocationAdditions.h"
#include "GeoLocationCoordinate2D.h"
#include "GeoLocationTrack.h"

#include "PlainComparison.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

namespace {

using namespace plaincomparison;

// A winding track around (47, 8), a few metres between locations, one second apart.
QList<platform::Location> windingLocations(int count, double phase = 0)
{
    QList<platform::Location> locations;
    locations.reserve(count);
    for (int k = 0; k < count; ++k) {
        const double t = k * 0.001 + phase;
        const CLLocationCoordinate2D coordinate{47 + 0.05 * std::sin(t) + k * 1e-6, 8 + 0.05 * std::cos(1.3 * t) + phase};
        locations.append(CLLocationAdditions::locationWithCoordinate2D(coordinate, 400 + 50 * std::sin(t * 3),
                                                                        platform::Date(k)));
    }
    return locations;
}

// The plain distance and region: the geodesic summed over the vector, and the bounds.
struct PlainTotals
{
    double distance = 0;
    GeoLocationRegion region = GeoLocationRegionZero;
};

PlainTotals plainTotals(const std::vector<platform::Location> &locations)
{
    PlainTotals totals;
    double south = 90, north = -90, west = 180, east = -180;
    for (std::size_t k = 0; k < locations.size(); ++k) {
        if (k > 0)
            totals.distance += locations[k].distanceFromLocation(locations[k - 1]);
        const CLLocationCoordinate2D c = locations[k].coordinate();
        south = std::min(south, c.latitude);
        north = std::max(north, c.latitude);
        west = std::min(west, c.longitude);
        east = std::max(east, c.longitude);
    }
    totals.region = {{(south + north) / 2, (west + east) / 2}, {north - south, east - west}};
    return totals;
}

} // namespace

// A new track's distance and region (both worked out on first use, so every run makes a track).
static void BM_TrackDistanceAndRegion(benchmark::State &state)
{
    const QList<platform::Location> locations = windingLocations(int(state.range(0)));
    const std::vector<platform::Location> plain(locations.begin(), locations.end());
    std::vector<double> times, plainTimes;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        const GeoLocationTrackPtr track = GeoLocationTrack::trackWithLocations(locations, QString());
        benchmark::DoNotOptimize(track->distance());
        benchmark::DoNotOptimize(track->region());
        times.push_back(secondsSince(start));
        state.PauseTiming();
        start = std::chrono::steady_clock::now();
        const PlainTotals totals = plainTotals(plain);
        benchmark::DoNotOptimize(totals);
        plainTimes.push_back(secondsSince(start));
        if (std::fabs(totals.distance - track->distance()) > 1e-6 * totals.distance) {
            state.SkipWithError("the plain distance differs");
            break;
        }
        state.ResumeTiming();
    }
    reportMedians(state, times, plainTimes);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TrackDistanceAndRegion)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// 10^5 points at course distances spread over the track (its points already built), against a
// bisection and a linear interpolation over a vector of course distances and coordinates.
static void BM_TrackPointAtDistance(benchmark::State &state)
{
    const GeoLocationTrackPtr track = GeoLocationTrack::trackWithLocations(windingLocations(int(state.range(0))), QString());
    const double total = track->distance();
    std::vector<double> courses;
    std::vector<CLLocationCoordinate2D> coordinates;
    for (const GeoLocationTrackPointPtr &point : track->trackPoints()) {
        courses.push_back(point->distance());
        coordinates.push_back(point->location().coordinate());
    }
    constexpr int Lookups = 100000;
    std::vector<double> times, plainTimes;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        double sum = 0;
        for (int k = 0; k < Lookups; ++k)
            sum += track->trackPointAtDistance(total * (k + 0.5) / Lookups)->location().coordinate().latitude;
        times.push_back(secondsSince(start));
        state.PauseTiming();
        start = std::chrono::steady_clock::now();
        double plainSum = 0;
        for (int k = 0; k < Lookups; ++k) {
            const double at = total * (k + 0.5) / Lookups;
            const std::size_t i = std::size_t(std::upper_bound(courses.begin(), courses.end(), at) - courses.begin()) - 1;
            const std::size_t j = std::min(i + 1, courses.size() - 1);
            const double f = j == i ? 0 : (at - courses[i]) / (courses[j] - courses[i]);
            plainSum += coordinates[i].latitude + f * (coordinates[j].latitude - coordinates[i].latitude);
        }
        plainTimes.push_back(secondsSince(start));
        if (std::fabs(sum - plainSum) > 1e-6 * std::fabs(plainSum))
        {
            state.SkipWithError("the plain lookups differ");
            break;
        }
        state.ResumeTiming();
    }
    reportMedians(state, times, plainTimes);
    state.SetItemsProcessed(state.iterations() * Lookups);
}
BENCHMARK(BM_TrackPointAtDistance)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

namespace {

// The plain nearest distance between two polylines of (latitude, longitude) pairs: every point
// of each against every segment of the other, in the plane, then the metres of the best pair.
double plainDistanceBetween(const std::vector<CLLocationCoordinate2D> &p, const std::vector<CLLocationCoordinate2D> &q)
{
    double best = INFINITY;
    CLLocationCoordinate2D bestA{}, bestB{};
    const auto consider = [&](CLLocationCoordinate2D c, CLLocationCoordinate2D a, CLLocationCoordinate2D b) {
        const double dx = b.latitude - a.latitude, dy = b.longitude - a.longitude;
        const double length = dx * dx + dy * dy;
        double f = length > 0 ? ((c.latitude - a.latitude) * dx + (c.longitude - a.longitude) * dy) / length : 0;
        f = std::clamp(f, 0.0, 1.0);
        const CLLocationCoordinate2D foot{a.latitude + f * dx, a.longitude + f * dy};
        const double ex = c.latitude - foot.latitude, ey = c.longitude - foot.longitude;
        const double d = ex * ex + ey * ey;
        if (d < best) {
            best = d;
            bestA = c;
            bestB = foot;
        }
    };
    for (std::size_t i = 0; i < p.size(); ++i)
        for (std::size_t j = 1; j < q.size(); ++j)
            consider(p[i], q[j - 1], q[j]);
    for (std::size_t j = 0; j < q.size(); ++j)
        for (std::size_t i = 1; i < p.size(); ++i)
            consider(q[j], p[i - 1], p[i]);
    return GeoLocationCoordinate2DDistance(bestA, bestB);
}

std::vector<CLLocationCoordinate2D> coordinatesOf(const QList<platform::Location> &locations)
{
    std::vector<CLLocationCoordinate2D> coordinates;
    for (const platform::Location &location : locations)
        coordinates.push_back(location.coordinate());
    return coordinates;
}

} // namespace

// The distance between two tracks of n locations each, 0.01° of longitude apart.
static void BM_DistanceToTrack(benchmark::State &state)
{
    const int n = int(state.range(0));
    const QList<platform::Location> first = windingLocations(n);
    const QList<platform::Location> second = windingLocations(n, 0.01);
    const GeoLocationTrackPtr a = GeoLocationTrack::trackWithLocations(first, QString());
    const GeoLocationTrackPtr b = GeoLocationTrack::trackWithLocations(second, QString());
    const std::vector<CLLocationCoordinate2D> p = coordinatesOf(first);
    const std::vector<CLLocationCoordinate2D> q = coordinatesOf(second);
    std::vector<double> times, plainTimes;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(a->distanceToTrack(*b));
        times.push_back(secondsSince(start));
        state.PauseTiming();
        start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(plainDistanceBetween(p, q));
        plainTimes.push_back(secondsSince(start));
        state.ResumeTiming();
    }
    reportMedians(state, times, plainTimes);
}
BENCHMARK(BM_DistanceToTrack)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);
