#pragma once

#include "AbstractMapServer.h"

#include <QByteArray>
#include <QUrl>

// The map server of the OGC Web Map Service layers: the service list's entries of request kind
// "GetMap" (server identifier "wms", also its cache folder). For a tile it chooses the best
// service covering the tile's centre and builds the WMS 1.1.1 GetMap request with the service's
// layers, image format, pixel size and bounding box, in degrees of WGS 84 (EPSG:4326) or in
// metres of the British National Grid (EPSG:27700). It validates downloaded tiles, builds
// capabilities addresses and reads a few fields of a capabilities document, and names countries
// and states from the ISO 3166 tables among the application's resources.
//
// Service keys read here (all optional but "WMSURL"): "WMSVersion", "WMSExceptions",
// "WMSExtensions" (ready-made query parameters), "WMSLayers", "WMSFormat", "WMSSRS",
// "WMSOverlapFactor" and "WMSStretchFactor" (two comma-separated numbers each),
// "WMSPixelExtend" (largest pixel side, 2000), "WMSRequestTimeout" (seconds) and
// "WMSDisableValidation".
class WorldMapServicesServer : public AbstractMapServer
{
public:
    static inline const QString GeographicSRS = QStringLiteral("EPSG:4326");
    static inline const QString NationalGridSRS = QStringLiteral("EPSG:27700");
    // The largest pixel width or height of a request when the service names none.
    static constexpr double DefaultPixelExtend = 2000;

    ~WorldMapServicesServer() override;

    // The server the program uses: the one installed, else one made on first use and kept.
    static std::shared_ptr<WorldMapServicesServer> sharedServer();
    // Makes the server the shared one (after null, the next sharedServer() makes a new one).
    static void install(std::shared_ptr<WorldMapServicesServer> server);
    // Sent once to the shared server when it is made; nothing to do here.
    virtual void awake();

    QString serviceType() const override;
    QString serverIdentifier() const override;

    // The service to use at the point and level, or null: a service named "TEST" whose zoom range
    // starts at or above the level at once; otherwise, of the "GetMap" services with a quality
    // whose coverage holds the point and whose zoom range holds the level, the one of the
    // highest quality, the last in the list among equals. A service without coverage cannot be
    // placed and is passed over (logged).
    std::shared_ptr<WMSService> bestServiceForLocation(const GeoPoint &point, long zoomLevel) override;
    // The context of the tile rect (corners with longitude, latitude and projected x, y) from the
    // best service for its centre, with the level and this server; null without a service.
    std::shared_ptr<HVCache> requestContextForGeoRect(const GeoRect &geoRect, long zoomLevel) override;
    // Null for a point that is not valid; below level 12 the base's tile reference, from 12 the
    // linear quadtree string (cached like the base's). Levels outside 0 … 18 fail "zoomLevel >= 0"
    // and "zoomLevel <= 18".
    QString imageReferenceStringForGeoPoint(const GeoPoint &point, long zoomLevel) override;
    // Accepts every tile of a service with "WMSDisableValidation"; otherwise refuses a tile that
    // is nearly all black or all white (what a WMS sends for "no data").
    bool validateGeoImage(const GeoImagePtr &image, const std::shared_ptr<WMSService> &service) override;
    // Whether the service's GetMap request goes to a tile address: its "WMSURL" is set and names
    // a real host.
    bool hasTileAddressForService(const std::shared_ptr<WMSService> &service) override;

    // ---- Requests ----

