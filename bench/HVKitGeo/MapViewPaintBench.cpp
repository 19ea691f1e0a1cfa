// A full paint of the kit's map view, as at every frame of a pan: every tile in view drawn from
// the view's cache of drawn tiles, the tiles composed of two layers (a base and a covering
// overlay) by the layered tile overlay when they were first drawn. It runs against the plain
// drawing of the same number of ready images at the same places, for a 1600 × 1000 view (about
// 40 tiles) and an 800 × 500 one, and reports the medians and their ratio. Goal: under 8 ms for
// the large view.

#include "GeoSourceManager.h"
#include "MVMapView.h"
#include "MVTileOverlay.h"
#include "MVTileOverlayRenderer.h"

#include "PlainComparison.h"

#include "Platform/MapKit/MapViewDelegate.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QPainter>

#include <chrono>
#include <cmath>
#include <vector>

namespace MapViewPaintBench {

QByteArray png(const QColor &colour, bool covering)
{
    QImage image(256, 256, QImage::Format_ARGB32);
    image.fill(covering ? Qt::transparent : colour);
    if (covering) {
        QPainter painter(&image);
        painter.setPen(QPen(colour, 6));
        painter.drawLine(0, 40, 256, 200);
    }
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return data;
}

class Delegate : public platform::MapViewDelegate
{
public:
    platform::OverlayRendererPtr rendererForOverlay(platform::MapView *, const platform::OverlayPtr &overlay) override
    {
        return std::make_shared<MVTileOverlayRenderer>(overlay);
    }
};

void BM_MapViewFullPaint(benchmark::State &state)
{
    const int width = int(state.range(0));
    const int height = int(state.range(1));
    constexpr int z = 14;
    const double side = platform::MapWorldWidth / std::exp2(z);
    const std::int64_t firstColumn = 8600;
    const std::int64_t firstRow = 5600;

    MVMapView view;
    Delegate delegate;
    view.setDelegate(&delegate);
    view.resize(width, height);
    // Half a tile off the grid, as a panned map is.
    view.setVisibleMapRect({{(double(firstColumn) + 0.5) * side, (double(firstRow) + 0.5) * side},
                            {side * width / 256, side * height / 256}});
    auto overlay = MVTileOverlay::overlayWithMapView(&view);
    const QByteArray base = png(QColor(120, 170, 90), false);
    const QByteArray roads = png(QColor(250, 250, 250), true);
    AbstractGeoSource *source = overlay->sourceManager()->defaultMapTileGeoSource();
    for (std::int64_t x = firstColumn; x <= firstColumn + width / 256 + 1; ++x) {
        for (std::int64_t y = firstRow; y <= firstRow + height / 256 + 1; ++y) {
            const MVTilePtr tile = overlay->tileForPath({x, y, z, 1}, true);
            tile->appendData(base, {}, 0, source);
            tile->appendData(roads, {}, 6, source);
        }
    }
    view.addOverlay(overlay, platform::OverlayLevel::AboveRoads);

    QImage frame(width, height, QImage::Format_ARGB32_Premultiplied);
    auto paint = [&] {
        QPainter painter(&frame);
        view.drawMapContent(painter, QRectF(0, 0, width, height));
    };
    // Until every tile in view is drawn and kept.
    for (int pass = 0; pass < 2000; ++pass) {
        paint();
        QApplication::processEvents();
        if (!view.hasPendingTiles() && pass > 2)
            break;
    }
    // The last results arrived after the last paint.
    paint();

    // The plain form: the same number of ready images drawn at the same places.
    std::vector<QImage> images;
    std::vector<QRectF> places;
    for (int x = -128; x < width; x += 256) {
        for (int y = -128; y < height; y += 256) {
            QImage image(256, 256, QImage::Format_ARGB32_Premultiplied);
            image.fill(QColor(120, 170, 90));
            images.push_back(image);
            places.emplace_back(x, y, 256, 256);
        }
    }

    // Whether the view showed the tiles, not only its background.
    state.counters["tilesShown"] = frame.pixelColor(5, 5) == QColor(120, 170, 90) ? 1 : 0;

    std::vector<double> times;
    std::vector<double> plainTimes;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        paint();
        times.push_back(plaincomparison::secondsSince(start));

        start = std::chrono::steady_clock::now();
        {
            QPainter painter(&frame);
            painter.fillRect(frame.rect(), Qt::white);
            for (std::size_t i = 0; i < images.size(); ++i)
                painter.drawImage(places[i], images[i]);
        }
        plainTimes.push_back(plaincomparison::secondsSince(start));
    }
    plaincomparison::reportMedians(state, times, plainTimes);
    state.counters["tiles"] = double(images.size());
    view.removeOverlay(overlay);
    overlay->dispose();
}
BENCHMARK(BM_MapViewFullPaint)->Args({1600, 1000})->Args({800, 500})->Unit(benchmark::kMillisecond)->Iterations(50);

} // namespace MapViewPaintBench
