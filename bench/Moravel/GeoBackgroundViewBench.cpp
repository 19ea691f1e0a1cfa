// One frame of the map's background: the fill, the low-res and base tile layers, the legend strip
// with the scale bracket and the attribution, drawn by the background view into an image, against
// a plain loop that draws the same tiles into the same rects with QPainter.

#include "PlainComparison.h"

#include "GeoBackgroundView.h"
#include "GeoGrid.h"
#include "GeoImage.h"
#include "MapViewTilesServer.h"
#include "WMSService.h"

#include <QBuffer>
#include <QImage>
#include <QMap>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <tuple>

namespace GeoBackgroundViewBenchSupport {

// Times two jobs of the map's background view, painting a whole frame and converting geo points to
// screen points, each beside a plain version in the same iteration so that both meet the same
// conditions. Each benchmark installs an in-memory tile server, sets the view's frame, centre and
// zoom, updates the map once and only then starts timing. The view gets its tiles from the server,
// which makes a tile when it is first asked for and keeps it. The installed server is shared
// state: it goes in before the view exists and is taken out after the view has been disposed and
// destroyed.
class BenchService : public WMSService
{
public:
    BenchService()
        : WMSService({{QStringLiteral("Name"), QStringLiteral("Bench Tiles")},
                      {QStringLiteral("TermsURL"), QStringLiteral("http://127.0.0.1:9/terms")},
                      {QStringLiteral("Copyright"), QStringLiteral("(c) Bench")}})
    {
    }
    GeoRect geoBounds() const override { return HVWorldGeoRect; }
    void drawWithCalibrationGeoRect(const GeoRect &) const override {}
};

// Every tile of the best-quality kind is in memory: decoded once, then answered from the map.
class MemoryTilesServer : public MapViewTilesServer
{
public:
    // The centre point and the last flag are ignored: the full set is ready when the call returns,
    // so no tile turns up later in the middle of a timed frame.
    std::optional<GeoImageSet> geoImagesForGeoRect(const GeoRect &rect, const GeoPoint &, long level, long source,
                                                   bool) override
    {
        return imagesOf(rect, level, source);
    }
    std::optional<GeoImageSet> geoImagesFromSynchronousCacheForGeoRect(const GeoRect &rect, long level,
                                                                       long source) override
    {
        return imagesOf(rect, level, source);
    }
    GeoImagePtr geoImageForGeoPoint(const GeoPoint &, long, long) override { return nullptr; }
    // Removal does nothing, so a tile once made stays in the map and is not encoded again during
    // the timed loop.
    void removeGeoImagesFromCacheForGeoRect(const GeoRect &, long, long) override {}
    std::shared_ptr<WMSService> mapServiceForGeoPoint(const GeoPoint &, long, long) override { return _service; }
    std::shared_ptr<AbstractMapServer> serverForGeoPoint(const GeoPoint &, long, long) override { return nullptr; }
    bool usesFallbackService() const override { return false; }
    bool waitingForImages() const override { return false; }
    void reloadData() override {}
    void flushCaches() override {}
    void cancelLoading(bool) override {}
    void debugRequestContextForLocation(const GeoPoint &, long) override {}

private:
    std::optional<GeoImageSet> imagesOf(const GeoRect &rect, long level, long source)
    {
        GeoImageSet images;
        // A request that cannot be served gets an empty set, not an empty optional. Level 5
        // passes, level 12 or another source does not.
        if (source != MRMapBestAvailableQuality || level < 0 || level > 11 || !HVIsValidWGSGeoPoint(rect.botLeft)
            || !HVIsValidWGSGeoPoint(rect.topRight))
            return images;
        const unsigned long zoom = GeoGrid::inverseZoomLevel(level);
        // Both corners are asked with the same flag, under which rows grow northwards. The loops
        // count up from the bottom left to the top right, so with rows counted from the north they
        // would run over nothing.
        const CGPoint first = GeoGrid::tileCoordinateForLocation(rect.botLeft, zoom, false);
        const CGPoint last = GeoGrid::tileCoordinateForLocation(rect.topRight, zoom, false);
        // Both ends are included, so tiles only partly inside the rect are returned too: columns 4
        // to 6 and rows 2 to 3 give six tiles.
        for (long column = long(first.x); column <= long(last.x); ++column) {
            for (long row = long(first.y); row <= long(last.y); ++row)
                images.insert(tile(column, row, level));
        }
        return images;
    }
    GeoImagePtr tile(long column, long row, long level)
    {
        const auto key = std::make_tuple(column, row, level);
        if (const auto found = _tiles.constFind(key); found != _tiles.cend())
            return *found;
        // A tile with some detail, so that drawing it is real work.
        QImage pixels(256, 256, QImage::Format_RGB32);
        // Column, row and level shift the colours, so neighbouring tiles differ. The mask wraps
        // each channel into 0 to 255: x = 40 in column 0 gives red 280 & 255 = 24.
        for (int y = 0; y < 256; ++y) {
            for (int x = 0; x < 256; ++x)
                pixels.setPixel(x, y, qRgb((x * 7 + column * 40) & 255, (y * 5 + row * 60) & 255, ((x ^ y) + level * 20) & 255));
        }
        QByteArray data;
        QBuffer buffer(&data);
        buffer.open(QIODevice::WriteOnly);
        // The format has to be named, as a buffer has no file suffix to take it from.
        pixels.save(&buffer, "PNG");
        // The rect is computed for zoom 18 - level, 13 for level 5. It must match the zoom that
        // imagesOf numbers its tiles with, or the tile would be drawn in the wrong place.
        GeoImagePtr image = GeoImage::geoImageWithData(
            data, GeoImage::FileTypePNG, GeoGrid::geoRectForTileCoordinate({double(column), double(row)}, 18 - level));
        _tiles.insert(key, image);
        return image;
    }

