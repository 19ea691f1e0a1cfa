#pragma once

#include "AbstractGeoSource.h"
#include "GeoSourceManager.h"
#include "GeoSourceRequest.h"
#include "MVMapView.h"
#include "MVMapViewDelegate.h"
#include "MVTileOverlay.h"
#include "MVTileOverlayRenderer.h"

#include "LocalHttpServer.h"
#include "TestSupport.h"

#include <QBuffer>
#include <QColor>
#include <QHash>
#include <QImage>
#include <QPainter>

#include <array>
#include <atomic>
#include <memory>

namespace mapkittest {

// The colour of a served tile of a slot: one of four per slot by column and row, so that
// neighbours and servedSlots differ.
inline QColor colourOfTile(std::uint64_t layer, std::int64_t x, std::int64_t y)
{
    static const QColor base[] = {QColor(200, 30, 30), QColor(30, 160, 40), QColor(40, 60, 210), QColor(220, 180, 20)};
    const QColor colour = base[((x % 2) + 2 * (y % 2) + 4) % 4];
    // Whole components, as a PNG holds them.
    return layer == 0 ? colour : QColor(colour.darker(200).rgb());
}

// A tile of a covering slot (not 0): transparent but for an opaque square in its top-left
// quarter, so the base shows through elsewhere.
inline QByteArray overlayPNG(const QColor &colour)
{
    QImage image(256, 256, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.fillRect(QRect(0, 0, 64, 64), colour);
    painter.end();
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return data;
}

// A tile source served by the test's local server at "<base>/<slot>/<z>/<x>/<y>.png", with
// the features, kind and drawing hints a test gives it.
class StubGeoSource : public AbstractGeoSource
{
public:
    explicit StubGeoSource(QString identifier) : _identifier(std::move(identifier)) {}

    QString identifier() const override { return _identifier; }
    QString title() const override { return _identifier; }
    QString copyright() const override { return QStringLiteral("test"); }
    bool isATSCompliant() const override { return true; }
    QString contentFileExtension() const override { return QStringLiteral("png"); }
    std::uint64_t featureSet() const override { return features.load(); }
    bool isSystemMapType() const override { return systemMapType.load(); }
    std::uint64_t mapType() const override { return systemMapType.load() ? 1 : 0; }
    bool canRenderInHIDPI() const override { return hidpi.load(); }
    std::uint64_t maxZoomLevel() const override { return 21; }
    QUrl httpURLForGeoTreeReference(const GeoTreeReference &reference) const override
    {
        return QUrl(QStringLiteral("%1/%2/%3/%4/%5.png")
                        .arg(base)
                        .arg(reference.layer)
                        .arg(reference.indexCoordinate.z)
                        .arg(reference.indexCoordinate.x)
                        .arg(reference.indexCoordinate.y));
    }
    bool validateResult(const GeoSourceRequest *, const QByteArray &data) const override
    {
        return data.startsWith("\x89PNG");
    }

    QString base;
    std::atomic<std::uint64_t> features{GeoSourceFeatureImagery};
    std::atomic<bool> systemMapType{false};
    std::atomic<bool> hidpi{false};

private:
    QString _identifier;
};

// The sources of the servedSlots, for the length of the process (downloads may answer late).
inline std::array<StubGeoSource *, 11> &stubSources()
{
    static std::array<StubGeoSource *, 11> sources = [] {
        std::array<StubGeoSource *, 11> made{};
        for (int i = 0; i < 11; ++i)
            made[i] = new StubGeoSource(QStringLiteral("mapkit.test.slot%1").arg(i));
        return made;
    }();
    return sources;
}

// A tile overlay whose servedSlots are served by the stub sources present in `servedSlots`.
class StubTileOverlay : public MVTileOverlay
{
public:
    StubTileOverlay(MVMapView *mapView, std::shared_ptr<GeoSourceManager> manager)
        : MVTileOverlay(mapView, std::move(manager))
    {
    }
    static std::shared_ptr<StubTileOverlay> create(MVMapView *mapView, std::shared_ptr<GeoSourceManager> manager)
    {
        auto overlay = std::make_shared<StubTileOverlay>(mapView, std::move(manager));
        overlay->observeGeoSourceManager();
        return overlay;
    }
    AbstractGeoSource *g_mapTileGeoSourceForLayerIndex(std::uint64_t layerIndex,
                                                       const platform::TileOverlayPath &) override
    {
        const std::uint64_t slot = layerIndex == 1 || layerIndex == 2 ? 0 : layerIndex;
        if (slot > 10 || !servedSlots.contains(slot))
            return nullptr;
        return stubSources()[slot];
    }

    QSet<std::uint64_t> servedSlots{0};
};

// A map view whose tile overlay is served by the stub sources.
class TestMapView : public MVMapView
{
public:
    explicit TestMapView(std::shared_ptr<GeoSourceManager> manager, QSet<std::uint64_t> servedSlots = {0})
        : _manager(std::move(manager))
        , _servedSlots(std::move(servedSlots))
    {
    }
    std::shared_ptr<StubTileOverlay> stubOverlay() const { return std::static_pointer_cast<StubTileOverlay>(tileOverlay()); }

protected:
    std::shared_ptr<MVTileOverlay> makeTileOverlay() override
    {
        auto overlay = StubTileOverlay::create(this, _manager);
        overlay->servedSlots = _servedSlots;
        return overlay;
    }

private:
    std::shared_ptr<GeoSourceManager> _manager;
    QSet<std::uint64_t> _servedSlots;
};

// The controller's part the tests need: the kit's renderer for its tile overlay, the plain tile
// renderer for others; records gestures and region changes.
class RecordingDelegate : public MVMapViewDelegate
{
public:
    platform::OverlayRendererPtr rendererForOverlay(platform::MapView *, const platform::OverlayPtr &overlay) override
    {
        if (std::dynamic_pointer_cast<MVTileOverlay>(overlay))
            return std::make_shared<MVTileOverlayRenderer>(overlay);
        return nullptr;
    }
    void regionDidChangeAnimated(platform::MapView *mapView, bool animated) override
    {
        ++regionChanges;
        static_cast<MVMapView *>(mapView)->updateForMapRectZoomDidChangeAnimated(animated);
    }
    bool record(std::uint64_t type, CGPoint point)
    {
        gestures.append({type, point});
        return answer;
    }
    bool mapViewHoverGesture(MVMapView *, CGPoint point) override { return record(1, point); }
    bool mapViewDownGesture(MVMapView *, CGPoint point) override { return record(2, point); }
    bool mapViewLongPressGesture(MVMapView *, CGPoint point) override { return record(4, point); }
    bool mapViewDragGesture(MVMapView *, CGPoint point) override { return record(8, point); }
    bool mapViewUpGesture(MVMapView *, CGPoint point) override { return record(32, point); }
    bool mapViewClickGesture(MVMapView *, CGPoint point) override { return record(64, point); }
    bool mapViewDeleteGesture(MVMapView *, CGPoint point) override { return record(512, point); }
    bool mapViewCancelGesture(MVMapView *, CGPoint point) override { return record(1024, point); }
    bool mapViewContextMenuGesture(MVMapView *, CGPoint point) override { return record(4096, point); }

    QList<std::pair<std::uint64_t, CGPoint>> gestures;
    bool answer = true;
    int regionChanges = 0;
};

// The map rectangle of tiles [x, x + columns) × [y, y + rows) at the zoom level.
inline platform::MapRect mapRectOfTiles(std::int64_t x, std::int64_t y, int z, int columns = 1, int rows = 1)
{
    const double side = platform::MapWorldWidth / std::exp2(z);
    return {{double(x) * side, double(y) * side}, {side * columns, side * rows}};
}

} // namespace mapkittest
