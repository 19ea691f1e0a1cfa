#pragma once

#include "GeoUtils.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <memory>

class AbstractMapServer;

// One map service of a map server: a layer of one provider with its name, identifier,
// copyright, terms and the area it covers, read from the service's dictionary (an entry of the
// map-service list, or one a tile server builds). The map view shows its name, copyright and
// terms, reads its opacity ("WMSOpacity") and, for debugging, draws its coverage.
//
// The dictionary reads are here; the coverage (bounds and outline) is answered by the services
// of the map servers.
class WMSService
{
public:
    explicit WMSService(QVariantMap contentDict);
    virtual ~WMSService();
    WMSService(const WMSService &) = delete;
    WMSService &operator=(const WMSService &) = delete;

    // The dictionary's value for the key (invalid when absent); a service is read and written
    // like its dictionary.
    QVariant valueForKey(const QString &key) const;
    void setValueForKey(const QString &key, const QVariant &value);
    const QVariantMap &contentDict() const { return _contentDict; }

    QString name() const;       // "Name"
    QString identifier() const; // "Identifier"
    // "Copyright", else "Comment".
    QString copyright() const;
    QString termsAndConditionsURL() const; // "TermsURL"
    // "QualityLayer" as an integer, 0 when absent.
    long quality() const;
    // Width and height both "WMSWGS84Extend" in degrees (single precision), 0.04 when absent or 0.
    CGSize geoExtend() const;

    // The bounds of the service's coverage (longitude and latitude).
    virtual GeoRect geoBounds() const = 0;
    // Fills the coverage outline, converted into the local grid of the rect, in the current
    // colour of the current graphics context; nothing without an outline.
    virtual void drawWithCalibrationGeoRect(const GeoRect &gridGeoRect) const = 0;

    // The server that lists the service. Servers live until the program ends and own their
    // services, so the service does not keep its server alive.
    std::shared_ptr<AbstractMapServer> mapServer() const { return _mapServer.lock(); }
    void setMapServer(const std::shared_ptr<AbstractMapServer> &server) { _mapServer = server; }

private:
    QVariantMap _contentDict;
    std::weak_ptr<AbstractMapServer> _mapServer;
};
