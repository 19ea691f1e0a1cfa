#pragma once

#include "GeoUtils.h"

#include <QPainterPath>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <memory>

class AbstractGeoSource;
class AbstractMapServer;

// One map service of a map server: a layer of one provider with its name, identifier,
// copyright, terms, quality rank, request kind, zoom levels and the area it covers, read from the
// service's dictionary on demand (an entry of the map-service list "MapServices.plist", or one a
// tile server builds from a tile source). The map servers pick services by place, level and
// quality; the map view shows the name, copyright and terms, reads the opacity ("WMSOpacity")
// and, for debugging, draws the coverage.
//
// Services are read and their lazy values (outline, zoom range) built on the main thread.
class WMSService
{
public:
    // ---- Keys of the service dictionary ----
    static inline const QString NameKey = QStringLiteral("Name");
    static inline const QString IdentifierKey = QStringLiteral("Identifier");
    static inline const QString CopyrightKey = QStringLiteral("Copyright");
    static inline const QString CommentKey = QStringLiteral("Comment");
    static inline const QString TermsURLKey = QStringLiteral("TermsURL");
    static inline const QString GeoSourceKey = QStringLiteral("geoSource");
    static inline const QString QualityLayerKey = QStringLiteral("QualityLayer");
    static inline const QString RequestKey = QStringLiteral("WMSRequest");
    static inline const QString WGS84ExtendKey = QStringLiteral("WMSWGS84Extend");
    static inline const QString GeoCoverageKey = QStringLiteral("GeoCoverage");
    static inline const QString ZoomLevelKey = QStringLiteral("ZoomLevel");
    static inline const QString ZoomLevelRangeKey = QStringLiteral("ZoomLevelRange");
    static inline const QString OpacityKey = QStringLiteral("WMSOpacity");
    static inline const QString URLKey = QStringLiteral("WMSURL");
    // Read by the WMS map server to build its requests.
    static inline const QString VersionKey = QStringLiteral("WMSVersion");
    static inline const QString ExceptionsKey = QStringLiteral("WMSExceptions");
    static inline const QString ExtensionsKey = QStringLiteral("WMSExtensions");
    static inline const QString LayersKey = QStringLiteral("WMSLayers");
    static inline const QString FormatKey = QStringLiteral("WMSFormat");
    static inline const QString SRSKey = QStringLiteral("WMSSRS");
    static inline const QString OverlapFactorKey = QStringLiteral("WMSOverlapFactor");
    static inline const QString StretchFactorKey = QStringLiteral("WMSStretchFactor");
    static inline const QString PixelExtendKey = QStringLiteral("WMSPixelExtend");
    static inline const QString RequestTimeoutKey = QStringLiteral("WMSRequestTimeout");
    static inline const QString DisableValidationKey = QStringLiteral("WMSDisableValidation");

    // ---- Request kinds the servers ask for ----
    static inline const QString GetMapRequest = QStringLiteral("GetMap");
    static inline const QString GoogleSatelliteRequest = QStringLiteral("kh");
    static inline const QString GoogleStreetRequest = QStringLiteral("vt");
    static inline const QString VirtualEarthRequest = QStringLiteral("ve");
    static inline const QString OrthoRequest = QStringLiteral("ortho");
    static inline const QString OpenStreetMapRequest = QStringLiteral("om");
    static inline const QString OverlayRequest = QStringLiteral("ovl");

    // Kept as given, not copied: the list's dictionaries are never changed.
    explicit WMSService(QVariantMap contentDict = {});
    virtual ~WMSService();
    WMSService(const WMSService &) = delete;
    WMSService &operator=(const WMSService &) = delete;

    // ---- Creation ----

