#pragma once

#include "GridTileMapServer.h"

class AbstractGeoSource;

// The server of the OpenStreetMap-family tile services (request kind "om", server identifier
// "tiles.osm"). Its services are built from the geo kit's tile sources, not read from the service
// list, and all of them share the server's cache folder. The user default
// "MRMapOpenStreetMapTileSource" names the service it uses, read anew at every choice.
class OpenStreetMapServer : public GridTileMapServer
{
public:
    // The user default naming the chosen OpenStreetMap-family service.
    static inline const QString TileSourceDefaultsKey = QStringLiteral("MRMapOpenStreetMapTileSource");
    // The map data's copyright and licence page, which the project asks every map of its data to
    // link next to the attribution; shown for every service built from a tile source.
    static inline const QString TermsURL = QStringLiteral("https://www.openstreetmap.org/copyright");

    ~OpenStreetMapServer() override;

    // The server the program uses: the one installed, else one made on first use and kept.
    static std::shared_ptr<OpenStreetMapServer> sharedServer();
    // Makes the server the shared one (after null, the next sharedServer() makes a new one).
    static void install(std::shared_ptr<OpenStreetMapServer> server);

    QString serviceType() const override;
    QString serverIdentifier() const override;
    // The shared sources of the family, in the order of the services: OpenStreetMap,
    // OpenCycleMap, Thunderforest Outdoors, MapBox Topo and Thunderforest Landscape.
    virtual QList<AbstractGeoSource *> geoSources() const;
    // One service per source of geoSources(), built on first use and kept, this server their map
    // server.
    QList<std::shared_ptr<WMSService>> services() override;
    // The service of the shared OpenStreetMapGeoSource.
    std::shared_ptr<WMSService> defaultService() override;
    // The service named by the user default, else the default service, else the first service;
    // of these the first that has tile addresses (null when none has). Place and level play no
    // part.
    std::shared_ptr<WMSService> bestServiceForLocation(const GeoPoint &point, long zoomLevel) override;
    // The address the service's tile source gives for the tile. A service that is not one of this
    // server's, or has no source, fails the assertion and gives a null string.
    QString requestURLStringForGridTile(CGPoint tile, long zoomLevel, const std::shared_ptr<WMSService> &service) override;

    // The service dictionary of a tile source: its identifier, title (as name and comment),
    // copyright, the terms page, quality 1 and the source itself.
    static QVariantMap serviceDictionaryForGeoSource(AbstractGeoSource *source);

private:
    QList<std::shared_ptr<WMSService>> _modernServices;
};
