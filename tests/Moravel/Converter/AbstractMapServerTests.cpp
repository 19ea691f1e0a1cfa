// The map server base: tile addressing (Web-Mercator tiles below level 12, the linear degree
// grid from level 12), reference strings and grid keys, the service list, the tile files on
// disk, the old folder's migration, the byte limit and the background service search.

#include "AbstractMapServer.h"
#include "Bundle+MRKitAdditions.h"
#include "HVCache.h"
#include "HVUserDefaults.h"
#include "TestSupport.h"
#include "WMSService.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/PropertyList.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>

#include <atomic>
#include <optional>

#include <gtest/gtest.h>

namespace AbstractMapServerTestsFile {

// The two leading zeros are the pixel part of the point, so tests that compare whole points or
// rects see a place alone with x and y at 0.
GeoPoint serverPoint(double lon, double lat)
{
    return HVMakeGeoPoint(0, 0, lon, lat);
}

// Hands out whatever list the test puts into _services, so lookups by identifier can be checked
// without any service list on disk. Tests that need tile addressing alone leave the list empty.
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

// The linear grid has one cell size per level in degrees: 360 by 170.10225 at level 18, halved for
// each level below it. Level 12 is six halvings down, hence the divisor 64. 170.10225 is twice the
// latitude limit 85.051125.
TEST(AbstractMapServer, LinearGridCellsHalveFromTheWorldAtLevel18)
{
    EXPECT_EQ(AbstractMapServer::linearGridTileExtentAtZoomLevel(18), (CGSize{360, 170.10225}));
    EXPECT_EQ(AbstractMapServer::linearGridTileExtentAtZoomLevel(17), (CGSize{180, 85.051125}));
    EXPECT_EQ(AbstractMapServer::linearGridTileExtentAtZoomLevel(12), (CGSize{360.0 / 64, 170.10225 / 64}));

    // Cells are counted from longitude 0 and latitude 0, not from the world's corner. At level 17
    // a cell is 180 by 85.051125 degrees, so (-90, -45) falls in the cell just south-west of the
    // origin, from (-180, -85.051125) to (0, 0).
    const GeoRect cell = AbstractMapServer::linearGridTileGeoRectForGeoPoint(serverPoint(-90, -45), 17);
    EXPECT_EQ(cell.botLeft.lon, -180);
    EXPECT_EQ(cell.botLeft.lat, -85.051125);
    EXPECT_EQ(cell.topRight.lon, 0);
    EXPECT_EQ(cell.topRight.lat, 0);
    // The grid fills in degrees and leaves the pixel fields at zero; requestContextForLocation is
    // what adds the 256 pixel size.
    EXPECT_EQ(cell.topRight.x, 0);

    // The cell from (0, 0) to (360, 170.10225) is capped to the world.
    const GeoRect capped = AbstractMapServer::linearGridTileGeoRectForGeoPoint(serverPoint(10, 10), 18);
    EXPECT_EQ(capped.botLeft.lon, 0);
    EXPECT_EQ(capped.topRight.lon, 180);
    EXPECT_EQ(capped.topRight.lat, 85.051125);

    // A zero point gives the zero rect rather than the cell at the origin, so callers can tell
    // that there is no tile.
    EXPECT_EQ(AbstractMapServer::linearGridTileGeoRectForGeoPoint(HVZeroGeoPoint, 14), HVZeroGeoRect);
}

// Level 11 and level 12 lie on either side of the switch. A tile key or file path made on one side
// does not describe a cell of the other, so the limit has to be the same wherever tiles are
// addressed.
TEST(AbstractMapServer, WholeTilesSwitchToTheLinearGridAtLevel12)
{
    // The tile zoom is 18 minus the level, so level 11 is zoom 7 with 128 columns of 2.8125
    // degrees each.
    const GeoPoint point = serverPoint(8.5417, 47.3769);
    const GeoRect mercator = AbstractMapServer::integralGeoRectForGeoPoint(point, 11);
    EXPECT_DOUBLE_EQ(mercator.topRight.lon - mercator.botLeft.lon, 360.0 / 128); // tile zoom 7
    // The width alone can't tell the two grids apart, as both split longitude evenly. The latitude
    // can: linear cells of this size begin at multiples of 170.10225 / 128, about 1.329 degrees,
    // and a Mercator row edge does not.
    EXPECT_NE(mercator.botLeft.lat, std::floor(mercator.botLeft.lat / (170.10225 / 128)) * (170.10225 / 128));
    const GeoRect linear = AbstractMapServer::integralGeoRectForGeoPoint(point, 12);
    EXPECT_EQ(linear, AbstractMapServer::linearGridTileGeoRectForGeoPoint(point, 12));
    // Height is compared within rounding, because it comes from subtracting two edges: 170.10225 /
    // 64 is about 2.658 degrees.
    EXPECT_DOUBLE_EQ(linear.topRight.lat - linear.botLeft.lat, 170.10225 / 64);
}

// Level 5 is tile zoom 13, which has 8192 columns. Longitude 8.5417 gives (8.5417 + 180) / 360 *
// 8192 = 4290.37, so the column is 4290. Rows count southwards from the northern edge, as tile
// servers expect.
TEST(AbstractMapServer, TilesAreNamedByColumnAndRowFromTheNorth)
{
    AbstractMapServerTestsFile::OneServiceServer server;
    // Zurich at level 5 is tile 13/4290/2868 of the tile servers.
    EXPECT_EQ(AbstractMapServer::tileCoordinateForGeoPoint(serverPoint(8.5417, 47.3769), 5), (CGPoint{4290, 2868}));
    EXPECT_EQ(server.imageReferenceStringForGeoPoint(serverPoint(8.5417, 47.3769), 5), QStringLiteral("4290,2868"));
    // A western longitude at a finer level: level 2 is zoom 16 with 65536 columns, and (180 -
    // 5.4203) / 360 * 65536 = 31781.26 gives column 31781.
    EXPECT_EQ(server.imageReferenceStringForGeoPoint(serverPoint(-5.4203, 50.19849), 2), QStringLiteral("31781,22169"));
    // Levels run from 0 to 18. One step outside either end throws instead of returning a null
    // string, which is kept for points that are not valid.
    EXPECT_THROW(server.imageReferenceStringForGeoPoint(serverPoint(1, 1), 19), platform::InternalInconsistencyException);
    EXPECT_THROW(server.imageReferenceStringForGeoPoint(serverPoint(1, 1), -1), platform::InternalInconsistencyException);
}

// Services are looked up by exact identifier, and a miss gives a null pointer. Availability
// follows the error state: any stored error makes the server unavailable until an empty one
// replaces it.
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
    // Without an extent in the dictionary the service answers 0.04 by 0.04 degrees.
    EXPECT_EQ(service->geoExtend(), (CGSize{0.04, 0.04}));