    QMap<std::tuple<long, long, long>, GeoImagePtr> _tiles;
    std::shared_ptr<WMSService> _service = std::make_shared<BenchService>();
};

} // namespace GeoBackgroundViewBenchSupport

using namespace GeoBackgroundViewBenchSupport;

// Argument: the view's width; the height is 5/8 of it (1600 × 1000 and 800 × 500).
static void BM_GeoBackgroundViewFrame(benchmark::State &state)
{
    const int width = int(state.range(0));
    const int height = width * 5 / 8;
    auto server = std::make_shared<MemoryTilesServer>();
    MapViewTilesServer::install(server);
    {
        // The inner scope destroys the view before the server is uninstalled below.
        GeoBackgroundView view;
        view.setFrame(QRectF(0, 0, width, height));
        view.setCenterGeoPoint(HVMakeGeoPoint(0, 0, 8.6821, 50.1109));
        view.setZoomLevel(5);
        // Called ahead of the loop, so its own cost falls outside both measured spans.
        view.updateBackgroundMap(true);
        QImage image(width, height, QImage::Format_ARGB32_Premultiplied);

        std::vector<double> times;
        std::vector<double> plainTimes;
        for (auto _ : state) {
            auto start = std::chrono::steady_clock::now();
            view.render(&image);
            times.push_back(plaincomparison::secondsSince(start));

            // The plain frame: the fill and every tile of both layers stretched into its rect.
            start = std::chrono::steady_clock::now();
            {
                // The painter has its own block so that its destructor ends the painting before
                // the plain time is taken.
                QPainter painter(&image);
                painter.fillRect(QRect(0, 0, width, height), Qt::white);
                // Pointers keep the tile sets from being copied into the list. The low-res layer
                // comes first, so the base tiles cover it; a layer without a set is skipped.
                for (const auto *layer : {&view.lowresImages(), &view.backgroundImages()}) {
                    if (!*layer)
                        continue;
                    for (const GeoImagePtr &tile : **layer) {
                        const CGRect r = CGRectStandardize(view.screenRectForGeoRect(tile->geoBounds()));
                        // Screen rects count y from the bottom, QPainter from the top. With height
                        // 500, a tile at y = 100 and 256 high starts at 500 - 100 - 256 = 144.
                        painter.drawImage(QRectF(r.origin.x, height - r.origin.y - r.size.height, r.size.width,
                                                 r.size.height),
                                          tile->image());
                    }
                }
            }
            plainTimes.push_back(plaincomparison::secondsSince(start));
            benchmark::DoNotOptimize(image.constBits());
        }
        plaincomparison::reportMedians(state, times, plainTimes);
        // Read before dispose, while the view still holds its layers; a missing layer counts as 0.
        state.counters["tiles"] = double((view.lowresImages() ? view.lowresImages()->size() : 0)
                                         + (view.backgroundImages() ? view.backgroundImages()->size() : 0));
        // The share of a 16 ms frame that the background takes.
        state.counters["frameShare"] = plaincomparison::median(times) / 0.016;
        view.dispose();
    }
    MapViewTilesServer::install(nullptr);
}
BENCHMARK(BM_GeoBackgroundViewFrame)->Arg(800)->Arg(1600)->Unit(benchmark::kMillisecond)->Iterations(30);

