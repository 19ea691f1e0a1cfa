// The map's paths at work. One tile of a long path (100,000 points over 299 km) drawn by its
// renderer once the drawing points of the zoom scale are built (goal: under 4 ms), and the build
// of those points for a new zoom scale (goal: under 50 ms). Then a pan frame of a full-HD map
// view with 20 paths of 10,000 points and 500 annotation marks (goal: under 16 ms). Each runs at
// two sizes against a plain reference in the same run: QPainter stroking the same points.

#include "GeoLocationTrack.h"
#include "MVMapModel.h"
#include "MVMapView.h"
#include "MVMapViewController.h"
#include "MVPath.h"
#include "MVPathMarker.h"
#include "MVPathRenderer.h"

#include "PlainComparison.h"

#include "Platform/Location/Location.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <chrono>
#include <cmath>
#include <vector>

namespace PathMapBench {

constexpr double MetresPerDegreeLatitude = 111132.0;

// A winding path northwards of about the given length, with `count` points: a walk along the
// meridian with a slow sideways swing, as a road through hills.
GeoLocationTrackPtr windingTrack(double metres, int count, double startLongitude = 8.0)
{
    QList<platform::Location> locations;
    locations.reserve(count);
    const double step = metres / (count - 1);
    double lat = 46.0;
    double lon = startLongitude;
    for (int i = 0; i < count; ++i) {
        const double heading = 0.6 * std::sin(i / 400.0) + 0.2 * std::sin(i / 37.0);
        lat += step * std::cos(heading) / MetresPerDegreeLatitude;
        lon += step * std::sin(heading) / (MetresPerDegreeLatitude * std::cos(lat * M_PI / 180));
        locations.append(platform::Location({lat, lon}, 400 + 100 * std::sin(i / 900.0), 5, 5, std::nullopt));
    }
    return GeoLocationTrack::trackWithLocations(locations, QString());
}

QPolygonF viewPolygon(const MVMapView &view, const GeoLocationTrackPtr &track)
{
    QPolygonF polygon;
    for (const auto &location : track->locations())
        polygon << view.convertCoordinateToPoint(location.coordinate(), &view);
    return polygon;
}

void BM_PathTile(benchmark::State &state)
{
    const int pointCount = int(state.range(0));
    const double metres = 299000.0 * pointCount / 100000;
    MVMapView view;
    view.resize(1024, 768);
    const auto track = windingTrack(metres, pointCount);
    const auto path = MVPath::pathWithTrack(track, track);
    path->setColor(QColor(40, 90, 220));
    path->setPathType(1);
    view.setVisibleMapRect(path->boundingMapRect());
    const auto renderer = std::dynamic_pointer_cast<MVPathRenderer>(path->rendererForMapView(&view));

    // The tile of 256 points at the view's zoom scale, at the middle of the path.
    const double zoomScale = view.zoomScale() * 4;
    const double side = 256 / zoomScale;
    const platform::MapPoint middle = path->mapPointAtFraction(0.5);
    const platform::MapRect tileRect{{middle.x - side / 2, middle.y - side / 2}, {side, side}};
    QImage tile(256, 256, QImage::Format_ARGB32_Premultiplied);
    auto drawTile = [&] {
        tile.fill(Qt::transparent);
        QPainter painter(&tile);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(zoomScale, zoomScale);
        painter.translate(-tileRect.origin.x, -tileRect.origin.y);
        renderer->drawMapRect(tileRect, zoomScale, painter);
    };
    drawTile();

    // The plain form: QPainter strokes every point of the path that lies in the tile.
    QPolygonF polygon;
    for (const auto &location : track->locations()) {
        const platform::MapPoint p = platform::mapPointForCoordinate(location.coordinate());
        polygon << QPointF((p.x - tileRect.origin.x) * zoomScale, (p.y - tileRect.origin.y) * zoomScale);
    }

    std::vector<double> times;
    std::vector<double> plainTimes;
    std::vector<double> buildTimes;
    double scale = zoomScale;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        drawTile();
        times.push_back(plaincomparison::secondsSince(start));

        start = std::chrono::steady_clock::now();
        {
            tile.fill(Qt::transparent);
            QPainter painter(&tile);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(QPen(QColor(40, 90, 220), 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter.drawPolyline(polygon);
        }
        plainTimes.push_back(plaincomparison::secondsSince(start));

        // A new zoom scale each time: the drawing points are built afresh.
        scale *= 1.01;
        start = std::chrono::steady_clock::now();
        renderer->ensurePointPathRendererForZoomScale(scale);
        buildTimes.push_back(plaincomparison::secondsSince(start));
        renderer->ensurePointPathRendererForZoomScale(zoomScale);
    }
    plaincomparison::reportMedians(state, times, plainTimes);
    state.counters["rebuildMs"] = 1000 * plaincomparison::median(buildTimes);
    state.counters["points"] = pointCount;
}
BENCHMARK(BM_PathTile)->Arg(100000)->Arg(25000)->Unit(benchmark::kMillisecond)->Iterations(30);

// The controller makes each path's renderer and every mark's view, as in the application.
void BM_PanFrame(benchmark::State &state)
{
    const int width = int(state.range(0));
    const int height = int(state.range(1));
    const int pathCount = 20;
    const int pointsPerPath = 10000;
    const int annotationCount = 500;

    MVMapViewController controller;
    controller.ensureMapView();
    MVMapView &view = *controller.mapView();
    // Shown in the controller's window, so that the view lays out its layers and marks at its
    // size as on screen.
    controller.resize(width, height);
    view.setGeometry(0, 0, width, height);
    controller.show();
    QApplication::processEvents();
    view.setCenterCoordinate({46.25, 8.25}, 11, false);
    const auto model = controller.mapModel();
    std::vector<GeoLocationTrackPtr> tracks;
    for (int i = 0; i < pathCount; ++i) {
        tracks.push_back(windingTrack(60000, pointsPerPath, 7.9 + 0.035 * i));
        model->addPathWithTrack(tracks.back(), 1);
    }
    for (int i = 0; i < annotationCount; ++i) {
        auto marker = std::make_shared<MVPathMarker>();
        marker->setCoordinate({46.0 + 0.5 * (i % 25) / 25, 7.9 + 0.7 * (i / 25) / 20.0});
        marker->setText(QString::number(i));
        view.addAnnotation(marker);
    }
    controller.updateModelDisplay();

    QImage frame(width, height, QImage::Format_ARGB32_Premultiplied);
    auto paint = [&] {
        QPainter painter(&frame);
        view.drawMapContent(painter, QRectF(0, 0, width, height));
    };
    // Until every tile of every path is drawn and kept.
    for (int pass = 0; pass < 2000; ++pass) {
        paint();
        QApplication::processEvents();
        if (!view.hasPendingTiles() && pass > 2)
            break;
    }

    std::vector<QPolygonF> polygons;
    for (const auto &track : tracks)
        polygons.push_back(viewPolygon(view, track));

    // A pan frame: the content moved by a few points, then the view with its marks drawn. The
    // marks' widgets are drawn by grabbing the whole view.
    QPixmap grabbed(width, height);
    std::vector<double> times;
    std::vector<double> plainTimes;
    int step = 0;
    for (auto _ : state) {
        const platform::MapRect rect = view.visibleMapRect();
        const double dx = rect.size.width / width * ((step++ % 2) ? 3 : -3);
        auto start = std::chrono::steady_clock::now();
        view.setVisibleMapRect({{rect.origin.x + dx, rect.origin.y}, rect.size});
        view.render(&grabbed);
        times.push_back(plaincomparison::secondsSince(start));

        start = std::chrono::steady_clock::now();
        {
            QPainter painter(&frame);
            painter.fillRect(frame.rect(), Qt::white);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(QPen(QColor(40, 90, 220), 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            for (const QPolygonF &polygon : polygons)
                painter.drawPolyline(polygon.translated(step % 2 ? 3 : -3, 0));
        }
        plainTimes.push_back(plaincomparison::secondsSince(start));
    }
    plaincomparison::reportMedians(state, times, plainTimes);
    state.counters["annotations"] = double(view.annotations().size());
    controller.dispose();
}
BENCHMARK(BM_PanFrame)->Args({1920, 1080})->Args({960, 540})->Unit(benchmark::kMillisecond)->Iterations(30);

} // namespace PathMapBench
