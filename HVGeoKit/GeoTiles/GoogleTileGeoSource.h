#pragma once

#include "AbstractGeoSource.h"
#include "GeoLocationRegion.h"
#include "TBDispatchQueue.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <limits>
#include <memory>

class HVNetworkMonitorObserver;

// One update asked for while a validation was under way; answered once that validation ends.
struct GoogleTileGeoSourceLocationUpdateItem
{
    CLLocationCoordinate2D coordinate{};
    std::uint64_t zoomLevel = 0;
    AbstractGeoSource::UpdateCompletionBlock updateBlock;
};

// The base of the three raster sources of Google's web map service. Unlike the plain raster
// sources they cannot build tile addresses from constants: before serving, a source loads the
// service's script interface with the API key and client identifier, discovers there the URL
// prefix of its layer's tile server, and announces to the viewport endpoint the region it is
// about to show. A later location outside the announced region, or another zoom level, is
// announced again.
//
// The hosts, the API key and the client identifier are settings (GeoServiceSettings); the key
// and client ship empty, and without a key the source loads nothing and fails with "missing
// tile server". Addresses taken from downloaded text (tile prefixes, verification URLs) are
// followed only when they lie on the configured scheme, host and port.
//
// All validation runs on the one serial queue "GoogleTileGeoSource.private" of the three classes.
class GoogleTileGeoSource : public AbstractGeoSource
{
public:
    static inline const QString APIKeyKey = QStringLiteral("GeoTileSource googleAPIKey");
    static inline const QString ClientIdentifierKey = QStringLiteral("GeoTileSource googleClientIdentifier");
    static inline const QString ScriptBaseAddressKey = QStringLiteral("GeoTileSource googleScriptBaseAddress");
    static inline const QString MapsBaseAddressKey = QStringLiteral("GeoTileSource googleMapsBaseAddress");
    static inline const QString StreetsTileBaseAddressKey = QStringLiteral("GeoTileSource googleStreetsTileBaseAddress");
    static inline const QString SatelliteTileBaseAddressKey =
        QStringLiteral("GeoTileSource googleSatelliteTileBaseAddress");
    static inline const QString TerrainBaseAddressKey = QStringLiteral("GeoTileSource googleTerrainBaseAddress");

    // lastValidatedZoom before any announcement: no zoom level takes it.
    static constexpr std::uint64_t NoZoomLevel = std::numeric_limits<std::uint64_t>::max();

    GoogleTileGeoSource();
    ~GoogleTileGeoSource() override;

    // The base class's own instance, which nothing uses.
    static GoogleTileGeoSource *sharedGeoSource();

    QString copyright() const override;
    bool isCopyrighted() const override;
    bool isATSCompliant() const override;
    QImage logoImage() const override;
    // Abstract: the map kind sent with each announcement.
    virtual QString validationServiceType() const;
    // Abstract: answered, read by nothing.
    virtual QString sourceServer() const;

    void reset() override;
    static const std::shared_ptr<TBSerialDispatchQueue> &dispatchQueue();

    bool updateForLocation(CLLocationCoordinate2D coordinate, std::uint64_t zoomLevel,
                           GeoSourceDelegate *target) override;
    void updateForLocation(CLLocationCoordinate2D coordinate, std::uint64_t zoomLevel,
                           const UpdateCompletionBlock &completionBlock) override;
    // One validation; on the source's queue.
    bool validateForLocation(CLLocationCoordinate2D coordinate, std::uint64_t zoomLevel, platform::Error *error);
    void initializeForGoogleAPI();
    QString tileServerFromCodeString(const QString &code) const;
    // The prefix of the identifier's layer in the script text, or nothing; a prefix that is not
    // on its layer's configured scheme, host and port is not taken.
    static QString tileServerFromCodeString(const QString &code, const QString &identifier);
    // The verification URL of an announcement's answer, or nothing; only on the configured map
    // host.
    QUrl validationURLForValidationResponse(const QString &text) const;
    // Loads an announcement and follows its verification URL; always true, load errors go to
    // the error.
    bool loadAndValidateValidationURL(const QUrl &url, platform::Error *error);
    static QString decodeString(const QString &text);
    static QString encodedString(const QString &text);

    // Waits up to 10 s for readiness when needed (never call it on the source's queue).
    QUrl httpURLForGeoTreeReference(const GeoTreeReference &reference) const override;
    virtual QUrl httpURLForGeoTreeReference(const GeoTreeReference &reference, const QString &tileServer) const;
    // Whether a validation could give this source tile addresses: the key and the maps host are
    // set, and an address formed on the layer's configured tile host is one. Asks no server:
    // the tile-server prefix itself comes only with a validation.
    bool hasTileAddress() const override;

    // Fields, read on the source's queue (tests read them after the work ended).
    std::uint64_t lastValidatedZoom() const { return _lastValidatedZoom; }
    GeoLocationRegion lastValidatedRegion() const { return _lastValidatedRegion; }
    bool lastAPILoadWasDone() const { return _lastAPILoadWasDone; }
    QString googleAPICode() const { return _googleAPICode; }
    QString tileServer() const;
    std::size_t waitingUpdateCount() const;

protected:
    AbstractGeoSource *classSharedGeoSource() const override;

private:
    void p_update(CLLocationCoordinate2D coordinate, std::uint64_t zoomLevel,
                  const UpdateCompletionBlock &completionBlock);
    void p_observationReported(bool connected, CLLocationCoordinate2D coordinate, std::uint64_t zoomLevel,
                               const UpdateCompletionBlock &completionBlock, bool *stop);
    bool p_isCovered(CLLocationCoordinate2D coordinate, std::uint64_t zoomLevel) const;
    void p_loadGoogleAPI();
    void p_announceFirstViewports(platform::Error *error);

    std::unique_ptr<QList<GoogleTileGeoSourceLocationUpdateItem>> _updateForLocationBlocks;
    std::uint64_t _lastValidatedZoom = NoZoomLevel;
    GeoLocationRegion _lastValidatedRegion = GeoLocationRegionZero;
    bool _lastAPILoadWasDone = false;
    std::shared_ptr<HVNetworkMonitorObserver> _networkObserver;
    QString _googleAPICode;
    QString _tileServer;
};
