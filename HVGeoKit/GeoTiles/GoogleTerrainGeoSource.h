/*
 * Declares the terrain source, which besides its layer values overrides how addresses are built
 * and which source stands in at high zooms.
 */
#pragma once

#include "GoogleTileGeoSource.h"

class GoogleTerrainGeoSource : public GoogleTileGeoSource
{
public:
    static GoogleTerrainGeoSource *sharedGeoSource();

    std::uint64_t maxZoomLevel() const override;
    std::uint64_t minZoomLevel() const override;
    std::uint64_t featureSet() const override;
    QString contentFileExtension() const override;
    QString identifier() const override;
    QString title() const override;
    QString validationServiceType() const override;
    QString sourceServer() const override;
    // Answers this source up to maxZoomLevel() and the streets source above it; the coordinate
    // plays no part in the choice.
    AbstractGeoSource *surrogateGeoSourceForCoordinate(CLLocationCoordinate2D coordinate, std::uint64_t zoomLevel) override;
    using GoogleTileGeoSource::httpURLForGeoTreeReference;
    // Any discovered prefix unlocks the fixed terrain template on the configured terrain host.
    QUrl httpURLForGeoTreeReference(const GeoTreeReference &reference, const QString &tileServer) const override;

protected:
    AbstractGeoSource *classSharedGeoSource() const override;
};
