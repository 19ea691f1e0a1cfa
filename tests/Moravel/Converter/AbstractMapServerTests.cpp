// The tile addressing of the map servers: Web-Mercator tiles below level 12, the linear degree
// grid from level 12, and the base's image reference string.

#include "AbstractMapServer.h"
#include "WMSService.h"

#include "Platform/Foundation/Exception.h"

#include <gtest/gtest.h>

namespace AbstractMapServerTestsFile {

GeoPoint serverPoint(double lon, double lat)
{
    return HVMakeGeoPoint(0, 0, lon, lat);
}

class OneServiceServer : public AbstractMapServer
{
public:
    QString serverIdentifier() const override { return QStringLiteral("tiles.test"); }
    QList<std::shared_ptr<WMSService>> services() override { return _services; }
    QList<std::shared_ptr<WMSService>> _services;
};

class PlainService : public WMSService
{
public:
    using WMSService::WMSService;
    GeoRect geoBounds() const override { return HVWorldGeoRect; }
    void drawWithCalibrationGeoRect(const GeoRect &) const override {}
};

} // namespace AbstractMapServerTestsFile

using AbstractMapServerTestsFile::serverPoint;

TEST(AbstractMapServer, LinearGridCellsHalveFromTheWorldAtLevel18)
{
    EXPECT_EQ(AbstractMapServer::linearGridTileExtentAtZoomLevel(18), (CGSize{360, 170.10225}));
    EXPECT_EQ(AbstractMapServer::linearGridTileExtentAtZoomLevel(17), (CGSize{180, 85.051125}));
    EXPECT_EQ(AbstractMapServer::linearGridTileExtentAtZoomLevel(12), (CGSize{360.0 / 64, 170.10225 / 64}));

    const GeoRect cell = AbstractMapServer::linearGridTileGeoRectForGeoPoint(serverPoint(-90, -45), 17);
    EXPECT_EQ(cell.botLeft.lon, -180);
    EXPECT_EQ(cell.botLeft.lat, -85.051125);
    EXPECT_EQ(cell.topRight.lon, 0);
    EXPECT_EQ(cell.topRight.lat, 0);
    EXPECT_EQ(cell.topRight.x, 0);

    // The cell from (0, 0) to (360, 170.10225) is capped to the world.
    const GeoRect capped = AbstractMapServer::linearGridTileGeoRectForGeoPoint(serverPoint(10, 10), 18);
    EXPECT_EQ(capped.botLeft.lon, 0);
    EXPECT_EQ(capped.topRight.lon, 180);
    EXPECT_EQ(capped.topRight.lat, 85.051125);

    EXPECT_EQ(AbstractMapServer::linearGridTileGeoRectForGeoPoint(HVZeroGeoPoint, 14), HVZeroGeoRect);
}

TEST(AbstractMapServer, WholeTilesSwitchToTheLinearGridAtLevel12)
{
    const GeoPoint point = serverPoint(8.5417, 47.3769);
    const GeoRect mercator = AbstractMapServer::integralGeoRectForGeoPoint(point, 11);
    EXPECT_DOUBLE_EQ(mercator.topRight.lon - mercator.botLeft.lon, 360.0 / 128); // tile zoom 7
    EXPECT_NE(mercator.botLeft.lat, std::floor(mercator.botLeft.lat / (170.10225 / 128)) * (170.10225 / 128));
    const GeoRect linear = AbstractMapServer::integralGeoRectForGeoPoint(point, 12);
    EXPECT_EQ(linear, AbstractMapServer::linearGridTileGeoRectForGeoPoint(point, 12));
    EXPECT_DOUBLE_EQ(linear.topRight.lat - linear.botLeft.lat, 170.10225 / 64);
}

TEST(AbstractMapServer, TilesAreNamedByColumnAndRowFromTheNorth)
{
    AbstractMapServerTestsFile::OneServiceServer server;
    // Zurich at level 5 is tile 13/4290/2868 of the tile servers.
    EXPECT_EQ(AbstractMapServer::tileCoordinateForGeoPoint(serverPoint(8.5417, 47.3769), 5), (CGPoint{4290, 2868}));
    EXPECT_EQ(server.imageReferenceStringForGeoPoint(serverPoint(8.5417, 47.3769), 5), QStringLiteral("4290,2868"));
    EXPECT_EQ(server.imageReferenceStringForGeoPoint(serverPoint(-5.4203, 50.19849), 2), QStringLiteral("31781,22169"));
    EXPECT_THROW(server.imageReferenceStringForGeoPoint(serverPoint(1, 1), 19), platform::InternalInconsistencyException);
    EXPECT_THROW(server.imageReferenceStringForGeoPoint(serverPoint(1, 1), -1), platform::InternalInconsistencyException);
}

TEST(AbstractMapServer, ServicesByIdentifierAndAvailability)
{
    using namespace AbstractMapServerTestsFile;
    auto server = std::make_shared<OneServiceServer>();
    auto service = std::make_shared<PlainService>(QVariantMap{{QStringLiteral("Identifier"), QStringLiteral("a")},
                                                              {QStringLiteral("Comment"), QStringLiteral("© A")}});
    service->setMapServer(server);
    server->_services = {service};
    EXPECT_EQ(server->serviceWithIdentifier(QStringLiteral("a")), service);
    EXPECT_EQ(server->serviceWithIdentifier(QStringLiteral("b")), nullptr);
    EXPECT_EQ(service->mapServer(), server);
    EXPECT_EQ(service->copyright(), QStringLiteral("© A")); // the comment stands in
    EXPECT_EQ(service->geoExtend(), (CGSize{0.04, 0.04}));

    EXPECT_TRUE(server->isAvailable());
    server->setError(platform::Error(QStringLiteral("MapServer"), 3));
    EXPECT_FALSE(server->isAvailable());
    server->setError({});
    EXPECT_TRUE(server->isAvailable());
}