// Geo points through the view's linear grid (the displayed geo rect, no trigonometry), as the
// map puts its way points, tracks and markers on screen: the view's own conversion against the
// same interpolation written out here. Argument: the number of points.
static void BM_GeoViewLinearGrid(benchmark::State &state)
{
    const int count = int(state.range(0));
    auto server = std::make_shared<MemoryTilesServer>();
    MapViewTilesServer::install(server);
    {
        GeoBackgroundView view;
        view.setFrame(QRectF(0, 0, 1600, 1000));
        view.setCenterGeoPoint(HVMakeGeoPoint(0, 0, 8.6821, 50.1109));
        view.setZoomLevel(5);
        view.updateBackgroundMap(true);
        // Both the random points and the plain interpolation use this rect, so the view must not
        // be moved or zoomed after this line.
        const GeoRect grid = view.displayGeoRect();

        std::vector<GeoPoint> points;
        points.reserve(size_t(count));
        quint32 seed = 2463534242u;
        for (int i = 0; i < count; ++i) {
            // A xorshift generator with a fixed start, so every run converts the same points. The
            // start must not be zero, since zero would only yield zero.
            seed ^= seed << 13;
            seed ^= seed >> 17;
            seed ^= seed << 5;
            // The low and high 16 bits give two fractions from 0 up to 65535/65536, so each point
            // lies inside the grid. For instance, 32768 gives 0.5, the middle of the span.
            const double u = (seed & 0xFFFF) / 65536.0;
            const double v = (seed >> 16) / 65536.0;
            points.push_back(HVMakeGeoPoint(0, 0, grid.botLeft.lon + u * (grid.topRight.lon - grid.botLeft.lon),
                                            grid.botLeft.lat + v * (grid.topRight.lat - grid.botLeft.lat)));
        }

        std::vector<double> times;
        std::vector<double> plainTimes;
        for (auto _ : state) {
            double sum = 0;
            auto start = std::chrono::steady_clock::now();
            for (const GeoPoint &point : points) {
                const CGPoint p = view.screenPointForGeoPoint(point);
                // Summing uses every result, so the compiler cannot drop the conversions.
                sum += p.x + p.y;
            }
            times.push_back(plaincomparison::secondsSince(start));
            benchmark::DoNotOptimize(sum);

            sum = 0;
            start = std::chrono::steady_clock::now();
            const GeoPoint &a = grid.botLeft;
            const GeoPoint &b = grid.topRight;
            // Screen units per degree, taken from corners that carry both kinds of coordinates. If
            // x runs from 0 to 1600 over half a degree, the factor is 3200, and a point 0.25
            // degrees east of the corner lands at 800. The factors are worked out once, inside the
            // timed span.
            const double sx = (b.x - a.x) / (b.lon - a.lon);
            const double sy = (b.y - a.y) / (b.lat - a.lat);
            for (const GeoPoint &point : points)
                sum += a.x + (point.lon - a.lon) * sx + a.y + (point.lat - a.lat) * sy;
            plainTimes.push_back(plaincomparison::secondsSince(start));
            benchmark::DoNotOptimize(sum);
        }
        plaincomparison::reportMedians(state, times, plainTimes);
        view.dispose();
    }
    MapViewTilesServer::install(nullptr);
}
// The times cover all points together: 1 ms at 100,000 points is 10 ns a point.
BENCHMARK(BM_GeoViewLinearGrid)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(15);