    // The GetMap request context of the rect from the service: "WMSGeoBounds" (after the
    // stretch in EPSG:4326), "WMSRotationOrigin", "WMSRotation" 0, "WMSRequestTimeout",
    // "WMSRequestURL" and "WMSServiceIdentifier". The pixel size is the rect's projected size
    // (both sides the pixel extent with hiRes), its height times the overlap factor, both scaled
    // down to fit the pixel extent. Null for an unsupported "WMSSRS" (logged "attempt to load SRS
    // not yet implemented: %@") or a service without address. A null service fails the assertion
    // "attempt to receive requestURL with NULL service", a rect without projected size "attempt
    // to request zero sized image".
    std::shared_ptr<HVCache> requestContextForWMSService(const std::shared_ptr<WMSService> &service,
                                                         const GeoRect &geoRect, bool hiRes);
    // The address of requestContextForWMSService without high resolution.
    QUrl requestURLForWMSService(const std::shared_ptr<WMSService> &service, const GeoRect &geoRect);
    // "WMSURL" followed by "?", or by "&" when it has a "?" already. A service without "WMSURL"
    // fails the assertion "missing key  WMSURL in requestURLForWMSService" (null string).
    QString baseRequestURLTemplateForWMSService(const std::shared_ptr<WMSService> &service);
    // The base template with "request=GetMap", the optional version, exceptions and extensions,
    // then always "&layers=", "&format=" (each with its value when set) and "&styles=".
    QString requestURLStringTemplateForWMSService(const std::shared_ptr<WMSService> &service);
    // The base template with "request=GetCapabilities&service=WMS" and the optional version. A
    // null service fails the assertion "invalid NULL service".
    QUrl capabilitiesURLForWMSService(const std::shared_ptr<WMSService> &service);

    // ---- Capabilities ----

    // The organisation of the service's primary contact in its capabilities document, or null.
    QString copyrightForService(const std::shared_ptr<WMSService> &service);
    // Without an "AccessConstraints" element, the text between the document's first "Abstract"
    // tags (read as Latin-1); with one, null.
    QString accessConstraintsForService(const std::shared_ptr<WMSService> &service);
    // Writes the title, the first layer's title and its SRS of the document at the address to
    // the log ("title = ", "comment = ", "SRS = ", each value in double quotes).
    void testServiceWithCapabilitiesURL(const QUrl &url);
    // The same readings of a document already fetched.
    static QString copyrightFromCapabilities(const QByteArray &document);
    static QString accessConstraintsFromCapabilities(const QByteArray &document);
    static QStringList testLinesForCapabilities(const QByteArray &document);
    // The body of a capabilities document, fetched synchronously (it blocks the caller for at most
    // the download time-out); empty when the fetch fails.
    static QByteArray capabilitiesDocumentAtURL(const QUrl &url);

    // ---- British National Grid ----

    // The WGS 84 point on the National Grid: x the easting and y the northing in whole metres,
    // longitude and latitude the OSGB36 degrees, the other fields those of the point. Nothing is
    // checked: a missing or far-away point gives meaningless numbers.
    static GeoPoint transformGeoPointToOSGB(const GeoPoint &point);
    // The OSGB36 point projected on the grid: x easting, y northing (whole metres).
    static GeoPoint LLtoNE(const GeoPoint &point);
    // Always the zero rect: the grid's services are asked by box, not by tile.
    static GeoRect tileGeoRectForOSGBAtGeoPoint(const GeoPoint &point, long zoomLevel);

    // ---- Countries and states ----

    // The name of the ISO 3166-1 code (table "ISO 3166-1 Codes"), or null.
    QString countryForISOCode(const QString &code);
    // "name (country)" of the ISO 3166-2 subdivision code (table "ISO 3166-2 Codes"), or null.
    QString stateForISOCode(const QString &code);
    // The country whose reference point (table "Country Lat-Long") lies nearest; in the United
    // States the nearest state instead. Null when the table has no line.
    QString countryForLocation(const GeoPoint &point);
    // The subdivision whose reference point (table "State Lat-Long") lies nearest, or null.
    QString stateForLocation(const GeoPoint &point);
};

// The meridional arc in metres from φ0 to φ (radians) of an ellipsoid with b·F0 and n.
double Marc(double bf0, double n, double phi0, double phi);
