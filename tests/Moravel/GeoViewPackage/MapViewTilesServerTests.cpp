// What every tile pipeline does alike: the calibration of a view (checked against PROJ's Web
// Mercator), whole tiles of a rect, placeholders, installation and the observers of its three
// notifications.

#include "MapViewTilesServer.h"
#include "MapViewTilesServerNotificationObserver.h"

#include "AbstractMapServer.h"
#include "GeoGrid.h"
#include "LocalTilesServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>

#include <gtest/gtest.h>

#include <cmath>

namespace MapViewTilesServerTestsFile {

// Longitude comes first, as in the x, y order of PROJ, and the two leading zeros leave the point
// without a screen position, which a calibration supplies.
GeoPoint pipelinePoint(double lon, double lat)
{
    return HVMakeGeoPoint(0, 0, lon, lat);
}

// Keeps one counter per callback, so a test sees both which notification arrived and whether it
// arrived more than once.
struct CountingObserver : MapViewTilesServerNotificationObserver
{
    void updateAfterWaitingForImages(const platform::Notification &) override { ++after; }
    void updateWhileWaitingForImages(const platform::Notification &) override { ++whileWaiting; }
    void updateAfterServiceBecameReady(const platform::Notification &) override { ++ready; }
    int after = 0;
    int whileWaiting = 0;
    int ready = 0;
};

// Neither override calls the base class, so installing a probe counts the calls without running
// what LocalTilesServer does in them. Counters rather than flags make a repeated call visible.
class InstallProbe : public LocalTilesServer
{
public:
    void awake() override { ++awakened; }
    void dispose() override { ++disposed; }
    int awakened = 0;
    int disposed = 0;
};

} // namespace MapViewTilesServerTestsFile

using namespace MapViewTilesServerTestsFile;

TEST(MapViewTilesServer, CalibrationPutsTheCentreInTheMiddleOfTheView)
{
    LocalTilesServer pipeline;
    // Neither side is a multiple of 256, so the centre of the view (150, 100) cannot coincide with
    // a tile border by accident.
    const CGRect view{{0, 0}, {300, 200}};
    const GeoPoint centre = pipelinePoint(8.5417, 47.3769);
    for (long level : {0L, 5L, 9L, 11L, 12L, 15L, 18L}) {
        SCOPED_TRACE(level);
        const GeoRect calibration = pipeline.calibrationGeoRectForScreenRect(view, centre, level);
        // A calibration spans exactly one tile, 256 by 256 screen units, whatever the size of the
        // view or the level.
        EXPECT_DOUBLE_EQ(calibration.topRight.x - calibration.botLeft.x, 256);
        EXPECT_DOUBLE_EQ(calibration.topRight.y - calibration.botLeft.y, 256);
        EXPECT_TRUE(HVIsGeoPointContainedInGeoRect(centre, calibration));
        // Exact equality is meant: the corner has to be the grid's own value for that tile, not
        // one computed a second time.
        EXPECT_EQ(AbstractMapServer::integralGeoRectForGeoPoint(centre, level).botLeft.lon, calibration.botLeft.lon);
        // The differences above would also hold for a shifted calibration. Projecting the centre
        // back through it checks the position as well: half of 300 is 150, half of 200 is 100.
        const CGPoint middle = GeoUtils::transformedScreenPointForGeoPoint(centre, calibration);
        EXPECT_NEAR(middle.x, 150, 1e-9);
        EXPECT_NEAR(middle.y, 100, 1e-9);
        // A successful calibration also records its centre, which the refused calls below are
        // compared against.
        EXPECT_EQ(pipeline.lastReferenceGeoPoint(), centre);
    }
    // No tile for the zero centre, above level 18, or off the grid: the reference stays.
    EXPECT_EQ(pipeline.calibrationGeoRectForScreenRect(view, HVZeroGeoPoint, 5), HVZeroGeoRect);
    // Level 18 still succeeded in the loop, so 19 is the first level beyond the range.
    EXPECT_EQ(pipeline.calibrationGeoRectForScreenRect(view, pipelinePoint(1, 1), 19), HVZeroGeoRect);
    EXPECT_EQ(pipeline.lastReferenceGeoPoint(), centre);
    // Longitude 200 lies past the 180° edge and is refused rather than wrapped round to -160.
    EXPECT_EQ(pipeline.calibrationGeoRectForScreenRect(view, pipelinePoint(200, 10), 5), HVZeroGeoRect);
}

