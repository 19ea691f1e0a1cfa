// A detour dragged into the selected route: every drag event over the map finds the detour over
// the way point under the pointer and shows it as the preview route. A square grid of 2,500 and
// of 10,000 way points (one section between neighbours, about 75 by 110 m apart) on an 800 by 600
// map; the route runs 40 way points along the middle row and the drag comes from its middle way
// point over way points of the rows above. The goal is one frame, 16 ms, per drag event.
//
// The plain reference, timed in the same run: a shortest path between the same two way points
// over plain adjacency arrays with a binary heap, the least any detour search has to do.

#include "PlainComparison.h"

#include "HVExtendedArrayController.h"
#include "HVUndoManager.h"
#include "MRModelController.h"
#include "MRRoute.h"
#include "MRSection.h"
#include "MRSequence.h"
#include "MRWayPoint.h"
#include "MapView.h"
#include "MapViewTilesServer.h"
#include "GeoViewPackage/MRLayoutElementController.h"

#include "Platform/AppKit/ArrayController.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QMouseEvent>

#include <benchmark/benchmark.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <queue>
#include <vector>

namespace MRLayoutElementControllerBench {

constexpr double Spacing = 0.001; // degrees between neighbouring crossings
constexpr double CentreLon = 8.5;
constexpr double CentreLat = 47.3;
constexpr int RouteLength = 40; // way points along the middle row

// A map without tiles: nothing is fetched, the view still gets its grid.
class EmptyTilesServer : public MapViewTilesServer
{
public:
    std::optional<GeoImageSet> geoImagesForGeoRect(const GeoRect &, const GeoPoint &, long, long, bool) override
    {
        return GeoImageSet();
    }
    std::optional<GeoImageSet> geoImagesFromSynchronousCacheForGeoRect(const GeoRect &, long, long) override
    {
        return GeoImageSet();
    }
    GeoImagePtr geoImageForGeoPoint(const GeoPoint &, long, long) override { return nullptr; }
    void removeGeoImagesFromCacheForGeoRect(const GeoRect &, long, long) override {}
    std::shared_ptr<WMSService> mapServiceForGeoPoint(const GeoPoint &, long, long) override { return nullptr; }
    std::shared_ptr<AbstractMapServer> serverForGeoPoint(const GeoPoint &, long, long) override { return nullptr; }
    bool usesFallbackService() const override { return false; }
    bool waitingForImages() const override { return false; }
    void reloadData() override {}
    void flushCaches() override {}
    void cancelLoading(bool) override {}
    void debugRequestContextForLocation(const GeoPoint &, long) override {}
};

GeoPoint lonLat(double lon, double lat)
{
    GeoPoint point = HVZeroGeoPoint;
    point.lon = lon;
    point.lat = lat;
    return point;
}

// The grid centred on the map, its model as a document read in holds it, and the same network as
// plain adjacency arrays for the reference.
struct DetourGrid
{
    int side = 0;
    std::shared_ptr<MRModelController> model;
    QList<std::shared_ptr<MRWayPoint>> wayPoints; // row by row
    QHash<QPair<int, int>, MRSectionPtr> sections;
    std::vector<std::vector<std::pair<int, double>>> adjacency; // neighbour and metres

    explicit DetourGrid(int wayPointCount)
    {
        side = int(std::lround(std::sqrt(double(wayPointCount))));
        model = std::make_shared<MRModelController>();
        model->setUndoManager(std::make_shared<HVUndoManager>());
        model->setWayPointsController(std::make_shared<platform::ArrayController>(platform::ObjectList()));
        model->setSectionsController(std::make_shared<HVExtendedArrayController>(platform::ObjectList()));
        model->setRoutesController(std::make_shared<platform::ArrayController>(platform::ObjectList()));
        const double lon0 = CentreLon - Spacing * (side - 1) / 2;
        const double lat0 = CentreLat - Spacing * (side - 1) / 2;
        for (int row = 0; row < side; ++row)
            for (int col = 0; col < side; ++col)
                wayPoints.append(MRWayPoint::wayPointWithGeoPoint(lonLat(lon0 + col * Spacing, lat0 + row * Spacing)));
        adjacency.resize(std::size_t(side * side));
        MRModelController::Sections all;
        for (int row = 0; row < side; ++row) {
            for (int col = 0; col < side; ++col) {
                if (col + 1 < side)
                    all.append(connect(index(row, col), index(row, col + 1)));
                if (row + 1 < side)
                    all.append(connect(index(row, col), index(row + 1, col)));
            }
        }
        // Set at once, as a document that was read in: adding 20,000 sections one by one takes
        // minutes.
        model->wayPointsController()->setContent(platform::ObjectList(wayPoints.begin(), wayPoints.end()));
        model->sectionsController()->setContent(platform::ObjectList(all.begin(), all.end()));
        for (const auto &section : all)
            model->observeSection(section);
    }

    int index(int row, int col) const { return row * side + col; }

    MRSectionPtr connect(int a, int b)
    {
        const auto &from = wayPoints.at(a);
        const auto &to = wayPoints.at(b);
        MRTrack::TrackPoints points{from};
        points.append(MRTrackPoint::trackPointWithGeoPosition(
            lonLat((from->longitude() + to->longitude()) / 2 + Spacing * 0.02, (from->latitude() + to->latitude()) / 2)));
        points.append(to);
        auto section = MRSection::sectionWithTrackPoints(points);
        sections.insert(qMakePair(a, b), section);
        adjacency[std::size_t(a)].push_back({b, section->distance()});
        adjacency[std::size_t(b)].push_back({a, section->distance()});
        return section;
    }