    EXPECT_TRUE(server->isAvailable());
    server->setError(platform::Error(QStringLiteral("MapServer"), 3));
    EXPECT_FALSE(server->isAvailable());
    server->setError({});
    EXPECT_TRUE(server->isAvailable());
}

// ---- Tile names: the linear quadtree and the grid keys ----

namespace AbstractMapServerTestsFile {

// The cell a linear quadtree string names, walked back from its digits.
GeoRect cellOfQuadtreeString(const QString &reference)
{
    // The walk starts from the whole world and narrows it by one quarter per digit, so an empty
    // string would name the world itself.
    double left = -180;
    double bottom = -HVGeoWorldMaxLatitude;
    double width = 360;
    double height = 2 * HVGeoWorldMaxLatitude;
    for (const QChar digit : reference) {
        width /= 2;
        height /= 2;
        const int value = digit.digitValue();
        // Digits 0 and 1 are the northern half, 2 and 3 the southern; odd digits are the eastern
        // half. For "12" the first digit moves the corner to (0, 0) with a cell of 180 by 85.05
        // degrees, and the second keeps that corner and halves the size to 90 by 42.53.
        if (value < 2)
            bottom += height;
        if (value % 2 == 1)
            left += width;
    }
    return {HVMakeGeoPoint(0, 0, left, bottom), HVMakeGeoPoint(0, 0, left + width, bottom + height)};
}

} // namespace AbstractMapServerTestsFile

// A linear reference string must name the same cell that linearGridTileGeoRectForGeoPoint
// computes. The two use different routes, digits from the top down and cells counted from the
// origin, so the test compares them through cellOfQuadtreeString.
TEST(AbstractMapServer, LinearQuadtreeStringsNameTheLinearCells)
{
    using namespace AbstractMapServerTestsFile;
    OneServiceServer server;
    // On both middle lines the point goes north-east, then lies south-west of (0.5, 0.5).
    EXPECT_EQ(server.linearImageReferenceStringForGeoPoint(serverPoint(0, 0), 16), QStringLiteral("12"));
    // At level 17 there is a single digit, so it is simply the quadrant: 0 for north-west here and
    // 3 for south-east in the next check.
    EXPECT_EQ(server.linearImageReferenceStringForGeoPoint(serverPoint(-90, 40), 17), QStringLiteral("0"));
    EXPECT_EQ(server.linearImageReferenceStringForGeoPoint(serverPoint(90, -40), 17), QStringLiteral("3"));
    // Longitudes beyond 180 come round.
    EXPECT_EQ(server.linearImageReferenceStringForGeoPoint(serverPoint(190, 40), 13),
              server.linearImageReferenceStringForGeoPoint(serverPoint(-170, 40), 13));
    // The string has 18 minus level digits, which leaves none at level 18. The call throws there
    // instead of returning an empty name.
    EXPECT_THROW(server.linearImageReferenceStringForGeoPoint(serverPoint(1, 1), 18), platform::InternalInconsistencyException);

    // The points cover the four sign combinations that real places bring up, a spot close to the
    // north-west corner of the world, and one at 63.79 degrees where linear and Mercator rows
    // differ clearly.
    const GeoPoint points[] = {serverPoint(8.5417, 47.3769), serverPoint(-74.006, 40.7128), serverPoint(151.2, -33.86),
                               serverPoint(-179.9, 84.9), serverPoint(10, 63.79)};
    for (const GeoPoint &point : points) {
        for (long level = 12; level < 18; ++level) {
            const QString reference = server.linearImageReferenceStringForGeoPoint(point, level);
            // Level 12 gives six digits and level 17 gives one. This is an assertion that stops
            // the test, because a string of the wrong length would make the cell comparison
            // meaningless.
            ASSERT_EQ(reference.size(), 18 - level);
            const GeoRect cell = AbstractMapServer::linearGridTileGeoRectForGeoPoint(point, level);
            const GeoRect named = cellOfQuadtreeString(reference);
            // Repeated halving and adding rounds differently from multiplying a cell index by the
            // cell size, so the edges are compared with a small tolerance instead of exactly.
            EXPECT_NEAR(named.botLeft.lon, cell.botLeft.lon, 1e-9) << point.lon << "," << point.lat << " @" << level;
            EXPECT_NEAR(named.botLeft.lat, cell.botLeft.lat, 1e-9) << point.lon << "," << point.lat << " @" << level;
            EXPECT_NEAR(named.topRight.lat, cell.topRight.lat, 1e-9) << point.lon << "," << point.lat << " @" << level;
        }
    }
}

