/*
 * Declares the street map source, which only overrides values that GoogleTileGeoSource asks for
 * and adds no state, so discovery and address building are inherited unchanged.
 */
#pragma once

#include "GoogleTileGeoSource.h"

class GoogleStreetsGeoSource : public GoogleTileGeoSource
{
public:
    static GoogleStreetsGeoSource *sharedGeoSource();

    std::uint64_t maxZoomLevel() const override;
    std::uint64_t minZoomLevel() const override;
    std::uint64_t featureSet() const override;
    QString contentFileExtension() const override;
    QString identifier() const override;
    QString title() const override;
    QString validationServiceType() const override;
    QString sourceServer() const override;

protected:
    AbstractGeoSource *classSharedGeoSource() const override;
};
