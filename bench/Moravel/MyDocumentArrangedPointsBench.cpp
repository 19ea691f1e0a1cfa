// Refilling the points of the route a document shows (the list the workout graph and the
// track editor read again after each change of the route's shape): a route of 50k and 100k
// points over sections of 1,000 points in a row, shown as the document's preview route.
// Measured against a plain copy of the same number of shared points into a fresh list in the
// same run; both the refill alone and the whole announced update are reported.

#include "PlainComparison.h"
#include "Document/MRDocumentMap.h"

#include "Document/MyDocument.h"
#include "MRModelController.h"
#include "MRRoute.h"
#include "MRSection.h"
#include "MRSequence.h"
#include "MRTrack.h"
#include "MRWayPoint.h"

#include <benchmark/benchmark.h>

namespace MyDocumentArrangedPointsBenchFile {

constexpr int PointsPerSection = 1000;

GeoPoint geo(double lon, double lat)
{
    GeoPoint point = HVZeroGeoPoint;
    point.lon = lon;
    point.lat = lat;
    point.alt = 500;
    return point;
}

// A document whose preview route runs over sections in a row with the given number of points.
std::shared_ptr<MyDocument> documentShowingRoute(int points)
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
                geo(8.0 + 0.01 * i + 0.01 * p / PointsPerSection, 47.0 + 0.00001 * (p % 7))));
        track.append(wayPoints.at(i + 1));
        sections.append(MRSection::sectionWithTrackPoints(track));
    }
    auto route = std::make_shared<MRRoute>();
    route->setSequence(MRSequence::sequenceWithStart(wayPoints.first(), sections));
    auto document = MyDocument::create();
    document->modelController()->setWayPoints(wayPoints);
    document->modelController()->setSections(sections);
    document->modelController()->setRoutes({route});
    document->map().setPreviewRoute(route);
    return document;
}

void BM_ArrangedRoutePointsRefill(benchmark::State &state)
{
    const auto document = documentShowingRoute(int(state.range(0)));
    const qsizetype count = document->map().arrangedRoutePointsForActiveRoute().size();
    // The reference: the same number of shared points copied into a fresh list.
    QList<std::shared_ptr<platform::Object>> source;
    for (const auto &point : document->map().arrangedRoutePointsForActiveRoute())
        source.append(point);
    std::vector<double> refills;
    std::vector<double> updates;
    std::vector<double> plainTimes;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(document->map().arrangedRoutePointsForActiveRoute().size());
        refills.push_back(plaincomparison::secondsSince(start));

        start = std::chrono::steady_clock::now();
        document->map().updateArrangedRoutePointsForActiveRoute();
        benchmark::DoNotOptimize(document->map().arrangedRoutePointsForActiveRoute().size());
        updates.push_back(plaincomparison::secondsSince(start));

        start = std::chrono::steady_clock::now();
        QList<std::shared_ptr<platform::Object>> copy;
        for (const auto &point : source)
            copy.append(point);
        benchmark::DoNotOptimize(copy.size());
        plainTimes.push_back(plaincomparison::secondsSince(start));
    }
    plaincomparison::reportMedians(state, refills, plainTimes);
    state.counters["updateMs"] = 1000 * plaincomparison::median(updates);
    state.counters["points"] = double(count);
    document->dispose();
}
BENCHMARK(BM_ArrangedRoutePointsRefill)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace MyDocumentArrangedPointsBenchFile