    // A service over the dictionary when it is the list entry of a service of that request kind:
    // null for an empty dictionary, a "QualityLayer" absent or 0, or a "WMSRequest" absent or of
    // another kind. The filter with which a map server keeps its entries.
    static std::shared_ptr<WMSService> serviceWithDictionary(const QVariantMap &dictionary, const QString &requestType);
    // A service over the dictionary, whatever it holds.
    static std::shared_ptr<WMSService> serviceWithDictionary(const QVariantMap &dictionary);
    // A new service over a copy of the dictionary (which may then be written), without map
    // server; its outline and zoom range are built anew on first use.
    std::shared_ptr<WMSService> copy() const;

    // ---- Key-value access ----

    // The dictionary's value for the key (invalid when absent); a service is read and written
    // like its dictionary. An invalid value removes the key.
    QVariant valueForKey(const QString &key) const;
    void setValueForKey(const QString &key, const QVariant &value);
    const QVariantMap &contentDict() const { return _contentDict; }

    // ---- Values ----

    QString name() const;                  // "Name"
    QString identifier() const;            // "Identifier"
    QString copyright() const;             // "Copyright", else "Comment"
    QString termsAndConditionsURL() const; // "TermsURL"
    // The tile source the service was built from ("geoSource"); null for list entries.
    std::shared_ptr<AbstractGeoSource> geoSource() const;
    // "QualityLayer" as an integer, 0 when absent.
    long quality() const;
    // "QualityLayer" as a truth value, false when absent.
    bool available() const;
    bool isRequestType(const QString &requestType) const;
    // Whether the request kind is "kh" or "ve".
    bool isFixedGridService() const;
    // Width and height both "WMSWGS84Extend" in degrees (single precision), 0.04 when absent or 0.
    CGSize geoExtend() const;

    // ---- Zoom levels ----

    // The map levels served: "ZoomLevel" n gives 0 … n − 1; else "ZoomLevelRange" "a,b" gives the
    // inclusive range between a and b in either order (a piece that is not a number reads 0);
    // else the empty range, which holds no level and is computed again on the next call.
    NSRange zoomLevelRange() const;
    // location ≤ level < location + length.
    bool isZoomLevelInRange(long zoomLevel) const;

    // ---- Coverage ----

    // The bounds of "GeoCoverage": a text of four numbers (two corners) or a list of point texts
    // "lon,lat[,alt]". A service without coverage, or a list of fewer than four points, fails the
    // assertion "incomplete GeoCoverage for service %@" (and answers the zero rect).
    virtual GeoRect geoBounds() const;
    // The coverage polygon in the longitude–latitude plane (x longitude, y latitude), built on
    // first use: the rectangle of a coverage text, the closed polygon of a coverage list.
    virtual QPainterPath coveragePath() const;
    // Rebuilds the outline from point texts "lon,lat[,…]": fewer than four fail the assertion
    // "incomplete GeoCoverage for service %@" and leave the outline empty.
    void updateCoveragePathWithArray(const QStringList &points);
    // Whether the outline holds (longitude, latitude), by the non-zero winding rule.
    virtual bool containsGeoPoint(const GeoPoint &point) const;
    // Fills the coverage outline, converted into the local grid of the rect, in the current
    // colour of the current graphics context.
    virtual void drawWithCalibrationGeoRect(const GeoRect &gridGeoRect) const;

    // ---- Server ----

    // The server that lists the service. Servers live until the program ends and own their
    // services, so the service does not keep its server alive.
    std::shared_ptr<AbstractMapServer> mapServer() const { return _mapServer.lock(); }
    void setMapServer(const std::shared_ptr<AbstractMapServer> &server) { _mapServer = server; }

    // "<WMSService 0x…> identifier quality:n (name)".
    QString description() const;

private:
    // The coverage's point texts; empty (after the assertion) when there are fewer than four.
    QStringList coveragePointStrings() const;

    QVariantMap _contentDict;
    mutable QPainterPath _coveragePath;
    mutable bool _hasCoveragePath = false;
    mutable NSRange _zoomLevelRange = HVZeroRange;
    std::weak_ptr<AbstractMapServer> _mapServer;
};