    MRSectionPtr between(int a, int b) const
    {
        return sections.value(a < b ? qMakePair(a, b) : qMakePair(b, a));
    }

    // The plain reference: Dijkstra with a binary heap from one way point to another; the metres.
    double plainShortestPath(int from, int to) const
    {
        std::vector<double> distance(adjacency.size(), std::numeric_limits<double>::infinity());
        using Entry = std::pair<double, int>;
        std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> frontier;
        distance[std::size_t(from)] = 0;
        frontier.push({0, from});
        while (!frontier.empty()) {
            const auto [d, node] = frontier.top();
            frontier.pop();
            if (node == to)
                return d;
            if (d > distance[std::size_t(node)])
                continue;
            for (const auto &[next, length] : adjacency[std::size_t(node)]) {
                if (d + length < distance[std::size_t(next)]) {
                    distance[std::size_t(next)] = d + length;
                    frontier.push({d + length, next});
                }
            }
        }
        return -1;
    }
};

// Made once per size and kept for the life of the process: taking a model apart needs the
// application object, which is gone by the time static objects are destroyed.
DetourGrid &grid(int wayPointCount)
{
    static std::map<int, DetourGrid *> grids;
    DetourGrid *&slot = grids[wayPointCount];
    if (!slot)
        slot = new DetourGrid(wayPointCount);
    return *slot;
}

void BM_DetourPreviewPerDragEvent(benchmark::State &state)
{
    DetourGrid &network = grid(int(state.range(0)));
    MapViewTilesServer::install(std::make_shared<EmptyTilesServer>());
    const QVariant showTracks = platform::UserDefaults::standard().objectForKey(MapView::ShowTracksKey);
    platform::UserDefaults::standard().setObject(true, MapView::ShowTracksKey);
    {
        MapView view;
        view.setModelController(network.model);
        view.setFrame(QRectF(0, 0, 800, 600));
        view.setCenterGeoPoint(lonLat(CentreLon, CentreLat));
        view.updateDisplayGeoRect();

        // The route along the middle row, selected, its middle way point selected.
        const int row = network.side / 2;
        const int firstCol = network.side / 2 - RouteLength / 2;
        MRRoute::Sections path;
        for (int col = firstCol; col + 1 < firstCol + RouteLength; ++col)
            path.append(network.between(network.index(row, col), network.index(row, col + 1)));
        auto route = std::make_shared<MRRoute>();
        route->setSequence(MRSequence::sequenceWithStart(network.wayPoints.at(network.index(row, firstCol)), path));
        network.model->addRoute(route);
        network.model->setSelectedRoute(route);
        const int originIndex = network.index(row, network.side / 2);
        network.model->setSelectedWayPoint(network.wayPoints.at(originIndex));

        const auto detour = MRLayoutElementController::layoutElementControllerWithMapView(
            &view, MRLayoutElementController::MRDetourRouteMode);
        detour->openDetourRoute(nullptr);

        // The pointer passes over way points one to three rows above the route, left and right
        // of the dragged way point.
        std::vector<int> targets;
        for (int up = 1; up <= 3; ++up)
            for (const int side : {-4, -1, 2, 5})
                targets.push_back(network.index(row + up, network.side / 2 + side));
        std::vector<std::unique_ptr<QMouseEvent>> events;
        for (const int target : targets) {
            const QPointF position =
                view.widgetPointFromViewPoint(view.screenPointForGeoPoint(network.wayPoints.at(target)->geoPosition()));
            events.push_back(std::make_unique<QMouseEvent>(QEvent::MouseMove, position, position,
                                                           view.mapToGlobal(position), Qt::NoButton, Qt::LeftButton,
                                                           Qt::NoModifier));
        }

        std::vector<double> times;
        std::vector<double> plainTimes;
        std::size_t next = 0;
        double plainMetres = 0;
        for (auto _ : state) {
            const std::size_t which = next++ % events.size();
            const auto start = std::chrono::steady_clock::now();
            detour->mouseDragged(events[which].get());
            times.push_back(plaincomparison::secondsSince(start));

            state.PauseTiming();
            if (!view.preview().previewRoute())
                state.SkipWithError("no detour previewed");
            const auto plainStart = std::chrono::steady_clock::now();
            plainMetres += network.plainShortestPath(originIndex, targets[which]);
            plainTimes.push_back(plaincomparison::secondsSince(plainStart));
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(plainMetres);
        plaincomparison::reportMedians(state, times, plainTimes);
        state.counters["wayPoints"] = double(network.wayPoints.size());

        view.preview().setPreviewRoute(nullptr);
        detour->closeView(nullptr);
        network.model->setSelectionToNone();
        network.model->removeRoute(route);
        view.dispose();
    }
    platform::UserDefaults::standard().setObject(showTracks, MapView::ShowTracksKey);
    MapViewTilesServer::install(nullptr);
}
BENCHMARK(BM_DetourPreviewPerDragEvent)->Arg(2500)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace MRLayoutElementControllerBench