// Image reference strings follow Mercator tiles even from level 12 on, so they may be equal for
// two different linear cells. Anything that stores results per linear cell has to use the grid key
// or the grid index instead, or one cell would overwrite the other.
TEST(AbstractMapServer, GridKeysTellLinearCellsOnOneMercatorTileApart)
{
    using namespace AbstractMapServerTestsFile;
    OneServiceServer server;
    // At level 16 both points lie in Mercator row 1 of tile zoom 2 but in two linear cells.
    const GeoPoint south = serverPoint(10, 21.26);
    // At level 16 a linear cell is 42.526 degrees high, so 21.26 lies in row 0 and 63.79 in row 1.
    // Mercator row 1 of zoom 2 reaches from the equator to about 66.5 degrees and holds both.
    const GeoPoint north = serverPoint(10, 63.79);
    EXPECT_EQ(server.imageReferenceStringForGeoPoint(south, 16), server.imageReferenceStringForGeoPoint(north, 16));
    EXPECT_NE(server.gridReferenceStringForGeoPoint(south, 16), server.gridReferenceStringForGeoPoint(north, 16));
    std::uint64_t layer = 99;
    // The layer tells which grid the coordinate belongs to, as the same x, y and z may occur in
    // both. The out pointer is optional, and the call for the northern point leaves it out.
    const GeoLocationIndexCoordinate southIndex = AbstractMapServer::gridIndexCoordinateForGeoPoint(south, 16, &layer);
    EXPECT_EQ(layer, AbstractMapServer::LinearGridLayer);
    const GeoLocationIndexCoordinate northIndex = AbstractMapServer::gridIndexCoordinateForGeoPoint(north, 16);
    EXPECT_EQ(southIndex.x, northIndex.x);
    // Linear rows count northwards from the equator, the opposite direction to Mercator rows.
    EXPECT_EQ(southIndex.y, 0);
    EXPECT_EQ(northIndex.y, 1);
    EXPECT_EQ(northIndex.z, 2u);

    // Below level 12 the grid is the Mercator one: the key is the image reference string.
    const GeoPoint zurich = serverPoint(8.5417, 47.3769);
    EXPECT_EQ(server.gridReferenceStringForGeoPoint(zurich, 5), QStringLiteral("4290,2868"));
    // The z value is the tile zoom, 18 - 5 = 13, and not the level that was passed in.
    const GeoLocationIndexCoordinate tile = AbstractMapServer::gridIndexCoordinateForGeoPoint(zurich, 5, &layer);
    EXPECT_EQ(layer, AbstractMapServer::MercatorGridLayer);
    EXPECT_EQ(tile, (GeoLocationIndexCoordinate{4290, 2868, 13}));
    // Level 18 has four capped cells and no quadtree step.
    EXPECT_EQ(server.gridReferenceStringForGeoPoint(serverPoint(-10, -10), 18), QStringLiteral("-1,-1"));
    // The four cells meet at (0, 0), so the key is the signed column and row: -1 to the west and
    // south, 0 to the east and north.
    EXPECT_EQ(server.gridReferenceStringForGeoPoint(serverPoint(10, 10), 18), QStringLiteral("0,0"));
    // Unlike the reference strings, which throw for a level out of range, the grid key answers
    // null both for a zero point and for level 19.
    EXPECT_TRUE(server.gridReferenceStringForGeoPoint(HVZeroGeoPoint, 14).isNull());
    EXPECT_TRUE(server.gridReferenceStringForGeoPoint(zurich, 19).isNull());

    // Over a lattice of points, grid keys and cells correspond one to one at every linear level.
    for (long level = 12; level <= 17; ++level) {
        // Three sets are filled from the same points and compared by size. A key shared by two
        // cells would make its set smaller than the set of cells, and a cell with two keys would
        // make it larger.
        QSet<QString> keys;
        QSet<QString> cells;
        QSet<QString> indexes;
        // The steps of 3.7 and 7.3 degrees give 46 by 50 points, none of them on latitude 0 or
        // longitude 0. The finest cells here, at level 12, are 5.625 by 2.658 degrees, so not
        // every cell is hit, but neighbouring ones are.
        for (double lat = -84.9; lat < 85; lat += 3.7) {
            for (double lon = -179.3; lon < 180; lon += 7.3) {
                const GeoPoint point = serverPoint(lon, lat);
                keys.insert(server.gridReferenceStringForGeoPoint(point, level));
                const GeoRect cell = AbstractMapServer::linearGridTileGeoRectForGeoPoint(point, level);
                // Within one level the south-west corner identifies the cell. QString::arg prints
                // six significant digits, which is enough for corners that lie at least 2.6
                // degrees apart.
                cells.insert(QStringLiteral("%1,%2").arg(cell.botLeft.lon).arg(cell.botLeft.lat));
                const GeoLocationIndexCoordinate index = AbstractMapServer::gridIndexCoordinateForGeoPoint(point, level);
                indexes.insert(QStringLiteral("%1,%2").arg(index.x).arg(index.y));
            }
        }
        EXPECT_EQ(keys.size(), cells.size()) << "level " << level;
        EXPECT_EQ(indexes.size(), cells.size()) << "level " << level;
    }
}

namespace AbstractMapServerTestsFile {

// A server whose reference strings are its own, kept in the base's cache.
class CountingServer : public AbstractMapServer
{
public:
    QString serverIdentifier() const override { return QStringLiteral("tiles.counting"); }
    QString imageReferenceStringForGeoPoint(const GeoPoint &point, long zoomLevel) override
    {
        const QString cached = cachedImageReferenceStringForGeoPoint(point, zoomLevel);
        // A null string means a miss. Testing for an empty one instead would compute again for a
        // name that was stored empty.
        if (!cached.isNull())
            return cached;
        ++computed;
        const QString reference = QStringLiteral("r%1").arg(computed);
        // The string must be stored under the same point and level it was asked for, since the
        // base derives the cache place from both.
        setImageReferenceString(reference, point, zoomLevel);
        return reference;
    }
    int computed = 0;
};

} // namespace AbstractMapServerTestsFile

// How coarse a cache place is depends on the level, so a server whose names vary within a tile
// below level 12 could not rely on this cache.
TEST(AbstractMapServer, ReferenceStringsAreCachedPerPlaceUntilFlushed)
{
    using namespace AbstractMapServerTestsFile;
    CountingServer server;
    // Below level 12 the place is the tile: two points of one tile share the string.
    EXPECT_EQ(server.imageReferenceStringForGeoPoint(serverPoint(8.54, 47.37), 5), QStringLiteral("r1"));
    // Both longitudes fall into column 4290, as a tile at level 5 is about 0.044 degrees wide and
    // the points differ by 0.005.
    EXPECT_EQ(server.imageReferenceStringForGeoPoint(serverPoint(8.545, 47.375), 5), QStringLiteral("r1"));
    // From level 12 the place is the point itself.
    EXPECT_EQ(server.imageReferenceStringForGeoPoint(serverPoint(8.54, 47.37), 12), QStringLiteral("r2"));
    EXPECT_EQ(server.imageReferenceStringForGeoPoint(serverPoint(8.545, 47.375), 12), QStringLiteral("r3"));
    // The first point still gives r2 after the second was stored, so a new place is added beside
    // the old one and does not replace it.
    EXPECT_EQ(server.imageReferenceStringForGeoPoint(serverPoint(8.54, 47.37), 12), QStringLiteral("r2"));
    EXPECT_EQ(server.computed, 3);
    server.flushCaches();
    // The counter goes on to 4, which proves that the string was computed again after the flush.
    EXPECT_EQ(server.imageReferenceStringForGeoPoint(serverPoint(8.54, 47.37), 5), QStringLiteral("r4"));

    // A point that is not valid has no cached string and no path; the base names nothing.
    OneServiceServer plain;
    EXPECT_TRUE(plain.imageReferenceStringForGeoPoint(HVZeroGeoPoint, 5).isNull());
    // A longitude of exactly 0 is enough for the point to count as not valid, even with a real
    // latitude.
    EXPECT_TRUE(plain.imageReferenceStringForGeoPoint(serverPoint(0, 47), 5).isNull());
    EXPECT_TRUE(plain.pathToCachedImageForGeoRect(HVZeroGeoRect, 5).isNull());
}

// Operations a server must supply throw when they are not overridden, so a forgotten override
// shows at once. Image validation accepts by default, even with null arguments, and the background
// operation answers with an invalid variant.
TEST(AbstractMapServer, TheBaseAnswersNothingForItsAbstractOperations)
{
    const auto base = std::make_shared<AbstractMapServer>();
    EXPECT_THROW(base->serverIdentifier(), platform::InternalInconsistencyException);
    EXPECT_THROW(base->serviceType(), platform::InternalInconsistencyException);
    EXPECT_THROW(base->defaultService(), platform::InternalInconsistencyException);
    EXPECT_THROW(base->requestContextForGeoRect(HVWorldGeoRect, 5), platform::InternalInconsistencyException);
    EXPECT_TRUE(base->validateGeoImage(nullptr, nullptr));
    platform::Error error;
    HVDetatchedOperation operation;
    EXPECT_FALSE(base->detachedPerform(operation, &error).isValid());
}

