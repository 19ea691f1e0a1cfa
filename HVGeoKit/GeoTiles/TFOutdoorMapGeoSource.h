/*
 * A tile source made almost wholly of answers to questions the base class asks: zoom range, file
 * extension, attribution and the address of a tile. A static method can't be overridden, so the
 * virtual classSharedGeoSource gives code that holds just an AbstractGeoSource a way to this
 * class's shared instance.
 */
#pragma once

#include "AbstractGeoSource.h"

// Thunderforest's outdoors map for hiking and skiing, tiles for high-resolution screens.
class TFOutdoorMapGeoSource : public AbstractGeoSource
{
public:
    static TFOutdoorMapGeoSource *sharedGeoSource();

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
    QUrl httpURLForGeoTreeReference(const GeoTreeReference &reference) const override;
    QString baseAddressKey() const override;
    double requestNotFoundCacheDuration() const override;
    // The one instance method here that isn't const, so it can't be called through a const source.
    AbstractGeoSource *surrogateGeoSourceForCoordinate(CLLocationCoordinate2D, std::uint64_t zoomLevel) override;

protected:
    AbstractGeoSource *classSharedGeoSource() const override;
};
