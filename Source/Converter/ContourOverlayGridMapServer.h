#pragma once

#include "OpenStreetMapServer.h"

// The overlay server of the contour lines (request kind "ovl", server identifier "overlay.contours"), with one
// service built from the EarthToolsContourGeoSource. Its service never carries the identifier of the user's
// OpenStreetMap-family choice, so the best service is always its own.
class ContourOverlayGridMapServer : public OpenStreetMapServer
{
public:
    // The one server, made on first use and kept until the program ends.
    static std::shared_ptr<ContourOverlayGridMapServer> sharedServer();

    QString serviceType() const override;
    QString serverIdentifier() const override;
    QList<AbstractGeoSource *> geoSources() const override;
    std::shared_ptr<WMSService> defaultService() override;
    // Whether the service's source takes the tile's bytes (the download as it came): the source
    // refuses its blank tiles (empty, 1248, 1315 or 1538 bytes) and its warning pages.
    bool validateGeoImage(const GeoImagePtr &image, const std::shared_ptr<WMSService> &service) override;
};
