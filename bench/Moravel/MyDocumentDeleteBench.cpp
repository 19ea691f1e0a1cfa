// Deleting a way point with everything that depends on it in a large route network: a grid of
// way points joined by about 10k sections (5k at the smaller size) of 10 track points, with 200
// routes of 10 sections along its rows (100 at the smaller size). The way point deleted lies
// inside a route, so the cascade takes its four sections and the route. Measured: finding the
// cascade as the Delete command does (the sections at the way point, the routes over them) and
// the confirmed, undoable deletion; each run is undone afterwards (its time goes out as
// "undoMs"). The plain reference in the same run does the same work on plain lists: it scans the
// sections for those at the way point and the routes for those using them, and erases all three
// from lists without undo, selection or notifications.

#include "PlainComparison.h"

#include "Document/MyDocument.h"
#include "GeoViewPackage/MapView.h"
#include "HVExtendedArrayController.h"
#include "HVUndoManager.h"
#include "MRModelController.h"
#include "MRRoute.h"
#include "MRSection.h"
#include "MRSequence.h"
#include "MRTrack.h"
#include "MRWayPoint.h"

#include <QLabel>
#include <QSet>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace MyDocumentDeleteBenchFile {

struct Size
{
    int columns;
    int rows;
    int routes;
};

Size sizeFor(int divisor)
{
    return divisor == 1 ? Size{100, 50, 200} : Size{50, 50, 100};
}

constexpr int PointsPerSection = 10;

GeoPoint geo(double lon, double lat)
{
    GeoPoint point = HVZeroGeoPoint;
    point.lon = lon;
    point.lat = lat;
    point.alt = 400;
    return point;
}

std::shared_ptr<MRSection> sectionBetween(const std::shared_ptr<MRWayPoint> &a, const std::shared_ptr<MRWayPoint> &b)
{
    MRTrack::TrackPoints points{a};
    const GeoPoint from = a->geoPosition();
    const GeoPoint to = b->geoPosition();
    for (int i = 1; i < PointsPerSection - 1; ++i) {
        const double f = double(i) / (PointsPerSection - 1);
        points.append(MRTrackPoint::trackPointWithGeoPosition(
            geo(from.lon + f * (to.lon - from.lon), from.lat + f * (to.lat - from.lat) + 0.00002 * (i % 3))));
    }
    points.append(b);
    return MRSection::sectionWithTrackPoints(points);
}

// The network of a document, and the way point that the benchmark deletes.
struct Network
{
    std::shared_ptr<MyDocument> document;
    std::shared_ptr<MRWayPoint> victim;
};

Network makeNetwork(int divisor)
{
    const Size size = sizeFor(divisor);
    QList<std::shared_ptr<MRWayPoint>> wayPoints;
    for (int r = 0; r < size.rows; ++r) {
        for (int c = 0; c < size.columns; ++c) {
            auto wayPoint = std::make_shared<MRWayPoint>();
            wayPoint->setGeoPosition(geo(8.0 + 0.002 * c, 47.0 + 0.002 * r));
            wayPoint->setName(QStringLiteral("WP %1-%2").arg(r).arg(c));
            wayPoints.append(wayPoint);
        }
    }
    const auto at = [&](int r, int c) { return wayPoints.at(r * size.columns + c); };
    QList<std::shared_ptr<MRSection>> sections;
    QList<QList<std::shared_ptr<MRSection>>> rowSections(size.rows);
    for (int r = 0; r < size.rows; ++r) {
        for (int c = 0; c + 1 < size.columns; ++c) {
            sections.append(sectionBetween(at(r, c), at(r, c + 1)));
            rowSections[r].append(sections.last());
        }
    }
    for (int r = 0; r + 1 < size.rows; ++r)
        for (int c = 0; c < size.columns; ++c)
            sections.append(sectionBetween(at(r, c), at(r + 1, c)));
    QList<std::shared_ptr<MRRoute>> routes;
    for (int i = 0; i < size.routes; ++i) {
        const int row = i % size.rows;
        const int first = (i / size.rows) * 10 % (size.columns - 11);
        auto route = std::make_shared<MRRoute>();
        route->setSequence(MRSequence::sequenceWithStart(at(row, first), rowSections[row].mid(first, 10)));
        route->setName(QStringLiteral("Route %1").arg(i));
        routes.append(route);
    }
    Network network;
    network.document = MyDocument::create();
    const auto &model = network.document->modelController();
    model->setWayPoints(wayPoints);
    model->setSections(sections);
    model->setRoutes(routes);
    // Route 10 runs along row 10 from column 0: its fifth way point is inside it.
    network.victim = at(10, 5);
    return network;
}

