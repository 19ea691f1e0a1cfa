#pragma once

#include "AbstractMapServer.h"

#include <QUrl>

// The base of the quadkey tile servers: map services that name a tile by its quadkey, one digit
// 0–3 per zoom step, each digit choosing a quarter of the previous cell (0 north-west,
// 1 north-east, 2 south-west, 3 south-east). The quadkey is the tile's image reference string,
// and so its disk-cache file name and download path.
//
// A service's "WMSURL" is an address template with exactly four placeholders, filled in this
// order: the subtype (text, "%@"), a server number 0–3 drawn anew for every tile ("%d" or "%@"),
// the subtype again ("%@") and the quadkey ("%@"); "%%" stands for a percent sign. The template
// comes from a file the user may replace, so it is filled here by substitution, never handed to
// a formatting function, and a template of any other shape gives no address.
class MicrosoftVirtualEarthServer : public AbstractMapServer
{
public:
    ~MicrosoftVirtualEarthServer() override;

    // The quadkey of the point's Web-Mercator tile at tile zoom 18 − level (empty at level 18),
    // cached per place. Null for a point that is not valid; levels outside 0 … 18 fail the
    // assertions "zoomLevel >= 0" and "zoomLevel <= 18".
    QString imageReferenceStringForGeoPoint(const GeoPoint &point, long zoomLevel) override;
    // The quadkey itself, uncached: 18 − level digits by halving the Mercator world from
    // (−1, −1) to (1, 1); a point on a middle line goes north or east.
    static QString quadkeyForGeoPoint(const GeoPoint &point, long zoomLevel);

    // The map kind of the address ("r" road, "a" aerial). Abstract: the base fails the assertion
    // "Abstract" and answers a null string.
    virtual QString serviceSubType() const;

    // The tile's address from the service's template with a random server number; invalid when
    // the template is missing, malformed or fills into no http(s) address. A null service fails
    // the assertion.
    QUrl imageURLForReferenceString(const QString &quadkey, const std::shared_ptr<WMSService> &service,
                                    const QString &subtype);
    // The template filled with the subtype, the server number, the subtype and the quadkey; a
    // null string unless the template has exactly the four placeholders described above.
    static QString addressFromTemplate(const QString &addressTemplate, const QString &subtype, int serverNumber,
                                       const QString &quadkey);

    // The context of the whole tile around the rect's centre: its quadkey's address from the best
    // service, the whole tile's bounds and this server; null without a service or a valid centre.
    std::shared_ptr<HVCache> requestContextForGeoRect(const GeoRect &geoRect, long zoomLevel) override;
    // Whether the service's template fills into a tile address (that of the first quadkey).
    bool hasTileAddressForService(const std::shared_ptr<WMSService> &service) override;

    // The rect of the tile a quadkey names, its corners' x and y 0. An empty or null key fails the
    // assertion "empty reference string", a character other than 0–3 "unknown character in
    // reference string"; both answer the zero rect, as does a rect beyond the world.
    static GeoRect geoRectForImageReferenceString(const QString &quadkey);
};
