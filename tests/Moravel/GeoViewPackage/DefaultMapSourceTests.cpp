// The background map a new installation shows and the map choices it offers, with the settings
// resource and the service list as they ship: nothing here points a service elsewhere.

#include "AbstractMapServer.h"
#include "Document/PreferenceController.h"
#include "GeoBackgroundView.h"
#include "GeoServiceSettings.h"
#include "GoogleTileGeoSource.h"
#include "HVCache.h"
#include "MapTileRequestContext.h"
#include "MapViewTilesPipeline.h"
#include "OpenStreetMapServer.h"
#include "UserDefaultScope.h"
#include "WMSService.h"

#include "Platform/Foundation/UserDefaults.h"

#include <QRegularExpression>
#include <QUrlQuery>

#include <cstdlib>
#include <ctime>

#include <gtest/gtest.h>

namespace DefaultMapSourceTestsFile {

// The region a map opens on when nothing better is known: the resource's.
GeoPoint defaultRegion()
{
    const QStringList parts =
        GeoServiceSettings::shippedValueForKey(GeoBackgroundView::MapDefaultRegionKey).toString().split(u',');
    return HVMakeGeoPoint(0, 0, parts.value(0).toDouble(), parts.value(1).toDouble());
}

// The address of the tile at the point from the service's server.
QUrl tileAddress(const std::shared_ptr<WMSService> &service, const GeoPoint &point, long level)
{
    GeoRect tile = AbstractMapServer::integralGeoRectForGeoPoint(point, level);
    tile.topRight.x = 256;
    tile.topRight.y = 256;
    const std::shared_ptr<HVCache> context = service->mapServer()->requestContextForGeoRect(tile, level);
    return context ? MapTileRequestContext::requestURL(*context) : QUrl();
}

// The query items that carry keys, tokens or accounts and are sent without a value.
QStringList emptyKeys(const QUrl &url)
{
    QStringList empty;
    for (const auto &[name, value] : QUrlQuery(url).queryItems()) {
        const QString lower = name.toLower();
        if ((lower == u"key" || lower == u"apikey" || lower == u"access_token" || lower == u"client") && value.isEmpty())
            empty.append(name);
    }
    return empty;
}

// A user of a fresh installation: no stored map choices.
class DefaultMapSourceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GeoBackgroundView::registerDefaults();
        for (const QString &key : {GeoBackgroundView::MapDownloadQualityKey, OpenStreetMapServer::TileSourceDefaultsKey})
            defaults().removeObjectForKey(key);
    }
    void TearDown() override
    {
        for (const QString &key : {GeoBackgroundView::MapDownloadQualityKey, OpenStreetMapServer::TileSourceDefaultsKey})
            defaults().removeObjectForKey(key);
    }
    static platform::UserDefaults &defaults() { return platform::UserDefaults::standard(); }

    std::shared_ptr<MapViewTilesPipeline> pipeline = std::make_shared<MapViewTilesPipeline>();
};

} // namespace DefaultMapSourceTestsFile

using namespace DefaultMapSourceTestsFile;

TEST_F(DefaultMapSourceTest, TheDefaultMapIsTheOpenStreetMapTilesWhichNeedNoKey)
{
    // Both places that register the choice agree on it.
    EXPECT_EQ(defaults().integerForKey(GeoBackgroundView::MapDownloadQualityKey), MRMapOpenStreetMapQuality);
    EXPECT_EQ(PreferenceController::registrationDefaults().value(GeoBackgroundView::MapDownloadQualityKey).toLongLong(),
              MRMapOpenStreetMapQuality);
    EXPECT_EQ(PreferenceController::registrationDefaults().value(OpenStreetMapServer::TileSourceDefaultsKey).toString(),
              QStringLiteral("geosource.openstreetmap.mapnik"));
    EXPECT_EQ(MapViewTilesServer::mapSourceInUse(), MRMapOpenStreetMapQuality);

    const GeoPoint region = defaultRegion();
    ASSERT_TRUE(HVIsValidGeoPoint(region));
    for (const long level : {3L, 9L}) {
        SCOPED_TRACE(level);
        const auto service = pipeline->mapServiceForGeoPoint(region, level, MRMapBestAvailableQuality);
        ASSERT_TRUE(service);
        EXPECT_EQ(service->identifier(), QStringLiteral("geosource.openstreetmap.mapnik"));
        const QUrl url = tileAddress(service, region, level);
        EXPECT_EQ(url.scheme(), QStringLiteral("https"));
        EXPECT_EQ(url.host(), QStringLiteral("tile.openstreetmap.org"));
        // z/x/y of the region's tile, and no query that could carry a key.
        const CGPoint tile = AbstractMapServer::tileCoordinateForGeoPoint(region, level);
        EXPECT_EQ(url.path(), QStringLiteral("/%1/%2/%3.png").arg(18 - level).arg(qint64(tile.x)).arg(qint64(tile.y)));
        EXPECT_FALSE(url.hasQuery()) << url.toString().toStdString();
    }
    // The attribution the tiles' terms ask for, with the page that explains it.
    const auto service = pipeline->mapServiceForGeoPoint(region, 9, MRMapBestAvailableQuality);
    ASSERT_TRUE(service);
    EXPECT_EQ(service->copyright(), QStringLiteral("© OpenStreetMap contributors"));
    EXPECT_EQ(service->termsAndConditionsURL(), QStringLiteral("https://www.openstreetmap.org/copyright"));
}

