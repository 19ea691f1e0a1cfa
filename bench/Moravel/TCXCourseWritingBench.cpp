// A long route exported as a TCX course for a GPS device: the course template filled once per
// route point (position, carried elevation, UTC time). Beside it, the same text written by a
// plain loop of string appends, the least any writer of this text has to do; the difference is
// what the template costs. Target: 100,000 points in 0.15 s.

#include "MRExchangeText.h"
#include "MRGPXExchange.h"
#include "MRRoute.h"

#include <benchmark/benchmark.h>

#include <cmath>

// Named as well, so that the file can share a unity batch with the other benchmarks.
namespace {
namespace tcxcourse {

// 2024-05-01T10:00:00Z in seconds since the reference date.
constexpr double Start = 736250400.0;

struct LongRoute
{
    MRRoutePtr route;
    MRTrack::TrackPoints routePoints;

    explicit LongRoute(int count)
    {
        MRTrack::TrackPoints points;
        points.reserve(count);
        for (int i = 0; i < count; ++i) {
            GeoPoint p = HVZeroGeoPoint;
            p.lat = 47.3 + 0.001 * std::sin(i * 0.01) + 0.00001 * i;
            p.lon = 8.5 + 0.00002 * i;
            // Every tenth point without altitude, so that the elevation is carried over.
            p.alt = i % 10 == 0 ? 0 : 400 + 50 * std::sin(i * 0.001);
            p.time = Start + 1.5 * i;
            points.append(MRTrackPoint::trackPointWithGeoPosition(p));
        }
        route = MRRoute::routeWithTrackPoints(points);
        route->setName(QStringLiteral("Long & winding"));
        // The route keeps its arranged points once made, as it does once the map has shown it.
        routePoints = route->arrangedRoutePoints();
    }
};

const LongRoute &routeOf(int count)
{
    static const LongRoute small(10000);
    static const LongRoute large(100000);
    return count == 10000 ? small : large;
}

void BM_TCXCourseOfRoute(benchmark::State &state)
{
    const LongRoute &fixture = routeOf(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(MRGPXExchange::sharedInstance().getTCXForRoute(fixture.route));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TCXCourseOfRoute)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The point part of the same course, appended directly.
void BM_TCXCourseReferenceLoop(benchmark::State &state)
{
    const LongRoute &fixture = routeOf(int(state.range(0)));
    for (auto _ : state) {
        QString out;
        out.reserve(fixture.routePoints.size() * 220);
        double elevation = 0;
        for (const auto &point : fixture.routePoints) {
            if (std::fabs(point->altitude()) >= MRTrackPoint::PresenceTolerance)
                elevation = point->altitude();
            out += QLatin1String("<Trackpoint><Time>");
            MRExchangeText::appendUTCTime(out, point->time());
            out += QLatin1String("</Time><Position><LatitudeDegrees>");
            MRExchangeText::appendDecimal(out, point->latitude());
            out += QLatin1String("</LatitudeDegrees><LongitudeDegrees>");
            MRExchangeText::appendDecimal(out, point->longitude());
            out += QLatin1String("</LongitudeDegrees></Position><AltitudeMeters>");
            MRExchangeText::appendDecimal(out, elevation);
            out += QLatin1String("</AltitudeMeters></Trackpoint>\n");
        }
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TCXCourseReferenceLoop)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace tcxcourse
} // namespace
