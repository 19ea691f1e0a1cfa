// The British National Grid conversion of the WMS server, against PROJ's transverse Mercator with
// the same seven-parameter Helmert transformation (cs2cs, or pyproj where cs2cs is missing).

#include "WorldMapServicesServer.h"

#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

namespace WorldMapServicesServerOSGBTestsFile {

GeoPoint osgbPoint(double lon, double lat)
{
    GeoPoint point = HVZeroGeoPoint;
    point.lon = lon;
    point.lat = lat;
    return point;
}

// EPSG:27700 as a PROJ string with the published Helmert parameters (OSGB36 → WGS 84, position
// vector), not the grid-file transformation PROJ would pick for the EPSG code.
const char *const NationalGridProj = "+proj=tmerc +lat_0=49 +lon_0=-2 +k=0.9996012717 +x_0=400000 +y_0=-100000 "
                                     "+ellps=airy +towgs84=446.448,-125.157,542.06,0.1502,0.247,0.8421,-20.4894 "
                                     "+units=m +no_defs";

struct Reference
{
    double easting;
    double northing;
};

// Eastings and northings of the (longitude, latitude) pairs by PROJ; nothing when no PROJ tool
// is on the machine.
std::optional<std::vector<Reference>> projReferences(const std::vector<CGPoint> &points, QString *tool)
{
    QString input;
    for (const CGPoint &point : points)
        input += QString::asprintf("%.8f %.8f\n", point.x, point.y);

    QProcess process;
    const QString cs2cs = QStandardPaths::findExecutable(QStringLiteral("cs2cs"));
    if (!cs2cs.isEmpty()) {
        *tool = QStringLiteral("cs2cs");
        QStringList arguments{QStringLiteral("-f"), QStringLiteral("%.4f"), QStringLiteral("+proj=longlat"),
                              QStringLiteral("+datum=WGS84"), QStringLiteral("+no_defs"), QStringLiteral("+to")};
        arguments += QString::fromLatin1(NationalGridProj).split(QLatin1Char(' '));
        process.start(cs2cs, arguments);
    } else {
        *tool = QStringLiteral("pyproj");
        const QString script = QStringLiteral(R"(
import sys
from pyproj import Transformer
t = Transformer.from_crs("+proj=longlat +datum=WGS84 +no_defs", sys.argv[1], always_xy=True)
for line in sys.stdin:
    lon, lat = map(float, line.split())
    e, n = t.transform(lon, lat)
    print("%.4f %.4f" % (e, n))
)");
        process.start(QStringLiteral("/usr/bin/python3"),
                      {QStringLiteral("-c"), script, QString::fromLatin1(NationalGridProj)});
    }
    if (!process.waitForStarted(10000))
        return std::nullopt;
    process.write(input.toLatin1());
    process.closeWriteChannel();
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return std::nullopt;
    std::vector<Reference> references;
    const QStringList lines = QString::fromLatin1(process.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &line : lines) {
        const QStringList fields = line.simplified().split(QLatin1Char(' '));
        if (fields.size() < 2)
            return std::nullopt;
        references.push_back({fields[0].toDouble(), fields[1].toDouble()});
    }
    if (references.size() != points.size())
        return std::nullopt;
    return references;
}

} // namespace WorldMapServicesServerOSGBTestsFile

using WorldMapServicesServerOSGBTestsFile::osgbPoint;

TEST(WorldMapServicesServerOSGB, GridCornersAgreeWithPROJWithinOneMetre)
{
    // Over the grid's whole extent: the Scilly Isles, Land's End, London, Dover, Snowdon,
    // Belfast, Edinburgh, the Outer Hebrides and Shetland.
    const std::vector<CGPoint> points{{-6.3222, 49.9140}, {-5.7147, 50.0664}, {-0.1246, 51.5007}, {1.3134, 51.1279},
                                      {-4.0762, 53.0685}, {-5.9301, 54.5973}, {-3.1883, 55.9533}, {-7.3350, 57.7600},
                                      {-1.1450, 60.1550}};
    QString tool;
    const auto references = WorldMapServicesServerOSGBTestsFile::projReferences(points, &tool);
    if (!references)
        GTEST_SKIP() << "neither cs2cs (proj-bin) nor python3-pyproj is installed";
    for (std::size_t i = 0; i < points.size(); ++i) {
        SCOPED_TRACE(QStringLiteral("%1: %2, %3").arg(tool).arg(points[i].x).arg(points[i].y).toStdString());
        const GeoPoint grid = WorldMapServicesServer::transformGeoPointToOSGB(osgbPoint(points[i].x, points[i].y));
        // Both sides round to whole metres or better; the published parameters are the same.
        EXPECT_NEAR(grid.x, (*references)[i].easting, 1.0);
        EXPECT_NEAR(grid.y, (*references)[i].northing, 1.0);
        EXPECT_EQ(grid.x, std::round(grid.x));
        EXPECT_EQ(grid.y, std::round(grid.y));
    }
}

TEST(WorldMapServicesServerOSGB, ConversionKeepsTheOtherFieldsAndAnswersOSGB36Degrees)
{
    GeoPoint point = osgbPoint(-0.1246, 51.5007);
    point.alt = 35;
    point.time = 12;
    const GeoPoint grid = WorldMapServicesServer::transformGeoPointToOSGB(point);
    EXPECT_EQ(grid.alt, 35);
    EXPECT_EQ(grid.time, 12);
    // OSGB36 lies about 100 m east and 50 m north of WGS 84 in London: the datum shift, not the
    // projection, moves the degrees.
    EXPECT_NEAR(grid.lon - point.lon, 0.0016, 0.0003);
    EXPECT_NEAR(grid.lat - point.lat, -0.0005, 0.0003);
}

TEST(WorldMapServicesServerOSGB, ProjectionOfTheTrueOriginAndTheCentralMeridian)
{
    GeoPoint origin = osgbPoint(-2, 49);
    const GeoPoint projected = WorldMapServicesServer::LLtoNE(origin);
    EXPECT_EQ(projected.x, 400000);
    EXPECT_EQ(projected.y, -100000);
    EXPECT_EQ(projected.lon, -2);
    EXPECT_EQ(projected.lat, 49);

    for (double lat : {50.0, 52.5, 55.0, 58.7, 60.8})
        EXPECT_EQ(WorldMapServicesServer::LLtoNE(osgbPoint(-2, lat)).x, 400000) << lat;

    const double phi0 = 49.0 * 3.141592653589793 / 180.0;
    EXPECT_EQ(Marc(6353722.490487913, 0.0016732203, phi0, phi0), 0.0);
    // One degree of meridian north of the origin is about 111.2 km on the grid's scale.
    EXPECT_NEAR(Marc(6353722.490487913, 0.0016732203, phi0, phi0 + 3.141592653589793 / 180.0), 111200, 100);
}

TEST(WorldMapServicesServerOSGB, NoGridTileGeometryIsOffered)
{
    EXPECT_EQ(WorldMapServicesServer::tileGeoRectForOSGBAtGeoPoint(osgbPoint(-0.12, 51.5), 5), HVZeroGeoRect);
}