TEST(MapViewTilesServer, CalibrationTilesAreTheWebMercatorTilesOfPROJ)
{
    // The tile of each centre as the tile services name it (z, x, y from the north); PROJ turns
    // its EPSG:3857 bounds, measured from the projection's own extent, into longitude and
    // latitude for comparison with the calibration's corners.
    struct Case
    {
        double lon, lat;
        // This is the kit's level, which runs against the tile zoom: level 11 is tile zoom 7. It
        // has to pass through inverseZoomLevel before PROJ's formula can use it.
        long level;
    };
    // The points cover all four combinations of east, west, north and south that matter for signs,
    // one point just off the origin, and one close to the 180° edge and to Web Mercator's northern
    // limit near 85.05°.
    const Case cases[] = {{8.5417, 47.3769, 0},  {8.5417, 47.3769, 6},  {-122.4194, 37.7749, 3},
                          {151.2093, -33.8688, 9}, {-58.3816, -34.6037, 11}, {24.9384, 60.1699, 4},
                          {0.001, 0.001, 7},       {179.99, 84.9, 10}};
    LocalTilesServer pipeline;
    QJsonArray requests;
    std::vector<GeoRect> calibrations;
    for (const Case &c : cases) {
        // The view size affects the screen coordinates of the calibration, while the comparison
        // below reads its longitudes and latitudes.
        const GeoRect calibration = pipeline.calibrationGeoRectForScreenRect({{0, 0}, {640, 480}}, pipelinePoint(c.lon, c.lat), c.level);
        const CGPoint tile = AbstractMapServer::tileCoordinateForGeoPoint(pipelinePoint(c.lon, c.lat), c.level);
        requests.append(QJsonArray{double(GeoGrid::inverseZoomLevel(c.level)), tile.x, tile.y});
        calibrations.push_back(calibration);
    }
    // The script splits the full width of the projection into 2^z tiles and answers south-west
    // before north-east, the order of botLeft and topRight. For z = 7 and x = 67 the west edge is
    // -180 + 67 × 2.8125 = 8.4375°. The option always_xy keeps longitude first in both directions.
    const char *script = R"(
import json, sys
from pyproj import Transformer
to_merc = Transformer.from_crs("EPSG:4326", "EPSG:3857", always_xy=True)
to_geo = Transformer.from_crs("EPSG:3857", "EPSG:4326", always_xy=True)
half = to_merc.transform(180, 0)[0]
answers = []
for z, x, y in json.loads(sys.argv[1]):
    size = 2 * half / 2 ** z
    west, north = -half + x * size, half - y * size
    lon0, lat0 = to_geo.transform(west, north - size)
    lon1, lat1 = to_geo.transform(west + size, north)
    answers.append([lon0, lat0, lon1, lat1])
print(json.dumps(answers))
)";
    QProcess python;
    // With -c, Python puts the first argument after the script into sys.argv[1], where the script
    // looks for the JSON.
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"), QString::fromUtf8(script), QString::fromUtf8(QJsonDocument(requests).toJson())});
    // A run that takes longer than a minute or an interpreter that cannot start fails the test,
    // while a missing pyproj module skips it.
    ASSERT_TRUE(python.waitForFinished(60000));
    if (python.exitCode() != 0 && python.readAllStandardError().contains("No module named 'pyproj'"))
        GTEST_SKIP() << "python3-pyproj is not installed";
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().constData();
    const QJsonArray answers = QJsonDocument::fromJson(python.readAllStandardOutput()).array();
    // The loop below indexes calibrations by the position of the answer, so the two lists must
    // have the same length first.
    ASSERT_EQ(answers.size(), qsizetype(calibrations.size()));
    for (qsizetype i = 0; i < answers.size(); ++i) {
        SCOPED_TRACE(i);
        const QJsonArray proj = answers[i].toArray();
        const GeoRect &ours = calibrations[size_t(i)];
        // Latitudes of the grid are rounded to 1e-5 degrees.
        EXPECT_NEAR(ours.botLeft.lon, proj[0].toDouble(), 1e-9);
        // Rounding to 1e-5 moves a value by at most 5e-6; the extra 0.1e-6 leaves room for
        // floating-point noise.
        EXPECT_NEAR(ours.botLeft.lat, proj[1].toDouble(), 5.1e-6);
        EXPECT_NEAR(ours.topRight.lon, proj[2].toDouble(), 1e-9);
        EXPECT_NEAR(ours.topRight.lat, proj[3].toDouble(), 5.1e-6);
    }
}

