// One pan frame of the map view over a dense network: the content moves by a few points, the
// cached sketches move with it and the view draws the visible network (sections with their halo,
// frame and inner lines, way points) into an image, shifting the kept picture of the network
// and drawing only the strip the pan exposes. Against a plain loop that strokes
// the same section lines three times from ready paths, translated by the same offset. The map's
// tile pipeline answers no tiles, so both frames measure the network alone.

#include "PlainComparison.h"

#include "HVBezierPathSketch.h"
#include "HVExtendedArrayController.h"
#include "HVUndoManager.h"
#include "MRModelController.h"
#include "MRSection.h"
#include "MRTrackPoint.h"
#include "MRWayPoint.h"
#include "MapView.h"
#include "MapViewTilesServer.h"

#include "Platform/AppKit/ArrayController.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Graphics/GraphicsContext.h"

#include <QImage>
#include <QPainter>
#include <QUuid>
#include <QtGlobal>

#include <benchmark/benchmark.h>

namespace MapViewDrawingBenchSupport {

// A grid without tiles: the view gets its grid, the frames draw no background.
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

// An identifier of the product's form made from the number: overlapping sections are drawn in
// the order of their identifiers, so fixed ones give the same picture run after run.
QString fixedSectionIdentifier(int number)
{
    const QUuid uuid = QUuid::createUuidV5(QUuid(), QString::number(number));
    return QStringLiteral("MRSection_")
           + QString::fromLatin1(uuid.toRfc4122().toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// The network is drawn only while the user shows it.
struct ShowTracksScope
{
    ShowTracksScope()
        : previous(platform::UserDefaults::standard().objectForKey(MapView::ShowTracksKey))
    {
        platform::UserDefaults::standard().setObject(true, MapView::ShowTracksKey);
    }
    ~ShowTracksScope() { platform::UserDefaults::standard().setObject(previous, MapView::ShowTracksKey); }
    QVariant previous;
};

} // namespace MapViewDrawingBenchSupport

using namespace MapViewDrawingBenchSupport;

// Arguments: the number of sections (a square lattice of way points joined right and up) and the
// inner track points of each (2, or 100 for a million track points over 10k sections), spread
// over a 1600 × 1000 view at level 4.
static void BM_MapViewPanFrame(benchmark::State &state)
{
    const int wanted = int(state.range(0));
    const int innerPoints = int(state.range(1));
    const int side = int(std::ceil(std::sqrt(wanted / 2.0))) + 1;
    MapViewTilesServer::install(std::make_shared<EmptyTilesServer>());
    ShowTracksScope showTracks;
    {
        auto model = std::make_shared<MRModelController>();
        model->setUndoManager(std::make_shared<HVUndoManager>());
        model->setWayPointsController(std::make_shared<platform::ArrayController>(platform::ObjectList()));
        model->setSectionsController(std::make_shared<HVExtendedArrayController>(platform::ObjectList()));
        model->setRoutesController(std::make_shared<platform::ArrayController>(platform::ObjectList()));

        MapView view;
        view.setModelController(model);
        view.setFrame(QRectF(0, 0, 1600, 1000));
        view.setCenterGeoPoint(lonLat(8.5, 47.3));
        view.updateDisplayGeoRect();
        const GeoRect bounds = view.boundsGeoRect();
        const double west = bounds.botLeft.lon, south = bounds.botLeft.lat;
        const double dLon = (bounds.topRight.lon - west) / side, dLat = (bounds.topRight.lat - south) / side;

        QList<std::shared_ptr<MRWayPoint>> grid;
        for (int row = 0; row < side; ++row)
            for (int column = 0; column < side; ++column)
                grid.append(MRWayPoint::wayPointWithGeoPoint(lonLat(west + (column + 0.5) * dLon, south + (row + 0.5) * dLat)));
        MRModelController::Sections sections;
        const auto join = [&](const std::shared_ptr<MRWayPoint> &a, const std::shared_ptr<MRWayPoint> &b) {
            MRTrack::TrackPoints points{a};
            for (int i = 1; i <= innerPoints; ++i) {
                const double f = double(i) / (innerPoints + 1);
                points.append(MRTrackPoint::trackPointWithGeoPosition(
                    lonLat(a->longitude() + f * (b->longitude() - a->longitude()) + 0.1 * dLon * f * (1 - f),
                           a->latitude() + f * (b->latitude() - a->latitude()) + 0.1 * dLat * f * (1 - f))));
            }
            points.append(b);
            sections.append(MRSection::sectionWithTrackPoints(points));
            sections.last()->setIdentifier(fixedSectionIdentifier(int(sections.size())));
        };
        for (int row = 0; row < side && sections.size() < wanted; ++row)
            for (int column = 0; column < side && sections.size() < wanted; ++column) {
                if (column + 1 < side)
                    join(grid[row * side + column], grid[row * side + column + 1]);
                if (row + 1 < side && sections.size() < wanted)
                    join(grid[row * side + column], grid[(row + 1) * side + column]);
            }
        model->addWayPoints(grid);
        model->addSections(sections);
        view.updateVisibleElements();

        QImage image(1600, 1000, QImage::Format_ARGB32_Premultiplied);
        // The first frame records every sketch, as a zoom step does.
        const auto firstStart = std::chrono::steady_clock::now();
        view.render(&image);
        state.counters["firstMs"] = 1000 * plaincomparison::secondsSince(firstStart);
        std::size_t drawn = 0;
        for (const auto &section : sections)
            drawn += view.sketches().sketchForSection(section) ? 1 : 0;
        state.counters["sketches"] = double(drawn);

        // The plain frame's paths, made once, as a cache of ready paths would hold them.
        QList<QPainterPath> paths;
        for (const auto &section : sections)
            paths.append(section->bezierPathWithCalibration(view.displayGeoRect()));

        std::vector<double> times;
        std::vector<double> plainTimes;
        std::vector<double> moveTimes;
        double offset = 0;
        for (auto _ : state) {
            offset += 3;
            auto start = std::chrono::steady_clock::now();
            view.updateScreenCoordinatesWithOffset({3, 0});
            moveTimes.push_back(plaincomparison::secondsSince(start));
            view.render(&image);
            times.push_back(plaincomparison::secondsSince(start));

            start = std::chrono::steady_clock::now();
            {
                QPainter painter(&image);
                painter.setRenderHint(QPainter::Antialiasing);
                painter.fillRect(QRect(0, 0, 1600, 1000), Qt::white);
                painter.translate(offset, 1000);
                painter.scale(1, -1);
                const QPen halo(QColor(255, 255, 255, 128), 8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
                const QPen frame(QColor(40, 40, 160), 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
                const QPen inner(QColor(120, 160, 255), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
                for (const QPainterPath &path : paths)
                    for (const QPen *pen : {&halo, &frame, &inner})
                        painter.strokePath(path, *pen);
            }
            plainTimes.push_back(plaincomparison::secondsSince(start));
            benchmark::DoNotOptimize(image.constBits());
        }
        plaincomparison::reportMedians(state, times, plainTimes);
        state.counters["moveMs"] = 1000 * plaincomparison::median(moveTimes);
        {
            // A drag frame as the geo view makes it: the pan, a new visible set, the paint.
            std::vector<double> dragTimes;
            for (int frame = 0; frame < 10; ++frame) {
                const auto start = std::chrono::steady_clock::now();
                view.updateScreenCoordinatesWithOffset({3, 0});
                view.updateVisibleElements();
                view.render(&image);
                dragTimes.push_back(plaincomparison::secondsSince(start));
            }
            state.counters["dragMs"] = 1000 * plaincomparison::median(dragTimes);
            // A frame after an element changed: the kept picture is drawn anew as a whole.
            std::vector<double> fullTimes;
            for (int frame = 0; frame < 5; ++frame) {
                const auto start = std::chrono::steady_clock::now();
                view.painter().invalidateNetworkLayer();
                view.render(&image);
                fullTimes.push_back(plaincomparison::secondsSince(start));
            }
            state.counters["fullMs"] = 1000 * plaincomparison::median(fullTimes);
            // MORAVEL_SHOT_DIR keeps the full frame, to compare the picture across changes.
            if (const QString shots = qEnvironmentVariable("MORAVEL_SHOT_DIR"); !shots.isEmpty())
                image.save(QStringLiteral("%1/map-full-%2-%3.png").arg(shots).arg(wanted).arg(innerPoints));
            // A frame after a click selected another section: only where it lies is drawn.
            std::vector<double> selectTimes;
            for (int frame = 0; frame < 5; ++frame) {
                const auto start = std::chrono::steady_clock::now();
                view.elementSelection().setSelectedSection(sections.at(sections.size() / 2 + frame));
                view.render(&image);
                selectTimes.push_back(plaincomparison::secondsSince(start));
            }
            state.counters["selectMs"] = 1000 * plaincomparison::median(selectTimes);
        }
        {
            // Where a frame goes: the sections and the way points drawn on their own.
            QPainter painter(&image);
            painter.translate(0, 1000);
            painter.scale(1, -1);
            platform::GraphicsContext::Scope scope({&painter, false, true});
            auto start = std::chrono::steady_clock::now();
            view.painter().drawSections(CGRectMake(0, 0, 1600, 1000));
            state.counters["sectionsMs"] = 1000 * plaincomparison::secondsSince(start);
            start = std::chrono::steady_clock::now();
            for (const auto &section : sections)
                if (const auto sketch = view.sketches().sketchForSection(section))
                    sketch->drawInRect(QRectF(0, 0, 1600, 1000));
            state.counters["replayMs"] = 1000 * plaincomparison::secondsSince(start);
            start = std::chrono::steady_clock::now();
            view.painter().drawWayPointsInRect(CGRectMake(0, 0, 1600, 1000));
            state.counters["wayPointsMs"] = 1000 * plaincomparison::secondsSince(start);
        }
        state.counters["sections"] = double(sections.size());
        state.counters["trackPoints"] = double(sections.size()) * (innerPoints + 2);
        state.counters["frameShare"] = plaincomparison::median(times) / 0.016;
        view.dispose();
        model->dispose();
    }
    MapViewTilesServer::install(nullptr);
}
BENCHMARK(BM_MapViewPanFrame)
    ->Args({2500, 2})
    ->Args({10000, 2})
    ->Args({10000, 100})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

// The visible-set update with every way point in view: the non-overlapping set of the symbols.
static void BM_MapViewVisibleSetUpdate(benchmark::State &state)
{
    const int count = int(state.range(0));
    MapViewTilesServer::install(std::make_shared<EmptyTilesServer>());
    {
        auto model = std::make_shared<MRModelController>();
        model->setWayPointsController(std::make_shared<platform::ArrayController>(platform::ObjectList()));
        model->setSectionsController(std::make_shared<HVExtendedArrayController>(platform::ObjectList()));
        model->setRoutesController(std::make_shared<platform::ArrayController>(platform::ObjectList()));
        MapView view;
        view.setModelController(model);
        view.setFrame(QRectF(0, 0, 1600, 1000));
        view.setCenterGeoPoint(lonLat(8.5, 47.3));
        view.updateDisplayGeoRect();
        const GeoRect bounds = view.boundsGeoRect();
        QList<std::shared_ptr<MRWayPoint>> wayPoints;
        std::uint32_t seed = 12345;
        const auto next = [&] {
            seed = seed * 1664525u + 1013904223u;
            return double(seed >> 8) / double(1u << 24);
        };
        for (int i = 0; i < count; ++i) {
            auto wayPoint = MRWayPoint::wayPointWithGeoPoint(
                lonLat(bounds.botLeft.lon + next() * (bounds.topRight.lon - bounds.botLeft.lon),
                       bounds.botLeft.lat + next() * (bounds.topRight.lat - bounds.botLeft.lat)));
            if (i % 3 == 0)
                wayPoint->setName(QStringLiteral("P%1").arg(i));
            wayPoints.append(wayPoint);
        }
        model->addWayPoints(wayPoints);
        std::vector<double> times;
        for (auto _ : state) {
            const auto start = std::chrono::steady_clock::now();
            view.updateVisibleElements();
            times.push_back(plaincomparison::secondsSince(start));
        }
        state.counters["medianMs"] = 1000 * plaincomparison::median(times);
        view.dispose();
        model->dispose();
    }
    MapViewTilesServer::install(nullptr);
}
BENCHMARK(BM_MapViewVisibleSetUpdate)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(10);
