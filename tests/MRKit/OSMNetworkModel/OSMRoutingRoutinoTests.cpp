// Our road search beside routino's router on the same generated city: a uniform grid of
// footways (one highway type, which foot prefers), written once as OSM XML for routino's
// planetsplitter and served to our model through the Overpass stand-in. Routes between
// junctions 1–5 km apart must be as long as routino's within 1%.

#include "OSMOverpassStub.h"
#include "OSMRoutingTestSupport.h"

#include "OSMGridCity.h"
#include "OSMTileSerializer.h"

#include "GeoLocationCoordinate2D.h"
#include "GeoLocationTrack.h"
#include "HVNetworkMonitor.h"
#include "LocalHttpServer.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace OSMRoutingRoutinoTests {

constexpr int Rows = 60;
constexpr int Columns = 60;

CLLocationCoordinate2D junction(int row, int column)
{
    return {48.1 + row * 0.001, 11.5 + column * 0.001};
}

double lengthOf(const QList<CLLocationCoordinate2D> &points)
{
    double length = 0;
    for (qsizetype i = 1; i < points.size(); ++i)
        length += GeoLocationCoordinate2DDistance(points[i - 1], points[i]);
    return length;
}

class OSMRoutingRoutinoTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        folder = new QTemporaryDir();
        osm = QDir(folder->path()).filePath(QStringLiteral("uniform.osm"));
        QByteArray output;
        ASSERT_EQ(osmtest::runTool(QStringLiteral("/usr/bin/python3"),
                                   {moraveltest::sourcePath(QStringLiteral("tests/data/osm/make_grid_city.py")), osm,
                                    QStringLiteral("--rows"), QString::number(Rows), QStringLiteral("--columns"),
                                    QString::number(Columns), QStringLiteral("--uniform")},
                                   &output),
                  0)
            << output.constData();
        ASSERT_EQ(osmtest::runTool(QStringLiteral("planetsplitter"),
                                   {QStringLiteral("--dir=%1").arg(folder->path()), QStringLiteral("--prefix=uniform"),
                                    QStringLiteral("--prune-none"), osm},
                                   &output),
                  0)
            << output.constData();
    }
    static void TearDownTestSuite() { delete folder; }

    void SetUp() override
    {
        stub.install(server);
        clearTiles();
        ASSERT_TRUE(moraveltest::runMainLoopUntil(
            [] { return HVNetworkMonitor::sharedMonitor()->state() == HVNetworkMonitorStateReachable; }));
    }
    void TearDown() override
    {
        model->dispose();
        clearTiles();
    }
    static void clearTiles() { QDir(OSMTileSerializer::applicationCachesDirectoryURL().toLocalFile()).removeRecursively(); }

    // The points of routino's shortest foot route, or none when it found none.
    static QList<CLLocationCoordinate2D> routinoRoute(CLLocationCoordinate2D from, CLLocationCoordinate2D to)
    {
        QByteArray output;
        const int status = osmtest::runTool(
            QStringLiteral("routino-router"),
            {QStringLiteral("--dir=%1").arg(folder->path()), QStringLiteral("--prefix=uniform"),
             QStringLiteral("--transport=foot"), QStringLiteral("--shortest"), QStringLiteral("--output-text-all"),
             QStringLiteral("--output-stdout"), QStringLiteral("--lat1=%1").arg(from.latitude, 0, 'f', 7),
             QStringLiteral("--lon1=%1").arg(from.longitude, 0, 'f', 7), QStringLiteral("--lat2=%1").arg(to.latitude, 0, 'f', 7),
             QStringLiteral("--lon2=%1").arg(to.longitude, 0, 'f', 7)},
            &output);
        EXPECT_EQ(status, 0) << output.constData();
        QList<CLLocationCoordinate2D> points;
        for (const QByteArray &line : output.split('\n')) {
            const QByteArray trimmed = line.trimmed();
            if (trimmed.isEmpty() || trimmed.startsWith('#'))
                continue;
            const QList<QByteArray> fields = trimmed.simplified().split(' ');
            if (fields.size() >= 2)
                points.append({fields[0].toDouble(), fields[1].toDouble()});
        }
        return points;
    }

    static QTemporaryDir *folder;
    static QString osm;
    LocalHttpServer server;
    osmtest::OverpassStub stub{osm.chopped(4) + QStringLiteral(".overpass.json")};
    osmtest::OverpassServerScope scope{server};
    std::shared_ptr<OSMRoutingModel> model =
        OSMRoutingModel::initWithDispatchQueue(TBDispatchQueue::serialDispatchQueueWithLabel("OSMRoutingRoutinoTest"), 13);
};
QTemporaryDir *OSMRoutingRoutinoTest::folder = nullptr;
QString OSMRoutingRoutinoTest::osm;

TEST_F(OSMRoutingRoutinoTest, routesAreAsLongAsRoutinosWithinOnePercent)
{
    struct Pair
    {
        int row1, column1, row2, column2;
    };
    // Straight-line distances from about 1 to 5 km, in every direction, some along one street.
    const Pair pairs[] = {{5, 5, 14, 12},  {10, 3, 30, 20}, {2, 40, 30, 20}, {50, 50, 45, 10},
                          {20, 5, 35, 5},  {0, 0, 25, 30},  {40, 12, 40, 42}, {55, 2, 20, 33},
                          {33, 57, 3, 46}, {7, 29, 19, 11}};
    const OSMRoutingImportOptions load = OSMRoutingImportOptionReadTile | OSMRoutingImportOptionDownload;
    for (const Pair &pair : pairs) {
        const CLLocationCoordinate2D from = junction(pair.row1, pair.column1);
        const CLLocationCoordinate2D to = junction(pair.row2, pair.column2);
        const double straight = GeoLocationCoordinate2DDistance(from, to);
        ASSERT_GE(straight, 1000.0);
        ASSERT_LE(straight, 5000.0);

        const QList<CLLocationCoordinate2D> theirs = routinoRoute(from, to);
        ASSERT_GE(theirs.size(), 2);

        const auto operation = OSMRoutingOperation::initWithModel(model, load);
        const auto answer = osmtest::startRoute(operation, from, to);
        ASSERT_TRUE(osmtest::waitForRoute(answer));
        ASSERT_FALSE(answer->error) << answer->error.localizedDescription().toStdString();
        QList<CLLocationCoordinate2D> ours;
        for (const CLLocation &location : answer->sequence->track()->locations())
            ours.append(location.coordinate());
        EXPECT_TRUE(osmtest::isContinuous(answer->sequence));

        const double ourLength = lengthOf(ours);
        const double theirLength = lengthOf(theirs);
        EXPECT_NEAR(ourLength / theirLength, 1.0, 0.01)
            << pair.row1 << "," << pair.column1 << " → " << pair.row2 << "," << pair.column2 << ": ours " << ourLength
            << " m, routino " << theirLength << " m";
        // Both begin and end at the junctions asked for.
        EXPECT_LT(GeoLocationCoordinate2DDistance(ours.first(), from), 0.5);
        EXPECT_LT(GeoLocationCoordinate2DDistance(ours.last(), to), 0.5);
        EXPECT_LT(GeoLocationCoordinate2DDistance(theirs.first(), from), 0.5);
        EXPECT_LT(GeoLocationCoordinate2DDistance(theirs.last(), to), 0.5);
        // The path's own length agrees with its points.
        EXPECT_NEAR(answer->sequence->distance(), ourLength, 0.01 * ourLength);
    }
}

} // namespace OSMRoutingRoutinoTests