TEST(MapViewTilesServer, WholeTilesOfARectCountTheirColumnsAndRows)
{
    LocalTilesServer pipeline;
    // At level 11 (tile zoom 7) tiles are 2.8125° wide: 9.0 … 14.0 spans columns 67 and 68;
    // 47.5 … 49.5 spans rows 83 and 84 from the north (their border at 48.92°).
    const GeoRect rect{pipelinePoint(9.0, 47.5), pipelinePoint(14.0, 49.5)};
    const GeoRect whole = pipeline.integralGeoRectForGeoRect(rect, 11, nullptr);
    // Column 67 starts at 67 × 2.8125 - 180 = 8.4375, and column 68 ends where 69 would start, at
    // 69 × 2.8125 - 180 = 14.0625.
    EXPECT_DOUBLE_EQ(whole.botLeft.lon, 8.4375);
    EXPECT_DOUBLE_EQ(whole.topRight.lon, 14.0625);
    // The whole tiles must enclose the requested rect, so the edges may move outwards but never
    // inwards.
    EXPECT_LE(whole.botLeft.lat, 47.5);
    EXPECT_GE(whole.topRight.lat, 49.5);
    EXPECT_EQ(whole.botLeft.x, 0);
    EXPECT_EQ(whole.botLeft.y, 0);
    // The screen coordinates start at zero in the lower left corner and count 256 for each of the
    // two columns and two rows.
    EXPECT_EQ(whole.topRight.x, 2 * 256);
    EXPECT_EQ(whole.topRight.y, 2 * 256);
    // An empty rect covers no tiles; it must not be widened to the one tile around its corner.
    EXPECT_EQ(pipeline.integralGeoRectForGeoRect(HVZeroGeoRect, 11, nullptr).topRight.x, 0);
}

TEST(MapViewTilesServer, PlaceholdersAreKnownByTheirServiceIdentifier)
{
    LocalTilesServer pipeline;
    // The images carry no bytes, so the identifier is all that can tell a placeholder from a real
    // tile.
    const auto withIdentifier = [](const QString &identifier) {
        auto image = std::make_shared<GeoImage>(QByteArray(), GeoImage::FileTypePNG);
        image->setServiceIdentifier(identifier);
        return image;
    };
    EXPECT_TRUE(pipeline.isPlaceholderGeoImage(withIdentifier(QStringLiteral("noImage"))));
    EXPECT_TRUE(pipeline.isPlaceholderGeoImage(withIdentifier(QStringLiteral("noInternet"))));
    EXPECT_FALSE(pipeline.isPlaceholderGeoImage(withIdentifier(QStringLiteral("tiles.osm"))));
    EXPECT_FALSE(pipeline.isPlaceholderGeoImage(nullptr));
}

TEST(MapViewTilesServer, InstallingWakesTheNewPipelineAndDisposesTheOld)
{
    auto first = std::make_shared<InstallProbe>();
    auto second = std::make_shared<InstallProbe>();
    MapViewTilesServer::install(first);
    EXPECT_EQ(MapViewTilesServer::sharedServer(), first);
    // Installing the pipeline that is already in place must do nothing: awakened stays at 1 and,
    // as the check after the next install shows, it is not disposed either.
    MapViewTilesServer::install(first);
    EXPECT_EQ(first->awakened, 1);
    MapViewTilesServer::install(second);
    EXPECT_EQ(first->disposed, 1);
    EXPECT_EQ(second->awakened, 1);
    // Null takes the last pipeline out, which disposes it, and leaves the process-wide slot empty
    // for the tests that follow.
    MapViewTilesServer::install(nullptr);
    EXPECT_EQ(second->disposed, 1);
    EXPECT_EQ(MapViewTilesServer::sharedServer(), nullptr);
}

TEST(MapViewTilesServer, ObserversGetTheThreeNotificationsUntilTheyGo)
{
    platform::NotificationCenter &center = platform::NotificationCenter::defaultCenter();
    // The default centre is shared by the whole process and may hold other registrations, so the
    // end of the test compares with this count instead of zero.
    const int registrationsBefore = center.observerCount();
    CountingObserver observer;
    MapViewTilesServer::addObserver(&observer);
    MapViewTilesServer::addObserver(&observer); // once is enough
    center.post(MapViewTileServerUpdateAfterWaitingForImagesNotification, nullptr);
    center.post(MapViewTileServerUpdateWhileWaitingForImagesNotification, nullptr);
    center.post(MapViewTileServerUpdateAfterServiceBecameReadyNotification, nullptr);
    // Exactly one call, although the observer was added twice.
    EXPECT_EQ(observer.after, 1);
    EXPECT_EQ(observer.whileWaiting, 1);
    EXPECT_EQ(observer.ready, 1);
    MapViewTilesServer::removeObserver(&observer);
    center.post(MapViewTileServerUpdateAfterWaitingForImagesNotification, nullptr);
    EXPECT_EQ(observer.after, 1);

    {
        // Its destructor runs at the closing brace while it is still registered; the post that
        // follows would reach a dead object if the registration outlived it.
        CountingObserver forgetful;
        MapViewTilesServer::addObserver(&forgetful);
    }
    // An observer that went without unregistering is not called.
    center.post(MapViewTileServerUpdateAfterWaitingForImagesNotification, nullptr);
    EXPECT_EQ(center.observerCount(), registrationsBefore);
}
