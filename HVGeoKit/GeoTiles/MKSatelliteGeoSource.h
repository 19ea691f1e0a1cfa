#pragma once

#include "MKGeoSource.h"

// Satellite imagery with labels (the hybrid map), cut from snapshots.
class MKSatelliteGeoSource : public MKGeoSource
{
public:
    static MKSatelliteGeoSource *sharedGeoSource();

    QString identifier() const override;
    QString title() const override;
    QString copyright() const override;
    bool isCopyrighted() const override;
    bool isATSCompliant() const override;
    QString contentFileExtension() const override;
    std::uint64_t minZoomLevel() const override;
    std::uint64_t maxZoomLevel() const override;
    std::uint64_t mapType() const override;
    std::uint64_t featureSet() const override;
    // The shared GoogleKeyholeGeoSource, for every coordinate and zoom level: the source manager asks only
    // beyond the zoom range.
    AbstractGeoSource *surrogateGeoSourceForCoordinate(CLLocationCoordinate2D coordinate,
                                                       std::uint64_t zoomLevel) override;

protected:
    AbstractGeoSource *classSharedGeoSource() const override;
};
