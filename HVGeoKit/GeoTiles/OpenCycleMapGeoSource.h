/*
 * Declares a source that depends on two settings, a base address and a key, and that covers deeper
 * zoom levels than the OpenStreetMap source it falls back on.
 */
#pragma once

#include "AbstractGeoSource.h"

// OpenCycleMap from Thunderforest: cycle routes and contours, tiles for high-resolution screens.
class OpenCycleMapGeoSource : public AbstractGeoSource
{
public:
    static OpenCycleMapGeoSource *sharedGeoSource();

    std::uint64_t maxZoomLevel() const override;
    std::uint64_t minZoomLevel() const override;
    bool canRenderInHIDPI() const override;
    std::uint64_t featureSet() const override;
    QString contentFileExtension() const override;
    QString identifier() const override;
    QString title() const override;
    // A QVariant, so the type of the version is not fixed by the interface.
    QVariant version() const override;
    QString copyright() const override;
    bool isCopyrighted() const override;
    bool isATSCompliant() const override;
    // Empty while the key is not set; the rest of the description, such as title and zoom range,
    // is available regardless.
    QUrl httpURLForGeoTreeReference(const GeoTreeReference &reference) const override;
    QString baseAddressKey() const override;
    AbstractGeoSource *surrogateGeoSourceForCoordinate(CLLocationCoordinate2D coordinate,
                                                       std::uint64_t zoomLevel) override;

protected:
    AbstractGeoSource *classSharedGeoSource() const override;
};
