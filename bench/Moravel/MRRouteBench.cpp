// A long planned route (1,000 sections of 20 points each) after one of its way points moved:
// the model controller re-tracks the two sections at the way point, tells the route through a
// change of "arrangedRoutePoints", and the map then asks for the route's track, bounds and
// distance again. The route drops every cache on the change, so the rebuild walks the whole
// chain: arranged points, a copied track and its aggregates, bounds over all sections.

#include "MRRoute.h"
#include "MRSequence.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

constexpr int SectionCount = 1000;
constexpr int PointsPerSection = 20;

GeoPoint positionAt(double step)
{
    GeoPoint p = HVZeroGeoPoint;
    p.lon = 8.5 + 0.0002 * step;
    p.lat = 47.3 + 0.001 * std::sin(step * 0.01);
    p.x = 0;
    p.y = 0;
    return p;
}

struct LongRoute
{
    QList<std::shared_ptr<MRWayPoint>> wayPoints;
    MRRoute::Sections sections;
    MRRoutePtr route;

    LongRoute()
    {
        for (int i = 0; i <= SectionCount; ++i)
            wayPoints.append(MRWayPoint::wayPointWithGeoPoint(positionAt(double(i) * PointsPerSection)));
        for (int i = 0; i < SectionCount; ++i) {
            MRTrack::TrackPoints points{wayPoints.at(i)};
            for (int k = 1; k < PointsPerSection; ++k)
                points.append(MRTrackPoint::trackPointWithGeoPosition(positionAt(double(i) * PointsPerSection + k)));
            points.append(wayPoints.at(i + 1));
            sections.append(MRSection::sectionWithTrackPoints(points));
        }
        route = std::make_shared<MRRoute>();
        route->setSequence(MRSequence::sequenceWithStart(wayPoints.first(), sections));
    }
};

void BM_RouteRebuildAfterWayPointMove(benchmark::State &state)
{
    static LongRoute fixture;
    MRRoute &route = *fixture.route;
    const int moved = SectionCount / 2;
    const auto &wayPoint = fixture.wayPoints.at(moved);
    const GeoPoint home = wayPoint->geoPosition();
    benchmark::DoNotOptimize(route.distance());
    bool shifted = false;
    for (auto _ : state) {
        GeoPoint target = home;
        target.lat += (shifted ? 0 : 5) * HVGeoLatitudeDegreesPerMeter;
        shifted = !shifted;
        route.willChangeValueForKey(QStringLiteral("arrangedRoutePoints"));
        wayPoint->setGeoPosition(target);
        fixture.sections.at(moved - 1)->updateTrackForWayPoint(wayPoint);
        fixture.sections.at(moved)->updateTrackForWayPoint(wayPoint);
        route.didChangeValueForKey(QStringLiteral("arrangedRoutePoints"));
        benchmark::DoNotOptimize(route.track());
        benchmark::DoNotOptimize(route.geoBounds());
        benchmark::DoNotOptimize(route.distance());
    }
    state.SetItemsProcessed(state.iterations() * SectionCount);
}
BENCHMARK(BM_RouteRebuildAfterWayPointMove)->Unit(benchmark::kMillisecond);

} // namespace