TEST_F(DefaultMapSourceTest, EveryOfferedChoiceHasATileAddressWithoutAnEmptyKey)
{
    const GeoPoint region = defaultRegion();
    QList<long> offered;
    for (long kind = MRMapRoadsQuality; kind <= MRMapOpenStreetMapQuality; ++kind) {
        SCOPED_TRACE(kind);
        if (!MapViewTilesServer::offersMapSource(kind))
            continue;
        offered.append(kind);
        const auto service = pipeline->mapServiceForGeoPoint(region, 7, kind);
        ASSERT_TRUE(service);
        const QUrl url = tileAddress(service, region, 7);
        EXPECT_TRUE(AbstractMapServer::isTileAddress(url)) << url.toString().toStdString();
        EXPECT_EQ(emptyKeys(url), QStringList()) << url.toString().toStdString();
        if (kind == MRMapWMSQuality) {
            EXPECT_EQ(QUrlQuery(url).queryItemValue(QStringLiteral("request")), QStringLiteral("GetMap"));
        }
    }
    // Google's key ships empty: its terrain maps are not offered, and the choice of them shows
    // the default map.
    EXPECT_EQ(offered, (QList<long>{MRMapRoadsQuality, MRMapSatelliteQuality, MRMapWMSQuality, MRMapOpenStreetMapQuality}));
    EXPECT_FALSE(pipeline->mapServiceForGeoPoint(region, 7, MRMapTerrainQuality));
    UserDefaultScope terrain(GeoBackgroundView::MapDownloadQualityKey, qint64(MRMapTerrainQuality));
    EXPECT_EQ(MapViewTilesServer::mapSourceInUse(), MRMapOpenStreetMapQuality);
    const auto fallback = pipeline->mapServiceForGeoPoint(region, 7, MRMapBestAvailableQuality);
    ASSERT_TRUE(fallback);
    EXPECT_EQ(fallback->identifier(), QStringLiteral("geosource.openstreetmap.mapnik"));
}

TEST_F(DefaultMapSourceTest, AChoiceOfAStyleWithoutAddressShowsTheStandardMap)
{
    UserDefaultScope style(OpenStreetMapServer::TileSourceDefaultsKey, QStringLiteral("geosource.mapbox.topo"));
    const auto service = pipeline->mapServiceForGeoPoint(defaultRegion(), 9, MRMapBestAvailableQuality);
    ASSERT_TRUE(service);
    EXPECT_EQ(service->identifier(), QStringLiteral("geosource.openstreetmap.mapnik"));
}

TEST_F(DefaultMapSourceTest, TheDefaultRegionComesFromTheSettingsResource)
{
    // Central Germany, which every shipped map covers.
    const GeoPoint region = defaultRegion();
    EXPECT_NEAR(region.lon, 8.6821, 1e-9);
    EXPECT_NEAR(region.lat, 50.1109, 1e-9);
    EXPECT_EQ(defaults().registeredDefaults().value(GeoBackgroundView::MapDefaultRegionKey),
              GeoServiceSettings::shippedValueForKey(GeoBackgroundView::MapDefaultRegionKey));
    // A stored region that names no place gives way to the resource's, never to (0, 0).
    UserDefaultScope stored(GeoBackgroundView::MapDefaultRegionKey, QStringLiteral("nowhere"));
    UserDefaultScope noLocation(GeoBackgroundView::LastMapLocationKey, QString());
    // A clock without a city.
    const char *zone = getenv("TZ");
    const QByteArray previousZone = zone ? QByteArray(zone) : QByteArray();
    setenv("TZ", "UTC", 1);
    tzset();
    const GeoPoint center = GeoBackgroundView::initialCenterGeoPoint();
    if (zone)
        setenv("TZ", previousZone.constData(), 1);
    else
        unsetenv("TZ");
    tzset();
    EXPECT_NEAR(center.lon, region.lon, 1e-9);
    EXPECT_NEAR(center.lat, region.lat, 1e-9);
}
