// Compressing a long route for the export panel's preview: the panel makes a new compressed copy
// (at most 500 points) of the selected route on every selection change. Routes of 50k and 100k
// points over sections of 1,000 points in a row. Measured against a plain Douglas–Peucker with a
// bisection of its tolerance over an array of coordinates, in the same run.

#include "PlainComparison.h"

#include "ImportExport/RouteExportController.h"
#include "Document/MyDocument.h"
#include "MRRoute.h"
#include "MRSection.h"
#include "MRSequence.h"
#include "MRTrack.h"
#include "MRWayPoint.h"

#include "Platform/Foundation/UserDefaults.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace RouteExportControllerBenchFile {

constexpr int PointsPerSection = 1000;
constexpr int PreviewPoints = 500;

GeoPoint geo(double lon, double lat)
{
    GeoPoint point = HVZeroGeoPoint;
    point.lon = lon;
    point.lat = lat;
    point.alt = 500;
    return point;
}

// Bends of several scales, as a route through real country has: a wide meander, turns of a few
// hundred metres and small wiggles of many heights. Waves of one height only would make every
// tolerance keep either all their crests or none.
double latitude(int point)
{
    const double wiggle = (0.0002 + 0.0008 * ((point / 125 * 37) % 101) / 100.0) * std::sin(point * 0.05);
    return 47.0 + 0.02 * std::sin(point * 0.0001) + 0.004 * std::sin(point * 0.003) + wiggle + 0.00001 * (point % 7);
}

// A wavy route over sections in a row, with the given number of points.
MRRoutePtr longRoute(int points)
{
    const int sectionCount = points / PointsPerSection;
    QList<std::shared_ptr<MRWayPoint>> wayPoints;
    for (int i = 0; i <= sectionCount; ++i) {
        auto wayPoint = std::make_shared<MRWayPoint>();
        wayPoint->setGeoPosition(geo(8.0 + 0.01 * i, 47.0));
        wayPoints.append(wayPoint);
    }
    QList<std::shared_ptr<MRSection>> sections;
    for (int i = 0; i < sectionCount; ++i) {
        MRTrack::TrackPoints track{wayPoints.at(i)};
        for (int p = 1; p < PointsPerSection - 1; ++p)
            track.append(MRTrackPoint::trackPointWithGeoPosition(
                geo(8.0 + 0.01 * i + 0.01 * p / PointsPerSection, latitude(i * PointsPerSection + p))));
        track.append(wayPoints.at(i + 1));
        sections.append(MRSection::sectionWithTrackPoints(track));
    }
    auto route = std::make_shared<MRRoute>();
    route->setSequence(MRSequence::sequenceWithStart(wayPoints.first(), sections));
    return route;
}

// The plain reference: Douglas–Peucker over (lon, lat) with distances in metres on a local
// plane, its tolerance bisected until at most maxCount points remain.
struct Plain
{
    std::vector<double> x;
    std::vector<double> y;

    void keep(std::size_t first, std::size_t last, double epsilon, std::vector<char> &kept) const
    {
        if (last <= first + 1)
            return;
        const double dx = x[last] - x[first];
        const double dy = y[last] - y[first];
        const double length = std::hypot(dx, dy);
        double farthest = -1;
        std::size_t index = first;
        for (std::size_t i = first + 1; i < last; ++i) {
            const double d = length > 0 ? std::abs(dy * (x[i] - x[first]) - dx * (y[i] - y[first])) / length
                                        : std::hypot(x[i] - x[first], y[i] - y[first]);
            if (d > farthest) {
                farthest = d;
                index = i;
            }
        }
        if (farthest <= epsilon)
            return;
        kept[index] = 1;
        keep(first, index, epsilon, kept);
        keep(index, last, epsilon, kept);
    }

    std::size_t count(double epsilon) const
    {
        std::vector<char> kept(x.size(), 0);
        kept.front() = kept.back() = 1;
        keep(0, x.size() - 1, epsilon, kept);
        std::size_t n = 0;
        for (char k : kept)
            n += std::size_t(k);
        return n;
    }

    std::size_t compress(std::size_t maxCount) const
    {
        double low = 0;
        double high = 100000;
        std::size_t result = count(high);
        while (high - low > 1) {
            const double middle = (low + high) / 2;
            const std::size_t n = count(middle);
            if (n <= maxCount) {
                high = middle;
                result = n;
            } else {
                low = middle;
            }
        }
        return result;
    }
};

void BM_RouteExportPreviewCompression(benchmark::State &state)
{
    const auto route = longRoute(int(state.range(0)));
    platform::UserDefaults::standard().setInteger(PreviewPoints, RouteExportController::CompressTrackPointCountKey);
    const auto document = MyDocument::create();
    const auto exporter = std::make_shared<RouteExportController>(document.get());
    const auto points = route->track()->trackPoints();
    Plain plain;
    for (const auto &point : points) {
        plain.x.push_back(point->longitude() * 111320.0 * std::cos(47.0 * M_PI / 180));
        plain.y.push_back(point->latitude() * 110540.0);
    }
    std::vector<double> times;
    std::vector<double> plainTimes;
    qsizetype kept = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        const auto compressed = exporter->compressedRouteForRoute(route);
        kept = compressed->track()->trackPoints().size();
        benchmark::DoNotOptimize(kept);
        times.push_back(plaincomparison::secondsSince(start));

        start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(plain.compress(PreviewPoints));
        plainTimes.push_back(plaincomparison::secondsSince(start));
    }
    plaincomparison::reportMedians(state, times, plainTimes);
    state.counters["points"] = double(points.size());
    state.counters["kept"] = double(kept);
    exporter->dispose();
    document->dispose();
}
BENCHMARK(BM_RouteExportPreviewCompression)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace RouteExportControllerBenchFile
