#pragma once

#include "GridTileMapServer.h"

class GoogleTileGeoSource;

// The base of the grid servers of Google's map layers: their services are the service list's
// entries of the subclass's request kind, the one used being the entry whose identifier is that
// of the server's own tile source, which also names the server and forms the addresses.
class GoogleGridTileServer : public GridTileMapServer
{
public:
    ~GoogleGridTileServer() override;

    // The identifier of tileGeoSource(); null without a source.
    QString serverIdentifier() const override;
    // The address tileGeoSource() gives for the tile; null for a negative level or when the source
    // gives none (not ready, no key configured).
    QString requestURLStringForGridTile(CGPoint tile, long zoomLevel, const std::shared_ptr<WMSService> &service) override;
    // The server's own tile source, one per class (not the source's shared instance). Abstract:
    // the base reports "ABSTRACT", fails that assertion and answers null.
    virtual GoogleTileGeoSource *tileGeoSource() const;
    // The list entry names no address: the server's own tile source forms them, once its key
    // and hosts are set.
    bool hasTileAddressForService(const std::shared_ptr<WMSService> &service) override;
};
