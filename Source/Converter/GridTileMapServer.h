#pragma once

#include "AbstractMapServer.h"

// The base of the grid tile servers: services that number a tile by column, row and zoom of the
// Web-Mercator grid. It builds the tile request context; a subclass says which services it has
// and how a tile's address is formed (from the geo kit's tile sources).
class GridTileMapServer : public AbstractMapServer
{
public:
    ~GridTileMapServer() override;

    // The context of the whole tile around the rect's centre: the address of the centre's tile
    // from the best service, the whole tile's bounds and this server. Null without a service
    // (with the trace line "# Failed bestServiceForLocation: %@, zoom: %ld"), without a valid
    // centre or without an address.
    std::shared_ptr<HVCache> requestContextForGeoRect(const GeoRect &geoRect, long zoomLevel) override;
    // The service whose identifier is serverIdentifier(), when its zoom range holds the level.
    std::shared_ptr<WMSService> bestServiceForLocation(const GeoPoint &point, long zoomLevel) override;
    // A service built from a tile source has addresses when its source has them; others as the
    // base says.
    bool hasTileAddressForService(const std::shared_ptr<WMSService> &service) override;
    // The address of the tile (column and row from the north at tile zoom 18 − level) from the
    // service, or a null string. The base fails the assertion "0".
    virtual QString requestURLStringForGridTile(CGPoint tile, long zoomLevel, const std::shared_ptr<WMSService> &service);
};
