#pragma once

#include "GeoUtils.h"

#include "Platform/Foundation/Error.h"

#include <QList>
#include <QString>

#include <memory>

class WMSService;

// User-information key of a map server's error: the key of a localisable failure reason that the
// geo view shows.
inline const QString MapServerFailureReasonErrorKey = QStringLiteral("MapServerFailureReasonErrorKey");

// The base of every map server: one family of map services (road, aerial, OpenStreetMap-family,
// overlays, WMS) that chooses the service for a place and level and names its tiles.
//
// Map zoom levels run from 0 (closest) to 18; level L uses the Web-Mercator tiles of tile zoom
// 18 − L below level 12 and the linear degree grid (the world rect cut in equal steps of degrees)
// from level 12. The class operations are that tile addressing; they are pure.
class AbstractMapServer
{
public:
    virtual ~AbstractMapServer();

    // ---- Tile addressing ----

    // Column and row of the point's Web-Mercator tile at tile zoom 18 − level, rows counted from
    // the north.
    static CGPoint tileCoordinateForGeoPoint(const GeoPoint &point, long zoomLevel);
    // Width and height in degrees of a cell of the linear grid: the world span, 360 by 170.10225,
    // halved once for each level below 18.
    static CGSize linearGridTileExtentAtZoomLevel(long zoomLevel);
    // The linear-grid cell that holds the point, capped to the world; the zero rect for the zero
    // point. The corners' x and y are 0.
    static GeoRect linearGridTileGeoRectForGeoPoint(const GeoPoint &point, long zoomLevel);
    // The whole tile that holds the point: the Web-Mercator tile (rows from the south) below
    // level 12, the linear-grid cell from level 12.
    static GeoRect integralGeoRectForGeoPoint(const GeoPoint &point, long zoomLevel);

    // ---- The server ----

    // The server's fixed identifier, also the name of its cache folder.
    virtual QString serverIdentifier() const = 0;
    // The server's services, in list order.
    virtual QList<std::shared_ptr<WMSService>> services() = 0;
    // The first service with that identifier, or null.
    virtual std::shared_ptr<WMSService> serviceWithIdentifier(const QString &identifier);
    // The text that names the tile holding the point at the level, unique within the server and
    // level: "%.0f,%.0f" of tileCoordinateForGeoPoint here. Levels outside 0 … 18 fail the
    // assertions "zoomLevel >= 0" and "zoomLevel <= 18".
    virtual QString imageReferenceStringForGeoPoint(const GeoPoint &point, long zoomLevel);

    // Available while the server holds no error; setting a null error makes it available again.
    bool isAvailable() const { return _error.isNull(); }
    const platform::Error &error() const { return _error; }
    void setError(const platform::Error &error) { _error = error; }

private:
    platform::Error _error;
};
