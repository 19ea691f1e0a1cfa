#pragma once

#include "AbstractGeoSource.h"

// A topographic style of another MapBox account ("v4/" + account + "." + eight hexadecimal
// digits); the style and its token are settings, and without a style the source has no tiles.
class MapBoxTopoGeoSource : public AbstractGeoSource
{
public:
    static MapBoxTopoGeoSource *sharedGeoSource();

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
    AbstractGeoSource *surrogateGeoSourceForCoordinate(CLLocationCoordinate2D coordinate,
                                                       std::uint64_t zoomLevel) override;

protected:
    AbstractGeoSource *classSharedGeoSource() const override;
};