// The plain form of the network: sections as pairs of ends, routes as lists of sections.
struct PlainSection
{
    const void *start;
    const void *end;
};

void BM_DeleteWayPointWithCascade(benchmark::State &state)
{
    Network network = makeNetwork(int(state.range(0)));
    MyDocument &document = *network.document;
    const auto &model = document.modelController();
    HVUndoManager &undo = *document.hvUndoManager();

    std::vector<PlainSection> plainSections;
    std::vector<const void *> plainWayPoints;
    std::vector<std::vector<int>> plainRoutes;
    QHash<const void *, int> sectionIndex;
    for (const auto &wayPoint : model->wayPoints())
        plainWayPoints.push_back(wayPoint.get());
    for (const auto &section : model->sections()) {
        sectionIndex.insert(section.get(), int(plainSections.size()));
        plainSections.push_back({section->startWayPoint().get(), section->endWayPoint().get()});
    }
    for (const auto &route : model->routes()) {
        std::vector<int> path;
        for (const auto &section : route->sections())
            path.push_back(sectionIndex.value(section.get()));
        plainRoutes.push_back(path);
    }

    std::vector<double> times;
    std::vector<double> plainTimes;
    std::vector<double> undoTimes;
    std::size_t removed = 0;
    for (auto _ : state) {
        const QList<std::shared_ptr<MRWayPoint>> selected{network.victim};
        auto start = std::chrono::steady_clock::now();
        MRRouteDocumentModel::DeleteCascade cascade;
        cascade.wayPoints = selected;
        cascade.sections = model->sectionsConnectedToWayPoints(selected);
        cascade.routes = model->routesContainingSections(cascade.sections);
        undo.beginUndoGrouping();
        document.model().confirmedDeleteObjects(cascade);
        undo.endUndoGrouping();
        times.push_back(plaincomparison::secondsSince(start));
        removed = cascade.sections.size() + cascade.routes.size();

        start = std::chrono::steady_clock::now();
        undo.undo();
        undoTimes.push_back(plaincomparison::secondsSince(start));
        benchmark::DoNotOptimize(model->containsWayPoint(network.victim.get()));

        // The plain reference works on copies made outside its time.
        auto sections = plainSections;
        auto wayPoints = plainWayPoints;
        auto routes = plainRoutes;
        const void *victim = network.victim.get();
        start = std::chrono::steady_clock::now();
        std::vector<char> gone(sections.size(), 0);
        for (std::size_t i = 0; i < sections.size(); ++i)
            gone[i] = sections[i].start == victim || sections[i].end == victim;
        std::erase_if(routes, [&gone](const std::vector<int> &path) {
            return std::any_of(path.begin(), path.end(), [&gone](int index) { return gone[std::size_t(index)] != 0; });
        });
        std::size_t index = 0;
        std::erase_if(sections, [&gone, &index](const PlainSection &) { return gone[index++] != 0; });
        std::erase(wayPoints, victim);
        plainTimes.push_back(plaincomparison::secondsSince(start));
        benchmark::DoNotOptimize(sections.size() + routes.size() + wayPoints.size());
    }
    plaincomparison::reportMedians(state, times, plainTimes);
    state.counters["undoMs"] = 1000 * plaincomparison::median(undoTimes);
    state.counters["sections"] = double(model->sections().size());
    state.counters["removed"] = double(removed);
    document.dispose();
}
BENCHMARK(BM_DeleteWayPointWithCascade)->Arg(2)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(9);

} // namespace MyDocumentDeleteBenchFile
