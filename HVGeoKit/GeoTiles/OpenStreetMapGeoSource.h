/*
 * Declares the source that others in this directory use as their fallback, so a change to its zoom
 * limit also changes where their requests end up.
 */
#pragma once

#include "AbstractGeoSource.h"

// The OpenStreetMap standard map from one of its three tile mirrors.
class OpenStreetMapGeoSource : public AbstractGeoSource
{
public:
    static OpenStreetMapGeoSource *sharedGeoSource();

    std::uint64_t maxZoomLevel() const override;
    std::uint64_t minZoomLevel() const override;
    std::uint64_t featureSet() const override;
    QString contentFileExtension() const override;
    QString identifier() const override;
    QString title() const override;
    QString copyright() const override;
    bool isCopyrighted() const override;
    bool isATSCompliant() const override;
    QUrl httpURLForGeoTreeReference(const GeoTreeReference &reference) const override;
    // The settings key of the base address, not the address itself.
    QString baseAddressKey() const override;
    // The coordinate is left unnamed because the choice depends on the zoom level alone.
    AbstractGeoSource *surrogateGeoSourceForCoordinate(CLLocationCoordinate2D, std::uint64_t zoomLevel) override;

protected:
    AbstractGeoSource *classSharedGeoSource() const override;
};
