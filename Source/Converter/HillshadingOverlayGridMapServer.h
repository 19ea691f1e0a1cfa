#pragma once

#include "OpenStreetMapServer.h"

// The overlay server of the hill shading (request kind "ovl", server identifier "overlay.hillshading"), with one
// service built from the HillshadingGeoSource. Its service never carries the identifier of the user's
// OpenStreetMap-family choice, so the best service is always its own.
class HillshadingOverlayGridMapServer : public OpenStreetMapServer
{
public:
    // The one server, made on first use and kept until the program ends.
    static std::shared_ptr<HillshadingOverlayGridMapServer> sharedServer();

    QString serviceType() const override;
    QString serverIdentifier() const override;
    QList<AbstractGeoSource *> geoSources() const override;
    std::shared_ptr<WMSService> defaultService() override;
    // Whether the service's source takes the tile's bytes (the download as it came): the source
    // accepts every tile.
    bool validateGeoImage(const GeoImagePtr &image, const std::shared_ptr<WMSService> &service) override;
};