namespace AbstractMapServerTestsFile {

// Records the rect the base hands on.
class RecordingServer : public AbstractMapServer
{
public:
    QString serverIdentifier() const override { return QStringLiteral("tiles.recording"); }
    std::shared_ptr<HVCache> requestContextForGeoRect(const GeoRect &geoRect, long zoomLevel) override
    {
        asked = geoRect;
        askedLevel = zoomLevel;
        return nullptr;
    }
    GeoRect asked = HVZeroGeoRect;
    long askedLevel = -1;
};

} // namespace AbstractMapServerTestsFile

// The location is widened to its whole tile before the request is made, so any two places in one
// tile ask for the same image.
TEST(AbstractMapServer, ContextForALocationAsksForItsWholeTileOf256Pixels)
{
    using namespace AbstractMapServerTestsFile;
    const auto server = std::make_shared<RecordingServer>();
    const GeoPoint zurich = serverPoint(8.5417, 47.3769);
    // One level from each side of the switch at level 12: level 5 yields a Mercator tile and level
    // 14 a linear cell.
    for (unsigned long level : {5ul, 14ul}) {
        server->requestContextForLocation(zurich, level);
        GeoRect expected = AbstractMapServer::integralGeoRectForGeoPoint(zurich, long(level));
        // The pixel frame runs from (0, 0) at the bottom left to (256, 256) at the top right,
        // whatever the tile's size in degrees.
        expected.topRight.x = 256;
        expected.topRight.y = 256;
        expected.botLeft.x = 0;
        expected.botLeft.y = 0;
        EXPECT_EQ(server->asked, expected) << level;
        EXPECT_EQ(server->askedLevel, long(level));
    }
}

// ---- Files: the service list, the tile folder, migration and the byte limit ----

