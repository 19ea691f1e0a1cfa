/*
 * Declares a layer meant to lie over another map, which is why it sets an opacity besides the
 * usual zoom range, texts and address.
 */
#pragma once

#include "AbstractGeoSource.h"

// An overlay of OpenStreetMap roads served by MapBox, drawn at 70 % opacity.
class OSMRoadsGeoSource : public AbstractGeoSource
{
public:
    static OSMRoadsGeoSource *sharedGeoSource();

    std::uint64_t maxZoomLevel() const override;
    std::uint64_t minZoomLevel() const override;
    bool canRenderInHIDPI() const override;
    std::uint64_t featureSet() const override;
    QString contentFileExtension() const override;
    QString identifier() const override;
    QString title() const override;
    QString copyright() const override;
    bool isCopyrighted() const override;
    bool isATSCompliant() const override;
    // Empty for a negative tile index or while no access token is set, so callers must be ready
    // for a tile without an address.
    QUrl httpURLForGeoTreeReference(const GeoTreeReference &reference) const override;
    double alpha() const override;

protected:
    AbstractGeoSource *classSharedGeoSource() const override;
};
