#pragma once

#include "GeoGrid.h"
#include "GeoImage.h"
#include "MapViewTilesServer.h"
#include "TestSupport.h"
#include "WMSService.h"

#include <QColor>
#include <QMap>
#include <QList>

#include <cmath>
#include <memory>
#include <tuple>

// A tile pipeline over generated Web-Mercator tiles of flat colours, for the map view's tests:
// every tile of the best-quality kind is "cached" and answered at once (the same image object
// for the same tile, as a memory cache would), contour and hill-shading kinds answer empty sets,
// the street overlay nil. It records what it was asked, so tests can tell how often the view
// reloads, and posts the pipeline's notifications when told to.
class ColourTilesServer : public MapViewTilesServer
{
public:
    struct Request
    {
        long zoomLevel;
        long source;
        bool withPlaceholders;
    };

    // A service of fixed name, terms and copyright covering the world.
    class Service : public WMSService
    {
    public:
        explicit Service(QVariantMap dict)
            : WMSService(std::move(dict))
        {
        }
        GeoRect geoBounds() const override { return HVWorldGeoRect; }
        void drawWithCalibrationGeoRect(const GeoRect &) const override {}
    };

    // The colour of a tile: one of four, by column and row, so neighbours differ.
    static QColor colourOfTile(long column, long row)
    {
        static const QColor colours[] = {QColor(200, 30, 30), QColor(30, 160, 40), QColor(40, 60, 210),
                                         QColor(220, 180, 20)};
        return colours[((column % 2) + 2 * (row % 2) + 4) % 4];
    }

    // The tile (column, row from the south) holding the point at the map level.
    static std::pair<long, long> tileOf(const GeoPoint &point, long zoomLevel)
    {
        const CGPoint tile = GeoGrid::tileCoordinateForLocation(point, GeoGrid::inverseZoomLevel(zoomLevel), false);
        return {long(tile.x), long(tile.y)};
    }

    std::optional<GeoImageSet> geoImagesForGeoRect(const GeoRect &geoRect, const GeoPoint &, long zoomLevel, long source,
                                                   bool withPlaceholders) override
    {
        requests.append({zoomLevel, source, withPlaceholders});
        return imagesOf(geoRect, zoomLevel, source);
    }
    std::optional<GeoImageSet> geoImagesFromSynchronousCacheForGeoRect(const GeoRect &geoRect, long zoomLevel,
                                                                       long source) override
    {
        ++cacheRequests;
        return imagesOf(geoRect, zoomLevel, source);
    }
    GeoImagePtr geoImageForGeoPoint(const GeoPoint &point, long zoomLevel, long source) override
    {
        if (source != MRMapBestAvailableQuality)
            return nullptr;
        const auto [column, row] = tileOf(point, zoomLevel);
        return tile(column, row, zoomLevel);
    }
    void removeGeoImagesFromCacheForGeoRect(const GeoRect &, long zoomLevel, long source) override
    {
        removals.append({zoomLevel, source, false});
    }
    std::shared_ptr<WMSService> mapServiceForGeoPoint(const GeoPoint &, long, long source) override
    {
        return source == MRMapStreetOverlayQuality ? nullptr : service;
    }
    std::shared_ptr<AbstractMapServer> serverForGeoPoint(const GeoPoint &, long, long) override { return nullptr; }
    bool usesFallbackService() const override { return false; }
    bool waitingForImages() const override { return false; }
    void reloadData() override { ++reloadDataCount; }
    void flushCaches() override { ++flushCount; }
    void cancelLoading(bool) override {}
    void debugRequestContextForLocation(const GeoPoint &, long) override {}

    // The tile's image, made once.
    GeoImagePtr tile(long column, long row, long zoomLevel)
    {
        const auto key = std::make_tuple(column, row, zoomLevel);
        if (const auto found = _tiles.constFind(key); found != _tiles.cend())
            return *found;
        const GeoRect bounds = GeoGrid::geoRectForTileCoordinate(CGPoint{double(column), double(row)},
                                                                 GeoGrid::inverseZoomLevel(zoomLevel));
        GeoImagePtr image = GeoImage::geoImageWithData(moraveltest::flatPNG(colourOfTile(column, row)),
                                                       GeoImage::FileTypePNG, bounds);
        image->setZoomLevel(zoomLevel);
        image->setServiceIdentifier(QStringLiteral("colours"));
        _tiles.insert(key, image);
        return image;
    }

    void post(const QString &name) { platform::NotificationCenter::defaultCenter().post(name, this); }

    QList<Request> requests;
    QList<Request> removals;
    int cacheRequests = 0;
    int reloadDataCount = 0;
    int flushCount = 0;
    std::shared_ptr<Service> service = std::make_shared<Service>(
        QVariantMap{{QStringLiteral("Name"), QStringLiteral("Colour Tiles")},
                    {QStringLiteral("Identifier"), QStringLiteral("colours")},
                    {QStringLiteral("TermsURL"), QStringLiteral("http://127.0.0.1:9/terms")},
                    {QStringLiteral("Copyright"), QStringLiteral("(c) Test")}});

private:
    std::optional<GeoImageSet> imagesOf(const GeoRect &geoRect, long zoomLevel, long source)
    {
        if (source == MRMapStreetOverlayQuality)
            return std::nullopt;
        GeoImageSet images;
        if (source != MRMapBestAvailableQuality || zoomLevel < 0 || zoomLevel > 11
            || !HVIsValidWGSGeoPoint(geoRect.botLeft) || !HVIsValidWGSGeoPoint(geoRect.topRight))
            return images;
        const auto [firstColumn, firstRow] = tileOf(geoRect.botLeft, zoomLevel);
        const auto [lastColumn, lastRow] = tileOf(geoRect.topRight, zoomLevel);
        for (long column = firstColumn; column <= lastColumn; ++column) {
            for (long row = firstRow; row <= lastRow; ++row)
                images.insert(tile(column, row, zoomLevel));
        }
        return images;
    }

    QMap<std::tuple<long, long, long>, GeoImagePtr> _tiles;
};

// Installs a colour pipeline for the length of a test.
struct ColourTilesServerScope
{
    ColourTilesServerScope() { MapViewTilesServer::install(server); }
    ~ColourTilesServerScope() { MapViewTilesServer::install(nullptr); }
    ColourTilesServerScope(const ColourTilesServerScope &) = delete;
    ColourTilesServerScope &operator=(const ColourTilesServerScope &) = delete;

    std::shared_ptr<ColourTilesServer> server = std::make_shared<ColourTilesServer>();
};