namespace AbstractMapServerTestsFile {

// Leaves services() to the base class, which picks the list entries whose WMSRequest equals
// serviceType(). The type is a constructor argument so that one class can stand for servers of
// different kinds.
class ListServer : public AbstractMapServer
{
public:
    explicit ListServer(QString type)
        : _type(std::move(type))
    {
    }
    QString serverIdentifier() const override { return QStringLiteral("quadkey.test"); }
    QString serviceType() const override { return _type; }

private:
    QString _type;
};

// Builds one entry as it appears in the service list. A quality of 0 switches the entry off, and
// the range is "lowest,highest" level. The address points at the local machine, so a stray request
// stays there.
QVariantMap entry(const char *identifier, const char *kind, int quality, const char *range)
{
    return {{"Identifier", identifier},
            {"Name", QStringLiteral("Name of %1").arg(identifier)},
            {"WMSRequest", kind},
            {"QualityLayer", quality},
            {"ZoomLevelRange", range},
            {"GeoCoverage", "-180,-85,180,85"},
            {"WMSURL", "http://127.0.0.1:1/%@%d/%@%@.png"}};
}

// A tile of real PNG bytes.
QByteArray pngTile(QColor colour)
{
    // PNG keeps pixels exactly, so tests can compare a colour after the round trip through a file.
    QImage image(256, 256, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Creates missing parent folders and replaces an existing file's content. A failed open or a short
// write gives false, and the file is closed when the function returns.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The program's folders under the test process's private XDG folders, emptied of what these
// tests write before and after each test.
class MapServerFiles : public ::testing::Test
{
protected:
    // The order matters: the folders depend on the application name, and the root cache path
    // depends on the folders. Remembered values are dropped first, then the name is set, and the
    // paths are asked for last.
    void SetUp() override
    {
        MRKitAdditions::detail::resetBundleFoldersForTesting();
        MRKitAdditions::setApplicationName(platform::Bundle::main(), QStringLiteral("MapServerTestApp"));
        AbstractMapServerTesting::resetPathToRootCacheDirectory();
        support = MRKitAdditions::applicationSupportFolder(platform::Bundle::main());
        cache = MRKitAdditions::applicationCacheFolder(platform::Bundle::main());
        // With an empty folder the paths built in cleanUp would be relative to the working
        // directory and the removal would hit whatever lies there, so both are checked first.
        ASSERT_FALSE(support.isEmpty());
        ASSERT_FALSE(cache.isEmpty());
        cleanUp();
    }
    // Files are removed while the folder paths are still known. The remembered paths are reset
    // after that, so that later tests don't inherit the folders of this test application.
    void TearDown() override
    {
        cleanUp();
        AbstractMapServerTesting::resetPathToRootCacheDirectory();
        MRKitAdditions::detail::resetBundleFoldersForTesting();
    }
    // Something that does not exist is no error here, so this works before a test as well as after
    // it. removeRecursively acts on folders; a test that puts a plain file at one of these places
    // has to remove it itself.
    void cleanUp()
    {
        QFile::remove(QDir(support).filePath("MapServices.plist"));
        QDir(QDir(support).filePath("GeoTiles")).removeRecursively();
        QDir(QDir(cache).filePath("GeoTiles")).removeRecursively();
        QDir(QDir(cache).filePath("MapViewTiles")).removeRecursively();
    }
    // The list is a dictionary whose MRMapServices key holds the array of entries. The file goes
    // into the support folder, the first place where the loader looks.
    void writeUserList(const QVariantList &entries)
    {
        const QByteArray bytes = platform::PropertyList::write(QVariantMap{{"MRMapServices", entries}},
                                                               platform::PropertyList::Format::Xml);
        ASSERT_TRUE(writeFile(QDir(support).filePath("MapServices.plist"), bytes));
    }

    QString support;
    QString cache;
};

} // namespace AbstractMapServerTestsFile

using AbstractMapServerTestsFile::MapServerFiles;

TEST_F(MapServerFiles, ServicesAreTheListEntriesOfTheServersKind)
{
    using namespace AbstractMapServerTestsFile;
    // Five entries, of which three should remain: ortho.a is of another kind, and ve.off has
    // quality 0. The qualities of the rest, 2, 3 and 1, are deliberately out of order, to show
    // that the list order is kept.
    writeUserList({entry("ve.coarse", "ve", 2, "10,17"), entry("ortho.a", "ortho", 2, "0,17"),
                   entry("ve.off", "ve", 0, "0,17"), entry("ve.fine", "ve", 3, "0,12"), entry("ve.all", "ve", 1, "0,18")});
    const auto server = std::make_shared<ListServer>("ve");
    const QList<std::shared_ptr<WMSService>> services = server->services();
    ASSERT_EQ(services.size(), 3);
    EXPECT_EQ(services[0]->identifier(), "ve.coarse");
    EXPECT_EQ(services[1]->identifier(), "ve.fine");
    EXPECT_EQ(services[2]->identifier(), "ve.all");
    for (const auto &service : services)
        EXPECT_EQ(service->mapServer(), server);
    EXPECT_EQ(server->serviceWithIdentifier("ve.fine"), services[1]);
    EXPECT_EQ(server->serviceWithIdentifier("ve.off"), nullptr);
    EXPECT_EQ(server->serviceWithName("Name of ve.all"), services[2]);
    EXPECT_EQ(server->serviceWithName("nothing"), nullptr);
    // The first in list order whose range holds the level.
    const GeoPoint point = serverPoint(8.5, 47.4);
    // At level 14 ve.coarse (10 to 17) comes first. At level 5 it is out of range and ve.fine (0
    // to 12) is next. Level 18 is left to ve.all, whose range includes its upper end.
    EXPECT_EQ(server->bestServiceForLocation(point, 14), services[0]);
    EXPECT_EQ(server->bestServiceForLocation(point, 5), services[1]);
    EXPECT_EQ(server->bestServiceForLocation(point, 18), services[2]);

    // The list is read once; reloadServices reads it again.
    writeUserList({entry("ve.new", "ve", 1, "0,18")});
    // The file on disk has changed, but the server still answers from what it read before.
    EXPECT_EQ(server->services().size(), 3);
    server->reloadServices();
    // An assertion that ends the test on failure, since the next line indexes into the list.
    ASSERT_EQ(server->services().size(), 1);
    EXPECT_EQ(server->services()[0]->identifier(), "ve.new");

    // A list without the server's kind leaves it without services and without a best one.
    const auto other = std::make_shared<ListServer>("GetMap");
    EXPECT_TRUE(other->services().isEmpty());
    EXPECT_EQ(other->bestServiceForLocation(point, 5), nullptr);
}

// A damaged list in the user's folder must not leave the program without maps. Reading the file
// directly reports an error, while the loader passes over it and takes the next candidate.
TEST_F(MapServerFiles, AnUnreadableUserListFallsBackToTheBundledOne)
{
    using namespace AbstractMapServerTestsFile;
    // Taken before any file is written: SetUp has removed the user's list, so this is the result
    // every broken list must lead back to.
    const QList<QVariantMap> bundled = AbstractMapServer::loadServiceDictionaries();
    ASSERT_FALSE(bundled.isEmpty());
    // Four ways to be unusable: bytes that are no property list, no bytes at all, a dictionary
    // without the expected key, and an array where a dictionary is expected.
    for (const QByteArray &broken : {QByteArray("not a property list"), QByteArray(),
                                     platform::PropertyList::write(QVariantMap{{"Other", 1}},
                                                                   platform::PropertyList::Format::Xml),
                                     platform::PropertyList::write(QVariantList{1, 2}, platform::PropertyList::Format::Xml)}) {
        ASSERT_TRUE(writeFile(QDir(support).filePath("MapServices.plist"), broken));
        platform::Error error;
        EXPECT_TRUE(AbstractMapServer::serviceDictionariesAtPath(QDir(support).filePath("MapServices.plist"), &error)
                        .isEmpty());
        EXPECT_TRUE(error);
        EXPECT_EQ(AbstractMapServer::loadServiceDictionaries(), bundled) << broken.toStdString();
    }
    // The desktop list is a developer's: only while debugging is it a candidate.
    const QString desktop = QStringLiteral("Desktop/MapServices.plist");
    platform::setDebugEnabled(false);
    for (const QString &path : AbstractMapServer::serviceListCandidatePaths())
        EXPECT_FALSE(path.endsWith(desktop)) << path.toStdString();
    platform::setDebugEnabled(true);
    const QStringList debugging = AbstractMapServer::serviceListCandidatePaths();
    // The order is the order of precedence: the support folder, then the desktop, then the list
    // built into the program. Paths that start with ":/" are Qt resources.
    ASSERT_EQ(debugging.size(), 3);
    EXPECT_TRUE(debugging[0].startsWith(support));
    EXPECT_TRUE(debugging[1].endsWith(desktop));
    EXPECT_TRUE(debugging[2].startsWith(":/"));
}

// Checks the bundled list with Python's own property list parser, so that an error shared by this
// program's writer and reader would not go unnoticed.
TEST_F(MapServerFiles, TheBundledListPassesAnOutsideReader)
{
    // The bundled list is the last candidate. It is a Qt resource that another process cannot
    // open, so its bytes are copied into a temporary folder first.
    QFile bundled(AbstractMapServer::serviceListCandidatePaths().constLast());
    ASSERT_TRUE(bundled.open(QIODevice::ReadOnly));
    QTemporaryDir dir;
    const QString copy = dir.filePath("MapServices.plist");
    ASSERT_TRUE(AbstractMapServerTestsFile::writeFile(copy, bundled.readAll()));
    // Every entry has its kind, quality, identifier, name, zoom levels and coverage; WMS entries
    // an address; quadkey templates exactly four placeholders; no address carries a key.
    const char *script = R"(
import plistlib, re, sys
entries = plistlib.load(open(sys.argv[1], 'rb'))['MRMapServices']
kinds = {}
for e in entries:
    for key in ('WMSRequest', 'QualityLayer', 'Identifier', 'Name', 'GeoCoverage', 'Copyright', 'TermsURL'):
        assert key in e, (e.get('Identifier'), key)
    assert 'ZoomLevel' in e or 'ZoomLevelRange' in e, e['Identifier']
    kinds[e['WMSRequest']] = kinds.get(e['WMSRequest'], 0) + 1
    url = e.get('WMSURL', '')
    assert not re.search(r'(?i)(api)?key=|token=|client=|signature=', url), url
    if e['WMSRequest'] == 'GetMap':
        assert url.startswith('https://') and e.get('WMSLayers') and e.get('WMSFormat'), e['Identifier']
        assert e.get('WMSSRS', 'EPSG:4326') in ('EPSG:4326', 'EPSG:27700'), e['Identifier']
    if e['WMSRequest'] in ('ve', 'ortho'):
        assert len(re.findall(r'%[@d]', url)) == 4 and '%' not in re.sub(r'%[@d]', '', url), url
ids = [e['Identifier'] for e in entries]
assert len(ids) == len(set(ids)), ids
print(' '.join('%s:%d' % kv for kv in sorted(kinds.items())))
)";
    QProcess python;
    python.start("/usr/bin/python3", {"-c", script, copy});
    // Also fails when the interpreter cannot be started, so this test needs Python at that path.
    ASSERT_TRUE(python.waitForFinished(30000));
    // A failed assertion in the script ends it with a non-zero code, and its traceback, which
    // names the entry, becomes the message here.
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    // The script prints the number of entries per kind, sorted by kind. Adding or removing a
    // bundled service means changing this string as well.
    EXPECT_EQ(QString::fromUtf8(python.readAllStandardOutput()).trimmed(), "GetMap:2 kh:1 ortho:1 ve:1 vt:2");
}

// A tile's path is root, server identifier, level in two digits, then the reference string. It has
// no extension; that is the place for a raw download, and stored images add one.
TEST_F(MapServerFiles, TilePathsLieInTheServersFolderByLevelAndReference)
{
    using namespace AbstractMapServerTestsFile;
    const auto server = std::make_shared<ListServer>("ve");
    const QString root = AbstractMapServer::pathToRootCacheDirectory();
    EXPECT_EQ(root, QDir(cache).filePath("MapViewTiles"));
    EXPECT_EQ(server->pathToCacheDirectory(), root + "/quadkey.test");
    const GeoRect tile = AbstractMapServer::integralGeoRectForGeoPoint(serverPoint(8.5417, 47.3769), 5);
    EXPECT_EQ(server->pathToCachedImageForGeoRect(tile, 5), root + "/quadkey.test/05/4290,2868");
    EXPECT_TRUE(server->pathToCachedImageForGeoRect(HVZeroGeoRect, 5).isNull());

    // A reference that would lead out of the level's folder names no file.
    class EscapingServer : public AbstractMapServerTestsFile::ListServer
    {
    public:
        EscapingServer()
            : ListServer("ve")
        {
        }
        // Returns whatever the test sets, so the check of the name in pathToCachedImageForGeoRect
        // is tested apart from how a server makes its names.
        QString imageReferenceStringForGeoPoint(const GeoPoint &, long) override { return reference; }
        QString reference;
    };
    const auto escaping = std::make_shared<EscapingServer>();
    // Reference strings are up to each server, so the base has to check them before using them as
    // file names. A separator is refused even where it would stay below the level's folder, as in
    // "a/b".
    for (const char *reference : {"../../x", "..", "a/b", ""}) {
        escaping->reference = QString::fromLatin1(reference);
        EXPECT_TRUE(escaping->pathToCachedImageForGeoRect(tile, 5).isNull()) << reference;
    }
    // A plain name still works on the same server. The folder comes from the level argument, so
    // the level 5 rect passed with level 14 lands in folder 14.
    escaping->reference = QStringLiteral("0123");
    EXPECT_EQ(escaping->pathToCachedImageForGeoRect(tile, 14), root + "/quadkey.test/14/0123");
}

// Follows one tile through both forms it may have on disk, the stored image with an extension and
// the bare download, and checks that finding and removing treat them as the same tile.
TEST_F(MapServerFiles, TileImagesAreWrittenFoundAndRemovedWithTheirDownloads)
{
    using namespace AbstractMapServerTestsFile;
    const auto server = std::make_shared<ListServer>("ve");
    const GeoPoint zurich = serverPoint(8.5417, 47.3769);
    const GeoRect tile = AbstractMapServer::integralGeoRectForGeoPoint(zurich, 5);
    const QString tilePath = server->pathToCachedImageForGeoRect(tile, 5);
    EXPECT_FALSE(server->hasLocalGeoImageForGeoRect(tile, 5));
    EXPECT_EQ(server->localGeoImageForGeoRect(tile, 5), nullptr);

    // A written image lies at the tile path with its type's extension.
    const GeoImagePtr written = GeoImage::geoImageWithData(pngTile(Qt::blue), GeoImage::FileTypePNG, tile);
    ASSERT_NE(written, nullptr);
    written->setZoomLevel(5);
    ASSERT_TRUE(server->setCachedImage(written, 5));
    EXPECT_TRUE(QFileInfo(tilePath + ".png").isFile());
    EXPECT_TRUE(server->hasLocalGeoImageForGeoRect(tile, 5));
    // Any rect whose centre lies in the tile finds it, with the whole tile as bounds.
    const double width = tile.topRight.lon - tile.botLeft.lon;
    const double height = tile.topRight.lat - tile.botLeft.lat;
    GeoRect inner = HVZeroGeoRect;
    // This rect's centre lies at three quarters of the tile's width and three eighths of its
    // height, well away from the tile's own centre. It finds the file because the lookup goes by
    // the tile the centre falls in.
    inner.botLeft = HVMakeGeoPoint(0, 0, tile.botLeft.lon + width / 2, tile.botLeft.lat + height / 4);
    inner.topRight = HVMakeGeoPoint(0, 0, tile.topRight.lon, tile.botLeft.lat + height / 2);
    const GeoImagePtr read = server->localGeoImageForGeoRect(inner, 5);
    ASSERT_NE(read, nullptr);
    // The bounds come back as the whole tile and not as the smaller rect that was asked for, so
    // the caller draws the image at its true size.
    EXPECT_EQ(read->geoBounds(), tile);
    EXPECT_EQ(read->zoomLevel(), 5u);
    EXPECT_EQ(read->serviceIdentifier(), "quadkey.test");
    EXPECT_EQ(read->image().pixelColor(10, 10), QColor(Qt::blue));

    // A download lies at the bare path, as the download manager stores it; removing the tile
    // takes both files.
    ASSERT_TRUE(writeFile(tilePath, pngTile(Qt::green)));
    // The image was read from the .png file, yet the bare file goes as well. If it stayed, the
    // next lookup would bring the removed tile back from the old download.
    server->removeLocalGeoImage(read);
    EXPECT_FALSE(QFileInfo::exists(tilePath + ".png"));
    EXPECT_FALSE(QFileInfo::exists(tilePath));
    EXPECT_FALSE(server->hasLocalGeoImageForGeoRect(tile, 5));

    // A download alone is found and typed by its content.
    ASSERT_TRUE(writeFile(tilePath, pngTile(Qt::green)));
    EXPECT_TRUE(server->hasLocalGeoImageForGeoRect(tile, 5));
    const GeoImagePtr downloaded = server->localGeoImageForGeoRect(tile, 5);
    ASSERT_NE(downloaded, nullptr);
    EXPECT_EQ(downloaded->image().pixelColor(10, 10), QColor(Qt::green));
    // The bare path has no extension to go by, so the type comes from the bytes.
    EXPECT_EQ(downloaded->originalDataFileType(), GeoImage::FileTypePNG);
}

// A broken file is deleted on the first failed read. Left in place, it would go on occupying the
// spot where a good tile belongs.
TEST_F(MapServerFiles, AnUndecodableTileFileIsDeleted)
{
    using namespace AbstractMapServerTestsFile;
    const auto server = std::make_shared<ListServer>("ve");
    const GeoRect tile = AbstractMapServer::integralGeoRectForGeoPoint(serverPoint(8.5417, 47.3769), 5);
    const QString tilePath = server->pathToCachedImageForGeoRect(tile, 5);
    // The first 400 bytes keep the PNG signature and header, so the file still looks like a PNG
    // until its pixels are decoded.
    const QByteArray cut = pngTile(Qt::red).left(400);
    // These are the three places a tile may lie. Each round's file is gone before the next one
    // begins, so each name is tested alone.
    for (const QString &path : {tilePath, tilePath + ".png", tilePath + ".jpg"}) {
        ASSERT_TRUE(writeFile(path, cut));
        EXPECT_EQ(server->localGeoImageForGeoRect(tile, 5), nullptr) << path.toStdString();
        EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString();
    }
    // An error page of a service is no tile either.
    ASSERT_TRUE(writeFile(tilePath, "<html><body>Too many requests</body></html>"));
    EXPECT_EQ(server->localGeoImageForGeoRect(tile, 5), nullptr);
    EXPECT_FALSE(QFileInfo::exists(tilePath));
}

// The return value tells whether the cache folder is in place afterwards, and not whether anything
// was moved: all three cases here give true.
TEST_F(MapServerFiles, OldTilesMoveFromTheSupportFolderIntoTheCache)
{
    using namespace AbstractMapServerTestsFile;
    const QString old = QDir(support).filePath("GeoTiles");
    const QString target = QDir(cache).filePath("GeoTiles");
    ASSERT_TRUE(writeFile(old + "/tiles.osm/05/1,2", "tile bytes"));
    EXPECT_TRUE(AbstractMapServer::checkMigrationOfMapViewTileCache());
    // The old folder itself is gone, so this is a move and not a copy.
    EXPECT_FALSE(QFileInfo::exists(old));
    QFile moved(target + "/tiles.osm/05/1,2");
    ASSERT_TRUE(moved.open(QIODevice::ReadOnly));
    EXPECT_EQ(moved.readAll(), "tile bytes");

    // Once there, nothing more happens, even when an old folder shows up again.
    ASSERT_TRUE(writeFile(old + "/x", "later"));
    // An existing target is what marks the migration as done. Later files in the old folder are
    // neither merged nor deleted.
    EXPECT_TRUE(AbstractMapServer::checkMigrationOfMapViewTileCache());
    EXPECT_TRUE(QFileInfo::exists(old + "/x"));
    // Clears the old folder by hand, because the migration left it there and the next case needs
    // it absent.
    QDir(old).removeRecursively();

    // Without an old folder a new one is made.
    QDir(target).removeRecursively();
    EXPECT_TRUE(AbstractMapServer::checkMigrationOfMapViewTileCache());
    EXPECT_TRUE(QFileInfo(target).isDir());
}

// A failed move must not cost the user any tiles: the call returns false, and the old folder is
// still complete for another attempt.
TEST_F(MapServerFiles, AFailedMigrationIsReportedAndLeavesTheOldTiles)
{
    using namespace AbstractMapServerTestsFile;
    const QString old = QDir(support).filePath("GeoTiles");
    ASSERT_TRUE(writeFile(old + "/tiles.osm/05/1,2", "tile bytes"));
    // A file, not a folder, stands where the tiles should go: the move cannot put them there.
    const QString target = QDir(cache).filePath("GeoTiles");
    ASSERT_TRUE(writeFile(target, "in the way"));
    EXPECT_FALSE(AbstractMapServer::checkMigrationOfMapViewTileCache());
    EXPECT_TRUE(QFileInfo::exists(old + "/tiles.osm/05/1,2"));
    // cleanUp removes folders, so the plain file has to be deleted here, or it would block the
    // cache folder for the tests that follow.
    QFile::remove(target);
}

namespace AbstractMapServerTestsFile {

// A file of `size` bytes last changed `age` seconds before `now`.
void writeAged(const QString &path, qsizetype size, double age, double now)
{
    // The content is written first and the time set afterwards, as writing would set the time to
    // the present again.
    ASSERT_TRUE(writeFile(path, QByteArray(size, 'x')));
    QFile file(path);
    // setFileTime needs an open file. ReadWrite keeps the content, where WriteOnly alone would cut
    // the file to zero bytes and spoil the sizes the test counts.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    const QDateTime when = platform::Date(now - age).toDateTime();
    ASSERT_TRUE(file.setFileTime(when, QFileDevice::FileModificationTime));
}

} // namespace AbstractMapServerTestsFile

TEST(AbstractMapServer, TrimmingTakesStaleTemporariesThenTheOldestFiles)
{
    using namespace AbstractMapServerTestsFile;
    QTemporaryDir dir;
    // Taken once and passed both to writeAged and to the trim, so the ages are the same however
    // long the test runs.
    const double now = platform::Date::now().timeIntervalSinceReferenceDate();
    const QString level = dir.filePath("tiles.osm/05/");
    // The ages decide the order of removal: metadata at 6000 seconds, then 5000, 4000, 3000 and
    // 10. Tile files add up to 420 bytes and the three temporaries to 130.
    writeAged(level + "1,1", 100, 5000, now);
    writeAged(level + "1,2.png", 100, 4000, now);
    writeAged(level + "1,3.jpg", 100, 3000, now);
    writeAged(level + "1,4", 100, 10, now);
    writeAged(level + "1,5-metadata.json", 20, 6000, now);
    // A half-written image of a write that never ended, and one being written now.
    writeAged(level + "2,1.png.AbC123", 50, 7200, now);
    // Temporaries are recognised by their names, a suffix after the image extension or ".part",
    // but go only when old. A young one may belong to a write in progress, and deleting it would
    // break that write.
    writeAged(level + "2,2.png.XyZ789", 50, 10, now);
    writeAged(dir.filePath("tiles.osm/06/9,9.3f2a.part"), 30, 4000, now);

    // Under the limit only the stale temporaries go.
    AbstractMapServer::DiskCacheTrimResult result = AbstractMapServer::trimDiskCacheAtPath(dir.path(), 1000, now);
    // 550 bytes less the stale 50 and 30 leaves 470. The tile file aged 5000 seconds stays
    // although it is older than one of the temporaries: under the limit, age alone does not remove
    // a tile.
    EXPECT_EQ(result.bytesBefore, 550);
    EXPECT_EQ(result.bytesAfter, 470);
    EXPECT_EQ(result.temporariesRemoved, 2);
    EXPECT_EQ(result.filesRemoved, 0);
    EXPECT_FALSE(QFileInfo::exists(level + "2,1.png.AbC123"));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("tiles.osm/06/9,9.3f2a.part")));
    EXPECT_TRUE(QFileInfo::exists(level + "2,2.png.XyZ789"));

    // Over it, the oldest tile files go until the rest fits; a young temporary stays.
    result = AbstractMapServer::trimDiskCacheAtPath(dir.path(), 250, now);
    // From 470 bytes the metadata takes it to 450, "1,1" to 350 and "1,2.png" to 250, which fits
    // exactly, so trimming stops there. The remaining young temporary still counts with its 50
    // bytes.
    EXPECT_EQ(result.bytesAfter, 250);
    EXPECT_EQ(result.filesRemoved, 3);
    EXPECT_FALSE(QFileInfo::exists(level + "1,5-metadata.json"));
    EXPECT_FALSE(QFileInfo::exists(level + "1,1"));
    EXPECT_FALSE(QFileInfo::exists(level + "1,2.png"));
    EXPECT_TRUE(QFileInfo::exists(level + "1,3.jpg"));
    EXPECT_TRUE(QFileInfo::exists(level + "1,4"));
    EXPECT_TRUE(QFileInfo::exists(level + "2,2.png.XyZ789"));
    // The level folder stays even though its last file has gone.
    EXPECT_TRUE(QFileInfo(dir.filePath("tiles.osm/06")).isDir());

    // A folder that does not exist counts as an empty cache and raises no error.
    EXPECT_EQ(AbstractMapServer::trimDiskCacheAtPath(dir.filePath("missing"), 0, now).bytesBefore, 0);
}

