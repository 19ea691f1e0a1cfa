#pragma once

#include "AbstractGeoSource.h"

// Road data as XML from an OpenStreetMap extended-API (XAPI) endpoint, as Overpass interpreters
// serve it: the address of a tile asks for every way with a highway tag within the tile's
// bounding box. The endpoint's base address is the setting
// GeoTileURLBuilder::OSMXAPIBaseAddressKey. Title, attribution and the compliance flags are left
// to the base (abstract): the source is not offered as a map.
class OSMModelDataSource : public AbstractGeoSource
{
public:
    static OSMModelDataSource *sharedGeoSource();

    QString identifier() const override;
    std::uint64_t contentType() const override;
    QString contentFileExtension() const override;
    double requestTimout() const override;
    // The zoom level at which the road data is meant to be asked for.
    std::uint64_t zoomLevel() const;

    // "<base>/api/xapi?way[highway=*][bbox=west,south,east,north]", the query percent-encoded
    // (the server decodes it back to that text), the box's edges with six decimals and held to
    // ±180 and ±85.051125. Empty when the base address is not configured or refused.
    QUrl httpURLForGeoTreeReference(const GeoTreeReference &reference) const override;

    // The query text of the key's tile, before encoding.
    static QByteArray xapiQueryForRegion(const GeoLocationRegion &region);

protected:
    AbstractGeoSource *classSharedGeoSource() const override;
};