TEST_F(MapServerFiles, TheCacheIsTrimmedInTheBackgroundToTheUsersLimit)
{
    using namespace AbstractMapServerTestsFile;
    const auto defaults = HVUserDefaults::standardUserDefaults();
    // Without a setting the limit is 1 GiB, 1073741824 bytes. A negative setting is ignored in
    // favour of the same default.
    EXPECT_EQ(AbstractMapServer::diskCacheLimit(), qint64(1) << 30);
    defaults->setObject(-5, AbstractMapServer::DiskCacheLimitKey);
    EXPECT_EQ(AbstractMapServer::diskCacheLimit(), qint64(1) << 30);
    defaults->setObject(150, AbstractMapServer::DiskCacheLimitKey);
    EXPECT_EQ(AbstractMapServer::diskCacheLimit(), 150);

    const QString root = AbstractMapServer::pathToRootCacheDirectory();
    const double now = platform::Date::now().timeIntervalSinceReferenceDate();
    // Together 200 bytes against a limit of 150: removing the older file leaves 100, so the newer
    // one may stay.
    writeAged(root + "/quadkey.test/04/0123", 100, 300, now);
    writeAged(root + "/quadkey.test/04/0122", 100, 200, now);
    std::optional<AbstractMapServer::DiskCacheTrimResult> done;
    // The callback writes to a local variable by reference, so the test has to wait for it before
    // leaving.
    AbstractMapServer::scheduleTrimOfDiskCache([&](const AbstractMapServer::DiskCacheTrimResult &result) { done = result; });
    // The result is delivered while the main loop runs, so a plain blocking wait would not see it.
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return done.has_value(); }, 10000));
    // The limit is reset once the trim is done, not before, and ahead of the checks, so that other
    // tests start from the default again.
    defaults->removeObjectForKey(AbstractMapServer::DiskCacheLimitKey);
    EXPECT_EQ(done->filesRemoved, 1);
    EXPECT_FALSE(QFileInfo::exists(root + "/quadkey.test/04/0123"));
    EXPECT_TRUE(QFileInfo::exists(root + "/quadkey.test/04/0122"));
}

namespace AbstractMapServerTestsFile {

// A server that searches its best service in the background: the first service, or an error.
class SearchingServer : public AbstractMapServer
{
public:
    QString serverIdentifier() const override { return QStringLiteral("tiles.searching"); }
    QList<std::shared_ptr<WMSService>> services() override { return {service}; }
    QVariant detachedPerform(HVDetatchedOperation &operation, platform::Error *error) override
    {
        // Keeps what the base passed along. The test reads it after the ready notification, when
        // this search has finished.
        searchedContext = operation.context().toMap();
        if (fail) {
            // Failure is told through the error and an invalid variant. The reason in the user
            // info is what the server's error() shows later.
            platform::setError(error, platform::Error(QStringLiteral("MapServer"), 7,
                                                      {{MapServerFailureReasonErrorKey, QStringLiteral("Unreachable")}}));
            return {};
        }
        return variantFromService(service);
    }
    std::shared_ptr<WMSService> service = WMSService::serviceWithDictionary({{"Identifier", "found"}});
    // Atomic because the test changes it while the search reads it in the background.
    std::atomic<bool> fail{false};
    QVariantMap searchedContext;
};

} // namespace AbstractMapServerTestsFile

// Checks one cycle of success, failure and recovery. A successful search files its service, clears
// an earlier error and posts the notification; a failed one sets the error and posts nothing.
TEST(AbstractMapServer, BackgroundSearchFilesTheFoundServiceAndTellsItIsReady)
{
    using namespace AbstractMapServerTestsFile;
    const auto server = std::make_shared<SearchingServer>();
    int ready = 0;
    // The token's address serves as the observer's identity, for adding here and for removing at
    // the end. Passing the server as sender keeps notifications of other servers out of the count.
    const int token = 1;
    platform::NotificationCenter::defaultCenter().addObserver(&token, MapServerBecameReadyNotification, server.get(),
                                                              [&](const platform::Notification &) { ++ready; });
    const GeoPoint zurich = serverPoint(8.5417, 47.3769);
    // A lookup that finds nothing returns null and starts no search of its own, which is why the
    // next call is able to start one.
    EXPECT_EQ(server->cachedServiceForGeoPoint(zurich, 5), nullptr);
    ASSERT_TRUE(server->scheduleFindBestServiceForLocation(zurich, 5));
    // One search at a time.
    EXPECT_FALSE(server->scheduleFindBestServiceForLocation(zurich, 6));
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return ready == 1; }, 10000));
    EXPECT_EQ(server->searchedContext.value("ZoomLevel").toULongLong(), 5u);
    // The coordinate is written as longitude, latitude and altitude, with five decimals for the
    // first two and three for the last.
    EXPECT_EQ(server->searchedContext.value("CoordinateString").toString(), "8.54170,47.37690,0.000");
    EXPECT_EQ(server->cachedServiceForGeoPoint(zurich, 5), server->service);
    // The service cache keys by the tile four levels finer.
    EXPECT_EQ(server->cachedServiceForGeoPoint(serverPoint(9.5, 47.4), 5), nullptr);
    EXPECT_TRUE(server->isAvailable());

    // A failed search makes the server unavailable and does not block the next one.
    server->fail = true;
    // True means that the search has started; whether it succeeds is known later.
    ASSERT_TRUE(server->scheduleFindBestServiceForLocation(zurich, 7));
    // There is no notification to wait for after a failure, so the test watches the availability
    // instead.
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return !server->isAvailable(); }, 10000));
    EXPECT_EQ(server->error().userInfo().value(MapServerFailureReasonErrorKey).toString(), "Unreachable");
    EXPECT_EQ(ready, 1);
    server->fail = false;
    // The server is still marked unavailable at this point, and a new search may start all the
    // same. Without that it could never recover.
    EXPECT_TRUE(server->scheduleFindBestServiceForLocation(zurich, 7));
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return ready == 2; }, 10000));
    // The successful search has cleared the error without any call to setError.
    EXPECT_TRUE(server->isAvailable());
    // The observer refers to the local counter, so it must be removed before the test returns.
    platform::NotificationCenter::defaultCenter().removeObserver(&token);
    // Flushing drops the found services too, not just the reference strings, so the next use has
    // to search again.
    server->flushCaches();
    EXPECT_EQ(server->cachedServiceForGeoPoint(zurich, 5), nullptr);
}
